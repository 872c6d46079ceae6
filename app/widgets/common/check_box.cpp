/*
 * Paints a QCheckBox by hand: a rounded box on the left, inset by kRingRoom so the keyboard focus
 * ring fits around it, with the label after it. The focus handlers keep m_keyboardFocus, which
 * paintEvent reads so the ring shows after tab, backtab or shortcut focus but not after a click.
 * The size hints reserve the box, its ring room and the label, and hitButton makes the whole
 * widget clickable.
 */
#include "widgets/common/check_box.h"

#include "theme/app_theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace kit {

namespace {
// The outline's pen width; the unchecked box is inset by half of it so the stroke stays inside the
// box.
constexpr double kBorderWidth = 1.5;
constexpr double kRingWidth = 2;
constexpr double kRingGap = 2;
// The ring's centre sits kRingGap + kRingWidth / 2 = 3 pixels out and its stroke adds 1 more, so
// it reaches exactly these 4 pixels.
constexpr int kRingRoom = 4;  // room around the box for the ring
} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Font and repaint follow the theme, so the font is set here rather than once.
    theme::whenThemeChanges(this, [this] {
        setFont(theme::font(theme::TextStyle::bodyMedium));
        update();
    });
}

QSize CheckBox::sizeHint() const
{
    // Box plus ring room on both sides: 18 + 8 = 26, so an empty label gives a 26×26 hint.
    const int box = kBox + 2 * kRingRoom;
    if (text().isEmpty())
        return {box, box};
    const QSize label = fontMetrics().size(Qt::TextShowMnemonic, text());
    // Left ring room, box, gap, then label: 26 + kGap − 4 + label width; the right ring room is
    // dropped because the label follows the box.
    return {box + kGap - kRingRoom + label.width(), std::max(box, label.height())};
}

QSize CheckBox::minimumSizeHint() const
{
    // Layouts get no smaller size than the full hint; paintEvent still elides the label if the
    // widget ends up narrower.
    return sizeHint();
}

bool CheckBox::hitButton(const QPoint &pos) const
{
    // Any point in the widget counts as a click, label included, not only the area QCheckBox would
    // test.
    return rect().contains(pos);
}

void CheckBox::focusInEvent(QFocusEvent *event)
{
    // A mouse click gives focus for another reason, so it leaves the ring hidden.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                      || event->reason() == Qt::ShortcutFocusReason;
    QCheckBox::focusInEvent(event);
}

void CheckBox::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QCheckBox::focusOutEvent(event);
}

void CheckBox::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box sits kRingRoom from the left and is centred vertically; at height 26 its top is (26
    // − 18) / 2 = 4.
    const QRectF box(kRingRoom, (height() - kBox) / 2.0, kBox, kBox);
    const Qt::CheckState state = checkState();
    // Partially checked counts as on: it is filled like checked, with a dash drawn instead of the
    // tick.
    const bool on = state != Qt::Unchecked;

    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? s.primary : theme::withAlpha(s.onSurface, 0.38));
        p.drawRoundedRect(box, kRadius, kRadius);
        QPen mark(s.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        if (state == Qt::PartiallyChecked) {
            // The dash is inset 5 pixels from each side of the box on its centre line.
            p.drawLine(QPointF(box.left() + 5, box.center().y()), QPointF(box.right() - 5, box.center().y()));
        } else {
            QPainterPath tick;
            // The tick's points are fixed offsets into the 18-pixel box.
            tick.moveTo(box.left() + 4.5, box.top() + 9.5);
            tick.lineTo(box.left() + 7.5, box.top() + 12.5);
            tick.lineTo(box.left() + 13.5, box.top() + 6);
            p.drawPath(tick);
        }
    } else {
        // Inset by half the pen, and the radius shrinks to match, so the stroke's outer edge meets
        // the box exactly.
        const QRectF inner = box.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
        p.setPen(QPen(isEnabled() ? s.outline : t.border, kBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, kRadius - kBorderWidth / 2, kRadius - kBorderWidth / 2);
    }
    // The veil uses the ink that contrasts with the box's fill, at 0.07 on hover and 0.12 while
    // pressed.
    if (isEnabled() && (underMouse() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(on ? s.onPrimary : s.onSurface, isDown() ? 0.12 : 0.07));
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    if (m_keyboardFocus && hasFocus()) {
        const double out = kRingGap + kRingWidth / 2;
        p.setPen(QPen(t.focusRing, kRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-out, -out, out, out), kRadius + out, kRadius + out);
    }
    if (!text().isEmpty()) {
        // The label starts kGap after the box's right edge and takes the remaining width, elided
        // with an ellipsis when the text is wider.
        const QRect label = rect().adjusted(int(box.right()) + kGap, 0, 0, 0);
        p.setFont(font());
        p.setPen(isEnabled() ? s.onSurface : theme::withAlpha(s.onSurface, 0.38));
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                   fontMetrics().elidedText(text(), Qt::ElideRight, label.width(), Qt::TextShowMnemonic));
    }
}

} // namespace kit
