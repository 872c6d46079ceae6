// The phone bookings page against the stand-in: the Monday-first week strip
// by Taipei time, a day's cards and notes, numbered week loads, the open
// request, errors and their retry, opening and creating bookings, and the
// tab in the phone shell.
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/phone_layout.h"
#include "core/workspace_controller.h"
#include "features/booking/mobile_bookings_page.h"
#include "mobile/mobile_shell.h"
#include "late_answer.h"
#include "phone_test_support.h"
#include "shell_fixture.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/list/booking_slot_state.h"
#include "widgets/common/button.h"
#include "widgets/common/text_field.h"
#include "features/shared/mobile_kit.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QListView>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;
using core::MobileTab;
using mobile::BookingsBody;
using Kind = mobile::DayRowsModel::Kind;

namespace {

// Upper bound for every asynchronous wait in this file, from the workspace load in signIn to each
// QTRY timeout, so a slow server process fails a check instead of hanging the run.
constexpr int kWaitMs = 15000;

// Reads the date and time as Taipei wall-clock time (UTC+8) and returns it in UTC, so test clocks
// and seeded start_at seconds do not depend on the machine's zone; for example, 23:30 in Taipei
// becomes 15:30 UTC on the same day, and 07:00 becomes 23:00 UTC on the day before.
QDateTime taipei(const QDate &d, int h, int min)
{
    return QDateTime(d, QTime(h, min), QTimeZone("Asia/Taipei")).toUTC();
}

// Today's calendar date in Taipei, derived from the current UTC time; tests on the real clock use
// it so seeded bookings land on the day the page opens on, which can differ from the machine's
// local date near midnight.
QDate taipeiDate()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Taipei")).date();
}

// Flattens the rows model into one comma-joined string so a whole day can be checked in one
// comparison: the empty card becomes "empty", a booking card its customer name, the folded note
// "cancelled N" with the row's count, and the settings hint "desktop".
QString kinds(const mobile::DayRowsModel *model)
{
    QStringList out;
    for (const auto &row : model->rows()) {
        switch (row.kind) {
        case Kind::empty:
            out << u"empty"_s;
            break;
        case Kind::booking:
            out << row.booking.customerName;
            break;
        case Kind::cancelled:
            out << u"cancelled %1"_s.arg(row.count);
            break;
        case Kind::desktop:
            out << u"desktop"_s;
            break;
        }
    }
    return out.join(u',');
}

} // namespace

// Every slot talks to the one server process started in initTestCase; init and cleanup reset the
// phone layout flags, any pending open request, and the spare shop's bookings and fault switches,
// so no case sees another's data.
class TestPhoneBookings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void weekStrip_data();
    void weekStrip();
    void dayTitles_data();
    void dayTitles();
    void dayChoiceAndList();
    void quickWeeksKeepTheLastAnswer();
    void errorKeepsListAndRetries();
    void openRequestForAnotherWeek_data();
    void openRequestForAnotherWeek();
    void openAndCreate();
    void createNeedsPermission_data();
    void createNeedsPermission();
    void tabMadeOnceAndKept_data();
    void tabMadeOnceAndKept();

private:
    // Session and workspace controller kept together; members are destroyed in reverse order, so
    // ws goes before the session whose auth() it was built on.
    struct Rig {
        std::unique_ptr<testsupport::Session> session;
        std::unique_ptr<core::WorkspaceController> ws;
    };
    // Someone signed in on shop (the spare owner's only shop by default),
    // its workspace loaded, on the given clock.
    std::unique_ptr<Rig> signIn(const QString &email, const QString &shop, core::Clock *clock);
    // Looks up a shop's id by its display name; the id is a string because it is spliced into SQL
    // and also passed through toInt for switches.
    QString shopIdOf(const QString &name) const { return phonetest::shopIdOf(*m_standin, name); }
    // Seeds a one-hour booking straight into the database, starting on the hour in Taipei time; a
    // failed insert fails the test but only returns from this helper.
    void addBooking(const QString &shop, const QString &name, const QDate &day, int hour, const QString &status);
    // Highest booking id in the shop; when the query yields no text the empty string converts to
    // 0, which callers reject with id > 0.
    qint64 lastBookingId(const QString &shop) const;

    // Owns the server process for the whole run; reset last in cleanupTestCase.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Only filled by openHomeShell in tabMadeOnceAndKept; the other tests keep their session in a
    // Rig.
    std::unique_ptr<testsupport::Session> m_session;
    // Id of the shop most tests seed; cleanup deletes its bookings and switches after each test.
    QString m_spare;
};

