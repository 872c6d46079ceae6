// The shop's AI data: usage with its two weeks of history and the external
// providers' figures, the providers' API keys (only a hash and the last four
// letters are kept), their model lists and the model test, the knowledge
// documents and the questions the AI could not answer.
// Kept per shop in kv "kb" and "ai_misses" ({"next_id", "items"}) and
// "ai_providers" ({provider: {"hash", "last4", "updated_at", "invalid"}}).
// kv "switches": "kb", "ai_misses" or "usage" from 400 make those routes fail
// with that status; "ai_providers" 404 answers the provider routes as an old
// Worker would; "ai_test" 404 answers the model test so; "ai_test_delay_ms",
// "kb_delay_ms" and "ai_misses_delay_ms" hold the model test and the two lists
// back (the lists are read first, so they answer as they stood when asked);
// "kb_upload_drop": true stores the next upload and then drops its answer
// (once). An upload's "X-Request-Key" stores once: kv "kb_upload_keys" maps
// each key to its document, and a repeat answers that document.
#include "account.h"
#include "crypto.h"
#include "http_limits.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cctype>
#include <cmath>
#include <thread>

namespace standin {

namespace {

// Title of the knowledge document that appendToFaq collects resolved answers into. It is found by
// this title, so a renamed document no longer takes new entries.
constexpr const char *kFaqTitle = "常見問題補充";

// A stored value that is absent or not a JSON object reads as an empty object, so callers can
// index it without checks.
Json kvObject(Tx &tx, std::int64_t workspaceId, const char *name)
{
    const auto stored = tx.kvGet(workspaceId, name);
    return stored && stored->is_object() ? *stored : Json::object();
}

// Repairs the shape each list needs: a missing or non-array "items" becomes [], and a missing or
// non-integer "next_id" becomes 1. Nothing is written back here.
Json listStore(Tx &tx, std::int64_t workspaceId, const char *name)
{
    Json store = kvObject(tx, workspaceId, name);
    if (!store.contains("items") || !store["items"].is_array())
        store["items"] = Json::array();
    if (!store.contains("next_id") || !store["next_id"].is_number_integer())
        store["next_id"] = 1;
    return store;
}

// As failIfSwitched, but a route switched to 404 reads as a missing feature.
void failIfAiSwitched(Tx &tx, std::int64_t workspaceId, const char *name)
{
    // routeSwitch gives the status a switch asks for. 404 and 403 get their usual wording, and any
    // other status, 400 or 500 for example, answers with code "server".
    if (const auto status = routeSwitch(tx, workspaceId, name)) {
        if (*status == 404)
            throw ApiError(404, "not_found", "找不到這個功能");
        if (*status == 403)
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        throw ApiError(*status, "server", "伺服器發生錯誤");
    }
}

// Fallback message handed to pathId by the routes in this file.
constexpr const char *kNoAiRecord = "找不到資料";

// Counts code points. Text that is not valid UTF-8 counts its bytes instead.
std::size_t letters(const std::string &utf8)
{
    const auto decoded = text::decode(utf8);
    return decoded ? decoded->size() : utf8.size();
}

// The first `count` letters (code points) of a text.
std::string firstLetters(const std::string &utf8, std::size_t count)
{
    // Text that is not valid UTF-8 gives an empty result.
    const auto decoded = text::decode(utf8);
    if (!decoded)
        return {};
    return text::encode(std::u32string_view(*decoded).substr(0, count));
}

// Returns the last `count` code points, or the whole text when it is shorter. "abcdef" with 4
// gives "cdef", "abc" gives "abc", and invalid UTF-8 gives "".
std::string lastLetters(const std::string &utf8, std::size_t count)
{
    const auto decoded = text::decode(utf8);
    if (!decoded)
        return {};
    const std::size_t n = decoded->size();
    return text::encode(std::u32string_view(*decoded).substr(n > count ? n - count : 0));
}

// How long a switch holds an answer back (kv "switches" `name`), at most a minute.
std::int64_t delayOf(Tx &tx, std::int64_t workspaceId, const char *name)
{
    // A missing or non-integer entry means no delay. 90000 is cut to 60000, and a negative value
    // becomes 0.
    const Json switches = kvObject(tx, workspaceId, "switches");
    const auto it = switches.find(name);
    if (it == switches.end() || !it->is_number_integer())
        return 0;
    return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 60000);
}

// Callers read the delay inside their transaction and call this after the transaction returns, so
// the wait holds nothing open.
void holdBack(std::int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- usage

Json aiSettings(Tx &tx, std::int64_t workspaceId)
{
    // The "ai" part of the shop settings, or an empty object when it is missing or not an object.
    const Json settings = shopSettings(tx, workspaceId);
    return settings.contains("ai") && settings["ai"].is_object() ? settings["ai"] : Json::object();
}

// Any number counts, a fraction cut to its whole part.
std::int64_t intOfNumberOr(const Json &object, const char *key, std::int64_t fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<std::int64_t>() : fallback;
}

// A believable amount per shop and day that stays the same on every request.
double dayNeurons(std::int64_t workspaceId, std::int64_t dayNumber)
{
    // Depends only on the two arguments, so the history bars stay the same across reloads.
    const std::int64_t mix = (workspaceId * 7919 + dayNumber * 104729) % 9973;
    const bool weekend = (dayNumber + 4) % 7 >= 5;  // 1970-01-01 was a Thursday
    return std::round((weekend ? 2600.0 : 1200.0) + double(mix % 3100) + double(mix % 10) / 10.0);
}

// "a.b.c" against "x.y.z", numerically; missing parts count as 0.
bool versionBelow(const std::string &version, int major, int minor)
{
    // Compares major.minor only; any patch part is ignored.
    int a = 0;
    int b = 0;
    // Text without a leading number, such as "" or "dev", does not count as older. "0.5.4" against
    // 0.6 reads 0 and 5, so it is older; "1" reads as 1.0.
    if (std::sscanf(version.c_str(), "%d.%d", &a, &b) < 1)
        return false;
    return a < major || (a == major && b < minor);
}

// Whether the shop's Worker is older than major.minor. A shop without a
// version reports none and counts as new.
bool workerBelow(Tx &tx, std::int64_t workspaceId, int major, int minor)
{
    // The version "/v1/status" reports: its stored override, else the shop's.
    std::string version;
    // A version stored in kv "status" wins over the shop's column. Even "" there wins, and it
    // makes the shop count as new.
    if (const Json status = kvObject(tx, workspaceId, "status"); status.contains("version") && status["version"].is_string()) {
        version = status["version"].get<std::string>();
    } else if (const auto shop = tx.one("SELECT worker_version FROM workspaces WHERE id = ?", {workspaceId})) {
        version = shop->optText("worker_version").value_or(std::string());
    }
    return !version.empty() && versionBelow(version, major, minor);
}

Json external(Tx &tx, std::int64_t workspaceId, const Json &ai, std::int64_t now)
{
    // Figures for the external providers. They are null when the model names no provider and no
    // key is stored, and todayUsage then leaves "external" out.
    const Json providers = kvObject(tx, workspaceId, "ai_providers");
    const std::string model = ai.value("model", std::string());
    std::string provider;
    std::string modelPart;
    // A model such as "gemini:gemini-2.5-flash" gives provider "gemini" and model part
    // "gemini-2.5-flash".
    for (const char *p : {"openai", "gemini"}) {
        const std::string prefix = std::string(p) + ":";
        if (model.rfind(prefix, 0) == 0) {
            provider = p;
            modelPart = model.substr(prefix.size());
        }
    }
    if (provider.empty() && providers.empty())
        return nullptr;
    const std::int64_t limit = intOfNumberOr(ai, "ext_daily_token_limit", 300000);
    // seed runs from 0 to 16 and changes once every kDay seconds, so a day's figures stay fixed.
    const std::int64_t seed = (workspaceId * 31 + now / kDay) % 17;
    // Without an external model there are only 3 to 6 calls; with one there are 40 + 3 × seed.
    // Seed 5 gives 55 calls, 90750 input tokens and 11550 output tokens.
    const std::int64_t calls = provider.empty() ? 3 + seed % 4 : 40 + seed * 3;
    const std::int64_t in = calls * 1650;
    const std::int64_t out = calls * 210;
    Json today = {{"calls", calls},
                  {"in_tokens", in},
                  {"out_tokens", out},
                  {"errors", calls > 0 ? seed % 3 : 0},
                  {"fallbacks", calls > 0 ? seed % 2 : 0}};
    const double priceIn = ai.value("ext_price_in", 0.0);
    const double priceOut = ai.value("ext_price_out", 0.0);
    // Prices are per million tokens. With 0.3 in and 2.5 out, those 55 calls cost (90750 × 0.3 +
    // 11550 × 2.5) / 1e6 = 0.0561 USD. With no price set there is no cost_usd.
    if (priceIn > 0 || priceOut > 0)
        today["cost_usd"] = (double(in) * priceIn + double(out) * priceOut) / 1e6;
    Json ext = {{"today", today}, {"limit_tokens", limit}, {"history", Json::array()}};
    if (!provider.empty()) {
        ext["provider"] = provider;
        ext["model"] = modelPart;
    }
    // Against the default 300000 limit, those 102300 tokens are 34.1 percent. The provider counts
    // as degraded once in + out reaches the limit. A limit of 0 or less gives 0 percent and never
    // degrades.
    ext["percent"] = limit > 0 ? double(in + out) * 100.0 / double(limit) : 0.0;
    ext["degraded"] = limit > 0 && in + out >= limit;
    return ext;
}

// The "usage" switch is checked in the same read that builds the figures.
Json usage(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        failIfAiSwitched(tx, req.workspaceId, "usage");
        return todayUsage(tx, req.workspaceId, req.now);
    });
}

