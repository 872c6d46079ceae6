// The broadcast client over real HTTP: what it sends and how it reads odd
// answers (seen with a canned Worker), and the stand-in's broadcasts end to
// end: the seeded salon, writes, sends past the quota, schedules, refusals,
// a send whose answer was lost, the quota and the open times of a day.
#include "canned_http_server.h"
#include "features/broadcast/data/broadcast_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::waitFor;
using core::ApiResult;
using core::BroadcastApi;
namespace mb = models::broadcast;
namespace mc = models::customers;
using Canned = testsupport::CannedHttpServer;

namespace {
// Upper bound in milliseconds that requests() waits for its callback to fire before the row fails.
constexpr int kWaitMs = 20000;

// Reads the body a client sent as a JSON object. Invalid JSON or a non-object body gives an empty
// object, so the comparison in requests() fails instead of crashing.
QJsonObject bodyOf(const Canned::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Builds a message with only its text set and every other field left at its default. Each draft
// and update here uses it as the one plain message.
mb::BroadcastMessage textMessage(const QString &text)
{
    mb::BroadcastMessage m;
    m.text = text;
    return m;
}

// Gives the API error code, or an empty string when the result is a success or a failure of
// another kind. A QCOMPARE against a code therefore fails in those cases too.
QString codeOf(const ApiResult<BroadcastApi::Broadcast> &r)
{
    return r.apiException() ? r.apiException()->error : QString();
}
} // namespace

class TestBroadcastClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void requests_data();
    void requests();
    void listOrderAndShape();
    void previewAndServices();
    void seededSalon();
    void writeAndSend();
    void frontDeskMayNotWrite();
    void schedule();
    void lostSendAnswer();
    void quotaKinds();
    void openSlots();

private:
    void switches(const QByteArray &json);
    // Creates a draft through the owner's API with one text message and, by default, an empty
    // segment. A missing answer becomes an error result, so callers can always ask ok() or
    // value().
    ApiResult<BroadcastApi::Broadcast> createDraft(const QString &title, const mc::CustomerSegment &segment = {});

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    testsupport::Member m_frontDesk;
    std::unique_ptr<BroadcastApi> m_api;
};

void TestBroadcastClient::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_frontDesk = testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    m_api = std::make_unique<BroadcastApi>(m_owner.api.get());
}

// The order matters: the BroadcastApi was built on the owner's WorkerApi pointer, so it goes
// first. The members go before the process they are connected to.
void TestBroadcastClient::cleanupTestCase()
{
    m_api.reset();
    m_frontDesk.reset();
    m_owner.reset();
    m_standin.reset();
}

void TestBroadcastClient::init()
{
    // Each case starts with no switch on.
    if (m_standin)
        QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
}

void TestBroadcastClient::switches(const QByteArray &json)
{
    const auto r = waitFor<QJsonObject>([&](QObject *c, auto done) {
        m_owner.api->post(u"/v1/test/switches"_s, QJsonDocument::fromJson(json).object(), c, done);
    });
    QVERIFY(r && r->ok());
}

// The error is built only when waitFor produced nothing. Any answer, success or refusal, is passed
// back as it came.
ApiResult<BroadcastApi::Broadcast> TestBroadcastClient::createDraft(const QString &title,
                                                                   const mc::CustomerSegment &segment)
{
    const auto r = waitFor<BroadcastApi::Broadcast>([&](QObject *c, auto done) {
        // The message text is fixed. Only the title and the segment vary between callers.
        m_api->create(title, segment, {textMessage(u"週末優惠"_s)}, c, done);
    });
    if (!r)
        return core::OtherError{u"no answer"_s};
    return *r;
}

