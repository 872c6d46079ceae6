#pragma once

#include "core/license_api.h"
#include "core/secure_store.h"
#include "models/account.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ravosk {
class Messenger;
}

namespace core {

namespace net {
class Session;
}

class Clock;

enum class AuthPhase {
    starting,        // before the first decision
    loggedOut,       // nobody signed in, or a sign-in not finished
    blocked,         // the account may not enter, or the first check could not reach the server
    updateRequired,  // the installed version is older than the server's minimum
    ready,           // signed in and allowed
};

// The account session: one object for the whole run of the program. Signs in
// against the account server, keeps the session token in secure storage,
// re-checks the account and decides the phase the root object shows.
// Every change emits changed(); listeners read the getters again.
//
// Operations finish asynchronously. Their callbacks run on the event loop
// and are dropped when `context` (if given) or the controller is gone.
class AuthController : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString accountServer = LicenseApi::defaultBaseUrl();
        Clock *clock = nullptr;  // not owned; the system clock when none
        // The installed version; none when it cannot be read ("0.0.0" stays).
        std::function<std::optional<QString>()> packageVersion;
        // The computer's name for the device name; the host name when unset.
        std::function<QString()> hostName;
    };

    explicit AuthController(ravosk::Messenger *messenger, QObject *parent = nullptr);
    AuthController(ravosk::Messenger *messenger, Options options, QObject *parent = nullptr);
    ~AuthController() override;

    using Done = std::function<void()>;
    using ErrorCallback = std::function<void(const std::optional<QString> &error)>;
    using CreateCallback = std::function<void(const models::WorkspaceCreateResult &)>;

    // --- state ---
    LicenseApi &api() const { return *m_api; }
    // The connections every client of this session shares.
    net::Session *net() const { return m_net; }
    const SecureStore &store() const { return m_store; }
    ravosk::Messenger *messenger() const { return m_messenger; }
    Clock &clock() const { return *m_clock; }

    AuthPhase phase() const { return m_phase; }
    const std::optional<models::AccountStatus> &account() const { return m_account; }
    bool offline() const { return m_offline; }
    const std::optional<QString> &message() const { return m_message; }
    bool checking() const { return m_checking; }
    const QString &appVersion() const { return m_appVersion; }
    const QString &lastEmail() const { return m_lastEmail; }
    const std::optional<QDateTime> &lastCheck() const { return m_lastCheck; }
    const std::optional<QString> &token() const { return m_token; }
    const QList<models::WorkspaceRef> &workspaces() const { return m_workspaces; }
    const models::LineAccounts &lineAccounts() const { return m_lineAccounts; }
    const std::optional<QString> &pendingSetupWorkspaceId() const { return m_pendingSetupWorkspaceId; }
    // The home shell clears it once it opened the setup wizard. No notify.
    void setPendingSetupWorkspaceId(const std::optional<QString> &id) { m_pendingSetupWorkspaceId = id; }
    const std::optional<QString> &workspaceId() const { return m_workspaceId; }
    const std::optional<QString> &role() const { return m_role; }
    const std::optional<models::TwoFactorPending> &twoFactor() const { return m_twoFactor; }

    // --- derived ---
    std::optional<models::WorkspaceRef> currentWorkspace() const;
    std::optional<QString> workspaceIdParam() const;
    bool needsWorkspaceChoice() const;
    QList<models::WorkspaceRef> ownedWorkspaces() const;
    bool updateAvailable() const;

    // --- operations ---
    // Reads the stored session, listens for the return to the foreground,
    // starts the 1800-second re-check timer and makes the first decision.
    void start(QObject *context = nullptr, Done done = {});
    // Asks the server for the account and decides the phase. A call while a
    // check runs returns at once.
    void check(bool silent = false, QObject *context = nullptr, Done done = {});
    // None on success (or when the e-mail code step starts), else a user text.
    void login(const QString &email, const QString &password, QObject *context, ErrorCallback done);
    void verifyLoginCode(const QString &code, QObject *context, ErrorCallback done);
    void resendLoginCode(QObject *context, ErrorCallback done);
    void cancelTwoFactor();
    // Shows loggedOut at once; the server is told afterwards, failures ignored.
    void logout(QObject *context = nullptr, Done done = {});
    void selectWorkspace(const QString &id, QObject *context = nullptr, Done done = {});
    void clearWorkspaceChoice();
    // Asked before signing out, choosing another shop or clearing the choice:
    // answers true to go on now, or false to hold the step and call proceed
    // once it may (the shell asks about unsaved work). The ticket removes the
    // gate only while it is still the installed one.
    using LeaveGate = std::function<bool(std::function<void()> proceed)>;
    quint64 setLeaveGate(LeaveGate gate);
    void removeLeaveGate(quint64 ticket);
    // The new workspace is not chosen; the caller selects it afterwards.
    void createWorkspace(const QString &shopName, QObject *context, CreateCallback done);
    // Takes a newer "line_accounts" object (the workspace controller's replies).
    void updateLineAccounts(const QJsonValue &value);
    // Stops the timer and the foreground listener.
    void dispose();

    // Lifecycle hooks, public so tests can drive them.
    void handleApplicationStateChanged(Qt::ApplicationState state);
    void handleTimer();

    static constexpr int kRecheckIntervalSeconds = 1800;
    static constexpr int kForegroundRecheckSeconds = 300;

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }
    void setPhase(AuthPhase phase);
    // False (with the reason) when the document cannot be read; nothing changes then.
    bool applyFresh(const QJsonObject &doc, QString *error);
    AuthPhase decide(const models::AccountStatus &account) const;
    void setWorkspaces(const QList<models::WorkspaceRef> &list);
    void dropSession(const QString &text, std::function<void()> then);
    void goOffline(const QString &text);
    void finishLogin(const QString &token, const QJsonObject &doc, const QString &email,
                     std::function<void(const std::optional<QString> &)> then);
    QString deviceName() const;

    ravosk::Messenger *m_messenger;
    Options m_options;
    Clock *m_clock;
    net::Session *m_net;
    LicenseApi *m_api;
    SecureStore m_store;
    QTimer *m_timer = nullptr;
    QMetaObject::Connection m_lifecycle;
    bool m_started = false;

    AuthPhase m_phase = AuthPhase::starting;
    std::optional<models::AccountStatus> m_account;
    bool m_offline = false;
    std::optional<QString> m_message;
    bool m_checking = false;
    QString m_appVersion = QStringLiteral("0.0.0");
    QString m_lastEmail;
    std::optional<QDateTime> m_lastCheck;
    std::optional<QString> m_token;
    QList<models::WorkspaceRef> m_workspaces;
    models::LineAccounts m_lineAccounts;
    std::optional<QString> m_pendingSetupWorkspaceId;
    std::optional<QString> m_workspaceId;
    // True when the step must wait for the leave gate; `again` repeats it.
    bool heldAtGate(std::function<void()> again);
    LeaveGate m_gate;
    quint64 m_gateTicket = 0;
    bool m_passingGate = false;
    std::optional<QString> m_role;
    std::optional<models::TwoFactorPending> m_twoFactor;
};

} // namespace core
