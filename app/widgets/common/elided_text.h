#pragma once

#include "widgets/common/text.h"

#include <QList>

#include <utility>

namespace kit {

// One line of text that ends in an ellipsis when it does not fit; text()
// keeps the whole.
class ElidedText : public Text
{
    Q_OBJECT
public:
    using Text::Text;

    // Up to this many lines, the last one elided (one unless set).
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // The lines the text takes at this width, maxLines at most.
    int linesAt(int width) const;
    // One line that first shrinks, down to minScale of its size, and only
    // then ends in an ellipsis (1: never shrinks).
    void setShrinkToFit(double minScale);
    // The font the line is drawn in at this width.
    QFont fontAt(int width) const;
    // Whether the text is cut at the present width.
    bool isCut() const;
    // While the text is cut, hovering shows it whole (when no tooltip of
    // its own is set).
    void setOffersWholeText(bool offers) { m_offersWhole = offers; }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Where each shown line starts and how long it is, at this width.
    QList<std::pair<int, int>> breakLines(int width) const;

    int m_maxLines = 1;
    double m_minScale = 1;
    bool m_offersWhole = false;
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
