// What the test engine looks at once the host has shown its window: the
// window as the host made it, the host's answers to top-level messages, and
// each plug-in's channel driven the way the application drives it.
#include "engine_state.h"

#include <ravosk/plugins.h>

namespace test_engine {
namespace {

// Left in storage so that the check script can look for it in the file.
constexpr const char kPlaintextMarker[] = "velmora-plaintext-marker-5c1e";

// Converts edges to origin and size: left 100, top 50, right 1300, bottom 850 gives x 100, y 50,
// width 1200, height 800.
json rectJson(const RECT &rect)
{
    return {{"x", rect.left},
            {"y", rect.top},
            {"width", rect.right - rect.left},
            {"height", rect.bottom - rect.top}};
}

// A client rectangle always starts at 0,0, so its right and bottom edges are the width and height.
json clientSize(HWND window)
{
    RECT client{};
    ::GetClientRect(window, &client);
    return {{"width", client.right}, {"height", client.bottom}};
}

// Reads into a zero-filled buffer of 256 units, so a longer title is cut short and a failed read
// gives an empty string.
std::wstring windowText(HWND window)
{
    wchar_t buffer[256] = {};
    ::GetWindowTextW(window, buffer, 256);
    return buffer;
}

// Same 256-unit limit as windowText; a failed call leaves the string empty.
std::wstring className(HWND window)
{
    wchar_t buffer[256] = {};
    ::GetClassNameW(window, buffer, 256);
    return buffer;
}

// Records the top-level window's geometry, then sends three messages straight to it and records
// what the host and engine did with each.
void checkWindow(RavoskViewController_ &controller)
{
    json &r = report();
    HWND view = controller.view.window;
    HWND root = ::GetAncestor(view, GA_ROOT);
    // True only when the view is not the root itself and its direct parent is the root, meaning
    // the host placed it one level below the frame.
    r["view_parent_is_top_level"] = root != view && ::GetParent(view) == root;
    r["window_title"] = utf8FromWide(windowText(root));
    r["window_class"] = utf8FromWide(className(root));
    RECT frame{};
    ::GetWindowRect(root, &frame);
    r["window_rect"] = rectJson(frame);
    r["client_size"] = clientSize(root);
    r["view_size"] = clientSize(view);

    // The minimum track size is whatever the host's handler, or the default procedure, writes into
    // this zeroed structure.
    MINMAXINFO limits{};
    ::SendMessageW(root, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    r["min_track_size"] = {{"width", limits.ptMinTrackSize.x}, {"height", limits.ptMinTrackSize.y}};

    ::SendMessageW(root, WM_FONTCHANGE, 0, 0);
    // The count rises only through RavoskEngineReloadSystemFonts, so it shows whether the host
    // passed WM_FONTCHANGE on to the engine.
    r["font_reloads"] = controller.engine.fontReloads;

    // A move to another monitor: the host takes the suggested rectangle and
    // the view follows the new client area.
    const RECT suggested{frame.left + 10, frame.top + 20, frame.left + 10 + 1500,
                         frame.top + 20 + 1000};
    ::SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    // Comparing this rectangle with the suggested one, a 1500 by 1000 frame moved by 10,20, shows
    // whether the host applied it; 144 DPI is 150 percent of 96.
    RECT moved{};
    ::GetWindowRect(root, &moved);
    r["suggested_rect"] = rectJson(suggested);
    r["rect_after_dpi_change"] = rectJson(moved);
    r["client_size_after_dpi_change"] = clientSize(root);
    r["view_size_after_dpi_change"] = clientSize(view);
}

// Runs the calls on one channel in the given order and collects each outcome, so later calls see
// earlier effects, such as a read after a delete.
json callAll(RavoskEngine_ &engine, const char *channel,
             std::initializer_list<std::pair<const char *, json>> calls)
{
    json outcomes = json::array();
    for (const auto &[method, args] : calls)
        outcomes.push_back(callChannel(engine, channel, method, args));
    return outcomes;
}

// Drives all four plug-in channels; for the URL launcher and the file selector it sends only input
// that should be refused.
void checkChannels(RavoskEngine_ &engine)
{
    json &r = report();
    // The same key is written, read, deleted and read again, so the last read shows whether the
    // delete took effect.
    const std::string key = "velmora.check";
    // Mixes CJK characters, a symbol and embedded quotes, so UTF-8 and JSON escaping are both
    // exercised through the store.
    const std::string value = "秘密 value ✓ \"quoted\"";
    // Covers a round trip, a read after delete, deleting an unknown key, a marker left stored,
    // then malformed calls: a read without a key, a number as value and an unknown method.
    r["secure_storage"] = callAll(
        engine, RAVOSK_CHANNEL_SECURE_STORAGE,
        {{"write", {{"key", key}, {"value", value}}},
         {"read", {{"key", key}}},
         {"readAll", nullptr},
         {"delete", {{"key", key}}},
         {"read", {{"key", key}}},
         {"delete", {{"key", "never.written"}}},
         {"write", {{"key", "velmora.persist"}, {"value", kPlaintextMarker}}},
         {"read", json::object()},
         {"write", {{"key", "x"}, {"value", 5}}},
         {"frobnicate", nullptr}});
    // The expected value and marker go into the report so the checker can compare them with what
    // the plug-in returned and stored.
    r["secure_storage_value"] = value;
    r["secure_storage_marker"] = kPlaintextMarker;

    // Only refusals: an accepted address would start a browser.
    r["url_launcher"] = callAll(engine, RAVOSK_CHANNEL_URL_LAUNCHER,
                                {{"launch", {{"url", "file:///C:/Windows/win.ini"}}},
                                 {"launch", {{"url", "javascript:alert(1)"}}},
                                 {"launch", {{"url", "C:\\Windows\\System32\\calc.exe"}}},
                                 {"launch", {{"url", "https://example.com/\" --flag"}}},
                                 {"launch", {{"url", "ms-settingsx:notifications"}}},
                                 {"launch", {{"url", "https:"}}},
                                 {"launch", {{"url", ""}}},
                                 {"launch", json::object()},
                                 {"frobnicate", nullptr}});

    // Argument errors only: a valid call would open a modal dialog.
    r["file_selector"] = callAll(engine, RAVOSK_CHANNEL_FILE_SELECTOR,
                                 {{"openFile", {{"typeGroups", 5}}},
                                  {"openFile", {{"typeGroups", {{{"label", "x"}, {"extensions", {"p;*"}}}}}}},
                                  {"getSavePath", {{"title", 3}}},
                                  {"frobnicate", nullptr}});

    // Only calls that open nothing on screen beyond a permission query: initialise, permission, a
    // show without an id and an unknown method.
    r["desktop_notifications"] =
        callAll(engine, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                {{"initialize", {{"appName", "Velmora"}}},
                 {"permission", nullptr},
                 {"show", {{"title", "no id"}}},
                 {"frobnicate", nullptr}});
}

} // namespace

// drawFrame calls this once, after the first frame callback has run; the window is checked before
// any channel is called.
void runChecksAfterFirstFrame(RavoskViewController_ &controller)
{
    checkWindow(controller);
    checkChannels(controller.engine);
}

} // namespace test_engine
