/*
 * Table-driven checks of the host's pure helpers: DPI scaling of the first window frame and
 * minimum size, the dark title bar choice from an optional DWORD setting, UTF-16 to UTF-8
 * conversion, splitting a command line into start arguments, and the data paths beside the
 * program. Each test fetches one row and converts the helper's result to a Qt type, so rows and
 * results compare as QRect, QSize, QByteArray or QStringList. No window is made and nothing is
 * kept between tests.
 */
#include "common/command_line.h"
#include "common/dpi.h"
#include "common/project_paths.h"
#include "common/title_bar.h"
#include "common/utf16.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace ravosk::host;

namespace {

// Copies exactly size() UTF-16 units without checking them, so unpaired surrogates reach the
// helpers as they are, which the conversion rows need.
std::u16string toU16(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

// An empty std::string gives an empty QString, which compares equal to the QString() in the
// expected rows.
QStringList toStringList(const std::vector<std::string> &values)
{
    QStringList list;
    for (const std::string &value : values)
        list << QString::fromStdString(value);
    return list;
}

} // namespace

class TestHostLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowGeometryFollowsDpi_data();
    void windowGeometryFollowsDpi();
    void scalingTruncatesTowardZero_data();
    void scalingTruncatesTowardZero();
    void titleBarFromSetting_data();
    void titleBarFromSetting();
    void utf16ToUtf8_data();
    void utf16ToUtf8();
    void missingStringGivesEmpty();
    void startArguments_data();
    void startArguments();
    void unconvertibleArgumentKeepsItsPlace();
    void projectPaths();
    void projectFolderBesideProgram_data();
    void projectFolderBesideProgram();
};

// Each value is the 96 dpi one times dpi/96: at 120 dpi 80 becomes 100 and 820 becomes 1025. At
// 100 dpi origin y is 62.5, kept as 62, and minimum width 937.5 is kept as 937.
void TestHostLogic::windowGeometryFollowsDpi_data()
{
    QTest::addColumn<uint>("dpi");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("100 %") << 96u << QRect(80, 60, 1280, 820) << QSize(900, 600);
    QTest::newRow("125 %") << 120u << QRect(100, 75, 1600, 1025) << QSize(1125, 750);
    QTest::newRow("150 %") << 144u << QRect(120, 90, 1920, 1230) << QSize(1350, 900);
    QTest::newRow("175 %") << 168u << QRect(140, 105, 2240, 1435) << QSize(1575, 1050);
    // 100/96: every value has a fraction that must be cut, never rounded.
    QTest::newRow("odd dpi") << 100u << QRect(83, 62, 1333, 854) << QSize(937, 625);
}

void TestHostLogic::windowGeometryFollowsDpi()
{
    QFETCH(uint, dpi);
    QFETCH(QRect, frame);
    QFETCH(QSize, minimum);
    const Frame got = initialFrame(dpi);
    QCOMPARE(QRect(got.origin.x, got.origin.y, got.size.width, got.size.height), frame);
    const Size min = minimumTrackSize(dpi);
    QCOMPARE(QSize(min.width, min.height), minimum);
}

// Physical = logical·dpi/96 cut toward zero: 1 at 72 dpi is 0.75 → 0, and −1 at 120 dpi is −1.25 →
// −1, not −2 as flooring gives. 20,000,000·192 = 3,840,000,000 exceeds an int's 2,147,483,647, so
// the product needs a wider type to reach 40,000,000.
void TestHostLogic::scalingTruncatesTowardZero_data()
{
    QTest::addColumn<int>("logical");
    QTest::addColumn<uint>("dpi");
    QTest::addColumn<int>("physical");
    QTest::newRow("1.25 cut") << 1 << 120u << 1;
    QTest::newRow("0.75 cut") << 1 << 72u << 0;
    QTest::newRow("negative toward zero") << -1 << 120u << -1;
    QTest::newRow("negative whole") << -80 << 120u << -100;
    QTest::newRow("7/6 exact") << 600 << 112u << 700;
    QTest::newRow("no overflow in between") << 20'000'000 << 192u << 40'000'000;
}

