// How the canvas paints: the kept layer of the background and the areas
// that stay put, the live areas over it, guides, the band or the box being
// drawn, and the selection with its handles and coordinate tag.
#include "features/richmenu/richmenu_canvas.h"

#include "features/richmenu/data/richmenu_tools.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace models;
using theme::AppTheme;
using theme::withAlpha;

namespace richmenu {

namespace {

// Pen colour of the guide lines drawn by paintGuides; it is fixed and does not follow the theme.
const QColor kGuide(0xE5, 0x39, 0x8F);

} // namespace

// An area counts as the current tab when its action is a no-op or a page action aimed at the page
// being shown; lookOf uses this to pick the stronger fill and the bottom bar, and paintChip uses
// it to pick the tag.
bool RichMenuCanvas::isCurrentTab(const RichMenuArea &area) const
{
    return area.action.isNoop()
        || (area.action.type == QLatin1String("page") && area.action.page == m_in.currentPage);
}

// Layers are painted in a set order: the cached layer, then the spinner and page frame, then the
// live areas clipped to the page, then guides, gesture and selection, so handles and tags are
// never covered by area fills.
void RichMenuCanvas::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page = pageRect();
    // The background is rebuilt only when marked dirty, so hover and drag repaints reuse it and
    // its cacheKey stays the same inside the layer key.
    if (m_backgroundDirty)
        makeBackground(page);

    const bool hasPicture = m_in.imageBytes.has_value();
    const RichMenuAreas &areas = shownAreas();
    // Areas that can change from one paint to the next (selected, dragged,
    // hovered) are drawn over a kept layer of the background and all the
    // others, so a nudge or a drag repaints a few boxes instead of twenty
    // translucent ones.
    const QList<int> moving = liveAreas();
    // updateLayer returns early when its key is unchanged, so m_layer then still holds the
    // previous paint's pixels.
    updateLayer(page, areas, moving, hasPicture);
    // m_layer is the page size at the device pixel ratio, so drawing it at the page's top-left
    // lines it up with toView coordinates.
    p.drawPixmap(page.topLeft(), m_layer);
    paintSpinner(p, page);
    p.setPen(QPen(AppTheme::tokens().border, 1));
    p.setBrush(Qt::NoBrush);
    // The frame sits half a pixel outside the page, so the 1 px pen covers whole pixels around the
    // picture and not its edge.
    p.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));

    p.save();
    // The clip reaches one pixel past the page, so a live area's border at the page edge is kept
    // and nothing spills further.
    p.setClipRect(page.adjusted(-1, -1, 1, 1));
    // moving is sorted, so later indices paint over earlier ones, the same order the cached layer
    // uses.
    for (int i : moving)
        paintArea(p, i, areas.at(i), hasPicture);
    p.restore();

    paintGuides(p, page);
    paintGesture(p);
    paintSelection(p);
}

