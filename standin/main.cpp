// ravosk_standin: local stand-in of the account server and the shops' Workers.
#include "db.h"
#include "routes/routes.h"
#include "server.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace {

// Shorter secrets are refused by parse, whether they come from the option or from the environment.
constexpr std::size_t kMinSecretLength = 16;

constexpr const char *kUsage =
    "usage: ravosk_standin --db FILE [--port PORT] [--secret S] [--demo-password P]\n"
    "                      [--min-version V] [--latest-version V] [--verbose] [--test-routes]\n"
    "                      [--demo-events SECONDS] [--template FILE]\n"
    "                      [--demo-outdated] [--demo-catalogue] [--worker-reports V]\n"
    "  --port 0 picks a free port; the default is 8787. Binds 127.0.0.1 only.\n"
    "  The secret signs Worker tokens: --secret or RAVOSK_STANDIN_SECRET (at least 16 "
    "characters).\n"
    "  The demo password is set for the seeded users of a new database:\n"
    "  --demo-password or RAVOSK_DEMO_PASSWORD. Prefer the environment: options show in ps.\n"
    "  --min-version (RAVOSK_STANDIN_MIN_VERSION) is the oldest app version the account\n"
    "  server accepts, default 2.0.0; --latest-version (RAVOSK_STANDIN_LATEST_VERSION) the\n"
    "  newest one offered, default 2.20.0.\n"
    "  --test-routes adds the Worker routes under /v1/test/ that the client tests use.\n"
    "  --demo-events N raises an event in every deployed shop every N seconds (demos).\n"
    "  --demo-outdated (RAVOSK_STANDIN_DEMO_OUTDATED=1) puts owner@example.com's deployed\n"
    "  shop one minor version behind the latest Worker on every start, to show the update.\n"
    "  --worker-reports V (RAVOSK_STANDIN_WORKER_REPORTS) makes owner@example.com's deployed\n"
    "  shop's Worker report version V (\"none\": no version) on every start while the\n"
    "  account server lists it as current, so the pages' own version notices show.\n"
    "  --demo-catalogue adds the salon's further demo services, members and rich\n"
    "                   menus once (scripts/demo).\n"
    "  --template FILE: a new database starts as a copy of FILE, a demo database seeded\n"
    "                   earlier the same day by this same program, its times moved on\n"
    "                   and the demo password set anew; a missing or unusable FILE is\n"
    "                   seeded and written again by one stand-in while others starting\n"
    "                   then wait for it (the tests' fast start).\n";

// Filled by parse; an empty string or zero means the setting was not given.
struct Options {
    std::string db;
    int port = 8787;
    std::string secret;
    std::string demoPassword;
    std::string minVersion;
    std::string latestVersion;
    bool verbose = false;
    bool testRoutes = false;
    int demoEvents = 0;  // seconds between demo events; 0: none
    bool demoOutdated = false;
    bool demoCatalogue = false;
    std::string workerReports;  // "": as recorded
    std::string seedTemplate;  // "": seed every new database
};

// What a template holds and how a copy is brought to its start (the times
// moved on); a change to either makes older templates useless.
constexpr int kTemplateFormat = 1;
// The demo's booking book is laid out around the day it was seeded (today's
// page, the days off, the special hours), in the shops' time zone.
constexpr std::int64_t kShopZone = 8 * 3600;

// Exit code 2 keeps usage mistakes apart from runtime failures, which return 1.
int usageError(const std::string &message)
{
    std::cerr << "ravosk_standin: " << message << '\n' << kUsage;
    return 2;
}

