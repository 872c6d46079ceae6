// Secure storage without a Secret Service: the file backend directly, and
// the plug-in over its channel with the folder override and with no session
// bus at all.
#include "plugin_harness.h"
#include "secure_storage/secret_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using ravosk::plugins::FileSecretStore;

namespace {

// Tests the file backend of secure storage directly through FileSecretStore, then the plug-in over
// its channel with no usable session bus, so every value goes to a JSON file. Before each test a
// fresh temporary folder is created and its store subfolder is exported through
// FileSecretStore::FolderVariable; after the test the variable is unset. The helpers read file
// modes with stat and read or write raw file contents. MessageLog captures log output so tests can
// check what was reported and that no secret leaked. main points the session bus at a socket path
// that does not exist, which is what sends the plug-in to the file.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A missing or unreadable file reads as empty, the same as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE here return only from this helper: the failure is recorded, but the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// Collects every message while alive, so a test can look for leaked values.
class MessageLog
{
public:
    // Installs itself as the message handler and keeps the previous handler to restore on
    // destruction. Messages are not passed on, so nothing is printed while a log is alive.
    MessageLog() { s_current = this, m_previous = qInstallMessageHandler(&MessageLog::handle); }
    ~MessageLog() { qInstallMessageHandler(m_previous), s_current = nullptr; }
    QStringList messages;

private:
    // Static because Qt's handler must be a plain function; it reaches the live log through
    // s_current.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->messages.append(message);
    }
    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestSecureStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fileRoundTrip_data();
    void fileRoundTrip();
    void fileKeepsTheOtherKeys();
    void fileAndFolderAreOwnerOnly();
    void corruptFileIsAnErrorAndIsMovedAsideBeforeWriting_data();
    void corruptFileIsAnErrorAndIsMovedAsideBeforeWriting();
    void unusableFolderIsAnError();
    void looseFileAndFolderAreTightenedOnRead_data();
    void looseFileAndFolderAreTightenedOnRead();
    void looseFolderThatStaysLooseIsRefused();
    void looseCorruptFileIsMovedAsideOwnerOnly();

    void pluginRoundTrip();
    void pluginReportsCorruptFile();
    void pluginBadArguments_data();
    void pluginBadArguments();
    void noSessionBusFallsBackToTheDataFolder();

private:
    // Recreated by init for every test, so no files carry over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A path inside the temporary folder that init does not create, so tests can check that it
    // stays absent.
    QString folder() const { return m_dir->filePath(u"store"_s); }
};

void TestSecureStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the plug-in at folder(); the FileSecretStore tests pass the path themselves.
    qputenv(FileSecretStore::FolderVariable, QFile::encodeName(folder()));
}

void TestSecureStorage::cleanup()
{
    // Unset before the folder is removed, so no later test sees a stale path.
    qunsetenv(FileSecretStore::FolderVariable);
    m_dir.reset();
}

void TestSecureStorage::fileRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("token") << u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.sig"_s;
    QTest::newRow("traditional chinese") << u"王小明的預約：週三下午三點"_s;
    QTest::newRow("emoji and joiners") << u"👩‍👩‍👧‍👦 🇹🇼 é"_s;
    QTest::newRow("json inside") << u"{\"oa_switch_mode\":\"tabs\",\"x\":\"a\\\\b\"}"_s;
    QTest::newRow("line breaks and tabs") << u"a\nb\r\nc\td"_s;
    QTest::newRow("empty") << u""_s;
    // 100000 copies of one CJK character, giving a file far larger than the other rows.
    QTest::newRow("long") << QString(100000, u'字');
}

