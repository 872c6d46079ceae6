#pragma once

// The booking list's own controls around the rows: the wide table's column
// layout and its sortable header, the range button and the status chips.

#include "features/booking/list/booking_list_model.h"

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace booking {

// A Taipei date as the start of its calendar day.
QDateTime listDayStart(const QDate &d);
// "M/D（週）" of a Taipei date.
QString listDayLabel(const QDate &d);

// Column layout of the wide table: the header row and the rows share it.
struct ListColumn {
    ListSortCol col;
    QRect rect;
};

QList<ListColumn> listColumnsFor(int width, bool byTime);
QString listColumnLabel(ListSortCol col, bool byTime);

// The column header row: a click sorts by the column under it.
class ListColumnHeader : public QWidget
{
public:
    ListColumnHeader(BookingListModel *model, std::function<void(ListSortCol)> onClick, QWidget *parent);

    // The rows' width: the view's scroll bar takes its share off the columns.
    void setRowWidth(int width);
    int rowWidth() const { return m_rowWidth > 0 ? m_rowWidth : width(); }
    QRect cellRect(ListSortCol col) const;

protected:
    bool event(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void paintSortArrow(QPainter &p, double x, bool sorted, const QColor &ink) const;

    BookingListModel *m_model;
    std::function<void(ListSortCol)> m_onClick;
    int m_rowWidth = 0;
};

// The range control: the range's text and, wide, its count of days.
class ListRangeButton : public QAbstractButton
{
public:
    explicit ListRangeButton(QWidget *parent);
    void setRange(const QString &text, int days, bool showDays);
    QString dayCount() const { return m_days; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_text;
    QString m_days;
};

// One status chip with its count; an empty status is "all".
class ListStatusChip : public QAbstractButton
{
public:
    ListStatusChip(const QString &status, const QString &label, int count, bool selected, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_status;
    QString m_label;
    int m_count;
    bool m_selected;
};

} // namespace booking
