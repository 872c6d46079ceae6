// A shop's broadcasts: LINE messages to a customer segment, sent at once or
// at a scheduled time, kept in kv "broadcasts" (a list with ids; the next id
// in kv "broadcast_seq"). Sending is simulated by time: a broadcast that is
// sending has reached recipients × elapsed / duration at any moment (one in
// twenty fails), so every read sees it move on and end "sent"; a scheduled
// one starts sending at its time. Audiences are counted over the customers
// table (LINE-bound customers of the segment). The monthly quota is kv
// "line_quota" ({"limit", "used"}), plus what this shop's sends have
// delivered, and "/v1/status" reports the same; without a LINE connection it
// answers "line_not_configured".
// Also the free start times of a day per service ("/v1/open-slots").
//
// Writes need the "broadcast" permission (owners and managers).
// kv "switches":
//   "broadcasts" from 400 fails every broadcast route, "broadcasts_<route>"
//   one of them (route: list, get, create, update, delete, cancel, send,
//   test, preview, quota, open_slots);
//   "broadcast_delay_ms": {"<route>": ms} holds that route's answer back
//   (made first, then held);
//   "broadcast_drop": "<route>" applies that route once and then drops the
//   connection instead of answering (the switch clears itself);
//   "line_quota_type": "none" reports an unlimited plan;
//   "broadcast_send_seconds": how long a send takes (default 60).
#include "booking_shared.h"
#include "http_limits.h"
#include "line.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace standin {

