// Account-server routes of a shop's members: the list, invitations (mailed to
// the stand-in's mailbox), re-sending, changes and removal, and the page an
// invitation link opens.
//
// A member is a row of `members`; its id on the wire is the user's id. An
// invitation to an address without an account makes a user row in state
// "invited" that cannot sign in. Only "active" rows let their user into the
// shop (see membership()), so a disabled member loses the shop and its
// Worker token at once.
#include "account.h"
#include "pages.h"
#include "routes.h"
#include "text.h"
#include "tokens.h"

#include <regex>

namespace standin {

namespace {

// Fourteen days in seconds (14 × 24 × 3600 = 1,209,600). sendInvitation adds it to the request
// time, and the invitation mail states the same 14 days, so the two must change together.
constexpr std::int64_t kInviteLifetime = 14 * 24 * 3600;
// The limit counts decoded letters, not bytes: validName compares text::letterCount with it, and
// its error message repeats the number 40.
constexpr std::size_t kMaxNameLetters = 40;
const char *const kMemberForbidden = "你的帳號沒有這個權限";

// The caller's membership of the shop named by "workspace_id"; owners and
// managers only.
Row manager(Tx &tx, const AccountRequest &req)
{
    // An empty result is answered as a bad request that names the "workspace_id" field. A known
    // membership with any role other than owner or manager gets 403.
    auto row = chosenMembership(tx, req);
    if (!row)
        throw ApiError(400, "bad_request", "請指定店家", {{"field", "workspace_id"}});
    const std::string role = row->text("role");
    if (role != "owner" && role != "manager")
        throw ApiError(403, "forbidden", kMemberForbidden);
    // The returned row carries the shop's id in "id" and the caller's role in "role". Every
    // handler below takes the shop id from this row rather than from the request.
    return *row;
}

// "owner" is in neither list, so no route here can make anyone an owner. Any caller who is not an
// owner gets the manager's list, since manager() has already refused other roles. listMembers
// sends the same list to the app as "assignable_roles".
std::vector<std::string> assignable(const std::string &callerRole)
{
    if (callerRole == "owner")
        return {"manager", "frontdesk", "staff"};
    return {"frontdesk", "staff"};
}

// True only when role is in assignable(callerRole). For example, a manager assigning "manager"
// gets false, which validRole turns into a 403.
bool mayAssign(const std::string &callerRole, const std::string &role)
{
    const auto roles = assignable(callerRole);
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Owners manage every member; managers the front desk and staff, not themselves.
bool mayManage(const Row &caller, std::int64_t callerId, const std::string &role, std::int64_t userId)
{
    // For a manager, the caller's own id is compared as well. Manager 7 acting on staff user 9 is
    // allowed, while acting on a manager or on user 7 is not. The shop's owner row is kept out
    // separately by the owner_id check in target.
    if (caller.text("role") == "owner")
        return role != "owner";
    return userId != callerId && (role == "frontdesk" || role == "staff");
}

// Turns the stored resource_ids text back into a list and keeps only whole numbers. Text that
// fails to parse, or that is not an array, yields an empty list, so one bad row never breaks the
// member list.
Json idsJson(const std::string &stored)
{
    const Json ids = Json::parse(stored, nullptr, false);
    Json out = Json::array();
    if (ids.is_array())
        for (const Json &id : ids)
            if (id.is_number_integer())
                out.push_back(id);
    return out;
}

// "resource_ids" as sent: a list of whole numbers, stored as JSON text.
std::string idsSent(const AccountRequest &req)
{
    // A missing or null field stores "[]". Unlike idsJson, a bad entry refuses the whole request
    // instead of being dropped: [1,"2"] gives 400, while [1,2] is stored as "[1,2]".
    const auto it = req.body.find("resource_ids");
    if (it == req.body.end() || it->is_null())
        return "[]";
    if (!it->is_array())
        throw ApiError(400, "bad_request", "resource_ids 格式錯誤", {{"field", "resource_ids"}});
    Json out = Json::array();
    for (const Json &id : *it) {
        if (!id.is_number_integer())
            throw ApiError(400, "bad_request", "resource_ids 格式錯誤", {{"field", "resource_ids"}});
        out.push_back(id);
    }
    return out.dump();
}

std::string validRole(const AccountRequest &req, const Row &caller)
{
    // "owner" is refused before the general check so it gets its own message. An unknown role gets
    // 400, and a known role above the caller's rank gets 403.
    const std::string role = req.text("role");
    if (role == "owner")
        throw ApiError(400, "bad_request", "不能指派店主角色", {{"field", "role"}});
    if (role != "manager" && role != "frontdesk" && role != "staff")
        throw ApiError(400, "bad_request", "角色不正確", {{"field", "role"}});
    if (!mayAssign(caller.text("role"), role))
        throw ApiError(403, "forbidden", kMemberForbidden);
    return role;
}

std::string validName(const AccountRequest &req)
{
    // Text that fails to decode is refused. Otherwise the name is trimmed before its letters are
    // counted, so surrounding blanks do not count toward the 40. Nothing here requires a name to
    // be present.
    const auto decoded = text::decode(req.optText("name"));
    if (!decoded)
        throw ApiError(400, "bad_request", "姓名不是有效的文字", {{"field", "name"}});
    const std::u32string name = text::trimmed(*decoded);
    if (text::letterCount(name) > kMaxNameLetters)
        throw ApiError(400, "bad_request", "姓名最多 40 個字", {{"field", "name"}});
    if (text::hasControl(name))
        throw ApiError(400, "bad_request", "姓名不能包含控制字元", {{"field", "name"}});
    return text::encode(name);
}

std::string validEmail(const AccountRequest &req)
{
    static const std::regex pattern(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
    const std::string email = normalizeEmail(req.text("email"));
    if (email.size() > 254 || !std::regex_match(email, pattern))
        throw ApiError(400, "bad_request", "電子郵件格式不正確", {{"field", "email"}});
    return email;
}

// The member row the request names, refused unless the caller may manage it.
Row target(Tx &tx, const AccountRequest &req, const Row &caller)
{
    // The shop comes from the caller's own membership, so the request's "id" can only reach
    // members of that shop. A user of another shop finds no row and gets 404.
    const std::int64_t workspaceId = caller.integer("id");
    const std::int64_t userId = req.id("id");
    auto row = tx.one("SELECT m.user_id, m.role, m.status, m.joined_at, u.email, w.owner_id "
                      "FROM members m JOIN users u ON u.id = m.user_id "
                      "JOIN workspaces w ON w.id = m.workspace_id "
                      "WHERE m.workspace_id = ? AND m.user_id = ?",
                      {workspaceId, userId});
    if (!row)
        throw ApiError(404, "not_found", "找不到這位成員");
    // The shop's owner is refused through owner_id, whatever role the row stores. mayManage
    // receives the caller's user id so that a manager cannot act on himself.
    if (row->integer("owner_id") == userId || !mayManage(caller, req.user().userId, row->text("role"), userId))
        throw ApiError(403, "forbidden", kMemberForbidden);
    return *row;
}

// Addresses at a reserved ".invalid" domain cannot be mailed.
bool deliverable(const std::string &email)
{
    return email.size() < 8 || email.compare(email.size() - 8, 8, ".invalid") != 0;
}

// A new invitation token for the member (the old link stops working), its
// mail, and the answer of "member_invite" and "member_resend".
Json sendInvitation(Tx &tx, const AccountRequest &req, std::int64_t workspaceId, std::int64_t userId,
                    const std::string &email)
{
    // Only the token's hash is stored. Overwriting invite_hash stops the earlier link from
    // matching in acceptPage, and the expiry restarts from now.
    const std::string token = newSessionToken();
    tx.run("UPDATE members SET invite_hash = ?, invite_expires_at = ? WHERE workspace_id = ? AND user_id = ?",
           {sessionTokenHash(token), req.now + kInviteLifetime, workspaceId, userId});
    const auto shop = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {workspaceId});
    const std::string link = req.config.baseUrl + "/invite.php?token=" + token;
    // When the shop row is missing, the mail carries an empty shop name instead of failing.
    const std::string shopName = shop ? shop->text("shop_name") : std::string();
    Json answer = {{"id", userId}, {"mail_sent", deliverable(email)}};
    // For a deliverable address the link travels only in the mail; the answer carries just the id
    // and mail_sent.
    if (deliverable(email)) {
        sendMail(tx, email, "邀請你加入「" + shopName + "」",
                 "你被邀請加入「" + shopName + "」。請用這個信箱註冊或登入官網帳號後打開下面的連結，14 天內有效：\n" +
                     link,
                 std::nullopt, req.now);
        return answer;
    }
    // For an undeliverable address the link comes back as "invite_url", unless the shop's
    // "switches" record sets "member_invite_link" to false. A missing record, a non-object, or a
    // missing key keeps the link.
    const auto switches = tx.kvGet(workspaceId, "switches");
    const bool dropLink = switches && switches->is_object() && switches->value("member_invite_link", true) == false;
    if (!dropLink)
        answer["invite_url"] = link;
    return answer;
}

Json listMembers(AccountRequest &req)
{
    return req.db.read([&](Tx &tx) {
        const Row caller = manager(tx, req);
        const std::int64_t workspaceId = caller.integer("id");
        // The owner is read on its own and its id is excluded from the rows below. Without an
        // owner row, 0 is passed instead.
        const auto owner = tx.one("SELECT u.id, u.name, u.email FROM workspaces w JOIN users u ON u.id = w.owner_id "
                                  "WHERE w.id = ?",
                                  {workspaceId});
        Json members = Json::array();
        // last_login is the newest creation time among all of the user's sessions. Ordering by
        // rowid keeps members in the order their rows were inserted.
        for (const Row &row : tx.all("SELECT m.user_id, m.role, m.resource_ids, m.name, m.status, m.joined_at, "
                                     "m.invite_expires_at, u.email, u.name AS user_name, u.state, "
                                     "(SELECT MAX(created_at) FROM sessions s WHERE s.user_id = m.user_id) AS last_login "
                                     "FROM members m JOIN users u ON u.id = m.user_id "
                                     "WHERE m.workspace_id = ? AND m.user_id <> ? ORDER BY m.rowid",
                                     {workspaceId, owner ? owner->integer("id") : 0})) {
            const std::string status = row.text("status");
            const bool invited = status == "invited";
            const auto expires = row.optInteger("invite_expires_at");
            const auto lastLogin = row.optInteger("last_login");
            // user_name is blanked for accounts made only by an invitation. invite_expired is true
            // when the expiry is at or before now, so an expiry equal to now already counts.
            // "joined" stays true for a disabled member who once joined. The last login is shown
            // only for members who are not invited.
            members.push_back({
                {"id", row.integer("user_id")},
                {"email", row.text("email")},
                {"name", row.text("name")},
                {"user_name", row.text("state") == "invited" ? std::string() : row.text("user_name")},
                {"role", row.text("role")},
                {"status", status},
                {"resource_ids", idsJson(row.text("resource_ids"))},
                {"invite_expired", invited && expires && *expires <= req.now},
                {"joined", status == "active" || !row.isNull("joined_at")},
                {"can_manage", mayManage(caller, req.user().userId, row.text("role"), row.integer("user_id"))},
                {"invite_expires_at", invited && expires ? Json(*expires) : Json(nullptr)},
                {"last_login_at", !invited && lastLogin ? Json(*lastLogin) : Json(nullptr)},
            });
        }
        Json roles = Json::array();
        for (const std::string &role : assignable(caller.text("role")))
            roles.push_back(role);
        return Json{{"owner",
                     {{"name", owner ? owner->text("name") : std::string()},
                      {"email", owner ? owner->text("email") : std::string()}}},
                    {"members", members},
                    {"assignable_roles", roles},
                    {"my_role", caller.text("role")}};
    });
}

Json invite(AccountRequest &req)
{
    return req.db.write([&](Tx &tx) {
        const Row caller = manager(tx, req);
        const std::int64_t workspaceId = caller.integer("id");
        const std::string email = validEmail(req);
        const std::string name = validName(req);
        const std::string role = validRole(req, caller);
        // Only staff keep resource ids. For any other role "[]" is stored and a sent resource_ids
        // is ignored.
        const std::string ids = role == "staff" ? idsSent(req) : std::string("[]");
        std::int64_t userId = 0;
        // An existing account is reused whatever its state. Otherwise an "invited" user with an
        // empty name and password is made, which cannot sign in until that address registers.
        if (const auto user = tx.one("SELECT id FROM users WHERE email = ?", {email})) {
            userId = user->integer("id");
        } else {
            tx.run("INSERT INTO users(email, name, password_hash, state, created_at) VALUES(?, '', '', 'invited', ?)",
                   {email, req.now});
            userId = tx.lastId();
        }
        // Inviting someone still invited updates role, resources and name, then issues a new token
        // through sendInvitation. Active or disabled members get 409.
        if (const auto existing = tx.one("SELECT status FROM members WHERE workspace_id = ? AND user_id = ?",
                                         {workspaceId, userId})) {
            if (existing->text("status") != "invited")
                throw ApiError(409, "already_member", "這個 Email 已經是這個店家的成員");
            tx.run("UPDATE members SET role = ?, resource_ids = ?, name = ? WHERE workspace_id = ? AND user_id = ?",
                   {role, ids, name, workspaceId, userId});
        } else {
            tx.run("INSERT INTO members(workspace_id, user_id, role, resource_ids, name, status) "
                   "VALUES(?, ?, ?, ?, ?, 'invited')",
                   {workspaceId, userId, role, ids, name});
        }
        return sendInvitation(tx, req, workspaceId, userId, email);
    });
}

Json resend(AccountRequest &req)
{
    return req.db.write([&](Tx &tx) {
        const Row caller = manager(tx, req);
        const Row member = target(tx, req, caller);
        // target has already refused members the caller may not manage; this check then limits
        // resending to rows still invited.
        if (member.text("status") != "invited")
            throw ApiError(409, "not_invited", "這位成員已經加入，不需要重新寄送邀請");
        return sendInvitation(tx, req, caller.integer("id"), member.integer("user_id"), member.text("email"));
    });
}

Json update(AccountRequest &req)
{
    return req.db.write([&](Tx &tx) {
        const Row caller = manager(tx, req);
        const Row member = target(tx, req, caller);
        const std::int64_t workspaceId = caller.integer("id");
        const std::int64_t userId = member.integer("user_id");
        // column comes only from the literals passed below, never from the request body.
        const auto set = [&](const char *column, const Value &value) {
            tx.run(std::string("UPDATE members SET ") + column + " = ? WHERE workspace_id = ? AND user_id = ?",
                   {value, workspaceId, userId});
        };
        // Each field changes only when present in the body. Fields are validated and written one
        // at a time in this order: name, role, resource_ids, status. Changing the role leaves
        // resource_ids as they were.
        if (req.body.contains("name"))
            set("name", validName(req));
        if (req.body.contains("role"))
            set("role", validRole(req, caller));
        if (req.body.contains("resource_ids"))
            set("resource_ids", idsSent(req));
        if (req.body.contains("status")) {
            // Any other value is refused with 400. The "joined" test is the same one listMembers
            // reports.
            const std::string status = req.text("status");
            if (status == "disabled") {
                set("status", "disabled");
            } else if (status == "active") {
                // One who never joined goes back to being invited.
                const bool joined = member.text("status") == "active" || !member.isNull("joined_at");
                set("status", joined ? "active" : "invited");
            } else {
                throw ApiError(400, "bad_request", "狀態不正確", {{"field", "status"}});
            }
        }
        return Json::object();
    });
}

Json remove(AccountRequest &req)
{
    return req.db.write([&](Tx &tx) {
        const Row caller = manager(tx, req);
        // Removal passes through target, so it follows the same rank rules as update and can never
        // remove the shop's owner.
        const Row member = target(tx, req, caller);
        const std::int64_t userId = member.integer("user_id");
        // The account stays, also one made only for an invitation: a later
        // invitation to the address takes it up again.
        tx.run("DELETE FROM members WHERE workspace_id = ? AND user_id = ?", {caller.integer("id"), userId});
        return Json::object();
    });
}

// GET /invite.php?token=…: joins the shop for an existing account.
PageAnswer acceptPage(Request &req)
{
    // The token is hashed and looked up even when empty. The emptiness check afterward gives an
    // empty token the same answer as an unknown one.
    const std::string token = req.optText("token");
    const std::string message = req.db.write([&](Tx &tx) -> std::string {
        const auto row = tx.one("SELECT m.workspace_id, m.user_id, m.invite_expires_at, u.state, u.email, w.shop_name "
                                "FROM members m JOIN users u ON u.id = m.user_id "
                                "JOIN workspaces w ON w.id = m.workspace_id "
                                "WHERE m.invite_hash = ? AND m.status = 'invited'",
                                {sessionTokenHash(token)});
        // Unknown tokens and already-used ones get the same answer: joining clears invite_hash,
        // and only rows still "invited" match.
        if (token.empty() || !row)
            return "這個邀請連結已失效，請請店家重新寄送邀請。";
        // The expiry test uses "at or before now", matching the invite_expired flag in the member
        // list.
        if (row->integer("invite_expires_at") <= req.now)
            return "這個邀請連結已過期，請請店家重新寄送邀請。";
        // An account made only by an invitation must register first. Nothing is changed, so the
        // same link works after registering, within its lifetime.
        if (row->text("state") == "invited")
            return "請先用 " + row->text("email") + " 註冊官網帳號，再打開這個連結。";
        // Clearing the hash and expiry makes the link single-use; joined_at records the moment of
        // joining.
        tx.run("UPDATE members SET status = 'active', joined_at = ?, invite_hash = NULL, invite_expires_at = NULL "
               "WHERE workspace_id = ? AND user_id = ?",
               {req.now, row->integer("workspace_id"), row->integer("user_id")});
        return "你已加入「" + row->text("shop_name") + "」，回到 App 重新整理就能看到這個店家。";
    });
    // The message, which may include an email address or shop name, is HTML-escaped before it goes
    // into the page.
    return {htmlPage("店家邀請", "<p>" + htmlEscape(message) + "</p>")};
}

}  // namespace

// The "demo_members" marker is set only once the demo salon is found, so a call made before the
// salon exists tries again later. Each address that already has an account is skipped on its own.
void addDemoMembers(Tx &tx, std::int64_t now)
{
    if (tx.meta("demo_members"))
        return;
    const auto salon = tx.one("SELECT w.id, u.password_hash FROM workspaces w JOIN users u ON u.id = w.owner_id "
                              "WHERE u.email = 'owner@example.com' AND w.shop_name = '晨光美學沙龍'");
    if (!salon)
        return;
    tx.setMeta("demo_members", std::to_string(now));
    const std::int64_t shop = salon->integer("id");
    struct DemoMember {
        const char *email;
        const char *userName;  // nullptr: no account yet
        const char *name;
        const char *role;
        const char *ids;
        const char *status;
        std::int64_t expiresIn;
    };
    // The rows cover an active staff member, an invitation still valid for ten days, one that
    // expired two days ago (negative expiresIn), and a disabled member. Rows with a user name
    // become active accounts sharing the owner's password hash. Non-invited rows joined 20 days
    // before now.
    const DemoMember demo[] = {
        {"staff@example.com", "許庭瑜", "", "staff", "[1,2]", "active", 0},
        {"newhire@example.com", nullptr, "李佳穎", "frontdesk", "[]", "invited", 10 * 86400},
        {"parttime@example.com", nullptr, "", "staff", "[3]", "invited", -2 * 86400},
        {"former@example.com", "鄭文傑", "阿傑", "frontdesk", "[]", "disabled", 0},
    };
    for (const DemoMember &m : demo) {
        if (tx.one("SELECT 1 FROM users WHERE email = ?", {m.email}))
            continue;
        tx.run("INSERT INTO users(email, name, password_hash, state, created_at) VALUES(?, ?, ?, ?, ?)",
               {m.email, m.userName ? m.userName : "", m.userName ? salon->text("password_hash") : "",
                m.userName ? "active" : "invited", now});
        const std::int64_t user = tx.lastId();
        const bool invited = std::string_view(m.status) == "invited";
        tx.run("INSERT INTO members(workspace_id, user_id, role, resource_ids, name, status, joined_at, "
               "invite_expires_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {shop, user, m.role, m.ids, m.name, m.status, invited ? Value(nullptr) : Value(now - 20 * 86400),
                invited ? Value(now + m.expiresIn) : Value(nullptr)});
    }
}

// Every member route requires a session. The invitation page is registered as a plain page, where
// the token alone selects the membership.
void addMemberRoutes(Server &server)
{
    server.account("members", Method::Get, Access::Session, listMembers);
    server.account("member_invite", Method::Post, Access::Session, invite);
    server.account("member_resend", Method::Post, Access::Session, resend);
    server.account("member_update", Method::Post, Access::Session, update);
    server.account("member_remove", Method::Post, Access::Session, remove);
    server.page("/invite.php", acceptPage);
}

}  // namespace standin
