// The Cloudflare grant and the deployment runs, simulated: the grant is
// approved on a page of the stand-in opened in the browser, and a run does
// one small step per "deploy_step", as the real account server does.
#include "account.h"
#include "line.h"
#include "crypto.h"
#include "pages.h"
#include "routes.h"

#include <algorithm>

namespace standin {

namespace {

// Compared in cfStatus with now minus created_at, so the difference must exceed 1800; at exactly
// 1800 the grant is still pending.
constexpr std::int64_t kGrantLifetime = 30 * 60;  // a grant not approved by then expires
// Capacity given to every offered account; the "shared-full" entry is built with its count equal
// to this so it reads as full.
constexpr std::int64_t kDefaultOaMax = 5;
// With 2, the verify step stays pending for the first two deploy_step calls that reach it and
// turns done on the third.
constexpr int kVerifyChecks = 2;  // answers of "verify" that still wait

const char *const kNotReady = "系統尚未設定 Cloudflare 連線，請聯絡客服。";

// Each random byte becomes two hex characters, so 16 bytes give 32 characters.
std::string randomHex(std::size_t bytes)
{
    return crypto::toHex(crypto::randomBytes(bytes));
}

// A stable made-up Cloudflare account id for a seed text.
std::string accountIdFor(const std::string &seed)
{
    // The first 32 hex characters of the SHA-256 digest, so the same seed always yields the same
    // id; this is what lets "shared-full" be recognised and skipped below.
    return crypto::toHex(crypto::sha256("cf-account:" + seed)).substr(0, 32);
}

// One offered account: oaCount is filled from deployed workspaces, oaMax keeps the default unless
// set at construction.
struct CfAccount {
    std::string id;
    std::string name;
    std::int64_t oaCount = 0;
    std::int64_t oaMax = kDefaultOaMax;
};

// The Cloudflare accounts a grant of the user offers: those the user's shops
// already run in (else a personal one), a second free one, and a full one.
std::vector<CfAccount> offeredAccounts(Tx &tx, std::int64_t userId)
{
    // Without a user row a fixed default name is used in the account labels.
    const auto user = tx.one("SELECT name FROM users WHERE id = ?", {userId});
    const std::string name = user ? user->text("name") : std::string("示範");
    std::vector<CfAccount> out;
    // GROUP BY gives each account once, ordered by the lowest workspace id using it; MIN picks one
    // name when the shops store different names.
    for (const Row &row : tx.all("SELECT cf_account_id, MIN(cf_account_name) AS cf_account_name, MIN(id) AS first "
                                 "FROM workspaces WHERE owner_id = ? AND cf_account_id IS NOT NULL "
                                 "GROUP BY cf_account_id ORDER BY first",
                                 {userId})) {
        const std::string id = row.text("cf_account_id");
        // The shared-full id is skipped here so it is appended exactly once at the end with its
        // fixed full counts, even when one of the user's shops records it.
        if (id != accountIdFor("shared-full") &&
            std::none_of(out.begin(), out.end(), [&](const CfAccount &a) { return a.id == id; }))
            out.push_back({id, row.text("cf_account_name")});
    }
    // Appends only an id not yet listed, so a personal or studio account a shop already uses is
    // not offered twice.
    const auto addMissing = [&out](CfAccount account) {
        if (std::none_of(out.begin(), out.end(), [&](const CfAccount &a) { return a.id == account.id; }))
            out.push_back(std::move(account));
    };
    // The personal account is offered only when no shop of the user has an account; the studio one
    // is always offered. For user 7 with no shops the seeds are "personal:7" and "studio:7".
    if (out.empty())
        addMissing({accountIdFor("personal:" + std::to_string(userId)), name + "的 Cloudflare 帳號"});
    addMissing({accountIdFor("studio:" + std::to_string(userId)), name + "的工作室 Cloudflare 帳號"});
    // Counts deployed workspaces of every owner in that account, not only this user's.
    for (CfAccount &account : out) {
        const auto count = tx.one("SELECT COUNT(*) AS n FROM workspaces "
                                  "WHERE cf_account_id = ? AND status = 'deployed'",
                                  {account.id});
        account.oaCount = count ? count->integer("n") : 0;
    }
    // Someone else's account that is already full: shows the blocked row.
    out.push_back({accountIdFor("shared-full"), "連鎖總部共用 Cloudflare 帳號", kDefaultOaMax,
                   kDefaultOaMax});
    return out;
}

Json accountJson(const CfAccount &a)
{
    return {{"id", a.id}, {"name", a.name}, {"oa_count", a.oaCount}, {"oa_max", a.oaMax}};
}

std::optional<Row> grantOf(Tx &tx, const std::string &authId)
{
    return tx.one("SELECT id, workspace_id, user_id, status, fail_step, created_at "
                  "FROM cf_auths WHERE id = ?",
                  {authId});
}

// The chosen shop, for its owner only.
Row ownedShop(Tx &tx, const AccountRequest &req)
{
    // No row means no shop was chosen (400); a role other than owner gives 403. The returned row
    // serves as the shop record, with its id, status and account columns.
    const auto row = chosenMembership(tx, req);
    if (!row)
        throw ApiError(400, "no_workspace", "請先選擇店家");
    if (row->text("role") != "owner")
        throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
    return *row;
}

// POST: a new grant for the chosen shop; the console opens "authorize_url".
Json cfStart(AccountRequest &req)
{
    // Everything runs in one write transaction, so a throw from ownedShop or the ready check
    // leaves no grant row.
    return req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        // A missing "cf.ready" value counts as ready; only "0" blocks.
        if (tx.meta("cf.ready").value_or("1") == "0")
            throw ApiError(409, "cf_not_ready", kNotReady);
        const std::string id = "cfa_" + randomHex(16);
        // The grant starts pending with no fail_step; authorizePage later moves it on.
        tx.run("INSERT INTO cf_auths(id, workspace_id, user_id, status, created_at) "
               "VALUES(?, ?, ?, 'pending', ?)",
               {id, shop.integer("id"), req.user().userId, req.now});
        // The address is served by authorizePage on the configured base URL.
        return Json{{"auth_id", id},
                    {"authorize_url", req.config.baseUrl + "/cf_authorize.php?auth=" + id}};
    });
}

