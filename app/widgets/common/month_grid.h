#pragma once

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPainter;

namespace kit {

class Text;

// A month of days between first and last under its title and arrows: six
// rows of seven days, Monday first, today ringed. The pickers built on it
// say which days are chosen and what a click on a day does.
class MonthGrid : public QWidget
{
    Q_OBJECT
public:
    QDate month() const { return m_month; }
    void setMonth(const QDate &anyDay);
    // The box of a day of the shown month (tests, clicks); empty when absent.
    QRect dayRect(const QDate &day) const;
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QString title() const;

protected:
    // Opens on the month of start (clamped to first..last).
    MonthGrid(const QDate &first, const QDate &last, const QDate &today, const QDate &start, QWidget *parent);

    // Whether day lies in the shown month.
    bool inMonth(const QDate &day) const;
    virtual bool selectable(const QDate &day) const;
    // Drawn filled under the number.
    virtual bool chosen(const QDate &day) const = 0;
    virtual void dayPressed(const QDate &day) = 0;
    // Drawn under a day's marks, and over the whole month.
    virtual void paintUnder(QPainter &, const QDate &, const QRectF &box, const QRectF &circle) const;
    virtual void paintOver(QPainter &) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect gridRect() const;

    QDate m_first;
    QDate m_last;
    QDate m_today;
    QDate m_month;
    QAbstractButton *m_previous;
    QAbstractButton *m_next;
    Text *m_title;
};

// The cell of a day of month (empty for another month's day) in a grid of
// six rows of seven cells, and the day under a point.
QRect monthDayRect(const QDate &month, const QDate &day, const QRect &grid, int cellHeight);
std::optional<QDate> monthDayAt(const QDate &month, const QRect &grid, int cellHeight, const QPoint &pos);

} // namespace kit
