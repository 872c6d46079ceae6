#pragma once

// The seven days from today as bars of the shop's opening hours, booking
// buffers and closures; painted, no actions.

#include "features/booking/data/schedule_controller.h"
#include "features/booking/data/booking_schedule.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace booking {

class ScheduleWeekTimeline : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAxisHeight = 20;
    static constexpr int kRowHeight = 44;
    static constexpr int kTrackHeight = 18;
    static constexpr int kLegendGap = 10;
    static constexpr int kLegendHeight = 18;
    // Below the status column's breakpoint a row also holds the status line
    // under its bar.
    static constexpr int kUnderLineHeight = 16;

    explicit ScheduleWeekTimeline(QWidget *parent = nullptr);

    // `today` is Taipei's date; closures of resources are left out.
    void setInputs(const models::ScheduleDraft &draft, int openOffsetMin, int closeOffsetMin,
                   const QList<models::Closure> &closures, const QDateTime &today);

    // What a day's row reads, for tests and tooltips.
    struct DayRow {
        QDateTime date;
        QList<models::TimeRange> shown;
        bool wholeDay = false;
        QString wholeDayNote;
        QList<models::Closure> partial;
        QString status;
        QString total; // empty when not shown
        bool totalWarns = false;
    };
    const QList<DayRow> &rows() const { return m_rows; }
    bool showsBufferLegend() const { return m_open > 0 || m_close > 0; }
    // A row's status and total as painted at the present width (cut with an
    // ellipsis where they do not fit); the total is left out when empty.
    QStringList shownLines(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double xOf(int minute, double track) const;
    int rowHeight() const;
    core::schedule::TimelineColumns columns() const;

    QList<DayRow> m_rows;
    int m_open = 0;
    int m_close = 0;
    int m_axisStart = 480;
    int m_axisEnd = 1320;
    QDateTime m_today;
};

} // namespace booking