namespace {

// The kv entry holding a workspace's broadcasts as one JSON array; each entry is an object found
// by its numeric "id".
constexpr const char *kBroadcastsKey = "broadcasts";
// The kv counter for the next id. createBroadcast also moves past the largest stored id, so a
// missing or stale counter cannot hand out an id already in the list.
constexpr const char *kSeq = "broadcast_seq";
// Used when a stored broadcast has no "duration", and by sendBroadcast when the
// "broadcast_send_seconds" switch is absent.
constexpr std::int64_t kDefaultSendSeconds = 60;
// sendBroadcast refuses a scheduled time later than now + 92 × kDay.
constexpr std::int64_t kMaxScheduleDays = 92;
constexpr std::size_t kMaxMessages = 5;
// How many customers previewAudience asks segmentAudience to return as examples.
constexpr std::size_t kSample = 5;

// The general "broadcasts" switch is checked before the route's own "broadcasts_<route>" one, so
// either of them stops the route through failIfSwitched.
void failIfBroadcastSwitched(Tx &tx, std::int64_t workspaceId, const std::string &route)
{
    for (const std::string &name : {std::string("broadcasts"), "broadcasts_" + route})
        failIfSwitched(tx, workspaceId, name);
}

// The switches of a route: its delay, and whether its answer is dropped
// (taken once).
struct RouteSwitches {
    // Clamped by switchesFor to 0–30000 ms.
    int delayMs = 0;
    bool drop = false;
};

// Reads this route's delay and drop switches. The drop switch is used up on read: it is erased and
// the switches are written back in the same transaction, so only one call is dropped. This needs a
// write transaction.
RouteSwitches switchesFor(Tx &tx, std::int64_t workspaceId, const std::string &route, std::int64_t now)
{
    Json switches = switchesOf(tx, workspaceId);
    RouteSwitches out;
    // A non-object delay switch, or one without this route's key, gives 0. For example, {"get":
    // 45000} gives the get route 30000.
    if (const auto it = switches.find("broadcast_delay_ms"); it != switches.end() && it->is_object())
        out.delayMs = std::clamp(it->value(route, 0), 0, 30000);
    // Only a value equal to this route's name matches. Any other value stays in place for its own
    // route.
    if (const auto it = switches.find("broadcast_drop"); it != switches.end() && *it == route) {
        out.drop = true;
        switches.erase("broadcast_drop");
        tx.kvPut(workspaceId, "switches", switches, now);
    }
    return out;
}

constexpr const char *kNoBroadcast = "找不到這則群發";

// A missing or non-array kv value reads as an empty list, so callers can iterate without checking.
Json storedBroadcasts(Tx &tx, std::int64_t workspaceId)
{
    const auto list = tx.kvGet(workspaceId, kBroadcastsKey);
    return list && list->is_array() ? *list : Json::array();
}

// Returns a pointer into the caller's list, so changes land in the copy that is later written
// back. It throws 404 when no object has the id, and the pointer is only good while the list is
// not resized.
Json *find(Json &list, std::int64_t id)
{
    for (Json &b : list)
        if (b.is_object() && b.value("id", std::int64_t(0)) == id)
            return &b;
    throw ApiError(404, "not_found", "找不到這則群發");
}

// A missing key, null or any non-number gives the fallback. For example, a null "scheduled_at"
// reads as 0.
std::int64_t integer(const Json &b, const char *key, std::int64_t fallback = 0)
{
    const auto it = b.find(key);
    return it != b.end() && it->is_number() ? it->get<std::int64_t>() : fallback;
}

// A broadcast as it stands at `now`: a scheduled one whose time came is
// sending, a sending one has reached its share of the recipients (all of
// them: sent).
Json current(Json b, std::int64_t now)
{
    // An entry without a status reads as a draft.
    std::string status = b.value("status", "draft");
    // A scheduled time of 0 or null never starts a send, so such an entry stays scheduled.
    if (status == "scheduled" && integer(b, "scheduled_at") > 0 && integer(b, "scheduled_at") <= now) {
        status = "sending";
        // Progress counts from the time the send was due, not from the read that noticed it. A
        // read long after the due time can already see it finished.
        b["started_at"] = b["scheduled_at"];
        b["sent_at"] = b["scheduled_at"];
    }
    if (status == "sending") {
        const std::int64_t started = integer(b, "started_at", now);
        // Floored at 1 so the share below never divides by zero.
        const std::int64_t duration = std::max<std::int64_t>(1, integer(b, "duration", kDefaultSendSeconds));
        const std::int64_t recipients = integer(b, "recipients");
        const std::int64_t elapsed = std::max<std::int64_t>(0, now - started);
        // Integer share of recipients, capped at all of them. Example: 40 recipients, duration 60,
        // 30 s elapsed gives done = 40·30/60 = 20, so failed 1, sent 19 and pending 20.
        const std::int64_t done = std::min(recipients, recipients * elapsed / duration);
        // Rounds down, so fewer than 20 reached means no failures; 45 reached gives 2.
        const std::int64_t failed = done / 20;
        b["sent"] = done - failed;
        b["failed"] = failed;
        b["progress"] = {{"sent", done - failed}, {"failed", failed}, {"pending", recipients - done}};
        // With 0 recipients, done is 0 and the send reads as finished at once.
        if (done >= recipients) {
            status = "sent";
            // The finish time is the moment the send completed (start + duration), not the time of
            // this read.
            b["updated_at"] = started + duration;
        }
    }
    b["status"] = status;
    // Works on a copy: nothing stored changes. A caller that wants to keep the result must write
    // it back, as cancelBroadcast does.
    return b;
}

// What the console reads of a broadcast.
Json answerOf(const Json &b, std::int64_t now)
{
    // Status and progress are computed at `now`, then the internal timing, quota and segment
    // fields are removed from the console's view.
    Json out = current(b, now);
    for (const char *key : {"started_at", "duration", "segment_text", "counts_quota", "created_at"})
        out.erase(key);
    return out;
}

std::string monthOf(std::int64_t now)
{
    // The kTaipei offset is added before gmtime_r, so a moment late on the last UTC day of a month
    // can already count as the next month.
    const std::time_t t = static_cast<std::time_t>(now + kTaipei);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    return buf;
}

// True when any text, title or button label of any message contains one of the placeholders. Such
// broadcasts are stored with mode "push", all others with "broadcast".
bool personal(const Json &messages)
{
    static constexpr const char *kVars[] = {"{顧客名}", "{下次預約}", "{下次預約服務}", "{下次預約人員}",
                                            "{預約代碼}", "{服務}",   "{時間}",         "{人員}"};
    for (const Json &m : messages)
        for (const char *key : {"text", "title", "button_label"})
            if (m.contains(key) && m[key].is_string())
                for (const char *v : kVars)
                    if (m[key].get<std::string>().find(v) != std::string::npos)
                        return true;
    return false;
}

// ---- quota

struct Quota {
    bool unlimited = false;
    std::int64_t limit = 0, used = 0;
    // Never negative, even when the delivered count has gone past the limit.
    std::int64_t remaining() const { return std::max<std::int64_t>(0, limit - used); }
};

// 409 when the workspace has no LINE connection. The send, test and quota routes call this inside
// their transactions, before reading any broadcast.
void requireLine(Tx &tx, std::int64_t workspaceId)
{
    if (!lineSummary(tx, workspaceId, {}).configured)
        throw ApiError(409, "line_not_configured", "尚未連接 LINE 官方帳號");
}

// The limit is 500 and used is 0 when kv "line_quota" is missing or not an object. Each broadcast
// marked counts_quota adds its sent + failed as computed at `now`, so "used" rises while a send
// progresses.
Quota quotaOf(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    Quota q;
    const auto base = tx.kvGet(workspaceId, "line_quota");
    q.limit = base && base->is_object() ? integer(*base, "limit", 500) : 500;
    q.used = base && base->is_object() ? integer(*base, "used") : 0;
    q.unlimited = switchesOf(tx, workspaceId).value("line_quota_type", "") == "none";
    for (const Json &b : storedBroadcasts(tx, workspaceId)) {
        // Only sendBroadcast sets counts_quota, so seeded and test-filled broadcasts never use
        // quota.
        if (!b.is_object() || !b.value("counts_quota", false))
            continue;
        const Json c = current(b, now);
        q.used += integer(c, "sent") + integer(c, "failed");
    }
    return q;
}

// ---- audience

std::string segmentText(const Json &segment)
{
    // A string is taken as-is, an object as its JSON text, and null as empty. Any other type is a
    // 400.
    if (segment.is_string())
        return segment.get<std::string>();
    if (segment.is_object())
        return segment.dump();
    if (segment.is_null())
        return {};
    throw ApiError(400, "bad_request", "對象條件格式不正確");
}

// ---- requests

// A message list as a broadcast keeps it; refuses what no Worker would store.
Json checkedMessages(const Json &body)
{
    // The body must carry a "messages" array; an empty array passes here and is refused later, by
    // send and test.
    const auto it = body.find("messages");
    if (it == body.end() || !it->is_array())
        throw ApiError(400, "bad_request", "訊息格式不正確");
    if (it->size() > kMaxMessages)
        throw ApiError(400, "bad_request", "訊息最多 5 則");
    for (const Json &m : *it) {
        if (!m.is_object())
            throw ApiError(400, "bad_request", "訊息格式不正確");
        // A message without "type" counts as text.
        const std::string type = m.value("type", "text");
        if (type != "text" && type != "card" && type != "open_slots")
            throw ApiError(400, "bad_request", "不支援的訊息類型");
    }
    return *it;
}

// A missing or null segment becomes an empty object. A string must parse to a JSON object, and an
// object is kept as-is.
Json checkedSegment(const Json &body)
{
    const auto it = body.find("segment");
    if (it == body.end() || it->is_null())
        return Json::object();
    if (it->is_string()) {
        // With exceptions off, a bad string parses to a discarded value, which is not an object,
        // so it ends in the 400 below.
        const Json parsed = Json::parse(it->get<std::string>(), nullptr, false);
        if (parsed.is_object())
            return parsed;
    }
    if (it->is_object())
        return *it;
    throw ApiError(400, "bad_request", "對象條件格式不正確");
}

// A missing or null title becomes empty; any non-string is a 400.
std::string checkedTitle(const Json &body)
{
    const auto it = body.find("title");
    if (it == body.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw ApiError(400, "bad_request", "標題格式不正確");
    return it->get<std::string>();
}

template <typename Fn>
WorkerHandler broadcastRoute(const std::string &name, Fn fn)
{
    // The switch check and switch read run in their own write transaction before the handler's. A
    // failing switch stops the route before anything changes, and a used-up drop switch stays
    // cleared even if the handler then fails.
    return [name, fn](WorkerRequest &req) {
        const RouteSwitches sw = req.db.write([&](Tx &tx) {
            failIfBroadcastSwitched(tx, req.workspaceId, name);
            return switchesFor(tx, req.workspaceId, name, req.now);
        });
        // Held back after it was made: an answer that arrives late tells
        // of the moment it was asked.
        Json out = fn(req);
        // The wait comes after the handler's transaction has finished, so the change is already
        // visible before the late answer arrives.
        if (sw.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sw.delayMs));
        // The handler's change is kept, but the client gets no answer.
        if (sw.drop)
            LimitedServer::dropAnswer();
        return out;
    };
}

// Non-object entries are skipped, and each broadcast is shown as it stands at the request time.
Json listBroadcasts(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        Json items = Json::array();
        for (const Json &b : storedBroadcasts(tx, req.workspaceId))
            if (b.is_object())
                items.push_back(answerOf(b, req.now));
        return Json{{"items", items}};
    });
}

