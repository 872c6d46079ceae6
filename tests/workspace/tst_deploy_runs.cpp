// The Cloudflare grant and deployment runs of the workspace controller:
// against the stand-in (grant approved over HTTP as a browser would), and
// against a canned account server for the answers the stand-in never gives.
// Waits run on a test clock, so nothing here sleeps through a cadence.
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "models/cf_account.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "web_address_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace core;
using models::CfAccount;
using testsupport::CannedHttpServer;
using testsupport::browserGet;
using testsupport::runUntil;
using Response = CannedHttpServer::Response;

namespace {

// Real-time limit in milliseconds for waits on network replies and callbacks.
constexpr int kWaitMs = 20000;

QByteArray toBytes(const QJsonObject &object)
{
    // Compact form, as the canned server's body bytes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Response ok(QJsonObject object)
{
    // Every success answer carries ok:true and status 200.
    object.insert(u"ok"_s, true);
    return Response::json(200, toBytes(object));
}

QJsonObject step(const QString &key, const QString &status, const QString &detail = {})
{
    // The label repeats the key, so a test names a step only once.
    return {{u"key"_s, key}, {u"label"_s, key}, {u"status"_s, status}, {u"detail"_s, detail}};
}

QJsonObject run(const QString &status, const QJsonArray &steps = {}, const QString &id = u"run_1"_s)
{
    // Error and trace id are empty strings; the id defaults to run_1.
    return {{u"id"_s, id}, {u"status"_s, status}, {u"error"_s, u""_s}, {u"trace_id"_s, u""_s}, {u"steps"_s, steps}};
}

} // namespace

class TestDeployRuns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void testClockTimers();
    void accountRecords_data();
    void accountRecords();
    // against the stand-in
    void grantAndDeploy();
    void reconnectAfterRefusedDeploy();
    void grantExpiresOrIsCancelled();
    void failedRunResumes();
    void runStaysWithItsShop();
    // against canned servers
    void grantAnswers();
    void grantTimesOutOn901stTick();
    void onlyWebAuthorizeAddresses_data();
    void onlyWebAuthorizeAddresses();
    void deployNeedsGrant();
    void networkRetries_data();
    void networkRetries();
    void verifyCadence();
    void finishSwitchReloads();

private:
    std::unique_ptr<WorkspaceController> standinController(const QString &shop);
    std::unique_ptr<WorkspaceController> cannedController(const QJsonObject &workspace);
    void resetDraft(const QString &shop);
    QString grant(WorkspaceController &c, const QString &action);
    // How many requests the canned server has recorded for a route.
    int sent(const QString &route) const;

    // Started once in initTestCase and kept for the whole test case.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Reused by every test; init resets its time.
    TestClock m_clock;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<CannedHttpServer> m_canned;
    // Keyed by request route; the handler looks routes up per request, so routes added after the
    // server started still answer.
    QHash<QString, std::function<Response(const CannedHttpServer::Request &)>> m_routes;
};

void TestDeployRuns::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    // A start failure fails initTestCase, and with it every test.
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestDeployRuns::cleanupTestCase()
{
    m_standin.reset();
}

void TestDeployRuns::init()
{
    // Each test starts its clock at the current real time.
    m_clock.setNow(QDateTime::currentDateTime());
    m_routes.clear();
    m_canned = std::make_unique<CannedHttpServer>();
    QVERIFY(m_canned->listen());
    m_canned->setHandler([this](const CannedHttpServer::Request &request) {
        const auto route = m_routes.value(request.route());
        // Any route no test registered gets a 404 with ok:false.
        return route ? route(request) : Response::json(404, R"({"ok":false,"error":"no_route","message":"no route"})");
    });
}

void TestDeployRuns::cleanup()
{
    // Test controllers are locals and already gone; the session goes before the server it talked
    // to.
    m_session.reset();
    m_canned.reset();
}

std::unique_ptr<WorkspaceController> TestDeployRuns::standinController(const QString &shop)
{
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
    const QString signedIn = m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword());
    // Failures here only warn, so the calling test's own checks report what went wrong.
    if (!signedIn.isEmpty())
        qWarning("sign-in failed: %s", qPrintable(signedIn));
    // The result is ignored; tests that depend on the shop check the workspace themselves.
    m_session->select(shop);
    auto c = std::make_unique<WorkspaceController>(&m_session->auth());
    bool done = false;
    c->load(nullptr, [&] { done = true; });
    // The controller is returned even if loading timed out.
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
        qWarning("the workspace did not load");
    return c;
}

