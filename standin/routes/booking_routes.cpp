// The booking side of a shop's Worker, as far as the console's booking store
// reads and writes it so far. The catalogue is kept generically in kv lists
// ("services", "resources", "addons", "closures", "staff_members") and
// "schedules" ({"owner_type", "owner_id", "items"} per owner); bookings have
// their own table, indexed by shop and start.
//
// Failure switches (kv "switches"):
//   "services", "schedules": a status from 400 fails those GETs (the
//   dashboard's probes);
//   "booking_fault": a text or {"mode", "method", "path", "delay_ms"} that
//   makes the booking routes (those of the method and under the path, when
//   named; a path may name one record, "/v1/resources/3") answer "slot_taken" (409), "conflict" (409), "409" (a bare 409),
//   "in_use" (409), "401", "500" (a JSON error at 500), "html500" (HTML at
//   500) or "delay" (held back past
//   the console's 20 s, or delay_ms) — the last then answers normally;
//   "addons_reload_fault": true fails the first GET "/v1/addons" after each
//   write of an add-on;
//   "booking_save_bare": "none" answers saves of services, resources and
//   add-ons without the record, "id" with only the new record's id;
//   "service_schedule_fault": true fails "PUT /v1/schedules" of a service's
//   own hours (500), so a service saves and its hours do not.
//
// The staff roster (kv "staff_members") links to at most one staff resource
// through the resource's "staff_member_id"; a member's "resource_id" and
// "resource_name" are read from that link, never stored.
#include "booking_shared.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"
#include "text.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <thread>

namespace standin {

namespace {

// Seven days in kDay units. keepBookingBookCurrent moves the seeded book only by whole weeks, so
// each booking stays on the same weekday and the closed Mondays stay Mondays.
constexpr std::int64_t kWeek = 7 * kDay;
// 21000 ms is one second past the console's 20 s wait. A "delay" fault with no positive delay_ms
// uses it, and faultAnswer caps every delay at 60000 ms.
constexpr int kDefaultDelayMs = 21000;

// ---- faults

// These routes' refusal says only that.

const char *methodName(const std::string &method)
{
    // The switch's "method" is compared with this text exactly, case included, so a switch naming
    // "get" never matches a request whose method reads "GET".
    return method.c_str();
}

// The booking_fault switch as it applies to one request. An empty mode with zero delay means the
// route runs normally. A delay with any mode that throws or answers first is never waited out.
struct Fault {
    std::string mode;
    int delayMs = 0;
};

// Reads the switches in a read of its own, before the route's handler touches the store. A string
// switch applies to every booking route. An object can be narrowed by method and by path prefix,
// and when it does not apply it yields no fault at all, not even a delay.
Fault faultFor(WorkerRequest &req, const std::string &path)
{
    const Json switches = req.db.read([&](Tx &tx) { return switchesOf(tx, req.workspaceId); });
    // No "booking_fault" key gives an empty Fault, so faultAnswer falls through and the route
    // answers normally.
    const auto it = switches.find("booking_fault");
    if (it == switches.end())
        return {};
    Fault f;
    if (it->is_string()) {
        f.mode = it->get<std::string>();
    } else if (it->is_object()) {
        f.mode = it->value("mode", "");
        const std::string method = it->value("method", "");
        const std::string prefix = it->value("path", "");
        // A method mismatch returns an empty Fault before delay_ms is read, so a delay meant for
        // PUT leaves GETs instant.
        if (!method.empty() && method != methodName(req.http.method))
            return {};
        // The path names the route, or one record under it ("/v1/resources/3").
        const std::string named = req.params.empty() ? path : path + "/" + req.params.front();
        // This is a starts-with test on the route's name plus its first captured id. With path
        // "/v1/resources/3", PUT /v1/resources/3 matches, GET /v1/resources does not, and
        // /v1/resources/30 matches as well. A path naming staff member 7 also covers that member's
        // performance route, whose first capture is 7.
        if (!prefix.empty() && named.rfind(prefix, 0) != 0)
            return {};
        // delay_ms is read only from the object form and only once the method and path have
        // matched. A negative or zero value is treated as no delay.
        f.delayMs = it->value("delay_ms", 0);
    }
    // Only "delay" gets the default. An object with an empty or unknown mode and a positive
    // delay_ms still sleeps and then answers normally.
    if (f.mode == "delay" && f.delayMs <= 0)
        f.delayMs = kDefaultDelayMs;
    return f;
}

// The switched fault of a route: thrown, answered (HTML), or waited out.
std::optional<RawAnswer> faultAnswer(WorkerRequest &req, const std::string &path)
{
    // The order matters: every throwing mode raises its ApiError before the handler runs, so
    // nothing is read or written. "html500" returns a finished body. Only after those does a
    // positive delay sleep.
    const Fault fault = faultFor(req, path);
    if (fault.mode == "slot_taken")
        throw ApiError(409, "slot_taken", "這個時段已經被預約了");
    if (fault.mode == "conflict")
        throw ApiError(409, "conflict", "資料已被其他人更新");
    if (fault.mode == "409")
        throw ApiError(409, "error", "請求衝突");
    if (fault.mode == "in_use")
        throw ApiError(409, "in_use", "還有預約使用中，無法刪除");
    if (fault.mode == "401")
        throw ApiError(401, "unauthorized", "權杖無效");
    if (fault.mode == "500")
        throw ApiError(500, "server", "伺服器發生錯誤");
    // The HTML page goes out at status 500 as a RawAnswer, so framed returns it as is, without the
    // JSON {"ok": ...} wrapper.
    if (fault.mode == "html500")
        return RawAnswer{"<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html; charset=utf-8", 500};
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(fault.delayMs, 60000)));
    return std::nullopt;
}

// Answers the fault, if any; otherwise the route's own answer in the frame.
RawAnswer framed(WorkerRequest &req, const std::string &path, const WorkerHandler &fn)
{
    // The fault is checked first, so a switched refusal replaces the handler's answer entirely
    // rather than being merged into it.
    if (auto fault = faultAnswer(req, path))
        return *fault;
    // The handler's result is expected to be a JSON object. Each member is copied after "ok":
    // true, and a handler's own "ok" member is dropped, so every framed answer reports success.
    const Json out = fn(req);
    Json body = {{"ok", true}};
    for (const auto &item : out.items())
        if (item.key() != "ok")
            body[item.key()] = item.value();
    // The status is whatever req.status holds once the handler returns. Errors leave as ApiError
    // exceptions thrown above and never reach this line.
    return {body.dump(), "application/json; charset=utf-8", req.status};
}

void route(Server &server, Method method, const std::string &pattern, const std::string &path, WorkerHandler fn)
{
    // The pattern is the regex the server matches. Path is only the name faultFor compares with
    // the switch: "/v1/closures/(\\d+)" is registered under the name "/v1/closures", and faultFor
    // then appends the captured id.
    server.workerRaw(method, pattern, [path, fn = std::move(fn)](WorkerRequest &req) { return framed(req, path, fn); });
}

// Passed to pathId by every route that reads a record id from its path.
constexpr const char *kNoBookingRecord = "找不到這筆資料";

// ---- generic kv lists of records with ids

Json listIn(Tx &tx, std::int64_t workspaceId, const char *key)
{
    // A missing key and a stored value that is not an array both read as an empty array, so
    // callers can iterate without checks. The result is a copy: edits count only once kvPut writes
    // them back.
    if (auto stored = tx.kvGet(workspaceId, key); stored && stored->is_array())
        return *stored;
    return Json::array();
}

// One more than the largest integer id, so [1, 2, 5] gives 6 and an empty list gives 1. Entries
// without an integer id are ignored. Deleting the highest record makes its id the next one handed
// out again.
std::int64_t nextId(const Json &list)
{
    std::int64_t top = 0;
    for (const Json &e : list)
        if (e.is_object() && e.contains("id") && e["id"].is_number_integer())
            top = std::max(top, e["id"].get<std::int64_t>());
    return top + 1;
}

Json *findIn(Json &list, std::int64_t id)
{
    // Returns a pointer into the caller's list. It stays valid only while that list is not grown
    // or rebuilt, which is why the PUT route assigns through it before anything is pushed.
    for (Json &e : list)
        if (e.is_object() && e.value("id", std::int64_t(-1)) == id)
            return &e;
    return nullptr;
}

std::string bareMode(Tx &tx, std::int64_t workspaceId)
{
    // The switch is absent in the normal case, and "" then means saved() answers with the full
    // record.
    return switchesOf(tx, workspaceId).value("booking_save_bare", "");
}

// A save's answer: the record under its key, or what the bare switch leaves.
Json saved(const std::string &bare, const char *key, const Json &record)
{
    // With "none" the handler returns an empty object, so framed answers only {"ok": true} at the
    // handler's status.
    if (bare == "none")
        return Json::object();
    if (bare == "id")
        return {{"id", record.value("id", std::int64_t(0))}};
    // Any other value, including an unknown word, gives the full record under the collection's
    // record key, such as {"service": {...}}.
    return {{key, record}};
}

Json sortedItems(Json list)
{
    // Orders by (sort, id), with a missing sort or id counted as 0. Entries (sort 10, id 2), (0,
    // 5) and (0, 3) come out as 3, 5, 2. Only the answer is sorted; the stored list keeps its
    // order.
    std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
        return std::pair(a.value("sort", std::int64_t(0)), a.value("id", std::int64_t(0)))
               < std::pair(b.value("sort", std::int64_t(0)), b.value("id", std::int64_t(0)));
    });
    return list;
}

// Whether live bookings (not ended, still holding a time) use a service or a resource.
bool bookedBy(Tx &tx, std::int64_t workspaceId, const char *column, std::int64_t id, std::int64_t now)
{
    // The column name is pasted into the SQL text, so only the Collection constants "service_id"
    // and "resource_id" are passed. A booking blocks only when it has not ended by now and is in
    // one of the four holding states; past, cancelled or completed ones never do.
    const std::string sql = std::string("SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ? AND ") + column
                            + " = ? AND end_at > ? AND status IN ('held','pending','confirmed','checked_in')";
    // COUNT(*) always yields exactly one row, so the optional from tx.one is dereferenced without
    // a check.
    return tx.one(sql, {workspaceId, id, now})->integer("n") > 0;
}


// ---- staff roster links

// From Worker 0.10.0 a resource carries its roster link, null too.
bool rosterWorker(Tx &tx, std::int64_t workspaceId)
{
    std::string version;
    // The version reported in kv "status" wins. The workspaces column is read only when that is
    // missing or not a string.
    if (const auto status = tx.kvGet(workspaceId, "status");
        status && status->is_object() && status->contains("version") && (*status)["version"].is_string())
        version = (*status)["version"].get<std::string>();
    else if (const auto shop = tx.one("SELECT worker_version FROM workspaces WHERE id = ?", {workspaceId}))
        version = shop->optText("worker_version").value_or(std::string());
    // With no version known anywhere, the roster behaviour is assumed.
    if (version.empty())
        return true;
    int major = 0, minor = 0;
    // Reads only "major.minor": "0.9.3" gives 0 and 9, which is older, while "0.10.0" and "1.0"
    // qualify. A text that does not start with numbers leaves both at 0 and counts as older.
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    return major > 0 || minor >= 10;
}

