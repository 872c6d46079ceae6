// The calendar grid's painting: the header row, the columns with their
// hours, closures and bookings, and the gutter of times.

#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/calendar/booking_calendar_paint.h"

#include "theme/app_theme.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/icons.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

using theme::AppTheme;
using theme::withAlpha;
using namespace calendarpaint;

namespace {

// How a day's title looks: today stands out, the past and closed days fade.
struct HeadLook {
    // paintHeaderCell sets every field of this per cell, so these defaults are never what gets
    // drawn.
    bool today = false;
    bool past = false;
    bool closed = false;
    QColor title;
    int titleWeight = 500;
};

// A resource's head: its avatar (or an icon chip), then its name. Returns
// the y under it.
double paintResourceTitle(QPainter &p, const CalendarColumn &c, const QRectF &in, double y)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const double size = 26;
    const QFont f = px(14, 600);
    const QFontMetricsF fm(f);
    // The avatar, an 8 px gap and the name are centred as one row, and the name is capped so the
    // row fits the cell; for example, a 120 px wide inset leaves at most 120 − 26 − 8 = 86 px of
    // name.
    const double textW = std::min(fm.horizontalAdvance(c.title), in.width() - size - 8);
    const double rowW = size + 8 + std::max(0.0, textW);
    // When the row is wider than the cell, the offset clamps to 0 and the row starts at the cell's
    // left edge.
    const double x0 = in.left() + std::max(0.0, (in.width() - rowW) / 2);
    const QRectF av(x0, y, size, size);
    // A column with a colour gets a filled circle holding the first letter of its title. A column
    // without one gets a rounded chip with the bookings group's calendar icon.
    if (c.colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(*c.colour);
        p.drawEllipse(av);
        p.setPen(QColor(Qt::white));
        p.setFont(px(12, 700));
        p.drawText(av, Qt::AlignCenter, c.title.left(1));
    } else {
        const theme::GroupTint tint = tokens.groupColor(u"bookings"_s);
        p.setPen(Qt::NoPen);
        p.setBrush(tint.soft);
        p.drawRoundedRect(av, 7, 7);
        kit::paintIcon(&p, av.adjusted(5, 5, -5, -5), kit::Icon::calendarCheck, tint.color);
    }
    p.setFont(f);
    p.setPen(scheme.onSurface);
    // The width is clamped at 0 so a cell narrower than the avatar elides to nothing instead of
    // taking a negative width.
    p.drawText(QRectF(av.right() + 8, y, std::max(0.0, textW), size), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(c.title, Qt::ElideRight, std::max(0.0, textW)));
    y += size;
    return y;
}

// A day's name beside its number in a pill (today filled).
double paintDayTitle(QPainter &p, const CalendarColumn &c, const QRectF &in, double y, const HeadLook &look)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const QFont tf = px(14, look.titleWeight);
    const QFontMetricsF tfm(tf);
    const QFont nf = px(19, 700);
    const QFontMetricsF nfm(nf);
    // The pill is at least 32 px wide, otherwise the number's width plus 12 px of padding. The
    // title, a 6 px gap and the pill are then centred together as one row.
    const double pillW = std::max(32.0, nfm.horizontalAdvance(*c.dayNumber) + 12);
    const double rowW = tfm.horizontalAdvance(c.title) + 6 + pillW;
    const double x0 = in.left() + std::max(0.0, (in.width() - rowW) / 2);
    p.setFont(tf);
    p.setPen(look.title);
    // The title box and the pill both start from the same measured advance, so the pill always
    // sits 6 px after the title text.
    p.drawText(QRectF(x0, y, tfm.horizontalAdvance(c.title) + 1, 32), Qt::AlignVCenter | Qt::AlignLeft, c.title);
    const QRectF pill(x0 + tfm.horizontalAdvance(c.title) + 6, y, pillW, 32);
    // Only today fills the pill; on other days the number stands on the cell's own background.
    if (look.today) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawRoundedRect(pill, 16, 16);
    }
    p.setFont(nf);
    // Today's number uses onPrimary to read on the fill. Closed or past days fade to textFaint,
    // and other days use onSurface.
    p.setPen(look.today ? scheme.onPrimary : (look.closed || look.past) ? tokens.textFaint : scheme.onSurface);
    p.drawText(pill, Qt::AlignCenter, *c.dayNumber);
    y += 32;
    return y;
}

