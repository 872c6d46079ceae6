// The backup file's name, the section labels and summaries, the member
// order of a Worker's answer and the file written to the Downloads folder.
#include "core/migration_controller.h"
#include "models/backup_sections.h"
#include "models/json_read.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::MigrationController;

// Pure checks of naming and parsing helpers (backup file name, section texts, ordered JSON
// members, the Worker's import answer, the version gate), plus one filesystem test of saving into
// the Downloads folder.
class TestMigrationNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void backupFileName_data();
    void backupFileName();
    void sectionSummary_data();
    void sectionSummary();
    void sectionLabels();
    void orderedMembers_data();
    void orderedMembers();
    void importResult_data();
    void importResult();
    void migrationVersion_data();
    void migrationVersion();
    void savedToDownloads();
};

// docShop is the shop_name value put into the backup document, where a null value means the key is
// left out; recordShop is the fallback name from the record; expected is the whole file name,
// whose time part comes from the fixed time in backupFileName.
void TestMigrationNames::backupFileName_data()
{
    QTest::addColumn<QJsonValue>("docShop");
    QTest::addColumn<QString>("recordShop");
    QTest::addColumn<QString>("expected");
    // Seconds are not part of the name: the test's time 09:05:59 gives "0905".
    const QString tail = u"_20260314-0905.json"_s;
    const QString lead = u"Velmora-搬移前備份_"_s;

    QTest::newRow("plain") << QJsonValue(u"晨光美學沙龍"_s) << u"別的"_s << lead + u"晨光美學沙龍"_s + tail;
    // The refused characters are removed, not replaced, so "A/B:C*" becomes "ABC".
    QTest::newRow("characters files refuse") << QJsonValue(u"A/B:C*"_s) << QString() << lead + u"ABC"_s + tail;
    // Nine refused characters sit between the letters and a space at each end; all of them go,
    // leaving only the nine letters.
    QTest::newRow("all of them") << QJsonValue(u" \\a/b:c*d?e\"f<g>h|i "_s) << QString() << lead + u"abcdefghi"_s + tail;
    QTest::newRow("line breaks and tabs") << QJsonValue(u"晨光\n美學\r沙龍\t店"_s) << QString()
                                          << lead + u"晨光美學沙龍店"_s + tail;
    // A right-to-left override is dropped, so the name cannot visually disguise its real ending.
    QTest::newRow("bidirectional override") << QJsonValue(u"shop\u202Egpj.exe"_s) << QString()
                                            << lead + u"shopgpj.exe"_s + tail;
    QTest::newRow("other format characters") << QJsonValue(u"晨\u200B光\u2066沙\uFEFF龍"_s) << QString()
                                             << lead + u"晨光沙龍"_s + tail;
    QTest::newRow("tag characters") << QJsonValue(u"店\U000E0041\U000E0042名"_s) << QString() << lead + u"店名"_s + tail;
    // When nothing is left after removal, the record's name is used in its place; in the "plain"
    // row the record's name is ignored because the document's name survives.
    QTest::newRow("only removed characters: the record's name")
        << QJsonValue(u" /:*? "_s) << u"小森咖啡"_s << lead + u"小森咖啡"_s + tail;
    // QJsonValue() is null, so backupFileName leaves shop_name out of the document entirely.
    QTest::newRow("missing: the record's name") << QJsonValue() << u"小森咖啡"_s << lead + u"小森咖啡"_s + tail;
    // Both names clean down to nothing (the override is removed, and " | " is refused characters
    // and spaces), so the fixed default name is used.
    QTest::newRow("neither: a default") << QJsonValue(u"\u202E"_s) << u" | "_s << lead + u"店家"_s + tail;
    // A numeric shop_name is written as its digits rather than being treated as missing.
    QTest::newRow("a number as text") << QJsonValue(42) << QString() << lead + u"42"_s + tail;
    // The limit counts characters as seen, not bytes: 40 are kept whole and a 41st is cut.
    QTest::newRow("40 letters stay") << QJsonValue(QString(40, u'店')) << QString() << lead + QString(40, u'店') + tail;
    QTest::newRow("41 letters are cut to 40")
        << QJsonValue(QString(41, u'店')) << QString() << lead + QString(40, u'店') + tail;
    // An emoji is two UTF-16 units and a flag four: neither is cut in half.
    QTest::newRow("cut between emoji")
        << QJsonValue(QString(39, u'a') + u"😀😀"_s) << QString() << lead + QString(39, u'a') + u"😀"_s + tail;
    // 39 letters plus the flag make 40 characters, because the flag's four UTF-16 units count as
    // one; the trailing "b" is the 41st and is cut.
    QTest::newRow("cut after a flag")
        << QJsonValue(QString(39, u'a') + u"🇹🇼b"_s) << QString() << lead + QString(39, u'a') + u"🇹🇼"_s + tail;
    // The letter and its combining accent count as one character, so "z" is the 41st and is
    // dropped while the accent is kept.
    QTest::newRow("an accent stays with its letter")
        << QJsonValue(QString(39, u'a') + u"e\u0301z"_s) << QString() << lead + QString(39, u'a') + u"e\u0301"_s + tail;
}

