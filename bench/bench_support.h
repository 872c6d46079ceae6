#pragma once

// The set-up the benchmarks share: the owner of the deployed shop "1",
// signed in against the stand-in, in a shown home shell that had time to
// load.
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QStringList>

#include <memory>

namespace bench {

// Runs the event loop for ms milliseconds.
void idle(int ms);

class OwnerHome
{
public:
    OwnerHome();
    ~OwnerHome();

    // Starts the stand-in with args, signs in, shows the home shell at
    // 1400×860 and lets it settle for 3 s; false after saying why on stderr.
    bool start(const QStringList &standinArgs = {});

    screens::HomeShell &home() { return *m_home; }
    testsupport::StandinProcess &standin() { return m_standin; }
    // The shop's shell, or null after saying so on stderr.
    screens::WorkspaceShell *shell();

private:
    testsupport::StandinProcess m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<screens::HomeShell> m_home;
};

} // namespace bench
