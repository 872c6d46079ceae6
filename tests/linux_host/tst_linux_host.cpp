// The Linux host: the same start sequence as the Win32 one, with a Qt window.
#include "engine_window.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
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
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void smallScreenGetsAFittedWindow();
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

void TestLinuxHost::windowFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QSize>("minimum");
    const QSize least(900, 600);
    QTest::newRow("1440x900: as asked") << QRect(0, 0, 1440, 900) << QRect(80, 60, 1280, 820) << least;
    QTest::newRow("exactly room for it") << QRect(0, 0, 1360, 880) << QRect(80, 60, 1280, 820) << least;
    QTest::newRow("panel on top, room below") << QRect(0, 32, 1920, 1048) << QRect(80, 60, 1280, 820) << least;
    QTest::newRow("panel on top, short") << QRect(0, 40, 1440, 820) << QRect(80, 40, 1280, 820) << least;
    QTest::newRow("1100 wide: narrower, moved left") << QRect(0, 0, 1100, 900) << QRect(0, 60, 1100, 820) << least;
    QTest::newRow("1280x800: both moved") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800) << least;
    QTest::newRow("1100x700") << QRect(0, 0, 1100, 700) << QRect(0, 0, 1100, 700) << least;
    QTest::newRow("900x600: the minimum") << QRect(0, 0, 900, 600) << QRect(0, 0, 900, 600) << least;
    // Smaller than the minimum: the window still fits; the minimum shrinks
    // to the area on that axis only.
    QTest::newRow("639x480") << QRect(0, 0, 639, 480) << QRect(0, 0, 639, 480) << QSize(639, 480);
    QTest::newRow("640x1000") << QRect(0, 0, 640, 1000) << QRect(0, 60, 640, 820) << QSize(640, 600);
    QTest::newRow("second screen at the right") << QRect(1440, 0, 639, 480) << QRect(1440, 0, 639, 480)
                                                << QSize(639, 480);
    QTest::newRow("no screen: as asked") << QRect() << QRect(80, 60, 1280, 820) << least;
}

// Through the host's own arithmetic: the window lies inside the screen's
// usable area and keeps the asked size wherever it fits.
void TestLinuxHost::windowFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, geometry);
    QFETCH(QSize, minimum);
    const WindowFit fit = fitWindow(QRect(80, 60, 1280, 820), QSize(900, 600), available);
    QCOMPARE(fit.geometry, geometry);
    QCOMPARE(fit.minimum, minimum);
    if (!available.isEmpty())
        QVERIFY(available.contains(fit.geometry));
}

// A window opened on a 639 x 480 screen is made for that screen.
void TestLinuxHost::smallScreenGetsAFittedWindow()
{
    QScreen *small = QGuiApplication::screenAt(QPoint(1440 + 80, 60));
    if (!small || small->availableGeometry() != QRect(1440, 0, 639, 480))
        QSKIP("needs the offscreen platform with the test's two screens");
    EngineWindow window(projectWith(RAVOSK_TEST_APP_LIBRARY));
    QVERIFY(window.create(u"Velmora"_s, QPoint(1440 + 80, 60), QSize(1280, 820)));
    QCOMPARE(window.window()->geometry(), QRect(1440, 0, 639, 480));
    QCOMPARE(window.window()->minimumSize(), QSize(639, 480));
    QTRY_VERIFY(window.window()->isVisible());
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
    // What the program said goes with a failure (a sanitizer's report, the engine's message).
    const QByteArray said = program.readAllStandardError().right(4000);
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, said.constData());
    QVERIFY2(program.exitCode() == 0, qPrintable(u"exit code "_s + QString::number(program.exitCode()) + u": "_s + QString::fromUtf8(said)));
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

// Under the offscreen platform the test sets its screens: a 1440 x 900 one,
// where the window opens as asked, and a 639 x 480 one to its right.
int main(int argc, char **argv)
{
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [
            {"name": "wide", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "small", "x": 1440, "y": 0, "width": 639, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    }
    QApplication app(argc, argv);
    TestLinuxHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_linux_host.moc"
