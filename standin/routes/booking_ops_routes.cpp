// Changing one booking (status, note, amount, form answers), moving it, and
// the free start times the Worker offers. The free times are computed from
// the stored catalogue: each service's length (or its variant's) with the
// add-ons' minutes and its buffers, its interval, capacity, date window,
// notice and horizon (else the shop's), the resources it names with their
// capacities, the shop's, the service's and each resource's schedule,
// closures, and the bookings that hold time. All in Taipei time.
//
// Creating a booking (confirmed at once; one "request_key" books once) and
// the quote of a combination.
//
// Switches (kv "switches"): "booking_change_bare": true answers the changes
// and the move without "booking"; "booking_create_late": milliseconds the
// create's answer is held back after the booking is stored.
#include "booking_shared.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace standin {

namespace {

// Caps how many dates availabilityDays accepts: the distance from "from" to "to" must stay below
// 62 days, so at most 62 dates come back.
constexpr int kMaxAvailabilityDays = 62;

// Reads "YYYY-MM-DD" and returns the epoch second at which that day starts in Taipei; any other
// length, shape or an out-of-range month or day gives nullopt.
std::optional<std::int64_t> dayOfDate(const std::string &date)
{
    int y = 0, m = 0, d = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1
        || d > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // timegm gives midnight UTC of the date, and subtracting kTaipei moves it to the instant
    // Taipei's midnight falls on; every day boundary in this code is kept in this form.
    return std::int64_t(timegm(&tm)) - kTaipei;
}

// Turns "H:MM" into minutes since midnight, so "09:30" gives 570; "24:00" (1440) is the latest
// accepted value, while "24:30", negative or non-string input gives nullopt.
std::optional<int> dayMinutesOf(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    int h = 0, m = 0;
    if (std::sscanf(v.get_ref<const std::string &>().c_str(), "%d:%d", &h, &m) != 2 || h < 0 || h > 24 || m < 0
        || m > 59 || h * 60 + m > 1440)
        return std::nullopt;
    return h * 60 + m;
}

// Inverse of dayMinutesOf for output: 570 gives "09:30" and 1440 gives "24:00".
std::string hm(int minutes)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

// Only a present, integer-typed value counts; a missing key, a float such as 30.5 or a string "30"
// all give the fallback.
std::int64_t intOr(const Json &o, const char *key, std::int64_t fallback)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

using Ranges = std::vector<std::pair<int, int>>;

// Every overlapping pair becomes one output range, so shop 09:00–18:00 against service 10:00–12:00
// and 14:00–20:00 gives 600–720 and 840–1080; the result is sorted by start.
Ranges intersect(const Ranges &a, const Ranges &b)
{
    Ranges out;
    for (const auto &x : a)
        for (const auto &y : b) {
            const int from = std::max(x.first, y.first);
            const int to = std::min(x.second, y.second);
            if (from < to)
                out.emplace_back(from, to);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// A span must fit inside a single range: 09:00–12:00 and 12:00–15:00 do not cover 11:00–13:00,
// even though together they have no gap.
bool covers(const Ranges &ranges, int from, int to)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto &r) { return r.first <= from && to <= r.second; });
}

// An owner's open ranges on a day; none when the owner keeps no schedule.
// A dated row decides its day; otherwise the weekly rows of that weekday
// whose validity holds.
std::optional<Ranges> openOn(const Json &schedules, const std::string &type, std::int64_t id,
                             const std::string &date, int dow)
{
    // If several schedule entries name the same owner, the last one with a non-empty items array
    // is used; an entry with empty items counts as no schedule.
    const Json *items = nullptr;
    for (const Json &entry : schedules)
        if (entry.is_object() && entry.value("owner_type", "") == type && intOr(entry, "owner_id", -1) == id)
            if (const auto it = entry.find("items"); it != entry.end() && it->is_array() && !it->empty())
                items = &*it;
    if (!items)
        return std::nullopt;
    Ranges dated;
    bool hasDated = false;
    for (const Json &row : *items) {
        // A dated row only counts on its own date; once any dated row matches, the weekly rows are
        // ignored for that day.
        if (!row.is_object() || row.value("kind", "") != "date" || row.value("date", "") != date)
            continue;
        hasDated = true;
        // A closed row shuts the whole day, whatever other dated rows say.
        if (row.value("closed", false))
            return Ranges{};
        const auto s = dayMinutesOf(row.value("start", Json())), e = dayMinutesOf(row.value("end", Json()));
        if (s && e && *s < *e)
            dated.emplace_back(*s, *e);
    }
    // Dated rows with unreadable or reversed times still decide the day, so they leave it with no
    // open ranges.
    if (hasDated)
        return dated;
    Ranges weekly;
    for (const Json &row : *items) {
        // A row with no "kind" counts as weekly; dow uses slotsOn's numbering, 0 for Sunday
        // through 6 for Saturday.
        if (!row.is_object() || row.value("kind", "weekly") != "weekly" || intOr(row, "dow", -1) != dow)
            continue;
        const Json from = row.value("valid_from", Json()), to = row.value("valid_to", Json());
        // valid_from and valid_to are compared as text, which orders correctly only because dates
        // are zero-padded "YYYY-MM-DD".
        if ((from.is_string() && date < from.get<std::string>()) || (to.is_string() && date > to.get<std::string>()))
            continue;
        const auto s = dayMinutesOf(row.value("start", Json())), e = dayMinutesOf(row.value("end", Json()));
        if (s && e && *s < *e)
            weekly.emplace_back(*s, *e);
    }
    return weekly;
}