std::unique_ptr<WorkspaceController> TestDeployRuns::cannedController(const QJsonObject &workspace)
{
    const QJsonObject me = testsupport::meWithoutShops();
    // The me route is always replaced, while a workspace route a test set beforehand is kept.
    m_routes.insert(u"me"_s, [me](const auto &) { return Response::json(200, toBytes(me)); });
    if (!m_routes.contains(u"workspace"_s))
        m_routes.insert(u"workspace"_s, [workspace](const auto &) { return ok({{u"workspace"_s, workspace}}); });
    m_session = std::make_unique<testsupport::Session>(m_canned->baseUrl(), &m_clock);
    // A stored token lets the session start without a sign-in. The controller is returned
    // unloaded, so tests needing a workspace call load themselves.
    const QString started = m_session->start(u"sess"_s);
    if (!started.isEmpty())
        qWarning("canned session did not start: %s", qPrintable(started));
    return std::make_unique<WorkspaceController>(&m_session->auth());
}

void TestDeployRuns::resetDraft(const QString &shop)
{
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'draft', cf_account_id = NULL, cf_account_name = NULL, "
                           "worker_version = NULL, deployed_at = NULL WHERE id = "_s
                           + shop));
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = "_s + shop));
}

// Starts a grant and acts on the stand-in's page like a browser; the address given.
QString TestDeployRuns::grant(WorkspaceController &c, const QString &action)
{
    // Outer empty means no callback yet; inner empty means the grant could not be started.
    std::optional<std::optional<QString>> address;
    c.startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    // An empty return means the grant did not start or the page request failed.
    if (!QTest::qWaitFor([&] { return address.has_value(); }, kWaitMs) || !*address)
        return {};
    // The address already has a query string (auth=...), so the action is appended with &.
    if (browserGet(**address + u"&do="_s + action) != 200)
        return {};
    return **address;
}

int TestDeployRuns::sent(const QString &route) const
{
    int n = 0;
    for (const auto &request : m_canned->requests())
        n += request.route() == route ? 1 : 0;
    return n;
}

// ---- the clock's timers

