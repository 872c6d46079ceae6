// The store settings' side: the opening-hours preview the AI sees
// ("/v1/ai/hours-preview") and the demo salon's shop profile, automatic
// replies, skip keywords, notification and inbox settings.
// kv "hours_preview" {"configured", "text"} replaces the made-up preview;
// kv "switches" "hours_preview": 404 answers "not_found" as a Worker without
// the preview would, any other status from 400 fails with it.
// Every PUT "/v1/settings" body is kept, newest last, in kv "settings_puts"
// (the last 20), so tests can read what the console sent.
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <ctime>

namespace standin {

namespace {


// Fourteen days from today in Taipei: closed on Mondays, the rest 10:00–20:00.
std::string madeUpPreview(std::int64_t now)
{
    static const char *const weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    std::string text;
    for (int i = 0; i < 14; ++i) {
        const std::time_t t = static_cast<std::time_t>(now + kTaipei + i * kDay);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[16];
        std::snprintf(date, sizeof date, "%d/%d", tm.tm_mon + 1, tm.tm_mday);
        std::string line = std::string(date) + "（" + weekdays[tm.tm_wday] + "）";
        if (i == 0)
            line += "今天 ";
        line += tm.tm_wday == 1 ? "店休" : "10:00–20:00";
        text += line + "\n";
    }
    return text;
}

bool hasShopHours(Tx &tx, std::int64_t workspaceId)
{
    const auto schedules = tx.kvGet(workspaceId, "schedules");
    if (!schedules || !schedules->is_array())
        return false;
    for (const Json &s : *schedules) {
        if (s.is_object() && s.value("owner_type", "") == "shop" && s.contains("items") && s["items"].is_array()
            && !s["items"].empty())
            return true;
    }
    return false;
}

}  // namespace

void logSettingsPut(Tx &tx, std::int64_t workspaceId, const Json &body, std::int64_t now)
{
    Json log = Json::array();
    if (const auto stored = tx.kvGet(workspaceId, "settings_puts"); stored && stored->is_array())
        log = *stored;
    log.push_back(body);
    while (log.size() > 20)
        log.erase(log.begin());
    tx.kvPut(workspaceId, "settings_puts", log, now);
}

void addStoreRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/ai/hours-preview", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            if (const auto status = routeSwitch(tx, req.workspaceId, "hours_preview")) {
                if (*status == 404)
                    throw ApiError(404, "not_found", "找不到這個功能");
                throw ApiError(*status, "server", "伺服器發生錯誤");
            }
            if (const auto stored = tx.kvGet(req.workspaceId, "hours_preview"); stored && stored->is_object())
                return *stored;
            if (!hasShopHours(tx, req.workspaceId))
                return Json{{"configured", false}, {"text", ""}};
            return Json{{"configured", true}, {"text", madeUpPreview(req.now)}};
        });
    });
}

void seedStoreDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    const Json store = {
        {"shop",
         {{"name", "晨光美學沙龍"},
          {"phone", "02-2715-3388"},
          {"address", "台北市大安區忠孝東路四段 181 巷 12 號 2 樓"},
          // No map link: the canned replies' "{地圖}" stays empty in the demo.
          {"map_url", ""},
          {"visible", {{"name", true}, {"phone", true}, {"address", true}, {"map_url", true}, {"hours", true}}}}},
        {"auto_reply",
         {{"enabled", true},
          {"greeting", "歡迎加入晨光美學沙龍！想預約剪髮、染燙或頭皮養護，直接傳訊息給我們就可以囉 ✨"},
          {"handoff_message", "好的，已經幫你轉給店內同仁，請稍候，我們會盡快回覆你。"},
          {"fallback_message", "這個問題我先請店內同仁確認，稍後回覆你，謝謝耐心等候！"},
          {"skip_keywords", Json::array({"抽獎", "會員卡", "集點"})}}},
        {"notify",
         {{"handoff_user_ids", ""}, {"booking_user_ids", ""}, {"notify_resource", true}, {"ai_alert", true}}},
        {"inbox", {{"auto_close_hours", 12}, {"auto_close_notice", true}}},
    };
    tx.kvPut(workspaceId, "settings", mergeSettings(shopSettings(tx, workspaceId), store), now);
}

}  // namespace standin
