// The waitlist of a shop's Worker: customers waiting for a place on a full
// day, kept in kv "waitlist" (a list of entries with ids). GET lists them by
// day and then in the order they came ("status" narrows to one status);
// DELETE cancels one (it stays, "cancelled"); POST ".../notify" looks up the
// free times of the entry's service on its day and, when there are any,
// marks the entry notified and answers them.
//
// kv "switches": "waitlist" from 400 fails these routes.
#include "booking_shared.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <ctime>

namespace standin {

namespace {

constexpr const char *kWaitlistKey = "waitlist";
constexpr const char *kNoWaitlistEntry = "找不到這筆候補";

// These routes' refusal says only that.

std::optional<std::int64_t> dayStartOf(const std::string &date)
{
    int y = 0, m = 0, d = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return std::int64_t(timegm(&tm)) - kTaipei;
}

Json *entryIn(Json &list, std::int64_t id)
{
    for (Json &e : list)
        if (e.is_object() && e.value("id", std::int64_t(0)) == id)
            return &e;
    throw ApiError(404, "not_found", "找不到這筆候補");
}

Json storedWaitlist(Tx &tx, std::int64_t workspaceId)
{
    const auto list = tx.kvGet(workspaceId, kWaitlistKey);
    return list && list->is_array() ? *list : Json::array();
}

Json listWaitlist(WorkerRequest &req)
{
    const std::string status = req.optText("status");
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, kWaitlistKey, kForbidden);
        std::vector<Json> items;
        for (const Json &e : storedWaitlist(tx, req.workspaceId))
            if (e.is_object() && (status.empty() || e.value("status", "") == status))
                items.push_back(e);
        std::stable_sort(items.begin(), items.end(), [](const Json &a, const Json &b) {
            const std::string da = a.value("date", ""), db = b.value("date", "");
            if (da != db)
                return da < db;
            return a.value("created_at", std::int64_t(0)) < b.value("created_at", std::int64_t(0));
        });
        return Json{{"items", items}};
    });
}

Json cancelEntry(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoWaitlistEntry);
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, kWaitlistKey, kForbidden);
        Json list = storedWaitlist(tx, req.workspaceId);
        Json *e = entryIn(list, id);
        (*e)["status"] = "cancelled";
        tx.kvPut(req.workspaceId, kWaitlistKey, list, req.now);
        return Json::object();
    });
}

Json notifyEntry(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoWaitlistEntry);
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, kWaitlistKey, kForbidden);
        Json list = storedWaitlist(tx, req.workspaceId);
        Json *e = entryIn(list, id);
        const std::vector<std::string> times =
            freeTimesOn(tx, req.workspaceId, e->value("service_id", std::int64_t(0)), e->value("date", ""), req.now);
        Json slots = Json::array();
        for (const std::string &t : times)
            slots.push_back({{"time", t}});
        if (times.empty())
            return Json{{"sent", false}, {"slots", slots}};
        (*e)["status"] = "notified";
        (*e)["notified_at"] = req.now;
        tx.kvPut(req.workspaceId, kWaitlistKey, list, req.now);
        return Json{{"sent", true}, {"slots", slots}};
    });
}

struct SeedEntry {
    int day;  // from today, Taipei
    std::int64_t serviceId;
    const char *service;
    const char *variant;
    const char *addon;  // nullptr: none
    std::int64_t resourceId;  // 0: any designer
    const char *resource;
    const char *status;
    std::int64_t customerId;  // 0: not in the register
    const char *name;
    const char *display;
};

// Two a day over ten days, every status among them; past days hold the
// entries that ended (booked, expired), the coming ones those still open.
constexpr SeedEntry kEntries[] = {
    {-2, 1, "女生剪髮", "長髮", nullptr, 1, "林小安", "booked", 0, "郭雅雯", "雅雯"},
    {-2, 2, "染髮", "單色", "深層護髮", 0, "", "expired", 0, "", "Momo 🌸"},
    {-1, 3, "燙髮", "", nullptr, 2, "陳阿凱", "expired", 0, "蔡孟潔", ""},
    {-1, 1, "女生剪髮", "短髮", nullptr, 0, "", "booked", 0, "許書豪", "阿豪"},
    {0, 1, "女生剪髮", "短髮", "造型吹整", 1, "林小安", "notified", 0, "李佳蓉", "佳蓉 Rong"},
    {0, 4, "頭皮養護", "", nullptr, 0, "", "waiting", 0, "周柏翰", ""},
    {1, 2, "染髮", "漂染", "深層護髮", 3, "王詩涵", "waiting", 0, "陳怡安", "怡安"},
    {1, 1, "女生剪髮", "長髮", nullptr, 0, "", "waiting", 0, "", "小魚"},
    {2, 3, "燙髮", "", "頭皮按摩", 2, "陳阿凱", "notified", 0, "林思妤", "思妤"},
    {2, 1, "女生剪髮", "短髮", nullptr, 1, "林小安", "cancelled", 0, "黃子軒", ""},
    {3, 5, "髮質諮詢", "", nullptr, 0, "", "waiting", 0, "吳欣怡", "Cindy"},
    {3, 2, "染髮", "單色", nullptr, 3, "王詩涵", "waiting", 0, "張家瑜", ""},
    {4, 1, "女生剪髮", "長髮", "造型吹整", 0, "", "notified", 0, "鄭宇婷", "宇婷"},
    {4, 3, "燙髮", "", nullptr, 1, "林小安", "cancelled", 0, "", ""},
    {5, 1, "女生剪髮", "短髮", nullptr, 2, "陳阿凱", "waiting", 0, "賴冠宇", "Kuan"},
    {5, 2, "染髮", "漂染", nullptr, 0, "", "waiting", 0, "謝佩珊", "佩珊"},
    {6, 4, "頭皮養護", "", "頭皮按摩", 0, "", "waiting", 0, "洪詩婷", ""},
    {6, 1, "女生剪髮", "長髮", nullptr, 3, "王詩涵", "cancelled", 0, "曾柏勳", "柏勳"},
    {7, 3, "燙髮", "", nullptr, 0, "", "waiting", 0, "劉品妍", "品妍"},
    {7, 1, "女生剪髮", "短髮", nullptr, 1, "林小安", "notified", 0, "彭志明", ""},
};

}  // namespace

void addWaitlistRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/waitlist", listWaitlist);
    server.worker(Method::Delete, "/v1/waitlist/(\\d+)", cancelEntry);
    server.worker(Method::Post, "/v1/waitlist/(\\d+)/notify", notifyEntry);
}

void seedSalonWaitlist(Tx &tx, std::int64_t workspaceId, std::int64_t now, const std::set<std::string> &shut)
{
    // Reminders a day and two hours before, with the message's variables;
    // bookings complete themselves three hours after their end; the review
    // invitation leads to a made-up address.
    Json settings = shopSettings(tx, workspaceId);
    Json &booking = settings["booking"];
    booking["reminder_hours"] = Json::array({24, 2});
    booking["reminder_message"] = "{顧客名} 您好，提醒您 {時間} 在{店名}預約了「{服務}」，期待您的光臨！";
    booking["auto_complete_hours"] = 3;
    settings["review"] = {{"enabled", true},
                          {"url", "https://reviews.example.com/morning-salon"},
                          {"delay_hours", 2},
                          {"message", "{顧客名}，謝謝您今天來{店名}！如果喜歡這次的{服務}，歡迎留下評價 🙏"},
                          {"only_first_visit", false}};
    tx.kvPut(workspaceId, "settings", settings, now);

    const std::int64_t today = (now + kTaipei) - (now + kTaipei) % kDay;
    Json list = Json::array();
    std::int64_t id = 1;
    for (const SeedEntry &s : kEntries) {
        // Nobody waits for a day the shop is shut (the week's day off
        // falls a week on every Thursday).
        std::int64_t day = today + s.day * kDay;
        for (int i = 0; s.day != 0 && i < 7 && shut.count(utcDate(day)); ++i)
            day += kDay;
        // Registered a couple of days before the day, never later than now.
        const std::int64_t created =
            std::min(today - kTaipei + (s.day - 2) * kDay + 9 * 3600 + id * 600, now - 3600 - id * 60);
        Json e = {{"id", id},
                  {"service_id", s.serviceId},
                  {"service_name", s.service},
                  {"variant_name", s.variant},
                  {"addon_names", s.addon ? Json::array({s.addon}) : Json::array()},
                  {"resource_id", s.resourceId ? Json(s.resourceId) : Json()},
                  {"resource_name", s.resource},
                  {"date", utcDate(day)},
                  {"status", s.status},
                  {"customer_id", s.customerId ? Json(s.customerId) : Json()},
                  {"customer_name", s.name},
                  {"display_name", s.display},
                  {"created_at", created}};
        const std::string status = s.status;
        if (status == "notified" || status == "booked" || status == "expired")
            e["notified_at"] = created + 5400;
        list.push_back(e);
        ++id;
    }
    tx.kvPut(workspaceId, kWaitlistKey, list, now);
}

void shiftWaitlistDates(Tx &tx, std::int64_t shift, std::int64_t now)
{
    for (const Row &shop : tx.all("SELECT workspace_id FROM kv WHERE name = 'waitlist'")) {
        const std::int64_t id = shop.integer("workspace_id");
        Json list = storedWaitlist(tx, id);
        for (Json &e : list) {
            if (!e.is_object() || !e.contains("date") || !e["date"].is_string())
                continue;
            if (const auto start = dayStartOf(e["date"].get<std::string>()))
                e["date"] = utcDate(*start + shift + kTaipei);
            for (const char *key : {"created_at", "notified_at"})
                if (e.contains(key) && e[key].is_number_integer())
                    e[key] = e[key].get<std::int64_t>() + shift;
        }
        tx.kvPut(id, kWaitlistKey, list, now);
    }
}

}  // namespace standin
