/*
 * Shows one icon at a fixed size; its colour comes from a function called at each paint, so it
 * follows theme changes without being told.
 */
#include "widgets/common/icon_view.h"

#include <QPainter>

namespace kit {

IconView::IconView(Icon icon, int size, theme::ColorFn color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon)
{
    // Skips the repaint when the icon is unchanged.
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void IconView::setColor(theme::ColorFn color)
{
    m_color = std::move(color);
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With no colour function the icon falls back to the onSurfaceVariant role colour.
    paintIcon(&p, QRectF(rect()), m_icon, m_color ? m_color() : theme::roleColor(theme::Role::onSurfaceVariant));
}

} // namespace kit
