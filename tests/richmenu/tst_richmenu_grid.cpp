// The grid generator: its result for the ways of generating (the 20-area
// limit, kept areas, carried actions, typed sizes), and the dialog as a user
// drives it. Screenshots when RAVOSK_SHOTS_DIR is set.
#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "features/richmenu/dialogs/richmenu_grid_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace richmenu;

// Registers RmGridScope as a metatype so it can be a QTest data column and be read back with
// QFETCH in startValues and compute.
Q_DECLARE_METATYPE(richmenu::RmGridScope)

namespace {

// Builds an area with a message action whose label and text both equal the given label, so boxes()
// output shows which old action a generated cell carried.
RichMenuArea area(int x, int y, int w, int h, const QString &label)
{
    RichMenuArea a{x, y, w, h, {}};
    a.action.type = u"message"_s;
    a.action.label = label;
    a.action.text = label;
    return a;
}

// n areas of 100 × 100 in rows of ten, labelled A1, A2, …
RichMenuAreas small(int n)
{
    RichMenuAreas out;
    // For example i = 12 lands at x = 100 + 2 × 200 = 500, y = 100 + 1 × 200 = 300, so twelve
    // areas fill one row of ten and two of the next, 100 px apart.
    for (int i = 0; i < n; ++i)
        out << area(100 + (i % 10) * 200, 100 + (i / 10) * 200, 100, 100, u"A%1"_s.arg(i + 1));
    return out;
}

// Formats each area as "x,y wxh label" joined by " | "; from skips the leading areas, which is how
// compute() splits kept areas from the new cells.
QString boxes(const RichMenuAreas &areas, qsizetype from = 0)
{
    QStringList out;
    for (qsizetype i = from; i < areas.size(); ++i) {
        const RichMenuArea &a = areas.at(i);
        out << u"%1,%2 %3x%4 %5"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h).arg(a.action.label);
    }
    return out.join(u" | "_s);
}

// A click where the user would make it: the dialog's body scrolled to the
// control first.
void click(QWidget *w, QPoint at = {})
{
    // Walks up to the nearest enclosing QScrollArea and scrolls the control into view, so the
    // click lands where a visible control would be.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
            scroll->ensureWidgetVisible(w);
            break;
        }
    }
    // A check box or radio button takes clicks on its mark and label only.
    const bool marked = qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
    // Check boxes and radio buttons are hit 8 px from their left edge at mid-height, on the mark;
    // other widgets at their centre.
    const QPoint where = marked ? QPoint(8, w->height() / 2) : w->rect().center();
    // A non-null at replaces that point; QPoint(0, 0) counts as null, so a click at the very
    // top-left corner cannot be asked for.
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? where : at);
}

QString selection(const QList<int> &s)
{
    // Joins indices with commas, e.g. {12, 13} gives "12,13"; an empty list gives the empty string
    // the error rows expect.
    QStringList out;
    for (int i : s)
        out << QString::number(i);
    return out.join(u',');
}

} // namespace

class TestRichMenuGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test starts from the light theme, whatever an earlier test left behind.
    void init() { theme::AppTheme::instance()->setDark(false, false); }
    // m_window is a QPointer, so once a window is gone this deletes null and does nothing.
    void cleanup() { delete m_window.data(); }

    void startValues_data();
    void startValues();
    void compute_data();
    void compute();
    void typedSizesOnlyWhileCustom();
    void dialog();
    void screenshots();

private:
    QWidget *window(int width = 1000);
    // Nulls itself when the window is destroyed, which lets window() and cleanup() delete it
    // without a double delete.
    QPointer<QWidget> m_window;
};

QWidget *TestRichMenuGrid::window(int width)
{
    // Only one test window exists at a time; the previous one goes before a new one is made.
    delete m_window.data();
    m_window = new QWidget;
    m_window->resize(width, 900);
    m_window->show();
    // Returns null when the window is never exposed, so callers QVERIFY the pointer before
    // building dialogs on it.
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_window;
}

