#pragma once

#include "app_info.h"
#include "core/app_notification.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace ravosk {
class Messenger;
}
namespace platform {
class DesktopNotifications;
}

namespace core {

// The program's desktop notifications: shows them through the notification
// plug-in, asks for and reports the permission, opens the system settings and
// publishes clicks. Also listens on "ravosk/notifications" for the native
// side of other builds. Never fails toward its callers: a failure is logged
// and gives no answer.
class NativeNotifications : public QObject
{
    Q_OBJECT
public:
    static constexpr char16_t kChannel[] = u"ravosk/notifications";
    static constexpr char16_t kAppName[] = u"" RAVOSK_PRODUCT_NAME;

    // The program-wide instance on the program's messenger, made on first use.
    static NativeNotifications &instance();

    explicit NativeNotifications(ravosk::Messenger *messenger, QObject *parent = nullptr);
    ~NativeNotifications() override;

    // Shows the notification; the click payload carries "id", "type",
    // "ref_id" and "ws" (the workspace that raised it).
    void show(const AppNotification &notification);
    void requestAuthorization(QObject *context, std::function<void(bool)> done);
    // "authorized", "denied" or "unsupported".
    void authorizationStatus(QObject *context, std::function<void(const QString &)> done);
    void openSystemSettings();

    // "handoff", "ai_alert" or "booking": how the system may group them.
    static QString threadOf(const QString &type);
    // The click payload of a notification as shown.
    static QJsonObject payloadOf(const AppNotification &notification);

Q_SIGNALS:
    // A click; the map holds "id", "type", "ref_id" and, when known, "ws".
    void tapped(const QJsonObject &payload);

private:
    void handleClick(int id, const QString &payload);

    platform::DesktopNotifications *m_plugin = nullptr;
};

} // namespace core
