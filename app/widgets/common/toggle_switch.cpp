/*
 * Paints the switch's track and knob from its checked, enabled, focus and hover state on each
 * paint. The button base class keeps the checked state and emits the signals, and a theme change
 * only asks for a repaint.
 */
#include "widgets/common/toggle_switch.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace kit {

namespace {
constexpr double kDisabledOpacity = 0.45;
constexpr double kBorderWidth = 1.5;
constexpr double kHoverAlpha = 0.08;
} // namespace

ToggleSwitch::ToggleSwitch(bool on, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(kDisabledOpacity);
    // The track is kWidth by kHeight, centred vertically in whatever height the widget gets, and
    // pulled in half a pixel on each side.
    const QRectF track = QRectF(0, (height() - kHeight) / 2.0, kWidth, kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = track.height() / 2;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
    } else {
        p.setPen(QPen(t.borderStrong, kBorderWidth));
        p.setBrush(t.fillMuted);
    }
    p.drawRoundedRect(track, r, r);
    // Focus and hover share one faint overlay, in the colour that reads on the current track.
    if (hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(isChecked() ? s.onPrimary : s.onSurface, kHoverAlpha));
        p.drawRoundedRect(track, r, r);
    }
    const double knob = track.height() - 2 * kKnobInset;
    // The knob's diameter is the track height minus both insets: 24 high, less 1 for the trim, is
    // 23, and with an inset of 3 the knob is 17. It sits at the left while off and at the right
    // while on.
    const double x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? s.onPrimary : s.onSurfaceVariant);
    p.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

} // namespace kit
