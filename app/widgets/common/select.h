#pragma once

#include "theme/metrics.h"

#include <QComboBox>

namespace kit {

// A selector in the kit's look: a field box (radius 10, strong border, a
// 2-pixel primary border while focused) with the current item's icon and
// text and a chevron. Its list opens under it, at most kMaxRows rows high,
// and scrolls. A wheel turn changes the choice only while the selector has
// focus; otherwise the turn goes on to the page around it.
class Select : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kHeight = theme::size::field;
    static constexpr int kRadius = theme::radius::control;
    static constexpr int kMaxRows = 10;
    static constexpr int kRowHeight = 38;

    explicit Select(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace kit
