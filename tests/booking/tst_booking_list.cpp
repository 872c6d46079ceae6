// The booking list: the search rule, sorting, chip and day counts and quick
// ranges on the model; over HTTP against the stand-in's salon the newest
// load, the stale banner, and the CSV export into a temporary Downloads
// folder (one mark, "-2", clipboard when the folder is missing or full).
// Screenshots of the list and the range picker, light and dark.
#include "booking_fixture.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "user_input.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_list_model.h"
#include "features/booking/list/booking_list_tab.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "widgets/common/toolbar.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace booking;
using models::Booking;

namespace {

// Upper bound in milliseconds for each wait on a load or an export.
constexpr int kWaitMs = 20000;

// Removes the switches key when the guard goes out of scope. A fault a test switches on is
// therefore gone even when a QVERIFY returns early.
struct SwitchReset {
    testsupport::StandinProcess *standin;
    ~SwitchReset() { standin->removeKv(u"switches"_s); }
};

// A booking starting at a Taipei wall-clock time ("2026-03-02 10:00").
Booking make(qint64 id, const QString &taipeiStart, const QString &status = u"confirmed"_s,
             const QString &name = {}, const QString &phone = {}, qint64 quantity = 1)
{
    // The code is "BK" plus the id, so booking 7 is BK7, which the "code" search row finds with
    // "bk7".
    Booking b;
    b.id = id;
    b.code = u"BK%1"_s.arg(id);
    b.status = status;
    b.customerName = name;
    b.phone = phone;
    b.quantity = quantity;
    const QDateTime wall = QDateTime::fromString(taipeiStart, u"yyyy-MM-dd HH:mm"_s);
    // Taipei is UTC+8, so the wall time read as UTC, minus eight hours, gives the instant:
    // "2026-03-02 10:00" becomes 02:00 UTC. Each booking ends one hour after it starts.
    b.startAt = QDateTime(wall.date(), wall.time(), Qt::UTC).addSecs(-8 * 3600);
    b.endAt = b.startAt.addSecs(3600);
    return b;
}

QList<qint64> idsOf(const QList<Booking> &list)
{
    QList<qint64> out;
    for (const Booking &b : list)
        out << b.id;
    return out;
}

QString outDir()
{
    // The screenshot folder is relative to the working directory and created on demand. mkpath is
    // harmless when it already exists.
    const QString dir = QDir::current().absoluteFilePath(u"booking_list_shots"_s);
    QDir().mkpath(dir);
    return dir;
}

// The shown chip of a status ("all" for 全部); replaced ones wait hidden for deletion.
QAbstractButton *chip(const QWidget &tab, const QString &status)
{
    // findChildren matches the object name exactly, for example "bookingListChip_held".
    for (QAbstractButton *b : tab.findChildren<QAbstractButton *>(u"bookingListChip_"_s + status))
        if (!b->isHidden())
            return b;
    return nullptr;
}

bool settled(BookingListTab &tab)
{
    // Returns false if the tab is still loading after kWaitMs.
    return QTest::qWaitFor([&] { return !tab.loading(); }, kWaitMs);
}

} // namespace

class TestBookingList : public bookingtest::SectionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void search_data();
    void search();
    void sort_data();
    void sort();
    void searchInTheModel_data();
    void searchInTheModel();
    void searchAndSortTogether_data();
    void searchAndSortTogether();
    void statusChipsAndFilter();
    void dayHeaders_data();
    void dayHeaders();
    void quickRanges_data();
    void quickRanges();
    void loadsTheRange();
    void onlyTheNewestLoadApplies();
    void staleBannerKeepsRowsUnderANewRange();
    void firstLoadFails();
    void narrowScrollsAsOneList_data();
    void narrowScrollsAsOneList();
    void exportCsv_data();
    void exportCsv();
    void exportNeutralisesFormulas();
    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<core::BookingData> store() const { return loadedStore(); }
};

void TestBookingList::initTestCase()
{
    // The server starts once for the whole class, and init puts the seeded rows back before each
    // test because some tests change them.
    startSalon({});
}

void TestBookingList::cleanupTestCase()
{
    stopSalon();
}

void TestBookingList::init()
{
    restoreSeeded();
}

