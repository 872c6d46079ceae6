/*
 * Paints one day list as bookings bars against a left count axis and a revenue line with a shaded
 * area against a right axis, each axis topped by nice(). Painting is split into Part flags so
 * paintEvent can keep what does not follow the pointer (grid and labels, bars, revenue line) as
 * images per day list, size and theme. On hover it draws over those images the band, the dimmed
 * bars clipped around the held bar, that bar bright, the line layer, the held point and the
 * tooltip. hold() turns pointer moves into held-index changes and repaints as little as it can.
 * ChartLegend draws the key with the same ChartColors.
 */
#include "features/reports/report_chart.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/format.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// Margins in logical pixels: the left and right ones hold the count and revenue labels, the bottom
// one the dates.
constexpr double kLeft = 34;
constexpr double kTop = 10;
constexpr double kRightMargin = 58;
constexpr double kBottomMargin = 24;
constexpr double kLabelGap = 6;
constexpr double kDateLabelFromBottom = 12;
// A bar takes this share of its day's slot, at least one pixel and at most kBarMax wide.
constexpr double kBarShare = 0.56;
constexpr double kBarMax = 26;
constexpr double kBarRadiusMax = 5;
constexpr double kBarOpacity = 0.82;
constexpr double kBarDimmed = 0.38;
constexpr double kLineWidth = 2.2;
constexpr double kPointRadius = 3;
constexpr double kPointRadiusHeld = 5;
constexpr double kBandRadius = 6;
constexpr double kTipGap = 10;
constexpr double kTipPadX = 8;
constexpr double kTipPadY = 6;
constexpr double kTipRadius = 8;
constexpr double kTipFontSize = 13;
constexpr double kTipLineHeight = 1.45;
constexpr double kAxisFontSize = 12;

QLocale zhTw()
{
    QLocale locale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    // Empty options leave group separators on, so 12000 reads "12,000".
    locale.setNumberOptions({});
    return locale;
}

// The busiest day's count, at least 4, raised by nice(): a top of 37 gives 50, and an empty list
// gives nice(4) = 5.
double countTopOf(const QList<Day> &days)
{
    qint64 most = 0;
    for (const Day &d : days)
        most = std::max(most, d.count);
    return nice(double(std::max<qint64>(most, 4)));
}

double revenueTopOf(const QList<Day> &days)
{
    double most = 0;
    for (const Day &d : days)
        most = std::max(most, d.revenue);
    // All zero gives nice(0) = 1, so revenue heights never divide by zero.
    return nice(most);
}

// Replaces the pixels of a rectangle with a colour; false where the image
// is not one this can write (the painter then fills it).
bool fillWhole(QImage &image, const QRect &rect, const QColor &color)
{
    // Only in this format at ratio 1 is one pixel one QRgb at the rectangle's own coordinates.
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1)
        return false;
    // Clipped to the image so no row or column is written past its edge.
    const QRect r = rect & image.rect();
    const QRgb value = color.rgba64().premultiplied().toArgb32();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)) + r.left(), r.width(), value);
    return true;
}

QString revenueLabel(double v)
{
    // From 10000 in units of 萬: 25000 reads "2.5萬" and 123456 reads "12萬" (one decimal only below
    // 100000).
    if (v >= 10000) {
        const double tenThousands = v / 10000;
        return (v < 100000 ? QString::number(tenThousands, 'f', 1) : QString::number(qint64(std::round(tenThousands))))
               + u"萬"_s;
    }
    return kit::fmtInt(v);
}

} // namespace

ChartColors ChartColors::current()
{
    const theme::AppTokens &t = theme::AppTheme::tokens();
    const theme::ColorScheme &s = theme::AppTheme::scheme();
    const theme::GroupTint reportsTint = t.groupColor(u"reports"_s);
    ChartColors c;
    c.bar = reportsTint.color;
    c.line = s.primary;
    c.grid = t.border;
    c.axis = t.textFaint;
    // Themes without inverse colours fall back to the surface pair swapped.
    c.tooltipBackground = s.inverseSurface.isValid() ? s.inverseSurface : s.onSurface;
    c.tooltipText = s.onInverseSurface.isValid() ? s.onInverseSurface : s.surface;
    // The hover band is a little stronger on a dark theme.
    c.hoverBand = theme::withAlpha(reportsTint.soft, t.dark ? 0.1 : 0.06);
    c.pointFill = s.surface;
    return c;
}

