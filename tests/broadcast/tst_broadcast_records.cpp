// The broadcast records: the forgiving readers, the status rules, progress,
// message validation and request forms, the quota and estimate readers and
// the open-slot announcement builder.
#include "features/broadcast/data/broadcast_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;

namespace {

// Parses the text as a JSON document and returns its top-level object; malformed text or a
// top-level array gives an empty object, so a typo in a test literal shows up as missing fields,
// not as a parse failure.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Concatenates unit n times, so repeat(u"字"_s, 3) is "字字字"; n of zero or less gives an empty
// string. The validation rows use it to sit exactly on and one past each length limit.
QString repeat(const QString &unit, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

} // namespace

// Data-driven QtTest suite: each slot ending in _data fills a table, and the slot of the same name
// without the suffix runs once per row, reading that row's columns with QFETCH.
class TestBroadcastRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void instantReader_data();
    void instantReader();
    void statusRules_data();
    void statusRules();
    void broadcastFields();
    void progress_data();
    void progress();
    void messageReading();
    void personal_data();
    void personal();
    void validate_data();
    void validate();
    void toJson_data();
    void toJson();
    void copyWith();
    void quotaAndEstimate_data();
    void quotaAndEstimate();
    void openSlotsMessages();
    void defaultTitle_data();
    void defaultTitle();
};

void TestBroadcastRecords::readers_data()
{
    // The raw JSON in this column is placed after "v": in an object, so it must be a valid JSON
    // value, quotes included for text.
    QTest::addColumn<QString>("value");  // the "v" member of a JSON object
    // Expected result of mb::_i: numbers are cut toward zero (-7.9 gives -7) and digit-only text
    // is parsed (120), but text with a decimal point, words, flags and lists all read as 0.
    QTest::addColumn<qint64>("i");
    // True where _iOrNull should give no value; only empty text and null do, so a word or a list
    // reads as a present 0 rather than as absent.
    QTest::addColumn<bool>("iNull");
    QTest::newRow("integer") << u"42"_s << qint64(42) << false;
    QTest::newRow("real cut toward zero") << u"-7.9"_s << qint64(-7) << false;
    QTest::newRow("digits text") << u"\"120\""_s << qint64(120) << false;
    QTest::newRow("real text") << u"\"12.5\""_s << qint64(0) << false;
    QTest::newRow("word") << u"\"abc\""_s << qint64(0) << false;
    QTest::newRow("flag") << u"true"_s << qint64(0) << false;
    QTest::newRow("empty text") << u"\"\""_s << qint64(0) << true;
    QTest::newRow("null") << u"null"_s << qint64(0) << true;
    QTest::newRow("list") << u"[1]"_s << qint64(0) << false;
}

void TestBroadcastRecords::readers()
{
    QFETCH(QString, value);
    QFETCH(qint64, i);
    QFETCH(bool, iNull);
    // Wraps the row's text as {"v":value} and takes member "v"; for the "real cut toward zero" row
    // that is {"v":-7.9}, a double value.
    const QJsonValue v = QJsonDocument::fromJson((u"{\"v\":"_s + value + u"}"_s).toUtf8()).object().value("v"_L1);
    QCOMPARE(mb::_i(v), i);
    QCOMPARE(!mb::_iOrNull(v).has_value(), iNull);
    // A member that is missing altogether, seen as an Undefined value, also gives no value.
    QVERIFY(!mb::_iOrNull(QJsonValue(QJsonValue::Undefined)));
}

void TestBroadcastRecords::instantReader_data()
{
    QTest::addColumn<QString>("value");
    // The expected epoch seconds, with 0 standing for "no instant", so the zero row checks that
    // epoch 0 itself is treated as absent.
    QTest::addColumn<qint64>("seconds");  // 0: none
    QTest::newRow("number") << u"1733356800"_s << qint64(1733356800);
    QTest::newRow("numeric text") << u"\"1733356800\""_s << qint64(1733356800);
    QTest::newRow("real") << u"1733356800.9"_s << qint64(1733356800);
    QTest::newRow("zero") << u"0"_s << qint64(0);
    // A negative number reads as no instant, and so do empty text, a word and null.
    QTest::newRow("negative") << u"-5"_s << qint64(0);
    QTest::newRow("empty text") << u"\"\""_s << qint64(0);
    QTest::newRow("word") << u"\"soon\""_s << qint64(0);
    QTest::newRow("null") << u"null"_s << qint64(0);
}

