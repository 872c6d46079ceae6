// The session controller against the real stand-in over loopback, and against
// a canned server for the answers the stand-in does not give.
#include "canned_http_server.h"
#include "core/auth_controller.h"
#include "core/clock.h"
#include "fake_secure_storage.h"
#include "standin_process.h"

#include <ravosk/messenger.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::CannedHttpServer;
using Response = CannedHttpServer::Response;

// Registering AuthPhase lets it be used as a QTest data column and compared with QTEST.
Q_DECLARE_METATYPE(core::AuthPhase)

namespace {

const QString kOwner = u"owner@example.com"_s;
const QString kFrontdesk = u"frontdesk@example.com"_s;
// These are the storage keys for the session token and the chosen workspace. Tests seed them in
// the fake storage and check them there.
const QString kSessionKey = u"ravosk.token"_s;
const QString kWorkspaceKey = u"ravosk.workspace_id"_s;

QByteArray toBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An account document as the account server sends it, with overrides.
QJsonObject accountDoc(const QJsonObject &overrides = {})
{
    // By default the document is an entitled, active owner with one owned workspace whose id is 1.
    // Its minimum version 2.0.0 is below the app's 2.20.0, and its line accounts are 1 used of 20.
    QJsonObject doc{
        {u"ok"_s, true},
        {u"entitled"_s, true},
        {u"state"_s, u"active"_s},
        {u"user"_s, QJsonObject{{u"email"_s, kOwner}, {u"name"_s, u"林美玲"_s}}},
        {u"app"_s, QJsonObject{{u"min_version"_s, u"2.0.0"_s}, {u"latest_version_windows"_s, u"2.20.0"_s}}},
        {u"workspaces"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"shop_name"_s, u"晨光"_s}, {u"is_owner"_s, true}}}},
        {u"line_accounts"_s, QJsonObject{{u"used"_s, 1}, {u"max"_s, 20}, {u"can_add"_s, true}}},
        {u"role"_s, u"owner"_s},
    };
    // Overrides replace whole top-level keys. So an override of app drops the other version field
    // unless the override gives it again.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

Response ok(const QJsonObject &object)
{
    return Response::json(200, toBytes(object));
}

} // namespace

class TestAuthController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startDecision_data();
    void startDecision();
    void laterFailedChecksKeepPhase();
    void foregroundRecheckAfter300Seconds();
    void standinSignInSelectAndSignOut();
    void standinRejectedSession();
    void standinMinimumVersion();
    void standinWorkspaceMissing_data();
    void standinWorkspaceMissing();
    void deviceIdAndName_data();
    void deviceIdAndName();
    void loginFailures_data();
    void loginFailures();
    void standinEmailCode();
    void standinEmailCodeExpired();
    void emailCodeReplyDefaults();
    void standinAccountStates_data();
    void standinAccountStates();
    void standinCreateWorkspace();
    void logoutWithoutNetwork();
    void derivedValues();
    void createWorkspace_data();
    void createWorkspace();

private:
    // The version and host-name sources are lambdas given to the controller, so a test can make
    // the version unreadable or choose the host name.
    std::unique_ptr<AuthController> make(const QString &base, bool versionReadable = true,
                                         const QString &host = u"desk.local"_s);
    void startAndWait(AuthController &auth);
    void checkAndWait(AuthController &auth);
    std::optional<QString> loginAndWait(AuthController &auth, const QString &email, const QString &password);
    std::optional<QString> verifyAndWait(AuthController &auth, const QString &code);
    std::optional<QString> resendAndWait(AuthController &auth);
    void serve(const QString &route, const Response &response) { replies.insert(route, response); }
    QList<CannedHttpServer::Request> sent(const QString &route) const;

    // Started once in initTestCase and shared by every test of the run, so a change a test makes
    // to its data can be seen by later tests.
    std::unique_ptr<testsupport::StandinProcess> standin;
    std::unique_ptr<ravosk::Messenger> messenger;
    // Reset and installed on a fresh messenger before each test, so stored values never carry over
    // between tests.
    testsupport::FakeSecureStorage storage;
    // The controller reads time from this test clock. Tests move it forward with advance() to
    // cross time limits.
    TestClock clock;
    std::unique_ptr<CannedHttpServer> canned;
    // Maps a route to its canned answer. Any route missing from the table gets a 404 with the
    // error no_route.
    QHash<QString, Response> replies;
};

