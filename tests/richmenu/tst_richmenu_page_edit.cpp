// Editing an open rich-menu group through the page state: the undo
// history's runs with a fake clock, undo and redo on another page, the
// limits of the area and page operations and their notices, page deletion's
// bookkeeping, the page keys by where the focus is, and a locked group that
// nothing changes. The Worker is a canned one over HTTP (signed in on the
// stand-in for the client's credential); the stand-in's demo draft is read
// from its own Worker.
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "richmenu_test_support.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "features/richmenu/dialogs/richmenu_dialogs.h"
#include "features/richmenu/richmenu_page_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;
using richmenu::RichMenuPageState;
using Canned = testsupport::CannedHttpServer;

using rmtest::area;
using rmtest::press;

namespace {

// Upper bound for waits that go over HTTP: saves and loads against the canned server or the
// standin process's own Worker.
constexpr int kWaitMs = 20000;

// Builds a 200 × 200 area at y 1400 whose action switches to page index target. Deletion,
// duplication and reordering are checked through how they rewrite action.page on these areas.
RichMenuArea link(int x, int target)
{
    RichMenuAction a;
    a.type = u"page"_s;
    a.label = u"切換"_s;
    a.page = target;
    return RichMenuArea{x, 1400, 200, 200, a};
}

// n areas 120 × 100, ten to a row.
RichMenuAreas cells(int n)
{
    RichMenuAreas out;
    // Cell i sits at x (i % 10) × 240 and y (i / 10) × 200, labelled from 1. For example, i = 13
    // gives x 720, y 200 and the label ending in 14. Area 0 always starts at x 0, which the tests'
    // x checks rely on.
    for (int i = 0; i < n; ++i)
        out << area((i % 10) * 240, (i / 10) * 200, 120, 100, u"按鈕 "_s + QString::number(i + 1));
    return out;
}

// With an id the page counts as saved and belongs to group 7. Without one, groupId is also empty
// and only localKey identifies the page. Tests that want a page with no id pass std::nullopt.
RichMenu page(std::optional<qint64> id, const QString &key, const QString &name, RichMenuAreas areas = cells(2),
              bool hasImage = false)
{
    RichMenu::Options o;
    o.id = id;
    o.groupId = id ? std::optional<qint64>(7) : std::nullopt;
    o.localKey = key;
    o.hasImage = hasImage;
    o.areas = areas;
    return RichMenu(name, u"large"_s, o);
}

// Group 7 "春季" with pages 11, 12 and 13 as the Worker keeps them.
RichMenuGroup saved(const QString &status = u"draft"_s)
{
    // Only page 12 has hasImage set, so it is the page whose picture the state tries to fetch. The
    // canned server answers that fetch with 404. The status parameter lets other tests open the
    // same group as published.
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    g.status = status;
    g.pages = {page(11, u"p11"_s, u"一"_s), page(12, u"p12"_s, u"二"_s, cells(2), true),
               page(13, u"p13"_s, u"三"_s)};
    return g;
}

// Works on a copy and shifts only area 0's x by dx, so the input list is left as it was. The list
// must not be empty.
RichMenuAreas moved(const RichMenuAreas &areas, int dx)
{
    RichMenuAreas out = areas;
    out[0].x += dx;
    return out;
}

// Compares area lists by horizontal position only. For example, cells(3) gives "0,240,480". The
// limits test uses it to check that one undo restores every x.
QString xs(const RichMenuAreas &areas)
{
    QStringList out;
    for (const RichMenuArea &a : areas)
        out << QString::number(a.x);
    return out.join(u',');
}

// Builds the body of the group list response. Each page is its write JSON plus its id and its
// index in the group's order. Every group and page must carry an id, because both are
// dereferenced.
QByteArray listJson(const QList<RichMenuGroup> &groups, std::optional<qint64> defaultId)
{
    QJsonArray items;
    for (const RichMenuGroup &g : groups) {
        QJsonArray pages;
        for (int i = 0; i < int(g.pages.size()); ++i) {
            // page_index is the position in g.pages, so the order the Worker reports matches the
            // order the test built.
            QJsonObject p = g.pages.at(i).toWriteJson();
            p.insert(u"id"_s, *g.pages.at(i).id);
            p.insert(u"page_index"_s, i);
            pages.append(p);
        }
        items.append(QJsonObject{{u"id"_s, *g.id}, {u"name"_s, g.name}, {u"status"_s, g.status}, {u"pages"_s, pages}});
    }
    QJsonObject o{{u"ok"_s, true}, {u"items"_s, items}};
    // default_group_id is sent only when given. lockedGroup passes 7, which makes the open group
    // the one in use.
    if (defaultId)
        o.insert(u"default_group_id"_s, *defaultId);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The jpeg row of duplicatePagePicture registers these bytes as image/png, yet it expects the
// copy's picture to report image/jpeg. The unreadable row keeps image/png.
QByteArray jpegHeader()
{
    // SOI, then a baseline frame of 2500 × 1686.
    return QByteArray::fromHex("ffd8ffc0001108069809c403012200021101031101");
}

} // namespace

// Each test builds one RichMenuPageState on a fresh host widget, canned Worker and fake clock made
// in init. The standin process and the signed-in owner last for the whole run.
class TestRichMenuPageEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void nudgeRuns();
    void sealing();
    void historyLists();
    void undoOnAnotherPage();
    void limits_data();
    void limits();
    void deleteUnnamed();
    void gridGenerator();
    void pageLimits();
    void addAndRenamePage();
    void deletePage_data();
    void deletePage();
    void deletePageLinked();
    void clipName_data();
    void clipName();
    void duplicatePagePicture_data();
    void duplicatePagePicture();
    void reorderKeepsCurrent();
    void keys_data();
    void keys();
    void saveKeyGuards_data();
    void saveKeyGuards();
    void lockedGroup();
    // QtTest runs these slots in declaration order, so this one runs last. It restarts the standin
    // process and replaces m_owner, so any test placed after it would start from that new session.
    void demoDraftOnStandin();

private:
    // Stores the state in m_state, and the host owns it. Call it after init, so the host, the API
    // and the clock exist.
    RichMenuPageState *makeState();
    // The open group's current page as the state holds it.
    RichMenuAreas areas() const { return m_state->cur()->areas; }
    // The third argument marks the commit as a nudge. Nudges that come close together in time on
    // the same selection merge into one undo step, as nudgeRuns shows.
    void nudge(int dx) { m_state->commitAreas(moved(areas(), dx), u"微調位置"_s, u"nudge"_s); }
    // Returns the dialog currently open over the host, or null when none is open.
    kit::AppDialog *openDialog() const { return rmtest::openDialog(m_host.get()); }
    // Collects the text of every QLabel in the open dialog. The list is empty when no dialog is
    // open.
    QStringList dialogTexts() const;
    // Lists each non-GET request the canned server received, such as "PUT /v1/rich-menus/11".
    // Loads are GETs and are left out.
    QStringList savesSent() const;

