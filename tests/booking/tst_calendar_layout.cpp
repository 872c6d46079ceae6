// The calendar's plain computations: lanes for overlapping bookings, where a
// block goes, the visible hours, closed stretches and the columns of the week
// and day views. Runs in a zone with daylight saving: nothing may depend on
// the computer's zone.
#include "features/booking/calendar/calendar_layout.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;
using namespace models;

namespace {

// Monday 7 December 2026.
const QDateTime kMonday = calendarDate(2026, 12, 7);

// A Taipei wall-clock time of the day `offset` days after kMonday as an instant.
QDateTime taipei(int offset, const QString &hmText)
{
    // parseHm gives minutes of the day, and an unparsable text falls back to midnight. The −8 h
    // shift turns the Taipei reading into an offset from the day start: "10:00" is 600 min, so
    // 600·60 − 28800 = 7200 s are added before converting to UTC.
    const int m = parseHm(hmText).value_or(0);
    return addDays(kMonday, offset).addSecs(m * 60 - 8 * 3600).toUTC();
}

// Fields are in aggregate order, so brace lists fill them by position. {from, to} is a confirmed,
// one-guest booking of service 1 on kMonday with no resource. {from, to, 2, 1} puts it on
// Wednesday on resource 1.
struct Spec {
    QString from;
    QString to;
    int day = 0;
    std::optional<qint64> resource;
    qint64 service = 1;
    QString status = u"confirmed"_s;
    qint64 quantity = 1;
};

Booking bk(const Spec &s)
{
    // A static counter gives every booking built in the whole run a distinct id. Ids keep growing
    // across test functions and data rows, so the tests match bookings by position, never by id.
    static qint64 next = 1;
    Booking b;
    b.id = next++;
    b.startAt = taipei(s.day, s.from);
    // An end before the start is on the next day.
    b.endAt = taipei(parseHm(s.to) <= parseHm(s.from) ? s.day + 1 : s.day, s.to);
    b.resourceId = s.resource;
    b.serviceId = s.service;
    // Service and customer names are fixed so that no text in a column varies from one booking to
    // the next.
    b.serviceName = u"剪髮"_s;
    b.status = s.status;
    b.quantity = s.quantity;
    b.customerName = u"王小明"_s;
    return b;
}

// "10:00-11:00,11:00-12:00" on kMonday.
QList<Booking> times(const QString &list)
{
    // Each comma-separated part is split on '-' into start and end, all on kMonday. SkipEmptyParts
    // makes an empty list produce no bookings, which the "none" row relies on.
    QList<Booking> out;
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = part.split(u'-');
        out << bk({p[0], p[1]});
    }
    return out;
}

// By default a resource has capacity 1 and is active.
Resource res(qint64 id, const QString &name, ResourceType type, qint64 capacity = 1, bool active = true)
{
    Resource r;
    r.id = id;
    r.name = name;
    r.type = type;
    r.capacity = capacity;
    r.active = active;
    return r;
}

// By default a service has capacity 1 and no resource mode.
Service svc(qint64 id, const QString &name, qint64 capacity = 1, ResourceMode mode = ResourceMode::none)
{
    Service s;
    s.id = id;
    s.name = name;
    s.capacity = capacity;
    s.resourceMode = mode;
    return s;
}

// Every day of the week open from..to.
QList<ScheduleItem> weekly(const QString &from, const QString &to)
{
    // All seven weekdays get the same item, so the hours hold whatever number a given day maps to.
    QList<ScheduleItem> out;
    for (int dow = 0; dow < 7; ++dow) {
        ScheduleItem i;
        i.kind = u"weekly"_s;
        i.dow = dow;
        i.start = from;
        i.end = to;
        out << i;
    }
    return out;
}

ScheduleItem closedOn(int offset)
{
    // A dated item marked closed overrides the weekly hours for that single day.
    ScheduleItem i;
    i.kind = u"date"_s;
    i.date = ymd(addDays(kMonday, offset));
    i.closed = true;
    return i;
}

Closure closure(int offset, std::optional<qint64> resource, const QString &note, std::optional<QString> start = {},
                std::optional<QString> end = {})
{
    // Going by the expectations below, a closure with no resource applies to the whole shop, and
    // one without start and end covers the whole day.
    Closure c;
    c.date = ymd(addDays(kMonday, offset));
    c.resourceId = resource;
    c.note = note;
    c.start = start;
    c.end = end;
    return c;
}

