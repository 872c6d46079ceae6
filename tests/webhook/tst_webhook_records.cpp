// The webhook forward records: how a stored list and the delivery statuses
// read what the Worker sends, the address rule, the validation of a list
// before it is saved, and the short text of a delivery result.
#include "features/webhook/data/webhook_forward.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Returns the single JSON value the text holds, or stops the whole run with qFatal when the
// fixture text is not valid JSON.
QJsonValue parse(const QByteArray &json)
{
    QJsonParseError error;
    // QJsonDocument::fromJson only accepts an object or an array at the top level, so wrapping the
    // text in brackets lets bare scalars parse too. For example, null becomes [null] and "text"
    // becomes ["text"].
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json.constData());
    // Takes the one wrapped element back out. For example, [null] yields a Null value.
    return doc.array().at(0);
}

// A list of forwards as "name|url|on" lines, so a table can state it.
QStringList describe(const QList<WebhookForward> &forwards)
{
    QStringList out;
    for (const WebhookForward &f : forwards)
        out << f.name + u"|"_s + f.url + u"|"_s + (f.enabled ? u"on"_s : u"off"_s);
    return out;
}

QString optText(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : u"<none>"_s;
}

// Issues as "url:i:text", "name:i:text" and "list:text" entries.
QStringList describe(const WebhookForwardIssues &issues)
{
    // Output order is all URL entries, then all name entries, then the list entry. The expected
    // lists in validate_data are written in that order, for example "url:0:…" before "name:0:…".
    QStringList out;
    for (auto it = issues.urlErrors.cbegin(); it != issues.urlErrors.cend(); ++it)
        out << u"url:%1:%2"_s.arg(it.key()).arg(it.value());
    for (auto it = issues.nameErrors.cbegin(); it != issues.nameErrors.cend(); ++it)
        out << u"name:%1:%2"_s.arg(it.key()).arg(it.value());
    // The list error is an optional and is present only when the list as a whole fails, as in the
    // six-entry rows.
    if (issues.listError)
        out << u"list:"_s + *issues.listError;
    return out;
}

// The URL comes first so most rows can give only an address. The forward is built in field order
// name, url, enabled, with enabled defaulting to true.
WebhookForward fw(const QString &url, const QString &name = {}, bool enabled = true)
{
    return {name, url, enabled};
}

} // namespace

// QTest runs each slot once per row of the table that its same-named _data slot builds. QTEST and
// QFETCH read the columns of the current row.
class TestWebhookRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listFrom_data();
    void listFrom();
    void writesBack();
    void equality();
    void statusFromJson_data();
    void statusFromJson();
    void statusMap_data();
    void statusMap();
    void urlError_data();
    void urlError();
    void validate_data();
    void validate();
    void label_data();
    void label();
};

