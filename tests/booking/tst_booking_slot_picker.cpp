// The slot picker's state machine driven by tables against a canned Worker
// whose answers the test scripts (and holds back, to see which answer
// applies), and the grouping of a day's times.
#include "canned_http_server.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "late_answer.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/list/booking_slot_state.h"
#include "features/booking/kit/booking_status.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;
using namespace booking;
using Canned = testsupport::CannedHttpServer;

// Registering the optional selection type lets QSignalSpy keep the selectionChanged argument, so
// tests can read it back with value<std::optional<SlotSelection>>().
Q_DECLARE_METATYPE(std::optional<booking::SlotSelection>)

namespace {

// The ceiling for every QTRY_*_WITH_TIMEOUT and qWaitFor poll in this file; a wait whose condition
// already holds returns at once, so the bound only matters when something fails.
constexpr int kWaitMs = 20000;

// Builds the service through Service::fromJson, so tests go through the same parsing as server
// data: mode becomes resource_mode, resources become resource_ids, and max_quantity is always 4;
// leaving capacity out gives capacity 1.
Service service(qint64 id, const char *mode, QList<qint64> resources, qint64 capacity = 1)
{
    QJsonArray ids;
    for (qint64 r : resources)
        ids << r;
    return Service::fromJson({{u"id"_s, id}, {u"name"_s, u"剪髮"_s}, {u"resource_mode"_s, QString::fromLatin1(mode)},
                              {u"resource_ids"_s, ids}, {u"capacity"_s, capacity}, {u"max_quantity"_s, 4}});
}

// The ymd string of the Taipei date n days after today; these strings are the keys of m_days and
// what selections and sent queries are compared against, e.g. day(3) is the key init gives a count
// of 4.
QString day(int n)
{
    return ymd(addDays(taipeiToday(), n));
}

// Flattens a selection to "date time resource xquantity" so table rows compare one string; an
// empty optional reads "none" and a missing resource "-", e.g. day 3 at 10:30 with no resource and
// quantity 1 gives "<day(3)> 10:30 - x1".
QString text(const std::optional<SlotSelection> &s)
{
    if (!s)
        return u"none"_s;
    return u"%1 %2 %3 x%4"_s.arg(ymd(s->date), s->time, s->resourceId ? QString::number(*s->resourceId) : u"-"_s)
        .arg(s->quantity);
}

} // namespace

class TestSlotPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void groups_data();
    void groups();
    void resourceStart_data();
    void resourceStart();
    void autoPickedDay();
    void pickTime_data();
    void pickTime();
    void quantityChange();
    void newestAnswerApplies_data();
    void newestAnswerApplies();
    void takenTimeDropped();
    void failures();
    void inputChanges_data();
    void inputChanges();
    void monthArrows();
    void dayHeaderSaysTheDayOnce_data();
    void dayHeaderSaysTheDayOnce();
    void placesLeftOnlyWhereATimeHoldsMore_data();
    void placesLeftOnlyWhereATimeHoldsMore();

private:
    // Each call builds a new SlotPickerState on the shared m_store; construction alone may send
    // availability requests, which resourceStart counts.
    std::unique_ptr<SlotPickerState> picker(const SlotPickerInputs &in);
    QStringList sent(const QByteArray &path) const;

    // Owns the signed-in session the Worker client needs; cleanupTestCase resets it last, after
    // everything built on its controller.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    Canned m_server;
    std::unique_ptr<WorkerApi> m_api;
    std::unique_ptr<BookingData> m_store;
    QMap<QString, int> m_days;          // the counts the Worker reports
    QByteArray m_slots;                 // the "slots" it reports
    // The handler counts this down once per availability request and marks that answer held; init
    // releases anything still held and sets it back to 0.
    int m_holdNext = 0;                 // availability answers still to hold back
    // When set, every availability request is answered 500 with this body, ahead of any holding.
    QByteArray m_failWith;              // availability answers this error when set
};

