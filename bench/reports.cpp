// Reports benchmark. First the salon's own figures: its first read (which
// makes the year of past bookings) and a year's figures computed by the
// stand-in and shown. Then a 366-day answer with a full heatmap, 40 services, 40
// staff and resources and ten top customers, answered by the stand-in as it
// is. Measures the page built from the answer (the longest stall of the UI
// thread while a load runs, which is where the sections are made), the first
// paint of the shown page after it, and the page's own daily chart over the
// year at its size in the page: its paint for a new day list and its repaint
// when the pointer moves to the next day. Prints median and worst.
//   bench_reports [rounds]   (default 30; QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/clock.h"
#include "features/reports/reports_page.h"
#include "widgets/common/date_range_picker.h"
#include "features/reports/report_chart.h"

#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>

#include <cstdio>
#include <functional>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// This thread's CPU time in ms: what the paint costs whatever the machine's load.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000 + double(ts.tv_nsec) / 1e6;
}

const QDate kEnd(2026, 3, 18);

// Counts a widget's paint events.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

QJsonObject bigReply()
{
    QJsonArray daily;
    QJsonArray dailyRevenue;
    const QDate start = kEnd.addDays(-365);
    for (QDate d = start; d <= kEnd; d = d.addDays(1)) {
        const int k = int(start.daysTo(d));
        daily.append(QJsonObject{{u"date"_s, d.toString(u"yyyy-MM-dd"_s)}, {u"count"_s, 4 + k * 7 % 19}});
        dailyRevenue.append(QJsonObject{{u"date"_s, d.toString(u"yyyy-MM-dd"_s)}, {u"amount"_s, 3000 + k * 997 % 40000}});
    }
    QJsonArray heatmap;
    for (int r = 0; r < 7; ++r) {
        QJsonArray row;
        for (int h = 0; h < 24; ++h)
            row.append(1 + (r * 24 + h) * 13 % 40);
        heatmap.append(row);
    }
    QJsonArray services;
    QJsonArray resources;
    for (int k = 0; k < 40; ++k) {
        services.append(QJsonObject{{u"name"_s, u"服務項目 %1"_s.arg(k + 1)}, {u"count"_s, 400 - k * 9},
                                    {u"amount"_s, (400 - k * 9) * 1200}});
        resources.append(QJsonObject{{u"name"_s, u"設計師 %1"_s.arg(k + 1)}, {u"count"_s, 300 - k * 7}});
    }
    QJsonArray top;
    for (int k = 0; k < 10; ++k)
        top.append(QJsonObject{{u"id"_s, k + 1}, {u"name"_s, u"顧客 %1"_s.arg(k + 1)}, {u"visits"_s, 30 - k},
                               {u"spent"_s, 90000 - k * 5000}});
    return QJsonObject{
        {u"bookings"_s,
         QJsonObject{{u"total"_s, 4200},
                     {u"by_status"_s, QJsonObject{{u"completed"_s, 3300}, {u"cancelled"_s, 380}, {u"no_show"_s, 210},
                                                  {u"confirmed"_s, 200}, {u"pending"_s, 60}, {u"expired"_s, 50}}},
                     {u"by_source"_s, QJsonObject{{u"line"_s, 2600}, {u"admin"_s, 1400}, {u"web"_s, 200}}},
                     {u"no_show_rate"_s, 0.06},
                     {u"cancel_rate"_s, 0.09},
                     {u"confirm_rate"_s, 0.72},
                     {u"daily"_s, daily},
                     {u"heatmap"_s, heatmap},
                     {u"by_service"_s, services},
                     {u"by_resource"_s, resources}}},
        {u"revenue"_s, QJsonObject{{u"total"_s, 8123456}, {u"daily"_s, dailyRevenue}}},
        {u"customers"_s, QJsonObject{{u"new"_s, 420}, {u"returning"_s, 1380}, {u"top"_s, top}}},
        {u"ai"_s, QJsonObject{{u"questions"_s, 8800}, {u"answered"_s, 6900}, {u"booking"_s, 1000}, {u"handoff"_s, 520},
                              {u"fallback"_s, 380}, {u"answer_rate"_s, 0.78}}},
        {u"inbox"_s, QJsonObject{{u"conversations"_s, 2900}, {u"messages_in"_s, 9100}, {u"closed"_s, 2000},
                                 {u"messages_out_ai"_s, 6300}, {u"messages_out_staff"_s, 2100},
                                 {u"avg_first_response_sec"_s, 612}}},
        {u"broadcasts"_s, QJsonObject{{u"count"_s, 36}, {u"recipients"_s, 15100}}},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    bench::SignedInOwner s;
    if (!s.start())
        return 1;
    bench::reportMachineNoise();

    // The salon's first read makes its year of history; then a year's figures.
    {
        core::TestClock now(QDateTime::currentDateTime());
        QElapsedTimer t;
        t.start();
        pages::ReportsPage first(s.owner.controller.get(), pages::ReportsPage::Options{&now});
        bench::waitFor([&] { return first.report().has_value() || first.error().has_value(); });
        std::printf("first read with the year of history made: %.1f ms\n", bench::ms(t));
        kit::setDateRangePickerHookForTests([](const kit::DateRangeOptions &o) {
            return std::optional<kit::DateRange>(kit::DateRange{o.last.addDays(-365), o.last});
        });
        std::vector<double> computed;
        for (int r = 0; r < 5; ++r) {
            t.restart();
            first.pick(reports::Range::custom);
            bench::waitFor([&] { return !first.loading(); });
            computed.push_back(bench::ms(t));
        }
        kit::setDateRangePickerHookForTests({});
        bench::report("a year's figures computed and shown", computed, "-");
    }

    const QByteArray reply = QJsonDocument(bigReply()).toJson(QJsonDocument::Compact);
    QString text = QString::fromUtf8(reply);
    text.replace(u"'"_s, u"''"_s);
    if (!s.standin.sql(u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) "
                       "VALUES(1, 'reports_reply', '%1', 0)"_s.arg(text)))
        return 1;
    std::printf("answer: %lld bytes\n", static_cast<long long>(reply.size()));

    core::TestClock clock(QDateTime(kEnd, QTime(10, 0)));
    pages::ReportsPage page(s.owner.controller.get(), pages::ReportsPage::Options{&clock});
    page.resize(1400, 900);
    page.show();
    bench::waitFor([&] { return page.report().has_value() && !page.loading(); });
    bench::idle(300);

    std::vector<double> built;
    std::vector<double> painted;
    for (int r = 0; r < rounds; ++r) {
        // Week and month in turn: every answer makes new sections.
        {
            bench::StallWatch watch;
            page.pick(r % 2 ? reports::Range::week : reports::Range::month);
            bench::waitFor([&] { return !page.loading(); });
            built.push_back(watch.worst());
        }
        QElapsedTimer t;
        t.start();
        page.repaint();
        painted.push_back(bench::ms(t));
        bench::idle(150);
    }
    bench::report("page built from a 366-day answer", built, "< 50 ms");
    bench::report("first paint of the shown page", painted, "-");

    // The daily chart as the page shows it: a year of days at its width in
    // the page, painted through the window as the screen gets it (the card
    // under it included), after a few warm-up paints.
    kit::setDateRangePickerHookForTests([](const kit::DateRangeOptions &) {
        return std::optional<kit::DateRange>(kit::DateRange{kEnd.addDays(-365), kEnd});
    });
    page.pick(reports::Range::custom);
    kit::setDateRangePickerHookForTests({});
    bench::waitFor([&] { return !page.loading(); });
    bench::idle(300);
    reports::DailyChart *chart = page.chart();
    const QList<reports::Day> days = chart->days();
    std::printf("daily chart: %d days, %d × %d at device pixel ratio %.1f\n", int(days.size()), chart->width(),
                chart->height(), chart->devicePixelRatioF());
    PaintCounter paints(chart);
    // Paints what update() asked for, as the event loop would.
    const auto sync = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); };
    const auto moveTo = [chart](int day) {
        const QRectF plot = reports::DailyChart::plot(chart->size());
        const QPointF at(plot.left() + (day + 0.5) * plot.width() / chart->days().size(), plot.center().y());
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    };
    const auto timed = [](const std::function<void()> &work, std::vector<double> &wall, std::vector<double> &cpu) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        work();
        cpu.push_back(cpuMs() - c0);
        wall.push_back(bench::ms(t));
    };
    std::vector<double> full, fullCpu, enter, enterCpu, hover, hoverCpu, scratch;
    QList<reports::Day> shifted = days;
    constexpr int kWarm = 3;
    for (int r = 0; r < rounds * 4 + kWarm; ++r) {
        const bool counted = r >= kWarm;
        // Another day list: everything is painted anew.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        shifted.first().count = r;
        chart->setDays(r % 2 ? days : shifted);
        const int before = paints.count;
        timed(sync, counted ? full : scratch, counted ? fullCpu : scratch);
        // The pointer comes in: every other bar dims.
        timed([&] { moveTo(r * 37 % 366); sync(); }, counted ? enter : scratch, counted ? enterCpu : scratch);
        // And moves on to the next day.
        timed([&] { moveTo((r * 37 + 1) % 366); sync(); }, counted ? hover : scratch, counted ? hoverCpu : scratch);
        if (paints.count != before + 3) {
            std::fprintf(stderr, "the chart was not painted as asked\n");
            return 1;
        }
    }
    bench::report("daily chart paint, 366 days", full, "< 8 ms");
    bench::report("  the same in CPU time", fullCpu, "< 8 ms");
    bench::report("daily chart repaint on hover", hover, "< 4 ms");
    bench::report("  the same in CPU time", hoverCpu, "< 4 ms");
    bench::report("pointer comes in (every bar dims)", enter, "-");
    bench::report("  the same in CPU time", enterCpu, "-");
    return bench::exitCode();
}
