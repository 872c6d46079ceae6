// Services benchmark against the stand-in with 500 services, each with
// variants, add-ons and pricing for 50 staff. Times the services section's
// first layout and paint once the store holds them, one scroll step of the
// card grid (move and repaint), and opening the editor on the largest
// service (built, laid out and painted to its first frame, then its lower
// sections; its own hours load afterwards), the first open in the process
// apart from the later ones.
//   bench_services [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen;
//   BENCH_EDITOR_ONLY=1 times only the editor)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "ravosk_app.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/catalogue/booking_services_tab.h"
#include "features/booking/catalogue/service_editor_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr int kServices = 500;
constexpr int kStaff = 50;
constexpr int kAddons = 30;

// The UI thread's own time, apart from what a loaded machine adds.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time and the UI thread's CPU time of one run of fn.
struct Timed {
    std::vector<double> wall, cpu;
    template <typename F>
    void run(F fn)
    {
        const double c = threadMs();
        QElapsedTimer t;
        t.start();
        fn();
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadMs() - c);
    }
    void report(const char *what, const char *budget) const
    {
        bench::report(what, wall, budget);
        std::printf("%-44s median %7.2f ms, worst %7.2f ms\n", "  of it the UI thread's CPU time:", median(cpu),
                    worst(cpu));
        std::printf("%-44s %7.2f ms, of it the UI thread's CPU time %7.2f ms\n", "  the first round:", wall.front(),
                    cpu.front());
    }
};

const QStringList kStaffNames{u"林"_s, u"陳"_s, u"王"_s, u"張"_s, u"李"_s, u"黃"_s, u"吳"_s, u"劉"_s, u"蔡"_s, u"楊"_s};
const QStringList kKinds{u"剪髮"_s, u"染髮"_s, u"燙髮"_s, u"護髮"_s, u"頭皮養護"_s, u"造型"_s, u"接髮"_s, u"諮詢"_s};

// The catalogue: 50 staff, 30 add-ons, 500 services; every tenth service
// offers every staff member with an adjustment each and many variants.
bool fill(const testsupport::StandinProcess &standin)
{
    QJsonArray resources;
    for (int i = 1; i <= kStaff; ++i)
        resources.append(QJsonObject{{u"id"_s, i},
                                     {u"name"_s, QString(kStaffNames.at(i % 10) + u"設計師 %1"_s.arg(i))},
                                     {u"type"_s, u"staff"_s},
                                     {u"description"_s, u"設計師"_s},
                                     {u"capacity"_s, 1},
                                     {u"color"_s, u"#2F6FDE"_s},
                                     {u"active"_s, true},
                                     {u"sort"_s, i * 10},
                                     {u"line_user_ids"_s, QString()}});
    QJsonArray addons;
    for (int i = 1; i <= kAddons; ++i)
        addons.append(QJsonObject{{u"id"_s, i},
                                  {u"name"_s, u"加購項目 %1"_s.arg(i)},
                                  {u"description"_s, u"加在方案之後"_s},
                                  {u"duration_min"_s, 5 * (i % 6)},
                                  {u"price"_s, 100 * i},
                                  {u"resource_ids"_s, QJsonArray()},
                                  {u"active"_s, true},
                                  {u"sort"_s, i * 10}});
    QJsonArray services;
    for (int i = 1; i <= kServices; ++i) {
        const bool big = i % 10 == 0;
        QJsonArray variants;
        for (int v = 0; v < (big ? 12 : 3); ++v)
            variants.append(QJsonObject{{u"id"_s, i * 100 + v},
                                        {u"name"_s, u"%1 分鐘"_s.arg(30 + 15 * v)},
                                        {u"duration_min"_s, 30 + 15 * v},
                                        {u"price"_s, 500 + 100 * v}});
        QJsonArray ids;
        QJsonObject adjust;
        const int staff = big ? kStaff : 5;
        for (int s = 0; s < staff; ++s) {
            const int id = (i + s) % kStaff + 1;
            ids.append(id);
            adjust.insert(QString::number(id), QJsonObject{{u"price"_s, 50 * (s % 5)}, {u"minutes"_s, 5 * (s % 3)}});
        }
        QJsonArray addonIds;
        for (int a = 0; a < (big ? kAddons : 5); ++a)
            addonIds.append((i + a) % kAddons + 1);
        services.append(QJsonObject{{u"id"_s, i},
                                    {u"name"_s, QString(kKinds.at(i % kKinds.size()) + u" %1"_s.arg(i))},
                                    {u"description"_s, u"含洗髮與造型，依髮長另計；第 %1 項服務"_s.arg(i)},
                                    {u"image_url"_s, QString()},
                                    {u"duration_min"_s, 60},
                                    {u"buffer_before"_s, 0},
                                    {u"buffer_after"_s, 10},
                                    {u"price"_s, 800},
                                    {u"price_note"_s, QString()},
                                    {u"slot_interval_min"_s, 30},
                                    {u"resource_mode"_s, u"choose"_s},
                                    {u"resource_ids"_s, ids},
                                    {u"capacity"_s, 1},
                                    {u"max_quantity"_s, 1},
                                    {u"approval"_s, i % 7 ? u"default"_s : u"manual"_s},
                                    {u"ask_note"_s, false},
                                    {u"active"_s, i % 11 != 0},
                                    {u"sort"_s, i * 10},
                                    {u"form_field_keys"_s, QJsonValue()},
                                    {u"variants"_s, variants},
                                    {u"addon_ids"_s, addonIds},
                                    {u"staff_adjust"_s, adjust}});
    }
    return putKv(standin, u"resources"_s, resources) && putKv(standin, u"addons"_s, addons)
           && putKv(standin, u"services"_s, services);
}

