// Design tokens, the two themes and following the system's colour scheme.
#include "theme/app_theme.h"
#include "theme/system_color_scheme.h"

#include <QApplication>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace theme;

// Qt Test runs these slots in the order they are declared. The first one must therefore stay
// first, because followsSystemChange later points the shared AppTheme instance at a scheme and
// changes the global palette and style sheet.
class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing has set up a theme yet.
    void withoutThemeTokensAreLight();
    void tokenValues_data();
    void tokenValues();
    void groupKeyOf_data();
    void groupKeyOf();
    void groupColor();
    void shadowRecipes();
    void lerp();
    void textScale();
    void portalValues_data();
    void portalValues();
    void registryAndOverride();
    void followsSystemChange();
};

void TestTheme::withoutThemeTokensAreLight()
{
    // With no theme chosen, the tokens fall back to the light set. The scheme's primary matches
    // the light "primary" row in tokenValues_data.
    QCOMPARE(AppTheme::tokens(), AppTokens::light());
    QVERIFY(!AppTheme::dark());
    QCOMPARE(AppTheme::scheme().primary, argb(0xFF0E7A4D));
}

// Each row holds a theme flag, a token or scheme field name, and its expected 32-bit ARGB value.
// The tag reads like "dark success". The rows with an alpha below 0xFF also pin the alpha channel,
// since the comparison uses rgba().
void TestTheme::tokenValues_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("value");
    const auto row = [](bool dark, const char *name, quint32 value) {
        QTest::addRow("%s %s", dark ? "dark" : "light", name) << dark << QString::fromLatin1(name) << value;
    };
    row(false, "success", 0xFF12804F);
    row(true, "success", 0xFF3DD68C);
    row(false, "canvas", 0xFFF6F5F1);
    row(true, "canvas", 0xFF0F1311);
    row(false, "shadow", 0x14182019);
    row(true, "shadow", 0x80000000);
    row(false, "focusRing", 0x590E7A4D);
    row(true, "sidebar", 0xFF0B1410);
    row(true, "sidebarAccent", 0xFF3DD68C);
    row(false, "danger", 0xFFC8412F);
    row(false, "primary", 0xFF0E7A4D);
    row(true, "primary", 0xFF3DD68C);
    row(true, "onPrimary", 0xFF04261A);
    row(true, "surface", 0xFF161B18);
    row(false, "surfaceTint", 0x00000000);
}

void TestTheme::tokenValues()
{
    QFETCH(bool, dark);
    QFETCH(QString, name);
    QFETCH(quint32, value);
    // Both theme records carry their own dark flag, and the tokens' and scheme's flags must each
    // agree with the theme that was picked.
    const ThemeData theme = dark ? AppTheme::darkTheme() : AppTheme::light();
    QCOMPARE(theme.tokens.dark, dark);
    QCOMPARE(theme.scheme.dark, dark);
    // Token and scheme fields share one lookup table, so a row can name either kind. Only the
    // names listed here can be checked.
    const QHash<QString, QColor> colors{
        {u"success"_s, theme.tokens.success},       {u"canvas"_s, theme.tokens.canvas},
        {u"shadow"_s, theme.tokens.shadow},         {u"focusRing"_s, theme.tokens.focusRing},
        {u"sidebar"_s, theme.tokens.sidebar},       {u"sidebarAccent"_s, theme.tokens.sidebarAccent},
        {u"danger"_s, theme.tokens.danger},         {u"primary"_s, theme.scheme.primary},
        {u"onPrimary"_s, theme.scheme.onPrimary},   {u"surface"_s, theme.scheme.surface},
        {u"surfaceTint"_s, theme.scheme.surfaceTint},
    };
    // Comparing rgba() values compares the packed ARGB word, alpha included. It does not compare
    // the QColor objects, whose spec could differ.
    QCOMPARE(colors.value(name).rgba(), QRgb(value));
}

