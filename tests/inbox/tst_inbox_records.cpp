// The inbox records read loosely typed Worker JSON without failing, the
// server clock adopts offsets by the median rule, and the countdown texts
// and tones follow the remaining seconds.
#include "core/clock.h"
#include "features/inbox/data/server_clock.h"
#include "features/inbox/data/inbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models::inbox;

namespace {
// Wraps the text in brackets and returns the array's first element; if the text does not parse,
// the array is empty and at(0) gives an Undefined value, which the readers are then fed as is.
QJsonValue json(const char *text)
{
    // Wrapped so that scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}
// A parse failure or a top-level array yields an empty object, so a bad literal shows up as a test
// of all-default fields.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// Each slot ending in _data fills a table whose rows QTest runs through the slot of the same name,
// read back with QFETCH or compared by column name with QTEST.
class TestInboxRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void conversationReading_data();
    void conversationReading();
    void staffLink();
    void detailFallbacks();
    void messageLabels_data();
    void messageLabels();
    void bookingFields();
    void shortcutPattern_data();
    void shortcutPattern();
    void clockSamples();
    void clockIgnores_data();
    void clockIgnores();
    void clockAheadEndsEarlier();
    void countdown_data();
    void countdown();
};

// Expected values are the reader's result as text: "none" stands for an empty optional, and
// "fallback" means _b returned whatever default it was given. For example, "0x1f" read by _i gives
// 31, while a number too large for 64 bits gives 0 rather than a clamped value.
void TestInboxRecords::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("s null") << "s" << "null" << "";
    QTest::newRow("s text kept") << "s" << "\" a \"" << " a ";
    QTest::newRow("s int") << "s" << "42" << "42";
    QTest::newRow("s real") << "s" << "0.1" << "0.1";
    QTest::newRow("s flag") << "s" << "true" << "true";
    QTest::newRow("i real") << "i" << "-3.9" << "-3";
    QTest::newRow("i flag") << "i" << "true" << "1";
    QTest::newRow("i text") << "i" << "\" -12 \"" << "-12";
    QTest::newRow("i hex") << "i" << "\"0x1f\"" << "31";
    QTest::newRow("i junk") << "i" << "\"abc\"" << "0";
    QTest::newRow("i too big") << "i" << "\"99999999999999999999\"" << "0";
    QTest::newRow("i number past 64 bits") << "i" << "-1e300" << "0";
    QTest::newRow("i list") << "i" << "[1]" << "0";
    QTest::newRow("iOrNull null") << "iOrNull" << "null" << "none";
    QTest::newRow("iOrNull empty") << "iOrNull" << "\"\"" << "0";
    QTest::newRow("b TRUE") << "b" << "\"TRUE\"" << "true";
    QTest::newRow("b yes") << "b" << "\"yes\"" << "false";
    QTest::newRow("b zero") << "b" << "0" << "false";
    QTest::newRow("b two") << "b" << "2" << "true";
    QTest::newRow("b null fallback") << "b" << "null" << "fallback";
    QTest::newRow("ts number") << "ts" << "1700000000.9" << "1700000000";
    QTest::newRow("ts text") << "ts" << "\"1700000000\"" << "1700000000";
    QTest::newRow("ts zero") << "ts" << "0" << "none";
    QTest::newRow("ts junk") << "ts" << "\"abc\"" << "none";
    // A string that holds a JSON array is parsed, and its empty entry is dropped: ["VIP",""] joins
    // to "VIP" and not "VIP|". A plain string, or one that fails to parse, gives an empty list.
    QTest::newRow("list json text") << "strList" << "\"[\\\"VIP\\\", \\\"\\\"]\"" << "VIP";
    QTest::newRow("list plain text") << "strList" << "\"VIP\"" << "";
    // Numbers are turned into text and null entries are skipped, so [1, null, "a"] joins to "1|a".
    QTest::newRow("list mixed") << "strList" << "[1, null, \"a\"]" << "1|a";
    QTest::newRow("list bad json") << "strList" << "\"[oops\"" << "";
}

// Picks the reader named by the row and renders its result as a string, so one table can cover
// readers with different return types.
void TestInboxRecords::readers()
{
    QFETCH(QString, reader);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QJsonValue v = json(input.toUtf8().constData());
    QString got;
    // For _b, the value is read with both defaults. If the two results differ, the input was not
    // understood and the row expects "fallback". Otherwise the default-argument call's result is
    // printed.
    if (reader == u"s"_s)
        got = _s(v);
    else if (reader == u"i"_s)
        got = QString::number(_i(v));
    else if (reader == u"iOrNull"_s)
        got = _iOrNull(v) ? QString::number(*_iOrNull(v)) : u"none"_s;
    else if (reader == u"b"_s)
        got = _b(v, false) == _b(v, true) ? (_b(v) ? u"true"_s : u"false"_s) : u"fallback"_s;
    else if (reader == u"ts"_s)
        got = _ts(v) ? QString::number(_ts(v)->toSecsSinceEpoch()) : u"none"_s;
    else
        got = _strList(v).join(u'|');
    QCOMPARE(got, expected);
}

