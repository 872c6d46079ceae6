// The editor's properties panel driven from a real page state: which panel
// the valid selection picks, the area editor kept while its area stays,
// field errors and counters, locked groups, the limits it shows, the
// unreachable-page warning, the picture row (its download over HTTP from a
// canned Worker), the multi-selection panel and the area rows' taps and
// marks; and clicks and typing in the panel carried through the state's
// operations into the working copy and its undo history (fake clock).
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/worker_api.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "richmenu_test_support.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "value_controls.h"
#include "widgets/common/app_dialog.h"
#include "features/richmenu/richmenu_area_editor.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_side_panels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;
using richmenu::RichMenuAreaEditor;
using richmenu::RichMenuPageState;
using richmenu::RmAreaRow;
using richmenu::RmPropsPanel;
using Canned = testsupport::CannedHttpServer;
using Mode = RmPropsPanel::Mode;

// Registers Mode with Qt's meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(RmPropsPanel::Mode)

using rmtest::area;

namespace {

// Upper bound for focus changes, deferred deletions and HTTP replies to settle.
constexpr int kWaitMs = 20000;

// Four areas side by side that touch nothing, with text actions.
RichMenuAreas fourAreas()
{
    // Areas sit at x 0, 600, 1200 and 1800, each 500 wide: 100-pixel gaps, so no overlap marks.
    // The rightmost ends at 2300.
    return {area(0, 0, 500, 500, u"預約"_s), area(600, 0, 500, 500, u"價目"_s), area(1200, 0, 500, 500, u"地圖"_s),
            area(1800, 0, 500, 500, u"客服"_s)};
}

// A page with an id gets local key "p" plus the id and group 7. Without an id it gets a fresh
// local key from newLocalKey.
RichMenu page(std::optional<qint64> id, const QString &name, const RichMenuAreas &areas, bool hasImage = false)
{
    RichMenu::Options o;
    o.id = id;
    o.groupId = id ? std::optional<qint64>(7) : std::nullopt;
    o.localKey = id ? u"p"_s + QString::number(*id) : RichMenu::newLocalKey();
    o.hasImage = hasImage;
    o.areas = areas;
    return RichMenu(name, u"large"_s, o);
}

// The status defaults to draft; tests pass "published" for a group the state treats as locked.
RichMenuGroup group(const QList<RichMenu> &pages, const QString &status = u"draft"_s)
{
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    g.status = status;
    g.pages = pages;
    return g;
}

// Action that switches to a page index counted from 0; pageLink(1) targets the second page.
RichMenuAction pageLink(int target)
{
    RichMenuAction a;
    a.type = u"page"_s;
    a.label = u"下一頁"_s;
    a.page = target;
    return a;
}

// Typing any text, letter by letter (keyClicks takes Latin-1 only).
void typeText(QWidget *w, const QString &text)
{
    // Sends one key event per code point. A high surrogate is joined with the unit after it, so a
    // flag's halves reach the widget together.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString letter(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            letter += text.at(++i);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, letter, Qt::NoModifier);
    }
}

QList<QRect> rectsOf(const RichMenuAreas &areas)
{
    QList<QRect> out;
    for (const RichMenuArea &a : areas)
        out << QRect(a.x, a.y, a.w, a.h);
    return out;
}

// Three areas of different sizes apart from each other.
RichMenuAreas threeAreas()
{
    // These are the rectangles a, b and c that alignAndDistribute_data moves, in the same order.
    return {area(100, 200, 400, 300, u"甲"_s), area(700, 500, 200, 100, u"乙"_s), area(1500, 900, 600, 500, u"丙"_s)};
}

// A solid picture at the large menu size, 2500×1686, encoded as PNG for downloads and pending
// pictures.
QByteArray pngBytes()
{
    QImage picture(2500, 1686, QImage::Format_RGB32);
    picture.fill(QColor(0x2e, 0x7d, 0x5b));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestRichMenuSidePanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void panelByValidSelection_data();
    void panelByValidSelection();
    void areaEditorKeptWhileItsAreaStays();
    void fieldErrors_data();
    void fieldErrors();
    void groupErrorsUnderNoField();
    void locked();
    void busyLeavesEditingOpen();
    void areaLimit_data();
    void areaLimit();
    void unreachablePage();
    void pictureRow_data();
    void pictureRow();
    void multiPanel();
    void rowTaps();
    void rowMarks();
    void addSelectsNewArea();
    void alignAndDistribute_data();
    void alignAndDistribute();
    void duplicateAndDelete();
    void pageTextsTypedLive();
    void typingRunIsOneStep_data();
    void typingRunIsOneStep();
    void labelStepsPerArea();
    void geometryFields_data();
    void geometryFields();
    void wheelLeavesTheAction();
    void screenshots();

private:
    // Opens the group on a fresh state and panel that follow its changes.
    void openGroup(const RichMenuGroup &g);
    // Finds a row by the area index it shows, not by its position in the list. Returns null when
    // no listed row shows that area.
    RmAreaRow *rowFor(const QList<RmAreaRow *> &rows, int index) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<Canned> m_server;
    // Swappable Worker handler. init's lambda reads it at request time, so a test can replace it
    // after init.
    std::function<Canned::Response(const Canned::Request &)> m_worker;
    std::unique_ptr<WorkerApi> m_api;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<QWidget> m_host;
    // Both are children of m_host and die with it; cleanup clears them before the host goes.
    RichMenuPageState *m_state = nullptr;
    RmPropsPanel *m_panel = nullptr;
};

