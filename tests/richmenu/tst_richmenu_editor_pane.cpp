// The rich-menu editor pane on the page state: the work area's breakpoints,
// the issue summary and its jumps, the panel header, the locked notice, the
// pages without a picture, and the editor's keys routed through the real
// widget tree; the page against the stand-in over real HTTP for the locked
// groups; undo and redo driven as a user; screenshots on request.
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/richmenu/richmenu_page.h"
#include "richmenu_test_support.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_chip.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/richmenu_canvas_section.h"
#include "features/richmenu/richmenu_editor_pane.h"
#include "features/richmenu/richmenu_page_header.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_page_tabs.h"
#include "features/richmenu/richmenu_side_panels.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace richmenu;

namespace {

// An area of the given place with a message action.
QString areaJson(int x, int y, int w, int h, const QString &label = u"預約"_s, const QString &text = u"我要預約"_s)
{
    return uR"({"x": %1, "y": %2, "w": %3, "h": %4, "action": {"type": "message", "label": "%5", "text": "%6"}})"_s
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(label, text);
}

// Builds one page object; when id is nullopt no "id" key is written at all, which is how the tests
// make a page that has never been saved. hasImage goes in as a bare JSON true or false.
QString pageJson(std::optional<int> id, int index, const QString &name, const QStringList &areas,
                 const QString &chatBar = u"選單"_s, bool hasImage = false)
{
    // %1 becomes either "\"id\": 901, " or nothing, so the object stays well formed both ways; the
    // last arg call fills %3 to %6 in one pass.
    return uR"({%1"page_index": %2, "page_name": "%3", "size": "large", "chat_bar_text": "%4", "has_image": %5,
               "areas": [%6]})"_s
        .arg(id ? u"\"id\": %1, "_s.arg(*id) : QString())
        .arg(index)
        .arg(name, chatBar, hasImage ? u"true"_s : u"false"_s, areas.join(u','));
}

// Wraps pages into a group and parses it through RichMenuGroup::fromJson, the same path real data
// takes; the default id 900 makes the group look saved.
RichMenuGroup groupOf(const QString &name, const QStringList &pages, const QString &status = u"draft"_s,
                      std::optional<int> id = 900)
{
    const QString json = uR"({%1"name": "%2", "status": "%3", "pages": [%4]})"_s.arg(
        id ? u"\"id\": %1, "_s.arg(*id) : QString(), name, status, pages.join(u','));
    // Q_ASSERT checks that the parse produced a group only in builds where asserts are on.
    const auto g = RichMenuGroup::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    Q_ASSERT(g);
    return *g;
}

// Three pages, each with three side-by-side areas; saved, with pictures.
RichMenuGroup threePages(const QString &status = u"draft"_s)
{
    // Areas at x 0, 850 and 1700, each 800 wide and 843 high, so they end at 800, 1650 and 2500
    // with a 50-unit gap between neighbours.
    const QStringList areas{areaJson(0, 0, 800, 843), areaJson(850, 0, 800, 843), areaJson(1700, 0, 800, 843)};
    return groupOf(u"春季選單"_s,
                   {pageJson(901, 0, u"主選單"_s, areas, u"選單"_s, true),
                    pageJson(902, 1, u"優惠"_s, areas, u"選單"_s, true),
                    pageJson(903, 2, u"更多"_s, areas, u"選單"_s, true)},
                   status);
}

} // namespace

// QtTest runs the private slots in the order declared, calling init before and cleanup after each
// one; initTestCase and cleanupTestCase run once around the whole set.
class TestRichMenuEditorPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each name_data slot fills a table, and its test slot runs once per row with QFETCH reading
    // that row's columns.
    void breakpoints_data();
    void breakpoints();
    void issueSummaryAndJumps();
    void panelHeader_data();
    void panelHeader();
    void lockedNotice_data();
    void lockedNotice();
    void noImagePages();
    void keyRouting_data();
    void keyRouting();
    void inPlaceOnChanges();
    void undoRedoAsAUser();
    void gridAndNewPageAsAUser();

    // Writes files only when RAVOSK_SHOTS_DIR is set, and is skipped otherwise.
    void screenshots();