Json getBroadcast(WorkerRequest &req)
{
    // The path id is checked before any transaction opens.
    const std::int64_t id = pathId(req, kNoBroadcast);
    return req.db.read([&](Tx &tx) {
        Json list = storedBroadcasts(tx, req.workspaceId);
        // A read only: the computed status (for example, scheduled turned sending) is shown but
        // never stored.
        return Json{{"broadcast", answerOf(*find(list, id), req.now)}};
    });
}

Json createBroadcast(WorkerRequest &req)
{
    // All three body checks run before the write transaction, so a bad body changes nothing.
    const std::string title = checkedTitle(req.body);
    const Json segment = checkedSegment(req.body);
    const Json messages = checkedMessages(req.body);
    req.status = 201;
    return req.db.write([&](Tx &tx) {
        Json list = storedBroadcasts(tx, req.workspaceId);
        const auto seq = tx.kvGet(req.workspaceId, kSeq);
        // Example: a stored counter of 4 with id 7 in the list gives id 8, and the counter becomes
        // 9.
        std::int64_t id = seq && seq->is_number() ? seq->get<std::int64_t>() : 1;
        for (const Json &b : list)
            id = std::max(id, integer(b, "id") + 1);
        tx.kvPut(req.workspaceId, kSeq, id + 1, req.now);
        // A new broadcast is a draft with no schedule and zero counts; mode follows the
        // placeholders in its messages.
        Json b = {{"id", id},         {"title", title},        {"segment", segment}, {"messages", messages},
                  {"status", "draft"}, {"scheduled_at", nullptr}, {"recipients", 0},   {"sent", 0},
                  {"failed", 0},       {"error", ""},            {"mode", personal(messages) ? "push" : "broadcast"},
                  {"created_at", req.now}, {"updated_at", req.now}};
        list.push_back(b);
        tx.kvPut(req.workspaceId, kBroadcastsKey, list, req.now);
        return Json{{"broadcast", answerOf(b, req.now)}};
    });
}

