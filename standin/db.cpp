/*
 * Opens one SQLite file, brings its schema up to date, and gives the rest of the program a small
 * layer for running statements. The Db constructor runs every kSchema statement inside one
 * immediate transaction. In that same transaction it rebuilds an old workspaces table whose status
 * check lacks the newer states, and adds any kAddedColumns entry the file is missing. Foreign keys
 * are switched on only after that commit. Tx prepares, binds and steps the statement each call is
 * given: query copies the rows into Rows that share one vector of column names, while step hands a
 * Cursor over the live statement to a callback. Row reads values by column name and converts
 * between integer, real and text, and the kv and meta helpers are upserts and lookups on those two
 * tables.
 */
#include "db.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>

namespace standin {

namespace {

// Applied in order on every start; a later route adds its tables at the end.
constexpr const char *kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS meta(
        name  TEXT PRIMARY KEY,
        value TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS users(
        id            INTEGER PRIMARY KEY,
        email         TEXT NOT NULL UNIQUE COLLATE NOCASE,
        name          TEXT NOT NULL,
        password_hash TEXT NOT NULL,
        created_at    INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS workspaces(
        id              INTEGER PRIMARY KEY,
        owner_id        INTEGER NOT NULL REFERENCES users(id),
        shop_name       TEXT NOT NULL,
        timezone        TEXT NOT NULL DEFAULT 'Asia/Taipei',
        status          TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'deploying', 'deployed',
                                                   'failed', 'readonly', 'disabled', 'suspended')),
        slot            INTEGER,
        cf_account_id   TEXT,
        cf_account_name TEXT,
        worker_version  TEXT,
        deployed_at     INTEGER,
        retired_json    TEXT,
        created_at      INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS members(
        workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        role         TEXT NOT NULL CHECK(role IN ('owner', 'manager', 'frontdesk', 'staff')),
        resource_ids TEXT NOT NULL DEFAULT '[]',
        PRIMARY KEY(workspace_id, user_id)))",
    "CREATE INDEX IF NOT EXISTS members_by_user ON members(user_id)",
    R"(CREATE TABLE IF NOT EXISTS sessions(
        token_hash  TEXT PRIMARY KEY,
        user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        device_id   TEXT NOT NULL,
        device_name TEXT NOT NULL,
        platform    TEXT NOT NULL,
        app_version TEXT NOT NULL,
        created_at  INTEGER NOT NULL,
        expires_at  INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS kv(
        workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        name         TEXT NOT NULL,
        json         TEXT NOT NULL,
        updated_at   INTEGER NOT NULL,
        PRIMARY KEY(workspace_id, name)))",
    // Pending e-mail-code sign-ins. Only hashes of the challenge and the code
    // are kept; the device fields wait here for the session made on success.
    R"(CREATE TABLE IF NOT EXISTS login_challenges(
        challenge_hash TEXT PRIMARY KEY,
        user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        code_hash      TEXT NOT NULL,
        tries_left     INTEGER NOT NULL,
        expires_at     INTEGER NOT NULL,
        resend_at      INTEGER NOT NULL,
        workspace_id   INTEGER,
        device_id      TEXT NOT NULL,
        device_name    TEXT NOT NULL,
        platform       TEXT NOT NULL,
        app_version    TEXT NOT NULL,
        created_at     INTEGER NOT NULL))",
    // The stand-in's e-mail: what a real server would send, kept for /mailbox.php.
    R"(CREATE TABLE IF NOT EXISTS outbox(
        id         INTEGER PRIMARY KEY,
        email      TEXT NOT NULL,
        subject    TEXT NOT NULL,
        body       TEXT NOT NULL,
        code       TEXT,
        created_at INTEGER NOT NULL))",
    // The Workers' notification feeds; the id is the feed cursor.
    R"(CREATE TABLE IF NOT EXISTS notifications(
        id           INTEGER PRIMARY KEY AUTOINCREMENT,
        workspace_id INTEGER NOT NULL,
        type         TEXT NOT NULL,
        ref_id       INTEGER NOT NULL DEFAULT 0,
        title        TEXT NOT NULL DEFAULT '',
        body         TEXT NOT NULL DEFAULT '',
        created_at   INTEGER NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS notifications_feed ON notifications(workspace_id, id))",
    // Cloudflare grants: approved on the stand-in's page, used by one run.
    R"(CREATE TABLE IF NOT EXISTS cf_auths(
        id           TEXT PRIMARY KEY,
        workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        status       TEXT NOT NULL,
        fail_step    TEXT,
        created_at   INTEGER NOT NULL))",
    // The inbox: a shop's conversations (with the LINE contact behind each)
    // and their messages. change_seq is the shop's change cursor.
    R"(CREATE TABLE IF NOT EXISTS conversations(
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        workspace_id     INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        line_user_id     TEXT NOT NULL,
        display_name     TEXT NOT NULL DEFAULT '',
        picture_url      TEXT NOT NULL DEFAULT '',
        status           TEXT NOT NULL DEFAULT 'open',
        mode             TEXT NOT NULL DEFAULT 'auto',
        unread           INTEGER NOT NULL DEFAULT 0,
        last_message     TEXT NOT NULL DEFAULT '',
        last_message_at  INTEGER,
        tags             TEXT NOT NULL DEFAULT '[]',
        version          INTEGER NOT NULL DEFAULT 1,
        updated_at       INTEGER,
        reply_expires_at INTEGER,
        customer_id      INTEGER,
        resolution       TEXT NOT NULL DEFAULT '',
        phone            TEXT NOT NULL DEFAULT '',
        note             TEXT NOT NULL DEFAULT '',
        bookings         TEXT NOT NULL DEFAULT '[]',
        change_seq       INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS conversations_changes ON conversations(workspace_id, change_seq))",
    R"(CREATE INDEX IF NOT EXISTS conversations_recent ON conversations(workspace_id, last_message_at))",
    R"(CREATE TABLE IF NOT EXISTS messages(
        id              INTEGER PRIMARY KEY AUTOINCREMENT,
        conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
        direction       TEXT NOT NULL,
        sender          TEXT NOT NULL DEFAULT '',
        msg_type        TEXT NOT NULL DEFAULT 'text',
        text            TEXT NOT NULL DEFAULT '',
        send_status     TEXT NOT NULL DEFAULT '',
        error           TEXT NOT NULL DEFAULT '',
        created_at      INTEGER NOT NULL,
        deleted         INTEGER NOT NULL DEFAULT 0,
        delivery        TEXT NOT NULL DEFAULT '',
        request_key     TEXT))",
    R"(CREATE INDEX IF NOT EXISTS messages_thread ON messages(conversation_id, id))",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS messages_request ON messages(conversation_id, request_key)
        WHERE request_key IS NOT NULL)",
    // Bookings, read by range of start; customers as names and phones on the row.
    R"(CREATE TABLE IF NOT EXISTS bookings(
        id                    INTEGER PRIMARY KEY AUTOINCREMENT,
        workspace_id          INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        code                  TEXT NOT NULL DEFAULT '',
        service_id            INTEGER NOT NULL,
        service_name          TEXT NOT NULL DEFAULT '',
        variant_id            INTEGER,
        resource_id           INTEGER,
        resource_name         TEXT NOT NULL DEFAULT '',
        quantity              INTEGER NOT NULL DEFAULT 1,
        line_user_id          TEXT,
        customer_name         TEXT NOT NULL DEFAULT '',
        phone                 TEXT NOT NULL DEFAULT '',
        customer_id           INTEGER,
        start_at              INTEGER NOT NULL,
        end_at                INTEGER NOT NULL,
        status                TEXT NOT NULL,
        note                  TEXT NOT NULL DEFAULT '',
        reason                TEXT NOT NULL DEFAULT '',
        source                TEXT NOT NULL DEFAULT 'admin',
        created_at            INTEGER NOT NULL,
        updated_at            INTEGER NOT NULL,
        version               INTEGER NOT NULL DEFAULT 1,
        fields                TEXT NOT NULL DEFAULT '{}',
        items                 TEXT NOT NULL DEFAULT '[]',
        amount                INTEGER,
        customer_confirmed_at INTEGER,
        completed_at          INTEGER,
        duration_min          INTEGER))",
    R"(CREATE INDEX IF NOT EXISTS bookings_by_start ON bookings(workspace_id, start_at))",
    // The customer register. `search` holds the lower-cased name, LINE name,
    // note, e-mail and the phone's digits, so a search is one instr() per row;
    // the tags are also kept one a row for the tag filter and the tag counts.
    R"(CREATE TABLE IF NOT EXISTS customers(
        id            INTEGER PRIMARY KEY AUTOINCREMENT,
        workspace_id  INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        line_user_id  TEXT NOT NULL DEFAULT '',
        name          TEXT NOT NULL DEFAULT '',
        display_name  TEXT NOT NULL DEFAULT '',
        picture_url   TEXT NOT NULL DEFAULT '',
        phone         TEXT NOT NULL DEFAULT '',
        email         TEXT NOT NULL DEFAULT '',
        birthday      TEXT NOT NULL DEFAULT '',
        note          TEXT NOT NULL DEFAULT '',
        tags          TEXT NOT NULL DEFAULT '[]',
        fields        TEXT NOT NULL DEFAULT '{}',
        source        TEXT NOT NULL DEFAULT 'admin',
        blocked       INTEGER NOT NULL DEFAULT 0,
        visit_count   INTEGER NOT NULL DEFAULT 0,
        no_show_count INTEGER NOT NULL DEFAULT 0,
        cancel_count  INTEGER NOT NULL DEFAULT 0,
        total_spent   INTEGER NOT NULL DEFAULT 0,
        first_visit_at INTEGER,
        last_visit_at INTEGER,
        followed      INTEGER NOT NULL DEFAULT 0,
        bookings      TEXT NOT NULL DEFAULT '[]',
        created_at    INTEGER NOT NULL,
        updated_at    INTEGER NOT NULL,
        search        TEXT NOT NULL DEFAULT ''))",
    R"(CREATE INDEX IF NOT EXISTS customers_recent ON customers(workspace_id, updated_at))",
    R"(CREATE INDEX IF NOT EXISTS customers_line ON customers(workspace_id, line_user_id))",
    R"(CREATE INDEX IF NOT EXISTS customers_visit ON customers(workspace_id, last_visit_at))",
    R"(CREATE INDEX IF NOT EXISTS customers_visits ON customers(workspace_id, visit_count))",
    R"(CREATE INDEX IF NOT EXISTS customers_spent ON customers(workspace_id, total_spent))",
    // By name, the unnamed last (the order of the "name" sort).
    R"(CREATE INDEX IF NOT EXISTS customers_by_name ON customers(workspace_id, name = '', name))",
    R"(CREATE TABLE IF NOT EXISTS customer_tags(
        customer_id  INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
        workspace_id INTEGER NOT NULL,
        tag          TEXT NOT NULL,
        PRIMARY KEY(customer_id, tag)) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS customer_tags_tag ON customer_tags(workspace_id, tag))",
    // Rich-menu groups, their pages (areas kept as the JSON text sent) and
    // the pages' pictures as bytes.
    R"(CREATE TABLE IF NOT EXISTS rich_menu_groups(
        id           INTEGER PRIMARY KEY AUTOINCREMENT,
        workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
        name         TEXT NOT NULL,
        status       TEXT NOT NULL DEFAULT 'draft',
        published_at INTEGER,
        archived_at  INTEGER,
        created_at   INTEGER NOT NULL,
        updated_at   INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS rich_menus(
        id                INTEGER PRIMARY KEY AUTOINCREMENT,
        group_id          INTEGER NOT NULL REFERENCES rich_menu_groups(id) ON DELETE CASCADE,
        page_index        INTEGER NOT NULL,
        page_name         TEXT NOT NULL DEFAULT '',
        size              TEXT NOT NULL DEFAULT 'large',
        chat_bar_text     TEXT NOT NULL DEFAULT '',
        areas             TEXT NOT NULL DEFAULT '[]',
        line_rich_menu_id TEXT,
        published_at      INTEGER,
        updated_at        INTEGER NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS rich_menus_by_group ON rich_menus(group_id, page_index))",
    R"(CREATE TABLE IF NOT EXISTS rich_menu_images(
        menu_id      INTEGER PRIMARY KEY REFERENCES rich_menus(id) ON DELETE CASCADE,
        content_type TEXT NOT NULL,
        bytes        BLOB NOT NULL))",
};

