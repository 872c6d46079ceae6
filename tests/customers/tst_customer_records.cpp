// The customer records read the Worker's loosely typed JSON with their own
// readers, segments write the exact JSON the Worker and broadcasts expect,
// and the shared display texts follow their rules.
#include "features/customers/data/customers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models::customers;

namespace {
QJsonValue json(const char *text)
{
    // Wrapped so that scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    // Text that fails to parse leaves an empty array, and at(0) on an empty array gives an
    // undefined value rather than null, so a typo in a row shows up as a mismatch instead of a
    // null.
    return doc.array().at(0);
}
// Gives the object of a JSON text; text that does not parse, or parses to something other than an
// object, yields an empty object.
QJsonObject object(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// Each *_data slot builds a table whose rows QTest feeds to the slot with the same stem, which
// reads columns with QFETCH or compares against them by name with QTEST.
class TestCustomerRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void integers_data();
    void integers();
    void flags_data();
    void flags();
    void texts_data();
    void texts();
    void lists_data();
    void lists();
    void instants_data();
    void instants();
    void labels_data();
    void labels();
    void nextBooking_data();
    void nextBooking();
    void bookingWhenInTaipei_data();
    void bookingWhenInTaipei();
    void detailBookings();
    void pageReading_data();
    void pageReading();
    void segmentJson_data();
    void segmentJson();
    void segmentReading_data();
    void segmentReading();
    void quickSegments();
    void formFields();
    void fieldText_data();
    void fieldText();
    void daysAgoTexts_data();
    void daysAgoTexts();
};

// The integer reader truncates reals toward zero, reads numbers inside text, turns true into 1,
// and falls back to 0 for whatever it cannot read; only null and empty text count as no value for
// the optional form.
void TestCustomerRecords::integers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<bool>("none");  // _iOrNull gives none
    QTest::newRow("whole") << "7"_ba << qint64(7) << false;
    QTest::newRow("text") << R"("3")"_ba << qint64(3) << false;
    QTest::newRow("real") << "3.9"_ba << qint64(3) << false;
    // Truncation rather than flooring: -3.9 becomes -3, not -4.
    QTest::newRow("negative real") << "-3.9"_ba << qint64(-3) << false;
    QTest::newRow("flag") << "true"_ba << qint64(1) << false;
    QTest::newRow("real text") << R"("2.5")"_ba << qint64(2) << false;
    // Text holding no number still counts as a value for _iOrNull and reads as 0, unlike the empty
    // text two rows down.
    QTest::newRow("text no number") << R"("abc")"_ba << qint64(0) << false;
    // Text naming infinity is not taken as a number, so it reads as 0.
    QTest::newRow("infinite text") << R"("inf")"_ba << qint64(0) << false;
    QTest::newRow("empty text") << R"("")"_ba << qint64(0) << true;
    QTest::newRow("null") << "null"_ba << qint64(0) << true;
    // A list is present but unreadable: 0, yet still a value.
    QTest::newRow("list") << "[1]"_ba << qint64(0) << false;
}

// Each row checks the bare reader, its optional twin and the Customer field built on them, so a
// change in either reader shows up in both places.
void TestCustomerRecords::integers()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, integer);
    QFETCH(bool, none);
    const QJsonValue v = json(value.constData());
    QCOMPARE(_i(v), integer);
    QCOMPARE(!_iOrNull(v).has_value(), none);
    // The same value as a customer's visit count.
    const Customer c = Customer::fromJson(object(QByteArray("{\"visit_count\":" + value + "}")));
    // An unreadable visit count becomes 0 on the record rather than failing the read.
    QCOMPARE(c.visitCount, integer);
}

// Text is true when it reads TRUE or 1, and any nonzero number is true; other words such as yes
// stay false.
void TestCustomerRecords::flags_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("flag");
    QTest::newRow("TRUE") << R"("TRUE")"_ba << true;
    QTest::newRow("one") << "1"_ba << true;
    QTest::newRow("one text") << R"("1")"_ba << true;
    QTest::newRow("real") << "0.5"_ba << true;
    QTest::newRow("yes") << R"("yes")"_ba << false;
    QTest::newRow("zero") << "0"_ba << false;
    QTest::newRow("false") << "false"_ba << false;
    QTest::newRow("null") << "null"_ba << false;
}

