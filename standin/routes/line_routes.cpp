// "/v1/line" and "/v1/line/test": the Worker's LINE connection, with LINE's
// side simulated. The state lives in kv "line" of the shop:
//   {"configured", "channel", "secret_sha256", "token_sha256", "secret_ok",
//    "bot": {...} | null, "webhook": {"endpoint", "active"} | null, "test": {...}}
// Only hashes of the credentials are kept; no answer ever carries them.
// A shop without that key counts as connected to a demo channel whose webhook
// is on and points here, as the seeded shops are.
#include "account.h"
#include "crypto.h"
#include "line.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

constexpr const char *kLineKey = "line";

// The webhook address of the Worker that was asked.
std::string webhookUrlOf(const WorkerRequest &req, std::int64_t workspaceId)
{
    return workerUrl(req.config, workspaceId, req.generation) + "/webhook";
}

// A LINE basic id ("@" and eight letters or digits) for a channel.
std::string basicIdOf(const std::string &channel)
{
    return "@" + crypto::toHex(crypto::sha256("basic:" + channel)).substr(0, 8);
}

Json demoState(const std::string &shopName, const std::string &webhookUrl)
{
    return {
        {"configured", true},
        {"channel", "demo"},
        {"bot", {{"display_name", shopName}, {"basic_id", basicIdOf("demo")}, {"picture_url", ""}}},
        {"webhook", {{"endpoint", webhookUrl}, {"active", true}}},
    };
}

Json loadState(Tx &tx, std::int64_t workspaceId, const std::string &shopName,
               const std::string &webhookUrl)
{
    auto stored = tx.kvGet(workspaceId, kLineKey);
    if (stored && stored->is_object())
        return *stored;
    return demoState(shopName, webhookUrl);
}

bool isTrue(const Json &state, const char *key)
{
    const auto it = state.find(key);
    return it != state.end() && it->is_boolean() && it->get<bool>();
}

Json member(const Json &state, const char *key)
{
    const auto it = state.find(key);
    return it == state.end() ? Json(nullptr) : *it;
}

// The answer of read and save: never the credentials nor their hashes.
Json publicView(const Json &state, const std::string &webhookUrl)
{
    const bool configured = isTrue(state, "configured");
    return {
        {"configured", configured},
        {"bot", configured ? member(state, "bot") : Json(nullptr)},
        {"webhook", configured ? member(state, "webhook") : Json(nullptr)},
        {"webhook_url", webhookUrl},
    };
}

std::string trim(std::string s)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

bool allOf(const std::string &s, const char *alphabet)
{
    return s.find_first_not_of(alphabet) == std::string::npos;
}