void TestSecureStorage::fileRoundTrip()
{
    QFETCH(QString, value);
    {
        FileSecretStore store(folder());
        // Reading before any write is success with a null value.
        QCOMPARE(store.readNow(u"ravosk.token"_s).value, QJsonValue());
        // Writing "old" first means the second write replaces an existing entry.
        QVERIFY(store.writeNow(u"ravosk.token"_s, u"old"_s).ok);
        QVERIFY(store.writeNow(u"ravosk.token"_s, value).ok);
    }
    // A fresh instance reads what the first one wrote.
    FileSecretStore store(folder());
    const auto read = store.readNow(u"ravosk.token"_s);
    QVERIFY(read.ok);
    QCOMPARE(read.value, QJsonValue(value));
    // readAll holds exactly one key.
    QCOMPARE(store.readAllNow().value, QJsonValue(QJsonObject{{u"ravosk.token"_s, value}}));

    QVERIFY(store.removeNow(u"ravosk.token"_s).ok);
    QCOMPARE(store.readNow(u"ravosk.token"_s).value, QJsonValue());
    // Removing a key that is already gone still succeeds.
    QVERIFY(store.removeNow(u"ravosk.token"_s).ok);
    // An empty store reads back as an empty object, not null.
    QCOMPARE(store.readAllNow().value, QJsonValue(QJsonObject()));
}

void TestSecureStorage::fileKeepsTheOtherKeys()
{
    FileSecretStore store(folder());
    QVERIFY(store.writeNow(u"ravosk.token"_s, u"t"_s).ok);
    QVERIFY(store.writeNow(u"ravosk.device_id"_s, u"d"_s).ok);
    QVERIFY(store.writeNow(u"ravosk.workspace_id"_s, u"7"_s).ok);
    QVERIFY(store.removeNow(u"ravosk.device_id"_s).ok);
    QVERIFY(store.writeNow(u"ravosk.token"_s, u"t2"_s).ok);
    // The removal and the overwrite touched only their own keys.
    QCOMPARE(store.readAllNow().value,
             QJsonValue(QJsonObject{{u"ravosk.token"_s, u"t2"_s}, {u"ravosk.workspace_id"_s, u"7"_s}}));
    // Removing from a store that was never written creates nothing.
    FileSecretStore empty(m_dir->filePath(u"never"_s));
    QVERIFY(empty.removeNow(u"x"_s).ok);
    // Not even the folder was created.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"never"_s)));
}

void TestSecureStorage::fileAndFolderAreOwnerOnly()
{
    // A folder someone made readable to all, and a permissive umask.
    QVERIFY(QDir().mkpath(folder()));
    // In Qt's flag values, 0x7755 gives owner and user read, write and execute, and group and
    // others read and execute: mode 0755.
    QVERIFY(QFile::setPermissions(folder(), QFileDevice::Permissions(0x7755)));
    // With umask 0, created files are wide open unless the store sets modes itself. The old umask
    // is restored before QVERIFY, so a failed write cannot leave the process at 0.
    const mode_t previous = ::umask(0);
    FileSecretStore store(folder());
    const bool written = store.writeNow(u"k"_s, u"v"_s).ok;
    ::umask(previous);
    QVERIFY(written);
    // The store narrowed a folder that already existed, not just one it created.
    QCOMPARE(modeOf(folder()), 0700);
    QCOMPARE(modeOf(store.filePath()), 0600);

    // Replacing the file keeps it owner-only.
    QVERIFY(QFile::setPermissions(store.filePath(), QFileDevice::Permissions(0x6644)));
    QVERIFY(store.writeNow(u"k"_s, u"v2"_s).ok);
    QCOMPARE(modeOf(store.filePath()), 0600);
    QCOMPARE(QFileInfo(store.filePath()).fileName(), u"secure_storage.json"_s);
}

void TestSecureStorage::corruptFileIsAnErrorAndIsMovedAsideBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("content");
    // Every row contains s3cr3t-old, so the log check below catches any leak of the old value.
    QTest::newRow("cut off") << QByteArray(R"({"ravosk.token":"s3cr3t-old)");
    QTest::newRow("not an object") << QByteArray(R"(["s3cr3t-old"])");
    QTest::newRow("value not a string") << QByteArray(R"({"ravosk.token":{"v":"s3cr3t-old"}})");
    // The explicit length of 13 keeps the leading NUL byte, which would otherwise end the literal.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfes3cr3t-old", 13);
    QTest::newRow("empty file") << QByteArray();
}

