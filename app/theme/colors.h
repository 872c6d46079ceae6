#pragma once

#include "theme/app_theme.h"

#include <functional>

namespace theme {

// Named colours of the theme in force, for widgets that pick a colour by
// role rather than by value (labels, icons).
enum class Role {
    onSurface,
    onSurfaceVariant,
    textFaint,
    primary,
    onPrimary,
    error,
    success,
    white,
    sidebarText,
    sidebarMuted,
};

QColor roleColor(Role role);

// A colour computed from the theme in force each time it is needed.
using ColorFn = std::function<QColor()>;
ColorFn colorOf(Role role);

} // namespace theme
