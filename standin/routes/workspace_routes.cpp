// The chosen workspace as the workspace controller reads and renames it.
#include "account.h"
#include "routes.h"

namespace standin {

namespace {

// The Worker version the account server would deploy today; the seeded shops
// run it, so the demo shows no update until meta "worker.latest_version" says so.
constexpr const char *kLatestWorkerVersion = "0.13.1";

Json kvOrNull(Tx &tx, std::int64_t workspaceId, const char *name)
{
    const auto value = tx.kvGet(workspaceId, name);
    return value && value->is_object() ? *value : Json(nullptr);
}

}  // namespace

std::string latestWorkerVersion(Tx &tx)
{
    return tx.meta("worker.latest_version").value_or(kLatestWorkerVersion);
}

std::optional<Row> chosenMembership(Tx &tx, const AccountRequest &req)
{
    const std::int64_t userId = req.user().userId;
    if (const auto id = req.optId("workspace_id")) {
        auto row = membership(tx, userId, *id);
        if (!row)
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        return row;
    }
    const auto rows = tx.all("SELECT workspace_id FROM members WHERE user_id = ? AND status = 'active'", {userId});
    if (rows.size() != 1)
        return std::nullopt;
    return membership(tx, userId, rows.front().integer("workspace_id"));
}

Json workspaceRecord(Tx &tx, const Config &config, const Row &row)
{
    const Json entry = workspaceEntry(row, config);
    const std::int64_t id = row.integer("id");
    const bool deployed = entry["deployed"].get<bool>();
    const std::string worker = workerUrl(config, id, row.integer("worker_gen"));
    return {
        {"id", std::to_string(id)},
        {"shop_name", entry["shop_name"]},
        {"status", entry["status"]},
        {"role", entry["role"]},
        {"timezone", entry["timezone"]},
        {"cf_account_id", entry["cf_account_id"]},
        {"cf_account_name", entry["cf_account_name"]},
        {"worker_url", entry["worker_url"]},
        {"webhook_url", deployed ? Json(worker + "/webhook") : Json(nullptr)},
        {"worker_version", entry["worker_version"]},
        {"latest_worker_version", latestWorkerVersion(tx)},
        {"deployed_at", entry["deployed_at"]},
        {"resource_ids", entry["resource_ids"]},
        {"last_run", kvOrNull(tx, id, "last_run")},
        {"switching", kvOrNull(tx, id, "switching")},
    };
}

namespace {

Json lineAccounts(Tx &tx, std::int64_t userId)
{
    const auto row = tx.one("SELECT max_line_accounts, "
                            "(SELECT COUNT(*) FROM workspaces WHERE owner_id = users.id) AS owned "
                            "FROM users WHERE id = ?",
                            {userId});
    if (!row)
        throw ApiError(401, "session", "登入已失效，請重新登入");
    const std::int64_t owned = row->integer("owned");
    const std::int64_t max = row->integer("max_line_accounts");
    return {{"used", owned}, {"max", max}, {"can_add", owned < max}};
}

// GET: the chosen workspace, the caller's role in it, whether Cloudflare can
// be connected (meta "cf.ready" set to "0" says no) and the LINE account counts.
// With several shops and none named, "workspace" and "role" are null.
Json workspace(AccountRequest &req)
{
    return req.db.read([&](Tx &tx) {
        const auto row = chosenMembership(tx, req);
        return Json{
            {"workspace", row ? workspaceRecord(tx, req.config, *row) : Json(nullptr)},
            {"role", row ? Json(row->text("role")) : Json(nullptr)},
            {"cf_ready", tx.meta("cf.ready").value_or("1") != "0"},
            {"line_accounts", lineAccounts(tx, req.user().userId)},
        };
    });
}

// POST "shop_name", "timezone": renames the shop (owner and manager only).
Json workspaceSave(AccountRequest &req)
{
    const std::string name = validShopName(req);
    const std::string timezone = validTimezone(req);
    return req.db.write([&](Tx &tx) {
        const auto row = chosenMembership(tx, req);
        if (!row)
            throw ApiError(400, "no_workspace", "請先選擇店家");
        const std::string role = row->text("role");
        if (role != "owner" && role != "manager")
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        const std::int64_t id = row->integer("id");
        tx.run("UPDATE workspaces SET shop_name = ?, timezone = ? WHERE id = ?",
               {name, timezone, id});
        const auto fresh = membership(tx, req.user().userId, id);
        return Json{{"workspace", workspaceRecord(tx, req.config, *fresh)}};
    });
}

}  // namespace

void addWorkspaceRoutes(Server &server)
{
    server.account("workspace", Method::Get, Access::Session, workspace);
    server.account("workspace_save", Method::Post, Access::Session, workspaceSave);
}

}  // namespace standin