// Each column is one field after Conversation::fromJson; "none" marks an empty optional. The rows
// show that empty or unusable input falls back to a default instead of failing.
void TestInboxRecords::conversationReading_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("assignee");
    // An empty status becomes "open", a missing mode becomes "auto", a missing version becomes 1,
    // and a display name of only spaces makes name() fall back to the default label.
    QTest::newRow("defaults") << QByteArray(R"({"status":"","display_name":"  "})") << "open" << "auto" << qint64(1)
                              << "none" << "none" << "LINE 使用者" << false;
    // Text "0" gives version 1 rather than 0, and a zero expiry counts as no reply window.
    QTest::newRow("version text 0") << QByteArray(R"({"version":"0","reply_expires_at":"0"})") << "open" << "auto"
                                    << qint64(1) << "none" << "none" << "LINE 使用者" << false;
    // A negative expiry is dropped, but an empty customer_id string still yields a customer of 0,
    // matching _iOrNull on "".
    QTest::newRow("negative expiry") << QByteArray(R"({"reply_expires_at":-5,"customer_id":""})") << "open" << "auto"
                                     << qint64(1) << "none" << "0" << "LINE 使用者" << false;
    // A numeric string expiry is accepted, and an empty assignee string counts as no assignee.
    QTest::newRow("expiry as text") << QByteArray(R"({"reply_expires_at":"1700000030","version":7,"assignee":""})")
                                    << "open" << "auto" << qint64(7) << "1700000030" << "none" << "LINE 使用者" << false;
    QTest::newRow("full") << QByteArray(R"({"status":"pending","mode":"manual","reply_expires_at":1700000030,)"
                                        R"("customer_id":9,"display_name":" 陳小姐 ","assignee":"amy"})")
                          << "pending" << "manual" << qint64(1) << "1700000030" << "9" << "陳小姐" << true;
}

void TestInboxRecords::conversationReading()
{
    QFETCH(QByteArray, input);
    const Conversation c = Conversation::fromJson(QJsonDocument::fromJson(input).object());
    QTEST(c.status, "status");
    QTEST(c.mode, "mode");
    QTEST(c.version, "version");
    QTEST(c.replyExpiresAt ? QString::number(*c.replyExpiresAt) : u"none"_s, "expiry");
    QTEST(c.customerId ? QString::number(*c.customerId) : u"none"_s, "customer");
    QTEST(c.name(), "name");
    QTEST(c.assignee.has_value(), "assignee");
}

// staffKnown records whether the key was present at all. An explicit null is written back as null
// by toJson, while an absent key is left out. keepStaffFrom takes the other record's link only
// when this one did not carry the key.
void TestInboxRecords::staffLink()
{
    const Conversation known = Conversation::fromJson(object(R"({"id":1,"staff_member_id":null})"));
    QVERIFY(known.staffKnown);
    QVERIFY(!known.staffMemberId);
    QVERIFY(known.toJson().contains(u"staff_member_id"_s));
    QVERIFY(known.toJson().value(u"staff_member_id"_s).isNull());

    const Conversation silent = Conversation::fromJson(object(R"({"id":1})"));
    QVERIFY(!silent.staffKnown);
    QVERIFY(!silent.toJson().contains(u"staff_member_id"_s));
    const Conversation linked = Conversation::fromJson(object(R"({"id":1,"staff_member_id":4})"));
    QCOMPARE(silent.keepStaffFrom(linked).staffMemberId, std::optional<qint64>(4));
    QCOMPARE(known.keepStaffFrom(linked).staffMemberId, std::optional<qint64>());

    // copyWith changes only the fields set in Changes. clearReplyWindow empties the expiry, and
    // fields not named, such as tags, carry over.
    Conversation::Changes changes;
    changes.unread = 0;
    changes.clearReplyWindow = true;
    const Conversation read =
        Conversation::fromJson(object(R"({"id":1,"unread":3,"reply_expires_at":99,"tags":["a"]})")).copyWith(changes);
    QCOMPARE(read.unread, 0);
    QVERIFY(!read.replyExpiresAt);
    QCOMPARE(read.tags, QStringList{u"a"_s});
}