// Order matters here: the sign-in provides the controller and the server provides the base URL,
// both needed before WorkerApi::at, and the store needs the API before loadMeta.
void TestSlotPicker::initTestCase()
{
    // The Worker client needs someone signed in; the stand-in provides that.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error message, which is empty on success.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    QVERIFY(m_server.listen());
    // One handler serves every test; any path not matched below gets 200 with an empty items list,
    // and paths are matched by prefix with the query still attached.
    m_server.setHandler([this](const Canned::Request &r) {
        Canned::Response res = Canned::Response::json(200, R"({"ok":true,"items":[]})");
        // Three resources, the third marked inactive; the check at the end of initTestCase expects
        // all three in resources(), so the inactive one is kept.
        if (r.target.startsWith("/v1/resources"))
            res.body = R"({"ok":true,"items":[{"id":1,"name":"小安","type":"staff"},{"id":2,"name":"阿凱","type":"staff"},
                {"id":3,"name":"包廂","type":"room","active":false}]})";
        else if (r.target.startsWith("/v1/settings"))
            res.body = R"({"ok":true,"settings":{}})";
        else if (r.target.startsWith("/v1/availability")) {
            // A failing answer returns before the hold check, so it is never held and does not use
            // up m_holdNext.
            if (!m_failWith.isEmpty())
                return Canned::Response::json(500, m_failWith);
            // Holding applies to days and times requests alike, in arrival order;
            // newestAnswerApplies relies on that to hold back the first two.
            if (m_holdNext > 0) {
                --m_holdNext;
                res.held = true;
            }
            // Nested under the /v1/availability prefix, so the longer days path must be told apart
            // here; everything else under that prefix is answered with slots.
            if (r.target.startsWith("/v1/availability/days")) {
                QJsonArray days;
                // QMap iterates by key, so days go out sorted by their string no matter what order
                // a test wrote them in.
                for (auto it = m_days.cbegin(); it != m_days.cend(); ++it)
                    days << QJsonObject{{u"date"_s, it.key()}, {u"count"_s, it.value()}};
                res.body = QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"days"_s, days}}).toJson();
            } else {
                // m_slots is spliced in raw, so each test must set it to a valid JSON array.
                res.body = R"({"ok":true,"slots":)" + m_slots + "}";
            }
        }
        return res;
    });
    // WorkerApi::at hands back a raw pointer that m_api takes over.
    m_api.reset(WorkerApi::at(m_owner.controller.get(), m_server.baseUrl()));
    m_store = std::make_unique<BookingData>(m_owner.controller.get(), m_api.get());
    bool loaded = false;
    // The flag is captured by reference and set in the callback, so qWaitFor can poll it until the
    // resources and settings answers come back.
    m_store->loadMeta(false, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    QCOMPARE(m_store->resources().size(), 3);
}

void TestSlotPicker::cleanupTestCase()
{
    m_store.reset();
    m_api.reset();
    m_owner.reset();
    m_standin.reset();
}

// Runs before every test row: it restores the default answers, clears the failure switch and
// releases anything still held, so a late answer from one row cannot land in the next.
void TestSlotPicker::init()
{
    m_server.clearRequests();
    // Day 3 has 4 free times and day 5 has 2; failures checks that day 3's count of 4 survives an
    // error.
    m_days = {{day(3), 4}, {day(5), 2}};
    // Defaults the pickTime rows rely on: 10:00 is free only for resource 1, 10:30 for resources 1
    // and 2, and 14:00 names no resource and has 3 left.
    m_slots = R"([{"time":"10:00","resource_ids":[1],"remaining":1},{"time":"10:30","resource_ids":[1,2],"remaining":2},
                 {"time":"14:00","resource_ids":[],"remaining":3}])";
    m_server.releaseHeld();
    m_holdNext = 0;
    m_failWith.clear();
}

std::unique_ptr<SlotPickerState> TestSlotPicker::picker(const SlotPickerInputs &in)
{
    return std::make_unique<SlotPickerState>(m_store.get(), in);
}

