#pragma once

#include <QColor>

namespace kit {

// How screen elements colour a state.
enum class StatusTone { neutral, brand, success, warning, danger, info };

struct ToneColors {
    QColor text;
    QColor fill;
};

// Text and fill colour of a tone in the theme in force.
ToneColors toneColors(StatusTone tone);
// The tone's solid colour, for icons, dots and borders.
QColor toneSolid(StatusTone tone);

} // namespace kit
