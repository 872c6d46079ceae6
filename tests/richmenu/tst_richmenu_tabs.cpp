// The page tabs as a user meets them: which controls are offered and
// enabled for one, three and ten pages, the locked strip, reordering by
// dragging a handle, the marker's tooltip, and tabs kept by page key while
// pages move, and a strip too narrow for its tabs.
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/side_scroller.h"
#include "features/richmenu/richmenu_page_tabs.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace richmenu;

using Moves = QList<QPair<int, int>>;

namespace {

QList<RichMenu> pages(int count)
{
    QList<RichMenu> out;
    for (int i = 0; i < count; ++i) {
        // Page sizes alternate with the index: page 0 is "large", page 1 "small", page 2 "large",
        // and so on, which is what the tab tooltip checks rely on.
        RichMenu p(u"第 %1 頁"_s.arg(i + 1), i % 2 ? u"small"_s : u"large"_s);
        p.pageIndex = i;
        // Because `a` runs up to and including `i`, page i gets i+1 areas: page 0 has one and page
        // 1 has two, which the button counts in the tooltips reflect.
        for (int a = 0; a <= i; ++a)
            p.areas << RichMenuArea{};
        out << p;
    }
    return out;
}

// What the callbacks were called with.
struct Calls
{
    // Indices passed to onSelect, in call order, so a test can check both which tabs were chosen
    // and the order of the gestures.
    QList<int> selected;
    QList<QPair<int, int>> reorders;
    int adds = 0;
    QList<int> renamed, duplicated, deleted;