// GET "auth": "pending", then "authorized" with the accounts, or "expired".
Json cfStatus(AccountRequest &req)
{
    const std::string authId = req.text("auth");
    // A write transaction because a poll may persist the expiry.
    return req.db.write([&](Tx &tx) {
        const auto grant = grantOf(tx, authId);
        // Another user's grant gets the same 404 as an unknown id.
        if (!grant || grant->integer("user_id") != req.user().userId)
            throw ApiError(404, "not_found", "找不到這次授權");
        std::string status = grant->text("status");
        // Expiry is applied lazily, only when a poll finds the grant pending and too old.
        if (status == "pending" && req.now - grant->integer("created_at") > kGrantLifetime) {
            tx.run("UPDATE cf_auths SET status = 'expired' WHERE id = ?", {authId});
            status = "expired";
        }
        // Any status not matched below, including "used" after deploy_start, falls through and
        // reports authorized with the account list.
        if (status == "expired")
            return Json{{"status", "expired"}, {"error", "Cloudflare 授權已過期，請重新連接"}};
        if (status == "denied")
            return Json{{"status", "denied"}, {"error", "你在 Cloudflare 拒絕了授權"}};
        if (status == "pending")
            return Json{{"status", "pending"}};
        Json accounts = Json::array();
        for (const CfAccount &a : offeredAccounts(tx, req.user().userId))
            accounts.push_back(accountJson(a));
        return Json{{"status", "authorized"}, {"accounts", accounts}};
    });
}

// A fresh step: pending, empty detail and null help_url; advance and deployResume rewrite these
// fields.
Json step(const char *key, const char *label)
{
    return {{"key", key}, {"label", label}, {"status", "pending"}, {"detail", ""}, {"help_url", nullptr}};
}

