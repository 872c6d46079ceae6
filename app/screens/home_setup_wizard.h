#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace core {
class WorkspaceController;
}

namespace screens {

// Opens the cloud setup wizard above `from` for the workspace. The wizard is
// not part of this build yet: a dialog says so. Returns the dialog (owned by
// from's window, deleted when closed).
QDialog *openSetupWizard(QWidget *from, core::WorkspaceController *controller, const QString &shopName,
                         bool upgrade);

} // namespace screens
