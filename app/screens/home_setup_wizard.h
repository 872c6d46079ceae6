#pragma once

#include <QString>

class QWidget;

namespace core {
class WorkspaceController;
}

namespace screens {

class SetupWizard;

// Opens the cloud setup wizard as a full-window page over from's window for
// the workspace; upgrade updates a deployed Worker. The page belongs to that
// window and removes itself when closed or when the controller goes.
SetupWizard *openSetupWizard(QWidget *from, core::WorkspaceController *controller, const QString &shopName,
                             bool upgrade);

} // namespace screens
