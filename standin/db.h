// SQLite storage of the stand-in. One connection, one lock: every route runs
// its statements inside read() or write(), and write() is one transaction that
// rolls back when the route throws, so a refused request changes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// Ordered, so answers keep the order in which routes build them.
using Json = nlohmann::ordered_json;

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One bound parameter. Every value reaches SQLite through a placeholder.
class Value {
public:
    Value(std::nullptr_t) {}
    Value(int v) : v_(std::int64_t{v}) {}
    Value(std::int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char *v) : v_(std::string(v)) {}
    Value(const std::optional<std::string> &v)
    {
        if (v)
            v_ = *v;
    }
    const auto &get() const { return v_; }

private:
    std::variant<std::nullptr_t, std::int64_t, double, std::string> v_;
};

// One result row, read by column name.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
        : names_(std::move(names)), values_(std::move(values))
    {}
    bool isNull(std::string_view column) const;
    std::int64_t integer(std::string_view column) const;  // 0 for NULL
    double real(std::string_view column) const;
    std::string text(std::string_view column) const;  // "" for NULL
    std::optional<std::string> optText(std::string_view column) const;
    std::optional<std::int64_t> optInteger(std::string_view column) const;

private:
    const Value &at(std::string_view column) const;
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<Value> values_;
};

using Params = std::initializer_list<Value>;

// The current row of a statement being stepped, read by column position and
// without copying: for answers of many thousand rows.
class Cursor {
public:
    explicit Cursor(sqlite3_stmt *stmt) : stmt_(stmt) {}
    bool isNull(int column) const;
    std::int64_t integer(int column) const;       // 0 for NULL
    std::string_view text(int column) const;      // "" for NULL; valid until the next row

private:
    sqlite3_stmt *stmt_;
};

// Statements of one read or write; only exists while the lock is held.
class Tx {
public:
    explicit Tx(sqlite3 *db) : db_(db) {}
    std::optional<Row> one(std::string_view sql, Params params = {});
    std::vector<Row> all(std::string_view sql, Params params = {});
    // Steps through the rows one at a time, holding none of them.
    template <class F>
    void each(std::string_view sql, Params params, F &&fn)
    {
        step(sql, params, [&](const Cursor &row) { fn(row); });
    }
    std::int64_t run(std::string_view sql, Params params = {});  // changed rows
    std::int64_t lastId() const;

    // Generic per-workspace store for routes that only keep and read back.
    std::optional<Json> kvGet(std::int64_t workspaceId, std::string_view name);
    void kvPut(std::int64_t workspaceId, std::string_view name, const Json &value,
               std::int64_t now);
    std::optional<std::string> meta(std::string_view name);
    void setMeta(std::string_view name, std::string_view value);

private:
    std::vector<Row> query(std::string_view sql, Params params, bool firstOnly);
    void step(std::string_view sql, Params params, const std::function<void(const Cursor &)> &fn);
    sqlite3 *db_;
};

class Db {
public:
    // Opens (creating when needed) and brings the schema up to date.
    explicit Db(const std::string &path);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    template <class F>
    auto read(F &&fn)
    {
        std::lock_guard lock(mutex_);
        Tx tx(db_);
        return fn(tx);
    }

    template <class F>
    auto write(F &&fn)
    {
        std::lock_guard lock(mutex_);
        exec("BEGIN IMMEDIATE");
        Tx tx(db_);
        try {
            if constexpr (std::is_void_v<decltype(fn(tx))>) {
                fn(tx);
                exec("COMMIT");
            } else {
                auto result = fn(tx);
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // A copy of the whole database in a new file (VACUUM INTO).
    void copyTo(const std::string &path);

private:
    void exec(const char *sql);
    void rollback() noexcept;
    sqlite3 *db_ = nullptr;
    std::mutex mutex_;
};

// Fills an empty database with the demo accounts and shops (seed.cpp).
void seedDemo(Tx &tx, std::string_view demoPassword, std::int64_t now);

// Adds the demo accounts that a database seeded by an older stand-in lacks, each
// with its shop. They get the demo password when one is given, else the
// password of owner@example.com. False when some are missing and neither exists.
bool addMissingDemoUsers(Tx &tx, std::string_view demoPassword, std::int64_t now);

// Every demo account of a database copied from a template takes this
// password (one hash, made here, so each copy has its own salt).
bool setDemoPassword(Tx &tx, std::string_view demoPassword);

// Moves the demo's times of a database seeded at `from` on to `to`, as if
// seeded then: a copy of a template made earlier the same day.
void moveDemoTimes(Tx &tx, std::int64_t from, std::int64_t to);

// Sets the Worker of owner@example.com's first deployed shop one minor
// version behind the latest one, so the demo can show the update.
void putDemoShopBehind(Tx &tx);

// Makes the Worker of owner@example.com's first deployed shop report
// `version` in its status ("none": no version) while the account server lists
// it as current; "" undoes what an earlier start set.
void reportDemoWorkerVersion(Tx &tx, const std::string &version, std::int64_t now);

}  // namespace standin
