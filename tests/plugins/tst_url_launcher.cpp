// The URL launcher hands only web addresses to the browser.
#include "plugin_harness.h"
#include "url_launcher/url_launcher.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using ravosk::plugins::browserUrl;

class TestUrlLauncher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs cleanup after each test function. Resetting the opener to an empty function
    // drops the lambda, which captures the finished test's locals by reference and would otherwise
    // outlive them.
    void cleanup() { ravosk::plugins::setUrlOpener({}); }

    void onlyWebAddressesPass_data();
    void onlyWebAddressesPass();
    void launchHandsAllowedAddressesToTheOpener();
    void launchRefusesOtherAddresses();
    void badArguments_data();
    void badArguments();
};

void TestUrlLauncher::onlyWebAddressesPass_data()
{
    // Each row pairs an address with whether browserUrl should accept it. Accepted rows vary the
    // case, blanks, path, query, fragment, a non-ASCII host and a port. Refused rows use other
    // schemes or http forms that have no host.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("http") << u"http://example.com"_s << true;
    QTest::newRow("https with path and query") << u"https://example.com/a/b?c=1#d"_s << true;
    QTest::newRow("upper-case scheme") << u"HTTPS://Example.COM/"_s << true;
    QTest::newRow("surrounding blanks") << u"  https://example.com  "_s << true;
    QTest::newRow("international host") << u"https://例子.台灣/預約"_s << true;
    QTest::newRow("loopback with port") << u"http://127.0.0.1:8787/account.php"_s << true;

    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("javascript upper-case") << u"JavaScript:alert(document.cookie)"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("data") << u"data:text/html,<script>alert(1)</script>"_s << false;
    QTest::newRow("ftp") << u"ftp://example.com/file"_s << false;
    QTest::newRow("mailto") << u"mailto:shop@example.com"_s << false;
    QTest::newRow("windows settings") << u"ms-settings:notifications"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << u"   "_s << false;
    QTest::newRow("relative path") << u"/account.php"_s << false;
    QTest::newRow("bare host") << u"example.com"_s << false;
    QTest::newRow("scheme-relative") << u"//example.com/x"_s << false;
    // The last four refused rows carry an http or https scheme but no usable host, so checking the
    // scheme alone would let them through.
    QTest::newRow("http without host") << u"http://"_s << false;
    QTest::newRow("https without host, with path") << u"https:///etc/passwd"_s << false;
    // Without the two slashes, the text after the scheme is an opaque path, not a host.
    QTest::newRow("http with opaque path") << u"http:example.com"_s << false;
    QTest::newRow("space in host") << u"https://exa mple.com"_s << false;
}

// A refused address comes back as an invalid, default QUrl. An accepted one must also report a
// lower-case scheme, which the upper-case row turns into a real check.
void TestUrlLauncher::onlyWebAddressesPass()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    const QUrl url = browserUrl(address);
    QCOMPARE(url.isValid(), allowed);
    if (allowed)
        QVERIFY(url.scheme() == "http"_L1 || url.scheme() == "https"_L1);
}

void TestUrlLauncher::launchHandsAllowedAddressesToTheOpener()
{
    // The lambda appends every URL it receives and returns whatever `answer` holds at the moment
    // of the call, since both are captured by reference.
    QList<QUrl> opened;
    bool answer = true;
    ravosk::plugins::setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return answer;
    });
    PluginHarness h(RAVOSK_PLUGIN_URL_LAUNCHER, RAVOSK_CHANNEL_URL_LAUNCHER,
                    &UrlLauncherPluginRegisterWithRegistrar);

    auto r = h.call(u"launch"_s, QJsonObject{{u"url"_s, u"https://example.com/book?x=1"_s}});
    QVERIFY(r);
    QVERIFY(r->ok);
    // The opener's true comes back as the call's value, and the opener was handed the address
    // unchanged, exactly once.
    QCOMPARE(r->value, QJsonValue(true));
    QCOMPARE(opened, QList<QUrl>{QUrl(u"https://example.com/book?x=1"_s)});

    // A browser that cannot be started is an answer, not an error.
    answer = false;
    r = h.call(u"launch"_s, QJsonObject{{u"url"_s, u"http://example.com"_s}});
    QVERIFY(r);
    QVERIFY(r->ok);
    QCOMPARE(r->value, QJsonValue(false));
}

// A file address must fail with the code "refused", name the address in its message, and never
// reach the opener.
void TestUrlLauncher::launchRefusesOtherAddresses()
{
    int opened = 0;
    ravosk::plugins::setUrlOpener([&](const QUrl &) {
        ++opened;
        return true;
    });
    PluginHarness h(RAVOSK_PLUGIN_URL_LAUNCHER, RAVOSK_CHANNEL_URL_LAUNCHER,
                    &UrlLauncherPluginRegisterWithRegistrar);

    const QString address = u"file:///home/shop/.ssh/id_rsa"_s;
    const auto r = h.call(u"launch"_s, QJsonObject{{u"url"_s, address}});
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, u"refused"_s);
    QVERIFY2(r->message.contains(address), qPrintable(r->message));
    QCOMPARE(opened, 0);
}

void TestUrlLauncher::badArguments_data()
{
    // Argument shapes the launch method does not take give "bad_args". A method name it does not
    // know gives "not_implemented", even with a well-formed url.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("args");
    QTest::addColumn<QString>("code");

    QTest::newRow("no arguments") << u"launch"_s << QJsonValue() << u"bad_args"_s;
    QTest::newRow("empty object") << u"launch"_s << QJsonValue(QJsonObject()) << u"bad_args"_s;
    QTest::newRow("url not a string")
        << u"launch"_s << QJsonValue(QJsonObject{{u"url"_s, 5}}) << u"bad_args"_s;
    // A bare string is refused even when it is a valid web address: the url must be a string under
    // the "url" key of an object.
    QTest::newRow("bare string") << u"launch"_s << QJsonValue(u"https://example.com"_s)
                                 << u"bad_args"_s;
    QTest::newRow("unknown method") << u"canLaunch"_s
                                    << QJsonValue(QJsonObject{{u"url"_s, u"https://a.b"_s}})
                                    << u"not_implemented"_s;
}

void TestUrlLauncher::badArguments()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, args);
    QFETCH(QString, code);
    // The counting opener proves that no row, not even the unknown method with a good url, gets as
    // far as opening anything.
    int opened = 0;
    ravosk::plugins::setUrlOpener([&](const QUrl &) {
        ++opened;
        return true;
    });
    PluginHarness h(RAVOSK_PLUGIN_URL_LAUNCHER, RAVOSK_CHANNEL_URL_LAUNCHER,
                    &UrlLauncherPluginRegisterWithRegistrar);
    const auto r = h.call(method, args);
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, code);
    QCOMPARE(opened, 0);
}

QTEST_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"
