// "/v1/settings": the shop's settings document, kept in kv "settings".
// A PUT carries a partial document: a group that is an object on both sides
// ("ai", "booking", ...) takes the sent keys and keeps the
// others; the store groups "shop", "auto_reply", "notify" and "inbox" and any
// other key (lists such as "webhook_forwards" included) are replaced. null removes a key. The reply carries the merged document.
// kv "switches" "settings": a status from 400 makes GET and PUT fail with it;
// "settings_put" fails only the PUT; "settings_delay_ms" holds the PUT's
// answer back (after it is stored); "settings_bare": true answers the PUT
// without the merged document; "settings_get_reply": an object the GET
// answers as it stands, for replies of an odd shape.
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace standin {

namespace {

constexpr const char *kSettingsKey = "settings";

Json defaultSettings(const std::string &shopName)
{
    return {
        {"shop", {{"name", shopName}}},
        {"ai", {{"enabled", true}, {"provider", "workers_ai"}, {"model", "@cf/meta/llama-3.1-8b-instruct-fast"}}},
    };
}

Json loadSettings(Tx &tx, std::int64_t workspaceId)
{
    if (auto stored = tx.kvGet(workspaceId, kSettingsKey); stored && stored->is_object())
        return *stored;
    const auto shop = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {workspaceId});
    return defaultSettings(shop ? shop->text("shop_name") : std::string{});
}

// These routes' refusal says only that.

}  // namespace

Json mergeSettings(Json stored, const Json &patch)
{
    if (!stored.is_object())
        stored = Json::object();
    if (!patch.is_object())
        return stored;
    for (const auto &[key, value] : patch.items()) {
        if (value.is_null()) {
            stored.erase(key);
        } else if (value.is_object() && stored.contains(key) && stored[key].is_object()) {
            for (const auto &[inner, innerValue] : value.items()) {
                if (innerValue.is_null())
                    stored[key].erase(inner);
                else
                    stored[key][inner] = innerValue;
            }
        } else {
            stored[key] = value;
        }
    }
    return stored;
}

Json shopSettings(Tx &tx, std::int64_t workspaceId)
{
    return loadSettings(tx, workspaceId);
}

void addSettingsRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/settings", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, kSettingsKey, kForbidden);
            const auto switches = tx.kvGet(req.workspaceId, "switches");
            if (switches && switches->is_object() && switches->contains("settings_get_reply")
                && (*switches)["settings_get_reply"].is_object())
                return (*switches)["settings_get_reply"];
            return Json{{"settings", loadSettings(tx, req.workspaceId)}};
        });
    });
    server.worker(Method::Put, "/v1/settings", [](WorkerRequest &req) {
        std::int64_t delayMs = 0;
        Json answer = req.db.write([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, kSettingsKey, kForbidden);
            failIfSwitched(tx, req.workspaceId, "settings_put", kForbidden);
            logSettingsPut(tx, req.workspaceId, req.body, req.now);
            Json stored = loadSettings(tx, req.workspaceId);
            // The store groups are sent whole and replace what was there.
            for (const char *group : {"shop", "auto_reply", "notify", "inbox"}) {
                if (req.body.is_object() && req.body.contains(group) && req.body[group].is_object())
                    stored.erase(group);
            }
            Json merged = mergeSettings(stored, req.body);
            tx.kvPut(req.workspaceId, kSettingsKey, merged, req.now);
            const auto switches = tx.kvGet(req.workspaceId, "switches");
            if (switches && switches->is_object() && switches->contains("settings_delay_ms")
                && (*switches)["settings_delay_ms"].is_number_integer())
                delayMs = (*switches)["settings_delay_ms"].get<std::int64_t>();
            if (switches && switches->is_object() && switches->contains("settings_bare")
                && (*switches)["settings_bare"] == Json(true))
                return Json::object();
            return Json{{"settings", merged}};
        });
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(delayMs, 30000)));
        return answer;
    });
}

}  // namespace standin
