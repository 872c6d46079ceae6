/*
 * Shows how much of a free-reply window is left, as a pill on a row or header (ReplyWindowBadge)
 * and as a strip above the composer (ReplyWindowComposerBar). Both own a ReplyCountdown, which
 * polls the server clock every kTickMs and emits rebuild only when the whole number of seconds
 * changes or it is restarted. On rebuild each widget recomputes its text or look and hands the
 * seconds to a hidden ReplyRing, whose glide animation repaints the owner each frame. The owner
 * then paints the ring itself through the static paintRing inside paintPill. Showing a widget
 * restarts its countdown and hiding it pauses it; HoverTip replaces the tooltip timing for both.
 */
#include "features/inbox/reply_window.h"

#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QPainter>
#include <QCursor>
#include <QEvent>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
constexpr int kRingSmall = 12;
constexpr double kRingStroke = 2.0;
constexpr double kTrackOpacity = 0.18;
constexpr int kPillPadX = theme::space::sm;
constexpr int kPillGap = theme::space::xs;
constexpr int kBarHeight = 28;

// Every tone other than success is drawn as a warning.
kit::StatusTone toneOf(core::ReplyTone tone)
{
    return tone == core::ReplyTone::success ? kit::StatusTone::success : kit::StatusTone::warning;
}

QFont countFont()
{
    QFont f = theme::font(theme::TextStyle::labelSmall, 0, 700);
    return f;
}

// Rounds up, so a fraction of a second still counts as one: 29.3 seconds left gives 30, and only a
// time of zero or less gives 0 or below.
qint64 wholeSeconds(double seconds)
{
    return qint64(std::ceil(seconds));
}

// A fully rounded pill in the tone with the ring and the text; returns its width.
int pillWidth(const QString &text)
{
    // Padding, ring, gap, text advance and padding again; sizeHint and both paint paths use this
    // same sum, so the drawn pill matches the reserved width.
    return kPillPadX + kRingSmall + kPillGap + QFontMetrics(countFont()).horizontalAdvance(text) + kPillPadX;
}

void paintPill(QPainter &p, const QRectF &box, const QString &text, core::ReplyTone tone, double fraction)
{
    const kit::ToneColors colors = kit::toneColors(toneOf(tone));
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill);
    // A radius of half the height turns both ends into semicircles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF ring(box.left() + kPillPadX, box.center().y() - kRingSmall / 2.0, kRingSmall, kRingSmall);
    ReplyRing::paintRing(p, ring, fraction, kit::toneSolid(toneOf(tone)), kRingStroke);
    p.setPen(colors.text);
    p.setFont(countFont());
    // The text box starts one gap after the ring and runs to the pill's right edge, vertically
    // centred.
    p.drawText(QRectF(ring.right() + kPillGap, box.top(), box.right() - ring.right() - kPillGap, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}
// Shows the widget's tooltip after its own hover delay (shorter than the
// application's) and hides it when the pointer leaves or the widget hides.
class HoverTip : public QObject
{
public:
    HoverTip(QWidget *widget, int delayMs) : QObject(widget), m_widget(widget)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delayMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // The flag covers a timeout that arrives after the pointer has already left; passing
            // the widget's rect lets Qt hide the tip once the pointer leaves that area.
            if (m_hovered)
                QToolTip::showText(QCursor::pos(), m_widget->toolTip(), m_widget, m_widget->rect());
        });
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            m_hovered = true;
            // With no tooltip text the timer is never started.
            if (!m_widget->toolTip().isEmpty())
                m_timer.start();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            m_hovered = false;
            m_timer.stop();
            QToolTip::hideText();
            break;
        case QEvent::ToolTip:
            // Swallowing the standard ToolTip event keeps the application's own delay from showing
            // the same tip a second time.
            return true;  // shown by the timer
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_widget;
    QTimer m_timer;
    bool m_hovered = false;
};

} // namespace

// ---- ReplyCountdown

ReplyCountdown::ReplyCountdown(core::ServerClock *clock, QObject *parent) : QObject(parent)
{
    setClock(clock);
}

