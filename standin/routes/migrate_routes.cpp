// The full backup, the restore and the move of a shop's Worker to another
// Cloudflare account, as the old and the new Worker answer them. Both Workers
// of a shop read the same stored data here, so a restore only counts what it
// was sent; what matters to the console is the order of the requests, the
// key exchange, the LINE webhook and the retirement of the old address.
//
// Faults for tests, per shop and taken once: kv "migrate_faults" maps a kind
// ("backup", "begin", "export", "import", "restore", "retire", "unretire",
// and the account routes "deploy_start", "switch_done", "switch_cancel") to
// "refuse" (a refusal, nothing done), "timeout" (done, then a 504 as a
// gateway gives after a time-out), "expired" (import only: the key exchange
// is answered as expired) or "line_test" (import only: LINE's webhook test fails).
//
// Backups: a restore keeps each section it was sent (kv "backup_store":
// per section its "counts" and "data"), all of them in one transaction or,
// when one section's data cannot be read, none; the backup answers them in
// place of the demo shop's. kv "switches" "backup" plays other Workers:
// "old" (0.6.9, no backup routes: 404 "not_found"), "bad_doc" (an answer
// without a proper document) or a number of milliseconds to hold both
// answers back.
#include "account.h"
#include "crypto.h"
#include "line.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace standin {

namespace {

constexpr std::int64_t kKeyLifetime = 10 * 60;

void refuseOrGo(const std::string &fault)
{
    if (fault == "refuse")
        throw ApiError(503, "unavailable", "雲端客服暫時無法處理，請稍後再試");
}

[[noreturn]] void timedOut()
{
    throw ApiError(504, "timeout", "雲端客服回應逾時");
}

std::string faultOf(WorkerRequest &req, const char *kind)
{
    return req.db.write([&](Tx &tx) { return takeFault(tx, req.workspaceId, kind); });
}

// What a shop holds, as a backup counts it.
Json demoCounts(bool full)
{
    Json counts = {
        {"settings", {{"config", 1}}},
        {"knowledge", {{"kb_docs", 12}, {"faqs", 8}, {"ai_misses", 3}}},
        {"replies", {{"canned_replies", 15}}},
        {"richmenu", {{"rich_menu_groups", 2}, {"rich_menus", 3}}},
        {"booking", {{"services", 9}, {"resources", 4}, {"schedules", 7}, {"closures", 2}, {"bookings", 186}}},
        {"customers", {{"customers", 128}, {"contacts", 342}}},
    };
    if (full)
        counts["history"] = {{"conversations", 42}, {"messages", 1873}, {"broadcasts", 6}};
    return counts;
}

Json demoData(const std::string &shopName, bool full)
{
    Json data = {
        {"settings", {{"shop_name", shopName}, {"timezone", "Asia/Taipei"}, {"ai", {{"enabled", true}}}}},
        {"knowledge",
         {{"kb_docs",
           Json::array({{{"id", 1}, {"title", "營業時間與交通"}, {"body", "週二至週日 10:00–20:00，捷運中山站 3 號出口步行 5 分鐘。"}},
                        {{"id", 2}, {"title", "價目表"}, {"body", "剪髮 600 元起，染髮 1,800 元起。"}}})}}},
        {"replies",
         {{"canned_replies", Json::array({{{"shortcut", "/hi"}, {"text", "您好，這裡是" + shopName + "，很高興為您服務！"}}})}}},
        {"richmenu", {{"rich_menu_groups", Json::array({{{"name", "主選單"}}})}}},
        {"booking",
         {{"services", Json::array({{{"name", "剪髮"}, {"price", 600}, {"minutes", 60}},
                                    {{"name", "染髮"}, {"price", 1800}, {"minutes", 120}}})}}},
        {"customers", {{"customers", Json::array({{{"name", "陳小姐"}, {"phone", "0912-345-678"}}})}}},
    };
    if (full)
        data["history"] = {{"conversations", Json::array({{{"id", 1}, {"name", "王先生"}, {"messages", 12}}})}};
    return data;
}

// The backup switch of a shop (see the top of the file), after an answer
// held back when it is a number.
Json backupSwitch(WorkerRequest &req)
{
    const Json value = req.db.read([&](Tx &tx) {
        const auto stored = tx.kvGet(req.workspaceId, "switches");
        return stored && stored->is_object() ? stored->value("backup", Json()) : Json();
    });
    if (value.is_number_integer())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, 60000)));
    if (value == Json("old"))
        throw ApiError(404, "not_found", "找不到這個功能");
    return value;
}

