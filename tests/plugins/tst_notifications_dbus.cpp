// Desktop notifications against a fake notification server on a private
// session bus (run under dbus-run-session): what Notify receives, and clicks
// coming back as events.
#include "fake_bus_service.h"
#include "plugin_harness.h"

#include <QApplication>
#include <QDBusArgument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Also used as the interface name of the signals sent below.
const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;

// Records every well-formed Notify call and answers with an id. The ids follow the numbering set
// by reset().
class FakeNotificationServer : public FakeBusService
{
public:
    // Fields follow Notify's argument order, leaving out the hints at index 6.
    struct Notify {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        int timeout = 0;
    };

    FakeNotificationServer() : FakeBusService(u"fake-notifications"_s) {}

    // Public, so a test can narrow the capabilities before calling show.
    QStringList capabilities;
    QList<Notify> received;
    uint nextId = 0;

    // Called from init. It restores all three capabilities and restarts ids at 7, so a test's
    // first notification gets 7 and its second gets 8.
    void reset()
    {
        capabilities = QStringList{u"actions"_s, u"body"_s, u"body-markup"_s};
        received.clear();
        nextId = 7;
    }

    void click(uint id, const QString &action)
    {
        // Sends ActionInvoked with the server id and the action key.
        emitSignal(Path, Service, u"ActionInvoked"_s, {id, action});
    }
    // Sends NotificationClosed with the server id and a fixed reason code.
    void close(uint id) { emitSignal(Path, Service, u"NotificationClosed"_s, {id, 2u}); }

protected:
    // Answers capabilities, server information and eight-argument Notify calls. Any other message,
    // including a malformed Notify, returns false.
    bool handle(const QDBusMessage &m) override
    {
        const QVariantList a = m.arguments();
        if (m.member() == "GetCapabilities"_L1) {
            reply(m, {capabilities});
        } else if (m.member() == "GetServerInformation"_L1) {
            reply(m, {u"fake"_s, u"ravosk"_s, u"1"_s, u"1.2"_s});
        } else if (m.member() == "Notify"_L1 && a.size() == 8) {
            // The actions arrive as a D-Bus argument, so they are cast to a string list. Index 7
            // is the timeout.
            received.append(Notify{a[0].toString(), a[1].toUInt(), a[2].toString(),
                                   a[3].toString(), a[4].toString(),
                                   qdbus_cast<QStringList>(a[5]), a[7].toInt()});
            // A non-zero replacesId is echoed back; otherwise a new id is issued. A second show of
            // the same plug-in id therefore sends 7 and gets 7.
            reply(m, {a[1].toUInt() ? a[1].toUInt() : nextId++});
        } else {
            return false;
        }
        return true;
    }
};

} // namespace

// The server lives for the whole run because it holds the bus name. The harness is rebuilt for
// each test.
class TestNotificationsDBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void permissionGrantedWhenTheServerAnswers();
    void notifyCarriesEscapedTextAndTheDefaultAction();
    void plainServerGetsRawTextAndNoActions();
    void clickComesBackUntilTheNotificationCloses();
    void showingAnIdAgainReplacesIt();

private:
    PluginHarness &h() { return *m_h; }
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<PluginHarness> m_h;
};

void TestNotificationsDBus::initTestCase()
{
    // Needs a real session bus, as provided by dbus-run-session. Unlike the other notification
    // test, main leaves the bus address alone.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_server = std::make_unique<FakeNotificationServer>();
    // The service is published before any harness loads the plug-in.
    QVERIFY(m_server->publish(Service, Path));
}

void TestNotificationsDBus::cleanupTestCase()
{
    m_server.reset();
}

void TestNotificationsDBus::init()
{
    // Resets the server before the plug-in loads, so each test sees the default capabilities and
    // ids from 7.
    m_server->reset();
    m_h = std::make_unique<PluginHarness>(RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS,
                                          RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                                          &DesktopNotificationsPluginRegisterWithRegistrar);
}

void TestNotificationsDBus::cleanup()
{
    // Unloads the plug-in after each test, so nothing it left running carries into the next one.
    m_h.reset();
}

void TestNotificationsDBus::permissionGrantedWhenTheServerAnswers()
{
    const auto r = h().call(u"permission"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(u"granted"_s));
}

