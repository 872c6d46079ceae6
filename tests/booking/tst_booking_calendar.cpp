// The calendar section and the bookings page against the stand-in's salon:
// week titles, navigation, load generations, the stale banner, failing
// closures, keeping sections alive and the refresh gating; plus the grid's
// hit-testing and screenshots of the views. Runs in a zone with daylight
// saving: the calendar must look the same.
#include "booking_fixture.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "features/booking/bookings_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/calendar/booking_open_slots_dialog.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/calendar/booking_todo.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/date_picker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QLabel>
#include <QAbstractItemView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace booking;
using models::Booking;
using models::calendarDate;

namespace {

// Upper bound in milliseconds for waits on a network load or on work the server does; the display
// menu waits use a shorter 2000 ms of their own.
constexpr int kWaitMs = 20000;

// Guards a test's switches: whatever happens, the shop answers normally after.
struct SwitchReset {
    // Not owned by the guard; a test declares the guard before setting any switch.
    testsupport::StandinProcess *standin;
    // Runs on every exit from the test, including a failed QVERIFY that returns early, so a fault
    // switch never carries over into the next test function or data row.
    ~SwitchReset() { standin->removeKv(u"switches"_s); }
};

// Returns false on timeout so every caller wraps it in QVERIFY.
bool loaded(BookingCalendarTab &tab)
{
    // Either outcome counts: bookings for a success, error for a failure. A tab that already holds
    // data satisfies this at once, so it only waits for a reload if loading() is already true when
    // it is called.
    return QTest::qWaitFor([&] { return !tab.loading() && (tab.bookings() || tab.error()); }, kWaitMs);
}

// The texts a user reads in a widget: its shown labels and the rows its
// painted lists hold.
QStringList readable(QWidget *root)
{
    // Order of the result: labels first, then the titles of the empty or error states, then view
    // rows.
    QStringList out;
    // Hidden or blank labels are left out, so only text on screen is checked.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (testsupport::userCanSee(l) && !l->text().isEmpty())
            out << l->text();
    // The painted empty and error states.
    for (kit::EmptyState *e : root->findChildren<kit::EmptyState *>())
        if (testsupport::userCanSee(e))
            out << e->title();
    // Views that are hidden or have no model are skipped. Otherwise every model row is read,
    // including rows scrolled out of sight, but only column 0 and its display text.
    for (QAbstractItemView *v : root->findChildren<QAbstractItemView *>()) {
        if (!testsupport::userCanSee(v) || !v->model())
            continue;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, 0).data().toString();
    }
    // Callers join the list or search it for forbidden phrases, so duplicates do no harm.
    return out;
}

// One column of a Monday in a grid 56 px an hour, with the booking as given.
struct OneBlockGrid {
    // 01:00 UTC is 09:00 in Taipei on Monday 7 December 2026, so the single column is today.
    core::TestClock clock{QDateTime(QDate(2026, 12, 7), QTime(1, 0), Qt::UTC)};
    // The grid reads the clock for "now", so fixing it keeps every run's picture the same.
    BookingCalendarGrid grid{&clock};
    // Kept after show() so the pixel checks can read what was painted.
    QImage shot;
    // Returns false if the grid could not be shown at that width, which callers turn into a failed
    // QVERIFY.
    bool show(const Booking &b, int width)
    {
        CalendarColumn col;
        col.date = calendarDate(2026, 12, 7);
        col.title = u"一"_s;
        col.bookings = {b};
        // The range runs from 540 to 1260 minutes, that is 09:00 to 21:00, at 56 px an hour;
        // blockNamesWhole checks that 56 against the grid's geometry.
        grid.setContent({col}, 540, 1260, u"week-2026-12-07"_s, 56, 0);
        if (!testsupport::showAt(&grid, width, 700))
            return false;
        // Converted to RGB32 so that later pixel reads compare plain colours whatever format
        // grab() produced.
        shot = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return true;
    }
};

// The start is 02:00 UTC, 10:00 in Taipei, on the Monday OneBlockGrid shows. With minutes = 40 the
// block runs from 10:00 to 10:40.
Booking blockOf(const QString &name, const QString &status, int minutes)
{
    Booking b;
    // A fixed id; tests that need several distinct blocks overwrite it.
    b.id = 7;
    b.customerName = name;
    b.status = status;
    b.serviceName = u"剪髮"_s;
    b.startAt = QDateTime(QDate(2026, 12, 7), QTime(2, 0), Qt::UTC);
    b.endAt = b.startAt.addSecs(60 * minutes);
    return b;
}

