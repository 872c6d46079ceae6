// The application's side of the plug-in channels, against fake plug-ins.
#include "platform/desktop_notifications.h"
#include "platform/file_selector.h"
#include "platform/secure_storage.h"
#include "platform/url_launcher.h"
#include "web_address_rows.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using ravosk::MethodResult;
using ravosk::Messenger;

namespace {

// A fake secure storage that keeps values in memory, like the real plug-in.
void installFakeStorage(Messenger &m, QHash<QString, QString> &store)
{
    // Dispatches on the method name and reads "key" from the arguments; reading a missing key
    // succeeds with a null value, and an unknown method answers not_implemented; store is captured
    // by reference and must outlive every call.
    m.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_SECURE_STORAGE),
                       [&store](const QString &method, const QJsonValue &args, const Messenger::Reply &reply) {
                           const QString key = args.toObject().value(u"key"_s).toString();
                           if (method == "read"_L1)
                               return reply(MethodResult::success(store.contains(key) ? QJsonValue(store.value(key)) : QJsonValue()));
                           if (method == "write"_L1) {
                               store.insert(key, args.toObject().value(u"value"_s).toString());
                               return reply(MethodResult::success());
                           }
                           if (method == "delete"_L1) {
                               store.remove(key);
                               return reply(MethodResult::success());
                           }
                           if (method == "readAll"_L1) {
                               QJsonObject all;
                               for (auto it = store.begin(); it != store.end(); ++it)
                                   all.insert(it.key(), it.value());
                               return reply(MethodResult::success(all));
                           }
                           reply(MethodResult::error(u"not_implemented"_s, {}));
                       });
}

} // namespace

// Each test builds its own Messenger and registers only the channel handlers it needs, so no state
// is shared between slots.
class TestPlatformChannels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secureStorageRoundTrip();
    void secureStorageErrorsReachTheCaller();
    void urlLauncherOnlyOpensWebAddresses_data();
    void urlLauncherOnlyOpensWebAddresses();
    void fileSelectorCancelAndPick();
    void notificationClicksBecomeSignals();
    void withoutEngineCallsFailQuietly();
};

void TestPlatformChannels::secureStorageRoundTrip()
{
    Messenger m;
    QHash<QString, QString> store;
    installFakeStorage(m, store);
    platform::SecureStorage storage(&m);
    // Context object for the callbacks; it lives until the test ends, so every answer can still be
    // delivered.
    QObject ctx;

    // The optional tells "no answer yet" apart from the answer itself; QTRY waits because the
    // reply can arrive later.
    std::optional<platform::Result<std::optional<QString>>> read;
    storage.read(u"ravosk.token"_s, &ctx, [&](const auto &r) { read = r; });
    QTRY_VERIFY(read.has_value());
    QVERIFY(read->ok);
    // A missing key is an ok result with no value, not an error.
    QVERIFY(!read->value.has_value());

    bool written = false;
    storage.write(u"ravosk.token"_s, u"秘密"_s, &ctx, [&](const auto &r) { written = r.ok; });
    QTRY_VERIFY(written);
    read.reset();
    storage.read(u"ravosk.token"_s, &ctx, [&](const auto &r) { read = r; });
    QTRY_VERIFY(read.has_value());
    QCOMPARE(read->value.value_or(QString()), u"秘密"_s);

    std::optional<QHash<QString, QString>> all;
    storage.readAll(&ctx, [&](const auto &r) { all = r.value; });
    QTRY_VERIFY(all.has_value());
    QCOMPARE(all->value(u"ravosk.token"_s), u"秘密"_s);

    bool removed = false;
    storage.remove(u"ravosk.token"_s, &ctx, [&](const auto &r) { removed = r.ok; });
    QTRY_VERIFY(removed);
    // The removal reached the handler, so the in-memory store is empty again.
    QVERIFY(store.isEmpty());
}

void TestPlatformChannels::secureStorageErrorsReachTheCaller()
{
    Messenger m;
    m.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_SECURE_STORAGE),
                       [](const QString &, const QJsonValue &, const Messenger::Reply &reply) {
                           // Every method fails with the same code and message; both must pass
                           // unchanged into the Result.
                           reply(MethodResult::error(u"storage_failed"_s, u"磁碟已滿"_s));
                       });
    platform::SecureStorage storage(&m);
    QObject ctx;
    std::optional<platform::Result<bool>> out;
    storage.write(u"k"_s, u"v"_s, &ctx, [&](const auto &r) { out = r; });
    QTRY_VERIFY(out.has_value());
    QVERIFY(!out->ok);
    QCOMPARE(out->code, u"storage_failed"_s);
    QCOMPARE(out->message, u"磁碟已滿"_s);
}

