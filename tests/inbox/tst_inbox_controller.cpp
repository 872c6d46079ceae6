// The thread controller over real HTTP against the stand-in: first load and
// older pages, the poll schedule with its full polls, read marks, replies and
// notes with their request keys, failed sends, changes with their versions
// and the 409 path; held answers from a canned server for out-of-order
// replies; nothing moves after dispose.
#include "canned_http_server.h"
#include "features/inbox/data/conv_controller.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using models::inbox::Conversation;
using models::inbox::LocalSendState;
using models::inbox::Message;

namespace {

// Upper bound in milliseconds for every asynchronous wait below; when it runs out the check fails
// instead of the test hanging.
constexpr int kWaitMs = 20000;

// The salon's seeded thread with a long history (320 messages).
constexpr qint64 kLongThread = 2;

// Compact output has no whitespace, and QJsonObject writes its keys in sorted order, so the result
// can be compared byte for byte with literals such as {"mode":"auto","status":"open"}.
QByteArray jsonOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
// Goes through the change's own toJson, so changeBodies compares that JSON form against the
// expected bytes.
QByteArray jsonOf(const models::inbox::ConversationChange &change)
{
    return jsonOf(change.toJson());
}

} // namespace

// QtTest runs the private slots in declaration order and calls init before each test function;
// initTestCase and cleanupTestCase run once around them all.
class TestInboxController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstLoadAndOlderPages();
    void pollSchedule();
    void incomingMarksRead();
    void replyAndNote();
    void requestKeyAppliesOnce();
    void failedSendRetryDiscard();
    void answersOutOfOrder();
    void replyWithoutMessageForcesPoll();
    void retryServerFailed();
    void changeBodies_data();
    void changeBodies();
    void patchAndConflict();
    void patchReplyShapes_data();
    void patchReplyShapes();
    void updateFromList();
    void nothingAfterDispose();

private:
    // Returns the server's current copy of a conversation, or an empty Conversation when the
    // request fails or times out.
    Conversation conversationOf(qint64 id);
    // Builds a controller that starts from the server's current copy; active fixes what its
    // activity check reports for its whole life.
    std::unique_ptr<ConvController> open(qint64 id, bool active = true);
    // Synchronous POST helper: true only when an answer arrived in time and was ok.
    bool call(const QString &path, const QJsonObject &body, QJsonObject *out = nullptr);

    // Owns the server process; every other member reaches it through its base URL, which is why it
    // is reset last.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<WorkerApi> m_api;
    // One ServerClock shared by every controller in the run.
    std::unique_ptr<ServerClock> m_clock;
    // Every conversation a controller built by open reports through its callback, in order;
    // cleared in init.
    QList<Conversation> m_told;
};

// Each step builds on the one before it: sign-in needs the running process's URL, the controller
// takes the session's auth, and WorkerApi takes the loaded controller.
void TestInboxController::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start, signIn and select report an error message, and an empty string means success.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // load gets no context object and reports completion only through the lambda, which is what
    // the wait below watches.
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    m_api = std::make_unique<WorkerApi>(m_controller.get());
    m_clock = std::make_unique<ServerClock>();
}

