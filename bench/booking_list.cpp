// Booking list benchmark against the stand-in: 100,000 bookings in a range
// of 60 days. Watches the UI thread while the answer is fetched and read
// (budget: no stall over 16 ms), then times the model reset with the first
// paint (50 ms; the process's very first rows, which load the fonts, are
// reported apart), each scroll step with its repaint (a 16 ms frame), and a
// search keystroke or a sort with its repaint (50 ms).
//   bench_booking_list [rounds]   (default 5; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/list/booking_list_model.h"
#include "features/booking/list/booking_list_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>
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
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}) || !rig.fillBookings(kBookings, 40, kDays))
        return 1;
    core::BookingData store(rig.owner.controller.get(), rig.owner.api.get());
    loadMeta(store);
    const QDateTime monday = models::weekStartOf(core::taipeiToday());

    // As the section does it: the store reads the answer off the UI thread,
    // then the list's search texts and column orders are worked out there too.
    std::shared_ptr<const booking::BookingListData> data;
    std::vector<double> fetchStalls, fetchTotal;
    QObject context;
    for (int r = 0; r < rounds; ++r) {
        StallWatch watch;
        QElapsedTimer t;
        t.start();
        bool fetched = false;
        store.fetchBookings(monday, models::addDays(monday, kDays - 1), QString(), &context,
                            [&](const core::ApiResult<QList<models::Booking>> &res) {
                                if (!res.ok()) {
                                    std::fprintf(stderr, "fetch: %s\n", qPrintable(res.errorText()));
                                    fetched = true;
                                    return;
                                }
                                booking::prepareBookingListAsync(
                                    res.value(), &context, [&](std::shared_ptr<const booking::BookingListData> d) {
                                        booking::releaseBookingListData(std::exchange(data, std::move(d)));
                                        fetched = true;
                                    });
                            });
        waitFor([&] { return fetched; });
        fetchTotal.push_back(ms(t));
        fetchStalls.push_back(watch.worst());
    }
    if (!data)
        return 1;
    reportMachineNoise();
    std::printf("range of %d days: %lld bookings\n", kDays, qlonglong(data->bookings.size()));
    report("fetch, read and prepare (wall time):", fetchTotal, "-");
    report("longest UI stall while fetching and reading:", fetchStalls, "16 ms");

    QWidget window;
    window.resize(1400, 860);
    booking::BookingListModel model;
    booking::BookingListView view(&model, &store, &window);
    view.setGeometry(0, 0, 1400, 860);
    window.show();
    waitFor([&] { return view.isVisible(); });
    QApplication::processEvents();

    {
        // The first rows painted in the process load the fonts of the list's
        // faces (CJK text in several weights) and its icons: paid once, on any
        // number of rows (50 here), so it is reported apart from the resets.
        auto few = booking::prepareBookingList(data->bookings.mid(0, 50));
        QElapsedTimer t;
        t.start();
        model.setPrepared(few);
        view.repaint();
        std::printf("%-44s %7.2f ms (once per process)\n", "first rows painted (cold font caches):", ms(t));
    }
    std::vector<double> reset;
    for (int r = 0; r < rounds; ++r) {
        model.setPrepared(nullptr);
        view.repaint();
        QElapsedTimer t;
        t.start();
        model.setPrepared(data);
        view.repaint();
        reset.push_back(ms(t));
    }
    report("model reset and first paint:", reset, "50 ms");

    report("scroll step and repaint:", scrollSteps(view, view.verticalScrollBar(), 60), "16 ms, a frame");

    std::vector<double> keys;
    const QStringList typing{u"0"_s, u"09"_s, u"091"_s, u"0912"_s, u"陳"_s, u"陳怡"_s, u"bk"_s, u"設計師 0"_s, QString()};
    for (int r = 0; r < rounds; ++r) {
        for (const QString &text : typing) {
            QElapsedTimer t;
            t.start();
            model.setSearch(text);
            view.repaint();
            keys.push_back(ms(t));
        }
    }
    report("search keystroke and repaint:", keys, "50 ms");

    std::vector<double> sorts;
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < 8; ++c) {
            for (bool asc : {true, false}) {
                QElapsedTimer t;
                t.start();
                model.setSort(booking::ListSortCol(c), asc);
                view.repaint();
                sorts.push_back(ms(t));
            }
        }
    }
    report("sort and repaint:", sorts, "50 ms");
    return bench::exitCode();
}
