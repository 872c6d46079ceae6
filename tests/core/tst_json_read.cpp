// The record-reading vocabulary: what each strict reader refuses and what
// each lenient reader turns a value of another kind into.
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

QString text(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : u"<none>"_s;
}

QString text(const std::optional<QString> &s)
{
    return s ? s->isEmpty() ? u"<empty>"_s : *s : u"<none>"_s;
}

QJsonObject objectOf(const QByteArray &json)
{
    // Invalid JSON would give an empty object, so every row uses a valid literal.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestJsonRead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textFields_data();
    void textFields();
    void numberAndObjectFields_data();
    void numberAndObjectFields();
    void wholeNumber_data();
    void wholeNumber();
    void digitsOrZero_data();
    void digitsOrZero();
    void flagOrFalse_data();
    void flagOrFalse();
    void textForms_data();
    void textForms();
};

void TestJsonRead::textFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("optional");   // optionalTextField
    QTest::addColumn<QString>("withFallback");  // textField with fallback "dflt"
    QTest::addColumn<QString>("error");

    QTest::newRow("text") << R"({"k":" a "})"_ba << true << u" a "_s << u" a "_s << QString();
    // Empty text is accepted as text, and the fallback is not used, so withFallback ends up empty
    // rather than "dflt".
    QTest::newRow("empty text stays") << R"({"k":""})"_ba << true << u"<empty>"_s << QString() << QString();
    // A missing key and a null value behave the same way: optionalTextField gives none, and
    // textField takes the fallback.
    QTest::newRow("missing") << "{}"_ba << true << u"<none>"_s << u"dflt"_s << QString();
    QTest::newRow("null") << R"({"k":null})"_ba << true << u"<none>"_s << u"dflt"_s << QString();
    // In the refused rows both readers return false and put the reason, naming the key, into why.
    // The value columns are left blank because they are checked only for readable rows.
    QTest::newRow("number refused") << R"({"k":5})"_ba << false << u""_s << u""_s << u"「k」應為文字"_s;
    QTest::newRow("flag refused") << R"({"k":true})"_ba << false << u""_s << u""_s << u"「k」應為文字"_s;
    QTest::newRow("list refused") << R"({"k":["a"]})"_ba << false << u""_s << u""_s << u"「k」應為文字"_s;
}

void TestJsonRead::textFields()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(QString, error);
    const QJsonObject object = objectOf(json);

    std::optional<QString> optional;
    QString why;
    QCOMPARE(read::optionalTextField(object, "k"_L1, optional, &why), readable);
    QCOMPARE(why, error);
    if (readable)
        QTEST(text(optional), "optional");

    // The value starts as "old", so each readable row shows that textField overwrote it with the
    // text or the fallback.
    QString withFallback = u"old"_s;
    // why is cleared so the second reader's reason is checked on its own.
    why.clear();
    QCOMPARE(read::textField(object, "k"_L1, withFallback, &why, u"dflt"_s), readable);
    QCOMPARE(why, error);
    if (readable)
        QTEST(withFallback, "withFallback");
}

void TestJsonRead::numberAndObjectFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("number");  // numberField: value, <none> or the reason
    QTest::addColumn<QString>("object");  // objectField: keys, <empty> or the reason

    // numberField accepts only JSON numbers, so the text "7" is refused rather than converted.
    // objectField accepts only objects.
    QTest::newRow("number") << R"({"k":2.5})"_ba << u"2.5"_s << u"「k」應為物件"_s;
    QTest::newRow("text digits") << R"({"k":"7"})"_ba << u"「k」應為數字"_s << u"「k」應為物件"_s;
    QTest::newRow("object") << R"({"k":{"a":1}})"_ba << u"「k」應為數字"_s << u"a"_s;
    // For a missing key or null, numberField reports none and objectField leaves an empty object,
    // and neither counts as a failure.
    QTest::newRow("missing") << "{}"_ba << u"<none>"_s << u"<empty>"_s;
    QTest::newRow("null") << R"({"k":null})"_ba << u"<none>"_s << u"<empty>"_s;
    QTest::newRow("list") << R"({"k":[1]})"_ba << u"「k」應為數字"_s << u"「k」應為物件"_s;
}