void TestRichMenuGrid::startValues_data()
{
    // A selected of -1 means no selection; inside says whether the view offers the insideSelected
    // scope button. Per the rows, a large page starts with two rows and a small one with one, both
    // with three columns.
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("areas");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<RmGridScope>("scope");
    QTest::addColumn<bool>("inside");
    QTest::newRow("small") << u"small"_s << 0 << -1 << 1 << RmGridScope::replaceAll << false;
    QTest::newRow("large") << u"large"_s << 0 << -1 << 2 << RmGridScope::replaceAll << false;
    QTest::newRow("one selected") << u"large"_s << 3 << 1 << 2 << RmGridScope::insideSelected << true;
    // Index 3 is past the three areas, so no insideSelected button is expected.
    QTest::newRow("selected out of range") << u"large"_s << 3 << 3 << 2 << RmGridScope::insideSelected << false;
}

void TestRichMenuGrid::startValues()
{
    QFETCH(QString, size);
    QFETCH(int, areas);
    QFETCH(int, selected);
    QFETCH(int, rows);
    QFETCH(RmGridScope, scope);
    QFETCH(bool, inside);
    // A negative selected becomes std::nullopt, the "nothing selected" input.
    const RmGridInput in{size, small(areas), selected < 0 ? std::nullopt : std::optional<int>(selected)};
    RmGridView view(in);
    QCOMPARE(view.state().rows, rows);
    QCOMPARE(view.state().columns, 3);
    QCOMPARE(view.state().scope, scope);
    // Whatever the input, the view starts in ratio mode with carried actions on.
    QVERIFY(!view.state().pixelMode);
    QVERIFY(view.state().keepActions);
    QCOMPARE(view.scopeButton(RmGridScope::insideSelected) != nullptr, inside);
    QVERIFY(view.scopeButton(RmGridScope::replaceAll));
    QVERIFY(view.scopeButton(RmGridScope::add));
}

