/*
 * Lays out dashboard content: RowGrid packs its shown children into rows whose column count comes
 * from a callback, and uses the same arithmetic whether it is only asked for a height or is
 * placing children. CardPair switches two cards between stacked and side by side at a width
 * threshold. RowGrid places again on resize, on a new order and whenever a child posts a layout
 * request, then tells its parent that its height may have changed.
 */
#include "features/dashboard/public/dashboard_layouts.h"

#include "theme/metrics.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace dashboard {

namespace {

constexpr int kGap = theme::space::lg;
// The width a grid assumes before it has one of its own.
constexpr int kUnplacedWidth = 600;

// An item's height at the given width, never below its minimum size hint; height-for-width items
// are asked directly, others fall back to their size hint.
int itemHeight(const QWidget *item, int width)
{
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(h, item->minimumSizeHint().height());
}

} // namespace

RowGrid::RowGrid(Columns columns, bool keepLastWidth, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_keepLastWidth(keepLastWidth)
{
    // The height-for-width policy makes parent layouts call heightForWidth, which runs place
    // without moving anything.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RowGrid::setOrder(const QList<QWidget *> &items)
{
    m_items.clear();
    for (QWidget *w : items) {
        if (w->parentWidget() != this)
            w->setParent(this);
        m_items.append(w);
    }
    place(width(), true);
    updateGeometry();
}

QList<QWidget *> RowGrid::shownItems() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : m_items) {
        if (w && !w->isHidden())
            out.append(w);
    }
    return out;
}

int RowGrid::columns() const
{
    return m_columns(width(), int(shownItems().size()));
}

int RowGrid::place(int width, bool apply) const
{
    const QList<QWidget *> items = shownItems();
    if (items.isEmpty() || width <= 0)
        return 0;
    // Clamped to one column so the divisions below can never divide by zero.
    const int columns = std::max(1, m_columns(width, int(items.size())));
    const int cell = (width - (columns - 1) * kGap) / columns;
    int y = 0;
    for (int start = 0; start < items.size(); start += columns) {
        const int count = std::min<int>(columns, int(items.size()) - start);
        // With m_keepLastWidth a short last row keeps the full-row cell width: 5 items in 3
        // columns put 2 items at cell width and leave the third slot empty; without it those 2
        // items share the whole width.
        const int slots = m_keepLastWidth ? columns : count;
        const int w = (width - (slots - 1) * kGap) / slots;
        int rowHeight = 0;
        for (int i = 0; i < count; ++i)
            rowHeight = std::max(rowHeight, itemHeight(items[start + i], m_keepLastWidth ? cell : w));
        if (apply) {
            for (int i = 0; i < count; ++i) {
                // The last item takes the pixels left over by the division.
                const int x = i * (w + kGap);
                const int itemWidth = (i == slots - 1) ? width - x : w;
                items[start + i]->setGeometry(x, y, itemWidth, rowHeight);
            }
        }
        y += rowHeight + kGap;
    }
    // The total leaves out the gap after the last row; an empty grid or a zero width gives 0.
    return y - kGap;
}

int RowGrid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize RowGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : kUnplacedWidth;
    return {w, heightForWidth(w)};
}

QSize RowGrid::minimumSizeHint() const
{
    // A zero minimum lets the parent shrink the grid freely; the real height comes from
    // heightForWidth.
    return {0, 0};
}

bool RowGrid::event(QEvent *event)
{
    // A child's size hint changed: place again and tell the parent.
    if (event->type() == QEvent::LayoutRequest) {
        place(width(), true);
        updateGeometry();
        return true;
    }
    return QWidget::event(event);
}

void RowGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}

CardPair::CardPair(QWidget *first, QWidget *second, int wideFrom, QWidget *parent)
    : QWidget(parent), m_wideFrom(wideFrom)
{
    m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(kGap);
    // The 11 to 9 stretch shares spare room along whichever direction the box currently has.
    m_box->addWidget(first, 11);
    m_box->addWidget(second, 9);
}

bool CardPair::sideBySide() const
{
    return m_box->direction() == QBoxLayout::LeftToRight;
}

void CardPair::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Side by side from m_wideFrom pixels on; the direction is set only when it changes.
    const auto direction = event->size().width() >= m_wideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_box->direction() != direction)
        m_box->setDirection(direction);
}

kit::Text *eyebrow(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, parent);
    return t;
}

} // namespace dashboard
