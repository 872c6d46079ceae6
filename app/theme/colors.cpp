/*
 * Maps each Role to a colour of the theme in force, read from the scheme or the token set at call
 * time, so colorOf's function gives current colours on every call.
 */
#include "theme/colors.h"

namespace theme {

QColor roleColor(Role role)
{
    const ColorScheme &s = AppTheme::scheme();
    const AppTokens &t = AppTheme::tokens();
    switch (role) {
    case Role::onSurface: return s.onSurface;
    case Role::onSurfaceVariant: return s.onSurfaceVariant;
    case Role::textFaint: return t.textFaint;
    case Role::primary: return s.primary;
    case Role::onPrimary: return s.onPrimary;
    case Role::error: return s.error;
    case Role::success: return t.success;
    case Role::white: return QColor(Qt::white);
    case Role::sidebarText: return t.sidebarText;
    case Role::sidebarMuted: return t.sidebarMuted;
    }
    // Reached only with a value outside the enumerators, since every case returns.
    return s.onSurface;
}

ColorFn colorOf(Role role)
{
    return [role] { return roleColor(role); };
}

} // namespace theme
