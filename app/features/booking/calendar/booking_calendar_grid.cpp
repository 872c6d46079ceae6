/*
 * Lays out calendar columns of bookings over a minute range, with its own scroll bars, and handles
 * the hovering, tooltips, wheel and clicks on that layout. setContent stores the columns and
 * range. relayout then sizes the columns, header, hour height and scroll ranges, and placeBlocks
 * turns bookings into rectangles in unscrolled content coordinates. Hit testing turns mouse
 * positions back into those coordinates using the scroll values. m_placed indices are shared by
 * hover, press and the paint cache's faces, so every rebuild of m_placed must keep them aligned. A
 * clock tick keeps "now" current, and the first layout of each new scroll key jumps the view to
 * now or to the earliest booking.
 */
#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/calendar/booking_calendar_paint.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

using namespace calendarpaint;

// Falls back to the system clock. refreshNow runs before anything can paint, so m_now and m_today
// are always set. The horizontal bar stays hidden until relayout finds the columns wider than the
// space.
BookingCalendarGrid::BookingCalendarGrid(core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_clock(clock ? clock : core::Clock::system()), m_paint(std::make_unique<PaintCache>())
{
    setMouseTracking(true);
    // Qt then skips clearing the background before each paint, so the paint code has to fill the
    // whole region it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    refreshNow();
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->hide();
    m_vbar->setSingleStep(20);
    m_hbar->setSingleStep(20);
    // Every scroll-bar change goes through scrolled, which moves pixels instead of repainting the
    // body.
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) { scrolled(Qt::Vertical, v); });
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) { scrolled(Qt::Horizontal, v); });
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kTooltipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        // The hover may have moved, m_placed may have been rebuilt, or the mouse may have left
        // before the delay ran out, so this re-checks first.
        if (m_hover < 0 || m_hover >= m_placed.size() || !underMouse())
            return;
        const Placed &pl = m_placed[m_hover];
        QString tip;
        // A folded block lists each hidden booking's time range and name under a bold count.
        // Everything is HTML-escaped because the tip is rich text. Passing the block's rect keeps
        // the tip up while the mouse stays inside it.
        if (pl.hidden.isEmpty()) {
            tip = tooltipOf(m_columns[pl.column].bookings[pl.booking]);
        } else {
            tip = u"<b>另有 %1 筆</b>"_s.arg(pl.hidden.size());
            for (const int i : pl.hidden) {
                const Booking &b = m_columns[pl.column].bookings[i];
                tip += u"<br>"_s + fmtRange(b.start(), b.end()).toHtmlEscaped() + u' ' + nameLine(b).toHtmlEscaped();
            }
        }
        QToolTip::showText(mapToGlobal(m_lastPos), tip, this, blockRectInWidget(pl));
    });
    // Cached looks depend on the theme, so they are dropped and rebuilt on the next paint.
    theme::whenThemeChanges(this, [this] {
        m_paint->clearLook();
        update();
    });
    scheduleTick();
}

BookingCalendarGrid::~BookingCalendarGrid() = default;

void BookingCalendarGrid::refreshNow()
{
    // m_today is the date part of m_now. isToday and isPast compare against it, so they only
    // change when this runs again.
    m_now = core::taipeiNow(m_clock);
    m_today = models::dateOnly(m_now);
}

void BookingCalendarGrid::scheduleTick()
{
    // Each tick schedules the next one, so the chain never stops. While hidden it skips the
    // refresh but keeps ticking.
    m_tick = m_clock->singleShot(kNowTickMs, this, [this] {
        if (isVisible()) {
            refreshNow();
            update();
        }
        scheduleTick();
    });
}

void BookingCalendarGrid::scrolled(Qt::Orientation orientation, int value)
{
    // Moves what is on screen and paints only the strip that comes into
    // view; nothing is laid out again.
    const bool down = orientation == Qt::Vertical;
    // delta is old minus new. For example, scrolling from 100 to 140 gives -40, so the content
    // moves up 40 px and only a 40 px strip at the bottom is repainted.
    int &shown = down ? m_shownY : m_shownX;
    const int delta = shown - value;
    shown = value;
    if (delta == 0)
        return;
    const QRect v = viewport();
    // The vertical area leaves out the header, and the horizontal area leaves out the time gutter,
    // so both stay fixed while scrolling.
    const QRect area = down ? QRect(0, m_headerHeight, v.width(), v.bottom() + 1 - m_headerHeight)
                            : QRect(int(GridGeometry::kGutter), 0, v.width() - int(GridGeometry::kGutter), v.height());
    // When the widget is hidden, or the jump is at least a whole area, nothing on screen can be
    // reused, so the whole area is repainted.
    if (!isVisible() || std::abs(delta) >= (down ? area.height() : area.width()))
        update(area);
    else if (down)
        scroll(0, delta, area);
    else
        scroll(delta, 0, area);
}