// An unset variable and an empty one both give an empty string.
std::string fromEnv(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Returns the exit code when the program should stop here.
std::optional<int> parse(int argc, char **argv, Options &options)
{
    std::map<std::string, std::string> values;
    // Flags take no value; every other option takes "--name=value" or the next argument, and a
    // repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--test-routes") {
            options.testRoutes = true;
            continue;
        }
        if (arg == "--demo-outdated") {
            options.demoOutdated = true;
            continue;
        }
        if (arg == "--demo-catalogue") {
            options.demoCatalogue = true;
            continue;
        }
        std::string value;
        // A value-taking option given last without '=' has nothing to take and is reported as
        // missing its value.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return usageError("missing value for " + arg);
        }
        // Checked after the split, so "--bogus=1" is reported by its name alone.
        if (arg != "--db" && arg != "--port" && arg != "--secret" && arg != "--demo-password" &&
            arg != "--min-version" && arg != "--latest-version" && arg != "--demo-events" &&
            arg != "--template" && arg != "--worker-reports")
            return usageError("unknown option " + arg);
        values[arg] = value;
    }
    // The environment can only switch this on; it never turns off the flag.
    if (fromEnv("RAVOSK_STANDIN_DEMO_OUTDATED") == "1")
        options.demoOutdated = true;
    options.db = values["--db"];
    options.seedTemplate = values["--template"];
    if (options.db.empty())
        return usageError("--db FILE is required");
    if (const auto it = values.find("--port"); it != values.end()) {
        const std::string &text = it->second;
        // The end-pointer check rejects trailing text such as "80x", an empty value fails to
        // parse, and "-1" parses but fails the range test.
        const auto [ptr, ec] =
            std::from_chars(text.data(), text.data() + text.size(), options.port);
        if (ec != std::errc{} || ptr != text.data() + text.size() || options.port < 0 ||
            options.port > 65535)
            return usageError("--port needs a number from 0 to 65535");
    }
    if (const auto it = values.find("--demo-events"); it != values.end()) {
        const std::string &text = it->second;
        const auto [ptr, ec] =
            std::from_chars(text.data(), text.data() + text.size(), options.demoEvents);
        if (ec != std::errc{} || ptr != text.data() + text.size() || options.demoEvents < 1 ||
            options.demoEvents > 86400)
            return usageError("--demo-events needs a number of seconds from 1 to 86400");
    }
    // For each of these settings, a command-line value wins over the environment variable.
    options.secret =
        values.count("--secret") ? values["--secret"] : fromEnv("RAVOSK_STANDIN_SECRET");
    options.demoPassword = values.count("--demo-password") ? values["--demo-password"]
                                                           : fromEnv("RAVOSK_DEMO_PASSWORD");
    options.minVersion = values.count("--min-version") ? values["--min-version"]
                                                       : fromEnv("RAVOSK_STANDIN_MIN_VERSION");
    options.latestVersion = values.count("--latest-version")
                                ? values["--latest-version"]
                                : fromEnv("RAVOSK_STANDIN_LATEST_VERSION");
    options.workerReports = values.count("--worker-reports") ? values["--worker-reports"]
                                                             : fromEnv("RAVOSK_STANDIN_WORKER_REPORTS");
    static const std::regex version("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}");
    for (const std::string *v : {&options.minVersion, &options.latestVersion})
        if (!v->empty() && !std::regex_match(*v, version))
            return usageError("a version is written like 2.20.0, not " + *v);
    if (!options.workerReports.empty() && options.workerReports != "none"
        && !std::regex_match(options.workerReports, version))
        return usageError("--worker-reports takes a version like 0.8.4 or none, not " + options.workerReports);
    if (options.secret.empty())
        return usageError("no secret: pass --secret or set RAVOSK_STANDIN_SECRET");
    if (options.secret.size() < kMinSecretLength)
        return usageError("the secret must have at least 16 characters");
    return std::nullopt;
}

// This program's identity (its file: device, inode, size, time), with the
// template format: a template is for the stand-in that seeded it.
std::string templateKey()
{
    // Empty when the executable cannot be stat'ed, which turns templates off in startFromTemplate;
    // rebuilding or replacing the binary changes its inode, size or time, so its older templates
    // stop matching.
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0)
        return {};
    return std::to_string(kTemplateFormat) + ' ' + std::to_string(self.st_dev) + ':' +
           std::to_string(self.st_ino) + ' ' + std::to_string(self.st_size) + ' ' +
           std::to_string(self.st_mtim.tv_sec) + '.' + std::to_string(self.st_mtim.tv_nsec);
}

std::int64_t shopDay(std::int64_t at)
{
    // Whole days in UTC+8: at = 57600 (16:00 UTC on day 0) gives (57600 + 28800) / 86400 = 1,
    // already the next shop day.
    return (at + kShopZone) / 86400;
}

// When the template was seeded, if it is one this program can copy today.
std::optional<std::int64_t> usableTemplate(const std::string &path, const std::string &key)
{
    sqlite3 *db = nullptr;
    std::optional<std::int64_t> seededAt;
    // sqlite3_open_v2 can leave a handle even when opening fails, so sqlite3_close below runs
    // either way.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to five seconds on another connection's lock instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *statement = nullptr;
        const char *sql = "SELECT (SELECT value FROM meta WHERE name = 'template_key'), "
                          "(SELECT value FROM meta WHERE name = 'seeded_at')";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto *stored = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            // The stored key must equal this program's key exactly, and the seeding time must be
            // present, or no time is returned.
            if (stored && stored == key && sqlite3_column_type(statement, 1) != SQLITE_NULL)
                seededAt = sqlite3_column_int64(statement, 1);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    const std::int64_t now = standin::nowSeconds();
    // A seeding time in the future or on another shop day rejects the template, because its
    // booking book is laid out around the day it was seeded.
    if (seededAt && (*seededAt > now || shopDay(*seededAt) != shopDay(now)))
        return std::nullopt;
    return seededAt;
}