void TestSecureStorage::corruptFileIsAnErrorAndIsMovedAsideBeforeWriting()
{
    QFETCH(QByteArray, content);
    FileSecretStore store(folder());
    // Creates the folder and the file before the content is replaced.
    QVERIFY(store.writeNow(u"seed"_s, u"x"_s).ok);
    writeFile(store.filePath(), content);

    MessageLog log;
    const auto read = store.readNow(u"ravosk.token"_s);
    QVERIFY(!read.ok);
    // The error names the file, so the user can find it.
    QVERIFY(read.error.contains(store.filePath()));
    QVERIFY(!store.readAllNow().ok);
    QCOMPARE(contentOf(store.filePath()), content);  // reading never changes it

    // The write succeeds because the unreadable file is moved aside rather than merged or
    // overwritten.
    QVERIFY(store.writeNow(u"ravosk.token"_s, u"s3cr3t-new"_s).ok);
    // Only the new value remains: the seed and anything in the corrupt file are gone.
    QCOMPARE(store.readAllNow().value, QJsonValue(QJsonObject{{u"ravosk.token"_s, u"s3cr3t-new"_s}}));

    // Exactly one moved-aside copy, named after the file with a .corrupt- suffix.
    const QStringList aside = QDir(folder()).entryList({u"secure_storage.json.corrupt-*"_s}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QDir(folder()).filePath(aside.first());
    QCOMPARE(contentOf(asidePath), content);
    // The copy, whose content may hold old secrets, has no group or other bits.
    QCOMPARE(modeOf(asidePath) & 077, 0);

    // The move is reported, and no value ever reaches the log.
    QVERIFY(std::any_of(log.messages.cbegin(), log.messages.cend(),
                        [&](const QString &m) { return m.contains(aside.first()); }));
    // Matches both the old and the new value.
    for (const QString &m : std::as_const(log.messages))
        QVERIFY2(!m.contains(u"s3cr3t"_s), qPrintable(m));
}

void TestSecureStorage::unusableFolderIsAnError()
{
    // The folder's place is taken by a file.
    writeFile(folder(), "not a folder");
    // The store fails rather than replacing the file to make room.
    FileSecretStore store(folder());
    const auto written = store.writeNow(u"k"_s, u"v"_s);
    QVERIFY(!written.ok);
    QVERIFY(!written.error.isEmpty());
    QCOMPARE(contentOf(folder()), QByteArray("not a folder"));
}

void TestSecureStorage::looseFileAndFolderAreTightenedOnRead_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("readable by all") << 0755 << 0644;
    QTest::newRow("writable by all") << 0777 << 0666;
    QTest::newRow("group only") << 0750 << 0640;
    // Only the file is loose; the folder is already 0700.
    QTest::newRow("file only") << 0700 << 0604;
}

// A file and folder left open by a copy or a careless umask are closed again
// the first time the values are read, and the values stay readable.
void TestSecureStorage::looseFileAndFolderAreTightenedOnRead()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    {
        // A separate instance, already destroyed, writes the file, so the reading store has not
        // touched it before.
        FileSecretStore writer(folder());
        QVERIFY(writer.writeNow(u"ravosk.token"_s, u"t"_s).ok);
    }
    FileSecretStore store(folder());
    QVERIFY(::chmod(QFile::encodeName(store.filePath()).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder()).constData(), mode_t(folderMode)) == 0);

    const auto read = store.readNow(u"ravosk.token"_s);
    QVERIFY(read.ok);
    QCOMPARE(read.value, QJsonValue(u"t"_s));
    // Both were tightened by the read itself.
    QCOMPARE(modeOf(folder()), 0700);
    QCOMPARE(modeOf(store.filePath()), 0600);
}

void TestSecureStorage::looseFolderThatStaysLooseIsRefused()
{
    // A folder whose mode nobody can change, even its owner.
    const QString proc = u"/proc/self"_s;
    // Precondition: /proc/self has group or other bits; otherwise this test proves nothing.
    QVERIFY(modeOf(proc) & 077);
    // The store uses /proc/self itself as its folder.
    FileSecretStore store(proc);
    MessageLog log;
    const auto read = store.readNow(u"ravosk.token"_s);
    QVERIFY(!read.ok);
    QVERIFY(read.error.contains(proc));
    QVERIFY(!store.readAllNow().ok);
    QVERIFY(!store.readNow(u"ravosk.token"_s).ok);
    // Said once, not on every read.
    const auto warnings = std::count_if(log.messages.cbegin(), log.messages.cend(),
                                        [&](const QString &m) { return m.contains(proc); });
    // Three failed reads produce one warning naming the folder.
    QCOMPARE(warnings, 1);
}

