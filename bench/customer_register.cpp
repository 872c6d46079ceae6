// Customer register benchmark against the stand-in with 100,000 customers.
// Times the stand-in's answer to searches over all of them (loopback round
// trip), the UI-thread work from a page's answer to the painted rows (reading
// 50 customers, updating the model, painting the table), one search
// keystroke in the register, and scrolling the painted page.
//   bench_customer_register [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/customers/customers_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/common/toolbar.h"
#include "features/customers/roster_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;
namespace mc = models::customers;

namespace {

// The target total, and the fill adds only what is missing.
constexpr qint64 kCustomers = 100000;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    SignedInOwner rig;
    // Starts with --test-routes, and returns 1 if the start fails.
    if (!rig.start({u"--test-routes"_s}))
        return 1;
    testsupport::StandinProcess &standin = rig.standin;
    core::WorkspaceController &ws = *rig.owner.controller;
    core::WorkerApi &api = *rig.owner.api;
    const qint64 seeded = standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)->toLongLong();
    // The fill asks only for the shortfall. With 40 customers already seeded it asks for 99,960,
    // so the total is 100,000.
    if (!rig.fill(u"/v1/test/customers/fill"_s, QJsonObject{{u"count"_s, kCustomers - seeded}}))
        return 1;
    // Counts again so the printed total is the one the searches run over.
    std::printf("customers: %s\n", qPrintable(*standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)));

    const core::CustomerApi customers(&api);
    // The stand-in's answer to a search over everyone, as the client gets it.
    const auto trip = [&](const core::CustomerApi::ListQuery &query) {
        QElapsedTimer t;
        t.start();
        bool done = false;
        api.get(u"/v1/customers"_s, {core::CustomerApi::listQuery(query), {}}, nullptr,
                [&](const core::ApiResult<QJsonObject> &) { done = true; });
        waitFor([&] { return done; });
        return t.nsecsElapsed() / 1e6;
    };
    struct Search {
        const char *what;
        QString q, tag;
        std::optional<mc::CustomerSegment> segment;
        // Searches that name no sort use the newest-first order.
        mc::CustomerSort sort = mc::CustomerSort::recent;
    };
    const Search searches[] = {
        {"first page, newest first:", {}, {}, {}},
        {"search a name over all:", u"林雅"_s, {}, {}},
        {"search phone digits over all:", u"0947"_s, {}, {}},
        {"search that finds nobody:", u"沒有這個人"_s, {}, {}},
        {"tag VIP, by spending:", {}, u"VIP"_s, {}, mc::CustomerSort::spent},
        {"returning customers, by name:", {}, {}, mc::quickSegmentFilter(mc::CustomerQuickSegment::returning),
         mc::CustomerSort::name},
        {"page 1000 (offset 49,950):", {}, {}, {}},
    };
    std::printf("\nstand-in answer over %lld customers (loopback round trip, JSON read in the client):\n", kCustomers);
    for (const Search &s : searches) {
        std::vector<double> times;
        // Pages of 50 starting at offset 0, unless the next lines change it.
        core::CustomerApi::ListQuery query{50, s.q, s.tag, s.segment, s.sort, 0};
        // The page is picked by its label. 49,950 is 999 × 50, the start of the 1,000th page of
        // 50.
        if (std::string_view(s.what).starts_with("page 1000"))
            query.offset = 49950;
        for (int r = 0; r < rounds; ++r)
            times.push_back(trip(query));
        report(s.what, times, "200 ms");
    }

    // From a page's answer to painted rows: reading, model, painting.
    widgets::CustomerRosterModel model;
    QListView view;
    auto *delegate = new widgets::CustomerRowDelegate(&view);
    view.setModel(&model);
    view.setItemDelegate(delegate);
    // Lets the view take every row's height from one item instead of measuring each.
    view.setUniformItemSizes(true);
    view.resize(1240, 760);
    view.show();
    std::vector<double> answerToPaint;
    for (int r = 0; r < rounds; ++r) {
        // Another page each round, so the model is reset as on paging.
        core::CustomerApi::ListQuery query{50, {}, {}, {}, mc::CustomerSort::recent, qint64(r) * 50};
        std::optional<QJsonObject> answer;
        api.get(u"/v1/customers"_s, {core::CustomerApi::listQuery(query), {}}, nullptr,
                [&](const core::ApiResult<QJsonObject> &a) { answer = a.ok() ? a.value() : QJsonObject(); });
        waitFor([&] { return answer.has_value(); });
        // The clock starts after the answer arrives, so the network is not counted.
        QElapsedTimer t;
        t.start();
        const auto page = mc::CustomerPage::fromJson(*answer);
        model.setCustomers(page ? page->items : QList<mc::Customer>());
        view.repaint();
        answerToPaint.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("\nUI thread:\n");
    report("page of 50, answer to painted table:", answerToPaint, "50 ms");

    std::vector<double> scroll;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        // Steps of 37 spread the positions across the range. max(1, …) avoids taking a remainder
        // by zero when the list fits and the maximum is 0.
        view.verticalScrollBar()->setValue((i * 37) % std::max(1, view.verticalScrollBar()->maximum()));
        view.repaint();
        scroll.push_back(t.nsecsElapsed() / 1e6);
    }
    report("scroll and repaint the table:", scroll, "16.7 ms, a frame");
    // Switches the delegate to the compact rows. The reset makes the view lay out its rows again
    // before the compact list is timed at 800 pixels wide.
    delegate->setTable(false);
    view.reset();
    view.resize(800, 760);
    std::vector<double> scrollCompact;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        view.verticalScrollBar()->setValue((i * 37) % std::max(1, view.verticalScrollBar()->maximum()));
        view.repaint();
        scrollCompact.push_back(t.nsecsElapsed() / 1e6);
    }
    report("scroll and repaint the compact list:", scrollCompact, "16.7 ms, a frame");

    // One keystroke in the register's search box, with a page shown.
    pages::CustomerRosterView roster(&ws, customers);
    roster.resize(1320, 800);
    roster.show();
    // Timing starts only once the register shows rows.
    waitFor([&] { return roster.body() == pages::CustomerRosterView::Body::rows; });
    QLineEdit *editor = roster.searchBox()->editor();
    std::vector<double> keystroke;
    const QString letters = u"林陳黃張李王吳劉蔡楊"_s;
    // Takes at least 20 keystrokes even when fewer rounds are asked for.
    for (int r = 0; r < std::max(rounds, 20); ++r) {
        QElapsedTimer t;
        t.start();
        // Each insert adds one more letter, so the query grows by one each round and the letters
        // cycle through ten surnames.
        editor->insert(letters.at(r % letters.size()));
        // Runs what the field's change sets off within this turn. The search answer itself is not
        // awaited.
        QApplication::processEvents();
        roster.repaint();
        keystroke.push_back(t.nsecsElapsed() / 1e6);
    }
    report("search keystroke (field, wait restarted):", keystroke, "16 ms");
    return bench::exitCode();
}