using Schedules = QHash<QString, QList<ScheduleItem>>;

// The schedule lookup uses keys such as "resource:1" or "service:8". A missing key returns nullopt
// ("not cached"), which differs from a cached empty list (cached, but never open). The lambda
// captures the hash by value, so it stays valid after the caller's copy is gone.
CalendarInputs inputs(bool dayView, const Schedules &schedules = {})
{
    CalendarInputs in;
    in.from = kMonday;
    in.dayView = dayView;
    in.cachedSchedule = [schedules](ScheduleOwner kind, qint64 id) -> std::optional<QList<ScheduleItem>> {
        const auto it = schedules.constFind(wireOf(kind) + u':' + QString::number(id));
        if (it == schedules.cend())
            return std::nullopt;
        return *it;
    };
    return in;
}

// Each column becomes one line: title | subtitle | closed label | open ranges | blocks |
// peak/capacity. Any missing or empty part prints as "-", so "3/2" means a peak of 3 against a
// capacity of 2.
QString describe(const CalendarColumn &c)
{
    QStringList parts{c.title, c.subtitle.value_or(u"-"_s), c.closedLabel.value_or(u"-"_s)};
    QStringList ranges;
    for (const TimeRange &r : c.openRanges)
        ranges << hm(r.start) + u'-' + hm(r.end);
    parts << (ranges.isEmpty() ? u"-"_s : ranges.join(u','));
    QStringList blocks;
    for (const CalendarBlock &b : c.blocks)
        blocks << hm(b.startMin) + u'-' + hm(b.endMin) + u' ' + b.label;
    parts << (blocks.isEmpty() ? u"-"_s : blocks.join(u','));
    parts << (c.capacity ? QString::number(c.capacity->peak) + u'/' + QString::number(c.capacity->capacity) : u"-"_s);
    return parts.join(u" | "_s);
}

} // namespace

class TestCalendarLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lanes_data();
    void lanes();
    void placement_data();
    void placement();
    void visibleHours_data();
    void visibleHours();
    void closedStretches_data();
    void closedStretches();
    void geometry();
    void summary_data();
    void summary();
    void weekView();
    void dayColumns_data();
    void dayColumns();
};

// Bookings are given as a list in the format that times() reads.
void TestCalendarLayout::lanes_data()
{
    QTest::addColumn<QString>("bookings");
    // Per booking, in the given order: lane/lanes.
    QTest::addColumn<QString>("expected");
    QTest::newRow("touching bookings take the full width") << u"10:00-11:00,11:00-12:00"_s << u"0/1 0/1"_s;
    // 10:00–12:00 takes lane 0. 10:30–11:00 needs lane 1. 11:00–11:30 starts exactly when
    // 10:30–11:00 ends, so it reuses lane 1, and the cluster is two lanes wide.
    QTest::newRow("one cluster of two lanes") << u"10:00-12:00,10:30-11:00,11:00-11:30"_s << u"0/2 1/2 1/2"_s;
    // With equal starts, the longer booking takes lane 0 even though it is listed second.
    QTest::newRow("same start: the longer in lane 0") << u"10:00-10:30,10:00-12:00"_s << u"1/2 0/2"_s;
    // The first and third bookings never overlap, but both overlap the second. All three therefore
    // share one two-lane cluster, and the third reuses lane 0.
    QTest::newRow("a chain is one cluster") << u"09:00-10:00,09:30-10:30,10:15-11:00"_s << u"0/2 1/2 0/2"_s;
    // Three bookings start together and get lanes 0 to 2, longest first. The 13:00 booking
    // overlaps none of them, so it forms its own cluster of one lane.
    QTest::newRow("three deep") << u"09:00-12:00,09:00-11:00,09:00-10:00,13:00-14:00"_s
                                << u"0/3 1/3 2/3 0/1"_s;
    QTest::newRow("none") << QString() << QString();
}

void TestCalendarLayout::lanes()
{
    QFETCH(QString, bookings);
    QFETCH(QString, expected);
    const QList<Booking> list = times(bookings);
    // Places carry an index back into the input list. got is pre-sized and filled by that index,
    // so the order in which places come back does not matter. With no bookings it joins to an
    // empty string, which equals the null expected string.
    const QList<LanePlace> places = laneLayout(list);
    QCOMPARE(places.size(), list.size());
    QStringList got(list.size());
    for (const LanePlace &p : places)
        got[p.index] = QString::number(p.lane) + u'/' + QString::number(p.lanes);
    QCOMPARE(got.join(u' '), expected);
}