    // Started once in initTestCase and stopped in cleanupTestCase.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<Canned> m_server;
    std::unique_ptr<WorkerApi> m_api;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<TestClock> m_clock;
    // Does not own the state; the host deletes it in cleanup.
    RichMenuPageState *m_state = nullptr;
};

void TestRichMenuPageEdit::initTestCase()
{
    // Returns an error text, which is empty on success. The same --demo-catalogue flag is passed
    // again when demoDraftOnStandin restarts the process.
    const QString started = rmtest::startSignedIn(m_standin, m_owner, {u"--demo-catalogue"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestRichMenuPageEdit::cleanupTestCase()
{
    // The member's session is dropped before the process it signed into.
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuPageEdit::init()
{
    // The group list always returns saved() with no default group, so the group opens as an
    // editable draft. Picture fetches get 404. Every other request, including saves, succeeds.
    QVERIFY(rmtest::startCannedWorker(m_server, m_api, m_owner, [](const Canned::Request &r) {
        if (r.method == "GET" && r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, listJson({saved()}, std::nullopt));
        if (r.method == "GET" && r.target.endsWith("/image"))
            return Canned::Response::json(404, R"({"ok":false,"error":"not_found"})");
        return Canned::Response::json(200, R"({"ok":true})");
    }));
    // The host is shown so that dialogs, floating notices and keyboard focus in keys have a
    // visible window to attach to.
    m_host = std::make_unique<QWidget>();
    m_host->resize(900, 700);
    m_host->show();
    // Time only moves when a test calls advanceMs, so the history's merge windows behave the same
    // on every run.
    m_clock = std::make_unique<TestClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
}

void TestRichMenuPageEdit::cleanup()
{
    // The state is the host's child; it goes first, the clock after it.
    m_state = nullptr;
    m_host.reset();
    // The API goes before the canned server it talks to.
    m_api.reset();
    m_server.reset();
    m_clock.reset();
}

RichMenuPageState *TestRichMenuPageEdit::makeState()
{
    // The host is passed twice. The last one is the parent, so destroying the host in cleanup
    // destroys the state.
    m_state = new RichMenuPageState(nullptr, m_host.get(), m_api.get(), m_host.get());
    // The clock must be set before any commit, otherwise history runs would be timed by the real
    // clock.
    m_state->setClock(m_clock.get());
    return m_state;
}

QStringList TestRichMenuPageEdit::dialogTexts() const
{
    QStringList texts;
    if (kit::AppDialog *d = openDialog()) {
        for (const QLabel *label : d->findChildren<QLabel *>())
            texts << label->text();
    }
    return texts;
}

QStringList TestRichMenuPageEdit::savesSent() const
{
    QStringList out;
    for (const Canned::Request &r : m_server->requests()) {
        // The target is a byte array, so the method, a space and the target are joined as bytes
        // before decoding.
        if (r.method != "GET")
            out << QString::fromUtf8(r.method + ' ' + r.target);
    }
    return out;
}

// ---- history

void TestRichMenuPageEdit::nudgeRuns()
{
    auto *state = makeState();
    state->open(saved());
    state->setSelection({0});
    QSignalSpy changes(state, &RichMenuPageState::changed);

    // Three presses half a second apart: one step; each announced once.
    for (int i = 0; i < 3; ++i) {
        m_clock->advanceMs(500);
        nudge(10);
    }
    QCOMPARE(changes.size(), 3);
    QCOMPARE(state->history().undoCount(), 1);
    QCOMPARE(state->history().undoLabel(), u"微調位置"_s);
    // A fourth 1.5 s after the third: a second step.
    m_clock->advanceMs(1500);
    nudge(10);
    QCOMPARE(state->history().undoCount(), 2);
    QCOMPARE(areas().at(0).x, 40);

    // Right then back left within the run: the second step goes, and undo
    // reverts the first.
    m_clock->advanceMs(300);
    nudge(-10);
    QCOMPARE(state->history().undoCount(), 1);
    state->undo();
    QCOMPARE(areas().at(0).x, 0);
    QCOMPARE(state->sel(), QList<int>{0});
    QVERIFY(!state->history().canUndo());
    QCOMPARE(state->history().redoLabel(), u"微調位置"_s);
}

void TestRichMenuPageEdit::sealing()
{
    auto *state = makeState();
    state->open(saved());
    // Two areas are selected, so each nudge moves only area 0 while the selection list decides
    // whether a run continues.
    state->setSelection({0, 1});
    nudge(10);

    // The same list again leaves the run open, without a change.
    QSignalSpy changes(state, &RichMenuPageState::changed);
    // Setting an identical list is not a change: no changed signal, and the run stays open. The
    // nudge 1000 ms later therefore still merges.
    state->setSelection({0, 1});
    QCOMPARE(changes.size(), 0);
    m_clock->advanceMs(1000);
    nudge(10);
    QCOMPARE(state->history().undoCount(), 1);

    // The same areas in another order are another selection: sealed.
    changes.clear();
    // Order counts: {1, 0} differs from {0, 1}. It emits changed and seals the run, so even a
    // nudge 100 ms later starts step 2.
    state->setSelection({1, 0});
    QCOMPARE(changes.size(), 1);
    m_clock->advanceMs(100);
    nudge(10);
    QCOMPARE(state->history().undoCount(), 2);

    // Away to another page and back within the window: sealed too.
    m_clock->advanceMs(100);
    // Switching pages clears the selection. Coming back and nudging makes a third step, with area
    // 0 at 10 + 10 + 10 + 10 = 40.
    state->selectPage(1);
    QCOMPARE(state->page(), 1);
    QVERIFY(state->sel().isEmpty());
    state->selectPage(0);
    m_clock->advanceMs(100);
    nudge(10);
    QCOMPARE(state->history().undoCount(), 3);
    QCOMPARE(areas().at(0).x, 40);
}

void TestRichMenuPageEdit::historyLists()
{
    auto *state = makeState();
    state->open(saved());
    // Two moves put area 0 at x 200. Undo brings it to 100 and leaves one redo.
    state->commitAreas(moved(areas(), 100), u"移動區塊"_s);
    state->commitAreas(moved(areas(), 100), u"移動區塊"_s);
    state->undo();
    QVERIFY(state->history().canRedo());

    // Moved back to its exact place: nothing recorded, redo kept.
    state->commitAreas(areas(), u"移動區塊"_s);
    QCOMPARE(state->history().undoCount(), 1);
    QVERIFY(state->history().canRedo());
    // A real edit empties redo.
    state->commitAreas(moved(areas(), 5), u"縮放區塊"_s);
    QVERIFY(!state->history().canRedo());
    QCOMPARE(state->history().undoLabel(), u"縮放區塊"_s);

    // 101 steps: 100 can be undone, the oldest is gone.
    state->open(saved());
    // After 101 commits, undo stops after 100. The last undo lands at x 1, the state after the
    // first commit, because the oldest step was discarded.
    for (int i = 0; i < 101; ++i)
        state->commitAreas(moved(areas(), 1), u"移動區塊"_s);
    int undos = 0;
    while (state->history().canUndo()) {
        state->undo();
        ++undos;
    }
    QCOMPARE(undos, 100);
    QCOMPARE(areas().at(0).x, 1);
}

void TestRichMenuPageEdit::undoOnAnotherPage()
{
    auto *state = makeState();
    QLineEdit name, pageName, chatBar;
    // The fields are the group name, the page name and the chat bar text. Only the page-name field
    // is read here, to see which page the state shows.
    state->bindTextFields(&name, &pageName, &chatBar);
    state->open(saved());
    QSignalSpy notices(state, &RichMenuPageState::noticed);

    // The step is recorded on page index 1, then the test returns to index 0 with a selection, so
    // the undo happens away from the step's page.
    state->selectPage(1);
    state->commitAreas(moved(areas(), 200), u"移動區塊"_s);
    state->selectPage(0);
    state->setSelection({1});
    QCOMPARE(pageName.text(), u"一"_s);

    // Undone on page 2 from page 1: page 2 shows, nothing selected, its
    // fields and picture follow, and the notice names the page.
    state->undo();
    QCOMPARE(state->page(), 1);
    QVERIFY(state->sel().isEmpty());
    QCOMPARE(pageName.text(), u"二"_s);
    QCOMPARE(areas().at(0).x, 0);
    // Page 12 has a picture, so showing it starts a fetch. The canned 404 may already have marked
    // it missing, so either set is accepted.
    QVERIFY(state->imageLoading().contains(12) || state->imageMissing().contains(12));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.last().at(0).toString(), u"已復原「移動區塊」（第 2 頁）"_s);

    // Redone from page 3: back on page 2 with the notice.
    state->selectPage(2);
    state->redo();
    QCOMPARE(state->page(), 1);
    QCOMPARE(areas().at(0).x, 200);
    QCOMPARE(notices.last().at(0).toString(), u"已重做「移動區塊」（第 2 頁）"_s);

    // On the current page: no notice, selected indices that still exist kept.
    state->setSelection({0, 1});
    state->commitAreas(areas().mid(0, 1), u"刪除「按鈕 2」"_s);
    QCOMPARE(state->sel(), QList<int>{0});
    state->undo();
    state->redo();
    QCOMPARE(state->sel(), QList<int>{0});
    QCOMPARE(notices.size(), 2);
}

// ---- area operations

void TestRichMenuPageEdit::limits_data()
{
    // count is the number of starting areas and after the expected number. step is the expected
    // undo label, with empty meaning no step. selected is the selection after the operation and
    // notices the expected error texts.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("notices");

    // Shared by every row that starts at the 20-area limit.
    const QString full = u"每頁最多 20 個按鈕區塊"_s;
    QTest::newRow("add at 20") << 20 << QList<int>{} << u"add"_s << 20 << QString() << QList<int>{} << QStringList{full};
    QTest::newRow("draw at 20") << 20 << QList<int>{} << u"draw"_s << 20 << QString() << QList<int>{}
                                << QStringList{full};
    QTest::newRow("add at 19") << 19 << QList<int>{3} << u"add"_s << 20 << u"新增區塊"_s << QList<int>{19}
                               << QStringList{};
    QTest::newRow("draw") << 5 << QList<int>{} << u"draw"_s << 6 << u"繪製區塊"_s << QList<int>{5} << QStringList{};
    // Three are selected but only two fit under 20. The copies go to indices 18 and 19 and become
    // the selection, and an error notice says how many were copied.
    QTest::newRow("duplicate 18+3") << 18 << QList<int>{0, 1, 2} << u"duplicate"_s << 20 << u"複製 2 個區域"_s
                                    << QList<int>{18, 19} << QStringList{u"已達 20 個上限，只複製了 2 個"_s};
    QTest::newRow("duplicate one") << 4 << QList<int>{2} << u"duplicate"_s << 5 << u"複製區域"_s << QList<int>{4}
                                   << QStringList{};
    QTest::newRow("duplicate at 20") << 20 << QList<int>{0} << u"duplicate"_s << 20 << QString() << QList<int>{0}
                                     << QStringList{full};
    // Area 1 is 120 px wide, so thirds would be 40 px, under the 50 px minimum.
    QTest::newRow("split below 50 px") << 4 << QList<int>{1} << u"split3"_s << 4 << QString() << QList<int>{1}
                                       << QStringList{u"區塊太小，每塊至少要 50 px"_s};
    // Area 1 is also too narrow for thirds here. Since the notice expected is the count limit (19
    // + 2 = 21), the count is checked first.
    QTest::newRow("split over 20") << 19 << QList<int>{1} << u"split3"_s << 19 << QString() << QList<int>{1}
                                   << QStringList{u"分割後會超過 20 個區塊"_s};
    QTest::newRow("split two selected") << 4 << QList<int>{1, 2} << u"split2"_s << 4 << QString()
                                        << QList<int>{1, 2} << QStringList{u"一次分割一個區塊，請只選取一個"_s};
    // Halves of 60 px pass. The new half is inserted at index 2, right after the original, and
    // both are selected.
    QTest::newRow("split side by side") << 4 << QList<int>{1} << u"split2"_s << 5 << u"左右分割成 2 等分"_s
                                        << QList<int>{1, 2} << QStringList{};
    // Area 3 is 500 px tall in the test, so each row half is 250 px.
    QTest::newRow("split rows") << 4 << QList<int>{3} << u"rows2"_s << 5 << u"上下分割成 2 等分"_s
                                << QList<int>{3, 4} << QStringList{};
    QTest::newRow("distribute under 3") << 4 << QList<int>{0, 1} << u"distribute"_s << 4 << QString()
                                        << QList<int>{0, 1}
                                        << QStringList{u"平均分配需要選取至少 3 個區塊（Shift 點選或框選）"_s};
    // Areas 0, 1 and 3 sit at x 0, 240 and 720. The count and selection stay the same, and undo
    // must restore those positions.
    QTest::newRow("distribute 3") << 4 << QList<int>{0, 1, 3} << u"distribute"_s << 4 << u"水平平均分配"_s
                                  << QList<int>{0, 1, 3} << QStringList{};
    // The first index listed, 3, is the reference for the alignment, not the lowest index.
    QTest::newRow("align") << 4 << QList<int>{3, 0} << u"align"_s << 4 << u"靠下對齊"_s << QList<int>{3, 0}
                           << QStringList{};
}

void TestRichMenuPageEdit::limits()
{
    QFETCH(int, count);
    QFETCH(QList<int>, selection);
    QFETCH(QString, op);
    QFETCH(int, after);
    QFETCH(QString, step);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, notices);

    auto *state = makeState();
    RichMenuGroup g = saved();
    RichMenuAreas start = cells(count);
    // Every row starts with at least four areas, so index 3 exists.
    start[3].h = 500; // tall enough for two rows
    g.pages[0] = page(11, u"p11"_s, u"一"_s, start);
    state->open(g);
    state->setSelection(selection);
    // Only the draw rows turn on the drawing tool. add rows call addArea without an area, while
    // draw rows hand over the drawn rectangle.
    state->setDrawMode(op == u"draw"_s);
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    if (op == u"add"_s)
        state->addArea();
    else if (op == u"draw"_s)
        state->addArea(area(1500, 1200, 300, 300, u"畫的"_s));
    else if (op == u"duplicate"_s)
        state->duplicateSelected();
    else if (op == u"split3"_s)
        state->split(3, true);
    else if (op == u"split2"_s)
        state->split(2, true);
    else if (op == u"rows2"_s)
        state->split(2, false);
    else if (op == u"distribute"_s)
        state->distribute(true);
    else if (op == u"align"_s)
        state->align(RmAlign::Bottom);

    QStringList texts;
    for (const QList<QVariant> &n : shown) {
        QVERIFY(n.at(1).toBool()); // every limit is an error notice
        texts << n.at(0).toString();
    }
    QCOMPARE(texts, notices);
    QCOMPARE(int(areas().size()), after);
    // undoLabel is optional, and no step compares equal to the empty string.
    QCOMPARE(state->history().undoLabel().value_or(QString()), step);
    QCOMPARE(state->sel(), selected);
    if (op == u"draw"_s)
        QVERIFY(state->drawMode() == (count >= 20)); // one drawn area per use of the tool
    // Area 3 spans y 0 to 500 and area 0 is 100 tall, so area 0 must end at y 400.
    if (op == u"align"_s) // to the first chosen area, which stays
        QCOMPARE(areas().at(0).y, start.at(3).y + start.at(3).h - start.at(0).h);
    // Only rows that made a step are undone, and a single undo must restore every x.
    if (!step.isEmpty()) {
        state->undo();
        QCOMPARE(xs(areas()), xs(start));
    }
}

void TestRichMenuPageEdit::deleteUnnamed()
{
    auto *state = makeState();
    RichMenuGroup g = saved();
    RichMenuAreas start = cells(3);
    // A label of spaces only counts as no name, so the step and the notice use the unnamed
    // wording.
    start[1].action.label = u"  "_s;
    g.pages[0] = page(11, u"p11"_s, u"一"_s, start);
    state->open(g);
    state->setSelection({1});
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // Deleting clears the selection. The notice is not an error, which is why its second argument
    // is false.
    state->deleteSelected();
    QCOMPARE(areas().size(), 2);
    QVERIFY(state->sel().isEmpty());
    QCOMPARE(state->history().undoLabel(), u"刪除「未命名」"_s);
    QCOMPARE(shown.last().at(0).toString(), u"已刪除「未命名」"_s);
    QVERIFY(!shown.last().at(1).toBool());

    // The notice's "復原" brings it back.
    QAbstractButton *undo = kit::floatingNoticeAction(m_host.get());
    QVERIFY(undo);
    QCOMPARE(undo->text(), u"復原"_s);
    undo->click();
    QCOMPARE(areas().size(), 3);
    QVERIFY(!state->history().canUndo());

    // Several given by the canvas; an index that names no area is not counted.
    state->deleteSelected(QList<int>{0, 2, 7});
    QCOMPARE(areas().size(), 1);
    QCOMPARE(state->history().undoLabel(), u"刪除 2 個區塊"_s);
    QCOMPARE(shown.last().at(0).toString(), u"已刪除 2 個區塊"_s);
}

void TestRichMenuPageEdit::gridGenerator()
{
    auto *state = makeState();
    state->open(saved());
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // Closed without a result: nothing.
    state->openGrid();
    QVERIFY(openDialog());
    openDialog()->reject();
    QTRY_VERIFY(!openDialog());
    QVERIFY(!state->history().canUndo());

    state->openGrid();
    // The apply button is found by object name. The default grid produces six areas, all of them
    // selected.
    auto *apply = openDialog()->findChild<kit::Button *>(u"rmGridApply"_s);
    QVERIFY(apply);
    QTest::mouseClick(apply, Qt::LeftButton);
    // Applying goes through the dialog's close, so the result is waited for rather than checked at
    // once.
    QTRY_VERIFY(state->history().canUndo());
    QCOMPARE(state->history().undoLabel(), u"格線產生器"_s);
    QCOMPARE(state->sel().size(), 6);
    QCOMPARE(shown.last().at(0).toString(), core::kbd(u"已產生 6 個區塊，可按 ⌘Z 復原"_s));
}

// ---- page operations

void TestRichMenuPageEdit::pageLimits()
{
    auto *state = makeState();
    RichMenuGroup g = saved();
    g.pages.clear();
    // Ten pages, ids 100 to 109, is the group limit.
    for (int i = 0; i < 10; ++i)
        g.pages << page(100 + i, u"p"_s + QString::number(100 + i), QString::number(i + 1));
    state->open(g);
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // At the limit, addPage opens no dialog and emits one error notice.
    state->addPage();
    QVERIFY(!openDialog());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.last().at(0).toString(), u"每組最多 10 頁"_s);
    QVERIFY(shown.last().at(1).toBool());
    // Duplicating at the limit also adds nothing, and emits no second notice, since the count
    // stays at 1.
    state->duplicatePage(0);
    QCOMPARE(state->group()->pages.size(), 10);
    QCOMPARE(shown.size(), 1);
}

void TestRichMenuPageEdit::addAndRenamePage()
{
    auto *state = makeState();
    QLineEdit name, pageName, chatBar;
    state->bindTextFields(&name, &pageName, &chatBar);
    state->open(saved());
    state->setSelection({0});
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // The new page is appended at index 3 and becomes current. The selection is cleared and the
    // bound page-name field shows its name.
    state->addPage();
    auto *add = openDialog() ? openDialog()->findChild<richmenu::RmAddPageView *>() : nullptr;
    QVERIFY(add);
    add->nameEdit()->setText(u"加購方案"_s);
    add->submit();
    QTRY_COMPARE(state->group()->pages.size(), 4);
    QCOMPARE(state->page(), 3);
    QVERIFY(state->sel().isEmpty());
    QCOMPARE(pageName.text(), u"加購方案"_s);
    QCOMPARE(shown.last().at(0).toString(), u"已新增「加購方案」，記得在其他頁加上「切換分頁」按鈕"_s);

    state->renamePage(0);
    QTRY_VERIFY(openDialog());
    QVERIFY(dialogTexts().contains(u"只改分頁名稱；分頁標籤按鈕上的文字請在區塊設定修改"_s));
    auto *rename = openDialog()->findChild<richmenu::RmRenameView *>();
    QVERIFY(rename);
    // Leading and trailing spaces are trimmed before the name is stored. Renaming is not recorded
    // in the history.
    rename->edit()->setText(u"  預約服務 "_s);
    rename->submit();
    QTRY_COMPARE(state->group()->pages.at(0).pageName, u"預約服務"_s);
    QCOMPARE(state->page(), 3); // renaming moves nowhere
    QVERIFY(!state->history().canUndo());
}

void TestRichMenuPageEdit::deletePage_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("shown");

    // The columns are: current page, index deleted, expected current index and expected name
    // shown. In the first row, deleting index 1 while on index 2 shifts the current page to 1,
    // still showing the third page.
    QTest::newRow("2 of 3, 3 current") << 2 << 1 << 1 << u"三"_s;
    // Deleting the current first page shows the page that moves into its place.
    QTest::newRow("1, 1 current") << 0 << 0 << 0 << u"二"_s;
    // Deleting the current last page falls back to the one before it.
    QTest::newRow("3, 3 current") << 2 << 2 << 1 << u"二"_s;
    QTest::newRow("3, 1 current") << 0 << 2 << 0 << u"一"_s;
}

