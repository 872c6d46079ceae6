// Booking CSV export benchmark against the stand-in: 100,000 bookings in the
// range, exported through the list section into a temporary Downloads
// folder. Watches the UI thread from the click to the notice (budget: no
// stall over 16 ms).
//   bench_booking_export [rounds]   (default 3; run with QT_QPA_PLATFORM=offscreen)
#include "core/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/booking/booking_list_tab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBookings = 100000;
constexpr int kDays = 60;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

template <typename F>
void waitFor(F done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    if (const QString e = standin.start({u"--test-routes"_s}); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return 1;
    }
    testsupport::Member owner =
        testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    bool filled = false;
    owner.api->post(u"/v1/test/bookings/fill"_s,
                    QJsonObject{{u"count"_s, kBookings}, {u"resources"_s, 40}, {u"days"_s, kDays}}, 600000, nullptr,
                    [&](const core::ApiResult<QJsonObject> &) { filled = true; });
    waitFor([&] { return filled; });

    core::BookingData store(owner.controller.get(), owner.api.get());
    bool meta = false;
    store.loadMeta(false, [&] { meta = true; });
    waitFor([&] { return meta; });
    QTemporaryDir downloads;
    booking::BookingListTab::setDownloadsForTests(downloads.path());
    booking::BookingListTab tab(&store);
    tab.resize(1400, 860);
    tab.show();
    waitFor([&] { return !tab.loading(); });
    const QDate monday = models::weekStartOf(core::taipeiToday()).date();
    tab.setRange(monday, monday.addDays(kDays - 1));
    waitFor([&] { return !tab.loading(); });
    std::printf("range of %d days: %lld bookings\n", kDays, qlonglong(tab.model()->bookings().size()));

    {
        // What the machine itself costs: an idle loop watched for 2 s.
        double worst = 0;
        QElapsedTimer last, t;
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            worst = std::max(worst, ms(last));
            last.restart();
        });
        last.start();
        t.start();
        tick.start();
        while (t.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("longest stall of an idle event loop: %8.2f ms over 2 s (machine noise)\n", worst);
    }

    std::vector<double> stalls, walls;
    for (int r = 0; r < rounds; ++r) {
        double worst = 0;
        QElapsedTimer last;
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            worst = std::max(worst, ms(last));
            last.restart();
        });
        QElapsedTimer wall;
        wall.start();
        last.start();
        tick.start();
        tab.exportCsv();
        waitFor([&] { return !tab.exporting(); });
        tick.stop();
        walls.push_back(ms(wall));
        stalls.push_back(worst);
    }
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(downloads.path()).entryInfoList(QDir::Files))
        bytes = std::max(bytes, f.size());
    std::sort(stalls.begin(), stalls.end());
    std::sort(walls.begin(), walls.end());
    std::printf("file of %.1f MB\n", double(bytes) / 1e6);
    std::printf("export (wall time):                 median %8.2f ms, worst %8.2f ms\n", walls[walls.size() / 2],
                walls.back());
    std::printf("longest UI stall while exporting:   median %8.2f ms, worst %8.2f ms (budget 16 ms)\n",
                stalls[stalls.size() / 2], stalls.back());
    booking::BookingListTab::setDownloadsForTests(std::nullopt);
    return 0;
}
