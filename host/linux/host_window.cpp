#include "host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QVBoxLayout>

namespace {
// Logical pixels; Qt applies the screen's scale itself.
constexpr QSize kMinimumSize(900, 600);
} // namespace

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
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setWindowTitle(title);
    frame->setMinimumSize(kMinimumSize);
    frame->setGeometry(QRect(origin, size));
    m_window = frame;
    return onCreate();
}

void HostWindow::show()
{
    if (m_window)
        m_window->showNormal();
}

void HostWindow::destroy()
{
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
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_child = nullptr;
    if (m_quitOnClose)
        QCoreApplication::exit(0);
}

void HostWindow::setChildContent(QWidget *content)
{
    if (!m_window || !content)
        return;
    m_child = content;
    content->setParent(m_window);
    m_window->layout()->addWidget(content);
    content->setFocus();
}

QRect HostWindow::clientArea() const
{
    return m_window ? m_window->contentsRect() : QRect();
}
