#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "ravosk/engine_api.h"

// The engine's view: the widget the application fills and the host parents
// into its window. It tells when a frame has been drawn.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    void addNextFrameCallback(RavoskVoidCallback callback, void *userData);
    // Makes sure a frame follows soon, shown or not.
    void requestFrame();
    int visibleFrames() const { return m_visibleFrames; }

Q_SIGNALS:
    void frameDrawn(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void frameDone(bool visible);
    void renderOffscreen();

    QList<QPair<RavoskVoidCallback, void *>> m_nextFrame;
    QPointer<QObject> m_watchedWindow;
    bool m_framePosted = false;
    bool m_offscreenPending = false;
    int m_visibleFrames = 0;
};