private:
    // A state with no workspace (nothing loads by itself) and its pane.
    struct Bench
    {
        // Owns the pane through Qt parenting, so resetting host deletes the pane too.
        std::unique_ptr<QWidget> host;
        std::unique_ptr<RichMenuPageState> state;
        // Not owned here; host deletes it.
        RmEditorPane *pane = nullptr;
    };
    // The default width 1100 is above 1000, so a plain bench is wide with the 340 side panel.
    Bench bench(const RichMenuGroup &group, int width = 1100);
    // Unlike bench, the page talks to the server as m_owner, so callers must wait until
    // state()->group() has a value before using it.
    std::unique_ptr<pages::RichMenuPage> openPage(int width = 1400)
    {
        return rmtest::openPage(m_owner, m_host.get(), width);
    }

    // Lives for the whole test case; the tests that use it share the rows that init writes before
    // each test.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<QWidget> m_host;
};

void TestRichMenuEditorPane::initTestCase()
{
    // startSignedIn reports failure as a message and success as an empty string, which QVERIFY2
    // prints when it is not empty.
    const QString started = rmtest::startSignedIn(m_standin, m_owner);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestRichMenuEditorPane::cleanupTestCase()
{
    // Widgets go first, then the member whose api they use, then the process serving that api.
    m_host.reset();
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuEditorPane::init()
{
    // Every test starts in the light theme, whatever an earlier test left set.
    theme::AppTheme::instance()->setDark(false, false);
    // A fresh top-level host for openPage; cleanup drops it again.
    m_host = std::make_unique<QWidget>();
    // The group in use, an archived one, a test one and a draft.
    QVERIFY(m_standin->sql(
        u"DELETE FROM rich_menu_images; DELETE FROM rich_menus; DELETE FROM rich_menu_groups; "
        "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('rich_menu_log', 'rich_menu_default', "
        "'rich_menu_tests'); "
        "INSERT INTO rich_menu_groups(id, workspace_id, name, status, created_at, updated_at) VALUES "
        "(31, 1, '使用中', 'published', 0, 1000), (32, 1, '舊版', 'archived', 0, 9000), "
        "(33, 1, '草稿', 'draft', 0, 5000), (34, 1, '測試中', 'testing', 0, 7000); "
        "INSERT INTO rich_menus(group_id, page_index, page_name, size, chat_bar_text, areas, updated_at) "
        "SELECT id, 0, '主選單', 'large', '選單', '[]', updated_at FROM rich_menu_groups; "
        "INSERT INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'rich_menu_default', '{\"group_id\": 31}', 0)"_s));
}

void TestRichMenuEditorPane::cleanup()
{
    // Removes the host and anything still parented to it, so no window carries over into the next
    // test.
    m_host.reset();
}

TestRichMenuEditorPane::Bench TestRichMenuEditorPane::bench(const RichMenuGroup &group, int width)
{
    Bench b;
    b.host = std::make_unique<QWidget>();
    // The state gets no workspace, the bench host and the signed-in member's api; bench never
    // wires it to the server's groups.
    b.state = std::make_unique<RichMenuPageState>(nullptr, b.host.get(), m_owner.api.get());
    b.pane = new RmEditorPane(b.state.get(), b.host.get());
    RmEditorPane *pane = b.pane;
    // The bench wires the refresh itself: every changed signal makes the pane present the state
    // again. With pane as context the connection ends when the pane is deleted.
    connect(b.state.get(), &RichMenuPageState::changed, pane, [pane] { pane->present(); });
    // Host and pane get the same size, so the work area's width equals the requested width, which
    // breakpoints checks.
    b.host->resize(width, 760);
    pane->resize(width, 760);
    b.host->show();
    // Opening the group emits changed, and the first present runs through the connection above.
    b.state->open(group);
    return b;
}

// ---- work area

void TestRichMenuEditorPane::breakpoints_data()
{
    // width in, whether the layout is wide, and the side panel's expected width (0 when narrow).
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("side");

    // Rows sit on both sides of each edge: 719 is one column, 720 and 999 give a 300-wide panel,
    // and 1000 gives 340.
    QTest::newRow("719: one column") << 719 << false << 0;
    QTest::newRow("720: side panel 300") << 720 << true << 300;
    QTest::newRow("999: side panel 300") << 999 << true << 300;
    QTest::newRow("1000: side panel 340") << 1000 << true << 340;
}

void TestRichMenuEditorPane::breakpoints()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, side);
    Bench b = bench(threePages(), width);
    RmEditorPane *pane = b.pane;
    // Geometry is only settled once the window is shown, so widths are read after exposure.
    QVERIFY(QTest::qWaitForWindowExposed(b.host.get()));
    QCOMPARE(pane->workArea()->width(), width);
    QCOMPARE(pane->wide(), wide);
    // Read before the branch; only the narrow branch uses it.
    QWidget *narrowColumn = pane->narrowScroll()->widget();
    if (wide) {
        QVERIFY(pane->sidePanel()->isVisible());
        QCOMPARE(pane->sidePanel()->width(), side);
        // In wide mode the header sits in the side panel and the props panel sits inside the side
        // scroll's content.
        QVERIFY(pane->sidePanel()->isAncestorOf(pane->panelHeader()));
        QVERIFY(pane->sideScroll()->widget()->isAncestorOf(pane->propsPanel()));
        // Canvas on the left, panel on the right.
        QVERIFY(pane->canvasSection()->geometry().right() < pane->sidePanel()->geometry().left());
        QVERIFY(!pane->narrowScroll()->isVisible());
    } else {
        QVERIFY(!pane->sidePanel()->isVisible());
        QVERIFY(pane->narrowScroll()->isVisible());
        // Canvas, header and panel scroll together, in that order.
        for (QWidget *w : {static_cast<QWidget *>(pane->canvasSection()), static_cast<QWidget *>(pane->panelHeader()),
                           static_cast<QWidget *>(pane->propsPanel())})
            QVERIFY(narrowColumn->isAncestorOf(w));
        // Narrow order is canvas above header, compared by y inside the shared column.
        QVERIFY(pane->canvasSection()->y() < pane->panelHeader()->y());
    }
    QVERIFY(pane->canvasSection()->isVisible());
    QVERIFY(pane->panelHeader()->isVisible());

    // Crossing the breakpoint moves the same widgets.
    QWidget *canvas = pane->canvasSection();
    QWidget *header = pane->panelHeader();
    // 700 is under 720 and 1100 is over 1000, so every row flips to the other layout.
    pane->resize(wide ? 700 : 1100, 760);
    QCOMPARE(pane->wide(), !wide);
    QCOMPARE(pane->canvasSection(), canvas);
    QCOMPARE(pane->panelHeader(), header);
    QVERIFY(canvas->isVisible());
}

