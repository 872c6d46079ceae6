// The conversation list over real HTTP against the stand-in: full loads with
// the tabs, search and tag, polls merged under the same rules, the
// generation drop of overtaken answers, and the poll schedule's back-off on
// an injected clock (failures from a canned server).
#include "canned_http_server.h"
#include "features/inbox/data/conversation_list.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace core;
using Filter = ConversationList::Filter;
using models::inbox::Conversation;

namespace {
// Drives ConversationList against a real server process started with test routes: full loads, each
// filter checked against the server's own SQL, poll merging, dropping of overtaken loads, the
// search wait and the poll back-off. initTestCase signs in, selects workspace "1" and finishes a
// WorkspaceController load before building the shared WorkerApi, so every list here talks to the
// same loaded workspace. Tests that need timing pass a TestClock, so debounce and poll timers fire
// only when the test advances it. Real network answers are awaited with qWaitFor or QTRY loops
// bounded by kWaitMs.
constexpr int kWaitMs = 20000;
}

class TestInboxList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void fullLoadOrderAndCounts();
    void filters_data();
    void filters();
    void pollMergesChanges();
    void unreadTabDropsRead();
    void overtakenLoadIsDropped();
    void searchWaits();
    void backOff();
    void sortRule();

private:
    bool post(const QString &path, const QJsonObject &body);
    bool load(ConversationList &list);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<WorkerApi> m_api;
    // Shared by every list built in the tests; each list gets a pointer to it, and the member
    // outlives those local lists.
    ServerClock m_clock;
};

void TestInboxList::initTestCase()
{
    // The QCOMPARE against an empty QString turns any text returned by start into the failure
    // message.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    // signIn and select follow the same rule, an empty string on success; the SQL below filters on
    // workspace_id = 1 to match the selection.
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // The completion lambda only flips the flag; qWaitFor spins the event loop until it does or
    // kWaitMs runs out. WorkerApi is built only after this, on the loaded controller.
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    m_api = std::make_unique<WorkerApi>(m_controller.get());
}

