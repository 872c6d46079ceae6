#pragma once

#include "core/api_errors.h"
#include "core/license_api.h"
#include "models/cf_account.h"
#include "models/workspace.h"
#include "models/cloud_status.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class AuthController;
class WorkerApi;
class Clock;
class ClockTimer;

// The one workspace the home shell shows: its record on the account server,
// the cloud status of its Worker, the Worker token and the user's role there.
// Pages read it, ask it what the user may do, and build their WorkerApi on it.
// Every change emits changed(); listeners read the getters again.
//
// Requests always name the workspace that is chosen in the session at that
// moment, so a controller that outlives a shop switch follows it.
//
// Operations finish asynchronously; their callbacks are dropped when
// `context` (if given) or the controller is gone.
class WorkspaceController : public QObject
{
    Q_OBJECT
public:
    struct Options {
        Clock *clock = nullptr;  // not owned; the session's clock when none
        int statusTimeoutMs = 15000;
        // A controller pinned to one shop names it in every request and
        // fetches its Worker token, whichever shop the session chooses
        // meanwhile (the account move's own controller).
        std::optional<QString> workspaceId;
    };

    explicit WorkspaceController(AuthController *auth, QObject *parent = nullptr);
    WorkspaceController(AuthController *auth, Options options, QObject *parent = nullptr);
    ~WorkspaceController() override;

    using Done = std::function<void()>;
    using TokenCallback = std::function<void(const ApiResult<QString> &)>;
    using ObjectCallback = LicenseApi::ObjectCallback;
    using ErrorCallback = std::function<void(const std::optional<QString> &error)>;

    // --- state ---
    AuthController *auth() const;
    Clock *clock() const { return m_clock; }
    const std::optional<models::Workspace> &workspace() const { return m_workspace; }
    bool loaded() const { return m_loaded; }
    bool cfReady() const { return m_cfReady; }
    const std::optional<QString> &error() const { return m_error; }
    // Cloudflare authorisation ("idle", "waiting", "authorized", "expired",
    // "failed") and deployment runs, driven by the operations below.
    const std::optional<QString> &cfAuthId() const { return m_cfAuthId; }
    const QString &cfState() const { return m_cfState; }
    const QString &cfError() const { return m_cfError; }
    const QList<models::CfAccount> &cfAccounts() const { return m_cfAccounts; }
    const std::optional<models::DeployRun> &run() const { return m_run; }
    bool deploying() const { return m_deploying; }
    const std::optional<models::CloudStatus> &cloud() const { return m_cloud; }
    const QJsonObject &claims() const { return m_claims; }
    bool disposed() const { return m_disposed; }

    // --- derived ---
    // One of "owner", "manager", "frontdesk", "staff".
    QString role() const;
    bool isOwner() const;
    bool can(const QString &permission) const;
    // The LINE account's name, else the shop name, else none.
    std::optional<QString> shopDisplayName() const;
    std::optional<QString> cfAccountId() const;

    // --- operations ---
    // Reads the workspace record; a failure goes to error(). Never fails itself.
    void load(QObject *context = nullptr, Done done = {});
    // Reads the Worker's status into cloud(); a failure becomes an error record.
    void refreshCloud(QObject *context = nullptr, Done done = {});
    // A Worker token valid for two more minutes at least, fetched when needed.
    void workerToken(QObject *context, TokenCallback done);
    // A Worker said it was retired: reload soon, at most once per 30 seconds.
    // True when this call scheduled a reload.
    bool onWorkerRetired();
    // Writes the shop name; none on success, else the error's text.
    void saveShop(const QString &name, QObject *context, ErrorCallback done);
    // Any account-server route for this workspace with the session.
    void siteRequest(const QString &route, const std::optional<QJsonObject> &body, QObject *context,
                     ObjectCallback done);
    // No more notifications; work under way finishes silently.
    void dispose();
    // Takes over what another controller of the same shop knows: the record,
    // the role, the run and the Cloudflare grant with its offered accounts.
    // The other controller's grant wait is not taken over.
    void adopt(const WorkspaceController &other);
    // The shop this controller's requests name: the pinned one, else the
    // session's choice of this moment.
    std::optional<QString> workspaceIdParam() const;

