// Desktop notifications on a machine without a notification service, the
// text sent to a service, and the settings launcher.
#include "desktop_notifications/notification_text.h"
#include "plugin_harness.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using ravosk::plugins::notificationBody;
using ravosk::plugins::notificationSummary;

// Tests the text helpers directly, then load the real plug-in through PluginHarness. main points
// the session bus at a path that does not exist, so the plug-in always runs here as if no
// notification service were present. The settings launcher is tested against recorder scripts put
// on a private PATH.
class TestDesktopNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summaryIsPlainAndOnOneLine_data();
    void summaryIsPlainAndOnOneLine();
    void bodyIsEscapedForMarkupServers_data();
    void bodyIsEscapedForMarkupServers();

    void withoutServiceNothingIsShown();
    void badArguments_data();
    void badArguments();

    void openSettingsStartsTheDesktopsSettings();
    void openSettingsWithoutSettingsProgram();
};

// Each row pairs a title with the summary expected from it. The summary stays plain text, so tags
// and ampersands pass through unchanged, and it stays on one line.
void TestDesktopNotifications::summaryIsPlainAndOnOneLine_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    QTest::newRow("plain") << u"📅 新預約"_s << u"📅 新預約"_s;
    QTest::newRow("markup stays text") << u"<b>王</b> & <i>陳</i>"_s << u"<b>王</b> & <i>陳</i>"_s;
    // Each break character becomes its own space, so "\r\n" yields two spaces. The expected result
    // for this row is "第一行 第二行  第三行".
    QTest::newRow("line breaks") << u"第一行\n第二行\r\n第三行"_s << u"第一行 第二行  第三行"_s;
    QTest::newRow("unicode separators") << u"a\u2028b\u2029c"_s << u"a b c"_s;
    QTest::newRow("control characters") << u"a\u0000b\u0007c\u001bd"_s << u"abcd"_s;
    // The surrounding tab, spaces and trailing line break all disappear from the result.
    QTest::newRow("surrounding blanks") << u"  \t顧客\n"_s << u"顧客"_s;
    // The emoji's variation selector must survive; it is not treated as a control character.
    QTest::newRow("emoji with selector") << u"⚠️ AI 客服異常"_s << u"⚠️ AI 客服異常"_s;
}

void TestDesktopNotifications::summaryIsPlainAndOnOneLine()
{
    QFETCH(QString, title);
    QFETCH(QString, summary);
    QCOMPARE(notificationSummary(title), summary);
}

// Each row gives a body, whether the server accepts markup, and the exact text expected to be
// sent.
void TestDesktopNotifications::bodyIsEscapedForMarkupServers_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("sent");

    // The same tag is escaped only when the server takes markup; row 203 shows the plain case.
    QTest::newRow("tag, markup") << u"<b>bold</b>"_s << true << u"&lt;b&gt;bold&lt;/b&gt;"_s;
    QTest::newRow("tag, plain") << u"<b>bold</b>"_s << false << u"<b>bold</b>"_s;
    // The ampersand is escaped before the angle brackets. Otherwise the "&" produced for "<" would
    // be escaped again. The existing "&lt;" in the input becomes "&amp;lt;", and the real "<"
    // becomes "&lt;".
    QTest::newRow("ampersand first") << u"&lt; is not <"_s << true << u"&amp;lt; is not &lt;"_s;
    QTest::newRow("link") << u"<a href=\"https://evil.example\">點我</a>"_s << true
                          << u"&lt;a href=\"https://evil.example\"&gt;點我&lt;/a&gt;"_s;
    // Only &, < and > are escaped. Quote characters reach the server unchanged.
    QTest::newRow("quotes untouched") << u"他說 \"好\" 'ok'"_s << true << u"他說 \"好\" 'ok'"_s;
    // Unlike the summary, the body keeps its line breaks. Every break form, including "\r\n" and
    // U+2028, becomes one "\n".
    QTest::newRow("line breaks kept") << u"a\r\nb\rc\nd\u2028e"_s << true << u"a\nb\nc\nd\ne"_s;
    // The tab is kept while other control characters are dropped, even when no escaping is done.
    QTest::newRow("control characters dropped") << u"a\u0000b\u0008c\td"_s << false
                                                << u"abc\td"_s;
    // A null body stays null.
    QTest::newRow("empty") << QString() << true << QString();
}

void TestDesktopNotifications::bodyIsEscapedForMarkupServers()
{
    QFETCH(QString, body);
    QFETCH(bool, markup);
    QFETCH(QString, sent);
    QCOMPARE(notificationBody(body, markup), sent);
}

// No bus can be reached here. Initialize still succeeds. Permission succeeds with the value
// "unsupported". Show fails with the code "unsupported".
void TestDesktopNotifications::withoutServiceNothingIsShown()
{
    PluginHarness h(RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                    &DesktopNotificationsPluginRegisterWithRegistrar);

    auto r = h.call(u"initialize"_s, QJsonObject{{u"appName"_s, u"Velmora"_s}});
    QVERIFY(r && r->ok);

    r = h.call(u"permission"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(u"unsupported"_s));

    r = h.call(u"show"_s, QJsonObject{{u"id"_s, 1}, {u"title"_s, u"t"_s}, {u"body"_s, u"b"_s}});
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, u"unsupported"_s);
}

