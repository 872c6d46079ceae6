#include "widgets/common/menu.h"

#include "theme/app_theme.h"
#include "theme/color_scheme.h"

#include <QStyleOptionMenuItem>

namespace kit {

namespace {
constexpr char kDanger[] = "kitDanger";
} // namespace

Menu::Menu(QWidget *parent) : QMenu(parent) {}

QAction *Menu::addDanger(const QString &text, Icon icon)
{
    QAction *action = addAction(makeIcon(icon, theme::AppTheme::scheme().error), text);
    setDanger(action);
    return action;
}

void Menu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!action || !isDanger(action) || !action->isEnabled())
        return;
    // The style sheet leaves a row's text colour to the palette (only the
    // disabled colour is its own), so the row's palette decides.
    const QColor danger = theme::AppTheme::scheme().error;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
            option->palette.setColor(group, role, danger);
}

void setDanger(QAction *action, bool danger)
{
    action->setProperty(kDanger, danger);
}

bool isDanger(const QAction *action)
{
    return action->property(kDanger).toBool();
}

} // namespace kit
