// The rich-menu page's state over HTTP against a canned Worker (signed in on
// the stand-in for the Worker client's credential): when it starts loading,
// which of two overlapping loads wins, what the runner shows for each kind
// of failure and that it runs one operation at a time, the readiness check's
// notices, what a save that stops part-way leaves, and that replies after
// the page closed change nothing.
#include "canned_http_server.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "richmenu_test_support.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "late_answer.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "features/richmenu/richmenu_page_state.h"

#include "theme/app_theme.h"
#include "features/richmenu/dialogs/richmenu_dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;
using richmenu::RichMenuPageState;
using Canned = testsupport::CannedHttpServer;

// Registers RichMenuGroup with Qt's meta-type system, so the data functions can use it as a QTest
// column type and the test functions can read it back with QFETCH.
Q_DECLARE_METATYPE(models::RichMenuGroup)

using rmtest::area;
using rmtest::press;

namespace {

// The upper bound in milliseconds (20 s) for every qWaitFor and QTRY wait. These waits return as
// soon as their condition holds, so this bound only limits how long a failing test hangs.
constexpr int kWaitMs = 20000;

// Builds one page. With an id, the page is a saved page of group 7. Without one, it is a new local
// page known only by its localKey. An empty areas list gets a single 500x500 area at the origin,
// so every page built here has at least one area.
RichMenu page(std::optional<qint64> id, const QString &key, const QString &name, bool hasImage = true,
              RichMenuAreas areas = {})
{
    RichMenu::Options o;
    o.id = id;
    // groupId follows id: pages with an id belong to group 7, and pages without one belong to no
    // group.
    o.groupId = id ? std::optional<qint64>(7) : std::nullopt;
    o.localKey = key;
    o.hasImage = hasImage;
    o.areas = areas.isEmpty() ? RichMenuAreas{area(0, 0, 500, 500)} : areas;
    return RichMenu(name, u"large"_s, o);
}

// Group 7 "春季" with pages 11 and 12, as the Worker keeps it.
RichMenuGroup saved()
{
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    g.pages = {page(11, u"p11"_s, u"一"_s), page(12, u"p12"_s, u"二"_s)};
    return g;
}

// Shapes a group the way the Worker's list reply carries it. Each page is its write JSON plus its
// id, its position as page_index, and has_image. The group and every page must have an id, because
// those optionals are dereferenced.
QJsonObject groupJson(const RichMenuGroup &g)
{
    QJsonArray pages;
    for (int i = 0; i < int(g.pages.size()); ++i) {
        QJsonObject p = g.pages.at(i).toWriteJson();
        p.insert(u"id"_s, *g.pages.at(i).id);
        // page_index comes from the loop position. Reordering g.pages before the call therefore
        // changes the indexes the state reads back.
        p.insert(u"page_index"_s, i);
        p.insert(u"has_image"_s, g.pages.at(i).hasImage);
        pages.append(p);
    }
    // status goes into every item as it stands. updated_at is added only when set, so groups built
    // from saved() carry no timestamp unless a test sets one.
    QJsonObject o{{u"id"_s, *g.id}, {u"name"_s, g.name}, {u"status"_s, g.status}, {u"pages"_s, pages}};
    if (g.updatedAt)
        o.insert(u"updated_at"_s, *g.updatedAt);
    return o;
}

// Builds a whole GET /v1/rich-menu-groups body. When defaultId is empty, default_group_id is left
// out entirely instead of being sent as null.
QByteArray listJson(const QList<RichMenuGroup> &groups, std::optional<qint64> defaultId)
{
    QJsonArray items;
    for (const RichMenuGroup &g : groups)
        items.append(groupJson(g));
    QJsonObject o{{u"ok"_s, true}, {u"items"_s, items}};
    if (defaultId)
        o.insert(u"default_group_id"_s, *defaultId);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The minimal success answer, for writes whose reply body the state is not expected to read.
Canned::Response ok()
{
    return Canned::Response::json(200, R"({"ok":true})");
}

} // namespace

// Each test function gets a fresh canned server, WorkerApi, host widget and page state from init
// and cleanup. m_standin and m_owner are started once and shared by the whole run.
class TestRichMenuPageState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsOnceWhenDeployed();
    void overlappingLoads();
    void dirty_data();
    void dirty();
    void runnerFailures_data();
    void runnerFailures();
    void oneOperationAtATime();
    void readinessNotice_data();
    void readinessNotice();
    void newGroupPicturesKept();
    void rebaseAfterFailedUpload();
    void savedGroupTakesItsPlaceAtOnce();
    void reloadFailsAfterSave_data();
    void reloadFailsAfterSave();
    void repliesAfterClose();
    void publishThenLocked();
    void sendTestThenExplains();
    void thumbnailIsScaled();
    void selectAsksFirst_data();
    void selectAsksFirst();
    void unsavedGroupActions();
    void rename_data();
    void rename();
    void rollback_data();
    void rollback();
    void publishNewGroupOnStandin();

private:
    // The state is built with m_host as its parent, so it is deleted with the host in cleanup. The
    // workspace defaults to none.
    RichMenuPageState *makeState(WorkspaceController *workspace = nullptr);
    // The requests sent, picture downloads left out.
    QStringList log() const;
    // Runs one operation posting to path; its answer.
    bool runPost(const QString &label, const QString &path);
    // Finds the refusal dialog by object name anywhere under the host. It returns nullptr when
    // that dialog is not open.
    kit::AppDialog *lineRefusal() const;
    // Finds whichever AppDialog the state opened under the host. The press helper then clicks a
    // button in it by its text.
    kit::AppDialog *openDialog() const { return rmtest::openDialog(m_host.get()); }
    // Saved under RAVOSK_SHOTS_DIR, light and dark, when it is set.
    void shoot(const std::function<kit::AppDialog *()> &open, const QString &name);

    // Lives from initTestCase to cleanupTestCase. It is used directly only by
    // publishNewGroupOnStandin.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<Canned> m_server;
    // The request handler for the current test function. The server calls it through a lambda on
    // every request, so a test can replace it after init and the new handler takes effect.
    std::function<Canned::Response(const Canned::Request &)> m_worker;
    std::unique_ptr<WorkerApi> m_api;
    std::unique_ptr<QWidget> m_host;
    // A non-owning pointer into the host's children. It is nulled in cleanup because the host
    // deletes the object.
    RichMenuPageState *m_state = nullptr;
};

