// Area geometry tools by tables (snap, move, align, distribute, duplicate,
// split, grid tracks) and the undo history with its 1200 ms coalescing and
// 100-step cap on a test clock.
#include "core/clock.h"
#include "features/richmenu/data/richmenu_history.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/data/richmenu_tools.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Each test area carries the same non-empty action, so the resize and split tests can check that
// the action rides along with changed geometry.
RichMenuArea box(int x, int y, int w, int h)
{
    RichMenuAction a;
    a.label = u"b"_s;
    a.data = u"action=book"_s;
    return RichMenuArea{x, y, w, h, a};
}

// Formats areas as "(x,y,w,h)" separated by spaces, so whole layouts compare as one string; an
// empty list gives an empty string.
QString rects(const RichMenuAreas &areas)
{
    QStringList out;
    for (const RichMenuArea &a : areas)
        out << u"(%1,%2,%3,%4)"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h);
    return out.join(u' ');
}

QString ints(const QList<int> &v)
{
    QStringList out;
    for (int i : v)
        out << QString::number(i);
    return out.join(u',');
}

// True only if every area lies within the page; a right or bottom edge exactly on the limit still
// counts as inside, and an empty list passes.
bool inside(const RichMenuAreas &areas, int pageHeight)
{
    for (const RichMenuArea &a : areas) {
        if (a.x < 0 || a.y < 0 || a.x + a.w > kRichMenuWidth || a.y + a.h > pageHeight)
            return false;
    }
    return true;
}

} // namespace

class TestRichMenuTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapping();
    void resize_data();
    void resize();
    void move_data();
    void move();
    void bandAndNudge();
    void align_data();
    void align();
    void distribute();
    void duplicateDeleteSplit();
    void tracks_data();
    void tracks();
    void gridAndReadingOrder();
    void historyCoalescing();
    void historyCapAndPages();
};

// snap10 rounds halves away from zero: 15 gives 20 and -15 gives -20. The candidate lists put the
// page's edges and centre first, then each area's edges and centre, with repeats dropped.
// Half-pixel centres such as 150.5 and 421.5 are listed as 150 and 421. nearestCandidate returns
// the signed offset and the chosen candidate, or nothing if no candidate lies within the distance.
void TestRichMenuTools::snapping()
{
    QCOMPARE(snap10(14.9), 10);
    QCOMPARE(snap10(15), 20);
    QCOMPARE(snap10(-15), -20);
    const auto [xs, ys] = snapCandidates({box(0, 0, 1250, 843), box(100, 843, 101, 10)}, 1686);
    QCOMPARE(ints(xs), u"0,2500,1250,625,100,201,150"_s);
    QCOMPARE(ints(ys), u"0,1686,843,421,853,848"_s);
    // Equal distance either side: the first edge and candidate met win.
    const auto tie = nearestCandidate({100}, {95, 105}, 5);
    QVERIFY(tie);
    QCOMPARE(tie->first, -5.0);
    QCOMPARE(tie->second, 95);
    QCOMPARE(nearestCandidate({100, 150}, {95, 151}, 5)->second, 151); // strictly closer replaces
    QVERIFY(!nearestCandidate({100}, {109}, 8));
    QCOMPARE(nearestCandidate({100}, {108}, 8)->second, 108); // equal to the distance counts
}

