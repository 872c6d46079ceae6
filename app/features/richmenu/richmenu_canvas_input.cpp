// The canvas's pointer and keys: selecting, moving, resizing and drawing
// areas, band selection, hover and the keyboard commands.
#include "features/richmenu/richmenu_canvas.h"

#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/data/richmenu_tools.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

using namespace models;

namespace richmenu {

namespace {

// A press becomes a drag only after the pointer moves 3 view pixels, so a slightly shaky click
// stays a click.
constexpr double kDragStart = 3.0;
// updateOp divides this by the scale, so snapping reaches 8 pixels on screen at any zoom: at scale
// 0.25 that is 32 page units.
constexpr double kSnapViewPx = 8.0;

Qt::CursorShape handleCursor(RichMenuCanvas::Handle h)
{
    using H = RichMenuCanvas::Handle;
    switch (h) {
    case H::TL:
    case H::BR: return Qt::SizeFDiagCursor;
    case H::TR:
    case H::BL: return Qt::SizeBDiagCursor;
    case H::T:
    case H::B: return Qt::SizeVerCursor;
    case H::L:
    case H::R: return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

// A press only decides which gesture is pending; nothing changes shape until mouseMoveEvent passes
// the drag threshold. The checks run in order: a handle, draw mode, empty space (a band), a
// shift-click, then a plain press on an area (a move).
void RichMenuCanvas::mousePressEvent(QMouseEvent *event)
{
    // buttons() must equal exactly the left button, so a press while another button is held is
    // ignored.
    if (event->buttons() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF view = event->position();
    m_pressView = view;
    m_pressReal = toReal(view);
    m_current = m_pressReal;
    m_shiftAtPress = event->modifiers().testFlag(Qt::ShiftModifier);
    m_collapse = false;
    m_pending = Op::None;
    m_hit.reset();
    // The snapshot comes before any selection callback, since the owner may pass new input and
    // replace m_in.
    m_selAtPress = validSelection();

    // Handles are tested first, so a handle lying just outside its area's box still resizes.
    if (const auto h = hitHandle(view)) {
        m_handle = h;
        m_pending = Op::Resize;
        return;
    }
    m_hit = hitArea(m_pressReal);
    // Drawing wins even over an existing area; m_hit is kept so that a click without a drag
    // selects that area on release.
    if (m_in.drawMode && !m_in.locked && onAreaDrawn) {
        m_pending = Op::Draw;
        return;
    }
    if (!m_hit) {
        // A shift band adds to the press-time selection; a plain band clears the selection at once
        // and starts from nothing.
        m_bandBase = m_shiftAtPress ? m_selAtPress : QList<int>{};
        if (!m_shiftAtPress && !m_selAtPress.isEmpty() && onSelectionChanged)
            onSelectionChanged({});
        m_pending = Op::Band;
        return;
    }
    // A shift-click toggles the area in or out of the selection and starts no gesture, so it never
    // drags.
    if (m_shiftAtPress) {
        QList<int> sel = m_selAtPress;
        if (sel.contains(*m_hit))
            sel.removeAll(*m_hit);
        else
            sel.append(*m_hit);
        if (onSelectionChanged)
            onSelectionChanged(sel);
        m_pending = Op::None;
        return;
    }
    // An unselected area becomes the whole selection; pressing one of several selected areas keeps
    // them all for a group move, and m_collapse records that a release without a drag should
    // narrow the selection to this one.
    if (!m_selAtPress.contains(*m_hit)) {
        m_selAtPress = {*m_hit};
        if (onSelectionChanged)
            onSelectionChanged(m_selAtPress);
    } else if (m_selAtPress.size() > 1) {
        m_collapse = true;
    }
    // A locked canvas still selects but never moves.
    m_pending = m_in.locked ? Op::None : Op::Move;
}

void RichMenuCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF view = event->position();
    if (m_pending == Op::None && m_active == Op::None) {
        hover(view);
        return;
    }
    m_current = toReal(view);
    if (m_active == Op::None) {
        // Below the threshold the press stays a pending click.
        if (QLineF(view, m_pressView).length() < kDragStart)
            return;
        start();
        // start cancels the gesture when none of the press-time indices is valid.
        if (m_active == Op::None)
            return;
        // Hover fills go away with the start: one full repaint.
        updateOp();
        m_lastDirty = dirtyRegion();
        QWidget::update();
        return;
    }
    updateOp();
    // Only what moved: the old and the new box with its handles and tag, and
    // the guides; the rest of the page stays as painted.
    const QRegion now = dirtyRegion();
    // The old region is added as well, so the box's previous spot is erased.
    QWidget::update(now | m_lastDirty);
    m_lastDirty = now;
}

// For a move or resize, covers the union box of the dragged areas in the live copy; for a band or
// draw, the press-to-pointer box, snapped exactly as drawing snaps it. With no live copy or no
// gesture, the whole widget is dirty. Each guide gets a 4 px strip across the page.
QRegion RichMenuCanvas::dirtyRegion() const
{
    const QRectF page = pageRect();
    const auto around = [](const QRectF &r) {
        // Handles and frames reach a few pixels out; the coordinate tag sits
        // above or below and may be wider than the box.
        return r.adjusted(-14, -52, std::max(14.0, 300 - r.width()), 52).toAlignedRect();
    };
    QRegion region;
    switch (m_active) {
    case Op::Move:
    case Op::Resize: {
        if (!m_live)
            return QRegion(rect());
        RichMenuAreas dragged;
        for (int i : m_dragIndices) {
            if (i < m_live->size())
                dragged.append(m_live->at(i));
        }
        const RmBox u = RmBox::unionOf(dragged);
        region += around(QRectF(toView(QPointF(u.left, u.top)), toView(QPointF(u.right, u.bottom))));
        break;
    }
    case Op::Band:
    case Op::Draw: {
        const RmBox b = realBox(m_pressReal, m_current, m_active == Op::Draw && m_in.snap);
        region += around(QRectF(toView(QPointF(b.left, b.top)), toView(QPointF(b.right, b.bottom))));
        break;
    }
    case Op::None: return QRegion(rect());
    }
    for (int x : m_xGuides) {
        const double vx = m_origin.x() + x * m_scale;
        region += QRectF(vx - 2, page.top() - 1, 4, page.height() + 2).toAlignedRect();
    }
    for (int y : m_yGuides) {
        const double vy = m_origin.y() + y * m_scale;
        region += QRectF(page.left() - 1, vy - 2, page.width() + 2, 4).toAlignedRect();
    }
    return region;
}

void RichMenuCanvas::start()
{
    // A real drag never narrows the selection on release.
    m_collapse = false;
    m_active = m_pending;
    if (m_active == Op::Move || m_active == Op::Resize) {
        // Each updateOp rebuilds the live copy from this start list plus the total offset, so
        // steps never accumulate rounding.
        m_startAreas = m_in.areas;
        m_dragIndices.clear();
        for (int i : std::as_const(m_selAtPress)) {
            if (i < m_startAreas.size())
                m_dragIndices.append(i);
        }
        if (m_dragIndices.isEmpty()) {
            m_active = Op::None;
            return;
        }
        if (m_active == Op::Move)
            setCursor(Qt::ClosedHandCursor);
    }
}

// d is the pointer's whole offset since the press, in page units.
void RichMenuCanvas::updateOp()
{
    const QPointF d = m_current - m_pressReal;
    const double distance = kSnapViewPx / m_scale;
    const int ph = pageHeight();
    switch (m_active) {
    case Op::Resize: {
        // hitHandle offers handles only for a single selected area, so the first drag index is
        // that area.
        const int index = m_dragIndices.first();
        RichMenuAreas others = m_startAreas;
        // The resized area is left out of the snap targets so it cannot snap to itself.
        others.removeAt(index);
        using H = Handle;
        const Handle h = *m_handle;
        // Flags for the moving edges in the order left, top, right, bottom: TR moves the top and
        // right edges.
        const RmEdges edges{h == H::TL || h == H::L || h == H::BL, h == H::TL || h == H::T || h == H::TR,
                            h == H::TR || h == H::R || h == H::BR, h == H::BL || h == H::B || h == H::BR};
        const SnapResize r = snapResize(m_startAreas.at(index), edges, ph, others, d.x(), d.y(), distance, m_in.snap);
        RichMenuAreas live = m_startAreas;
        live[index] = r.area;
        m_live = live;
        m_xGuides = r.xGuides;
        m_yGuides = r.yGuides;
        break;
    }
    case Op::Move: {
        RichMenuAreas moving;
        RichMenuAreas others;
        for (int i = 0; i < int(m_startAreas.size()); ++i)
            (m_dragIndices.contains(i) ? moving : others).append(m_startAreas.at(i));
        // The moving areas snap as one union box against the others, and the resulting dx and dy
        // are applied to each of them.
        const SnapResult r = snapMove(RmBox::unionOf(moving), ph, others, m_in.snap, d.x(), d.y(), distance);
        m_live = moveAreasBy(m_startAreas, m_dragIndices, r.dx, r.dy, ph);
        m_xGuides = r.xGuides;
        m_yGuides = r.yGuides;
        break;
    }
    case Op::Band: {
        // The band tests the owner's areas. Touched areas are appended after the base, and the
        // callback fires only when the result differs from the current selection.
        const QList<int> touched = areasInBox(m_in.areas, realBox(m_pressReal, m_current, false));
        QList<int> sel = m_bandBase;
        for (int i : touched) {
            if (!sel.contains(i))
                sel.append(i);
        }
        if (sel != validSelection() && onSelectionChanged)
            onSelectionChanged(sel);
        break;
    }
    case Op::Draw:
    case Op::None: break;
    }
}

// A started gesture is finished; a draw-mode click without a drag selects the area under it or
// clears the selection; a click on one of several selected areas narrows the selection to it.
// Hover is then recomputed at the release point so the cursor matches.
void RichMenuCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_active != Op::None) {
        finish();
    } else if (m_pending == Op::Draw) {
        if (m_hit) {
            if (onSelectionChanged)
                onSelectionChanged({*m_hit});
        } else if (!validSelection().isEmpty() && onSelectionChanged) {
            onSelectionChanged({});
        }
    } else if (m_collapse && m_hit && onSelectionChanged) {
        onSelectionChanged({*m_hit});
    }
    reset();
    hover(event->position());
}

void RichMenuCanvas::finish()
{
    switch (m_active) {
    case Op::Move:
    case Op::Resize:
        if (m_live && !areaListsEqual(*m_live, m_in.areas) && onAreasChanged) {
            // Copied before the call, because the owner may restart the canvas from the callback,
            // which drops m_live.
            const RichMenuAreas live = *m_live;
            QString label;
            if (m_active == Op::Resize)
                label = QStringLiteral("縮放區塊");
            else if (m_dragIndices.size() == 1)
                label = QStringLiteral("移動區塊");
            else
                label = QStringLiteral("移動 %1 個區塊").arg(m_dragIndices.size());
            onAreasChanged(live, label, std::nullopt);
        }
        break;
    case Op::Draw: {
        const RmBox box = realBox(m_pressReal, m_current, m_in.snap);
        // A box below kRmMinSide on either side is dropped without a report; the new area comes
        // from newAreaFor with its geometry replaced by the box.
        if (box.width() >= kRmMinSide && box.height() >= kRmMinSide && onAreaDrawn) {
            const RichMenuArea a = newAreaFor(m_in.size, m_in.areas)
                                       .copyWith({.x = box.left, .y = box.top, .w = box.width(), .h = box.height()});
            onAreaDrawn(a);
        }
        break;
    }
    case Op::Band:
    case Op::None: break;
    }
}

// Clears only the gesture; the press-time fields stay until the next press sets them again.
void RichMenuCanvas::reset()
{
    const bool wasMove = m_active == Op::Move;
    m_pending = Op::None;
    m_active = Op::None;
    m_live.reset();
    m_startAreas.clear();
    m_handle.reset();
    m_xGuides.clear();
    m_yGuides.clear();
    m_collapse = false;
    // The closed-hand cursor from a move gives way to the hover cursor.
    if (wasMove)
        setCursor(m_cursor);
    m_lastDirty = QRegion();
    QWidget::update();
}

void RichMenuCanvas::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered.reset();
        QWidget::update();
    }
}

