// Business-hours benchmark, all on the UI thread and without the network:
// four rule sets, 20 special days and a year of closures for the shop and 50
// staff resources (about 2,000). Times grouping the closures with the first
// layout and paint of their card, and one held-stepper step: the buffer
// example and the week timeline taking the new value and repainting; and one
// edit in the schedule editor (a day switched off, then on again) with its
// layout and paint.
//   bench_hours [rounds]   (default 20; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/schedule_controller.h"
#include "features/booking/hours/closure_list.h"
#include "features/booking/hours/offset_timeline.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/hours/schedule_week_timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

ScheduleDraft draft(const QDateTime &today)
{
    ScheduleDraft d;
    for (int set = 0; set < 4; ++set) {
        ScheduleRuleSet s;
        if (set > 0) {
            s.validFrom = addDays(today, set * 60);
            s.validTo = addDays(today, set * 60 + 45);
        }
        for (int dow = 1; dow <= 6; ++dow)
            s.days[std::size_t(dow)] = {{600 + set * 15, 720}, {780, 1140 + set * 15}};
        d.ruleSets << s;
    }
    for (int i = 0; i < 20; ++i)
        d.overrides << ScheduleOverride{addDays(today, i * 9 + 1), i % 3 == 0, i % 3 == 0 ? QList<TimeRange>{} : QList<TimeRange>{{600, 1020}}};
    return d;
}

QList<Closure> closures(const QDateTime &today)
{
    QList<Closure> out;
    qint64 id = 1;
    // The shop: every tenth day whole, runs of three for holidays, some hours.
    for (int day = 0; day < 366; day += 3) {
        Closure c;
        c.id = id++;
        c.date = ymd(addDays(today, day));
        if (day % 2) {
            c.start = u"13:00"_s;
            c.end = u"15:00"_s;
        }
        c.note = day % 9 == 0 ? u"盤點"_s : QString();
        out << c;
    }
    // 50 staff resources, each with 36 days off in runs.
    for (qint64 r = 1; r <= 50; ++r) {
        for (int day = int(r % 7); day < 366 && out.size() < 2000; day += 10) {
            Closure c;
            c.id = id++;
            c.date = ymd(addDays(today, day));
            c.resourceId = r;
            c.note = u"休假"_s;
            out << c;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const QDateTime today = calendarDate(2026, 3, 2);
    const ScheduleDraft d = draft(today);
    const QList<Closure> list = closures(today);
    std::printf("closures: %lld, rule sets: %lld, special days: %lld\n", qlonglong(list.size()),
                qlonglong(d.ruleSets.size()), qlonglong(d.overrides.size()));

    std::vector<double> grouping;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const auto groups = booking::ClosureGroup::build(list);
        grouping.push_back(t.nsecsElapsed() / 1e6);
        if (i == 0)
            std::printf("groups: %lld\n", qlonglong(groups.size()));
    }
    bench::report("closures: grouping alone", grouping, "-", 48);
    std::vector<double> firstLayout;
    for (int i = 0; i < rounds; ++i) {
        QWidget window;
        window.resize(560, 900);
        auto *v = new QVBoxLayout(&window);
        auto *view = new booking::ClosureListView(nullptr, &window);
        view->setToday(today);
        v->addWidget(view);
        window.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        view->closures()->setClosures(list);
        window.layout()->activate();
        view->viewport()->repaint();
        firstLayout.push_back(t.nsecsElapsed() / 1e6);
    }
    // The process's first paint loads fonts and rasterises glyphs and icons
    // (about 150 ms, nearly all in the paint); a new window after it paints
    // in about 15. Reported apart so the rounds show the list's own cost.
    std::printf("closures: first paint in the process (cold caches) %7.2f ms\n", firstLayout.front());
    firstLayout.erase(firstLayout.begin());
    bench::report("closures: grouping + first layout and paint", firstLayout, "50 ms", 48);

    QWidget window;
    window.resize(900, 700);
    auto *v = new QVBoxLayout(&window);
    auto *example = new booking::OffsetTimeline(&window);
    auto *week = new booking::ScheduleWeekTimeline(&window);
    v->addWidget(example);
    v->addWidget(week);
    window.show();
    week->setInputs(d, 0, 0, list, today);
    QApplication::processEvents();
    std::vector<double> step;
    int open = 0;
    for (int i = 0; i < rounds * 5; ++i) {
        open = (open + 5) % 480;
        QElapsedTimer t;
        t.start();
        example->setExample(booking::OffsetExample::of(u"週一"_s, {600, 1140}, open, 30));
        week->setInputs(d, open, 30, list, today);
        example->repaint();
        week->repaint();
        step.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::report("stepper step: example + week timeline repaint", step, "16 ms", 48);

    core::ScheduleController controller;
    controller.update([&d](ScheduleDraft &draftInEdit) { draftInEdit = d; });
    QWidget host;
    host.resize(1200, 900);
    auto *hv = new QVBoxLayout(&host);
    auto *editor = new booking::ScheduleEditor(&controller, {}, &host);
    editor->setToday(today);
    hv->addWidget(editor);
    host.show();
    QApplication::processEvents();
    std::vector<double> edit, laidOut;
    for (int i = 0; i < rounds * 2; ++i) {
        const int dow = 1 + i % 6;
        QElapsedTimer t;
        t.start();
        editor->toggleDay(1, dow, i % 12 >= 6);
        // What the next frame does: deferred deletes, layout, then the
        // repaint of what changed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        host.layout()->activate();
        laidOut.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
        edit.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::report("schedule editor: one edit and its layout", laidOut, "-", 48);
    bench::report("schedule editor: one edit, layout and repaint", edit, "16 ms", 48);
    return bench::exitCode();
}
