// The shell's state without its widgets: badges, the unseen marks a visit
// clears, where notifications lead, the shop a record request belongs to
// and the program-wide memory of groups, against the real stand-in.
#include "core/app_notification.h"
#include "core/notification_watcher.h"
#include "core/open_requests.h"
#include "core/shell_state.h"
#include "core/workspace_controller.h"
#include "pages/page_registry.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// Registers core::NavPage with Qt's meta-type system; pageRows_data adds a column of that type and
// pageRows fetches it through QVariant, and neither compiles without this declaration.
Q_DECLARE_METATYPE(core::NavPage)

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds a reply in the shape applyReply reads: an "items" array with one object per tuple, in the
// given order. For example {{7001, "handoff", 3}} gives {"items": [{"id": 7001, "type": "handoff",
// "ref_id": 3}]}. An empty list gives an empty array, which openShop uses to prime the watcher.
QJsonObject feed(std::initializer_list<std::tuple<int, const char *, int>> events)
{
    QJsonArray items;
    for (const auto &[id, type, ref] : events)
        items.append(QJsonObject{{u"id"_s, id}, {u"type"_s, QString::fromLatin1(type)}, {u"ref_id"_s, ref}});
    return {{u"items"_s, items}};
}

// One shop's controller, feed and state, with the feed primed.
struct Shop {
    // Declared first so it is destroyed last. Members go in reverse order of declaration, so the
    // state and the watcher, both built with a raw pointer to this controller, are gone before it
    // is.
    std::unique_ptr<core::WorkspaceController> ws;
    std::unique_ptr<core::NotificationWatcher> notifier;
    std::unique_ptr<core::ShellState> state;
};

} // namespace

// Every test that needs a shop signs in afresh through openShop. The server process is started
// once and shared by all of them.
class TestShellState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Runs after every test function and every data row. The two open requests are process-wide
    // objects, so a value left by requestBelongsToItsShop would otherwise still be pending in the
    // next test.
    void cleanup();

    void badges();
    void visitClearsItsMarks_data();
    void visitClearsItsMarks();
    void routes_data();
    void routes();
    void requestBelongsToItsShop();
    void hiddenEntriesAndGroups();
    void pageRows_data();
    void pageRows();

private:
    // Signs in with the demo password and selects the shop. It returns a loaded controller, a
    // primed watcher and a state opened on that shop. Any failure aborts the whole run through
    // qFatal.
    Shop openShop(const QString &email, const QString &shop);

    // Outlives every session: it is started in initTestCase and reset only after m_session in
    // cleanupTestCase.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
};

void TestShellState::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() reports failure as text, so an empty string means the process is up.
    QCOMPARE(m_standin->start(), QString());
}

void TestShellState::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
}

void TestShellState::cleanup()
{
    core::OpenRequest::conversation().set(std::nullopt);
    core::OpenRequest::booking().set(std::nullopt);
}

Shop TestShellState::openShop(const QString &email, const QString &shop)
{
    // The old session is destroyed before the new one is made, so two sessions never exist at
    // once.
    m_session.reset();
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    const QString error = m_session->signIn(email, m_standin->demoPassword());
    if (!error.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(error));
    m_session->select(shop);
    Shop s;
    s.ws = std::make_unique<core::WorkspaceController>(&m_session->auth());
    s.ws->load();
    // load() finishes later, so this waits up to 20 seconds. The wait needs both the loaded flag
    // and a cloud() result, because badges dereferences cloud() to read the unread count.
    if (!QTest::qWaitFor([&] { return s.ws->loaded() && s.ws->cloud(); }, 20000))
        qFatal("the shop did not load");
    s.notifier = std::make_unique<core::NotificationWatcher>(s.ws.get());
    s.notifier->applyReply(feed({}));  // the first reply only primes the feed
    // The third argument is null; the last part of requestBelongsToItsShop depends on that.
    s.state = std::make_unique<core::ShellState>(s.ws.get(), s.notifier.get(), nullptr, shop);
    return s;
}

// One hand-off and two booking events arrive. The inbox then shows the cloud's unread count plus
// 1, and the calendar shows 2. The menu total adds those to whatever ai.misses carries. The hash
// holds exactly three keys.
void TestShellState::badges()
{
    Shop shop = openShop(u"owner@example.com"_s, u"1"_s);
    core::ShellState &state = *shop.state;
    const qint64 unread = shop.ws->cloud()->unread;
    shop.notifier->applyReply(feed({{7001, "handoff", 3}, {7002, "booking_new", 4}, {7003, "booking_cancel", 5}}));
    QCOMPARE(state.currentId(), u"dashboard.home"_s);
    QHash<QString, qint64> counts = state.badges();
    QCOMPARE(counts.size(), 3);
    QCOMPARE(counts.value(u"inbox.all"_s), unread + 1);
    QCOMPARE(counts.value(u"bookings.calendar"_s), 2);
    QCOMPARE(state.menuCount(), unread + 1 + 2 + counts.value(u"ai.misses"_s));

    // While a bookings entry is open its badge is 0, also for news arriving there.
    QVERIFY(state.go(u"bookings.rules"_s));
    // Visiting bookings.rules does not clear booking marks (see visitClearsItsMarks), so after
    // 7004 three unseen booking events exist. The badge is 0 while a bookings entry is open and 3
    // again back on the dashboard.
    shop.notifier->applyReply(feed({{7004, "booking_new", 6}}));
    QCOMPARE(state.badges().value(u"bookings.calendar"_s), 0);
    QVERIFY(state.go(u"dashboard.home"_s));
    QCOMPARE(state.badges().value(u"bookings.calendar"_s), 3);
}

