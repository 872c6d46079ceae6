// The shop's canned replies, kept whole in kv "canned_replies"
// ({"next_id", "items": [...], "keys": {request key: id}}), and the template
// render that fills their variables for one conversation's customer.
// kv "switches": "canned" from 400 fails the list and the writes,
// "canned_render" the render; "canned_list_delay_ms" holds each list answer
// that long (for loads that overlap a save).
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

namespace standin {

namespace {

// Serves a shop's canned replies (list, create, update, delete) and fills a reply's placeholders
// for one conversation. Every reply handler loads the single kv document through storedReplies,
// changes it in memory and writes it back whole with kvPut inside one write transaction, so each
// change rewrites the entire list. The render reads the conversation's display name and bookings
// JSON, the shop settings with the canned_shop document as fallback, and the current time. It then
// replaces each placeholder and reports the ones that came out empty. seedCannedDemo overwrites
// both documents with fixed demo data.
constexpr const char *kCannedKey = "canned_replies";
// Phone, address and map link of a shop for templates, when its settings
// document carries none.
constexpr const char *kContactKey = "canned_shop";

// Loads the document and repairs its shape. A missing or non-object document becomes an empty one
// whose next id is 1, and a non-array items or non-object keys is replaced by an empty one, so
// callers can index both without checks. The repaired copy is only stored when a handler writes it
// back.
Json storedReplies(Tx &tx, std::int64_t workspaceId)
{
    auto doc = tx.kvGet(workspaceId, kCannedKey);
    if (!doc || !doc->is_object())
        doc = Json{{"next_id", 1}, {"items", Json::array()}, {"keys", Json::object()}};
    if (!(*doc)["items"].is_array())
        (*doc)["items"] = Json::array();
    if (!(*doc)["keys"].is_object())
        (*doc)["keys"] = Json::object();
    return *doc;
}

// Strips spaces, tabs, CR and LF from both ends, e.g. " /hours " gives "/hours"; an all-blank text
// gives an empty string instead of reaching substr with npos.
std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The fields a write may set, checked as the console checks them.
Json fieldsOf(const Json &body)
{
    // A missing or non-string field reads as empty, so a numeric title counts as absent and trips
    // the required check below.
    const auto field = [&](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? trimmed(it->get<std::string>()) : std::string{};
    };
    // All four keys are always present, so an update that copies this object rewrites every one of
    // them and clears shortcut or category when they are not sent.
    Json out{{"title", field("title")}, {"text", field("text")}, {"shortcut", field("shortcut")},
             {"category", field("category")}};
    if (out["title"].get<std::string>().empty() || out["text"].get<std::string>().empty())
        throw ApiError(400, "bad_request", "標題與內容都需要填寫");
    // A slash and then 1 to 20 lowercase letters, digits, - or _: "/hours" passes, while "/Hours",
    // "hours" and a 21-character tail are refused. An empty shortcut means none and skips the
    // pattern.
    static const std::regex pattern("^/[a-z0-9_-]{1,20}$");
    const std::string shortcut = out["shortcut"];
    if (!shortcut.empty() && !std::regex_match(shortcut, pattern))
        throw ApiError(400, "bad_shortcut", "快捷指令只能用英文小寫、數字、- 或 _");
    return out;
}

// Throws 409 when another reply already uses the shortcut. exceptId skips the reply being edited;
// creation passes 0, and ids handed out here start at 1. An empty shortcut never conflicts, so any
// number of replies may have none.
void refuseTakenShortcut(const Json &doc, const Json &fields, std::int64_t exceptId)
{
    const std::string shortcut = fields["shortcut"];
    if (shortcut.empty())
        return;
    for (const auto &item : doc["items"])
        if (item.value("id", std::int64_t{0}) != exceptId && item.value("shortcut", std::string{}) == shortcut)
            throw ApiError(409, "shortcut_taken", "快捷指令已被其他罐頭回覆使用");
}

constexpr const char *kNoCannedReply = "找不到這則罐頭回覆";

std::string field(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// A Unix instant as a Taipei date (and time).
std::string taipei(std::int64_t at, bool withTime)
{
    // Indexed by tm_wday, where 0 is Sunday.
    static const char *weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    // Adding eight hours and formatting as UTC gives Taipei time without touching the host's time
    // zone setting. With time it gives month/day, weekday and hour:minute, e.g. 0 gives
    // "1/1（四）08:00"; without, it gives year/month/day, e.g. 0 gives "1970/1/1".
    const std::time_t t = static_cast<std::time_t>(at + 8 * 3600);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    if (withTime)
        std::snprintf(buf, sizeof buf, "%d/%d（%s）%02d:%02d", tm.tm_mon + 1, tm.tm_mday, weekdays[tm.tm_wday],
                      tm.tm_hour, tm.tm_min);
    else
        std::snprintf(buf, sizeof buf, "%d/%d/%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

// Fills the body's "text" for the conversation named by "conversation_id" and answers the filled
// text with "missing", the placeholders that occurred but had no value. Both body fields are
// checked before the read opens, and a conversation outside the caller's workspace gives 404.
Json render(WorkerRequest &req)
{
    const auto textIt = req.body.find("text");
    if (textIt == req.body.end() || !textIt->is_string())
        throw ApiError(400, "bad_request", "缺少要代入的內容");
    const auto convIt = req.body.find("conversation_id");
    if (convIt == req.body.end() || !convIt->is_number_integer())
        throw ApiError(400, "bad_request", "缺少對話編號");
    std::string text = *textIt;
    const std::int64_t conversationId = *convIt;
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "canned_render");
        const auto conv = tx.one("SELECT display_name, bookings FROM conversations WHERE id = ? AND workspace_id = ?",
                                 {conversationId, req.workspaceId});
        if (!conv)
            throw ApiError(404, "not_found", "找不到這則對話");
        const Json settings = shopSettings(tx, req.workspaceId);
        const Json shop = settings.contains("shop") && settings["shop"].is_object() ? settings["shop"] : Json::object();
        const auto contactDoc = tx.kvGet(req.workspaceId, kContactKey);
        const Json contact = contactDoc && contactDoc->is_object() ? *contactDoc : Json::object();
        // A shop field comes from the settings' "shop" object when it is non-empty there,
        // otherwise from the canned_shop document, otherwise it is empty.
        const auto shopField = [&](const char *key) {
            const std::string own = field(shop, key);
            return own.empty() ? field(contact, key) : own;
        };
        // The customer's next booking that still stands.
        Json next;
        // Bookings are stored as JSON text; text that fails to parse gives a discarded value,
        // which is not an array, so the customer simply has no next booking.
        const Json bookings = Json::parse(conv->text("bookings"), nullptr, false);
        if (bookings.is_array())
            for (const auto &b : bookings) {
                if (!b.is_object() || !b.value("start_at", Json()).is_number_integer())
                    continue;
                const std::int64_t start = b["start_at"];
                const std::string status = field(b, "status");
                // A booking counts when it starts at or after now and is neither cancelled nor
                // no_show; any other status, including none, is kept. The earliest start wins, and
                // on equal starts the first one listed stays.
                if (start < req.now || status == "cancelled" || status == "no_show")
                    continue;
                if (next.is_null() || start < next["start_at"].get<std::int64_t>())
                    next = b;
            }
        const bool hasNext = next.is_object();
        const std::vector<std::pair<std::string, std::string>> values{
            {"{顧客名}", conv->text("display_name")},
            {"{店名}", shopField("name")},
            {"{電話}", shopField("phone")},
            {"{地址}", shopField("address")},
            {"{地圖}", shopField("map_url")},
            {"{下次預約}", hasNext ? taipei(next["start_at"], true) : std::string{}},
            {"{下次預約服務}", hasNext ? field(next, "service_name") : std::string{}},
            {"{下次預約人員}", hasNext ? field(next, "staff_name") : std::string{}},
            {"{預約代碼}", hasNext ? field(next, "code") : std::string{}},
            {"{今天}", taipei(req.now, false)},
        };
        Json missing = Json::array();
        for (const auto &[name, value] : values) {
            bool seen = false;
            // The next search starts after the inserted value, so a value that contains its own
            // placeholder is not replaced again and the loop ends. Text "{店名}{店名}" with value "A"
            // becomes "AA" after two replacements.
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
                text.replace(at, name.size(), value);
                seen = true;
            }
            // A placeholder absent from the text is never reported, even when its value is empty;
            // one that occurred with an empty value is reported once, however often it appeared.
            if (seen && value.empty())
                missing.push_back(name);
        }
        return Json{{"text", text}, {"missing", missing}};
    });
}

struct DemoReply {
    const char *title, *text, *shortcut, *category;
};

constexpr DemoReply kDemo[] = {
    {"營業時間", "{顧客名} 您好，{店名}營業時間為週二至週日 10:00–20:00，週一公休。", "/hours", "營業資訊"},
    {"店家地址", "我們在{地址}，捷運中山站 3 號出口步行約 5 分鐘。", "/address", "營業資訊"},
    {"停車資訊", "附近有嘉新停車場（步行 2 分鐘），消費滿 1,500 元可折抵 1 小時停車費。", "/parking", "營業資訊"},
    {"地圖連結", "這是{店名}的地圖，導航直接點開就可以：{地圖}", "/map", "營業資訊"},
    {"聯絡電話", "有任何問題也可以直接來電 {電話}，營業時間內都有專人接聽。", "/phone", "營業資訊"},
    {"公休與颱風假", "遇到颱風或臨時公休，我們會在 LINE 與粉專公告，已預約的顧客會另外通知。", "", "營業資訊"},
    {"預約確認", "{顧客名} 您好，已為您保留 {下次預約}，服務是「{下次預約服務}」，由 {下次預約人員} 為您服務。",
     "/confirm", "預約"},
    {"預約提醒", "提醒您明天 {下次預約} 有預約，預約代碼 {預約代碼}，期待見到您！", "/remind", "預約"},
    {"改期說明", "需要改期的話，請在預約前一天告訴我們想改的日期與時段，我們幫您重新安排。", "/reschedule", "預約"},
    {"取消規則", "預約前 24 小時內取消或未到，下次預約需先付訂金 300 元，謝謝您的體諒。", "/cancel", "預約"},
    {"線上預約", "您可以直接從選單的「線上預約」選時段，也可以告訴我想要的日期，我幫您查。", "/book", "預約"},
    {"遲到規則", "超過預約時間 15 分鐘，可能需要縮短服務內容或改約，請見諒。", "/late", "預約"},
    {"指定設計師", "想指定設計師的話，預約時備註名字即可，我們會優先安排。", "", "預約"},
    {"付款方式", "我們接受現金、信用卡、LINE Pay 與街口支付。", "/pay", "付款與優惠"},
    {"會員點數", "每消費 100 元累積 1 點，10 點可折抵 100 元，結帳時告訴櫃台即可使用。", "/points", "付款與優惠"},
    {"新客優惠", "{顧客名} 您好，第一次來店剪髮享 85 折，護髮加購再折 200 元。", "/newbie", "付款與優惠"},
    {"生日禮", "生日當月來店消費享 8 折，再送一次頭皮深層清潔。", "/birthday", "付款與優惠"},
    {"發票與統編", "需要統一編號的話，結帳前告訴我們即可開立。", "/invoice", "付款與優惠"},
    {"感謝來店", "謝謝 {顧客名} 今天的光臨！回家後如有任何問題都歡迎再問我們。", "/thanks", ""},
    {"稍候回覆", "收到您的訊息了，我們確認後馬上回覆您，請稍候。", "/wait", ""},
};

}  // namespace

