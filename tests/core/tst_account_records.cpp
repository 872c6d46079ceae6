// Account records and the small readers every record of the program uses.
#include "models/account.h"
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

// Registering the optional types with the meta-type system lets them serve as QTest data columns
// and be read back with QFETCH in workspaceEntry.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Returns the first element of a one-element JSON array built around the text.
QJsonValue json(const char *text)
{
    // Wrapped so that bare values (numbers, texts, null) parse too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    // If the text does not parse, the array is empty and at(0) gives an Undefined value, so a
    // mistyped row shows up as a missing value rather than a crash.
    return doc.array().at(0);
}

// A text that is not valid JSON, or is not an object, gives an empty QJsonObject, which the rows
// that need specific fields would then fail on.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Each *_data slot fills a table of named rows, and QTest runs its partner slot once per row,
// which reads the columns by name with QFETCH or QTEST.
class TestAccountRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void parseIntList_data();
    void parseIntList();
    void normalizeRole_data();
    void normalizeRole();
    void timestamps_data();
    void timestamps();
    void workspaceEntry_data();
    void workspaceEntry();
    void workspaceEqualityIgnoresOwnerName();
    void lineAccounts_data();
    void lineAccounts();
    void accountDocument();
    void accountDocumentWrongKinds_data();
    void accountDocumentWrongKinds();
};

void TestAccountRecords::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");  // exact value, or its sign when `signOnly`
    QTest::addColumn<bool>("signOnly");
    // Parts compare as numbers, not as text: in the second part 9 is less than 10, so 0.9.10 is
    // older than 0.10.0 however wide its third part is.
    QTest::newRow("minor beats patch width") << u"0.9.10"_s << u"0.10.0"_s << -1 << true;
    QTest::newRow("missing third part is 0") << u"1.2"_s << u"1.2.0"_s << 0 << false;
    QTest::newRow("fourth part ignored") << u"1.2.3.9"_s << u"1.2.3"_s << 0 << false;
    // An empty version reads as all zeros, so it is below 0.0.1. Only the sign is checked here.
    QTest::newRow("empty is oldest") << QString() << u"0.0.1"_s << -1 << true;
    QTest::newRow("letters ignored") << u"v2.1.0"_s << u"2.1.0"_s << 0 << false;
    QTest::newRow("suffix ignored") << u"2.1.0-beta"_s << u"2.1.0"_s << 0 << false;
    // The result is the difference of the first unequal part, not a plain -1, 0 or 1. For 2.0.0
    // against 1.9.9 that is 2 - 1 = 1.
    QTest::newRow("difference of first unequal part") << u"2.0.0"_s << u"1.9.9"_s << 1 << false;
    // For 1.7.0 against 1.2.9 the second part gives 7 - 2 = 5, so callers must test the sign and
    // must not compare the result with 1.
    QTest::newRow("difference not clamped to one") << u"1.7.0"_s << u"1.2.9"_s << 5 << false;
    // The twenty-digit piece cannot be read and counts as 0, so the result is exactly 0 - 1 = -1.
    QTest::newRow("unreadably long piece is 0") << u"99999999999999999999"_s << u"1"_s << -1 << false;
    // The minus sign is dropped like any other non-digit, so -3.0.0 reads as 3.0.0.
    QTest::newRow("minus sign is not a digit") << u"-3.0.0"_s << u"3.0.0"_s << 0 << false;
    // 9000000000000000000 - 0 does not fit in an int, so this row only requires the returned value
    // to stay positive.
    QTest::newRow("big difference stays positive") << u"9000000000000000000"_s << u"0"_s << 1 << true;
}

void TestAccountRecords::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QFETCH(bool, signOnly);
    // (x > 0) - (x < 0) maps any int to -1, 0 or 1. signOnly rows compare that sign, and the other
    // rows compare the exact difference.
    const int got = models::compareVersions(a, b);
    if (signOnly)
        QCOMPARE((got > 0) - (got < 0), expected);
    else
        QCOMPARE(got, expected);
    // Swapping the sides flips the sign.
    QCOMPARE((models::compareVersions(b, a) > 0) - (models::compareVersions(b, a) < 0), -((got > 0) - (got < 0)));
}

