#include "engine_view.h"

#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

EngineView::EngineView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void EngineView::addNextFrameCallback(RavoskVoidCallback callback, void *userData)
{
    if (callback)
        m_nextFrame.append({callback, userData});
}

void EngineView::requestFrame()
{
    if (isVisible()) {
        watchWindow();
        window()->update();
        return;
    }
    // A hidden window draws nothing, yet the host waits for a first frame
    // before it shows the window: draw one off screen.
    if (!m_offscreenPending) {
        m_offscreenPending = true;
        QTimer::singleShot(0, this, &EngineView::renderOffscreen);
    }
}

void EngineView::renderOffscreen()
{
    m_offscreenPending = false;
    if (isVisible()) {
        requestFrame();
        return;
    }
    // Polish, lay out and paint everything once (filling the caches the
    // visible frame reuses), into a one-pixel target: a full-size picture
    // would only cost memory the visible frame needs again at once.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    render(&image, QPoint(), QRegion(0, 0, 1, 1));
    frameDone(false);
}

void EngineView::watchWindow()
{
    QWindow *handle = window()->windowHandle();
    if (!handle || handle == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = handle;
    handle->installEventFilter(this);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow
        && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)) {
        // The window paints while it handles this event; report the frame
        // once that is done.
        if (!m_framePosted) {
            m_framePosted = true;
            QTimer::singleShot(0, this, [this] {
                m_framePosted = false;
                if (isVisible())
                    frameDone(true);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EngineView::frameDone(bool visible)
{
    if (visible)
        ++m_visibleFrames;
    const auto callbacks = std::exchange(m_nextFrame, {});
    for (const auto &[callback, userData] : callbacks)
        callback(userData);
    Q_EMIT frameDrawn(visible);
    if (isVisible())
        watchWindow();
}