void TestAuthController::initTestCase()
{
    standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString error = standin->start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestAuthController::init()
{
    messenger = std::make_unique<ravosk::Messenger>();
    storage = {};
    storage.install(*messenger);
    // Every test starts at the same clock time, 1700000000 seconds.
    clock.setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    replies.clear();
    canned = std::make_unique<CannedHttpServer>();
    QVERIFY(canned->listen());
    // The handler looks up replies when each request arrives, so a test can change an answer
    // between calls with serve().
    canned->setHandler([this](const CannedHttpServer::Request &request) {
        return replies.value(request.route(), Response::json(404, R"({"ok":false,"error":"no_route"})"));
    });
}

void TestAuthController::cleanup()
{
    canned.reset();
    messenger.reset();
}

// When versionReadable is false, the version lambda returns nullopt. The controller then reports
// the app version as 0.0.0.
std::unique_ptr<AuthController> TestAuthController::make(const QString &base, bool versionReadable,
                                                         const QString &host)
{
    AuthController::Options options;
    options.accountServer = base;
    options.clock = &clock;
    options.packageVersion = [versionReadable]() -> std::optional<QString> {
        if (!versionReadable)
            return std::nullopt;
        return u"2.20.0"_s;
    };
    options.hostName = [host] { return host; };
    return std::make_unique<AuthController>(messenger.get(), options);
}

// start() reports that it is done through a callback. QTRY keeps the event loop running for up to
// 20 s so that network replies can arrive.
void TestAuthController::startAndWait(AuthController &auth)
{
    bool done = false;
    auth.start(this, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

// Works like startAndWait, but for a check started later with check().
void TestAuthController::checkAndWait(AuthController &auth)
{
    bool done = false;
    auth.check(true, this, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

// Returns the error passed to the callback, which is nullopt on success. If 20 s pass with no
// callback it returns the text "no answer", so a comparison with nullopt then fails.
std::optional<QString> TestAuthController::loginAndWait(AuthController &auth, const QString &email,
                                                        const QString &password)
{
    bool done = false;
    std::optional<QString> error;
    auth.login(email, password, this, [&](const std::optional<QString> &e) {
        error = e;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return u"no answer"_s;
    return error;
}

// Works like loginAndWait, but sends a code from the e-mail step through verifyLoginCode.
std::optional<QString> TestAuthController::verifyAndWait(AuthController &auth, const QString &code)
{
    bool done = false;
    std::optional<QString> error;
    auth.verifyLoginCode(code, this, [&](const std::optional<QString> &e) {
        error = e;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return u"no answer"_s;
    return error;
}

// Picks, in order, the requests the canned server received on one route.
QList<CannedHttpServer::Request> TestAuthController::sent(const QString &route) const
{
    QList<CannedHttpServer::Request> out;
    for (const auto &request : canned->requests()) {
        if (request.route() == route)
            out.append(request);
    }
    return out;
}

void TestAuthController::startDecision_data()
{
    QTest::addColumn<bool>("hasToken");
    QTest::addColumn<QString>("reply");   // "me" answer: status|body, or "refused"
    QTest::addColumn<bool>("versionReadable");
    QTest::addColumn<AuthPhase>("phase");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("tokenKept");

    const QByteArray good = toBytes(accountDoc());
    // With no stored token, no request is made: the phase goes straight to loggedOut and lastCheck
    // stays unset.
    QTest::newRow("no stored token") << false << QString() << true << AuthPhase::loggedOut << false << QString() << false;
    // A good document gives ready, keeps the token and sets no message.
    QTest::newRow("good document") << true << u"200|"_s + QString::fromUtf8(good) << true << AuthPhase::ready << false << QString() << true;
    // A 401 whose error is session drops the stored token and shows the server's message.
    QTest::newRow("session rejected") << true << u"401|{\"ok\":false,\"error\":\"session\",\"message\":\"登入已失效\"}"_s
                                      << true << AuthPhase::loggedOut << false << u"登入已失效"_s << false;
    // A 401 with any other error code blocks the controller but keeps the session, and counts as
    // offline.
    QTest::newRow("401 auth keeps the session") << true << u"401|{\"ok\":false,\"error\":\"auth\",\"message\":\"驗證失敗\"}"_s
                                                << true << AuthPhase::blocked << true << u"驗證失敗"_s << true;
    // Other server failures block with a message that names the status code, whatever the body
    // says.
    QTest::newRow("server trouble") << true << u"503|{\"ok\":true}"_s << true << AuthPhase::blocked << true
                                    << u"授權伺服器暫時無法使用（503）"_s << true;
    // For refused, the canned server is destroyed before the controller is built, so nothing
    // listens at the address the controller uses.
    QTest::newRow("server unreachable") << true << u"refused"_s << true << AuthPhase::blocked << true
                                        << u"無法連線到授權伺服器，請檢查網路"_s << true;
    // A document that is not entitled blocks with no offline flag and no message. The reason is in
    // the account's state.
    QTest::newRow("not entitled") << true << u"200|"_s + QString::fromUtf8(toBytes(accountDoc({{u"entitled"_s, false}, {u"state"_s, u"owner_disabled"_s}})))
                                  << true << AuthPhase::blocked << false << QString() << true;
    // The overridden app object holds only a minimum above 2.20.0, and needing an update ranks
    // above the entitlement block.
    QTest::newRow("too old wins over blocked")
        << true << u"200|"_s + QString::fromUtf8(toBytes(accountDoc({{u"entitled"_s, false}, {u"app"_s, QJsonObject{{u"min_version"_s, u"2.21.0"_s}}}})))
        << true << AuthPhase::updateRequired << false << QString() << true;
    // An empty minimum version never requires an update, even when the app version cannot be read.
    QTest::newRow("empty minimum never too old")
        << true << u"200|"_s + QString::fromUtf8(toBytes(accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u""_s}}}})))
        << false << AuthPhase::ready << false << QString() << true;
    // An unreadable app version counts as 0.0.0, which is below 0.0.1, so an update is required.
    QTest::newRow("unreadable version is 0.0.0")
        << true << u"200|"_s + QString::fromUtf8(toBytes(accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"0.0.1"_s}}}})))
        << false << AuthPhase::updateRequired << false << QString() << true;
    // user given as a list makes the document unreadable. The result is blocked and offline with a
    // general message, and the token is kept.
    QTest::newRow("unreadable document") << true << u"200|"_s + QString::fromUtf8(toBytes(accountDoc({{u"user"_s, QJsonArray{}}})))
                                         << true << AuthPhase::blocked << true << u"無法確認帳號狀態，請稍後再試"_s << true;
}

