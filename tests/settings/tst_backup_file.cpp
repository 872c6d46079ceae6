// Reading a backup file: the refusals in their order, a fuzz run over broken
// copies of a real backup, sections and counts in the file's order, the
// suggested file name, the byte-size text, the saved text (compact, order
// and numbers as written), the restore body and the write with its fallback.
#include "models/backup_file.h"
#include "features/settings/backup_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using models::BackupFile;

namespace {

// A complete backup document used as the well-formed input. It carries non-ASCII shop text, an
// escaped newline inside a string, a price written as 1.50, an integer above 2^53
// (9007199254740993), and a "z" member before an "a" member, so any test comparing kept text would
// notice if numbers or member order were rewritten.
const QByteArray kReal =
    R"({"format":"ravosk-backup","version":1,"created_at":1773451800,"shop_name":"晨光美學沙龍",)"
    R"("worker_version":"0.13.1","workspace":"1","sections":["settings","knowledge","replies","richmenu","booking","customers"],)"
    R"("counts":{"settings":{"config":1},"knowledge":{"kb_docs":12,"faqs":8,"ai_misses":3},"replies":{"canned_replies":15},)"
    R"("richmenu":{"rich_menu_groups":2,"rich_menus":3},"booking":{"services":9,"bookings":186},"customers":{"customers":1234,"contacts":342}},)"
    R"("data":{"knowledge":{"kb_docs":[{"id":1,"title":"營業時間\n與交通","price":1.50}]},"customers":{"z":1,"a":9007199254740993}}})";

// Calls BackupFile::parse with no size and a fixed file name. It always collects the refusal text
// and copies it out only when the caller passes somewhere to put it.
std::optional<BackupFile> parse(const QByteArray &text, QString *error = nullptr)
{
    QString why;
    auto file = BackupFile::parse(text, std::nullopt, u"b.json"_s, &why);
    if (error)
        *error = why;
    return file;
}

} // namespace

// QtTest runs each private slot as a test. Each slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same name without that suffix.
class TestBackupFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusals_data();
    void refusals();
    void sizeLimit();
    void fuzzedCopies();
    void sectionsAndCounts();
    void summaryInFileOrder();
    void fileName_data();
    void fileName();
    void byteSize_data();
    void byteSize();
    void compactKeepsOrderAndNumbers_data();
    void compactKeepsOrderAndNumbers();
    void restoreBodyKeepsDocument();
    void restoredInAnswerOrder();
    void jsonSuffix_data();
    void jsonSuffix();
    void fallbackWritesUniqueNameInDownloads();
    void failedWriteKeepsOldFile();
};

void TestBackupFile::refusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");   // empty: accepted
    const QString notJson = u"這不是備份檔：檔案內容不是 JSON 格式。"_s;
    const QString notOurs = u"這不是Velmora的備份檔，請選擇「下載備份檔」存下的 .json 檔。"_s;
    const QString newer = u"這個備份檔來自較新版本的 App 或雲端客服，請先更新後再還原。"_s;
    const QString nothing = u"備份檔裡沒有可以還原的項目。"_s;
    // The smallest accepted body, written without braces so that rows can wrap it and append
    // members such as version or a bad string.
    const QByteArray ok = R"("format":"ravosk-backup","sections":["knowledge"])";
    QTest::newRow("garbage") << "hello"_ba << notJson;
    // Text after the closing brace refuses the whole file as not JSON rather than reading the
    // leading object.
    QTest::newRow("trailing") << ("{" + ok + "} x") << notJson;
    // A UTF-8 byte order mark before the brace is refused as not JSON, not skipped.
    QTest::newRow("bom") << ("\xEF\xBB\xBF{" + ok + "}") << notJson;
    // Apart from the bytes in shop_name, which are not valid UTF-8, the file is valid JSON. It
    // gets its own message rather than the not-JSON one.
    QTest::newRow("not utf-8") << ("{" + ok + ",\"shop_name\":\"\xC3\x28\"}") << u"無法讀取檔案：檔案不是 UTF-8 文字"_s;
    QTest::newRow("array") << "[1]"_ba << notOurs;
    QTest::newRow("other format") << R"({"format":"ravosk","sections":["knowledge"]})"_ba << notOurs;
    // A version of 2 is refused as newer whether written as a number or as text. Both 1.9 and "1"
    // are accepted, so a fractional version below 2 is not treated as newer.
    QTest::newRow("version 2") << ("{" + ok + ",\"version\":2}") << newer;
    QTest::newRow("version text 2") << ("{" + ok + ",\"version\":\"2\"}") << newer;
    QTest::newRow("version missing") << ("{" + ok + "}") << QString();
    QTest::newRow("version 1.9") << ("{" + ok + ",\"version\":1.9}") << QString();
    QTest::newRow("version text 1") << ("{" + ok + ",\"version\":\"1\"}") << QString();
    // A file whose only section is history has nothing to restore. The same message comes when
    // sections is missing or is not an array.
    QTest::newRow("history only") << R"({"format":"ravosk-backup","sections":["history"]})"_ba << nothing;
    QTest::newRow("sections missing") << R"({"format":"ravosk-backup"})"_ba << nothing;
    QTest::newRow("sections not array") << R"({"format":"ravosk-backup","sections":"knowledge"})"_ba << nothing;
    // The format is checked before the version, so version 9 with a foreign format gets the
    // not-ours text.
    QTest::newRow("format wins over version") << R"({"format":"x","version":9})"_ba << notOurs;
    // 5000 nested arrays must come back as the not-JSON refusal, not as an accepted file or a
    // failed run.
    QTest::newRow("deep nesting") << (QByteArray(5000, '[') + QByteArray(5000, ']')) << notJson;
}

