// The staff page with its roster rows, the staff dialogs and the performance
// panel, over real HTTP against the stand-in. Each case writes its own small
// roster (three members, one linked to a resource with a few bookings today).
#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "features/staff/data/staff_api.h"
#include "canned_http_server.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/staff/staff_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "ink.h"
#include "late_answer.h"
#include "user_input.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/staff/public/staff_create_dialog.h"
#include "features/shared/addon_description_field.h"
#include "features/staff/staff_dialogs.h"
#include "features/staff/staff_performance.h"
#include "features/staff/staff_roster.h"
#include "widgets/shell/picture_source.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using widgets::StaffSwitch;

namespace {

// Every QTRY wait on a round trip to the local server uses this bound of 20 seconds, so a slow
// machine fails a case only after that long.
constexpr int kWaitMs = 20000;
// A contact with a conversation row, written in initTestCase, that createSteps hands to the create
// dialog as the person to add; its text is used only as an opaque id.
const QString kContact = u"U0000000000000000000000000000beef"_s;

// Three members: 林小安 linked to resource 90, 陳阿凱 unlinked, 張助理 inactive.
const QByteArray kRoster = R"([
 {"id":1,"line_user_id":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d401","line_name":"小安 Ann","name":"林小安","picture_url":"",
  "note":"週末班","active":true,"notify_booking":true,"notify_all_bookings":false,"notify_handoff":false},
 {"id":2,"line_user_id":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d402","line_name":"阿凱","name":"陳阿凱","picture_url":"",
  "note":"","active":true,"notify_booking":true,"notify_all_bookings":true,"notify_handoff":true},
 {"id":3,"line_user_id":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d403","line_name":"小張","name":"張助理","picture_url":"",
  "note":"","active":false,"notify_booking":false,"notify_all_bookings":false,"notify_handoff":false}])";
// Resource 90 carries staff_member_id 1, which links member 1; resource 91 is linked to nobody.
// createSteps expects the new resource's colour to be one these two leave free.
const QByteArray kResources = R"([
 {"id":90,"name":"林小安","type":"staff","description":"","capacity":1,"color":"#06A94D","active":true,"sort":0,
  "line_user_ids":"","staff_member_id":1,"staff_name":"林小安","staff_line_name":"小安 Ann"},
 {"id":91,"name":"包廂","type":"room","description":"","capacity":1,"color":"#2F6FDE","active":true,"sort":10,
  "line_user_ids":"","staff_member_id":null}])";
// Only service 71 lists resource 90. 72 and 73 list no resource, so createSteps can check which of
// the three gain the newly made resource.
const QByteArray kServices = R"([
 {"id":71,"name":"剪髮","duration_min":60,"price":1200,"resource_mode":"choose","resource_ids":[90],"active":true,"sort":0},
 {"id":72,"name":"染髮","duration_min":60,"price":800,"resource_mode":"auto","resource_ids":[],"active":true,"sort":10},
 {"id":73,"name":"護髮","duration_min":30,"price":500,"resource_mode":"auto","resource_ids":[],"active":true,"sort":20}])";

// Answers every path with one small red picture, as a LINE profile picture.
bool serveRedPictures(testsupport::CannedHttpServer &pictures)
{
    // One picture serves every URL: a small solid red square, so a pixel read from a row's avatar
    // tells a loaded picture from a drawn letter.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    // The PNG is encoded once into memory. The handler below captures the bytes by value, so it
    // can still answer after this function returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    widgets::installPictureSource();
    // The handler ignores the request path, so any URL under the server's base, such as "/ann.png"
    // or "/37.png", gets the same 200 image/png answer.
    pictures.setHandler([png](const testsupport::CannedHttpServer::Request &) {
        return testsupport::CannedHttpServer::Response{200, png, "image/png"};
    });
    // The result is false when the server cannot listen; both callers wrap the call in QVERIFY.
    return pictures.listen();
}

} // namespace

// Qt Test object: QTest runs each private slot as a case. Every *_data slot feeds rows to the slot
// of the same name, with init and cleanup around each row.
class TestStaffPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roleAndVersion_data();
    void roleAndVersion();
    void selectionAndOpenRequest();
    void switchSaves_data();
    void switchSaves();
    void switchBusyGuard();
    void editAndDeleteFlows_data();
    void editAndDeleteFlows();
    void deleteRowInErrorColour();
    void emptyRoster();
    void pullReloadsOnce();
    void rosterPictures();
    void rosterPicturesFollowTheScreen();

    void editDialog_data();
    void editDialog();
    void deleteQuestion_data();
    void deleteQuestion();
    void createSteps_data();
    void createSteps();

    void rangeLabels_data();
    void rangeLabels();
    void tables();
    void performanceOnTheStandin();
    void customRange();
    void unlinkedMember_data();
    void unlinkedMember();
    void panelHeaderScrollsWhenNarrow();
    void kpiValuesFitTheirLine();

    void screenshots();

private:
    // Reads one field of one member straight from the stored roster JSON.
    QString kvValue(qint64 member, const QString &key);
    // Makes a StaffPage under the current host at the given width.
    std::unique_ptr<pages::StaffPage> openPage(core::WorkspaceController *ws, int width = 1200);
    // Inserts a booking for today on resource 90 and returns its id, or 0 when the insert fails.
    qint64 addBooking(const QString &time, int minutes, const QString &status, const QString &service, int amount,
                      int quantity = 1);

    // One server process, started in initTestCase, serves every case.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // The owner is signed in once and shared by most cases. roleAndVersion and unlinkedMember sign
    // in their own members.
    testsupport::Member m_owner;
    // Parent of pages and dialogs. It is rebuilt in each init and dropped in cleanup, so nothing a
    // case shows outlives it.
    std::unique_ptr<QWidget> m_host;
};

void TestStaffPage::initTestCase()
{
    // start returns an error text, which is empty on success. QVERIFY2 prints it, so a failed
    // launch stops the whole run with its reason.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // The Worker version is set before sign-in. roleAndVersion shows that 0.13.1 and 0.10.0 both
    // give the roster and 0.9.9 gives the upgrade state; init sets it back for every case.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    // The conversation row for kContact, inserted once, is there for createSteps to add as staff.
    QVERIFY(m_standin->sql(u"INSERT INTO conversations(workspace_id, line_user_id, display_name) VALUES(1, '%1', '美美')"_s
                               .arg(kContact)));
}

// Teardown goes from the widgets down: host first, then the signed-in member whose controller the
// pages use, and the server process last.
void TestStaffPage::cleanupTestCase()
{
    m_host.reset();
    m_owner.reset();
    m_standin.reset();
}

void TestStaffPage::init()
{
    // A fresh shown host of 1280×900 for every case, so pages, rows and dialogs get real geometry
    // to click and grab.
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 900);
    m_host->show();
    // Removes the 'switches' and 'status' kv rows. setSwitches stores its 500 answers under
    // 'switches', so a fault set by one case does not carry into the next.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status')"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
    // Drops the bookings addBooking put on resource 90, so the performance figures of each case
    // start from zero.
    QVERIFY(m_standin->sql(u"DELETE FROM bookings WHERE workspace_id = 1 AND resource_id = 90"_s));
    // Roster, resources and services are written again every case, because cases rename, delete,
    // toggle and add members and link resources.
    QVERIFY(m_standin->setKv(u"staff_members"_s, kRoster));
    QVERIFY(m_standin->setKv(u"resources"_s, kResources));
    QVERIFY(m_standin->setKv(u"services"_s, kServices));
    // Clears any pending staff open request, such as the one for member 99 in
    // selectionAndOpenRequest, so a new page does not pick it up.
    core::OpenRequest::staff().set(std::nullopt);
}

void TestStaffPage::cleanup()
{
    // Removes the date picker hook customRange installs; with it left set, a later picker would
    // answer from that case's lambda.
    kit::setDateRangePickerHookForTests({});
    // Visible dialogs are top-level windows, not children of the host, so each is rejected here
    // before the host goes.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<kit::AppDialog *>(w); d && d->isVisible())
            d->reject();
    m_host.reset();
}

