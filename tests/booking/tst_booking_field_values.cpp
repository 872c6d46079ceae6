// A booking's form answers as the console holds them: what odd server input
// becomes, how each control reads an answer, what each one writes, and what
// goes back to the Worker.
#include "features/booking/data/booking_field_values.h"
#include "features/booking/data/booking_models.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using models::BookingFieldValues;
using models::BookingFormField;

namespace {

QJsonObject parse(const QByteArray &json)
{
    // Invalid JSON or a top-level array gives an empty object here.
    return QJsonDocument::fromJson(json).object();
}

QString compact(const BookingFieldValues &values)
{
    // QJsonObject keeps its keys sorted, so equal answer sets give equal compact strings whatever
    // order their keys came in.
    return QString::fromUtf8(QJsonDocument(values.toJson()).toJson(QJsonDocument::Compact));
}

// The answers of a booking the server sent as `booking`.
BookingFieldValues answersOf(const QByteArray &booking)
{
    return models::Booking::fromJson(parse(booking)).fields;
}

} // namespace

class TestBookingFieldValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromServer_data();
    void fromServer();
    void readingAnAnswer_data();
    void readingAnAnswer();
    void cleaning_data();
    void cleaning();
    void typedNumbers_data();
    void typedNumbers();
    void writing_data();
    void writing();
};

// Whatever the server holds, the answers it sent go back unchanged and
// nothing else is made of them.
void TestBookingFieldValues::fromServer_data()
{
    QTest::addColumn<QByteArray>("booking");
    QTest::addColumn<QString>("kept");
    // Anything that is not an object, or text that parses to an object, gives an empty set; text
    // holding JSON of an object is parsed into it.
    QTest::newRow("missing") << R"({"id":1})"_ba << u"{}"_s;
    QTest::newRow("null") << R"({"fields":null})"_ba << u"{}"_s;
    QTest::newRow("a number") << R"({"fields":3})"_ba << u"{}"_s;
    QTest::newRow("a list") << R"({"fields":["a"]})"_ba << u"{}"_s;
    QTest::newRow("JSON text of an object") << R"({"fields":"{\"a\":\"x\"}"})"_ba << uR"({"a":"x"})"_s;
    QTest::newRow("JSON text of a list") << R"({"fields":"[1]"})"_ba << u"{}"_s;
    QTest::newRow("text not JSON") << R"({"fields":"x"})"_ba << u"{}"_s;
    // Every JSON kind is kept as sent, including blank text, empty strings, empty lists and nulls.
    QTest::newRow("answers of every kind kept as they came")
        << R"({"fields":{"b":true,"e":"","l":["甲",2,null],"m":[],"n":2.5,"o":{"x":1},"t":" 長髮 ","w":12,"z":null}})"_ba
        << uR"({"b":true,"e":"","l":["甲",2,null],"m":[],"n":2.5,"o":{"x":1},"t":" 長髮 ","w":12,"z":null})"_s;
}

void TestBookingFieldValues::fromServer()
{
    QFETCH(QByteArray, booking);
    QTEST(compact(answersOf(booking)), "kept");
}

// One answer as a text control, a select or date, a multiselect and the
// booking's card read it.
void TestBookingFieldValues::readingAnAnswer_data()
{
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("text");
    // The "-" stands for an empty optional, since textAnswer() returns one.
    QTest::addColumn<QString>("textAnswer");  // "-" for none
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << "{}"_ba << QString() << u"-"_s << QStringList() << QString();
    QTest::newRow("null") << R"({"a":null})"_ba << QString() << u"-"_s << QStringList() << QString();
    // Text stays untrimmed for editing and choosing but is trimmed for display; a single string
    // reads as one chosen item.
    QTest::newRow("text") << R"({"a":" 長髮 "})"_ba << u" 長髮 "_s << u" 長髮 "_s << QStringList{u" 長髮 "_s}
                          << u"長髮"_s;
    // Empty text still gives a text answer, the empty string, unlike a missing or null answer.
    QTest::newRow("empty text") << R"({"a":""})"_ba << QString() << QString() << QStringList() << QString();
    QTest::newRow("whole number") << R"({"a":12})"_ba << u"12"_s << u"-"_s << QStringList() << u"12"_s;
    QTest::newRow("other number") << R"({"a":2.5})"_ba << u"2.5"_s << u"-"_s << QStringList() << u"2.5"_s;
    QTest::newRow("number 3 chooses nothing") << R"({"a":3})"_ba << u"3"_s << u"-"_s << QStringList() << u"3"_s;
    // A flag reads as "true" in a text control and shows as the yes word on the card.
    QTest::newRow("flag") << R"({"a":true})"_ba << u"true"_s << u"-"_s << QStringList() << u"是"_s;
    // List items read as text for a multiselect, the empty one included, while display joins them
    // with the list mark and drops the empty one.
    QTest::newRow("list") << R"({"a":["甲",2,""]})"_ba << QString() << u"-"_s
                          << QStringList{u"甲"_s, u"2"_s, QString()} << u"甲、2"_s;
    // An object is neither text nor choices; display shows it as compact JSON.
    QTest::newRow("object") << R"({"a":{"x":1}})"_ba << QString() << u"-"_s << QStringList() << uR"({"x":1})"_s;
}

