// The LINE connection records: how every field reads what the Worker sends
// (tables of replies), what they write back, and whether LINE's webhook
// address is the Worker's own.
#include "features/line/data/line_status.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Turns a table's JSON text into an object and stops the whole run with qFatal when the text does
// not parse or is not a top-level object, so a mistyped row cannot silently become an empty object
// and pass rows that expect defaults.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return doc.object();
}

// One field of a status as text, so a table can state it.
QString field(const LineStatus &s, const QString &name)
{
    // Booleans are rendered as the words "true" and "false" so they can sit in the same QString
    // expected column as texts and numbers.
    const auto flag = [](bool b) { return b ? u"true"_s : u"false"_s; };
    const auto opt = [](bool present, const QString &value) { return present ? value : u"<none>"_s; };
    if (name == "configured"_L1)
        return flag(s.configured);
    if (name == "webhookUrl"_L1)
        return s.webhookUrl;
    if (name == "bot"_L1)
        return opt(s.bot.has_value(), u"bot"_s);
    // opt's arguments are evaluated before it tests presence, so the `s.bot ?` guard is what keeps
    // an empty optional from being dereferenced; the same guard appears on every nested field
    // below.
    if (name == "displayName"_L1)
        return opt(s.bot.has_value(), s.bot ? s.bot->displayName : QString());
    if (name == "basicId"_L1)
        return opt(s.bot.has_value(), s.bot ? s.bot->basicId : QString());
    if (name == "pictureUrl"_L1)
        return opt(s.bot.has_value(), s.bot ? s.bot->pictureUrl : QString());
    if (name == "webhook"_L1)
        return opt(s.webhook.has_value(), u"webhook"_s);
    if (name == "endpoint"_L1)
        return opt(s.webhook.has_value(), s.webhook ? s.webhook->endpoint : QString());
    if (name == "active"_L1)
        return opt(s.webhook.has_value(), s.webhook ? flag(s.webhook->active) : QString());
    if (name == "test"_L1)
        return opt(s.test.has_value(), u"test"_s);
    if (name == "success"_L1)
        return opt(s.test.has_value(), s.test ? flag(s.test->success) : QString());
    // The status code goes through QString::number, so the table states it in decimal, for example
    // "401", "-3" or "0".
    if (name == "statusCode"_L1)
        return opt(s.test.has_value(), s.test ? QString::number(s.test->statusCode) : QString());
    if (name == "reason"_L1)
        return opt(s.test.has_value(), s.test ? s.test->reason : QString());
    if (name == "detail"_L1)
        return opt(s.test.has_value(), s.test ? s.test->detail : QString());
    // A field name the table misspells aborts the run rather than comparing against text that no
    // field produced.
    qFatal("unknown field %s", qPrintable(name));
}

} // namespace

// Each `_data` slot fills a QTest table and the slot of the same name without the suffix runs once
// per row of it.
class TestLineRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyObject();
    void reads_data();
    void reads();
    void writesBack();
    void endpointMatches_data();
    void endpointMatches();
};

void TestLineRecords::emptyObject()
{
    // An empty object must still read, with every field at its default.
    const LineStatus s = LineStatus::fromJson({});
    QVERIFY(!s.configured);
    // Nested records are optional and stay empty when their keys are missing.
    QVERIFY(!s.bot && !s.webhook && !s.test);
    QVERIFY(s.webhookUrl.isEmpty());
    // With no webhook record there is nothing to disagree with, so the endpoint counts as
    // matching; the "no webhook" row of endpointMatches_data expects the same.
    QVERIFY(s.endpointMatches());
}

