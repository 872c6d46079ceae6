// The AI formatters: times, relative times, neurons, dollars, percentages
// and the reset texts in Taipei time, with a clock that only moves when told.
#include "features/ai/public/ai_format.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace widgets;

namespace {

// 2025-03-02 12:00:00 UTC.
constexpr qint64 kNoon = 1740916800;

// Returns a test clock frozen at the given Unix second, so every relative text in these cases is
// measured from kNoon and not from the real time.
core::TestClock clockAt(qint64 unixSeconds)
{
    // The instant is built in UTC, so it is exactly the given seconds; the zone the texts are
    // shown in comes from TZ, not from this clock.
    return core::TestClock(QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
}

} // namespace

class TestAiFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fmtUnix_data();
    void fmtUnix();
    void fmtAgo_data();
    void fmtAgo();
    void fmtNeurons_data();
    void fmtNeurons();
    void fmtUsd_data();
    void fmtUsd();
    void fmtPercent_data();
    void fmtPercent();
    void resetTexts_data();
    void resetTexts();
};

// Runs once before every case; the expected strings of fmtUnix and fmtAgo are written for local
// time eight hours ahead of UTC.
void TestAiFormat::initTestCase()
{
    // Local time of these tests: UTC + 8 (POSIX spells it "-8").
    qputenv("TZ", "XST-8");
    // tzset makes the C library read TZ again; without it the new zone may not reach local-time
    // conversions made in this process.
    tzset();
}

void TestAiFormat::fmtUnix_data()
{
    QTest::addColumn<std::optional<qint64>>("seconds");
    QTest::addColumn<QString>("expected");
    // None, zero and negative rows all give the dash, so any second that is not positive is
    // treated as unknown.
    QTest::newRow("none") << std::optional<qint64>() << u"—"_s;
    QTest::newRow("zero") << std::optional<qint64>(0) << u"—"_s;
    QTest::newRow("negative") << std::optional<qint64>(-5) << u"—"_s;
    QTest::newRow("noon utc") << std::optional<qint64>(kNoon) << u"2025/03/02 20:00"_s;
    // Four hours and five minutes past noon UTC is 16:05 UTC, which is 00:05 the next day at
    // UTC+8, so the date follows local time.
    QTest::newRow("next local day") << std::optional<qint64>(kNoon + 4 * 3600 + 5 * 60) << u"2025/03/03 00:05"_s;
}

void TestAiFormat::fmtUnix()
{
    QFETCH(std::optional<qint64>, seconds);
    QFETCH(QString, expected);
    QCOMPARE(widgets::fmtUnix(seconds), expected);
}

void TestAiFormat::fmtAgo_data()
{
    QTest::addColumn<std::optional<qint64>>("seconds");
    QTest::addColumn<QString>("expected");
    // ago(s) is the instant s seconds before the frozen clock; a negative s lands in the future,
    // as in the "future" row.
    const auto ago = [](qint64 s) { return std::optional<qint64>(kNoon - s); };
    QTest::newRow("none") << std::optional<qint64>() << u"—"_s;
    QTest::newRow("zero") << std::optional<qint64>(0) << u"—"_s;
    QTest::newRow("negative") << std::optional<qint64>(-1) << u"—"_s;
    // Each unit rounds down: 59 s is still "just now", 3599 s is 59 minutes rather than an hour,
    // 86399 s is 23 hours; a future instant also reads as just now.
    QTest::newRow("future") << ago(-300) << u"剛剛"_s;
    QTest::newRow("59 s") << ago(59) << u"剛剛"_s;
    QTest::newRow("60 s") << ago(60) << u"1 分鐘前"_s;
    QTest::newRow("59 min 59 s") << ago(3599) << u"59 分鐘前"_s;
    QTest::newRow("1 h") << ago(3600) << u"1 小時前"_s;
    QTest::newRow("23 h 59 min") << ago(86399) << u"23 小時前"_s;
    QTest::newRow("24 h") << ago(86400) << u"1 天前"_s;
    QTest::newRow("6 d 23 h") << ago(6 * 86400 + 23 * 3600) << u"6 天前"_s;
    // From seven days on, a date replaces the count: 7 days before kNoon is 2025-02-23 12:00 UTC,
    // 20:00 local, the same date.
    QTest::newRow("7 d") << ago(7 * 86400) << u"2025/02/23"_s;
    // 2025-02-20 20:00 UTC is already the 21st in local time.
    QTest::newRow("local date") << ago(9 * 86400 + 16 * 3600) << u"2025/02/21"_s;
}

void TestAiFormat::fmtAgo()
{
    QFETCH(std::optional<qint64>, seconds);
    QFETCH(QString, expected);
    // A fresh clock per row, always at kNoon, so rows do not depend on each other or on the run
    // time.
    const core::TestClock clock = clockAt(kNoon);
    QCOMPARE(widgets::fmtAgo(seconds, clock), expected);
}