void BookingCalendarGrid::setContent(QList<CalendarColumn> columns, int startMin, int endMin, const QString &scrollKey,
                                     double minHourHeight, double minColumnWidth)
{
    // The same period again (a reload, or its hours arriving after its
    // bookings): the time at the top stays there, whatever the new range.
    const bool samePeriod = scrollKey == m_scrolledKey && m_geo.hourHeight > 0;
    // This must be read before the geometry is replaced. For example, with startMin 540 and
    // hourHeight 60, a scroll of 120 gives 540 + 120 × 60 / 60 = 660, which is 11:00.
    const double topMinute = m_geo.startMin + m_vbar->value() * 60.0 / m_geo.hourHeight;
    m_columns = std::move(columns);
    m_geo.startMin = startMin;
    // The range is always at least one hour. For example, start 600 and end 600 gives end 660.
    m_geo.endMin = std::max(endMin, startMin + 60);
    m_scrollKey = scrollKey;
    m_minHour = minHourHeight;
    m_minColumn = minColumnWidth;
    // Hover and press indices point into the old m_placed, so they are cleared, along with any
    // pending tip.
    m_hover = -1;
    m_pressed = -1;
    m_tipTimer->stop();
    refreshNow();
    relayout();
    // For the same period, m_scrolledKey already matches, so relayout makes no initial jump. The
    // saved minute is mapped through the new geometry and clamped to the new range.
    if (samePeriod)
        m_vbar->setValue(std::clamp(int(std::lround(m_geo.y(topMinute) - GridGeometry::kTop)), 0, m_vbar->maximum()));
    update();
}

QRect BookingCalendarGrid::viewport() const
{
    // Widget coordinates, header included. The vertical bar is always taken off; the horizontal
    // bar only when it is shown.
    QRect r = rect();
    r.setRight(r.right() - m_vbar->width());
    if (m_hbar->isVisible())
        r.setBottom(r.bottom() - m_hbar->height());
    return r;
}

QRect BookingCalendarGrid::bodyRect() const
{
    QRect v = viewport();
    v.setTop(m_headerHeight);
    return v;
}

int BookingCalendarGrid::headerHeightFor() const
{
    // The header grows when any column has a day number (more when headers are compact) and when
    // any column has capacity, and the height is rounded up.
    bool anyCapacity = false;
    bool anyDay = false;
    for (const CalendarColumn &c : m_columns) {
        anyCapacity |= c.capacity.has_value();
        anyDay |= c.dayNumber.has_value();
    }
    double top = 26;  // resource row
    if (anyDay)
        top = m_compact ? 15 + 2 + 28 : 32;
    double h = kHeaderInsetTop + top + 3 + kSubLine + kHeaderInsetBottom;
    if (anyCapacity)
        h += 6 + 15;
    return int(std::ceil(h));
}

// The order matters. Widths decide compact headers and the horizontal bar, those decide the header
// and body heights, the body height decides the hour height, and that decides the vertical range.
void BookingCalendarGrid::relayout()
{
    // Size hints are used because the bars may not have been given a geometry yet.
    const int sbw = m_vbar->sizeHint().width();
    const int sbh = m_hbar->sizeHint().height();
    // Using at least one column keeps the column width finite when the content is empty.
    const int n = std::max<int>(1, int(m_columns.size()));
    const double avail = std::max(0, width() - sbw);
    m_areaWidth = columnsAreaWidth(avail, n, m_minColumn);
    m_colWidth = m_areaWidth / n;
    m_compact = compactHeaders(avail, n, m_minColumn);
    // The half-pixel slack stops rounding from showing a horizontal bar when the columns just fit.
    const bool scrollsSideways = m_areaWidth + GridGeometry::kGutter > avail + 0.5;
    m_hbar->setVisible(scrollsSideways);
    m_headerHeight = headerHeightFor();
    const int bottom = height() - (scrollsSideways ? sbh : 0);
    const double bodyH = std::max(0, bottom - m_headerHeight);
    m_geo.hourHeight = hourHeightFor(bodyH, m_geo.hours(), m_minHour);
    const int total = int(std::ceil(m_geo.totalHeight()));
    m_vbar->setGeometry(width() - sbw, m_headerHeight, sbw, std::max(0, bottom - m_headerHeight));
    m_vbar->setPageStep(int(bodyH));
    // For example, a total of 1200 with a body of 500 gives a range of 0 to 700, and total ≤ body
    // gives 0 to 0.
    m_vbar->setRange(0, std::max(0, total - int(bodyH)));
    if (scrollsSideways) {
        m_hbar->setGeometry(int(GridGeometry::kGutter), height() - sbh, int(avail - GridGeometry::kGutter), sbh);
        m_hbar->setPageStep(int(avail - GridGeometry::kGutter));
        m_hbar->setRange(0, std::max(0, int(std::ceil(m_areaWidth + GridGeometry::kGutter - avail))));
    } else {
        m_hbar->setRange(0, 0);
    }
    placeBlocks();
    maybeInitialScroll();
}