// The longest run of pixels on one row of the box that stand out from the
// row's own background, sampled right of the box.
int longestInkRun(const QImage &img, const QRectF &box, int backgroundX)
{
    // Each pixel row is scanned on its own, and a run is broken by any pixel close to that row's
    // background. A strike line across a 90 px name gives a run near 90, while letters with gaps
    // give short runs.
    int best = 0;
    // The top is rounded up and the bottom down, so only rows wholly inside the box are read.
    for (int y = int(std::ceil(box.top())); y < int(box.bottom()); ++y) {
        // The background is sampled again on each row, so a block whose fill changes from top to
        // bottom does not count as ink.
        const QRgb bg = img.pixel(backgroundX, y);
        int run = 0;
        for (int x = int(box.left()); x < int(std::ceil(box.right())); ++x) {
            const QRgb c = img.pixel(x, y);
            // The distance is the sum of the red, green and blue differences. For example, a pixel
            // that differs by 12 in each channel scores 36 and counts as ink, since the limit is
            // 30.
            const int d = std::abs(qRed(c) - qRed(bg)) + std::abs(qGreen(c) - qGreen(bg)) + std::abs(qBlue(c) - qBlue(bg));
            // A pixel that does not stand out resets the run, so only unbroken stretches count.
            run = d > 30 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

// The folder sits under the current working directory and is created on first use. A failure to
// create it shows up only as the failed save in screenshots.
QString outDir()
{
    const QString dir = QDir::current().absoluteFilePath(u"calendar_shots"_s);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Relies on the SectionTest fixture for the server process m_standin, the signed-in owner m_owner
// and helpers such as startSalon, setSwitches, hostTodo and refreshCloud.
class TestBookingCalendar : public bookingtest::SectionTest
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once, init before every test function and data row, and
    // cleanupTestCase at the end. Each *_data slot supplies the rows for the slot of the same
    // name.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void weekTitles_data();
    void weekTitles();
    void navigation();
    void titleWholeAfterLoading_data();
    void titleWholeAfterLoading();
    void loadsTheSalonsWeek();
    void onlyTheLatestLoadApplies();
    void staleBanner();
    void failedClosuresStillShowBookings();
    void loadErrorBeforeAnyData();
    void failedReadIsNoAllClear_data();
    void failedReadIsNoAllClear();
    void agendaDayFollowsTheClock();
    void agendaByContentWidth_data();
    void agendaByContentWidth();
    void pushOffersTheShownDay_data();
    void pushOffersTheShownDay();
    void pushNeedsANewerWorker();
    void displayMenu();
    void gridHitTest();
    void blockNamesWhole_data();
    void blockNamesWhole();
    void inactiveNamesStruckThrough_data();
    void inactiveNamesStruckThrough();
    void deepClustersFoldIntoACount();
    void scrollingKeepsThePicture();
    void newHoursKeepTheTimeAtTop_data();
    void newHoursKeepTheTimeAtTop();
    void phoneHeaderScrolls_data();
    void phoneHeaderScrolls();
    void keepAlive();
    void refreshGating();
    void demoEventsActOnBookings();
    void fillRoute();
    void screenshots_data();
    void screenshots();

private:
    // Each call gives the test its own store. Tabs get only the raw pointer, so each test declares
    // the store before its tab, and the store is then destroyed after the tab.
    std::unique_ptr<core::BookingData> store() const { return loadedStore(); }
};

void TestBookingCalendar::initTestCase()
{
    // One server for the whole run; the empty argument list starts it with its defaults.
    startSalon({});
}

void TestBookingCalendar::cleanupTestCase()
{
    stopSalon();
}

void TestBookingCalendar::init()
{
    // Brings the seeded data back before each test, so bookings that one test changes cannot shift
    // the counts seen by the next.
    restoreSeeded();
}

void TestBookingCalendar::weekTitles_data()
{
    // Each row gives a Monday and the titles expected for its week view and its day view.
    QTest::addColumn<QDateTime>("monday");
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("day");
    // A week that crosses the new year writes the year on both ends, in numeric form.
    QTest::newRow("across the year") << calendarDate(2025, 12, 29) << u"2025/12/29 – 2026/1/4"_s
                                     << u"2025年12月29日 週一"_s;
    // A week that crosses a month names the year once and both months.
    QTest::newRow("across the month") << calendarDate(2026, 4, 27) << u"2026年4月27日 – 5月3日"_s
                                      << u"2026年4月27日 週一"_s;
    // A week inside one month names the month once and gives only a day range.
    QTest::newRow("within the month") << calendarDate(2026, 12, 7) << u"2026年12月7日 – 13日"_s
                                      << u"2026年12月7日 週一"_s;
}

void TestBookingCalendar::weekTitles()
{
    QFETCH(QDateTime, monday);
    QFETCH(QString, week);
    QFETCH(QString, day);
    // The week title is asked for with its Sunday, six days on, as the end.
    QCOMPARE(BookingCalendarTab::titleFor(CalendarMode::week, monday, models::addDays(monday, 6)), week);
    // In the day view the start and end are the same day.
    QCOMPARE(BookingCalendarTab::titleFor(CalendarMode::day, monday, monday), day);
}

void TestBookingCalendar::navigation()
{
    // Uses the store's seeded data, so the tab has something to load.
    auto data = store();
    // Wednesday 9 December 2026, 10:00 in Taipei.
    core::TestClock clock(QDateTime(QDate(2026, 12, 9), QTime(2, 0), Qt::UTC));
    // The tab is only resized, never shown; loading does not depend on being visible.
    BookingCalendarTab tab(data.get(), &clock);
    tab.resize(1200, 800);
    QVERIFY(loaded(tab));
    QCOMPARE(tab.mode(), CalendarMode::week);
    // With the clock on Wednesday 9 December, the week opens on Monday 7 December.
    QCOMPARE(tab.from(), calendarDate(2026, 12, 7));
    // The today button is enabled only when the view has moved away from the period that holds
    // today.
    QVERIFY(!tab.todayButton()->isEnabled());
    // In the week view one step moves a whole week.
    tab.go(1);
    QCOMPARE(tab.title(), u"2026年12月14日 – 20日"_s);
    QVERIFY(tab.todayButton()->isEnabled());
    // The day view keeps the anchor's weekday.
    tab.setMode(CalendarMode::day);
    // The anchor moved from Wednesday 9 to Wednesday 16 with the week step, and the day view opens
    // on it.
    QCOMPARE(tab.title(), u"2026年12月16日 週三"_s);
    QVERIFY(tab.todayButton()->isEnabled());
    // The anchor returns to today's date, not to the Monday of the week.
    tab.goToday();
    QCOMPARE(tab.anchor(), calendarDate(2026, 12, 9));
    QVERIFY(!tab.todayButton()->isEnabled());
    // In the day view one step back is one day: from Wednesday 9 to Tuesday 8.
    tab.go(-1);
    QCOMPARE(tab.title(), u"2026年12月8日 週二"_s);
    // Back in the week view the week that holds the anchor.
    tab.setMode(CalendarMode::week);
    // Tuesday 8 lies in the week of Monday 7, which holds today, so the button is disabled again.
    QCOMPARE(tab.from(), calendarDate(2026, 12, 7));
    QVERIFY(!tab.todayButton()->isEnabled());
    // The date picker: a picked day moves the week to the one that holds it.
    std::optional<kit::DatePickerOptions> asked;
    // The hook replaces the real picker dialog: it records the options it was given and answers
    // with Friday 1 January 2027 as if the user had picked it.
    kit::setDatePickerHookForTests([&](const kit::DatePickerOptions &o) -> std::optional<QDate> {
        asked = o;
        return QDate(2027, 1, 1);
    });
    // Clears the hook on every exit, so no later test sees the fake picker.
    const auto restore = qScopeGuard([] { kit::setDatePickerHookForTests({}); });
    tab.pickDate();
    QVERIFY(asked);
    QCOMPARE(asked->help, u"跳到日期"_s);
    // The picker opens on the current anchor, 8 December, not on today.
    QCOMPARE(asked->initial, QDate(2026, 12, 8));
    QCOMPARE(asked->first, QDate(2020, 1, 1));
    QCOMPARE(asked->last, QDate(2100, 1, 1));
    QCOMPARE(asked->today, QDate(2026, 12, 9));
    // The week holding Friday 1 January 2027 runs from Monday 28 December to Sunday 3 January. It
    // crosses the year, so the title uses the numeric form.
    QCOMPARE(tab.title(), u"2026/12/28 – 2027/1/3"_s);
    QCOMPARE(tab.mode(), CalendarMode::week);
    // The jump started a load for the new week, and the test waits for it to finish before the tab
    // is destroyed.
    QVERIFY(loaded(tab));
}

void TestBookingCalendar::titleWholeAfterLoading_data()
{
    QTest::addColumn<int>("width");
    // One row for each width in testsupport::kUserWidths.
    for (int w : testsupport::kUserWidths)
        QTest::addRow("%d", w) << w;
}

// While a week loads a spinner stands beside the title and the title makes
// room for it; once loaded, what the screen shows of the title is what the
// title paints now (not the shortened title of the busy state).
void TestBookingCalendar::titleWholeAfterLoading()
{
    QFETCH(int, width);
    auto data = store();
    core::TestClock clock(QDateTime(QDate(2026, 12, 9), QTime(2, 0), Qt::UTC));
    BookingCalendarTab tab(data.get(), &clock);
    QVERIFY(testsupport::showAt(&tab, width, 800));
    QVERIFY(loaded(tab));
    // Both buttons are found by object name, the way a user-facing test would locate them.
    auto *title = tab.findChild<QAbstractButton *>(u"calendarTitle"_s);
    auto *next = tab.findChild<QAbstractButton *>(u"calendarNext"_s);
    QVERIFY(title && next);
    // The first image is read from the screen, which is what the user sees; the second is a fresh
    // paint. They match only if nothing from the busy state's narrower title is left on screen.
    const auto shownAsPainted = [&] {
        QWidget *win = title->window();
        const QRect r(title->mapTo(win, QPoint(0, 0)), title->size());
        const QImage shown = win->screen()->grabWindow(win->winId(), r.x(), r.y(), r.width(), r.height()).toImage();
        const QImage painted = win->grab(r).toImage();
        return shown.convertToFormat(QImage::Format_RGB32) == painted.convertToFormat(QImage::Format_RGB32);
    };
    // Three steps, so each one goes through a busy state and back.
    for (int i = 0; i < 3; ++i) {
        testsupport::click(next);
        QVERIFY(loaded(tab));
        // The button carries the full title text.
        QCOMPARE(title->text(), tab.title());
        // QTRY gives the window system time to put the last paint on screen.
        QTRY_VERIFY(shownAsPainted());
    }
}

void TestBookingCalendar::loadsTheSalonsWeek()
{
    auto data = store();
    // Built without a clock, so the tab opens on whatever week the default clock gives.
    BookingCalendarTab tab(data.get());
    tab.resize(1400, 900);
    tab.show();
    QVERIFY(loaded(tab));
    QVERIFY(!tab.error());
    QVERIFY(!tab.bookings()->isEmpty());
    // Every booking loaded starts on a date within the shown range, both ends included.
    for (const Booking &b : *tab.bookings())
        QVERIFY(b.start().date() >= tab.from().date() && b.start().date() <= tab.to().date());
    // Today's pending booking waits in the queue.
    QVERIFY(!tab.pending().isEmpty());
    for (const Booking &b : tab.pending())
        QCOMPARE(b.status, u"pending"_s);
    // Filled from the seeded data for the current day.
    QVERIFY(!tab.today().isEmpty());
    // The week view has one column for each day.
    QCOMPARE(tab.grid()->columns().size(), 7);
    // Cancelled ones stay out until asked for.
    const auto inactive = [&] {
        const QList<Booking> shown = tab.shownBookings();
        return std::count_if(shown.begin(), shown.end(), [](const Booking &b) { return b.isInactive(); });
    };
    // By default no inactive booking is drawn.
    QCOMPARE(inactive(), 0);
    tab.setShowInactive(true);
    // With inactive bookings shown, every loaded booking is drawn.
    QCOMPARE(tab.shownBookings().size(), tab.bookings()->size());
    // The legend gains the cancelled status once inactive bookings are on screen.
    QVERIFY(tab.legendStatuses().contains(u"cancelled"_s));
}

void TestBookingCalendar::onlyTheLatestLoadApplies()
{
    // The single route whose answers this test holds back and releases.
    const QString route = u"/v1/bookings"_s;
    auto data = store();
    BookingCalendarTab tab(data.get());
    tab.resize(1200, 800);
    QVERIFY(loaded(tab));
    // The next week's load waits for one of its answers; the week after it
    // comes at once.
    QVERIFY(m_standin->holdNext(route));
    tab.go(1);
    // The generation of the load whose answer is being held.
    const int heldGen = tab.loadGeneration();
    // Waits until the server really is holding that answer, so the next step overtakes a load that
    // is still in flight.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // A second step starts a newer load while the first is still unanswered.
    tab.go(1);
    QVERIFY(tab.loadGeneration() > heldGen);
    // The range of the newer load, two weeks ahead; every later check compares against it.
    const QDateTime shownFrom = tab.from();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.loading(), kWaitMs);
    // True when every loaded booking falls within the seven days of the newer week.
    const auto inRange = [&] {
        return std::all_of(tab.bookings()->begin(), tab.bookings()->end(), [&](const Booking &b) {
            return b.start().date() >= shownFrom.date() && b.start().date() <= models::addDays(shownFrom, 6).date();
        });
    };
    QVERIFY(!tab.bookings()->isEmpty());
    QVERIFY(inRange());
    // The held answer of the week before arrives now and is dropped.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // Neither loading nor the bookings change because of the late answer.
    QVERIFY(!tab.loading());
    QVERIFY(inRange());
}

void TestBookingCalendar::staleBanner()
{
    // Declared before the fault switch, so the switch is removed on every exit.
    SwitchReset reset{m_standin.get()};
    auto data = store();
    BookingCalendarTab tab(data.get());
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(loaded(tab));
    // The row count before the failed reload, to prove it survives the failure.
    const qsizetype rows = tab.bookings()->size();
    QVERIFY(!tab.staleBanner()->isVisible());
    // From now on the bookings route answers with an HTML error page and status 500.
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    // A silent reload on the pulse fails: the rows stay under the banner.
    data->catalogue().touch(core::CatalogueKind::bookings);
    QVERIFY(QTest::qWaitFor([&] { return tab.error().has_value() && !tab.loading(); }, kWaitMs));
    // A failed silent reload keeps the last good rows.
    QCOMPARE(tab.bookings()->size(), rows);
    QVERIFY(tab.staleBanner()->isVisible());
    QVERIFY2(tab.staleText().startsWith(u"無法更新："_s), qPrintable(tab.staleText()));
    // The prefix is five characters long, so a longer text proves a reason follows it.
    QVERIFY(tab.staleText().size() > 5);
    // A silent reload keeps the banner while it runs; success removes it.
    setSwitches("{}");
    data->catalogue().touch(core::CatalogueKind::bookings);
    // Checked right after the pulse, while the new reload is still running.
    QVERIFY(tab.staleBanner()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !tab.error() && !tab.loading(); }, kWaitMs));
    QVERIFY(!tab.staleBanner()->isVisible());
}

