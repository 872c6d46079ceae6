// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications on the session bus). A click on a shown
// notification comes back to the application as the event "onClick".
#include "ravosk/plugins.h"

#include "../common/channel_support.h"
#include "notification_text.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {
namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
const QString Interface = u"org.freedesktop.Notifications"_s;
// Under the notification protocol, a click on the notification itself invokes the action with this
// key.
const QString DefaultAction = u"default"_s;
// Servers that never report closing would otherwise grow the table forever.
constexpr qsizetype MaxRemembered = 200;

struct SettingsCommand {
    // Each entry names a desktop, a settings program and fixed arguments that open that program's
    // notification page.
    QLatin1StringView desktop;  // as in XDG_CURRENT_DESKTOP
    QLatin1StringView program;
    QStringList arguments;
};

// Fixed programs and arguments only; the desktop's own entry is tried first.
QList<SettingsCommand> settingsCommands()
{
    QList<SettingsCommand> commands{
        {"GNOME"_L1, "gnome-control-center"_L1, {u"notifications"_s}},
        {"KDE"_L1, "systemsettings"_L1, {u"kcm_notifications"_s}},
        {"KDE"_L1, "systemsettings5"_L1, {u"kcm_notifications"_s}},
        {"X-Cinnamon"_L1, "cinnamon-settings"_L1, {u"notifications"_s}},
        {"XFCE"_L1, "xfce4-notifyd-config"_L1, {}},
        {"MATE"_L1, "mate-notification-properties"_L1, {}},
    };
    // XDG_CURRENT_DESKTOP is a colon-separated list. Both sides are uppercased, so for example
    // "ubuntu:GNOME" gives UBUNTU and GNOME and matches the GNOME entry whatever its case.
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(u':', Qt::SkipEmptyParts);
    // Matching entries move to the front in their listed order; the rest stay behind as fallbacks
    // in their original order.
    std::stable_partition(commands.begin(), commands.end(), [&desktops](const SettingsCommand &c) {
        return desktops.contains(QString(c.desktop).toUpper());
    });
    return commands;
}

} // namespace

// Keeps the server's capabilities, the signal subscription, and the table that links the server's
// notification ids to the caller's ids and payloads. All of these are filled only through calls to
// the notification server.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(RavoskPluginRegistrarRef registrar) : m_registrar(registrar) {}

    void handle(const char *method, const char *argsJson, RavoskMethodReplyRef reply);

public Q_SLOTS:
    void actionInvoked(uint serverId, const QString &action);
    void notificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        // The caller's id, echoed back in the onClick event together with the payload.
        qint64 id = 0;
        QJsonValue payload;
    };

    QDBusConnection bus() const { return QDBusConnection::sessionBus(); }
    void subscribe();
    void call(const QDBusMessage &message,
              std::function<void(const QDBusMessage &reply, const QString &error)> done);
    void fetchCapabilities(std::function<void(bool answered)> done);
    void show(qint64 id, const QString &title, const QString &body, const QJsonValue &payload,
              const SharedReply &reply);
    void remember(uint serverId, const Shown &shown);
    void forget(uint serverId);
    bool openSettings() const;

    RavoskPluginRegistrarRef m_registrar;
    QString m_appName = u"Velmora"_s;
    // Empty means not yet known. It is fetched on demand and reset after any failed call, so the
    // next request asks the server again.
    std::optional<QStringList> m_capabilities;
    bool m_subscribed = false;
    QHash<uint, Shown> m_shown;
    QHash<qint64, uint> m_serverIds;  // our id → the server's, to replace a re-shown one
    // Server ids from oldest to newest, used to drop the oldest entries once MaxRemembered is
    // passed.
    QList<uint> m_order;
};

void DesktopNotifications::subscribe()
{
    // The flag is set only when both connections succeed, so a partial failure is retried after
    // the next capabilities fetch.
    if (m_subscribed || !bus().isConnected())
        return;
    // With the service name, only signals from the notification server itself count.
    const bool invoked = bus().connect(Service, Path, Interface, u"ActionInvoked"_s, this,
                                       SLOT(actionInvoked(uint,QString)));
    const bool closed = bus().connect(Service, Path, Interface, u"NotificationClosed"_s, this,
                                      SLOT(notificationClosed(uint,uint)));
    m_subscribed = invoked && closed;
}

