#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace theme {

// Whether the operating system asks for dark windows. Linux: the
// freedesktop portal's "org.freedesktop.appearance" "color-scheme", read
// asynchronously and followed through its SettingChanged signal; Windows: the
// "AppsUseLightTheme" registry value. Light when neither answers.
// RAVOSK_THEME=light|dark overrides both (screenshots, tests).
class SystemColorScheme : public QObject
{
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject *parent = nullptr);

    // Reads the setting and starts following it.
    void start();

    bool dark() const { return m_dark; }
    // True when RAVOSK_THEME fixes the variant.
    bool overridden() const { return m_override.has_value(); }

    // "light" or "dark" (any case) from the environment variable's text.
    static std::optional<bool> parseOverride(const QString &text);
    // The portal's value: 1 prefers dark; 0 (no preference) and 2 are light.
    // Unwraps the nested variants some portal versions send.
    static bool darkFromPortal(const QVariant &value);
    // The registry's AppsUseLightTheme: 0 means dark; anything else light.
    static bool darkFromAppsUseLightTheme(const QVariant &value);

public Q_SLOTS:
    // The portal's SettingChanged signal; tests call it to simulate a change.
    void portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDark(bool dark);
    void readPortal();
    void readRegistry();

    bool m_dark = false;
    std::optional<bool> m_override;
};

} // namespace theme