    // Each of the six callbacks on `in` is set to a lambda that captures `this`, so the Calls
    // object must stay alive for as long as the tabs can fire them.
    void wire(RichMenuPageTabs::Input &in)
    {
        in.onSelect = [this](int i) { selected << i; };
        in.onReorder = [this](int f, int t) { reorders << qMakePair(f, t); };
        in.onAdd = [this] { ++adds; };
        in.onRename = [this](int i) { renamed << i; };
        in.onDuplicate = [this](int i) { duplicated << i; };
        in.onDelete = [this](int i) { deleted << i; };
    }
};

// At a point on the screen: the handle moves with its tab under the pointer.
void mouse(QWidget *w, QEvent::Type type, QPoint global)
{
    // Presses and releases carry the left button as the changed button, and moves carry none. The
    // left button counts as held until the release, as a real drag would report it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The local position is recomputed from the global point on every call, so it stays right even
    // after the handle has moved along with its dragged tab.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Whether the tab lies whole in the strip's view, clear of a shown shade.
bool inView(RichMenuPageTabs &tabs, RmPageTab *tab)
{
    kit::SideScroller *scroll = tabs.scroller();
    // The tab's rectangle is taken in viewport coordinates, so it is compared against what the
    // scroller actually shows rather than against the full scrolled content.
    const QRect box(tab->mapTo(scroll->viewport(), QPoint()), tab->size());
    const int left = scroll->shadeShown(Qt::LeftEdge) ? kit::SideScroller::kShade : 0;
    // The usable span shrinks by kShade at each edge whose shade is shown. QRect::right() is
    // inclusive, which is why the test is strictly less than `right`.
    const int right = scroll->viewport()->width() - (scroll->shadeShown(Qt::RightEdge) ? kit::SideScroller::kShade : 0);
    return box.left() >= left && box.right() < right;
}

void wheel(QWidget *w, QPoint angle)
{
    const QPointF at = QRectF(w->rect()).center();
    // Only the angle delta is set and the pixel delta is left empty, so the widget sees a notched
    // mouse wheel rather than a touchpad. A value of 120 is one standard notch.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

QStringList menuItems(QMenu *menu)
{
    QStringList items;
    for (QAction *a : menu->actions())
        items << (a->isSeparator() ? u"-"_s : a->text() + (a->isEnabled() ? u""_s : u" (off)"_s));
    return items;
}

} // namespace

class TestRichMenuTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enabledStates_data();
    void enabledStates();
    void lockedStrip();
    void dragReorders_data();
    void dragReorders();
    void markerAndTooltips();
    void keptByKeyWhilePagesMove();
    void narrowStripShowsCurrent_data();
    void narrowStripShowsCurrent();
    void wheelScrollsSideways();
};

void TestRichMenuTabs::enabledStates_data()
{
    // Each row gives the page count and the current index, the expected enabled state of the two
    // move buttons and the add button, the add tooltip, which tab's menu to build, and that menu's
    // expected items.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("addTip");
    QTest::addColumn<int>("menuOf");
    QTest::addColumn<QStringList>("menu");

    QTest::newRow("one page") << 1 << 0 << false << false << true << u"新增分頁（目前 1／10 頁）"_s << 0
                              << QStringList{u"重新命名"_s, u"往左移 (off)"_s, u"往右移 (off)"_s, u"複製這一頁"_s,
                                             u"-"_s, u"刪除（至少要保留 1 頁） (off)"_s};
    QTest::newRow("middle of three") << 3 << 1 << true << true << true << u"新增分頁（目前 3／10 頁）"_s << 1
                                     << QStringList{u"重新命名"_s, u"往左移"_s, u"往右移"_s, u"複製這一頁"_s, u"-"_s,
                                                    u"刪除這一頁"_s};
    QTest::newRow("last of three") << 3 << 2 << true << false << true << u"新增分頁（目前 3／10 頁）"_s << 2
                                   << QStringList{u"重新命名"_s, u"往左移"_s, u"往右移 (off)"_s, u"複製這一頁"_s,
                                                  u"-"_s, u"刪除這一頁"_s};
    // The menu is built for the last tab (8) while the current tab is 0. The move buttons
    // therefore follow the current tab, while the menu's move items follow the tab it was built
    // for.
    QTest::newRow("nine pages") << 9 << 0 << false << true << true << u"新增分頁（目前 9／10 頁）"_s << 8
                                << QStringList{u"重新命名"_s, u"往左移"_s, u"往右移 (off)"_s, u"複製這一頁"_s, u"-"_s,
                                               u"刪除這一頁"_s};
    // At ten pages both adding and duplicating are disabled, and the add tooltip changes from a
    // count to a limit message.
    QTest::newRow("ten pages") << 10 << 4 << true << true << false << u"每組最多 10 頁"_s << 4
                               << QStringList{u"重新命名"_s, u"往左移"_s, u"往右移"_s, u"複製這一頁 (off)"_s, u"-"_s,
                                              u"刪除這一頁"_s};
}

void TestRichMenuTabs::enabledStates()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(bool, left);
    QFETCH(bool, right);
    QFETCH(bool, add);
    QFETCH(QString, addTip);
    QFETCH(int, menuOf);
    QFETCH(QStringList, menu);

    RichMenuPageTabs tabs;
    tabs.resize(1200, RichMenuPageTabs::kHeight);
    Calls calls;
    RichMenuPageTabs::Input in;
    in.pages = pages(count);
    in.current = current;
    calls.wire(in);
    tabs.present(in);
    tabs.show();

    QCOMPARE(tabs.tabCount(), count);
    QCOMPARE(tabs.moveLeftButton()->isEnabled(), left);
    QCOMPARE(tabs.moveRightButton()->isEnabled(), right);
    QCOMPARE(tabs.addButton()->isEnabled(), add);
    // The add button shows "count/10" in every row, including ten pages, where the button is
    // disabled.
    QCOMPARE(tabs.addButton()->text(), u"新增分頁 %1/10"_s.arg(count));
    QCOMPARE(tabs.addButton()->toolTip(), addTip);
    QMenu *m = tabs.buildTabMenu(menuOf);
    QCOMPARE(menuItems(m), menu);