// ---- issue summary

void TestRichMenuEditorPane::issueSummaryAndJumps()
{
    // Six errors: the group's name, two areas of page 3, page 4's name and
    // chat-bar text, and page 4 without areas.
    const QStringList good{areaJson(0, 0, 800, 843)};
    // Empty group name; page 3's second area has an empty label and its third an empty text; page
    // 4 has an empty name, empty chat-bar text and no areas.
    const RichMenuGroup g = groupOf(
        u""_s, {pageJson(901, 0, u"主選單"_s, good), pageJson(902, 1, u"優惠"_s, good),
                pageJson(903, 2, u"更多"_s,
                         {areaJson(0, 0, 800, 843), areaJson(850, 0, 800, 843, u""_s), areaJson(1700, 0, 800, 843, u"地圖"_s, u""_s)}),
                pageJson(904, 3, u""_s, {}, u""_s)});
    // Pins the input: validateGroup must find exactly these six errors before the pane is
    // involved.
    QCOMPARE(issueErrors(validateGroup(g)).size(), 6);
    Bench b = bench(g);
    RmEditorPane *pane = b.pane;
    RichMenuPageState &s = *b.state;
    // The summary stays hidden until the state asks for issues to be shown.
    QVERIFY(!pane->issueSummary()->isVisibleTo(pane));
    s.setShowIssues(true);
    RmIssueSummary *summary = pane->issueSummary();
    QVERIFY(summary->isVisibleTo(pane));
    QCOMPARE(summary->heading(), u"請先修正 6 個問題"_s);
    QStringList lines;
    // Every line is an ElidedText wrapping to at most two lines.
    for (kit::ElidedText *line : summary->lines()) {
        lines << line->text();
        QCOMPARE(line->maxLines(), 2);
    }
    // With six errors four lines show, the group's own first and then page by page; page 4's
    // chat-bar and no-areas errors are left to the "more" count of 2.
    QCOMPARE(lines, (QStringList{u"・請填寫選單名稱"_s, u"・第 3 頁「更多」・區塊 2：請填寫按鈕名稱"_s,
                                 u"・第 3 頁「更多」・區塊 3：請填寫要傳送的文字"_s, u"・第 4 頁「」・請填寫分頁名稱"_s}));
    QCOMPARE(summary->moreText(), u"…還有 2 個"_s);

    // The group's own error: a tap changes neither page nor selection.
    s.setSel({0});
    QTest::mouseClick(summary->lineWidget(0), Qt::LeftButton);
    QCOMPARE(s.page(), 0);
    QCOMPARE(s.sel(), QList<int>{0});
    QVERIFY(summary->isVisibleTo(pane));

    // An area on page 3: that page, that area alone; the panel follows.
    QTest::mouseClick(summary->lineWidget(1), Qt::LeftButton);
    QCOMPARE(s.page(), 2);
    QCOMPARE(s.sel(), QList<int>{1});
    QCOMPARE(pane->panelHeader()->title(), u"區塊 2"_s);
    QVERIFY(pane->tabs()->tabAt(2)->look().current);

    // A page-level error on page 4: the page, no selection.
    QTest::mouseClick(summary->lineWidget(3), Qt::LeftButton);
    QCOMPARE(s.page(), 3);
    QVERIFY(s.sel().isEmpty());
    QCOMPARE(pane->panelHeader()->title(), u"第 4 頁設定"_s);

    // Fixing errors updates the count in place; "隱藏" hides it.
    s.updateGroup([](const RichMenuGroup &old) { return old.copyWith({.name = u"春季選單"_s}); });
    QCOMPARE(summary->heading(), u"請先修正 5 個問題"_s);
    QCOMPARE(summary->moreText(), u"…還有 1 個"_s);
    // The close button clears showIssues on the state, not just the widget's visibility.
    QTest::mouseClick(summary->closeButton(), Qt::LeftButton);
    QVERIFY(!s.showIssues());
    QVERIFY(!summary->isVisibleTo(pane));

    // The error marks reach the tabs.
    QCOMPARE(pane->derived().errorPages, (QSet<int>{2, 3}));
    QVERIFY(pane->tabs()->tabAt(2)->marker()->isVisibleTo(pane));
}