void TestAccountRecords::parseIntList_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QList<qint64>>("expected");
    // In a list, numbers and numeric texts both count, and 5.9 is cut to 5. The text x and null
    // are skipped, and the order of the list is kept.
    QTest::newRow("mixed list") << json(R"(["3", 4, 5.9, "x", null])") << QList<qint64>{3, 4, 5};
    // Text entries are trimmed before they are read. Booleans, nested lists and objects are
    // skipped without failing the whole list.
    QTest::newRow("padded text in list") << json(R"([" 7 ", true, [1], {"a":1}])") << QList<qint64>{7};
    // A single text is split on commas, and pieces that are empty or not numeric are dropped: " 1,
    // 2,,x" gives 1 and 2.
    QTest::newRow("comma text") << json(R"(" 1, 2,,x")") << QList<qint64>{1, 2};
    QTest::newRow("repeats and order stay") << json(R"("3,1,3")") << QList<qint64>{3, 1, 3};
    // A bare number is neither a list nor a text, so it gives an empty list, as blank text,
    // objects and null do.
    QTest::newRow("single number") << json("7") << QList<qint64>{};
    QTest::newRow("blank text") << json(R"("   ")") << QList<qint64>{};
    QTest::newRow("object") << json(R"({"a": 1})") << QList<qint64>{};
    QTest::newRow("null") << json("null") << QList<qint64>{};
    // Negative values stay. Values outside the qint64 range are dropped, whether they come as the
    // number 1e300 or as a twenty-digit text.
    QTest::newRow("negative and too big") << json(R"([-2, 1e300, "99999999999999999999"])") << QList<qint64>{-2};
}

void TestAccountRecords::parseIntList()
{
    QFETCH(QJsonValue, value);
    QFETCH(QList<qint64>, expected);
    QCOMPARE(models::parseIntList(value), expected);
}

void TestAccountRecords::normalizeRole_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // Known roles are trimmed and lower-cased before they are compared.
    QTest::newRow("padded capital") << json(R"(" Manager ")") << u"manager"_s;
    QTest::newRow("frontdesk") << json(R"("FRONTDESK")") << u"frontdesk"_s;
    QTest::newRow("owner") << json(R"("owner")") << u"owner"_s;
    // An unknown role must not gain the owner's rights.
    QTest::newRow("unknown word gets least rights") << json(R"("admin")") << u"staff"_s;
    QTest::newRow("unknown padded word") << json(R"("  superuser ")") << u"staff"_s;
    // An empty, null, missing or non-text role becomes owner. Only a word that is present but
    // unknown falls to staff.
    QTest::newRow("empty text") << json(R"("  ")") << u"owner"_s;
    QTest::newRow("null") << json("null") << u"owner"_s;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u"owner"_s;
    QTest::newRow("number") << json("3") << u"owner"_s;
}

void TestAccountRecords::normalizeRole()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(models::normalizeRole(value), expected);
}

void TestAccountRecords::timestamps_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("seconds");  // -1: none
    QTest::newRow("whole") << json("1700000000") << qint64(1700000000);
    // The fraction is cut off, not rounded, so .9 still gives 1700000000.
    QTest::newRow("fraction dropped") << json("1700000000.9") << qint64(1700000000);
    // Only JSON numbers are read as times, so a numeric text gives no time at all.
    QTest::newRow("numeric text") << json(R"("1700000000")") << qint64(-1);
    QTest::newRow("null") << json("null") << qint64(-1);
    // A number outside the range of a date gives no time instead of a clamped one.
    QTest::newRow("absurd") << json("1e300") << qint64(-1);
}

void TestAccountRecords::timestamps()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, seconds);
    const auto at = models::read::unixSeconds(value);
    QCOMPARE(at.has_value(), seconds >= 0);
    if (at) {
        QCOMPARE(at->toSecsSinceEpoch(), seconds);
        // The time comes back in local time, not in UTC.
        QCOMPARE(at->timeSpec(), Qt::LocalTime);
    }
}