void TestDeployRuns::testClockTimers()
{
    // Starts at 1000 s; the timers below fall due at 1000, 1500 (started by a), 2000 (stopped) and
    // 3000 ms from now, plus 100 ms for one whose context object dies.
    TestClock clock(QDateTime::fromSecsSinceEpoch(1000));
    QObject owner;
    QStringList fired;
    clock.singleShot(3000, &owner, [&] { fired << u"c"_s; });
    clock.singleShot(1000, &owner, [&] {
        fired << u"a"_s;
        // Started while firing and due within the same advance: fires too.
        clock.singleShot(500, &owner, [&] { fired << u"b"_s; });
    });
    QPointer<ClockTimer> stopped = clock.singleShot(2000, &owner, [&] { fired << u"never"_s; });
    stopped->stop();
    {
        QObject gone;
        clock.singleShot(100, &gone, [&] { fired << u"gone"_s; });
    }
    // Only c and a are pending: the stopped timer and the one whose context was destroyed no
    // longer count.
    QCOMPARE(clock.pendingTimers(), 2);
    QCOMPARE(clock.nextDueMs(), 1000);
    // Advancing 2000 ms fires a at 1000 and b at 1500 but not c at 3000, and moves the clock to
    // 1002 s.
    clock.advanceMs(2000);
    QCOMPARE(fired, QStringList({u"a"_s, u"b"_s}));
    QCOMPARE(clock.now().toSecsSinceEpoch(), 1002);
    // advance takes seconds: 1003 s passes c's due time.
    clock.advance(1);
    QCOMPARE(fired, QStringList({u"a"_s, u"b"_s, u"c"_s}));
    QCOMPARE(clock.pendingTimers(), 0);
    QCOMPARE(clock.nextDueMs(), -1);

    // Stepping to the next timer fires what falls due then, and no later one.
    clock.singleShot(900, &owner, [&] { fired << u"f"_s; });
    // d and e share a due time, so they fire together in the order they were started.
    clock.singleShot(700, &owner, [&] { fired << u"d"_s; });
    clock.singleShot(700, &owner, [&] { fired << u"e"_s; });
    QVERIFY(clock.advanceToNext());
    QCOMPARE(fired, QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    // From 1 003 000 ms the first step lands at +700; f is due 200 ms later, at 1 003 900.
    QCOMPARE(clock.now().toMSecsSinceEpoch(), 1'003'700);
    QCOMPARE(clock.nextDueMs(), 200);
    QVERIFY(clock.advanceToNext());
    QCOMPARE(fired.last(), u"f"_s);
    // With nothing pending, advanceToNext returns false and leaves the time at f's.
    QVERIFY(!clock.advanceToNext());
    QCOMPARE(clock.now().toMSecsSinceEpoch(), 1'003'900);

    // The computer's clock: real timers with the same rules.
    Clock *system = Clock::system();
    QStringList real;
    system->singleShot(30, &owner, [&] { real << u"late"_s; });
    system->singleShot(5, &owner, [&] { real << u"early"_s; });
    QPointer<ClockTimer> off = system->singleShot(10, &owner, [&] { real << u"stopped"_s; });
    QVERIFY(off->active());
    off->stop();
    // Deleted before its 10 ms elapse, so its callback must not run.
    auto *gone = new QObject;
    system->singleShot(10, gone, [&] { real << u"gone"_s; });
    delete gone;
    QTRY_COMPARE(real, QStringList({u"early"_s, u"late"_s}));
    // Waits past the latest due time to show nothing else fires afterwards.
    QTest::qWait(30);
    QCOMPARE(real, QStringList({u"early"_s, u"late"_s}));
    QVERIFY(owner.findChildren<ClockTimer *>().isEmpty());  // each went once done
}

// ---- account records

void TestDeployRuns::accountRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("countLabel");  // "-" for none
    // oa_max is absent, so it defaults to 5.
    QTest::newRow("number id") << QByteArray(R"({"id":42,"name":"A","oa_count":2})") << u"42"_s << qint64(5)
                               << u"已有 2 個官方帳號（上限 5）"_s;
    // An oa_max of 0 reads as 1, and a text count is parsed.
    QTest::newRow("max 0 is 1") << QByteArray(R"({"id":"x","oa_max":0,"oa_count":"1"})") << u"x"_s << qint64(1)
                                << u"已有 1 個官方帳號（上限 1）"_s;
    // 150 is held at 99; with no oa_count there is no count label.
    QTest::newRow("max 150 is 99") << QByteArray(R"({"id":"x","oa_max":150})") << u"x"_s << qint64(99) << u"-"_s;
    // A missing id gives an empty id and the max defaults to 5.
    QTest::newRow("missing everything") << QByteArray(R"({"name":null})") << QString() << qint64(5) << u"-"_s;
    // Text with spaces around the number still parses.
    QTest::newRow("text max") << QByteArray(R"({"id":"y","oa_max":" 7 ","oa_count":7})") << u"y"_s << qint64(7)
                              << u"已有 7 個官方帳號（上限 7）"_s;
}

void TestDeployRuns::accountRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(qint64, max);
    QFETCH(QString, countLabel);
    const CfAccount a = CfAccount::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(a.id, id);
    QCOMPARE(a.oaMax, max);
    QCOMPARE(a.countLabel().value_or(u"-"_s), countLabel);
    // The full-account label is built from oaMax alone.
    QCOMPARE(a.fullLabel(), u"已滿 "_s + QString::number(max) + u" 個，請改用其他 Cloudflare 帳號"_s);
}

// ---- against the stand-in

// A deployment the account server refused leaves its error until the owner
// connects Cloudflare again; the new grant's authorisation ends it.
void TestDeployRuns::reconnectAfterRefusedDeploy()
{
    resetDraft(u"2"_s);
    auto c = standinController(u"2"_s);
    QVERIFY(!grant(*c, u"approve"_s).isEmpty());
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() == u"authorized"_s; }));
    bool finished = false;
    // An account id the grant never offered, so the deployment is refused and lands in error().
    c->deploy(u"not-offered"_s, false, nullptr, [&] { finished = true; });
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QVERIFY(c->error());

    // The second grant's authorisation must clear that error without a new deploy.
    QVERIFY(!grant(*c, u"approve"_s).isEmpty());
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() == u"authorized"_s; }));
    QVERIFY2(!c->error(), qPrintable(c->error().value_or(QString())));
}

