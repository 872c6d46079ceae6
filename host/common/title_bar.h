// Title-bar colour from the user's "AppsUseLightTheme" setting.
#ifndef RAVOSK_HOST_COMMON_TITLE_BAR_H
#define RAVOSK_HOST_COMMON_TITLE_BAR_H

#include <cstdint>
#include <optional>

namespace ravosk::host {

// appsUseLightTheme is empty when the value is missing or not a 32-bit
// number; the title bar then keeps the system's colours (empty result).
// Otherwise the result tells whether the title bar is dark.
std::optional<bool> darkTitleBarFromSetting(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace ravosk::host

#endif