// Each row makes one call against a canned Worker for broadcast 42. The row then names the method,
// path and JSON body the client must have sent. An empty body column means the body is not
// checked, which is the case for GET and DELETE.
void TestBroadcastClient::requests_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");  // empty: none expected
    // A plain send posts an empty object: no "force" key when force is false and no "scheduled_at"
    // without a time.
    QTest::newRow("send plain") << u"send"_s << u"POST"_s << u"/v1/broadcasts/42/send"_s << u"{}"_s;
    QTest::newRow("send forced") << u"force"_s << u"POST"_s << u"/v1/broadcasts/42/send"_s << uR"({"force":true})"_s;
    // The call passes 1764900000 s plus 700 ms, and the body must carry 1764900000. The client
    // therefore sends whole seconds and drops the 700 ms.
    QTest::newRow("send scheduled") << u"schedule"_s << u"POST"_s << u"/v1/broadcasts/42/send"_s
                                    << uR"({"scheduled_at":1764900000})"_s;
    // The call passes "  春季 " and " hi ", but these bodies expect "春季" and "hi". The client trims
    // both the title and the text before sending.
    QTest::newRow("create") << u"create"_s << u"POST"_s << u"/v1/broadcasts"_s
                            << uR"({"title":"春季","segment":{"tags_any":["VIP"]},
                                   "messages":[{"type":"text","text":"hi"}]})"_s;
    QTest::newRow("update") << u"update"_s << u"PUT"_s << u"/v1/broadcasts/42"_s
                            << uR"({"title":"春季","segment":{"tags_any":["VIP"]},
                                   "messages":[{"type":"text","text":"hi"}]})"_s;
    QTest::newRow("cancel") << u"cancel"_s << u"POST"_s << u"/v1/broadcasts/42/cancel"_s << u"{}"_s;
    QTest::newRow("delete") << u"delete"_s << u"DELETE"_s << u"/v1/broadcasts/42"_s << QString();
    QTest::newRow("get") << u"get"_s << u"GET"_s << u"/v1/broadcasts/42"_s << QString();
    // The call passes "  Uabc ", and the body must hold "Uabc", so the LINE user id is trimmed as
    // well.
    QTest::newRow("test") << u"test"_s << u"POST"_s << u"/v1/broadcasts/42/test"_s << uR"({"line_user_id":"Uabc"})"_s;
    QTest::newRow("preview") << u"preview"_s << u"POST"_s << u"/v1/broadcasts/preview"_s
                             << uR"({"segment":{"tags_any":["VIP"]}})"_s;
    QTest::newRow("quota") << u"quota"_s << u"GET"_s << u"/v1/line/quota"_s << QString();
}

// Every call gets the same canned reply, which serves only to fire the callback. The row checks
// what went out, not how the reply was read.
void TestBroadcastClient::requests()
{
    QFETCH(QString, call);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    Canned worker;
    QVERIFY(worker.listen());
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"broadcast":{"id":42,"status":"sending"}})"));
    // WorkerApi::at points a client at the canned server while reusing the owner's controller. The
    // unique_ptr owns what it returns.
    std::unique_ptr<core::WorkerApi> cannedApi(core::WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    const BroadcastApi api(cannedApi.get());
    mc::CustomerSegment vip;
    vip.tagsAny = {u"VIP"_s};
    bool done = false;
    QObject context;
    // The generic lambda takes any result type, so one callback fits every call in the chain
    // below.
    const auto finish = [&done](const auto &) { done = true; };
    // A "call" value that matches no branch sends nothing, leaving done false, so the wait below
    // times out.
    if (call == "send"_L1)
        api.send(42, false, std::nullopt, &context, finish);
    else if (call == "force"_L1)
        api.send(42, true, std::nullopt, &context, finish);
    else if (call == "schedule"_L1)
        api.send(42, false, QDateTime::fromMSecsSinceEpoch(1764900000LL * 1000 + 700), &context, finish);
    else if (call == "create"_L1)
        api.create(u"  春季 "_s, vip, {textMessage(u" hi "_s)}, &context, finish);
    else if (call == "update"_L1)
        api.update(42, u"春季"_s, vip, {textMessage(u"hi"_s)}, &context, finish);
    else if (call == "cancel"_L1)
        api.cancel(42, &context, finish);
    else if (call == "delete"_L1)
        api.remove(42, &context, finish);
    else if (call == "get"_L1)
        api.get(42, &context, finish);
    else if (call == "test"_L1)
        api.test(42, u"  Uabc "_s, &context, finish);
    else if (call == "preview"_L1)
        api.preview(vip, &context, finish);
    else if (call == "quota"_L1)
        api.quota(&context, finish);
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    // Exactly one request means the client neither retried nor sent a second request for the same
    // call.
    QCOMPARE(worker.requests().size(), 1);
    const auto &sent = worker.requests().at(0);
    QCOMPARE(QString::fromLatin1(sent.method), method);
    QCOMPARE(QString::fromUtf8(sent.target), target);
    // Comparing parsed objects makes key order and whitespace irrelevant.
    if (!body.isEmpty())
        QCOMPARE(bodyOf(sent), QJsonDocument::fromJson(body.toUtf8()).object());
}

