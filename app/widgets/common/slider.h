#pragma once

#include <QSlider>

namespace kit {

// A horizontal slider in the kit's look: a thin track in the muted fill,
// the part up to the thumb and the round thumb in the primary colour, a halo
// while hovered and a focus ring while focused from the keyboard. A wheel
// turn moves it only while it has focus; otherwise the turn goes on to the
// page around it.
class Slider : public QSlider
{
    Q_OBJECT
public:
    static constexpr int kTrack = 4;
    static constexpr int kThumb = 16;
    static constexpr int kHeight = 28;

    explicit Slider(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace kit