Json updateBroadcast(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBroadcast);
    const std::string title = checkedTitle(req.body);
    const Json segment = checkedSegment(req.body);
    const Json messages = checkedMessages(req.body);
    return req.db.write([&](Tx &tx) {
        Json list = storedBroadcasts(tx, req.workspaceId);
        Json *b = find(list, id);
        // Judged on the computed status, so a scheduled broadcast whose time has passed already
        // counts as sending and is refused.
        const std::string status = current(*b, req.now).value("status", "draft");
        if (status != "draft" && status != "scheduled")
            throw ApiError(409, "not_editable", "這則群發已經開始傳送，無法修改");
        (*b)["title"] = title;
        (*b)["segment"] = segment;
        (*b)["messages"] = messages;
        (*b)["mode"] = personal(messages) ? "push" : "broadcast";
        (*b)["updated_at"] = req.now;
        // The whole list is written back with the edited entry in place.
        tx.kvPut(req.workspaceId, kBroadcastsKey, list, req.now);
        return Json{{"broadcast", answerOf(*b, req.now)}};
    });
}

Json deleteBroadcast(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBroadcast);
    return req.db.write([&](Tx &tx) {
        Json list = storedBroadcasts(tx, req.workspaceId);
        // Draft, scheduled and cancelled broadcasts can be deleted. The computed status is used,
        // so one that is past due and therefore sending is refused.
        const std::string status = current(*find(list, id), req.now).value("status", "draft");
        if (status != "draft" && status != "scheduled" && status != "cancelled")
            throw ApiError(409, "not_deletable", "傳送中或已送出的群發無法刪除");
        // Rebuilds the list without the matching id; non-object entries are kept.
        Json kept = Json::array();
        for (const Json &b : list)
            if (!b.is_object() || b.value("id", std::int64_t(0)) != id)
                kept.push_back(b);
        tx.kvPut(req.workspaceId, kBroadcastsKey, kept, req.now);
        return Json{{"deleted", true}};
    });
}

Json cancelBroadcast(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBroadcast);
    return req.db.write([&](Tx &tx) {
        Json list = storedBroadcasts(tx, req.workspaceId);
        Json *b = find(list, id);
        // The computed state is what gets stored, which freezes the sent and failed counts at the
        // moment of cancelling.
        Json now = current(*b, req.now);
        const std::string status = now.value("status", "draft");
        // Drafts and finished broadcasts (sent, cancelled) cannot be cancelled.
        if (status != "scheduled" && status != "sending")
            throw ApiError(409, "not_cancellable", "這則群發無法取消");
        if (status == "sending") {
            // What went out stays counted; the rest never goes.
            const std::int64_t sent = integer(now, "sent"), failed = integer(now, "failed");
            // "cancelled" takes the place of "pending". Example: 40 recipients with 20 reached
            // gives sent 19, failed 1, cancelled 20. current leaves a cancelled status alone, so
            // later reads keep these numbers.
            now["progress"] = {{"sent", sent}, {"failed", failed},
                               {"cancelled", integer(now, "recipients") - sent - failed}};
        }
        now["status"] = "cancelled";
        now["updated_at"] = req.now;
        *b = now;
        tx.kvPut(req.workspaceId, kBroadcastsKey, list, req.now);
        return Json{{"broadcast", answerOf(*b, req.now)}};
    });
}

