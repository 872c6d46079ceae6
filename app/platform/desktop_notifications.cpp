/*
 * Wraps the desktop notification channel: each method sends one named call with JSON arguments
 * through PlatformClient and turns the MethodResult into a typed Result for its done callback.
 * Clicks travel the other way, as onClick events on the same channel, and are emitted again as the
 * clicked signal with the notification's id and payload. With a null messenger no click handler is
 * installed.
 */
#include "platform/desktop_notifications.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

Result<bool> asBool(const ravosk::MethodResult &r)
{
    // ok is passed through; the value is true only when the call succeeded and the returned value
    // is true or not a boolean, since toBool(true) defaults such values to true. Example: a
    // successful call returning null gives true; a failed call always gives false.
    return {r.ok, r.ok && r.value.toBool(true), r.code, r.message};
}

} // namespace

DesktopNotifications::DesktopNotifications(ravosk::Messenger *messenger, QObject *parent)
    : QObject(parent), m_client(messenger, QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS))
{
    if (messenger) {
        messenger->setEventHandler(m_client.channel(), this,
                                   [this](const QString &method, const QJsonValue &args) {
                                       // Any other event name on the channel is ignored.
                                       if (method != "onClick"_L1)
                                           return;
                                       const QJsonObject o = args.toObject();
                                       // Missing fields read as 0 and an empty string.
                                       Q_EMIT clicked(o.value(u"id"_s).toInt(),
                                                      o.value(u"payload"_s).toString());
                                   });
    }
}

void DesktopNotifications::initialize(const QString &appName, QObject *context,
                                      std::function<void(const Result<bool> &)> done) const
{
    m_client.call(u"initialize"_s, QJsonObject{{u"appName"_s, appName}}, context,
                  [done = std::move(done)](const ravosk::MethodResult &r) { done(asBool(r)); });
}

void DesktopNotifications::permission(
    QObject *context, std::function<void(const Result<NotificationPermission> &)> done) const
{
    m_client.call(u"permission"_s, QJsonValue(), context,
                  [done = std::move(done)](const ravosk::MethodResult &r) {
                      // Starts as Unsupported with ok, code and message copied, so any state other
                      // than granted or denied, including a failed call, reports Unsupported.
                      Result<NotificationPermission> out{r.ok, NotificationPermission::Unsupported,
                                                         r.code, r.message};
                      const QString state = r.value.toString();
                      if (state == "granted"_L1)
                          out.value = NotificationPermission::Granted;
                      else if (state == "denied"_L1)
                          out.value = NotificationPermission::Denied;
                      done(out);
                  });
}

void DesktopNotifications::show(int id, const QString &title, const QString &body,
                                const QString &payload, QObject *context,
                                std::function<void(const Result<bool> &)> done) const
{
    // The same id comes back in onClick, so a click can be matched to the notification that was
    // shown.
    const QJsonObject args{{u"id"_s, id}, {u"title"_s, title}, {u"body"_s, body},
                           {u"payload"_s, payload}};
    m_client.call(u"show"_s, args, context,
                  [done = std::move(done)](const ravosk::MethodResult &r) { done(asBool(r)); });
}

void DesktopNotifications::openSettings(QObject *context,
                                        std::function<void(const Result<bool> &)> done) const
{
    m_client.call(u"openSettings"_s, QJsonValue(), context,
                  [done = std::move(done)](const ravosk::MethodResult &r) { done(asBool(r)); });
}

} // namespace platform