// ---- panel header

void TestRichMenuEditorPane::panelHeader_data()
{
    // sel is set on page index 1; title, back and remove are what the header must show.
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("remove");

    // Page index 1 is shown as page 2. With nothing selected the header shows the chip and no back
    // or delete.
    QTest::newRow("nothing selected") << QList<int>{} << false << u"第 2 頁設定"_s << false << false;
    QTest::newRow("first area") << QList<int>{0} << false << u"區塊 1"_s << true << true;
    // A locked group keeps the area title and back button but drops delete.
    QTest::newRow("first area, locked") << QList<int>{0} << true << u"區塊 1"_s << true << false;
    // Several areas get a count title and no delete, whatever the order of sel.
    QTest::newRow("three areas") << QList<int>{2, 0, 1} << false << u"已選取 3 個區塊"_s << true << false;
    // Index 7 is past the three areas and is ignored, so {7, 2} acts as area 3 alone.
    QTest::newRow("an index gone") << QList<int>{7, 2} << false << u"區塊 3"_s << true << true;
    // With only out-of-range indexes left, the header falls back to the page view.
    QTest::newRow("only gone ones") << QList<int>{7} << false << u"第 2 頁設定"_s << false << false;
}

void TestRichMenuEditorPane::panelHeader()
{
    QFETCH(QList<int>, sel);
    QFETCH(bool, locked);
    QFETCH(QString, title);
    QFETCH(bool, back);
    QFETCH(bool, remove);
    // The archived status is what makes a group locked here.
    Bench b = bench(threePages(locked ? u"archived"_s : u"draft"_s));
    RichMenuPageState &s = *b.state;
    RmPanelHeader *header = b.pane->panelHeader();
    // The page is chosen first, and the selection is then set on it.
    s.selectPage(1);
    s.setSel(sel);
    // The header keeps its fixed height in every row.
    QCOMPARE(header->height(), RmPanelHeader::kHeight);
    QCOMPARE(header->title(), title);
    QCOMPARE(header->backButton()->isVisibleTo(header), back);
    // The chip and the back button take turns: exactly one is visible.
    QCOMPARE(header->chip()->isVisibleTo(header), !back);
    QCOMPARE(header->deleteButton()->isVisibleTo(header), remove);
    // Back clears the selection, and the title returns to the page's settings.
    if (back) {
        QCOMPARE(header->backButton()->toolTip(), u"回到分頁設定與全部區塊（Esc）"_s);
        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QVERIFY(s.sel().isEmpty());
        QCOMPARE(header->title(), u"第 2 頁設定"_s);
    }
    if (remove)
        QCOMPARE(header->deleteButton()->toolTip(), u"刪除區塊（Delete）"_s);
}

