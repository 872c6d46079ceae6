// The Worker client's contract (status × body × verb → result) over real HTTP
// against the stand-in started with its test routes, for a workspace
// controller signed in as the owner of the demo shop.
#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;

namespace {

// What one call ended with, in a form a table can state.
struct Outcome {
    QString kind = u"none"_s;  // ok, api, network, other, none (no answer)
    QJsonObject object;
    QString text;
    // An optional, because getBytes reports success with nullopt on a 404; each value type has its
    // own field, so one Outcome serves every verb.
    std::optional<QByteArray> bytes;
    QString code;
    int status = 0;
    QString message;
};

// Flattens an ApiResult into an Outcome. if constexpr picks the value field from T at compile
// time. Errors are checked in a fixed order: ApiException first, then NetworkException, and
// anything else is recorded as "other" with errorText.
template <typename T>
Outcome describe(const ApiResult<T> &r)
{
    Outcome o;
    if (r.ok()) {
        o.kind = u"ok"_s;
        if constexpr (std::is_same_v<T, QJsonObject>)
            o.object = r.value();
        else if constexpr (std::is_same_v<T, QString>)
            o.text = r.value();
        else
            o.bytes = r.value();
    } else if (const ApiException *a = r.apiException()) {
        o.kind = u"api"_s;
        o.code = a->error;
        o.status = a->status;
        o.message = a->message;
    } else if (const NetworkException *n = r.networkException()) {
        o.kind = u"network"_s;
        o.message = n->message;
    } else {
        o.kind = u"other"_s;
        o.message = r.errorText();
    }
    return o;
}

// Starts one call with a callback that stores its Outcome, then spins the event loop through
// qWaitFor for up to 30 seconds. With no answer, it returns a default Outcome whose kind "none"
// makes the caller's kind check fail instead of hanging.
template <typename Start>
Outcome run(Start start)
{
    // Empty until the callback fires; this is what tells "no answer yet" apart from an answer.
    std::optional<Outcome> out;
    start([&](const Outcome &o) { out = o; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 30000))
        return Outcome{};
    return *out;
}

// Adapts an Outcome callback into the ApiResult<T> callback WorkerApi expects. report is captured
// by value, so the returned lambda does not depend on the caller's frame.
template <typename T>
auto reporter(std::function<void(const Outcome &)> report)
{
    return [report](const ApiResult<T> &r) { report(describe(r)); };
}

using Report = std::function<void(const Outcome &)>;

} // namespace

class TestWorkerApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void contract_data();
    void contract();
    void textAndBytes();
    void requestsAsSent_data();
    void requestsAsSent();
    void uploadHeaders();
    void query_data();
    void query();
    void fixedAddress();
    void retiredReloadsOnlyOrdinaryClients();
    void timeouts_data();
    void timeouts();
    void transportFailures_data();
    void transportFailures();
    void bearerSafeAddresses_data();
    void bearerSafeAddresses();
    void noWorkerAddressSendsNothing();
    void goneContextDropsTheAnswer();
    void requestKeys();

private:
    Outcome perform(WorkerApi &api, const QString &verb, const QString &path);

    // Declared in dependency order: the server process, then the clock and session that use it,
    // then the controller built on the session's auth, then the client built on the controller.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Shared by every session this test creates; retiredReloadsOnlyOrdinaryClients advances it to
    // move past the controller's retired-reload window.
    TestClock m_clock;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<WorkerApi> m_api;
    // The workspace's worker address, the server base URL followed by /w/1. Clients built with
    // WorkerApi::at often use it as their fixed base.
    QString m_workerUrl;
};