Json sendBroadcast(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBroadcast);
    std::optional<std::int64_t> at;
    // A given time must be a number, strictly after now, and at most 92 days ahead. A missing or
    // null time means send at once.
    if (const auto it = req.body.find("scheduled_at"); it != req.body.end() && !it->is_null()) {
        if (!it->is_number())
            throw ApiError(400, "bad_request", "排程時間格式不正確");
        at = it->get<std::int64_t>();
        if (*at <= req.now)
            throw ApiError(400, "bad_schedule", "排程時間需要晚於現在");
        if (*at > req.now + kMaxScheduleDays * kDay)
            throw ApiError(400, "bad_schedule", "排程時間太遠了");
    }
    // Only a boolean true forces a send past the quota; "true" as a string or 1 does not.
    const bool force = req.body.value("force", false) == true;
    return req.db.write([&](Tx &tx) {
        requireLine(tx, req.workspaceId);
        Json list = storedBroadcasts(tx, req.workspaceId);
        Json *b = find(list, id);
        // Judged on the computed status, so a scheduled broadcast whose time has already come
        // cannot be rescheduled or resent.
        const std::string status = current(*b, req.now).value("status", "draft");
        if (status != "draft" && status != "scheduled")
            throw ApiError(409, "not_editable", "這則群發已經開始傳送");
        if (!b->contains("messages") || !(*b)["messages"].is_array() || (*b)["messages"].empty())
            throw ApiError(400, "bad_request", "至少需要一則訊息");
        // The audience is counted once, now. Later changes to customers do not change the stored
        // recipient count.
        const std::int64_t recipients =
            segmentAudience(tx, req.workspaceId, segmentText((*b)["segment"]), 0, req.now).count;
        if (recipients < 1)
            throw ApiError(400, "no_recipients", "這個對象目前沒有可以傳送的顧客");
        // Quota is computed before this broadcast is marked counts_quota, and includes every other
        // broadcast still sending.
        const Quota quota = quotaOf(tx, req.workspaceId, req.now);
        // Example: remaining 30 and recipients 41 gives 409 unless the plan is unlimited or force
        // is true.
        if (!quota.unlimited && !force && recipients > quota.remaining())
            throw ApiError(409, "quota_exceeded",
                           "這次要傳給 " + std::to_string(recipients) + " 位顧客，本月 LINE 訊息額度只剩 " +
                               std::to_string(quota.remaining()) + " 則。");
        (*b)["recipients"] = recipients;
        (*b)["sent"] = 0;
        (*b)["failed"] = 0;
        (*b)["error"] = "";
        (*b)["counts_quota"] = true;
        (*b)["duration"] = std::max<std::int64_t>(
            1, switchesOf(tx, req.workspaceId).value("broadcast_send_seconds", kDefaultSendSeconds));
        (*b)["updated_at"] = req.now;
        // Old progress is dropped so that current computes it fresh from the new start.
        b->erase("progress");
        // A scheduled broadcast only starts sending when a read's current finds its time has
        // passed.
        if (at) {
            (*b)["status"] = "scheduled";
            (*b)["scheduled_at"] = *at;
        } else {
            (*b)["status"] = "sending";
            (*b)["scheduled_at"] = nullptr;
            (*b)["started_at"] = req.now;
            (*b)["sent_at"] = req.now;
        }
        tx.kvPut(req.workspaceId, kBroadcastsKey, list, req.now);
        // The remaining quota before this send, not after it.
        const std::int64_t remaining = quota.remaining();
        return Json{{"broadcast", answerOf(*b, req.now)},
                    {"estimate",
                     {{"recipients", recipients},
                      {"messages_needed", recipients},
                      {"quota_remaining", quota.unlimited ? Json(nullptr) : Json(remaining)}}}};
    });
}

