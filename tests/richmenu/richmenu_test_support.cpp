/*
 * Helpers shared by the rich-menu tests that run against a StandinProcess: start it and sign the
 * owner in, point an owner's Worker client at a canned local server, open the page, build a
 * message area, and find and press dialog buttons. startSignedIn comes first, since
 * startCannedWorker and openPage take the Member it fills in.
 */
#include "richmenu_test_support.h"

#include "core/worker_api.h"
#include "features/richmenu/richmenu_page.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace rmtest {

QString startSignedIn(std::unique_ptr<testsupport::StandinProcess> &standin, testsupport::Member &owner,
                      const QStringList &extraArgs)
{
    standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = standin->start(extraArgs);
    // A non-empty string is the start error and returns before sign-in, leaving owner untouched.
    if (!started.isEmpty())
        return started;
    owner = testsupport::signInMember(standin->baseUrl(), u"owner@example.com"_s, standin->demoPassword());
    return {};
}

bool startCannedWorker(std::unique_ptr<testsupport::CannedHttpServer> &server, std::unique_ptr<core::WorkerApi> &api,
                       const testsupport::Member &owner, testsupport::CannedHttpServer::Handler handler)
{
    server = std::make_unique<testsupport::CannedHttpServer>();
    // When listening fails no handler is set and api is left as it was.
    if (!server->listen())
        return false;
    server->setHandler(std::move(handler));
    // The client is built on the owner's controller but aimed at the canned server's address; api
    // takes ownership of it.
    api.reset(core::WorkerApi::at(owner.controller.get(), server->baseUrl()));
    return true;
}

std::unique_ptr<pages::RichMenuPage> openPage(const testsupport::Member &owner, QWidget *host, int width)
{
    auto page = std::make_unique<pages::RichMenuPage>(owner.controller.get(), host, owner.api.get());
    // Page and host get the same 860 height so the page fills its host at the width asked for.
    page->resize(width, 860);
    host->resize(width, 860);
    host->show();
    page->show();
    return page;
}

models::RichMenuArea area(int x, int y, int w, int h, const QString &label)
{
    models::RichMenuAction a;
    a.type = u"message"_s;
    a.label = label;
    a.text = u"你好"_s;
    return models::RichMenuArea{x, y, w, h, a};
}

kit::AppDialog *openDialog(const QWidget *host)
{
    // The first visible dialog wins; hidden dialogs left among the children are skipped.
    for (kit::AppDialog *d : host->findChildren<kit::AppDialog *>()) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

void press(QWidget *dialog, const QString &label)
{
    for (kit::Button *b : dialog->findChildren<kit::Button *>()) {
        if (b->text() == label)
            return QTest::mouseClick(b, Qt::LeftButton);
    }
    QFAIL(qPrintable(u"no button "_s + label));
}

} // namespace rmtest
