// The Worker's report read into figures: every figure is lenient, so odd or
// hostile replies give zeros and short lists, never a crash, and the page's
// formatters stay defined at any size a reply can carry.
#include "features/reports/data/report.h"
#include "features/reports/report_data.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using models::reports::Report;

namespace {
Report read(const QByteArray &text)
{
    // Text that is not valid JSON parses to a null document whose object() is empty, so it reads
    // like a reply with no figures.
    return Report::fromJson(QJsonDocument::fromJson(text).object());
}

// A reply with `n` daily entries, services and top customers.
QByteArray longReply(int n)
{
    // One pass builds all three arrays. `sep` is empty only for k == 0, so n == 2 gives two
    // objects joined by one comma, with no leading comma.
    QByteArray daily, services, top;
    for (int k = 0; k < n; ++k) {
        const QByteArray sep = k ? "," : "";
        daily += sep + R"({"date":"2026-03-01","count":1})";
        services += sep + R"({"name":"s","count":2,"amount":3})";
        top += sep + R"({"name":"c","id":7,"visits":1,"spent":1})";
    }
    // Every daily entry carries the same date, 2026-03-01, so the list is long without spanning
    // more days.
    return R"({"bookings":{"daily":[)" + daily + R"(],"by_service":[)" + services + R"(]},)"
           R"("customers":{"top":[)" + top + "]}}";
}
} // namespace

class TestReportRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void figures_data();
    void figures();
    void longLists();
    void wideHeatmap();
    void formattersAtAnySize_data();
    void formattersAtAnySize();
};

void TestReportRecords::figures_data()
{
    // Each column names one figure of the report. QTEST in figures() compares the read value with
    // the same-named column of the current row.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("from");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("revenue");
    QTest::addColumn<int>("dailyEntries");
    QTest::addColumn<qint64>("heatTue10");
    QTest::addColumn<double>("answerRate");
    QTest::addColumn<bool>("hasFirstResponse");
    QTest::addColumn<QString>("topId");

    // The heatmap's third row, index 2, holds 4 at its eleventh entry, index 10. The answer_rate
    // 0.8 is a fraction and comes out as the percentage 80.0.
    QTest::newRow("good") << QByteArray(R"({"from":"2026-03-01","to":"2026-03-31",
        "bookings":{"total":12,"daily":[{"date":"2026-03-02","count":3}],
                    "heatmap":[[],[],[0,0,0,0,0,0,0,0,0,0,4]]},
        "revenue":{"total":1500.5},"ai":{"answer_rate":0.8},
        "inbox":{"avg_first_response_sec":90},"customers":{"top":[{"name":"王","id":42}]}})")
                          << u"2026-03-01"_s << qint64(12) << 1500.5 << 1 << qint64(4) << 80.0 << true << u"42"_s;
    // An empty object gives empty text, zero figures, no daily entries and no first-response time.
    QTest::newRow("missing everything") << QByteArray("{}") << QString() << qint64(0) << 0.0 << 0 << qint64(0)
                                        << 0.0 << false << QString();
    // Numbers sent as text are still read: "12.9" is cut to 12, " 7 " with blanks gives 7, and an
    // answer_rate of "50" is already a percentage. An id given as text is kept as it is.
    QTest::newRow("numbers as text") << QByteArray(R"({"bookings":{"total":"12.9","heatmap":[[],[],
        ["0","0","0","0","0","0","0","0","0","0","4"]]},"revenue":{"total":" 7 "},"ai":{"answer_rate":"50"},
        "customers":{"top":[{"id":"a-1"}]}})")
                                     << QString() << qint64(12) << 7.0 << 0 << qint64(4) << 50.0 << false << u"a-1"_s;
    // Every value of the wrong JSON kind reads as zero or empty. The response time sent as the
    // text "90" leaves that value unset, unlike the totals above. The top list holds no object
    // with a usable id, so topId is empty.
    QTest::newRow("wrong kinds") << QByteArray(R"({"from":5,"bookings":{"total":[1],"daily":{"date":"x"},
        "heatmap":"hot"},"revenue":"lots","ai":[],"inbox":{"avg_first_response_sec":"90"},
        "customers":{"top":[1,"two",null,{"id":true}]}})")
                                 << QString() << qint64(0) << 0.0 << 0 << qint64(0) << 0.0 << false << QString();
    // In the daily array only the object counts as an entry, even though it has no date. Heatmap
    // rows that are not arrays, and cells that are null, true or text, leave the checked cell at
    // 0.
    QTest::newRow("rows of other kinds") << QByteArray(R"({"bookings":{"daily":[1,"a",[],{"count":2}],
        "heatmap":[1,{},"x",[null,true,"y"]]}})")
                                         << QString() << qint64(0) << 0.0 << 1 << qint64(0) << 0.0 << false
                                         << QString();
    // A total of 1e300 is held at 9200000000000000000, just under the qint64 limit of
    // 9223372036854775807, and -1e300 is held at its negative. The text "1e999" overflows a double
    // and reads as 0.
    QTest::newRow("numbers past 64 bits") << QByteArray(R"({"bookings":{"total":1e300,
        "heatmap":[[],[],[0,0,0,0,0,0,0,0,0,0,-1e300]]},"revenue":{"total":"1e999"}})")
                                          << QString() << qint64(9200000000000000000) << 0.0 << 0
                                          << qint64(-9200000000000000000) << 0.0 << false << QString();
}