void TestDeployRuns::grantAndDeploy()
{
    resetDraft(u"2"_s);
    auto c = standinController(u"2"_s);
    QVERIFY(c->workspace());
    QCOMPARE(c->workspace()->status, u"draft"_s);

    std::optional<std::optional<QString>> address;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
    QVERIFY(address->has_value());
    QVERIFY((*address)->startsWith(m_standin->baseUrl() + u"/cf_authorize.php?auth="_s));
    QCOMPARE(c->cfState(), u"waiting"_s);
    QVERIFY(c->cfAuthId());
    // Starting the grant leaves exactly one timer: the first status poll, kCfPollMs away.
    QCOMPARE(m_clock.nextDueMs(), WorkspaceController::kCfPollMs);

    // A check before the grant reads "pending" and changes nothing.
    m_clock.advance(2);
    // Real time for the poll's reply to arrive.
    QTest::qWait(300);
    QCOMPARE(c->cfState(), u"waiting"_s);
    QCOMPARE(browserGet(**address + u"&do=approve"_s), 200);
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() != u"waiting"_s; }));
    QCOMPARE(c->cfState(), u"authorized"_s);
    // With the grant settled, no poll timer remains.
    QCOMPARE(m_clock.pendingTimers(), 0);  // polling stopped
    const auto accounts = c->cfAccounts();
    QCOMPARE(accounts.size(), 3);
    QCOMPARE(accounts.at(0).name, u"林美玲的 Cloudflare 帳號"_s);
    QCOMPARE(accounts.at(0).oaCount, std::optional<qint64>(2));
    // The third account is at its limit, count equal to max.
    QCOMPARE(accounts.at(2).oaCount, std::optional<qint64>(accounts.at(2).oaMax));  // the full one

    QSignalSpy changed(c.get(), &WorkspaceController::changed);
    bool finished = false;
    // The middle account, one that has room.
    c->deploy(accounts.at(1).id, false, nullptr, [&] { finished = true; });
    QVERIFY(c->deploying());
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QVERIFY2(!c->error(), qPrintable(c->error().value_or(QString())));
    QVERIFY(!c->deploying());
    QVERIFY(c->run());
    QCOMPARE(c->run()->status, u"succeeded"_s);
    QCOMPARE(c->run()->doneCount(), c->run()->steps.size());
    QCOMPARE(c->cfState(), u"idle"_s);
    QVERIFY(!c->cfAuthId());
    // Each run step update emits changed, so a full run signals several times.
    QVERIFY(changed.size() > 5);
    // Reloaded: the new Worker's address and version, and its status answers.
    QVERIFY(c->workspace()->deployed());
    QCOMPARE(c->workspace()->cfAccountName, accounts.at(1).name);
    QCOMPARE(c->workspace()->workerUrl, std::optional<QString>(m_standin->baseUrl() + u"/w/2"_s));
    QCOMPARE(c->workspace()->workerVersion, std::optional<QString>(c->workspace()->latestWorkerVersion));
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud().has_value(), kWaitMs);
    QVERIFY2(c->cloud()->ok, qPrintable(c->cloud()->message.value_or(QString())));
}

void TestDeployRuns::grantExpiresOrIsCancelled()
{
    auto c = standinController(u"1"_s);
    QVERIFY(!grant(*c, u"expire"_s).isEmpty());
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() != u"waiting"_s; }));
    QCOMPARE(c->cfState(), u"expired"_s);
    QCOMPARE(c->cfError(), u"Cloudflare 授權已過期，請重新連接"_s);
    QCOMPARE(m_clock.pendingTimers(), 0);

    // Cancelling a wait stops the poll and leaves no error; the id stays.
    std::optional<std::optional<QString>> address;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
    // One pending timer: the next poll of the new grant.
    QCOMPARE(m_clock.pendingTimers(), 1);
    c->cancelCf();
    QCOMPARE(c->cfState(), u"idle"_s);
    QCOMPARE(c->cfError(), QString());
    QVERIFY(c->cfAuthId());
    QCOMPARE(m_clock.pendingTimers(), 0);
    // An approval after the cancel is not picked up.
    QCOMPARE(browserGet(**address + u"&do=approve"_s), 200);
    // Ten seconds would cover several polls had any been left running.
    m_clock.advance(10);
    QTest::qWait(200);
    QCOMPARE(c->cfState(), u"idle"_s);
    // Cancelling with a reason records a failure carrying that reason.
    c->cancelCf(u"不要了"_s);
    QCOMPARE(c->cfState(), u"failed"_s);
    QCOMPARE(c->cfError(), u"不要了"_s);

    // Disposing the controller stops a wait too.
    address.reset();
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
    // dispose must drop the poll timer, or it would fire into a disposed controller.
    c->dispose();
    QCOMPARE(m_clock.pendingTimers(), 0);
}