std::optional<std::int64_t> linkedMember(const Json &resource)
{
    // Only an integer counts as a link. Null, a string or an absent key all mean unlinked.
    const auto it = resource.find("staff_member_id");
    if (it == resource.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

// The record as a resource is answered: the link and the member's names.
Json withStaffLink(Tx &tx, std::int64_t workspaceId, bool roster, Json resource)
{
    // On older Workers the record is answered exactly as stored, with no staff_member_id added.
    if (!roster)
        return resource;
    const auto member = linkedMember(resource);
    // On roster Workers the key is always present in the answer, as null when unlinked, so the
    // console can tell the two cases apart.
    resource["staff_member_id"] = member ? Json(*member) : Json(nullptr);
    if (member) {
        Json staff = listIn(tx, workspaceId, "staff_members");
        // The names are refreshed from the roster on every answer. If the linked member no longer
        // exists, any staff_name already stored on the resource is left as it was.
        if (const Json *m = findIn(staff, *member)) {
            resource["staff_name"] = m->value("name", "");
            resource["staff_line_name"] = m->value("line_name", "");
        }
    } else {
        resource.erase("staff_name");
        resource.erase("staff_line_name");
    }
    return resource;
}

// A member already linked to another resource cannot be linked again.
void refuseTakenMember(const Json &resources, const Json &record, std::int64_t selfId)
{
    // A record without a link passes at once, since any number of resources may be unlinked.
    const auto member = linkedMember(record);
    if (!member)
        return;
    // selfId is -1 on a create, so every stored resource is compared. On an update the record's
    // own id is skipped, so re-saving a resource with its existing link passes.
    for (const Json &r : resources)
        if (r.is_object() && r.value("id", std::int64_t(-1)) != selfId && linkedMember(r) == member)
            throw ApiError(409, "staff_linked", "");
}

// Ties one kv list to its route base, its answer key, the booking column that blocks deletion and
// its not-found text. addCollectionRoutes builds all four routes from one of these.
struct Collection {
    const char *kvKey;     // "services"
    const char *recordKey; // "service"
    // Null means deletion never checks bookings; add-ons are the only collection without a column.
    const char *bookingColumn;  // column of bookings that refers to it, or null
    const char *missing;   // the not-found text
};

constexpr Collection kServices{"services", "service", "service_id", "找不到這個服務"};
constexpr Collection kResources{"resources", "resource", "resource_id", "找不到這個資源"};
constexpr Collection kAddons{"addons", "addon", nullptr, "找不到這個加購項目"};

void stripAddon(Tx &tx, std::int64_t workspaceId, std::int64_t addonId, std::int64_t now)
{
    // Removes the id from every service's addon_ids. Non-integer entries and services without the
    // list are left untouched.
    Json services = listIn(tx, workspaceId, "services");
    bool changed = false;
    for (Json &s : services) {
        const auto it = s.is_object() ? s.find("addon_ids") : s.end();
        if (it == s.end() || !it->is_array())
            continue;
        Json kept = Json::array();
        for (const Json &a : *it)
            if (!(a.is_number_integer() && a.get<std::int64_t>() == addonId))
                kept.push_back(a);
        // A smaller list means the id was there. The services list is written back only if some
        // service changed, so deleting an unused add-on leaves "services" as it was.
        if (kept.size() != it->size()) {
            *it = kept;
            changed = true;
        }
    }
    if (changed)
        tx.kvPut(workspaceId, "services", services, now);
}

// With the switch "addons_reload_fault" on, the first GET "/v1/addons" after
// a write of an add-on fails.
void armAddonsReloadFault(Tx &tx, std::int64_t workspaceId, const Collection &c, std::int64_t now)
{
    // Called only after a successful POST or PUT, never after DELETE. Repeated writes set the same
    // flag, so two saves in a row still fail only the one GET that follows.
    if (std::string_view(c.kvKey) == "addons" && switchesOf(tx, workspaceId).value("addons_reload_fault", false))
        tx.kvPut(workspaceId, "addons_fail_next_get", Json(true), now);
}

// ---- what a service, resource or add-on may hold
//
// The editors' own ranges: a service of 5 to 720 minutes with buffers up to
// 240, prices up to 10,000,000, names of 40 letters; staff adjustments may
// be negative. Numbers are whole; texts are plain. A wrong field is a 400
// that names it, and nothing is stored.

enum class Kind { Int, IntOrNull, Flag, FlagOrNull, Text, TextOrNull, IntList, TextList, Variants, Adjustments };

// What min and max mean depends on the kind. For numbers they bound the value, for texts the
// letter count after trimming, and for lists, variants and adjustments max is the largest count
// while min is unused. Flags use neither.
struct FieldRule {
    const char *key;
    Kind kind;
    std::int64_t min = 0;
    std::int64_t max = 0;  // for texts: letters
};

constexpr std::int64_t kMaxPrice = 10000000;

// Keys missing from this table are never checked and are stored exactly as sent. A key in the
// table may be left out of the body, except "name".
constexpr FieldRule kServiceRules[] = {
    {"name", Kind::Text, 1, 40},
    {"description", Kind::Text, 0, 300},
    {"image_url", Kind::Text, 0, 2000},
    {"duration_min", Kind::Int, 5, 720},
    {"buffer_before", Kind::Int, 0, 240},
    {"buffer_after", Kind::Int, 0, 240},
    {"price", Kind::Int, 0, kMaxPrice},
    {"price_note", Kind::Text, 0, 40},
    {"slot_interval_min", Kind::Int, 5, 240},
    {"resource_mode", Kind::Text, 0, 20},
    {"resource_ids", Kind::IntList, 0, 500},
    {"capacity", Kind::Int, 1, 500},
    {"max_quantity", Kind::Int, 1, 50},
    {"window_from", Kind::TextOrNull, 0, 10},
    {"window_to", Kind::TextOrNull, 0, 10},
    {"min_notice_minutes", Kind::IntOrNull, 0, 43200},
    {"max_days_ahead", Kind::IntOrNull, 1, 365},
    {"approval", Kind::Text, 0, 20},
    {"ask_phone", Kind::FlagOrNull},
    {"ask_note", Kind::Flag},
    {"active", Kind::Flag},
    {"sort", Kind::Int, -(std::int64_t(1) << 53), std::int64_t(1) << 53},
    {"form_field_keys", Kind::TextList, 0, 15},
    {"variants", Kind::Variants, 0, 12},
    {"addon_ids", Kind::IntList, 0, 30},
    {"staff_adjust", Kind::Adjustments, 0, 500},
};

// A null staff_member_id is allowed and unlinks the resource. An integer is then checked by
// refuseTakenMember against the other resources.
constexpr FieldRule kResourceRules[] = {
    {"name", Kind::Text, 1, 40},
    {"type", Kind::Text, 0, 20},
    {"description", Kind::Text, 0, 300},
    {"capacity", Kind::Int, 1, 500},
    {"active", Kind::Flag},
    {"sort", Kind::Int, -(std::int64_t(1) << 53), std::int64_t(1) << 53},
    {"color", Kind::TextOrNull, 0, 20},
    {"image_url", Kind::Text, 0, 2000},
    {"service_ids", Kind::IntList, 0, 500},
    {"staff_member_id", Kind::IntOrNull, 0, std::int64_t(1) << 53},
};

// An add-on may take 0 minutes, unlike a service's 5, because it only adds to a booking's time.
constexpr FieldRule kAddonRules[] = {
    {"name", Kind::Text, 1, 40},
    {"description", Kind::Text, 0, 300},
    {"duration_min", Kind::Int, 0, 720},
    {"price", Kind::Int, 0, kMaxPrice},
    {"resource_ids", Kind::IntList, 0, 500},
    {"active", Kind::Flag},
    {"sort", Kind::Int, -(std::int64_t(1) << 53), std::int64_t(1) << 53},
};

[[noreturn]] void badRecordField(const std::string &key, const std::string &what)
{
    // Every field error is a 400 "bad_request" with the key under "field", so the console can mark
    // the input. The message joins the key and the reason.
    throw ApiError(400, "bad_request", "欄位「" + key + "」" + what, {{"field", key}});
}

void checkInt(const std::string &key, const Json &v, std::int64_t min, std::int64_t max)
{
    // A JSON number with a fraction, even 5.0, fails here, since is_number_integer is false for
    // it.
    if (!v.is_number_integer())
        badRecordField(key, "必須是整數");
    // The JSON parser keeps non-negative integers as unsigned. Those are compared as unsigned
    // against max, clamped to at least 0, so a value past the int64 range is not turned into a
    // negative number. A price of 18446744073709551615 is refused rather than read as -1.
    const bool inRange = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(std::max<std::int64_t>(max, 0))
                                                    && std::int64_t(v.get<std::uint64_t>()) >= min
                                                : v.get<std::int64_t>() >= min && v.get<std::int64_t>() <= max;
    if (!inRange)
        badRecordField(key, "超出範圍（" + std::to_string(min) + "–" + std::to_string(max) + "）");
}

void checkText(const std::string &key, const Json &v, std::int64_t min, std::int64_t max)
{
    if (!v.is_string())
        badRecordField(key, "必須是文字");
    // A string that text::decode cannot read, or one with a control character as text::hasControl
    // judges it, fails before any length check.
    const auto decoded = text::decode(v.get_ref<const std::string &>());
    if (!decoded || text::hasControl(*decoded, true))
        badRecordField(key, "不是有效的文字");
    // Letters are counted on the trimmed text, so "  ab  " counts as 2 and a name of only spaces
    // counts 0 and fails its minimum of 1. The stored value is still the untrimmed text as sent.
    const std::size_t letters = text::letterCount(text::trimmed(*decoded));
    if (std::int64_t(letters) < min || std::int64_t(letters) > max)
        badRecordField(key, min > 0 ? "必須是 " + std::to_string(min) + "–" + std::to_string(max) + " 個字"
                                    : "最多 " + std::to_string(max) + " 個字");
}

void checkField(const FieldRule &rule, const Json &v)
{
    const std::string key = rule.key;
    switch (rule.kind) {
    // The "OrNull" kinds accept null and otherwise fall through to the strict check of their base
    // kind.
    case Kind::IntOrNull:
        if (v.is_null())
            return;
        [[fallthrough]];
    case Kind::Int:
        return checkInt(key, v, rule.min, rule.max);
    case Kind::FlagOrNull:
        if (v.is_null())
            return;
        [[fallthrough]];
    case Kind::Flag:
        if (!v.is_boolean())
            badRecordField(key, "必須是 true 或 false");
        return;
    case Kind::TextOrNull:
        if (v.is_null())
            return;
        [[fallthrough]];
    case Kind::Text:
        return checkText(key, v, rule.min, rule.max);
    // Only TextList accepts null. An IntList must be an array, so "resource_ids": null is refused.
    case Kind::IntList:
    case Kind::TextList:
        if (rule.kind == Kind::TextList && v.is_null())
            return;
        if (!v.is_array() || std::int64_t(v.size()) > rule.max)
            badRecordField(key, "必須是最多 " + std::to_string(rule.max) + " 項的清單");
        // Each id in a list must be a whole number from 0 to 2^53. Each text entry must be 1 to
        // 100 letters.
        for (const Json &e : v) {
            if (rule.kind == Kind::IntList)
                checkInt(key, e, 0, std::int64_t(1) << 53);
            else
                checkText(key, e, 1, 100);
        }
        return;
    case Kind::Variants:
        // Each variant must be an object. The id may be missing or null, and the name is required.
        // A missing duration reads as 60 and a missing price as 0, so {"name": "A"} passes.
        if (!v.is_array() || std::int64_t(v.size()) > rule.max)
            badRecordField(key, "最多 " + std::to_string(rule.max) + " 個");
        for (const Json &e : v) {
            if (!e.is_object())
                badRecordField(key, "格式錯誤");
            if (const auto id = e.find("id"); id != e.end() && !id->is_null())
                checkInt(key, *id, 0, std::int64_t(1) << 53);
            checkText(key, e.value("name", Json("")), 1, 40);
            checkInt(key, e.value("duration_min", Json(60)), 5, 720);
            checkInt(key, e.value("price", Json(0)), 0, kMaxPrice);
        }
        return;
    case Kind::Adjustments:
        // The object's keys are not checked, only their number, at most 500. Each value must be an
        // object whose price may be negative down to -10,000,000 and whose minutes range over
        // ±720, with missing members read as 0.
        if (!v.is_object() || std::int64_t(v.size()) > rule.max)
            badRecordField(key, "格式錯誤");
        for (const auto &item : v.items()) {
            if (!item.value().is_object())
                badRecordField(key, "格式錯誤");
            checkInt(key, item.value().value("price", Json(0)), -kMaxPrice, kMaxPrice);
            checkInt(key, item.value().value("minutes", Json(0)), -720, 720);
        }
        return;
    }
}

template <std::size_t N>
void checkRecord(const Json &record, const FieldRule (&rules)[N])
{
    // Rules are checked in table order, so when two fields are wrong the error names the one
    // listed first. A body that is not an object finds no keys and so fails on the name.
    for (const FieldRule &rule : rules) {
        const auto it = record.find(rule.key);
        if (it == record.end()) {
            // A missing name is the only absent key refused, and with code "invalid" rather than
            // "bad_request". A name sent as null reaches checkText and fails there instead.
            if (std::string_view(rule.key) == "name")
                throw ApiError(400, "invalid", "請輸入名稱", {{"field", "name"}});
            continue;
        }
        checkField(rule, *it);
    }
}

void checkCatalogueRecord(const Collection &c, const Json &record)
{
    const std::string_view kind = c.kvKey;
    // Any collection other than services and resources is held to the add-on rules.
    if (kind == "services")
        checkRecord(record, kServiceRules);
    else if (kind == "resources")
        checkRecord(record, kResourceRules);
    else
        checkRecord(record, kAddonRules);
}

void addCollectionRoutes(Server &server, const Collection &c)
{
    // Each collection gets GET, POST, PUT and DELETE under /v1/<kvKey>, all through route(), so
    // booking_fault applies to every one.
    const std::string base = std::string("/v1/") + c.kvKey;
    route(server, Method::Get, base, base, [c](WorkerRequest &req) {
        // The GET uses a write because it may delete the add-on reload flag below.
        return req.db.write([&](Tx &tx) {
            // The dashboard probe switch is checked first, under the collection's own key, before
            // any data is read.
            failIfSwitched(tx, req.workspaceId, c.kvKey, kForbidden);
            // The flag is removed before the 500 is thrown, so only the first GET after a write
            // fails and the next one lists normally.
            if (std::string_view(c.kvKey) == "addons" && tx.kvGet(req.workspaceId, "addons_fail_next_get")) {
                tx.run("DELETE FROM kv WHERE workspace_id = ? AND name = 'addons_fail_next_get'", {req.workspaceId});
                throw ApiError(500, "server", "伺服器發生錯誤");
            }
            // Only the answer is sorted and given staff links. rosterWorker is read once for the
            // whole list, not once per resource.
            Json items = sortedItems(listIn(tx, req.workspaceId, c.kvKey));
            if (std::string_view(c.kvKey) == "resources") {
                const bool roster = rosterWorker(tx, req.workspaceId);
                for (Json &r : items)
                    r = withStaffLink(tx, req.workspaceId, roster, r);
            }
            return Json{{"items", items}};
        });
    });
    route(server, Method::Post, base, base, [c](WorkerRequest &req) {
        return req.db.write([&](Tx &tx) {
            // The body is checked before an id is assigned, so a refused record uses no id. Any
            // "id" or "updated_at" in the body is overwritten.
            Json list = listIn(tx, req.workspaceId, c.kvKey);
            Json record = req.body;
            checkCatalogueRecord(c, record);
            record["id"] = nextId(list);
            record["updated_at"] = req.now;
            // Checked against the list before the new record is pushed, so the record cannot
            // collide with itself.
            if (std::string_view(c.kvKey) == "resources")
                refuseTakenMember(list, record, -1);
            list.push_back(record);
            tx.kvPut(req.workspaceId, c.kvKey, list, req.now);
            armAddonsReloadFault(tx, req.workspaceId, c, req.now);
            if (std::string_view(c.kvKey) == "resources")
                record = withStaffLink(tx, req.workspaceId, rosterWorker(tx, req.workspaceId), record);
            return saved(bareMode(tx, req.workspaceId), c.recordKey, record);
        });
    });
    route(server, Method::Put, base + "/(\\d+)", base, [c](WorkerRequest &req) {
        // An unknown id is a 404 even when the body is also invalid, because the lookup comes
        // before the check.
        const std::int64_t id = pathId(req, kNoBookingRecord);
        return req.db.write([&](Tx &tx) {
            Json list = listIn(tx, req.workspaceId, c.kvKey);
            Json *record = findIn(list, id);
            if (!record)
                throw ApiError(404, "not_found", c.missing);
            // Last writer wins: the record is replaced whole.
            checkCatalogueRecord(c, req.body);
            // Fields left out of the body are dropped from the stored record, not kept from the
            // old one.
            Json next = req.body;
            next["id"] = id;
            next["updated_at"] = req.now;
            if (std::string_view(c.kvKey) == "resources")
                refuseTakenMember(list, next, id);
            *record = next;
            // The pointer from findIn is still valid here, because nothing has been added to the
            // list since it was found.
            tx.kvPut(req.workspaceId, c.kvKey, list, req.now);
            armAddonsReloadFault(tx, req.workspaceId, c, req.now);
            if (std::string_view(c.kvKey) == "resources")
                next = withStaffLink(tx, req.workspaceId, rosterWorker(tx, req.workspaceId), next);
            return saved(bareMode(tx, req.workspaceId), c.recordKey, next);
        });
    });
    route(server, Method::Delete, base + "/(\\d+)", base, [c](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoBookingRecord);
        return req.db.write([&](Tx &tx) {
            Json list = listIn(tx, req.workspaceId, c.kvKey);
            // A missing record gives 404 before the booking check, so a stale id never reports
            // "in_use".
            if (!findIn(list, id))
                throw ApiError(404, "not_found", c.missing);
            // Services and resources still used by a live booking cannot be deleted (409
            // "in_use"). Add-ons have no column and are always deleted.
            if (c.bookingColumn && bookedBy(tx, req.workspaceId, c.bookingColumn, id, req.now))
                throw ApiError(409, "in_use", "還有未完成的預約使用它，無法刪除");
            // Drops every entry with this id, duplicates included, and keeps the order of the
            // rest.
            Json kept = Json::array();
            for (const Json &e : list)
                if (!(e.is_object() && e.value("id", std::int64_t(-1)) == id))
                    kept.push_back(e);
            tx.kvPut(req.workspaceId, c.kvKey, kept, req.now);
            // A deleted add-on is no longer offered by any service (variants
            // carry no add-ons); bookings keep their own copy of it.
            if (std::string_view(c.kvKey) == "addons")
                stripAddon(tx, req.workspaceId, id, req.now);
            return Json::object();
        });
    });
}

// ---- schedules and closures

Json schedules(WorkerRequest &req)
{
    // Without a query the shop's own hours are read: owner_type "shop" with owner_id 0.
    const std::string ownerType = req.optText("owner_type", "shop");
    const std::int64_t ownerId = req.optId("owner_id").value_or(0);
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "schedules", kForbidden);
        Json items = Json::array();
        for (const Json &entry : listIn(tx, req.workspaceId, "schedules")) {
            // Entries are matched on both owner fields. If several match, the last one's items
            // win, since each match overwrites the one before.
            if (!entry.is_object() || entry.value("owner_type", "") != ownerType
                || entry.value("owner_id", std::int64_t(-1)) != ownerId)
                continue;
            if (const auto it = entry.find("items"); it != entry.end() && it->is_array())
                items = *it;
        }
        // An owner without an entry answers an empty list, which is the same as one whose rows
        // were cleared.
        return Json{{"items", items}};
    });
}

