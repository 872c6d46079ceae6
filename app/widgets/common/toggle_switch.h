#pragma once

#include "theme/metrics.h"

#include <QAbstractButton>

namespace kit {

// An on/off switch: a rounded track with a round knob, in the primary colour
// while on. Checkable; clicked() and toggled() as any button.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 24;
    static constexpr int kKnobInset = 3;

    explicit ToggleSwitch(bool on = false, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kit