void TestPhoneBookings::initTestCase()
{
    // startElsewhere returns an error message, and the empty string means it started; comparing
    // with QString() prints that message when it fails.
    QCOMPARE(phonetest::startElsewhere(m_standin), QString());
    m_spare = shopIdOf(u"拾光花藝"_s);
    // Every cleanup splices this id into SQL, so the run stops here if the shop name was not
    // found.
    QVERIFY(!m_spare.isEmpty());
}

void TestPhoneBookings::init()
{
    // Switched on before each test and off again in cleanup, so the setting never carries over
    // into a later slot.
    core::setPhoneLayoutShown(true);
}

void TestPhoneBookings::cleanup()
{
    core::setPhoneLayoutShown(false);
    // tabMadeOnceAndKept asks the home shell for the phone layout; the request is cleared here
    // even when that test fails partway.
    screens::HomeShell::setPhoneLayoutRequested(false);
    // Drops any request still pending, so a request left by openRequestForAnotherWeek cannot open
    // a sheet in the next test.
    core::OpenRequest::booking().set(std::nullopt);
    // Wipes what addBooking seeded; openAndCreate's booking on the other shop is deleted by that
    // test itself.
    m_standin->sql(u"DELETE FROM bookings WHERE workspace_id = "_s + m_spare);
    // Clears the fault switches that errorKeepsListAndRetries sets, even when it stops before
    // clearing them.
    m_standin->removeKv(u"switches"_s, m_spare.toInt());
}

void TestPhoneBookings::cleanupTestCase()
{
    // The session goes before the server process it talks to.
    m_session.reset();
    m_standin.reset();
}

std::unique_ptr<TestPhoneBookings::Rig> TestPhoneBookings::signIn(const QString &email, const QString &shop,
                                                                   core::Clock *clock)
{
    // On any failure (a non-empty sign-in error or a load not finished in kWaitMs) this returns
    // nullptr, so each caller's QVERIFY(rig) fails.
    auto rig = std::make_unique<Rig>();
    rig->session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    if (!rig->session->signIn(email, m_standin->demoPassword()).isEmpty())
        return nullptr;
    // An empty shop skips the selection and keeps the account's own shop.
    if (!shop.isEmpty())
        rig->session->select(shop);
    core::WorkspaceController::Options options;
    // A TestClock fixes "now" for the controller; nullptr is passed by tests that run on real
    // time.
    options.clock = clock;
    rig->ws = std::make_unique<core::WorkspaceController>(&rig->session->auth(), options);
    bool loaded = false;
    rig->ws->load(nullptr, [&] { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs))
        return nullptr;
    return rig;
}

void TestPhoneBookings::addBooking(const QString &shop, const QString &name, const QDate &day, int hour,
                                   const QString &status)
{
    // Unix seconds of the start; end_at is one hour later, and both timestamps of the record are
    // written as 0.
    const qint64 start = taipei(day, hour, 0).toSecsSinceEpoch();
    QVERIFY(m_standin->sql(u"INSERT INTO bookings(workspace_id, service_id, service_name, resource_name, customer_name, "
                           "start_at, end_at, status, created_at, updated_at) VALUES(%1, 1, '剪髮', '林小安', '%2', %3, "
                           "%4, '%5', 0, 0)"_s.arg(shop, name, QString::number(start), QString::number(start + 3600),
                                                  status)));
}

qint64 TestPhoneBookings::lastBookingId(const QString &shop) const
{
    return m_standin->sqlText(u"SELECT MAX(id) FROM bookings WHERE workspace_id = "_s + shop)
        .value_or(QString())
        .toLongLong();
}

void TestPhoneBookings::weekStrip_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<QString>("subtitle");
    // Sunday 13 December 2026, late evening in Taipei, the morning there.
    QTest::newRow("sunday") << taipei({2026, 12, 13}, 23, 30) << QDate(2026, 12, 7) << u"12 月 7 日 – 12 月 13 日"_s;
    // Monday 14 December in Taipei while the device's own day is still Sunday.
    QTest::newRow("monday") << taipei({2026, 12, 14}, 7, 0) << QDate(2026, 12, 14) << u"12 月 14 日 – 12 月 20 日"_s;
    // The last day of the month: its Monday is three days earlier and its Sunday falls in the next
    // month, so the subtitle names both months.
    QTest::newRow("across months") << taipei({2026, 12, 31}, 12, 0) << QDate(2026, 12, 28)
                                   << u"12 月 28 日 – 1 月 3 日"_s;
}