QString TestStaffPage::kvValue(qint64 member, const QString &key)
{
    return m_standin
        ->sqlText(u"SELECT json_extract(value, '$.%1') FROM kv, json_each(kv.json) WHERE kv.workspace_id = 1 AND "
                  "kv.name = 'staff_members' AND json_extract(value, '$.id') = %2"_s.arg(key).arg(member))
        .value_or(u"<none>"_s);
}

// The page is parented to the host and returned as a unique_ptr, so a case may drop it early or
// let it go with the host. Its height stays 860 and only the width varies.
std::unique_ptr<pages::StaffPage> TestStaffPage::openPage(core::WorkspaceController *ws, int width)
{
    auto page = std::make_unique<pages::StaffPage>(ws, m_host.get());
    page->resize(width, 860);
    page->show();
    return page;
}

// time is "HH:MM". The start is today's epoch seconds less eight hours, plus the minutes: "11:30"
// gives 11*60+30 = 690 minutes, or 41400 s past that point. The code 'S' plus the start seconds
// and the start_at, created_at and updated_at all come from that one number.
qint64 TestStaffPage::addBooking(const QString &time, int minutes, const QString &status, const QString &service,
                                 int amount, int quantity)
{
    const QDateTime day = core::taipeiToday();
    const int minute = time.left(2).toInt() * 60 + time.mid(3, 2).toInt();
    const qint64 start = day.toSecsSinceEpoch() - 8 * 3600 + minute * 60;
    if (!m_standin->sql(u"INSERT INTO bookings(workspace_id, code, service_id, service_name, resource_id, resource_name, "
                        "quantity, customer_name, phone, start_at, end_at, status, created_at, updated_at, duration_min, "
                        "amount) VALUES(1, 'S%1', 71, '%2', 90, '林小安', %3, '陳怡君', '0912-345-678', %1, %4, '%5', "
                        "%1, %1, %6, %7)"_s.arg(start)
                            .arg(service)
                            .arg(quantity)
                            .arg(start + minutes * 60)
                            .arg(status)
                            .arg(minutes)
                            .arg(amount)))
        return 0;
    // MAX(id), read right after the insert, is the new row's id. performanceOnTheStandin checks
    // that it is above 0 and later expects it in the booking open request.
    return m_standin->sqlText(u"SELECT MAX(id) FROM bookings WHERE workspace_id = 1"_s).value_or(u"0"_s).toLongLong();
}

// ---- page

void TestStaffPage::roleAndVersion_data()
{
    QTest::addColumn<QString>("email");
    // A value other than "-" is written as the role of the account given by email.
    QTest::addColumn<QString>("role");     // written over the member's role; "-" keeps it
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("switches");    // switches and menus usable
    QTest::addColumn<bool>("inbox");       // "到收件匣新增員工"
    QTest::addColumn<bool>("update");      // "前往更新"
    // Owner on the current Worker: full roster, editable, with the inbox button and no update
    // button.
    QTest::newRow("owner") << u"owner@example.com"_s << u"-"_s << u"0.13.1"_s << u"roster"_s << true << true << false;
    // A manager on 0.10.0 still gets the roster, so that version is new enough.
    QTest::newRow("manager") << u"manager@example.com"_s << u"-"_s << u"0.10.0"_s << u"roster"_s << true << true
                             << false;
    // Front desk sees the roster and may select and copy, but cannot use switches or menus and
    // gets no inbox button.
    QTest::newRow("front desk reads") << u"frontdesk@example.com"_s << u"-"_s << u"0.13.1"_s << u"roster"_s << false
                                      << false << false;
    // The front desk account with its role changed to staff gets the forbidden state.
    QTest::newRow("staff forbidden") << u"frontdesk@example.com"_s << u"staff"_s << u"0.13.1"_s << u"forbidden"_s
                                     << false << false << false;
    // On 0.9.9 the page shows the upgrade state; only the owner gets the "前往更新" button.
    QTest::newRow("owner, old Worker") << u"owner@example.com"_s << u"-"_s << u"0.9.9"_s << u"upgrade"_s << true
                                       << false << true;
    QTest::newRow("manager, old Worker") << u"manager@example.com"_s << u"-"_s << u"0.9.9"_s << u"upgrade"_s << true
                                         << false << false;
}

// One sign-in per row, checking which states, buttons and edits that role and Worker version
// allow.
void TestStaffPage::roleAndVersion()
{
    QFETCH(QString, email);
    QFETCH(QString, role);
    QFETCH(QString, version);
    QFETCH(QString, state);
    QFETCH(bool, switches);
    QFETCH(bool, inbox);
    QFETCH(bool, update);
    // Whatever the row or outcome, the front desk account's role goes back to frontdesk. That is
    // the only account this case rewrites, and the guard runs on early returns and failed checks
    // too.
    const auto restore = qScopeGuard([this] {
        m_standin->sql(u"UPDATE members SET role = 'frontdesk' WHERE workspace_id = 1 AND user_id = (SELECT id FROM "
                       "users WHERE email = 'frontdesk@example.com')"_s);
    });
    if (role != "-"_L1)
        QVERIFY(m_standin->sql(u"UPDATE members SET role = '%1' WHERE workspace_id = 1 AND user_id = (SELECT id FROM "
                               "users WHERE email = '%2')"_s.arg(role, email)));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '%1' WHERE id = 1"_s.arg(version)));
    // A fresh sign-in is needed so the role and version written above apply to this member's
    // session.
    testsupport::Member member = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    auto page = openPage(member.controller.get());
    // Forbidden: the state shows a ForbiddenState with the text that says who may see the roster,
    // and no roster list is built.
    if (state == "forbidden"_L1) {
        QCOMPARE(page->state(), state);
        auto *forbidden = page->findChild<kit::ForbiddenState *>();
        QVERIFY(forbidden);
        QVERIFY(page->findChildren<kit::Text *>().size() > 0);
        bool saysWhy = false;
        for (auto *t : page->findChildren<kit::Text *>())
            saysWhy |= t->text() == u"員工名單只有店主、店長與櫃台可以查看。"_s;
        QVERIFY(saysWhy);
        QVERIFY(!page->rosterList());
        return;
    }
    // The inbox and update buttons are checked before the branch, because both columns apply to
    // the roster rows and the upgrade rows alike.
    QCOMPARE(page->inboxButton() != nullptr, inbox);
    auto *go = page->findChild<QAbstractButton *>(u"staffUpgradeGo"_s);
    QCOMPARE(go != nullptr, update);
    // The upgrade state is compared without waiting, so it is set before any load. The page offers
    // neither a refresh button nor pull-to-refresh.
    if (state == "upgrade"_L1) {
        QCOMPARE(page->state(), state);
        QVERIFY(!page->refreshButton());
        QVERIFY(!page->body()->canRefresh());
        return;
    }
    QVERIFY(page->body()->canRefresh());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), state, kWaitMs);
    // canEdit of the rows follows the role: false for front desk, true for owner and manager.
    QCOMPARE(page->rosterList()->canEdit(), switches);
    // Everyone who sees the roster selects members and copies LINE ids.
    QCOMPARE(page->selectedId(), std::optional<qint64>(1));
    // Row 1 is member 2 in roster order. Its identity area selects, and its copy area puts its
    // line_user_id on the clipboard with a notice naming the member.
    auto *list = page->rosterList();
    const auto g = list->geometry(1);
    QTest::mouseClick(list, Qt::LeftButton, {}, g.identity.center());
    QCOMPARE(page->selectedId(), std::optional<qint64>(2));
    QTest::mouseClick(list, Qt::LeftButton, {}, g.copy.center());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d402"_s);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已複製 陳阿凱 的 LINE userId"_s);
    // A switch tap changes something only for those who may edit.
    QTest::mouseClick(list, Qt::LeftButton, {}, g.switches[2].center());
    // Only an editor's tap marks the member busy. The QTRY then waits for any save to end before
    // the stored value is read: "0" after an edit, still "1" for front desk.
    QCOMPARE(page->busyIds().contains(2), switches);
    QTRY_VERIFY_WITH_TIMEOUT(page->busyIds().isEmpty(), kWaitMs);
    QCOMPARE(kvValue(2, u"notify_handoff"_s), switches ? u"0"_s : u"1"_s);
}

