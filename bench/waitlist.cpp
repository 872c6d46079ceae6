// Waitlist benchmark against the stand-in: 2,000 entries over 40 days in
// every status, fetched through the store. Times the model reset with the
// first paint, each scroll step with its repaint (budget: a 16 ms frame),
// and a filter change with its repaint, at the wide and the narrow width.
//   bench_waitlist [rounds]   (default 5; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/waitlist/booking_waitlist_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using bench::ms;
using bench::report;
using bench::waitFor;

namespace {

// Each field below cycles with its own period over these entries, and the date cycles over kDays
// days starting today.
constexpr int kEntries = 2000;
constexpr int kDays = 40;

QByteArray entries()
{
    const QStringList statuses{u"waiting"_s, u"notified"_s, u"booked"_s, u"expired"_s, u"cancelled"_s};
    const QStringList names{u"陳怡安"_s, u"林思妤"_s, u"王小明"_s, u"張家瑜"_s, u"李佳蓉"_s, u"黃子軒"_s};
    const QDate first = QDate::currentDate();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray list;
    for (int i = 0; i < kEntries; ++i) {
        // Worked case i = 7: id 8, service 3, variant set (odd), no add-ons (7 % 3 ≠ 0), resource
        // set, date today + 7, status index 2, name index 1 with "7" appended, created 7 seconds
        // after a day ago.
        QJsonObject e{{u"id"_s, i + 1},
                      {u"service_id"_s, 1 + i % 5},
                      {u"service_name"_s, u"女生剪髮"_s},
                      {u"variant_name"_s, i % 2 ? u"長髮"_s : u""_s},
                      {u"addon_names"_s, i % 3 ? QJsonArray() : QJsonArray{u"深層護髮"_s, u"造型吹整"_s}},
                      {u"resource_name"_s, i % 4 ? u"林小安"_s : u""_s},
                      {u"date"_s, first.addDays(i % kDays).toString(u"yyyy-MM-dd"_s)},
                      {u"status"_s, statuses.at(i % statuses.size())},
                      {u"customer_name"_s, QString(names.at(i % names.size()) + QString::number(i))},
                      {u"display_name"_s, i % 2 ? u"LINE 暱稱"_s : u""_s},
                      {u"created_at"_s, now - 86400 + i}};
        // i % 5 == 1 picks exactly the "notified" status, so only those entries carry a
        // notification time.
        if (i % 5 == 1)
            e.insert(u"notified_at"_s, now - 3600 + i);
        list.append(e);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A non-numeric or non-positive argument gives atoi ≤ 0, which std::max lifts to one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() reports failure as a non-empty error text; empty means the process is up.
    if (const QString e = standin.start(); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return 1;
    }
    QString json = QString::fromUtf8(entries());
    // Doubling each single quote lets the JSON sit inside the single-quoted SQL literal below.
    json.replace(u"'"_s, u"''"_s);
    if (!standin.sql(u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'waitlist', '"_s + json
                     + u"', 0)"_s)) {
        std::fprintf(stderr, "could not store the entries\n");
        return 1;
    }
    testsupport::Member owner =
        testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    core::BookingData store(owner.controller.get(), owner.api.get());
    QList<models::WaitlistEntry> list;
    bool fetched = false;
    QObject context;
    // context ties the callback's lifetime; the lambda only records the list or prints the error,
    // then flags completion for waitFor.
    store.fetchWaitlist(QString(), &context, [&](const core::ApiResult<QList<models::WaitlistEntry>> &r) {
        if (r.ok())
            list = r.value();
        else
            std::fprintf(stderr, "fetch: %s\n", qPrintable(r.errorText()));
        fetched = true;
    });
    waitFor([&] { return fetched; });
    // Covers both a failed fetch and a partial one: anything other than all kEntries aborts with
    // status 1.
    if (list.size() != kEntries)
        return 1;
    std::printf("entries: %lld over %d days\n", qlonglong(list.size()), kDays);
    bench::reportMachineNoise();
    const QDateTime today = core::taipeiToday();

    // The wide and the narrow layout each get a fresh window, model and view, so nothing cached
    // carries over between widths.
    for (const int width : {1200, 560}) {
        QWidget window;
        window.resize(width, 860);
        booking::WaitlistModel model;
        booking::WaitlistView view(&model, &window);
        view.setActions(true);
        view.setGeometry(0, 0, width, 860);
        window.show();
        waitFor([&] { return view.isVisible(); });
        QApplication::processEvents();
        std::printf("-- %d wide\n", width);

        std::vector<double> bare;
        // An empty model isolates the fixed cost of painting the frame, as a baseline for the
        // timings after it.
        model.setEntries({}, u"all"_s, today);
        for (int r = 0; r < 50; ++r) {
            QElapsedTimer t;
            t.start();
            view.repaint();
            bare.push_back(ms(t));
        }
        report("repaint without rows (the frame's own cost):", bare, "-");

        std::vector<double> reset;
        for (int r = 0; r < rounds; ++r) {
            // Emptying and painting first, outside the timer, makes every timed round a full
            // change from no rows to all of them.
            model.setEntries({}, u"all"_s, today);
            view.repaint();
            QElapsedTimer t;
            t.start();
            model.setEntries(list, u"all"_s, today);
            view.repaint();
            reset.push_back(ms(t));
        }
        report("model reset and first paint:", reset, "16 ms, a frame");

        report("scroll step and repaint:", bench::scrollSteps(view, view.verticalScrollBar(), 60), "16 ms, a frame");

        std::vector<double> filters;
        for (int r = 0; r < rounds; ++r) {
            // Four filters per round, so this yields 4 × rounds samples, each measuring a full
            // reset with the new filter plus its repaint.
            for (const QString &f : {u"open"_s, u"waiting"_s, u"booked"_s, u"all"_s}) {
                QElapsedTimer t;
                t.start();
                model.setEntries(list, f, today);
                view.repaint();
                filters.push_back(ms(t));
            }
        }
        report("filter change and repaint:", filters, "16 ms, a frame");
    }
    return bench::exitCode();
}