void TestCalendarLayout::placement_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<QRectF>("expected");
    // Grid 08:00–20:00, 60 px an hour, column 208 wide: y(m) = (m − 480) + 12.
    QTest::newRow("one hour, full width") << u"10:00"_s << u"11:00"_s << 0 << 1 << QRectF(4, 133.5, 200, 57);
    // Each lane is 200 / 2 = 100 wide, so lane 1 starts at 4 + 100 = 104 and is 97 wide.
    QTest::newRow("second of two lanes") << u"10:00"_s << u"11:00"_s << 1 << 2 << QRectF(104, 133.5, 97, 57);
    // The end is cut at the grid's 20:00. 19:30 is 1170, so y = 690 + 12 + 1.5 = 703.5, and the
    // height is 30 − 3 = 27.
    QTest::newRow("past midnight runs to the end") << u"19:30"_s << u"00:30"_s << 0 << 1
                                                   << QRectF(4, 703.5, 200, 27);
    // 12:00 gives 240 + 12 + 1.5 = 253.5. Five minutes are drawn as ten (10 − 3 = 7), and that is
    // then raised to the 20 px minimum.
    QTest::newRow("five minutes drawn ten, at least 20 high") << u"12:00"_s << u"12:05"_s << 0 << 1
                                                              << QRectF(4, 253.5, 200, 20);
    // The start is cut to 08:00, so y = 12 + 1.5 = 13.5. The hour from 08:00 to 09:00 remains,
    // giving a height of 57.
    QTest::newRow("before the grid starts at the top") << u"07:00"_s << u"09:00"_s << 0 << 1
                                                       << QRectF(4, 13.5, 200, 57);
}

void TestCalendarLayout::placement()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, lane);
    QFETCH(int, lanes);
    QFETCH(QRectF, expected);
    // The grid runs from 480 to 1200 (08:00 to 20:00), and the column passed below is 208 wide.
    GridGeometry g;
    g.startMin = 480;
    g.endMin = 1200;
    g.hourHeight = 60;
    QCOMPARE(placeBlock(bk({from, to}), g, 208, lane, lanes), expected);
}

void TestCalendarLayout::visibleHours_data()
{
    QTest::addColumn<QString>("open");      // opening hours of one resource, or empty: not cached
    QTest::addColumn<QString>("bookings");  // on kMonday
    QTest::addColumn<bool>("dayView");
    QTest::addColumn<QString>("expected");
    // With nothing cached for resource 1 and no bookings, the range falls back to 09:00–21:00.
    QTest::newRow("no schedule: 9 to 21") << QString() << QString() << false << u"09:00-21:00"_s;
    // A booking at 08:30 widens the start, which rounds down to the full hour.
    QTest::newRow("widened by an early booking") << QString() << u"08:30-09:15"_s << false << u"08:00-21:00"_s;
    // The day view stretches 10:00–12:00 to at least four hours by moving the end.
    QTest::newRow("at least four hours") << u"10:00-12:00"_s << QString() << true << u"10:00-14:00"_s;
    // Moving the end stops at midnight (1440), so only two hours remain; the start is not pulled
    // earlier.
    QTest::newRow("late hours end at midnight") << u"22:00-23:00"_s << QString() << true << u"22:00-24:00"_s;
    // The booking from 23:00 to 01:00 extends the end only as far as 24:00.
    QTest::newRow("a booking past midnight") << u"10:00-18:00"_s << u"23:00-01:00"_s << false
                                             << u"10:00-24:00"_s;
    QTest::newRow("half hours round outwards") << u"08:30-17:30"_s << QString() << false << u"08:00-18:00"_s;
}

void TestCalendarLayout::visibleHours()
{
    QFETCH(QString, open);
    QFETCH(QString, bookings);
    QFETCH(bool, dayView);
    QFETCH(QString, expected);
    Schedules s;
    if (!open.isEmpty()) {
        const QStringList p = open.split(u'-');
        s.insert(u"resource:1"_s, weekly(p[0], p[1]));
    }
    CalendarInputs in = inputs(dayView, s);
    in.resources = {res(1, u"小美"_s, ResourceType::staff)};
    in.bookings = times(bookings);
    const auto [first, last] = booking::visibleHours(in);
    // 1440 is printed as "24:00" by the test itself, not by hm.
    QCOMPARE(hm(first) + u'-' + (last == 1440 ? u"24:00"_s : hm(last)), expected);
}