// One booking that holds time: start and end are epoch seconds and already include the buffers the
// booking was stored with.
struct Occupant {
    std::int64_t id = 0;
    std::int64_t serviceId = 0;
    std::optional<std::int64_t> resourceId;
    std::int64_t start = 0;
    std::int64_t end = 0;
    // readBook raises quantity to at least 1, so each occupant takes at least one place.
    std::int64_t quantity = 1;
};

// What one shop's free times are computed from.
struct Book {
    Json services, resources, addons, schedules, closures;
    // Shop-wide defaults, replaced by the shop settings' "booking" object and then by each
    // service's own values inside slotsOn.
    std::int64_t notice = 60;
    std::int64_t ahead = 30;
    std::vector<Occupant> occupants;

    // Linear search by integer "id"; returns the first match, or nullptr when the list is not an
    // array of such objects.
    const Json *find(const Json &list, std::int64_t id) const
    {
        for (const Json &e : list)
            if (e.is_object() && intOr(e, "id", -1) == id)
                return &e;
        return nullptr;
    }
};

// Loads the whole catalogue, but only bookings that overlap [from, to). Callers pass a day before
// to two days after the date, so bookings whose buffers spill across midnight are still counted.
Book readBook(Tx &tx, std::int64_t workspaceId, std::int64_t from, std::int64_t to)
{
    Book b;
    b.services = bookingKvList(tx, workspaceId, "services");
    b.resources = bookingKvList(tx, workspaceId, "resources");
    b.addons = bookingKvList(tx, workspaceId, "addons");
    b.schedules = bookingKvList(tx, workspaceId, "schedules");
    b.closures = bookingKvList(tx, workspaceId, "closures");
    const Json settings = shopSettings(tx, workspaceId);
    if (const auto it = settings.find("booking"); it != settings.end() && it->is_object()) {
        b.notice = intOr(*it, "min_notice_minutes", 60);
        b.ahead = intOr(*it, "max_days_ahead", 30);
    }
    // Only these statuses hold time; cancelled, rejected, expired and no_show bookings free their
    // places.
    for (const Row &row :
         tx.all("SELECT id, service_id, resource_id, start_at, end_at, quantity FROM bookings WHERE workspace_id = ? "
                "AND start_at < ? AND end_at > ? AND status IN ('held','pending','confirmed','checked_in','completed')",
                {workspaceId, to, from}))
        b.occupants.push_back({row.integer("id"), row.integer("service_id"), row.optInteger("resource_id"),
                               row.integer("start_at"), row.integer("end_at"), std::max<std::int64_t>(1, row.integer("quantity"))});
    return b;
}

// What is asked: one service, for so many places, on a resource or any.
struct Ask {
    const Json *service = nullptr;
    std::int64_t minutes = 0;  // the service itself, with its variant and add-ons
    std::int64_t quantity = 1;
    std::optional<std::int64_t> resourceId;
    std::int64_t excluding = 0;  // the booking being moved
    bool staff = false;          // the shop's own booking: no minimum notice
};

// One offered start time: minute within the day, the resources that can take it, and how many
// places are left.
struct Slot {
    int minute = 0;
    std::vector<std::int64_t> resourceIds;
    // Without resources this is the service's places left; with resources it is the sum of places
    // left over every resource listed.
    std::int64_t remaining = 0;
};

