// Booking CSV export benchmark against the stand-in: 100,000 bookings in the
// range, exported through the list section into a temporary Downloads
// folder. Watches the UI thread from the click to the notice (budget: no
// stall over 16 ms).
//   bench_booking_export [rounds]   (default 3; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/list/booking_list_tab.h"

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
using namespace bench;

namespace {

constexpr int kBookings = 100000;
constexpr int kDays = 60;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so std::max keeps at least one round: "abc"
    // gives 1 round, and no argument gives 3.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}) || !rig.fillBookings(kBookings, 40, kDays))
        return 1;
    core::BookingData store(rig.owner.controller.get(), rig.owner.api.get());
    loadMeta(store);
    QTemporaryDir downloads;
    // Exports go to this run's temporary folder, so the size scan after the rounds only finds
    // files written here.
    booking::BookingListTab::setDownloadsForTests(downloads.path());
    booking::BookingListTab tab(&store);
    tab.resize(1400, 860);
    tab.show();
    // The tab starts a load as soon as it is shown, so the range is set only after that load ends,
    // and the second wait covers the 60-day range alone.
    waitFor([&] { return !tab.loading(); });
    const QDate monday = models::weekStartOf(core::taipeiToday()).date();
    // The range runs from the week's start through kDays - 1 days later, which is 60 days counting
    // both ends.
    tab.setRange(monday, monday.addDays(kDays - 1));
    waitFor([&] { return !tab.loading(); });
    std::printf("range of %d days: %lld bookings\n", kDays, qlonglong(tab.model()->bookings().size()));

    reportMachineNoise();

    std::vector<double> stalls, walls;
    for (int r = 0; r < rounds; ++r) {
        // One StallWatch per round, so worst() is the longest UI stall from the export call until
        // exporting() turns false.
        StallWatch watch;
        QElapsedTimer wall;
        wall.start();
        tab.exportCsv();
        waitFor([&] { return !tab.exporting(); });
        walls.push_back(ms(wall));
        stalls.push_back(watch.worst());
    }
    qint64 bytes = 0;
    // Every round writes a file into downloads, and the largest single size is printed, not the
    // sum of the files.
    for (const QFileInfo &f : QDir(downloads.path()).entryInfoList(QDir::Files))
        bytes = std::max(bytes, f.size());
    std::printf("file of %.1f MB\n", double(bytes) / 1e6);
    report("export (wall time):", walls, "-");
    report("longest UI stall while exporting:", stalls, "16 ms");
    // The override is cleared before main returns and the QTemporaryDir removes its folder.
    booking::BookingListTab::setDownloadsForTests(std::nullopt);
    return bench::exitCode();
}
