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

void OpenRequest::request(qint64 id)
{
    set(std::nullopt);
    set(id);
}

void OpenRequest::set(const std::optional<qint64> &value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT changed();
}

std::optional<qint64> OpenRequest::take()
{
    const auto v = m_value;
    m_value.reset();
    return v;
}

} // namespace core