void TestCalendarLayout::closedStretches_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two ranges") << u"10:00-12:00,13:00-18:00"_s << u"09:00-10:00,12:00-13:00,18:00-20:00"_s;
    // Ranges arrive unsorted and overlapping, and are merged into 10:00–14:00 before the gaps are
    // found.
    QTest::newRow("overlapping ranges") << u"12:00-13:00,10:00-14:00"_s << u"09:00-10:00,14:00-20:00"_s;
    QTest::newRow("open all the time") << u"08:00-21:00"_s << QString();
    // With no open ranges nothing is shaded, rather than the whole window.
    QTest::newRow("no ranges: no shading") << QString() << QString();
}

void TestCalendarLayout::closedStretches()
{
    QFETCH(QString, open);
    QFETCH(QString, expected);
    QList<TimeRange> ranges;
    for (const QString &part : open.split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = part.split(u'-');
        ranges << TimeRange{*parseHm(p[0]), *parseHm(p[1])};
    }
    QStringList got;
    // The window is 540 to 1200 (09:00 to 20:00), and the gaps are clipped to it.
    for (const TimeRange &r : booking::closedStretches(ranges, 540, 1200))
        got << hm(r.start) + u'-' + hm(r.end);
    QCOMPARE(got.join(u','), expected);
}

void TestCalendarLayout::geometry()
{
    // A grid of 12 hours in a body 650 high: 52 a row, raised to the least 56.
    QCOMPARE(hourHeightFor(650, 12, 56), 56.0);
    // (1000 − 26) / 12 ≈ 81.2 is above 56, so it is kept as is. The 26 matches the extra added in
    // totalHeight below.
    QCOMPARE(hourHeightFor(1000, 12, 56), 974.0 / 12);
    // Seven columns in 600 without a least width: (600 − 60) ÷ 7 is below 84.
    QVERIFY(compactHeaders(600, 7, 0));
    // (700 − 60) / 7 ≈ 91.4 is at least 84, so the headers stay full.
    QVERIFY(!compactHeaders(700, 7, 0));
    // The columns get the width less 60: 600 − 60 = 540.
    QCOMPARE(columnsAreaWidth(600, 7, 0), 540.0);
    // Twenty columns of at least 168 do not fit 1000: the grid scrolls.
    QCOMPARE(columnsAreaWidth(1000, 20, 168), 3360.0);
    // With a minimum width of 168, the headers are never compact, even though the grid scrolls.
    QVERIFY(!compactHeaders(1000, 20, 168));
    GridGeometry g;
    g.startMin = 480;
    g.endMin = 1200;
    g.hourHeight = 56;
    QCOMPARE(g.hours(), 12);
    QCOMPARE(g.totalHeight(), 12 * 56.0 + 26);
    // The first minute of the grid sits 12 px below the top.
    QCOMPARE(g.y(480), 12.0);
}

void TestCalendarLayout::summary_data()
{
    QTest::addColumn<QList<qint64>>("quantities");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("expected");
    // "筆" counts bookings and "位" sums guests (1 + 3 = 4).
    QTest::newRow("guests counted") << QList<qint64>{1, 3} << QStringList{u"confirmed"_s, u"pending"_s}
                                    << u"2 筆・4 位"_s;
    // The guest count is left out when it equals the booking count.
    QTest::newRow("one each") << QList<qint64>{1, 1} << QStringList{u"confirmed"_s, u"pending"_s} << u"2 筆"_s;
    // A cancelled booking adds neither to the bookings nor to the guests.
    QTest::newRow("cancelled left out") << QList<qint64>{1, 4} << QStringList{u"confirmed"_s, u"cancelled"_s}
                                        << u"1 筆"_s;
    // Expired counts as inactive, so the empty-day text is shown.
    QTest::newRow("only inactive") << QList<qint64>{2} << QStringList{u"expired"_s} << u"沒有預約"_s;
}