    // Each enabled control calls its operation with the right indices.
    if (left) {
        QTest::mouseClick(tabs.moveLeftButton(), Qt::LeftButton);
        // takeLast removes the button-driven reorder, so the comparison of calls.reorders further
        // down sees only moves triggered from the menu.
        QCOMPARE(calls.reorders.takeLast(), qMakePair(current, current - 1));
    }
    if (right) {
        QTest::mouseClick(tabs.moveRightButton(), Qt::LeftButton);
        QCOMPARE(calls.reorders.takeLast(), qMakePair(current, current + 1));
    }
    // The add button is clicked even when disabled; the click then must not reach onAdd, so adds
    // stays 0.
    QTest::mouseClick(tabs.addButton(), Qt::LeftButton);
    QCOMPARE(calls.adds, add ? 1 : 0);
    // Every action is triggered, disabled ones included. The expectations below rely on an
    // explicitly disabled QAction ignoring trigger(), so a disabled delete or duplicate records
    // nothing.
    for (QAction *a : m->actions())
        a->trigger();
    QCOMPARE(calls.renamed, QList<int>{menuOf});
    QCOMPARE(calls.duplicated, count < 10 ? QList<int>{menuOf} : QList<int>{});
    QCOMPARE(calls.deleted, count > 1 ? QList<int>{menuOf} : QList<int>{});
    // The expected menu moves follow from the tab's position: tab 0 has no left move and the last
    // tab has no right move. For example, tab 1 of 3 yields (1,0) then (1,2).
    Moves moves;
    if (menuOf >= 1)
        moves << qMakePair(menuOf, menuOf - 1);
    if (menuOf < count - 1)
        moves << qMakePair(menuOf, menuOf + 1);
    QCOMPARE(calls.reorders, moves);
}

void TestRichMenuTabs::lockedStrip()
{
    RichMenuPageTabs tabs;
    tabs.resize(1200, RichMenuPageTabs::kHeight);
    Calls calls;
    RichMenuPageTabs::Input in;
    in.pages = pages(3);
    in.locked = true;
    calls.wire(in);
    tabs.present(in);
    tabs.show();
    // Waiting for exposure is needed because isVisible() is true only for a shown window; without
    // it, the visibility checks below would pass for the wrong reason.
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    QVERIFY(!tabs.moveLeftButton()->isVisible());
    QVERIFY(!tabs.moveRightButton()->isVisible());
    QVERIFY(!tabs.addButton()->isVisible());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!tabs.tabAt(i)->handle()->isVisible());
        QVERIFY(!tabs.tabAt(i)->menuButton()->isVisible());
    }
    // Tapping still selects; a drag started anyway moves nothing.
    RmPageTab *third = tabs.tabAt(2);
    // The click lands on the tab body near its top edge, so it counts as a tap on the tab itself
    // and not on any child control.
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(third->width() / 2, 4));
    QCOMPARE(calls.selected, QList<int>{2});
    // And from the keyboard.
    QTest::keyClick(tabs.tabAt(1), Qt::Key_Return);
    QTest::keyClick(tabs.tabAt(0), Qt::Key_Space);
    // Ctrl+S is not a selecting key, so only the click, Return and Space add entries, giving {2,
    // 1, 0}.
    QTest::keyClick(tabs.tabAt(0), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(calls.selected, (QList<int>{2, 1, 0}));
    // The drag is driven directly rather than by mouse, with an end offset far past every tab, to
    // show that a locked strip rejects the reorder itself and not only the handle.
    tabs.beginDrag(tabs.tabAt(0), 0);
    tabs.endDrag(2000);
    QVERIFY(calls.reorders.isEmpty());

    // Unlocked again: the same tabs get their handles and menus back.
    in.locked = false;
    tabs.present(in);
    // Presenting the same pages again keeps the existing tab widgets, which the pointer comparison
    // checks before the handles and menus reappear.
    QCOMPARE(tabs.tabAt(2), third);
    QVERIFY(third->handle()->isVisible());
    QVERIFY(third->menuButton()->isVisible());
    QVERIFY(tabs.addButton()->isVisible());
}

