// The store settings document as read and written: loose forms, the groups
// the console does not own kept as read, the changed-groups comparison, the
// tests of what the Worker knows, and the opening-hours preview.
#include "features/settings/data/store_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using settings::HoursPreview;
using settings::StoreSettings;

namespace {

// A malformed string makes QJsonDocument::fromJson return a null document, whose object() is
// empty, so a typo in a test document reads the same as an empty document rather than failing
// here.
QJsonObject parse(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestStoreSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyDocument();
    void flags_data();
    void flags();
    void texts_data();
    void texts();
    void autoCloseHours_data();
    void autoCloseHours();
    void support_data();
    void support();
    void skipKeywords_data();
    void skipKeywords();
    void writesOwnGroupsKeepsTheRest();
    void idListsInNormalForm();
    void diff();
    void visibilityCopyAndEquality();
    void hoursPreview();
};

// An empty object yields every default: texts are null, the five visibility switches and the three
// flags are on, skipKeywords is absent, no supports* call reports true, and autoCloseHours() falls
// back to 12.
void TestStoreSettings::emptyDocument()
{
    const StoreSettings s = StoreSettings::fromJson({});
    QCOMPARE(s.shop.name, QString());
    QCOMPARE(s.shop.mapUrl, QString());
    QVERIFY(s.shop.visible.name && s.shop.visible.phone && s.shop.visible.address && s.shop.visible.mapUrl
            && s.shop.visible.hours);
    QVERIFY(s.autoReply.enabled);
    QCOMPARE(s.autoReply.greeting, QString());
    QVERIFY(!s.autoReply.skipKeywords.has_value());
    QCOMPARE(s.notify.handoffUserIds, QString());
    QVERIFY(s.notify.notifyResource);
    QVERIFY(s.notify.aiAlert);
    QVERIFY(!s.supportsNotify());
    QVERIFY(!s.supportsAiAlert());
    QVERIFY(!s.supportsShopHours());
    QVERIFY(!s.supportsVisibility());
    QVERIFY(!s.supportsAutoClose());
    QVERIFY(!s.supportsSkipKeywords());
    QCOMPARE(s.autoCloseHours(), 12);
}

// Each row is one raw JSON value and the flag it should read as. JSON booleans read as themselves.
// Of the texts tried, only "true" in any letter case and "1" read as on, so "yes" and "0" are off.
// A nonzero number is on, even 0.5. Null, a list or an object keep the flag's default.
void TestStoreSettings::flags_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    // The default of "notify_resource" is on.
    QTest::newRow("true") << u"true"_s << true;
    QTest::newRow("false") << u"false"_s << false;
    QTest::newRow("text TRUE") << u"\"TRUE\""_s << true;
    QTest::newRow("text True") << u"\"True\""_s << true;
    QTest::newRow("text 1") << u"\"1\""_s << true;
    QTest::newRow("text yes") << u"\"yes\""_s << false;
    QTest::newRow("text 0") << u"\"0\""_s << false;
    QTest::newRow("empty text") << u"\"\""_s << false;
    QTest::newRow("number 2") << u"2"_s << true;
    QTest::newRow("number 0") << u"0"_s << false;
    QTest::newRow("number 0.5") << u"0.5"_s << true;
    QTest::newRow("null: default") << u"null"_s << true;
    QTest::newRow("list: default") << u"[]"_s << true;
    QTest::newRow("object: default") << u"{}"_s << true;
}

// The same table is run against a flag in notify and a switch in shop.visible. Both have an on
// default, so the loose reading is shown to be shared rather than written per key.
void TestStoreSettings::flags()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    const StoreSettings s = StoreSettings::fromJson(parse(u"{\"notify\":{\"notify_resource\":"_s + value + u"}}"_s));
    QCOMPARE(s.notify.notifyResource, on);
    const StoreSettings v = StoreSettings::fromJson(parse(u"{\"shop\":{\"visible\":{\"phone\":"_s + value + u"}}}"_s));
    QCOMPARE(v.shop.visible.phone, on);
}

