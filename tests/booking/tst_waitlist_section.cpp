// The waitlist section over real HTTP: the seeded list against the stand-in
// (filters, counts, grouping, notify and cancel, permissions, an old
// Worker), and a canned Worker for the answers the stand-in does not give
// on demand (notify texts, overlapping loads). Screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "canned_http_server.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/waitlist/booking_waitlist_tab.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/floating_notice.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using Canned = testsupport::CannedHttpServer;
using bookingtest::kWaitMs;

namespace {

// Joins the seven chip texts in a fixed order, so one comparison checks every label and count
// together.
QString chipTexts(BookingWaitlistTab *tab)
{
    QStringList out;
    for (const QString &key : {u"open"_s, u"waiting"_s, u"notified"_s, u"booked"_s, u"expired"_s, u"cancelled"_s,
                               u"all"_s})
        out << tab->chip(key)->text();
    return out.join(u" | "_s);
}

// Counts GETs under /v1/waitlist, so a test can prove how many loads were sent, including none.
int waitlistGets(const Canned &server)
{
    int n = 0;
    for (const Canned::Request &r : server.requests())
        if (r.method == "GET" && r.target.startsWith("/v1/waitlist"))
            ++n;
    return n;
}

// A shorthand for a 200 JSON answer.
Canned::Response ok(const QByteArray &json)
{
    return Canned::Response::json(200, json);
}

} // namespace

class TestWaitlistSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void filtersAndCounts();
    void grouping();
    void notifyAndCancel();
    void notifyTexts_data();
    void notifyTexts();
    void latestLoadWins();
    void keyboard();
    void withoutBookingsAll();
    void oldWorkerSendsNothing();
    void screenshots();

private:
    void setStatus(const QByteArray &json);
    BookingWaitlistTab *makeTab(core::BookingData &store);
    std::unique_ptr<core::BookingData> cannedStore(Canned &server, std::unique_ptr<core::WorkerApi> &api);
};

void TestWaitlistSection::initTestCase()
{
    startSalon({u"waitlist"_s});
}

void TestWaitlistSection::cleanupTestCase()
{
    stopSalon();
}

// The status is restored and then set to an empty object before every test, so the old version set
// by oldWorkerSendsNothing does not carry over. Each test gets a fresh 1100×900 window.
void TestWaitlistSection::init()
{
    restoreSeeded({u"status"_s});
    setStatus("{}");
    openWindow(1100, 900);
}

void TestWaitlistSection::cleanup()
{
    closeAll({u"status"_s});
}

// Writes the status kv and then refreshes the controller, so a tab built after this sees the new
// status.
void TestWaitlistSection::setStatus(const QByteArray &json)
{
    putKv(u"status"_s, QString::fromUtf8(json));
    refreshCloud();
}

// The tab is parented to the test window and laid out by place().
BookingWaitlistTab *TestWaitlistSection::makeTab(core::BookingData &store)
{
    auto *tab = new BookingWaitlistTab(&store, m_window.get());
    place(tab);
    return tab;
}

