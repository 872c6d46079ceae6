#pragma once

#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/text_styles.h"

#include <QObject>
#include <QPalette>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace theme {

class SystemColorScheme;

// One complete theme variant.
struct ThemeData {
    ColorScheme scheme;
    AppTokens tokens;
};

// The theme in force. Widgets read colours through tokens() and scheme()
// while painting and repaint on changed(); standard controls get the palette
// and the style sheet, which are re-applied when the variant changes.
class AppTheme : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSwitchDurationMs = 200;

    // Program-wide, created on first use; owned by the application object.
    static AppTheme *instance();

    // The token set in force; the light set while no theme was set up.
    static const AppTokens &tokens();
    static const ColorScheme &scheme();
    static bool dark() { return tokens().dark; }

    static ThemeData light();
    static ThemeData darkTheme();

    static QPalette palette(const ThemeData &theme);
    static QString styleSheet(const ThemeData &theme);

    // The variant being shown or animated towards.
    bool targetDark() const { return m_targetDark; }
    bool animating() const;

    // Switches the variant; with animate the tokens blend over 200 ms.
    void setDark(bool dark, bool animate = true);

    // Follows the system's light or dark setting from now on.
    void follow(SystemColorScheme *system);

Q_SIGNALS:
    // The colours changed (once per animation frame while switching).
    void changed();

private:
    explicit AppTheme(QObject *parent);
    void applyToApplication();
    void setBlend(double t);

    bool m_targetDark = false;
    bool m_applied = false;
    ThemeData m_from;
    ThemeData m_to;
    ThemeData m_current;
    QVariantAnimation *m_animation = nullptr;
};

// Runs fn now and after every change of the theme, while context lives.
void whenThemeChanges(QObject *context, std::function<void()> fn);

} // namespace theme
