// Webhook forwarding of a shop's Worker. The list of targets is the settings
// key "webhook_forwards" (settings_routes.cpp); here are the latest recorded
// deliveries (kv "webhook_deliveries": {"items": [{url, at, status, ms, error}]})
// and the test of one address.
//
// The stand-in never calls a forward address: a test is decided by the
// address alone, so demos and tests can ask for each outcome:
//   a path "/status/NNN"            the target answers HTTP NNN
//   a host ending in ".invalid"     no answer: the host is not found
//   a host starting with "timeout." no answer within 10 seconds
//   anything else                   HTTP 200 after a few hundred milliseconds
// A test needs the shop's LINE channel (its secret signs the request):
// without one it is refused with "line_not_configured".
// kv "switches" "webhook_status" / "webhook_test": a status from 400 makes
// the route fail with it.
#include "crypto.h"
#include "line.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

constexpr const char *kDeliveries = "webhook_deliveries";

// These routes' refusal says only that.

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

struct Address {
    std::string host;  // lower case, without user, port or brackets
    std::string path;
};

// An "https://" address with a host, else none.
std::optional<Address> parseAddress(const std::string &url)
{
    const std::string prefix = "https://";
    if (lower(url.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    const std::string rest = url.substr(prefix.size());
    const auto end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty())
        return std::nullopt;
    std::string path = end == std::string::npos ? std::string{} : rest.substr(end);
    path = path.substr(0, path.find_first_of("?#"));
    return Address{lower(host), path};
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the target at this address answers.
Json simulate(const std::string &url, const Address &address)
{
    static const std::regex statusPath("(.*/)?status/([1-5][0-9][0-9])/?");
    std::smatch m;
    const std::int64_t ms = 60 + std::int64_t(static_cast<unsigned char>(crypto::sha256(url)[0])) % 340;
    if (std::regex_match(address.path, m, statusPath)) {
        const int status = std::stoi(m[2].str());
        const bool good = status >= 200 && status < 300;
        return {{"status", status}, {"ms", ms}, {"error", good ? "" : "HTTP " + m[2].str()}};
    }
    if (endsWith(address.host, ".invalid"))
        return {{"status", 0}, {"ms", 3}, {"error", "找不到主機 " + address.host}};
    if (address.host.rfind("timeout.", 0) == 0)
        return {{"status", 0}, {"ms", 10000}, {"error", "逾時（10 秒）"}};
    return {{"status", 200}, {"ms", ms}, {"error", ""}};
}

Json deliveryStatus(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "webhook_status", kForbidden);
        const auto stored = tx.kvGet(req.workspaceId, kDeliveries);
        Json items = stored && stored->is_object() && stored->contains("items") ? (*stored)["items"]
                                                                                 : Json::array();
        return Json{{"items", items}};
    });
}

Json testAddress(WorkerRequest &req)
{
    const std::string url = req.optText("url");
    req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "webhook_test", kForbidden);
        const auto shop = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {req.workspaceId});
        if (!lineSummary(tx, req.workspaceId, shop ? shop->text("shop_name") : std::string{}).configured)
            throw ApiError(409, "line_not_configured", "尚未連接 LINE 官方帳號");
        return 0;
    });
    if (url.empty())
        throw ApiError(400, "bad_request", "請輸入網址");
    const auto address = parseAddress(url);
    if (!address)
        throw ApiError(400, "bad_request", "網址必須以 https:// 開頭並包含主機名稱");
    return simulate(url, *address);
}

}  // namespace

void seedWebhookDemo(Tx &tx, std::int64_t now)
{
    // The salon forwards to its old chat bot (delivering) and to a CRM whose
    // host is gone (failing).
    if (const auto salon = tx.one("SELECT w.id FROM workspaces w JOIN users u ON u.id = w.owner_id "
                                  "WHERE u.email = 'owner@example.com' AND w.shop_name = '晨光美學沙龍'")) {
        const auto id = salon->integer("id");
        const std::string bot = "https://bot.morninglight-salon.example/line/webhook";
        const std::string crm = "https://crm.morninglight.invalid/hooks/line";
        const Json forwards = Json::array({
            {{"name", "舊聊天機器人"}, {"url", bot}, {"enabled", true}},
            {{"name", "CRM 顧客系統"}, {"url", crm}, {"enabled", true}},
        });
        tx.kvPut(id, "settings", mergeSettings(shopSettings(tx, id), {{"webhook_forwards", forwards}}), now);
        const Json items = Json::array({
            {{"url", bot}, {"at", now - 180}, {"status", 200}, {"ms", 142}, {"error", ""}},
            {{"url", crm}, {"at", now - 180}, {"status", 0}, {"ms", 3},
             {"error", "找不到主機 crm.morninglight.invalid"}},
        });
        tx.kvPut(id, kDeliveries, Json{{"items", items}}, now);
    }
}

void addWebhookRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/webhook-forwards/status", deliveryStatus);
    server.worker(Method::Post, "/v1/webhook-forwards/test", testAddress);
}

}  // namespace standin
