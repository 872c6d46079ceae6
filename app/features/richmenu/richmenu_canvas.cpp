#include "features/richmenu/richmenu_canvas.h"

#include "features/richmenu/data/richmenu_image.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/data/richmenu_tools.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QFutureWatcher>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

constexpr double kDragStart = 3.0;
constexpr double kSnapViewPx = 8.0;
constexpr double kHandleHit = 9.0;
constexpr double kSideHandleMin = 48.0;
const QColor kGuide(0xE5, 0x39, 0x8F);

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QPointF handlePoint(const QRectF &r, RichMenuCanvas::Handle h)
{
    static const double f[8][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    const int i = int(h);
    return {r.left() + f[i][0] * r.width(), r.top() + f[i][1] * r.height()};
}

bool isSide(RichMenuCanvas::Handle h)
{
    using H = RichMenuCanvas::Handle;
    return h == H::T || h == H::R || h == H::B || h == H::L;
}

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

RichMenuCanvas::RichMenuCanvas(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Turns the loading spinner; runs only while the spinner shows.
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(40);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 18) % 360;
        const QRectF page = pageRect();
        QWidget::update(QRectF(page.center() - QPointF(14, 14), QSizeF(28, 28)).toAlignedRect());
    });
    theme::whenThemeChanges(this, [this] {
        m_backgroundDirty = true;
        m_chips.clear();
        ++m_chipGeneration;
        QWidget::update();
    });
}

QSize RichMenuCanvas::sizeHint() const
{
    return {900, 640};
}

int RichMenuCanvas::pageHeight() const
{
    return richMenuHeight(m_in.size);
}

void RichMenuCanvas::setInput(const Input &input)
{
    const bool imageChanged = input.imageBytes.has_value() != m_in.imageBytes.has_value()
        || (input.imageBytes && m_in.imageBytes && input.imageBytes->constData() != m_in.imageBytes->constData()
            && *input.imageBytes != *m_in.imageBytes);
    const bool sizeChanged = input.size != m_in.size;
    const bool areasChanged = !areaListsEqual(input.areas, m_in.areas);
    const bool loadingChanged = input.imageLoading != m_in.imageLoading;
    const bool same = !imageChanged && !sizeChanged && !areasChanged && !loadingChanged
        && input.selected == m_in.selected && input.locked == m_in.locked && input.drawMode == m_in.drawMode
        && input.snap == m_in.snap && input.errorAreas == m_in.errorAreas && input.warningAreas == m_in.warningAreas
        && input.currentPage == m_in.currentPage && input.pageNames == m_in.pageNames;
    if (same)
        return;
    m_in = input;
    if (areasChanged && m_active == Op::None) {
        m_live.reset();
        m_startAreas.clear();
    }
    if (m_hovered && *m_hovered >= m_in.areas.size())
        m_hovered.reset();
    if (sizeChanged)
        layoutScale();
    if (imageChanged || sizeChanged || loadingChanged)
        rebuildBackground();
    QWidget::update();
}

void RichMenuCanvas::restart()
{
    if (m_active == Op::Move)
        setCursor(Qt::ArrowCursor);
    m_pending = Op::None;
    m_active = Op::None;
    m_live.reset();
    m_startAreas.clear();
    m_dragIndices.clear();
    m_handle.reset();
    m_hit.reset();
    m_selAtPress.clear();
    m_bandBase.clear();
    m_xGuides.clear();
    m_yGuides.clear();
    m_collapse = false;
    m_hovered.reset();
    m_lastDirty = QRegion();
    if (m_cursor != Qt::ArrowCursor) {
        m_cursor = Qt::ArrowCursor;
        setCursor(m_cursor);
    }
    QWidget::update();
}

const RichMenuAreas &RichMenuCanvas::shownAreas() const
{
    return m_live ? *m_live : m_in.areas;
}

QList<int> RichMenuCanvas::validSelection() const
{
    QList<int> out;
    for (int i : m_in.selected) {
        if (i >= 0 && i < m_in.areas.size())
            out.append(i);
    }
    return out;
}

// ---- geometry