// Builds the day's offered starts. The open hours are the shop's schedule intersected with the
// service's, with closures and bookings removed. Each start steps by the interval from the start
// of each open range, and the service must fit wholly inside that range.
std::vector<Slot> slotsOn(const Book &book, const Ask &ask, std::int64_t day, std::int64_t now)
{
    const Json &s = *ask.service;
    const std::string date = ymd(day);
    // Rounds now down to the start of today in Taipei, in the same form as dayOfDate's result.
    const std::int64_t today = (now + kTaipei) - (now + kTaipei) % kDay - kTaipei;
    const std::int64_t ahead = intOr(s, "max_days_ahead", book.ahead);
    // With ahead = 30, today through today + 30 days are offered and past days never are; an
    // inactive service offers nothing.
    if (day < today || day > today + ahead * kDay || !s.value("active", true))
        return {};
    const Json wf = s.value("window_from", Json()), wt = s.value("window_to", Json());
    if ((wf.is_string() && date < wf.get<std::string>()) || (wt.is_string() && date > wt.get<std::string>()))
        return {};
    // Days since the epoch, plus 4, modulo 7 gives 0 for Sunday through 6 for Saturday; this is
    // the dow that schedule rows must match.
    const int dow = int(((day + kTaipei) / kDay + 4) % 7);  // 1 January 1970 was a Thursday
    // A shop with no schedule is open 00:00–24:00; a service schedule can only narrow this, never
    // widen it.
    Ranges open = openOn(book.schedules, "shop", 0, date, dow).value_or(Ranges{{0, 1440}});
    if (const auto own = openOn(book.schedules, "service", intOr(s, "id", 0), date, dow))
        open = intersect(open, *own);
    // Closures: of the whole shop, or of one resource; a whole day or a time.
    Ranges shopClosed;
    std::map<std::int64_t, Ranges> resourceClosed;
    for (const Json &c : book.closures) {
        if (!c.is_object() || c.value("date", "") != date)
            continue;
        const auto from = dayMinutesOf(c.value("start", Json())), to = dayMinutesOf(c.value("end", Json()));
        // A closure with a missing or unreadable start or end closes the whole day.
        const std::pair<int, int> range = from && to ? std::pair(*from, *to) : std::pair(0, 1440);
        if (const Json r = c.value("resource_id", Json()); r.is_number_integer())
            resourceClosed[r.get<std::int64_t>()].push_back(range);
        else
            shopClosed.push_back(range);
    }
    // Plain overlap test: a closure from 12:00 to 13:00 blocks a start at 11:30 for 60 minutes but
    // not one at 11:00, since ranges touching at 12:00 do not overlap.
    const auto closedIn = [](const Ranges &closed, int from, int to) {
        return std::any_of(closed.begin(), closed.end(), [&](const auto &r) { return r.first < to && from < r.second; });
    };
    // Only for a mode other than "none" are the service's resource_ids kept as candidates: integer
    // ids of active resources, narrowed to the one asked for when resource_id is given.
    const std::string mode = s.value("resource_mode", "none");
    std::vector<const Json *> candidates;
    if (mode != "none")
        for (const Json &id : s.value("resource_ids", Json::array()))
            if (id.is_number_integer() && (!ask.resourceId || *ask.resourceId == id.get<std::int64_t>()))
                if (const Json *r = book.find(book.resources, id.get<std::int64_t>()); r && r->value("active", true))
                    candidates.push_back(r);
    // The step is at least 5 minutes; the default is 30.
    const std::int64_t interval = std::max<std::int64_t>(5, intOr(s, "slot_interval_min", 30));
    const std::int64_t before = intOr(s, "buffer_before", 0), after = intOr(s, "buffer_after", 0);
    const std::int64_t notice = intOr(s, "min_notice_minutes", book.notice);
    // Counts the places taken by occupants that overlap this start widened by both buffers. For
    // 10:00, 60 minutes, 10 before and 15 after, the window is 09:50–11:15. The booking being
    // moved is skipped, so it does not block itself.
    const auto used = [&](int minute, const auto &counts) {
        const std::int64_t from = day + (minute - before) * 60, to = day + (minute + ask.minutes + after) * 60;
        std::int64_t n = 0;
        for (const Occupant &o : book.occupants)
            if (o.id != ask.excluding && o.start < to && from < o.end && counts(o))
                n += o.quantity;
        return n;
    };
    std::vector<Slot> out;
    std::set<int> seen;
    // The same minute can come from two overlapping ranges; seen keeps it once.
    for (const auto &range : open)
        for (int t = range.first; t + ask.minutes <= range.second; t += int(interval)) {
            // Minimum notice: with a notice of 60 and now at 09:10, starts before 10:10 are
            // dropped, and a 30-minute grid from 09:00 offers 10:30 first. Shop closures are
            // tested against the service minutes only, without buffers.
            if (seen.count(t) || day + t * 60 < now + (ask.staff ? 0 : notice * 60) || closedIn(shopClosed, t, int(t + ask.minutes)))
                continue;
            Slot slot{t, {}, 0};
            // Without resources, capacity is shared only by this service's bookings that have no
            // resource.
            if (mode == "none") {
                const std::int64_t left =
                    std::max<std::int64_t>(1, intOr(s, "capacity", 1))
                    - used(t, [&](const Occupant &o) { return o.serviceId == intOr(s, "id", 0) && !o.resourceId; });
                if (left < ask.quantity)
                    continue;
                slot.remaining = left;
            } else {
                for (const Json *r : candidates) {
                    const std::int64_t id = intOr(*r, "id", 0);
                    // A resource with its own schedule must have one range covering the whole
                    // service; one with no schedule is limited only by the shop and service hours.
                    const auto hours = openOn(book.schedules, "resource", id, date, dow);
                    if (hours && !covers(*hours, t, int(t + ask.minutes)))
                        continue;
                    if (const auto it = resourceClosed.find(id); it != resourceClosed.end() && closedIn(it->second, t, int(t + ask.minutes)))
                        continue;
                    // Capacity is at least 1. Every occupant on the resource counts, whichever
                    // service it is for.
                    const std::int64_t left = std::max<std::int64_t>(1, intOr(*r, "capacity", 1))
                                              - used(t, [&](const Occupant &o) { return o.resourceId == id; });
                    if (left < ask.quantity)
                        continue;
                    slot.resourceIds.push_back(id);
                    slot.remaining += left;
                }
                // A start at which no candidate resource is free is not offered.
                if (slot.resourceIds.empty())
                    continue;
            }
            seen.insert(t);
            out.push_back(std::move(slot));
        }
    // Needed because openOn's ranges come back in row order, so starts from later rows may precede
    // earlier ones.
    std::sort(out.begin(), out.end(), [](const Slot &a, const Slot &b) { return a.minute < b.minute; });
    return out;
}