void TestRichMenuGrid::compute_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<RichMenuAreas>("areas");
    QTest::addColumn<int>("selected");
    QTest::addColumn<RmGridScope>("scope");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("selection");

    const RmGridScope all = RmGridScope::replaceAll;
    const RmGridScope add = RmGridScope::add;
    const RmGridScope inside = RmGridScope::insideSelected;
    // 4 × 6 is 24 cells, over the 20 limit, so there is an error and no result; the other expected
    // strings are empty.
    QTest::newRow("4x6 over 20") << u"large"_s << RichMenuAreas{} << -1 << all << 4 << 6 << true
                                 << u"會有 24 個區塊，超過 LINE 上限 20 個，請減少列數或欄數"_s << QString()
                                 << QString() << QString();
    // On a 2500 × 1686 page: columns 2500 / 5 = 500; 1686 / 4 = 421.5, so the first two rows get
    // 422 and the last two 421, at y 0, 422, 844 and 1265.
    QTest::newRow("4x5 is 20") << u"large"_s << RichMenuAreas{} << -1 << all << 4 << 5 << true << QString()
                               << QString()
                               << u"0,0 500x422 按鈕 1 | 500,0 500x422 按鈕 2 | 1000,0 500x422 按鈕 3 | "
                                  "1500,0 500x422 按鈕 4 | 2000,0 500x422 按鈕 5 | 0,422 500x422 按鈕 6 | "
                                  "500,422 500x422 按鈕 7 | 1000,422 500x422 按鈕 8 | 1500,422 500x422 按鈕 9 | "
                                  "2000,422 500x422 按鈕 10 | 0,844 500x421 按鈕 11 | 500,844 500x421 按鈕 12 | "
                                  "1000,844 500x421 按鈕 13 | 1500,844 500x421 按鈕 14 | 2000,844 500x421 按鈕 15 | "
                                  "0,1265 500x421 按鈕 16 | 500,1265 500x421 按鈕 17 | 1000,1265 500x421 按鈕 18 | "
                                  "1500,1265 500x421 按鈕 19 | 2000,1265 500x421 按鈕 20"_s
                               << u"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"_s;
    // Fifteen kept areas plus 2 × 3 = 6 new ones makes 21.
    QTest::newRow("add to 15 over 20") << u"large"_s << small(15) << -1 << add << 2 << 3 << true
                                       << u"會有 21 個區塊，超過 LINE 上限 20 個，請減少列數或欄數"_s << QString()
                                       << QString() << QString();
    // Adding keeps both old areas first; one row of two on a 2500 × 843 page gives 1250 × 843
    // cells, and their default labels count on from the two kept areas, giving 按鈕 3 and 按鈕 4 at
    // indices 2 and 3.
    QTest::newRow("add on a small page") << u"small"_s << small(2) << -1 << add << 1 << 2 << true << QString()
                               << u"100,100 100x100 A1 | 300,100 100x100 A2"_s
                               << u"0,0 1250x843 按鈕 3 | 1250,0 1250x843 按鈕 4"_s << u"2,3"_s;
    // Old actions in reading order (A3 sits above A1 and A2), then defaults
    // numbered from 1.
    const RichMenuAreas mixed{area(0, 900, 800, 700, u"A1"_s), area(900, 900, 800, 700, u"A2"_s),
                              area(300, 0, 800, 700, u"A3"_s)};
    // Three columns of 2500 are 833 each with the one spare pixel on the first, 834; two rows of
    // 1686 are 843. Replacing all keeps none of the old areas.
    QTest::newRow("replace keeping actions")
        << u"large"_s << mixed << -1 << all << 2 << 3 << true << QString() << QString()
        << u"0,0 834x843 A3 | 834,0 833x843 A1 | 1667,0 833x843 A2 | 0,843 834x843 按鈕 1 | "
           "834,843 833x843 按鈕 2 | 1667,843 833x843 按鈕 3"_s
        << u"0,1,2,3,4,5"_s;
    // Without carried actions every cell takes a default label and nothing of mixed remains.
    QTest::newRow("replace without actions")
        << u"large"_s << mixed << -1 << all << 1 << 2 << false << QString() << QString()
        << u"0,0 1250x1686 按鈕 1 | 1250,0 1250x1686 按鈕 2"_s << u"0,1"_s;
    // Inside area 1 (A2 at 900,900, 800 × 700): the other two areas stay in their order, then two
    // 400-wide cells; only the first carries A2, and the second is numbered after the two kept
    // areas.
    QTest::newRow("inside keeping the action")
        << u"large"_s << mixed << 1 << inside << 1 << 2 << true << QString()
        << u"0,900 800x700 A1 | 300,0 800x700 A3"_s << u"900,900 400x700 A2 | 1300,900 400x700 按鈕 3"_s
        << u"2,3"_s;
    // Two rows of one column split 700 into 350 and 350; with the action dropped both cells are
    // defaults.
    QTest::newRow("inside without the action")
        << u"large"_s << mixed << 1 << inside << 2 << 1 << false << QString()
        << u"0,900 800x700 A1 | 300,0 800x700 A3"_s << u"900,900 800x350 按鈕 3 | 900,1250 800x350 按鈕 4"_s
        << u"2,3"_s;
    const RichMenuAreas narrow{area(1000, 100, 120, 600, u"N"_s)};
    // 120 / 3 = 40 px per column, below the 50 px minimum; the error names column 1.
    QTest::newRow("inside 120 wide, 3 columns") << u"large"_s << narrow << 0 << inside << 1 << 3 << true
                                                << u"第 1 欄只有 40px，至少要 50 px"_s << QString() << QString()
                                                << QString();
    // 120 / 2 = 60 px passes; N is the only area and is the one replaced, so nothing is kept and
    // the default cell is 按鈕 1.
    QTest::newRow("inside 120 wide, 2 columns") << u"large"_s << narrow << 0 << inside << 1 << 2 << true
                                                << QString() << QString()
                                                << u"1000,100 60x600 N | 1060,100 60x600 按鈕 1"_s << u"0,1"_s;
}

