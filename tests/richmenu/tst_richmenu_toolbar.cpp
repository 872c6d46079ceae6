// The area toolbar as a standalone widget with recording callbacks: which
// controls are enabled for a selection and area count, the tooltips that
// name shortcuts and steps, the menus' items and what they call, the align
// menu's reference items that leave it open, and the snap chip.
#include "features/richmenu/richmenu_area_toolbar.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "user_input.h"
#include "widgets/common/side_scroller.h"

#include <QAction>
#include <QScopeGuard>
#include <QScrollBar>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using richmenu::RichMenuAreaToolbar;
using Control = RichMenuAreaToolbar::Control;

namespace {

// A toolbar whose callbacks log what they were called with; the owner
// presents again after each, as the page does.
struct Bench
{
    RichMenuAreaToolbar bar;
    RichMenuAreaToolbar::Input in;
    QStringList log;

    Bench()
    {
        in.onToolChanged = [this](bool draw) {
            in.drawMode = draw;
            record(u"tool:%1"_s.arg(draw));
        };
        in.onSnapChanged = [this](bool on) {
            in.snapOn = on;
            record(u"snap:%1"_s.arg(on));
        };
        in.onAlignToCanvasChanged = [this](bool canvas) {
            in.alignToCanvas = canvas;
            record(u"toCanvas:%1"_s.arg(canvas));
        };
        in.onAddArea = [this] { record(u"add"_s); };
        in.onOpenGrid = [this] { record(u"grid"_s); };
        in.onSplit = [this](int n, bool side) { record(u"split:%1:%2"_s.arg(n).arg(side)); };
        in.onDuplicate = [this] { record(u"duplicate"_s); };
        in.onDelete = [this] { record(u"delete"_s); };
        in.onAlign = [this](models::RmAlign a) { record(u"align:%1"_s.arg(int(a))); };
        in.onDistribute = [this](bool h) { record(u"distribute:%1"_s.arg(h)); };
        bar.resize(900, 80);
    }
    void record(const QString &entry)
    {
        log << entry;
        // Presenting from inside a callback replaces the callbacks in use.
        bar.present(in);
    }
    void present(int selected, int areas)
    {
        in.selectedCount = selected;
        in.areaCount = areas;
        bar.present(in);
    }
    QToolButton *button(Control c) const { return bar.control(c); }
};

void clickCenter(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void clickAction(QMenu *menu, QAction *action)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

QStringList texts(const QMenu *menu)
{
    QStringList out;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *a : actions)
        out << (a->isSeparator() ? u"—"_s : a->text());
    return out;
}

} // namespace

class TestRichMenuToolbar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enabledStates_data();
    void enabledStates();
    void undoRedo_data();
    void undoRedo();
    void buttonsCallTheirCallbacks();
    void menuButtonOpensAndCloses();
    void splitMenu();
    void alignMenuReferenceStaysOpen();
    void snapChip();
    void cutRowShowsACue_data();
    void cutRowShowsACue();
    void menusStayInTheWindow();
    void barGround_data();
    void barGround();
};

void TestRichMenuToolbar::enabledStates_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("areas");
    // add, split, duplicate, delete, align, distribute, "first selected" reference
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("addTip");
    QTest::addColumn<bool>("canvasTicked");

    QTest::newRow("none selected") << 0 << 5 << u"1000000"_s << u"新增區塊"_s << true;
    QTest::newRow("one selected") << 1 << 5 << u"1111100"_s << u"新增區塊"_s << true;
    QTest::newRow("two selected") << 2 << 5 << u"1111101"_s << u"新增區塊"_s << false;
    QTest::newRow("20 areas, one selected") << 1 << 20 << u"0101100"_s << u"最多 20 個區塊"_s << true;
    QTest::newRow("three selected") << 3 << 5 << u"1111111"_s << u"新增區塊"_s << false;
    QTest::newRow("19 areas, three selected") << 3 << 19 << u"1111111"_s << u"新增區塊"_s << false;
}

