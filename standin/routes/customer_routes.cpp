// The shop's customer register, kept in the customers and customer_tags
// tables. A search is one instr() over the normalized `search` column, the
// tag filter and the segment's tag rules go through customer_tags, and the
// segment's lists arrive in the SQL as JSON text (json_each), so every list
// request is one fixed statement with a sort picked from a closed set.
// kv "switches": "customers" from 400 fails the list and the reads,
// "customers_write" the writes; "customers_old_worker" true answers an
// update as Workers before the customer reply did: "ok" without the customer;
// "customers_old_delete" 1 refuses a customer with bookings also when asked
// to delete them (as older Workers do).
#include "route_helpers.h"
#include "routes.h"
#include "server.h"
#include "text.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <optional>

namespace standin {

namespace {

// Serves the customer register's HTTP routes and the demo and benchmark data behind them. Each
// customers row keeps its tags, custom fields and bookings as JSON text plus a derived search
// column, and customer_tags mirrors the tags for the filters. Every write to those columns must
// therefore also run refreshSearch or storeTags; insertCustomer does both for a new row. Listing
// turns query and segment parameters into the seventeen bound values of kWhere, which
// segmentAudience reuses with search and tag slots empty. Handlers validate the body first, then
// work inside one db read or write, most checking their switch first.
constexpr std::int64_t kMaxLimit = 200;

// Only a JSON true in the switches document turns the old answer shape on; a missing or non-object
// document leaves it off.
bool oldWorker(Tx &tx, std::int64_t workspaceId)
{
    const auto switches = tx.kvGet(workspaceId, "switches");
    return switches && switches->is_object() && switches->value("customers_old_worker", false) == true;
}

constexpr const char *kNoCustomer = "找不到這位顧客";

// Used on both the stored search key and the query, so instr matching ignores case for ASCII
// letters.
std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string digitsOf(const std::string &text)
{
    std::string out;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// A query that is only a phone number's characters searches by its digits.
std::string phoneQueryDigits(const std::string &q)
{
    // Only digits, spaces, -, +, ( and ) make a phone query. "0912-345 678" gives "0912345678",
    // while "Amy 09" or an empty query gives "" and turns the digit match off.
    for (const char c : q)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == ' ' || c == '+' || c == '(' ||
              c == ')'))
            return {};
    return digitsOf(q);
}

// Five fields joined by newlines and lowered, then the phone's bare digits appended. A phone
// stored as "0912-345-678" is then also found by "0912345678", and a query without a newline
// cannot match across two fields.
std::string searchKey(const std::string &name, const std::string &displayName, const std::string &note,
                      const std::string &email, const std::string &phone)
{
    return lowerAscii(name + "\n" + displayName + "\n" + note + "\n" + email + "\n" + phone) + "\n" + digitsOf(phone);
}

// Returns the fallback when the text is not JSON or has another JSON type. Tags text "{}" with an
// array fallback gives [], and empty text gives the fallback.
Json parsed(const std::string &text, Json fallback)
{
    Json v = Json::parse(text, nullptr, false);
    return v.is_discarded() || v.type() != fallback.type() ? fallback : v;
}

// The next booking is the earliest one starting strictly after now whose status is confirmed,
// pending or held. The answer is trimmed to id, start_at and service_name, or null when none
// qualifies.
Json nextBookingOf(const Json &bookings, std::int64_t now)
{
    const Json *best = nullptr;
    for (const Json &b : bookings) {
        const std::int64_t start = b.value("start_at", std::int64_t(0));
        const std::string status = b.value("status", "");
        if (start <= now || (status != "confirmed" && status != "pending" && status != "held"))
            continue;
        if (!best || start < best->value("start_at", std::int64_t(0)))
            best = &b;
    }
    if (!best)
        return nullptr;
    return {{"id", best->value("id", std::int64_t(0))},
            {"start_at", best->value("start_at", std::int64_t(0))},
            {"service_name", best->value("service_name", "")}};
}

// Shapes a row for the API. Tags and fields are repaired through parsed, and next_booking is
// worked out from now at read time, not stored.
Json customerJson(const Row &row, std::int64_t now)
{
    return {
        {"id", row.integer("id")},
        {"line_user_id", row.text("line_user_id")},
        {"name", row.text("name")},
        {"display_name", row.text("display_name")},
        {"picture_url", row.text("picture_url")},
        {"phone", row.text("phone")},
        {"email", row.text("email")},
        {"birthday", row.text("birthday")},
        {"note", row.text("note")},
        {"tags", parsed(row.text("tags"), Json::array())},
        {"fields", parsed(row.text("fields"), Json::object())},
        {"source", row.text("source")},
        {"blocked", row.integer("blocked") != 0},
        {"visit_count", row.integer("visit_count")},
        {"no_show_count", row.integer("no_show_count")},
        {"cancel_count", row.integer("cancel_count")},
        {"total_spent", row.integer("total_spent")},
        {"first_visit_at", optInt(row, "first_visit_at")},
        {"last_visit_at", optInt(row, "last_visit_at")},
        {"next_booking", nextBookingOf(parsed(row.text("bookings"), Json::array()), now)},
        {"followed", row.integer("followed") != 0},
        {"created_at", row.integer("created_at")},
        {"updated_at", row.integer("updated_at")},
    };
}

// Scoped to the workspace, so handlers call it first to turn an id from another shop into the same
// 404 as a missing one.
Row customerRow(Tx &tx, std::int64_t workspaceId, std::int64_t id)
{
    auto row = tx.one("SELECT * FROM customers WHERE id = ? AND workspace_id = ?", {id, workspaceId});
    if (!row)
        throw ApiError(404, "not_found", "找不到這位顧客");
    return *row;
}

// conversation_id is the first conversation with the customer's LINE user id, or null when the
// customer has no LINE id or no such conversation exists.
Json customerDetail(Tx &tx, const Row &row, std::int64_t workspaceId, std::int64_t now)
{
    Json conversation = nullptr;
    if (!row.text("line_user_id").empty()) {
        const auto conv = tx.one("SELECT id FROM conversations WHERE workspace_id = ? AND line_user_id = ? LIMIT 1",
                                 {workspaceId, row.text("line_user_id")});
        if (conv)
            conversation = conv->integer("id");
    }
    return {{"customer", customerJson(row, now)},
            {"bookings", parsed(row.text("bookings"), Json::array())},
            {"conversation_id", conversation}};
}

// Replaces every mirror row of the customer with the given list, and INSERT OR IGNORE drops
// repeats. The tag filters and tag counts read only this table, so it must follow each change to
// the tags column. Each tag must be a JSON string.
void storeTags(Tx &tx, std::int64_t workspaceId, std::int64_t id, const Json &tags)
{
    tx.run("DELETE FROM customer_tags WHERE customer_id = ?", {id});
    for (const Json &tag : tags)
        tx.run("INSERT OR IGNORE INTO customer_tags(customer_id, workspace_id, tag) VALUES(?, ?, ?)",
               {id, workspaceId, tag.get<std::string>()});
}

// Tags as a list of at most 50 distinct texts of 1 to 20 letters. A list
// past the limit is refused at its 51st distinct tag, so a huge list costs
// no more than 50 comparisons per element.
Json cleanTags(const Json &value)
{
    constexpr std::size_t kMaxTags = 50;
    constexpr std::size_t kMaxTagLetters = 20;
    if (!value.is_array())
        throw ApiError(400, "bad_request", "標籤格式不正確", {{"field", "tags"}});
    Json out = Json::array();
    for (const Json &tag : value) {
        if (!tag.is_string())
            throw ApiError(400, "bad_request", "標籤必須是文字", {{"field", "tags"}});
        // Text that does not decode or is empty is dropped rather than refused. Repeats compare by
        // exact bytes, so ["VIP","VIP",""] cleans to ["VIP"] while "vip" stays a separate tag.
        const auto letters = text::decode(tag.get_ref<const std::string &>());
        if (!letters || letters->empty())
            continue;
        if (text::letterCount(*letters) > kMaxTagLetters)
            throw ApiError(400, "bad_request", "標籤太長", {{"field", "tags"}});
        if (std::find(out.begin(), out.end(), tag) != out.end())
            continue;
        if (out.size() == kMaxTags)
            throw ApiError(400, "bad_request", "標籤最多 50 個", {{"field", "tags"}});
        out.push_back(tag);
    }
    return out;
}

// An absent or null key gives empty text, a non-string gives 400, and max counts bytes, e.g. a
// 41-byte phone is refused at 40.
std::string textField(const Json &body, const char *key, std::size_t max)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw ApiError(400, "bad_request", std::string("欄位格式不正確：") + key);
    std::string text = it->get<std::string>();
    if (text.size() > max)
        throw ApiError(400, "bad_request", std::string("欄位太長：") + key);
    return text;
}