// Overwrites the workspace's canned document with the demo replies: ids 1 to 20 in table order,
// sort 10, 20, … 200, next_id 21 and no request keys. Empty shortcut and category strings are
// stored as they are. It also overwrites the contact fallback document.
void seedCannedDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    Json items = Json::array();
    std::int64_t id = 1;
    for (const auto &d : kDemo) {
        items.push_back({{"id", id}, {"title", d.title}, {"text", d.text}, {"sort", id * 10},
                         {"shortcut", d.shortcut}, {"category", d.category}});
        ++id;
    }
    tx.kvPut(workspaceId, kCannedKey, Json{{"next_id", id}, {"items", items}, {"keys", Json::object()}}, now);
    // No map link, so "{地圖}" stays empty in the demo.
    tx.kvPut(workspaceId, kContactKey,
             Json{{"phone", "02-2531-8866"}, {"address", "台北市中山區南京西路 18 巷 6 號 1 樓"}}, now);
}

void addCannedRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/canned-replies", [](WorkerRequest &req) {
        const Json doc = req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "canned");
            const auto switches = tx.kvGet(req.workspaceId, "switches");
            Json out = storedReplies(tx, req.workspaceId);
            // Only the switches document sets the delay; when it is missing or not an object the
            // delay is 0.
            out["delay"] = switches && switches->is_object() ? switches->value("canned_list_delay_ms", 0) : 0;
            return out;
        });
        // The wait happens after the read transaction has returned and is capped at 10,000 ms,
        // e.g. 25000 waits 10 s; zero or negative values skip it. Only the items are answered, not
        // next_id or the request keys.
        if (const int delay = doc["delay"]; delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delay, 10000)));
        return Json{{"items", doc["items"]}};
    });
    server.worker(Method::Post, "/v1/canned-replies", [](WorkerRequest &req) {
        // The body is validated before the transaction opens, so a bad field fails without
        // touching the store.
        const Json fields = fieldsOf(req.body);
        const std::string key = req.optText("request_key");
        return req.db.write([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "canned");
            Json doc = storedReplies(tx, req.workspaceId);
            // A repeated request_key answers the id created the first time without adding or
            // checking anything. A retried save therefore makes no duplicate and does not trip the
            // shortcut check against its own earlier reply.
            if (!key.empty() && doc["keys"].contains(key))
                return Json{{"id", doc["keys"][key]}};
            refuseTakenShortcut(doc, fields, 0);
            // Ids come from next_id, which only grows here, so a deleted reply's id is not handed
            // out again; a new reply gets sort 0.
            const std::int64_t id = doc.value("next_id", std::int64_t{1});
            Json item = fields;
            item["id"] = id;
            item["sort"] = 0;
            doc["items"].push_back(item);
            doc["next_id"] = id + 1;
            if (!key.empty())
                doc["keys"][key] = id;
            tx.kvPut(req.workspaceId, kCannedKey, doc, req.now);
            return Json{{"id", id}};
        });
    });
    // Replaces the four fields of the reply with that id and keeps its id and sort; 404 when no
    // item has it. The shortcut check skips this same reply, so saving it with its own shortcut is
    // allowed.
    server.worker(Method::Put, "/v1/canned-replies/(\\d+)", [](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoCannedReply);
        const Json fields = fieldsOf(req.body);
        return req.db.write([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "canned");
            Json doc = storedReplies(tx, req.workspaceId);
            refuseTakenShortcut(doc, fields, id);
            for (auto &item : doc["items"])
                if (item.value("id", std::int64_t{0}) == id) {
                    for (const auto &[k, v] : fields.items())
                        item[k] = v;
                    tx.kvPut(req.workspaceId, kCannedKey, doc, req.now);
                    return Json::object();
                }
            throw ApiError(404, "not_found", "找不到這則罐頭回覆");
        });
    });
    // Removes the first item with that id and stores the document, or gives 404; a request key
    // that pointed at it stays in keys.
    server.worker(Method::Delete, "/v1/canned-replies/(\\d+)", [](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoCannedReply);
        return req.db.write([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "canned");
            Json doc = storedReplies(tx, req.workspaceId);
            auto &items = doc["items"];
            for (auto it = items.begin(); it != items.end(); ++it)
                if (it->value("id", std::int64_t{0}) == id) {
                    items.erase(it);
                    tx.kvPut(req.workspaceId, kCannedKey, doc, req.now);
                    return Json::object();
                }
            throw ApiError(404, "not_found", "找不到這則罐頭回覆");
        });
    });
    server.worker(Method::Post, "/v1/templates/render", render);
}

}  // namespace standin
