/*
 * Tracks which navigation page the shell shows and routes notifications and pushes to pages,
 * possibly in another shop. The allowed pages are rebuilt from the workspace's permissions on each
 * query, so a page whose permission is lost falls back to home. go() passes through an optional
 * gate that may defer the switch, and open() records the page per group in the program-wide
 * NavMemory, marks that page's notifications seen and emits navigated. Badges combine cloud counts
 * with unseen notifications, hiding the ones of the page that is open.
 */
#include "core/shell_state.h"

#include "core/app_notification.h"
#include "core/cross_oa_watcher.h"
#include "core/notification_watcher.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace core {

NavMemory &NavMemory::instance()
{
    static NavMemory memory;
    return memory;
}

ShellState::ShellState(WorkspaceController *ws, NotificationWatcher *notifier, CrossOaWatcher *cross,
                       std::optional<QString> workspaceId, QObject *parent)
    : QObject(parent), m_ws(ws), m_notifier(notifier), m_cross(cross), m_wsId(std::move(workspaceId))
{
}

NavView ShellState::nav() const
{
    const QPointer<WorkspaceController> ws = m_ws;
    // The permission check holds a QPointer copy, so a view built now answers false once the
    // workspace controller is gone.
    return NavView::build([ws](const QString &permission) { return ws && ws->can(permission); });
}

NavEntry ShellState::current()
{
    if (auto entry = nav().byId(m_currentId))
        return *entry;
    // Resetting the id keeps the badge logic in step with the page actually shown.
    m_currentId = kHome;
    return *AppNavRegistry::byId(kHome);
}

bool ShellState::go(const QString &target)
{
    // A copy: marking notifications seen can rebuild the page whose string
    // the caller handed in.
    const QString id = target;
    if (!nav().contains(id))
        return false;
    // The gate sees only real changes; it may refuse outright, or return false now and call the
    // continuation later, which opens the page only if the shell still exists.
    if (m_gate && id != m_currentId) {
        QPointer<ShellState> self(this);
        if (!m_gate(id, [self, id] {
                if (self)
                    self->open(id);
            }))
            return false;
    }
    return open(id);
}

bool ShellState::open(const QString &id)
{
    const auto entry = nav().byId(id);
    if (!entry)
        return false;
    m_currentId = id;
    NavMemory::instance().remember(entry->group, id);
    // Opening a page clears its unseen notifications.
    if (m_notifier) {
        if (id == u"bookings.calendar"_s || id == u"bookings.list"_s)
            m_notifier->markSeenWhere([](const AppNotification &n) { return n.isBooking(); });
        else if (id == u"inbox.all"_s)
            m_notifier->markSeenWhere([](const AppNotification &n) { return n.type == u"handoff"_s; });
        else if (id == u"ai.settings"_s)
            m_notifier->markSeenWhere([](const AppNotification &n) { return n.type == u"ai_alert"_s; });
    }
    Q_EMIT navigated(id);
    return true;
}

void ShellState::goGroup(const QString &group)
{
    const NavView view = nav();
    const QString last = NavMemory::instance().lastIn(group);
    // A remembered page is used only while it is still allowed; otherwise the group's first
    // allowed entry opens, and an empty group does nothing.
    if (!last.isEmpty() && view.contains(last)) {
        go(last);
        return;
    }
    const auto entries = view.entriesOf(group);
    if (!entries.isEmpty())
        go(entries.first().id);
}

QHash<QString, qint64> ShellState::badges() const
{
    const auto *cloud = m_ws && m_ws->cloud() ? &*m_ws->cloud() : nullptr;
    // E.g. with inbox.all open, unseen handoffs add 0, so its badge shows only the cloud unread
    // count.
    const qint64 handoffs = m_currentId == u"inbox.all"_s || !m_notifier ? 0 : m_notifier->unseenHandoffs();
    const qint64 bookings = m_currentId.startsWith(u"bookings."_s) || !m_notifier ? 0 : m_notifier->unseenBookings();
    QHash<QString, qint64> map;
    map.insert(u"inbox.all"_s, (cloud ? cloud->unread : 0) + handoffs);
    map.insert(u"bookings.calendar"_s, bookings);
    map.insert(u"ai.misses"_s, cloud ? cloud->aiMissesOpen.value_or(0) : 0);
    return map;
}

qint64 ShellState::menuCount() const
{
    const QHash<QString, qint64> counts = badges();
    // Adds the other shops' total from the cross-shop watcher to the three badge counts.
    return counts.value(u"inbox.all"_s) + counts.value(u"bookings.calendar"_s) + counts.value(u"ai.misses"_s)
           + (m_cross ? m_cross->otherTotal() : 0);
}

std::optional<NotificationRoute> ShellState::routeOf(const AppNotification &n)
{
    if (n.type == u"handoff"_s)
        return NotificationRoute{u"inbox.all"_s, &OpenRequest::conversation()};
    if (n.type.startsWith(u"booking"_s))
        return NotificationRoute{u"bookings.calendar"_s, &OpenRequest::booking()};
    if (n.type == u"ai_alert"_s)
        return NotificationRoute{u"ai.settings"_s, nullptr};
    return std::nullopt;
}

void ShellState::openNotification(const AppNotification &n)
{
    const auto route = routeOf(n);
    if (!route)
        return;
    // Feed ids and record ids belong to one shop: a notification of another
    // shop switches there first and its request names that shop.
    if (!n.workspaceId.isEmpty() && n.workspaceId != m_wsId) {
        // The open request is made only when the cross watcher accepts the switch, and it names
        // the target shop, not the current one.
        if (m_cross && m_cross->openRoute(n.workspaceId, route->id) && route->request)
            route->request->request(n.workspaceId, n.refId);
        return;
    }
    if (route->request)
        route->request->request(m_wsId.value_or(QString()), n.refId);
    go(route->id);
}

void ShellState::openPush(const QJsonObject &payload)
{
    const QJsonValue wsValue = payload.value(u"ws"_s);
    const QJsonValue typeValue = payload.value(u"type"_s);
    const QString ws = wsValue.isString() ? wsValue.toString() : QString();
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    // Test pushes for another shop are dropped; other types switch shops with the kind reduced to
    // booking or handoff.
    if (!ws.isEmpty() && ws != m_wsId) {
        if (type != u"test"_s && m_cross)
            m_cross->openFromNotification(ws, type.startsWith(u"booking"_s) ? u"booking"_s : u"handoff"_s);
        return;
    }
    if (m_notifier)
        m_notifier->openFromPush(payload);
}

void ShellState::consumePendingRoute()
{
    if (!m_cross || !m_wsId)
        return;
    const auto route = m_cross->takePendingRoute(*m_wsId);
    if (!route)
        return;
    // The route is taken at once but followed on the next event loop pass.
    QTimer::singleShot(0, this, [this, id = *route] { go(id); });
}

} // namespace core