// The caller's unique_ptr owns the WorkerApi. The returned store gets only api.get(), so the api
// must outlive the store. The callers declare api before store, so the store is destroyed first.
std::unique_ptr<core::BookingData> TestWaitlistSection::cannedStore(Canned &server,
                                                                    std::unique_ptr<core::WorkerApi> &api)
{
    api.reset(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    return std::make_unique<core::BookingData>(m_owner.controller.get(), api.get());
}

void TestWaitlistSection::filtersAndCounts()
{
    core::BookingData store(m_owner.controller.get());
    auto *tab = makeTab(store);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    // "open" asks for everything and shows the waiting and the notified.
    QCOMPARE(tab->entries().size(), 20);
    // 13 entries are shown, made up of 9 waiting and 4 notified.
    QCOMPARE(tab->model()->shownCount(), 13);
    QCOMPARE(chipTexts(tab), u"進行中 13 | 等待中 9 | 已通知 4 | 已預約 2 | 已過期 2 | 已取消 3 | 全部"_s);
    QVERIFY(tab->chip(u"open"_s)->isChecked());
    // One status: the list shows it alone while every chip keeps its count.
    QTest::mouseClick(tab->chip(u"expired"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->shownCount(), 2, kWaitMs);
    // The click may start a reload, so the test waits for it to finish. Entries still holding all
    // 20 show that filtering happens in the client.
    QTRY_VERIFY_WITH_TIMEOUT(!tab->loading(), kWaitMs);
    QCOMPARE(tab->entries().size(), 20);
    QCOMPARE(chipTexts(tab), u"進行中 13 | 等待中 9 | 已通知 4 | 已預約 2 | 已過期 2 | 已取消 3 | 全部"_s);
    QVERIFY(tab->chip(u"expired"_s)->isChecked());
    QVERIFY(!tab->chip(u"open"_s)->isChecked());
    QCOMPARE(tab->model()->shownCount(), 2);
    QTest::mouseClick(tab->chip(u"all"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(tab->entries().size(), 20, kWaitMs);
    QCOMPARE(tab->model()->shownCount(), 20);
    // Nothing passes: the empty card with the filter's title.
    putKv(u"waitlist"_s, u"[]"_s);
    QTest::mouseClick(tab->chip(u"waiting"_s), Qt::LeftButton);
    // The list is emptied and a chip is clicked, and the reload then returns nothing. The empty
    // title depends on which filter is active.
    QTRY_COMPARE_WITH_TIMEOUT(tab->entries().size(), 0, kWaitMs);
    QVERIFY(tab->emptyCard()->isVisible());
    QCOMPARE(tab->emptyTitle(), u"沒有符合的候補"_s);
    QTest::mouseClick(tab->chip(u"open"_s), Qt::LeftButton);
    // The title changes as soon as the chip is clicked, without waiting for a reload.
    QCOMPARE(tab->emptyTitle(), u"目前沒有人在候補"_s);
}

void TestWaitlistSection::grouping()
{
    // Today is taken in Taipei time, so entry 5 falls under the title marked today.
    const QString today = core::taipeiToday().date().toString(u"yyyy-MM-dd"_s);
    putKv(u"waitlist"_s, QStringLiteral(R"([
        {"id":1,"service_id":1,"service_name":"剪髮","date":"2031-05-20","status":"waiting","customer_name":"甲","created_at":100},
        {"id":2,"service_id":2,"service_name":"","variant_name":"長髮","addon_names":["護髮","按摩"],"date":"日期未定","status":"waiting","created_at":100},
        {"id":3,"service_id":1,"service_name":"剪髮","date":"2031-05-03","status":"notified","customer_id":7,"created_at":100,"notified_at":200},
        {"id":4,"service_id":1,"service_name":"剪髮","date":"2031-05-20","status":"waiting","customer_name":" 乙 ","display_name":"Bee","resource_name":"林小安","created_at":50},
        {"id":5,"service_id":1,"service_name":"剪髮","date":"%1","status":"waiting","customer_name":"丙","display_name":"丙","created_at":100}
    ])").arg(today));
    core::BookingData store(m_owner.controller.get());
    auto *tab = makeTab(store);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    const WaitlistModel *model = tab->model();
    // The titles run today, 5/3, 5/20, and then undated last. There are 9 rows: 4 titles and 5
    // entries.
    QCOMPARE(model->titles(),
             (QStringList{waitlistDateLabel(today, core::taipeiToday()), u"5/3（六）"_s, u"5/20（二）"_s,
                          u"日期未定"_s}));
    QVERIFY(model->titles().first().endsWith(u" 今天"_s));
    QCOMPARE(model->rowCount(), 9);
    // Inside a day, the Worker's order (by registration), numbered from 1.
    const auto entryRow = [model](qint64 id) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->entryAt(r) && model->entryAt(r)->id == id)
                return r;
        return -1;
    };
    // On 5/20, entry 4 (created_at 50) comes before entry 1 (created_at 100), even though 1 is
    // listed first.
    QCOMPARE(model->rowAt(entryRow(4)).position, 1);
    QCOMPARE(model->rowAt(entryRow(1)).position, 2);
    QVERIFY(model->rowAt(entryRow(1)).last);
    // The who text is the trimmed customer name with display_name in brackets when the two differ,
    // or the name alone when they match. With no name it is 顧客 #customer_id, or just 顧客 when that
    // id is missing too.
    QCOMPARE(model->textsAt(entryRow(4)).who, u"乙（Bee）"_s);
    // The detail text names the chosen resource, or 不指定人員 when there is none. Notified entries add
    // the time they were notified.
    QCOMPARE(model->textsAt(entryRow(4)).detail.left(7), u"指定 林小安・"_s);
    QCOMPARE(model->textsAt(entryRow(1)).who, u"甲"_s);
    QCOMPARE(model->textsAt(entryRow(5)).who, u"丙"_s);
    QCOMPARE(model->textsAt(entryRow(3)).who, u"顧客 #7"_s);
    QVERIFY(model->textsAt(entryRow(3)).detail.startsWith(u"不指定人員・登記 "_s));
    QVERIFY(model->textsAt(entryRow(3)).detail.contains(u"・通知 "_s));
    QCOMPARE(model->textsAt(entryRow(2)).who, u"顧客"_s);
    // An empty service_name falls back to 服務 #id. The variant follows, then the add-ons joined
    // with 、.
    QCOMPARE(model->textsAt(entryRow(2)).combo, u"服務 #2・長髮＋護髮、按摩"_s);
    QCOMPARE(model->textsAt(entryRow(3)).status, u"已通知"_s);
}

void TestWaitlistSection::notifyAndCancel()
{
    core::BookingData store(m_owner.controller.get());
    auto *tab = makeTab(store);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    // Looks an entry up by customer name and returns an empty entry when there is no match.
    const auto find = [tab](const QString &name) {
        for (const models::WaitlistEntry &e : tab->entries())
            if (e.customerName == name)
                return e;
        return models::WaitlistEntry();
    };
    // A week on, the day has free times.
    const models::WaitlistEntry later = find(u"劉品妍"_s);
    QCOMPARE(later.status, u"waiting"_s);
    tab->notify(later);
    // busy is set at once when notify is called and cleared when the reply arrives.
    QVERIFY(tab->model()->busy(later.id));
    QTRY_VERIFY_WITH_TIMEOUT(!tab->model()->busy(later.id), kWaitMs);
    const QString notice = kit::floatingNoticeText(tab);
    QVERIFY2(notice.startsWith(u"已通知 劉品妍（品妍）："_s) && notice.endsWith(u" 有空位"_s), qPrintable(notice));
    // At most five separators means at most six times are named. notifyTexts' eight-slot row shows
    // the same limit.
    QVERIFY(notice.count(u"、"_s) <= 5);
    QTRY_COMPARE_WITH_TIMEOUT(find(u"劉品妍"_s).status, u"notified"_s, kWaitMs);

    const models::WaitlistEntry waiting = find(u"陳怡安"_s);
    tab->cancel(waiting);
    kit::AppDialog *dialog = nullptr;
    // cancel does not send anything. It opens the confirm dialog, which is found here by its
    // object name.
    QTRY_VERIFY((dialog = m_window->findChild<kit::AppDialog *>(u"bookingConfirmDialog"_s)));
    // The button that keeps the entry does not read like the one that cancels it.
    QCOMPARE(dialog->findChild<QAbstractButton *>(u"bookingConfirmCancel"_s)->text(), u"返回"_s);
    QCOMPARE(dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->text(), u"取消候補"_s);
    dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(tab), u"已取消 陳怡安（怡安） 的候補"_s, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(find(u"陳怡安"_s).status, u"cancelled"_s, kWaitMs);
    // The cancelled count rises from the seeded 3 to 4.
    QCOMPARE(tab->chip(u"cancelled"_s)->text(), u"已取消 4"_s);
}

void TestWaitlistSection::notifyTexts_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("notice");
    // Times may be strings or objects with a time field. {"x":1} and "" are dropped.
    QTest::newRow("sent with slots") << QByteArray(R"({"ok":true,"sent":true,"slots":["10:00",{"time":"10:30"},{"x":1},""]})")
                                     << u"已通知 小美：10:00、10:30 有空位"_s;
    QTest::newRow("sent, none named") << QByteArray(R"({"ok":true,"sent":true})") << u"已通知 小美"_s;
    QTest::newRow("eight slots name six")
        << QByteArray(R"({"ok":true,"sent":true,"slots":["10:00","10:30","11:00","11:30","12:00","12:30","13:00","13:30"]})")
        << u"已通知 小美：10:00、10:30、11:00、11:30、12:00、12:30 有空位"_s;
    // sent must be the boolean true. false, and also the text "true", give the no-slots notice and
    // ignore any slots.
    QTest::newRow("not sent") << QByteArray(R"({"ok":true,"sent":false,"slots":["10:00"]})")
                              << u"目前沒有空位，沒有送出通知"_s;
    QTest::newRow("sent as text") << QByteArray(R"({"ok":true,"sent":"true"})") << u"目前沒有空位，沒有送出通知"_s;
    // A conflict refusal shows its fixed text, not the server's message.
    QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"conflict","message":"x"})")
                             << u"資料已被其他人更新，已重新整理，請再試一次。"_s;
}