void TestBookingList::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("found");
    QTest::newRow("empty finds all") << u"  "_s << u"王小明"_s << QString() << true;
    // Matching ignores case, so "amy" finds "AMY Chen".
    QTest::newRow("lower case finds capitals") << u"amy"_s << u"AMY Chen"_s << QString() << true;
    QTest::newRow("surrounding spaces") << u"  小明 "_s << u"王小明"_s << QString() << true;
    QTest::newRow("code") << u"bk7"_s << u"王小明"_s << QString() << true;
    // Digits in the query match the phone with its separators removed. "123" finds "1-23", and
    // "0912 345" finds "0912-345-678" although the query uses a space.
    QTest::newRow("three digits across separators") << u"123"_s << u"王小明"_s << u"1-23"_s << true;
    QTest::newRow("digits typed with other separators") << u"0912 345"_s << u"x"_s << u"0912-345-678"_s << true;
    // With only two digits, matching across separators is not used: "12" misses "1-2" but finds
    // "0912" as written.
    QTest::newRow("two digits not across separators") << u"12"_s << u"王小明"_s << u"1-2"_s << false;
    QTest::newRow("two digits as written") << u"12"_s << u"王小明"_s << u"0912"_s << true;
    QTest::newRow("no match") << u"陳"_s << u"王小明"_s << u"0912-345-678"_s << false;
}

void TestBookingList::search()
{
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(bool, found);
    const Booking b = make(7, u"2026-03-02 10:00"_s, u"confirmed"_s, name, phone);
    QCOMPARE(listSearchMatches(b, search), found);
}

void TestBookingList::sort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QList<qint64>>("order");
    // 1: held 10:00 "B"; 2: no_show 09:00 "A"; 3: pending 11:00 "C";
    // 4: pending 08:00 "C"; 5: unknown status 12:00 "a".
    QTest::newRow("time") << int(ListSortCol::time) << 0 << QList<qint64>{4, 2, 1, 3, 5};
    // Time is the default sort, so a single click on it reverses the order.
    QTest::newRow("time descending") << int(ListSortCol::time) << 1 << QList<qint64>{5, 3, 1, 2, 4};
    // Names compare by UTF-16 code unit, so the capitals A, B and C all come before lower-case a.
    // The two C rows keep time order: 4 at 08:00 before 3 at 11:00.
    QTest::newRow("customer by code units") << int(ListSortCol::customer) << 1 << QList<qint64>{2, 1, 4, 3, 5};
    // Status order follows a fixed rank, not the alphabet: the unknown odd first, then held,
    // pending, no_show.
    QTest::newRow("status") << int(ListSortCol::status) << 1 << QList<qint64>{5, 1, 4, 3, 2};
    // A second click reverses everything, ties included, so pending 3 now comes before pending 4.
    QTest::newRow("status descending") << int(ListSortCol::status) << 2 << QList<qint64>{2, 3, 4, 1, 5};
    // Quantities compare as numbers: 1, 2, 3, 9, 10. Compared as text, 10 would sort before 2.
    QTest::newRow("quantity as a number") << int(ListSortCol::quantity) << 1 << QList<qint64>{2, 4, 3, 5, 1};
}

void TestBookingList::sort()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QList<qint64>, order);
    QList<Booking> list{make(1, u"2026-03-02 10:00"_s, u"held"_s, u"B"_s, {}, 10),
                        make(2, u"2026-03-02 09:00"_s, u"no_show"_s, u"A"_s, {}, 1),
                        make(3, u"2026-03-02 11:00"_s, u"pending"_s, u"C"_s, {}, 3),
                        make(4, u"2026-03-02 08:00"_s, u"pending"_s, u"C"_s, {}, 2),
                        make(5, u"2026-03-02 12:00"_s, u"odd"_s, u"a"_s, {}, 9)};
    // The tab has no store here, and its model is filled directly.
    BookingListTab tab(nullptr);
    tab.model()->setBookings(list);
    for (int i = 0; i < clicks; ++i)
        tab.sortBy(ListSortCol(column));
    QCOMPARE(idsOf(tab.model()->shown()), order);
}

void TestBookingList::searchInTheModel_data()
{
    // The model searches texts worked out once per load: the same rule.
    search_data();
    // The name 王小明 and the code BK7 are searched separately, so a query spanning both finds
    // nothing.
    QTest::newRow("not across two fields") << u"明bk"_s << u"王小明"_s << QString() << false;
    // A query containing the control character 0x1F finds nothing.
    QTest::newRow("a control character typed") << u"明\x1f"_s << u"王小明"_s << QString() << false;
}

void TestBookingList::searchInTheModel()
{
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(bool, found);
    BookingListModel model;
    model.setBookings({make(7, u"2026-03-02 10:00"_s, u"confirmed"_s, name, phone)});
    model.setSearch(search);
    QCOMPARE(model.shownCount(), found ? 1 : 0);
}