// Parses a comma list of decimal ids: "3,,7," gives [3, 7]. Any part that is not all digits gives
// a 400, and parts of 16 or more digits are also rejected, so stoll never overflows.
std::vector<std::int64_t> idList(const std::string &text)
{
    std::vector<std::int64_t> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })
            && part.size() < 16)
            out.push_back(std::stoll(part));
        else if (!part.empty())
            throw ApiError(400, "invalid", "項目格式錯誤");
        at = comma + 1;
    }
    return out;
}

// The service and the minutes asked for, from the query.
Ask askOf(const WorkerRequest &req, const Book &book)
{
    Ask ask;
    // req.id presumably rejects a missing service_id itself; an id not in the catalogue gives 404
    // here.
    ask.service = book.find(book.services, req.id("service_id"));
    if (!ask.service)
        throw ApiError(404, "not_found", "找不到這個服務");
    ask.minutes = intOr(*ask.service, "duration_min", 60);
    if (const auto variant = req.optId("variant_id")) {
        const auto variants = ask.service->find("variants");
        const Json *v = variants != ask.service->end() ? book.find(*variants, *variant) : nullptr;
        if (!v)
            throw ApiError(400, "invalid", "找不到這個方案");
        ask.minutes = intOr(*v, "duration_min", ask.minutes);
    }
    // Here, add-on ids that are not in the catalogue add no minutes; comboOf instead refuses them.
    for (const std::int64_t id : idList(req.optText("addon_ids")))
        if (const Json *a = book.find(book.addons, id))
            ask.minutes += intOr(*a, "duration_min", 0);
    // Example: a 60-minute service with a 90-minute variant and a 15-minute add-on gives 105; the
    // result is kept between 5 and 1440.
    ask.minutes = std::clamp<std::int64_t>(ask.minutes, 5, 1440);
    ask.quantity = req.optId("quantity").value_or(1);
    if (ask.quantity < 1 || ask.quantity > 99)
        throw ApiError(400, "invalid", "人數格式錯誤");
    ask.resourceId = req.optId("resource_id");
    return ask;
}

Json slotJson(const Slot &s)
{
    return {{"time", hm(s.minute)}, {"resource_ids", s.resourceIds}, {"remaining", s.remaining}};
}

// One date's starts, each with its resources and places left; it uses the shop's notice, since
// ask.staff stays false.
Json availability(WorkerRequest &req)
{
    const auto day = dayOfDate(req.text("date"));
    if (!day)
        throw ApiError(400, "invalid", "日期格式錯誤");
    return req.db.read([&](Tx &tx) {
        // Bookings from a day before to two days after this date are enough for every buffer
        // window on the day.
        const Book book = readBook(tx, req.workspaceId, *day - kDay, *day + 2 * kDay);
        const Ask ask = askOf(req, book);
        Json slots = Json::array();
        for (const Slot &s : slotsOn(book, ask, *day, req.now))
            slots.push_back(slotJson(s));
        return Json{{"slots", slots}};
    });
}

Json availabilityDays(WorkerRequest &req)
{
    const auto from = dayOfDate(req.text("from"));
    const auto to = dayOfDate(req.text("to"));
    // "to" may equal "from", which gives one day.
    if (!from || !to || *to < *from || *to - *from >= kMaxAvailabilityDays * kDay)
        throw ApiError(400, "invalid", "日期格式錯誤");
    return req.db.read([&](Tx &tx) {
        const Book book = readBook(tx, req.workspaceId, *from - kDay, *to + 2 * kDay);
        const Ask ask = askOf(req, book);
        Json days = Json::array();
        // Each date reports only how many starts it has; the dates are spaced exactly kDay apart
        // in Taipei time.
        for (std::int64_t d = *from; d <= *to; d += kDay)
            days.push_back({{"date", ymd(d)}, {"count", slotsOn(book, ask, d, req.now).size()}});
        return Json{{"days", days}};
    });
}

// ---- changes

bool bareAnswers(Tx &tx, std::int64_t workspaceId)
{
    // The switch is read per workspace from the kv "switches" object; any other shape leaves it
    // off.
    const auto stored = tx.kvGet(workspaceId, "switches");
    return stored && stored->is_object() && stored->value("booking_change_bare", false);
}

Row bookingRow(Tx &tx, const WorkerRequest &req, std::int64_t id)
{
    auto row = tx.one("SELECT * FROM bookings WHERE workspace_id = ? AND id = ?", {req.workspaceId, id});
    if (!row)
        throw ApiError(404, "not_found", "找不到這筆預約");
    return *row;
}

// Re-reads the row after the updates so the answer shows the new status, version and times.
Json answer(Tx &tx, const WorkerRequest &req, std::int64_t id)
{
    if (bareAnswers(tx, req.workspaceId))
        return Json::object();
    return {{"booking", bookingRecord(bookingRow(tx, req, id))}};
}

std::int64_t bookingId(const WorkerRequest &req)
{
    // The route pattern allows only digits; more than 15 digits is treated as not found, which
    // keeps stoll in range.
    const std::string &text = req.params.at(0);
    if (text.empty() || text.size() > 15)
        throw ApiError(404, "not_found", "找不到這筆預約");
    return std::stoll(text);
}