// "GET path query" of the availability requests sent so far.
QStringList TestSlotPicker::sent(const QByteArray &path) const
{
    QStringList out;
    for (const auto &r : m_server.requests()) {
        // When there is no '?', indexOf gives -1 and left(-1) is the whole target, so a query-less
        // request still matches; the exact compare keeps "/v1/availability" from counting days
        // requests.
        const qsizetype q = r.target.indexOf('?');
        if (r.target.left(q) == path)
            out << r.query().toString(QUrl::FullyDecoded);
    }
    return out;
}

// Rows give how many days ahead the header is for, and whether it should carry a relative-day
// name: days 0 to 2 do, day 3 and later do not.
void TestSlotPicker::dayHeaderSaysTheDayOnce_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("named");
    QTest::newRow("today") << 0 << true;
    QTest::newRow("tomorrow") << 1 << true;
    QTest::newRow("the day after") << 2 << true;
    QTest::newRow("three days ahead") << 3 << false;
    QTest::newRow("a month ahead") << 30 << false;
}

// The header over a day's times: the date, and a near day's name; a later
// day's "name" is its date again and is left out.
void TestSlotPicker::dayHeaderSaysTheDayOnce()
{
    QFETCH(int, days);
    QFETCH(bool, named);
    const QDateTime d = addDays(taipeiToday(), days);
    const QString header = BookingSlotPicker::dayHeader(d);
    QVERIFY(header.startsWith(fmtDateWithWeekday(d)));
    // The last three characters of the month-day-weekday form must appear exactly once, so adding
    // a relative name never repeats them.
    QCOMPARE(header.count(fmtMonthDayWithWeekday(d).right(3)), 1);
    // Named days join the date and the relative name with "・".
    if (named)
        QCOMPARE(header, fmtDateWithWeekday(d) + u"・"_s + fmtRelativeDay(d));
    else
        QCOMPARE(header, fmtDateWithWeekday(d));
}

// Places left show when capacity exceeds 1 or when an auto service has two resources to share a
// time; a single resource in either auto or choose mode hides them.
void TestSlotPicker::placesLeftOnlyWhereATimeHoldsMore_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<qint64>>("resources");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no resources, one a time") << u"none"_s << QList<qint64>{} << 1ll << false;
    QTest::newRow("no resources, four a time") << u"none"_s << QList<qint64>{} << 4ll << true;
    QTest::newRow("one person, one a time") << u"auto"_s << QList<qint64>{1} << 1ll << false;
    QTest::newRow("two people, one each") << u"auto"_s << QList<qint64>{1, 2} << 1ll << true;
    QTest::newRow("a chosen person, one a time") << u"choose"_s << QList<qint64>{1} << 1ll << false;
}

