// Page-switch benchmark: UI-thread work of one switch in the home shell (the
// call, the events it posts and one full repaint), over every page of the
// owner's deployed shop, against the stand-in. Prints median and worst.
//   bench_page_switch [rounds]   (default 30; run with QT_QPA_PLATFORM=offscreen)
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    if (const QString error = standin.start(); !error.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    testsupport::Session session(standin.baseUrl(), nullptr);
    if (const QString error = session.signIn(u"owner@example.com"_s, standin.demoPassword()); !error.isEmpty()) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(error));
        return 1;
    }
    session.select(u"1"_s);

    screens::HomeShell home(&session.auth());
    home.resize(1400, 860);
    home.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    screens::WorkspaceShell *shell = home.shell();
    if (!shell) {
        std::fprintf(stderr, "no shell\n");
        return 1;
    }

    const QStringList ids = {u"dashboard.home"_s, u"inbox.all"_s, u"customers.list"_s,
                             u"bookings.calendar"_s, u"staff.list"_s, u"ai.kb"_s,
                             u"line.richmenu"_s, u"settings.shop"_s, u"dashboard.reports"_s};
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        for (const QString &id : ids) {
            QElapsedTimer t;
            t.start();
            shell->go(id);
            QApplication::processEvents();
            home.repaint();
            ms.push_back(t.nsecsElapsed() / 1e6);
            // Let the fade run out before the next switch, as a user would.
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 200)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("page switches: %zu\n", ms.size());
    std::printf("UI-thread work per switch: median %.2f ms, 95th %.2f ms, worst %.2f ms (frame: 16.7 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