void TestDeployRuns::failedRunResumes()
{
    resetDraft(u"2"_s);
    auto c = standinController(u"2"_s);
    QVERIFY(!grant(*c, u"approve_fail"_s).isEmpty());
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() == u"authorized"_s; }));
    bool finished = false;
    c->deploy(c->cfAccounts().first().id, false, nullptr, [&] { finished = true; });
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QVERIFY(!c->error());  // a failed run is not an error of the drive
    QVERIFY(c->run()->failed());
    QVERIFY(!c->run()->traceId.isEmpty());
    QVERIFY(!c->run()->error.isEmpty());
    const auto help = c->run()->helpUrl();
    QVERIFY(help);
    QVERIFY(help->startsWith(m_standin->baseUrl()));
    QCOMPARE(c->workspace()->status, u"draft"_s);
    QCOMPARE(c->cfState(), u"authorized"_s);  // only a success drops the grant

    finished = false;
    // resume continues the failed run rather than starting a new one.
    c->resume(nullptr, [&] { finished = true; });
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QVERIFY2(!c->error(), qPrintable(c->error().value_or(QString())));
    QVERIFY(c->run()->succeeded());
    QVERIFY(c->workspace()->deployed());
    QCOMPARE(c->cfState(), u"idle"_s);
    // Resuming a run that did not fail is refused and lands in error().
    finished = false;
    c->resume(nullptr, [&] { finished = true; });
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QCOMPARE(c->error(), std::optional<QString>(u"這次部署沒有失敗，不需要繼續"_s));
}

// A shop switch in the middle of a run: the run goes on for the shop it
// started for, and the other shop is left alone.
void TestDeployRuns::runStaysWithItsShop()
{
    resetDraft(u"2"_s);
    auto c = standinController(u"2"_s);
    QVERIFY(!grant(*c, u"approve"_s).isEmpty());
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() == u"authorized"_s; }));
    bool finished = false;
    c->deploy(c->cfAccounts().first().id, false, nullptr, [&] { finished = true; });
    // A real-time wait: the run must be seen running before the switch.
    QTRY_VERIFY_WITH_TIMEOUT(c->run() && c->run()->status == u"running"_s, kWaitMs);
    QVERIFY(!finished);
    const QString runId = c->run()->id;
    // Switching the session to shop 1 while shop 2's run is still going.
    QCOMPARE(m_session->select(u"1"_s), QString());
    QVERIFY(runUntil(m_clock, [&] { return finished; }));
    QVERIFY2(!c->error(), qPrintable(c->error().value_or(QString())));
    QCOMPARE(m_standin->sqlText(u"SELECT status FROM workspaces WHERE id = 2"_s), std::optional<QString>(u"deployed"_s));
    const auto lastRun = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 2 AND name = 'last_run'"_s);
    QVERIFY(lastRun);
    const QJsonObject stored = QJsonDocument::fromJson(lastRun->toUtf8()).object();
    QCOMPARE(stored.value(u"id"_s).toString(), runId);
    QCOMPARE(stored.value(u"status"_s).toString(), u"succeeded"_s);
    // Shop 1 got no run record from the switch.
    QVERIFY(!m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'last_run'"_s));
}

// ---- against canned servers