// Copies a usable template to a database that does not exist yet; the
// template's seeding time, or none (the database is seeded instead).
std::optional<std::int64_t> copyTemplate(const std::string &from, const std::string &to,
                                         const std::string &key)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Never overwrites an existing database; the error_code overloads of exists report false
    // instead of throwing.
    if (from.empty() || key.empty() || fs::exists(to, error) || !fs::exists(from, error))
        return std::nullopt;
    const auto seededAt = usableTemplate(from, key);
    if (!seededAt)
        return std::nullopt;
    // A partial copy is removed so the next start does not take it for an existing database.
    if (!fs::copy_file(from, to, error)) {
        fs::remove(to, error);
        return std::nullopt;
    }
    return seededAt;
}

// One stand-in seeds a missing or outdated template while the others
// starting then wait for it (a lock on a file beside it, given up by the
// system when its holder dies), then copy what it wrote.
class TemplateLock {
public:
    // The lock file is created with mode 0600 if absent; O_CLOEXEC keeps the descriptor out of
    // child processes.
    explicit TemplateLock(const std::string &path)
        : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            return;
        // The non-blocking try only decides whether to print the waiting notice; then it blocks,
        // retrying when a signal interrupts the wait.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            std::cerr << "ravosk_standin: waiting for another stand-in to seed the template\n";
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~TemplateLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Not copyable, so only one object ever closes the descriptor.
    TemplateLock(const TemplateLock &) = delete;
    TemplateLock &operator=(const TemplateLock &) = delete;

private:
    int fd_;
};

// A new database from a usable template, waiting for one being seeded by
// another stand-in; none: this one seeds, holding `lock` when it is the one
// to write the template.
std::optional<std::int64_t> startFromTemplate(const Options &options, const std::string &key,
                                              std::optional<TemplateLock> &lock)
{
    // Without a template path, a demo password or a key the caller seeds normally; the password is
    // needed because a copy gets it set anew.
    if (options.seedTemplate.empty() || options.demoPassword.empty() || key.empty())
        return std::nullopt;
    // Fast path without the lock when a usable template is already there.
    if (const auto seededAt = copyTemplate(options.seedTemplate, options.db, key))
        return seededAt;
    lock.emplace(options.seedTemplate + ".lock");
    const auto seededAt = copyTemplate(options.seedTemplate, options.db, key);
    // Copied, so there is nothing to seed and the lock is released at once; after a failed copy it
    // stays in `lock` and the caller must seed and write the template before releasing it.
    if (seededAt)
        lock.reset();
    return seededAt;
}

// Names the stand-in a template is for in the file (left in its own
// journal mode: copies of it are opened by their stand-ins).
bool markTemplate(const std::string &path, const std::string &key)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Each step runs only if the one before succeeded; finalize and close then run whatever
    // failed, and a failing close also makes the result false.
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(name, value) VALUES('template_key', ?)", -1,
                                 &statement, nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok;
}