void TestAuthController::startDecision()
{
    QFETCH(bool, hasToken);
    QFETCH(QString, reply);
    QFETCH(bool, versionReadable);
    QFETCH(QString, message);

    if (hasToken)
        storage.values.insert(kSessionKey, u"tok"_s);
    storage.values.insert(u"ravosk.last_email"_s, kOwner);
    // The address is read before a possible reset, so the controller in the refused row still
    // points at the closed port.
    QString base = canned->baseUrl();
    if (reply == "refused"_L1) {
        canned.reset();
    } else if (!reply.isEmpty()) {
        const qsizetype bar = reply.indexOf(u'|');
        serve(u"me"_s, Response::json(reply.left(bar).toInt(), reply.mid(bar + 1).toUtf8()));
    }
    auto auth = make(base, versionReadable);
    // Before start() the controller is in the starting phase.
    QCOMPARE(auth->phase(), AuthPhase::starting);
    startAndWait(*auth);

    QTEST(auth->phase(), "phase");
    QTEST(auth->offline(), "offline");
    QCOMPARE(auth->message().value_or(QString()), message);
    QTEST(storage.values.contains(kSessionKey), "tokenKept");
    // token() reflects storage: it has a value exactly when the session key is stored.
    QCOMPARE(auth->token().has_value(), storage.values.contains(kSessionKey));
    QCOMPARE(auth->lastEmail(), kOwner);
    QCOMPARE(auth->appVersion(), versionReadable ? u"2.20.0"_s : u"0.0.0"_s);
    QVERIFY(!auth->checking());
    // lastCheck is set whenever a token led to a request, even one that failed.
    QCOMPARE(auth->lastCheck().has_value(), hasToken);
    // The stored token goes out as a Bearer authorization header on the single me request.
    if (canned && hasToken) {
        const auto me = sent(u"me"_s);
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.first().headers.value("authorization"), "Bearer tok"_ba);
    }
}

void TestAuthController::laterFailedChecksKeepPhase()
{
    storage.values.insert(kSessionKey, u"tok"_s);
    serve(u"me"_s, ok(accountDoc()));
    auto auth = make(canned->baseUrl());
    startAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::ready);

    // After ready, a 502 with a body that is not JSON keeps the phase and the account. It only
    // sets offline and a message that names the status code.
    serve(u"me"_s, Response::json(502, "<html>bad gateway</html>"));
    checkAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QVERIFY(auth->offline());
    QCOMPARE(auth->message(), u"授權伺服器暫時無法使用（502）"_s);
    QVERIFY(auth->account());  // the last good state stays

    // A 401 auth error after ready also keeps ready and the token, and shows the server's message.
    serve(u"me"_s, Response::json(401, R"({"ok":false,"error":"auth","message":"請再輸入一次密碼"})"));
    checkAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QCOMPARE(auth->message(), u"請再輸入一次密碼"_s);
    QCOMPARE(auth->token(), u"tok"_s);

    // A good answer clears both the offline flag and the message.
    serve(u"me"_s, ok(accountDoc()));
    checkAndWait(*auth);
    QVERIFY(!auth->offline());
    QCOMPARE(auth->message(), std::nullopt);
}

void TestAuthController::foregroundRecheckAfter300Seconds()
{
    storage.values.insert(kSessionKey, u"tok"_s);
    serve(u"me"_s, ok(accountDoc()));
    auto auth = make(canned->baseUrl());
    startAndWait(*auth);
    QCOMPARE(sent(u"me"_s).size(), 1);

    // Coming back to the foreground 299 s after the last check starts no request. At 301 s, only
    // becoming active starts one; becoming inactive does not.
    clock.advance(299);
    auth->handleApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!auth->checking());
    clock.advance(2);
    auth->handleApplicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!auth->checking());
    QSignalSpy changes(auth.get(), &AuthController::changed);
    auth->handleApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(auth->checking());
    QCOMPARE(changes.size(), 0);  // silent: no notice until it ends
    QTRY_VERIFY(!auth->checking());
    QCOMPARE(sent(u"me"_s).size(), 2);
    // The silent check moves lastCheck to the clock's current time.
    QCOMPARE(auth->lastCheck(), clock.now());

    // The periodic timer re-checks only while signed in.
    auth->handleTimer();
    QVERIFY(auth->checking());
    QTRY_VERIFY(!auth->checking());
    bool out = false;
    auth->logout(this, [&] { out = true; });
    QTRY_VERIFY(out);
    // After logout, neither the timer nor becoming active starts a check, even 1000 s later.
    auth->handleTimer();
    clock.advance(1000);
    auth->handleApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!auth->checking());
}