// A fresh run has seven steps (account, d1, queue, worker, cron, verify, revoke); an update has
// five, dropping d1 and queue and running migrate in place of cron.
Json newRun(bool update, std::int64_t now)
{
    Json steps = Json::array();
    steps.push_back(step("account", "檢查 Cloudflare 帳號"));
    if (!update) {
        steps.push_back(step("d1", "建立 D1 資料庫"));
        steps.push_back(step("queue", "建立 Queue"));
    }
    steps.push_back(step("worker", update ? "上傳新版客服 Worker" : "上傳客服 Worker"));
    steps.push_back(step(update ? "migrate" : "cron", update ? "更新資料庫結構" : "設定排程"));
    steps.push_back(step("verify", "確認 Worker 已上線"));
    steps.push_back(step("revoke", "撤銷部署授權"));
    return {{"id", "run_" + randomHex(8)}, {"status", "running"}, {"error", ""}, {"trace_id", ""},
            {"steps", steps}, {"created_at", now}};
}

// Attaches the shop record the console shows; null when the user no longer has a membership in it.
Json withWorkspace(Tx &tx, const AccountRequest &req, std::int64_t workspaceId, Json reply)
{
    const auto row = membership(tx, req.user().userId, workspaceId);
    reply["workspace"] = row ? workspaceRecord(tx, req.config, *row) : Json(nullptr);
    return reply;
}

