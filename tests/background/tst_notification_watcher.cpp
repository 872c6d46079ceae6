// The shown shop's notification feed: records, the poll schedule, the silent
// catching-up after a start, the cursor, the recent list and clicks; over
// HTTP against the stand-in, on a clock the test moves by hand.
#include "background_fixture.h"
#include "canned_http_server.h"
#include "core/app_notification.h"
#include "core/clock.h"
#include "core/native_notifications.h"
#include "core/notification_watcher.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using core::AppNotification;
using core::NotificationWatcher;

class TestNotificationWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void records_data();
    void records();
    void delays_data();
    void delays();
    void startCatchesUpSilently();
    void replyOutcomeSetsNextDelay();
    void cursorWithoutFeedCursor();
    void recentListAndJunk();
    void clicksCarryTheirShop();
    void pushTapsAndSeenMarks();
    void newWorkerAddressCatchesUpAgain();

private:
    using Rig = testsupport::WatcherRig<NotificationWatcher>;
    std::unique_ptr<Rig> makeRig();
    // Fires the pending timer and waits for its poll to end.
    bool pollOnce(Rig &rig);
    // Polls until the silent catching-up is over.
    bool drain(Rig &rig);
    // Waits until every notification already sent to the plug-in has arrived.
    bool settleShown(Rig &rig);
    QList<qint64> addEvents(const QString &type, int count, qint64 refId = 1);
    void setSwitch(const QString &name, const QJsonValue &value);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    core::WorkspaceController *m_ws = nullptr;
    core::WorkerApi *m_api = nullptr;
};

// Runs once for the whole file. It starts the server process with its test routes, signs in as the
// owner and selects shop "1". It then waits up to 20 s for the asynchronous workspace load, and
// builds the WorkerApi that addEvents and setSwitch post through. The process and these objects
// are shared by every test function.
void TestNotificationWatcher::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an error text, so an empty string means the process is up; the same convention
    // holds for signIn and select.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_ws = new core::WorkspaceController(&m_session->auth(), this);
    m_ws->load();
    QTRY_VERIFY_WITH_TIMEOUT(m_ws->loaded() && m_ws->workspace(), 20000);
    m_api = new core::WorkerApi(m_ws, this);
}

void TestNotificationWatcher::cleanupTestCase()
{
    // Torn down in reverse order of creation: the api was built on the workspace controller, which
    // was built on the session's auth.
    delete m_api;
    delete m_ws;
    m_session.reset();
    m_standin.reset();
}

// Each test gets a new watcher on its own hand-moved clock and native notifier. start() only
// schedules the first poll, due at 0 ms, so nothing is requested until a test fires the timer.
std::unique_ptr<TestNotificationWatcher::Rig> TestNotificationWatcher::makeRig()
{
    auto rig = std::make_unique<Rig>();
    rig->watcher = std::make_unique<NotificationWatcher>(
        m_ws, NotificationWatcher::Options{&rig->clock, &rig->native});
    rig->watcher->start();
    return rig;
}

// Returns false when no timer is pending. Otherwise it fires the earliest timer and waits up to 20
// s for polling() to turn false.
bool TestNotificationWatcher::pollOnce(Rig &rig)
{
    if (!rig.clock.advanceToNext())
        return false;
    return QTest::qWaitFor([&] { return !rig.watcher->polling(); }, 20000);
}

// Gives up after 20 polls. It returns true on the first poll after which catchingUp() is false,
// and false if a timer is missing or catching-up never ends.
bool TestNotificationWatcher::drain(Rig &rig)
{
    for (int i = 0; i < 20; ++i) {
        if (!pollOnce(rig))
            return false;
        if (!rig.watcher->catchingUp())
            return true;
    }
    return false;
}