// ---- providers

bool isExternal(const std::string &provider)
{
    // The two providers whose keys this file stores. workers_ai needs no key.
    return provider == "openai" || provider == "gemini";
}

std::string externalOnly(const WorkerRequest &req)
{
    // The provider is the first capture of the route's path pattern. Anything but openai or gemini
    // answers 400.
    const std::string provider = req.params.at(0);
    if (!isExternal(provider))
        throw ApiError(400, "bad_provider", "不支援這個供應商");
    return provider;
}

// A record counts as configured only when it has "hash". The key itself is never answered, only
// its last four letters and when it was stored.
Json keyRecord(const Json &stored)
{
    if (!stored.is_object() || !stored.contains("hash"))
        return {{"configured", false}, {"last4", ""}, {"updated_at", nullptr}};
    return {{"configured", true}, {"last4", stored.value("last4", "")}, {"updated_at", stored.value("updated_at", 0)}};
}

Json defaultModelsOf(const std::string &provider)
{
    // Any provider other than openai gets the gemini list; callers only pass openai or gemini.
    if (provider == "openai")
        return Json::array({{{"id", "gpt-4o-mini"}, {"label", "GPT-4o mini"}},
                            {{"id", "gpt-4o"}, {"label", "GPT-4o"}},
                            {{"id", "gpt-4.1-mini"}, {"label", "GPT-4.1 mini"}},
                            {{"id", "gpt-4.1"}, {"label", "GPT-4.1"}},
                            {{"id", "o4-mini"}, {"label", "o4-mini"}}});
    return Json::array({{{"id", "gemini-2.0-flash"}, {"label", "Gemini 2.0 Flash"}},
                        {{"id", "gemini-2.0-flash-lite"}, {"label", "Gemini 2.0 Flash-Lite"}},
                        {{"id", "gemini-2.5-flash"}, {"label", "Gemini 2.5 Flash"}},
                        {{"id", "gemini-2.5-pro"}, {"label", "Gemini 2.5 Pro"}}});
}

// A shop's own list (kv "ai_models" {provider: [...]}) or the usual one.
Json modelsOf(Tx &tx, std::int64_t workspaceId, const std::string &provider)
{
    // A shop's own list is used only when it is an array; otherwise the default list answers.
    const Json own = kvObject(tx, workspaceId, "ai_models");
    if (own.contains(provider) && own[provider].is_array())
        return own[provider];
    return defaultModelsOf(provider);
}

// A Worker older than the feature has no such route.
void requireWorker(Tx &tx, std::int64_t workspaceId, int major, int minor)
{
    if (workerBelow(tx, workspaceId, major, minor))
        throw ApiError(404, "not_found", "找不到這個路徑");
}

void addProviderRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/ai/providers", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_providers");
            // The provider routes need a Worker of 0.6 or newer. An older one answers 404, as it
            // would have no such path.
            requireWorker(tx, req.workspaceId, 0, 6);
            const Json stored = kvObject(tx, req.workspaceId, "ai_providers");
            Json providers = Json::object();
            // Both providers are listed every time, the unconfigured ones with configured false.
            for (const char *p : {"openai", "gemini"})
                providers[p] = keyRecord(stored.contains(p) ? stored[p] : Json());
            return Json{{"providers", providers}};
        });
    });
    server.worker(Method::Get, "/v1/ai/providers/([a-z_]+)/models", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_providers");
            requireWorker(tx, req.workspaceId, 0, 6);
            const std::string provider = externalOnly(req);
            const Json stored = kvObject(tx, req.workspaceId, "ai_providers");
            if (!stored.contains(provider))
                throw ApiError(400, "not_configured", "尚未設定 API key");
            // A key marked invalid when it was stored answers 400 instead of a model list.
            if (stored[provider].value("invalid", false))
                throw ApiError(400, "invalid_key", "供應商拒絕了這把 API key（401）");
            return Json{{"models", modelsOf(tx, req.workspaceId, provider)}};
        });
    });
    server.worker(Method::Put, "/v1/ai/providers/([a-z_]+)", [](WorkerRequest &req) {
        const std::string provider = externalOnly(req);
        const std::string key = req.text("api_key");
        // The length is checked in letters, 8 to 400. This happens before the switch and version
        // checks, which only run inside the write.
        if (letters(key) < 8 || letters(key) > 400)
            throw ApiError(400, "bad_request", "API key 格式不正確");
        // The vendor turns a key down before anything is stored.
        if (key.find("refused") != std::string::npos)
            throw ApiError(400, "invalid_key", "供應商拒絕了這把 API key（401 Incorrect API key provided）");
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_providers");
            requireWorker(tx, req.workspaceId, 0, 6);
            Json stored = kvObject(tx, req.workspaceId, "ai_providers");
            // A key containing "invalid" is stored but marked, so the models route refuses it.
            // Such a PUT answers without "models".
            const bool invalid = key.find("invalid") != std::string::npos;
            // Only a SHA-256 hex digest and the last four letters are kept. Storing again replaces
            // the whole record.
            stored[provider] = {{"hash", crypto::toHex(crypto::sha256(key))},
                                {"last4", lastLetters(key, 4)},
                                {"updated_at", req.now},
                                {"invalid", invalid}};
            tx.kvPut(req.workspaceId, "ai_providers", stored, req.now);
            Json out = {{"provider", keyRecord(stored[provider])}};
            if (!invalid)
                out["models"] = modelsOf(tx, req.workspaceId, provider);
            return out;
        });
    });
    server.worker(Method::Delete, "/v1/ai/providers/([a-z_]+)", [](WorkerRequest &req) {
        const std::string provider = externalOnly(req);
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_providers");
            requireWorker(tx, req.workspaceId, 0, 6);
            Json stored = kvObject(tx, req.workspaceId, "ai_providers");
            // Erasing an absent provider is no error, and the store is written back either way.
            stored.erase(provider);
            tx.kvPut(req.workspaceId, "ai_providers", stored, req.now);
            return Json::object();
        });
    });
    server.worker(Method::Post, "/v1/ai/providers/([a-z_]+)/test", [](WorkerRequest &req) {
        // Here the provider is checked inside the read, after both switches and the 0.7 version
        // check, unlike the other provider routes.
        const std::string provider = req.params.at(0);
        const std::string model = req.text("model");
        const auto [delayMs, shopName] = req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_providers");
            failIfAiSwitched(tx, req.workspaceId, "ai_test");
            requireWorker(tx, req.workspaceId, 0, 7);
            // An external provider needs a stored key. workers_ai needs a model id that starts
            // with "@cf/" or "@hf/".
            if (isExternal(provider)) {
                if (!kvObject(tx, req.workspaceId, "ai_providers").contains(provider))
                    throw ApiError(400, "not_configured", "尚未設定 API key");
            } else if (provider != "workers_ai") {
                throw ApiError(400, "bad_provider", "不支援這個供應商");
            } else if (model.rfind("@cf/", 0) != 0 && model.rfind("@hf/", 0) != 0) {
                throw ApiError(400, "model_not_found", "找不到這個模型");
            }
            const Json settings = shopSettings(tx, req.workspaceId);
            // The delay and the shop name come out of the read, so the wait itself runs outside
            // the transaction.
            return std::pair(delayOf(tx, req.workspaceId, "ai_test_delay_ms"),
                             settings.contains("shop") ? settings["shop"].value("name", std::string()) : std::string());
        });
        holdBack(delayMs);
        // The reported time depends only on the model id's length in bytes. "gpt-4o" has 6 bytes,
        // and 6 × 37 = 222, so it reports 642 ms.
        const std::int64_t ms = 420 + std::int64_t(model.size() * 37 % 900);
        return Json{{"ms", ms},
                    {"reply", " 您好！我是" + (shopName.empty() ? std::string("本店") : shopName) +
                                  "的 AI 客服助理，很高興為您服務。 "}};
    });
}