void TestWorkerApi::initTestCase()
{
    // RAVOSK_STANDIN_BIN is supplied at compile time and names the server binary the process
    // wrapper starts.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an empty string on success and error text otherwise, which QVERIFY2 prints.
    // "--test-routes" turns on the /v1/test routes used below.
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_clock.setNow(QDateTime::currentDateTime());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
    // signIn and select each return an empty string on success; selecting "1" is why the worker
    // address ends in /w/1.
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());

    m_controller = std::make_unique<WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // load is asynchronous: the callback sets loaded, and QTRY_VERIFY_WITH_TIMEOUT spins the event
    // loop for up to 20 seconds waiting for it.
    m_controller->load(this, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000);
    // If no workspace was loaded, the controller's error text, or an empty string, explains why.
    QVERIFY2(m_controller->workspace(), qPrintable(m_controller->error().value_or(QString())));
    m_workerUrl = m_controller->workspace()->workerUrl.value_or(QString());
    QCOMPARE(m_workerUrl, m_standin->baseUrl() + u"/w/1"_s);
    m_api = std::make_unique<WorkerApi>(m_controller.get());
    // A client built without a fixed address takes its base from the controller's workspace, so it
    // must equal m_workerUrl.
    QCOMPARE(m_api->baseUrl().value(), m_workerUrl);
}