void RichMenuCanvas::layoutScale()
{
    const double usableW = std::max(80.0, double(width()) - 2 * kMargin);
    const double usableH = std::max(60.0, double(height()) - 2 * kMargin);
    const int ph = pageHeight();
    double s = usableW / kRichMenuWidth;
    if (ph * s > usableH)
        s = usableH / ph;
    const bool changed = !qFuzzyCompare(s, m_scale);
    m_scale = s;
    const double boxW = kRichMenuWidth * s + 2 * kMargin;
    const double boxH = ph * s + 2 * kMargin;
    m_origin = QPointF(std::floor((width() - boxW) / 2) + kMargin, std::floor((height() - boxH) / 2) + kMargin);
    if (changed)
        m_backgroundDirty = true;
}

QPointF RichMenuCanvas::toView(QPointF real) const
{
    return m_origin + real * m_scale;
}

QPointF RichMenuCanvas::toReal(QPointF view) const
{
    return (view - m_origin) / m_scale;
}

QRectF RichMenuCanvas::viewRect(const RichMenuArea &a) const
{
    return QRectF(toView(QPointF(a.x, a.y)), toView(QPointF(a.x + a.w, a.y + a.h)));
}

QRectF RichMenuCanvas::pageRect() const
{
    return QRectF(m_origin, QSizeF(kRichMenuWidth * m_scale, pageHeight() * m_scale));
}

RmBox RichMenuCanvas::realBox(QPointF a, QPointF b, bool snap) const
{
    const int ph = pageHeight();
    const auto cx = [](double v) { return std::clamp(v, 0.0, double(kRichMenuWidth)); };
    const auto cy = [ph](double v) { return std::clamp(v, 0.0, double(ph)); };
    const double l = std::min(cx(a.x()), cx(b.x()));
    const double r = std::max(cx(a.x()), cx(b.x()));
    const double t = std::min(cy(a.y()), cy(b.y()));
    const double btm = std::max(cy(a.y()), cy(b.y()));
    const auto round = [snap](double v) { return snap ? snap10(v) : int(std::round(v)); };
    RmBox box{round(l), round(t), round(r), round(btm)};
    box.right = std::clamp(box.right, 0, kRichMenuWidth);
    box.bottom = std::clamp(box.bottom, 0, ph);
    return box;
}

std::optional<RichMenuCanvas::Handle> RichMenuCanvas::hitHandle(QPointF view) const
{
    const QList<int> sel = validSelection();
    if (m_in.locked || sel.size() != 1)
        return std::nullopt;
    const RichMenuAreas &areas = shownAreas();
    if (sel.first() >= areas.size())
        return std::nullopt;
    const QRectF r = viewRect(areas.at(sel.first()));
    const bool small = r.width() < kSideHandleMin || r.height() < kSideHandleMin;
    for (int i = 0; i < 8; ++i) {
        const Handle h = Handle(i);
        if (small && isSide(h))
            continue;
        const QPointF p = handlePoint(r, h);
        if (std::abs(view.x() - p.x()) <= kHandleHit && std::abs(view.y() - p.y()) <= kHandleHit)
            return h;
    }
    return std::nullopt;
}

std::optional<int> RichMenuCanvas::hitArea(QPointF real) const
{
    const RichMenuAreas &areas = shownAreas();
    const auto contains = [&](int i) {
        const RichMenuArea &a = areas.at(i);
        return a.x <= real.x() && real.x() <= a.x + a.w && a.y <= real.y() && real.y() <= a.y + a.h;
    };
    const QList<int> sel = validSelection();
    for (qsizetype k = sel.size() - 1; k >= 0; --k) {
        if (sel.at(k) < areas.size() && contains(sel.at(k)))
            return sel.at(k);
    }
    for (int i = int(areas.size()) - 1; i >= 0; --i) {
        if (contains(i))
            return i;
    }
    return std::nullopt;
}

// ---- pointer

void RichMenuCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutScale();
}