// ---- locked notice, against the stand-in

void TestRichMenuEditorPane::lockedNotice_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("notice");  // empty: not locked

    // Names match the rows init inserts: 使用中 is published and set as rich_menu_default, 舊版
    // archived, 測試中 testing, 草稿 draft.
    QTest::newRow("the group in use")
        << u"使用中"_s << u"這是目前所有顧客看到的選單，內容不可修改（可改名）。要調整請複製成新草稿，測試後再發布。"_s;
    QTest::newRow("archived") << u"舊版"_s << u"這個選單已發布過（已封存），內容不可修改。需要調整請複製成新草稿。"_s;
    QTest::newRow("testing, not in use") << u"測試中"_s << u""_s;
    QTest::newRow("draft") << u"草稿"_s << u""_s;
}

void TestRichMenuEditorPane::lockedNotice()
{
    QFETCH(QString, group);
    QFETCH(QString, notice);
    // The page loads groups over HTTP; the first one can take up to 20 seconds to arrive.
    auto page = openPage();
    RichMenuPageState *s = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(s->group().has_value(), 20000);
    // Selects by name; if no group matches, the name check just below fails.
    for (const RichMenuGroup &g : s->groups())
        if (g.name == group)
            s->select(g);
    QCOMPARE(s->group()->name, group);
    RmEditorPane *pane = page->editorPane();
    QCOMPARE(pane->lockedNotice()->isVisibleTo(page.get()), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(pane->lockedNotice()->text(), notice);
    // A locked group offers no page editing.
    QCOMPARE(pane->tabs()->addButton()->isVisibleTo(page.get()), notice.isEmpty());
    // The status labels of other locked groups.
    QCOMPARE(RmEditorPane::lockedText(u"published"_s, false),
             u"這個選單已發布過（使用中），內容不可修改。需要調整請複製成新草稿。"_s);
    // A status the text does not name is put into the sentence as it stands.
    QCOMPARE(RmEditorPane::lockedText(u"retired"_s, false),
             u"這個選單已發布過（retired），內容不可修改。需要調整請複製成新草稿。"_s);
}

// ---- pictures

void TestRichMenuEditorPane::noImagePages()
{
    // Page 0 is saved with a picture, pages 1 and 2 have never been saved, and page 3 is saved
    // with has_image false.
    const QStringList areas{areaJson(0, 0, 800, 843)};
    RichMenuGroup g = groupOf(u"新選單"_s,
                              {pageJson(901, 0, u"有圖"_s, areas, u"選單"_s, true),
                               pageJson(std::nullopt, 1, u"圖待上傳"_s, areas),
                               pageJson(std::nullopt, 2, u"沒有圖"_s, areas), pageJson(904, 3, u"雲端沒圖"_s, areas)});
    Bench b = bench(g);
    // A pending picture is keyed by the page's localKey, since page 1 has no id.
    const QString pendingKey = b.state->group()->pages.at(1).localKey;
    b.state->setPendingImage({pendingKey, QByteArray("\x89PNG", 4), u"image/png"_s});
    // The pending picture takes page 1 off the list; page 3 stays on it because being saved does
    // not mean it has a picture.
    QCOMPARE(b.pane->derived().noImagePages, (QSet<int>{2, 3}));
    RichMenuPageTabs *tabs = b.pane->tabs();
    QVERIFY(!tabs->tabAt(1)->marker()->isVisibleTo(tabs));
    QVERIFY(tabs->tabAt(2)->marker()->isVisibleTo(tabs));
    QCOMPARE(tabs->tabAt(2)->marker()->toolTip(), u"這頁還沒有背景圖"_s);
    // The picture dropped again: the page is back among them.
    b.state->dropPendingImage(pendingKey);
    // Dropping by the same key puts page 1 back, giving {1, 2, 3}.
    QCOMPARE(b.pane->derived().noImagePages, (QSet<int>{1, 2, 3}));
}

// ---- keys

void TestRichMenuEditorPane::keyRouting_data()
{
    // fieldAfter is only checked when focus is the field; other rows leave it empty.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("reaches");
    QTest::addColumn<QString>("fieldAfter");  // the field's text afterwards, for the field

    // Modifiers are stored as int so they fit the table column, and are cast back when used.
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // With the canvas or a header button focused, all five strokes reach the key scope once each,
    // Meta+S included.
    for (const QString &focus : {u"canvas"_s, u"button"_s}) {
        QTest::addRow("%s: Ctrl+S", qPrintable(focus)) << focus << int(Qt::Key_S) << ctrl << true << u""_s;
        QTest::addRow("%s: Meta+S", qPrintable(focus)) << focus << int(Qt::Key_S) << int(Qt::MetaModifier) << true
                                                       << u""_s;
        QTest::addRow("%s: Ctrl+Z", qPrintable(focus)) << focus << int(Qt::Key_Z) << ctrl << true << u""_s;
        QTest::addRow("%s: Ctrl+Shift+Z", qPrintable(focus)) << focus << int(Qt::Key_Z) << ctrlShift << true << u""_s;
        QTest::addRow("%s: Ctrl+Y", qPrintable(focus)) << focus << int(Qt::Key_Y) << ctrl << true << u""_s;
    }
    // A text field: saving reaches the page, undo stays the field's own.
    QTest::newRow("field: Ctrl+S") << u"field"_s << int(Qt::Key_S) << ctrl << true << u"春季AB"_s;
    // Ctrl+Z stays in the QLineEdit, which undoes the typed "AB" back to 春季.
    QTest::newRow("field: Ctrl+Z") << u"field"_s << int(Qt::Key_Z) << ctrl << false << u"春季"_s;
    // The field redoes its own undo, so the text returns to 春季AB and the scope sees nothing.
    QTest::newRow("field: Ctrl+Shift+Z") << u"field"_s << int(Qt::Key_Z) << ctrlShift << false << u"春季AB"_s;
}

void TestRichMenuEditorPane::keyRouting()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(bool, reaches);
    QFETCH(QString, fieldAfter);

    auto page = openPage();
    RichMenuPageState *s = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(s->group().has_value(), 20000);
    // The draft group is editable, so no locked state changes how keys behave.
    for (const RichMenuGroup &g : s->groups())
        if (g.name == u"草稿"_s)
            s->select(g);
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    RmEditorPane *pane = page->editorPane();
    RmKeyScope *scope = page->layoutView()->keyScope();
    // Key events from widgets inside the pane propagate up through this scope.
    QVERIFY(scope->isAncestorOf(pane));

    // A field of the panel, where the panel's own fields stand.
    auto *field = new QLineEdit(pane->propsPanel());
    field->show();
    QWidget *target = nullptr;
    if (focus == "canvas"_L1)
        target = pane->canvasSection()->canvas();
    else if (focus == "button"_L1)
        target = page->layoutView()->editorHeader()->moreButton();
    else
        target = field;
    QVERIFY(target);
    // Focus only takes in the active window, so it is set active first and the focus check
    // retries.
    QApplication::setActiveWindow(m_host.get());
    target->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(target->hasFocus());

    if (target == field) {
        // setText then typing makes "AB" the field's undo step, so Ctrl+Z lands on 春季.
        field->setText(u"春季"_s);
        QTest::keyClicks(field, u"AB"_s);
        QCOMPARE(field->text(), u"春季AB"_s);
        // Redo rows undo first, so the field has a step to redo.
        if (key == Qt::Key_Z && (mods & Qt::ShiftModifier)) {
            // Something to redo first.
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), u"春季"_s);
        }
    }
    // The spy starts after the typing above, so only the stroke under test is counted.
    QSignalSpy routed(scope, &RmKeyScope::keyRouted);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(mods));
    // The modifier keys' own presses pass by too; count the stroke itself.
    QList<QKeyCombination> strokes;
    // keyRouted also fires for the modifier presses themselves; only entries with the tested key
    // count.
    for (const QList<QVariant> &args : std::as_const(routed))
        if (const auto combo = args.at(0).value<QKeyCombination>(); combo.key() == Qt::Key(key))
            strokes << combo;
    // Exactly one stroke when it should reach the scope, none when the field keeps it.
    QCOMPARE(strokes.size(), reaches ? 1 : 0);
    if (reaches)
        QCOMPARE(strokes.first(), QKeyCombination(Qt::KeyboardModifiers(mods), Qt::Key(key)));
    if (target == field)
        QCOMPARE(field->text(), fieldAfter);
}