void TestRichMenuPageEdit::deletePage()
{
    QFETCH(int, current);
    QFETCH(int, index);
    QFETCH(int, after);
    QFETCH(QString, shown);

    auto *state = makeState();
    QLineEdit name, pageName, chatBar;
    state->bindTextFields(&name, &pageName, &chatBar);
    state->open(saved());
    state->selectPage(current);
    state->setSelection({0});

    state->deletePage(index);
    QVERIFY(openDialog());
    // The delete is confirmed through the dialog's delete button.
    press(openDialog(), u"刪除分頁"_s);
    QTRY_COMPARE(state->group()->pages.size(), 2);
    QCOMPARE(state->page(), after);
    QCOMPARE(state->cur()->pageName, shown);
    QCOMPARE(pageName.text(), shown);
    QVERIFY(state->sel().isEmpty());
}

void TestRichMenuPageEdit::deletePageLinked()
{
    auto *state = makeState();
    RichMenuGroup g = saved();
    // Area 1 of the first page and area 0 of the third link to page index 1, the page deleted
    // below. The third page's area 1 links to index 2.
    g.pages[0] = page(11, u"p11"_s, u"一"_s, {area(0, 0, 500, 500), link(600, 1)});
    g.pages[2] = page(13, u"p13"_s, u"三"_s, {link(0, 1), link(300, 2)});
    // p12 is opened with an unsaved picture, so deleting it must also drop that picture.
    state->open(g, false, {{u"p12"_s, "pending", u"image/png"_s}});
    // One step goes on page 1 and one on page 0, so the test can see which steps survive the
    // deletion.
    state->selectPage(1);
    state->commitAreas(moved(areas(), 50), u"移動區塊"_s);
    state->selectPage(0);
    state->commitAreas(moved(areas(), 50), u"移動區塊"_s);
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // Cancelled: nothing changes.
    state->deletePage(1);
    QVERIFY(openDialog());
    press(openDialog(), u"取消"_s);
    QTRY_VERIFY(!openDialog());
    QCOMPARE(state->group()->pages.size(), 3);

    state->deletePage(1);
    QVERIFY(openDialog());
    // The dialog counts the page's own two areas and the two links that reach it from other pages.
    const QStringList texts = dialogTexts();
    QVERIFY2(texts.contains(u"刪除分頁「二」？"_s), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.contains(u"這一頁的 2 個按鈕與背景圖都會移除。\n\n其他頁有 2 個按鈕會切換到這一頁，"
                            "刪除後需要重新選擇目標。\n\n按「儲存草稿」後才會真的從雲端刪除。"_s),
             qPrintable(texts.join(u'|')));
    press(openDialog(), u"刪除分頁"_s);
    QTRY_COMPARE(state->group()->pages.size(), 2);
    QCOMPARE(shown.last().at(0).toString(), u"有 2 個「切換分頁」按鈕需要重新選擇目標"_s);
    QVERIFY(shown.last().at(1).toBool());
    // Links to it lose their target, later ones follow their page.
    QCOMPARE(state->group()->pages.at(0).areas.at(1).action.page, std::optional<int>(-1));
    QCOMPARE(state->group()->pages.at(1).areas.at(0).action.page, std::optional<int>(-1));
    QCOMPARE(state->group()->pages.at(1).areas.at(1).action.page, std::optional<int>(1));
    QVERIFY(!state->pendingImage(u"p12"_s));
    // Its step left the history; page 1's stays.
    QCOMPARE(state->history().undoCount(), 1);
    state->undo();
    QVERIFY(!state->history().canUndo());
    QCOMPARE(areas().at(0).x, 0);
}