DailyChart::DailyChart(QWidget *parent) : QWidget(parent)
{
    // Move events arrive without a pressed button, so hovering alone picks a day.
    setMouseTracking(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cached layers hold the old colours: drop them and repaint.
    theme::whenThemeChanges(this, [this] {
        invalidate();
        update();
    });
}

// The images stay allocated; only their contents are marked stale, so paintLayer reuses buffers of
// the same size.
void DailyChart::invalidate()
{
    m_layers.valid = false;
    m_layers.dimValid = false;
}

void DailyChart::setDays(const QList<Day> &days)
{
    // An equal list keeps the cached layers and the held day.
    if (days == m_days)
        return;
    m_days = days;
    invalidate();
    // The held index belongs to the list it was taken on.
    if (m_hovered && *m_hovered >= m_days.size())
        m_hovered.reset();
    update();
}

void DailyChart::setHovered(std::optional<int> index)
{
    // An index outside the list counts as none.
    if (index && (*index < 0 || *index >= m_days.size()))
        index.reset();
    hold(index);
}

void DailyChart::hold(std::optional<int> index)
{
    // An unchanged hold paints nothing.
    if (index == m_hovered)
        return;
    const std::optional<int> before = m_hovered;
    m_hovered = index;
    // From one day to another only the two days' marks change; taking or
    // letting go of a day dims or lights every bar.
    if (before && index && m_layers.valid)
        update((heldArea(*before) + heldArea(*index)).boundingRect());
    else
        update();
}

QRegion DailyChart::heldArea(int index) const
{
    // A day outside the list has nothing to repaint.
    if (index < 0 || index >= m_days.size())
        return {};
    const QRectF r = plot(size());
    const double slot = r.width() / double(m_days.size());
    // The held point's ring reaches past a narrow strip.
    const double pad = kPointRadiusHeld + 2;
    // The full-height strip of the day's slot, widened by the held ring's radius plus two pixels
    // on each side.
    QRegion area(QRectF(r.left() + index * slot - pad, 0, slot + 2 * pad, height()).toAlignedRect());
    // One pixel around the tooltip covers its antialiased edge.
    area += tooltipRect(size(), index).toAlignedRect().adjusted(-1, -1, 1, 1);
    return area;
}

QRectF DailyChart::plot(const QSizeF &size)
{
    // On a 600 by 260 canvas: x from 34 to 542, y from 10 to 236.
    return QRectF(QPointF(kLeft, kTop), QPointF(size.width() - kRightMargin, size.height() - kBottomMargin));
}

std::optional<int> DailyChart::indexAt(const QPointF &point, const QSizeF &size, int dayCount)
{
    const QRectF r = plot(size);
    // Points in the side margins and an empty or collapsed plot pick no day.
    if (dayCount <= 0 || point.x() < r.left() || point.x() > r.right() || r.width() <= 0)
        return std::nullopt;
    // 30 days on a 508-pixel plot give slots of about 16.9: x = 100 lies 66 in, which is day 3.
    const int index = int(std::floor((point.x() - r.left()) / (r.width() / dayCount)));
    // The right edge itself would compute dayCount; the clamp keeps it on the last day.
    return std::clamp(index, 0, dayCount - 1);
}

QStringList DailyChart::countLabels(const QList<Day> &days)
{
    const double top = countTopOf(days);
    const QLocale locale = zhTw();
    QStringList out;
    // Five labels, at 0, ¼, ½, ¾ and the top, rounded to whole bookings.
    for (int k = 0; k <= 4; ++k)
        out << locale.toString(qint64(std::round(top * k / 4)));
    return out;
}

QStringList DailyChart::revenueLabels(const QList<Day> &days)
{
    const double top = revenueTopOf(days);
    QStringList out;
    for (int k = 0; k <= 4; ++k)
        out << revenueLabel(top * k / 4);
    return out;
}

QFont DailyChart::axisFont() const
{
    return theme::font(theme::TextStyle::bodySmall, kAxisFontSize);
}

QFont DailyChart::tooltipFont() const
{
    return theme::font(theme::TextStyle::bodySmall, kTipFontSize);
}

QString DailyChart::tooltipText(int index) const
{
    const Day &d = m_days.at(index);
    const QLocale locale = zhTw();
    // Two lines, split on the newline by both tooltipRect and paintTooltip, so box and text agree.
    return locale.toString(d.date, u"M/d（ddd）"_s) + u"\n預約 "_s + locale.toString(d.count) + u" 筆 · 營收 "_s
           + kit::fmtMoney(d.revenue);
}

QRectF DailyChart::tooltipRect(const QSizeF &size) const
{
    if (!m_hovered || *m_hovered >= m_days.size())
        return {};
    return tooltipRect(size, *m_hovered);
}

QRectF DailyChart::tooltipRect(const QSizeF &size, int index) const
{
    const QRectF r = plot(size);
    const QFontMetricsF fm(tooltipFont());
    const QStringList lines = tooltipText(index).split(u'\n');
    double textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    const double lineHeight = kTipFontSize * kTipLineHeight;
    // As wide as the widest line plus padding; as tall as the lines at 1.45 times the font size.
    const double w = textWidth + 2 * kTipPadX;
    const double h = lineHeight * lines.size() + 2 * kTipPadY;
    const double slot = r.width() / m_days.size();
    const double cx = r.left() + (index + 0.5) * slot;
    // Placed kTipGap right of the day's centre and flipped to its left when it would pass the
    // canvas edge: centre 530, width 120 on 600 gives x = 400.
    double x = cx + kTipGap;
    if (x + w > size.width())
        x = cx - kTipGap - w;
    return QRectF(x, r.top(), w, h);
}

void DailyChart::paintChart(QPainter &p, const QSizeF &size) const
{
    // Everything in one pass with no layers, for painting onto any device.
    paintParts(p, size, Part::all, m_hovered, BarMode::byHeld);
}

void DailyChart::paintParts(QPainter &p, const QSizeF &size, Parts parts, std::optional<int> held,
                            BarMode barMode) const
{
    const QRectF r = plot(size);
    // A canvas smaller than the margins has no plot to draw in.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const int n = int(m_days.size());
    // With no days the slot is 0 and only the axes are painted.
    const Frame f{r, n > 0 ? r.width() / n : 0, n};
    const ChartColors c = ChartColors::current();
    p.setRenderHint(QPainter::Antialiasing);
    // A held index past the list is dropped, so later steps can index m_days with it.
    if (held && (*held < 0 || *held >= n))
        held.reset();
    if (parts & Part::base)
        paintAxes(p, size, f, c);
    if (n == 0)
        return;
    // Drawn before the bars so it lies under them.
    if ((parts & Part::band) && held) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hoverBand);
        // The radius never exceeds half the slot, so narrow days still get a band that fits.
        const double band = std::min(kBandRadius, f.slot / 2);
        p.drawRoundedRect(QRectF(r.left() + *held * f.slot, r.top(), f.slot, r.height()), band, band);
    }
    if (parts & Part::bars)
        paintBars(p, f, c, parts, held, barMode);
    // Needed by both the line and the held point.
    const double revTop = revenueTopOf(m_days);
    if (parts & Part::lines)
        paintRevenue(p, f, c, revTop, held);
    // The held ring is only drawn where the points themselves are (at most kMaxPoints days).
    if ((parts & Part::heldPoint) && held && n <= kMaxPoints) {
        p.setBrush(c.pointFill);
        p.setPen(QPen(c.line, 2));
        p.drawEllipse(revenuePoint(f, revTop, *held), kPointRadiusHeld, kPointRadiusHeld);
    }
    if ((parts & Part::tooltip) && held)
        paintTooltip(p, size, c, *held);
}

