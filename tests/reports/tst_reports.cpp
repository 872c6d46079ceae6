// The reports page: its number and text functions, the lenient reader, the
// daily chart and the cards, and the page over real HTTP against the
// stand-in (the salon's figures, odd replies, overlapping loads, the old
// Worker, failures and the role gate).
#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/json_read.h"
#include "features/reports/reports_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "late_answer.h"
#include "user_input.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "features/dashboard/public/dashboard_layouts.h"
#include "features/reports/report_chart.h"
#include "features/reports/report_data.h"
#include "features/reports/report_heatmap.h"
#include "features/reports/report_views.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using reports::Range;

namespace {

// Upper bound, in milliseconds, for every wait on the server process or the page.
constexpr int kWaitMs = 20000;

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

reports::Report reportOf(const QByteArray &json)
{
    return reports::Report::fromJson(parse(json));
}

QJsonValue valueOf(const QString &json)
{
    // Wraps the text in an array and takes its first element, so a bare scalar such as 0.5, true
    // or "abc" comes back as a QJsonValue.
    return QJsonDocument::fromJson((u"["_s + json + u"]"_s).toUtf8()).array().at(0);
}


// Every kit text under a widget, in order.
QStringList textsUnder(const QWidget *w)
{
    QStringList out;
    // findChildren searches all descendants, so texts nested inside rows are included. Only texts
    // hidden themselves are skipped.
    for (const kit::Text *t : w->findChildren<kit::Text *>())
        if (!t->isHidden())
            out << t->text();
    return out;
}

QString cardSubtitle(const QWidget *page, const QString &title)
{
    for (const kit::SectionCard *c : page->findChildren<kit::SectionCard *>())
        if (c->header()->title() == title)
            return c->header()->subtitle();
    return u"<none>"_s;
}

const kit::SectionCard *cardTitled(const QWidget *page, const QString &title)
{
    for (const kit::SectionCard *c : page->findChildren<kit::SectionCard *>())
        if (c->header()->title() == title)
            return c;
    return nullptr;
}

} // namespace

// Checks the reports page on three levels. First, its number, date and card functions on their
// own. Second, the page against a server process started from RAVOSK_STANDIN_BIN, whose kv entries
// force replies or statuses. Third, optional screenshots. The server and the signed-in owner live
// for the whole run; the host widget lives for one test.
class TestReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void numbers_data();
    void numbers();
    void ranges_data();
    void ranges();
    void customClamp_data();
    void customClamp();
    void dayList();
    void heatmapWindowAndTies_data();
    void heatmapWindowAndTies();
    void chartAxes_data();
    void chartAxes();
    void indexAtMargins_data();
    void indexAtMargins();
    void hoverAcrossShorterList();
    void hoverPainting();
    void rankCardPastEight();
    void customersAndInbox();

    void figuresOnTheStandin();
    void salonOnTheStandin();
    void widthSteps_data();
    void widthSteps();
    void emptyAndOddReplies_data();
    void emptyAndOddReplies();
    void overlappingLoads_data();
    void overlappingLoads();
    void customPick();
    void pullReloadsRange();
    void failures_data();
    void failures();
    void roleGate_data();
    void roleGate();

    void screenshots();

private:
    // Number of report reads the server has recorded, or 0 when it has recorded none yet.
    qint64 seenCount();
    std::unique_ptr<pages::ReportsPage> openPage(core::WorkspaceController *ws, int width = 1180);
    core::ApiResult<QJsonObject> getReport(const QString &from, const QString &to);

    // Started once in initTestCase and shared by every test. Its kv table is how tests force a
    // reply or a status.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    // A fresh, shown top-level widget for each test, and the parent of every page opened.
    std::unique_ptr<QWidget> m_host;
    // Wednesday 18 March 2026, 10:00 local: month runs from the 1st, week from the 16th.
    core::TestClock m_clock{QDateTime(QDate(2026, 3, 18), QTime(10, 0))};
};

void TestReports::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start({u"--test-routes"_s});
    // start returns an error text, empty on success, which QVERIFY2 prints when the start fails.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // One owner session serves every test that does not sign in another member.
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestReports::cleanupTestCase()
{
    // Teardown runs from the widgets down: first the host, then the owner's session, then the
    // server that session talks to.
    m_host.reset();
    m_owner.reset();
    m_standin.reset();
}

void TestReports::init()
{
    m_host = std::make_unique<QWidget>();
    // A shown 1280 by 900 host lets child pages be shown and laid out at real widths.
    m_host->resize(1280, 900);
    m_host->show();
    // Clears the kv entries that force a status ('switches') or a canned reply ('reports_reply'),
    // so whatever one test set cannot change the next.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'reports_reply')"_s));
}

void TestReports::cleanup()
{
    // The picker hook may capture a finished test's locals by reference, so it is cleared after
    // each test.
    kit::setDateRangePickerHookForTests({});
    m_host.reset();
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'reports_reply')"_s));
}

qint64 TestReports::seenCount()
{
    // json_extract reads the count field of the reports_seen entry. When there is no row, the text
    // falls back to "0".
    return m_standin
        ->sqlText(u"SELECT json_extract(json, '$.count') FROM kv WHERE workspace_id = 1 AND name = 'reports_seen'"_s)
        .value_or(u"0"_s)
        .toLongLong();
}

std::unique_ptr<pages::ReportsPage> TestReports::openPage(core::WorkspaceController *ws, int width)
{
    // Options carry m_clock, so the page's ranges follow the test clock. The page is a child of
    // m_host but owned by the returned pointer, which deletes it when the test function ends,
    // before cleanup resets the host.
    auto page = std::make_unique<pages::ReportsPage>(ws, pages::ReportsPage::Options{&m_clock}, m_host.get());
    page->resize(width, 900);
    page->show();
    return page;
}

core::ApiResult<QJsonObject> TestReports::getReport(const QString &from, const QString &to)
{
    std::optional<core::ApiResult<QJsonObject>> result;
    core::WorkerApi::GetOptions o;
    o.query = {{u"from"_s, from}, {u"to"_s, to}};
    // The callback only stores the result. qWaitFor then spins the event loop until the result is
    // set or kWaitMs pass, and a timeout is returned as an OtherError.
    m_owner.api->get(u"/v1/reports"_s, o, nullptr, [&result](const core::ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kWaitMs))
        return core::OtherError{u"no answer"_s};
    return *result;
}

// ---- numbers and dates