// Each row visits one entry after a feed of one hand-off, two booking events and one AI alert (id
// 8004). It gives the unseen counts left afterwards. Only the calendar and the list clear bookings
// (2 to 0), only inbox.all clears the hand-off, and only ai.settings clears the alert.
void TestShellState::visitClearsItsMarks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("bookings");
    QTest::addColumn<int>("handoffs");
    QTest::addColumn<bool>("alertUnseen");
    QTest::newRow("calendar") << u"bookings.calendar"_s << 0 << 1 << true;
    QTest::newRow("list") << u"bookings.list"_s << 0 << 1 << true;
    QTest::newRow("rules") << u"bookings.rules"_s << 2 << 1 << true;
    QTest::newRow("inbox") << u"inbox.all"_s << 2 << 0 << true;
    QTest::newRow("canned") << u"inbox.canned"_s << 2 << 1 << true;
    QTest::newRow("ai settings") << u"ai.settings"_s << 2 << 1 << false;
    QTest::newRow("customers") << u"customers.list"_s << 2 << 1 << true;
}

void TestShellState::visitClearsItsMarks()
{
    QFETCH(QString, id);
    QFETCH(int, bookings);
    QFETCH(int, handoffs);
    QFETCH(bool, alertUnseen);
    Shop shop = openShop(u"owner@example.com"_s, u"1"_s);
    shop.notifier->applyReply(
        feed({{8001, "handoff", 1}, {8002, "booking_new", 2}, {8003, "booking_reschedule", 3}, {8004, "ai_alert", 0}}));
    // The spy checks that one successful go emits navigated exactly once.
    QSignalSpy navigated(shop.state.get(), &core::ShellState::navigated);
    QVERIFY(shop.state->go(id));
    QCOMPARE(navigated.count(), 1);
    QCOMPARE(shop.state->currentId(), id);
    QCOMPARE(shop.notifier->unseenBookings(), bookings);
    QCOMPARE(shop.notifier->unseenHandoffs(), handoffs);
    QCOMPARE(shop.notifier->isUnseen(8004), alertUnseen);
}

// Each notification type, with the entry it leads to and which of the two open requests it fills.
// An empty route means routeOf returns nothing. The "book" row shows that a type matching only the
// start of "booking_..." is not routed, and neither is an unknown type.
void TestShellState::routes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("request");
    QTest::newRow("hand-off") << u"handoff"_s << u"inbox.all"_s << u"conversation"_s;
    QTest::newRow("new booking") << u"booking_new"_s << u"bookings.calendar"_s << u"booking"_s;
    QTest::newRow("cancelled booking") << u"booking_cancel"_s << u"bookings.calendar"_s << u"booking"_s;
    QTest::newRow("AI alert") << u"ai_alert"_s << u"ai.settings"_s << QString();
    QTest::newRow("other") << u"oa:new"_s << QString() << QString();
    QTest::newRow("prefix only") << u"book"_s << QString() << QString();
}

void TestShellState::routes()
{
    QFETCH(QString, type);
    QFETCH(QString, route);
    QFETCH(QString, request);
    core::AppNotification n;
    n.type = type;
    // Only the type is set, so the routing checked here depends on nothing else in the
    // notification.
    const auto found = core::ShellState::routeOf(n);
    QCOMPARE(found.has_value(), !route.isEmpty());
    if (!found)
        return;
    QCOMPARE(found->id, route);
    // The expected request is compared by address with the two singletons. It is null for the AI
    // alert, whose route carries no request.
    core::OpenRequest *expected = request == u"conversation"_s ? &core::OpenRequest::conversation()
                                  : request == u"booking"_s    ? &core::OpenRequest::booking()
                                                               : nullptr;
    QCOMPARE(found->request, expected);
}

