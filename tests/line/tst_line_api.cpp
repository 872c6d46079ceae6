// The Worker's LINE connection over real HTTP against the stand-in: how a
// save ends (saved, LINE's refusal, another refusal, no connection), read,
// retest and disconnect, who may change it, and that the credentials never
// come back nor lie in the store as they were sent.
#include "canned_http_server.h"
#include "features/line/data/line_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;

using testsupport::Member;

namespace {

constexpr int kWaitMs = 20000;

const QString kSecret = u"0123456789abcdef0123456789ABCDEF"_s;
const QString kToken = u"Xk3vQ9Lm2Pz7Rt5Yw8Bn1Cd4Fg6Hj0Kl+Mn/Op=Qr7St9Uv2Wx4Yz6Ab8Cd0Ef2Gh4Ij6Kl8=="_s;

// A workspace controller of one signed-in member for shop 1.
template <typename T>
std::optional<ApiResult<T>> wait(const std::function<void(std::function<void(const ApiResult<T> &)>)> &start)
{
    // Makes a callback-style call blocking. start is handed a callback that stores the result in
    // out, and qWaitFor spins the event loop until out is set or kWaitMs runs out. std::nullopt
    // means no answer came in time, and callers catch that with QVERIFY(result) before
    // dereferencing.
    std::optional<ApiResult<T>> out;
    start([&](const ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return std::nullopt;
    return out;
}

} // namespace

class TestLineApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void saveOutcomes_data();
    void saveOutcomes();
    void saveFailureTexts_data();
    void saveFailureTexts();
    // Runs in steps that depend on each other: read, retest, move the endpoint, disconnect, retest
    // and disconnect again, then save twice. Each step starts from the state the previous one
    // left.
    void readRetestDisconnect();
    void membersReadAndRetestOnly();
    void credentialsNeverComeBack();
    void retestReplies_data();
    void retestReplies();

private:
    Member signIn(const QString &email);
    // save and load each build a LineApi that lives only for the call, and block through wait().
    // Passing another WorkerApi switches the user or points the call at an unreachable address.
    std::optional<ApiResult<models::LineStatus>> save(WorkerApi *api, const QString &secret, const QString &token);
    std::optional<ApiResult<models::LineStatus>> load(WorkerApi *api);

    // Reset last in cleanupTestCase, after both members, so their sessions end while the process
    // is still running.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    Member m_manager;
    // The webhook address the Worker gives for workspace 1. initTestCase checks it against the
    // owner's workspace, and saves and reads are compared with it later.
    QString m_webhookUrl;
};

Member TestLineApi::signIn(const QString &email)
{
    return testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
}

void TestLineApi::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an empty string on success and an error text otherwise. QVERIFY2 prints that
    // text when startup fails.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = signIn(u"owner@example.com"_s);
    m_manager = signIn(u"manager@example.com"_s);
    // Preconditions the later rows rely on: the owner seed is an owner and the manager lacks the
    // "line" permission. This is why the manager cases expect refusals.
    QVERIFY(m_owner.controller->isOwner());
    QVERIFY(!m_manager.controller->can(u"line"_s));
    m_webhookUrl = m_standin->baseUrl() + u"/w/1/webhook"_s;
    // value_or(QString()) turns a missing webhook url into an empty string. The comparison then
    // fails cleanly instead of reading an empty optional.
    QCOMPARE(m_owner.controller->workspace()->webhookUrl.value_or(QString()), m_webhookUrl);
}

void TestLineApi::cleanupTestCase()
{
    m_owner.reset();
    m_manager.reset();
    m_standin.reset();
}

void TestLineApi::init()
{
    // Every case starts from the seeded shop: connected to its demo channel.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'line'"_s));
}

std::optional<ApiResult<models::LineStatus>> TestLineApi::save(WorkerApi *api, const QString &secret,
                                                                const QString &token)
{
    // A LineApi on the stack is enough here, because wait() does not return until the answer has
    // arrived or the time is up.
    LineApi line(api);
    return wait<models::LineStatus>([&](auto done) { line.save(secret, token, this, done); });
}