void TestPhoneBookings::weekStrip()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, monday);
    QFETCH(QString, subtitle);
    // 07:00 in Taipei is 23:00 UTC on the previous day, so on a machine at UTC or west of it the
    // local date is still Sunday; this check makes the row prove that the strip follows Taipei and
    // not the device's date.
    if (QLatin1StringView(QTest::currentDataTag()) == "monday"_L1)
        QVERIFY(now.toLocalTime().date() != monday);  // the device's own day is still Sunday
    // The body reads its week from this clock, so the strip follows the row's "now" and not the
    // real time.
    core::TestClock clock(now);
    auto rig = signIn(u"spare@example.com"_s, {}, &clock);
    QVERIFY(rig);
    // Never shown: the subtitle, chips and chosen day are already set when the body is built.
    BookingsBody body(rig->ws.get());
    QCOMPARE(body.title()->subtitle(), subtitle);
    QCOMPARE(body.chips().size(), 7);
    // Exactly one chip, the Taipei day of "now", should be checked.
    const QDate today = now.toTimeZone(QTimeZone("Asia/Taipei")).date();
    for (int i = 0; i < 7; ++i) {
        const mobile::DayChip *chip = body.chips().at(i);
        QCOMPARE(chip->day().date(), monday.addDays(i));
        // dayOfWeek runs from Monday = 1 to Sunday = 7, so chip i being weekday i + 1 proves the
        // strip starts on Monday.
        QCOMPARE(chip->day().date().dayOfWeek(), i + 1);
        QCOMPARE(chip->isChecked(), chip->day().date() == today);
    }
    QCOMPARE(body.chosenDay().date(), today);
    QVERIFY(body.dayTitle().startsWith(u"今天 · "_s));
    // The today button stays hidden while today is the chosen day.
    QVERIFY(body.todayButton()->isHidden());
    QCOMPARE(body.previousButton()->toolTip(), u"上一週"_s);
    QCOMPARE(body.nextButton()->toolTip(), u"下一週"_s);

    // Another day of the week loads nothing; the week before does.
    const quint64 loads = body.loadNumber();
    // Another day in the same week: Monday, or Tuesday when today is Monday.
    const QDate other = today == monday ? monday.addDays(1) : monday;
    // A chip's index is its distance in days from Monday.
    QTest::mouseClick(body.chips().at(int(monday.daysTo(other))), Qt::LeftButton);
    QCOMPARE(body.chosenDay().date(), other);
    QCOMPARE(body.loadNumber(), loads);
    QVERIFY(!body.todayButton()->isHidden());
    body.previousButton()->click();
    // The previous week keeps the same weekday, so the chosen day moves back exactly seven days.
    QCOMPARE(body.chosenDay().date(), other.addDays(-7));
    QCOMPARE(body.chips().first()->day().date(), monday.addDays(-7));
    QCOMPARE(body.loadNumber(), loads + 1);
    // Progress is visible straight after the click, before the answer arrives.
    QVERIFY(body.progress()->isVisibleTo(&body));
    // Jumping back to today leaves the earlier week, so it is the second load.
    body.todayButton()->click();
    QCOMPARE(body.chosenDay().date(), today);
    QCOMPARE(body.loadNumber(), loads + 2);

    // From the keyboard: the arrows move a day, Page Down a week.
    QWidget *chip = body.chips().at(today.dayOfWeek() - 1);
    // If today is Sunday, tomorrow is next Monday, so this step also moves the strip and loads.
    QTest::keyClick(chip, Qt::Key_Right);
    QCOMPARE(body.chosenDay().date(), today.addDays(1));
    // Tomorrow's chip is found by its own weekday, since after a crossing it sits at index 0 of
    // the new strip.
    QTest::keyClick(body.chips().at(today.addDays(1).dayOfWeek() - 1), Qt::Key_Left);
    QCOMPARE(body.chosenDay().date(), today);
    QTest::keyClick(chip, Qt::Key_PageDown);
    QCOMPARE(body.chosenDay().date(), today.addDays(7));
    // Over a Sunday the arrows cross weeks too, and each crossing loads.
    const bool crossed = today.dayOfWeek() == 7;
    // Two loads from the buttons plus one from Page Down give 3; a Sunday adds one load for Right
    // and one for Left, giving 5.
    QCOMPARE(body.loadNumber(), loads + 3 + (crossed ? 2 : 0));
}