struct EditorTimes {
    Timed open, built, shown, painted, settled;
    // The longest turn of the event loop while the lower sections come.
    std::vector<double> longestTurn;
};

// Whether the page has been painted since it was last cleared.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

// One open of the editor to its first frame: built, shown at 1400×900 with
// its posted events, and painted once (the platform's expose may already
// have painted it). Kept out of line so a profiler can be told to count
// only it.
Q_NEVER_INLINE std::unique_ptr<booking::ServiceEditorPage> firstFrame(core::BookingData &store,
                                                                      const models::Service &service, EditorTimes &t)
{
    std::unique_ptr<booking::ServiceEditorPage> page;
    PaintSeen paint;
    t.open.run([&] {
        t.built.run([&] {
            page = std::make_unique<booking::ServiceEditorPage>(&store, service);
            page->installEventFilter(&paint);
        });
        t.shown.run([&] {
            page->resize(1400, 900);
            page->show();
            QApplication::processEvents();
        });
        t.painted.run([&] {
            if (!paint.seen)
                page->repaint();
        });
    });
    page->removeEventFilter(&paint);
    return page;
}

// Then its lower sections, made, shown and laid out in the turns of the
// event loop after the first frame.
Q_NEVER_INLINE void settle(booking::ServiceEditorPage &page, EditorTimes &t)
{
    double longest = 0;
    t.settled.run([&] {
        const auto oneTurn = [&longest] {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        };
        QElapsedTimer waited;
        waited.start();
        while (!page.settled()) {
            if (waited.elapsed() > 60000)
                bench::timedOut("the editor's lower sections", 60000);
            oneTurn();
        }
        // The turn that lays out and paints what the last one made counts too.
        oneTurn();
    });
    t.longestTurn.push_back(longest);
}