// The rows expect that anything other than a JSON array yields an empty list, and that non-object
// array elements are dropped. They also expect that enabled reads as off only for false, 0, "0"
// and "no", and as on when missing, null, 2, "1", "TRUE" or an object.
void TestWebhookRecords::listFrom_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("forwards");
    // clang-format off
    QTest::newRow("missing") << QByteArray() << QStringList();
    QTest::newRow("null") << QByteArray("null") << QStringList();
    QTest::newRow("object") << QByteArray(R"({"url":"https://a.example"})") << QStringList();
    QTest::newRow("text") << QByteArray(R"("https://a.example")") << QStringList();
    QTest::newRow("text and object") << QByteArray(R"(["https://x.example", {"name":"A","url":"https://a.example","enabled":true}])")
        << QStringList{u"A|https://a.example|on"_s};
    QTest::newRow("order kept, texts untrimmed") << QByteArray(R"([{"name":" B ","url":" https://b.example "},{"name":"A","url":"https://a.example"}])")
        << QStringList{u" B | https://b.example |on"_s, u"A|https://a.example|on"_s};
    QTest::newRow("enabled missing") << QByteArray(R"([{"url":"u"}])") << QStringList{u"|u|on"_s};
    QTest::newRow("enabled null") << QByteArray(R"([{"url":"u","enabled":null}])") << QStringList{u"|u|on"_s};
    QTest::newRow("enabled false") << QByteArray(R"([{"url":"u","enabled":false}])") << QStringList{u"|u|off"_s};
    QTest::newRow("enabled 0") << QByteArray(R"([{"url":"u","enabled":0}])") << QStringList{u"|u|off"_s};
    QTest::newRow("enabled 2") << QByteArray(R"([{"url":"u","enabled":2}])") << QStringList{u"|u|on"_s};
    QTest::newRow("enabled \"0\"") << QByteArray(R"([{"url":"u","enabled":"0"}])") << QStringList{u"|u|off"_s};
    QTest::newRow("enabled \"no\"") << QByteArray(R"([{"url":"u","enabled":"no"}])") << QStringList{u"|u|off"_s};
    QTest::newRow("enabled \"1\"") << QByteArray(R"([{"url":"u","enabled":"1"}])") << QStringList{u"|u|on"_s};
    QTest::newRow("enabled \"TRUE\"") << QByteArray(R"([{"url":"u","enabled":"TRUE"}])") << QStringList{u"|u|on"_s};
    QTest::newRow("enabled object") << QByteArray(R"([{"url":"u","enabled":{}}])") << QStringList{u"|u|on"_s};
    // Non-string fields are still turned into text. A null name gives an empty name, the number 12
    // gives "12", and true gives "true".
    QTest::newRow("name null, url number") << QByteArray(R"([{"name":null,"url":12}])") << QStringList{u"|12|on"_s};
    QTest::newRow("name flag") << QByteArray(R"([{"name":true,"url":"u"}])") << QStringList{u"true|u|on"_s};
    // clang-format on
}

void TestWebhookRecords::listFrom()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, forwards);
    // Undefined has no JSON literal, so parse could never produce it; the empty fixture is mapped
    // to it directly.
    const QJsonValue value = json.isEmpty() ? QJsonValue(QJsonValue::Undefined) : parse(json);
    QCOMPARE(describe(WebhookForward::listFrom(value)), forwards);
}

// trimmed strips outer whitespace, tab included, from both name and url and keeps enabled. toJson
// then writes those three keys and no others, which the size check confirms.
void TestWebhookRecords::writesBack()
{
    const WebhookForward f{u"  舊機器人 "_s, u" https://a.example/x\t"_s, false};
    QCOMPARE(f.trimmed(), (WebhookForward{u"舊機器人"_s, u"https://a.example/x"_s, false}));
    const QJsonObject json = f.trimmed().toJson();
    QCOMPARE(json, (QJsonObject{{u"name"_s, u"舊機器人"_s}, {u"url"_s, u"https://a.example/x"_s}, {u"enabled"_s, false}}));
    QCOMPARE(json.size(), 3);
}

// All three fields take part in equality, and text is compared case-sensitively in both name and
// url. Equal values must also hash equally, so forwards can be used as hash keys.
void TestWebhookRecords::equality()
{
    const WebhookForward a{u"A"_s, u"https://a.example"_s, true};
    QVERIFY(a == (WebhookForward{u"A"_s, u"https://a.example"_s, true}));
    QVERIFY(a != (WebhookForward{u"A"_s, u"https://a.example"_s, false}));
    QVERIFY(a != (WebhookForward{u"a"_s, u"https://a.example"_s, true}));
    QVERIFY(a != (WebhookForward{u"A"_s, u"https://A.example"_s, true}));
    QCOMPARE(qHash(a), qHash(WebhookForward{u"A"_s, u"https://a.example"_s, true}));
}

// Each numeric field becomes an optional integer. JSON numbers are cut toward zero, so 12.9 gives
// 12, -1.5 gives -1 and 0.4 gives 0. Text counts only when it is a whole number: "502" gives 502,
// while "2.5", "soon" and "" give none. Booleans and null also give none. url and error are read
// as text, and the number 404 in error becomes "404".
void TestWebhookRecords::statusFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("all") << QByteArray(R"({"url":"https://a","at":1700000000,"status":200,"ms":142,"error":""})")
        << u"https://a"_s << u"1700000000"_s << u"200"_s << u"142"_s << QString();
    QTest::newRow("empty") << QByteArray("{}") << QString() << u"<none>"_s << u"<none>"_s << u"<none>"_s << QString();
    QTest::newRow("fractions cut toward zero") << QByteArray(R"({"at":12.9,"status":-1.5,"ms":0.4})")
        << QString() << u"12"_s << u"-1"_s << u"0"_s << QString();
    QTest::newRow("texts of whole numbers") << QByteArray(R"({"at":"1700000000","status":"502","ms":"31"})")
        << QString() << u"1700000000"_s << u"502"_s << u"31"_s << QString();
    QTest::newRow("other texts") << QByteArray(R"({"at":"soon","status":"2.5","ms":""})")
        << QString() << u"<none>"_s << u"<none>"_s << u"<none>"_s << QString();
    QTest::newRow("flags and nulls") << QByteArray(R"({"url":null,"at":true,"status":null,"error":404})")
        << QString() << u"<none>"_s << u"<none>"_s << u"<none>"_s << u"404"_s;
    // clang-format on
}

void TestWebhookRecords::statusFromJson()
{
    QFETCH(QByteArray, json);
    const WebhookForwardStatus s = WebhookForwardStatus::fromJson(parse(json).toObject());
    QTEST(s.url, "url");
    QTEST(optText(s.at), "at");
    QTEST(optText(s.status), "status");
    QTEST(optText(s.ms), "ms");
    QTEST(s.error, "error");
}

// mapFrom reads the "items" array and keys each object item by its url. Anything else under
// "items" yields an empty map.
void TestWebhookRecords::statusMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("entries");  // "url=status"
    // clang-format off
    QTest::newRow("items missing") << QByteArray("{}") << QStringList();
    QTest::newRow("items not a list") << QByteArray(R"({"items":{"url":"a"}})") << QStringList();
    QTest::newRow("non-objects skipped") << QByteArray(R"({"items":["a",1,{"url":"https://a","status":200}]})")
        << QStringList{u"https://a=200"_s};
    QTest::newRow("later replaces earlier") << QByteArray(R"({"items":[{"url":"https://a","status":500},{"url":"https://b","status":204},{"url":"https://a","status":200}]})")
        << QStringList{u"https://a=200"_s, u"https://b=204"_s};
    // clang-format on
}

void TestWebhookRecords::statusMap()
{
    QFETCH(QByteArray, json);
    const auto map = WebhookForwardStatus::mapFrom(parse(json).toObject());
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Every key must equal the url stored in its own status, checked entry by entry.
        QCOMPARE(it.value().url, it.key());
        entries << it.key() + u"="_s + optText(it.value().status);
    }
    // Sorting makes the comparison independent of the map's iteration order.
    entries.sort();
    QTEST(entries, "entries");
}

void TestWebhookRecords::urlError_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");  // empty: passes
    const QString host = u"https://example.com/"_s;
    // clang-format off
    QTest::newRow("empty") << QString() << u"請輸入網址"_s;
    QTest::newRow("blanks") << u" \t "_s << u"請輸入網址"_s;
    QTest::newRow("http") << u"http://example.com/hook"_s << u"網址必須以 https:// 開頭"_s;
    QTest::newRow("no scheme") << u"example.com/hook"_s << u"網址必須以 https:// 開頭"_s;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << u"網址必須以 https:// 開頭"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << u"網址必須以 https:// 開頭"_s;
    QTest::newRow("upper-case scheme") << u"HTTPS://example.com/hook"_s << QString();
    QTest::newRow("blanks around") << u"  https://example.com/hook  "_s << QString();
    // host is 20 characters long, so this address is exactly 500 characters and passes; the next
    // row has 501 and fails.
    QTest::newRow("500 letters") << host + QString(500 - host.size(), u'a') << QString();
    QTest::newRow("501 letters") << host + QString(501 - host.size(), u'a') << u"網址最多 500 個字"_s;
    // The padded string is 502 characters, but after trimming it is 500, so the limit is applied
    // to the trimmed text.
    QTest::newRow("501 letters with blanks around") << u" "_s + host + QString(500 - host.size(), u'a') + u" "_s << QString();
    QTest::newRow("scheme only") << u"https://"_s << u"網址格式不正確"_s;
    QTest::newRow("no host, path") << u"https:///hook"_s << u"網址格式不正確"_s;
    QTest::newRow("blank inside") << u"https://exa mple.com/"_s << u"網址格式不正確"_s;
    QTest::newRow("port and query") << u"https://hooks.example.com:8443/line?k=1"_s << QString();
    // A port beyond the valid range makes the address fail the format check.
    QTest::newRow("bad port") << u"https://example.com:99999999/"_s << u"網址格式不正確"_s;
    // clang-format on
}

