// Rich-menu editor benchmark: the real rich-menu page in a 1400×900 window
// against the stand-in, with a saved group of 10 pages of 20 areas each whose
// pictures (2500×1686 JPEG) the page has downloaded and keeps. Each case is
// timed from the input event to the end of the repaint that shows it (layout
// settled, the window's pending update painted), with the UI thread's CPU
// time beside it and the paints per run counted by region, to show that the
// canvas, the side panel and the tabs are in the figure:
//   - an arrow nudge sent to the focused canvas as a key press (one area
//     selected: area editor; five: multi-selection panel) — budget median
//     8 ms, 95th percentile 16 ms;
//   - undo and redo with nothing selected (the page panel with its 20 rows);
//   - each mouse move while dragging 5 selected areas, and the drop — budget
//     60 fps (16.7 ms at the 95th percentile);
//   - a click on another page's tab — budget 30 ms; then until the page's
//     picture, decoded off the UI thread, is painted (for scale);
//   - the properties panel alone, 340 wide, as the state changes under it.
//   bench_richmenu_editor [runs]   (default 240; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/richmenu_page.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/richmenu_canvas_section.h"
#include "features/richmenu/richmenu_editor_pane.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_list.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_page_tabs.h"
#include "features/richmenu/richmenu_side_panels.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace models;
using namespace Qt::StringLiterals;
using richmenu::RichMenuCanvas;
using richmenu::RichMenuPageState;
using richmenu::RmEditorPane;
using richmenu::RmPropsPanel;

namespace {

constexpr int kPages = 10;
constexpr int kAreas = 20;

RichMenuGroup bigGroup()
{
    RichMenuGroup g;
    g.name = u"春季活動選單"_s;
    for (int p = 0; p < kPages; ++p) {
        RichMenuAreas areas;
        for (int i = 0; i < kAreas; ++i) {
            RichMenuAction a;
            a.type = i == kAreas - 1 ? u"page"_s : u"message"_s;
            a.label = u"按鈕 %1"_s.arg(i + 1);
            a.text = u"我想看第 %1 項"_s.arg(i + 1);
            if (i == kAreas - 1)
                a.page = (p + 1) % kPages;
            areas << RichMenuArea{(i % 5) * 500, (i / 5) * 420, 480, 400, a};
        }
        RichMenu::Options o;
        o.areas = areas;
        o.pageIndex = p;
        g.pages << RichMenu(u"第 %1 頁"_s.arg(p + 1), u"large"_s, o);
    }
    return g;
}

QByteArray picture(int seed)
{
    QImage img(2500, 1686, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < kAreas; ++i)
        p.fillRect((i % 5) * 500, (i / 5) * 421, 500, 421, QColor::fromHsv((seed * 37 + i * 18) % 360, 110, 210));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(90);
    p.setFont(f);
    for (int i = 0; i < kAreas; ++i)
        p.drawText(QRect((i % 5) * 500, (i / 5) * 421, 500, 421), Qt::AlignCenter, u"按鈕 %1"_s.arg(i + 1));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    return bytes;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QString loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    if (!f.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// Counts paint events by where they land: the canvas, the rest of its
// section, the side panel, the tabs, the group list, anything else.
class PaintCounter : public QObject
{
public:
    enum Region { canvas, section, panel, tabs, list, other, regions };
    QWidget *regionRoots[regions - 1] = {};
    int counts[regions] = {};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            int region = other;
            for (int r = 0; r < other; ++r)
                if (regionRoots[r] && (w == regionRoots[r] || regionRoots[r]->isAncestorOf(w))) {
                    region = r;
                    break;
                }
            ++counts[region];
            if (region == other && qEnvironmentVariableIsSet("RAVOSK_PAINTS"))
                std::printf("  paint: %s %s %s\n", w->metaObject()->className(), qPrintable(w->objectName()),
                            w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
        }
        return QObject::eventFilter(watched, event);
    }
};
PaintCounter *counter = nullptr;

// Lays out what changed and paints it, as the event loop would next; twice,
// so that what one round's layout or paint asked for is in the figure.
void settle()
{
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents();
    }
}

// Wall and UI-thread CPU time per run, and the paints inside the runs.
struct Runs
{
    std::vector<double> wall;
    std::vector<double> cpu;
    int paints[PaintCounter::regions] = {};