// startSignedIn reports failure as a message. An empty string means m_owner is signed in.
void TestRichMenuPageState::initTestCase()
{
    const QString started = rmtest::startSignedIn(m_standin, m_owner);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestRichMenuPageState::cleanupTestCase()
{
    // The member is released before m_standin, which it was started against.
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuPageState::init()
{
    // The default handler answers the group list with no groups and no default, and answers every
    // other request with plain success.
    m_worker = [](const Canned::Request &r) {
        if (r.method == "GET" && r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, listJson({}, std::nullopt));
        return ok();
    };
    // The lambda calls m_worker at request time instead of copying it, which is what lets each
    // test install its own handler later.
    QVERIFY(rmtest::startCannedWorker(m_server, m_api, m_owner,
                                      [this](const Canned::Request &r) { return m_worker(r); }));
    // The host parents both the state and every dialog it opens, which is why findChild on m_host
    // can locate them.
    m_host = std::make_unique<QWidget>();
    m_host->resize(900, 700);
    m_host->show();
}

void TestRichMenuPageState::cleanup()
{
    // The state is the host's child; dialogs it opened go with the host.
    m_state = nullptr;
    // The host goes first, taking the state with it. The state holds m_api.get() and posts with
    // itself as context, so the API and the server must outlive it.
    m_host.reset();
    m_api.reset();
    m_server.reset();
}

RichMenuPageState *TestRichMenuPageState::makeState(WorkspaceController *workspace)
{
    // m_host is passed both as a constructor argument and as the QObject parent. The host
    // therefore owns the state.
    m_state = new RichMenuPageState(workspace, m_host.get(), m_api.get(), m_host.get());
    return m_state;
}

// Collects "METHOD target" in arrival order. Any GET whose target ends in /image is dropped, so
// "GET /v1/rich-menus/11/image" never appears and tests can compare exact API sequences.
QStringList TestRichMenuPageState::log() const
{
    QStringList out;
    for (const Canned::Request &r : m_server->requests()) {
        if (!(r.method == "GET" && r.target.endsWith("/image")))
            out << QString::fromUtf8(r.method + ' ' + r.target);
    }
    return out;
}

// Starts one runner operation that POSTs to path. It maps a failed ApiResult to its ApiError and
// success to nullopt. There is no success notice, and the call returns the runner's answer.
bool TestRichMenuPageState::runPost(const QString &label, const QString &path)
{
    // Shared: with LINE's refusal on screen this returns before the runner
    // answers, which it does once the dialog closes.
    auto answer = std::make_shared<std::optional<bool>>();
    // The runner receives the label shown while busy, the action that does the work and calls
    // finish, an optional success notice, and the completion callback.
    m_state->run(
        label,
        [this, path](RichMenuPageState::Finish finish) {
            // The reply callback is tied to m_state as context, so the request belongs to the page
            // state.
            m_api->post(path, std::nullopt, m_state, [finish](const ApiResult<QJsonObject> &r) {
                finish(r.ok() ? std::nullopt : std::optional<ApiError>(r.error()));
            });
        },
        std::nullopt, [answer](bool ok) { *answer = ok; });
    (void)QTest::qWaitFor([&] { return answer->has_value() || lineRefusal(); }, kWaitMs);
    // If the refusal dialog is showing and no answer has come yet, the call reports false.
    return answer->value_or(false);
}

kit::AppDialog *TestRichMenuPageState::lineRefusal() const
{
    return m_host->findChild<kit::AppDialog *>(u"lineRefusalDialog"_s);
}

// Does nothing unless RAVOSK_SHOTS_DIR is set. Otherwise it opens the dialog once per theme, waits
// 50 ms so it paints, saves a grab, and deletes the dialog. A failing QVERIFY here returns from
// shoot only.
void TestRichMenuPageState::shoot(const std::function<kit::AppDialog *()> &open, const QString &name)
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // The guard puts the light theme back even when a QVERIFY in the loop returns early. Later
    // tests therefore never run in dark mode.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        kit::AppDialog *dialog = open();
        QVERIFY(dialog);
        QTest::qWait(50);
        // For example, name "line-refusal" in dark mode is saved as rmstate-line-refusal-dark.png
        // in the shots directory.
        QVERIFY(dialog->grab().save(dir + u"/rmstate-%1-%2.png"_s.arg(name, dark ? u"dark"_s : u"light"_s)));
        delete dialog;
    }
}

// With a WorkspaceController attached, the state loads nothing until the workspace record arrives
// and reports "deployed". It then fetches the group list and settings exactly once, and a second
// workspace load triggers neither again.
void TestRichMenuPageState::startsOnceWhenDeployed()
{
    WorkspaceController workspace(&m_owner.session->auth());
    // Replaces the default API with one tied to this workspace but aimed at the canned server. It
    // is reset at the end, before the local controller is destroyed.
    m_api.reset(WorkerApi::at(&workspace, m_server->baseUrl()));
    m_worker = [](const Canned::Request &r) {
        // The map URL is served with surrounding spaces. mapUrl() is expected to return it
        // trimmed.
        if (r.target == "/v1/settings")
            return Canned::Response::json(200, R"({"ok":true,"settings":{"shop":{"map_url":" https://maps.example/x "}}})");
        return Canned::Response::json(200, listJson({saved()}, std::nullopt));
    };
    const auto groupLoads = [this] { return log().count(u"GET /v1/rich-menu-groups"_s); };
    auto *state = makeState(&workspace);
    // Gives any premature request 200 ms to show up before asserting that none was sent.
    QTest::qWait(200);
    QCOMPARE(groupLoads(), 0); // no workspace record yet
    QVERIFY(!state->started());

    bool loaded = false;
    workspace.load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    QCOMPARE(workspace.workspace()->status, u"deployed"_s);
    QVERIFY(QTest::qWaitFor([&] { return state->group().has_value() && state->settingsLoaded(); }, kWaitMs));
    QCOMPARE(state->group()->id, std::optional<qint64>(7));
    QCOMPARE(state->mapUrl(), u"https://maps.example/x"_s);

    loaded = false;
    // A second load of the same deployed workspace. The counts below stay at one.
    workspace.load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    QTest::qWait(200);
    QCOMPARE(groupLoads(), 1);
    QCOMPARE(log().count(u"GET /v1/settings"_s), 1);
    // The state goes before the controller it listens to.
    delete m_state;
    m_state = nullptr;
    // The API built from the workspace must go before the stack-allocated controller it points to.
    m_api.reset();
}

// Two loads overlap with their answers arriving in reverse order. The newer load's list wins, and
// the older answer, when it finally lands, reports false and changes nothing.
void TestRichMenuPageState::overlappingLoads()
{
    // Before a publish the Worker listed group 1 in use; after it, group 2.
    RichMenuGroup first = saved();
    first.id = 1;
    RichMenuGroup second = saved();
    second.id = 2;
    second.name = u"夏季"_s;
    int gets = 0;
    m_worker = [&](const Canned::Request &r) {
        if (r.target != "/v1/rich-menu-groups")
            return ok();
        // The first GET answers with group 1 as default. Every later GET lists both groups with
        // group 2 as default.
        Canned::Response answer = Canned::Response::json(
            200, ++gets == 1 ? listJson({first}, 1) : listJson({first, second}, 2));
        answer.held = gets == 1; // the older load answers last
        return answer;
    };
    auto *state = makeState();
    QList<bool> answers;
    state->load(std::nullopt, false, [&](bool applied) { answers << applied; });
    // The second load is only started once the first GET is parked, so the arrival order is fixed:
    // newer first, older second.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, kWaitMs);
    state->load(2, false, [&](bool applied) { answers << applied; });
    QVERIFY(QTest::qWaitFor([&] { return answers.size() == 1; }, kWaitMs));
    // Releasing the held answer delivers the older list. Its callback must report false for the
    // assertions below.
    QVERIFY(testsupport::releaseHeldAnswers(*m_server));
    QCOMPARE(answers.size(), 2);

    QCOMPARE(state->defaultGroupId(), std::optional<qint64>(2));
    QCOMPARE(answers, (QList<bool>{true, false})); // the newer answered first
    QCOMPARE(state->groups().size(), 2);
    QCOMPARE(state->group()->name, u"夏季"_s);
    // Group 2 is the default group in the applied list, and locked() holds for it.
    QVERIFY(state->locked());
}

// Each row opens one group and replaces it with another. The state is dirty when content differs,
// a pending picture exists, or the group was never saved.
void TestRichMenuPageState::dirty_data()
{
    QTest::addColumn<RichMenuGroup>("opened");
    QTest::addColumn<RichMenuGroup>("edited");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("dirty");
    const RichMenuGroup base = saved();
    RichMenuGroup fresh = base;
    fresh.id.reset();
    // An unsaved group counts as dirty even with no edits.
    QTest::newRow("never saved") << fresh << fresh << false << true;
    QTest::newRow("saved, untouched") << base << base << false << false;
    QTest::newRow("a picture chosen") << base << base << true << true;
    QTest::newRow("renamed") << base << base.copyWith({.name = u"夏季"_s}) << false << true;
    QList<RichMenu> moved = base.pages;
    // Shifts page 2's only area from x 0 to x 10.
    moved[1] = moved[1].copyWith({.areas = RichMenuAreas{area(10, 0, 500, 500)}});
    QTest::newRow("an area moved") << base << base.copyWith({.pages = moved}) << false << true;
    // Back to x 0: the result equals the opened group again. The expected false shows that
    // dirtiness compares content, not the history of edits.
    moved[1] = moved[1].copyWith({.areas = RichMenuAreas{area(0, 0, 500, 500)}});
    QTest::newRow("moved and back") << base << base.copyWith({.pages = moved}) << false << false;
    QTest::newRow("pages swapped") << base << base.copyWith({.pages = reorderPages(base.pages, 0, 1)}) << false
                                   << true;
    QTest::newRow("page added")
        << base << base.copyWith({.pages = insertPage(base.pages, page(std::nullopt, u"n1"_s, u"三"_s), 2)}) << false
        << true;
    RichMenuGroup testing = base;
    testing.status = u"testing"_s;
    testing.updatedAt = 99;
    // Only status and updatedAt differ, and the expected false shows both are ignored by the
    // comparison.
    QTest::newRow("status and time only") << base << testing << false << false;
}

void TestRichMenuPageState::dirty()
{
    QFETCH(RichMenuGroup, opened);
    QFETCH(RichMenuGroup, edited);
    QFETCH(bool, picture);
    QFETCH(bool, dirty);
    auto *state = makeState();
    // With no group open, dirty() is false.
    QVERIFY(!state->dirty()); // no open group
    QList<RichMenuPageState::PendingImage> pending;
    // The key n9 matches no page in the group. The "a picture chosen" row still expects dirty, so
    // any pending picture counts.
    if (picture)
        pending << RichMenuPageState::PendingImage{u"n9"_s, "png", u"image/png"_s};
    state->open(opened, false, pending);
    // The callback ignores its input and returns the row's edited group whole.
    state->updateGroup([&edited](const RichMenuGroup &) { return edited; });
    QCOMPARE(state->dirty(), dirty);
}

// In each row exactly one of notice and refusal is set. Notice is the expected notice text, and
// refusal is the message expected in LINE's refusal dialog.
void TestRichMenuPageState::runnerFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("refusal");
    // Status 422 with error menu_locked still yields the locked notice and no dialog. The error
    // code is therefore checked before the status is.
    QTest::newRow("menu_locked before LINE's 422")
        << 422 << QByteArray(R"({"ok":false,"error":"menu_locked","message":"locked"})")
        << u"這個選單已發布過，內容不能修改。請「複製成新草稿」後再編輯。"_s << QString();
    QTest::newRow("menu_in_use") << 409 << QByteArray(R"({"ok":false,"error":"menu_in_use","message":"in use"})")
                                 << u"這是目前顧客看到的選單，不能刪除。請先發布或還原其他選單。"_s << QString();
    // Only line_error, here with 422, opens the refusal dialog. The server's message is shown
    // verbatim in it.
    QTest::newRow("LINE refused") << 422
                                  << QByteArray(R"({"ok":false,"error":"line_error","message":"image size mismatch"})")
                                  << QString() << u"image size mismatch"_s;
    // An error code with no special text falls back to the server's own message.
    QTest::newRow("the server's message") << 500
                                          << QByteArray(R"({"ok":false,"error":"server","message":"資料庫忙碌"})")
                                          << u"資料庫忙碌"_s << QString();
}

