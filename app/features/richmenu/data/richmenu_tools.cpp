/*
 * Pure geometry helpers behind the tap-area editor: each function reads its inputs by const
 * reference and returns a fresh result. Snapping gathers candidate lines (the page's edges and
 * centre, plus every other area's edges and midpoint), takes the nearest one within a distance,
 * and otherwise falls back to a 10px grid. Move and resize both report only the guides that still
 * line up after clamping. The list operations keep areas on the page, and track sizing turns typed
 * pixel or ratio inputs into sizes that sum to a total before gridAreas lays the cells out.
 */
#include "features/richmenu/data/richmenu_tools.h"

#include "features/richmenu/data/richmenu_rules.h"

#include <algorithm>
#include <cmath>

namespace models {

namespace {

// std::round sends halves away from zero: 12.5 → 13, -12.5 → -13.
int roundAway(double v)
{
    return int(std::round(v));
}

// Keeps in-range entries in their given order; repeated indices survive, so callers that must act
// once per area dedupe on their own.
QList<int> validIndices(const RichMenuAreas &areas, const QList<int> &selection)
{
    QList<int> out;
    for (int i : selection) {
        if (i >= 0 && i < areas.size())
            out.append(i);
    }
    return out;
}

// The first occurrence keeps its place, and nearestCandidate relies on that order to break ties.
void appendUnique(QList<int> &list, int v)
{
    if (!list.contains(v))
        list.append(v);
}

} // namespace

// Worked examples: 134 → 13.4 → 13 → 130; 135 → 13.5 → 14 → 140.
int snap10(double v)
{
    return int(std::round(v / 10.0)) * 10;
}

// Page lines come first (x: 0, full width, half width; y: 0, pageHeight, half height), then each
// other area's start, end and integer midpoint, so on equal distance a page line beats an area
// line.
std::pair<QList<int>, QList<int>> snapCandidates(const RichMenuAreas &others, int pageHeight)
{
    QList<int> xs;
    QList<int> ys;
    for (int v : {0, kRichMenuWidth, kRichMenuWidth / 2})
        appendUnique(xs, v);
    for (int v : {0, pageHeight, pageHeight / 2})
        appendUnique(ys, v);
    for (const RichMenuArea &a : others) {
        appendUnique(xs, a.x);
        appendUnique(xs, a.x + a.w);
        appendUnique(xs, a.x + a.w / 2);
        appendUnique(ys, a.y);
        appendUnique(ys, a.y + a.h);
        appendUnique(ys, a.y + a.h / 2);
    }
    return {xs, ys};
}

// Tries every edge against every candidate; shift is candidate minus edge, and a pair exactly at
// distance still counts. E.g. edges {98}, candidates {100, 90}, distance 5 → 100 gives shift 2, 90
// gives −8 and is out of range → (2, 100).
std::optional<std::pair<double, int>> nearestCandidate(const QList<double> &edges, const QList<int> &candidates,
                                                        double distance)
{
    std::optional<std::pair<double, int>> best;
    for (double e : edges) {
        for (int c : candidates) {
            const double shift = c - e;
            if (std::abs(shift) > distance)
                continue;
            if (!best || std::abs(shift) < std::abs(best->first))
                best = std::pair<double, int>(shift, c);
        }
    }
    return best;
}

// Only the flagged edges move, each placed on its own: with snap off it is just rounded, with snap
// on it jumps to the nearest candidate within distance (recording a guide) or else to the 10px
// grid. Each moved edge is then clamped so the area keeps at least kRmMinSide and stays on the
// page.
SnapResize snapResize(const RichMenuArea &area, RmEdges edges, int pageHeight, const RichMenuAreas &others, double dx,
                      double dy, double distance, bool snap)
{
    int left = area.x;
    int top = area.y;
    int right = area.x + area.w;
    int bottom = area.y + area.h;
    QList<int> xc;
    QList<int> yc;
    if (snap)
        std::tie(xc, yc) = snapCandidates(others, pageHeight);
    QList<int> xg;
    QList<int> yg;
    const auto place = [&](double wanted, const QList<int> &cands, QList<int> &guides) {
        if (!snap)
            return roundAway(wanted);
        if (const auto hit = nearestCandidate({wanted}, cands, distance)) {
            guides.append(hit->second);
            return hit->second;
        }
        return snap10(wanted);
    };
    // max(0, …) keeps lo ≤ hi for std::clamp when right is already closer than kRmMinSide to 0.
    if (edges.left)
        left = std::clamp(place(area.x + dx, xc, xg), 0, std::max(0, right - kRmMinSide));
    // Uses the left just computed, so dragging a corner keeps the 50px minimum against the new
    // left; min(…, kRichMenuWidth) keeps lo ≤ hi near the page's right edge.
    if (edges.right)
        right = std::clamp(place(area.x + area.w + dx, xc, xg), std::min(left + kRmMinSide, kRichMenuWidth),
                           kRichMenuWidth);
    if (edges.top)
        top = std::clamp(place(area.y + dy, yc, yg), 0, std::max(0, bottom - kRmMinSide));
    if (edges.bottom)
        bottom = std::clamp(place(area.y + area.h + dy, yc, yg), std::min(top + kRmMinSide, pageHeight), pageHeight);
    SnapResize r;
    r.area = area.copyWith({.x = left, .y = top, .w = right - left, .h = bottom - top});
    // A guide survives only if an edge still sits on it after clamping, so a snap undone by the
    // clamp draws no line.
    for (int g : std::as_const(xg)) {
        if (g == left || g == right)
            r.xGuides.append(g);
    }
    for (int g : std::as_const(yg)) {
        if (g == top || g == bottom)
            r.yGuides.append(g);
    }
    return r;
}

SnapResult snapMove(const RmBox &start, int pageHeight, const RichMenuAreas &others, bool snap, double dx, double dy,
                    double distance)
{
    const int w = start.width();
    const int h = start.height();
    double wantLeft = start.left + dx;
    double wantTop = start.top + dy;
    QList<int> xg;
    QList<int> yg;
    if (snap) {
        const auto [xc, yc] = snapCandidates(others, pageHeight);
        if (const auto hit = nearestCandidate({wantLeft, wantLeft + w / 2.0, wantLeft + w}, xc, distance)) {
            wantLeft += hit->first;
            xg.append(hit->second);
        } else {
            wantLeft = snap10(wantLeft);
        }
        if (const auto hit = nearestCandidate({wantTop, wantTop + h / 2.0, wantTop + h}, yc, distance)) {
            wantTop += hit->first;
            yg.append(hit->second);
        } else {
            wantTop = snap10(wantTop);
        }
    }
    int left = roundAway(wantLeft);
    // Keeps the whole box within 0 … kRichMenuWidth − w; the top is held the same way against
    // pageHeight − h.
    left = left < 0 ? 0 : std::min(left, kRichMenuWidth - w);
    int top = roundAway(wantTop);
    top = top < 0 ? 0 : std::min(top, pageHeight - h);
    SnapResult r;
    r.dx = left - start.left;
    r.dy = top - start.top;
    // Guides are rechecked after rounding and clamping, with 1px slack because a centre line can
    // fall on a half pixel (left + w/2.0).
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1.0; };
    for (int g : std::as_const(xg)) {
        if (near(g, left) || near(g, left + w / 2.0) || near(g, left + w))
            r.xGuides.append(g);
    }
    for (int g : std::as_const(yg)) {
        if (near(g, top) || near(g, top + h / 2.0) || near(g, top + h))
            r.yGuides.append(g);
    }
    return r;
}

