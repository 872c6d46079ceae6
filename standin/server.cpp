#include "server.h"

#include "holds.h"
#include "http_limits.h"
#include "text.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <functional>
#include <iostream>

namespace standin {

namespace {

constexpr std::size_t kMaxBody = kDefaultMaxBody;
// The largest body any route takes (a backup to restore); each route's own
// limit is checked before its body is read.
constexpr std::size_t kLargestBody = 60 * 1024 * 1024;
const std::regex kWorkerPath(R"(/w/(\d+)(?:/g(\d+))?(/.*)?)");
// Raw answers up to this size may be compressed on the way out.
constexpr std::size_t kCompressUpTo = 1024 * 1024;
// Far deeper than any record; counted before a tree is built, since copying
// or printing a deep tree recurses once per level.
constexpr std::size_t kMaxJsonDepth = 64;
constexpr const char *kJsonType = "application/json; charset=utf-8";

std::string dump(const Json &json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void send(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(dump(body), kJsonType);
}

Json errorBody(const std::string &code, const std::string &message,
               const Json &extra = Json::object())
{
    Json body = {{"ok", false}, {"error", code}, {"message", message}};
    for (const auto &item : extra.items())
        body[item.key()] = item.value();
    return body;
}

// Answers that httplib makes on its own (payload limit, unknown paths) still
// follow the contract, so the client never sees an empty error.
Json defaultError(int status)
{
    switch (status) {
    case 400:
        return errorBody("bad_request", "請求格式錯誤");
    case 404:
        return errorBody("not_found", "找不到這個功能");
    case 405:
        return errorBody("method_not_allowed", "不支援這個請求方式");
    case 413:
        return errorBody("too_large", "資料太大，請縮小後再試");
    default:
        if (status >= 500)
            return errorBody("server", "伺服器發生錯誤，請稍後再試");
        return errorBody("error", "發生錯誤");
    }
}

bool methodMatches(Method method, const std::string &name)
{
    switch (method) {
    case Method::Any:
        return true;
    case Method::Get:
        return name == "GET" || name == "HEAD";
    case Method::Post:
        return name == "POST";
    case Method::Put:
        return name == "PUT";
    case Method::Patch:
        return name == "PATCH";
    case Method::Delete:
        return name == "DELETE";
    }
    return false;
}

// The token after "Bearer " (scheme compared case-insensitively), or "".
std::string bearerToken(const httplib::Request &http)
{
    const std::string header = http.get_header_value("Authorization");
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size())
        return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i])
            return {};
    std::string token = header.substr(scheme.size());
    const auto first = token.find_first_not_of(' ');
    const auto last = token.find_last_not_of(' ');
    return first == std::string::npos ? std::string{} : token.substr(first, last - first + 1);
}