// The rows expect the group key to be the part of an id before its first dot. There are
// exceptions: "dashboard" ids go to "overview" unless the section is "reports", and "inbox" ids go
// to "service". A dotted id with three parts still keys on its first part.
void TestTheme::groupKeyOf_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("reports section") << u"dashboard.reports"_s << u"reports"_s;
    QTest::newRow("reports") << u"reports"_s << u"reports"_s;
    QTest::newRow("dashboard home") << u"dashboard.home"_s << u"overview"_s;
    QTest::newRow("dashboard") << u"dashboard"_s << u"overview"_s;
    QTest::newRow("inbox all") << u"inbox.all"_s << u"service"_s;
    QTest::newRow("inbox canned") << u"inbox.canned"_s << u"service"_s;
    QTest::newRow("bookings calendar") << u"bookings.calendar"_s << u"bookings"_s;
    QTest::newRow("bare key") << u"settings"_s << u"settings"_s;
    QTest::newRow("other dotted id") << u"ai.misses.today"_s << u"ai"_s;
}

void TestTheme::groupKeyOf()
{
    QFETCH(QString, id);
    QTEST(AppTokens::groupKeyOf(id), "key");
}

void TestTheme::groupColor()
{
    // The soft tint is the group colour at alpha 0.1 in the light set and 0.18 in the dark set. A
    // dotted id such as "staff.roster" resolves through its group. An unknown group falls back to
    // the light primary value, and "inbox.all" resolves through the "service" group.
    const GroupTint lightStaff = AppTokens::light().groupColor(u"staff"_s);
    QCOMPARE(lightStaff.color.rgba(), QRgb(0xFFDB2777));
    QCOMPARE(lightStaff.soft, withAlpha(argb(0xFFDB2777), 0.1));
    const GroupTint darkStaff = AppTokens::darkSet().groupColor(u"staff.roster"_s);
    QCOMPARE(darkStaff.color.rgba(), QRgb(0xFFF472B6));
    QCOMPARE(darkStaff.soft, withAlpha(argb(0xFFF472B6), 0.18));
    QCOMPARE(AppTokens::light().groupColor(u"nowhere"_s).color.rgba(), QRgb(0xFF0E7A4D));
    QCOMPARE(AppTokens::darkSet().groupColor(u"inbox.all"_s).color.rgba(), QRgb(0xFF6E9BFF));
}

void TestTheme::shadowRecipes()
{
    // The second layer of the large dark shadow scales the shadow token's alpha by 1.8. A dark
    // shadow alpha of 0x80 is about 0.502, which gives about 0.904.
    const ShadowRecipe darkLg = AppTokens::darkSet().shadowLg();
    QCOMPARE(darkLg.size(), 2);
    QVERIFY(qAbs(darkLg.at(1).color.alphaF() - 0.502 * 1.8) < 0.01);
    QCOMPARE(darkLg.at(1).offset, QPointF(0, 24));
    QCOMPARE(darkLg.at(1).blur, 56.0);

    // With a shadow alpha of 0.6, the scaled alpha would be 0.6 × 1.8 = 1.08. The result is capped
    // at 1.0.
    AppTokens heavy = AppTokens::darkSet();
    heavy.shadow = withAlpha(Qt::black, 0.6);
    QCOMPARE(heavy.shadowLg().at(1).color.alphaF(), 1.0f);

    // The small light shadow has one layer at 0.8 of the token's alpha: 0.8 × 0x14/255 ≈ 0.063.
    // The medium dark shadow's second layer uses the shadow token unchanged.
    const ShadowRecipe sm = AppTokens::light().shadowSm();
    QCOMPARE(sm.size(), 1);
    QVERIFY(qAbs(sm.first().color.alphaF() - 0.8 * (0x14 / 255.0)) < 0.01);
    QCOMPARE(AppTokens::darkSet().shadowMd().at(1).color, AppTokens::darkSet().shadow);
    QVERIFY(qAbs(AppTokens::darkSet().shadowCard().first().color.alphaF() - 0.25) < 0.01);
    QVERIFY(qAbs(AppTokens::light().shadowCard().first().color.alphaF() - 0.04) < 0.01);
}

