#pragma once

#include "theme/metrics.h"

#include <QCheckBox>

namespace kit {

// A check box in the kit's look: an 18-pixel box with radius 5, outlined
// 1.5 pixels in the outline colour (the border colour while disabled),
// filled with the primary colour and a tick (or a dash when partly checked)
// while checked; a focus ring while focused from the keyboard; the label in
// bodyMedium. The whole widget takes the click.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    static constexpr int kBox = 18;
    static constexpr int kRadius = 5;
    static constexpr int kGap = theme::space::smMd;

    explicit CheckBox(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace kit