// Each row gives one JSON reply, the name of one field as field() knows it, and the text field()
// must produce from LineStatus::fromJson.
void TestLineRecords::reads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // clang-format off
    // Flags.
    QTest::newRow("configured true") << R"({"configured":true})"_ba << u"configured"_s << u"true"_s;
    // Flags read true from any non-zero number (1, 0.5, -2) and from the texts "1" and "true" in
    // any letter case ("TRUE", "True").
    QTest::newRow("configured 1") << R"({"configured":1})"_ba << u"configured"_s << u"true"_s;
    QTest::newRow("configured 0.5") << R"({"configured":0.5})"_ba << u"configured"_s << u"true"_s;
    QTest::newRow("configured -2") << R"({"configured":-2})"_ba << u"configured"_s << u"true"_s;
    QTest::newRow("configured \"1\"") << R"({"configured":"1"})"_ba << u"configured"_s << u"true"_s;
    QTest::newRow("configured \"TRUE\"") << R"({"configured":"TRUE"})"_ba << u"configured"_s << u"true"_s;
    QTest::newRow("configured \"True\"") << R"({"configured":"True"})"_ba << u"configured"_s << u"true"_s;
    // Everything else reads false: zero in either form, the text "0", "false", any other word such
    // as "yes", " true" with a leading blank (no trimming), null and an object.
    QTest::newRow("configured false") << R"({"configured":false})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured 0") << R"({"configured":0})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured 0.0") << R"({"configured":0.0})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured \"0\"") << R"({"configured":"0"})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured \"false\"") << R"({"configured":"false"})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured \"yes\"") << R"({"configured":"yes"})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured \" true\"") << R"({"configured":" true"})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured null") << R"({"configured":null})"_ba << u"configured"_s << u"false"_s;
    QTest::newRow("configured object") << R"({"configured":{}})"_ba << u"configured"_s << u"false"_s;
    // Flags inside nested records follow the same rules, so the text "true" turns `active` on.
    QTest::newRow("active \"true\"") << R"({"webhook":{"active":"true"}})"_ba << u"active"_s << u"true"_s;
    // A missing flag in a present record reads false while the record itself stays present.
    QTest::newRow("active missing") << R"({"webhook":{}})"_ba << u"active"_s << u"false"_s;
    QTest::newRow("success 1") << R"({"test":{"success":1}})"_ba << u"success"_s << u"true"_s;
    // Nested records only from objects.
    QTest::newRow("bot as text") << R"({"bot":"晨光"})"_ba << u"bot"_s << u"<none>"_s;
    QTest::newRow("bot as list") << R"({"bot":[{"display_name":"x"}]})"_ba << u"bot"_s << u"<none>"_s;
    QTest::newRow("bot null") << R"({"bot":null})"_ba << u"bot"_s << u"<none>"_s;
    QTest::newRow("bot empty object") << R"({"bot":{}})"_ba << u"displayName"_s << QString();
    QTest::newRow("webhook as number") << R"({"webhook":1})"_ba << u"webhook"_s << u"<none>"_s;
    QTest::newRow("test as text") << R"({"test":"ok"})"_ba << u"test"_s << u"<none>"_s;
    // Texts.
    QTest::newRow("display name as is") << R"({"bot":{"display_name":"  晨光美學沙龍 "}})"_ba << u"displayName"_s << u"  晨光美學沙龍 "_s;
    // Texts are kept exactly as sent, blanks included; numbers and flags are turned into their
    // text (12 into "12", -7 into "-7", false into "false"), and null gives an empty text.
    QTest::newRow("display name number") << R"({"bot":{"display_name":12}})"_ba << u"displayName"_s << u"12"_s;
    QTest::newRow("display name negative") << R"({"bot":{"display_name":-7}})"_ba << u"displayName"_s << u"-7"_s;
    QTest::newRow("display name flag") << R"({"bot":{"display_name":false}})"_ba << u"displayName"_s << u"false"_s;
    QTest::newRow("display name null") << R"({"bot":{"display_name":null}})"_ba << u"displayName"_s << QString();
    QTest::newRow("basic id") << R"({"bot":{"basic_id":"@123abcde"}})"_ba << u"basicId"_s << u"@123abcde"_s;
    QTest::newRow("picture") << R"({"bot":{"picture_url":"https://x/p.png"}})"_ba << u"pictureUrl"_s << u"https://x/p.png"_s;
    QTest::newRow("webhook url") << R"({"webhook_url":"https://w.example/webhook"})"_ba << u"webhookUrl"_s << u"https://w.example/webhook"_s;
    // The top-level webhook_url follows the same rule as nested texts, so the number 5 reads as
    // "5".
    QTest::newRow("webhook url number") << R"({"webhook_url":5})"_ba << u"webhookUrl"_s << u"5"_s;
    QTest::newRow("endpoint true") << R"({"webhook":{"endpoint":true}})"_ba << u"endpoint"_s << u"true"_s;
    QTest::newRow("reason") << R"({"test":{"reason":"timeout"}})"_ba << u"reason"_s << u"timeout"_s;
    // An object or list sent as a text field is kept as compact JSON text, with no spaces.
    QTest::newRow("detail object") << R"({"test":{"detail":{"a":1}}})"_ba << u"detail"_s << uR"({"a":1})"_s;
    QTest::newRow("detail list") << R"({"test":{"detail":[1,"x"]}})"_ba << u"detail"_s << uR"([1,"x"])"_s;
    // Whole numbers.
    QTest::newRow("status 401") << R"({"test":{"status_code":401}})"_ba << u"statusCode"_s << u"401"_s;
    // Status codes read from numbers or from integer text; a leading "+" is accepted, so "+401"
    // reads as 401, and "-1" keeps its sign.
    QTest::newRow("status \"401\"") << R"({"test":{"status_code":"401"}})"_ba << u"statusCode"_s << u"401"_s;
    QTest::newRow("status \"+401\"") << R"({"test":{"status_code":"+401"}})"_ba << u"statusCode"_s << u"401"_s;
    QTest::newRow("status \"-1\"") << R"({"test":{"status_code":"-1"}})"_ba << u"statusCode"_s << u"-1"_s;
    // Fractions are cut toward zero, not rounded: 401.9 reads as 401 and -3.7 as -3.
    QTest::newRow("status 401.9") << R"({"test":{"status_code":401.9}})"_ba << u"statusCode"_s << u"401"_s;
    QTest::newRow("status -3.7") << R"({"test":{"status_code":-3.7}})"_ba << u"statusCode"_s << u"-3"_s;
    // Text must be a whole integer and nothing more: "200.0", a leading blank, a lone "-" or "n/a"
    // all read as 0.
    QTest::newRow("status \"200.0\"") << R"({"test":{"status_code":"200.0"}})"_ba << u"statusCode"_s << u"0"_s;
    QTest::newRow("status \"n/a\"") << R"({"test":{"status_code":"n/a"}})"_ba << u"statusCode"_s << u"0"_s;
    QTest::newRow("status \" 401\"") << R"({"test":{"status_code":" 401"}})"_ba << u"statusCode"_s << u"0"_s;
    QTest::newRow("status \"-\"") << R"({"test":{"status_code":"-"}})"_ba << u"statusCode"_s << u"0"_s;
    // Unlike the flags, a boolean is not taken as a number here, so true reads as 0.
    QTest::newRow("status true") << R"({"test":{"status_code":true}})"_ba << u"statusCode"_s << u"0"_s;
    // A value past the 64-bit range, such as 1e300, is clamped to the largest signed 64-bit value
    // rather than wrapping.
    QTest::newRow("status huge") << R"({"test":{"status_code":1e300}})"_ba << u"statusCode"_s << u"9223372036854775807"_s;
    // A missing status code reads as 0 inside a present test record.
    QTest::newRow("status missing") << R"({"test":{}})"_ba << u"statusCode"_s << u"0"_s;
    // clang-format on
}