void TestAuthController::standinSignInSelectAndSignOut()
{
    auto auth = make(standin->baseUrl());
    startAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);

    // The typed e-mail is trimmed and lower-cased before it is used and stored.
    QCOMPARE(loginAndWait(*auth, u"  Owner@Example.COM "_s, standin->demoPassword()), std::nullopt);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QCOMPARE(auth->lastEmail(), kOwner);
    QCOMPARE(storage.values.value(u"ravosk.last_email"_s), kOwner);
    QVERIFY(!storage.values.value(kSessionKey).isEmpty());
    QCOMPARE(auth->token(), storage.values.value(kSessionKey));
    QCOMPARE(auth->account()->name, u"林美玲"_s);
    QCOMPARE(auth->lastCheck(), clock.now());
    QCOMPARE(auth->workspaces().size(), 3);
    QVERIFY(auth->needsWorkspaceChoice());
    QCOMPARE(auth->ownedWorkspaces().first().shopName, u"晨光美學沙龍"_s);
    QVERIFY(auth->lineAccounts().fromServer);

    // Picks the second listed shop, which the owner also owns.
    const QString cafe = auth->workspaces().at(1).id;
    bool selected = false;
    auth->selectWorkspace(cafe, this, [&] { selected = true; });
    QCOMPARE(auth->workspaceId(), cafe);  // chosen at once, before the re-check
    QCOMPARE(auth->role(), u"owner"_s);
    QTRY_VERIFY(selected);
    // By the time the callback runs, the choice is in storage.
    QCOMPARE(storage.values.value(kWorkspaceKey), cafe);
    QCOMPARE(auth->currentWorkspace()->shopName, u"小森咖啡"_s);
    QVERIFY(!auth->needsWorkspaceChoice());
    QCOMPARE(auth->workspaceIdParam(), cafe);

    // Choosing the shop already in use does nothing.
    const auto before = auth->lastCheck();
    clock.advance(5);
    selected = false;
    auth->selectWorkspace(cafe, this, [&] { selected = true; });
    QTRY_VERIFY(selected);
    // lastCheck did not move although the clock went forward 5 s, so no request was made.
    QCOMPARE(auth->lastCheck(), before);

    auth->clearWorkspaceChoice();
    QVERIFY(auth->needsWorkspaceChoice());
    QCOMPARE(storage.values.value(kWorkspaceKey), cafe);  // the stored choice stays

    // Signing out shows the login screen before the server has answered.
    const QString token = *auth->token();
    const QString deviceId = storage.values.value(u"ravosk.device_id"_s);
    bool out = false;
    auth->logout(this, [&] { out = true; });
    // Local state is cleared at once, while the callback waits for the server call to finish.
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
    QCOMPARE(auth->token(), std::nullopt);
    QVERIFY(auth->workspaces().isEmpty());
    QCOMPARE(auth->role(), std::nullopt);
    QVERIFY(!out);
    QTRY_VERIFY(out);
    QVERIFY(!storage.values.contains(kSessionKey));
    QVERIFY(!storage.values.contains(kWorkspaceKey));
    // The device id survives signing out, and so does the last e-mail.
    QCOMPARE(storage.values.value(u"ravosk.device_id"_s), deviceId);
    QCOMPARE(auth->lastEmail(), kOwner);

    // The server ended the session too.
    LicenseApi api(standin->baseUrl());
    std::optional<ApiResult<QJsonObject>> me;
    api.me(token, u"2.20.0"_s, std::nullopt, this, [&](const auto &r) { me = r; });
    QTRY_VERIFY(me.has_value());
    QVERIFY(me->apiException() && me->apiException()->isSessionInvalid());
}

void TestAuthController::standinRejectedSession()
{
    auto auth = make(standin->baseUrl());
    startAndWait(*auth);
    QCOMPARE(loginAndWait(*auth, kOwner, standin->demoPassword()), std::nullopt);
    const QString salon = auth->ownedWorkspaces().first().id;
    bool selected = false;
    auth->selectWorkspace(salon, this, [&] { selected = true; });
    QTRY_VERIFY(selected);

    QVERIFY(standin->sql(u"DELETE FROM sessions"_s));
    // The next check signs out with the fixed re-login message and clears the token, the account
    // and the workspace list.
    checkAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
    QCOMPARE(auth->message(), u"登入已失效，請重新登入"_s);
    QCOMPARE(auth->token(), std::nullopt);
    QVERIFY(!storage.values.contains(kSessionKey));
    QVERIFY(!auth->account());
    QVERIFY(auth->workspaces().isEmpty());
    // The choice and the e-mail stay for the next sign-in.
    QCOMPARE(auth->workspaceId(), salon);
    QCOMPARE(storage.values.value(kWorkspaceKey), salon);
    QCOMPARE(auth->lastEmail(), kOwner);

    // A wrong password gives the fixed message for bad credentials and stays logged out.
    QCOMPARE(loginAndWait(*auth, kOwner, u"wrong password"_s), u"電子郵件或密碼不正確"_s);
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
}

void TestAuthController::standinMinimumVersion()
{
    auto auth = make(standin->baseUrl());
    startAndWait(*auth);
    QCOMPARE(loginAndWait(*auth, kFrontdesk, standin->demoPassword()), std::nullopt);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QVERIFY(!auth->updateAvailable());

    QVERIFY(standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('app.min_version', '9.0.0'), "
                         "('app.latest_version_windows', '9.1.0')"_s));
    checkAndWait(*auth);
    // The cleanup runs before the checks, because a failing QCOMPARE returns from the test and
    // would otherwise leave the raised minimum for later tests. Its result is verified afterwards.
    const bool cleaned = standin->sql(u"DELETE FROM meta WHERE name IN ('app.min_version', 'app.latest_version_windows')"_s);
    QCOMPARE(auth->phase(), AuthPhase::updateRequired);
    QCOMPARE(auth->account()->latestVersionWindows, u"9.1.0"_s);
    QVERIFY(auth->updateAvailable());
    QVERIFY(cleaned);
    // With the meta rows gone, the next check returns to ready.
    checkAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::ready);
}

void TestAuthController::standinWorkspaceMissing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("serverChooses");
    // One shop: the server names it; several: nothing is chosen.
    QTest::newRow("single shop") << kFrontdesk << true;
    QTest::newRow("several shops") << kOwner << false;
}

