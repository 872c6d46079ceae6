// The workspace controller against the real stand-in (signed in as the demo
// owner), and against a canned account server and Worker for the answers the
// stand-in never gives.
#include "canned_http_server.h"
#include "late_answer.h"
#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::CannedHttpServer;
using Response = CannedHttpServer::Response;

namespace {

// Tests WorkspaceController in two settings: against a StandinProcess server started once per run
// and signed into as seeded users, and against a CannedHttpServer that answers from m_replies,
// keyed by account route or by Worker path. init makes a fresh canned server and empty reply table
// for each test, and cleanup drops the session before that server. The helpers call the
// controller's callback-based load, refreshCloud and workerToken, then spin the event loop until
// the callback fires, for at most kWaitMs (20 s). The TestClock handed to each session lets tests
// move time for token expiry and the retired-reload window.
constexpr int kWaitMs = 20000;

// Compact JSON bytes, used both for canned reply bodies and for the token's claims segment.
QByteArray toBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A Worker token of the stand-in's form, with any claims; unsigned.
QString tokenWith(const QJsonObject &claims)
{
    // Claims JSON, base64url-encoded without padding, then a fixed second segment after a dot. The
    // tests read role and exp back through claims(), so the controller must take its claims from
    // the part before the dot.
    return QString::fromLatin1(toBytes(claims).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + u".c2ln"_s;
}

// QVERIFY inside a void helper returns only from the helper, so on a timeout the failure is
// recorded and the calling test carries on.
void loadAndWait(WorkspaceController &c)
{
    bool done = false;
    c.load(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
}

void refreshAndWait(WorkspaceController &c)
{
    bool done = false;
    c.refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
}

// An optional tells "no answer yet" apart from any answer. A timeout becomes an OtherError, so
// callers see a failed result instead of blocking.
ApiResult<QString> tokenOf(WorkspaceController &c)
{
    std::optional<ApiResult<QString>> out;
    c.workerToken(nullptr, [&](const ApiResult<QString> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return OtherError{u"no answer"_s};
    return *out;
}

} // namespace

// Runs each slot in turn, with init before and cleanup after each one, around a single
// StandinProcess shared by the whole run.
class TestWorkspaceController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // against the stand-in
    void loadsDeployedShopAndStatus();
    void draftShopReadsNoStatus();
    void followsTheChosenShop();
    void failedLoadKeepsTheRecord();
    void cloudflareNotReady();
    void tokenReuse_data();
    void tokenReuse();
    void retiredWorker();
    void ownerSyncsLineName();
    void saveShopFailures();
    // against canned servers
    void statusAnswers_data();
    void statusAnswers();
    void retiredReloadThrottle();
    void tokenClaims();
    void oddWorkspaceReplies();
    void shopNameSyncedOncePerName();
    void lateStatusOfAnotherShop();
    void olderStatusNeverWins();
    void disposeSilences();

private:
    // Replaces m_session. The returned controller reads through that session's auth, so it must
    // not outlive the next call.
    std::unique_ptr<WorkspaceController> signedInController(const QString &email, const QString &shop);
    // A session on the canned account server, whose Worker is the same server.
    std::unique_ptr<WorkspaceController> cannedController();
    // Each key in overrides replaces the default record's key of the same name.
    QJsonObject cannedWorkspace(const QJsonObject &overrides = {}) const;
    // Counts requests the canned server received, using the same keys as its handler.
    int sent(const QString &what) const;

    // Lives for the whole run. Tests that change its database put the rows back with scope guards.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Reset to the current time in init, because tests move it forward.
    TestClock m_clock;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<CannedHttpServer> m_canned;
    // A key with no entry gets a 404 JSON reply with error no_route.
    QHash<QString, Response> m_replies;  // by route, or by Worker path
};

void TestWorkspaceController::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an empty string on success, or an error text that becomes the failure
    // message.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestWorkspaceController::cleanupTestCase()
{
    m_standin.reset();
}

void TestWorkspaceController::init()
{
    // Earlier tests may have left the clock set to a token's expiry or moved it past the reload
    // window.
    m_clock.setNow(QDateTime::currentDateTime());
    m_replies.clear();
    m_canned = std::make_unique<CannedHttpServer>();
    QVERIFY(m_canned->listen());
    m_canned->setHandler([this](const CannedHttpServer::Request &request) {
        // Account-server calls go through /api.php and are keyed by route(). Anything else, such
        // as "/w/9/v1/status", is keyed by its raw target.
        const QString key = request.target.startsWith("/api.php") ? request.route()
                                                                  : QString::fromUtf8(request.target);
        return m_replies.value(key, Response::json(404, R"({"ok":false,"error":"no_route"})"));
    });
}

void TestWorkspaceController::cleanup()
{
    // The session goes before the canned server it was opened against.
    m_session.reset();
    m_canned.reset();
}

std::unique_ptr<WorkspaceController> TestWorkspaceController::signedInController(const QString &email,
                                                                                  const QString &shop)
{
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
    const QString signedIn = m_session->signIn(email, m_standin->demoPassword());
    // A failed sign-in only warns, so the test's own checks report what went wrong.
    if (!signedIn.isEmpty())
        qWarning("sign-in failed: %s", qPrintable(signedIn));
    // An account with several shops must pick one before workspace calls. Otherwise the shop
    // argument is ignored.
    if (m_session->auth().needsWorkspaceChoice())
        m_session->select(shop);
    return std::make_unique<WorkspaceController>(&m_session->auth());
}

QJsonObject TestWorkspaceController::cannedWorkspace(const QJsonObject &overrides) const
{
    // The default record is deployed, with its worker_url on the canned server itself. Worker
    // calls therefore reach the same handler under "/w/9/…". Equal current and latest versions
    // mean no upgrade is offered.
    QJsonObject ws{
        {u"id"_s, u"9"_s},
        {u"shop_name"_s, u"測試小店"_s},
        {u"status"_s, u"deployed"_s},
        {u"worker_url"_s, QString(m_canned->baseUrl() + u"/w/9"_s)},
        {u"worker_version"_s, u"0.13.1"_s},
        {u"latest_worker_version"_s, u"0.13.1"_s},
    };
    // For example, {"id": 9} replaces the string id with a number, which oddWorkspaceReplies uses
    // to make the record unreadable.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        ws.insert(it.key(), it.value());
    return ws;
}

std::unique_ptr<WorkspaceController> TestWorkspaceController::cannedController()
{
    // A signed-in user who belongs to no listed shop and has no account role,
    // so the controller's own sources decide the role.
    const QJsonObject me = testsupport::meWithoutShops();
    // "me" is always replaced. "workspace" and "worker_token" are filled only if the test has not
    // already set them, so tests insert their own replies before calling this.
    m_replies.insert(u"me"_s, Response::json(200, toBytes(me)));
    if (!m_replies.contains(u"workspace"_s))
        m_replies.insert(u"workspace"_s,
                         Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, cannedWorkspace()}})));
    if (!m_replies.contains(u"worker_token"_s)) {
        // An expiry one hour past the test clock, given both as the token's exp claim and as
        // expires_at, so the token counts as reusable.
        const qint64 exp = m_clock.now().toSecsSinceEpoch() + 3600;
        const QJsonObject reply{{u"ok"_s, true},
                                {u"token"_s, tokenWith({{u"role"_s, u"owner"_s}, {u"exp"_s, exp}})},
                                {u"expires_at"_s, exp}};
        m_replies.insert(u"worker_token"_s, Response::json(200, toBytes(reply)));
    }
    m_session = std::make_unique<testsupport::Session>(m_canned->baseUrl(), &m_clock);
    // Starts from a session token instead of a password sign-in, since the canned server has no
    // accounts.
    const QString started = m_session->start(u"sess"_s);
    // Warns only, like signedInController.
    if (!started.isEmpty() || !m_session->auth().token())
        qWarning("canned session did not start: %s", qPrintable(started));
    return std::make_unique<WorkspaceController>(&m_session->auth());
}

