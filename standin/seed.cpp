// The demo accounts that an empty database starts with.
#include "account.h"
#include "crypto.h"
#include "db.h"
#include "routes/routes.h"

#include <cstdio>
#include <string>

namespace standin {

namespace {

// Inserts one user row and returns its id from tx.lastId(), so that id must be read before
// anything else is inserted on the same transaction.
std::int64_t addUser(Tx &tx, const char *email, const char *name, const std::string &passwordHash,
                     std::int64_t now)
{
    tx.run("INSERT INTO users(email, name, password_hash, created_at) VALUES(?, ?, ?, ?)",
           {email, name, passwordHash, now});
    return tx.lastId();
}

// Adds a membership row for a user in a workspace with the given role; it does not check whether
// that pair already exists.
void addMember(Tx &tx, std::int64_t workspaceId, std::int64_t userId, const char *role)
{
    tx.run("INSERT INTO members(workspace_id, user_id, role) VALUES(?, ?, ?)",
           {workspaceId, userId, role});
}

// A shop with its Worker running on this stand-in, owned by `owner`.
std::int64_t addDeployedShop(Tx &tx, std::int64_t owner, const char *shopName,
                             const char *cfAccountId, const std::string &cfAccountName,
                             std::int64_t now)
{
    // Backdates the shop: it is created 45 days and deployed 30 days before `now` (86400 seconds a
    // day), with slot 1 and Worker version 0.13.1 fixed in the SQL.
    tx.run("INSERT INTO workspaces(owner_id, shop_name, status, slot, cf_account_id, "
           "cf_account_name, worker_version, deployed_at, created_at) "
           "VALUES(?, ?, 'deployed', 1, ?, ?, '0.13.1', ?, ?)",
           {owner, shopName, cfAccountId, cfAccountName, now - 30 * 86400, now - 45 * 86400});
    const auto id = tx.lastId();
    // Every shop made here lists its owner as a member with role "owner"; shops inserted by other
    // means need that row added separately.
    addMember(tx, id, owner, "owner");
    return id;
}

// Accounts that show the sign-in variants: the e-mail code, an unverified
// address and a disabled owner.
struct ExtraUser {
    const char *email;
    const char *name;
    // Stored as users.email_code once the user row exists.
    int emailCode;
    // Copied into users.state, for example "owner_disabled".
    const char *state;
    const char *shopName;  // nullptr: no shop
    // Read only when shopName is set.
    const char *cfAccountId;
};

// The same name is used both to insert the shop and to test whether the owner already has it, so
// the shop is added at most once.
constexpr const char *kSecondShop = "沐光美甲工作室";

// addMissingDemoUsers adds each entry only when its e-mail is not yet in users.
constexpr ExtraUser kExtraUsers[] = {
    {"secure@example.com", "周怡君", 1, "active", "青禾瑜珈教室",
     "4b7e0c2d9a6f18e35c0b7a94d2e61f08"},
    {"unverified@example.com", "黃雅婷", 0, "email_unverified", nullptr, nullptr},
    {"disabled@example.com", "吳建宏", 0, "owner_disabled", "山嵐民宿",
     "d03a5f6e2b8c4719a6e0f3b5c28d947a"},
};

// The account with many shops: its own, of every status, and shops of
// another owner it was invited into, so the switcher, the tabs and the
// badges of other shops show in the demo.
struct DemoShop {
    const char *name;
    const char *status;
    // A slot of 0 is stored as NULL.
    int slot;  // 0: none
    // Whether addShop writes a "demo_activity" kv record for the shop.
    bool activity;
};

constexpr DemoShop kChainShops[] = {
    {"晨曦髮藝 台北旗艦店", "deployed", 1, false},
    {"晨曦髮藝 台中店", "deployed", 2, true},
    {"晨曦髮藝 高雄店", "deploying", 3, false},
    {"晨曦髮藝 桃園店", "readonly", 4, false},
    {"晨曦髮藝 新竹店", "failed", 5, false},
    {"晨曦髮藝 板橋店", "draft", 0, false},
};

constexpr DemoShop kPartnerShops[] = {
    {"木子手作甜點", "deployed", 1, true},
    {"綠洲寵物美容", "deployed", 2, false},
    {"小鹿親子攝影", "draft", 3, false},
};
// Indexed by position alongside kPartnerShops, so both arrays must keep the same length and order;
// for example, the chain account becomes "manager" in the first partner shop.
constexpr const char *kPartnerRoles[] = {"manager", "frontdesk", "staff"};

std::int64_t addShop(Tx &tx, std::int64_t owner, const DemoShop &shop, const std::string &cfName,
                     std::int64_t now)
{
    // Only the exact status "deployed" gets a Cloudflare account id, account name, Worker version
    // and deployed_at; every other status gets NULL in all four columns.
    const bool deployed = std::string_view(shop.status) == "deployed";
    tx.run("INSERT INTO workspaces(owner_id, shop_name, status, slot, cf_account_id, cf_account_name, "
           "worker_version, deployed_at, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {owner, shop.name, shop.status, shop.slot > 0 ? Value(std::int64_t(shop.slot)) : Value(nullptr),
            deployed ? Value("5c1e8a2f7b3d40e69a0f2c4b8d1e7a36") : Value(nullptr),
            deployed ? Value(cfName) : Value(nullptr), deployed ? Value("0.13.1") : Value(nullptr),
            deployed ? Value(now - 20 * 86400) : Value(nullptr), now - 40 * 86400});
    const auto id = tx.lastId();
    addMember(tx, id, owner, "owner");
    // New messages and bookings keep arriving here (see the Worker's status).
    if (shop.activity)
        tx.kvPut(id, "demo_activity", Json{{"since", now}, {"unread_every", 40}, {"pending_every", 150}}, now);
    return id;
}

void addChainDemo(Tx &tx, const std::string &hash, std::int64_t now)
{
    const auto chain = addUser(tx, "chain@example.com", "張雅琪", hash, now);
    // The chain owner's limit is raised to 8, which is above the five slots (1 to 5) that its
    // shops take.
    tx.run("UPDATE users SET max_line_accounts = 8 WHERE id = ?", {chain});
    for (const DemoShop &shop : kChainShops)
        addShop(tx, chain, shop, "張雅琪的 Cloudflare 帳號", now);
    // The partner owns three shops, and the chain account joins each of them under the role at the
    // same index.
    const auto partner = addUser(tx, "partner@example.com", "蔡宗翰", hash, now);
    for (std::size_t i = 0; i < std::size(kPartnerShops); ++i) {
        const auto id = addShop(tx, partner, kPartnerShops[i], "蔡宗翰的 Cloudflare 帳號", now);
        addMember(tx, id, chain, kPartnerRoles[i]);
    }
}

}  // namespace