void TestDeployRuns::grantAnswers()
{
    QJsonObject status{{u"status"_s, u"authorized"_s}, {u"accounts"_s, QJsonArray()}};
    m_routes.insert(u"cf_start"_s, [this](const auto &) {
        return ok({{u"auth_id"_s, u"a1"_s}, {u"authorize_url"_s, QString(m_canned->baseUrl() + u"/grant"_s)}});
    });
    // status is captured by reference, so each reassignment below changes the next answer; only
    // auth id a1 gets one.
    m_routes.insert(u"cf_status"_s, [&status](const auto &request) {
        if (request.query().queryItemValue(u"auth"_s) != u"a1"_s)
            return Response::json(400, R"({"ok":false})");
        return ok(status);
    });
    auto c = cannedController(QJsonObject{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}, {u"status"_s, u"draft"_s}});
    // A failed QVERIFY inside this lambda returns from the lambda only; the failure is still
    // recorded, but the test goes on.
    const auto start = [&] {
        std::optional<std::optional<QString>> address;
        c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
        QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
        QVERIFY(runUntil(m_clock, [&] { return c->cfState() != u"waiting"_s; }));
    };
    // No account at all.
    start();
    QCOMPARE(c->cfState(), u"failed"_s);
    QCOMPARE(c->cfError(), u"授權中沒有可用的 Cloudflare 帳號"_s);
    QCOMPARE(m_clock.pendingTimers(), 0);
    // Only objects with an id count; a number id becomes text.
    status.insert(u"accounts"_s, QJsonArray{7, QJsonObject{{u"name"_s, u"無編號"_s}},
                                            QJsonObject{{u"id"_s, 42}, {u"name"_s, u"有編號"_s}}});
    start();
    QCOMPARE(c->cfState(), u"authorized"_s);
    QCOMPARE(c->cfAccounts().size(), 1);
    QCOMPARE(c->cfAccounts().first().id, u"42"_s);
    // A refusal with a reason, and one without.
    status = {{u"status"_s, u"denied"_s}, {u"error"_s, u"使用者拒絕"_s}};
    start();
    QCOMPARE(c->cfState(), u"failed"_s);
    QCOMPARE(c->cfError(), u"使用者拒絕"_s);
    // An empty error string falls back to the controller's own expiry message.
    status = {{u"status"_s, u"expired"_s}, {u"error"_s, u""_s}};
    start();
    QCOMPARE(c->cfState(), u"expired"_s);
    QCOMPARE(c->cfError(), u"授權未完成"_s);
    // A failed start shows the server's text and starts no poll.
    m_routes.insert(u"cf_start"_s, [](const auto &) {
        return Response::json(409, R"({"ok":false,"error":"cf_not_ready","message":"尚未設定"})");
    });
    std::optional<std::optional<QString>> address;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
    QVERIFY(!address->has_value());
    QCOMPARE(c->cfState(), u"failed"_s);
    QCOMPARE(c->cfError(), u"尚未設定"_s);
    QCOMPARE(m_clock.pendingTimers(), 0);
}

void TestDeployRuns::grantTimesOutOn901stTick()
{
    m_routes.insert(u"cf_start"_s, [this](const auto &) {
        return ok({{u"auth_id"_s, u"a1"_s}, {u"authorize_url"_s, QString(m_canned->baseUrl() + u"/grant"_s)}});
    });
    // Checks that fail change nothing.
    int checks = 0;
    // Every third check answers 500; checks counts each request, failed or not.
    m_routes.insert(u"cf_status"_s, [&checks](const auto &) {
        ++checks;
        if (checks % 3 == 0)
            return Response::json(500, "oops");
        return ok({{u"status"_s, u"pending"_s}});
    });
    auto c = cannedController(QJsonObject{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}});
    std::optional<std::optional<QString>> address;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QTRY_VERIFY_WITH_TIMEOUT(address.has_value(), kWaitMs);
    // Ten steps of 180 s make 1800 s, which at two-second polls is 900 ticks; the short real wait
    // lets replies land between steps.
    for (int i = 0; i < 10; ++i) {
        m_clock.advance(180);
        QTest::qWait(20);
    }
    QCOMPARE(c->cfState(), u"waiting"_s);  // 1800 s: the 900th tick asked once more
    m_clock.advance(1);
    QCOMPARE(c->cfState(), u"waiting"_s);
    m_clock.advance(1);  // 1802 s: the 901st tick
    QCOMPARE(c->cfState(), u"failed"_s);
    QCOMPARE(c->cfError(), u"授權逾時，請重新連接"_s);
    QCOMPARE(m_clock.pendingTimers(), 0);
    // Each of the 900 ticks asked once, answered or not; the 901st timed out instead of asking.
    // The longer real-time limit covers replies still in flight.
    QTRY_COMPARE_WITH_TIMEOUT(checks, 900, 60000);
}

void TestDeployRuns::onlyWebAuthorizeAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    // The rows come from a shared helper that lists addresses and whether each is accepted.
    testsupport::addWebAddressRows();
}

