/*
 * Turns the calendar's inputs (bookings, resources, services, closures and cached schedules) into
 * the columns, labels and geometry of the week and day grids. Days and minutes are worked out in
 * Taipei time as a fixed UTC+8 shift of epoch seconds, floor-divided into day numbers and minutes
 * of the day, so reading them takes no zone lookup. Schedules come from the inputs' cachedSchedule
 * callback and are kept per owner in the inputs' shared drafts map, so repeated queries for one
 * owner build its draft once. weekColumns makes seven dated columns; dayColumns makes a column per
 * resource, then per service booked directly and a catch-all, or one whole-shop column when none
 * result. laneLayout, closedStretches and placeBlock then place blocks inside a column.
 */
#include "features/booking/calendar/calendar_layout.h"

#include "features/booking/kit/booking_status.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;
using models::Booking;
using models::Closure;
using models::ScheduleOwner;
using models::TimeRange;

namespace booking {

struct CalendarInputs::Drafts {
    // Keyed by owner kind and id; a nullopt entry records that the owner had no cached rows, so
    // the callback is not asked again.
    QHash<QString, std::optional<models::ScheduleDraft>> byOwner;
};

namespace {

// Taipei keeps UTC+8 all year, so a constant shift stands in for the zone.
constexpr qint64 kTaipeiOffset = 8 * 3600;
constexpr qint64 kDaySecs = 86400;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward negative infinity where / would truncate: floorDiv(-1, 86400) is -1, not 0, so
    // an instant just before a Taipei midnight falls on the earlier day even before the epoch.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A booking's Taipei start and end, read once: reading an instant's seconds
// can cost a zone lookup on the computer.
struct Span {
    qint64 start;
    qint64 end;
    qint64 startDay;
    int startMin;
    int endMin;
};

Span spanOf(const Booking &b)
{
    Span s;
    s.start = b.startAt.toSecsSinceEpoch();
    s.end = b.endAt.toSecsSinceEpoch();
    // The minute comes from the Taipei-shifted seconds: local seconds of one day plus 9.5 hours
    // give day 1, minute 570.
    const qint64 local = s.start + kTaipeiOffset;
    s.startDay = floorDiv(local, kDaySecs);
    s.startMin = int((local - s.startDay * kDaySecs) / 60);
    const qint64 localEnd = s.end + kTaipeiOffset;
    const qint64 endDay = floorDiv(localEnd, kDaySecs);
    // An end on a later Taipei day is held at 1440, the end of the start's day: a booking from
    // 23:00 to 01:00 gives minutes 1380 to 1440, and so does one ending at midnight exactly.
    s.endMin = endDay == s.startDay ? int((localEnd - endDay * kDaySecs) / 60) : 1440;
    return s;
}

qint64 dayNumberOf(const QDateTime &calendarDay)
{
    // This counts by the date part of the given value with no Taipei shift, so it agrees with
    // taipeiDayNumber only when the value already carries the Taipei date.
    return QDate(1970, 1, 1).daysTo(calendarDay.date());
}

std::optional<std::pair<models::DayScheduleKind, QList<TimeRange>>>
scheduleOn(const CalendarInputs &in, ScheduleOwner kind, qint64 id, const QDateTime &day)
{
    // Without a schedule source no owner has a schedule, so unionOn gives nullopt and columns get
    // no open ranges.
    if (!in.cachedSchedule)
        return std::nullopt;
    // The map is made on first use through the const inputs; being a shared pointer, copies of the
    // inputs share it.
    if (!in.drafts)
        in.drafts = std::make_shared<CalendarInputs::Drafts>();
    // The key joins kind and id, so a resource and a service with the same id do not collide.
    const QString key = wireOf(kind) + u':' + QString::number(id);
    auto it = in.drafts->byOwner.find(key);
    if (it == in.drafts->byOwner.end()) {
        const auto rows = in.cachedSchedule(kind, id);
        it = in.drafts->byOwner.insert(
            key, rows ? std::optional<models::ScheduleDraft>(models::ScheduleDraft::fromItems(*rows)) : std::nullopt);
    }
    // No cached rows means no schedule; otherwise the draft resolves the day into its kind and its
    // open ranges.
    if (!*it)
        return std::nullopt;
    return (*it)->resolve(day);
}

QList<TimeRange> ownRanges(const CalendarInputs &in, ScheduleOwner kind, qint64 id, const QDateTime &day)
{
    const auto s = scheduleOn(in, kind, id, day);
    return s ? s->second : QList<TimeRange>();
}

bool wholeDay(const Closure &c)
{
    // A closure missing either time covers the whole day; one with both times is a block for
    // blocksOn.
    return !c.start || !c.end;
}

QString withNote(const QString &word, const QString &note)
{
    return note.isEmpty() ? word : word + u"・"_s + note;
}

// Each booking goes by the Taipei day of its start, so one running past midnight belongs only to
// its start day.
QList<Booking> onDay(const QList<Booking> &bookings, const QDateTime &day)
{
    const qint64 n = dayNumberOf(day);
    QList<Booking> out;
    for (const Booking &b : bookings) {
        if (taipeiDayNumber(b.startAt.toSecsSinceEpoch()) == n)
            out.append(b);
    }
    return out;
}

int activeCount(const QList<Booking> &bookings)
{
    return int(std::count_if(bookings.begin(), bookings.end(), [](const Booking &b) { return !b.isInactive(); }));
}

} // namespace

void holdInUtc(QList<Booking> &bookings)
{
    for (Booking &b : bookings) {
        // The instant stays the same to the millisecond; only the spec changes, so later reads of
        // the seconds go through UTC rather than a local zone.
        if (b.startAt.timeSpec() != Qt::UTC)
            b.startAt = QDateTime::fromMSecsSinceEpoch(b.startAt.toMSecsSinceEpoch(), Qt::UTC);
        if (b.endAt.timeSpec() != Qt::UTC)
            b.endAt = QDateTime::fromMSecsSinceEpoch(b.endAt.toMSecsSinceEpoch(), Qt::UTC);
    }
}

qint64 taipeiDayNumber(qint64 secsSinceEpoch)
{
    return floorDiv(secsSinceEpoch + kTaipeiOffset, kDaySecs);
}

int startMinute(const Booking &b)
{
    return spanOf(b).startMin;
}

int endMinute(const Booking &b)
{
    return spanOf(b).endMin;
}

// Owners whose schedules make up the shop's hours: active resources with an id, and active
// services booked without a resource; services of any other resource mode are left out.
QList<ScheduleOwnerId> scheduleOwners(const CalendarInputs &in)
{
    QList<ScheduleOwnerId> out;
    for (const models::Resource &r : in.resources) {
        if (r.id && r.active)
            out.append({ScheduleOwner::resource, *r.id});
    }
    for (const models::Service &s : in.services) {
        if (s.id && s.active && s.resourceMode == models::ResourceMode::none)
            out.append({ScheduleOwner::service, *s.id});
    }
    return out;
}

// nullopt means no owner has a schedule at all, which differs from a merged list that is empty
// because every scheduled owner is shut; closedLabel labels only the second.
std::optional<QList<TimeRange>> unionOn(const CalendarInputs &in, const QDateTime &day)
{
    bool any = false;
    QList<TimeRange> all;
    for (const ScheduleOwnerId &o : scheduleOwners(in)) {
        const auto s = scheduleOn(in, o.first, o.second, day);
        if (!s)
            continue;
        any = true;
        all += s->second;
    }
    if (!any)
        return std::nullopt;
    return models::mergeRanges(all);
}

// Scans one day or seven for the widest open span; when no day has any range, earliest stays above
// latest and the view falls back to minutes 540 to 1260, 9:00 to 21:00.
std::pair<int, int> visibleHours(const CalendarInputs &in)
{
    int latest = 0;
    int earliest = 1440;
    const int days = in.dayView ? 1 : 7;
    for (int i = 0; i < days; ++i) {
        const auto ranges = unionOn(in, models::addDays(in.from, i));
        if (!ranges)
            continue;
        for (const TimeRange &r : *ranges) {
            latest = std::max(latest, r.end);
            earliest = std::min(earliest, r.start);
        }
    }
    int first = 540;
    int last = 1260;
    if (earliest < latest) {
        first = earliest;
        last = latest;
    }
    // Bookings widen the span so none is cut off, then it snaps out to whole hours: a booking
    // ending at 1410 raises last to 1440.
    for (const Booking &b : in.bookings) {
        const Span sp = spanOf(b);
        first = std::min(first, sp.startMin);
        last = std::max(last, sp.endMin);
    }
    first = first / 60 * 60;
    last = std::min(1440, (last + 59) / 60 * 60);
    // A span under four hours is stretched to four but capped at midnight: open 600 to 720 becomes
    // 600 to 840, while a first of 1320 stops at 1440, two hours.
    if (last - first < 240)
        last = std::min(1440, first + 240);
    return {first, last};
}

std::optional<QString> shopClosed(const CalendarInputs &in, const QDateTime &day)
{
    const QString date = models::ymd(day);
    for (const Closure &c : in.closures) {
        // Only a whole-day closure with no resource closes the shop; partial-day ones become
        // blocks.
        if (c.date == date && !c.resourceId && wholeDay(c))
            return withNote(u"店休"_s, c.note);
    }
    return std::nullopt;
}

// Labels in order of precedence: the shop's closure, then the resource's own whole-day leave, then
// the owner's schedule resolving to no ranges, worded by whether the day's kind is closed. An
// owner with ranges, or with no schedule, gets no label.
std::optional<QString> closedLabel(const CalendarInputs &in, const QDateTime &day, std::optional<ScheduleOwnerId> owner)
{
    if (auto shop = shopClosed(in, day))
        return shop;
    if (owner && owner->first == ScheduleOwner::resource) {
        const QString date = models::ymd(day);
        for (const Closure &c : in.closures) {
            if (c.date == date && c.resourceId == owner->second && wholeDay(c))
                return withNote(u"休假"_s, c.note);
        }
    }
    if (owner) {
        const auto s = scheduleOn(in, owner->first, owner->second, day);
        if (s && s->second.isEmpty())
            return s->first == models::DayScheduleKind::closed ? u"特別休息"_s : u"未開放"_s;
        return std::nullopt;
    }
    // Without an owner the union decides; an unknown union, nullopt, gives no label.
    const auto u = unionOn(in, day);
    if (u && u->isEmpty())
        return u"未開放"_s;
    return std::nullopt;
}

QList<CalendarBlock> blocksOn(const CalendarInputs &in, const QDateTime &day, std::optional<qint64> resourceId)
{
    QList<CalendarBlock> out;
    const QString date = models::ymd(day);
    for (const Closure &c : in.closures) {
        if (c.date != date || wholeDay(c))
            continue;
        // Shop-wide partial closures appear in every column, a resource's own only in that
        // resource's column; week and service columns pass no id and so show only the shop's.
        if (c.resourceId && (!resourceId || *resourceId != *c.resourceId))
            continue;
        const auto s = models::parseHm(c.start);
        const auto e = models::parseHm(c.end);
        // A closure whose times do not parse is skipped.
        if (!s || !e)
            continue;
        out.append({*s, *e, withNote(c.resourceId ? u"休假"_s : u"店休"_s, c.note)});
    }
    return out;
}

QString summaryLine(const QList<Booking> &bookings)
{
    qint64 n = 0;
    qint64 q = 0;
    // Counts active bookings and their party sizes; the people total shows only when above the
    // count: quantities 1, 2 and 1 give 3 bookings and 4 people.
    for (const Booking &b : bookings) {
        if (b.isInactive())
            continue;
        ++n;
        q += b.quantity;
    }
    if (n == 0)
        return u"沒有預約"_s;
    if (q > n)
        return QString::number(n) + u" 筆・"_s + QString::number(q) + u" 位"_s;
    return QString::number(n) + u" 筆"_s;
}

QList<CalendarColumn> weekColumns(const CalendarInputs &in, const std::function<void(const QDateTime &)> &openDay)
{
    QList<CalendarColumn> out;
    // One pass sorts the bookings into their days.
    std::array<QList<Booking>, 7> byDay;
    const qint64 first = dayNumberOf(in.from);
    for (const Booking &b : in.bookings) {
        const qint64 d = taipeiDayNumber(b.startAt.toSecsSinceEpoch()) - first;
        // Bookings whose Taipei day falls outside the seven days from in.from are dropped.
        if (d >= 0 && d < 7)
            byDay[std::size_t(d)].append(b);
    }
    for (int i = 0; i < 7; ++i) {
        const QDateTime day = models::addDays(in.from, i);
        CalendarColumn c;
        c.date = day;
        c.title = models::weekdayLabel(day);
        c.dayNumber = QString::number(day.date().day());
        c.bookings = byDay[std::size_t(i)];
        // The subtitle is left empty on a day with no active bookings.
        if (const int n = activeCount(c.bookings); n > 0)
            c.subtitle = QString::number(n) + u" 筆"_s;
        c.closedLabel = closedLabel(in, day);
        c.openRanges = unionOn(in, day).value_or(QList<TimeRange>());
        c.blocks = blocksOn(in, day);
        // The header action is set only when openDay is given, and holds the day by value.
        if (openDay)
            c.headerAction = [openDay, day] { openDay(day); };
        c.headerTooltip = u"查看 "_s + fmtMonthDayWithWeekday(day) + u" 的日檢視"_s;
        out.append(c);
    }
    return out;
}

namespace {

// A column per resource of the filter's type, with its own bookings; a
// retired resource only while it still has some. Adds the ids it took.
QList<CalendarColumn> resourceColumns(const CalendarInputs &in, const QDateTime &day,
                                      const QList<Booking> &dayBookings, QSet<qint64> &columned)
{
    QList<CalendarColumn> out;
    for (const models::Resource &r : in.resources) {
        if (!r.id)
            continue;
        // With a type filter, other types get no column and are not added to columned.
        if (in.typeFilter && r.type != *in.typeFilter)
            continue;
        QList<Booking> own;
        for (const Booking &b : dayBookings) {
            if (b.resourceId == r.id)
                own.append(b);
        }
        // A retired resource gets a column only while it has bookings that day, so they stay
        // visible.
        if (!r.active && own.isEmpty())
            continue;
        // Recording the id lets unplacedColumns send bookings of resources without a column to the
        // catch-all.
        columned.insert(*r.id);
        CalendarColumn c;
        c.date = day;
        c.bookings = own;
        c.title = r.active ? r.name : r.name + u"（停用）"_s;
        c.subtitle = summaryLine(own);
        c.colour = resourceColor(r);
        c.closedLabel = closedLabel(in, day, ScheduleOwnerId{ScheduleOwner::resource, *r.id});
        c.openRanges = ownRanges(in, ScheduleOwner::resource, *r.id, day);
        c.blocks = blocksOn(in, day, *r.id);
        QString tip = models::labelOf(r.type) + u"・"_s + r.name;
        // Capacity is shown only for resources that take two or more at once, as the peak
        // concurrent quantity of their bookings against that limit.
        if (r.capacity >= 2) {
            const qint64 peak = models::peakConcurrentQuantity(own);
            c.capacity = CalendarCapacity{peak, r.capacity};
            c.capacityTooltip = u"同一時間最多佔用 "_s + QString::number(peak) + u" 組，可同時接 "_s
                                + QString::number(r.capacity) + u" 組"_s;
            tip += u"・可同時接 "_s + QString::number(r.capacity) + u" 組"_s;
        }
        c.headerTooltip = tip;
        out.append(c);
    }
    return out;
}

// A column for a service booked without a resource.
CalendarColumn serviceColumn(const CalendarInputs &in, const QDateTime &day, qint64 id, const QList<Booking> &list)
{
    const std::optional<models::Service> service = [&]() -> std::optional<models::Service> {
        for (const models::Service &s : in.services) {
            if (s.id == id)
                return s;
        }
        return std::nullopt;
    }();
    CalendarColumn c;
    c.date = day;
    // Title falls back from the service's name to the first booking's service name, then to the
    // id; the list holds at least one booking, since unplacedColumns makes it from one.
    if (service)
        c.title = service->name;
    else if (!list.first().serviceName.isEmpty())
        c.title = list.first().serviceName;
    else
        c.title = u"服務 #"_s + QString::number(id);
    c.bookings = list;
    c.subtitle = summaryLine(list);
    c.closedLabel = closedLabel(in, day, ScheduleOwnerId{ScheduleOwner::service, id});
    c.openRanges = ownRanges(in, ScheduleOwner::service, id, day);
    // No resource id, so only the shop's blocks show here.
    c.blocks = blocksOn(in, day);
    // Capacity needs the service's own limit, so an unknown service gets none.
    if (service) {
        const qint64 peak = models::peakConcurrentQuantity(list);
        c.capacity = CalendarCapacity{peak, service->capacity};
        c.capacityTooltip = u"同一時段最多已預約 "_s + QString::number(peak) + u" 位，名額 "_s
                            + QString::number(service->capacity) + u" 位"_s;
    }
    c.headerTooltip = u"直接預約的服務（不分資源）"_s;
    return c;
}

// Unfiltered: a column per service booked without a resource, in order of
// first booking, then one for bookings of resources without a column.
QList<CalendarColumn> unplacedColumns(const CalendarInputs &in, const QDateTime &day,
                                      const QList<Booking> &dayBookings, const QSet<qint64> &columned)
{
    // serviceIds keeps the order of first booking, which the hash does not.
    QList<qint64> serviceIds;
    QHash<qint64, QList<Booking>> direct;
    QList<Booking> others;
    for (const Booking &b : dayBookings) {
        if (!b.resourceId) {
            if (!direct.contains(b.serviceId))
                serviceIds.append(b.serviceId);
            direct[b.serviceId].append(b);
        } else if (!columned.contains(*b.resourceId)) {
            others.append(b);
        }
    }
    QList<CalendarColumn> out;
    for (const qint64 id : std::as_const(serviceIds))
        out.append(serviceColumn(in, day, id, direct[id]));
    if (!others.isEmpty()) {
        CalendarColumn c;
        c.date = day;
        c.title = u"其他資源"_s;
        c.bookings = others;
        c.subtitle = summaryLine(others);
        c.closedLabel = shopClosed(in, day);
        c.headerTooltip = u"資源已刪除或不在目前的篩選中"_s;
        out.append(c);
    }
    return out;
}

} // namespace

QList<CalendarColumn> dayColumns(const CalendarInputs &in)
{
    const QDateTime day = models::dateOnly(in.from);
    const QList<Booking> dayBookings = onDay(in.bookings, day);
    QSet<qint64> columned;
    QList<CalendarColumn> out = resourceColumns(in, day, dayBookings, columned);
    // With a type filter only resource columns are made, so bookings without a matching resource
    // do not appear.
    if (!in.typeFilter)
        out += unplacedColumns(in, day, dayBookings, columned);

    // The fallback column holds all of the day's bookings unfiltered; filtered, it stands empty
    // for the type with no resources.
    if (out.isEmpty()) {
        CalendarColumn c;
        c.date = day;
        c.title = in.typeFilter ? u"沒有"_s + models::labelOf(*in.typeFilter) : u"全店"_s;
        c.subtitle = summaryLine(dayBookings);
        if (!in.typeFilter)
            c.bookings = dayBookings;
        c.closedLabel = closedLabel(in, day);
        c.openRanges = unionOn(in, day).value_or(QList<TimeRange>());
        c.blocks = blocksOn(in, day);
        out.append(c);
    }
    return out;
}

// ---- geometry

double hourHeightFor(double bodyHeight, int hours, double minHourHeight)
{
    // The body less kExtra is shared by the hours, at least one, and never below the minimum
    // height.
    return std::max(minHourHeight, (bodyHeight - GridGeometry::kExtra) / std::max(1, hours));
}

double columnsAreaWidth(double availableWidth, int columns, double minColumnWidth)
{
    // When the minimum widths do not fit, the area is given the width they need, wider than
    // available: 7 columns at least 100 wide need 700 even where less is available. Otherwise it
    // fills what is available less the gutter, never below 0.
    const double needed = columns * minColumnWidth + GridGeometry::kGutter;
    if (minColumnWidth > 0 && needed > availableWidth)
        return needed - GridGeometry::kGutter;
    return std::max(0.0, availableWidth - GridGeometry::kGutter);
}

bool compactHeaders(double availableWidth, int columns, double minColumnWidth)
{
    // Headers go compact when each column, at the width columnsAreaWidth would give, is under
    // kCompactBelow.
    const double total = std::max(columns * minColumnWidth + GridGeometry::kGutter, availableWidth);
    return (total - GridGeometry::kGutter) / std::max(1, columns) < GridGeometry::kCompactBelow;
}

QList<LanePlace> laneLayout(const QList<Booking> &bookings)
{
    // Places bookings in lanes within clusters of overlap: by start, longer first on equal starts,
    // each takes the lowest lane whose last end is at or before its start. Output is in that
    // sorted order, each entry pointing back to its booking's index. Example: 9–11, 10–12, 11–13
    // give lanes 0, 1 and 0, one cluster of 2 lanes.
    QList<int> order(bookings.size());
    std::vector<qint64> starts(std::size_t(bookings.size()));
    std::vector<qint64> ends(std::size_t(bookings.size()));
    for (int i = 0; i < order.size(); ++i) {
        order[i] = i;
        starts[std::size_t(i)] = bookings[i].startAt.toSecsSinceEpoch();
        ends[std::size_t(i)] = bookings[i].endAt.toSecsSinceEpoch();
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const qint64 sa = starts[std::size_t(a)];
        const qint64 sb = starts[std::size_t(b)];
        if (sa != sb)
            return sa < sb;
        return ends[std::size_t(a)] > ends[std::size_t(b)];
    });
    QList<LanePlace> out;
    out.reserve(order.size());
    QList<qint64> laneEnds;
    // The latest end in the open cluster; a start at or after it begins a new cluster, so touching
    // bookings do not overlap.
    qint64 clusterEnd = 0;
    qsizetype clusterFrom = 0;
    int cluster = 0;
    // Stamps the open cluster's lane count, at least 1, and its index on its places, numbering
    // only clusters that hold a booking; it runs once more after the loop, and with no bookings
    // leaves the list empty.
    const auto close = [&] {
        const int n = std::max<int>(1, int(laneEnds.size()));
        for (qsizetype i = clusterFrom; i < out.size(); ++i) {
            out[i].lanes = n;
            out[i].cluster = cluster;
        }
        if (clusterFrom < out.size())
            ++cluster;
        laneEnds.clear();
        clusterFrom = out.size();
    };
    for (const int i : std::as_const(order)) {
        const qint64 start = starts[std::size_t(i)];
        const qint64 end = ends[std::size_t(i)];
        if (!laneEnds.isEmpty() && start >= clusterEnd)
            close();
        int lane = -1;
        for (int l = 0; l < laneEnds.size(); ++l) {
            if (laneEnds[l] <= start) {
                lane = l;
                break;
            }
        }
        if (lane < 0) {
            lane = int(laneEnds.size());
            laneEnds.append(end);
        } else {
            laneEnds[lane] = end;
        }
        // The first booking of a new cluster sets the end to its own; later ones only extend it.
        clusterEnd = out.size() == clusterFrom ? end : std::max(clusterEnd, end);
        // The lane count is stamped later by close, once the whole cluster is known.
        out.append({i, lane, 1});
    }
    close();
    return out;
}

