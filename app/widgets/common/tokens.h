#pragma once

#include "theme/app_theme.h"

namespace widgets {

// The token set in force, read afresh on every paint (it blends while the
// theme switches).
inline const theme::AppTokens &tk()
{
    return theme::AppTheme::tokens();
}

} // namespace widgets