void BookingCalendarGrid::placeBlocks()
{
    // Rects are in content coordinates: x from the first column's left edge, y from m_geo, with no
    // scroll applied. m_columnPlaced keeps each column's [from, to) range in m_placed, so hit
    // tests search one column only.
    m_placed.clear();
    m_columnPlaced.clear();
    // As many lanes as stay readable; a deeper cluster shows "+N" in its last.
    const int fit = std::max(1, int((m_colWidth - 8) / kLeastLane));
    for (int c = 0; c < m_columns.size(); ++c) {
        const int from = int(m_placed.size());
        const CalendarColumn &col = m_columns[c];
        const double x = c * m_colWidth;
        QMap<int, QList<int>> folded;
        for (const LanePlace &lp : laneLayout(col.bookings)) {
            // With fit 3 and a five-lane cluster, lanes 0 and 1 are placed at a third of the
            // column each, and lanes 2 to 4 fold into one block in lane 2.
            if (lp.lanes > fit && lp.lane >= fit - 1) {
                folded[lp.cluster] << lp.index;
                continue;
            }
            QRectF r = placeBlock(col.bookings[lp.index], m_geo, m_colWidth, lp.lane, std::min(lp.lanes, fit));
            r.translate(x, 0);
            m_placed.append({c, lp.index, r, {}});
        }
        // One block per cluster, in cluster order. Its booking is the first folded index, and
        // hidden holds all of them. These come after the column's normal blocks, so they are hit
        // first.
        for (auto it = folded.cbegin(); it != folded.cend(); ++it) {
            // From the first of them to start to the last to end.
            Booking span = col.bookings[it->first()];
            for (const int i : *it) {
                span.startAt = std::min(span.startAt, col.bookings[i].startAt);
                span.endAt = std::max(span.endAt, col.bookings[i].endAt);
            }
            QRectF r = placeBlock(span, m_geo, m_colWidth, fit - 1, fit);
            r.translate(x, 0);
            m_placed.append({c, it->first(), r, *it});
        }
        m_columnPlaced.append({from, int(m_placed.size())});
    }
    // Gives one fresh face per placed block, aligned by index. Faces from the old layout are
    // dropped.
    m_paint->faces.assign(size_t(m_placed.size()), PaintCache::Face());
}

int BookingCalendarGrid::nowMinute() const
{
    return models::minuteOfDay(m_now);
}

bool BookingCalendarGrid::isToday(const QDateTime &date) const
{
    return date.isValid() && models::sameDay(date, m_today);
}

bool BookingCalendarGrid::isPast(const QDateTime &date) const
{
    return date.isValid() && date.date() < m_today.date();
}

bool BookingCalendarGrid::showsNow() const
{
    const int now = nowMinute();
    // The now line is shown only inside the shown minute range and only when some column is today.
    if (now < m_geo.startMin || now > m_geo.endMin)
        return false;
    return std::any_of(m_columns.begin(), m_columns.end(), [this](const CalendarColumn &c) { return isToday(c.date); });
}

void BookingCalendarGrid::maybeInitialScroll()
{
    // The jump runs once per scroll key. The key is recorded before the timer, so repeated
    // relayouts queue no second jump. While hidden or zero-height it waits, and the Show event's
    // relayout tries again.
    if (m_scrollKey == m_scrolledKey || height() <= 0 || !isVisible())
        return;
    m_scrolledKey = m_scrollKey;
    // After the layouts have settled: the section may still be resizing the
    // grid, and a jump clamped to a passing size would stay.
    QTimer::singleShot(0, this, [this] { initialScroll(); });
}

