// Desktop notifications through the notification area: the program's icon
// there, and a balloon (a toast on Windows 10 and later) per notification.
// A hidden message-only window receives the click on the balloon.
#include "support/plugin_support.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

// The linker-provided base of the module this code is linked into. It serves as that module's
// HINSTANCE, so the window class is registered to this module rather than to the process's
// executable.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ravosk::plugins {
namespace {

constexpr wchar_t kWindowClass[] = L"RAVOSK_NOTIFICATIONS_WINDOW";
// The message the shell posts to the hidden window for events on the icon.
constexpr UINT kIconMessage = WM_APP + 1;
// In every Shell_NotifyIconW call, the window handle together with this id identifies the icon.
constexpr UINT kIconId = 1;
constexpr int kAppIconResource = 101; // the program's icon group

// Copies text into a fixed field of NOTIFYICONDATAW, cut short if needed
// but never between the halves of a surrogate pair.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring &text)
{
    // Example with N = 64: a 70-unit text keeps 63 units, or 62 if the 63rd unit is a high
    // surrogate, and the terminator follows.
    std::size_t length = std::min(text.size(), N - 1);
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(text.data(), length, field);
    field[length] = L'\0';
}

// Owns one notification-area icon and the hidden window that receives its messages; ensureIcon
// creates both the first time they are needed. Only the latest shown notification is remembered,
// so a click is reported with that id and payload.
struct DesktopNotificationsPlugin {
    static constexpr const char *kFailureCode = "failed";

    explicit DesktopNotificationsPlugin(RavoskPluginRegistrarRef registrar) : m_registrar(registrar) {}

    ~DesktopNotificationsPlugin()
    {
        // The icon is removed before the window is destroyed, since the shell finds the icon by
        // that window's handle.
        if (m_iconAdded) {
            NOTIFYICONDATAW data = iconData();
            ::Shell_NotifyIconW(NIM_DELETE, &data);
        }
        if (m_window)
            ::DestroyWindow(m_window);
    }

    DesktopNotificationsPlugin(const DesktopNotificationsPlugin &) = delete;
    DesktopNotificationsPlugin &operator=(const DesktopNotificationsPlugin &) = delete;

    void handle(const std::string &method, const json &args, Reply &reply)
    {
        if (method == "initialize") {
            m_appName = wideFromUtf8(requireString(args, "appName"));
            // If the icon is already present, only its tooltip changes; otherwise ensureIcon adds
            // it under the new name. The reply is success either way.
            if (m_iconAdded) {
                NOTIFYICONDATAW data = iconData();
                data.uFlags = NIF_TIP | NIF_SHOWTIP;
                copyField(data.szTip, m_appName);
                ::Shell_NotifyIconW(NIM_MODIFY, &data);
            } else {
                ensureIcon();
            }
            return reply.success();
        }
        if (method == "permission")
            return reply.success(ensureIcon() ? "granted" : "unsupported");
        if (method == "show")
            return show(args, reply);
        if (method == "openSettings") {
            const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
                nullptr, L"open", L"ms-settings:notifications", nullptr, nullptr, SW_SHOWNORMAL));
            // ShellExecuteW reports success with a value above 32.
            return reply.success(result > 32);
        }
        reply.notImplemented();
    }