// Users come first, because the salon needs its owner's id, and the salon comes next, because
// every seed* call below takes its id; the password is hashed once and shared by these three
// users.
void seedDemo(Tx &tx, std::string_view demoPassword, std::int64_t now)
{
    const std::string hash = crypto::hashPassword(demoPassword);
    const auto owner = addUser(tx, "owner@example.com", "林美玲", hash, now);
    const auto manager = addUser(tx, "manager@example.com", "陳志豪", hash, now);
    const auto frontdesk = addUser(tx, "frontdesk@example.com", "王小雯", hash, now);

    const auto salon =
        addDeployedShop(tx, owner, "晨光美學沙龍", "9f2c4e71a0b35d86c1e7f4a2b8d06e53",
                        "林美玲的 Cloudflare 帳號", now);
    // Inserted directly rather than through addDeployedShop, so it has no Cloudflare fields and no
    // owner membership until the addMember call further down.
    tx.run("INSERT INTO workspaces(owner_id, shop_name, status, slot, created_at) "
           "VALUES(?, ?, 'draft', 2, ?)",
           {owner, "小森咖啡", now - 2 * 86400});
    const auto cafe = tx.lastId();

    seedAiDemo(tx, salon, now);
    seedInboxDemo(tx, salon, now);
    seedCannedDemo(tx, salon, now);
    seedCustomerDemo(tx, salon, now);
    addMember(tx, salon, manager, "manager");
    addMember(tx, salon, frontdesk, "frontdesk");
    addMember(tx, cafe, owner, "owner");
    seedBookingDemo(tx, salon, now);
    seedRichMenuDemo(tx, salon, now);
    seedBroadcastDemo(tx, salon, now);

    // Adds the extra users, the owner's second shop, the chain accounts and the spare account
    // through the same routine that fills them in whenever they are missing.
    addMissingDemoUsers(tx, demoPassword, now);
    seedSecondBookingBook(tx, now);
    seedWebhookDemo(tx, now);
    seedAiGateDemo(tx, now);
    seedStoreDemo(tx, salon, now);
    // Records `now` so that moveDemoTimes can later shift every time from this value.
    tx.setMeta("seeded_at", std::to_string(now));
}

