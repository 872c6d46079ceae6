/*
 * The Linux top-level window. create destroys any earlier frame, builds a Frame with an empty
 * layout that has no margins, fits the wanted geometry into the chosen screen's usable area, and
 * calls the subclass's onCreate. The frame stays hidden until show. Closing the frame calls
 * windowClosed, which runs onDestroy and defers deletion of the frame, while destroy deletes it at
 * once. m_window and m_child are QPointers, so both read as null once their widget is gone.
 */
#include "host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// One axis: start and length wanted, the shortest length, and the area.
std::pair<int, int> fitAxis(int start, int length, int minimum, int areaStart, int areaLength)
{
    // For example, a minimum of 900 on an area 800 wide gives a shortest length of 800, and a
    // wanted 1280 is then fitted to 800.
    const int shortest = std::min(minimum, areaLength);
    const int fitted = std::clamp(length, shortest, areaLength);
    // For example, an area at 0 that is 1920 wide with a fitted width of 1280 allows starts from 0
    // to 640, so a wanted x of 1000 becomes 640.
    return {std::clamp(start, areaStart, areaStart + areaLength - fitted), fitted};
}

} // namespace

WindowFit fitWindow(const QRect &wanted, const QSize &minimum, const QRect &available)
{
    // An empty area, as when there is no screen, keeps the wanted geometry and minimum unchanged.
    if (available.isEmpty())
        return {wanted, minimum};
    const auto [x, width] = fitAxis(wanted.x(), wanted.width(), minimum.width(), available.x(), available.width());
    const auto [y, height] = fitAxis(wanted.y(), wanted.height(), minimum.height(), available.y(), available.height());
    return {QRect(x, y, width, height),
            QSize(std::min(minimum.width(), available.width()), std::min(minimum.height(), available.height()))};
}

class HostWindow::Frame : public QWidget
{
public:
    explicit Frame(HostWindow *owner) : m_owner(owner)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        m_owner->windowClosed();
    }

private:
    HostWindow *m_owner;
};

HostWindow::HostWindow() = default;

HostWindow::~HostWindow()
{
    destroy();
}

bool HostWindow::create(const QString &title, QPoint origin, QSize size)
{
    destroy();
    auto *frame = new Frame(this);
    // Deletion is left to destroy and windowClosed, so Qt must not also delete the frame on close.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setWindowTitle(title);
    // The screen the window opens on: the one holding its origin, else the
    // primary one.
    QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the empty rectangle makes fitWindow keep the wanted geometry.
    const WindowFit fit = fitWindow(QRect(origin, size), m_minimum, screen ? screen->availableGeometry() : QRect());
    frame->setMinimumSize(fit.minimum);
    frame->setGeometry(fit.geometry);
    m_window = frame;
    // m_window is set before onCreate, so the subclass can use window, clientArea and
    // setChildContent.
    return onCreate();
}

void HostWindow::show()
{
    if (m_window)
        m_window->showNormal();
}

void HostWindow::destroy()
{
    // onDestroy runs even when there is no window, as in the destructor after a close, so
    // overrides must allow repeated calls.
    onDestroy();
    delete m_window.data();
    m_window = nullptr;
    m_child = nullptr;
}

void HostWindow::windowClosed()
{
    // Called from the frame's own close event: release the content now, the
    // frame itself once the event is done.
    onDestroy();
    if (m_window) {
        m_window->hide();
        // deleteLater is used because this runs inside the frame's own closeEvent.
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_child = nullptr;
    if (m_quitOnClose)
        QCoreApplication::exit(0);
}

void HostWindow::setChildContent(QWidget *content)
{
    // Does nothing before create or for null content.
    if (!m_window || !content)
        return;
    m_child = content;
    content->setParent(m_window);
    // With no margins, the content fills the whole client area.
    m_window->layout()->addWidget(content);
    content->setFocus();
}

QRect HostWindow::clientArea() const
{
    return m_window ? m_window->contentsRect() : QRect();
}