int TestWorkspaceController::sent(const QString &what) const
{
    int n = 0;
    for (const auto &request : m_canned->requests()) {
        // Same keying as the handler, so callers pass route names such as "workspace" or Worker
        // paths such as "/w/9/v1/status".
        const QString key = request.target.startsWith("/api.php") ? request.route() : QString::fromUtf8(request.target);
        n += key == what ? 1 : 0;
    }
    return n;
}

// ---- stand-in

void TestWorkspaceController::loadsDeployedShopAndStatus()
{
    // Today's AI use and the month's LINE quota, as the AI page and the
    // broadcasts read them; the status sums up the same.
    QVERIFY(m_standin->setKv(u"usage"_s, R"({"used_neurons_est":1840})"));
    // 137 of 500 used, which the status later reports as 363 remaining.
    QVERIFY(m_standin->setKv(u"line_quota"_s, R"({"limit":500,"used":137})"));
    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    QVERIFY(!c->loaded());
    // Before any load, the role comes from the session's sign-in alone.
    QCOMPARE(c->role(), u"owner"_s);  // the session's knowledge before the first load
    QSignalSpy changes(c.get(), &WorkspaceController::changed);
    // Counts every changed signal from here on, including the later status and token ones.
    loadAndWait(*c);

    QVERIFY(c->loaded());
    QCOMPARE(c->error(), std::nullopt);
    QVERIFY(c->cfReady());
    const auto &ws = c->workspace();
    QVERIFY(ws);
    QCOMPARE(ws->id, u"1"_s);
    QCOMPARE(ws->shopName, u"晨光美學沙龍"_s);
    QVERIFY(ws->deployed());
    QCOMPARE(ws->workerUrl, m_standin->baseUrl() + u"/w/1"_s);
    QCOMPARE(ws->webhookUrl, m_standin->baseUrl() + u"/w/1/webhook"_s);
    QCOMPARE(ws->cfAccountName, u"林美玲的 Cloudflare 帳號"_s);
    QVERIFY(!ws->upgradeAvailable());
    QCOMPARE(c->cfAccountId(), u"9f2c4e71a0b35d86c1e7f4a2b8d06e53"_s);
    QVERIFY(c->isOwner());
    QVERIFY(c->can(u"cloud"_s));
    // The seeded owner's LINE account count as the session reports it.
    QCOMPARE(m_session->auth().lineAccounts().used, 3);

    // A deployed shop reads its Worker's status right after.
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud().has_value(), kWaitMs);
    const models::CloudStatus &s = *c->cloud();
    QVERIFY2(s.ok, qPrintable(s.message.value_or(QString())));
    QCOMPARE(s.version, u"0.13.1"_s);
    QVERIFY(s.lineConfigured);
    // The inbox figures are what the shop's conversations hold.
    const auto count = [&](const QString &where) {
        // Counts the shop's conversations directly in the StandinProcess database, so the status
        // figures are checked against the data itself and not against fixed numbers.
        return m_standin->sqlText(u"SELECT COUNT(*) FROM conversations WHERE workspace_id = 1"_s + where)
            .value_or(QString())
            .toLongLong();
    };
    QCOMPARE(s.conversations, 260);
    QCOMPARE(s.conversations, count({}));
    QCOMPARE(s.unread, count(u" AND unread > 0"_s));
    QCOMPARE(s.inboxPending, count(u" AND status = 'pending'"_s));
    QCOMPARE(s.manualOpen, std::optional<qint64>(count(u" AND mode = 'manual' AND status != 'closed'"_s)));
    QVERIFY(s.unread > 0 && s.inboxPending > 0 && s.manualOpen.value_or(0) > 0);
    QCOMPARE(s.customersTotal, 2400);  // the salon's demo customers
    QCOMPARE(s.aiMissesOpen, 8);  // the salon's eight open missed questions
    QVERIFY(s.cronAt);
    // 1840 used of a 10000 limit gives the 18.4 percent checked next.
    QCOMPARE(s.ai->used, 1840.0);
    QCOMPARE(s.ai->limit, 10000.0);
    QCOMPARE(s.ai->percent, 18.4);
    // The model is whatever the shop's settings name, or the default when none is set.
    QCOMPARE(s.ai->model,
             m_standin->sqlText(u"SELECT COALESCE((SELECT json_extract(json, '$.ai.model') FROM kv WHERE "
                                "workspace_id = 1 AND name = 'settings'), '@cf/meta/llama-3.1-8b-instruct-fast')"_s)
                 .value_or(QString()));
    QVERIFY(!s.ai->external());
    QCOMPARE(s.lineQuota->limit, 500);
    QCOMPARE(s.lineQuota->remaining, 363);
    QVERIFY(s.hasLineQuota);
    QCOMPARE(s.today->bookings, 6);
    QCOMPARE(s.today->confirmedByCustomer, 2);
    QCOMPARE(s.role, u"owner"_s);
    QCOMPARE(s.lineBotName, u"晨光美學沙龍"_s);
    QCOMPARE(s.raw.value(u"bookings_pending"_s).toInt(), 4);  // today's and the next three open days'
    QCOMPARE(c->shopDisplayName(), u"晨光美學沙龍"_s);
    QCOMPARE(c->claims().value(u"role"_s).toString(), u"owner"_s);
    // At least the load and the status, which is why the check is a lower bound.
    QVERIFY(changes.size() >= 2);  // the load, the status (and the first token's claims)
}