void TestRichMenuTabs::dragReorders_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("over");   // the tab whose far side the drag ends past; -1 stays
    QTest::addColumn<Moves>("expected");

    QTest::newRow("first to the end") << 0 << 2 << Moves{{0, 2}};
    QTest::newRow("first past the second") << 0 << 1 << Moves{{0, 1}};
    QTest::newRow("last to the front") << 2 << 0 << Moves{{2, 0}};
    QTest::newRow("dropped in place") << 1 << -1 << Moves{};
}

void TestRichMenuTabs::dragReorders()
{
    QFETCH(int, from);
    QFETCH(int, over);
    QFETCH(Moves, expected);

    RichMenuPageTabs tabs;
    tabs.resize(1200, RichMenuPageTabs::kHeight);
    Calls calls;
    RichMenuPageTabs::Input in;
    in.pages = pages(3);
    calls.wire(in);
    tabs.present(in);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    // The drag starts from the handle's centre in global coordinates, because the mouse helper
    // maps from global on every event as the handle moves.
    RmPageTab *dragged = tabs.tabAt(from);
    QWidget *handle = dragged->handle();
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    // How far the dragged tab's middle must travel to pass the target's
    // middle; in place, a short drag beyond the start distance.
    int dx = QApplication::startDragDistance() + 6;
    if (over >= 0) {
        const RmPageTab *target = tabs.tabAt(over);
        const int targetMid = target->x() + target->width() / 2;
        const int mid = dragged->x() + dragged->width() / 2;
        // For example, with 150-pixel tabs at x 0, 150 and 300, dragging tab 0 over tab 2 gives
        // mids of 75 and 375, so dx = 300 + 6 = 306. Leftward drags subtract 6 instead.
        dx = targetMid - mid + (targetMid > mid ? 6 : -6);
    }
    mouse(handle, QEvent::MouseButtonPress, grip);
    // Four moves of dx*step/4 each, using integer division, end exactly at dx, since step 4 gives
    // dx*4/4.
    for (int step = 1; step <= 4; ++step)
        mouse(handle, QEvent::MouseMove, grip + QPoint(dx * step / 4, 0));
    QCOMPARE(tabs.dragged(), dragged);
    // A lifted tab is marked by a graphics effect, which must be gone again once the drag ends.
    QVERIFY(dragged->graphicsEffect());  // lifted while dragged
    mouse(handle, QEvent::MouseButtonRelease, grip + QPoint(dx, 0));
    QCOMPARE(tabs.dragged(), nullptr);
    QVERIFY(!dragged->graphicsEffect());
    QCOMPARE(calls.reorders, expected);
    // A drag, even one dropped in place, must not also count as a tap that selects the tab.
    QVERIFY(calls.selected.isEmpty());
}

void TestRichMenuTabs::markerAndTooltips()
{
    RichMenuPageTabs tabs;
    tabs.resize(1200, RichMenuPageTabs::kHeight);
    RichMenuPageTabs::Input in;
    in.pages = pages(4);
    in.pages[3].pageName = u"   "_s;
    in.pages[2].pageName = u"這是一個非常非常非常非常非常非常非常長的分頁名稱"_s;
    // Page 0 is in both sets, page 1 only has errors, page 2 only lacks an image, and page 3 is in
    // neither. This gives the four marker rows below, with the error line first when both apply.
    in.errorPages = {0, 1};
    in.noImagePages = {0, 2};
    tabs.present(in);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    struct Row
    {
        bool marker;
        QString tip;
    };
    const QList<Row> rows{{true, u"這頁有需要修正的地方\n這頁還沒有背景圖"_s},
                          {true, u"這頁有需要修正的地方"_s},
                          {true, u"這頁還沒有背景圖"_s},
                          {false, u""_s}};
    for (int i = 0; i < rows.size(); ++i) {
        RmPageTab *tab = tabs.tabAt(i);
        QCOMPARE(tab->marker()->isVisible(), rows.at(i).marker);
        if (rows.at(i).marker)
            QCOMPARE(tab->marker()->toolTip(), rows.at(i).tip);
    }
    QCOMPARE(tabs.tabAt(0)->toolTip(), u"大版 · 1 個按鈕"_s);
    QCOMPARE(tabs.tabAt(1)->toolTip(), u"小版 · 2 個按鈕"_s);
    // A name of only spaces is shown with the fallback name, as if empty.
    QCOMPARE(tabs.tabAt(3)->nameText()->text(), u"未命名"_s);
    // The overlong name is elided so the name label never grows past kNameMax.
    QVERIFY(tabs.tabAt(2)->nameText()->width() <= RmPageTab::kNameMax);

    // The marker follows the sets in place.
    in.errorPages.clear();
    in.noImagePages.clear();
    // Presenting again with emptied sets updates the same tab in place and hides its marker.
    tabs.present(in);
    QVERIFY(!tabs.tabAt(0)->marker()->isVisible());
}