// blocked serves as the sample flag field, so each row builds a one-key customer.
void TestCustomerRecords::flags()
{
    QFETCH(QByteArray, value);
    const Customer c = Customer::fromJson(object(QByteArray("{\"blocked\":" + value + "}")));
    QTEST(c.blocked, "flag");
}

// Text fields accept scalars in their JSON spelling: a phone sent as a number keeps its digits,
// and a flag becomes the word false.
void TestCustomerRecords::texts_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << R"("0912")"_ba << u"0912"_s;
    QTest::newRow("number") << "912345678"_ba << u"912345678"_s;
    QTest::newRow("real") << "1.5"_ba << u"1.5"_s;
    QTest::newRow("flag") << "false"_ba << u"false"_s;
    // Null gives a null QString, and QTEST compares against exactly that.
    QTest::newRow("null") << "null"_ba << QString();
}

void TestCustomerRecords::texts()
{
    QFETCH(QByteArray, value);
    const Customer c = Customer::fromJson(object(QByteArray("{\"phone\":" + value + "}")));
    QTEST(c.phone, "text");
    // A missing key reads as empty text too.
    QVERIFY(Customer::fromJson({}).phone.isEmpty());
}

// Tags and custom fields may come as real JSON or as JSON encoded inside a string; each is
// decoded, and a value of the wrong kind yields an empty result rather than a failed read.
void TestCustomerRecords::lists_data()
{
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("fieldCount");
    // The string is decoded first, then the empty tag is dropped, leaving one.
    QTest::newRow("tags as JSON text") << R"({"tags":"[\"VIP\",\"\"]"})"_ba << QStringList{u"VIP"_s} << 0;
    QTest::newRow("number for tags") << R"({"tags":5})"_ba << QStringList() << 0;
    QTest::newRow("broken JSON text") << R"({"tags":"[\"VIP\""})"_ba << QStringList() << 0;
    // Numbers become text and null is dropped: [1,"A",null] gives "1" and "A".
    QTest::newRow("numbers in tags") << R"({"tags":[1,"A",null]})"_ba << QStringList{u"1"_s, u"A"_s} << 0;
    // The fields string decodes to an object with keys a and b, so the count is 2.
    QTest::newRow("fields as text") << R"({"fields":"{\"a\":1,\"b\":[\"x\"]}"})"_ba << QStringList() << 2;
    // A list is not a field map, so nothing is kept.
    QTest::newRow("fields as list") << R"({"fields":[1,2]})"_ba << QStringList() << 0;
}

void TestCustomerRecords::lists()
{
    QFETCH(QByteArray, customer);
    const Customer c = Customer::fromJson(object(customer.constData()));
    QTEST(c.tags, "tags");
    QTEST(int(c.fields.size()), "fieldCount");
}

void TestCustomerRecords::instants_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds");  // 0: none
    QTest::newRow("number") << "1700000000"_ba << qint64(1700000000);
    // A real number is truncated to its whole seconds.
    QTest::newRow("real") << "1700000000.9"_ba << qint64(1700000000);
    QTest::newRow("text") << R"("1700000000")"_ba << qint64(1700000000);
    QTest::newRow("zero") << "0"_ba << qint64(0);
    // Negative seconds are treated like zero: no visit.
    QTest::newRow("negative") << "-5"_ba << qint64(0);
    // Text must hold a whole number; a fraction in text is rejected, although a bare real is
    // accepted.
    QTest::newRow("real text") << R"("1700000000.5")"_ba << qint64(0);
    // Date strings are not parsed; only epoch seconds count.
    QTest::newRow("date text") << R"("2024-01-01")"_ba << qint64(0);
    // An instant past year 9999 gives none rather than an out-of-range date.
    QTest::newRow("beyond year 9999") << "1e15"_ba << qint64(0);
}