void TestBackupFile::refusals()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString why;
    const auto file = parse(text, &why);
    // Both checks together require an empty message exactly when a file is returned.
    QCOMPARE(why, error);
    QCOMPARE(file.has_value(), error.isEmpty());
}

// 62,914,560 bytes are read, one more is refused before reading.
void TestBackupFile::sizeLimit()
{
    QString why;
    // The size is passed apart from the text, so kReal can probe the limit without a 60 MB buffer.
    // The limit is 62914560 = 60 × 1024 × 1024.
    QVERIFY(!BackupFile::parse(kReal, 62914561, u"b.json"_s, &why));
    QCOMPARE(why, u"備份檔超過 60MB，無法還原。"_s);
    const auto file = BackupFile::parse(kReal, 62914560, u"b.json"_s, &why);
    QVERIFY(file);
    // The stored size is the one passed in, not the length of kReal.
    QCOMPARE(file->size, 62914560);
}

// Truncated, byte-flipped and garbled copies: a file or a refusal text, never a crash.
void TestBackupFile::fuzzedCopies()
{
    // A fixed seed makes every run produce the same 3000 copies, so a failure repeats.
    QRandomGenerator random(38);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray copy = kReal;
        // The three kinds of damage take turns. Rounds 0, 3, 6… cut the text at a random length.
        // Rounds 1, 4… overwrite 1 to 4 random bytes. Rounds 2, 5… insert a slice of 0 to 39 bytes
        // copied from a random spot.
        switch (round % 3) {
        case 0:
            copy.truncate(random.bounded(copy.size()));
            break;
        case 1:
            for (int flips = 1 + random.bounded(4); flips > 0; --flips)
                copy[random.bounded(copy.size())] = char(random.bounded(256));
            break;
        default: {
            const int at = random.bounded(copy.size());
            copy.insert(at, copy.mid(random.bounded(copy.size()), random.bounded(40)));
            break;
        }
        }
        QString why;
        const auto file = BackupFile::parse(copy, std::nullopt, u"b.json"_s, &why);
        // Exactly one of the two must hold: a file with no message, or a message with no file.
        QVERIFY(file.has_value() != !why.isEmpty());
        if (file)
            QVERIFY(models::isJsonText(file->backup));
        else
            ++refused;
    }
    // More than a third of the copies must be refused, which shows the damage really breaks most
    // documents and the run is not passing only on intact text.
    QVERIFY(refused > 1000);
}

void TestBackupFile::sectionsAndCounts()
{
    // The file lists customers first, repeats it, adds history and a number, gives created_at as
    // text, and mixes count values of text, fraction and boolean.
    const QByteArray text = R"({"format":"ravosk-backup","sections":["customers","settings","customers","history",7],)"
                            R"("created_at":"1773451800","shop_name":null,"worker_version":13,)"
                            R"("counts":{"customers":{"customers":"12","contacts":3.9,"x":true},"knowledge":[1],"zz":{"b":1}}})";
    const auto file = parse(text);
    QVERIFY(file);
    // Only settings then customers survive, in an order that differs from the file's. The
    // duplicate, history and 7 are dropped.
    QCOMPARE(file->sections, (QStringList{u"settings"_s, u"customers"_s}));
    QCOMPARE(file->shopName, QString());
    // A numeric worker_version becomes its text, and a null shop_name becomes an empty string.
    QCOMPARE(file->workerVersion, u"13"_s);
    QCOMPARE(file->createdAt, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1773451800)));
    QCOMPARE(file->counts.size(), 2);
    QCOMPARE(file->counts.at(0).first, u"customers"_s);
    // "12" reads as 12, 3.9 is cut down to 3 rather than rounded, and true reads as 0.
    QCOMPARE(file->counts.at(0).second,
             (models::BackupCounts{{u"customers"_s, 12}, {u"contacts"_s, 3}, {u"x"_s, 0}}));
    // knowledge is dropped because its counts are an array. The unknown zz is kept, and counts
    // stay in the file's member order.
    QCOMPARE(file->counts.at(1).first, u"zz"_s);
    QVERIFY(file->countsOf(u"knowledge"_s).isEmpty());
    // The document is kept exactly as written.
    QCOMPARE(file->backup, text);
    // A negative created_at gives no date at all.
    QVERIFY(!parse(R"({"format":"ravosk-backup","sections":["booking"],"created_at":-5})")->createdAt);
}

