// Compares the host's copy of the command-line rules (host/common, used by
// the Linux tests) with the system's CommandLineToArgvW. Prints each
// disagreement and exits with 1 when there is any.
#include "common/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t *const kLines[] = {
    L"",
    LR"("C:\Program Files\Velmora\ravosk_app.exe")",
    LR"("C:\Program Files\Velmora\ravosk_app.exe" one "two words")",
    LR"(C:\Velmora\ravosk_app.exe one "two words")",
    LR"("C:\a\"b c)",
    LR"("C:\a b.exe"x y)",
    L" one two",
    L"app\t a \t\tb  ",
    LR"(app "" x)",
    LR"(app C:\dir\\file)",
    LR"(app a\"b)",
    LR"(app a\\\"b)",
    LR"(app "C:\dir\\" next)",
    LR"(app a"b c"d)",
    LR"(app "a""b c")",
    LR"(app """a b)",
    LR"(app """")",
    LR"(app """"" x)",
    LR"(app "a\"b" c)",
    LR"(app \\\\"a b" c)",
    LR"(app "two words )",
    L"app 預約 \"王 小明\"",
};

std::wstring quoted(const std::vector<std::wstring> &items)
{
    std::wstring text;
    for (const std::wstring &item : items)
        text += L"[" + item + L"]";
    return text;
}

} // namespace

int wmain()
{
    int failures = 0;
    for (const wchar_t *line : kLines) {
        int count = 0;
        wchar_t **elements = ::CommandLineToArgvW(line, &count);
        std::vector<std::wstring> system;
        for (int i = 0; elements && i < count; ++i)
            system.emplace_back(elements[i]);
        ::LocalFree(elements);

        std::vector<std::wstring> ours;
        for (const std::u16string &element :
             ravosk::host::splitCommandLine(reinterpret_cast<const char16_t *>(line)))
            ours.emplace_back(element.begin(), element.end());
        // The system fills an empty program path with the module's own; only
        // the arguments after it matter to the host.
        if (!system.empty() && !ours.empty() && ours.front().empty())
            system.front().clear();
        if (system != ours) {
            ++failures;
            std::fwprintf(stdout, L"differs: %ls\n  system: %ls\n  ours:   %ls\n", line,
                          quoted(system).c_str(), quoted(ours).c_str());
        }
    }
    std::fwprintf(stdout, L"%d of %d command lines differ\n", failures, int(std::size(kLines)));
    return failures == 0 ? 0 : 1;
}