void TestAuthController::standinWorkspaceMissing()
{
    QFETCH(QString, email);
    QFETCH(bool, serverChooses);
    auto auth = make(standin->baseUrl());
    startAndWait(*auth);
    QCOMPARE(loginAndWait(*auth, email, standin->demoPassword()), std::nullopt);

    bool selected = false;
    // 999999 is not among the listed ids, so the role is unknown at once.
    auth->selectWorkspace(u"999999"_s, this, [&] { selected = true; });
    QCOMPARE(auth->role(), std::nullopt);  // not listed
    QTRY_VERIFY(selected);
    // A choice that is not listed is not stored.
    QTRY_VERIFY(!storage.values.contains(kWorkspaceKey));
    if (serverChooses) {
        QCOMPARE(auth->workspaceId(), auth->workspaces().first().id);
        QCOMPARE(auth->currentWorkspace()->id, auth->workspaces().first().id);
    } else {
        QCOMPARE(auth->workspaceId(), std::nullopt);
        QVERIFY(auth->needsWorkspaceChoice());
    }
    QCOMPARE(auth->phase(), AuthPhase::ready);
}

void TestAuthController::deviceIdAndName_data()
{
    QTest::addColumn<QString>("storedId");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("deviceName");
#ifdef Q_OS_WIN
    const QString system = u"Windows"_s;
#else
    const QString system = u"Linux"_s;
#endif
    // A stored id of 5 characters is replaced, while one of 8 is kept. The device name is the host
    // name followed by the system name in full-width parentheses, with .local removed from the
    // host.
    QTest::newRow("5 characters replaced") << u"abcde"_s << false << u"desk.local"_s << u"desk（"_s + system + u"）"_s;
    QTest::newRow("8 characters kept") << u"abcdefgh"_s << true << u"櫃台電腦"_s << u"櫃台電腦（"_s + system + u"）"_s;
    // With no stored id a new one is made. The host .local leaves nothing once the suffix is
    // removed, so the device name is the system name alone.
    QTest::newRow("none made") << QString() << false << u".local"_s << system;
}

void TestAuthController::deviceIdAndName()
{
    QFETCH(QString, storedId);
    QFETCH(bool, kept);
    QFETCH(QString, host);
    // A null storedId means nothing is stored for that row.
    if (!storedId.isNull())
        storage.values.insert(u"ravosk.device_id"_s, storedId);
    serve(u"login"_s, ok(accountDoc({{u"token"_s, u"tok"_s}})));
    auto auth = make(canned->baseUrl(), true, host);
    QCOMPARE(loginAndWait(*auth, u"a@b.c"_s, u"pw"_s), std::nullopt);

    const QString id = storage.values.value(u"ravosk.device_id"_s);
    if (kept)
        QCOMPARE(id, storedId);
    else
        QVERIFY2(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch(), qPrintable(id));
    const QJsonObject body = QJsonDocument::fromJson(sent(u"login"_s).first().body).object();
    QCOMPARE(body.value(u"device_id"_s).toString(), id);
    QTEST(body.value(u"device_name"_s).toString(), "deviceName");
    // No workspace is chosen yet, so the login body carries no workspace_id.
    QVERIFY(!body.contains(u"workspace_id"_s));

    // The id never changes once made.
    QCOMPARE(loginAndWait(*auth, u"a@b.c"_s, u"pw"_s), std::nullopt);
    QCOMPARE(QJsonDocument::fromJson(sent(u"login"_s).last().body).object().value(u"device_id"_s).toString(), id);
}

void TestAuthController::loginFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");  // the whole text, or its start when it ends with "…"
    // An ok reply with neither a token nor an e-mail code step is rejected with a fixed message.
    QTest::newRow("no token, no code step") << R"({"ok":true,"entitled":true})"_ba << u"登入回應不正確，請稍後再試"_s;
    QTest::newRow("refusal gives its message") << R"({"ok":false,"error":"forbidden","message":"帳號已停用"})"_ba << u"帳號已停用"_s;
    // challenge must be a text. A number makes the reply unreadable, and the error adds detail
    // after its fixed prefix.
    QTest::newRow("bad code step") << R"({"ok":true,"two_factor":true,"challenge":7})"_ba << u"登入時發生錯誤：…"_s;
    // resend_after must be a number, so a text there makes the reply unreadable.
    QTest::newRow("bad wait") << R"({"ok":true,"two_factor":true,"challenge":"c","resend_after":"soon"})"_ba << u"登入時發生錯誤：…"_s;
    QTest::newRow("unreadable document") << R"({"ok":true,"token":"t","user":5})"_ba << u"登入時發生錯誤：…"_s;
}

void TestAuthController::loginFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    // Replies containing false go out with status 403, and the rest with 200.
    serve(u"login"_s, Response::json(reply.contains("false") ? 403 : 200, reply));
    auto auth = make(canned->baseUrl());
    const auto error = loginAndWait(*auth, u"a@b.c"_s, u"pw"_s);
    QVERIFY(error);
    // For rows ending in the ellipsis, the error must start with the prefix and be longer than the
    // row's text.
    if (expected.endsWith(u'…'))
        QVERIFY2(error->startsWith(expected.chopped(1)) && error->size() > expected.size(), qPrintable(*error));
    else
        QCOMPARE(*error, expected);
    // A failed login leaves the phase at starting, since start() was never called, and leaves no
    // code step behind.
    QCOMPARE(auth->phase(), AuthPhase::starting);
    QCOMPARE(auth->twoFactor(), std::nullopt);
}

