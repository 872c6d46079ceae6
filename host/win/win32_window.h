// A top-level Win32 window that scales with the DPI of its monitor, hosts
// one child window over its client area and can end the message loop when
// it is closed.
#ifndef RAVOSK_HOST_WIN_WIN32_WINDOW_H
#define RAVOSK_HOST_WIN_WIN32_WINDOW_H

#include "common/dpi.h"

#include <windows.h>

#include <string>

namespace ravosk::host {

class Win32Window
{
public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden. origin and size are logical pixels (96 per
    // inch), scaled for the monitor nearest to origin.
    bool create(const std::wstring &title, Point origin, Size size);
    bool show();
    void destroy();

    void setChildContent(HWND content);
    HWND handle() const { return m_window; }
    RECT clientArea() const;
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;

protected:
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static Win32Window *fromHandle(HWND window);

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_childContent = nullptr;
};

} // namespace ravosk::host

#endif
