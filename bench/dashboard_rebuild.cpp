// Dashboard benchmark: UI-thread work of one change of the workspace
// controller while the home page shows, against the stand-in: every listener
// of the change (the shell and the page), the events they post (layout and
// the repaint of what changed), then one forced repaint of the whole window.
// Between rounds the shop's status really changes (counts, tiles and cards
// that come and go) and is read anew, untimed. Prints median and worst of
// each part, the page's own rebuild alone, and for scale the window's repaint
// with a plain page.
//   bench_dashboard_rebuild [rounds]   (default 200; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/workspace_controller.h"
#include "features/dashboard/dashboard_page.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using bench::median;

namespace {

// A status override for round r: the counts move, and every few rounds a
// tile, the today card or the LINE gauge comes or goes.
QString statusFor(int r)
{
    const QString misses = r % 3 == 0 ? u"null"_s : QString::number(r % 7);
    const QString today = r % 4 == 0 ? u"{\"bookings\":0,\"pending\":0,\"confirmed_by_customer\":0,\"checked_in\":0,\"completed\":0}"_s
                                     : u"{\"bookings\":%1,\"pending\":%2,\"checked_in\":%3}"_s.arg(r % 40 + 1).arg(r % 5).arg(r % 3);
    const QString line = r % 5 == 0 ? u"null"_s : u"{\"type\":\"limited\",\"limit\":500,\"used\":%1}"_s.arg(r % 500);
    return u"{\"inbox\":{\"unread\":%1,\"manual_open\":%2},\"ai_misses_open\":%3,\"today\":%4,\"line_quota\":%5,"
           "\"ai\":{\"used\":%6,\"percent\":%7}}"_s
        .arg(r % 30)
        .arg(r % 4)
        .arg(misses, today, line)
        .arg(r * 37 % 10000)
        .arg(r * 37 % 10000 / 100.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    bench::OwnerHome owner;
    if (!owner.start())
        return 1;
    screens::HomeShell &home = owner.home();
    screens::WorkspaceShell *shell = owner.shell();
    if (!shell)
        return 1;
    shell->go(u"dashboard.home"_s);
    shell->finishFade();
    bench::idle(500);
    auto *page = home.findChild<pages::DashboardPage *>();
    if (!page) {
        std::fprintf(stderr, "the home page is not shown\n");
        return 1;
    }
    core::WorkspaceController *ws = shell->controller();

    std::vector<double> change;
    std::vector<double> events;
    std::vector<double> paint;
    std::vector<double> rebuild;
    std::vector<double> pageTotal;
    for (int r = 0; r < rounds; ++r) {
        QString json = statusFor(r);
        json.replace(u"'"_s, u"''"_s);
        owner.standin().sql(u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'status', '"_s
                            + json + u"', 0)"_s);
        bool read = false;
        ws->refreshCloud(nullptr, [&] { read = true; });
        bench::waitFor([&] { return read; }, 20000, "the status read");
        QApplication::processEvents();
        home.repaint();

        QElapsedTimer t;
        t.start();
        Q_EMIT ws->changed();
        QApplication::processEvents();
        const qint64 handled = t.nsecsElapsed();
        home.repaint();
        change.push_back(t.nsecsElapsed() / 1e6);
        events.push_back(handled / 1e6);
        paint.push_back((t.nsecsElapsed() - handled) / 1e6);

        t.restart();
        page->rebuild();
        rebuild.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
        page->repaint();
        pageTotal.push_back(t.nsecsElapsed() / 1e6);
    }
    // For scale: the same window's repaint with a page that shows a short notice.
    shell->go(u"dashboard.reports"_s);
    shell->finishFade();
    bench::idle(300);
    std::vector<double> plain;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        home.repaint();
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("controller changes: %zu (page rebuilt %d times)\n", change.size(), page->rebuilds());
    std::printf("UI-thread work per change (listeners, posted events, full repaint): median %.2f ms, worst %.2f ms "
                "(frame: 16.7 ms)\n",
                median(change), *std::max_element(change.begin(), change.end()));
    std::printf("  of which listeners and posted events (with the repaint of what changed): median %.2f ms, worst %.2f ms; forced full repaint: median %.2f ms, "
                "worst %.2f ms\n",
                median(events), *std::max_element(events.begin(), events.end()), median(paint),
                *std::max_element(paint.begin(), paint.end()));
    std::printf("  (the window's repaint with a plain notice page instead: median %.2f ms)\n", median(plain));
    std::printf("the page's rebuild alone: median %.3f ms, worst %.3f ms; with its layout and its own repaint: "
                "median %.2f ms, worst %.2f ms\n",
                median(rebuild), *std::max_element(rebuild.begin(), rebuild.end()), median(pageTotal),
                *std::max_element(pageTotal.begin(), pageTotal.end()));
    bench::within("UI-thread work per change, median (ms):", median(change), 16.7);
    return bench::exitCode();
}