std::optional<ApiResult<models::LineStatus>> TestLineApi::load(WorkerApi *api)
{
    LineApi line(api);
    return wait<models::LineStatus>([&](auto done) { line.load(this, done); });
}

void TestLineApi::saveOutcomes_data()
{
    QTest::addColumn<QString>("who");     // owner, manager, offline
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("token");
    // Whether result->ok() should be true. The three columns after message are read only on the
    // path that matches: verifyFailed on failure, testPassed and testStatus on success.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");  // what the form shows after a failure
    // Whether saveFailure classifies the error as LINE refusing the credentials, as opposed to a
    // permission or connection failure.
    QTest::addColumn<bool>("verifyFailed");
    QTest::addColumn<bool>("testPassed");
    QTest::addColumn<int>("testStatus");

    const QString owner = u"owner"_s;
    // clang-format off
    QTest::newRow("saved, test passes") << owner << kSecret << kToken << true << QString() << false << true << 200;
    // Leading spaces, a newline, a tab and a trailing space are expected to give the same result
    // as the plain pair: the blanks around either value do not count against it.
    QTest::newRow("saved with blanks around") << owner << u"  "_s + kSecret + u"\n"_s << u"\t"_s + kToken + u" "_s << true << QString() << false << true << 200;
    QTest::newRow("saved, secret of 31 fails the test") << owner << kSecret.left(31) << kToken << true << QString() << false << false << 401;
    QTest::newRow("LINE refuses the token") << owner << kSecret << u"short-token"_s << false
        << u"LINE 驗證失敗：Channel access token 無效或已失效（LINE 回應 401 Authentication failed）"_s << true << false << 0;
    // A blank inside the token is not treated like the blanks around it. The row expects the same
    // refusal text as "short-token".
    QTest::newRow("token with a blank inside") << owner << kSecret << kToken.left(30) + u" "_s + kToken.mid(30) << false
        << u"LINE 驗證失敗：Channel access token 無效或已失效（LINE 回應 401 Authentication failed）"_s << true << false << 0;
    // A permission refusal gets its own text and verifyFailed false, because it is not LINE's
    // verdict on the credentials.
    QTest::newRow("manager may not") << u"manager"_s << kSecret << kToken << false << u"你的帳號沒有這個權限"_s << false << false << 0;
    QTest::newRow("Worker unreachable") << u"offline"_s << kSecret << kToken << false << u"無法連線到雲端客服，請檢查網路"_s << false << false << 0;
    // clang-format on
}

