// The application update, server addresses that may be opened, and push registration.
#include "canned_http_server.h"
#include "core/app_update.h"
#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/push_service.h"
#include "fake_secure_storage.h"
#include "web_address_rows.h"

#include <ravosk/messenger.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::CannedHttpServer;

namespace {

// Every message passed to capture lands here. It lives at namespace scope because a
// function-pointer handler cannot carry state, and init clears it.
QStringList g_logged;
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_logged.append(text);
}

} // namespace

// Tests for opening update downloads, the account page address, and PushService registration and
// taps on the messenger channel, all against a canned account server. messenger and storage
// persist across test functions, so init resets them.
class TestUpdatePush : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void serverAddresses_data();
    void serverAddresses();
    void startAppUpdate_data();
    void startAppUpdate();
    void accountPage_data();
    void accountPage();
    void pushDesktopRegistersNothing();
    void pushRegistersOncePerSessionAndToken();
    void pushFailureTriesAgain();
    void pushTaps();

private:
    std::unique_ptr<AuthController> signedIn(const QJsonObject &extra);
    void sendAndSettle(PushService &push, const QString &method, const QJsonValue &args);

    ravosk::Messenger messenger;
    testsupport::FakeSecureStorage storage;
    TestClock clock;
    std::unique_ptr<CannedHttpServer> server;
};

void TestUpdatePush::init()
{
    // The storage is reset to defaults and reinstalled on the shared messenger so that values from
    // an earlier test do not leak in.
    storage = {};
    storage.install(messenger);
    server = std::make_unique<CannedHttpServer>();
    QVERIFY(server->listen());
    g_logged.clear();
}

// Serves one account reply to every request, with ok and entitled set to true and the extra fields
// merged over them. It seeds "tok" as the stored token, then starts an AuthController against the
// canned server with the test clock. It returns nullptr if start has not finished within 20
// seconds.
std::unique_ptr<AuthController> TestUpdatePush::signedIn(const QJsonObject &extra)
{
    QJsonObject doc{{u"ok"_s, true}, {u"entitled"_s, true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        doc.insert(it.key(), it.value());
    server->answerAlways(CannedHttpServer::Response::json(200, QJsonDocument(doc).toJson()));
    storage.values.insert(u"ravosk.token"_s, u"tok"_s);
    AuthController::Options options;
    options.accountServer = server->baseUrl();
    options.clock = &clock;
    auto auth = std::make_unique<AuthController>(&messenger, options);
    bool done = false;
    auth->start(this, [&] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return nullptr;
    return auth;
}

// The shared address rows plus two more: blanks around the text are trimmed, and plain http is
// accepted for a download.
void TestUpdatePush::serverAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("openable");
    testsupport::addWebAddressRows();
    // A server's text is trimmed first.
    QTest::newRow("blanks around") << u"  https://dl.example.com/a  "_s << true;
    QTest::newRow("http download") << u"http://dl.example.com/setup.exe"_s << true;
}

void TestUpdatePush::serverAddresses()
{
    QFETCH(QString, text);
    QTEST(core::webAddressFromServer(text).has_value(), "openable");
}

// Each row puts a download_windows address in the account reply's app object. opened is the
// address the opener must receive, or empty for no call. An empty value, a file: address, or a
// missing screen opens nothing.
void TestUpdatePush::startAppUpdate_data()
{
    QTest::addColumn<QString>("download");
    QTest::addColumn<bool>("withScreen");
    QTest::addColumn<QString>("opened");
    // Desktop builds have no in-app updater: the installer's address opens.
    QTest::newRow("installer") << u"https://dl.example.com/setup.exe"_s << true << u"https://dl.example.com/setup.exe"_s;
    QTest::newRow("empty does nothing") << QString() << true << QString();
    QTest::newRow("not a web address") << u"file:///C:/evil.exe"_s << true << QString();
    QTest::newRow("screen gone") << u"https://dl.example.com/setup.exe"_s << false << QString();
}

void TestUpdatePush::startAppUpdate()
{
    QFETCH(QString, download);
    QFETCH(bool, withScreen);
    QFETCH(QString, opened);
    auto auth = signedIn({{u"app"_s, QJsonObject{{u"download_windows"_s, download}}}});
    QVERIFY(auth && auth->account());
    QWidget screen;
    QStringList calls;
    // The opener is passed in, so the test records the URL instead of launching a browser and
    // checks that the screen is passed through.
    core::startAppUpdate(withScreen ? &screen : nullptr, *auth, [&](QWidget *from, const QUrl &url) {
        QCOMPARE(from, &screen);
        calls.append(url.toString());
    });
    QCOMPARE(calls, opened.isEmpty() ? QStringList{} : QStringList{opened});
}

void TestUpdatePush::accountPage_data()
{
    QTest::addColumn<QString>("accountUrl");
    QTest::addColumn<bool>("fromServer");
    QTest::newRow("server page") << u"https://acc.example.com/me"_s << true;
    QTest::newRow("script falls back") << u"javascript:alert(1)"_s << false;
    QTest::newRow("missing falls back") << QString() << false;
}

// A server account_url is used only when it is a web address. A javascript: value or a missing one
// falls back to /account.php on the account server.
void TestUpdatePush::accountPage()
{
    QFETCH(QString, accountUrl);
    QFETCH(bool, fromServer);
    auto auth = signedIn({{u"account_url"_s, accountUrl}});
    QVERIFY(auth);
    QCOMPARE(core::accountPageUrl(*auth).toString(),
             fromServer ? accountUrl : server->baseUrl() + u"/account.php"_s);
}

// Sends a call on the push channel and waits until it was handled: events
// arrive in order, so a tap sent after it arrives after it.
void TestUpdatePush::sendAndSettle(PushService &push, const QString &method, const QJsonValue &args)
{
    QSignalSpy taps(&push, &PushService::tapped);
    messenger.sendEvent(QString::fromUtf16(PushService::kChannel), method, args);
    messenger.sendEvent(QString::fromUtf16(PushService::kChannel), u"onTap"_s, QJsonObject{{u"settle"_s, true}});
    QTRY_VERIFY(!taps.isEmpty() && taps.last().at(0).toJsonObject().contains(u"settle"_s));
}

// start with a token followed by an onToken event must send nothing to the server in this run.
void TestUpdatePush::pushDesktopRegistersNothing()
{
    PushService push(&messenger);
    LicenseApi api(server->baseUrl());
    push.start(&api, u"tok"_s);
    sendAndSettle(push, u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});
    QVERIFY(server->requests().isEmpty());
}

// On session s1, onToken is sent as a duplicate while one is pending, as a duplicate after
// success, as an empty string and as a non-string. Together these yield one push_register. After
// stop, holdSession with s2 registers the same token again. Each finished registration logs one
// line, which the waits use as their signal.
void TestUpdatePush::pushRegistersOncePerSessionAndToken()
{
    server->answerAlways(CannedHttpServer::Response::json(200, R"({"ok":true,"ready":false})"));
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    PushService push(&messenger);
    LicenseApi api(server->baseUrl());
    push.holdSession(&api, u"s1"_s);
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});  // while the first is under way
    // Waiting for the first log line makes sure the first registration completed before the later
    // calls.
    const bool registered = QTest::qWaitFor([] { return !g_logged.isEmpty(); }, 20000);
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});  // after it succeeded
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u""_s}});
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, 5}});
    push.stop();
    push.holdSession(&api, u"s2"_s);
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});
    const bool again = QTest::qWaitFor([] { return g_logged.size() == 2; }, 20000);
    qInstallMessageHandler(previous);
    QVERIFY(registered && again);
    QCOMPARE(g_logged.first(), u"PushService：官網尚未設定 android 推播金鑰"_s);

    const auto &requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).route(), u"push_register"_s);
    QCOMPARE(requests.at(0).headers.value("authorization"), "Bearer s1"_ba);
    QCOMPARE(QJsonDocument::fromJson(requests.at(0).body).object(),
             (QJsonObject{{u"platform"_s, u"android"_s}, {u"token"_s, u"pt"_s}}));
    QCOMPARE(requests.at(1).headers.value("authorization"), "Bearer s2"_ba);
}