Json putSchedule(WorkerRequest &req)
{
    // Both owner fields are required here, unlike in the GET, which falls back to the shop.
    const std::string ownerType = req.text("owner_type");
    const std::int64_t ownerId = req.id("owner_id");
    const Json items = req.body.value("items", Json::array());
    // Only the top-level shape is checked; the rows themselves are stored exactly as sent.
    if (!items.is_array())
        throw ApiError(400, "invalid", "時段格式錯誤");
    // The switch is read before the write starts, so a refused service schedule leaves the stored
    // schedules untouched.
    if (ownerType == "service") {
        const Json switches = req.db.read([&](Tx &tx) { return switchesOf(tx, req.workspaceId); });
        if (switches.value("service_schedule_fault", false))
            throw ApiError(500, "server", "伺服器發生錯誤");
    }
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "schedules");
        Json kept = Json::array();
        // The owner's old entry is removed first, so a PUT replaces it rather than adding a second
        // entry. A PUT of {"owner_type": "service", "owner_id": 5, "items": []} removes service
        // 5's hours.
        for (const Json &entry : list)
            if (!(entry.value("owner_type", "") == ownerType && entry.value("owner_id", std::int64_t(-1)) == ownerId))
                kept.push_back(entry);
        // No rows: the owner has no schedule any more. Rows are kept as sent
        // ("24:00" ends included).
        if (!items.empty())
            kept.push_back({{"owner_type", ownerType}, {"owner_id", ownerId}, {"items", items}});
        tx.kvPut(req.workspaceId, "schedules", kept, req.now);
        return Json{{"items", items}};
    });
}

// Unix seconds of 00:00 Taipei of a "yyyy-MM-dd" date; none when unreadable.
std::optional<std::int64_t> dayStart(const std::string &date)
{
    int y = 0, m = 0, d = 0;
    // Only ranges are checked: any month may take up to day 31, and timegm then carries day 30 of
    // February into March.
    if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Midnight UTC of the date minus the Taipei offset gives the Unix seconds of midnight in
    // Taipei on that date.
    return std::int64_t(timegm(&tm)) - kTaipei;
}

std::optional<int> minutesOf(const std::string &hm)
{
    int h = 0, m = 0;
    // Hours run to 24 so that "24:00" ends read as 1440; "09:30" gives 570.
    if (std::sscanf(hm.c_str(), "%d:%d", &h, &m) != 2 || h < 0 || h > 24 || m < 0 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

Json closures(WorkerRequest &req)
{
    const std::string from = req.optText("from");
    const std::string to = req.optText("to");
    return req.db.read([&](Tx &tx) {
        Json items = Json::array();
        for (const Json &c : listIn(tx, req.workspaceId, "closures")) {
            const std::string date = c.value("date", "");
            // Compared as text, which orders "yyyy-MM-dd" dates correctly because they are
            // zero-padded. An empty bound is open, so no query returns every closure.
            if ((!from.empty() && date < from) || (!to.empty() && date > to))
                continue;
            items.push_back(c);
        }
        return Json{{"items", items}};
    });
}

Json addClosures(WorkerRequest &req)
{
    std::vector<std::string> dates;
    // Any "date_from" in the body switches to the range form, and "date_to" is then required as
    // well.
    if (req.body.contains("date_from")) {
        const auto from = dayStart(req.text("date_from"));
        const auto to = dayStart(req.text("date_to"));
        if (!from || !to || *to < *from)
            throw ApiError(400, "invalid", "日期格式錯誤");
        // Ends at most 61 days apart are allowed, which is 62 dates counting both ends; one end 61
        // days after the other passes.
        if (*to - *from > 61 * kDay)
            throw ApiError(400, "too_long", "一次最多 62 天");
        // Range dates are rebuilt from day starts, so they come out zero-padded. A single "date"
        // is stored exactly as sent.
        for (std::int64_t d = *from; d <= *to; d += kDay)
            dates.push_back(utcDate(d + kTaipei));
    } else {
        const std::string date = req.text("date");
        if (!dayStart(date))
            throw ApiError(400, "invalid", "日期格式錯誤");
        dates.push_back(date);
    }
    const std::string start = req.optText("start");
    const std::string end = req.optText("end");
    // Start and end must both be given for a timed closure. Either one alone is ignored and the
    // closure covers the whole day.
    const bool timed = !start.empty() && !end.empty();
    // The end must fall after the start, so "14:00"–"14:00" is refused, while "22:00"–"24:00" is
    // accepted.
    if (timed && (!minutesOf(start) || !minutesOf(end) || *minutesOf(end) <= *minutesOf(start)))
        throw ApiError(400, "invalid", "時間格式錯誤");
    // Stored as sent, without a check that the resource exists. Null means the whole shop, and
    // only an integer narrows the count of affected bookings below.
    const Json resource = req.body.contains("resource_id") ? req.body["resource_id"] : Json(nullptr);
    const std::string note = req.optText("note");
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "closures");
        Json items = Json::array();
        std::int64_t affected = 0;
        for (const std::string &date : dates) {
            // nextId runs over the list as it grows, so a range of dates gets consecutive ids.
            Json c = {{"id", nextId(list)}, {"date", date}};
            c["start"] = timed ? Json(start) : Json(nullptr);
            c["end"] = timed ? Json(end) : Json(nullptr);
            c["resource_id"] = resource;
            c["note"] = note;
            c["created_at"] = req.now;
            list.push_back(c);
            items.push_back(c);
            const std::int64_t day = *dayStart(date);
            // The closure's span in Unix seconds. A whole-day closure runs from the day start to
            // the next day start.
            const std::int64_t from = timed ? day + *minutesOf(start) * 60 : day;
            const std::int64_t to = timed ? day + *minutesOf(end) * 60 : day + kDay;
            // Overlap means starting before the closure ends and ending after it begins. Against
            // 14:00–16:00, a 15:30–16:30 booking counts and a 16:00–17:00 one does not. Bookings
            // are only counted, never changed.
            std::string sql = "SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ? AND start_at < ? AND end_at > ? "
                              "AND status IN ('held','pending','confirmed','checked_in')";
            if (resource.is_number_integer()) {
                sql += " AND resource_id = ?";
                // With a resource, only its bookings count. Shop-wide closures count every live
                // booking, and each date's count is added to the total.
                affected += tx.one(sql, {req.workspaceId, to, from, resource.get<std::int64_t>()})->integer("n");
            } else {
                affected += tx.one(sql, {req.workspaceId, to, from})->integer("n");
            }
        }
        tx.kvPut(req.workspaceId, "closures", list, req.now);
        return Json{{"items", items}, {"affected_bookings", affected}};
    });
}

Json deleteClosure(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBookingRecord);
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "closures");
        Json kept = Json::array();
        bool found = false;
        for (const Json &c : list) {
            // Every entry with the id is removed. The 404 comes only when none matched.
            if (c.value("id", std::int64_t(-1)) == id)
                found = true;
            else
                kept.push_back(c);
        }
        if (!found)
            throw ApiError(404, "not_found", "找不到這筆公休");
        tx.kvPut(req.workspaceId, "closures", kept, req.now);
        return Json::object();
    });
}

// ---- bookings

Json bookingJson(const Row &row)
{
    // Nullable integer columns become JSON null rather than 0.
    const auto optInt = [&](const char *c) { return row.isNull(c) ? Json(nullptr) : Json(row.integer(c)); };
    // Parsed with exceptions off, so bad stored text becomes a discarded value. is_object then
    // fails and the answer carries {} instead.
    Json fields = Json::parse(row.text("fields"), nullptr, false);
    Json items = Json::parse(row.text("items"), nullptr, false);
    Json b = {
        {"id", row.integer("id")},
        {"code", row.text("code")},
        {"service_id", row.integer("service_id")},
        {"service_name", row.text("service_name")},
        {"resource_id", optInt("resource_id")},
        {"resource_name", row.text("resource_name")},
        {"quantity", row.integer("quantity")},
        {"line_user_id", row.isNull("line_user_id") ? Json(nullptr) : Json(row.text("line_user_id"))},
        {"customer_name", row.text("customer_name")},
        {"phone", row.text("phone")},
        {"start_at", row.integer("start_at")},
        {"end_at", row.integer("end_at")},
        {"status", row.text("status")},
        {"note", row.text("note")},
        {"reason", row.text("reason")},
        {"source", row.text("source")},
        {"created_at", row.integer("created_at")},
        {"updated_at", row.integer("updated_at")},
        {"version", row.integer("version")},
        {"fields", fields.is_object() ? fields : Json::object()},
        {"customer_confirmed_at", optInt("customer_confirmed_at")},
        {"amount", optInt("amount")},
        {"completed_at", optInt("completed_at")},
        {"customer_id", optInt("customer_id")},
    };
    // "items", "duration_min" and "variant_id" appear only when set, so older rows answer without
    // them. appendBookingJson must follow the same rule.
    if (items.is_array() && !items.empty())
        b["items"] = items;
    if (!row.isNull("duration_min"))
        b["duration_min"] = row.integer("duration_min");
    if (!row.isNull("variant_id"))
        b["variant_id"] = row.integer("variant_id");
    return b;
}

// ---- the list as JSON text, written straight from the rows

void appendJsonText(std::string &out, std::string_view text)
{
    // Escapes quotes, backslashes and bytes below 0x20. Bytes of 0x80 and above are copied
    // unchanged, so UTF-8 text passes through whole.
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        }
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

