#pragma once

// The shell tests' set-up: someone signed in on the stand-in, in a shown
// home shell.
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QtGlobal>

#include <memory>

namespace testsupport {

// Replaces session with a new one signed in as email (fatal when that
// fails), chooses shop when given and shows a 1400×860 home shell on it.
inline std::unique_ptr<screens::HomeShell> openHomeShell(std::unique_ptr<Session> &session,
                                                         const StandinProcess &standin, const QString &email,
                                                         const QString &shop = {})
{
    session.reset();
    session = std::make_unique<Session>(standin.baseUrl(), nullptr);
    const QString error = session->signIn(email, standin.demoPassword());
    if (!error.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(error));
    if (!shop.isEmpty())
        session->select(shop);
    auto shell = std::make_unique<screens::HomeShell>(&session->auth());
    shell->resize(1400, 860);
    shell->show();
    return shell;
}

} // namespace testsupport