private:
    void show(const json &args, Reply &reply)
    {
        if (!args.is_object() || !args.contains("id") || !args["id"].is_number_integer())
            throw BadArguments("\"id\" must be a whole number");
        const std::int64_t id = args["id"].get<std::int64_t>();
        const std::wstring title = wideFromUtf8(requireString(args, "title"));
        const std::wstring body = wideFromUtf8(requireString(args, "body"));
        const std::optional<std::string> payload = optionalString(args, "payload");

        // Balloons are plain text, so customers' words need no escaping; an
        // empty body would remove the balloon instead of showing it.
        NOTIFYICONDATAW data = iconData();
        // Only the balloon fields are marked, so NIM_MODIFY leaves the icon, tooltip and callback
        // as they are.
        data.uFlags = NIF_INFO;
        data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME;
        copyField(data.szInfoTitle, title);
        copyField(data.szInfo, body.empty() ? std::wstring(L" ") : body);
        bool shown = ensureIcon() && ::Shell_NotifyIconW(NIM_MODIFY, &data);
        if (!shown && m_iconAdded) {
            // The notification area may have restarted and lost the icon.
            m_iconAdded = false;
            // Clearing the flag makes ensureIcon add the icon again, and the balloon is then
            // retried once.
            shown = ensureIcon() && ::Shell_NotifyIconW(NIM_MODIFY, &data);
        }
        if (!shown)
            return reply.error("unsupported", "the notification area is not available");
        // Stored only after the balloon appeared. A later show replaces it, so a click after that
        // reports the later id and payload.
        m_lastId = id;
        m_lastPayload = payload;
        reply.success();
    }

    NOTIFYICONDATAW iconData() const
    {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = m_window;
        data.uID = kIconId;
        return data;
    }

    bool ensureIcon()
    {
        if (m_iconAdded)
            return true;
        if (!m_window && !createWindow())
            return false;
        NOTIFYICONDATAW data = iconData();
        // NIF_MESSAGE with kIconMessage routes the icon's events to windowProc.
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = kIconMessage;
        data.hIcon = static_cast<HICON>(::LoadImageW(
            ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
            ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        if (!data.hIcon)
            data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
        copyField(data.szTip, m_appName);
        if (!::Shell_NotifyIconW(NIM_ADD, &data))
            return false;
        m_iconAdded = true;
        // Version 4 makes the shell put the event code in LOWORD(lparam), which is what windowProc
        // tests for NIN_BALLOONUSERCLICK.
        data.uVersion = NOTIFYICON_VERSION_4;
        ::Shell_NotifyIconW(NIM_SETVERSION, &data);
        return true;
    }

    bool createWindow()
    {
        HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
        WNDCLASSW windowClass{};
        // The class is registered once per process; a second instance finds it and reuses it.
        if (!::GetClassInfoW(module, kWindowClass, &windowClass)) {
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = module;
            windowClass.lpszClassName = kWindowClass;
            if (!::RegisterClassW(&windowClass))
                return false;
        }
        // HWND_MESSAGE makes a message-only window that is never shown. this is passed as the
        // creation parameter so windowProc can store it.
        m_window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     module, this);
        return m_window != nullptr;
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // WM_NCCREATE arrives before the other messages, so the plugin pointer is stored first;
        // WM_NCDESTROY clears it when the window goes away.
        if (message == WM_NCCREATE) {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == kIconMessage && LOWORD(lparam) == NIN_BALLOONUSERCLICK) {
            auto *self = reinterpret_cast<DesktopNotificationsPlugin *>(
                ::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self)
                self->onClick();
            return 0;
        } else if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    void onClick()
    {
        // Nothing has been shown yet, so there is nothing to report.
        if (!m_lastId)
            return;
        const json args{{"id", *m_lastId},
                        {"payload", m_lastPayload ? json(*m_lastPayload) : json(nullptr)}};
        RavoskRegistrarSendEvent(m_registrar, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS, "onClick",
                                 args.dump().c_str());
    }

    RavoskPluginRegistrarRef m_registrar;
    HWND m_window = nullptr;
    bool m_iconAdded = false;
    // The name shown as the tooltip until initialize supplies one.
    std::wstring m_appName = L"Velmora";
    std::optional<std::int64_t> m_lastId;
    std::optional<std::string> m_lastPayload;
};

} // namespace
} // namespace ravosk::plugins

extern "C" void DesktopNotificationsPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    using ravosk::plugins::DesktopNotificationsPlugin;
    ravosk::plugins::installPlugin(registrar, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                                   new DesktopNotificationsPlugin(registrar));
}