void TestBroadcastRecords::instantReader()
{
    QFETCH(QString, value);
    QFETCH(qint64, seconds);
    // Goes through Broadcast::fromJson and its scheduled_at member, so the instant reader is
    // checked as the record uses it, not on its own.
    const QJsonObject o = QJsonDocument::fromJson((u"{\"scheduled_at\":"_s + value + u"}"_s).toUtf8()).object();
    const auto at = mb::Broadcast::fromJson(o).scheduledAt;
    if (seconds == 0) {
        QVERIFY(!at);
    } else {
        QVERIFY(at);
        QCOMPARE(at->toSecsSinceEpoch(), seconds);
    }
}

void TestBroadcastRecords::statusRules_data()
{
    // Expected label and the three permissions for each status text; the label column holds the
    // displayed text, which for an unknown status is the raw status itself.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<bool>("cancellable");
    QTest::newRow("draft") << u"draft"_s << u"草稿"_s << true << true << false;
    QTest::newRow("scheduled") << u"scheduled"_s << u"已排程"_s << true << true << true;
    QTest::newRow("sending") << u"sending"_s << u"傳送中"_s << false << false << true;
    QTest::newRow("sent") << u"sent"_s << u"已送出"_s << false << false << false;
    // A cancelled broadcast may be deleted but not edited, while one being sent may be cancelled
    // but not deleted; only a scheduled one allows all three.
    QTest::newRow("cancelled") << u"cancelled"_s << u"已取消"_s << false << true << false;
    QTest::newRow("failed") << u"failed"_s << u"失敗"_s << false << false << false;
    // An unrecognised status such as "paused" allows nothing, so no permission is granted by
    // default.
    QTest::newRow("unknown") << u"paused"_s << u"paused"_s << false << false << false;
}

void TestBroadcastRecords::statusRules()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(bool, editable);
    QFETCH(bool, deletable);
    QFETCH(bool, cancellable);
    QCOMPARE(mb::BroadcastStatus::label(status), label);
    QCOMPARE(mb::BroadcastStatus::editable(status), editable);
    QCOMPARE(mb::BroadcastStatus::deletable(status), deletable);
    QCOMPARE(mb::BroadcastStatus::cancellable(status), cancellable);
}

