// The business-hours rules without widgets: the buffer example, closures
// grouped into runs of days and the bookings a closure would cover (in
// New York, so the Taipei clock readings are real conversions).
#include "features/booking/hours/hours_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using booking::ClosureGroup;
using booking::OffsetExample;

namespace {

// Left-out optional arguments give a closure for the whole shop (no resource) and the whole day
// (no start or end).
Closure closure(qint64 id, const QString &date, const QString &note = {}, std::optional<qint64> resource = {},
                std::optional<QString> start = {}, std::optional<QString> end = {})
{
    Closure c;
    c.id = id;
    c.date = date;
    c.note = note;
    c.resourceId = resource;
    c.start = start;
    c.end = end;
    return c;
}

// "yyyy-MM-dd HH:mm" in Taipei as an instant.
QDateTime taipei(const QString &text)
{
    // Reads the text as UTC, then subtracts 8 hours because Taipei is UTC+8 with no daylight
    // saving: 2026-03-10 12:00 becomes 04:00 UTC.
    return QDateTime(QDate::fromString(text.left(10), u"yyyy-MM-dd"_s), QTime::fromString(text.mid(11), u"HH:mm"_s),
                     Qt::UTC)
        .addSecs(-8 * 3600);
}

// Defaults to a confirmed booking on resource 1.
Booking makeBooking(const QString &start, const QString &end, const QString &status = u"confirmed"_s,
                std::optional<qint64> resource = 1)
{
    Booking b;
    b.startAt = taipei(start);
    b.endAt = taipei(end);
    b.status = status;
    b.resourceId = resource;
    return b;
}

} // namespace

class TstHoursRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offsetExample_data();
    void offsetExample();
    void exampleHoursPicksFirstValidDay();
    void closureGroups_data();
    void closureGroups();
    void coveredBookings_data();
    void coveredBookings();
};

void TstHoursRules::offsetExample_data()
{
    // Times are minutes after midnight: 600 is 10:00 and 1080 is 18:00.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("close");
    QTest::addColumn<bool>("tooLong");
    QTest::addColumn<int>("pillEnd");
    QTest::addColumn<QString>("text");
    // open 30 gives 600 + 30 = 10:30 as the earliest start; with no close buffer the text uses a
    // 60-minute service, latest start 1080 − 60 = 1020, which is 17:00.
    QTest::newRow("30/0") << 600 << 1080 << 30 << 0 << false << 1020
                          << u"10:30 起可預約；最晚開始時間依服務長度而定，例如 60 分鐘的服務最晚 17:00 開始"_s;
    QTest::newRow("30/60") << 600 << 1080 << 30 << 60 << false << 1020
                           << u"可預約開始時間 10:30～17:00（服務仍須在 18:00 前做完）"_s;
    // 600 + 480 = 1080 is the earliest start, and a 60-minute service would then end at 19:00,
    // after closing, so it is too long.
    QTest::newRow("480/0") << 600 << 1080 << 480 << 0 << true << 1020
                           << u"緩衝太長，60 分鐘的服務在這段營業時間內約不到"_s;
    // Across the rows pillEnd equals end minus the larger of close and 60: here 1080 − 65 = 1015.
    QTest::newRow("480/65") << 600 << 1080 << 480 << 65 << true << 1015
                            << u"緩衝太長，這段營業時間內不會有可預約時段"_s;
    // 660 + 480 = 1140 (19:00), and 1140 + 60 = 1200 ends right at closing, so it just fits.
    QTest::newRow("480/0 on 11:00-20:00 just fits") << 660 << 1200 << 480 << 0 << false << 1140
                                                    << u"19:00 起可預約；最晚開始時間依服務長度而定，例如 60 分鐘的服務最晚 19:00 開始"_s;
    // The earliest start 1140 lies after the latest start 1200 − 65 = 1135, leaving no slot.
    QTest::newRow("480/65 on 11:00-20:00") << 660 << 1200 << 480 << 65 << true << 1135
                                           << u"緩衝太長，這段營業時間內不會有可預約時段"_s;
}

void TstHoursRules::offsetExample()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, open);
    QFETCH(int, close);
    const OffsetExample e = OffsetExample::of(u"週一"_s, TimeRange{start, end}, open, close);
    QTEST(e.tooLong, "tooLong");
    QTEST(e.pillEnd(), "pillEnd");
    QTEST(e.statusText(), "text");
    // A latest start exists only when there is a close buffer.
    QCOMPARE(e.latestStart.has_value(), close > 0);
}

void TstHoursRules::exampleHoursPicksFirstValidDay()
{
    QCOMPARE(booking::exampleHours(nullptr).second.label(), u"11:00–20:00"_s);
    ScheduleDraft d;
    QCOMPARE(booking::exampleHours(&d).first, u"週二"_s);
    ScheduleRuleSet set;
    set.days[0] = {{540, 600}};                   // Sunday comes last
    set.days[1] = {{1200, 1300}, {900, 600}};     // Monday's earliest is backwards
    set.days[3] = {{780, 1080}, {600, 720}};      // Wednesday: earliest is 10:00
    // The first rule set is empty and passed over, so the second supplies the day.
    d.ruleSets << ScheduleRuleSet{} << set;
    const auto [label, range] = booking::exampleHours(&d);
    QCOMPARE(label, u"週三"_s);
    QCOMPARE(range.label(), u"10:00–12:00"_s);
}