void TestWaitlistSection::notifyTexts()
{
    QFETCH(QByteArray, answer);
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([answer](const Canned::Request &r) {
        if (r.method == "POST")
            return Canned::Response::json(answer.contains("\"ok\":false") ? 409 : 200, answer);
        return ok(R"({"ok":true,"items":[{"id":5,"service_id":1,"service_name":"剪髮","date":"2031-05-20","status":"waiting","customer_name":"小美"}]})");
    });
    std::unique_ptr<core::WorkerApi> api;
    auto store = cannedStore(server, api);
    auto *tab = makeTab(*store);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    tab->notify(tab->entries().first());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->model()->busy(5), kWaitMs);
    QTEST(kit::floatingNoticeText(tab), "notice");
}

void TestWaitlistSection::latestLoadWins()
{
    Canned server;
    QVERIFY(server.listen());
    int asked = 0;
    // The first GET is held back and the second is answered straight away.
    server.setHandler([&asked](const Canned::Request &) {
        // The first answer comes late and must not replace the second.
        if (++asked == 1) {
            Canned::Response late = ok(R"({"ok":true,"items":[{"id":1,"date":"2031-05-20","status":"waiting","customer_name":"舊的"}]})");
            late.held = true;
            return late;
        }
        return ok(R"({"ok":true,"items":[{"id":2,"date":"2031-05-21","status":"booked","customer_name":"新的"}]})");
    });
    std::unique_ptr<core::WorkerApi> api;
    auto store = cannedStore(server, api);
    auto *tab = makeTab(*store);
    // Building the tab starts the first load at once.
    QVERIFY(tab->loading());
    // The test waits until that first answer is actually held, so the second load is sure to start
    // after it.
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, kWaitMs);
    tab->setFilter(u"all"_s);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    QCOMPARE(tab->entries().first().customerName, u"新的"_s);
    // Releasing the held answer delivers the stale list last. The entries staying on 新的 show that
    // an older load's answer is dropped.
    QVERIFY(testsupport::releaseHeldAnswers(server));
    // The late answer does not start another load.
    QCOMPARE(waitlistGets(server), 2);
    QCOMPARE(tab->entries().size(), 1);
    QCOMPARE(tab->entries().first().customerName, u"新的"_s);
    QVERIFY(!tab->loading());
}