// ---- knowledge

Json docListItem(const Json &doc)
{
    // List entries leave out the text. They carry its length in code points and its first 80 code
    // points instead.
    Json item = doc;
    const std::string content = doc.value("content", "");
    item.erase("content");
    item["chars"] = letters(content);
    item["excerpt"] = firstLetters(content, 80);
    return item;
}

Json docFull(const Json &doc)
{
    Json item = docListItem(doc);
    item["content"] = doc.value("content", "");
    return item;
}

std::string checkedStatus(const std::string &status)
{
    if (status != "active" && status != "disabled")
        throw ApiError(400, "bad_request", "狀態不正確");
    return status;
}

Json newDoc(Json &store, const std::string &title, const std::string &content, const std::string &status,
            std::int64_t now)
{
    // next_id only grows, so the id of a deleted document is never handed out again.
    const std::int64_t id = store["next_id"].get<std::int64_t>();
    store["next_id"] = id + 1;
    Json doc = {{"id", id},       {"title", title},        {"source", "text"},  {"file_name", ""},
                {"mime", "text/plain"}, {"content", content}, {"status", status}, {"created_at", now},
                {"updated_at", now}};
    // Newest first, as the list shows them.
    store["items"].insert(store["items"].begin(), doc);
    // Returns a copy. A caller that changes the stored document afterwards has to edit
    // store["items"][0].
    return doc;
}

Json::iterator findItem(Json &store, std::int64_t id)
{
    auto &items = store["items"];
    // Returns items.end() when no document has this id. The iterator points into `store`, so
    // changes made through it land in what the caller writes back.
    return std::find_if(items.begin(), items.end(),
                        [&](const Json &item) { return item.value("id", std::int64_t(0)) == id; });
}

std::string checkedText(const std::string &value, const char *what, std::size_t max)
{
    // Lengths are in code points after decoding, and blank means nothing is left after trimming.
    // The value is returned as it was sent, untrimmed.
    const auto decoded = text::decode(value);
    if (!decoded)
        throw ApiError(400, "bad_request", std::string(what) + "不是有效的文字");
    if (text::trimmed(*decoded).empty())
        throw ApiError(400, "bad_request", std::string("請輸入") + what);
    if (decoded->size() > max)
        throw ApiError(400, "too_long", std::string(what) + "太長");
    return value;
}

void addKbRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/kb", [](WorkerRequest &req) {
        std::int64_t delay = 0;
        Json answer = req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            delay = delayOf(tx, req.workspaceId, "kb_delay_ms");
            const Json store = listStore(tx, req.workspaceId, "kb");
            Json items = Json::array();
            std::int64_t total = 0;
            // total_chars counts only documents that are not disabled. The list still shows the
            // disabled ones.
            for (const Json &doc : store["items"]) {
                Json item = docListItem(doc);
                if (item.value("status", "") != "disabled")
                    total += item.value("chars", std::int64_t(0));
                items.push_back(item);
            }
            return Json{{"items", items}, {"total_chars", total}};
        });
        // The list was read before the delay, so it answers as the list stood when it was asked
        // for.
        holdBack(delay);
        return answer;
    });
    server.worker(Method::Get, "/v1/kb/(\\d+)", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            Json store = listStore(tx, req.workspaceId, "kb");
            const auto it = findItem(store, pathId(req, kNoAiRecord));
            if (it == store["items"].end())
                throw ApiError(404, "not_found", "找不到這份文件");
            return Json{{"doc", docFull(*it)}};
        });
    });
    server.worker(Method::Post, "/v1/kb", [](WorkerRequest &req) {
        // Title and content are checked before the transaction. The status defaults to active and
        // must be active or disabled.
        const std::string title = checkedText(req.text("title"), "標題", 200);
        const std::string content = checkedText(req.text("content"), "內容", 200000);
        const std::string status = checkedStatus(req.optText("status", "active"));
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            Json store = listStore(tx, req.workspaceId, "kb");
            const Json doc = newDoc(store, title, content, status, req.now);
            tx.kvPut(req.workspaceId, "kb", store, req.now);
            return Json{{"doc", docFull(doc)}};
        });
    });
    server.worker(Method::Put, "/v1/kb/(\\d+)", [](WorkerRequest &req) {
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            Json store = listStore(tx, req.workspaceId, "kb");
            const auto it = findItem(store, pathId(req, kNoAiRecord));
            if (it == store["items"].end())
                throw ApiError(404, "not_found", "找不到這份文件");
            // Only fields present in the body change. updated_at changes on every PUT that finds
            // the document, even one with no fields.
            if (req.body.contains("title"))
                (*it)["title"] = checkedText(req.text("title"), "標題", 200);
            if (req.body.contains("content"))
                (*it)["content"] = checkedText(req.text("content"), "內容", 200000);
            if (req.body.contains("status"))
                (*it)["status"] = checkedStatus(req.text("status"));
            (*it)["updated_at"] = req.now;
            // The copy is taken before kvPut, and the answer shows it.
            const Json doc = *it;
            tx.kvPut(req.workspaceId, "kb", store, req.now);
            return Json{{"doc", docFull(doc)}};
        });
    });
    server.worker(Method::Delete, "/v1/kb/(\\d+)", [](WorkerRequest &req) {
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            Json store = listStore(tx, req.workspaceId, "kb");
            const auto it = findItem(store, pathId(req, kNoAiRecord));
            if (it == store["items"].end())
                throw ApiError(404, "not_found", "找不到這份文件");
            // Erasing leaves next_id as it is.
            store["items"].erase(it);
            tx.kvPut(req.workspaceId, "kb", store, req.now);
            return Json::object();
        });
    });
}