void TestPhoneBookings::dayTitles_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("title");
    // Today is Tuesday 15 December 2026.
    QTest::newRow("today") << QDate(2026, 12, 15) << u"今天 · 12/15（二）"_s;
    QTest::newRow("tomorrow") << QDate(2026, 12, 16) << u"明天 · 12/16（三）"_s;
    QTest::newRow("yesterday") << QDate(2026, 12, 14) << u"昨天 · 12/14（一）"_s;
    QTest::newRow("sunday after") << QDate(2026, 12, 20) << u"12/20（日）"_s;
    QTest::newRow("next year") << QDate(2027, 1, 2) << u"1/2（六）"_s;
}

void TestPhoneBookings::dayTitles()
{
    QFETCH(QDate, day);
    QFETCH(QString, title);
    // Titles are relative to this "today": the previous, same and next days get a prefix, later
    // days show only month/day and weekday, and a day in the next year still omits the year.
    const QDateTime today = models::calendarDate(2026, 12, 15);
    QCOMPARE(mobile::bookingsDayTitle(models::calendarDate(day.year(), day.month(), day.day()), today), title);
    // bookingsClock shows Taipei time as zero-padded HH:MM; 09:05 Taipei goes in as 01:05 UTC and
    // comes back as "09:05".
    QCOMPARE(mobile::bookingsClock(models::toTaipei(taipei({2026, 12, 15}, 9, 5))), u"09:05"_s);
}