void TestBookingList::searchAndSortTogether_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QList<qint64>>("order");
    // 1: held 10:00 "B" 0912-111; 2: no_show 09:00 "A" 0912111; 3: pending
    // 11:00 "C"; 4: pending 08:00 "C" 0933; 5: unknown status 12:00 "a" 0912 111.
    const int time = int(ListSortCol::time);
    // "c" finds both C rows, case aside, and time order puts 4 (08:00) before 3 (11:00).
    QTest::newRow("capitals, by time") << u"c"_s << QStringList() << time << 0 << QList<qint64>{4, 3};
    QTest::newRow("capitals, latest first") << u"c"_s << QStringList() << time << 1 << QList<qint64>{3, 4};
    // "912111" finds every phone holding those digits, whatever the separators: rows 1, 2 and 5.
    // Sorted by customer that is A, B, a.
    QTest::newRow("digits, by customer") << u"912111"_s << QStringList() << int(ListSortCol::customer) << 1
                                         << QList<qint64>{2, 1, 5};
    // The status filter leaves no_show 2 and odd 5. Two customer clicks sort descending, so a
    // comes before A.
    QTest::newRow("digits and statuses") << u"912-111"_s << QStringList{u"no_show"_s, u"odd"_s}
                                         << int(ListSortCol::customer) << 2 << QList<qint64>{5, 2};
    QTest::newRow("one status, descending") << QString() << QStringList{u"pending"_s} << int(ListSortCol::status)
                                            << 2 << QList<qint64>{3, 4};
    QTest::newRow("codes, by quantity") << u"BK"_s << QStringList() << int(ListSortCol::quantity) << 1
                                        << QList<qint64>{2, 4, 3, 5, 1};
    // Phones compare by code unit: empty, "0912 111" (space), "0912-111", "0912111", "0933".
    // Descending, that gives 4, 2, 1, 5, 3.
    QTest::newRow("phone, descending") << QString() << QStringList() << int(ListSortCol::phone) << 2
                                       << QList<qint64>{4, 2, 1, 5, 3};
}

void TestBookingList::searchAndSortTogether()
{
    QFETCH(QString, search);
    QFETCH(QStringList, statuses);
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QList<qint64>, order);
    BookingListTab tab(nullptr);
    tab.model()->setBookings({make(1, u"2026-03-02 10:00"_s, u"held"_s, u"B"_s, u"0912-111"_s, 10),
                              make(2, u"2026-03-02 09:00"_s, u"no_show"_s, u"A"_s, u"0912111"_s, 1),
                              make(3, u"2026-03-02 11:00"_s, u"pending"_s, u"C"_s, {}, 3),
                              make(4, u"2026-03-02 08:00"_s, u"pending"_s, u"C"_s, u"0933"_s, 2),
                              make(5, u"2026-03-02 12:00"_s, u"odd"_s, u"a"_s, u"0912 111"_s, 9)});
    // Each toggle adds that status to the chip filter before the search and sort are applied.
    for (const QString &status : statuses)
        tab.toggleStatus(status);
    tab.setSearchText(search);
    for (int i = 0; i < clicks; ++i)
        tab.sortBy(ListSortCol(column));
    QCOMPARE(idsOf(tab.model()->shown()), order);
    QCOMPARE(tab.model()->shownCount(), int(order.size()));
}

void TestBookingList::statusChipsAndFilter()
{
    // A loaded section whose rows are then replaced by a known set.
    auto data = store();
    // A tab with a store first loads the server's rows. settled waits for that load to finish, so
    // its answer cannot land on top of the known set.
    BookingListTab tab(data.get());
    tab.resize(1200, 700);
    QVERIFY(settled(tab));
    tab.model()->setBookings({make(1, u"2026-03-02 10:00"_s, u"confirmed"_s), make(2, u"2026-03-02 11:00"_s, u"completed"_s),
                              make(3, u"2026-03-03 10:00"_s, u"cancelled"_s), make(4, u"2026-03-03 12:00"_s, u"confirmed"_s)});
    // Clears any status filter left from the load, so all four rows are counted.
    tab.clearStatuses();
    QCOMPARE(tab.model()->statusCounts().value(u"confirmed"_s), 2);
    // No held booking: no held chip; the others show, 0 included.
    QVERIFY(!chip(tab, u"held"_s));
    QVERIFY(chip(tab, u"no_show"_s));
    chip(tab, u"confirmed"_s)->click();
    chip(tab, u"completed"_s)->click();
    QCOMPARE(idsOf(tab.model()->shown()), (QList<qint64>{1, 2, 4}));
    // While a filter narrows the list, the footer shows both the shown count and the total.
    QCOMPARE(tab.footerText(), u"顯示 3 筆（共 4 筆）"_s);
    // Chip counts stay those of the whole range.
    QCOMPARE(tab.model()->statusCounts().value(u"cancelled"_s), 1);
    tab.setSearchText(u"bk4"_s);
    QCOMPARE(idsOf(tab.model()->shown()), (QList<qint64>{4}));
    tab.setSearchText(u"nobody"_s);
    // When nothing matches, the card turns empty with the filter title.
    QCOMPARE(tab.cardState(), u"empty"_s);
    QCOMPARE(tab.emptyTitle(), u"沒有符合條件的預約"_s);
    // Clear filters drops both the chips and the search text.
    tab.findChild<QAbstractButton *>(u"bookingListClearFilters"_s)->click();
    QCOMPARE(tab.model()->shownCount(), 4);
    QCOMPARE(tab.footerText(), u"共 4 筆"_s);
    QVERIFY(tab.findChild<kit::ToolbarSearch *>()->text().isEmpty());
}