// Writes the template beside its final name and moves it there at once, so
// a stand-in starting meanwhile copies a whole file or none.
void writeTemplate(standin::Db &db, const std::string &to, const std::string &key)
{
    namespace fs = std::filesystem;
    // The pid suffix keeps partial files of different processes apart; renaming within the same
    // directory replaces the target in one step.
    const std::string part = to + ".part" + std::to_string(::getpid());
    std::error_code error;
    fs::remove(part, error);
    try {
        db.copyTo(part);
        if (!markTemplate(part, key))
            throw std::runtime_error("cannot name its stand-in in " + part);
        // Rename errors land in `error` instead of throwing; the partial file is then removed
        // below.
        fs::rename(part, to, error);
    } catch (const std::exception &e) {
        std::cerr << "ravosk_standin: cannot write the template: " << e.what() << '\n';
    }
    // After a successful rename the partial name no longer exists, so this only cleans up after a
    // failure.
    fs::remove(part, error);
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (const auto exit = parse(argc, argv, options))
        return *exit;

    // Signals go to one waiting thread, so stopping is not done in a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread exists, so every later thread inherits the mask and SIGINT or
    // SIGTERM reach only the sigwait below instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        std::optional<TemplateLock> seeding;
        const std::string key = templateKey();
        const std::optional<std::int64_t> copiedFrom = startFromTemplate(options, key, seeding);
        const bool copied = copiedFrom.has_value();
        standin::Db db(options.db);
        // A database without seeded_at has never been seeded, which includes a file just created
        // by opening it.
        const bool empty = db.read([](standin::Tx &tx) { return !tx.meta("seeded_at"); });
        if (empty && options.demoPassword.empty())
            return usageError("a new database needs the demo password: pass "
                              "--demo-password or set RAVOSK_DEMO_PASSWORD");
        // The result of whichever branch ran; seeding a new database always counts as complete.
        const bool complete = db.write([&](standin::Tx &tx) {
            if (copied) {
                // Moves the template's times from its seeding to now, then replaces the template's
                // demo password with this start's one.
                standin::moveDemoTimes(tx, *copiedFrom, standin::nowSeconds());
                return standin::setDemoPassword(tx, options.demoPassword);
            }
            if (!empty)
                return standin::addMissingDemoUsers(tx, options.demoPassword, standin::nowSeconds());
            standin::seedDemo(tx, options.demoPassword, standin::nowSeconds());
            return true;
        });
        // Only a freshly seeded database becomes the template, and only while holding the lock; a
        // copied database is never empty, so it is not written back.
        if (empty && seeding)
            writeTemplate(db, options.seedTemplate, key);
        seeding.reset();
        // These run on every start, whether the database was copied, seeded or already there, each
        // in its own transaction.
        db.write([](standin::Tx &tx) { standin::keepBookingBookCurrent(tx, standin::nowSeconds()); });
        db.write([](standin::Tx &tx) { standin::keepBroadcastsCurrent(tx, standin::nowSeconds()); });
        if (options.demoOutdated)
            db.write([](standin::Tx &tx) { standin::putDemoShopBehind(tx); });
        db.write([&](standin::Tx &tx) {
            standin::reportDemoWorkerVersion(tx, options.workerReports, standin::nowSeconds());
        });
        if (options.demoCatalogue)
            db.write([](standin::Tx &tx) {
                standin::addDemoCatalogue(tx, standin::nowSeconds());
                standin::addDemoMembers(tx, standin::nowSeconds());
                standin::addRichMenuDemo(tx, standin::nowSeconds());
                standin::addRichMenuDraftDemo(tx, standin::nowSeconds());
            });
        if (!complete)
            std::cerr << "ravosk_standin: some demo users are missing; pass the demo password "
                         "to add them\n";

        standin::Config config{
            options.secret, {}, options.verbose, options.minVersion, options.latestVersion};
        standin::Server server(db, std::move(config));
        standin::addRoutes(server, options.testRoutes);
        // A negative result means the port could not be bound; the program exits with 1.
        if (server.bind(options.port) < 0) {
            std::cerr << "ravosk_standin: cannot listen on 127.0.0.1:" << options.port << '\n';
            return 1;
        }

        // Set once listen returns; both helper threads loop until they see it.
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            int signal = 0;
            // Returns on a real stop signal or on the SIGTERM that main sends after listen has
            // returned.
            sigwait(&stopSignals, &signal);
            // A signal right after start may come before listen(); stop() needs it running.
            while (!done) {
                // Polls every 5 ms until the server is listening; if `done` is set first there is
                // nothing left to stop.
                if (server.running()) {
                    server.stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

        // Demo activity while the console runs: events in the feeds, rising counts.
        std::thread events;
        if (options.demoEvents > 0) {
            events = std::thread([&] {
                std::int64_t round = 0;
                // The first event comes one full interval after start.
                auto next = std::chrono::steady_clock::now() + std::chrono::seconds(options.demoEvents);
                while (!done) {
                    // Short sleeps let the thread notice `done` within about 100 ms instead of
                    // sleeping through a whole interval.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (std::chrono::steady_clock::now() < next)
                        continue;
                    // The schedule counts from the start, not from when the last event finished:
                    // with 5 seconds, events fall at 5, 10, 15 s; after a stall the missed rounds
                    // fire on successive 100 ms ticks until it catches up.
                    next += std::chrono::seconds(options.demoEvents);
                    // A failed write is reported and the loop keeps going.
                    try {
                        db.write([&](standin::Tx &tx) {
                            // round counts from 0 and grows by one for each raised event.
                            standin::raiseDemoEvents(tx, round++, standin::nowSeconds());
                            return true;
                        });
                    } catch (const std::exception &e) {
                        std::cerr << "ravosk_standin: demo events: " << e.what() << '\n';
                    }
                }
            });
        }

        std::cout << "listening on " << server.config().baseUrl << std::endl;
        // Blocks until stop() is called or listening fails.
        const bool ok = server.listen();
        done = true;
        // The events thread is joined while the database it writes to still exists.
        if (events.joinable())
            events.join();
        // SIGTERM is still blocked here, so it is delivered to the waiter's sigwait rather than
        // ending the process.
        pthread_kill(waiter.native_handle(), SIGTERM);  // wakes it when no signal came
        waiter.join();
        return ok ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << "ravosk_standin: " << e.what() << '\n';
        return 1;
    }
}