void TestHostLogic::scalingTruncatesTowardZero()
{
    QFETCH(int, logical);
    QFETCH(uint, dpi);
    QFETCH(int, physical);
    QCOMPARE(scaleForDpi(logical, dpi), physical);
}

// 0 asks for dark and any other value, even 0xFFFFFFFF, for light; no value keeps the system
// colours.
void TestHostLogic::titleBarFromSetting_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("expected"); // -1 keep system colours, 1 dark, 0 light
    QTest::newRow("missing or not a DWORD") << false << 0u << -1;
    QTest::newRow("0 is dark") << true << 0u << 1;
    QTest::newRow("1 is light") << true << 1u << 0;
    QTest::newRow("other non-zero is light") << true << 0xFFFFFFFFu << 0;
}

void TestHostLogic::titleBarFromSetting()
{
    QFETCH(bool, present);
    QFETCH(uint, value);
    QFETCH(int, expected);
    const std::optional<bool> dark =
        darkTitleBarFromSetting(present ? std::optional<std::uint32_t>(value) : std::nullopt);
    QCOMPARE(dark.has_value() ? int(*dark) : -1, expected);
}

// Valid text gives the exact bytes: é takes two, each CJK character three, the surrogate pair
// four. Any broken pair (a lone high or low surrogate, one at the end, or a low before a high)
// empties the whole result, so ab, a lone surrogate and c give nothing at all.
void TestHostLogic::utf16ToUtf8_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << u"Velmora"_s << QByteArray("Velmora");
    QTest::newRow("two and three bytes") << u"é 店家"_s << QByteArray("\xC3\xA9 \xE5\xBA\x97\xE5\xAE\xB6");
    QTest::newRow("surrogate pair") << u"\U0001F600!"_s << QByteArray("\xF0\x9F\x98\x80!");
    QTest::newRow("lone high surrogate")
        << (u"ab"_s + QChar(0xD83D) + u"c"_s) << QByteArray();
    QTest::newRow("high surrogate at end") << (u"ab"_s + QChar(0xD83D)) << QByteArray();
    QTest::newRow("lone low surrogate") << (QChar(0xDE00) + u"ab"_s) << QByteArray();
    QTest::newRow("swapped pair") << (QString(QChar(0xDE00)) + QChar(0xD83D)) << QByteArray();
}

// The length-based and the zero-terminated overload must agree; no row holds an embedded zero.
void TestHostLogic::utf16ToUtf8()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, utf8);
    const std::u16string text = toU16(input);
    QCOMPARE(QByteArray::fromStdString(utf8FromUtf16(text)), utf8);
    QCOMPARE(QByteArray::fromStdString(utf8FromUtf16(text.c_str())), utf8);
}

void TestHostLogic::missingStringGivesEmpty()
{
    QVERIFY(utf8FromUtf16(static_cast<const char16_t *>(nullptr)).empty());
}