// Columns that came after their table; added to older files on start.
struct AddedColumn {
    // Table name, column name and the column's type-and-constraint text, pasted verbatim into
    // ALTER TABLE … ADD COLUMN, so each must be valid SQL exactly as written.
    const char *table;
    const char *column;
    const char *definition;
};
// Files made before the workspace status took more than draft and deployed
// get their table rebuilt with the wider check (foreign keys are off then).
void widenWorkspaceStatus(Tx &tx, const std::function<void(const char *)> &exec)
{
    // The stored CREATE text is the only place the CHECK constraint can be read back from: if it
    // already names 'deploying' the table is already wide, and with no row there is nothing to
    // rebuild.
    const auto table = tx.one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'workspaces'");
    if (!table || table->text("sql").find("'deploying'") != std::string::npos)
        return;
    // Takes the current CREATE statement from kSchema, so the rebuilt table gets today's check and
    // column definitions.
    std::string create;
    for (const char *statement : kSchema)
        if (std::string_view(statement).find("TABLE IF NOT EXISTS workspaces(") != std::string_view::npos)
            create = statement;
    // "workspaces(" is 11 characters, and its first occurrence is the table name after IF NOT
    // EXISTS, since the REFERENCES clause inside names users(id); the new table is therefore
    // created as workspaces_wide.
    create.replace(create.find("workspaces("), 11, "workspaces_wide(");
    std::string columns;
    // Lists the old table's own columns, in its order, and uses the same list on both sides of the
    // copy so values land by name rather than by position.
    for (const Row &row : tx.all("SELECT name FROM pragma_table_info('workspaces')"))
        columns += (columns.empty() ? "" : ", ") + row.text("name");
    exec(create.c_str());
    // Column names come from the file's own table.
    const std::string copy = "INSERT INTO workspaces_wide(" + columns + ") SELECT " + columns + " FROM workspaces";
    exec(copy.c_str());
    exec("DROP TABLE workspaces");
    exec("ALTER TABLE workspaces_wide RENAME TO workspaces");
}

