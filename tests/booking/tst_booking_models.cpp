// The booking records under a foreign time zone with daylight saving (the
// test runs with TZ set to New York): Taipei dates and their arithmetic, the
// lenient readers of both families, the records' reading and writing, the
// form, schedule and combination rules.
#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"
#include "features/booking/data/booking_combination_models.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Parses a JSON object literal for a test row. A malformed literal stops the whole run through
// qFatal. Without this, it would become an empty object, and the readers' defaults could let the
// row pass unnoticed.
QJsonObject parse(const QByteArray &json)
{
    // QJsonDocument can hold only an object or an array, so a literal that is a bare scalar also
    // ends up here as not an object.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return doc.object();
}

// Builds a single JSON value for the lenient-reader rows. The marker "<missing>" yields an
// Undefined value, which is what QJsonObject::value returns for an absent key. That lets a row
// test the reader's fallback for a key that is not there at all, as opposed to one that is null.
QJsonValue valueOf(const QByteArray &json)
{
    if (json == "<missing>")
        return QJsonValue(QJsonValue::Undefined);
    // A scalar such as 12.9 or "x" cannot be parsed on its own, so it is wrapped as {"v":…} and
    // read back out.
    return parse("{\"v\":" + json + "}").value("v"_L1);
}

// Turns any JSON value into compact text so expectations can be written as strings. A scalar has
// to sit inside a one-element array to be serialized, so 5 comes out as [5]; objects and arrays
// are written as themselves.
QString compact(const QJsonValue &v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// Builds a UTC-flagged instant. The models keep Taipei wall-clock values in this form, so inputs
// built here avoid any lookup of the New York system zone.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Shows a value as yyyy-MM-dd only when it is a UTC-flagged midnight, which is the form the
// calendar helpers are expected to return. Anything else, such as a result carrying 23:59 or a
// local time spec, prints a marker string instead, so the comparison fails visibly rather than
// rounding to a date.
QString day(const QDateTime &d)
{
    return d.timeSpec() == Qt::UTC && d.time() == QTime(0, 0) ? ymd(d) : u"not a calendar date: "_s + d.toString(Qt::ISODate);
}

QString opt(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : u"<none>"_s;
}

QString opt(const std::optional<QDateTime> &v)
{
    return v ? day(*v) : u"<none>"_s;
}

// Joins the labels of a list of time ranges with single spaces; an empty list gives an empty
// string, which the closed-day expectations rely on.
QString ranges(const QList<TimeRange> &list)
{
    QStringList out;
    for (const TimeRange &r : list)
        out << r.label();
    return out.join(u' ');
}

// Builds a TimeRange from two "H:MM" texts. It dereferences parseHm without a check, so it is only
// called with well-formed times.
TimeRange span(const char *from, const char *to)
{
    return {*parseHm(QString::fromLatin1(from)), *parseHm(QString::fromLatin1(to))};
}

// Reads a JSON array of schedule rows into ScheduleItem records, feeding each element through
// toObject. A non-object element therefore arrives as an empty object rather than being skipped.
QList<ScheduleItem> items(const QByteArray &json)
{
    QList<ScheduleItem> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << ScheduleItem::fromJson(v.toObject());
    return out;
}

} // namespace

// A change made to a copy of a service.
using ServiceChange = std::function<void(Service &)>;
// Registers the std::function alias with the meta-type system. Without this,
// QTest::addColumn<ServiceChange> in serviceSameBody_data would not compile.
Q_DECLARE_METATYPE(ServiceChange)

namespace {
// Makes one entry of a service's staff-price list. When the adjustment is left out it is
// value-initialized, which is the zero entry the sameBody rows add to check that zeros fold away.
std::pair<qint64, StaffAdjust> staffPrice(qint64 resourceId, StaffAdjust adjust = {})
{
    return {resourceId, adjust};
}
} // namespace

// Each slot ending in _data fills the table of rows for the slot of the same name, which QTest
// then runs once per row. initTestCase runs before them all and fails the whole run if the zone is
// not New York.
class TestBookingModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void taipeiClock_data();
    void taipeiClock();
    void calendarArithmetic_data();
    void calendarArithmetic();
    void wireTexts_data();
    void wireTexts();
    void lenientReaders_data();
    void lenientReaders();
    void combinationReaders_data();
    void combinationReaders();
    void bookingRecord_data();
    void bookingRecord();
    void bookingTimesAcrossZoneChanges_data();
    void bookingTimesAcrossZoneChanges();
    void bookingAnswersAndLabels();
    void peakQuantity_data();
    void peakQuantity();
    void customerAndSlots();
    void serviceAndResource_data();
    void serviceAndResource();
    void serviceSameBody_data();
    void serviceSameBody();
    void settingsRecords();
    void formRules_data();
    void formRules();
    void fieldKeys_data();
    void fieldKeys();
    void scheduleRules();
    void scheduleValidation_data();
    void scheduleValidation();
    void closures();
    void comboRules();
    void variantAndAdjustChecks_data();
    void variantAndAdjustChecks();
    void waitlistTexts_data();
    void waitlistTexts();
};

// Guards the premise of every Taipei-time row. If TZ were UTC or Taipei itself, the rows over
// daylight-saving changes would pass without testing anything.
void TestBookingModels::initTestCase()
{
    // The point of this test: a zone with daylight saving must change nothing.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/New_York"));
}

// Each row gives an instant in some time spec and the Taipei calendar day, minute of day and
// weekday (0 is Sunday) expected for it.
void TestBookingModels::taipeiClock_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("taipeiDay");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("dow");
    // 15:59:59 UTC plus eight hours is 23:59:59 in Taipei, so the minute is 23·60+59 = 1439 and
    // the day is still Saturday 9 March (dow 6).
    QTest::newRow("15:59:59 UTC is still the same day") << utc(2024, 3, 9, 15, 59, 59) << u"2024-03-09"_s << 1439 << 6;
    // 16:00 UTC is exactly Taipei midnight, so the day rolls to Sunday 10 March and the minute of
    // day is 0.
    QTest::newRow("16:00 UTC is the next day") << utc(2024, 3, 9, 16, 0) << u"2024-03-10"_s << 0 << 0;
    // New York moves its clocks on 10 March 2024 at 02:00 local.
    QTest::newRow("across New York's spring change")
        << QDateTime(QDate(2024, 3, 10), QTime(3, 30), QTimeZone("America/New_York")) << u"2024-03-10"_s
        << 15 * 60 + 30 << 0;
    // 05:30 UTC on 3 November is 01:30 in New York during the hour that repeats when the clocks
    // fall back. Converting it to local time must still map to 13:30 in Taipei (13·60+30).
    QTest::newRow("flagged local, read the same")
        << utc(2024, 11, 3, 5, 30).toLocalTime() << u"2024-11-03"_s << 13 * 60 + 30 << 0;
    // 16:05 UTC on 31 December is 00:05 on 1 January 2025 in Taipei, a Wednesday, so the year
    // changes along with the day.
    QTest::newRow("year end") << utc(2024, 12, 31, 16, 5) << u"2025-01-01"_s << 5 << 3;
}

void TestBookingModels::taipeiClock()
{
    QFETCH(QDateTime, instant);
    const QDateTime t = toTaipei(instant);
    // toTaipei keeps Taipei's wall clock in a UTC-flagged value. Reading its date or time
    // therefore never consults the system zone.
    QCOMPARE(t.timeSpec(), Qt::UTC);
    QTEST(ymd(t), "taipeiDay");
    QTEST(minuteOfDay(t), "minute");
    QTEST(dowOf(t), "dow");
    QCOMPARE(toTaipei(instant.toUTC()), t);
    QCOMPARE(toTaipei(instant.toLocalTime()), t);
}

// Each row names a calendar helper, a UTC-midnight date, a count (ignored by the helpers that take
// none) and the expected day.
void TestBookingModels::calendarArithmetic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // The expectations show addMonths landing on the first of the target month rather than
    // clamping the day. 31 January plus one month gives 1 February, not 29 February.
    QTest::newRow("addMonths 31 Jan +1") << u"addMonths"_s << utc(2024, 1, 31) << 1 << u"2024-02-01"_s;
    QTest::newRow("addMonths 31 Jan -1") << u"addMonths"_s << utc(2024, 1, 31) << -1 << u"2023-12-01"_s;
    // 5 + 13 = 18, which is June of the next year, again on the first of the month.
    QTest::newRow("addMonths +13") << u"addMonths"_s << utc(2024, 5, 20) << 13 << u"2025-06-01"_s;
    QTest::newRow("monthEnd Feb 2024") << u"monthEndOf"_s << utc(2024, 2, 10) << 0 << u"2024-02-29"_s;
    QTest::newRow("monthEnd Feb 2025") << u"monthEndOf"_s << utc(2025, 2, 1) << 0 << u"2025-02-28"_s;
    QTest::newRow("monthStart") << u"monthStartOf"_s << utc(2025, 2, 17) << 0 << u"2025-02-01"_s;
    // Weeks start on Monday here: Sunday 10 March belongs to the week that began Monday 4 March,
    // not the one starting that day.
    QTest::newRow("weekStart of Sunday") << u"weekStartOf"_s << utc(2024, 3, 10) << 0 << u"2024-03-04"_s;
    QTest::newRow("weekStart of Monday") << u"weekStartOf"_s << utc(2024, 3, 4) << 0 << u"2024-03-04"_s;
    // Saturday 2 March reaches back into February for its Monday, 26 February.
    QTest::newRow("weekStart across a month") << u"weekStartOf"_s << utc(2024, 3, 2) << 0 << u"2024-02-26"_s;
    // 9 March plus two days crosses the night New York springs forward. Arithmetic on UTC-flagged
    // dates must still give 11 March at midnight, not a 23-hour shift that would leave the result
    // on the 10th.
    QTest::newRow("addDays across New York's change") << u"addDays"_s << utc(2024, 3, 9) << 2 << u"2024-03-11"_s;
    QTest::newRow("addDays back across a year") << u"addDays"_s << utc(2025, 1, 1) << -1 << u"2024-12-31"_s;
    QTest::newRow("addDays autumn change") << u"addDays"_s << utc(2024, 11, 2) << 1 << u"2024-11-03"_s;
    // The clock part is dropped even at 23:59, so a value near the end of a day stays on that day.
    QTest::newRow("dateOnly drops the clock") << u"dateOnly"_s << utc(2024, 11, 3, 23, 59) << 0 << u"2024-11-03"_s;
}