void TestReports::numbers_data()
{
    // fn picks the function under test, input is JSON text read through valueOf, and expected is
    // the result printed as text.
    QTest::addColumn<QString>("fn");
    QTest::addColumn<QString>("input");  // JSON
    QTest::addColumn<QString>("expected");

    // percentOf treats values up to 1 as fractions, so 1 gives 100, while 50 is already a
    // percentage and stays 50. Text is read as a number, and text that is not a number gives 0.
    QTest::newRow("pct fraction") << u"pct"_s << u"0.5"_s << u"50"_s;
    QTest::newRow("pct percentage") << u"pct"_s << u"50"_s << u"50"_s;
    QTest::newRow("pct one is all") << u"pct"_s << u"1"_s << u"100"_s;
    QTest::newRow("pct zero") << u"pct"_s << u"0"_s << u"0"_s;
    QTest::newRow("pct text") << u"pct"_s << u"\"0.25\""_s << u"25"_s;
    QTest::newRow("pct not a number") << u"pct"_s << u"\"abc\""_s << u"0"_s;
    // Values below 10 keep one decimal, and from 10 on they are whole. Zero prints without a
    // decimal.
    QTest::newRow("fmtPct zero") << u"fmtPct"_s << u"0"_s << u"0%"_s;
    QTest::newRow("fmtPct small") << u"fmtPct"_s << u"0.4"_s << u"0.4%"_s;
    QTest::newRow("fmtPct one decimal") << u"fmtPct"_s << u"7.5"_s << u"7.5%"_s;
    QTest::newRow("fmtPct whole from 10") << u"fmtPct"_s << u"12.4"_s << u"12%"_s;
    // Durations under a minute are shown in seconds, and 59.6 rounds to 60 s rather than becoming
    // a minute. 150 s is 2.5 minutes, rounded up to 3. 7190 s is 1 hour 59.8 minutes; rounded,
    // that is 60 minutes, which carry into 2 hours.
    QTest::newRow("duration seconds") << u"fmtDuration"_s << u"45"_s << u"45 秒"_s;
    QTest::newRow("duration rounds to 60 s") << u"fmtDuration"_s << u"59.6"_s << u"60 秒"_s;
    QTest::newRow("duration half minute up") << u"fmtDuration"_s << u"150"_s << u"3 分鐘"_s;
    QTest::newRow("duration an hour") << u"fmtDuration"_s << u"3600"_s << u"1 小時"_s;
    QTest::newRow("duration hour and half") << u"fmtDuration"_s << u"5400"_s << u"1 小時 30 分"_s;
    QTest::newRow("duration carries 60 minutes") << u"fmtDuration"_s << u"7190"_s << u"2 小時"_s;
    // nice rounds up to 1, 2, 2.5 or 5 times a power of ten: 4 → 5, 12 → 20, 23 → 25, 2600 → 5000
    // and 0.3 → 0.5. Zero gives 1, so an axis top is never zero.
    QTest::newRow("nice 0") << u"nice"_s << u"0"_s << u"1"_s;
    QTest::newRow("nice 4") << u"nice"_s << u"4"_s << u"5"_s;
    QTest::newRow("nice 7") << u"nice"_s << u"7"_s << u"10"_s;
    QTest::newRow("nice 12") << u"nice"_s << u"12"_s << u"20"_s;
    QTest::newRow("nice 23") << u"nice"_s << u"23"_s << u"25"_s;
    QTest::newRow("nice 2600") << u"nice"_s << u"2600"_s << u"5000"_s;
    QTest::newRow("nice 0.3") << u"nice"_s << u"0.3"_s << u"0.5"_s;
    QTest::newRow("nice 120000") << u"nice"_s << u"120000"_s << u"200000"_s;
    // cutNumberOrZero drops the fraction toward zero, so -3.9 gives -3 and the text "12.7" gives
    // 12. numberOrZero keeps the fraction and reads a flag as 0.
    QTest::newRow("i of text cuts") << u"i"_s << u"\"12.7\""_s << u"12"_s;
    QTest::newRow("i of negative cuts toward zero") << u"i"_s << u"-3.9"_s << u"-3"_s;
    QTest::newRow("n of decimal text") << u"n"_s << u"\"120.5\""_s << u"120.5"_s;
    QTest::newRow("n of a flag") << u"n"_s << u"true"_s << u"0"_s;
}

void TestReports::numbers()
{
    QFETCH(QString, fn);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QJsonValue v = valueOf(input);
    QString got;
    if (fn == "pct"_L1)
        got = QString::number(models::reports::percentOf(v));
    else if (fn == "fmtPct"_L1)
        got = reports::fmtPct(v.toDouble());
    else if (fn == "fmtDuration"_L1)
        got = reports::fmtDuration(v.toDouble());
    else if (fn == "nice"_L1)
        got = QString::number(reports::nice(v.toDouble()), 'g', 12);
    else if (fn == "i"_L1)
        got = QString::number(models::read::cutNumberOrZero(v));
    else
        got = QString::number(models::read::numberOrZero(v));
    QCOMPARE(got, expected);
}

void TestReports::ranges_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");

    const QTime ten(10, 0);
    // A week starts on Monday and ends today, so on a Monday it is a single day and on a Sunday it
    // is all seven.
    QTest::newRow("week on a Monday is that day")
        << int(Range::week) << QDateTime(QDate(2026, 3, 16), ten) << QDate(2026, 3, 16) << QDate(2026, 3, 16);
    QTest::newRow("week on a Sunday is seven days")
        << int(Range::week) << QDateTime(QDate(2026, 3, 22), ten) << QDate(2026, 3, 16) << QDate(2026, 3, 22);
    QTest::newRow("month") << int(Range::month) << QDateTime(QDate(2026, 3, 18), ten) << QDate(2026, 3, 1)
                           << QDate(2026, 3, 18);
    // Last month is the whole previous calendar month. In January it reaches back into the
    // previous year, and in a leap year it ends on 29 February.
    QTest::newRow("last month in January")
        << int(Range::lastMonth) << QDateTime(QDate(2026, 1, 15), ten) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    QTest::newRow("last month ends on a leap day")
        << int(Range::lastMonth) << QDateTime(QDate(2024, 3, 10), ten) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    // Cairo moved its clocks on Friday 24 April 2026 at midnight.
    const QTimeZone cairo("Africa/Cairo");
    // Though the clocks changed inside the week, the start must still be Monday 20 April, so dates
    // are counted in calendar days. 00:30 sits just after midnight, right at the edge of a day.
    QTest::newRow("week across a daylight-saving change")
        << int(Range::week) << QDateTime(QDate(2026, 4, 26), QTime(0, 30), cairo) << QDate(2026, 4, 20)
        << QDate(2026, 4, 26);
    QTest::newRow("week across the change back")
        << int(Range::week) << QDateTime(QDate(2026, 11, 1), QTime(9, 0), cairo) << QDate(2026, 10, 26)
        << QDate(2026, 11, 1);
}

void TestReports::ranges()
{
    QFETCH(int, range);
    QFETCH(QDateTime, now);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const std::optional<reports::Dates> dates = reports::rangeFor(Range(range), now);
    // rangeFor returns an optional, and for these fixed ranges it must hold dates.
    QVERIFY(dates);
    QCOMPARE(dates->start, start);
    QCOMPARE(dates->end, end);
}

void TestReports::customClamp_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QDate>("expectedEnd");
    QTest::addColumn<QString>("days");
    // 1 January 2025 to 4 February 2026 is 400 days, counting both ends. The end is pulled back to
    // 1 January 2026, the 366th day, and the start is kept. All of 2024, a leap year, is exactly
    // 366 days and stays as it is.
    QTest::newRow("400 days held to 366") << QDate(2025, 1, 1) << QDate(2026, 2, 4) << QDate(2026, 1, 1) << u"366 天"_s;
    QTest::newRow("366 days stay") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << QDate(2024, 12, 31) << u"366 天"_s;
    QTest::newRow("one day") << QDate(2026, 3, 3) << QDate(2026, 3, 3) << QDate(2026, 3, 3) << u"1 天"_s;
}

void TestReports::customClamp()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QDate, expectedEnd);
    QFETCH(QString, days);
    const reports::Dates d = reports::clampCustom({start, end});
    QCOMPARE(d.start, start);
    QCOMPARE(d.end, expectedEnd);
    QCOMPARE(pages::ReportsPage::daysText(d), days);
}