void TestBookingList::dayHeaders_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<qint64>>("quantities");
    QTest::addColumn<QString>("count");
    // Confirmed quantities 1 and 3 count, while the cancelled 5 does not: 2 bookings and 4 people.
    // People are shown only when they differ from bookings.
    QTest::newRow("people beyond bookings") << QStringList{u"confirmed"_s, u"confirmed"_s, u"cancelled"_s}
                                            << QList<qint64>{1, 3, 5} << u"2 筆・4 位"_s;
    QTest::newRow("one each") << QStringList{u"confirmed"_s, u"pending"_s} << QList<qint64>{1, 1} << u"2 筆"_s;
    // Cancelled and expired bookings count for nothing, so the day shows 0.
    QTest::newRow("only cancelled") << QStringList{u"cancelled"_s, u"expired"_s} << QList<qint64>{2, 1} << u"0 筆"_s;
}

void TestBookingList::dayHeaders()
{
    QFETCH(QStringList, statuses);
    QFETCH(QList<qint64>, quantities);
    QFETCH(QString, count);
    QList<Booking> list;
    for (int i = 0; i < statuses.size(); ++i)
        list << make(i + 1, u"2026-03-02 %1:00"_s.arg(10 + i), statuses.at(i), {}, {}, quantities.at(i));
    // Another day after it, so the header is one of several.
    list << make(99, u"2026-03-03 10:00"_s);
    BookingListModel model;
    model.setBookings(list);
    // Two days give two header rows on top of the bookings.
    QCOMPARE(model.rowCount(), int(list.size()) + 2);
    // A header row has a negative booking index and carries its day and its count text.
    QVERIFY(model.rowAt(0).booking < 0);
    QCOMPARE(model.rowAt(0).day, QDate(2026, 3, 2));
    QCOMPARE(model.rowAt(0).count, count);
    // Not by time: no headers.
    model.setSort(ListSortCol::customer, true);
    QCOMPARE(model.rowCount(), int(list.size()));
}

void TestBookingList::quickRanges_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("today") << int(QuickRange::today) << QDate(2026, 3, 4) << QDate(2026, 3, 4) << QDate(2026, 3, 4);
    // Weeks run Monday to Sunday, so Sunday 8 March belongs to the week starting Monday 2 March.
    QTest::newRow("week on a Sunday") << int(QuickRange::thisWeek) << QDate(2026, 3, 8) << QDate(2026, 3, 2)
                                      << QDate(2026, 3, 8);
    QTest::newRow("week on a Monday") << int(QuickRange::thisWeek) << QDate(2026, 3, 2) << QDate(2026, 3, 2)
                                      << QDate(2026, 3, 8);
    // next14 runs from today through today plus 14 days, 15 days in all: 4 to 18 March.
    QTest::newRow("14 days") << int(QuickRange::next14) << QDate(2026, 3, 4) << QDate(2026, 3, 4)
                             << QDate(2026, 3, 18);
    QTest::newRow("December") << int(QuickRange::thisMonth) << QDate(2026, 12, 15) << QDate(2026, 12, 1)
                              << QDate(2026, 12, 31);
    QTest::newRow("leap February") << int(QuickRange::thisMonth) << QDate(2028, 2, 10) << QDate(2028, 2, 1)
                                   << QDate(2028, 2, 29);
    // past30 goes back 30 days. From 4 March 2026, across a 28-day February, that lands on 2
    // February.
    QTest::newRow("past 30 days") << int(QuickRange::past30) << QDate(2026, 3, 4) << QDate(2026, 2, 2)
                                  << QDate(2026, 3, 4);
}

void TestBookingList::quickRanges()
{
    QFETCH(int, which);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const auto range = quickRange(QuickRange(which), today);
    QCOMPARE(range.first, from);
    QCOMPARE(range.second, to);
}