// Builds the smallest document that has a format key, so the only thing varying between rows is
// shop_name and the record's name.
void TestMigrationNames::backupFileName()
{
    QFETCH(QJsonValue, docShop);
    QFETCH(QString, recordShop);
    QFETCH(QString, expected);
    QJsonObject doc{{u"format"_s, u"ravosk-backup"_s}};
    // Skipping the insert for undefined or null is what lets the "missing" row check a document
    // with no shop_name key at all.
    if (!docShop.isUndefined() && !docShop.isNull())
        doc.insert(u"shop_name"_s, docShop);
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 5, 59));
    QCOMPARE(MigrationController::backupFileName(doc, recordShop, at), expected);
}

// The rows expect counts to appear in the order they are given, joined with "、", with digits
// grouped by thousands, and with zero, negative and unknown keys left out; when nothing remains
// the summary is an empty string.
void TestMigrationNames::sectionSummary_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<models::BackupCounts>("counts");
    QTest::addColumn<QString>("expected");

    // faqs is 0, so only the two other parts appear: "12 … 、3 …".
    QTest::newRow("in the given order, zero left out")
        << u"knowledge"_s << models::BackupCounts{{u"kb_docs"_s, 12}, {u"faqs"_s, 0}, {u"ai_misses"_s, 3}}
        << u"12 份文件、3 題待補充"_s;
    QTest::newRow("grouped digits") << u"customers"_s << models::BackupCounts{{u"customers"_s, 1234}}
                                    << u"1,234 位顧客"_s;
    QTest::newRow("the order as given, not sorted")
        << u"history"_s << models::BackupCounts{{u"messages"_s, 1873}, {u"conversations"_s, 42}}
        << u"1,873 則訊息、42 段對話"_s;
    // "tables" has no wording in the booking section, so only the bookings count is shown.
    QTest::newRow("unknown count key left out")
        << u"booking"_s << models::BackupCounts{{u"tables"_s, 5}, {u"bookings"_s, 186}} << u"186 筆預約"_s;
    QTest::newRow("negative left out") << u"replies"_s << models::BackupCounts{{u"canned_replies"_s, -2}} << QString();
    QTest::newRow("nothing") << u"richmenu"_s << models::BackupCounts{} << QString();
    // For settings only a positive config count matters, and it yields a fixed phrase rather than
    // a number.
    QTest::newRow("settings with config") << u"settings"_s << models::BackupCounts{{u"config"_s, 1}} << u"全部設定"_s;
    QTest::newRow("settings without") << u"settings"_s << models::BackupCounts{{u"config"_s, 0}} << QString();
    QTest::newRow("settings counts nothing else")
        << u"settings"_s << models::BackupCounts{{u"kb_docs"_s, 3}} << QString();
}