void TestRichMenuSidePanels::initTestCase()
{
    // The application's own style, palette and style sheet, as the console
    // draws its controls.
    QApplication::setStyle(new theme::AppStyle);
    theme::AppTheme::instance()->setDark(false, false);
    // Fills m_standin and m_owner and returns an error text, empty on success.
    const QString started = rmtest::startSignedIn(m_standin, m_owner);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestRichMenuSidePanels::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuSidePanels::init()
{
    // By default every request is refused with 404, so a picture fetch finds nothing unless a test
    // installs another handler.
    m_worker = [](const Canned::Request &) {
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    QVERIFY(rmtest::startCannedWorker(m_server, m_api, m_owner,
                                      [this](const Canned::Request &r) { return m_worker(r); }));
    m_host = std::make_unique<QWidget>();
    // The host fixes the panel's width at 360, as in a side pane.
    m_host->resize(360, 1400);
    // Fixed-time clock. Typing runs are measured by advancing it, never by wall time.
    m_clock = std::make_unique<TestClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    m_state = new RichMenuPageState(nullptr, m_host.get(), m_api.get(), m_host.get());
    m_state->setClock(m_clock.get());
    m_panel = new RmPropsPanel(m_state, m_host.get());
    auto *col = new QVBoxLayout(m_host.get());
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_panel);
    // As the editor pane does: the panel follows every change.
    connect(m_state, &RichMenuPageState::changed, m_panel, [this] { m_panel->present(m_state->issues()); });
    m_host->show();
}

void TestRichMenuSidePanels::cleanup()
{
    m_panel = nullptr;
    m_state = nullptr;
    // The state is the host's child; it goes before the clock it reads.
    m_host.reset();
    m_clock.reset();
    m_api.reset();
    m_server.reset();
}

void TestRichMenuSidePanels::openGroup(const RichMenuGroup &g)
{
    m_state->open(g);
    // present is called directly, so the panel shows the opened group's issues before the test
    // reads anything.
    m_panel->present(m_state->issues());
}

RmAreaRow *TestRichMenuSidePanels::rowFor(const QList<RmAreaRow *> &rows, int index) const
{
    for (RmAreaRow *r : rows) {
        if (r->data().index == index)
            return r;
    }
    return nullptr;
}

void TestRichMenuSidePanels::panelByValidSelection_data()
{
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QList<int>>("shown"); // the editor's area, or the multi rows in order
    QTest::newRow("none") << QList<int>{} << Mode::page << QList<int>{};
    QTest::newRow("one") << QList<int>{2} << Mode::area << QList<int>{2};
    // Index 9 is beyond the page's four areas (0 to 3) and is dropped; the one valid index leaves
    // area mode.
    QTest::newRow("one valid, one beyond") << QList<int>{9, 1} << Mode::area << QList<int>{1};
    // Neither index exists on the page, so the panel falls back to the page view.
    QTest::newRow("only beyond") << QList<int>{4, 9} << Mode::page << QList<int>{};
    QTest::newRow("two in selection order") << QList<int>{3, 0} << Mode::multi << QList<int>{3, 0};
    // Index 7 is dropped and the rest keep their selection order: 1, 2, 0 in multi mode.
    QTest::newRow("three, one beyond") << QList<int>{1, 7, 2, 0} << Mode::multi << QList<int>{1, 2, 0};
}

void TestRichMenuSidePanels::panelByValidSelection()
{
    QFETCH(QList<int>, sel);
    QFETCH(Mode, mode);
    QFETCH(QList<int>, shown);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection(sel);
    QCOMPARE(m_panel->mode(), mode);
    // An area editor exists only in area mode.
    QCOMPARE(m_panel->areaEditor() != nullptr, mode == Mode::area);
    if (mode == Mode::area) {
        QCOMPARE(m_panel->areaEditor()->input().areaIndex, shown.constFirst());
        QCOMPARE(m_panel->areaEditor()->input().area, fourAreas().at(shown.constFirst()));
    }
    if (mode == Mode::multi) {
        QList<int> rows;
        for (RmAreaRow *r : m_panel->multiRows())
            rows << r->data().index;
        QCOMPARE(rows, shown);
        for (RmAreaRow *r : m_panel->multiRows())
            QVERIFY(r->selected());
    }
    // The page view lists one row per area: four here.
    if (mode == Mode::page)
        QCOMPARE(m_panel->pageRows().size(), 4);
}

void TestRichMenuSidePanels::areaEditorKeptWhileItsAreaStays()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas()), page(std::nullopt, u"二"_s, fourAreas())}));
    m_state->setSelection({1});
    // A QPointer turns null once the editor is deleted, which the wait further down relies on.
    QPointer<RichMenuAreaEditor> editor = m_panel->areaEditor();
    QVERIFY(editor);
    QLineEdit *label = editor->labelEdit();
    // Focus is only given to widgets in the active window, so the host is activated first.
    QApplication::setActiveWindow(m_host.get());
    label->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return label->hasFocus(); }, kWaitMs));
    // With the cursor after the first character, typing one letter gives a three-letter label with
    // the cursor at 2.
    label->setCursorPosition(1);
    typeText(label, u"目"_s);
    QCOMPARE(label->text(), u"價目目"_s);
    QCOMPARE(label->cursorPosition(), 2);
    // The working copy takes the typed label, as the commit does.
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        areas[1].action.label = u"價目目"_s;
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    // Other changes of the state follow.
    m_state->setShowIssues(true);
    QCOMPARE(m_panel->areaEditor(), editor.data());
    QVERIFY(label->hasFocus());
    QCOMPARE(label->cursorPosition(), 2);
    QCOMPARE(editor->input().area.action.label, u"價目目"_s);

    // Another area, or the same index on another page: a fresh editor.
    m_state->setSelection({2});
    QVERIFY(m_panel->areaEditor() && m_panel->areaEditor() != editor.data());
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 2);
    // The old editor disappears only after the event loop runs, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return editor.isNull(); }, kWaitMs));
    editor = m_panel->areaEditor();
    // The same area index on another page still needs a new editor, one whose currentPage is 1.
    m_state->selectPage(1);
    m_state->setSelection({2});
    QVERIFY(m_panel->areaEditor() && m_panel->areaEditor() != editor.data());
    QCOMPARE(m_panel->areaEditor()->input().currentPage, 1);
}

void TestRichMenuSidePanels::fieldErrors_data()
{
    QTest::addColumn<QString>("field"); // "name" is typed; the page's texts are set on the working copy
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("error");
    // Thirty characters, exactly the page-name limit.
    const QString thirty = QString(30, QChar(u'字'));
    const QString flag = u"🇹🇼"_s; // two code points, four UTF-16 units
    QTest::newRow("name cleared") << u"name"_s << QString() << QString() << u"請填寫選單名稱"_s;
    QTest::newRow("name filled") << u"name"_s << u"夏季"_s << QString() << QString();
    QTest::newRow("chat bar cleared") << u"chat"_s << QString() << u"0 / 14"_s << u"請填寫選單列文字"_s;
    QTest::newRow("chat bar 14") << u"chat"_s << QString(14, QChar(u'選')) << u"14 / 14"_s << QString();
    QTest::newRow("chat bar 15") << u"chat"_s << QString(15, QChar(u'選')) << u"15 / 14"_s << u"選單列文字最多 14 字"_s;
    QTest::newRow("page name 30") << u"page"_s << thirty << u"30 / 30"_s << QString();
    QTest::newRow("page name 31") << u"page"_s << thirty + u'字' << u"31 / 30"_s << u"分頁名稱最多 30 字"_s;
    // Counted by code points: the flag's two plus 28 make 30 and pass, whereas four UTF-16 units
    // would make 32.
    QTest::newRow("flag counts two") << u"page"_s << flag + QString(28, QChar(u'字')) << u"30 / 30"_s << QString();
    QTest::newRow("flag over") << u"page"_s << flag + QString(29, QChar(u'字')) << u"31 / 30"_s
                               << u"分頁名稱最多 30 字"_s;
}

