/*
 * Parents the setup wizard to the top-level window of from, or gives it no parent when from is
 * null, then raises, shows and focuses it so it sits above the window's other content.
 */
#include "screens/home_setup_wizard.h"

#include "screens/setup_wizard.h"

#include <QWidget>

namespace screens {

SetupWizard *openSetupWizard(QWidget *from, core::WorkspaceController *controller, const QString &shopName,
                             bool upgrade)
{
    QWidget *window = from ? from->window() : nullptr;
    auto *wizard = new SetupWizard(controller, shopName, upgrade, window);
    wizard->raise();
    wizard->show();
    wizard->setFocus(Qt::OtherFocusReason);
    return wizard;
}

} // namespace screens