void TestPhoneBookings::dayChoiceAndList()
{
    const QDate today = taipeiDate();
    // Monday of this week: addDays(1 - dayOfWeek) moves a Wednesday (3) back by two days.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Another day of this week, and an empty one.
    const QDate other = today == monday ? today.addDays(1) : today.addDays(-1);
    // The first day from Monday that is neither today nor other; with only two days excluded, the
    // loop takes at most two steps.
    QDate empty = monday;
    while (empty == today || empty == other)
        empty = empty.addDays(1);
    addBooking(m_spare, u"王小美"_s, today, 10, u"confirmed"_s);
    addBooking(m_spare, u"取消的"_s, today, 11, u"cancelled"_s);
    addBooking(m_spare, u"陳大文"_s, today, 13, u"confirmed"_s);
    addBooking(m_spare, u"等確認"_s, today, 15, u"pending"_s);
    // The only booking on other is rejected, so that day should show no active booking.
    addBooking(m_spare, u"被婉拒"_s, other, 10, u"rejected"_s);
    // Noon today, so the page opens on today's chip.
    core::TestClock clock(taipei(today, 12, 0));
    auto rig = signIn(u"spare@example.com"_s, {}, &clock);
    QVERIFY(rig);
    BookingsBody body(rig->ws.get());
    // Checks that every reset, insert and change on the rows model keeps the item model rules,
    // reporting failures through QtTest.
    QAbstractItemModelTester tester(body.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    body.resize(390, 780);
    // Loading starts when the body is built, before it is shown.
    QVERIFY(body.loading());
    body.show();
    QTRY_VERIFY_WITH_TIMEOUT(!body.loading(), kWaitMs);
    QCOMPARE(body.error(), std::nullopt);
    const quint64 loads = body.loadNumber();

    // Three bookings, the cancelled one not counted, and the pending one also reported separately.
    QCOMPARE(body.dayCount(), u"3 筆 · 1 筆待確認"_s);
    // Cards in start order (10, 13, 15), the cancelled booking folded into one note with its
    // count, and the settings hint always last.
    QCOMPARE(kinds(body.rows()), u"王小美,陳大文,等確認,cancelled 1,desktop"_s);
    QCOMPARE(body.rows()->index(3).data().toString(), u"另有 1 筆已取消"_s);
    QCOMPARE(body.rows()->index(4).data().toString(), u"服務項目、營業時間與預約規則請在電腦版設定"_s);
    const auto chipOf = [&](const QDate &d) { return body.chips().at(int(monday.daysTo(d))); };
    QVERIFY(chipOf(today)->dotShown());
    QVERIFY(chipOf(today)->isChecked());
    QCOMPARE(chipOf(today)->accessibleName(),
             u"%1 月 %2 日，3 筆預約"_s.arg(today.month()).arg(today.day()));
    // No dot for a day whose only booking is rejected, or for a day with none.
    QVERIFY(!chipOf(other)->dotShown());
    QVERIFY(!chipOf(empty)->dotShown());

    // A day whose only booking was refused: the empty card and the note.
    QTest::mouseClick(chipOf(other), Qt::LeftButton);
    // Another day of the loaded week is shown from the bookings already held, without a load.
    QCOMPARE(body.loadNumber(), loads);
    QVERIFY(!chipOf(today)->isChecked());
    QVERIFY(chipOf(other)->isChecked());
    // The rejected booking is counted in the folded note, and the day gets the empty card.
    QCOMPARE(kinds(body.rows()), u"empty,cancelled 1,desktop"_s);
    // No count line when no booking is active.
    QCOMPARE(body.dayCount(), QString());
    QVERIFY(body.todayButton()->isVisible());
    // Tapping the chosen day again keeps it chosen.
    QTest::mouseClick(chipOf(other), Qt::LeftButton);
    QVERIFY(chipOf(other)->isChecked());
    QTest::mouseClick(chipOf(empty), Qt::LeftButton);
    QCOMPARE(kinds(body.rows()), u"empty,desktop"_s);
    QCOMPARE(body.loadNumber(), loads);

    // A reload of the same bookings repaints in place.
    body.todayButton()->click();
    // The spies start after the jump back, so they see only what the reload does.
    QSignalSpy resets(body.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(body.rows(), &QAbstractItemModel::dataChanged);
    QVERIFY(m_standin->sql(u"UPDATE bookings SET status = 'confirmed' WHERE customer_name = '等確認'"_s));
    const int before = body.loadsFinished();
    // Advancing the test clock by the reload interval starts the periodic reload; loadsFinished
    // counts answers handled.
    clock.advanceMs(BookingsBody::kReloadMs);
    QTRY_VERIFY_WITH_TIMEOUT(body.loadsFinished() > before, kWaitMs);
    QCOMPARE(resets.count(), 0);
    // Same rows with one status changed: the model emits a single dataChanged and no reset, and
    // the count drops its pending part.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(body.dayCount(), u"3 筆"_s);
}

void TestPhoneBookings::quickWeeksKeepTheLastAnswer()
{
    const QDate today = taipeiDate();
    addBooking(m_spare, u"本週"_s, today, 10, u"confirmed"_s);
    addBooking(m_spare, u"下週"_s, today.addDays(7), 10, u"confirmed"_s);
    // Real clock: only relative weeks matter here.
    auto rig = signIn(u"spare@example.com"_s, {}, nullptr);
    QVERIFY(rig);
    BookingsBody body(rig->ws.get());
    body.resize(390, 780);
    body.show();
    QTRY_VERIFY_WITH_TIMEOUT(!body.loading(), kWaitMs);
    QCOMPARE(kinds(body.rows()), u"本週,desktop"_s);

    // Next week's answer is held back; back to this week answers at once.
    const QString route = u"/v1/bookings"_s;
    // The server keeps its next answer on this route until it is released.
    QVERIFY(m_standin->holdNext(route));
    const quint64 loads = body.loadNumber();
    const int answered = body.loadsFinished();
    body.nextButton()->click();
    QCOMPARE(body.loadNumber(), loads + 1);
    // Confirms the next-week request reached the server and is being held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // The second load starts while the first is still unanswered; only its answer arrives now.
    body.previousButton()->click();
    QCOMPARE(body.loadNumber(), loads + 2);
    QTRY_COMPARE_WITH_TIMEOUT(body.loadsFinished(), answered + 1, kWaitMs);
    // Chosen day, held bookings and rows must all still describe this week.
    const auto thisWeek = [&] {
        return !body.loading() && body.chosenDay().date() == today && body.bookings().size() == 1
            && body.bookings().first().customerName == u"本週"_s && kinds(body.rows()) == u"本週,desktop"_s;
    };
    QVERIFY(thisWeek());
    // The late answer for next week comes now and changes nothing.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QCOMPARE(body.loadsFinished(), answered + 2);
    QVERIFY(thisWeek());
    QCOMPARE(kinds(body.rows()), u"本週,desktop"_s);
}

void TestPhoneBookings::errorKeepsListAndRetries()
{
    const QDate today = taipeiDate();
    addBooking(m_spare, u"王小美"_s, today, 10, u"confirmed"_s);
    core::TestClock clock(taipei(today, 12, 0));
    // The clock drives the 60-second reload used below.
    auto rig = signIn(u"spare@example.com"_s, {}, &clock);
    QVERIFY(rig);
    // The first load fails: the callout, and no empty-day card.
    QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","path":"/v1/bookings"}})"_s, m_spare.toInt()));
    BookingsBody body(rig->ws.get());
    body.resize(390, 780);
    body.show();
    QTRY_VERIFY_WITH_TIMEOUT(!body.loading(), kWaitMs);
    QCOMPARE(body.errorLine(), u"暫時無法讀取預約：伺服器發生錯誤"_s);
    // After a failure with nothing loaded, only the settings hint shows, because no empty-day card
    // is shown without an answer.
    QCOMPARE(kinds(body.rows()), u"desktop"_s);

    // The 60-second reload brings the list and clears the error.
    m_standin->removeKv(u"switches"_s, m_spare.toInt());
    const quint64 loads = body.loadNumber();
    clock.advanceMs(BookingsBody::kReloadMs);
    // The tick starts the load at once, before any event loop run.
    QCOMPARE(body.loadNumber(), loads + 1);
    QTRY_VERIFY_WITH_TIMEOUT(body.error() == std::nullopt, kWaitMs);
    QCOMPARE(body.errorLine(), QString());
    QCOMPARE(kinds(body.rows()), u"王小美,desktop"_s);

    // A later failure keeps what is shown; a pull down loads again.
    QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"conflict","path":"/v1/bookings"}})"_s, m_spare.toInt()));
    body.load();
    QTRY_VERIFY_WITH_TIMEOUT(body.error().has_value(), kWaitMs);
    QCOMPARE(body.errorLine(), u"暫時無法讀取預約：資料已被其他人更新，已重新整理，請再試一次。"_s);
    // A failure after a good answer leaves the last list in place.
    QCOMPARE(kinds(body.rows()), u"王小美,desktop"_s);
    m_standin->removeKv(u"switches"_s, m_spare.toInt());
    const quint64 before = body.loadNumber();
    // A pull-down by hand: press near the top of the viewport, move 110 pixels down with the left
    // button held, then release; this should start exactly one load.
    QWidget *viewport = body.list()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, {100, 10});
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), viewport->mapToGlobal(QPointF(100, 120)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, {100, 120});
    QCOMPARE(body.loadNumber(), before + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!body.error().has_value(), kWaitMs);
    // The drag must not count as a tap that opens a card's detail sheet.
    QVERIFY(!body.window()->findChild<booking::BookingDetailSheet *>());
}

