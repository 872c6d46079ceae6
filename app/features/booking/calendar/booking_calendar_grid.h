#pragma once

// The calendar's time grid: hour labels on the left, one column per day or
// resource beside them. One widget paints the header row, the gutter, the
// hour lines, closed hatching and every booking block, and hit-tests them;
// there is no widget per booking. The gutter stays put while the columns
// scroll sideways; the header stays put while the body scrolls down.

#include "features/booking/calendar/calendar_layout.h"

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollBar;
class QTimer;

namespace core {
class Clock;
class ClockTimer;
} // namespace core

namespace booking {

class BookingCalendarGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 450;
    static constexpr int kNowTickMs = 30000;

    using OpenBooking = std::function<void(const models::Booking &)>;

    explicit BookingCalendarGrid(core::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~BookingCalendarGrid() override;

    // Everything the grid draws; the scroll key decides whether it scrolls
    // to its starting place again (once per view and period).
    void setContent(QList<CalendarColumn> columns, int startMin, int endMin, const QString &scrollKey,
                    double minHourHeight, double minColumnWidth);
    void setOpenBooking(OpenBooking open) { m_open = std::move(open); }

    const QList<CalendarColumn> &columns() const { return m_columns; }
    const GridGeometry &geometry() const { return m_geo; }
    bool compact() const { return m_compact; }
    int headerHeight() const { return m_headerHeight; }
    double columnWidth() const { return m_colWidth; }
    QScrollBar *verticalBar() const { return m_vbar; }
    QScrollBar *horizontalBar() const { return m_hbar; }

    struct Placed {
        int column = 0;
        int booking = 0;
        // In the columns' area: x from the first column's left, y from the body's top.
        QRectF rect;
        // Not a booking but the count of a cluster's bookings that find no
        // readable lane ("+N"), with their indices in the column.
        QList<int> hidden;
    };
    const QList<Placed> &placed() const { return m_placed; }
    // The booking under a point of the widget, if any.
    std::optional<models::Booking> bookingAt(const QPoint &pos) const;
    // Where a placed block shows in the widget (clipped to nothing when scrolled away).
    QRect blockRectInWidget(const Placed &p) const;
    // Where a placed block, as last painted, holds its name line: the block's
    // content area and the name's box in the widget, and the text laid out.
    struct ShownName {
        QRectF content;
        QRectF name;
        QString text;
    };
    std::optional<ShownName> shownName(int placed) const;
    // "+N" of a folded cluster's place, empty for a booking's.
    QString moreText(int placed) const;
    // The least width of a lane whose text can be read; past it a cluster's
    // later bookings fold into one "+N" in its last readable lane.
    static constexpr double kLeastLane = 28;
    // The rich text the hover shows for a booking.
    static QString tooltipOf(const models::Booking &b);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void placeBlocks();
    void maybeInitialScroll();
    void initialScroll();
    void scheduleTick();
    int headerHeightFor() const;
    QRect viewport() const;
    QRect bodyRect() const;
    double columnX(int column) const;
    int columnAt(const QPoint &pos) const;
    int hitPlaced(const QPoint &pos) const;
    bool showsNow() const;
    int nowMinute() const;
    bool isToday(const QDateTime &date) const;
    bool isPast(const QDateTime &date) const;

    void paintHeader(QPainter &p, const QRect &area);
    void paintHeaderCell(QPainter &p, const CalendarColumn &c, const QRectF &cell);
    void paintBody(QPainter &p, const QRect &area);
    void paintColumnBody(QPainter &p, int index, const QRectF &col, const QRectF &visible);
    void paintBlock(QPainter &p, int placed, const QRectF &r);
    void paintMore(QPainter &p, int placed, const QRectF &r);
    void paintGutter(QPainter &p, const QRect &area);
    void refreshNow();
    void scrolled(Qt::Orientation orientation, int value);

    struct PaintCache;

    core::Clock *m_clock;
    QPointer<core::ClockTimer> m_tick;
    QList<CalendarColumn> m_columns;
    GridGeometry m_geo;
    QString m_scrollKey;
    QString m_scrolledKey;
    double m_minHour = 56;
    double m_minColumn = 0;
    double m_colWidth = 0;
    double m_areaWidth = 0;
    bool m_compact = false;
    int m_headerHeight = 64;
    QList<Placed> m_placed;
    // Box pictures by size and look, laid-out texts; kept across contents.
    std::unique_ptr<PaintCache> m_paint;
    // The Taipei time the grid shows, taken every 30 s (and with new content).
    QDateTime m_now;
    QDateTime m_today;
    // The scroll offsets the pixels on screen were painted at.
    int m_shownX = 0;
    int m_shownY = 0;
    // Per column, the range of m_placed that belongs to it.
    QList<std::pair<int, int>> m_columnPlaced;
    QScrollBar *m_vbar;
    QScrollBar *m_hbar;
    QTimer *m_tipTimer;
    int m_hover = -1;
    int m_pressed = -1;
    int m_pressedHeader = -1;
    QPoint m_lastPos;
    OpenBooking m_open;
};

} // namespace booking