void TestWorkerApi::cleanupTestCase()
{
    // Torn down in reverse order of construction: the client refers to the controller, which
    // refers to the session's auth, which talks to the server process.
    m_api.reset();
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

// Maps a verb name to the matching WorkerApi call, with this as the context object. put and patch
// send the same JSON body, post sends none, and putBytes sends a short byte string as image/png.
// An unknown name starts nothing, so run times out with kind "none".
Outcome TestWorkerApi::perform(WorkerApi &api, const QString &verb, const QString &path)
{
    return run([&](const Report &report) {
        // requestsAsSent checks the hex of exactly the bytes sent for this body.
        const QJsonObject body{{u"n"_s, 1}};
        if (verb == "get"_L1)
            api.get(path, this, reporter<QJsonObject>(report));
        else if (verb == "post"_L1)
            api.post(path, std::nullopt, this, reporter<QJsonObject>(report));
        else if (verb == "put"_L1)
            api.put(path, body, this, reporter<QJsonObject>(report));
        else if (verb == "patch"_L1)
            api.patch(path, body, this, reporter<QJsonObject>(report));
        else if (verb == "delete"_L1)
            api.del(path, this, reporter<QJsonObject>(report));
        else if (verb == "putBytes"_L1)
            api.putBytes(path, "\x89PNG\r\n"_ba, u"image/png"_s, this, reporter<QJsonObject>(report));
        else if (verb == "getText"_L1)
            api.getText(path, this, reporter<QString>(report));
        else if (verb == "getBytes"_L1)
            api.getBytes(path, this, reporter<std::optional<QByteArray>>(report));
    });
}

void TestWorkerApi::contract_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("reply");  // a canned reply of the test routes, or a path
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Prefixes completed with the status and a closing bracket, e.g. badFormat + "200）" for a
    // malformed body at status 200.
    const QString badFormat = u"雲端客服回應格式錯誤（"_s;
    const QString down = u"雲端客服暫時無法使用（"_s;
    const QString fallback = u"發生錯誤"_s;
    const QString forbidden = u"你的帳號沒有這個權限"_s;
    // clang-format off
    QTest::newRow("get, HTML at 200") << u"get"_s << u"html"_s << u"api"_s << u"bad_response"_s << 200 << badFormat + u"200）"_s;
    // A body that is not a JSON object (HTML, empty or a list) becomes api "bad_response", keeping
    // the HTTP status, when that status is 200 or 400.
    QTest::newRow("get, empty body") << u"get"_s << u"empty"_s << u"api"_s << u"bad_response"_s << 200 << badFormat + u"200）"_s;
    QTest::newRow("get, JSON list") << u"get"_s << u"list"_s << u"api"_s << u"bad_response"_s << 200 << badFormat + u"200）"_s;
    QTest::newRow("get, HTML at 400") << u"get"_s << u"html_400"_s << u"api"_s << u"bad_response"_s << 400 << badFormat + u"400）"_s;
    // A non-JSON body at 500 or 502 is reported as a network failure instead, with no code, status
    // 0 and the status written into the message.
    QTest::newRow("get, HTML at 502") << u"get"_s << u"html_502"_s << u"network"_s << QString() << 0 << down + u"502）"_s;
    QTest::newRow("get, text at 500") << u"get"_s << u"text_500"_s << u"network"_s << QString() << 0 << down + u"500）"_s;
    // A JSON refusal keeps its own code and status even at 500, and gets the fallback message.
    QTest::newRow("get, JSON refusal at 500") << u"get"_s << u"db_500"_s << u"api"_s << u"db"_s << 500 << fallback;
    QTest::newRow("get, bare refusal") << u"get"_s << u"bare_refusal"_s << u"api"_s << u"error"_s << 400 << fallback;
    // The ok_text reply at status 200 still becomes api "error" with the fallback message, not a
    // success.
    QTest::newRow("get, ok as text") << u"get"_s << u"ok_text"_s << u"api"_s << u"error"_s << 200 << fallback;
    // A numeric error code counts as a malformed body, not as a refusal.
    QTest::newRow("get, numeric code") << u"get"_s << u"error_number"_s << u"api"_s << u"bad_response"_s << 400 << badFormat + u"400）"_s;
    QTest::newRow("get, forbidden") << u"get"_s << u"forbidden"_s << u"api"_s << u"forbidden"_s << 403 << forbidden;
    // Status 201 also counts as success.
    QTest::newRow("get, ok at 201") << u"get"_s << u"ok_created"_s << u"ok"_s << QString() << 0 << QString();
    QTest::newRow("get, unknown route") << u"get"_s << u"/v1/test/nope"_s << u"api"_s << u"not_found"_s << 404 << u"找不到這個功能"_s;
    QTest::newRow("post, JSON refusal at 500") << u"post"_s << u"db_500"_s << u"api"_s << u"db"_s << 500 << fallback;
    QTest::newRow("put, forbidden") << u"put"_s << u"forbidden"_s << u"api"_s << u"forbidden"_s << 403 << forbidden;
    QTest::newRow("patch, HTML at 502") << u"patch"_s << u"html_502"_s << u"network"_s << QString() << 0 << down + u"502）"_s;
    QTest::newRow("delete, JSON list") << u"delete"_s << u"list"_s << u"api"_s << u"bad_response"_s << 200 << badFormat + u"200）"_s;
    QTest::newRow("putBytes, ok") << u"putBytes"_s << u"ok_created"_s << u"ok"_s << QString() << 0 << QString();
    QTest::newRow("putBytes, bare refusal") << u"putBytes"_s << u"bare_refusal"_s << u"api"_s << u"error"_s << 400 << fallback;
    // getText accepts HTML at 200 as ordinary text, where get rejects the same reply as malformed;
    // invalid UTF-8 is what getText rejects.
    QTest::newRow("getText, HTML at 200 is text") << u"getText"_s << u"html"_s << u"ok"_s << QString() << 0 << QString();
    QTest::newRow("getText, invalid UTF-8") << u"getText"_s << u"bad_utf8"_s << u"api"_s << u"bad_response"_s << 200 << badFormat + u"200）"_s;
    QTest::newRow("getText, forbidden") << u"getText"_s << u"forbidden"_s << u"api"_s << u"forbidden"_s << 403 << forbidden;
    QTest::newRow("getText, HTML at 502") << u"getText"_s << u"html_502"_s << u"network"_s << QString() << 0 << down + u"502）"_s;
    QTest::newRow("getBytes, forbidden") << u"getBytes"_s << u"forbidden"_s << u"api"_s << u"forbidden"_s << 403 << forbidden;
    QTest::newRow("getBytes, HTML at 400") << u"getBytes"_s << u"html_400"_s << u"api"_s << u"bad_response"_s << 400 << badFormat + u"400）"_s;
    QTest::newRow("getBytes, text at 500") << u"getBytes"_s << u"text_500"_s << u"network"_s << QString() << 0 << down + u"500）"_s;
    // clang-format on
}

