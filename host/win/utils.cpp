/*
 * Gives the Windows host its process-level helpers: a console for output, the arguments after the
 * program path, and the program's own path. All three rely on the UTF-16 to UTF-8 conversion
 * defined here.
 */
#include "utils.h"

#include <ravosk/engine_api.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace ravosk::host {

void createAndAttachConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (::freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        ::_dup2(::_fileno(stdout), 1);
    if (::freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        ::_dup2(::_fileno(stdout), 2);
    // Once the standard handles are reopened, the C++ streams are synced with them and the engine
    // is told to pick them up too.
    std::ios::sync_with_stdio();
    RavoskEngineResyncOutputStreams();
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    // CommandLineToArgvW applies the system's quoting rules; if it fails, no arguments are
    // returned.
    wchar_t **elements = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!elements)
        return {};
    std::vector<std::string> arguments;
    // The first element is the program path, never an argument.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(elements[i]));
    ::LocalFree(elements);
    return arguments;
}

std::string utf8FromWide(const wchar_t *text)
{
    if (!text)
        return {};
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail instead of
    // turning into U+FFFD.
    const int measured = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr,
                                               0, nullptr, nullptr);
    // The length was passed as -1, so measured includes the terminator; a failed measure gives 0,
    // which becomes -1 and an empty result.
    const int length = measured - 1; // without the terminator
    if (length <= 0)
        return {};
    // Converting without the terminator fills exactly length bytes: L"é" measures 3, so length is
    // 2 and units is 1.
    const std::size_t units = std::wcslen(text);
    std::string utf8(std::size_t(length), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(units),
                                                utf8.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}

std::string programPath()
{
    // Long-path installs can exceed MAX_PATH; grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    // Doubles from 260 while a name is cut short; a result equal to the buffer size means it was
    // truncated. The last size tried is 16640 units, and after that an empty path is returned.
    while (buffer.size() <= 32768) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8FromWide(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

} // namespace ravosk::host