// An empty contact object is filled from the conversation's line_user_id, display_name and tags.
// followed is true when absent and false when given as 0.
void TestInboxRecords::detailFallbacks()
{
    const ConversationDetail d = ConversationDetail::fromJson(object(
        R"({"conversation":{"id":3,"line_user_id":"U1","display_name":"林","tags":["VIP"]},"contact":{}})"));
    QCOMPARE(d.contact.lineUserId, u"U1"_s);
    QCOMPARE(d.contact.displayName, u"林"_s);
    QCOMPARE(d.contact.tags, QStringList{u"VIP"_s});
    QVERIFY(d.contact.followed);
    QVERIFY(d.contact.phone.isEmpty());
    QVERIFY(d.bookings.isEmpty());
    QVERIFY(Contact::fromJson(object(R"({"followed":0})")).followed == false);
    QVERIFY(Contact::fromJson(object(R"({})")).followed);
}

// With no keys, direction is "in", the sender label is the staff default and the type label is the
// generic message label. An unknown msg_type also falls back to it.
void TestInboxRecords::messageLabels_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("senderLabel");
    QTest::addColumn<QString>("typeLabel");
    QTest::newRow("bare") << QByteArray("{}") << "in" << "客服" << "訊息";
    QTest::newRow("ai") << QByteArray(R"({"sender":"ai","msg_type":"sticker"})") << "in" << "AI" << "貼圖";
    // A sender written as an address followed by a parenthesised name is shown without the
    // parenthesised part. A sender that is only parentheses, as in the next row, is kept whole.
    QTest::newRow("staff") << QByteArray(R"js({"direction":"out","sender":"amy@x.tw(Amy)","msg_type":"flex"})js") << "out"
                           << "amy@x.tw" << "Flex 訊息";
    QTest::newRow("parens only") << QByteArray(R"js({"sender":"(bot)","msg_type":"odd"})js") << "in" << "(bot)" << "訊息";
}

void TestInboxRecords::messageLabels()
{
    QFETCH(QByteArray, input);
    const Message m = Message::fromJson(QJsonDocument::fromJson(input).object());
    QTEST(m.direction, "direction");
    QTEST(m.senderLabel(), "senderLabel");
    QTEST(m.typeLabel(), "typeLabel");
    // Messages parsed from server JSON never carry a local send state.
    QCOMPARE(m.localState, LocalSendState::none);
}

// A null resource_id and an empty resource_name must not break parsing. An unknown status is shown
// as the raw status text. In field_list, an empty label falls back to the key and an entry with
// empty value_text is dropped, so two of the three entries remain.
void TestInboxRecords::bookingFields()
{
    const UpcomingBooking b = UpcomingBooking::fromJson(object(
        R"({"resource_id":null,"staff_id":7,"resource_name":"","staff_name":"Amy","status":"weird",)"
        R"("field_list":[{"label":"","key":"hair","value_text":"長"},{"label":"備註","value_text":""},)"
        R"({"label":"過敏","value_text":"無"}]})"));
    QCOMPARE(b.staffId, std::optional<qint64>(7));
    QCOMPARE(b.staffName, u"Amy"_s);
    QCOMPARE(b.statusLabel(), u"weird"_s);
    QCOMPARE(b.fields.size(), 2);
    QCOMPARE(b.fields.at(0).first, u"hair"_s);
    QCOMPARE(b.fields.at(1).second, u"無"_s);
}

// The rows bound the pattern: a slash followed by 20 lowercase letters matches and 21 do not.
// Uppercase, a bare slash or a missing slash never match.
void TestInboxRecords::shortcutPattern_data()
{
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("matches");
    QTest::newRow("ok") << "/hours" << true;
    QTest::newRow("upper") << "/Hours" << false;
    QTest::newRow("slash") << "/" << false;
    QTest::newRow("no slash") << "hours" << false;
    QTest::newRow("21 long") << "/abcdefghijklmnopqrstu" << false;
    QTest::newRow("20 long") << "/abcdefghijklmnopqrst" << true;
}

void TestInboxRecords::shortcutPattern()
{
    QFETCH(QString, shortcut);
    QTEST(CannedReply::shortcutPattern().match(shortcut).hasMatch(), "matches");
}