void TestWorkerApi::contract()
{
    QFETCH(QString, verb);
    QFETCH(QString, reply);
    QFETCH(QString, kind);

    // A name without a leading slash is a canned reply under /v1/test/reply/, e.g. "html" becomes
    // /v1/test/reply/html. A path starting with a slash is used unchanged.
    const QString path = reply.startsWith(u'/') ? reply : u"/v1/test/reply/"_s + reply;
    const Outcome o = perform(*m_api, verb, path);
    QCOMPARE(o.kind, kind);
    // Success rows give no code, status or message, so checking stops here.
    if (kind == "ok"_L1)
        return;
    QTEST(o.message, "message");
    // Network outcomes carry no code or status, so only api rows check them.
    if (kind == "api"_L1) {
        QTEST(o.code, "code");
        QTEST(o.status, "status");
    }
}

void TestWorkerApi::textAndBytes()
{
    Outcome o = perform(*m_api, u"getText"_s, u"/v1/test/text"_s);
    QCOMPARE(o.kind, u"ok"_s);
    // The byte-order mark and CRLF line endings arrive unchanged in the text.
    QCOMPARE(o.text, u"\uFEFF名稱,電話\r\n王小明,0912-345-678\r\n"_s);

    o = perform(*m_api, u"getBytes"_s, u"/v1/test/bytes"_s);
    QCOMPARE(o.kind, u"ok"_s);
    // The explicit length of 11 is needed because the literal contains a NUL byte, at which the
    // QByteArray constructor would otherwise stop.
    QCOMPARE(o.bytes, QByteArray("\x89PNG\r\n\x1a\n\0\xff\x10", 11));

    // A 404 is "no picture", whatever its body says.
    o = perform(*m_api, u"getBytes"_s, u"/v1/test/bytes/missing"_s);
    QCOMPARE(o.kind, u"ok"_s);
    QCOMPARE(o.bytes, std::nullopt);
    // An unknown route is also a 404, so getBytes reports nullopt here, while get on the same
    // route gives api "not_found".
    o = perform(*m_api, u"getBytes"_s, u"/v1/test/nope"_s);
    QCOMPARE(o.kind, u"ok"_s);
    QCOMPARE(o.bytes, std::nullopt);
}

void TestWorkerApi::requestsAsSent_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("contentType");  // empty: none sent
    QTest::addColumn<QString>("bodyHex");

    QTest::newRow("get") << u"get"_s << u"GET"_s << QString() << QString();
    // Even with no body given, post sends a JSON content type and a non-empty body.
    QTest::newRow("post without body") << u"post"_s << u"POST"_s << u"application/json"_s << u"7b7d"_s;
    QTest::newRow("put") << u"put"_s << u"PUT"_s << u"application/json"_s << u"7b226e223a317d"_s;
    QTest::newRow("patch") << u"patch"_s << u"PATCH"_s << u"application/json"_s << u"7b226e223a317d"_s;
    // GET and DELETE send neither a content type nor a body.
    QTest::newRow("delete") << u"delete"_s << u"DELETE"_s << QString() << QString();
    QTest::newRow("putBytes") << u"putBytes"_s << u"PUT"_s << u"image/png"_s << u"89504e470d0a"_s;
}

void TestWorkerApi::requestsAsSent()
{
    QFETCH(QString, verb);
    QFETCH(QString, contentType);

    // The echo route answers with the method, path, headers, hex-encoded body and the role behind
    // the bearer token it received.
    const Outcome o = perform(*m_api, verb, u"/v1/test/echo"_s);
    QCOMPARE(o.kind, u"ok"_s);
    const QJsonObject &echo = o.object;
    QTEST(echo[u"method"_s].toString(), "method");
    QCOMPARE(echo[u"path"_s].toString(), u"/v1/test/echo"_s);
    QCOMPARE(echo[u"accept"_s].toString(), u"application/json"_s);
    // An absent key converts to an empty string, which matches the empty column meaning "none
    // sent".
    QCOMPARE(echo[u"content_type"_s].toString(), contentType);
    QTEST(echo[u"body_hex"_s].toString(), "bodyHex");
    QCOMPARE(echo[u"role"_s].toString(), u"owner"_s);  // the token was the owner's
}