void TestInboxList::cleanupTestCase()
{
    // Reset in reverse order of construction: the api was given the controller, and the controller
    // the session's auth.
    m_api.reset();
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

bool TestInboxList::post(const QString &path, const QJsonObject &body)
{
    // Stays empty until the callback runs, which tells "no answer yet" apart from a failed one.
    // The && short-circuits, so *ok is read only after the wait succeeded, and a timeout returns
    // false.
    std::optional<bool> ok;
    m_api->post(path, body, nullptr, [&](const ApiResult<QJsonObject> &r) { ok = r.ok(); });
    return QTest::qWaitFor([&] { return ok.has_value(); }, kWaitMs) && *ok;
}

bool TestInboxList::load(ConversationList &list)
{
    // True once loadList's completion callback has run; whether the load itself succeeded is not
    // checked here.
    bool done = false;
    list.loadList([&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

void TestInboxList::fullLoadOrderAndCounts()
{
    // The third argument tells the list whether it is active. It always says yes here; backOff
    // shows that a false answer moves the next poll to 30000 ms.
    ConversationList list(m_api.get(), &m_clock, [] { return true; });
    // Loading is already true straight after construction, before any loadList call.
    QVERIFY(list.loading());
    QVERIFY(load(list));
    QVERIFY(list.loadedOnce());
    // The full, unfiltered load of the seeded workspace returns 260 conversations.
    QCOMPARE(list.conversations().size(), 260);
    QVERIFY(list.cursor());
    const auto pending = m_standin->sqlText(u"SELECT COUNT(*) FROM conversations WHERE workspace_id = 1 AND status = 'pending'"_s);
    // The database count is the reference. value_or makes a missing SQL answer fail the compare
    // instead of dereferencing an empty optional.
    QCOMPARE(QString::number(list.pendingCount()), pending.value_or(QString()));
    // Newest lastMessageAt first; equal times are allowed, so the comparison is >=.
    for (int i = 1; i < list.conversations().size(); ++i)
        QVERIFY(list.conversations().at(i - 1).lastMessageAt >= list.conversations().at(i).lastMessageAt);
    QVERIFY(list.knownTags().contains(u"VIP"_s));
    list.setTag(u"VIP"_s);
    // Read at once, without waiting for the tagged load, so both counts are 0 right after the tag
    // changes.
    QCOMPARE(list.pendingCount(), 0);
    QCOMPARE(list.unreadCount(), 0);
}

void TestInboxList::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("where");
    // The filter is stored as an int to fit the column. The where text is pasted into a query over
    // workspace 1, so each row spells out the rule the list must match; the tag row needs both the
    // open status and the tag at once.
    QTest::newRow("pending") << int(Filter::pending) << "" << "" << "status = 'pending'";
    QTest::newRow("unread") << int(Filter::unread) << "" << "" << "unread > 0";
    QTest::newRow("closed") << int(Filter::closed) << "" << "" << "status = 'closed'";
    QTest::newRow("search") << int(Filter::all) << "停車" << "" << "instr(last_message, '停車') > 0";
    QTest::newRow("tag") << int(Filter::open) << "" << "染髮" << "status = 'open' AND tags LIKE '%染髮%'";
}

void TestInboxList::filters()
{
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(QString, tag);
    QFETCH(QString, where);
    // A TestClock moves only when advanced, so the search wait ends exactly at advanceMs(400)
    // below.
    TestClock time;
    ConversationList list(m_api.get(), &m_clock, [] { return true; }, &time);
    list.setFilter(Filter(filter));
    if (!tag.isEmpty())
        list.setTag(tag);
    if (!search.isEmpty()) {
        list.setSearchInput(search);
        // 400 ms is the search wait: searchWaits shows no load at 399 and one at 400.
        time.advanceMs(400);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), kWaitMs);
    // Exactly the conversations the database holds for the filter.
    const auto expected = m_standin->sqlText(
        u"SELECT group_concat(id, ',') FROM (SELECT id FROM conversations WHERE workspace_id = 1 AND "_s + where
        + u" ORDER BY id)"_s);
    // A non-empty expectation keeps a filter that matches nothing from passing trivially.
    QVERIFY(expected && !expected->isEmpty());
    QList<qint64> ids;
    for (const Conversation &c : list.conversations())
        ids.append(c.id);
    // The list comes sorted by time, so both sides are compared as sorted id lists.
    std::sort(ids.begin(), ids.end());
    QStringList got;
    for (qint64 id : std::as_const(ids))
        got.append(QString::number(id));
    QCOMPARE(got.join(u','), *expected);
}

void TestInboxList::pollMergesChanges()
{
    ConversationList list(m_api.get(), &m_clock, [] { return true; });
    list.setFilter(Filter::pending);
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), kWaitMs);
    const qsizetype before = list.conversations().size();
    const auto cursor = list.cursor();
    // No change: only the cursor.
    bool done = false;
    // No server change since the load: the poll leaves the cursor and the rows as they were.
    list.pollList([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(list.cursor(), cursor);
    QCOMPARE(list.conversations().size(), before);

    // A customer writes in an open conversation: not pending, so not added,
    // but the open one always matches.
    const qint64 openId = m_standin->sqlText(u"SELECT id FROM conversations WHERE status = 'open' ORDER BY id LIMIT 1"_s)
                              ->toLongLong();
    QVERIFY(post(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, openId}, {u"text"_s, u"在嗎"_s}}));
    QList<Conversation> told;
    // Connected after the first poll. By the end exactly one signal has arrived, from the poll
    // made after setOpenId.
    connect(&list, &ConversationList::openConversationUpdated, this, [&](const Conversation &c) { told << c; });
    done = false;
    list.pollList([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(list.conversations().size(), before);
    QVERIFY(list.cursor() > cursor);

    // Once its id is open, the conversation is merged although it fails the pending filter. It
    // lands first with its newest text, and the size grows by one.
    list.setOpenId(openId);
    QVERIFY(post(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, openId}, {u"text"_s, u"還在嗎"_s}}));
    done = false;
    list.pollList([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(list.conversations().size(), before + 1);
    QCOMPARE(list.conversations().at(0).id, openId);
    QCOMPARE(list.conversations().at(0).lastMessage, u"還在嗎"_s);
    QCOMPARE(told.size(), 1);
}

void TestInboxList::unreadTabDropsRead()
{
    ConversationList list(m_api.get(), &m_clock, [] { return true; });
    list.setFilter(Filter::unread);
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), kWaitMs);
    const qsizetype before = list.conversations().size();
    QVERIFY(before >= 2);
    const qint64 first = list.conversations().at(0).id;
    const qint64 second = list.conversations().at(1).id;
    // Both are marked read, but only the first leaves the unread tab; the second stays because it
    // is the open one, giving before - 1.
    list.setOpenId(second);
    QVERIFY(post(u"/v1/conversations/%1/read"_s.arg(first), {}));
    QVERIFY(post(u"/v1/conversations/%1/read"_s.arg(second), {}));
    bool done = false;
    list.pollList([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(list.conversations().size(), before - 1);
    QVERIFY(std::none_of(list.conversations().cbegin(), list.conversations().cend(),
                         [&](const Conversation &c) { return c.id == first; }));
}

void TestInboxList::overtakenLoadIsDropped()
{
    ConversationList list(m_api.get(), &m_clock, [] { return true; });
    int shown = 0;
    connect(&list, &ConversationList::itemsChanged, this, [&] { ++shown; });
    // Two loads are started before any answer comes back, so the generation reaches 2. Only the
    // answer to the latest one is shown: itemsChanged fires once and every row is closed. The
    // extra 300 ms gives the overtaken answer time to arrive and be ignored.
    list.loadList();
    list.setFilter(Filter::closed);
    QCOMPARE(list.generation(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), kWaitMs);
    QTest::qWait(300);
    QCOMPARE(shown, 1);
    for (const Conversation &c : list.conversations())
        QCOMPARE(c.status, u"closed"_s);
}

void TestInboxList::searchWaits()
{
    TestClock time;
    ConversationList list(m_api.get(), &m_clock, [] { return true; }, &time);
    // Each input restarts the wait. 300 ms after "Ab", " Ab " begins a new 400 ms wait, so 399 ms
    // later nothing has started. At 400 ms one load starts, for both inputs, with the text trimmed
    // to "Ab".
    list.setSearchInput(u"Ab"_s);
    time.advanceMs(300);
    list.setSearchInput(u" Ab "_s);
    time.advanceMs(399);
    QCOMPARE(list.generation(), 0);
    time.advanceMs(1);
    QCOMPARE(list.generation(), 1);
    QCOMPARE(list.searchText(), u"Ab"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), kWaitMs);
}

void TestInboxList::backOff()
{
    // The canned server answers every request with either an empty list and cursor 5, or a 500
    // error when fail is set.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    bool fail = false;
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &) {
        return fail ? testsupport::CannedHttpServer::Response::json(500, R"({"ok":false,"error":"server","message":"x"})")
                    : testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"items":[],"cursor":5})");
    });
    // WorkerApi::at points the api at the canned server's base URL while keeping the workspace
    // controller; the unique_ptr owns what it returns.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_controller.get(), worker.baseUrl()));
    TestClock time;
    bool active = true;
    ConversationList list(api.get(), &m_clock, [&] { return active; }, &time);
    QVERIFY(load(list));
    list.scheduleListPoll();
    // After a good load the next poll is due in 3000 ms.
    QCOMPARE(time.nextDueMs(), 3000);
    fail = true;
    QList<qint64> delays;
    // Each round fires the due poll, then waits until the server has seen a new request and a
    // single rescheduled timer is pending, and records that timer's delay.
    for (int i = 0; i < 5; ++i) {
        const qsizetype asked = worker.requests().size();
        time.advanceToNext();
        QTRY_VERIFY_WITH_TIMEOUT(worker.requests().size() > asked && time.pendingTimers() == 1, kWaitMs);
        delays << time.nextDueMs();
    }
    // The delay doubles from 3000 on each failure, 6000, 12000, 24000, and is then held at 30000,
    // since 48000 would exceed it.
    QCOMPARE(delays, (QList<qint64>{6000, 12000, 24000, 30000, 30000}));
    QCOMPARE(list.failures(), 5);
    fail = false;
    time.advanceToNext();
    // A single success clears the failure count and brings the delay back to 3000.
    QTRY_COMPARE_WITH_TIMEOUT(list.failures(), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(time.nextDueMs(), 3000, kWaitMs);
    active = false;
    // An inactive list schedules its next poll at 30000 ms.
    list.scheduleListPoll();
    QCOMPARE(time.nextDueMs(), 30000);
    list.stopPolling();
}

void TestInboxList::sortRule()
{
    // Ties in lastMessageAt put the higher id first, so 3 comes before 2. Id 1, with no
    // lastMessageAt set, sorts last after 4 at 50, giving {3, 2, 4, 1}.
    QList<Conversation> list(4);
    list[0].id = 1;
    list[1].id = 2;
    list[1].lastMessageAt = QDateTime::fromSecsSinceEpoch(100);
    list[2].id = 3;
    list[2].lastMessageAt = QDateTime::fromSecsSinceEpoch(100);
    list[3].id = 4;
    list[3].lastMessageAt = QDateTime::fromSecsSinceEpoch(50);
    ConversationList::sortConversations(list);
    QList<qint64> ids;
    for (const Conversation &c : list)
        ids << c.id;
    QCOMPARE(ids, (QList<qint64>{3, 2, 4, 1}));
}

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestInboxList)
#include "tst_inbox_list.moc"
