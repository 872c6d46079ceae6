// Splitting a Windows command line the way CommandLineToArgvW does. The
// Win32 host calls the system function; this copy of the rules lets the
// Linux tests pin down what the engine receives.
#ifndef RAVOSK_HOST_COMMON_COMMAND_LINE_H
#define RAVOSK_HOST_COMMON_COMMAND_LINE_H

#include <string>
#include <string_view>
#include <vector>

namespace ravosk::host {

// Every element, the program path first. An empty line gives one empty
// element (the system puts the module's path there instead).
std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine);

// The start arguments: every element after the program path, as UTF-8. An
// element that cannot be converted becomes empty and keeps its place.
std::vector<std::string> startArguments(std::u16string_view commandLine);

} // namespace ravosk::host

#endif