// The statuses a booking may go to from each status; anything else was
// overtaken by another change (answered by someone else first).
bool allowed(const std::string &from, const std::string &to)
{
    // Final statuses (cancelled, rejected, expired, no_show, completed) have no entry and go
    // nowhere; staying in the same status is also refused, so a repeated confirm gets 409.
    static const std::map<std::string, std::set<std::string>> moves{
        {"held", {"confirmed", "cancelled", "expired"}},
        {"pending", {"confirmed", "rejected", "cancelled", "expired"}},
        {"confirmed", {"cancelled", "checked_in", "no_show", "completed"}},
        {"checked_in", {"completed", "no_show"}},
    };
    // A status not in the map also refuses every move.
    const auto it = moves.find(from);
    return it != moves.end() && it->second.count(to) > 0;
}

// Applies, in this order, status, note, amount and form answers, each only when its key is
// present. Then it raises the version and stamps updated_at, even if the body held none of these
// keys.
Json patchBooking(WorkerRequest &req)
{
    const std::int64_t id = bookingId(req);
    const Json &body = req.body;
    return req.db.write([&](Tx &tx) {
        const Row row = bookingRow(tx, req, id);
        requireOwnBooking(req, row);
        // Confirming, rejecting, cancelling and the form answers are for those
        // who see every booking; the member serving it checks in, marks a
        // no-show and completes it.
        if (req.ownResources && body.contains("fields"))
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        // Staff limited to their own resources can only check in, mark a no-show or complete.
        if (const auto it = body.find("status"); it != body.end()) {
            if (!it->is_string())
                throw ApiError(400, "invalid", "狀態格式錯誤", {{"field", "status"}});
            const std::string to = it->get<std::string>();
            if (req.ownResources && to != "checked_in" && to != "no_show" && to != "completed")
                throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
            if (!allowed(row.text("status"), to))
                throw ApiError(409, "conflict", "這筆預約的狀態已經變更");
            // A non-string reason counts as empty, and an empty reason leaves the stored reason as
            // it was.
            const std::string reason = body.value("reason", Json("")).is_string() ? body.value("reason", "") : "";
            if (reason.size() > 800)
                throw ApiError(400, "invalid", "原因太長");
            // completed_at is set only when moving to "completed"; every other move keeps its
            // value.
            tx.run("UPDATE bookings SET status = ?, reason = CASE WHEN ? = '' THEN reason ELSE ? END, "
                   "completed_at = CASE WHEN ? = 'completed' THEN ? ELSE completed_at END WHERE id = ?",
                   {to, reason, reason, to, req.now, id});
        }
        if (const auto it = body.find("note"); it != body.end()) {
            if (!it->is_string() || it->get_ref<const std::string &>().size() > 2000)
                throw ApiError(400, "invalid", "備註格式錯誤");
            tx.run("UPDATE bookings SET note = ? WHERE id = ?", {it->get<std::string>(), id});
        }
        if (const auto it = body.find("amount"); it != body.end()) {
            // JSON null clears the amount; otherwise it must be an integer from 0 up to
            // 99,999,999.
            if (it->is_null())
                tx.run("UPDATE bookings SET amount = NULL WHERE id = ?", {id});
            else if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() < 100000000)
                tx.run("UPDATE bookings SET amount = ? WHERE id = ?", {it->get<std::int64_t>(), id});
            else
                throw ApiError(400, "invalid", "金額格式錯誤");
        }
        if (const auto it = body.find("fields"); it != body.end()) {
            if (!it->is_object())
                throw ApiError(400, "invalid", "表單格式錯誤");
            // Stored as serialized JSON and replaced whole, not merged.
            tx.run("UPDATE bookings SET fields = ? WHERE id = ?", {it->dump(), id});
        }
        tx.run("UPDATE bookings SET version = version + 1, updated_at = ? WHERE id = ?", {req.now, id});
        return answer(tx, req, id);
    });
}

