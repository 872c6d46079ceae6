/*
 * Holds the two constant token sets and the arithmetic on them: each set is built once on first
 * request and returned by reference, lerp blends one set towards another, operator== compares two,
 * and the shadow and group-tint helpers derive colours from a set's fields and dark flag. The
 * colour-list macro drives both lerp and operator==, so a field missing from it is neither blended
 * nor compared.
 */
#include "theme/app_tokens.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace theme {

// Every QColor field of AppTokens; the dark flag is not a colour, so each user of the list handles
// it on its own.
#define RAVOSK_TOKEN_COLORS(X)                                                                     \
    X(success) X(successSoft) X(successInk) X(warning) X(warningSoft) X(warningInk) X(info)        \
    X(infoSoft) X(infoInk) X(sidebar) X(border) X(borderStrong) X(fillMuted) X(textFaint) X(badge) \
    X(shadow) X(canvas) X(surfaceRaised) X(focusRing) X(keycap) X(skeleton) X(skeletonShine)       \
    X(hover) X(sidebarText) X(sidebarTextStrong) X(sidebarMuted) X(sidebarActive) X(sidebarHover)  \
    X(sidebarBorder) X(sidebarAccent) X(selected) X(danger) X(pdf)

// Clamps a into 0..1 first, so callers may pass scaled values: 1.8 gives full opacity.
QColor withAlpha(const QColor &color, double a)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Blends the 8-bit channels of rgba() and rounds each: a red of 18 towards 61 at t 0.5 gives 39.5,
// rounded to 40. Alpha blends the same way.
QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    const QRgb ra = a.rgba();
    const QRgb rb = b.rgba();
    return QColor(mix(qRed(ra), qRed(rb)), mix(qGreen(ra), qGreen(rb)), mix(qBlue(ra), qBlue(rb)),
                  mix(qAlpha(ra), qAlpha(rb)));
}

namespace {

AppTokens makeLight()
{
    AppTokens t;
    t.success = argb(0xFF12804F);
    t.successSoft = argb(0xFFE3F3EA);
    t.successInk = argb(0xFF0A4A2E);
    t.warning = argb(0xFFB8690A);
    t.warningSoft = argb(0xFFFCF0DC);
    t.warningInk = argb(0xFF6E3D05);
    t.info = argb(0xFF2F6FEB);
    t.infoSoft = argb(0xFFE8F0FD);
    t.infoInk = argb(0xFF1C3E8C);
    t.sidebar = argb(0xFF10221A);
    t.border = argb(0xFFE6E4DD);
    t.borderStrong = argb(0xFFD5D2C9);
    t.fillMuted = argb(0xFFF2F0EA);
    t.textFaint = argb(0xFF878D88);
    t.badge = argb(0xFFE5484D);
    // The shadow recipes scale this colour's own alpha, so its translucency is the base of each
    // layer they build.
    t.shadow = argb(0x14182019);
    t.canvas = argb(0xFFF6F5F1);
    t.surfaceRaised = argb(0xFFFFFFFF);
    t.focusRing = argb(0x590E7A4D);
    t.keycap = argb(0xFFF2F0EA);
    t.skeleton = argb(0xFFECEAE3);
    t.skeletonShine = argb(0xFFF8F7F3);
    t.hover = argb(0xFFF7F6F2);
    t.dark = false;
    t.sidebarText = argb(0xFFB9C7BF);
    t.sidebarTextStrong = argb(0xFFFFFFFF);
    t.sidebarMuted = argb(0xFF7E9488);
    t.sidebarActive = argb(0xFF1F3A2D);
    t.sidebarHover = argb(0xFF172D22);
    t.sidebarBorder = argb(0xFF1E3428);
    t.sidebarAccent = argb(0xFF3DD68C);
    t.selected = argb(0xFFE6F2EB);
    t.danger = argb(0xFFC8412F);
    t.pdf = argb(0xFFD93025);
    return t;
}

AppTokens makeDark()
{
    AppTokens t;
    t.success = argb(0xFF3DD68C);
    t.successSoft = argb(0xFF12301F);
    t.successInk = argb(0xFFB5F0D1);
    t.warning = argb(0xFFF2AE55);
    t.warningSoft = argb(0xFF33250F);
    t.warningInk = argb(0xFFFADDB0);
    t.info = argb(0xFF7FA6FA);
    t.infoSoft = argb(0xFF16233F);
    t.infoInk = argb(0xFFCFDDFF);
    t.sidebar = argb(0xFF0B1410);
    t.border = argb(0xFF262D29);
    t.borderStrong = argb(0xFF353D38);
    t.fillMuted = argb(0xFF1C2320);
    t.textFaint = argb(0xFF7D8681);
    t.badge = argb(0xFFF2555A);
    t.shadow = argb(0x80000000);
    t.canvas = argb(0xFF0F1311);
    t.surfaceRaised = argb(0xFF1A201D);
    t.focusRing = argb(0x663DD68C);
    t.keycap = argb(0xFF222926);
    t.skeleton = argb(0xFF1D2421);
    t.skeletonShine = argb(0xFF262E2A);
    t.hover = argb(0xFF1A201D);
    t.dark = true;
    t.sidebarText = argb(0xFFB9C7BF);
    t.sidebarTextStrong = argb(0xFFFFFFFF);
    t.sidebarMuted = argb(0xFF6F8379);
    t.sidebarActive = argb(0xFF1F3A2D);
    t.sidebarHover = argb(0xFF13211A);
    t.sidebarBorder = argb(0xFF17251E);
    t.sidebarAccent = argb(0xFF3DD68C);
    t.selected = argb(0xFF153024);
    t.danger = argb(0xFFF47A6C);
    t.pdf = argb(0xFFF28B82);
    return t;
}

// Function-local statics, built on the first call; their keys are the ones groupKeyOf returns.
const QHash<QString, quint32> &groupTable(bool dark)
{
    static const QHash<QString, quint32> light{
        {u"overview"_s, 0xFF0E7A4D}, {u"service"_s, 0xFF2F6FEB}, {u"customers"_s, 0xFF7C5CFC},
        {u"bookings"_s, 0xFFE8890C}, {u"staff"_s, 0xFFDB2777},   {u"ai"_s, 0xFF0D9488},
        {u"line"_s, 0xFF06C755},     {u"settings"_s, 0xFF64748B}, {u"reports"_s, 0xFF4F46E5},
    };
    static const QHash<QString, quint32> darkTable{
        {u"overview"_s, 0xFF3DD68C}, {u"service"_s, 0xFF6E9BFF}, {u"customers"_s, 0xFFA48BFF},
        {u"bookings"_s, 0xFFF5A53D}, {u"staff"_s, 0xFFF472B6},   {u"ai"_s, 0xFF2DD4BF},
        {u"line"_s, 0xFF2EDB72},     {u"settings"_s, 0xFF9AA8BC}, {u"reports"_s, 0xFF8B8CF8},
    };
    return dark ? darkTable : light;
}

} // namespace