// A name as the console's form takes it: at most 50 letters as a reader
// counts them (the bytes are capped first, as a letter may take many).
std::string nameField(const Json &body)
{
    constexpr std::size_t kMaxNameLetters = 50;
    std::string name = textField(body, "name", 4096);
    const auto letters = text::decode(name);
    if (!letters)
        throw ApiError(400, "bad_request", "姓名不是有效的文字", {{"field", "name"}});
    // The limit is counted on the trimmed letters, but the name is returned and stored untrimmed.
    if (text::letterCount(text::trimmed(*letters)) > kMaxNameLetters)
        throw ApiError(400, "bad_request", "姓名最多 50 個字", {{"field", "name"}});
    return name;
}

// A note as the console's form takes it: at most 2000 letters (a Chinese
// letter is three bytes, so a byte cap would refuse what the form allows).
std::string noteField(const Json &body)
{
    constexpr std::size_t kMaxNoteLetters = 2000;
    std::string note = textField(body, "note", 64 * 1024);
    const auto letters = text::decode(note);
    if (!letters)
        throw ApiError(400, "bad_request", "備註不是有效的文字", {{"field", "note"}});
    // Unlike the name, the note is counted without trimming.
    if (text::letterCount(*letters) > kMaxNoteLetters)
        throw ApiError(400, "bad_request", "備註最多 2000 個字", {{"field", "note"}});
    return note;
}

// "MM-DD" or "YYYY-MM-DD" with a real month and day; empty is no birthday.
void checkBirthday(const std::string &b)
{
    // Only fixed-width two-digit parts pass: "7-15" and "1990/07/15" fall into neither form and
    // are refused.
    if (b.empty())
        return;
    const bool shortForm = b.size() == 5;
    // The long form takes month and day from position 5, e.g. "1990-07-15" gives "07-15".
    const bool longForm = b.size() == 10 && b[4] == '-';
    const std::string md = shortForm ? b : longForm ? b.substr(5) : std::string();
    const auto digits = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (md.size() != 5 || md[2] != '-' || !digits(md.substr(0, 2)) || !digits(md.substr(3)) ||
        (longForm && !digits(b.substr(0, 4))))
        throw ApiError(400, "bad_request", "生日格式不正確");
    const int month = std::stoi(md.substr(0, 2));
    const int day = std::stoi(md.substr(3));
    // The day is checked against this table alone, with February at 29 because the short form has
    // no year. Any year therefore takes "02-29", while "02-30" and "04-31" are refused.
    constexpr std::array<int, 12> days{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[std::size_t(month - 1)])
        throw ApiError(400, "bad_request", "生日格式不正確");
}

// Rebuilds the search column from the row as stored. Callers run it after their column updates and
// after checking that the id belongs to the workspace, since this lookup is by id alone. The row
// must exist.
void refreshSearch(Tx &tx, std::int64_t id)
{
    const Row row = *tx.one("SELECT name, display_name, note, email, phone FROM customers WHERE id = ?", {id});
    tx.run("UPDATE customers SET search = ? WHERE id = ?",
           {searchKey(row.text("name"), row.text("display_name"), row.text("note"), row.text("email"),
                      row.text("phone")),
            id});
}

// An empty phone never conflicts, and except skips the customer being edited. The comparison is by
// exact text, so "0912-345-678" and "0912345678" count as different phones.
void checkPhoneFree(Tx &tx, std::int64_t workspaceId, const std::string &phone, std::int64_t except)
{
    if (phone.empty())
        return;
    if (tx.one("SELECT id FROM customers WHERE workspace_id = ? AND phone = ? AND id != ? LIMIT 1",
               {workspaceId, phone, except}))
        throw ApiError(409, "duplicate", "這支電話已有其他顧客使用");
}

// Takes the month in the host's local time zone.
int currentMonth(std::int64_t now)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts.tm_mon + 1;
}

// The segment's rules as the list statement's parameters; a segment that is
// not an object (or not JSON) is refused.
struct SegmentParams {
    // A null Value leaves its rule off through kWhere's IS NULL branches. List rules hold JSON
    // array text for json_each, and the visit and booking rules hold Unix-second cutoffs.
    Value tagsAny = nullptr, tagsAll = nullptr, excludeTags = nullptr;
    Value lastBefore = nullptr, lastWithin = nullptr, bookedWithin = nullptr, minVisits = nullptr;
    // 0 or 1, never null, since kWhere compares these with = 0 or = 1.
    std::int64_t neverVisited = 0, includeBlocked = 0, blockedOnly = 0;
    Value birthdayMonth = nullptr, serviceIds = nullptr, customerIds = nullptr;
};

