/*
 * Implements LinkText, a button that is only text. sizeHint and paintEvent both use the font built
 * from the stored style and weight. The focus handlers record whether focus came from the
 * keyboard. Hover changes, and focus that is not from a mouse click, turn the underline on and
 * off, and Return or Enter clicks the link.
 */
#include "widgets/common/link_text.h"

#include "theme/app_theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace kit {

LinkText::LinkText(const QString &text, theme::TextStyle style, int weight, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_weight(weight)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Tab-only focus means a mouse click does not focus the link, so clicking leaves it without
    // the underline.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont LinkText::linkFont() const
{
    return theme::font(m_style, 0, m_weight);
}

QSize LinkText::sizeHint() const
{
    const QFontMetricsF fm(linkFont());
    // The hint adds 4 pixels to the text's width and height. paintEvent removes 2 pixels on each
    // side, so the text gets its full measured width.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 4, int(std::ceil(fm.height())) + 4};
}

void LinkText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = linkFont();
    f.setUnderline(underMouse() || m_keyboardFocus);
    p.setFont(f);
    // Disabled links use onSurface at 38% opacity instead of primary.
    p.setPen(isEnabled() ? theme::AppTheme::scheme().primary
                         : theme::withAlpha(theme::AppTheme::scheme().onSurface, 0.38));
    p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void LinkText::focusInEvent(QFocusEvent *event)
{
    // Every focus reason except a mouse click counts as keyboard focus, including focus that
    // returns when the window is activated.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

void LinkText::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void LinkText::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool LinkText::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

} // namespace kit