void DesktopNotifications::call(
    const QDBusMessage &message,
    std::function<void(const QDBusMessage &reply, const QString &error)> done)
{
    // Without a bus QtDBus hands back a call that never reports finishing.
    if (!bus().isConnected()) {
        done(QDBusMessage(), u"沒有工作階段匯流排"_s);
        return;
    }
    // The watcher is a child of this object, so it dies with the plug-in; otherwise the finished
    // handler frees it with deleteLater.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage)
                    done(reply, reply.errorName() + u": "_s + reply.errorMessage());
                else
                    done(reply, QString());
            });
}

// On success this stores the capability list and subscribes to the signals. On failure it clears
// the list so the next call asks again; done learns only whether the server answered.
void DesktopNotifications::fetchCapabilities(std::function<void(bool)> done)
{
    call(QDBusMessage::createMethodCall(Service, Path, Interface, u"GetCapabilities"_s),
         [this, done](const QDBusMessage &reply, const QString &error) {
             if (!error.isEmpty()) {
                 m_capabilities.reset();
                 done(false);
                 return;
             }
             // GetCapabilities answers with one string list as its first argument.
             m_capabilities = qdbus_cast<QStringList>(reply.arguments().value(0));
             subscribe();
             done(true);
         });
}

void DesktopNotifications::show(qint64 id, const QString &title, const QString &body,
                                const QJsonValue &payload, const SharedReply &reply)
{
    // Without capabilities, show fetches them and then calls itself again. After a successful
    // fetch the list is set, so the second pass goes on instead of fetching again.
    if (!m_capabilities) {
        fetchCapabilities([this, id, title, body, payload, reply](bool answered) {
            if (answered)
                show(id, title, body, payload, reply);
            else
                reply->error(u"unsupported"_s, u"沒有可顯示通知的桌面通知服務"_s);
        });
        return;
    }
    // Only servers that declare body-markup get the body with &, < and > escaped.
    const bool markup = m_capabilities->contains(u"body-markup"_s);
    QStringList actions;
    // Actions come as key and label pairs. Only the default action is offered, and only to servers
    // that support actions.
    if (m_capabilities->contains(u"actions"_s))
        actions << DefaultAction << u"開啟"_s;

    QDBusMessage notify = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    // Notify takes, in order, the app name, the id to replace (0 for a new notification, otherwise
    // the server id of an earlier one with the same caller id), an empty icon, summary, body,
    // actions, empty hints, and -1 for the server's default timeout.
    notify << m_appName << m_serverIds.value(id, 0u) << QString() << notificationSummary(title)
           << notificationBody(body, markup) << actions << QVariantMap() << qint32(-1);
    // If this callback is dropped without running, the shared reply still answers with its
    // fallback error.
    call(notify, [this, id, payload, reply](const QDBusMessage &answer, const QString &error) {
        if (!error.isEmpty()) {
            m_capabilities.reset();
            reply->error(u"unsupported"_s, u"桌面通知服務沒有顯示通知："_s + error);
            return;
        }
        remember(qdbus_cast<uint>(answer.arguments().value(0)), Shown{id, payload});
        reply->success();
    });
}

// Suppose caller id 7 was shown as server id 41. Re-showing id 7 forgets 41 first, and forgets the
// new server id too in case the server reuses it. It then records the new id in both tables and at
// the end of m_order.
void DesktopNotifications::remember(uint serverId, const Shown &shown)
{
    forget(m_serverIds.value(shown.id, 0u));
    forget(serverId);
    m_shown.insert(serverId, shown);
    m_serverIds.insert(shown.id, serverId);
    m_order.append(serverId);
    // The oldest entries drop out first, so at most MaxRemembered clicks can still be reported.
    while (m_order.size() > MaxRemembered)
        forget(m_order.first());
}

void DesktopNotifications::forget(uint serverId)
{
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.constEnd())
        return;
    // The reverse entry goes only if it still points here, so a newer server id for the same
    // caller id is kept.
    if (m_serverIds.value(it->id) == serverId)
        m_serverIds.remove(it->id);
    m_shown.erase(it);
    m_order.removeOne(serverId);
}

// Only clicks on the notification body for entries still in the table are reported; the event
// carries the caller's id and its payload, or null when no payload was given.
void DesktopNotifications::actionInvoked(uint serverId, const QString &action)
{
    const auto it = m_shown.constFind(serverId);
    if (action != DefaultAction || it == m_shown.constEnd())
        return;
    const QByteArray args = toJsonText(QJsonObject{{u"id"_s, it->id}, {u"payload"_s, it->payload}});
    RavoskRegistrarSendEvent(m_registrar, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS, "onClick",
                             args.constData());
}