void TestWorkspaceController::draftShopReadsNoStatus()
{
    auto c = signedInController(u"owner@example.com"_s, u"2"_s);
    loadAndWait(*c);
    QCOMPARE(c->workspace()->status, u"draft"_s);
    QCOMPARE(c->workspace()->workerUrl, std::nullopt);
    // A status read begun after the first load would have been sent during this second round trip.
    loadAndWait(*c);  // a second round trip: a status read would have been sent by now
    QCOMPARE(c->cloud(), std::nullopt);
    QVERIFY(c->claims().isEmpty());  // no Worker token was asked for either

    // Its clients fail before sending anything.
    WorkerApi api(c.get());
    std::optional<ApiResult<QJsonObject>> r;
    api.get(u"/v1/status"_s, nullptr, [&](const ApiResult<QJsonObject> &a) { r = a; });
    QTRY_VERIFY(r.has_value());
    QCOMPARE(r->apiException()->error, u"not_deployed"_s);
}

void TestWorkspaceController::followsTheChosenShop()
{
    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    loadAndWait(*c);
    QCOMPARE(c->workspace()->id, u"1"_s);
    QVERIFY(tokenOf(*c).ok());

    // The shell may keep its controller across a shop switch: requests name
    // the shop chosen now, not the one chosen when the controller was made.
    QCOMPARE(m_session->select(u"2"_s), QString());
    loadAndWait(*c);
    QCOMPARE(c->workspace()->id, u"2"_s);
    QCOMPARE(c->workspace()->shopName, u"小森咖啡"_s);
    // Shop 1's token is no token for shop 2, which has no Worker yet.
    const ApiResult<QString> token = tokenOf(*c);
    QVERIFY(!token.ok());
    QCOMPARE(token.apiException()->error, u"not_deployed"_s);

    // A reply without a workspace clears the record instead of keeping shop 2's.
    m_session->auth().clearWorkspaceChoice();
    loadAndWait(*c);
    QCOMPARE(c->workspace(), std::nullopt);
    QCOMPARE(c->error(), std::nullopt);
}

