// Routes of a shop's Worker. The frame has already checked the shop and the token.
#include "line.h"
#include "server.h"
#include "routes.h"

#include <algorithm>
#include <tuple>

namespace standin {

namespace {

constexpr const char *kDefaultWorkerVersion = "0.13.1";
// A demo left alone for a long time catches up with at most this many messages.
constexpr std::int64_t kMaxDemoRounds = 16;

// A believable dashboard; a stored "status" object in kv is merged over it,
// so demos and tests can change single keys (null removes one).
Json shopStatus(WorkerRequest &req)
{
    const auto [shop, overrides, activity] = req.db.read([&](Tx &tx) {
        if (const auto fail = statusSwitch(tx, req.workspaceId))
            throw ApiError(*fail, *fail == 401 ? "unauthorized" : "server",
                           *fail == 401 ? "權杖無效" : "伺服器發生錯誤");
        return std::tuple(tx.one("SELECT shop_name, worker_version FROM workspaces WHERE id = ?",
                                 {req.workspaceId}),
                          tx.kvGet(req.workspaceId, "status"), tx.kvGet(req.workspaceId, "demo_activity"));
    });
    const std::string shopName = shop ? shop->text("shop_name") : std::string{};
    const LineSummary line =
        req.db.read([&](Tx &tx) { return lineSummary(tx, req.workspaceId, shopName); });
    const std::string version =
        shop ? shop->optText("worker_version").value_or(kDefaultWorkerVersion)
             : kDefaultWorkerVersion;

    Json out = {
        {"version", version},
        {"line_configured", line.configured},
        {"line_bot", line.bot},
        {"bookings_pending", 1},
        {"customers_total", 0},
        {"ai_misses_open", 2},
        {"heartbeats", {{"cron", req.now - 60}}},
        // The AI and LINE figures come from the routes that answer them in
        // full (usage, the LINE quota), so every page shows the same.
        {"ai", req.db.read([&](Tx &tx) { return statusAi(tx, req.workspaceId, req.now); })},
        {"line_quota", req.db.read([&](Tx &tx) { return lineQuotaOf(tx, req.workspaceId, req.now); })},
        {"today",
         {{"bookings", 6},
          {"pending", 1},
          {"confirmed_by_customer", 2},
          {"checked_in", 1},
          {"completed", 2},
          {"no_show", 0}}},
        {"role", req.claims.role},
    };
    out["ai_misses_open"] = req.db.read([&](Tx &tx) { return openMissCount(tx, req.workspaceId); });
    // A shop with a booking book counts its bookings from it.
    if (const BookingToday booked = req.db.read([&](Tx &tx) { return bookingToday(tx, req.workspaceId, req.now, req.ownResources); });
        booked.known) {
        out["today"] = booked.today;
        out["bookings_pending"] = booked.pending;
    }
    // The inbox's figures come from its tables, so badges, dashboard and
    // inbox agree. In a demo shop a customer writes every "unread_every"
    // seconds: the messages due since the last look arrive first.
    const std::optional<Json> &demoActivity = activity;  // Clang 14 lambdas cannot capture a structured binding
    const InboxCounts inbox = req.db.write([&](Tx &tx) {
        if (demoActivity && demoActivity->is_object()) {
            const Json &demo = *demoActivity;
            const auto it = demo.find("unread_every");
            if (it != demo.end() && it->is_number_integer() && it->get<std::int64_t>() > 0) {
                const std::int64_t since = demo.value("since", req.now);
                const std::int64_t due = std::max<std::int64_t>(0, req.now - since) / it->get<std::int64_t>();
                const auto seen = tx.kvGet(req.workspaceId, "demo_inbox_rounds");
                std::int64_t done = seen && seen->is_number_integer() ? seen->get<std::int64_t>() : 0;
                if (done > due)
                    done = 0;  // the demo started again
                for (std::int64_t round = std::max(done, due - kMaxDemoRounds); round < due; ++round)
                    addDemoIncoming(tx, req.workspaceId, round, req.now);
                if (due != done)
                    tx.kvPut(req.workspaceId, "demo_inbox_rounds", Json(due), req.now);
            }
        }
        return inboxCounts(tx, req.workspaceId);
    });
    out["conversations"] = inbox.conversations;
    out["unread"] = inbox.unread;
    out["inbox"] = {{"unread", inbox.unread}, {"manual_open", inbox.manualOpen}};
    out["inbox_pending"] = inbox.pending;
    out["customers_total"] = req.db.read([&](Tx &tx) { return customerCount(tx, req.workspaceId); });
    if (overrides && overrides->is_object())
        out.merge_patch(*overrides);
    // A demo shop where bookings keep arriving: one more booking waiting every
    // "pending_every" seconds, counted from "since". The count falls back now
    // and then (confirmed elsewhere), so a long demo stays believable.
    if (activity && activity->is_object()) {
        const Json &demo = *activity;  // Clang 14 lambdas cannot capture a structured binding
        const auto every = [&](const char *key) -> std::int64_t {
            const auto it = demo.find(key);
            const std::int64_t since = demo.value("since", req.now);
            if (it == demo.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0)
                return 0;
            return (std::max<std::int64_t>(0, req.now - since) / it->get<std::int64_t>()) % 16;
        };
        out["bookings_pending"] = out.value("bookings_pending", 0) + every("pending_every");
    }
    return out;
}

}  // namespace

void addWorkerRoutes(Server &server)
{
    // Cheap token check, any method, so tests can also send bodies.
    server.worker(Method::Any, "/v1/ping", [](WorkerRequest &) { return Json::object(); });
    server.worker(Method::Get, "/v1/status", shopStatus);
}

}  // namespace standin