void TestReports::dayList()
{
    // The reply mixes daily entries the reader must sort out: text and decimal counts, a date
    // before the range, the same date twice, a string, and an entry without a date. Revenue is
    // matched to days by date as well.
    const reports::Report r(reportOf(R"({
        "bookings": {"daily": [{"date": "2026-03-01", "count": "7"}, {"date": "2026-03-02", "count": 7.9},
                               {"date": "2026-02-28", "count": 50}, {"date": "2026-03-03", "count": 1},
                               {"date": "2026-03-03", "count": 4}, "junk", {"count": 9}]},
        "revenue": {"daily": [{"date": "2026-03-01", "amount": "120.5"}, {"date": "2026-03-04", "amount": 900}]}})"));
    const QList<reports::Day> days = reports::days(r, QDate(2026, 3, 1), QDate(2026, 3, 3));
    // 1 March has the count "7" and revenue 120.5. On 2 March, 7.9 is cut to 7. 3 March keeps 4
    // rather than adding the 1 before it. 28 February, 4 March, the string and the dateless entry
    // are dropped.
    const QList<reports::Day> expected{{QDate(2026, 3, 1), 7, 120.5}, {QDate(2026, 3, 2), 7, 0}, {QDate(2026, 3, 3), 4, 0}};
    QCOMPARE(days.size(), 3);
    QVERIFY(days == expected);
    // 1 and 2 March tie at 7, and the earlier day counts as the busiest.
    QCOMPARE(reports::busiestDay(days)->date, QDate(2026, 3, 1));
    // A range that ends before it starts gives no days.
    QVERIFY(reports::days(r, QDate(2026, 3, 2), QDate(2026, 3, 1)).isEmpty());
}

void TestReports::heatmapWindowAndTies_data()
{
    // heatmap is the reply's grid, and first and last bound the hour window. hottest is "weekday
    // hour value" or "none", and labels are the hour labels joined by commas.
    QTest::addColumn<QByteArray>("heatmap");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("hottest");  // "weekday hour value" or "none"
    QTest::addColumn<QString>("labels");

    // A grid with no bookings falls back to 9 to 21 and has no hottest cell. Labels are written
    // only at 9, 12, 15, 18 and 21, with blanks between.
    QTest::newRow("empty") << QByteArray("[]") << 9 << 21 << u"none"_s << u"9,,,12,,,15,,,18,,,21"_s;
    // Sunday 7:00 and Saturday 23:00.
    QTest::newRow("widened both ways")
        << QByteArray("[[0,0,0,0,0,0,0,2],[],[],[],[],[],[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]]") << 7 << 23
        << u"0 7 2"_s << u",,9,,,12,,,15,,,18,,,21,,"_s;
    // Sunday 14:00 and Tuesday 14:00 both 5: Tuesday comes first, Monday leading.
    QTest::newRow("tie across weekdays")
        << QByteArray("[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,5],[],[0,0,0,0,0,0,0,0,0,0,0,0,0,0,5]]") << 9 << 21
        << u"2 14 5"_s << u"9,,,12,,,15,,,18,,,21"_s;
    // Hours 11 and 16 tie at 3 on the same day, and the earlier hour wins.
    QTest::newRow("tie inside a day")
        << QByteArray("[[],[0,0,0,0,0,0,0,0,0,0,0,3,0,0,0,0,3]]") << 9 << 21 << u"1 11 3"_s
        << u"9,,,12,,,15,,,18,,,21"_s;
    // Rows that are not arrays still hold their place, so the third row is weekday 2, and its text
    // "4" is read as 4.
    QTest::newRow("rows that are not arrays")
        << QByteArray(R"(["x", {"a": 1}, [0,0,0,0,0,0,0,0,0,0,"4"]])") << 9 << 21 << u"2 10 4"_s
        << u"9,,,12,,,15,,,18,,,21"_s;
}

void TestReports::heatmapWindowAndTies()
{
    QFETCH(QByteArray, heatmap);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, hottest);
    QFETCH(QString, labels);
    const reports::Report r(reportOf(R"({"bookings": {"heatmap": )" + heatmap + "}}"));
    const reports::Heatmap grid = r.bookings.heatmap;
    const reports::HourWindow w = reports::hourWindow(grid);
    QCOMPARE(w.first, first);
    QCOMPARE(w.last, last);
    const std::optional<reports::Cell> hot = reports::hottestCell(grid, w);
    // weekday counts from Sunday at 0, as the rows of the reply do.
    QCOMPARE(hot ? u"%1 %2 %3"_s.arg(hot->weekday).arg(hot->hour).arg(hot->value) : u"none"_s, hottest);
    reports::HeatmapGrid view(grid);
    QCOMPARE(view.hourLabels().join(u','), labels);
}

void TestReports::chartAxes_data()
{
    // counts and revenues build one Day per entry, starting on 1 March. left and right are the
    // five labels of each axis, joined by '|'.
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QList<double>>("revenues");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // With nothing booked, the count axis still runs to 5 and the revenue axis to 1, which is nice
    // of 0. The quarter steps are rounded, so 1.25 becomes 1 and 2.5 becomes 3.
    QTest::newRow("all zero") << QList<qint64>{0, 0, 0} << QList<double>{0, 0, 0} << u"0|1|3|4|5"_s << u"0|0|1|1|1"_s;
    // 37 bookings give a top of 50, with 12.5 shown as 13 and 37.5 as 38. Revenue of 120000 gives
    // nice 200000. Amounts of ten thousand or more are written in 萬 units, with one decimal when
    // below 10 of them.
    QTest::newRow("busiest 37, revenue 120,000")
        << QList<qint64>{37, 2} << QList<double>{120000, 0} << u"0|13|25|38|50"_s << u"0|5.0萬|10萬|15萬|20萬"_s;
    // Under ten thousand, revenue labels are whole numbers with thousands separators: 2600 gives a
    // top of 5000 in steps of 1250. Three bookings also give a count top of 5.
    QTest::newRow("revenue below ten thousand")
        << QList<qint64>{3} << QList<double>{2600} << u"0|1|3|4|5"_s << u"0|1,250|2,500|3,750|5,000"_s;
}

void TestReports::chartAxes()
{
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<double>, revenues);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QList<reports::Day> days;
    for (int k = 0; k < counts.size(); ++k)
        days.append({QDate(2026, 3, 1).addDays(k), counts.at(k), revenues.at(k)});
    QCOMPARE(reports::DailyChart::countLabels(days).join(u'|'), left);
    QCOMPARE(reports::DailyChart::revenueLabels(days).join(u'|'), right);
}

void TestReports::indexAtMargins_data()
{
    // x is the pointer's position, and index is the day under it, or -1 for none.
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("index");  // -1: none
    // A 634 × 260 canvas: the plot runs from 34 to 576 (542 wide).
    QTest::newRow("left label margin") << 33.9 << 31 << -1;
    // Each of the 31 strips is 542 / 31 ≈ 17.48 wide. So 51 is still in strip 0, since (51 - 34) /
    // 17.48 ≈ 0.97, and 52 is in strip 1.
    QTest::newRow("plot's left edge") << 34.0 << 31 << 0;
    QTest::newRow("inside the first strip") << 51.0 << 31 << 0;
    QTest::newRow("second strip") << 52.0 << 31 << 1;
    // The right edge itself belongs to the last strip, 30. Half a pixel past it is margin.
    QTest::newRow("plot's right edge") << 576.0 << 31 << 30;
    QTest::newRow("right label margin") << 576.5 << 31 << -1;
    // With no days there is no index anywhere.
    QTest::newRow("no days") << 100.0 << 0 << -1;
}

void TestReports::indexAtMargins()
{
    QFETCH(double, x);
    QFETCH(int, days);
    QFETCH(int, index);
    // Only x decides the index: the top, middle and bottom rows give the same answer.
    for (const double y : {0.0, 130.0, 259.0}) {
        const std::optional<int> got = reports::DailyChart::indexAt(QPointF(x, y), QSizeF(634, 260), days);
        QCOMPARE(got.value_or(-1), index);
    }
}