// LINE's long-lived tokens are long base64 texts; anything else is refused
// the way LINE refuses a bad token.
bool tokenAccepted(const std::string &token)
{
    return token.size() >= 40 &&
           allOf(token, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}

// A channel secret is 32 hexadecimal digits; with another one LINE's
// deliveries carry a signature the Worker cannot check.
bool secretLooksRight(const std::string &secret)
{
    return secret.size() == 32 && allOf(secret, "0123456789abcdefABCDEF");
}

// One test delivery from LINE to the address it holds.
Json runTest(const Json &state, const std::string &webhookUrl, bool secretOk)
{
    const Json webhook = member(state, "webhook");
    const std::string endpoint =
        webhook.is_object() && webhook.value("endpoint", Json("")).is_string()
            ? webhook.value("endpoint", std::string{})
            : std::string{};
    if (!endpoint.empty() && trim(endpoint) != webhookUrl)
        return {{"success", false},
                {"status_code", 404},
                {"reason", "Webhook 網址不是這個雲端客服"},
                {"detail", "LINE 把測試送到了 " + endpoint}};
    if (!secretOk)
        return {{"success", false},
                {"status_code", 401},
                {"reason", "簽章驗證失敗"},
                {"detail", "Channel secret 可能不正確，請確認它和 token 來自同一個 Channel"}};
    return {{"success", true}, {"status_code", 200}, {"reason", "OK"}, {"detail", ""}};
}

Json read(WorkerRequest &req)
{
    const std::string url = webhookUrlOf(req, req.workspaceId);
    return req.db.read([&](Tx &tx) {
        return publicView(loadState(tx, req.workspaceId, shopNameOf(tx, req.workspaceId), url), url);
    });
}

Json save(WorkerRequest &req)
{
    const std::string secret = trim(req.text("channel_secret"));
    const std::string token = trim(req.text("channel_access_token"));
    if (secret.empty() || token.empty())
        throw ApiError(400, "bad_request", "請貼上 Channel secret 與 Channel access token");
    if (!tokenAccepted(token))
        throw ApiError(422, "line_auth",
                       "Channel access token 無效或已失效（LINE 回應 401 Authentication failed）");

    const std::string url = webhookUrlOf(req, req.workspaceId);
    return req.db.write([&](Tx &tx) {
        const std::string shopName = shopNameOf(tx, req.workspaceId);
        const Json before = loadState(tx, req.workspaceId, shopName, url);
        // The secret names the channel; LINE keeps its webhook switch per channel.
        const std::string channel = crypto::toHex(crypto::sha256("channel:" + secret)).substr(0, 16);
        const Json oldHook = member(before, "webhook");
        const bool sameChannel = member(before, "channel") == Json(channel);
        const bool active = sameChannel && oldHook.is_object() && isTrue(oldHook, "active");

        Json state = {
            {"configured", true},
            {"channel", channel},
            {"secret_sha256", crypto::toHex(crypto::sha256(secret))},
            {"token_sha256", crypto::toHex(crypto::sha256(token))},
            {"secret_ok", secretLooksRight(secret)},
            {"bot", {{"display_name", shopName}, {"basic_id", basicIdOf(channel)}, {"picture_url", ""}}},
            // Saving sets the Worker's own address at LINE; only LINE's
            // console can turn the webhook on.
            {"webhook", {{"endpoint", url}, {"active", active}}},
        };
        state["test"] = runTest(state, url, state["secret_ok"].get<bool>());
        tx.kvPut(req.workspaceId, kLineKey, state, req.now);
        Json out = publicView(state, url);
        out["test"] = state["test"];
        return out;
    });
}

Json retest(WorkerRequest &req)
{
    const std::string url = webhookUrlOf(req, req.workspaceId);
    return req.db.write([&](Tx &tx) {
        Json state = loadState(tx, req.workspaceId, shopNameOf(tx, req.workspaceId), url);
        if (!isTrue(state, "configured"))
            throw ApiError(409, "line_not_configured", "尚未連接 LINE 官方帳號");
        // The demo channel has no secret on record and counts as right.
        const Json secretOk = member(state, "secret_ok");
        state["test"] = runTest(state, url, !secretOk.is_boolean() || secretOk.get<bool>());
        tx.kvPut(req.workspaceId, kLineKey, state, req.now);
        return Json{{"test", state["test"]}};
    });
}

Json disconnect(WorkerRequest &req)
{
    const std::string url = webhookUrlOf(req, req.workspaceId);
    req.db.write([&](Tx &tx) {
        const Json before = loadState(tx, req.workspaceId, shopNameOf(tx, req.workspaceId), url);
        // LINE keeps its side (channel, webhook switch); the Worker forgets
        // the credentials.
        Json state = {{"configured", false},
                      {"channel", member(before, "channel")},
                      {"bot", nullptr},
                      {"webhook", member(before, "webhook")}};
        tx.kvPut(req.workspaceId, kLineKey, state, req.now);
    });
    return Json::object();
}

}  // namespace

LineSummary lineSummary(Tx &tx, std::int64_t workspaceId, const std::string &shopName)
{
    const auto stored = tx.kvGet(workspaceId, kLineKey);
    if (!stored || !stored->is_object())
        return {true, {{"display_name", shopName}, {"picture_url", ""}}};
    if (!isTrue(*stored, "configured"))
        return {};
    return {true, member(*stored, "bot")};
}

void markLineNotConnected(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    if (tx.kvGet(workspaceId, kLineKey))
        return;
    tx.kvPut(workspaceId, kLineKey,
             Json{{"configured", false}, {"channel", nullptr}, {"bot", nullptr}, {"webhook", nullptr}}, now);
}

bool pointLineWebhook(Tx &tx, std::int64_t workspaceId, const std::string &shopName,
                      const std::string &ownWebhookUrl, const std::string &endpoint, std::int64_t now)
{
    Json state = loadState(tx, workspaceId, shopName, ownWebhookUrl);
    if (!isTrue(state, "configured"))
        return false;
    Json webhook = member(state, "webhook");
    if (!webhook.is_object())
        webhook = Json{{"active", true}};
    webhook["endpoint"] = endpoint;
    state["webhook"] = webhook;
    tx.kvPut(workspaceId, kLineKey, state, now);
    return true;
}

void addLineRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/line", read);
    server.worker(Method::Post, "/v1/line", save);
    server.worker(Method::Delete, "/v1/line", disconnect);
    server.worker(Method::Post, "/v1/line/test", retest);
}

}  // namespace standin
