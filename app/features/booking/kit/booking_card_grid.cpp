/*
 * Lays out and paints a grid of cards, and turns pointer input on the cards into signals. Subclass
 * overrides supply the card count, each card's height, its painting, its id and its active state.
 * layoutFor lays out the rows for a width and caches them by width, and sizing, painting, hit
 * testing and the rect helpers all read that cached layout. relayout must therefore run whenever
 * the cards change. setBusy supplies a borrowed set of ids: a card in it paints an arc in its foot
 * and ignores every tap except one on its menu.
 */
#include "features/booking/kit/booking_card_grid.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using theme::AppTheme;

namespace booking {

BookingCardGrid::BookingCardGrid(QWidget *parent) : QWidget(parent)
{
    // Tracking lets mouseMoveEvent run with no button held, so the cursor can change as it passes
    // over cards.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height follows width, so parent layouts call heightForWidth, which lays out the rows at that
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BookingCardGrid::relayout()
{
    // With the cache empty, the next layoutFor measures every card again, and updateGeometry makes
    // the parent ask for the new height.
    m_layouts.clear();
    updateGeometry();
    update();
}

void BookingCardGrid::setColumns(int columns)
{
    // An unchanged count keeps the cached rows and skips measuring again.
    if (columns == m_columns)
        return;
    m_columns = columns;
    relayout();
}

bool BookingCardGrid::busyAt(int index) const
{
    // A card with no id, or a grid with no busy set, is never busy.
    const std::optional<qint64> id = cardId(index);
    return m_busy && id && m_busy->contains(*id);
}

QList<QRect> BookingCardGrid::flow(const QList<int> &widths, int width, int lineHeight, int gapX, int gapY)
{
    QList<QRect> out;
    int x = 0;
    int y = 0;
    for (int w : widths) {
        // The x > 0 test gives an item wider than the whole width a line of its own instead of an
        // empty line before it. For example, widths {50, 60, 40} in 120 with a gap of 8 place
        // items at x 0 and 58, then x reaches 126, so the third item wraps to the next line.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + gapY;
        }
        // An item wider than the line is clipped to the line's width.
        out << QRect(x, y, std::min(w, width), lineHeight);
        x += w + gapX;
    }
    return out;
}

int BookingCardGrid::flowHeight(const QList<QRect> &rects)
{
    // bottom() is the last pixel row, so +1 gives a height. Lines only move down, so the last rect
    // lies on the lowest line.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

const BookingCardGrid::Layout &BookingCardGrid::layoutFor(int width) const
{
    if (const auto it = m_layouts.constFind(width); it != m_layouts.cend())
        return *it;
    // Once more than eight widths are stored, the whole cache is dropped before this width is
    // added.
    if (m_layouts.size() > 8)
        m_layouts.clear();
    // The returned reference points into the hash, so callers use it before another width is laid
    // out.
    Layout &layout = m_layouts[width];
    const int cols = std::max(1, m_columns);
    // For example, width 500 in 3 columns gives (500 - 32) / 3 = 156. max(1, …) keeps very narrow
    // widths from giving zero or negative cells.
    const int cellWidth = std::max(1, (width - kGap * (cols - 1)) / cols);
    int y = 0;
    const int n = cardCount();
    // Each row takes two passes: the first finds the tallest card, and the second gives every cell
    // of the row that height.
    for (int first = 0; first < n; first += cols) {
        int rowHeight = 0;
        const int last = std::min(n, first + cols);
        for (int i = first; i < last; ++i)
            rowHeight = std::max(rowHeight, cardHeight(i, cellWidth));
        for (int i = first; i < last; ++i)
            layout.cards << QRect((i - first) * (cellWidth + kGap), y, cellWidth, rowHeight);
        y += rowHeight + kGap;
    }
    // The gap after the last row is taken off, and no cards gives a height of 0.
    layout.height = n > 0 ? y - kGap : 0;
    return layout;
}

int BookingCardGrid::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize BookingCardGrid::sizeHint() const
{
    // Before the widget has a width, its height is measured at 400.
    return {400, heightForWidth(width() > 0 ? width() : 400)};
}

void BookingCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A height that differs from the layout at the new width makes the parent ask heightForWidth
    // again.
    if (layoutFor(width()).height != height())
        updateGeometry();
}

QRect BookingCardGrid::cardRect(int index) const
{
    const Layout &l = layoutFor(width());
    // An index outside the layout gives a null rect.
    return index >= 0 && index < l.cards.size() ? l.cards.at(index) : QRect();
}

QRect BookingCardGrid::menuRect(int index) const
{
    const QRect c = cardRect(index);
    return QRect(c.right() - kPad - kMenuSize + 6, c.top() + kPad - 4, kMenuSize, kMenuSize);
}

QRect BookingCardGrid::switchRect(int index) const
{
    const QRect c = cardRect(index);
    // The foot is kFootHeight tall and ends 12 px above the card's bottom edge. For example, a
    // bottom of 199 gives footTop 160 and a switch top of 160 + (28 - 20) / 2 = 164.
    const int footTop = c.bottom() - 12 - kFootHeight + 1;
    return QRect(c.right() - kPad - kSwitchSize.width() + 1, footTop + (kFootHeight - kSwitchSize.height()) / 2,
                 kSwitchSize.width(), kSwitchSize.height());
}

int BookingCardGrid::indexAt(const QPoint &pos) const
{
    const Layout &l = layoutFor(width());
    // Gaps between cards match no rect and give -1.
    for (int i = 0; i < l.cards.size(); ++i)
        if (l.cards.at(i).contains(pos))
            return i;
    return -1;
}

void BookingCardGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Layout &l = layoutFor(width());
    // Only cards that touch the dirty region are painted again.
    for (int i = 0; i < l.cards.size(); ++i)
        if (l.cards.at(i).intersects(event->rect()))
            paintCard(p, i, l.cards.at(i));
}

