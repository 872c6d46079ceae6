// The engine's channels, its C registrar and the embedding of the real app.so.
#include <ravosk/engine_api.h>
#include <ravosk/messenger.h>
#include <ravosk/plugin_api.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <optional>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cstring>

using namespace Qt::StringLiterals;
using ravosk::MethodResult;
using ravosk::Messenger;

namespace {

// A C plug-in that answers by the method name.
void echoHandler(const char *method, const char *args, RavoskMethodReplyRef reply, void *user)
{
    // Records "method args" in the QStringList passed as user before answering, so a test can
    // count how many calls reached the plug-in. echo returns the args text as the result, scalar
    // returns a JSON string, fail sends code, message and details JSON, garbage sends a result
    // that does not parse, and any other method is answered as not implemented.
    auto *seen = static_cast<QStringList *>(user);
    seen->append(QString::fromUtf8(method) + u' ' + QString::fromUtf8(args));
    if (std::strcmp(method, "echo") == 0)
        RavoskMethodReplySuccess(reply, args);
    else if (std::strcmp(method, "scalar") == 0)
        RavoskMethodReplySuccess(reply, "\"text\"");
    else if (std::strcmp(method, "fail") == 0)
        RavoskMethodReplyError(reply, "refused", "不行", "{\"why\":1}");
    else if (std::strcmp(method, "garbage") == 0)
        RavoskMethodReplySuccess(reply, "{not json");
    else
        RavoskMethodReplyNotImplemented(reply);
}

// Destroy callback that bumps the int behind user, so a count of 1 after destroyRegistrar shows it
// ran exactly once.
void countDestroy(void *user)
{
    ++*static_cast<int *>(user);
}

// Makes Messenger::invoke blocking by spinning the event loop for up to 2000 ms. insideInvoke
// stays true until invoke returns, so a callback fired synchronously aborts via qFatal; every test
// using this also checks that replies arrive later. A timeout yields code timeout, so a hang shows
// up as a failed comparison.
MethodResult call(Messenger &m, const QString &channel, const QString &method,
                  const QJsonValue &args = {})
{
    std::optional<MethodResult> out;
    bool insideInvoke = true;
    m.invoke(channel, method, args, nullptr, [&](const MethodResult &r) {
        if (insideInvoke)
            qFatal("callback ran inside invoke");
        out = r;
    });
    insideInvoke = false;
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 2000))
        return MethodResult::error(u"timeout"_s, {});
    return *out;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingHandlerAnswersNoHandler();
    void handlerRegisteredAfterInvokeStillAnswers();
    void replyIsDeliveredOnceAndDroppedWithContext();
    void registrarRoundTrip_data();
    void registrarRoundTrip();
    void registrarDestroyRemovesHandlersAndRunsCallbacks();
    void eventsReachTheApplication();
    void embedsTheApplicationLibrary();
    void refusesUnsafeOrBrokenLibraries_data();
    void refusesUnsafeOrBrokenLibraries();
};

// Nothing is registered on the channel, so the answer must be code no_handler; a reply that never
// came would show timeout instead.
void TestEngine::missingHandlerAnswersNoHandler()
{
    Messenger m;
    const MethodResult r = call(m, u"nobody"_s, u"x"_s);
    QVERIFY(!r.ok);
    QCOMPARE(r.code, u"no_handler"_s);
}

void TestEngine::handlerRegisteredAfterInvokeStillAnswers()
{
    // The application starts (and may call) before the host registers plug-ins.
    Messenger m;
    std::optional<MethodResult> out;
    // The test expects the channel lookup to wait for the event loop, so the handler set on the
    // next line is the one that answers pong.
    m.invoke(u"late"_s, u"ping"_s, {}, nullptr, [&](const MethodResult &r) { out = r; });
    m.setMethodHandler(u"late"_s, [](const QString &, const QJsonValue &, const Messenger::Reply &reply) {
        reply(MethodResult::success(u"pong"_s));
    });
    QTRY_VERIFY(out.has_value());
    QVERIFY(out->ok);
    QCOMPARE(out->value.toString(), u"pong"_s);
}