void TestBroadcastRecords::broadcastFields()
{
    // No status, an alias for every count, the segment and the messages as
    // JSON text.
    const mb::Broadcast b = mb::Broadcast::fromJson(obj(R"({"id":"9","title":"  ","recipient_count":120,
        "sent_count":"50","failed_count":10.7,"segment":"{\"tags_any\":[\"VIP\"]}",
        "messages":"[{\"text\":\"hi\"},{\"type\":\"card\",\"title\":\"t\"},5]","mode":"push"})"));
    // The id arrives as the text "9" and still reads as the number 9.
    QCOMPARE(b.id, qint64(9));
    // With no status member the record reads as a draft, which is why it is editable and deletable
    // on the next two lines.
    QCOMPARE(b.status, u"draft"_s);
    QVERIFY(b.editable());
    QVERIFY(mb::BroadcastStatus::deletable(b.status));
    // A title of only spaces is blank after trimming, so the display title falls back to the
    // placeholder text instead of showing the spaces.
    QCOMPARE(b.displayTitle(), u"未命名群發"_s);
    QCOMPARE(b.recipients, qint64(120));
    QCOMPARE(b.sent, qint64(50));
    // failed_count 10.7 is cut toward zero to 10, the same rule _i follows.
    QCOMPARE(b.failed, qint64(10));
    // The segment comes in as JSON text and is parsed into its fields, giving tags_any ["VIP"].
    QCOMPARE(b.segment.tagsAny, QStringList{u"VIP"_s});
    // The messages text parses to three entries; the bare 5 is kept as a default message rather
    // than dropped, so indices match the sent list.
    QCOMPARE(b.messages.size(), 3);
    QCOMPARE(b.messages.at(0).type, u"text"_s);
    QCOMPARE(b.messages.at(1).type, u"card"_s);
    QCOMPARE(b.messages.at(2).text, QString());  // not an object: an empty message
    // Neither message holds a variable, so personal() is true here only because of the mode.
    QVERIFY(b.personal());  // "push"

    // "recipients" wins even at 0; an empty status is a draft too.
    const mb::Broadcast zero =
        mb::Broadcast::fromJson(obj(R"({"recipients":0,"recipient_count":120,"total":7,"status":"","title":" 春季 "})"));
    // A present "recipients" member wins over recipient_count and total even when it is 0, so the
    // reader checks for presence, not for a non-zero value.
    QCOMPARE(zero.recipients, qint64(0));
    QCOMPARE(zero.status, u"draft"_s);
    // The title is trimmed on both sides before display, so " 春季 " shows as "春季".
    QCOMPARE(zero.displayTitle(), u"春季"_s);
    // With neither recipients nor recipient_count present, total is the last place the count is
    // read from.
    QCOMPARE(mb::Broadcast::fromJson(obj(R"({"total":7})")).recipients, qint64(7));
    // A segment that is neither an object nor parseable text gives an empty segment instead of
    // failing, and messages given as an object give an empty list.
    QVERIFY(mb::Broadcast::fromJson(obj(R"({"segment":5})")).segment.isEmpty());
    QVERIFY(mb::Broadcast::fromJson(obj(R"({"messages":{"a":1}})")).messages.isEmpty());
}

void TestBroadcastRecords::progress_data()
{
    QTest::addColumn<QString>("json");
    // A done of -1 marks a row where both progressNumbers() and progress() must be empty.
    QTest::addColumn<qint64>("done");  // -1: no progress
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction");
    // Done is sent plus failed: 50 + 10 = 60 of 120 recipients, a fraction of 0.5.
    QTest::newRow("counts") << uR"({"recipients":120,"sent":50,"failed":10})"_s << qint64(60) << qint64(120) << 0.5;
    // Zero recipients means no progress at all rather than a fraction of 0, which avoids dividing
    // by zero.
    QTest::newRow("no recipients") << uR"({"recipients":0,"sent":5})"_s << qint64(-1) << qint64(0) << 0.0;
    // A progress map replaces the flat counts: the total is the sum of its counts (3 + 1 + 6 =
    // 10), and the 999 recipients are ignored.
    QTest::newRow("map") << uR"({"recipients":999,"progress":{"sent":3,"failed":1,"pending":6}})"_s << qint64(4)
                         << qint64(10) << 0.4;
    // Cancelled counts as done, and counts given as text are read: 2 + 8 = 10 of 10.
    QTest::newRow("map with cancelled") << uR"({"progress":{"sent":"2","cancelled":8}})"_s << qint64(10) << qint64(10)
                                        << 1.0;
    // The map may also come as JSON text: 1 sent out of 1 + 3 = 4 gives 0.25.
    QTest::newRow("map as text") << uR"({"progress":"{\"sent\":1,\"pending\":3}"})"_s << qint64(1) << qint64(4)
                                 << 0.25;
    // A map whose counts add to 0 gives no progress, with no fallback to the 50 recipients.
    QTest::newRow("map of zeros") << uR"({"recipients":50,"progress":{"sent":0,"pending":0}})"_s << qint64(-1)
                                  << qint64(0) << 0.0;
    // Done may exceed the total (12 + 1 = 13 of 10): the pair keeps the raw numbers and only the
    // fraction is capped at 1.0.
    QTest::newRow("more done than total") << uR"({"recipients":10,"sent":12,"failed":1})"_s << qint64(13) << qint64(10)
                                          << 1.0;
}