void TestWorkerApi::uploadHeaders()
{
    // The upload path is fixed; a fixed address ahead of it lands on the echo.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), m_workerUrl + u"/v1/test/echo"_s));
    const Outcome o = run([&](const Report &report) {
        api->postBytes("%PDF-1"_ba, u"application/pdf"_s,
                       {{u"X-File-Name"_s, u"menu.pdf"_s}, {u"X-Title"_s, u"Menu 2024"_s},
                        {u"Accept"_s, u"application/vnd.test"_s}},
                       this, reporter<QJsonObject>(report));
    });
    QCOMPARE(o.kind, u"ok"_s);
    QCOMPARE(o.object[u"method"_s].toString(), u"POST"_s);
    // postBytes appends its fixed /v1/kb/upload path to the base, so the echo sees the base's own
    // path followed by the upload path.
    QCOMPARE(o.object[u"path"_s].toString(), u"/v1/test/echo/v1/kb/upload"_s);
    QCOMPARE(o.object[u"content_type"_s].toString(), u"application/pdf"_s);
    QCOMPARE(o.object[u"x_file_name"_s].toString(), u"menu.pdf"_s);
    QCOMPARE(o.object[u"x_title"_s].toString(), u"Menu 2024"_s);
    QCOMPARE(o.object[u"accept"_s].toString(), u"application/vnd.test"_s);  // the caller's header wins
    QCOMPARE(o.object[u"body_hex"_s].toString(), u"255044462d31"_s);
}

void TestWorkerApi::query_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("expected");

    // Keys and values pair up by position; a pair with an empty value is left out of the query.
    QTest::newRow("empty values dropped") << u"/v1/test/echo"_s << QStringList{u"a"_s, u"b"_s}
                                          << QStringList{u"1"_s, QString()} << R"({"a":"1"})"_ba;
    QTest::newRow("all empty keeps the path's query") << u"/v1/test/echo?keep=1"_s << QStringList{u"a"_s}
                                                      << QStringList{QString()} << R"({"keep":"1"})"_ba;
    QTest::newRow("no map keeps the path's query")
        << u"/v1/test/echo?keep=1"_s << QStringList() << QStringList() << R"({"keep":"1"})"_ba;
    QTest::newRow("a map replaces the path's query") << u"/v1/test/echo?keep=1"_s << QStringList{u"a"_s}
                                                     << QStringList{u"2"_s} << R"({"a":"2"})"_ba;
    QTest::newRow("reserved characters survive")
        << u"/v1/test/echo"_s << QStringList{u"q"_s, u"名"_s} << QStringList{u"a+b c&d=e/%?#"_s, u"中文 ✓"_s}
        << R"({"q":"a+b c&d=e/%?#","名":"中文 ✓"})"_ba;
}

void TestWorkerApi::query()
{
    QFETCH(QString, path);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, expected);

    WorkerApi::GetOptions options;
    for (qsizetype i = 0; i < keys.size(); ++i)
        options.query.append({keys.at(i), values.at(i)});
    const Outcome o = run([&](const Report &report) {
        m_api->get(path, options, this, reporter<QJsonObject>(report));
    });
    QCOMPARE(o.kind, u"ok"_s);
    // Compared as parsed JSON objects, so key order does not matter; the expected bytes are parsed
    // as UTF-8 JSON.
    QCOMPARE(o.object[u"query"_s].toObject(), QJsonDocument::fromJson(expected).object());
}

void TestWorkerApi::fixedAddress()
{
    // Builds a client at a fixed address and returns its base URL; value() assumes the base is
    // set.
    const auto base = [&](const QString &address) {
        std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), address));
        return api->baseUrl().value();
    };
    // A single trailing slash is removed; "//" keeps one slash.
    QCOMPARE(base(u"https://old.example/"_s), u"https://old.example"_s);
    QCOMPARE(base(u"https://old.example//"_s), u"https://old.example/"_s);
    QCOMPARE(base(u"https://old.example"_s), u"https://old.example"_s);

    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), m_workerUrl + u"/"_s));
    // With a trailing slash on the base, the request still arrives at /v1/test/echo, without a
    // doubled slash.
    const Outcome o = perform(*api, u"get"_s, u"/v1/test/echo"_s);
    QCOMPARE(o.kind, u"ok"_s);
    QCOMPARE(o.object[u"path"_s].toString(), u"/v1/test/echo"_s);
}