// Covers how the client reads list, get and refusal replies from a canned Worker.
void TestBroadcastClient::listOrderAndShape()
{
    Canned worker;
    QVERIFY(worker.listen());
    std::unique_ptr<core::WorkerApi> cannedApi(core::WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    const BroadcastApi api(cannedApi.get());

    // The ids arrive as 3, 9 and the string "7". The expected result 9, 7, 3 shows the list is
    // sorted by id from high to low and the string id is read as the number 7.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"items":[{"id":3},{"id":9},{"id":"7"}]})"));
    auto list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { api.list(c, done); });
    QVERIFY(list && list->ok());
    QList<qint64> ids;
    for (const auto &b : list->value())
        ids << b.id;
    QCOMPARE(ids, (QList<qint64>{9, 7, 3}));

    // A reply with no "items" key at all gives an empty list, not an error.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true})"));
    list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { api.list(c, done); });
    QVERIFY(list && list->ok());
    QVERIFY(list->value().isEmpty());

    // One item that is no object fails the whole call.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"items":[{"id":3},"x"]})"));
    list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { api.list(c, done); });
    QVERIFY(list && !list->ok());

    // A reply without "broadcast" is the broadcast itself.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"id":5,"status":"scheduled"})"));
    const auto one = waitFor<mb::Broadcast>([&](QObject *c, auto done) { api.get(5, c, done); });
    QVERIFY(one && one->ok());
    QCOMPARE(one->value().id, qint64(5));
    QCOMPARE(one->value().status, u"scheduled"_s);

    // The Worker's refusal reaches the caller as it came.
    worker.answerAlways(Canned::Response::json(409, R"({"ok":false,"error":"quota_exceeded","message":"只剩 3 則"})"));
    // A 409 refusal keeps the Worker's code, message and HTTP status together in the API
    // exception.
    const auto sent = waitFor<BroadcastApi::SendResult>([&](QObject *c, auto done) { api.send(5, false, {}, c, done); });
    QVERIFY(sent && sent->apiException());
    QCOMPARE(sent->apiException()->error, u"quota_exceeded"_s);
    QCOMPARE(sent->apiException()->message, u"只剩 3 則"_s);
    QCOMPARE(sent->apiException()->status, 409);
}

