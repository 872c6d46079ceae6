/*
 * Paints two usage meters from a percentage: a horizontal bar and a ring. Both turn the percentage
 * into a 0..1 share through one clamping helper. Setters only store the new percent or colour and
 * call update(). Colours are looked up at paint time, so the repaint that follows a theme change
 * picks up the new scheme. The bar chooses its fill by thresholds unless a fixed colour is set.
 * The ring uses a colour function first, then a fixed colour, then the theme's primary.
 */
#include "widgets/common/meters.h"

#include "theme/app_theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Clamps to 0..1. For example, 50 gives 0.5, 250 gives 1 and -5 gives 0.
double fractionOf(double percent)
{
    // NaN counts as empty rather than poisoning the painter.
    if (!(percent > 0))
        return 0;
    return std::min(percent, 100.0) / 100.0;
}
} // namespace

MeterBar::MeterBar(double percent, int height, double warnAt, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_percent(percent), m_height(height), m_warnAt(warnAt), m_color(color)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse events pass through to whatever lies under the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    theme::whenThemeChanges(this, [this] { update(); });
}

void MeterBar::setPercent(double percent)
{
    m_percent = percent;
    update();
}

double MeterBar::fraction() const
{
    return fractionOf(m_percent);
}

QColor MeterBar::fillColor() const
{
    if (m_color)
        return *m_color;
    const auto &s = theme::AppTheme::scheme();
    // This is tested before warnAt, so 100 and above shows the error colour even when warnAt is
    // set higher than 100.
    if (m_percent >= 100)
        return s.error;
    if (m_percent >= m_warnAt)
        return theme::AppTheme::tokens().warning;
    return s.primary;
}

QSize MeterBar::sizeHint() const
{
    return {120, m_height};
}

void MeterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    // The radius is half the height, capped by the rect's real height, so both ends are fully
    // round.
    const double r = std::min<double>(m_height, track.height()) / 2;
    p.setBrush(theme::AppTheme::tokens().fillMuted);
    p.drawRoundedRect(track, r, r);
    const double filled = fraction() * track.width();
    if (filled <= 0)
        return;
    // Clipping to the track keeps a short fill rounded like the track's end.
    QPainterPath clip;
    clip.addRoundedRect(track, r, r);
    p.setClipPath(clip);
    p.setBrush(fillColor());
    // The fill is widened to at least 2r so that a tiny share still shows a whole rounded cap. For
    // example, height 8 and width 120 at 1% give 1.2 px, widened to 8 px. Intersecting with the
    // track keeps a full share from running past the right end.
    p.drawRoundedRect(QRectF(0, 0, std::max(filled, 2 * r), track.height()).intersected(track), r, r);
}

void MeterBar::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void RingMeter::setColor(std::optional<QColor> color)
{
    m_color = color;
    // The colour function must be cleared, because arcColor prefers it over m_color.
    m_colorFn = {};
    update();
}

RingMeter::RingMeter(double percent, int size, double stroke, std::optional<QColor> color,
                     std::optional<QColor> trackColor, QWidget *child, QWidget *parent)
    : QWidget(parent), m_percent(percent), m_stroke(stroke), m_color(color), m_track(trackColor)
{
    setFixedSize(size, size);
    // A grid layout with no margins centres the optional child in the ring.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, 0, Qt::AlignCenter);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RingMeter::setPercent(double percent)
{
    m_percent = percent;
    update();
}

double RingMeter::fraction() const
{
    return fractionOf(m_percent);
}

void RingMeter::setColor(theme::ColorFn color)
{
    m_colorFn = std::move(color);
    update();
}

QColor RingMeter::arcColor() const
{
    // Priority is the function, then the fixed colour, then the theme primary at the moment of
    // painting.
    if (m_colorFn)
        return m_colorFn();
    return m_color.value_or(theme::AppTheme::scheme().primary);
}

QColor RingMeter::trackColor() const
{
    return m_track.value_or(theme::AppTheme::tokens().fillMuted);
}

void RingMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double half = m_stroke / 2;
    // The rect is inset by half the stroke because the pen straddles the path; without it the
    // ring's outer edge would be clipped by the widget.
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    QPen pen(trackColor(), m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    // A zero or NaN share leaves only the track.
    const double f = fraction();
    if (f <= 0)
        return;
    // The arc reuses the track's pen, keeping its width and round caps, and changes only the
    // colour. It starts at twelve o'clock with a negative span, which runs clockwise. For example,
    // 25% gives -1440 sixteenths, a quarter turn.
    pen.setColor(arcColor());
    p.setPen(pen);
    // Qt counts angles anticlockwise from three o'clock in 1/16 degrees.
    p.drawArc(ring, 90 * 16, -int(std::round(f * 360 * 16)));
}

} // namespace kit