void TestBookingCalendar::failedClosuresStillShowBookings()
{
    SwitchReset reset{m_standin.get()};
    // Only the closures route fails. The switch is set before the store exists, so even the first
    // load meets the fault.
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/closures"}})");
    auto data = store();
    BookingCalendarTab tab(data.get());
    tab.resize(1200, 800);
    QVERIFY(loaded(tab));
    // A failure on closures alone does not count as a load error.
    QVERIFY(!tab.error());
    QVERIFY(!tab.bookings()->isEmpty());
    // The closures come back empty while the bookings still show.
    QVERIFY(tab.closures().isEmpty());
}

void TestBookingCalendar::loadErrorBeforeAnyData()
{
    SwitchReset reset{m_standin.get()};
    // Set before the store and tab exist, so the very first load fails.
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    auto data = store();
    BookingCalendarTab tab(data.get());
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(loaded(tab));
    // bookings() is an empty optional here, meaning nothing was ever read, which differs from an
    // empty list.
    QVERIFY(!tab.bookings());
    QVERIFY(tab.error());
    // With no earlier data the full error view shows instead of the banner.
    QVERIFY(tab.errorView() && tab.errorView()->isVisible());
    // The stale banner appears only when there are old rows to keep.
    QVERIFY(!tab.staleBanner()->isVisible());
}

void TestBookingCalendar::failedReadIsNoAllClear_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("todo");
    // Each width gets a different to-do widget, found by the object name in the second column.
    QTest::newRow("panel, 1440") << 1440 << u"bookingAgendaPanel"_s;
    QTest::newRow("bar, 800") << 800 << u"bookingTodoBar"_s;
    QTest::newRow("phone bar, 560") << 560 << u"bookingTodoBarPhone"_s;
}

// With the bookings unreadable the to-do beside the card must not say that
// nothing waits, nor count zeros; it says it could not read and offers a retry.
void TestBookingCalendar::failedReadIsNoAllClear()
{
    QFETCH(int, width);
    QFETCH(QString, todo);
    SwitchReset reset{m_standin.get()};
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    auto data = store();
    BookingCalendarTab tab(data.get());
    // Places the to-do next to the tab, as the page would.
    hostTodo(&tab, data.get());
    QVERIFY(testsupport::showAt(&tab, width, 860));
    QVERIFY(loaded(tab));
    QVERIFY(tab.error());
    QWidget *host = nullptr;
    // The assignment inside QTRY_VERIFY keeps retrying until the named widget exists and is
    // visible, and sets host as it goes.
    QTRY_VERIFY((host = tab.findChild<QWidget *>(todo)) && testsupport::userCanSee(host));
    // Collects every text a user could read in the to-do.
    const QStringList shown = readable(host);
    for (const QString &t : shown) {
        // No all-clear message, and no zero count that would imply an all-clear.
        QVERIFY2(!t.contains(u"沒有需要確認"_s), qPrintable(t));
        QVERIFY2(t != u"0"_s && !t.contains(u"待確認 0"_s), qPrintable(t));
    }
    // The texts are joined with '|' so a failure message shows all of them at once.
    QVERIFY2(shown.join(u'|').contains(u"無法"_s), qPrintable(shown.join(u'|')));
    // The retry beside it reads again.
    QAbstractButton *retry = nullptr;
    // If several visible buttons mention a retry, the last one found is the one clicked.
    for (QAbstractButton *b : host->findChildren<QAbstractButton *>())
        if (testsupport::userCanSee(b) && b->text().contains(u"重試"_s))
            retry = b;
    QVERIFY(retry);
    // The fault is cleared before the click, so the retry can succeed.
    setSwitches("{}");
    testsupport::click(retry);
    // has_value means a real list arrived, even an empty one.
    QVERIFY(QTest::qWaitFor([&] { return tab.bookings().has_value() && !tab.loading(); }, kWaitMs));
    // The to-do updates after the tab, so QTRY waits for the failure text to go.
    QTRY_VERIFY(!readable(host).join(u'|').contains(u"無法"_s));
}