void RichMenuCanvas::mousePressEvent(QMouseEvent *event)
{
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
    m_selAtPress = validSelection();

    if (const auto h = hitHandle(view)) {
        m_handle = h;
        m_pending = Op::Resize;
        return;
    }
    m_hit = hitArea(m_pressReal);
    if (m_in.drawMode && !m_in.locked && onAreaDrawn) {
        m_pending = Op::Draw;
        return;
    }
    if (!m_hit) {
        m_bandBase = m_shiftAtPress ? m_selAtPress : QList<int>{};
        if (!m_shiftAtPress && !m_selAtPress.isEmpty() && onSelectionChanged)
            onSelectionChanged({});
        m_pending = Op::Band;
        return;
    }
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
    if (!m_selAtPress.contains(*m_hit)) {
        m_selAtPress = {*m_hit};
        if (onSelectionChanged)
            onSelectionChanged(m_selAtPress);
    } else if (m_selAtPress.size() > 1) {
        m_collapse = true;
    }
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
        if (QLineF(view, m_pressView).length() < kDragStart)
            return;
        start();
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
    QWidget::update(now | m_lastDirty);
    m_lastDirty = now;
}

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
    m_collapse = false;
    m_active = m_pending;
    if (m_active == Op::Move || m_active == Op::Resize) {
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

void RichMenuCanvas::updateOp()
{
    const QPointF d = m_current - m_pressReal;
    const double distance = kSnapViewPx / m_scale;
    const int ph = pageHeight();
    switch (m_active) {
    case Op::Resize: {
        const int index = m_dragIndices.first();
        RichMenuAreas others = m_startAreas;
        others.removeAt(index);
        using H = Handle;
        const Handle h = *m_handle;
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
        const SnapResult r = snapMove(RmBox::unionOf(moving), ph, others, m_in.snap, d.x(), d.y(), distance);
        m_live = moveAreasBy(m_startAreas, m_dragIndices, r.dx, r.dy, ph);
        m_xGuides = r.xGuides;
        m_yGuides = r.yGuides;
        break;
    }
    case Op::Band: {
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
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !mod && count > 0) {
        const bool back = key == Qt::Key_Backtab || shift;
        const int from = sel.isEmpty() ? (back ? 0 : -1) : sel.last();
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
        const int step = m_in.snap ? (shift ? 50 : 10) : (shift ? 10 : 1);
        const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        const RichMenuAreas moved = moveAreasBy(m_in.areas, sel, dx, dy, pageHeight());
        if (!areaListsEqual(moved, m_in.areas) && onAreasChanged)
            onAreasChanged(moved, QStringLiteral("微調位置"), QStringLiteral("nudge"));
        return handled();
    }
    event->ignore();
}

// ---- painting

bool RichMenuCanvas::isCurrentTab(const RichMenuArea &area) const
{
    return area.action.isNoop()
        || (area.action.type == QLatin1String("page") && area.action.page == m_in.currentPage);
}

void RichMenuCanvas::rebuildBackground()
{
    m_backgroundDirty = true;
    m_pictureBroken = false;
    m_decoded = QImage();
    m_decoding = m_in.imageBytes.has_value();
    if (!m_decoding) {
        ++m_decodeGen;
        return;
    }
    // A page shown before at this scale comes back at once, so going
    // through the pages does not show each as a spinner first.
    const QSize box = (pageRect().size() * devicePixelRatioF()).toSize();
    for (qsizetype i = 0; i < m_fitted.size(); ++i) {
        const Fitted &f = m_fitted.at(i);
        if (f.box != box || f.bytes != *m_in.imageBytes)
            continue;
        ++m_decodeGen;  // an older decode still under way is not wanted now
        m_decoded = f.image;
        m_natural = f.natural;
        m_scaledFor = box;
        m_decoding = false;
        m_rescaling = false;
        m_fitted.move(i, 0);
        return;
    }
    decodePicture(false);
}

void RichMenuCanvas::keepFitted(const QByteArray &bytes, QSize box, const QImage &image, QSize natural)
{
    // Copies made for another scale will not be shown again.
    m_fitted.removeIf([&](const Fitted &f) { return f.box != box || f.bytes == bytes; });
    m_fitted.prepend({bytes, box, image, natural});
    qint64 kept = 0;
    for (qsizetype i = 0; i < m_fitted.size(); ++i) {
        kept += m_fitted.at(i).image.sizeInBytes();
        if (i > 0 && (i >= kFittedKept || kept > kFittedBytes)) {
            m_fitted.resize(i);
            break;
        }
    }
}

namespace {

struct FittedPicture
{
    QImage image;
    QSize natural;
};

// The picture fitted into box (device pixels), never enlarged.
FittedPicture fitPicture(const QByteArray &bytes, QSize box)
{
    QImage image = core::rmDisplayImage(QImage::fromData(bytes));
    if (image.isNull())
        return {};
    const QSize natural = image.size();
    const QSize fit = natural.scaled(box, Qt::KeepAspectRatio);
    if (!box.isEmpty() && fit.width() < natural.width())
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {image, natural};
}

} // namespace

void RichMenuCanvas::decodePicture(bool rescale)
{
    const int gen = ++m_decodeGen;
    const QSize box = (pageRect().size() * devicePixelRatioF()).toSize();
    m_rescaling = rescale;
    const QByteArray bytes = *m_in.imageBytes;
    auto *watcher = new QFutureWatcher<FittedPicture>(this);
    connect(watcher, &QFutureWatcher<FittedPicture>::finished, this, [this, watcher, gen, box, bytes] {
        watcher->deleteLater();
        if (gen != m_decodeGen)
            return;
        const FittedPicture fitted = watcher->result();
        m_decoded = fitted.image;
        m_natural = fitted.natural;
        m_scaledFor = box;
        m_pictureBroken = m_decoded.isNull();
        if (!m_decoded.isNull())
            keepFitted(bytes, box, m_decoded, m_natural);
        m_decoding = false;
        m_rescaling = false;
        m_backgroundDirty = true;
        QWidget::update();
    });
    watcher->setFuture(QtConcurrent::run([bytes, box] { return fitPicture(bytes, box); }));
}

QPixmap RichMenuCanvas::placeholder(const QString &text) const
{
    const auto &sc = AppTheme::scheme();
    const QRectF page = pageRect();
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((page.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(sc.surface);
    QPainter p(&pm);
    p.setPen(QPen(alpha(sc.outlineVariant, 0.5), 1));
    for (int x = 250; x <= 2250; x += 250)
        p.drawLine(QPointF(x * m_scale, 0), QPointF(x * m_scale, page.height()));
    for (int y = 250; y < pageHeight(); y += 250)
        p.drawLine(QPointF(0, y * m_scale), QPointF(page.width(), y * m_scale));
    const QString caption = text + QStringLiteral("・PNG / JPEG・%1 × %2・1 MB 內").arg(kRichMenuWidth).arg(pageHeight());
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double contentW = 16 + 6 + fm.horizontalAdvance(caption);
    const double room = page.width() - 24;
    const double shrink = contentW > room ? std::max(0.4, room / contentW) : 1.0;
    p.translate(page.width() - 12 - contentW * shrink, page.height() - 12 - 16 * shrink);
    p.scale(shrink, shrink);
    kit::paintIcon(&p, QRectF(0, 0, 16, 16), kit::Icon::cloudUpload, sc.onSurfaceVariant);
    p.setPen(sc.onSurfaceVariant);
    p.drawText(QRectF(22, 0, fm.horizontalAdvance(caption) + 2, 16), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return pm;
}

void RichMenuCanvas::paintEvent(QPaintEvent *)
{
    ++m_paints;
    const auto &sc = AppTheme::scheme();
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page = pageRect();

    if (m_backgroundDirty) {
        m_backgroundDirty = false;
        m_background = QPixmap();
        if (!m_decoded.isNull()) {
            // Made once per picture and scale; hover and drags reuse the pixmap.
            const qreal dpr = devicePixelRatioF();
            QPixmap pm((page.size() * dpr).toSize());
            pm.setDevicePixelRatio(dpr);
            pm.fill(sc.surface);
            QPainter bp(&pm);
            const QSizeF fit = QSizeF(m_natural).scaled(page.size(), Qt::KeepAspectRatio);
            const QSizeF shown = fit.width() > m_natural.width() ? QSizeF(m_natural) : fit;
            const QRectF target(QPointF((page.width() - shown.width()) / 2, (page.height() - shown.height()) / 2),
                                shown);
            // At another scale the copy at hand is stretched until the
            // worker thread brings one made for it.
            const QSize box = (page.size() * dpr).toSize();
            if (box != m_scaledFor && m_in.imageBytes && !m_rescaling)
                decodePicture(true);
            bp.drawImage(target, m_decoded);
            bp.end();
            m_background = pm;
        }
        const bool waiting = m_decoding || (m_in.imageLoading && !m_in.imageBytes);
        m_waitingGround = m_background.isNull() && waiting;
        if (m_waitingGround) {
            // A plain ground under the spinner, kept like a picture so the
            // areas over it are drawn once too.
            const qreal dpr = devicePixelRatioF();
            QPixmap pm((page.size() * dpr).toSize());
            pm.setDevicePixelRatio(dpr);
            pm.fill(sc.surfaceContainerHighest);
            m_background = pm;
        } else if (m_background.isNull()) {
            m_background = placeholder(m_pictureBroken ? QStringLiteral("背景圖無法顯示") : QStringLiteral("尚未上傳背景圖"));
        }
    }

    const bool hasPicture = m_in.imageBytes.has_value();
    const RichMenuAreas &areas = shownAreas();
    // Areas that can change from one paint to the next (selected, dragged,
    // hovered) are drawn over a kept layer of the background and all the
    // others, so a nudge or a drag repaints a few boxes instead of twenty
    // translucent ones.
    const QList<int> moving = liveAreas();
    updateLayer(page, areas, moving, hasPicture);
    p.drawPixmap(page.topLeft(), m_layer);
    if (m_waitingGround) {
        const QRectF spin(page.center() - QPointF(12, 12), QSizeF(24, 24));
        p.setPen(QPen(sc.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(spin.adjusted(2, 2, -2, -2), (90 - m_spinAngle) * 16, -270 * 16);
        if (!m_spinTimer->isActive())
            m_spinTimer->start();
    } else if (m_spinTimer->isActive()) {
        m_spinTimer->stop();
    }
    p.setPen(QPen(tk.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));

    p.save();
    p.setClipRect(page.adjusted(-1, -1, 1, 1));
    for (int i : moving)
        paintArea(p, i, areas.at(i), hasPicture);
    p.restore();

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kGuide, 1));
    for (int x : std::as_const(m_xGuides)) {
        const double vx = m_origin.x() + x * m_scale - 0.5;
        p.drawLine(QPointF(vx, page.top()), QPointF(vx, page.bottom()));
    }
    for (int y : std::as_const(m_yGuides)) {
        const double vy = m_origin.y() + y * m_scale - 0.5;
        p.drawLine(QPointF(page.left(), vy), QPointF(page.right(), vy));
    }
    p.setRenderHint(QPainter::Antialiasing);

    if (m_active == Op::Band) {
        const RmBox b = realBox(m_pressReal, m_current, false);
        const QRectF r(toView(QPointF(b.left, b.top)), toView(QPointF(b.right, b.bottom)));
        p.setPen(QPen(alpha(sc.primary, 0.8), 1));
        p.setBrush(alpha(sc.primary, 0.08));
        p.drawRect(r);
    }
    if (m_active == Op::Draw) {
        const RmBox b = realBox(m_pressReal, m_current, m_in.snap);
        const QRectF r(toView(QPointF(b.left, b.top)), toView(QPointF(b.right, b.bottom)));
        const QColor c = (b.width() < kRmMinSide || b.height() < kRmMinSide) ? sc.error : sc.primary;
        p.setPen(QPen(c, 1.5));
        p.setBrush(alpha(c, 0.14));
        p.drawRect(r);
        paintCoordTag(p, r,
                      QStringLiteral("X %1  Y %2  ·  %3 × %4").arg(b.left).arg(b.top).arg(b.width()).arg(b.height()));
    }
    paintSelection(p);
}

QList<int> RichMenuCanvas::liveAreas() const
{
    const RichMenuAreas &areas = shownAreas();
    QList<int> out = validSelection();
    if (m_active == Op::Move || m_active == Op::Resize) {
        for (int i : m_dragIndices) {
            if (!out.contains(i))
                out.append(i);
        }
    }
    if (m_hovered && m_active == Op::None && !out.contains(*m_hovered))
        out.append(*m_hovered);
    out.removeIf([&areas](int i) { return i < 0 || i >= areas.size(); });
    std::sort(out.begin(), out.end());
    return out;
}

void RichMenuCanvas::updateLayer(const QRectF &page, const RichMenuAreas &areas, const QList<int> &moving,
                                 bool hasPicture)
{
    LayerKey key;
    key.page = page;
    key.dpr = devicePixelRatioF();
    key.background = m_background.cacheKey();
    key.hasPicture = hasPicture;
    key.errorAreas = m_in.errorAreas;
    key.warningAreas = m_in.warningAreas;
    key.currentPage = m_in.currentPage;
    key.pageNames = m_in.pageNames;
    key.chipGeneration = m_chipGeneration;
    for (int i = 0; i < int(areas.size()); ++i) {
        if (!moving.contains(i)) {
            key.indices.append(i);
            key.areas.append(areas.at(i));
        }
    }
    if (!m_layer.isNull() && key == m_layerKey)
        return;
    // Fills and frames of one colour go in one path each, drawn on a worker
    // thread while this one waits: Qt splits every large translucent fill
    // across its thread pool unless it already runs there, and those
    // hand-offs cost more than the pixels when the machine is busy.
    QList<AreaLook> looks;
    QList<std::pair<QColor, QPainterPath>> fills;
    QList<std::pair<QPen, QPainterPath>> frames;
    const auto pathFor = [](auto &groups, const auto &style) -> QPainterPath & {
        for (auto &g : groups) {
            if (g.first == style)
                return g.second;
        }
        groups.append({style, QPainterPath()});
        groups.last().second.setFillRule(Qt::WindingFill);
        return groups.last().second;
    };
    for (int k = 0; k < int(key.indices.size()); ++k) {
        const AreaLook look = lookOf(key.indices.at(k), key.areas.at(k), hasPicture);
        // Whole pixels: the fill is drawn without antialiasing (its edge
        // lies under the frame), which rasterizes several times faster.
        const QRectF &b = look.rect;
        pathFor(fills, look.fill)
            .addRect(QRectF(QPointF(std::round(b.left()), std::round(b.top())),
                            QPointF(std::round(b.right()), std::round(b.bottom()))));
        pathFor(frames, look.border).addRect(look.borderRect());
        looks.append(look);
    }
    QImage image = m_background.toImage();
    image.setDevicePixelRatio(key.dpr);
    const QPointF origin = page.topLeft();
    const auto draw = [&image, &fills, &frames, origin] {
        QPainter lp(&image);
        lp.translate(-origin);
        lp.setPen(Qt::NoPen);
        for (const auto &[color, path] : std::as_const(fills)) {
            lp.setBrush(color);
            lp.drawPath(path);
        }
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setBrush(Qt::NoBrush);
        for (const auto &[pen, path] : std::as_const(frames)) {
            lp.setPen(pen);
            lp.drawPath(path);
        }
    };
    // Only on a thread that is free now: waiting behind a picture decode
    // would cost more than drawing here.
    QSemaphore done;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool && pool->tryStart([&draw, &done] {
            draw();
            done.release();
        }))
        done.acquire();
    else
        draw();
    // Chips and marks come from pixmaps, which belong to this thread.
    QPixmap layer = QPixmap::fromImage(std::move(image));
    layer.setDevicePixelRatio(key.dpr);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.translate(-origin);
    for (int k = 0; k < int(looks.size()); ++k) {
        if (looks.at(k).current)
            paintCurrentBar(lp, looks.at(k).rect);
        paintChip(lp, key.indices.at(k), key.areas.at(k), looks.at(k));
    }
    lp.end();
    m_layer = layer;
    m_layerKey = std::move(key);
}

RichMenuCanvas::AreaLook RichMenuCanvas::lookOf(int index, const RichMenuArea &area, bool hasPicture) const
{
    const auto &sc = AppTheme::scheme();
    const auto &tk = AppTheme::tokens();
    AreaLook look;
    look.rect = viewRect(area);
    const bool selected = validSelection().contains(index);
    const bool hovered = m_hovered == index && m_active == Op::None;
    look.current = isCurrentTab(area);
    look.error = m_in.errorAreas.contains(index);
    look.warning = !look.error && m_in.warningAreas.contains(index);
    if (selected)
        look.fill = alpha(sc.primary, 0.20);
    else if (hovered)
        look.fill = alpha(sc.primary, 0.12);
    else if (look.current)
        look.fill = alpha(sc.primary, hasPicture ? 0.10 : 0.16);
    else if (hasPicture)
        look.fill = QColor(0, 0, 0, 15);
    else
        look.fill = alpha(sc.surface, 0.55);
    if (look.error)
        look.border = QPen(sc.error, 2);
    else if (look.warning)
        look.border = QPen(tk.warning, 2);
    else if (hasPicture)
        look.border = QPen(QColor(255, 255, 255, 217), 1);
    else
        look.border = QPen(alpha(sc.outline, 0.8), 1);
    return look;
}

QRectF RichMenuCanvas::AreaLook::borderRect() const
{
    const double inset = border.widthF() / 2;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void RichMenuCanvas::paintCurrentBar(QPainter &p, const QRectF &r) const
{
    const double barH = std::clamp(r.height() * 0.06, 3.0, 6.0);
    p.fillRect(QRectF(r.left(), r.bottom() - barH, r.width(), barH), AppTheme::scheme().primary);
}

void RichMenuCanvas::paintArea(QPainter &p, int index, const RichMenuArea &area, bool hasPicture) const
{
    const AreaLook look = lookOf(index, area, hasPicture);
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRect(look.rect);
    p.setPen(look.border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(look.borderRect());
    if (look.current)
        paintCurrentBar(p, look.rect);
    paintChip(p, index, area, look);
}

void RichMenuCanvas::paintChip(QPainter &p, int index, const RichMenuArea &area, const AreaLook &look) const
{
    const QRectF &r = look.rect;
    const bool current = look.current;
    const bool error = look.error;
    const bool warning = look.warning;
    // The label chip: number badge, tab icon, label, "current tab" tag, then
    // the action's summary unless the box is compact. Chips are drawn once
    // into a cached pixmap, so a drag only moves them.
    const bool compact = r.width() < 90 || r.height() < 50;
    const QString label = area.action.label.trimmed().isEmpty() ? QStringLiteral("未命名") : area.action.label.trimmed();
    const bool tabIcon = area.action.type == QLatin1String("page") && !current;
    QString summary;
    if (!compact)
        summary = (current && area.action.isNoop()) ? QStringLiteral("不動作（目前這一頁）")
                                                     : area.action.summaryWith(m_in.pageNames);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(index)
                            .arg(label, summary)
                            .arg(int(tabIcon) | int(current) << 1 | int(error) << 2 | int(warning) << 3)
                            .arg(qRound(r.width()))
                            .arg(qRound(r.height()))
                            .arg(devicePixelRatioF());
    auto it = m_chips.constFind(key);
    if (it == m_chips.constEnd()) {
        if (m_chips.size() > 400)
            m_chips.clear();
        it = m_chips.insert(key, chipPixmap(index, label, summary, tabIcon, current, error, warning, r.size()));
    }
    const QPixmap &chip = it.value();
    const QSizeF chipSize = chip.deviceIndependentSize();
    p.drawPixmap(QPointF(std::round(r.center().x() - chipSize.width() / 2), std::round(r.center().y() - chipSize.height() / 2)),
                 chip);
}

QPixmap RichMenuCanvas::chipPixmap(int index, const QString &label, const QString &summary, bool tabIcon, bool current,
                                   bool error, bool warning, QSizeF box) const
{
    const auto &sc = AppTheme::scheme();
    const auto &tk = AppTheme::tokens();
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(10);
    const QFontMetricsF fm(f);
    const QFontMetricsF fms(small);
    const QString tag = current ? QStringLiteral("目前分頁") : QString();
    const double badge = 18;
    const double line1 = badge + 6 + (tabIcon ? 16 : 0) + fm.horizontalAdvance(label)
        + (tag.isEmpty() ? 0 : 6 + fms.horizontalAdvance(tag) + 8) + ((error || warning) ? 18 : 0);
    const QString summaryText = fms.elidedText(summary, Qt::ElideRight, 180);
    const double line2 = summary.isEmpty() ? 0 : fms.horizontalAdvance(summaryText);
    const double chipW = std::max(line1, line2) + 14;
    const double chipH = summary.isEmpty() ? 26 : 42;
    const double room = std::max(1.0, box.width() - 6);
    const double roomH = std::max(1.0, box.height() - 6);
    const double shrink = std::min({1.0, room / chipW, roomH / chipH});
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(QSize(int(std::ceil(chipW * shrink * dpr)), int(std::ceil(chipH * shrink * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(shrink, shrink);
    const QRectF chip(0, 0, chipW, chipH);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 158));
    p.drawRoundedRect(chip, 8, 8);
    double x = chip.left() + 7;
    const double y1 = chip.top() + 4;
    p.setBrush(error ? sc.error : warning ? tk.warning : sc.primary);
    p.drawEllipse(QRectF(x, y1, badge, badge));
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, y1, badge, badge), Qt::AlignCenter, QString::number(index + 1));
    x += badge + 6;
    if (tabIcon) {
        kit::paintIcon(&p, QRectF(x, y1 + 2, 14, 14), kit::Icon::tab, Qt::white);
        x += 16;
    }
    p.setFont(f);
    p.setPen(Qt::white);
    const double labelW = fm.horizontalAdvance(label);
    p.drawText(QRectF(x, y1, labelW + 1, badge), Qt::AlignVCenter | Qt::AlignLeft, label);
    x += labelW;
    if (!tag.isEmpty()) {
        x += 6;
        const QRectF tagBox(x, y1 + 2, fms.horizontalAdvance(tag) + 8, badge - 4);
        p.setPen(Qt::NoPen);
        p.setBrush(sc.primary);
        p.drawRoundedRect(tagBox, 4, 4);
        p.setFont(small);
        p.setPen(sc.onPrimary);
        p.drawText(tagBox, Qt::AlignCenter, tag);
        x += tagBox.width();
    }
    if (error || warning) {
        kit::paintIcon(&p, QRectF(x + 4, y1 + 2, 14, 14), error ? kit::Icon::error : kit::Icon::warning,
                       error ? QColor(0xFF, 0x8A, 0x80) : tk.warning);
    }
    if (!summary.isEmpty()) {
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(QRectF(chip.left() + 7, y1 + badge + 2, line2 + 1, 14), Qt::AlignVCenter | Qt::AlignLeft,
                   summaryText);
    }
    return pm;
}

void RichMenuCanvas::paintSelection(QPainter &p) const
{
    const QList<int> sel = validSelection();
    if (sel.isEmpty())
        return;
    const auto &sc = AppTheme::scheme();
    const RichMenuAreas &areas = shownAreas();
    RichMenuAreas chosen;
    for (int i : sel) {
        if (i >= areas.size())
            continue;
        chosen.append(areas.at(i));
        const QRectF r = viewRect(areas.at(i)).adjusted(-1, -1, 1, 1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(sc.primary, 2));
        p.drawRect(r.adjusted(-1, -1, 1, 1));
        p.setPen(QPen(QColor(255, 255, 255, 230), 1));
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (chosen.isEmpty())
        return;
    const RmBox u = RmBox::unionOf(chosen);
    const QRectF unionRect(toView(QPointF(u.left, u.top)), toView(QPointF(u.right, u.bottom)));
    if (chosen.size() > 1) {
        const QRectF d = unionRect.adjusted(-4, -4, 4, 4);
        if (d.width() > 0 && d.height() > 0) {
            QPen dash(sc.primary, 1);
            dash.setDashPattern({5, 4});
            p.setPen(dash);
            p.setBrush(Qt::NoBrush);
            p.drawRect(d);
        }
    }
    if (chosen.size() == 1 && !m_in.locked) {
        const QRectF r = viewRect(chosen.first());
        const bool small = r.width() < kSideHandleMin || r.height() < kSideHandleMin;
        for (int i = 0; i < 8; ++i) {
            const Handle h = Handle(i);
            if (small && isSide(h))
                continue;
            const QRectF hr(handlePoint(r, h) - QPointF(5, 5), QSizeF(10, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 40));
            p.drawRoundedRect(hr.translated(0, 1), 2, 2);
            p.setPen(QPen(sc.primary, 1.5));
            p.setBrush(m_handle == h && m_active == Op::Resize ? sc.primary : QColor(Qt::white));
            p.drawRoundedRect(hr, 2, 2);
        }
    }
    if (m_active == Op::Move || m_active == Op::Resize) {
        QString text;
        if (m_active == Op::Resize && chosen.size() == 1) {
            const RichMenuArea &a = chosen.first();
            text = QStringLiteral("X %1  Y %2  ·  %3 × %4").arg(a.x).arg(a.y).arg(a.w).arg(a.h);
        } else {
            text = QStringLiteral("X %1  Y %2").arg(u.left).arg(u.top);
            if (chosen.size() > 1)
                text += QStringLiteral("  ·  %1 個").arg(chosen.size());
        }
        paintCoordTag(p, unionRect, text);
    }
}

void RichMenuCanvas::paintCoordTag(QPainter &p, const QRectF &rect, const QString &text) const
{
    const auto &sc = AppTheme::scheme();
    QFont f = font();
    f.setPixelSize(11);
    const QFontMetricsF fm(f);
    const QSizeF size(fm.horizontalAdvance(text) + 12, fm.height() + 6);
    const double top = rect.top() - pageRect().top() > 24 ? rect.top() - 24 : rect.bottom() + 6;
    const QRectF box(QPointF(rect.left(), top), size);
    p.setPen(Qt::NoPen);
    p.setBrush(sc.inverseSurface);
    p.drawRoundedRect(box, 4, 4);
    p.setFont(f);
    p.setPen(sc.onInverseSurface);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace richmenu
