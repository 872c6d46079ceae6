/*
 * Sets up a frameless scroll area with a transparent viewport and no horizontal bar, whose content
 * is sized to the viewport's width.
 */
#include "widgets/common/scroll_area.h"

#include "widgets/common/focus_keeper.h"

namespace kit {

ScrollArea::ScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void ScrollArea::setContent(QWidget *content)
{
    // An ignored horizontal policy lets the resizable area set the content's width to the
    // viewport's, whatever its size hint says.
    content->setSizePolicy(QSizePolicy::Ignored, content->sizePolicy().verticalPolicy());
    setWidget(content);
    content->setAutoFillBackground(false);
}

bool ScrollArea::focusNextPrevChild(bool next)
{
    // When the helper returns true, the Tab move is consumed.
    return keepFocusOfDisabledControl() || QScrollArea::focusNextPrevChild(next);
}

} // namespace kit
