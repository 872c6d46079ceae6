/*
 * Holds the app-wide theme as a lazily made singleton parented to the application, keeping the
 * current colours plus a from/to pair for animated switches. setDark puts the target's palette and
 * style sheet in place at once, then blends the current scheme and tokens from the old theme to
 * the new one; each step emits changed and repaints every top-level window. The static readers
 * return the blended current values, or the light defaults when no instance exists.
 * whenThemeChanges runs a callback now and again after each change.
 */
#include "theme/app_theme.h"

#include "theme/system_color_scheme.h"

#include <QApplication>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace theme {

namespace {

// A QPointer, so a destroyed instance reads as null: instance() makes a new one, and tokens() and
// scheme() fall back to light.
QPointer<AppTheme> g_theme;

QString css(const QColor &c)
{
    // Alpha is given to three decimals, so white at alpha 128 becomes "rgba(255, 255, 255,
    // 0.502)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(
        QString::number(c.alphaF(), 'f', 3));
}

QString pt(TextStyle style)
{
    // Treats the size as pixels and converts it to points at 96 per inch, so a size of 16 gives
    // "12.00pt".
    return QString::number(textStyleMetrics(style).size * 0.75, 'f', 2) + u"pt"_s;
}

QColor tooltipBox(bool dark)
{
    // Both boxes are dark, so the white tooltip text reads in either theme.
    return dark ? argb(0xFF2A332E) : argb(0xFF10221A);
}

} // namespace

AppTheme::AppTheme(QObject *parent) : QObject(parent)
{
    // Starts light with nothing moving, so the first setDark(false) finds nothing to change.
    m_from = m_to = m_current = light();
}

AppTheme *AppTheme::instance()
{
    if (!g_theme)
        g_theme = new AppTheme(QCoreApplication::instance());
    return g_theme;
}

const AppTokens &AppTheme::tokens()
{
    return g_theme ? g_theme->m_current.tokens : AppTokens::light();
}

const ColorScheme &AppTheme::scheme()
{
    return g_theme ? g_theme->m_current.scheme : ColorScheme::light();
}

ThemeData AppTheme::light()
{
    return {ColorScheme::light(), AppTokens::light()};
}

ThemeData AppTheme::darkTheme()
{
    return {ColorScheme::darkScheme(), AppTokens::darkSet()};
}

bool AppTheme::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void AppTheme::setDark(bool dark, bool animate)
{
    // Same target, no blend running and the current colours already of that darkness means there
    // is nothing to do.
    if (dark == m_targetDark && !animating() && m_current.tokens.dark == dark) {
        // Nothing changes; the first call still puts the look in place.
        if (!m_applied)
            applyToApplication();
        return;
    }
    m_targetDark = dark;
    // Starting from the current colours lets an interrupted blend carry on from its midpoint
    // instead of jumping.
    m_from = m_current;
    m_to = dark ? darkTheme() : light();
    // The palette and style sheet switch straight to the target; only the colours read through
    // tokens() and scheme() blend.
    applyToApplication();
    if (!animate) {
        if (m_animation)
            m_animation->stop();
        setBlend(1.0);
        return;
    }
    // The animation is made once and reused for every later switch.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(kSwitchDurationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setBlend(v.toDouble()); });
    }
    // Stopping first restarts a running animation from 0.
    m_animation->stop();
    m_animation->start();
}

void AppTheme::setBlend(double t)
{
    // At the end the target is copied exactly, so no rounding from the blend is left behind.
    if (t >= 1.0)
        m_current = m_to;
    else
        m_current = {m_from.scheme.lerp(m_to.scheme, t), m_from.tokens.lerp(&m_to.tokens, t)};
    Q_EMIT changed();
    // Widgets that paint from tokens() or scheme() pick up the new colours only when repainted, so
    // every top-level window is updated.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->update();
}

void AppTheme::applyToApplication()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a QApplication nothing is applied and m_applied stays false, so a later unchanged
    // setDark tries again.
    if (!app)
        return;
    const ThemeData target = m_targetDark ? darkTheme() : light();
    QApplication::setPalette(palette(target));
    app->setStyleSheet(styleSheet(target));
    m_applied = true;
}

void AppTheme::follow(SystemColorScheme *system)
{
    // The first call does not animate, so startup shows the system's choice without a fade.
    setDark(system->dark(), false);
    connect(system, &SystemColorScheme::darkChanged, this, [this](bool dark) { setDark(dark); });
}