void TestBroadcastRecords::progress()
{
    QFETCH(QString, json);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    const mb::Broadcast b = mb::Broadcast::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    // progressNumbers() gives the pair (done, total) and progress() the fraction; the test expects
    // the two to be empty together.
    const auto numbers = b.progressNumbers();
    if (done < 0) {
        QVERIFY(!numbers);
        QVERIFY(!b.progress());
        return;
    }
    QVERIFY(numbers);
    QCOMPARE(numbers->first, done);
    QCOMPARE(numbers->second, total);
    // QCOMPARE on doubles compares fuzzily, so the fraction is not required to match bit for bit.
    QCOMPARE(*b.progress(), fraction);
}

void TestBroadcastRecords::messageReading()
{
    const auto m = mb::BroadcastMessage::fromJson(
        obj(R"({"type":"open_slots","date":"2025-12-05","service_id":"3","times":"[\"10:00\",\"11:00\"]",
            "service_name":"剪髮","title":5})"));
    QCOMPARE(m.type, u"open_slots"_s);
    QVERIFY(m.isOpenSlots());
    // service_id "3" as text is read as 3.
    QCOMPARE(m.serviceId, std::optional<qint64>(3));
    // times given as JSON text are parsed into a list.
    QCOMPARE(m.times, (QStringList{u"10:00"_s, u"11:00"_s}));
    QCOMPARE(m.serviceName, u"剪髮"_s);
    // A numeric title is turned into the text "5" rather than dropped.
    QCOMPARE(m.title, u"5"_s);
    // service_meta is absent from the input and reads as empty text, not as an error.
    QCOMPARE(m.serviceMeta, QString());
    // An unknown type such as "video" is read as "text", and so is a missing type on the next
    // line.
    QCOMPARE(mb::BroadcastMessage::fromJson(obj(R"({"type":"video","text":"x"})")).type, u"text"_s);
    QCOMPARE(mb::BroadcastMessage::fromJson(obj(R"({"text":"x"})")).type, u"text"_s);
    // An empty service_id gives no id rather than 0.
    QVERIFY(!mb::BroadcastMessage::fromJson(obj(R"({"service_id":""})")).serviceId);
    // Numbers inside times become text ("1030"), while text entries are kept as they are.
    QCOMPARE(mb::BroadcastMessage::fromJson(obj(R"({"times":[1030,"x"]})")).times,
             (QStringList{u"1030"_s, u"x"_s}));
    // Text that is not a JSON list gives no times at all; it is not kept as a single entry.
    QVERIFY(mb::BroadcastMessage::fromJson(obj(R"({"times":"10:00"})")).times.isEmpty());
}

void TestBroadcastRecords::personal_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("personal");
    // Only the text, the title and the button label are searched, and only for the three variables
    // shown; URLs and unknown braces such as {店名} do not count.
    QTest::newRow("plain") << uR"({"text":"週末優惠"})"_s << false;
    QTest::newRow("name in text") << uR"({"text":"{顧客名} 您好"})"_s << true;
    QTest::newRow("next booking in title") << uR"({"type":"card","title":"{下次預約服務}"})"_s << true;
    QTest::newRow("staff in button") << uR"({"type":"card","button_label":"找{人員}"})"_s << true;
    QTest::newRow("link is not examined") << uR"({"type":"card","button_url":"https://x/{顧客名}"})"_s << false;
    QTest::newRow("picture is not examined") << uR"({"type":"card","image_url":"https://x/{時間}.png"})"_s << false;
    QTest::newRow("unknown variable") << uR"({"text":"{店名}"})"_s << false;
}