// Dispatches on the op column. Any name not matched falls through to dateOnly, so a misspelled op
// in a new row silently tests dateOnly.
void TestBookingModels::calendarArithmetic()
{
    QFETCH(QString, op);
    QFETCH(QDateTime, from);
    QFETCH(int, n);
    QDateTime out;
    if (op == "addMonths"_L1)
        out = addMonths(from, n);
    else if (op == "monthEndOf"_L1)
        out = monthEndOf(from);
    else if (op == "monthStartOf"_L1)
        out = monthStartOf(from);
    else if (op == "weekStartOf"_L1)
        out = weekStartOf(from);
    else if (op == "addDays"_L1)
        out = addDays(from, n);
    else
        out = dateOnly(from);
    // day() also fails when the result is not a UTC midnight, so every helper must return a clean
    // calendar date, not just the right day.
    QTEST(day(out), "expected");
    // Checks that ymd and parseYmd round-trip the result and that sameDay accepts the pair.
    QVERIFY(sameDay(out, parseYmd(ymd(out)).value()));
}

void TestBookingModels::wireTexts_data()
{
    QTest::addColumn<QString>("fn");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // parseYmd trims surrounding blanks and accepts unpadded month and day, so "  2024-3-5 " reads
    // as 5 March 2024.
    QTest::newRow("parseYmd padded, blanks") << u"ymd"_s << u"  2024-3-5 "_s << u"2024-03-05"_s;
    // Out-of-range parts roll over rather than fail: 2024 has a 29-day February, so day 30 becomes
    // 1 March.
    QTest::newRow("parseYmd day overflow") << u"ymd"_s << u"2024-02-30"_s << u"2024-03-01"_s;
    QTest::newRow("parseYmd month overflow") << u"ymd"_s << u"2024-13-01"_s << u"2025-01-01"_s;
    // Only dashes separate the parts, and a two-digit year on the next row is refused as well.
    QTest::newRow("parseYmd slashes") << u"ymd"_s << u"2024/03/05"_s << u"<none>"_s;
    QTest::newRow("parseYmd two-digit year") << u"ymd"_s << u"24-03-05"_s << u"<none>"_s;
    // parseHm returns minutes since midnight: 9·60+5 = 545.
    QTest::newRow("parseHm 9:05") << u"hm"_s << u"9:05"_s << u"545"_s;
    QTest::newRow("parseHm 7:30") << u"hm"_s << u"7:30"_s << u"450"_s;
    // 24:00 is accepted as 1440, the end of the day, which the schedule ranges use as a closing
    // time.
    QTest::newRow("parseHm 24:00") << u"hm"_s << u"24:00"_s << u"1440"_s;
    // Hours and minutes are not range-checked: 25·60+99 = 1599. Callers that need a valid time
    // must check the result themselves.
    QTest::newRow("parseHm 25:99 not checked") << u"hm"_s << u"25:99"_s << u"1599"_s;
    // The minutes need two digits and a colon is required, so "09:5" and "0905" both fail.
    QTest::newRow("parseHm 09:5") << u"hm"_s << u"09:5"_s << u"<none>"_s;
    QTest::newRow("parseHm 0905") << u"hm"_s << u"0905"_s << u"<none>"_s;
    QTest::newRow("hm 545") << u"fmt"_s << u"545"_s << u"09:05"_s;
    QTest::newRow("hm 1440") << u"fmt"_s << u"1440"_s << u"24:00"_s;
    // dowLabel treats 7 the same as 0, so both Sunday numberings give the same label.
    QTest::newRow("dowLabel 0") << u"dow"_s << u"0"_s << u"週日"_s;
    QTest::newRow("dowLabel 7") << u"dow"_s << u"7"_s << u"週日"_s;
    QTest::newRow("dowLabel 1") << u"dow"_s << u"1"_s << u"週一"_s;
    QTest::newRow("dowLabel 6") << u"dow"_s << u"6"_s << u"週六"_s;
    QTest::newRow("weekdayLabel of a Sunday") << u"weekday"_s << u"2024-03-10"_s << u"週日"_s;
    QTest::newRow("weekdayLabel of a Tuesday") << u"weekday"_s << u"2024-03-05"_s << u"週二"_s;
}

// The "hm" branch calls parseHm twice, once to test and once to print, so it relies on parseHm
// being free of side effects.
void TestBookingModels::wireTexts()
{
    QFETCH(QString, fn);
    QFETCH(QString, input);
    QString out;
    if (fn == "ymd"_L1)
        out = opt(parseYmd(input));
    else if (fn == "hm"_L1)
        out = parseHm(input) ? QString::number(*parseHm(input)) : u"<none>"_s;
    else if (fn == "fmt"_L1)
        out = hm(input.toInt());
    else if (fn == "dow"_L1)
        out = dowLabel(input.toInt());
    else
        out = weekdayLabel(*parseYmd(input));
    QTEST(out, "expected");
    // parseYmd and parseHm also take an absent optional and hand back an absent result. That lets
    // the lenient readers' optionals feed them directly.
    QCOMPARE(parseYmd(std::nullopt), std::nullopt);
    QCOMPARE(parseHm(std::nullopt), std::nullopt);
}

// Rows for the lenient field readers. value is a JSON literal, or "<missing>" for an absent key.
// The int and bool readers use a fallback (99 and true) that differs from their natural zero, so a
// row can tell "fell back" from "read a zero".
void TestBookingModels::lenientReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // _int with fallback 99
    QTest::newRow("_int text 12") << u"int"_s << "\"12\""_ba << u"12"_s;
    // _int reads text only when it is a whole number; "12.5" as text gives the fallback 99. The
    // JSON number 12.9 is cut toward zero to 12, and -12.9 to -12.
    QTest::newRow("_int text 12.5") << u"int"_s << "\"12.5\""_ba << u"99"_s;
    QTest::newRow("_int 12.9") << u"int"_s << "12.9"_ba << u"12"_s;
    QTest::newRow("_int -12.9") << u"int"_s << "-12.9"_ba << u"-12"_s;
    // A JSON true counts as 1 for _int. Lists and null fall back.
    QTest::newRow("_int true") << u"int"_s << "true"_ba << u"1"_s;
    QTest::newRow("_int list") << u"int"_s << "[1]"_ba << u"99"_s;
    QTest::newRow("_int null") << u"int"_s << "null"_ba << u"99"_s;
    // _intOrNull gives no value for empty text and for a flag, where _int would give its fallback
    // or 1. A JSON number is still cut toward zero: 3.7 reads as 3.
    QTest::newRow("_intOrNull empty") << u"intOrNull"_s << "\"\""_ba << u"<none>"_s;
    QTest::newRow("_intOrNull text 7") << u"intOrNull"_s << "\"7\""_ba << u"7"_s;
    QTest::newRow("_intOrNull flag") << u"intOrNull"_s << "true"_ba << u"<none>"_s;
    QTest::newRow("_intOrNull 3.7") << u"intOrNull"_s << "3.7"_ba << u"3"_s;
    // _bool with fallback true, so the fallback shows
    QTest::newRow("_bool text 1") << u"bool"_s << "\"1\""_ba << u"true"_s;
    QTest::newRow("_bool text 0") << u"bool"_s << "\"0\""_ba << u"false"_s;
    QTest::newRow("_bool text yes") << u"bool"_s << "\"yes\""_ba << u"false"_s;
    QTest::newRow("_bool TRUE") << u"bool"_s << "\"TRUE\""_ba << u"false"_s;
    // A JSON number reads as true when non-zero and false at zero. A missing key or an object
    // gives the fallback true.
    QTest::newRow("_bool 2") << u"bool"_s << "2"_ba << u"true"_s;
    QTest::newRow("_bool 0.0") << u"bool"_s << "0.0"_ba << u"false"_s;
    QTest::newRow("_bool missing") << u"bool"_s << "<missing>"_ba << u"true"_s;
    QTest::newRow("_bool object") << u"bool"_s << "{}"_ba << u"true"_s;
    // _boolOrNull gives no value for empty text, but still reads other text, so "yes" is false.
    QTest::newRow("_boolOrNull empty") << u"boolOrNull"_s << "\"\""_ba << u"<none>"_s;
    QTest::newRow("_boolOrNull yes") << u"boolOrNull"_s << "\"yes\""_ba << u"false"_s;
    // _str turns a number into its text, keeps blanks as they are, and gives an empty string for
    // null.
    QTest::newRow("_str 12") << u"str"_s << "12"_ba << u"12"_s;
    QTest::newRow("_str untrimmed") << u"str"_s << "\" a \""_ba << u" a "_s;
    QTest::newRow("_str null") << u"str"_s << "null"_ba << u""_s;
    // _strOrNull trims, and blank-only text counts as absent.
    QTest::newRow("_strOrNull blanks") << u"strOrNull"_s << "\"  \""_ba << u"<none>"_s;
    QTest::newRow("_strOrNull trimmed") << u"strOrNull"_s << "\" a \""_ba << u"a"_s;
    // _strListOrNull also accepts a list encoded as JSON text. From ["a","",3,null] it keeps "a"
    // and "3", dropping the empty string and the null and writing the number as text.
    QTest::newRow("_strListOrNull json text") << u"strList"_s << "\"[\\\"a\\\",\\\"\\\",3,null]\""_ba << u"a|3"_s;
    // A number, blank text and unparseable text give no list, while a real empty list gives an
    // empty list. The expectations keep these two cases apart.
    QTest::newRow("_strListOrNull number") << u"strList"_s << "5"_ba << u"<none>"_s;
    QTest::newRow("_strListOrNull empty list") << u"strList"_s << "[]"_ba << u""_s;
    QTest::newRow("_strListOrNull blank text") << u"strList"_s << "\" \""_ba << u"<none>"_s;
    QTest::newRow("_strListOrNull bad json") << u"strList"_s << "\"[x\""_ba << u"<none>"_s;
    // _intList also reads JSON text, accepting numeric strings such as "2" and dropping "x" and
    // null. Unparseable text or an object gives an empty list rather than failing.
    QTest::newRow("_intList json text") << u"intList"_s << "\"[1,\\\"2\\\",\\\"x\\\",null]\""_ba << u"1|2"_s;
    QTest::newRow("_intList bad json") << u"intList"_s << "\"[\""_ba << u""_s;
    QTest::newRow("_intList object") << u"intList"_s << "{}"_ba << u""_s;
    // _jsonObject parses text that holds a JSON object. Text holding a list, text that is not
    // JSON, and a real array all give an empty object.
    QTest::newRow("_jsonObject text") << u"object"_s << "\"{\\\"a\\\":1}\""_ba << u"{\"a\":1}"_s;
    QTest::newRow("_jsonObject text of a list") << u"object"_s << "\"[1]\""_ba << u"{}"_s;
    QTest::newRow("_jsonObject not json") << u"object"_s << "\"nope\""_ba << u"{}"_s;
    QTest::newRow("_jsonObject list") << u"object"_s << "[{}]"_ba << u"{}"_s;
    QTest::newRow("_ts number") << u"ts"_s << "1700000000.9"_ba << u"1700000000"_s;
    QTest::newRow("_ts numeric text") << u"ts"_s << "\"1700000000\""_ba << u"<none>"_s;
    QTest::newRow("_ts flag") << u"ts"_s << "true"_ba << u"<none>"_s;
    // asJsonList keeps only the object elements, so [{"a":1},2,"x",{}] yields 2 entries. An object
    // passed where a list is expected yields none.
    QTest::newRow("asJsonList keeps objects") << u"list"_s << "[{\"a\":1},2,\"x\",{}]"_ba << u"2"_s;
    QTest::newRow("asJsonList of an object") << u"list"_s << "{\"a\":1}"_ba << u"0"_s;
}