void TestRichMenuGrid::compute()
{
    QFETCH(QString, size);
    QFETCH(RichMenuAreas, areas);
    QFETCH(int, selected);
    QFETCH(RmGridScope, scope);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, keep);
    QFETCH(QString, error);
    QFETCH(QString, kept);
    QFETCH(QString, cells);
    QFETCH(QString, selection);
    const RmGridInput in{size, areas, selected < 0 ? std::nullopt : std::optional<int>(selected)};
    // Starting from RmGridState::start leaves every other field at its starting value, so each row
    // only sets what it varies.
    RmGridState st = RmGridState::start(in);
    st.scope = scope;
    st.rows = rows;
    st.columns = columns;
    st.keepActions = keep;
    const RmGridComputation c = computeRmGrid(in, st);
    QCOMPARE(c.error, error);
    // A result exists exactly when no error text is set.
    QCOMPARE(c.result.has_value(), error.isEmpty());
    if (!c.result)
        return;
    // New cells come after the kept areas and are exactly the selection, so the kept ones are the
    // leading size − selection entries.
    const qsizetype keptCount = c.result->areas.size() - c.result->selection.size();
    QCOMPARE(boxes(c.result->areas.mid(0, keptCount)), kept);
    QCOMPARE(boxes(c.result->areas, keptCount), cells);
    // The leading :: picks the helper in the anonymous namespace, since the fetched QString named
    // selection hides it here.
    QCOMPARE(::selection(c.result->selection), selection);
}

void TestRichMenuGrid::typedSizesOnlyWhileCustom()
{
    // A large page with no areas gives the default 2 × 3 grid and nothing kept, so the first three
    // result areas are the top row.
    RmGridView view(RmGridInput{u"large"_s, {}, std::nullopt});
    view.show();
    // Ratios 1 : 2 : 1 across the 2500 width.
    QTest::mouseClick(view.customColumnsBox(), Qt::LeftButton);
    // Only the three current columns get a visible field.
    QVERIFY(view.columnField(0)->isVisible());
    QVERIFY(!view.columnField(3)->isVisible());
    // The other two fields stay blank and count as 1, which is how one typed 2 makes the 625 /
    // 1250 / 625 split.
    QTest::keyClicks(view.columnField(1), u"2"_s);
    QCOMPARE(boxes(view.computation().result->areas.mid(0, 3)),
             u"0,0 625x843 按鈕 1 | 625,0 1250x843 按鈕 2 | 1875,0 625x843 按鈕 3"_s);
    // Off: equal again; on: the typed text is back.
    QTest::mouseClick(view.customColumnsBox(), Qt::LeftButton);
    QVERIFY(!view.columnField(1)->isVisible());
    // Equal again: 2500 / 3 with the spare pixel on the first column leaves the middle one 833.
    QCOMPARE(view.computation().result->areas.at(1).w, 833);
    QTest::mouseClick(view.customColumnsBox(), Qt::LeftButton);
    QCOMPARE(view.columnField(1)->text(), u"2"_s);
    QCOMPARE(view.computation().result->areas.at(1).w, 1250);

    // Pixels: a typed column and the blanks share the rest.
    kit::SegmentedControl *unit = view.unitSwitch();
    // Segment 1 of the unit switch is pixels; the click lands on its centre.
    QTest::mouseClick(unit, Qt::LeftButton, {}, unit->segmentRect(1).center());
    QVERIFY(view.state().pixelMode);
    QCOMPARE(view.columnField(0)->placeholderText(), u"自動"_s);
    // The 2 typed earlier now reads as 2 px, under the 50 px minimum, so there is no result.
    QVERIFY(!view.computation().result);
    QCOMPARE(view.computation().error, u"第 2 欄只有 2px，至少要 50 px"_s);
    view.columnField(1)->clear();
    // Column 2 at 500 px leaves 2000 for the two blank columns, 1000 each.
    QTest::keyClicks(view.columnField(1), u"500"_s);
    QCOMPARE(boxes(view.computation().result->areas.mid(0, 3)),
             u"0,0 1000x843 按鈕 1 | 1000,0 500x843 按鈕 2 | 1500,0 1000x843 按鈕 3"_s);
    // Rows stay in ratio mode while their custom switch is off.
    QVERIFY(!view.state().customRows);
    // The second row starts at 1686 / 2 = 843, the equal ratio split.
    QCOMPARE(view.computation().result->areas.at(3).y, 843);
    // A sum that does not fit is an error in the summary.
    view.columnField(0)->clear();
    // 2100 + 500 = 2600 px, more than the 2500 width.
    QTest::keyClicks(view.columnField(0), u"2100"_s);
    QVERIFY(!view.computation().result);
    QCOMPARE(view.summary(), view.computation().error);
    QVERIFY(view.summary().startsWith(u"像素總和 2600 太大"_s));
}

