// What the rich-menu tests that talk to the stand-in share: starting it with
// the owner signed in, a canned Worker for the owner's client, the page
// opened as the owner, a plain message area, and reaching the dialogs a page
// state opens over its host.
#pragma once

#include "canned_http_server.h"
#include "features/richmenu/data/richmenu_models.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace core {
class WorkerApi;
}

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

// A canned Worker on loopback answering through handler, and a Worker client
// of the owner's pointed at it; false when the server cannot listen.
bool startCannedWorker(std::unique_ptr<testsupport::CannedHttpServer> &server, std::unique_ptr<core::WorkerApi> &api,
                       const testsupport::Member &owner, testsupport::CannedHttpServer::Handler handler);

// The rich-menu page as the owner sees it, shown in host at this width.
std::unique_ptr<pages::RichMenuPage> openPage(const testsupport::Member &owner, QWidget *host, int width);

// An area at the given place whose action sends a message.
models::RichMenuArea area(int x, int y, int w, int h, const QString &label = QStringLiteral("按鈕"));

// The visible dialog among host's children, or null.
kit::AppDialog *openDialog(const QWidget *host);

// Clicks the dialog's button with this text; fails the test when none has it.
void press(QWidget *dialog, const QString &label);

} // namespace rmtest