// One dispatcher for all the readers. The final else counts asJsonList results, so a row with an
// unknown reader name lands there.
void TestBookingModels::lenientReaders()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, value);
    const QJsonValue v = valueOf(value);
    QString out;
    if (reader == "int"_L1)
        out = QString::number(_int(v, 99));
    else if (reader == "intOrNull"_L1)
        out = opt(_intOrNull(v));
    else if (reader == "bool"_L1)
        out = _bool(v, true) ? u"true"_s : u"false"_s;
    else if (reader == "boolOrNull"_L1)
        out = _boolOrNull(v) ? (*_boolOrNull(v) ? u"true"_s : u"false"_s) : u"<none>"_s;
    else if (reader == "str"_L1)
        out = _str(v);
    else if (reader == "strOrNull"_L1)
        out = _strOrNull(v).value_or(u"<none>"_s);
    else if (reader == "strList"_L1)
        out = _strListOrNull(v) ? _strListOrNull(v)->join(u'|') : u"<none>"_s;
    else if (reader == "intList"_L1) {
        QStringList parts;
        for (qint64 n : _intList(v))
            parts << QString::number(n);
        out = parts.join(u'|');
    } else if (reader == "object"_L1)
        out = compact(_jsonObject(v));
    else if (reader == "ts"_L1)
        out = opt(_unix(_ts(v)));
    else
        out = QString::number(asJsonList(v).size());
    QTEST(out, "expected");
}

// Rows for the records behind service combinations. The top-level key of each JSON literal picks
// which record the test slot builds.
void TestBookingModels::combinationReaders_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // An item with no kind, or an empty one on the next row, reads as "service". Minutes given as
    // text, even padded with blanks as " 30 ", are read. A price of true counts as 1, and a
    // missing price is 0.
    QTest::newRow("item without kind") << R"({"item":{"minutes":"45","price":true}})"_ba << u"service 45 1"_s;
    QTest::newRow("item with empty kind") << R"({"item":{"kind":"","minutes":" 30 "}})"_ba << u"service 30 0"_s;
    // An add-on is active when "active" is missing. The texts "false", "0" and "no" and the number
    // 0 make it inactive, while the text "1" keeps it active.
    QTest::newRow("add-on active missing") << R"({"addon":{}})"_ba << u"active"_s;
    QTest::newRow("add-on active false text") << R"({"addon":{"active":"false"}})"_ba << u"inactive"_s;
    QTest::newRow("add-on active 0 text") << R"({"addon":{"active":"0"}})"_ba << u"inactive"_s;
    QTest::newRow("add-on active no") << R"({"addon":{"active":"no"}})"_ba << u"inactive"_s;
    QTest::newRow("add-on active 0") << R"({"addon":{"active":0}})"_ba << u"inactive"_s;
    QTest::newRow("add-on active 1 text") << R"({"addon":{"active":"1"}})"_ba << u"active"_s;
    // Resource ids accept numbers and numeric text with blanks around it. "x" and null are
    // dropped, and 6.7 is cut to 6.
    QTest::newRow("add-on resource ids") << R"({"ids":[3,"4"," 5 ","x",null,6.7]})"_ba << u"3,4,5,6"_s;
    QTest::newRow("add-on resource ids as text") << R"({"ids":"[1, \"2\"]"})"_ba << u"1,2"_s;
    // A variant list given as JSON text is parsed. The bare 7 is skipped because it is not an
    // object, and a variant without duration_min gets 60 minutes.
    QTest::newRow("variants as JSON text") << R"({"variants":"[{\"name\":\"短\"},7]"})"_ba << u"短 60"_s;
    QTest::newRow("variants not JSON") << R"({"variants":"短髮"})"_ba << u""_s;
    QTest::newRow("variant 12.9 minutes") << R"({"variants":[{"name":"a","duration_min":12.9}]})"_ba << u"a 12"_s;
    // A staff-adjust entry whose key is not a number ("x") is dropped. A value that is not an
    // object ("7":5) reads as zero minutes and zero price. That zero entry is then left out when
    // the map is written, so only "12" survives in the JSON.
    QTest::newRow("adjust map") << R"({"adjust":{"12":{"price":100},"x":{},"7":5}})"_ba
                                << u"12:100/0 7:0/0 -> {\"12\":{\"minutes\":0,\"price\":100}}"_s;
    // The expected entries come in the keys' text order, "10" before "9", not in numeric order,
    // both when read and when written.
    QTest::newRow("adjust numeric order") << R"({"adjust":{"10":{"price":1},"9":{"price":2}}})"_ba
                                          << u"10:1/0 9:2/0 -> {\"10\":{\"minutes\":0,\"price\":1},\"9\":{\"minutes\":0,\"price\":2}}"_s;
    // A created_at of 0 and a negative notified_at both read as no instant.
    QTest::newRow("instant 0") << R"({"wait":{"created_at":0,"notified_at":"-5"}})"_ba << u"none none"_s;
    // Unlike Booking's start_at and _ts, a waitlist created_at given as numeric text is accepted.
    QTest::newRow("instant as text") << R"({"wait":{"created_at":"1700000000"}})"_ba << u"1700000000 none"_s;
}

// Builds the record named by the row's key and prints the fields the expectation lists. The last
// branch handles "wait" and any other key.
void TestBookingModels::combinationReaders()
{
    QFETCH(QByteArray, json);
    const QJsonObject o = parse(json);
    QString out;
    if (o.contains("item"_L1)) {
        const BookingItem i = BookingItem::fromJson(o.value("item"_L1).toObject());
        out = i.kind + u' ' + QString::number(i.minutes) + u' ' + QString::number(i.price);
    } else if (o.contains("addon"_L1)) {
        out = Addon::fromJson(o.value("addon"_L1).toObject()).active ? u"active"_s : u"inactive"_s;
    } else if (o.contains("ids"_L1)) {
        QStringList parts;
        // Wraps the row's ids in a one-key object so the add-on reader's resource_ids path is the
        // one under test.
        for (qint64 id : Addon::fromJson(QJsonObject{{u"resource_ids"_s, o.value("ids"_L1)}}).resourceIds)
            parts << QString::number(id);
        out = parts.join(u',');
    } else if (o.contains("variants"_L1)) {
        QStringList parts;
        for (const ServiceVariant &v : ServiceVariant::listFrom(o.value("variants"_L1)))
            parts << v.name + u' ' + QString::number(v.duration);
        out = parts.join(u';');
    } else if (o.contains("adjust"_L1)) {
        const StaffAdjustMap map = staffAdjustMapFrom(o.value("adjust"_L1));
        QStringList parts;
        for (const auto &e : map)
            parts << u"%1:%2/%3"_s.arg(e.first).arg(e.second.price).arg(e.second.minutes);
        out = parts.join(u' ') + u" -> "_s + compact(staffAdjustMapToJson(map));
    } else {
        const WaitlistEntry w = WaitlistEntry::fromJson(o.value("wait"_L1).toObject());
        out = (w.createdAt ? QString::number(w.createdAt->toSecsSinceEpoch()) : u"none"_s) + u' '
              + (w.notifiedAt ? u"set"_s : u"none"_s);
    }
    QTEST(out, "expected");
}

// Every row prints quantity, version, source, status, start and end seconds, LINE id state, answer
// count and item count. The defaults show up as q1, v1, source admin, empty status and instants at
// 0.
void TestBookingModels::bookingRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("only an id") << R"({"id":5})"_ba << u"q1 v1 src=admin st= start=0 end=0 line=none answers=0 items=0"_s;
    // A quantity of 0, -2 or non-numeric text falls back to 1, while the text "3" is read as 3.
    QTest::newRow("quantity 0") << R"({"quantity":0})"_ba << u"q1 v1 src=admin st= start=0 end=0 line=none answers=0 items=0"_s;
    QTest::newRow("quantity -2") << R"({"quantity":-2})"_ba << u"q1 v1 src=admin st= start=0 end=0 line=none answers=0 items=0"_s;
    // A null source also falls back to "admin".
    QTest::newRow("quantity text") << R"({"quantity":"3","source":null})"_ba
                                   << u"q3 v1 src=admin st= start=0 end=0 line=none answers=0 items=0"_s;
    QTest::newRow("quantity no number") << R"({"quantity":"many"})"_ba
                                        << u"q1 v1 src=admin st= start=0 end=0 line=none answers=0 items=0"_s;
    // start_at given as text is not read, and the start stays at 0, although a waitlist reads the
    // same text.
    QTest::newRow("start as text, end missing") << R"({"start_at":"1700000000","status":"pending"})"_ba
                                                << u"q1 v1 src=admin st=pending start=0 end=0 line=none answers=0 items=0"_s;
    // A missing end_at takes the start's value. An empty line_user_id is kept as an empty string
    // rather than absent, and the line=empty label tells the two apart.
    QTest::newRow("end takes the start") << R"({"start_at":1700000000,"source":"line","line_user_id":""})"_ba
                                         << u"q1 v1 src=line st= start=1700000000 end=1700000000 line=empty answers=0 items=0"_s;
    // fields given as JSON text yields one answer, and version given as text is read as 4.
    QTest::newRow("fields as JSON text") << R"({"fields":"{\"a\":\"x\"}","version":"4","line_user_id":"U1"})"_ba
                                         << u"q1 v4 src=admin st= start=0 end=0 line=U1 answers=1 items=0"_s;
    // fields that are not JSON give no answers but do not stop items from being read.
    QTest::newRow("fields not JSON") << R"({"fields":"x","items":[{"kind":"addon","name":"護髮"}]})"_ba
                                     << u"q1 v1 src=admin st= start=0 end=0 line=none answers=0 items=1"_s;
}