void TestRichMenuPageEdit::clipName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipped");

    // The limit is 30 characters, with an emoji counted as one even though it takes two UTF-16
    // units.
    const QString thirty = QString(30, u'字');
    const QString emoji = u"😀"_s;
    QTest::newRow("30 unchanged") << thirty << thirty;
    QTest::newRow("31 cut") << thirty + u"多"_s << thirty;
    QTest::newRow("suffix gone") << thirty + u"（複本）"_s << thirty;
    QTest::newRow("emoji counts once") << QString(29, u'a') + emoji + u"b"_s << QString(29, u'a') + emoji;
    QTest::newRow("30 emoji") << emoji.repeated(30) << emoji.repeated(30);
    QTest::newRow("31 emoji") << emoji.repeated(31) << emoji.repeated(30);
    QTest::newRow("empty") << QString() << QString();
}

void TestRichMenuPageEdit::clipName()
{
    QFETCH(QString, text);
    QFETCH(QString, clipped);
    // clipName is static, so no state is built for these rows.
    QCOMPARE(RichMenuPageState::clipName(text), clipped);
}

void TestRichMenuPageEdit::duplicatePagePicture_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("type");

    QTest::newRow("none") << QByteArray() << QString();
    QTest::newRow("jpeg") << jpegHeader() << u"image/jpeg"_s;
    QTest::newRow("unreadable") << QByteArray("not a picture") << u"image/png"_s;
}