// Covers how preview and service-name replies are read, including counts and odd items.
void TestBroadcastClient::previewAndServices()
{
    Canned worker;
    QVERIFY(worker.listen());
    std::unique_ptr<core::WorkerApi> cannedApi(core::WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    const BroadcastApi api(cannedApi.get());

    // This reply has no "count", and the expected count of 5 equals the sample size. label() on
    // the first entry gives its name.
    worker.answerAlways(Canned::Response::json(
        200, R"({"ok":true,"sample":[{"id":1,"name":"甲"},{"id":2},{"id":3},{"id":4},{"id":5}]})"));
    auto preview = waitFor<BroadcastApi::Preview>([&](QObject *c, auto done) { api.preview({}, c, done); });
    QVERIFY(preview && preview->ok());
    QCOMPARE(preview->value().count, qint64(5));
    QCOMPARE(preview->value().sample.at(0).label(), u"甲"_s);

    // A fractional count of 1234.9 is read as 1234: it is truncated, not rounded.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"count":1234.9,"sample":[]})"));
    preview = waitFor<BroadcastApi::Preview>([&](QObject *c, auto done) { api.preview({}, c, done); });
    QVERIFY(preview && preview->ok());
    QCOMPARE(preview->value().count, qint64(1234));

    // Unlike a missing count, a sample holding non-objects fails the whole preview.
    worker.answerAlways(Canned::Response::json(200, R"({"ok":true,"count":2,"sample":[1,2]})"));
    preview = waitFor<BroadcastApi::Preview>([&](QObject *c, auto done) { api.preview({}, c, done); });
    QVERIFY(preview && !preview->ok());

    // Of these items, the bare 7 is skipped without failing the call, the number name 7 becomes
    // the text "7", {"id":3} gets an empty name, and the second entry for id 5 replaces the first.
    worker.answerAlways(Canned::Response::json(
        200, R"({"ok":true,"items":[{"id":5,"name":"剪髮"},{"id":"2","name":"x"},{"id":2,"name":7},7,
                 {"id":3},{"id":5,"name":"洗剪吹"}]})"));
    const auto names = waitFor<BroadcastApi::ServiceNames>([&](QObject *c, auto done) { api.services(c, done); });
    QVERIFY(names && names->ok());
    const BroadcastApi::ServiceNames expected{{5, u"洗剪吹"_s}, {2, u"7"_s}, {3, QString()}};
    QCOMPARE(names->value(), expected);
}

void TestBroadcastClient::seededSalon()
{
    const auto list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { m_api->list(c, done); });
    QVERIFY(list && list->ok());
    QStringList statuses;
    // These pointers aim into list->value() and stay valid while list lives, which is the whole
    // case.
    const mb::Broadcast *member = nullptr, *failed = nullptr, *sending = nullptr;
    bool personal = false;
    for (const auto &b : list->value()) {
        statuses << b.status;
        if (b.title == u"十二月會員日全品項 9 折"_s)
            member = &b;
        if (b.status == "failed"_L1)
            failed = &b;
        if (b.status == "sending"_L1)
            sending = &b;
        personal = personal || b.personal();
    }
    QVERIFY(list->value().size() >= 12);
    for (const char *s : {"draft", "scheduled", "sending", "sent", "cancelled", "failed"})
        QVERIFY2(statuses.contains(QLatin1String(s)), s);
    QVERIFY(member);
    QCOMPARE(member->status, u"sent"_s);
    QVERIFY(failed && !failed->error.isEmpty());
    QVERIFY(sending && sending->progressNumbers());
    QVERIFY(personal);

    // The quota left is below the audience of every LINE friend.
    const auto quota = waitFor<mb::MessageQuota>([&](QObject *c, auto done) { m_api->quota(c, done); });
    // An empty segment previews every LINE friend. The seed keeps the limited quota's remaining
    // count below that audience, which writeAndSend relies on to be refused.
    const auto all = waitFor<BroadcastApi::Preview>([&](QObject *c, auto done) { m_api->preview({}, c, done); });
    QVERIFY(quota && quota->ok() && all && all->ok());
    QCOMPARE(quota->value().type, u"limited"_s);
    QVERIFY(quota->value().remaining < all->value().count);
    QVERIFY(all->value().sample.size() <= 5);
    QVERIFY(!all->value().sample.isEmpty());
    for (const auto &c : all->value().sample)
        QVERIFY(c.hasLine());
}

