/*
 * Decides whether the app should use dark windows and emits darkChanged whenever that answer
 * flips. The constructor takes an environment override first, and start() reads the platform
 * setting only when there is none. On Windows it reads the registry value and reads it again each
 * time the application object gets a theme change event. Elsewhere it reads the desktop portal
 * over the session D-Bus once, asynchronously, and then follows the portal's SettingChanged
 * signal. Every path ends in setDark, which keeps m_dark and emits only on a real change; the
 * static parsers are pure functions of their input.
 */
#include "theme/system_color_scheme.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace theme {

namespace {
const auto kPortalService = "org.freedesktop.portal.Desktop"_L1;
const auto kPortalPath = "/org/freedesktop/portal/desktop"_L1;
const auto kPortalInterface = "org.freedesktop.portal.Settings"_L1;
const auto kAppearance = "org.freedesktop.appearance"_L1;
const auto kColorScheme = "color-scheme"_L1;
} // namespace

SystemColorScheme::SystemColorScheme(QObject *parent) : QObject(parent)
{
    // Set before start() can run, so an override stops both platform paths. m_dark takes the
    // override without emitting, because no one can have connected to this new object's signal
    // yet.
    m_override = parseOverride(qEnvironmentVariable("RAVOSK_THEME"));
    if (m_override)
        m_dark = *m_override;
}

std::optional<bool> SystemColorScheme::parseOverride(const QString &text)
{
    // Trimmed and lowercased, so " Dark\n" gives true. An empty text or any other word gives
    // nullopt, which means no override.
    const QString t = text.trimmed().toLower();
    if (t == "dark"_L1)
        return true;
    if (t == "light"_L1)
        return false;
    return std::nullopt;
}

bool SystemColorScheme::darkFromPortal(const QVariant &value)
{
    QVariant v = value;
    // Read() answers v(v(u)) on older portals and v(u) on newer ones.
    for (int depth = 0; depth < 3; ++depth) {
        // Each pass peels one wrapper: v(v(u)) takes two passes and v(u) takes one. Any other type
        // ends the loop early.
        if (v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        else if (v.userType() == qMetaTypeId<QDBusArgument>())
            v = qdbus_cast<QDBusVariant>(v.value<QDBusArgument>()).variant();
        else
            break;
    }
    bool ok = false;
    // A value that is not a number fails toUInt and reads as light. Only 1 is dark, so 0 and 2
    // both give false.
    const uint scheme = v.toUInt(&ok);
    return ok && scheme == 1;
}

bool SystemColorScheme::darkFromAppsUseLightTheme(const QVariant &value)
{
    bool ok = false;
    // An absent or non-numeric value leaves ok false and so means light. Only a valid 0 means
    // dark, so 1 gives false.
    const int light = value.toInt(&ok);
    return ok && light == 0;
}

void SystemColorScheme::start()
{
    // With an override, nothing is read or watched, so m_dark stays at the override for the
    // object's life.
    if (m_override)
        return;
#if defined(Q_OS_WIN)
    readRegistry();
    // Windows announces a changed setting as a theme change to every window.
    QCoreApplication::instance()->installEventFilter(this);
#else
    readPortal();
#endif
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    // Only the application object's theme change leads to a re-read, and the event is still passed
    // on to the base filter.
    if (event->type() == QEvent::ThemeChange && watched == QCoreApplication::instance())
        readRegistry();
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::readRegistry()
{
#if defined(Q_OS_WIN)
    QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    // A missing value fails isValid and counts as light.
    const QVariant value = personalize.value(u"AppsUseLightTheme"_s);
    setDark(value.isValid() && darkFromAppsUseLightTheme(value));
#endif
}

void SystemColorScheme::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, nothing is read or followed and m_dark stays at its light default.
    if (!bus.isConnected())
        return;
    // The signal is subscribed before the Read call is sent, so changes are followed from then on,
    // whether or not the read succeeds.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, u"SettingChanged"_s, this,
                SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, u"Read"_s);
    call << QString(kAppearance) << QString(kColorScheme);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // deleteLater rather than delete, because the watcher is still inside its finished
        // emission.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // No portal or no such setting: stay light.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        setDark(darkFromPortal(reply.arguments().constFirst()));
    });
}

void SystemColorScheme::portalSettingChanged(const QString &ns, const QString &key,
                                             const QDBusVariant &value)
{
    // The override check also covers tests that call this slot directly. Other namespaces and keys
    // the portal broadcasts are ignored.
    if (m_override || ns != kAppearance || key != kColorScheme)
        return;
    setDark(darkFromPortal(value.variant()));
}

void SystemColorScheme::setDark(bool dark)
{
    // Emits only on a real flip, so reading the same value again, such as on every theme change
    // event, sends nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}

} // namespace theme