void TestBookingModels::bookingRecord()
{
    QFETCH(QByteArray, json);
    const Booking b = Booking::fromJson(parse(json));
    // Three states: no LINE id, an empty one, or a real one.
    const QString line = !b.lineUserId ? u"none"_s : b.lineUserId->isEmpty() ? u"empty"_s : *b.lineUserId;
    const QString out = u"q%1 v%2 src=%3 st=%4 start=%5 end=%6 line=%7 answers=%8 items=%9"_s.arg(b.quantity)
                            .arg(b.version)
                            .arg(b.source, b.status)
                            .arg(b.startAt.toSecsSinceEpoch())
                            .arg(b.endAt.toSecsSinceEpoch())
                            .arg(line)
                            .arg(b.answers({}).size())
                            .arg(b.items.size());
    QTEST(out, "expected");
    QCOMPARE(b.fromLine(), b.lineUserId && !b.lineUserId->isEmpty());

    // Written back: nulls for the optional numbers, no extras unless present,
    // an empty LINE id stays empty.
    const QJsonObject written = b.toJson();
    // The optional numbers are written as explicit nulls rather than left out, which a reader of
    // the written JSON can tell apart.
    QCOMPARE(written.value("resource_id"_L1), QJsonValue(QJsonValue::Null));
    QCOMPARE(written.value("amount"_L1), QJsonValue(QJsonValue::Null));
    QCOMPARE(written.value("customer_id"_L1), QJsonValue(QJsonValue::Null));
    // duration_min and variant_id are never written for these records, and items appear only when
    // the booking has any.
    QVERIFY(!written.contains("duration_min"_L1));
    QVERIFY(!written.contains("variant_id"_L1));
    QCOMPARE(written.contains("items"_L1), !b.items.isEmpty());
    if (b.lineUserId && b.lineUserId->isEmpty())
        QCOMPARE(written.value("line_user_id"_L1), QJsonValue(u""_s));
    // Reading the written JSON and writing it again must give the same object, so nothing drifts
    // over repeated saves.
    QCOMPARE(Booking::fromJson(written).toJson(), written);
}

// Each row has start and end seconds and the Taipei text expected for them.
void TestBookingModels::bookingTimesAcrossZoneChanges_data()
{
    QTest::addColumn<qint64>("startAt");
    QTest::addColumn<qint64>("endAt");
    QTest::addColumn<QString>("expected");
    // New York springs forward on 10 March 2024 at 07:00 UTC and falls back
    // on 3 November 2024 at 06:00 UTC; Taipei stays at UTC+8.
    QTest::newRow("over New York's spring change")
        << qint64(1710052200) << qint64(1710055800) << u"2024-03-10 14:30 – 2024-03-10 15:30, 60 min"_s;
    // 1730611800 is 05:30 UTC on 3 November, 13:30 in Taipei. The hour crosses New York's 06:00
    // UTC fall-back without gaining an hour.
    QTest::newRow("over New York's autumn change")
        << qint64(1730611800) << qint64(1730615400) << u"2024-11-03 13:30 – 2024-11-03 14:30, 60 min"_s;
    // 05:59:59 UTC shows as 13:59 because seconds are not shown; equal start and end give 0
    // minutes.
    QTest::newRow("last second before the autumn change")
        << qint64(1730613599) << qint64(1730613599) << u"2024-11-03 13:59 – 2024-11-03 13:59, 0 min"_s;
    // 1709998200 is 15:30 UTC on 9 March, 23:30 in Taipei, so the booking's end falls on the next
    // Taipei day.
    QTest::newRow("over Taipei's midnight")
        << qint64(1709998200) << qint64(1710001800) << u"2024-03-09 23:30 – 2024-03-10 00:30, 60 min"_s;
}

// Reads start, end, created and confirmed instants from numbers, prints them in Taipei time, then
// checks that writing gives back the same seconds.
void TestBookingModels::bookingTimesAcrossZoneChanges()
{
    QFETCH(qint64, startAt);
    QFETCH(qint64, endAt);
    const QJsonObject json{{u"start_at"_s, startAt}, {u"end_at"_s, endAt}, {u"created_at"_s, startAt},
                           {u"customer_confirmed_at"_s, endAt}};
    const Booking b = Booking::fromJson(json);
    const QString out = u"%1 %2 – %3 %4, %5 min"_s.arg(ymd(b.start()), hm(minuteOfDay(b.start())), ymd(b.end()),
                                                        hm(minuteOfDay(b.end())))
                            .arg(b.durationMin());
    QTEST(out, "expected");
    const QJsonObject written = b.toJson();
    QCOMPARE(written.value("start_at"_L1).toInteger(), startAt);
    QCOMPARE(written.value("end_at"_L1).toInteger(), endAt);

    // Read instants are held in UTC: a local one looks the computer's zone
    // up each time it is read, which a list of many bookings cannot afford.
    QCOMPARE(b.startAt.timeSpec(), Qt::UTC);
    QCOMPARE(b.endAt.timeSpec(), Qt::UTC);
    QCOMPARE(b.createdAt->timeSpec(), Qt::UTC);
    QCOMPARE(b.customerConfirmedAt->timeSpec(), Qt::UTC);
    // Even a default-constructed Booking holds its start in UTC, so code reading an unsaved
    // booking sees the same spec.
    QCOMPARE(Booking().startAt.timeSpec(), Qt::UTC);
    const WaitlistEntry w = WaitlistEntry::fromJson(QJsonObject{{u"created_at"_s, startAt}});
    QCOMPARE(w.createdAt->toSecsSinceEpoch(), startAt);
    QCOMPARE(w.createdAt->timeSpec(), Qt::UTC);
}

// Checks how answers, service labels, copies, statuses and source labels are derived from a
// booking record.
void TestBookingModels::bookingAnswersAndLabels()
{
    // The Worker's ready answers win over the raw ones and the form.
    Booking withList = Booking::fromJson(parse(
        R"({"fields":{"a":"x"},"field_list":[{"key":"k","label":"","value_text":"v"}]})"));
    QCOMPARE(withList.answers({}).size(), 1);
    QCOMPARE(withList.answers({}).first().label, u"k"_s);

    // From the raw fields, the empty list "e" and the blank "b" give no answer. true is shown with
    // its yes label, and the list ["p","q"] is joined with "、".
    const Booking raw = Booking::fromJson(parse(
        R"({"fields":{"z":["p","q"],"a":"x","t":true,"e":[],"b":"  "}})"));
    BookingFormField name;
    name.key = u"a"_s;
    name.label = u"姓名"_s;
    // Only "a" is named in the form, so it takes the form's label. The others use their keys as
    // labels.
    const auto answers = raw.answers({name});
    QStringList got;
    for (const auto &a : answers)
        got << a.key + u'=' + a.label + u'=' + a.valueText;
    QCOMPARE(got, (QStringList{u"a=姓名=x"_s, u"t=t=是"_s, u"z=z=p、q"_s}));

    // Two variants and two add-ons: the label uses only the first variant after "・" and joins
    // every add-on with "、" after "＋".
    const QByteArray full = R"({"service_name":"剪髮","items":[{"kind":"service","name":"剪髮"},
        {"kind":"variant","name":"長髮"},{"kind":"variant","name":"短髮"},{"kind":"addon","name":"護髮"},
        {"kind":"addon","name":"按摩"}]})";
    QCOMPARE(Booking::fromJson(parse(full)).serviceLabel(), u"剪髮・長髮＋護髮、按摩"_s);
    QCOMPARE(Booking::fromJson(parse(R"({"service_name":"剪髮","items":[{"kind":"addon","name":"護髮"}]})"))
                 .serviceLabel(),
             u"剪髮＋護髮"_s);
    // A variant with an empty name adds nothing to the label.
    QCOMPARE(Booking::fromJson(parse(R"({"service_name":"剪髮","items":[{"kind":"variant","name":""}]})"))
                 .serviceLabel(),
             u"剪髮"_s);
    QVERIFY(Booking::fromJson(parse(full)).hasExtras());
    // A lone service item is not an extra; the full record has variants and add-ons, so it has
    // extras.
    QVERIFY(!Booking::fromJson(parse(R"({"items":[{"kind":"service"}]})")).hasExtras());

    const Booking b = Booking::fromJson(parse(R"({"amount":300,"status":"confirmed"})"));
    // With the fifth argument true, the amount comes back empty even though 500 is passed in the
    // fourth.
    QVERIFY(!b.copyWith(std::nullopt, std::nullopt, std::nullopt, 500, true).amount);
    QCOMPARE(b.copyWith(u"completed"_s).status, u"completed"_s);
    // Changing only the status keeps the amount of 300.
    QCOMPARE(b.copyWith(u"completed"_s).amount, std::optional<qint64>(300));
    // "expired" counts as inactive but "no_show" does not.
    QVERIFY(Booking::fromJson(parse(R"({"status":"expired"})")).isInactive());
    QVERIFY(!Booking::fromJson(parse(R"({"status":"no_show"})")).isInactive());

    // "app" and "admin" share one label, an empty source shows a dash, and an unknown source is
    // shown as it is.
    QCOMPARE(bookingSourceLabel(u"app"_s), u"後台"_s);
    QCOMPARE(bookingSourceLabel(u"admin"_s), u"後台"_s);
    QCOMPARE(bookingSourceLabel(u"web"_s), u"網頁預約"_s);
    QCOMPARE(bookingSourceLabel(u""_s), u"—"_s);
    QCOMPARE(bookingSourceLabel(u"kiosk"_s), u"kiosk"_s);

    // Start and end are read in Taipei time whatever the zone.
    const Booking timed = Booking::fromJson(parse(R"({"start_at":1710086400,"end_at":1710091800})"));
    QCOMPARE(timed.start().toString(u"yyyy-MM-dd HH:mm"_s), u"2024-03-11 00:00"_s);
    QCOMPARE(timed.durationMin(), 90);
}