void TestWorkspaceController::failedLoadKeepsTheRecord()
{
    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    loadAndWait(*c);
    QVERIFY(c->workspace());
    // Deleting every session makes the next load fail server-side. The load sets error() but
    // leaves the earlier record in place.
    QVERIFY(m_standin->sql(u"DELETE FROM sessions"_s));
    loadAndWait(*c);
    QCOMPARE(c->error(), u"登入已失效，請重新登入"_s);
    QCOMPARE(c->workspace()->id, u"1"_s);
}

void TestWorkspaceController::cloudflareNotReady()
{
    // The guard restores the flag even if a QVERIFY returns early. When the test passes, the
    // explicit delete below has already run and the guard finds nothing.
    const auto restore = qScopeGuard([this] { m_standin->sql(u"DELETE FROM meta WHERE name = 'cf.ready'"_s); });
    QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('cf.ready', '0')"_s));
    auto c = signedInController(u"owner@example.com"_s, u"2"_s);
    loadAndWait(*c);
    QVERIFY(m_standin->sql(u"DELETE FROM meta WHERE name = 'cf.ready'"_s));
    QVERIFY(!c->cfReady());
}

void TestWorkspaceController::tokenReuse_data()
{
    QTest::addColumn<int>("secondsBeforeExpiry");
    QTest::addColumn<bool>("reused");
    // Boundary at 120 s: a cached token is reused only while more than 120 s remain.
    QTest::newRow("121 s left") << 121 << true;
    QTest::newRow("120 s left") << 120 << false;
    QTest::newRow("expired") << -5 << false;
}

void TestWorkspaceController::tokenReuse()
{
    QFETCH(int, secondsBeforeExpiry);
    QFETCH(bool, reused);

    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    const ApiResult<QString> first = tokenOf(*c);
    QVERIFY(first.ok());
    // The expiry is read from the first token's claims, so the clock can be placed relative to it.
    const qint64 expiry = c->claims().value(u"exp"_s).toInteger();
    QVERIFY(expiry > 0);

    // With the session gone, only a reused token can still be had.
    QVERIFY(m_standin->sql(u"DELETE FROM sessions"_s));
    // For example, with exp = E and the "120 s left" row, now becomes E − 120. The cached token is
    // not reused, and the refetch fails with "session" because every session was deleted.
    m_clock.setNow(QDateTime::fromSecsSinceEpoch(expiry - secondsBeforeExpiry));
    const ApiResult<QString> second = tokenOf(*c);
    QCOMPARE(second.ok(), reused);
    if (reused)
        QCOMPARE(second.value(), first.value());
    else
        QCOMPARE(second.apiException()->error, u"session"_s);
}