// ---- in place

void TestRichMenuEditorPane::inPlaceOnChanges()
{
    Bench b = bench(threePages());
    RmEditorPane *pane = b.pane;
    RichMenuPageState &s = *b.state;
    // Pointers before any change, compared afterwards to show that nothing is rebuilt.
    const QList<QWidget *> before{pane->tabs(), pane->tabs()->tabAt(0), pane->canvasSection(), pane->propsPanel(),
                                  pane->panelHeader()};
    s.selectPage(2);
    s.setSel({1});
    s.updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        // Page 0 moves to index 2, so its tab, once at 0, is expected at position 2.
        pages.move(0, 2);
        return g.copyWith({.pages = pages});
    });
    s.setShowIssues(true);
    QCOMPARE((QList<QWidget *>{pane->tabs(), pane->tabs()->tabAt(2), pane->canvasSection(), pane->propsPanel(),
                               pane->panelHeader()}),
             before);
    // The side box starts at the top for another page or selection.
    const QString key = pane->panelKey();
    QVERIFY(key.startsWith(u"panel-"_s));
    QVERIFY(key.endsWith(u"-1"_s));
    s.setSel({0, 1});
    QVERIFY(pane->panelKey().endsWith(u"--2"_s));
    s.setSel({});
    QVERIFY(pane->panelKey().endsWith(u"-0"_s));
}

