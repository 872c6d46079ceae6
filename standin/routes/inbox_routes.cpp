// The shop's inbox: conversations with their LINE contacts and messages, kept
// in the conversations and messages tables. Every change of a conversation
// takes the shop's next change number, which is the list's "since" cursor.
// kv "switches": "inbox" from 400 fails the list and the thread reads,
// "inbox_send" the posts of replies and notes, "inbox_patch" the changes;
// "inbox_no_message" 1 answers posts without "message" (as older Workers do).
#include "route_helpers.h"
#include "routes.h"
#include "server.h"
#include "text.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace standin {

namespace {

// Number of messages one messagesPage call returns, in either direction.
constexpr std::int64_t kPage = 50;
// Seconds after a customer's message during which a reply counts as free: addIncoming sets
// reply_expires_at to now + 30, seeded conversations younger than 30 s get it, and post sends
// inside it as "reply" rather than "push".
constexpr std::int64_t kReplyWindow = 30;

constexpr const char *kNoConversation = "找不到這則對話";

// The shop's highest change_seq plus one; a shop with no conversations gets 1. Each caller runs it
// inside a write and stores the result on the changed row, so a later "since" poll sees that row
// exactly once.
std::int64_t nextChange(Tx &tx, std::int64_t workspaceId)
{
    return tx.one("SELECT COALESCE(MAX(change_seq), 0) + 1 AS n FROM conversations WHERE workspace_id = ?",
                  {workspaceId})
        ->integer("n");
}

// Parses without throwing, so a malformed or non-array tags column comes back as an empty array
// instead of failing the whole response.
Json tagsOf(const Row &row)
{
    const Json tags = Json::parse(row.text("tags"), nullptr, false);
    return tags.is_array() ? tags : Json::array();
}

// assignee is always null here; nullable columns go through optInt so a NULL time or customer
// stays null in the JSON.
Json conversationJson(const Row &row)
{
    return {
        {"id", row.integer("id")},
        {"line_user_id", row.text("line_user_id")},
        {"display_name", row.text("display_name")},
        {"picture_url", row.text("picture_url")},
        {"status", row.text("status")},
        {"mode", row.text("mode")},
        {"assignee", nullptr},
        {"unread", row.integer("unread")},
        {"last_message", row.text("last_message")},
        {"last_message_at", optInt(row, "last_message_at")},
        {"tags", tagsOf(row)},
        {"version", row.integer("version")},
        {"updated_at", optInt(row, "updated_at")},
        {"reply_expires_at", optInt(row, "reply_expires_at")},
        {"customer_id", optInt(row, "customer_id")},
        {"resolution", row.text("resolution")},
    };
}

// deleted is stored as an integer and sent as a boolean.
Json messageJson(const Row &row)
{
    return {
        {"id", row.integer("id")},
        {"direction", row.text("direction")},
        {"sender", row.text("sender")},
        {"msg_type", row.text("msg_type")},
        {"text", row.text("text")},
        {"send_status", row.text("send_status")},
        {"error", row.text("error")},
        {"created_at", row.integer("created_at")},
        {"deleted", row.integer("deleted") != 0},
        {"delivery", row.text("delivery")},
    };
}

// Filtering by workspace_id as well as id means another shop's conversation gets the same 404 as
// one that does not exist.
Row conversationRow(Tx &tx, std::int64_t workspaceId, std::int64_t id)
{
    auto row = tx.one("SELECT * FROM conversations WHERE id = ? AND workspace_id = ?", {id, workspaceId});
    if (!row)
        throw ApiError(404, "not_found", "找不到這則對話");
    return *row;
}

// Serves both the first load and later polls of the list; absent query parameters read as empty
// strings.
Json listConversations(WorkerRequest &req)
{
    const auto &p = req.http.params;
    const auto param = [&](const char *key) {
        const auto it = p.find(key);
        return it == p.end() ? std::string{} : it->second;
    };
    return req.db.read([&](Tx &tx) {
        // A 403 switch fails with a forbidden error, any other value from 400 up with a server
        // error.
        failIfSwitched(tx, req.workspaceId, "inbox");
        // A poll ("since") ignores the filters; a full load applies them.
        const std::string since = param("since");
        const std::string status = param("status");
        // ?2 is the since cursor, or -1 without one. With since=12 only rows with change_seq 13
        // and up return, all filters ignored; with -1 every row qualifies and the filters apply. A
        // status other than pending, open or closed becomes '' and filters nothing; q is a
        // case-folded substring match on name or last message; tag must equal one element of the
        // tags array. Rows without a last message sort as time 0, after all others. A non-numeric
        // since reads as 0, returning every conversation.
        const auto rows = tx.all(
            "SELECT * FROM conversations WHERE workspace_id = ?1 AND (?2 < 0 OR change_seq > ?2) AND (?2 >= 0 OR ("
            "(?3 = '' OR status = ?3) AND (?4 = 0 OR unread > 0) AND (?5 = '' OR instr(lower(display_name), "
            "lower(?5)) > 0 OR instr(lower(last_message), lower(?5)) > 0) AND (?6 = '' OR EXISTS (SELECT 1 FROM "
            "json_each(conversations.tags) WHERE value = ?6)))) "
            "ORDER BY COALESCE(last_message_at, 0) DESC, id DESC",
            {req.workspaceId, since.empty() ? std::int64_t(-1) : std::int64_t(std::atoll(since.c_str())),
             status == "pending" || status == "open" || status == "closed" ? status : std::string(),
             param("unread") == "1" ? 1 : 0, param("q"), param("tag")});
        Json items = Json::array();
        for (const Row &row : rows)
            items.push_back(conversationJson(row));
        // Cursor is the shop's highest change number over all its conversations, not only the
        // returned ones, so the client can pass it back as since on its next poll.
        const auto cursor =
            tx.one("SELECT COALESCE(MAX(change_seq), 0) AS c FROM conversations WHERE workspace_id = ?",
                   {req.workspaceId})
                ->integer("c");
        return Json{{"items", items}, {"cursor", cursor}, {"server_time", req.now}};
    });
}

// Like tagsOf, a bookings column that does not parse to an array becomes an empty array.
Json conversationDetail(Tx &tx, std::int64_t workspaceId, std::int64_t id, std::int64_t now)
{
    const Row row = conversationRow(tx, workspaceId, id);
    Json bookings = Json::parse(row.text("bookings"), nullptr, false);
    return {
        {"conversation", conversationJson(row)},
        {"contact",
         {{"line_user_id", row.text("line_user_id")},
          {"display_name", row.text("display_name")},
          {"picture_url", row.text("picture_url")},
          {"phone", row.text("phone")},
          {"tags", tagsOf(row)},
          {"note", row.text("note")},
          {"followed", row.integer("followed") != 0},
          {"staff_member_id", nullptr}}},
        {"bookings", bookings.is_array() ? bookings : Json::array()},
        {"server_time", now},
    };
}

// With after, returns the next 50 messages in id order; otherwise the 50 just below before (the
// newest 50 when before is absent), fetched newest-first and reversed. Example: before=120 with
// contiguous ids gives 70..119, oldest first. after wins when both are given; empty values count
// as absent.
Json messagesPage(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoConversation);
    const auto number = [&](const char *key) -> std::optional<std::int64_t> {
        const auto it = req.http.params.find(key);
        if (it == req.http.params.end() || it->second.empty())
            return std::nullopt;
        return std::atoll(it->second.c_str());
    };
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "inbox");
        // The messages query filters only by conversation_id, so this call is what ties the
        // conversation to the caller's shop and turns another shop's id into a 404.
        conversationRow(tx, req.workspaceId, id);
        std::vector<Row> rows;
        if (const auto after = number("after"))
            rows = tx.all("SELECT * FROM messages WHERE conversation_id = ? AND id > ? ORDER BY id LIMIT ?",
                          {id, *after, kPage});
        else {
            const auto before = number("before");
            rows = tx.all("SELECT * FROM messages WHERE conversation_id = ? AND id < ? ORDER BY id DESC LIMIT ?",
                          {id, before.value_or(INT64_MAX), kPage});
            std::reverse(rows.begin(), rows.end());
        }
        Json items = Json::array();
        for (const Row &row : rows)
            items.push_back(messageJson(row));
        return Json{{"items", items}};
    });
}