// POST "auth_id", "account_id" (and "switch_account"): starts a run.
Json deployStart(AccountRequest &req)
{
    const std::string authId = req.text("auth_id");
    const std::string accountId = req.text("account_id");
    const auto switchValue = req.body.find("switch_account");
    // Only a JSON true sets the flag; a string "true" or the number 1 leaves it false.
    const bool switchAccount =
        switchValue != req.body.end() && switchValue->is_boolean() && switchValue->get<bool>();
    // Taken on its own: the refusal below rolls the start back, not the fault.
    const std::string fault = req.db.write([&](Tx &tx) {
        return takeFault(tx, ownedShop(tx, req).integer("id"), "deploy_start");
    });
    // All checks and writes share one transaction, so any throw leaves grant, shop and kv entries
    // unchanged.
    return req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        const std::int64_t workspaceId = shop.integer("id");
        const auto grant = grantOf(tx, authId);
        // The grant must belong to this user and to the shop now chosen.
        if (!grant || grant->integer("user_id") != req.user().userId ||
            grant->integer("workspace_id") != workspaceId)
            throw ApiError(404, "auth_not_found", "找不到這次 Cloudflare 授權，請重新連接");
        // Only an authorized grant starts a run; once used it cannot start a second one.
        if (grant->text("status") != "authorized")
            throw ApiError(409, "auth_not_ready", "Cloudflare 授權尚未完成或已使用，請重新連接");
        // The offered list is recomputed now, with current counts; "shared-full" is in it and then
        // fails the capacity check.
        const auto accounts = offeredAccounts(tx, req.user().userId);
        const auto it = std::find_if(accounts.begin(), accounts.end(),
                                     [&](const CfAccount &a) { return a.id == accountId; });
        if (it == accounts.end())
            throw ApiError(400, "bad_account", "這次授權沒有這個 Cloudflare 帳號");
        const auto current = shop.optText("cf_account_id");
        const bool deployed = shop.text("status") == "deployed";
        // A full account is still accepted when the shop already runs in it, since its own
        // deployment is in the count. With 5 of 5 deployed, other shops get account_full while
        // that shop passes.
        if (it->oaCount >= it->oaMax && current != it->id)
            throw ApiError(409, "account_full",
                           "這個 Cloudflare 帳號已滿 " + std::to_string(it->oaMax) + " 個，請改用其他帳號");
        auto switching = tx.kvGet(workspaceId, "switching");
        // A switching object means a move begun by an earlier start is still underway.
        const bool moving = switching && switching->is_object();
        if (switchAccount) {
            if (!deployed)
                throw ApiError(409, "not_deployed", "尚未完成雲端部署，不能搬移");
            // The old account is the one the move started from.
            const std::string from = moving ? switching->value("from_account_id", std::string())
                                            : current.value_or(std::string());
            if (from == it->id)
                throw ApiError(409, "same_account", "請選擇另一個 Cloudflare 帳號");
        } else if (deployed && current && *current != it->id) {
            throw ApiError(409, "account_mismatch", "要換 Cloudflare 帳號，請選擇搬移");
        }
        // Checked after validation, so only an otherwise valid start is refused, and the grant
        // stays authorized because the transaction throws.
        if (fault == "refuse")
            throw ApiError(409, "deploy_refused", "Cloudflare 暫時無法建立新的部署，請稍後再試");

        tx.run("UPDATE cf_auths SET status = 'used' WHERE id = ?", {authId});
        if (switchAccount) {
            // The record names the new account from now on; the old Worker
            // keeps serving at its address until the move ends.
            if (!moving) {
                // The generation is at least 1 even when the column holds 0.
                const std::int64_t gen = std::max<std::int64_t>(1, shop.integer("worker_gen"));
                // Written only when a move first starts; a later restart keeps the original values
                // so a cancel returns to the real old account.
                tx.kvPut(workspaceId, "switching",
                         Json{{"from_worker_url", workerUrl(req.config, workspaceId, gen)},
                              {"from_account_id", current.value_or(std::string())},
                              {"from_account_name", shop.text("cf_account_name")},
                              {"from_worker_version", shop.text("worker_version")},
                              {"from_gen", gen},
                              {"started_at", req.now}},
                         req.now);
            }
            // From here the shop's account columns name the target, before the run has succeeded.
            tx.run("UPDATE workspaces SET cf_account_id = ?, cf_account_name = ? WHERE id = ?",
                   {it->id, it->name, workspaceId});
        }
        // The update form is used only for a deployed shop staying on its account; a move runs the
        // full seven steps.
        Json run = newRun(deployed && !switchAccount, req.now);
        // Replaces any earlier run; heldRun then finds only this one.
        tx.kvPut(workspaceId, "last_run", run, req.now);
        // Per-run data deployStep reads and the console is not sent: the grant's fail_step (set by
        // approve_fail), the verify counter and the switch flag.
        tx.kvPut(workspaceId, "run_state",
                 Json{{"run_id", run["id"]},
                      {"account_id", it->id},
                      {"account_name", it->name},
                      {"fail_step", grant->isNull("fail_step") ? Json(nullptr) : Json(grant->text("fail_step"))},
                      {"verify_checks", 0},
                      {"switch", switchAccount}},
                 req.now);
        return withWorkspace(tx, req, workspaceId, Json{{"run", run}});
    });
}

// The shop's held run with this id, else a 404.
std::pair<Json, Json> heldRun(Tx &tx, std::int64_t workspaceId, const std::string &runId)
{
    // Only the latest run is kept, so an older run id gets the 404.
    auto run = tx.kvGet(workspaceId, "last_run");
    auto state = tx.kvGet(workspaceId, "run_state");
    if (!run || !run->is_object() || run->value("id", "") != runId || !state || !state->is_object())
        throw ApiError(404, "run_not_found", "找不到這次部署");
    return {*run, *state};
}