void TestEngine::replyIsDeliveredOnceAndDroppedWithContext()
{
    Messenger m;
    Messenger::Reply saved;
    // The handler answers twice and keeps a copy of the reply. Only the first answer, value 1, may
    // reach the callback, and the copy stays callable after the handler returns.
    m.setMethodHandler(u"c"_s, [&](const QString &, const QJsonValue &, const Messenger::Reply &reply) {
        reply(MethodResult::success(1));
        reply(MethodResult::success(2));
        saved = reply;
    });
    int calls = 0;
    QJsonValue last;
    m.invoke(u"c"_s, u"m"_s, {}, nullptr, [&](const MethodResult &r) { ++calls; last = r.value; });
    QTRY_COMPARE(calls, 1);
    // Gives a second, queued delivery 20 ms to appear before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(calls, 1);
    QCOMPARE(last.toInt(), 1);

    // A caller that is gone by the time the answer comes never hears it.
    auto *context = new QObject;
    bool heard = false;
    m.setMethodHandler(u"slow"_s, [&](const QString &, const QJsonValue &, const Messenger::Reply &reply) {
        saved = reply;
    });
    // context guards the callback: deleting it before the stored reply is called must drop the
    // answer instead of running the callback.
    m.invoke(u"slow"_s, u"m"_s, {}, context, [&](const MethodResult &) { heard = true; });
    QTRY_VERIFY(saved != nullptr);
    delete context;
    saved(MethodResult::success());
    QTest::qWait(20);
    QVERIFY(!heard);
}

void TestEngine::registrarRoundTrip_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("code");

    // Non-ASCII text checks that args pass through the C handler and back unchanged.
    const QJsonObject obj{{u"key"_s, u"值 ✓"_s}, {u"n"_s, 3}};
    QTest::newRow("object echoed") << u"echo"_s << QJsonValue(obj) << true << QJsonValue(obj) << QString();
    QTest::newRow("no args is null") << u"echo"_s << QJsonValue() << true << QJsonValue() << QString();
    QTest::newRow("array echoed") << u"echo"_s << QJsonValue(QJsonArray{1, u"a"_s}) << true
                                  << QJsonValue(QJsonArray{1, u"a"_s}) << QString();
    QTest::newRow("scalar result") << u"scalar"_s << QJsonValue() << true << QJsonValue(u"text"_s) << QString();
    QTest::newRow("error") << u"fail"_s << QJsonValue() << false << QJsonValue() << u"refused"_s;
    QTest::newRow("unknown method") << u"what"_s << QJsonValue() << false << QJsonValue() << u"not_implemented"_s;
    // A result text that does not parse turns the success into an error with code bad_reply.
    QTest::newRow("result not json") << u"garbage"_s << QJsonValue() << false << QJsonValue() << u"bad_reply"_s;
}

void TestEngine::registrarRoundTrip()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, args);
    QFETCH(bool, ok);
    QFETCH(QJsonValue, value);
    QFETCH(QString, code);

    Messenger m;
    QStringList seen;
    // Binds the C plug-in API to this Messenger; the handler gets &seen as user.
    RavoskPluginRegistrarRef r = ravosk::createRegistrar(&m, nullptr, u"echo_plugin"_s);
    RavoskRegistrarSetMethodHandler(r, "test/echo", echoHandler, &seen);
    const MethodResult result = call(m, u"test/echo"_s, method, args);
    QCOMPARE(result.ok, ok);
    if (ok)
        QCOMPARE(result.value, value);
    else
        QCOMPARE(result.code, code);
    // Only the fail row carries a message and details; details arrive as the object parsed from
    // the JSON text the plug-in sent.
    if (method == u"fail"_s) {
        QCOMPARE(result.message, u"不行"_s);
        QCOMPARE(result.details.toObject().value(u"why"_s).toInt(), 1);
    }
    // One entry proves each invoke reached the plug-in exactly once, error rows included.
    QCOMPARE(seen.size(), 1);
    ravosk::destroyRegistrar(r);
}

void TestEngine::registrarDestroyRemovesHandlersAndRunsCallbacks()
{
    Messenger m;
    QStringList seen;
    int destroyed = 0;
    RavoskPluginRegistrarRef r = ravosk::createRegistrar(&m, nullptr, u"p"_s);
    RavoskRegistrarSetMethodHandler(r, "test/a", echoHandler, &seen);
    RavoskRegistrarSetDestroyCallback(r, countDestroy, &destroyed);
    QVERIFY(m.hasMethodHandler(u"test/a"_s));
    // Destroying the registrar runs its destroy callback and unregisters its channels, so the same
    // call now answers no_handler.
    ravosk::destroyRegistrar(r);
    QCOMPARE(destroyed, 1);
    QVERIFY(!m.hasMethodHandler(u"test/a"_s));
    QCOMPARE(call(m, u"test/a"_s, u"echo"_s).code, u"no_handler"_s);
}