void TestRichMenuSidePanels::fieldErrors()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(QString, error);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    // page() never sets the chat bar text, yet it reads 選單, 2 of 14.
    QCOMPARE(m_panel->nameEdit()->text(), u"春季"_s);
    QCOMPARE(m_panel->pageNameEdit()->text(), u"首頁"_s);
    QCOMPARE(m_panel->chatBarEdit()->text(), u"選單"_s);
    QCOMPARE(m_panel->chatBarCounter(), u"2 / 14"_s);
    if (field == u"name"_s) {
        QLineEdit *edit = m_panel->nameEdit();
        edit->setFocus();
        edit->selectAll();
        // Select-all then Backspace clears the field before typing. The "name cleared" row types
        // nothing and leaves it empty.
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, text);
        // The working copy's name follows each keystroke, with no separate commit.
        QCOMPARE(m_state->group()->name, text);
        QCOMPARE(m_panel->nameError(), error);
        return;
    }
    // The page texts are set on the working copy rather than typed. The panel picks them up
    // through the changed signal connected in init.
    m_state->updateGroup([&](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        pages[0] = field == u"page"_s ? pages[0].copyWith({.pageName = text}) : pages[0].copyWith({.chatBarText = text});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(field == u"page"_s ? m_panel->pageNameCounter() : m_panel->chatBarCounter(), counter);
    QCOMPARE(field == u"page"_s ? m_panel->pageNameError() : m_panel->chatBarError(), error);
    // Each error stays under its own field.
    QCOMPARE(field == u"page"_s ? m_panel->chatBarError() : m_panel->pageNameError(), QString());
    QCOMPARE(m_panel->nameError(), QString());
}

void TestRichMenuSidePanels::groupErrorsUnderNoField()
{
    QList<RichMenu> pages;
    // Eleven pages break the ten-page limit. That is a group issue and must appear under no field.
    for (int i = 0; i < 11; ++i)
        pages << page(std::nullopt, u"第"_s + QString::number(i + 1), fourAreas());
    openGroup(group(pages));
    const RichMenuIssues issues = m_state->issues();
    QVERIFY(std::any_of(issues.cbegin(), issues.cend(), [](const RichMenuIssue &i) { return i.message == u"每組最多 10 頁"_s; }));
    QCOMPARE(m_panel->nameError(), QString());
    QCOMPARE(m_panel->pageNameError(), QString());
    QCOMPARE(m_panel->chatBarError(), QString());
    QCOMPARE(m_panel->areasError(), QString());

    // A page's own area count does show under its areas.
    openGroup(group({page(std::nullopt, u"首頁"_s, {})}));
    QCOMPARE(m_panel->areasError(), u"至少需要 1 個按鈕區塊"_s);
    QCOMPARE(m_panel->emptyHint(), u"用畫布上方的「格線產生器」一次產生，或切到繪製工具（R）在畫布上拖曳。"_s);
    QVERIFY(m_panel->pageRows().isEmpty());
}

void TestRichMenuSidePanels::locked()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
    QVERIFY(m_state->locked());
    QVERIFY(m_panel->nameEdit()->isReadOnly());
    QVERIFY(m_panel->pageNameEdit()->isReadOnly());
    QVERIFY(m_panel->chatBarEdit()->isReadOnly());
    // The rename button is shown only for a locked group; the add and picture buttons are removed
    // there.
    QVERIFY(m_panel->renameButton());
    QCOMPARE(m_panel->renameButton()->toolTip(), u"重新命名"_s);
    QVERIFY(!m_panel->addButton());
    QVERIFY(!m_panel->pictureButton());
    QCOMPARE(m_panel->pageRows().size(), 4);

    m_state->setSelection({0, 2});
    QCOMPARE(m_panel->mode(), Mode::multi);
    // With multiple areas selected in a locked group, the rows and the range still show, but no
    // align, distribute, copy or delete control is offered.
    QVERIFY(!m_panel->multiControlsShown());
    for (const QString &control : {u"靠左對齊"_s, u"水平平均分配"_s, u"複製"_s, u"刪除 2 個"_s})
        QVERIFY2(!m_panel->multiButton(control), qPrintable(control));
    // Areas 0 and 2 span x 0 to 1700 (1200 plus 500 wide) and height 500.
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  1700 × 500"_s);
    QCOMPARE(m_panel->multiRows().size(), 2);

    // The area editor's plain editors take the read-only ground too.
    const auto grounds = [this] {
        QTest::qWait(50); // shown and polished, as on screen
        RichMenuAreaEditor *editor = m_panel->areaEditor();
        QLineEdit *x = editor->geometryEdit(0);
        QWidget *text = editor->valueTextEdit()->viewport();
        return QList<QColor>{x->grab().toImage().pixelColor(x->width() - 6, x->height() / 2),
                             text->grab().toImage().pixelColor(text->width() - 6, text->height() - 6)};
    };
    // fillMuted is the ground expected for read-only fields.
    const QColor muted = theme::AppTheme::tokens().fillMuted;
    m_state->setSelection({1});
    QVERIFY(m_panel->areaEditor()->geometryEdit(0)->isReadOnly());
    QCOMPARE(grounds(), (QList<QColor>{muted, muted}));

    // Renaming a locked group asks for the new name.
    m_state->setSelection({});
    // Clicking rename opens an AppDialog under the host; deleting it closes it so later tests
    // start without it.
    QTest::mouseClick(m_panel->renameButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return m_host->findChild<kit::AppDialog *>() != nullptr; }, kWaitMs));
    delete m_host->findChild<kit::AppDialog *>();

    // An unlocked group's fields take typing.
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    QVERIFY(!m_panel->nameEdit()->isReadOnly());
    QVERIFY(!m_panel->renameButton());
    QVERIFY(m_panel->addButton());
    m_state->setSelection({1});
    // In an unlocked group the same fields are drawn on a ground other than the read-only one.
    for (const QColor &ground : grounds())
        QVERIFY(ground != muted);
}

