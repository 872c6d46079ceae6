/*
 * Sizes and paints a capsule that shows a state: a tone's fill, an optional icon or dot, then the
 * label elided to fit. The sizing and painting are static, so code that draws a pill without a
 * widget gets the same measures and look, and the StatusPill widget only feeds its own fields into
 * pillSize and paintPill.
 */
#include "widgets/common/status_pill.h"

#include "theme/app_theme.h"
#include "widgets/common/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kit {

namespace {
QFont pillFont()
{
    return theme::font(theme::TextStyle::labelMedium, 0, 600);
}
// The label style's line height scaled by 1.2/1.3 and rounded up, e.g. a line height of 26 gives
// 24.
int textHeight()
{
    return int(std::ceil(theme::lineHeightPx(theme::TextStyle::labelMedium) / 1.3 * 1.2));
}
} // namespace

StatusPill::StatusPill(const QString &label, StatusTone tone, std::optional<Icon> icon, bool dot,
                       const QString &tooltip, QWidget *parent)
    : QWidget(parent), m_label(label), m_tone(tone), m_icon(icon), m_dot(dot)
{
    // The pill can shrink below its hint, down to minimumSizeHint, but never grows past it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (!tooltip.isEmpty())
        setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(label);
}

void StatusPill::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    // The size hint depends on the label, so the layout has to ask again.
    updateGeometry();
    update();
}

void StatusPill::setTone(StatusTone tone)
{
    m_tone = tone;
    // A tone changes only colours, not size, so a repaint is enough.
    update();
}

namespace {
int leadWidthOf(bool hasIcon, bool dot)
{
    if (hasIcon)
        return StatusPill::kIconSize + StatusPill::kIconGap;
    if (dot)
        return StatusPill::kDotSize + StatusPill::kDotGap;
    return 0;
}
} // namespace

// Width is the rounded-up label advance plus the lead, the padding and one spare pixel; e.g. an
// advance of 40.2 with a dot gives 41 + 13 + 18 + 1 = 73.
QSize StatusPill::pillSize(const QString &label, bool hasIcon, bool dot)
{
    const QFontMetricsF fm(pillFont());
    const int h = std::max(textHeight(), kIconSize) + 2 * kPadY;
    return {int(std::ceil(fm.horizontalAdvance(label))) + leadWidthOf(hasIcon, dot) + 2 * kPadX + 1, h};
}

QSize StatusPill::sizeHint() const
{
    return pillSize(m_label, m_icon.has_value(), m_dot);
}

QSize StatusPill::minimumSizeHint() const
{
    // Leaves 24 px for the label; a narrower pill gets its label elided in paintPill.
    return {leadWidthOf(m_icon.has_value(), m_dot) + 2 * kPadX + 24, sizeHint().height()};
}

void StatusPill::paintPill(QPainter *painter, const QRectF &box, const QString &label, StatusTone tone,
                           std::optional<Icon> icon, bool dot)
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ToneColors colors = toneColors(tone);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill);
    // A radius of half the height makes the ends fully round.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    double x = box.left() + kPadX;
    const double cy = box.center().y();
    if (icon) {
        paintIcon(&p, QRectF(x, cy - kIconSize / 2.0, kIconSize, kIconSize), *icon, colors.text);
        x += kIconSize + kIconGap;
    } else if (dot) {
        p.setBrush(toneSolid(tone));
        p.drawEllipse(QRectF(x, cy - kDotSize / 2.0, kDotSize, kDotSize));
        x += kDotSize + kDotGap;
    }
    p.setFont(pillFont());
    p.setPen(colors.text);
    // At the size hint this box is the rounded-up advance plus one pixel wide, so the label stays
    // whole.
    const QRectF textRect(x, box.top(), box.right() - x - kPadX, box.height());
    const QString shown = QFontMetricsF(p.font()).elidedText(label, Qt::ElideRight, textRect.width() + 1);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPill(&p, QRectF(rect()), m_label, m_tone, m_icon, m_dot);
}

} // namespace kit