// Text is kept exactly as given, with its spaces, so reading does not trim. Numbers and booleans
// become their JSON spelling, so 2.5 reads as "2.5". Null gives a null QString, not an empty one.
void TestStoreSettings::texts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << u"\" 台北市 \""_s << u" 台北市 "_s;
    QTest::newRow("number") << u"5"_s << u"5"_s;
    QTest::newRow("fraction") << u"2.5"_s << u"2.5"_s;
    QTest::newRow("null") << u"null"_s << QString();
    QTest::newRow("flag") << u"true"_s << u"true"_s;
}

void TestStoreSettings::texts()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    const StoreSettings s = StoreSettings::fromJson(parse(u"{\"shop\":{\"address\":"_s + value + u"}}"_s));
    QCOMPARE(s.shop.address, text);
}

// Only a JSON number is read, and it is cut toward zero, so 24.7 becomes 24. The text "24", null,
// a missing key, or an inbox that is not an object all give the fallback of 12. Zero is kept as
// given.
void TestStoreSettings::autoCloseHours_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("hours");
    QTest::newRow("24") << uR"({"inbox":{"auto_close_hours":24}})"_s << 24;
    QTest::newRow("0: off") << uR"({"inbox":{"auto_close_hours":0}})"_s << 0;
    QTest::newRow("24.7 cut") << uR"({"inbox":{"auto_close_hours":24.7}})"_s << 24;
    QTest::newRow("text 24") << uR"({"inbox":{"auto_close_hours":"24"}})"_s << 12;
    QTest::newRow("null") << uR"({"inbox":{"auto_close_hours":null}})"_s << 12;
    QTest::newRow("no key") << uR"({"inbox":{"other":1}})"_s << 12;
    QTest::newRow("inbox a text") << uR"({"inbox":"x"})"_s << 12;
    QTest::newRow("no inbox") << uR"({})"_s << 12;
}

void TestStoreSettings::autoCloseHours()
{
    QFETCH(QString, document);
    QFETCH(int, hours);
    QCOMPARE(StoreSettings::fromJson(parse(document)).autoCloseHours(), hours);
}

// The supports* answers reflect which parts the read document carried. A notify key of any kind,
// even a text or null, counts for supportsNotify. The others need objects along the way: ai_alert
// inside notify, shop.visible for visibility, visible.hours for hours, and inbox itself for
// auto-close. A list in any of those places counts as absent.
void TestStoreSettings::support_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("aiAlert");
    QTest::addColumn<bool>("visibility");
    QTest::addColumn<bool>("hours");
    QTest::addColumn<bool>("autoClose");
    QTest::newRow("everything")
        << uR"({"notify":{"ai_alert":true},"shop":{"visible":{"hours":true}},"inbox":{}})"_s << true << true << true
        << true << true;
    QTest::newRow("notify a text") << uR"({"notify":"x"})"_s << true << false << false << false << false;
    QTest::newRow("notify null") << uR"({"notify":null})"_s << true << false << false << false << false;
    QTest::newRow("notify without ai_alert") << uR"({"notify":{}})"_s << true << false << false << false << false;
    QTest::newRow("shop without visible") << uR"({"shop":{"name":"a"}})"_s << false << false << false << false
                                          << false;
    QTest::newRow("visible without hours") << uR"({"shop":{"visible":{"name":true}}})"_s << false << false << true
                                           << false << false;
    QTest::newRow("visible a list") << uR"({"shop":{"visible":[]}})"_s << false << false << false << false << false;
    QTest::newRow("inbox a list") << uR"({"inbox":[]})"_s << false << false << false << false << false;
}

void TestStoreSettings::support()
{
    QFETCH(QString, document);
    const StoreSettings s = StoreSettings::fromJson(parse(document));
    QTEST(s.supportsNotify(), "notify");
    QTEST(s.supportsAiAlert(), "aiAlert");
    QTEST(s.supportsVisibility(), "visibility");
    QTEST(s.supportsShopHours(), "hours");
    QTEST(s.supportsAutoClose(), "autoClose");
}