void TestBookingCalendar::agendaDayFollowsTheClock()
{
    auto data = store();
    // 23:59 on Wednesday 9 December 2026 in Taipei.
    core::TestClock clock(QDateTime(QDate(2026, 12, 9), QTime(15, 59), Qt::UTC));
    BookingCalendarTab tab(data.get(), &clock);
    hostTodo(&tab, data.get());
    QVERIFY(testsupport::showAt(&tab, 1440, 860));
    QVERIFY(loaded(tab));
    // The date label of the agenda panel, found by object name.
    auto *date = tab.findChild<QLabel *>(u"bookingAgendaDate"_s);
    QVERIFY(date);
    QCOMPARE(date->text(), fmtDateWithWeekday(calendarDate(2026, 12, 9)));
    // Past midnight the page's refresh brings the new day.
    clock.advance(120);
    // The clock moving alone does not change the label; the refresh that the catalogue pulse
    // triggers is what picks up the new day.
    data->catalogue().touch(core::CatalogueKind::bookings);
    // Old data may satisfy loaded() at once, so the QTRY_COMPARE below is what waits for the new
    // date.
    QVERIFY(loaded(tab));
    QTRY_COMPARE(date->text(), fmtDateWithWeekday(calendarDate(2026, 12, 10)));
}

void TestBookingCalendar::agendaByContentWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("panel");
    // The row names give a content width of 1060 for a 1124 px window, so the insets take 64 px. A
    // 1100 px window then leaves about 1036 px, too little for the panel.
    QTest::newRow("1440") << 1440 << true;
    QTest::newRow("1124: the content is 1060") << 1124 << true;
    QTest::newRow("1100: the content is narrower") << 1100 << false;
    QTest::newRow("1060") << 1060 << false;
    QTest::newRow("800") << 800 << false;
}

// The panel stands beside the card once the content (inside the insets) has
// room for it; below, the to-do bar.
void TestBookingCalendar::agendaByContentWidth()
{
    QFETCH(int, width);
    QFETCH(bool, panel);
    auto data = store();
    BookingCalendarTab tab(data.get());
    hostTodo(&tab, data.get());
    QVERIFY(testsupport::showAt(&tab, width, 860));
    QVERIFY(loaded(tab));
    // QTRY because the layout settles on its form only after the widget is shown.
    QTRY_COMPARE(tab.agendaSlot()->isVisible(), panel);
    // Exactly one of the panel and the to-do bar is visible.
    QCOMPARE(tab.todoSlot()->isVisible(), !panel);
}

void TestBookingCalendar::pushOffersTheShownDay_data()
{
    QTest::addColumn<bool>("day");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QDate>("offered");
    // Wednesday 9 December 2026 is today.
    QTest::newRow("this week: today") << false << 0 << QDate(2026, 12, 9);
    // In a future week the offer is the week's first day.
    QTest::newRow("next week: its Monday") << false << 1 << QDate(2026, 12, 14);
    // A past week offers today instead of one of its own days.
    QTest::newRow("last week: today, not a past day") << false << -1 << QDate(2026, 12, 9);
    // Two day steps from Wednesday 9 reach Friday 11.
    QTest::newRow("the day shown") << true << 2 << QDate(2026, 12, 11);
    // One day back reaches Tuesday 8, which is past, so today is offered.
    QTest::newRow("a past day shown: today") << true << -1 << QDate(2026, 12, 9);
}

// 推播空檔 offers the day the calendar shows, says so in its tooltip and
// opens the announcement on it.
void TestBookingCalendar::pushOffersTheShownDay()
{
    QFETCH(bool, day);
    QFETCH(int, steps);
    QFETCH(QDate, offered);
    auto data = store();
    core::TestClock clock(QDateTime(QDate(2026, 12, 9), QTime(2, 0), Qt::UTC));
    BookingCalendarTab tab(data.get(), &clock);
    QVERIFY(testsupport::showAt(&tab, 1440, 860));
    QVERIFY(loaded(tab));
    if (day) {
        // Segment 1 of the mode switch is the day view, as the mode check below confirms.
        auto *modes = tab.findChild<kit::SegmentedControl *>(u"calendarModeSwitch"_s);
        // The click goes to the segment's centre, the way a user would click it.
        testsupport::click(modes, modes->segmentRect(1).center());
    }
    // Positive or zero steps use Next; with zero steps the loop does not run at all.
    QAbstractButton *step = tab.findChild<QAbstractButton *>(steps < 0 ? u"calendarPrev"_s : u"calendarNext"_s);
    for (int i = 0; i < std::abs(steps); ++i)
        testsupport::click(step);
    // Waits for the load the last step started.
    QVERIFY(loaded(tab));
    QCOMPARE(tab.mode(), day ? CalendarMode::day : CalendarMode::week);
    QAbstractButton *push = tab.pushButton();
    QVERIFY(testsupport::userCanSee(push));
    QVERIFY(push->isEnabled());
    // The formatter takes a calendar date-time, so the offered QDate is rebuilt into one.
    const QDateTime at = calendarDate(offered.year(), offered.month(), offered.day());
    // The tooltip names the offered day with its weekday.
    QCOMPARE(push->toolTip(), u"把 "_s + fmtMonthDayWithWeekday(at) + u" 還有空位的時段推給顧客"_s);
    testsupport::click(push);
    OpenSlotsPushDialog *dialog = nullptr;
    // Scans every widget for a visible push dialog and keeps the one found in dialog. It resets
    // dialog to null when none is found, so no stale pointer outlives a miss.
    const auto shownDialog = [&] {
        for (QWidget *w : QApplication::allWidgets())
            if ((dialog = qobject_cast<OpenSlotsPushDialog *>(w)) && w->isVisible())
                return true;
        dialog = nullptr;
        return false;
    };
    QTRY_VERIFY(shownDialog());
    QCOMPARE(dialog->date(), offered);
    // Closes the dialog's window so it does not stay open into the next data row.
    dialog->window()->close();
}

// An older Worker cannot announce: the button stays, greyed, and says why.
void TestBookingCalendar::pushNeedsANewerWorker()
{
    // Removes the status key and rereads the cloud state on every exit, so later tests see the
    // default version again.
    const auto back = qScopeGuard([this] {
        m_standin->removeKv(u"status"_s);
        refreshCloud();
    });
    // The server now reports 0.8.5, older than the 0.9.0 the tooltip asks for.
    QVERIFY(m_standin->setKv(u"status"_s, R"({"version":"0.8.5"})"));
    // Makes the client read the changed status before the store is built.
    refreshCloud();
    auto data = store();
    // Shows that the store took in the older server state before the tab is built.
    QVERIFY(!data->hasCombinationPricing());
    BookingCalendarTab tab(data.get());
    QVERIFY(testsupport::showAt(&tab, 1060, 860));
    QVERIFY(loaded(tab));
    QAbstractButton *push = tab.pushButton();
    QVERIFY(testsupport::userCanSee(push));
    QVERIFY(!push->isEnabled());
    // The disabled button explains in its tooltip which version it needs.
    QCOMPARE(push->toolTip(), u"需要先把雲端客服更新到 0.9.0"_s);
    // A click on the disabled button must open nothing.
    testsupport::click(push);
    // A short pause to give any dialog the click might open a chance to appear.
    QTest::qWait(100);
    // No push dialog may be visible afterwards.
    for (QWidget *w : QApplication::allWidgets())
        QVERIFY(!qobject_cast<OpenSlotsPushDialog *>(w) || !w->isVisible());
}