// Opening a booking notification of the current shop navigates to the calendar. It stores the
// refId in the booking request, tagged with the shop id. take hands the value only to a matching
// shop id and clears it when it does.
void TestShellState::requestBelongsToItsShop()
{
    Shop shop = openShop(u"owner@example.com"_s, u"1"_s);
    core::AppNotification n;
    n.id = 9100;
    n.type = u"booking_new"_s;
    n.refId = 77;
    n.workspaceId = u"1"_s;
    shop.state->openNotification(n);
    QCOMPARE(shop.state->currentId(), u"bookings.calendar"_s);
    core::OpenRequest &booking = core::OpenRequest::booking();
    QCOMPARE(booking.value(), qint64(77));
    QCOMPARE(booking.workspaceId(), u"1"_s);
    // Another shop's page does not take it, and it stays for its own.
    QCOMPARE(booking.take(u"5"_s), std::nullopt);
    QCOMPARE(booking.value(), qint64(77));
    QCOMPARE(booking.take(u"1"_s), qint64(77));
    QCOMPARE(booking.value(), std::nullopt);

    // A notification of another shop without a watcher to switch with
    // requests nothing and stays here.
    n.workspaceId = u"5"_s;
    n.refId = 78;
    // Shop "5" differs from the open shop "1", and the state was built with a null third argument.
    // Going to the dashboard first lets the currentId check show that no navigation happened.
    shop.state->go(u"dashboard.home"_s);
    shop.state->openNotification(n);
    QCOMPARE(shop.state->currentId(), u"dashboard.home"_s);
    QCOMPARE(booking.value(), std::nullopt);
}

void TestShellState::hiddenEntriesAndGroups()
{
    // Signs in with the front-desk role. go refuses entries outside the role's view and also a
    // bare group id: it returns false and stays on the dashboard.
    Shop shop = openShop(u"frontdesk@example.com"_s, u"1"_s);
    core::ShellState &state = *shop.state;
    // The role holds no permission of the reports or the cloud entry.
    QVERIFY(!state.go(u"dashboard.reports"_s));
    QVERIFY(!state.go(u"settings.cloud"_s));
    QVERIFY(!state.go(u"bookings"_s));
    QCOMPARE(state.currentId(), u"dashboard.home"_s);

    // A group opens the entry last opened there, also in a later shell.
    QVERIFY(state.go(u"bookings.list"_s));
    QVERIFY(state.go(u"dashboard.home"_s));
    // The earlier go recorded bookings.list as its group's last entry in NavMemory, a process-wide
    // instance. A second ShellState on the same shop therefore finds it through goGroup. cleanup
    // does not reset this memory.
    core::ShellState later(shop.ws.get(), shop.notifier.get(), nullptr, u"1"_s);
    later.goGroup(u"bookings"_s);
    QCOMPARE(later.currentId(), u"bookings.list"_s);
    // An entry remembered there that the role does not see gives way to the
    // group's first visible one.
    core::NavMemory::instance().remember(u"settings"_s, u"settings.cloud"_s);
    // settings.cloud is outside the role's view, so goGroup falls back to settings.account. That
    // is the only settings entry paletteRowsPerRole lists for the front desk.
    later.goGroup(u"settings"_s);
    QCOMPARE(later.currentId(), u"settings.account"_s);
}

void TestShellState::pageRows_data()
{
    // One row per page row. The section picks among rows of one page, so the two settings rows
    // share page and key but differ in title and needsWorker.
    QTest::addColumn<core::NavPage>("page");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("needsWorker");
    using P = core::NavPage;
    QTest::newRow("dashboard") << P::dashboard << u"home"_s << u"page.dashboard"_s << u"工作台"_s << false;
    QTest::newRow("reports") << P::reports << u"reports"_s << u"page.reports"_s << u"營運報表"_s << true;
    QTest::newRow("inbox") << P::inbox << u"canned"_s << u"page.inbox"_s << u"收件匣"_s << true;
    QTest::newRow("bookings") << P::bookings << u"rules"_s << u"page.bookings"_s << u"預約"_s << true;
    QTest::newRow("staff") << P::staff << u"list"_s << u"page.staff"_s << u"員工名單"_s << true;
    QTest::newRow("AI") << P::knowledge << u"kb"_s << u"page.knowledge"_s << u"AI 客服"_s << true;
    QTest::newRow("rich menu") << P::richMenu << u"richmenu"_s << u"page.richMenu"_s << u"圖文選單"_s << true;
    QTest::newRow("settings") << P::settings << u"shop"_s << u"page.settings"_s << u"設定"_s << false;
    QTest::newRow("LINE connection") << P::settings << u"line"_s << u"page.settings"_s << u"LINE 連接"_s << true;
}

// One row per page (and per section that stands as a page of its own):
// its key, title and whether it stands behind the cloud guard.
void TestShellState::pageRows()
{
    QFETCH(core::NavPage, page);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(bool, needsWorker);
    // pageRow is looked up by page and section. row.name is the key without its "page." prefix,
    // and pageKey of the page alone must give the same key.
    const pages::PageRow &row = pages::pageRow(page, section);
    QCOMPARE(row.page, page);
    QCOMPARE(u"page."_s + row.name, key);
    QCOMPARE(pages::pageKey(page), key);
    QCOMPARE(row.title, title);
    QCOMPARE(row.needsWorker, needsWorker);
    // make must be non-empty for every row.
    QVERIFY(row.make);
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication; nothing in this file builds widgets.
QTEST_GUILESS_MAIN(TestShellState)
#include "tst_shell_state.moc"