void TestMigrationNames::sectionSummary()
{
    QFETCH(QString, key);
    QFETCH(models::BackupCounts, counts);
    QFETCH(QString, expected);
    QCOMPARE(models::BackupSections::summary(key, counts), expected);
}

// restorable() must list the sections in this exact order; an unknown key such as "coupons" falls
// back to the key itself as its label, to an empty detail and to the "folder" icon.
void TestMigrationNames::sectionLabels()
{
    using models::BackupSections;
    QCOMPARE(BackupSections::restorable(),
             (QStringList{u"settings"_s, u"knowledge"_s, u"replies"_s, u"richmenu"_s, u"booking"_s, u"customers"_s}));
    QCOMPARE(BackupSections::label(u"history"_s), u"對話與群發紀錄"_s);
    QCOMPARE(BackupSections::label(u"knowledge"_s), u"知識庫與待補充問題"_s);
    QCOMPARE(BackupSections::label(u"coupons"_s), u"coupons"_s);
    QCOMPARE(BackupSections::detail(u"richmenu"_s), u"還原後是草稿，需要重新發布到 LINE"_s);
    QCOMPARE(BackupSections::detail(u"coupons"_s), QString());
    QCOMPARE(BackupSections::iconName(u"coupons"_s), u"folder"_s);
}

// orderedMembers is expected to return the top-level members in the order written, each paired
// with its value's raw JSON text rather than a parsed value.
void TestMigrationNames::orderedMembers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    // The "}" and the escaped quote inside strings must not end a value early, so the nested
    // object and the string come back byte for byte as written.
    QTest::newRow("order as written")
        << R"({"zeta":1,"alpha":{"b":2,"a":[1,{"x":"}"}]},"mid":"t\"ext"})"_ba
        << QStringList{u"zeta"_s, u"alpha"_s, u"mid"_s}
        << QStringList{u"1"_s, uR"({"b":2,"a":[1,{"x":"}"}]})"_s, uR"("t\"ext")"_s};
    QTest::newRow("blanks and escaped keys") << " { \"a\\u0062\" : true , \"c\" : null } "_ba
                                             << QStringList{u"ab"_s, u"c"_s} << QStringList{u"true"_s, u"null"_s};
    QTest::newRow("empty object") << "{}"_ba << QStringList{} << QStringList{};
    // A top-level array, or input that is cut short, gives no members at all rather than a partial
    // list.
    QTest::newRow("an array") << "[1,2]"_ba << QStringList{} << QStringList{};
    QTest::newRow("cut short") << R"({"a":{"b":1})"_ba << QStringList{} << QStringList{};
}

void TestMigrationNames::orderedMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QStringList gotKeys;
    QStringList gotValues;
    // Each element is a key and its raw value bytes; the bytes are read as UTF-8 so they can be
    // compared as text.
    for (const auto &[key, raw] : models::read::orderedMembers(json)) {
        gotKeys << key;
        gotValues << QString::fromUtf8(raw);
    }
    QCOMPARE(gotKeys, keys);
    QCOMPARE(gotValues, values);
}

void TestMigrationNames::importResult_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");  // openai gemini configured webhook test detail

    // Both keys are listed and every LINE flag is true; detail is missing, so the joined text ends
    // in a space.
    QTest::newRow("all") << R"({"imported":["ai_key_openai","ai_key_gemini"],"line":{"configured":true,"webhook_set":true,"test_ok":true}})"_ba
                         << u"1 1 1 1 1 "_s;
    // A flag counts only when it is the JSON literal true: 1 and "true" are read as false, and
    // imported lists only the Gemini key.
    QTest::newRow("flags only when exactly true")
        << R"({"imported":["ai_key_gemini"],"line":{"configured":1,"webhook_set":"true","test_ok":false,"detail":"404"}})"_ba
        << u"0 1 0 0 0 404"_s;
    // A string where an array or object is expected leaves every flag false and the detail empty.
    QTest::newRow("line not an object") << R"({"imported":"ai_key_openai","line":"configured"})"_ba << u"0 0 0 0 0 "_s;
}