bool TestNotificationWatcher::settleShown(Rig &rig)
{
    // The channel delivers in order: a marker sent now arrives behind them.
    const QJsonObject marker{{u"title"_s, u"marker"_s}};
    rig.messenger.invoke(QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS), u"show"_s, marker, nullptr, {});
    // Waits 5 s at most for the marker to be the last shown entry.
    if (!QTest::qWaitFor([&] { return !rig.plugin.shown.isEmpty() && rig.plugin.shown.last() == marker; }, 5000))
        return false;
    // The marker is dropped so later size checks count only real notifications.
    rig.plugin.shown.removeLast();
    return true;
}

// Asks the server's test route to create count events of one type and returns their ids. A failed
// post yields an empty list, which callers catch by comparing sizes.
QList<qint64> TestNotificationWatcher::addEvents(const QString &type, int count, qint64 refId)
{
    const auto reply = testsupport::workerPost(
        *m_api, u"/v1/test/events"_s, {{u"type"_s, type}, {u"count"_s, count}, {u"ref_id"_s, refId}});
    QList<qint64> ids;
    if (reply)
        for (const QJsonValue &v : reply->value(u"ids"_s).toArray())
            ids.append(qint64(v.toDouble()));
    return ids;
}

void TestNotificationWatcher::setSwitch(const QString &name, const QJsonValue &value)
{
    // QVERIFY here returns only from this helper, but it still marks the calling test as failed.
    QVERIFY(testsupport::workerPost(*m_api, u"/v1/test/switches"_s, {{name, value}}));
}

// Each row gives raw feed JSON and what the record must read from it: the id, the ref id, the
// displayed title and whether a creation time was parsed.
void TestNotificationWatcher::records_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("refId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasTime");

    QTest::newRow("plain") << QByteArray(R"({"id":7,"type":"booking_new","ref_id":3,"created_at":1700000000})")
                           << qint64(7) << qint64(3) << u"📅 新預約"_s << true;
    // Texts and fractions are coerced: id "12" becomes 12, ref_id 4.9 is cut to 4 rather than
    // rounded, and the unparsable created_at "soon" leaves no time.
    QTest::newRow("texts and fractions")
        << QByteArray(R"({"id":"12","type":"handoff","ref_id":4.9,"created_at":"soon"})") << qint64(12) << qint64(4)
        << u"🔔 顧客要找真人客服"_s << false;
    QTest::newRow("own title trimmed")
        << QByteArray(R"({"id":1,"type":"ai_alert","title":"  額度用完  "})") << qint64(1) << qint64(0)
        << u"額度用完"_s << false;
    // A title that is all blanks falls back to the type's own title, as if none were given.
    QTest::newRow("blank title") << QByteArray(R"({"id":1,"type":"ai_alert","title":"   "})") << qint64(1)
                                 << qint64(0) << u"⚠\uFE0F AI 客服異常"_s << false;
    QTest::newRow("cancel") << QByteArray(R"({"id":2,"type":"booking_cancel"})") << qint64(2) << qint64(0)
                            << u"❌ 預約取消"_s << false;
    QTest::newRow("reschedule") << QByteArray(R"({"id":2,"type":"booking_reschedule"})") << qint64(2) << qint64(0)
                                << u"🔁 預約改期"_s << false;
    // With nothing usable, the id and ref id fall to 0 and the title falls to the generic
    // "Velmora".
    QTest::newRow("unknown type, junk fields")
        << QByteArray(R"({"id":{"x":1},"type":5,"ref_id":"abc","title":3})") << qint64(0) << qint64(0)
        << u"Velmora"_s << false;
}

void TestNotificationWatcher::records()
{
    QFETCH(QByteArray, json);
    const AppNotification n = AppNotification::fromJson(QJsonDocument::fromJson(json).object());
    QTEST(n.id, "id");
    QTEST(n.refId, "refId");
    QTEST(n.displayTitle(), "title");
    QTEST(n.createdAt.has_value(), "hasTime");
    // A round trip through toJson must keep the id, type and time, so a stored record reads back
    // the same.
    const AppNotification back = AppNotification::fromJson(n.toJson());
    QCOMPARE(back.id, n.id);
    QCOMPARE(back.type, n.type);
    QCOMPARE(back.createdAt, n.createdAt);
}