void TestPhoneBookings::openRequestForAnotherWeek_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("while shown") << false;
    // The request is made before the page is shown, rather than after its first load.
    QTest::newRow("waiting at start") << true;
}

void TestPhoneBookings::openRequestForAnotherWeek()
{
    QFETCH(bool, waiting);
    const QDate today = taipeiDate();
    // Nine days ahead is never in the current week: Sunday, the farthest day, is six days after
    // Monday.
    const QDate later = today.addDays(9);
    addBooking(m_spare, u"下下週"_s, later, 14, u"pending"_s);
    // The open request names the booking by its id in the database.
    const qint64 id = lastBookingId(m_spare);
    QVERIFY(id > 0);
    auto rig = signIn(u"spare@example.com"_s, {}, nullptr);
    QVERIFY(rig);
    QWidget window;
    window.resize(390, 844);
    // Parented to the window so findChild on the window finds the sheet, and 390 wide so full
    // width can be checked.
    auto *body = new BookingsBody(rig->ws.get(), &window);
    body->resize(window.size());
    if (waiting)
        core::OpenRequest::booking().request(m_spare, id);
    window.show();
    if (!waiting) {
        QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
        core::OpenRequest::booking().request(m_spare, id);
    }
    const auto sheet = [&] { return window.findChild<booking::BookingDetailSheet *>(); };
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), kWaitMs);
    // The request is consumed once the sheet opens, so the repeat at the end counts as a new
    // request.
    QVERIFY(!core::OpenRequest::booking().value());
    QCOMPARE(sheet()->booking().customerName, u"下下週"_s);
    // Full screen on the phone.
    QCOMPARE(sheet()->panel()->width(), 390);
    QCOMPARE(body->chosenDay().date(), later);
    // The strip moves to the request's week: its first chip is that week's Monday.
    QCOMPARE(body->chips().first()->day().date(), later.addDays(1 - later.dayOfWeek()));
    QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
    QCOMPARE(kinds(body->rows()), u"下下週,desktop"_s);
    sheet()->close();
    // The sheet first stops being open and is then removed; both are awaited before the repeat.
    QTRY_VERIFY(!sheet() || !sheet()->isOpen());
    QTRY_VERIFY(!sheet());
    // The same id again opens it again.
    core::OpenRequest::booking().request(m_spare, id);
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), kWaitMs);
    QCOMPARE(sheet()->booking().id, id);
}