void TestStaffPage::selectionAndOpenRequest()
{
    QStringList went;
    // install returns a ticket and routes every navigation id into went. The guard removes the
    // hook on any exit, so later cases do not record into this dead list.
    const quint64 ticket = core::AppNav::install([&went](const QString &id) { went << id; });
    const auto uninstall = qScopeGuard([ticket] { core::AppNav::remove(ticket); });
    {
        // A request made before the page opens selects that member.
        core::StaffNav::open(u"1"_s, 3);
        auto page = openPage(m_owner.controller.get());
        QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
        QCOMPARE(page->selectedId(), std::optional<qint64>(3));
        QVERIFY(!core::OpenRequest::staff().value());
        QVERIFY(page->panel());
        QCOMPARE(page->panel()->member().id, 3);
        // The subtitle counts active and inactive members: 2 and 1 in this roster.
        QCOMPARE(page->rosterCard()->header()->subtitle(), u"2 位在職・1 位已停用・點一位員工查看業績"_s);
        // One while it is open: selected at once, no reload.
        core::StaffNav::open(u"1"_s, 2);
        QCOMPARE(page->selectedId(), std::optional<qint64>(2));
        QCOMPARE(page->panel()->member().id, 2);
        QVERIFY(!page->loading());
        // The panel's close clears it; a tap on the row brings it back, another tap clears it.
        QTest::mouseClick(page->panel()->findChild<QAbstractButton *>(u"staffPerformanceClose"_s), Qt::LeftButton);
        QCOMPARE(page->selectedId(), std::nullopt);
        QTRY_VERIFY(!page->panel());
        page->toggleSelection(1);
        QCOMPARE(page->selectedId(), std::optional<qint64>(1));
        page->toggleSelection(1);
        QCOMPARE(page->selectedId(), std::nullopt);
        // "到收件匣新增員工" opens the inbox.
        page->inboxButton()->click();
        QCOMPARE(went, QStringList{u"inbox.all"_s});
    }
    {
        // A request for a member that is gone: the load drops it for the first active one.
        core::StaffNav::open(u"1"_s, 99);
        auto page = openPage(m_owner.controller.get());
        QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
        QCOMPARE(page->selectedId(), std::optional<qint64>(1));
    }
    {
        // Nobody active: nothing selected; all active: the subtitle has no inactive part.
        QVERIFY(m_standin->setKv(u"staff_members"_s, R"([{"id":5,"name":"甲","active":false},{"id":6,"name":"乙","active":false}])"));
        auto page = openPage(m_owner.controller.get());
        QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
        QCOMPARE(page->selectedId(), std::nullopt);
        QVERIFY(!page->panel());
        // These members have no "active" key, and the subtitle counts all three as active with no
        // inactive part.
        QVERIFY(m_standin->setKv(u"staff_members"_s, R"([{"id":5,"name":"甲"},{"id":6,"name":"乙"},{"id":7,"name":"丙"}])"));
        // load() is called directly rather than waiting for a navigation.
        page->load();
        QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
        QCOMPARE(page->rosterCard()->header()->subtitle(), u"3 位在職・點一位員工查看業績"_s);
    }
}

void TestStaffPage::switchSaves_data()
{
    // which is the StaffSwitch value as an int, which is also the index into a row's switches
    // rects.
    QTest::addColumn<int>("which");
    QTest::addColumn<qint64>("member");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("notice");
    QTest::newRow("own bookings off") << int(StaffSwitch::notifyBooking) << qint64(1) << false << u"notify_booking"_s
                                      << u"0"_s << u"已關閉 林小安 的預約通知"_s;
    QTest::newRow("all bookings on") << int(StaffSwitch::notifyAllBookings) << qint64(1) << false
                                     << u"notify_all_bookings"_s << u"1"_s << u"林小安 會收到全店預約通知"_s;
    QTest::newRow("inactive made active") << int(StaffSwitch::active) << qint64(3) << false << u"active"_s << u"1"_s
                                          << u"已將 張助理 設為在職"_s;
    QTest::newRow("active off") << int(StaffSwitch::active) << qint64(2) << false << u"active"_s << u"0"_s
                                << u"已停用 陳阿凱"_s;
    // A 500 for this member's PUT: the switch goes back, the notice gives the server's error and
    // the stored value stays "1".
    QTest::newRow("failure puts it back") << int(StaffSwitch::notifyBooking) << qint64(1) << true
                                          << u"notify_booking"_s << u"1"_s << u"儲存失敗：伺服器發生錯誤"_s;
}

void TestStaffPage::switchSaves()
{
    QFETCH(int, which);
    QFETCH(qint64, member);
    QFETCH(bool, fail);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, notice);
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    // The 500 answer is set only for PUT on this member's path, so the roster GET that already ran
    // is not affected.
    if (fail)
        QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/staff-members/%1"}})"_s.arg(member)));
    // The row is found by id, so the case does not depend on roster order.
    const int row = page->model()->rowOf(member);
    const bool before = widgets::staffSwitchValue(page->model()->member(row), StaffSwitch(which));
    QTest::mouseClick(page->rosterList(), Qt::LeftButton, {},
                      page->rosterList()->geometry(row).switches[which].center());
    // Shown at once, while the request runs.
    QCOMPARE(widgets::staffSwitchValue(page->model()->member(row), StaffSwitch(which)), !before);
    QVERIFY(page->busyIds().contains(member));
    QTRY_VERIFY_WITH_TIMEOUT(page->busyIds().isEmpty(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), notice);
    // The row is looked up again after the answer, since the model may have been rebuilt. The
    // value stays flipped on success and returns to before on failure.
    QCOMPARE(widgets::staffSwitchValue(page->model()->member(page->model()->rowOf(member)), StaffSwitch(which)),
             fail ? before : !before);
    QCOMPARE(kvValue(member, key), stored);
}

void TestStaffPage::switchBusyGuard()
{
    // Route text in the method-and-path form that holdNext and releaseLateAnswer match.
    const QString route = u"PUT /v1/staff-members/1"_s;
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    widgets::StaffRosterList *list = page->rosterList();
    // Taps one switch of one member, finding the row by id each time.
    const auto clickSwitch = [&](qint64 member, StaffSwitch which) {
        QTest::mouseClick(list, Qt::LeftButton, {}, list->geometry(page->model()->rowOf(member)).switches[int(which)].center());
    };
    // The first save is held back; a second switch of the same member while
    // it runs does nothing.
    QVERIFY(m_standin->holdNext(route));
    // Member 1's save is held by the server, so the member stays busy until releaseLateAnswer
    // below.
    clickSwitch(1, StaffSwitch::notifyHandoff);
    QVERIFY(page->busyIds().contains(1));
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // A tap on another switch of the same busy member is dropped. The model keeps
    // notifyAllBookings false, and the stored value checked at the end proves no PUT was sent.
    clickSwitch(1, StaffSwitch::notifyAllBookings);
    QCOMPARE(page->model()->member(page->model()->rowOf(1)).notifyAllBookings, false);
    // The busy row's ring turns.
    QTRY_VERIFY(list->spinning());
    // Row 0 is member 1, whose menu area shows the busy ring. Two grabs of it must differ, which
    // shows it animates.
    const QRect ring = list->geometry(0).menu;
    QTest::qWait(250);  // the selection's tint has settled
    const QImage first = list->grab(ring).toImage();
    QTRY_VERIFY(list->grab(ring).toImage() != first);
    // Another member is not held up: saved while the first still waits.
    clickSwitch(2, StaffSwitch::notifyHandoff);
    QVERIFY(page->busyIds().contains(2));
    QTRY_VERIFY_WITH_TIMEOUT(!page->busyIds().contains(2), kWaitMs);
    QCOMPARE(page->busyIds(), QSet<qint64>{1});
    QCOMPARE(kvValue(2, u"notify_handoff"_s), u"0"_s);
    // busyIds is read with no wait right after the release, so the held answer has been handled by
    // the time releaseLateAnswer returns. The ring stops later, hence the QTRY.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(page->busyIds().isEmpty());
    QTRY_VERIFY(!list->spinning());
    // Member 1's handoff flag started off and is stored "1". notify_all_bookings is still "0" from
    // the ignored tap.
    QCOMPARE(kvValue(1, u"notify_handoff"_s), u"1"_s);
    QCOMPARE(kvValue(1, u"notify_all_bookings"_s), u"0"_s);
    QCOMPARE(page->model()->member(page->model()->rowOf(1)).notifyAllBookings, false);
}