// "剩1" in the error colour on every time of a service that takes one
// booking a time would read as the last place everywhere: the places left
// show only where a time can hold more than one.
void TestSlotPicker::placesLeftOnlyWhereATimeHoldsMore()
{
    QFETCH(QString, mode);
    QFETCH(QList<qint64>, resources);
    QFETCH(qint64, capacity);
    QFETCH(bool, shown);
    // Two times, each on resource 1 with 1 left, so whether "1 left" shows depends only on the
    // service in the row.
    m_days = {{day(3), 2}};
    m_slots = R"([{"time":"10:00","resource_ids":[1],"remaining":1},{"time":"11:00","resource_ids":[1],"remaining":1}])";
    SlotPickerInputs in;
    in.service = service(7, mode.toLatin1().constData(), resources, capacity);
    in.initialDate = addDays(taipeiToday(), 3);
    // The picker is parented to the stack window, so it goes away with it when the test returns.
    QWidget window;
    auto *picker = new BookingSlotPicker(m_store.get(), in, &window);
    window.resize(720, 600);
    picker->resize(720, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<BookingTimeChip *> chips;
    // The assignment inside the wait keeps the last findChildren result, so the loop below checks
    // the same two chips, one per slot.
    QTRY_VERIFY_WITH_TIMEOUT((chips = picker->findChildren<BookingTimeChip *>()).size() == 2, kWaitMs);
    for (BookingTimeChip *chip : chips) {
        // An empty remaining() means the count is hidden on that chip.
        QCOMPARE(chip->remaining().has_value(), shown);
        if (shown)
            QCOMPARE(chip->remainingColor(), theme::AppTheme::scheme().error);
    }
}

// Each expected string lists a group label followed by its times, with groups joined by " | ". The
// rows pin the boundaries: 11:59 and 12:00, 17:59 and 18:00. An unreadable time falls into the
// first group, and it still comes first even when listed after 14:00. Empty groups are left out,
// and no times gives an empty string.
void TestSlotPicker::groups_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the edges of the three groups") << QStringList{u"11:59"_s, u"12:00"_s, u"17:59"_s, u"18:00"_s}
                                                   << u"上午 11:59 | 下午 12:00 17:59 | 晚上 18:00"_s;
    QTest::newRow("an unreadable time is morning") << QStringList{u"14:00"_s, u"??"_s} << u"上午 ?? | 下午 14:00"_s;
    QTest::newRow("empty groups left out") << QStringList{u"19:30"_s, u"20:00"_s} << u"晚上 19:30 20:00"_s;
    QTest::newRow("no times") << QStringList{} << QString();
}

// Only the time is set on each slot, with remaining 1, so only the time decides which group it
// lands in.
void TestSlotPicker::groups()
{
    QFETCH(QStringList, times);
    QList<AvailabilitySlot> slots;
    for (const QString &t : times)
        slots << AvailabilitySlot{t, {}, 1};
    QStringList parts;
    // slotGroups yields label and list pairs in group order; each becomes "label t1 t2 ...".
    for (const auto &[label, list] : slotGroups(slots)) {
        QStringList words{label};
        for (const auto &s : list)
            words << s.time;
        parts << words.join(u' ');
    }
    QTEST(parts.join(u" | "_s), "expected");
}

// Choose mode with several offered resources and no usable initial one waits for a choice. With
// exactly one left, whether offered or narrowed by allowed, it is taken at once. An initial
// resource outside the offered list is ignored. Auto mode never fixes a resource, even with an
// initial one.
void TestSlotPicker::resourceStart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<qint64>>("resources");
    QTest::addColumn<qint64>("initial");   // 0: none
    QTest::addColumn<QList<qint64>>("allowed");  // empty: no limit
    QTest::addColumn<qint64>("chosen");    // 0: none
    QTest::addColumn<bool>("asks");        // requests sent at once

    QTest::newRow("choose among three: wait for a choice") << u"choose"_s << QList<qint64>{1, 2, 3} << 0ll << QList<qint64>{} << 0ll << false;
    QTest::newRow("choose with one: taken at once") << u"choose"_s << QList<qint64>{2} << 0ll << QList<qint64>{} << 2ll << true;
    QTest::newRow("choose, the initial one offered") << u"choose"_s << QList<qint64>{1, 2, 3} << 2ll << QList<qint64>{} << 2ll << true;
    QTest::newRow("choose, the initial one not offered") << u"choose"_s << QList<qint64>{1, 3} << 2ll << QList<qint64>{} << 0ll << false;
    QTest::newRow("choose, narrowed to one") << u"choose"_s << QList<qint64>{1, 2, 3} << 0ll << QList<qint64>{3} << 3ll << true;
    QTest::newRow("auto stays automatic") << u"auto"_s << QList<qint64>{1} << 1ll << QList<qint64>{} << 0ll << true;
    QTest::newRow("none") << u"none"_s << QList<qint64>{} << 0ll << QList<qint64>{} << 0ll << true;
}

