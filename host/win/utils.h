// Start-up helpers of the Win32 host: console, arguments, text and the
// program's own path.
#ifndef RAVOSK_HOST_WIN_UTILS_H
#define RAVOSK_HOST_WIN_UTILS_H

#include <string>
#include <vector>

namespace ravosk::host {

// Opens a console of the program's own and routes stdout and stderr to it.
void createAndAttachConsole();

// The program's arguments without the program path, as UTF-8.
std::vector<std::string> commandLineArguments();

// UTF-8 of a wide string; empty for a missing or invalid (unpaired
// surrogate) string rather than one with replacement characters.
std::string utf8FromWide(const wchar_t *text);

// Full path of the running program file as UTF-8, empty when unknown.
std::string programPath();

} // namespace ravosk::host

#endif