// Teardown runs in reverse build order so nothing outlives what it was built on: the API uses the
// controller, the controller the session's auth, and the session the process.
void TestInboxController::cleanupTestCase()
{
    m_api.reset();
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

void TestInboxController::init()
{
    // Clears the switches row so a failure switch set by one test, such as inbox_send 500, never
    // carries into the next; failedSendRetryDiscard also calls init mid-test for the same reason.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
    m_told.clear();
}

bool TestInboxController::call(const QString &path, const QJsonObject &body, QJsonObject *out)
{
    // An empty optional means no answer yet, which keeps a timeout apart from a failed answer.
    std::optional<ApiResult<QJsonObject>> result;
    m_api->post(path, body, nullptr, [&](const ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs) || !result->ok())
        return false;
    // out is written only on success, so on failure the caller's object stays as it was.
    if (out)
        *out = result->value();
    return true;
}

Conversation TestInboxController::conversationOf(qint64 id)
{
    std::optional<ApiResult<QJsonObject>> result;
    m_api->get(u"/v1/conversations/%1"_s.arg(id), nullptr, [&](const ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs) || !result->ok())
        return {};
    // The detail reply wraps the conversation under a "conversation" key.
    return Conversation::fromJson(result->value().value("conversation"_L1).toObject());
}

std::unique_ptr<ConvController> TestInboxController::open(qint64 id, bool active)
{
    // The lambda captures active by value, so the controller's view of activity never changes
    // after construction.
    auto c = std::make_unique<ConvController>(
        m_api.get(), m_clock.get(), conversationOf(id), [active] { return active; },
        [this](const Conversation &conv) { m_told.append(conv); });
    return c;
}

void TestInboxController::firstLoadAndOlderPages()
{
    auto c = open(kLongThread);
    // A fresh controller reports loading even before start is called.
    QVERIFY(c->loading());
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), kWaitMs);
    // The first load brings the newest 50 messages.
    QCOMPARE(c->messages().size(), 50);
    QVERIFY(c->hasMore());
    // 320 messages: six more pages, the last one of 20.
    for (int page = 0; page < 6; ++page) {
        bool done = false;
        c->loadOlder([&] { done = true; });
        // loadingOlder turns true as soon as the request goes out, before any answer.
        QVERIFY(c->loadingOlder());
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    }
    QCOMPARE(c->messages().size(), 320);
    QVERIFY(!c->hasMore());
    // Ids strictly ascend across the whole list, so older pages go in front in order and no
    // message appears twice.
    for (int i = 1; i < c->messages().size(); ++i)
        QVERIFY(c->messages().at(i - 1).id < c->messages().at(i).id);
    // With hasMore false, loadOlder calls back at once without a request, so done is already true
    // and loadingOlder never turns on.
    bool done = false;
    c->loadOlder([&] { done = true; });
    QVERIFY(done);
    QVERIFY(!c->loadingOlder());
}

void TestInboxController::pollSchedule()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Every messages GET gets the same two items, so the highest id seen stays 11; any other
    // request gets a minimal conversation 5.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        if (r.target.contains("/messages"))
            return testsupport::CannedHttpServer::Response::json(
                200, R"({"ok":true,"items":[{"id":10,"direction":"in","text":"a","delivery":""},{"id":11,"direction":"out","delivery":"reply"}]})");
        return testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"conversation":{"id":5}})");
    });
    // WorkerApi::at gives a client aimed at the canned server's URL, built on the same workspace
    // controller; the unique_ptr takes ownership.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), worker.baseUrl()));
    TestClock time;
    Conversation conv;
    conv.id = 5;
    // The activity check always says false and the TestClock drives timing, so no timer poll runs
    // on its own; only the forced polls below reach the server.
    ConvController c(api.get(), m_clock.get(), conv, [] { return false; }, {}, &time);
    c.start();
    QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), kWaitMs);
    QCOMPARE(c.messages().size(), 2);
    // Drops the first load's requests so only poll requests are counted.
    worker.clearRequests();
    // Twelve polls (ticks are skipped while inactive, so force them).
    for (int i = 0; i < 12; ++i) {
        bool done = false;
        c.poll(true, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    }
    QStringList queries;
    for (const auto &r : worker.requests())
        if (r.method == "GET" && r.target.contains("/messages"))
            queries << QString::fromUtf8(r.target.mid(r.target.indexOf("/messages") + 9));
    // Polls ask only for messages after the highest id, 11, except the sixth and twelfth, which
    // fetch the full page with no query.
    QCOMPARE(queries,
             (QStringList{u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u""_s,
                          u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u"?after=11"_s, u""_s}));
    // The full page has message 11 without a delivery now and then: it keeps "reply".
    QCOMPARE(c.messages().constLast().delivery, u"reply"_s);

    // The 15-second timer only polls while active.
    worker.clearRequests();
    // Moves the TestClock 16 seconds, past one timer period, then waits 200 ms for any request;
    // none comes because the controller is inactive.
    time.advance(16);
    QTest::qWait(200);
    QCOMPARE(worker.requests().size(), 0);
}

