// Phone bookings page benchmark against the stand-in: a week of 700
// bookings over 10 staff members (100 a day), shown in the phone page at
// 390 × 844. Times choosing another day of the week: the day's rows worked
// out of the week, the strip and the day line brought up to date, and the
// page painted again (budget a 16 ms frame). The application's style and
// light theme are in force, as in the console.
//   bench_phone_bookings [rounds]   (default 20; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/phone_layout.h"
#include "core/workspace_controller.h"
#include "features/booking/mobile_bookings_page.h"
#include "ravosk_app.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr int kBookings = 700;
constexpr int kResources = 10;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyApplicationDefaults();
    theme::AppTheme::instance()->setDark(false, false);
    core::setPhoneLayoutShown(true);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}) || !rig.fillBookings(kBookings, kResources, 7))
        return 1;
    mobile::BookingsBody body(rig.owner.controller.get());
    body.resize(390, 844);
    body.show();
    if (!waitUpTo([&] { return !body.loading(); })) {
        std::fprintf(stderr, "the week did not load\n");
        return 1;
    }
    if (body.bookings().size() != kBookings) {
        std::fprintf(stderr, "the week holds %lld bookings, not %d\n", static_cast<long long>(body.bookings().size()),
                     kBookings);
        return 1;
    }
    std::printf("week of %d bookings, %lld on the chosen day\n", kBookings,
                static_cast<long long>(body.dayActive().size()));
    reportMachineNoise();
    idle(300);

    const QDateTime monday = body.weekStart();
    std::vector<double> frames;
    for (int r = 0; r < rounds; ++r) {
        for (int d = 0; d < 7; ++d) {
            const QDateTime day = models::addDays(monday, (d + 1) % 7);
            QElapsedTimer t;
            t.start();
            body.pick(day);
            body.repaint();
            frames.push_back(ms(t));
            QApplication::processEvents();
        }
    }
    if (body.loadNumber() != 1) {
        std::fprintf(stderr, "choosing a day of the week loaded again\n");
        return 1;
    }
    reportFrames("choose another day: rows, strip and repaint", frames, 16);
    return bench::exitCode();
}
