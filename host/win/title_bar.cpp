/*
 * Reads the user's light or dark app theme from the current user's registry and sets the window's
 * dark-mode attribute to match. When the setting cannot be read, the window is left unchanged.
 */
#include "title_bar.h"

#include "common/title_bar.h"

#include <dwmapi.h>

namespace ravosk::host {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;

std::optional<std::uint32_t> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // Any failure gives nullopt, including a missing value or a value that is not a DWORD.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

void updateTitleBarColour(HWND window)
{
    const std::optional<bool> dark = darkTitleBarFromSetting(appsUseLightTheme());
    if (!dark)
        return;
    const BOOL useDark = *dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &useDark, sizeof useDark);
}

} // namespace ravosk::host