// One step of the run: a pending step starts, a running one finishes; the
// verification waits a few answers with a detail; a step marked to fail
// (from the grant page) fails once with a help address and a trace id.
void advance(Json &run, Json &state, const std::string &baseUrl)
{
    // Acts on the first step not yet done and returns, so each call changes one step; when all are
    // done nothing changes.
    for (Json &s : run["steps"]) {
        const std::string status = s["status"];
        if (status == "done")
            continue;
        const std::string key = s["key"];
        // The verify step never takes a fail_step; it only counts answers.
        if (key == "verify") {
            const int checks = state.value("verify_checks", 0) + 1;
            state["verify_checks"] = checks;
            if (checks <= kVerifyChecks) {
                s["status"] = "pending";
                s["detail"] = "等待 Cloudflare 啟用 Worker…（第 " + std::to_string(checks) + " 次確認）";
            } else {
                s["status"] = "done";
                s["detail"] = "";
            }
        } else if (state["fail_step"].is_string() && state["fail_step"] == key) {
            state["fail_step"] = nullptr;
            s["status"] = "failed";
            s["detail"] = "Cloudflare 帳號尚未啟用 workers.dev 子網域";
            s["help_url"] = baseUrl + "/cf_help.php?topic=workers_dev";
            run["status"] = "failed";
            run["error"] = "部署沒有完成：請先到 Cloudflare 啟用 workers.dev 子網域，再按「繼續部署」。";
            run["trace_id"] = "tr_" + randomHex(6);
        } else {
            // pending→running, then running→done: two calls per step. A fresh run takes 5×2 + 3
            // (verify) + 2 = 15 calls, an update 11; a failure adds one call.
            s["status"] = status == "running" ? "done" : "running";
        }
        return;
    }
}

Json deployStep(AccountRequest &req)
{
    const std::string runId = req.text("run_id");
    return req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        const std::int64_t workspaceId = shop.integer("id");
        auto [run, state] = heldRun(tx, workspaceId, runId);
        // A failed or succeeded run is returned as stored, with no writes.
        if (run["status"] == "running") {
            advance(run, state, req.config.baseUrl);
            const auto &steps = run["steps"];
            // Success only when advance left the run running and every step is done, which happens
            // on the call that finishes revoke.
            if (run["status"] == "running" &&
                std::all_of(steps.begin(), steps.end(), [](const Json &s) { return s["status"] == "done"; })) {
                run["status"] = "succeeded";
                // The account comes from run_state, chosen at start, not from the grant.
                tx.run("UPDATE workspaces SET status = 'deployed', cf_account_id = ?, cf_account_name = ?, "
                       "worker_version = ?, deployed_at = ?, retired_json = NULL WHERE id = ?",
                       {state["account_id"].get<std::string>(), state["account_name"].get<std::string>(),
                        latestWorkerVersion(tx), req.now, workspaceId});
                // Only on a shop's first deployment.
                if (shop.text("status") != "deployed")
                    markLineNotConnected(tx, workspaceId, req.now);
                // The new Worker reports its own version, not an older one set for a demo.
                if (auto status = tx.kvGet(workspaceId, "status"); status && status->is_object()
                                                                   && status->contains("version")) {
                    // If version was the only key, the row is deleted rather than stored empty.
                    status->erase("version");
                    if (status->empty())
                        tx.run("DELETE FROM kv WHERE workspace_id = ? AND name = 'status'", {workspaceId});
                    else
                        tx.kvPut(workspaceId, "status", *status, req.now);
                }
                // A move's Worker answers at an address of its own, beside the old one.
                const auto switching = tx.kvGet(workspaceId, "switching");
                // For a move the new generation is from_gen + 1 (1 gives 2), so workerUrl yields a
                // new address; the switching record stays until switchEnd.
                if (state.value("switch", false) && switching && switching->is_object())
                    tx.run("UPDATE workspaces SET worker_gen = ? WHERE id = ?",
                           {switching->value("from_gen", std::int64_t{1}) + 1, workspaceId});
            }
            // Saved on every call, including a failing one, so the cleared fail_step and the
            // verify counter persist.
            tx.kvPut(workspaceId, "last_run", run, req.now);
            tx.kvPut(workspaceId, "run_state", state, req.now);
        }
        return withWorkspace(tx, req, workspaceId, Json{{"run", run}});
    });
}