// Each row is a list of bookings and the largest total quantity expected at any one moment.
void TestBookingModels::peakQuantity_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("peak");
    QTest::newRow("empty") << "[]"_ba << qint64(0);
    // One booking ends at 39600 as the next begins, so they are not counted together. The peak
    // stays at 2, which shows that the end is exclusive.
    QTest::newRow("back to back") << R"([{"quantity":2,"status":"confirmed","start_at":36000,"end_at":39600},
        {"quantity":2,"status":"pending","start_at":39600,"end_at":43200}])"_ba << qint64(2);
    // The second starts at 37800, inside the first, and "held" counts, so the peak is 2 + 2 = 4.
    QTest::newRow("overlapping") << R"([{"quantity":2,"status":"confirmed","start_at":36000,"end_at":39600},
        {"quantity":2,"status":"held","start_at":37800,"end_at":41400}])"_ba << qint64(4);
    // Bookings that are cancelled or no_show add nothing, even at 5 each.
    QTest::newRow("cancelled and no-show add nothing")
        << R"([{"quantity":2,"status":"confirmed","start_at":36000,"end_at":39600},
        {"quantity":5,"status":"cancelled","start_at":36000,"end_at":39600},
        {"quantity":5,"status":"no_show","start_at":36000,"end_at":39600}])"_ba << qint64(2);
}

void TestBookingModels::peakQuantity()
{
    QFETCH(QByteArray, json);
    QList<Booking> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        list << Booking::fromJson(v.toObject());
    QTEST(peakConcurrentQuantity(list), "peak");
}

// Checks customer labels, form prefill and the availability records' defaults.
void TestBookingModels::customerAndSlots()
{
    // A customer with no display name is labelled by id; a blank-only LINE id means no LINE.
    QCOMPARE(CustomerLite::fromJson(parse(R"({"id":12})")).label(), u"顧客 #12"_s);
    QCOMPARE(CustomerLite::fromJson(parse(R"({"id":12,"display_name":"小安"})")).label(), u"小安"_s);
    QVERIFY(!CustomerLite::fromJson(parse(R"({"line_user_id":"  "})")).hasLine());

    BookingFormField birthday;
    birthday.key = u"bday"_s;
    birthday.saveToCustomer = SaveToCustomer::birthday;
    BookingFormField email;
    email.key = u"mail"_s;
    email.saveToCustomer = SaveToCustomer::email;
    BookingFormField custom;
    custom.key = u"pet"_s;
    custom.saveToCustomer = SaveToCustomer::field;
    const QList<BookingFormField> form{birthday, email, custom};
    // Prefills the three-field form from a customer record and prints the resulting answers as
    // compact JSON.
    const auto prefill = [&](const QByteArray &customer) {
        return compact(CustomerLite::fromJson(parse(customer)).prefillFor(form).toJson());
    };
    // The unpadded birthday "1990-1-5" and the empty email are not prefilled. Only the custom
    // field "pet" is, copied from the customer's own fields.
    QCOMPARE(prefill(R"({"birthday":"1990-1-5","email":"","fields":{"pet":["貓"]}})"), u"{\"pet\":[\"貓\"]}"_s);
    // A padded birthday and a non-empty email are prefilled under their form keys.
    QCOMPARE(prefill(R"({"birthday":"1990-01-05","email":"a@b.tw"})"),
             u"{\"bday\":\"1990-01-05\",\"mail\":\"a@b.tw\"}"_s);

    // A slot without "remaining" has 1 left. "9:30" is 9·60+30 = 570 minutes, and resource_ids
    // given as JSON text are read.
    const AvailabilitySlot slot = AvailabilitySlot::fromJson(parse(R"({"time":"9:30","resource_ids":"[2,3]"})"));
    QCOMPARE(slot.remaining, 1);
    QCOMPARE(slot.minutes(), 570);
    QCOMPARE(slot.resourceIds, (QList<qint64>{2, 3}));
    // A date that cannot be parsed leaves the day at the Unix epoch, 1970-01-01, while the count
    // is still read from text.
    QCOMPARE(ymd(AvailabilityDay::fromJson(parse(R"({"date":"bad","count":"4"})")).date), u"1970-01-01"_s);
    QCOMPARE(AvailabilityDay::fromJson(parse(R"({"date":"bad","count":"4"})")).count, 4);
}

// Each row gives a service record, the fields read from it, and the parts of its written JSON:
// resource ids, variants, add-on ids and staff adjustments ("-" when the key is not written).
void TestBookingModels::serviceAndResource_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    // Defaults: 60 minutes, 30-minute slots, capacity 1, max quantity 1, resource mode none,
    // default approval, no phone setting, active, all form fields, and no extras. Without extras,
    // none of the four parts are written.
    QTest::newRow("only a name") << R"({"name":"剪髮"})"_ba
                                 << u"60/30 cap1 max1 none default phone=none active keys=all extras=0"_s
                                 << u"ids=[] variants=- addons=- adjust=-"_s;
    // An empty variants list is enough to carry extras, so all three extra parts are written even
    // though they are empty.
    QTest::newRow("empty variants carry the extras") << R"({"name":"a","variants":[]})"_ba
                                                     << u"60/30 cap1 max1 none default phone=none active keys=all extras=1"_s
                                                     << u"ids=[] variants=[] addons=[] adjust={}"_s;
    // An unknown approval text and a numeric resource_mode fall back to their defaults. Capacity
    // as text is read, and a max_quantity of 0 becomes 1.
    QTest::newRow("loose enums, capacity text") << R"({"approval":"nope","resource_mode":5,"capacity":"4","max_quantity":0})"_ba
                                               << u"60/30 cap4 max1 none default phone=none active keys=all extras=0"_s
                                               << u"ids=[] variants=- addons=- adjust=-"_s;
    // With mode none, the resource ids and staff adjustments read are written as empty. A capacity
    // of 0 reads as 1 and an ask_phone of "1" as true. This row has no variants key yet still
    // reads as carrying extras.
    QTest::newRow("mode none hides ids and adjustments")
        << R"({"resource_mode":"none","resource_ids":[3,4],"staff_adjust":{"3":{"price":10}},"capacity":0,"ask_phone":"1"})"_ba
        << u"60/30 cap1 max1 none default phone=true active keys=all extras=1"_s
        << u"ids=[] variants=[] addons=[] adjust={}"_s;
    // With mode choose, ids and adjustments are written. form_field_keys [] gives zero keys, which
    // is not the same as all fields.
    QTest::newRow("choose keeps them") << R"({"resource_mode":"choose","resource_ids":[3,4],"staff_adjust":{"3":{"price":10}},"approval":"manual","form_field_keys":[]})"_ba
                                      << u"60/30 cap1 max1 choose manual phone=none active keys=0 extras=1"_s
                                      << u"ids=[3,4] variants=[] addons=[] adjust={\"3\":{\"minutes\":0,\"price\":10}}"_s;
}

void TestBookingModels::serviceAndResource()
{
    QFETCH(QByteArray, json);
    const Service s = Service::fromJson(parse(json));
    const QString read = u"%1/%2 cap%3 max%4 %5 %6 phone=%7 %8 keys=%9 extras=%10"_s.arg(s.durationMin)
                             .arg(s.slotIntervalMin)
                             .arg(s.capacity)
                             .arg(s.maxQuantity)
                             .arg(wireOf(s.resourceMode), wireOf(s.approval),
                                  s.askPhone ? (*s.askPhone ? u"true"_s : u"false"_s) : u"none"_s,
                                  s.active ? u"active"_s : u"inactive"_s,
                                  s.formFieldKeys ? QString::number(s.formFieldKeys->size()) : u"all"_s)
                             .arg(s.carriesExtras ? 1 : 0);
    QTEST(read, "read");
    const QJsonObject w = s.toJson();
    // The service id is never written into the body.
    QVERIFY(!w.contains("id"_L1));
    // Prints a written key as compact JSON, or "-" when the key is not there.
    const auto part = [&](const char *key) {
        return w.contains(QLatin1StringView(key)) ? compact(w.value(QLatin1StringView(key))) : u"-"_s;
    };
    QTEST(u"ids=%1 variants=%2 addons=%3 adjust=%4"_s.arg(part("resource_ids"), part("variants"), part("addon_ids"),
                                                          part("staff_adjust")),
          "written");
    // A copy goes through the JSON form but keeps the ids.
    const Service copy = s.copyWith(false, 30);
    QCOMPARE(copy.resourceIds, s.resourceIds);
    QCOMPARE(copy.sort, 30);
    QVERIFY(!copy.active);
}