void TestCustomerRecords::instants()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    const Customer c = Customer::fromJson(object(QByteArray("{\"last_visit_at\":" + value + "}")));
    // has_value must match the expectation both ways, so a reader that invents an instant for bad
    // input fails too.
    QCOMPARE(c.lastVisitAt.has_value(), seconds != 0);
    if (seconds)
        QCOMPARE(c.lastVisitAt->toSecsSinceEpoch(), seconds);
}

// label() takes the first nonblank of trimmed name, display_name, phone, then a fixed placeholder;
// sourceLabel() maps known source codes to display words, passes unknown codes through and shows a
// dash when there is none.
void TestCustomerRecords::labels_data()
{
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("source");
    // The name is trimmed, so the blanks around it do not reach the label.
    QTest::newRow("name") << R"({"name":" 王小明 ","display_name":"Ming","source":"line"})"_ba << u"王小明"_s << u"LINE"_s;
    // A name of only blanks counts as missing, so display_name wins.
    QTest::newRow("blank name") << R"({"name":"  ","display_name":"Ming","source":"booking"})"_ba << u"Ming"_s
                                << u"預約"_s;
    QTest::newRow("only phone") << R"({"phone":"0912-000-111","source":"app"})"_ba << u"0912-000-111"_s
                                << u"後台建立"_s;
    QTest::newRow("nothing") << R"({"source":"import"})"_ba << u"未命名顧客"_s << u"匯入"_s;
    QTest::newRow("no source") << R"({})"_ba << u"未命名顧客"_s << u"—"_s;
    // An unknown source code is shown exactly as sent.
    QTest::newRow("other source") << R"({"source":"pos"})"_ba << u"未命名顧客"_s << u"pos"_s;
}

void TestCustomerRecords::labels()
{
    QFETCH(QByteArray, customer);
    const Customer c = Customer::fromJson(object(customer.constData()));
    QTEST(c.label(), "label");
    QTEST(c.sourceLabel(), "source");
}

// An empty next_booking object counts as no booking, while one known field such as a service name
// is enough; hasStart then tells whether a start time was read.
void TestCustomerRecords::nextBooking_data()
{
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<bool>("has");
    QTest::addColumn<bool>("hasStart");
    QTest::newRow("missing") << R"({})"_ba << false << false;
    QTest::newRow("empty object") << R"({"next_booking":{}})"_ba << false << false;
    QTest::newRow("only service") << R"({"next_booking":{"service_name":"剪髮"}})"_ba << true << false;
    // The booking may arrive as JSON text and is decoded before reading.
    QTest::newRow("as text") << R"({"next_booking":"{\"start_at\":1700000000}"})"_ba << true << true;
}

void TestCustomerRecords::nextBooking()
{
    QFETCH(QByteArray, customer);
    QFETCH(bool, has);
    const Customer c = Customer::fromJson(object(customer.constData()));
    QCOMPARE(c.nextBooking.has_value(), has);
    // hasStart is only checked when a booking exists, since dereferencing an empty optional is
    // undefined.
    if (has)
        QTEST(c.nextBooking->startAt.has_value(), "hasStart");
}

void TestCustomerRecords::bookingWhenInTaipei_data()
{
    QTest::addColumn<qint64>("startAt");
    QTest::addColumn<QString>("text");
    // Booking times are the shop's Taipei clock, whatever the computer's zone.
    QTest::newRow("opening hour") << qint64(1797386400) << u"12/16（週三）10:00"_s;
    // 01:30 in Taipei is 17:30 of the previous day in UTC, so a formatter using the UTC or local
    // clock would print another date here.
    QTest::newRow("past midnight in Taipei") << qint64(1798738200) << u"1/1（週五）01:30"_s;
}

void TestCustomerRecords::bookingWhenInTaipei()
{
    QFETCH(qint64, startAt);
    const Customer c = Customer::fromJson(
        QJsonObject{{u"next_booking"_s, QJsonObject{{u"start_at"_s, startAt}, {u"service_name"_s, u"剪髮"_s}}}});
    QVERIFY(c.nextBooking);
    QTEST(models::customers::fmtBookingWhen(c.nextBooking->startAt), "text");
}

