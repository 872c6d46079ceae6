/*
 * Keeps five program-wide open requests as function-local statics, one per kind of record. A
 * requester calls request; the page later calls take or claim, which return the id only for a
 * matching shop. set emits changed only on a real change.
 */
#include "core/open_requests.h"

namespace core {

OpenRequest &OpenRequest::conversation()
{
    static OpenRequest r;
    return r;
}

OpenRequest &OpenRequest::booking()
{
    static OpenRequest r;
    return r;
}

OpenRequest &OpenRequest::customer()
{
    static OpenRequest r;
    return r;
}

OpenRequest &OpenRequest::staff()
{
    static OpenRequest r;
    return r;
}

OpenRequest &OpenRequest::bookingCreate()
{
    static OpenRequest r;
    return r;
}

// Setting none first makes a repeated identical request emit changed again instead of being
// ignored.
void OpenRequest::request(const QString &workspaceId, qint64 id)
{
    set(std::nullopt);
    set(id, workspaceId);
}

void OpenRequest::set(const std::optional<qint64> &value, const QString &workspaceId)
{
    if (m_value == value && m_workspaceId == workspaceId)
        return;
    m_value = value;
    // The shop is kept only alongside a value; clearing the value clears it.
    m_workspaceId = value ? workspaceId : QString();
    Q_EMIT changed();
}

std::optional<qint64> OpenRequest::take(const QString &workspaceId)
{
    if (!m_value || workspaceId != m_workspaceId)
        return std::nullopt;
    const auto v = m_value;
    m_value.reset();
    m_workspaceId.clear();
    return v;
}

std::optional<qint64> OpenRequest::claim(const QString &workspaceId)
{
    if (!m_value)
        return std::nullopt;
    // A request for another shop is dropped here, emitting changed.
    if (workspaceId != m_workspaceId) {
        set(std::nullopt);
        return std::nullopt;
    }
    return take(workspaceId);
}

void ObservableFlag::set(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

} // namespace core