void TestBroadcastRecords::personal()
{
    QFETCH(QString, json);
    QFETCH(bool, personal);
    const auto m = mb::BroadcastMessage::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(m.personal(), personal);
    mb::Broadcast b;
    // A default message is placed first so the broadcast must find the personal one in second
    // place, showing that any message, not just the first, decides.
    b.messages = {mb::BroadcastMessage{}, m};
    QCOMPARE(b.personal(), personal);
}

void TestBroadcastRecords::validate_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("link");
    // The expected validate() message, with empty meaning the message is accepted.
    QTest::addColumn<QString>("problem");  // empty: none
    const QString ok;
    const QString astral = u"😀"_s;  // one code point, two UTF-16 units
    QTest::newRow("text blank") << u"text"_s << ok << u"  \n"_s << ok << ok << ok << u"訊息內容不可空白"_s;
    // 5000 emoji are 10000 UTF-16 units yet pass, while 5001 single-unit characters fail, so the
    // limits count code points, not QString length.
    QTest::newRow("text 5000") << u"text"_s << ok << repeat(astral, 5000) << ok << ok << ok << ok;
    QTest::newRow("text 5001") << u"text"_s << ok << repeat(u"字"_s, 5001) << ok << ok << ok << u"單則訊息最多 5000 字"_s;
    // An unknown type is checked with the text rules, so an empty "video" message gets the
    // blank-text error.
    QTest::newRow("unknown type is text") << u"video"_s << ok << ok << ok << ok << ok << u"訊息內容不可空白"_s;
    // Title and body made only of spaces count as empty after trimming.
    QTest::newRow("card empty") << u"card"_s << u" "_s << u" "_s << ok << ok << ok << u"卡片需要標題或內文"_s;
    QTest::newRow("card title 100") << u"card"_s << repeat(astral, 100) << ok << ok << ok << ok << ok;
    QTest::newRow("card title 101") << u"card"_s << repeat(u"字"_s, 101) << ok << ok << ok << ok
                                    << u"卡片標題最多 100 字"_s;
    QTest::newRow("card body 1001") << u"card"_s << ok << repeat(u"字"_s, 1001) << ok << ok << ok
                                    << u"卡片內文最多 1000 字"_s;
    QTest::newRow("card http picture") << u"card"_s << u"t"_s << ok << u"http://x/a.png"_s << ok << ok
                                       << u"圖片網址必須以 https:// 開頭"_s;
    // A label whose link is only spaces counts as having no link.
    QTest::newRow("card label no link") << u"card"_s << u"t"_s << ok << ok << u"預約"_s << u"  "_s
                                        << u"有按鈕文字時需要填按鈕連結"_s;
    QTest::newRow("card tel") << u"card"_s << u"t"_s << ok << ok << u"打給我們"_s << u"tel:0212345678"_s << ok;
    QTest::newRow("card line") << u"card"_s << u"t"_s << ok << ok << ok << u"line://ti/p/@shop"_s << ok;
    QTest::newRow("card http") << u"card"_s << u"t"_s << ok << ok << ok << u"http://example.com"_s << ok;
    QTest::newRow("card mailto") << u"card"_s << u"t"_s << ok << ok << ok << u"mailto:a@b.c"_s
                                 << u"按鈕連結需以 https://、http://、line:// 或 tel: 開頭"_s;
    QTest::newRow("card capitals") << u"card"_s << u"t"_s << ok << ok << ok << u"HTTPS://example.com"_s
                                   << u"按鈕連結需以 https://、http://、line:// 或 tel: 開頭"_s;
    QTest::newRow("card label 21") << u"card"_s << u"t"_s << ok << ok << repeat(u"字"_s, 21) << u"https://x"_s
                                   << u"按鈕文字最多 20 字"_s;
    QTest::newRow("card label 20") << u"card"_s << u"t"_s << ok << ok << repeat(u"字"_s, 20) << u"https://x"_s << ok;
}