void TestRichMenuSidePanels::busyLeavesEditingOpen()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
    // pending holds the run's finish callback; calling it with nullopt ends the run without an
    // error.
    RichMenuPageState::Finish pending;
    m_state->run(u"發布…"_s, [&pending](RichMenuPageState::Finish finish) { pending = finish; });
    m_panel->present(m_state->issues());
    // While busy, a locked group's rename button is disabled.
    QVERIFY(m_panel->renameButton() && !m_panel->renameButton()->isEnabled());
    pending(std::nullopt);
    QVERIFY(!m_state->busy());

    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->run(u"儲存…"_s, [&pending](RichMenuPageState::Finish finish) { pending = finish; });
    m_panel->present(m_state->issues());
    // While an unlocked group is busy, only the picture button is disabled; the add button, typing
    // and the multi buttons stay available.
    QVERIFY(!m_panel->pictureButton()->isEnabled());
    QVERIFY(m_panel->addButton()->isEnabled());
    QVERIFY(!m_panel->nameEdit()->isReadOnly());
    typeText(m_panel->nameEdit(), u"館"_s);
    QCOMPARE(m_state->group()->name, u"春季館"_s); // edits go into the working copy meanwhile
    m_state->setSelection({0, 1});
    QVERIFY(m_panel->multiButton(u"靠左對齊"_s)->isEnabled());
    QVERIFY(m_panel->multiButton(u"複製"_s)->isEnabled());
    // Ends the run so the state is idle before cleanup.
    pending(std::nullopt);
}

void TestRichMenuSidePanels::areaLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("19") << 19 << true;
    QTest::newRow("20") << 20 << false;
}

void TestRichMenuSidePanels::areaLimit()
{
    QFETCH(int, count);
    QFETCH(bool, enabled);
    RichMenuAreas areas;
    // Five areas per row, 500 apart, rows 400 apart. Twenty areas end at y 1200 + 300 = 1500,
    // inside the 1686-tall menu, with no overlaps.
    for (int i = 0; i < count; ++i)
        areas << area((i % 5) * 500, (i / 5) * 400, 400, 300, u"區"_s + QString::number(i + 1));
    openGroup(group({page(std::nullopt, u"首頁"_s, areas)}));
    QVERIFY(m_panel->addButton());
    QCOMPARE(m_panel->addButton()->isEnabled(), enabled);
    // The label shows the count out of 20; the add button is disabled once 20 is reached.
    QCOMPARE(m_panel->areasLabel(), u"按鈕區塊　%1／20"_s.arg(count));
    QCOMPARE(m_panel->pageRows().size(), count);
}

void TestRichMenuSidePanels::unreachablePage()
{
    const QString warning = u"其他頁還沒有按鈕會切換到這一頁，顧客看不到它。請在其他頁加一個「切換分頁」按鈕。"_s;
    openGroup(group({page(std::nullopt, u"一"_s, fourAreas()), page(std::nullopt, u"二"_s, fourAreas())}));
    // The first page needs no incoming link, so it never warns.
    QCOMPARE(m_panel->unreachableWarning(), QString());
    QCOMPARE(m_panel->sizeLine(), u"大版 2500×1686・建立後不能更改"_s);
    m_state->selectPage(1);
    QCOMPARE(m_panel->unreachableWarning(), warning);
    // A tab on page one that switches to it.
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        // Area 3 of the first page now switches to page index 1, so the second page becomes
        // reachable.
        areas[3].action = pageLink(1);
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(m_panel->unreachableWarning(), QString());
    // Only page two links to itself: still unreachable.
    openGroup(group({page(std::nullopt, u"一"_s, fourAreas()),
                     page(std::nullopt, u"二"_s, {area(0, 0, 500, 500), RichMenuArea{600, 0, 500, 500, pageLink(1)}})}));
    m_state->selectPage(1);
    QCOMPARE(m_panel->unreachableWarning(), warning);
}

void TestRichMenuSidePanels::pictureRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("button");
    QTest::newRow("chosen, not saved") << u"pending"_s << u"已選擇，儲存時上傳"_s << true << u"更換"_s;
    QTest::newRow("downloaded") << u"downloaded"_s << u"已上傳"_s << true << u"更換"_s;
    QTest::newRow("fetch found none") << u"missing"_s << u"尚未上傳"_s << false << u"上傳"_s;
    QTest::newRow("never uploaded") << u"none"_s << u"尚未上傳"_s << false << u"上傳"_s;
    QTest::newRow("being fetched") << u"loading"_s << u"載入中…"_s << true << u"更換"_s;
}

void TestRichMenuSidePanels::pictureRow()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(bool, good);
    QFETCH(QString, button);
    const QByteArray png = pngBytes();
    // Only the "downloaded" case serves page 11's picture. Everything else gets 404, and in the
    // loading case the reply hangs so the fetch never ends.
    m_worker = [png, kind](const Canned::Request &r) {
        if (r.target == "/v1/rich-menus/11/image" && kind == u"downloaded"_s) {
            Canned::Response a{200, png};
            a.contentType = "image/png";
            return a;
        }
        Canned::Response none = Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
        none.hang = kind == u"loading"_s;
        return none;
    };
    if (kind == u"pending"_s) {
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
        // The pending picture is keyed by the current page's local key; the page is new, so there
        // is nothing to fetch.
        m_state->setPendingImage({m_state->cur()->localKey, png, u"image/png"_s});
    } else {
        // Saved page 11 has a picture on the Worker unless the kind is "none".
        openGroup(group({page(11, u"首頁"_s, fourAreas(), kind != u"none"_s)}));
    }
    if (kind == u"downloaded"_s)
        QVERIFY(QTest::qWaitFor([&] { return m_state->imageCache().contains(11); }, kWaitMs));
    if (kind == u"missing"_s)
        QVERIFY(QTest::qWaitFor([&] { return m_state->imageMissing().contains(11); }, kWaitMs));
    // Checked right away: with the hanging reply, loading never ends.
    if (kind == u"loading"_s)
        QVERIFY(m_state->imageLoading().contains(11));
    QCOMPARE(m_panel->pictureStatus(), status);
    QCOMPARE(m_panel->pictureGood(), good);
    QVERIFY(m_panel->pictureButton());
    QCOMPARE(m_panel->pictureButton()->text(), button);
}

