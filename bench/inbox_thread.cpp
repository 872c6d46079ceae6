// Thread benchmark against the stand-in: one conversation of 5,000 messages,
// all loaded into its controller. Times opening the pane over it (entries
// built, first paint), a page of 50 older messages added on top (which must
// leave the view still), and scrolling by a screen.
//   bench_inbox_thread [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/inbox/data/conv_controller.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/inbox/thread_pane.h"
#include "features/inbox/thread_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using bench::median;
using bench::ms;
using bench::waitFor;
using bench::worst;
using models::inbox::Conversation;
using models::inbox::Message;

namespace {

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
    qint64 id = 0;
    api.post(u"/v1/test/inbox/fill"_s, QJsonObject{{u"count"_s, 1}, {u"messages"_s, 5000}}, 120000, nullptr,
             [&](const core::ApiResult<QJsonObject> &r) {
                 if (!r.ok())
                     std::fprintf(stderr, "fill: %s\n", qPrintable(r.errorText()));
                 id = r.ok() ? r.value().value("first_id"_L1).toInteger() : -1;
             });
    waitFor([&] { return id != 0; });
    if (id < 0)
        return 1;
    Conversation conversation;
    bool got = false;
    api.get(u"/v1/conversations/%1"_s.arg(id), nullptr, [&](const core::ApiResult<QJsonObject> &r) {
        if (r.ok())
            conversation = Conversation::fromJson(r.value().value("conversation"_L1).toObject());
        got = true;
    });
    waitFor([&] { return got; });

    core::ServerClock clock;
    core::ConvController ctrl(&api, &clock, conversation, [] { return false; }, [](const Conversation &) {});
    ctrl.start();
    waitFor([&] { return !ctrl.loading(); });
    while (ctrl.hasMore()) {
        bool done = false;
        ctrl.loadOlder([&] { done = true; });
        waitFor([&] { return done; });
    }
    const QList<Message> all = ctrl.messages();
    std::printf("messages: %lld\n", qlonglong(all.size()));

    QWidget host;
    host.resize(760, 720);
    host.show();
    std::vector<double> open, prepend, scroll;
    bool still = true;
    {
        // The first text this process paints starts the font system
        // (fontconfig, the font database, fallbacks): reported on its own,
        // as in the console the shell has done that long before.
        widgets::ThreadPane::Inputs in;
        in.controller = &ctrl;
        in.clock = &clock;
        QElapsedTimer t;
        t.start();
        auto *pane = new widgets::ThreadPane(in, &host);
        pane->resize(host.size());
        pane->show();
        pane->layout()->activate();
        QApplication::sendPostedEvents();
        pane->grab();
        std::printf("first pane in a fresh process (font system start-up included): %.2f ms\n", ms(t));
        delete pane;
    }
    for (int r = 0; r < rounds; ++r) {
        // Opening: a pane over the loaded controller, to its first paint.
        widgets::ThreadPane::Inputs in;
        in.controller = &ctrl;
        in.clock = &clock;
        QElapsedTimer t;
        t.start();
        auto *pane = new widgets::ThreadPane(in, &host);
        pane->resize(host.size());
        pane->show();
        pane->layout()->activate();
        QApplication::sendPostedEvents();
        pane->grab();  // paints, also where the platform shows nothing
        open.push_back(ms(t));

        // An older page of 50 on top of 4,950, the reader near the top.
        widgets::ThreadView *view = pane->view();
        if (view->viewport()->height() < 100) {
            std::fprintf(stderr, "the thread has no room: %d\n", view->viewport()->height());
            return 1;
        }
        const QList<Message> newer = all.mid(50);
        view->setMessages(newer, {});
        view->viewport()->grab();
        for (int pass = 0; pass < 3; ++pass) {
            view->setOffset(view->maxOffset() - 300);
            view->visibleKeys();
        }
        const QString anchor = view->visibleKeys().constFirst();
        const std::optional<int> before = view->entryTop(anchor);
        t.restart();
        view->setMessages(all, {});
        view->viewport()->grab();
        prepend.push_back(ms(t));
        still = still && view->entryTop(anchor) == before;

        // Scrolling a screen at a time, from the newest end up.
        view->setOffset(0);
        view->viewport()->grab();
        for (int i = 0; i < 40; ++i) {
            t.restart();
            view->setOffset(view->offset() + view->viewport()->height());
            view->viewport()->grab();
            scroll.push_back(ms(t));
        }
        delete pane;
    }
    std::printf("open over 5,000 messages to first paint: median %.2f ms, worst %.2f ms (budget 50 ms)\n",
                median(open), worst(open));
    std::printf("older page of 50 added on top: median %.2f ms, worst %.2f ms (budget 16 ms); view still: %s\n",
                median(prepend), worst(prepend), still ? "yes" : "NO");
    std::printf("scroll a screen and repaint: median %.2f ms, worst %.2f ms (frame: 16.7 ms)\n", median(scroll),
                worst(scroll));
    bench::within("open over 5,000 messages, median (ms):", median(open), 50);
    bench::within("older page added on top, median (ms):", median(prepend), 16);
    bench::within("scroll a screen and repaint, median (ms):", median(scroll), 16.7);
    return still ? bench::exitCode() : 1;
}