void appendInteger(std::string &out, std::int64_t value)
{
    // Twenty-four bytes hold any int64, whose longest form is 20 characters with its sign.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

// Columns of the list's query, in this order.
constexpr const char *kListColumns =
    "id, code, service_id, service_name, resource_id, resource_name, quantity, line_user_id, customer_name, "
    "phone, start_at, end_at, status, note, reason, source, created_at, updated_at, version, fields, "
    "customer_confirmed_at, amount, completed_at, customer_id, items, duration_min, variant_id";

// One booking as bookingJson() writes it, same members in the same order.
void appendBookingJson(std::string &out, const Cursor &row)
{
    // The column numbers used below are positions in kListColumns, so adding or moving a column
    // there means changing every index here.
    const auto key = [&](const char *name) {
        out += '"';
        out += name;
        out += "\":";
    };
    // Each writer appends its own trailing comma. customer_id is written without one, because the
    // optional members after it begin with their own commas.
    const auto integer = [&](const char *name, int column) {
        key(name);
        appendInteger(out, row.integer(column));
        out += ',';
    };
    const auto text = [&](const char *name, int column) {
        key(name);
        appendJsonText(out, row.text(column));
        out += ',';
    };
    const auto optInteger = [&](const char *name, int column) {
        key(name);
        if (row.isNull(column))
            out += "null";
        else
            appendInteger(out, row.integer(column));
        out += ',';
    };
    // The members go in the same order and with the same shapes as bookingJson, so the streamed
    // list and a single booking answer alike.
    out += '{';
    integer("id", 0);
    text("code", 1);
    integer("service_id", 2);
    text("service_name", 3);
    optInteger("resource_id", 4);
    text("resource_name", 5);
    integer("quantity", 6);
    if (row.isNull(7)) {
        key("line_user_id");
        out += "null,";
    } else {
        text("line_user_id", 7);
    }
    text("customer_name", 8);
    text("phone", 9);
    integer("start_at", 10);
    integer("end_at", 11);
    text("status", 12);
    text("note", 13);
    text("reason", 14);
    text("source", 15);
    integer("created_at", 16);
    integer("updated_at", 17);
    integer("version", 18);
    key("fields");
    // Stored as JSON text; only an object passes, as in bookingJson().
    if (const std::string_view fields = row.text(19); fields == "{}") {
        out += "{}";
    } else {
        const Json parsed = Json::parse(fields, nullptr, false);
        out += parsed.is_object() ? parsed.dump() : std::string("{}");
    }
    out += ',';
    optInteger("customer_confirmed_at", 20);
    optInteger("amount", 21);
    optInteger("completed_at", 22);
    key("customer_id");
    if (row.isNull(23))
        out += "null";
    else
        appendInteger(out, row.integer(23));
    // Empty text and "[]" skip the parse. A parsed array that turns out empty is left out, just as
    // bookingJson does.
    if (const std::string_view items = row.text(24); !items.empty() && items != "[]") {
        const Json parsed = Json::parse(items, nullptr, false);
        if (parsed.is_array() && !parsed.empty()) {
            out += ",\"items\":";
            out += parsed.dump();
        }
    }
    if (!row.isNull(25)) {
        out += ",\"duration_min\":";
        appendInteger(out, row.integer(25));
    }
    if (!row.isNull(26)) {
        out += ",\"variant_id\":";
        appendInteger(out, row.integer(26));
    }
    out += '}';
}

// The whole range in one answer, however long: one query over the index on
// (shop, start), each row written out as it is stepped.
RawAnswer listBookings(WorkerRequest &req)
{
    // Both bounds default to a very wide range, and "to" is inclusive: the query ends at the start
    // of the day after it.
    const auto from = dayStart(req.optText("from", "1970-01-01"));
    const auto to = dayStart(req.optText("to", "2999-12-31"));
    if (!from || !to)
        throw ApiError(400, "invalid", "日期格式錯誤");
    const std::string status = req.optText("status");
    // The frame framed() would add is written by hand, because this list goes out as text built
    // row by row instead of through a Json value.
    std::string out = "{\"ok\":true,\"items\":[";
    bool first = true;
    const auto add = [&](const Cursor &row) {
        if (!first)
            out += ',';
        first = false;
        appendBookingJson(out, row);
    };
    // A member who sees only its own bookings sees those of its resources.
    const std::string select = std::string("SELECT ") + kListColumns +
                               " FROM bookings WHERE workspace_id = ? AND start_at >= ? AND start_at < ? "
                               "AND (? = 0 OR resource_id IN (SELECT value FROM json_each(?))) ";
    // own is 1 only when the caller is limited to its resources. Then only bookings whose
    // resource_id is in that list match, and bookings with no resource never do.
    const std::int64_t own = req.ownResources ? 1 : 0;
    // With no limit the list dumps as "[]", and the "? = 0" test makes it unused.
    const std::string ownIds = Json(req.ownResources.value_or(std::vector<std::int64_t>{})).dump();
    req.db.read([&](Tx &tx) {
        // An empty status returns every status. Otherwise it must match exactly.
        if (status.empty())
            tx.each(select + "ORDER BY start_at, id", {req.workspaceId, *from, *to + kDay, own, ownIds}, add);
        else
            tx.each(select + "AND status = ? ORDER BY start_at, id",
                    {req.workspaceId, *from, *to + kDay, own, ownIds, status}, add);
    });
    out += "]}";
    return {std::move(out), "application/json; charset=utf-8", 200};
}

Json oneBooking(WorkerRequest &req)
{
    // The id comes from the path, and the lookup is tied to the shop, so a booking of another shop
    // reads as not found.
    const std::int64_t id = pathId(req, kNoBookingRecord);
    return req.db.read([&](Tx &tx) {
        const auto row = tx.one("SELECT * FROM bookings WHERE workspace_id = ? AND id = ?", {req.workspaceId, id});
        if (!row)
            throw ApiError(404, "not_found", "找不到這筆預約");
        // Found but outside the caller's resources is a 403, checked only after the 404.
        requireOwnBooking(req, *row);
        return Json{{"booking", bookingJson(*row)}};
    });
}

// ---- CSV export

std::string statusWord(const std::string &status)
{
    static const std::array<std::pair<const char *, const char *>, 9> words{{
        {"held", "暫保中"}, {"pending", "待確認"}, {"confirmed", "已確認"},
        {"checked_in", "已報到"}, {"completed", "已完成"}, {"no_show", "未到"},
        {"rejected", "已拒絕"}, {"cancelled", "已取消"}, {"expired", "已逾期"}}};
    // A status missing from the table is returned as stored, so a new status shows its raw word in
    // the export.
    for (const auto &w : words)
        if (status == w.first)
            return w.second;
    return status;
}

std::string sourceWord(const std::string &source)
{
    // Bookings from the admin and from the app share one word in the export.
    if (source == "admin" || source == "app")
        return "後台";
    if (source == "line")
        return "LINE";
    if (source == "web")
        return "網頁預約";
    return source;
}

std::string hmOf(std::int64_t taipeiSeconds)
{
    // The double modulo keeps the value within a day even for a negative input. A local instant 9
    // h 5 min past midnight gives "09:05".
    const std::int64_t inDay = ((taipeiSeconds % kDay) + kDay) % kDay;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", int(inDay / 3600), int(inDay / 60 % 60));
    return buf;
}

void appendQuotedCell(std::string &out, std::string_view text)
{
    // Every header and data cell goes through text::appendCsvCell, so quoting follows that one
    // function.
    text::appendCsvCell(out, text);
}

RawAnswer exportBookings(WorkerRequest &req)
{
    const auto from = dayStart(req.optText("from", "1970-01-01"));
    const auto to = dayStart(req.optText("to", "2999-12-31"));
    if (!from || !to)
        throw ApiError(400, "invalid", "日期格式錯誤");
    // The export is not registered through route(), so it applies only three fault modes itself. A
    // switch of "500" or "slot_taken" leaves the export working, while "html500", "401" and delays
    // still take effect. A path of "/v1/bookings" also covers this one.
    const Fault fault = faultFor(req, "/v1/bookings/export.csv");
    if (fault.mode == "html500")
        return {"<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html; charset=utf-8", 500};
    if (fault.mode == "401")
        throw ApiError(401, "unauthorized", "權杖無效");
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(fault.delayMs, 60000)));
    // The UTF-8 byte order mark lets spreadsheet programs open the Chinese text as UTF-8.
    std::string out = "\xEF\xBB\xBF";
    const std::array<const char *, 13> head{"預約代碼", "日期", "開始", "結束", "顧客", "電話", "服務",
                                            "人員／資源", "人數", "狀態", "來源", "金額", "備註"};
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (i)
            out += ',';
        appendQuotedCell(out, head[i]);
    }
    // Rows end in CRLF, the usual CSV line ending.
    out += "\r\n";
    // One query over the index on (shop, start); each row written as it is stepped.
    req.db.read([&](Tx &tx) {
        // Every booking that starts in the range is listed, whatever its status.
        tx.each("SELECT code, start_at, end_at, customer_name, phone, service_name, resource_name, quantity, status, "
                "source, amount, note FROM bookings WHERE workspace_id = ? AND start_at >= ? AND start_at < ? "
                "ORDER BY start_at, id",
                {req.workspaceId, *from, *to + kDay}, [&](const Cursor &row) {
                    // The Taipei offset is added so that utcDate and hmOf give local date and
                    // clock times. Only the start's date is written, so a booking past midnight
                    // shows its end as the next day's time.
                    const std::int64_t start = row.integer(1) + kTaipei;
                    const std::int64_t end = row.integer(2) + kTaipei;
                    const std::string day = utcDate(start);
                    const std::string startHm = hmOf(start);
                    const std::string endHm = hmOf(end);
                    const std::string quantity = std::to_string(row.integer(7));
                    // An empty cell when no amount is stored; 0 is written as "0".
                    const std::string amount = row.isNull(10) ? std::string() : std::to_string(row.integer(10));
                    const std::string status = statusWord(std::string(row.text(8)));
                    const std::string source = sourceWord(std::string(row.text(9)));
                    // The views point into the locals above and into the row. Both stay alive
                    // until the loop below has appended them.
                    const std::array<std::string_view, 13> cells{
                        row.text(0), day, startHm, endHm, row.text(3), row.text(4), row.text(5), row.text(6),
                        quantity, status, source, amount,
                        row.text(11)};
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        if (i)
                            out += ',';
                        appendQuotedCell(out, cells[i]);
                    }
                    out += "\r\n";
                });
    });
    return {std::move(out), "text/csv; charset=utf-8"};
}

// ---- the demo book

constexpr const auto &kCustomers = kDemoCustomers;

// One bookable line of a seeded shop: a plain service, or one variant of it, so a service with
// variants appears once per variant with the same id.
struct DemoService {
    std::int64_t id;
    const char *name;
    int minutes;
    int price;
    // 0 means the line has no variant, and insertBooking then adds no variant item and stores a
    // null variant_id.
    std::int64_t variantId;  // 0: none
    const char *variantName;
    // When true, seedBook picks the resource from the rotating designer list instead of
    // resourceId.
    bool designer;  // served by one of the designers
    std::int64_t resourceId;  // fixed resource, 0: none or a designer
};

Json salonResources()
{
    // Every staff resource starts with a null link. Only a positive member id fills the link and
    // the names, and the line name set here is a fixed text meant for member 1, the only one
    // passed.
    const auto staff = [](std::int64_t id, const char *name, const char *color, int sort, std::int64_t member) {
        Json r{{"id", id},          {"name", name},   {"type", "staff"},      {"description", "設計師"},
               {"capacity", 1},     {"color", color}, {"active", true},       {"sort", sort},
               {"line_user_ids", ""}, {"staff_member_id", nullptr}};
        if (member > 0) {
            r["staff_member_id"] = member;
            r["staff_name"] = name;
            r["staff_line_name"] = "小安 Ann";
        }
        return r;
    };
    // Only 林小安 is linked to a roster member; 黃子晴 is stopped.
    Json stopped = staff(6, "黃子晴", "#5C940D", 30, 0);
    // An inactive resource, still stored and listed.
    stopped["active"] = false;
    stopped["description"] = "進修中，暫停接單";
    return Json::array({
        staff(1, "林小安", "#2F6FDE", 0, 1),
        staff(2, "陳阿凱", "#E8590C", 10, 0),
        staff(3, "王詩涵", "#C2255C", 20, 0),
        {{"id", 4}, {"name", "VIP 包廂"}, {"type", "room"}, {"description", "獨立包廂，適合長時間染燙"},
         {"capacity", 1}, {"color", "#7048E8"}, {"active", true}, {"sort", 0}, {"line_user_ids", ""}},
        {{"id", 5}, {"name", "洗髮座位"}, {"type", "seat"}, {"description", "三張躺式洗髮椅"},
         {"capacity", 3}, {"color", "#0B7285"}, {"active", true}, {"sort", 0}, {"line_user_ids", ""}},
        stopped,
        {{"id", 7}, {"name", "蒸氣護髮機"}, {"type", "equipment"}, {"description", "護髮加熱用，兩台"},
         {"capacity", 2}, {"color", "#F2A900"}, {"active", true}, {"sort", 0}, {"line_user_ids", ""}},
    });
}

Json serviceJson(std::int64_t id, const char *name, const char *description, int minutes, int price,
                 const char *mode, Json resourceIds, Json variants, Json addonIds, int sort, int capacity = 1)
{
    // Each seeded service carries buffer_after 10, 30-minute slots and max_quantity equal to
    // capacity. It has no ask_phone, window_from/to, min_notice_minutes or max_days_ahead keys, so
    // those stay unset.
    return {{"id", id},
            {"name", name},
            {"description", description},
            {"image_url", ""},
            {"duration_min", minutes},
            {"buffer_before", 0},
            {"buffer_after", 10},
            {"price", price},
            {"price_note", ""},
            {"slot_interval_min", 30},
            {"resource_mode", mode},
            {"resource_ids", std::move(resourceIds)},
            {"capacity", capacity},
            {"max_quantity", capacity},
            {"approval", "default"},
            {"ask_note", false},
            {"active", true},
            {"sort", sort},
            {"form_field_keys", nullptr},
            {"variants", std::move(variants)},
            {"addon_ids", std::move(addonIds)},
            {"staff_adjust", Json::object()}};
}

