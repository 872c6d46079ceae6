// The Worker's notification feed and the switches that make a shop
// fail the way a real one can; plus the demo's event generator.
#include "server.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <array>

namespace standin {

namespace {

constexpr std::int64_t kFeedPage = 50;

// The failure switches read here (kv "switches", switchesOf): "status" (401
// or 500), "usage" (500), "feed" ("missing", "error" or "no_cursor"),
// "worker_token" ("rate" or "not_deployed").

Json notifications(WorkerRequest &req)
{
    const std::int64_t since = std::max<std::int64_t>(0, req.optId("since").value_or(0));
    return req.db.read([&](Tx &tx) {
        const Json switches = switchesOf(tx, req.workspaceId);
        const std::string mode = switches.value("feed", "");
        if (mode == "missing")
            throw ApiError(404, "not_found", "找不到這個功能");
        if (mode == "error")
            throw ApiError(500, "server", "伺服器發生錯誤");
        Json items = Json::array();
        std::int64_t last = since;
        for (const Row &row :
             tx.all("SELECT id, type, ref_id, title, body, created_at FROM notifications "
                    "WHERE workspace_id = ? AND id > ? ORDER BY id LIMIT ?",
                    {req.workspaceId, since, kFeedPage})) {
            last = row.integer("id");
            items.push_back({{"id", last},
                             {"type", row.text("type")},
                             {"ref_id", row.integer("ref_id")},
                             {"title", row.text("title")},
                             {"body", row.text("body")},
                             {"created_at", row.integer("created_at")}});
        }
        Json out = {{"items", items}};
        if (mode != "no_cursor")
            out["cursor"] = last;
        return out;
    });
}

// Adds `count` events of one type to a shop's feed; the new ids.
Json addEvents(Tx &tx, std::int64_t workspaceId, const std::string &type, std::int64_t refId,
               const std::string &title, const std::string &body, std::int64_t count, std::int64_t now)
{
    Json ids = Json::array();
    for (std::int64_t i = 0; i < count; ++i) {
        tx.run("INSERT INTO notifications(workspace_id, type, ref_id, title, body, created_at) "
               "VALUES(?, ?, ?, ?, ?, ?)",
               {workspaceId, type, refId + i, title, body, now});
        ids.push_back(tx.lastId());
    }
    return ids;
}

Json testEvents(WorkerRequest &req)
{
    const std::string type = req.text("type");
    const std::int64_t count = std::clamp<std::int64_t>(req.optId("count").value_or(1), 1, 500);
    const std::int64_t refId = req.optId("ref_id").value_or(0);
    const std::string title = req.optText("title");
    const std::string body = req.optText("body");
    return req.db.write([&](Tx &tx) {
        return Json{{"ids", addEvents(tx, req.workspaceId, type, refId, title, body, count, req.now)}};
    });
}

// Merges the body over a kv object of the shop (null removes a key).
Json mergeInto(WorkerRequest &req, const char *name)
{
    return req.db.write([&](Tx &tx) {
        Json value = Json::object();
        if (const auto stored = tx.kvGet(req.workspaceId, name); stored && stored->is_object())
            value = *stored;
        value.merge_patch(req.body);
        tx.kvPut(req.workspaceId, name, value, req.now);
        return Json{{name, value}};
    });
}

}  // namespace

std::optional<int> statusSwitch(Tx &tx, std::int64_t workspaceId)
{
    const Json switches = switchesOf(tx, workspaceId);
    const int status = switches.value("status", 0);
    if (status >= 400)
        return status;
    return std::nullopt;
}

std::optional<int> routeSwitch(Tx &tx, std::int64_t workspaceId, const std::string &name)
{
    const Json switches = switchesOf(tx, workspaceId);
    const auto it = switches.find(name);
    if (it == switches.end() || !it->is_number_integer() || it->get<int>() < 400)
        return std::nullopt;
    return it->get<int>();
}

void failIfSwitched(Tx &tx, std::int64_t workspaceId, const std::string &name, const char *forbidden)
{
    if (const auto status = routeSwitch(tx, workspaceId, name))
        throw ApiError(*status, *status == 403 ? "forbidden" : "server", *status == 403 ? forbidden : "伺服器發生錯誤");
}

bool switchedOn(Tx &tx, std::int64_t workspaceId, const char *name)
{
    const auto stored = tx.kvGet(workspaceId, "switches");
    if (!stored || !stored->is_object())
        return false;
    const auto it = stored->find(name);
    return it != stored->end() && it->is_number_integer() && it->get<int>() != 0;
}

std::string workerTokenSwitch(Tx &tx, std::int64_t workspaceId)
{
    return switchesOf(tx, workspaceId).value("worker_token", "");
}

void addFeedRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/notifications", notifications);
}