SegmentParams segmentParams(const std::string &text, std::int64_t now)
{
    SegmentParams p;
    if (text.empty())
        return p;
    // An empty segment means no rules; anything else must parse as a JSON object, or the whole
    // request fails with 400.
    const Json seg = Json::parse(text, nullptr, false);
    if (seg.is_discarded() || !seg.is_object())
        throw ApiError(400, "bad_request", "篩選條件格式不正確");
    // Only a non-empty array is used, passed on as its JSON text. An empty array or any other type
    // leaves the rule off rather than matching nothing.
    const auto list = [&](const char *key) -> Value {
        const auto it = seg.find(key);
        return it != seg.end() && it->is_array() && !it->empty() ? Value(it->dump()) : Value(nullptr);
    };
    // A JSON number, with a fraction truncated toward zero, or a string of digits only, e.g. "30".
    // Strings such as "-3", "3.5" or "" turn the rule off.
    const auto number = [&](const char *key) -> Value {
        const auto it = seg.find(key);
        if (it == seg.end() || it->is_null())
            return nullptr;
        if (it->is_number())
            return Value(it->get<std::int64_t>());
        if (it->is_string() && !it->get<std::string>().empty() && digitsOf(it->get<std::string>()) == it->get<std::string>())
            return Value(std::int64_t(std::stoll(it->get<std::string>())));
        return nullptr;
    };
    // true or any non-zero number sets a flag; a string such as "true" does not.
    const auto flag = [&](const char *key) {
        const auto it = seg.find(key);
        return it != seg.end() && ((it->is_boolean() && it->get<bool>()) || (it->is_number() && *it != 0))
                   ? std::int64_t(1)
                   : std::int64_t(0);
    };
    p.tagsAny = list("tags_any");
    p.tagsAll = list("tags_all");
    p.excludeTags = list("exclude_tags");
    p.serviceIds = list("service_ids");
    p.customerIds = list("customer_ids");
    // Turns a day count into a cutoff instant: 7 days with now 1,000,000 gives 395,200. A missing
    // or unusable count leaves the rule off.
    const auto days = [&](const char *key) -> Value {
        const Value v = number(key);
        if (std::holds_alternative<std::int64_t>(v.get()))
            return Value(now - std::get<std::int64_t>(v.get()) * 86400);
        return nullptr;
    };
    p.lastBefore = days("last_visit_before_days");
    p.lastWithin = days("last_visit_within_days");
    p.bookedWithin = days("booked_within_days");
    p.minVisits = number("min_visits");
    p.neverVisited = flag("never_visited");
    p.blockedOnly = flag("blocked_only");
    // blocked_only forces include_blocked, since ?16 would otherwise drop every blocked row that
    // ?17 asks for.
    p.includeBlocked = flag("include_blocked") || p.blockedOnly;
    if (const auto it = seg.find("birthday_month"); it != seg.end()) {
        int month = 0;
        if (it->is_string() && it->get<std::string>() == "current")
            month = currentMonth(now);
        else if (const Value v = number("birthday_month"); std::holds_alternative<std::int64_t>(v.get()))
            month = int(std::get<std::int64_t>(v.get()));
        // Both birthday forms end in MM-DD, so kWhere compares the two characters five from the
        // end. "1990-07-15" and "07-15" both give "07", matched by month 7 written here as "07". A
        // month outside 1 to 12 leaves the rule off.
        if (month >= 1 && month <= 12) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02d", month);
            p.birthdayMonth = std::string(buf);
        }
    }
    return p;
}

// Every filter of the list, numbered as in listParams().
constexpr const char *kWhere =
    "c.workspace_id = ?1 "
    "AND (?2 = '' OR instr(c.search, ?2) > 0 OR (?3 != '' AND instr(c.search, ?3) > 0)) "
    "AND (?4 = '' OR EXISTS (SELECT 1 FROM customer_tags t WHERE t.customer_id = c.id AND t.tag = ?4)) "
    "AND (?5 IS NULL OR EXISTS (SELECT 1 FROM customer_tags t, json_each(?5) j "
    "WHERE t.customer_id = c.id AND t.tag = j.value)) "
    "AND (?6 IS NULL OR NOT EXISTS (SELECT 1 FROM json_each(?6) j WHERE NOT EXISTS ("
    "SELECT 1 FROM customer_tags t WHERE t.customer_id = c.id AND t.tag = j.value))) "
    "AND (?7 IS NULL OR NOT EXISTS (SELECT 1 FROM customer_tags t, json_each(?7) j "
    "WHERE t.customer_id = c.id AND t.tag = j.value)) "
    "AND (?8 IS NULL OR c.last_visit_at < ?8) "
    "AND (?9 IS NULL OR c.last_visit_at >= ?9) "
    "AND (?10 = 0 OR c.visit_count = 0) "
    "AND (?11 IS NULL OR substr(c.birthday, -5, 2) = ?11) "
    "AND (?12 IS NULL OR EXISTS (SELECT 1 FROM json_each(c.bookings) b, json_each(?12) s "
    "WHERE json_extract(b.value, '$.service_id') = s.value)) "
    "AND (?13 IS NULL OR EXISTS (SELECT 1 FROM json_each(c.bookings) b "
    "WHERE json_extract(b.value, '$.created_at') >= ?13)) "
    "AND (?14 IS NULL OR c.visit_count >= ?14) "
    "AND (?15 IS NULL OR c.id IN (SELECT value FROM json_each(?15))) "
    "AND (?16 = 1 OR c.blocked = 0) "
    "AND (?17 = 0 OR c.blocked = 1)";

// Sort names come from a closed set, and every other name, including an empty one, falls back to
// most recently updated first. "name" puts empty names last. The trailing id breaks ties, so pages
// don't shift between requests.
std::string orderOf(const std::string &sort)
{
    if (sort == "last_visit")
        return "c.last_visit_at DESC NULLS LAST, c.id DESC";
    if (sort == "visits")
        return "c.visit_count DESC, c.id DESC";
    if (sort == "spent")
        return "c.total_spent DESC, c.id DESC";
    if (sort == "name")
        return "c.name = '', c.name, c.id";
    return "c.updated_at DESC, c.id DESC";
}