// Narrow: the day's name over its number in a circle (today filled).
double paintCompactDayTitle(QPainter &p, const CalendarColumn &c, const QRectF &in, double y, const HeadLook &look)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    // Compact layout: a 15 px title line, a 2 px gap, then a 28 px circle centred in the cell,
    // which gives 45 px in all.
    p.setFont(px(12, look.titleWeight));
    p.setPen(look.title);
    p.drawText(QRectF(in.left(), y, in.width(), 15), Qt::AlignHCenter | Qt::AlignVCenter, c.title);
    y += 15 + 2;
    const QRectF circle(in.center().x() - 14, y, 28, 28);
    if (look.today) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(circle);
    }
    p.setFont(px(16, 700));
    p.setPen(look.today ? scheme.onPrimary : (look.closed || look.past) ? tokens.textFaint : scheme.onSurface);
    p.drawText(circle, Qt::AlignCenter, *c.dayNumber);
    y += 28;
    return y;
}

// The day's load: a bar filled by its peak over its capacity, and the
// numbers beside it.
void paintHeaderLoad(QPainter &p, const CalendarCapacity &load, const QRectF &cell, double y)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    y += 6;
    const qint64 peak = load.peak;
    const qint64 cap = load.capacity;
    // The fill is peak over capacity, clamped to 0..1, and a capacity of 0 or less draws an empty
    // bar. For example, peak 9 of 10 gives 0.9, which is at least 0.8 and so takes the warning
    // colour; peak 10 counts as full and takes the error colour.
    const double fill = cap <= 0 ? 0 : std::clamp(double(peak) / double(cap), 0.0, 1.0);
    const bool full = peak >= cap;
    const QColor colour = full ? scheme.error : fill >= 0.8 ? tokens.warning : scheme.primary;
    const QString text = QString::number(peak) + u'/' + QString::number(cap);
    const QFont tf = px(12, 700);
    const double textW = QFontMetricsF(tf).horizontalAdvance(text);
    // The bar takes the cell width less 10 px at each side, an 8 px gap and the text's width; the
    // "peak/capacity" text is drawn just after the bar's right end.
    const QRectF bar(cell.left() + 10, y + 5, std::max(0.0, cell.width() - 20 - 8 - textW), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.fillMuted);
    p.drawRoundedRect(bar, 2.5, 2.5);
    if (fill > 0) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fill, 5), 2.5, 2.5);
    }
    p.setFont(tf);
    p.setPen(full ? scheme.error : scheme.onSurfaceVariant);
    p.drawText(QRectF(bar.right() + 8, y, textW + 2, 15), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

// The whole dirty rect is filled first. Then body, gutter and header are painted in that order, so
// the gutter covers columns scrolled under it and the header covers bookings scrolled up past it.
void BookingCalendarGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const auto &scheme = AppTheme::scheme();
    p.fillRect(event->rect(), scheme.surface);
    paintBody(p, event->rect());
    paintGutter(p, event->rect());
    paintHeader(p, event->rect());
    // The corner under the vertical bar's top.
    p.fillRect(QRect(width() - m_vbar->width(), 0, m_vbar->width(), m_headerHeight), scheme.surface);
    // The 1 px line under the header is drawn last so none of the earlier fills can cover it.
    p.fillRect(QRect(0, m_headerHeight - 1, width(), 1), AppTheme::tokens().border);
}

