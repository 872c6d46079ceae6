// Broadcasts benchmark against the stand-in with 100,000 customers and 2,000
// broadcasts. The list: the stand-in's answer to the list (loopback round
// trip), reading the answer (a worker thread's work in the console), the
// UI thread's work from the records to painted tiles (the model, painting),
// and scrolling the painted list a page at a time.
//   bench_broadcast_audience [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/broadcast/data/broadcast_api.h"
#include "core/worker_api.h"
#include "features/broadcast/data/broadcast_models.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/broadcast/public/broadcast_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;
namespace mb = models::broadcast;

namespace {

constexpr qint64 kCustomers = 100000;
constexpr qint64 kBroadcasts = 2000;

// What BroadcastApi::list does with an answer, timed apart from the trip.
QList<mb::Broadcast> readList(const QJsonObject &answer)
{
    QList<mb::Broadcast> out;
    const QJsonArray items = answer.value("items"_L1).toArray();
    out.reserve(items.size());
    for (const QJsonValue &v : items)
        out << mb::Broadcast::fromJson(v.toObject());
    std::stable_sort(out.begin(), out.end(), [](const mb::Broadcast &a, const mb::Broadcast &b) { return a.id > b.id; });
    return out;
}

void listHalf(SignedInOwner &rig, int rounds)
{
    core::WorkerApi &api = *rig.owner.api;
    const auto trip = [&](std::optional<QJsonObject> *answer) {
        QElapsedTimer t;
        t.start();
        answer->reset();
        api.get(u"/v1/broadcasts"_s, nullptr,
                [answer](const core::ApiResult<QJsonObject> &a) { *answer = a.ok() ? a.value() : QJsonObject(); });
        waitFor([&] { return answer->has_value(); });
        return t.nsecsElapsed() / 1e6;
    };
    std::optional<QJsonObject> answer;
    std::vector<double> trips;
    for (int r = 0; r < rounds; ++r)
        trips.push_back(trip(&answer));
    std::printf("\nbroadcast list (%lld broadcasts):\n", qint64(answer->value("items"_L1).toArray().size()));
    report("stand-in answer (loopback round trip):", trips, "500 ms");

    broadcast::BroadcastTileList view;
    view.resize(1000, 700);
    view.show();
    idle(200);
    std::vector<double> reading;
    std::vector<double> open;
    for (int r = 0; r < rounds; ++r) {
        // An empty list between rounds, so each one lays out all tiles anew.
        view.broadcasts()->setBroadcasts({});
        view.repaint();
        // The console reads the answer on a worker thread: timed apart.
        QElapsedTimer t;
        t.start();
        QList<mb::Broadcast> items = readList(*answer);
        reading.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        view.broadcasts()->setBroadcasts(items);
        view.repaint();
        open.push_back(t.nsecsElapsed() / 1e6);
    }
    report("reading the answer (worker thread):", reading, "—");
    report("records to painted tiles (UI thread):", open, "50 ms");

    std::vector<double> scroll;
    QScrollBar *bar = view.verticalScrollBar();
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(i % 2 == 0 ? bar->value() + view.viewport()->height() : bar->value() - 40);
        view.repaint();
        scroll.push_back(t.nsecsElapsed() / 1e6);
    }
    report("scroll a page or a step, repainted:", scroll, "16 ms");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}))
        return 1;
    testsupport::StandinProcess &standin = rig.standin;
    const qint64 seeded = standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)->toLongLong();
    if (!rig.fill(u"/v1/test/customers/fill"_s, QJsonObject{{u"count"_s, kCustomers - seeded}}))
        return 1;
    const qint64 broadcasts = standin.sqlText(u"SELECT json_array_length(json) FROM kv WHERE workspace_id = 1 "
                                              "AND name = 'broadcasts'"_s)
                                  .value_or(u"0"_s)
                                  .toLongLong();
    if (!rig.fill(u"/v1/test/broadcasts/fill"_s, QJsonObject{{u"count"_s, kBroadcasts - broadcasts}}))
        return 1;
    std::printf("customers: %s\n", qPrintable(*standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)));
    reportMachineNoise();
    listHalf(rig, rounds);
    return bench::exitCode();
}