QList<TimeRange> closedStretches(QList<TimeRange> open, int startMin, int endMin)
{
    // No open ranges means no shading at all, not a closed day.
    QList<TimeRange> out;
    if (open.isEmpty())
        return out;
    std::stable_sort(open.begin(), open.end(), [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
    // The cursor walks the sorted ranges, and taking the max lets overlapping ranges merge: open
    // 540–720 and 780–1080 in a view 480–1200 leave 480–540, 720–780 and 1080–1200.
    int cursor = startMin;
    for (const TimeRange &r : std::as_const(open)) {
        if (r.start > cursor)
            out.append({cursor, r.start});
        cursor = std::max(cursor, r.end);
    }
    if (cursor < endMin)
        out.append({cursor, endMin});
    return out;
}

QRectF placeBlock(const Booking &b, const GridGeometry &g, double width, int lane, int lanes)
{
    const Span sp = spanOf(b);
    // The start is clipped to the grid, the end kept at least 10 minutes after it and within the
    // grid.
    const int s = std::max(sp.startMin, g.startMin);
    int e = sp.endMin;
    e = std::min(std::max(e, s + 10), g.endMin);
    const double top = g.y(s) + 1.5;
    // Blocks are inset 1.5 at the top and 3 in all, and never under 20 tall.
    const double height = std::max(20.0, g.y(e) - g.y(s) - 3);
    // Lanes share the width less 4 on each side; with two or more lanes each loses 3 as a gap:
    // width 208 with 2 lanes gives 100 each, lane 1 at x 104 and 97 wide.
    const double u = (width - 8) / std::max(1, lanes);
    const double left = 4 + lane * u;
    const double w = std::max(4.0, lanes >= 2 ? u - 3 : u);
    return {left, top, w, height};
}

} // namespace booking