void TestRichMenuSidePanels::multiPanel()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    // Areas 1 and 0 span x 0 to 1100.
    m_state->setSelection({1, 0});
    QCOMPARE(m_panel->mode(), Mode::multi);
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  1100 × 500"_s);
    // With fewer than three areas, both distribute buttons are disabled and their tooltip says so.
    for (const QString &name : {u"水平平均分配"_s, u"垂直平均分配"_s}) {
        QAbstractButton *b = m_panel->multiButton(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->toolTip(), u"至少選 3 個"_s);
    }
    for (const QString &tip : {u"靠左對齊"_s, u"水平置中"_s, u"靠右對齊"_s, u"靠上對齊"_s, u"垂直置中"_s, u"靠下對齊"_s})
        QVERIFY2(m_panel->multiButton(tip) && m_panel->multiButton(tip)->isEnabled(), qPrintable(tip));
    QVERIFY(m_panel->multiButton(u"刪除 2 個"_s));
    QVERIFY(m_panel->multiButton(u"複製"_s));

    // By default the first selected area is the alignment reference. The flip button toggles
    // alignToCanvas and changes both texts.
    QVERIFY(!m_state->alignToCanvas());
    QCOMPARE(m_panel->alignLabel(), u"對齊（以第一個選取的區塊為基準）"_s);
    QCOMPARE(m_panel->alignFlipButton()->text(), u"改成畫布"_s);
    QTest::mouseClick(m_panel->alignFlipButton(), Qt::LeftButton);
    QVERIFY(m_state->alignToCanvas());
    QCOMPARE(m_panel->alignLabel(), u"對齊（以畫布為基準）"_s);
    QCOMPARE(m_panel->alignFlipButton()->text(), u"改成第一個"_s);

    m_state->setSelection({1, 0, 3});
    // Adding area 3 widens the range to 2300, enables distribution, and gives each distribute
    // button its own name as tooltip.
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  2300 × 500"_s);
    for (const QString &name : {u"水平平均分配"_s, u"垂直平均分配"_s}) {
        QAbstractButton *b = m_panel->multiButton(name);
        QVERIFY2(b && b->isEnabled(), qPrintable(name));
        QCOMPARE(b->toolTip(), name);
    }
    QVERIFY(m_panel->multiButton(u"刪除 3 個"_s));
}

void TestRichMenuSidePanels::rowTaps()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    const auto tap = [](RmAreaRow *row, bool shift) {
        QVERIFY(row);
        // The click lands at (40, 20), inside the row.
        QTest::mouseClick(row, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier, QPoint(40, 20));
    };
    // A plain tap selects that area alone and opens its editor.
    tap(rowFor(m_panel->pageRows(), 2), false);
    QCOMPARE(m_state->sel(), QList<int>{2});
    QCOMPARE(m_panel->mode(), Mode::area);
    m_state->setSelection({});
    // A Shift tap adds to an empty selection, giving just that area.
    tap(rowFor(m_panel->pageRows(), 3), true);
    QCOMPARE(m_state->sel(), QList<int>{3});
    m_state->setSelection({3, 1});
    QVERIFY(!rowFor(m_panel->multiRows(), 0)); // only the selected are listed
    // A Shift tap on a selected row removes it. Area 1 is left alone, so the panel switches to its
    // area editor.
    tap(rowFor(m_panel->multiRows(), 3), true);
    QCOMPARE(m_state->sel(), QList<int>{1});
    // Down to one: the area editor for it.
    QCOMPARE(m_panel->mode(), Mode::area);
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 1);

    m_state->setSelection({0, 1});
    // A plain tap on a multi row selects only that area.
    tap(rowFor(m_panel->multiRows(), 1), false);
    QCOMPARE(m_state->sel(), QList<int>{1});
    // From the keyboard: Enter selects alone, Shift+Space toggles.
    m_state->setSelection({});
    QTest::keyClick(rowFor(m_panel->pageRows(), 2), Qt::Key_Return);
    QCOMPARE(m_state->sel(), QList<int>{2});
    m_state->setSelection({0, 3});
    QTest::keyClick(rowFor(m_panel->multiRows(), 3), Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(m_state->sel(), QList<int>{0});
    // Page rows mark the selection, refilled in place.
    m_state->setSelection({});
    // After the update the page rows are the same widget objects, their data refilled, and the
    // title follows the new label.
    const QList<RmAreaRow *> before = m_panel->pageRows();
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        areas[0].action.label = u"線上預約"_s;
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(m_panel->pageRows(), before);
    QCOMPARE(before.at(0)->data().title, u"線上預約"_s);
}

void TestRichMenuSidePanels::rowMarks()
{
    RichMenuAction emptyLink;
    emptyLink.type = u"uri"_s;
    emptyLink.label = u"官網"_s;
    RichMenuAction unnamed;
    unnamed.type = u"postback"_s;
    unnamed.data = u"action=noop"_s;
    // The second area spans 400 to 900 and overlaps the first (0 to 500). The third is a link with
    // no address. The fifth is a postback with no label.
    const RichMenuAreas areas{
        area(0, 0, 500, 500, u"預約"_s),
        area(400, 400, 500, 500, u"價目"_s), // overlaps the first: a warning

        RichMenuArea{1200, 0, 500, 500, emptyLink},
        area(1800, 0, 500, 500, u"客服"_s),
        RichMenuArea{1800, 1000, 500, 500, unnamed},
    };
    openGroup(group({page(std::nullopt, u"首頁"_s, areas)}));
    const auto &tk = theme::AppTheme::tokens();
    const QList<RmAreaRow *> rows = m_panel->pageRows();
    QCOMPARE(rows.size(), 5);
    // Both overlapping areas are involved, yet only the second row carries the warning mark.
    QCOMPARE(rows.at(0)->data().mark, RmAreaRow::Mark::none);
    QCOMPARE(rows.at(1)->data().mark, RmAreaRow::Mark::warning);
    QCOMPARE(rows.at(1)->badgeColor(), tk.warning);
    QCOMPARE(rows.at(2)->data().mark, RmAreaRow::Mark::error);
    QCOMPARE(rows.at(2)->badgeColor(), theme::AppTheme::scheme().error);
    QCOMPARE(rows.at(2)->data().summary, u"（未設定網址）"_s);
    QCOMPARE(rows.at(3)->data().mark, RmAreaRow::Mark::none);
    // A plain text area has no mark; its badge takes the "line" group colour and its summary names
    // the text it sends.
    QCOMPARE(rows.at(3)->badgeColor(), tk.groupColor(u"line"_s).color);
    QCOMPARE(rows.at(3)->data().summary, u"傳送「你好」"_s);
    QCOMPARE(rows.at(4)->data().title, u"未命名"_s);
    QCOMPARE(rows.at(4)->data().summary, u"目前分頁標籤（不動作）"_s);
}

