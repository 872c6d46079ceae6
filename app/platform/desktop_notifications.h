/*
 * Declares the notification wrapper: each request is asynchronous and const, takes a context
 * object passed on to the client and answers through a done callback, while clicks arrive through
 * the clicked signal.
 */
#pragma once

#include "platform/platform_client.h"

#include <QObject>

namespace platform {

// permission() also reports Unsupported for an unrecognised state or a failed call.
enum class NotificationPermission { Granted, Denied, Unsupported };

// The desktop notification plug-in: show with click-back, the permission
// state and the system's notification settings.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(ravosk::Messenger *messenger, QObject *parent = nullptr);

    void initialize(const QString &appName, QObject *context,
                    std::function<void(const Result<bool> &)> done) const;
    void permission(QObject *context,
                    std::function<void(const Result<NotificationPermission> &)> done) const;
    void show(int id, const QString &title, const QString &body, const QString &payload,
              QObject *context, std::function<void(const Result<bool> &)> done) const;
    void openSettings(QObject *context, std::function<void(const Result<bool> &)> done) const;

Q_SIGNALS:
    void clicked(int id, const QString &payload);

private:
    PlatformClient m_client;
};

} // namespace platform
