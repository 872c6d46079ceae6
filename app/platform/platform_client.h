#pragma once

#include <ravosk/messenger.h>

#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {

// The outcome of a call to a platform plug-in.
template <typename T>
struct Result {
    bool ok = false;
    T value{};
    QString code;     // error code when !ok ("refused", "unsupported", "no_handler", ...)
    QString message;  // error text when !ok
};

// The channel a plug-in answers on. The application reaches plug-ins only
// through these; tests install fake handlers on the same messenger.
// Runs fn on the event loop; dropped when context was given and is gone by then.
void postLater(QObject *context, std::function<void()> fn);

class PlatformClient
{
public:
    PlatformClient(ravosk::Messenger *messenger, QString channel);

    using RawCallback = std::function<void(const ravosk::MethodResult &)>;
    void call(const QString &method, const QJsonValue &args, QObject *context,
              RawCallback callback) const;

    ravosk::Messenger *messenger() const { return m_messenger; }
    const QString &channel() const { return m_channel; }

private:
    QPointer<ravosk::Messenger> m_messenger;
    QString m_channel;
};

} // namespace platform
