// Path helpers, shortcut wording and the interface preferences.
#include "core/paths.h"
#include "core/ui_prefs.h"
#include "fake_secure_storage.h"

#include <ravosk/messenger.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;

// Table-driven checks of the path helpers, the kbd wording rewriter and the oa_switch_mode parser.
// They also check UiPrefs persistence through a FakeSecureStorage installed on a Messenger.
class TestPathsPrefs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsUserHome_data();
    void windowsUserHome();
    void joinPath_data();
    void joinPath();
    void fileNameOf_data();
    void fileNameOf();
    void uniqueFile_data();
    void uniqueFile();
    void uniqueFileWhenAllTaken();
    void downloadsFollowXdg();
    void kbd_data();
    void kbd();

    void oaSwitchModeParse_data();
    void oaSwitchModeParse();
    void prefsLoadOnceAndMerge();
    void prefsSetSameModeBeforeLoadStillWrites();
    void prefsReadAndWriteFailures();

private:
    QTemporaryDir dir;
};

// Rows build an environment from NAME=value pairs. A non-empty USERPROFILE wins; otherwise
// HOMEDRIVE plus HOMEPATH is used. HOMEDRIVE alone falls back to \Users\Public on that drive, and
// with nothing set the drive is C:. For example, HOMEDRIVE=E: with HOMEPATH=\Home\mei gives
// E:\Home\mei.
void TestPathsPrefs::windowsUserHome_data()
{
    QTest::addColumn<QStringList>("env");  // NAME=value pairs
    QTest::addColumn<QString>("home");
    QTest::newRow("profile") << QStringList{u"USERPROFILE=C:\\Users\\Lin"_s, u"HOMEDRIVE=D:"_s} << u"C:\\Users\\Lin"_s;
    QTest::newRow("drive only") << QStringList{u"HOMEDRIVE=D:"_s} << u"D:\\Users\\Public"_s;
    QTest::newRow("nothing set") << QStringList{} << u"C:\\Users\\Public"_s;
    QTest::newRow("drive and path") << QStringList{u"HOMEDRIVE=E:"_s, u"HOMEPATH=\\Home\\mei"_s} << u"E:\\Home\\mei"_s;
    // An empty profile would put files in the working folder.
    QTest::newRow("empty profile counts as unset") << QStringList{u"USERPROFILE="_s, u"HOMEDRIVE=D:"_s} << u"D:\\Users\\Public"_s;
}

void TestPathsPrefs::windowsUserHome()
{
    QFETCH(QStringList, env);
    QProcessEnvironment e;
    // section(0, 0) takes the name before the first '=' and section(1) takes everything after it.
    // "USERPROFILE=" therefore inserts an empty value instead of skipping the variable.
    for (const QString &pair : env)
        e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QTEST(core::windowsUserHome(e), "home");
}

// A separator is added only when the folder does not already end in / or \. An empty folder still
// gets one, giving "\a.csv".
void TestPathsPrefs::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("joined");
    QTest::newRow("plain") << u"C:\\Users\\Lin"_s << u"C:\\Users\\Lin\\a.csv"_s;
    QTest::newRow("ends with slash") << u"C:/Users/"_s << u"C:/Users/a.csv"_s;
    QTest::newRow("ends with backslash") << u"D:\\"_s << u"D:\\a.csv"_s;
    QTest::newRow("empty folder") << QString() << u"\\a.csv"_s;
}

void TestPathsPrefs::joinPath()
{
    QFETCH(QString, folder);
    // With an explicit backslash the result is the same on every platform. The default form uses
    // the platform separator, so only its length can be compared.
    QTEST(core::joinPath(folder, u"a.csv"_s, u'\\'), "joined");
    // The platform form differs only in the separator it adds.
    const QString native = core::joinPath(folder, u"a.csv"_s);
    QCOMPARE(native.size(), core::joinPath(folder, u"a.csv"_s, u'\\').size());
}

void TestPathsPrefs::fileNameOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("mixed separators") << u"C:\\a/b\\c.csv"_s << u"c.csv"_s;
    QTest::newRow("slash last") << u"C:\\a\\b/c.csv"_s << u"c.csv"_s;
    QTest::newRow("bare name") << u"c.csv"_s << u"c.csv"_s;
    QTest::newRow("ends with separator") << u"C:\\a\\"_s << QString();
}

void TestPathsPrefs::fileNameOf()
{
    QFETCH(QString, path);
    QTEST(core::fileNameOf(path), "name");
}

