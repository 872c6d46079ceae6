/*
 * Paints the kit's own look over the standard slider behaviour. The thumb is drawn inside the
 * style's handle rectangle, so what is drawn matches what is hit. Focus events record whether
 * focus came from the keyboard, and paintEvent uses this to decide on the focus ring. Wheel turns
 * reach the slider only while it has focus.
 */
#include "widgets/common/slider.h"

#include "theme/app_theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace kit {

namespace {
// The extra radius of the hover halo beyond the thumb.
constexpr double kHalo = 5;
constexpr double kRingWidth = 2;
} // namespace

Slider::Slider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on mouse enter and leave, so the halo appears and disappears.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize Slider::sizeHint() const
{
    // Only the height is overridden; the width still comes from the style.
    return {QSlider::sizeHint().width(), kHeight};
}

QSize Slider::minimumSizeHint() const
{
    return {QSlider::minimumSizeHint().width(), kHeight};
}

void Slider::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The thumb sits where the style puts its handle, so a press on it is
    // taken as a press on the handle.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // Half a pixel centres the thumb on the handle's middle pixel. The y coordinate centres it in
    // the widget's height.
    const QPointF centre(handle.center().x() + 0.5, height() / 2.0);
    const double r = kThumb / 2.0;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // The track is inset by the thumb radius at each end, so the thumb never overhangs the widget.
    // A width of 200 gives a track from x = 8 to x = 192.
    const QRectF track(r, (height() - kTrack) / 2.0, width() - 2 * r, kTrack);
    p.setPen(Qt::NoPen);
    p.setBrush(t.fillMuted);
    p.drawRoundedRect(track, kTrack / 2.0, kTrack / 2.0);
    p.setBrush(s.primary);
    // The primary fill runs from the track's start to the thumb centre.
    p.drawRoundedRect(QRectF(track.left(), track.top(), centre.x() - track.left(), kTrack), kTrack / 2.0,
                      kTrack / 2.0);
    if (isEnabled() && (underMouse() || isSliderDown())) {
        p.setBrush(theme::withAlpha(s.primary, isSliderDown() ? 0.2 : 0.12));
        p.drawEllipse(centre, r + kHalo, r + kHalo);
    }
    p.setBrush(s.primary);
    p.drawEllipse(centre, r, r);
    // The ring is drawn only for keyboard focus, not after a click.
    if (m_keyboardFocus && hasFocus()) {
        p.setPen(QPen(t.focusRing, kRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r + 3, r + 3);
    }
}

void Slider::wheelEvent(QWheelEvent *event)
{
    // An ignored turn goes on to the parent.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}

void Slider::focusInEvent(QFocusEvent *event)
{
    // Tab, Backtab and shortcuts count as keyboard focus; a click does not.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                      || event->reason() == Qt::ShortcutFocusReason;
    QSlider::focusInEvent(event);
}

void Slider::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QSlider::focusOutEvent(event);
}

} // namespace kit
