/*
 * Makes random session tokens and their SHA-256 hex hashes, and signs and checks Worker tokens. A
 * Worker token is base64url claims JSON, a dot, and an HMAC over that encoded text. Checking goes
 * signature, decoding, fields, then role, expiry and workspace, and returns the first problem it
 * finds.
 */
#include "tokens.h"

#include "crypto.h"

#include <nlohmann/json.hpp>

namespace standin {

namespace {
constexpr std::size_t kSessionTokenBytes = 32;

bool isRole(const std::string &role)
{
    return role == "owner" || role == "manager" || role == "frontdesk" || role == "staff";
}
}  // namespace

std::string newSessionToken()
{
    // 32 random bytes give 64 hex characters.
    return crypto::toHex(crypto::randomBytes(kSessionTokenBytes));
}

std::string sessionTokenHash(std::string_view token)
{
    return crypto::toHex(crypto::sha256(token));
}

std::string signWorkerToken(const WorkerClaims &claims, std::string_view secret)
{
    const nlohmann::ordered_json json = {
        {"workspace_id", claims.workspaceId}, {"user_id", claims.userId}, {"role", claims.role},
        {"resource_ids", claims.resourceIds}, {"iat", claims.iat},        {"exp", claims.exp},
    };
    const std::string head = crypto::base64url(json.dump());
    // The MAC covers the base64url text itself, so checking can verify it before decoding
    // anything.
    return head + '.' + crypto::base64url(crypto::hmacSha256(secret, head));
}

TokenCheck checkWorkerToken(std::string_view token, std::string_view secret,
                            std::int64_t workspaceId, std::int64_t now)
{
    if (token.empty())
        return {TokenProblem::Missing, {}};
    const auto dot = token.find('.');
    if (dot == std::string_view::npos)
        return {TokenProblem::Malformed, {}};
    const std::string_view head = token.substr(0, dot);
    const auto signature = crypto::fromBase64url(token.substr(dot + 1));
    // A signature part that does not decode counts as a bad signature, not as malformed.
    if (!signature || !crypto::equal(*signature, crypto::hmacSha256(secret, head)))
        return {TokenProblem::BadSignature, {}};

    const auto text = crypto::fromBase64url(head);
    if (!text)
        return {TokenProblem::Malformed, {}};
    // With exceptions off, invalid JSON yields a discarded value, which fails the object test.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return {TokenProblem::Malformed, {}};

    TokenCheck out;
    try {
        WorkerClaims &c = out.claims;
        c.workspaceId = json.at("workspace_id").get<std::int64_t>();
        c.userId = json.at("user_id").get<std::int64_t>();
        c.role = json.at("role").get<std::string>();
        c.resourceIds = json.at("resource_ids").get<std::vector<std::int64_t>>();
        c.iat = json.at("iat").get<std::int64_t>();
        c.exp = json.at("exp").get<std::int64_t>();
    } catch (const nlohmann::json::exception &) {
        return {TokenProblem::Malformed, {}};
    }
    // Only one problem is reported, with claims still filled; a token whose exp equals now is
    // already expired.
    if (!isRole(out.claims.role))
        out.problem = TokenProblem::Malformed;
    else if (out.claims.exp <= now)
        out.problem = TokenProblem::Expired;
    else if (out.claims.workspaceId != workspaceId)
        out.problem = TokenProblem::OtherWorkspace;
    return out;
}

}  // namespace standin