void TestRichMenuPageEdit::duplicatePagePicture()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, type);

    auto *state = makeState();
    RichMenuGroup g = saved();
    // The source page has no id and a name already at 30 characters. It links to index 2 and to
    // index 0, and the page after it links back to index 1.
    g.pages[1] = page(std::nullopt, u"n-src"_s, QString(30, u'名'), {link(0, 2), link(300, 0)});
    g.pages[2] = page(std::nullopt, u"n-after"_s, u"三"_s, {link(0, 1)});
    QList<RichMenuPageState::PendingImage> pending;
    // The none row opens without any pending picture.
    if (!picture.isEmpty())
        pending << RichMenuPageState::PendingImage{u"n-src"_s, picture, u"image/png"_s};
    state->open(g, false, pending);
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // The copy is inserted right after the source at index 2 and becomes current. It gets no id
    // and a new local key, and its name is clipped back to 30 characters.
    state->duplicatePage(1);
    const QList<RichMenu> &pages = state->group()->pages;
    QCOMPARE(pages.size(), 4);
    QCOMPARE(state->page(), 2);
    const RichMenu &copy = pages.at(2);
    QCOMPARE(copy.pageName, QString(30, u'名'));
    QVERIFY(!copy.id);
    QVERIFY(copy.localKey != u"n-src"_s);
    // Links at or after the copy's place move up by one.
    QCOMPARE(pages.at(3).areas.at(0).action.page, std::optional<int>(1));
    QCOMPARE(copy.areas.at(0).action.page, std::optional<int>(3));
    QCOMPARE(shown.last().at(0).toString(), u"已複製「"_s + QString(30, u'名') + u"」"_s);
    const auto carried = state->pendingImage(copy.localKey);
    // The copy carries a picture only when the source had one, and its content type must match the
    // row's expected type.
    QCOMPARE(carried.has_value(), !type.isEmpty());
    if (carried) {
        QCOMPARE(carried->bytes, picture);
        QCOMPARE(carried->contentType, type);
        QVERIFY(state->pageHasImage(copy));
    }
}

