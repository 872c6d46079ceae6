// The knowledge base's file types: extensions in any letter case, MIME
// types, labels, refusal reasons, size texts, default titles and the
// header encoding of names and titles.
#include "models/kb_files.h"

#include <QTest>

using namespace Qt::StringLiterals;
using models::KbFileType;

class TestKbFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void types_data();
    void types();
    void sizes_data();
    void sizes();
    void stems_data();
    void stems();
    void encoding();
};

// Rows cover extension lookup in any letter case (.PDF, .DocX, .XLSX), a long extension
// (.markdown), both HTML spellings, refused types that each carry their own reason, and names with
// no usable extension. An empty reason column marks a supported type.
void TestKbFiles::types_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("reason");
    // Shared by the two rows whose names yield no extension; every other refused row has a reason
    // tied to its own type.
    const QString general = u"不支援這種檔案，請使用 PDF、Word（.docx）、ODT、TXT、Markdown、CSV 或 HTML"_s;
    QTest::newRow("pdf in capitals") << u"價目表.PDF"_s << u"application/pdf"_s << u"PDF"_s << QString();
    QTest::newRow("docx mixed case") << u"a.DocX"_s
                                     << u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s
                                     << u"Word"_s << QString();
    QTest::newRow("markdown") << u"notes.markdown"_s << u"text/markdown"_s << u"Markdown"_s << QString();
    QTest::newRow("htm") << u"x.htm"_s << u"text/html"_s << u"HTML"_s << QString();
    QTest::newRow("odt") << u"x.odt"_s << u"application/vnd.oasis.opendocument.text"_s << u"ODT"_s << QString();
    // Refused types still get a label, their extension in capitals, and map to
    // application/octet-stream as the MIME type.
    QTest::newRow("old word") << u"舊.doc"_s << u"application/octet-stream"_s << u"DOC"_s
                              << u"舊版 Word（.doc）無法轉換，請在 Word 另存為 .docx 或 PDF 後再上傳"_s;
    QTest::newRow("spreadsheet") << u"a.XLSX"_s << u"application/octet-stream"_s << u"XLSX"_s
                                 << u"試算表請另存為 CSV 後再上傳"_s;
    QTest::newRow("slides") << u"a.key"_s << u"application/octet-stream"_s << u"KEY"_s
                            << u"簡報請先輸出為 PDF 後再上傳"_s;
    QTest::newRow("rtf") << u"a.rtf"_s << u"application/octet-stream"_s << u"RTF"_s
                         << u"RTF 請另存為 .docx 或純文字 .txt 後再上傳"_s;
    QTest::newRow("pages") << u"a.pages"_s << u"application/octet-stream"_s << u"PAGES"_s
                           << u"Pages 檔請先「輸出為」PDF 或 Word（.docx）後再上傳"_s;
    // "README" has no dot and "a." has an empty extension after its dot; both give the generic
    // label and the general reason, so a trailing dot counts as no extension.
    QTest::newRow("no dot") << u"README"_s << u"application/octet-stream"_s << u"檔案"_s << general;
    QTest::newRow("ends with dot") << u"a."_s << u"application/octet-stream"_s << u"檔案"_s << general;
}

void TestKbFiles::types()
{
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QString, label);
    QFETCH(QString, reason);
    QCOMPARE(KbFileType::mimeOf(name), mime);
    // label is fed the result of extOf, so this line checks both functions together:
    // extOf("a.DocX") must lower the case for label to answer "Word".
    QCOMPARE(KbFileType::label(KbFileType::extOf(name)), label);
    // supported must be true exactly when unsupportedReason is absent. value_or turns a missing
    // reason into an empty string, which is compared against the row's empty column.
    QCOMPARE(KbFileType::supported(name), reason.isEmpty());
    QCOMPARE(KbFileType::unsupportedReason(name).value_or(QString()), reason);
}

void TestKbFiles::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    // Zero bytes formats as "0 B" but is still refused as an empty file.
    QTest::newRow("empty") << qint64(0) << u"0 B"_s << u"檔案是空的"_s;
    QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s << QString();
    // KB starts at 1024 bytes and keeps one decimal below 10 KB. 10239 / 1024 = 9.999, which
    // rounds up to "10.0 KB" while still in the one-decimal range, whereas 10240 gives exactly 10
    // and drops the decimal.
    QTest::newRow("one KB") << qint64(1024) << u"1.0 KB"_s << QString();
    QTest::newRow("below 10 KB") << qint64(10239) << u"10.0 KB"_s << QString();
    QTest::newRow("10 KB") << qint64(10240) << u"10 KB"_s << QString();
    QTest::newRow("one MB") << qint64(1048576) << u"1.0 MB"_s << QString();
    // The limit is 10485760 bytes (10 MiB) and is inclusive. One byte more is refused even though
    // its size text still rounds to "10.0 MB".
    QTest::newRow("the limit") << qint64(10485760) << u"10.0 MB"_s << QString();
    QTest::newRow("one byte over") << qint64(10485761) << u"10.0 MB"_s
                                   << u"檔案太大（10.0 MB），上限 10 MB；可以拆成幾個檔案再上傳"_s;
    QTest::newRow("far over") << qint64(25 * 1048576) << u"25.0 MB"_s
                              << u"檔案太大（25.0 MB），上限 10 MB；可以拆成幾個檔案再上傳"_s;
}

void TestKbFiles::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QCOMPARE(KbFileType::sizeText(bytes), text);
    QCOMPARE(KbFileType::sizeProblem(bytes).value_or(QString()), problem);
}

void TestKbFiles::stems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    QTest::newRow("one extension") << u"價目表.pdf"_s << u"價目表"_s;
    // Only the last extension is cut. A name whose only dot comes first keeps it whole, as does a
    // name with no dot.
    QTest::newRow("only the last") << u"a.b.c.pdf"_s << u"a.b.c"_s;
    QTest::newRow("leading dot") << u".notes"_s << u".notes"_s;
    QTest::newRow("no dot") << u"README"_s << u"README"_s;
}

void TestKbFiles::stems()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QCOMPARE(KbFileType::stem(name), stem);
}

void TestKbFiles::encoding()
{
    // The result is percent-encoded UTF-8 bytes. Each Chinese character becomes three escaped
    // bytes, and the space becomes %20, while ( ) ! and the dot pass unchanged.
    QCOMPARE(models::encodeUriComponent(u"價目 表(1)!.pdf"_s), "%E5%83%B9%E7%9B%AE%20%E8%A1%A8(1)!.pdf"_ba);
    // Letters, digits and - _ . ~ * ' all stay unescaped.
    QCOMPARE(models::encodeUriComponent(u"a-b_c.d~e*f'g"_s), "a-b_c.d~e*f'g"_ba);
    // Reserved URL characters / ? & = + are escaped, so a name cannot split a path or a query.
    QCOMPARE(models::encodeUriComponent(u"a/b?c&d=e+f"_s), "a%2Fb%3Fc%26d%3De%2Bf"_ba);
}

// Uses a QCoreApplication, since none of these checks needs widgets.
QTEST_GUILESS_MAIN(TestKbFiles)
#include "tst_kb_files.moc"