void TestBookingCalendar::displayMenu()
{
    auto data = store();
    BookingCalendarTab tab(data.get());
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(loaded(tab));
    // The salon has staff, a room and a seat: the type items show for the owner.
    QVERIFY(tab.resourceTypes().size() >= 2);
    // Clicking the display button opens the menu; it is then polled for up to 2 s.
    QTest::mouseClick(tab.findChild<QWidget *>(u"calendarDisplay"_s), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return tab.displayMenu()->isVisible(); }, 2000));
    QStringList items;
    // Separators are recorded as a dash so the order of the items stays readable.
    for (QAction *a : tab.displayMenu()->actions())
        items << (a->isSeparator() ? u"—"_s : a->text());
    QCOMPARE(items.first(), u"顯示已取消／拒絕／逾期"_s);
    QVERIFY(items.contains(u"日檢視顯示的資源"_s));
    QVERIFY(items.contains(u"全部"_s));
    QVERIFY(items.contains(u"人員"_s));
    tab.displayMenu()->close();
    auto *display = tab.findChild<QAbstractButton *>(u"calendarDisplay"_s);
    // The button's label changes while any filter is active.
    QCOMPARE(display->text(), u"顯示"_s);
    tab.setShowInactive(true);
    QCOMPARE(display->text(), u"篩選中"_s);
    // The dot on the button marks an active filter.
    QVERIFY(display->findChild<QWidget *>(u"calendarFilterDot"_s)->isVisible());
    // Back to the default before the type check.
    tab.setShowInactive(false);
    // A type filter narrows the day view's columns and loads nothing.
    tab.setMode(CalendarMode::day);
    QVERIFY(loaded(tab));
    // Generation before the filter, to show that the filter starts no load.
    const int gen = tab.loadGeneration();
    tab.setTypeFilter(models::ResourceType::staff);
    // The generation is unchanged, so the filter works on data already loaded.
    QCOMPARE(tab.loadGeneration(), gen);
    // Each remaining column is either a resource with its colour or a placeholder column whose
    // title starts with the "no" text.
    for (const CalendarColumn &c : tab.grid()->columns())
        QVERIFY2(c.colour.has_value() || c.title.startsWith(u"沒有"_s), qPrintable(c.title));
}

void TestBookingCalendar::gridHitTest()
{
    // Monday 7 December 2026, 09:00 in Taipei: today in view.
    core::TestClock clock(QDateTime(QDate(2026, 12, 7), QTime(1, 0), Qt::UTC));
    // A bare grid, without a tab, so the test controls the exact content.
    BookingCalendarGrid grid(&clock);
    grid.resize(800, 700);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Turns a Taipei wall-clock time on Monday plus day into UTC by subtracting eight hours; for
    // example, at(0, 10, 0) is 02:00 UTC on 7 December.
    const auto at = [](int day, int h, int m) {
        return QDateTime(QDate(2026, 12, 7 + day), QTime(h, m), Qt::UTC).addSecs(-8 * 3600);
    };
    Booking a;
    a.id = 1;
    a.customerName = u"王小明"_s;
    a.status = u"confirmed"_s;
    // a runs from 10:00 to 12:00 and b from 10:30 to 11:00. They overlap, so the grid puts them in
    // two lanes.
    a.startAt = at(0, 10, 0);
    a.endAt = at(0, 12, 0);
    Booking b = a;
    b.id = 2;
    b.startAt = at(0, 10, 30);
    b.endAt = at(0, 11, 0);
    CalendarColumn col;
    col.date = calendarDate(2026, 12, 7);
    col.title = u"小美"_s;
    col.bookings = {a, b};
    // A second column with no bookings, used for the empty hit test.
    CalendarColumn other;
    other.date = col.date;
    other.title = u"小華"_s;
    QList<qint64> opened;
    // Each booking the grid opens adds its id, so the clicks can be counted.
    grid.setOpenBooking([&](const Booking &x) { opened << x.id; });
    // Range 09:00 to 21:00 at 64 px an hour.
    grid.setContent({col, other}, 540, 1260, u"day-2026-12-07"_s, 64, 0);
    // The empty column places nothing, so only the two bookings are placed.
    QCOMPARE(grid.placed().size(), 2);
    // Two lanes: each block (W − 8) ÷ 2 − 3 wide.
    const double w = grid.columnWidth();
    // For example, with W = 300 the block is (300 − 8) ÷ 2 − 3 = 143 px wide.
    QCOMPARE(grid.placed()[0].rect.width(), (w - 8) / 2 - 3);
    // Opened scrolled to 08:00 (now − 60 min, before the grid's start: the top).
    QCOMPARE(grid.verticalBar()->value(), 0);
    // For each placed block, the hit test at its centre returns the same booking that the
    // placement points to by column and index, and a click there opens it.
    for (const auto &p : grid.placed()) {
        const QPoint c = grid.blockRectInWidget(p).center();
        QCOMPARE(grid.bookingAt(c)->id, grid.columns()[p.column].bookings[p.booking].id);
        QTest::mouseClick(&grid, Qt::LeftButton, {}, c);
    }
    QCOMPARE(opened.size(), 2);
    // Nothing under an empty part of the grid.
    const QPoint empty(int(GridGeometry::kGutter + w * 1.5), grid.headerHeight() + 40);
    QVERIFY(!grid.bookingAt(empty));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, empty);
    QCOMPARE(opened.size(), 2);
    // The tooltip text.
    a.quantity = 2;
    a.code = u"BK01001"_s;
    a.customerConfirmedAt = a.startAt;
    a.serviceName = u"剪髮"_s;
    a.resourceName = u"小美"_s;
    // A static function, so the tooltip text is checked without hovering.
    QCOMPARE(BookingCalendarGrid::tooltipOf(a),
             u"<b>王小明・2 位</b><br>12/7（一） 10:00–12:00<br>剪髮・小美・2 位<br>已確認・BK01001<br>✓ 顧客已確認會到"_s);
}

void TestBookingCalendar::blockNamesWhole_data()
{
    // At 56 px an hour a 30-minute block is 28 px high and a 120-minute block is 112 px.
    QTest::addColumn<int>("minutes");
    // From 30 minutes: a shorter block has the least height, one line.
    for (int m : {30, 35, 40, 45, 50, 60, 75, 90, 120})
        QTest::addRow("%d min", m) << m;
}

// Whatever a block's height, its name line lies inside the block: the
// two-line form only where both lines fit (40 minutes at 56 px an hour, a
// 30-minute service with its 10-minute buffer, once cut the name in half).
void TestBookingCalendar::blockNamesWhole()
{
    QFETCH(int, minutes);
    OneBlockGrid g;
    // Uses the OneBlockGrid at a width of 1060 px.
    QVERIFY(g.show(blockOf(u"王雅婷"_s, u"confirmed"_s, minutes), 1060));
    // Confirms the scale that the heights in the data rows assume.
    QCOMPARE(g.grid.geometry().hourHeight, 56.0);
    // Where the grid put the name of placed block 0, along with the block's content box.
    const auto shown = g.grid.shownName(0);
    QVERIFY(shown);
    QVERIFY2(shown->text.contains(u"王雅婷"_s), qPrintable(shown->text));
    // Half a pixel of slack allows for rounding in the layout.
    QVERIFY2(shown->name.top() >= shown->content.top() - 0.5 && shown->name.bottom() <= shown->content.bottom() + 0.5,
             qPrintable(u"name %1–%2 in content %3–%4"_s.arg(shown->name.top()).arg(shown->name.bottom())
                            .arg(shown->content.top()).arg(shown->content.bottom())));
}

void TestBookingCalendar::inactiveNamesStruckThrough_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("struck");
    // Four statuses in each theme; confirmed is the control row that must not be struck through.
    for (bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        QTest::addRow("cancelled, %s", theme) << u"cancelled"_s << dark << true;
        QTest::addRow("rejected, %s", theme) << u"rejected"_s << dark << true;
        QTest::addRow("expired, %s", theme) << u"expired"_s << dark << true;
        QTest::addRow("confirmed, %s", theme) << u"confirmed"_s << dark << false;
    }
}