void TestWorkerApi::retiredReloadsOnlyOrdinaryClients()
{
    const QString retired = u"/v1/test/reply/retired"_s;
    // The old Worker of a move answers "retired" as expected: no reload.
    std::unique_ptr<WorkerApi> old(WorkerApi::at(m_controller.get(), m_workerUrl));
    Outcome o = perform(*old, u"get"_s, retired);
    QCOMPARE(o.kind, u"api"_s);
    QCOMPARE(o.code, u"retired"_s);
    QCOMPARE(o.status, 410);
    QVERIFY(m_controller->onWorkerRetired());  // the window was still free

    // Moves the clock past the window opened above, so the ordinary client's retired reply can
    // trigger a reload of its own.
    m_clock.advance(WorkspaceController::kRetiredReloadSeconds + 1);
    o = perform(*m_api, u"getBytes"_s, retired);
    QCOMPARE(o.kind, u"api"_s);
    QCOMPARE(o.code, u"retired"_s);
    // The ordinary client has already asked for the reload, so the window is taken and the
    // controller's call returns false.
    QVERIFY(!m_controller->onWorkerRetired());  // the client already asked for the reload
    // Moves past the window once more so the reload just requested does not hold it for later
    // tests.
    m_clock.advance(WorkspaceController::kRetiredReloadSeconds + 1);
}

void TestWorkerApi::timeouts_data()
{
    QTest::addColumn<QString>("verb");
    QTest::newRow("get") << u"get"_s;
    QTest::newRow("post") << u"post"_s;
    QTest::newRow("delete") << u"delete"_s;
}

void TestWorkerApi::timeouts()
{
    QFETCH(QString, verb);
    const QString path = u"/v1/test/slow?ms=2000"_s;
    // A 250 ms limit against a server that waits 2000 ms, so each verb must time out long before
    // the reply arrives.
    constexpr int kLimit = 250;
    const Outcome o = run([&](const Report &report) {
        if (verb == "get"_L1)
            m_api->get(path, WorkerApi::GetOptions{{}, kLimit}, this, reporter<QJsonObject>(report));
        else if (verb == "post"_L1)
            m_api->post(path, QJsonObject{{u"x"_s, 1}}, kLimit, this, reporter<QJsonObject>(report));
        else
            m_api->del(path, kLimit, this, reporter<QJsonObject>(report));
    });
    QCOMPARE(o.kind, u"network"_s);
    QCOMPARE(o.message, u"連線雲端客服逾時，請稍後再試"_s);
}

void TestWorkerApi::transportFailures_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("message");

    // Binds a free local port and closes it at once, so connecting there is most likely refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString closed = u"http://127.0.0.1:"_s + QString::number(probe.serverPort());
    probe.close();
    const QString insecure = u"雲端客服位址不安全或無效，只接受 https（本機可用 http）"_s;
    QTest::newRow("nobody listening") << closed << u"無法連線到雲端客服，請檢查網路"_s;
    // Plain http to a non-local host is rejected before any connection, like the ftp scheme and a
    // string with no scheme.
    QTest::newRow("plain http elsewhere") << u"http://example.com"_s << insecure;
    QTest::newRow("not http at all") << u"ftp://127.0.0.1"_s << insecure;
    QTest::newRow("no address") << u"nonsense"_s << insecure;
    // An https address pointing at the plain-HTTP server makes the TLS handshake fail.
    QTest::newRow("TLS to a plain server") << QString(m_standin->baseUrl()).replace(u"http:"_s, u"https:"_s)
                                           << u"安全連線失敗，請確認電腦時間是否正確"_s;
}