// The first token is the program path and is dropped. It ends at the first blank or, when quoted,
// at the next quote with no escapes, so "C:\a\" is the whole path, and an argument may start right
// after that closing quote.
void TestHostLogic::startArguments_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");
    const QString exe = uR"("C:\Program Files\Velmora\ravosk_app.exe")"_s;
    QTest::newRow("no arguments") << exe << QStringList();
    QTest::newRow("empty line") << QString() << QStringList();
    QTest::newRow("quoted argument with a space")
        << (exe + uR"( one "two words")"_s) << QStringList{u"one"_s, u"two words"_s};
    QTest::newRow("unquoted program path")
        << uR"(C:\Velmora\ravosk_app.exe one "two words")"_s
        << QStringList{u"one"_s, u"two words"_s};
    QTest::newRow("program path keeps no escapes")
        << uR"("C:\a\"b c)"_s << QStringList{u"b"_s, u"c"_s};
    QTest::newRow("argument glued to the quoted program") << uR"("C:\a b.exe"x y)"_s
                                                          << QStringList{u"x"_s, u"y"_s};
    QTest::newRow("leading blank means an empty program path")
        << u" one two"_s << QStringList{u"one"_s, u"two"_s};
    QTest::newRow("tabs and runs of blanks") << u"app\t a \t\tb  "_s
                                             << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty quoted argument") << uR"(app "" x)"_s << QStringList{QString(), u"x"_s};
    QTest::newRow("backslashes literal") << uR"(app C:\dir\\file)"_s
                                         << QStringList{uR"(C:\dir\\file)"_s};
    // Backslashes are literal unless they precede a quote: 2n give n and the quote toggles
    // quoting, 2n+1 give n and a literal quote, so a\\\"b becomes a\"b. Inside quotes a doubled
    // quote gives one quote and closes them; an open quote runs to the end, trailing blank kept.
    QTest::newRow("escaped quote") << uR"(app a\"b)"_s << QStringList{uR"(a"b)"_s};
    QTest::newRow("three backslashes and a quote") << uR"(app a\\\"b)"_s
                                                   << QStringList{uR"(a\"b)"_s};
    QTest::newRow("even backslashes then quote opens")
        << uR"(app "C:\dir\\" next)"_s << QStringList{uR"(C:\dir\)"_s, u"next"_s};
    QTest::newRow("quotes inside a word") << uR"(app a"b c"d)"_s << QStringList{u"ab cd"_s};
    QTest::newRow("doubled quote inside quotes ends them")
        << uR"(app "a""b c")"_s << QStringList{uR"(a"b)"_s, u"c"_s};
    QTest::newRow("three quotes give one") << uR"(app """a b)"_s << QStringList{uR"("a)"_s, u"b"_s};
    QTest::newRow("unterminated quote runs to the end")
        << uR"(app "two words )"_s << QStringList{u"two words "_s};
    QTest::newRow("non-latin text") << u"app 預約 \"王 小明\""_s
                                    << QStringList{u"預約"_s, u"王 小明"_s};
}

void TestHostLogic::startArguments()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    QCOMPARE(toStringList(ravosk::host::startArguments(toU16(commandLine))), arguments);
}

// U+D800 has no UTF-8 form, so that argument becomes empty but keeps its slot: c stays third.
void TestHostLogic::unconvertibleArgumentKeepsItsPlace()
{
    const QString line = u"app a "_s + QChar(0xD800) + u" c"_s;
    QCOMPARE(toStringList(ravosk::host::startArguments(toU16(line))),
             (QStringList{u"a"_s, QString(), u"c"_s}));
}

// Fixed names are joined to the given folder with a backslash.
void TestHostLogic::projectPaths()
{
    const ProjectPaths paths = ravosk::host::projectPaths(R"(C:\Apps\Velmora\data)");
    QCOMPARE(QString::fromStdString(paths.assets), uR"(C:\Apps\Velmora\data\engine_assets)"_s);
    QCOMPARE(QString::fromStdString(paths.icuData), uR"(C:\Apps\Velmora\data\icudtl.dat)"_s);
    QCOMPARE(QString::fromStdString(paths.appLibrary), uR"(C:\Apps\Velmora\data\app.so)"_s);
}

// The result is the program's directory plus \data; the directory keeps its own separator, so
// Z:/build/bin gains a backslash. A name with no directory part, including one whose only
// separator is its first character, gives an empty result.
void TestHostLogic::projectFolderBesideProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("installed") << uR"(C:\Program Files\Velmora\ravosk_app.exe)"_s
                               << uR"(C:\Program Files\Velmora\data)"_s;
    QTest::newRow("drive root") << uR"(C:\ravosk_app.exe)"_s << uR"(C:\data)"_s;
    QTest::newRow("long path prefix") << uR"(\\?\D:\v\ravosk_app.exe)"_s << uR"(\\?\D:\v\data)"_s;
    QTest::newRow("forward slash") << u"Z:/build/bin/ravosk_app.exe"_s << u"Z:/build/bin\\data"_s;
    // Never a path relative to the working directory.
    QTest::newRow("bare name") << u"ravosk_app.exe"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only a leading slash") << uR"(\ravosk_app.exe)"_s << QString();
}

void TestHostLogic::projectFolderBesideProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QCOMPARE(QString::fromStdString(ravosk::host::projectFolderBesideProgram(program.toStdString())),
             folder);
}

QTEST_GUILESS_MAIN(TestHostLogic)
#include "tst_host_logic.moc"