// ---- undo and redo as a user

void TestRichMenuEditorPane::undoRedoAsAUser()
{
    auto page = openPage(1400);
    RichMenuPageState *s = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(s->group().has_value(), 20000);
    // A local group replaces the one loaded from the server, so the areas are known.
    s->open(threePages());
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    RichMenuCanvas *c = page->editorPane()->canvasSection()->canvas();
    QCOMPARE(c->input().areas.size(), 3);
    QApplication::setActiveWindow(m_host.get());
    c->setFocus(Qt::OtherFocusReason);
    const RichMenuArea first = s->cur()->areas.at(0);
    // Snapping off makes the drag move by exactly the pointer's offset.
    s->setSnap(false);
    // Sends mouse events in menu coordinates, mapped to the view with toView; moves carry no
    // button but hold the left one, and release holds none.
    const auto mouse = [c](QEvent::Type type, QPointF menuPos) {
        const QPointF pos = c->toView(menuPos);
        QMouseEvent e(type, pos, c->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    };
    // Drag area 1 by (100, 50), then nudge it right once.
    mouse(QEvent::MouseButtonPress, {400, 400});
    mouse(QEvent::MouseMove, {450, 420});
    mouse(QEvent::MouseMove, {500, 450});
    mouse(QEvent::MouseButtonRelease, {500, 450});
    QCOMPARE(s->cur()->areas.at(0).x, first.x + 100);
    QCOMPARE(s->cur()->areas.at(0).y, first.y + 50);
    QCOMPARE(s->sel(), QList<int>{0});
    // One arrow press nudges the selected area by 1, so x becomes first.x + 101.
    QTest::keyClick(c, Qt::Key_Right);
    QCOMPARE(s->cur()->areas.at(0).x, first.x + 101);

    // Undo twice from the canvas, redo once: the page follows each step.
    QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s->cur()->areas.at(0).x, first.x + 100);
    QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s->cur()->areas.at(0), first);
    QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(s->cur()->areas.at(0).x, first.x + 100);
    // The canvas's input follows the state after redo as well.
    QCOMPARE(c->input().areas.at(0).x, first.x + 100);
}