// Walks one broadcast through its life: create, edit, refused send, forced send, blocked edits,
// cancel, delete, then a test send.
void TestBroadcastClient::writeAndSend()
{
    // A draft of everyone: past the quota until forced.
    const auto draft = createDraft(u"  全體好友  "_s);
    QVERIFY(draft.ok());
    QCOMPARE(draft.value().status, u"draft"_s);
    // The title was sent with spaces around it and is stored trimmed.
    QCOMPARE(draft.value().title, u"全體好友"_s);
    const qint64 id = draft.value().id;

    mc::CustomerSegment vip;
    vip.tagsAny = {u"VIP"_s};
    mb::BroadcastMessage card;
    card.type = u"card"_s;
    // The card title holds a placeholder, and personal() below is true for a broadcast carrying
    // it.
    card.title = u"{顧客名} 專屬"_s;
    const auto updated = waitFor<mb::Broadcast>(
        [&](QObject *c, auto done) { m_api->update(id, u"改名"_s, vip, {card, textMessage(u"b"_s)}, c, done); });
    QVERIFY(updated && updated->ok());
    QCOMPARE(updated->value().title, u"改名"_s);
    QCOMPARE(updated->value().messages.size(), 2);
    QCOMPARE(updated->value().segment.tagsAny, QStringList{u"VIP"_s});
    QVERIFY(updated->value().personal());
    // This puts the segment back to everyone. The VIP audience fits the quota, since schedule and
    // lostSendAnswer send to it unforced, so without this reset the unforced send below would not
    // be refused.
    const auto back = waitFor<mb::Broadcast>(
        [&](QObject *c, auto done) { m_api->update(id, u"改名"_s, {}, {textMessage(u"b"_s)}, c, done); });
    QVERIFY(back && back->ok());

    auto sent = waitFor<BroadcastApi::SendResult>([&](QObject *c, auto done) { m_api->send(id, false, {}, c, done); });
    QVERIFY(sent && sent->apiException());
    QCOMPARE(sent->apiException()->error, u"quota_exceeded"_s);
    QVERIFY(!sent->apiException()->message.isEmpty());
    // The refusal left the broadcast unchanged: it is still a draft.
    const auto still = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->get(id, c, done); });
    QVERIFY(still && still->ok());
    QCOMPARE(still->value().status, u"draft"_s);

    sent = waitFor<BroadcastApi::SendResult>([&](QObject *c, auto done) { m_api->send(id, true, {}, c, done); });
    QVERIFY(sent && sent->ok());
    QCOMPARE(sent->value().broadcast.status, u"sending"_s);
    QVERIFY(sent->value().estimate.recipients > 0);
    // The recipient count stored on the broadcast matches the estimate the send returned.
    QCOMPARE(sent->value().broadcast.recipients, sent->value().estimate.recipients);
    QVERIFY(sent->value().estimate.quotaRemaining);

    // Sending: no edit, no delete, no second send; a stop keeps what went out.
    const auto edit = waitFor<mb::Broadcast>(
        [&](QObject *c, auto done) { m_api->update(id, u"x"_s, {}, {textMessage(u"b"_s)}, c, done); });
    QVERIFY(edit);
    QCOMPARE(codeOf(*edit), u"not_editable"_s);
    const auto removed = waitFor<core::ApiNothing>([&](QObject *c, auto done) { m_api->remove(id, c, done); });
    QVERIFY(removed && removed->apiException());
    QCOMPARE(removed->apiException()->status, 409);
    // Cancelling while sending is allowed. progressCounts then carries a "cancelled" entry beside
    // what was already delivered.
    const auto cancelled = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->cancel(id, c, done); });
    QVERIFY(cancelled && cancelled->ok());
    QCOMPARE(cancelled->value().status, u"cancelled"_s);
    QVERIFY(cancelled->value().progressCounts.contains(u"cancelled"_s));
    const auto again = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->cancel(id, c, done); });
    QVERIFY(again && again->apiException());
    // Once cancelled the broadcast can be deleted, and afterwards a get answers 404.
    const auto gone = waitFor<core::ApiNothing>([&](QObject *c, auto done) { m_api->remove(id, c, done); });
    QVERIFY(gone && gone->ok());
    const auto missing = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->get(id, c, done); });
    QVERIFY(missing && missing->apiException());
    QCOMPARE(missing->apiException()->status, 404);

    // A test to one LINE user needs a LINE user id.
    const auto other = createDraft(u"測試"_s);
    QVERIFY(other.ok());
    // The id with spaces around it is accepted, while "abc" is refused with 400.
    auto tested = waitFor<QJsonObject>(
        [&](QObject *c, auto done) { m_api->test(other.value().id, u" Uaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa "_s, c, done); });
    QVERIFY(tested && tested->ok());
    tested = waitFor<QJsonObject>([&](QObject *c, auto done) { m_api->test(other.value().id, u"abc"_s, c, done); });
    QVERIFY(tested && tested->apiException());
    QCOMPARE(tested->apiException()->status, 400);
}