void TestWorkspaceController::retiredWorker()
{
    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    loadAndWait(*c);
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud().has_value(), kWaitMs);
    const auto restore =
        qScopeGuard([this] { m_standin->sql(u"UPDATE workspaces SET retired_json = NULL WHERE id = 1"_s); });
    // Naming a successor URL makes the Worker answer calls as retired.
    QVERIFY(m_standin->sql(
        u"UPDATE workspaces SET retired_json = '{\"worker_url\":\"https://new.example\"}' WHERE id = 1"_s));

    WorkerApi api(c.get());
    std::optional<ApiResult<QJsonObject>> r;
    api.get(u"/v1/ping"_s, nullptr, [&](const ApiResult<QJsonObject> &a) { r = a; });
    QTRY_VERIFY_WITH_TIMEOUT(r.has_value(), kWaitMs);
    QVERIFY(r->apiException() && r->apiException()->isRetired());
    // Returns false because the retired answer already started the reload, and the window stays
    // closed until it passes.
    QVERIFY(!c->onWorkerRetired());  // the client already scheduled the reload

    // The refreshed status reports the retired message and is not ok.
    refreshAndWait(*c);
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET retired_json = NULL WHERE id = 1"_s));
    QVERIFY(!c->cloud()->ok);
    QCOMPARE(c->cloud()->message,
             u"雲端客服已經搬到新的 Cloudflare 帳號，正在改用新的網址，請稍等幾秒再試一次。"_s);
    // Moves the clock past the window that the first retired signal opened.
    m_clock.advance(WorkspaceController::kRetiredReloadSeconds);
    QVERIFY(c->onWorkerRetired());  // 30 s after the first, the window is open again
}