void TestRichMenuPageState::runnerFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, notice);
    QFETCH(QString, refusal);
    // Captures the fetched row by reference. That is valid because the handler only runs while
    // this function waits below.
    m_worker = [&](const Canned::Request &) { return Canned::Response::json(status, body); };
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    const bool answered = runPost(u"發布中…"_s, u"/v1/rich-menu-groups/7/publish"_s);
    QVERIFY(!answered);
    // Refusal path: the dialog shows a fixed heading, a fixed hint line and the message. The
    // runner stays busy under its label until the dialog is closed, and no notice is emitted.
    if (!refusal.isEmpty()) {
        kit::AppDialog *dialog = lineRefusal();
        QVERIFY(dialog);
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(u"LINE 拒絕了這個操作"_s), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(u"・測試用的 User ID 不是這個官方帳號的好友"_s));
        QCOMPARE(dialog->findChild<QLabel *>(u"lineErrorMessage"_s)->text(), refusal);
        QCOMPARE(state->busy(), std::optional<QString>(u"發布中…"_s)); // until the dialog closes
        kit::Button *close = nullptr;
        for (auto *b : dialog->findChildren<kit::Button *>())
            if (b->text() == u"知道了"_s)
                close = b;
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing the dialog is what ends the operation. busy() clears only after the click.
        QVERIFY(QTest::qWaitFor([&] { return !state->busy(); }, kWaitMs));
        QCOMPARE(notices.size(), 0);
        return;
    }
    // Notice path: no dialog, exactly one notice whose second argument is true, and the runner is
    // already idle.
    QVERIFY(!lineRefusal());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), notice);
    QCOMPARE(notices.at(0).at(1).toBool(), true);
    QVERIFY(!state->busy());
}

// Every answer is held. A second run() while the first is pending must be refused at once without
// calling its action, and the first must still complete normally.
void TestRichMenuPageState::oneOperationAtATime()
{
    m_worker = [](const Canned::Request &) {
        Canned::Response r = ok();
        r.held = true;
        return r;
    };
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    std::optional<bool> first;
    state->run(
        u"還原中…"_s,
        [this](RichMenuPageState::Finish finish) {
            m_api->post(u"/v1/rich-menu-groups/rollback"_s, std::nullopt, m_state,
                        [finish](const ApiResult<QJsonObject> &r) { finish(r.ok() ? std::nullopt : std::optional<ApiError>(r.error())); });
        },
        u"已還原上一版選單"_s, [&first](bool ok) { first = ok; });
    // Another operation while the first one's answer is held.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, kWaitMs);
    bool secondCalled = false;
    std::optional<bool> second;
    // The second operation's action only records whether it was called.
    state->run(
        u"刪除中…"_s, [&secondCalled](RichMenuPageState::Finish) { secondCalled = true; }, u"已刪除"_s,
        [&second](bool ok) { second = ok; });
    // Checked straight after run() with no wait. The refusal is therefore delivered synchronously.
    QCOMPARE(second, std::optional<bool>(false));
    QVERIFY(!secondCalled);
    // The busy label is still the first operation's label. The refused call neither replaced it
    // nor emitted a notice.
    QCOMPARE(state->busy(), std::optional<QString>(u"還原中…"_s));
    QCOMPARE(notices.size(), 0);

    QVERIFY(testsupport::releaseHeldAnswers(*m_server));
    QVERIFY(first.has_value());
    QCOMPARE(*first, true);
    QVERIFY(!state->busy());
    // One notice on success, carrying the success text given to run(). The log shows that only the
    // first operation sent a request.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), u"已還原上一版選單"_s);
    QCOMPARE(log(), QStringList{u"POST /v1/rich-menu-groups/rollback"_s});
}