void TestLineApi::saveOutcomes()
{
    QFETCH(QString, who);
    QFETCH(QString, secret);
    QFETCH(QString, token);
    QFETCH(bool, saved);

    // Owns the WorkerApi built for the offline row. It is declared outside the branch so it
    // outlives the save() call below.
    std::unique_ptr<WorkerApi> offline;
    WorkerApi *api = m_owner.api.get();
    if (who == u"manager"_s) {
        api = m_manager.api.get();
    } else if (who == u"offline"_s) {
        // Finds a free local port by listening on it and then closing it. A connection to that
        // port is then refused, which yields the no-connection failure.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // Uses the owner's controller but a base address on the closed port. The path keeps the
        // "/w/1" shape of workspace 1's Worker.
        offline.reset(WorkerApi::at(m_owner.controller.get(), u"http://127.0.0.1:%1/w/1"_s.arg(port)));
        api = offline.get();
    }
    const auto result = save(api, secret, token);
    QVERIFY(result);
    QCOMPARE(result->ok(), saved);
    if (!saved) {
        // saveFailure turns the ApiError into the text the form shows plus the verifyFailed flag.
        // saveFailureTexts checks this mapping without any network.
        const LineApi::SaveFailure failure = LineApi::saveFailure(result->error());
        QTEST(failure.message, "message");
        QTEST(failure.verifyFailed, "verifyFailed");
        // Nothing changed: the demo channel is still connected as before.
        const auto after = load(m_owner.api.get());
        QVERIFY(after && after->ok());
        QVERIFY(after->value().configured);
        // The webhook being active is what the seeded demo channel reports. It is still true only
        // if the failed save wrote nothing.
        QVERIFY(after->value().webhook && after->value().webhook->active);
        return;
    }
    const models::LineStatus &s = result->value();
    QVERIFY(s.configured);
    QVERIFY(s.bot);
    QCOMPARE(s.bot->displayName, u"晨光美學沙龍"_s);
    QVERIFY(s.bot->basicId.startsWith(u'@'));
    QCOMPARE(s.webhookUrl, m_webhookUrl);
    // Saving points LINE at the Worker; only LINE's console turns the switch on.
    QVERIFY(s.webhook);
    QCOMPARE(s.webhook->endpoint, m_webhookUrl);
    QVERIFY(!s.webhook->active);
    // endpointMatches compares the endpoint LINE reports with webhookUrl. After a save both are
    // m_webhookUrl, whereas readRetestDisconnect moves them apart.
    QVERIFY(s.endpointMatches());
    QVERIFY(s.test);
    QTEST(s.test->success, "testPassed");
    QTEST(int(s.test->statusCode), "testStatus");
    // A failed test must say why. In the 31-character row the reason comes with status 401.
    if (!s.test->success)
        QVERIFY(!s.test->reason.isEmpty());
    // The Worker's status follows.
    bool refreshed = false;
    // refreshCloud answers through the callback. The flag plus QTRY waits for it so that cloud()
    // holds the Worker's new status before it is checked.
    m_owner.controller->refreshCloud(this, [&] { refreshed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(refreshed, kWaitMs);
    QVERIFY(m_owner.controller->cloud()->lineConfigured);
}

void TestLineApi::saveFailureTexts_data()
{
    QTest::addColumn<int>("kind");  // 0 ApiException, 1 NetworkException, 2 other
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("verifyFailed");
    // clang-format off
    QTest::newRow("422") << 0 << u"line_auth"_s << 422 << u"token 無效"_s << u"LINE 驗證失敗：token 無效"_s << true;
    QTest::newRow("422 with any code") << 0 << u"bad"_s << 422 << u"x"_s << u"LINE 驗證失敗：x"_s << true;
    // Other statuses show the server's message exactly as it came, with verifyFailed false.
    QTest::newRow("forbidden shows the server's words") << 0 << u"forbidden"_s << 403 << u"只有店主可以"_s << u"只有店主可以"_s << false;
    QTest::newRow("worker outdated as it came") << 0 << u"worker_outdated"_s << 426 << u"請更新"_s << u"請更新"_s << false;
    QTest::newRow("server error") << 0 << u"db"_s << 500 << u"發生錯誤"_s << u"發生錯誤"_s << false;
    // A network failure passes its own message through unchanged. Status and code play no part.
    QTest::newRow("time-out") << 1 << QString() << 0 << u"連線雲端客服逾時，請稍後再試"_s << u"連線雲端客服逾時，請稍後再試"_s << false;
    QTest::newRow("other") << 2 << QString() << 0 << u"壞掉了"_s << u"壞掉了"_s << false;
    // clang-format on
}

void TestLineApi::saveFailureTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QString, serverMessage);
    // Starts as OtherError so that kind 2 needs no branch. Kinds 0 and 1 replace it.
    ApiError error = OtherError{serverMessage};
    if (kind == 0)
        error = ApiException{code, serverMessage, status, {}};
    else if (kind == 1)
        error = NetworkException{serverMessage};
    const LineApi::SaveFailure failure = LineApi::saveFailure(error);
    QTEST(failure.message, "message");
    QTEST(failure.verifyFailed, "verifyFailed");
}