void TestWorkspaceController::ownerSyncsLineName()
{
    const QString lineName = u"晨光沙龍 LINE"_s;
    const auto restore = qScopeGuard([this] {
        m_standin->removeKv(u"status"_s);
        m_standin->sql(u"UPDATE workspaces SET shop_name = '晨光美學沙龍' WHERE id = 1"_s);
    });
    // The Worker's status names a LINE bot whose name has spaces around it. The controller trims
    // it and saves it as the shop name, as the comparison with lineName shows.
    QVERIFY(m_standin->setKv(u"status"_s, R"({"line_bot":{"display_name":" 晨光沙龍 LINE "}})"));
    auto c = signedInController(u"owner@example.com"_s, u"1"_s);
    loadAndWait(*c);
    QTRY_VERIFY_WITH_TIMEOUT(c->workspace() && c->workspace()->shopName == lineName, kWaitMs);
    QCOMPARE(m_standin->sqlText(u"SELECT shop_name FROM workspaces WHERE id = 1"_s), lineName);
    QCOMPARE(c->shopDisplayName(), lineName);

    // Restores the state now so later tests start clean. The guard covers early returns.
    QVERIFY(m_standin->removeKv(u"status"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET shop_name = '晨光美學沙龍' WHERE id = 1"_s));
}

void TestWorkspaceController::saveShopFailures()
{
    // The outer optional means "answered". The inner optional is the error message, or nullopt
    // when the save succeeded.
    const auto save = [](WorkspaceController &c, const QString &name) {
        std::optional<std::optional<QString>> out;
        c.saveShop(name, nullptr, [&](const std::optional<QString> &e) { out = e; });
        if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
            return std::optional<QString>(u"no answer"_s);
        return *out;
    };
    auto frontdesk = signedInController(u"frontdesk@example.com"_s, u"1"_s);
    loadAndWait(*frontdesk);
    // A frontdesk user is refused with a permission message, and the record keeps its name.
    QCOMPARE(save(*frontdesk, u"別的店名"_s), u"你的帳號沒有這個權限"_s);
    QCOMPARE(frontdesk->workspace()->shopName, u"晨光美學沙龍"_s);
    QCOMPARE(frontdesk->role(), u"frontdesk"_s);
    QVERIFY(!frontdesk->can(u"settings"_s));

    auto manager = signedInController(u"manager@example.com"_s, u"1"_s);
    loadAndWait(*manager);
    // A name of only spaces is rejected with its own message. Saving the unchanged name succeeds.
    QCOMPARE(save(*manager, u"   "_s), u"請輸入店名"_s);
    QCOMPARE(save(*manager, u"晨光美學沙龍"_s), std::nullopt);
}

// ---- canned servers

void TestWorkspaceController::statusAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("moving");  // a move to another Cloudflare account is pending
    QTest::addColumn<bool>("ok");
    // For example, lead below ends in "…", so any message that starts with its text and runs on
    // matches.
    QTest::addColumn<QString>("message");  // a trailing "…" compares the start only
    QTest::addColumn<bool>("reload");

    const QString lead = u"無法連線到雲端客服：…"_s;
    const QString retired = u"雲端客服已經搬到新的 Cloudflare 帳號，正在改用新的網址，請稍等幾秒再試一次。"_s;
    QTest::newRow("good") << 200 << R"({"ok":true,"version":"0.13.1"})"_ba << false << true << QString() << false;
    QTest::newRow("503 with message") << 503 << R"({"ok":false,"message":"維護中"})"_ba << false << false
                                      << u"維護中"_s << false;
    QTest::newRow("503 without message") << 503 << R"({"ok":false})"_ba << false << false << u"HTTP 503"_s << false;
    QTest::newRow("200 but refused") << 200 << R"({"ok":false,"message":"拒絕"})"_ba << false << false << u"拒絕"_s
                                     << false;
    QTest::newRow("404 with HTML") << 404 << "<html>nope</html>"_ba << false << false << lead << false;
    QTest::newRow("JSON list") << 200 << "[]"_ba << false << false << lead << false;
    QTest::newRow("unreadable status") << 200 << R"({"ok":true,"ai":{"used":"30"}})"_ba << false << false << lead
                                       << false;
    // Only a 410 whose error is "retired" gives the retired message and schedules a reload. Any
    // other 410 is reported as "HTTP 410".
    QTest::newRow("410 retired") << 410 << R"({"ok":false,"error":"retired"})"_ba << false << false << retired << true;
    QTest::newRow("410 for another reason") << 410 << R"({"ok":false,"error":"gone"})"_ba << false << false
                                            << u"HTTP 410"_s << false;
    // An ok status that names a successor stays ok but still schedules a reload. The next row
    // shows that no reload is scheduled while a move is pending.
    QTest::newRow("answer naming its successor") << 200 << R"({"ok":true,"retired":{"worker_url":"https://n"}})"_ba
                                                 << false << true << QString() << true;
    QTest::newRow("successor named during a move")
        << 200 << R"({"ok":true,"retired":{"worker_url":"https://n"}})"_ba << true << true << QString() << false;
}

void TestWorkspaceController::statusAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, moving);
    QFETCH(QString, message);
    QFETCH(bool, reload);

    QJsonObject ws = cannedWorkspace();
    // A "switching" object on the record marks a pending move to another Cloudflare account.
    if (moving)
        ws.insert(u"switching"_s, QJsonObject{{u"from_worker_url"_s, u"https://old.example"_s}});
    m_replies.insert(u"workspace"_s, Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, ws}})));
    Response answer = Response::json(status, body);
    // Replies whose bodies start with '<' are sent as HTML so the controller sees a non-JSON
    // content type.
    if (body.startsWith('<'))
        answer.contentType = "text/html";
    m_replies.insert(u"/w/9/v1/status"_s, answer);

    auto c = cannedController();
    loadAndWait(*c);
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud().has_value(), kWaitMs);
    QTEST(c->cloud()->ok, "ok");
    const QString got = c->cloud()->message.value_or(QString());
    if (message.endsWith(u'…'))
        QVERIFY2(got.startsWith(message.chopped(1)) && got.size() > message.size(), qPrintable(got));
    else
        QCOMPARE(got, message);
    // onWorkerRetired returns true only when it schedules a reload itself. If the status answer
    // already scheduled one, it returns false, so the negation equals the row's reload column.
    QCOMPARE(!c->onWorkerRetired(), reload);

    // Every Worker status request must carry the Worker token as a Bearer header.
    QVERIFY(sent(u"/w/9/v1/status"_s) >= 1);
    for (const auto &request : m_canned->requests()) {
        if (request.target == "/w/9/v1/status")
            QVERIFY(request.headers.value("authorization").startsWith("Bearer "));
    }
}

void TestWorkspaceController::retiredReloadThrottle()
{
    // A draft record triggers no status read, so every workspace request counted below comes from
    // a reload.
    m_replies.insert(u"workspace"_s,
                     Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, cannedWorkspace({{u"status"_s, u"draft"_s}})}})));
    auto c = cannedController();
    // Fifteen signals within ten seconds: one reload.
    int scheduled = 0;
    // Fifteen calls 600 ms apart cover 8.4 s of clock time, and the clock ends 9 s after the first
    // call.
    for (int i = 0; i < 15; ++i) {
        scheduled += c->onWorkerRetired() ? 1 : 0;
        m_clock.setNow(m_clock.now().addMSecs(600));
    }
    QCOMPARE(scheduled, 1);
    QTRY_COMPARE_WITH_TIMEOUT(sent(u"workspace"_s), 1, kWaitMs);
    // The reload's reply lands after the request is counted, so the test waits for loaded() before
    // going on.
    QTRY_VERIFY_WITH_TIMEOUT(c->loaded(), kWaitMs);  // the request reached the server; its reply comes after

    // 30 seconds after the first: another.
    m_clock.setNow(m_clock.now().addMSecs(30000 - 15 * 600));
    QVERIFY(c->onWorkerRetired());
    QTRY_COMPARE_WITH_TIMEOUT(sent(u"workspace"_s), 2, kWaitMs);
    loadAndWait(*c);
    // The explicit load is the third request, which shows that no other reload was still queued.
    QCOMPARE(sent(u"workspace"_s), 3);  // nothing else was waiting to reload
}

