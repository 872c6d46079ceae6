// Booking calendar benchmark against the stand-in: a week of 2,000 bookings
// over 20 staff members (about 20 lanes deep in each day), then one day of it
// in 20 resource columns. Times building the columns, the lane layout and
// the first paint of the grid (budget 50 ms together), and every scroll
// step with its repaint (budget a 16 ms frame).
// Scroll steps are wheel notches of 60 px across the whole grid, each
// followed by the frame the window system would draw (the pending update
// request); "full repaint" redraws the whole grid at every step instead.
// The application's style and light theme are in force, as in the console.
//   bench_booking_calendar [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "ravosk_app.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/calendar/calendar_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr int kBookings = 2000;
constexpr int kResources = 20;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyApplicationDefaults();
    theme::AppTheme::instance()->setDark(false, false);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}) || !rig.fillBookings(kBookings, kResources))
        return 1;
    testsupport::Member &owner = rig.owner;
    core::BookingData store(owner.controller.get(), owner.api.get());
    loadMeta(store);
    bool schedules = false;
    store.loadAllSchedules(false, [&] { schedules = true; });
    waitFor([&] { return schedules; });
    const QDateTime monday = models::weekStartOf(core::taipeiToday());
    QList<models::Booking> week;
    bool fetched = false;
    store.fetchBookings(monday, models::addDays(monday, 6), QString(), nullptr,
                        [&](const core::ApiResult<QList<models::Booking>> &r) {
                            if (r.ok())
                                week = r.value();
                            fetched = true;
                        });
    waitFor([&] { return fetched; });
    {
        // Part of the load, once per answer, on the UI thread: the section
        // takes its own copy of the answer and holds its instants in UTC.
        std::vector<double> hold;
        for (int r = 0; r < rounds; ++r) {
            QList<models::Booking> copy = week;
            QElapsedTimer t;
            t.start();
            booking::holdInUtc(copy);
            hold.push_back(ms(t));
        }
        booking::holdInUtc(week);
        report("load stall: instants held in UTC on arrival:", hold, "16 ms, a frame");
    }

    booking::CalendarInputs in;
    in.from = monday;
    in.bookings = week;
    in.resources = store.resources();
    in.services = store.services();
    in.cachedSchedule = [&store](models::ScheduleOwner o, qint64 id) { return store.catalogue().cachedSchedule(o, id); };
    {
        const auto cols = booking::weekColumns(in);
        int deepest = 0;
        for (const auto &c : cols) {
            for (const auto &p : booking::laneLayout(c.bookings))
                deepest = std::max(deepest, p.lanes);
        }
        std::printf("week: %lld bookings, %d resources, deepest column %d lanes\n", qlonglong(week.size()),
                    int(store.resources().size()), deepest);
    }

    booking::BookingCalendarGrid grid;
    grid.resize(1400, 640);  // the card in a 1400 × 860 window
    grid.show();
    waitFor([&] { return grid.isVisible(); });
    QApplication::processEvents();

    {
        // The console has drawn text in these faces before the calendar
        // opens: load the font files first, so the first round times the
        // grid rather than reading fonts.
        QImage img(400, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter q(&img);
        for (int weight : {400, 500, 600, 700}) {
            q.setFont(theme::font(theme::TextStyle::bodyMedium, 13, weight));
            q.drawText(QPointF(0, 20), u"預約日曆 0123456789:–"_s);
        }
    }
    const auto firstPaint = [&](bool dayView, std::vector<double> &cols, std::vector<double> &lanes,
                                std::vector<double> &total) {
        for (int r = 0; r < rounds; ++r) {
            booking::CalendarInputs input = in;
            // The section builds its inputs anew each time: nothing read from the schedules is kept.
            input.drafts.reset();
            input.dayView = dayView;
            input.from = dayView ? models::addDays(monday, 2) : monday;
            QElapsedTimer t;
            t.start();
            const auto [startMin, endMin] = booking::visibleHours(input);
            QList<booking::CalendarColumn> columns =
                dayView ? booking::dayColumns(input) : booking::weekColumns(input);
            cols.push_back(ms(t));
            QElapsedTimer l;
            l.start();
            for (const auto &c : columns)
                (void)booking::laneLayout(c.bookings);
            lanes.push_back(ms(l));
            // A new scroll key each round: the grid places itself anew.
            grid.setContent(columns, startMin, endMin, QString::number(r) + (dayView ? u"d"_s : u"w"_s),
                            dayView ? 64 : 56, dayView ? 168 : 0);
            // Its jump to the starting place, then the paint.
            QApplication::processEvents();
            grid.repaint();
            total.push_back(ms(t));
        }
    };
    std::vector<double> wCols, wLanes, wTotal, dCols, dLanes, dTotal;
    firstPaint(false, wCols, wLanes, wTotal);
    std::printf("\nweek view, 7 columns:\n");
    report("columns and visible hours:", wCols, "-");
    report("lane layout of every column:", wLanes, "-");
    report("columns, lanes, layout and first paint:", wTotal, "50 ms");
    std::printf("%-46s %7.2f ms\n", "  of which the first round (nothing cached):", wTotal.front());
    // Steps of one wheel notch (60 px), down to the end and back up.
    const auto sweep = [&](QScrollBar *bar, std::vector<double> &out, bool full) {
        for (int dir : {1, -1}) {
            for (int guard = 0; guard < 400; ++guard) {
                const int before = bar->value();
                QElapsedTimer t;
                t.start();
                bar->setValue(before + dir * 60);
                if (full)
                    grid.repaint();
                else
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                out.push_back(ms(t));
                if (bar->value() == before)
                    break;
            }
        }
    };
    std::vector<double> wScroll, wFull;
    grid.verticalBar()->setValue(0);
    sweep(grid.verticalBar(), wScroll, false);
    sweep(grid.verticalBar(), wFull, true);
    report("scroll step down and its frame:", wScroll, "16 ms, a frame");
    report("scroll step, full repaint:", wFull, "-");

    firstPaint(true, dCols, dLanes, dTotal);
    std::printf("\nday view, %d resource columns (scrolls sideways):\n", int(grid.columns().size()));
    report("columns and visible hours:", dCols, "-");
    report("lane layout of every column:", dLanes, "-");
    report("columns, lanes, layout and first paint:", dTotal, "50 ms");
    std::printf("%-46s %7.2f ms\n", "  of which the first round:", dTotal.front());
    std::vector<double> dScroll, dFull;
    grid.verticalBar()->setValue(0);
    grid.horizontalBar()->setValue(0);
    sweep(grid.horizontalBar(), dScroll, false);
    sweep(grid.verticalBar(), dScroll, false);
    sweep(grid.horizontalBar(), dFull, true);
    sweep(grid.verticalBar(), dFull, true);
    report("scroll step (down or sideways) and its frame:", dScroll, "16 ms, a frame");
    report("scroll step, full repaint:", dFull, "-");
    return bench::exitCode();
}