// Moves a pending or confirmed booking to a new date and time. The new start must be one slotsOn
// offers, with the booking itself excluded from the count. The stored span, buffers included, is
// kept unchanged.
Json reschedule(WorkerRequest &req)
{
    const std::int64_t id = bookingId(req);
    const auto day = dayOfDate(req.text("date"));
    const auto minute = dayMinutesOf(Json(req.text("time")));
    if (!day || !minute)
        throw ApiError(400, "invalid", "日期或時間格式錯誤");
    const auto resourceId = req.optId("resource_id");
    return req.db.write([&](Tx &tx) {
        const Row row = bookingRow(tx, req, id);
        const std::string status = row.text("status");
        if (status != "pending" && status != "confirmed")
            throw ApiError(409, "conflict", "這筆預約的狀態已經變更");
        const Book book = readBook(tx, req.workspaceId, *day - kDay, *day + 2 * kDay);
        Ask ask;
        ask.service = book.find(book.services, row.integer("service_id"));
        if (!ask.service)
            throw ApiError(404, "not_found", "找不到這個服務");
        // The booking keeps its own length: its span less the buffers.
        const std::int64_t span = row.integer("end_at") - row.integer("start_at");
        // A 90-minute span (5400 s) with buffers of 10 and 5 gives 75 minutes to check; it never
        // drops below 5.
        ask.minutes = std::max<std::int64_t>(
            5, span / 60 - intOr(*ask.service, "buffer_before", 0) - intOr(*ask.service, "buffer_after", 0));
        ask.quantity = std::max<std::int64_t>(1, row.integer("quantity"));
        ask.resourceId = resourceId;
        ask.excluding = id;
        const auto slots = slotsOn(book, ask, *day, req.now);
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot &s) { return s.minute == *minute; });
        if (slot == slots.end())
            throw ApiError(409, "slot_taken", "這個時段已經被預約了");
        std::optional<std::int64_t> resource;
        std::string resourceName;
        if (ask.service->value("resource_mode", "none") != "none") {
            // The asked resource; else the booking's own when free; else the first free one.
            const auto current = row.optInteger("resource_id");
            // When resource_id was asked, slotsOn only considered that resource, so a found slot
            // means it is free; otherwise resourceIds cannot be empty here, because slotsOn drops
            // starts without one.
            resource = resourceId ? resourceId
                       : current && std::count(slot->resourceIds.begin(), slot->resourceIds.end(), *current)
                           ? current
                           : std::optional<std::int64_t>(slot->resourceIds.front());
            // An id not in the catalogue leaves resourceName empty.
            if (const Json *r = book.find(book.resources, *resource))
                resourceName = r->value("name", "");
        }
        // The booking starts at the chosen minute and ends span seconds later, so its buffer
        // length stays the same.
        const std::int64_t start = *day + *minute * 60;
        tx.run("UPDATE bookings SET start_at = ?, end_at = ?, resource_id = ?, resource_name = ?, "
               "version = version + 1, updated_at = ? WHERE id = ?",
               {start, start + span, resource ? Value(*resource) : Value(nullptr), resourceName, req.now, id});
        return answer(tx, req, id);
    });
}

// ---- creating and pricing

// The length and price of a combination: the service or its variant, the
// add-ons, then the resource's own adjustment; per place.
struct Combo {
    std::int64_t minutes = 0;
    std::int64_t price = 0;
    Json items = Json::array();
};

// Example: a service of 60 min / 800, with a variant of 90 / 1200 and an add-on of 15 / 200, gives
// 105 minutes and 1400. The variant replaces the service's numbers, falling back to them where a
// value is missing, and each add-on adds to them.
Combo comboOf(const Book &book, const Json &service, std::optional<std::int64_t> variantId,
              const std::vector<std::int64_t> &addonIds)
{
    Combo c;
    c.minutes = intOr(service, "duration_min", 60);
    c.price = intOr(service, "price", 0);
    c.items.push_back({{"kind", "service"}, {"id", intOr(service, "id", 0)}, {"name", service.value("name", "")},
                       {"minutes", c.minutes}, {"price", c.price}});
    if (variantId) {
        const auto variants = service.find("variants");
        const Json *v = variants != service.end() ? book.find(*variants, *variantId) : nullptr;
        if (!v)
            throw ApiError(400, "invalid", "找不到這個方案");
        c.minutes = intOr(*v, "duration_min", c.minutes);
        c.price = intOr(*v, "price", c.price);
        c.items.push_back({{"kind", "variant"}, {"id", *variantId}, {"name", v->value("name", "")},
                           {"minutes", c.minutes}, {"price", c.price}});
    }
    for (const std::int64_t id : addonIds) {
        const Json *a = book.find(book.addons, id);
        // Unlike askOf, an unknown add-on id is an error here.
        if (!a)
            throw ApiError(400, "invalid", "找不到這個加選項目");
        c.minutes += intOr(*a, "duration_min", 0);
        c.price += intOr(*a, "price", 0);
        c.items.push_back({{"kind", "addon"}, {"id", id}, {"name", a->value("name", "")},
                           {"minutes", intOr(*a, "duration_min", 0)}, {"price", intOr(*a, "price", 0)}});
    }
    return c;
}

// The resource's adjustment of a service ({"<id>": {"price", "minutes"}}).
std::pair<std::int64_t, std::int64_t> adjustOf(const Json &service, std::int64_t resourceId)
{
    // Keys are decimal id strings, so resource 7 is found under "7"; a missing or malformed entry
    // adjusts nothing.
    const auto map = service.find("staff_adjust");
    if (map == service.end() || !map->is_object())
        return {0, 0};
    const auto it = map->find(std::to_string(resourceId));
    if (it == map->end() || !it->is_object())
        return {0, 0};
    return {intOr(*it, "minutes", 0), intOr(*it, "price", 0)};
}