// CustomerDetail accepts the customer as JSON text and the conversation id as numeric text, and
// splits its bookings around a given instant: with now at 1700000000, only booking 1, confirmed
// and 86400 seconds ahead, is upcoming.
void TestCustomerRecords::detailBookings()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const auto detail = CustomerDetail::fromJson(object(R"({
        "customer": "{\"id\":4,\"name\":\"林\"}",
        "conversation_id": "12",
        "bookings": [
            {"id":1,"status":"confirmed","start_at":1700086400},
            "{\"id\":2,\"status\":\"cancelled\",\"start_at\":1700172800}",
            {"id":3,"status":"completed","start_at":1699900000},
            {"id":4,"status":"pending"}
        ]})"));
    QVERIFY(detail);
    QCOMPARE(detail->customer.id, qint64(4));
    QCOMPARE(detail->conversationId, std::optional<qint64>(12));
    QList<qint64> upcoming, past;
    for (const auto &b : detail->upcoming(now))
        upcoming << b.id;
    for (const auto &b : detail->past(now))
        past << b.id;
    QCOMPARE(upcoming, (QList<qint64>{1}));
    // Booking 2 lies ahead but is cancelled, 3 is completed and earlier, 4 has no start; all three
    // land in past, in the order the reply listed them.
    QCOMPARE(past, (QList<qint64>{2, 3, 4}));

    // Bookings that are there but no list make the read fail.
    QString why;
    // Unlike the lenient field readers, a bookings value that is present but not a list fails the
    // whole read and fills the reason out-parameter.
    QVERIFY(!CustomerDetail::fromJson(object(R"({"bookings":{"id":1}})"), &why));
    QVERIFY(!why.isEmpty());
    // An empty reply still succeeds, with no bookings and no conversation id.
    const auto bare = CustomerDetail::fromJson({});
    QVERIFY(bare && bare->bookings.isEmpty() && !bare->conversationId);
}

// Page replies are read strictly: an items value, item or total of the wrong kind fails the page
// instead of being coerced.
void TestCustomerRecords::pageReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("items");
    QTest::addColumn<qint64>("total");
    QTest::newRow("items and total") << R"({"items":[{"id":1},{"id":2}],"total":120})"_ba << true << 2 << qint64(120);
    // Without total, the total falls back to the number of items read, here 2.
    QTest::newRow("no total") << R"({"items":[{"id":1},{"id":2}]})"_ba << true << 2 << qint64(2);
    QTest::newRow("no items") << R"({})"_ba << true << 0 << qint64(0);
    QTest::newRow("items not a list") << R"({"items":{"id":1}})"_ba << false << 0 << qint64(0);
    QTest::newRow("item not an object") << R"({"items":[1]})"_ba << false << 0 << qint64(0);
    // Total as text fails here, although customer fields accept numbers written as text.
    QTest::newRow("total as text") << R"({"items":[],"total":"5"})"_ba << false << 0 << qint64(0);
}

void TestCustomerRecords::pageReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    const auto page = CustomerPage::fromJson(object(reply.constData()));
    QCOMPARE(page.has_value(), ok);
    if (ok) {
        QTEST(int(page->items.size()), "items");
        QTEST(page->total, "total");
    }
}

// The which column picks one setup in segmentJson's switch; text holds the exact bytes toQueryText
// must produce, key order included.
void TestCustomerRecords::segmentJson_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("default") << 0 << "{}"_ba;
    // blockedOnly writes include_blocked as well, ahead of blocked_only.
    QTest::newRow("blocked only") << 1 << R"({"include_blocked":true,"blocked_only":true})"_ba;
    QTest::newRow("include blocked") << 2 << R"({"include_blocked":true})"_ba;
    // Every field set at once fixes the full key order, with include_blocked last after
    // customer_ids.
    QTest::newRow("every key in order") << 3
                                        << R"({"tags_any":["VIP"],"tags_all":["A","B"],"exclude_tags":["X"],)"
                                           R"("last_visit_before_days":60,"last_visit_within_days":30,)"
                                           R"("never_visited":true,"birthday_month":"current","service_ids":[3,7],)"
                                           R"("booked_within_days":14,"min_visits":2,"customer_ids":[9],)"
                                           R"("include_blocked":true})"_ba;
    // birthdayMonth holds either the word current or a month number, and each is written in its
    // own JSON type.
    QTest::newRow("month number") << 4 << R"({"birthday_month":3})"_ba;
}