void RichMenuCanvas::hover(QPointF view)
{
    const QPointF real = toReal(view);
    const auto area = hitArea(real);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    // The cursor is chosen in order: a handle, the draw-mode crosshair anywhere on the page, then
    // an area (a pointing hand when locked, move arrows otherwise).
    if (const auto h = hitHandle(view))
        cursor = handleCursor(*h);
    else if (m_in.drawMode && !m_in.locked && real.x() >= 0 && real.x() <= kRichMenuWidth && real.y() >= 0
             && real.y() <= pageHeight())
        cursor = Qt::CrossCursor;
    else if (area)
        cursor = m_in.locked ? Qt::PointingHandCursor : Qt::SizeAllCursor;
    setHover(cursor, area);
}

void RichMenuCanvas::setHover(Qt::CursorShape cursor, std::optional<int> index)
{
    // An unchanged cursor and hover index cause no repaint, which keeps paintCount steady.
    if (cursor == m_cursor && index == m_hovered)
        return;
    if (cursor != m_cursor) {
        m_cursor = cursor;
        setCursor(cursor);
    }
    m_hovered = index;
    QWidget::update();
}

// ---- keys

bool RichMenuCanvas::event(QEvent *e)
{
    // Tab selects the next area here instead of moving the focus.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Tab is ignored first, so acceptance by keyPressEvent is the signal; when it is not
            // handled (no areas, or with Ctrl), Qt moves the focus as usual.
            k->ignore();
            keyPressEvent(k);
            if (k->isAccepted())
                return true;
        }
    }
    return QWidget::event(e);
}