void TestJsonRead::numberAndObjectFields()
{
    QFETCH(QByteArray, json);
    const QJsonObject object = objectOf(json);

    std::optional<double> number;
    QString why;
    const bool numberRead = read::numberField(object, "k"_L1, number, &why);
    QTEST(numberRead ? (number ? QString::number(*number) : u"<none>"_s) : why, "number");

    QJsonObject nested;
    why.clear();
    const bool objectRead = read::objectField(object, "k"_L1, nested, &why);
    QTEST(objectRead ? (nested.isEmpty() ? u"<empty>"_s : nested.keys().join(u',')) : why, "object");
}

void TestJsonRead::wholeNumber_data()
{
    QTest::addColumn<QJsonValue>("value");
    // wholeNumber cuts fractions toward zero. Text is trimmed and may have a plus sign, while
    // decimal or hex text, flags and missing values give none.
    QTest::addColumn<QString>("expected");  // wholeNumber; wholeOrZero gives 0 for <none>

    QTest::newRow("number") << QJsonValue(12) << u"12"_s;
    QTest::newRow("fraction toward zero") << QJsonValue(-2.7) << u"-2"_s;
    QTest::newRow("digits with blanks") << QJsonValue(u" 8 "_s) << u"8"_s;
    QTest::newRow("plus sign") << QJsonValue(u"+4"_s) << u"4"_s;
    QTest::newRow("decimal text") << QJsonValue(u"1.5"_s) << u"<none>"_s;
    QTest::newRow("hex text") << QJsonValue(u"0x10"_s) << u"<none>"_s;
    QTest::newRow("flag") << QJsonValue(true) << u"<none>"_s;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u"<none>"_s;
    // 2^63 is one more than the qint64 maximum, so it is refused. -2^63 is exactly the qint64
    // minimum and is exactly representable as a double, so it fits.
    QTest::newRow("2^63 does not fit") << QJsonValue(9223372036854775808.0) << u"<none>"_s;
    QTest::newRow("-2^63 fits") << QJsonValue(-9223372036854775808.0) << u"-9223372036854775808"_s;
}

void TestJsonRead::wholeNumber()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(text(read::wholeNumber(value)), expected);
    // wholeOrZero must match wholeNumber, except that it gives 0 where wholeNumber gives none.
    QCOMPARE(read::wholeOrZero(value), expected == "<none>"_L1 ? 0 : expected.toLongLong());
}

void TestJsonRead::digitsOrZero_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("number") << QJsonValue(200) << qint64(200);
    QTest::newRow("fraction toward zero") << QJsonValue(-3.9) << qint64(-3);
    // Unlike wholeNumber, digitsOrZero clamps out-of-range numbers to the qint64 limits instead of
    // refusing them.
    QTest::newRow("huge clamps") << QJsonValue(1e30) << qint64(9223372036854775807LL);
    QTest::newRow("huge negative clamps") << QJsonValue(-1e30) << qint64(-9223372036854775807LL - 1);
    QTest::newRow("digits") << QJsonValue(u"404"_s) << qint64(404);
    QTest::newRow("signed digits") << QJsonValue(u"-12"_s) << qint64(-12);
    // Text must be only an optional sign followed by digits. Blanks, a bare sign, a decimal point
    // or an overflow all give 0.
    QTest::newRow("blanks refused") << QJsonValue(u" 5"_s) << qint64(0);
    QTest::newRow("sign alone") << QJsonValue(u"-"_s) << qint64(0);
    QTest::newRow("decimal text") << QJsonValue(u"2.0"_s) << qint64(0);
    // These 20 digits exceed the 19-digit qint64 maximum of 9223372036854775807.
    QTest::newRow("too many digits") << QJsonValue(u"99999999999999999999"_s) << qint64(0);
    QTest::newRow("flag") << QJsonValue(true) << qint64(0);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(0);
}

void TestJsonRead::digitsOrZero()
{
    QFETCH(QJsonValue, value);
    QTEST(read::digitsOrZero(value), "expected");
}