void BookingCalendarGrid::paintHeader(QPainter &p, const QRect &area)
{
    // The header band spans the viewport's width; nothing is painted when the dirty area misses
    // it.
    const QRect band(0, 0, viewport().width(), m_headerHeight);
    if (!band.intersects(area))
        return;
    p.save();
    // The clip starts right of the gutter, so header cells scrolled left vanish there instead of
    // showing over the hour labels' corner.
    const QRect clip =
        QRect(int(GridGeometry::kGutter), 0, band.width() - int(GridGeometry::kGutter), m_headerHeight).intersected(area);
    p.fillRect(band.intersected(area), AppTheme::scheme().surface);
    p.setClipRect(clip);
    for (int c = 0; c < m_columns.size(); ++c) {
        // The cell stops 1 px short of the header's height, leaving the row that paintEvent fills
        // with the border line.
        const QRectF cell(columnX(c), 0, m_colWidth, m_headerHeight - 1);
        if (cell.right() < clip.left() || cell.left() > clip.right() + 1)
            continue;
        paintHeaderCell(p, m_columns[c], cell);
    }
    p.restore();
}

void BookingCalendarGrid::paintHeaderCell(QPainter &p, const CalendarColumn &c, const QRectF &cell)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool dark = AppTheme::dark();
    HeadLook look;
    // Only day columns (those with a dayNumber) can look like today or the past; resource columns
    // never do. A column counts as closed whenever it has a closedLabel.
    look.today = c.dayNumber && isToday(c.date);
    look.past = c.dayNumber && isPast(c.date);
    look.closed = c.closedLabel.has_value();
    const bool closed = look.closed;
    if (look.today)
        p.fillRect(cell, withAlpha(scheme.primary, dark ? 0.08 : 0.045));
    p.fillRect(QRectF(cell.left(), cell.top(), 1, cell.height()), tokens.border);
    const QRectF in = cell.adjusted(6, kHeaderInsetTop, -6, -kHeaderInsetBottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    double y = in.top();
    look.title = look.today ? scheme.primary : look.past ? tokens.textFaint : scheme.onSurfaceVariant;
    look.titleWeight = look.today ? 700 : 500;
    // Columns without a day number get the resource heading; day columns get the full or compact
    // title, depending on m_compact.
    if (!c.dayNumber)
        y = paintResourceTitle(p, c, in, y);
    else if (!m_compact)
        y = paintDayTitle(p, c, in, y, look);
    else
        y = paintCompactDayTitle(p, c, in, y, look);
    y += 3;
    const QFont sub = px(12, closed ? 600 : 500);
    p.setFont(sub);
    p.setPen(closed ? scheme.error : tokens.textFaint);
    // A closed label takes the subtitle's place, drawn bolder and in the error colour.
    const QString line = closed ? *c.closedLabel : c.subtitle.value_or(u" "_s);
    p.drawText(QRectF(in.left(), y, in.width(), kSubLine), Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(line, Qt::ElideRight, in.width()));
    y += kSubLine;
    // The load bar goes under the subtitle line and only in columns that carry a capacity.
    if (c.capacity)
        paintHeaderLoad(p, *c.capacity, cell, y);
}