void TestStaffPage::editAndDeleteFlows_data()
{
    QTest::addColumn<qint64>("member");
    QTest::addColumn<QString>("action");  // "rename", "note" or "delete"
    // Whether the save starts one more page load.
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<QString>("notice");
    // Only renaming a linked member reloads, so the row can show the resource's new name.
    QTest::newRow("rename linked") << qint64(1) << u"rename"_s << true << u"已儲存「林安安」"_s;
    QTest::newRow("rename unlinked") << qint64(2) << u"rename"_s << false << u"已儲存「林安安」"_s;
    QTest::newRow("note of linked") << qint64(1) << u"note"_s << false << u"已儲存「林小安」"_s;
    // Deleting a linked member also says that its resource was unlinked.
    QTest::newRow("delete linked") << qint64(1) << u"delete"_s << false << u"已刪除「林小安」，人員「林小安」已解除連結"_s;
    QTest::newRow("delete unlinked") << qint64(2) << u"delete"_s << false << u"已刪除「陳阿凱」"_s;
}

void TestStaffPage::editAndDeleteFlows()
{
    QFETCH(qint64, member);
    QFETCH(QString, action);
    QFETCH(bool, reloads);
    QFETCH(QString, notice);
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    // Selecting first lets the delete path check that the selection and panel clear.
    page->select(member);
    if (action == "delete"_L1) {
        // remove only asks; the question dialog is a child of the host's window, found by its
        // object name.
        page->remove(member);
        auto *dialog = m_host->window()->findChild<kit::AppDialog *>(u"staffDeleteDialog"_s);
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton *>(u"staffDeleteOk"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(page.get()), notice, kWaitMs);
        QCOMPARE(page->model()->rowOf(member), -1);
        QCOMPARE(page->selectedId(), std::nullopt);
        QVERIFY(!page->panel());
        QCOMPARE(kvValue(member, u"id"_s), u"<none>"_s);
        return;
    }
    page->edit(member);
    auto *dialog = m_host->window()->findChild<kit::AppDialog *>(u"staffEditDialog"_s);
    QVERIFY(dialog);
    auto *form = dialog->findChild<widgets::StaffEditForm *>();
    if (action == "rename"_L1)
        form->nameField()->setText(u"林安安"_s);
    else
        form->noteField()->setText(u"平日班"_s);
    // loads() counts page loads, so the difference after save is 1 for the linked rename and 0
    // otherwise.
    const int loadsBefore = page->loads();
    form->saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(page.get()), notice, kWaitMs);
    QCOMPARE(page->loads() - loadsBefore, reloads ? 1 : 0);
    // The model is read only once any reload has ended, since a reload replaces the row.
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    const core::StaffMember shown = page->model()->member(page->model()->rowOf(member));
    if (action == "rename"_L1) {
        QCOMPARE(shown.name, u"林安安"_s);
        // The linked resource took the new name, so the reloaded row shows it.
        if (reloads)
            QCOMPARE(shown.resourceName, u"林安安"_s);
    } else {
        QCOMPARE(shown.note, u"平日班"_s);
    }
}

// The row menu's "刪除" is drawn in the error colour, its text as well as
// its icon; "編輯" is not.
void TestStaffPage::deleteRowInErrorColour()
{
    // The application's look, style sheet included, as the console has it.
    theme::AppTheme::instance()->setDark(false, false);
    // The guard clears the application style sheet the light theme sets, so later cases render
    // without it.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    widgets::StaffRosterList *list = page->rosterList();
    // A click on row 0's menu area opens a QMenu popup. It may appear a little later, hence the
    // QTRY on the active popup.
    testsupport::click(list, list->geometry(0).menu.center());
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    // QPointer lets the guard skip a menu that has already closed and been deleted.
    const auto closeMenu = qScopeGuard([menu = QPointer<QMenu>(menu)] {
        if (menu)
            menu->close();
    });
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QAction *remove = testsupport::menuRow(menu, u"刪除"_s);
    QVERIFY(remove);
    // The pair counts the row's pixels in the error colour and in the onSurface colour. The delete
    // row needs more than 40 error pixels and under a tenth as many text-coloured ones.
    const testsupport::InkCount ink = testsupport::menuRowInk(menu, remove, scheme.error, scheme.onSurface);
    QVERIFY2(ink.first > 40 && ink.second * 10 < ink.first,
             qPrintable(u"%1 red, %2 text"_s.arg(ink.first).arg(ink.second)));
    const testsupport::InkCount edit =
        testsupport::menuRowInk(menu, testsupport::menuRow(menu, u"編輯"_s), scheme.error, scheme.onSurface);
    // The edit row is the reverse: its error pixels are under a tenth of its text pixels.
    QVERIFY(edit.first * 10 < edit.second);
}

void TestStaffPage::emptyRoster()
{
    // The rows alone, wide, with nobody: the heading paints without a row.
    widgets::StaffRosterModel model;
    QSet<qint64> busy;
    widgets::StaffRosterList list(&model, &busy, true);
    list.resize(1000, 100);
    QVERIFY(!list.grab().isNull());
    QCOMPARE(list.height(), widgets::StaffRosterList::kHeadHeight);
    // The page: the empty state with the way to the inbox.
    QStringList went;
    const quint64 ticket = core::AppNav::install([&went](const QString &id) { went << id; });
    const auto uninstall = qScopeGuard([ticket] { core::AppNav::remove(ticket); });
    // An empty array gives the "empty" state. The roster card is hidden and the empty state's
    // button leads to "inbox.all".
    QVERIFY(m_standin->setKv(u"staff_members"_s, "[]"));
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"empty"_s, kWaitMs);
    QVERIFY(!page->rosterCard()->isVisible());
    page->findChild<QAbstractButton *>(u"staffEmptyInbox"_s)->click();
    QCOMPARE(went, QStringList{u"inbox.all"_s});
}

// ---- dialogs

void TestStaffPage::editDialog_data()
{
    QTest::addColumn<qint64>("member");
    QTest::addColumn<QString>("name");   // typed over the name
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("fault");     // PUT fails with 500
    QTest::addColumn<QString>("error");  // shown in the dialog; empty when it closes
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedNote");
    QTest::addColumn<QString>("storedActive");
    // The PUT would get a 500 here, yet the dialog closes with the member, so an unchanged form
    // sends no request.
    QTest::newRow("nothing changed sends nothing") << qint64(1) << u"林小安"_s << u"週末班"_s << true << true
                                                   << QString() << u"林小安"_s << u"週末班"_s << u"1"_s;
    // Spaces around an unchanged name are trimmed and also send nothing, despite the 500 answer.
    QTest::newRow("spaces around the name send nothing") << qint64(1) << u"  林小安 "_s << u"週末班"_s << true << true
                                                         << QString() << u"林小安"_s << u"週末班"_s << u"1"_s;
    // The note is stored trimmed and switching active off is stored as "0".
    QTest::newRow("note and active") << qint64(2) << u"陳阿凱"_s << u" 負責染燙 "_s << false << false << QString()
                                     << u"陳阿凱"_s << u"負責染燙"_s << u"0"_s;
    // A blank name is refused in the dialog and nothing changes; a null storedNote skips the note
    // check.
    QTest::newRow("blank name refused") << qint64(2) << u"   "_s << QString() << true << false << u"請輸入員工姓名"_s
                                        << u"陳阿凱"_s << QString() << u"1"_s;
    // The name limit is 40, so 41 characters are refused before any request.
    QTest::newRow("41 letters refused") << qint64(2) << QString(41, u'字') << QString() << true << false
                                        << u"最多 40 個字"_s << u"陳阿凱"_s << QString() << u"1"_s;
    // A real change meets the 500: the dialog shows the server's error and the stored name stays.
    QTest::newRow("server refuses") << qint64(2) << u"阿凱"_s << QString() << true << true << u"伺服器發生錯誤"_s
                                    << u"陳阿凱"_s << QString() << u"1"_s;
}