void TestRichMenuGrid::dialog()
{
    QWidget *w = window();
    QVERIFY(w);
    // Twelve areas, no selection, large page: the default 2 × 3 grid makes 6 cells.
    const RichMenuAreas areas = small(12);
    // Stays empty until the callback runs; the callback's own nullopt means the dialog was
    // cancelled, a value means it was applied.
    std::optional<std::optional<RichMenuGridResult>> got;
    QPointer<kit::AppDialog> d = showRichMenuGridDialog(w, areas, std::nullopt, u"large"_s, [&](auto r) { got = r; });
    auto *view = d->findChild<RmGridView *>();
    auto *apply = d->findChild<kit::Button *>(u"rmGridApply"_s);
    QVERIFY(view && apply);
    QCOMPARE(view->summary(), u"將產生 6 個區塊（每格間距 0）"_s);
    QVERIFY(view->keepActionsBox()->isVisible());
    QCOMPARE(view->keepActionsBox()->text(), u"沿用原本按鈕的動作（依由上而下、由左而右的順序）"_s);

    // Adding to the twelve: 18 in all; one more row is too many.
    click(view->scopeButton(RmGridScope::add));
    // In add mode the twelve old areas stay, so the total is 12 + 6 = 18, and carrying actions is
    // not offered.
    QCOMPARE(view->state().scope, RmGridScope::add);
    QCOMPARE(view->summary(), u"將產生 6 個區塊（每格間距 0），完成後共 18 個"_s);
    QVERIFY(!view->keepActionsBox()->isVisible());
    QVERIFY(apply->isEnabled());
    // Three rows make 9 cells, and 12 + 9 = 21.
    click(view->rowsStepper()->plus());
    QCOMPARE(view->state().rows, 3);
    QCOMPARE(view->summary(), u"會有 21 個區塊，超過 LINE 上限 20 個，請減少列數或欄數"_s);
    QVERIFY(!apply->isEnabled());
    // Return while the apply button is disabled must not reach the callback.
    QTest::keyClick(d, Qt::Key_Return); // nothing to apply
    QVERIFY(!got.has_value());

    // The steppers stop at 1 and 6.
    for (int i = 0; i < 6; ++i)
        click(view->columnsStepper()->minus());
    // Two clicks take columns from 3 to 1; the other four hit a disabled minus and change nothing.
    QCOMPARE(view->state().columns, 1);
    QVERIFY(!view->columnsStepper()->minus()->isEnabled());
    QVERIFY(view->columnsStepper()->plus()->isEnabled());
    // Rows go from 3 up to the cap of 6, then four minus clicks bring them to 2: a 2 × 1 grid, 14
    // areas in all.
    for (int i = 0; i < 6; ++i)
        click(view->rowsStepper()->plus());
    QCOMPARE(view->state().rows, 6);
    QVERIFY(!view->rowsStepper()->plus()->isEnabled());
    for (int i = 0; i < 4; ++i)
        click(view->rowsStepper()->minus());
    QCOMPARE(view->state().rows, 2);
    QVERIFY(apply->isEnabled());

    click(apply);
    // QTRY_VERIFY keeps running the event loop until the callback has fired or the wait times out.
    QTRY_VERIFY(got.has_value());
    QVERIFY(got->has_value());
    QCOMPARE((*got)->areas.size(), 14);
    QCOMPARE(::selection((*got)->selection), u"12,13"_s);
    // Two full-width rows of 2500 × 843; labels count on from the twelve kept areas.
    QCOMPARE(boxes((*got)->areas, 12), u"0,0 2500x843 按鈕 13 | 0,843 2500x843 按鈕 14"_s);

    // With one area selected: inside it, its action on the first cell.
    got.reset();
    // Index 4 is the fifth small area, at x = 100 + 4 × 200 = 900, y = 100, 100 × 100.
    d = showRichMenuGridDialog(w, areas, 4, u"large"_s, [&](auto r) { got = r; });
    view = d->findChild<RmGridView *>();
    QCOMPARE(view->state().scope, RmGridScope::insideSelected);
    QVERIFY(view->scopeButton(RmGridScope::insideSelected)->isChecked());
    QCOMPARE(view->keepActionsBox()->text(), u"第一格沿用原本區塊的動作"_s);
    // The expected box is that area's edges: 900 + 100 = 1000 and 100 + 100 = 200.
    QCOMPARE(view->computation().bounds, (RmBox{900, 100, 1000, 200}));
    // 100 wide in three columns is too narrow.
    QCOMPARE(view->summary(), u"第 1 欄只有 34px，至少要 50 px"_s);
    // 100 / 3 splits as 34, 33, 33, so even column 1 has only 34 px and apply stays off.
    QVERIFY(!d->findChild<kit::Button *>(u"rmGridApply"_s)->isEnabled());
    // Rejecting calls back with an empty result.
    d->reject();
    QTRY_VERIFY(got.has_value());
    QVERIFY(!got->has_value());
}