void TestSlotPicker::resourceStart()
{
    QFETCH(QString, mode);
    QFETCH(QList<qint64>, resources);
    QFETCH(qint64, initial);
    QFETCH(QList<qint64>, allowed);
    SlotPickerInputs in;
    in.service = service(7, mode.toLatin1().constData(), resources);
    in.initialDate = addDays(taipeiToday(), 3);
    if (initial)
        in.initialResourceId = initial;
    if (!allowed.isEmpty())
        in.allowedResourceIds = QSet<qint64>(allowed.cbegin(), allowed.cend());
    auto p = picker(in);
    // value_or(0) maps "no resource" to 0, the table's convention.
    QTEST(p->resource().value_or(0), "chosen");
    QFETCH(bool, asks);
    // needsResource holds exactly in the rows where nothing is sent at construction.
    QCOMPARE(p->needsResource(), !asks);
    // Both loads must settle before requests are counted; in the waiting rows neither flag is ever
    // set, so this passes at once.
    QTRY_COMPARE_WITH_TIMEOUT(p->daysLoading() || p->slotsLoading(), false, kWaitMs);
    QCOMPARE(sent("/v1/availability/days").size(), asks ? 1 : 0);
    QCOMPARE(sent("/v1/availability").size(), asks ? 1 : 0);
    // A fixed resource is sent as resource_id on the times request.
    if (asks && p->resource())
        QVERIFY(sent("/v1/availability").first().contains(u"resource_id=%1"_s.arg(*p->resource())));
    // Resource 1 is among the offered ones in both waiting rows, so setResource(1) is always a
    // valid choice here.
    if (!asks) {
        // Choosing one starts both requests for that resource.
        p->setResource(1);
        QTRY_COMPARE_WITH_TIMEOUT(sent("/v1/availability").size(), 1, kWaitMs);
        QVERIFY(sent("/v1/availability/days").first().contains(u"resource_id=1"_s));
    }
}

void TestSlotPicker::autoPickedDay()
{
    // A first day before today opens this month; the first answer picks the
    // earliest day with free times.
    m_days = {{day(5), 2}, {day(3), 0}, {day(4), 1}};
    SlotPickerInputs in;
    in.service = service(7, "none", {});
    // An initial day two days back cannot be used, so there is no date yet and the picker opens on
    // this month.
    in.initialDate = addDays(taipeiToday(), -2);
    auto p = picker(in);
    QVERIFY(!p->date());
    QVERIFY(p->autoPickDay());
    QCOMPARE(p->month(), monthStartOf(taipeiToday()));
    QTRY_VERIFY_WITH_TIMEOUT(p->date().has_value(), kWaitMs);
    QCOMPARE(ymd(*p->date()), day(4));
    // Auto-picking stops once a day is picked, and exactly one times request follows, for day 4.
    QVERIFY(!p->autoPickDay());
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value(), kWaitMs);
    QCOMPARE(sent("/v1/availability").size(), 1);

    // A month without free days keeps looking in the next one.
    m_days = {{day(1), 0}};
    in.initialDate.reset();
    auto q = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(q->dayCounts().has_value(), kWaitMs);
    QVERIFY(q->autoPickDay());
    QVERIFY(!q->date());
    // The third day of next month (month start plus 2); goMonth(1) asks for that month's days and
    // the auto-pick lands on it.
    const QString next = ymd(addMonths(monthStartOf(taipeiToday()), 1).addDays(2));
    m_days = {{next, 3}};
    q->goMonth(1);
    QTRY_VERIFY_WITH_TIMEOUT(q->date().has_value(), kWaitMs);
    QCOMPARE(ymd(*q->date()), next);
}