constexpr AddedColumn kAddedColumns[] = {
    {"users", "email_code", "INTEGER NOT NULL DEFAULT 0"},
    {"users", "state", "TEXT NOT NULL DEFAULT 'active'"},
    {"users", "max_line_accounts", "INTEGER NOT NULL DEFAULT 20"},
    {"workspaces", "worker_gen", "INTEGER NOT NULL DEFAULT 1"},
    // Whether the LINE contact behind a conversation still follows the account.
    {"conversations", "followed", "INTEGER NOT NULL DEFAULT 1"},
    // Members: the name the inviter gave, "active", "invited" or "disabled"
    // (only active ones enter the shop), and the pending invitation.
    {"members", "name", "TEXT NOT NULL DEFAULT ''"},
    {"members", "status", "TEXT NOT NULL DEFAULT 'active'"},
    {"members", "joined_at", "INTEGER"},
    {"members", "invite_expires_at", "INTEGER"},
    {"members", "invite_hash", "TEXT"},
};

// Finalizes the statement on every way out of query and step, including throws from bind or a
// failed step; a null handle left by a failed prepare is a no-op for sqlite3_finalize.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Reads the connection's latest error message, so it must be called straight after the failing
// SQLite call, before another call replaces that message.
[[noreturn]] void fail(sqlite3 *db, std::string_view what)
{
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Chooses the bind call from the Value's alternative, and the last branch handles text. The index
// starts at 1, and SQLITE_TRANSIENT makes SQLite copy the bytes so the Value may go away before
// the step. The explicit size keeps embedded NUL bytes.
void bind(sqlite3 *db, sqlite3_stmt *stmt, int index, const Value &value)
{
    const int rc = std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt, index, v);
            else
                return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
        },
        value.get());
    if (rc != SQLITE_OK)
        fail(db, "bind");
}

