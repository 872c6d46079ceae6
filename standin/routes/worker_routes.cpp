// Routes of a shop's Worker. The frame has already checked the shop and the token.
#include "line.h"
#include "server.h"
#include "routes.h"

#include <algorithm>
#include <tuple>

namespace standin {

namespace {

constexpr const char *kDefaultWorkerVersion = "0.13.1";

// A believable dashboard; a stored "status" object in kv is merged over it,
// so demos and tests can change single keys (null removes one).
Json status(WorkerRequest &req)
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
        {"conversations", 42},
        {"unread", 3},
        {"inbox", {{"unread", 3}, {"manual_open", 1}}},
        {"inbox_pending", 2},
        {"bookings_pending", 1},
        {"customers_total", 0},
        {"ai_misses_open", 2},
        {"heartbeats", {{"cron", req.now - 60}}},
        {"ai",
         {{"used", 1840},
          {"limit", 10000},
          {"remaining", 8160},
          {"percent", 18.4},
          {"provider", "workers_ai"},
          {"model", "@cf/meta/llama-3.1-8b-instruct"},
          {"enabled", true},
          {"degraded", false},
          {"ext_tokens_today", 0},
          {"ext_limit", 0},
          {"ext_degraded", false}}},
        {"line_quota", {{"type", "limited"}, {"limit", 500}, {"used", 137}, {"remaining", 363}}},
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
    out["customers_total"] = req.db.read([&](Tx &tx) { return customerCount(tx, req.workspaceId); });
    if (overrides && overrides->is_object())
        out.merge_patch(*overrides);
    // A demo shop where messages and bookings keep arriving: one more unread
    // message every "unread_every" seconds, one more booking waiting every
    // "pending_every" seconds, counted from "since". The counts fall back now
    // and then (read or confirmed elsewhere), so a long demo stays believable.
    if (activity && activity->is_object()) {
        const Json &demo = *activity;  // Clang 14 lambdas cannot capture a structured binding
        const auto every = [&](const char *key) -> std::int64_t {
            const auto it = demo.find(key);
            const std::int64_t since = demo.value("since", req.now);
            if (it == demo.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0)
                return 0;
            return (std::max<std::int64_t>(0, req.now - since) / it->get<std::int64_t>()) % 16;
        };
        const std::int64_t unread = out["inbox"].value("unread", 0) + every("unread_every");
        out["unread"] = unread;
        out["inbox"]["unread"] = unread;
        out["bookings_pending"] = out.value("bookings_pending", 0) + every("pending_every");
    }
    return out;
}

}  // namespace

void addWorkerRoutes(Server &server)
{
    // Cheap token check, any method, so tests can also send bodies.
    server.worker(Method::Any, "/v1/ping", [](WorkerRequest &) { return Json::object(); });
    server.worker(Method::Get, "/v1/status", status);
}

}  // namespace standin