// Each row gives a group that fails the publish readiness check, the page index and area selection
// the check should jump to, and the single notice it emits.
void TestRichMenuPageState::readinessNotice_data()
{
    QTest::addColumn<RichMenuGroup>("group");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<QString>("notice");

    // Page 3's second area lies outside the menu and has no name; page 2's
    // areas overlap (a warning only); the group has no name.
    RichMenuGroup invalid = saved();
    invalid.name = QString();
    invalid.pages = {page(11, u"p11"_s, u"一"_s),
                     page(12, u"p12"_s, u"二"_s, true, {area(0, 0, 500, 500), area(100, 100, 500, 500)}),
                     page(13, u"p13"_s, u"三"_s, true, {area(0, 0, 500, 500), area(2400, 0, 500, 500, QString())})};
    // Three problems make the count 3: the empty group name, and page 3's second area both out of
    // bounds and unnamed. Page 2's overlap is not counted. The check moves to index 2 and selects
    // area 1.
    QTest::newRow("validation errors on page 3") << invalid << 2 << QList<int>{1} << u"有 3 個地方需要修正"_s;

    RichMenuGroup pictures = saved();
    pictures.pages = {page(11, u"p11"_s, u"一"_s), page(12, u"p12"_s, u"二"_s, false), page(13, u"p13"_s, u"三"_s),
                      page(14, u"p14"_s, u"四"_s, false)};
    // Pages at indexes 1 and 3 lack pictures. The notice lists them as page 2 and page 4 with
    // their names. The state moves to index 1, the first of them, and clears the selection.
    QTest::newRow("pages 2 and 4 without pictures")
        << pictures << 1 << QList<int>{} << u"第 2 頁「二」、第 4 頁「四」 還沒有背景圖，LINE 需要每一頁都有背景圖"_s;
}

void TestRichMenuPageState::readinessNotice()
{
    QFETCH(RichMenuGroup, group);
    QFETCH(int, page);
    QFETCH(QList<int>, sel);
    QFETCH(QString, notice);
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    state->open(group);
    // A selection is set first, so the expected values show publish() replaced it.
    state->setSel({0});
    state->publish();
    QCOMPARE(state->page(), page);
    QCOMPARE(state->sel(), sel);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), notice);
    QCOMPARE(notices.at(0).at(1).toBool(), true);
    QTest::qWait(100);
    // After 100 ms, nothing has gone to the server and no confirmation dialog is open. Publishing
    // stops at the readiness check.
    QCOMPARE(log(), QStringList{}); // nothing sent, no dialog
    QVERIFY(!m_host->findChild<kit::AppDialog *>());
}

// Creating a new group answers with a different page list, so the state cannot match its local
// pages to the created ones. It keeps both pictures pending, stays dirty, and reports the save as
// failed.
void TestRichMenuPageState::newGroupPicturesKept()
{
    // The Worker creates the group but answers with one page for two.
    RichMenuGroup created = saved();
    created.id = 9;
    created.pages = {page(90, u"p90"_s, u"一"_s, false)};
    m_worker = [&](const Canned::Request &r) {
        if (r.method == "POST")
            return Canned::Response::json(
                200, QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"group"_s, groupJson(created)}}).toJson());
        if (r.method == "GET")
            return Canned::Response::json(200, listJson({created}, std::nullopt));
        return ok();
    };
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    RichMenuGroup fresh;
    fresh.name = u"春季"_s;
    fresh.pages = {page(std::nullopt, u"n1"_s, u"一"_s, false), page(std::nullopt, u"n2"_s, u"二"_s, false)};
    // Pending pictures are keyed by page localKey, so n1 and n2 belong to the two new pages.
    state->open(fresh, false,
                {{u"n1"_s, "one", u"image/png"_s}, {u"n2"_s, "two", u"image/jpeg"_s}});
    std::optional<bool> saved;
    state->save([&saved](bool ok) { saved = ok; });
    QVERIFY(QTest::qWaitFor([&] { return saved.has_value(); }, kWaitMs));

    QCOMPARE(*saved, false);
    // POST, then a reload, and no image PUT at all. Neither picture is uploaded, because the one
    // created page does not correspond to either local page.
    QCOMPARE(log(), (QStringList{u"POST /v1/rich-menu-groups"_s, u"GET /v1/rich-menu-groups"_s}));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), u"選單已建立，但有 2 張背景圖沒有上傳（新頁面對不上），請再儲存一次。"_s);
    QCOMPARE(notices.at(0).at(1).toBool(), true);
    QCOMPARE(state->group()->id, std::optional<qint64>(9));
    QCOMPARE(state->pendingImages().size(), 2);
    QVERIFY(state->dirty());
}

// A save that adds two pages and uploads their pictures stops at the second upload. The state
// keeps what the Worker took, holds back only the refused picture, and the next save sends just
// that.
void TestRichMenuPageState::rebaseAfterFailedUpload()
{
    // Two pages added with pictures; the Worker takes the first picture and
    // refuses the second. It lists an archived group first and the group in
    // use last.
    RichMenuGroup worker = saved();
    RichMenuGroup archived = saved();
    archived.id = 3;
    archived.name = u"舊版"_s;
    archived.status = u"archived"_s;
    archived.updatedAt = 900;
    RichMenuGroup inUse = saved();
    inUse.id = 5;
    inUse.name = u"使用中"_s;
    inUse.status = u"published"_s;
    inUse.updatedAt = 100;
    int nextId = 40;
    bool refuse = true;
    m_worker = [&](const Canned::Request &r) {
        const QString path = QString::fromUtf8(r.target);
        // Each POST to .../pages appends a page named from the body's page_name with no picture.
        // It answers with the next id: 40 first, then 41.
        if (r.method == "POST" && path.endsWith(u"/pages"_s)) {
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            RichMenu added = page(nextId, u"w"_s + QString::number(nextId), body.value(u"page_name"_s).toString(), false);
            worker.pages << added;
            return Canned::Response::json(200, QByteArray(R"({"ok":true,"page":{"id":)") +
                                                   QByteArray::number(nextId++) + "}}");
        }
        // While refuse is set, only page 41's upload fails. Every other image PUT marks the
        // matching Worker page as having a picture.
        if (r.method == "PUT" && path == u"/v1/rich-menus/41/image"_s && refuse)
            return Canned::Response::json(500, R"({"ok":false,"error":"server","message":"上傳失敗"})");
        if (r.method == "PUT" && path.endsWith(u"/image"_s)) {
            for (RichMenu &p : worker.pages)
                if (path == u"/v1/rich-menus/"_s + QString::number(*p.id) + u"/image"_s)
                    p.hasImage = true;
            return ok();
        }
        if (r.method == "GET")
            return Canned::Response::json(200, listJson({archived, worker, inUse}, 5));
        return ok();
    };
    auto *state = makeState();
    state->open(saved());
    state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        pages << page(std::nullopt, u"n1"_s, u"三"_s, false) << page(std::nullopt, u"n2"_s, u"四"_s, false);
        return g.copyWith({.pages = pages});
    });
    state->setPendingImage({u"n1"_s, "three", u"image/png"_s});
    state->setPendingImage({u"n2"_s, "four", u"image/png"_s});
    // Runs one save and waits for its callback. It returns true only if the save answered and
    // succeeded.
    const auto save = [state] {
        std::optional<bool> done;
        state->save([&done](bool ok) { done = ok; });
        return QTest::qWaitFor([&] { return done.has_value(); }, kWaitMs) && *done;
    };
    QVERIFY(!save());
    // Pages are created first, then pictures are uploaded in page order, and the reload comes last
    // even after a failed upload.
    QCOMPARE(log(), (QStringList{u"POST /v1/rich-menu-groups/7/pages"_s, u"POST /v1/rich-menu-groups/7/pages"_s,
                                 u"PUT /v1/rich-menus/40/image"_s, u"PUT /v1/rich-menus/41/image"_s,
                                 u"GET /v1/rich-menu-groups"_s}));
    QCOMPARE(state->pendingImages().size(), 1);
    QCOMPARE(state->pendingImages().first().key, u"n2"_s);
    QList<std::optional<qint64>> ids;
    for (const RichMenu &p : state->group()->pages)
        ids << p.id;
    // The new pages now carry the Worker's ids 40 and 41, so the next save will not create them
    // again.
    QCOMPARE(ids, (QList<std::optional<qint64>>{11, 12, 40, 41}));
    // The uploaded bytes are cached under the page's new id 40.
    QCOMPARE(state->imageCache().value(40), QByteArray("three"));
    QVERIFY(state->dirty());
    // Listed as any load lists them: in use first, archived last.
    QStringList names;
    for (const RichMenuGroup &g : state->groups())
        names << g.name;
    // The group in use (5) comes first and the archived one (3) last, even though the archived one
    // has the larger updatedAt of 900 against 100.
    QCOMPARE(names, (QStringList{u"使用中"_s, u"春季"_s, u"舊版"_s}));

    // The next save sends only what the Worker did not take.
    refuse = false;
    m_server->clearRequests();
    QVERIFY(save());
    // Only page 41's picture is sent again, with no page POSTs, because both pages already have
    // ids.
    QCOMPARE(log(), (QStringList{u"PUT /v1/rich-menus/41/image"_s, u"GET /v1/rich-menu-groups"_s}));
    QVERIFY(state->pendingImages().isEmpty());
    QVERIFY(!state->dirty());
}