void TestBroadcastRecords::validate()
{
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, image);
    QFETCH(QString, label);
    QFETCH(QString, link);
    QFETCH(QString, problem);
    mb::BroadcastMessage m;
    m.type = type;
    // copyWith takes label, link, image, text and title in that order, not the column order; the
    // type is set first because copyWith keeps it unless a sixth argument is given.
    m = m.copyWith(label, link, image, text, title);
    QCOMPARE(m.validate().value_or(QString()), problem);
}

void TestBroadcastRecords::toJson_data()
{
    // Each row's input is read with fromJson and must then be written as the object in the second
    // column.
    QTest::addColumn<QString>("json");  // read, then written
    QTest::addColumn<QString>("sent");
    // Text messages are trimmed and keep only text and type, so a stray title is not sent.
    QTest::newRow("text trimmed") << uR"({"text":"  hi  ","title":"x"})"_s << uR"({"text":"hi","type":"text"})"_s;
    // On a card a link is kept without a label, and an empty image_url is left out; text is always
    // written, even when empty.
    QTest::newRow("card link without label")
        << uR"({"type":"card","title":" T ","text":"b","button_url":" https://x ","image_url":""})"_s
        << uR"({"button_url":"https://x","text":"b","title":"T","type":"card"})"_s;
    // A label with no link is dropped, while the image URL is trimmed and kept.
    QTest::newRow("card label without link")
        << uR"({"type":"card","title":"T","button_label":"go","image_url":" https://p.png "})"_s
        << uR"({"image_url":"https://p.png","text":"","title":"T","type":"card"})"_s;
    QTest::newRow("card label and link")
        << uR"({"type":"card","title":"T","button_label":" go ","button_url":"tel:1"})"_s
        << uR"({"button_label":"go","button_url":"tel:1","text":"","title":"T","type":"card"})"_s;
    // For open slots the times are cut to the first ten, service_id is written as null when
    // missing, a blank title and an empty text are omitted, and service_name is not sent.
    QTest::newRow("open slots, 11 times, no service")
        << uR"({"type":"open_slots","date":"2025-12-05","service_name":"剪髮","title":" ","text":"",
               "times":["1","2","3","4","5","6","7","8","9","10","11"]})"_s
        << uR"({"date":"2025-12-05","service_id":null,"times":["1","2","3","4","5","6","7","8","9","10"],
               "type":"open_slots"})"_s;
    QTest::newRow("open slots with title and note")
        << uR"({"type":"open_slots","date":"2025-12-05","service_id":3,"times":["10:00"],"title":" 快來 ","text":" 名額有限 "})"_s
        << uR"({"date":"2025-12-05","service_id":3,"text":"名額有限","times":["10:00"],"title":"快來",
               "type":"open_slots"})"_s;
}

void TestBroadcastRecords::toJson()
{
    QFETCH(QString, json);
    QFETCH(QString, sent);
    const auto m = mb::BroadcastMessage::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    // Comparing QJsonObjects ignores member order, so the expected text may list members in any
    // order.
    QCOMPARE(m.toJson(), QJsonDocument::fromJson(sent.toUtf8()).object());
}

void TestBroadcastRecords::copyWith()
{
    mb::BroadcastMessage m;
    m.type = u"open_slots"_s;
    m.date = u"2025-12-05"_s;
    m.serviceId = 3;
    m.times = {u"10:00"_s};
    m.serviceName = u"剪髮"_s;
    m.serviceMeta = u"短髮・NT$800"_s;
    // Replaces the five text fields while keeping the type, the date, the service, the times and
    // the meta of an open-slots message.
    const auto same = m.copyWith(u"l"_s, u"u"_s, u"i"_s, u"t"_s, u"T"_s);
    QCOMPARE(same.type, u"open_slots"_s);
    QCOMPARE(same.buttonLabel, u"l"_s);
    QCOMPARE(same.buttonUrl, u"u"_s);
    QCOMPARE(same.imageUrl, u"i"_s);
    QCOMPARE(same.text, u"t"_s);
    QCOMPARE(same.title, u"T"_s);
    QCOMPARE(same.date, m.date);
    QCOMPARE(same.serviceId, m.serviceId);
    QCOMPARE(same.times, m.times);
    QCOMPARE(same.serviceName, m.serviceName);
    QCOMPARE(same.serviceMeta, m.serviceMeta);
    // A sixth argument replaces the type.
    QCOMPARE(m.copyWith({}, {}, {}, {}, {}, u"card"_s).type, u"card"_s);
}