// Strict comparisons mean an area that only touches the box's border is not picked.
QList<int> areasInBox(const RichMenuAreas &areas, const RmBox &box)
{
    QList<int> out;
    for (int i = 0; i < int(areas.size()); ++i) {
        const RichMenuArea &a = areas.at(i);
        if (a.x < box.right && box.left < a.x + a.w && a.y < box.bottom && box.top < a.y + a.h)
            out.append(i);
    }
    return out;
}

// Every selected area moves by one shared delta, first shrunk so the selection's union box stays
// on the page: e.g. union left 30 and dx −50 → dx −30. A zero delta returns the list unchanged,
// and a repeated index moves once.
RichMenuAreas moveAreasBy(const RichMenuAreas &areas, const QList<int> &selection, int dx, int dy, int pageHeight)
{
    const QList<int> sel = validIndices(areas, selection);
    if (sel.isEmpty())
        return areas;
    RichMenuAreas chosen;
    for (int i : sel)
        chosen.append(areas.at(i));
    const RmBox b = RmBox::unionOf(chosen);
    dx = dx < -b.left ? -b.left : std::min(dx, kRichMenuWidth - b.right);
    dy = dy < -b.top ? -b.top : std::min(dy, pageHeight - b.bottom);
    if (dx == 0 && dy == 0)
        return areas;
    RichMenuAreas out = areas;
    QList<int> done;
    for (int i : sel) {
        if (done.contains(i))
            continue;
        done.append(i);
        out[i] = out.at(i).copyWith({.x = out.at(i).x + dx, .y = out.at(i).y + dy});
    }
    return out;
}

