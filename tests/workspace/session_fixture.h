#pragma once

#include "core/auth_controller.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "fake_secure_storage.h"

#include <ravosk/messenger.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace core {
class Clock;
class TestClock;
}

namespace testsupport {

// A session controller on an in-memory secure storage, for tests that need
// someone signed in against the stand-in or a canned account server.
class Session
{
public:
    Session(const QString &accountServer, core::Clock *clock);
    ~Session();

    core::AuthController &auth() { return *m_auth; }

    // Starts the controller (with a stored session token when given); empty on
    // success, else what went wrong.
    QString start(const QString &storedToken = {});
    // Starts and signs in with e-mail and password.
    QString signIn(const QString &email, const QString &password);
    QString select(const QString &workspaceId);

    FakeSecureStorage storage;

private:
    std::unique_ptr<ravosk::Messenger> m_messenger;
    std::unique_ptr<core::AuthController> m_auth;
};

// Someone signed in with a shop chosen and its workspace loaded, with a
// Worker client for that shop.
struct Member {
    std::unique_ptr<Session> session;
    std::unique_ptr<core::WorkspaceController> controller;
    std::unique_ptr<core::WorkerApi> api;
    void reset()
    {
        api.reset();
        controller.reset();
        session.reset();
    }
};

// Signs in on the account server and loads the shop; stops the test run
// when any step fails, as nothing after it could pass.
Member signInMember(const QString &accountServer, const QString &email, const QString &password,
                    const QString &workspaceId = QStringLiteral("1"));

// A GET as the browser would send it (the stand-in's grant page); the HTTP
// status, or 0.
int browserGet(const QString &address);

// Moves the test clock from one due timer to the next, letting answers
// arrive in between, until pred holds; false after limitMs of real time.
bool runUntil(core::TestClock &clock, const std::function<bool()> &pred, int limitMs = 30000);

// The account server's "me" answer for the demo owner belonging to no
// listed shop.
QJsonObject meWithoutShops();

} // namespace testsupport