// The switches change what every member of the shop sees: owners only, as
// with the shop's other settings.
void addFeedTestRoutes(Server &server)
{
    server.worker(Method::Post, "/v1/test/events", [](WorkerRequest &req) {
        return testEvents(req);
    });
    for (const char *name : {"switches", "status", "usage"})
        server.worker(Method::Post, std::string("/v1/test/") + name, [name](WorkerRequest &req) {
            return mergeInto(req, name);
        });
}

void raiseDemoEvents(Tx &tx, std::int64_t round, std::int64_t now)
{
    struct Kind {
        const char *type;
        const char *title;
        const char *body;
    };
    static constexpr std::array<Kind, 5> kinds{{
        {"handoff", "", "陳小姐：可以請真人幫我確認嗎？"},
        {"booking_new", "", "王先生 預約 剪髮＋護髮，明天 14:00"},
        {"booking_reschedule", "", "林小姐 把預約改到週五 11:30"},
        {"booking_cancel", "", "張先生 取消了週六 10:00 的預約"},
        {"ai_alert", "", "AI 今天的免費額度快用完了"},
    }};
    const Kind &kind = kinds[std::size_t(round % std::int64_t(kinds.size()))];
    for (const Row &shop : tx.all("SELECT id FROM workspaces WHERE status = 'deployed' ORDER BY id")) {
        const std::int64_t id = shop.integer("id");
        // Booking events change a real booking, so the calendar shows them.
        std::string body = kind.body;
        std::int64_t ref = 100 + round;
        if (std::string_view(kind.type).rfind("booking_", 0) == 0) {
            if (auto acted = actOnDemoBooking(tx, id, kind.type, now)) {
                body = acted->body;
                ref = acted->bookingId;
            }
        }
        addEvents(tx, id, kind.type, ref, kind.title, body, 1, now);
        // The counts other shops' watchers compare: unread always, then a
        // hand-off or a booking waiting for confirmation in turn.
        Json status = Json::object();
        if (const auto stored = tx.kvGet(id, "status"); stored && stored->is_object())
            status = *stored;
        Json inbox = status.contains("inbox") && status["inbox"].is_object() ? status["inbox"]
                                                                               : Json{{"unread", 3}, {"manual_open", 1}};
        // Counts fall back now and then (read or handled elsewhere), so a long
        // demo keeps believable numbers.
        const auto next = [](std::int64_t value, std::int64_t top, std::int64_t low) {
            return value + 1 > top ? low : value + 1;
        };
        inbox["unread"] = next(inbox.value("unread", std::int64_t(3)), 20, 3);
        if (round % 2 == 0)
            inbox["manual_open"] = next(inbox.value("manual_open", std::int64_t(1)), 6, 1);
        else
            status["bookings_pending"] = next(status.value("bookings_pending", std::int64_t(1)), 8, 1);
        status["inbox"] = inbox;
        status["unread"] = inbox["unread"];
        tx.kvPut(id, "status", status, now);
    }
}

}  // namespace standin
