#pragma once

#include "features/booking/data/booking_schedule.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace kit {
class Text;
}

namespace booking {

class BookingMonthGrid;

// The month preview: the shared month grid of resolved days with its
// summary and legend; a tap on a day asks for the day sheet.
class SchedulePreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 38;
    explicit SchedulePreview(const QString &title, bool emptyMeansUnlimited, QWidget *parent = nullptr);
    void setState(const models::ScheduleDraft &draft, const QDateTime &month, const QDateTime &today);
    bool unlimited() const;
    QString summary() const;
    QString tooltipFor(const QDateTime &date) const;
    QStringList legend() const;
    BookingMonthGrid *grid() const { return m_grid; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void monthStep(int delta);
    void dayTapped(const QDateTime &date);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *dayCell(const QDateTime &date);

    QString m_title;
    bool m_emptyMeansUnlimited;
    models::ScheduleDraft m_draft;
    QDateTime m_month;
    QDateTime m_today;
    kit::Text *m_summary = nullptr;
    BookingMonthGrid *m_grid = nullptr;
    // The month's day cells, day 1 first, while the grid shows them.
    QList<QPointer<QAbstractButton>> m_cells;
    QWidget *m_legendHost = nullptr;
    QStringList m_legendShown;
};

// The day's text by what it resolves to (the tooltip without the date).
QString dayScheduleText(const models::ScheduleDraft &draft, const QDateTime &date);

} // namespace booking
