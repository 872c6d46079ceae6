#pragma once

#include "theme/colors.h"

#include <QPointer>
#include <QScrollArea>

namespace kit {

// A frameless area that scrolls one row of controls sideways. It shows no
// scroll bar: a shade at an end says more lies beyond it, and a plain wheel
// scrolls the row sideways while it does not fit.
class SideScroller : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kShade = 28;

    // ground: the colour behind the row, which the shades fade into.
    explicit SideScroller(theme::ColorFn ground, QWidget *parent = nullptr);

    // Takes the row (QScrollArea::setWidget would give it a ground).
    void setContent(QWidget *row);
    // Brings a widget of the row into view clear of the shades, and keeps it
    // there while the row's layout settles or the area changes size, until
    // the user scrolls or another is revealed.
    void reveal(QWidget *child);
    bool shadeShown(Qt::Edge edge) const;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void placeShades();
    void showRevealed();

    QPointer<QWidget> m_revealed;
    QWidget *m_shadeLeft;
    QWidget *m_shadeRight;
};

} // namespace kit