// ---- upload and the tester

constexpr std::size_t kMaxUpload = 10 * 1024 * 1024;

// "%E5%83%B9 x" back to text; a malformed escape stays as it is.
std::string percentDecoded(const std::string &in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // An escape needs two hex digits after '%'. "a%20b" gives "a b", while "100%" and "%zz"
        // stay as they are. Bytes are joined without any UTF-8 check; the caller decodes
        // afterwards.
        if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(char(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

std::string lowerExt(const std::string &name)
{
    // Takes the text after the last dot, lowercased. "Menu.PDF" gives "pdf", "a.tar.gz" gives
    // "gz", and a name without a dot gives "".
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The text a real Worker would pull out of a document. PDF and Word files
// get a believable text; text-like types are taken as they are.
std::string extractedText(const std::string &ext, const std::string &mime, const std::string &bytes,
                          const std::string &title)
{
    // Any text/ MIME type counts as text whatever the extension, and these extensions count as
    // text whatever the MIME type.
    if (mime.rfind("text/", 0) == 0 || ext == "txt" || ext == "md" || ext == "markdown" || ext == "csv"
        || ext == "html" || ext == "htm") {
        // Text is checked as UTF-8 before any tag stripping, so bad bytes answer 422.
        if (!text::decode(bytes))
            throw ApiError(422, "convert_failed", "檔案不是 UTF-8 文字，請另存為 UTF-8 後再上傳");
        std::string out = bytes;
        // Tags are dropped by skipping every byte from '<' to the next '>'. Entities and text
        // inside script elements stay.
        if (ext == "html" || ext == "htm" || mime == "text/html") {
            std::string plain;
            bool inTag = false;
            for (const char c : bytes) {
                if (c == '<')
                    inTag = true;
                else if (c == '>')
                    inTag = false;
                else if (!inTag)
                    plain.push_back(c);
            }
            out = plain;
        }
        return out;
    }
    // The other accepted extensions get a fixed text. pdf is named PDF, odt ODT, and docx Word,
    // and the byte count and the title are written into it.
    const std::string kind = ext == "pdf" ? "PDF" : (ext == "odt" ? "ODT" : "Word");
    return "【" + title + "】\n- 本文件由 " + kind + " 檔轉換（共 " + std::to_string(bytes.size()) +
           " 位元組）。\n- 營業時間：週二至週日 10:00–20:00，週一公休。\n- 預約請透過 LINE 選單或來電，"
           "改期請於前一天告知。\n- 付款方式：現金、信用卡、LINE Pay。\n";
}

// Whether the next upload's answer is to be lost (the switch is used up).
bool takeUploadDrop(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    Json switches = kvObject(tx, workspaceId, "switches");
    const auto it = switches.find("kb_upload_drop");
    // Only a JSON true arms the switch. It is erased and written back at once, so only the next
    // upload that reaches this point is dropped.
    if (it == switches.end() || *it != true)
        return false;
    switches.erase(it);
    tx.kvPut(workspaceId, "switches", switches, now);
    return true;
}

void addKbUploadRoute(Server &server)
{
    server.worker(Method::Post, "/v1/kb/upload", [](WorkerRequest &req) {
        const std::string &bytes = req.http.body;
        // The size limits are checked on the raw body before any header: over 10 MB answers 413,
        // and an empty body answers 400.
        if (bytes.size() > kMaxUpload)
            throw ApiError(413, "too_large", "檔案太大，上限 10 MB");
        if (bytes.empty())
            throw ApiError(400, "bad_request", "檔案是空的");
        const std::string name = percentDecoded(req.http.get_header_value("X-File-Name"));
        const std::string givenTitle = percentDecoded(req.http.get_header_value("X-Title"));
        const std::string mime = req.http.get_header_value("Content-Type");
        const auto decodedName = text::decode(name);
        // The file name may be percent-encoded. Once decoded it must be valid UTF-8 and free of
        // control characters.
        if (name.empty() || !decodedName)
            throw ApiError(400, "bad_request", "缺少檔名");
        if (text::hasControl(*decodedName))
            throw ApiError(400, "bad_request", "檔名不能包含控制字元", {{"field", "X-File-Name"}});
        const std::string ext = lowerExt(name);
        static const char *known[] = {"pdf", "docx", "odt", "txt", "md", "markdown", "csv", "html", "htm"};
        // The extension must be one of these nine. A file with any other ending, or with none,
        // answers 415.
        if (std::find(std::begin(known), std::end(known), ext) == std::end(known))
            throw ApiError(415, "unsupported", "不支援這種檔案");
        // A marker in the name makes the conversion fail, for the demo and tests.
        if (name.find("convert_failed") != std::string::npos || name.find("損毀") != std::string::npos)
            throw ApiError(422, "convert_failed", "檔案已損毀或加密，無法讀出文字");
        // A title from the file name is its stem, cut to the 200 letters a
        // title may have.
        const auto dot = name.rfind('.');
        // The stem is the name before the last dot, unless that dot is the first byte.
        // "price.list.pdf" gives "price.list", and ".pdf" stays ".pdf". Cutting at an ASCII dot
        // keeps the UTF-8 checked above valid.
        const std::u32string stem =
            *text::decode(dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name);
        // A given title goes through checkedText. A title taken from the stem is only cut to 200
        // code points.
        const std::string title = !givenTitle.empty() ? checkedText(givenTitle, "標題", 200)
                                                      : text::encode(stem.substr(0, 200));
        const std::string content = extractedText(ext, mime, bytes, title);
        // A file whose extracted text is blank, such as HTML with only tags, answers 422.
        if (text::trimmed(text::decode(content).value_or(std::u32string())).empty())
            throw ApiError(422, "convert_failed", "檔案裡沒有可以讀出的文字");
        const std::string key = req.http.get_header_value("X-Request-Key");
        bool drop = false;
        Json answer = req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "kb");
            // The drop switch is taken before the key lookup, so a repeated upload uses it up too.
            drop = takeUploadDrop(tx, req.workspaceId, req.now);
            Json store = listStore(tx, req.workspaceId, "kb");
            Json keys = kvObject(tx, req.workspaceId, "kb_upload_keys");
            // A repeated key answers the document it stored earlier. If that document has been
            // deleted, a new one is stored and the key is pointed at it.
            if (!key.empty()) {
                if (const auto k = keys.find(key); k != keys.end() && k->is_number_integer())
                    if (const auto it = findItem(store, k->get<std::int64_t>()); it != store["items"].end())
                        return Json{{"doc", docListItem(*it)}};
            }
            Json doc = newDoc(store, title, content, "active", req.now);
            // newDoc put the new document first and returned a copy, so the file fields are set on
            // items[0] and copied back into doc.
            auto &stored = store["items"][0];
            stored["source"] = "file";
            stored["file_name"] = name;
            stored["mime"] = mime;
            doc = stored;
            tx.kvPut(req.workspaceId, "kb", store, req.now);
            if (!key.empty()) {
                keys[key] = doc["id"];
                tx.kvPut(req.workspaceId, "kb_upload_keys", keys, req.now);
            }
            // The text stays on the Worker: a 10 MB file's would make a
            // 10 MB answer. The editor reads it when it opens the document.
            return Json{{"doc", docListItem(doc)}};
        });
        // The document is already stored when its answer is dropped. A retry with the same request
        // key then finds it.
        if (drop)
            LimitedServer::dropAnswer();
        return answer;
    });
}

// This is a plain byte search, so a word also matches inside longer words.
bool containsAny(const std::string &text, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *w) { return text.find(w) != std::string::npos; });
}

