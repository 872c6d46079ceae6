/*
 * Supplies a QValidator that caps input by Unicode code points (optionally filtering to key
 * characters) and an abstract QListView of fixed-height rows reordered by dragging a handle. The
 * view sizes itself to exactly rowCount × rowHeight and refits when the model resets or rows are
 * inserted or removed. A press on a handle starts a drag that tracks the nearest gap between rows.
 * On release it emits moved(from, to) unless that gap borders the dragged row. A press and release
 * on the same row outside the handle calls rowClicked instead. Subclasses supply handleRect and
 * rowClicked.
 */
#include "features/booking/kit/booking_reorder_list.h"

#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace booking {

// A surrogate pair counts as one: "a" followed by an emoji is 3 UTF-16 units, the pair is stepped
// over together, and the result is 2. An unpaired surrogate counts as one.
int codePointCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

CodePointLimit::CodePointLimit(int maximum, bool keyChars, QObject *parent)
    : QValidator(parent), m_maximum(maximum), m_keyChars(keyChars)
{
}

QValidator::State CodePointLimit::validate(QString &input, int &pos) const
{
    // Drops every character outside a–z, 0–9 and "_" and moves the cursor back by those removed
    // before it. For "aBc" with pos 2 the result is "ac" with pos 1.
    if (m_keyChars) {
        QString kept;
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
            if (ok)
                kept.append(c);
            if (i < pos && ok)
                ++keptPos;
        }
        input = kept;
        pos = keptPos;
    }
    // Example: maximum 5, "abcdef" with the cursor at 6 gives excess 1, so the "f" just before the
    // cursor is removed.
    int excess = codePointCount(input) - m_maximum;
    // What was just typed or pasted stands before the cursor: cut it there.
    while (excess > 0 && pos > 0) {
        const int width = pos >= 2 && input.at(pos - 1).isLowSurrogate() && input.at(pos - 2).isHighSurrogate() ? 2 : 1;
        input.remove(pos - width, width);
        pos -= width;
        --excess;
    }
    // If the cursor reaches the start while still over the limit, the rest comes off the end,
    // taking a trailing pair as one unit.
    while (excess > 0 && !input.isEmpty()) {
        const int width = input.size() >= 2 && input.back().isLowSurrogate() ? 2 : 1;
        input.chop(width);
        --excess;
    }
    pos = std::min<int>(pos, int(input.size()));
    // Always Acceptable: the input has already been cut to fit, so no edit is ever refused.
    return Acceptable;
}

// Starts at height zero until setModel fits it to the rows. Scrollbars are off because the view is
// always exactly as tall as its rows.
ReorderListView::ReorderListView(int rowHeight, QWidget *parent) : QListView(parent), m_rowHeight(rowHeight)
{
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setDragEnabled(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void ReorderListView::setRowHeight(int height)
{
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    // The delegate reads the new height; the layout asks again.
    scheduleDelayedItemsLayout();
    fitHeight();
}

// Turning reordering off in mid-drag drops the drag without emitting moved.
void ReorderListView::setReorderEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled && m_dragRow) {
        m_dragRow.reset();
        viewport()->unsetCursor();
    }
    viewport()->update();
}

QRect ReorderListView::rowRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

void ReorderListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &ReorderListView::fitHeight);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ReorderListView::fitHeight);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ReorderListView::fitHeight);
    }
    fitHeight();
}

QSize ReorderListView::sizeHint() const
{
    return {320, model() ? model()->rowCount() * m_rowHeight : 0};
}

QSize ReorderListView::minimumSizeHint() const
{
    return {200, sizeHint().height()};
}

void ReorderListView::fitHeight()
{
    setFixedHeight(sizeHint().height());
}

// Rounds to the nearest row boundary. With rowHeight 40, y 59 gives (59+20)/40 = 1 and y 60 gives
// 2. The result is clamped to 0..rows, and max(1, …) avoids dividing by zero when the height is
// zero.
int ReorderListView::gapAt(int y) const
{
    const int rows = model() ? model()->rowCount() : 0;
    return std::clamp((y + m_rowHeight / 2) / std::max(1, m_rowHeight), 0, rows);
}

// Every press clears the pending click. A handle press starts a drag only while enabled and
// returns either way, so it never becomes a row click. Any other press remembers its row for
// mouseReleaseEvent.
void ReorderListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    m_pressRow.reset();
    if (event->button() != Qt::LeftButton || !i.isValid())
        return;
    if (handleRect(visualRect(i)).contains(pos)) {
        if (m_enabled) {
            m_dragRow = i.row();
            m_gap = i.row();
            viewport()->setCursor(Qt::ClosedHandCursor);
            viewport()->update();
        }
        return;
    }
    m_pressRow = i.row();
}

// While dragging, repaints only when the gap changes; otherwise shows the open-hand cursor over a
// handle.
void ReorderListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragRow) {
        const int gap = gapAt(pos.y());
        if (gap != m_gap) {
            m_gap = gap;
            viewport()->update();
        }
        return;
    }
    const QModelIndex i = indexAt(pos);
    if (m_enabled && i.isValid() && handleRect(visualRect(i)).contains(pos))
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

// Gaps from and from+1 lie on either side of the dragged row, so dropping there would leave the
// order unchanged and nothing is emitted. Dragging row 2 to gap 0 emits moved(2, 0); dropping it
// at gap 3 emits nothing.
void ReorderListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragRow) {
        const int from = *m_dragRow;
        const int to = gapAt(pos.y());
        m_dragRow.reset();
        viewport()->setCursor(Qt::OpenHandCursor);
        viewport()->update();
        if (m_enabled && to != from && to != from + 1)
            Q_EMIT moved(from, to);
        return;
    }
    const QModelIndex i = indexAt(pos);
    const std::optional<int> pressed = m_pressRow;
    m_pressRow.reset();
    // A click needs the press and the release on the same row; pressing on one row and releasing
    // on another does nothing.
    if (event->button() == Qt::LeftButton && i.isValid() && pressed == i.row())
        rowClicked(i.row(), pos);
}

// Draws the drop indicator over the rows: a 2px line with a dot at the gap's y. The y is clamped
// so the indicator at gap 0 or the last gap stays inside the viewport. Nothing is drawn when the
// gap would not move the row.
void ReorderListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!m_dragRow || m_gap == *m_dragRow || m_gap == *m_dragRow + 1)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = theme::AppTheme::scheme().primary;
    const int y = std::clamp(m_gap * m_rowHeight, 1, std::max(1, viewport()->height() - 2));
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(8, y), QPointF(viewport()->width() - 8, y));
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, y), 3.5, 3.5);
}

} // namespace booking