// The front-desk member lacks the broadcast permission: creating, sending, even forced, and
// listing all give 403 "forbidden".
void TestBroadcastClient::frontDeskMayNotWrite()
{
    const BroadcastApi desk(m_frontDesk.api.get());
    const auto created = waitFor<mb::Broadcast>(
        [&](QObject *c, auto done) { desk.create(u"x"_s, {}, {textMessage(u"b"_s)}, c, done); });
    QVERIFY(created && created->apiException());
    QCOMPARE(created->apiException()->status, 403);
    QCOMPARE(created->apiException()->error, u"forbidden"_s);
    // toString() gives the user-facing text for "forbidden" rather than the raw code.
    QCOMPARE(created->apiException()->toString(), u"你的帳號沒有這個權限"_s);
    // The draft comes from the owner, so the 403 below is about sending, not about a missing
    // broadcast.
    const auto draft = createDraft(u"櫃台不能送"_s);
    QVERIFY(draft.ok());
    const auto sent =
        waitFor<BroadcastApi::SendResult>([&](QObject *c, auto done) { desk.send(draft.value().id, true, {}, c, done); });
    QVERIFY(sent && sent->apiException());
    QCOMPARE(sent->apiException()->status, 403);
    // Nor read them: broadcasts are for those who hold "broadcast".
    const auto list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { desk.list(c, done); });
    QVERIFY(list && list->apiException());
    QCOMPARE(list->apiException()->status, 403);
}

// A schedule one minute in the past or 200 days ahead is refused as bad_schedule. One two seconds
// ahead is accepted and runs on its own.
void TestBroadcastClient::schedule()
{
    mc::CustomerSegment few;
    few.tagsAny = {u"VIP"_s};
    const auto draft = createDraft(u"排程"_s, few);
    QVERIFY(draft.ok());
    const qint64 id = draft.value().id;
    const QDateTime now = QDateTime::currentDateTime();
    auto sent = waitFor<BroadcastApi::SendResult>(
        [&](QObject *c, auto done) { m_api->send(id, false, now.addSecs(-60), c, done); });
    QVERIFY(sent && sent->apiException());
    QCOMPARE(sent->apiException()->error, u"bad_schedule"_s);
    sent = waitFor<BroadcastApi::SendResult>(
        [&](QObject *c, auto done) { m_api->send(id, false, now.addDays(200), c, done); });
    QVERIFY(sent && sent->apiException());
    QCOMPARE(sent->apiException()->error, u"bad_schedule"_s);

    sent = waitFor<BroadcastApi::SendResult>(
        [&](QObject *c, auto done) { m_api->send(id, false, now.addSecs(2), c, done); });
    QVERIFY(sent && sent->ok());
    QCOMPARE(sent->value().broadcast.status, u"scheduled"_s);
    // Seconds are compared because the client sends whole seconds, so sub-second parts never
    // match.
    QCOMPARE(sent->value().broadcast.scheduledAt->toSecsSinceEpoch(), now.addSecs(2).toSecsSinceEpoch());
    // It starts on time, and goes on by itself.
    QTest::qWait(3200);
    const auto started = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->get(id, c, done); });
    QVERIFY(started && started->ok());
    QVERIFY2(started->value().status == "sending"_L1 || started->value().status == "sent"_L1,
             qPrintable(started->value().status));
    QVERIFY(started->value().progressNumbers());
}

