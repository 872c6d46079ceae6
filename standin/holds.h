// Held answers for the console's race tests (with --test-routes only). A test
// arms a hold on a route in the table "test_holds" of the database; the next
// answer of that route is made as usual, then waits until the test releases
// it, so the test decides exactly when a late answer arrives. Every answer of
// a route with a row is counted once it has been written out.
//
// A route is a Worker path after the shop ("/v1/bookings"), optionally after
// its method ("GET /v1/bookings"), or an account-server route ("members").
// States of a row: "armed" -> "holding" -> "released" -> "" (used up).
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace standin {

class Db;

class Holds {
public:
    explicit Holds(Db &db);  // creates the table

    // Waits while the test holds this answer (at most kMaxHoldMs).
    void waitIfHeld(const std::string &method, const std::string &route);
    // Counts one written answer of the route.
    void countAnswer(const std::string &method, const std::string &route);
    // A held answer goes at once: the server is stopping.
    void stop() { stopping_ = true; }

private:
    // The row this request matches, if any: with its method first.
    std::optional<std::string> rowFor(const std::string &method, const std::string &route,
                                      const char *state);
    Db &db_;
    std::atomic<bool> stopping_{false};
};

}  // namespace standin