void TestStaffPage::editDialog()
{
    QFETCH(qint64, member);
    QFETCH(QString, name);
    QFETCH(QString, note);
    QFETCH(bool, active);
    QFETCH(bool, fault);
    QFETCH(QString, error);
    QFETCH(QString, storedName);
    QFETCH(QString, storedNote);
    QFETCH(QString, storedActive);
    // The member is fetched from the server rather than built here, so it carries the resourceId
    // the link note depends on. On a failed list the roster is empty and m stays default.
    std::optional<QList<core::StaffMember>> roster;
    core::StaffApi(m_owner.api.get()).list(m_host.get(), [&](const core::ApiResult<QList<core::StaffMember>> &r) {
        roster = r.ok() ? r.value() : QList<core::StaffMember>();
    });
    QTRY_VERIFY_WITH_TIMEOUT(roster.has_value(), kWaitMs);
    core::StaffMember m;
    for (const auto &item : *roster)
        if (item.id == member)
            m = item;
    if (fault)
        QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/staff-members"}})"_s));
    // The outer optional is set when the callback runs; the inner one is empty when the dialog was
    // cancelled.
    std::optional<std::optional<core::StaffMember>> got;
    kit::AppDialog *dialog = widgets::showStaffEditDialog(m_host.get(), m_owner.api.get(), m,
                                                          [&got](std::optional<core::StaffMember> r) { got = r; });
    auto *form = dialog->findChild<widgets::StaffEditForm *>();
    // A linked member is told the resource follows the name.
    QCOMPARE(form->linkNote() != nullptr, m.resourceId.has_value());
    if (form->linkNote())
        QCOMPARE(form->linkNote()->text(), u"連結的預約人員「林小安」名稱也會一起更新"_s);
    form->nameField()->setText(name);
    // A null note leaves the loaded note in the field.
    if (!note.isNull())
        form->noteField()->setText(note);
    form->activeSwitch()->setChecked(active);
    form->saveButton()->click();
    // With no expected error, the dialog must report a member carrying the stored name.
    if (error.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), kWaitMs);
        QVERIFY(got->has_value());
        QCOMPARE((*got)->name, storedName);
    } else {
        // On an error the dialog stays open, not saving, with save enabled again. Rejecting it
        // then reports an empty result.
        QTRY_COMPARE_WITH_TIMEOUT(form->error(), error, kWaitMs);
        QVERIFY(!form->saving());
        QVERIFY(dialog->isVisible());
        QVERIFY(form->saveButton()->isEnabled());
        dialog->reject();
        QTRY_VERIFY(got.has_value());
        QVERIFY(!got->has_value());
    }
    // The stored values are checked in every row, so refused and failed saves are shown to leave
    // the server unchanged.
    QCOMPARE(kvValue(member, u"name"_s), storedName);
    if (!storedNote.isNull())
        QCOMPARE(kvValue(member, u"note"_s), storedNote);
    QCOMPARE(kvValue(member, u"active"_s), storedActive);
}

void TestStaffPage::deleteQuestion_data()
{
    QTest::addColumn<bool>("linked");
    // Number of paragraph texts the question shows: 2 unlinked, 3 linked.
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("unlinked, confirmed") << false << 2 << true;
    QTest::newRow("linked, cancelled") << true << 3 << false;
}

void TestStaffPage::deleteQuestion()
{
    QFETCH(bool, linked);
    QFETCH(int, paragraphs);
    QFETCH(bool, confirm);
    // The member is built here with id 9, which no roster holds; the question only shows text and
    // reports the choice.
    core::StaffMember m;
    m.id = 9;
    m.name = u"林小安"_s;
    if (linked) {
        m.resourceId = 90;
        m.resourceName = u"小安老師"_s;
    }
    std::optional<bool> got;
    kit::AppDialog *dialog = widgets::confirmStaffDelete(m_host.get(), m, [&got](bool ok) { got = ok; });
    const auto shown = dialog->findChildren<kit::Text *>(u"staffDeleteParagraph"_s);
    QCOMPARE(shown.size(), paragraphs);
    // The first paragraph is the same for both rows; a linked member has the resource paragraph
    // second.
    QCOMPARE(shown.first()->text(), u"刪除後「林小安」不會再收到任何 LINE 通知，也不能在 LINE 查詢預約與業績。"_s);
    if (linked)
        QVERIFY(shown.at(1)->text().startsWith(u"連結的預約人員「小安老師」會保留"_s));
    // Confirm or cancel is clicked, and the callback's bool must equal that choice.
    dialog->findChild<QAbstractButton *>(confirm ? u"staffDeleteOk"_s : u"staffDeleteCancel"_s)->click();
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, confirm);
}

void TestStaffPage::createSteps_data()
{
    // The row writes a roster holding kContact, so the create finds the contact already on staff.
    QTest::addColumn<bool>("already");      // the contact is on the roster before
    QTest::addColumn<QList<qint64>>("chosen");
    QTest::addColumn<QString>("failPath");  // a PUT that fails, or empty
    QTest::addColumn<bool>("resource");     // the result carries the resource
    QTest::addColumn<QString>("resourceError");
    // Services whose resource_ids hold the new resource once the dialog is done.
    QTest::addColumn<QList<qint64>>("listing");  // services that list the new resource afterwards
    // Already on staff: no resource is made even with the box checked and 71 chosen.
    QTest::newRow("already staff, box checked") << true << QList<qint64>{71} << QString() << false << QString()
                                                << QList<qint64>{};
    QTest::newRow("resource, no service") << false << QList<qint64>{} << QString() << true << QString()
                                          << QList<qint64>{};
    QTest::newRow("two services") << false << QList<qint64>{71, 72} << QString() << true << QString()
                                  << QList<qint64>{71, 72};
    // With service 72's PUT failing, the result carries no resource but does carry the error. Only
    // 71 lists the resource; 73 is after the failure and is not updated either.
    QTest::newRow("second of three fails") << false << QList<qint64>{71, 72, 73} << u"/v1/services/72"_s << false << u"伺服器發生錯誤"_s
                                           << QList<qint64>{71};
}

void TestStaffPage::createSteps()
{
    QFETCH(bool, already);
    QFETCH(QList<qint64>, chosen);
    QFETCH(QString, failPath);
    QFETCH(bool, resource);
    QFETCH(QString, resourceError);
    QFETCH(QList<qint64>, listing);
    if (already)
        QVERIFY(m_standin->setKv(u"staff_members"_s, uR"([{"id":8,"line_user_id":"%1","name":"美美","line_name":"美美"}])"_s.arg(kContact)
                                     .toUtf8()));
    std::optional<std::optional<widgets::StaffCreateResult>> got;
    // Arguments: display name, contact id, an empty third string, the controller and the result
    // callback.
    kit::AppDialog *dialog = widgets::showStaffCreateDialog(
        m_host.get(), m_owner.api.get(), u"美美"_s, kContact, QString(), m_owner.controller.get(),
        [&got](std::optional<widgets::StaffCreateResult> r) { got = r; });
    auto *form = dialog->findChild<widgets::StaffCreateForm *>();
    QVERIFY(form->resourceBox());
    // The resource box is checked. The form's store may not exist until then, and services can
    // only be toggled once it has loaded.
    form->resourceBox()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form->store() && form->store()->loaded(), kWaitMs);
    for (qint64 id : chosen)
        form->toggleService(id);
    // chosenServices keeps the order of the toggles.
    QCOMPARE(form->chosenServices(), chosen);
    // The 500 is set after the choices and before submit, so only the service update on that path
    // fails.
    if (!failPath.isEmpty())
        QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","method":"PUT","path":"%1"}})"_s.arg(failPath)));
    form->submit();
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), kWaitMs);
    QVERIFY(got->has_value());
    const widgets::StaffCreateResult &r = **got;
    QCOMPARE(r.alreadyStaff, already);
    QCOMPARE(r.resource.has_value(), resource);
    QCOMPARE(r.resourceError.value_or(QString()), resourceError);
    // Id of the stored resource linked to the new member, or empty when none was made.
    const QString made = m_standin
                             ->sqlText(u"SELECT json_extract(value, '$.id') FROM kv, json_each(kv.json) WHERE "
                                       "kv.workspace_id = 1 AND kv.name = 'resources' AND "
                                       "json_extract(value, '$.staff_member_id') = %1"_s.arg(r.member.id))
                             .value_or(QString());
    // A resource exists exactly when the contact was not already staff. In the failing row it
    // exists even though the result leaves it out.
    QCOMPARE(!made.isEmpty(), !already);
    if (resource) {
        // The result's member points at the resource made on the server.
        QCOMPARE(r.member.resourceId, std::optional<qint64>(made.toLongLong()));
        // The first palette colour the two resources leave free.
        QCOMPARE(r.resource->color, u"#E8590C"_s);
    }
    // For each service, a nested json_each over its resource_ids looks for the new resource's id.
    // Any returned row means the service lists it.
    for (qint64 service : {qint64(71), qint64(72), qint64(73)}) {
        const bool lists = !made.isEmpty() &&
                           !m_standin
                                ->sqlText(u"SELECT 1 FROM kv, json_each(kv.json) s, json_each(json_extract(s.value, "
                                          "'$.resource_ids')) r WHERE kv.workspace_id = 1 AND kv.name = 'services' AND "
                                          "json_extract(s.value, '$.id') = %1 AND r.value = %2"_s.arg(service).arg(made))
                                .value_or(QString())
                                .isEmpty();
        QCOMPARE(lists, listing.contains(service));
    }
}