    // --- Cloudflare authorisation and deployment runs (workspace_deploy.cpp) ---
    using UrlCallback = std::function<void(const std::optional<QString> &address)>;
    using FailureCallback = std::function<void(const std::optional<ApiError> &failure)>;
    // Starts a grant in the browser and polls it every 2 s (at most 900
    // times); gives the http(s) address to open, or none when starting failed.
    void startCf(QObject *context, UrlCallback done);
    // Stops waiting: "failed" with the message, else "idle".
    void cancelCf(const std::optional<QString> &message = std::nullopt);
    // Gives the grant up (another controller took it over to use it): no
    // grant, no offered accounts, "idle", no error.
    void forgetCf();
    // Starts a run into the account and drives it to its end. Does nothing
    // while a run is driven or before any grant. Failures land in error().
    void deploy(const QString &accountId, bool switchAccount = false, QObject *context = nullptr, Done done = {});
    // Resumes the held run (one that failed) and drives it.
    void resume(QObject *context = nullptr, Done done = {});
    // Drives the held run when the account server still reports it running.
    void continueRun(QObject *context = nullptr, Done done = {});
    // Ends a move to another Cloudflare account (cancel: true gives it up),
    // then reloads. Fails with the server's refusal, except "not_switching".
    void finishSwitch(bool cancel, QObject *context, FailureCallback done);

    static constexpr int kTokenMarginSeconds = 120;
    static constexpr int kRetiredReloadSeconds = 30;
    static constexpr int kCfPollMs = 2000;
    static constexpr int kCfPollMaxTicks = 900;
    static constexpr int kStepWaitMs = 300;
    static constexpr int kVerifyWaitMs = 3000;
    static constexpr int kStepRetryMs = 3000;
    static constexpr int kStepMaxNetworkFailures = 5;

Q_SIGNALS:
    void changed();

private:
    void notify();
    void request(const QString &route, const std::optional<QJsonObject> &body, QObject *context,
                 ObjectCallback done);
    // As request(), with the query and the workspace id given by the caller.
    void send(const QString &route, ApiRequestOptions options, QObject *context, ObjectCallback done);
    struct Drive;
    void cfTick(quint64 generation);
    void checkCf(quint64 generation);
    void stopCfPoll();
    // Runs done unless its context is gone; a no-op for an empty done.
    static Done guarded(QObject *context, Done done);
    // The shop record in a reply: none when absent, false with why when malformed.
    static bool workspaceIn(const QJsonObject &reply, std::optional<models::Workspace> *workspace, QString *why);
    // Answers a run call that cannot start now, later, as a started one would.
    void refuseDrive(QObject *context, Done done);
    void beginDrive(Done done, QObject *context, const std::function<void(std::shared_ptr<Drive>)> &start);
    // Starts or resumes a run with route and drives it.
    void startRun(const QString &route, const QJsonObject &body, QObject *context, Done done);
    void driveStep(const std::shared_ptr<Drive> &drive);
    void endDrive(const std::shared_ptr<Drive> &drive, const std::optional<ApiError> &failure);
    bool showsShopOf(const Drive &drive) const;
    void setWorkspace(std::optional<models::Workspace> workspace);
    void storeToken(const QString &token, const std::optional<QDateTime> &expiresAt,
                    const std::optional<QString> &workspaceId);
    void syncShopName();

    QPointer<AuthController> m_auth;
    std::optional<QString> m_pinnedId;
    Clock *m_clock;
    int m_statusTimeoutMs;
    LicenseApi *m_api;
    WorkerApi *m_worker;  // the status read
    bool m_disposed = false;

    std::optional<models::Workspace> m_workspace;
    bool m_loaded = false;
    bool m_cfReady = true;
    std::optional<QString> m_error;
    std::optional<QString> m_cfAuthId;
    QString m_cfState = QStringLiteral("idle");
    QString m_cfError;
    QList<models::CfAccount> m_cfAccounts;
    QPointer<ClockTimer> m_cfPoll;
    quint64 m_cfGeneration = 0;  // a new grant or a stop makes older checks stale
    int m_cfTicks = 0;
    std::optional<models::DeployRun> m_run;
    bool m_deploying = false;
    std::optional<models::CloudStatus> m_cloud;
    // Status reads are numbered: only the newest one's answer is kept, and
    // callers of older reads hear back once it is in.
    quint64 m_cloudRead = 0;
    quint64 m_cloudAnswered = 0;
    std::vector<Done> m_cloudWaiters;
    std::optional<QString> m_token;
    std::optional<QDateTime> m_tokenExpiry;
    std::optional<QString> m_tokenWorkspaceId;  // the shop the held token was issued for
    QJsonObject m_claims;
    std::optional<QString> m_serverRole;
    std::optional<QString> m_lastSyncedShopName;
    std::optional<QDateTime> m_lastRetiredReload;
};

} // namespace core
