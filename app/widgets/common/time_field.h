#pragma once

#include "theme/metrics.h"

#include <QTimeEdit>

namespace kit {

// A time of day in 24-hour "HH:mm", drawn as the kit's text fields are
// (filled box, strong border, a 2-pixel primary border while focused) with
// small step chevrons at its end that step the hour or the minute the caret
// is in. A wheel turn steps it only while it has
// focus; otherwise the turn goes on to the page around it.
class TimeField : public QTimeEdit
{
    Q_OBJECT
public:
    static constexpr int kHeight = theme::size::field;
    static constexpr int kRadius = theme::radius::control;

    explicit TimeField(QTime time = QTime(0, 0), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QRect stepRect(bool up) const;
    void placeEditor();
};

} // namespace kit