void TestSecureStorage::looseCorruptFileIsMovedAsideOwnerOnly()
{
    FileSecretStore store(folder());
    QVERIFY(store.writeNow(u"seed"_s, u"x"_s).ok);
    // Corrupt content, then readable by group and others.
    writeFile(store.filePath(), R"({"ravosk.token":"s3cr3t-old)");
    QVERIFY(::chmod(QFile::encodeName(store.filePath()).constData(), 0644) == 0);

    QVERIFY(store.writeNow(u"ravosk.token"_s, u"s3cr3t-new"_s).ok);
    const QStringList aside = QDir(folder()).entryList({u"secure_storage.json.corrupt-*"_s}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The moved-aside copy is exactly owner read-write, not merely stripped of group and other
    // bits.
    QCOMPARE(modeOf(QDir(folder()).filePath(aside.first())), 0600);
    QCOMPARE(modeOf(store.filePath()), 0600);
}

void TestSecureStorage::pluginRoundTrip()
{
    // The plug-in warns when it falls back to the file, which main forces by leaving no session
    // bus.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"未加密"_s));
    PluginHarness h(RAVOSK_PLUGIN_SECURE_STORAGE, RAVOSK_CHANNEL_SECURE_STORAGE,
                    &SecureStoragePluginRegisterWithRegistrar);

    auto r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QVERIFY(r && r->ok);
    // Null before anything is written.
    QCOMPARE(r->value, QJsonValue());

    // Calls made back to back are answered in order.
    const auto write = h.start(u"write"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s},
                                                       {u"value"_s, u"權杖-1"_s}});
    const auto read = h.start(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    // Waiting only for the read is enough, because it was started after the write.
    QTRY_VERIFY(read->has_value());
    QVERIFY(write->has_value() && (*write)->ok);
    // A successful write answers with null.
    QCOMPARE((*write)->value, QJsonValue());
    QCOMPARE((*read)->value, QJsonValue(u"權杖-1"_s));

    r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"ravosk.device_id"_s}, {u"value"_s, u"d"_s}});
    QVERIFY(r && r->ok);
    r = h.call(u"readAll"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(QJsonObject{{u"ravosk.token"_s, u"權杖-1"_s},
                                              {u"ravosk.device_id"_s, u"d"_s}}));

    r = h.call(u"delete"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QVERIFY(r && r->ok);
    // Deleting a key that was never written is success.
    r = h.call(u"delete"_s, QJsonObject{{u"key"_s, u"never.written"_s}});
    QVERIFY(r && r->ok);
    // readAll given an empty object still returns the remaining values.
    r = h.call(u"readAll"_s, QJsonObject());
    QCOMPARE(r->value, QJsonValue(QJsonObject{{u"ravosk.device_id"_s, u"d"_s}}));

    // The values went to the override folder.
    QVERIFY(QFileInfo::exists(QDir(folder()).filePath(u"secure_storage.json"_s)));
}

void TestSecureStorage::pluginReportsCorruptFile()
{
    QVERIFY(QDir().mkpath(folder()));
    // Written before the harness loads, so the plug-in meets the corrupt file on its first call.
    writeFile(QDir(folder()).filePath(u"secure_storage.json"_s), "{oops");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"未加密"_s));
    PluginHarness h(RAVOSK_PLUGIN_SECURE_STORAGE, RAVOSK_CHANNEL_SECURE_STORAGE,
                    &SecureStoragePluginRegisterWithRegistrar);
    // Both reading calls receive the same arguments and must report the same code.
    for (const QString &method : {u"read"_s, u"readAll"_s}) {
        const auto r = h.call(method, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
        QVERIFY(r);
        QVERIFY(!r->ok);
        QCOMPARE(r->code, u"storage_failed"_s);
    }
}