// POST "run_id": a failed run starts again at the step that failed.
Json deployResume(AccountRequest &req)
{
    const std::string runId = req.text("run_id");
    return req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        const std::int64_t workspaceId = shop.integer("id");
        auto [run, state] = heldRun(tx, workspaceId, runId);
        if (run["status"] != "failed")
            throw ApiError(409, "run_not_failed", "這次部署沒有失敗，不需要繼續");
        // Only failed steps return to pending; done steps stay done, so the run continues where it
        // stopped.
        for (Json &s : run["steps"]) {
            if (s["status"] == "failed") {
                s["status"] = "pending";
                s["detail"] = "";
                s["help_url"] = nullptr;
            }
        }
        run["status"] = "running";
        run["error"] = "";
        run["trace_id"] = "";
        tx.kvPut(workspaceId, "last_run", run, req.now);
        return withWorkspace(tx, req, workspaceId, Json{{"run", run}});
    });
}

// POST: ends (or gives up) a move to another Cloudflare account. Giving up
// returns the shop to the old account, Worker and version.
Json switchEnd(AccountRequest &req, bool cancel)
{
    const char *fault = cancel ? "switch_cancel" : "switch_done";
    // Committed in its own transaction first; a "refuse" throws before any change to the move.
    const std::string mode = req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        return takeFault(tx, shop.integer("id"), fault);
    });
    if (mode == "refuse")
        throw ApiError(409, "switch_refused", "帳號伺服器暫時無法完成這個動作，請稍後再試");
    Json reply = req.db.write([&](Tx &tx) {
        const Row shop = ownedShop(tx, req);
        const std::int64_t workspaceId = shop.integer("id");
        const auto switching = tx.kvGet(workspaceId, "switching");
        // Without a move both ending and cancelling give 409.
        if (!switching || !switching->is_object())
            throw ApiError(409, "not_switching", "目前沒有進行中的搬移");
        if (cancel) {
            // Missing, non-string or empty values become nullopt; the account columns then get
            // NULL while COALESCE keeps the current worker_version.
            const auto text = [&](const char *key) -> std::optional<std::string> {
                const auto it = switching->find(key);
                if (it == switching->end() || !it->is_string() || it->get<std::string>().empty())
                    return std::nullopt;
                return it->get<std::string>();
            };
            // Restoring from_gen makes workerUrl point at the old Worker again; ending without
            // cancel keeps the target account and the new generation.
            tx.run("UPDATE workspaces SET cf_account_id = ?, cf_account_name = ?, "
                   "worker_version = COALESCE(?, worker_version), worker_gen = ? WHERE id = ?",
                   {text("from_account_id"), text("from_account_name"), text("from_worker_version"),
                    switching->value("from_gen", std::int64_t{1}), workspaceId});
        }
        // Both paths drop the record, which ends the move.
        tx.run("DELETE FROM kv WHERE workspace_id = ? AND name = 'switching'", {workspaceId});
        return withWorkspace(tx, req, workspaceId, Json::object());
    });
    // Checked after the change is committed, so the caller sees a 504 although the move was ended
    // or undone.
    if (mode == "timeout")
        throw ApiError(504, "timeout", "帳號伺服器回應逾時");
    return reply;
}