// The other area spans x 500..1300 and y 800..843, and the page is 843 high. In "snap to other's
// edge", the right edge goes 300+197=497, which lands within 8 of 500 and yields guide 500. In
// "corner both axes", the right edge reaches 1300 (the other's right), and the bottom 2300 is
// clamped to 843, so h is 743.
void TestRichMenuTools::resize_data()
{
    QTest::addColumn<RichMenuArea>("area");
    QTest::addColumn<QString>("edges");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("guides");

    QTest::newRow("left to min width") << box(100, 100, 200, 200) << u"l"_s << 180.0 << 0.0 << false
                                       << u"(250,100,50,200)"_s << u"|"_s;
    QTest::newRow("left past page") << box(100, 100, 200, 200) << u"l"_s << -500.0 << 0.0 << false
                                    << u"(0,100,300,200)"_s << u"|"_s;
    QTest::newRow("right past page") << box(2000, 0, 300, 300) << u"r"_s << 500.0 << 0.0 << false
                                     << u"(2000,0,500,300)"_s << u"|"_s;
    QTest::newRow("snap to ten") << box(100, 100, 200, 200) << u"l"_s << 23.4 << 0.0 << true
                                 << u"(120,100,180,200)"_s << u"|"_s;
    QTest::newRow("snap to other's edge") << box(100, 100, 200, 200) << u"r"_s << 197.0 << 0.0 << true
                                          << u"(100,100,400,200)"_s << u"500|"_s;
    QTest::newRow("corner both axes") << box(100, 100, 200, 200) << u"br"_s << 1000.0 << 2000.0 << true
                                      << u"(100,100,1200,743)"_s << u"1300|"_s;
    QTest::newRow("top stays 50 above bottom") << box(0, 700, 100, 100) << u"t"_s << 0.0 << 400.0 << false
                                               << u"(0,750,100,50)"_s << u"|"_s;
    QTest::newRow("bottom below page") << box(0, 700, 100, 100) << u"b"_s << 0.0 << 900.0 << false
                                       << u"(0,700,100,143)"_s << u"|"_s;
}

void TestRichMenuTools::resize()
{
    QFETCH(RichMenuArea, area);
    QFETCH(QString, edges);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(bool, snap);
    QFETCH(QString, result);
    QFETCH(QString, guides);
    // The letters l, t, r and b in the row select which edges move, in the order RmEdges takes
    // them.
    const RmEdges e{edges.contains(u'l'), edges.contains(u't'), edges.contains(u'r'), edges.contains(u'b')};
    // Another area whose left edge is at 500 and bottom at 843; the page is small.
    const auto r = snapResize(area, e, 843, {box(500, 1300 - 500, 800, 43)}, dx, dy, 8, snap);
    QCOMPARE(rects({r.area}), result);
    // Guides print as x list, then "|", then y list, so "|" alone means no guide on either axis.
    QCOMPARE(ints(r.xGuides) + u'|' + ints(r.yGuides), guides);
    QCOMPARE(r.area.action, area.action);
    QVERIFY(r.area.w >= 50 && r.area.h >= 50);
}

// RmBox holds left, top, right and bottom, not a size. For "stops at right edge", a right edge of
// 2400 can move only 100. For "snap ten", the left and top edges go from 123 and 103 to 120 and
// 100, so y shifts by -3 even with dy 0.
void TestRichMenuTools::move_data()
{
    QTest::addColumn<RmBox>("start");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<QString>("result");

    QTest::newRow("stops at right edge") << RmBox{1800, 0, 2400, 100} << 300.0 << 0.0 << false << u"100,0 |"_s;
    QTest::newRow("negative to zero") << RmBox{100, 100, 200, 200} << -300.0 << -300.4 << false
                                      << u"-100,-100 |"_s;
    // 10.5 gives 11 but -10.5 gives -10, unlike snap10's away-from-zero halves.
    QTest::newRow("rounds") << RmBox{100, 100, 200, 200} << 10.5 << -10.5 << false << u"11,-10 |"_s;
    QTest::newRow("snap ten") << RmBox{103, 103, 203, 203} << 20.0 << 0.0 << true << u"17,-3 |"_s;
    QTest::newRow("centre onto page centre") << RmBox{0, 0, 100, 100} << 1196.0 << 0.0 << true
                                             << u"1200,0 1250|0"_s;
    QTest::newRow("edge onto other") << RmBox{0, 300, 100, 400} << 395.0 << 0.0 << true << u"400,0 500|"_s;
}

void TestRichMenuTools::move()
{
    QFETCH(RmBox, start);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(bool, snap);
    QFETCH(QString, result);
    // The result prints as "dx,dy", then x guides and y guides. The other area sits at 500..800 by
    // 1000..1300, the page is 1686 high, and the reach is 8.
    const SnapResult r = snapMove(start, 1686, {box(500, 1000, 300, 300)}, snap, dx, dy, 8);
    QCOMPARE(u"%1,%2 "_s.arg(r.dx).arg(r.dy) + ints(r.xGuides) + u'|' + ints(r.yGuides), result);
}