void TestAccountRecords::workspaceEntry_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("role");
    QTest::addColumn<std::optional<int>>("slot");
    QTest::addColumn<std::optional<bool>>("deployed");
    const std::optional<int> noSlot;
    const std::optional<bool> unknown;
    // is_owner true sets the role to owner even when a role field names another role.
    QTest::newRow("is_owner wins over role") << object(R"({"id": 5, "is_owner": true, "role": "staff"})")
                                             << u"5"_s << u"owner"_s << noSlot << unknown;
    // A numeric id of 0 becomes the text "0", not an empty id. With no role and no is_owner the
    // role falls back to owner, as normalizeRole does for a missing value.
    QTest::newRow("id zero") << object(R"({"id": 0})") << u"0"_s << u"owner"_s << noSlot << unknown;
    // When id is absent, workspace_id supplies it, and a text id is kept as it is.
    QTest::newRow("workspace_id fallback") << object(R"({"workspace_id": "w9", "role": "manager"})")
                                           << u"w9"_s << u"manager"_s << noSlot << unknown;
    // An entry with neither id field still reads, with an empty id.
    QTest::newRow("no id") << object(R"({"role": "frontdesk"})") << QString() << u"frontdesk"_s << noSlot << unknown;
    QTest::newRow("unknown role") << object(R"({"id": 1, "role": "boss"})") << u"1"_s << u"staff"_s << noSlot << unknown;
    // The slot text is trimmed and read as a number, and deployed 1 counts as true.
    QTest::newRow("slot text") << object(R"({"id": 1, "slot": " 2 ", "deployed": 1})")
                               << u"1"_s << u"owner"_s << std::optional<int>(2) << std::optional<bool>(true);
    // Slot 3.7 is cut to 3, and deployed 0 counts as false.
    QTest::newRow("slot fraction") << object(R"({"id": 1, "slot": 3.7, "deployed": 0})")
                                   << u"1"_s << u"owner"_s << std::optional<int>(3) << std::optional<bool>(false);
    // Slot 0 counts as no slot, so valid slots start at 1. The text "yes" is not read as a flag,
    // so deployed stays unknown.
    QTest::newRow("slot zero text") << object(R"({"id": 1, "slot": "0", "deployed": "yes"})")
                                    << u"1"_s << u"owner"_s << noSlot << unknown;
    // A negative slot given as text is dropped, while the JSON false still sets deployed.
    QTest::newRow("slot negative text") << object(R"({"id": 1, "slot": "-1", "deployed": false})")
                                        << u"1"_s << u"owner"_s << noSlot << std::optional<bool>(false);
    QTest::newRow("slot word") << object(R"({"id": 1, "slot": "abc", "deployed": null})")
                               << u"1"_s << u"owner"_s << noSlot << unknown;
    // A negative slot given as a number is dropped too.
    QTest::newRow("slot negative number") << object(R"({"id": 1, "slot": -4})")
                                          << u"1"_s << u"owner"_s << noSlot << unknown;
}

void TestAccountRecords::workspaceEntry()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, id);
    QFETCH(QString, role);
    QFETCH(std::optional<int>, slot);
    QFETCH(std::optional<bool>, deployed);
    const auto ref = WorkspaceRef::fromJson(entry);
    // Every row here must read successfully, because fromJson returns an empty optional when it
    // fails.
    QVERIFY(ref);
    QCOMPARE(ref->id, id);
    QCOMPARE(ref->role, role);
    QCOMPARE(ref->slot, slot);
    QCOMPARE(ref->deployed, deployed);
    // What a record writes, it reads back as the same record.
    QCOMPARE(WorkspaceRef::fromJson(ref->toJson()), ref);
}

void TestAccountRecords::workspaceEqualityIgnoresOwnerName()
{
    // cf_account_id is trimmed, and the number 13 in worker_version becomes the text "13". A field
    // that is absent, such as cfAccountName, stays nullopt rather than an empty text.
    const auto a = WorkspaceRef::fromJson(object(
        R"({"id": 1, "shop_name": "晨光", "owner_name": "林", "cf_account_id": "  abc ", "worker_version": 13})"));
    QVERIFY(a);
    QCOMPARE(a->cfAccountId, u"abc"_s);
    QCOMPARE(a->workerVersion, u"13"_s);
    QCOMPARE(a->cfAccountName, std::nullopt);
    // Equality and qHash both leave out ownerName, so a copy that differs only in that field is
    // equal and hashes the same. A different status does make the entries unequal.
    WorkspaceRef b = *a;
    b.ownerName = u"陳"_s;
    QCOMPARE(*a, b);
    QCOMPARE(qHash(*a), qHash(b));
    b.status = u"deployed"_s;
    QVERIFY(*a != b);
    // Text fields of another kind make the entry unreadable.
    QVERIFY(!WorkspaceRef::fromJson(object(R"({"id": 1, "shop_name": 5})")));
    QVERIFY(!WorkspaceRef::fromJson(object(R"({"id": 1, "status": ["x"]})")));
    // null counts as absent, so the entry still reads, unlike a number or a list in a text field.
    QVERIFY(WorkspaceRef::fromJson(object(R"({"id": 1, "shop_name": null})")));
}