void TestInboxController::incomingMarksRead()
{
    const qint64 id = 5;
    auto c = open(id);
    c->start();
    // detail() being set shows the conversation detail has loaded as well as the first page.
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    // The server's unread count reaches zero once the active controller has loaded the thread.
    QTRY_COMPARE_WITH_TIMEOUT(conversationOf(id).unread, 0, kWaitMs);
    // The test route adds an incoming message on the server, raising the unread count to 1.
    QVERIFY(call(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, id}, {u"text"_s, u"還在嗎？"_s}}));
    QCOMPARE(conversationOf(id).unread, 1);
    bool done = false;
    // A plain poll on an active controller fetches the new message and marks it read again; the
    // controller's lastMessage follows it.
    c->poll(false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(c->messages().constLast().text, u"還在嗎？"_s);
    QTRY_COMPARE_WITH_TIMEOUT(conversationOf(id).unread, 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c->conversation().lastMessage, u"還在嗎？"_s, kWaitMs);

    // While the inbox is not active, a new message is fetched but not marked read.
    auto idle = open(id, false);
    idle->start();
    QTRY_VERIFY_WITH_TIMEOUT(!idle->loading() && idle->detail(), kWaitMs);
    QVERIFY(call(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, id}, {u"text"_s, u"哈囉"_s}}));
    done = false;
    // The poll is forced, as for the inactive controller in pollSchedule; the message arrives but
    // unread stays at 1.
    idle->poll(true, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(idle->messages().constLast().text, u"哈囉"_s);
    QCOMPARE(conversationOf(id).unread, 1);
}