void TestCustomerRecords::segmentJson()
{
    QFETCH(int, which);
    CustomerSegment s;
    switch (which) {
    case 1: s.blockedOnly = true; break;
    case 2: s.includeBlocked = true; break;
    case 3:
        s.tagsAny = {u"VIP"_s};
        s.tagsAll = {u"A"_s, u"B"_s};
        s.excludeTags = {u"X"_s};
        s.lastVisitBeforeDays = 60;
        s.lastVisitWithinDays = 30;
        s.neverVisited = true;
        s.birthdayMonth = u"current"_s;
        s.serviceIds = {3, 7};
        s.bookedWithinDays = 14;
        s.minVisits = 2;
        s.customerIds = {9};
        s.includeBlocked = true;
        break;
    case 4: s.birthdayMonth = qint64(3); break;
    default: break;
    }
    QTEST(s.toQueryText(), "text");
    // Only the untouched segment is empty; includeBlocked alone already makes it non-empty.
    QCOMPARE(s.isEmpty(), which == 0);
    // Read back, the segment writes the same text.
    QCOMPARE(CustomerSegment::fromJson(QString::fromUtf8(s.toQueryText())).toQueryText(), s.toQueryText());
}

// fromJson normalises what it reads: numeric texts become numbers, empty or invalid entries are
// dropped and a segment given as JSON text is decoded, so writing it back shows the cleaned form.
void TestCustomerRecords::segmentReading_data()
{
    QTest::addColumn<QByteArray>("segment");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("month current") << R"({"birthday_month":"current"})"_ba << R"({"birthday_month":"current"})"_ba;
    // A month given as text is written back as a number.
    QTest::newRow("month text") << R"({"birthday_month":"3"})"_ba << R"({"birthday_month":3})"_ba;
    // Empty month text counts as unset, so nothing is written.
    QTest::newRow("month empty") << R"({"birthday_month":""})"_ba << "{}"_ba;
    // Ids of 0 or below are dropped and "7" becomes 7, leaving [3,7].
    QTest::newRow("service ids") << R"({"service_ids":[3,0,-1,"7"]})"_ba << R"({"service_ids":[3,7]})"_ba;
    // The whole segment is JSON inside a string, and its "2" becomes the number 2.
    QTest::newRow("as JSON text") << R"("{\"min_visits\":\"2\"}")"_ba << R"({"min_visits":2})"_ba;
    // A value that is not an object gives an empty segment rather than an error.
    QTest::newRow("not an object") << R"([1])"_ba << "{}"_ba;
}

void TestCustomerRecords::segmentReading()
{
    QFETCH(QByteArray, segment);
    QTEST(CustomerSegment::fromJson(json(segment.constData())).toQueryText(), "written");
}

// Every preset below writes include_blocked; blocked narrows with blocked_only instead of a visit
// or birthday rule.
void TestCustomerRecords::quickSegments()
{
    using Q = CustomerQuickSegment;
    const QList<std::pair<Q, QByteArray>> expected{
        {Q::returning, R"({"min_visits":2,"include_blocked":true})"},
        {Q::lapsed, R"({"last_visit_before_days":60,"include_blocked":true})"},
        {Q::birthday, R"({"birthday_month":"current","include_blocked":true})"},
        {Q::neverVisited, R"({"never_visited":true,"include_blocked":true})"},
        {Q::blocked, R"({"include_blocked":true,"blocked_only":true})"},
    };
    // The all segment has no filter, so the optional is empty.
    QVERIFY(!quickSegmentFilter(Q::all));
    for (const auto &[quick, text] : expected)
        QCOMPARE(quickSegmentFilter(quick)->toQueryText(), text);
    QStringList labels;
    for (const Q q : models::customers::quickSegments())
        labels << quickSegmentLabel(q);
    // quickSegments() lists all six in display order, starting with all.
    QCOMPARE(labels, (QStringList{u"全部"_s, u"回頭客"_s, u"超過 60 天沒來"_s, u"本月壽星"_s, u"未到過"_s, u"封鎖"_s}));
    QStringList wire;
    for (const CustomerSort s : customerSorts())
        wire << sortWireValue(s);
    // sortWireValue gives the query value for each sort, in the order customerSorts() offers them.
    QCOMPARE(wire, (QStringList{u"recent"_s, u"last_visit"_s, u"visits"_s, u"spent"_s, u"name"_s}));
}

