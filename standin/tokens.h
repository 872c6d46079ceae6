// Session tokens of the account frame and signed Worker tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A new session token for the client; only sessionTokenHash() of it is stored.
std::string newSessionToken();
std::string sessionTokenHash(std::string_view token);

struct WorkerClaims {
    std::int64_t workspaceId = 0;
    std::int64_t userId = 0;
    std::string role;
    std::vector<std::int64_t> resourceIds;
    std::int64_t iat = 0;
    std::int64_t exp = 0;
};

// base64url(claims JSON) "." base64url(HMAC-SHA256(secret, first part)).
// Claims come first because the console reads them without the secret.
std::string signWorkerToken(const WorkerClaims &claims, std::string_view secret);

enum class TokenProblem { None, Missing, Malformed, BadSignature, Expired, OtherWorkspace };

struct TokenCheck {
    TokenProblem problem = TokenProblem::None;
    WorkerClaims claims;
};

// Checks the signature first, so unsigned claims are never even parsed.
TokenCheck checkWorkerToken(std::string_view token, std::string_view secret,
                            std::int64_t workspaceId, std::int64_t now);

}  // namespace standin