// A 500 reply makes registration fail, and the log line carries the client's network error text.
// The same token sent afterwards is registered again, giving two requests.
void TestUpdatePush::pushFailureTriesAgain()
{
    server->answerAlways(CannedHttpServer::Response::json(500, "oops"));
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    PushService push(&messenger);
    LicenseApi api(server->baseUrl());
    push.holdSession(&api, u"s1"_s);
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});
    const bool failed = QTest::qWaitFor([] { return !g_logged.isEmpty(); }, 20000);
    push.handleCall(u"onToken"_s, QJsonObject{{u"token"_s, u"pt"_s}});
    const bool retried = QTest::qWaitFor([] { return g_logged.size() == 2; }, 20000);
    qInstallMessageHandler(previous);
    QVERIFY(failed && retried);
    QCOMPARE(g_logged.first(), u"PushService：登記失敗 授權伺服器暫時無法使用（500）"_s);
    QCOMPARE(server->requests().size(), 2);
}

// A map argument and a non-map argument both emit tapped, the non-map as an empty object. Another
// method name emits nothing.
void TestUpdatePush::pushTaps()
{
    PushService push(&messenger);
    QSignalSpy taps(&push, &PushService::tapped);
    messenger.sendEvent(QString::fromUtf16(PushService::kChannel), u"onTap"_s,
                        QJsonObject{{u"ws"_s, u"7"_s}, {u"type"_s, u"booking"_s}, {u"ref_id"_s, 12}});
    messenger.sendEvent(QString::fromUtf16(PushService::kChannel), u"onTap"_s, u"not a map"_s);
    messenger.sendEvent(QString::fromUtf16(PushService::kChannel), u"other"_s, QJsonObject{});
    QTRY_COMPARE(taps.size(), 2);
    QCOMPARE(taps.at(0).at(0).toJsonObject().value(u"ref_id"_s).toInt(), 12);
    QCOMPARE(taps.at(1).at(0).toJsonObject(), QJsonObject{});
}

// QTEST_MAIN creates a QApplication, which the QWidget in startAppUpdate requires.
QTEST_MAIN(TestUpdatePush)
#include "tst_update_push.moc"