void TestPlatformChannels::urlLauncherOnlyOpensWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    // The shared rows from addWebAddressRows, plus an https page that must open.
    testsupport::addWebAddressRows();
    QTest::newRow("account page") << u"https://example.com/account.php"_s << true;
}

void TestPlatformChannels::urlLauncherOnlyOpensWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    Messenger m;
    QStringList launched;
    m.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                       [&](const QString &, const QJsonValue &args, const Messenger::Reply &reply) {
                           // Records every address that reaches the handler; a refused address
                           // never gets here.
                           launched.append(args.toObject().value(u"url"_s).toString());
                           reply(MethodResult::success(true));
                       });
    platform::UrlLauncher launcher(&m);
    QObject ctx;
    std::optional<platform::Result<bool>> out;
    launcher.launch(QUrl(address), &ctx, [&](const auto &r) { out = r; });
    QTRY_VERIFY(out.has_value());
    QCOMPARE(out->ok, opened);
    QCOMPARE(launched.size(), opened ? 1 : 0);
    // A refusal made before the channel call reports the code "refused".
    if (!opened)
        QCOMPARE(out->code, u"refused"_s);
}

void TestPlatformChannels::fileSelectorCancelAndPick()
{
    Messenger m;
    QJsonObject seenArgs;
    m.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_FILE_SELECTOR),
                       [&](const QString &method, const QJsonValue &args, const Messenger::Reply &reply) {
                           // Keeps the arguments of the last call so the forwarded options can be
                           // checked.
                           seenArgs = args.toObject();
                           if (method == "openFile"_L1)
                               return reply(MethodResult::success(QJsonArray{u"/tmp/a.png"_s}));
                           // A success with no value is how a cancelled save dialog answers.
                           reply(MethodResult::success()); // cancelled save
                       });
    platform::FileSelector selector(&m);
    QObject ctx;
    platform::FileDialogOptions options;
    options.title = u"選擇圖片"_s;
    options.typeGroups = {{u"圖片"_s, {u"png"_s, u"jpg"_s}}};

    std::optional<QStringList> picked;
    selector.openFiles(options, &ctx, [&](const auto &r) { picked = r.value; });
    QTRY_VERIFY(picked.has_value());
    QCOMPARE(*picked, QStringList{u"/tmp/a.png"_s});
    // Type groups are forwarded as an array of objects, each with its own extensions array; here
    // one group with two extensions.
    QCOMPARE(seenArgs.value(u"typeGroups"_s).toArray().at(0).toObject().value(u"extensions"_s).toArray().size(), 2);

    std::optional<platform::Result<std::optional<QString>>> saved;
    selector.savePath(options, &ctx, [&](const auto &r) { saved = r; });
    QTRY_VERIFY(saved.has_value());
    QVERIFY(saved->ok);
    // Cancelling is an ok result with no path, not an error.
    QVERIFY(!saved->value.has_value());
}

void TestPlatformChannels::notificationClicksBecomeSignals()
{
    Messenger m;
    platform::DesktopNotifications notifications(&m);
    QSignalSpy clicked(&notifications, &platform::DesktopNotifications::clicked);
    // Sends an onClick event on the notifications channel, as the plug-in would.
    m.sendEvent(QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS), u"onClick"_s,
                QJsonObject{{u"id"_s, 4}, {u"payload"_s, u"handoff:12"_s}});
    QTRY_COMPARE(clicked.size(), 1);
    // The signal carries the event's id and then its payload.
    QCOMPARE(clicked.at(0).at(0).toInt(), 4);
    QCOMPARE(clicked.at(0).at(1).toString(), u"handoff:12"_s);
}

void TestPlatformChannels::withoutEngineCallsFailQuietly()
{
    // No messenger at all: the call must still answer, with ok false and code no_handler, rather
    // than never calling back.
    platform::SecureStorage storage(nullptr);
    QObject ctx;
    std::optional<platform::Result<std::optional<QString>>> out;
    storage.read(u"k"_s, &ctx, [&](const auto &r) { out = r; });
    QTRY_VERIFY(out.has_value());
    QVERIFY(!out->ok);
    QCOMPARE(out->code, u"no_handler"_s);
}

QTEST_MAIN(TestPlatformChannels)
#include "tst_platform_channels.moc"