// The page is the reference when toPage is set or only one area is chosen; otherwise the first
// selected area is, and it stays put. Centring rounds halves away from zero: ref width 2500, area
// 301 wide → 1099.5 → 1100. Each result is then clamped into the page.
RichMenuAreas alignAreas(const RichMenuAreas &areas, const QList<int> &selection, RmAlign align, int pageHeight,
                         bool toPage)
{
    const QList<int> sel = validIndices(areas, selection);
    if (sel.isEmpty())
        return areas;
    const bool page = toPage || sel.size() == 1;
    const RmBox ref = page ? RmBox{0, 0, kRichMenuWidth, pageHeight} : RmBox::of(areas.at(sel.first()));
    RichMenuAreas out = areas;
    for (int i : sel) {
        if (!page && i == sel.first())
            continue;
        RichMenuArea a = areas.at(i);
        switch (align) {
        case RmAlign::Left: a.x = ref.left; break;
        case RmAlign::HCenter: a.x = ref.left + roundAway((ref.width() - a.w) / 2.0); break;
        case RmAlign::Right: a.x = ref.right - a.w; break;
        case RmAlign::Top: a.y = ref.top; break;
        case RmAlign::VMiddle: a.y = ref.top + roundAway((ref.height() - a.h) / 2.0); break;
        case RmAlign::Bottom: a.y = ref.bottom - a.h; break;
        }
        a.x = a.x < 0 ? 0 : std::min(a.x, kRichMenuWidth - a.w);
        a.y = a.y < 0 ? 0 : std::min(a.y, pageHeight - a.h);
        out[i] = a;
    }
    return out;
}

// A negative total (areas overlapping) gives negated parts of splitEven(|total|, n), so the gaps
// become overlaps of the same sizes.
QList<int> splitEvenSigned(int total, int n)
{
    if (total >= 0)
        return splitEven(total, n);
    QList<int> parts = splitEven(-total, n);
    for (int &p : parts)
        p = -p;
    return parts;
}

// Needs at least three distinct areas. They are sorted by start (ties by index); the first keeps
// its start and the rest are laid out so the free space is shared as gaps. E.g. starts 0, 100,
// 500, widths 100 each → span 600, sum 300, splitEven shares 300 over two gaps → positions 0, 250,
// 500.
RichMenuAreas distributeAreas(const RichMenuAreas &areas, const QList<int> &selection, bool horizontal)
{
    QList<int> sel;
    for (int i : validIndices(areas, selection))
        appendUnique(sel, i);
    if (sel.size() < 3)
        return areas;
    const auto start = [&](int i) { return horizontal ? areas.at(i).x : areas.at(i).y; };
    const auto size = [&](int i) { return horizontal ? areas.at(i).w : areas.at(i).h; };
    std::sort(sel.begin(), sel.end(), [&](int a, int b) { return start(a) != start(b) ? start(a) < start(b) : a < b; });
    int sum = 0;
    for (int i : sel)
        sum += size(i);
    const int span = start(sel.last()) + size(sel.last()) - start(sel.first());
    const QList<int> gaps = splitEvenSigned(span - sum, int(sel.size()) - 1);
    RichMenuAreas out = areas;
    int pos = start(sel.first());
    for (int k = 0; k < sel.size(); ++k) {
        const int i = sel.at(k);
        if (horizontal)
            out[i].x = pos;
        else
            out[i].y = pos;
        // gaps has one entry fewer than the areas, so the last area adds none.
        pos += size(i) + (k < gaps.size() ? gaps.at(k) : 0);
    }
    return out;
}