void TestAccountRecords::lineAccounts_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<bool>("fromServer");
    // max is held to at most 99 and used to at least 0. fromServer is true whenever the value is
    // an object.
    QTest::newRow("clamped both ways") << json(R"({"max": 500, "used": -3})") << 0 << 99 << false << true;
    // max 0 is raised to 1, and the missing used falls back to 1.
    QTest::newRow("max at least one") << json(R"({"max": 0})") << 1 << 1 << false << true;
    // A value that is not an object gives the defaults: used 1, max 20, canAdd false, fromServer
    // false.
    QTest::newRow("not an object") << json(R"("5")") << 1 << 20 << false << false;
    // Numeric texts are trimmed and read, but "6.5" is not read as a whole number, so max keeps
    // its default of 20. can_add 1 counts as true.
    QTest::newRow("numeric texts") << json(R"({"used": " 4 ", "max": "6.5", "can_add": 1})") << 4 << 20 << true << true;
    // used 2.9 is cut to 2. The text "true" is not read as a flag, so canAdd stays false.
    QTest::newRow("fractions and flag text") << json(R"({"used": 2.9, "max": 7, "can_add": "true"})") << 2 << 7 << false << true;
    QTest::newRow("can_add true") << json(R"({"can_add": true})") << 1 << 20 << true << true;
}

void TestAccountRecords::lineAccounts()
{
    QFETCH(QJsonValue, value);
    const LineAccounts got = LineAccounts::fromJson(value);
    QTEST(got.used, "used");
    QTEST(got.max, "max");
    QTEST(got.canAdd, "canAdd");
    QTEST(got.fromServer, "fromServer");
    // A server record never equals the default one, even with the same numbers.
    if (got.fromServer)
        QVERIFY(!(LineAccounts::fromJson(json("{}")) == LineAccounts{}));
}

void TestAccountRecords::accountDocument()
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
    // The fetch time is passed in separately and kept as fetchedAt. Fields come from the nested
    // user, app and device objects as well as from the top level.
    const auto full = AccountStatus::fromJson(object(R"({
        "entitled": true, "state": "active", "message": "", "account_url": "https://x/account",
        "user": {"email": "a@b.c", "name": "林美玲", "shop_name": "晨光"},
        "app": {"latest_version_windows": "2.21.0", "min_version": "2.0.0", "download_windows": "https://x/dl"},
        "device": {"device_name": "PC（Windows）"}})"), at);
    QVERIFY(full);
    QVERIFY(full->entitled);
    QCOMPARE(full->name, u"林美玲"_s);
    QCOMPARE(full->minVersion, u"2.0.0"_s);
    QCOMPARE(full->deviceName, u"PC（Windows）"_s);
    QCOMPARE(full->fetchedAt, at);
    // The written form is read again and written again, and it must come out as the same JSON as
    // the first write.
    QCOMPARE(AccountStatus::fromJson(full->toJson(), at)->toJson(), full->toJson());

    // entitled 1 is not the JSON true, state null reads as empty, and a missing user object leaves
    // every user field empty without failing the document.
    const auto bare = AccountStatus::fromJson(object(R"({"entitled": 1, "state": null})"), at);
    QVERIFY(bare);
    QVERIFY(!bare->entitled);  // only the JSON value true
    QVERIFY(bare->email.isEmpty() && bare->name.isEmpty() && bare->shopName.isEmpty());
    QVERIFY(bare->state.isEmpty());
}

void TestAccountRecords::accountDocumentWrongKinds_data()
{
    QTest::addColumn<QJsonObject>("doc");
    // Each row puts the wrong JSON kind where an object or a text is expected, and the whole
    // document must then fail to read.
    QTest::newRow("user is a list") << object(R"({"user": []})");
    QTest::newRow("user is text") << object(R"({"user": "a@b.c"})");
    QTest::newRow("email is a number") << object(R"({"user": {"email": 5}})");
    QTest::newRow("message is a list") << object(R"({"message": ["x"]})");
    QTest::newRow("min_version is a number") << object(R"({"app": {"min_version": 2}})");
}

void TestAccountRecords::accountDocumentWrongKinds()
{
    QFETCH(QJsonObject, doc);
    QString error;
    // Failure is reported both by an empty result and by a non-empty error text written through
    // the pointer.
    QVERIFY(!AccountStatus::fromJson(doc, QDateTime::currentDateTime(), &error));
    QVERIFY(!error.isEmpty());
}

// The readers here make no network or GUI calls, so a core application without a GUI is enough to
// run them.
QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
