// Catalogue benchmark against the stand-in: a shop with 500 services (150 of
// them with up to 12 variants) and 50 staff resources, loaded through the
// booking store. Times opening the add-on import (build, first layout and
// paint), "全選" with the repaint it causes, and the resources section's
// first layout and paint.
//   bench_catalogue [rounds]   (default 20; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/catalogue/addon_import_dialog.h"
#include "features/booking/catalogue/booking_resources_tab.h"
#include "widgets/common/app_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// This builds 500 services with ids 1 to 500, and only ids 1 to 150 get variants; each service
// points at 1 to 5 staff ids taken from 1 to 50.
QJsonArray services()
{
    static const QStringList kinds{u"剪髮"_s, u"染髮"_s, u"燙髮"_s, u"護髮"_s, u"頭皮"_s, u"造型"_s, u"美甲"_s, u"按摩"_s};
    QJsonArray out;
    for (int i = 1; i <= 500; ++i) {
        QJsonArray variants;
        if (i <= 150)
            for (int v = 1; v <= 1 + i % 12; ++v)
                variants.append(QJsonObject{{u"id"_s, i * 100 + v}, {u"name"_s, u"方案 %1"_s.arg(v)},
                                            {u"duration_min"_s, 30 + 5 * v}, {u"price"_s, 500 + 100 * v}});
        QJsonArray resources;
        // (i + r) % 50 + 1 stays within 1 to 50, the ids made by resources(): i = 49 with r = 1
        // gives 1.
        for (int r = 1; r <= 1 + i % 5; ++r)
            resources.append((i + r) % 50 + 1);
        out.append(QJsonObject{{u"id"_s, i},
                               {u"name"_s, QString(kinds.at(i % kinds.size()) + u" %1"_s.arg(i))},
                               {u"duration_min"_s, 30 + 5 * (i % 20)},
                               {u"price"_s, 300 + 50 * (i % 30)},
                               {u"resource_mode"_s, u"choose"_s},
                               {u"resource_ids"_s, resources},
                               {u"active"_s, i % 9 != 0},
                               {u"sort"_s, i * 10},
                               {u"variants"_s, variants},
                               {u"addon_ids"_s, QJsonArray()}});
    }
    return out;
}

// This builds the 50 staff resources, with ids 1 to 50. Every seventh one is inactive, every third
// has no description, and capacity is 1 + i % 3, so from 1 to 3.
QJsonArray resources()
{
    static const QStringList family{u"林"_s, u"陳"_s, u"王"_s, u"張"_s, u"李"_s, u"黃"_s, u"吳"_s, u"劉"_s};
    QJsonArray out;
    for (int i = 1; i <= 50; ++i)
        out.append(QJsonObject{{u"id"_s, i},
                               {u"name"_s, QString(family.at(i % family.size()) + u"設計師 %1"_s.arg(i))},
                               {u"type"_s, u"staff"_s},
                               {u"description"_s, i % 3 ? u"資深設計師，擅長染燙與修剪"_s : QString()},
                               {u"capacity"_s, 1 + i % 3},
                               {u"color"_s, u"#2F6FDE"_s},
                               {u"active"_s, i % 7 != 0},
                               {u"sort"_s, i * 10},
                               {u"line_user_ids"_s, QString()},
                               {u"staff_member_id"_s, QJsonValue()}});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // toInt gives 0 for text that is not a number, and std::max turns that into 1.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    bench::SignedInOwner rig;
    const QJsonArray list = services();
    // && skips writing resources when writing services fails, and the hook's result is false in
    // either failing case.
    if (!rig.start({}, [&] {
            return bench::putKv(rig.standin, u"services"_s, list) && bench::putKv(rig.standin, u"resources"_s, resources());
        }))
        return 1;
    testsupport::Member &owner = rig.owner;
    core::BookingData store(owner.controller.get(), owner.api.get());
    bool loaded = false;
    store.loadMeta(false, [&] { loaded = true; });
    // Three conditions must all hold within 30 s: the loadMeta callback has run, the store reports
    // loaded, and the catalogue's add-ons are in.
    if (!QTest::qWaitFor([&] { return loaded && store.loaded() && store.catalogue().addonsLoaded(); }, 30000)) {
        std::fprintf(stderr, "the catalogue did not load\n");
        return 1;
    }
    std::printf("services: %lld, resources: %lld\n", qlonglong(store.services().size()),
                qlonglong(store.resources().size()));

    QWidget window;
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();

    std::vector<double> open;
    std::vector<double> all;
    // i runs from 0 to rounds, one more than rounds. Round 0 is the cold first open, printed
    // alone, so open and all each end with exactly rounds figures.
    for (int i = 0; i <= rounds; ++i) {
        QElapsedTimer t;
        t.start();
        kit::AppDialog *dialog = booking::showAddonImportDialog(&window, &store, std::nullopt, {});
        // Pending layout requests are flushed inside the timed span, so the figure covers the
        // first layout as well as construction.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dialog->repaint();
        const double opened = t.nsecsElapsed() / 1e6;
        auto *body = dialog->findChild<booking::AddonImportDialog *>();
        if (i == 0)
            std::printf("import candidates: %d\n", body->model()->rowCount());
        t.restart();
        // toggleAll is the 全選 action, and it is timed together with the repaint it forces.
        body->toggleAll();
        dialog->repaint();
        const double toggled = t.nsecsElapsed() / 1e6;
        if (i == 0) {
            std::printf("import: first open in the process (cold caches) %7.2f ms\n", opened);
        } else {
            open.push_back(opened);
            all.push_back(toggled);
        }
        // The dialog is closed and events are processed, so it is shut before the next round opens
        // a new one.
        dialog->close();
        QApplication::processEvents();
    }
    bench::report("import dialog: open (build, layout, paint)", open, "100 ms", 48);
    bench::report("import dialog: 全選 and repaint", all, "16 ms", 48);

    std::vector<double> section;
    for (int i = 0; i <= rounds; ++i) {
        // A new host is made each round and destroyed at the end of the iteration with the tab it
        // owns, so every round builds the section from scratch.
        QWidget host;
        host.resize(1400, 900);
        QElapsedTimer t;
        t.start();
        auto *tab = new booking::BookingResourcesTab(&store, &host);
        tab->resize(1400, 900);
        host.show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        tab->repaint();
        const double took = t.nsecsElapsed() / 1e6;
        // Round 0 pays for cold caches and is left out of the figures.
        if (i > 0)
            section.push_back(took);
    }
    bench::report("resources section: 50 staff, layout and paint", section, "50 ms", 48);
    owner.reset();
    return bench::exitCode();
}