// GET "full": the shop's backup document; "full" 1 adds "history".
Json backup(WorkerRequest &req)
{
    if (backupSwitch(req) == Json("bad_doc"))
        return {{"backup", {{"format", "other"}, {"sections", Json::array()}}}};
    const std::string fault = faultOf(req, "backup");
    refuseOrGo(fault);
    const bool full = req.optText("full") == "1";
    const auto shop = req.db.read([&](Tx &tx) {
        return tx.one("SELECT shop_name, worker_version FROM workspaces WHERE id = ?", {req.workspaceId});
    });
    const Json stored = req.db.read([&](Tx &tx) {
        const auto kept = tx.kvGet(req.workspaceId, "backup_store");
        return kept && kept->is_object() ? *kept : Json::object();
    });
    const std::string shopName = shop ? shop->text("shop_name") : std::string();
    Json sections = Json::array({"settings", "knowledge", "replies", "richmenu", "booking", "customers"});
    if (full)
        sections.push_back("history");
    Json doc = {
        {"format", "ravosk-backup"},
        {"version", 1},
        {"created_at", req.now},
        {"shop_name", shopName},
        {"worker_version", shop ? shop->text("worker_version") : std::string()},
        {"workspace", std::to_string(req.workspaceId)},
        {"sections", sections},
        {"counts", demoCounts(full)},
        {"data", demoData(shopName, full)},
    };
    for (const auto &[key, kept] : stored.items()) {
        doc["counts"][key] = kept.value("counts", Json::object());
        doc["data"][key] = kept.value("data", Json::object());
    }
    if (fault == "timeout")
        timedOut();
    return {{"backup", doc}};
}

// POST on the new Worker: a key pair for the exchange; the public half.
Json begin(WorkerRequest &req)
{
    const std::string fault = faultOf(req, "begin");
    refuseOrGo(fault);
    const std::string kid = "mk_" + crypto::toHex(crypto::randomBytes(8));
    const Json key = {{"kid", kid}, {"gen", req.generation}, {"expires_at", req.now + kKeyLifetime}};
    req.db.write([&](Tx &tx) { tx.kvPut(req.workspaceId, "migrate_key", key, req.now); });
    if (fault == "timeout")
        timedOut();
    return {{"public_key",
             {{"kid", kid},
              {"alg", "ECDH-ES+A256KW"},
              {"x", crypto::base64url(crypto::randomBytes(32))},
              {"expires_at", req.now + kKeyLifetime}}}};
}

// POST "public_key" on the old Worker: its secrets sealed for that key.
Json exportSecrets(WorkerRequest &req)
{
    const auto key = req.body.find("public_key");
    if (key == req.body.end() || !key->is_object() || !key->value("kid", Json()).is_string())
        throw ApiError(400, "bad_request", "欄位「public_key」缺少或格式錯誤", {{"field", "public_key"}});
    const std::string fault = faultOf(req, "export");
    refuseOrGo(fault);
    const std::string kid = (*key)["kid"].get<std::string>();
    const std::string sealed = crypto::base64url(crypto::sha256("sealed:" + kid + ":" + req.config.secret));
    if (fault == "timeout")
        timedOut();
    return {{"bundle", {{"kid", kid}, {"sealed", sealed}, {"created_at", req.now}}}};
}

// The key names a shop's secrets carry: the LINE channel when connected and
// the AI providers' keys (kv "migrate_secrets" {"ai_keys": [...]} sets them).
Json importedKeys(Tx &tx, std::int64_t workspaceId, bool lineConfigured)
{
    Json keys = Json::array();
    if (lineConfigured) {
        keys.push_back("line_channel_secret");
        keys.push_back("line_channel_access_token");
    }
    const auto secrets = tx.kvGet(workspaceId, "migrate_secrets");
    if (secrets && secrets->is_object() && secrets->contains("ai_keys") && (*secrets)["ai_keys"].is_array()) {
        for (const Json &k : (*secrets)["ai_keys"])
            keys.push_back(k);
    } else {
        keys.push_back("ai_key_openai");
    }
    return keys;
}

// POST "bundle" on the new Worker: opens it with the key of the exchange,
// takes the secrets and points LINE's webhook at itself, then tests it.
Json importSecrets(WorkerRequest &req)
{
    const auto bundle = req.body.find("bundle");
    if (bundle == req.body.end() || !bundle->is_object())
        throw ApiError(400, "bad_request", "欄位「bundle」缺少或格式錯誤", {{"field", "bundle"}});
    const std::string fault = faultOf(req, "import");
    refuseOrGo(fault);
    const std::string kid = bundle->value("kid", Json("")).is_string() ? bundle->value("kid", std::string()) : "";
    const std::string own = workerUrl(req.config, req.workspaceId, req.generation) + "/webhook";
    Json reply = req.db.write([&](Tx &tx) {
        const auto key = tx.kvGet(req.workspaceId, "migrate_key");
        const bool fresh = key && key->is_object() && key->value("kid", std::string()) == kid &&
                           key->value("gen", std::int64_t{0}) == req.generation &&
                           key->value("expires_at", std::int64_t{0}) >= req.now;
        if (fault == "expired" || !fresh)
            throw ApiError(409, "migrate_expired", "加密通道已過期，請重新建立");
        const std::string expected =
            crypto::base64url(crypto::sha256("sealed:" + kid + ":" + req.config.secret));
        if (bundle->value("sealed", Json("")) != Json(expected))
            throw ApiError(422, "migrate_decrypt", "無法解開搬移資料");
        // One key, one import.
        tx.run("DELETE FROM kv WHERE workspace_id = ? AND name = 'migrate_key'", {req.workspaceId});
        const bool configured =
            pointLineWebhook(tx, req.workspaceId, shopNameOf(tx, req.workspaceId), own, own, req.now);
        Json line = {{"configured", configured}, {"webhook_set", configured}, {"test_ok", configured}};
        if (configured && fault == "line_test") {
            line["test_ok"] = false;
            line["detail"] = "LINE 回應 404：Webhook 網址尚未生效";
        }
        return Json{{"imported", importedKeys(tx, req.workspaceId, configured)}, {"line", line}};
    });
    if (fault == "timeout")
        timedOut();
    return reply;
}