void TestWaitlistSection::keyboard()
{
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([](const Canned::Request &r) {
        if (r.method == "POST")
            return ok(R"({"ok":true,"sent":true})");
        return ok(R"({"ok":true,"items":[
            {"id":3,"service_id":1,"service_name":"剪髮","date":"2031-05-03","status":"notified","customer_name":"甲"},
            {"id":1,"service_id":1,"service_name":"剪髮","date":"2031-05-20","status":"waiting","customer_name":"乙"},
            {"id":4,"service_id":1,"service_name":"剪髮","date":"2031-05-20","status":"booked","customer_name":"丙"}]})");
    });
    // Lists the request targets sent with one method, in order.
    const auto sent = [&server](const QByteArray &method) {
        QStringList out;
        for (const Canned::Request &r : server.requests())
            if (r.method == method)
                out << QString::fromUtf8(r.target);
        return out;
    };
    std::unique_ptr<core::WorkerApi> api;
    auto store = cannedStore(server, api);
    auto *tab = makeTab(*store);
    tab->setFilter(u"all"_s);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList() && !tab->loading(), kWaitMs);
    WaitlistView *view = tab->view();
    // Rows: 5/3, 甲, 5/20, 乙, 丙.
    QCOMPARE(tab->model()->rowCount(), 5);
    // The window must be active for setFocus to take effect.
    QApplication::setActiveWindow(m_window.get());
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    // The keys start on the first entry, not on its day's title.
    QCOMPARE(view->currentIndex().row(), 1);
    QCOMPARE(view->focusRow(), 1);
    // The key button starts on notify.
    QCOMPARE(view->keyButton(), WaitlistView::Hit::notify);

    // The focus is drawn on the chosen button.
    const QRect button = view->notifyRect(view->visualRect(tab->model()->index(1)));
    const QImage focused = view->viewport()->grab(button).toImage();
    QTest::keyClick(view, Qt::Key_Return);
    // Return on entry 3 sends its notify POST.
    QTRY_COMPARE_WITH_TIMEOUT(sent("POST"), QStringList{u"/v1/waitlist/3/notify"_s}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(tab), u"已通知 甲"_s, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->model()->busy(3) && !tab->loading(), kWaitMs);
    // The reload after it keeps the keyboard on its entry.
    QCOMPARE(view->currentIndex().row(), 1);

    // Down passes the day's title; Right and Space ask to cancel.
    QTest::keyClick(view, Qt::Key_Down);
    // Down from row 1 skips the title on row 2.
    QCOMPARE(view->currentIndex().row(), 3);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->keyButton(), WaitlistView::Hit::cancel);
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(tab->grab().save(dir + u"/booking-waitlist-keyboard.png"_s));
    }
    // Space on cancel opens the confirm dialog. Rejecting it must send no DELETE.
    QTest::keyClick(view, Qt::Key_Space);
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<kit::AppDialog *>(u"bookingConfirmDialog"_s)));
    QVERIFY(dialog->isVisible());
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(sent("DELETE"), QStringList());

    // A booked entry has no buttons: Enter sends nothing.
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 4);
    // Row 4 is booked. Left and Return do nothing there, so the POST count stays at 1.
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::qWait(200);
    QCOMPARE(sent("POST").size(), 1);
    QCOMPARE(sent("DELETE"), QStringList());
    // Up and Home land on entries only.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->currentIndex().row(), 1);

    // Without the keyboard's focus the button looks as it does at rest.
    view->clearFocus();
    // With no focus, focusRow is -1 and the button no longer matches its focused grab.
    QCOMPARE(view->focusRow(), -1);
    QVERIFY(view->viewport()->grab(button).toImage() != focused);
}