void TestAiFormat::fmtNeurons_data()
{
    QTest::addColumn<double>("neurons");
    QTest::addColumn<QString>("expected");
    // Below 100 one decimal is kept and a zero decimal dropped (12.0 gives 12, 0.04 gives 0); from
    // 100 the value is rounded to a whole number, half up (100.5 gives 101), with thousands
    // separators.
    QTest::newRow("0") << 0.0 << u"0"_s;
    QTest::newRow("12.5") << 12.5 << u"12.5"_s;
    QTest::newRow("12.0") << 12.0 << u"12"_s;
    QTest::newRow("99.4") << 99.4 << u"99.4"_s;
    QTest::newRow("0.04") << 0.04 << u"0"_s;
    QTest::newRow("12.34") << 12.34 << u"12.3"_s;
    QTest::newRow("100.4") << 100.4 << u"100"_s;
    QTest::newRow("100.5") << 100.5 << u"101"_s;
    QTest::newRow("1234.56") << 1234.56 << u"1,235"_s;
    QTest::newRow("10000") << 10000.0 << u"10,000"_s;
    QTest::newRow("1234567") << 1234567.0 << u"1,234,567"_s;
}

void TestAiFormat::fmtNeurons()
{
    QFETCH(double, neurons);
    QFETCH(QString, expected);
    QCOMPARE(widgets::fmtNeurons(neurons), expected);
}

void TestAiFormat::fmtUsd_data()
{
    QTest::addColumn<double>("usd");
    QTest::addColumn<QString>("expected");
    // Decimals grow as the amount shrinks: under 0.01 four (0.009 gives 0.0090), under 1 three
    // (0.5 gives 0.500), from 1 two with separators; zero shows none.
    QTest::newRow("zero") << 0.0 << u"US$ 0"_s;
    QTest::newRow("0.009") << 0.009 << u"US$ 0.0090"_s;
    QTest::newRow("0.0001234") << 0.0001234 << u"US$ 0.0001"_s;
    QTest::newRow("0.01") << 0.01 << u"US$ 0.010"_s;
    QTest::newRow("0.5") << 0.5 << u"US$ 0.500"_s;
    QTest::newRow("1") << 1.0 << u"US$ 1.00"_s;
    QTest::newRow("1234.5") << 1234.5 << u"US$ 1,234.50"_s;
}

void TestAiFormat::fmtUsd()
{
    QFETCH(double, usd);
    QFETCH(QString, expected);
    QCOMPARE(widgets::fmtUsd(usd), expected);
}

void TestAiFormat::fmtPercent_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("expected");
    // Below 10 one decimal (0 gives 0.0), from 10 a rounded whole number (45.6 gives 46).
    QTest::newRow("0") << 0.0 << u"0.0"_s;
    QTest::newRow("9.5") << 9.5 << u"9.5"_s;
    QTest::newRow("10") << 10.0 << u"10"_s;
    QTest::newRow("45.6") << 45.6 << u"46"_s;
    QTest::newRow("123") << 123.0 << u"123"_s;
}

void TestAiFormat::fmtPercent()
{
    QFETCH(double, percent);
    QFETCH(QString, expected);
    QCOMPARE(widgets::fmtPercent(percent), expected);
}

void TestAiFormat::resetTexts_data()
{
    QTest::addColumn<std::optional<qint64>>("resetAt");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");
    // Next UTC midnight after kNoon: 2025-03-03 00:00 UTC, 08:00 in Taipei.
    const qint64 midnight = kNoon + 12 * 3600;
    // With no reset time known, both texts name the daily 08:00 reset in Taiwan time.
    QTest::newRow("none") << std::optional<qint64>() << u"台灣時間 08:00"_s << u"每天台灣時間 08:00"_s;
    // Twelve hours ahead: the short text gives the rounded hours and the time, the long one the
    // date and hours with minutes.
    QTest::newRow("12 h ahead") << std::optional<qint64>(midnight) << u"約 12 小時後（08:00）"_s
                                << u"3/3 08:00（約 12 小時 0 分後）"_s;
    // Under an hour the count is in minutes only; at exactly 3600 s it turns to hours.
    QTest::newRow("59 min ahead") << std::optional<qint64>(kNoon + 59 * 60) << u"約 59 分後（20:59）"_s
                                  << u"3/2 20:59（約 59 分後）"_s;
    QTest::newRow("60 min ahead") << std::optional<qint64>(kNoon + 3600) << u"約 1 小時後（21:00）"_s
                                  << u"3/2 21:00（約 1 小時 0 分後）"_s;
    // The extra 59 s are dropped: the long text reads 2 h 30 min and the short one rounds down to
    // 2 hours, with the clock time 22:30.
    QTest::newRow("2 h 30 min ahead") << std::optional<qint64>(kNoon + 2 * 3600 + 30 * 60 + 59)
                                      << u"約 2 小時後（22:30）"_s << u"3/2 22:30（約 2 小時 30 分後）"_s;
    // A reset time already passed shows only the time, with no count.
    QTest::newRow("past") << std::optional<qint64>(kNoon - 12 * 3600) << u"08:00"_s << u"3/2 08:00"_s;
}

void TestAiFormat::resetTexts()
{
    QFETCH(std::optional<qint64>, resetAt);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);
    // Taipei time whatever the computer's zone is.
    qputenv("TZ", "XST+5");
    tzset();
    // The guard puts back the file's UTC+8 zone when the case returns, also on a failed
    // comparison, so later cases keep the zone their rows assume.
    const auto restore = qScopeGuard([] {
        qputenv("TZ", "XST-8");
        tzset();
    });
    const core::TestClock clock = clockAt(kNoon);
    QCOMPARE(widgets::resetShortText(resetAt, clock), shortText);
    QCOMPARE(widgets::resetText(resetAt, clock), longText);
}

QTEST_MAIN(TestAiFormat)
#include "tst_ai_format.moc"
