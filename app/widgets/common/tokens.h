#pragma once

// The token accessor lives in the theme (theme/tokens.h); this name stays for
// the shop widgets that still include it.
#include "theme/tokens.h"

namespace widgets {

using theme::currentTokens;

} // namespace widgets