// Whether arrays and objects nest deeper than `limit`, counted on the bytes
// outside strings; the parser would otherwise build the whole tree first.
bool nestsDeeperThan(std::string_view json, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// The first top-level field whose text, anywhere inside it, is not plain
// text (a control character other than tab and line breaks); "" for none.
// Every write is text a person typed or a program made for people.
std::string fieldWithControl(const Json &body)
{
    const auto bad = [](const std::string &text) {
        const auto decoded = text::decode(text);
        return !decoded || text::hasControl(*decoded, true);
    };
    std::function<bool(const Json &)> holds = [&](const Json &value) {
        if (value.is_string())
            return bad(value.get_ref<const std::string &>());
        if (value.is_object()) {
            for (const auto &item : value.items())
                if (bad(item.key()) || holds(item.value()))
                    return true;
        } else if (value.is_array()) {
            for (const Json &element : value)
                if (holds(element))
                    return true;
        }
        return false;
    };
    for (const auto &item : body.items())
        if (bad(item.key()) || holds(item.value()))
            return item.key();
    return {};
}

Json parseBody(const httplib::Request &http, std::size_t limit = kMaxBody)
{
    // The connection limits already stop bodies at the limit; this is the
    // same limit for whatever reaches a route.
    if (http.body.size() > limit)
        throw ApiError(413, "too_large", "資料太大，請縮小後再試");
    if (http.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return Json::object();
    if (nestsDeeperThan(http.body, kMaxJsonDepth))
        throw ApiError(400, "bad_request", "資料的層次太深");
    Json body = Json::parse(http.body, nullptr, false);
    if (body.is_discarded())
        throw ApiError(400, "bad_request", "資料不是有效的 JSON");
    if (!body.is_object())
        throw ApiError(400, "bad_request", "資料必須是 JSON 物件");
    return body;
}

// Runs a route and writes its answer or refusal; nothing escapes to httplib.
template <class F>
void respond(httplib::Response &res, const Request &req, F &&serve)
{
    try {
        const Json out = serve();
        if (!out.is_object())
            throw std::logic_error("route answered with a non-object");
        Json body = {{"ok", true}};
        for (const auto &item : out.items())
            if (item.key() != "ok")
                body[item.key()] = item.value();
        send(res, req.status, body);
    } catch (const ApiError &e) {
        send(res, e.status, errorBody(e.code, e.what(), e.extra));
    } catch (const Json::type_error &) {
        // A field of another type than the route reads: the request's fault.
        send(res, 400, errorBody("bad_request", "資料的欄位型別不正確"));
    } catch (const std::exception &e) {
        std::cerr << "ravosk_standin: internal error: " << e.what() << std::endl;
        send(res, 500, defaultError(500));
    }
}

const char *tokenMessage(TokenProblem problem)
{
    switch (problem) {
    case TokenProblem::Missing:
        return "缺少雲端客服授權";
    case TokenProblem::Expired:
        return "雲端客服授權已過期";
    case TokenProblem::OtherWorkspace:
        return "這個授權不屬於此店家";
    case TokenProblem::BadSignature:
        return "雲端客服授權的簽章不正確";
    default:
        return "雲端客服授權格式錯誤";
    }
}

const char *tokenReason(TokenProblem problem)
{
    switch (problem) {
    case TokenProblem::Missing:
        return "missing";
    case TokenProblem::Expired:
        return "expired";
    case TokenProblem::OtherWorkspace:
        return "workspace";
    case TokenProblem::BadSignature:
        return "signature";
    default:
        return "malformed";
    }
}

std::optional<std::int64_t> parseDigits(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

[[noreturn]] void badField(const char *key)
{
    throw ApiError(400, "bad_request", std::string("欄位「") + key + "」缺少或格式錯誤",
                   {{"field", key}});
}

// Text fields hold text: valid UTF-8 without control characters (tabs and
// line breaks aside), so NUL or terminal escapes never reach the database.
std::string checkedText(const char *key, std::string value)
{
    const auto decoded = text::decode(value);
    if (!decoded)
        throw ApiError(400, "bad_request", std::string("欄位「") + key + "」不是有效的文字",
                       {{"field", key}});
    if (text::hasControl(*decoded, true))
        throw ApiError(400, "bad_request", std::string("欄位「") + key + "」不能包含控制字元",
                       {{"field", key}});
    return value;
}

// Loopback names with our port only: a page of another site whose name was
// rebound to 127.0.0.1 sends that name, and must read neither the mailbox
// nor the API.
bool loopbackHost(const httplib::Request &http, int port)
{
    if (http.get_header_value_count("Host") != 1)
        return false;
    std::string host = http.get_header_value("Host");
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    host.resize(host.size() - suffix.size());
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The route a request asked for, as holds name it: the account server's
// "r", or a Worker's path after the shop.
std::string routeName(const httplib::Request &http)
{
    if (http.path == "/api.php")
        return http.get_param_value("r");
    return http.matches.size() > 3 ? http.matches[3].str() : http.path;
}

}  // namespace

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// ---- Request

namespace {
std::optional<Json> lookup(const Request &r, const char *key)
{
    if (const auto it = r.body.find(key); it != r.body.end() && !it->is_null())
        return *it;
    if (r.http.has_param(key))
        return Json(r.http.get_param_value(key));
    return std::nullopt;
}
}  // namespace

std::string Request::text(const char *key) const
{
    const auto v = lookup(*this, key);
    if (!v || !v->is_string())
        badField(key);
    return checkedText(key, v->get<std::string>());
}

std::string Request::optText(const char *key, std::string fallback) const
{
    const auto v = lookup(*this, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        badField(key);
    return checkedText(key, v->get<std::string>());
}

std::optional<std::int64_t> Request::optId(const char *key) const
{
    const auto v = lookup(*this, key);
    if (!v || (v->is_string() && v->get_ref<const std::string &>().empty()))
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_string())
        if (const auto n = parseDigits(v->get_ref<const std::string &>()))
            return n;
    badField(key);
}

std::int64_t Request::id(const char *key) const
{
    const auto v = optId(key);
    if (!v)
        badField(key);
    return *v;
}

// ---- Server

thread_local std::optional<Server::Admission> Server::t_admission;

Server::Server(Db &db, Config config)
    : db_(db), config_(std::move(config)), http_(std::make_unique<LimitedServer>([] {
          HttpLimits limits;
          limits.maxBody = kMaxBody;  // chunked bodies; uploads carry a length
          return limits;
      }()))
{
    install();
}

Server::~Server() = default;

void Server::account(const std::string &route, Method method, Access access, AccountHandler fn)
{
    accountRoutes_[route] = AccountRoute{method, access, std::move(fn)};
}

void Server::worker(Method method, const std::string &pattern, WorkerHandler fn)
{
    addWorkerRoute(method, pattern, std::move(fn), {});
}

void Server::workerRaw(Method method, const std::string &pattern, WorkerRawHandler fn)
{
    addWorkerRoute(method, pattern, {}, std::move(fn));
}

void Server::addWorkerRoute(Method method, const std::string &pattern, WorkerHandler fn, WorkerRawHandler raw)
{
    // A route nobody decided the permission of is a mistake, not an open door.
    auto access = routeAccess(method, pattern);
    if (!access)
        throw std::logic_error("Worker route without an access row: " + pattern);
    workerRoutes_.push_back(WorkerRoute{method, std::regex(pattern), std::move(fn), std::move(raw), *access});
}

void Server::page(const std::string &path, PageHandler fn)
{
    // httplib matches paths as patterns; the dot of ".php" must be literal.
    std::string pattern;
    for (const char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    http_->Get(pattern,
               [this, fn = std::move(fn)](const httplib::Request &h, httplib::Response &res) {
                   Request req{h, db_, config_};
                   req.now = nowSeconds();
                   try {
                       const PageAnswer page = fn(req);
                       res.status = page.status;
                       res.set_header("Cache-Control", "no-store");
                       res.set_header("X-Content-Type-Options", "nosniff");
                       // Our pages need nothing but their own inline style.
                       res.set_header("Content-Security-Policy",
                                      "default-src 'none'; style-src 'unsafe-inline'");
                       res.set_content(page.body, page.contentType);
                   } catch (const ApiError &e) {
                       send(res, e.status, errorBody(e.code, e.what(), e.extra));
                   } catch (const std::exception &e) {
                       std::cerr << "ravosk_standin: internal error: " << e.what() << std::endl;
                       send(res, 500, defaultError(500));
                   }
               });
}

int Server::bind(int port)
{
    constexpr const char *host = "127.0.0.1";
    int bound = -1;
    if (port == 0)
        bound = http_->bind_to_any_port(host);
    else if (http_->bind_to_port(host, port))
        bound = port;
    if (bound <= 0)
        return -1;
    if (!http_->widenBacklog())
        std::cerr << "ravosk_standin: cannot widen the listen queue; bursts of clients may wait\n";
    port_ = bound;
    config_.baseUrl = "http://127.0.0.1:" + std::to_string(bound);
    return bound;
}

bool Server::listen()
{
    return http_->listen_after_bind();
}

void Server::enableHolds()
{
    holds_ = std::make_unique<Holds>(db_);
}

void Server::stop()
{
    if (holds_)
        holds_->stop();
    http_->stop();
}

bool Server::running() const
{
    return http_->is_running();
}

void Server::install()
{
    httplib::Server &http = *http_;
    http.set_payload_max_length(kLargestBody);
    // One request per connection (LimitedServer serves one anyway): this
    // httplib holds an idle keep-alive connection on a pool thread for
    // seconds, which starves parallel clients and delays stopping. New
    // loopback connections cost next to nothing.
    http.set_keep_alive_max_count(1);
    // httplib's default also sets SO_REUSEPORT, which lets a second stand-in
    // share a busy port silently; a busy port must be an error instead.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    // Before any route and before a body is read: the host, then for a Worker
    // path who asks for what, then the body's size against that route's limit.
    http.set_pre_routing_handler([this](const httplib::Request &h, httplib::Response &res) {
        t_admission.reset();
        const auto refuse = [&](int status, const Json &body) {
            LimitedServer::bodyLeftUnread();
            send(res, status, body);
            return httplib::Server::HandlerResponse::Handled;
        };
        if (!loopbackHost(h, port_))
            return refuse(421, errorBody("wrong_host", "這個伺服器只接受本機位址（127.0.0.1 或 localhost）"));
        std::size_t limit = kMaxBody;
        if (std::regex_match(h.path, kWorkerPath)) {
            try {
                t_admission = admitWorker(h, nowSeconds());
            } catch (const ApiError &e) {
                return refuse(e.status, errorBody(e.code, e.what(), e.extra));
            } catch (const std::exception &e) {
                std::cerr << "ravosk_standin: internal error: " << e.what() << std::endl;
                return refuse(500, defaultError(500));
            }
            limit = t_admission->route->access.maxBody;
        }
        if (h.has_header("Content-Length")) {
            const auto length = parseDigits(h.get_header_value("Content-Length"));
            if (!length || *length < 0 || std::uint64_t(*length) > limit)
                return refuse(413, defaultError(413));
        }
        LimitedServer::limitBody(limit);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto account = [this](const httplib::Request &h, httplib::Response &res) {
        AccountRequest req{{h, db_, config_}, std::nullopt};
        req.now = nowSeconds();
        respond(res, req, [&] { return serveAccount(req); });
        if (holds_)
            holds_->waitIfHeld(h.method, routeName(h));
    };
    const auto worker = [this](const httplib::Request &h, httplib::Response &res) {
        WorkerRequest req{{h, db_, config_}, 0, 1, {}, {}};
        req.now = nowSeconds();
        std::optional<RawAnswer> raw;
        respond(res, req, [&] { return serveWorker(req, raw); });
        if (raw) {
            res.status = raw->status;
            if (raw->body.size() <= kCompressUpTo) {
                res.set_content(raw->body, raw->contentType);
            } else {
                // A long list or CSV goes as it is: compressing many megabytes
                // (brotli, when the client accepts it) takes far longer than
                // sending them, past the console's time-out.
                // In place of the frame's answer set before.
                res.body.clear();
                res.headers.erase("Content-Type");
                auto body = std::make_shared<std::string>(std::move(raw->body));
                res.set_content_provider(body->size(), raw->contentType,
                                         [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                             return sink.write(body->data() + offset, length);
                                         });
            }
        }
        if (holds_)
            holds_->waitIfHeld(h.method, routeName(h));
    };
    const std::string workerPath = R"(/w/(\d+)(?:/g(\d+))?(/.*)?)";  // as kWorkerPath
    http.Get("/api.php", account).Post("/api.php", account);
    http.Get(workerPath, worker)
        .Post(workerPath, worker)
        .Put(workerPath, worker)
        .Patch(workerPath, worker)
        .Delete(workerPath, worker);

    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
            // httplib answers every request it could not read with a bare 400.
            switch (LimitedServer::currentRefusal()) {
            case Refusal::Timeout:
                send(res, 408, errorBody("timeout", "請求逾時，請再試一次"));
                return httplib::Server::HandlerResponse::Handled;
            case Refusal::HeadersTooLarge:
                send(res, 431, errorBody("headers_too_large", "請求標頭太大"));
                return httplib::Server::HandlerResponse::Handled;
            case Refusal::BodyTooLarge:
                send(res, 413, defaultError(413));
                return httplib::Server::HandlerResponse::Handled;
            case Refusal::None:
            case Refusal::Malformed:
                break;
            }
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            send(res, res.status, defaultError(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res,
                                  std::exception_ptr) { send(res, 500, defaultError(500)); });
    // Called once an answer has been written out.
    http.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        if (holds_)
            holds_->countAnswer(req.method, routeName(req));
        if (!config_.verbose)
            return;
        // Path and route only: queries and bodies may carry personal data.
        std::cerr << req.method << ' ' << req.path;
        if (req.has_param("r"))
            std::cerr << "?r=" << req.get_param_value("r");
        std::cerr << ' ' << res.status << std::endl;
    });
}

void requireOwner(const WorkerRequest &req)
{
    if (req.claims.role != "owner")
        throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
}

std::optional<Session> Server::findSession(const httplib::Request &http, std::int64_t now)
{
    const std::string token = bearerToken(http);
    if (token.empty())
        return std::nullopt;
    const std::string hash = sessionTokenHash(token);
    const auto row = db_.read([&](Tx &tx) {
        return tx.one("SELECT user_id, device_name FROM sessions "
                      "WHERE token_hash = ? AND expires_at > ?",
                      {hash, now});
    });
    if (!row)
        return std::nullopt;
    return Session{row->integer("user_id"), hash, row->text("device_name")};
}

Json Server::serveAccount(AccountRequest &req)
{
    const auto it = accountRoutes_.find(req.http.get_param_value("r"));
    if (it == accountRoutes_.end())
        throw ApiError(404, "not_found", "找不到這個功能");
    const AccountRoute &route = it->second;
    if (!methodMatches(route.method, req.http.method))
        throw ApiError(405, "method_not_allowed", "不支援這個請求方式");
    req.body = parseBody(req.http);
    if (route.access == Access::Session) {
        req.session = findSession(req.http, req.now);
        if (!req.session)
            throw ApiError(401, "session", "登入已失效，請重新登入");
    }
    return route.fn(req);
}

bool Server::refusesReads(std::int64_t workspaceId)
{
    // As a role that lost the permission while the console was open sees it;
    // the test routes themselves keep answering.
    const auto switches = db_.read([&](Tx &tx) { return tx.kvGet(workspaceId, "switches"); });
    return switches && switches->is_object() && switches->value("refuse_reads", false) == true;
}

Server::Admission Server::admitWorker(const httplib::Request &http, std::int64_t now)
{
    std::smatch m;
    if (!std::regex_match(http.path, m, kWorkerPath))
        throw ApiError(404, "not_found", "找不到這個功能");
    Admission a;
    const auto id = parseDigits(m[1].str());
    if (!id)
        throw ApiError(404, "not_found", "找不到這個店家");
    a.workspaceId = *id;
    if (m[2].matched) {
        const auto generation = parseDigits(m[2].str());
        if (!generation || *generation < 2)
            throw ApiError(404, "not_found", "找不到這個雲端客服");
        a.generation = *generation;
    }
    const std::string path = m[3].str();

    const auto [shop, switching] = db_.read([&](Tx &tx) {
        return std::pair(tx.one("SELECT status, retired_json, worker_gen FROM workspaces WHERE id = ?",
                                {a.workspaceId}),
                         tx.kvGet(a.workspaceId, "switching"));
    });
    if (!shop || shop->text("status") != "deployed")
        throw ApiError(404, "not_found", "這個店家還沒有雲端客服");
    if (const auto retired = shop->optText("retired_json")) {
        Json info = Json::parse(*retired, nullptr, false);
        if (!info.is_object())
            info = Json::object();
        // Without "gen" every Worker of the shop is retired. Undoing the
        // retirement is the one request a retired Worker still takes.
        const auto gen = info.find("gen");
        const bool applies = gen == info.end() || !gen->is_number_integer() ||
                             gen->get<std::int64_t>() == a.generation;
        const bool undo = http.method == "DELETE" && path == "/v1/migrate/retire";
        if (applies && !undo) {
            info.erase("gen");
            throw ApiError(410, "retired", "雲端客服已經搬到新的 Cloudflare 帳號", {{"retired", info}});
        }
    }
    // The current Worker, and the old one while a move is unfinished.
    const std::int64_t current = std::max<std::int64_t>(1, shop->integer("worker_gen"));
    const std::int64_t moving =
        switching && switching->is_object() ? switching->value("from_gen", std::int64_t{0}) : 0;
    if (a.generation != current && a.generation != moving)
        throw ApiError(404, "not_found", "找不到這個雲端客服");

    TokenCheck check = checkWorkerToken(bearerToken(http), config_.secret, a.workspaceId, now);
    if (check.problem != TokenProblem::None)
        throw ApiError(401, "unauthorized", tokenMessage(check.problem),
                       {{"reason", tokenReason(check.problem)}});
    a.claims = std::move(check.claims);

    // A token speaks for the member as it was when issued: one removed,
    // disabled or given another role since must fetch a new one (which the
    // account server then refuses or issues with the new rights).
    const auto member = db_.read([&](Tx &tx) {
        return tx.one("SELECT m.role, m.resource_ids, m.status, u.state FROM members m "
                      "JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? AND m.user_id = ?",
                      {a.workspaceId, a.claims.userId});
    });
    if (!member || member->text("status") != "active" || member->text("state") != "active")
        throw ApiError(401, "unauthorized", "你已不是這個店家的成員，請重新登入",
                       {{"reason", "member"}});
    std::vector<std::int64_t> resources;
    if (const Json ids = Json::parse(member->text("resource_ids"), nullptr, false); ids.is_array())
        for (const Json &rid : ids)
            if (rid.is_number_integer())
                resources.push_back(rid.get<std::int64_t>());
    std::vector<std::int64_t> claimed = a.claims.resourceIds;
    std::sort(resources.begin(), resources.end());
    std::sort(claimed.begin(), claimed.end());
    if (member->text("role") != a.claims.role || resources != claimed)
        throw ApiError(401, "unauthorized", "你在這個店家的權限已變更，請重新整理", {{"reason", "role"}});

    bool otherMethod = false;
    for (const WorkerRoute &route : workerRoutes_) {
        std::smatch match;
        if (!std::regex_match(path, match, route.pattern))
            continue;
        if (!methodMatches(route.method, http.method)) {
            otherMethod = true;
            continue;
        }
        if (!roleAdmitted(a.claims.role, route.access.permissions))
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        if (http.method == "GET" && !route.access.permissions.empty() && path.rfind("/v1/test/", 0) != 0
            && refusesReads(a.workspaceId))
            throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
        for (std::size_t i = 1; i < match.size(); ++i)
            a.params.push_back(match[i].str());
        if (!roleHolds(a.claims.role, "bookings.all"))
            a.ownResources = std::move(resources);
        a.route = &route;
        return a;
    }
    if (otherMethod)
        throw ApiError(405, "method_not_allowed", "不支援這個請求方式");
    throw ApiError(404, "not_found", "找不到這個功能");
}

Json Server::serveWorker(WorkerRequest &req, std::optional<RawAnswer> &raw)
{
    // Admitted before the body was read; taken once.
    std::optional<Admission> admitted = std::move(t_admission);
    t_admission.reset();
    if (!admitted)
        admitted = admitWorker(req.http, req.now);
    req.workspaceId = admitted->workspaceId;
    req.generation = admitted->generation;
    req.claims = std::move(admitted->claims);
    req.ownResources = std::move(admitted->ownResources);
    req.params = std::move(admitted->params);
    const WorkerRoute &route = *admitted->route;

    // Uploads (pictures, documents) arrive as they are; routes read req.http.body.
    const std::string type = req.http.get_header_value("Content-Type");
    if (type.empty() || type.rfind("application/json", 0) == 0) {
        req.body = parseBody(req.http, route.access.maxBody);
        // A backup goes back as the Worker wrote it: a move must lose nothing.
        if (!route.access.ownDocument) {
            if (const std::string field = fieldWithControl(req.body); !field.empty())
                throw ApiError(400, "bad_request", "欄位「" + field + "」不能包含控制字元", {{"field", field}});
        }
    }
    else if (req.http.body.size() > route.access.maxBody)
        throw ApiError(413, "too_large", "資料太大，請縮小後再試");
    if (route.raw) {
        raw = route.raw(req);
        return Json::object();
    }
    return route.fn(req);
}

}  // namespace standin