void TestRichMenuPageEdit::reorderKeepsCurrent()
{
    auto *state = makeState();
    RichMenuGroup g = saved();
    // The first page links to index 1 so the reorder can be checked through the link target.
    g.pages[0] = page(11, u"p11"_s, u"一"_s, {link(0, 1)});
    state->open(g);
    state->selectPage(1);
    state->setSelection({0});
    state->commitAreas(moved(areas(), 10), u"移動區塊"_s);
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // The current page moves with its content: from index 1 to 0.
    state->reorderPage(1, 0); // the current page left
    QCOMPARE(state->page(), 0);
    QCOMPARE(state->cur()->localKey, u"p12"_s);
    // Inserting another page in front of the current one shifts the current page to index 1,
    // keeping its selection.
    state->reorderPage(2, 0); // another page before it
    QCOMPARE(state->page(), 1);
    QCOMPARE(state->cur()->localKey, u"p12"_s);
    QCOMPARE(state->sel(), QList<int>{0});
    QCOMPARE(state->group()->pageNames(), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    // The link still reaches its page.
    QCOMPARE(state->group()->pages.at(2).areas.at(0).action.page, std::optional<int>(1));
    // A target of 3 is outside the three pages, so nothing changes. Reorders add no history step
    // and no notice.
    state->reorderPage(0, 3); // out of range: nothing
    QCOMPARE(state->group()->pageNames(), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    QCOMPARE(state->history().undoCount(), 1);
    QVERIFY(shown.isEmpty());
}

// ---- keys

void TestRichMenuPageEdit::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("effect");

    // The modifiers are stored as int so the data column stays a plain type.
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int meta = Qt::MetaModifier;
    // Each focus gets six key rows. In an editable text field, Ctrl+Z and Ctrl+Shift+Z are left to
    // the field, while Ctrl+S is always taken as save.
    for (const QString &focus : {u"field"_s, u"canvas"_s, u"button"_s}) {
        const bool field = focus == u"field"_s;
        const auto row = [&focus](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(focus + u' ' + QString::fromUtf8(name)));
        };
        row("Ctrl+S") << focus << int(Qt::Key_S) << ctrl << true << u"save"_s;
        row("Ctrl+Z") << focus << int(Qt::Key_Z) << ctrl << !field << (field ? u"none"_s : u"undo"_s);
        row("Ctrl+Shift+Z") << focus << int(Qt::Key_Z) << (ctrl | shift) << !field
                            << (field ? u"none"_s : u"redo"_s);
        row("Ctrl+Y") << focus << int(Qt::Key_Y) << ctrl << false << u"none"_s;
        row("Meta+Z") << focus << int(Qt::Key_Z) << meta << !field << (field ? u"none"_s : u"undo"_s);
        row("Z") << focus << int(Qt::Key_Z) << 0 << false << u"none"_s;
    }
    // A read-only field cannot undo text, so the page handles Ctrl+Z. Key releases are ignored,
    // autorepeated presses count, and a spin box keeps Ctrl+Z.
    QTest::newRow("read-only field Ctrl+Z") << u"read-only"_s << int(Qt::Key_Z) << ctrl << true << u"undo"_s;
    QTest::newRow("release Ctrl+Z") << u"canvas-release"_s << int(Qt::Key_Z) << ctrl << false << u"none"_s;
    QTest::newRow("repeated Ctrl+Z") << u"canvas-repeat"_s << int(Qt::Key_Z) << ctrl << true << u"undo"_s;
    QTest::newRow("spin box Ctrl+Z") << u"spin"_s << int(Qt::Key_Z) << ctrl << false << u"none"_s;
}

