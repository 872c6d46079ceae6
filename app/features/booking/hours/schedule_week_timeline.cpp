/*
 * Paints seven rows, starting with today, each a bar on one shared minute axis. A bar shows the
 * day's resolved open ranges, hatched buffer strips after opening and before closing, and the shop
 * closures. setInputs computes all per-day data and the axis once into m_rows. Painting, sizing,
 * shownLines and tooltips only read that state together with the current width. columns() decides
 * from the width whether a status column exists or the status line drops under the bar, and
 * rowHeight, heightForWidth and the paint all follow that choice. Minutes become x positions
 * through xOf, and tooltips appear only over partial closures.
 */
#include "features/booking/hours/schedule_week_timeline.h"

#include "features/booking/data/schedule_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/hours_paint.h"
#include "widgets/common/text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using models::TimeRange;

namespace booking {

namespace {

// Corner radius shared by the track and the open-range boxes.
constexpr int kTrackRadius = 6;
constexpr int kRowRadius = 10;
// Width of the box that centres each axis time label on its tick.
constexpr int kLabelWidth = 36;
// The "today" pill is drawn only when the date column is at least this wide, so it has room beside
// the date.
constexpr int kPillMinDateColumn = 120;
// Room the status texts leave at the column's end.
constexpr int kStatusInset = 12;
// Under the bar: the status line sits this much into the row's usual
// height, and the total follows the status after a gap.
constexpr int kUnderLift = 6;
// Gap between the status and the total when both share the line under the bar. shownLines uses it
// in its room calculation too.
constexpr int kUnderGap = 8;
// Left inset of the date text and of the line under the bar.
constexpr int kDateInset = 8;

// Dereferences both parsed times without checking them. The callers pass only closures from
// DayRow::partial, which setInputs fills only when both times parse. The note follows after a
// middle dot when present.
QString closureTip(const models::Closure &c)
{
    QString tip = u"店休 "_s + models::hm(*models::parseHm(c.start)) + u"–"_s + models::hm(*models::parseHm(c.end));
    if (!c.note.isEmpty())
        tip += u"・"_s + c.note;
    return tip;
}

} // namespace

// Grows horizontally, while the height comes from heightForWidth.
ScheduleWeekTimeline::ScheduleWeekTimeline(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setObjectName(u"scheduleWeekTimeline"_s);
}

// The offsets are buffer minutes, hatched at the start and end of every open range. The axis is
// taken from the whole draft, so all seven rows share one scale.
void ScheduleWeekTimeline::setInputs(const models::ScheduleDraft &draft, int openOffsetMin, int closeOffsetMin,
                                     const QList<models::Closure> &closures, const QDateTime &today)
{
    m_open = openOffsetMin;
    m_close = closeOffsetMin;
    m_today = models::dateOnly(today);
    const auto axis = core::schedule::timelineAxis(draft, m_today);
    m_axisStart = axis.start;
    m_axisEnd = axis.end;
    const bool empty = draft.isEmpty();
    m_rows.clear();
    for (int i = 0; i < 7; ++i) {
        DayRow row;
        row.date = models::addDays(m_today, i);
        const auto [kind, resolved] = draft.resolve(row.date);
        // With an empty draft the bar stays bare, and the status reads as unlimited.
        if (!empty)
            row.shown = resolved;
        // Total open minutes of the day. For example, 09:00–12:00 plus 13:00–18:00 gives 180 + 300
        // = 480 minutes. Partial closures are not subtracted.
        int open = 0;
        for (const TimeRange &r : row.shown)
            open += r.end - r.start;
        const QString day = models::ymd(row.date);
        for (const models::Closure &c : closures) {
            // Closures of a resource, or of another date, are skipped. The date is matched as the
            // ymd string.
            if (c.resourceId || c.date != day)
                continue;
            // A closure missing its start or its end closes the whole day. When several do, only
            // the first one's note is kept.
            if (!c.start || !c.end) {
                if (!row.wholeDay) {
                    row.wholeDay = true;
                    row.wholeDayNote = c.note;
                }
            } else if (models::parseHm(c.start) && models::parseHm(c.end)) {
                row.partial << c;
            }
        }
        // The status follows an order of precedence: a whole-day closure first, then an empty
        // draft, then a day with no ranges, and only then the range labels.
        if (row.wholeDay) {
            row.status = row.wholeDayNote.isEmpty() ? u"店休"_s : u"店休・"_s + row.wholeDayNote;
        } else if (empty) {
            row.status = u"不限制"_s;
        } else if (row.shown.isEmpty()) {
            row.status = kind == models::DayScheduleKind::closed ? u"特別日公休"_s : u"不開放"_s;
        } else {
            QStringList labels;
            for (const TimeRange &r : row.shown)
                labels << r.label();
            row.status = labels.join(u"、"_s);
        }
        // The total appears only when the day is open and not closed outright. Any partial closure
        // adds a warning suffix, and the total is then painted in the error colour.
        if (!row.wholeDay && open > 0) {
            row.total = u"共 "_s + fmtMinutes(open);
            if (!row.partial.isEmpty()) {
                row.total += u"・部分店休"_s;
                row.totalWarns = true;
            }
        }
        m_rows << row;
    }
    // The status texts feed columns(), which can shift the width of the bar, so geometry and paint
    // are both refreshed.
    updateGeometry();
    update();
}

int ScheduleWeekTimeline::heightForWidth(int width) const
{
    // Uses the plain column split for this width. columns() widens the status only when it already
    // exists, so both agree on whether the status drops under the bar. With a status column the
    // height is 20 + 7×44 + 10 + 18 = 356, and with the line under the bar it is 20 + 7×60 + 28 =
    // 468.
    const bool under = core::schedule::timelineColumns(width).status == 0;
    return kAxisHeight + 7 * (kRowHeight + (under ? kUnderLineHeight : 0)) + kLegendGap + kLegendHeight;
}

int ScheduleWeekTimeline::rowHeight() const
{
    return kRowHeight + (columns().status == 0 ? kUnderLineHeight : 0);
}

core::schedule::TimelineColumns ScheduleWeekTimeline::columns() const
{
    // The status column grows to its widest text (two ranges do not fit the
    // usual width), up to a third of the whole; the bar takes the rest.
    auto cols = core::schedule::timelineColumns(width());
    if (cols.status == 0)
        return cols;
    const QFontMetricsF fm(theme::font(theme::TextStyle::labelSmall, 0, 600));
    double widest = 0;
    for (const DayRow &r : m_rows)
        widest = std::max({widest, fm.horizontalAdvance(r.status), fm.horizontalAdvance(r.total)});
    // For example, a widest text of 150 pixels wants 150 + 12 + 1 = 163, capped at a third of the
    // width. The bar gives up the difference, but it never shrinks below 80.
    const int wanted = std::min(int(std::ceil(widest)) + kStatusInset + 1, width() / 3);
    if (wanted > cols.status) {
        cols.track = std::max(cols.track - (wanted - cols.status), 80);
        cols.status = wanted;
    }
    return cols;
}

QSize ScheduleWeekTimeline::sizeHint() const
{
    return {640, heightForWidth(640)};
}

QSize ScheduleWeekTimeline::minimumSizeHint() const
{
    return {240, heightForWidth(240)};
}

// The span is at least one minute, so a collapsed axis does not divide by zero. Minutes outside
// the axis are clamped to the bar's ends. For example, with the axis 480–1320 and a 420-pixel
// track, minute 720 maps to 240/840 × 420 = 120.
double ScheduleWeekTimeline::xOf(int minute, double track) const
{
    const double span = std::max(1, m_axisEnd - m_axisStart);
    return std::clamp((minute - m_axisStart) / span * track, 0.0, track);
}

void ScheduleWeekTimeline::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = columns();
    const double track = cols.track;
    const double trackX = cols.date;
    const int span = m_axisEnd - m_axisStart;
    const bool under = cols.status == 0;
    const int rowH = rowHeight();