void TestReportRecords::figures()
{
    QFETCH(QByteArray, reply);
    const Report r = read(reply);
    QTEST(r.from, "from");
    QTEST(r.bookings.total, "total");
    QTEST(r.revenue.total, "revenue");
    QTEST(int(r.bookings.daily.size()), "dailyEntries");
    // The grid is indexed even for replies without a heatmap, so it always has these cells. Rows
    // count weekdays from Sunday at 0, which makes row 2 Tuesday.
    QTEST(r.bookings.heatmap[2][10], "heatTue10");
    QTEST(r.ai.answerRate, "answerRate");
    QTEST(r.inbox.firstResponseSeconds.has_value(), "hasFirstResponse");
    // topId is the first top customer's id text, or an empty string when the list is empty.
    QTEST(r.customers.top.isEmpty() ? QString() : r.customers.top.first().idText, "topId");
}

void TestReportRecords::longLists()
{
    // Far more entries than any range has days: all are read, and the day
    // list the chart draws still has one entry per day of the range.
    const Report r = read(longReply(50000));
    QCOMPARE(r.bookings.daily.size(), 50000);
    QCOMPARE(r.bookings.byService.size(), 50000);
    QCOMPARE(r.customers.top.size(), 50000);
    // Entries for a date already read do not add up, so 50000 entries all dated 1 March still give
    // that day a count of 1.
    const auto days = reports::days(r, QDate(2026, 3, 1), QDate(2026, 3, 31));
    QCOMPARE(days.size(), 31);
    QCOMPARE(days.first().count, 1);
}

void TestReportRecords::wideHeatmap()
{
    // Rows and hours past the week's grid are passed over.
    QByteArray row = "[";
    // Builds a grid of 100 rows with 1000 hours each, every cell holding 5.
    for (int h = 0; h < 1000; ++h)
        row += (h ? ",5" : "5");
    row += "]";
    QByteArray grid = "[";
    for (int d = 0; d < 100; ++d)
        grid += (d ? "," : "") + row;
    grid += "]";
    const Report r = read(R"({"bookings":{"heatmap":)" + grid + "}}");
    // Row 6, hour 23 is the last cell of the 7 by 24 week, and it still holds the reply's value.
    QCOMPARE(r.bookings.heatmap[6][23], qint64(5));
    // With every hour filled, the window spans the whole day from 0 to 23, and the hours past 23
    // do not stretch it.
    const reports::HourWindow window = reports::hourWindow(r.bookings.heatmap);
    QCOMPARE(window.first, 0);
    QCOMPARE(window.last, 23);
}

void TestReportRecords::formattersAtAnySize_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pct");
    QTest::addColumn<QString>("duration");

    // fmtPct takes a value already in percent, and past 64 bits it is held at 9200000000000000000.
    // The duration uses the same cap in seconds: 9200000000000000000 / 3600 is 2555555555555555.55
    // hours, and the 0.55 of an hour is 33 minutes.
    QTest::newRow("past 64 bits") << 1e300 << u"9200000000000000000%"_s << u"2555555555555555 小時 33 分"_s;
    // Values below zero and NaN both fall to zero in each formatter.
    QTest::newRow("far below zero") << -1e300 << u"0%"_s << u"0 秒"_s;
    QTest::newRow("not a number") << std::nan("") << u"0%"_s << u"0 秒"_s;
}

void TestReportRecords::formattersAtAnySize()
{
    QFETCH(double, value);
    QTEST(reports::fmtPct(value), "pct");
    QTEST(reports::fmtDuration(value), "duration");
}

// Only data and text are checked, so no widgets and no GUI application are needed.
QTEST_GUILESS_MAIN(TestReportRecords)
#include "tst_report_records.moc"