// Answers one page of matching customers with the total that match, from query parameters q, tag,
// segment, sort, limit and offset. All parsing and segment checks run before the read opens, so a
// bad segment fails with 400 without touching the database.
Json listCustomers(WorkerRequest &req)
{
    const auto &p = req.http.params;
    const auto param = [&](const char *key) {
        const auto it = p.find(key);
        return it == p.end() ? std::string{} : it->second;
    };
    // Accepts only 1 to 9 plain digits, anything else gives the fallback. limit=500 is then
    // clamped to 200, limit=-5 falls back to 50 and offset=x to 0.
    const auto number = [&](const char *key, std::int64_t fallback) {
        const std::string text = param(key);
        if (text.empty() || digitsOf(text) != text || text.size() > 9)
            return fallback;
        return std::int64_t(std::stoll(text));
    };
    const std::int64_t limit = std::clamp<std::int64_t>(number("limit", 50), 1, kMaxLimit);
    const std::int64_t offset = number("offset", 0);
    std::string q = param("q");
    // Trims spaces and tabs at both ends. An all-blank q becomes empty, since the first erase
    // removes everything and the second then erases from 0.
    q.erase(0, q.find_first_not_of(" \t"));
    q.erase(q.find_last_not_of(" \t") + 1);
    // With q "0912 345 678", ?2 is the text as typed and ?3 is "0912345678", which instr finds in
    // the digit tail that searchKey appends.
    const std::string qDigits = phoneQueryDigits(q);
    const SegmentParams s = segmentParams(param("segment"), req.now);
    const std::string order = orderOf(param("sort"));
    return req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers");
        // Counting reads every row of the shop anyway: in table order it
        // reads pages one after another instead of jumping along an index.
        // A search does the same and sorts only what it found; the other
        // pages walk the sort's index and stop after the page.
        const std::string scan = std::string(" FROM customers c NOT INDEXED WHERE ") + kWhere;
        const std::string from = q.empty() ? std::string(" FROM customers c WHERE ") + kWhere : scan;
        // Bound in kWhere's order: ?1 workspace, ?2 lowered query, ?3 query digits, ?4 the single
        // "tag" parameter, ?5 to ?7 any, all and excluded tags, ?8 and ?9 last-visit cutoffs, ?10
        // never visited, ?11 birthday month, ?12 service ids, ?13 booking creation cutoff, ?14
        // minimum visits, ?15 customer ids, ?16 include blocked, ?17 blocked only. Both statements
        // must pass these seventeen in this order.
        const auto total = tx.one("SELECT COUNT(*) AS n" + scan,
                                  {req.workspaceId, lowerAscii(q), qDigits, param("tag"), s.tagsAny, s.tagsAll,
                                   s.excludeTags, s.lastBefore, s.lastWithin, s.neverVisited, s.birthdayMonth,
                                   s.serviceIds, s.bookedWithin, s.minVisits, s.customerIds, s.includeBlocked,
                                   s.blockedOnly})
                               ->integer("n");
        // The page binds the same seventeen values plus ?18 limit and ?19 offset. An offset past
        // the end gives an empty page while total still counts every match.
        const auto rows = tx.all("SELECT c.*" + from + " ORDER BY " + order + " LIMIT ?18 OFFSET ?19",
                                 {req.workspaceId, lowerAscii(q), qDigits, param("tag"), s.tagsAny, s.tagsAll,
                                  s.excludeTags, s.lastBefore, s.lastWithin, s.neverVisited, s.birthdayMonth,
                                  s.serviceIds, s.bookedWithin, s.minVisits, s.customerIds, s.includeBlocked,
                                  s.blockedOnly, limit, offset});
        Json items = Json::array();
        for (const Row &row : rows)
            items.push_back(customerJson(row, req.now));
        return Json{{"items", items}, {"total", total}};
    });
}

// The column set of one insert. source defaults to "admin", and an unset first or last visit is
// stored as NULL.
struct NewCustomer {
    std::string lineUserId, name, displayName, pictureUrl, phone, email, birthday, note, source = "admin";
    Json tags = Json::array();
    Json fields = Json::object();
    Json bookings = Json::array();
    bool blocked = false, followed = false;
    std::int64_t visits = 0, noShows = 0, cancels = 0, spent = 0;
    std::optional<std::int64_t> firstVisit, lastVisit;
    std::int64_t createdAt = 0, updatedAt = 0;
};

// Writes the row with its search key computed from the same values, then its tag mirror rows, and
// returns the new id. Each tag must be a JSON string.
std::int64_t insertCustomer(Tx &tx, std::int64_t workspaceId, const NewCustomer &c)
{
    const auto opt = [](const std::optional<std::int64_t> &v) { return v ? Value(*v) : Value(nullptr); };
    tx.run("INSERT INTO customers(workspace_id, line_user_id, name, display_name, picture_url, phone, email, "
           "birthday, note, tags, fields, source, blocked, visit_count, no_show_count, cancel_count, total_spent, "
           "first_visit_at, last_visit_at, followed, bookings, created_at, updated_at, search) "
           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {workspaceId, c.lineUserId, c.name, c.displayName, c.pictureUrl, c.phone, c.email, c.birthday, c.note,
            c.tags.dump(), c.fields.dump(), c.source, c.blocked ? 1 : 0, c.visits, c.noShows, c.cancels, c.spent,
            opt(c.firstVisit), opt(c.lastVisit), c.followed ? 1 : 0, c.bookings.dump(), c.createdAt, c.updatedAt,
            searchKey(c.name, c.displayName, c.note, c.email, c.phone)});
    // The id is read right after the customer insert, before the tag inserts, so it belongs to the
    // new customer.
    const std::int64_t id = tx.lastId();
    for (const Json &tag : c.tags)
        tx.run("INSERT OR IGNORE INTO customer_tags(customer_id, workspace_id, tag) VALUES(?, ?, ?)",
               {id, workspaceId, tag.get<std::string>()});
    return id;
}

// Validates every field before the write opens, then checks the phone, inserts, and answers the
// row read back so derived values such as next_booking are filled in.
Json createCustomer(WorkerRequest &req)
{
    NewCustomer c;
    c.name = nameField(req.body);
    c.phone = textField(req.body, "phone", 40);
    c.email = textField(req.body, "email", 200);
    c.birthday = textField(req.body, "birthday", 10);
    c.note = noteField(req.body);
    checkBirthday(c.birthday);
    // A body with only an email, e.g. {"email":"a@b"}, is refused here.
    if (c.name.empty() && c.phone.empty())
        throw ApiError(400, "bad_request", "請填寫姓名或電話");
    // Tags are parsed only when the key is sent; a null tags value is refused by cleanTags as not
    // an array.
    if (req.body.contains("tags"))
        c.tags = cleanTags(req.body["tags"]);
    // fields may be absent or null (kept as {}); any other non-object is refused.
    if (const auto it = req.body.find("fields"); it != req.body.end() && !it->is_null()) {
        if (!it->is_object())
            throw ApiError(400, "bad_request", "欄位格式不正確：fields");
        c.fields = *it;
    }
    c.createdAt = c.updatedAt = req.now;
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers_write");
        // The phone check runs inside the write, so it sees the rows as stored; creation passes 0
        // because no existing customer is being skipped.
        checkPhoneFree(tx, req.workspaceId, c.phone, 0);
        const std::int64_t id = insertCustomer(tx, req.workspaceId, c);
        return Json{{"customer", customerJson(customerRow(tx, req.workspaceId, id), req.now)}};
    });
}