void TestRichMenuEditorPane::gridAndNewPageAsAUser()
{
    auto page = openPage(1400);
    RichMenuPageState *s = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(s->group().has_value(), 20000);
    s->open(threePages());
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // Finds a shown top-level AppDialog by objectName, or null when none is open.
    const auto dialogNamed = [](const QString &name) -> kit::AppDialog * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<kit::AppDialog *>(w); d && d->isVisible() && d->objectName() == name)
                return d;
        return nullptr;
    };
    // Clicks the first button in the dialog whose text matches, and reports whether one was found.
    const auto press = [](kit::AppDialog *d, const QString &label) {
        for (kit::Button *b : d->findChildren<kit::Button *>())
            if (b->text() == label) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    };

    // The grid inside the one selected area: one step of the history.
    s->setSel({0});
    // The grid works on the one selected area.
    s->openGrid();
    QTRY_VERIFY(dialogNamed(u"rmGrid"_s));
    QVERIFY(press(dialogNamed(u"rmGrid"_s), u"套用"_s));
    QTRY_VERIFY(!dialogNamed(u"rmGrid"_s));
    // Applying must split the area, leaving more than three areas.
    const int made = int(s->cur()->areas.size());
    QVERIFY(made > 3);
    // The two untouched areas stay unselected and every new part is selected: if made is 6, four
    // parts are selected.
    QCOMPARE(s->sel().size(), made - 2);  // the parts of the one area replaced
    // One undo removes the whole split at once, back to three areas.
    QTest::keyClick(page->editorPane()->canvasSection()->canvas(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s->cur()->areas.size(), 3);

    // A new page at the end, current at once with its own tab.
    RichMenuPageTabs *tabs = page->editorPane()->tabs();
    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    QTRY_VERIFY(dialogNamed(u"rmAddPage"_s));
    QVERIFY(press(dialogNamed(u"rmAddPage"_s), u"新增"_s));
    // QTRY because the new page may not be in the group the moment the dialog closes.
    QTRY_COMPARE(s->group()->pages.size(), 4);
    QCOMPARE(s->page(), 3);
    QCOMPARE(tabs->tabCount(), 4);
    QVERIFY(tabs->tabAt(3)->look().current);
    // The add button shows the page count, now 4, against a limit of 10.
    QCOMPARE(tabs->addButton()->text(), u"新增分頁 4/10"_s);
}

// ---- screenshots

void TestRichMenuEditorPane::screenshots()
{
    // Without the variable the test skips before creating anything.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The guard puts the light theme back even when a failing QVERIFY leaves the function early.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    const QStringList good{areaJson(0, 0, 800, 843), areaJson(850, 0, 800, 843), areaJson(1700, 0, 800, 843)};
    // The same broken group as in the issue test, except that page 0 here has a picture.
    const RichMenuGroup broken = groupOf(
        u""_s, {pageJson(901, 0, u"主選單"_s, good, u"選單"_s, true), pageJson(902, 1, u"優惠"_s, good),
                pageJson(903, 2, u"更多"_s,
                         {areaJson(0, 0, 800, 843), areaJson(850, 0, 800, 843, u""_s), areaJson(1700, 0, 800, 843, u"地圖"_s, u""_s)}),
                pageJson(904, 3, u""_s, {}, u""_s)});
    // Two tones times three widths gives six benches with four shots each, 24 files.
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // 1100 is wide with a 340 panel, 800 is wide with 300, and 700 is one column.
        for (const int width : {1100, 800, 700}) {
            Bench b = bench(threePages(), width);
            QVERIFY(QTest::qWaitForWindowExposed(b.host.get()));
            const auto shot = [&](const QString &name) {
                // Waits 150 ms before grabbing, so the grab comes after the preceding state
                // change.
                QTest::qWait(150);
                // Names come out as richmenu_pane_<shot>_<width>_<tone>.png, for example
                // richmenu_pane_one_1100_light.png.
                QVERIFY(b.host->grab().save(dir + u"/richmenu_pane_%1_%2_%3.png"_s.arg(name).arg(width).arg(tone)));
            };
            b.state->setSel({0});
            shot(u"one"_s);
            b.state->setSel({0, 1, 2});
            shot(u"several"_s);
            b.state->open(broken);
            b.state->setShowIssues(true);
            shot(u"issues"_s);
            b.state->open(threePages(u"archived"_s));
            shot(u"locked"_s);
        }
    }
}

// Creates the QApplication and runs every private slot of the class.
QTEST_MAIN(TestRichMenuEditorPane)
#include "tst_richmenu_editor_pane.moc"