void TestRichMenuToolbar::enabledStates()
{
    QFETCH(int, selected);
    QFETCH(int, areas);
    QFETCH(QString, enabled);
    QFETCH(QString, addTip);
    QFETCH(bool, canvasTicked);

    Bench b;
    b.present(selected, areas);
    QString got;
    for (Control c : {Control::add, Control::split, Control::duplicate, Control::remove, Control::align,
                      Control::distribute})
        got += b.button(c)->isEnabled() ? u'1' : u'0';
    got += b.bar.alignToFirstAction()->isEnabled() ? u'1' : u'0';
    QCOMPARE(got, enabled);
    QCOMPARE(b.button(Control::add)->toolTip(), addTip);
    // Always available.
    for (Control c : {Control::select, Control::draw, Control::grid, Control::snap})
        QVERIFY(b.button(c)->isEnabled());
    // "以畫布為基準" is ticked with at most one selected, whatever the flag.
    QCOMPARE(b.bar.alignToCanvasAction()->isChecked(), canvasTicked);
    QCOMPARE(b.bar.alignToFirstAction()->isChecked(), !canvasTicked);
}

void TestRichMenuToolbar::undoRedo_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("undoTip");
    QTest::addColumn<QString>("redoTip");

    QTest::newRow("nothing to undo") << false << QString() << u"復原（Ctrl+Z）"_s << u"重做（Ctrl+Shift+Z）"_s;
    QTest::newRow("after a move") << true << u"移動區塊"_s << u"復原「移動區塊」（Ctrl+Z）"_s
                                  << u"重做「移動區塊」（Ctrl+Shift+Z）"_s;
}

void TestRichMenuToolbar::undoRedo()
{
    QFETCH(bool, given);
    QFETCH(QString, label);
    QFETCH(QString, undoTip);
    QFETCH(QString, redoTip);

    Bench b;
    int undos = 0;
    int redos = 0;
    if (given) {
        b.in.onUndo = [&undos] { ++undos; };
        b.in.onRedo = [&redos] { ++redos; };
        b.in.undoLabel = label;
        b.in.redoLabel = label;
    }
    b.present(0, 3);
    QCOMPARE(b.button(Control::undo)->toolTip(), undoTip);
    QCOMPARE(b.button(Control::redo)->toolTip(), redoTip);
    QCOMPARE(b.button(Control::undo)->isEnabled(), given);
    QCOMPARE(b.button(Control::redo)->isEnabled(), given);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    clickCenter(b.button(Control::undo));
    clickCenter(b.button(Control::redo));
    QCOMPARE(undos, given ? 1 : 0);
    QCOMPARE(redos, given ? 1 : 0);
}

void TestRichMenuToolbar::buttonsCallTheirCallbacks()
{
    Bench b;
    b.present(2, 5);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    QCOMPARE(b.button(Control::select)->toolTip(), u"選取與移動（V）\nShift 點選加選・空白處拖曳框選"_s);
    QCOMPARE(b.button(Control::draw)->toolTip(), u"繪製區域（R）\n在畫布上拖曳框出新區塊"_s);
    QCOMPARE(b.button(Control::duplicate)->toolTip(), u"複製區域（Ctrl+D）"_s);
    QCOMPARE(b.button(Control::grid)->toolTip(), u"格線產生器…\n一次產生 列 × 欄 的區塊"_s);

    QToolButton *const toolBefore = b.button(Control::draw);
    for (Control c : {Control::draw, Control::draw, Control::select, Control::add, Control::grid, Control::duplicate,
                      Control::remove})
        clickCenter(b.button(c));
    // The chosen tool is reported once; choosing it again says nothing.
    QCOMPARE(b.log, (QStringList{u"tool:1"_s, u"tool:0"_s, u"add"_s, u"grid"_s, u"duplicate"_s, u"delete"_s}));
    // Presenting again keeps the same controls.
    QCOMPARE(b.button(Control::draw), toolBefore);

    // Disabled, a button calls nothing.
    b.log.clear();
    b.present(0, 20);
    for (Control c : {Control::add, Control::duplicate, Control::remove})
        clickCenter(b.button(c));
    QVERIFY(b.log.isEmpty());
}

// Pressing a menu button opens its menu and pressing it again closes it; a
// disabled one opens nothing.
void TestRichMenuToolbar::menuButtonOpensAndCloses()
{
    Bench b;
    b.present(1, 5);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    QToolButton *split = b.button(Control::split);
    clickCenter(split);
    QTRY_VERIFY(b.bar.splitMenu()->isVisible());
    // While a menu is open the press reaches it first, as on screen.
    QMenu *menu = b.bar.splitMenu();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->mapFromGlobal(split->mapToGlobal(split->rect().center())));
    QTRY_VERIFY(!b.bar.splitMenu()->isVisible());
    QTest::qWait(50);
    QVERIFY(!b.bar.splitMenu()->isVisible());

    // Distribute needs three selected.
    clickCenter(b.button(Control::distribute));
    QTest::qWait(50);
    QVERIFY(!b.bar.distributeMenu()->isVisible());
    b.present(3, 5);
    clickCenter(b.button(Control::distribute));
    QTRY_VERIFY(b.bar.distributeMenu()->isVisible());
    clickAction(b.bar.distributeMenu(), b.bar.distributeMenu()->actions().at(1));
    QTRY_VERIFY(!b.bar.distributeMenu()->isVisible());
    QCOMPARE(b.log, QStringList{u"distribute:0"_s});
}

