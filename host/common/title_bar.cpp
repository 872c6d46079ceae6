/*
 * Zero means a dark title bar, any other value a light one, and a missing value leaves the colours
 * to the system.
 */
#include "common/title_bar.h"

namespace ravosk::host {

std::optional<bool> darkTitleBarFromSetting(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace ravosk::host