// Copies go 40px right and down, kept from running off the right or bottom of the page, and are
// appended after the originals; copying stops once the list holds 20 areas. Invalid indices are
// skipped, a repeated index is copied twice, and the returned indices point at the copies.
std::pair<RichMenuAreas, QList<int>> duplicateAreas(const RichMenuAreas &areas, const QList<int> &selection,
                                                    int pageHeight)
{
    RichMenuAreas out = areas;
    QList<int> copies;
    for (int i : selection) {
        if (i < 0 || i >= areas.size() || out.size() >= 20)
            continue;
        RichMenuArea a = areas.at(i);
        a.x = a.x + 40 < 0 ? 0 : std::min(a.x + 40, kRichMenuWidth - a.w);
        a.y = std::min(a.y + 40, pageHeight - a.h);
        copies.append(int(out.size()));
        out.append(a);
    }
    return {out, copies};
}

// Survivors keep their order; out-of-range or repeated indices have no effect.
RichMenuAreas deleteAreas(const RichMenuAreas &areas, const QList<int> &indices)
{
    RichMenuAreas out;
    for (int i = 0; i < int(areas.size()); ++i) {
        if (!indices.contains(i))
            out.append(areas.at(i));
    }
    return out;
}

// Cuts an area into parts of splitEven sizes along x (horizontal) or y, giving nullopt if any part
// is under kRmMinSide: width 120 into 3 → 40 fails. The first part keeps the original action, the
// others get default actions numbered from firstButton. Fewer than two parts returns the area
// itself.
std::optional<RichMenuAreas> splitArea(const RichMenuArea &area, int parts, bool horizontal, int firstButton)
{
    if (parts < 2)
        return RichMenuAreas{area};
    const QList<int> sizes = splitEven(horizontal ? area.w : area.h, parts);
    for (int s : sizes) {
        if (s < kRmMinSide)
            return std::nullopt;
    }
    RichMenuAreas out;
    int pos = horizontal ? area.x : area.y;
    for (int i = 0; i < parts; ++i) {
        RichMenuArea a = area;
        if (horizontal) {
            a.x = pos;
            a.w = sizes.at(i);
        } else {
            a.y = pos;
            a.h = sizes.at(i);
        }
        if (i > 0)
            a.action = defaultActionFor(firstButton + i - 1);
        pos += sizes.at(i);
        out.append(a);
    }
    return out;
}

std::optional<std::pair<RichMenuAreas, QList<int>>> splitAreaAt(const RichMenuAreas &areas, int index, int parts,
                                                                bool horizontal)
{
    // Fails on a bad index or if the list would exceed 20 areas (18 areas split into 4 → 21). The
    // pieces replace the area in place, so their indices run on from index, and their default
    // buttons are numbered from the current count + 1.
    if (index < 0 || index >= areas.size() || areas.size() + parts - 1 > 20)
        return std::nullopt;
    const auto pieces = splitArea(areas.at(index), parts, horizontal, int(areas.size()) + 1);
    if (!pieces)
        return std::nullopt;
    RichMenuAreas out = areas.mid(0, index);
    out.append(*pieces);
    out.append(areas.mid(index + 1));
    QList<int> idx;
    for (int i = 0; i < pieces->size(); ++i)
        idx.append(index + i);
    return std::pair<RichMenuAreas, QList<int>>(out, idx);
}

// Reports the first track under kRmMinSide by its 1-based position; otherwise the sizes come back
// unchanged.
TrackResult checkMinTracks(const QList<int> &sizes, const QString &noun)
{
    for (int k = 0; k < sizes.size(); ++k) {
        if (sizes.at(k) < kRmMinSide)
            return {std::nullopt, QStringLiteral("第 %1 %2只有 %3px，至少要 %4 px")
                                      .arg(k + 1)
                                      .arg(noun)
                                      .arg(sizes.at(k))
                                      .arg(kRmMinSide)};
    }
    return {sizes, std::nullopt};
}

// Largest-remainder rounding: each share is floored, then the lost pixels go one each to the
// tracks with the largest fractions (stable, so earlier tracks win ties). E.g. total 100, weights
// 1, 1, 1 → 33.33 each → 33, 33, 33, one left → first track 34. A non-positive or NaN weight sum
// falls back to splitEven.
QList<int> distributeByRatio(int total, const QList<double> &weights)
{
    double sum = 0;
    for (double w : weights)
        sum += w;
    if (!(sum > 0))
        return splitEven(total, int(weights.size()));
    QList<int> sizes;
    QList<double> lost;
    int used = 0;
    for (double w : weights) {
        const double share = w * total / sum;
        const int s = int(std::floor(share));
        sizes.append(s);
        lost.append(share - s);
        used += s;
    }
    QList<int> order;
    for (int i = 0; i < sizes.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lost.at(a) > lost.at(b); });
    int rest = total - used;
    for (int k = 0; rest > 0 && !order.isEmpty(); k = (k + 1) % int(order.size()), --rest)
        ++sizes[order.at(k)];
    return sizes;
}

