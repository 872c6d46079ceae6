#include "holds.h"

#include "db.h"

#include <chrono>
#include <thread>

namespace standin {

namespace {

// A test that forgets to release still ends: the answer goes after this.
constexpr auto kMaxHold = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(5);

}  // namespace

Holds::Holds(Db &db) : db_(db)
{
    db_.write([](Tx &tx) {
        tx.run("CREATE TABLE IF NOT EXISTS test_holds("
               "route TEXT PRIMARY KEY, state TEXT NOT NULL DEFAULT '', "
               "answered INTEGER NOT NULL DEFAULT 0)");
    });
}

std::optional<std::string> Holds::rowFor(const std::string &method, const std::string &route,
                                         const char *state)
{
    // A read first: most requests have no row, and need no write lock.
    return db_.read([&](Tx &tx) -> std::optional<std::string> {
        const auto row = tx.one("SELECT route FROM test_holds WHERE route IN (?, ?) "
                                "AND (? IS NULL OR state = ?) ORDER BY length(route) DESC LIMIT 1",
                                {method + ' ' + route, route, state ? Value(state) : Value(nullptr),
                                 state ? Value(state) : Value(nullptr)});
        if (!row)
            return std::nullopt;
        return row->text("route");
    });
}

void Holds::waitIfHeld(const std::string &method, const std::string &route)
{
    // One answer takes a hold; another request at the same moment goes on to
    // the other armed row of its route (with and without the method), if any.
    std::optional<std::string> key;
    for (;;) {
        key = rowFor(method, route, "armed");
        if (!key)
            return;
        const bool mine = db_.write([&](Tx &tx) {
            return tx.run("UPDATE test_holds SET state = 'holding' WHERE route = ? AND state = 'armed'",
                          {*key}) == 1;
        });
        if (mine)
            break;
    }
    const auto until = std::chrono::steady_clock::now() + kMaxHold;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        const bool released = db_.read([&](Tx &tx) {
            const auto row = tx.one("SELECT state FROM test_holds WHERE route = ?", {*key});
            return !row || row->text("state") != "holding";
        });
        if (released)
            break;
        std::this_thread::sleep_for(kPoll);
    }
    db_.write([&](Tx &tx) {
        tx.run("UPDATE test_holds SET state = '' WHERE route = ? AND state IN ('holding', 'released')",
               {*key});
    });
}

void Holds::countAnswer(const std::string &method, const std::string &route)
{
    const auto key = rowFor(method, route, nullptr);
    if (!key)
        return;
    db_.write([&](Tx &tx) {
        tx.run("UPDATE test_holds SET answered = answered + 1 WHERE route = ?", {*key});
    });
}

}  // namespace standin