void TestEngine::eventsReachTheApplication()
{
    Messenger m;
    RavoskPluginRegistrarRef r = ravosk::createRegistrar(&m, nullptr, u"p"_s);
    QObject context;
    QStringList got;
    m.setEventHandler(u"test/ev"_s, &context, [&](const QString &method, const QJsonValue &args) {
        got.append(method + u':' + args.toObject().value(u"payload"_s).toString());
    });
    RavoskRegistrarSendEvent(r, "test/ev", "onClick", "{\"payload\":\"inbox:7\"}");
    // ignoreMessage also fails the test if no warning starting with Engine: is logged, so it must
    // be set before the invalid event is sent.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Engine: "_s));
    RavoskRegistrarSendEvent(r, "test/ev", "onClick", "not json"); // dropped, no crash
    QTRY_COMPARE(got, QStringList{u"onClick:inbox:7"_s});
    // 20 ms more lets a late copy of either event show up as a second entry.
    QTest::qWait(20);
    QCOMPARE(got.size(), 1);
    ravosk::destroyRegistrar(r);
}

void TestEngine::embedsTheApplicationLibrary()
{
    // The path comes from the build; the second argument holds a space and must stay one argument.
    const QByteArray library = RAVOSK_TEST_APP_LIBRARY;
    const char *args[] = {"one", "two words"};
    // Value-initialised, so every field not set below is zero; struct_size gives the size of the
    // struct as this caller sees it.
    RavoskEngineProject project{};
    project.struct_size = sizeof(project);
    project.app_library_path = library.constData();
    project.argument_count = 2;
    project.arguments = args;

    RavoskViewControllerRef controller = RavoskViewControllerCreate(640, 480, &project);
    QVERIFY(controller);
    RavoskEngineRef engine = RavoskViewControllerGetEngine(controller);
    RavoskViewRef view = RavoskViewControllerGetView(controller);
    QVERIFY(engine && view);
    // The embedded app must have put a child widget named RavoskApp into the native window.
    auto *widget = static_cast<QWidget *>(RavoskViewGetNativeWindow(view));
    QVERIFY(widget->findChild<QWidget *>(u"RavoskApp"_s));

    // A registrar per name, stable across asks.
    QCOMPARE(RavoskEngineGetPluginRegistrar(engine, "a"), RavoskEngineGetPluginRegistrar(engine, "a"));
    QVERIFY(RavoskEngineGetPluginRegistrar(engine, "a") != RavoskEngineGetPluginRegistrar(engine, "b"));

    // The host shows its window from the first frame, which a hidden view
    // still draws.
    bool framed = false;
    // A captureless lambda converts to the plain C callback type and sets framed through the user
    // pointer.
    RavoskEngineSetNextFrameCallback(engine, [](void *u) { *static_cast<bool *>(u) = true; }, &framed);
    RavoskViewForceRedraw(view);
    QTRY_VERIFY(framed);

    // A null monitor still yields a DPI, at least the 96 of 100 % scaling.
    QVERIFY(RavoskGetDpiForMonitor(nullptr) >= 96);
    RavoskViewControllerDestroy(controller);
}

// A path that is not absolute, a file that does not exist, and a real shared library (zlib) with
// no app entry point.
void TestEngine::refusesUnsafeOrBrokenLibraries_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("relative path") << QByteArray("data/app.so");
    QTest::newRow("missing file") << QByteArray("/nonexistent/app.so");
    QTest::newRow("no entry point") << QByteArray("/usr/lib/x86_64-linux-gnu/libz.so.1");
}

void TestEngine::refusesUnsafeOrBrokenLibraries()
{
    QFETCH(QByteArray, path);
    RavoskEngineProject project{};
    project.struct_size = sizeof(project);
    project.app_library_path = path.constData();
    // Each refusal must log a warning starting with Engine: and return a null controller.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Engine: "_s));
    QCOMPARE(RavoskViewControllerCreate(640, 480, &project), nullptr);
}

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