// ---- performance

void TestStaffPage::rangeLabels_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("label");
    // A single day shows year, month, day and weekday once.
    QTest::newRow("one day") << QDate(2025, 3, 5) << QDate(2025, 3, 5) << u"2025/3/5（三）"_s;
    // Within one year the end drops the year: 2025/3/1 to 3/31.
    QTest::newRow("a month") << QDate(2025, 3, 1) << QDate(2025, 3, 31) << u"2025/3/1（六） – 3/31（一）"_s;
    // Across years both ends keep their year.
    QTest::newRow("across years") << QDate(2025, 12, 29) << QDate(2026, 1, 4) << u"2025/12/29（一） – 2026/1/4（日）"_s;
}

void TestStaffPage::rangeLabels()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QTEST(widgets::staffRangeLabel({first, last}), "label");
}

void TestStaffPage::tables()
{
    // The service table: "合計" only from two rows, an empty name named.
    core::StaffServiceStat a;
    a.name = u"剪髮"_s;
    a.count = 3;
    a.revenue = 3600;
    // b has no name, so it is shown as the unnamed-service label. Its large numbers check the
    // thousands separators.
    core::StaffServiceStat b;
    b.count = 1200;
    b.revenue = 1500000;
    QCOMPARE(widgets::StaffServiceTable({a}).shownRows(),
             (QList<QStringList>{{u"剪髮"_s, u"3"_s, u"NT$ 3,600"_s}}));
    QCOMPARE(widgets::StaffServiceTable({a, b}).shownRows(),
             (QList<QStringList>{{u"剪髮"_s, u"3"_s, u"NT$ 3,600"_s},
                                 {u"（未命名服務）"_s, u"1,200"_s, u"NT$ 1,500,000"_s},
                                 {u"合計"_s, u"1,203"_s, u"NT$ 1,503,600"_s}}));
    // A booking row's texts.
    core::StaffBookingRow row;
    row.serviceName = u"剪髮"_s;
    row.quantity = 3;
    row.customerName = u"陳怡君"_s;
    row.items = {QJsonObject{{u"kind"_s, u"variant"_s}, {u"name"_s, u"長髮"_s}},
                 QJsonObject{{u"kind"_s, u"addon"_s}, {u"name"_s, u"護髮"_s}}};
    // Quantity 3 is shown as "×3" after the service name.
    QCOMPARE(widgets::StaffBookingTable::serviceText(row), u"剪髮 ×3"_s);
    // Item names are joined with "＋"; with false the customer name follows after "・".
    QCOMPARE(widgets::StaffBookingTable::serviceSubText(row, true), u"長髮＋護髮"_s);
    QCOMPARE(widgets::StaffBookingTable::serviceSubText(row, false), u"長髮＋護髮・陳怡君"_s);
    // The tip follows counted, which is false until set below.
    QCOMPARE(widgets::StaffBookingTable::amountTip(row), u"不計入（已取消或未到）"_s);
    row.counted = true;
    QCOMPARE(widgets::StaffBookingTable::amountTip(row), u"計入業績或預計"_s);
}

void TestStaffPage::performanceOnTheStandin()
{
    // Three bookings today on resource 90: completed for 150 minutes at 1200, checked in for 60
    // minutes at 800 with quantity 2, and cancelled for 30 minutes at 500.
    const qint64 cut = addBooking(u"09:00"_s, 150, u"completed"_s, u"剪髮"_s, 1200);
    addBooking(u"11:30"_s, 60, u"checked_in"_s, u"染髮"_s, 800, 2);
    addBooking(u"13:00"_s, 30, u"cancelled"_s, u"剪髮"_s, 500);
    QVERIFY(cut > 0);
    core::StaffMember m;
    m.id = 1;
    m.name = u"林小安"_s;
    m.resourceId = 90;
    m.resourceName = u"林小安"_s;
    bool closed = false;
    // Panel for member 1, linked to resource 90, starting on the month period with a close action
    // that sets closed.
    widgets::StaffPerformancePanel panel(m_owner.controller.get(), core::StaffApi(m_owner.api.get()), m,
                                         core::StaffPeriod::month, [&closed] { closed = true; }, m_host.get());
    panel.resize(1000, 900);
    panel.show();
    // Before the answer the body is "placeholder"; once loaded it is "content".
    QCOMPARE(panel.bodyState(), u"placeholder"_s);
    QTRY_COMPARE_WITH_TIMEOUT(panel.bodyState(), u"content"_s, kWaitMs);
    const core::StaffPerformance &r = *panel.result();
    // Served is 2, the completed and the checked-in booking; quantity 2 does not add to the count.
    // The cancelled booking is counted apart.
    QCOMPARE(r.totals.served, 2);
    QCOMPARE(r.totals.cancelled, 1);
    // The service total is 2 bookings and 1200 + 800 = 2,000; the cancelled 500 is left out.
    QCOMPARE(panel.serviceTable()->shownRows().last(), (QStringList{u"合計"_s, u"2"_s, u"NT$ 2,000"_s}));
    // All three bookings are listed, the cancelled one included.
    QCOMPARE(panel.bookingModel()->rowCount(), 3);
    QStringList kpis;
    for (auto *tile : panel.kpiGrid()->findChildren<kit::StatTile *>(u"staffKpi"_s))
        kpis << tile->value();
    // Time worked is 150 + 60 = 210 minutes, shown as 3 hours 30; the cancelled 30 minutes are not
    // counted.
    QCOMPARE(kpis, (QStringList{u"2"_s, u"NT$ 2,000"_s, u"NT$ 0"_s, u"3 小時 30 分"_s, u"1／0"_s}));
    // Today: the one-day label; the period is loaded again.
    panel.choosePeriod(core::StaffPeriod::today);
    QCOMPARE(panel.rangeLabel(), widgets::staffRangeLabel({core::taipeiToday().date(), core::taipeiToday().date()}));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), kWaitMs);
    QCOMPARE(panel.result()->from, core::taipeiToday().date().toString(u"yyyy-MM-dd"_s));
    // A tap on a booking row opens that booking in the calendar.
    QStringList went;
    const quint64 ticket = core::AppNav::install([&went](const QString &id) { went << id; });
    const auto uninstall = qScopeGuard([ticket] { core::AppNav::remove(ticket); });
    auto *table = panel.findChild<widgets::StaffBookingTable *>();
    // Row 0 is the 09:00 booking, whose id addBooking returned as cut. Tapping it goes to
    // "bookings.calendar" and leaves cut as the booking open request.
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(0).center());
    QCOMPARE(went, QStringList{u"bookings.calendar"_s});
    QCOMPARE(core::OpenRequest::booking().take(u"1"_s), std::optional<qint64>(cut));
    // A failed reload keeps the figures; close runs the host's action.
    QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","method":"GET","path":"/v1/staff-members"}})"_s));
    panel.reload();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), kWaitMs);
    QCOMPARE(panel.bodyState(), u"content"_s);
    QCOMPARE(panel.error(), u"伺服器發生錯誤"_s);
    panel.findChild<QAbstractButton *>(u"staffPerformanceClose"_s)->click();
    QVERIFY(closed);
}