void openEditor(core::BookingData &store, const models::Service &service, EditorTimes &t)
{
    const auto page = firstFrame(store, service, t);
    settle(*page, t);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application's style, font and style sheet, as the console has them.
    applyApplicationDefaults();
    theme::AppTheme::instance()->setDark(false, false);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    SignedInOwner rig;
    if (!rig.start({}, [&] { return fill(rig.standin); }))
        return 1;
    testsupport::Member &owner = rig.owner;
    core::BookingData store(owner.controller.get(), owner.api.get());
    store.loadMeta();
    waitFor([&] { return store.loaded() && store.catalogue().addonsLoaded(); });
    if (store.services().size() != kServices) {
        std::fprintf(stderr, "the store holds %lld services\n", qint64(store.services().size()));
        return 1;
    }
    std::printf("services: %lld, staff: %lld, add-ons: %lld\n\n", qint64(store.services().size()),
                qint64(store.resources().size()), qint64(store.catalogue().addons().size()));

    const bool editorOnly = qEnvironmentVariableIsSet("BENCH_EDITOR_ONLY");
    // The shell has drawn the theme's text styles before any section opens:
    // their font faces and common glyphs are loaded then, not here.
    {
        QImage canvas(400, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        const QString sample = u"服務項目時長價格名額人員資源每時段位分鐘小時方案加選開放停用 NT$0123456789–・／"_s;
        for (int style = 0; style <= int(theme::TextStyle::labelSmall); ++style)
            for (int weight : {0, 400, 500, 600, 700}) {
                p.setFont(theme::font(theme::TextStyle(style), 0, weight));
                p.drawText(QRect(0, 0, 400, 40), Qt::AlignLeft, sample);
            }
    }
    // The section from nothing to its first painted grid.
    Timed layout;
    for (int r = 0; r < (editorOnly ? 0 : rounds); ++r) {
        std::unique_ptr<booking::BookingServicesTab> tab;
        layout.run([&] {
            tab = std::make_unique<booking::BookingServicesTab>(&store);
            tab->resize(1400, 900);
            tab->show();
            QApplication::processEvents();
            tab->repaint();
        });
    }
    if (!editorOnly)
        layout.report("services section, first layout and paint:", "50 ms");

    // One scroll step of the grid: move and repaint what shows.
    booking::BookingServicesTab tab(&store);
    tab.resize(1400, 900);
    tab.show();
    QApplication::processEvents();
    QScrollArea *scroll = nullptr;
    for (QScrollArea *a : tab.findChildren<QScrollArea *>())
        if (a->widget() && a->widget()->isAncestorOf(tab.grid()))
            scroll = a;
    Timed steps;
    if (scroll && !editorOnly) {
        QScrollBar *bar = scroll->verticalScrollBar();
        const int end = bar->maximum();
        for (int r = 0; r < rounds * 20; ++r) {
            const int value = (r * 120) % std::max(1, end);
            steps.run([&] {
                bar->setValue(value);
                scroll->viewport()->repaint();
            });
        }
        std::printf("grid height %d px\n", scroll->widget() ? scroll->widget()->height() : 0);
        steps.report("services grid, one scroll step:", "16 ms");
    }

    // The editor on the largest service.
    const models::Service *largest = &store.services().first();
    for (const models::Service &s : store.services())
        if (s.variants.size() + s.resourceIds.size() > largest->variants.size() + largest->resourceIds.size())
            largest = &s;
    // The first open in the process apart: what it loads once (fonts at new
    // sizes, styles, icons) comes on top of the later opens.
    EditorTimes first;
    openEditor(store, *largest, first);
    EditorTimes later;
    for (int r = 0; r < rounds; ++r)
        openEditor(store, *largest, later);
    std::printf("largest: %lld variants, %lld staff\n", qint64(largest->variants.size()),
                qint64(largest->resourceIds.size()));
    std::printf("service editor, the first open in the process, to its first frame: %.2f ms (budget 100 ms), of it "
                "the UI thread's CPU time %.2f ms\n",
                first.open.wall.front(), first.open.cpu.front());
    bench::within("service editor, the first open to its first frame:", first.open.wall.front(), 100);
    std::printf("  building %.2f ms, showing %.2f ms, painting %.2f ms; then the lower sections %.2f ms (CPU %.2f "
                "ms, the longest turn of the event loop %.2f ms)\n",
                first.built.wall.front(), first.shown.wall.front(), first.painted.wall.front(),
                first.settled.wall.front(), first.settled.cpu.front(), first.longestTurn.front());
    later.open.report("service editor, later opens to the first frame:", "100 ms");
    later.built.report("  of it building the page:", "-");
    later.shown.report("  of it showing it (layout, posted events):", "-");
    later.painted.report("  of it painting it:", "-");
    later.settled.report("then the lower sections shown and laid out:", "-");
    std::printf("%-44s median %7.2f ms, worst %7.2f ms\n", "  the longest turn of the event loop:",
                median(later.longestTurn), worst(later.longestTurn));
    return bench::exitCode();
}
