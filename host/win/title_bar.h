#ifndef RAVOSK_HOST_WIN_TITLE_BAR_H
#define RAVOSK_HOST_WIN_TITLE_BAR_H

#include <windows.h>

namespace ravosk::host {

// Dark or light title bar after the user's app colour setting; a missing
// setting leaves the system's colours.
void updateTitleBarColour(HWND window);

} // namespace ravosk::host

#endif