void TestWaitlistSection::withoutBookingsAll()
{
    // The front-desk member is demoted to the staff role, and the guard restores front desk on
    // exit.
    QVERIFY(m_standin->sql(u"UPDATE members SET role = 'staff' WHERE workspace_id = 1 AND user_id = "
                           "(SELECT id FROM users WHERE email = 'frontdesk@example.com')"_s));
    const auto restore = qScopeGuard([this] {
        m_standin->sql(u"UPDATE members SET role = 'frontdesk' WHERE workspace_id = 1 AND user_id = "
                       "(SELECT id FROM users WHERE email = 'frontdesk@example.com')"_s);
    });
    testsupport::Member staff =
        testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    bool done = false;
    // The test waits for the refresh, so the controller knows the new role before the tab is
    // built.
    staff.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    core::BookingData store(staff.controller.get());
    auto *tab = makeTab(store);
    QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
    // Staff still see the open list and the chips, but the view has no actions.
    QCOMPARE(tab->model()->shownCount(), 13);
    QVERIFY(tab->chip(u"waiting"_s)->isVisible());
    QVERIFY(!tab->view()->actions());
    // No button answers anywhere on an open entry's row.
    for (int r = 0; r < tab->model()->rowCount(); ++r) {
        if (!tab->model()->entryAt(r))
            continue;
        const QRect row = tab->view()->visualRect(tab->model()->index(r));
        QCOMPARE(tab->view()->hitAt(tab->view()->notifyRect(row).center()).first, WaitlistView::Hit::none);
        break;
    }
}