void TstHoursRules::closureGroups_data()
{
    QTest::addColumn<QList<Closure>>("closures");
    QTest::addColumn<QStringList>("groups"); // dateLabel|key
    // Consecutive dates with the same note merge into one run, keyed by the ids in date order
    // whatever the input order.
    QTest::newRow("three days, one note")
        << QList<Closure>{closure(3, u"2026-03-12"_s, u"員工旅遊"_s), closure(1, u"2026-03-10"_s, u"員工旅遊"_s),
                          closure(2, u"2026-03-11"_s, u"員工旅遊"_s)}
        << QStringList{u"3/10（二） – 3/12（四）・3 天|1,2,3"_s};
    // A missing day between dates breaks the run; a lone date gets the full year form.
    QTest::newRow("a gap splits")
        << QList<Closure>{closure(1, u"2026-03-10"_s), closure(2, u"2026-03-12"_s)}
        << QStringList{u"2026/03/10（二）|1"_s, u"2026/03/12（四）|2"_s};
    QTest::newRow("across a month end")
        << QList<Closure>{closure(1, u"2026-01-31"_s), closure(2, u"2026-02-01"_s)}
        << QStringList{u"1/31（六） – 2/1（日）・2 天|1,2"_s};
    QTest::newRow("across a year end")
        << QList<Closure>{closure(1, u"2026-12-31"_s), closure(2, u"2027-01-01"_s)}
        << QStringList{u"12/31（四） – 1/1（五）・2 天|1,2"_s};
    // Consecutive dates stay apart when their note, resource or hours differ.
    QTest::newRow("differing notes, resources and hours")
        << QList<Closure>{closure(1, u"2026-03-10"_s, u"a"_s), closure(2, u"2026-03-11"_s, u"b"_s),
                          closure(3, u"2026-03-12"_s, u"b"_s, 4),
                          closure(4, u"2026-03-13"_s, u"b"_s, 4, u"13:00"_s, u"18:00"_s)}
        << QStringList{u"2026/03/10（二）|1"_s, u"2026/03/11（三）|2"_s, u"2026/03/12（四）|3"_s,
                       u"2026/03/13（五）|4"_s};
    // On the same date the whole-day closure (id 2) comes before the one with hours (id 1).
    QTest::newRow("whole day before hours on one date")
        << QList<Closure>{closure(1, u"2026-03-10"_s, {}, {}, u"13:00"_s, u"18:00"_s), closure(2, u"2026-03-10"_s, u"z"_s)}
        << QStringList{u"2026/03/10（二）|2"_s, u"2026/03/10（二）|1"_s};
    // A date that does not parse is shown as given.
    QTest::newRow("unreadable date") << QList<Closure>{closure(1, u"3月10日"_s)} << QStringList{u"3月10日|1"_s};
}

void TstHoursRules::closureGroups()
{
    QFETCH(QList<Closure>, closures);
    QStringList groups;
    for (const ClosureGroup &g : ClosureGroup::build(closures))
        groups << g.dateLabel() + u'|' + g.key();
    QTEST(groups, "groups");
}

void TstHoursRules::coveredBookings_data()
{
    QTest::addColumn<QList<Booking>>("bookings");
    QTest::addColumn<std::optional<qint64>>("resource");
    QTest::addColumn<bool>("wholeDay");
    QTest::addColumn<int>("count");
    // Against 13:00–18:00, the 12:00–13:00 booking ends where the range starts and is not covered,
    // and 17:59–19:00 overlaps by one minute; cancelled and expired bookings never count.
    const QList<Booking> day{makeBooking(u"2026-03-10 12:00"_s, u"2026-03-10 13:00"_s),
                             makeBooking(u"2026-03-10 17:59"_s, u"2026-03-10 19:00"_s),
                             makeBooking(u"2026-03-10 23:30"_s, u"2026-03-11 01:00"_s, u"pending"_s, 2),
                             makeBooking(u"2026-03-10 14:00"_s, u"2026-03-10 15:00"_s, u"cancelled"_s),
                             makeBooking(u"2026-03-10 14:00"_s, u"2026-03-10 15:00"_s, u"expired"_s, 2)};
    QTest::newRow("13:00-18:00, whole shop") << day << std::optional<qint64>() << false << 1;
    // Whole day counts the 12:00, 17:59 and pending 23:30 bookings: 3.
    QTest::newRow("whole day, whole shop") << day << std::optional<qint64>() << true << 3;
    // Only the pending 23:30 booking counts on resource 2; the expired one there is left out.
    QTest::newRow("whole day, resource 2") << day << std::optional<qint64>(2) << true << 1;
    const QList<Booking> late{makeBooking(u"2026-03-10 17:30"_s, u"2026-03-11 00:30"_s),
                              makeBooking(u"2026-03-10 18:00"_s, u"2026-03-10 18:00"_s)};
    // 17:30 to 00:30 the next day overlaps 13:00–18:00 and counts; the zero-length booking at
    // 18:00 starts at the range end and does not.
    QTest::newRow("past midnight counts from its start") << late << std::optional<qint64>() << false << 1;
}

void TstHoursRules::coveredBookings()
{
    QFETCH(QList<Booking>, bookings);
    QFETCH(std::optional<qint64>, resource);
    QFETCH(bool, wholeDay);
    // 780–1080 is 13:00–18:00.
    QTEST(booking::countCoveredBookings(bookings, resource, wholeDay, TimeRange{780, 1080}), "count");
}

QTEST_GUILESS_MAIN(TstHoursRules)
#include "tst_hours_rules.moc"
