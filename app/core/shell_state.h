#pragma once

#include "core/nav_registry.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class CrossOaWatcher;
class NotificationWatcher;
class OpenRequest;
class WorkspaceController;
struct AppNotification;

// What the shell keeps for the whole program, across shops and sign-outs:
// the id last opened in each group and the wide sidebar's collapse flag.
class NavMemory
{
public:
    static NavMemory &instance();

    QString lastIn(const QString &group) const { return m_last.value(group); }
    void remember(const QString &group, const QString &id) { m_last.insert(group, id); }
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed) { m_collapsed = collapsed; }
    void toggleCollapsed() { m_collapsed = !m_collapsed; }

private:
    QHash<QString, QString> m_last;
    bool m_collapsed = false;
};

// Where a clicked notification leads: the entry to open and the record
// request of its page (none for entries without one).
struct NotificationRoute {
    QString id;
    OpenRequest *request = nullptr;
};

// The shell of one shop without its widgets: the current entry, the badge
// counts, the unseen marks a visit clears, and where notifications, push
// clicks and routes left by other shops lead.
class ShellState : public QObject
{
    Q_OBJECT
public:
    static inline const QString kHome = QStringLiteral("dashboard.home");

    // `cross` may be null; `workspaceId` is the shop this state belongs to.
    ShellState(WorkspaceController *ws, NotificationWatcher *notifier, CrossOaWatcher *cross,
               std::optional<QString> workspaceId, QObject *parent = nullptr);

    const std::optional<QString> &workspaceId() const { return m_wsId; }
    const QString &currentId() const { return m_currentId; }
    // The entries the role sees now; recomputed on every call.
    NavView nav() const;
    // The visible entry of the current id; falls back to the home entry
    // (always visible) when the role no longer sees it.
    NavEntry current();

    // Opens a visible entry; anything else does nothing and answers false.
    // While a leave gate holds the move (to ask about unsaved work) it answers
    // false too; the gate opens the entry later through its proceed call.
    bool go(const QString &id);
    // Asked before the current entry changes; answers true to let the move go
    // on now, or false to hold it and call proceed once it may.
    using LeaveGate = std::function<bool(const QString &id, std::function<void()> proceed)>;
    void setLeaveGate(LeaveGate gate) { m_gate = std::move(gate); }
    // The id last opened in the group while still visible, else its first.
    void goGroup(const QString &group);

    // "inbox.all", "bookings.calendar" and "ai.misses", each possibly 0.
    QHash<QString, qint64> badges() const;
    // The narrow menu button's sum: the badges and the other shops' total.
    qint64 menuCount() const;

    static std::optional<NotificationRoute> routeOf(const AppNotification &notification);
    void openNotification(const AppNotification &notification);
    void openPush(const QJsonObject &payload);
    // Takes the route another shop's notification left for this shop and
    // opens it once the event loop comes round.
    void consumePendingRoute();

Q_SIGNALS:
    // The current id changed (or was opened again).
    void navigated(const QString &id);

private:
    bool open(const QString &id);

    LeaveGate m_gate;
    QPointer<WorkspaceController> m_ws;
    QPointer<NotificationWatcher> m_notifier;
    QPointer<CrossOaWatcher> m_cross;
    std::optional<QString> m_wsId;
    QString m_currentId = kHome;
};

} // namespace core