void BookingCalendarGrid::paintBody(QPainter &p, const QRect &area)
{
    const QRect body = bodyRect();
    // Bookings and lines are clipped to the dirty part of the body right of the gutter, so nothing
    // is drawn under the time labels.
    const QRect clip = body.intersected(area).intersected(
        QRect(int(GridGeometry::kGutter), body.top(), body.width() - int(GridGeometry::kGutter), body.height()));
    if (clip.isEmpty())
        return;
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    p.save();
    p.setClipRect(clip);
    // This is the screen y of the grid's minute area for the current vertical scroll; every y in
    // the body is measured from it.
    const double top = m_headerHeight - m_vbar->value();
    // A column counts as visible if it touches the clip, edges included (+1), so a column that
    // only meets the clip at its border line is still painted.
    const auto visibleColumn = [&](int c) {
        const double x = columnX(c);
        return x + m_colWidth >= clip.left() && x <= clip.right() + 1;
    };
    // Today's tint goes under the hour lines, so it can be solid: a
    // translucent fill of a whole column is slow to blend.
    const QColor todayTint = theme::lerpColor(scheme.surface, scheme.primary, AppTheme::dark() ? 0.05 : 0.03);
    for (int c = 0; c < m_columns.size(); ++c) {
        if (visibleColumn(c) && isToday(m_columns[c].date))
            p.fillRect(QRectF(columnX(c), top, m_colWidth, m_geo.totalHeight()).intersected(QRectF(clip)), todayTint);
    }
    // Hour lines: one pass under every column.
    const int left = clip.left();
    const int width = clip.width();
    const int hours = m_geo.hours();
    // There are hours + 1 lines, so the bottom edge gets one too. Each y is floored to a whole
    // pixel so the 1 px fill lands crisply.
    for (int i = 0; i <= hours; ++i) {
        const int y = int(std::floor(top + GridGeometry::kTop + i * m_geo.hourHeight));
        if (y >= clip.top() && y <= clip.bottom())
            p.fillRect(QRect(left, y, width, 1), tokens.border);
    }
    // The half-hour dashes, 3 long every 6 from the columns' left edge, so
    // they move with the columns.
    const QColor dash = withAlpha(tokens.border, tokens.border.alphaF() * 0.55);
    const qreal dpr = devicePixelRatioF();
    // The clip width is rounded up to whole 6 px periods plus two extra ones, so the row still
    // covers the clip after dashFrom moves left by up to 5 px. For example, a width of 700 gives
    // (116 + 2) × 6 = 708.
    const int rowWidth = (width / 6 + 2) * 6;
    // The dash row is rebuilt when it is missing, when the colour or device pixel ratio changed,
    // or when it has become too narrow. It is made at least 1200 px wide so small resizes reuse
    // it.
    if (m_paint->dashes.isNull() || m_paint->dashColour != dash.rgba() || m_paint->dashes.width() < rowWidth * dpr
        || !qFuzzyCompare(m_paint->dashes.devicePixelRatio(), dpr)) {
        const int w = std::max(rowWidth, 1200);
        QPixmap row(QSize(w, 1) * dpr);
        row.setDevicePixelRatio(dpr);
        row.fill(Qt::transparent);
        QPainter q(&row);
        for (int x = 0; x < w; x += 6)
            q.fillRect(QRect(x, 0, 3, 1), dash);
        q.end();
        m_paint->dashes = row;
        m_paint->dashColour = dash.rgba();
    }
    const int origin = int(GridGeometry::kGutter) - m_hbar->value();
    // This snaps the clip's left edge down to the 6 px grid anchored at the columns' origin, so
    // the dashes stay fixed to the columns as they scroll. For example, with origin 40, a left of
    // 100 or 103 both give 100.
    const int dashFrom = origin + int(std::floor(double(left - origin) / 6)) * 6;
    // There is one dash row per hour, at the hour's midpoint, so there is none below the last
    // line.
    for (int i = 0; i < hours; ++i) {
        const int y = int(std::floor(top + GridGeometry::kTop + (i + 0.5) * m_geo.hourHeight));
        if (y >= clip.top() && y <= clip.bottom())
            p.drawPixmap(QPoint(dashFrom, y), m_paint->dashes);
    }
    // Columns are painted after all the lines, so hatching and bookings cover them.
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!visibleColumn(c))
            continue;
        paintColumnBody(p, c, QRectF(columnX(c), top, m_colWidth, m_geo.totalHeight()), QRectF(clip));
    }
    p.restore();
}

