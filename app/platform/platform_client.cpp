#include "platform/platform_client.h"

#include <ravosk/messenger.h>

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace platform {

void postLater(QObject *context, std::function<void()> fn)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(0, QCoreApplication::instance(), [guard, hasContext, fn = std::move(fn)] {
        if (hasContext && !guard)
            return;
        fn();
    });
}

PlatformClient::PlatformClient(ravosk::Messenger *messenger, QString channel)
    : m_messenger(messenger), m_channel(std::move(channel))
{
}

void PlatformClient::call(const QString &method, const QJsonValue &args, QObject *context,
                          RawCallback callback) const
{
    if (!m_messenger) {
        // No engine (or it is gone): answer like a missing plug-in, still
        // asynchronously so callers behave the same either way.
        postLater(context, [cb = std::move(callback)] {
            if (cb)
                cb(ravosk::MethodResult::error(u"no_handler"_s, u"平台服務無法使用"_s));
        });
        return;
    }
    m_messenger->invoke(m_channel, method, args, context, std::move(callback));
}

} // namespace platform