// A cancelled, rejected or expired booking's name is struck through on the
// calendar: a line runs across the whole name, over the gaps between words.
void TestBookingCalendar::inactiveNamesStruckThrough()
{
    QFETCH(QString, status);
    QFETCH(bool, dark);
    QFETCH(bool, struck);
    // Switches the theme before the grid is built, so the grid paints in it.
    theme::AppTheme::instance()->setDark(dark, false);
    // Returns to the light theme on every exit.
    const auto lightAgain = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    OneBlockGrid g;
    // A Latin name with spaces, so plain text leaves gaps that break any run of ink and only a
    // strike line gives a long one.
    QVERIFY(g.show(blockOf(u"Lin Ya Ting"_s, status, 60), 500));
    const auto shown = g.grid.shownName(0);
    QVERIFY(shown);
    // Leaves room right of the name, so the background sample 2 px inside the content's right edge
    // is clear of ink.
    QVERIFY(shown->name.right() + 4 < shown->content.right());
    // Measures the longest unbroken run of ink inside the name's box.
    const int run = longestInkRun(g.shot, shown->name, int(shown->content.right()) - 2);
    const double width = shown->name.width();
    // For a name 80 px wide, a struck-through name needs a run of at least 72 px, while an
    // unstruck one must stay under 48 px.
    if (struck)
        QVERIFY2(run >= 0.9 * width, qPrintable(u"a run of %1 over a name %2 wide"_s.arg(run).arg(width)));
    else
        QVERIFY2(run < 0.6 * width, qPrintable(u"a run of %1 over a name %2 wide"_s.arg(run).arg(width)));
}

// Nine requests at one time in a week's day: no lane narrower than a
// readable one; the ones that find none show as one "+N" that opens the day.
void TestBookingCalendar::deepClustersFoldIntoACount()
{
    core::TestClock clock(QDateTime(QDate(2026, 12, 7), QTime(1, 0), Qt::UTC));
    BookingCalendarGrid grid(&clock);
    QList<CalendarColumn> columns;
    // Stays −1 until a column's header action runs.
    int opened = -1;
    for (int d = 0; d < 7; ++d) {
        CalendarColumn col;
        col.date = calendarDate(2026, 12, 7 + d);
        col.title = u"週"_s;
        // Each action records its own column index, captured by value.
        col.headerAction = [&opened, d] { opened = d; };
        columns << col;
    }
    // Nine bookings with ids 100 to 108, all from 10:00 to 11:00 on Monday, so they fall in one
    // cluster.
    for (int i = 0; i < 9; ++i) {
        Booking b = blockOf(u"顧客%1"_s.arg(i), u"pending"_s, 60);
        b.id = 100 + i;
        columns[0].bookings << b;
    }
    grid.setContent(columns, 540, 1260, u"week-2026-12-07"_s, 56, 0);
    QVERIFY(testsupport::showAt(&grid, 1060, 700));
    QList<int> inFirst;
    for (int i = 0; i < grid.placed().size(); ++i)
        if (grid.placed()[i].column == 0)
            inFirst << i;
    // The number of lanes of at least kLeastLane width that fit in the column after 8 px of
    // padding. For example, a 130 px column with lanes of 40 px would fit int(122 ÷ 40) = 3.
    const int fit = int((grid.columnWidth() - 8) / BookingCalendarGrid::kLeastLane);
    // The bounds make sure some lanes show and some bookings must be folded into the count.
    QVERIFY(fit >= 2 && fit < 9);
    // The first column places exactly as many blocks as lanes fit.
    QCOMPARE(inFirst.size(), fit);
    int shownBookings = 0;
    int more = -1;
    for (const int i : inFirst) {
        // The 3 px is the gap taken from each lane.
        QVERIFY2(grid.placed()[i].rect.width() >= BookingCalendarGrid::kLeastLane - 3,
                 qPrintable(QString::number(grid.placed()[i].rect.width())));
        if (grid.moreText(i).isEmpty())
            ++shownBookings;
        else
            more = i;
    }
    // One lane holds the count, so one fewer booking shows.
    QCOMPARE(shownBookings, fit - 1);
    QVERIFY(more >= 0);
    // With fit = 3, two bookings show and the count reads "+7".
    QCOMPARE(grid.moreText(more), u"+"_s + QString::number(9 - (fit - 1)));
    // The count opens the day, where the bookings have their own columns.
    const QPoint at = grid.blockRectInWidget(grid.placed()[more]).center();
    // The count is no booking, so the hit test finds none there.
    QVERIFY(!grid.bookingAt(at));
    testsupport::click(&grid, at);
    // A click on the count runs column 0's header action, the one that opens that day.
    QCOMPARE(opened, 0);
}

void TestBookingCalendar::newHoursKeepTheTimeAtTop_data()
{
    QTest::addColumn<int>("notches");  // the member's wheel before the new hours; 0: none
    QTest::newRow("the week's hours come after its bookings") << 0;
    QTest::newRow("the member's place") << -2;
}

void TestBookingCalendar::newHoursKeepTheTimeAtTop()
{
    // The first content of a week can come with the hours still unknown (from
    // 9:00); when the opening hours arrive the range starts at 10:00. The
    // 10:00 booking the first scroll put near the top must not go under the
    // header, and a place the member scrolled to stays.
    QFETCH(int, notches);
    OneBlockGrid g;
    // Moves "now" into the week before, so nothing pulls the scroll toward a now line.
    g.clock.setNow(QDateTime(QDate(2026, 12, 1), QTime(1, 0), Qt::UTC));  // another week: no now line to scroll to
    Booking b = blockOf(u"黃志明"_s, u"confirmed"_s, 70);
    // The booking starts at 10:00 in Taipei and lasts 70 minutes.
    b.startAt = QDateTime(QDate(2026, 12, 7), QTime(2, 0), Qt::UTC);  // 10:00 in Taipei
    b.endAt = b.startAt.addSecs(70 * 60);
    // First shown with the range starting at 09:00.
    QVERIFY(g.show(b, 800));
    // A shorter grid, so there is room to scroll.
    g.grid.resize(800, 400);
    QTRY_VERIFY(g.grid.verticalBar()->value() > 0);  // 9:30 at the top
    if (notches) {
        // The scroll position before the wheel, to prove that the wheel moved it down.
        const int was = g.grid.verticalBar()->value();
        // Two notches downward; the checks below require the bar value to rise.
        testsupport::wheel(&g.grid, notches);
        QVERIFY(g.grid.verticalBar()->value() > was);
        // Not at the bottom, so the position can be kept after the range changes.
        QVERIFY(g.grid.verticalBar()->value() < g.grid.verticalBar()->maximum());
    }
    const GridGeometry before = g.grid.geometry();
    // The time at the top in minutes. For example, a bar value of 28 at 56 px an hour from 540
    // gives 540 + 28 × 60 ÷ 56 = 570, that is 09:30.
    const double top = before.startMin + g.grid.verticalBar()->value() * 60.0 / before.hourHeight;
    CalendarColumn col;
    col.date = calendarDate(2026, 12, 7);
    col.title = u"一"_s;
    col.bookings = {b};
    // Same booking, but the range now starts at 600, that is 10:00.
    g.grid.setContent({col}, 600, 1260, u"week-2026-12-07"_s, 56, 0);
    // Lets the grid apply the new content and its scroll position.
    QCoreApplication::processEvents();
    const GridGeometry after = g.grid.geometry();
    const double shownTop = after.startMin + g.grid.verticalBar()->value() * 60.0 / after.hourHeight;
    // Times before 10:00 are gone, so the expected top is the later of the old top and 600. A top
    // of 570 becomes 600, while a scrolled-down top stays where it was. A minute and a half of
    // slack allows for rounding.
    QVERIFY2(std::abs(shownTop - std::max(top, 600.0)) < 1.5,
             qPrintable(u"top %1 before, %2 after"_s.arg(top).arg(shownTop)));
    // Without the wheel the old top of 09:30 is clamped to the new start, so the bar sits at 0.
    if (!notches)
        QCOMPARE(g.grid.verticalBar()->value(), 0);
}