void TestReports::hoverAcrossShorterList()
{
    reports::DailyChart chart;
    // A 634 by 260 chart has the same plot as in indexAtMargins, running from 34 to 576.
    chart.resize(634, 260);
    QList<reports::Day> month;
    for (int k = 0; k < 31; ++k)
        month.append({QDate(2026, 3, 1).addDays(k), k % 5, 1000.0 * k});
    chart.setDays(month);
    chart.show();
    const auto moveTo = [&chart](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
    };
    moveTo(QPointF(570, 100));
    // (570 - 34) / 17.48 ≈ 30.7, which is the last of the 31 days.
    QCOMPARE(chart.hovered().value_or(-1), 30);
    // The tooltip over the last day turns to the left of its strip.
    const QRectF tip = chart.tooltipRect(chart.size());
    QVERIFY(tip.right() <= 634);
    // The tip's right edge must stay inside the widget and left of the middle of strip 30, at 34 +
    // 30.5 × 17.48 ≈ 567.
    QVERIFY(tip.right() < 34 + 30.5 * (542.0 / 31));
    // The range changes under the pointer to a week.
    QList<reports::Day> week = month.mid(0, 7);
    chart.setDays(week);
    // Setting the shorter list drops the held day, since index 30 would lie past its seven days.
    QVERIFY(!chart.hovered());
    QImage image(chart.size(), QImage::Format_ARGB32);
    QPainter p(&image);
    // Paints once with the week, then hovers again. With 7 strips each 542 / 7 ≈ 77.4 wide, x 60
    // falls in strip 0.
    chart.paintChart(p, chart.size());
    moveTo(QPointF(60, 100));
    QCOMPARE(chart.hovered().value_or(-1), 0);
}