void TestWaitlistSection::oldWorkerSendsNothing()
{
    // 0.8.3 is below the 0.9.0 that the upgrade text names.
    setStatus(R"({"version":"0.8.3"})");
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([](const Canned::Request &) { return ok(R"({"ok":true,"items":[]})"); });
    std::unique_ptr<core::WorkerApi> api;
    auto store = cannedStore(server, api);
    auto *tab = makeTab(*store);
    // The tab shows the upgrade view and hides refresh.
    QCOMPARE(tab->currentBody(), tab->upgradeView());
    QVERIFY(!tab->refreshButton()->isVisible());
    // Neither kind of reload, nor a touch on the bookings catalogue, sends a waitlist GET in the
    // 300 ms window.
    tab->reloadSilently();
    tab->reload();
    store->catalogue().touch(core::CatalogueKind::bookings);
    QTest::qWait(300);
    QCOMPARE(waitlistGets(server), 0);
    QVERIFY(tab->upgradeView()->findChildren<QLabel *>().size() > 0);
    bool found = false;
    for (QLabel *l : tab->upgradeView()->findChildren<QLabel *>())
        found |= l->text()
                 == u"「候補」需要雲端客服 0.9.0 以上（目前 0.8.3）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s;
    QVERIFY(found);
}

void TestWaitlistSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    core::BookingData store(m_owner.controller.get());
    // The light theme is restored on exit, whatever the loop reached.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1100, 560}) {
            // The page is recreated each round and owns the tab through its layout, so both are
            // destroyed when page is replaced.
            auto page = std::make_unique<QWidget>();
            page->setAutoFillBackground(true);
            page->setPalette(QPalette(theme::AppTheme::scheme().surface));
            auto *column = new QVBoxLayout(page.get());
            column->setContentsMargins(0, 0, 0, 0);
            auto *tab = new BookingWaitlistTab(&store);
            column->addWidget(tab);
            page->resize(width, 1100);
            page->show();
            QTRY_VERIFY_WITH_TIMEOUT(tab->hasList(), kWaitMs);
            // Only pages wider than 600 switch to all. The 560 page keeps the default open filter.
            if (width > 600)
                tab->setFilter(u"all"_s);
            // Waits before the grab so the page has painted.
            QTest::qWait(400);
            QVERIFY(page->grab().save(
                dir + u"/booking-waitlist-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestWaitlistSection)
#include "tst_waitlist_section.moc"
