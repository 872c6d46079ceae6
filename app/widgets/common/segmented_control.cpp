/*
 * Draws a row of joined segments and tracks the chosen one by its id string, not by its index.
 * Geometry is worked out on demand: segmentWidth measures one segment's icon and label, sizeHint
 * adds these up, and segmentRect shares any surplus width among the segments. Hit testing,
 * tooltips and painting all go through segmentRect, so they always agree on where each segment is.
 * Clicks and arrow keys both end in choose, the only place that emits changed, while setCurrent
 * changes the display silently. m_hover holds the segment under the pointer, or -1.
 */
#include "widgets/common/segmented_control.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/text.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace kit {

namespace {

// Padding on each side of a segment's content, icon size, gap between icon and label, and the
// inset of the segment boxes inside the outer frame.
constexpr int kPadX = 14;
constexpr int kIcon = 16;
constexpr int kIconGap = 6;
constexpr int kInset = 3;

// Measuring and painting both use this font, so computed widths match the drawn text.
QFont segmentFont()
{
    return theme::font(theme::TextStyle::labelLarge);
}

} // namespace

SegmentedControl::SegmentedControl(const QList<Segment> &segments, const QString &current, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_current(current)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("segmented"));
    theme::whenThemeChanges(this, [this] { update(); });
}

void SegmentedControl::setCurrent(const QString &id)
{
    // An id that matches no segment is still stored; then no segment paints as chosen.
    if (id == m_current)
        return;
    m_current = id;
    update();
}

int SegmentedControl::segmentWidth(int index) const
{
    const QFontMetrics fm(segmentFont());
    const Segment &s = m_segments.at(index);
    // Example: a 40-pixel label with an icon gives 28 + 40 + 16 + 6 = 90, and an icon with an
    // empty label gives 28 + 16 = 44.
    int w = 2 * kPadX + fm.horizontalAdvance(s.label);
    if (s.icon)
        w += kIcon + (s.label.isEmpty() ? 0 : kIconGap);
    return w;
}

QRect SegmentedControl::segmentRect(int index) const
{
    // Given more room than it needs (an expanding size policy), the
    // segments share the extra width and the control fills its row.
    const int n = int(m_segments.size());
    // The first extra % n segments get one pixel more than the rest. Example: 3 segments and 10
    // extra pixels get 4, 3 and 3.
    const int extra = std::max(0, width() - sizeHint().width());
    const auto share = [&](int i) { return extra / n + (i < extra % n ? 1 : 0); };
    int x = kInset;
    for (int i = 0; i < index; ++i)
        x += segmentWidth(i) + share(i);
    // Each box spans the height less the inset above and below: 36 - 6 = 30.
    return {x, kInset, segmentWidth(index) + share(index), kHeight - 2 * kInset};
}

QSize SegmentedControl::sizeHint() const
{
    int w = 2 * kInset;
    for (int i = 0; i < m_segments.size(); ++i)
        w += segmentWidth(i);
    return {w, kHeight};
}

int SegmentedControl::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

void SegmentedControl::choose(int index)
{
    // A miss (-1), an out-of-range index and a disabled control are all ignored, and choosing the
    // current segment emits nothing.
    if (index < 0 || index >= m_segments.size() || !isEnabled())
        return;
    const QString id = m_segments.at(index).id;
    if (id == m_current)
        return;
    m_current = id;
    update();
    // Emitted after m_current is set, so a slot that reads current() sees the new id.
    Q_EMIT changed(id);
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        choose(indexAt(event->position().toPoint()));
}

void SegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    const int hover = indexAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void SegmentedControl::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // at stays -1 when m_current matches no segment; then both directions clamp to 0 and pick the
    // first segment. At either end the clamp yields the current index, which choose ignores.
    int at = -1;
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i).id == m_current)
            at = i;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up)
        choose(std::max(0, at - 1));
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down)
        choose(std::min(int(m_segments.size()) - 1, at + 1));
    else
        QWidget::keyPressEvent(event);
}

bool SegmentedControl::event(QEvent *event)
{
    // Returning true keeps the base class from showing a widget-wide tooltip; a segment without
    // tooltip text hides any tip already shown.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = indexAt(help->pos());
        if (i >= 0 && !m_segments.at(i).tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), kit::plainToolTip(m_segments.at(i).tooltip), this, segmentRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame is drawn at least as wide as the natural width, and the half-pixel inset keeps the
    // 1-pixel border on whole pixels.
    const QRectF outer =
        QRectF(0, 0, std::max(width(), sizeHint().width()), kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.fillMuted);
    p.drawRoundedRect(outer, 10, 10);
    p.setFont(segmentFont());
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment &seg = m_segments.at(i);
        const QRectF box = segmentRect(i);
        const bool on = seg.id == m_current;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.surface);
            p.drawRoundedRect(box, 8, 8);
            if (hasFocus()) {
                p.setPen(QPen(t.focusRing, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
            }
        } else if (i == m_hover && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(box, 8, 8);
        }
        // The disabled colour replaces both the chosen and the idle ink.
        QColor ink = on ? s.primary : s.onSurfaceVariant;
        if (!isEnabled())
            ink = theme::withAlpha(s.onSurface, 0.38);
        const QFontMetrics fm(p.font());
        // The icon and label stay together in the middle of a wider segment.
        const int content = segmentWidth(i) - 2 * kPadX;
        // Example: a segment of natural width 90 stretched to 100 has content 62 and starts it at
        // left + 19.
        double x = box.left() + (box.width() - content) / 2.0;
        if (seg.icon) {
            paintIcon(&p, QRectF(x, box.center().y() - kIcon / 2.0, kIcon, kIcon), *seg.icon, ink);
            x += kIcon + (seg.label.isEmpty() ? 0 : kIconGap);
        }
        p.setPen(ink);
        p.drawText(QRectF(x, box.top(), fm.horizontalAdvance(seg.label) + 1, box.height()), Qt::AlignVCenter,
                   seg.label);
    }
}

} // namespace kit
