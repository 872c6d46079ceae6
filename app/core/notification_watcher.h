#pragma once

#include "core/app_notification.h"
#include "core/clock.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class NativeNotifications;
class WorkerApi;
class WorkspaceController;

// Reads the shown shop's notification feed ("/v1/notifications") every 10
// seconds (1 s while catching up, backing off after failures), keeps the
// newest 50 events with unseen marks and raises one desktop notification per
// new event. A start, and every change of Worker address, first catches up
// silently: old events are recorded, never shown.
class NotificationWatcher : public QObject
{
    Q_OBJECT
public:
    struct Options {
        Clock *clock = nullptr;                     // the computer's when none
        NativeNotifications *notifications = nullptr; // the program's when none
    };

    static constexpr int kIntervalMs = 10'000;
    static constexpr int kCatchUpMs = 1'000;
    static constexpr int kMaxBackoffMs = 300'000;
    static constexpr int kFullBatch = 50;
    static constexpr int kRecentMax = 50;

    explicit NotificationWatcher(WorkspaceController *controller, QObject *parent = nullptr);
    NotificationWatcher(WorkspaceController *controller, Options options, QObject *parent = nullptr);
    ~NotificationWatcher() override;

    void start();
    void stop();
    void dispose();
    // Polls once at once (when running), then schedules by the normal rule.
    void pollNow(std::function<void()> done = {});

    bool running() const { return m_running; }
    bool polling() const { return m_polling; }
    bool disposed() const { return m_disposed; }
    QList<AppNotification> recent() const { return m_recent; }
    int unseenBookings() const;
    int unseenHandoffs() const;
    bool isUnseen(qint64 id) const { return m_unseen.contains(id); }
    void markSeen(qint64 id);
    void markSeenWhere(const std::function<bool(const AppNotification &)> &test);
    // A push click on this shop's events.
    void openFromPush(const QJsonObject &payload);
    // A click on a desktop notification (public so tests can drive it).
    void handleNativeTap(const QJsonObject &payload);

    const std::optional<qint64> &cursor() const { return m_cursor; }
    bool catchingUp() const { return m_catchingUp; }
    int failures() const { return m_failures; }
    const std::optional<bool> &permission() const { return m_permission; }
    // The workspace whose feed this is (the id the events carry).
    QString workspaceId() const;

    // The delay before the next poll after `failures` failed polls in a row
    // and the last good reply's batch size.
    static qint64 delayFor(int failures, bool catchingUp);

    // Applies one good reply of the feed; what a poll does once the reply is in.
    void applyReply(const QJsonObject &reply);

Q_SIGNALS:
    void changed();
    // A notification the user clicked (or that a push click announced).
    void tapped(const core::AppNotification &notification);

private:
    void schedule(std::optional<qint64> delayMs = std::nullopt);
    void stopTimer();
    void poll(std::function<void()> done);

    QPointer<WorkspaceController> m_ws;
    WorkerApi *m_api;
    Clock *m_clock;
    QPointer<NativeNotifications> m_native;
    QPointer<ClockTimer> m_timer;
    bool m_subscribed = false;
    bool m_running = false;
    bool m_polling = false;
    bool m_disposed = false;
    int m_failures = 0;
    bool m_catchingUp = false;
    // True from a start (or a new Worker address) until the feed has been
    // read up to a reply that is not a full batch.
    bool m_priming = true;
    std::optional<qint64> m_cursor;
    std::optional<QString> m_lastUrl;
    QSet<qint64> m_seen;
    QList<AppNotification> m_recent;
    QSet<qint64> m_unseen;
    std::optional<bool> m_permission;
    bool m_askedPermission = false;
};

} // namespace core