void TestWorkspaceController::tokenClaims()
{
    m_replies.insert(u"worker_token"_s,
                     Response::json(200, toBytes({{u"ok"_s, true},
                                                  {u"token"_s, tokenWith({{u"role"_s, u"staff"_s},
                                                                          {u"resource_ids"_s, QJsonArray{3}}})}})));
    // A reply without a record, so only the token can name a role.
    m_replies.insert(u"workspace"_s, Response::json(200, toBytes({{u"ok"_s, true}})));
    auto c = cannedController();
    QCOMPARE(c->role(), u"owner"_s);  // nothing names a role yet

    QSignalSpy changes(c.get(), &WorkspaceController::changed);
    // The first token's claims change the role from owner to staff and emit one changed signal.
    QVERIFY(tokenOf(*c).ok());
    QCOMPARE(c->role(), u"staff"_s);
    QCOMPARE(c->claims().value(u"resource_ids"_s).toArray(), QJsonArray{3});
    QCOMPARE(changes.size(), 1);

    // No expiry: fetched again on every call; the same claims tell no one.
    QVERIFY(tokenOf(*c).ok());
    QCOMPARE(sent(u"worker_token"_s), 2);
    QCOMPARE(changes.size(), 1);

    // Resource ids written differently but the same text: no change either.
    m_replies.insert(u"worker_token"_s,
                     Response::json(200, toBytes({{u"ok"_s, true},
                                                  {u"token"_s, tokenWith({{u"role"_s, u"staff"_s},
                                                                          {u"resource_ids"_s, u"[3]"_s}})}})));
    QVERIFY(tokenOf(*c).ok());
    QCOMPARE(changes.size(), 1);

    // A token that is no base64url JSON has no claims: the role falls back to owner.
    m_replies.insert(u"worker_token"_s, Response::json(200, R"({"ok":true,"token":"not*base64.x"})"));
    QVERIFY(tokenOf(*c).ok());
    QVERIFY(c->claims().isEmpty());
    QCOMPARE(c->role(), u"owner"_s);
    QCOMPARE(changes.size(), 2);

    // A reply without a token is a failure.
    m_replies.insert(u"worker_token"_s, Response::json(200, R"({"ok":true})"));
    QCOMPARE(tokenOf(*c).ok(), false);
}

void TestWorkspaceController::oddWorkspaceReplies()
{
    m_replies.insert(u"workspace"_s,
                     Response::json(200, toBytes({{u"ok"_s, true},
                                                  {u"workspace"_s, cannedWorkspace({{u"status"_s, u"draft"_s}})},
                                                  {u"cf_ready"_s, 1},
                                                  {u"role"_s, u" Manager"_s}})));
    auto c = cannedController();
    loadAndWait(*c);
    QVERIFY(!c->cfReady());  // only the boolean true counts
    QCOMPARE(c->role(), u"manager"_s);
    QCOMPARE(c->workspace()->shopName, u"測試小店"_s);

    // An unreadable record fails the load and keeps what was there.
    m_replies.insert(u"workspace"_s,
                     Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, cannedWorkspace({{u"id"_s, 9}})}})));
    loadAndWait(*c);
    QVERIFY(c->error() && c->error()->contains(u"id"_s));
    QCOMPARE(c->workspace()->shopName, u"測試小店"_s);

    // An HTML 502 becomes the controller's message carrying the status code, and the record is
    // kept.
    m_replies.insert(u"workspace"_s, Response::json(502, "<html>bad gateway</html>"));
    loadAndWait(*c);
    QCOMPARE(c->error(), u"授權伺服器暫時無法使用（502）"_s);
    QVERIFY(c->workspace());
}

