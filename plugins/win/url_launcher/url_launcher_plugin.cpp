// Opens web addresses (and the system's settings pages) in their handler.
#include "support/plugin_support.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>

namespace ravosk::plugins {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Only what a browser or the settings app opens. Blanks, quotes and control
// characters never appear in a well-formed address and could add arguments
// to the handler's command line, so they are refused too.
bool isLaunchable(std::string_view url)
{
    const bool unsafe = std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '"';
    });
    if (unsafe)
        return false;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (startsWithNoCase(url, scheme))
            return url.size() > scheme.size();
    }
    return startsWithNoCase(url, "ms-settings:");
}

struct UrlLauncherPlugin {
    static constexpr const char *kFailureCode = "failed";

    // An existing file named by a full path ("C:\\..." or "\\\\server\\..."),
    // opened with the application the user chose for its type.
    void openFile(const std::string &path, Reply &reply)
    {
        const std::wstring wide = wideFromUtf8(path);
        const bool absolute = (wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) ||
                              (wide.size() > 2 && wide[0] == L'\\' && wide[1] == L'\\');
        const DWORD attributes = absolute ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return reply.error("refused", path);
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        reply.success(result > 32);
    }

    void handle(const std::string &method, const json &args, Reply &reply)
    {
        if (method == "openFile")
            return openFile(requireString(args, "path"), reply);
        if (method != "launch")
            return reply.notImplemented();
        const std::string url = requireString(args, "url");
        if (!isLaunchable(url))
            return reply.error("refused", url);
        const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
            nullptr, L"open", wideFromUtf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecute reports success with a value above 32.
        reply.success(result > 32);
    }
};

} // namespace
} // namespace ravosk::plugins

extern "C" void UrlLauncherPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    using ravosk::plugins::UrlLauncherPlugin;
    ravosk::plugins::installPlugin(registrar, RAVOSK_CHANNEL_URL_LAUNCHER, new UrlLauncherPlugin);
}