void TestLineApi::readRetestDisconnect()
{
    // One LineApi serves every retest and disconnect in this case. Reads go through load(), which
    // builds its own.
    LineApi line(m_owner.api.get());
    // The seeded shop is connected to its demo channel with the webhook on.
    auto first = load(m_owner.api.get());
    QVERIFY(first && first->ok());
    QVERIFY(first->value().configured);
    QCOMPARE(first->value().webhookUrl, m_webhookUrl);
    QVERIFY(first->value().webhook && first->value().webhook->active);
    QVERIFY(!first->value().test);  // a read carries no test

    // retest answers with an optional test result. The seeded channel delivers to its own address,
    // so the test passes.
    auto test = wait<std::optional<models::WebhookTestResult>>([&](auto done) { line.retest(this, done); });
    QVERIFY(test && test->ok());
    QVERIFY(test->value() && test->value()->success);

    // LINE delivering elsewhere fails the test and shows as a mismatch.
    const QString moved =
        uR"({"configured":true,"channel":"demo","bot":{"display_name":"晨光"},"webhook":{"endpoint":"https://old.example/hook","active":true}})"_s;
    QVERIFY(m_standin->setKv(u"line"_s, moved));
    auto elsewhere = load(m_owner.api.get());
    QVERIFY(elsewhere && elsewhere->ok());
    QVERIFY(!elsewhere->value().endpointMatches());
    test = wait<std::optional<models::WebhookTestResult>>([&](auto done) { line.retest(this, done); });
    QVERIFY(test && test->ok() && test->value());
    QVERIFY(!test->value()->success);
    QCOMPARE(test->value()->statusCode, 404);

    auto gone = wait<ApiNothing>([&](auto done) { line.disconnect(this, done); });
    QVERIFY(gone && gone->ok());
    auto after = load(m_owner.api.get());
    QVERIFY(after && after->ok());
    // After a disconnect nothing about the channel remains. webhookUrl is still the Worker's own
    // address, so the page can show where LINE should point.
    QVERIFY(!after->value().configured);
    QVERIFY(!after->value().bot && !after->value().webhook);
    QCOMPARE(after->value().webhookUrl, m_webhookUrl);
    bool refreshed = false;
    m_owner.controller->refreshCloud(this, [&] { refreshed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(refreshed, kWaitMs);
    QVERIFY(!m_owner.controller->cloud()->lineConfigured);

    // Nothing to test without credentials; disconnecting again is harmless.
    test = wait<std::optional<models::WebhookTestResult>>([&](auto done) { line.retest(this, done); });
    QVERIFY(test && !test->ok());
    // Retesting with no credentials is refused with status 409 rather than answered with a failed
    // test.
    QCOMPARE(test->apiException()->status, 409);
    // A second disconnect on an already disconnected shop still answers ok.
    gone = wait<ApiNothing>([&](auto done) { line.disconnect(this, done); });
    QVERIFY(gone && gone->ok());

    // Connecting the same channel again keeps LINE's switch as LINE has it.
    auto saved = save(m_owner.api.get(), kSecret, kToken);
    QVERIFY(saved && saved->ok());
    // A freshly saved channel reports its webhook as off.
    QVERIFY(!saved->value().webhook->active);
    // json('true') inserts a JSON boolean rather than the string "true". This switches the webhook
    // on in the stored record as LINE's console would.
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = json_set(json, '$.webhook.active', json('true')) "
                           "WHERE name = 'line' AND workspace_id = 1"_s));
    gone = wait<ApiNothing>([&](auto done) { line.disconnect(this, done); });
    QVERIFY(gone && gone->ok());
    saved = save(m_owner.api.get(), kSecret, kToken);
    QVERIFY(saved && saved->ok());
    QVERIFY(saved->value().webhook->active);
}

void TestLineApi::membersReadAndRetestOnly()
{
    // Read and retest go through the manager's api. Only disconnect is expected to be refused,
    // with code "forbidden" and status 403.
    LineApi line(m_manager.api.get());
    auto read = load(m_manager.api.get());
    QVERIFY(read && read->ok());
    QVERIFY(read->value().configured);
    auto test = wait<std::optional<models::WebhookTestResult>>([&](auto done) { line.retest(this, done); });
    QVERIFY(test && test->ok());
    auto gone = wait<ApiNothing>([&](auto done) { line.disconnect(this, done); });
    QVERIFY(gone && !gone->ok());
    QCOMPARE(gone->apiException()->error, u"forbidden"_s);
    QCOMPARE(gone->apiException()->status, 403);
    // The owner's read confirms the refused disconnect left the channel configured.
    read = load(m_owner.api.get());
    QVERIFY(read && read->ok() && read->value().configured);
}