void BookingCalendarGrid::paintColumnBody(QPainter &p, int index, const QRectF &col, const QRectF &visible)
{
    const CalendarColumn &c = m_columns[index];
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool dark = AppTheme::dark();
    const bool today = isToday(c.date);
    // yOf turns a minute into a y by adding the geometry's offset for that minute to the column's
    // top.
    const auto yOf = [&](double m) { return col.top() + m_geo.y(m); };
    const QColor hatchBg = withAlpha(scheme.onSurface, dark ? 0.025 : 0.022);
    const double lineAlpha = dark ? 0.55 : 0.75;
    // A closed column is hatched whole. An open column hatches only the stretches outside its open
    // ranges, within the shown span, using lighter lines (0.55 of the alpha).
    if (c.closedLabel) {
        paintHatchIn(p, col, visible, withAlpha(tokens.borderStrong, lineAlpha), hatchBg);
    } else {
        for (const models::TimeRange &r : closedStretches(c.openRanges, m_geo.startMin, m_geo.endMin)) {
            const QRectF band(col.left(), yOf(r.start), col.width(), yOf(r.end) - yOf(r.start));
            if (band.intersects(visible))
                paintHatchIn(p, band, visible, withAlpha(tokens.borderStrong, lineAlpha * 0.55), hatchBg);
        }
        for (const CalendarBlock &b : c.blocks) {
            // Each block is clamped to the shown minute range, and a block that lies wholly
            // outside it clamps to nothing and is skipped.
            const int s = std::max(b.startMin, m_geo.startMin);
            const int e = std::min(b.endMin, m_geo.endMin);
            if (e <= s)
                continue;
            const QRectF band(col.left(), yOf(s), col.width(), yOf(e) - yOf(s));
            if (!band.intersects(visible))
                continue;
            paintHatchIn(p, band, visible, withAlpha(scheme.error, dark ? 0.28 : 0.20),
                         withAlpha(scheme.error, dark ? 0.07 : 0.04));
            p.setPen(QPen(withAlpha(scheme.error, 0.35), 1));
            // The edge lines sit on half pixels so a 1 px pen covers exactly one pixel row.
            p.drawLine(QPointF(band.left(), band.top() + 0.5), QPointF(band.right(), band.top() + 0.5));
            p.drawLine(QPointF(band.left(), band.bottom() - 0.5), QPointF(band.right(), band.bottom() - 0.5));
            const QRectF icon(band.left() + 8, band.top() + 5, 13, 13);
            kit::paintIcon(&p, icon, kit::Icon::eventBusy, scheme.error);
            const QFont f = px(12, 600);
            p.setFont(f);
            p.setPen(scheme.error);
            // The label gets the band's width less the 8 px inset, the 13 px icon, a 4 px gap and
            // 4 px on the right, clamped at 0.
            const double w = std::max(0.0, band.width() - 8 - 13 - 4 - 4);
            p.drawText(QRectF(icon.right() + 4, band.top() + 4, w, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(b.label, Qt::ElideRight, w));
        }
    }
    // Bookings, placed by the lanes.
    if (index < m_columnPlaced.size()) {
        // Placed rects are relative to the columns' area. Adding the gutter less the horizontal
        // scroll, and the header less the vertical scroll, turns them into widget coordinates.
        const QPointF origin(GridGeometry::kGutter - m_hbar->value(), m_headerHeight - m_vbar->value());
        for (int i = m_columnPlaced[index].first; i < m_columnPlaced[index].second; ++i) {
            const QRectF r = m_placed[i].rect.translated(origin);
            // The test uses the visible area grown by 1 px sideways and 2 px up and down. That way
            // a block whose picture margin and shadow row reach into the clip is still drawn.
            if (r.intersects(visible.adjusted(-1, -2, 1, 2))) {
                // A place with hidden indices stands for folded bookings and is drawn as a "+N"
                // box instead of a booking.
                if (m_placed[i].hidden.isEmpty())
                    paintBlock(p, i, r);
                else
                    paintMore(p, i, r);
            }
        }
    }
    // The now line.
    const int now = nowMinute();
    // The now line shows only in today's column and only while the current minute lies within the
    // shown range. Its dot is centred on the column's left border.
    if (today && now >= m_geo.startMin && now <= m_geo.endMin) {
        const double y = yOf(now);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.error);
        p.drawEllipse(QRectF(col.left() - 4, y - 4, 8, 8));
        p.fillRect(QRectF(col.left() + 4, y - 1, col.width() - 4, 2), scheme.error);
    }
    // A closed column with no bookings gets a pill showing the closed label's text up to its first
    // "・".
    if (c.closedLabel && c.bookings.isEmpty()) {
        const QString text = c.closedLabel->section(u"・"_s, 0, 0);
        const QFont f = px(12, 500);
        const QFontMetricsF fm(f);
        // The pill is the text width plus a 14 px icon, a 4 px gap and 10 px at each end, capped
        // at the column width less 12.
        const double w = std::min(col.width() - 12, fm.horizontalAdvance(text) + 14 + 4 + 20);
        const QRectF pill(col.center().x() - w / 2, col.top() + 26, w, 15 + 12);
        if (pill.intersects(visible)) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(tokens.border, 1));
            p.setBrush(scheme.surface);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            const QRectF icon(pill.left() + 10, pill.center().y() - 7, 14, 14);
            kit::paintIcon(&p, icon, kit::Icon::eventBusy, scheme.onSurfaceVariant);
            p.setFont(f);
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(QRectF(icon.right() + 4, pill.top(), pill.right() - 10 - icon.right() - 4, pill.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(text, Qt::ElideRight, pill.right() - 10 - icon.right() - 4));
        }
    }
    // The column's left border is drawn last so hatching and blocks never cover it.
    p.fillRect(QRectF(col.left(), col.top(), 1, col.height()).intersected(visible), tokens.border);
}