void TestBookingCalendar::scrollingKeepsThePicture()
{
    // A scroll step moves what is on screen and paints only the strip that
    // comes into view: the window must then show what painting it all shows.
    core::TestClock clock(QDateTime(QDate(2026, 12, 7), QTime(3, 7), Qt::UTC));
    BookingCalendarGrid grid(&clock);
    grid.resize(700, 420);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Turns a Taipei wall-clock time on 7 December into UTC.
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 12, 7), QTime(h, m), Qt::UTC).addSecs(-8 * 3600); };
    QList<CalendarColumn> columns;
    // Six columns are too wide for 700 px, so the grid scrolls sideways as well.
    for (int c = 0; c < 6; ++c) {
        CalendarColumn col;
        col.date = calendarDate(2026, 12, 7);
        col.title = u"設計師 "_s + QString::number(c);
        // Open from 10:00 to 18:00.
        col.openRanges = {{600, 1080}};
        // A one-hour block that starts at 12:00 in column 0 and moves 30 minutes later in each
        // following column.
        col.blocks = {{720 + 30 * c, 780 + 30 * c, u"休假"_s}};
        for (int i = 0; i < 4; ++i) {
            Booking b;
            b.id = c * 10 + i;
            b.customerName = u"顧客"_s + QString::number(b.id);
            b.status = i % 2 ? u"pending"_s : u"confirmed"_s;
            // Odd columns start an hour later and each column is offset by 10·c minutes. Durations
            // grow by 35 minutes: column 1, i = 1 runs from 12:10 for 75 minutes.
            b.startAt = at(9 + 2 * i + c % 2, 10 * c);
            b.endAt = b.startAt.addSecs(60 * (40 + 35 * i));
            col.bookings << b;
        }
        columns << col;
    }
    // Range 08:00 to 21:00 at 64 px an hour.
    grid.setContent(columns, 480, 1260, u"day-2026-12-07"_s, 64, 168);
    // Both bars must be able to move, or the scroll steps would test nothing.
    QVERIFY(grid.horizontalBar()->maximum() > 0);
    QVERIFY(grid.verticalBar()->maximum() > 0);
    const auto screen = [&] {
        // Delivers pending update requests so the grab sees the paint that the scroll triggered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return grid.screen()->grabWindow(grid.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // A first grab lets the initial paint reach the screen before any comparison.
    screen();
    // Uneven steps both ways, so the half-hour dashes and the hatching must
    // follow the columns.
    const QList<std::pair<Qt::Orientation, int>> steps = {
        {Qt::Vertical, 37}, {Qt::Horizontal, 53}, {Qt::Vertical, 61}, {Qt::Horizontal, 29}, {Qt::Vertical, -45},
        {Qt::Horizontal, -31}};
    for (const auto &step : steps) {
        QScrollBar *bar = step.first == Qt::Vertical ? grid.verticalBar() : grid.horizontalBar();
        // The scroll repaints only the strip that comes into view.
        bar->setValue(bar->value() + step.second);
        const QImage shown = screen();
        // Forces a full repaint; its result must match the partly repainted screen.
        grid.update();
        const QImage fresh = screen();
        QVERIFY2(shown == fresh, qPrintable(u"after scrolling to %1, %2"_s.arg(grid.horizontalBar()->value())
                                                .arg(grid.verticalBar()->value())));
    }
}

void TestBookingCalendar::phoneHeaderScrolls_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("phone");
    QTest::newRow("phone, 560 wide") << 560 << true;
    QTest::newRow("wide, 1000") << 1000 << false;
}

void TestBookingCalendar::phoneHeaderScrolls()
{
    // On a phone the section is one scrolling list that starts with its
    // header; on a wide window the header stays above the calendar.
    QFETCH(int, width);
    QFETCH(bool, phone);
    auto data = store();
    BookingCalendarTab tab(data.get());
    const auto check = [&](bool inList) {
        // phoneLayout() must agree with where the header sits.
        QCOMPARE(tab.phoneLayout(), inList);
        // In the phone layout the header lives inside the scrolled content; otherwise it sits
        // outside it.
        QCOMPARE(tab.scrollArea()->widget()->isAncestorOf(tab.header()), inList);
        QVERIFY(tab.header()->isVisible());
        // The closed-time sample fits the wide card only.
        QCOMPARE(tab.legend()->showsClosedSample(), !inList);
        if (!inList)
            return;
        // The checks below move the bar by 40 px, so the list must be able to scroll at least that
        // far.
        QScrollBar *bar = tab.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() >= 40);
        bar->setValue(0);
        const int top = tab.header()->mapTo(&tab, QPoint(0, 0)).y();
        bar->setValue(40);
        // The header moves up with the content by exactly the scrolled distance.
        QCOMPARE(tab.header()->mapTo(&tab, QPoint(0, 0)).y(), top - 40);
        // Back to the top for the next check.
        bar->setValue(0);
    };
    tab.resize(width, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QVERIFY(loaded(tab));
    check(phone);
    // Changing the width moves the header over.
    tab.resize(phone ? 1000 : 560, 700);
    // A short wait for the layout to switch forms.
    QTest::qWait(50);
    check(!phone);
}

void TestBookingCalendar::keepAlive()
{
    // The page opens on the hours section.
    pages::BookingsPage page(m_owner.controller.get(), u"hours"_s);
    page.resize(1200, 800);
    page.show();
    using S = core::BookingSection;
    // Sections are built on first use, so only hours exists so far.
    QVERIFY(page.built(S::hours));
    QVERIFY(!page.built(S::calendar));
    QWidget *hours = page.view(S::hours);
    // The section name is accepted with the bookings. prefix here and without it below.
    page.setSection(u"bookings.calendar"_s);
    QVERIFY(page.built(S::calendar));
    QVERIFY(page.view(S::calendar)->isVisible());
    QVERIFY(!hours->isVisible());
    auto *tab = qobject_cast<BookingCalendarTab *>(page.view(S::calendar));
    QVERIFY(tab);
    QVERIFY(loaded(*tab));
    // Moves the calendar one week ahead, so the check at the end can see that the week is kept.
    tab->go(1);
    page.setSection(u"hours"_s);
    // The hours section is the same widget as before, not a rebuilt one.
    QCOMPARE(page.view(S::hours), hours);
    QVERIFY(hours->isVisible());
    // The hidden calendar still reloads on the pulse, and keeps its week.
    const int gen = tab->loadGeneration();
    page.data()->catalogue().touch(core::CatalogueKind::bookings);
    // One pulse gives exactly one reload, even with the calendar hidden.
    QCOMPARE(tab->loadGeneration(), gen + 1);
    page.setSection(u"calendar"_s);
    // The title still matches the range that the tab holds.
    QCOMPARE(tab->title(), BookingCalendarTab::titleFor(CalendarMode::week, tab->from(), tab->to()));
    // Still the later week, compared against the real date in Taipei.
    QVERIFY(tab->from() > models::weekStartOf(core::taipeiToday()));
    // An unknown section gives the calendar.
    QCOMPARE(pages::BookingsPage::sectionOf(u"bookings.nothing"_s), S::calendar);
}

void TestBookingCalendar::refreshGating()
{
    // Starts at the real current time, but only advance() moves it.
    core::TestClock clock(QDateTime::currentDateTimeUtc());
    pages::BookingsPage page(m_owner.controller.get(), u"calendar"_s, &clock);
    page.resize(1200, 800);
    page.show();
    // Each emission of bookingsChanged counts as one refresh pulse.
    QSignalSpy pulses(&page.data()->catalogue(), &core::BookingCatalogue::bookingsChanged);
    // One advance of 30 gives exactly one pulse.
    clock.advance(30);
    QCOMPARE(pulses.size(), 1);
    // In the background the timer ticks without refreshing.
    page.setForeground(false);
    // Two advances in the background still give none.
    clock.advance(30);
    clock.advance(30);
    QCOMPARE(pulses.size(), 1);
    // Coming back refreshes at once.
    page.setForeground(true);
    // The return to the foreground refreshes without waiting for the timer.
    QCOMPARE(pulses.size(), 2);
    // Hidden (another page in front): no refresh.
    page.hide();
    clock.advance(30);
    QCOMPARE(pulses.size(), 2);
    page.show();
    // Once shown again, the next tick refreshes.
    clock.advance(30);
    QCOMPARE(pulses.size(), 3);
}