void RichMenuCanvas::paintSpinner(QPainter &p, const QRectF &page)
{
    // makeBackground sets m_waitingGround when no picture is ready and one is still decoding or
    // loading.
    if (m_waitingGround) {
        const QRectF spin(page.center() - QPointF(12, 12), QSizeF(24, 24));
        p.setPen(QPen(AppTheme::scheme().primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree from three o'clock, counter-clockwise; 90 -
        // m_spinAngle starts near the top and moves clockwise as the angle grows, and -270 sweeps
        // three quarters of a turn clockwise. For example, an angle of 30 starts the arc at 60°.
        p.drawArc(spin.adjusted(2, 2, -2, -2), (90 - m_spinAngle) * 16, -270 * 16);
        // The timer is started from paint and stopped on the first paint without the waiting
        // ground, so it only runs while a spinner is shown.
        if (!m_spinTimer->isActive())
            m_spinTimer->start();
    } else if (m_spinTimer->isActive()) {
        m_spinTimer->stop();
    }
}

void RichMenuCanvas::paintGuides(QPainter &p, const QRectF &page) const
{
    // Antialiasing is off so the one-pixel guides stay sharp and are not smeared over two pixel
    // rows.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kGuide, 1));
    for (int x : std::as_const(m_xGuides)) {
        // Guides are in real page units and mapped as origin + x * scale. For example, x 1250 at
        // scale 0.4 with origin x 20 is drawn at 519.5.
        const double vx = m_origin.x() + x * m_scale - 0.5;
        p.drawLine(QPointF(vx, page.top()), QPointF(vx, page.bottom()));
    }
    for (int y : std::as_const(m_yGuides)) {
        const double vy = m_origin.y() + y * m_scale - 0.5;
        p.drawLine(QPointF(page.left(), vy), QPointF(page.right(), vy));
    }
    // Antialiasing is switched back on for the gesture and selection drawing that follows.
    p.setRenderHint(QPainter::Antialiasing);
}

// The band being dragged out, or the box of the area being drawn.
void RichMenuCanvas::paintGesture(QPainter &p) const
{
    const auto &sc = AppTheme::scheme();
    if (m_active == Op::Band) {
        // The band is not snapped, so it follows the cursor exactly.
        const RmBox b = realBox(m_pressReal, m_current, false);
        const QRectF r(toView(QPointF(b.left, b.top)), toView(QPointF(b.right, b.bottom)));
        p.setPen(QPen(withAlpha(sc.primary, 0.8), 1));
        p.setBrush(withAlpha(sc.primary, 0.08));
        p.drawRect(r);
    }
    if (m_active == Op::Draw) {
        // The drawn box follows the snap setting, so the tag shows the values the new area would
        // get.
        const RmBox b = realBox(m_pressReal, m_current, m_in.snap);
        const QRectF r(toView(QPointF(b.left, b.top)), toView(QPointF(b.right, b.bottom)));
        // If either side is below kRmMinSide, the box uses the error colour while being drawn.
        const QColor c = (b.width() < kRmMinSide || b.height() < kRmMinSide) ? sc.error : sc.primary;
        p.setPen(QPen(c, 1.5));
        p.setBrush(withAlpha(c, 0.14));
        p.drawRect(r);
        paintCoordTag(p, r,
                      QStringLiteral("X %1  Y %2  ·  %3 × %4").arg(b.left).arg(b.top).arg(b.width()).arg(b.height()));
    }
}

// Collects the valid selection, the areas being moved or resized, and the hovered area only when
// no operation runs. Out-of-range indices are dropped and the list is sorted; updateLayer leaves
// exactly these out of the cached layer.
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
    // Hover only counts while idle, which matches lookOf, where the hovered fill also needs
    // Op::None.
    if (m_hovered && m_active == Op::None && !out.contains(*m_hovered))
        out.append(*m_hovered);
    // Indices can outlast the areas they pointed to, so any outside the shown list are removed
    // before anyone calls at().
    out.removeIf([&areas](int i) { return i < 0 || i >= areas.size(); });
    std::sort(out.begin(), out.end());
    return out;
}

void RichMenuCanvas::updateLayer(const QRectF &page, const RichMenuAreas &areas, const QList<int> &moving,
                                 bool hasPicture)
{
    // The key holds everything the cached pixels depend on: geometry, pixel ratio, background
    // identity, statuses, page names, chip generation, and the static areas with their indices.
    // Any difference forces a full rebuild.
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
    // The original indices are kept beside the static areas because lookOf and paintChip need them
    // for badge numbers and status.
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
    // Returns the path for a style already seen, or appends a new group. WindingFill makes
    // overlapping rectangles fill as one shape; the default odd-even rule would cut holes where
    // they overlap.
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
        // Rounding snaps the fill to whole pixels. For example, an edge running from 10.4 to 50.6
        // fills from 10 to 51.
        pathFor(fills, look.fill)
            .addRect(QRectF(QPointF(std::round(b.left()), std::round(b.top())),
                            QPointF(std::round(b.right()), std::round(b.bottom()))));
        // The frame is inset by half the pen width, so the stroke stays inside the area rectangle.
        pathFor(frames, look.border).addRect(look.borderRect());
        looks.append(look);
    }
    // The layer starts as a QImage copy of the background because a QImage can be painted on a
    // pool thread and a QPixmap cannot.
    QImage image = m_background.toImage();
    image.setDevicePixelRatio(key.dpr);
    const QPointF origin = page.topLeft();
    // draw captures locals by reference. This holds because the caller blocks on done until the
    // worker has finished.
    const auto draw = [&image, &fills, &frames, origin] {
        QPainter lp(&image);
        // The paths are in view coordinates, so translating by -origin maps the page's top-left to
        // the image's origin.
        lp.translate(-origin);
        lp.setPen(Qt::NoPen);
        for (const auto &[color, path] : std::as_const(fills)) {
            lp.setBrush(color);
            lp.drawPath(path);
        }
        // Fills go first without pen or antialiasing; antialiased frames follow so they cover the
        // fills' hard edges.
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
    // tryStart succeeds only when a pool thread is free right now; otherwise draw runs here.
    // Either way it runs once before the code below.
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

// Fill priority is selected, then hovered, then current tab, then picture or no picture. Border
// priority is error, then warning, then picture or no picture. For example, a selected current-tab
// area gets the 0.20 fill but still sets current, so it keeps its bar and tag.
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
    // An area listed as both error and warning shows only the error.
    look.warning = !look.error && m_in.warningAreas.contains(index);
    if (selected)
        look.fill = withAlpha(sc.primary, 0.20);
    else if (hovered)
        look.fill = withAlpha(sc.primary, 0.12);
    else if (look.current)
        look.fill = withAlpha(sc.primary, hasPicture ? 0.10 : 0.16);
    else if (hasPicture)
        look.fill = QColor(0, 0, 0, 15);
    else
        look.fill = withAlpha(sc.surface, 0.55);
    if (look.error)
        look.border = QPen(sc.error, 2);
    else if (look.warning)
        look.border = QPen(tk.warning, 2);
    else if (hasPicture)
        look.border = QPen(QColor(255, 255, 255, 217), 1);
    else
        look.border = QPen(withAlpha(sc.outline, 0.8), 1);
    return look;
}

QRectF RichMenuCanvas::AreaLook::borderRect() const
{
    // Half the pen width keeps the whole stroke inside rect. For example, a 2 px pen on a rect
    // from 0 to 100 strokes at 1 and 99 and covers 0 to 100.
    const double inset = border.widthF() / 2;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void RichMenuCanvas::paintCurrentBar(QPainter &p, const QRectF &r) const
{
    // The bar is 6% of the area height, clamped between 3 and 6 px. An 80 px area gets 4.8; a 30
    // px area gets 3.
    const double barH = std::clamp(r.height() * 0.06, 3.0, 6.0);
    p.fillRect(QRectF(r.left(), r.bottom() - barH, r.width(), barH), AppTheme::scheme().primary);
}

// Draws the same look as the cached layer for one live area directly on p. Here the fill keeps its
// fractional edges.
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
    // The tab icon marks page actions that lead to another page; the current page gets the tag
    // instead.
    const bool tabIcon = area.action.type == QLatin1String("page") && !current;
    QString summary;
    if (!compact)
        summary = (current && area.action.isNoop()) ? QStringLiteral("不動作（目前這一頁）")
                                                     : area.action.summaryWith(m_in.pageNames);
    // The key holds everything chipPixmap's result depends on. The flags pack tabIcon=1,
    // current=2, error=4 and warning=8, so a current area with an error gives 6. Sizes are
    // rounded, so sub-pixel drags reuse the same chip.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(index)
                            .arg(label, summary)
                            .arg(int(tabIcon) | int(current) << 1 | int(error) << 2 | int(warning) << 3)
                            .arg(qRound(r.width()))
                            .arg(qRound(r.height()))
                            .arg(devicePixelRatioF());
    auto it = m_chips.constFind(key);
    if (it == m_chips.constEnd()) {
        // Past 400 entries the whole cache is dropped rather than evicting entries one at a time.
        if (m_chips.size() > 400)
            m_chips.clear();
        it = m_chips.insert(key, chipPixmap(index, label, summary, tabIcon, current, error, warning, r.size()));
    }
    const QPixmap &chip = it.value();
    const QSizeF chipSize = chip.deviceIndependentSize();
    // The chip is centred on the area and rounded to whole pixels, so the pixmap is not resampled.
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
    // Width of the first line: an 18 px badge, a 6 px gap, 16 for the tab icon, the label, the tag
    // with a 6 px gap and 8 px padding, and 18 for the status icon.
    const double line1 = badge + 6 + (tabIcon ? 16 : 0) + fm.horizontalAdvance(label)
        + (tag.isEmpty() ? 0 : 6 + fms.horizontalAdvance(tag) + 8) + ((error || warning) ? 18 : 0);
    const QString summaryText = fms.elidedText(summary, Qt::ElideRight, 180);
    const double line2 = summary.isEmpty() ? 0 : fms.horizontalAdvance(summaryText);
    // 14 adds 7 px of padding on each side.
    const double chipW = std::max(line1, line2) + 14;
    const double chipH = summary.isEmpty() ? 26 : 42;
    // The chip must fit 3 px inside each side of the box. The floor of 1 keeps shrink positive for
    // tiny boxes.
    const double room = std::max(1.0, box.width() - 6);
    const double roomH = std::max(1.0, box.height() - 6);
    // For example, a 200×42 chip in a 110×60 box gives room 104 and roomH 54, so shrink is 0.52
    // and the pixmap at ratio 1 is 104×22.
    const double shrink = std::min({1.0, room / chipW, roomH / chipH});
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(QSize(int(std::ceil(chipW * shrink * dpr)), int(std::ceil(chipH * shrink * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in the chip's unshrunk layout; the scale makes it fit the smaller
    // pixmap.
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
    // Badge numbers are one-based.
    p.drawText(QRectF(x, y1, badge, badge), Qt::AlignCenter, QString::number(index + 1));
    x += badge + 6;
    if (tabIcon) {
        kit::paintIcon(&p, QRectF(x, y1 + 2, 14, 14), kit::Icon::tab, Qt::white);
        x += 16;
    }
    p.setFont(f);
    p.setPen(Qt::white);
    const double labelW = fm.horizontalAdvance(label);
    // The extra pixel stops rounding from clipping the label's last glyph.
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
        // The status icon sits 4 px after the label or tag, inside the 18 px counted in line1.
        kit::paintIcon(&p, QRectF(x + 4, y1 + 2, 14, 14), error ? kit::Icon::error : kit::Icon::warning,
                       error ? QColor(0xFF, 0x8A, 0x80) : tk.warning);
    }
    if (!summary.isEmpty()) {
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 200));
        // The summary line sits 2 px below the badge row, at the same left inset as the badge.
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
        // The outline is double: a 2 px primary ring outside and a 1 px white ring inside, so it
        // shows on light and dark pictures.
        const QRectF r = viewRect(areas.at(i)).adjusted(-1, -1, 1, 1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(sc.primary, 2));
        p.drawRect(r.adjusted(-1, -1, 1, 1));
        p.setPen(QPen(QColor(255, 255, 255, 230), 1));
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (chosen.isEmpty())
        return;
    // The union is in real units and is used both for the group outline and for the tag.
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
    // Handles appear only for a single selection while the menu is not locked.
    if (chosen.size() == 1 && !m_in.locked) {
        const QRectF r = viewRect(chosen.first());
        // When either side is under kSideHandleMin, side handles are skipped and only the others
        // are drawn.
        const bool small = r.width() < kSideHandleMin || r.height() < kSideHandleMin;
        for (int i = 0; i < 8; ++i) {
            const Handle h = Handle(i);
            if (small && isSide(h))
                continue;
            // Each handle is a 10×10 square centred on its point, with a faint shadow 1 px lower.
            const QRectF hr(handlePoint(r, h) - QPointF(5, 5), QSizeF(10, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 40));
            p.drawRoundedRect(hr.translated(0, 1), 2, 2);
            p.setPen(QPen(sc.primary, 1.5));
            // The handle being dragged in a resize is filled solid.
            p.setBrush(m_handle == h && m_active == Op::Resize ? sc.primary : QColor(Qt::white));
            p.drawRoundedRect(hr, 2, 2);
        }
    }
    if (m_active == Op::Move || m_active == Op::Resize) {
        QString text;
        // A single-area resize shows x, y, width and height. Moves, and resizes of several areas,
        // show the union's top-left, plus the count when there is more than one.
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
    // The tag goes 24 px above the rect when there is more than 24 px of page above it, otherwise
    // 6 px below. An area 30 px below the page top gets it above; one 10 px below gets it
    // underneath.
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