// The suffix -N, starting at 2, goes before the last dot. A dot at the very start does not begin
// an extension, so ".env" becomes ".env-2". With 客戶.csv and 客戶-2.csv present, the next free name
// is 客戶-3.csv.
void TestPathsPrefs::uniqueFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << u"客戶.csv"_s << QStringList{} << u"客戶.csv"_s;
    QTest::newRow("two taken") << u"客戶.csv"_s << QStringList{u"客戶.csv"_s, u"客戶-2.csv"_s} << u"客戶-3.csv"_s;
    QTest::newRow("leading dot is no extension") << u".env"_s << QStringList{u".env"_s} << u".env-2"_s;
    QTest::newRow("last dot splits") << u"a.b.csv"_s << QStringList{u"a.b.csv"_s} << u"a.b-2.csv"_s;
    QTest::newRow("no extension") << u"README"_s << QStringList{u"README"_s} << u"README-2"_s;
}

void TestPathsPrefs::uniqueFile()
{
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    for (const QString &file : existing) {
        // Opening for writing creates an empty file, and f closes when each iteration ends.
        QFile f(folder.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const auto got = core::uniqueFile(folder.path(), name);
    QVERIFY(got);
    QCOMPARE(*got, core::joinPath(folder.path(), expected));
    // uniqueFile only chooses a name; creating the file is left to the caller.
    QVERIFY(!QFile::exists(*got));  // nothing was created
}

// r.csv and r-2 through r-98 are regular files, and r-99 is a dangling link. With all of them
// taken the result is nullopt, so r-100 is never offered. After r-50 is removed, that lowest free
// number is returned rather than one past the highest.
void TestPathsPrefs::uniqueFileWhenAllTaken()
{
    QTemporaryDir folder;
    QVERIFY(QFile(folder.filePath(u"r.csv"_s)).open(QIODevice::WriteOnly));
    for (int n = 2; n <= 98; ++n)
        QVERIFY(QFile(folder.filePath(u"r-%1.csv"_s.arg(n))).open(QIODevice::WriteOnly));
    // A dangling link is taken too: writing there would follow it.
    QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), folder.filePath(u"r-99.csv"_s)));
    QCOMPARE(core::uniqueFile(folder.path(), u"r.csv"_s), std::nullopt);
    QVERIFY(QFile::remove(folder.filePath(u"r-50.csv"_s)));
    QCOMPARE(core::uniqueFile(folder.path(), u"r.csv"_s), core::joinPath(folder.path(), u"r-50.csv"_s));
}

void TestPathsPrefs::downloadsFollowXdg()
{
#ifdef Q_OS_WIN
    QSKIP("The Windows rule is covered by windowsUserHome");
#else
    // A temporary config folder holds a user-dirs.dirs whose download entry uses $HOME, and HOME
    // is set to a non-ASCII path. downloadsDir must expand $HOME from the environment, and
    // userHome must read HOME. The scope guard restores both variables even when a QCOMPARE
    // returns early.
    QTemporaryDir config;
    QFile dirs(config.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/下載\"\n");
    dirs.close();
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", old);
        qputenv("HOME", oldHome);
    });
    // encodeName turns the path into local 8-bit filename bytes so that non-ASCII paths survive in
    // the environment.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("HOME", QFile::encodeName(u"/home/林美玲"_s));
    QCOMPARE(core::downloadsDir(), u"/home/林美玲/下載"_s);
    QCOMPARE(core::userHome(), u"/home/林美玲"_s);
#endif
}

// ⌘ becomes Ctrl, ⇧ becomes Shift and ⌥ becomes Alt, and a ⇧⌘ pair comes out as Ctrl+Shift. Whole
// phrases about the copy-path shortcut and the Mac apps are replaced too. Text already in Windows
// form passes through unchanged.
void TestPathsPrefs::kbd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two symbols first") << u"⇧⌘K"_s << u"Ctrl+Shift+K"_s;
    QTest::newRow("single symbols") << u"⌘K、⌥↑、⇧Enter"_s << u"Ctrl+K、Alt+↑、Shift+Enter"_s;
    QTest::newRow("copy path") << u"按 ⌥⌘C（Option＋Command＋C）複製"_s << u"按 Shift＋右鍵「複製路徑」複製"_s;
    QTest::newRow("apps") << u"用 Excel 或 Numbers 開啟，或在 Finder 中顯示"_s << u"用 Excel 開啟，或在 檔案總管 中顯示"_s;
    QTest::newRow("nothing to do") << u"Ctrl+K"_s << u"Ctrl+K"_s;
}

void TestPathsPrefs::kbd()
{
    QFETCH(QString, text);
    QTEST(core::kbd(text), "expected");
}

// Only the exact lower-case string "tabs" selects tabs. Any other string, a number, or an
// undefined value falls back to dropdown.
void TestPathsPrefs::oaSwitchModeParse_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<OaSwitchMode>("mode");
    QTest::newRow("tabs") << QJsonValue(u"tabs"_s) << OaSwitchMode::tabs;
    QTest::newRow("capital T") << QJsonValue(u"Tabs"_s) << OaSwitchMode::dropdown;
    QTest::newRow("dropdown") << QJsonValue(u"dropdown"_s) << OaSwitchMode::dropdown;
    QTest::newRow("number") << QJsonValue(1) << OaSwitchMode::dropdown;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << OaSwitchMode::dropdown;
}