Json quote(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        // The 0..0 window asks for bookings starting before epoch 0 and ending after it; only the
        // catalogue and settings matter for a quote.
        const Book book = readBook(tx, req.workspaceId, 0, 0);
        const Json *service = book.find(book.services, req.id("service_id"));
        if (!service)
            throw ApiError(404, "not_found", "找不到這個服務");
        const Combo c = comboOf(book, *service, req.optId("variant_id"), idList(req.optText("addon_ids")));
        const std::int64_t quantity = req.optId("quantity").value_or(1);
        if (quantity < 1 || quantity > 99)
            throw ApiError(400, "invalid", "人數格式錯誤");
        const auto resourceId = req.optId("resource_id");
        std::int64_t minutes = c.minutes, unit = c.price;
        Json resources = Json::array();
        // Lists each active resource with its own adjusted length (at least 5) and unit price (at
        // least 0).
        if (service->value("resource_mode", "none") != "none")
            for (const Json &id : service->value("resource_ids", Json::array())) {
                if (!id.is_number_integer())
                    continue;
                const Json *r = book.find(book.resources, id.get<std::int64_t>());
                if (!r || !r->value("active", true))
                    continue;
                const auto [dm, dp] = adjustOf(*service, id.get<std::int64_t>());
                const std::int64_t rm = std::max<std::int64_t>(5, c.minutes + dm), rp = std::max<std::int64_t>(0, c.price + dp);
                resources.push_back({{"id", id}, {"name", r->value("name", "")}, {"duration_min", rm}, {"unit_price", rp}});
                // If resource_id is not among the listed resources, the totals stay the
                // combination's, without adjustment.
                if (resourceId && *resourceId == id.get<std::int64_t>()) {
                    minutes = rm;
                    unit = rp;
                }
            }
        // Example: 105 min / 1400 with a resource adjustment of +15 / +300 gives 120 and 1700, and
        // two places give an amount of 3400.
        return Json{{"items", c.items}, {"duration_min", minutes}, {"unit_price", unit}, {"amount", unit * quantity},
                    {"resources", resources}};
    });
}

// Held back after the booking is stored, so the caller times out on a
// booking that exists (kv switch "booking_create_late": milliseconds).
int lateAnswerMs(Tx &tx, std::int64_t workspaceId)
{
    // The delay is clamped to 0–60000 ms; a non-integer value or a missing switch gives none.
    const auto stored = tx.kvGet(workspaceId, "switches");
    if (!stored || !stored->is_object())
        return 0;
    const Json v = stored->value("booking_create_late", Json());
    return v.is_number_integer() ? std::clamp(v.get<int>(), 0, 60000) : 0;
}