// Traced here: the clock takes the median of the last five samples, using the upper middle when
// the count is even, and adopts it only when it is at least 200 ms from the current offset. Each
// adoption emits changed once. So [100] stays at 0, and [100, 5000] moves to 5000.
void TestInboxRecords::clockSamples()
{
    // Server times chosen so that each sample is exactly the offset named
    // (a sample adds half a second to the server's whole second).
    core::TestClock local(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    core::ServerClock clock(&local);
    QSignalSpy changed(&clock, &core::ServerClock::changed);
    const auto sample = [&](qint64 offsetMs) {
        clock.sync(QJsonValue(double(1'700'000'000'000 + offsetMs - 500) / 1000.0));
    };
    sample(100);
    QCOMPARE(clock.offsetMs(), 0);
    sample(5000);
    QCOMPARE(clock.offsetMs(), 5000);
    // Sorted [100, 120, 5000] gives a median of 120, which is far from 5000, so it is adopted.
    sample(120);
    QCOMPARE(clock.offsetMs(), 120);
    QCOMPARE(changed.size(), 2);
    sample(110);
    sample(130);
    // Sorted [100, 110, 120, 130, 5000] gives a median of 120, equal to the offset, so nothing
    // changes or is emitted.
    QCOMPARE(clock.offsetMs(), 120);
    QCOMPARE(changed.size(), 2);
    // Only the last five count: two more of 5000 leave 130 in the middle
    // (less than 200 away), a third one moves it.
    sample(5000);
    sample(5000);
    QCOMPARE(clock.offsetMs(), 120);
    sample(5000);
    QCOMPARE(clock.offsetMs(), 5000);
    QCOMPARE(changed.size(), 3);

    core::ServerClock two(&local);
    QSignalSpy twoChanged(&two, &core::ServerClock::changed);
    // The first sample's median of 0 matches the start value. The second makes [0, 400], whose
    // upper middle 400 is adopted, rather than an average of 200.
    two.sync(QJsonValue(double(1'700'000'000'000 - 500) / 1000.0));
    two.sync(QJsonValue(double(1'700'000'000'000 + 400 - 500) / 1000.0));
    QCOMPARE(two.offsetMs(), 400);
    QCOMPARE(twoChanged.size(), 1);

    core::ServerClock behind(&local);
    behind.sync(QJsonValue(double(1'700'000'000'000 - 150 - 500) / 1000.0));
    // A 150 ms lag is under the 200 ms threshold and is ignored, while exactly 200 ms is adopted.
    QCOMPARE(behind.offsetMs(), 0);
    core::ServerClock behind2(&local);
    behind2.sync(QJsonValue(double(1'700'000'000'000 - 200 - 500) / 1000.0));
    QCOMPARE(behind2.offsetMs(), -200);
}

void TestInboxRecords::clockIgnores_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("missing") << "";
    QTest::newRow("text") << "\"1700000100\"";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-5";
}

// Missing, string, zero and negative server times are all discarded: the offset stays at 0 and
// changed is never emitted.
void TestInboxRecords::clockIgnores()
{
    QFETCH(QString, value);
    core::TestClock local(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    core::ServerClock clock(&local);
    QSignalSpy changed(&clock, &core::ServerClock::changed);
    clock.sync(value.isEmpty() ? QJsonValue(QJsonValue::Undefined) : json(value.toUtf8().constData()));
    QCOMPARE(clock.offsetMs(), 0);
    QCOMPARE(changed.size(), 0);
}

// The server is 5 s ahead, so secondsLeft(t) is t minus (local now plus offset): 1700000030 −
// 1700000005 = 25.
void TestInboxRecords::clockAheadEndsEarlier()
{
    core::TestClock local(QDateTime::fromSecsSinceEpoch(1'700'000'000));
    core::ServerClock clock(&local);
    clock.sync(QJsonValue(1'700'000'005 - 0.5));
    QCOMPARE(clock.offsetMs(), 5000);
    // A window ending 30 s after the Worker's now has 25 s left here... by the Worker's clock.
    QCOMPARE(clock.secondsLeft(1'700'000'030), 25.0);
    // A window already past, or no window at all, reports 0 rather than a negative number.
    QCOMPARE(clock.secondsLeft(1'699'999'999), 0.0);
    QCOMPARE(clock.secondsLeft(std::nullopt), 0.0);
}

// The text rounds up to whole seconds, so 9.2 shows 0:10, 0.3 shows 0:01 and 10.01 shows 0:11. It
// is printed as minutes and two-digit seconds, so 75 shows 1:15. The warning tone applies up to
// exactly 10 seconds: 10.0 warns and 10.01 does not.
void TestInboxRecords::countdown_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");
    QTest::newRow("30") << 30.0 << "0:30" << false;
    QTest::newRow("9.2") << 9.2 << "0:10" << true;
    QTest::newRow("0.3") << 0.3 << "0:01" << true;
    QTest::newRow("75") << 75.0 << "1:15" << false;
    QTest::newRow("10.0") << 10.0 << "0:10" << true;
    QTest::newRow("10.01") << 10.01 << "0:11" << false;
    QTest::newRow("10.3") << 10.3 << "0:11" << false;
}

void TestInboxRecords::countdown()
{
    QFETCH(double, seconds);
    QTEST(core::fmtCountdown(seconds), "text");
    QTEST(core::replyTone(seconds) == core::ReplyTone::warning, "warning");
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestInboxRecords)
#include "tst_inbox_records.moc"