Json salonServices()
{
    // Variant ids run 1 to 4 across services and stay distinct. DemoService lines in
    // seedBookingDemo use the same ids.
    Json cut = serviceJson(1, "女生剪髮", "洗剪吹，含造型建議", 60, 800, "choose", Json::array({1, 2, 3}),
                           Json::array({{{"id", 1}, {"name", "短髮"}, {"duration_min", 60}, {"price", 800}},
                                        {{"id", 2}, {"name", "長髮"}, {"duration_min", 90}, {"price", 1100}}}),
                           Json::array({1, 2, 3}), 0);
    // Only the resource key "1" adjusts the price, by 200, with 0 extra minutes.
    cut["staff_adjust"] = {{"1", {{"price", 200}, {"minutes", 0}}}};
    // A fixed-resource service: resource 5 with automatic choice, and no variants.
    Json scalp = serviceJson(4, "頭皮養護", "頭皮檢測與深層清潔", 60, 1500, "auto", Json::array({5}), Json::array(),
                             Json::array({2}), 30);
    // Scalp care asks only some of the shop's questions.
    scalp["form_field_keys"] = Json::array({"allergy", "birthday"});
    return Json::array({
        cut,
        serviceJson(2, "染髮", "含洗髮與護色", 120, 2800, "choose", Json::array({1, 2, 3}),
                    Json::array({{{"id", 3}, {"name", "單色"}, {"duration_min", 120}, {"price", 2800}},
                                 {{"id", 4}, {"name", "漂染"}, {"duration_min", 180}, {"price", 4800}}}),
                    Json::array({1, 3}), 10),
        serviceJson(3, "燙髮", "溫塑燙，依髮長另計", 150, 3600, "auto", Json::array({1, 2, 3}), Json::array(),
                    Json::array({1}), 20),
        scalp,
        serviceJson(5, "髮質諮詢", "免費諮詢，兩人同行也可以", 30, 0, "none", Json::array(), Json::array(),
                    Json::array(), 40, 2),
    });
}

// A LINE user on the shop's staff roster.
Json staffMember(std::int64_t id, const char *lineUserId, const char *lineName, const char *name, bool active,
                 bool notifyAll, bool handoff, std::int64_t now)
{
    // Both timestamps are placed 40 days before now, so members look established whenever the demo
    // is seeded.
    return {{"id", id},           {"line_user_id", lineUserId},     {"line_name", lineName},
            {"name", name},       {"picture_url", ""},              {"note", ""},
            {"active", active},   {"notify_booking", true},         {"notify_all_bookings", notifyAll},
            {"notify_handoff", handoff}, {"created_at", now - 40 * kDay}, {"updated_at", now - 40 * kDay}};
}

Json addonJson(std::int64_t id, const char *name, const char *description, int minutes, int price, int sort)
{
    // An empty resource_ids list; seedBookingDemo fills it in for the one add-on limited to two
    // designers.
    return {{"id", id},       {"name", name},      {"description", description}, {"duration_min", minutes},
            {"price", price}, {"resource_ids", Json::array()}, {"active", true}, {"sort", sort}};
}

Json weekly(std::initializer_list<int> days, const char *start, const char *end)
{
    Json rows = Json::array();
    // One weekly row per listed day, each with the same hours. The days are stored exactly as
    // given.
    for (int dow : days)
        rows.push_back({{"kind", "weekly"}, {"dow", dow}, {"start", start}, {"end", end}});
    return rows;
}

Json bookingSettings(bool web)
{
    // The "web" argument switches web booking on and fills its notice; the nail studio passes
    // false and the salon true.
    return {{"booking",
             {{"enabled", true},
              {"auto_confirm", false},
              {"hold_minutes", 5},
              {"min_notice_minutes", 60},
              {"max_days_ahead", 30},
              {"pending_expire_hours", 24},
              {"reminder_hours", Json::array({24, 2})},
              {"cancel_deadline_hours", 2},
              {"ask_phone", true},
              {"allow_customer_reschedule", true},
              {"open_offset_min", 0},
              {"close_offset_min", 0},
              {"reminder_message", "提醒您明天的預約，期待您的光臨！"},
              {"auto_complete_hours", 2},
              {"no_show_limit", 3},
              {"blocked_mode", "manual"},
              {"web_enabled", web},
              {"web_notice", web ? "線上預約後會收到 LINE 確認通知，如需改期請提前兩小時告知。" : ""}}},
            {"review",
             {{"enabled", true},
              {"url", "https://g.page/r/morning-salon/review"},
              {"delay_hours", 2},
              {"message", "感謝您今天的光臨！如果滿意我們的服務，歡迎留下評價 🙏"},
              {"only_first_visit", false}}}};
}

Json salonForm()
{
    // One form field with every member the console reads. "save" names where the answer is kept on
    // the customer.
    const auto field = [](const char *key, const char *label, const char *type, bool required, Json options,
                          Json save, bool askInLine) {
        return Json{{"key", key},         {"label", label}, {"type", type},      {"required", required},
                    {"options", options}, {"placeholder", ""}, {"help", ""},     {"save_to_customer", save},
                    {"ask_in_line", askInLine}};
    };
    // Scalp care's form_field_keys name two of these keys, "allergy" and "birthday".
    return {{"fields",
             Json::array({field("hair_length", "髮長", "select", true, Json::array({"短髮", "中長髮", "長髮"}), "field", true),
                          field("allergy", "過敏或頭皮狀況", "textarea", false, Json::array(), "field", true),
                          field("birthday", "生日", "date", false, Json::array(), "birthday", false),
                          field("referral", "從哪裡得知我們", "select", false,
                                Json::array({"朋友介紹", "Instagram", "Google 地圖", "路過"}), "field", false)})}};
}

// Monday 00:00 Taipei of the week of `now`, as Unix seconds.
std::int64_t weekStart(std::int64_t now)
{
    // Works in local time: the day's start is found on the Taipei clock and converted back to Unix
    // seconds at the end.
    const std::int64_t local = now + kTaipei;
    const std::int64_t day = local - local % kDay;
    // 1 January 1970 was a Thursday: days since a Monday.
    const std::int64_t sinceMonday = ((day / kDay) + 3) % 7;
    return day - sinceMonday * kDay - kTaipei;
}

void insertBooking(Tx &tx, std::int64_t workspaceId, std::int64_t n, const DemoService &s, std::int64_t resourceId,
                   const char *resourceName, const DemoCustomer &c, std::int64_t start, const char *status,
                   const char *source, std::int64_t now, const Json &fields)
{
    // The end is the service's minutes plus ten more, so a 60-minute cut holds 70 minutes.
    const std::int64_t end = start + (s.minutes + 10) * 60;
    Json items = Json::array({{{"kind", "service"}, {"id", s.id}, {"name", s.name}, {"minutes", s.minutes},
                               {"price", s.price}}});
    // The variant item carries 0 minutes and 0 price, because the service item already holds the
    // variant's figures.
    if (s.variantId)
        items.push_back({{"kind", "variant"}, {"id", s.variantId}, {"name", s.variantName}, {"minutes", 0}, {"price", 0}});
    const bool done = std::string_view(status) == "completed";
    char code[32];
    // Codes are "BK" and 1000 + n padded to five digits: n 0 gives BK01000 and n 900 gives
    // BK01900.
    std::snprintf(code, sizeof code, "BK%05lld", static_cast<long long>(1000 + n));
    // A LINE user id is stored only for LINE bookings of customers who have one; other bookings
    // keep it null.
    const bool line = std::string_view(source) == "line" && c.lineUserId;
    // created_at is three days before the start and updated_at is the start or now, whichever
    // comes first. Only completed bookings get an amount and completed_at. Only confirmed LINE
    // bookings get customer_confirmed_at, a day before the start.
    tx.run("INSERT INTO bookings(workspace_id, code, service_id, service_name, variant_id, resource_id, resource_name, "
           "quantity, line_user_id, customer_name, phone, start_at, end_at, status, note, reason, source, created_at, "
           "updated_at, version, fields, items, amount, customer_confirmed_at, completed_at, duration_min) "
           "VALUES(?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
           {workspaceId, std::string(code), s.id, s.name,
            s.variantId ? Value(s.variantId) : Value(nullptr),
            resourceId ? Value(resourceId) : Value(nullptr), resourceName ? resourceName : "",
            line ? Value(c.lineUserId) : Value(nullptr), c.name, c.phone, start, end, status,
            std::string_view(status) == "rejected" ? "當天設計師已排滿，請改約其他時段" : "", source,
            start - 3 * kDay, std::min(now, start), fields.dump(), items.dump(),
            done ? Value(std::int64_t(s.price)) : Value(nullptr),
            std::string_view(status) == "confirmed" && line ? Value(start - kDay) : Value(nullptr),
            done ? Value(end) : Value(nullptr), std::int64_t(s.minutes)});
}

// Bookings from two weeks back to four weeks ahead, today aside: past ones
// ended as they do (completed, a few no-shows, cancellations, expired
// requests), future ones confirmed with a few held, rejected and cancelled.
void seedBook(Tx &tx, std::int64_t workspaceId, const std::vector<DemoService> &services,
              const std::vector<std::pair<std::int64_t, const char *>> &designers, int perDay, std::int64_t now,
              std::int64_t closedDay)
{
    // "line" is listed twice, so half the seeded bookings come through LINE, in turn with n mod 4.
    static constexpr std::array<const char *, 4> kSources{"line", "web", "admin", "line"};
    // Start times in minutes after local midnight, used in turn with k. At four a day they run
    // 10:30 to 16:00.
    static constexpr std::array<int, 5> kStarts{10 * 60 + 30, 13 * 60, 14 * 60 + 30, 16 * 60, 18 * 60};
    const std::int64_t monday = weekStart(now);
    // Today's local midnight as Unix seconds, matching the dayStartAt values of the loop below.
    const std::int64_t today = (now + kTaipei) - (now + kTaipei) % kDay - kTaipei;
    std::int64_t n = 0;
    // Six weeks of days counted from this Monday: two back and four ahead.
    for (std::int64_t day = -14; day < 28; ++day) {
        const std::int64_t dayStartAt = monday + day * kDay;
        // The double modulo keeps negative offsets right: day -14 gives 0, a Monday.
        const std::int64_t dow = ((day % 7) + 7) % 7;  // 0 Monday
        // -1 as closedDay matches no day, which is how the nail studio skips the extra day off.
        if (dow == 0 || dayStartAt == closedDay || dayStartAt == today)
            continue;  // closed on Mondays and on the shop's day off; today has its own
        const bool past = dayStartAt < today;
        // One fewer booking every third day: with perDay 4, day -14 gets 3 and day -13 gets 4.
        const int count = perDay - int((day + 14) % 3 == 0);
        for (int k = 0; k < count; ++k, ++n) {
            // Services, customers and designers rotate with different steps of n, so the same
            // combination does not repeat from day to day.
            const DemoService &s = services[std::size_t((n * 7 + day + 14) % std::int64_t(services.size()))];
            const DemoCustomer &c = kCustomers[std::size_t((n * 5 + 3) % std::int64_t(kCustomers.size()))];
            const auto &designer = designers[std::size_t((n + day + 14) % std::int64_t(designers.size()))];
            const std::int64_t start = dayStartAt + kStarts[std::size_t(k) % kStarts.size()] * 60;
            const char *status = "confirmed";
            // Past days: n mod 11 of 3 is a no-show, 6 a cancellation, 9 expired, and the rest
            // completed, eight in eleven.
            if (past) {
                switch (n % 11) {
                case 3: status = "no_show"; break;
                case 6: status = "cancelled"; break;
                case 9: status = "expired"; break;
                default: status = "completed"; break;
                }
            } else {
                // Future days stay confirmed except n mod 13 of 2, 5 and 8.
                switch (n % 13) {
                case 2: status = "cancelled"; break;
                case 5: status = "rejected"; break;
                case 8: status = "held"; break;
                default: break;
                }
            }
            // A fixed resource wins. Designer services take the rotating designer, and anything
            // else gets no resource.
            const std::int64_t resource = s.resourceId ? s.resourceId : (s.designer ? designer.first : 0);
            const char *resourceName = s.resourceId == 5 ? "洗髮座位" : (s.designer ? designer.second : nullptr);
            Json fields = Json::object();
            // The hair-length answer is filled in only for designer services, in turn with n.
            if (s.designer)
                fields["hair_length"] = (n % 3 == 0) ? "長髮" : (n % 3 == 1 ? "短髮" : "中長髮");
            if (n % 4 == 1)
                fields["referral"] = "Instagram";
            insertBooking(tx, workspaceId, n, s, resource, resourceName, c, start, status,
                          kSources[std::size_t(n % std::int64_t(kSources.size()))], now, fields);
        }
    }
}

struct TodayEntry {
    // An index into the services vector passed to seedToday, not a service id.
    std::size_t service;  // index into the shop's demo services
    std::size_t designer;
    int startMinute;
    const char *status;
    const char *source;
    std::size_t customer;
};

// Today's page of the book, the same whatever the hour: two done, one in
// the chair, two confirmed by the customers and the one booking that still
// waits for the shop.
void seedToday(Tx &tx, std::int64_t workspaceId, const std::vector<DemoService> &services,
               const std::vector<std::pair<std::int64_t, const char *>> &designers,
               std::initializer_list<TodayEntry> entries, std::int64_t now)
{
    // n starts at 900 so today's codes stay apart from seedBook's, which makes at most 42 times
    // perDay bookings. After the loop every confirmed booking of today is marked as confirmed by
    // its customer an hour before its start.
    const std::int64_t today = (now + kTaipei) - (now + kTaipei) % kDay - kTaipei;
    std::int64_t n = 900;
    for (const TodayEntry &e : entries) {
        const DemoService &s = services[e.service];
        const auto &designer = designers[e.designer];
        const std::int64_t resource = s.resourceId ? s.resourceId : (s.designer ? designer.first : 0);
        const char *resourceName = s.resourceId == 5 ? "洗髮座位" : (s.designer ? designer.second : nullptr);
        Json fields = Json::object();
        if (s.designer)
            fields["hair_length"] = "中長髮";
        // Each entry starts at its minute after today's local midnight.
        insertBooking(tx, workspaceId, n++, s, resource, resourceName, kCustomers[e.customer],
                      today + e.startMinute * 60, e.status, e.source, now, fields);
    }
    // Customers who answered the LINE reminder.
    tx.run("UPDATE bookings SET customer_confirmed_at = start_at - 3600 WHERE workspace_id = ? AND start_at >= ? "
           "AND start_at < ? AND status = 'confirmed'",
           {workspaceId, today, today + kDay});
}