Json testBroadcast(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoBroadcast);
    const std::string user = req.body.value("line_user_id", "");
    // Must be 33 characters: "U" then 32 hexadecimal digits.
    if (user.size() != 33 || user[0] != 'U' ||
        !std::all_of(user.begin() + 1, user.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        throw ApiError(400, "bad_line_user_id", "LINE User ID 格式不正確（U 開頭，共 33 碼）");
    // A read transaction: nothing is delivered or stored. The answer reports only how many
    // messages the broadcast holds.
    return req.db.read([&](Tx &tx) {
        requireLine(tx, req.workspaceId);
        Json list = storedBroadcasts(tx, req.workspaceId);
        const Json *b = find(list, id);
        if (!b->contains("messages") || !(*b)["messages"].is_array() || (*b)["messages"].empty())
            throw ApiError(400, "bad_request", "至少需要一則訊息");
        return Json{{"sent", true}, {"messages", (*b)["messages"].size()}};
    });
}

Json previewAudience(WorkerRequest &req)
{
    const Json segment = checkedSegment(req.body);
    return req.db.read([&](Tx &tx) {
        const SegmentAudience a =
            segmentAudience(tx, req.workspaceId, segment.empty() ? std::string() : segment.dump(), kSample, req.now);
        return Json{{"count", a.count}, {"sample", a.sample}};
    });
}

Json lineQuota(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        requireLine(tx, req.workspaceId);
        return Json{{"quota", lineQuotaOf(tx, req.workspaceId, req.now)}};
    });
}

// The free start times of the shop's active services on a day, with the
// first variant's name, length and price; one service when asked.
Json openSlots(WorkerRequest &req)
{
    // Only the length is checked here. A ten-character date that names no day gets no times from
    // freeTimesOn, so its services are left out.
    const std::string date = req.optText("date");
    if (date.size() != 10)
        throw ApiError(400, "bad_request", "日期格式不正確");
    const std::optional<std::int64_t> only = req.optId("service_id");
    return req.db.read([&](Tx &tx) {
        Json services = Json::array();
        // Services come from the shop's kv list. A service without "active" counts as active.
        for (const Json &s : bookingKvList(tx, req.workspaceId, "services")) {
            if (!s.is_object() || !s.value("active", true))
                continue;
            const std::int64_t sid = integer(s, "id");
            // With service_id given, only that service is looked at.
            if (only && *only != sid)
                continue;
            const std::vector<std::string> times = freeTimesOn(tx, req.workspaceId, sid, date, req.now);
            // Services without a free time on the day are left out of the answer.
            if (times.empty())
                continue;
            Json one = {{"service_id", sid},
                        {"name", s.value("name", "")},
                        {"variant_name", ""},
                        {"duration_min", integer(s, "duration_min")},
                        {"price", integer(s, "price")},
                        {"times", times}};
            // The first variant's id, name, length and price replace the service's, falling back
            // to the service values where the variant lacks them. The times themselves stay
            // computed at the service's length.
            if (const auto v = s.find("variants"); v != s.end() && v->is_array() && !v->empty() && v->front().is_object()) {
                const Json &first = v->front();
                one["variant_id"] = integer(first, "id");
                one["variant_name"] = first.value("name", "");
                one["duration_min"] = integer(first, "duration_min", integer(s, "duration_min"));
                one["price"] = integer(first, "price", integer(s, "price"));
            }
            services.push_back(one);
        }
        return Json{{"date", date}, {"services", services}};
    });
}

// ---- the salon's broadcasts

struct SeedBroadcast {
    const char *title;
    const char *status;
    std::int64_t at;  // days from now (negative: past); scheduled or sent
    const char *segment;
    const char *text;
    const char *cardTitle;  // non-null: a card
    const char *error;
    std::int64_t recipients;
    // Counted among recipients. A "failed" seed gets sent 0 whatever this says.
    std::int64_t failed;
};

// Listed in id order, so the first entry gets id 1. keepBroadcastsCurrent finds the "sending"
// entry at the end by its title and restarts it.
constexpr SeedBroadcast kSeed[] = {
    // Oldest first: the newest get the highest ids and lead the list.
    {"颱風天臨時休息", "sent", -40, "{}", "颱風來襲，今日暫停營業，已預約的顧客我們會個別聯絡。", nullptr, "", 41, 2},
    {"十一月集點加倍", "cancelled", -20, "{}", "十一月集點加倍！", nullptr, "", 0, 0},
    {"十二月會員日全品項 9 折", "sent", -9, R"({"tags_any":["VIP","會員"]})",
     "十二月會員日到囉！12/20 前預約全品項 9 折，名額有限，先約先贏 ✨", nullptr, "", 38, 1},
    {"{顧客名} 的生日禮", "sent", -6, R"({"birthday_month":"current"})", nullptr, "{顧客名}，生日快樂 🎂",
     "", 6, 0},
    {"好久不見回娘家", "failed", -4, R"({"last_visit_before_days":90})",
     "好久不見！回來剪髮送深層護髮一次，期待再見到您。", nullptr, "LINE 回覆：額度已用完（429 Too Many Requests）", 24,
     24},
    {"週末燙髮加價購", "sent", -2, R"({"service_ids":[3]})", "這週末燙髮加購頭皮按摩只要 300 元！", nullptr, "", 12, 0},
    {"聖誕節限定造型", "scheduled", 5, R"({"tags_any":["VIP"]})", nullptr, "聖誕節限定造型", "", 0, 0},
    {"年終感謝祭", "scheduled", 12, "{}", "一年來謝謝您的支持，年終感謝祭全品項 85 折！", nullptr, "", 0, 0},
    {"頭皮養護體驗價", "draft", 0, R"({"min_visits":2})", nullptr, "頭皮養護體驗價 999", "", 0, 0},
    {"春節營業時間", "draft", 0, "{}", "春節期間 1/28–2/1 公休，2/2 起正常營業。", nullptr, "", 0, 0},
    {"", "draft", 0, "{}", "", nullptr, "", 0, 0},
    {"新年檔期開放預約", "sending", 0, "{}", "新年檔期開放預約囉！1 月的週末時段請提早預約。", nullptr, "", 0, 0},
};