void TestNotificationsDBus::notifyCarriesEscapedTextAndTheDefaultAction()
{
    // The server advertises body markup, so the body is escaped. The summary keeps its tags, and
    // its line break becomes a space.
    auto r = h().call(u"initialize"_s, QJsonObject{{u"appName"_s, u"Velmora 測試"_s}});
    QVERIFY(r && r->ok);
    r = h().call(u"show"_s, QJsonObject{{u"id"_s, 42},
                                        {u"title"_s, u"<b>王小明</b> & 陳\n要找真人"_s},
                                        {u"body"_s, u"<a href='x'>點我</a> & 1 < 2"_s},
                                        {u"payload"_s, u"{\"type\":\"handoff\",\"ref_id\":9}"_s}});
    QVERIFY(r);
    QVERIFY2(r->ok, qPrintable(r->message));
    QCOMPARE(r->value, QJsonValue());

    QCOMPARE(m_server->received.size(), 1);
    const auto &n = m_server->received.first();
    QCOMPARE(n.appName, u"Velmora 測試"_s);
    QCOMPARE(n.replacesId, 0u);
    QCOMPARE(n.summary, u"<b>王小明</b> & 陳 要找真人"_s);
    QCOMPARE(n.body, u"&lt;a href='x'&gt;點我&lt;/a&gt; &amp; 1 &lt; 2"_s);
    QCOMPARE(n.actions.value(0), u"default"_s);
    // Two action strings: the key "default" followed by one more entry.
    QCOMPARE(n.actions.size(), 2);
    // The plug-in asks for a timeout of -1.
    QCOMPARE(n.timeout, -1);
}

void TestNotificationsDBus::plainServerGetsRawTextAndNoActions()
{
    // Without "body-markup" the body goes out raw. Without "actions" no action is offered.
    m_server->capabilities = {u"body"_s};
    const auto r = h().call(u"show"_s, QJsonObject{{u"id"_s, 1}, {u"title"_s, u"t"_s},
                                                   {u"body"_s, u"1 < 2 & 3"_s}});
    QVERIFY(r && r->ok);
    QCOMPARE(m_server->received.size(), 1);
    // Without initialize, the app name falls back to the default checked here.
    QCOMPARE(m_server->received.first().appName, u"Velmora"_s);
    QCOMPARE(m_server->received.first().body, u"1 < 2 & 3"_s);
    QVERIFY(m_server->received.first().actions.isEmpty());
}

void TestNotificationsDBus::clickComesBackUntilTheNotificationCloses()
{
    auto r = h().call(u"show"_s, QJsonObject{{u"id"_s, 42}, {u"title"_s, u"a"_s},
                                             {u"body"_s, u"b"_s}, {u"payload"_s, u"p-42"_s}});
    QVERIFY(r && r->ok);
    r = h().call(u"show"_s, QJsonObject{{u"id"_s, 43}, {u"title"_s, u"c"_s}, {u"body"_s, u"d"_s}});
    QVERIFY(r && r->ok);
    // The server ids for ids 42 and 43, as issued from 7 after reset.
    const uint first = 7;
    const uint second = 8;

    // A default click on server id 7 must report plug-in id 42 with its payload.
    m_server->click(first, u"default"_s);
    QTRY_COMPARE(h().events.size(), 1);
    QCOMPARE(h().events[0].method, u"onClick"_s);
    QCOMPARE(h().events[0].args,
             QJsonValue(QJsonObject{{u"id"_s, 42}, {u"payload"_s, u"p-42"_s}}));

    // Other actions, other programs' notifications and closed ones are not
    // ours to report; the click on 43 behind them shows they were handled.
    m_server->click(first, u"dismiss"_s);
    m_server->click(999, u"default"_s);
    m_server->close(first);
    m_server->click(first, u"default"_s);
    m_server->click(second, u"default"_s);
    QTRY_COMPARE(h().events.size(), 2);
    // Id 43 was shown without a payload, so the event's payload is null.
    QCOMPARE(h().events[1].args, QJsonValue(QJsonObject{{u"id"_s, 43}, {u"payload"_s, QJsonValue()}}));
}

// Showing id 5 twice sends replacesId 7 on the second Notify. A click on 7 then reports the latest
// payload, "second".
void TestNotificationsDBus::showingAnIdAgainReplacesIt()
{
    for (const QString &title : {u"first"_s, u"second"_s}) {
        const auto r = h().call(u"show"_s, QJsonObject{{u"id"_s, 5}, {u"title"_s, title},
                                                       {u"body"_s, u""_s}, {u"payload"_s, title}});
        QVERIFY(r && r->ok);
    }
    QCOMPARE(m_server->received.size(), 2);
    QCOMPARE(m_server->received[1].replacesId, 7u);
    m_server->click(7, u"default"_s);
    QTRY_COMPARE(h().events.size(), 1);
    QCOMPARE(h().events[0].args, QJsonValue(QJsonObject{{u"id"_s, 5}, {u"payload"_s, u"second"_s}}));
}

int main(int argc, char **argv)
{
    // Offscreen is chosen only when no platform was set, so one given by the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestNotificationsDBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notifications_dbus.moc"