// The summary follows the members as the file wrote them, not sorted.
void TestBackupFile::summaryInFileOrder()
{
    const auto file = parse(R"({"format":"ravosk-backup","sections":["booking"],)"
                            R"("counts":{"booking":{"services":9,"bookings":1186,"closures":0,"resources":4}}})");
    QVERIFY(file);
    // The zero closures count is left out, and 1186 is written with a thousands separator.
    QCOMPARE(models::BackupSections::summary(u"booking"_s, file->countsOf(u"booking"_s)),
             u"9 項服務、1,186 筆預約、4 個人員與資源"_s);
}

void TestBackupFile::fileName_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("recordShop");
    QTest::addColumn<QString>("recordId");
    QTest::addColumn<QString>("shopPart");
    // The shop name comes from the document first, with slash, colon and star removed, ahead of
    // the record's shop name.
    QTest::newRow("cleaned") << R"({"shop_name":"A/B:C*"})"_ba << u"店"_s << u"9"_s << u"ABC"_s;
    QTest::newRow("controls and bidi dropped") << "{\"shop_name\":\"a\\tb\\u202ec\\n\"}"_ba << QString() << QString()
                                               << u"abc"_s;
    // A name made only of blanks and slashes cleans to nothing, so the record's shop name is used.
    QTest::newRow("blank falls through") << R"({"shop_name":" / \\ "})"_ba << u"晨光"_s << u"9"_s << u"晨光"_s;
    // With no names at all, the document's workspace member comes ahead of the record id. After
    // the record id comes the fixed fallback word.
    QTest::newRow("workspace member") << R"({"workspace":7})"_ba << QString() << u"9"_s << u"7"_s;
    QTest::newRow("record id") << R"({})"_ba << QString() << u"9"_s << u"9"_s;
    QTest::newRow("fallback") << R"({})"_ba << QString() << QString() << u"店家"_s;
    // A 50-letter name is cut to 40.
    QTest::newRow("40 letters") << ("{\"shop_name\":\"" + QByteArray(50, 'x') + "\"}") << QString() << QString()
                                << QString(40, u'x');
    // 39 letters and an emoji: cut after the emoji, never inside it.
    QTest::newRow("emoji kept whole") << ("{\"shop_name\":\"" + QByteArray(39, 'x') + "😀yz\"}") << QString()
                                      << QString() << QString(39, u'x') + u"😀"_s;
}

void TestBackupFile::fileName()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, recordShop);
    QFETCH(QString, recordId);
    QFETCH(QString, shopPart);
    // A fixed moment makes the stamp at the end of the name predictable: year, month and day, a
    // dash, then hour and minute, all zero-padded.
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 5));
    // An empty recordId in the table stands for no id, passed as nullopt.
    QCOMPARE(models::backupSuggestedName(document, recordShop,
                                         recordId.isEmpty() ? std::nullopt : std::optional<QString>(recordId), at),
             u"Velmora-備份_"_s + shopPart + u"_20260314-0905.json"_s);
}

void TestBackupFile::byteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the size is shown in whole bytes. KB shows one decimal below 10240 bytes and a
    // whole number from there on. For example, 1280/1024 = 1.25 shows as 1.3, rounding half up.
    QTest::newRow("512") << qint64(512) << u"512 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("1280 half up") << qint64(1280) << u"1.3 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"1.5 KB"_s;
    // 10239/1024 ≈ 9.999 still shows one decimal, giving "10.0 KB". The decimal is chosen by the
    // byte count, not by the rounded value.
    QTest::newRow("10239") << qint64(10239) << u"10.0 KB"_s;
    QTest::newRow("10240") << qint64(10240) << u"10 KB"_s;
    QTest::newRow("1047552") << qint64(1047552) << u"1023 KB"_s;
    // 1048575/1024 ≈ 1023.999 stays in KB as 1024 until a full MB is reached. MB keeps its decimal
    // even at 60.
    QTest::newRow("1048575") << qint64(1048575) << u"1024 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("limit") << qint64(62914560) << u"60.0 MB"_s;
}

void TestBackupFile::byteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(models::byteSizeText(bytes), text);
}