// A card when cardTitle is set, a single text message otherwise. The card's own text and button
// are the same for every seed.
Json seedMessages(const SeedBroadcast &s)
{
    if (s.cardTitle)
        return Json::array({{{"type", "card"},
                             {"title", s.cardTitle},
                             {"text", "憑此訊息到店享優惠，歡迎預約。"},
                             {"image_url", ""},
                             {"button_label", "立即預約"},
                             {"button_url", "https://example.com/book"}}});
    return Json::array({{{"type", "text"}, {"text", s.text}}});
}

}  // namespace

void addBroadcastRoutes(Server &server)
{
    // Each route is wrapped under the name its "broadcasts_<route>", delay and drop switches use.
    server.worker(Method::Get, "/v1/broadcasts", broadcastRoute("list", listBroadcasts));
    server.worker(Method::Post, "/v1/broadcasts", broadcastRoute("create", createBroadcast));
    server.worker(Method::Post, "/v1/broadcasts/preview", broadcastRoute("preview", previewAudience));
    server.worker(Method::Get, "/v1/broadcasts/(\\d+)", broadcastRoute("get", getBroadcast));
    server.worker(Method::Put, "/v1/broadcasts/(\\d+)", broadcastRoute("update", updateBroadcast));
    server.worker(Method::Delete, "/v1/broadcasts/(\\d+)", broadcastRoute("delete", deleteBroadcast));
    server.worker(Method::Post, "/v1/broadcasts/(\\d+)/cancel", broadcastRoute("cancel", cancelBroadcast));
    server.worker(Method::Post, "/v1/broadcasts/(\\d+)/send", broadcastRoute("send", sendBroadcast));
    server.worker(Method::Post, "/v1/broadcasts/(\\d+)/test", broadcastRoute("test", testBroadcast));
    server.worker(Method::Get, "/v1/line/quota", broadcastRoute("quota", lineQuota));
    server.worker(Method::Get, "/v1/open-slots", broadcastRoute("open_slots", openSlots));
}

void addBroadcastTestRoutes(Server &server)
{
    // {"count": N}: N more drafts and sent broadcasts (at most 5,000 a call).
    server.worker(Method::Post, "/v1/test/broadcasts/fill", [](WorkerRequest &req) {
        // The count is clamped to 0–5000, and a missing count adds nothing.
        const std::int64_t count = std::clamp<std::int64_t>(req.body.value("count", 0), 0, 5000);
        return req.db.write([&](Tx &tx) {
            Json list = storedBroadcasts(tx, req.workspaceId);
            // Ids continue past the largest stored id; the stored counter is not read.
            std::int64_t id = 1;
            for (const Json &b : list)
                id = std::max(id, integer(b, "id") + 1);
            for (std::int64_t i = 0; i < count; ++i, ++id) {
                // Every third entry (i = 0, 3, 6…) is a draft, the rest are sent. Example: i = 4
                // is sent to 34 customers, four hours before now.
                const bool sent = i % 3 != 0;
                list.push_back({{"id", id},
                                {"title", "第 " + std::to_string(id) + " 則群發"},
                                {"segment", Json::object()},
                                {"messages", Json::array({{{"type", "text"}, {"text", "週末優惠，歡迎預約。"}}})},
                                {"status", sent ? "sent" : "draft"},
                                {"recipients", sent ? 30 + i % 50 : 0},
                                {"sent", sent ? 30 + i % 50 : 0},
                                {"failed", 0},
                                {"error", ""},
                                {"mode", "broadcast"},
                                {"sent_at", sent ? Json(req.now - i * 3600) : Json(nullptr)},
                                {"updated_at", req.now - i * 3600}});
            }
            tx.kvPut(req.workspaceId, kBroadcastsKey, list, req.now);
            // The counter is left at the next free id after the fill.
            tx.kvPut(req.workspaceId, kSeq, id, req.now);
            return Json{{"total", list.size()}};
        });
    });
}