    // Axis.
    const QFont small = theme::font(theme::TextStyle::labelSmall);
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    // The tick step depends on the axis span and the track width, so narrow bars get fewer labels.
    const int step = core::schedule::timelineTickStep(span, track);
    for (int m = m_axisStart; m <= m_axisEnd; m += step) {
        const double x = trackX + xOf(m, track);
        p.drawText(QRectF(x - kLabelWidth / 2.0, 0, kLabelWidth, kAxisHeight), Qt::AlignCenter, models::hm(m));
    }

    // The open-range fill is stronger on a dark theme, so it stays visible against the muted
    // track.
    const QColor primaryFill = theme::withAlpha(s.primary, t.dark ? 0.42 : 0.22);
    const QColor primaryBorder = theme::withAlpha(s.primary, 0.45);
    QFont dateFont = theme::font(theme::TextStyle::bodyMedium, 0, 500);
    QFont statusFont = theme::font(theme::TextStyle::labelSmall, 0, 600);

    for (int i = 0; i < m_rows.size(); ++i) {
        const DayRow &row = m_rows[i];
        // Rows stack under the axis at rowH, which already includes the line under the bar when
        // there is one.
        const QRectF rowRect(0, kAxisHeight + i * rowH, width(), rowH);
        // The date and the bar keep the row's usual height; the status, when
        // it reads under the bar, takes the rest.
        const QRectF head(rowRect.left(), rowRect.top(), rowRect.width(), kRowHeight - (under ? kUnderLift : 0));
        // Row 0 is always today, because setInputs starts from m_today.
        const bool isToday = i == 0;
        if (isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(s.primary, t.dark ? 0.08 : 0.045));
            p.drawRoundedRect(rowRect, kRowRadius, kRowRadius);
        }
        // Date column.
        QFont df = dateFont;
        if (isToday)
            df.setWeight(QFont::Bold);
        p.setFont(df);
        p.setPen(isToday ? s.primary : s.onSurface);
        const QString date = fmtMonthDayWithWeekday(row.date);
        const QRectF dateRect(rowRect.left() + kDateInset, head.top(), cols.date - 12, head.height());
        p.drawText(dateRect, Qt::AlignVCenter | Qt::AlignLeft, date);
        // The pill sits 6 pixels after the measured date text, centred on the bar's line.
        if (isToday && cols.date >= kPillMinDateColumn) {
            const double w = QFontMetricsF(df).horizontalAdvance(date);
            paintPill(p, QPointF(dateRect.left() + w + 6, head.center().y()), u"今天"_s, s.primary,
                      theme::withAlpha(s.primary, t.dark ? 0.2 : 0.12));
        }
        // Track.
        const QRectF bar(trackX, head.center().y() - kTrackHeight / 2.0, track, kTrackHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(t.fillMuted, 0.7));
        p.drawRoundedRect(bar, kTrackRadius, kTrackRadius);
        // A whole-day closure hatches the entire track and skips the ranges and any partial
        // closures.
        if (row.wholeDay) {
            paintHatch(p, bar, kTrackRadius, theme::withAlpha(s.error, 0.28), 7, theme::withAlpha(s.error, 0.05));
        } else {
            for (const TimeRange &r : row.shown) {
                const QRectF box(bar.left() + xOf(r.start, track), bar.top(), xOf(r.end, track) - xOf(r.start, track),
                                 bar.height());
                p.setPen(QPen(primaryBorder, 1));
                p.setBrush(primaryFill);
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTrackRadius, kTrackRadius);
                // The opening buffer covers m_open minutes from the range start, capped at its
                // end. For example, a range of 540–720 with m_open = 30 hatches 540–570, while
                // m_open = 300 hatches the whole range.
                if (m_open > 0) {
                    const int until = std::min(r.end, r.start + m_open);
                    const QRectF strip(box.left(), box.top(), xOf(until, track) - xOf(r.start, track), box.height());
                    paintHatch(p, strip, kTrackRadius, primaryBorder, 5, {}, HatchCorners::left);
                }
                if (m_close > 0) {
                    // The closing buffer is the mirror image. It runs from m_close minutes before
                    // the end, but never before the start.
                    const int from = std::max(r.start, r.end - m_close);
                    const double x = bar.left() + xOf(from, track);
                    const QRectF strip(x, box.top(), box.right() - x, box.height());
                    paintHatch(p, strip, kTrackRadius, primaryBorder, 5, {}, HatchCorners::right);
                }
            }
            for (const models::Closure &c : row.partial) {
                // Partial closures stand 2 pixels above and below the bar, so they read on top of
                // the open ranges.
                const int cs = *models::parseHm(c.start), ce = *models::parseHm(c.end);
                const QRectF box(bar.left() + xOf(cs, track), bar.top() - 2, xOf(ce, track) - xOf(cs, track),
                                 bar.height() + 4);
                paintHatch(p, box, 4, theme::withAlpha(s.error, 0.45), 5, theme::withAlpha(s.surface, 0.6));
                p.setPen(QPen(theme::withAlpha(s.error, 0.6), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
        }
        // Status column, or the line under the bar.
        const QFontMetricsF fm(statusFont);
        p.setFont(statusFont);
        // The error colour marks a whole-day closure. The muted colour covers every day with no
        // ranges shown, the unlimited days included.
        QColor statusColor = s.onSurface;
        if (row.wholeDay)
            statusColor = s.error;
        else if (row.shown.isEmpty())
            statusColor = s.onSurfaceVariant;
        // Gets the same elided texts that shownLines returns, so tests see what is painted.
        const QStringList lines = shownLines(i);
        const QColor totalColor = row.totalWarns ? s.error : s.onSurfaceVariant;
        if (under) {
            // The line fills the row below the head, less the lift. For example, 60 − 38 − 6 gives
            // a 16-pixel line.
            const QRectF line(kDateInset, head.bottom(), width() - kDateInset, rowRect.bottom() - head.bottom() - kUnderLift);
            p.setPen(statusColor);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, lines.first());
            if (lines.size() > 1) {
                // The total starts after the status's measured width plus the gap.
                const double x = kDateInset + fm.horizontalAdvance(lines.first()) + kUnderGap;
                p.setPen(totalColor);
                p.drawText(QRectF(x, line.top(), width() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           lines.last());
            }
            continue;
        }
        // The status column starts 10 pixels past the end of the bar.
        const QRectF statusRect(trackX + track + 10, rowRect.top(), cols.status - kStatusInset, rowRect.height());
        p.setPen(statusColor);
        if (lines.size() == 1) {
            p.drawText(statusRect, Qt::AlignVCenter | Qt::AlignLeft, lines.first());
        } else {
            // The two lines meet at the row's centre: the status ends there and the total starts
            // there.
            const double h = fm.height();
            const double top = statusRect.center().y() - h;
            p.drawText(QRectF(statusRect.left(), top, statusRect.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                       lines.first());
            p.setPen(totalColor);
            p.drawText(QRectF(statusRect.left(), top + h, statusRect.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                       lines.last());
        }
    }

    // Legend.
    const double ly = kAxisHeight + 7 * rowH + kLegendGap;
    QFont legendFont = theme::font(theme::TextStyle::bodySmall);
    p.setFont(legendFont);
    double x = 0;
    // Entries run left to right on one line without wrapping. Each has an 18×10 swatch centred
    // vertically, its label 6 pixels after it, and 16 pixels before the next entry.
    const auto entry = [&](const QString &label, const std::function<void(const QRectF &)> &swatch) {
        const QRectF sw(x, ly + (kLegendHeight - 10) / 2.0, 18, 10);
        swatch(sw);
        p.setPen(s.onSurfaceVariant);
        const double w = QFontMetricsF(legendFont).horizontalAdvance(label);
        p.drawText(QRectF(sw.right() + 6, ly, w + 2, kLegendHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
        x = sw.right() + 6 + w + 16;
    };
    entry(u"開放預約"_s, [&](const QRectF &r) {
        p.setPen(QPen(primaryBorder, 1));
        p.setBrush(primaryFill);
        p.drawRoundedRect(r, 3, 3);
    });
    // The buffer entry appears only when either offset is set.
    if (showsBufferLegend()) {
        entry(u"開店後／打烊前緩衝"_s, [&](const QRectF &r) {
            paintHatch(p, r, 3, theme::withAlpha(s.primary, 0.5), 4, {});
            p.setPen(QPen(primaryBorder, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 3, 3);
        });
    }
    entry(u"店休"_s, [&](const QRectF &r) {
        paintHatch(p, r, 3, theme::withAlpha(s.error, 0.5), 4, {});
        p.setPen(QPen(theme::withAlpha(s.error, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
    });
}

QStringList ScheduleWeekTimeline::shownLines(int row) const
{
    // Returns an empty list for a row index outside 0–6.
    if (row < 0 || row >= m_rows.size())
        return {};
    const DayRow &r = m_rows[row];
    const auto cols = columns();
    const QFontMetricsF fm(theme::font(theme::TextStyle::labelSmall, 0, 600));
    if (cols.status == 0) {
        // One line under the date and the bar: the status, then the total in
        // what is left.
        const double room = width() - kDateInset;
        // In this mode the status may take the full width, and the total gets whatever room is
        // left after the status and the gap, never less than zero.
        const QString status = fm.elidedText(r.status, Qt::ElideRight, room);
        QStringList lines{status};
        if (!r.total.isEmpty())
            lines << fm.elidedText(r.total, Qt::ElideRight,
                                   std::max(0.0, room - fm.horizontalAdvance(status) - kUnderGap));
        return lines;
    }
    const double room = cols.status - kStatusInset;
    QStringList lines{fm.elidedText(r.status, Qt::ElideRight, room)};
    if (!r.total.isEmpty())
        lines << fm.elidedText(r.total, Qt::ElideRight, room);
    return lines;
}

bool ScheduleWeekTimeline::event(QEvent *e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto *help = static_cast<QHelpEvent *>(e);
    const auto cols = columns();
    // The y check in the next line matters because integer division truncates toward zero. For
    // example, y = 10 gives (10 − 20) / 44 = 0, which would wrongly hit row 0.
    const int i = (help->pos().y() - kAxisHeight) / rowHeight();
    if (help->pos().y() >= kAxisHeight && i >= 0 && i < m_rows.size() && !m_rows[i].wholeDay) {
        // Measured from the bar's start, which is cols.date, matching the x positions that
        // paintEvent uses.
        const double minuteX = help->pos().x() - cols.date;
        for (const models::Closure &c : m_rows[i].partial) {
            const int cs = *models::parseHm(c.start), ce = *models::parseHm(c.end);
            if (minuteX >= xOf(cs, cols.track) && minuteX <= xOf(ce, cols.track)) {
                QToolTip::showText(help->globalPos(), kit::plainToolTip(closureTip(c)), this);
                return true;
            }
        }
    }
    // Anywhere off a partial closure, any open tooltip is hidden. The event is still reported as
    // handled, so QWidget's own tooltip is not shown.
    QToolTip::hideText();
    e->ignore();
    return true;
}

} // namespace booking
