#pragma once

#include <QScrollArea>

namespace kit {

// A frameless vertical scroll area that shows what lies behind it: its
// content follows the viewport's width and paints no background of its own.
class ScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollArea(QWidget *parent = nullptr);

    // Takes content (QScrollArea::setWidget would give it a background).
    void setContent(QWidget *content);

protected:
    // A control inside that is disabled while focused keeps the focus (and
    // the view does not scroll to the next field).
    bool focusNextPrevChild(bool next) override;
};

} // namespace kit