void TestWorkspaceController::shopNameSyncedOncePerName()
{
    // The status names a LINE bot, so the controller saves that name to the account server through
    // workspace_save.
    m_replies.insert(u"/w/9/v1/status"_s,
                     Response::json(200, R"({"ok":true,"role":"owner","line_bot":{"display_name":"LINE 小店"}})"));
    // The account server answers but keeps its own name.
    m_replies.insert(u"workspace_save"_s,
                     Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, cannedWorkspace()}})));
    auto c = cannedController();
    loadAndWait(*c);
    QTRY_COMPARE_WITH_TIMEOUT(sent(u"workspace_save"_s), 1, kWaitMs);
    const auto save = m_canned->requests();
    for (const auto &request : save) {
        if (request.route() == "workspace_save"_L1) {
            // The save body carries the LINE name and the timezone Asia/Taipei.
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(body.value(u"shop_name"_s).toString(), u"LINE 小店"_s);
            QCOMPARE(body.value(u"timezone"_s).toString(), u"Asia/Taipei"_s);
        }
    }
    // Two more status reads with the same LINE name send no further save, so the name is saved
    // once per name.
    refreshAndWait(*c);
    refreshAndWait(*c);
    QCOMPARE(sent(u"workspace_save"_s), 1);
    QCOMPARE(c->shopDisplayName(), u"LINE 小店"_s);
}

void TestWorkspaceController::lateStatusOfAnotherShop()
{
    // Shop 1's status is still on its way when the user picks shop 2.
    auto slow = Response::json(200, R"({"ok":true,"role":"owner","line_bot":{"display_name":"LINE 小店"}})");
    // A held reply is kept back until releaseHeldAnswers, which lets the test reorder answers.
    slow.held = true;
    m_replies.insert(u"/w/9/v1/status"_s, slow);
    m_replies.insert(u"workspace_save"_s,
                     Response::json(200, toBytes({{u"ok"_s, true}, {u"workspace"_s, cannedWorkspace()}})));
    auto c = cannedController();
    loadAndWait(*c);
    // Waits until the status request is actually being held before switching shops.
    QTRY_COMPARE_WITH_TIMEOUT(m_canned->heldCount(), 1, kWaitMs);
    // The next load gets no record, which stands for a switch away from shop 9.
    m_replies.insert(u"workspace"_s, Response::json(200, R"({"ok":true})"));
    loadAndWait(*c);
    QCOMPARE(c->workspace(), std::nullopt);
    // The late status of the previous shop arrives now. It must not save a name, set a status or
    // bring back the record.
    QVERIFY(testsupport::releaseHeldAnswers(*m_canned));
    // Its name is not saved onto whatever is chosen now, and the record stays cleared.
    QCOMPARE(sent(u"workspace_save"_s), 0);
    QCOMPARE(c->workspace(), std::nullopt);
    QCOMPARE(c->cloud(), std::nullopt);
}

void TestWorkspaceController::olderStatusNeverWins()
{
    auto c = cannedController();
    loadAndWait(*c);
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud().has_value(), kWaitMs);
    // The first read is slow and tells of an old Worker; the second, sent after it,
    // answers at once with the new one.
    auto slow = Response::json(200, R"({"ok":true,"version":"0.8.3"})");
    // The first refresh is held and reports an older version.
    slow.held = true;
    m_replies.insert(u"/w/9/v1/status"_s, slow);
    std::vector<QString> seen;
    c->refreshCloud(nullptr, [&] { seen.push_back(c->cloud() ? c->cloud()->version : QString()); });
    QTRY_COMPARE_WITH_TIMEOUT(m_canned->heldCount(), 1, kWaitMs);
    m_replies.insert(u"/w/9/v1/status"_s, Response::json(200, R"({"ok":true,"version":"0.10.0"})"));
    // The second refresh is answered at once with the newer version.
    c->refreshCloud(nullptr, [&] { seen.push_back(c->cloud() ? c->cloud()->version : QString()); });
    QTRY_VERIFY_WITH_TIMEOUT(c->cloud() && c->cloud()->version == u"0.10.0"_s, kWaitMs);
    QVERIFY(testsupport::releaseHeldAnswers(*m_canned));
    // The newer answer is applied first. When the held one arrives later, it is dropped, yet its
    // callback still runs and sees 0.10.0.
    QCOMPARE(seen, (std::vector<QString>{u"0.10.0"_s, u"0.10.0"_s}));
    QCOMPARE(c->cloud()->version, u"0.10.0"_s);
}

void TestWorkspaceController::disposeSilences()
{
    auto c = cannedController();
    QSignalSpy changes(c.get(), &WorkspaceController::changed);
    // After dispose, loads still finish and call back, but emit no changed signal.
    c->dispose();
    loadAndWait(*c);  // finishes, but tells no one
    QVERIFY(c->loaded());
    QCOMPARE(changes.size(), 0);
    QVERIFY(c->disposed());
}

// Runs the tests on a QCoreApplication event loop without a GUI. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestWorkspaceController)
#include "tst_workspace_controller.moc"