void TestBookingCalendar::demoEventsActOnBookings()
{
    // Its own stand-in: a new, a rescheduled and a cancelled booking within a few rounds.
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error text, which is empty on success.
    const QString started = standin.start({u"--demo-events"_s, u"1"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Runs a query on the server's database; a missing value turns into −1, so a failed query
    // cannot match an expected count.
    const auto number = [&](const QString &query) { return standin.sqlText(query).value_or(u"-1"_s).toLongLong(); };
    // Counts before the events, as baselines for the checks below.
    const qint64 bookings = number(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1"_s);
    const qint64 cancelled = number(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1 AND status = 'cancelled'"_s);
    // The test waits for the cancel notification, then expects the new booking and the reschedule
    // to be in place as well.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return number(u"SELECT COUNT(*) FROM notifications WHERE workspace_id = 1 AND type = 'booking_cancel'"_s) > 0;
        },
        kWaitMs));
    // Exactly one booking was added.
    QCOMPARE(number(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1"_s), bookings + 1);
    QCOMPARE(number(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1 AND status = 'cancelled'"_s),
             cancelled + 1);
    QCOMPARE(number(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1 AND version > 1 AND status = 'confirmed'"_s),
             1);
    // The events name the bookings they changed.
    for (const QString &type : {u"booking_new"_s, u"booking_reschedule"_s, u"booking_cancel"_s}) {
        // Takes the oldest notification of each type; its ref_id names a booking.
        const auto ref = standin.sqlText(
            u"SELECT ref_id FROM notifications WHERE workspace_id = 1 AND type = ? ORDER BY id LIMIT 1"_s, {type});
        QVERIFY2(ref, qPrintable(type));
        // Looks up that booking's customer name.
        const auto name = standin.sqlText(u"SELECT customer_name FROM bookings WHERE id = ?"_s, {*ref});
        QVERIFY2(name, qPrintable(type));
        const auto body = standin.sqlText(
            u"SELECT body FROM notifications WHERE workspace_id = 1 AND type = ? ORDER BY id LIMIT 1"_s, {type});
        // The notification's body begins with that customer's name.
        QVERIFY2(body && body->startsWith(*name), qPrintable(body.value_or(QString())));
    }
}

void TestBookingCalendar::fillRoute()
{
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    // This server exposes the test routes, including the fill route used below.
    const QString started = standin.start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Signs in as the owner against this server, not the shared one.
    testsupport::Member owner =
        testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    bool done = false;
    // Asks for 700 bookings over 10 resources. The request gets a 60000 ms limit of its own,
    // longer than kWaitMs.
    owner.api->post(u"/v1/test/bookings/fill"_s, QJsonObject{{u"count"_s, 700}, {u"resources"_s, 10}}, 60000, nullptr,
                    [&](const core::ApiResult<QJsonObject> &r) {
                        // QVERIFY inside the callback returns only from the callback. A failure is
                        // recorded, done stays false, and the wait below then fails.
                        QVERIFY2(r.ok(), qPrintable(r.errorText()));
                        done = true;
                    });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    // A store built on this server's member, not the fixture's.
    core::BookingData data(owner.controller.get(), owner.api.get());
    bool meta = false;
    // The metadata must be loaded before the tab is built, so the resources are known.
    data.loadMeta(false, [&] { meta = true; });
    QVERIFY(QTest::qWaitFor([&] { return meta; }, kWaitMs));
    QCOMPARE(data.resources().size(), 10);
    BookingCalendarTab tab(&data);
    tab.resize(1200, 800);
    QVERIFY(loaded(tab));
    // All 700 filled bookings fall in the week shown.
    QCOMPARE(tab.bookings()->size(), 700);
    // A hundred a day over ten people, ten deep.
    int deepest = 0;
    for (const CalendarColumn &c : tab.grid()->columns()) {
        // Seven day columns with 100 bookings each make up the 700.
        QCOMPARE(c.bookings.size(), 100);
        // laneLayout gives each booking the lane count of its cluster; the largest across all
        // columns is kept.
        for (const LanePlace &p : laneLayout(c.bookings))
            deepest = std::max(deepest, p.lanes);
    }
    QCOMPARE(deepest, 10);
}

void TestBookingCalendar::screenshots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("day");
    QTest::addColumn<bool>("dark");
    // fault names a scenario to set up; an empty string means the plain view.
    QTest::addColumn<QString>("fault");
    QTest::newRow("week-1400") << 1400 << false << false << QString();
    QTest::newRow("week-1000") << 1000 << false << false << QString();
    QTest::newRow("week-560") << 560 << false << false << QString();
    QTest::newRow("day-1400") << 1400 << true << false << QString();
    QTest::newRow("day-1000") << 1000 << true << false << QString();
    QTest::newRow("day-560") << 560 << true << false << QString();
    QTest::newRow("week-1400-dark") << 1400 << false << true << QString();
    QTest::newRow("day-1000-dark") << 1000 << true << true << QString();
    QTest::newRow("closed-day") << 1200 << true << false << u"closed"_s;
    QTest::newRow("empty-week") << 1200 << false << false << u"empty"_s;
    QTest::newRow("load-error") << 1200 << false << false << u"error"_s;
    QTest::newRow("stale") << 1200 << false << false << u"stale"_s;
    QTest::newRow("menu") << 1200 << false << false << u"menu"_s;
    QTest::newRow("placeholder") << 1200 << false << false << u"placeholder"_s;
}

void TestBookingCalendar::screenshots()
{
    QFETCH(int, width);
    QFETCH(bool, day);
    QFETCH(bool, dark);
    QFETCH(QString, fault);
    SwitchReset reset{m_standin.get()};
    // The theme is set before the page exists, so everything paints in it.
    theme::AppTheme::instance()->setDark(dark, false);
    const auto lightAgain = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // The fault is set before the page, so its very first load fails.
    if (fault == u"error"_s)
        setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    // The placeholder row opens the rules section, so no calendar is built.
    pages::BookingsPage page(m_owner.controller.get(), fault == u"placeholder"_s ? u"rules"_s : u"calendar"_s);
    page.resize(width, 860);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    if (fault != u"placeholder"_s) {
        auto *tab = qobject_cast<BookingCalendarTab *>(page.view(core::BookingSection::calendar));
        QVERIFY(tab);
        QVERIFY(loaded(*tab));
        // Also waits for the page's data and schedules, so opening hours and closed time are in
        // the picture.
        QVERIFY(QTest::qWaitFor([&] { return page.data()->loaded() && !page.data()->loadingSchedules(); }, kWaitMs));
        if (day)
            tab->setMode(CalendarMode::day);
        if (fault == u"closed"_s) {
            // Mondays no one works: the day is hatched whole.
            tab->jumpTo(models::weekStartOf(core::taipeiToday()).date());
        } else if (fault == u"empty"_s) {
            // A week far ahead where the seeded data holds nothing.
            tab->jumpTo(QDate(2030, 6, 3));
        }
        QVERIFY(loaded(*tab));
        // The fault comes only after a good load, so the banner sits over the kept rows.
        if (fault == u"stale"_s) {
            setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
            page.data()->catalogue().touch(core::CatalogueKind::bookings);
            QVERIFY(QTest::qWaitFor([&] { return tab->error().has_value() && !tab->loading(); }, kWaitMs));
        }
        // Opens the display menu for the screenshot.
        if (fault == u"menu"_s) {
            QTest::mouseClick(tab->findChild<QWidget *>(u"calendarDisplay"_s), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return tab->displayMenu()->isVisible(); }, 2000));
        }
    }
    // A short pause so the last changes are painted.
    QTest::qWait(100);
    // The popup menu is a window of its own, so it is not part of this grab.
    QImage shot = page.grab().toImage();
    // Paints the menu onto the shot at its screen position mapped into page coordinates, then
    // closes it.
    if (fault == u"menu"_s) {
        auto *tab = qobject_cast<BookingCalendarTab *>(page.view(core::BookingSection::calendar));
        QMenu *menu = tab->displayMenu();
        QPainter p(&shot);
        p.drawPixmap(page.mapFromGlobal(menu->pos()), menu->grab());
        p.end();
        menu->close();
    }
    // Each file is named after the row's data tag, and a failed save fails the test.
    QVERIFY(shot.save(outDir() + u'/' + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s));
}

// Creates the application object and runs every test slot in declaration order.
QTEST_MAIN(TestBookingCalendar)
#include "tst_booking_calendar.moc"