// Each row applies one change to a copy of a service and says whether the two still have the same
// body.
void TestBookingModels::serviceSameBody_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<ServiceChange>("change");
    QTest::addColumn<bool>("same");
    const QByteArray chosen = R"({"id":4,"name":"剪髮","resource_mode":"choose","resource_ids":[1,2],)"
                              R"("staff_adjust":{"1":{"price":100,"minutes":10},"2":{"price":50}},)"
                              R"("variants":[{"id":7,"name":"短","duration_min":30,"price":500}],"addon_ids":[3,5]})";
    const QByteArray direct = R"({"id":4,"name":"課程","resource_mode":"none","resource_ids":[1],)"
                              R"("staff_adjust":{"1":{"price":100}},"variants":[]})";
    const QByteArray plain = R"({"id":4,"name":"剪髮","resource_mode":"auto","resource_ids":[1]})";
    const StaffAdjust other{999, 5};
    // Left out or folded together by the writer: the same.
    QTest::newRow("another id") << chosen << ServiceChange([](Service &s) { s.id = 99; }) << true;
    QTest::newRow("no id") << chosen << ServiceChange([](Service &s) { s.id.reset(); }) << true;
    QTest::newRow("null text and empty text") << chosen << ServiceChange([](Service &s) { s.priceNote = QString(); })
                                              << true;
    // With mode none, resource ids and staff prices are not written, so changing them leaves the
    // body the same.
    QTest::newRow("direct: other resources") << direct << ServiceChange([](Service &s) { s.resourceIds = {5, 6}; })
                                             << true;
    QTest::newRow("direct: other staff prices")
        << direct << ServiceChange([](Service &s) { s.staffAdjust = {{1, {5, 5}}}; }) << true;
    // An added zero entry folds away, and reordering the staff prices does not count as a change.
    QTest::newRow("a zero staff price added")
        << chosen << ServiceChange([](Service &s) { s.staffAdjust.append(staffPrice(9)); }) << true;
    QTest::newRow("staff prices in another order")
        << chosen << ServiceChange([](Service &s) { std::reverse(s.staffAdjust.begin(), s.staffAdjust.end()); })
        << true;
    // For one id, a later non-zero entry wins over an earlier one. So a zero entry appended after
    // id 1, or a different entry put in front of it, leaves the body the same.
    QTest::newRow("a zero after a staff price of the same id")
        << chosen << ServiceChange([](Service &s) { s.staffAdjust.append(staffPrice(1)); }) << true;
    QTest::newRow("an earlier staff price of the same id")
        << chosen << ServiceChange([other](Service &s) { s.staffAdjust.prepend(staffPrice(1, other)); }) << true;
    // Without extras, neither variants, add-ons nor staff prices are written, so changing any of
    // them leaves the body the same.
    QTest::newRow("without extras: other variants")
        << plain << ServiceChange([](Service &s) { s.variants = {{1, u"長"_s, 90, 900}}; }) << true;
    QTest::newRow("without extras: other add-ons and staff prices") << plain << ServiceChange([](Service &s) {
        s.addonIds = {8};
        s.staffAdjust = {{1, {5, 5}}};
    }) << true;
    // Written: a change.
    QTest::newRow("a later staff price of the same id")
        << chosen << ServiceChange([other](Service &s) { s.staffAdjust.append(staffPrice(1, other)); }) << false;
    // Index 1 is id 2's entry (price 50). Giving it 5 minutes changes the body.
    QTest::newRow("a staff price changed")
        << chosen << ServiceChange([](Service &s) { s.staffAdjust[1].second.minutes = 5; }) << false;
    // Order matters for resource ids and add-on ids, unlike staff prices.
    QTest::newRow("resources in another order")
        << chosen << ServiceChange([](Service &s) { s.resourceIds = {2, 1}; }) << false;
    QTest::newRow("direct becomes chosen") << direct
                                           << ServiceChange([](Service &s) { s.resourceMode = ResourceMode::choose; })
                                           << false;
    QTest::newRow("carries the extras") << plain << ServiceChange([](Service &s) { s.carriesExtras = true; }) << false;
    // A variant id is part of the body, so dropping it is a change.
    QTest::newRow("a variant without its id")
        << chosen << ServiceChange([](Service &s) { s.variants[0].id.reset(); }) << false;
    QTest::newRow("add-ons in another order")
        << chosen << ServiceChange([](Service &s) { s.addonIds = {5, 3}; }) << false;
    // An empty window start is not the same as none, and an empty field-key list is not the same
    // as all fields.
    QTest::newRow("an empty window start is not none")
        << plain << ServiceChange([](Service &s) { s.windowFrom = QString(); }) << false;
    QTest::newRow("no questions is not all questions")
        << plain << ServiceChange([](Service &s) { s.formFieldKeys = QStringList{}; }) << false;
    // An explicit false for asking the phone, or 0 for minimum notice, differs from leaving the
    // shop setting in force.
    QTest::newRow("phone asked: no is not the shop's setting")
        << plain << ServiceChange([](Service &s) { s.askPhone = false; }) << false;
    QTest::newRow("shop limits become own") << plain << ServiceChange([](Service &s) { s.minNoticeMinutes = 0; })
                                            << false;
    QTest::newRow("sort") << plain << ServiceChange([](Service &s) { s.sort = 3; }) << false;
    QTest::newRow("buffer after") << plain << ServiceChange([](Service &s) { s.bufferAfter = 5; }) << false;
    QTest::newRow("capacity") << plain << ServiceChange([](Service &s) { s.capacity = 2; }) << false;
}

// Checks sameBody in both directions, so it stays symmetric, and ties it to equality of the
// written JSON. A new body field then cannot go into one without the other.
void TestBookingModels::serviceSameBody()
{
    QFETCH(QByteArray, json);
    QFETCH(ServiceChange, change);
    const Service a = Service::fromJson(parse(json));
    Service b = a;
    change(b);
    QTEST(a.sameBody(b), "same");
    QTEST(b.sameBody(a), "same");
    // The record's comparison and the bodies' agree.
    QCOMPARE(a.sameBody(b), a.toJson() == b.toJson());
}