void TestPhoneBookings::openAndCreate()
{
    // The salon, with its catalogue and hours.
    const QDate today = taipeiDate();
    // The owner on shop "1", whose demo data has services, hours and bookings for today.
    auto rig = signIn(u"owner@example.com"_s, u"1"_s, nullptr);
    QVERIFY(rig);
    QWidget window;
    window.resize(390, 844);
    auto *body = new BookingsBody(rig->ws.get(), &window);
    body->resize(window.size());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
    QVERIFY(body->createButton()->isVisible());

    // Today has the demo's bookings: a tap on a card opens its detail.
    QVERIFY(!body->dayActive().isEmpty());
    QListView *list = body->list();
    const QModelIndex first = body->rows()->index(0);
    QCOMPARE(first.data(mobile::DayRowsModel::KindRole).toInt(), int(Kind::booking));
    // A tap in the middle of the first card's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    const auto sheet = [&] { return window.findChild<booking::BookingDetailSheet *>(); };
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), kWaitMs);
    QCOMPARE(sheet()->booking().id, body->dayActive().first().id);
    QCOMPARE(sheet()->panel()->width(), 390);
    // Closing it loads quietly.
    const int answered = body->loadsFinished();
    sheet()->close();
    QTRY_VERIFY_WITH_TIMEOUT(body->loadsFinished() > answered, kWaitMs);
    QTRY_VERIFY(!sheet());

    // A new booking on the chosen day.
    const QDate day = today.addDays(today.addDays(2).dayOfWeek() == 1 ? 3 : 2);
    // Picking a day can move to another week, hence the wait for the load.
    body->pick(models::calendarDate(day.year(), day.month(), day.day()));
    QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
    const qsizetype before = body->dayActive().size();
    body->createButton()->click();
    const auto dialog = [&] { return window.findChild<booking::CreateBookingDialog *>(); };
    QTRY_VERIFY_WITH_TIMEOUT(dialog(), kWaitMs);
    QVERIFY(dialog()->picker()->state()->date());
    // The dialog's picker starts on the body's chosen day.
    QCOMPARE(dialog()->picker()->state()->date()->date(), day);
    QVERIFY(!body->data()->services().isEmpty());
    const models::Service service = body->data()->services().first();
    QVERIFY(service.id);
    // The first service, and then the first variant and resource only when the dialog asks for
    // them.
    dialog()->setService(*service.id);
    if (dialog()->needsVariant())
        dialog()->chooseVariant(service.variants.first().id.value_or(0));
    booking::SlotPickerState *picker = dialog()->picker()->state();
    if (picker->needsResource()) {
        QVERIFY(!picker->resourceCandidates().isEmpty());
        picker->setResource(picker->resourceCandidates().first().id);
    }
    // Free times need both the slots and the days loaded; on a timeout the message prints the
    // picker state.
    const bool ready = QTest::qWaitFor([&] { return picker->slots() && !picker->slotsLoading() && !picker->daysLoading(); }, kWaitMs);
    QVERIFY2(ready, qPrintable(u"slots %1 loading %2 days %3 date %4 selection %5"_s.arg(bool(picker->slots())).arg(picker->slotsLoading()).arg(picker->daysLoading()).arg(picker->date() ? picker->date()->toString() : u"none"_s).arg(bool(dialog()->selection()))));
    QVERIFY2(!picker->slots()->isEmpty(), "no free time");
    picker->pickTime(picker->slots()->first());
    dialog()->nameField()->setText(u"手機新客"_s);
    dialog()->phoneField()->setText(u"0912345678"_s);
    // The dialog may go away after a successful submit, so it is watched through QPointer and a
    // vanished dialog counts as success.
    QPointer<booking::CreateBookingDialog> open(dialog());
    const int loadsBefore = body->loadsFinished();
    open->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!open || !open->submitting(), kWaitMs);
    QVERIFY2(!open || open->errorText().isEmpty(), open ? qPrintable(open->errorText()) : "");
    QTRY_VERIFY_WITH_TIMEOUT(body->loadsFinished() > loadsBefore, kWaitMs);
    // After the reload the chosen day holds one more active booking.
    QTRY_COMPARE(body->dayActive().size(), before + 1);
    QStringList names;
    for (const models::Booking &b : body->dayActive())
        names << b.customerName;
    QVERIFY(names.contains(u"手機新客"_s));
    // Cleanup only wipes the spare shop, so this booking is removed here by name.
    m_standin->sql(u"DELETE FROM bookings WHERE customer_name = '手機新客'"_s);
}

