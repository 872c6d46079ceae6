// Worker routes for the console's client tests, served only with --test-routes:
// an echo of what arrived, bytes and text, and the odd replies a real Worker
// or the network in front of it may give.
#include "crypto.h"
#include "server.h"
#include "routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace standin {

namespace {

constexpr std::int64_t kDefaultSlowMs = 3000;
constexpr std::int64_t kMaxSlowMs = 10000;

// Method, path, query, headers and body as the frame received them.
Json echo(WorkerRequest &req)
{
    const httplib::Request &h = req.http;
    Json query = Json::object();
    for (const auto &[key, value] : h.params)
        query[key] = value;
    const auto header = [&](const char *name) -> Json {
        return h.has_header(name) ? Json(h.get_header_value(name)) : Json(nullptr);
    };
    const std::string type = h.get_header_value("Content-Type");
    const bool json = type.empty() || type.rfind("application/json", 0) == 0;
    return {
        {"method", h.method},
        // The path after "/w/<id>" (and a Worker generation): the last group.
        {"path", h.matches.size() > 2 ? h.matches[h.matches.size() - 1].str() : h.path},
        {"query", query},
        {"content_type", header("Content-Type")},
        {"accept", header("Accept")},
        {"x_file_name", header("X-File-Name")},
        {"x_title", header("X-Title")},
        {"body", json ? Json(req.body) : Json(nullptr)},
        {"body_hex", crypto::toHex(h.body)},
        {"role", req.claims.role},
    };
}

RawAnswer bytes(WorkerRequest &)
{
    return {std::string("\x89PNG\r\n\x1a\n\0\xff\x10", 11), "image/png"};
}

RawAnswer missingBytes(WorkerRequest &)
{
    // Not the JSON frame on purpose: a 404 is "no picture" whatever it says.
    return {"<html><body>not here</body></html>", "text/html", 404};
}

RawAnswer plainText(WorkerRequest &)
{
    return {"\xEF\xBB\xBF名稱,電話\r\n王小明,0912-345-678\r\n", "text/csv; charset=utf-8"};
}

RawAnswer reply(WorkerRequest &req)
{
    const std::string &name = req.params.at(0);
    const std::string html = "<!doctype html><title>Bad gateway</title><p>upstream</p>";
    if (name == "html")
        return {html, "text/html", 200};
    if (name == "html_400")
        return {html, "text/html", 400};
    if (name == "html_502")
        return {html, "text/html", 502};
    if (name == "text_500")
        return {"Internal Server Error", "text/plain", 500};
    if (name == "empty")
        return {"", "application/json", 200};
    if (name == "list")
        return {R"([{"ok":true}])", "application/json", 200};
    if (name == "bare_refusal")
        return {R"({"ok":false})", "application/json", 400};
    if (name == "ok_text")
        return {R"({"ok":"true","value":1})", "application/json", 200};
    if (name == "ok_created")
        return {R"({"ok":true,"id":7})", "application/json", 201};
    if (name == "db_500")
        return {R"({"ok":false,"error":"db"})", "application/json", 500};
    if (name == "error_number")
        return {R"({"ok":false,"error":42,"message":"x"})", "application/json", 400};
    if (name == "forbidden")
        return {R"({"ok":false,"error":"forbidden","message":"你的帳號沒有這個權限"})",
                "application/json", 403};
    if (name == "retired")
        return {R"({"ok":false,"error":"retired","message":"雲端客服已經搬家"})",
                "application/json", 410};
    if (name == "bad_utf8")
        return {"ok \xff\xfe", "text/plain", 200};
    throw ApiError(404, "not_found", "找不到這個測試回應");
}

// Answers after "ms" milliseconds (default 3 s, at most 10 s).
Json slow(WorkerRequest &req)
{
    const std::int64_t ms = std::clamp<std::int64_t>(req.optId("ms").value_or(kDefaultSlowMs), 0,
                                                     kMaxSlowMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return {{"slept_ms", ms}};
}

}  // namespace

void addWorkerTestRoutes(Server &server)
{
    server.worker(Method::Any, "/v1/test/echo(/.*)?", echo);
    server.workerRaw(Method::Get, "/v1/test/bytes", bytes);
    server.workerRaw(Method::Get, "/v1/test/bytes/missing", missingBytes);
    server.workerRaw(Method::Get, "/v1/test/text", plainText);
    server.workerRaw(Method::Any, "/v1/test/reply/([a-z0-9_]+)", reply);
    server.worker(Method::Any, "/v1/test/slow", slow);
}

}  // namespace standin
