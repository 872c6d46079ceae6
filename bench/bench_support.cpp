#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace bench {

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

OwnerHome::OwnerHome() : m_standin(QStringLiteral(RAVOSK_STANDIN_BIN)) {}

// The shell goes before the session it reads, the session before the stand-in.
OwnerHome::~OwnerHome()
{
    m_home.reset();
    m_session.reset();
}

bool OwnerHome::start(const QStringList &standinArgs)
{
    if (const QString error = m_standin.start(standinArgs); !error.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return false;
    }
    m_session = std::make_unique<testsupport::Session>(m_standin.baseUrl(), nullptr);
    if (const QString error = m_session->signIn(u"owner@example.com"_s, m_standin.demoPassword());
        !error.isEmpty()) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(error));
        return false;
    }
    m_session->select(u"1"_s);
    m_home = std::make_unique<screens::HomeShell>(&m_session->auth());
    m_home->resize(1400, 860);
    m_home->show();
    idle(3000);
    return true;
}

screens::WorkspaceShell *OwnerHome::shell()
{
    screens::WorkspaceShell *shell = m_home ? m_home->shell() : nullptr;
    if (!shell)
        std::fprintf(stderr, "no shell\n");
    return shell;
}

} // namespace bench