void TestRichMenuToolbar::splitMenu()
{
    Bench b;
    b.present(1, 5);
    QMenu *menu = b.bar.splitMenu();
    QCOMPARE(texts(menu), (QStringList{u"左右分割成 2 等分"_s, u"左右分割成 3 等分"_s, u"左右分割成 4 等分"_s,
                                       u"左右分割成 5 等分"_s, u"左右分割成 6 等分"_s, u"—"_s,
                                       u"上下分割成 2 等分"_s, u"上下分割成 3 等分"_s, u"上下分割成 4 等分"_s,
                                       u"上下分割成 5 等分"_s, u"上下分割成 6 等分"_s}));
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (!a->isSeparator())
            a->trigger();
    }
    QCOMPARE(b.log, (QStringList{u"split:2:1"_s, u"split:3:1"_s, u"split:4:1"_s, u"split:5:1"_s, u"split:6:1"_s,
                                 u"split:2:0"_s, u"split:3:0"_s, u"split:4:0"_s, u"split:5:0"_s, u"split:6:0"_s}));
}

// The two reference items report their choice and leave the menu open with
// the tick moved; an alignment closes it.
void TestRichMenuToolbar::alignMenuReferenceStaysOpen()
{
    Bench b;
    b.present(2, 5);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    QMenu *menu = b.bar.alignMenu();
    QCOMPARE(texts(menu), (QStringList{u"靠左對齊"_s, u"水平置中"_s, u"靠右對齊"_s, u"靠上對齊"_s, u"垂直置中"_s,
                                       u"靠下對齊"_s, u"—"_s, u"以畫布為基準"_s, u"以第一個選取的區塊為基準"_s}));
    clickCenter(b.button(Control::align));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(b.bar.alignToFirstAction()->isChecked());

    clickAction(menu, b.bar.alignToCanvasAction());
    QTest::qWait(50);
    QVERIFY(menu->isVisible());
    QVERIFY(b.bar.alignToCanvasAction()->isChecked());
    QVERIFY(!b.bar.alignToFirstAction()->isChecked());

    // By key as well.
    menu->setActiveAction(b.bar.alignToFirstAction());
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(menu->isVisible());
    QVERIFY(b.bar.alignToFirstAction()->isChecked());

    // Choosing the ticked item again keeps the tick where the input says.
    clickAction(menu, b.bar.alignToFirstAction());
    QVERIFY(b.bar.alignToFirstAction()->isChecked());
    QVERIFY(menu->isVisible());

    clickAction(menu, menu->actions().at(4));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(b.log, (QStringList{u"toCanvas:1"_s, u"toCanvas:0"_s, u"toCanvas:0"_s, u"align:4"_s}));

    // With one selected the first-selected reference is not offered.
    b.log.clear();
    b.present(1, 5);
    clickCenter(b.button(Control::align));
    QTRY_VERIFY(menu->isVisible());
    clickAction(menu, b.bar.alignToFirstAction());
    QTest::qWait(50);
    QVERIFY(b.log.isEmpty());
    QVERIFY(menu->isVisible());
    menu->close();
}

void TestRichMenuToolbar::snapChip()
{
    Bench b;
    b.present(0, 0);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    auto *chip = b.button(Control::snap);
    QCOMPARE(chip->text(), u"吸附 10px"_s);
    QCOMPARE(chip->toolTip(), u"吸附已開啟：對齊 10px 格線、畫布中線與其他區塊的邊"_s);
    const int wideOn = chip->sizeHint().width();
    clickCenter(chip);
    QCOMPARE(b.log, QStringList{u"snap:0"_s});
    QCOMPARE(chip->text(), u"吸附關"_s);
    QCOMPARE(chip->toolTip(), u"吸附已關閉：以 1px 自由移動"_s);
    QVERIFY(chip->sizeHint().width() < wideOn); // "吸附關" is shorter than "吸附 10px"
    clickCenter(chip);
    QCOMPARE(b.log, (QStringList{u"snap:0"_s, u"snap:1"_s}));
    QCOMPARE(chip->toolTip(), u"吸附已開啟：對齊 10px 格線、畫布中線與其他區塊的邊"_s);
}

