/*
 * Paints rounded-square icon chips whose colours come from an explicit colour, a named group, or
 * the shell scope of the nearest ancestor that has one. The colours are worked out again on every
 * paint through tintFor, which reads the theme tokens each time, so the chip stores only its
 * inputs and never a resolved colour. The static paint does all the drawing, so delegates can draw
 * the same chip without a widget; paintEvent only passes it the widget's own square. Each setter
 * stores its value and schedules a repaint.
 */
#include "widgets/common/icon_chip.h"

#include "theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace kit {

// Walks up from the widget through its parents, and the first non-empty scope property wins, so an
// inner scope overrides an outer one; a null widget or a chain with no scope gives "overview".
QString scopeGroupOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant scope = w->property(kShellScopeProperty);
        if (scope.isValid() && !scope.toString().isEmpty())
            return scope.toString();
    }
    return u"overview"_s;
}

Tint tintFor(const QWidget *widget, const QString &group, const std::optional<QColor> &color)
{
    const auto &tokens = theme::AppTheme::tokens();
    // An explicit colour overrides any group, and its soft tint is the same colour at 18% alpha in
    // the dark theme or 10% in the light one.
    if (color)
        return {*color, theme::withAlpha(*color, tokens.dark ? 0.18 : 0.10)};
    // An empty group means the group of the surrounding scope, resolved from the widget's current
    // parents at this call.
    const theme::GroupTint g = tokens.groupColor(group.isEmpty() ? scopeGroupOf(widget) : group);
    return {g.color, g.soft};
}

IconChip::IconChip(Icon icon, int size, const QString &group, std::optional<QColor> color,
                   bool filled, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_group(group), m_color(color), m_filled(filled)
{
    setFixedSize(size, size);
    // The chip only displays; clicks pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconChip::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconChip::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void IconChip::setGroup(const QString &group)
{
    m_group = group;
    update();
}

void IconChip::paint(QPainter *painter, const QRectF &square, Icon icon, const Tint &tint, bool filled)
{
    // Only the width is read, so callers must pass a square; a taller rect would get a chip sized
    // by its width.
    const double size = square.width();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QColor iconColor = tint.color;
    // The filled chip runs a diagonal gradient from the colour lightened 12% toward white down to
    // the plain colour, with a white icon; the unfilled chip uses the soft tint with the icon in
    // the solid colour.
    if (filled) {
        QLinearGradient g(square.topLeft(), square.bottomRight());
        g.setColorAt(0, theme::lerpColor(tint.color, QColor(Qt::white), 0.12));
        g.setColorAt(1, tint.color);
        painter->setBrush(g);
        iconColor = Qt::white;
    } else {
        painter->setBrush(tint.soft);
    }
    // The corner radius is 30% of the side and the icon 54%, centred; a 40 px chip gets 12 px
    // corners and a 21.6 px icon.
    painter->drawRoundedRect(square, 0.3 * size, 0.3 * size);
    const double iconSize = 0.54 * size;
    paintIcon(painter,
              QRectF(square.center().x() - iconSize / 2, square.center().y() - iconSize / 2, iconSize, iconSize),
              icon, iconColor);
    painter->restore();
}

void IconChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, QRectF(0, 0, m_size, m_size), m_icon, tint(), m_filled);
}

} // namespace kit