void TestRichMenuTabs::keptByKeyWhilePagesMove()
{
    RichMenuPageTabs tabs;
    tabs.resize(1200, RichMenuPageTabs::kHeight);
    RichMenuPageTabs::Input in;
    in.pages = pages(3);
    tabs.present(in);
    // The strip is resized again before showing, so the first layout the window gets is at 1000
    // pixels.
    tabs.resize(1000, RichMenuPageTabs::kHeight);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    const QList<RmPageTab *> before{tabs.tabAt(0), tabs.tabAt(1), tabs.tabAt(2)};
    const QString lastKey = in.pages.at(2).localKey;

    // The last page moves to the front: same widgets, new order and numbers.
    in.pages.move(2, 0);
    in.current = 0;
    tabs.present(in);
    QCOMPARE(tabs.tabFor(lastKey), before.at(2));
    QCOMPARE((QList<RmPageTab *>{tabs.tabAt(0), tabs.tabAt(1), tabs.tabAt(2)}),
             (QList<RmPageTab *>{before.at(2), before.at(0), before.at(1)}));
    QCOMPARE(tabs.tabAt(0)->look().index, 0);
    QVERIFY(tabs.tabAt(0)->look().current);
    // Processing events lets the strip lay the reordered tabs out, so their x positions follow the
    // new order.
    QApplication::processEvents();
    QVERIFY(tabs.tabAt(0)->x() < tabs.tabAt(1)->x());
    QVERIFY(tabs.tabAt(1)->x() < tabs.tabAt(2)->x());

    // A page removed takes only its own tab; one added gets a new one.
    QPointer<RmPageTab> removed = before.at(0);
    in.pages.removeAt(1);
    RichMenu added(u"新頁"_s, u"large"_s);
    // The added page's key matches no existing tab, so it gets a fresh widget at index 2, while
    // the two remaining tabs keep theirs.
    in.pages << added;
    tabs.present(in);
    QVERIFY(!removed);
    QCOMPARE(tabs.tabAt(0), before.at(2));
    QCOMPARE(tabs.tabAt(1), before.at(1));
    QVERIFY(!before.contains(tabs.tabAt(2)));
    QCOMPARE(tabs.tabCount(), 3);
}

void TestRichMenuTabs::narrowStripShowsCurrent_data()
{
    // Each pair is (page count, current index). The strip is presented with them one after
    // another, and the shades are checked only after the last pair.
    QTest::addColumn<Moves>("steps");   // (page count, current) presented one after another
    QTest::addColumn<bool>("leftShade");   // after the last
    QTest::addColumn<bool>("rightShade");

    QTest::newRow("first") << Moves{{10, 0}} << false << true;
    QTest::newRow("last of ten") << Moves{{10, 0}, {10, 9}} << true << false;
    QTest::newRow("back to the first") << Moves{{10, 9}, {10, 0}} << false << true;
    QTest::newRow("middle from the end") << Moves{{10, 9}, {10, 5}} << true << true;
    // Nine pages with the last current, then a tenth page added and made current: the new tab at
    // the far end must also be scrolled into view.
    QTest::newRow("page added at the end") << Moves{{9, 0}, {9, 8}, {10, 9}} << true << false;
}