    QElapsedTimer t;
    double cpu0 = 0;
    int paints0[PaintCounter::regions] = {};
    void begin()
    {
        std::copy(std::begin(counter->counts), std::end(counter->counts), std::begin(paints0));
        cpu0 = threadCpuMs();
        t.start();
    }
    void end()
    {
        wall.push_back(bench::ms(t));
        cpu.push_back(threadCpuMs() - cpu0);
        for (int r = 0; r < PaintCounter::regions; ++r)
            paints[r] += counter->counts[r] - paints0[r];
    }
};

// Times one input and the repaint that shows it.
template <typename F>
void timed(Runs &runs, F input)
{
    runs.begin();
    input();
    settle();
    runs.end();
}

// Runs the event loop, sleeping between events, until done() holds; ends
// the program when ms pass first.
template <typename F>
void sleepUntil(F done, int ms)
{
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(ms);
    while (!done()) {
        if (!guard.isActive())
            bench::timedOut("the page's picture", ms);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

void header(const char *title)
{
    std::printf("\n%s\n%-38s %5s %8s %8s %8s %8s   %s\n", title, "case", "n", "median", "p95", "max", "cpu med",
                "paints/run: canvas section panel tabs list other");
}

void report(const char *what, const Runs &r, const char *budget)
{
    const double n = double(r.wall.size());
    std::printf("%-38s %5zu %8.2f %8.2f %8.2f %8.2f   %.1f %.1f %.1f %.1f %.1f %.1f   (%s)\n", what, r.wall.size(),
                at(r.wall, 0.5), at(r.wall, 0.95), at(r.wall, 1.0), at(r.cpu, 0.5), r.paints[0] / n,
                r.paints[1] / n, r.paints[2] / n, r.paints[3] / n, r.paints[4] / n, r.paints[5] / n, budget);
    // "median ≤ 8, p95 ≤ 16" holds both figures; a bare figure holds the median.
    const std::string text(budget);
    const auto after = [&](const char *key) {
        const size_t digit = text.find_first_of("0123456789", text.find(key) + std::strlen(key));
        return std::strtod(text.c_str() + digit, nullptr);
    };
    const bool median = text.find("median") != std::string::npos;
    const bool p95 = text.find("p95") != std::string::npos;
    if (median)
        bench::within(what, at(r.wall, 0.5), after("median"));
    if (p95)
        bench::within(what, at(r.wall, 0.95), after("p95"));
    if (!median && !p95) {
        if (const auto b = bench::budgetOf(budget))
            bench::within(what, at(r.wall, 0.5), *b);
    }
}

void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPointF centreOf(const RichMenuArea &a)
{
    return {a.x + a.w / 2.0, a.y + a.h / 2.0};
}

// ---- the whole editor

struct Editor
{
    pages::RichMenuPage *page = nullptr;
    RichMenuPageState *state = nullptr;
    RmEditorPane *pane = nullptr;
    RichMenuCanvas *canvas() const { return pane->canvasSection()->canvas(); }
};

// Arrow presses around a square: the areas come back every 8 presses.
void nudges(const Editor &e, const QList<int> &sel, int runs, const char *what, const char *budget)
{
    e.state->setSelection(sel);
    e.canvas()->setFocus();
    settle();
    static const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down,
                                   Qt::Key_Left,  Qt::Key_Left,  Qt::Key_Up,   Qt::Key_Up};
    Runs warm;
    for (int i = 0; i < 16; ++i)
        timed(warm, [&] { QTest::keyClick(e.canvas(), keys[i % 8]); });
    Runs r;
    const int refreshes = e.page->refreshes();
    for (int i = 0; i < runs; ++i)
        timed(r, [&] { QTest::keyClick(e.canvas(), keys[i % 8]); });
    if (e.page->refreshes() - refreshes < runs * 7 / 8)
        std::printf("warning: %d refreshes for %d nudges\n", e.page->refreshes() - refreshes, runs);
    report(what, r, budget);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(16, std::atoi(argv[1])) : 240;
    std::printf("load average at start: %s\n", qPrintable(loadAverage()));

    // The group on the Worker, with a picture for every page.
    bench::SignedInOwner signedIn;
    if (!signedIn.start())
        return 1;
    core::WorkerApi &api = *signedIn.owner.api;
    std::optional<RichMenuGroup> saved;
    bool done = false;
    api.post(u"/v1/rich-menu-groups"_s, bigGroup().toCreateJson(), nullptr, [&](const core::ApiResult<QJsonObject> &r) {
        if (r.ok())
            saved = richMenuGroupFrom(r.value());
        else
            std::fprintf(stderr, "create: %s\n", qPrintable(r.errorText()));
        done = true;
    });
    bench::waitFor([&] { return done; });
    if (!saved || saved->pages.size() != kPages || !saved->id) {
        std::fprintf(stderr, "the group was not created\n");
        return 1;
    }
    for (const RichMenu &p : saved->pages) {
        done = false;
        bool ok = false;
        const QByteArray bytes = picture(int(*p.id));
        api.putBytes(u"/v1/rich-menus/%1/image"_s.arg(*p.id), bytes, u"image/jpeg"_s, nullptr,
                     [&](const core::ApiResult<QJsonObject> &r) {
                         ok = r.ok();
                         if (!ok)
                             std::fprintf(stderr, "picture: %s\n", qPrintable(r.errorText()));
                         done = true;
                     });
        bench::waitFor([&] { return done; });
        if (!ok)
            return 1;
    }

    // The page in its window, the group open.
    QWidget window;
    window.resize(1400, 900);
    auto *col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    Editor e;
    e.page = new pages::RichMenuPage(signedIn.owner.controller.get(), &window, &api);
    col->addWidget(e.page);
    e.state = e.page->state();
    e.pane = e.page->editorPane();
    window.show();
    QApplication::setActiveWindow(&window);
    const qint64 groupId = *saved->id;
    if (!bench::waitUpTo([&] { return !e.state->loading() && !e.state->groups().isEmpty(); })) {
        std::fprintf(stderr, "the groups did not load\n");
        return 1;
    }
    done = false;
    e.state->load(groupId, false, [&](bool) { done = true; });
    bench::waitFor([&] { return done; });
    if (!e.state->group() || e.state->group()->id != groupId) {
        std::fprintf(stderr, "the group did not open\n");
        return 1;
    }
    // Every page once, so each picture is downloaded and kept.
    for (int p = kPages - 1; p >= 0; --p) {
        e.state->selectPage(p);
        bench::waitUpTo([&] { return e.state->imageLoading().isEmpty() && !e.canvas()->decoding(); });
    }
    if (e.state->imageCache().size() != kPages) {
        std::fprintf(stderr, "%lld of %d pictures cached\n", qlonglong(e.state->imageCache().size()), kPages);
        return 1;
    }
    bench::idle(300);
    std::printf("fixture: %d pages × %d areas, %lld pictures cached, window %d×%d, canvas %d×%d, side panel %d\n",
                kPages, kAreas, qlonglong(e.state->imageCache().size()), window.width(), window.height(),
                e.canvas()->width(), e.canvas()->height(), e.pane->sidePanel()->width());
    bench::reportMachineNoise();

    PaintCounter paints;
    counter = &paints;
    paints.regionRoots[PaintCounter::canvas] = e.canvas();
    paints.regionRoots[PaintCounter::section] = e.pane->canvasSection();
    paints.regionRoots[PaintCounter::panel] = e.pane->sidePanel();
    paints.regionRoots[PaintCounter::tabs] = e.pane->tabs();
    paints.regionRoots[PaintCounter::list] = e.page->layoutView()->listPane();
    app.installEventFilter(&paints);

    header("editor (1400×900 page): event to repaint, ms");

    // (a) Arrow nudges on the focused canvas.
    nudges(e, {7}, runs, "nudge, one area (area editor)", "median ≤ 8, p95 ≤ 16");
    nudges(e, {0, 3, 6, 9, 12}, runs, "nudge, five areas (multi panel)", "median ≤ 8, p95 ≤ 16");

    // Undo and redo with nothing selected: the page panel's rows follow.
    {
        e.state->setSelection({7});
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(e.canvas(), Qt::Key_Right);
        e.state->setSelection({});
        e.canvas()->setFocus();
        settle();
        Runs r;
        for (int i = 0; i < runs; ++i)
            timed(r, [&] {
                QTest::keyClick(e.canvas(), Qt::Key_Z, i % 2 ? Qt::ControlModifier | Qt::ShiftModifier
                                                             : Qt::ControlModifier);
            });
        report("undo / redo, none selected (page)", r, "median ≤ 8, p95 ≤ 16");
    }

    // (b) Dragging five selected areas.
    {
        const QList<int> five{0, 3, 6, 9, 12};
        e.state->setSelection(five);
        settle();
        RichMenuCanvas *c = e.canvas();
        Runs moves, drops;
        const int rounds = 4;
        const int perRound = std::max(30, runs / rounds * 2);
        for (int round = 0; round < rounds; ++round) {
            const RichMenuArea &grab = e.state->cur()->areas.at(6);
            const QPointF start = c->toView(centreOf(grab));
            mouse(c, QEvent::MouseButtonPress, start, Qt::LeftButton);
            settle();
            for (int i = 1; i <= perRound; ++i) {
                const QPointF p = start + QPointF(90 * std::sin(i / 15.0), 60 * std::cos(i / 11.0) - 60);
                timed(moves, [&] { mouse(c, QEvent::MouseMove, p, Qt::LeftButton); });
            }
            // Back where it started, so the next round grabs the same place.
            mouse(c, QEvent::MouseMove, start + QPointF(3, 3), Qt::LeftButton);
            timed(drops, [&] { mouse(c, QEvent::MouseButtonRelease, start + QPointF(3, 3), Qt::NoButton); });
            // Undone off the clock.
            e.state->undo();
            settle();
        }
        report("drag of five areas, per mouse move", moves, "60 fps: p95 ≤ 16.7");
        std::printf("%-38s %5s fps at the median %.0f, at the 95th percentile %.0f\n", "", "",
                    1000.0 / at(moves.wall, 0.5), 1000.0 / at(moves.wall, 0.95));
        report("drop of the drag (commit, history)", drops, "one frame: ≤ 16");
    }

    // (c) Switching pages by their tabs.
    {
        e.state->setSelection({});
        settle();
        Runs shown, pictured;
        const int switches = std::max(20, runs / 4);
        for (int i = 0; i < switches; ++i) {
            const int to = (e.state->page() + 1) % kPages;
            richmenu::RmPageTab *tab = e.pane->tabs()->tabAt(to);
            pictured.begin();
            timed(shown, [&] { QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(tab->width() / 2, tab->height() / 2)); });
            sleepUntil([&] { return !e.canvas()->decoding(); }, 5000);
            settle();
            pictured.end();
            if (e.state->page() != to)
                std::printf("warning: the click on tab %d did not switch\n", to);
        }
        report("page switch by its tab", shown, "< 30");
        report("… until its picture is painted", pictured, "for scale");
    }

    // The properties panel alone, 340 wide, as the state changes under it.
    {
        QWidget host;
        host.resize(340, 1600);
        RichMenuPageState state(nullptr, &host);
        auto *panel = new RmPropsPanel(&state, &host);
        auto *panelCol = new QVBoxLayout(&host);
        panelCol->setContentsMargins(0, 0, 0, 0);
        panelCol->addWidget(panel);
        QObject::connect(&state, &RichMenuPageState::changed, panel, [&] { panel->present(state.issues()); });
        host.show();
        state.open(bigGroup());
        panel->present(state.issues());
        QCoreApplication::processEvents();
        paints.regionRoots[PaintCounter::panel] = &host;

        header("properties panel alone (340 wide): change to repaint, ms");
        const auto change = [&](const QList<int> &sel, const char *what) {
            state.setSelection(sel);
            settle();
            Runs r;
            for (int i = 0; i < runs; ++i) {
                const int dx = i % 2 ? -1 : 1;
                const QList<int> moved = sel.isEmpty() ? QList<int>{0} : sel;
                timed(r, [&] {
                    state.updateGroup([&](const RichMenuGroup &g) {
                        QList<RichMenu> pages = g.pages;
                        RichMenuAreas areas = pages[state.page()].areas;
                        for (int k : moved)
                            areas[k].x += dx;
                        RichMenu::Changes page;
                        page.areas = areas;
                        pages[state.page()] = pages[state.page()].copyWith(page);
                        RichMenuGroup::Changes group;
                        group.pages = pages;
                        return g.copyWith(group);
                    });
                });
            }
            report(what, r, "2");
        };
        change({7}, "nudge, one area (area editor)");
        change({0, 3, 6, 9, 12}, "nudge, five areas (multi panel)");
        change({}, "area change, none selected (page)");
        Runs r;
        for (int i = 0; i < runs; ++i)
            timed(r, [&] { state.selectPage((i + 1) % kPages); });
        report("page switch (page panel)", r, "30");
    }

    std::printf("\nload average at the end: %s\n", qPrintable(loadAverage()));
    return bench::exitCode();
}