// booking_form, a single field and a field's options may each be JSON text nested inside JSON
// text; the escaping here stacks that up to three levels deep.
void TestCustomerRecords::formFields()
{
    const auto fields = BookingFormField::listFromSettings(object(R"({"booking_form":
        "{\"fields\":[{\"key\":\"hair\",\"label\":\"\",\"options\":\"[\\\"長\\\",\\\"短\\\"]\"},{\"key\":\"\",\"label\":\"x\"},\"{\\\"key\\\":\\\"ref\\\",\\\"label\\\":\\\"來源\\\",\\\"type\\\":\\\"select\\\",\\\"save_to_customer\\\":\\\"note\\\"}\"]}"})"));
    // Three entries go in, but the one with an empty key is dropped, leaving hair and ref.
    QCOMPARE(fields.size(), 2);
    // An empty label falls back to the key.
    QCOMPARE(fields.at(0).label, u"hair"_s);
    // A missing type defaults to text.
    QCOMPARE(fields.at(0).type, u"text"_s);
    QCOMPARE(fields.at(0).options, (QStringList{u"長"_s, u"短"_s}));
    QVERIFY(!fields.at(0).saveToCustomer);
    QCOMPARE(fields.at(1).label, u"來源"_s);
    // save_to_customer is set only when present: the first field has none, while ref saves to
    // note.
    QCOMPARE(fields.at(1).saveToCustomer, std::optional(u"note"_s));
    // A fields value that is not a list gives no fields at all.
    QVERIFY(BookingFormField::listFromSettings(object(R"({"booking_form":{"fields":5}})")).isEmpty());
}

// customerFieldText turns a stored custom field into one display line: null stays null, lists join
// their nonempty items with 、 and flags become 是 or 否.
void TestCustomerRecords::fieldText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "null"_ba << QString();
    // The empty string is skipped and the number 3 becomes its text.
    QTest::newRow("list") << R"(["長髮","",3])"_ba << u"長髮、3"_s;
    QTest::newRow("yes") << "true"_ba << u"是"_s;
    QTest::newRow("no") << "false"_ba << u"否"_s;
    QTest::newRow("number") << "12"_ba << u"12"_s;
}

void TestCustomerRecords::fieldText()
{
    QFETCH(QByteArray, value);
    QTEST(customerFieldText(json(value.constData())), "text");
}

// daysAgo shows today for less than a day back, a count of days up to 364, and the date itself
// from 365 days back or for any future instant.
void TestCustomerRecords::daysAgoTexts_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    // now: 2024-06-15 12:00 local
    QTest::newRow("23 hours ago") << qint64(23 * 3600) << u"今天"_s;
    QTest::newRow("364 days ago") << qint64(364 * 86400) << u"364 天前"_s;
    // 2024 is a leap year, so 365 days before June 15 is 2023/6/16; from here on the date replaces
    // the count.
    QTest::newRow("365 days ago") << qint64(365 * 86400) << u"2023/6/16"_s;
    // An instant in the future is shown as its date, not as a negative count.
    QTest::newRow("2 days ahead") << qint64(-2 * 86400) << u"2024/6/17"_s;
}

void TestCustomerRecords::daysAgoTexts()
{
    QFETCH(qint64, secondsAgo);
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
    QTEST(daysAgo(now.addSecs(-secondsAgo), now), "text");
    // No instant gives a dash.
    QCOMPARE(daysAgo(std::nullopt, now), u"—"_s);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, as no widgets are built here.
QTEST_GUILESS_MAIN(TestCustomerRecords)
#include "tst_customer_records.moc"