// Worked delays: 10 s after a good reply and 1 s while catching up on a full batch. Failures
// double from 20 s (1→20 s, 2→40 s, 3→80 s, 4→160 s). Five failures would give 320 s, which is
// capped at 300 s. The "2 failures" row shows that failures win over catching-up.
void TestNotificationWatcher::delays_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("catchingUp");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("good reply") << 0 << false << qint64(10'000);
    QTest::newRow("full batch") << 0 << true << qint64(1'000);
    QTest::newRow("1 failure") << 1 << false << qint64(20'000);
    QTest::newRow("2 failures") << 2 << true << qint64(40'000);
    QTest::newRow("3 failures") << 3 << false << qint64(80'000);
    QTest::newRow("4 failures") << 4 << false << qint64(160'000);
    QTest::newRow("5 failures (a feed-less Worker)") << 5 << false << qint64(300'000);
    QTest::newRow("9 failures") << 9 << false << qint64(300'000);
}

void TestNotificationWatcher::delays()
{
    QFETCH(int, failures);
    QFETCH(bool, catchingUp);
    // delayFor is static, so no rig or server is needed.
    QTEST(NotificationWatcher::delayFor(failures, catchingUp), "delay");
}

void TestNotificationWatcher::startCatchesUpSilently()
{
    // 120 old events: two full pages and a partial one, none of them shown.
    const QList<qint64> old = addEvents(u"booking_new"_s, 120);
    QCOMPARE(old.size(), 120);
    auto rig = makeRig();
    // Right after start the first poll is due at once.
    QCOMPARE(rig->clock.nextDueMs(), qint64(0));
    QVERIFY(pollOnce(*rig));
    QVERIFY(rig->watcher->catchingUp());
    // A full page means more may follow, so the next poll comes after only 1 s.
    QCOMPARE(rig->clock.nextDueMs(), qint64(1'000));
    QVERIFY(pollOnce(*rig));
    QCOMPARE(rig->clock.nextDueMs(), qint64(1'000));
    QVERIFY(pollOnce(*rig));
    QVERIFY(!rig->watcher->catchingUp());
    // The partial page ends catching-up and restores the 10 s pace. The cursor now rests on the
    // newest old id.
    QCOMPARE(rig->clock.nextDueMs(), qint64(10'000));
    QCOMPARE(rig->watcher->cursor(), old.last());
    // A short wait lets any wrongly queued show arrive before checking that nothing was shown,
    // listed or counted.
    QTest::qWait(30);
    QVERIFY(rig->plugin.shown.isEmpty());
    QVERIFY(rig->watcher->recent().isEmpty());
    QCOMPARE(rig->watcher->unseenBookings(), 0);

    // The next event is news: one notification, listed and counted.
    QSignalSpy changed(rig->watcher.get(), &NotificationWatcher::changed);
    const QList<qint64> fresh = addEvents(u"handoff"_s, 1, 42);
    QVERIFY(pollOnce(*rig));
    QTRY_COMPARE(rig->plugin.shown.size(), 1);
    QCOMPARE(rig->plugin.shown.first().value(u"title"_s).toString(), u"🔔 顧客要找真人客服"_s);
    // The payload carries the feed id, the shop id and the ref id. Clicks later rebuild the
    // notification from exactly these fields.
    const QJsonObject payload = rig->plugin.payloadOf(0);
    QCOMPARE(qint64(payload.value(u"id"_s).toDouble()), fresh.first());
    QCOMPARE(payload.value(u"ws"_s).toString(), u"1"_s);
    QCOMPARE(payload.value(u"ref_id"_s).toInt(), 42);
    QCOMPARE(rig->watcher->recent().size(), 1);
    QCOMPARE(rig->watcher->unseenHandoffs(), 1);
    QCOMPARE(changed.count(), 1);
}

void TestNotificationWatcher::replyOutcomeSetsNextDelay()
{
    auto rig = makeRig();
    // Draining first puts the watcher on the normal 10 s schedule, so the error delays start from
    // a clean count.
    QVERIFY(drain(*rig));
    QCOMPARE(rig->clock.nextDueMs(), qint64(10'000));

    setSwitch(u"feed"_s, u"error"_s);
    // Each failed poll doubles the wait, matching the delayFor rows for one, two and three
    // failures.
    for (const qint64 expected : {20'000, 40'000, 80'000}) {
        QVERIFY(pollOnce(*rig));
        QCOMPARE(rig->clock.nextDueMs(), expected);
    }
    setSwitch(u"feed"_s, QJsonValue::Null);
    // One good reply resets the failure count and the delay in a single step.
    QVERIFY(pollOnce(*rig));
    QCOMPARE(rig->watcher->failures(), 0);
    QCOMPARE(rig->clock.nextDueMs(), qint64(10'000));

    // A Worker without the feed is asked again only after the longest wait.
    setSwitch(u"feed"_s, u"missing"_s);
    QVERIFY(pollOnce(*rig));
    // A single poll jumps straight to the five-failure cap instead of stepping up to it.
    QCOMPARE(rig->clock.nextDueMs(), qint64(300'000));
    setSwitch(u"feed"_s, QJsonValue::Null);
    QVERIFY(pollOnce(*rig));
    QCOMPARE(rig->clock.nextDueMs(), qint64(10'000));

    // pollNow replaces the timer; one timer at most.
    bool done = false;
    // pollNow runs a poll at once and calls back when it ends. It cancels the pending timer and
    // schedules a new one, so exactly one timer remains.
    rig->watcher->pollNow([&] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(rig->clock.pendingTimers(), 1);
    rig->watcher->stop();
    // stop() clears the pending timer, so no poll fires after it.
    QCOMPARE(rig->clock.pendingTimers(), 0);
}

void TestNotificationWatcher::cursorWithoutFeedCursor()
{
    auto rig = makeRig();
    QVERIFY(drain(*rig));
    // value_or(-1) makes a missing cursor fail the check instead of being read as 0.
    const qint64 start = rig->watcher->cursor().value_or(-1);
    QVERIFY(start >= 0);

    // With this switch the feed reply omits its cursor, so the watcher must derive one from the
    // items.
    setSwitch(u"feed"_s, u"no_cursor"_s);
    const QList<qint64> ids = addEvents(u"booking_cancel"_s, 3);
    QVERIFY(pollOnce(*rig));
    // The highest id seen, never a time: the next request asks for what follows.
    QCOMPARE(rig->watcher->cursor(), ids.last());
    QTRY_COMPARE(rig->plugin.shown.size(), 3);
    // A second poll from the same cursor brings nothing new. The cursor stays put and settleShown
    // proves no repeat was shown.
    QVERIFY(pollOnce(*rig));
    QCOMPARE(rig->watcher->cursor(), ids.last());
    QVERIFY(settleShown(*rig));
    QCOMPARE(rig->plugin.shown.size(), 3);
    // The server is shared by all test functions, so the switch is reset for the tests that
    // follow.
    setSwitch(u"feed"_s, QJsonValue::Null);

    // Newest first in the list; the desktop got them oldest first.
    QCOMPARE(rig->watcher->recent().first().id, ids.last());
    QCOMPARE(qint64(rig->plugin.payloadOf(0).value(u"id"_s).toDouble()), ids.first());
}

void TestNotificationWatcher::recentListAndJunk()
{
    auto rig = makeRig();
    // applyReply bypasses HTTP and the timer. This empty first reply ends catching-up and sets the
    // cursor to 0.
    rig->watcher->applyReply({{u"items"_s, QJsonArray()}});  // the silent first reply
    QVERIFY(rig->watcher->cursor().has_value());
    QCOMPARE(*rig->watcher->cursor(), 0);

    // Non-objects, id 0 and a negative id are dropped. The id given as text "7" is kept, so only
    // one record survives.
    const QJsonArray junk{u"x"_s, 5, QJsonObject{{u"id"_s, 0}}, QJsonObject{{u"id"_s, -3}},
                          QJsonObject{{u"id"_s, u"7"_s}, {u"type"_s, u"handoff"_s}}};
    rig->watcher->applyReply({{u"items"_s, junk}});
    QCOMPARE(rig->watcher->recent().size(), 1);
    QCOMPARE(rig->watcher->recent().first().id, 7);

    // 51 news over two replies: the list keeps 50 and forgets the oldest's mark.
    QJsonArray first, second;
    // Ids 100–129 here and 130–150 in the next reply make 51 news items in all.
    for (int i = 0; i < 30; ++i)
        first.append(QJsonObject{{u"id"_s, 100 + i}, {u"type"_s, u"booking_new"_s}});
    for (int i = 30; i < 51; ++i)
        second.append(QJsonObject{{u"id"_s, 100 + i}, {u"type"_s, u"booking_new"_s}});
    rig->watcher->applyReply({{u"items"_s, first}});
    rig->watcher->applyReply({{u"items"_s, second}, {u"cursor"_s, 150}});
    // Ids 7 and 100 fell off the 50-entry cap along with their unseen marks. The list runs newest
    // first from 150 down to 101.
    QCOMPARE(rig->watcher->recent().size(), 50);
    QCOMPARE(rig->watcher->recent().first().id, 150);
    QCOMPARE(rig->watcher->recent().last().id, 101);
    QVERIFY(!rig->watcher->isUnseen(7));
    QVERIFY(!rig->watcher->isUnseen(100));
    QCOMPARE(rig->watcher->unseenBookings(), 50);
    QCOMPARE(rig->watcher->cursor(), 150);
    // The shown count includes ids that later left the list: 1 for id 7 plus 51 gives 52.
    QTRY_COMPARE(rig->plugin.shown.size(), 52);

    // A repeat of known ids raises nothing.
    rig->watcher->applyReply({{u"items"_s, second}});
    QVERIFY(settleShown(*rig));
    QCOMPARE(rig->plugin.shown.size(), 52);
}

void TestNotificationWatcher::clicksCarryTheirShop()
{
    auto rig = makeRig();
    // The empty first reply is silent, so the second reply's item counts as news and gets a
    // payload.
    rig->watcher->applyReply({{u"items"_s, QJsonArray()}});
    rig->watcher->applyReply(
        {{u"items"_s, QJsonArray{QJsonObject{{u"id"_s, 9}, {u"type"_s, u"handoff"_s}, {u"ref_id"_s, 31}}}}});
    QVERIFY(rig->watcher->isUnseen(9));
    QSignalSpy taps(rig->watcher.get(), &NotificationWatcher::tapped);

    // Another shop's notifications are not this watcher's.
    rig->plugin.click(900000011, {{u"type"_s, u"oa:5:booking"_s}, {u"id"_s, 900000011}});
    // The same feed id raised in shop 5: it names shop 5 and leaves ours alone.
    rig->plugin.click(9, {{u"id"_s, 9}, {u"type"_s, u"booking_new"_s}, {u"ref_id"_s, 77}, {u"ws"_s, u"5"_s}});
    // Only the second click taps: the first carries a type that is not a feed type, and it leaves
    // taps untouched.
    QTRY_COMPARE(taps.count(), 1);
    auto n = taps.takeFirst().first().value<AppNotification>();
    QCOMPARE(n.workspaceId, u"5"_s);
    QCOMPARE(n.type, u"booking_new"_s);
    QCOMPARE(n.refId, 77);
    // The shop-5 click has the same feed id, yet it leaves shop 1's unseen mark on id 9 alone.
    QVERIFY(rig->watcher->isUnseen(9));

    // Our own: the listed event, now seen.
    rig->plugin.click(9, rig->plugin.payloadOf(0));
    QTRY_COMPARE(taps.count(), 1);
    n = taps.takeFirst().first().value<AppNotification>();
    QCOMPARE(n.workspaceId, u"1"_s);
    QCOMPARE(n.refId, 31);
    QVERIFY(!rig->watcher->isUnseen(9));

    // One that left the list still opens what its payload names.
    rig->plugin.click(4, {{u"id"_s, 4}, {u"type"_s, u"booking_cancel"_s}, {u"ref_id"_s, u"12"_s}, {u"ws"_s, u"1"_s}});
    QTRY_COMPARE(taps.count(), 1);
    n = taps.takeFirst().first().value<AppNotification>();
    QCOMPARE(n.id, 4);
    QCOMPARE(n.refId, 12);
    QCOMPARE(n.workspaceId, u"1"_s);
}

void TestNotificationWatcher::pushTapsAndSeenMarks()
{
    auto rig = makeRig();
    rig->watcher->applyReply({{u"items"_s, QJsonArray()}});
    QJsonArray items;
    items.append(QJsonObject{{u"id"_s, 1}, {u"type"_s, u"handoff"_s}});
    items.append(QJsonObject{{u"id"_s, 2}, {u"type"_s, u"booking_new"_s}});
    items.append(QJsonObject{{u"id"_s, 3}, {u"type"_s, u"booking_cancel"_s}});
    items.append(QJsonObject{{u"id"_s, 4}, {u"type"_s, u"ai_alert"_s}});
    // Both booking_new and booking_cancel count as bookings. Handoff is counted on its own, and
    // ai_alert is in neither count yet stays unseen.
    rig->watcher->applyReply({{u"items"_s, items}});
    QCOMPARE(rig->watcher->unseenBookings(), 2);
    QCOMPARE(rig->watcher->unseenHandoffs(), 1);

    QSignalSpy changed(rig->watcher.get(), &NotificationWatcher::changed);
    rig->watcher->markSeenWhere([](const AppNotification &n) { return n.isBooking(); });
    QCOMPARE(rig->watcher->unseenBookings(), 0);
    QCOMPARE(rig->watcher->unseenHandoffs(), 1);
    QVERIFY(rig->watcher->isUnseen(4));
    // Clearing two marks emits a single change.
    QCOMPARE(changed.count(), 1);
    rig->watcher->markSeenWhere([](const AppNotification &n) { return n.isBooking(); });
    QCOMPARE(changed.count(), 1);  // nothing left to clear

    QSignalSpy taps(rig->watcher.get(), &NotificationWatcher::tapped);
    // A push with an unknown type or a non-text type opens nothing.
    rig->watcher->openFromPush({{u"type"_s, u"test"_s}});
    rig->watcher->openFromPush({{u"type"_s, 3}});
    QCOMPARE(taps.count(), 0);
    // A push without an id still opens, with id 0 and the ref_id text "9" read as 9.
    rig->watcher->openFromPush({{u"type"_s, u"booking_new"_s}, {u"ref_id"_s, u"9"_s}});
    QCOMPARE(taps.count(), 1);
    const auto n = taps.first().first().value<AppNotification>();
    QCOMPARE(n.id, 0);
    QCOMPARE(n.refId, 9);
    // Opening from a push does not clear the handoff's unseen mark.
    QCOMPARE(rig->watcher->unseenHandoffs(), 1);
}

void TestNotificationWatcher::newWorkerAddressCatchesUpAgain()
{
    // A canned account server whose shop moves to another Worker address;
    // both addresses answer the same feed.
    testsupport::CannedHttpServer server;
    // The handler reads path on each request, so changing it moves the shop's Worker address
    // before the next workspace load.
    QString path = u"/wA"_s;
    QJsonArray items;
    server.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        // Every canned body gets ok:true added.
        const auto json = [](const QJsonObject &o) {
            QJsonObject body = o;
            body.insert(u"ok"_s, true);
            return testsupport::CannedHttpServer::Response::json(200, QJsonDocument(body).toJson());
        };
        const QString route = r.route();
        if (route == u"me"_s)
            return json({{u"entitled"_s, true},
                         {u"state"_s, u"active"_s},
                         {u"user"_s, QJsonObject{{u"email"_s, u"owner@example.com"_s}}},
                         {u"app"_s, QJsonObject{{u"min_version"_s, u"2.0.0"_s}}},
                         {u"workspaces"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"shop_name"_s, u"晨光"_s},
                                                                  {u"is_owner"_s, true}}}},
                         {u"role"_s, u"owner"_s}});
        if (route == u"workspace"_s)
            return json({{u"workspace"_s, QJsonObject{{u"id"_s, u"1"_s},
                                                       {u"shop_name"_s, u"晨光"_s},
                                                       {u"status"_s, u"deployed"_s},
                                                       {u"worker_url"_s, QString(server.baseUrl() + path)}}},
                         {u"role"_s, u"owner"_s}});
        if (route == u"worker_token"_s)
            return json({{u"token"_s, u"t.x"_s}, {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() + 3600}});
        // The feed answers with whatever items holds and ignores the since parameter. Older ids
        // therefore repeat, and the watcher itself must skip known ones.
        if (r.target.contains("/v1/notifications"))
            return json({{u"items"_s, items}});
        return json({{u"version"_s, u"0.13.1"_s}});
    });
    QVERIFY(server.listen());
    testsupport::Session session(server.baseUrl(), nullptr);
    QCOMPARE(session.start(u"session"_s), QString());
    core::WorkspaceController ws(&session.auth());
    bool loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY(loaded && ws.workspace());

    // This shop comes from the canned server, not the shared process, so the rig pieces are built
    // by hand here.
    core::TestClock clock;
    ravosk::Messenger messenger;
    testsupport::FakeNotificationPlugin plugin(messenger);
    core::NativeNotifications native(&messenger);
    NotificationWatcher watcher(&ws, {&clock, &native});
    watcher.start();
    // Same as pollOnce, but for this local watcher.
    const auto poll = [&] {
        return clock.advanceToNext() && QTest::qWaitFor([&] { return !watcher.polling(); }, 20000);
    };
    items = {QJsonObject{{u"id"_s, 1}, {u"type"_s, u"handoff"_s}}};
    QVERIFY(poll());  // silent
    items.append(QJsonObject{{u"id"_s, 2}, {u"type"_s, u"booking_new"_s}});
    // The reply repeats id 1 alongside id 2, and only id 2 is shown.
    QVERIFY(poll());
    QTRY_COMPARE(plugin.shown.size(), 1);
    QCOMPARE(watcher.recent().size(), 1);

    // The new Worker's feed starts over: its first reply is silent again,
    // while the list keeps what was shown.
    path = u"/wB"_s;
    // Reloading picks up the workspace body with the new worker_url.
    loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY(loaded);
    items.append(QJsonObject{{u"id"_s, 3}, {u"type"_s, u"booking_new"_s}});
    QVERIFY(poll());
    // The watcher starts this Worker's feed over from zero.
    QVERIFY(server.requests().last().target.contains("since=0"));
    QTest::qWait(30);
    // Id 3 came in the silent first reply from the new address, so the count is unchanged.
    QCOMPARE(plugin.shown.size(), 1);
    QCOMPARE(watcher.recent().size(), 1);
    items.append(QJsonObject{{u"id"_s, 4}, {u"type"_s, u"booking_cancel"_s}});
    // Id 4 follows the silent reply and is shown as news.
    QVERIFY(poll());
    QTRY_COMPARE(plugin.shown.size(), 2);
    QCOMPARE(watcher.recent().size(), 2);
}

QTEST_MAIN(TestNotificationWatcher)
#include "tst_notification_watcher.moc"
