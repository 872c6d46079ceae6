// Staff roster benchmark: a roster of 2,000 members in the page's painted
// rows, inside a scrolling body at 1200 (wide rows) and 800 (narrow rows).
// Measures the UI-thread work of a model reset with the first full paint of
// what shows, and of one switch toggle (the row replaced in place and
// repainted). Prints the cold first reset, then median and worst.
//   bench_staff [members] [rounds]   (default 2000 and 20; QT_QPA_PLATFORM=offscreen)
#include "budget.h"
#include "features/staff/data/staff_api.h"
#include "features/staff/staff_roster.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void report(const char *what, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, worst %.2f ms (budget %.0f ms, n=%zu)\n", what, ms[ms.size() / 2], ms.back(),
                budget, ms.size());
    bench::within(what, ms[ms.size() / 2], budget);
}

QList<core::StaffMember> roster(int n, int round)
{
    QList<core::StaffMember> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        core::StaffMember m;
        m.id = i + 1 + round * n;  // new ids each round: a reset, not an update
        m.name = u"員工 %1"_s.arg(i + 1);
        m.lineName = u"LINE 暱稱 %1"_s.arg(i + 1);
        m.lineUserId = u"U%1"_s.arg(i, 32, 16, QChar(u'0'));
        m.note = i % 3 == 0 ? u"週末班"_s : QString();
        m.active = i % 7 != 0;
        m.notifyAllBookings = i % 2 == 0;
        if (i % 4 == 0) {
            m.resourceId = i;
            m.resourceName = u"人員 %1"_s.arg(i);
        }
        out << m;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int members = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    for (int width : {1200, 800}) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        widgets::StaffRosterModel model;
        QSet<qint64> busy;
        auto *list = new widgets::StaffRosterList(&model, &busy, true, content);
        col->addWidget(list);
        col->addStretch(1);
        scroll.setWidget(content);
        scroll.resize(width, 860);
        scroll.show();
        QApplication::processEvents();

        std::vector<double> resets;
        std::vector<double> toggles;
        for (int r = 0; r < rounds; ++r) {
            const QList<core::StaffMember> items = roster(members, r);
            QElapsedTimer t;
            t.start();
            model.setMembers(items);
            // The layout takes the new height, then the visible part paints.
            content->layout()->activate();
            scroll.viewport()->repaint();
            resets.push_back(double(t.nsecsElapsed()) / 1e6);

            const int row = (r * 7) % 10;
            const core::StaffMember changed =
                widgets::withStaffSwitch(model.member(row), widgets::StaffSwitch::notifyHandoff,
                                         !model.member(row).notifyHandoff);
            t.restart();
            busy.insert(changed.id);
            model.replace(changed);
            list->repaint(list->geometry(row).row);
            toggles.push_back(double(t.nsecsElapsed()) / 1e6);
            busy.clear();
            QApplication::processEvents();
        }
        std::printf("width %d, %d members (%s rows, list %d px high)\n", width, members,
                    list->wide() ? "wide" : "narrow", list->height());
        // The first round also loads fonts and shapes every text once.
        std::printf("  first reset + paint (cold): %.2f ms\n", resets.front());
        resets.erase(resets.begin());
        report("  model reset + first paint", resets, 50);
        report("  switch toggle repaint", toggles, 16);
    }
    return bench::exitCode();
}