Json updateCustomer(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoCustomer);
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers_write");
        // Throws 404 before any column changes when the id is not in this workspace.
        customerRow(tx, req.workspaceId, id);
        // Only the keys sent change: two consoles that save different
        // fields keep each other's change. The name is counted in letters.
        constexpr std::array<std::pair<const char *, std::size_t>, 5> texts{
            {{"name", 0}, {"phone", 40}, {"email", 200}, {"birthday", 10}, {"note", 0}}};
        // The 0 limits belong to name and note, whose helpers apply their own letter limits; the
        // others are byte limits. A key sent as null clears its column to empty text, and an empty
        // phone skips the duplicate check.
        for (const auto &[key, max] : texts) {
            if (!req.body.contains(key))
                continue;
            const std::string value = std::string_view(key) == "name" ? nameField(req.body)
                                      : std::string_view(key) == "note" ? noteField(req.body)
                                                                        : textField(req.body, key, max);
            if (std::string_view(key) == "birthday")
                checkBirthday(value);
            if (std::string_view(key) == "phone")
                checkPhoneFree(tx, req.workspaceId, value, id);
            // Column names come from the fixed list above.
            tx.run("UPDATE customers SET " + std::string(key) + " = ? WHERE id = ?", {value, id});
        }
        if (req.body.contains("tags")) {
            const Json tags = cleanTags(req.body["tags"]);
            tx.run("UPDATE customers SET tags = ? WHERE id = ?", {tags.dump(), id});
            storeTags(tx, req.workspaceId, id, tags);
        }
        if (const auto it = req.body.find("fields"); it != req.body.end()) {
            if (!it->is_object())
                throw ApiError(400, "bad_request", "欄位格式不正確：fields");
            tx.run("UPDATE customers SET fields = ? WHERE id = ?", {it->dump(), id});
        }
        if (const auto it = req.body.find("blocked"); it != req.body.end()) {
            if (!it->is_boolean())
                throw ApiError(400, "bad_request", "欄位格式不正確：blocked");
            tx.run("UPDATE customers SET blocked = ? WHERE id = ?", {it->get<bool>() ? 1 : 0, id});
        }
        // updated_at moves even when the body holds none of the known keys. The search is rebuilt
        // after every column write, so it reflects the final values.
        tx.run("UPDATE customers SET updated_at = ? WHERE id = ?", {req.now, id});
        refreshSearch(tx, id);
        // The old answer shape skips reading the row back and answers an empty object.
        if (oldWorker(tx, req.workspaceId))
            return Json::object();
        return Json{{"customer", customerJson(customerRow(tx, req.workspaceId, id), req.now)}};
    });
}

// Refuses with 409 and the booking count while the customer's bookings JSON holds any, unless
// with_bookings is exactly "1" and the old-delete switch is off; "true" does not count. The
// bookings live in the row's JSON, so deleting the row removes them, and bookings_deleted reports
// their count.
Json deleteCustomer(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoCustomer);
    const bool withBookings = req.http.has_param("with_bookings") && req.http.get_param_value("with_bookings") == "1";
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers_write");
        const Row row = customerRow(tx, req.workspaceId, id);
        const Json bookings = parsed(row.text("bookings"), Json::array());
        if (!bookings.empty() && (!withBookings || switchedOn(tx, req.workspaceId, "customers_old_delete")))
            throw ApiError(409, "in_use", "這位顧客還有預約紀錄，要一併刪除預約嗎？",
                           {{"bookings", bookings.size()}});
        tx.run("DELETE FROM customers WHERE id = ?", {id});
        return Json{{"deleted", id}, {"bookings_deleted", withBookings ? bookings.size() : 0}};
    });
}

// The kept customer takes the other one's bookings, tags and custom fields,
// and fills its own empty fields from it; the other one is removed.
Json mergeCustomers(WorkerRequest &req)
{
    // Both ids must be JSON integers; a string id such as "12" is refused with 400.
    const auto idOf = [&](const char *key) {
        const auto it = req.body.find(key);
        if (it == req.body.end() || !it->is_number_integer())
            throw ApiError(400, "bad_request", std::string("欄位格式不正確：") + key);
        return it->get<std::int64_t>();
    };
    const std::int64_t targetId = idOf("target_id");
    const std::int64_t sourceId = idOf("source_id");
    if (targetId == sourceId)
        throw ApiError(400, "bad_request", "不能把顧客併入自己");
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers_write");
        const Row target = customerRow(tx, req.workspaceId, targetId);
        const Row source = customerRow(tx, req.workspaceId, sourceId);
        // Only one side may carry a LINE id, so the merged customer keeps at most one.
        if (!target.text("line_user_id").empty() && !source.text("line_user_id").empty())
            throw ApiError(409, "both_line", "兩位顧客都綁定了 LINE 帳號，無法合併。");
        for (const char *key : {"line_user_id", "name", "display_name", "picture_url", "phone", "email", "birthday",
                                "note"}) {
            // A column moves over only when the kept customer's is empty and the other's is not; a
            // name on both sides stays the kept one's.
            if (!target.text(key).empty() || source.text(key).empty())
                continue;
            // Column names come from the fixed list above.
            tx.run("UPDATE customers SET " + std::string(key) + " = ? WHERE id = ?", {source.text(key), targetId});
        }
        // followed travels with the LINE id: it is copied only when the LINE id itself was just
        // copied above.
        if (target.text("line_user_id").empty() && !source.text("line_user_id").empty())
            tx.run("UPDATE customers SET followed = ? WHERE id = ?", {source.integer("followed"), targetId});
        // Tags are the kept list followed by the other's new ones in order, e.g. ["a","b"] and
        // ["b","c"] give ["a","b","c"].
        Json tags = parsed(target.text("tags"), Json::array());
        for (const Json &tag : parsed(source.text("tags"), Json::array()))
            if (std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        // Fields start from the other's and are overwritten by the kept one's: {"a":1,"b":2}
        // merged into {"b":3} gives {"a":1,"b":3}.
        Json fields = parsed(source.text("fields"), Json::object());
        const Json own = parsed(target.text("fields"), Json::object());
        for (auto it = own.begin(); it != own.end(); ++it)
            fields[it.key()] = it.value();
        // The other's bookings are appended after the kept ones without re-sorting.
        Json bookings = parsed(target.text("bookings"), Json::array());
        for (const Json &b : parsed(source.text("bookings"), Json::array()))
            bookings.push_back(b);
        // first_visit_at takes the earlier of the two and last_visit_at the later. When one side
        // is NULL the other's value is used, and both NULL stays NULL.
        const auto earliest = [&](const char *column) -> Value {
            if (target.isNull(column))
                return source.isNull(column) ? Value(nullptr) : Value(source.integer(column));
            if (source.isNull(column))
                return target.integer(column);
            return std::string_view(column) == "first_visit_at"
                       ? std::min(target.integer(column), source.integer(column))
                       : std::max(target.integer(column), source.integer(column));
        };
        // Counters add the other's totals to the kept row's current values inside the statement.
        tx.run("UPDATE customers SET tags = ?, fields = ?, bookings = ?, visit_count = visit_count + ?, "
               "no_show_count = no_show_count + ?, cancel_count = cancel_count + ?, total_spent = total_spent + ?, "
               "first_visit_at = ?, last_visit_at = ?, updated_at = ? WHERE id = ?",
               {tags.dump(), fields.dump(), bookings.dump(), source.integer("visit_count"),
                source.integer("no_show_count"), source.integer("cancel_count"), source.integer("total_spent"),
                earliest("first_visit_at"), earliest("last_visit_at"), req.now, targetId});
        // The other row goes first; then the tag mirror and search are rebuilt from the kept row's
        // new values.
        tx.run("DELETE FROM customers WHERE id = ?", {sourceId});
        storeTags(tx, req.workspaceId, targetId, tags);
        refreshSearch(tx, targetId);
        // Conversations that pointed at the removed customer now point at the kept one.
        tx.run("UPDATE conversations SET customer_id = ? WHERE workspace_id = ? AND customer_id = ?",
               {targetId, req.workspaceId, sourceId});
        return Json{{"customer", customerJson(customerRow(tx, req.workspaceId, targetId), req.now)}};
    });
}