// Formats the sender as email(name), as the seeded messages do; an unknown user gives an empty
// sender.
std::string senderOf(Tx &tx, const WorkerRequest &req)
{
    const auto user = tx.one("SELECT email, name FROM users WHERE id = ?", {req.claims.userId});
    if (!user)
        return {};
    return user->text("email") + "(" + user->text("name") + ")";
}

// Validation of the text runs before opening the write transaction, so a bad body never touches
// the switches or the database.
Json post(WorkerRequest &req, bool note)
{
    const std::int64_t id = pathId(req, kNoConversation);
    const std::string text = req.optText("text");
    const std::string key = req.optText("request_key");
    if (text.empty())
        throw ApiError(400, "bad_request", "訊息不可空白", {{"field", "text"}});
    // A LINE text message holds at most 5,000 characters.
    if (text::decode(text)->size() > 5000)
        throw ApiError(400, "bad_request", "訊息太長", {{"field", "text"}});
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "inbox_send");
        const Row conv = conversationRow(tx, req.workspaceId, id);
        std::optional<Row> stored;
        // A repeated request_key returns the message stored the first time, without inserting
        // again or touching the conversation a second time.
        if (!key.empty())
            stored = tx.one("SELECT * FROM messages WHERE conversation_id = ? AND request_key = ?", {id, key});
        if (!stored) {
            // Inside the free window the reply goes out as a reply, else as a push.
            const bool inWindow = !conv.isNull("reply_expires_at") && conv.integer("reply_expires_at") > req.now;
            tx.run("INSERT INTO messages(conversation_id, direction, sender, text, created_at, delivery, request_key) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?)",
                   {id, note ? "note" : "out", senderOf(tx, req), text, req.now,
                    note ? "" : (inWindow ? "reply" : "push"),
                    key.empty() ? Value(nullptr) : Value(key)});
            stored = tx.one("SELECT * FROM messages WHERE id = ?", {tx.lastId()});
            // Notes leave the conversation as it is. A reply takes it over: manual mode, open,
            // unread cleared and the reply window closed, so a second reply before the customer
            // writes again goes out as a push.
            if (!note)
                tx.run("UPDATE conversations SET mode = 'manual', status = 'open', unread = 0, last_message = ?, "
                       "last_message_at = ?, reply_expires_at = NULL, version = version + 1, updated_at = ?, "
                       "change_seq = ? WHERE id = ?",
                       {text, req.now, req.now, nextChange(tx, req.workspaceId), id});
        }
        // The message is already written when this switch is read; only the answer leaves it out.
        if (switchedOn(tx, req.workspaceId, "inbox_no_message"))
            return Json::object();
        return Json{{"message", messageJson(*stored)}};
    });
}

