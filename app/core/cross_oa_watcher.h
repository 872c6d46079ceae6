#pragma once

#include "core/app_notification.h"
#include "core/clock.h"
#include "models/cloud_status.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace core {

class AuthController;
class NativeNotifications;
class WorkerApi;
class WorkerTokenCache;

// How much each of the three counts rose between two readings (never below 0).
struct OaDiff {
    qint64 unread = 0;
    qint64 manual = 0;
    qint64 pending = 0;

    bool any() const { return unread > 0 || manual > 0 || pending > 0; }
    bool operator==(const OaDiff &) const = default;
};

// The three counts of another shop that make it "new" when they rise.
struct OaCounts {
    qint64 unread = 0;
    qint64 manual = 0;
    qint64 pending = 0;

    bool operator==(const OaCounts &) const = default;

    // From a "/v1/status" reply: inbox.unread (else the top-level "unread"),
    // inbox.manual_open and "bookings_pending".
    static OaCounts fromStatus(const QJsonObject &status);
    static OaCounts fromCloud(const models::CloudStatus &status);
    static OaCounts fromActivity(const models::CloudStatus::Activity &activity);
    static OaCounts min(const OaCounts &a, const OaCounts &b);
    QString toString() const;
};

OaDiff diffBetween(const std::optional<OaCounts> &earlier, const OaCounts &later);

// What the user has not seen yet in one of their other shops.
struct OaActivity {
    std::optional<OaCounts> baseline;
    std::optional<OaCounts> last;
    std::optional<QString> lineName;
    std::optional<QString> pictureUrl;
    int pulse = 0;
    bool error = false;

    bool hasNew() const;
    qint64 badge() const;
    // Takes a reading: the baseline follows the lowest counts seen.
    OaDiff apply(const OaCounts &counts);
};

// Watches the user's other shops for new activity. One per signed-in user,
// kept across shop switches; the shown shop never carries activity.
class CrossOaWatcher : public QObject
{
    Q_OBJECT
public:
    struct Options {
        NativeNotifications *notifications = nullptr; // the program's when none
        // Time and the poll timer; when none, the session's time with the
        // computer's timers, so a test clock driving the session's own waits
        // does not also drive this polling.
        Clock *clock = nullptr;
        int statusTimeoutMs = 15000;
    };

    static constexpr int kIntervalMs = 30'000;
    static constexpr int kFirstPollMs = 3'000;
    static constexpr int kResumeMs = 1'000;

    explicit CrossOaWatcher(AuthController *auth, QObject *parent = nullptr);
    CrossOaWatcher(AuthController *auth, Options options, QObject *parent = nullptr);
    ~CrossOaWatcher() override;

    void start();
    void stop();
    void dispose();
    bool running() const { return m_running; }
    bool disposed() const { return m_disposed; }
    bool foreground() const { return m_foreground; }
    bool polling() const { return m_polling; }

    // Reads every other deployed shop at once; done when all have answered.
    void pollNow(std::function<void()> done = {});
    // The workspace ids the next poll reads.
    QStringList targets() const;

    // The shell of a shop hands over what the user last saw there.
    void seed(const QString &workspaceId, const std::optional<models::CloudStatus> &status);
    // Applies one status reading of another shop; raises its notifications.
    OaDiff applyStatus(const QString &workspaceId, const QJsonObject &status);

    const OaActivity *activityOf(const QString &workspaceId) const;
    qint64 badgeOf(const QString &workspaceId) const;
    int pulseOf(const QString &workspaceId) const;
    qint64 otherTotal() const;
    int pulseTotal() const;
    QString nameOf(const QString &workspaceId) const;

    // Opens the kind's page ("booking" or "handoff") in that shop, switching first.
    void openFromNotification(const QString &workspaceId, const QString &kind);
    // Opens the navigation id in that shop once it is shown, switching first.
    // False (and nothing done) when the user has no such workspace.
    bool openRoute(const QString &workspaceId, const QString &navId);
    // The navigation id to open once the given workspace is shown, if any.
    std::optional<QString> takePendingRoute(const QString &workspaceId);

    WorkerTokenCache *tokens() const { return m_tokens; }

    static QString routeFor(const QString &kind);
    // "oa:" + workspace id + ":" + kind, split at the last ":".
    static std::optional<std::pair<QString, QString>> parseType(const QString &type);
    static AppNotification buildNotification(qint64 id, const QString &workspaceId, const QString &kind,
                                             qint64 rise, qint64 total, const QString &name);

    // Lifecycle and click hooks, public so tests can drive them.
    void handleApplicationStateChanged(Qt::ApplicationState state);
    void handleNativeTap(const QJsonObject &payload);

Q_SIGNALS:
    void changed();

protected:
    QPointer<AuthController> m_auth;
    QHash<QString, OaActivity> m_activity;
    std::optional<QString> m_shownId;
    std::optional<std::pair<QString, QString>> m_pendingRoute;
    bool m_running = false;
    bool m_disposed = false;

private:
    void onAuth();
    void schedule(std::optional<qint64> delayMs = std::nullopt);
    void stopTimer();
    void pollOne(const QString &workspaceId, std::function<void()> done);
    WorkerApi *workerOf(const QString &workspaceId);
    void failed(const QString &workspaceId, bool sessionInvalid);
    void notifyRise(const QString &workspaceId, const QString &kind, qint64 rise, qint64 total);
    std::optional<QString> shownId() const;

    WorkerTokenCache *m_tokens = nullptr;
    QPointer<NativeNotifications> m_native;
    Clock *m_clock = nullptr;
    Clock *m_timerClock = nullptr;
    int m_statusTimeoutMs = 15000;
    QHash<QString, WorkerApi *> m_workers;  // one client per other shop
    QPointer<ClockTimer> m_timer;
    QMetaObject::Connection m_lifecycle;
    QMetaObject::Connection m_authConnection;
    bool m_subscribed = false;
    bool m_foreground = true;
    bool m_polling = false;
    quint64 m_sequence = 0;
};

} // namespace core
