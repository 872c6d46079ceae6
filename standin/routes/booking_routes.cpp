// The booking store's lists, as far as the console reads them so far:
// GET "/v1/services" and GET "/v1/schedules" (by owner). Kept in kv
// "services" (a list of service objects) and "schedules" (a list of
// {"owner_type", "owner_id", "items"}). Failure switches (kv "switches"):
// "services" and "schedules".
#include "routes.h"
#include "server.h"

namespace standin {

namespace {

void failIfSwitched(Tx &tx, std::int64_t workspaceId, const char *name)
{
    if (const auto status = routeSwitch(tx, workspaceId, name))
        throw ApiError(*status, *status == 403 ? "forbidden" : "server",
                       *status == 403 ? "沒有權限" : "伺服器發生錯誤");
}

Json listIn(Tx &tx, std::int64_t workspaceId, const char *key)
{
    if (auto stored = tx.kvGet(workspaceId, key); stored && stored->is_array())
        return *stored;
    return Json::array();
}

Json services(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "services");
        return Json{{"items", listIn(tx, req.workspaceId, "services")}};
    });
}

// One owner's weekly rows: "owner_type" ("shop", "resource", "service")
// and "owner_id" (0 for the shop) from the query.
Json schedules(WorkerRequest &req)
{
    const std::string ownerType = req.optText("owner_type", "shop");
    const std::int64_t ownerId = req.optId("owner_id").value_or(0);
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "schedules");
        Json items = Json::array();
        for (const Json &entry : listIn(tx, req.workspaceId, "schedules")) {
            if (!entry.is_object() || entry.value("owner_type", "") != ownerType
                || entry.value("owner_id", std::int64_t(-1)) != ownerId)
                continue;
            if (const auto it = entry.find("items"); it != entry.end() && it->is_array())
                items = *it;
        }
        return Json{{"items", items}};
    });
}

Json service(std::int64_t id, const char *name, int minutes, int price, int sort)
{
    return {{"id", id},           {"name", name},     {"description", ""}, {"image_url", ""},
            {"duration_min", minutes}, {"buffer_before", 0}, {"buffer_after", 10}, {"price", price},
            {"price_note", ""},   {"slot_interval_min", 30}, {"resource_mode", "none"},
            {"resource_ids", Json::array()}, {"capacity", 1}, {"max_quantity", 1}, {"approval", "auto"},
            {"ask_note", false},  {"active", true},   {"sort", sort},      {"variants", Json::array()},
            {"addon_ids", Json::array()}};
}

}  // namespace

void addBookingRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/services", services);
    server.worker(Method::Get, "/v1/schedules", schedules);
}

void seedBookingDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    tx.kvPut(workspaceId, "services",
             Json::array({service(1, "剪髮", 60, 800, 10), service(2, "染髮", 120, 2800, 20),
                          service(3, "護髮", 45, 1200, 30), service(4, "頭皮舒壓", 30, 600, 40)}),
             now);
    // Tuesday to Sunday, 10:00–19:00; closed on Mondays.
    Json week = Json::array();
    for (int dow = 0; dow <= 6; ++dow) {
        if (dow == 1)
            continue;
        week.push_back({{"kind", "weekly"}, {"dow", dow}, {"start", "10:00"}, {"end", "19:00"}});
    }
    tx.kvPut(workspaceId, "schedules",
             Json::array({Json{{"owner_type", "shop"}, {"owner_id", 0}, {"items", week}}}), now);
}

}  // namespace standin
