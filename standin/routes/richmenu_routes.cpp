// A shop's rich menus: groups of up to ten pages, each page with its tap
// areas (kept as the JSON sent) and its picture (bytes and content type), in
// the tables rich_menu_groups, rich_menus and rich_menu_images. Publishing
// stands in for LINE: the group becomes the default (kv
// "rich_menu_default"), the one in use before is archived, and rollback
// publishes the last archived one again. Test links (kv "rich_menu_tests")
// map a LINE user to a group.
//
// Published, archived and default groups refuse page writes ("menu_locked");
// the default group cannot be deleted ("menu_in_use"); publishing or testing
// a group with a page without its picture fails with 422 and LINE's words.
// Everything needs the "richmenu" permission (owners and managers).
//
// Every request is written, before it is served, as one line
// "METHOD path [what the body says]" (" -> status" added when refused) to
// kv "rich_menu_log" (the last 200), so tests can read what the console sent.
//
// kv "switches":
//   "rich_menu_groups": status fails the list (as before);
//   "rich_menu_<route>": status fails that route (create, rename, delete,
//     add_page, reorder, duplicate, publish, test, rollback, page_put,
//     page_delete, image_get, image_put, unlink); 422 answers with LINE's
//     words, as a refusal from LINE would;
//   "rich_menu_fail_at": n fails the request that becomes line n of the log
//     (with "rich_menu_fail_status", default 500);
//   "rich_menu_delay_ms": ms for every request, or {"<route>": ms};
//   "rich_menu_create_reply": "group" (default), "item", "bare" (the group
//     itself) or "none": where the create reply carries the new group;
//   "rich_menu_page_reply": "page" (default), "rich_menu", "item", "group"
//     (only the whole group), "id" (only the new id) or "none".
#include "demo/richmenu_pictures.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace standin {

