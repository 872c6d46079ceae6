// The account-server client's reply contract, against a canned HTTP server.
#include "canned_http_server.h"
#include "core/license_api.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::CannedHttpServer;

namespace {

// Pumps the event loop for up to 20 seconds until a callback fills the slot, then returns a copy
// of it. The qWaitFor result is dropped because an empty optional already means that no answer
// came, and every caller checks for that with QVERIFY.
template <typename T>
std::optional<ApiResult<T>> wait(std::optional<ApiResult<T>> &slot)
{
    (void)QTest::qWaitFor([&] { return slot.has_value(); }, 20000);
    return slot;  // empty when no answer came
}

// Parses the captured request body and returns its top-level JSON object. An empty body, text that
// is not JSON, or a JSON array all give an empty object, so a comparison against it fails instead
// of crashing.
QJsonObject bodyOf(const CannedHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Each slot talks to a fresh CannedHttpServer built by init. Reply callbacks are given this object
// as their context, the same role the separate QObject plays in goneContextDropsResult.
class TestLicenseApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before every test function, so each test gets a new listening server with
    // an empty request log and default answers. Replacing the unique_ptr destroys the previous
    // server.
    void init();
    void replyContract_data();
    void replyContract();
    void transportFailures_data();
    void transportFailures();
    void tlsFailure();
    void plainHttpOnlyToThisComputer_data();
    void plainHttpOnlyToThisComputer();
    void requestPlacesWorkspaceId();
    void meQuery();
    void loginAndLogoutRequests();
    void tokenRules();
    void goneContextDropsResult();

private:
    // Sends one request with the fixed token "tok" and returns its result. It returns an empty
    // optional if no answer came within the wait. It defaults to the members route with no
    // options.
    std::optional<ApiResult<QJsonObject>> call(LicenseApi &api, const QString &route = u"members"_s,
                                               const ApiRequestOptions &options = {});
    // Held by pointer so that transportFailures can destroy the server in mid-test to leave its
    // port closed.
    std::unique_ptr<CannedHttpServer> server;
};

void TestLicenseApi::init()
{
    server = std::make_unique<CannedHttpServer>();
    QVERIFY(server->listen());
}

std::optional<ApiResult<QJsonObject>> TestLicenseApi::call(LicenseApi &api, const QString &route,
                                                           const ApiRequestOptions &options)
{
    std::optional<ApiResult<QJsonObject>> out;
    // The callback stores the result into out, and wait polls out until that happens.
    api.request(u"tok"_s, route, options, this, [&](const ApiResult<QJsonObject> &r) { out = r; });
    return wait(out);
}

// Each row fixes one server reply and the class the client must give it. The kind column names the
// ApiResult accessor that must be set, text is the expected errorText, and the other columns are
// checked only for api errors. The rows show that status 500 and 503 are network errors even with
// a well-formed body, and that ok true at 404 is still success. An empty body, HTML, or a JSON
// list becomes a network error that names the status.
void TestLicenseApi::replyContract_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");     // ok, api, network, other
    QTest::addColumn<QString>("error");    // ApiException::error
    QTest::addColumn<QString>("text");     // errorText(): message or text form
    QTest::addColumn<bool>("sessionInvalid");
    QTest::addColumn<bool>("retired");  // isRetired(): "retired" at 410 only