// Any close reason drops the entry, so later signals for that id are ignored.
void DesktopNotifications::notificationClosed(uint serverId, uint)
{
    forget(serverId);
}

bool DesktopNotifications::openSettings() const
{
    // Each listed program is looked up on PATH and started detached; the first one that starts
    // ends the search, and false means none could start.
    const QList<SettingsCommand> commands = settingsCommands();
    for (const SettingsCommand &command : commands) {
        const QString program = QStandardPaths::findExecutable(command.program);
        if (!program.isEmpty() && QProcess::startDetached(program, command.arguments))
            return true;
    }
    return false;
}

void DesktopNotifications::handle(const char *method, const char *argsJson,
                                  RavoskMethodReplyRef reply)
{
    // Text that is not JSON leaves args empty; a missing or null value becomes an empty object.
    const std::optional<QJsonValue> parsed = parseArgs(argsJson);
    const std::optional<QJsonObject> args =
        parsed ? optionalObject(*parsed) : std::optional<QJsonObject>();

    if (qstrcmp(method, "initialize") == 0) {
        QString name;
        if (!args || !optionalString(*args, "appName"_L1, &name)) {
            replyBadArgs(reply, u"需要 {\"appName\": 字串}"_s);
            return;
        }
        name = notificationSummary(name);
        // A missing, null or blank appName, or one that cleaning leaves empty, restores the
        // default name.
        m_appName = name.isEmpty() ? u"Velmora"_s : name;
        replySuccess(reply);
    } else if (qstrcmp(method, "permission") == 0) {
        // If fetchCapabilities never calls back, the caller still gets "unsupported".
        const SharedReply pending =
            PendingReply::withFallbackValue(reply, QJsonValue(u"unsupported"_s));
        fetchCapabilities([pending](bool answered) {
            // "granted" means only that the server answered GetCapabilities.
            pending->success(answered ? u"granted"_s : u"unsupported"_s);
        });
    } else if (qstrcmp(method, "show") == 0) {
        const QJsonValue id = args ? args->value("id"_L1) : QJsonValue();
        QString title;
        QString body;
        QString payload;
        // The id must be a whole number below 2^53 in magnitude, where a double holds every
        // integer exactly; 3.5 and 1e300 are rejected. title and body may be left out and are then
        // empty.
        const bool integral = id.isDouble() && std::trunc(id.toDouble()) == id.toDouble()
                              && std::abs(id.toDouble()) < 9007199254740992.0;
        if (!args || !integral || !optionalString(*args, "title"_L1, &title)
            || !optionalString(*args, "body"_L1, &body)
            || !optionalString(*args, "payload"_L1, &payload)) {
            replyBadArgs(reply,
                         u"需要 {\"id\": 整數, \"title\": 字串, \"body\": 字串, \"payload\"?: 字串}"_s);
            return;
        }
        // The payload stays null unless a string was given, so a missing payload stays apart from
        // an empty string.
        const QJsonValue payloadValue = args->value("payload"_L1).isString()
                                            ? QJsonValue(payload) : QJsonValue();
        show(id.toInteger(), title, body, payloadValue,
             PendingReply::withFallbackError(reply, u"unsupported"_s, u"桌面通知已關閉"_s));
    } else if (qstrcmp(method, "openSettings") == 0) {
        // Answers true or false, depending on whether a settings program was started.
        replySuccess(reply, openSettings());
    } else {
        RavoskMethodReplyNotImplemented(reply);
    }
}

namespace {

void handle(const char *method, const char *argsJson, RavoskMethodReplyRef reply, void *user)
{
    // The user pointer is the object passed at registration.
    static_cast<DesktopNotifications *>(user)->handle(method, argsJson, reply);
}

void destroy(void *user)
{
    // Deleting the object also deletes its pending watchers and their callbacks, so any reply held
    // only there answers with its fallback.
    delete static_cast<DesktopNotifications *>(user);
}

} // namespace
} // namespace ravosk::plugins

extern "C" void
DesktopNotificationsPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    // The object lives until the registrar calls the destroy callback.
    auto *self = new ravosk::plugins::DesktopNotifications(registrar);
    RavoskRegistrarSetMethodHandler(registrar, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                                    &ravosk::plugins::handle, self);
    RavoskRegistrarSetDestroyCallback(registrar, &ravosk::plugins::destroy, self);
}

#include "desktop_notifications.moc"
