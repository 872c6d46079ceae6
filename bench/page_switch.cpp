// Page-switch benchmark: UI-thread work of one switch in the home shell (the
// call, the events it posts and one full repaint), over every page of the
// owner's deployed shop, against the stand-in. Prints median and worst.
//   bench_page_switch [rounds]   (default 30; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"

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

    bench::OwnerHome owner;
    if (!owner.start())
        return 1;
    screens::HomeShell &home = owner.home();
    screens::WorkspaceShell *shell = owner.shell();
    if (!shell)
        return 1;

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
            bench::idle(200);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("page switches: %zu\n", ms.size());
    std::printf("UI-thread work per switch: median %.2f ms, 95th %.2f ms, worst %.2f ms (frame: 16.7 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    bench::within("page switch, 95th percentile (ms):", ms[ms.size() * 95 / 100], 16.7);
    return bench::exitCode();
}