// Answers from the shop's active documents: the documents that share a
// two-letter piece with the message are the sources; a booking question
// gives an intent, asking for a person hands off, nothing found falls back.
void addAiTestRoute(Server &server)
{
    server.worker(Method::Post, "/v1/ai/test", [](WorkerRequest &req) {
        const std::string message = req.text("message");
        if (letters(message) > 1000)
            throw ApiError(400, "too_long", "訊息太長");
        return req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_test_chat");
            const Json ai = aiSettings(tx, req.workspaceId);
            const std::string model = ai.value("model", std::string("@cf/meta/llama-3.1-8b-instruct"));
            // A disabled AI answers an empty reply before any other check.
            if (!ai.value("enabled", true))
                return Json{{"reply", ""}, {"source", "disabled"}, {"ms", 3}};
            if (containsAny(message, {"真人", "客服人員", "找人"}))
                return Json{{"reply", "好的，已為您轉接真人客服，請稍候。"}, {"source", "handoff"}, {"ms", 12}};
            // Earlier turns only change the reported time and neurons, and they add a note to the
            // reply.
            const std::int64_t turns = req.body.contains("history") && req.body["history"].is_array()
                                           ? std::int64_t(req.body["history"].size())
                                           : 0;
            // Booking comes before the documents. Any of these words, even inside another word,
            // gives the booking answer.
            if (containsAny(message, {"預約", "訂位", "約"})) {
                Json intent = {{"action", "book"}, {"service_name", ""}, {"date", ""}, {"time", ""}};
                if (message.find("明天") != std::string::npos) {
                    // Adds a day plus the eight-hour UTC+8 offset before utcDate formats it.
                    intent["date"] = utcDate(req.now + 86400 + 8 * 3600);
                }
                // "下午 3" and "下午3" set 15:00; any other afternoon mention only sets the period.
                if (message.find("下午 3") != std::string::npos || message.find("下午3") != std::string::npos)
                    intent["time"] = "15:00";
                else if (message.find("下午") != std::string::npos)
                    intent["period"] = "afternoon";
                if (message.find("2 位") != std::string::npos || message.find("兩位") != std::string::npos)
                    intent["quantity"] = 2;
                if (message.find("剪髮") != std::string::npos)
                    intent["service_name"] = "剪髮";
                return Json{{"reply", "好的，我幫您查看可預約的時段，請在下方卡片選擇。"},
                            {"source", "booking"},
                            {"ms", 180},
                            {"booking_intent", intent}};
            }
            // Sources: active documents sharing a two-letter piece with the message.
            const Json store = listStore(tx, req.workspaceId, "kb");
            // A message that is not valid UTF-8 gives no pieces, so nothing is found and the
            // fallback answers.
            const auto decoded = text::decode(message).value_or(std::u32string());
            Json sources = Json::array();
            std::string answer;
            for (const Json &doc : store["items"]) {
                if (doc.value("status", "active") == "disabled")
                    continue;
                const std::string hay = doc.value("title", "") + "\n" + doc.value("content", "");
                bool hit = false;
                // Each window of two code points is tried. It only counts when its UTF-8 has at
                // least 6 bytes, so two CJK letters count, while an ASCII pair or a CJK letter
                // beside ASCII never does.
                for (std::size_t i = 0; i + 1 < decoded.size() && !hit; ++i) {
                    const std::string piece = text::encode(decoded.substr(i, 2));
                    if (piece.size() >= 6 && hay.find(piece) != std::string::npos)
                        hit = true;
                }
                // At most three sources are kept. The reply quotes the first 120 code points of
                // the first document that matched.
                if (hit && sources.size() < 3) {
                    sources.push_back({{"doc_id", doc.value("id", std::int64_t(0))}, {"title", doc.value("title", "")}});
                    if (answer.empty())
                        answer = firstLetters(doc.value("content", ""), 120);
                }
            }
            Json attempts = Json::array();
            // An external model in the settings is reported as a timeout of 8000 ms ahead of the
            // Workers AI model, and every total time grows by 8000.
            const bool externalFirst = model.rfind("openai:", 0) == 0 || model.rfind("gemini:", 0) == 0;
            if (externalFirst)
                attempts.push_back({{"model", model}, {"ok", false}, {"error", "timeout"}, {"ms", 8000}});
            if (sources.empty()) {
                // With no source, the Workers AI attempt is listed as failed with "empty", and the
                // answer hands off.
                attempts.push_back({{"model", "@cf/meta/llama-3.1-8b-instruct"}, {"ok", false}, {"error", "empty"}, {"ms", 640}});
                return Json{{"reply", "不好意思，這個問題我需要請專人為您確認，已為您轉接真人客服。"},
                            {"source", "fallback"},
                            {"ms", 640 + (externalFirst ? 8000 : 0)},
                            {"attempts", attempts}};
            }
            // Each earlier turn adds 40 ms and 4.2 neurons. With 2 turns and an external model, ms
            // is 820 + 80 + 8000 = 8900.
            attempts.push_back({{"model", "@cf/meta/llama-3.1-8b-instruct"}, {"ok", true}, {"ms", 820 + turns * 40}});
            return Json{{"reply", "您好！" + answer + (turns > 0 ? "（已參考前面的對話）" : "")},
                        {"source", "ai"},
                        {"sources", sources},
                        {"model", "@cf/meta/llama-3.1-8b-instruct"},
                        {"ms", 820 + turns * 40 + (externalFirst ? 8000 : 0)},
                        {"neurons_est", 38.6 + double(turns) * 4.2},
                        {"fallback_used", externalFirst},
                        {"attempts", attempts}};
        });
    });
}

// ---- missed questions

bool knownMissStatus(const std::string &status)
{
    return status == "open" || status == "resolved" || status == "ignored";
}

// Adds "問：…／答：…" to the document of added answers, creating it.
Json appendToFaq(Tx &tx, std::int64_t workspaceId, const std::string &question, const std::string &answer,
                 std::int64_t now)
{
    Json store = listStore(tx, workspaceId, "kb");
    const std::string entry = "問：" + question + "／答：" + answer;
    auto &items = store["items"];
    // The target document is found by title alone; the first document with that title takes the
    // entry.
    auto it = std::find_if(items.begin(), items.end(),
                           [](const Json &doc) { return doc.value("title", "") == kFaqTitle; });
    Json doc;
    // When missing, the document is created active and placed first. Otherwise the entry goes on a
    // new line at its end.
    if (it == items.end()) {
        doc = newDoc(store, kFaqTitle, entry, "active", now);
    } else {
        const std::string content = it->value("content", "");
        (*it)["content"] = content.empty() ? entry : content + "\n" + entry;
        (*it)["updated_at"] = now;
        doc = *it;
    }
    // This writes the kb store inside whatever transaction the caller holds.
    tx.kvPut(workspaceId, "kb", store, now);
    return doc;
}

void addMissRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/ai/misses", [](WorkerRequest &req) {
        // The status filter defaults to open. An entry without a status counts as open, and total
        // counts only the matching entries.
        const std::string status = req.optText("status", "open");
        if (!knownMissStatus(status))
            throw ApiError(400, "bad_request", "狀態不正確");
        std::int64_t delay = 0;
        Json answer = req.db.read([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_misses");
            delay = delayOf(tx, req.workspaceId, "ai_misses_delay_ms");
            const Json store = listStore(tx, req.workspaceId, "ai_misses");
            Json items = Json::array();
            for (const Json &miss : store["items"]) {
                if (miss.value("status", "open") == status)
                    items.push_back(miss);
            }
            const auto total = std::int64_t(items.size());
            return Json{{"items", items}, {"total", total}};
        });
        holdBack(delay);
        return answer;
    });
    server.worker(Method::Put, "/v1/ai/misses/(\\d+)", [](WorkerRequest &req) {
        // The status is checked before the transaction; open, resolved and ignored are the only
        // values.
        const std::string status = req.text("status");
        if (!knownMissStatus(status))
            throw ApiError(400, "bad_request", "狀態不正確");
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_misses");
            Json store = listStore(tx, req.workspaceId, "ai_misses");
            const auto it = findItem(store, pathId(req, kNoAiRecord));
            if (it == store["items"].end())
                throw ApiError(404, "not_found", "找不到這個問題");
            (*it)["status"] = status;
            (*it)["updated_at"] = req.now;
            const Json miss = *it;
            tx.kvPut(req.workspaceId, "ai_misses", store, req.now);
            return Json{{"miss", miss}};
        });
    });
    server.worker(Method::Post, "/v1/ai/misses/(\\d+)/resolve", [](WorkerRequest &req) {
        // The answer is checked, up to 5000 code points, before the transaction.
        const std::string answer = checkedText(req.text("answer"), "答案", 5000);
        return req.db.write([&](Tx &tx) {
            failIfAiSwitched(tx, req.workspaceId, "ai_misses");
            Json store = listStore(tx, req.workspaceId, "ai_misses");
            const auto it = findItem(store, pathId(req, kNoAiRecord));
            if (it == store["items"].end())
                throw ApiError(404, "not_found", "找不到這個問題");
            (*it)["status"] = "resolved";
            (*it)["answer"] = answer;
            (*it)["updated_at"] = req.now;
            const Json miss = *it;
            // The miss is saved, and its question and answer are appended to the FAQ document, in
            // one transaction with two kv writes.
            tx.kvPut(req.workspaceId, "ai_misses", store, req.now);
            // A miss without a question adds an entry with an empty question.
            const Json doc = appendToFaq(tx, req.workspaceId, miss.value("question", ""), answer, req.now);
            return Json{{"miss", miss}, {"doc", docFull(doc)}};
        });
    });
}

}  // namespace

// Counts entries whose status is open or missing.
std::int64_t openMissCount(Tx &tx, std::int64_t workspaceId)
{
    const Json store = listStore(tx, workspaceId, "ai_misses");
    return std::int64_t(std::count_if(store["items"].begin(), store["items"].end(),
                                      [](const Json &m) { return m.value("status", "open") == "open"; }));
}

void addAiRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/usage", usage);
    addProviderRoutes(server);
    addKbUploadRoute(server);
    addKbRoutes(server);
    addMissRoutes(server);
    addAiTestRoute(server);
}

void addKbTestRoutes(Server &server)
{
    // {"count": N}: N more text documents, for the list benchmark.
    server.worker(Method::Post, "/v1/test/kb_docs", [](WorkerRequest &req) {
        // The count is clamped to 0..20000. No switch applies to this route.
        const std::int64_t count = std::clamp<std::int64_t>(req.body.value("count", std::int64_t(0)), 0, 20000);
        return req.db.write([&](Tx &tx) {
            Json store = listStore(tx, req.workspaceId, "kb");
            static const char *topics[] = {"營業時間", "價目表", "預約規定", "停車資訊", "付款方式", "常見問題"};
            // Every seventh document (i = 0, 7, 14 and so on) is disabled. Created times step 60
            // seconds toward now: with count 3 they are now-180, now-120 and now-60, and each
            // lands in front, so the last one made comes first.
            for (std::int64_t i = 0; i < count; ++i) {
                const std::string topic = topics[i % 6];
                newDoc(store, topic + " 第 " + std::to_string(i + 1) + " 份",
                       "【" + topic + "】\n- 這是第 " + std::to_string(i + 1) + " 份測試文件，內容用來量測清單。",
                       i % 7 == 0 ? "disabled" : "active", req.now - (count - i) * 60);
            }
            tx.kvPut(req.workspaceId, "kb", store, req.now);
            // The count covers every document, the earlier ones included.
            return Json{{"count", std::int64_t(store["items"].size())}};
        });
    });
}

void seedAiDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    struct Doc {
        const char *title;
        const char *content;
    };
    static constexpr Doc docs[] = {
        {"服務價目表",
         "剪髮：女生 NT$800、男生 NT$500、兒童（12 歲以下）NT$350。\n洗髮＋造型：NT$450。\n"
         "染髮：短髮 NT$1,800 起、長髮 NT$2,600 起。\n燙髮：NT$2,800 起，依髮長與藥水加價。\n"
         "護髮：基礎 NT$900、深層修護 NT$1,500。"},
        {"營業時間與公休日",
         "週二至週日 10:00–20:00（最後接受預約 19:00）。\n每週一公休；國定假日照常營業，農曆除夕至初二休息。"},
        {"交通方式",
         "地址：台北市大安區忠孝東路四段 216 巷 12 號 1 樓。\n捷運忠孝敦化站 3 號出口步行約 4 分鐘。\n"
         "附近有嘟嘟房忠孝停車場，本店不提供停車折抵。"},
        {"預約規則",
         "可透過 LINE 選單「立即預約」線上預約，或來電 02-2771-3568。\n預約保留 10 分鐘，遲到超過 10 分鐘可能需要改期。\n"
         "改期或取消請於前一天 18:00 前告知。"},
        {"付款方式", "接受現金、信用卡（Visa、Master、JCB）、LINE Pay 與街口支付。\n不接受支票與外幣。"},
        {"設計師介紹",
         "Amy：店長，擅長日系剪裁與霧感染髮。\nKevin：擅長男士油頭與漸層推剪。\n小芸：擅長燙髮與頭皮護理。"},
        {"染髮注意事項",
         "染髮前 48 小時建議先做皮膚測試。\n頭皮有傷口或過敏時請先告知設計師。\n染後 48 小時內盡量不要洗頭，可延長顯色。"},
        {"會員與點數",
         "消費每滿 NT$100 累積 1 點，10 點可折抵 NT$100。\n生日當月享剪髮 9 折。\n點數有效期限為一年。"},
        {"兒童剪髮", "12 歲以下兒童剪髮 NT$350，週末時段較滿，建議提前 3 天預約。\n店內備有兒童座椅與卡通影片。"},
        {"取消與退款政策",
         "預付訂金於預約前 24 小時取消可全額退款；24 小時內取消恕不退還訂金，可保留一次改期。\n"
         "療程結果不滿意，請於 7 天內回店免費修整一次。"},
        {"Wi-Fi 與店內設施", "店內提供免費 Wi-Fi（名稱 Morning-Salon，密碼請洽櫃台）。\n有無障礙坡道與洗手間。"},
        {"停車資訊", "本店無附設停車位。\n建議停在嘟嘟房忠孝停車場（步行 3 分鐘）或巷口路邊停車格。"},
    };
    Json kb = {{"next_id", 1}, {"items", Json::array()}};
    // Documents are dated from 40 × kDay back, each one 3 × kDay plus 5400 seconds after the one
    // before.
    std::int64_t at = now - 40 * kDay;
    for (const Doc &doc : docs) {
        // newDoc puts each document in front, so the list ends up reversed: items[k] is docs[11 -
        // k], and items[3] is the ninth entry of docs.
        newDoc(kb, doc.title, doc.content, "active", at);
        at += 3 * kDay + 5400;
    }
    // One the shop keeps but has switched off.
    kb["items"][3]["status"] = "disabled";
    // The price list in full, per stylist level: the salon's knowledge comes
    // close to what the AI takes into one answer.
    {
        struct Service {
            const char *name;
            int price;
            int minutes;
            const char *note;
        };
        static constexpr Service services[] = {
            {"女生剪髮", 800, 60, "含洗髮、頭皮按摩與吹整造型"},
            {"男生剪髮", 500, 40, "含洗髮與吹整，可指定油頭或紋理造型"},
            {"兒童剪髮", 350, 30, "12 歲以下，週末時段建議提前預約"},
            {"瀏海修剪", 150, 15, "限本店顧客一個月內回修"},
            {"洗髮造型", 450, 40, "含頭皮按摩與吹整，可加購捲髮造型"},
            {"短髮染髮", 1800, 120, "含護色洗髮與造型，挑染另計"},
            {"長髮染髮", 2600, 150, "過肩另加 NT$300，含護色洗髮"},
            {"霧感挑染", 3200, 180, "含漂髮一次，第二次漂髮另計"},
            {"溫塑燙", 2800, 150, "依髮長與藥水等級加價"},
            {"冷燙", 2200, 120, "適合短髮與男士紋理燙"},
            {"基礎護髮", 900, 40, "含頭皮清潔與護髮素"},
            {"深層修護", 1500, 60, "三道式護髮，適合染燙後受損髮"},
            {"頭皮淨化", 1200, 50, "含頭皮檢測與去角質"},
            {"新娘造型", 6800, 180, "含試妝一次，到府服務另計車馬費"},
        };
        static constexpr struct {
            const char *level;
            int extra;
        } levels[] = {{"新秀設計師", -100}, {"設計師", 0},   {"資深設計師", 200},
                      {"店長", 300},         {"總監", 500}, {"藝術總監", 800}};
        // Each service gets one line per level, at its price plus the level's extra. A price of
        // 800 with an extra of 200 reads NT$1000, and 14 services × 6 levels make 84 price lines.
        std::string table = "以下價格為未稅價，依髮長、髮量與指定設計師等級調整。\n";
        for (const Service &svc : services) {
            table += "\n【" + std::string(svc.name) + "】\n";
            for (const auto &lv : levels)
                table += "- " + std::string(lv.level) + "：NT$" + std::to_string(svc.price + lv.extra) + "，約 " +
                         std::to_string(svc.minutes) + " 分鐘；" + svc.note + "。\n";
            table += "- 加購：基礎護髮 NT$600、頭皮按摩 15 分鐘 NT$300，可與本項目同時進行。\n";
            table += "- 預約提醒：請於預約時間前 5 分鐘到店，遲到超過 10 分鐘可能需要改期。\n";
        }
        // items[11] is docs[0], the price list, and the table is appended to it.
        auto &prices = kb["items"][11];
        prices["content"] = prices.value("content", "") + "\n\n" + table;
    }
    tx.kvPut(workspaceId, "kb", kb, now);

    struct Miss {
        const char *question;
        const char *reason;
        std::int64_t count;
        std::int64_t hoursAgo;
        const char *status;
    };
    static constexpr Miss misses[] = {
        {"請問有賣洗髮精嗎？可以帶回家用的那種", "handoff", 5, 3, "open"},
        {"可以幫狗狗剪毛嗎？", "handoff", 1, 30, "open"},
        {"頭皮很癢會不會是染髮過敏？", "handoff", 2, 8, "open"},
        {"請問可以開統編嗎", "fallback", 3, 20, "open"},
        {"學生有優惠嗎？", "fallback", 4, 2, "open"},
        {"你們有做頭皮檢測嗎", "timeout", 2, 50, "open"},
        {"新娘秘書到府服務怎麼收費？", "handoff", 1, 70, "open"},
        {"燙完多久可以洗頭？", "error", 3, 12, "open"},
        {"週一有營業嗎？", "fallback", 6, 120, "resolved"},
        {"可以帶寵物進店嗎？", "handoff", 1, 200, "ignored"},
    };
    Json store = {{"next_id", 1}, {"items", Json::array()}};
    std::int64_t id = 1;
    // Ids run from 1 to 10, and next_id ends at 11.
    for (const Miss &m : misses) {
        const std::int64_t last = now - m.hoursAgo * 3600;
        // line_user_id is "U" and the id zero-padded to 32 digits. created_at lies count × 5 hours
        // before last_at: count 5 seen 3 hours ago gives last = now − 10800 and created = last −
        // 90000.
        Json miss = {{"id", id},
                     {"question", m.question},
                     {"reply", "這個問題我需要請專人為您確認，請稍候 🙏"},
                     {"reason", m.reason},
                     {"line_user_id", "U" + std::string(32 - std::to_string(id).size(), '0') + std::to_string(id)},
                     {"conversation_id", 100 + id},
                     {"count", m.count},
                     {"status", m.status},
                     {"answer", ""},
                     {"created_at", last - m.count * 5 * 3600},
                     {"last_at", last},
                     {"updated_at", last}};
        // Only the resolved miss carries an answer.
        if (std::string_view(m.status) == "resolved")
            miss["answer"] = "週一是公休日，週二至週日 10:00–20:00 營業。";
        store["items"].push_back(miss);
        ++id;
    }
    store["next_id"] = id;
    tx.kvPut(workspaceId, "ai_misses", store, now);

    // The demo key is stored as the PUT route stores one, as a SHA-256 hex digest with the last
    // four letters.
    tx.kvPut(workspaceId, "ai_providers",
             Json{{"openai",
                   {{"hash", crypto::toHex(crypto::sha256("sk-demo-morning-salon-9xQa"))},
                    {"last4", "9xQa"},
                    {"updated_at", now - 9 * kDay},
                    {"invalid", false}}}},
             now);

    // More OpenAI models than the console lists without a search.
    Json openai = defaultModelsOf("openai");
    // The five default models plus these seven make twelve. They are stored as the shop's own
    // list, so modelsOf answers them instead of the defaults.
    for (const auto &[model, label] : {std::pair{"gpt-4.1-nano", "GPT-4.1 nano"}, std::pair{"gpt-5", "GPT-5"},
                                    std::pair{"gpt-5-mini", "GPT-5 mini"}, std::pair{"gpt-5-nano", "GPT-5 nano"},
                                    std::pair{"o3", "o3"}, std::pair{"o3-mini", "o3-mini"},
                                    std::pair{"chatgpt-4o-latest", "ChatGPT-4o latest"}})
        openai.push_back({{"id", model}, {"label", label}});
    tx.kvPut(workspaceId, "ai_models", Json{{"openai", openai}}, now);
}