// Built on first call and the same object returned after; local static initialisation is
// thread-safe since C++11.
const AppTokens &AppTokens::light()
{
    static const AppTokens t = makeLight();
    return t;
}

const AppTokens &AppTokens::darkSet()
{
    static const AppTokens t = makeDark();
    return t;
}

ShadowRecipe AppTokens::shadowSm() const
{
    // Takes 0.8 of the token's alpha: an alpha of 0.5 draws the layer at 0.4.
    const double a = shadow.alphaF();
    return {{withAlpha(shadow, 0.8 * a), {0, 1}, 3}};
}

ShadowRecipe AppTokens::shadowMd() const
{
    const double a = shadow.alphaF();
    return {{withAlpha(shadow, 0.6 * a), {0, 1}, 4}, {shadow, {0, 8}, 18}};
}

ShadowRecipe AppTokens::shadowLg() const
{
    const double a = shadow.alphaF();
    // The wide layer asks for 1.8 times the alpha, capped at 1: an alpha of 0.6 gives 1.08, so
    // that layer is drawn opaque.
    return {{shadow, {0, 3}, 10}, {withAlpha(shadow, std::clamp(1.8 * a, 0.0, 1.0)), {0, 24}, 56}};
}

ShadowRecipe AppTokens::shadowCard() const
{
    // Ignores the shadow token: black, translucent by the dark flag alone.
    return {{withAlpha(QColor(Qt::black), dark ? 0.25 : 0.04), {0, 1}, 2}};
}

AppTokens AppTokens::lerp(const AppTokens *other, double t) const
{
    if (!other)
        return *this;
    // The macro overwrites every listed colour; the flag then comes from other from t 0.5 on, so
    // 0.49 keeps this set's flag.
    AppTokens r;
#define RAVOSK_LERP_TOKEN(name) r.name = lerpColor(name, other->name, t);
    RAVOSK_TOKEN_COLORS(RAVOSK_LERP_TOKEN)
#undef RAVOSK_LERP_TOKEN
    r.dark = t >= 0.5 ? other->dark : dark;
    return r;
}

QString AppTokens::groupKeyOf(const QString &id)
{
    // Checked before the dot split, or dashboard.reports would map to overview.
    if (id == "dashboard.reports"_L1 || id == "reports"_L1)
        return u"reports"_s;
    // Only the part before the first dot counts: inbox.threads gives service, and an id without a
    // dot is used whole.
    const qsizetype dot = id.indexOf(u'.');
    const QString head = dot >= 0 ? id.left(dot) : id;
    if (head == "dashboard"_L1)
        return u"overview"_s;
    if (head == "inbox"_L1)
        return u"service"_s;
    return head;
}

GroupTint AppTokens::groupColor(const QString &keyOrId) const
{
    const auto &table = groupTable(dark);
    // An unknown key takes the overview colour; the soft tint replaces its alpha with 0.18 in dark
    // and 0.1 in light.
    const QColor color = argb(table.value(groupKeyOf(keyOrId), table.value(u"overview"_s)));
    return {color, withAlpha(color, dark ? 0.18 : 0.1)};
}

bool AppTokens::operator==(const AppTokens &other) const
{
// Compares 8-bit ARGB values, so colours differing only in spec or finer precision count as equal.
#define RAVOSK_EQ_TOKEN(name)                                                                      \
    if (name.rgba() != other.name.rgba())                                                          \
        return false;
    RAVOSK_TOKEN_COLORS(RAVOSK_EQ_TOKEN)
#undef RAVOSK_EQ_TOKEN
    return dark == other.dark;
}

} // namespace theme