void TestDeployRuns::onlyWebAuthorizeAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    m_routes.insert(u"cf_start"_s,
                    [address](const auto &) { return ok({{u"auth_id"_s, u"a1"_s}, {u"authorize_url"_s, address}}); });
    auto c = cannedController(QJsonObject{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}});
    std::optional<std::optional<QString>> given;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { given = a; });
    QTRY_VERIFY_WITH_TIMEOUT(given.has_value(), kWaitMs);
    QCOMPARE(given->has_value(), accepted);
    QCOMPARE(c->cfState(), accepted ? u"waiting"_s : u"failed"_s);
    // An accepted address starts the one poll timer; a refused one starts none.
    QCOMPARE(m_clock.pendingTimers(), accepted ? 1 : 0);
    if (!accepted)
        QCOMPARE(c->cfError(), u"授權網址無效，請聯絡客服"_s);
}

void TestDeployRuns::deployNeedsGrant()
{
    // The route would answer if asked; the test checks that it never is.
    m_routes.insert(u"deploy_start"_s, [](const auto &) { return ok({{u"run"_s, run(u"running"_s)}}); });
    auto c = cannedController(QJsonObject{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}});
    QSignalSpy changed(c.get(), &WorkspaceController::changed);
    bool finished = false;
    // No grant was made, so deploy finishes at once without a request.
    c->deploy(u"acc"_s, false, nullptr, [&] { finished = true; });
    QTRY_VERIFY(finished);
    QVERIFY(!c->deploying());
    QCOMPARE(sent(u"deploy_start"_s), 0);
    QCOMPARE(changed.size(), 0);
    // Both are called without callbacks and must send nothing either.
    c->resume();
    c->continueRun();
    QTest::qWait(50);
    QCOMPARE(sent(u"deploy_resume"_s) + sent(u"deploy_step"_s), 0);
}

void TestDeployRuns::networkRetries_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("five in a row") << 5 << true;
    QTest::newRow("six in a row") << 6 << false;
}

void TestDeployRuns::networkRetries()
{
    QFETCH(int, dropped);
    QFETCH(bool, succeeds);
    m_routes.insert(u"cf_start"_s, [this](const auto &) {
        return ok({{u"auth_id"_s, u"a1"_s}, {u"authorize_url"_s, QString(m_canned->baseUrl() + u"/grant"_s)}});
    });
    // The grant is authorised on the first poll with a single account, acc.
    m_routes.insert(u"cf_status"_s, [](const auto &) {
        return ok({{u"status"_s, u"authorized"_s}, {u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"acc"_s}}}}});
    });
    QString startBody;
    // startBody keeps the last deploy_start body for the checks below.
    m_routes.insert(u"deploy_start"_s, [&startBody](const auto &request) {
        startBody = QString::fromUtf8(request.body);
        return ok({{u"run"_s, run(u"running"_s, {step(u"worker"_s, u"pending"_s)})}});
    });
    int steps = 0;
    m_routes.insert(u"deploy_step"_s, [&](const auto &) {
        ++steps;
        // The first step call answers running; calls 2 to 1 + dropped get 502s. With 5 dropped the
        // 7th call succeeds; with 6 the controller stops after the 7th, the sixth failure in a
        // row.
        if (steps == 1)
            return ok({{u"run"_s, run(u"running"_s, {step(u"worker"_s, u"running"_s)})}});
        if (steps <= 1 + dropped) {
            // A gateway's error page: a transport failure, not a refusal.
            Response r = Response::json(502, "<html>bad gateway</html>");
            r.contentType = "text/html";
            return r;
        }
        return ok({{u"run"_s, run(u"succeeded"_s, {step(u"worker"_s, u"done"_s)})}});
    });
    const QJsonObject ws{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}, {u"status"_s, u"draft"_s}};
    auto c = cannedController(ws);
    std::optional<std::optional<QString>> address;
    c->startCf(nullptr, [&](const std::optional<QString> &a) { address = a; });
    QVERIFY(runUntil(m_clock, [&] { return c->cfState() == u"authorized"_s; }));
    bool finished = false;
    const QDateTime started = m_clock.now();
    c->deploy(u"acc"_s, false, nullptr, [&] { finished = true; });
    QVERIFY(runUntil(m_clock, [&] { return finished; }, 60000));
    const QJsonObject body = QJsonDocument::fromJson(startBody.toUtf8()).object();
    QCOMPARE(body.value(u"auth_id"_s).toString(), u"a1"_s);
    QCOMPARE(body.value(u"account_id"_s).toString(), u"acc"_s);
    // With false as the second deploy argument the body carries no switch_account key.
    QVERIFY(!body.contains(u"switch_account"_s));
    QCOMPARE(steps, succeeds ? dropped + 2 : dropped + 1);
    // 0.3 s after the first answer, then 3 s before each retry.
    QCOMPARE(started.msecsTo(m_clock.now()), 300 + qint64(succeeds ? dropped : dropped - 1) * 3000);
    if (succeeds) {
        QVERIFY2(!c->error(), qPrintable(c->error().value_or(QString())));
        QVERIFY(c->run()->succeeded());
    } else {
        QVERIFY(c->error());
        // On giving up, the run keeps the last status read.
        QCOMPARE(c->run()->status, u"running"_s);  // kept as last read
    }
    QVERIFY(!c->deploying());
}