// Creates a confirmed booking for the shop itself. Input is checked before the write. Inside one
// write it handles the request-key repeat, the slot check, the choice of resource and price, the
// insert, and the key record. Any configured delay comes after the write returns.
Json createBooking(WorkerRequest &req)
{
    const Json &body = req.body;
    const auto day = dayOfDate(req.text("date"));
    const auto minute = dayMinutesOf(Json(req.text("time")));
    if (!day || !minute)
        throw ApiError(400, "invalid", "日期或時間格式錯誤");
    const std::string key = req.optText("request_key");
    if (key.empty() || key.size() > 100)
        throw ApiError(400, "invalid", "缺少請求代碼");
    const std::string name = req.optText("customer_name");
    if (name.empty() || name.size() > 200)
        throw ApiError(400, "invalid", "請輸入顧客姓名");
    const std::string phone = req.optText("phone");
    const std::string note = req.optText("note");
    if (phone.size() > 80 || note.size() > 2000)
        throw ApiError(400, "invalid", "欄位太長");
    std::vector<std::int64_t> addonIds;
    // Unlike quote, add-on ids come from the body as a JSON array of integers, and any other shape
    // is refused.
    if (const auto it = body.find("addon_ids"); it != body.end()) {
        if (!it->is_array())
            throw ApiError(400, "invalid", "項目格式錯誤");
        for (const Json &id : *it) {
            if (!id.is_number_integer())
                throw ApiError(400, "invalid", "項目格式錯誤");
            addonIds.push_back(id.get<std::int64_t>());
        }
    }
    Json fields = Json::object();
    if (const auto it = body.find("fields"); it != body.end()) {
        if (!it->is_object())
            throw ApiError(400, "invalid", "表單格式錯誤");
        fields = *it;
    }
    const auto quantity = req.optId("quantity").value_or(1);
    if (quantity < 1 || quantity > 99)
        throw ApiError(400, "invalid", "人數格式錯誤");
    const auto resourceId = req.optId("resource_id");
    const auto variantId = req.optId("variant_id");
    const auto customerId = req.optId("customer_id");
    int lateMs = 0;
    // lateMs is captured inside the write and used only after it.
    Json out = req.db.write([&](Tx &tx) {
        lateMs = lateAnswerMs(tx, req.workspaceId);
        // One key books once: a repeat answers the booking it made.
        Json keys = tx.kvGet(req.workspaceId, "booking_request_keys").value_or(Json::object());
        if (!keys.is_object())
            keys = Json::object();
        // A repeated key answers the booking stored under it. If that row no longer exists, a new
        // booking is made and the key is pointed at it.
        if (const auto it = keys.find(key); it != keys.end() && it->is_number_integer())
            if (const auto row = tx.one("SELECT * FROM bookings WHERE workspace_id = ? AND id = ?",
                                        {req.workspaceId, it->get<std::int64_t>()}))
                return Json{{"booking", bookingRecord(*row)}};
        const Book book = readBook(tx, req.workspaceId, *day - kDay, *day + 2 * kDay);
        Ask ask;
        ask.service = book.find(book.services, req.id("service_id"));
        if (!ask.service)
            throw ApiError(404, "not_found", "找不到這個服務");
        const Combo combo = comboOf(book, *ask.service, variantId, addonIds);
        ask.minutes = std::clamp<std::int64_t>(combo.minutes, 5, 1440);
        ask.quantity = quantity;
        ask.resourceId = resourceId;
        // Staff bookings skip the minimum notice, but the date window and horizon still apply.
        ask.staff = true;
        const auto slots = slotsOn(book, ask, *day, req.now);
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot &s) { return s.minute == *minute; });
        if (slot == slots.end())
            throw ApiError(409, "slot_taken", "這個時段已經被預約了");
        std::optional<std::int64_t> resource;
        std::string resourceName;
        std::int64_t minutes = combo.minutes, unit = combo.price;
        if (ask.service->value("resource_mode", "none") != "none") {
            // The asked resource, else the first free one in resource_ids order.
            resource = resourceId ? resourceId : std::optional<std::int64_t>(slot->resourceIds.front());
            if (const Json *r = book.find(book.resources, *resource))
                resourceName = r->value("name", "");
            // The slot was checked with the combination's minutes; the adjusted minutes and price
            // are what get stored.
            const auto [dm, dp] = adjustOf(*ask.service, *resource);
            minutes = std::max<std::int64_t>(5, minutes + dm);
            unit = std::max<std::int64_t>(0, unit + dp);
        }
        const std::int64_t before = intOr(*ask.service, "buffer_before", 0), after = intOr(*ask.service, "buffer_after", 0);
        const std::int64_t start = *day + *minute * 60;
        // Codes count every booking in the workspace: with 12 stored the next is BK05012, and
        // "%05lld" pads the number to at least five digits.
        const std::int64_t n = tx.one("SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ?", {req.workspaceId})->integer("n");
        char code[32];
        std::snprintf(code, sizeof code, "BK%05lld", static_cast<long long>(5000 + n));
        // With a start of 10:00, buffers of 10 and 15 and 120 minutes, end_at is 145 minutes after
        // start_at; amount is the unit price times the places.
        tx.run("INSERT INTO bookings(workspace_id, code, service_id, service_name, variant_id, resource_id, resource_name, "
               "quantity, customer_name, phone, customer_id, start_at, end_at, status, note, source, created_at, "
               "updated_at, fields, items, amount, duration_min) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'confirmed', ?, 'admin', ?, ?, ?, ?, ?, ?)",
               {req.workspaceId, std::string(code), intOr(*ask.service, "id", 0), ask.service->value("name", ""),
                variantId ? Value(*variantId) : Value(nullptr), resource ? Value(*resource) : Value(nullptr),
                resourceName, quantity, name, phone, customerId ? Value(*customerId) : Value(nullptr),
                start, start + (before + minutes + after) * 60, note, req.now, req.now, fields.dump(),
                combo.items.dump(), unit * quantity, minutes});
        const std::int64_t id = tx.lastId();
        // The key map keeps growing in kv; each key maps to the booking id it created.
        keys[key] = id;
        tx.kvPut(req.workspaceId, "booking_request_keys", keys, req.now);
        return Json{{"booking", bookingRecord(bookingRow(tx, req, id))}};
    });
    // Sleeps outside the transaction, so the booking is already stored when the caller waits.
    if (lateMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
    // A repeated request key also answers 201.
    req.status = 201;
    return out;
}

}  // namespace

// Offered "HH:MM" starts for a service on a date, with the service's base length, one place, any
// resource and the shop's notice; a bad date or unknown service gives an empty list.
std::vector<std::string> freeTimesOn(Tx &tx, std::int64_t workspaceId, std::int64_t serviceId,
                                     const std::string &date, std::int64_t now)
{
    const auto day = dayOfDate(date);
    if (!day)
        return {};
    const Book book = readBook(tx, workspaceId, *day - kDay, *day + 2 * kDay);
    Ask ask;
    ask.service = book.find(book.services, serviceId);
    if (!ask.service)
        return {};
    ask.minutes = std::clamp<std::int64_t>(intOr(*ask.service, "duration_min", 60), 5, 1440);
    std::vector<std::string> out;
    for (const Slot &s : slotsOn(book, ask, *day, now))
        out.push_back(hm(s.minute));
    return out;
}

// The "(\\d+)" capture is what bookingId reads as params[0]; "/v1/bookings/quote" cannot match it.
void addBookingOpsRoutes(Server &server)
{
    bookingRoute(server, Method::Post, "/v1/bookings", "/v1/bookings", createBooking);
    bookingRoute(server, Method::Get, "/v1/bookings/quote", "/v1/bookings", quote);
    bookingRoute(server, Method::Patch, "/v1/bookings/(\\d+)", "/v1/bookings", patchBooking);
    bookingRoute(server, Method::Post, "/v1/bookings/(\\d+)/reschedule", "/v1/bookings", reschedule);
    bookingRoute(server, Method::Get, "/v1/availability", "/v1/availability", availability);
    bookingRoute(server, Method::Get, "/v1/availability/days", "/v1/availability", availabilityDays);
}

}  // namespace standin