// Ten tabs in a narrow strip: no scroll bar, a shade at each end with more
// beyond it, and the current tab scrolled into view whenever it changes.
void TestRichMenuTabs::narrowStripShowsCurrent()
{
    QFETCH(Moves, steps);
    QFETCH(bool, leftShade);
    QFETCH(bool, rightShade);

    RichMenuPageTabs tabs;
    tabs.resize(640, RichMenuPageTabs::kHeight);
    RichMenuPageTabs::Input in;
    // The same pages throughout; a larger count adds pages at the end.
    const QList<RichMenu> all = pages(10);
    const auto step = [&](QPair<int, int> s) {
        // Slices of one list keep each page identical across steps, so a larger count only appends
        // pages.
        in.pages = all.first(s.first);
        in.current = s.second;
        tabs.present(in);
    };
    step(steps.first());
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    kit::SideScroller *scroll = tabs.scroller();
    // Laid out: the tabs no longer all stand at the start.
    QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    QVERIFY(tabs.tabAt(tabs.tabCount() - 1)->x() > 0);
    for (const QPair<int, int> &s : std::as_const(steps)) {
        step(s);
        QTRY_VERIFY(inView(tabs, tabs.tabAt(s.second)));
    }
    // Settled, it stays in view.
    QTest::qWait(50);
    QVERIFY(inView(tabs, tabs.tabAt(steps.last().second)));
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QCOMPARE(scroll->shadeShown(Qt::LeftEdge), leftShade);
    QCOMPARE(scroll->shadeShown(Qt::RightEdge), rightShade);

    // Reached from the keyboard, a tab comes into view as well.
    RmPageTab *other = tabs.tabAt(steps.last().second == 0 ? 9 : 0);
    QVERIFY(!inView(tabs, other));
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(inView(tabs, other));
}

void TestRichMenuTabs::wheelScrollsSideways()
{
    RichMenuPageTabs tabs;
    tabs.resize(640, RichMenuPageTabs::kHeight);
    RichMenuPageTabs::Input in;
    in.pages = pages(10);
    tabs.present(in);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QScrollBar *bar = tabs.scroller()->horizontalScrollBar();
    QWidget *view = tabs.scroller()->viewport();
    QTRY_VERIFY(bar->maximum() > 0);

    // An upright wheel turned away from the user goes right, and back.
    wheel(view, QPoint(0, -120));
    // The distance moved by one notch is recorded, so the sideways notch below can be checked for
    // the same amount.
    const int moved = bar->value();
    QVERIFY(moved > 0);
    QVERIFY(tabs.scroller()->shadeShown(Qt::LeftEdge));
    wheel(view, QPoint(0, 120));
    // The opposite notch returns exactly to the start, and the left shade disappears with it.
    QCOMPARE(bar->value(), 0);
    QVERIFY(!tabs.scroller()->shadeShown(Qt::LeftEdge));
    // A sideways wheel too.
    wheel(view, QPoint(-120, 0));
    // A horizontal notch of the same size scrolls the same distance as the upright one.
    QCOMPARE(bar->value(), moved);

    // Once every tab fits, nothing scrolls and the strip has no shade.
    in.pages = pages(3);
    tabs.present(in);
    // With three pages and a wider strip every tab fits, so the scroll range drops to zero and a
    // wheel notch has nothing to move.
    tabs.resize(1000, RichMenuPageTabs::kHeight);
    QTRY_COMPARE(bar->maximum(), 0);
    wheel(view, QPoint(0, -120));
    QCOMPARE(bar->value(), 0);
    QVERIFY(!tabs.scroller()->shadeShown(Qt::LeftEdge));
    QVERIFY(!tabs.scroller()->shadeShown(Qt::RightEdge));
}

QTEST_MAIN(TestRichMenuTabs)
#include "tst_richmenu_tabs.moc"