// Every row expects a failed result carrying the given code.
void TestDesktopNotifications::badArguments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("args");
    QTest::addColumn<QString>("code");

    // Builds a JSON object value from name and value pairs, so rows stay short.
    const auto obj = [](std::initializer_list<QPair<QString, QJsonValue>> members) {
        return QJsonValue(QJsonObject(members));
    };
    QTest::newRow("show without id") << u"show"_s << obj({{u"title"_s, u"t"_s}}) << u"bad_args"_s;
    // The id must be a whole JSON number: the text "1" and the number 1.5 (next row) are both
    // refused.
    QTest::newRow("show with text id") << u"show"_s << obj({{u"id"_s, u"1"_s}}) << u"bad_args"_s;
    QTest::newRow("show with fractional id") << u"show"_s << obj({{u"id"_s, 1.5}}) << u"bad_args"_s;
    QTest::newRow("show with number title")
        << u"show"_s << obj({{u"id"_s, 1}, {u"title"_s, 3}}) << u"bad_args"_s;
    QTest::newRow("show with object payload")
        << u"show"_s << obj({{u"id"_s, 1}, {u"payload"_s, QJsonObject()}}) << u"bad_args"_s;
    // The arguments themselves must be an object.
    QTest::newRow("show with array") << u"show"_s << QJsonValue(QJsonArray()) << u"bad_args"_s;
    QTest::newRow("initialize with number name")
        << u"initialize"_s << obj({{u"appName"_s, 1}}) << u"bad_args"_s;
    // An unhandled method yields "not_implemented", not "bad_args".
    QTest::newRow("unknown method") << u"requestAuthorization"_s << QJsonValue()
                                    << u"not_implemented"_s;
}

// A fresh harness per row keeps one row's state out of the next. No initialize precedes these
// calls, so argument checking does not wait for it.
void TestDesktopNotifications::badArguments()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, args);
    QFETCH(QString, code);
    PluginHarness h(RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                    &DesktopNotificationsPluginRegisterWithRegistrar);
    const auto r = h.call(method, args);
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, code);
}

namespace {

// Puts only the given programs on PATH for the lifetime of the object.
class FakePath
{
public:
    // Saves PATH and XDG_CURRENT_DESKTOP, then leaves the temporary directory alone on PATH. Only
    // recorders added here can be found. XDG_CURRENT_DESKTOP is saved because tests change it
    // after construction.
    FakePath() : m_saved(qgetenv("PATH")), m_desktop(qgetenv("XDG_CURRENT_DESKTOP"))
    {
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    // Restores both variables before the directory is removed with the object's members.
    ~FakePath()
    {
        qputenv("PATH", m_saved);
        qputenv("XDG_CURRENT_DESKTOP", m_desktop);
    }
    // A program that writes its arguments to <name>.args.
    void addRecorder(const QString &name)
    {
        QFile script(m_dir.filePath(name));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script names /bin/sh by full path, so it runs even with PATH limited to this
        // directory. It writes beside itself using "$0".
        script.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
        script.close();
        // Without the owner's execute bit the program could not be started from PATH.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));
    }
    QString argsFile(const QString &name) const { return m_dir.filePath(name + u".args"_s); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    QByteArray m_desktop;
};

// trimmed() drops echo's trailing newline. A missing file gives an empty array, so QTRY_COMPARE
// keeps polling until the started program has written.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

// Both settings programs exist. The desktop list "ubuntu:KDE" must lead to systemsettings with
// "kcm_notifications", while the GNOME program is left alone.
void TestDesktopNotifications::openSettingsStartsTheDesktopsSettings()
{
    FakePath path;
    path.addRecorder(u"gnome-control-center"_s);
    path.addRecorder(u"systemsettings"_s);
    // Set after FakePath is built, so its destructor restores the original value.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    PluginHarness h(RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                    &DesktopNotificationsPluginRegisterWithRegistrar);

    // The call answers true right away while the program runs on its own, hence the polling check
    // below.
    const auto r = h.call(u"openSettings"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(true));
    // The running desktop's own settings program, on its notifications page.
    QTRY_COMPARE(contentOf(path.argsFile(u"systemsettings"_s)), QByteArray("kcm_notifications"));
    QVERIFY(!QFile::exists(path.argsFile(u"gnome-control-center"_s)));
}

// With no settings program on PATH, the call still succeeds, answering false rather than failing.
void TestDesktopNotifications::openSettingsWithoutSettingsProgram()
{
    FakePath path;
    PluginHarness h(RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS, RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS,
                    &DesktopNotificationsPluginRegisterWithRegistrar);
    const auto r = h.call(u"openSettings"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(false));
}

int main(int argc, char **argv)
{
    // A session bus that is not there, whatever the machine has.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ravosk-test-bus");
    // Offscreen is chosen only when no platform was set, so one given by the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication is needed because the harness view is a QWidget.
    QApplication app(argc, argv);
    TestDesktopNotifications test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_notifications.moc"