void TestStaffPage::customRange()
{
    core::StaffMember m;
    m.id = 1;
    m.name = u"林小安"_s;
    m.resourceId = 90;
    // Starts on the week period with no close action.
    widgets::StaffPerformancePanel panel(m_owner.controller.get(), core::StaffApi(m_owner.api.get()), m,
                                         core::StaffPeriod::week, {}, m_host.get());
    panel.resize(1000, 700);
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), kWaitMs);
    // Cancelling the picker keeps the week and loads nothing.
    std::optional<kit::DateRangeOptions> asked;
    // The hook replaces the real picker. Returning nullopt acts as a cancel, and the options it
    // was given are kept for the checks.
    kit::setDateRangePickerHookForTests([&asked](const kit::DateRangeOptions &o) -> std::optional<kit::DateRange> {
        asked = o;
        return std::nullopt;
    });
    panel.choosePeriod(core::StaffPeriod::custom);
    QVERIFY(asked);
    QCOMPARE(asked->help, u"選擇業績區間（最多 366 天）"_s);
    // The earliest date offered is 1 January three years before today's year.
    QCOMPARE(asked->first, QDate(core::taipeiToday().date().year() - 3, 1, 1));
    // After the cancel the period and the segmented control both stay on week and no load starts.
    QCOMPARE(panel.period(), core::StaffPeriod::week);
    QCOMPARE(panel.periods()->current(), u"week"_s);
    QVERIFY(!panel.loading());
    // A range past 366 days is cut, with the notice.
    kit::setDateRangePickerHookForTests([](const kit::DateRangeOptions &) -> std::optional<kit::DateRange> {
        // A range of about 18 months, longer than the 366-day limit.
        return kit::DateRange{QDate(2024, 1, 1), QDate(2025, 6, 30)};
    });
    panel.choosePeriod(core::StaffPeriod::custom);
    QCOMPARE(panel.period(), core::StaffPeriod::custom);
    QCOMPARE(kit::floatingNoticeText(&panel), u"最多查詢 366 天，已自動縮短結束日"_s);
    // The end is cut to 2024-12-31: 2024 is a leap year, so 1 January to 31 December is exactly
    // 366 days. A notice says so.
    QCOMPARE(panel.range().first, QDate(2024, 1, 1));
    QCOMPARE(panel.range().last, QDate(2024, 12, 31));
    // Start and end share 2024, so the end has no year.
    QCOMPARE(panel.rangeLabel(), u"2024/1/1（一） – 12/31（二）"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), kWaitMs);
    QCOMPARE(panel.result()->from, u"2024-01-01"_s);
    QCOMPARE(panel.result()->to, u"2024-12-31"_s);
}

void TestStaffPage::unlinkedMember_data()
{
    QTest::addColumn<QString>("email");
    // The local member has resource 91, but the server's answer has none for member 2.
    QTest::addColumn<bool>("linkedLocally");  // the member names a resource the answer does not
    QTest::addColumn<bool>("goButton");
    // Only the owner gets the button that leads to linking a resource.
    QTest::newRow("owner") << u"owner@example.com"_s << false << true;
    QTest::newRow("front desk") << u"frontdesk@example.com"_s << false << false;
    QTest::newRow("answer without resource") << u"owner@example.com"_s << true << true;
}

void TestStaffPage::unlinkedMember()
{
    QFETCH(QString, email);
    QFETCH(bool, linkedLocally);
    QFETCH(bool, goButton);
    // A fresh sign-in per row, since the go button depends on the role.
    testsupport::Member member = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    core::StaffMember m;
    m.id = 2;
    m.name = u"陳阿凱"_s;
    if (linkedLocally)
        m.resourceId = 91;
    widgets::StaffPerformancePanel panel(member.controller.get(), core::StaffApi(member.api.get()), m,
                                         core::StaffPeriod::month, {}, m_host.get());
    panel.resize(800, 600);
    panel.show();
    // Without a local resource the panel is "unlinked" at once. With one it waits as "placeholder"
    // and becomes "unlinked" once the answer arrives without a resource.
    QCOMPARE(panel.bodyState(), linkedLocally ? u"placeholder"_s : u"unlinked"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), kWaitMs);
    QCOMPARE(panel.bodyState(), u"unlinked"_s);
    QCOMPARE(panel.findChild<QAbstractButton *>(u"staffPerformanceGo"_s) != nullptr, goButton);
}

// A pull at the top of the page runs one reload; pulls while it runs do
// nothing, and the indicator goes when the roster is in.
void TestStaffPage::pullReloadsOnce()
{
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    // The page's load and the panel's first load for the auto-selected member are both awaited, so
    // loads() is stable before the pull.
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading() && page->panel() && !page->panel()->loading(), kWaitMs);
    const int before = page->loads();
    // chop removes the array's closing "]", so a fourth member can be appended to kRoster.
    QByteArray four = kRoster;
    four.chop(1);
    four += R"(,{"id":4,"line_user_id":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d404","line_name":"小美","name":"吳小美",
  "picture_url":"","note":"","active":true,"notify_booking":true,"notify_all_bookings":false,"notify_handoff":false}])";
    QVERIFY(m_standin->setKv(u"staff_members"_s, four));
    const QString route = u"GET /v1/staff-members"_s;
    // The roster GET started by the pull is held, so the refresh stays in progress for the checks
    // below.
    QVERIFY(m_standin->holdNext(route));
    kit::PageBody *body = page->body();
    // A drag three times the pull threshold starts exactly one load, and the indicator shows.
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(page->loads(), before + 1);
    QVERIFY(body->refreshing());
    QVERIFY(body->refreshIndicator()->isVisible());
    // Pulled again while the roster's answer is held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // A second pull while the answer is held starts nothing.
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(page->loads(), before + 1);
    QVERIFY(body->refreshing());
    // Refreshing ends as soon as the held answer is released, and the new roster has 4 members;
    // the indicator hides later, hence the QTRY.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!body->refreshing());
    QCOMPARE(page->items()->size(), 4);
    QVERIFY(page->model()->rowOf(4) >= 0);
    QCOMPARE(page->model()->member(page->model()->rowOf(4)).name, u"吳小美"_s);
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
    QCOMPARE(page->loads(), before + 1);
}

// Members with a LINE picture show it in their row; the others their letter.
void TestStaffPage::rosterPictures()
{
    testsupport::CannedHttpServer pictures;
    QVERIFY(serveRedPictures(pictures));
    const QString url = pictures.baseUrl() + u"/ann.png"_s;
    QString roster = QString::fromUtf8(kRoster);
    // Replaces only the first empty picture_url, the 16 characters "picture_url":"", so member 1
    // alone gets the red picture's URL.
    roster.replace(roster.indexOf(u"\"picture_url\":\"\""_s), 16, u"\"picture_url\":\""_s + url + u"\""_s);
    QVERIFY(m_standin->setKv(u"staff_members"_s, roster.toUtf8()));

    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    widgets::StaffRosterList *list = page->rosterList();
    QCOMPARE(page->model()->member(0).pictureUrl, url);
    // The picture arrives asynchronously; once the list holds it, row 0's avatar centre is red and
    // row 1 shows its letter instead.
    QTRY_VERIFY_WITH_TIMEOUT(!list->picture(url).isNull(), kWaitMs);
    const QImage shot = list->grab().toImage();
    QCOMPARE(QColor(shot.pixel(list->geometry(0).avatar.center())), QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(list->geometry(1).avatar.center())) != QColor(Qt::red));
}

