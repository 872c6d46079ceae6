/*
 * Bridges app notifications to the desktop plug-in. show() packs each notification into a compact
 * JSON payload, which comes back through the plug-in's click signal to handleClick() and leaves as
 * tapped(); "onTap" events from the messenger channel leave through the same signal. Each call
 * checks m_plugin first, which exists only when a messenger was given. Without it nothing is shown
 * and the answers are false or "unsupported".
 */
#include "core/native_notifications.h"

#include "core/program.h"
#include "platform/desktop_notifications.h"

#include <ravosk/messenger.h>

#include <QDebug>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace core {

namespace {

void logFailure(const QString &method, const QString &error)
{
    qDebug().noquote() << u"桌面通知 "_s + method + u" 失敗："_s + error;
}

} // namespace

NativeNotifications &NativeNotifications::instance()
{
    // Made on first call; a null program messenger leaves it without a plug-in.
    static NativeNotifications service(programMessenger());
    return service;
}

NativeNotifications::NativeNotifications(ravosk::Messenger *messenger, QObject *parent) : QObject(parent)
{
    if (!messenger)
        return;
    m_plugin = new platform::DesktopNotifications(messenger, this);
    connect(m_plugin, &platform::DesktopNotifications::clicked, this, &NativeNotifications::handleClick);
    messenger->setEventHandler(QString::fromUtf16(kChannel), this,
                               [this](const QString &method, const QJsonValue &args) {
                                   // Only an "onTap" with an object argument is passed on.
                                   if (method == "onTap"_L1 && args.isObject())
                                       Q_EMIT tapped(args.toObject());
                               });
}

NativeNotifications::~NativeNotifications() = default;

QString NativeNotifications::threadOf(const QString &type)
{
    if (type == "handoff"_L1)
        return u"handoff"_s;
    if (type == "ai_alert"_L1)
        return u"ai_alert"_s;
    // Any other type, an empty one included, groups as booking.
    return u"booking"_s;
}

QJsonObject NativeNotifications::payloadOf(const AppNotification &n)
{
    QJsonObject payload{{u"id"_s, n.id}, {u"type"_s, n.type}, {u"ref_id"_s, n.refId},
                        {u"thread"_s, threadOf(n.type)}};
    // With no workspace id the payload has no "ws" key.
    if (!n.workspaceId.isEmpty())
        payload.insert(u"ws"_s, n.workspaceId);
    return payload;
}

void NativeNotifications::show(const AppNotification &n)
{
    if (!m_plugin)
        return;
    const QString payload = QString::fromUtf8(QJsonDocument(payloadOf(n)).toJson(QJsonDocument::Compact));
    // The callback only logs, so the caller learns nothing of a failure.
    m_plugin->show(int(n.id), n.displayTitle(), n.body, payload, this, [](const platform::Result<bool> &r) {
        if (!r.ok)
            logFailure(u"show"_s, r.message.isEmpty() ? r.code : r.message);
    });
}

void NativeNotifications::requestAuthorization(QObject *context, std::function<void(bool)> done)
{
    if (!m_plugin) {
        if (done)
            done(false);
        return;
    }
    // This tells a destroyed context apart from no context: if a given context is gone when the
    // plug-in answers, done is skipped, and with no context done always runs.
    QPointer<QObject> ctx(context);
    const bool hasContext = context != nullptr;
    m_plugin->initialize(QString::fromUtf16(kAppName), this,
                         [ctx, hasContext, done = std::move(done)](const platform::Result<bool> &r) {
                             if (!r.ok)
                                 logFailure(u"requestAuthorization"_s, r.message.isEmpty() ? r.code : r.message);
                             if ((hasContext && !ctx) || !done)
                                 return;
                             // A failed call answers false, after it has been logged.
                             done(r.ok && r.value);
                         });
}

void NativeNotifications::authorizationStatus(QObject *context, std::function<void(const QString &)> done)
{
    if (!m_plugin) {
        if (done)
            done(u"unsupported"_s);
        return;
    }
    QPointer<QObject> ctx(context);
    const bool hasContext = context != nullptr;
    m_plugin->permission(this, [ctx, hasContext, done = std::move(done)](
                                   const platform::Result<platform::NotificationPermission> &r) {
        if ((hasContext && !ctx) || !done)
            return;
        // A failed query or any other permission reads as "unsupported".
        if (r.ok && r.value == platform::NotificationPermission::Granted)
            done(u"authorized"_s);
        else if (r.ok && r.value == platform::NotificationPermission::Denied)
            done(u"denied"_s);
        else
            done(u"unsupported"_s);
    });
}

void NativeNotifications::openSystemSettings()
{
    if (m_plugin)
        m_plugin->openSettings(this, [](const platform::Result<bool> &r) {
            if (!r.ok)
                logFailure(u"openSettings"_s, r.message.isEmpty() ? r.code : r.message);
        });
}

void NativeNotifications::handleClick(int id, const QString &payload)
{
    // A payload that is not a JSON object gives an empty map. The plug-in's id fills in only a
    // missing "id", so the payload's own id wins.
    QJsonObject map = QJsonDocument::fromJson(payload.toUtf8()).object();
    if (!map.contains("id"_L1))
        map.insert(u"id"_s, id);
    Q_EMIT tapped(map);
}

} // namespace core
