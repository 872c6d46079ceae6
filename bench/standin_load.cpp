// Load on the stand-in: N concurrent clients for S seconds, each looping over
// a mix of an unauthenticated page, the signed-in account document ("me"),
// Worker reads of the four roles (a staff member's own bookings, a refusal
// by the role table among them) and a rejected write; then the same with
// slow clients that send one header line every few seconds. Prints
// requests, errors (answers other than the expected status) and latency per
// run, and the stand-in's peak memory.
//
//   bench_standin_load [--clients 200] [--seconds 30] [--slow 5] [--slow-every-ms 4000] [--standin PATH]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Declared here so start() can copy the parent's environment into the child's.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Defaults for the flags parsed in main; a flag that is not given keeps its value here.
struct Options {
    int clients = 200;
    int seconds = 30;
    int slow = 5;
    int slowEveryMs = 4000;
    // The build's default binary path, replaced by --standin.
    std::string standin = RAVOSK_STANDIN_BIN;
};

// Returns 2 × bytes lowercase hex digits, one random_device draw per byte masked to its low 8
// bits; randomHex(8) gives 16 characters, randomHex(24) gives 48.
std::string randomHex(int bytes)
{
    std::random_device rd;
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        char part[3];
        // Two digits plus the terminating zero, hence the 3-byte buffer.
        std::snprintf(part, sizeof part, "%02x", unsigned(rd() & 0xff));
        out += part;
    }
    return out;
}

// The stand-in as a child process on a free port with a fresh database.
class Standin {
public:
    // Makes a temporary folder, spawns the binary with stdout on a pipe, and reads its first line
    // to learn the port. Returns false on any failure. If the spawn succeeded but no listening
    // line came, pid_ is already set, so the destructor still stops the child.
    bool start(const std::string &binary, const std::string &password)
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char folder[] = "/tmp/standin_load.XXXXXX";
        if (!::mkdtemp(folder))
            return false;
        dir_ = folder;
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, stdout becomes the pipe's write end and the read end is closed, so only
        // the parent reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string db = dir_ + "/load.db";
        // Port 0 lets the system choose a free port; the child then reports it in its listening
        // line.
        std::vector<std::string> args{binary, "--port", "0", "--db", db, "--demo-catalogue"};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child gets a fresh secret and the given password. Every parent variable starting
        // with RAVOSK_ is left out, so these two are the only RAVOSK_ settings it sees.
        std::vector<std::string> env{"RAVOSK_STANDIN_SECRET=" + randomHex(24),
                                     "RAVOSK_DEMO_PASSWORD=" + password};
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "RAVOSK_", 7) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            return false;
        }
        std::string line;
        char c = 0;
        // The listening line, or none after 30 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Reads one byte at a time until a newline, end of file, a read error or the deadline;
        // each poll waits only for the milliseconds still left.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd ready{out[0], POLLIN, 0};
            if (left <= 0 || ::poll(&ready, 1, int(left)) <= 0 || ::read(out[0], &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        ::close(out[0]);
        const std::string prefix = "listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            return false;
        port_ = std::stoi(line.substr(prefix.size()));
        return true;
    }

    // SIGTERM, then waitpid blocks until the child has exited, so the folder and its database are
    // removed only after the child is gone.
    ~Standin()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

// One kind of request the clients cycle through. A response counts as an error unless its status
// equals expect, so a refusal case that answers 200 is an error.
struct Kind {
    const char *name;
    std::string path;
    std::string bearer;
    int expect = 200;
    std::string body;  // sent as a POST when not empty
};

// Reads the VmHWM line of /proc/<pid>/status, the process's peak resident memory. stol skips the
// leading spaces and stops at " kB". Returns -1 if the line is missing, so it must be called while
// the child is still running.
long peakKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

struct Totals {
    std::vector<double> ms;  // latency of answered requests
    long errors = 0;
    std::vector<std::string> samples;  // a few error descriptions
};

// Index floor(p × n), clamped to n − 1: with 200 values, p = 0.99 picks index 198, and with one
// value it picks 0. nth_element reorders the vector, which is why run passes a copy.
double percentile(std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(at), values.end());
    return values[at];
}

// /proc/net/netstat comes in pairs of lines, names then values, with the same prefix. The TcpExt
// pair is walked in step to find ListenOverflows. Returns -1 if that counter is absent.
long listenOverflows()
{
    std::ifstream in("/proc/net/netstat");
    std::string names, values;
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("TcpExt:", 0) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "ListenOverflows")
                return std::stol(value);
    }
    return -1;
}