void TestInboxController::replyAndNote()
{
    const qint64 id = 7;
    // Puts the thread in auto mode with a reply window 30 seconds ahead and two unread, so the
    // reply below has state to change.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET reply_expires_at = strftime('%s','now') + 30, mode = 'auto', unread = 2 WHERE id = 7"_s));
    auto c = open(id);
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    QVERIFY(c->conversation().replyExpiresAt);
    bool done = false;
    c->send(u"好的，幫您預約"_s, false, [&] { done = true; });
    // send adds a local placeholder at once: id -1, state sending, one send in flight, all before
    // any answer.
    QCOMPARE(c->localMessages().size(), 1);
    QCOMPARE(c->localMessages().at(0).id, -1);
    QCOMPARE(c->localMessages().at(0).localState, LocalSendState::sending);
    QCOMPARE(c->sendsInFlight(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // On success the placeholder leaves localMessages and the server's message is appended with
    // delivery "reply".
    QVERIFY(c->localMessages().isEmpty());
    QCOMPARE(c->messages().constLast().text, u"好的，幫您預約"_s);
    QCOMPARE(c->messages().constLast().direction, u"out"_s);
    QCOMPARE(c->messages().constLast().delivery, u"reply"_s);
    // A reply takes the thread over: mode manual, status open, unread 0, last message set and the
    // reply window cleared; the owner callback got that conversation too.
    QCOMPARE(c->conversation().mode, u"manual"_s);
    QCOMPARE(c->conversation().status, u"open"_s);
    QCOMPARE(c->conversation().unread, 0);
    QCOMPARE(c->conversation().lastMessage, u"好的，幫您預約"_s);
    QVERIFY(!c->conversation().replyExpiresAt);
    QVERIFY(!m_told.isEmpty());
    QCOMPARE(m_told.constLast().mode, u"manual"_s);

    done = false;
    // true makes this a note; its placeholder takes id -2, so local ids count down from -1 on one
    // controller.
    c->send(u"顧客對染劑過敏"_s, true, [&] { done = true; });
    QCOMPARE(c->localMessages().at(0).id, -2);
    QVERIFY(c->localMessages().at(0).isNote);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(c->messages().constLast().direction, u"note"_s);
    // A note leaves the conversation's last message as it was.
    QCOMPARE(c->conversation().lastMessage, u"好的，幫您預約"_s);
}

void TestInboxController::requestKeyAppliesOnce()
{
    // Goes straight to the server through call, with no controller, to show how a repeated
    // request_key is stored.
    const QJsonObject body{{u"text"_s, u"只存一次"_s}, {u"request_key"_s, u"rk_test_once"_s}};
    QJsonObject first, second;
    QVERIFY(call(u"/v1/conversations/8/messages"_s, body, &first));
    QVERIFY(call(u"/v1/conversations/8/messages"_s, body, &second));
    // The second post returns the same message id, and the table holds one row with that key.
    QCOMPARE(first.value("message"_L1).toObject().value("id"_L1), second.value("message"_L1).toObject().value("id"_L1));
    QCOMPARE(m_standin->sqlText(u"SELECT COUNT(*) FROM messages WHERE request_key = 'rk_test_once'"_s), u"1"_s);
}

void TestInboxController::failedSendRetryDiscard()
{
    auto c = open(9);
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    // From here every send fails with HTTP 500 until the switch is cleared.
    QVERIFY(m_standin->setSwitches(R"({"inbox_send": 500})"));
    bool done = false;
    c->send(u"第一則"_s, false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    done = false;
    c->send(u"第二則"_s, false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // Both failed sends stay local, each with its own request key and the server's error text.
    QCOMPARE(c->localMessages().size(), 2);
    // A copy, since the list changes below and the retry needs this message's request key.
    const Message failed = c->localMessages().at(0);
    QCOMPARE(failed.localState, LocalSendState::failed);
    QCOMPARE(failed.error, u"伺服器發生錯誤"_s);
    QVERIFY(failed.isFailed());
    QVERIFY(c->localMessages().at(0).requestKey != c->localMessages().at(1).requestKey);

    // Discarding sends nothing and leaves the other.
    const QString before = m_standin->sqlText(u"SELECT COUNT(*) FROM messages"_s).value_or(QString());
    c->discardLocal(c->localMessages().at(1));
    QCOMPARE(c->localMessages().size(), 1);

    // Clears the failure switch, and m_told, so the retry can succeed.
    init();
    done = false;
    // retryLocal flips the message back to sending and clears its error synchronously.
    c->retryLocal(failed, [&] { done = true; });
    QCOMPARE(c->localMessages().at(0).localState, LocalSendState::sending);
    QVERIFY(c->localMessages().at(0).error.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QVERIFY(c->localMessages().isEmpty());
    // The stored row carries the first message's original request key, so a retry reuses the key
    // rather than making a new one.
    QCOMPARE(m_standin->sqlText(u"SELECT text FROM messages WHERE request_key = ?"_s, {*failed.requestKey}),
             u"第一則"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT COUNT(*) FROM messages"_s).value_or(QString()).toInt(), before.toInt() + 1);
}

void TestInboxController::answersOutOfOrder()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    int posts = 0;
    // Runs for each request; hold is built every time but returned only for the first message
    // POST.
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        testsupport::CannedHttpServer::Response hold;
        hold.hang = true;
        // Short-circuit evaluation means posts counts only POSTs to /messages.
        if (r.method == "POST" && r.target.endsWith("/messages") && ++posts == 1)
            return hold;  // the first reply's answer never comes
        if (r.method == "POST" && r.target.endsWith("/messages"))
            return testsupport::CannedHttpServer::Response::json(
                200, R"({"ok":true,"message":{"id":40,"direction":"out","text":"第二則"}})");
        if (r.target.contains("/messages"))
            return testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"items":[]})");
        return testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"conversation":{"id":5}})");
    });
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), worker.baseUrl()));
    Conversation conv;
    conv.id = 5;
    // Active, with no owner callback.
    ConvController c(api.get(), m_clock.get(), conv, [] { return true; }, {});
    c.start();
    QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), kWaitMs);
    // No completion callback, since this answer never arrives.
    c.send(u"第一則"_s, false);
    // Waits until the server has seen the first POST, so the two sends reach it in order.
    QTRY_COMPARE_WITH_TIMEOUT(posts, 1, kWaitMs);
    bool second = false;
    c.send(u"第二則"_s, false, [&] { second = true; });
    // The second send completes while the first still hangs.
    QTRY_VERIFY_WITH_TIMEOUT(second, kWaitMs);
    // The hung send keeps its placeholder, id -1, sending; the second one's message, id 40, is the
    // only entry after the empty first page.
    QCOMPARE(c.localMessages().size(), 1);
    QCOMPARE(c.localMessages().at(0).id, -1);
    QCOMPARE(c.localMessages().at(0).localState, LocalSendState::sending);
    QCOMPARE(c.messages().size(), 1);
    QCOMPARE(c.sendsInFlight(), 1);
    // A plain poll waits while a send is in flight.
    const int count = c.pollCount();
    // poll(false) returns without starting a poll, so pollCount stays the same.
    c.poll(false);
    QCOMPARE(c.pollCount(), count);
    // Stops the controller while its first request is still open, before the controller and then
    // the canned server go out of scope.
    c.dispose();
}