// The LINE contact behind a shop's conversations: its phone, note and tags
// live on the conversation rows of that LINE user.
Json updateContact(WorkerRequest &req)
{
    const std::string lineUserId = req.params.at(0);
    std::optional<std::string> phone, note;
    std::optional<Json> tags;
    // Each of phone, note and tags stays unset unless its key is sent; a null phone or note
    // becomes empty text and so clears the value.
    if (req.body.contains("phone"))
        phone = textField(req.body, "phone", 40);
    if (req.body.contains("note"))
        note = textField(req.body, "note", 8000);
    if (req.body.contains("tags"))
        tags = cleanTags(req.body["tags"]);
    return req.db.write([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "contacts_write");
        const auto row = tx.one("SELECT * FROM conversations WHERE workspace_id = ? AND line_user_id = ? LIMIT 1",
                                {req.workspaceId, lineUserId});
        if (!row)
            throw ApiError(404, "not_found", "找不到這位 LINE 聯絡人");
        // The next change number is one past the workspace's highest, e.g. 41 gives 42, and every
        // conversation row of this LINE user gets that same number.
        const std::int64_t change =
            tx.one("SELECT COALESCE(MAX(change_seq), 0) + 1 AS n FROM conversations WHERE workspace_id = ?",
                   {req.workspaceId})
                ->integer("n");
        // COALESCE keeps a column when its parameter is NULL, which is when the key was not sent.
        tx.run("UPDATE conversations SET phone = COALESCE(?, phone), note = COALESCE(?, note), "
               "tags = COALESCE(?, tags), change_seq = ?, updated_at = ? WHERE workspace_id = ? AND line_user_id = ?",
               {phone ? Value(*phone) : Value(nullptr), note ? Value(*note) : Value(nullptr),
                tags ? Value(tags->dump()) : Value(nullptr), change, req.now, req.workspaceId, lineUserId});
        const Row updated = *tx.one("SELECT * FROM conversations WHERE id = ?", {row->integer("id")});
        // The contact is read back from the first matched conversation; followed and
        // staff_member_id are fixed values, not read.
        return Json{{"contact",
                     {{"line_user_id", lineUserId},
                      {"display_name", updated.text("display_name")},
                      {"picture_url", updated.text("picture_url")},
                      {"phone", updated.text("phone")},
                      {"tags", parsed(updated.text("tags"), Json::array())},
                      {"note", updated.text("note")},
                      {"followed", true},
                      {"staff_member_id", nullptr}}}};
    });
}

std::string csvCell(const std::string &text)
{
    std::string out;
    text::appendCsvCell(out, text);
    return out;
}

// Formats in the host's local time zone, unlike the render's fixed eight-hour shift; a NULL column
// gives an empty cell.
std::string dateOf(const Row &row, const char *column)
{
    if (row.isNull(column))
        return {};
    const std::time_t t = static_cast<std::time_t>(row.integer(column));
    std::tm parts{};
    localtime_r(&t, &parts);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &parts);
    return buf;
}

// Builds the whole file in memory within one read: every customer of the workspace in id order,
// one CRLF-ended line each. Counts are written bare, while text cells go through csvCell.
RawAnswer exportCsv(WorkerRequest &req)
{
    std::string out = "\xEF\xBB\xBF姓名,LINE 名稱,電話,Email,生日,標籤,到店次數,未到次數,累計消費,最近到店,備註,封鎖\r\n";
    req.db.read([&](Tx &tx) {
        failIfSwitched(tx, req.workspaceId, "customers");
        for (const Row &row : tx.all("SELECT * FROM customers WHERE workspace_id = ? ORDER BY id", {req.workspaceId})) {
            std::string tags;
            for (const Json &tag : parsed(row.text("tags"), Json::array()))
                tags += (tags.empty() ? "" : "、") + tag.get<std::string>();
            out += csvCell(row.text("name")) + ',' + csvCell(row.text("display_name")) + ',' +
                   csvCell(row.text("phone")) + ',' + csvCell(row.text("email")) + ',' + csvCell(row.text("birthday")) +
                   ',' + csvCell(tags) + ',' + std::to_string(row.integer("visit_count")) + ',' +
                   std::to_string(row.integer("no_show_count")) + ',' + std::to_string(row.integer("total_spent")) +
                   ',' + dateOf(row, "last_visit_at") + ',' + csvCell(row.text("note")) + ',' +
                   (row.integer("blocked") != 0 ? "是" : "") + "\r\n";
        }
    });
    return {out, "text/csv; charset=utf-8"};
}

// ---- Demo and benchmark customers

constexpr std::array<const char *, 40> kCustomerFamily{
    "陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊", "許", "鄭", "謝", "郭", "洪", "曾", "邱", "廖", "賴", "周",
    "徐", "蘇", "葉", "莊", "呂", "江", "何", "蕭", "羅", "高", "潘", "簡", "朱", "鍾", "彭", "游", "詹", "胡", "施", "沈"};