void TestWorkerApi::transportFailures()
{
    QFETCH(QString, base);
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), base));
    const Outcome o = perform(*api, u"get"_s, u"/v1/test/echo"_s);
    QCOMPARE(o.kind, u"network"_s);
    QTEST(o.message, "message");
}

void TestWorkerApi::bearerSafeAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");

    QTest::newRow("https") << u"https://shop.example.workers.dev"_s << true;
    QTest::newRow("loopback") << u"http://127.0.0.1:8787/w/1"_s << true;
    QTest::newRow("loopback, other address") << u"http://127.0.0.2"_s << true;
    QTest::newRow("loopback, IPv6") << u"http://[::1]:8787"_s << true;
    // The host match ignores case.
    QTest::newRow("localhost") << u"http://LOCALHOST:1"_s << true;
    QTest::newRow("plain http on the LAN") << u"http://192.168.1.20"_s << false;
    // A name that only begins with "localhost" is not loopback.
    QTest::newRow("a name that only starts like localhost") << u"http://localhost.example.com"_s << false;
    QTest::newRow("https without host") << u"https:///v1"_s << false;
    QTest::newRow("websocket") << u"ws://127.0.0.1"_s << false;
}

void TestWorkerApi::bearerSafeAddresses()
{
    QFETCH(QString, address);
    QTEST(bearerSafeUrl(QUrl(address)), "safe");
}

void TestWorkerApi::noWorkerAddressSendsNothing()
{
    // Nobody signed in: asking for a token would fail with "session", so
    // "not_deployed" shows that the address was checked first.
    testsupport::Session idle(m_standin->baseUrl(), &m_clock);
    QCOMPARE(idle.start(), QString());
    WorkspaceController controller(&idle.auth());
    // No fixed address and no loaded workspace, so the request is refused as "not_deployed" with
    // 409 before any token is asked for.
    WorkerApi api(&controller);
    Outcome o = perform(api, u"post"_s, u"/v1/test/echo"_s);
    QCOMPARE(o.kind, u"api"_s);
    QCOMPARE(o.code, u"not_deployed"_s);
    QCOMPARE(o.status, 409);
    QCOMPARE(o.message, u"尚未完成雲端部署"_s);

    // With an address, the token's own failure reaches the caller unchanged.
    std::unique_ptr<WorkerApi> fixed(WorkerApi::at(&controller, m_workerUrl));
    o = perform(*fixed, u"get"_s, u"/v1/test/echo"_s);
    QCOMPARE(o.kind, u"api"_s);
    QCOMPARE(o.code, u"session"_s);
    QCOMPARE(o.status, 401);
    QCOMPARE(o.message, u"登入已失效，請重新登入"_s);
}

void TestWorkerApi::goneContextDropsTheAnswer()
{
    bool called = false;
    // The context object is deleted while its request is still in flight.
    auto *page = new QObject;
    m_api->get(u"/v1/test/echo"_s, page, [&](const ApiResult<QJsonObject> &) { called = true; });
    delete page;
    // Waiting for a second, slower request spins the event loop long enough for the first reply to
    // return; since its context is gone, its callback is dropped and called stays false.
    const Outcome after = perform(*m_api, u"get"_s, u"/v1/test/slow?ms=50"_s);
    QCOMPARE(after.kind, u"ok"_s);
    QVERIFY(!called);
}

void TestWorkerApi::requestKeys()
{
    // "rk_" followed by two lowercase base-36 parts separated by an underscore. It is static, so
    // it is compiled only once.
    static const QRegularExpression shape(u"^rk_[0-9a-z]+_[0-9a-z]+$"_s);
    QSet<QString> keys;
    // Fifty keys made back to back must all match the shape and all be distinct.
    for (int i = 0; i < 50; ++i) {
        const QString key = newRequestKey();
        QVERIFY2(shape.match(key).hasMatch(), qPrintable(key));
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 50);  // even when made within one microsecond
}

QTEST_GUILESS_MAIN(TestWorkerApi)
#include "tst_worker_api.moc"