// Optimistic update: the body's version must equal the stored one, otherwise 409 carries the
// current version so the client can reload and retry.
Json patchConversation(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoConversation);
    const Json &b = req.body;
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "inbox_patch");
        const Row row = conversationRow(tx, req.workspaceId, id);
        if (!b.contains("version") || !b["version"].is_number_integer() ||
            b["version"].get<std::int64_t>() != row.integer("version"))
            throw ApiError(409, "conflict", "對話已被其他人更新", {{"version", row.integer("version")}});
        // Only keys present in the body replace the stored value; others keep the current one.
        const auto textOr = [&](const char *key, const std::string &current) {
            return b.contains(key) ? req.optText(key, current) : current;
        };
        const std::string status = textOr("status", row.text("status"));
        const std::string mode = textOr("mode", row.text("mode"));
        if ((status != "open" && status != "pending" && status != "closed") || (mode != "auto" && mode != "manual"))
            throw ApiError(400, "bad_request", "狀態不正確");
        // Resolution is kept only while closed; any other status clears it.
        std::string resolution = status == "closed" ? textOr("resolution", row.text("resolution")) : "";
        std::string note = row.text("note");
        // A note in the body is appended on a new line to the existing note, never replacing it.
        if (const std::string added = textOr("note", ""); !added.empty())
            note += (note.empty() ? "" : "\n") + added;
        tx.run("UPDATE conversations SET status = ?, mode = ?, resolution = ?, note = ?, version = version + 1, "
               "updated_at = ?, change_seq = ? WHERE id = ?",
               {status, mode, resolution, note, req.now, nextChange(tx, req.workspaceId), id});
        // Re-read so the response carries the new version, change number and updated_at.
        return Json{{"conversation", conversationJson(conversationRow(tx, req.workspaceId, id))}};
    });
}

// ---- demo and test data

struct Person {
    const char *name;
    const char *tags;
};

// Family name is chosen by n % 24 and given name by (n / 24) % 16, giving 384 distinct names
// before they repeat.
constexpr std::array<const char *, 24> kInboxFamily{"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊", "許", "鄭",
                                               "謝", "郭", "洪", "曾", "邱", "廖", "賴", "周", "徐", "蘇", "葉", "莊"};
