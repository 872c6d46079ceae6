// A customer with 20,000 tags, against the stand-in: the longest stall of the
// event loop while the customer's detail opens (answer read, pane built,
// first paint), next to the same customer with three tags; then the tags
// editor alone: the record's tags set and painted, "+N" asked for the next
// batch, and one tag taken off (the tag cache told of the other 19,999).
// Budgets: a frame (16.7 ms) of the UI thread's own time for the tags' work
// (the wall clock is printed beside it); the open may stall the event loop a
// frame longer than it does with three tags.
//   bench_customer_tags [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "widgets/common/icons.h"
#include "features/customers/public/customer_detail.h"
#include "features/shared/customer_views.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr int kTags = 20000;
constexpr double kFrameMs = 16.7;

// The UI thread's own time: on a loaded machine the wall clock also counts
// the turns other programs had.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Opens the customer's detail, waits until it shows the record, painted,
// and gives the longest time the event loop did not turn meanwhile: the
// record read and the pane filled happen in one turn.
double openDetail(core::WorkspaceController *ws, core::WorkerApi *api, qint64 id)
{
    StallWatch watch;
    widgets::CustomerDetailView pane(ws, core::CustomerApi(api), id, kit::Icon::close);
    pane.resize(460, 900);
    pane.show();
    waitFor([&] { return pane.detail().has_value(); }, 60000, "the customer's record");
    QApplication::processEvents();
    pane.repaint();
    QApplication::processEvents();
    return watch.worst();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    SignedInOwner rig;
    if (!rig.start())
        return 1;
    testsupport::StandinProcess &standin = rig.standin;
    const auto found = standin.sqlText(u"SELECT id FROM customers WHERE workspace_id = 1 AND name != '' ORDER BY id LIMIT 1"_s);
    if (!found) {
        std::fprintf(stderr, "no customer to open\n");
        return 1;
    }
    const qint64 id = found->toLongLong();
    const auto setTags = [&](int n) {
        return standin.sql(u"UPDATE customers SET tags = (WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1"
                           u" FROM n WHERE i < %1) SELECT json_group_array('標籤' || i) FROM n) WHERE id = %2"_s
                               .arg(n - 1)
                               .arg(id));
    };
    reportMachineNoise();

    std::vector<double> few, many;
    for (int r = 0; r < rounds; ++r) {
        if (!setTags(3))
            return 1;
        few.push_back(openDetail(rig.owner.controller.get(), rig.owner.api.get(), id));
        if (!setTags(kTags))
            return 1;
        many.push_back(openDetail(rig.owner.controller.get(), rig.owner.api.get(), id));
    }
    std::printf("\nopening the customer's detail, longest event-loop stall:\n");
    report("with 3 tags:", few, "for scale");
    const QByteArray budget = QByteArray::number(median(few) + kFrameMs, 'f', 1) + " ms, 3 tags' + a frame";
    report("with 20,000 tags:", many, budget.constData());

    // The tags editor alone, in a pane that shows the 20,000.
    QStringList tags;
    for (int i = 0; i < kTags; ++i)
        tags << u"標籤"_s + QString::number(i);
    QWidget window;
    window.resize(440, 900);
    window.show();
    std::vector<double> set, more, remove, setCpu, moreCpu, removeCpu;
    for (int r = 0; r < rounds; ++r) {
        // A new editor each round, as a newly opened customer has.
        auto *editor = new widgets::CustomerTagsEditor(&window);
        editor->setGeometry(0, 0, 420, 900);
        editor->show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        editor->setTags(tags);
        QApplication::processEvents();
        window.repaint();
        set.push_back(ms(t));
        setCpu.push_back(threadCpuMs() - cpu);

        t.restart();
        cpu = threadCpuMs();
        editor->moreChip()->click();
        QApplication::processEvents();
        window.repaint();
        more.push_back(ms(t));
        moreCpu.push_back(threadCpuMs() - cpu);

        // What taking one off does: the cache told, the editor given the rest.
        QStringList rest = tags;
        rest.removeAt(r);
        t.restart();
        cpu = threadCpuMs();
        core::CustomerTagStore::instance().remember(rest);
        editor->setTags(rest);
        QApplication::processEvents();
        window.repaint();
        remove.push_back(ms(t));
        removeCpu.push_back(threadCpuMs() - cpu);
        delete editor;
    }
    std::printf("\nthe tags editor with %d tags, painted (wall clock, then the UI thread's own time):\n", kTags);
    report("tags set:", set, "for scale");
    report("\"+N\", the next batch:", more, "for scale");
    report("one taken off:", remove, "for scale");
    report("tags set, UI thread:", setCpu, "16.7 ms, a frame");
    report("\"+N\", the next batch, UI thread:", moreCpu, "16.7 ms, a frame");
    report("one taken off, UI thread:", removeCpu, "16.7 ms, a frame");
    return exitCode();
}
