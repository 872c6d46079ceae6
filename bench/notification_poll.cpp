// Notification-poll benchmark: the longest UI-thread stall while the shown
// shop's feed is polled and a batch of 50 new events comes in (parsing, the
// recent list, 50 desktop notifications through the plug-in channel and the
// shell's rebuild with new badges), against the stand-in. A 1 ms probe timer
// measures the gaps in the event loop. Prints median and worst per poll.
//   bench_notification_poll [rounds]   (default 20; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/notification_watcher.h"
#include "core/program.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until done() holds; false after saying what did not
// happen within the time-out.
template <typename Done>
bool waitFor(Done done, const char *what, int timeoutMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            std::fprintf(stderr, "timed out after %d ms: %s\n", timeoutMs, what);
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    // A notification plug-in that accepts every notification, as a desktop would.
    ravosk::Messenger messenger;
    int shown = 0;
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS),
                               [&](const QString &method, const QJsonValue &, const ravosk::Messenger::Reply &reply) {
                                   if (method == "show"_L1)
                                       ++shown;
                                   reply(ravosk::MethodResult::success(true));
                               });
    core::setProgramMessenger(&messenger);

    bench::OwnerHome owner;
    if (!owner.start({u"--test-routes"_s}))
        return 1;
    screens::WorkspaceShell *shell = owner.shell();
    if (!shell)
        return 1;
    if (!shell->controller()->workspace()) {
        std::fprintf(stderr, "no shop\n");
        return 1;
    }
    core::NotificationWatcher *feed = shell->notifier();
    core::WorkerApi api(shell->controller());

    // The silent first reply.
    bool primed = false;
    feed->pollNow([&] { primed = true; });
    if (!waitFor([&] { return primed; }, "the first poll"))
        return 1;

    std::vector<double> stalls;
    for (int r = 0; r < rounds; ++r) {
        std::optional<bool> added;
        api.post(u"/v1/test/events"_s, QJsonObject{{u"type"_s, r % 2 ? u"handoff"_s : u"booking_new"_s},
                                                   {u"count"_s, 50}, {u"ref_id"_s, r * 100}},
                 nullptr, [&](const core::ApiResult<QJsonObject> &reply) { added = reply.ok(); });
        if (!waitFor([&] { return added.has_value(); }, "the stand-in to add 50 events"))
            return 1;
        if (!*added) {
            std::fprintf(stderr, "the stand-in refused the events\n");
            return 1;
        }
        bench::idle(50);

        // The probe: the longest gap between two 1 ms ticks while the poll runs.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 worst = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        probe.start();
        const int before = shown;
        bool done = false;
        feed->pollNow([&] { done = true; });
        if (!waitFor([&] { return done && shown >= before + 50; }, "the poll and its 50 notifications"))
            return 1;
        bench::idle(40);  // the rebuild's repaint
        probe.stop();
        stalls.push_back(worst / 1e6);
        feed->markSeenWhere([](const core::AppNotification &) { return true; });
        bench::idle(100);
    }
    std::sort(stalls.begin(), stalls.end());
    std::printf("polls with 50 new events: %zu (desktop notifications shown: %d)\n", stalls.size(), shown);
    std::printf("longest UI-thread stall per poll: median %.2f ms, worst %.2f ms (budget: 10 ms)\n",
                stalls[stalls.size() / 2], stalls.back());
    bench::within("longest UI-thread stall per poll, median (ms):", stalls[stalls.size() / 2], 10);
    core::setProgramMessenger(nullptr);
    return bench::exitCode();
}