constexpr std::array<const char *, 16> kInboxGiven{"小姐", "先生", "雅婷", "怡君", "家豪", "志明", "淑芬", "冠宇",
                                              "佳穎", "宗翰", "美玲", "建宏", "欣怡", "俊傑", "詩涵", "柏翰"};
// Stored as JSON text as is; tagsOf parses it on read. Picked by n % 6.
constexpr std::array<const char *, 6> kTags{"[]", R"(["VIP"])", R"(["新客"])", R"(["VIP","染髮"])",
                                            R"(["燙髮"])", R"(["護髮","回頭客"])"};

struct Exchange {
    const char *in;
    const char *out;
    const char *sender;
};
// Each entry is a customer line, the answer to it and the sender recorded on the answer.
constexpr std::array<Exchange, 10> kExchanges{{
    {"請問這週六下午還有剪髮的時段嗎？", "您好！週六 14:00 和 16:30 還有空位，需要幫您預約嗎？", "ai"},
    {"染髮大概多少錢？", "單色染髮 NT$1,800 起，長髮另加 NT$300，實際依髮長與髮量報價喔。", "ai"},
    {"我想改約到下週三", "好的，已幫您改到下週三 11:00，如需再調整請告訴我們。", "owner@example.com(林美玲)"},
    {"可以請真人幫我確認嗎？", "您好，我是店長美玲，這邊幫您確認一下。", "owner@example.com(林美玲)"},
    {"護髮療程要多久？", "深層護髮約 60 分鐘，搭配剪髮約 90 分鐘。", "ai"},
    {"停車方便嗎？", "店門口右轉 50 公尺有收費停車場，消費滿 NT$1,000 可折抵 1 小時。", "auto"},
    {"謝謝！", "不客氣，期待您的光臨 😊", "ai"},
    {"燙髮可以刷卡嗎？", "可以的，我們接受信用卡與 LINE Pay。", "ai"},
    {"今天有開嗎？", "今天營業到晚上 8 點，歡迎直接來店或線上預約。", "auto"},
    {"上次剪的很喜歡，想再約同一位設計師", "好的，已幫您記下指定設計師，下次預約時會優先安排。", "ai"},
}};

// Builds a LINE-style user id from the shop id and the customer number, so the same n gives
// different ids in different shops.
std::string lineUserOf(std::int64_t workspaceId, std::int64_t n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "U%08llx%024llx", static_cast<unsigned long long>(workspaceId),
                  static_cast<unsigned long long>(n * 2654435761ULL));
    return buf;
}