void TestBroadcastClient::lostSendAnswer()
{
    mc::CustomerSegment few;
    few.tagsAny = {u"VIP"_s};
    const auto draft = createDraft(u"斷線"_s, few);
    QVERIFY(draft.ok());
    switches(R"({"broadcast_drop":"send"})");
    const auto sent = waitFor<BroadcastApi::SendResult>(
        [&](QObject *c, auto done) { m_api->send(draft.value().id, false, {}, c, done); });
    QVERIFY(sent);
    // The failure must be a network exception, not an API refusal; errorText() is printed when the
    // check fails.
    QVERIFY2(sent->networkException(), qPrintable(sent->errorText()));
    // The send went through all the same.
    const auto read = waitFor<mb::Broadcast>([&](QObject *c, auto done) { m_api->get(draft.value().id, c, done); });
    QVERIFY(read && read->ok());
    QCOMPARE(read->value().status, u"sending"_s);
    // The switch was taken once.
    const auto next = createDraft(u"之後"_s, few);
    QVERIFY(next.ok());
}

void TestBroadcastClient::quotaKinds()
{
    // With the quota type switched to "none", the quota reads as unlimited().
    switches(R"({"line_quota_type":"none"})");
    auto quota = waitFor<mb::MessageQuota>([&](QObject *c, auto done) { m_api->quota(c, done); });
    QVERIFY(quota && quota->ok());
    QVERIFY(quota->value().unlimited());

    // A held-back answer, then the failure switch of one route.
    switches(R"({"broadcast_delay_ms":{"quota":600},"broadcasts_list":500})");
    QElapsedTimer timer;
    timer.start();
    quota = waitFor<mb::MessageQuota>([&](QObject *c, auto done) { m_api->quota(c, done); });
    QVERIFY(quota && quota->ok());
    // This checks 550 rather than 600 to leave a little slack in timer accuracy.
    QVERIFY(timer.elapsed() >= 550);
    const auto list = waitFor<QList<mb::Broadcast>>([&](QObject *c, auto done) { m_api->list(c, done); });
    QVERIFY(list && list->apiException());
    QCOMPARE(list->apiException()->status, 500);

    // With LINE marked unconfigured, the quota call is refused as line_not_configured. The row is
    // removed before the checks so that later cases see it restored even if a check fails and
    // returns early.
    QVERIFY(m_standin->setKv(u"line"_s, R"({"configured":false})"));
    quota = waitFor<mb::MessageQuota>([&](QObject *c, auto done) { m_api->quota(c, done); });
    QVERIFY(m_standin->removeKv(u"line"_s));
    QVERIFY(quota && quota->apiException());
    QCOMPARE(quota->apiException()->error, u"line_not_configured"_s);
}

// Asks the open-slots route for tomorrow: first for all services, then for the first service
// alone.
void TestBroadcastClient::openSlots()
{
    // Tomorrow is reckoned from the UTC clock moved eight hours ahead, so the date rolls over at
    // midnight at that offset, not at local or UTC midnight.
    const QString tomorrow = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date().addDays(1).toString(u"yyyy-MM-dd"_s);
    const auto all = waitFor<QJsonObject>([&](QObject *c, auto done) {
        m_owner.api->get(u"/v1/open-slots"_s, core::WorkerApi::GetOptions{{{u"date"_s, tomorrow}}, {}}, c, done);
    });
    QVERIFY(all && all->ok());
    const QJsonArray services = all->value().value("services"_L1).toArray();
    QVERIFY(!services.isEmpty());
    // Every service returned for that day must offer at least one time.
    for (const QJsonValue &s : services)
        QVERIFY(!s.toObject().value("times"_L1).toArray().isEmpty());
    const qint64 first = services.at(0).toObject().value("service_id"_L1).toInteger();
    const auto one = waitFor<QJsonObject>([&](QObject *c, auto done) {
        m_owner.api->get(u"/v1/open-slots"_s,
                         core::WorkerApi::GetOptions{{{u"date"_s, tomorrow}, {u"service_id"_s, QString::number(first)}}, {}},
                         c, done);
    });
    QVERIFY(one && one->ok());
    // Filtering by service_id leaves exactly one service in the reply.
    QCOMPARE(one->value().value("services"_L1).toArray().size(), 1);
}

QTEST_GUILESS_MAIN(TestBroadcastClient)
#include "tst_broadcast_client.moc"
