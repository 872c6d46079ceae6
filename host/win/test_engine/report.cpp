/*
 * Keeps the test report as one process-wide JSON object that the engine and checks fill in as
 * things happen. Each call to writeReport writes the whole object to the file named by
 * RAVOSK_TEST_REPORT. The file also converts text between UTF-8 and UTF-16.
 */
#include "engine_state.h"

#include <cstdio>
#include <cwchar>

namespace test_engine {

json &report()
{
    // Created on first use, so any caller can add to it before or after a write.
    static json value = json::object();
    return value;
}

void writeReport()
{
    const wchar_t *path = _wgetenv(L"RAVOSK_TEST_REPORT");
    if (!path || !*path)
        return;
    // Invalid UTF-8 in report strings is replaced instead of throwing, so bad text cannot stop a
    // write.
    const std::string text = report().dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // Through a temporary name, so that a reader never sees half a report.
    const std::wstring temporary = std::wstring(path) + L".tmp";
    FILE *file = _wfopen(temporary.c_str(), L"wb");
    if (!file)
        return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The rename happens only if every byte was written and the close succeeded; otherwise the
    // previous report stays in place.
    if (std::fclose(file) == 0 && written)
        ::MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

std::wstring wideFromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    // The first call only measures: "é" is two UTF-8 bytes but one UTF-16 unit, so length is 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

} // namespace test_engine