void TestBookingFieldValues::readingAnAnswer()
{
    QFETCH(QByteArray, answers);
    const auto values = BookingFieldValues::fromJson(parse(answers));
    QTEST(values.text(u"a"_s), "text");
    QTEST(values.textAnswer(u"a"_s).value_or(u"-"_s), "textAnswer");
    QTEST(values.chosen(u"a"_s), "chosen");
    QTEST(values.shownText(u"a"_s), "shown");
}

void TestBookingFieldValues::cleaning_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // cleaned() trims text, drops blank text, empty lists and nulls, and keeps 0 and false.
    QTest::newRow("the mixed map") << R"({"a":" x ","b":"  ","c":[],"d":null,"e":0,"f":false})"_ba
                                   << R"({"a":"x","e":0,"f":false})"_ba;
    // List items and numbers pass through as they are, untrimmed.
    QTest::newRow("lists and numbers kept") << R"({"m":["甲"," 乙 "],"n":1.5})"_ba << R"({"m":["甲"," 乙 "],"n":1.5})"_ba;
    QTest::newRow("empty") << "{}"_ba << "{}"_ba;
}

void TestBookingFieldValues::cleaning()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    // Both sides go through fromJson so they are compared in the same form.
    QCOMPARE(compact(BookingFieldValues::fromJson(parse(in)).cleaned()),
             compact(BookingFieldValues::fromJson(parse(out))));
}

void TestBookingFieldValues::typedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    // Typed text is trimmed and stored as a JSON number when it reads as one (1.50 becomes 1.5);
    // "1-2" stays text and blank text stores null instead of removing the key.
    QTest::newRow("12 with blanks") << u" 12 "_s << R"({"v":12})"_ba;
    QTest::newRow("1.50") << u"1.50"_s << R"({"v":1.5})"_ba;
    QTest::newRow("1-2 stays text") << u"1-2"_s << R"({"v":"1-2"})"_ba;
    QTest::newRow("negative") << u"-3"_s << R"({"v":-3})"_ba;
    QTest::newRow("cleared") << u"  "_s << R"({"v":null})"_ba;
}

void TestBookingFieldValues::typedNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    BookingFieldValues values;
    values.setTypedNumber(u"v"_s, typed);
    QCOMPARE(compact(values), compact(BookingFieldValues::fromJson(parse(stored))));
}

// Each write leaves the other answers, unknown keys too, as they were; only
// the answers to the asked fields go into a new booking.
void TestBookingFieldValues::writing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("after");
    const QByteArray others = R"("hidden":{"x":1},"t":"舊")";
    // setText keeps blanks as typed; trimming is left to cleaned().
    QTest::newRow("a text, blank as typed") << u"text"_s << R"({"a":"  ",)" + others + "}";
    QTest::newRow("chosen") << u"chosen"_s << R"({"a":["甲","乙"],)" + others + "}";
    // clear() stores null rather than removing the key.
    QTest::newRow("cleared stays as none") << u"clear"_s << R"({"a":null,)" + others + "}";
    // take() copies the other set's keys over ours and keeps ours that it lacks: "a" is added, "t"
    // replaced, "hidden" kept.
    QTest::newRow("a customer's answers replace") << u"take"_s << R"({"a":["貓"],"hidden":{"x":1},"t":"新"})"_ba;
    // onlyFor() keeps only answers present under the given fields' keys: "a" has none so it is not
    // added, and "hidden" is dropped.
    QTest::newRow("a new booking sends the asked ones") << u"onlyFor"_s << R"({"t":"舊"})"_ba;
}

void TestBookingFieldValues::writing()
{
    QFETCH(QString, step);
    // Every step starts from the same two answers, one under a key no form field here names.
    auto values = BookingFieldValues::fromJson(parse(R"({"hidden":{"x":1},"t":"舊"})"));
    if (step == "text"_L1)
        values.setText(u"a"_s, u"  "_s);
    else if (step == "chosen"_L1)
        values.setChosen(u"a"_s, {u"甲"_s, u"乙"_s});
    else if (step == "clear"_L1)
        values.clear(u"a"_s);
    else if (step == "take"_L1)
        values.take(BookingFieldValues::fromJson(parse(R"({"a":["貓"],"t":"新"})")));
    else if (step == "onlyFor"_L1)
        values = values.onlyFor({BookingFormField{.key = u"a"_s}, BookingFormField{.key = u"t"_s}});
    QFETCH(QByteArray, after);
    QCOMPARE(compact(values), compact(BookingFieldValues::fromJson(parse(after))));
}

// The values are plain data, so no application object is created.
QTEST_APPLESS_MAIN(TestBookingFieldValues)
#include "tst_booking_field_values.moc"