// Only a list sets skipKeywords, and each item becomes text, so 1 becomes "1". An empty list is
// still present and supported. A text or a missing key leaves the optional empty, and then toJson
// writes no skip_keywords at all.
void TestStoreSettings::skipKeywords_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("written");
    QTest::newRow("empty list") << uR"({"auto_reply":{"skip_keywords":[]}})"_s << true << QStringList() << u"[]"_s;
    QTest::newRow("mixed") << uR"({"auto_reply":{"skip_keywords":[1,"a"]}})"_s << true
                           << QStringList{u"1"_s, u"a"_s} << uR"(["1","a"])"_s;
    QTest::newRow("a text") << uR"({"auto_reply":{"skip_keywords":"a"}})"_s << false << QStringList() << QString();
    QTest::newRow("no key") << uR"({"auto_reply":{}})"_s << false << QStringList() << QString();
}

void TestStoreSettings::skipKeywords()
{
    QFETCH(QString, document);
    QFETCH(bool, supported);
    QFETCH(QStringList, keywords);
    QFETCH(QString, written);
    const StoreSettings s = StoreSettings::fromJson(parse(document));
    QCOMPARE(s.supportsSkipKeywords(), supported);
    QCOMPARE(s.autoReply.skipKeywords.value_or(QStringList()), keywords);
    const QJsonObject out = s.toJson().value("auto_reply"_L1).toObject();
    // Written back only when it was read as a list, so a document without the key is not given an
    // empty list it never had.
    QCOMPARE(out.contains("skip_keywords"_L1), supported);
    if (supported)
        QCOMPARE(QString::fromUtf8(QJsonDocument(out.value("skip_keywords"_L1).toArray()).toJson(QJsonDocument::Compact)),
                 written);
}

// Groups this side does not model, such as booking and inbox, come back exactly as read, unknown
// keys included. business_hours is neither kept in raw nor written. shop, auto_reply and notify
// are written whole, every field present, with missing ones filled from the defaults.
void TestStoreSettings::writesOwnGroupsKeepsTheRest()
{
    const StoreSettings s = StoreSettings::fromJson(parse(
        uR"({"booking":{"open_offset_min":30,"x":[1,2]},"shop":{"name":"晨光"},"business_hours":{"mon":"9-5"},"inbox":{"auto_close_hours":8,"auto_close_notice":true}})"_s));
    const QJsonObject out = s.toJson();
    QCOMPARE(out.value("booking"_L1).toObject(), parse(uR"({"open_offset_min":30,"x":[1,2]})"_s));
    QCOMPARE(out.value("inbox"_L1).toObject(), parse(uR"({"auto_close_hours":8,"auto_close_notice":true})"_s));
    QVERIFY(!out.contains("business_hours"_L1));
    QVERIFY(!s.raw.contains("business_hours"_L1));
    QCOMPARE(out.value("shop"_L1).toObject(),
             parse(uR"({"name":"晨光","phone":"","address":"","map_url":"","visible":{"name":true,"phone":true,"address":true,"map_url":true,"hours":true}})"_s));
    QCOMPARE(out.value("auto_reply"_L1).toObject(),
             parse(uR"({"enabled":true,"greeting":"","handoff_message":"","fallback_message":""})"_s));
    QCOMPARE(out.value("notify"_L1).toObject(),
             parse(uR"({"handoff_user_ids":"","booking_user_ids":"","notify_resource":true,"ai_alert":true})"_s));
}

// toJson normalises each id list. Full-width commas, semicolons, "、", spaces and newlines all
// separate ids. Blanks are dropped, and a repeat is kept only at its first place. So "  a，b\na；、 "
// writes as "a,b", and "a ;b、b" writes as "a,b" as well.
void TestStoreSettings::idListsInNormalForm()
{
    const QString a = u"U0123456789abcdef0123456789abcdef"_s;
    const QString b = u"Ufedcba9876543210fedcba9876543210"_s;
    settings::NotifySettings n;
    n.handoffUserIds = u"  "_s + a + u"，"_s + b + u"\n"_s + a + u"；、 "_s;
    n.bookingUserIds = a + u" ;"_s + b + u"、"_s + b;
    const QJsonObject out = n.toJson();
    QCOMPARE(out.value("handoff_user_ids"_L1).toString(), a + u","_s + b);
    QCOMPARE(out.value("booking_user_ids"_L1).toString(), a + u","_s + b);
}