void TestBookingList::loadsTheRange()
{
    auto data = store();
    // The fixed clock pins "today" for the whole test.
    core::TestClock clock(QDateTime::currentDateTimeUtc());
    BookingListTab tab(data.get(), &clock);
    tab.resize(1200, 800);
    const QDate today = core::taipeiToday(&clock).date();
    QCOMPARE(tab.from(), today);
    // The default range runs from today to today plus 14 days, by the Taipei date.
    QCOMPARE(tab.to(), today.addDays(14));
    QVERIFY(settled(tab));
    QVERIFY(tab.loaded());
    QVERIFY(!tab.model()->bookings().isEmpty());
    QCOMPARE(tab.cardState(), u"list"_s);
    for (const Booking &b : tab.model()->bookings())
        QVERIFY(b.start().date() >= today && b.start().date() <= today.addDays(14));
    // Today alone: the range follows, the load runs again.
    tab.applyQuickRange(QuickRange::today);
    QCOMPARE(tab.to(), today);
    QVERIFY(settled(tab));
    for (const Booking &b : tab.model()->bookings())
        QCOMPARE(b.start().date(), today);
    // The range picker's answer becomes the range; a dismissed one changes nothing.
    kit::DateRangeOptions asked;
    // The hook records the options and returns nullopt, which acts as a dismissed picker.
    kit::setDateRangePickerHookForTests([&](const kit::DateRangeOptions &o) -> std::optional<kit::DateRange> {
        asked = o;
        return std::nullopt;
    });
    // The guard removes the hook even if a check fails first.
    const auto unhook = qScopeGuard([] { kit::setDateRangePickerHookForTests({}); });
    tab.openRangePicker();
    // The picker offers 2020-01-01 to 2100-01-01 with an apply label and opens on the current
    // range.
    QCOMPARE(asked.confirmLabel, u"套用"_s);
    QCOMPARE(asked.first, QDate(2020, 1, 1));
    QCOMPARE(asked.last, QDate(2100, 1, 1));
    QCOMPARE(asked.initial.from, today);
    QCOMPARE(tab.from(), today);
    kit::setDateRangePickerHookForTests([&](const kit::DateRangeOptions &) -> std::optional<kit::DateRange> {
        return kit::DateRange{today.addDays(-3), today.addDays(3)};
    });
    tab.openRangePicker();
    QCOMPARE(tab.from(), today.addDays(-3));
    QCOMPARE(tab.to(), today.addDays(3));
}

void TestBookingList::onlyTheNewestLoadApplies()
{
    const QString route = u"/v1/bookings"_s;
    auto data = store();
    BookingListTab tab(data.get());
    tab.resize(1200, 800);
    QVERIFY(settled(tab));
    const QDate today = tab.today();
    // The load of a long range waits for its answer; one for today alone
    // comes at once.
    QVERIFY(m_standin->holdNext(route));
    tab.setRange(today.addDays(-30), today.addDays(30));
    // Records the generation of the held long-range load. The quick range that follows must start
    // a newer one.
    const int held = tab.loadGeneration();
    // Waits until the server is actually holding the long range's request.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    tab.applyQuickRange(QuickRange::today);
    QVERIFY(tab.loadGeneration() > held);
    QVERIFY(settled(tab));
    const auto onlyToday = [&] {
        return std::all_of(tab.model()->bookings().begin(), tab.model()->bookings().end(),
                           [&](const Booking &b) { return b.start().date() == today; });
    };
    QVERIFY(onlyToday());
    // The long range's answer arrives now and is dropped.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // The dropped answer neither restarts loading nor replaces the rows.
    QVERIFY(!tab.loading());
    QVERIFY(onlyToday());
}

void TestBookingList::staleBannerKeepsRowsUnderANewRange()
{
    SwitchReset reset{m_standin.get()};
    auto data = store();
    BookingListTab tab(data.get());
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(settled(tab));
    const QList<qint64> rows = idsOf(tab.model()->bookings());
    QVERIFY(!rows.isEmpty());
    QVERIFY(!tab.staleBannerShown());
    // From now on, the server answers the bookings route with an HTML 500.
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    tab.applyQuickRange(QuickRange::past30);
    QVERIFY(settled(tab));
    // The failure is kept as an error, while the old rows stay in place.
    QVERIFY(tab.error().has_value());
    // The new range above the old rows, under the banner.
    QCOMPARE(tab.to(), tab.today());
    QCOMPARE(idsOf(tab.model()->bookings()), rows);
    QVERIFY(tab.staleBannerShown());
    // The banner says the rows are old before it says why.
    auto *banner = tab.findChild<BookingStaleBanner *>(u"bookingListStale"_s);
    QVERIFY(banner);
    QVERIFY2(banner->message().startsWith(u"無法更新："_s), qPrintable(banner->message()));
    QCOMPARE(tab.cardState(), u"list"_s);
    // A silent reload keeps the banner while it runs; success removes it.
    setSwitches("{}");
    // Marking the bookings catalogue as changed starts the silent reload.
    data->catalogue().touch(core::CatalogueKind::bookings);
    QVERIFY(tab.loading());
    QVERIFY(tab.staleBannerShown());
    QVERIFY(settled(tab));
    QVERIFY(!tab.error());
    QVERIFY(!tab.staleBannerShown());
}