// Ordering is checked before and after a save whose reload is held.
void TestRichMenuPageState::savedGroupTakesItsPlaceAtOnce()
{
    // The list: the one in use first, then the newest change first. The
    // saved group moves up when its save ends, not later under the pointer
    // when the reload arrives.
    RichMenuGroup inUse = saved();
    inUse.id = 1;
    inUse.name = u"使用中"_s;
    inUse.updatedAt = 100;
    RichMenuGroup newer = saved();
    newer.id = 5;
    newer.name = u"夏季"_s;
    newer.updatedAt = 300;
    RichMenuGroup mine = saved();
    mine.updatedAt = 200;
    int gets = 0;
    m_worker = [&](const Canned::Request &r) {
        if (r.method != "GET" || r.target != "/v1/rich-menu-groups")
            return ok();
        RichMenuGroup stamped = mine;
        // The first GET leaves mine at updatedAt 200. Every later GET stamps it 400 and is held.
        if (++gets > 1)
            stamped.updatedAt = 400;
        Canned::Response answer = Canned::Response::json(200, listJson({inUse, newer, stamped}, 1));
        answer.held = gets > 1;
        return answer;
    };
    const auto names = [](const QList<RichMenuGroup> &groups) {
        QStringList out;
        for (const RichMenuGroup &g : groups)
            out << g.name;
        return out;
    };
    auto *state = makeState();
    std::optional<bool> loaded;
    state->load(7, false, [&](bool ok) { loaded = ok; });
    QVERIFY(QTest::qWaitFor([&] { return loaded.has_value(); }, kWaitMs) && *loaded);
    // Initial order: the default group 1, then updatedAt 300 before 200.
    QCOMPARE(names(state->groups()), (QStringList{u"使用中"_s, u"夏季"_s, u"春季"_s}));

    state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        pages.last() = pages.last().copyWith({.pageName = u"改名"_s});
        return g.copyWith({.pages = pages});
    });
    std::optional<bool> done;
    state->save([&done](bool ok) { done = ok; });
    // Once the reload is parked, the save's writes are done. Both the clean state and the new
    // order are checked while the reload is still held.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, kWaitMs);
    QVERIFY(!state->dirty());
    // 春季 already sits above 夏季 (updatedAt 300) while the stamped list is still held.
    QCOMPARE(names(state->groups()), (QStringList{u"使用中"_s, u"春季"_s, u"夏季"_s}));

    QVERIFY(testsupport::releaseHeldAnswers(*m_server));
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kWaitMs) && *done);
    QCOMPARE(names(state->groups()), (QStringList{u"使用中"_s, u"春季"_s, u"夏季"_s}));
    QCOMPARE(state->group()->name, u"春季"_s);
}

// Each row gives the full request log across two saves. The list read fails every time, and the
// second save sends only the renamed last page: 91 for the created group, 40 for the added page.
void TestRichMenuPageState::reloadFailsAfterSave_data()
{
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("new group") << true
                               << QStringList{u"POST /v1/rich-menu-groups"_s, u"GET /v1/rich-menu-groups"_s,
                                              u"PUT /v1/rich-menus/91"_s, u"GET /v1/rich-menu-groups"_s};
    QTest::newRow("page added") << false
                                << QStringList{u"POST /v1/rich-menu-groups/7/pages"_s, u"GET /v1/rich-menu-groups"_s,
                                               u"PUT /v1/rich-menus/40"_s, u"GET /v1/rich-menu-groups"_s};
}

// A save whose follow-up list read fails still succeeds. The state rebuilds the saved group from
// the write answers, so a later edit is sent once and by its new id.
void TestRichMenuPageState::reloadFailsAfterSave()
{
    // The Worker takes every write; the list read after each save fails.
    QFETCH(bool, created);
    QFETCH(QStringList, expected);
    RichMenuGroup worker = saved();
    worker.id = 9;
    worker.pages = {page(90, u"w90"_s, u"一"_s, false), page(91, u"w91"_s, u"二"_s, false)};
    m_worker = [&worker](const Canned::Request &r) {
        // Every GET, the reload included, fails with 503.
        if (r.method == "GET")
            return Canned::Response::json(503, R"({"ok":false,"error":"server","message":"暫時無法連線"})");
        if (r.method == "POST" && r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(
                200, QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"group"_s, groupJson(worker)}}).toJson());
        if (r.method == "POST" && r.target.endsWith("/pages"))
            return Canned::Response::json(200, R"({"ok":true,"page":{"id":40}})");
        return ok();
    };
    auto *state = makeState();
    if (created) {
        RichMenuGroup fresh;
        fresh.name = u"春季"_s;
        fresh.pages = {page(std::nullopt, u"n1"_s, u"一"_s, false), page(std::nullopt, u"n2"_s, u"二"_s, false)};
        state->open(fresh);
    } else {
        state->open(saved());
        state->updateGroup([](const RichMenuGroup &g) {
            QList<RichMenu> pages = g.pages;
            pages << page(std::nullopt, u"n1"_s, u"三"_s, false);
            return g.copyWith({.pages = pages});
        });
    }
    const auto save = [state] {
        std::optional<bool> done;
        state->save([&done](bool ok) { done = ok; });
        return QTest::qWaitFor([&] { return done.has_value(); }, kWaitMs) && *done;
    };
    // True although the reload failed. The outcome of the save rests on the writes alone.
    QVERIFY(save());
    // The group as the Worker took it: only later edits are unsaved.
    QCOMPARE(state->group()->id, std::optional<qint64>(created ? 9 : 7));
    QVERIFY(!state->dirty());

    state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        pages.last() = pages.last().copyWith({.pageName = u"改名"_s});
        return g.copyWith({.pages = pages});
    });
    QVERIFY(state->dirty());
    QVERIFY(save());
    // Written once; the second save sends only the renamed page.
    QCOMPARE(log(), expected);
    QVERIFY(!state->dirty());
    // No reload ever succeeded, so the new name stays as the state set it locally.
    QCOMPARE(state->group()->pages.last().pageName, u"改名"_s);
}

