/*
 * Sets up the canvas and its geometry: fitting the page into the widget, mapping between page
 * units and view pixels, and hit tests for handles and areas. setInput compares the new input
 * field by field, so an identical input causes no repaint, and a background rebuild happens only
 * when the picture, size or loading state changes. Hit tests read shownAreas, which is the live
 * drag copy while one exists and the owner's list otherwise. restart drops every gesture and hover
 * field.
 */
#include "features/richmenu/richmenu_canvas.h"

#include "features/richmenu/data/richmenu_tools.h"
#include "theme/app_theme.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace models;

namespace richmenu {

namespace {

// Half the side of the square around a handle that counts as a hit, in view pixels: a press within
// 9 px of the handle on both axes catches it.
constexpr double kHandleHit = 9.0;

} // namespace

QPointF RichMenuCanvas::handlePoint(const QRectF &r, Handle h)
{
    // One row per Handle, in enum order, giving fractions of the box's width and height, clockwise
    // from the top-left; Handle::R, index 3, gives (1, 0.5), the middle of the right edge.
    static const double f[8][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    const int i = int(h);
    return {r.left() + f[i][0] * r.width(), r.top() + f[i][1] * r.height()};
}

bool RichMenuCanvas::isSide(Handle h)
{
    using H = Handle;
    return h == H::T || h == H::R || h == H::B || h == H::L;
}

RichMenuCanvas::RichMenuCanvas(QWidget *parent) : QWidget(parent)
{
    // Moves without a button must reach mouseMoveEvent, which drives hover and the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Turns the loading spinner; runs only while the spinner shows.
    m_spinTimer = new QTimer(this);
    // Each 40 ms tick turns 18 degrees, so one full turn takes 20 ticks, or 800 ms.
    m_spinTimer->setInterval(40);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 18) % 360;
        const QRectF page = pageRect();
        // Only the 28 by 28 square at the page centre is repainted, where the spinner sits.
        QWidget::update(QRectF(page.center() - QPointF(14, 14), QSizeF(28, 28)).toAlignedRect());
    });
    // The background and chips hold the old colours; bumping m_chipGeneration also changes the
    // layer key, so the cached layer is redrawn too.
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
    // The picture counts as changed when only one side has bytes, or both have different bytes;
    // the pointer test skips the byte compare when both share one buffer.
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
    // New areas from the owner drop any leftover live copy, but only outside a gesture; during a
    // drag the live copy stays until release.
    if (areasChanged && m_active == Op::None) {
        m_live.reset();
        m_startAreas.clear();
    }
    // A shorter list can leave the hovered index past its end.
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
    // A move set the closed-hand cursor directly, so it is put back here.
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

// Keeps order and duplicates, dropping indices outside the owner's list: {0, 5} with three areas
// gives {0}.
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
    // Floors of 80 by 60 keep the scale positive in a tiny widget. The page is fitted to the width
    // first and, if it would then be taller than usableH, fitted to the height instead.
    const double usableW = std::max(80.0, double(width()) - 2 * kMargin);
    const double usableH = std::max(60.0, double(height()) - 2 * kMargin);
    const int ph = pageHeight();
    double s = usableW / kRichMenuWidth;
    if (ph * s > usableH)
        s = usableH / ph;
    // The kept background is drawn at view scale, so only a real change in scale marks it dirty.
    const bool changed = !qFuzzyCompare(s, m_scale);
    m_scale = s;
    const double boxW = kRichMenuWidth * s + 2 * kMargin;
    const double boxH = ph * s + 2 * kMargin;
    // The margin box is centred and floored, so the origin lands on whole pixels.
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

// Clamps both corners to the page and orders them, so any drag direction gives left <= right and
// top <= bottom, then rounds with snap10 or to the nearest unit.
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
    // Rounding can carry right or bottom past the page edge; clamping again keeps them inside.
    box.right = std::clamp(box.right, 0, kRichMenuWidth);
    box.bottom = std::clamp(box.bottom, 0, ph);
    return box;
}

std::optional<RichMenuCanvas::Handle> RichMenuCanvas::hitHandle(QPointF view) const
{
    const QList<int> sel = validSelection();
    // Handles are offered only for exactly one valid selected area on an unlocked canvas.
    if (m_in.locked || sel.size() != 1)
        return std::nullopt;
    const RichMenuAreas &areas = shownAreas();
    // validSelection checks the owner's list, while the boxes come from shownAreas, which can be
    // the live copy.
    if (sel.first() >= areas.size())
        return std::nullopt;
    const QRectF r = viewRect(areas.at(sel.first()));
    // Below kSideHandleMin view pixels on either side, only the four corners are tested.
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

// Edges count as inside. Selected areas are tried first, from the last selected back, so a press
// on a selected area under another keeps hitting it; then all areas from the last index down.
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

void RichMenuCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Recomputes the scale and origin for the new size; the background is flagged only if the
    // scale changed.
    layoutScale();
}

} // namespace richmenu
