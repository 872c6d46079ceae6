// Account-server routes: sign-in (with the e-mail code), the account document,
// sign-out, new workspaces and Worker tokens.
#include "account.h"

#include "crypto.h"
#include "routes.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

namespace standin {

namespace {

// Sessions last 30 days from sign-in. finishLogin writes expires_at as now plus this and deletes
// rows whose expiry has already passed.
constexpr std::int64_t kSessionLifetime = 30 * 24 * 3600;
// A Worker token lasts one hour: workerToken sets exp to iat plus this, so a token issued at 1000
// expires at 4600.
constexpr std::int64_t kWorkerTokenLifetime = 3600;
// Counted with text::letterCount. validShopName checks this bound before the byte bound below, so
// an over-long name gets the letter message first.
constexpr std::size_t kMaxShopNameLetters = 40;
// Marks on a letter do not count as letters, so the bytes are bounded too:
// four code points of four bytes per letter on average is plenty for any
// script or emoji, and keeps a name out of the way of every "me".
constexpr std::size_t kMaxShopNameBytes = kMaxShopNameLetters * 16;
// Used in the account document's ORDER BY for shops whose slot is NULL, so they sort after every
// numbered slot below it.
constexpr std::int64_t kNoSlot = 99;

// These defaults answer in the account document's "app" part when neither the config option nor
// the meta value is set; see appSetting.
constexpr const char *kDefaultMinVersion = "2.0.0";
constexpr const char *kDefaultLatestVersion = "2.20.0";
constexpr const char *kDefaultDownload = "https://velmora.example.com/download/windows";

// Columns of a shop as the account document lists it, plus the membership.
constexpr const char *kMembershipColumns =
    "SELECT w.id, w.shop_name, w.status, w.slot, w.timezone, w.cf_account_id, "
    "w.cf_account_name, w.worker_version, w.deployed_at, w.worker_gen, m.role, m.resource_ids, "
    "o.name AS owner_name "
    "FROM members m JOIN workspaces w ON w.id = m.workspace_id "
    "JOIN users o ON o.id = w.owner_id ";

// Turns an optional column into a JSON string, or into JSON null when the column has no value.
Json orNull(const std::optional<std::string> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

// Reads the membership's resource_ids column as a JSON array of integers. Text that does not
// parse, or that parses to anything but an array, gives an empty list. Non-integer elements are
// skipped, so [3,"x",5] gives {3, 5}.
std::vector<std::int64_t> resourceIds(const Row &row)
{
    const Json ids = Json::parse(row.text("resource_ids"), nullptr, false);
    std::vector<std::int64_t> out;
    if (ids.is_array())
        for (const Json &id : ids)
            if (id.is_number_integer())
                out.push_back(id.get<std::int64_t>());
    return out;
}

// Why an account that is not "active" may not enter; "" leaves the wording to the console.
std::string stateMessage(const std::string &state, const std::string &email)
{
    if (state == "email_unverified")
        return "還差一步：請到 " + email +
               " 收信，點信中的連結完成信箱驗證，再回到這裡按「重新檢查」。";
    if (state == "owner_disabled")
        return "這個店主帳號已停用，店家暫時無法使用 Velmora。"
               "請到官網會員中心查看方案與付款狀態，或聯絡客服。";
    // Any other state, "active" included, gets an empty message.
    return {};
}

// Only an active account may enter; "me" says so in "entitled".
bool entitled(const std::string &state)
{
    return state == "active";
}

// Option first, then a value stored in meta (for hand edits), then the default.
std::string appSetting(Tx &tx, const std::string &option, const char *metaName,
                       const std::string &fallback)
{
    if (!option.empty())
        return option;
    return tx.meta(metaName).value_or(fallback);
}

// Every field is optional. workspace_id is only used to pick the shop that the answered account
// document names as "workspace".
LoginDevice deviceOf(const AccountRequest &req)
{
    return {req.optText("device_id"), req.optText("device_name"), req.optText("platform"),
            req.optText("app_version"), req.optId("workspace_id")};
}

// Creates the session and answers with the account document and its token.
Json finishLogin(AccountRequest &req, std::int64_t userId, const LoginDevice &device)
{
    // Only the client gets the plain token. The row stores sessionTokenHash(token), so a later
    // request finds its session by hashing what it sends.
    const std::string token = newSessionToken();
    Json doc = req.db.write([&](Tx &tx) {
        // Expired sessions are pruned on every sign-in, in the same transaction as the new row.
        tx.run("DELETE FROM sessions WHERE expires_at <= ?", {req.now});
        tx.run("INSERT INTO sessions(token_hash, user_id, device_id, device_name, platform, "
               "app_version, created_at, expires_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {sessionTokenHash(token), userId, device.id, device.name, device.platform,
                device.appVersion, req.now, req.now + kSessionLifetime});
        // The document is built inside the write transaction. The token is added to it only after
        // the transaction has returned.
        return accountDocument(tx, req.config, userId, device.workspaceId, device.name);
    });
    doc["token"] = token;
    return doc;
}

Json login(AccountRequest &req)
{
    const std::string email = normalizeEmail(req.text("email"));
    const std::string password = req.text("password");
    const LoginDevice device = deviceOf(req);
    const auto user = req.db.read([&](Tx &tx) {
        return tx.one("SELECT id, email, password_hash, email_code FROM users WHERE email = ?",
                      {email});
    });
    // An unknown address costs the same hashing time as a wrong password.
    static const std::string unknownUserHash = crypto::hashPassword("");
    // The check runs whether or not the row exists. A missing user and a wrong password therefore
    // give the same 401 with the same wording.
    const bool good =
        crypto::verifyPassword(password, user ? user->text("password_hash") : unknownUserHash);
    if (!user || !good)
        throw ApiError(401, "auth", "電子郵件或密碼不正確");

    // An account with email_code set gets no session here. startLoginCode records the device with
    // the challenge, and the client has to send that challenge to login_verify, waiting
    // resend_after before it asks login_resend.
    if (user->integer("email_code") != 0) {
        const std::string address = user->text("email");
        const std::string challenge = req.db.write([&](Tx &tx) {
            return startLoginCode(tx, req.config, user->integer("id"), address, device, req.now);
        });
        return {{"two_factor", true},
                {"challenge", challenge},
                {"email", address},
                {"resend_after", kResendAfter}};
    }
    // Without the e-mail code, the session is made at once from the password alone.
    return finishLogin(req, user->integer("id"), device);
}

Json loginVerify(AccountRequest &req)
{
    const std::string challenge = req.text("challenge");
    std::string code = req.text("code");
    // Blanks and dashes typed between the digits are no mistake.
    std::erase_if(code, [](unsigned char c) { return !std::isdigit(c); });
    // Committed first: a wrong try must count even though the answer is a refusal.
    const CodeCheck check = req.db.write(
        [&](Tx &tx) { return checkLoginCode(tx, req.config, challenge, code, req.now); });
    // Accepted creates the session for the device stored with the challenge, not for any device
    // fields sent with this request.
    switch (check.outcome) {
    case CodeOutcome::Accepted:
        return finishLogin(req, check.userId, check.device);
    case CodeOutcome::Wrong:
        // Not 401: the console would take that for a rejected session.
        throw ApiError(400, "code_invalid",
                       "驗證碼不正確，還可以再試 " + std::to_string(check.triesLeft) + " 次",
                       {{"tries_left", check.triesLeft}});
    // TooManyTries and Gone both answer 410, which sends the console back to a fresh sign-in.
    case CodeOutcome::TooManyTries:
        throw ApiError(410, "challenge_expired", "驗證碼輸入錯誤太多次，請重新登入");
    case CodeOutcome::Gone:
        break;
    }
    // Reached for Gone, and for any outcome that the switch does not return from.
    throw ApiError(410, "challenge_expired", "驗證碼已失效，請重新登入");
}

Json loginResend(AccountRequest &req)
{
    const std::string challenge = req.text("challenge");
    // Only the wait before the next resend comes back. Nothing about the code itself is in the
    // answer.
    req.db.write([&](Tx &tx) { resendLoginCode(tx, req.config, challenge, req.now); });
    return {{"resend_after", kResendAfter}};
}

Json me(AccountRequest &req)
{
    // Without workspace_id, accountDocument picks the shop only when the user has exactly one
    // active membership.
    const auto wanted = req.optId("workspace_id");
    return req.db.read([&](Tx &tx) {
        return accountDocument(tx, req.config, req.user().userId, wanted, req.user().deviceName);
    });
}

Json logout(AccountRequest &req)
{
    req.db.write([&](Tx &tx) {
        // Only the session behind this request is removed. Other devices of the same user stay
        // signed in.
        tx.run("DELETE FROM sessions WHERE token_hash = ?", {req.user().tokenHash});
    });
    return Json::object();
}

// Deletes the signed-in account after checking its password: its sessions,
// its memberships and, for an owner, its shops with everything in them (the
// staff it invited among it), all in one transaction.
Json accountDelete(AccountRequest &req)
{
    const std::string password = req.text("password");
    const std::int64_t userId = req.user().userId;
    const auto user = req.db.read([&](Tx &tx) {
        return tx.one("SELECT password_hash FROM users WHERE id = ?", {userId});
    });
    // A missing user row and a wrong password both get the same 403, and nothing is deleted.
    if (!user || !crypto::verifyPassword(password, user->text("password_hash")))
        throw ApiError(403, "password_wrong", "密碼不正確，帳號沒有刪除");
    req.db.write([&](Tx &tx) {
        // The owned workspaces go first, then the user row. Both deletes share one transaction.
        tx.run("DELETE FROM workspaces WHERE owner_id = ?", {userId});
        tx.run("DELETE FROM users WHERE id = ?", {userId});
    });
    return Json::object();
}

// The smallest free slot among the user's own shops, as the console numbers them.
std::int64_t nextSlot(Tx &tx, std::int64_t userId, std::int64_t max, std::int64_t owned)
{
    // Collects the slots in use among the user's own shops. Shops with a NULL slot are ignored.
    std::set<std::int64_t> taken;
    for (const Row &row : tx.all("SELECT slot FROM workspaces WHERE owner_id = ? AND slot IS NOT "
                                 "NULL",
                                 {userId}))
        taken.insert(row.integer("slot"));
    // Returns the smallest free slot in 1..max: with slots {1, 3} taken and max 5, the answer is
    // 2. When every slot up to max is taken, it falls back to owned + 1.
    for (std::int64_t slot = 1; slot <= max; ++slot)
        if (!taken.count(slot))
            return slot;
    return owned + 1;
}

Json workspaceCreate(AccountRequest &req)
{
    // The name and the time zone are checked before the transaction, so a bad field fails without
    // touching the database.
    const std::string name = validShopName(req);
    const std::string timezone = validTimezone(req);
    const std::int64_t userId = req.user().userId;
    Json doc = req.db.write([&](Tx &tx) {
        // The limit and the current count come from one query inside the write, and the insert
        // follows in the same transaction.
        const auto user = tx.one("SELECT max_line_accounts, "
                                 "(SELECT COUNT(*) FROM workspaces WHERE owner_id = users.id) "
                                 "AS owned FROM users WHERE id = ?",
                                 {userId});
        if (!user)
            throw ApiError(401, "session", "登入已失效，請重新登入");
        const std::int64_t max = user->integer("max_line_accounts");
        const std::int64_t owned = user->integer("owned");
        // With max 3 and 3 shops owned, creation is refused with a 403 whose message names the
        // limit.
        if (owned >= max)
            throw ApiError(403, "max_reached",
                           "已達 LINE 官方帳號上限（" + std::to_string(max) + " 個），無法再新增");
        // A new shop starts as 'draft', and its creator becomes its owner member.
        tx.run("INSERT INTO workspaces(owner_id, shop_name, timezone, status, slot, created_at) "
               "VALUES(?, ?, ?, 'draft', ?, ?)",
               {userId, name, timezone, nextSlot(tx, userId, max, owned), req.now});
        const std::int64_t id = tx.lastId();
        tx.run("INSERT INTO members(workspace_id, user_id, role) VALUES(?, ?, 'owner')",
               {id, userId});
        // The new id is passed as the wanted shop, so the document's "workspace" is the shop just
        // made.
        return accountDocument(tx, req.config, userId, id, req.user().deviceName);
    });
    // Answers 201 with only the shop parts of the document; the user and app parts are left out.
    req.status = 201;
    return {{"workspace", doc["workspace"]},
            {"workspaces", doc["workspaces"]},
            {"line_accounts", doc["line_accounts"]}};
}

Json workerToken(AccountRequest &req)
{
    const std::int64_t workspaceId = req.id("workspace_id");
    // An inactive membership or an unknown shop reads as no membership and gets 403.
    const auto row =
        req.db.read([&](Tx &tx) { return membership(tx, req.user().userId, workspaceId); });
    if (!row)
        throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
    // A Worker token lets its holder in as far as the console would; an
    // account that "me" keeps out gets none either.
    const auto user = req.db.read([&](Tx &tx) {
        return tx.one("SELECT email, state FROM users WHERE id = ?", {req.user().userId});
    });
    if (!user)
        throw ApiError(401, "session", "登入已失效，請重新登入");
    // A state other than "active" refuses the token. Without a state message, a generic wording is
    // used.
    if (!entitled(user->text("state"))) {
        const std::string why = stateMessage(user->text("state"), user->text("email"));
        throw ApiError(403, "forbidden", why.empty() ? "這個帳號目前不能使用雲端客服" : why);
    }
    // workerTokenSwitch answers with a refusal word. Only "rate" and "not_deployed" are acted on
    // here; any other word lets the token through.
    const std::string refusal =
        req.db.read([&](Tx &tx) { return workerTokenSwitch(tx, workspaceId); });
    if (refusal == "rate")
        throw ApiError(429, "rate", "請求太頻繁，請稍後再試");
    // The answer is 409 when the shop row is not 'deployed' or when the switch forces it.
    if (row->text("status") != "deployed" || refusal == "not_deployed")
        throw ApiError(409, "not_deployed", "尚未完成雲端部署");

    WorkerClaims claims;
    claims.workspaceId = workspaceId;
    claims.userId = req.user().userId;
    claims.role = row->text("role");
    // The token carries the member's role and resource ids, so the Worker can limit its holder as
    // the membership does.
    claims.resourceIds = resourceIds(*row);
    claims.iat = req.now;
    claims.exp = req.now + kWorkerTokenLifetime;
    // The token is signed with config.secret. worker_url includes the shop's generation, built by
    // workerUrl.
    return {{"token", signWorkerToken(claims, req.config.secret)},
            {"expires_at", claims.exp},
            {"worker_url", workerUrl(req.config, workspaceId, row->integer("worker_gen"))},
            {"role", claims.role}};
}

}  // namespace

std::string validShopName(const Request &req)
{
    // The checks run in this order, each answering 400 with field "shop_name": not valid UTF-8,
    // blank after trimming, over 40 letters, over the byte bound, control characters.
    const auto decoded = text::decode(req.text("shop_name"));
    if (!decoded)
        throw ApiError(400, "bad_request", "店名不是有效的文字", {{"field", "shop_name"}});
    const std::u32string name = text::trimmed(*decoded);
    if (name.empty())
        throw ApiError(400, "bad_request", "請輸入店名", {{"field", "shop_name"}});
    if (text::letterCount(name) > kMaxShopNameLetters)
        throw ApiError(400, "bad_request", "店名最多 40 個字", {{"field", "shop_name"}});
    if (text::encode(name).size() > kMaxShopNameBytes)
        throw ApiError(400, "bad_request", "店名太長，請縮短或少用組合符號", {{"field", "shop_name"}});
    if (text::hasControl(name))
        throw ApiError(400, "bad_request", "店名不能包含控制字元", {{"field", "shop_name"}});
    // The trimmed text is what is returned and stored, so "  Cafe  " becomes "Cafe".
    return text::encode(name);
}

std::string validTimezone(const Request &req)
{
    // A run of letters followed by up to two more slash parts. "Asia/Taipei",
    // "America/Argentina/Buenos_Aires" and "Etc/GMT+8" match. "UTC+8" and "Asia/Taipei/x/y" do
    // not.
    static const std::regex zone("[A-Za-z]+(/[A-Za-z0-9_+-]+){0,2}");
    // An absent field defaults to Asia/Taipei. A value over 64 bytes fails even when it matches
    // the pattern.
    std::string timezone = req.optText("timezone", "Asia/Taipei");
    if (timezone.size() > 64 || !std::regex_match(timezone, zone))
        throw ApiError(400, "bad_request", "時區格式錯誤", {{"field", "timezone"}});
    return timezone;
}

std::string normalizeEmail(std::string email)
{
    const auto first = email.find_first_not_of(" \t\r\n");
    const auto last = email.find_last_not_of(" \t\r\n");
    email = first == std::string::npos ? std::string{} : email.substr(first, last - first + 1);
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return email;
}

std::string workerUrl(const Config &config, std::int64_t workspaceId, std::int64_t generation)
{
    // A generation of 1 or less adds nothing. Shop 7 gives baseUrl/w/7, and at generation 3 it
    // gives baseUrl/w/7/g3.
    std::string url = config.baseUrl + "/w/" + std::to_string(workspaceId);
    if (generation > 1)
        url += "/g" + std::to_string(generation);
    return url;
}

std::optional<Row> membership(Tx &tx, std::int64_t userId, std::int64_t workspaceId)
{
    // Only an active membership counts. The row carries the kMembershipColumns fields, role and
    // resource_ids among them.
    return tx.one(std::string(kMembershipColumns) + "WHERE m.user_id = ? AND w.id = ? AND m.status = 'active'",
                  {userId, workspaceId});
}

Json workspaceEntry(const Row &row, const Config &config)
{
    const std::int64_t id = row.integer("id");
    // worker_url is only given for a deployed shop and is null otherwise.
    const bool deployed = row.text("status") == "deployed";
    const std::string role = row.text("role");
    return {
        {"id", id},
        {"shop_name", row.text("shop_name")},
        {"role", role},
        {"is_owner", role == "owner"},
        {"owner_name", row.text("owner_name")},
        {"status", row.text("status")},
        {"slot", row.isNull("slot") ? Json(nullptr) : Json(row.integer("slot"))},
        {"timezone", row.text("timezone")},
        {"cf_account_id", orNull(row.optText("cf_account_id"))},
        {"cf_account_name", orNull(row.optText("cf_account_name"))},
        {"worker_version", orNull(row.optText("worker_version"))},
        {"worker_url", deployed ? Json(workerUrl(config, id, row.integer("worker_gen"))) : Json(nullptr)},
        {"deployed", deployed},
        {"deployed_at",
         row.isNull("deployed_at") ? Json(nullptr) : Json(row.integer("deployed_at"))},
        {"resource_ids", resourceIds(row)},
    };
}

Json accountDocument(Tx &tx, const Config &config, std::int64_t userId,
                     std::optional<std::int64_t> wanted, const std::string &deviceName)
{
    const auto user = tx.one("SELECT id, email, name, state, max_line_accounts FROM users "
                             "WHERE id = ?",
                             {userId});
    // A missing user row means the session's user is gone, and that answers as a lost sign-in.
    if (!user)
        throw ApiError(401, "session", "登入已失效，請重新登入");

    Json workspaces = Json::array();
    int owned = 0;
    std::string firstOwnShop;
    // Owner memberships come first, because m.role <> 'owner' is false for them. Then come slots,
    // with NULL counted as kNoSlot, then ids. The first owner entry in this order supplies
    // firstOwnShop.
    for (const Row &row : tx.all(std::string(kMembershipColumns) +
                                     "WHERE m.user_id = ? AND m.status = 'active' "
                                     "ORDER BY m.role <> 'owner', COALESCE(w.slot, ?), w.id",
                                 {userId, kNoSlot})) {
        Json entry = workspaceEntry(row, config);
        // owned counts the owner entries here, and it feeds line_accounts.used.
        if (entry["is_owner"].get<bool>() && owned++ == 0)
            firstOwnShop = row.text("shop_name");
        workspaces.push_back(std::move(entry));
    }

    // The console picks the asked-for shop; with a single shop there is nothing to pick.
    const Json *chosen = nullptr;
    bool missing = false;
    // workspace_missing is true only when an id was asked for and is not among the active
    // memberships. The single-shop fallback below still applies in that case.
    if (wanted) {
        const auto it = std::find_if(workspaces.begin(), workspaces.end(), [&](const Json &w) {
            return w["id"].get<std::int64_t>() == *wanted;
        });
        if (it != workspaces.end())
            chosen = &*it;
        else
            missing = true;
    }
    if (!chosen && workspaces.size() == 1)
        chosen = &workspaces.front();

    // Account-level role: the chosen shop's, else an owner's, else the first membership's.
    std::string role = "owner";
    if (chosen)
        role = (*chosen)["role"].get<std::string>();
    else if (owned == 0 && !workspaces.empty())
        role = workspaces.front()["role"].get<std::string>();

    // The user's shop: the first one owned, else the one chosen, else the first one joined.
    std::string shopName = firstOwnShop;
    // With no shops at all, shop_name stays empty.
    if (shopName.empty() && (chosen || !workspaces.empty()))
        shopName = (chosen ? *chosen : workspaces.front())["shop_name"].get<std::string>();

    const std::string email = user->text("email");
    const std::string state = user->text("state");
    const std::int64_t max = user->integer("max_line_accounts");
    // can_add is owned < max, so 2 of 3 gives true and 3 of 3 gives false.
    Json doc = {
        {"entitled", entitled(state)},
        {"state", state},
        {"message", stateMessage(state, email)},
        {"user",
         {{"id", userId}, {"email", email}, {"name", user->text("name")}, {"shop_name", shopName}}},
        {"app",
         {{"min_version", appSetting(tx, config.minVersion, "app.min_version", kDefaultMinVersion)},
          {"latest_version_windows",
           appSetting(tx, config.latestVersion, "app.latest_version_windows",
                      kDefaultLatestVersion)},
          {"download_windows", appSetting(tx, {}, "app.download_windows", kDefaultDownload)}}},
        {"device", {{"device_name", deviceName}}},
        {"account_url", config.baseUrl + "/account.php"},
        {"workspaces", workspaces},
        {"line_accounts", {{"used", owned}, {"max", max}, {"can_add", owned < max}}},
        {"role", role},
        {"workspace_missing", missing},
    };
    // "workspace" appears only when a shop was chosen.
    if (chosen)
        doc["workspace"] = *chosen;
    return doc;
}

void addAccountRoutes(Server &server)
{
    // The three sign-in routes are Public. The rest need a session, which req.user() reads.
    server.account("login", Method::Post, Access::Public, login);
    server.account("login_verify", Method::Post, Access::Public, loginVerify);
    server.account("login_resend", Method::Post, Access::Public, loginResend);
    server.account("me", Method::Get, Access::Session, me);
    server.account("logout", Method::Post, Access::Session, logout);
    server.account("account_delete", Method::Post, Access::Session, accountDelete);
    server.account("workspace_create", Method::Post, Access::Session, workspaceCreate);
    server.account("worker_token", Method::Get, Access::Session, workerToken);
}

}  // namespace standin