// Maps the current row's storage class back to a Value. BLOB and TEXT both fall to the default
// branch and come back as a byte string whose length comes from sqlite3_column_bytes, so embedded
// NULs survive; a null text pointer becomes an empty string.
Value column(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return Value(nullptr);
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return Value(std::string(text ? text : "", std::size_t(sqlite3_column_bytes(stmt, i))));
    }
    }
}

}  // namespace

// ---- Row

const Value &Row::at(std::string_view column) const
{
    // Linear search in which the first match wins: in a query such as SELECT a.id, b.id both
    // columns are named "id", so the second can only be reached through an alias. A name that is
    // not present throws std::logic_error, not DbError.
    const auto it = std::find(names_->begin(), names_->end(), column);
    if (it == names_->end())
        throw std::logic_error("no column " + std::string(column));
    return values_[std::size_t(it - names_->begin())];
}

bool Row::isNull(std::string_view column) const
{
    return std::holds_alternative<std::nullptr_t>(at(column).get());
}

std::int64_t Row::integer(std::string_view column) const
{
    // NULL and text both give 0, and a REAL is truncated toward zero, e.g. 2.9 → 2 and -2.9 → -2.
    return optInteger(column).value_or(0);
}

std::optional<std::int64_t> Row::optInteger(std::string_view column) const
{
    const auto &v = at(column).get();
    // A text value gives nullopt even when it holds digits, e.g. '42' stored as TEXT.
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v))
        return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

