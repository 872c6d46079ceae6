// The editor harness driven as a user would: drag, nudge, type, undo and
// redo through the shortcuts; then screenshots of the canvas and the area
// editor (light and dark, wide and narrow) when RAVOSK_SHOTS_DIR is set.
#include "richmenu_harness.h"

#include "theme/app_theme.h"
#include "widgets/richmenu/richmenu_area_editor.h"
#include "widgets/richmenu/richmenu_canvas.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using richmenu::RichMenuCanvas;

namespace {

// Sends the event straight to the widget and synchronously, so the harness can be checked on the
// next line; the event's button is LeftButton except for moves, and buttons is the held state,
// NoButton on release.
void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Prints an area's geometry as "(x,y,w,h)" so a whole rectangle compares in one string.
QString rect(const RichMenuArea &a)
{
    return u"(%1,%2,%3,%4)"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h);
}

} // namespace

class TestRichMenuHarness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { theme::AppTheme::instance()->setDark(false, false); }
    void editAndUndo();
    void dialogButtons();
    void screenshots();
};

void TestRichMenuHarness::editAndUndo()
{
    // The harness takes its time from this clock, so only advanceMs moves it and the grouping of
    // nudges does not depend on real time.
    core::TestClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    RichMenuHarness h(&clock);
    h.resize(1400, 900);
    h.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    RichMenuCanvas *c = h.canvas();
    const RichMenuArea first = h.page().areas.at(0);
    // Area 1 of the harness's starting page, labelled 立即預約.
    QCOMPARE(rect(first), u"(0,0,833,843)"_s);

    // Drag area 1 by (100, 50) with snapping off.
    h.setSnap(false);
    // toView maps page coordinates to canvas widget coordinates; the press at (400, 400) falls
    // inside area 1 and the move adds (100, 50).
    mouse(c, QEvent::MouseButtonPress, c->toView({400, 400}), Qt::LeftButton);
    mouse(c, QEvent::MouseMove, c->toView({500, 450}), Qt::LeftButton);
    mouse(c, QEvent::MouseButtonRelease, c->toView({500, 450}), Qt::NoButton);
    // With snapping off the area moves by exactly the pointer's offset, and the dragged area ends
    // up selected.
    QCOMPARE(rect(h.page().areas.at(0)), u"(100,50,833,843)"_s);
    QCOMPARE(h.selection(), QList<int>{0});

    // Three nudges within the window make one step.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(c, Qt::Key_Right);
        clock.advanceMs(500);
    }
    // Each arrow moves the area 1 px: 100 + 3 = 103.
    QCOMPARE(h.page().areas.at(0).x, 103);
    // Typing a label in the panel.
    QTest::keyClicks(h.editor()->labelEdit(), u"AB"_s);
    QCOMPARE(h.page().areas.at(0).action.label, u"立即預約AB"_s);
    // Three steps: the drag, the grouped nudges, and the two typed letters together.
    QCOMPARE(h.history().undoCount(), 3);

    // Ctrl+Z on the harness undoes newest first: label, nudges, drag; Ctrl+Shift+Z then redoes the
    // drag.
    QTest::keyClick(&h, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(h.page().areas.at(0).action.label, u"立即預約"_s);
    QTest::keyClick(&h, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rect(h.page().areas.at(0)), u"(100,50,833,843)"_s);
    QTest::keyClick(&h, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rect(h.page().areas.at(0)), u"(0,0,833,843)"_s);
    QTest::keyClick(&h, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(rect(h.page().areas.at(0)), u"(100,50,833,843)"_s);

    // Locked: nothing changes, and drawing is off.
    h.setLocked(true);
    // Delete and R are ignored while locked: all six areas stay and R leaves draw mode off.
    QTest::keyClick(c, Qt::Key_Delete);
    QTest::keyClick(c, Qt::Key_R);
    QCOMPARE(h.page().areas.size(), 6);
    QVERIFY(!c->input().drawMode);
}

void TestRichMenuHarness::dialogButtons()
{
    RichMenuHarness h;
    h.resize(1400, 900);
    h.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    // Clicks a dialog-bar button found by object name and returns the dialog it opened, found by
    // its object name, or null when none opened.
    const auto press = [&](const QString &button, const QString &dialog) -> kit::AppDialog * {
        QTest::mouseClick(h.dialogBar()->findChild<kit::Button *>(button), Qt::LeftButton);
        return h.findChild<kit::AppDialog *>(dialog);
    };
    // Clicks every button in the dialog whose text matches the label.
    const auto confirm = [](kit::AppDialog *d, const QString &label) {
        for (kit::Button *b : d->findChildren<kit::Button *>())
            if (b->text() == label)
                QTest::mouseClick(b, Qt::LeftButton);
    };

    // The grid inside the one selected area, as one step of the history.
    h.setSelection({0});
    // With area 0 selected the grid dialog works inside it.
    kit::AppDialog *grid = press(u"harnessGrid"_s, u"rmGrid"_s);
    QVERIFY(grid);
    confirm(grid, u"套用"_s);
    // The selected area becomes six cells: 5 kept + 6 = 11.
    QCOMPARE(h.page().areas.size(), 11);
    // 833 wide in three columns puts 278 first; 843 in two rows gives 422.
    QCOMPARE(rect(h.page().areas.at(5)), u"(0,0,278,422)"_s);
    // The first cell carries area 0's action.
    QCOMPARE(h.page().areas.at(5).action.label, u"立即預約"_s);
    QCOMPARE(h.selection(), (QList<int>{5, 6, 7, 8, 9, 10}));
    // One undo brings back all six areas, so the whole grid was a single history step.
    QTest::keyClick(&h, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(h.page().areas.size(), 6);

    // A new page after the current one, shown at once.
    kit::AppDialog *add = press(u"harnessAddPage"_s, u"rmAddPage"_s);
    QVERIFY(add);
    confirm(add, u"新增"_s);
    QCOMPARE(h.group().pages.size(), 2);
    QCOMPARE(h.page().pageName, u"第 2 頁"_s);
    QVERIFY(h.page().areas.isEmpty());
}

void TestRichMenuHarness::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1400, 900}) {
            RichMenuHarness h;
            h.resize(width, 860);
            h.show();
            QVERIFY(QTest::qWaitForWindowExposed(&h));
            RichMenuCanvas *c = h.canvas();
            // Waits until the canvas has finished decoding, so the page picture is in every shot.
            QTRY_VERIFY(!c->decoding());
            const auto shot = [&](const QString &name) {
                // Lets pending paints run before grabbing.
                QApplication::processEvents();
                QVERIFY(h.grab().save(dir + u"/richmenu-%1-%2-%3.png"_s.arg(name).arg(width).arg(tone)));
            };

            h.setSelection({0, 1, 4});
            shot(u"multi"_s);

            // A drag in progress: one area with its handles, guides and the tag.
            h.setSelection({4});
            // No release before the shot, so the drag is still in progress when it is taken.
            mouse(c, QEvent::MouseButtonPress, c->toView({1250, 1200}), Qt::LeftButton);
            mouse(c, QEvent::MouseMove, c->toView({1260, 1150}), Qt::LeftButton);
            mouse(c, QEvent::MouseMove, c->toView({1247, 1100}), Qt::LeftButton);
            shot(u"drag"_s);
            mouse(c, QEvent::MouseButtonRelease, c->toView({1247, 1100}), Qt::NoButton);

            // An area with problems in the panel.
            RichMenuAreas areas = h.page().areas;
            // Area 2 moved to x 1500 and widened to 1000, its label emptied and its action turned
            // into a uri, giving the panel problems to show.
            areas[2] = areas.at(2).copyWith({.x = 1500, .w = 1000});
            areas[2].action.label = QString();
            areas[2].action.type = u"uri"_s;
            areas[2].action.uri = u"http://example.com/營業時間"_s;
            h.applyAreas(areas, u"test"_s, std::nullopt);
            h.setSelection({2});
            shot(u"issues"_s);

            // Drawing a new area.
            h.showFixture(1);
            // Another fixture with draw mode on; the shot is taken before the release, mid-drag.
            h.setDraw(true);
            mouse(c, QEvent::MouseButtonPress, c->toView({1900, 260}), Qt::LeftButton);
            mouse(c, QEvent::MouseMove, c->toView({2300, 700}), Qt::LeftButton);
            shot(u"draw"_s);
            mouse(c, QEvent::MouseButtonRelease, c->toView({2300, 700}), Qt::NoButton);

            h.setDraw(false);
            h.showPage(1);
            h.setLocked(true);
            h.setSelection({1});
            shot(u"locked"_s);
        }
    }
    // Back to the light theme for whatever runs next.
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestRichMenuHarness)
#include "tst_richmenu_harness.moc"