// POST "backup", "sections" on the new Worker: what it restored, per section.
Json restore(WorkerRequest &req)
{
    const auto doc = req.body.find("backup");
    if (doc == req.body.end() || !doc->is_object() || doc->value("format", Json()) != Json("ravosk-backup"))
        throw ApiError(400, "bad_backup", "這不是Velmora的備份檔");
    const auto wanted = req.body.find("sections");
    if (wanted == req.body.end() || !wanted->is_array())
        throw ApiError(400, "bad_request", "欄位「sections」缺少或格式錯誤", {{"field", "sections"}});
    backupSwitch(req);
    const std::string fault = faultOf(req, "restore");
    refuseOrGo(fault);
    const Json counts = doc->value("counts", Json::object());
    const Json data = doc->value("data", Json::object());
    // Every section is read before anything is written.
    Json restored = Json::object();
    Json kept = Json::object();
    for (const Json &section : *wanted) {
        if (!section.is_string())
            continue;
        const std::string key = section.get<std::string>();
        const Json sectionData = data.is_object() ? data.value(key, Json::object()) : Json::object();
        if (!sectionData.is_object())
            throw ApiError(400, "bad_backup", "備份檔裡「" + key + "」的資料無法讀取，沒有還原任何項目",
                           {{"section", key}});
        const Json sectionCounts = counts.is_object() && counts.contains(key) && counts[key].is_object()
            ? counts[key]
            : Json::object();
        restored[key] = sectionCounts;
        kept[key] = {{"counts", sectionCounts}, {"data", sectionData}};
    }
    req.db.write([&](Tx &tx) {
        const auto before = tx.kvGet(req.workspaceId, "backup_store");
        Json store = before && before->is_object() ? *before : Json::object();
        for (const auto &[key, value] : kept.items())
            store[key] = value;
        tx.kvPut(req.workspaceId, "backup_store", store, req.now);
    });
    if (fault == "timeout")
        timedOut();
    return {{"restored", restored}};
}

// POST "to" on the old Worker: stops serving; every later request but the
// undo is answered 410 "retired".
Json retire(WorkerRequest &req)
{
    const std::string to = req.optText("to");
    const std::string fault = faultOf(req, "retire");
    refuseOrGo(fault);
    req.db.write([&](Tx &tx) {
        tx.run("UPDATE workspaces SET retired_json = ? WHERE id = ?",
               {Json{{"gen", req.generation}, {"worker_url", to}}.dump(), req.workspaceId});
    });
    if (fault == "timeout")
        timedOut();
    return Json::object();
}

// DELETE on the old Worker: serves again and takes LINE's webhook back.
// Fine when it was never retired.
Json unretire(WorkerRequest &req)
{
    const std::string fault = faultOf(req, "unretire");
    refuseOrGo(fault);
    const std::string own = workerUrl(req.config, req.workspaceId, req.generation) + "/webhook";
    req.db.write([&](Tx &tx) {
        const auto row = tx.one("SELECT retired_json FROM workspaces WHERE id = ?", {req.workspaceId});
        if (row && !row->isNull("retired_json")) {
            const Json info = Json::parse(row->text("retired_json"), nullptr, false);
            if (info.is_object() && info.value("gen", std::int64_t{0}) == req.generation)
                tx.run("UPDATE workspaces SET retired_json = NULL WHERE id = ?", {req.workspaceId});
        }
        pointLineWebhook(tx, req.workspaceId, shopNameOf(tx, req.workspaceId), own, own, req.now);
    });
    if (fault == "timeout")
        timedOut();
    return Json::object();
}

}  // namespace

std::string takeFault(Tx &tx, std::int64_t workspaceId, const std::string &kind)
{
    auto faults = tx.kvGet(workspaceId, "migrate_faults");
    if (!faults || !faults->is_object())
        return {};
    const auto it = faults->find(kind);
    if (it == faults->end() || !it->is_string())
        return {};
    const std::string fault = it->get<std::string>();
    faults->erase(kind);
    tx.kvPut(workspaceId, "migrate_faults", *faults, 0);
    return fault;
}

void addMigrateRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/backup", backup);
    server.worker(Method::Post, "/v1/backup/restore", restore);
    server.worker(Method::Post, "/v1/migrate/begin", begin);
    server.worker(Method::Post, "/v1/migrate/export", exportSecrets);
    server.worker(Method::Post, "/v1/migrate/import", importSecrets);
    server.worker(Method::Post, "/v1/migrate/retire", retire);
    server.worker(Method::Delete, "/v1/migrate/retire", unretire);
}

}  // namespace standin