void TestBookingList::narrowScrollsAsOneList_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("asOne");
    // At 560 the width is below 600, so the section scrolls as one. 800 and 1060 keep the card
    // scrolling.
    QTest::newRow("560: one list") << 560 << true;
    QTest::newRow("1060: the rows scroll in the card") << 1060 << false;
    QTest::newRow("800: the rows scroll in the card") << 800 << false;
}

// Below 600 the wheel over the rows moves the whole section (header,
// toolbar, chips and rows) as one list; wider, the toolbar stays and the
// rows scroll inside the card.
void TestBookingList::narrowScrollsAsOneList()
{
    QFETCH(int, width);
    QFETCH(bool, asOne);
    auto data = store();
    BookingListTab tab(data.get());
    tab.applyQuickRange(QuickRange::past30);
    // Shows the tab at the row's width and 640 high.
    QVERIFY(testsupport::showAt(&tab, width, 640));
    QVERIFY(settled(tab));
    // The rows must be taller than 640, or nothing would scroll.
    QVERIFY2(tab.model()->rowCount() * BookingListView::kRowHeight > 640, "too few rows to scroll");
    auto *search = tab.findChild<QWidget *>(u"bookingListSearch"_s);
    // Remembers where the search box sits, so the test can tell afterwards what moved.
    const int before = search->mapTo(&tab, QPoint(0, 0)).y();
    QScrollBar *rows = tab.view()->verticalScrollBar();
    QCOMPARE(rows->value(), 0);
    auto *section = tab.findChild<QScrollArea *>(u"bookingListScroll"_s);
    QVERIFY(section);
    QScrollBar *outer = section->verticalScrollBar();
    // Laid out: the rows take their room in the card or in the section.
    QTRY_VERIFY((asOne ? outer->maximum() : rows->maximum()) > 0);
    // Over a row the user sees.
    QWidget *rowsArea = tab.view()->viewport();
    // Aims at the centre of the part of the rows the user can see. An empty region would give a
    // null point.
    const QPoint over = rowsArea->visibleRegion().boundingRect().center();
    QVERIFY(!over.isNull());
    for (int i = 0; i < 3; ++i)
        testsupport::wheel(rowsArea, -1, over);
    if (asOne) {
        QTRY_VERIFY(search->mapTo(&tab, QPoint(0, 0)).y() < before);
        QVERIFY(section->isAncestorOf(search));
        QCOMPARE(rows->value(), 0);
        // Down to the last row, which the section's scroll brings into view.
        outer->setValue(outer->maximum());
        const QModelIndex last = tab.model()->index(tab.model()->rowCount() - 1, 0);
        const QRect r = tab.view()->visualRect(last);
        const QPoint bottom = tab.view()->viewport()->mapTo(&tab, r.bottomLeft());
        // The last row's bottom must lie within the tab's height.
        QVERIFY2(bottom.y() <= tab.height(), qPrintable(QString::number(bottom.y())));
    } else {
        QTRY_VERIFY(rows->value() > 0);
        // When wide, the toolbar stays put while only the rows scroll.
        QCOMPARE(search->mapTo(&tab, QPoint(0, 0)).y(), before);
    }
}

void TestBookingList::firstLoadFails()
{
    SwitchReset reset{m_standin.get()};
    // The fault is switched on before the store exists, so the very first load fails. With no
    // older rows there is no banner, only the error card, and no held chip.
    setSwitches(R"({"booking_fault":{"mode":"html500","path":"/v1/bookings"}})");
    auto data = store();
    BookingListTab tab(data.get());
    tab.resize(1200, 800);
    QVERIFY(settled(tab));
    QCOMPARE(tab.cardState(), u"error"_s);
    QVERIFY(!tab.staleBannerShown());
    QVERIFY(!chip(tab, u"held"_s));
    setSwitches("{}");
    // Loading again shows the loading card at once, before any answer.
    tab.load();
    QCOMPARE(tab.cardState(), u"loading"_s);
    QVERIFY(settled(tab));
    QCOMPARE(tab.cardState(), u"list"_s);
}

void TestBookingList::exportCsv_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("written");  // empty: the clipboard
    // The file name is "bookings-" plus the Taipei date as yyyyMMdd.
    const QString name = u"bookings-"_s + core::taipeiToday().date().toString(u"yyyyMMdd"_s);
    QTest::newRow("new name") << u"empty"_s << name + u".csv"_s;
    QTest::newRow("taken name gets -2") << u"taken"_s << name + u"-2.csv"_s;
    // The .csv and -2 to -99 are all taken, so no name is left and the export goes to the
    // clipboard.
    QTest::newRow("all names taken") << u"full"_s << QString();
    QTest::newRow("missing folder") << u"missing"_s << QString();
}