void TestPathsPrefs::oaSwitchModeParse()
{
    QFETCH(QJsonValue, value);
    QTEST(core::parseOaSwitchMode(value), "mode");
}

// Two overlapping loads share a single storage read, and both callbacks run. A third load after
// loading reads nothing. The unknown "other" key survives and is written back next to the mode.
void TestPathsPrefs::prefsLoadOnceAndMerge()
{
    ravosk::Messenger m;
    testsupport::FakeSecureStorage storage;
    storage.install(m);
    storage.values.insert(u"ravosk.ui_prefs"_s, uR"({"oa_switch_mode":"dropdown","other":1})"_s);
    UiPrefs prefs(&m);
    QSignalSpy changes(&prefs, &UiPrefs::changed);

    int finished = 0;
    prefs.load(this, [&] { ++finished; });
    prefs.load(this, [&] { ++finished; });
    // A choice made while the reading runs wins over the stored value.
    prefs.setOaSwitchMode(OaSwitchMode::tabs);
    QTRY_COMPARE(finished, 2);
    QVERIFY(prefs.loaded());
    QCOMPARE(storage.reads, 1);
    QCOMPARE(prefs.oaSwitchMode(), OaSwitchMode::tabs);
    QCOMPARE(prefs.values().value(u"other"_s).toInt(), 1);
    prefs.load(this, [&] { ++finished; });
    QTRY_COMPARE(finished, 3);
    QCOMPARE(storage.reads, 1);

    // Once loaded, choosing the mode in effect writes nothing.
    const int writes = storage.writes;
    prefs.setOaSwitchMode(OaSwitchMode::tabs);
    // qWait(0) gives a queued write one turn of the event loop, so the unchanged count shows that
    // no write was made rather than one not yet run.
    QTest::qWait(0);
    QCOMPARE(storage.writes, writes);
    prefs.setOaSwitchMode(OaSwitchMode::dropdown);
    QTRY_COMPARE(storage.writes, writes + 1);
    QCOMPARE(QJsonDocument::fromJson(storage.values.value(u"ravosk.ui_prefs"_s).toUtf8()).object(),
             (QJsonObject{{u"oa_switch_mode"_s, u"dropdown"_s}, {u"other"_s, 1}}));
    // A lower bound only, so extra changed emissions do not fail the test.
    QVERIFY(changes.size() >= 3);
}

void TestPathsPrefs::prefsSetSameModeBeforeLoadStillWrites()
{
    ravosk::Messenger m;
    testsupport::FakeSecureStorage storage;
    storage.install(m);
    UiPrefs prefs(&m);
    // Before any load the stored value is unknown, so even the default dropdown must be written.
    // The stored JSON then holds only that key.
    prefs.setOaSwitchMode(OaSwitchMode::dropdown);
    QTRY_COMPARE(storage.writes, 1);
    QCOMPARE(storage.values.value(u"ravosk.ui_prefs"_s), uR"({"oa_switch_mode":"dropdown"})"_s);
}

void TestPathsPrefs::prefsReadAndWriteFailures()
{
    ravosk::Messenger m;
    testsupport::FakeSecureStorage storage;
    storage.install(m);
    // Unparsable stored text still completes the load, leaving the default dropdown mode.
    storage.values.insert(u"ravosk.ui_prefs"_s, u"{not json"_s);
    UiPrefs prefs(&m);
    bool done = false;
    prefs.load(this, [&] { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(prefs.loaded());
    QCOMPARE(prefs.oaSwitchMode(), OaSwitchMode::dropdown);

    storage.failing.insert(u"write"_s);
    // The handler has to be a plain function pointer, so a captureless lambda reaches the list
    // through a static.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged.append(text); });
    prefs.setOaSwitchMode(OaSwitchMode::tabs);
    QCOMPARE(prefs.oaSwitchMode(), OaSwitchMode::tabs);  // in effect for this run
    const bool seen = QTest::qWaitFor([] { return !logged.isEmpty(); }, 5000);
    // The previous handler is put back before QVERIFY so that a failed check does not leave
    // message capture on for later tests.
    qInstallMessageHandler(previous);
    QVERIFY(seen);
    QCOMPARE(logged, QStringList{u"UiPrefs: 無法儲存偏好設定：儲存空間無法使用"_s});

    // A second UiPrefs on the same messenger shows that a failing read also completes the load.
    UiPrefs unreadable(&m);
    storage.failing.insert(u"read"_s);
    done = false;
    unreadable.load(this, [&] { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(unreadable.loaded());
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough for the event loop these
// checks use.
QTEST_GUILESS_MAIN(TestPathsPrefs)
#include "tst_paths_prefs.moc"