void TestWebhookRecords::urlError()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    // No value means the address passes; value_or maps that case to the empty string used in the
    // table.
    QCOMPARE(WebhookForward::urlError(url).value_or(QString()), error);
}

// The rows expect these rules. Names may have up to 40 UTF-16 units after trimming. URLs are
// compared for duplicates after trimming and case-sensitively, disabled entries included, and
// every copy after the first is flagged. An address that fails urlError does not count as the
// first copy. More than five entries adds a list error on top of any row errors.
void TestWebhookRecords::validate_data()
{
    QTest::addColumn<QList<WebhookForward>>("forwards");
    QTest::addColumn<QStringList>("issues");
    QTest::addColumn<bool>("ok");
    const QString a = u"https://a.example/hook"_s;
    const QString name40 = QString(40, u'名');
    // Two UTF-16 units each: 21 of them are 42 units.
    const QString wide21 = QString(u"😀"_s).repeated(21);
    // clang-format off
    QTest::newRow("empty list") << QList<WebhookForward>{} << QStringList() << true;
    QTest::newRow("valid, empty name") << QList<WebhookForward>{fw(a)} << QStringList() << true;
    QTest::newRow("name of 40") << QList<WebhookForward>{fw(a, name40)} << QStringList() << true;
    QTest::newRow("name of 40 with blanks") << QList<WebhookForward>{fw(a, u" "_s + name40 + u" "_s)} << QStringList() << true;
    QTest::newRow("name of 41") << QList<WebhookForward>{fw(a, name40 + u"x"_s)} << QStringList{u"name:0:名稱最多 40 個字"_s} << false;
    QTest::newRow("name counts UTF-16 units") << QList<WebhookForward>{fw(a, wide21)} << QStringList{u"name:0:名稱最多 40 個字"_s} << false;
    QTest::newRow("empty address") << QList<WebhookForward>{fw(QString())} << QStringList{u"url:0:請輸入網址"_s} << false;
    QTest::newRow("name and address errors") << QList<WebhookForward>{fw(u"http://a"_s, name40 + u"x"_s)}
        << QStringList{u"url:0:網址必須以 https:// 開頭"_s, u"name:0:名稱最多 40 個字"_s} << false;
    QTest::newRow("duplicate with blanks") << QList<WebhookForward>{fw(a), fw(u"  "_s + a + u" "_s)}
        << QStringList{u"url:1:這個網址重複了"_s} << false;
    QTest::newRow("duplicate of a disabled one") << QList<WebhookForward>{fw(a, {}, false), fw(a)}
        << QStringList{u"url:1:這個網址重複了"_s} << false;
    QTest::newRow("third copy is a duplicate too") << QList<WebhookForward>{fw(a), fw(a), fw(a)}
        << QStringList{u"url:1:這個網址重複了"_s, u"url:2:這個網址重複了"_s} << false;
    QTest::newRow("letter case differs") << QList<WebhookForward>{fw(a), fw(u"https://A.example/hook"_s)} << QStringList() << true;
    // Both http addresses get only the scheme error, with no duplicate error on index 1, and the
    // valid third address is not flagged.
    QTest::newRow("invalid one is no original") << QList<WebhookForward>{fw(u"http://a.example/hook"_s), fw(u"http://a.example/hook"_s), fw(a)}
        << QStringList{u"url:0:網址必須以 https:// 開頭"_s, u"url:1:網址必須以 https:// 開頭"_s} << false;
    QTest::newRow("five") << QList<WebhookForward>{fw(a + u"1"_s), fw(a + u"2"_s), fw(a + u"3"_s), fw(a + u"4"_s), fw(a + u"5"_s)}
        << QStringList() << true;
    QTest::newRow("six valid") << QList<WebhookForward>{fw(a + u"1"_s), fw(a + u"2"_s), fw(a + u"3"_s), fw(a + u"4"_s), fw(a + u"5"_s), fw(a + u"6"_s)}
        << QStringList{u"list:最多 5 組"_s} << false;
    // Index 1 is flagged as a duplicate and the list error is added as well; neither hides the
    // other.
    QTest::newRow("six with a row error") << QList<WebhookForward>{fw(a), fw(a), fw(a + u"3"_s), fw(a + u"4"_s), fw(a + u"5"_s), fw(a + u"6"_s)}
        << QStringList{u"url:1:這個網址重複了"_s, u"list:最多 5 組"_s} << false;
    // clang-format on
}

