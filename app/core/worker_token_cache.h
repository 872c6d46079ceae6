#pragma once

#include "core/api_errors.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class AuthController;
class Clock;
class LicenseApi;

// A Worker token of one of the user's workspaces with its Worker's address.
struct WorkerCredential {
    QString token;
    QString workerUrl;  // without a trailing "/"
    QDateTime expiresAt;
};

// Worker credentials of the user's other workspaces, for the background
// readers (the watcher of other shops, the shared quota). Keeps each until
// two minutes before it expires, shares one account-server request among
// concurrent callers, and remembers refusals that will not change soon.
class WorkerTokenCache : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const ApiResult<WorkerCredential> &)>;

    static constexpr int kMarginSeconds = 120;
    static constexpr int kDefaultLifetimeSeconds = 1800;

    // `clock` is not owned; the session's clock when none.
    explicit WorkerTokenCache(AuthController *auth, Clock *clock = nullptr, QObject *parent = nullptr);
    ~WorkerTokenCache() override;

    // The callback is dropped when `context` (if given) is gone by then.
    void get(const QString &workspaceId, QObject *context, Callback done);
    std::optional<WorkerCredential> cached(const QString &workspaceId) const;
    void invalidate(const QString &workspaceId);

    AuthController *auth() const { return m_auth; }

    bool inFlight(const QString &workspaceId) const { return m_inFlight.contains(workspaceId); }
    // How long a refusal is remembered, in seconds; 0 when it is not.
    static int rememberSeconds(const ApiException &error);

private:
    void finish(const QString &workspaceId, const ApiResult<WorkerCredential> &result);

    QPointer<AuthController> m_auth;
    LicenseApi *m_api;
    Clock *m_clock;
    QHash<QString, WorkerCredential> m_credentials;
    QHash<QString, QList<Callback>> m_inFlight;
    struct Refusal {
        ApiException error;
        QDateTime until;
    };
    QHash<QString, Refusal> m_refusals;
};

} // namespace core
