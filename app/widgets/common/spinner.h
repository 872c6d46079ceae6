#pragma once

#include "theme/colors.h"

#include <QElapsedTimer>
#include <QWidget>

class QTimer;

namespace kit {

// Draws one frame of the circular busy indicator (an arc that turns and
// breathes) at phase seconds.
void paintSpinner(QPainter *painter, const QRectF &square, const QColor &color, double stroke,
                  double phaseSeconds);

// Drives repaints of an animated element while it is visible.
class FrameTicker : public QObject
{
    Q_OBJECT
public:
    explicit FrameTicker(QWidget *target);
    void setRunning(bool running);
    bool running() const;
    double seconds() const;

private:
    QWidget *m_target;
    QTimer *m_timer;
    QElapsedTimer m_clock;
};

// A small circular busy indicator. Its parent is measured and painted anew
// when it shows or hides.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    Spinner(int size, theme::ColorFn color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void besideChanged();

    int m_size;
    theme::ColorFn m_color;
    FrameTicker *m_ticker;
};

// An indeterminate linear progress bar with rounded ends.
class LinearProgress : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 4;

    LinearProgress(theme::ColorFn color, theme::ColorFn track, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {160, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    theme::ColorFn m_color;
    theme::ColorFn m_track;
    FrameTicker *m_ticker;
};

} // namespace kit
