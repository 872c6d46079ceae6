// Inbox list benchmark against the stand-in: 10,000 conversations. Times, on
// the UI thread, a full load to the painted list, a poll that merges 50
// changed conversations, and scrolling the list by a page; for scale the
// bare round trip of the same answers (loopback, JSON parse in the client)
// is timed alone. The budgets are for the UI thread's own work, measured as
// its CPU time.
//   bench_inbox_list [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/inbox/data/conversation_list.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/inbox/conversation_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using bench::median;
using bench::waitFor;
using bench::worst;

namespace {

// The UI thread's own CPU time while waiting for `done` (answers read, rows
// shown, painting): the loop sleeps while there is nothing to do, and time
// the thread was kept off the CPU by other work on the machine is not counted.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename F>
double uiCpuUntil(F done)
{
    const double start = threadCpuMs();
    waitFor(done, 60000, "the list's answer");
    return threadCpuMs() - start;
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
    testsupport::Member owner =
        testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    core::WorkerApi &api = *owner.api;
    // The seeded salon has 260; add the rest.
    bool filled = false;
    api.post(u"/v1/test/inbox/fill"_s, QJsonObject{{u"count"_s, 9740}, {u"messages"_s, 1}}, 120000, nullptr,
             [&](const core::ApiResult<QJsonObject> &r) {
                 if (!r.ok())
                     std::fprintf(stderr, "fill: %s\n", qPrintable(r.errorText()));
                 filled = true;
             });
    waitFor([&] { return filled; }, 600000, "the stand-in's fill");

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

    std::vector<double> load, loadTrip, poll, pollTrip, scroll, loadCpu, pollCpu;
    for (int r = 0; r < rounds; ++r) {
        loadTrip.push_back(roundTrip({.query = list.filterQuery()}));
        QElapsedTimer t;
        t.start();
        bool done = false;
        list.loadList([&] { done = true; });
        double cpu = uiCpuUntil([&] { return done; });
        double before = threadCpuMs();
        view.grab();  // paints, also where the platform shows nothing
        cpu += threadCpuMs() - before;
        load.push_back(t.nsecsElapsed() / 1e6);
        loadCpu.push_back(cpu);

        // 50 conversations change (a customer writes in each).
        standin.sql(u"UPDATE conversations SET last_message = 'r%1 ' || id, last_message_at = strftime('%s','now') + %1, "
                    "unread = unread + 1, version = version + 1, change_seq = (SELECT MAX(change_seq) FROM conversations) + 1 "
                    "WHERE id IN (SELECT id FROM conversations WHERE workspace_id = 1 ORDER BY random() LIMIT 50)"_s.arg(r));
        pollTrip.push_back(roundTrip({.query = {{u"status"_s, u"all"_s}, {u"since"_s, QString::number(*list.cursor())}}}));
        t.restart();
        done = false;
        list.pollList([&] { done = true; });
        cpu = uiCpuUntil([&] { return done; });
        before = threadCpuMs();
        view.grab();
        cpu += threadCpuMs() - before;
        poll.push_back(t.nsecsElapsed() / 1e6);
        pollCpu.push_back(cpu);
    }
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        view.verticalScrollBar()->setValue((i * 37 % 9000) * view.sizeHintForRow(0));
        view.grab();
        scroll.push_back(t.nsecsElapsed() / 1e6);
    }
    // A page of rows whose last messages are a megabyte each, against the same
    // rows with short ones: a row draws one line, whatever the message's length.
    const auto pagePaint = [&](const QString &message) {
        QList<models::inbox::Conversation> rows = list.conversations().mid(0, 12);
        for (auto &c : rows)
            c.lastMessage = message;
        widgets::ConversationListModel pageModel;
        pageModel.setConversations(rows);
        QListView pageView;
        pageView.setModel(&pageModel);
        pageView.setItemDelegate(new widgets::ConversationDelegate(&clock, &pageView));
        pageView.setUniformItemSizes(true);
        pageView.resize(300, 760);
        pageView.show();
        pageView.grab();
        std::vector<double> times;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            pageView.grab();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        return times;
    };
    QString huge;
    for (int i = 0; huge.size() < 1024 * 1024; ++i)
        huge += u"第%1段：請問週末還有位子嗎？我想預約剪髮和護髮。\n"_s.arg(i);
    const std::vector<double> shortPage = pagePaint(u"請問週末還有位子嗎？"_s);
    const std::vector<double> hugePage = pagePaint(huge);

    std::printf("conversations: %lld\n", qlonglong(model.rowCount()));
    std::printf("full load to painted list: median %.2f ms, worst %.2f ms; bare round trip median %.2f ms "
                "-> UI-thread work about %.2f ms (budget 50 ms)\n",
                median(load), worst(load), median(loadTrip), median(load) - median(loadTrip));
    std::printf("poll merging 50 changes: median %.2f ms, worst %.2f ms; bare round trip median %.2f ms "
                "-> UI-thread work about %.2f ms (budget 16 ms)\n",
                median(poll), worst(poll), median(pollTrip), median(poll) - median(pollTrip));
    std::printf("UI-thread CPU for a full load to painted list: median %.2f ms, worst %.2f ms (budget 50 ms)\n",
                median(loadCpu), worst(loadCpu));
    std::printf("UI-thread CPU for a poll merging 50 changes to painted list: median %.2f ms, worst %.2f ms "
                "(budget 16 ms)\n",
                median(pollCpu), worst(pollCpu));
    std::printf("scroll and repaint: median %.2f ms, worst %.2f ms (frame: 16.7 ms)\n", median(scroll), worst(scroll));
    std::printf("a page of 12 rows, short last messages: median %.2f ms, worst %.2f ms\n", median(shortPage),
                worst(shortPage));
    std::printf("a page of 12 rows, last messages of %lld letters: median %.2f ms, worst %.2f ms (frame: 16.7 ms)\n",
                qlonglong(huge.size()), median(hugePage), worst(hugePage));
    bench::within("UI-thread CPU for a full load, median (ms):", median(loadCpu), 50);
    bench::within("a page of rows with megabyte last messages, median (ms):", median(hugePage), 16.7);
    bench::within("UI-thread CPU for a poll, median (ms):", median(pollCpu), 16);
    bench::within("scroll and repaint, median (ms):", median(scroll), 16.7);
    return bench::exitCode();
}