std::optional<QString> TestAuthController::resendAndWait(AuthController &auth)
{
    bool done = false;
    std::optional<QString> error;
    auth.resendLoginCode(this, [&](const std::optional<QString> &e) {
        error = e;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return u"no answer"_s;
    return error;
}

void TestAuthController::standinEmailCode()
{
    const QString secure = u"secure@example.com"_s;
    auto auth = make(standin->baseUrl());
    startAndWait(*auth);
    // Verifying when no code step is pending fails with the re-login message.
    QCOMPARE(verifyAndWait(*auth, u"123456"_s), u"請重新登入"_s);

    QSignalSpy changes(auth.get(), &AuthController::changed);
    // This account needs an e-mail code. The login call succeeds and emits changed once, but the
    // controller stays loggedOut with no stored token.
    QCOMPARE(loginAndWait(*auth, u" Secure@Example.com"_s, standin->demoPassword()), std::nullopt);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
    QVERIFY(auth->twoFactor());
    QCOMPARE(auth->twoFactor()->email, secure);
    // The first resend is allowed 60 s after the login, measured on the test clock.
    QCOMPARE(auth->twoFactor()->resendAt, clock.now().addSecs(60));
    QCOMPARE(storage.values.value(u"ravosk.last_email"_s), secure);
    QVERIFY(!storage.values.contains(kSessionKey));

    // Too early for a new code: the server says how long to wait; the step stays.
    const auto early = resendAndWait(*auth);
    QVERIFY2(early && early->contains(u"秒"_s), qPrintable(early.value_or(u"none"_s)));
    QVERIFY(auth->twoFactor());

    QVERIFY(standin->sql(u"UPDATE login_challenges SET resend_at = 0"_s));
    clock.advance(61);
    QCOMPARE(resendAndWait(*auth), std::nullopt);
    QCOMPARE(auth->twoFactor()->resendAt, clock.now().addSecs(60));

    QVERIFY2(verifyAndWait(*auth, u"000000"_s).value_or(QString()).startsWith(u"驗證碼不正確"_s),
             "a wrong code is refused");
    QVERIFY(auth->twoFactor());  // another try is allowed

    const auto code = standin->lastMailedCode(secure);
    QVERIFY(code && code->size() == 6);
    QCOMPARE(verifyAndWait(*auth, u" "_s + code->left(3) + u" - "_s + code->mid(3) + u"\t"_s), std::nullopt);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QCOMPARE(auth->twoFactor(), std::nullopt);
    QCOMPARE(auth->token(), storage.values.value(kSessionKey));
    QCOMPARE(auth->lastEmail(), secure);
    QCOMPARE(auth->currentWorkspace()->shopName, u"青禾瑜珈教室"_s);
}

void TestAuthController::standinEmailCodeExpired()
{
    auto auth = make(standin->baseUrl());
    QCOMPARE(loginAndWait(*auth, u"secure@example.com"_s, standin->demoPassword()), std::nullopt);
    QVERIFY(auth->twoFactor());
    QVERIFY(standin->sql(u"UPDATE login_challenges SET expires_at = 0"_s));

    const auto code = standin->lastMailedCode(u"secure@example.com"_s);
    QVERIFY(code);
    const auto error = verifyAndWait(*auth, *code);
    QVERIFY(error);
    QCOMPARE(auth->twoFactor(), std::nullopt);  // back to the password form
    // The expiry error also becomes the controller's message.
    QCOMPARE(auth->message(), error);
    // With no step left, a resend fails the same way a verify does.
    QCOMPARE(resendAndWait(*auth), u"請重新登入"_s);

    QCOMPARE(loginAndWait(*auth, u"secure@example.com"_s, standin->demoPassword()), std::nullopt);
    // Expiry found by a resend also ends the step.
    QVERIFY(standin->sql(u"UPDATE login_challenges SET expires_at = 0"_s));
    QVERIFY(resendAndWait(*auth));
    QCOMPARE(auth->twoFactor(), std::nullopt);

    QCOMPARE(loginAndWait(*auth, u"secure@example.com"_s, standin->demoPassword()), std::nullopt);
    // cancelTwoFactor drops the step locally without waiting for the server.
    auth->cancelTwoFactor();
    QCOMPARE(auth->twoFactor(), std::nullopt);
}

void TestAuthController::emailCodeReplyDefaults()
{
    // Fields a server may leave out: the address (the typed one is used) and the wait.
    serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"ch1"_s}, {u"resend_after"_s, 30.7}}));
    auto auth = make(canned->baseUrl());
    QCOMPARE(loginAndWait(*auth, u" Owner@Example.com"_s, u"pw"_s), std::nullopt);
    QCOMPARE(auth->twoFactor()->email, kOwner);
    QCOMPARE(auth->twoFactor()->resendAt, clock.now().addSecs(30));

    // When a resend answer has no resend_after, the wait falls back to 60 s. The request body
    // holds only the challenge.
    serve(u"login_resend"_s, ok({{u"ok"_s, true}}));
    QCOMPARE(resendAndWait(*auth), std::nullopt);
    QCOMPARE(auth->twoFactor()->resendAt, clock.now().addSecs(60));
    QCOMPARE(QJsonDocument::fromJson(sent(u"login_resend"_s).first().body).object(),
             (QJsonObject{{u"challenge"_s, u"ch1"_s}}));

    // Any 410 ends the step, whatever its code.
    serve(u"login_resend"_s, Response::json(410, R"({"ok":false,"error":"gone","message":"已失效"})"));
    QCOMPARE(resendAndWait(*auth), u"已失效"_s);
    QCOMPARE(auth->twoFactor(), std::nullopt);
}

void TestAuthController::standinAccountStates_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<AuthPhase>("phase");
    QTest::addColumn<QString>("state");
    QTest::newRow("active owner") << kOwner << AuthPhase::ready << u"active"_s;
    QTest::newRow("unverified address") << u"unverified@example.com"_s << AuthPhase::blocked << u"email_unverified"_s;
    QTest::newRow("disabled owner") << u"disabled@example.com"_s << AuthPhase::blocked << u"owner_disabled"_s;
}

