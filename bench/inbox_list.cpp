// Inbox list benchmark against the stand-in: 10,000 conversations. Times, on
// the UI thread, a full load to the painted list, a poll that merges 50
// changed conversations, and scrolling the list by a page; for scale the
// bare round trip of the same answers (loopback, JSON parse in the client)
// is timed alone. The budgets are for the UI thread's own work, which is
// measured as the time the event loop was kept from turning.
//   bench_inbox_list [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "core/conversation_list.h"
#include "core/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/inbox/conversation_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

template <typename F>
void waitFor(F done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// How long the UI thread was busy while waiting for `done`: a zero timer
// keeps the loop spinning, so every gap between its turns is work done on
// the UI thread (answers read, rows shown, painting). Gaps below 0.3 ms are
// the loop's own turn.
struct UiBusy {
    double total = 0, longest = 0;
};
template <typename F>
UiBusy busyUntil(F done)
{
    UiBusy busy;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents);
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        if (gap > 0.3) {
            busy.total += gap;
            busy.longest = std::max(busy.longest, gap);
        }
        last = now;
    }
    return busy;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    if (const QString e = standin.start({u"--test-routes"_s}); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return 1;
    }
    testsupport::Session session(standin.baseUrl(), nullptr);
    if (!session.signIn(u"owner@example.com"_s, standin.demoPassword()).isEmpty() || !session.select(u"1"_s).isEmpty())
        return 1;
    core::WorkspaceController ws(&session.auth());
    bool loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    waitFor([&] { return loaded; });
    core::WorkerApi api(&ws);
    // The seeded salon has 260; add the rest.
    bool filled = false;
    api.post(u"/v1/test/inbox/fill"_s, QJsonObject{{u"count"_s, 9740}, {u"messages"_s, 1}}, 120000, nullptr,
             [&](const core::ApiResult<QJsonObject> &r) {
                 if (!r.ok())
                     std::fprintf(stderr, "fill: %s\n", qPrintable(r.errorText()));
                 filled = true;
             });
    waitFor([&] { return filled; });

    core::ServerClock clock;
    core::ConversationList list(&api, &clock, [] { return true; });
    widgets::ConversationListModel model;
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new widgets::ConversationDelegate(&clock, &view));
    view.setUniformItemSizes(true);
    view.resize(300, 760);
    view.show();
    QObject::connect(&list, &core::ConversationList::itemsChanged, &view, [&] {
        model.setConversations(list.conversations());
    });

    const auto roundTrip = [&](const core::WorkerApi::GetOptions &options) {
        QElapsedTimer t;
        t.start();
        bool done = false;
        api.get(u"/v1/conversations"_s, options, nullptr, [&](const core::ApiResult<QJsonObject> &) { done = true; });
        waitFor([&] { return done; });
        return t.nsecsElapsed() / 1e6;
    };

    std::vector<double> load, loadTrip, poll, pollTrip, scroll, loadBusy, loadStall, pollBusy;
    for (int r = 0; r < rounds; ++r) {
        loadTrip.push_back(roundTrip({.query = list.filterQuery()}));
        QElapsedTimer t;
        t.start();
        bool done = false;
        list.loadList([&] { done = true; });
        UiBusy busy = busyUntil([&] { return done; });
        QElapsedTimer paint;
        paint.start();
        view.repaint();
        busy.total += paint.nsecsElapsed() / 1e6;
        load.push_back(t.nsecsElapsed() / 1e6);
        loadBusy.push_back(busy.total);
        loadStall.push_back(busy.longest);

        // 50 conversations change (a customer writes in each).
        standin.sql(u"UPDATE conversations SET last_message = 'r%1 ' || id, last_message_at = strftime('%s','now') + %1, "
                    "unread = unread + 1, version = version + 1, change_seq = (SELECT MAX(change_seq) FROM conversations) + 1 "
                    "WHERE id IN (SELECT id FROM conversations WHERE workspace_id = 1 ORDER BY random() LIMIT 50)"_s.arg(r));
        pollTrip.push_back(roundTrip({.query = {{u"status"_s, u"all"_s}, {u"since"_s, QString::number(*list.cursor())}}}));
        t.restart();
        done = false;
        list.pollList([&] { done = true; });
        busy = busyUntil([&] { return done; });
        paint.restart();
        view.repaint();
        busy.total += paint.nsecsElapsed() / 1e6;
        poll.push_back(t.nsecsElapsed() / 1e6);
        pollBusy.push_back(busy.total);
    }
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        view.verticalScrollBar()->setValue((i * 37 % 9000) * view.sizeHintForRow(0));
        view.repaint();
        scroll.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("conversations: %lld\n", qlonglong(model.rowCount()));
    std::printf("full load to painted list: median %.2f ms, worst %.2f ms; bare round trip median %.2f ms "
                "-> UI-thread work about %.2f ms (budget 50 ms)\n",
                median(load), worst(load), median(loadTrip), median(load) - median(loadTrip));
    std::printf("poll merging 50 changes: median %.2f ms, worst %.2f ms; bare round trip median %.2f ms "
                "-> UI-thread work about %.2f ms (budget 16 ms)\n",
                median(poll), worst(poll), median(pollTrip), median(poll) - median(pollTrip));
    std::printf("UI-thread busy during a full load to painted list: median %.2f ms, worst %.2f ms; longest single "
                "stall median %.2f ms (budget 50 ms)\n",
                median(loadBusy), worst(loadBusy), median(loadStall));
    std::printf("UI-thread busy during a poll merging 50 changes: median %.2f ms, worst %.2f ms (budget 16 ms)\n",
                median(pollBusy), worst(pollBusy));
    std::printf("scroll and repaint: median %.2f ms, worst %.2f ms (frame: 16.7 ms)\n", median(scroll), worst(scroll));
    return 0;
}