// A long roster keeps the pictures of the rows around the screen only:
// scrolling through it leaves no trail of pictures behind, and the rows that
// come into sight still get theirs.
void TestStaffPage::rosterPicturesFollowTheScreen()
{
    testsupport::CannedHttpServer pictures;
    QVERIFY(serveRedPictures(pictures));
    // Sixty members, each with its own picture URL under the same server, and line_user_ids made
    // from the number padded to 32 digits.
    constexpr int kMembers = 60;
    QStringList rows;
    for (int i = 1; i <= kMembers; ++i)
        rows << uR"({"id":%1,"line_user_id":"U%2","line_name":"","name":"員工%1","picture_url":"%3/%1.png",)"
                uR"("note":"","active":true,"notify_booking":false,"notify_all_bookings":false,"notify_handoff":false})"_s
                    .arg(i)
                    .arg(QString::number(i).rightJustified(32, u'0'))
                    .arg(pictures.baseUrl());
    QVERIFY(m_standin->setKv(u"staff_members"_s, (u"["_s + rows.join(u',') + u"]"_s).toUtf8()));

    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
    QCOMPARE(page->model()->rowCount(), kMembers);
    widgets::StaffRosterList *list = page->rosterList();
    // The first row's picture is awaited before scrolling starts.
    QTRY_VERIFY_WITH_TIMEOUT(!list->picture(pictures.baseUrl() + u"/1.png"_s).isNull(), kWaitMs);
    const QString last = pictures.baseUrl() + u"/%1.png"_s.arg(kMembers);
    // Wheel steps down at most 60 times, until the last row's avatar is in the visible region.
    // After each step the pictures kept must not exceed the list's room.
    for (int turn = 0; turn < 60 && !list->visibleRegion().contains(list->geometry(kMembers - 1).avatar); ++turn) {
        testsupport::wheel(list, -2, list->visibleRegion().boundingRect().center());
        QCoreApplication::processEvents();
        QVERIFY(list->keptPictures() <= list->pictureRoom());
    }
    QVERIFY(list->visibleRegion().contains(list->geometry(kMembers - 1).avatar));
    QTRY_VERIFY_WITH_TIMEOUT(!list->picture(last).isNull(), kWaitMs);
    QVERIFY(list->keptPictures() <= list->pictureRoom());
    // The room is smaller than the member count, so the list cannot simply keep every picture.
    QVERIFY(list->pictureRoom() < kMembers);
    // As the screen paints it: the rows in sight only.
    const QRect avatar = list->geometry(kMembers - 1).avatar;
    const QImage shot = list->grab(avatar).toImage();
    QCOMPARE(QColor(shot.pixel(shot.rect().center())), QColor(Qt::red));
}

// Narrow, the period choice and the buttons go under the title in one row
// that scrolls sideways; wide, they stand beside it and never scroll.
void TestStaffPage::panelHeaderScrollsWhenNarrow()
{
    core::StaffMember m;
    m.id = 1;
    m.name = u"林小安"_s;
    m.resourceId = 90;
    m.resourceName = u"林小安"_s;
    widgets::StaffPerformancePanel panel(m_owner.controller.get(), core::StaffApi(m_owner.api.get()), m,
                                         core::StaffPeriod::month, {}, m_host.get());
    // At 340 wide the controls sit below the title and their content is wider than the viewport,
    // with the close button inside that content.
    panel.resize(340, 700);
    panel.show();
    QScrollArea *controls = panel.controls();
    auto *close = panel.findChild<QAbstractButton *>(u"staffPerformanceClose"_s);
    auto *title = panel.findChild<QWidget *>(u"staffPerformanceTitle"_s);
    QTRY_VERIFY(controls->mapTo(&panel, QPoint()).y() > title->mapTo(&panel, QPoint()).y() + title->height());
    QTRY_VERIFY(controls->widget()->width() > controls->viewport()->width());
    QVERIFY(close->geometry().right() < controls->widget()->width());
    // Eight vertical wheel notches on the controls' viewport must scroll them sideways, bringing
    // the close button's right edge into view.
    for (int i = 0; i < 8; ++i) {
        QWheelEvent e(QPointF(20, 10), controls->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(controls->viewport(), &e);
    }
    QVERIFY(controls->horizontalScrollBar()->value() > 0);
    QTRY_VERIFY(close->mapTo(controls->viewport(), QPoint(close->width(), 0)).x() <= controls->viewport()->width());

    // At 900 wide the controls move to the right of the title, cannot scroll sideways and keep the
    // close button inside the panel.
    panel.resize(900, 700);
    QTRY_VERIFY(controls->mapTo(&panel, QPoint()).x() > title->mapTo(&panel, QPoint()).x() + title->width());
    QTRY_COMPARE(controls->horizontalScrollBar()->maximum(), 0);
    QVERIFY(close->mapTo(&panel, QPoint(close->width(), 0)).x() <= panel.width());
}

// A long sum shrinks to fit its tile rather than losing its last digits.
void TestStaffPage::kpiValuesFitTheirLine()
{
    // A completed booking of 12,345,678, so the revenue tile gets a long value for the 400-wide
    // panel.
    addBooking(u"09:00"_s, 150, u"completed"_s, u"剪髮"_s, 12345678);
    core::StaffMember m;
    m.id = 1;
    m.name = u"林小安"_s;
    m.resourceId = 90;
    m.resourceName = u"林小安"_s;
    widgets::StaffPerformancePanel panel(m_owner.controller.get(), core::StaffApi(m_owner.api.get()), m,
                                         core::StaffPeriod::month, {}, m_host.get());
    panel.resize(400, 1200);
    panel.show();
    QTRY_COMPARE_WITH_TIMEOUT(panel.bodyState(), u"content"_s, kWaitMs);
    // A short wait lets the tiles lay out before their widths are read.
    QTest::qWait(50);
    QStringList shrunk;
    // For each KPI tile, the font the value draws with at its width must fit the text. Tiles drawn
    // smaller than their normal font are collected.
    for (auto *tile : panel.kpiGrid()->findChildren<kit::StatTile *>(u"staffKpi"_s)) {
        const kit::ElidedText *value = tile->valueText();
        const int room = value->contentsRect().width();
        const QFont drawn = value->fontAt(room);
        QVERIFY2(QFontMetrics(drawn).horizontalAdvance(value->text()) <= room, qPrintable(value->text()));
        if (drawn.pointSizeF() < value->font().pointSizeF())
            shrunk << value->text();
    }
    // The long revenue value must be among the shrunk ones rather than elided.
    QVERIFY2(shrunk.contains(u"NT$ 12,345,678"_s), qPrintable(shrunk.join(u" | "_s)));
}

// ---- screenshots

void TestStaffPage::screenshots()
{
    // Runs only when RAVOSK_SHOTS_DIR is set; otherwise the case is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Puts the light theme back after the dark pass, and on any failure.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    addBooking(u"09:00"_s, 150, u"completed"_s, u"剪髮"_s, 1200);
    addBooking(u"11:30"_s, 60, u"checked_in"_s, u"染髮"_s, 800, 2);
    addBooking(u"13:00"_s, 30, u"cancelled"_s, u"剪髮"_s, 500);
    // A fourth, confirmed booking at 23:30 joins the three performanceOnTheStandin uses.
    addBooking(u"23:30"_s, 30, u"confirmed"_s, u"護髮"_s, 500);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1200, 800, 600}) {
            auto page = openPage(m_owner.controller.get(), width);
            page->resize(width, 1500);
            // Each page auto-selects member 1; the shot waits until its panel shows content, then
            // briefly lets animations settle.
            QTRY_VERIFY_WITH_TIMEOUT(page->panel() && page->panel()->bodyState() == "content"_L1, kWaitMs);
            QTest::qWait(400);
            QVERIFY(page->grab().save(dir + u"/staff-page-%1-%2.png"_s.arg(width).arg(tone)));
        }
        auto page = openPage(m_owner.controller.get());
        QTRY_COMPARE_WITH_TIMEOUT(page->state(), u"roster"_s, kWaitMs);
        // The host is resized so the dialogs centred over it have room.
        m_host->resize(900, 1000);
        page->edit(1);
        auto *dialog = m_host->window()->findChild<kit::AppDialog *>(u"staffEditDialog"_s);
        QTest::qWait(300);
        QVERIFY(dialog->grab().save(dir + u"/staff-edit-dialog-%1.png"_s.arg(tone)));
        // Each dialog is rejected before the next opens, so only one is found by name at a time.
        dialog->reject();
        page->remove(1);
        auto *question = m_host->window()->findChild<kit::AppDialog *>(u"staffDeleteDialog"_s);
        QTest::qWait(300);
        QVERIFY(question->grab().save(dir + u"/staff-delete-dialog-%1.png"_s.arg(tone)));
        question->reject();
        QTest::qWait(100);
    }
}

// Builds a QApplication, which the widget cases need, and runs the slots in declaration order.
QTEST_MAIN(TestStaffPage)
#include "tst_staff_page.moc"