void TestBookingList::exportCsv()
{
    QFETCH(QString, setup);
    QFETCH(QString, written);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // In the missing case, Downloads points into a folder that does not exist.
    const QString downloads = home.filePath(setup == u"missing"_s ? u"gone/下載"_s : u"下載"_s);
    if (setup != u"missing"_s)
        QVERIFY(QDir().mkpath(downloads));
    BookingListTab::setDownloadsForTests(downloads);
    // The guard resets the Downloads folder and the messenger even if a check fails.
    const auto unset = qScopeGuard([] {
        BookingListTab::setDownloadsForTests(std::nullopt);
        kit::setUrlMessenger(nullptr);
    });
    const QString stem = u"bookings-"_s + core::taipeiToday().date().toString(u"yyyyMMdd"_s);
    // Writes "keep", so the test can see later that an existing file was left untouched.
    const auto put = [&downloads](const QString &file) {
        QFile f(QDir(downloads).filePath(file));
        return f.open(QIODevice::WriteOnly) && f.write("keep") == 4;
    };
    if (setup == u"taken"_s || setup == u"full"_s)
        QVERIFY(put(stem + u".csv"_s));
    if (setup == u"full"_s)
        for (int n = 2; n <= 99; ++n)
            QVERIFY(put(stem + u"-%1.csv"_s.arg(n)));

    ravosk::Messenger messenger;
    QStringList opened;
    // Records each URL-launcher call as the method plus its path and answers success, so opening
    // the file can be checked without launching anything.
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                               [&](const QString &method, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                   opened << method + u" "_s + args.toObject().value(u"path"_s).toString();
                                   reply(ravosk::MethodResult::success(true));
                               });
    kit::setUrlMessenger(&messenger);
    // The clipboard is cleared so that any text found later comes from this export.
    QGuiApplication::clipboard()->clear();

    auto data = store();
    QWidget window;
    window.resize(1300, 860);
    auto *tab = new BookingListTab(data.get(), nullptr, &window);
    tab->resize(1300, 860);
    window.show();
    QVERIFY(settled(*tab));
    QVERIFY(!tab->exportButton()->isHidden());
    // The tooltip names the current range.
    QCOMPARE(tab->exportButton()->toolTip(), u"匯出 "_s + tab->rangeText() + u" 的預約（CSV，可用 Excel 開啟）"_s);
    tab->exportButton()->click();
    QVERIFY(tab->exporting());
    // The button stays disabled while an export runs, so a second one cannot start.
    QVERIFY(!tab->exportButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->exporting(), kWaitMs);
    QVERIFY(tab->exportButton()->isEnabled());
    if (setup == u"taken"_s || setup == u"full"_s) {
        QFile kept(QDir(downloads).filePath(stem + u".csv"_s));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The file already there keeps its content: the export never overwrites it.
        QCOMPARE(kept.readAll(), "keep"_ba);
    }
    if (!written.isEmpty()) {
        QCOMPARE(kit::floatingNoticeText(&window), u"已匯出到「下載」資料夾："_s + written);
        QFile file(QDir(downloads).filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The Worker's answer already has a mark: still only one.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"預約代碼\""));
        // No second mark appears after the first three bytes.
        QVERIFY(!bytes.mid(3).contains("\xEF\xBB\xBF"));
        QAbstractButton *open = kit::floatingNoticeAction(&window);
        QVERIFY(open);
        QCOMPARE(open->text(), u"開啟"_s);
        open->click();
        // Open asks the launcher for openFile with the file's native path.
        QTRY_COMPARE(opened, QStringList{u"openFile "_s + QDir::toNativeSeparators(file.fileName())});
    } else {
        auto *dialog = window.findChild<kit::AppDialog *>(u"bookingExportClipboardDialog"_s);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        const QString clip = QGuiApplication::clipboard()->text();
        QVERIFY(clip.startsWith(u"\"預約代碼\""_s));
        // Text put on the clipboard carries no U+FEFF mark.
        QVERIFY(!clip.contains(QChar(0xFEFF)));
        // When full, nothing is written as -100. When missing, the folder is not created.
        if (setup == u"full"_s)
            QVERIFY(!QFile::exists(QDir(downloads).filePath(stem + u"-100.csv"_s)));
        else
            QVERIFY(!QDir(downloads).exists());
    }
}