// A load and a publish are both held, and the page closes before either answer arrives. Their
// answers must not change the state or emit anything.
void TestRichMenuPageState::repliesAfterClose()
{
    m_worker = [](const Canned::Request &r) {
        // GET answers with a list containing group 7. Everything else answers 422, and every reply
        // is held.
        Canned::Response a = r.method == "GET" ? Canned::Response::json(200, listJson({saved()}, 7))
                                               : Canned::Response::json(422, R"({"ok":false,"error":"line","message":"no"})");
        a.held = true;
        return a;
    };
    auto *state = makeState();
    // Called with all arguments defaulted.
    state->load();
    std::optional<bool> answer;
    state->run(
        u"發布中…"_s,
        [this](RichMenuPageState::Finish finish) {
            m_api->post(u"/v1/rich-menu-groups/7/publish"_s, std::nullopt, m_state,
                        [finish](const ApiResult<QJsonObject> &r) { finish(r.ok() ? std::nullopt : std::optional<ApiError>(r.error())); });
        },
        std::nullopt, [&answer](bool ok) { answer = ok; });
    // Closed while both answers are held.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 2, kWaitMs);
    state->close();
    // The spies start after close(), so they count only what releasing the answers causes.
    QSignalSpy changes(state, &RichMenuPageState::changed);
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    QVERIFY(testsupport::releaseHeldAnswers(*m_server));
    // The runner's callback still runs after close.
    QVERIFY(answer.has_value());
    // Exactly two requests in total: after close, neither answer led the state to send anything
    // more.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(notices.size(), 0);
    QVERIFY(!lineRefusal());
    // The released list was not applied: there are no groups and no open group.
    QVERIFY(state->groups().isEmpty());
    QVERIFY(!state->group());
}