void TestWebhookRecords::validate()
{
    QFETCH(QList<WebhookForward>, forwards);
    const WebhookForwardIssues issues = validateWebhookForwards(forwards);
    QTEST(describe(issues), "issues");
    // The rows pair an empty issue list with true and any issue with false.
    QTEST(issues.ok(), "ok");
}

// The rows expect these labels. No status gives a fixed "no record" text. Status 200 to 299 gives
// "HTTP n" and ignores the error. Status 0 gives the error text, or a fixed text when the error is
// empty. Any other status gives "HTTP n", with "・" and the error appended unless the error is
// empty or equal to "HTTP n".
void TestWebhookRecords::label_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    // clang-format off
    QTest::newRow("no status") << QByteArray(R"({"error":"x"})") << u"尚無紀錄"_s;
    QTest::newRow("200") << QByteArray(R"({"status":200,"ms":5})") << u"HTTP 200"_s;
    QTest::newRow("204 with an error text") << QByteArray(R"({"status":204,"error":"odd"})") << u"HTTP 204"_s;
    QTest::newRow("299") << QByteArray(R"({"status":299})") << u"HTTP 299"_s;
    QTest::newRow("0, no error") << QByteArray(R"({"status":0,"error":""})") << u"無法連線"_s;
    QTest::newRow("0 with error") << QByteArray(R"({"status":0,"error":"逾時（10 秒）"})") << u"逾時（10 秒）"_s;
    QTest::newRow("500 same text") << QByteArray(R"({"status":500,"error":"HTTP 500"})") << u"HTTP 500"_s;
    QTest::newRow("500 other text") << QByteArray(R"({"status":500,"error":"Internal"})") << u"HTTP 500・Internal"_s;
    QTest::newRow("302 no error") << QByteArray(R"({"status":302})") << u"HTTP 302"_s;
    // 199 lies below the success range, so the error is appended: "HTTP 199・e".
    QTest::newRow("199") << QByteArray(R"({"status":199,"error":"e"})") << u"HTTP 199・e"_s;
    // clang-format on
}

void TestWebhookRecords::label()
{
    QFETCH(QByteArray, json);
    QTEST(WebhookForwardStatus::fromJson(parse(json).toObject()).label(), "label");
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWebhookRecords)
#include "tst_webhook_records.moc"