void TestBookingList::exportNeutralisesFormulas()
{
    // A name from LINE that a spreadsheet would run as a formula.
    QVERIFY(m_standin->sql(u"UPDATE bookings SET customer_name = '=HYPERLINK(\"x\")' WHERE id = "
                           u"(SELECT min(id) FROM bookings WHERE workspace_id = 1 AND start_at >= strftime('%s','now','-1 day'))"_s));
    // Puts the name back after the test, even when a check fails.
    const auto restore = qScopeGuard([this] {
        m_standin->sql(u"UPDATE bookings SET customer_name = '陳怡君' WHERE customer_name LIKE '=HYPERLINK%'"_s);
    });
    auto data = store();
    const QDateTime today = core::taipeiToday();
    std::optional<QString> text;
    // Exports from yesterday to 30 days ahead, a range that includes the changed booking.
    data->exportCsv(today.addDays(-1), today.addDays(30), nullptr, [&](const core::ApiResult<QString> &r) {
        QVERIFY(r.ok());
        text = r.value();
    });
    QVERIFY(QTest::qWaitFor([&] { return text.has_value(); }, kWaitMs));
    // The cell gets an apostrophe in front, and its inner quotes are doubled: =HYPERLINK("x")
    // becomes "'=HYPERLINK(""x"")".
    QVERIFY2(text->contains(u"\"'=HYPERLINK(\"\"x\"\")\""_s), qPrintable(text->left(400)));
    // Every cell quoted: each line starts and ends with a quote.
    const QStringList lines = text->mid(1).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 1);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(u'"') && line.endsWith(u'"'), qPrintable(line));
}

void TestBookingList::screenshots_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    // Each view is shot twice, light and dark. Dark names end in -dark.
    for (const bool dark : {false, true}) {
        const QString tone = dark ? u"-dark"_s : u""_s;
        QTest::newRow(qPrintable(u"by-time"_s + tone)) << u"by-time"_s + tone << 1300 << dark;
        QTest::newRow(qPrintable(u"by-status"_s + tone)) << u"by-status"_s + tone << 1300 << dark;
        QTest::newRow(qPrintable(u"narrow"_s + tone)) << u"narrow"_s + tone << 420 << dark;
        QTest::newRow(qPrintable(u"empty"_s + tone)) << u"empty"_s + tone << 1000 << dark;
        QTest::newRow(qPrintable(u"picker"_s + tone)) << u"picker"_s + tone << 1000 << dark;
        QTest::newRow(qPrintable(u"clipboard"_s + tone)) << u"clipboard"_s + tone << 1000 << dark;
        QTest::newRow(qPrintable(u"notice"_s + tone)) << u"notice"_s + tone << 1000 << dark;
    }
}

void TestBookingList::screenshots()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    QTemporaryDir home;
    // Restores the light theme and the Downloads folder even if a check fails.
    const auto restore = qScopeGuard([] {
        theme::AppTheme::instance()->setDark(false, false);
        BookingListTab::setDownloadsForTests(std::nullopt);
    });
    auto data = store();
    QWidget window;
    window.resize(width, 820);
    auto *tab = new BookingListTab(data.get(), nullptr, &window);
    tab->resize(width, 820);
    window.show();
    QVERIFY(settled(*tab));
    QWidget *target = &window;
    if (name.startsWith(u"by-status"_s)) {
        tab->sortBy(ListSortCol::status);
    } else if (name.startsWith(u"empty"_s)) {
        // A week in 2021 has no bookings, so the empty card shows the range title.
        tab->setRange(QDate(2021, 1, 4), QDate(2021, 1, 10));
        QVERIFY(settled(*tab));
        QCOMPARE(tab->emptyTitle(), u"這段期間沒有預約"_s);
    } else if (name.startsWith(u"picker"_s)) {
        tab->openRangePicker();
        auto *dialog = window.findChild<kit::AppDialog *>(u"dateRangeDialog"_s);
        QVERIFY(dialog);
        // The range picker stays within 480 by 640.
        QVERIFY(dialog->width() <= 480 && dialog->height() <= 640);
        // Processes events for 200 ms, so the dialog is laid out and painted before the grab.
        QTest::qWait(200);
        target = dialog;
    } else if (name.startsWith(u"clipboard"_s) || name.startsWith(u"notice"_s)) {
        const bool clip = name.startsWith(u"clipboard"_s);
        // For clipboard, the folder is missing/x inside the temporary folder, which does not
        // exist. For notice, it is the temporary folder itself, which does.
        BookingListTab::setDownloadsForTests(home.filePath(clip ? u"missing/x"_s : u""_s));
        tab->exportCsv();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->exporting(), kWaitMs);
        if (clip) {
            auto *dialog = window.findChild<kit::AppDialog *>(u"bookingExportClipboardDialog"_s);
            QVERIFY(dialog);
            QTest::qWait(200);
            target = dialog;
        }
    }
    QTest::qWait(150);
    // grab() renders the target widget, either the window or one of the dialogs, into an image.
    const QImage shot = target->grab().toImage();
    // The PNG is named after the data row, so each tone and view gets its own file.
    QVERIFY(shot.save(QDir(outDir()).filePath(name + u".png"_s)));
}

QTEST_MAIN(TestBookingList)
#include "tst_booking_list.moc"