// null without a LINE connection. An unlimited plan reports limit and remaining as 0 while still
// giving the real used count.
Json lineQuotaOf(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    if (!lineSummary(tx, workspaceId, {}).configured)
        return nullptr;
    const Quota q = quotaOf(tx, workspaceId, now);
    if (q.unlimited)
        return {{"type", "none"}, {"limit", 0}, {"used", q.used}, {"remaining", 0}, {"month", monthOf(now)}};
    return {{"type", "limited"}, {"limit", q.limit}, {"used", q.used}, {"remaining", q.remaining()},
            {"month", monthOf(now)}};
}

void seedBroadcastDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // Replaces any stored list and restarts ids at 1.
    Json list = Json::array();
    std::int64_t id = 1;
    for (const SeedBroadcast &s : kSeed) {
        const std::string status = s.status;
        // Example: at = -9 gives nine days before now.
        const std::int64_t at = now + s.at * kDay;
        Json b = {{"id", id},
                  {"title", s.title},
                  {"segment", Json::parse(s.segment)},
                  {"messages", seedMessages(s)},
                  {"status", status},
                  {"scheduled_at", status == "scheduled" ? Json(at + 3 * 3600) : Json(nullptr)},
                  {"recipients", s.recipients},
                  {"sent", s.recipients - s.failed},
                  {"failed", s.failed},
                  {"error", s.error},
                  {"mode", personal(seedMessages(s)) ? "push" : "broadcast"},
                  {"created_at", at - kDay},
                  {"updated_at", status == "draft" ? now - id * 3600 : at}};
        if (status == "sent" || status == "failed")
            b["sent_at"] = at;
        if (status == "failed")
            b["sent"] = 0;
        list.push_back(b);
        ++id;
    }
    tx.kvPut(workspaceId, kBroadcastsKey, list, now);
    tx.kvPut(workspaceId, kSeq, id, now);
    // The remaining quota sits below the audience of every LINE friend.
    const std::int64_t friends = segmentAudience(tx, workspaceId, {}, 0, now).count;
    tx.kvPut(workspaceId, "line_quota", Json{{"limit", 500}, {"used", 500 - std::max<std::int64_t>(0, friends - 6)}},
             now);
    // Runs the same restart every start runs, which gives the seeded sending entry its recipients,
    // start time and ten-minute length.
    keepBroadcastsCurrent(tx, now);
}

void keepBroadcastsCurrent(Tx &tx, std::int64_t now)
{
    // Finds the salon by its shop name, lowest id first. When the salon has no broadcast list yet,
    // it is seeded, and seeding itself calls back here to run the restart.
    if (const auto salon = tx.one("SELECT id FROM workspaces WHERE shop_name = '晨光美學沙龍' ORDER BY id LIMIT 1")) {
        const std::int64_t id = salon->integer("id");
        if (!tx.kvGet(id, kBroadcastsKey)) {
            seedBroadcastDemo(tx, id, now);
            // The restart already ran inside the seeding, so it is not repeated.
            return;
        }
    }
    // The salon's "sending" broadcast starts again at each start of the
    // stand-in, over ten minutes, so the demo always has one to follow.
    for (const Row &shop : tx.all("SELECT workspace_id FROM kv WHERE name = 'broadcasts'")) {
        const std::int64_t workspaceId = shop.integer("workspace_id");
        Json list = storedBroadcasts(tx, workspaceId);
        bool changed = false;
        for (Json &b : list) {
            // Only entries with this title that sendBroadcast never sent (no counts_quota)
            // restart. A real send is never reset, and the restarted one never uses quota.
            if (!b.is_object() || b.value("title", "") != "新年檔期開放預約" || b.value("counts_quota", false))
                continue;
            const std::int64_t recipients =
                std::max<std::int64_t>(1, segmentAudience(tx, workspaceId, {}, 0, now).count);
            b["status"] = "sending";
            b["recipients"] = recipients;
            b["started_at"] = now;
            b["sent_at"] = now;
            b["duration"] = 600;
            b["updated_at"] = now;
            // Stored progress is dropped so reads compute it fresh from the new start.
            b.erase("progress");
            changed = true;
        }
        // A list is written back only when one of its entries was restarted.
        if (changed)
            tx.kvPut(workspaceId, kBroadcastsKey, list, now);
    }
}

}  // namespace standin