void BookingCardGrid::paintFrame(QPainter &p, const QRect &box, bool active) const
{
    const auto &scheme = AppTheme::scheme();
    p.save();
    // Off cards are drawn at 62% opacity. The save is left open for the caller.
    p.setOpacity(active ? 1.0 : 0.62);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.setBrush(scheme.surfaceContainerLowest);
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void BookingCardGrid::paintMenu(QPainter &p, int index) const
{
    kit::paintIcon(&p, QRectF(menuRect(index)).adjusted(4, 4, -4, -4), kit::Icon::kbMore,
                   AppTheme::scheme().onSurfaceVariant);
}

int BookingCardGrid::paintFootState(QPainter &p, int index, const QString &label) const
{
    const auto &scheme = AppTheme::scheme();
    const bool active = cardActive(index);
    const QRect sw = switchRect(index);
    const int footTop = cardRect(index).bottom() - 12 - kFootHeight + 1;
    const QFont stateFont = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const int stateWidth = QFontMetrics(stateFont).horizontalAdvance(label);
    p.save();
    if (busyAt(index)) {
        // A quarter arc in place of the switch while its request runs.
        p.setPen(QPen(scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, and the 16 px square sits at the right edge
        // of the switch.
        p.drawArc(QRectF(sw.right() - 16, sw.center().y() - 8, 16, 16), 90 * 16, 270 * 16);
    } else {
        p.setFont(stateFont);
        p.setPen(active ? scheme.primary : scheme.onSurfaceVariant);
        p.drawText(QRect(sw.left() - 8 - stateWidth, footTop, stateWidth, kFootHeight),
                   Qt::AlignRight | Qt::AlignVCenter, label);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? scheme.primary : scheme.surfaceContainerHighest);
        p.drawRoundedRect(sw, sw.height() / 2.0, sw.height() / 2.0);
        const int knob = sw.height() - 6;
        p.setBrush(active ? scheme.onPrimary : scheme.outline);
        // The knob is inset 3 px. With a 34×20 switch the knob is 14 px, at left + 17 when on and
        // left + 3 when off.
        p.drawEllipse(QRect(active ? sw.right() - 3 - knob + 1 : sw.left() + 3, sw.top() + 3, knob, knob));
    }
    p.restore();
    // The same edge is returned while busy, so the text on the left keeps its width when the
    // spinner replaces the label.
    return sw.left() - 8 - stateWidth - 8;
}

void BookingCardGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    // A busy card shows the arrow because a tap on it does nothing except at the menu.
    setCursor(i >= 0 && !busyAt(i) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void BookingCardGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int i = indexAt(pos);
    if (i < 0)
        return;
    // The menu is tested before the busy check, so a busy card's menu still opens.
    if (menuRect(i).contains(pos)) {
        Q_EMIT menuRequested(i, mapToGlobal(menuRect(i).bottomLeft()));
        return;
    }
    if (busyAt(i))
        return;
    // The hit area reaches 4 px past the switch on every side.
    if (switchRect(i).adjusted(-4, -4, 4, 4).contains(pos)) {
        // The wanted new state is emitted. The grid shows it only once cardActive returns it.
        Q_EMIT switchToggled(i, !cardActive(i));
        return;
    }
    Q_EMIT cardTapped(i);
}

bool BookingCardGrid::event(QEvent *event)
{
    // Tooltip events are always consumed, and an empty tip hides any tip already shown.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = indexAt(help->pos());
        QString tip;
        if (i >= 0)
            tip = menuRect(i).contains(help->pos()) ? QStringLiteral("更多") : cardTip(i, help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), kit::plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace booking
