// The Linux host: the same start sequence as the Win32 one, with a Qt window.
#include "engine_window.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

EngineProject projectWith(const QByteArray &library)
{
    EngineProject p;
    p.appLibraryPath = library;
    p.arguments = {QByteArray("one"), QByteArray("two words")};
    return p;
}

} // namespace

class TestLinuxHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void hiddenUntilFirstFrameThenShown();
    void closingReleasesTheEngine();
    void failedEngineFailsCreate();
    void programReachesFirstFrameAndExits();
    void programIgnoresLibraryInWorkingDirectory();

private:
    QTemporaryDir m_storage;
};

void TestLinuxHost::initTestCase()
{
    // Keep the secure-storage plug-in away from the real user's files.
    qputenv("RAVOSK_SECURE_STORAGE_DIR", m_storage.filePath(u"storage"_s).toUtf8());
}

void TestLinuxHost::hiddenUntilFirstFrameThenShown()
{
    EngineWindow window(projectWith(RAVOSK_TEST_APP_LIBRARY));
    QVERIFY(window.create(u"Velmora"_s, QPoint(80, 60), QSize(1280, 820)));
    QWidget *frame = window.window();
    QVERIFY(frame);
    QVERIFY(!frame->isVisible());
    QCOMPARE(frame->geometry(), QRect(80, 60, 1280, 820));
    QCOMPARE(frame->minimumSize(), QSize(900, 600));
    QCOMPARE(frame->windowTitle(), u"Velmora"_s);
    QVERIFY(frame->findChild<QWidget *>(u"RavoskApp"_s));
    QTRY_VERIFY(frame->isVisible());
}

void TestLinuxHost::closingReleasesTheEngine()
{
    EngineWindow window(projectWith(RAVOSK_TEST_APP_LIBRARY));
    QVERIFY(window.create(u"Velmora"_s, QPoint(80, 60), QSize(1280, 820)));
    QTRY_VERIFY(window.window() && window.window()->isVisible());
    QPointer<QWidget> app = window.window()->findChild<QWidget *>(u"RavoskApp"_s);
    QVERIFY(app);
    window.window()->close();
    QVERIFY(!window.window());
    QTRY_VERIFY(!app); // the application went with the engine
}

void TestLinuxHost::failedEngineFailsCreate()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Engine: "_s));
    EngineWindow window(projectWith("/nonexistent/app.so"));
    QVERIFY(!window.create(u"Velmora"_s, QPoint(80, 60), QSize(1280, 820)));
}

void TestLinuxHost::programReachesFirstFrameAndExits()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_BENCH_FIRST_FRAME"_s, u"1"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(RAVOSK_TEST_HOST_PROGRAM), {u"one"_s, u"two words"_s});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("first-frame"));
}

void TestLinuxHost::programIgnoresLibraryInWorkingDirectory()
{
    // A "data/app.so" planted in the working directory is never loaded: the
    // program still starts its own, beside it.
    QTemporaryDir cwd;
    QVERIFY(QDir(cwd.path()).mkpath(u"data"_s));
    QFile planted(cwd.filePath(u"data/app.so"_s));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("not a library");
    planted.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_BENCH_FIRST_FRAME"_s, u"1"_s);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(cwd.path());
    program.start(QStringLiteral(RAVOSK_TEST_HOST_PROGRAM), {});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestLinuxHost)
#include "tst_linux_host.moc"