// Requests that wait for the shop in the coming days: the last confirmed
// booking of each of the next three days the shop has bookings, so the
// demo always holds three of them besides today's.
void seedComingPending(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    const std::int64_t today = (now + kTaipei) - (now + kTaipei) % kDay - kTaipei;
    int made = 0;
    // Looks at most two weeks ahead and stops once three days have given a booking. Days with no
    // confirmed booking are skipped.
    for (std::int64_t day = 1; day <= 14 && made < 3; ++day) {
        // The latest confirmed booking of the day becomes the pending one, and its customer
        // confirmation is cleared.
        const auto row = tx.one("SELECT id FROM bookings WHERE workspace_id = ? AND status = 'confirmed' AND "
                                "start_at >= ? AND start_at < ? ORDER BY start_at DESC LIMIT 1",
                                {workspaceId, today + day * kDay, today + (day + 1) * kDay});
        if (!row)
            continue;
        tx.run("UPDATE bookings SET status = 'pending', customer_confirmed_at = NULL WHERE id = ?",
               {row->integer("id")});
        ++made;
    }
}

std::optional<std::int64_t> shopNamed(Tx &tx, const char *name)
{
    // Several shops with the same name resolve to the lowest id.
    const auto row = tx.one("SELECT id FROM workspaces WHERE shop_name = ? ORDER BY id LIMIT 1", {name});
    if (!row)
        return std::nullopt;
    return row->integer("id");
}

void seedNailStudio(Tx &tx, std::int64_t id, std::int64_t now)
{
    // Staff resources here carry no link unless one is set afterwards, as for the first artist.
    const auto staff = [](std::int64_t rid, const char *name, const char *color, int sort) {
        return Json{{"id", rid},         {"name", name},   {"type", "staff"}, {"description", "美甲師"},
                    {"capacity", 1},     {"color", color}, {"active", true},  {"sort", sort},
                    {"line_user_ids", ""}};
    };
    // A linked artist and one with her own hours.
    Json linkedArtist = staff(1, "何欣穎", "#C2255C", 0);
    linkedArtist["staff_member_id"] = 1;
    linkedArtist["staff_name"] = "何欣穎";
    linkedArtist["staff_line_name"] = "Ying 欣穎";
    tx.kvPut(id, "resources", Json::array({linkedArtist, staff(2, "蘇可晴", "#7048E8", 10)}), now);
    // Member 1 is the one linked to resource 1. Member 2 is on the roster without a resource.
    tx.kvPut(id, "staff_members",
             Json::array({staffMember(1, "Ub52e9a17c3d4f6081a2b3c4d5e6f7a81", "Ying 欣穎", "何欣穎", true, true, false, now),
                          staffMember(2, "Ub52e9a17c3d4f6081a2b3c4d5e6f7a82", "可晴", "蘇可晴", true, false, false, now)}),
             now);
    tx.kvPut(id, "services",
             Json::array({serviceJson(1, "單色凝膠", "含基礎保養", 60, 900, "choose", Json::array({1, 2}),
                                      Json::array(), Json::array({1}), 0),
                          serviceJson(2, "造型凝膠", "依款式另計", 90, 1500, "choose", Json::array({1, 2}),
                                      Json::array(), Json::array({1}), 10),
                          serviceJson(3, "卸甲", "", 30, 300, "auto", Json::array({1, 2}), Json::array(),
                                      Json::array(), 20)}),
             now);
    tx.kvPut(id, "addons",
             Json::array({addonJson(1, "手部保養", "去角質與按摩", 20, 400, 0),
                          addonJson(2, "手繪彩繪", "每指加購，依圖樣複雜度", 15, 150, 10)}),
             now);
    // The shop's hours and resource 2's own shorter hours are stored, so the two artists differ in
    // when they can be booked.
    tx.kvPut(id, "schedules",
             Json::array({Json{{"owner_type", "shop"}, {"owner_id", 0},
                               {"items", weekly({0, 2, 3, 4, 5, 6}, "11:00", "21:00")}},
                          Json{{"owner_type", "resource"}, {"owner_id", 2},
                               {"items", weekly({3, 4, 5, 6}, "13:00", "21:00")}}}),
             now);
    // Merged over the shop's existing settings, with web booking off.
    tx.kvPut(id, "settings", mergeSettings(shopSettings(tx, id), bookingSettings(false)), now);
    // Three plain services, each served by the rotating artists.
    const std::vector<DemoService> services{{1, "單色凝膠", 60, 900, 0, "", true, 0},
                                            {2, "造型凝膠", 90, 1500, 0, "", true, 0},
                                            {3, "卸甲", 30, 300, 0, "", true, 0}};
    const std::vector<std::pair<std::int64_t, const char *>> artists{{1, "何欣穎"}, {2, "蘇可晴"}};
    // Two bookings a day, minus one every third day, and no extra day off.
    seedBook(tx, id, services, artists, 2, now, -1);
    seedToday(tx, id, services, artists,
              {{0, 0, 11 * 60, "completed", "line", 1}, {1, 1, 15 * 60, "confirmed", "line", 3},
               {2, 0, 19 * 60, "pending", "web", 6}},
              now);
}


// ---- the staff roster

// A member as answered: with the resource linked to it, if any.
Json memberJson(const Json &resources, Json member)
{
    // The answer starts unlinked. Any resource whose staff_member_id equals the member's id fills
    // in its id and name, and if several do, the last one in the list wins.
    const std::int64_t id = member.value("id", std::int64_t(0));
    member["resource_id"] = nullptr;
    member["resource_name"] = "";
    for (const Json &r : resources)
        if (r.is_object() && linkedMember(r) == id) {
            member["resource_id"] = r.value("id", std::int64_t(0));
            member["resource_name"] = r.value("name", "");
        }
    return member;
}

Json staffList(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        const Json resources = listIn(tx, req.workspaceId, "resources");
        Json items = Json::array();
        // Roster entries that are not objects are answered as stored.
        for (const Json &m : listIn(tx, req.workspaceId, "staff_members"))
            items.push_back(m.is_object() ? memberJson(resources, m) : m);
        return Json{{"items", items}};
    });
}

Json addStaff(WorkerRequest &req)
{
    const std::string lineUserId = req.body.value("line_user_id", "");
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "staff_members");
        // The duplicate check comes first, so adding an existing LINE user is 409 even before the
        // contact is looked up.
        for (const Json &m : list)
            if (m.is_object() && m.value("line_user_id", "") == lineUserId)
                throw ApiError(409, "already_staff", "");
        // The member's LINE name and picture come from the earliest conversation row with this
        // user in the shop.
        const auto contact = tx.one("SELECT display_name, picture_url FROM conversations WHERE workspace_id = ? AND "
                                    "line_user_id = ? ORDER BY id LIMIT 1",
                                    {req.workspaceId, lineUserId});
        // No id, or a user with no conversation in this shop, is a 404 and nothing is stored.
        if (lineUserId.empty() || !contact)
            throw ApiError(404, "contact_not_found", "");
        // An empty or missing name falls back to the conversation's display name.
        std::string name = req.body.value("name", "");
        if (name.empty())
            name = contact->text("display_name");
        const Json member = {{"id", nextId(list)},
                             {"line_user_id", lineUserId},
                             {"line_name", contact->text("display_name")},
                             {"name", name},
                             {"picture_url", contact->text("picture_url")},
                             {"note", ""},
                             {"active", true},
                             {"notify_booking", req.body.value("notify_booking", true)},
                             {"notify_all_bookings", req.body.value("notify_all_bookings", false)},
                             {"notify_handoff", req.body.value("notify_handoff", false)},
                             {"created_at", req.now},
                             {"updated_at", req.now}};
        list.push_back(member);
        tx.kvPut(req.workspaceId, "staff_members", list, req.now);
        // Answered under "item", and booking_save_bare does not apply to the roster.
        return Json{{"item", memberJson(listIn(tx, req.workspaceId, "resources"), member)}};
    });
}

// Only the keys sent change; a new name also renames the linked resource.
Json updateStaff(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBookingRecord);
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "staff_members");
        Json *member = findIn(list, id);
        if (!member)
            throw ApiError(404, "not_found", "");
        // Only these six keys may change, and their values are stored without checks. The LINE id,
        // LINE name and picture stay as first stored.
        for (const char *key : {"name", "note", "active", "notify_booking", "notify_all_bookings", "notify_handoff"})
            if (req.body.contains(key))
                (*member)[key] = req.body[key];
        (*member)["updated_at"] = req.now;
        // A copy for the answer, taken before the list is written back.
        const Json saved = *member;
        tx.kvPut(req.workspaceId, "staff_members", list, req.now);
        Json resources = listIn(tx, req.workspaceId, "resources");
        // Only a non-empty string renames the linked resource. The resources list is written only
        // in that case.
        if (req.body.contains("name") && req.body["name"].is_string() && !req.body["name"].get<std::string>().empty()) {
            for (Json &r : resources)
                if (r.is_object() && linkedMember(r) == id)
                    r["name"] = req.body["name"];
            tx.kvPut(req.workspaceId, "resources", resources, req.now);
        }
        // memberJson reads the resources as renamed here, so the answer shows the new name.
        return Json{{"item", memberJson(resources, saved)}};
    });
}

// The linked resource stays, unlinked.
Json deleteStaff(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBookingRecord);
    return req.db.write([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "staff_members");
        // A missing member is a 404 before anything is written.
        if (!findIn(list, id))
            throw ApiError(404, "not_found", "");
        Json kept = Json::array();
        for (const Json &m : list)
            if (!m.is_object() || m.value("id", std::int64_t(-1)) != id)
                kept.push_back(m);
        tx.kvPut(req.workspaceId, "staff_members", kept, req.now);
        Json resources = listIn(tx, req.workspaceId, "resources");
        // The resource keeps its place and bookings; only the link and the copied names are
        // removed. The list is written back even when no resource was linked.
        for (Json &r : resources)
            if (r.is_object() && linkedMember(r) == id) {
                r["staff_member_id"] = nullptr;
                r.erase("staff_name");
                r.erase("staff_line_name");
            }
        tx.kvPut(req.workspaceId, "resources", resources, req.now);
        return Json::object();
    });
}

// The bookings of the member's linked resource between "from" and "to"
// (Taipei days, both included).
Json staffPerformance(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBookingRecord);
    const std::string fromText = req.optText("from");
    const std::string toText = req.optText("to");
    // Both bounds are required, since an empty text fails dayStart and gives a 400.
    const auto from = dayStart(fromText);
    const auto to = dayStart(toText);
    if (!from || !to)
        throw ApiError(400, "invalid", "日期格式錯誤");
    return req.db.read([&](Tx &tx) {
        Json list = listIn(tx, req.workspaceId, "staff_members");
        const Json *member = findIn(list, id);
        if (!member)
            throw ApiError(404, "not_found", "");
        // The link is found through memberJson, so it is read from the resources each time.
        const Json linked = memberJson(listIn(tx, req.workspaceId, "resources"), *member);
        Json totals = {{"bookings", 0}, {"served", 0},  {"upcoming", 0}, {"cancelled", 0},
                       {"no_show", 0},  {"minutes", 0}, {"revenue", 0},  {"expected", 0}};
        Json items = Json::array();
        std::map<std::string, Json> byService;
        // A member without a linked resource answers zero totals and empty lists, with resource_id
        // null.
        if (linked["resource_id"].is_number_integer()) {
            // Held bookings are left out. The range covers both days in full, ending at the start
            // of the day after "to".
            const auto rows = tx.all("SELECT * FROM bookings WHERE workspace_id = ? AND resource_id = ? AND "
                                     "start_at >= ? AND start_at < ? AND status != 'held' ORDER BY start_at, id",
                                     {req.workspaceId, linked["resource_id"].get<std::int64_t>(), *from, *to + kDay});
            for (const Row &row : rows) {
                const std::string status = row.text("status");
                const std::int64_t amount = row.isNull("amount") ? 0 : row.integer("amount");
                // Minutes come from the stored span: a 10:00 to 11:10 booking counts 70.
                const std::int64_t minutes = (row.integer("end_at") - row.integer("start_at")) / 60;
                const bool served = status == "checked_in" || status == "completed";
                // A confirmed booking whose start has passed without check-in is neither served
                // nor upcoming. It counts only under "bookings" and has "counted" false.
                const bool upcoming = !served && (status == "pending" || status == "confirmed")
                                      && row.integer("start_at") > req.now;
                totals["bookings"] = totals["bookings"].get<std::int64_t>() + 1;
                if (served) {
                    totals["served"] = totals["served"].get<std::int64_t>() + 1;
                    totals["minutes"] = totals["minutes"].get<std::int64_t>() + minutes;
                    totals["revenue"] = totals["revenue"].get<std::int64_t>() + amount;
                    // Keyed by service name, so by_service lists services in name order and merges
                    // services that share a name.
                    Json &s = byService[row.text("service_name")];
                    s["service_id"] = row.integer("service_id");
                    s["name"] = row.text("service_name");
                    s["count"] = s.value("count", std::int64_t(0)) + 1;
                    s["revenue"] = s.value("revenue", std::int64_t(0)) + amount;
                } else if (upcoming) {
                    totals["upcoming"] = totals["upcoming"].get<std::int64_t>() + 1;
                    totals["expected"] = totals["expected"].get<std::int64_t>() + amount;
                } else if (status == "cancelled") {
                    totals["cancelled"] = totals["cancelled"].get<std::int64_t>() + 1;
                } else if (status == "no_show") {
                    totals["no_show"] = totals["no_show"].get<std::int64_t>() + 1;
                }
                const Json b = bookingJson(row);
                const std::int64_t local = row.integer("start_at") + kTaipei;
                char hm[8];
                // The same clock arithmetic as hmOf, on a local time already shifted by the Taipei
                // offset.
                std::snprintf(hm, sizeof hm, "%02d:%02d", int((local % kDay) / 3600), int((local % 3600) / 60));
                items.push_back({{"id", b["id"]},
                                 {"code", b["code"]},
                                 {"date", utcDate(local)},
                                 {"time", hm},
                                 {"service_name", b["service_name"]},
                                 {"items", b.value("items", Json::array())},
                                 {"customer_name", b["customer_name"]},
                                 {"status", status},
                                 {"duration_min", minutes},
                                 {"amount", amount},
                                 {"counted", served || upcoming},
                                 {"quantity", b["quantity"]}});
            }
        }
        Json services = Json::array();
        for (auto &entry : byService)
            services.push_back(entry.second);
        // "truncated" is always false, since every matching row is returned.
        return Json{{"from", fromText},        {"to", toText},          {"truncated", false},
                    {"resource_id", linked["resource_id"]}, {"totals", totals}, {"by_service", services},
                    {"items", items}};
    });
}

}  // namespace

