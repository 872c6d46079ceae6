#include "core/cross_oa_watcher.h"

#include "core/auth_controller.h"
#include "models/workspace.h"

using namespace Qt::StringLiterals;

namespace core {

bool OaActivity::hasNew() const
{
    if (!baseline || !last)
        return false;
    return last->unread > baseline->unread || last->manual > baseline->manual || last->pending > baseline->pending;
}

qint64 OaActivity::badge() const
{
    if (!hasNew())
        return 0;
    return std::max<qint64>(1, last->unread + last->pending);
}

CrossOaWatcher::CrossOaWatcher(AuthController *auth, QObject *parent) : QObject(parent), m_auth(auth)
{
    if (auth)
        if (const auto current = auth->currentWorkspace())
            m_shownId = current->id;
}

CrossOaWatcher::~CrossOaWatcher() = default;

void CrossOaWatcher::start()
{
    if (m_running || m_disposed)
        return;
    m_running = true;
}

void CrossOaWatcher::stop()
{
    m_running = false;
}

void CrossOaWatcher::dispose()
{
    m_disposed = true;
    stop();
}

void CrossOaWatcher::seed(const QString &, const std::optional<models::CloudStatus> &) {}

const OaActivity *CrossOaWatcher::activityOf(const QString &workspaceId) const
{
    if (m_auth)
        if (const auto current = m_auth->currentWorkspace(); current && current->id == workspaceId)
            return nullptr;
    const auto it = m_activity.constFind(workspaceId);
    return it == m_activity.cend() ? nullptr : &*it;
}

qint64 CrossOaWatcher::badgeOf(const QString &workspaceId) const
{
    const OaActivity *a = activityOf(workspaceId);
    return a ? a->badge() : 0;
}

int CrossOaWatcher::pulseOf(const QString &workspaceId) const
{
    const OaActivity *a = activityOf(workspaceId);
    return a ? a->pulse : 0;
}

qint64 CrossOaWatcher::otherTotal() const
{
    qint64 sum = 0;
    for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it)
        if (activityOf(it.key()))
            sum += it->badge();
    return sum;
}

int CrossOaWatcher::pulseTotal() const
{
    int sum = 0;
    for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it)
        if (activityOf(it.key()))
            sum += it->pulse;
    return sum;
}

QString CrossOaWatcher::nameOf(const QString &workspaceId) const
{
    const auto it = m_activity.constFind(workspaceId);
    if (it != m_activity.cend() && it->lineName)
        return *it->lineName;
    if (m_auth)
        for (const models::WorkspaceRef &w : m_auth->workspaces())
            if (w.id == workspaceId && !w.shopName.isEmpty())
                return w.shopName;
    return u"（未命名店家）"_s;
}

std::optional<QString> CrossOaWatcher::takePendingRoute(const QString &workspaceId)
{
    if (!m_pendingRoute || m_pendingRoute->first != workspaceId)
        return std::nullopt;
    const QString route = m_pendingRoute->second;
    m_pendingRoute.reset();
    return route;
}

} // namespace core
