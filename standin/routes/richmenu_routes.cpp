// The rich-menu groups, as far as the console reads them so far: GET
// "/v1/rich-menu-groups" answers kv "rich_menu_groups" ({"items": [...],
// "default_group_id": id or null}). Failure switch (kv "switches"):
// "rich_menu_groups".
#include "routes.h"
#include "server.h"

namespace standin {

namespace {

Json groups(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        if (const auto status = routeSwitch(tx, req.workspaceId, "rich_menu_groups"))
            throw ApiError(*status, *status == 403 ? "forbidden" : "server",
                           *status == 403 ? "沒有權限" : "伺服器發生錯誤");
        Json out = {{"items", Json::array()}, {"default_group_id", nullptr}};
        if (auto stored = tx.kvGet(req.workspaceId, "rich_menu_groups"); stored && stored->is_object()) {
            if (const auto it = stored->find("items"); it != stored->end() && it->is_array())
                out["items"] = *it;
            if (const auto it = stored->find("default_group_id"); it != stored->end())
                out["default_group_id"] = *it;
        }
        return out;
    });
}

}  // namespace

void addRichMenuRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/rich-menu-groups", groups);
}

void seedRichMenuDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // A draft that was never published: the shop has no default menu yet.
    const Json draft = {{"id", 1},         {"name", "春季預約選單"}, {"status", "draft"},
                        {"published_at", nullptr}, {"updated_at", now - 3 * 86400}, {"pages", Json::array()}};
    tx.kvPut(workspaceId, "rich_menu_groups", Json{{"items", Json::array({draft})}, {"default_group_id", nullptr}},
             now);
}

}  // namespace standin
