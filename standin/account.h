// Account records and sign-in steps shared by the account-server routes.
#pragma once

#include "server.h"

namespace standin {

// Trimmed and in lower case, as addresses are stored and looked up.
std::string normalizeEmail(std::string email);

// The Worker base address of a shop on this stand-in; a Worker rebuilt in
// another Cloudflare account (generation 2 and on) answers under "/g<n>".
std::string workerUrl(const Config &config, std::int64_t workspaceId, std::int64_t generation = 1);

// The shop joined with the user's membership, or none when the user is no member.
std::optional<Row> membership(Tx &tx, std::int64_t userId, std::int64_t workspaceId);

// One entry of "workspaces" from a membership row.
Json workspaceEntry(const Row &row, const Config &config);

// A shop name as sent in "shop_name": trimmed, 1–40 letters, no control
// characters; anything else is a 400 naming the field.
std::string validShopName(const Request &req);
// "timezone" when sent (an IANA-like name), else "Asia/Taipei".
std::string validTimezone(const Request &req);

// The membership row of the workspace a request is about. Without an id the
// user's only shop counts as chosen; none when the user has several. A shop
// the user is no member of is a 403.
std::optional<Row> chosenMembership(Tx &tx, const AccountRequest &req);

// The record of one workspace as "workspace" answers it: its list entry plus
// the webhook address, the latest Worker version, the last deployment run
// (kv "last_run") and a pending move (kv "switching").
Json workspaceRecord(Tx &tx, const Config &config, const Row &row);

// The Worker version a deployment or update installs today (meta
// "worker.latest_version", default 0.13.1).
std::string latestWorkerVersion(Tx &tx);

// The document that "login", "login_verify" and "me" answer with. `wanted` is
// the workspace the console asks for; a wrong one gives "workspace_missing".
Json accountDocument(Tx &tx, const Config &config, std::int64_t userId,
                     std::optional<std::int64_t> wanted, const std::string &deviceName);

// Where a sign-in comes from. An e-mail-code sign-in keeps it with its
// challenge, since "login_verify" sends only the challenge and the code.
struct LoginDevice {
    std::string id;
    std::string name;
    std::string platform;
    std::string appVersion;
    std::optional<std::int64_t> workspaceId;
};

// ---- e-mail code (login_code.cpp)

// Seconds before another code may be asked for.
constexpr std::int64_t kResendAfter = 60;

// Starts an e-mail-code sign-in and mails its code; returns the challenge id.
std::string startLoginCode(Tx &tx, const Config &config, std::int64_t userId,
                           const std::string &email, const LoginDevice &device, std::int64_t now);

enum class CodeOutcome { Accepted, Wrong, TooManyTries, Gone };

struct CodeCheck {
    CodeOutcome outcome = CodeOutcome::Gone;
    int triesLeft = 0;        // after a wrong code
    std::int64_t userId = 0;  // when accepted
    LoginDevice device;       // when accepted
};

// Checks a code; an accepted or used-up challenge is deleted. A wrong try is
// counted in `tx`, so the caller commits before it refuses.
CodeCheck checkLoginCode(Tx &tx, const Config &config, const std::string &challenge,
                         const std::string &code, std::int64_t now);

// Mails a new code for the challenge. Refuses with 410 "challenge_expired"
// when it is gone and 429 "rate" when asked again too soon.
void resendLoginCode(Tx &tx, const Config &config, const std::string &challenge, std::int64_t now);

}  // namespace standin
