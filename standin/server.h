// The HTTP frame of both stand-in services: the account server
// ("/api.php?r=<route>") and each shop's Worker ("/w/<id>/v1/..."). A route is
// a function from a parsed request to a JSON object; the frame does the
// parsing, authentication, the error contract and the body limit.
#pragma once

#include "db.h"
#include "tokens.h"
#include "worker_access.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace standin {

class Holds;
class LimitedServer;

// A refusal: answered as {"ok": false, "error": code, "message": message, ...extra}.
struct ApiError : std::runtime_error {
    ApiError(int status, std::string code, const std::string &message, Json extra = Json::object())
        : std::runtime_error(message), status(status), code(std::move(code)),
          extra(std::move(extra))
    {}
    int status;
    std::string code;
    Json extra;
};

struct Config {
    std::string secret;   // signs Worker tokens and keys the e-mail code hashes
    std::string baseUrl;  // http://127.0.0.1:PORT, known once bound
    bool verbose = false;
    // "app" of the account document; empty: the meta table's value or the default.
    std::string minVersion;
    std::string latestVersion;
};

// What every route sees.
struct Request {
    const httplib::Request &http;
    Db &db;
    const Config &config;
    Json body = Json::object();  // the JSON object sent; {} without a body
    std::int64_t now = 0;        // Unix seconds, one value per request
    int status = 200;            // a route may answer success with another status

    // Fields are read from the body first, then from the query.
    std::string text(const char *key) const;  // required, else 400
    std::string optText(const char *key, std::string fallback = {}) const;
    std::optional<std::int64_t> optId(const char *key) const;  // number or digits
    std::int64_t id(const char *key) const;                    // required, else 400
};

struct Session {
    std::int64_t userId = 0;
    std::string tokenHash;
    std::string deviceName;
};

struct AccountRequest : Request {
    std::optional<Session> session;  // set for routes that need one
    const Session &user() const { return *session; }
};

struct WorkerRequest : Request {
    std::int64_t workspaceId = 0;
    // Which of the shop's Workers was asked: 1 at "/w/<id>", n at "/w/<id>/g<n>"
    // (a Worker rebuilt in another Cloudflare account answers beside the old one).
    std::int64_t generation = 1;
    WorkerClaims claims;
    std::vector<std::string> params;  // capture groups of the route's pattern
    // The member's resources when the role sees only its own bookings
    // ("bookings.own" without "bookings.all"); none when it sees all.
    std::optional<std::vector<std::int64_t>> ownResources;
};

// A page for the browser (or a JSON form of one), answered as is.
struct PageAnswer {
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
    int status = 200;
};

// A Worker answer outside the JSON frame: bytes, CSV text, or a deliberately
// odd reply of the test routes.
struct RawAnswer {
    std::string body;
    std::string contentType = "application/octet-stream";
    int status = 200;
};

enum class Method { Get, Post, Put, Patch, Delete, Any };
enum class Access { Public, Session };

using AccountHandler = std::function<Json(AccountRequest &)>;
using WorkerHandler = std::function<Json(WorkerRequest &)>;
using PageHandler = std::function<PageAnswer(Request &)>;
using WorkerRawHandler = std::function<RawAnswer(WorkerRequest &)>;

// Refuses with 403 "forbidden" unless the Worker token is an owner's.
void requireOwner(const WorkerRequest &req);

// Unix seconds by the wall clock (a request's `now`, the seeding's time).
std::int64_t nowSeconds();

class Server {
public:
    Server(Db &db, Config config);
    ~Server();

    void account(const std::string &route, Method method, Access access, AccountHandler fn);
    // pattern matches the whole path after the workspace, e.g. "/v1/customers/(\\d+)".
    void worker(Method method, const std::string &pattern, WorkerHandler fn);
    // Same, for answers that are not JSON objects; refusals still go out as JSON.
    void workerRaw(Method method, const std::string &pattern, WorkerRawHandler fn);
    // GET of one exact path such as "/mailbox.php"; an ApiError is answered as JSON.
    void page(const std::string &path, PageHandler fn);

    // Race tests may hold answers back (holds.h); with --test-routes only.
    void enableHolds();

    int bind(int port);  // the bound port, or -1
    bool listen();       // blocks until stop()
    void stop();
    bool running() const;

    const Config &config() const { return config_; }

private:
    struct AccountRoute {
        Method method;
        Access access;
        AccountHandler fn;
    };
    struct WorkerRoute {
        Method method;
        std::regex pattern;
        WorkerHandler fn;
        WorkerRawHandler raw;  // set instead of fn for a raw route
        RouteAccess access;
    };
    // What the gate found before the body was read; the handler goes on from it.
    struct Admission {
        std::int64_t workspaceId = 0;
        std::int64_t generation = 1;
        WorkerClaims claims;
        std::optional<std::vector<std::int64_t>> ownResources;
        const WorkerRoute *route = nullptr;
        std::vector<std::string> params;
    };
    // Pre-routing and the handler of one request run on the same thread.
    static thread_local std::optional<Admission> t_admission;

    void install();
    Json serveAccount(AccountRequest &req);
    // A raw route's answer lands in `raw`; the returned object is then unused.
    Json serveWorker(WorkerRequest &req, std::optional<RawAnswer> &raw);
    // The shop, the token, the member's current state, the route and its
    // permission, in this order; throws the refusal.
    Admission admitWorker(const httplib::Request &http, std::int64_t now);
    // The shop's switches hold "refuse_reads": every read a permission guards is refused.
    bool refusesReads(std::int64_t workspaceId);
    void addWorkerRoute(Method method, const std::string &pattern, WorkerHandler fn, WorkerRawHandler raw);
    std::optional<Session> findSession(const httplib::Request &http, std::int64_t now);

    Db &db_;
    Config config_;
    int port_ = 0;
    std::unique_ptr<LimitedServer> http_;
    std::unique_ptr<Holds> holds_;
    std::map<std::string, AccountRoute> accountRoutes_;
    std::vector<WorkerRoute> workerRoutes_;
};

}  // namespace standin