// Customer n is named family[n % 40] followed by given[(n / 40) % 48], so the 1,920 pairs start
// repeating at n = 1,920.
constexpr std::array<const char *, 48> kCustomerGiven{
    "雅婷", "怡君", "家豪", "志明", "淑芬", "冠宇", "佳穎", "宗翰", "美玲", "建宏", "欣怡", "俊傑",
    "詩涵", "柏翰", "郁婷", "承恩", "心怡", "宜蓁", "品妤", "彥廷", "思妤", "子晴", "婉婷", "文彬",
    "惠雯", "筱涵", "雅雯", "家瑜", "明哲", "育誠", "靜宜", "嘉玲", "昱辰", "可欣", "佩君", "宇軒",
    "玉珍", "秀英", "麗華", "志偉", "雅琪", "鈺婷", "書豪", "凱婷", "韋成", "芷若", "語彤", "宥希"};
constexpr std::array<const char *, 12> kTagPool{"VIP", "新客", "染髮", "燙髮", "護髮", "回頭客",
                                                "學生", "敏感頭皮", "指定 Amy", "指定 Kevin", "婚禮造型", "會員卡"};
constexpr std::array<const char *, 6> kDemoServiceNames{"剪髮", "剪髮＋護髮", "單色染髮", "溫塑燙", "頭皮養護", "婚禮造型"};
// Three of the eight slots are empty, so n % 8 of 0, 1 or 5 gives no note.
constexpr std::array<const char *, 8> kNotes{"", "", "偏好安靜座位", "對含酒精產品過敏", "習慣週末下午來店",
                                             "", "喜歡冷色系髮色", "需提醒帶會員卡"};

std::string phoneOf(std::int64_t n)
{
    char buf[24];
    // The first group is 10 to 98, so it always has two digits; n = 1 gives "0947-919-729".
    std::snprintf(buf, sizeof buf, "09%02lld-%03lld-%03lld", static_cast<long long>(10 + n * 37 % 89),
                  static_cast<long long>(n * 7919 % 1000), static_cast<long long>(n * 104729 % 1000));
    return buf;
}

// The n-th made-up customer (deterministic), seen from `now`.
NewCustomer madeUp(std::int64_t n, std::int64_t now)
{
    NewCustomer c;
    c.name = std::string(kCustomerFamily[std::size_t(n % 40)]) + kCustomerGiven[std::size_t((n / 40) % 48)];
    // n % 7 == 6 has no phone, every fifth n from 0 gets an email, and n % 4 == 3 has no birthday.
    // n divisible by 3 gets the long form with year 1990, so n = 0 gives "1990-01-01" and n = 1
    // gives "02-14". Days stay within 1 to 28, so every made-up date passes checkBirthday.
    c.phone = n % 7 == 6 ? std::string() : phoneOf(n);
    c.email = n % 5 == 0 ? "guest" + std::to_string(n) + "@example.com" : std::string();
    if (n % 4 != 3) {
        char buf[12];
        std::snprintf(buf, sizeof buf, n % 3 == 0 ? "1990-%02lld-%02lld" : "%02lld-%02lld",
                      static_cast<long long>(1 + n % 12), static_cast<long long>(1 + n * 13 % 28));
        c.birthday = buf;
    }
    c.note = kNotes[std::size_t(n % 8)];
    // Zero to five tags, skipping repeats: n = 1 takes (1 * 5 % 11) % 6 = 5 tags at pool slots 1,
    // 6, 11, 4 and 9.
    for (std::int64_t k = 0; k < (n * 5 % 11) % 6; ++k) {
        const Json tag = kTagPool[std::size_t((n + k * 5) % 12)];
        if (std::find(c.tags.begin(), c.tags.end(), tag) == c.tags.end())
            c.tags.push_back(tag);
    }
    c.fields = {{"hair_length", n % 3 == 0 ? "長髮" : n % 3 == 1 ? "中長髮" : "短髮"},
                {"referral", n % 4 == 0 ? "朋友介紹" : n % 4 == 1 ? "Instagram" : "路過"}};
    if (n % 9 == 4)
        c.fields["allergy"] = "染劑";
    // n % 6 of 1 gives admin, 2 gives import, and all others booking.
    c.source = n % 6 == 0 ? "booking" : n % 6 == 1 ? "admin" : n % 6 == 2 ? "import" : "booking";
    c.blocked = n % 97 == 13;
    // Visits are 0 when n % 8 == 7 and otherwise n * 31 % 23, which is also 0 for multiples of 23.
    // Spend is visits times 800 plus 150 for each step of n * 53 % 12.
    c.visits = n % 8 == 7 ? 0 : (n * 31 % 23);
    c.noShows = n % 13 == 3 ? 1 + n % 3 : 0;
    c.cancels = n % 5 == 2 ? 1 : 0;
    c.spent = c.visits * (800 + (n * 53 % 12) * 150);
    // Only customers with visits get visit dates: the last one 1 hour plus 0 to 199 days ago, the
    // first 35 days per visit before that.
    if (c.visits > 0) {
        c.lastVisit = now - (3600 + (n * 7919 % 200) * 86400);
        c.firstVisit = *c.lastVisit - c.visits * 35 * 86400;
    }
    // Every sixth customer gets one booking 1 to 14 days ahead, lasting 90 minutes; it is pending
    // when n % 12 == 0 and confirmed otherwise.
    if (n % 6 == 0) {
        // Opening hours in Taiwan (UTC+8): 10:00 to 17:00.
        const std::int64_t start = now - now % 86400 + 86400 * (1 + n % 14) + (2 + n % 8) * 3600;
        c.bookings.push_back({{"id", 9000 + n},
                              {"code", "BK" + std::to_string(30000 + n)},
                              {"service_id", 1 + n % 6},
                              {"service_name", kDemoServiceNames[std::size_t(n % 6)]},
                              {"staff_name", n % 2 == 0 ? "Amy" : "Kevin"},
                              {"status", n % 12 == 0 ? "pending" : "confirmed"},
                              {"start_at", start},
                              {"end_at", start + 5400},
                              {"created_at", now - 86400 * (n % 20)},
                              {"amount", 1800}});
    }
    // Created 30 to 729 days before now and updated within the last 60 days.
    c.createdAt = now - 86400 * (30 + n % 700);
    c.updatedAt = now - (n * 977 % (86400 * 60));
    return c;
}

}  // namespace

