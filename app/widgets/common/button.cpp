/*
 * Paints and drives the two button types. Button picks its fill, state overlay and foreground from
 * its variant and accent. overlayAlpha supplies the tint for pressed, hover and focus states. The
 * focus ring appears only when focus arrived by keyboard, which focusInEvent records. Busy mode
 * disables the button and runs a FrameTicker that animates a spinner. The label is centred between
 * optional icons and elided to fit. IconButton paints a round disc the same way. Both repaint on
 * hover changes and keep focus while disabled through keepFocusOfDisabledControl.
 */
#include "widgets/common/button.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "widgets/common/focus_keeper.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kit {

namespace {

QFont buttonFont()
{
    return theme::font(theme::TextStyle::labelLarge);
}

// Pressed, hovered and focused overlays of a base colour.
double overlayAlpha(bool pressed, bool hovered, bool focused)
{
    // The checks run in order, so pressing outranks hover and hover outranks focus; none of them
    // gives 0, meaning no overlay.
    if (pressed)
        return 0.12;
    if (hovered)
        return 0.07;
    if (focused)
        return 0.10;
    return 0;
}

} // namespace

Button::Button(const QString &text, Variant variant, std::optional<Icon> icon, QWidget *parent)
    : QAbstractButton(parent), m_variant(variant), m_leading(icon), m_ticker(new FrameTicker(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Maximum horizontally: the button never grows past its sizeHint unless setFullWidth switches
    // it to Expanding.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Button::setLeadingIcon(std::optional<Icon> icon)
{
    m_leading = icon;
    // Icons add to sizeHint's width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void Button::setTrailingIcon(std::optional<Icon> icon)
{
    m_trailing = icon;
    updateGeometry();
    update();
}

void Button::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    // setEnabled(false) is how a busy button ignores presses; the ticker runs only while busy, to
    // animate the spinner.
    m_busy = busy;
    setEnabled(!busy);
    m_ticker->setRunning(busy);
    setAccessibleDescription(busy ? QStringLiteral("busy") : QString());
    update();
}

void Button::setFullWidth(bool full)
{
    setSizePolicy(full ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Button::setAccent(theme::ColorFn accent)
{
    m_accent = std::move(accent);
    update();
}

int Button::padX() const
{
    // The text variant is slimmer: 12 px padding and a 48 px minimum, against 16 px and 64 px for
    // the others.
    return m_variant == Variant::text ? 12 : 16;
}

QSize Button::sizeHint() const
{
    const QFontMetricsF fm(buttonFont());
    // Width is label advance plus padding on both sides plus icon and gap per icon, rounded up and
    // floored at the minimum. A 10 px label on a text button gives 10 + 24 = 34, raised to 48.
    double w = fm.horizontalAdvance(text()) + 2 * padX();
    if (m_leading)
        w += kIconSize + kIconGap;
    if (m_trailing)
        w += kIconSize + kIconGap;
    const int minW = m_variant == Variant::text ? 48 : 64;
    return {std::max(minW, int(std::ceil(w))), kHeight};
}

QSize Button::minimumSizeHint() const
{
    return {m_variant == Variant::text ? 48 : 64, kHeight};
}

QColor Button::foreground(bool enabledLook) const
{
    const auto &s = theme::AppTheme::scheme();
    // Disabled looks are the same for every variant; an accent replaces the colour only for
    // outlined and text, because on filled it becomes the fill.
    if (!enabledLook)
        return theme::withAlpha(s.onSurface, 0.38);
    switch (m_variant) {
    case Variant::filled: return s.onPrimary;
    case Variant::outlined: return m_accent ? m_accent() : s.onSurface;
    case Variant::text: return m_accent ? m_accent() : s.primary;
    }
    return s.onSurface;
}

void Button::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A filled button keeps its colour while busy, so the spinner shows on it.
    const bool enabledLook = isEnabled() || (m_busy && m_variant == Variant::filled);
    const bool interactive = isEnabled();
    // Inset by 1 px so the 2 px focus ring drawn on this box stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);

    QColor fill = Qt::transparent;
    QColor overlayBase;
    switch (m_variant) {
    case Variant::filled:
        fill = enabledLook ? (m_accent ? m_accent() : s.primary) : theme::withAlpha(s.onSurface, 0.08);
        overlayBase = s.onPrimary;
        break;
    case Variant::outlined:
        // In the light theme a disabled outlined button gets a subtle grey surface; the dark theme
        // keeps the normal surface.
        fill = enabledLook || t.dark ? s.surface : theme::argb(theme::fixed::subtleSurfaceLight);
        overlayBase = s.onSurface;
        break;
    case Variant::text:
        overlayBase = m_accent ? m_accent() : s.primary;
        break;
    }
    p.fillPath(shape, fill);
    if (interactive) {
        const double a = overlayAlpha(isDown(), underMouse(), m_keyboardFocus);
        if (a > 0)
            p.fillPath(shape, theme::withAlpha(overlayBase, a));
    }
    // With keyboard focus the outline is replaced by the focus ring.
    if (m_variant == Variant::outlined && !m_keyboardFocus) {
        p.setPen(QPen(enabledLook ? t.borderStrong : t.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    // The text variant gets no ring; its focus shows only through the overlay.
    if (m_keyboardFocus && m_variant != Variant::text) {
        p.setPen(QPen(t.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0, 0, 0, 0), kRadius, kRadius);
    }

    const QColor fg = foreground(enabledLook);
    // On an enabled filled button the spinner uses onPrimary so it contrasts with the fill.
    const QColor spinnerColor = m_variant == Variant::filled && enabledLook ? s.onPrimary : s.onSurfaceVariant;
    const double cy = box.center().y();
    // With no leading icon the spinner replaces the whole content, and the label is not drawn.
    if (m_busy && !m_leading) {
        paintSpinner(&p, QRectF(box.center().x() - kSpinnerSize / 2.0, cy - kSpinnerSize / 2.0, kSpinnerSize, kSpinnerSize),
                     spinnerColor, 2, m_ticker->seconds());
        return;
    }
    p.setFont(buttonFont());
    const QFontMetricsF fm(p.font());
    const double textW = fm.horizontalAdvance(text());
    double contentW = textW;
    if (m_leading)
        contentW += kIconSize + kIconGap;
    if (m_trailing)
        contentW += kIconSize + kIconGap;
    // Content is capped to the padded inner width so centring it never pushes the start left past
    // the padding.
    contentW = std::min(contentW, box.width() - 2 * padX() + 2);
    // Rounded to a whole pixel so the icon and the text start crisp.
    double x = std::round(box.center().x() - contentW / 2);
    if (m_leading) {
        const QRectF iconRect(x, cy - kIconSize / 2.0, kIconSize, kIconSize);
        if (m_busy)
            paintSpinner(&p, iconRect.adjusted(1, 1, -1, -1), spinnerColor, 2, m_ticker->seconds());
        else
            paintIcon(&p, iconRect, *m_leading, fg);
        x += kIconSize + kIconGap;
    }
    const double trailingW = m_trailing ? kIconSize + kIconGap : 0;
    // Room for the label runs from x to the right padding, less the trailing icon; the floor at 0
    // keeps elidedText from getting a negative width.
    const double available = std::max(0.0, box.left() + box.width() - padX() - x - trailingW + 1);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, available);
    p.setPen(fg);
    // The text rect is only as wide as the shown text, so the trailing icon follows the label
    // directly.
    const QRectF textRect(x, box.top(), std::min(available, fm.horizontalAdvance(shown) + 1), box.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (m_trailing) {
        const double tx = textRect.right() + kIconGap;
        paintIcon(&p, QRectF(tx, cy - kIconSize / 2.0, kIconSize, kIconSize), *m_trailing, fg);
    }
}

void Button::focusInEvent(QFocusEvent *event)
{
    // Only Tab, Backtab and shortcuts count as keyboard focus; focus from a mouse click shows no
    // ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                      || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Button::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void Button::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter also click, with a brief pressed look; a disabled button passes them on
    // unhandled.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool Button::event(QEvent *event)
{
    // underMouse changes on hover, but nothing repaints by itself, so update is forced here.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

bool Button::focusNextPrevChild(bool next)
{
    // Disabled while focused (busy): the focus stays here, not on the next field.
    return keepFocusOfDisabledControl() || QAbstractButton::focusNextPrevChild(next);
}

IconButton::IconButton(Icon icon, const QString &tooltip, QWidget *parent, int iconSize)
    : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize)
{
    // The tooltip text doubles as the accessible name, since the button has no label. TabFocus
    // means a click does not take focus.
    setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(m_box, m_box);
}

void IconButton::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconButton::setBoxSize(int size)
{
    // sizeHint reports m_box, so the fixed size and the hint stay equal.
    m_box = size;
    setFixedSize(size, size);
}

void IconButton::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void IconButton::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QRectF disc = box.adjusted(1, 1, -1, -1);
    // A disabled button gets no overlay; unlike Button, focus here counts for any reason.
    const double a = isEnabled() ? overlayAlpha(isDown(), underMouse(), hasFocus()) : 0;
    p.setPen(Qt::NoPen);
    if (m_filled) {
        // As the filled button: a greyed disc when disabled and onPrimary
        // layers for the states. The focus ring is the primary colour too, so
        // it stands a pixel off a smaller disc.
        const bool ring = isEnabled() && hasFocus();
        // With a ring the disc shrinks 3 px per side, while the 2 px ring is drawn on the 1 px
        // inset disc, leaving a visible gap between them.
        const QRectF filledDisc = ring ? box.adjusted(3, 3, -3, -3) : disc;
        p.setBrush(isEnabled() ? s.primary : theme::withAlpha(s.onSurface, 0.08));
        p.drawEllipse(filledDisc);
        if (a > 0) {
            p.setBrush(theme::withAlpha(s.onPrimary, a));
            p.drawEllipse(filledDisc);
        }
        if (ring) {
            p.setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc);
        }
    } else if (a > 0) {
        p.setBrush(theme::withAlpha(s.onSurface, a));
        p.drawEllipse(disc);
    }
    const QColor c = !isEnabled() ? theme::withAlpha(s.onSurface, 0.38) : m_filled ? s.onPrimary : s.onSurfaceVariant;
    const double is = m_iconSize;
    // The icon is centred at m_iconSize, independent of the box size.
    paintIcon(&p, QRectF(box.center().x() - is / 2, box.center().y() - is / 2, is, is), m_icon, c);
}

bool IconButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

bool IconButton::focusNextPrevChild(bool next)
{
    return keepFocusOfDisabledControl() || QAbstractButton::focusNextPrevChild(next);
}

} // namespace kit
