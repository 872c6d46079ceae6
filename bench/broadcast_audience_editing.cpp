// The broadcast editor's typing and audience half, against the stand-in with
// 100,000 customers: the UI thread's time per keystroke in the customer
// picker and per audience edit, and the longest stall of the event loop
// while the searches and counts come back (budget: 16 ms, a frame).
//   bench_broadcast_audience_editing [rounds]   (default 20; QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/broadcast/data/broadcast_api.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_view.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "widgets/common/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {
constexpr qint64 kCustomers = 100000;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, and std::max turns that into 1 round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    SignedInOwner rig;
    if (!rig.start({u"--test-routes"_s}))
        return 1;
    testsupport::StandinProcess &standin = rig.standin;
    const qint64 seeded = standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)->toLongLong();
    if (!rig.fill(u"/v1/test/customers/fill"_s, QJsonObject{{u"count"_s, kCustomers - seeded}}))
        return 1;
    std::printf("customers: %s\n", qPrintable(*standin.sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s)));
    reportMachineNoise();

    const core::BroadcastApi broadcasts(rig.owner.api.get());
    const core::CustomerApi customers(rig.owner.api.get());
    QWidget window;
    window.resize(1280, 900);
    window.show();
    broadcast::BroadcastEditorInputs inputs;
    inputs.workspace = rig.owner.controller.get();
    inputs.broadcasts = &broadcasts;
    inputs.customers = &customers;
    // The close callback does nothing, because the editor stays open for the whole run.
    inputs.onClose = [](bool) {};
    // The returned widget is used as a BroadcastEditorView to reach count(), counting(),
    // editAudience() and messageEditors().
    auto *view = static_cast<broadcast::BroadcastEditorView *>(broadcast::openBroadcastEditor(inputs, &window));
    view->resize(window.size());
    view->show();
    // The first count, for the editor's starting audience, must arrive before any edit is timed.
    waitFor([&] { return view->count().has_value() && !view->counting(); });
    std::printf("audience of every follower: %lld\n", *view->count());

    // Audience edits: each applied, shown and its count asked after the wait.
    std::vector<double> edits;
    std::vector<double> painted;
    std::vector<double> countTrips;
    double editStall = 0;
    for (int r = 0; r < rounds; ++r) {
        StallWatch watch;
        QElapsedTimer t;
        t.start();
        // r % 4 cycles through four edits, and each one flips its field, so round r + 4 undoes
        // round r: round 0 sets minVisits to 2 and round 4 clears it.
        switch (r % 4) {
        case 0: view->editAudience([](broadcast::Audience &a) { a.minVisits = a.minVisits ? std::nullopt : std::optional<int>(2); }); break;
        case 1: view->editAudience([](broadcast::Audience &a) { a.visit = a.visit == broadcast::VisitMode::within ? broadcast::VisitMode::any : broadcast::VisitMode::within; }); break;
        case 2: view->editAudience([](broadcast::Audience &a) { a.tagsAny = a.tagsAny.isEmpty() ? QStringList{u"VIP"_s} : QStringList{}; }); break;
        default: view->editAudience([](broadcast::Audience &a) { a.birthday = a.birthday == broadcast::BirthdayMode::current ? broadcast::BirthdayMode::any : broadcast::BirthdayMode::current; }); break;
        }
        edits.push_back(ms(t));
        QElapsedTimer paint;
        paint.start();
        QApplication::processEvents();  // layout and the dirty regions painted
        painted.push_back(ms(paint));
        // The request count is read before waiting, so the wait ends only on a count asked after
        // this edit and not on one already in flight.
        const int asked = view->countRequests();
        QElapsedTimer trip;
        trip.start();
        waitFor([&] { return view->countRequests() > asked && !view->counting(); });
        countTrips.push_back(ms(trip));
        // editStall keeps the worst round, and within() below checks that one figure against 16
        // ms, so an overrun counts toward a non-zero exit code.
        editStall = std::max(editStall, watch.worst());
    }
    std::printf("\nUI thread, audience edits:\n");
    report("one audience edit, applied:", edits, "16 ms");
    report("then laid out and painted:", painted, "16 ms");
    report("edit to count shown (wait 500 ms + trip):", countTrips, "—");
    std::printf("%-44s %.2f ms (budget 16 ms)\n", "longest event-loop stall while counting:", editStall);
    within("longest event-loop stall while counting:", editStall, 16);

    // Typing in the body of the first message (the preview follows).
    QPlainTextEdit *body = view->messageEditors().first()->bodyField();
    std::vector<double> typing;
    const QString letters = u"會員日全品項九折歡迎預約"_s;
    // At least 40 keystrokes are made even when rounds is lower, and the letters cycle through the
    // twelve characters of the string.
    for (int r = 0; r < std::max(rounds, 40); ++r) {
        QElapsedTimer t;
        t.start();
        body->insertPlainText(letters.at(r % letters.size()));
        // Events are processed and then a repaint is forced, so each figure includes the preview's
        // update as well as a paint.
        QApplication::processEvents();
        view->repaint();
        typing.push_back(ms(t));
    }
    report("message keystroke, preview repainted:", typing, "16 ms");

    // The picker: keystrokes, then searches over everyone coming back.
    auto *picker = broadcast::showBroadcastCustomerPicker(view, customers, {}, {});
    // The picker searches as soon as it opens, so keystrokes are timed only after that search has
    // settled.
    waitFor([&] { return !picker->searching(); });
    QLineEdit *field = picker->searchField()->editor();
    std::vector<double> keys;
    std::vector<double> searchTrips;
    double pickStall = 0;
    const QString names = u"林陳黃張李王吳劉蔡楊"_s;
    for (int r = 0; r < rounds; ++r) {
        StallWatch watch;
        QElapsedTimer t;
        t.start();
        // setText replaces the whole field with a single surname, so each round is a fresh query
        // and not a longer string.
        field->setText(names.at(r % names.size()));
        QApplication::processEvents();
        picker->repaint();
        keys.push_back(ms(t));
        // As with the audience count, the wait needs a request made after this keystroke, so a
        // search already under way does not end it.
        const int asked = picker->requests();
        QElapsedTimer trip;
        trip.start();
        waitFor([&] { return picker->requests() > asked && !picker->searching(); });
        picker->repaint();
        searchTrips.push_back(ms(trip));
        pickStall = std::max(pickStall, watch.worst());
    }
    std::printf("\nUI thread, customer picker:\n");
    report("picker keystroke, painted:", keys, "16 ms");
    report("keystroke to rows (wait 300 ms + trip):", searchTrips, "—");
    std::printf("%-44s %.2f ms (budget 16 ms)\n", "longest event-loop stall while searching:", pickStall);
    within("longest event-loop stall while searching:", pickStall, 16);
    // The picker is rejected before exit, and its result is not used.
    picker->reject();
    return bench::exitCode();
}