void TestPhoneBookings::createNeedsPermission_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<bool>("offered");
    QTest::newRow("owner") << u"spare@example.com"_s << QString() << true;
    // A staff member of another shop is not offered the create button.
    QTest::newRow("staff member") << u"chain@example.com"_s << u"小鹿親子攝影"_s << false;
}

void TestPhoneBookings::createNeedsPermission()
{
    QFETCH(QString, email);
    QFETCH(QString, shop);
    QFETCH(bool, offered);
    auto rig = signIn(email, shop.isEmpty() ? QString() : shopIdOf(shop), nullptr);
    QVERIFY(rig);
    BookingsBody body(rig->ws.get());
    body.resize(390, 780);
    body.show();
    // isVisibleTo judges against the body itself, whatever the state of the top-level window.
    QCOMPARE(body.createButton()->isVisibleTo(&body), offered);
}

void TestPhoneBookings::tabMadeOnceAndKept_data()
{
    // Rows of phone sizes, each with a "size" column.
    phonetest::phoneSizes();
}

void TestPhoneBookings::tabMadeOnceAndKept()
{
    QFETCH(QSize, size);
    // Asked for before the home shell is opened; cleanup clears it again.
    screens::HomeShell::setPhoneLayoutRequested(true);
    auto home = testsupport::openHomeShell(m_session, *m_standin, u"owner@example.com"_s, u"1"_s);
    home->resize(size);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    mobile::MobileShell *phone = home->shell()->mobileShell();
    // The bookings page is not built until its tab is first shown.
    QVERIFY(!phone->built(MobileTab::bookings));
    home->shell()->onMobileTab(MobileTab::bookings);
    auto *page = qobject_cast<mobile::MobileBookingsPage *>(phone->pageOf(MobileTab::bookings));
    QVERIFY(page);
    BookingsBody *body = page->body();
    QTRY_VERIFY_WITH_TIMEOUT(body->isVisible() && !body->loading(), kWaitMs);
    QCOMPARE(body->width(), size.width());
    // The title and the week under it do not overlap.
    mobile::MobilePageTitle *title = body->title();
    auto *text = title->findChild<QWidget *>(u"mobilePageTitleText"_s);
    auto *sub = title->findChild<QWidget *>(u"mobilePageSubtitle"_s);
    QVERIFY(text && sub && sub->isVisible());
    // The title text ends above the top of the subtitle, so the two do not overlap.
    QVERIFY(text->geometry().bottom() < sub->geometry().top());
    QVERIFY(body->createButton()->geometry().right() <= title->width());
    // Every chip has room.
    for (const mobile::DayChip *chip : body->chips())
        QVERIFY(chip->width() >= chip->minimumSizeHint().width());

    // Moves to next week so the check below can tell a kept page from a rebuilt one.
    body->nextButton()->click();
    const QDateTime chosen = body->chosenDay();
    QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
    home->shell()->onMobileTab(MobileTab::today);
    home->shell()->onMobileTab(MobileTab::bookings);
    // Switching away and back reuses the same page object and keeps its chosen day.
    QCOMPARE(phone->pageOf(MobileTab::bookings), page);
    QCOMPARE(body->chosenDay(), chosen);
    // An entry of the bookings area opened elsewhere shows the same page.
    home->shell()->go(u"dashboard.home"_s);
    // Routing to another bookings entry shows the bookings tab with the same page.
    home->shell()->go(u"bookings.calendar"_s);
    QCOMPARE(phone->shownTab(), MobileTab::bookings);
    QCOMPARE(phone->pageOf(MobileTab::bookings), page);
    // Screenshots only when the directory variable is set: today's week in light and then dark,
    // 300 ms apart for repaint, named by width and theme; the theme goes back to light afterwards
    // so later rows start in light.
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        body->todayButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!body->loading(), kWaitMs);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(300);
            QVERIFY(home->grab().save(dir + u"/phone-bookings-%1-%2.png"_s.arg(QString::number(size.width()),
                                                                                dark ? u"dark"_s : u"light"_s)));
        }
        theme::AppTheme::instance()->setDark(false, false);
    }
}

QTEST_MAIN(TestPhoneBookings)
#include "tst_phone_bookings.moc"
