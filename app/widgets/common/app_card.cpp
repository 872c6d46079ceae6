/*
 * Paints a rounded card with a shadow, fill and border around one child. Given a tap callback, the
 * whole card acts as a button: hover and press tint it, a left click released inside it or Return,
 * Enter or Space calls the callback, and focus draws a thicker ring. clipToCard lets widgets
 * inside a card clip their own painting to its rounded inside.
 */
#include "widgets/common/app_card.h"

#include "widgets/common/shadow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kit {

AppCard::AppCard(QWidget *child, QMargins padding, std::function<void()> onTap,
                 theme::ColorFn color, theme::ColorFn borderColor, QWidget *parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_color(std::move(color)),
      m_borderColor(std::move(borderColor))
{
    auto *layout = new QVBoxLayout(this);
    // The shadow room is added to the padding, so padding 16 gives margins 17, 17, 17, 19 and the
    // child stays inside the painted box.
    layout->setContentsMargins(padding + kShadowRoom);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
}

void AppCard::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect());
    const QColor fill = m_color ? m_color() : s.surface;
    paintShadow(&p, box, kRadius, t.shadowCard(), fill.alpha() == 255);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(shape, fill);
    if (m_onTap && (m_hovered || m_pressed))
        p.fillPath(shape, theme::withAlpha(s.onSurface, m_pressed ? 0.12 * 0.6 : (t.dark ? 0.06 : 0.04)));
    const bool focusShown = m_onTap && hasFocus();
    p.setPen(QPen(focusShown ? t.focusRing : (m_borderColor ? m_borderColor() : t.border), focusShown ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    // A half-pixel inset puts the 1-pixel stroke on whole pixels. The 2-pixel ring is inset 1 so
    // it stays inside the box, and the radius shrinks by the same amount.
    const double inset = focusShown ? 1 : 0.5;
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
}

void AppCard::clipToCard(QPainter *painter, const QWidget *inside)
{
    for (const QWidget *w = inside->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *card = qobject_cast<const AppCard *>(w)) {
            const QRectF box =
                QRectF(card->boxRect().translated(inside->mapFrom(card, QPoint(0, 0)))).adjusted(1, 1, -1, -1);
            QPainterPath shape;
            shape.addRoundedRect(box, kRadius - 1, kRadius - 1);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setClipPath(shape, Qt::IntersectClip);
            return;
        }
    }
}

void AppCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AppCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Leaving drops the press, so a release outside the card does not tap.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void AppCard::mousePressEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AppCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()))
            m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppCard::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kit