// The expected text is written with D for day(3); pickTime rewrites the actual date to match.
void TestSlotPicker::pickTime_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("initial");
    QTest::addColumn<QStringList>("taps");  // times tapped in turn, "r2": the 安排 row's second staff
    QTest::addColumn<QString>("expected");  // the last selection emitted (day 3)

    QTest::newRow("one free staff member is named") << u"auto"_s << 0ll << QStringList{u"10:00"_s} << u"D 10:00 1 x1"_s;
    QTest::newRow("two free: the Worker picks") << u"auto"_s << 0ll << QStringList{u"10:30"_s} << u"D 10:30 - x1"_s;
    QTest::newRow("two free: one chosen in the row") << u"auto"_s << 0ll << QStringList{u"10:30"_s, u"r2"_s} << u"D 10:30 2 x1"_s;
    QTest::newRow("two free, the booking's own preferred") << u"auto"_s << 2ll << QStringList{u"10:30"_s} << u"D 10:30 2 x1"_s;
    // 10:00 fixes resource 1, and since 10:30 also lists 1, that choice carries over instead of
    // falling back to the Worker picking.
    QTest::newRow("the row's choice kept while still free") << u"auto"_s << 0ll << QStringList{u"10:00"_s, u"10:30"_s}
                                                            << u"D 10:30 1 x1"_s;
    QTest::newRow("tapping the time again drops it") << u"auto"_s << 0ll << QStringList{u"10:00"_s, u"10:00"_s} << u"none"_s;
    // In choose mode the chosen resource 2 is named even at 10:00, whose slot lists only resource
    // 1.
    QTest::newRow("a chosen resource is named") << u"choose"_s << 2ll << QStringList{u"10:00"_s} << u"D 10:00 2 x1"_s;
}

void TestSlotPicker::pickTime()
{
    QFETCH(QString, mode);
    QFETCH(qint64, initial);
    QFETCH(QStringList, taps);
    SlotPickerInputs in;
    // Both modes get resources 1 and 2, so the slot data alone decides what gets named.
    in.service = service(7, mode.toLatin1().constData(), {1, 2});
    in.initialDate = addDays(taipeiToday(), 3);
    if (initial)
        in.initialResourceId = initial;
    auto p = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value(), kWaitMs);
    // The spy is attached after the times have loaded, so it records only emissions caused by the
    // taps.
    QSignalSpy emitted(p.get(), &SlotPickerState::selectionChanged);
    for (const QString &tap : taps) {
        if (tap.startsWith(u'r')) {
            // "r2" gives mid(1) "2", which becomes resource 2 for the selected time.
            p->setSlotResource(tap.mid(1).toLongLong());
            continue;
        }
        // A tap picks every slot with that time; a time not in the list does nothing.
        for (const auto &s : *p->slots())
            if (s.time == tap)
                p->pickTime(s);
    }
    QVERIFY(!emitted.isEmpty());
    QString got = text(emitted.last().at(0).value<std::optional<SlotSelection>>());
    got.replace(day(3), u"D"_s);
    QTEST(got, "expected");
}

void TestSlotPicker::quantityChange()
{
    SlotPickerInputs in;
    // Capacity 4 lets a quantity above 1 be valid.
    in.service = service(7, "none", {}, 4);
    in.initialDate = addDays(taipeiToday(), 3);
    auto p = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value(), kWaitMs);
    p->pickTime(p->slots()->first());
    QVERIFY(p->selection());
    QSignalSpy emitted(p.get(), &SlotPickerState::selectionChanged);
    // Requests are cleared so only those caused by the quantity change are counted.
    m_server.clearRequests();
    p->setQuantity(2);
    // The first emission after setQuantity is a cleared selection, before any new answer arrives.
    QCOMPARE(text(emitted.first().at(0).value<std::optional<SlotSelection>>()), u"none"_s);
    QTRY_COMPARE_WITH_TIMEOUT(sent("/v1/availability").size(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(sent("/v1/availability/days").size(), 1, kWaitMs);
    QVERIFY(sent("/v1/availability").first().contains(u"quantity=2"_s));
    QVERIFY(sent("/v1/availability/days").first().contains(u"quantity=2"_s));
    // Every later choice carries it.
    QTRY_VERIFY_WITH_TIMEOUT(!p->slotsLoading(), kWaitMs);
    p->pickTime(p->slots()->first());
    QCOMPARE(p->selection()->quantity, 2);
}

void TestSlotPicker::newestAnswerApplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("days: a later month asked before the first answer") << u"days"_s;
    QTest::newRow("times: another day picked before the first answer") << u"slots"_s;
}