double Row::real(std::string_view column) const
{
    // Integers widen to double; NULL and text give 0.
    const auto &v = at(column).get();
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return 0;
}

std::string Row::text(std::string_view column) const
{
    // NULL gives an empty string.
    return optText(column).value_or(std::string{});
}

std::optional<std::string> Row::optText(std::string_view column) const
{
    // Integers are printed in decimal, e.g. 42 → "42", but a REAL gives nullopt, so text() returns
    // an empty string for 1.5.
    const auto &v = at(column).get();
    if (const auto *s = std::get_if<std::string>(&v))
        return *s;
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    return std::nullopt;
}

// ---- Tx

std::vector<Row> Tx::query(std::string_view sql, Params params, bool firstOnly)
{
    // Prepares exactly sql.size() bytes, so the view need not end in a NUL. Only the first
    // statement in the text is compiled. Parameters bind in order from index 1.
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
    int index = 1;
    for (const Value &p : params)
        bind(db_, s.stmt, index++, p);

    std::vector<Row> rows;
    // Column names are read once, at the first row, and shared by every Row rather than copied per
    // row; when the query returns no rows, names is never made.
    std::shared_ptr<std::vector<std::string>> names;
    for (;;) {
        const int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE)
            break;
        // Any result other than a row or DONE throws, including SQLITE_BUSY after the busy timeout
        // runs out; the Statement destructor still finalizes.
        if (rc != SQLITE_ROW)
            fail(db_, "step");
        const int count = sqlite3_column_count(s.stmt);
        if (!names) {
            names = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < count; ++i)
                names->emplace_back(sqlite3_column_name(s.stmt, i));
        }
        std::vector<Value> values;
        values.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(column(s.stmt, i));
        rows.emplace_back(names, std::move(values));
        // Stops after the first row without stepping to DONE, so later rows are never computed;
        // this is how one() avoids reading a whole result.
        if (firstOnly)
            break;
    }
    return rows;
}

// The Cursor is valid only during each callback: its text views point into SQLite's buffers, which
// the next step overwrites, so the callback must copy anything it keeps.
void Tx::step(std::string_view sql, Params params, const std::function<void(const Cursor &)> &fn)
{
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
    int index = 1;
    for (const Value &p : params)
        bind(db_, s.stmt, index++, p);
    const Cursor cursor(s.stmt);
    for (;;) {
        const int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(db_, "step");
        fn(cursor);
    }
}

// ---- Cursor