void TestRichMenuTools::bandAndNudge()
{
    const RichMenuAreas areas{box(0, 0, 100, 100), box(100, 0, 100, 100), box(300, 300, 100, 100)};
    // Boxes that only touch the band's edges are not caught; widening the band by one pixel each
    // way takes all three.
    QCOMPARE(ints(areasInBox(areas, RmBox{100, 100, 300, 300})), u""_s); // touching only
    QCOMPARE(ints(areasInBox(areas, RmBox{99, 99, 301, 301})), u"0,1,2"_s);

    // Index 7 is ignored. The selection moves as one group, so area 0 at x 0 blocks the leftward
    // move for area 1 too, while dy 20 still applies.
    QCOMPARE(rects(moveAreasBy(areas, {0, 1, 7}, -50, 20, 843)), u"(0,20,100,100) (100,20,100,100) (300,300,100,100)"_s);
    QCOMPARE(rects(moveAreasBy(areas, {2}, 5000, 5000, 843)), u"(0,0,100,100) (100,0,100,100) (2400,743,100,100)"_s);
    const RichMenuAreas same = moveAreasBy(areas, {0}, -10, -10, 843);
    // When the clamped move comes to nothing, or no index is valid, the very input list comes back
    // sharing its data.
    QCOMPARE(same.constData(), areas.constData()); // clamped to nothing: the input itself
    QCOMPARE(moveAreasBy(areas, {9}, 10, 10, 843).constData(), areas.constData());
}

// The areas are A(100,100,200,100), B(500,300,50,50) and C(700,600,300,300). A single selection
// aligns to the page: B's right edge goes to 2500, so x is 2450. Otherwise the first listed index
// is the reference: for {2,0,1} every x becomes C's 700. For {0,1}, B centres on A's 200, giving
// 175.
void TestRichMenuTools::align_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("toPage");
    QTest::addColumn<QString>("result");
    QTest::newRow("one right") << QList<int>{1} << int(RmAlign::Right) << false
                               << u"(100,100,200,100) (2450,300,50,50) (700,600,300,300)"_s;
    QTest::newRow("three left") << QList<int>{2, 0, 1} << int(RmAlign::Left) << false
                                << u"(700,100,200,100) (700,300,50,50) (700,600,300,300)"_s;
    QTest::newRow("hcenter on first") << QList<int>{0, 1} << int(RmAlign::HCenter) << false
                                      << u"(100,100,200,100) (175,300,50,50) (700,600,300,300)"_s;
    QTest::newRow("bottom to page") << QList<int>{0, 2} << int(RmAlign::Bottom) << true
                                    << u"(100,1586,200,100) (500,300,50,50) (700,1386,300,300)"_s;
    QTest::newRow("vmiddle on first") << QList<int>{1, 2} << int(RmAlign::VMiddle) << false
                                      << u"(100,100,200,100) (500,300,50,50) (700,175,300,300)"_s;
    QTest::newRow("none valid") << QList<int>{5} << int(RmAlign::Top) << false
                                << u"(100,100,200,100) (500,300,50,50) (700,600,300,300)"_s;
}

void TestRichMenuTools::align()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, align);
    QFETCH(bool, toPage);
    QFETCH(QString, result);
    const RichMenuAreas areas{box(100, 100, 200, 100), box(500, 300, 50, 50), box(700, 600, 300, 300)};
    const RichMenuAreas out = alignAreas(areas, selection, RmAlign(align), 1686, toPage);
    QCOMPARE(rects(out), result);
    // Whatever the alignment, every result must stay within the page.
    QVERIFY(inside(out, 1686));
}