void TestSlotPicker::newestAnswerApplies()
{
    QFETCH(QString, kind);
    SlotPickerInputs in;
    in.service = service(7, "none", {}, 3);
    in.initialDate = addDays(taipeiToday(), 3);
    // The first two requests (days, then times) are held back.
    m_days = {{day(3), 9}};
    m_slots = R"([{"time":"09:00"}])";
    m_holdNext = 2;
    auto p = picker(in);
    // Both construction requests must be held before changing m_days, m_slots or asking again;
    // otherwise a later request could be held, or an early one answered with the newer data.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 2, kWaitMs);
    const QString later = ymd(addMonths(monthStartOf(taipeiToday()), 1).addDays(1));
    // Only requests sent from now on see the newer answers.
    m_days = {{later, 5}};
    m_slots = R"([{"time":"16:00"}])";
    // Checks that the newest answer is on show: for days, the counts hold only the later date; for
    // times, a single slot at 16:00.
    const auto newestShown = [&] {
        if (kind == "days"_L1)
            return p->dayCounts() && p->dayCounts()->keys() == QStringList{later};
        return p->slots() && p->slots()->size() == 1 && p->slots()->first().time == u"16:00"_s;
    };
    if (kind == "days"_L1)
        p->goMonth(1);
    else
        p->pickDate(addDays(taipeiToday(), 5));
    QTRY_VERIFY_WITH_TIMEOUT(newestShown(), kWaitMs);
    // Now the older answers come in.
    const int sent = m_server.answersSent();
    m_server.releaseHeld();
    QCOMPARE(m_server.answersSent(), sent + 2);
    QVERIFY(testsupport::consoleAnswersHandled());
    // The stale answers must neither leave a loading flag set nor replace what the newer answers
    // put on show.
    QVERIFY(!p->daysLoading());
    QVERIFY(!p->slotsLoading());
    QVERIFY(newestShown());
}

void TestSlotPicker::takenTimeDropped()
{
    SlotPickerInputs in;
    in.service = service(7, "auto", {1, 2});
    in.initialDate = addDays(taipeiToday(), 3);
    auto p = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value(), kWaitMs);
    // at(1) is 10:30, free for resources 1 and 2 in the default slots.
    p->pickTime(p->slots()->at(1));
    QSignalSpy emitted(p.get(), &SlotPickerState::selectionChanged);
    // Someone took 10:30 meanwhile.
    m_slots = R"([{"time":"10:00","resource_ids":[1]}])";
    // A reload whose times no longer include the chosen one must emit a cleared selection.
    p->loadSlots();
    QTRY_VERIFY_WITH_TIMEOUT(!emitted.isEmpty(), kWaitMs);
    QCOMPARE(text(emitted.last().at(0).value<std::optional<SlotSelection>>()), u"none"_s);
    QVERIFY(!p->time());
    // reload() drops the time at once and asks again for both.
    p->pickTime(p->slots()->first());
    m_server.clearRequests();
    bool done = false;
    // reload() clears the time synchronously, before any answer, and runs its callback once both
    // answers are in.
    p->reload([&] { done = true; });
    QVERIFY(!p->time());
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(sent("/v1/availability").size(), 1);
    QCOMPARE(sent("/v1/availability/days").size(), 1);
}

void TestSlotPicker::failures()
{
    SlotPickerInputs in;
    // The failure is switched on only after the first loads succeed, so there are earlier counts
    // and times to keep or drop.
    in.service = service(7, "none", {}, 3);
    in.initialDate = addDays(taipeiToday(), 3);
    auto p = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value() && p->dayCounts().has_value(), kWaitMs);
    p->pickTime(p->slots()->first());
    m_failWith = R"({"ok":false,"error":"server","message":"暫時無法查詢"})";
    // Both reloads get the 500 answer, which sets both error flags.
    p->loadDays();
    p->loadSlots();
    QTRY_VERIFY_WITH_TIMEOUT(p->daysError() && p->slotsError(), kWaitMs);
    // The counts stay; the times go; the chosen time stays until a load drops it.
    QCOMPARE(p->dayCounts()->value(day(3)), 4);
    QVERIFY(!p->slots());
    // The first slot, 10:00, is still the chosen time.
    QCOMPARE(*p->time(), u"10:00"_s);
}