namespace {

// A stored time: a whole number under a key such as "created_at", "at" or
// "since" (seconds since 1970).
bool timeKey(std::string_view key)
{
    // "created_at" matches through its "_at" suffix; "_at" alone is not longer than three
    // characters and does not match.
    return key == "at" || key == "since" || (key.size() > 3 && key.substr(key.size() - 3) == "_at");
}

// Adds `by` to each integer under a time key at any depth. A time key that holds an object or
// array is descended into; one that holds a float or string is left as it is. The result tells
// whether anything changed, so unchanged kv rows are not rewritten.
bool moveJsonTimes(Json &value, std::int64_t by)
{
    bool changed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (timeKey(it.key()) && it.value().is_number_integer()) {
                it.value() = it.value().get<std::int64_t>() + by;
                changed = true;
            } else {
                // The recursive call comes first so that it runs even when `changed` is already
                // true; with the operands reversed, || would short-circuit and skip the later
                // values.
                changed = moveJsonTimes(it.value(), by) || changed;
            }
        }
    } else if (value.is_array()) {
        for (Json &item : value)
            changed = moveJsonTimes(item, by) || changed;
    }
    return changed;
}

}  // namespace

// Shifts the stored demo times by to − from: from 1000 to 1600 adds 600 to each INTEGER column
// with a time name and to each time key inside the kv JSON.
void moveDemoTimes(Tx &tx, std::int64_t from, std::int64_t to)
{
    const std::int64_t by = to - from;
    if (by == 0)
        return;
    // The booking book keeps its day: its times and dated rows stay (a new
    // week moves them, keepBookingBookCurrent); only "changed just now" follows.
    tx.run("UPDATE bookings SET updated_at = MIN(start_at, ?) WHERE updated_at = ?", {to, from});
    // kv records with these names belong to the booking book and keep their times.
    const auto book = [](std::string_view name) {
        return name == "closures" || name == "schedules" || name == "waitlist";
    };
    // bookings is left out because the statement above handles it, and SQLite's own tables are
    // left out as well.
    for (const Row &table : tx.all("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'bookings' "
                                   "AND name NOT LIKE 'sqlite%'")) {
        const std::string name = table.text("name");
        for (const Row &column : tx.all("SELECT name, type FROM pragma_table_info(?)", {name})) {
            const std::string col = column.text("name");
            // Only columns declared exactly "INTEGER" with a time name move; a TEXT column named
            // like a time stays as it is.
            if (column.text("type") != "INTEGER" || !timeKey(col))
                continue;
            // Names from the schema itself, quoted.
            tx.run("UPDATE \"" + name + "\" SET \"" + col + "\" = \"" + col + "\" + ? WHERE \"" + col +
                       "\" IS NOT NULL",
                   {by});
        }
    }
    for (const Row &row : tx.all("SELECT workspace_id, name, json FROM kv")) {
        if (book(row.text("name")))
            continue;
        // Parsed without exceptions, so a row holding malformed JSON is skipped and the rest of
        // the move goes on.
        Json value = Json::parse(row.text("json"), nullptr, false);
        if (value.is_discarded() || !moveJsonTimes(value, by))
            continue;
        tx.run("UPDATE kv SET json = ? WHERE workspace_id = ? AND name = ?",
               {value.dump(), row.integer("workspace_id"), row.text("name")});
    }
    // Moves the mark to `to`, so the next call shifts from the new base.
    tx.setMeta("seeded_at", std::to_string(to));
}

// Every user with a non-empty hash gets the same new hash; the result is always true.
bool setDemoPassword(Tx &tx, std::string_view demoPassword)
{
    // Invited accounts have no password yet and keep none.
    tx.run("UPDATE users SET password_hash = ? WHERE password_hash <> ''",
           {crypto::hashPassword(demoPassword)});
    return true;
}

void putDemoShopBehind(Tx &tx)
{
    // The latest is what "workspace" reports: meta "worker.latest_version" or 0.13.1.
    const std::string latest = tx.meta("worker.latest_version").value_or("0.13.1");
    int major = 0;
    int minor = 0;
    // A version without two leading numbers, or with minor 0, has no version below it here, so
    // nothing changes; "0.13.1" gives "0.12.4".
    if (std::sscanf(latest.c_str(), "%d.%d", &major, &minor) != 2 || minor < 1)
        return;
    const std::string behind = std::to_string(major) + "." + std::to_string(minor - 1) + ".4";
    tx.run("UPDATE workspaces SET worker_version = ? WHERE id = (SELECT w.id FROM workspaces w "
           "JOIN users u ON u.id = w.owner_id WHERE u.email = 'owner@example.com' "
           "AND w.status = 'deployed' ORDER BY w.id LIMIT 1)",
           {behind});
}