void TestRichMenuTools::distribute()
{
    const RichMenuAreas areas{box(1000, 0, 100, 100), box(0, 0, 100, 100), box(150, 0, 100, 100)};
    // Two areas leave nothing to distribute, so the layout is unchanged.
    QCOMPARE(rects(distributeAreas(areas, {0, 1}, true)), rects(areas));
    // The repeated index 2 counts once. Sorted by x, the boxes span 0..1100 with 300 of widths,
    // leaving 800 for two gaps of 400, so the middle box moves to 500.
    QCOMPARE(rects(distributeAreas(areas, {0, 1, 2, 2}, true)),
             u"(1000,0,100,100) (0,0,100,100) (500,0,100,100)"_s);
    // Overlapping boxes: a negative free length spreads as negative gaps.
    const RichMenuAreas tight{box(0, 0, 10, 100), box(0, 2, 10, 100), box(0, 3, 10, 100), box(0, 5, 10, 100)};
    // The boxes span 0..105 with 400 of heights, so the free length is -295 over three gaps, as
    // -99, -98 and -98. The tops come out 0, 1, 3 and 5.
    QCOMPARE(rects(distributeAreas(tight, {0, 1, 2, 3}, false)),
             u"(0,0,10,100) (0,1,10,100) (0,3,10,100) (0,5,10,100)"_s);
    // The more negative share comes first, as in -3 and -2 for -5.
    QCOMPARE(ints(splitEvenSigned(-5, 2)), u"-3,-2"_s);
}

void TestRichMenuTools::duplicateDeleteSplit()
{
    RichMenuAreas nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen << box(i * 100, 0, 100, 100);
    // Only one copy fits under the 20-area cap. It is of index 18, the first listed, and is offset
    // by 40 on both axes to (1840,40).
    const auto [dup, copies] = duplicateAreas(nineteen, {18, 0}, 843);
    QCOMPARE(dup.size(), 20);
    QCOMPARE(ints(copies), u"19"_s);
    QCOMPARE(rects({dup.at(19)}), u"(1840,40,100,100)"_s);
    // An offset copy would leave the page, so the copy stays at the original spot; the invalid
    // index 3 is skipped.
    const auto [edge, edgeCopies] = duplicateAreas({box(2450, 793, 50, 50)}, {0, 3}, 843);
    QCOMPARE(rects(edge), u"(2450,793,50,50) (2450,793,50,50)"_s);
    QCOMPARE(ints(edgeCopies), u"1"_s);

    // Index 40 is out of range, so only two of the nineteen go.
    QCOMPARE(rects(deleteAreas(nineteen, {0, 2, 40})).count(u'('), 17);

    // 120 split three ways is 40 each, below the 50 minimum, so the split is refused. Two halves
    // of 60 pass: the first keeps the action, and the new piece is named from the number passed,
    // 5.
    QVERIFY(!splitArea(box(0, 0, 120, 100), 3, true, 5));
    const auto two = splitArea(box(0, 0, 120, 100), 2, true, 5);
    QVERIFY(two);
    QCOMPARE(rects(*two), u"(0,0,60,100) (60,0,60,100)"_s);
    QCOMPARE(two->at(0).action.data, u"action=book"_s);
    QCOMPARE(two->at(1).action.label, u"按鈕 5"_s);
    QCOMPARE(splitArea(box(0, 0, 120, 100), 1, true, 5)->size(), 1);

    // Area 1 (300 high) is split vertically into three of 100. The new indices 1, 2 and 3 come
    // back, and the added pieces are named 按鈕 3 and 按鈕 4.
    const auto at = splitAreaAt({box(0, 0, 100, 100), box(0, 100, 300, 300)}, 1, 3, false);
    QVERIFY(at);
    QCOMPARE(rects(at->first), u"(0,0,100,100) (0,100,300,100) (0,200,300,100) (0,300,300,100)"_s);
    QCOMPARE(ints(at->second), u"1,2,3"_s);
    QCOMPARE(at->first.at(2).action.label, u"按鈕 3"_s);
    QCOMPARE(at->first.at(3).action.label, u"按鈕 4"_s);
    RichMenuAreas twenty = nineteen;
    twenty << box(0, 500, 400, 100);
    // A list already at 20 cannot grow, and in nineteen the index 19 does not exist.
    QVERIFY(!splitAreaAt(twenty, 19, 2, true));
    QVERIFY(!splitAreaAt(nineteen, 19, 2, true));
}

