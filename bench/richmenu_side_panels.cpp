// Rich-menu properties panel benchmark: a group of 10 pages with 20 areas
// each, the panel 340 wide and shown. Times one arrow nudge as the panel
// sees it (the working copy changes, the panel refreshes from the state and
// repaints) with one area selected (area editor), five (multi-selection
// panel) and none (page panel with its 20 rows, as after an undo), and a
// page switch. The widgets painted per run are counted, to show the repaint
// is in the figure.
//   bench_richmenu_side_panels [nudges]   (default 300; run with QT_QPA_PLATFORM=offscreen)
#include "models/richmenu_models.h"
#include "widgets/richmenu/richmenu_page_state.h"
#include "widgets/richmenu/richmenu_side_panels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace models;
using richmenu::RichMenuPageState;
using richmenu::RmPropsPanel;

namespace {

RichMenuGroup bigGroup()
{
    RichMenuGroup g;
    g.id = 1;
    g.name = QStringLiteral("春季活動選單");
    for (int p = 0; p < 10; ++p) {
        RichMenuAreas areas;
        for (int i = 0; i < 20; ++i) {
            RichMenuAction a;
            a.type = i == 19 ? QStringLiteral("page") : QStringLiteral("message");
            a.label = QStringLiteral("按鈕 %1").arg(i + 1);
            a.text = QStringLiteral("我想看第 %1 項").arg(i + 1);
            if (i == 19)
                a.page = (p + 1) % 10;
            areas << RichMenuArea{(i % 5) * 500, (i / 5) * 420, 480, 400, a};
        }
        RichMenu::Options o;
        o.areas = areas;
        g.pages << RichMenu(QStringLiteral("第 %1 頁").arg(p + 1), QStringLiteral("large"), o);
    }
    return g;
}

// Counts the widgets painted.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};
PaintCounter *counter = nullptr;

void report(const char *what, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s %zu runs, median %.3f ms, 95th %.3f ms, worst %.3f ms (budget %.0f ms), %.1f paints/run\n",
                what, ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), budget,
                double(counter->paints) / double(ms.size()));
    counter->paints = 0;
}

// Lays out what changed and paints it, as the event loop would next.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents();
}

// Moves the selected areas one pixel right and back, as nudges do.
std::vector<double> nudge(RichMenuPageState &state, const QList<int> &sel, int runs)
{
    state.setSelection(sel);
    QCoreApplication::sendPostedEvents();
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        const int dx = i % 2 ? -1 : 1;
        const QList<int> moved = sel.isEmpty() ? QList<int>{0} : sel;
        t.start();
        state.updateGroup([&](const RichMenuGroup &g) {
            QList<RichMenu> pages = g.pages;
            RichMenuAreas areas = pages[state.page()].areas;
            for (int k : moved)
                areas[k].x += dx;
            pages[state.page()] = pages[state.page()].copyWith({.areas = areas});
            return g.copyWith({.pages = pages});
        });
        settle();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    QWidget host;
    host.resize(340, 1600);
    RichMenuPageState state(nullptr, &host);
    auto *panel = new RmPropsPanel(&state, &host);
    auto *col = new QVBoxLayout(&host);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(panel);
    QObject::connect(&state, &RichMenuPageState::changed, panel, [&] { panel->present(state.issues()); });
    host.show();
    state.open(bigGroup());
    panel->present(state.issues());
    QCoreApplication::processEvents();
    PaintCounter paints;
    counter = &paints;
    app.installEventFilter(&paints);

    report("nudge, one area (area editor)", nudge(state, {7}, runs), 2);
    report("nudge, five areas (multi panel)", nudge(state, {0, 3, 6, 9, 12}, runs), 2);
    report("area change, none selected (page)", nudge(state, {}, runs), 2);

    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        state.selectPage((i + 1) % 10);
        settle();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("page switch (page panel)", ms, 30);
    return 0;
}