// The page the console opens: the stand-in's stand-in for Cloudflare's
// consent screen. GET "auth", and "do" to act: "approve", "approve_fail"
// (the run then fails once at its Worker upload), "deny", "expire".
PageAnswer authorizePage(Request &req)
{
    const std::string authId = req.optText("auth");
    const std::string action = req.optText("do");
    return req.db.write([&](Tx &tx) {
        // An empty auth is never looked up and gets the 404 page.
        const auto grant = authId.empty() ? std::nullopt : grantOf(tx, authId);
        if (!grant)
            return PageAnswer{htmlPage("找不到這次授權",
                                       "<p>這個授權連結無效或已經用過了。請回到 Velmora，"
                                       "按「連接 Cloudflare」重新開始。</p>"),
                              "text/html; charset=utf-8", 404};
        const auto shop = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {grant->integer("workspace_id")});
        // A missing shop row shows an empty name.
        const std::string shopName = shop ? shop->text("shop_name") : std::string();
        std::string status = grant->text("status");
        // Actions apply only to a pending grant; a reload with do=approve after approval writes
        // nothing and just shows the state.
        if (status == "pending") {
            if (action == "approve" || action == "approve_fail") {
                // approve_fail stores "worker", which deployStart copies into run_state so that
                // step fails once.
                tx.run("UPDATE cf_auths SET status = 'authorized', fail_step = ? WHERE id = ?",
                       {action == "approve_fail" ? std::optional<std::string>("worker") : std::nullopt, authId});
                status = "authorized";
            } else if (action == "deny" || action == "expire") {
                // "expire" sets expired at once, without waiting for kGrantLifetime.
                tx.run("UPDATE cf_auths SET status = ? WHERE id = ?",
                       {action == "deny" ? "denied" : "expired", authId});
                status = action == "deny" ? "denied" : "expired";
            }
        }
        // authId comes from the query, so it is escaped; "&amp;" is the escaped separator inside
        // the href.
        const std::string link = "/cf_authorize.php?auth=" + htmlEscape(authId) + "&amp;do=";
        std::string body = "<p>店家：<strong>" + htmlEscape(shopName) + "</strong></p>";
        if (status == "pending") {
            body += "<p>在正式的流程中，這裡是 Cloudflare 的登入與授權頁：登入你的 Cloudflare 帳號後，"
                    "允許 Velmora 部署 Workers、D1、Queues 與 Workers AI。</p>"
                    "<p>本機示範伺服器沒有真的 Cloudflare，請選擇要示範的結果：</p>"
                    "<nav><a href=\"" + link + "approve\">授權</a>"
                    "<a href=\"" + link + "approve_fail\">授權（部署時模擬一次失敗）</a>"
                    "<a href=\"" + link + "deny\">拒絕</a>"
                    "<a href=\"" + link + "expire\">讓授權過期</a></nav>";
        } else if (status == "authorized" || status == "used") {
            body += "<p>授權完成，可以回到 Velmora 選擇 Cloudflare 帳號並開始部署了。</p>";
        } else if (status == "denied") {
            body += "<p>你拒絕了這次授權。回到 Velmora 可以重新連接。</p>";
        } else {
            body += "<p>這次授權已經過期。回到 Velmora，按「連接 Cloudflare」重新開始。</p>";
        }
        // Content type and status are left to PageAnswer's defaults.
        return PageAnswer{htmlPage("Cloudflare 授權（示範）", body)};
    });
}

// Where a failed step's help address leads.
PageAnswer helpPage(Request &)
{
    return {htmlPage("啟用 workers.dev 子網域（示範）",
                     "<p>在正式的 Cloudflare 帳號中，要先到 Workers 與 Pages 的總覽頁，"
                     "設定帳號的 workers.dev 子網域，客服 Worker 才能上線。</p>"
                     "<p>本機示範伺服器只模擬這個錯誤一次：回到 Velmora 按「繼續部署」即可完成。</p>")};
}

}  // namespace

// Account endpoints need a session; the two pages are registered without an access level. Both
// switch endpoints share switchEnd, differing only in the cancel flag.
void addDeployRoutes(Server &server)
{
    server.account("cf_start", Method::Post, Access::Session, cfStart);
    server.account("cf_status", Method::Get, Access::Session, cfStatus);
    server.account("deploy_start", Method::Post, Access::Session, deployStart);
    server.account("deploy_step", Method::Post, Access::Session, deployStep);
    server.account("deploy_resume", Method::Post, Access::Session, deployResume);
    server.account("deploy_switch_done", Method::Post, Access::Session,
                   [](AccountRequest &req) { return switchEnd(req, false); });
    server.account("deploy_switch_cancel", Method::Post, Access::Session,
                   [](AccountRequest &req) { return switchEnd(req, true); });
    server.page("/cf_authorize.php", authorizePage);
    server.page("/cf_help.php", helpPage);
}

}  // namespace standin