void TestBroadcastRecords::quotaAndEstimate_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("remaining");
    // The quota may sit under "quota" or at the top level; "used" given as text is read, and type
    // "none" means unlimited, with limit and remaining left at 0.
    QTest::newRow("nested none") << uR"({"ok":true,"quota":{"type":"none","used":"12"}})"_s << u"none"_s << true
                                 << qint64(0) << qint64(12) << qint64(0);
    QTest::newRow("flat limited") << uR"({"type":"limited","limit":200,"used":150,"remaining":50,"month":"2025-12"})"_s
                                  << u"limited"_s << false << qint64(200) << qint64(150) << qint64(50);
    // An empty object reads as a "limited" quota with all counts 0, so a missing type is not
    // treated as unlimited.
    QTest::newRow("empty") << u"{}"_s << u"limited"_s << false << qint64(0) << qint64(0) << qint64(0);
    // A "quota" member that is not an object makes the reader fall back to the top-level members.
    QTest::newRow("quota not an object") << uR"({"quota":"x","type":"none"})"_s << u"none"_s << true << qint64(0)
                                         << qint64(0) << qint64(0);
}

void TestBroadcastRecords::quotaAndEstimate()
{
    QFETCH(QString, json);
    QFETCH(QString, type);
    QFETCH(bool, unlimited);
    QFETCH(qint64, limit);
    QFETCH(qint64, used);
    QFETCH(qint64, remaining);
    const auto q = mb::MessageQuota::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(q.type, type);
    QCOMPARE(q.unlimited(), unlimited);
    QCOMPARE(q.limit, limit);
    QCOMPARE(q.used, used);
    QCOMPARE(q.remaining, remaining);

    // An undefined value, as from a missing member, gives zero counts and no remaining quota.
    const auto none = mb::BroadcastEstimate::fromJson(QJsonValue(QJsonValue::Undefined));
    QCOMPARE(none.recipients, qint64(0));
    QCOMPARE(none.messagesNeeded, qint64(0));
    QVERIFY(!none.quotaRemaining);
    // The estimate may also come as JSON text; a quota_remaining of 0 is kept as a value, not read
    // as absent.
    const auto e = mb::BroadcastEstimate::fromJson(u"{\"recipients\":\"40\",\"messages_needed\":80,\"quota_remaining\":0}"_s);
    QCOMPARE(e.recipients, qint64(40));
    QCOMPARE(e.messagesNeeded, qint64(80));
    QCOMPARE(e.quotaRemaining, std::optional<qint64>(0));
}

