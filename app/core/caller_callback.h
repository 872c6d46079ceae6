#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace core {

// Runs a caller's callback unless the caller's context object is gone; a
// null context never goes, an empty callback does nothing.
template <typename... Args>
class CallerCallback
{
public:
    CallerCallback(QObject *context, std::function<void(Args...)> fn)
        : m_context(context), m_hasContext(context != nullptr), m_fn(std::move(fn))
    {
    }
    void operator()(Args... args) const
    {
        if (!m_fn || (m_hasContext && !m_context))
            return;
        m_fn(args...);
    }

private:
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void(Args...)> m_fn;
};

} // namespace core