QPalette AppTheme::palette(const ThemeData &theme)
{
    const ColorScheme &s = theme.scheme;
    const AppTokens &t = theme.tokens;
    QPalette p;
    p.setColor(QPalette::Window, t.canvas);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surface);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, withAlpha(s.primary, 0.22));
    p.setColor(QPalette::HighlightedText, s.onSurface);
    p.setColor(QPalette::PlaceholderText, t.textFaint);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.primary);
    p.setColor(QPalette::ToolTipBase, tooltipBox(t.dark));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, t.border);
    p.setColor(QPalette::Mid, t.borderStrong);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    const QColor disabledText = withAlpha(s.onSurface, 0.38);
    // Disabled text in the three text roles is the surface's text colour at 38% alpha.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A light, fixed disabled base is used in the light theme only; the dark theme keeps its
    // surface colour.
    p.setColor(QPalette::Disabled, QPalette::Base, t.dark ? s.surface : argb(0xFFFBFAF8));
    return p;
}

QString AppTheme::styleSheet(const ThemeData &theme)
{
    const ColorScheme &s = theme.scheme;
    const AppTokens &t = theme.tokens;
    const QString onSurface = css(s.onSurface);
    QString q;
    // Tooltips: a dark box with white label text in both themes.
    q += u"QToolTip { background-color: %1; color: #ffffff; border: none; border-radius: 7px;"
         " padding: 6px 10px; font-size: %2; }\n"_s.arg(css(tooltipBox(t.dark)), pt(TextStyle::labelMedium));
    // Menus and pop-up menus. A row's text colour is the palette's (the
    // theme's text colour), so that a kit menu can mark a row destructive.
    q += u"QMenu { background-color: %1; border: 1px solid %2; border-radius: 10px; padding: 5px; }\n"
         "QMenu::item { padding: 9px 12px; border-radius: 8px; min-width: 40px; }\n"
         "QMenu::item:selected { background-color: %3; }\n"
         "QMenu::item:disabled { color: %4; }\n"
         "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }\n"_s
             .arg(css(t.surfaceRaised), css(t.border), css(withAlpha(s.onSurface, t.dark ? 0.06 : 0.04)),
                  css(withAlpha(s.onSurface, 0.38)));
    // Scroll bars: thin, rounded, no arrows; thicker while hovered.
    q += u"QScrollBar:vertical { background: transparent; width: 9px; margin: 4px 2px 4px 2px; }\n"
         "QScrollBar:horizontal { background: transparent; height: 9px; margin: 2px 4px 2px 4px; }\n"
         "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 32px;"
         " margin: 0px 0px 0px 3px; }\n"
         "QScrollBar::handle:vertical:hover { background: %2; border-radius: 4px; margin: 0px; }\n"
         "QScrollBar::handle:vertical:pressed { background: %3; border-radius: 4px; margin: 0px; }\n"
         "QScrollBar::handle:horizontal { background: %1; border-radius: 2px; min-width: 32px;"
         " margin: 3px 0px 0px 0px; }\n"
         "QScrollBar::handle:horizontal:hover { background: %2; border-radius: 4px; margin: 0px; }\n"
         "QScrollBar::handle:horizontal:pressed { background: %3; border-radius: 4px; margin: 0px; }\n"
         "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }\n"
         "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"_s
             .arg(css(withAlpha(s.onSurface, 0.16)), css(withAlpha(s.onSurface, 0.28)),
                  css(withAlpha(s.onSurface, 0.38)));
    // Scroll areas and lists draw on whatever lies behind them.
    q += u"QScrollArea, QListView { background: transparent; border: none; }\n"
         "QListView { outline: 0; }\n"_s;
    // The open list of a selector: a raised surface with a hairline.
    q += u"QComboBox QAbstractItemView { background: %1; border: 1px solid %2; padding: 4px 0px;"
         " outline: 0; color: %3; }\n"_s.arg(css(t.surfaceRaised), css(t.border), onSurface);
    // The bare editor inside a kit text field; the field draws the box.
    q += u"QLineEdit#kitFieldEditor { background: transparent; border: none; padding: 0px;"
         " color: %1; selection-background-color: %2; selection-color: %1; }\n"
         "QLineEdit#kitFieldEditor:disabled { color: %3; }\n"_s
             .arg(onSurface, css(withAlpha(s.primary, 0.22)), css(withAlpha(s.onSurface, 0.38)));
    return q;
}

void whenThemeChanges(QObject *context, std::function<void()> fn)
{
    // Running fn once now sets the initial look; the connection is tied to context, so it ends
    // when context is destroyed.
    fn();
    QObject::connect(AppTheme::instance(), &AppTheme::changed, context, std::move(fn));
}

} // namespace theme