void TestMigrationNames::importResult()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    const auto r = core::MigImportResult::fromJson(QJsonDocument::fromJson(reply).object());
    // Each flag becomes "1" or "0"; joining six fields with single spaces gives five spaces, so an
    // empty detail leaves a trailing space.
    const auto flag = [](bool b) { return b ? u"1"_s : u"0"_s; };
    QCOMPARE(QStringList({flag(r.openai()), flag(r.gemini()), flag(r.lineConfigured), flag(r.webhookSet),
                          flag(r.testOk), r.lineDetail})
                 .join(u' '),
             expected);
}

// The rows put the boundary at 0.8.0. The 0.10.1 row shows that the parts are compared as numbers:
// compared as text, "0.10.1" would sort below "0.8.0".
void TestMigrationNames::migrationVersion_data()
{
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<bool>("supported");
    QTest::newRow("0.7.9") << std::optional<QString>(u"0.7.9"_s) << false;
    QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("0.8.0") << std::optional<QString>(u"0.8.0"_s) << true;
    QTest::newRow("0.10.1") << std::optional<QString>(u"0.10.1"_s) << true;
}

void TestMigrationNames::migrationVersion()
{
    QFETCH(std::optional<QString>, version);
    QFETCH(bool, supported);
    QCOMPARE(core::workerSupportsMigration(version), supported);
}

// A second backup in the same minute gets "-2"; a folder that cannot be
// written says why.
void TestMigrationNames::savedToDownloads()
{
    // Writing XDG_DOWNLOAD_DIR into user-dirs.dirs under a temporary XDG_CONFIG_HOME points the
    // Downloads location at the temporary folder.
    QTemporaryDir config;
    QTemporaryDir downloads;
    QFile dirs(config.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads.path()) + "\"\n");
    dirs.close();
    // The old value is kept so that the guard can put it back.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // The guard is declared after both temporary folders, so it runs before their destructors;
    // restoring the owner's write permission lets QTemporaryDir delete the folder afterwards.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", old);
        QFile::setPermissions(downloads.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    const QString name = u"Velmora-搬移前備份_店_20260314-0905.json"_s;
    QString error;
    // The first save returns the full path in the redirected folder.
    const auto first = MigrationController::saveToDownloads(name, "{\"a\":1}", &error);
    QCOMPARE(first, std::optional<QString>(downloads.filePath(name)));
    // Saving the same name again does not overwrite: "-2" is inserted before ".json".
    const auto second = MigrationController::saveToDownloads(name, "{}", &error);
    QCOMPARE(second, std::optional<QString>(downloads.filePath(u"Velmora-搬移前備份_店_20260314-0905-2.json"_s)));
    QFile written(*first);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The first file still holds its own content, so the second save went to a separate file.
    QCOMPARE(written.readAll(), "{\"a\":1}"_ba);

    // Read-only; where that does not hold (root), a file where the folder should be.
    QVERIFY(QFile::setPermissions(downloads.path(), QFile::ReadOwner | QFile::ExeOwner));
    // The owner can still write after the permission change (as root), so Downloads is pointed at
    // a plain file instead, which cannot be used as a folder either.
    if (QFileInfo(downloads.path()).isWritable()) {
        QFile blocker(config.filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // dirs is reopened with Truncate so the new line replaces the old folder entry instead of
        // adding to it.
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(blocker.fileName()) + "\"\n");
        dirs.close();
    }
    error.clear();
    // A save that fails returns nullopt and fills in the error text.
    QCOMPARE(MigrationController::saveToDownloads(u"x.json"_s, "{}", &error), std::nullopt);
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestMigrationNames)
#include "tst_migration_names.moc"
