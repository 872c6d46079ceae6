// A session controller wired to a canned account server, an in-memory
// secure storage and a fake browser, for driving the start screens.
#pragma once

#include "canned_http_server.h"
#include "core/auth_controller.h"
#include "core/clock.h"
#include "fake_secure_storage.h"

#include <ravosk/messenger.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace screentest {

using testsupport::CannedHttpServer;
using Response = CannedHttpServer::Response;

inline const QString kOwnerEmail = QStringLiteral("owner@example.com");

QByteArray toBytes(const QJsonObject &object);
Response ok(const QJsonObject &object);

// An account document as the account server sends it, with overrides.
QJsonObject accountDoc(const QJsonObject &overrides = {});
QJsonObject workspace(const QString &id, const QString &shop, const QString &role,
                      const QString &ownerName = {});

class Harness
{
public:
    Harness();
    ~Harness();

    // The controller, on the canned server unless another address is given;
    // with a stored session when withToken.
    core::AuthController &make(bool withToken, const QString &accountServer = {});
    // Starts the controller and waits for its first decision.
    bool start();
    bool checkAndWait();
    // Lets the answers already on their way through the messenger (the
    // browser's, the storage's) arrive: a call sent now is answered behind them.
    bool flushMessenger();

    void serve(const QString &route, const Response &response) { replies.insert(route, response); }
    QList<CannedHttpServer::Request> sent(const QString &route) const;

    std::unique_ptr<ravosk::Messenger> messenger;
    testsupport::FakeSecureStorage storage;
    core::TestClock clock;
    std::unique_ptr<CannedHttpServer> server;
    QHash<QString, Response> replies;
    std::unique_ptr<core::AuthController> auth;

    // The fake browser: addresses asked to open, and whether it refuses.
    QStringList opened;
    bool browserFails = false;
};

} // namespace screentest