void TestCalendarLayout::summary()
{
    QFETCH(QList<qint64>, quantities);
    QFETCH(QStringList, statuses);
    QFETCH(QString, expected);
    QList<Booking> list;
    for (int i = 0; i < quantities.size(); ++i)
        list << bk({u"10:00"_s, u"11:00"_s, 0, {}, 1, statuses[i], quantities[i]});
    QCOMPARE(summaryLine(list), expected);
}

void TestCalendarLayout::weekView()
{
    Schedules s;
    QList<ScheduleItem> hours = weekly(u"10:00"_s, u"19:00"_s);
    s.insert(u"resource:1"_s, hours);
    CalendarInputs in = inputs(false, s);
    in.resources = {res(1, u"小美"_s, ResourceType::staff)};
    // Monday has an active and a cancelled booking on resource 1, and Wednesday (day 2) has one
    // more.
    in.bookings = {bk({u"10:00"_s, u"11:00"_s, 0, 1}), bk({u"12:00"_s, u"13:00"_s, 0, 1, 1, u"cancelled"_s}),
                   bk({u"14:00"_s, u"15:00"_s, 2, 1})};
    // The closures are: Tuesday, all day, shop-wide with a note; Wednesday 12–13, shop-wide;
    // Wednesday 15–16, resource 1 only; Thursday, all day, resource 1 only.
    in.closures = {closure(1, {}, u"員工旅遊"_s), closure(2, {}, {}, u"12:00"_s, u"13:00"_s),
                   closure(2, 1, u"看牙"_s, u"15:00"_s, u"16:00"_s), closure(3, 1, {})};
    QList<QDateTime> opened;
    // The header callback records the day it is asked to open, which lets the test check
    // headerAction.
    const QList<CalendarColumn> cols = weekColumns(in, [&](const QDateTime &d) { opened << d; });
    QCOMPARE(cols.size(), 7);
    QStringList got;
    for (const CalendarColumn &c : cols)
        got << *c.dayNumber + u' ' + describe(c);
    const QStringList expected{
        u"7 週一 | 1 筆 | - | 10:00-19:00 | - | -"_s,
        u"8 週二 | - | 店休・員工旅遊 | 10:00-19:00 | - | -"_s,
        // The resource's timed closure stays out of the week view.
        u"9 週三 | 1 筆 | - | 10:00-19:00 | 12:00-13:00 店休 | -"_s,
        // A resource's day off labels no week column.
        u"10 週四 | - | - | 10:00-19:00 | - | -"_s,
        u"11 週五 | - | - | 10:00-19:00 | - | -"_s,
        u"12 週六 | - | - | 10:00-19:00 | - | -"_s,
        u"13 週日 | - | - | 10:00-19:00 | - | -"_s,
    };
    QCOMPARE(got, expected);
    // The summary says "1 筆", but the column still holds the cancelled booking; only the count
    // leaves it out.
    QCOMPARE(cols[0].bookings.size(), 2);
    QCOMPARE(*cols[2].headerTooltip, u"查看 12/9（三） 的日檢視"_s);
    // Column 4 is Friday, so its header opens 11 December.
    cols[4].headerAction();
    QCOMPARE(opened, QList<QDateTime>{calendarDate(2026, 12, 11)});
}

void TestCalendarLayout::dayColumns_data()
{
    QTest::addColumn<QString>("scenario");
    // A value of -1 leaves the type filter unset; otherwise it is the ResourceType cast to int.
    QTest::addColumn<int>("typeFilter");  // -1: none
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("resources, direct service, other resources")
        << u"mixed"_s << -1
        << QStringList{u"小美 | 2 筆・3 位 | - | 10:00-19:00 | 12:00-13:00 店休,15:00-16:00 休假・看牙 | -"_s,
                       u"包廂 A | 沒有預約 | 未開放 | - | 12:00-13:00 店休 | 0/4"_s,
                       u"舊設備（停用） | 1 筆 | - | - | 12:00-13:00 店休 | -"_s,
                       u"團體課 | 2 筆・3 位 | - | - | 12:00-13:00 店休 | 3/2"_s,
                       u"已刪服務 | 1 筆 | 特別休息 | - | 12:00-13:00 店休 | -"_s,
                       u"其他資源 | 1 筆 | - | - | - | -"_s};
    QTest::newRow("type filter: rooms only")
        << u"mixed"_s << int(ResourceType::room)
        << QStringList{u"包廂 A | 沒有預約 | 未開放 | - | 12:00-13:00 店休 | 0/4"_s};
    QTest::newRow("type filter with no resource of it")
        << u"mixed"_s << int(ResourceType::seat) << QStringList{u"沒有座位 | 7 筆・9 位 | - | 10:00-19:00 | 12:00-13:00 店休 | -"_s};
    QTest::newRow("whole shop with nothing set up") << u"bare"_s << -1
                                                    << QStringList{u"全店 | 沒有預約 | 店休 | - | - | -"_s};
    QTest::newRow("resource day off") << u"dayoff"_s << -1
                                      << QStringList{u"小美 | 沒有預約 | 休假・進修 | 10:00-19:00 | - | -"_s};
}