// The total is 843. A blank cell takes the remainder, 843-400=443, and " 400 PX " parses despite
// spaces and case. In ratio mode a blank counts as 1: 1:1:2 of 843 gives 211, 211 and 421. In the
// "zero" row the first bad row is the one reported, though row 2 is bad too.
void TestRichMenuTools::tracks_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<bool>("pixels");
    QTest::addColumn<QString>("result");
    QTest::newRow("auto fill") << QStringList{u"400px"_s, u""_s} << true << u"400,443"_s;
    QTest::newRow("exact") << QStringList{u" 400 PX "_s, u"443"_s} << true << u"400,443"_s;
    QTest::newRow("sum wrong") << QStringList{u"400"_s, u"400"_s} << true
                               << u"像素總和是 800，需要剛好等於 843（或留一格空白自動補齊）"_s;
    QTest::newRow("zero") << QStringList{u"0"_s, u"abc"_s} << true << u"第 1 列請輸入正整數像素"_s;
    QTest::newRow("too large") << QStringList{u"800"_s, u""_s} << true
                               << u"像素總和 800 太大，剩下的空間不夠分給 1 個自動列（總寬高 843）"_s;
    QTest::newRow("below min") << QStringList{u"40"_s, u"803"_s} << true << u"第 1 列只有 40px，至少要 50 px"_s;
    QTest::newRow("ratio") << QStringList{u"1"_s, u""_s, u"2"_s} << false << u"211,211,421"_s;
    QTest::newRow("ratio bad") << QStringList{u"1"_s, u"-2"_s} << false << u"第 2 列的比例請輸入正數"_s;
    QTest::newRow("ratio small") << QStringList{u"1"_s, u"100"_s} << false << u"第 1 列只有 8px，至少要 50 px"_s;
    QTest::newRow("none") << QStringList{} << true << u"至少需要 1 格"_s;
}

void TestRichMenuTools::tracks()
{
    QFETCH(QStringList, tracks);
    QFETCH(bool, pixels);
    QFETCH(QString, result);
    const TrackResult r = resolveTrackSizes(tracks, 843, pixels, u"列"_s);
    // Exactly one of sizes and error is set.
    QVERIFY(r.sizes.has_value() != r.error.has_value());
    QCOMPARE(r.sizes ? ints(*r.sizes) : *r.error, result);
}

void TestRichMenuTools::gridAndReadingOrder()
{
    // The leftover pixel goes to the first share: 100 over three ratios gives 34, 33 and 33.
    // All-zero ratios split evenly, and 10 over twelve ratios leaves the last two at 0.
    QCOMPARE(ints(distributeByRatio(100, {1, 1, 1})), u"34,33,33"_s);
    QCOMPARE(ints(distributeByRatio(10, {0, 0})), u"5,5"_s);
    QCOMPARE(ints(distributeByRatio(10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})), u"1,1,1,1,1,1,1,1,1,1,0,0"_s);
    RichMenuAction first;
    first.label = u"first"_s;
    // RmBox{100,200,700,600} is 600 wide and 400 high, matching columns 200+400 and rows 150+250.
    // The one given action fills the first cell, and the rest are numbered from 7 in row order.
    const RichMenuAreas grid = gridAreas(RmBox{100, 200, 700, 600}, {200, 400}, {first}, {150, 250}, 7);
    QCOMPARE(rects(grid), u"(100,200,200,150) (300,200,400,150) (100,350,200,250) (300,350,400,250)"_s);
    QCOMPARE(grid.at(0).action.label, u"first"_s);
    QCOMPARE(grid.at(1).action.label, u"按鈕 7"_s);
    QCOMPARE(grid.at(3).action.label, u"按鈕 9"_s);
    // Reading order goes by position, top row first and left to right, whatever the list order.
    RichMenuAreas shuffled{grid.at(3), grid.at(1), grid.at(2), grid.at(0)};
    QStringList order;
    for (const RichMenuAction &a : actionsInReadingOrder(shuffled))
        order << a.label;
    QCOMPARE(order.join(u','), u"first,按鈕 7,按鈕 8,按鈕 9"_s);
}