void addBookingRoutes(Server &server)
{
    // Services, resources and add-ons each get the four collection routes.
    addCollectionRoutes(server, kServices);
    addCollectionRoutes(server, kResources);
    addCollectionRoutes(server, kAddons);
    route(server, Method::Get, "/v1/schedules", "/v1/schedules", schedules);
    route(server, Method::Put, "/v1/schedules", "/v1/schedules", putSchedule);
    route(server, Method::Get, "/v1/closures", "/v1/closures", closures);
    route(server, Method::Post, "/v1/closures", "/v1/closures", addClosures);
    route(server, Method::Delete, "/v1/closures/(\\d+)", "/v1/closures", deleteClosure);
    route(server, Method::Get, "/v1/staff-members", "/v1/staff-members", staffList);
    route(server, Method::Post, "/v1/staff-members", "/v1/staff-members", addStaff);
    route(server, Method::Put, "/v1/staff-members/(\\d+)", "/v1/staff-members", updateStaff);
    route(server, Method::Delete, "/v1/staff-members/(\\d+)", "/v1/staff-members", deleteStaff);
    route(server, Method::Get, "/v1/staff-members/(\\d+)/performance", "/v1/staff-members", staffPerformance);
    // The bookings list is registered raw with the fault check done here. It writes its own {"ok":
    // true} text, so it does not pass through framed.
    server.workerRaw(Method::Get, "/v1/bookings", [](WorkerRequest &req) {
        if (auto fault = faultAnswer(req, "/v1/bookings"))
            return *fault;
        return listBookings(req);
    });
    route(server, Method::Get, "/v1/bookings/(\\d+)", "/v1/bookings", oneBooking);
    // The booking operation routes are registered between the single booking and the export.
    addBookingOpsRoutes(server);
    server.workerRaw(Method::Get, "/v1/bookings/export\\.csv", exportBookings);
    addWaitlistRoutes(server);
}

void bookingRoute(Server &server, Method method, const std::string &pattern, const std::string &path,
                  WorkerHandler fn)
{
    // Lets other route files register through the same fault check and frame.
    route(server, method, pattern, path, std::move(fn));
}

void requireOwnBooking(const WorkerRequest &req, const Row &booking)
{
    // A caller without a resource limit may see every booking.
    if (!req.ownResources)
        return;
    const auto resource = booking.isNull("resource_id") ? std::nullopt
                                                        : std::optional<std::int64_t>(booking.integer("resource_id"));
    // Under a limit, a booking with no resource is refused as well.
    if (!resource || std::find(req.ownResources->begin(), req.ownResources->end(), *resource) ==
                         req.ownResources->end())
        throw ApiError(403, "forbidden", "這筆預約不是你負責的");
}

Json bookingRecord(const Row &row)
{
    // Exposes the row conversion so other files answer bookings in the same shape.
    return bookingJson(row);
}

Json bookingKvList(Tx &tx, std::int64_t workspaceId, const char *key)
{
    // The same empty-array rule applies to other files' kv lists.
    return listIn(tx, workspaceId, key);
}

void seedBookingDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // The catalogue goes in first, then the roster, schedules, closures and settings. The bookings
    // come last, because the coming-pending step reads the bookings just written.
    tx.kvPut(workspaceId, "resources", salonResources(), now);
    tx.kvPut(workspaceId, "services", salonServices(), now);
    // Braids only from the two designers who do them.
    Json braids = addonJson(4, "編髮造型", "新娘與活動編髮", 30, 600, 30);
    // The braids add-on is limited to resources 1 and 3.
    braids["resource_ids"] = Json::array({1, 3});
    tx.kvPut(workspaceId, "addons",
             Json::array({addonJson(1, "深層護髮", "結構式護髮，修護受損髮質", 30, 800, 0),
                          addonJson(2, "頭皮按摩", "肩頸與頭皮舒壓", 15, 300, 10),
                          addonJson(3, "造型吹整", "完成後吹整造型", 20, 400, 20), braids}),
             now);
    tx.kvPut(workspaceId, "staff_members",
             Json::array({staffMember(1, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d401", "小安 Ann", "林小安", true, true, false, now),
                          staffMember(2, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d402", "阿凱", "陳阿凱", true, true, true, now),
                          staffMember(3, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d403", "Shihan 詩涵", "王詩涵", true, false, false, now),
                          staffMember(4, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d404", "小張", "張助理", false, false, false, now),
                          staffMember(5, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d405", "Mandy 曼蒂", "李曼蒂", true, false, true, now),
                          staffMember(6, "Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d406", "阿哲", "吳哲宇", true, false, false, now)}),
             now);
    const std::int64_t monday = weekStart(now);
    // The shop's day off (a Thursday ten days on) and its hours.
    const std::int64_t closedDay = monday + 10 * kDay;
    // The shop's weekly hours, to which summer rows and dated rows are added below.
    Json shop = weekly({0, 2, 3, 4, 5, 6}, "10:00", "20:00");
    // Summer: open an hour longer, for July and August of the coming summer.
    {
        std::tm tm{};
        const std::time_t t = static_cast<std::time_t>(now + kTaipei);
        gmtime_r(&t, &tm);
        // tm_mon counts from 0, so 8 is September. From September on the summer rows go to next
        // year, and through August they go to this year.
        const int year = tm.tm_year + 1900 + (tm.tm_mon >= 8 ? 1 : 0);
        const std::string from = std::to_string(year) + "-07-01";
        const std::string to = std::to_string(year) + "-08-31";
        for (Json row : weekly({0, 2, 3, 4, 5, 6}, "10:00", "21:00")) {
            row["valid_from"] = from;
            row["valid_to"] = to;
            shop.push_back(row);
        }
    }
    // The day off as a dated closed row of the shop's schedule, as well as in the closure set
    // below.
    shop.push_back({{"kind", "date"}, {"date", utcDate(closedDay + kTaipei)}, {"closed", true}});
    // Special days: closing at 17:00 the day after tomorrow, and
    // New Year's Eve (除夕公休) before the three-day New Year closure.
    shop.push_back({{"kind", "date"}, {"date", utcDate(now + 2 * kDay + kTaipei)}, {"start", "10:00"}, {"end", "17:00"}});
    // Day 19 is closed in the schedule, and the closures cover days 20 to 22.
    shop.push_back({{"kind", "date"}, {"date", utcDate(monday + 19 * kDay + kTaipei)}, {"closed", true}});
    tx.kvPut(workspaceId, "schedules",
             Json::array({Json{{"owner_type", "shop"}, {"owner_id", 0}, {"items", shop}},
                          Json{{"owner_type", "resource"}, {"owner_id", 1}, {"items", weekly({2, 3, 4, 5, 6}, "10:00", "19:00")}},
                          Json{{"owner_type", "resource"}, {"owner_id", 2}, {"items", weekly({0, 3, 4, 5, 6}, "11:00", "20:00")}},
                          Json{{"owner_type", "resource"}, {"owner_id", 3}, {"items", weekly({0, 2, 3, 4, 5, 6}, "10:00", "20:00")}},
                          Json{{"owner_type", "service"}, {"owner_id", 5}, {"items", weekly({0, 6}, "13:00", "17:00")}}}),
             now);
    // A designer's day off and a two-hour closure of the whole shop.
    tx.kvPut(workspaceId, "closures",
             Json::array({{{"id", 1}, {"date", utcDate(monday + 8 * kDay + kTaipei)}, {"start", nullptr}, {"end", nullptr},
                           {"resource_id", 2}, {"note", "陳阿凱休假"}, {"created_at", now}},
                          {{"id", 2}, {"date", utcDate(monday + 5 * kDay + kTaipei)}, {"start", "14:00"}, {"end", "16:00"},
                           {"resource_id", nullptr}, {"note", "店內消防安檢"}, {"created_at", now}},
                          {{"id", 3}, {"date", utcDate(monday + 20 * kDay + kTaipei)}, {"start", nullptr}, {"end", nullptr},
                           {"resource_id", nullptr}, {"note", "春節連休"}, {"created_at", now}},
                          {{"id", 4}, {"date", utcDate(monday + 21 * kDay + kTaipei)}, {"start", nullptr}, {"end", nullptr},
                           {"resource_id", nullptr}, {"note", "春節連休"}, {"created_at", now}},
                          {{"id", 5}, {"date", utcDate(monday + 22 * kDay + kTaipei)}, {"start", nullptr}, {"end", nullptr},
                           {"resource_id", nullptr}, {"note", "春節連休"}, {"created_at", now}}}),
             now);
    // Merged over the shop's current settings, with web booking on, before the offset and form are
    // added.
    Json settings = mergeSettings(shopSettings(tx, workspaceId), bookingSettings(true));
    // Bookings start half an hour after opening.
    settings["booking"]["open_offset_min"] = 30;
    settings["booking_form"] = salonForm();
    tx.kvPut(workspaceId, "settings", settings, now);
    // The dates the shop is shut, as the waitlist seed receives them: the day off, days 19 to 22,
    // and the Mondays from two weeks back to four weeks on.
    std::set<std::string> shut{utcDate(closedDay + kTaipei)};
    for (int i = 19; i <= 22; ++i)
        shut.insert(utcDate(monday + i * kDay + kTaipei));
    for (int i = -14; i < 35; i += 7)
        shut.insert(utcDate(monday + i * kDay + kTaipei));  // Mondays
    seedSalonWaitlist(tx, workspaceId, now, shut);
    // Seven lines for five services, because cutting and dyeing appear once per variant.
    const std::vector<DemoService> services{{1, "女生剪髮", 60, 800, 1, "短髮", true, 0},
                                            {1, "女生剪髮", 90, 1100, 2, "長髮", true, 0},
                                            {2, "染髮", 120, 2800, 3, "單色", true, 0},
                                            {2, "染髮", 180, 4800, 4, "漂染", true, 0},
                                            {3, "燙髮", 150, 3600, 0, "", true, 0},
                                            {4, "頭皮養護", 60, 1500, 0, "", false, 5},
                                            {5, "髮質諮詢", 30, 0, 0, "", false, 0}};
    const std::vector<std::pair<std::int64_t, const char *>> designers{{1, "林小安"}, {2, "陳阿凱"}, {3, "王詩涵"}};
    seedBook(tx, workspaceId, services, designers, 4, now, closedDay);
    seedToday(tx, workspaceId, services, designers,
              {{0, 0, 10 * 60, "completed", "admin", 2}, {5, 0, 11 * 60, "completed", "line", 4},
               {2, 1, 13 * 60, "checked_in", "line", 0}, {1, 2, 14 * 60 + 30, "confirmed", "line", 3},
               {4, 0, 16 * 60, "confirmed", "line", 5}, {6, 0, 18 * 60, "pending", "web", 8}},
              now);
    // Runs after today's and the future bookings exist, since it converts some of them.
    seedComingPending(tx, workspaceId, now);
    // Records this Monday, so keepBookingBookCurrent knows how far to move the book later.
    tx.setMeta("booking_week", std::to_string(monday));
}

void seedSecondBookingBook(Tx &tx, std::int64_t now)
{
    // Does nothing when no shop has that name.
    if (const auto studio = shopNamed(tx, "沐光美甲工作室"))
        seedNailStudio(tx, *studio, now);
}

void addDemoCatalogue(Tx &tx, std::int64_t now)
{
    // Runs once per database. The meta mark is set before the salon is looked up, so a database
    // without the salon is also marked done.
    if (tx.meta("demo_catalogue"))
        return;
    tx.setMeta("demo_catalogue", std::to_string(now));
    const auto salon = tx.one("SELECT id FROM workspaces WHERE shop_name = ?", {std::string("晨光美學沙龍")});
    if (!salon)
        return;
    const std::int64_t id = salon->integer("id");
    Json services = listIn(tx, id, "services");
    // Each added service is skipped if its id is already stored, so edits made in the console
    // survive.
    const auto has = [&services](std::int64_t serviceId) {
        for (const Json &s : services)
            if (s.value("id", std::int64_t(0)) == serviceId)
                return true;
        return false;
    };
    // 染髮 costs more with the senior designer and runs shorter with the fastest one.
    for (Json &s : services)
        if (s.value("id", std::int64_t(0)) == 2 && s.value("staff_adjust", Json::object()).empty())
            s["staff_adjust"] = {{"1", {{"price", 300}, {"minutes", 0}}}, {"3", {{"price", 0}, {"minutes", -15}}}};
    // Services 6 to 9 are added only when absent, in the order 6, 7, 8, 9 after what is stored.
    if (!has(6)) {
        Json spa = serviceJson(6, "夏日限定・頭皮涼感 SPA", "期間限定：薄荷涼感洗護＋肩頸放鬆", 75, 1680, "auto",
                               Json::array({1, 2, 3}), Json::array(), Json::array({2}), 50);
        // The window runs from today's local date to 60 days on.
        spa["window_from"] = utcDate(now + kTaipei);
        spa["window_to"] = utcDate(now + 60 * kDay + kTaipei);
        spa["price_note"] = "限定價";
        services.push_back(spa);
    }
    if (!has(7)) {
        Json bridal = serviceJson(7, "新娘造型試妝", "婚前試妝與髮型討論，需先與設計師確認檔期", 180, 6800, "choose",
                                  Json::array({1, 3}), Json::array(), Json::array(), 60);
        // Manual approval: the bridal trial waits for the shop.
        bridal["approval"] = "manual";
        bridal["price_note"] = "起";
        bridal["buffer_before"] = 15;
        services.push_back(bridal);
    }
    if (!has(8)) {
        Json men = serviceJson(8, "男士快剪", "暫停提供：設計師人力調整中", 30, 450, "auto", Json::array({2}),
                               Json::array(), Json::array(), 70);
        // Stored but inactive.
        men["active"] = false;
        services.push_back(men);
    }
    if (!has(9))
        services.push_back(serviceJson(9, "頭皮檢測體驗", "顯微鏡頭皮檢測與保養建議", 40, 600, "auto", Json::array(),
                                       Json::array(), Json::array(), 80));
    tx.kvPut(id, "services", services, now);
}

void keepBookingBookCurrent(Tx &tx, std::int64_t now)
{
    const auto stored = tx.meta("booking_week");
    if (!stored)
        return;
    // The stored value is the Monday written at seeding or at the last move.
    const std::int64_t from = std::stoll(*stored);
    const std::int64_t to = weekStart(now);
    // Both values are Mondays, so the difference is a whole number of weeks. If the stored Monday
    // is three weeks back, the shift is 21 days.
    const std::int64_t shift = (to - from) / kWeek * kWeek;
    if (shift == 0)
        return;
    // Moves every booking row across all shops by the same shift. Null timestamps stay null,
    // because NULL plus a number is NULL in SQL.
    tx.run("UPDATE bookings SET start_at = start_at + ?, end_at = end_at + ?, created_at = created_at + ?, "
           "updated_at = updated_at + ?, customer_confirmed_at = customer_confirmed_at + ?, "
           "completed_at = completed_at + ?",
           {shift, shift, shift, shift, shift, shift});
    // Dated overrides and closures move with the book.
    const auto moved = [shift](const std::string &date) {
        const auto start = dayStart(date);
        // A date that dayStart cannot read is left as it was.
        return start ? utcDate(*start + shift + kTaipei) : date;
    };
    // Every shop with either list is rewritten. A shop with only schedules gets an empty closures
    // list stored.
    for (const Row &shop : tx.all("SELECT DISTINCT workspace_id FROM kv WHERE name IN ('closures', 'schedules')")) {
        const std::int64_t id = shop.integer("workspace_id");
        Json closuresList = listIn(tx, id, "closures");
        for (Json &c : closuresList)
            if (c.contains("date") && c["date"].is_string())
                c["date"] = moved(c["date"].get<std::string>());
        tx.kvPut(id, "closures", closuresList, now);
        Json schedulesList = listIn(tx, id, "schedules");
        for (Json &owner : schedulesList)
            for (Json &row : owner["items"])
                if (row.value("kind", "") == "date" && row.contains("date") && row["date"].is_string())
                    row["date"] = moved(row["date"].get<std::string>());
        tx.kvPut(id, "schedules", schedulesList, now);
    }
    shiftWaitlistDates(tx, shift, now);
    // Advanced by the shift actually made, which is the current Monday.
    tx.setMeta("booking_week", std::to_string(from + shift));
}

BookingToday bookingToday(Tx &tx, std::int64_t workspaceId, std::int64_t now,
                          const std::optional<std::vector<std::int64_t>> &own)
{
    BookingToday t;
    // A shop with no bookings at all answers known = false with the default counts.
    if (tx.one("SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ?", {workspaceId})->integer("n") == 0)
        return t;
    t.known = true;
    const std::int64_t local = now + kTaipei;
    // Today's local midnight in Unix seconds, the start of the counted day.
    const std::int64_t dayStartAt = local - local % kDay - kTaipei;
    const std::int64_t limited = own ? 1 : 0;
    const std::string ids = Json(own.value_or(std::vector<std::int64_t>{})).dump();
    const char *mine = " AND (? = 0 OR resource_id IN (SELECT value FROM json_each(?)))";
    // Each SUM counts rows where its test holds. "bookings" counts active and finished statuses
    // but not cancelled, rejected or expired ones. "cc" counts confirmed bookings whose customer
    // confirmed.
    const auto row = tx.one(
        std::string("SELECT SUM(status IN ('held','pending','confirmed','checked_in','completed','no_show')) AS bookings, "
                    "SUM(status = 'pending') AS pending, SUM(customer_confirmed_at IS NOT NULL AND status = 'confirmed') AS cc, "
                    "SUM(status = 'checked_in') AS checked_in, SUM(status = 'completed') AS completed, "
                    "SUM(status = 'no_show') AS no_show FROM bookings WHERE workspace_id = ? AND start_at >= ? AND start_at < ?") +
            mine,
        {workspaceId, dayStartAt, dayStartAt + kDay, limited, ids});
    // SUM over no rows is NULL, so a day without bookings counts 0.
    const auto count = [&](const char *column) { return row->isNull(column) ? std::int64_t(0) : row->integer(column); };
    t.today = {{"bookings", count("bookings")},
               {"pending", count("pending")},
               {"confirmed_by_customer", count("cc")},
               {"checked_in", count("checked_in")},
               {"completed", count("completed")},
               {"no_show", count("no_show")}};
    // Pending is counted over every date, not just today, under the same resource limit.
    t.pending = tx.one(std::string("SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ? AND status = 'pending'") + mine,
                       {workspaceId, limited, ids})
                    ->integer("n");
    return t;
}

}  // namespace standin

namespace standin {

namespace {

std::string mdHm(std::int64_t instant)
{
    const std::int64_t local = instant + kTaipei;
    const std::string date = utcDate(local);
    // Minutes since local midnight, from which hours and minutes are taken below.
    const std::int64_t minute = (local % kDay) / 60;
    char out[32];
    // Month and day without leading zeros and the time padded: month 3, day 7 at 09:05 gives "3/7
    // 09:05".
    std::snprintf(out, sizeof out, "%d/%d %02lld:%02lld", std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)),
                  static_cast<long long>(minute / 60), static_cast<long long>(minute % 60));
    return out;
}

// The next confirmed booking from now on, the earliest or the latest.
std::optional<Row> nextConfirmed(Tx &tx, std::int64_t workspaceId, std::int64_t now, bool latest)
{
    // Only bookings starting strictly after now count. latest picks the farthest one, otherwise
    // the nearest.
    return tx.one(std::string("SELECT * FROM bookings WHERE workspace_id = ? AND status = 'confirmed' AND start_at > ? "
                              "ORDER BY start_at ")
                      + (latest ? "DESC" : "ASC") + " LIMIT 1",
                  {workspaceId, now});
}

}  // namespace

std::optional<DemoBookingEvent> actOnDemoBooking(Tx &tx, std::int64_t workspaceId, const std::string &type,
                                                 std::int64_t now)
{
    if (type == "booking_new") {
        const Json services = listIn(tx, workspaceId, "services");
        // Uses the first service in stored order, not the console's sorted order. A shop with no
        // services makes no event.
        if (services.empty() || !services[0].is_object())
            return std::nullopt;
        const Json &s = services[0];
        const std::int64_t count =
            tx.one("SELECT COUNT(*) AS n FROM bookings WHERE workspace_id = ?", {workspaceId})->integer("n");
        // The customer rotates with the shop's booking count.
        const DemoCustomer &c = kCustomers[std::size_t(count % std::int64_t(kCustomers.size()))];
        const std::int64_t local = now + kTaipei;
        // Tomorrow at 14:00 local: today's local midnight plus one day plus 14 hours.
        const std::int64_t start = local - local % kDay - kTaipei + kDay + 14 * 3600;
        const int minutes = s.value("duration_min", 60);
        DemoService service{s.value("id", std::int64_t(1)), "", minutes, s.value("price", 0), 0, "", false, 0};
        const std::string name = s.value("name", std::string("服務"));
        // The name points into the local string, which outlives the insertBooking call that reads
        // it.
        service.name = name.c_str();
        // A pending LINE booking with no resource. The code comes from 2000 plus the count, apart
        // from the seeded ones.
        insertBooking(tx, workspaceId, 2000 + count, service, 0, nullptr, c, start, "pending", "line", now,
                      Json::object());
        return DemoBookingEvent{std::string(c.name) + " 預約 " + name + "，明天 14:00", tx.lastId()};
    }
    if (type == "booking_reschedule") {
        const auto row = nextConfirmed(tx, workspaceId, now, false);
        if (!row)
            return std::nullopt;
        const std::int64_t shift = kDay;
        // The nearest future confirmed booking moves a day later, and its version goes up so that
        // other copies count as stale.
        tx.run("UPDATE bookings SET start_at = start_at + ?, end_at = end_at + ?, updated_at = ?, version = version + 1 "
               "WHERE id = ?",
               {shift, shift, now, row->integer("id")});
        // The message shows the new start time.
        return DemoBookingEvent{row->text("customer_name") + " 把預約改到 " + mdHm(row->integer("start_at") + shift),
                                row->integer("id")};
    }
    if (type == "booking_cancel") {
        const auto row = nextConfirmed(tx, workspaceId, now, true);
        if (!row)
            return std::nullopt;
        // The farthest future confirmed booking is cancelled.
        tx.run("UPDATE bookings SET status = 'cancelled', updated_at = ?, version = version + 1 WHERE id = ?",
               {now, row->integer("id")});
        return DemoBookingEvent{row->text("customer_name") + " 取消了 " + mdHm(row->integer("start_at")) + " 的預約",
                                row->integer("id")};
    }
    return std::nullopt;
}

// Registered with server.worker, not route(), so booking_fault and booking_save_bare do not touch
// it.
void addBookingTestRoutes(Server &server)
{
    // {"count": N, "resources": R}: the shop's book replaced by N made-up
    // bookings in the current week, spread over R staff members who each
    // work without overlaps from 10:00, so every day is about R lanes deep.
    server.worker(Method::Post, "/v1/test/bookings/fill", [](WorkerRequest &req) {
        // Counts are clamped: 0 to 200000 bookings, 1 to 200 staff, and 1 to 366 days.
        const std::int64_t count = std::clamp<std::int64_t>(req.body.value("count", 0), 0, 200000);
        const std::int64_t staff = std::clamp<std::int64_t>(req.body.value("resources", 20), 1, 200);
        // Days from this Monday the bookings spread over (the list's long ranges).
        const std::int64_t days = std::clamp<std::int64_t>(req.body.value("days", 7), 1, 366);
        return req.db.write([&](Tx &tx) {
            Json resources = Json::array();
            static constexpr std::array<const char *, 6> kColours{"#2F6FDE", "#E8590C", "#C2255C",
                                                                  "#7048E8", "#0B7285", "#5C940D"};
            for (std::int64_t r = 1; r <= staff; ++r) {
                char name[32];
                std::snprintf(name, sizeof name, "設計師 %02lld", static_cast<long long>(r));
                resources.push_back({{"id", r},
                                     {"name", name},
                                     {"type", "staff"},
                                     {"description", ""},
                                     {"capacity", 1},
                                     {"color", kColours[std::size_t(r % 6)]},
                                     {"active", true},
                                     {"sort", r * 10},
                                     {"line_user_ids", ""}});
            }
            // Replaces the shop's resources with numbered staff and deletes all its bookings, so
            // each call starts from an empty book.
            tx.kvPut(req.workspaceId, "resources", resources, req.now);
            tx.run("DELETE FROM bookings WHERE workspace_id = ?", {req.workspaceId});
            const std::int64_t monday = weekStart(req.now);
            const DemoService service{1, "女生剪髮", 30, 800, 0, "", true, 0};
            for (std::int64_t i = 0; i < count; ++i) {
                // Bookings fill days first, then staff, then turns. With 7 days and 20 staff, i 0
                // to 6 is staff 1's first turn on each day, i 7 is staff 2 on Monday, and i 140 is
                // staff 1's second turn at 10:40.
                const std::int64_t day = i % days;
                const std::int64_t r = (i / days) % staff;
                const std::int64_t k = i / (days * staff);
                // 40-minute turns, each staff member a few minutes after the last.
                const std::int64_t start = monday + day * kDay + (10 * 60 + k * 40 + r * 2) * 60;
                // Every i with i mod 17 of 3 is pending, then i mod 23 of 5 is held, and the rest
                // are confirmed.
                const char *status = i % 17 == 3 ? "pending" : (i % 23 == 5 ? "held" : "confirmed");
                const DemoCustomer &c = kCustomers[std::size_t(i % std::int64_t(kCustomers.size()))];
                char resourceName[32];
                // The stored name matches resource r + 1 as created above.
                std::snprintf(resourceName, sizeof resourceName, "設計師 %02lld", static_cast<long long>(r + 1));
                insertBooking(tx, req.workspaceId, 5000 + i, service, r + 1, resourceName, c, start, status, "line",
                              req.now, Json::object());
            }
            return Json{{"count", count}, {"resources", staff}};
        });
    });
}

}  // namespace standin