void RichMenuCanvas::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool mod = mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const int key = event->key();
    const QList<int> sel = validSelection();
    const int count = int(m_in.areas.size());
    const auto handled = [&] { event->accept(); };

    // Escape leaves draw mode first, then clears the selection, and otherwise passes the key on.
    if (key == Qt::Key_Escape) {
        if (m_in.drawMode) {
            if (onDrawModeChanged)
                onDrawModeChanged(false);
            return handled();
        }
        if (!sel.isEmpty()) {
            if (onSelectionChanged)
                onSelectionChanged({});
            return handled();
        }
        return event->ignore();
    }
    if (mod && key == Qt::Key_A) {
        QList<int> all;
        for (int i = 0; i < count; ++i)
            all.append(i);
        if (onSelectionChanged)
            onSelectionChanged(all);
        return handled();
    }
    // Select-all and Tab work even when locked; the editing keys come after the lock check.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !mod && count > 0) {
        const bool back = key == Qt::Key_Backtab || shift;
        const int from = sel.isEmpty() ? (back ? 0 : -1) : sel.last();
        // The double modulo keeps the result in range for negatives: with three areas and none
        // selected, going back starts from 0 and gives (-1 % 3 + 3) % 3 = 2, the last area; going
        // forward from 2 gives 0.
        const int next = ((from + (back ? -1 : 1)) % count + count) % count;
        if (onSelectionChanged)
            onSelectionChanged({next});
        return handled();
    }
    if (m_in.locked)
        return event->ignore();
    if (key == Qt::Key_V && !mod) {
        if (onDrawModeChanged)
            onDrawModeChanged(false);
        return handled();
    }
    // R enters draw mode only when drawing is possible, that is when onAreaDrawn is set.
    if (key == Qt::Key_R && !mod && onAreaDrawn) {
        if (onDrawModeChanged)
            onDrawModeChanged(true);
        return handled();
    }
    if (sel.isEmpty())
        return event->ignore();
    if (mod && key == Qt::Key_D) {
        if (onDuplicate)
            onDuplicate();
        return handled();
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (onDelete)
            onDelete(sel);
        return handled();
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // With snapping on, arrows move 10 units (50 with shift); with it off, 1 unit (10 with
        // shift).
        const int step = m_in.snap ? (shift ? 50 : 10) : (shift ? 10 : 1);
        const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        const RichMenuAreas moved = moveAreasBy(m_in.areas, sel, dx, dy, pageHeight());
        // A nudge that leaves the areas unchanged reports nothing.
        if (!areaListsEqual(moved, m_in.areas) && onAreasChanged)
            onAreasChanged(moved, QStringLiteral("微調位置"), QStringLiteral("nudge"));
        return handled();
    }
    event->ignore();
}

} // namespace richmenu