void TestAuthController::standinAccountStates()
{
    QFETCH(QString, email);
    QFETCH(AuthPhase, phase);
    auto auth = make(standin->baseUrl());
    QCOMPARE(loginAndWait(*auth, email, standin->demoPassword()), std::nullopt);
    QCOMPARE(auth->phase(), phase);
    QTEST(auth->account()->state, "state");
    // A refused account says why, and is not mistaken for a network failure.
    QCOMPARE(auth->account()->message.isEmpty(), phase == AuthPhase::ready);
    QVERIFY(!auth->offline());
    QCOMPARE(auth->message(), std::nullopt);
}

void TestAuthController::standinCreateWorkspace()
{
    auto auth = make(standin->baseUrl());
    QCOMPARE(loginAndWait(*auth, u"manager@example.com"_s, standin->demoPassword()), std::nullopt);
    QCOMPARE(auth->workspaces().size(), 1);
    QCOMPARE(auth->role(), u"manager"_s);

    // Waits up to 20 s for the result and turns silence into a "no answer" error.
    const auto create = [&](const QString &name) {
        std::optional<models::WorkspaceCreateResult> result;
        auth->createWorkspace(name, this, [&](const models::WorkspaceCreateResult &r) { result = r; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 20000);
        return result.value_or(models::WorkspaceCreateResult{std::nullopt, u"no answer"_s});
    };
    // A name that is only spaces is refused with a fixed message.
    QCOMPARE(create(u"   "_s).error, u"請輸入店名"_s);

    // The name is trimmed. The new shop becomes the pending setup id, the list grows to two, and
    // used line accounts reads 1.
    const auto created = create(u"  陳記茶行  "_s);
    QVERIFY2(created.ok(), qPrintable(created.error.value_or(QString())));
    QCOMPARE(auth->pendingSetupWorkspaceId(), created.workspaceId);
    QCOMPARE(auth->workspaces().size(), 2);
    QCOMPARE(auth->lineAccounts().used, 1);
    const auto owned = auth->ownedWorkspaces();
    QCOMPARE(owned.size(), 1);
    QCOMPARE(owned.first().id, *created.workspaceId);
    QCOMPARE(owned.first().shopName, u"陳記茶行"_s);
    // The shop held before stays chosen; the new one is chosen by the caller.
    QCOMPARE(auth->currentWorkspace()->shopName, u"晨光美學沙龍"_s);

    bool selected = false;
    // Selecting the new shop makes this manager its owner.
    auth->selectWorkspace(*created.workspaceId, this, [&] { selected = true; });
    QTRY_VERIFY(selected);
    QCOMPARE(auth->currentWorkspace()->id, *created.workspaceId);
    QCOMPARE(auth->role(), u"owner"_s);
    QCOMPARE(auth->phase(), AuthPhase::ready);
}

void TestAuthController::logoutWithoutNetwork()
{
    storage.values.insert(kSessionKey, u"tok"_s);
    storage.values.insert(kWorkspaceKey, u"1"_s);
    serve(u"me"_s, ok(accountDoc()));
    auto auth = make(canned->baseUrl());
    startAndWait(*auth);
    QCOMPARE(auth->phase(), AuthPhase::ready);
    QCOMPARE(auth->workspaceId(), u"1"_s);

    canned.reset();  // the server is gone
    bool out = false;
    // Logout still finishes and clears the stored token and workspace. The failed server call sets
    // neither offline nor a message.
    auth->logout(this, [&] { out = true; });
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
    QTRY_VERIFY(out);
    QVERIFY(!storage.values.contains(kSessionKey));
    QVERIFY(!storage.values.contains(kWorkspaceKey));
    QCOMPARE(auth->phase(), AuthPhase::loggedOut);
    QCOMPARE(auth->message(), std::nullopt);
    QVERIFY(!auth->offline());
}

void TestAuthController::derivedValues()
{
    // Of six entries, the one without an id and the bare text are dropped, which leaves four.
    const QJsonArray list{
        QJsonObject{{u"id"_s, u"a"_s}, {u"is_owner"_s, true}, {u"slot"_s, 3}},
        QJsonObject{{u"id"_s, u"b"_s}, {u"role"_s, u"manager"_s}, {u"slot"_s, 1}},
        QJsonObject{{u"id"_s, u"c"_s}, {u"is_owner"_s, true}},
        QJsonObject{{u"id"_s, u"d"_s}, {u"is_owner"_s, true}, {u"slot"_s, 1}},
        QJsonObject{{u"shop_name"_s, u"no id"_s}},
        u"not an entry"_s,
    };
    storage.values.insert(kSessionKey, u"tok"_s);
    // The stored choice "gone" is not in the list.
    storage.values.insert(kWorkspaceKey, u"gone"_s);
    serve(u"me"_s, ok(accountDoc({{u"workspaces"_s, list},
                                  {u"role"_s, u" Manager "_s},
                                  {u"app"_s, QJsonObject{{u"latest_version_windows"_s, u"2.20.1"_s}}}})));
    auto auth = make(canned->baseUrl());
    startAndWait(*auth);
    QCOMPARE(auth->workspaces().size(), 4);
    QCOMPARE(auth->role(), u"manager"_s);
    QVERIFY(auth->updateAvailable());
    // A chosen id no longer listed leaves no current shop among several.
    QCOMPARE(auth->currentWorkspace(), std::nullopt);
    QVERIFY(auth->needsWorkspaceChoice());
    QStringList owned;
    for (const auto &ws : auth->ownedWorkspaces())
        owned.append(ws.id);
    // Owned shops sort by slot with slot-less ones last: d has slot 1, a has slot 3 and c has
    // none. b is excluded because it has only the manager role.
    QCOMPARE(owned, (QStringList{u"d"_s, u"a"_s, u"c"_s}));

    QSignalSpy changes(auth.get(), &AuthController::changed);
    // The same values as those already held emit no changed signal.
    auth->updateLineAccounts(QJsonObject{{u"used"_s, 1}, {u"max"_s, 20}, {u"can_add"_s, true}});
    QCOMPARE(changes.size(), 0);  // unchanged
    // A different used value emits changed once.
    auth->updateLineAccounts(QJsonObject{{u"used"_s, 2}});
    QCOMPARE(changes.size(), 1);
    QCOMPARE(auth->lineAccounts().used, 2);
    // A value that is not an object emits no signal.
    auth->updateLineAccounts(u"5"_s);
    QCOMPARE(changes.size(), 1);
}

void TestAuthController::createWorkspace_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("ids");  // the list afterwards
    QTest::addColumn<AuthPhase>("phase");

    const QStringList before{u"1"_s};
    // A reply without a list appends the new workspace, with id 8 from workspace_id, as an owned
    // entry.
    QTest::newRow("no workspaces in reply appends an owned entry")
        << true << 200 << QJsonObject{{u"ok"_s, true}, {u"workspace"_s, QJsonObject{{u"workspace_id"_s, 8}, {u"shop_name"_s, u"新店"_s}}}}
        << QString() << QStringList{u"1"_s, u"8"_s} << AuthPhase::ready;
    // A list in the reply replaces the one held and keeps its order. line_accounts updates used to
    // 2.
    QTest::newRow("reply list replaces")
        << true << 200
        << QJsonObject{{u"ok"_s, true}, {u"workspace"_s, QJsonObject{{u"id"_s, u"9"_s}}},
                       {u"workspaces"_s, QJsonArray{QJsonObject{{u"id"_s, u"9"_s}, {u"role"_s, u"manager"_s}}, QJsonObject{{u"id"_s, u"1"_s}}}},
                       {u"line_accounts"_s, QJsonObject{{u"used"_s, 2}}}}
        << QString() << QStringList{u"9"_s, u"1"_s} << AuthPhase::ready;
    // A workspace field that is not an object gives no id. The result is a general failure and the
    // list is unchanged.
    QTest::newRow("no id") << true << 200 << QJsonObject{{u"ok"_s, true}, {u"workspace"_s, u"x"_s}}
                           << u"建立失敗，請稍後再試"_s << before << AuthPhase::ready;
    // A 403 forbidden gives the fixed permission text instead of the server's message.
    QTest::newRow("forbidden uses the text form")
        << true << 403 << QJsonObject{{u"ok"_s, false}, {u"error"_s, u"forbidden"_s}, {u"message"_s, u"no"_s}}
        << u"你的帳號沒有這個權限"_s << before << AuthPhase::ready;
    // A 401 session error signs out, clears the list and passes on the server's message.
    QTest::newRow("rejected session signs out")
        << true << 401 << QJsonObject{{u"ok"_s, false}, {u"error"_s, u"session"_s}, {u"message"_s, u"登入已失效"_s}}
        << u"登入已失效"_s << QStringList{} << AuthPhase::loggedOut;
    // Without a token, creation fails with the re-login message and the controller stays
    // loggedOut.
    QTest::newRow("not signed in") << false << 200 << QJsonObject{} << u"登入已失效，請重新登入"_s << QStringList{} << AuthPhase::loggedOut;
}