// Today's usage, the one source of the AI figures: "/v1/usage" answers it and
// "/v1/status" sums it up, so the dashboard and the AI page agree. kv "usage"
// is laid over it.
Json todayUsage(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    const Json ai = aiSettings(tx, workspaceId);
    const std::int64_t today = now / kDay;
    // used_neurons_est depends only on the shop id and runs from 640.4 to 1539.4. reset_at is the
    // start of the next kDay period.
    Json out = {{"date_utc", utcDate(now)},
                {"used_neurons_est", 640.4 + double((workspaceId * 373) % 900)},
                {"limit", intOfNumberOr(ai, "daily_neuron_limit", 10000)},
                {"reset_at", (today + 1) * kDay}};
    Json history = Json::array();
    // There are 13 past days, oldest first. Today's bar is added after the overrides so that it
    // matches their figure.
    for (std::int64_t n = 13; n >= 1; --n) {
        const double neurons = dayNeurons(workspaceId, today - n);
        history.push_back({{"date", utcDate((today - n) * kDay)},
                           {"neurons", neurons},
                           {"calls", std::int64_t(neurons / 16.5)}});
    }
    out["history"] = history;
    // The external part is left out for a Worker older than 0.6, which has no providers.
    if (const Json ext = external(tx, workspaceId, ai, now); !ext.is_null() && !workerBelow(tx, workspaceId, 0, 6))
        out["external"] = ext;
    const Json overrides = kvObject(tx, workspaceId, "usage");
    // kv "usage" is applied as a JSON merge patch: its values replace the computed ones, nested
    // objects merge, and a null removes the key.
    out.merge_patch(overrides);
    const double used = out.value("used_neurons_est", 0.0);
    const double limit = out.value("limit", 0.0);
    // Today's bar follows today's figure.
    if (out["history"].is_array() && !overrides.contains("history"))
        out["history"].push_back({{"date", out.value("date_utc", utcDate(now))},
                                  {"neurons", used},
                                  {"calls", std::int64_t(used / 16.5)}});
    // Percent and degraded follow the merged used and limit unless they are overridden. 1640.4 of
    // 10000 gives 16.404 percent.
    if (!overrides.contains("percent"))
        out["percent"] = limit > 0 ? used * 100.0 / limit : 0.0;
    if (!overrides.contains("degraded"))
        out["degraded"] = limit > 0 && used >= limit;
    return out;
}

Json statusAi(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // Built from todayUsage, so the dashboard sums match the AI page, overrides included.
    const Json usage = todayUsage(tx, workspaceId, now);
    const Json ai = aiSettings(tx, workspaceId);
    const auto number = [](const Json &o, const char *key) {
        const auto it = o.find(key);
        // Non-numbers and missing keys read as 0.
        return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const double used = number(usage, "used_neurons_est");
    const double limit = number(usage, "limit");
    const std::string model = ai.contains("model") && ai["model"].is_string() ? ai["model"].get<std::string>() : "";
    std::string provider = ai.contains("provider") && ai["provider"].is_string() ? ai["provider"].get<std::string>() : "";
    // A provider prefix in the model wins over the "provider" setting. With neither, the provider
    // is workers_ai.
    for (const char *p : {"openai", "gemini"}) {
        if (model.rfind(std::string(p) + ":", 0) == 0)
            provider = p;
    }
    if (provider.empty())
        provider = "workers_ai";
    // remaining never goes below 0. enabled is false only for an explicit false, and degraded is
    // true only for a JSON true.
    Json out = {{"used", used},
                {"limit", limit},
                {"remaining", std::max(0.0, limit - used)},
                {"percent", number(usage, "percent")},
                {"provider", provider},
                {"model", model},
                {"enabled", !(ai.contains("enabled") && ai["enabled"] == Json(false))},
                {"degraded", usage.value("degraded", false) == true},
                {"ext_tokens_today", 0},
                {"ext_limit", 0},
                {"ext_degraded", false}};
    if (const auto ext = usage.find("external"); ext != usage.end() && ext->is_object()) {
        const Json todayExt = ext->contains("today") && (*ext)["today"].is_object() ? (*ext)["today"] : Json::object();
        // ext_tokens_today sums today's input and output tokens. Without an external part, the
        // three ext fields stay 0, 0 and false.
        out["ext_tokens_today"] = std::int64_t(number(todayExt, "in_tokens") + number(todayExt, "out_tokens"));
        out["ext_limit"] = std::int64_t(number(*ext, "limit_tokens"));
        out["ext_degraded"] = ext->value("degraded", false) == true;
    }
    return out;
}

void seedAiGateDemo(Tx &tx, std::int64_t now)
{
    // Each of these shops runs a Worker of another age while the account
    // server lists it as current, as after an update that did not reach the
    // Worker: the pages open, and each version notice of the AI settings, the
    // webhook forwards and the bookings shows on one of them.
    struct Gate {
        const char *shop;
        const char *version;  // what the Worker reports; "": none
        const char *settings;  // the stored settings document, or nullptr
        const char *providers;  // kv "ai_providers", or nullptr
        const char *switches;  // kv "switches", or nullptr
    };
    static constexpr Gate gates[] = {
        // No version, but settings that already carry a fallback order; a
        // Worker from before the model test answers it as not found.
        {"晨曦髮藝 台北旗艦店", "",
         R"({"ai":{"enabled":true,"provider":"workers_ai","model":"@cf/meta/llama-3.3-70b-instruct-fp8-fast",
             "chain":["@cf/meta/llama-3.1-8b-instruct-fast"],"fallback":"handoff",
             "provider_models":{"workers_ai":"@cf/meta/llama-3.3-70b-instruct-fp8-fast"}}})",
         nullptr, R"({"ai_test":404})"},
        // Before external providers, add-ons, the staff roster and forwarding.
        {"晨曦髮藝 台中店", "0.5.4", nullptr, nullptr, nullptr},
        // External providers, no model test, no group replies.
        {"綠洲寵物美容", "0.6.3", nullptr, nullptr, nullptr},
        // Group replies only because the settings carry them; a Gemini model
        // whose key only the owner may change (chain@ is the manager here);
        // no forwarding yet.
        {"木子手作甜點", "0.10.2",
         R"({"ai":{"enabled":true,"provider":"gemini","model":"gemini:gemini-2.5-flash","group_reply":true,
             "group_mention_only":true,"fallback":"workers_ai","ext_daily_token_limit":300000,
             "ext_price_in":0.3,"ext_price_out":2.5}})",
         R"({"gemini":{"hash":"demo","last4":"Xy7Q","updated_at":0,"invalid":false}})", nullptr},
        // The custom order by version; a Gemini key the vendor now refuses.
        {"青禾瑜珈教室", "0.12.3", nullptr,
         R"({"gemini":{"hash":"demo","last4":"k0Zt","updated_at":0,"invalid":true}})", nullptr},
    };
    const std::string latest = latestWorkerVersion(tx);
    for (const Gate &g : gates) {
        // Shops are found by name, and a name that no shop has is skipped, so this only acts on
        // shops that already exist.
        const auto shop = tx.one("SELECT id FROM workspaces WHERE shop_name = ?", {g.shop});
        if (!shop)
            continue;
        const std::int64_t id = shop->integer("id");
        const bool reports = *g.version != '\0';
        // A Worker that reports no version has none recorded either.
        tx.run("UPDATE workspaces SET worker_version = ? WHERE id = ?",
               {reports ? Value(latest) : Value(nullptr), id});
        Json status = kvObject(tx, id, "status");
        // kv "status" gets the old version, which workerBelow reads before the column. With "" the
        // column becomes NULL and the shop counts as new.
        status["version"] = g.version;
        tx.kvPut(id, "status", status, now);
        if (g.settings) {
            Json settings = Json::parse(g.settings);
            // Stored settings replace the whole settings document, with the shop name set from the
            // gate.
            settings["shop"] = {{"name", g.shop}};
            tx.kvPut(id, "settings", settings, now);
        }
        if (g.providers) {
            Json providers = Json::parse(g.providers);
            // Each key record is dated three kDay periods back.
            for (auto &[name, key] : providers.items())
                key["updated_at"] = now - 3 * kDay;
            tx.kvPut(id, "ai_providers", providers, now);
        }
        if (g.switches) {
            Json switches = kvObject(tx, id, "switches");
            // Switches are merged into any existing ones rather than replacing them.
            switches.merge_patch(Json::parse(g.switches));
            tx.kvPut(id, "switches", switches, now);
        }
    }
}

}  // namespace standin
