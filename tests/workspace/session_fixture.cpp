/*
 * Builds signed-in sessions for tests. A Session installs its in-memory secure storage into a
 * Messenger and builds an AuthController over that messenger. Each of its steps (start, signIn,
 * select) calls the controller, then spins the Qt event loop until the completion callback fires
 * or 20 s of real time pass. Each step returns an empty string on success and a short message
 * otherwise. signInMember chains those steps, loads the workspace and attaches a WorkerApi, ending
 * the run on any failure; the free helpers serve tests that drive a test clock or a canned account
 * server.
 */
#include "session_fixture.h"

#include "core/clock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {
// Upper bound, in real milliseconds, on each event-loop wait below; a step that has not called
// back by then counts as failed.
constexpr int kWaitMs = 20000;
}

Session::Session(const QString &accountServer, core::Clock *clock)
    : m_messenger(std::make_unique<ravosk::Messenger>())
{
    // The storage goes into the messenger before the AuthController is built on it, so a token put
    // into storage by start() is there when the controller starts. clock may be null, as
    // signInMember passes.
    storage.install(*m_messenger);
    core::AuthController::Options options;
    options.accountServer = accountServer;
    options.clock = clock;
    // Version and host name are fixed lambdas rather than values read from the running system.
    options.packageVersion = []() -> std::optional<QString> { return u"2.20.0"_s; };
    options.hostName = [] { return u"desk.local"_s; };
    m_auth = std::make_unique<core::AuthController>(m_messenger.get(), options);
}

Session::~Session()
{
    // The controller was given a raw pointer to the messenger, so it is destroyed first.
    m_auth.reset();
    m_messenger.reset();
}

QString Session::start(const QString &storedToken)
{
    // An empty token leaves storage as it is, so the controller starts with whatever token was
    // already stored, or none.
    if (!storedToken.isEmpty())
        storage.values.insert(u"ravosk.token"_s, storedToken);
    // Shared with the callback: one that comes after the wait gave up must
    // not write into this finished frame.
    auto done = std::make_shared<bool>(false);
    m_auth->start(nullptr, [done] { *done = true; });
    // qWaitFor keeps processing events, so network replies and timers run while waiting.
    if (!QTest::qWaitFor([&] { return *done; }, kWaitMs))
        return u"start did not finish"_s;
    return {};
}

QString Session::signIn(const QString &email, const QString &password)
{
    // Signing in always starts the controller first without a token; a start failure is returned
    // as is and login is never sent.
    if (const QString error = start(); !error.isEmpty())
        return error;
    // The flag and the error live in one shared object so a callback arriving after a timeout
    // still writes to valid memory.
    struct Answer {
        bool done = false;
        std::optional<QString> error;
    };
    auto answer = std::make_shared<Answer>();
    m_auth->login(email, password, nullptr, [answer](const std::optional<QString> &e) {
        answer->error = e;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, kWaitMs))
        return u"sign-in did not finish"_s;
    // A callback with no error maps to the empty string that callers read as success.
    return answer->error.value_or(QString());
}

QString Session::select(const QString &workspaceId)
{
    auto done = std::make_shared<bool>(false);
    m_auth->selectWorkspace(workspaceId, nullptr, [done] { *done = true; });
    if (!QTest::qWaitFor([&] { return *done; }, kWaitMs))
        return u"choosing the shop did not finish"_s;
    // A finished call is not enough: the controller's workspace id must now equal the one asked
    // for.
    return m_auth->workspaceIdParam() == workspaceId ? QString() : u"the shop is not chosen"_s;
}

Member signInMember(const QString &accountServer, const QString &email, const QString &password,
                    const QString &workspaceId)
{
    Member m;
    m.session = std::make_unique<Session>(accountServer, nullptr);
    // qFatal does not return, so it ends the whole test run, not just the current test.
    if (const QString e = m.session->signIn(email, password); !e.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(e));
    if (const QString e = m.session->select(workspaceId); !e.isEmpty())
        qFatal("choosing the shop failed: %s", qPrintable(e));
    // The controller reads auth through a pointer into m.session; returning the Member moves only
    // the unique_ptrs, so the pointee stays put.
    m.controller = std::make_unique<core::WorkspaceController>(&m.session->auth());
    bool loaded = false;
    m.controller->load(nullptr, [&] { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs) || !m.controller->workspace())
        qFatal("the workspace did not load");
    m.api = std::make_unique<core::WorkerApi>(m.controller.get());
    return m;
}

int browserGet(const QString &address)
{
    QNetworkAccessManager http;
    QNetworkReply *reply = http.get(QNetworkRequest(QUrl(address)));
    // On timeout 0 is returned; 0 also comes back when the reply carries no HTTP status, such as
    // on a connection failure.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kWaitMs))
        return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

bool runUntil(core::TestClock &clock, const std::function<bool()> &pred, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // pred is checked before the limit, so a pred already true returns true at once.
    while (!pred()) {
        // limitMs counts real time, not clock time.
        if (elapsed.elapsed() > limitMs)
            return false;
        // nextDueMs is -1 with nothing pending. Otherwise the clock jumps straight to that timer,
        // and the loop waits 2 ms of real time so replies it set off can land, or 10 ms when no
        // timer is pending so network answers can arrive.
        const qint64 due = clock.nextDueMs();
        if (due >= 0)
            clock.advanceMs(due);
        QTest::qWait(due >= 0 ? 2 : 10);
    }
    return true;
}

QJsonObject meWithoutShops()
{
    // min_version 2.0.0 is below the 2.20.0 the Session reports as its package version.
    return {
        {u"ok"_s, true},
        {u"entitled"_s, true},
        {u"state"_s, u"active"_s},
        {u"user"_s, QJsonObject{{u"email"_s, u"owner@example.com"_s}, {u"name"_s, u"林美玲"_s}}},
        {u"app"_s, QJsonObject{{u"min_version"_s, u"2.0.0"_s}, {u"latest_version_windows"_s, u"2.20.0"_s}}},
        {u"workspaces"_s, QJsonArray()},
    };
}

} // namespace testsupport