void TestRichMenuToolbar::cutRowShowsACue_data()
{
    QTest::addColumn<int>("width");
    for (int w : {900, 560, 390})
        QTest::addRow("%d", w) << w;
}

// A bar too narrow for its row shows a cue at the cut end; clicking it
// brings the last controls (redo, the snap chip) into view, where they work.
void TestRichMenuToolbar::cutRowShowsACue()
{
    QFETCH(int, width);
    Bench b;
    b.bar.resize(width, 80);
    b.present(1, 3);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    auto *scroll = b.bar.findChild<kit::SideScroller *>();
    QVERIFY(scroll);
    QWidget *viewport = scroll->viewport();
    QToolButton *chip = b.button(Control::snap);
    const auto wholeInView = [&] {
        const QRect r(chip->mapTo(viewport, QPoint(0, 0)), chip->size());
        const int right = viewport->width() - (scroll->shadeShown(Qt::RightEdge) ? kit::SideScroller::kShade : 0);
        return r.left() >= 0 && r.right() < right;
    };
    if (wholeInView()) {
        QVERIFY(!scroll->shadeShown(Qt::RightEdge));
        return;
    }
    QVERIFY(scroll->shadeShown(Qt::RightEdge));
    // The cue stands out from the bar: a chevron, not just a fade.
    {
        const QImage shown = viewport->grab().toImage();
        const QColor ground = theme::AppTheme::scheme().surface;
        int marked = 0;
        for (int x = viewport->width() - theme::size::iconSmall; x < viewport->width(); ++x)
            for (int y = 0; y < viewport->height(); ++y) {
                const QColor c = shown.pixelColor(x, y);
                marked += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                                  std::abs(c.blue() - ground.blue()) > 90;
            }
        QVERIFY2(marked > 4, "no chevron at the cut end");
    }
    for (int i = 0; i < 8 && !wholeInView(); ++i) {
        testsupport::click(viewport, QPoint(viewport->width() - 4, viewport->height() / 2));
        QVERIFY2(b.log.isEmpty(), qPrintable(b.log.join(u' ')));
    }
    QVERIFY(wholeInView());
    testsupport::click(chip);
    QCOMPARE(b.log, QStringList{u"snap:0"_s});
}

// A menu opened near the window's right edge opens leftwards, inside it.
void TestRichMenuToolbar::menusStayInTheWindow()
{
    Bench b;
    b.bar.resize(390, 80);
    b.present(3, 5);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    auto *scroll = b.bar.findChild<kit::SideScroller *>();
    QToolButton *distribute = b.button(Control::distribute);
    // Scrolled so that the menu button stands at the right end.
    scroll->horizontalScrollBar()->setValue(distribute->x() + distribute->width() - scroll->viewport()->width() +
                                            kit::SideScroller::kShade);
    QVERIFY(distribute->mapTo(&b.bar, QPoint(distribute->width(), 0)).x() > b.bar.width() - 2 * kit::SideScroller::kShade);
    testsupport::click(distribute);
    QMenu *menu = b.bar.distributeMenu();
    QTRY_VERIFY(menu->isVisible());
    const QRect window(b.bar.mapToGlobal(QPoint(0, 0)), b.bar.size());
    QVERIFY2(menu->geometry().right() <= window.right(),
             qPrintable(u"%1 > %2"_s.arg(menu->geometry().right()).arg(window.right())));
    QVERIFY(menu->geometry().left() >= window.left());
    menu->close();
}

void TestRichMenuToolbar::barGround_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The row of controls lies on the bar's own surface from end to end, not on
// a ground of its own.
void TestRichMenuToolbar::barGround()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    Bench b;
    b.present(0, 0);
    b.bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
    const QImage shot = b.bar.grab().toImage();
    const QRect bar = b.bar.barRect();
    const QColor surface = theme::AppTheme::scheme().surface;
    // Above a control, inside the bar, and at the bar's inner end.
    const QWidget *add = b.button(Control::add);
    const QPoint overAdd(add->mapTo(&b.bar, add->rect().center()).x(), bar.top() + 3);
    const QPoint end(bar.left() + 3, bar.center().y());
    for (const QPoint &at : {overAdd, end})
        QCOMPARE(shot.pixelColor(at * shot.devicePixelRatio()).name(), surface.name());
}

QTEST_MAIN(TestRichMenuToolbar)
#include "tst_richmenu_toolbar.moc"