    // Network-error prefix. Rows append the HTTP status and a full-width closing parenthesis, so
    // the 503 row expects this prefix followed by "503）".
    const QString unavailable = u"授權伺服器暫時無法使用（"_s;
    QTest::newRow("HTML at 200") << 200 << "<html>hi</html>"_ba << u"network"_s << QString() << unavailable + u"200）"_s << false << false;
    QTest::newRow("ok true at 503") << 503 << R"({"ok":true})"_ba << u"network"_s << QString() << unavailable + u"503）"_s << false << false;
    QTest::newRow("refusal at 500") << 500 << R"({"ok":false,"error":"x"})"_ba << u"network"_s << QString() << unavailable + u"500）"_s << false << false;
    QTest::newRow("JSON list") << 200 << "[1,2]"_ba << u"network"_s << QString() << unavailable + u"200）"_s << false << false;
    QTest::newRow("empty body") << 204 << QByteArray() << u"network"_s << QString() << unavailable + u"204）"_s << false << false;
    QTest::newRow("ok true at 404") << 404 << R"({"ok":true,"x":1})"_ba << u"ok"_s << QString() << QString() << false << false;
    // Only the JSON boolean true counts as success. The number 1 gives an api error with the
    // default code "error" and its default text, the same result as a refusal with no error field.
    QTest::newRow("ok 1 is not true") << 200 << R"({"ok":1})"_ba << u"api"_s << u"error"_s << u"發生錯誤"_s << false << false;
    QTest::newRow("bare refusal") << 400 << R"({"ok":false})"_ba << u"api"_s << u"error"_s << u"發生錯誤"_s << false << false;
    QTest::newRow("401 auth") << 401 << R"({"ok":false,"error":"auth","message":"密碼不正確"})"_ba << u"api"_s << u"auth"_s << u"密碼不正確"_s << false << false;
    QTest::newRow("401 session") << 401 << R"({"ok":false,"error":"session","message":"請重新登入"})"_ba << u"api"_s << u"session"_s << u"請重新登入"_s << true << false;
    // A 401 with no code still counts as an invalid session, as does the "session" code. A 401
    // with the "auth" code does not.
    QTest::newRow("401 no code") << 401 << R"({"ok":false})"_ba << u"api"_s << u"error"_s << u"發生錯誤"_s << true << false;
    // For forbidden and worker_outdated the client's own wording replaces the server's message.
    // For retired it does so only at 410, where isRetired also turns true. At 409 the server's
    // message passes through.
    QTest::newRow("forbidden") << 403 << R"({"ok":false,"error":"forbidden","message":"別的說法"})"_ba << u"api"_s << u"forbidden"_s << u"你的帳號沒有這個權限"_s << false << false;
    QTest::newRow("worker outdated") << 409 << R"({"ok":false,"error":"worker_outdated","message":"m"})"_ba << u"api"_s << u"worker_outdated"_s << u"店家的雲端客服需要更新到 0.5.0，請通知老闆更新"_s << false << false;
    QTest::newRow("retired at 409") << 409 << R"({"ok":false,"error":"retired","message":"已搬家"})"_ba << u"api"_s << u"retired"_s << u"已搬家"_s << false << false;
    QTest::newRow("retired at 410") << 410 << R"({"ok":false,"error":"retired","message":"已搬家"})"_ba << u"api"_s << u"retired"_s << u"雲端客服已經搬到新的 Cloudflare 帳號，正在改用新的網址，請稍等幾秒再試一次。"_s << false << true;
    // A non-string error or message field puts the reply in neither class, so replyContract then
    // only requires that errorText is not empty.
    QTest::newRow("error code not text") << 400 << R"({"ok":false,"error":5})"_ba << u"other"_s << QString() << QString() << false << false;
    QTest::newRow("message not text") << 400 << R"({"ok":false,"message":{}})"_ba << u"other"_s << QString() << QString() << false << false;
}