// A client that sends a request line and then one header line every few
// seconds, starting over whenever the server closes; counts how often it is
// cut off.
void slowClient(int port, int everyMs, const std::atomic<bool> &stop, std::atomic<long> &cutOffs)
{
    // Each pass opens one connection. If the connect fails, it waits 100 ms and retries.
    while (!stop) {
        const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(sock);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // The blank line that ends the headers is never sent, so the request never completes.
        std::string head =
            "GET /api.php?r=me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        ::send(sock, head.data(), head.size(), MSG_NOSIGNAL);
        for (int line = 0; !stop; ++line) {
            pollfd fd{sock, POLLIN, 0};
            // poll returns early on data, a close or an error, all counted as a cut-off. On a
            // timeout of everyMs, one more header line goes out.
            if (::poll(&fd, 1, everyMs) > 0) {  // an answer or a close: cut off
                ++cutOffs;
                break;
            }
            const std::string more = "X-Slow-" + std::to_string(line) + ": 1\r\n";
            if (::send(sock, more.data(), more.size(), MSG_NOSIGNAL) < 0) {
                ++cutOffs;
                break;
            }
        }
        ::close(sock);
    }
}

// Slow clients start first, so they hold connections through the whole timed window. They stop
// only after the fast clients have joined.
void run(const Options &options, int port, pid_t pid, const std::vector<Kind> &kinds, int slow)
{
    std::atomic<bool> stop{false};
    std::atomic<long> cutOffs{0};
    std::vector<std::thread> slowThreads;
    for (int i = 0; i < slow; ++i)
        slowThreads.emplace_back(slowClient, port, options.slowEveryMs, std::cref(stop), std::ref(cutOffs));

    // Each client thread writes only its own Totals, so no lock is needed. They are merged after
    // the joins.
    std::vector<Totals> totals(std::size_t(options.clients));
    std::vector<std::thread> threads;
    const long overflowsBefore = listenOverflows();
    const auto end = Clock::now() + std::chrono::seconds(options.seconds);
    for (int i = 0; i < options.clients; ++i) {
        threads.emplace_back([&, i] {
            Totals &t = totals[std::size_t(i)];
            httplib::Client client("127.0.0.1", port);
            // Every request opens a new connection.
            client.set_keep_alive(false);
            client.set_connection_timeout(15);
            client.set_read_timeout(30);
            // n starts at the client's index so clients begin at different kinds. With 11 kinds,
            // client 3 starts at "staff's bookings" and client 11 at "page".
            for (std::size_t n = std::size_t(i); Clock::now() < end; ++n) {
                const Kind &kind = kinds[n % kinds.size()];
                httplib::Headers headers;
                if (!kind.bearer.empty())
                    headers.emplace("Authorization", "Bearer " + kind.bearer);
                const auto started = Clock::now();
                // res is empty when the transport fails; then no status exists and the error text
                // is taken from res.error().
                const auto res = kind.body.empty()
                                     ? client.Get(kind.path.c_str(), headers)
                                     : client.Post(kind.path.c_str(), headers, kind.body, "application/json");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                // Only expected answers contribute latency; errors are counted without their time.
                if (res && res->status == kind.expect) {
                    t.ms.push_back(ms);
                } else {
                    ++t.errors;
                    // Three samples per client at most, merged below into five overall.
                    if (t.samples.size() < 3)
                        t.samples.push_back(std::string(kind.name) + ": " +
                                            (res ? "status " + std::to_string(res->status)
                                                 : "transport " + httplib::to_string(res.error())));
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Read after the fast clients join, so the difference covers the timed window. The counter is
    // machine-wide.
    const long overflows = listenOverflows() - overflowsBefore;
    stop = true;
    for (auto &t : slowThreads)
        t.join();

    std::vector<double> all;
    long errors = 0;
    std::vector<std::string> samples;
    for (Totals &t : totals) {
        all.insert(all.end(), t.ms.begin(), t.ms.end());
        errors += t.errors;
        for (auto &s : t.samples)
            if (samples.size() < 5)
                samples.push_back(s);
    }
    // Answered plus failed. The printed rate divides this by the configured seconds, not the
    // measured time.
    const long requests = long(all.size()) + errors;
    std::vector<double> sorted = all;
    const double p50 = percentile(sorted, 0.50);
    const double p99 = percentile(sorted, 0.99);
    const double max = sorted.empty() ? 0 : *std::max_element(sorted.begin(), sorted.end());
    std::printf("%d clients, %d s, %d slow-header clients: %ld requests (%.0f/s), %ld errors, "
                "p50 %.1f ms, p99 %.1f ms, max %.1f ms; listen overflows (whole machine) %ld; "
                "stand-in peak %ld KiB",
                options.clients, options.seconds, slow, requests,
                double(requests) / options.seconds, errors, p50, p99, max, overflows, peakKiB(pid));
    if (slow > 0)
        std::printf("; slow clients cut off %ld times", cutOffs.load());
    std::printf("\n");
    for (const auto &s : samples)
        std::printf("  error: %s\n", s.c_str());
    std::fflush(stdout);
}

}  // namespace

// Flags are read in pairs. An unknown flag skips its value, and a lone trailing flag is ignored.
int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--clients")
            options.clients = std::atoi(argv[i + 1]);
        else if (arg == "--seconds")
            options.seconds = std::atoi(argv[i + 1]);
        else if (arg == "--slow")
            options.slow = std::atoi(argv[i + 1]);
        else if (arg == "--slow-every-ms")
            options.slowEveryMs = std::atoi(argv[i + 1]);
        else if (arg == "--standin")
            options.standin = argv[i + 1];
    }
    // atoi returns 0 for text that is not a number, which fails these checks, except --slow, where
    // 0 means no slow run.
    if (options.clients < 1 || options.seconds < 1 || options.slow < 0 || options.slowEveryMs < 1) {
        std::fprintf(stderr, "usage: %s [--clients N] [--seconds S] [--slow N] [--slow-every-ms MS] [--standin PATH]\n",
                     argv[0]);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Passed to the child at start and sent at every sign-in below.
    const std::string password = randomHex(8);
    Standin standin;
    if (!standin.start(options.standin, password)) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", options.standin.c_str());
        return 1;
    }
    const int port = standin.port();

    httplib::Client setup("127.0.0.1", port);
    // A session and a Worker token of the salon for one account.
    const auto signIn = [&](const std::string &email, std::string &session, std::string &worker) {
        // Login body. The token in the reply becomes the session used as bearer for worker_token.
        const Json login = {{"email", email},         {"password", password},
                            {"device_id", "bench"},   {"device_name", "load"},
                            {"platform", "linux"},    {"app_version", "2.20.0"}};
        const auto signedIn = setup.Post("/api.php?r=login", login.dump(), "application/json");
        session = signedIn ? Json::parse(signedIn->body).value("token", "") : "";
        httplib::Headers bearer{{"Authorization", "Bearer " + session}};
        // Workspace 1, matching the /w/1/ paths of the kinds below.
        const auto issued = setup.Get("/api.php?r=worker_token&workspace_id=1", bearer);
        worker = issued ? Json::parse(issued->body).value("token", "") : "";
        return !session.empty() && !worker.empty();
    };
    // unused receives the sessions of the three other accounts; only the owner's session is used,
    // for "me".
    std::string session, worker, unused, manager, frontdesk, staff;
    if (!signIn("owner@example.com", session, worker) || !signIn("manager@example.com", unused, manager) ||
        !signIn("frontdesk@example.com", unused, frontdesk) || !signIn("staff@example.com", unused, staff)) {
        std::fprintf(stderr, "could not sign in to the stand-in\n");
        return 1;
    }

    // Status defaults to 200. Role refusals expect 403, the negative price 400, and the missing
    // token 401.
    const std::vector<Kind> kinds{
        {"page", "/register.php", {}},
        {"me", "/api.php?r=me&app_version=2.20.0", session},
        {"status", "/w/1/v1/status", worker},
        {"staff's bookings", "/w/1/v1/bookings?from=2000-01-01&to=2099-12-31", staff},
        {"staff's status", "/w/1/v1/status", staff},
        {"staff refused customers", "/w/1/v1/customers?limit=20", staff, 403},
        {"front desk customers", "/w/1/v1/customers?limit=20", frontdesk},
        {"manager refused export", "/w/1/v1/customers/export.csv", manager, 403},
        {"manager services", "/w/1/v1/services", manager},
        {"bad service", "/w/1/v1/services", worker, 400, R"({"name":"a","price":-1e308})"},
        {"no token", "/w/1/v1/customers", {}, 401},
    };
    // A run without slow clients first. The second run repeats it with them, only when --slow is
    // above 0.
    run(options, port, standin.pid(), kinds, 0);
    if (options.slow > 0)
        run(options, port, standin.pid(), kinds, options.slow);
    return 0;
}