// One conversation of the n-th customer, its last message `age` seconds ago,
// with `messages` messages in turns (some of them notes and failed sends).
std::int64_t addConversation(Tx &tx, std::int64_t workspaceId, std::int64_t n, std::int64_t age,
                             std::int64_t messages, std::int64_t now)
{
    // Every flag below follows from n, so a seed is repeatable. Example: n=2 is pending, manual,
    // unread 1; n=4 is closed with resolutions[0] and unread 0; n=5 is open with unread 1 + 5 % 3
    // = 3.
    const std::string name = std::string(kInboxFamily[std::size_t(n % 24)]) + kInboxGiven[std::size_t((n / 24) % 16)];
    const std::int64_t last = now - age;
    const bool pending = n % 9 == 2;
    const bool closed = !pending && n % 5 == 4;
    const bool manual = pending || n % 7 == 3;
    const std::int64_t unread = closed ? 0 : (n % 4 == 1 ? 1 + n % 3 : 0) + (pending ? 1 : 0);
    const char *resolutions[] = {"resolved", "booked", "no_action", "resolved"};
    // Now and then a customer has blocked the account since writing.
    const bool followed = n % 13 != 6;
    tx.run("INSERT INTO conversations(workspace_id, line_user_id, display_name, status, mode, unread, tags, "
           "updated_at, resolution, phone, bookings, change_seq, followed) "
           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {workspaceId, lineUserOf(workspaceId, n), n % 31 == 30 ? std::string() : name,
            pending ? "pending" : closed ? "closed" : "open", manual ? "manual" : "auto", unread,
            kTags[std::size_t(n % 6)], last, closed ? resolutions[n % 4] : "",
            n % 3 == 0 ? "09" + std::to_string(12000000 + n * 7919 % 87999999) : std::string(),
            n % 4 == 0 ? R"([{"id":)" + std::to_string(500 + n) +
                             R"(,"code":"BK)" + std::to_string(2400 + n) +
                             R"(","service_name":"剪髮＋護髮","staff_name":"Amy","status":"confirmed","start_at":)" +
                             std::to_string(now + 86400 * (1 + n % 6)) + R"(,"end_at":)" +
                             std::to_string(now + 86400 * (1 + n % 6) + 5400) + R"(,"amount":1800}])"
                       : std::string("[]"),
            nextChange(tx, workspaceId), followed ? 1 : 0});
    const std::int64_t id = tx.lastId();
    std::string lastText;
    std::string lastDirection;
    for (std::int64_t i = 0; i < messages; ++i) {
        // The last message (i = messages - 1) lands exactly at last; earlier ones step back 3600 s
        // or 95 s times their distance from the end. Example for 4 messages: last-10800, last-190,
        // last-95, last.
        const std::int64_t at = last - (messages - 1 - i) * (i % 5 == 0 ? 3600 : 95);
        // The exchange advances once per two messages, so an in line and its answer come from the
        // same entry.
        const Exchange &ex = kExchanges[std::size_t((n + i / 2) % kExchanges.size())];
        // Even positions are incoming and the final message is forced incoming, so every seeded
        // conversation ends with the customer writing.
        const bool in = i % 2 == 0 || i + 1 == messages;
        // Some outgoing slots become owner notes; they do not set lastText.
        if (!in && i % 17 == 7) {
            tx.run("INSERT INTO messages(conversation_id, direction, sender, text, created_at) VALUES(?, 'note', ?, ?, ?)",
                   {id, "owner@example.com(林美玲)", "顧客上次反映頭皮敏感，染髮前先確認。", at});
            continue;
        }
        // For n % 11 == 5 the outgoing message just before the final customer line is a failed
        // send.
        const bool failed = !in && n % 11 == 5 && i + 2 == messages;
        tx.run("INSERT INTO messages(conversation_id, direction, sender, text, created_at, delivery, send_status, error) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {id, in ? "in" : "out", in ? "" : ex.sender, in ? ex.in : ex.out, at,
                in ? "" : (i % 3 == 0 ? "push" : "reply"), failed ? "failed" : "",
                failed ? "LINE 回覆失敗：超過每月訊息額度" : ""});
        lastText = in ? ex.in : ex.out;
    }
    // A customer who wrote in the last half minute still has a free reply.
    tx.run("UPDATE conversations SET last_message = ?, last_message_at = ?, reply_expires_at = ? WHERE id = ?",
           {lastText, messages > 0 ? Value(last) : Value(nullptr),
            age < kReplyWindow ? Value(last + kReplyWindow) : Value(nullptr), id});
    return id;
}

// A customer message: raises unread, reopens a closed conversation, restarts the reply window and
// takes a new version and change number; the mode is left as it is.
void addIncoming(Tx &tx, std::int64_t workspaceId, std::int64_t id, const std::string &text, std::int64_t now)
{
    tx.run("INSERT INTO messages(conversation_id, direction, text, created_at) VALUES(?, 'in', ?, ?)", {id, text, now});
    tx.run("UPDATE conversations SET unread = unread + 1, last_message = ?, last_message_at = ?, reply_expires_at = ?, "
           "status = CASE WHEN status = 'closed' THEN 'open' ELSE status END, version = version + 1, "
           "updated_at = ?, change_seq = ? WHERE id = ?",
           {text, now, now + kReplyWindow, now, nextChange(tx, workspaceId), id});
}

}  // namespace

// Each SUM adds up boolean comparisons, so it counts matching rows; COALESCE gives 0 for a shop
// with no conversations, where SUM would be NULL. Manual counts only conversations that are not
// closed.
InboxCounts inboxCounts(Tx &tx, std::int64_t workspaceId)
{
    const auto row = tx.one(
        "SELECT COUNT(*) AS total, COALESCE(SUM(unread > 0), 0) AS unread, "
        "COALESCE(SUM(status = 'pending'), 0) AS pending, "
        "COALESCE(SUM(mode = 'manual' AND status != 'closed'), 0) AS manual "
        "FROM conversations WHERE workspace_id = ?",
        {workspaceId});
    return {row->integer("total"), row->integer("unread"), row->integer("pending"), row->integer("manual")};
}

void seedInboxDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // A few hundred customers over the last weeks; the newest one wrote
    // seconds ago, and one regular has a long history to scroll back through.
    for (std::int64_t n = 0; n < 260; ++n) {
        // Ages grow quadratically: n=1 is 637 s old, n=259 is 2,637,397 s, about 30 days.
        // Conversation n=1 gets 320 messages; the rest get 4 to 12.
        const std::int64_t age = n == 0 ? 8 : n * n * 37 + n * 600;
        addConversation(tx, workspaceId, n, age, n == 1 ? 320 : 4 + n % 9, now);
    }
}

void addDemoIncoming(Tx &tx, std::int64_t workspaceId, std::int64_t round, std::int64_t now)
{
    // Rounds rotate over the shop's first 12 conversations by id.
    const auto row = tx.one("SELECT id FROM conversations WHERE workspace_id = ? ORDER BY id LIMIT 1 OFFSET ?",
                            {workspaceId, round % 12});
    // A shop without a seeded inbox gets its first dozen customers this way.
    const std::int64_t id =
        row ? row->integer("id")
            : addConversation(tx, workspaceId,
                              tx.one("SELECT COUNT(*) AS n FROM conversations WHERE workspace_id = ?", {workspaceId})
                                  ->integer("n"),
                              600, 2, now);
    // The customer text comes from round % 10, independent of which conversation is chosen.
    addIncoming(tx, workspaceId, id, kExchanges[std::size_t(round % 10)].in, now);
}

void addInboxRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/conversations", listConversations);
    server.worker(Method::Get, "/v1/conversations/(\\d+)", [](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoConversation);
        return req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "inbox");
            return conversationDetail(tx, req.workspaceId, id, req.now);
        });
    });
    server.worker(Method::Get, "/v1/conversations/(\\d+)/messages", messagesPage);
    server.worker(Method::Post, "/v1/conversations/(\\d+)/messages", [](WorkerRequest &req) { return post(req, false); });
    server.worker(Method::Post, "/v1/conversations/(\\d+)/notes", [](WorkerRequest &req) { return post(req, true); });
    // Writes only when there is something unread, so marking a read conversation twice takes no
    // change number; version is not raised, so a pending PATCH is not turned into a conflict.
    server.worker(Method::Post, "/v1/conversations/(\\d+)/read", [](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoConversation);
        req.db.write([&](Tx &tx) {
            const Row row = conversationRow(tx, req.workspaceId, id);
            if (row.integer("unread") != 0)
                tx.run("UPDATE conversations SET unread = 0, change_seq = ? WHERE id = ?",
                       {nextChange(tx, req.workspaceId), id});
        });
        return Json::object();
    });
    server.worker(Method::Patch, "/v1/conversations/(\\d+)", patchConversation);
}

void addInboxTestRoutes(Server &server)
{
    // {"count": N, "messages": M}: N more conversations, the newest first, M messages each.
    server.worker(Method::Post, "/v1/test/inbox/fill", [](WorkerRequest &req) {
        // count is clamped to 0..50000 and messages to 0..20000; a missing count adds nothing.
        const std::int64_t count = std::clamp<std::int64_t>(req.body.value("count", 0), 0, 50000);
        const std::int64_t messages = std::clamp<std::int64_t>(req.body.value("messages", 2), 0, 20000);
        return req.db.write([&](Tx &tx) {
            // Customer numbers continue after the existing conversations, so repeated fills give
            // new names and LINE ids.
            const std::int64_t base =
                tx.one("SELECT COUNT(*) AS n FROM conversations WHERE workspace_id = ?", {req.workspaceId})
                    ->integer("n");
            std::int64_t first = 0;
            for (std::int64_t i = 0; i < count; ++i) {
                // Age 60 + 45·i makes the first conversation added the newest; first_id stays 0
                // when count is 0.
                const std::int64_t id = addConversation(tx, req.workspaceId, base + i, 60 + i * 45, messages, req.now);
                if (i == 0)
                    first = id;
            }
            return Json{{"first_id", first}, {"count", count}};
        });
    });
    // {"conversation_id", "text"}: a customer writes.
    server.worker(Method::Post, "/v1/test/inbox/incoming", [](WorkerRequest &req) {
        const std::int64_t id = req.id("conversation_id");
        const std::string text = req.text("text");
        return req.db.write([&](Tx &tx) {
            // 404 for a conversation outside the shop before anything is written.
            conversationRow(tx, req.workspaceId, id);
            addIncoming(tx, req.workspaceId, id, text, req.now);
            return Json{{"id", tx.lastId()}};
        });
    });
}

}  // namespace standin
