#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace ravosk {
class Messenger;
}

namespace core {

class LicenseApi;

// Push notifications reported by a native side over the channel
// "dorvane/push". Registers the device's push token with the account server
// once per session and token, and publishes clicks. Desktop builds have no
// native side: start() keeps nothing, so nothing is ever registered.
class PushService : public QObject
{
    Q_OBJECT
public:
    static constexpr char16_t kChannel[] = u"dorvane/push";

    // The program-wide instance, created on first use on the program's messenger.
    static PushService &instance();

    explicit PushService(ravosk::Messenger *messenger, QObject *parent = nullptr);

    // Called by the home shell with a signed-in session; does nothing here.
    void start(LicenseApi *api, const QString &token);
    // Forgets the session and the last registration (sign-out).
    void stop();

    // Holds a session for registration, as start() does on platforms with a
    // native push side.
    void holdSession(LicenseApi *api, const QString &token);

    // An incoming call from the native side.
    void handleCall(const QString &method, const QJsonValue &args);

Q_SIGNALS:
    // A click on a push notification; the payload's keys are texts.
    void tapped(const QJsonObject &payload);

private:
    void registerToken(const QString &pushToken);

    QPointer<LicenseApi> m_api;
    std::optional<QString> m_token;
    std::optional<QString> m_registeredKey;
    std::optional<QString> m_pendingKey;  // a registration in flight
};

} // namespace core