// Runs one row of reads_data through the reader and the field() helper.
void TestLineRecords::reads()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // QFETCH declares a local QString named field, which hides the helper, so the helper is
    // reached through the global scope operator.
    QCOMPARE(::field(LineStatus::fromJson(parse(json)), field), expected);
}

// Records written back use their own types whatever form they were read from: "1" for configured,
// 1 for active and "502" for status_code all come out as proper JSON types.
void TestLineRecords::writesBack()
{
    const LineStatus s = LineStatus::fromJson(parse(
        R"({"configured":"1","bot":{"display_name":"晨光","basic_id":"@abc","picture_url":"https://p/x.png"},
            "webhook":{"endpoint":"https://w/webhook","active":1},
            "test":{"success":false,"status_code":"502","reason":"bad gateway","detail":"upstream"}})"));
    QCOMPARE(s.bot->toJson(), parse(R"({"display_name":"晨光","basic_id":"@abc","picture_url":"https://p/x.png"})"));
    // active was read from the number 1 and is written as the JSON boolean true.
    QCOMPARE(s.webhook->toJson(), parse(R"({"endpoint":"https://w/webhook","active":true})"));
    const QJsonObject test = s.test->toJson();
    QCOMPARE(test, parse(R"({"success":false,"status_code":502,"reason":"bad gateway","detail":"upstream"})"));
    // status_code was read from the text "502" and must be written as a JSON number, not as text.
    QVERIFY(test.value("status_code"_L1).isDouble());
    // What is written reads back the same.
    const WebhookTestResult again = WebhookTestResult::fromJson(test);
    QCOMPARE(again.statusCode, 502);
    QCOMPARE(again.reason, u"bad gateway"_s);
    QCOMPARE(LineBot::fromJson(s.bot->toJson()).displayName, u"晨光"_s);
}

// The Worker's own address (webhook_url) and the endpoint LINE reports are compared after trimming
// surrounding blanks and trailing slashes; otherwise they must be identical text.
void TestLineRecords::endpointMatches_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("matches");
    // clang-format off
    QTest::newRow("no webhook") << R"({"webhook_url":"https://a/w"})"_ba << true;
    QTest::newRow("empty endpoint") << R"({"webhook":{"endpoint":""},"webhook_url":"https://a/w"})"_ba << true;
    QTest::newRow("empty own address") << R"({"webhook":{"endpoint":"https://b/w"},"webhook_url":""})"_ba << true;
    QTest::newRow("equal") << R"({"webhook":{"endpoint":"https://a/w"},"webhook_url":"https://a/w"})"_ba << true;
    QTest::newRow("trailing slashes") << R"({"webhook":{"endpoint":"https://a/w///"},"webhook_url":"https://a/w/"})"_ba << true;
    QTest::newRow("blanks around") << R"({"webhook":{"endpoint":"  https://a/w\n"},"webhook_url":"\thttps://a/w "})"_ba << true;
    QTest::newRow("blank then slash") << R"({"webhook":{"endpoint":"https://a/w/ "},"webhook_url":"https://a/w"})"_ba << true;
    // No URL normalising is done: host letter case, scheme, an explicit default port and a query
    // all make the addresses differ.
    QTest::newRow("letter case") << R"({"webhook":{"endpoint":"https://A/w"},"webhook_url":"https://a/w"})"_ba << false;
    QTest::newRow("scheme") << R"({"webhook":{"endpoint":"http://a/w"},"webhook_url":"https://a/w"})"_ba << false;
    QTest::newRow("port") << R"({"webhook":{"endpoint":"https://a:443/w"},"webhook_url":"https://a/w"})"_ba << false;
    QTest::newRow("query") << R"({"webhook":{"endpoint":"https://a/w?x=1"},"webhook_url":"https://a/w"})"_ba << false;
    QTest::newRow("other path") << R"({"webhook":{"endpoint":"https://a/old"},"webhook_url":"https://a/w"})"_ba << false;
    // clang-format on
}

void TestLineRecords::endpointMatches()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, matches);
    // Runs one row of endpointMatches_data through fromJson and endpointMatches.
    QCOMPARE(LineStatus::fromJson(parse(json)).endpointMatches(), matches);
}

// Only data records are tested, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestLineRecords)
#include "tst_line_records.moc"