// Publishing the open group asks for confirmation, posts the publish, and reloads. The published
// group is then default and locked, so another publish() opens no dialog.
void TestRichMenuPageState::publishThenLocked()
{
    RichMenuGroup group = saved();
    RichMenuGroup inUse = saved();
    inUse.id = 3;
    inUse.name = u"冬季"_s;
    bool published = false;
    // Any POST marks the group published. From then on the list names 7 as default instead of 3.
    m_worker = [&](const Canned::Request &r) {
        if (r.method == "POST") {
            published = true;
            return ok();
        }
        if (r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, published ? listJson({group, inUse}, 7) : listJson({group, inUse}, 3));
        // Anything else, such as picture downloads, answers 404. The rich-menu filter below only
        // keeps targets containing "rich-menu".
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    std::optional<bool> loaded;
    state->load(7, false, [&loaded](bool ok) { loaded = ok; });
    QVERIFY(QTest::qWaitFor([&] { return loaded.has_value(); }, kWaitMs));
    // Group 3 is the default group, so group 7 is not locked.
    QVERIFY(!state->locked());
    m_server->clearRequests();

    state->publish();
    kit::AppDialog *dialog = openDialog();
    QVERIFY(dialog);
    // The confirmation's button text carries the page count: two pages here.
    press(dialog, u"發布 2 頁"_s);
    QVERIFY(QTest::qWaitFor([&] { return state->defaultGroupId() == 7; }, kWaitMs));
    QCOMPARE(log().filter(u"rich-menu"_s),
             (QStringList{u"POST /v1/rich-menu-groups/7/publish"_s, u"GET /v1/rich-menu-groups"_s}));
    QCOMPARE(notices.at(0).at(0).toString(), u"已發布！顧客重新打開聊天室就會看到新選單"_s);
    QVERIFY(state->locked());
    QVERIFY(!state->busy());
    // A locked group publishes nothing more.
    state->publish();
    QVERIFY(!openDialog());
}

// sendTest asks for a LINE user id, posts it to the group's test endpoint, reloads, and then shows
// a dialog explaining the result.
void TestRichMenuPageState::sendTestThenExplains()
{
    const QString user = u"U0123456789abcdef0123456789abcdef"_s;
    m_worker = [](const Canned::Request &r) {
        // Any /v1/conversations request gets an empty item list.
        if (r.target.startsWith("/v1/conversations"))
            return Canned::Response::json(200, R"({"ok":true,"items":[]})");
        if (r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, listJson({saved()}, std::nullopt));
        if (r.method == "POST")
            return ok();
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    auto *state = makeState();
    state->open(saved());
    m_server->clearRequests();
    state->sendTest();
    kit::AppDialog *ask = openDialog();
    QVERIFY(ask);
    auto *view = ask->findChild<richmenu::RmTestUserView *>();
    QVERIFY(view);
    view->edit()->setText(user);
    // Submitting the view sends the test request. The wait ends when the result dialog named
    // testSentDialog appears.
    view->submit();
    QVERIFY(QTest::qWaitFor([&] { return m_host->findChild<kit::AppDialog *>(u"testSentDialog"_s) != nullptr; },
                            kWaitMs));
    const QStringList sent = log().filter(u"rich-menu"_s);
    QCOMPARE(sent, (QStringList{u"POST /v1/rich-menu-groups/7/test"_s, u"GET /v1/rich-menu-groups"_s}));
    QByteArray body;
    for (const Canned::Request &r : m_server->requests())
        if (r.target == "/v1/rich-menu-groups/7/test")
            body = r.body;
    // The body carries the typed user id as line_user_id.
    QCOMPARE(QJsonDocument::fromJson(body).object().value(u"line_user_id"_s).toString(), user);
    QVERIFY(!state->busy());
    kit::AppDialog *sentDialog = m_host->findChild<kit::AppDialog *>(u"testSentDialog"_s);
    QStringList texts;
    for (const QLabel *label : sentDialog->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(u"已傳給測試帳號"_s), qPrintable(texts.join(u'|')));
    press(sentDialog, u"好"_s);
    // Pressing the button closes the result dialog.
    QVERIFY(QTest::qWaitFor([&] { return !m_host->findChild<kit::AppDialog *>(u"testSentDialog"_s); }, kWaitMs));

    // The two dialogs this page draws itself.
    shoot(
        [&]() -> kit::AppDialog * {
            // showLineError opens the refusal dialog directly with the given text, without any
            // request.
            state->showLineError(u"A rich menu image size must be 2500x1686 or 2500x843 (got 2400x1600)"_s);
            return lineRefusal();
        },
        u"line-refusal"_s);
    shoot(
        [&]() -> kit::AppDialog * {
            // The first result dialog was closed above, so the flow is run again to have one open
            // for the screenshot.
            state->open(saved());
            m_server->clearRequests();
            state->sendTest();
            auto *v = openDialog()->findChild<richmenu::RmTestUserView *>();
            v->edit()->setText(user);
            v->submit();
            (void)QTest::qWaitFor([&] { return m_host->findChild<kit::AppDialog *>(u"testSentDialog"_s) != nullptr; },
                                  kWaitMs);
            return m_host->findChild<kit::AppDialog *>(u"testSentDialog"_s);
        },
        u"test-sent"_s);
}

// Pictures are downloaded for the current page and cached as the raw bytes. Thumbnails appear only
// after an asynchronous scale, and a 404 marks the page's picture as missing.
void TestRichMenuPageState::thumbnailIsScaled()
{
    QImage picture(2500, 1686, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    m_worker = [&png](const Canned::Request &r) {
        if (r.target == "/v1/rich-menus/11/image") {
            // Only page 11's picture exists: the PNG encoded above, served as image/png.
            // Everything else answers 404.
            Canned::Response a{200, png};
            a.contentType = "image/png";
            return a;
        }
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    auto *state = makeState();
    state->open(saved()); // downloads the current page's picture
    QVERIFY(QTest::qWaitFor([&] { return state->imageCache().contains(11); }, kWaitMs));
    // The cache holds exactly the downloaded PNG bytes, not a decoded image.
    QCOMPARE(state->imageCache().value(11), png); // kept compressed
    // The first request for a thumbnail returns nothing. Later calls return it once it is ready.
    QVERIFY(!state->thumbnail(11, 250));
    QVERIFY(QTest::qWaitFor([&] { return state->thumbnail(11, 250).has_value(); }, kWaitMs));
    // The picture keeps its 2500:1686 ratio at width 250: 250*1686/2500 = 168.6, expected as 168.
    QCOMPARE(state->thumbnail(11, 250)->size(), QSize(250, 168));
    // The second page's picture is missing on the Worker.
    state->selectPage(1);
    // Page 12's download answers 404. Its id lands in imageMissing and imageOf gives no picture.
    QVERIFY(QTest::qWaitFor([&] { return state->imageMissing().contains(12); }, kWaitMs));
    QVERIFY(!state->imageOf(state->group()->pages.at(1)));
}

// Each row gives whether the open group was edited, the button to press in the discard question
// (empty when none is expected), and the group id open afterwards.
void TestRichMenuPageState::selectAsksFirst_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("button"); // empty: no question
    QTest::addColumn<qint64>("open");
    QTest::newRow("no edits") << false << QString() << qint64(3);
    QTest::newRow("edits discarded") << true << u"放棄變更"_s << qint64(3);
    QTest::newRow("edits kept") << true << u"取消"_s << qint64(7);
}

void TestRichMenuPageState::selectAsksFirst()
{
    QFETCH(bool, edited);
    QFETCH(QString, button);
    QFETCH(qint64, open);
    RichMenuGroup other = saved();
    other.id = 3;
    auto *state = makeState();
    state->open(saved());
    if (edited)
        state->updateGroup([](const RichMenuGroup &g) { return g.copyWith({.name = u"改過"_s}); });
    // Selecting the group already open asks nothing, even when it has edits.
    state->select(saved()); // the open group: nothing
    QVERIFY(!openDialog());
    // Switching to group 3 happens at once without edits. With edits, the question appears first.
    state->select(other);
    if (!button.isEmpty()) {
        kit::AppDialog *ask = openDialog();
        QVERIFY(ask);
        QStringList texts;
        for (const QLabel *label : ask->findChildren<QLabel *>())
            texts << label->text();
        // The question names the group by its edited name.
        QVERIFY2(texts.contains(u"「改過」有尚未儲存的修改，切換後這些修改會消失。"_s), qPrintable(texts.join(u'|')));
        press(ask, button);
    }
    // The discard button opens group 3. Cancelling leaves group 7 open, edits included.
    QCOMPARE(state->group()->id, std::optional<qint64>(open));
}

// Both actions run on a group never saved: duplicating and deleting it involve no rich-menu-groups
// requests.
void TestRichMenuPageState::unsavedGroupActions()
{
    m_worker = [](const Canned::Request &r) {
        if (r.target == "/v1/rich-menu-groups")
            return Canned::Response::json(200, listJson({saved()}, std::nullopt));
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    auto *state = makeState();
    std::optional<bool> loaded;
    state->load(std::nullopt, false, [&loaded](bool ok) { loaded = ok; });
    QVERIFY(QTest::qWaitFor([&] { return loaded.has_value(); }, kWaitMs));
    RichMenuGroup fresh;
    fresh.name = u"新選單"_s;
    fresh.pages = {page(std::nullopt, u"k1"_s, u"一"_s, false), page(std::nullopt, u"k2"_s, u"二"_s, false)};
    // Only page k2 has a pending picture.
    state->open(fresh, false, {{u"k2"_s, "two", u"image/png"_s}});
    m_server->clearRequests();
    // The spy starts here, so notice 0 belongs to duplicate().
    QSignalSpy notices(state, &RichMenuPageState::noticed);

    // Copied here: new pages, the picture going along with its page.
    state->duplicate();
    QCOMPARE(state->group()->name, u"新選單（複本）"_s);
    QVERIFY(!state->group()->id);
    QCOMPARE(state->group()->pages.size(), 2);
    // The copy's pages get new local keys. The pending picture moves with its page to the copy's
    // second page.
    QVERIFY(state->group()->pages.at(1).localKey != u"k2"_s);
    QCOMPARE(state->pendingImages().size(), 1);
    QCOMPARE(state->pendingImages().first().key, state->group()->pages.at(1).localKey);
    QCOMPARE(notices.at(0).at(0).toString(), u"已建立複本，修改後按「儲存草稿」"_s);

    // Deleting it asks to discard, then opens the first listed group.
    state->deleteGroup();
    kit::AppDialog *ask = openDialog();
    QVERIFY(ask);
    press(ask, u"放棄變更"_s);
    QCOMPARE(state->group()->id, std::optional<qint64>(7));
    QVERIFY(state->pendingImages().isEmpty());
    QCOMPARE(log().filter(u"rich-menu-groups"_s), QStringList{});
}

// Each row gives whether the group is in use, the expected rich-menu requests, the notice, and
// dirty() afterwards. A draft's rename waits for the next save, while the group in use is renamed
// on the server at once.
void TestRichMenuPageState::rename_data()
{
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("draft: with the next save") << false << QStringList{} << u"按「儲存草稿」後生效"_s << true;
    QTest::newRow("in use: at once")
        << true << QStringList{u"PUT /v1/rich-menu-groups/7"_s, u"GET /v1/rich-menu-groups"_s} << u"已重新命名"_s
        << false;
}

void TestRichMenuPageState::rename()
{
    QFETCH(bool, inUse);
    QFETCH(QStringList, requests);
    QFETCH(QString, notice);
    QFETCH(bool, dirty);
    QString name = u"春季"_s;
    // A PUT stores the body's name. Every other request lists group 7 under the latest stored
    // name, as default only when inUse.
    m_worker = [&](const Canned::Request &r) {
        if (r.method == "PUT") {
            name = QJsonDocument::fromJson(r.body).object().value(u"name"_s).toString();
            return ok();
        }
        RichMenuGroup g = saved();
        g.name = name;
        return Canned::Response::json(200, listJson({g}, inUse ? std::optional<qint64>(7) : std::nullopt));
    };
    auto *state = makeState();
    std::optional<bool> loaded;
    state->load(std::nullopt, false, [&loaded](bool ok) { loaded = ok; });
    QVERIFY(QTest::qWaitFor([&] { return loaded.has_value(); }, kWaitMs));
    // locked() follows whether group 7 is the default.
    QCOMPARE(state->locked(), inUse);
    m_server->clearRequests();
    QSignalSpy notices(state, &RichMenuPageState::noticed);

    state->renameGroup();
    kit::AppDialog *ask = openDialog();
    QVERIFY(ask);
    auto *view = ask->findChild<richmenu::RmRenameView *>();
    // Entered with spaces around it. The name used is "夏季", trimmed.
    view->edit()->setText(u"  夏季  "_s);
    view->submit();
    QVERIFY(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(log().filter(u"rich-menu"_s), requests, kWaitMs);
    QCOMPARE(notices.at(0).at(0).toString(), notice);
    // In use, the name comes with the reload, which is read off the UI thread
    // after the stand-in has logged the request.
    QTRY_COMPARE_WITH_TIMEOUT(state->group()->name, u"夏季"_s, kWaitMs);
    QCOMPARE(state->dirty(), dirty);
}

void TestRichMenuPageState::rollback_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<qint64>("open");
    // Each row gives whether the open group has edits and the id expected open after the rollback.
    // With edits the draft stays open, and dirty() stays true.
    QTest::newRow("unsaved edits: the open group stays") << true << qint64(5);
    QTest::newRow("no edits: the menu in use opens") << false << qint64(3);
}

void TestRichMenuPageState::rollback()
{
    QFETCH(bool, edited);
    QFETCH(qint64, open);
    RichMenuGroup draft = saved();
    draft.id = 5;
    RichMenuGroup inUse = saved();
    RichMenuGroup archived = saved();
    archived.id = 3;
    bool rolledBack = false;
    // Any POST marks the rollback done. The default moves from group 7 to group 3.
    m_worker = [&](const Canned::Request &r) {
        if (r.method == "POST") {
            rolledBack = true;
            return ok();
        }
        return Canned::Response::json(200, listJson({draft, inUse, archived}, rolledBack ? 3 : 7));
    };
    auto *state = makeState();
    std::optional<bool> loaded;
    // Opens the draft, group 5.
    state->load(5, false, [&loaded](bool ok) { loaded = ok; });
    QVERIFY(QTest::qWaitFor([&] { return loaded.has_value(); }, kWaitMs));
    if (edited)
        state->updateGroup([](const RichMenuGroup &g) { return g.copyWith({.name = u"改過"_s}); });
    m_server->clearRequests();

    state->rollback();
    kit::AppDialog *ask = openDialog();
    QVERIFY(ask);
    // Pressing the confirmation button starts the rollback.
    press(ask, u"還原"_s);
    // The wait ends once the reload has applied the new default and the runner is idle.
    QVERIFY(QTest::qWaitFor([&] { return state->defaultGroupId() == 3 && !state->busy(); }, kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(log().filter(u"rich-menu"_s),
                              (QStringList{u"POST /v1/rich-menu-groups/rollback"_s, u"GET /v1/rich-menu-groups"_s}),
                              kWaitMs);
    // Without edits the state switches to the newly used group 3. With edits, group 5 stays open
    // and still dirty.
    QCOMPARE(state->group()->id, std::optional<qint64>(open));
    QCOMPARE(state->dirty(), edited);
}

// The same flows run against the Worker in m_standin from an empty database. The ids therefore
// start at 1, and its own request log is read back.
void TestRichMenuPageState::publishNewGroupOnStandin()
{
    // The stand-in's own Worker, from no menus.
    QVERIFY(m_standin->sql(u"DELETE FROM rich_menu_images; DELETE FROM rich_menus; DELETE FROM rich_menu_groups; "
                           "DELETE FROM sqlite_sequence WHERE name IN ('rich_menus', 'rich_menu_groups'); "
                           "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'rich_menu_log', "
                           "'rich_menu_default', 'rich_menu_tests')"_s));
    // Clears the switches entry when the test ends, including an early return after a failed
    // check, so the publish failure set below does not outlive this test.
    const auto restore = qScopeGuard([this] {
        (void)m_standin->removeKv(u"switches"_s);
    });
    // Reads the Worker's rich_menu_log entry, a JSON array of lines. It keeps the first two
    // space-separated fields of each: method and path.
    const auto standinLog = [this] {
        QStringList lines;
        const auto text =
            m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'rich_menu_log'"_s);
        for (const QJsonValue &v : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
            lines << v.toString().section(u' ', 0, 1);
        return lines;
    };
    // The API now goes through the member's controller instead of the canned server.
    m_api = std::make_unique<WorkerApi>(m_owner.controller.get());
    auto *state = makeState();
    QSignalSpy notices(state, &RichMenuPageState::noticed);
    RichMenuGroup fresh;
    fresh.name = u"開幕選單"_s;
    fresh.pages = {page(std::nullopt, u"k1"_s, u"一"_s, false), page(std::nullopt, u"k2"_s, u"二"_s, false)};
    // The bytes begin with the PNG file signature plus 'p'. Each page then appends its own byte so
    // every upload differs.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "p";
    state->open(fresh, false, {{u"k1"_s, png + '1', u"image/png"_s}, {u"k2"_s, png + '2', u"image/png"_s}});

    // Saved first (created, pictures uploaded), then asked, then published.
    state->publish();
    QVERIFY(QTest::qWaitFor([&] { return openDialog() != nullptr; }, kWaitMs));
    QCOMPARE(state->group()->id, std::optional<qint64>(1));
    QVERIFY(!state->dirty());
    press(openDialog(), u"發布 2 頁"_s);
    QVERIFY(QTest::qWaitFor([&] { return state->defaultGroupId() == 1 && !state->busy(); }, kWaitMs));
    QCOMPARE(standinLog(), (QStringList{u"POST /v1/rich-menu-groups"_s, u"PUT /v1/rich-menus/1/image"_s,
                                       u"PUT /v1/rich-menus/2/image"_s, u"GET /v1/rich-menu-groups"_s,
                                       u"POST /v1/rich-menu-groups/1/publish"_s, u"GET /v1/rich-menu-groups"_s}));
    // The save's notice comes before the publish notice.
    QCOMPARE(notices.at(0).at(0).toString(), u"已儲存草稿"_s);
    QCOMPARE(notices.at(1).at(0).toString(), u"已發布！顧客重新打開聊天室就會看到新選單"_s);
    QVERIFY(state->locked());

    // The Worker refuses to delete the menu in use.
    state->deleteGroup();
    // Confirms the delete. The Worker refuses it because the group is in use.
    press(openDialog(), u"刪除"_s);
    QVERIFY(QTest::qWaitFor([&] { return notices.size() == 3 && !state->busy(); }, kWaitMs));
    QCOMPARE(notices.at(2).at(0).toString(), u"這是目前顧客看到的選單，不能刪除。請先發布或還原其他選單。"_s);
    // After the refusal, group 1 is still open.
    QCOMPARE(state->group()->id, std::optional<qint64>(1));

    // LINE refuses the next publish: its words in the dialog.
    QVERIFY(m_standin->setSwitches(R"({"rich_menu_publish":422})"));
    // A copy of fresh: no id and the same local keys k1 and k2, with new pictures, so it opens as
    // another unsaved group.
    RichMenuGroup second = fresh;
    second.name = u"第二版"_s;
    state->open(second, false, {{u"k1"_s, png + '3', u"image/png"_s}, {u"k2"_s, png + '4', u"image/png"_s}});
    state->publish();
    QVERIFY(QTest::qWaitFor([&] { return openDialog() != nullptr; }, kWaitMs));
    press(openDialog(), u"發布 2 頁"_s);
    QVERIFY(QTest::qWaitFor([&] { return lineRefusal() != nullptr; }, kWaitMs));
    QCOMPARE(lineRefusal()->findChild<QLabel *>(u"lineErrorMessage"_s)->text(),
             u"The image size does not match the size of the rich menu"_s);
    // Closing the refusal dialog ends the operation.
    press(lineRefusal(), u"知道了"_s);
    QVERIFY(QTest::qWaitFor([&] { return !state->busy(); }, kWaitMs));
    // The failed publish leaves group 1 as default.
    QCOMPARE(state->defaultGroupId(), std::optional<qint64>(1));
}

// QTEST_MAIN builds the application and runs every private slot in declaration order, with init
// and cleanup around each test function.
QTEST_MAIN(TestRichMenuPageState)
#include "tst_richmenu_page_state.moc"