void TestLicenseApi::replyContract()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    // Bodies that start with '<' are served as text/html and all others as application/json. The
    // HTML row therefore sends non-JSON under a matching content type.
    server->answerAlways({status, body, body.startsWith('<') ? "text/html"_ba : "application/json"_ba});
    LicenseApi api(server->baseUrl());
    const auto result = call(api);
    QVERIFY(result);
    // The accessors are tested in a fixed order, so a result that answered to more than one would
    // be counted under the first.
    const QString got = result->ok() ? u"ok"_s
        : result->apiException()     ? u"api"_s
        : result->networkException() ? u"network"_s
                                     : u"other"_s;
    QCOMPARE(got, kind);
    if (kind == "ok"_L1) {
        // The row's body carries "x":1, which shows that value() is the whole parsed reply object,
        // fields beyond ok included.
        QCOMPARE(result->value().value(u"x"_s).toInt(), 1);
        return;
    }
    if (kind != "other"_L1)
        QTEST(result->errorText(), "text");
    else
        QVERIFY(!result->errorText().isEmpty());
    if (const ApiException *e = result->apiException()) {
        QTEST(e->error, "error");
        QCOMPARE(e->status, status);
        // The exception keeps the reply object as parsed. Every api-error row has a JSON object
        // body, so this comparison is always meaningful.
        QCOMPARE(e->body, QJsonDocument::fromJson(body).object());
        QTEST(e->isSessionInvalid(), "sessionInvalid");
        QTEST(e->isRetired(), "retired");
    }
}

// The how column picks the failure. "hang" and "drop" are set through the canned response's last
// two flags, and "refused" removes the server. A dropped connection and a refused one share one
// message; only a time-out has its own.
void TestLicenseApi::transportFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("time-out") << u"hang"_s << u"連線逾時，請檢查網路"_s;
    QTest::newRow("connection dropped") << u"drop"_s << u"無法連線到授權伺服器，請檢查網路"_s;
    QTest::newRow("connection refused") << u"refused"_s << u"無法連線到授權伺服器，請檢查網路"_s;
}

void TestLicenseApi::transportFailures()
{
    QFETCH(QString, how);
    // The address is copied first so that the refused row still targets the port that was
    // listening a moment ago.
    QString base = server->baseUrl();
    if (how == "refused"_L1)
        server.reset();  // the port is closed now
    else if (how == "hang"_L1)
        server->answerAlways({200, {}, {}, true, false});
    else
        server->answerAlways({200, {}, {}, false, true});
    LicenseApi api(base);
    // A 300 ms limit lets the client's own timeout end the hang row, well inside the 20 second
    // wait.
    api.setTimeoutMs(300);
    const auto result = call(api);
    QVERIFY(result);
    QVERIFY(result->networkException());
    QTEST(result->networkException()->message, "message");
}

