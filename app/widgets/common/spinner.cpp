/*
 * Draws busy indicators as functions of elapsed time alone, so a frame needs no stored animation
 * state. Each widget owns a FrameTicker, which repaints it every 16 ms while shown and reports the
 * seconds since the ticker was created. The circular spinner and the linear bar turn those seconds
 * into angles or positions in their paint events. The spinner also asks its parent to measure and
 * repaint when the spinner shows or hides by itself.
 */
#include "widgets/common/spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace kit {

namespace {
// Gives about 60 repaints a second.
constexpr int kFrameMs = 16;
constexpr double kTurnSeconds = 1.4;
constexpr double kSweepSeconds = 1.3333;
constexpr double kBarCycleSeconds = 1.8;
} // namespace

void paintSpinner(QPainter *painter, const QRectF &square, const QColor &color, double stroke,
                  double phaseSeconds)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inset by half the stroke, so the pen stays inside the square.
    const QRectF ring = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // One full turn every 1.4 s, so at 0.7 s the rotation is 180 degrees.
    const double rotation = std::fmod(phaseSeconds / kTurnSeconds, 1.0) * 360.0;
    // The arc grows from 20° to 270° and back once per sweep.
    const double wave = 0.5 - 0.5 * std::cos(2 * 3.14159265358979 * phaseSeconds / kSweepSeconds);
    const double span = 20 + 250 * wave;
    // Qt takes arc angles in sixteenths of a degree, and positive runs counter-clockwise. Both
    // values are negated so the arc turns and extends clockwise.
    painter->drawArc(ring, int(-(rotation) * 16), int(-span * 16));
    painter->restore();
}

FrameTicker::FrameTicker(QWidget *target) : QObject(target), m_target(target), m_timer(new QTimer(this))
{
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] { m_target->update(); });
    // The clock is never restarted, so the phase carries on across hide and show.
    m_clock.start();
}

void FrameTicker::setRunning(bool running)
{
    // Starting only when inactive avoids restarting the interval, which QTimer::start would do.
    if (running && !m_timer->isActive())
        m_timer->start();
    else if (!running)
        m_timer->stop();
}

bool FrameTicker::running() const
{
    return m_timer->isActive();
}

double FrameTicker::seconds() const
{
    return m_clock.elapsed() / 1000.0;
}

Spinner::Spinner(int size, theme::ColorFn color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(std::move(color)), m_ticker(new FrameTicker(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The stroke scales with size but is at least 2: a 27-pixel spinner gets 3, and an 18-pixel
    // one gets 2.
    paintSpinner(&p, QRectF(rect()), m_color(), std::max(2.0, m_size / 9.0), m_ticker->seconds());
}

void Spinner::showEvent(QShowEvent *event)
{
    m_ticker->setRunning(true);
    QWidget::showEvent(event);
    // Called after the base show, so the parent measures with the spinner visible.
    besideChanged();
}

void Spinner::besideChanged()
{
    // A parent that paints around the spinner (a title that makes room for
    // it) measures and paints anew whenever it comes or goes: otherwise the
    // text it shortened stays shortened.
    if (QWidget *p = parentWidget()) {
        p->updateGeometry();
        p->update();
    }
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_ticker->setRunning(false);
    QWidget::hideEvent(event);
    // Hidden itself, not with its parent.
    if (isHidden())
        besideChanged();
}

LinearProgress::LinearProgress(theme::ColorFn color, theme::ColorFn track, QWidget *parent)
    : QWidget(parent), m_color(std::move(color)), m_track(std::move(track)), m_ticker(new FrameTicker(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("loading"));
}

void LinearProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const double radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, m_track());
    // Clipping to the track keeps the band inside the rounded bar as it enters and leaves.
    p.setClipPath(track);
    // A band that runs across with easing, wider in the middle of its run.
    const double t = std::fmod(m_ticker->seconds() / kBarCycleSeconds, 1.0);
    // Cubic ease in-out: slow at both ends and fastest at t = 0.5, where eased is 0.5.
    const double eased = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    // The band is a quarter of the width at the ends of its run and half of it at t = 0.5.
    const double bandWidth = r.width() * (0.25 + 0.25 * std::sin(3.14159265358979 * t));
    // x runs from -bandWidth, just off the left, to the full width, just off the right. For
    // example, with width 160 and t = 0.5, the band is 80 wide and x = -80 + 0.5 × 240 = 40, so
    // the band is centred.
    const double x = -bandWidth + eased * (r.width() + bandWidth);
    QPainterPath band;
    band.addRoundedRect(QRectF(x, 0, bandWidth, r.height()), radius, radius);
    p.fillPath(band, m_color());
}

void LinearProgress::showEvent(QShowEvent *event)
{
    m_ticker->setRunning(true);
    QWidget::showEvent(event);
}

void LinearProgress::hideEvent(QHideEvent *event)
{
    m_ticker->setRunning(false);
    QWidget::hideEvent(event);
}

} // namespace kit