// Each row changes one input and states whether that sends new requests and whether the chosen
// time survives. A variant, add-ons or another service reloads and drops the time. A lock drops it
// without loading. The initial day or notes alone change nothing.
void TestSlotPicker::inputChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<bool>("keepsTime");
    QTest::newRow("another variant") << u"variant"_s << true << false;
    QTest::newRow("other add-ons") << u"addons"_s << true << false;
    QTest::newRow("a lock: nothing loads") << u"lock"_s << false << false;
    QTest::newRow("another service") << u"service"_s << true << false;
    QTest::newRow("the initial day alone") << u"initialDate"_s << false << true;
    QTest::newRow("the notes alone") << u"notes"_s << false << true;
}

void TestSlotPicker::inputChanges()
{
    QFETCH(QString, change);
    SlotPickerInputs in;
    in.service = service(7, "auto", {1, 2});
    in.initialDate = addDays(taipeiToday(), 3);
    // Starting with add-on 4 makes the "other add-ons" row a real change, to 5.
    in.addonIds = {4};
    auto p = picker(in);
    QTRY_VERIFY_WITH_TIMEOUT(p->slots().has_value() && !p->daysLoading(), kWaitMs);
    p->pickTime(p->slots()->first());
    m_server.clearRequests();
    // A copy, so each row differs from the current inputs in one field only.
    SlotPickerInputs next = in;
    if (change == "variant"_L1)
        next.variantId = 3;
    else if (change == "addons"_L1)
        next.addonIds = {5};
    else if (change == "lock"_L1)
        next.lockedHint = u"先選加購"_s;
    else if (change == "service"_L1)
        next.service = service(8, "auto", {1, 2});
    else if (change == "initialDate"_L1)
        next.initialDate = addDays(taipeiToday(), 9);
    else
        next.resourceNotes = {{1, u"加價 200"_s}};
    QSignalSpy emitted(p.get(), &SlotPickerState::selectionChanged);
    p->setInputs(next);
    // A fixed wait is used because the rows that expect no request have no condition to poll for.
    QTest::qWait(300);
    // Requests were cleared just before, so any request here was caused by setInputs.
    QTEST(!m_server.requests().isEmpty(), "reloads");
    QTEST(p->time().has_value(), "keepsTime");
    // A dropped time must also have been announced as a cleared selection.
    if (!p->time().has_value())
        QCOMPARE(text(emitted.last().at(0).value<std::optional<SlotSelection>>()), u"none"_s);
    // The picked day stays day 3 in every row, even when the initial day moves to day 9.
    QCOMPARE(ymd(*p->date()), day(3));
}

void TestSlotPicker::monthArrows()
{
    SlotPickerInputs in;
    in.service = service(7, "none", {});
    auto p = picker(in);
    // With no initial day the picker opens on this month and cannot go further back.
    QVERIFY(!p->canGoBack());
    QVERIFY(p->canGoForward());
    // Forward stays possible for eleven steps and ends after the twelfth.
    for (int i = 0; i < 11; ++i)
        p->goMonth(1);
    QVERIFY(p->canGoBack());
    QVERIFY(p->canGoForward());
    p->goMonth(1);
    QVERIFY(!p->canGoForward());
    // Lets the last month's days request finish before the state goes out of scope.
    QTRY_VERIFY_WITH_TIMEOUT(!p->daysLoading(), kWaitMs);
}

// QTEST_MAIN supplies main() and the application object that the widget tests need.
QTEST_MAIN(TestSlotPicker)
#include "tst_booking_slot_picker.moc"