void TestDeployRuns::verifyCadence()
{
    QList<QJsonObject> answers{
        run(u"running"_s, {step(u"verify"_s, u"pending"_s)}),
        run(u"running"_s, {step(u"verify"_s, u"pending"_s, u"等待上線"_s)}),
        run(u"failed"_s, {step(u"verify"_s, u"failed"_s, u"沒有上線"_s)}),
    };
    m_routes.insert(u"deploy_step"_s, [&answers](const auto &) {
        // Answers are taken in order until one is left, which then repeats.
        const QJsonObject next = answers.size() > 1 ? answers.takeFirst() : answers.first();
        return ok({{u"run"_s, next}});
    });
    QJsonObject ws{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}, {u"status"_s, u"draft"_s},
                   {u"last_run"_s, run(u"running"_s, {step(u"verify"_s, u"pending"_s)})}};
    auto c = cannedController(ws);
    bool loaded = false;
    c->load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY(loaded);
    QVERIFY(c->run());  // adopted from the record
    bool finished = false;
    c->continueRun(nullptr, [&] { finished = true; });
    QTRY_COMPARE(sent(u"deploy_step"_s), 1);
    // The next step is asked 300 ms later while the step is pending with no detail.
    QTRY_COMPARE(m_clock.nextDueMs(), 300);  // pending without a detail
    m_clock.advanceMs(300);
    QTRY_COMPARE(sent(u"deploy_step"_s), 2);
    // A pending step with a detail waits 3000 ms instead.
    QTRY_COMPARE(m_clock.nextDueMs(), 3000);  // pending with a detail
    // One millisecond short of the 3000 ms, nothing more is sent.
    m_clock.advanceMs(2999);
    QTest::qWait(50);
    QCOMPARE(sent(u"deploy_step"_s), 2);
    m_clock.advanceMs(1);
    QTRY_VERIFY(finished);
    QVERIFY(c->run()->failed());
    // A reply without a workspace clears the record, as the server said.
    QVERIFY(!c->workspace());
    QCOMPARE(m_clock.pendingTimers(), 0);
}

void TestDeployRuns::finishSwitchReloads()
{
    m_routes.insert(u"deploy_switch_done"_s, [](const auto &) {
        // not_switching counts as done: the callback gets no error and the workspace is reloaded
        // once.
        return Response::json(409, R"({"ok":false,"error":"not_switching","message":"目前沒有進行中的搬移"})");
    });
    m_routes.insert(u"deploy_switch_cancel"_s, [](const auto &) {
        // A 403 is passed to the callback and no reload follows.
        return Response::json(403, R"({"ok":false,"error":"forbidden","message":"no"})");
    });
    auto c = cannedController(QJsonObject{{u"id"_s, u"9"_s}, {u"shop_name"_s, u"小店"_s}});
    std::optional<std::optional<ApiError>> result;
    c->finishSwitch(false, nullptr, [&](const std::optional<ApiError> &e) { result = e; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->has_value());
    QCOMPARE(sent(u"workspace"_s), 1);
    result.reset();
    c->finishSwitch(true, nullptr, [&](const std::optional<ApiError> &e) { result = e; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    // errorText gives its own permission message for forbidden, not the server's message.
    QCOMPARE(errorText(**result), u"你的帳號沒有這個權限"_s);
    QCOMPARE(sent(u"workspace"_s), 1);
}

QTEST_MAIN(TestDeployRuns)
#include "tst_deploy_runs.moc"
