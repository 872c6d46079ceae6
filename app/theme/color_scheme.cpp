/*
 * Builds the light and dark colour schemes, each once on first request and returned by reference,
 * and blends one scheme towards another for theme changes. The field-list macro drives the blend,
 * so a colour role missing from it would be left as a default, invalid QColor in every blended
 * scheme while the two end schemes still carry it.
 */
#include "theme/color_scheme.h"

#include "theme/app_tokens.h"

namespace theme {

namespace {

// Every colour field of ColorScheme; the dark flag is left out and set on its own in lerp.
#define RAVOSK_SCHEME_FIELDS(X)                                                                    \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(primaryFixed)              \
    X(primaryFixedDim) X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondary) X(onSecondary)      \
    X(secondaryContainer) X(onSecondaryContainer) X(tertiary) X(onTertiary) X(tertiaryContainer)   \
    X(onTertiaryContainer) X(error) X(onError) X(errorContainer) X(onErrorContainer) X(surface)    \
    X(onSurface) X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow)   \
    X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest) X(onSurfaceVariant)     \
    X(outline) X(outlineVariant) X(shadow) X(scrim) X(inverseSurface) X(onInverseSurface)          \
    X(inversePrimary) X(surfaceTint)

// Sets the flag and every colour role; a role left out would stay an invalid QColor.
ColorScheme makeLightScheme()
{
    ColorScheme s;
    s.dark = false;
    s.primary = argb(0xFF0E7A4D);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0xFFDCEFE4);
    s.onPrimaryContainer = argb(0xFF08452B);
    // The fixed primary roles hold the same values in both schemes, so blending leaves them
    // unchanged through a switch.
    s.primaryFixed = argb(0xFFDCEFE4);
    s.primaryFixedDim = argb(0xFFB5E0C8);
    s.onPrimaryFixed = argb(0xFF08452B);
    s.onPrimaryFixedVariant = argb(0xFF075A37);
    s.secondary = argb(0xFF4D5751);
    s.onSecondary = argb(0xFFFFFFFF);
    s.secondaryContainer = argb(0xFFEDEBE5);
    s.onSecondaryContainer = argb(0xFF262D29);
    s.tertiary = argb(0xFFB8690A);
    s.onTertiary = argb(0xFFFFFFFF);
    s.tertiaryContainer = argb(0xFFFCF0DC);
    s.onTertiaryContainer = argb(0xFF5E3204);
    s.error = argb(0xFFC8412F);
    s.onError = argb(0xFFFFFFFF);
    s.errorContainer = argb(0xFFFBEAE6);
    s.onErrorContainer = argb(0xFF7A2216);
    s.surface = argb(0xFFFFFFFF);
    s.onSurface = argb(0xFF1A1F1C);
    s.surfaceDim = argb(0xFFEAE8E2);
    s.surfaceBright = argb(0xFFFFFFFF);
    s.surfaceContainerLowest = argb(0xFFFFFFFF);
    s.surfaceContainerLow = argb(0xFFFAF9F6);
    s.surfaceContainer = argb(0xFFF4F2EE);
    s.surfaceContainerHigh = argb(0xFFEDEBE5);
    s.surfaceContainerHighest = argb(0xFFE6E4DD);
    s.onSurfaceVariant = argb(0xFF6B716D);
    s.outline = argb(0xFF8E948F);
    s.outlineVariant = argb(0xFFE6E4DD);
    s.shadow = argb(0xFF182019);
    s.scrim = argb(0xFF0A120E);
    s.inverseSurface = argb(0xFF1E2622);
    s.onInverseSurface = argb(0xFFF1F3F1);
    s.inversePrimary = argb(0xFF7FE0AC);
    s.surfaceTint = argb(0x00000000);
    return s;
}

// Differs from the light scheme in most roles, but its four fixed primary roles copy the light
// scheme's values.
ColorScheme makeDarkScheme()
{
    ColorScheme s;
    s.dark = true;
    s.primary = argb(0xFF3DD68C);
    s.onPrimary = argb(0xFF04261A);
    s.primaryContainer = argb(0xFF143524);
    s.onPrimaryContainer = argb(0xFFB6F0D2);
    s.primaryFixed = argb(0xFFDCEFE4);
    s.primaryFixedDim = argb(0xFFB5E0C8);
    s.onPrimaryFixed = argb(0xFF08452B);
    s.onPrimaryFixedVariant = argb(0xFF075A37);
    s.secondary = argb(0xFFA2ABA6);
    s.onSecondary = argb(0xFF1A201D);
    s.secondaryContainer = argb(0xFF242B28);
    s.onSecondaryContainer = argb(0xFFD6DCD8);
    s.tertiary = argb(0xFFF2AE55);
    s.onTertiary = argb(0xFF3A2200);
    s.tertiaryContainer = argb(0xFF33250F);
    s.onTertiaryContainer = argb(0xFFFADDB0);
    s.error = argb(0xFFF47A6C);
    s.onError = argb(0xFF3B0907);
    s.errorContainer = argb(0xFF3D1814);
    s.onErrorContainer = argb(0xFFFFCDC6);
    s.surface = argb(0xFF161B18);
    s.onSurface = argb(0xFFE8ECE9);
    s.surfaceDim = argb(0xFF0F1311);
    s.surfaceBright = argb(0xFF2A322E);
    s.surfaceContainerLowest = argb(0xFF0B0E0C);
    s.surfaceContainerLow = argb(0xFF131815);
    s.surfaceContainer = argb(0xFF1A201D);
    s.surfaceContainerHigh = argb(0xFF212825);
    s.surfaceContainerHighest = argb(0xFF29302C);
    s.onSurfaceVariant = argb(0xFF9AA39E);
    s.outline = argb(0xFF6E7772);
    s.outlineVariant = argb(0xFF262D29);
    s.shadow = argb(0xFF000000);
    s.scrim = argb(0xFF000000);
    s.inverseSurface = argb(0xFFE8ECE9);
    s.onInverseSurface = argb(0xFF161B18);
    s.inversePrimary = argb(0xFF0E7A4D);
    s.surfaceTint = argb(0x00000000);
    return s;
}

} // namespace

// Built once on first call and the same object returned after, so callers may keep the reference.
const ColorScheme &ColorScheme::light()
{
    static const ColorScheme s = makeLightScheme();
    return s;
}

// As with light(): a single object, built on first call.
const ColorScheme &ColorScheme::darkScheme()
{
    static const ColorScheme s = makeDarkScheme();
    return s;
}

// Takes other by reference, so unlike AppTokens::lerp there is no null case.
ColorScheme ColorScheme::lerp(const ColorScheme &other, double t) const
{
    // r starts as a default scheme; the macro overwrites each listed role with the blend of this
    // and other, and the flag flips to other's at t 0.5: t 0.25 keeps this scheme's flag, 0.75
    // takes other's.
    ColorScheme r;
#define RAVOSK_LERP_FIELD(name) r.name = lerpColor(name, other.name, t);
    RAVOSK_SCHEME_FIELDS(RAVOSK_LERP_FIELD)
#undef RAVOSK_LERP_FIELD
    r.dark = t >= 0.5 ? other.dark : dark;
    return r;
}

} // namespace theme