void TestTheme::lerp()
{
    const AppTokens &light = AppTokens::light();
    const AppTokens &dark = AppTokens::darkSet();
    // The blended dark flag flips at t = 0.5 exactly, so 0.49 still reads as light.
    QVERIFY(!light.lerp(&dark, 0.49).dark);
    QVERIFY(light.lerp(&dark, 0.5).dark);
    // A null target returns the starting set unchanged, and t = 1.0 lands exactly on the target
    // set.
    QCOMPARE(light.lerp(nullptr, 0.7), light);
    QCOMPARE(light.lerp(&dark, 1.0), dark);
    // Every channel blends, alpha included.
    const QColor mid = light.lerp(&dark, 0.5).shadow;
    // The expected midpoints use (a + b + 1) / 2 in integer arithmetic. Alpha 0x14 and 0x80 give
    // 149 / 2 = 74, and red 0x18 and 0 give 25 / 2 = 12.
    QCOMPARE(mid.alpha(), (0x14 + 0x80 + 1) / 2);
    QCOMPARE(mid.red(), (0x18 + 0x00 + 1) / 2);
}

void TestTheme::textScale()
{
    // Fonts carry point sizes. Dividing by 0.75 turns them back into pixels, so titleLarge is 19
    // px and bodyMedium is 14.5 px.
    const QFont title = font(TextStyle::titleLarge);
    QCOMPARE(title.pointSizeF() / 0.75, 19.0);
    QCOMPARE(title.weight(), QFont::DemiBold);
    QVERIFY(qAbs(title.letterSpacing() + 0.2) < 0.02);  // Qt keeps 1/64 px
    QCOMPARE(font(TextStyle::bodyMedium).pointSizeF() / 0.75, 14.5);
    // headlineMedium and headlineSmall are expected to share one size.
    QCOMPARE(font(TextStyle::headlineMedium).pointSizeF(), font(TextStyle::headlineSmall).pointSizeF());
    const QStringList families = title.families();
    const QStringList fallbacks{u"PingFang TC"_s, u"Heiti TC"_s, u"Noto Sans TC"_s, u"Microsoft JhengHei"_s};
    // Starting from -1 makes a missing family fail as well: indexOf returns -1, and -1 is not
    // greater than -1. Each fallback must also come after the one before it.
    qsizetype last = -1;
    for (const QString &family : fallbacks) {
        const qsizetype at = families.indexOf(family);
        QVERIFY2(at > last, qPrintable(family));
        last = at;
    }
    QVERIFY(families.contains(u"Noto Sans CJK TC"_s));
    // The line height is the bodyMedium pixel size times 1.5: 14.5 × 1.5 = 21.75 px.
    QCOMPARE(lineHeightPx(TextStyle::bodyMedium), 14.5 * 1.5);
}

void TestTheme::portalValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("dark");
    // In the portal's colour-scheme value, 1 reads as dark, while 0 and 2 do not. The value may
    // arrive wrapped in QDBusVariant, even twice. A string or an empty QVariant counts as not
    // dark.
    QTest::newRow("prefer dark") << QVariant(1u) << true;
    QTest::newRow("no preference") << QVariant(0u) << false;
    QTest::newRow("prefer light") << QVariant(2u) << false;
    QTest::newRow("wrapped once") << QVariant::fromValue(QDBusVariant(1u)) << true;
    QTest::newRow("wrapped twice") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << true;
    QTest::newRow("not a number") << QVariant(u"dark"_s) << false;
    QTest::newRow("nothing") << QVariant() << false;
}

void TestTheme::portalValues()
{
    QFETCH(QVariant, value);
    QTEST(SystemColorScheme::darkFromPortal(value), "dark");
}