// Checks the settings and resource records: defaults, lenient reading, equality and hashing, and
// which keys are written.
void TestBookingModels::settingsRecords()
{
    // With no key, reminders default to 24 hours before. An empty list and even null mean no
    // reminders.
    QCOMPARE(BookingSettings::fromJson({}).reminderHours, QList<qint64>{24});
    QCOMPARE(BookingSettings::fromJson(parse(R"({"reminder_hours":[]})")).reminderHours, QList<qint64>{});
    QCOMPARE(BookingSettings::fromJson(parse(R"({"reminder_hours":null})")).reminderHours, QList<qint64>{});
    // An empty message is kept, but a non-text message falls back to the default text.
    QCOMPARE(BookingSettings::fromJson(parse(R"({"reminder_message":""})")).reminderMessage, u""_s);
    QCOMPARE(BookingSettings::fromJson(parse(R"({"reminder_message":5})")).reminderMessage,
             u"提醒您明天的預約，期待您的光臨！"_s);
    // blocked_mode is matched case-sensitively: "Deny" is unknown and falls back to "manual".
    QCOMPARE(BookingSettings::fromJson(parse(R"({"blocked_mode":"Deny"})")).blockedMode, u"manual"_s);
    QCOMPARE(BookingSettings::fromJson(parse(R"({"blocked_mode":"deny"})")).blockedMode, u"deny"_s);
    // The order of reminder hours matters for equality.
    QVERIFY(BookingSettings::fromJson(parse(R"({"reminder_hours":[2,24]})"))
            != BookingSettings::fromJson(parse(R"({"reminder_hours":[24,2]})")));
    // hold_minutes given as text is read and survives a write-and-read.
    QCOMPARE(BookingSettings::fromJson(BookingSettings::fromJson(parse(R"({"hold_minutes":"9"})")).toJson()).holdMinutes, 9);
    // A default-constructed settings record hashes the same as one read from an empty object.
    QCOMPARE(qHash(BookingSettings{}), qHash(BookingSettings::fromJson({})));
    // A delay that is not numeric falls back to 2 hours, and a null message falls back to the
    // default text.
    QCOMPARE(ReviewSettings::fromJson(parse(R"({"delay_hours":"x","message":null})")).delayHours, 2);
    QCOMPARE(ReviewSettings::fromJson(parse(R"({"message":null})")).message,
             u"感謝您今天的光臨！如果滿意我們的服務，歡迎留下評價 🙏"_s);

    const Resource room = Resource::fromJson(parse(R"({"type":"room","staff_member_id":4,"color":"#aBcDeF"})"));
    QCOMPARE(room.toJson().value("staff_member_id"_L1), QJsonValue(QJsonValue::Null));
    // The colour must be "#" plus six hex digits, of either case. A missing "#", a trailing blank
    // and the three-digit form all give no colour.
    QCOMPARE(room.colorValue(), std::optional(QColor(0xAB, 0xCD, 0xEF)));
    QVERIFY(!Resource::fromJson(parse(R"({"color":"aBcDeF"})")).colorValue());
    QVERIFY(!Resource::fromJson(parse(R"({"color":"#aBcDeF "})")).colorValue());
    QVERIFY(!Resource::fromJson(parse(R"({"color":"#abc"})")).colorValue());
    // A name-only record leaves staff_member_id out entirely, where the room writes an explicit
    // null.
    QVERIFY(!Resource::fromJson(parse(R"({"name":"x"})")).toJson().contains("staff_member_id"_L1));
    // An unknown type reads as other.
    QCOMPARE(Resource::fromJson(parse(R"({"type":"robot"})")).type, ResourceType::other);
    QCOMPARE(Resource::fromJson(parse(R"({"type":"staff","staff_member_id":4})")).toJson().value("staff_member_id"_L1),
             QJsonValue(4));
    // clearStaff wins over the staff name set in the same Changes, and it also empties the LINE
    // name.
    Resource::Changes clear;
    clear.clearStaff = true;
    clear.staffName = u"新名字"_s;
    const Resource cleared = Resource::fromJson(parse(R"({"staff_member_id":4,"staff_name":"a","staff_line_name":"b"})")).copyWith(clear);
    QVERIFY(!cleared.staffMemberId);
    QVERIFY(cleared.staffName.isEmpty());
    QVERIFY(cleared.staffLineName.isEmpty());
}

// Each row is a list of form fields and the problems expected from validateBookingForm, each
// prefixed with the field's label.
void TestBookingModels::formRules_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("valid") << R"([{"key":"pet","label":"寵物","type":"text"}])"_ba << QStringList();
    // Options are compared after trimming, so "A" and " A " repeat; the empty option does not add
    // its own problem.
    QTest::newRow("select with equal options")
        << R"([{"key":"size","label":"尺寸","type":"select","options":["A"," A ",""]}])"_ba
        << QStringList{u"尺寸：選項不可重複"_s};
    QTest::newRow("select without options") << R"([{"key":"size","label":"尺寸","type":"multiselect"}])"_ba
                                            << QStringList{u"尺寸：請至少新增一個選項"_s};
    // Saving to the customer's email from a text field is accepted, but from a number field it is
    // not. Saving to the birthday from a select is refused.
    QTest::newRow("email saved from text is fine")
        << R"([{"key":"mail","label":"信箱","type":"text","save_to_customer":"email"}])"_ba << QStringList();
    QTest::newRow("email saved from number")
        << R"([{"key":"mail","label":"信箱","type":"number","save_to_customer":"email"}])"_ba
        << QStringList{u"信箱：存到顧客 Email 時，欄位類型請用 Email"_s};
    QTest::newRow("birthday saved from select")
        << R"([{"key":"b","label":"生日","type":"select","options":["x"],"save_to_customer":"birthday"}])"_ba
        << QStringList{u"生日：存到顧客生日時，欄位類型請用日期"_s};
    // A blank label is reported under a placeholder name. A key must start with a lowercase
    // letter, so "1x" fails.
    QTest::newRow("unnamed with a bad key") << R"([{"key":"1x","label":"   "}])"_ba
                                            << QStringList{u"（未命名欄位）：請輸入欄位名稱"_s,
                                                           u"（未命名欄位）：代號需以小寫英文字母開頭，只能用小寫英文、數字與底線（最多 31 字）"_s};
    // A repeated key is reported once, under the label of the second field.
    QTest::newRow("key repeated") << R"([{"key":"a","label":"甲"},{"key":"a","label":"乙"}])"_ba
                                  << QStringList{u"乙：代號「a」重複"_s};
    // 32 characters is one over the 31-character limit for a key.
    QTest::newRow("key of 32") << R"([{"key":"abcdefghijabcdefghijabcdefghijab","label":"長"}])"_ba
                               << QStringList{u"長：代號需以小寫英文字母開頭，只能用小寫英文、數字與底線（最多 31 字）"_s};
}

void TestBookingModels::formRules()
{
    QFETCH(QByteArray, fields);
    QList<BookingFormField> form;
    for (const QJsonValue &v : QJsonDocument::fromJson(fields).array())
        form << BookingFormField::fromJson(v.toObject());
    QTEST(validateBookingForm(form), "problems");
    // Sixteen valid fields are one too many.
    QList<BookingFormField> many;
    // Keys k0 to k15 and non-blank labels are each valid, so the count is the only problem.
    for (int i = 0; i < 16; ++i)
        many << BookingFormField::fromJson(QJsonObject{{u"key"_s, u"k%1"_s.arg(i)}, {u"label"_s, u"問題"_s}});
    QCOMPARE(validateBookingForm(many), QStringList{u"最多 15 個欄位"_s});
    // Options are written only for choices.
    QCOMPARE(BookingFormField::fromJson(parse(R"({"type":"text","options":["a"]})")).toJson().value("options"_L1),
             QJsonValue(QJsonArray()));
    QCOMPARE(BookingFormField::fromJson(parse(R"({"save_to_customer":null})")).toJson().value("save_to_customer"_L1),
             QJsonValue(QJsonValue::Null));
}

// Each row gives a label, the keys already in use, and the key expected from fieldKeyFromLabel.
void TestBookingModels::fieldKeys_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("inUse");
    QTest::addColumn<QString>("key");
    // A keyword found in the label decides the key. A label made only of Latin words is lowercased
    // and its words joined with underscores.
    QTest::newRow("first keyword wins") << u"寵物品種"_s << QStringList() << u"pet"_s;
    QTest::newRow("latin words") << u"Shoe Size"_s << QStringList() << u"shoe_size"_s;
    // A key made from a label that starts with a digit gets the "f_" prefix so that it starts with
    // a letter.
    QTest::newRow("leading digit") << u"2024 plan"_s << QStringList() << u"f_2024_plan"_s;
    QTest::newRow("keyword inside") << u"您的需求?"_s << QStringList() << u"needs"_s;
    // A key already in use gets the suffix "_2". A label with nothing usable becomes field_1, or
    // the next free number.
    QTest::newRow("in use") << u"顏色"_s << QStringList{u"color"_s} << u"color_2"_s;
    QTest::newRow("nothing left") << u"姓名"_s << QStringList() << u"field_1"_s;
    QTest::newRow("nothing left, first in use") << u"姓名"_s << QStringList{u"field_1"_s} << u"field_2"_s;
    // The joined text "a_very_long_label_for_a_form_question" is cut to 24 characters,
    // "a_very_long_label_for_a_", and the trailing underscore is dropped, leaving 23.
    QTest::newRow("cut at 24") << u"A very long label for a form question"_s << QStringList()
                               << u"a_very_long_label_for_a"_s;
}

void TestBookingModels::fieldKeys()
{
    QFETCH(QString, label);
    QFETCH(QStringList, inUse);
    QTEST(fieldKeyFromLabel(label, QSet<QString>(inUse.begin(), inUse.end())), "key");
    // With an empty shop name, each placeholder is filled with a sample value, and the shop name
    // falls back to a generic one.
    QCOMPARE(renderSampleTemplate(u"{店名}：{服務} {時間}"_s, QString()), u"本店：剪髮 明天 14:00"_s);
}

void TestBookingModels::scheduleRules()
{
    // Rows for the schedule draft. There are weekly rows with and without a validity period, a
    // Sunday given as 7, a row with an unreadable "9am", dated rows for one date given twice and
    // one given without a time, and a row of unknown kind.
    const auto rows = items(R"([
        {"kind":"weekly","dow":1,"start":"13:00","end":"18:00"},
        {"kind":"weekly","dow":1,"start":"09:00","end":"12:00","id":4},
        {"kind":"weekly","dow":1,"start":"10:00","end":"11:00","valid_from":"2025-01-01","valid_to":"2025-01-31"},
        {"kind":"weekly","dow":7,"start":"09:00","end":"10:00"},
        {"kind":"weekly","dow":2,"start":"9am","end":"10:00","valid_from":"2026-01-01"},
        {"kind":"date","date":"2025-01-13","closed":true},
        {"kind":"date","date":"2025-01-13","start":"10:00","end":"12:00"},
        {"kind":"date","date":"2025-01-20"},
        {"kind":"date","date":"2025-01-06","start":"15:00","end":"17:00"},
        {"kind":"other"}])");
    // Three rule sets come from the three validity periods: none, January 2025, and from 2026. The
    // 2026 set's only row has an unreadable time, so the set exists but is empty.
    ScheduleDraft d = ScheduleDraft::fromItems(rows);
    QCOMPARE(d.ruleSets.size(), 3);
    QVERIFY(!d.ruleSets[0].validFrom);
    // The two open-ended Monday rows are sorted by start time.
    QCOMPARE(ranges(d.ruleSets[0].days[1]), u"09:00–12:00 13:00–18:00"_s);
    QCOMPARE(opt(d.ruleSets[1].validFrom), u"2025-01-01"_s);
    QVERIFY(d.ruleSets[2].isEmpty());
    // Three overrides sorted by date. 13 January's closed row and its 10:00–12:00 row merge into
    // one closed override with no ranges.
    QCOMPARE(d.overrides.size(), 3);
    QCOMPARE(ymd(d.overrides[0].date), u"2025-01-06"_s);
    QVERIFY(d.overrides[1].closed);
    QVERIFY(d.overrides[1].ranges.isEmpty());

    // Monday 6 Jan 2025: special; 13 Jan closed; 20 Jan open without ranges is closed;
    // 27 Jan weekly from both sets; 3 Feb only the open-ended one; a Sunday none.
    const auto resolved = [&](const char *date) -> QString {
        const auto r = d.resolve(*parseYmd(QString::fromLatin1(date)));
        static const char *kinds[] = {"none", "weekly", "special", "closed"};
        return QString::fromLatin1(kinds[int(r.first)]) + u' ' + ranges(r.second);
    };
    QCOMPARE(resolved("2025-01-06"), u"special 15:00–17:00"_s);
    // 13 January is closed, and 20 January, an open day without ranges, resolves as closed too.
    QCOMPARE(resolved("2025-01-13"), u"closed "_s);
    QCOMPARE(resolved("2025-01-20"), u"closed "_s);
    // 27 January draws on both sets, but the January 10:00–11:00 range lies inside 09:00–12:00, so
    // the text is the same as on 3 February.
    QCOMPARE(resolved("2025-01-27"), u"weekly 09:00–12:00 13:00–18:00"_s);
    QCOMPARE(resolved("2025-02-03"), u"weekly 09:00–12:00 13:00–18:00"_s);
    // The Sunday given as 7 is not used for Sunday 26 January, which resolves as none.
    QCOMPARE(resolved("2025-01-26"), u"none "_s);

    // Written back: by rule set, day and start, then dated rows; the open
    // override without ranges leaves nothing.
    const auto back = d.toItems();
    QStringList got;
    for (const ScheduleItem &i : back)
        got << i.kind + u':' + (i.dow ? QString::number(*i.dow) : i.date.value_or(QString())) + u':'
                   + i.start.value_or(i.closed ? u"closed"_s : QString());
    QCOMPARE(got, (QStringList{u"weekly:1:09:00"_s, u"weekly:1:13:00"_s, u"weekly:1:10:00"_s, u"date:2025-01-06:15:00"_s,
                               u"date:2025-01-13:closed"_s}));
    // The signature of the draft read from the rows and of the draft read back from its own items
    // must agree, so saving does not register as an edit.
    QCOMPARE(ScheduleDraft::fromItems(rows).signature(), d.signature());
    QCOMPARE(ScheduleDraft::fromItems(back).signature(), d.signature());

    // Ranges are sorted and merged. 09:00–12:00 touches 12:00–13:30, which overlaps 13:00–15:00,
    // giving one range 09:00–15:00.
    QCOMPARE(ranges(mergeRanges({span("13:00", "15:00"), span("09:00", "12:00"), span("12:00", "13:30")})),
             u"09:00–15:00"_s);
    // A reversed range is dropped. A range may end at 1440, but not at 1441.
    QCOMPARE(ranges(mergeRanges({span("15:00", "10:00")})), QString());
    QVERIFY((TimeRange{600, 1440}).valid());
    QVERIFY(!(TimeRange{600, 1441}).valid());

    ScheduleRuleSet january;
    january.validFrom = parseYmd(u"2025-01-01"_s);
    january.validTo = parseYmd(u"2025-01-31"_s);
    ScheduleRuleSet fromEnd;
    fromEnd.validFrom = parseYmd(u"2025-01-31"_s);
    ScheduleRuleSet february;
    february.validFrom = parseYmd(u"2025-02-01"_s);
    february.validTo = parseYmd(u"2025-02-28"_s);
    // Validity periods include their end dates, so January overlaps a set starting on 31 January
    // but not February. A set without a period overlaps any other.
    QVERIFY(january.periodOverlaps(fromEnd));
    QVERIFY(!january.periodOverlaps(february));
    QVERIFY(january.periodOverlaps(ScheduleRuleSet{}));

    // A clone's lists are its own.
    ScheduleRuleSet clone = d.ruleSets[0].clone();
    clone.days[1].clear();
    QCOMPARE(d.ruleSets[0].days[1].size(), 2);
}

// Each row is a set of schedule rows and the problems expected from validate. Rule sets are
// numbered from 1 and days are given by their labels.
void TestBookingModels::scheduleValidation_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("end before start") << R"([{"kind":"weekly","dow":1,"start":"12:00","end":"09:00"}])"_ba
                                      << QStringList{u"週期規則 1・週一：12:00–09:00 的結束時間必須晚於開始時間"_s};
    QTest::newRow("overlap") << R"([{"kind":"weekly","dow":0,"start":"09:00","end":"12:00"},
        {"kind":"weekly","dow":0,"start":"11:00","end":"13:00"}])"_ba
                             << QStringList{u"週期規則 1・週日：09:00–12:00 與 11:00–13:00 重疊"_s};
    // Ranges that only touch at 12:00 do not overlap.
    QTest::newRow("touching is fine") << R"([{"kind":"weekly","dow":0,"start":"09:00","end":"12:00"},
        {"kind":"weekly","dow":0,"start":"12:00","end":"13:00"}])"_ba << QStringList();
    QTest::newRow("period backwards") << R"([{"kind":"weekly","dow":3,"start":"09:00","end":"12:00","valid_from":"2025-02-01","valid_to":"2025-01-01"}])"_ba
                                      << QStringList{u"週期規則 1：有效區間的結束日早於開始日"_s};
}

