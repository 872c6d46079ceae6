#pragma once

#include <QRgb>

namespace theme {

// Colours that are the same in both variants: the brand's, and fills that
// widgets pick for one variant only (by the token set's dark flag), so they
// switch at once instead of blending.
namespace fixed {
// The brand.
inline constexpr QRgb brandGreen = 0xFF0E7A4D;
inline constexpr QRgb brandGreenBright = 0xFF3DD68C;
inline constexpr QRgb brandInk = 0xFF10221A;  // splash, notices, dot grids
inline constexpr QRgb brandMarkTop = 0xFF1BB777;
inline constexpr QRgb brandMarkBottom = 0xFF06583A;
inline constexpr QRgb brandMarkBubble = 0xFFBFEFD5;
inline constexpr QRgb lineGreen = 0xFF06C755;

// The login screen's brand panel.
inline constexpr QRgb brandPanelTop = 0xFF163D2C;
inline constexpr QRgb brandPanelBottom = 0xFF0A1712;
inline constexpr QRgb brandPanelMuted = 0xFF9DB3A7;
inline constexpr QRgb chatCustomerText = 0xFF1A1F1C;

// Light-variant wash behind section bodies, dialog footers and disabled
// outlined buttons.
inline constexpr QRgb subtleSurfaceLight = 0xFFFBFAF8;
// Dark-variant fill of text fields and search bars.
inline constexpr QRgb fieldDark = 0xFF121714;
// Dark-variant box of floating notices (the light one is brandInk).
inline constexpr QRgb noticeDark = 0xFF26302B;
// The footer of the command palette in the light variant.
inline constexpr QRgb paletteFooterLight = 0xFFFAF9F6;
// Behind dialogs in both variants, at the scrim alphas of metrics.h.
inline constexpr QRgb dialogScrim = 0xFF0A120E;

// The shop avatar and status dots on the sidebar, which is dark in both
// variants.
inline constexpr QRgb sidebarAvatarTop = 0xFF2E5B45;
inline constexpr QRgb sidebarAvatarBottom = 0xFF1F3A2D;
inline constexpr QRgb sidebarDotSuccess = 0xFF3DD68C;
inline constexpr QRgb sidebarDotWarning = 0xFFF5A53D;
inline constexpr QRgb sidebarDotDanger = 0xFFFF6B5E;
// The home page's greeting banner: a dark green panel with light text in
// both variants.
inline constexpr QRgb heroPanelTop = 0xFF0F4A33;
inline constexpr QRgb heroPanelBottom = 0xFF0A3022;
inline constexpr QRgb heroText = 0xFFF4FBF7;
inline constexpr QRgb heroMuted = 0xFFA9C7B8;
inline constexpr QRgb heroDotIdle = 0xFF6F8F80;
inline constexpr QRgb heroButtonHover = 0xFFDDF7E9;  // a primary button under the pointer
inline constexpr QRgb heroButtonInk = 0xFF10221A;
inline constexpr QRgb heroAmber = 0xFFF5B94D;  // a figure that waits for someone
} // namespace fixed

} // namespace theme