void TestRichMenuGrid::screenshots()
{
    // Without the variable the test is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The application's own style, as the console draws its controls.
    QApplication::setStyle(new theme::AppStyle);
    // The guard puts the light theme back on every exit, including a failed QVERIFY partway
    // through the loops.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    const RichMenuAreas areas = RichMenuTemplate::byId(u"large1p2"_s)->buildAreas({});
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1000, 460}) {
            QWidget *w = window(width);
            QVERIFY(w);
            // Scrolls the dialog body to its top, waits 50 ms so it is painted, saves
            // rmgrid-<name>-<width>-<tone>.png and deletes the dialog.
            const auto shot = [&](kit::AppDialog *d, const QString &name) {
                if (auto *scroll = d->findChild<QScrollArea *>())
                    scroll->verticalScrollBar()->setValue(0);
                QTest::qWait(50);
                QVERIFY(d->grab().save(dir + u"/rmgrid-%1-%2-%3.png"_s.arg(name).arg(width).arg(tone)));
                delete d;
            };
            // Area 0 selected, so the dialog opens inside it; the callback is empty because
            // nothing is applied.
            kit::AppDialog *d = showRichMenuGridDialog(w, areas, 0, u"large"_s, {});
            shot(d, u"inside"_s);
            d = showRichMenuGridDialog(w, areas, std::nullopt, u"large"_s, {});
            auto *view = d->findChild<RmGridView *>();
            // Custom columns at 1 : 2 : 1 while adding to the template's areas.
            click(view->customColumnsBox());
            QTest::keyClicks(view->columnField(1), u"2"_s);
            click(view->scopeButton(RmGridScope::add));
            shot(d, u"custom"_s);
            d = showRichMenuGridDialog(w, {}, std::nullopt, u"large"_s, {});
            view = d->findChild<RmGridView *>();
            // Rows 2 → 5 and columns 3 → 5 make 25 cells, over the 20 limit, for the error shot.
            for (int i = 0; i < 3; ++i)
                click(view->rowsStepper()->plus());
            click(view->columnsStepper()->plus());
            click(view->columnsStepper()->plus());
            shot(d, u"too-many"_s);
            d = showRichMenuGridDialog(w, {}, std::nullopt, u"small"_s, {});
            view = d->findChild<RmGridView *>();
            kit::SegmentedControl *unit = view->unitSwitch();
            // Pixel unit with custom columns on, on an empty small page.
            click(unit, unit->segmentRect(1).center());
            click(view->customColumnsBox());
            shot(d, u"small-px"_s);
        }
    }
}

QTEST_MAIN(TestRichMenuGrid)
#include "tst_richmenu_grid.moc"
