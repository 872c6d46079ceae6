/*
 * Creates DPI-scaled top-level windows of one lazily registered class and routes each window's
 * messages to the Win32Window object that made it. create() scales the logical origin and size for
 * the monitor's DPI and passes the object pointer to CreateWindowExW. windowProc stores that
 * pointer in GWLP_USERDATA at WM_NCCREATE, forwards later messages to the virtual messageHandler,
 * and clears the pointer at WM_NCDESTROY. g_liveWindows counts objects, not windows, so the class
 * is unregistered only when the last object is gone. Subclasses extend the window through
 * onCreate, onDestroy and messageHandler.
 */
#include "win32_window.h"

#include "resources/resource.h"
#include "title_bar.h"

#include <ravosk/engine_api.h>

namespace ravosk::host {
namespace {

constexpr const wchar_t kWindowClassName[] = L"APP_HOST_WIN32_WINDOW";

// Live Win32Window objects: the class is unregistered when the last goes.
int g_liveWindows = 0;

class WindowClassRegistrar
{
public:
    // The function-local static is built on the first call, and every window shares its
    // registration flag.
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    // The class name, registering it on first use; null when that fails.
    const wchar_t *windowClass()
    {
        // A failed RegisterClassW leaves m_registered false, so the next create() tries to
        // register again.
        if (!m_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            // Every window of this class enters through windowProc, which hands each message to
            // its owning object.
            windowClass.lpfnWndProc = Win32Window::windowProc;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = kWindowClassName;
            if (::RegisterClassW(&windowClass) == 0)
                return nullptr;
            m_registered = true;
        }
        return kWindowClassName;
    }

    void unregisterWindowClass()
    {
        ::UnregisterClassW(kWindowClassName, nullptr);
        // Clearing the flag lets a later create() register the class again.
        m_registered = false;
    }

private:
    bool m_registered = false;
};

// Scales the title bar and borders on Windows 10 1607 and later; older
// systems lack the function, so it is looked up rather than linked.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    // Through void(*)() so the compiler accepts the function-type change.
    const auto function = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    // On systems without the function the lookup yields null, and the window keeps unscaled
    // non-client parts.
    if (function)
        function(window);
    ::FreeLibrary(user32);
}

// Used both when content is attached and on every WM_SIZE, so the child always fills the parent's
// client area exactly.
void coverClientArea(HWND parent, HWND child)
{
    RECT frame{};
    ::GetClientRect(parent, &frame);
    ::MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 TRUE);
}

} // namespace

Win32Window::Win32Window()
{
    // The count rises at construction, before any window exists, so an object that has no window
    // still keeps the class registered.
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    // Decrementing before destroy() lets the last object's destroy() see zero and unregister the
    // class.
    --g_liveWindows;
    destroy();
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size)
{
    // Calling create() on a live object first replaces its old window.
    destroy();
    const wchar_t *windowClass = WindowClassRegistrar::instance().windowClass();
    if (!windowClass)
        return false;

    const POINT target{origin.x, origin.y};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = RavoskGetDpiForMonitor(monitor);
    const Point physicalOrigin = scaleForDpi(origin, dpi);
    const Size physicalSize = scaleForDpi(size, dpi);

    // Passing this as the creation parameter is what WM_NCCREATE reads to bind the object, so
    // m_window is already set before CreateWindowExW returns.
    HWND window = ::CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW,
                                    physicalOrigin.x, physicalOrigin.y, physicalSize.width,
                                    physicalSize.height, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    updateTitleBarColour(window);
    return onCreate();
}

bool Win32Window::show()
{
    return ::ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32Window::destroy()
{
    // Overrides of onDestroy must allow repeated calls: it runs on every destroy(), including the
    // nested one from WM_DESTROY while DestroyWindow is still running.
    onDestroy();
    // WM_DESTROY clears m_window before its nested destroy(), so this branch does not call
    // DestroyWindow a second time.
    if (m_window) {
        ::DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (g_liveWindows == 0)
        WindowClassRegistrar::instance().unregisterWindowClass();
}

void Win32Window::setChildContent(HWND content)
{
    m_childContent = content;
    ::SetParent(content, m_window);
    coverClientArea(m_window, content);
    ::SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT frame{};
    ::GetClientRect(m_window, &frame);
    return frame;
}

Win32Window *Win32Window::fromHandle(HWND window)
{
    // Yields null before WM_NCCREATE has bound the object and after WM_NCDESTROY has cleared it.
    return reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept
{
    // Messages that arrive before WM_NCCREATE find no object and get default handling. This one
    // falls through to DefWindowProcW, which lets creation go on.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *that = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
        enableNonClientDpiScaling(window);
        that->m_window = window;
    } else if (Win32Window *that = fromHandle(window)) {
        const LRESULT result = that->messageHandler(window, message, wparam, lparam);
        // No message may reach the object once its window is gone.
        if (message == WM_NCDESTROY)
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return result;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept
{
    switch (message) {
    // m_window is cleared first so the nested destroy() skips DestroyWindow. PostQuitMessage then
    // ends the message loop for windows marked quit-on-close.
    case WM_DESTROY:
        m_window = nullptr;
        destroy();
        if (m_quitOnClose)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam points at the rectangle suggested for the new DPI; adopting it keeps the window's
        // logical size across monitors.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_childContent)
            coverClientArea(window, m_childContent);
        return 0;
    case WM_ACTIVATE:
        if (m_childContent)
            ::SetFocus(m_childContent);
        return 0;
    case WM_GETMINMAXINFO: {
        HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        // The minimum size is recomputed for the DPI of the window's current monitor on every
        // query.
        const Size minimum = minimumTrackSize(RavoskGetDpiForMonitor(monitor));
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        info->ptMinTrackSize = {minimum.width, minimum.height};
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        updateTitleBarColour(window);
        return 0;
    default:
        // The window's own handle even after WM_DESTROY cleared m_window,
        // so that WM_NCDESTROY still gets its default handling.
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// The default hooks let create() succeed and do nothing on destroy.
bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

} // namespace ravosk::host