void TestInboxController::replyWithoutMessageForcesPoll()
{
    // Inactive, so the timer adds no polls and pollCount counts only what the send causes.
    auto c = open(10, false);
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    // With this switch the send's answer carries no message.
    QVERIFY(m_standin->setSwitches(R"({"inbox_no_message": 1})"));
    // start's first load does not count as a poll.
    QCOMPARE(c->pollCount(), 0);
    bool done = false;
    c->send(u"沒有回傳訊息"_s, false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // With no message in the answer, the controller runs one poll, which brings the sent text in
    // and clears the placeholder.
    QCOMPARE(c->pollCount(), 1);
    QCOMPARE(c->messages().constLast().text, u"沒有回傳訊息"_s);
    QVERIFY(c->localMessages().isEmpty());
}

void TestInboxController::retryServerFailed()
{
    // Finds any conversation holding a message stored with send_status failed; the test needs at
    // least one.
    const QString id = m_standin->sqlText(u"SELECT conversation_id FROM messages WHERE send_status = 'failed' LIMIT 1"_s)
                           .value_or(QString());
    QVERIFY(!id.isEmpty());
    auto c = open(id.toLongLong());
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    const auto it = std::find_if(c->messages().cbegin(), c->messages().cend(),
                                 [](const Message &m) { return m.sendStatus == u"failed"_s; });
    QVERIFY(it != c->messages().cend());
    const Message failed = *it;
    bool done = false;
    c->retryServerFailed(failed, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // The retried id is remembered, the failed message stays in the list, and the resend arrives
    // as a new message with the same text and a higher id.
    QVERIFY(c->retriedIds().contains(failed.id));
    QVERIFY(std::any_of(c->messages().cbegin(), c->messages().cend(), [&](const Message &m) { return m.id == failed.id; }));
    QCOMPARE(c->messages().constLast().text, failed.text);
    QVERIFY(c->messages().constLast().id > failed.id);
}

void TestInboxController::changeBodies_data()
{
    // The action is stored as an int and cast back to ConvAction in changeBodies.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("notice");
    QTest::newRow("take over") << int(ConvAction::takeOver) << "open" << QByteArray(R"({"mode":"manual"})")
                               << "已接手對話，AI 暫停回覆這位顧客";
    QTest::newRow("hand back open") << int(ConvAction::handBack) << "open" << QByteArray(R"({"mode":"auto"})")
                                    << "已恢復 AI 自動回覆";
    // Handing back a pending conversation also sets status to open; an open one gets only the
    // mode.
    QTest::newRow("hand back pending") << int(ConvAction::handBack) << "pending"
                                       << QByteArray(R"({"mode":"auto","status":"open"})") << "已恢復 AI 自動回覆";
    QTest::newRow("reopen") << int(ConvAction::reopen) << "closed" << QByteArray(R"({"status":"open"})")
                            << "已重新開啟對話";
    // On a closed conversation reopen sends only the status, while resumeAi sends only the mode.
    QTest::newRow("resume after close") << int(ConvAction::resumeAi) << "closed" << QByteArray(R"({"mode":"auto"})")
                                        << "已恢復 AI 自動回覆";
}

// Checks changeBody and changeNotice directly, with no request; only the status is set on the
// conversation, the one field the rows vary.
void TestInboxController::changeBodies()
{
    QFETCH(int, action);
    QFETCH(QString, status);
    QFETCH(QByteArray, body);
    Conversation conv;
    conv.status = status;
    QCOMPARE(jsonOf(changeBody(ConvAction(action), conv)), body);
    QTEST(changeNotice(ConvAction(action)), "notice");
}

void TestInboxController::patchAndConflict()
{
    const qint64 id = 11;
    auto c = open(id);
    c->start();
    QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->detail(), kWaitMs);
    const qint64 version = c->conversation().version;
    // The outer optional shows that the callback ran; the inner one holds an error and is empty on
    // success.
    std::optional<std::optional<ApiError>> result;
    c->patch({{u"mode"_s, u"manual"_s}}, [&](const std::optional<ApiError> &e) { result = e; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QVERIFY(!result->has_value());
    QCOMPARE(c->conversation().mode, u"manual"_s);
    // A successful patch applies the change locally and raises the version by one.
    QCOMPARE(c->conversation().version, version + 1);

    // Someone else changed it meanwhile: 409, nothing changes here.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET version = version + 1, mode = 'auto' WHERE id = 11"_s));
    // The server's version is now one ahead, so this patch carries a stale version, comes back 409
    // and changes nothing locally.
    result.reset();
    c->patch({{u"status"_s, u"closed"_s}, {u"resolution"_s, u"resolved"_s}},
             [&](const std::optional<ApiError> &e) { result = e; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QVERIFY(result->has_value());
    // ApiError is a std::variant; get_if yields null unless it holds an ApiException, which
    // carries the HTTP status.
    const auto *api = std::get_if<ApiException>(&**result);
    QVERIFY(api);
    QCOMPARE(api->status, 409);
    QCOMPARE(c->conversation().status, u"open"_s);
    QCOMPARE(c->conversation().mode, u"manual"_s);
    bool done = false;
    // refreshDetail fetches the server's copy, picking up the other change and its version, two
    // above the start.
    c->refreshDetail([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(c->conversation().mode, u"auto"_s);
    QCOMPARE(c->conversation().version, version + 2);
}

void TestInboxController::patchReplyShapes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("detailLoads");
    // A wrapped conversation is taken whole, tags included; top-level fields are applied over the
    // local copy so tags absent from the reply stay; a bare ok makes the controller fetch the
    // detail once.
    QTest::newRow("wrapped") << QByteArray(R"({"ok":true,"conversation":{"id":5,"mode":"manual","tags":["新"]}})") << "manual"
                             << QStringList{u"新"_s} << 0;
    QTest::newRow("top level keeps tags") << QByteArray(R"({"ok":true,"id":5,"mode":"manual"})") << "manual"
                                          << QStringList{u"VIP"_s} << 0;
    QTest::newRow("neither reloads") << QByteArray(R"({"ok":true})") << "auto" << QStringList{u"VIP"_s} << 1;
}

void TestInboxController::patchReplyShapes()
{
    QFETCH(QByteArray, reply);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // PATCH gets the row's reply; any GET, such as a detail reload, gets conversation 5 with tags
    // VIP.
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        if (r.method == "PATCH")
            return testsupport::CannedHttpServer::Response::json(200, reply);
        return testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"conversation":{"id":5,"tags":["VIP"]}})");
    });
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), worker.baseUrl()));
    Conversation conv;
    conv.id = 5;
    conv.version = 3;
    conv.tags = {u"VIP"_s};
    ConvController c(api.get(), m_clock.get(), conv, [] { return true; }, {});
    // No start here, so the PATCH is the first request and any GET after it is a reload.
    bool done = false;
    c.patch({{u"mode"_s, u"manual"_s}}, [&](const std::optional<ApiError> &e) {
        QVERIFY(!e);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // The body carries the change plus the local version, 3, the value patchAndConflict shows the
    // server checking.
    QCOMPARE(worker.requests().at(0).body, QByteArray(R"({"mode":"manual","version":3})"));
    QTEST(c.conversation().mode, "mode");
    QTEST(c.conversation().tags, "tags");
    int gets = 0;
    for (const auto &r : worker.requests())
        gets += r.method == "GET" ? 1 : 0;
    // One GET for the bare reply, none when the reply holds the conversation.
    QTEST(gets, "detailLoads");
}

void TestInboxController::updateFromList()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Every request, whatever its path, gets an empty item list.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"items":[]})"));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), worker.baseUrl()));
    Conversation conv;
    conv.id = 5;
    conv.version = 4;
    conv.displayName = u"陳小姐"_s;
    conv.lastMessage = u"a"_s;
    ConvController c(api.get(), m_clock.get(), conv, [] { return true; }, {});
    c.start();
    QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), kWaitMs);
    const int polls = c.pollCount();

    // A list entry with a lower version is ignored: no field changes and no poll.
    Conversation older = conv;
    older.version = 3;
    older.lastMessage = u"舊的"_s;
    c.updateFromList(older);
    QCOMPARE(c.conversation().lastMessage, u"a"_s);
    QCOMPARE(c.pollCount(), polls);

    // Same version with a new last message: it is applied, the empty displayName does not wipe the
    // known name, and one poll follows.
    Conversation same = conv;
    same.displayName.clear();
    same.lastMessage = u"b"_s;
    c.updateFromList(same);
    QCOMPARE(c.conversation().lastMessage, u"b"_s);
    QCOMPARE(c.conversation().displayName, u"陳小姐"_s);
    QCOMPARE(c.pollCount(), polls + 1);
    c.dispose();
}

void TestInboxController::nothingAfterDispose()
{
    auto c = open(kLongThread);
    // Counts changed signals, including any that start emits.
    QSignalSpy changed(c.get(), &ConvController::changed);
    c->start();
    const int atStart = changed.size();
    // Disposed right after start, while its first requests are still out.
    c->dispose();
    bool patched = false;
    // patch on a disposed controller calls back at once with no error, before any wait.
    c->patch({{u"mode"_s, u"manual"_s}}, [&](const std::optional<ApiError> &e) { patched = !e; });
    QVERIFY(patched);
    // Gives the pending answers time to arrive; none of them may change the controller.
    QTest::qWait(1500);
    QCOMPARE(changed.size(), atStart);
    QVERIFY(c->messages().isEmpty());
    QVERIFY(!c->detail());
}

// Runs the tests on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestInboxController)
#include "tst_inbox_controller.moc"