void TestRichMenuSidePanels::addSelectsNewArea()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    QVERIFY(m_panel->addButton());
    // The added area goes to the end at index 4, becomes the only selection, and is recorded as
    // one undo step.
    QTest::mouseClick(m_panel->addButton(), Qt::LeftButton);
    QCOMPARE(m_state->cur()->areas.size(), 5);
    QCOMPARE(m_state->sel(), QList<int>{4});
    QCOMPARE(m_state->history().undoLabel(), u"新增區塊"_s);
    // The new area is the one the editor now shows.
    QCOMPARE(m_panel->mode(), Mode::area);
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 4);
    QCOMPARE(m_panel->areaEditor()->input().area, m_state->cur()->areas.at(4));
    // Undo removes the area and clears the selection, back to the page view.
    m_state->undo();
    QCOMPARE(m_state->cur()->areas, fourAreas());
    QCOMPARE(m_panel->mode(), Mode::page);
    QCOMPARE(m_panel->areasLabel(), u"按鈕區塊　4／20"_s);
}

void TestRichMenuSidePanels::alignAndDistribute_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<bool>("toCanvas");
    QTest::addColumn<QList<QRect>>("after");
    // The first selected area is the reference and stays; what would leave
    // the menu is kept inside it.
    const QRect a(100, 200, 400, 300), b(700, 500, 200, 100), c(1500, 900, 600, 500);
    const auto at = [](QRect r, int x, int y) { r.moveTo(x, y); return r; };
    const QList<int> abc{0, 1, 2};
    QTest::newRow("left") << u"靠左對齊"_s << abc << false << QList<QRect>{a, at(b, 100, 500), at(c, 100, 900)};
    QTest::newRow("h-centre") << u"水平置中"_s << abc << false << QList<QRect>{a, at(b, 200, 500), at(c, 0, 900)};
    QTest::newRow("right") << u"靠右對齊"_s << abc << false << QList<QRect>{a, at(b, 300, 500), at(c, 0, 900)};
    QTest::newRow("top") << u"靠上對齊"_s << abc << false << QList<QRect>{a, at(b, 700, 200), at(c, 1500, 200)};
    QTest::newRow("v-middle") << u"垂直置中"_s << abc << false << QList<QRect>{a, at(b, 700, 300), at(c, 1500, 100)};
    QTest::newRow("bottom") << u"靠下對齊"_s << abc << false << QList<QRect>{a, at(b, 700, 400), at(c, 1500, 0)};
    // b is chosen first, so its x 700 is the reference and b itself stays.
    QTest::newRow("left of the first chosen") << u"靠左對齊"_s << QList<int>{1, 0, 2} << false
                                              << QList<QRect>{at(a, 700, 200), b, at(c, 700, 900)};
    // Against the 2500-wide menu, each right edge goes to 2500: a to 2100, b to 2300, c to 1900.
    QTest::newRow("right to the menu") << u"靠右對齊"_s << abc << true
                                       << QList<QRect>{at(a, 2100, 200), at(b, 2300, 500), at(c, 1900, 900)};
    // Against the 1686-tall menu, b goes to 1586 and c to 1186. a is not selected and stays.
    QTest::newRow("bottom to the menu") << u"靠下對齊"_s << QList<int>{2, 1} << true
                                        << QList<QRect>{a, at(b, 700, 1586), at(c, 1500, 1186)};
    // The space between a's right edge (500) and c's left edge (1500) is 1000. Taking b's 200
    // leaves 800, split into two gaps of 400, so b goes to 900.
    QTest::newRow("distribute across") << u"水平平均分配"_s << abc << false
                                       << QList<QRect>{a, at(b, 900, 500), c};
    // Areas are spaced by position, not selection order. The span from 500 to 900 minus b's 100
    // leaves 300, split into two gaps of 150, so b goes to 650.
    QTest::newRow("distribute down") << u"垂直平均分配"_s << QList<int>{2, 0, 1} << false
                                     << QList<QRect>{a, at(b, 700, 650), c};
}

void TestRichMenuSidePanels::alignAndDistribute()
{
    QFETCH(QString, button);
    QFETCH(QList<int>, sel);
    QFETCH(bool, toCanvas);
    QFETCH(QList<QRect>, after);
    openGroup(group({page(std::nullopt, u"首頁"_s, threeAreas())}));
    m_state->setSelection(sel);
    if (toCanvas)
        QTest::mouseClick(m_panel->alignFlipButton(), Qt::LeftButton);
    QCOMPARE(m_state->alignToCanvas(), toCanvas);
    QAbstractButton *b = m_panel->multiButton(button);
    QVERIFY2(b && b->isEnabled(), qPrintable(button));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(rectsOf(m_state->cur()->areas), after);
    // The selection is kept, and the change is one undo step named after its button.
    QCOMPARE(m_state->sel(), sel);
    QCOMPARE(m_state->history().undoLabel(), button);
    QCOMPARE(m_state->history().undoCount(), 1);
    // The panel shows the new places.
    QCOMPARE(m_panel->mode(), Mode::multi);
    RichMenuAreas chosen;
    for (int i : sel)
        chosen << m_state->cur()->areas.at(i);
    // The range text is checked against the union of the selected areas after the move.
    const RmBox box = RmBox::unionOf(chosen);
    QCOMPARE(m_panel->rangeText(),
             u"範圍 X %1  Y %2  ·  %3 × %4"_s.arg(box.left).arg(box.top).arg(box.width()).arg(box.height()));
    m_state->undo();
    QCOMPARE(m_state->cur()->areas, threeAreas());
}