QPointF DailyChart::revenuePoint(const Frame &f, double revTop, int k) const
{
    // The slot's centre; the height is revenue over revTop of the plot: 2500 of a 5000 top on a
    // 226-pixel plot sits 113 above the foot.
    return QPointF(f.plot.left() + (k + 0.5) * f.slot, f.plot.bottom() - m_days.at(k).revenue * f.plot.height() / revTop);
}

// The grid, the counts at the left, the revenue at the right, the dates under.
void DailyChart::paintAxes(QPainter &p, const QSizeF &size, const Frame &f, const ChartColors &c) const
{
    const QFont axis = axisFont();
    p.setFont(axis);
    const QFontMetricsF fm(axis);
    // Places a label left of, right of or centred on x by its measured width, vertically centred
    // on y.
    const auto text = [&](const QString &s, double x, double y, Qt::Alignment align) {
        const double w = fm.horizontalAdvance(s);
        double left = x;
        if (align & Qt::AlignRight)
            left = x - w;
        else if (align & Qt::AlignHCenter)
            left = x - w / 2;
        p.drawText(QRectF(left, y - fm.height() / 2, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, s);
    };
    // Grid and the two axes.
    const QStringList left = countLabels(m_days);
    const QStringList right = revenueLabels(m_days);
    for (int k = 0; k <= 4; ++k) {
        // k = 0 is the foot and k = 4 the top.
        const double y = f.plot.bottom() - f.plot.height() * k / 4;
        // The one-pixel line as the rectangle its square caps make: the
        // same pixels without the stroker.
        p.fillRect(QRectF(f.plot.left() - 0.5, y - 0.5, f.plot.width() + 1, 1), c.grid);
        p.setPen(c.axis);
        text(left.at(k), f.plot.left() - kLabelGap, y, Qt::AlignRight);
        text(right.at(k), f.plot.right() + kLabelGap, y, Qt::AlignLeft);
    }
    // Dates under the plot, at most eight.
    p.setPen(c.axis);
    // 31 days step by 4 (days 0, 4 … 28); 365 days step by 46; both give eight dates.
    const int step = std::max(1, int(std::ceil(double(f.count) / kMaxLabels)));
    for (int k = 0; k < f.count; k += step)
        text(fmtMonthDay(m_days.at(k).date), f.plot.left() + (k + 0.5) * f.slot, size.height() - kDateLabelFromBottom,
             Qt::AlignHCenter);
}

void DailyChart::paintBars(QPainter &p, const Frame &f, const ChartColors &c, Parts parts, std::optional<int> held,
                           BarMode barMode) const
{
    // Bars, flat at the foot and rounded on top, each filled on its own:
    // one path of hundreds of bars costs the rasteriser far more.
    const double countTop = countTopOf(m_days);
    // A slot of 16.9 gives bars of about 9.5.
    const double bw = std::clamp(kBarShare * f.slot, 1.0, kBarMax);
    // Corners at most kBarRadiusMax and never wider than half the bar.
    const double radius = std::min(bw / 2, kBarRadiusMax);
    const QColor bright = theme::withAlpha(c.bar, kBarOpacity);
    const QColor dim = theme::withAlpha(c.bar, kBarDimmed);
    p.setPen(Qt::NoPen);
    // On a layer of their own the bars, which never overlap, replace the
    // clear pixels: the painter then fills plain rectangles without blending.
    if (parts & Part::alone)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    // Hundreds of bars a pixel or two wide: through the painter each costs
    // a span per row; on a plain image of our own they are stored directly.
    QImage *direct = nullptr;
    // Written straight to memory only on an image with no transform or clip, since fillWhole
    // writes raw pixel coordinates.
    if ((parts & Part::alone) && p.device() && p.device()->devType() == QInternal::Image
        && p.transform().isIdentity() && !p.hasClipping())
        direct = static_cast<QImage *>(p.device());
    for (int k = 0; k < f.count; ++k) {
        const qint64 count = m_days.at(k).count;
        // A day without bookings has no bar.
        if (count == 0)
            continue;
        // byHeld lights every bar when none is held and otherwise only the held one; dimAll dims
        // all; heldOnly paints just the held bar, lit.
        bool lit = !held || *held == k;
        if (barMode == BarMode::dimAll)
            lit = false;
        else if (barMode == BarMode::heldOnly && (!held || *held != k))
            continue;
        const QColor &fill = lit ? bright : dim;
        const double x = f.plot.left() + k * f.slot + (f.slot - bw) / 2;
        // countTop is never below the busiest count, so bars stay inside the plot.
        const double h = count * f.plot.height() / countTop;
        const QRectF bar(x, f.plot.bottom() - h, bw, h);
        // Corners shrink on short bars so the two arcs fit the height.
        const double rr = std::min(radius, h / 2);
        if (rr < 1) {
            // Too thin for a rounded top: whole pixels.
            const int x0 = qRound(bar.left());
            // Rounded to whole pixels, at least one wide and one tall, so the thinnest bar still
            // shows.
            const QRect whole(x0, qRound(bar.top()), std::max(1, qRound(bar.right()) - x0),
                              std::max(1, qRound(bar.bottom()) - qRound(bar.top())));
            if (!direct || !fillWhole(*direct, whole, fill))
                p.fillRect(whole, fill);
            continue;
        }
        QPainterPath path;
        // Up the left side, a quarter arc into the top, across, a quarter arc down, down the right
        // side: square at the foot.
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + rr);
        path.arcTo(QRectF(bar.left(), bar.top(), 2 * rr, 2 * rr), 180, -90);
        path.lineTo(bar.right() - rr, bar.top());
        path.arcTo(QRectF(bar.right() - 2 * rr, bar.top(), 2 * rr, 2 * rr), 90, -90);
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        p.fillPath(path, fill);
    }
    // Later parts on the same painter blend normally again.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Revenue: area, then the line and its points.
void DailyChart::paintRevenue(QPainter &p, const Frame &f, const ChartColors &c, double revTop,
                              std::optional<int> held) const
{
    const int n = f.count;
    QList<QPointF> points;
    points.reserve(n);
    for (int k = 0; k < n; ++k)
        points.append(revenuePoint(f, revTop, k));
    // A single day has no area to shade.
    if (n >= 2)
        paintRevenueArea(p, f, c, points);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.line, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // In runs of a few dozen points: a long stroke is much slower to fill
    // than its pieces, and round caps join the runs without a seam.
    constexpr int kRun = 32;
    // Runs of 33 points share an end with the next: for 100 points they start at 0, 32, 64 and 96,
    // the last with 4 points; a single point draws no line.
    for (int from = 0; from + 1 < n; from += kRun)
        p.drawPolyline(points.constData() + from, std::min(kRun + 1, n - from));
    // Beyond kMaxPoints days the dots would crowd: the line alone.
    if (n <= kMaxPoints) {
        p.setBrush(c.pointFill);
        p.setPen(QPen(c.line, 2));
        for (int k = 0; k < n; ++k) {
            const double pr = held && *held == k ? kPointRadiusHeld : kPointRadius;
            p.drawEllipse(points.at(k), pr, pr);
        }
    }
}

void DailyChart::paintRevenueArea(QPainter &p, const Frame &f, const ChartColors &c, const QList<QPointF> &points) const
{
    const int n = f.count;
    // From 18% of the line colour at the plot's top to clear at its foot.
    QLinearGradient fill(QPointF(0, f.plot.top()), QPointF(0, f.plot.bottom()));
    fill.setColorAt(0, theme::withAlpha(c.line, 0.18));
    fill.setColorAt(1, theme::withAlpha(c.line, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // In slices cut on whole pixels: the rasteriser is much slower on
    // one wide area than on its pieces, and a cut between pixels
    // leaves no seam.
    constexpr double kSlice = 64;
    const double first = points.first().x();
    const double last = points.last().x();
    const auto yAt = [&](double x, int k) {  // on the segment from point k to k + 1
        const QPointF &a = points.at(k);
        const QPointF &b = points.at(k + 1);
        return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
    };
    QList<QPointF> piece;
    int k = 0;
    for (double x0 = first; x0 < last;) {
        // The next multiple of 64 after x0, or the last point: from 42.5 the slices end at 64,
        // then 128.
        const double x1 = std::min(last, std::floor(x0 / kSlice + 1) * kSlice);
        // Moves k to the segment holding x0; k + 2 < n keeps point k + 1 in the list.
        while (k + 2 < n && points.at(k + 1).x() <= x0)
            ++k;
        piece.clear();
        // Each slice is a closed polygon: down at x0, the line's height at x0, the points inside,
        // the height at x1, back down.
        piece << QPointF(x0, f.plot.bottom()) << QPointF(x0, yAt(x0, k));
        int j = k + 1;
        for (; j < n && points.at(j).x() < x1; ++j)
            piece << points.at(j);
        // When point j exists, x1 falls before it on segment j − 1; otherwise x1 is the last
        // point.
        piece << QPointF(x1, j < n ? yAt(x1, j - 1) : points.last().y()) << QPointF(x1, f.plot.bottom());
        p.drawPolygon(piece.constData(), int(piece.size()));
        x0 = x1;
    }
}

void DailyChart::paintTooltip(QPainter &p, const QSizeF &size, const ChartColors &c, int held) const
{
    // The same box heldArea repaints, so no part of it is left behind.
    const QRectF box = tooltipRect(size, held);
    p.setPen(Qt::NoPen);
    p.setBrush(c.tooltipBackground);
    p.drawRoundedRect(box, kTipRadius, kTipRadius);
    p.setPen(c.tooltipText);
    p.setFont(tooltipFont());
    const QStringList lines = tooltipText(held).split(u'\n');
    const double lineHeight = kTipFontSize * kTipLineHeight;
    for (int k = 0; k < lines.size(); ++k)
        p.drawText(QRectF(box.left() + kTipPadX, box.top() + kTipPadY + k * lineHeight, box.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, lines.at(k));
}

void DailyChart::paintLayer(QImage &image, Parts parts, BarMode barMode) const
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    // A new buffer only when the widget's pixel size or ratio changed.
    if (image.size() != pixels || image.devicePixelRatio() != dpr) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
    }
    // Layers are stacked, so what they do not paint must be clear.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A layer never shows a held day; paintEvent adds that on top.
    paintParts(p, size(), parts, std::nullopt, barMode);
}

void DailyChart::paintEvent(QPaintEvent *)
{
    // What does not follow the pointer is painted once per day list, size
    // and theme; a hover repaints only the held day's marks over it.
    const QSize pixels = size() * devicePixelRatioF();
    // Stale or resized layers are all repainted; the dimmed layer was made for the old ones and
    // follows on the next hover.
    if (!m_layers.valid || m_layers.base.size() != pixels || m_layers.base.devicePixelRatio() != devicePixelRatioF()) {
        paintLayer(m_layers.base, Part::base, BarMode::byHeld);
        paintLayer(m_layers.bars, Parts(Part::bars) | Part::alone, BarMode::byHeld);
        paintLayer(m_layers.lines, Part::lines, BarMode::byHeld);
        m_layers.valid = true;
        m_layers.dimValid = false;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_layers.base);
    // A held index past the list counts as none.
    const std::optional<int> held = m_hovered && *m_hovered < m_days.size() ? m_hovered : std::nullopt;
    // With nothing held the cached layers are the whole picture.
    if (!held) {
        p.drawImage(0, 0, m_layers.bars);
        p.drawImage(0, 0, m_layers.lines);
        return;
    }
    // Painted directly, under the bars.
    paintParts(p, size(), Part::band, held, BarMode::byHeld);
    // The dimmed bars everywhere but under the held day's bar, which is
    // painted bright; the neighbours' bars stay whole however narrow the strip.
    const QRectF r = plot(size());
    const double slot = r.width() / double(m_days.size());
    const double bw = std::clamp(kBarShare * slot, 1.0, kBarMax);
    const double barLeft = r.left() + *held * slot + (slot - bw) / 2;
    const int x0 = qRound(barLeft);
    // Covers both the whole-pixel rectangle of a thin bar and the aligned box of a rounded one, so
    // no dimmed copy peeks beside the bright bar.
    const QRect heldBar = QRect(x0, 0, std::max(1, qRound(barLeft + bw) - x0), height())
                          | QRectF(barLeft, 0, bw, height()).toAlignedRect();
    QRegion others(rect());
    others -= heldBar;
    // The dimmed bars only show under the pointer: made on its first hover.
    if (!m_layers.dimValid) {
        paintLayer(m_layers.dimBars, Parts(Part::bars) | Part::alone, BarMode::dimAll);
        m_layers.dimValid = true;
    }
    p.save();
    p.setClipRegion(others, Qt::IntersectClip);
    p.drawImage(0, 0, m_layers.dimBars);
    p.restore();
    // Only the held bar, lit, inside the column left out of the clip.
    paintParts(p, size(), Part::bars, held, BarMode::heldOnly);
    // The line over the bars, as in the unheld picture.
    p.drawImage(0, 0, m_layers.lines);
    // Point and tooltip last, above the line.
    paintParts(p, size(), Parts(Part::heldPoint) | Part::tooltip, held, BarMode::byHeld);
}

void DailyChart::mouseMoveEvent(QMouseEvent *event)
{
    // Outside the plot's sides this lets go of the day.
    hold(indexAt(event->position(), size(), int(m_days.size())));
}

void DailyChart::leaveEvent(QEvent *)
{
    hold(std::nullopt);
}

// ---- legend

namespace {
constexpr double kLegendGap = 14;
constexpr double kSwatchGap = 6;
} // namespace

ChartLegend::ChartLegend(QWidget *parent) : QWidget(parent)
{
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize ChartLegend::sizeHint() const
{
    const QFontMetricsF fm(theme::font(theme::TextStyle::bodySmall));
    // The same run paintEvent lays out: a 10-pixel square, a gap, its text, the legend gap, a
    // 16-pixel line, a gap, its text, plus two spare pixels.
    const double w = 10 + kSwatchGap + fm.horizontalAdvance(u"預約數"_s) + kLegendGap + 16 + kSwatchGap
                     + fm.horizontalAdvance(u"營收"_s);
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(fm.height())));
}

void ChartLegend::paintEvent(QPaintEvent *)
{
    const ChartColors c = ChartColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = theme::font(theme::TextStyle::bodySmall);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double mid = height() / 2.0;
    double x = 0;
    p.setPen(Qt::NoPen);
    p.setBrush(c.bar);
    // A 10 by 10 bar swatch centred on the middle height.
    p.drawRoundedRect(QRectF(x, mid - 5, 10, 10), 3, 3);
    x += 10 + kSwatchGap;
    p.setPen(theme::AppTheme::scheme().onSurfaceVariant);
    const QString bookings = u"預約數"_s;
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(bookings) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, bookings);
    x += fm.horizontalAdvance(bookings) + kLegendGap;
    p.setPen(Qt::NoPen);
    p.setBrush(c.line);
    // A 16 by 3 line swatch.
    p.drawRoundedRect(QRectF(x, mid - 1.5, 16, 3), 2, 2);
    x += 16 + kSwatchGap;
    p.setPen(theme::AppTheme::scheme().onSurfaceVariant);
    // The last text takes whatever width is left.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, u"營收"_s);
}

} // namespace reports