bool Cursor::isNull(int column) const
{
    // Checks the storage class of the current row's column; column indexes start at 0, unlike
    // parameter indexes.
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Cursor::integer(int column) const
{
    // NULL reads as 0, and text is converted by SQLite's own rules, so it cannot tell 0 from NULL;
    // use isNull for that.
    return sqlite3_column_int64(stmt_, column);
}

std::string_view Cursor::text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    // The view stays valid only until the next step or finalize; the length from
    // sqlite3_column_bytes keeps embedded NULs.
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::optional<Row> Tx::one(std::string_view sql, Params params)
{
    // Asks query for at most one row; an empty result becomes nullopt.
    auto rows = query(sql, params, true);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<Row> Tx::all(std::string_view sql, Params params)
{
    return query(sql, params, false);
}

std::int64_t Tx::run(std::string_view sql, Params params)
{
    // Steps the statement to DONE and discards any rows. sqlite3_changes64 counts the rows changed
    // by the connection's latest INSERT, UPDATE or DELETE, so the count means something only when
    // sql is one of those.
    query(sql, params, false);
    return sqlite3_changes64(db_);
}

std::int64_t Tx::lastId() const
{
    // Rowid of the connection's latest successful INSERT, whichever Tx made it.
    return sqlite3_last_insert_rowid(db_);
}

std::optional<Json> Tx::kvGet(std::int64_t workspaceId, std::string_view name)
{
    // A missing row and unreadable JSON both give nullopt, so callers cannot tell them apart.
    const auto row =
        one("SELECT json FROM kv WHERE workspace_id = ? AND name = ?", {workspaceId, name});
    if (!row)
        return std::nullopt;
    // Only this code writes the column, but a hand-edited file must not crash us.
    Json value = Json::parse(row->text("json"), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void Tx::kvPut(std::int64_t workspaceId, std::string_view name, const Json &value, std::int64_t now)
{
    // Upsert keyed on (workspace_id, name). The dump is compact (-1 indent), and
    // error_handler_t::replace swaps invalid UTF-8 in strings for U+FFFD instead of throwing.
    run("INSERT INTO kv(workspace_id, name, json, updated_at) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(workspace_id, name) DO UPDATE SET json = excluded.json, "
        "updated_at = excluded.updated_at",
        {workspaceId, name, value.dump(-1, ' ', false, Json::error_handler_t::replace), now});
}

std::optional<std::string> Tx::meta(std::string_view name)
{
    // The value column is NOT NULL, so nullopt here means the name has no row.
    const auto row = one("SELECT value FROM meta WHERE name = ?", {name});
    return row ? row->optText("value") : std::nullopt;
}

void Tx::setMeta(std::string_view name, std::string_view value)
{
    // Upsert: a second call with the same name overwrites the value.
    run("INSERT INTO meta(name, value) VALUES(?, ?) "
        "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
        {name, value});
}

// ---- Db

Db::Db(const std::string &path)
{
    // FULLMUTEX opens the connection in serialized mode, so SQLite itself locks each call made on
    // it from different threads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // A failed open may still return a handle that must be closed; a null handle means SQLite
    // could not allocate one, and sqlite3_close on null does nothing.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + path + ": " + message);
    }
    try {
        // Tests and tools may open the file beside us; wait for them briefly.
        sqlite3_busy_timeout(db_, 5000);
        // WAL lets readers run while one writer writes, and the mode is stored in the file, so it
        // persists for the next open.
        exec("PRAGMA journal_mode = WAL");
        // Takes the write lock before any check, so another process cannot change the schema
        // between the table_info checks and the ALTERs; all steps commit together or not at all.
        exec("BEGIN IMMEDIATE");
        try {
            for (const char *statement : kSchema)
                exec(statement);
            // The rebuild runs after kSchema, so the workspaces table exists, and before the
            // column additions, which then add worker_gen to the rebuilt table if it lacks it.
            Tx tx(db_);
            widenWorkspaceStatus(tx, [this](const char *sql) { exec(sql); });
            for (const AddedColumn &added : kAddedColumns) {
                if (tx.one("SELECT 1 FROM pragma_table_info(?) WHERE name = ?",
                           {added.table, added.column}))
                    continue;
                // Names come from the table above, never from outside.
                const std::string sql = std::string("ALTER TABLE ") + added.table + " ADD COLUMN " +
                                        added.column + ' ' + added.definition;
                exec(sql.c_str());
            }
            exec("COMMIT");
        } catch (...) {
            // Undoes every schema step, so a failed start leaves the file as it was, then
            // rethrows.
            rollback();
            throw;
        }
        exec("PRAGMA foreign_keys = ON");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here and
        // nulled.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Db::~Db()
{
    // Closes the connection; a null handle is a no-op.
    sqlite3_close(db_);
}

void Db::exec(const char *sql)
{
    // sqlite3_exec runs each statement in the text in turn, unlike Tx::query, and may return its
    // own message, which must be freed with sqlite3_free.
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Prefers the message sqlite3_exec wrote and falls back to the connection's; the string is
        // copied before the free.
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DbError(message);
    }
}

void Db::copyTo(const std::string &path)
{
    // Holds mutex_ while the copy runs. VACUUM INTO writes a compacted copy of the database to
    // path, and that file must not exist already or must be empty.
    std::lock_guard lock(mutex_);
    sqlite3_stmt *stmt = nullptr;
    // Each call runs only if the previous one returned OK; success is the step returning DONE, and
    // any earlier failure leaves rc at a value other than DONE, so it throws.
    int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, path.c_str(), int(path.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(std::string("cannot copy the database: ") + sqlite3_errmsg(db_));
}

void Db::rollback() noexcept
{
    // Result ignored and noexcept so it can run inside catch blocks; with no open transaction the
    // ROLLBACK simply fails and nothing changes.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace standin
