#pragma once

#include <QFont>
#include <QStringList>

namespace theme {

// The text scale, the same in both themes (only its colour differs).
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct TextStyleMetrics {
    double size;          // logical pixels
    int weight;           // CSS weight, 100..900
    double letterSpacing; // logical pixels
    double lineHeight;    // multiple of the size
};

const TextStyleMetrics &textStyleMetrics(TextStyle style);

// The families in front of which Qt picks glyphs: the platform's face, then
// the Traditional Chinese fallbacks.
QStringList fontFamilies();

// The font of a text style; size and weight may be overridden (0 keeps the
// style's own).
QFont font(TextStyle style, double size = 0, int weight = 0);

// Line height in logical pixels, for painting and fixed row heights.
double lineHeightPx(TextStyle style, double size = 0);

// Qt's weight scale from a CSS weight.
QFont::Weight qtWeight(int cssWeight);

} // namespace theme