void BookingCalendarGrid::initialScroll()
{
    std::optional<int> target;
    // For example, now 14:20 (minute 860) targets 800 (13:20). Otherwise the target is 30 min
    // before the earliest booking; with neither, the view stays put.
    if (showsNow()) {
        target = nowMinute() - 60;
    } else {
        for (const CalendarColumn &c : std::as_const(m_columns)) {
            for (const Booking &b : c.bookings)
                target = std::min(target.value_or(1440), startMinute(b) - 30);
        }
    }
    if (!target)
        return;
    m_vbar->setValue(std::clamp(int(m_geo.y(*target) - 12), 0, m_vbar->maximum()));
}

void BookingCalendarGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool BookingCalendarGrid::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The base handler runs first, so relayout sees the widget as visible and a pending
        // initial jump can happen.
        const bool r = QWidget::event(event);
        relayout();
        return r;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint pos = help->pos();
        const int c = columnAt(pos);
        // Blocks get the delayed hover tip instead, so the help tip is ignored here.
        if (c < 0 || hitPlaced(pos) >= 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const CalendarColumn &col = m_columns[c];
        if (pos.y() < m_headerHeight) {
            // The capacity bar has its own words.
            const bool onBar = col.capacity && col.capacityTooltip && pos.y() >= m_headerHeight - 30;
            const std::optional<QString> tip = onBar ? col.capacityTooltip : col.headerTooltip;
            if (tip)
                QToolTip::showText(help->globalPos(), kit::plainToolTip(*tip), this);
            else
                QToolTip::hideText();
            return true;
        }
        // Turns the position into content y, the same way hitPlaced does. The column's blocks show
        // their label and times unless the column has a closed label.
        const double y = pos.y() - m_headerHeight + m_vbar->value();
        for (const CalendarBlock &b : col.blocks) {
            const double top = m_geo.y(std::max(b.startMin, m_geo.startMin));
            const double bottom = m_geo.y(std::min(b.endMin, m_geo.endMin));
            if (!col.closedLabel && y >= top && y < bottom) {
                QToolTip::showText(help->globalPos(),
                                   kit::plainToolTip(b.label + u"（"_s + hmText(b.startMin) + u"–"_s
                                                     + hmText(b.endMin) + u"）"_s),
                                   this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

double BookingCalendarGrid::columnX(int column) const
{
    // Widget x of a column's left edge after horizontal scrolling.
    return GridGeometry::kGutter - m_hbar->value() + column * m_colWidth;
}

int BookingCalendarGrid::columnAt(const QPoint &pos) const
{
    // The gutter, the vertical bar and anything past the last column give -1.
    if (pos.x() < GridGeometry::kGutter || pos.x() >= viewport().right() || m_colWidth <= 0)
        return -1;
    const int c = int((pos.x() - GridGeometry::kGutter + m_hbar->value()) / m_colWidth);
    return c >= 0 && c < m_columns.size() ? c : -1;
}

int BookingCalendarGrid::hitPlaced(const QPoint &pos) const
{
    // Returns an index into m_placed, or -1 for the header, gutter or bar areas.
    if (!bodyRect().contains(pos))
        return -1;
    const int c = columnAt(pos);
    if (c < 0 || c >= m_columnPlaced.size())
        return -1;
    const QPointF p(pos.x() - GridGeometry::kGutter + m_hbar->value(), pos.y() - m_headerHeight + m_vbar->value());
    // Later blocks are painted on top: hit them first.
    for (int i = m_columnPlaced[c].second - 1; i >= m_columnPlaced[c].first; --i) {
        if (m_placed[i].rect.contains(p))
            return i;
    }
    return -1;
}

std::optional<Booking> BookingCalendarGrid::bookingAt(const QPoint &pos) const
{
    const int i = hitPlaced(pos);
    // A folded block stands for several bookings, so it gives none.
    if (i < 0 || !m_placed[i].hidden.isEmpty())
        return std::nullopt;
    return m_columns[m_placed[i].column].bookings[m_placed[i].booking];
}

QRect BookingCalendarGrid::blockRectInWidget(const Placed &p) const
{
    // Content coordinates back to widget coordinates, clipped to the body, so a block partly
    // scrolled off never reaches into the header.
    const QRectF r = p.rect.translated(GridGeometry::kGutter - m_hbar->value(), m_headerHeight - m_vbar->value());
    return r.toAlignedRect().intersected(bodyRect());
}

// Optional parts are joined with a middle dot, and quantity is shown only from 2. Each piece is
// escaped because the result is rich text.
QString BookingCalendarGrid::tooltipOf(const Booking &b)
{
    const auto esc = [](const QString &s) { return s.toHtmlEscaped(); };
    QString out = u"<b>"_s + esc(nameLine(b)) + u"</b><br>"_s;
    out += esc(fmtMonthDayWithWeekday(b.start()) + u' ' + fmtRange(b.start(), b.end())) + u"<br>"_s;
    QString line = b.serviceLabel();
    if (!b.resourceName.isEmpty())
        line += u"・"_s + b.resourceName;
    if (b.quantity >= 2)
        line += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    if (b.serviceMinutes)
        line += u"・"_s + fmtMinutes(*b.serviceMinutes);
    out += esc(line) + u"<br>"_s;
    QString status = BookingStatus::label(b.status);
    if (!b.code.isEmpty())
        status += u"・"_s + b.code;
    out += esc(status);
    if (b.customerConfirmedAt)
        out += u"<br>"_s + esc(u"✓ 顧客已確認會到"_s);
    return out;
}

// ---- input

void BookingCalendarGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint d = event->angleDelta();
    // Shift or mostly-sideways motion scrolls sideways, but only when there is horizontal range;
    // otherwise it scrolls vertically. Half the delta is used, so a standard 120-unit notch moves
    // 60 px.
    const bool sideways = event->modifiers().testFlag(Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
    if (sideways && m_hbar->maximum() > 0) {
        // Shift with an ordinary wheel reports only y, so y is used then.
        const int step = d.x() != 0 ? d.x() : d.y();
        m_hbar->setValue(m_hbar->value() - step / 2);
    } else {
        m_vbar->setValue(m_vbar->value() - d.y() / 2);
    }
    event->accept();
}

void BookingCalendarGrid::mouseMoveEvent(QMouseEvent *event)
{
    m_lastPos = event->position().toPoint();
    const int hit = hitPlaced(m_lastPos);
    const int c = columnAt(m_lastPos);
    // The pointer cursor shows only over blocks and over headers that have an action.
    const bool onHeader = c >= 0 && m_lastPos.y() < m_headerHeight && m_columns[c].headerAction;
    setCursor(hit >= 0 || onHeader ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only the old and new hovered blocks are repainted, with a 2 px margin. Entering a block
    // starts the tip delay.
    if (hit != m_hover) {
        const int old = m_hover;
        m_hover = hit;
        QToolTip::hideText();
        if (old >= 0 && old < m_placed.size())
            update(blockRectInWidget(m_placed[old]).adjusted(-2, -2, 2, 2));
        if (hit >= 0) {
            update(blockRectInWidget(m_placed[hit]).adjusted(-2, -2, 2, 2));
            m_tipTimer->start();
        } else {
            m_tipTimer->stop();
        }
    }
}

void BookingCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // A click needs press and release on the same block or header, so dragging off cancels it.
    m_pressed = hitPlaced(pos);
    const int c = columnAt(pos);
    m_pressedHeader = c >= 0 && pos.y() < m_headerHeight && m_columns[c].headerAction ? c : -1;
    m_tipTimer->stop();
    QToolTip::hideText();
}

void BookingCalendarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int hit = hitPlaced(pos);
    const int c = columnAt(pos);
    const int pressed = m_pressed;
    const int pressedHeader = m_pressedHeader;
    // Cleared before any action runs, because an action may rebuild the grid, and later presses
    // must start clean.
    m_pressed = -1;
    m_pressedHeader = -1;
    // A folded block runs its column's header action instead of opening a booking.
    if (hit >= 0 && hit == pressed && !m_placed[hit].hidden.isEmpty()) {
        // "+N": the column's own view (the week's day opens as a day).
        const std::function<void()> action = m_columns[m_placed[hit].column].headerAction;
        if (action)
            action();
        return;
    }
    if (hit >= 0 && hit == pressed) {
        // Copied before the callback, which may replace m_columns.
        const Booking b = m_columns[m_placed[hit].column].bookings[m_placed[hit].booking];
        if (m_open)
            m_open(b);
        return;
    }
    if (pressedHeader >= 0 && pressedHeader == c && pos.y() < m_headerHeight) {
        // The action may rebuild the grid: copy it first.
        const std::function<void()> action = m_columns[c].headerAction;
        if (action)
            action();
    }
}

void BookingCalendarGrid::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Stops a pending tip and repaints the hovered block without its hover look.
    m_tipTimer->stop();
    if (m_hover >= 0 && m_hover < m_placed.size())
        update(blockRectInWidget(m_placed[m_hover]).adjusted(-2, -2, 2, 2));
    m_hover = -1;
}

} // namespace booking