void TestRichMenuPageEdit::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, handled);
    QFETCH(QString, effect);

    auto *state = makeState();
    // The widgets are children of the host, so cleanup deletes them.
    auto *field = new QLineEdit(m_host.get());
    auto *canvas = new QWidget(m_host.get());
    canvas->setFocusPolicy(Qt::StrongFocus);
    auto *button = new QPushButton(u"按鈕"_s, m_host.get());
    auto *spin = new QSpinBox(m_host.get());
    for (QWidget *w : QList<QWidget *>{field, canvas, button, spin})
        w->show();
    QWidget *target = focus == u"field"_s || focus == u"read-only"_s ? static_cast<QWidget *>(field)
                      : focus == u"button"_s                       ? static_cast<QWidget *>(button)
                      : focus == u"spin"_s                         ? static_cast<QWidget *>(spin)
                                                                   : canvas;
    field->setReadOnly(focus == u"read-only"_s);
    // The window is activated before focusing, and the test waits until the focus really lands on
    // the target.
    m_host->activateWindow();
    QApplication::setActiveWindow(m_host.get());
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    // Two steps, the second undone: both undo and redo have work.
    state->open(saved());
    state->commitAreas(moved(areas(), 10), u"移動區塊"_s);
    state->commitAreas(moved(areas(), 10), u"縮放區塊"_s);
    state->undo();
    QVERIFY(state->dirty());
    // Requests are cleared so that only a save started by the key shows up.
    m_server->clearRequests();

    const QEvent::Type type = focus == u"canvas-release"_s ? QEvent::KeyRelease : QEvent::KeyPress;
    // The last argument marks the press as autorepeat, which only the canvas-repeat row sets.
    const QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), QString(), focus == u"canvas-repeat"_s);
    QCOMPARE(state->onPageKey(event), handled);

    // A save shows as busy. Otherwise the undo count tells which history key ran.
    const QString happened = state->busy()                           ? u"save"_s
                             : state->history().undoCount() == 0   ? u"undo"_s
                             : state->history().undoCount() == 2   ? u"redo"_s
                                                                   : u"none"_s;
    QCOMPARE(happened, effect);
    if (effect == u"save"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), kWaitMs);
        // Page 11's areas changed, so the save must PUT it.
        QVERIFY(savesSent().contains(u"PUT /v1/rich-menus/11"_s));
    }
}

void TestRichMenuPageEdit::saveKeyGuards_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("nothing changed") << u"clean"_s;
    QTest::newRow("operation running") << u"busy"_s;
    QTest::newRow("locked") << u"locked"_s;
}

