#pragma once

#include "widgets/common/text.h"

namespace kit {

// One line of text that ends in an ellipsis when it does not fit; text()
// keeps the whole.
class ElidedText : public Text
{
    Q_OBJECT
public:
    using Text::Text;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A 1-high line in the border colour, inset from the left.
class Rule : public QWidget
{
    Q_OBJECT
public:
    explicit Rule(int leftInset = 0, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_leftInset;
};

} // namespace kit