void ReplyCountdown::setClock(core::ServerClock *clock)
{
    // Reassigning the same clock does nothing, which avoids a second connection to its changed
    // signal.
    if (m_clock == clock)
        return;
    if (m_clock)
        disconnect(m_clock, nullptr, this, nullptr);
    m_clock = clock;
    if (m_clock)
        connect(m_clock, &core::ServerClock::changed, this, &ReplyCountdown::restart);
    // Recomputed at once against the new clock, which also emits rebuild.
    restart();
}

void ReplyCountdown::setExpiry(std::optional<qint64> expiry)
{
    // The early return needs a computed count; an expiry already in the past leaves m_whole
    // negative, so setting it again still restarts.
    if (expiry == m_expiry && m_whole >= 0)
        return;
    m_expiry = expiry;
    restart();
}

double ReplyCountdown::secondsLeft() const
{
    // With no clock the time left is 0, which the owners treat as having no window.
    return m_clock ? m_clock->secondsLeft(m_expiry) : 0.0;
}

bool ReplyCountdown::running() const
{
    // The timer is held through a QPointer, so this reads false once the timer object is gone.
    return m_timer && m_timer->active();
}

void ReplyCountdown::pause()
{
    if (m_timer)
        m_timer->stop();
}

// Unlike tick, this always emits rebuild, so owners catch up after being shown or after the clock
// adjusts.
void ReplyCountdown::restart()
{
    pause();
    const double left = secondsLeft();
    m_whole = wholeSeconds(left);
    // Ticking starts only while at least part of a second remains.
    if (m_whole > 0)
        arm();
    Q_EMIT rebuild(left);
}

void ReplyCountdown::arm()
{
    if (!m_clock)
        return;
    // A single shot from the server clock's own clock, armed again by each tick.
    m_timer = m_clock->clock()->singleShot(kTickMs, this, [this] { tick(); });
}

void ReplyCountdown::tick()
{
    const double left = secondsLeft();
    const qint64 whole = wholeSeconds(left);
    // Example: 0.9 s left rounds to 1 and re-arms; a later tick that sees -0.1 s rounds to 0, so
    // it does not re-arm, emits the final rebuild because 1 differs from 0, and ticking stops.
    if (whole >= 1)
        arm();
    // Five ticks fall in each second, but owners hear of only the one that changes the whole
    // count.
    if (whole != m_whole) {
        m_whole = whole;
        Q_EMIT rebuild(left);
    }
}

// ---- ReplyRing

ReplyRing::ReplyRing(int diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glide = new QVariantAnimation(this);
    m_glide->setDuration(kGlideMs);
    m_glide->setEasingCurve(QEasingCurve::Linear);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double next = v.toDouble();
        // Frames that do not move the arc cause no repaint.
        if (next != m_fraction) {
            m_fraction = next;
            update();
        }
    });
}

double ReplyRing::fractionFor(double secondsLeft)
{
    // Rounded up like the countdown: 12.4 s gives 13/30, about 0.433. More than 30 s clamps to a
    // full ring and negative time to an empty one.
    return std::clamp(std::ceil(secondsLeft) / kFullScale, 0.0, 1.0);
}

void ReplyRing::setSecondsLeft(double seconds)
{
    const double target = fractionFor(seconds);
    // A fraction of -1 means the ring was never set.
    if (m_fraction < 0) {
        // First shown: no glide from nothing.
        m_fraction = m_target = target;
        update();
        return;
    }
    // An unchanged target leaves any glide in progress running.
    if (target == m_target)
        return;
    m_target = target;
    m_glide->stop();
    // Starting from the current value, even mid-glide, lets a new target bend the arc without a
    // jump.
    m_glide->setStartValue(m_fraction);
    m_glide->setEndValue(target);
    m_glide->start();
}

void ReplyRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ReplyRing::paintRing(QPainter &p, const QRectF &square, double fraction, const QColor &color, double stroke)
{
    // Inset by half the stroke so the pen stays inside the square.
    const QRectF r = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QColor track = color;
    // The track scales the colour's own alpha, so a translucent colour gives a fainter track
    // still.
    track.setAlphaF(float(track.alphaF() * kTrackOpacity));
    p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(r);
    // A fraction of 0 draws only the track.
    if (fraction > 0) {
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles anticlockwise from three o'clock in 1/16 degree.
        p.drawArc(r, 90 * 16, -int(std::lround(fraction * 360 * 16)));
    }
    p.restore();
}

void ReplyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The clamp turns the unset -1 into an empty ring.
    paintRing(p, QRectF(rect()), std::max(0.0, m_fraction), m_color, m_stroke);
}

// ---- ReplyWindowBadge

ReplyWindowBadge::ReplyWindowBadge(core::ServerClock *clock, bool labelled, QWidget *parent)
    : QWidget(parent), m_countdown(new ReplyCountdown(clock, this)), m_ring(new ReplyRing(kRingSmall, kRingStroke, this)),
      m_labelled(labelled)
{
    setObjectName(u"replyBadge"_s);
    m_ring->hide();  // painted with the pill; kept for its glide
    // The ring is hidden, so each frame of its glide, its only animation child, repaints this
    // badge instead.
    connect(m_ring->findChild<QVariantAnimation *>(), &QVariantAnimation::valueChanged, this,
            [this] { update(); });
    connect(m_countdown, &ReplyCountdown::rebuild, this, &ReplyWindowBadge::build);
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, [this] { update(); });
    new HoverTip(this, kTipDelayMs);
    // Built once at construction so the size hint is right before the first rebuild.
    build(m_countdown->secondsLeft());
}

void ReplyWindowBadge::setExpiry(std::optional<qint64> expiry)
{
    m_countdown->setExpiry(expiry);
}

void ReplyWindowBadge::setLabelled(bool labelled)
{
    if (labelled == m_labelled)
        return;
    m_labelled = labelled;
    build(m_countdown->secondsLeft());
}

void ReplyWindowBadge::build(double secondsLeft)
{
    const QString before = m_text;
    // No expiry or no time left clears the text, which makes sizeHint zero and paintEvent draw
    // nothing.
    if (secondsLeft <= 0 || !m_countdown->expiry()) {
        m_text.clear();
        setToolTip({});
    } else {
        const QString count = core::fmtCountdown(secondsLeft);
        m_text = m_labelled ? u"免費回覆 "_s + count : count;
        m_tone = core::replyTone(secondsLeft);
        m_ring->setSecondsLeft(secondsLeft);
        setToolTip(u"免費回覆倒數 "_s + count + u"\n"_s + core::replyWindowExplanation());
    }
    // A new layout is requested only when the text's length or emptiness changes; a tick that
    // keeps the same number of characters only repaints.
    if (before.size() != m_text.size() || before.isEmpty() != m_text.isEmpty())
        updateGeometry();
    update();
}

QSize ReplyWindowBadge::sizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    // Four pixels of room around the count font's height.
    return {pillWidth(m_text), QFontMetrics(countFont()).height() + 4};
}

void ReplyWindowBadge::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = sizeHint().height();
    // The pill is centred vertically in whatever height the layout gives and takes its width from
    // the text, not from the widget.
    paintPill(p, QRectF(0, (height() - h) / 2.0, pillWidth(m_text), h), m_text, m_tone, std::max(0.0, m_ring->fraction()));
}

void ReplyWindowBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ticks stopped while hidden, so showing rebuilds from the current time.
    m_countdown->restart();
}

void ReplyWindowBadge::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_countdown->pause();
}

// ---- ReplyWindowComposerBar

ReplyWindowComposerBar::ReplyWindowComposerBar(core::ServerClock *clock, QWidget *parent)
    : QWidget(parent), m_countdown(new ReplyCountdown(clock, this)), m_ring(new ReplyRing(kRingSmall, kRingStroke, this))
{
    setObjectName(u"replyComposerBar"_s);
    m_ring->hide();
    connect(m_ring->findChild<QVariantAnimation *>(), &QVariantAnimation::valueChanged, this,
            [this] { update(); });
    connect(m_countdown, &ReplyCountdown::rebuild, this, &ReplyWindowComposerBar::build);
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, [this] { update(); });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_fadeFrom.reset();
        update();
    });
    // Sooner than the application's tooltips: the strip explains itself.
    new HoverTip(this, kTipDelayMs);
    setToolTip(core::replyWindowExplanation());
    build(m_countdown->secondsLeft());
}