void TestAuthController::createWorkspace()
{
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    QFETCH(QStringList, ids);
    if (signedIn)
        storage.values.insert(kSessionKey, u"tok"_s);
    serve(u"me"_s, ok(accountDoc()));
    serve(u"workspace_create"_s, Response::json(status, toBytes(reply)));
    auto auth = make(canned->baseUrl());
    startAndWait(*auth);
    // accountDoc lists one shop, id 1, but no choice is stored yet.
    QCOMPARE(auth->workspaceId(), std::nullopt);

    std::optional<models::WorkspaceCreateResult> result;
    // The request body carries the trimmed name and the Asia/Taipei timezone.
    auth->createWorkspace(u"  新店  "_s, this, [&](const models::WorkspaceCreateResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->error.value_or(QString()), error);
    QCOMPARE(result->workspaceId.has_value(), error.isEmpty());
    QStringList got;
    for (const auto &ws : auth->workspaces())
        got.append(ws.id);
    QCOMPARE(got, ids);
    QTEST(auth->phase(), "phase");
    if (!error.isEmpty()) {
        QCOMPARE(auth->pendingSetupWorkspaceId(), std::nullopt);
        return;
    }
    const auto requests = sent(u"workspace_create"_s);
    QCOMPARE(QJsonDocument::fromJson(requests.first().body).object(),
             (QJsonObject{{u"shop_name"_s, u"新店"_s}, {u"timezone"_s, u"Asia/Taipei"_s}}));
    QCOMPARE(auth->pendingSetupWorkspaceId(), result->workspaceId);
    // The new shop is owned, and not chosen; the one shop held before now is.
    const auto created = std::find_if(auth->workspaces().begin(), auth->workspaces().end(),
                                      [&](const auto &ws) { return ws.id == *result->workspaceId; });
    // An appended entry is owned. An entry from a reply list keeps its own role, so id 9 is a
    // manager there.
    QCOMPARE(created->isOwner(), !reply.contains(u"workspaces"_s));
    QCOMPARE(auth->workspaceId(), u"1"_s);
    // used comes from the reply's line_accounts when it is present, and otherwise stays at the
    // document's 1.
    QCOMPARE(auth->lineAccounts().used, reply.contains(u"line_accounts"_s) ? 2 : 1);
}

QTEST_MAIN(TestAuthController)
#include "tst_auth_controller.moc"