void TestBackupFile::compactKeepsOrderAndNumbers_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // Blanks outside strings go. The z-before-a order and the number texts 1.50 and 1e3 stay as
    // written.
    QTest::newRow("blanks") << "{ \"z\" : 1 ,\n \"a\" : [ 1.50 , 1e3 ] }"_ba << R"({"z":1,"a":[1.50,1e3]})"_ba;
    // This integer is 2^53 + 1, which a double would turn into 9007199254740992, so the text must
    // be copied, not reparsed.
    QTest::newRow("big integer") << R"({"n": 9007199254740993})"_ba << R"({"n":9007199254740993})"_ba;
    QTest::newRow("blanks in texts kept") << R"({"t":"a b\n\"c"})"_ba << R"({"t":"a b\n\"c"})"_ba;
    // Escapes for non-ASCII letters become UTF-8, and a surrogate pair becomes a single emoji.
    // Escapes for ASCII, control characters and a lone surrogate stay as written.
    QTest::newRow("letters unescaped") << R"({"t":"\u6668\ud83d\ude00"})"_ba << "{\"t\":\"晨😀\"}"_ba;
    QTest::newRow("ascii escapes kept") << R"({"t":"\u0041\u001f\\"})"_ba << R"({"t":"\u0041\u001f\\"})"_ba;
    QTest::newRow("lone surrogate kept") << R"({"t":"\ud83d"})"_ba << R"({"t":"\ud83d"})"_ba;
}

void TestBackupFile::compactKeepsOrderAndNumbers()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(models::compactJson(in), out);
}

void TestBackupFile::restoreBodyKeepsDocument()
{
    const auto file = parse(kReal);
    QVERIFY(file);
    // The kept backup text is spliced in byte for byte, followed by the sections in the order
    // given.
    QCOMPARE(models::restoreRequestBody(file->backup, {u"knowledge"_s, u"customers"_s}),
             "{\"backup\":" + kReal + ",\"sections\":[\"knowledge\",\"customers\"]}");
}

void TestBackupFile::restoredInAnswerOrder()
{
    // Members keep the answer's order. "2" reads as 2 and 1.9 as 1, x is dropped because it is not
    // an object, and the empty booking object is still listed.
    const auto restored = models::readRestored(
        R"({"ok":true,"restored":{"knowledge":{"kb_docs":"2","faqs":1.9},"x":3,"booking":{}}})");
    QCOMPARE(restored.size(), 2);
    QCOMPARE(restored.at(0).first, u"knowledge"_s);
    QCOMPARE(restored.at(0).second, (models::BackupCounts{{u"kb_docs"_s, 2}, {u"faqs"_s, 1}}));
    QCOMPARE(restored.at(1).first, u"booking"_s);
    // An answer with no restored member gives an empty list.
    QVERIFY(models::readRestored(R"({"ok":true})").isEmpty());
}

void TestBackupFile::jsonSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // The suffix check ignores case. Any other suffix gets .json appended rather than replaced.
    QTest::newRow("upper case kept") << u"/d/backup.JSON"_s << u"/d/backup.JSON"_s;
    QTest::newRow("added") << u"/d/backup"_s << u"/d/backup.json"_s;
    QTest::newRow("other suffix") << u"/d/backup.txt"_s << u"/d/backup.txt.json"_s;
}

void TestBackupFile::jsonSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(settings::withJsonSuffix(chosen), written);
}

// A folder that cannot be written: a new name in Downloads, never over the
// file of that name already there.
void TestBackupFile::fallbackWritesUniqueNameInDownloads()
{
    QTemporaryDir chosenDir;
    QTemporaryDir downloads;
    // A file where the chosen folder should be: no user may write into it.
    QFile blocker(chosenDir.filePath(u"folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile earlier(downloads.filePath(u"b.json"_s));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    // Downloads already holds b.json, so the fallback picks b-2.json.
    const settings::SaveOutcome saved =
        settings::saveBackupText(chosenDir.filePath(u"folder/b.json"_s), "{}", downloads.path());
    QCOMPARE(saved.path, std::optional<QString>(downloads.filePath(u"b-2.json"_s)));
    QVERIFY(saved.inDownloads);
    // The earlier file's content must be unchanged.
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), "earlier"_ba);
}

// Replacing a file: the old one stays whole when the new one cannot be written.
void TestBackupFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"b.json"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Nothing written anywhere: no file half-made, the one there kept.
    QFile blocker(dir.filePath(u"folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const settings::SaveOutcome saved =
        settings::saveBackupText(dir.filePath(u"folder/b.json"_s), "{}", dir.filePath(u"none"_s));
    QVERIFY(!saved.path);
    QVERIFY(!saved.error.isEmpty());
    // Only the old file and the blocker remain, so no temporary or partial file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"b.json"_s, u"folder"_s}));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), "old"_ba);
}

QTEST_MAIN(TestBackupFile)
#include "tst_backup_file.moc"