void TestBroadcastRecords::openSlotsMessages()
{
    const QDate friday(2025, 12, 5);
    const QDate today(2025, 12, 3);
    // Each pick holds a service id, the chosen times, the service name and its meta line.
    const QList<mb::OpenSlotsPick> picks = {
        {1, {u"14:00"_s, u"10:00"_s, u"14:00"_s}, u"剪髮"_s, u"短髮・NT$800"_s},
        {2, {}, u"染髮"_s, {}},
        {3, {u"09:30"_s, u"18:00"_s, u"11:00"_s, u"12:00"_s, u"13:00"_s, u"14:00"_s, u"15:00"_s, u"16:00"_s,
             u"17:00"_s, u"10:00"_s, u"10:30"_s, u"08:00"_s},
         u"燙髮"_s, u"2 小時 30 分"_s},
        {4, {u"15:00"_s}, u"頭皮"_s, {}},
        {5, {u"16:00"_s}, u"諮詢"_s, {}},
    };
    // Five picks, a note padded with spaces and a blank title: one message comes out per pick that
    // has times, up to three, so the fifth pick is left out.
    const auto out = mb::buildOpenSlotsMessages(friday, picks, u"  名額有限  "_s, u"   "_s, today);
    QCOMPARE(out.size(), 3);
    // The doubled 14:00 is removed and the times are sorted.
    QCOMPARE(out.at(0).times, (QStringList{u"10:00"_s, u"14:00"_s}));
    QCOMPARE(out.at(0).type, u"open_slots"_s);
    QCOMPARE(out.at(0).date, u"2025-12-05"_s);
    QCOMPARE(out.at(0).serviceId, std::optional<qint64>(1));
    QCOMPARE(out.at(0).serviceName, u"剪髮"_s);
    QCOMPARE(out.at(0).serviceMeta, u"短髮・NT$800"_s);
    // The note is trimmed and becomes the message text.
    QCOMPARE(out.at(0).text, u"名額有限"_s);
    // A blank title is replaced by the default title built from the day and today's date.
    QCOMPARE(out.at(0).title, u"12/5（五）還有空位"_s);
    QCOMPARE(out.at(0).imageUrl, QString());
    // The empty pick is skipped; the long one keeps its first ten, sorted.
    QCOMPARE(out.at(1).serviceId, std::optional<qint64>(3));
    // The twelve times are sorted first and then cut to ten, so 08:00 and 10:30 stay and 17:00 and
    // 18:00 are dropped.
    QCOMPARE(out.at(1).times, (QStringList{u"08:00"_s, u"09:30"_s, u"10:00"_s, u"10:30"_s, u"11:00"_s, u"12:00"_s,
                                           u"13:00"_s, u"14:00"_s, u"15:00"_s, u"16:00"_s}));
    QCOMPARE(out.at(2).serviceId, std::optional<qint64>(4));
    QCOMPARE(out.at(2).title, out.at(0).title);
    // Each built message must pass its own validation.
    for (const auto &m : out)
        QVERIFY(!m.validate());

    // A given title is trimmed and used in place of the default, and the date is written as
    // yyyy-MM-dd.
    const auto own = mb::buildOpenSlotsMessages(QDate(2025, 3, 1), {picks.at(3)}, {}, u" 快來 "_s, today);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.at(0).title, u"快來"_s);
    QCOMPARE(own.at(0).date, u"2025-03-01"_s);
    QCOMPARE(mb::buildOpenSlotsMessages(today, {picks.at(3)}, {}, {}, today).at(0).title, u"今天還有空位"_s);
    // When no pick has times the result is empty rather than holding an empty message.
    QVERIFY(mb::buildOpenSlotsMessages(today, {picks.at(1)}, {}, {}, today).isEmpty());
}

void TestBroadcastRecords::defaultTitle_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("title");
    const QDate today(2025, 12, 3);  // a Wednesday
    // The day itself gets its own wording; every later day, tomorrow included, is written as
    // month/day with the weekday in brackets and no leading zeros.
    QTest::newRow("today") << today << u"今天還有空位"_s;
    QTest::newRow("tomorrow has no word") << today.addDays(1) << u"12/4（四）還有空位"_s;
    QTest::newRow("sunday") << QDate(2025, 12, 7) << u"12/7（日）還有空位"_s;
    QTest::newRow("monday next year") << QDate(2026, 1, 5) << u"1/5（一）還有空位"_s;
    // The year never appears: a year later the same date reads alike except for the weekday.
    QTest::newRow("same day a year later") << QDate(2026, 12, 3) << u"12/3（四）還有空位"_s;
}

void TestBroadcastRecords::defaultTitle()
{
    QFETCH(QDate, date);
    QFETCH(QString, title);
    // The second argument fixes "today", so the rows do not depend on the real date.
    QCOMPARE(mb::openSlotsDefaultTitle(date, QDate(2025, 12, 3)), title);
}

QTEST_GUILESS_MAIN(TestBroadcastRecords)
#include "tst_broadcast_records.moc"