void TestBookingModels::scheduleValidation()
{
    QFETCH(QByteArray, rows);
    QTEST(ScheduleDraft::fromItems(items(rows)).validate(), "problems");

    // Overrides: an open day without ranges, and the same date twice.
    ScheduleDraft d;
    d.overrides << ScheduleOverride{*parseYmd(u"2025-03-01"_s), false, {}};
    d.overrides << ScheduleOverride{*parseYmd(u"2025-03-01"_s), true, {}};
    QCOMPARE(d.validate(), (QStringList{u"特別日 2025-03-01：請新增時段，或改為「公休」"_s,
                                        u"特別日 2025-03-01 重複設定"_s}));
}

// Checks how closures are labelled, which date they report and what they write.
void TestBookingModels::closures()
{
    // A start without an end makes it a whole-day closure. The written form keeps only the date,
    // an empty note and a null resource_id, dropping id, created_at and start.
    const Closure whole = Closure::fromJson(parse(R"({"id":3,"date":"2025-03-01","start":"10:00","created_at":1})"));
    QCOMPARE(whole.timeLabel(), u"整天"_s);
    QCOMPARE(compact(whole.toJson()), u"{\"date\":\"2025-03-01\",\"note\":\"\",\"resource_id\":null}"_s);
    // The unpadded date is reported padded by day(), and a resource_id given as text is written as
    // the number 2.
    const Closure part = Closure::fromJson(parse(R"({"date":"2025-3-1","start":"10:00","end":"12:00","resource_id":"2"})"));
    QCOMPARE(part.timeLabel(), u"10:00–12:00"_s);
    QCOMPARE(opt(part.day()), u"2025-03-01"_s);
    QCOMPARE(part.toJson().value("resource_id"_L1), QJsonValue(2));
}

// Checks the combination estimates and the item summaries.
void TestBookingModels::comboRules()
{
    Addon addon;
    addon.duration = 15;
    addon.price = 200;
    addon.name = u"護髮"_s;
    // A discount is clamped before the add-ons come in.
    const ComboEstimate e = estimateCombo(30, 500, StaffAdjust{-800, -40}, std::nullopt, {addon});
    QCOMPARE(e.minutes, 20);
    QCOMPARE(e.amount, 200);
    QCOMPARE(e.toString(), u"ComboEstimate(20, 200, [])"_s);

    const QList<ServiceVariant> variants{{1, u"短"_s, 60, 800}, {2, u"中"_s, 60, 900}, {3, u"長"_s, 90, 900}};
    Addon off = addon;
    off.active = false;
    off.name = u"停用"_s;
    const StaffAdjustMap adjust{{7, StaffAdjust{300, 15}}};
    // The range covers three variants, two resources of which only 7 has an adjustment, and one
    // active and one inactive add-on.
    const auto [shortest, longest] = estimateComboRange(
        {addon, off}, 60, 700, {5, 7}, [](qint64 id) { return u"R%1"_s.arg(id); }, adjust, variants);
    // Shortest is 短 at 60 minutes and 800 with no add-on. Longest is 長 90 + R7's 15 + 護髮's 15 =
    // 120 minutes, and 900 + 300 + 200 = 1400. The inactive add-on is left out.
    QCOMPARE(shortest.toString(), u"ComboEstimate(60, 800, [短])"_s);
    QCOMPARE(longest.toString(), u"ComboEstimate(120, 1400, [長, R7, 護髮])"_s);
    // Two variants tie in minutes and price, and both ends pick the first listed.
    const auto ties = estimateComboRange({}, 60, 700, {}, {}, {}, {{1, u"甲"_s, 60, 900}, {2, u"乙"_s, 60, 900}});
    QCOMPARE(ties.first.parts, QStringList{u"甲"_s});
    QCOMPARE(ties.second.parts, QStringList{u"甲"_s});

    // Minutes total 30 + 0 + 15 − 5 = 40, and prices 300 + 0 + 200 − 100 = 400, the staff item
    // included. The summary text shows the first variant and the add-on but not the second variant
    // or the staff.
    QList<BookingItem> summary{{u"variant"_s, 1, u"長髮"_s, 30, 300}, {u"variant"_s, 2, u"短髮"_s, 0, 0},
                               {u"addon"_s, 3, u"護髮"_s, 15, 200}, {u"staff"_s, 4, u"林"_s, -5, -100}};
    QCOMPARE(itemsSummary(summary), u"長髮 ＋護髮"_s);
    // With no variant, the summary starts straight at the add-on marker.
    QCOMPARE(itemsSummary({{u"addon"_s, 3, u"護髮"_s, 15, 200}}), u"＋護髮"_s);
    QCOMPARE(itemsMinutes(summary), 40);
    QCOMPARE(itemsUnitPrice(summary), 400);
}

// Each row checks a variant (kind "v") or a staff adjustment (kind "a") and gives the expected
// problem, with an empty string for none.
void TestBookingModels::variantAndAdjustChecks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("price");
    QTest::addColumn<QString>("problem");
    QTest::newRow("blank name") << u"v"_s << u"  "_s << 60 << 0 << u"方案名稱不可空白"_s;
    // A variant name may have up to 40 characters; a blank name and 41 characters are refused.
    QTest::newRow("40 letters") << u"v"_s << QString(40, u'長') << 60 << 0 << QString();
    QTest::newRow("41 letters") << u"v"_s << QString(41, u'長') << 60 << 0 << u"方案名稱最多 40 字"_s;
    // Variant minutes must be 5 to 1440 and a multiple of 5, and the price 0 to 10,000,000.
    QTest::newRow("1440 minutes") << u"v"_s << u"a"_s << 1440 << 0 << QString();
    QTest::newRow("1445 minutes") << u"v"_s << u"a"_s << 1445 << 0 << u"「a」的時長需為 5–1440 分鐘且為 5 的倍數"_s;
    QTest::newRow("7 minutes") << u"v"_s << u"a"_s << 7 << 0 << u"「a」的時長需為 5–1440 分鐘且為 5 的倍數"_s;
    QTest::newRow("price too high") << u"v"_s << u"a"_s << 60 << 10000001 << u"「a」的價格需為 0–10,000,000"_s;
    // Staff minutes must be −600 to 600 and a multiple of 5, and the price within ±1,000,000.
    QTest::newRow("adjust -600") << u"a"_s << u"「林」"_s << -600 << 0 << QString();
    QTest::newRow("adjust -605") << u"a"_s << u"「林」"_s << -605 << 0 << u"「林」的加減時間需為 −600–600 分且為 5 的倍數"_s;
    QTest::newRow("adjust -3") << u"a"_s << u"「林」"_s << -3 << 0 << u"「林」的加減時間需為 −600–600 分且為 5 的倍數"_s;
    QTest::newRow("adjust price -1,000,000") << u"a"_s << u"「林」"_s << 0 << -1000000 << QString();
    QTest::newRow("adjust price -1,000,001") << u"a"_s << u"「林」"_s << 0 << -1000001 << u"「林」的加價需為 −1,000,000–1,000,000"_s;
}

// The name is used as given, so adjustment rows pass an already quoted name.
void TestBookingModels::variantAndAdjustChecks()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, minutes);
    QFETCH(int, price);
    const std::optional<QString> problem = kind == "v"_L1 ? ServiceVariant{std::nullopt, name, minutes, price}.validate()
                                                          : StaffAdjust{price, minutes}.validate(name);
    QTEST(problem.value_or(QString()), "problem");
}

// Each row is a waitlist record with its expected combination text and customer text.
void TestBookingModels::waitlistTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("who");
    // Add-on names split on the full-width comma and are joined again with "、". A display name
    // that differs from the customer name is shown after it.
    QTest::newRow("full") << R"({"service_name":"剪髮","variant_name":"長髮","addon_names":"護髮，按摩","customer_name":"林","display_name":"Lin"})"_ba
                          << u"剪髮・長髮＋護髮、按摩"_s << u"林（Lin）"_s;
    // With no service name, the service id is used. The customer name is trimmed, and a display
    // name equal to it is not repeated.
    QTest::newRow("same names") << R"({"service_id":4,"customer_name":" 林 ","display_name":"林"})"_ba
                                << u"服務 #4"_s << u"林"_s;
    // With only a customer id given as text, the id is shown; with nothing, a generic word.
    QTest::newRow("id only") << R"({"service_name":"a","customer_id":"9"})"_ba << u"a"_s << u"顧客 #9"_s;
    QTest::newRow("nobody") << R"({"service_name":"a","status":""})"_ba << u"a"_s << u"顧客"_s;
}

void TestBookingModels::waitlistTexts()
{
    QFETCH(QByteArray, json);
    const WaitlistEntry w = WaitlistEntry::fromJson(parse(json));
    QTEST(w.combo(), "combo");
    QTEST(w.who(), "who");
    // The status is "waiting" when it is missing and also when it is given empty.
    QCOMPARE(w.status, u"waiting"_s);
}

// Run alone, the test still runs in a zone with daylight saving.
int main(int argc, char **argv)
{
    // TZ must be set before QCoreApplication and any time-zone lookup. A TZ already set is kept,
    // and initTestCase then fails unless it names New York.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "America/New_York");
    QCoreApplication app(argc, argv);
    TestBookingModels test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_booking_models.moc"
