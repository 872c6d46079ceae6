/*
 * A QLayout that places items left to right and starts a new row when the next item does not fit.
 * It uses separate horizontal and vertical gaps and aligns each row left, centred or right. The
 * layout owns its items and deletes them when it is destroyed. takeAt hands an item back to the
 * caller. arrange builds the rows from the given rect. With apply it places the items, and in
 * every case it returns the height used.
 */
#include "widgets/common/flow_layout.h"

#include <QWidget>

namespace kit {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing, Qt::Alignment align)
    : QLayout(parent), m_h(hSpacing), m_v(vSpacing), m_align(align)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
    m_items.clear();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    // The layout takes ownership of the item, and the destructor deletes it.
    m_items.append(item);
    // As the box layouts do: items that come or go are placed at the next
    // pass, not when the window is next resized.
    invalidate();
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// The minimum is the largest minimum of any one item, since each item can sit on a row of its own.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The hint puts every visible item on one row, with a gap between neighbours.
QSize FlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    int n = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        w += s.width() + (n++ ? m_h : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Row {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    // An item wider than the row gets the row's width; one whose height
    // follows its width (a nested flow, wrapping text) gets that height, so
    // it is not cut to the height of its one-line hint.
    const auto sizeOf = [&area](const QLayoutItem *item) {
        QSize s = item->sizeHint();
        if (s.width() > area.width() && area.width() > 0) {
            s.setWidth(area.width());
            if (item->hasHeightForWidth())
                s.setHeight(std::max(s.height(), item->heightForWidth(s.width())));
        }
        return s;
    };
    QList<Row> rows(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = sizeOf(item);
        Row &row = rows.last();
        // Example: an area 300 wide, m_h 8 and items 120 wide give 120 and then 248. The third
        // would need 376, so it starts a new row. An item on an empty row is always placed there,
        // even when it is too wide.
        const int needed = row.items.isEmpty() ? s.width() : row.width + m_h + s.width();
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(Row{});
            rows.last().items.append(item);
            rows.last().width = s.width();
            rows.last().height = s.height();
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = std::max(row.height, s.height());
    }
    int y = area.top();
    for (const Row &row : rows) {
        if (row.items.isEmpty())
            continue;
        if (apply) {
            int x = area.left();
            // QRect::right() is left + width − 1, hence the +1 to end flush with the edge.
            if (m_align & Qt::AlignRight)
                x = area.right() + 1 - row.width;
            else if (m_align & Qt::AlignHCenter)
                x = area.left() + (area.width() - row.width) / 2;
            for (QLayoutItem *item : row.items) {
                const QSize s = sizeOf(item);
                // Items shorter than the row are centred vertically in it.
                item->setGeometry(QRect(QPoint(x, y + (row.height - s.height()) / 2), s));
                x += s.width() + m_h;
            }
        }
        y += row.height + m_v;
    }
    // The gap added after the last row is taken off again. Example: two rows 30 high with m_v 8
    // give y = top + 76 and a height of 68. With no items the height is 0.
    const int used = y - area.top() - (y > area.top() ? m_v : 0);
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

} // namespace kit
