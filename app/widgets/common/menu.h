#pragma once

#include "widgets/common/icons.h"

#include <QMenu>

namespace kit {

// A pop-up menu in the product's look. Rows marked destructive (setDanger)
// show their text in the theme's error colour: the application style sheet
// colours every menu row alike, so the colour is given here, per row.
class Menu : public QMenu
{
public:
    explicit Menu(QWidget *parent = nullptr);

    // A destructive row: a trash icon and the text, both in the error colour.
    QAction *addDanger(const QString &text, Icon icon = Icon::trash);
    // The same, triggering `slot` while `context` lives.
    template <typename Slot>
    QAction *addDanger(const QString &text, const QObject *context, Slot &&slot)
    {
        QAction *action = addDanger(text);
        connect(action, &QAction::triggered, context, std::forward<Slot>(slot));
        return action;
    }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

// Marks (or clears) a row as destructive; a kit menu draws it in the error
// colour while it is enabled.
void setDanger(QAction *action, bool danger = true);
bool isDanger(const QAction *action);

} // namespace kit