void TestRichMenuSidePanels::duplicateAndDelete()
{
    // The spy is set before the group opens, so every notice from the delete is counted.
    QSignalSpy notices(m_state, &RichMenuPageState::noticed);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({2, 0});
    QTest::mouseClick(m_panel->multiButton(u"複製"_s), Qt::LeftButton);
    const RichMenuAreas areas = m_state->cur()->areas;
    QCOMPARE(areas.size(), 6);
    // Copies of the chosen, in selection order, 40 px right and down; they
    // become the selection.
    QCOMPARE(rectsOf(areas.mid(4)), (QList<QRect>{QRect(1240, 40, 500, 500), QRect(40, 40, 500, 500)}));
    QCOMPARE(areas.at(4).action, fourAreas().at(2).action);
    QCOMPARE(m_state->sel(), (QList<int>{4, 5}));
    QCOMPARE(m_state->history().undoLabel(), u"複製 2 個區域"_s);
    QCOMPARE(m_panel->mode(), Mode::multi);

    m_state->setSelection({3, 1, 5});
    QAbstractButton *del = m_panel->multiButton(u"刪除 3 個"_s);
    QVERIFY(del);
    // Deleting 3, 1 and 5 leaves area 0, area 2 and the copy of area 2, hence the three labels.
    QTest::mouseClick(del, Qt::LeftButton);
    QList<QString> labels;
    const RichMenuAreas left = m_state->cur()->areas;
    for (const RichMenuArea &a : left)
        labels << a.action.label;
    QCOMPARE(labels, (QList<QString>{u"預約"_s, u"地圖"_s, u"地圖"_s}));
    QVERIFY(m_state->sel().isEmpty());
    QCOMPARE(m_panel->mode(), Mode::page);
    QCOMPARE(m_panel->pageRows().size(), 3);
    QCOMPARE(m_state->history().undoLabel(), u"刪除 3 個區塊"_s);
    // One notice for the delete; its second argument is false.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.constLast().at(0).toString(), u"已刪除 3 個區塊"_s);
    QCOMPARE(notices.constLast().at(1).toBool(), false);

    // One undo brings all three back.
    m_state->undo();
    QCOMPARE(m_state->cur()->areas, areas);
}

void TestRichMenuSidePanels::pageTextsTypedLive()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas()), page(std::nullopt, u"活動"_s, fourAreas())}));
    m_state->selectPage(1);
    QApplication::setActiveWindow(m_host.get());
    QLineEdit *name = m_panel->pageNameEdit();
    name->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return name->hasFocus(); }, kWaitMs));
    name->setCursorPosition(1);
    // Two letters typed after position 1 of the two-letter name give a four-letter name, with the
    // cursor at 3 and the counter at 4.
    typeText(name, u"優惠"_s);
    // The second page of the working copy, the counter, and the cursor where it was.
    QCOMPARE(m_state->cur()->pageName, u"活優惠動"_s);
    // Only the current, second page is changed.
    QCOMPARE(m_state->group()->pages.at(0).pageName, u"首頁"_s);
    QCOMPARE(name->text(), u"活優惠動"_s);
    QCOMPARE(name->cursorPosition(), 3);
    QCOMPARE(m_panel->pageNameCounter(), u"4 / 30"_s);
    // The working copy is dirty, yet no undo step is recorded, as checked below.
    QVERIFY(m_state->dirty());
    // The field's own undo reaches the working copy as well.
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(name->text() != u"活優惠動"_s);
    QCOMPARE(m_state->cur()->pageName, name->text());
    QCOMPARE(m_panel->pageNameCounter(), u"%1 / 30"_s.arg(name->text().size()));

    QLineEdit *chat = m_panel->chatBarEdit();
    chat->selectAll();
    QTest::keyClick(chat, Qt::Key_Backspace);
    QCOMPARE(m_state->cur()->chatBarText, QString());
    QCOMPARE(m_panel->chatBarCounter(), u"0 / 14"_s);
    QCOMPARE(m_panel->chatBarError(), u"請填寫選單列文字"_s);
    typeText(chat, QString(14, QChar(u'看')));
    QCOMPARE(m_panel->chatBarCounter(), u"14 / 14"_s);
    QCOMPARE(m_panel->chatBarError(), QString());
    typeText(chat, u"板"_s); // nothing stops the 15th; the error tells
    QCOMPARE(m_state->cur()->chatBarText, QString(14, QChar(u'看')) + u'板');
    QCOMPARE(m_panel->chatBarCounter(), u"15 / 14"_s);
    QCOMPARE(m_panel->chatBarError(), u"選單列文字最多 14 字"_s);
    // Page texts are not area steps.
    QVERIFY(!m_state->history().canUndo());
    // Back on the first page the fields show its texts.
    m_state->selectPage(0);
    QCOMPARE(name->text(), u"首頁"_s);
    QCOMPARE(chat->text(), u"選單"_s);
}

void TestRichMenuSidePanels::typingRunIsOneStep_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("button label") << u"label"_s << u"修改按鈕名稱"_s;
    QTest::newRow("text to send") << u"value"_s << u"修改按鈕內容"_s;
}

void TestRichMenuSidePanels::typingRunIsOneStep()
{
    QFETCH(QString, field);
    QFETCH(QString, label);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({1});
    RichMenuAreaEditor *editor = m_panel->areaEditor();
    // The value field is a plain text edit, the label a line edit; both are checked through
    // QWidget.
    QWidget *target = field == u"label"_s ? static_cast<QWidget *>(editor->labelEdit()) : editor->valueTextEdit();
    const auto shown = [&] {
        return field == u"label"_s ? editor->labelEdit()->text() : editor->valueTextEdit()->toPlainText();
    };
    const auto stored = [&] {
        const RichMenuAction a = m_state->cur()->areas.at(1).action;
        return field == u"label"_s ? a.label : a.text;
    };
    const QString before = stored();
    QApplication::setActiveWindow(m_host.get());
    target->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return target->hasFocus(); }, kWaitMs));
    // The cursor is moved to the end so the typed letters append to the stored text.
    if (field == u"value"_s)
        editor->valueTextEdit()->moveCursor(QTextCursor::End);
    else
        editor->labelEdit()->end(false);
    // Letters 1.1 s apart: a run however long it lasts.
    for (const QString &letter : {u"一"_s, u"二"_s, u"三"_s}) {
        typeText(target, letter);
        m_clock->advanceMs(1100);
    }
    QCOMPARE(stored(), before + u"一二三"_s);
    QCOMPARE(m_state->history().undoCount(), 1);
    QCOMPARE(m_state->history().undoLabel(), label);
    // A pause past 1.2 s starts another step.
    m_clock->advanceMs(200);
    typeText(target, u"四"_s);
    QCOMPARE(m_state->history().undoCount(), 2);
    // The same editor took it all, and follows each undo.
    QCOMPARE(m_panel->areaEditor(), editor);
    QVERIFY(target->hasFocus());
    // Each undo takes back one step, and the editor's text follows the stored one.
    m_state->undo();
    QCOMPARE(stored(), before + u"一二三"_s);
    QCOMPARE(shown(), before + u"一二三"_s);
    m_state->undo();
    QCOMPARE(stored(), before);
    QCOMPARE(shown(), before);
    QCOMPARE(m_state->cur()->areas, fourAreas());
}