void reportDemoWorkerVersion(Tx &tx, const std::string &version, std::int64_t now)
{
    const bool wasSet = tx.meta("demo.worker_reports").has_value();
    // An empty version with no earlier report recorded has nothing to undo.
    if (version.empty() && !wasSet)
        return;
    const auto salon = tx.one("SELECT w.id FROM workspaces w JOIN users u ON u.id = w.owner_id "
                              "WHERE u.email = 'owner@example.com' AND w.status = 'deployed' ORDER BY w.id LIMIT 1");
    if (!salon)
        return;
    const std::int64_t id = salon->integer("id");
    const auto stored = tx.kvGet(id, "status");
    // A stored status that is missing or is not an object starts again as an empty object.
    Json status = stored && stored->is_object() ? *stored : Json::object();
    // What the account server records: the latest, or nothing for a Worker
    // that reports nothing (the console then knows no version at all).
    const std::string latest = latestWorkerVersion(tx);
    // Empty version means reset: the version is removed from status, worker_version is filled with
    // the latest only where it is NULL, and the report marker is deleted.
    if (version.empty()) {
        status.erase("version");
        tx.run("UPDATE workspaces SET worker_version = COALESCE(worker_version, ?) WHERE id = ?", {latest, id});
        tx.run("DELETE FROM meta WHERE name = 'demo.worker_reports'");
    } else if (version == "none") {
        status["version"] = "";
        tx.run("UPDATE workspaces SET worker_version = NULL WHERE id = ?", {id});
        tx.setMeta("demo.worker_reports", version);
    } else {
        status["version"] = version;
        tx.run("UPDATE workspaces SET worker_version = ? WHERE id = ?", {latest, id});
        tx.setMeta("demo.worker_reports", version);
    }
    // A status left empty is deleted rather than stored as {}.
    if (status.empty())
        tx.run("DELETE FROM kv WHERE workspace_id = ? AND name = 'status'", {id});
    else
        tx.kvPut(id, "status", status, now);
}

bool addMissingDemoUsers(Tx &tx, std::string_view demoPassword, std::int64_t now)
{
    // The demo users' password hash, made once when first needed: from the
    // password given, else the owner's stored one.
    std::string hash;
    const auto haveHash = [&] {
        if (!hash.empty())
            return true;
        if (!demoPassword.empty()) {
            hash = crypto::hashPassword(demoPassword);
        } else if (const auto owner = tx.one(
                       "SELECT password_hash FROM users WHERE email = 'owner@example.com'")) {
            hash = owner->text("password_hash");
        } else {
            return false;
        }
        return true;
    };
    for (const ExtraUser &extra : kExtraUsers) {
        if (tx.one("SELECT 1 FROM users WHERE email = ?", {extra.email}))
            continue;
        if (!haveHash())
            return false;
        const auto user = addUser(tx, extra.email, extra.name, hash, now);
        // Set after the insert because addUser writes only four columns.
        tx.run("UPDATE users SET email_code = ?, state = ? WHERE id = ?",
               {extra.emailCode, extra.state, user});
        if (extra.shopName)
            addDeployedShop(tx, user, extra.shopName, extra.cfAccountId,
                            std::string(extra.name) + "的 Cloudflare 帳號", now);
    }
    // owner@example.com's second deployed shop, in the salon's Cloudflare
    // account: other-shop activity and the shared AI allowance show with it.
    if (const auto owner = tx.one("SELECT id FROM users WHERE email = 'owner@example.com'")) {
        const auto ownerId = owner->integer("id");
        if (!tx.one("SELECT 1 FROM workspaces WHERE owner_id = ? AND shop_name = ?",
                    {ownerId, kSecondShop})) {
            // Uses the same Cloudflare account id as the salon in seedDemo, and slot 3 is set
            // afterwards because addDeployedShop always writes slot 1.
            const auto shop = addDeployedShop(tx, ownerId, kSecondShop,
                                              "9f2c4e71a0b35d86c1e7f4a2b8d06e53",
                                              "林美玲的 Cloudflare 帳號", now);
            tx.run("UPDATE workspaces SET slot = 3 WHERE id = ?", {shop});
        }
    }
    if (!tx.one("SELECT 1 FROM users WHERE email = 'chain@example.com'")) {
        if (!haveHash())
            return false;
        addChainDemo(tx, hash, now);
    }
    // A spare account with one shop, for trying the account deletion.
    if (!tx.one("SELECT 1 FROM users WHERE email = 'spare@example.com'")) {
        if (!haveHash())
            return false;
        const auto spare = addUser(tx, "spare@example.com", "何家瑜", hash, now);
        addDeployedShop(tx, spare, "拾光花藝", "7c3e9a1f5b2d48e6a0c4f8b1d3e5a927", "何家瑜的 Cloudflare 帳號", now);
    }
    return true;
}

}  // namespace standin
