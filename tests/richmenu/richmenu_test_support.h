// What the rich-menu tests that talk to the stand-in share: starting it with
// the owner signed in, the page opened as the owner, a plain message area,
// and reaching the dialogs a page state opens over its host.
#pragma once

#include "models/richmenu_models.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace kit {
class AppDialog;
}

namespace pages {
class RichMenuPage;
}

namespace rmtest {

// Starts the stand-in (with extraArgs) and signs the owner in on it; what
// went wrong, or empty.
QString startSignedIn(std::unique_ptr<testsupport::StandinProcess> &standin, testsupport::Member &owner,
                      const QStringList &extraArgs = {});

// The rich-menu page as the owner sees it, shown in host at this width.
std::unique_ptr<pages::RichMenuPage> openPage(const testsupport::Member &owner, QWidget *host, int width);

// An area at the given place whose action sends a message.
models::RichMenuArea area(int x, int y, int w, int h, const QString &label = QStringLiteral("按鈕"));

// The visible dialog among host's children, or null.
kit::AppDialog *openDialog(const QWidget *host);

// Clicks the dialog's button with this text; fails the test when none has it.
void press(QWidget *dialog, const QString &label);

} // namespace rmtest