// Counts the customers a segment reaches and returns up to sample of them as API objects; sample 0
// skips the row query. A malformed segment throws 400 as in the list.
SegmentAudience segmentAudience(Tx &tx, std::int64_t workspaceId, const std::string &segment, std::size_t sample,
                                std::int64_t now)
{
    const SegmentParams s = segmentParams(segment, now);
    // kWhere plus a LINE id, so only customers with one count; ?2 to ?4 are bound empty, which
    // turns search and the single-tag filter off.
    const std::string where = std::string(" FROM customers c WHERE ") + kWhere + " AND c.line_user_id != ''";
    SegmentAudience out;
    out.count = tx.one("SELECT COUNT(*) AS n" + where,
                       {workspaceId, std::string(), std::string(), std::string(), s.tagsAny, s.tagsAll, s.excludeTags,
                        s.lastBefore, s.lastWithin, s.neverVisited, s.birthdayMonth, s.serviceIds, s.bookedWithin,
                        s.minVisits, s.customerIds, s.includeBlocked, s.blockedOnly})
                    ->integer("n");
    if (sample > 0) {
        // "recent" is not one of orderOf's names, so the sample comes most recently updated first;
        // ?18 is the sample size.
        const auto rows = tx.all("SELECT c.*" + where + " ORDER BY " + orderOf("recent") + " LIMIT ?18",
                                 {workspaceId, std::string(), std::string(), std::string(), s.tagsAny, s.tagsAll,
                                  s.excludeTags, s.lastBefore, s.lastWithin, s.neverVisited, s.birthdayMonth,
                                  s.serviceIds, s.bookedWithin, s.minVisits, s.customerIds, s.includeBlocked,
                                  s.blockedOnly, std::int64_t(sample)});
        for (const Row &row : rows)
            out.sample.push_back(customerJson(row, now));
    }
    return out;
}

std::int64_t customerCount(Tx &tx, std::int64_t workspaceId)
{
    return tx.one("SELECT COUNT(*) AS n FROM customers WHERE workspace_id = ?", {workspaceId})->integer("n");
}

void seedCustomerDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // The LINE users behind the salon's conversations come first, as the
    // Worker adds them on their first message; then those who booked or were
    // added at the counter.
    std::int64_t n = 0;
    // n runs on across both loops, so each conversation's customer takes the next made-up profile
    // and the second loop tops the register up to 2,400. With 2,400 or more conversations, no
    // further customers are added.
    for (const Row &conv : tx.all("SELECT line_user_id, display_name, phone, tags, last_message_at "
                                  "FROM conversations WHERE workspace_id = ? ORDER BY id",
                                  {workspaceId})) {
        NewCustomer c = madeUp(n, now);
        c.lineUserId = conv.text("line_user_id");
        c.displayName = conv.text("display_name");
        // Some LINE friends were never given a name by the shop.
        if (n % 5 == 1)
            c.name.clear();
        else if (n % 5 == 2)
            c.name = c.displayName;
        if (!conv.text("phone").empty())
            c.phone = conv.text("phone");
        // Tags come from the conversation and replace the made-up ones; unparsable text gives
        // none.
        c.tags = parsed(conv.text("tags"), Json::array());
        c.source = "line";
        c.followed = n % 10 != 9;
        // A conversation with no last message keeps the made-up update time.
        c.updatedAt = conv.isNull("last_message_at") ? c.updatedAt : conv.integer("last_message_at");
        insertCustomer(tx, workspaceId, c);
        ++n;
    }
    for (; n < 2400; ++n)
        insertCustomer(tx, workspaceId, madeUp(n, now));
}

void addCustomerRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/customers", listCustomers);
    server.worker(Method::Post, "/v1/customers", createCustomer);
    server.workerRaw(Method::Get, "/v1/customers/export\\.csv", exportCsv);
    server.worker(Method::Get, "/v1/customers/by-line/(.+)", [](WorkerRequest &req) {
        const std::string lineUserId = req.params.at(0);
        return req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "customers");
            const auto row = tx.one("SELECT * FROM customers WHERE workspace_id = ? AND line_user_id = ? LIMIT 1",
                                    {req.workspaceId, lineUserId});
            if (!row)
                throw ApiError(404, "not_found", "找不到這位顧客");
            return customerDetail(tx, *row, req.workspaceId, req.now);
        });
    });
    server.worker(Method::Get, "/v1/customers/(\\d+)", [](WorkerRequest &req) {
        const std::int64_t id = pathId(req, kNoCustomer);
        return req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "customers");
            return customerDetail(tx, customerRow(tx, req.workspaceId, id), req.workspaceId, req.now);
        });
    });
    server.worker(Method::Put, "/v1/customers/(\\d+)", updateCustomer);
    server.worker(Method::Delete, "/v1/customers/(\\d+)", deleteCustomer);
    server.worker(Method::Post, "/v1/customers/merge", mergeCustomers);
    server.worker(Method::Put, "/v1/contacts/(.+)", updateContact);
    server.worker(Method::Get, "/v1/customer-tags", [](WorkerRequest &req) {
        return req.db.read([&](Tx &tx) {
            failIfSwitched(tx, req.workspaceId, "customers");
            Json items = Json::array();
            // Counts come from the customer_tags mirror, most used first, with ties in tag order.
            for (const Row &row : tx.all("SELECT tag, COUNT(*) AS n FROM customer_tags WHERE workspace_id = ? "
                                         "GROUP BY tag ORDER BY n DESC, tag",
                                         {req.workspaceId}))
                items.push_back({{"tag", row.text("tag")}, {"count", row.integer("n")}});
            return Json{{"items", items}};
        });
    });
}

void addCustomerTestRoutes(Server &server)
{
    // {"count": N}: N more made-up customers (at most 100,000 a call).
    server.worker(Method::Post, "/v1/test/customers/fill", [](WorkerRequest &req) {
        // A missing count gives 0, and values are clamped to 0 to 100,000, so a negative count
        // adds nothing.
        const std::int64_t count = std::clamp<std::int64_t>(req.body.value("count", 0), 0, 100000);
        return req.db.write([&](Tx &tx) {
            // Numbering continues from the current count, so a fill after the demo seed or an
            // earlier fill extends the same made-up sequence instead of repeating it.
            const std::int64_t base = customerCount(tx, req.workspaceId);
            for (std::int64_t i = 0; i < count; ++i)
                insertCustomer(tx, req.workspaceId, madeUp(base + i, req.now));
            return Json{{"count", count}, {"total", base + count}};
        });
    });
    // Empties a shop's register (the page's empty state).
    server.worker(Method::Post, "/v1/test/customers/clear", [](WorkerRequest &req) {
        return req.db.write([&](Tx &tx) {
            return Json{{"deleted", tx.run("DELETE FROM customers WHERE workspace_id = ?", {req.workspaceId})}};
        });
    });
}

}  // namespace standin