void BookingCalendarGrid::paintBlock(QPainter &p, int placed, const QRectF &r)
{
    const Placed &pl = m_placed[placed];
    const Booking &b = m_columns[pl.column].bookings[pl.booking];
    const BookingTone tone = BookingTone::of(b.status);
    const bool dark = AppTheme::dark();
    const bool hover = placed == m_hover;
    // On hover, 10% of the accent is mixed into the background. The background is part of the box
    // key, so the hovered look is a separate cached picture.
    const QColor bg = hover ? theme::lerpColor(tone.background, tone.accent, 0.10) : tone.background;
    // Whole pixels, so a box is the same picture wherever it stands.
    const QRect box(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
    // A box that rounds to no pixels is skipped entirely.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // Blocks narrower than kBareBelow are bare: a flat fill with an accent stripe and no text
    // face.
    const bool bare = r.width() < kBareBelow;
    BoxKey key;
    key.w = box.width();
    // Heights up to kWholeBoxUpTo are cached as one whole picture. Taller boxes share h = 0 and
    // are stitched from pieces, so one entry per width and look serves every tall height.
    key.h = box.height() <= kWholeBoxUpTo ? box.height() : 0;
    key.bg = bg.rgba();
    key.accent = tone.accent.rgba();
    key.shadow = withAlpha(AppTheme::tokens().shadow, 0.10).rgba();
    key.held = b.status == u"held"_s;
    key.muted = tone.muted;
    key.bare = bare;
    key.dark = dark;
    const qreal dpr = p.device()->devicePixelRatioF();
    // The pixel ratio is kept as whole hundredths so that equal ratios hash and compare equal.
    key.dpr = qRound(dpr * 100);
    const BoxPieces &pieces = m_paint->pieces(key, dpr, tone, bg);
    // Pictures carry a 1 px margin on every side, so they are drawn one pixel up and left of the
    // box.
    drawPieces(p, pieces, box.topLeft() - QPoint(1, 1), box.height(), key.h > 0);
    if (bare)
        return;
    PaintCache::Face &face = m_paint->faces[size_t(placed)];
    // A face is laid out again only when it was never laid out or was invalidated, or when the box
    // changed size. A moved box only updates its position.
    if (!face.ready || face.box.size() != box.size())
        m_paint->layFace(face, b, tone.muted, box, r.height());
    face.box = box;
    PaintCache::paintFace(p, face, b, tone);
}

void BookingCalendarGrid::paintMore(QPainter &p, int placed, const QRectF &r)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool hover = placed == m_hover;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(tokens.border, 1));
    p.setBrush(hover ? theme::lerpColor(tokens.fillMuted, scheme.primary, 0.10) : tokens.fillMuted);
    const QRectF &box = r;
    p.drawRoundedRect(box, 8, 8);
    const QFont f = px(12, 700);
    p.setFont(f);
    p.setPen(scheme.onSurface);
    // The label counts the folded bookings; for example, three hidden indices give "+3".
    const QString text = u"+"_s + QString::number(m_placed[placed].hidden.size());
    p.drawText(QRectF(box.left(), box.top() + kBlockTopShort, box.width(), kNameLine), Qt::AlignHCenter | Qt::AlignVCenter,
               text);
    p.restore();
}