void TestSecureStorage::pluginBadArguments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("args");
    QTest::addColumn<QString>("code");

    // Builds a JSON object value from key-value pairs, so each row fits on one line.
    const auto obj = [](std::initializer_list<QPair<QString, QJsonValue>> members) {
        return QJsonValue(QJsonObject(members));
    };
    // Each row gives the method, its arguments and the expected error code.
    QTest::newRow("read without key") << u"read"_s << obj({}) << u"bad_args"_s;
    QTest::newRow("read with number key") << u"read"_s << obj({{u"key"_s, 1}}) << u"bad_args"_s;
    QTest::newRow("read with empty key") << u"read"_s << obj({{u"key"_s, u""_s}}) << u"bad_args"_s;
    QTest::newRow("read with bare string") << u"read"_s << QJsonValue(u"ravosk.token"_s)
                                           << u"bad_args"_s;
    QTest::newRow("write without value")
        << u"write"_s << obj({{u"key"_s, u"k"_s}}) << u"bad_args"_s;
    QTest::newRow("write with null value")
        << u"write"_s << obj({{u"key"_s, u"k"_s}, {u"value"_s, QJsonValue()}}) << u"bad_args"_s;
    QTest::newRow("write with number value")
        << u"write"_s << obj({{u"key"_s, u"k"_s}, {u"value"_s, 5}}) << u"bad_args"_s;
    QTest::newRow("delete with array") << u"delete"_s << QJsonValue(QJsonArray{u"k"_s})
                                       << u"bad_args"_s;
    QTest::newRow("readAll with string") << u"readAll"_s << QJsonValue(u"all"_s) << u"bad_args"_s;
    // An unknown method gives not_implemented rather than bad_args.
    QTest::newRow("unknown method") << u"clear"_s << QJsonValue() << u"not_implemented"_s;
}

void TestSecureStorage::pluginBadArguments()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, args);
    QFETCH(QString, code);
    // A fresh harness for each row.
    PluginHarness h(RAVOSK_PLUGIN_SECURE_STORAGE, RAVOSK_CHANNEL_SECURE_STORAGE,
                    &SecureStoragePluginRegisterWithRegistrar);
    const auto r = h.call(method, args);
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, code);
    // Refused calls never touch the disk.
    QVERIFY(!QFileInfo::exists(folder()));
}

void TestSecureStorage::noSessionBusFallsBackToTheDataFolder()
{
    // No session bus at all (see main) and no folder override: the plug-in
    // warns and keeps the values in a file in the user's data folder.
    qunsetenv(FileSecretStore::FolderVariable);
    // Saves both whether XDG_DATA_HOME is set and its value, because an unset variable and an
    // empty one must be restored differently.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // The guard restores the variable on every exit, including the early return from a failed
    // QVERIFY.
    const auto restore = qScopeGuard([&] {
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    // A data folder inside the test's temporary folder, not yet created.
    const QString dataHome = m_dir->filePath(u"data"_s);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    // The fallback warning is expected; QTest fails the test if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"未加密"_s));
    PluginHarness h(RAVOSK_PLUGIN_SECURE_STORAGE, RAVOSK_CHANNEL_SECURE_STORAGE,
                    &SecureStoragePluginRegisterWithRegistrar);
    auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}, {u"value"_s, u"權杖-2"_s}});
    QVERIFY(r);
    QVERIFY2(r->ok, qPrintable(r->message));
    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(u"權杖-2"_s));

    QStringList files;
    QDirIterator it(dataHome, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Exactly one file, secure_storage.json, in some subfolder of the data folder.
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(u"/secure_storage.json"_s));
    // Owner-only, even though the plug-in created the folders itself.
    QCOMPARE(modeOf(files.first()), 0600);
    // The override was unset, so its folder was never created.
    QVERIFY(!QFileInfo::exists(folder()));
}

int main(int argc, char **argv)
{
    // Nothing here may reach a real keyring on the machine running the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ravosk-test-bus");
    // Uses offscreen unless a platform was already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSecureStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secure_storage.moc"