void TestRichMenuPageEdit::saveKeyGuards()
{
    QFETCH(QString, situation);
    auto *state = makeState();
    if (situation == u"locked"_s) // unsaved only by a chosen picture
        state->open(saved(u"published"_s), false, {{u"p11"_s, "png", u"image/png"_s}});
    else
        state->open(saved());
    if (situation == u"busy"_s)
        state->commitAreas(moved(areas(), 10), u"移動區塊"_s);
    // A clean group is not dirty. The other two situations are, by an edit or by a pending
    // picture.
    QCOMPARE(state->dirty(), situation != u"clean"_s);
    RichMenuPageState::Finish held;
    if (situation == u"busy"_s)
        state->run(u"上傳背景圖…"_s, [&held](RichMenuPageState::Finish finish) { held = finish; });
    m_server->clearRequests();

    // Ctrl+S is taken in all three situations, but it must start no save.
    QVERIFY(state->onPageKey(QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier)));
    // Swallowed, nothing started.
    if (situation == u"busy"_s) {
        QCOMPARE(*state->busy(), u"上傳背景圖…"_s);
        held(std::nullopt);
    }
    QVERIFY(!state->busy());
    // A short wait gives any late request the chance to reach the server before the check.
    QTest::qWait(50);
    QVERIFY(savesSent().isEmpty());
}

void TestRichMenuPageEdit::lockedGroup()
{
    // A draft with a step, which then turns out to be the menu in use.
    m_server->setHandler([](const Canned::Request &r) {
        if (r.method == "GET" && r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, listJson({saved()}, 7));
        return Canned::Response::json(200, R"({"ok":true})");
    });
    auto *state = makeState();
    state->open(saved());
    state->setSelection({0, 1});
    state->commitAreas(moved(areas(), 10), u"移動區塊"_s);
    std::optional<bool> loaded;
    // Reloading keeps the history, as the check below shows.
    state->load(std::nullopt, false, [&loaded](bool ok) { loaded = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), kWaitMs);
    QVERIFY(state->locked());
    QVERIFY(state->history().canUndo());
    const RichMenuGroup before = *state->group();
    QSignalSpy shown(state, &RichMenuPageState::noticed);

    // Every edit and page operation is tried. None may change pages or areas, open a dialog, emit
    // a notice or add a step.
    state->commitAreas(moved(areas(), 10), u"移動區塊"_s);
    state->undo();
    state->redo();
    state->addArea();
    state->addArea(area(0, 1000, 300, 300));
    state->deleteSelected();
    state->duplicateSelected();
    state->align(RmAlign::Left);
    state->distribute(true);
    state->split(2, true);
    state->openGrid();
    state->addPage();
    state->duplicatePage(0);
    state->deletePage(0);
    state->renamePage(0);
    state->reorderPage(0, 2);
    state->updatePage([](const RichMenu &p) { return p.copyWith({.pageName = u"改"_s}); });

    QVERIFY(!openDialog());
    QVERIFY(shown.isEmpty());
    QCOMPARE(state->group()->pageNames(), before.pageNames());
    for (int i = 0; i < int(before.pages.size()); ++i)
        QVERIFY(areaListsEqual(state->group()->pages.at(i).areas, before.pages.at(i).areas));
    QCOMPARE(state->history().undoCount(), 1);
    // Looking around still works.
    state->selectPage(2);
    QCOMPARE(state->page(), 2);
}

// ---- the stand-in's demo

void TestRichMenuPageEdit::demoDraftOnStandin()
{
    // A database from before the draft existed gets it on its next start,
    // once.
    const QString sql = u"SELECT COUNT(*) FROM rich_menu_groups WHERE name = '新品體驗選單'"_s;
    // The demo draft exists exactly once after the first start.
    QCOMPARE(m_standin->sqlText(sql), u"1"_s);
    // The database is edited only while the process is stopped. The draft's pages, the draft
    // itself and its meta marker are deleted.
    m_standin->stop();
    QVERIFY(m_standin->sql(u"DELETE FROM rich_menus WHERE group_id IN (SELECT id FROM rich_menu_groups WHERE "
                           "name = '新品體驗選單'); DELETE FROM rich_menu_groups WHERE name = '新品體驗選單'; "
                           "DELETE FROM meta WHERE name = 'demo_richmenu_draft'"_s));
    // The process is started twice. The count stays 1, so the draft is seeded on the first start
    // and not duplicated on the second.
    QCOMPARE(m_standin->start({u"--demo-catalogue"_s}), QString());
    m_standin->stop();
    QCOMPARE(m_standin->start({u"--demo-catalogue"_s}), QString());
    QCOMPARE(m_standin->sqlText(sql), u"1"_s);
    // The process was restarted, so the member signs in again and m_owner is replaced.
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());

    // Read by the page from the stand-in's own Worker: three pages, none
    // of whose buttons leads to the second.
    m_api = std::make_unique<WorkerApi>(m_owner.controller.get());
    auto *state = makeState();
    std::optional<bool> loaded;
    state->load(std::nullopt, false, [&loaded](bool ok) { loaded = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), kWaitMs);
    QVERIFY(*loaded);
    const RichMenuGroup *draft = nullptr;
    for (const RichMenuGroup &g : state->groups()) {
        if (g.name == u"新品體驗選單"_s)
            draft = &g;
    }
    QVERIFY(draft);
    QCOMPARE(draft->status, u"draft"_s);
    QCOMPARE(draft->pages.size(), 3);
    for (const RichMenu &p : draft->pages)
        QVERIFY(p.hasImage);
    // No button targets the second page, while some button targets the first.
    QCOMPARE(countLinksTo(draft->pages, 1), 0);
    QVERIFY(countLinksTo(draft->pages, 0) > 0);
    // Only issues classed as errors must be absent. On failure the first one is printed.
    const RichMenuIssues errors = issueErrors(validateGroup(*draft));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().toString()));
}

// QTEST_MAIN creates the application object that the widgets and dialogs in these tests need.
QTEST_MAIN(TestRichMenuPageEdit)
#include "tst_richmenu_page_edit.moc"