// Holding a day dims every other bar, however narrow the strips, and moving
// from day to day repaints all that changed: the window shows what a full
// paint of the chart would.
void TestReports::hoverPainting()
{
    reports::DailyChart chart;
    // At 1100 wide the plot runs from 34 to 1042, 1008 pixels, so 366 days give strips under 3
    // pixels wide.
    chart.resize(1100, 260);
    QList<reports::Day> year;
    for (int k = 0; k < 366; ++k)
        year.append({QDate(2025, 3, 18).addDays(k), 10, 500.0 * (k % 7)});
    chart.setDays(year);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // Every bar reaches the plot's top: a row through them between the grid
    // lines, and a row above the plot for the ground.
    constexpr int kBarRow = 150;
    constexpr int kGroundRow = 5;
    const QImage idle = chart.grab().toImage();
    // A column shows a bar when its pixel in the bar row differs from the ground seen above the
    // plot.
    const auto isBar = [](const QImage &image, int x) { return image.pixel(x, kBarRow) != image.pixel(x, kGroundRow); };
    // The plot runs from 34 to 1042: 2.75 wide strips.
    for (int held = 0; held < 366; ++held) {
        chart.setHovered(held);
        const QImage shown = chart.grab().toImage();
        const int stripLeft = int(std::floor(34 + held * 2.75));
        const int stripRight = int(std::ceil(34 + (held + 1) * 2.75));
        // Every column outside the held strip that showed a bar while idle must still differ from
        // the ground. Other bars may dim but must not vanish, whichever of the 366 days is held.
        for (int x = 34; x < 1042; ++x) {
            if ((x < stripLeft || x >= stripRight) && isBar(idle, x) && !isBar(shown, x))
                QFAIL(qPrintable(u"day %1 held: the bar at x %2 is gone"_s.arg(held).arg(x)));
        }
    }
    // Clears the held day and lets its repaint finish before the pointer moves.
    chart.setHovered(std::nullopt);
    QApplication::processEvents();

    const auto moveTo = [&chart](double x) {
        const QPointF at(x, 100);
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        QApplication::processEvents();
    };
    // grabWindow reads what the window system shows, which is built from partial updates, while
    // grab() paints the whole chart afresh. Equal images mean every changed strip was repainted.
    // Both images are converted to RGB32 so their formats match.
    const auto onScreen = [&chart] {
        return chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The moves go to a neighbouring strip ((300 - 34) / 2.75 ≈ 96.7, and 303 gives ≈ 97.8),
    // across the plot, to the last strip at 1041, to the first at 40, and back.
    for (const double x : {300.0, 303.0, 900.0, 1041.0, 40.0, 1000.0}) {
        moveTo(x);
        QVERIFY(chart.hovered());
        QCOMPARE(onScreen(), chart.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestReports::rankCardPastEight()
{
    QList<reports::Rank> items;
    // Counts run from 10 down to 0, except the fourth item, which is 40: 10 + 9 + 8 + 40 + 6 + 5 +
    // 4 + 3 + 2 + 1 + 0 = 88 over 11 items.
    for (int k = 0; k < 11; ++k)
        items.append({u"服務 %1"_s.arg(k + 1), k == 3 ? 40 : 10 - k, std::nullopt});
    std::unique_ptr<kit::SectionCard> card(reports::rankCard(u"服務項目"_s, kit::Icon::designTool, items, u"筆"_s));
    QCOMPARE(card->header()->subtitle(), u"共 11 項 · 88 筆"_s);
    const QList<QWidget *> rows = card->findChildren<QWidget *>(u"reportRankRow"_s);
    // Only eight rows are drawn, and the other three are summed up in a single line.
    QCOMPARE(rows.size(), 8);
    const auto more = card->findChild<kit::Text *>(u"reportRankMore"_s);
    QVERIFY(more);
    QCOMPARE(more->text(), u"另有 3 項"_s);
    // The bars compare with the greatest count, which is the fourth item's.
    QCOMPARE(rows.at(3)->findChild<kit::MeterBar *>()->percent(), 100.0);
    // 10 out of the greatest count, 40, is 25%.
    QCOMPARE(rows.at(0)->findChild<kit::MeterBar *>()->percent(), 25.0);
    QVERIFY(textsUnder(rows.at(0)).contains(u"10 筆"_s));

    // Resources without a name, or with an empty one, and a service whose name is a number all get
    // placeholder names. The service's amount "1500.5" rounds to a whole 1,501 in its note.
    const reports::Report missing(reportOf(R"({"bookings": {"by_resource": [{"count": 2}, {"name": "", "count": 1}],
        "by_service": [{"name": 3, "count": "2", "amount": "1500.5"}]}})"));
    QCOMPARE(reports::resourceRanks(missing).at(0).name, u"（已刪除）"_s);
    QCOMPARE(reports::resourceRanks(missing).at(1).name, u"（已刪除）"_s);
    QCOMPARE(reports::serviceRanks(missing).at(0).name, u"（已刪除的服務）"_s);
    QCOMPARE(reports::serviceRanks(missing).at(0).note.value_or(QString()), u"NT$ 1,501"_s);

    // An empty list gives no subtitle and an empty state in the card.
    std::unique_ptr<kit::SectionCard> empty(reports::rankCard(u"人員與資源"_s, kit::Icon::group, {}, u"筆"_s));
    QCOMPARE(empty->header()->subtitle(), QString());
    QCOMPARE(empty->findChild<kit::EmptyState *>()->title(), u"沒有資料"_s);
}

void TestReports::customersAndInbox()
{
    // Customers: 15 returning out of 20 is 75%, and 5 new is 25%. The AI row's share comes from 30
    // answered out of 40 questions, 75%, not from the answer_rate of 0.8.
    const reports::Report r(reportOf(R"({"customers": {"new": 5, "returning": 15},
        "ai": {"questions": 40, "answered": 30, "answer_rate": 0.8},
        "inbox": {"conversations": 12, "messages_in": "30", "closed": 4, "avg_first_response_sec": 5400,
                  "messages_out_ai": 0, "messages_out_staff": 0},
        "broadcasts": {"count": 2, "recipients": 840}})"));
    std::unique_ptr<kit::SectionCard> customers(reports::customersCard(r));
    QCOMPARE(customers->findChild<kit::Text *>(u"reportReturningShare"_s)->text(), u"75%"_s);
    const QStringList texts = textsUnder(customers.get());
    // The count and share texts appear side by side, with two leading spaces before each
    // percentage.
    QVERIFY2(texts.contains(u"15"_s) && texts.contains(u"  75%"_s) && texts.contains(u"5"_s)
                 && texts.contains(u"  25%"_s),
             qPrintable(texts.join(u'|')));
    std::unique_ptr<kit::SectionCard> ai(reports::aiCard(r));
    const auto rows = ai->findChildren<reports::MetricRow *>(u"reportAiRow"_s);
    QCOMPARE(rows.at(0)->value(), u"30（75%）"_s);
    QCOMPARE(ai->header()->subtitle(), u"顧客提問 40 則"_s);

    // With broadcasts present there are five facts. The message count "30" is read though it is
    // text, 5400 s prints as 1 hour 30 minutes, and the broadcast fact joins the count and the
    // recipients.
    QList<std::pair<QString, QString>> facts = reports::inboxFacts(r);
    QCOMPARE(facts.size(), 5);
    QCOMPARE(facts.at(1).second, u"30 則"_s);
    QCOMPARE(facts.at(3).second, u"1 小時 30 分"_s);
    QCOMPARE(facts.at(4).second, u"2 次 · 840 人"_s);
    // Numeric text counts as missing here; no broadcasts: four facts.
    const reports::Report textual(reportOf(R"({"inbox": {"avg_first_response_sec": "5400"}})"));
    facts = reports::inboxFacts(textual);
    QCOMPARE(facts.size(), 4);
    QCOMPARE(facts.at(3).second, u"—"_s);
    std::unique_ptr<kit::SectionCard> inbox(reports::inboxCard(textual));
    // With no outgoing counts, the AI and staff figures both show a dash.
    QVERIFY(textsUnder(inbox.get()).contains(u"AI —"_s));
    QVERIFY(textsUnder(inbox.get()).contains(u"真人 —"_s));

    const reports::Report none(reportOf("{}"));
    std::unique_ptr<kit::SectionCard> noCustomers(reports::customersCard(none));
    // With no customers at all, the returning share is a dash rather than 0%, since 0 of 0 has no
    // share.
    QCOMPARE(noCustomers->findChild<kit::Text *>(u"reportReturningShare"_s)->text(), u"—"_s);
}

// ---- over the stand-in

void TestReports::figuresOnTheStandin()
{
    // A week three years back, before any history: Monday 5 to Sunday 11 June 2023.
    const auto at = [](int day, int hour, int minute) {
        // Times are fixed at UTC+8, so each booking lands on a known local day and hour.
        return QDateTime(QDate(2023, 6, day), QTime(hour, minute), QTimeZone(8 * 3600)).toSecsSinceEpoch();
    };
    struct Row {
        const char *code, *name, *phone, *status, *source, *service;
        qint64 start;
        int amount;       // 0: none
        int resource;     // 0: none
        bool confirmed;
    };
    // Inside the range: the 6th (Tuesday) at 10:00, the 7th (Wednesday) at 14:00 and 14:30, the
    // 8th (Thursday) held, the 10th (Saturday) a no-show, and the 11th (Sunday) at 16:00. TR7
    // falls 35 days before 1 June, outside the range, but it makes the second customer a returning
    // one.
    const Row rows[] = {
        {"TR1", "甲", "0900-000-001", "completed", "line", "剪髮", at(6, 10, 0), 1000, 1, true},
        {"TR2", "甲", "0900-000-001", "completed", "admin", "染髮", at(7, 14, 0), 500, 2, false},
        {"TR3", "乙", "0900-000-002", "cancelled", "line", "剪髮", at(7, 14, 30), 0, 1, false},
        {"TR4", "乙", "0900-000-002", "no_show", "line", "剪髮", at(10, 10, 0), 0, 0, false},
        {"TR5", "丙", "0900-000-003", "held", "line", "剪髮", at(8, 11, 0), 0, 1, false},
        {"TR6", "乙", "0900-000-002", "completed", "admin", "燙髮", at(11, 16, 0), 700, 1, false},
        {"TR7", "乙", "0900-000-002", "completed", "admin", "剪髮", at(1, 12, 0) - 35 * 86400, 800, 1, false},
    };
    // The guard deletes the inserted rows however the test ends, including an early return after a
    // failed check.
    const auto clean = qScopeGuard([this] { m_standin->sql(u"DELETE FROM bookings WHERE code LIKE 'TR%'"_s); });
    for (const Row &r : rows)
        QVERIFY(m_standin->sql(
            u"INSERT INTO bookings(workspace_id, code, service_id, service_name, resource_id, resource_name, "
            "customer_name, phone, start_at, end_at, status, source, created_at, updated_at, amount, "
            "customer_confirmed_at) VALUES(1, '%1', 1, '%2', %3, '%4', '%5', '%6', %7, %8, '%9', '%10', %7, %7, %11, %12)"_s
                .arg(QString::fromUtf8(r.code), QString::fromUtf8(r.service),
                     r.resource ? QString::number(r.resource) : u"NULL"_s,
                     r.resource == 1 ? u"林小安"_s : (r.resource == 2 ? u"陳阿凱"_s : QString()),
                     QString::fromUtf8(r.name), QString::fromUtf8(r.phone), QString::number(r.start),
                     QString::number(r.start + 3600), QString::fromUtf8(r.status))
                .arg(QString::fromUtf8(r.source), r.amount ? QString::number(r.amount) : u"NULL"_s,
                     r.confirmed ? QString::number(r.start - 86400) : u"NULL"_s)));
    const core::ApiResult<QJsonObject> got = getReport(u"2023-06-05"_s, u"2023-06-11"_s);
    QVERIFY2(got.ok(), qPrintable(got.errorText()));
    const reports::Report r = reports::Report::fromJson(got.value());
    // The held booking is left out, leaving five bookings: three completed, one cancelled and one
    // no-show. Revenue of 2200 is 1000 + 500 + 700, the amounts of the completed ones.
    QCOMPARE(r.bookings.total, qint64(5));
    QVERIFY((r.bookings.byStatus == QMap<QString, qint64>{{u"completed"_s, 3}, {u"cancelled"_s, 1}, {u"no_show"_s, 1}}));
    QVERIFY((r.bookings.bySource == QMap<QString, qint64>{{u"line"_s, 3}, {u"admin"_s, 2}}));
    QCOMPARE(r.revenue.total, 2200.0);
    const QList<reports::Day> days = reports::days(r, QDate(2023, 6, 5), QDate(2023, 6, 11));
    QStringList counts;
    QStringList revenue;
    for (const reports::Day &d : days) {
        counts << QString::number(d.count);
        revenue << QString::number(d.revenue);
    }
    // Days run Monday to Sunday. Wednesday has two bookings, and Thursday's held booking counts as
    // 0.
    QCOMPARE(counts.join(u' '), u"0 1 2 0 0 1 1"_s);
    QCOMPARE(revenue.join(u' '), u"0 1000 500 0 0 0 700"_s);
    const reports::Heatmap heat = r.bookings.heatmap;
    // Rows are weekdays from Sunday at 0: Tuesday at 10:00, Wednesday at 14:00 holding both the
    // 14:00 and the 14:30 bookings, Saturday at 10:00 and Sunday at 16:00.
    QCOMPARE(heat[2][10], qint64(1));
    QCOMPARE(heat[3][14], qint64(2));
    QCOMPARE(heat[6][10], qint64(1));
    QCOMPARE(heat[0][16], qint64(1));
    QStringList services;
    for (const reports::Rank &rank : reports::serviceRanks(r))
        services << u"%1 %2 %3"_s.arg(rank.name).arg(rank.count).arg(rank.note.value_or(QString()));
    // The first service has three bookings (completed, cancelled and no-show), yet its note holds
    // only the completed one's 1,000.
    QCOMPARE(services, (QStringList{u"剪髮 3 NT$ 1,000"_s, u"染髮 1 NT$ 500"_s, u"燙髮 1 NT$ 700"_s}));
    QStringList resources;
    for (const reports::Rank &rank : reports::resourceRanks(r))
        resources << u"%1 %2"_s.arg(rank.name).arg(rank.count);
    // Resource 1 has three bookings once the held one is left out. The no-show, which has no
    // resource, is not ranked.
    QCOMPARE(resources, (QStringList{u"林小安 3"_s, u"陳阿凱 1"_s}));
    // There is one new customer, and one returning because of the earlier booking outside the
    // range. The customer with only a held booking is not counted.
    QCOMPARE(r.customers.fresh, qint64(1));
    QCOMPARE(r.customers.returning, qint64(1));
    const auto &top = r.customers.top;
    QCOMPARE(top.size(), 2);
    QCOMPARE(top.at(0).name, u"甲"_s);
    QCOMPARE(top.at(0).visits, qint64(2));
    QCOMPARE(top.at(0).spent, 1500.0);
    QCOMPARE(top.at(1).name, u"乙"_s);
    QCOMPARE(r.bookings.noShowRate, 25.0);
    // A cancelRate of 20 is one cancelled booking out of the five.
    QCOMPARE(r.bookings.cancelRate, 20.0);
    QCOMPARE(r.bookings.confirmRate, 50.0);
    // Three years back the made-up series has nothing to say.
    QCOMPARE(r.ai.questions, qint64(0));
    QVERIFY(!r.inbox.firstResponseSeconds);

    // Ranges the Worker refuses.
    for (const auto &[from, to] : {std::pair(u"2023-06-11"_s, u"2023-06-05"_s), std::pair(u"2023-01-01"_s, u"2024-01-02"_s),
                                   std::pair(u"2023-02-30"_s, u"2023-03-01"_s)}) {
        const core::ApiResult<QJsonObject> refused = getReport(from, to);
        QVERIFY(refused.apiException());
        QCOMPARE(refused.apiException()->status, 400);
    }
}

void TestReports::salonOnTheStandin()
{
    // The page reads at the real current time, so that last month falls inside the server's
    // history.
    m_clock.setNow(QDateTime::currentDateTime());
    auto page = openPage(m_owner.controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
    QCOMPARE(int(page->range()), int(Range::month));
    // The page opens on the month range, starting on the 1st of the current month.
    QCOMPARE(page->dates().start, QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    QCOMPARE(page->tileLabels(),
             (QStringList{u"營收"_s, u"預約數"_s, u"到店顧客"_s, u"未到率"_s, u"顧客確認會到"_s, u"AI 回答率"_s}));
    // Last month lies in the salon's year of history.
    page->pick(Range::lastMonth);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    QCOMPARE(page->view(), u"sections"_s);
    const reports::Report &r = *page->report();
    QVERIFY(r.bookings.total > 60);
    qint64 sum = 0;
    // Summing the daily list over the page's dates gives back the total, so no counted booking
    // falls outside the days.
    for (const reports::Day &d : reports::days(r, page->dates().start, page->dates().end))
        sum += d.count;
    QCOMPARE(sum, r.bookings.total);
    QVERIFY(r.bookings.byStatus.value(u"completed"_s) > 0);
    QVERIFY(r.bookings.bySource.value(u"line"_s) > 0 && r.bookings.bySource.value(u"admin"_s) > 0);
    QVERIFY(!reports::serviceRanks(r).isEmpty());
    QVERIFY(r.customers.returning > 0);
    QVERIFY(page->tile(u"預約數"_s)->value() != u"0"_s);
    // With real figures, the note line is shown.
    QVERIFY(page->noteLine()->isVisible());
}

void TestReports::widthSteps_data()
{
    // width is the width of the sections, tiles the number of tile columns, and pairs the number
    // of cards per row. 600 and 760 are the first widths of each step.
    QTest::addColumn<int>("width");  // of the sections
    QTest::addColumn<int>("tiles");  // per row
    QTest::addColumn<int>("pairs");  // cards side by side
    QTest::newRow("599") << 599 << 2 << 1;
    QTest::newRow("600") << 600 << 3 << 1;
    QTest::newRow("759") << 759 << 3 << 1;
    QTest::newRow("760") << 760 << 3 << 2;
}

void TestReports::widthSteps()
{
    QFETCH(int, width);
    QFETCH(int, tiles);
    QFETCH(int, pairs);
    // A revenue as large as a busy salon's year.
    QVERIFY(m_standin->setKv(u"reports_reply"_s, R"({"revenue": {"total": 2982450}})"));
    // The page's own margins are not known here, so it opens 100 pixels wider and is corrected
    // afterwards.
    auto page = openPage(m_owner.controller.get(), width + 100);
    QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
    const auto tileGrid = page->findChild<dashboard::RowGrid *>(u"reportsTiles"_s);
    const auto pairGrid = qobject_cast<dashboard::RowGrid *>(page->findChild<QWidget *>(u"reportsServices"_s)->parentWidget());
    QVERIFY(tileGrid && pairGrid);
    // The page's width that leaves the sections this wide.
    for (int k = 0; k < 4 && tileGrid->width() != width; ++k) {
        // Each pass resizes the page by the gap between the grid's width and the target, then
        // waits for the layout to settle. Up to four passes are allowed.
        page->resize(page->width() + width - tileGrid->width(), 900);
        QTest::qWait(20);
    }
    QCOMPARE(tileGrid->width(), width);
    QCOMPARE(pairGrid->width(), width);
    QCOMPARE(tileGrid->columns(), tiles);
    QCOMPARE(pairGrid->columns(), pairs);
    // The figure is whole in its tile, not "NT$ 2,982…".
    kit::StatTile *revenue = page->tile(u"營收"_s);
    QCOMPARE(revenue->value(), u"NT$ 2,982,450"_s);
    // isCut is false only when the value text is drawn in full. On failure, the tile's width is
    // printed.
    QVERIFY2(!revenue->valueText()->isCut(), qPrintable(QString::number(revenue->width())));
}

void TestReports::emptyAndOddReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    // The reply is served as it is through the 'reports_reply' kv entry.
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("wrong types everywhere")
        << QByteArray(R"({"bookings": "x", "revenue": [], "customers": {"new": "many", "top": {}},
                          "ai": {"answer_rate": "high"}, "inbox": 7, "broadcasts": {"count": "none"}})");
}

void TestReports::emptyAndOddReplies()
{
    QFETCH(QByteArray, reply);
    // With the clock on 18 March, the month range runs from 1 to 18 March, hence 18 chart days.
    m_clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
    QVERIFY(m_standin->setKv(u"reports_reply"_s, reply));
    auto page = openPage(m_owner.controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(page->report().has_value(), kWaitMs);
    QCOMPARE(page->view(), u"sections"_s);
    QVERIFY(!page->error());
    const QStringList values{page->tile(u"營收"_s)->value(), page->tile(u"預約數"_s)->value(),
                             page->tile(u"到店顧客"_s)->value(), page->tile(u"未到率"_s)->value(),
                             page->tile(u"顧客確認會到"_s)->value(), page->tile(u"AI 回答率"_s)->value()};
    // Every tile falls back to zero, and each rate to 0%.
    QCOMPARE(values, (QStringList{u"NT$ 0"_s, u"0"_s, u"0"_s, u"0%"_s, u"0%"_s, u"0%"_s}));
    QCOMPARE(page->trendSubtitle(), u"日均 0.0 筆 · 日均營收 NT$ 0"_s);
    QCOMPARE(page->chart()->days().size(), 18);
    // An empty grid keeps the default window of 9 to 21.
    const auto heat = page->findChild<reports::HeatmapGrid *>(u"reportHeatmap"_s);
    QCOMPARE(heat->window().first, 9);
    QCOMPARE(heat->window().last, 21);
    QVERIFY(textsUnder(page->findChild<QWidget *>(u"reportHeatmapLine"_s)).contains(u"這段期間沒有預約"_s));
    QCOMPARE(cardSubtitle(page.get(), u"預約狀況"_s), u"共 0 筆"_s);
    const QStringList status = textsUnder(cardTitled(page.get(), u"預約狀況"_s));
    // The status card lists rows with a 0 count and a dash.
    QVERIFY2(status.contains(u"預約"_s) && status.contains(u"0 筆"_s) && status.contains(u"—"_s),
             qPrintable(status.join(u'|')));
}

void TestReports::overlappingLoads_data()
{
    // slowFrom is the start date of the load answered last.
    QTest::addColumn<QString>("slowFrom");
    // Month runs from the 1st, week from Monday the 16th.
    QTest::newRow("the month answers last") << u"2026-03-01"_s;
    QTest::newRow("the week answers last") << u"2026-03-16"_s;
}

void TestReports::overlappingLoads()
{
    QFETCH(QString, slowFrom);
    m_clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
    // Two loads of one path can be held at once: the first under its method,
    // the second under the bare path.
    const QString first = u"GET /v1/reports"_s;
    const QString second = u"/v1/reports"_s;
    const bool weekLast = slowFrom == "2026-03-16"_L1;
    // When the month is the slow load, the page's very first load is held from the start.
    if (!weekLast)
        QVERIFY(m_standin->holdNext(first));
    auto page = openPage(m_owner.controller.get());
    // The second argument of answered says whether the answer was applied.
    QSignalSpy answers(page.get(), &pages::ReportsPage::answered);
    if (weekLast) {
        // A report on screen first, so the week's load dims it; then the
        // month's load and the week's are both held.
        QTRY_VERIFY_WITH_TIMEOUT(page->report().has_value(), kWaitMs);
        // The first load has answered and was applied.
        QCOMPARE(answers.size(), 1);
        QVERIFY(m_standin->holdNext(first));
        // Picking the month starts a load held under the method's route. The next load, for the
        // week, is held under the bare path.
        page->pick(Range::month);
        QVERIFY(testsupport::answerHeld(*m_standin, first));
        QVERIFY(m_standin->holdNext(second));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(page->loading(), kWaitMs);
        QVERIFY(testsupport::answerHeld(*m_standin, first));
    }
    page->pick(Range::week);
    // The dates change at the pick, before any answer arrives.
    QVERIFY((page->dates() == reports::Dates{QDate(2026, 3, 16), QDate(2026, 3, 18)}));
    if (weekLast) {
        QVERIFY(testsupport::answerHeld(*m_standin, second));
        // The month's answer, older, comes first and is dropped (the week's
        // still held, so no waiting for every exchange to end).
        QVERIFY(m_standin->release(first));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, kWaitMs);
        QCOMPARE(answers.last().at(1).toBool(), false);
        // The week's answer is still out, so the page stays loading.
        QVERIFY(page->loading());
        QVERIFY(testsupport::releaseLateAnswer(*m_standin, second, first));
        // The week's answer is the third one, and it is applied.
        QCOMPARE(answers.size(), 3);
    } else {
        // The week's answer lands; the month's, released after it, is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() == 1, kWaitMs);
        QVERIFY(testsupport::releaseLateAnswer(*m_standin, first));
        QCOMPARE(answers.size(), 2);
    }
    QVERIFY(!page->loading());
    // Either way, the week is what is shown: 16 to 18 March, three chart days, at full opacity.
    QCOMPARE(page->report()->from, u"2026-03-16"_s);
    QCOMPARE(page->chart()->days().size(), 3);
    QCOMPARE(int(page->range()), int(Range::week));
    // The last answer applied only when it was the newest.
    QCOMPARE(answers.last().at(1).toBool(), weekLast);
    QCOMPARE(page->contentOpacity(), 1.0);
}

void TestReports::customPick()
{
    m_clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
    auto page = openPage(m_owner.controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(page->report().has_value(), kWaitMs);
    // asked records what the page passed to the picker. answer is what the hook returns, and
    // nullopt acts as a cancel.
    std::optional<kit::DateRangeOptions> asked;
    std::optional<kit::DateRange> answer;
    kit::setDateRangePickerHookForTests([&](const kit::DateRangeOptions &o) -> std::optional<kit::DateRange> {
        asked = o;
        return answer;
    });
    // Cancelling keeps range and dates.
    page->pick(Range::custom);
    QVERIFY(asked);
    QCOMPARE(asked->help, u"選擇報表區間（最多 366 天）"_s);
    QCOMPARE(asked->maxDays, 366);
    // The picker allows dates from 2023-01-01 to today by the clock, and opens on the current
    // month's dates.
    QCOMPARE(asked->first, QDate(2023, 1, 1));
    QCOMPARE(asked->last, QDate(2026, 3, 18));
    QVERIFY((asked->initial == kit::DateRange{QDate(2026, 3, 1), QDate(2026, 3, 18)}));
    QCOMPARE(int(page->range()), int(Range::month));
    // After a cancel, the range control goes back to the month.
    QCOMPARE(page->rangeControl()->current(), u"month"_s);
    QVERIFY(!page->loading());
    // 400 days come back as 366, both ends included.
    answer = kit::DateRange{QDate(2025, 1, 1), QDate(2026, 2, 4)};
    // The range button opens the picker again, which now answers with 400 days.
    QTest::mouseClick(page->rangeButton(), Qt::LeftButton);
    QCOMPARE(int(page->range()), int(Range::custom));
    QVERIFY((page->dates() == reports::Dates{QDate(2025, 1, 1), QDate(2026, 1, 1)}));
    QCOMPARE(page->rangeButton()->text(), u"2025/1/1 – 2026/1/1  366 天"_s);
    // Cut, and said so.
    QCOMPARE(kit::floatingNoticeText(page.get()), u"報表區間最多 366 天，已改為 2025/1/1 – 2026/1/1"_s);
    // While loading, refresh is disabled and the content is dimmed.
    QVERIFY(page->loading());
    QVERIFY(!page->refreshButton()->isEnabled());
    QCOMPARE(page->contentOpacity(), pages::ReportsPage::kDimmed);
    // The old report is laid onto the new dates until the answer comes.
    QCOMPARE(page->chart()->days().size(), 366);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    QCOMPARE(page->report()->to, u"2026-01-01"_s);
}

// A pull at the top reads the chosen range once more; pulls while it runs
// send nothing, and the indicator goes when the answer is in.
void TestReports::pullReloadsRange()
{
    m_clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
    auto page = openPage(m_owner.controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(page->report().has_value(), kWaitMs);
    // Moves to the week first, so the pull must reload the week rather than the page's default
    // month.
    page->pick(Range::week);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    kit::PageBody *body = page->body();
    QVERIFY(body->canRefresh());
    // New figures meanwhile, answered after a while.
    QVERIFY(m_standin->setKv(u"reports_reply"_s, R"({"from": "pulled", "bookings": {"total": 98765}})"));
    const QString route = u"GET /v1/reports"_s;
    QVERIFY(m_standin->holdNext(route));
    const qint64 seen = seenCount();
    // generation grows by one for each load started, so it counts the loads the pulls set off.
    const int generation = page->generation();
    // A drag three times the threshold goes well past what a pull needs.
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(page->generation(), generation + 1);
    QVERIFY(page->loading());
    QVERIFY(body->refreshing());
    QVERIFY(body->refreshIndicator()->isVisible());
    QCOMPARE(page->contentOpacity(), pages::ReportsPage::kDimmed);
    // Pulled again while the answer is held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    // A second pull while loading starts nothing, so the generation is unchanged.
    QCOMPARE(page->generation(), generation + 1);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!page->loading());
    QVERIFY(!body->refreshing());
    // Exactly one read reached the server for both pulls.
    QCOMPARE(seenCount(), seen + 1);
    QCOMPARE(int(page->range()), int(Range::week));
    QVERIFY((page->dates() == reports::Dates{QDate(2026, 3, 16), QDate(2026, 3, 18)}));
    QCOMPARE(page->report()->from, u"pulled"_s);
    // The total is written with a thousands separator.
    QCOMPARE(page->tile(u"預約數"_s)->value(), u"98,765"_s);
    // The indicator may leave after the answer arrives, so the test waits for it.
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
}

void TestReports::failures_data()
{
    // The 'switches' entry makes the server answer report reads with this status. view and message
    // are what the page must then show.
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("message");
    // A 404 counts as an old Worker, and the owner and the manager get different advice.
    QTest::newRow("old Worker, owner") << u"owner@example.com"_s << 404 << u"oldWorker"_s
                                       << u"營運報表需要雲端客服 0.5 以上，請到「設定 › 雲端客服」更新。"_s;
    QTest::newRow("old Worker, manager") << u"manager@example.com"_s << 404 << u"oldWorker"_s
                                         << u"營運報表需要雲端客服 0.5 以上，請通知店主更新。"_s;
    QTest::newRow("server error") << u"owner@example.com"_s << 500 << u"error"_s << u"伺服器發生錯誤"_s;
    // A 403 shows the forbidden view, which has no message.
    QTest::newRow("refused") << u"manager@example.com"_s << 403 << u"forbidden"_s << QString();
}

void TestReports::failures()
{
    QFETCH(QString, email);
    QFETCH(int, status);
    QFETCH(QString, view);
    QFETCH(QString, message);
    // Owner rows reuse m_owner, marked by an empty Member. Other rows sign in their own member,
    // which the guard resets however the test ends.
    testsupport::Member member =
        email == "owner@example.com"_L1
            ? testsupport::Member{}
            : testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    const auto done = qScopeGuard([&member] { member.reset(); });
    core::WorkspaceController *ws = member.controller ? member.controller.get() : m_owner.controller.get();
    QVERIFY(m_standin->setKv(u"switches"_s, u"{\"reports\": %1}"_s.arg(status).toUtf8()));
    auto page = openPage(ws);
    QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWaitMs);
    QCOMPARE(page->view(), view);
    if (view == "forbidden"_L1) {
        QVERIFY(!page->body()->isVisible());
        QCOMPARE(page->findChild<kit::ForbiddenState *>()->title(), u"你的帳號沒有這個權限"_s);
        return;
    }
    // For the other views, the state is a Callout, the page's controls stay usable, and the note
    // line is hidden.
    const auto callout = qobject_cast<kit::Callout *>(page->stateView());
    QVERIFY(callout);
    QCOMPARE(callout->message(), message);
    QVERIFY(page->refreshButton()->isEnabled());
    QVERIFY(page->rangeControl()->isVisible());
    QVERIFY(page->noteLine()->isHidden());
    const auto retry = page->findChild<kit::Button *>(u"reportsRetry"_s);
    // Only the server error offers a retry.
    QCOMPARE(retry != nullptr, view == "error"_L1);
    if (retry) {
        // The retry reads again; the figures come once the Worker answers.
        QVERIFY(m_standin->removeKv(u"switches"_s));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
        QVERIFY(!page->error());
    }
}

void TestReports::roleGate_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("allowed");
    // A manager may read reports; the front desk may not.
    QTest::newRow("manager") << u"manager@example.com"_s << true;
    QTest::newRow("front desk") << u"frontdesk@example.com"_s << false;
}

void TestReports::roleGate()
{
    QFETCH(QString, email);
    QFETCH(bool, allowed);
    testsupport::Member member = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    const auto done = qScopeGuard([&member] { member.reset(); });
    // The read count before opening shows whether the page asked the server.
    const qint64 before = seenCount();
    auto page = openPage(member.controller.get());
    if (allowed) {
        QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
        // Allowed: exactly one read reached the server.
        QCOMPARE(seenCount(), before + 1);
        return;
    }
    // Refused: the page shows the forbidden state at once, without waiting.
    QCOMPARE(page->view(), u"forbidden"_s);
    const auto state = page->findChild<kit::ForbiddenState *>();
    QVERIFY(state && state->isVisible());
    QVERIFY(textsUnder(state).contains(u"營運報表只有店主與店長可以查看。"_s));
    // Neither load() nor a range pick may send a read for a role without access.
    page->load();
    page->pick(Range::week);
    // Time for a request that should not come.
    QTest::qWait(300);
    QCOMPARE(seenCount(), before);
    // No page body is built at all.
    QVERIFY(!page->body());
}

// ---- screenshots

void TestReports::screenshots()
{
    // Screenshots are written only when RAVOSK_SHOTS_DIR names a folder.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Whatever happens, the light theme is put back afterwards.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // Real time is used so that the month holds the server's history.
    m_clock.setNow(QDateTime::currentDateTime());
    const auto shoot = [&](pages::ReportsPage *page, const QString &name) {
        // Lets pending paints and animations settle before grabbing.
        QApplication::processEvents();
        QTest::qWait(200);
        page->grab().save(dir + u"/reports_"_s + name + u".png"_s);
    };
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // 759 and 599 sit just under the steps at 760 and 600 found in widthSteps. They show one
        // card per row and two tiles per row.
        for (const int width : {1180, 759, 599}) {
            const QString tag = tone + u"_"_s + QString::number(width);
            {
                auto page = openPage(m_owner.controller.get(), width);
                page->resize(width, 3600);
                QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
                QTest::qWait(150);
                // Holds the last day so its tooltip appears in the shot.
                page->chart()->setHovered(int(page->chart()->days().size()) - 1);
                shoot(page.get(), u"month_"_s + tag);
                // The hook answers with the 366 days that end on the picker's last date.
                kit::setDateRangePickerHookForTests([](const kit::DateRangeOptions &o) {
                    return std::optional<kit::DateRange>(kit::DateRange{o.last.addDays(-365), o.last});
                });
                page->pick(Range::custom);
                QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
                QTest::qWait(150);
                page->chart()->setHovered(200);
                shoot(page.get(), u"year_"_s + tag);
                kit::setDateRangePickerHookForTests({});
            }
            // The empty and failure shots are taken only at 1180 and 599.
            if (width != 759) {
                QVERIFY(m_standin->setKv(u"reports_reply"_s, "{}"));
                auto page = openPage(m_owner.controller.get(), width);
                page->resize(width, 2600);
                QTRY_VERIFY_WITH_TIMEOUT(page->view() == "sections"_L1, kWaitMs);
                shoot(page.get(), u"empty_"_s + tag);
                QVERIFY(m_standin->removeKv(u"reports_reply"_s));
                // One shot each for an old Worker (404), a server error (500) and a refused read
                // (403).
                for (const int status : {404, 500, 403}) {
                    QVERIFY(m_standin->setKv(u"switches"_s, u"{\"reports\": %1}"_s.arg(status).toUtf8()));
                    auto failed = openPage(m_owner.controller.get(), width);
                    failed->resize(width, 700);
                    QTRY_VERIFY_WITH_TIMEOUT(failed->error().has_value(), kWaitMs);
                    shoot(failed.get(), u"status%1_"_s.arg(status) + tag);
                }
                QVERIFY(m_standin->removeKv(u"switches"_s));
            }
        }
    }
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
