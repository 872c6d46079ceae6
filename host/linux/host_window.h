#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

// Where the window opens on a screen whose usable area (less panels and
// docks) is `available`: the wanted place and size where they fit; else as
// much of the wanted size as fits, moved just enough to lie inside. The
// minimum size stays, except on an area smaller than it, where it shrinks to
// the area so that the whole window can still be seen.
struct WindowFit {
    QRect geometry;
    QSize minimum;
};
WindowFit fitWindow(const QRect &wanted, const QSize &minimum, const QRect &available);

// The top-level window of the host on Linux, in place of the Win32 window:
// created hidden, shown by the host when the engine has drawn its first
// frame; destroying it (closing) runs the on-destroy step and can end the
// event loop.
class HostWindow
{
public:
    HostWindow();
    virtual ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    // Creates the hidden window with the logical origin and size; false when
    // the on-create step refuses.
    bool create(const QString &title, QPoint origin, QSize size);
    void show();
    void destroy();
    void setChildContent(QWidget *content);
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    // The smallest size the user may make the window (900 × 600 unless set
    // before create).
    void setMinimumSize(QSize minimum) { m_minimum = minimum; }
    QRect clientArea() const;
    QWidget *window() const { return m_window; }

protected:
    virtual bool onCreate() { return true; }
    virtual void onDestroy() {}

private:
    class Frame;
    void windowClosed();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_child;
    bool m_quitOnClose = false;
    QSize m_minimum{900, 600};
};