void TestLineApi::credentialsNeverComeBack()
{
    // The raw reply, not only the record read from it.
    std::optional<ApiResult<QJsonObject>> reply;
    // Posts through the raw api instead of LineApi, so the check covers every field of the reply,
    // including ones LineStatus never parses.
    m_owner.api->post(u"/v1/line"_s,
                      QJsonObject{{u"channel_secret"_s, kSecret}, {u"channel_access_token"_s, kToken}}, this,
                      [&](const ApiResult<QJsonObject> &r) { reply = r; });
    QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), kWaitMs);
    QVERIFY(reply->ok());
    const QString text = QString::fromUtf8(QJsonDocument(reply->value()).toJson());
    QVERIFY(!text.contains(kSecret));
    // Each reply is searched for the full secret, the token's first 20 characters and the word
    // "sha256", so neither the credentials nor their hashes come back.
    QVERIFY(!text.contains(kToken.left(20)));
    QVERIFY(!text.contains(u"sha256"_s));

    std::optional<ApiResult<QJsonObject>> read;
    m_owner.api->get(u"/v1/line"_s, this, [&](const ApiResult<QJsonObject> &r) { read = r; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), kWaitMs);
    QVERIFY(read->ok());
    const QString readText = QString::fromUtf8(QJsonDocument(read->value()).toJson());
    QVERIFY(!readText.contains(kSecret) && !readText.contains(kToken.left(20)) && !readText.contains(u"sha256"_s));

    // The store keeps hashes only.
    const std::optional<QString> stored =
        m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'line'"_s);
    QVERIFY(stored);
    // The stored record holds a token_sha256 field, while neither raw value appears anywhere in
    // it.
    QVERIFY(stored->contains(u"token_sha256"_s));
    QVERIFY(!stored->contains(kSecret));
    QVERIFY(!stored->contains(kToken.left(20)));
}

void TestLineApi::retestReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hasTest");
    QTest::addColumn<bool>("success");
    // With no "test", a null, a string or a list, the result is ok with an empty optional. Only an
    // object yields a test result.
    QTest::newRow("no test") << R"({"ok":true})"_ba << false << false;
    QTest::newRow("test null") << R"({"ok":true,"test":null})"_ba << false << false;
    QTest::newRow("test as text") << R"({"ok":true,"test":"passed"})"_ba << false << false;
    QTest::newRow("test as list") << R"({"ok":true,"test":[true]})"_ba << false << false;
    // "success" and "status_code" sent as strings still parse. The row expects a passing test.
    QTest::newRow("passed") << R"({"ok":true,"test":{"success":"true","status_code":"200"}})"_ba << true << true;
    QTest::newRow("failed") << R"({"ok":true,"test":{"success":false,"reason":"timeout"}})"_ba << true << false;
}

void TestLineApi::retestReplies()
{
    QFETCH(QByteArray, reply);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, reply));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    LineApi line(api.get());
    auto test = wait<std::optional<models::WebhookTestResult>>([&](auto done) { line.retest(this, done); });
    QVERIFY(test && test->ok());
    QTEST(test->value().has_value(), "hasTest");
    if (test->value())
        QTEST(test->value()->success, "success");
    // One POST with an empty JSON object.
    QCOMPARE(worker.requests().size(), 1);
    QCOMPARE(worker.requests().first().method, "POST"_ba);
    QCOMPARE(worker.requests().first().target, "/v1/line/test"_ba);
    QCOMPARE(worker.requests().first().body, "{}"_ba);
}

QTEST_MAIN(TestLineApi)
#include "tst_line_api.moc"