// Pixel mode: each entry is a positive integer with an optional px suffix, or blank for auto. With
// no blanks the sum must equal total exactly; otherwise what is left is split evenly among the
// blanks, each of which needs at least kRmMinSide. Ratio mode: entries are positive finite
// numbers, a blank counts as 1, and distributeByRatio spreads total over them. Both paths end in
// checkMinTracks.
TrackResult resolveTrackSizes(const QStringList &tracks, int total, bool pixelMode, const QString &noun)
{
    if (tracks.isEmpty())
        return {std::nullopt, QStringLiteral("至少需要 1 格")};
    if (pixelMode) {
        QList<std::optional<int>> values;
        int sum = 0;
        int autos = 0;
        for (int k = 0; k < tracks.size(); ++k) {
            QString t = tracks.at(k).trimmed();
            if (t.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
                t.chop(2);
            t = t.trimmed();
            if (t.isEmpty()) {
                values.append(std::nullopt);
                ++autos;
                continue;
            }
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok || v < 1)
                return {std::nullopt, QStringLiteral("第 %1 %2請輸入正整數像素").arg(k + 1).arg(noun)};
            values.append(v);
            sum += v;
        }
        if (autos == 0) {
            if (sum != total)
                return {std::nullopt,
                        QStringLiteral("像素總和是 %1，需要剛好等於 %2（或留一格空白自動補齊）").arg(sum).arg(total)};
            QList<int> sizes;
            for (const auto &v : values)
                sizes.append(*v);
            return checkMinTracks(sizes, noun);
        }
        // E.g. total 2500 with entries 800, blank, blank → rest 1700, which splitEven shares
        // between the two autos.
        const int rest = total - sum;
        if (rest < kRmMinSide * autos)
            return {std::nullopt, QStringLiteral("像素總和 %1 太大，剩下的空間不夠分給 %2 個自動%3（總寬高 %4）")
                                      .arg(sum)
                                      .arg(autos)
                                      .arg(noun)
                                      .arg(total)};
        const QList<int> autoSizes = splitEven(rest, autos);
        QList<int> sizes;
        int a = 0;
        for (const auto &v : values)
            sizes.append(v ? *v : autoSizes.at(a++));
        return checkMinTracks(sizes, noun);
    }
    QList<double> weights;
    for (int k = 0; k < tracks.size(); ++k) {
        const QString t = tracks.at(k).trimmed();
        if (t.isEmpty()) {
            weights.append(1.0);
            continue;
        }
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v) || !(v > 0))
            return {std::nullopt, QStringLiteral("第 %1 %2的比例請輸入正數").arg(k + 1).arg(noun)};
        weights.append(v);
    }
    return checkMinTracks(distributeByRatio(total, weights), noun);
}

// Cells fill row by row, left to right, from the box's top-left corner. Cell i takes actions[i]
// when there is one, or else a default action numbered so the extra cells continue from
// firstButton (with 4 actions, cell 4 gets firstButton).
RichMenuAreas gridAreas(const RmBox &box, const QList<int> &colWidths, const QList<RichMenuAction> &actions,
                        const QList<int> &rowHeights, int firstButton)
{
    RichMenuAreas out;
    int i = 0;
    int y = box.top;
    for (int rh : rowHeights) {
        int x = box.left;
        for (int cw : colWidths) {
            const RichMenuAction a = i < actions.size() ? actions.at(i)
                                                        : defaultActionFor(firstButton + i - int(actions.size()));
            out.append(RichMenuArea{x, y, cw, rh, a});
            x += cw;
            ++i;
        }
        y += rh;
    }
    return out;
}

// The stable sort by top, then left, gives reading order; areas with the same x and y keep their
// list order.
QList<RichMenuAction> actionsInReadingOrder(const RichMenuAreas &areas)
{
    RichMenuAreas sorted = areas;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RichMenuArea &a, const RichMenuArea &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    QList<RichMenuAction> out;
    for (const RichMenuArea &a : sorted)
        out.append(a.action);
    return out;
}

} // namespace models