// Steps with the same page, label and group merge while each record falls within 1200 ms of the
// one before; 1201 ms starts a new step. Undo pops the newest step first. A record that changes
// nothing keeps the redo list, and a real change clears it.
void TestRichMenuTools::historyCoalescing()
{
    core::TestClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    core::AreaHistory h(&clock);
    const RichMenuAreas a{box(0, 0, 100, 100)};
    const RichMenuAreas b{box(10, 0, 100, 100)};
    const RichMenuAreas c{box(20, 0, 100, 100)};
    const RichMenuAreas d{box(30, 0, 100, 100)};

    h.record(u"p1"_s, a, b, u"微調位置"_s, u"nudge"_s);
    clock.advanceMs(1000);
    h.record(u"p1"_s, b, c, u"微調位置"_s, u"nudge"_s);
    clock.advanceMs(1200); // exactly the window still merges, and restarts it
    h.record(u"p1"_s, c, d, u"微調位置"_s, u"nudge"_s);
    QCOMPARE(h.undoCount(), 1);
    clock.advanceMs(1201);
    h.record(u"p1"_s, d, a, u"微調位置"_s, u"nudge"_s);
    QCOMPARE(h.undoCount(), 2);
    // Another page's burst never merges with this one.
    h.record(u"p2"_s, a, b, u"微調位置"_s, u"nudge"_s);
    QCOMPARE(h.undoCount(), 3);

    auto e = h.undo();
    QCOMPARE(e->key, u"p2"_s);
    e = h.undo();
    QCOMPARE(rects(e->before), rects(d));
    e = h.undo();
    QCOMPARE(rects(e->before), rects(a));
    QCOMPARE(rects(e->after), rects(d));
    QVERIFY(!h.canUndo());
    QCOMPARE(h.redoLabel(), u"微調位置"_s);
    h.record(u"p1"_s, a, a, u"no-op"_s); // no change: the redo list stays
    QVERIFY(h.canRedo());
    QCOMPARE(rects(h.redo()->after), rects(d));
    h.record(u"p1"_s, d, c, u"修改按鈕名稱"_s, u"label-0"_s);
    QVERIFY(!h.canRedo());

    // Typed and typed back within the window: no step is left.
    clock.advanceMs(300);
    // Merged into the label step, this edit from c back to d leaves no change, so the step is
    // dropped and the move step is again the top.
    h.record(u"p1"_s, c, d, u"修改按鈕名稱"_s, u"label-0"_s);
    QCOMPARE(h.undoCount(), 1);
    QCOMPARE(h.undoLabel(), u"微調位置"_s);

    // A sealed step starts afresh even within the window.
    h.record(u"p1"_s, d, a, u"修改按鈕內容"_s, u"value-0"_s);
    // seal ends the open step, so the next edit in the same group starts a new one within the
    // window.
    h.seal();
    h.record(u"p1"_s, a, b, u"修改按鈕內容"_s, u"value-0"_s);
    QCOMPARE(h.undoCount(), 3);
}

void TestRichMenuTools::historyCapAndPages()
{
    core::TestClock clock;
    core::AreaHistory h(&clock);
    // These records pass no group, and none merge: 101 distinct steps against the cap of 100.
    for (int i = 0; i < 101; ++i)
        h.record(i % 2 ? u"odd"_s : u"even"_s, {box(i, 0, 50, 50)}, {box(i + 1, 0, 50, 50)}, u"移動區塊"_s);
    QVERIFY(h.canUndo());
    int undos = 0;
    std::optional<core::AreaEdit> last;
    while (auto e = h.undo()) {
        last = e;
        ++undos;
    }
    QCOMPARE(undos, 100);
    // The oldest step, i=0, was dropped, so the deepest undo starts at x 1.
    QCOMPARE(last->before.at(0).x, 1); // the very first step was dropped
    while (h.redo()) {
    }
    // Of steps 1..100, the 50 odd ones belong to "odd" and go; the 50 even ones remain.
    h.forgetPage(u"odd"_s);
    QCOMPARE(h.undoCount(), 50);
    h.undo();
    // After one undo, one "even" step sits on the redo list; forgetting the page empties both
    // lists.
    h.forgetPage(u"even"_s);
    QVERIFY(!h.canUndo() && !h.canRedo());
    h.record(u"x"_s, {box(0, 0, 50, 50)}, {}, u"刪除"_s);
    h.clear();
    QVERIFY(!h.canUndo() && !h.undoLabel());
}

QTEST_MAIN(TestRichMenuTools)
#include "tst_richmenu_tools.moc"