// diff compares the two sides group by group, after the same normalisation toJson applies. Its
// result holds only the groups that differ, each written whole from the receiving side.
void TestStoreSettings::diff()
{
    const QString a = u"U0123456789abcdef0123456789abcdef"_s;
    const QString b = u"Ufedcba9876543210fedcba9876543210"_s;
    StoreSettings base = StoreSettings::fromJson(parse(uR"({"ai":{"enabled":true},"shop":{"name":"晨光"}})"_s));
    QVERIFY(base.diff(base).isEmpty());

    // Separators, spaces and repeats are no change; the order of ids is one.
    StoreSettings lines = base;
    lines.notify.handoffUserIds = a + u"\n"_s + b;
    StoreSettings commas = base;
    commas.notify.handoffUserIds = a + u", "_s + b + u","_s + b;
    // One id per line, compared with commas plus a repeated b, normalise to the same "a,b", so no
    // group differs.
    QVERIFY(lines.diff(commas).isEmpty());
    StoreSettings reordered = base;
    reordered.notify.handoffUserIds = b + u","_s + a;
    QCOMPARE(reordered.diff(lines).keys(), QStringList{u"notify"_s});

    // Only the changed group, whole, as this side writes it.
    StoreSettings phoneOff = base;
    phoneOff.shop.phone = u"02-2715-3388"_s;
    phoneOff.shop.visible = phoneOff.shop.visible.copyWith({.phone = false});
    // Two fields of shop changed, yet the result carries the whole shop group, unchanged name and
    // address included, and no other group.
    const QJsonObject d = phoneOff.diff(base);
    QCOMPARE(d.keys(), QStringList{u"shop"_s});
    QCOMPARE(d.value("shop"_L1).toObject(),
             parse(uR"({"name":"晨光","phone":"02-2715-3388","address":"","map_url":"","visible":{"name":true,"phone":false,"address":true,"map_url":true,"hours":true}})"_s));

    StoreSettings several = base;
    several.autoReply.enabled = false;
    several.notify.aiAlert = false;
    // A change in two groups gives two keys. QJsonObject keeps its keys sorted, so the order
    // compared here does not depend on the order of the edits.
    QCOMPARE(several.diff(base).keys(), (QStringList{u"auto_reply"_s, u"notify"_s}));
}

// copyWith, given designated initialisers, changes only the named switches and leaves the rest as
// in the source. Equality and qHash go by the five values, so turning mapUrl back on gives
// something equal, with the same hash, to a default ShopVisibility.
void TestStoreSettings::visibilityCopyAndEquality()
{
    const settings::ShopVisibility all;
    const settings::ShopVisibility noMap = all.copyWith({.mapUrl = false});
    QVERIFY(!noMap.mapUrl);
    QVERIFY(noMap.name && noMap.phone && noMap.address && noMap.hours);
    QVERIFY(noMap != all);
    QVERIFY(noMap.copyWith({.mapUrl = true}) == all);
    QCOMPARE(qHash(noMap.copyWith({.mapUrl = true})), qHash(all));
}

// configured is read loosely, so "1" counts as on. lines() splits text at newlines, trims each
// line and drops blank ones, so "a\n\n  b  \n" gives two lines. Unknown keys are ignored, and an
// empty document gives unconfigured, null text and no lines.
void TestStoreSettings::hoursPreview()
{
    const HoursPreview p = HoursPreview::fromJson(parse(uR"({"configured":"1","text":"a\n\n  b  \n","other":1})"_s));
    QVERIFY(p.configured);
    QCOMPARE(p.lines(), (QStringList{u"a"_s, u"b"_s}));
    const HoursPreview empty = HoursPreview::fromJson({});
    QVERIFY(!empty.configured);
    QCOMPARE(empty.text, QString());
    QVERIFY(empty.lines().isEmpty());
}

QTEST_GUILESS_MAIN(TestStoreSettings)
#include "tst_store_settings.moc"