// A raw TCP listener reads whatever arrives, answers with a bare HTTP 400 and disconnects. An
// https client cannot complete a handshake with it, so the result must be the secure-connection
// network message rather than an HTTP-level error.
void TestLicenseApi::tlsFailure()
{
    // A server that speaks anything but TLS fails the handshake.
    QTcpServer plain;
    // Port 0 lets the system pick a free port, which is read back with serverPort when building
    // the URL.
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    connect(&plain, &QTcpServer::newConnection, this, [&plain] {
        QTcpSocket *socket = plain.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    LicenseApi api(u"https://127.0.0.1:"_s + QString::number(plain.serverPort()));
    const auto result = call(api);
    QVERIFY(result);
    // On failure this prints errorText, which shows which class the result fell into instead.
    QVERIFY2(result->networkException(), qPrintable(result->errorText()));
    QCOMPARE(result->networkException()->message, u"安全連線失敗，請確認電腦時間是否正確"_s);
}

// An empty base stands for the canned server's own loopback address and is the only allowed row.
// Plain http to a public host or a LAN address, another scheme, and https with no host are all
// refused.
void TestLicenseApi::plainHttpOnlyToThisComputer_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("plain http elsewhere") << u"http://example.com"_s << false;
    QTest::newRow("plain http to a LAN address") << u"http://192.168.1.10:8787"_s << false;
    QTest::newRow("other scheme") << u"ftp://127.0.0.1"_s << false;
    QTest::newRow("no host") << u"https://"_s << false;
    QTest::newRow("loopback") << QString() << true;
}

void TestLicenseApi::plainHttpOnlyToThisComputer()
{
    QFETCH(QString, base);
    QFETCH(bool, allowed);
    LicenseApi api(base.isEmpty() ? server->baseUrl() : base);
    const auto result = call(api);
    QVERIFY(result);
    QCOMPARE(result->ok(), allowed);
    // A refused base must fail with a network error, and nothing may reach the canned server's
    // log.
    if (!allowed) {
        QVERIFY(result->networkException());
        QVERIFY(server->requests().isEmpty());
    }
}

void TestLicenseApi::requestPlacesWorkspaceId()
{
    // The trailing slash on the base must not double up: the expected target still begins
    // "/api.php".
    LicenseApi api(server->baseUrl() + u"/"_s);

    ApiRequestOptions post;
    post.body = QJsonObject{{u"shop_name"_s, u"小森 咖啡"_s}};
    post.workspaceId = u"7"_s;
    QVERIFY(call(api, u"workspace_save"_s, post)->ok());
    // workspaceId is merged into a copy of the POST body as workspace_id, so the options object
    // the caller passed keeps its original body.
    QVERIFY(!post.body->contains(u"workspace_id"_s));  // the caller's body is unchanged
    const auto &sent = server->requests().last();
    QCOMPARE(sent.method, "POST"_ba);
    QCOMPARE(sent.target, "/api.php?r=workspace_save"_ba);
    QCOMPARE(bodyOf(sent), (QJsonObject{{u"shop_name"_s, u"小森 咖啡"_s}, {u"workspace_id"_s, u"7"_s}}));
    QCOMPARE(sent.headers.value("authorization"), "Bearer tok"_ba);
    QCOMPARE(sent.headers.value("content-type"), "application/json"_ba);

    ApiRequestOptions get;
    // The query value mixes a space, &, =, / and a non-ASCII letter. The expected target shows the
    // space as '+', the reserved characters percent-encoded, and é as its two UTF-8 bytes. The
    // route always comes first as r, and workspace_id comes after the caller's pairs.
    get.query = QueryPairs{{u"q"_s, u"a b&c=d/é"_s}};
    get.workspaceId = u"w 1"_s;
    QVERIFY(call(api, u"members"_s, get)->ok());
    QCOMPARE(server->requests().last().method, "GET"_ba);
    QCOMPARE(server->requests().last().target, "/api.php?r=members&q=a+b%26c%3Dd%2F%C3%A9&workspace_id=w+1"_ba);

    // With empty options the target carries only the route; no empty workspace_id is added.
    QVERIFY(call(api, u"members"_s, {})->ok());
    QCOMPARE(server->requests().last().target, "/api.php?r=members"_ba);
}

void TestLicenseApi::meQuery()
{
    LicenseApi api(server->baseUrl());
    // The loop runs once without a workspace and once with "12". me always sends app_version and
    // adds workspace_id only when one is given.
    for (const std::optional<QString> &ws : {std::optional<QString>(), std::optional<QString>(u"12"_s)}) {
        std::optional<ApiResult<QJsonObject>> out;
        api.me(u"tok"_s, u"2.20.0"_s, ws, this, [&](const auto &r) { out = r; });
        QVERIFY(wait(out));
        const auto &sent = server->requests().last();
        QCOMPARE(sent.method, "GET"_ba);
        QCOMPARE(sent.target, ws ? "/api.php?r=me&app_version=2.20.0&workspace_id=12"_ba
                                 : "/api.php?r=me&app_version=2.20.0"_ba);
        QCOMPARE(sent.headers.value("authorization"), "Bearer tok"_ba);
    }
}

void TestLicenseApi::loginAndLogoutRequests()
{
    // Login sends no authorization header. Its JSON body holds exactly the six listed keys, so the
    // nullopt workspace adds no workspace_id. QJsonObject::keys returns keys sorted, which is why
    // the expected list is alphabetical.
    server->answerAlways(CannedHttpServer::Response::json(200, R"({"ok":true,"token":"s3cret"})"));
    LicenseApi api(server->baseUrl());
    std::optional<ApiResult<LoginReply>> login;
    api.login(u"2.20.0"_s, u"dev"_s, u"PC（Linux）"_s, u"a@b.c"_s, u"p w"_s, std::nullopt, this,
              [&](const auto &r) { login = r; });
    QVERIFY(wait(login));
    QCOMPARE(login->value().token, u"s3cret"_s);
    const auto &sent = server->requests().last();
    QCOMPARE(sent.target, "/api.php?r=login"_ba);
    QVERIFY(!sent.headers.contains("authorization"));
    const QJsonObject body = bodyOf(sent);
    QCOMPARE(body.keys(), (QStringList{u"app_version"_s, u"device_id"_s, u"device_name"_s, u"email"_s,
                                       u"password"_s, u"platform"_s}));
    // platform is filled in from platformName, not from any argument.
    QCOMPARE(body.value(u"platform"_s).toString(), LicenseApi::platformName());
    QCOMPARE(body.value(u"password"_s).toString(), u"p w"_s);

    // logout yields ApiNothing. It posts an empty body with the session token as bearer, and the
    // canned reply's token field plays no part.
    std::optional<ApiResult<ApiNothing>> logout;
    api.logout(u"s3cret"_s, this, [&](const auto &r) { logout = r; });
    QVERIFY(wait(logout));
    QVERIFY(logout->ok());
    QCOMPARE(server->requests().last().method, "POST"_ba);
    QCOMPARE(server->requests().last().target, "/api.php?r=logout"_ba);
    QVERIFY(server->requests().last().body.isEmpty());
    QCOMPARE(server->requests().last().headers.value("authorization"), "Bearer s3cret"_ba);
}

void TestLicenseApi::tokenRules()
{
    LicenseApi api(server->baseUrl());
    // "login" may come without a token (the e-mail code step); "login_verify" may not.
    server->answerAlways(CannedHttpServer::Response::json(200, R"({"ok":true,"two_factor":true})"));
    // One canned reply, two rules. login accepts a reply with no token and leaves token as
    // nullopt, while verifyLogin treats the same reply as otherError. The "3" workspace is sent in
    // the login body.
    std::optional<ApiResult<LoginReply>> login, verify;
    api.login(u"v"_s, u"d"_s, u"n"_s, u"e"_s, u"p"_s, u"3"_s, this, [&](const auto &r) { login = r; });
    QVERIFY(wait(login));
    QVERIFY(login->ok());
    QCOMPARE(login->value().token, std::nullopt);
    QCOMPARE(bodyOf(server->requests().last()).value(u"workspace_id"_s).toString(), u"3"_s);

    api.verifyLogin(u"ch"_s, u"123456"_s, this, [&](const auto &r) { verify = r; });
    QVERIFY(wait(verify));
    QVERIFY(verify->otherError());

    // A token that is not a string makes even login an otherError.
    server->answerAlways(CannedHttpServer::Response::json(200, R"({"ok":true,"token":42})"));
    // Cleared so that wait cannot return the earlier login result straight away.
    login.reset();
    api.login(u"v"_s, u"d"_s, u"n"_s, u"e"_s, u"p"_s, std::nullopt, this, [&](const auto &r) { login = r; });
    QVERIFY(wait(login));
    QVERIFY(login->otherError());
}

void TestLicenseApi::goneContextDropsResult()
{
    LicenseApi api(server->baseUrl());
    bool called = false;
    auto context = std::make_unique<QObject>();
    api.request(u"tok"_s, u"members"_s, {}, context.get(), [&](const auto &) { called = true; });
    // The context is destroyed before the reply can be delivered. QTRY then waits until the
    // request has actually reached the server, so the reply was still outstanding when the context
    // went away.
    context.reset();
    QTRY_COMPARE(server->requests().size(), 1);
    // A second call on the same client shows the first reply has been handled.
    QVERIFY(call(api)->ok());
    QVERIFY(!called);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, enough for the network event loop with no
// widgets.
QTEST_GUILESS_MAIN(TestLicenseApi)
#include "tst_license_api.moc"