void TestJsonRead::flagOrFalse_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("false") << QJsonValue(false) << false;
    // Any non-zero number is true, including 0.5.
    QTest::newRow("one") << QJsonValue(1) << true;
    QTest::newRow("fraction") << QJsonValue(0.5) << true;
    QTest::newRow("zero") << QJsonValue(0) << false;
    // Text counts as true for "1" and "TRUE" in these rows, but "yes", "0" and " true" with a
    // leading blank are false.
    QTest::newRow("text 1") << QJsonValue(u"1"_s) << true;
    QTest::newRow("text TRUE") << QJsonValue(u"TRUE"_s) << true;
    QTest::newRow("text yes") << QJsonValue(u"yes"_s) << false;
    QTest::newRow("text 0") << QJsonValue(u"0"_s) << false;
    QTest::newRow("text true with blanks") << QJsonValue(u" true"_s) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("object") << QJsonValue(QJsonObject{{u"a"_s, true}}) << false;
}

void TestJsonRead::flagOrFalse()
{
    QFETCH(QJsonValue, value);
    QTEST(read::flagOrFalse(value), "expected");
}

void TestJsonRead::textForms_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("anyAsText");
    QTest::addColumn<QString>("textOrNumberText");
    QTest::addColumn<QString>("trimmedTextOrNone");
    QTest::addColumn<QString>("comparableText");

    // Text passes through unchanged in every form except trimmedTextOrNone, which trims it and
    // gives none when nothing is left.
    QTest::newRow("text") << QJsonValue(u" ab "_s) << u" ab "_s << u" ab "_s << u"ab"_s << u" ab "_s;
    QTest::newRow("blank text") << QJsonValue(u"  "_s) << u"  "_s << u"  "_s << u"<none>"_s << u"  "_s;
    QTest::newRow("whole number") << QJsonValue(42) << u"42"_s << u"42"_s << u"42"_s << u"42"_s;
    QTest::newRow("fraction") << QJsonValue(0.1) << u"0.1"_s << u"0.1"_s << u"0.1"_s << u"0.1"_s;
    // 0.1 + 0.2 is not exactly 0.3 as a double, so all 17 significant digits are needed to write
    // it exactly.
    QTest::newRow("fraction needing every digit") << QJsonValue(0.1 + 0.2) << u"0.30000000000000004"_s
                                                  << u"0.30000000000000004"_s << u"0.30000000000000004"_s
                                                  << u"0.30000000000000004"_s;
    // Only comparableText writes 1e16 in exponent form. The other three forms write all of its
    // whole digits.
    QTest::newRow("large whole number") << QJsonValue(1e16) << u"10000000000000000"_s
                                        << u"10000000000000000"_s << u"10000000000000000"_s << u"1e+16"_s;
    // textOrNumberText gives empty text for flags, lists and objects, and trimmedTextOrNone gives
    // none for them.
    QTest::newRow("flag") << QJsonValue(true) << u"true"_s << u""_s << u"<none>"_s << u"true"_s;
    // Lists and objects come out as compact JSON in anyAsText and comparableText.
    QTest::newRow("list") << QJsonValue(QJsonArray{1, u"a"_s}) << uR"([1,"a"])"_s << u""_s << u"<none>"_s
                          << uR"([1,"a"])"_s;
    QTest::newRow("object") << QJsonValue(QJsonObject{{u"a"_s, 1}}) << uR"({"a":1})"_s << u""_s << u"<none>"_s
                            << uR"({"a":1})"_s;
    // Only comparableText gives null a visible form, "null". A missing value is empty text, or
    // none, in every form.
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << u""_s << u""_s << u"<none>"_s << u"null"_s;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u""_s << u""_s << u"<none>"_s << u""_s;
}

void TestJsonRead::textForms()
{
    QFETCH(QJsonValue, value);
    QTEST(read::anyAsText(value), "anyAsText");
    QTEST(read::textOrNumberText(value), "textOrNumberText");
    QTEST(text(read::trimmedTextOrNone(value)), "trimmedTextOrNone");
    QTEST(read::comparableText(value), "comparableText");
}

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