void ReplyWindowComposerBar::setExpiry(std::optional<qint64> expiry)
{
    // A window that vanishes while it still ran was used by a staff reply:
    // the next message is a plain push, not a late one.
    if (!expiry && m_countdown->expiry() && m_countdown->secondsLeft() > 1)
        m_hadWindow = false;
    m_countdown->setExpiry(expiry);
}

void ReplyWindowComposerBar::build(double secondsLeft)
{
    // The old look and its seconds are kept so the cross-fade can draw what was there.
    const Look before = m_look;
    const double beforeSeconds = m_secondsLeft;
    m_secondsLeft = secondsLeft;
    if (secondsLeft > 0) {
        // Any positive time marks that a window existed, so when it reaches zero the bar reads
        // expired rather than push.
        m_hadWindow = true;
        m_look = Look::active;
        m_ring->setSecondsLeft(secondsLeft);
    } else {
        m_look = m_hadWindow ? Look::expired : Look::push;
    }
    // A hidden bar changes look without a fade.
    if (m_look != before && isVisible()) {
        m_fadeFrom = before;
        m_fadeFromSeconds = beforeSeconds;
        // Restarted from the beginning; a look still fading out from an earlier change is dropped.
        m_fade->stop();
        m_fade->start();
    }
    update();
}

QString ReplyWindowComposerBar::text() const
{
    switch (m_look) {
    case Look::active:
        return u"免費回覆 "_s + core::fmtCountdown(m_secondsLeft);
    case Look::expired:
        return u"免費回覆時間已過，下一則以 Push 傳送（計入額度）"_s;
    case Look::push:
        return u"以 Push 傳送・計入每月訊息額度"_s;
    }
    // Reached only for a value outside the three looks.
    return {};
}

QSize ReplyWindowComposerBar::sizeHint() const
{
    return {theme::size::sidebarWidth, kBarHeight};
}

void ReplyWindowComposerBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_fadeFrom) {
        paintLook(p, m_look, m_secondsLeft);
        return;
    }
    // Both looks stacked at the left edge while one gives way to the other.
    const double t = m_fade->currentValue().toDouble();
    // The two opacities always sum to one: at t = 0.25 the old look is drawn at 0.75 and the new
    // one at 0.25.
    p.setOpacity(1.0 - t);
    paintLook(p, *m_fadeFrom, m_fadeFromSeconds);
    p.setOpacity(t);
    paintLook(p, m_look, m_secondsLeft);
}

void ReplyWindowComposerBar::paintLook(QPainter &p, Look look, double secondsLeft)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const QFont small = theme::font(theme::TextStyle::labelSmall);
    const QFontMetrics fm(small);
    if (look == Look::active) {
        const QString pill = u"免費回覆 "_s + core::fmtCountdown(secondsLeft);
        // Same pill height as the badge.
        const int h = QFontMetrics(countFont()).height() + 4;
        const int w = pillWidth(pill);
        paintPill(p, QRectF(0, (height() - h) / 2.0, w, h), pill, core::replyTone(secondsLeft),
                  std::max(0.0, m_ring->fraction()));
        // The hint sits one small gap after the pill and is elided to whatever width remains.
        const int x = w + theme::space::sm;
        p.setFont(small);
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(u"倒數內送出不計入訊息額度"_s, Qt::ElideRight, width() - x));
        return;
    }
    const bool expired = look == Look::expired;
    // An expired window is drawn in the warning tone; plain push uses the muted text colour.
    const QColor color = expired ? kit::toneSolid(kit::StatusTone::warning) : scheme.onSurfaceVariant;
    const int icon = theme::size::iconSmall;
    kit::paintIcon(&p, QRectF(0, (height() - icon) / 2.0, icon, icon), expired ? kit::Icon::schedule : kit::Icon::send,
                   color);
    const int x = icon + theme::space::xsSm;
    p.setFont(small);
    p.setPen(color);
    const QString label = expired ? u"免費回覆時間已過，下一則以 Push 傳送（計入額度）"_s : u"以 Push 傳送・計入每月訊息額度"_s;
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(label, Qt::ElideRight, width() - x));
}

void ReplyWindowComposerBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resumes the countdown paused by hideEvent and rebuilds from the current time.
    m_countdown->restart();
}

void ReplyWindowComposerBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_countdown->pause();
}

} // namespace widgets
