#pragma once

#include "theme/app_theme.h"

namespace theme {

// The token set in force, for paint code: read it afresh on every paint, as
// it blends while the theme switches.
inline const AppTokens &currentTokens()
{
    return AppTheme::tokens();
}

} // namespace theme