void TestTheme::registryAndOverride()
{
    // A registry value of 0 means dark, 1 means light, and a missing value means light.
    // parseOverride ignores case and surrounding spaces, and "auto" yields no override.
    QVERIFY(SystemColorScheme::darkFromAppsUseLightTheme(0));
    QVERIFY(!SystemColorScheme::darkFromAppsUseLightTheme(1));
    QVERIFY(!SystemColorScheme::darkFromAppsUseLightTheme(QVariant()));
    QCOMPARE(SystemColorScheme::parseOverride(u"dark"_s), std::optional(true));
    QCOMPARE(SystemColorScheme::parseOverride(u" LIGHT "_s), std::optional(false));
    QCOMPARE(SystemColorScheme::parseOverride(u"auto"_s), std::nullopt);

    // A fixed variant ignores what the portal says.
    qputenv("RAVOSK_THEME", "dark");
    // The override is read when the object is constructed. Unsetting the variable right after
    // construction does not affect this object, and it keeps the variable from reaching later
    // tests.
    SystemColorScheme fixed;
    qunsetenv("RAVOSK_THEME");
    QVERIFY(fixed.overridden());
    QVERIFY(fixed.dark());
    QSignalSpy spy(&fixed, &SystemColorScheme::darkChanged);
    // The portal reports 2 here, but the fixed dark variant stays dark and emits no darkChanged.
    fixed.portalSettingChanged(u"org.freedesktop.appearance"_s, u"color-scheme"_s, QDBusVariant(2u));
    QVERIFY(fixed.dark());
    QCOMPARE(spy.size(), 0);
}

void TestTheme::followsSystemChange()
{
    // Unsetting the variable makes this scheme follow the portal, so the test starts from light.
    qunsetenv("RAVOSK_THEME");
    SystemColorScheme system;
    AppTheme *theme = AppTheme::instance();
    // Following the scheme applies its current state at once. The tokens and the application
    // palette are light before any portal signal arrives.
    theme->follow(&system);
    QCOMPARE(AppTheme::tokens(), AppTokens::light());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTokens::light().canvas);

    // The spy is created after follow(), so it counts only the changes caused by the portal
    // signals below.
    QSignalSpy changes(theme, &AppTheme::changed);
    // Other settings of the portal are not ours.
    system.portalSettingChanged(u"org.freedesktop.appearance"_s, u"accent-color"_s, QDBusVariant(1u));
    // A different key in the right namespace, and the right key in a different namespace, are both
    // ignored, so the target stays light.
    system.portalSettingChanged(u"org.gnome.desktop"_s, u"color-scheme"_s, QDBusVariant(1u));
    QVERIFY(!theme->targetDark());

    system.portalSettingChanged(u"org.freedesktop.appearance"_s, u"color-scheme"_s, QDBusVariant(1u));
    QVERIFY(system.dark());
    QVERIFY(theme->targetDark());
    // Standard controls switch at once; the tokens blend over 200 ms.
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTokens::darkSet().canvas);
    // The application style sheet switches at the same moment as the palette. It already holds the
    // dark raised-surface colour used by menus.
    QVERIFY(qApp->styleSheet().contains(u"rgba(26, 32, 29"_s));  // dark surfaceRaised in menus
    QVERIFY(theme->animating());
    // QTRY polls until the 200 ms blend reaches the dark set exactly.
    QTRY_COMPARE(AppTheme::tokens(), AppTokens::darkSet());
    QVERIFY(AppTheme::dark());
    QCOMPARE(AppTheme::scheme().primary.rgba(), QRgb(0xFF3DD68C));
    // The blend emits changed more than once on its way from light to dark.
    QVERIFY(changes.size() >= 2);

    // A value of 0, meaning no preference, reads as light. The tokens then blend back to the light
    // set.
    system.portalSettingChanged(u"org.freedesktop.appearance"_s, u"color-scheme"_s, QDBusVariant(0u));
    QTRY_COMPARE(AppTheme::tokens(), AppTokens::light());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTokens::light().canvas);
}

// QTEST_MAIN builds the application object that the palette and style sheet checks above rely on.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