namespace {

// Serves a shop's rich menu console over HTTP, keeping groups, their pages and page pictures in
// SQL tables and the default group, test links and a request log in per-workspace kv entries. Each
// route passes through served, which first calls enter in its own write transaction to log the
// request and apply failure and delay switches, then runs the handler in a second transaction and
// appends the status of any ApiError to the log line. Page writes go through writableGroup, and
// publishing and rollback share publishGroup, which archives the old default before storing the
// new one. Demo seeding functions at the end build groups through the same page insert and fake
// LINE id helpers.
constexpr std::size_t kMaxPages = 10;
constexpr std::size_t kMaxAreas = 20;
constexpr std::size_t kLogLines = 200;
constexpr const char *kLog = "rich_menu_log";
constexpr const char *kDefault = "rich_menu_default";
constexpr const char *kTests = "rich_menu_tests";
constexpr const char *kNoImage = "must upload richmenu image before applying it to user";
constexpr const char *kLineRefusal = "The image size does not match the size of the rich menu";

// Given to pathId as its not-found message by every route with a numeric path id, the page routes
// included.
constexpr const char *kNoMenu = "找不到這個選單";

// What the log says of a request's body.
std::string bodySummary(const WorkerRequest &req)
{
    // An empty Content-Type counts as JSON; rfind at position 0 is a prefix test, so
    // "application/json; charset=utf-8" is summarised by its fields, while "image/png" logs only
    // the byte count and type.
    const std::string type = req.http.get_header_value("Content-Type");
    if (!type.empty() && type.rfind("application/json", 0) != 0)
        return " bytes=" + std::to_string(req.http.body.size()) + " " + type;
    std::string out;
    const Json &b = req.body;
    if (b.contains("name") && b["name"].is_string())
        out += " name=" + b["name"].get<std::string>();
    if (b.contains("page_name") && b["page_name"].is_string())
        out += " page=" + b["page_name"].get<std::string>();
    if (b.contains("pages") && b["pages"].is_array())
        out += " pages=" + std::to_string(b["pages"].size());
    if (b.contains("page_ids") && b["page_ids"].is_array()) {
        std::string ids;
        for (const Json &id : b["page_ids"])
            ids += (ids.empty() ? "" : ",") + id.dump();
        out += " order=" + ids;
    }
    if (b.contains("line_user_id") && b["line_user_id"].is_string())
        out += " user=" + b["line_user_id"].get<std::string>();
    return out;
}

std::string pathOf(const WorkerRequest &req)
{
    const std::string &path = req.http.path;
    // Drops anything before the first "/v1/", so "/api/v1/rich-menus/3" is logged as
    // "/v1/rich-menus/3"; a path without "/v1/" is kept whole.
    const auto at = path.find("/v1/");
    return at == std::string::npos ? path : path.substr(at);
}

Json readLog(Tx &tx, std::int64_t workspaceId)
{
    const auto stored = tx.kvGet(workspaceId, kLog);
    // A missing or non-array entry starts a fresh log rather than failing the request.
    return stored && stored->is_array() ? *stored : Json::array();
}

// Logs the request and applies the switches meant for every route: a
// failure at the n-th logged request, a route's failure status, a delay.
void enter(WorkerRequest &req, const std::string &route)
{
    struct Gate {
        std::optional<int> fail;
        std::int64_t delayMs = 0;
    };
    // The log is written in a transaction of its own, committed before the route runs, so a line
    // stays even when the route later throws.
    const Gate gate = req.db.write([&](Tx &tx) {
        Gate out;
        Json log = readLog(tx, req.workspaceId);
        log.push_back(req.http.method + " " + pathOf(req) + bodySummary(req));
        // Trims from the front, keeping the newest 200 lines; the size compared with
        // rich_menu_fail_at below is counted after this trim.
        while (log.size() > kLogLines)
            log.erase(log.begin());
        tx.kvPut(req.workspaceId, kLog, log, req.now);
        const Json switches = switchesOf(tx, req.workspaceId);
        // A fail_at match takes precedence; the route's own switch is read only when it does not
        // match.
        if (const auto it = switches.find("rich_menu_fail_at");
            it != switches.end() && it->is_number_integer() && it->get<std::int64_t>() == std::int64_t(log.size()))
            out.fail = switches.value("rich_menu_fail_status", 500);
        if (!out.fail)
            out.fail = routeSwitch(tx, req.workspaceId, "rich_menu_" + route);
        // An integer delays every route; an object gives per-route delays keyed by the route name,
        // with unlisted routes at 0.
        if (const auto it = switches.find("rich_menu_delay_ms"); it != switches.end()) {
            if (it->is_number_integer())
                out.delayMs = it->get<std::int64_t>();
            else if (it->is_object())
                out.delayMs = it->value(route, std::int64_t(0));
        }
        // Bounds the delay to 0..30000 ms: a switch of 50000 sleeps 30 s and -5 does not sleep.
        out.delayMs = std::clamp<std::int64_t>(out.delayMs, 0, 30000);
        return out;
    });
    // The sleep runs after the transaction has committed and before any failure is thrown, so a
    // switched failure is still delayed.
    if (gate.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(gate.delayMs));
    if (gate.fail) {
        const int status = *gate.fail;
        // 422 mimics LINE refusing the picture; 403 becomes "forbidden"; every other status
        // becomes "server".
        if (status == 422)
            throw ApiError(422, "line_error", kLineRefusal);
        throw ApiError(status, status == 403 ? "forbidden" : "server",
                       status == 403 ? "你的帳號沒有這個權限" : "伺服器發生錯誤");
    }
}

// Marks the last log line with the status of a refusal.
void noteRefusal(WorkerRequest &req, int status)
{
    // Edits whatever line is last in the log at that moment, which for a served route is the line
    // enter just wrote.
    req.db.write([&](Tx &tx) {
        Json log = readLog(tx, req.workspaceId);
        if (log.empty() || !log.back().is_string())
            return;
        log.back() = log.back().get<std::string>() + " -> " + std::to_string(status);
        tx.kvPut(req.workspaceId, kLog, log, req.now);
    });
}

// One route: logged, switched, permitted, and its refusals noted in the log.
template <class F>
WorkerHandler served(const std::string &route, F fn)
{
    // Only ApiError gets its status noted; other exceptions pass through and leave the log line
    // without a status. Rethrowing lets the server build the error response.
    return [route, fn](WorkerRequest &req) -> Json {
        try {
            enter(req, route);
            return fn(req);
        } catch (const ApiError &e) {
            noteRefusal(req, e.status);
            throw;
        }
    };
}

std::optional<std::int64_t> defaultGroup(Tx &tx, std::int64_t workspaceId)
{
    const auto stored = tx.kvGet(workspaceId, kDefault);
    // The default is stored as {"group_id": n}; a null, missing or non-integer group_id means no
    // group is in use.
    if (stored && stored->is_object() && (*stored)["group_id"].is_number_integer())
        return (*stored)["group_id"].get<std::int64_t>();
    return std::nullopt;
}

void setDefaultGroup(Tx &tx, std::int64_t workspaceId, std::optional<std::int64_t> id, std::int64_t now)
{
    // An empty id stores group_id null, which defaultGroup reads back as none.
    tx.kvPut(workspaceId, kDefault, Json{{"group_id", id ? Json(*id) : Json(nullptr)}}, now);
}

Json nullable(const Row &row, const char *column)
{
    const auto v = row.optInteger(column);
    return v ? Json(*v) : Json(nullptr);
}

Json pagesOf(Tx &tx, std::int64_t groupId)
{
    Json pages = Json::array();
    // The img subquery counts the page's picture rows, giving has_image without loading the bytes;
    // id breaks ties between equal page_index values.
    for (const Row &p : tx.all("SELECT m.*, (SELECT COUNT(*) FROM rich_menu_images i WHERE i.menu_id = m.id) AS img "
                               "FROM rich_menus m WHERE group_id = ? ORDER BY page_index, id",
                               {groupId})) {
        // Parsing without exceptions (third argument false) turns stored areas that are not valid
        // JSON into an empty array instead of failing the whole list.
        Json areas = Json::parse(p.text("areas"), nullptr, false);
        if (areas.is_discarded())
            areas = Json::array();
        const auto lineId = p.optText("line_rich_menu_id");
        pages.push_back({{"id", p.integer("id")},
                         {"group_id", groupId},
                         {"page_index", p.integer("page_index")},
                         {"page_name", p.text("page_name")},
                         {"size", p.text("size")},
                         {"chat_bar_text", p.text("chat_bar_text")},
                         {"areas", areas},
                         {"has_image", p.integer("img") > 0},
                         {"line_rich_menu_id", lineId ? Json(*lineId) : Json(nullptr)},
                         {"published_at", nullable(p, "published_at")},
                         {"updated_at", p.integer("updated_at")}});
    }
    return pages;
}

Json groupJson(Tx &tx, const Row &g)
{
    return {{"id", g.integer("id")},
            {"name", g.text("name")},
            {"status", g.text("status")},
            {"published_at", nullable(g, "published_at")},
            {"updated_at", g.integer("updated_at")},
            {"created_at", g.integer("created_at")},
            {"pages", pagesOf(tx, g.integer("id"))}};
}

Row groupRow(Tx &tx, std::int64_t workspaceId, std::int64_t id)
{
    // Matching on workspace_id too means a group of another workspace answers 404 exactly like one
    // that does not exist.
    auto row = tx.one("SELECT * FROM rich_menu_groups WHERE id = ? AND workspace_id = ?", {id, workspaceId});
    if (!row)
        throw ApiError(404, "not_found", "找不到這個選單");
    return *row;
}

// The group and its id, refusing page writes to a locked one.
Row writableGroup(Tx &tx, std::int64_t workspaceId, std::int64_t id)
{
    Row g = groupRow(tx, workspaceId, id);
    const std::string status = g.text("status");
    // A "testing" or "draft" group stays writable; the default check also catches a group that is
    // in use whatever its status says.
    if (status == "published" || status == "archived" || defaultGroup(tx, workspaceId) == id)
        throw ApiError(422, "menu_locked", "這個選單已發布過，不能修改內容");
    return g;
}

// A page and its group's row, for the page routes.
std::pair<Row, Row> pageRows(Tx &tx, std::int64_t workspaceId, std::int64_t menuId)
{
    // The join to the group restricts the lookup to pages whose group belongs to the caller's
    // workspace.
    auto page = tx.one("SELECT m.* FROM rich_menus m JOIN rich_menu_groups g ON g.id = m.group_id "
                       "WHERE m.id = ? AND g.workspace_id = ?",
                       {menuId, workspaceId});
    if (!page)
        throw ApiError(404, "not_found", "找不到這個選單頁面");
    return {*page, groupRow(tx, workspaceId, page->integer("group_id"))};
}

void touch(Tx &tx, std::int64_t groupId, std::int64_t now)
{
    tx.run("UPDATE rich_menu_groups SET updated_at = ? WHERE id = ?", {now, groupId});
}

std::string checkedName(const Json &body)
{
    const auto it = body.find("name");
    if (it == body.end() || !it->is_string())
        throw ApiError(400, "invalid", "請填寫選單名稱");
    const std::string name = it->get<std::string>();
    // A name made only of spaces, tabs or line breaks counts as empty.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos)
        throw ApiError(400, "invalid", "請填寫選單名稱");
    // The limit counts bytes, so about 400 three-byte CJK characters reach it.
    if (name.size() > 1200)
        throw ApiError(400, "invalid", "選單名稱太長");
    return name;
}

// A page write body, checked enough to keep the tables sound; the areas
// are kept as sent.
struct PageWrite {
    std::string name, size, chatBar, areas;
};

PageWrite checkedPage(const Json &body)
{
    if (!body.is_object())
        throw ApiError(400, "invalid", "頁面資料不正確");
    PageWrite p;
    // Missing fields take defaults; only "small" selects the small size, so any other value,
    // including a typo, becomes "large".
    p.name = body.value("page_name", std::string());
    p.size = body.value("size", std::string("large")) == "small" ? "small" : "large";
    p.chatBar = body.value("chat_bar_text", std::string("選單"));
    const auto areas = body.find("areas");
    if (areas == body.end() || !areas->is_array())
        throw ApiError(400, "invalid", "頁面缺少按鈕區塊");
    // The area count is capped at kMaxAreas, but the areas themselves are stored unvalidated as
    // their JSON text.
    if (areas->size() > kMaxAreas)
        throw ApiError(400, "invalid", "每頁最多 20 個按鈕區塊");
    p.areas = areas->dump();
    return p;
}

std::int64_t insertPage(Tx &tx, std::int64_t groupId, std::int64_t index, const PageWrite &p, std::int64_t now)
{
    // page_index comes from the caller, who keeps the indices of a group at 0..n-1.
    tx.run("INSERT INTO rich_menus(group_id, page_index, page_name, size, chat_bar_text, areas, updated_at) "
           "VALUES(?, ?, ?, ?, ?, ?, ?)",
           {groupId, index, p.name, p.size, p.chatBar, p.areas, now});
    return tx.lastId();
}

void renumber(Tx &tx, std::int64_t groupId)
{
    std::int64_t i = 0;
    // Compacts indices after a delete while keeping order: pages at 0, 1, 2 with 1 removed go from
    // 0, 2 to 0, 1.
    for (const Row &r : tx.all("SELECT id FROM rich_menus WHERE group_id = ? ORDER BY page_index, id", {groupId}))
        tx.run("UPDATE rich_menus SET page_index = ? WHERE id = ?", {i++, r.integer("id")});
}

std::string fakeLineId(std::int64_t menuId, std::int64_t now)
{
    char buf[48];
    // Two 16-digit hex fields after "richmenu-", 41 characters, fit the 48-byte buffer. Menu 1
    // gives 1*7919+17 = 7936 = 0x1f00, so the id starts "richmenu-0000000000001f00".
    std::snprintf(buf, sizeof buf, "richmenu-%016llx%016llx", static_cast<unsigned long long>(menuId * 7919 + 17),
                  static_cast<unsigned long long>(now));
    return buf;
}

// LINE takes a group only when every page has its picture.
void requirePictures(Tx &tx, std::int64_t groupId)
{
    const auto pages = tx.one("SELECT COUNT(*) AS n FROM rich_menus WHERE group_id = ?", {groupId});
    // A group with no pages is refused with 400 before the picture check, not with LINE's 422.
    if (!pages || pages->integer("n") == 0)
        throw ApiError(400, "invalid", "選單沒有任何頁面");
    const auto missing = tx.one("SELECT COUNT(*) AS n FROM rich_menus m WHERE group_id = ? AND NOT EXISTS "
                                "(SELECT 1 FROM rich_menu_images i WHERE i.menu_id = m.id)",
                                {groupId});
    if (missing && missing->integer("n") > 0)
        throw ApiError(422, "line_error", kNoImage);
}

void bindToLine(Tx &tx, std::int64_t groupId, std::int64_t now)
{
    // Every page gets a fresh id built from the current time, so binding a group again replaces
    // the ids it had.
    for (const Row &r : tx.all("SELECT id FROM rich_menus WHERE group_id = ?", {groupId}))
        tx.run("UPDATE rich_menus SET line_rich_menu_id = ? WHERE id = ?",
               {fakeLineId(r.integer("id"), now), r.integer("id")});
}

// The group becomes the menu in use; the one in use before is archived.
void publishGroup(Tx &tx, std::int64_t workspaceId, std::int64_t groupId, std::int64_t now)
{
    const auto previous = defaultGroup(tx, workspaceId);
    // Republishing the group already in use archives nothing, so rollback still finds the group
    // archived before it.
    if (previous && *previous != groupId)
        tx.run("UPDATE rich_menu_groups SET status = 'archived', archived_at = ?, updated_at = ? "
               "WHERE id = ? AND workspace_id = ?",
               {now, now, *previous, workspaceId});
    // Clearing archived_at keeps this group from being chosen by rollback, which orders archived
    // groups by archived_at.
    tx.run("UPDATE rich_menu_groups SET status = 'published', published_at = ?, archived_at = NULL, updated_at = ? "
           "WHERE id = ?",
           {now, now, groupId});
    tx.run("UPDATE rich_menus SET published_at = ? WHERE group_id = ?", {now, groupId});
    bindToLine(tx, groupId, now);
    setDefaultGroup(tx, workspaceId, groupId, now);
}

std::int64_t copyGroup(Tx &tx, std::int64_t workspaceId, const Row &source, const std::string &name, std::int64_t now)
{
    tx.run("INSERT INTO rich_menu_groups(workspace_id, name, status, created_at, updated_at) "
           "VALUES(?, ?, 'draft', ?, ?)",
           {workspaceId, name, now, now});
    const std::int64_t id = tx.lastId();
    // Page indices are copied as they stand, so the copy keeps the source's order.
    for (const Row &p : tx.all("SELECT * FROM rich_menus WHERE group_id = ? ORDER BY page_index, id",
                               {source.integer("id")})) {
        const std::int64_t copy = insertPage(
            tx, id, p.integer("page_index"),
            {p.text("page_name"), p.text("size"), p.text("chat_bar_text"), p.text("areas")}, now);
        // INSERT ... SELECT copies the picture only if the source page has one; a page without a
        // picture gets no row.
        tx.run("INSERT INTO rich_menu_images(menu_id, content_type, bytes) "
               "SELECT ?, content_type, bytes FROM rich_menu_images WHERE menu_id = ?",
               {copy, p.integer("id")});
    }
    return id;
}

std::string replyShape(Tx &tx, std::int64_t workspaceId, const char *name, const char *fallback)
{
    const Json switches = switchesOf(tx, workspaceId);
    const auto it = switches.find(name);
    // A missing or non-string switch gives the route's default shape.
    return it != switches.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// ---- routes

Json listGroups(WorkerRequest &req)
{
    return req.db.read([&](Tx &tx) {
        // Checked in addition to the "rich_menu_list" switch that served applies before this
        // handler runs.
        if (const auto status = routeSwitch(tx, req.workspaceId, "rich_menu_groups"))
            throw ApiError(*status, *status == 403 ? "forbidden" : "server",
                           *status == 403 ? "沒有權限" : "伺服器發生錯誤");
        Json items = Json::array();
        // Most recently updated first, newest id first on equal times.
        for (const Row &g : tx.all("SELECT * FROM rich_menu_groups WHERE workspace_id = ? "
                                   "ORDER BY updated_at DESC, id DESC",
                                   {req.workspaceId}))
            items.push_back(groupJson(tx, g));
        const auto def = defaultGroup(tx, req.workspaceId);
        return Json{{"items", items}, {"default_group_id", def ? Json(*def) : Json(nullptr)}};
    });
}

Json create(WorkerRequest &req)
{
    const std::string name = checkedName(req.body);
    const auto pages = req.body.find("pages");
    // All pages are checked before the transaction opens, so one bad page writes no group at all.
    if (pages != req.body.end() && !pages->is_array())
        throw ApiError(400, "invalid", "頁面資料不正確");
    std::vector<PageWrite> writes;
    if (pages != req.body.end()) {
        if (pages->size() > kMaxPages)
            throw ApiError(400, "too_many_pages", "一個選單最多 10 頁");
        for (const Json &p : *pages)
            writes.push_back(checkedPage(p));
    }
    return req.db.write([&](Tx &tx) {
        tx.run("INSERT INTO rich_menu_groups(workspace_id, name, status, created_at, updated_at) "
               "VALUES(?, ?, 'draft', ?, ?)",
               {req.workspaceId, name, req.now, req.now});
        const std::int64_t id = tx.lastId();
        for (std::size_t i = 0; i < writes.size(); ++i)
            insertPage(tx, id, std::int64_t(i), writes[i], req.now);
        const Json group = groupJson(tx, groupRow(tx, req.workspaceId, id));
        const std::string shape = replyShape(tx, req.workspaceId, "rich_menu_create_reply", "group");
        if (shape == "none")
            return Json::object();
        if (shape == "bare")
            return group;
        // "item" wraps the group under "item"; "group" and any unknown shape wrap it under
        // "group".
        return Json{{shape == "item" ? "item" : "group", group}};
    });
}

Json rename(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    const std::string name = checkedName(req.body);
    return req.db.write([&](Tx &tx) {
        // Renaming has no lock check, so published and archived groups can be renamed; this call
        // is only for the 404.
        groupRow(tx, req.workspaceId, id);
        tx.run("UPDATE rich_menu_groups SET name = ?, updated_at = ? WHERE id = ?", {name, req.now, id});
        return Json{{"group", groupJson(tx, groupRow(tx, req.workspaceId, id))}};
    });
}

Json removeGroup(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    return req.db.write([&](Tx &tx) {
        groupRow(tx, req.workspaceId, id);
        // Compares the stored default with this id; a published but not default group can still be
        // deleted.
        if (defaultGroup(tx, req.workspaceId) == id)
            throw ApiError(409, "menu_in_use", "這個選單正在使用中，不能刪除");
        // Pictures go first because they are found through the group's pages, which the next
        // statement removes.
        tx.run("DELETE FROM rich_menu_images WHERE menu_id IN (SELECT id FROM rich_menus WHERE group_id = ?)", {id});
        tx.run("DELETE FROM rich_menus WHERE group_id = ?", {id});
        tx.run("DELETE FROM rich_menu_groups WHERE id = ?", {id});
        Json tests = tx.kvGet(req.workspaceId, kTests).value_or(Json::object());
        if (tests.is_object()) {
            for (auto it = tests.begin(); it != tests.end();)
                it = it.value() == id ? tests.erase(it) : std::next(it);
            tx.kvPut(req.workspaceId, kTests, tests, req.now);
        }
        return Json::object();
    });
}

Json addPage(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    const PageWrite page = checkedPage(req.body);
    return req.db.write([&](Tx &tx) {
        writableGroup(tx, req.workspaceId, id);
        // The count is taken before the insert, and because indices are kept compact it is also
        // the new page's index: a group with pages 0..2 gets the new page at 3.
        const auto count = tx.one("SELECT COUNT(*) AS n FROM rich_menus WHERE group_id = ?", {id});
        if (count && std::size_t(count->integer("n")) >= kMaxPages)
            throw ApiError(400, "too_many_pages", "一個選單最多 10 頁");
        const std::int64_t menu = insertPage(tx, id, count ? count->integer("n") : 0, page, req.now);
        touch(tx, id, req.now);
        const Json group = groupJson(tx, groupRow(tx, req.workspaceId, id));
        Json created;
        // Picks the new page out of the rebuilt group so the reply carries the same fields as the
        // list.
        for (const Json &p : group["pages"])
            if (p["id"] == menu)
                created = p;
        const std::string shape = replyShape(tx, req.workspaceId, "rich_menu_page_reply", "page");
        if (shape == "none")
            return Json::object();
        if (shape == "group")
            return Json{{"group", group}};
        if (shape == "id")
            return Json{{"id", menu}};
        // Both names wrap the page under the shape's own key; unknown shapes fall through to
        // "page".
        if (shape == "rich_menu" || shape == "item")
            return Json{{shape, created}};
        return Json{{"page", created}};
    });
}

Json reorder(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    const auto ids = req.body.find("page_ids");
    if (ids == req.body.end() || !ids->is_array())
        throw ApiError(400, "invalid", "缺少頁面順序");
    std::vector<std::int64_t> wanted;
    for (const Json &v : *ids) {
        if (!v.is_number_integer())
            throw ApiError(400, "invalid", "頁面順序不正確");
        wanted.push_back(v.get<std::int64_t>());
    }
    return req.db.write([&](Tx &tx) {
        writableGroup(tx, req.workspaceId, id);
        std::vector<std::int64_t> have;
        for (const Row &r : tx.all("SELECT id FROM rich_menus WHERE group_id = ?", {id}))
            have.push_back(r.integer("id"));
        std::vector<std::int64_t> sortedWanted = wanted;
        std::sort(sortedWanted.begin(), sortedWanted.end());
        std::sort(have.begin(), have.end());
        // Sorting both lists and comparing them demands every page exactly once: pages {4,7} with
        // [4,4] sort to {4,4} and are refused, as are [4] and [4,7,9].
        if (sortedWanted != have)
            throw ApiError(400, "invalid", "頁面順序要列出這個選單的每一頁各一次");
        // The position in the request becomes the page index, so [7,4] puts page 7 at 0 and page 4
        // at 1.
        for (std::size_t i = 0; i < wanted.size(); ++i)
            tx.run("UPDATE rich_menus SET page_index = ? WHERE id = ?", {std::int64_t(i), wanted[i]});
        touch(tx, id, req.now);
        return Json{{"group", groupJson(tx, groupRow(tx, req.workspaceId, id))}};
    });
}

Json duplicate(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    return req.db.write([&](Tx &tx) {
        const Row source = groupRow(tx, req.workspaceId, id);
        // The copy is a new draft, so a locked group can be duplicated to get an editable one.
        const std::int64_t copy = copyGroup(tx, req.workspaceId, source, source.text("name") + "（複本）", req.now);
        return Json{{"group", groupJson(tx, groupRow(tx, req.workspaceId, copy))}};
    });
}

Json publish(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    return req.db.write([&](Tx &tx) {
        // The 404 check comes before the picture check; publishing does not check the lock, so a
        // published or archived group can be published again.
        groupRow(tx, req.workspaceId, id);
        requirePictures(tx, id);
        publishGroup(tx, req.workspaceId, id, req.now);
        return Json{{"group", groupJson(tx, groupRow(tx, req.workspaceId, id))}};
    });
}

bool lineUserId(const std::string &id)
{
    // Exactly 33 characters: "U" then 32 lowercase hex digits; uppercase hex is refused.
    return id.size() == 33 && id[0] == 'U' &&
           std::all_of(id.begin() + 1, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Json testGroup(WorkerRequest &req)
{
    const std::int64_t id = pathId(req, kNoMenu);
    const std::string user = req.body.value("line_user_id", std::string());
    if (!lineUserId(user))
        throw ApiError(400, "invalid", "LINE User ID 格式不正確（U 開頭加 32 個英數字）");
    return req.db.write([&](Tx &tx) {
        const Row g = groupRow(tx, req.workspaceId, id);
        requirePictures(tx, id);
        bindToLine(tx, id, req.now);
        // Only a draft moves to "testing"; published, archived and testing groups keep their
        // status.
        if (g.text("status") == "draft")
            tx.run("UPDATE rich_menu_groups SET status = 'testing', updated_at = ? WHERE id = ?", {req.now, id});
        Json tests = tx.kvGet(req.workspaceId, kTests).value_or(Json::object());
        if (!tests.is_object())
            tests = Json::object();
        // One group per user: testing another group replaces the user's previous link.
        tests[user] = id;
        tx.kvPut(req.workspaceId, kTests, tests, req.now);
        return Json::object();
    });
}

Json unlink(WorkerRequest &req)
{
    // The user id is the route's regex capture; unlinking a user with no link still succeeds.
    const std::string user = req.params.at(0);
    if (!lineUserId(user))
        throw ApiError(400, "invalid", "LINE User ID 格式不正確（U 開頭加 32 個英數字）");
    return req.db.write([&](Tx &tx) {
        Json tests = tx.kvGet(req.workspaceId, kTests).value_or(Json::object());
        if (tests.is_object()) {
            tests.erase(user);
            tx.kvPut(req.workspaceId, kTests, tests, req.now);
        }
        return Json::object();
    });
}

Json rollback(WorkerRequest &req)
{
    return req.db.write([&](Tx &tx) {
        // The most recently archived group wins, id breaking ties. After A replaces B, rollback
        // publishes B and archives A, and a second rollback brings A back.
        const auto last = tx.one("SELECT id FROM rich_menu_groups WHERE workspace_id = ? AND status = 'archived' "
                                 "ORDER BY archived_at DESC, id DESC LIMIT 1",
                                 {req.workspaceId});
        if (!last)
            throw ApiError(409, "no_previous", "沒有可以還原的上一版選單");
        const std::int64_t id = last->integer("id");
        requirePictures(tx, id);
        publishGroup(tx, req.workspaceId, id, req.now);
        return Json{{"group", groupJson(tx, groupRow(tx, req.workspaceId, id))}};
    });
}

Json putPage(WorkerRequest &req)
{
    const std::int64_t menu = pathId(req, kNoMenu);
    const PageWrite page = checkedPage(req.body);
    return req.db.write([&](Tx &tx) {
        const auto [row, group] = pageRows(tx, req.workspaceId, menu);
        // Looked up again through writableGroup so the lock check covers the page's group.
        writableGroup(tx, req.workspaceId, group.integer("id"));
        // The whole page is replaced, areas included; its picture is left as it was.
        tx.run("UPDATE rich_menus SET page_name = ?, size = ?, chat_bar_text = ?, areas = ?, updated_at = ? "
               "WHERE id = ?",
               {page.name, page.size, page.chatBar, page.areas, req.now, menu});
        touch(tx, group.integer("id"), req.now);
        return Json::object();
    });
}

Json deletePage(WorkerRequest &req)
{
    const std::int64_t menu = pathId(req, kNoMenu);
    return req.db.write([&](Tx &tx) {
        const auto [row, group] = pageRows(tx, req.workspaceId, menu);
        const std::int64_t groupId = group.integer("id");
        writableGroup(tx, req.workspaceId, groupId);
        // The picture is deleted first, then the page, then the remaining pages are renumbered to
        // close the gap.
        tx.run("DELETE FROM rich_menu_images WHERE menu_id = ?", {menu});
        tx.run("DELETE FROM rich_menus WHERE id = ?", {menu});
        renumber(tx, groupId);
        touch(tx, groupId, req.now);
        return Json::object();
    });
}

Json putImage(WorkerRequest &req)
{
    const std::int64_t menu = pathId(req, kNoMenu);
    std::string type = req.http.get_header_value("Content-Type");
    // Parameters after ";" are dropped, so "image/png; x=1" counts as "image/png".
    type = type.substr(0, type.find(';'));
    const std::string &bytes = req.http.body;
    // Both the declared type and the leading signature bytes must agree; PNG bytes sent as
    // image/jpeg are refused.
    const bool png = type == "image/png" && bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
    const bool jpeg = type == "image/jpeg" && bytes.rfind("\xff\xd8\xff", 0) == 0;
    if (!png && !jpeg)
        throw ApiError(400, "invalid_image", "背景圖要是 PNG 或 JPEG");
    // The type check runs first, so a large file of the wrong type answers 400, not 413; the limit
    // is 1048576 bytes.
    if (bytes.size() > 1024 * 1024)
        throw ApiError(413, "too_large", "背景圖不能超過 1 MB");
    return req.db.write([&](Tx &tx) {
        const auto [row, group] = pageRows(tx, req.workspaceId, menu);
        writableGroup(tx, req.workspaceId, group.integer("id"));
        // One picture per page: a second upload replaces the content type and bytes in place.
        tx.run("INSERT INTO rich_menu_images(menu_id, content_type, bytes) VALUES(?, ?, CAST(? AS BLOB)) "
               "ON CONFLICT(menu_id) DO UPDATE SET content_type = excluded.content_type, bytes = excluded.bytes",
               {menu, type, bytes});
        touch(tx, group.integer("id"), req.now);
        return Json::object();
    });
}

RawAnswer getImage(WorkerRequest &req)
{
    // Registered as a raw route without served, so it logs, switches and notes refusals here
    // itself.
    try {
        enter(req, "image_get");
        const std::int64_t menu = pathId(req, kNoMenu);
        return req.db.read([&](Tx &tx) {
            // Reading has no lock check, so pictures of published and archived groups can be
            // fetched; the call only enforces the workspace.
            pageRows(tx, req.workspaceId, menu);
            const auto image = tx.one("SELECT content_type, bytes FROM rich_menu_images WHERE menu_id = ?", {menu});
            if (!image)
                throw ApiError(404, "not_found", "這一頁還沒有背景圖");
            return RawAnswer{image->text("bytes"), image->text("content_type")};
        });
    } catch (const ApiError &e) {
        noteRefusal(req, e.status);
        throw;
    }
}

}  // namespace

void addRichMenuRoutes(Server &server)
{
    // Each route name is the suffix of its "rich_menu_<route>" switch and a key of the delay
    // object; the captured path numbers are read by pathId and the test-link capture by params.
    server.worker(Method::Get, "/v1/rich-menu-groups", served("list", listGroups));
    server.worker(Method::Post, "/v1/rich-menu-groups", served("create", create));
    server.worker(Method::Post, "/v1/rich-menu-groups/rollback", served("rollback", rollback));
    server.worker(Method::Put, "/v1/rich-menu-groups/(\\d+)", served("rename", rename));
    server.worker(Method::Delete, "/v1/rich-menu-groups/(\\d+)", served("delete", removeGroup));
    server.worker(Method::Post, "/v1/rich-menu-groups/(\\d+)/pages", served("add_page", addPage));
    server.worker(Method::Post, "/v1/rich-menu-groups/(\\d+)/reorder", served("reorder", reorder));
    server.worker(Method::Post, "/v1/rich-menu-groups/(\\d+)/duplicate", served("duplicate", duplicate));
    server.worker(Method::Post, "/v1/rich-menu-groups/(\\d+)/publish", served("publish", publish));
    server.worker(Method::Post, "/v1/rich-menu-groups/(\\d+)/test", served("test", testGroup));
    server.worker(Method::Delete, "/v1/rich-menus/test-link/([^/]+)", served("unlink", unlink));
    server.worker(Method::Put, "/v1/rich-menus/(\\d+)", served("page_put", putPage));
    server.worker(Method::Delete, "/v1/rich-menus/(\\d+)", served("page_delete", deletePage));
    // A raw route, because the answer is the picture's bytes with its own content type rather than
    // JSON.
    server.workerRaw(Method::Get, "/v1/rich-menus/(\\d+)/image", getImage);
    server.worker(Method::Put, "/v1/rich-menus/(\\d+)/image", served("image_put", putImage));
}

namespace {

Json area(int x, int y, int w, int h, Json action)
{
    return {{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"action", std::move(action)}};
}

Json postback(const char *label, const char *key)
{
    // The postback data is "action=" followed by the key, such as "action=book".
    return {{"type", "postback"}, {"label", label}, {"data", std::string("action=") + key}};
}

Json message(const char *label, const char *text)
{
    return {{"type", "message"}, {"label", label}, {"text", text}};
}

Json uri(const char *label, const std::string &address)
{
    return {{"type", "uri"}, {"label", label}, {"uri", address}};
}

Json pageLink(const char *label, int page)
{
    // The page number is the zero-based index of the target page in its group.
    return {{"type", "page"}, {"label", label}, {"page", page}};
}

// Cells of a rows × cols grid over a band of the menu, row by row, in the
// layout scripts/make_richmenu_demo draws.
Json grid(int top, int height, int rows, int cols, const std::vector<Json> &actions)
{
    Json out = Json::array();
    for (int i = 0; i < int(actions.size()); ++i) {
        // Cells are filled left to right, top to bottom; coordinates span a width of 2500.
        const int row = i / cols, col = i % cols;
        // Integer division makes cells tile without gaps, the remainder falling to later cells:
        // three columns start at 0, 833 and 1666, widths 833, 833 and 834.
        const int x0 = 2500 * col / cols, x1 = 2500 * (col + 1) / cols;
        // The band starts at top: two rows of 1436 from 250 give rows at 250..968 and 968..1686.
        const int y0 = top + height * row / rows, y1 = top + height * (row + 1) / rows;
        out.push_back(area(x0, y0, x1 - x0, y1 - y0, actions[std::size_t(i)]));
    }
    return out;
}

// a is taken by value, so the caller's array is left unchanged.
Json concat(Json a, const Json &b)
{
    for (const Json &v : b)
        a.push_back(v);
    return a;
}

struct DemoPage {
    const char *name;
    const char *size;
    const char *chatBar;
    Json areas;
    const char *picture;  // nullptr: none yet
};

std::int64_t addDemoGroup(Tx &tx, std::int64_t workspaceId, const char *name, const char *status,
                          std::optional<std::int64_t> publishedAt, std::int64_t updatedAt,
                          const std::vector<DemoPage> &pages)
{
    // created_at is set one day before updated_at; only an archived group gets archived_at, equal
    // to updatedAt, which rollback orders by.
    tx.run("INSERT INTO rich_menu_groups(workspace_id, name, status, published_at, archived_at, created_at, "
           "updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
           {workspaceId, name, status, publishedAt ? Value(*publishedAt) : Value(nullptr),
            std::string(status) == "archived" ? Value(updatedAt) : Value(nullptr), updatedAt - 86400, updatedAt});
    const std::int64_t id = tx.lastId();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DemoPage &p = pages[i];
        const std::int64_t menu =
            insertPage(tx, id, std::int64_t(i), {p.name, p.size, p.chatBar, p.areas.dump()}, updatedAt);
        // Published demo groups get publish times and LINE ids on their pages as publishGroup
        // would give them.
        if (publishedAt)
            tx.run("UPDATE rich_menus SET published_at = ?, line_rich_menu_id = ? WHERE id = ?",
                   {*publishedAt, fakeLineId(menu, *publishedAt), menu});
        // A picture key that yields no bytes leaves the page without a picture, like a null key.
        const std::string_view bytes = p.picture ? richMenuDemoPicture(p.picture) : std::string_view();
        if (!bytes.empty())
            tx.run("INSERT INTO rich_menu_images(menu_id, content_type, bytes) VALUES(?, 'image/jpeg', CAST(? AS BLOB))",
                   {menu, std::string(bytes)});
    }
    return id;
}

constexpr const char *kMapUrl =
    "https://www.google.com/maps/search/?api=1&query=%E6%99%A8%E5%85%89%E7%BE%8E%E5%AD%B8%E6%B2%99%E9%BE%8D%20"
    "%E5%8F%B0%E5%8C%97%E5%B8%82%E5%A4%A7%E5%AE%89%E5%8D%80%E5%BF%A0%E5%AD%9D%E6%9D%B1%E8%B7%AF%E5%9B%9B%E6%AE%B5"
    "181%E5%B7%B712%E8%99%9F";

}  // namespace

void seedRichMenuDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // Two drafts and no menu in use yet: a seasonal one whose second page
    // still lacks its picture, and a small one.
    addDemoGroup(tx, workspaceId, "聖誕限定選單", "draft", std::nullopt, now - 2 * 86400,
                 {{"聖誕活動", "large", "聖誕限定",
                   concat(Json::array({area(0, 0, 2500, 560, message("聖誕限定造型", "聖誕限定造型"))}),
                          grid(560, 1126, 1, 2,
                               {postback("預約聖誕造型", "book"), message("活動辦法", "聖誕活動辦法")})),
                   "winter"},
                  {"活動辦法", "large", "活動辦法",
                   grid(0, 1686, 1, 2, {pageLink("回到活動首頁", 0), postback("聯絡客服", "contact")}), nullptr}});
    // A small page's grid band is 843 high where the large pages use 1686.
    addDemoGroup(tx, workspaceId, "快速預約（小版）", "draft", std::nullopt, now - 6 * 86400,
                 {{"快速預約", "small", "快速預約",
                   grid(0, 843, 1, 3,
                        {postback("立即預約", "book"), postback("我的預約", "my_bookings"),
                         postback("聯絡客服", "contact")}),
                   "quick_small"}});
}

void addRichMenuDemo(Tx &tx, std::int64_t now)
{
    // The mark is set before the workspace lookup, so a database without the matching workspace is
    // marked and not seeded later.
    if (tx.meta("demo_richmenu"))
        return;
    tx.setMeta("demo_richmenu", std::to_string(now));
    const auto salon = tx.one("SELECT w.id FROM workspaces w JOIN users u ON u.id = w.owner_id "
                              "WHERE u.email = 'owner@example.com' AND w.status = 'deployed' ORDER BY w.id LIMIT 1");
    if (!salon)
        return;
    const std::int64_t shop = salon->integer("id");

    // The autumn menu, in use until the current one replaced it.
    addDemoGroup(tx, shop, "秋季護髮季選單", "archived", now - 75 * kDay, now - 12 * kDay,
                 {{"秋季選單", "large", "秋季優惠",
                   grid(0, 1686, 2, 2,
                        {postback("立即預約", "book"), postback("我的預約", "my_bookings"),
                         message("營業時間", "營業時間"), postback("聯絡客服", "contact")}),
                   "autumn"}});
    // The menu in use: two pages under a tab bar.
    const Json tabsOnFirst = Json::array({area(0, 0, 1250, 250, postback("預約服務", "noop")),
                                          area(1250, 0, 1250, 250, pageLink("店家資訊", 1))});
    const Json tabsOnSecond = Json::array({area(0, 0, 1250, 250, pageLink("預約服務", 0)),
                                           area(1250, 0, 1250, 250, postback("店家資訊", "noop"))});
    const std::int64_t inUse = addDemoGroup(
        tx, shop, "晨光沙龍主選單", "published", now - 12 * kDay, now - 12 * kDay,
        {{"預約服務", "large", "預約與優惠",
          concat(tabsOnFirst, grid(250, 1436, 2, 3,
                                   {postback("立即預約", "book"), postback("我的預約", "my_bookings"),
                                    message("本月優惠", "本月優惠"), message("服務價目", "價目表"),
                                    message("營業時間", "營業時間"), postback("聯絡客服", "contact")})),
          "main_booking"},
         {"店家資訊", "large", "店家資訊",
          concat(tabsOnSecond, grid(250, 1436, 2, 2,
                                    {uri("門市地址", kMapUrl), message("常見問題", "常見問題"),
                                     uri("作品集", "https://www.instagram.com/"),
                                     uri("官方網站", "https://morninglight-salon.example/")})),
          "main_info"}});
    // Publishing is done by hand here: the group is made the default without passing through
    // publishGroup.
    setDefaultGroup(tx, shop, inUse, now);

    // The standard map action of new menus and templates takes the shop's map address.
    tx.kvPut(shop, "settings", mergeSettings(shopSettings(tx, shop), Json{{"shop", {{"map_url", kMapUrl}}}}), now);
}

void addRichMenuDraftDemo(Tx &tx, std::int64_t now)
{
    // Its own mark, so a database seeded before this draft existed gets it.
    if (tx.meta("demo_richmenu_draft"))
        return;
    const auto salon = tx.one("SELECT w.id FROM workspaces w JOIN users u ON u.id = w.owner_id "
                              "WHERE u.email = 'owner@example.com' AND w.status = 'deployed' ORDER BY w.id LIMIT 1");
    if (!salon)
        return;
    // Marked only after the workspace is found, so a later run can still seed it once the
    // workspace exists.
    tx.setMeta("demo_richmenu_draft", std::to_string(now));

    // Work in progress: the middle page is written but nothing leads to it yet.
    addDemoGroup(tx, salon->integer("id"), "新品體驗選單", "draft", std::nullopt, now - 3 * 3600,
                 {{"新品介紹", "large", "新品體驗",
                   concat(Json::array({area(0, 0, 2500, 843, message("頭皮淨化 SPA 新登場", "頭皮淨化 SPA"))}),
                          grid(843, 843, 1, 3,
                               {postback("預約體驗", "book"), message("體驗價格", "新品體驗價"),
                                pageLink("顧客心得", 2)})),
                   "spa_intro"},
                  {"療程說明", "large", "療程說明",
                   grid(0, 1686, 2, 2,
                        {message("療程步驟", "頭皮 SPA 療程步驟"), message("適合髮質", "適合哪些髮質"),
                         message("注意事項", "療程注意事項"), pageLink("回到新品介紹", 0)}),
                   "spa_steps"},
                  {"顧客心得", "large", "顧客心得",
                   grid(0, 1686, 1, 2, {uri("看更多心得", "https://www.instagram.com/"), pageLink("回到新品介紹", 0)}),
                   "spa_reviews"}});
}

}  // namespace standin