void TestCalendarLayout::dayColumns()
{
    QFETCH(QString, scenario);
    QFETCH(int, typeFilter);
    QFETCH(QStringList, expected);
    Schedules s;
    s.insert(u"resource:1"_s, weekly(u"10:00"_s, u"19:00"_s));
    // The room is cached but never open; the deleted service closed that day.
    s.insert(u"resource:2"_s, {});
    // Service 8 is cached with only the first weekly item plus a closed override on Wednesday,
    // which gives the "特別休息" label.
    s.insert(u"service:8"_s, QList<ScheduleItem>{weekly(u"10:00"_s, u"19:00"_s).first(), closedOn(2)});
    CalendarInputs in = inputs(true, s);
    // The day view shows Wednesday, 9 December.
    in.from = addDays(kMonday, 2);
    if (typeFilter >= 0)
        in.typeFilter = ResourceType(typeFilter);
    if (scenario == u"mixed"_s) {
        // Resource 3 is inactive but has a booking, so it appears marked "（停用）". Resource 4 is
        // inactive with no bookings and gets no column. The room's capacity of 4 shows as "0/4".
        in.resources = {res(1, u"小美"_s, ResourceType::staff), res(2, u"包廂 A"_s, ResourceType::room, 4),
                        res(3, u"舊設備"_s, ResourceType::equipment, 1, false),
                        res(4, u"停用沒預約"_s, ResourceType::equipment, 1, false)};
        // Service 7 takes no resource. Its bookings of 2 and 1 guests overlap from 10:30 to 11:00,
        // giving a peak of 3 against a capacity of 2.
        in.services = {svc(7, u"團體課"_s, 2)};
        // Service 8 is missing from in.services, so its column is titled with the booking's own
        // service name.
        Booking deletedService = bk({u"11:00"_s, u"12:00"_s, 2, {}, 8});
        deletedService.serviceName = u"已刪服務"_s;
        // Resource 99 is unknown, so its booking lands in "其他資源", which gets no shop closure
        // strip.
        in.bookings = {bk({u"10:00"_s, u"11:00"_s, 2, 1}),
                       bk({u"11:00"_s, u"12:00"_s, 2, 1, 1, u"confirmed"_s, 2}),
                       bk({u"11:00"_s, u"12:00"_s, 2, 1, 1, u"cancelled"_s}),
                       bk({u"10:00"_s, u"11:00"_s, 2, 3}),
                       bk({u"10:00"_s, u"11:00"_s, 2, {}, 7, u"confirmed"_s, 2}),
                       bk({u"10:30"_s, u"11:30"_s, 2, {}, 7}),
                       deletedService,
                       bk({u"13:00"_s, u"14:00"_s, 2, 99}),
                       // Another day: in no column.
                       bk({u"10:00"_s, u"11:00"_s, 3, 1})};
        in.closures = {closure(2, {}, {}, u"12:00"_s, u"13:00"_s), closure(2, 1, u"看牙"_s, u"15:00"_s, u"16:00"_s)};
    } else if (scenario == u"bare"_s) {
        // A shop-wide all-day closure with no note.
        in.closures = {closure(2, {}, {})};
    } else {
        in.resources = {res(1, u"小美"_s, ResourceType::staff)};
        // An all-day closure of resource 1 with a note labels its column "休假・進修" while the open
        // hours are still listed.
        in.closures = {closure(2, 1, u"進修"_s)};
    }
    QStringList got;
    for (const CalendarColumn &c : booking::dayColumns(in))
        got << describe(c);
    QCOMPARE(got, expected);
}

// The tests use no widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestCalendarLayout)
#include "tst_calendar_layout.moc"