QString BookingCalendarGrid::moreText(int placed) const
{
    // Returns empty for out-of-range indices and for places that hold a real booking.
    if (placed < 0 || placed >= m_placed.size() || m_placed[placed].hidden.isEmpty())
        return {};
    return u"+"_s + QString::number(m_placed[placed].hidden.size());
}

std::optional<BookingCalendarGrid::ShownName> BookingCalendarGrid::shownName(int placed) const
{
    // There is an answer only once paintBlock has laid out a face for this place, and only if that
    // face has a name line.
    if (placed < 0 || size_t(placed) >= m_paint->faces.size())
        return std::nullopt;
    const PaintCache::Face &face = m_paint->faces[size_t(placed)];
    if (!face.ready || !face.hasName)
        return std::nullopt;
    // The face keeps its content relative to its box, so the box's last painted corner places it
    // in the widget. The name's width comes from the laid-out text and its height from the font's
    // line height.
    const QRectF content = face.content.translated(face.box.topLeft());
    const QRectF name(content.left() + face.nameX, content.top() + face.nameY, face.name.size().width(),
                      QFontMetricsF(face.nameFont).height());
    return ShownName{content, name, face.name.text()};
}

void BookingCalendarGrid::paintGutter(QPainter &p, const QRect &area)
{
    const QRect body = bodyRect();
    const QRect gutter = QRect(0, body.top(), int(GridGeometry::kGutter), body.height()).intersected(area);
    if (gutter.isEmpty())
        return;
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    p.save();
    p.setClipRect(gutter);
    p.fillRect(gutter, scheme.surface);
    const double top = m_headerHeight - m_vbar->value();
    const bool now = showsNow();
    const int nowMin = nowMinute();
    const double nowY = top + m_geo.y(nowMin);
    const QFont f = px(12, 400);
    p.setFont(f);
    p.setPen(tokens.textFaint);
    for (int i = 0; i <= m_geo.hours(); ++i) {
        const double lineY = top + GridGeometry::kTop + i * m_geo.hourHeight;
        // Hour labels within 12 px of the now line are left out, so they do not clash with the
        // badge.
        if (now && std::abs(lineY - nowY) <= 12)
            continue;
        // Each label is a 16 px box starting 8 px above its line, right-aligned 10 px inside the
        // gutter.
        const QRectF label(0, lineY - 8, GridGeometry::kGutter - 10, 16);
        if (label.bottom() < gutter.top() || label.top() > gutter.bottom())
            continue;
        p.drawText(label, Qt::AlignRight | Qt::AlignTop, hmText(m_geo.startMin + 60 * i));
    }
    if (now) {
        const QFont bf = px(12, 700);
        const QString text = models::hm(nowMin);
        const double w = QFontMetricsF(bf).horizontalAdvance(text) + 12;
        // The badge is 19 px tall, starts 10 px above the now line, and ends 4 px inside the
        // gutter's right edge.
        const QRectF badge(GridGeometry::kGutter - 4 - w, nowY - 10, w, 19);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.error);
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setFont(bf);
        p.setPen(scheme.onError);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    p.restore();
}

} // namespace booking