void TestRichMenuSidePanels::labelStepsPerArea()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({0});
    typeText(m_panel->areaEditor()->labelEdit(), u"A"_s);
    m_state->setSelection({1});
    typeText(m_panel->areaEditor()->labelEdit(), u"B"_s);
    QCOMPARE(m_state->history().undoCount(), 2);
    // Even with no sealing between them, another area's label is another
    // step: back to area 0 without a selection change of the state's own.
    m_state->setSel({0});
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 0);
    typeText(m_panel->areaEditor()->labelEdit(), u"C"_s);
    QCOMPARE(m_state->history().undoCount(), 3);
    // A and C on area 0 are separate steps because B on area 1 came between them.
    QCOMPARE(m_state->cur()->areas.at(0).action.label, u"預約AC"_s);
    QCOMPARE(m_state->cur()->areas.at(1).action.label, u"價目B"_s);
    m_state->undo();
    QCOMPARE(m_state->cur()->areas.at(0).action.label, u"預約A"_s);
    m_state->undo();
    QCOMPARE(m_state->cur()->areas.at(1).action.label, u"價目"_s);
    m_state->undo();
    QCOMPARE(m_state->cur()->areas, fourAreas());
}

void TestRichMenuSidePanels::geometryFields_data()
{
    QTest::addColumn<int>("field"); // X, Y, width, height
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byEnter"); // else the field loses the focus
    QTest::addColumn<QRect>("after");
    // Areas sit at x 600 with size 500×500 before each edit; typing 800 moves it.
    QTest::newRow("x, Enter") << 0 << u"800"_s << true << QRect(800, 0, 500, 500);
    QTest::newRow("y, focus leaves") << 1 << u"300"_s << false << QRect(600, 300, 500, 500);
    // x 2400 with width 500 would leave the 2500-wide menu, so x is kept at 2500 - 500 = 2000.
    QTest::newRow("x past the edge") << 0 << u"2400"_s << true << QRect(2000, 0, 500, 500);
    // Width 3000 is cut to the menu's 2500, and x moves from 600 to 0 so the area fits.
    QTest::newRow("width past the menu") << 2 << u"3000"_s << true << QRect(0, 0, 2500, 500);
    // Height is never below 50.
    QTest::newRow("height below 50") << 3 << u"10"_s << false << QRect(600, 0, 500, 50);
    QTest::newRow("same value") << 0 << u"600"_s << true << QRect(600, 0, 500, 500);
    // Unchanged or cleared fields leave the area as it was and add no undo step.
    QTest::newRow("cleared") << 1 << QString() << true << QRect(600, 0, 500, 500);
}

void TestRichMenuSidePanels::geometryFields()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, byEnter);
    QFETCH(QRect, after);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({1});
    RichMenuAreaEditor *editor = m_panel->areaEditor();
    QLineEdit *edit = editor->geometryEdit(field);
    QApplication::setActiveWindow(m_host.get());
    edit->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return edit->hasFocus(); }, kWaitMs));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    if (byEnter) {
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        editor->labelEdit()->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return !edit->hasFocus(); }, kWaitMs));
    }
    const RichMenuArea now = m_state->cur()->areas.at(1);
    QCOMPARE(QRect(now.x, now.y, now.w, now.h), after);
    QCOMPARE(now.action, fourAreas().at(1).action);
    // Rows that end where they began expect no step; any other result is one step.
    const bool moved = after != QRect(600, 0, 500, 500);
    QCOMPARE(m_state->history().undoCount(), moved ? 1 : 0);
    if (moved)
        QCOMPARE(m_state->history().undoLabel(), u"修改位置與尺寸"_s);
    QCOMPARE(m_state->sel(), QList<int>{1});
    // The four fields show what was applied.
    const int values[4] = {after.x(), after.y(), after.width(), after.height()};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(editor->geometryEdit(i)->text(), QString::number(values[i]));
}

// A wheel turn over the action's selectors while the panel scrolls past
// them leaves the area's action as it was.
void TestRichMenuSidePanels::wheelLeavesTheAction()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({1});
    RichMenuAreaEditor *editor = m_panel->areaEditor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    const QList<QWidget *> controls = testsupport::valueControls(m_host.get());
    // Both action selectors must be among the value controls the wheel check turns over.
    QVERIFY(controls.contains(editor->standardBox()));
    QVERIFY(controls.contains(editor->typeBox()));
    const RichMenuAreas before = m_state->group()->pages.at(0).areas;
    // Returns one text per fault found; an empty list means no control took the wheel.
    const QStringList faults = testsupport::wheelOverValueControls(m_host.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(m_state->group()->pages.at(0).areas, before);
}

void TestRichMenuSidePanels::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR not set");
    QDir().mkpath(dir);
    // Puts the light theme back however the test leaves, so later tests draw as in initTestCase.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    RichMenuAction emptyLink;
    emptyLink.type = u"uri"_s;
    emptyLink.label = u"官方網站與最新消息"_s;
    RichMenuAreas areas = fourAreas();
    areas << area(400, 400, 500, 500, u"優惠"_s) << RichMenuArea{1200, 1000, 500, 500, emptyLink};
    // The side panel's two widths.
    for (const auto &[width, dark] : {std::pair{300, false}, std::pair{300, true}, std::pair{340, false}}) {
        m_host->resize(width, 1100);
        theme::AppTheme::instance()->setDark(dark, false);
        const QString suffix = (dark ? u"dark"_s : u"light"_s) + QString::number(width);
        const auto shot = [&](const QString &name) {
            QTest::qWait(100);
            QVERIFY(m_host->grab().save(dir + u"/rmpanel-%1-%2.png"_s.arg(name, suffix)));
        };
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas()), page(std::nullopt, u"活動"_s, areas)}));
        m_state->selectPage(1);
        // A pending picture, so the picture row shows the chosen state in the shots.
        m_state->setPendingImage({m_state->cur()->localKey, pngBytes(), u"image/png"_s});
        m_state->setSelection({1});
        m_state->setSelection({});
        shot(u"page"_s);
        m_state->setSelection({1});
        shot(u"area"_s);
        // Three areas selected, for the multi view.
        m_state->setSelection({2, 0, 4});
        shot(u"multi"_s);
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
        shot(u"locked"_s);
        m_state->setSelection({1});
        shot(u"locked-area"_s);
    }
}

QTEST_MAIN(TestRichMenuSidePanels)
#include "tst_richmenu_side_panels.moc"
