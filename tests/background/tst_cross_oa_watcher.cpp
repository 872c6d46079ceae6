// The watcher of the user's other shops: counts, baselines, badges and the
// texts of its notifications, polling the other shops' Workers over HTTP, the
// schedule with foreground pauses, clicks that switch shops; and the Worker
// credentials it reads them with (single flight, remembered refusals).
#include "background_fixture.h"
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/cross_oa_watcher.h"
#include "core/native_notifications.h"
#include "core/worker_token_cache.h"
#include "models/cloud_status.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using core::CrossOaWatcher;
using core::OaCounts;
using testsupport::CannedHttpServer;

namespace {

// owner@example.com's deployed shops on a fresh stand-in: the salon and the nail studio.
const QString kShown = u"1"_s;
const QString kOther = u"5"_s;

// Parses a JSON literal from a test; malformed text or a top level that is not an object gives an
// empty object. A typo in a literal therefore reads as all-zero counts instead of failing.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestCrossOaWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void counts_data();
    void counts();
    void notificationTexts_data();
    void notificationTexts();
    void parseType_data();
    void parseType();
    void baselinesAndBadges();
    void seedStartsFromWhatWasSeen();
    void targets();
    void pollsOtherShopsOverHttp();
    void clicksSwitchShops();

    void credentialsSingleFlight();
    void credentialExpiry();
    void refusalsRemembered_data();
    void refusalsRemembered();

private:
    using Rig = testsupport::WatcherRig<CrossOaWatcher>;
    // Builds a rig whose watcher reads shops through the given session's auth, and times itself
    // and shows notifications through the rig's own clock and fake plug-in.
    std::unique_ptr<Rig> makeRig(core::AuthController &auth);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
};

void TestCrossOaWatcher::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start and signIn return an error text, so comparing with an empty QString both checks for
    // success and prints the message when it fails.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    // Makes the salon the shown shop. The watcher excludes the shown shop from everything it
    // tracks.
    QCOMPARE(m_session->select(kShown), QString());
}

void TestCrossOaWatcher::init()
{
    // The salon is the shop shown, also after a test that switched failed half-way.
    if (m_session->auth().workspaceId() != kShown)
        QCOMPARE(m_session->select(kShown), QString());
}

void TestCrossOaWatcher::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
}

std::unique_ptr<TestCrossOaWatcher::Rig> TestCrossOaWatcher::makeRig(core::AuthController &auth)
{
    // Rig declares the watcher last, so it is destroyed first, before the clock, messenger and
    // notification bridge it was given pointers to.
    auto rig = std::make_unique<Rig>();
    rig->watcher = std::make_unique<CrossOaWatcher>(
        &auth, CrossOaWatcher::Options{&rig->native, &rig->clock, 15000});
    return rig;
}

void TestCrossOaWatcher::counts_data()
{
    // The expected counts are what OaCounts::fromStatus should make of each raw status body.
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<qint64>("manual");
    QTest::addColumn<qint64>("pending");
    // The nested inbox.unread of 4 wins over the top-level unread of 9.
    QTest::newRow("inbox") << QByteArray(R"({"unread":9,"inbox":{"unread":4,"manual_open":2},"bookings_pending":3})")
                           << qint64(4) << qint64(2) << qint64(3);
    // A null inbox.unread falls back to the top-level 9. Missing manual_open and bookings_pending
    // read as 0.
    QTest::newRow("inbox unread null") << QByteArray(R"({"unread":9,"inbox":{"unread":null}})") << qint64(9)
                                       << qint64(0) << qint64(0);
    // With inbox not an object, the top-level text "7" is read as a number. The text "x" reads as
    // 0.
    QTest::newRow("inbox not an object") << QByteArray(R"({"unread":"7","inbox":[1],"bookings_pending":"x"})")
                                         << qint64(7) << qint64(0) << qint64(0);
    // Fractions are cut toward zero (2.9 → 2, -1.5 → -1), so a negative count survives. The padded
    // text " 5 " reads as 5.
    QTest::newRow("fractions and texts")
        << QByteArray(R"({"inbox":{"unread":2.9,"manual_open":" 5 "},"bookings_pending":-1.5})") << qint64(2)
        << qint64(5) << qint64(-1);
    QTest::newRow("empty") << QByteArray("{}") << qint64(0) << qint64(0) << qint64(0);
}

void TestCrossOaWatcher::counts()
{
    QFETCH(QByteArray, status);
    // fromStatus gets an object here, so any body that does not parse arrives as {}.
    const OaCounts c = OaCounts::fromStatus(QJsonDocument::fromJson(status).object());
    QTEST(c.unread, "unread");
    QTEST(c.manual, "manual");
    QTEST(c.pending, "pending");
}

void TestCrossOaWatcher::notificationTexts_data()
{
    // kind "booking" picks the booking texts and any other kind picks the hand-off texts. A rise
    // of 1 gets a text without the number, while a larger rise includes it; the total always
    // appears.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("rise");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("one booking") << u"booking"_s << qint64(1) << qint64(1) << u"【沐光】新預約"_s
                                 << u"有新的預約等待確認（共 1 筆待確認）"_s;
    QTest::newRow("three bookings") << u"booking"_s << qint64(3) << qint64(5) << u"【沐光】新預約"_s
                                    << u"有 3 筆新的預約等待確認（共 5 筆待確認）"_s;
    QTest::newRow("one hand-off") << u"handoff"_s << qint64(1) << qint64(4) << u"【沐光】顧客要找真人客服"_s
                                  << u"有顧客等待人工回覆（共 4 則待人工）"_s;
    QTest::newRow("two hand-offs, other kind") << u"chat"_s << qint64(2) << qint64(2)
                                               << u"【沐光】顧客要找真人客服"_s
                                               << u"有 2 位顧客等待人工回覆（共 2 則待人工）"_s;
}

void TestCrossOaWatcher::notificationTexts()
{
    QFETCH(QString, kind);
    QFETCH(qint64, rise);
    QFETCH(qint64, total);
    // The arguments are the notification id, the shop id, the kind, the rise, the total and the
    // shop name. The name shows in the title's brackets.
    const core::AppNotification n = CrossOaWatcher::buildNotification(900000001, u"5"_s, kind, rise, total, u"沐光"_s);
    QTEST(n.title, "title");
    QTEST(n.body, "body");
    // The type string is "oa:<shop>:<kind>", the form parseType reads back when a notification is
    // clicked.
    QCOMPARE(n.type, u"oa:5:"_s + kind);
    // No feed record lies behind these notifications, so refId stays 0 and createdAt stays unset.
    QCOMPARE(n.refId, 0);
    QVERIFY(!n.createdAt);
}

void TestCrossOaWatcher::parseType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("workspace");  // empty: none
    QTest::addColumn<QString>("kind");
    // Every accepted type maps to one of two routes: bookings.list for "booking", inbox.all for
    // anything else.
    QTest::addColumn<QString>("route");      // the page a click opens
    QTest::newRow("plain") << u"oa:5:booking"_s << u"5"_s << u"booking"_s << u"bookings.list"_s;
    // The split is at the last colon, so a shop id may contain colons but a kind may not.
    QTest::newRow("id with a colon") << u"oa:a:b:booking"_s << u"a:b"_s << u"booking"_s << u"bookings.list"_s;
    QTest::newRow("hand-off") << u"oa:5:handoff"_s << u"5"_s << u"handoff"_s << u"inbox.all"_s;
    QTest::newRow("any other kind") << u"oa:5:chat"_s << u"5"_s << u"chat"_s << u"inbox.all"_s;
    // An empty shop id is rejected, so the workspace column is empty for this row.
    QTest::newRow("no id") << u"oa::booking"_s << QString() << QString() << QString();
    QTest::newRow("no kind separator") << u"oa:5"_s << QString() << QString() << QString();
    // Types without the "oa:" prefix are rejected.
    QTest::newRow("feed type") << u"handoff"_s << QString() << QString() << QString();
}

void TestCrossOaWatcher::parseType()
{
    QFETCH(QString, type);
    QFETCH(QString, workspace);
    QFETCH(QString, kind);
    QFETCH(QString, route);
    const auto parts = CrossOaWatcher::parseType(type);
    // An empty expected workspace means parseType must return no value.
    QCOMPARE(parts.has_value(), !workspace.isEmpty());
    if (parts) {
        QCOMPARE(parts->first, workspace);
        QCOMPARE(parts->second, kind);
        QCOMPARE(CrossOaWatcher::routeFor(parts->second), route);
    }
}

void TestCrossOaWatcher::baselinesAndBadges()
{
    auto rig = makeRig(m_session->auth());
    CrossOaWatcher &w = *rig->watcher;
    QSignalSpy changed(&w, &CrossOaWatcher::changed);

    // First reading: a baseline, nothing new.
    core::OaDiff d = w.applyStatus(kOther, json(R"({"inbox":{"unread":5},"line_bot":{"display_name":" 沐光 "}})"));
    QVERIFY(!d.any());
    QCOMPARE(w.badgeOf(kOther), 0);
    QCOMPARE(w.nameOf(kOther), u"沐光"_s);
    // Notifications reach the fake plug-in asynchronously through the messenger. The short wait
    // lets any stray one arrive before the emptiness check.
    QTest::qWait(30);
    QVERIFY(rig->plugin.shown.isEmpty());

    // One more unread: a badge of unread + pending, a pulse, no notification.
    d = w.applyStatus(kOther, json(R"({"inbox":{"unread":6},"bookings_pending":0})"));
    QCOMPARE(d.unread, 1);
    QCOMPARE(w.badgeOf(kOther), 6);
    QCOMPARE(w.pulseOf(kOther), 1);
    QTest::qWait(30);
    QVERIFY(rig->plugin.shown.isEmpty());

    // Bookings 0 → 2 → 5.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":6},"bookings_pending":2})"));
    w.applyStatus(kOther, json(R"({"inbox":{"unread":6},"bookings_pending":5})"));
    QTRY_COMPARE(rig->plugin.shown.size(), 2);
    QCOMPARE(rig->plugin.shown.at(1).value(u"title"_s).toString(), u"【沐光】新預約"_s);
    QCOMPARE(rig->plugin.shown.at(1).value(u"body"_s).toString(), u"有 3 筆新的預約等待確認（共 5 筆待確認）"_s);
    // The badge is 11, that is 6 unread + 5 pending.
    QCOMPARE(w.badgeOf(kOther), 11);
    // The pulse counts readings that rose (1 + 1 + 1 = 3), not the sizes of the rises (which would
    // give 6).
    QCOMPARE(w.pulseOf(kOther), 3);
    const QJsonObject payload = rig->plugin.payloadOf(1);
    QCOMPARE(payload.value(u"type"_s).toString(), u"oa:5:booking"_s);
    const qint64 id = qint64(payload.value(u"id"_s).toDouble());
    // Each notification gets its own id in the nine-digit range starting at 900,000,000.
    QVERIFY(id >= 900'000'000 && id <= 999'999'999);
    QVERIFY(qint64(rig->plugin.payloadOf(0).value(u"id"_s).toDouble()) != id);

    // Bookings and hand-offs together: the booking first.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":6,"manual_open":1},"bookings_pending":6})"));
    QTRY_COMPARE(rig->plugin.shown.size(), 4);
    QCOMPARE(rig->plugin.payloadOf(2).value(u"type"_s).toString(), u"oa:5:booking"_s);
    QCOMPARE(rig->plugin.payloadOf(3).value(u"type"_s).toString(), u"oa:5:handoff"_s);
    QCOMPARE(rig->plugin.shown.at(3).value(u"body"_s).toString(), u"有顧客等待人工回覆（共 1 則待人工）"_s);

    // Falling below the baseline lowers it; a rise in hand-offs alone still marks the shop.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":0,"manual_open":0},"bookings_pending":0})"));
    QCOMPARE(w.badgeOf(kOther), 0);
    QCOMPARE(w.otherTotal(), 0);
    // Hand-offs 0 → 2 with zero unread and pending still give a badge of 1. otherTotal follows
    // because this is the only other shop.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":0,"manual_open":2},"bookings_pending":0})"));
    QCOMPARE(w.badgeOf(kOther), 1);
    QCOMPARE(w.otherTotal(), 1);
    // Only one other shop has activity, so the pulse total equals its pulse.
    QCOMPARE(w.pulseTotal(), w.pulseOf(kOther));

    // The shown shop carries nothing.
    const int before = changed.count();
    // Readings for the shown shop are dropped: no diff, no stored activity, no changed signal.
    QVERIFY(!w.applyStatus(kShown, json(R"({"inbox":{"unread":50}})")).any());
    QVERIFY(!w.activityOf(kShown));
    QCOMPARE(changed.count(), before);

    // An unchanged reading tells no one.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":0,"manual_open":2},"bookings_pending":0})"));
    QCOMPARE(changed.count(), before);
}

void TestCrossOaWatcher::seedStartsFromWhatWasSeen()
{
    auto rig = makeRig(m_session->auth());
    CrossOaWatcher &w = *rig->watcher;
    QString error;
    auto status = models::CloudStatus::fromJson(
        json(R"({"version":"0.13.1","inbox":{"unread":4,"manual_open":1},"bookings_pending":1,
                 "line_bot":{"display_name":"沐光美甲","picture_url":"https://example.com/p.png"}})"),
        &error);
    QVERIFY2(status, qPrintable(error));
    // seed turns a status the app already fetched into the baseline, so counts already seen never
    // notify.
    w.seed(kOther, status);
    QVERIFY(w.activityOf(kOther));
    // The fields are in the order unread, manual, pending: 4 unread, 1 hand-off and 1 pending
    // booking.
    QVERIFY(w.activityOf(kOther)->baseline == (OaCounts{4, 1, 1}));
    QCOMPARE(w.activityOf(kOther)->pictureUrl.value_or(QString()), u"https://example.com/p.png"_s);
    QCOMPARE(w.nameOf(kOther), u"沐光美甲"_s);
    QCOMPARE(w.badgeOf(kOther), 0);
    w.applyStatus(kOther, json(R"({"inbox":{"unread":5,"manual_open":1},"bookings_pending":1})"));
    // Unread 4 → 5 gives a badge of 5 unread + 1 pending = 6, with no notification.
    QCOMPARE(w.badgeOf(kOther), 6);
    QTest::qWait(30);
    QVERIFY(rig->plugin.shown.isEmpty());

    // Not for the shown shop, nor a status that could not be read.
    w.seed(kShown, status);
    QVERIFY(!w.activityOf(kShown));
    w.seed(u"3"_s, models::CloudStatus::failure(u"無法連線"_s));
    QVERIFY(!w.activityOf(u"3"_s));
    w.seed(u"3"_s, std::nullopt);
    QVERIFY(!w.activityOf(u"3"_s));
}

void TestCrossOaWatcher::targets()
{
    auto rig = makeRig(m_session->auth());
    // The shown salon is left out, and so is the draft café.
    QCOMPARE(rig->watcher->targets(), QStringList{kOther});
}

void TestCrossOaWatcher::pollsOtherShopsOverHttp()
{
    // The other shop's Worker as seeded: no stored counts, no failure switch;
    // put back also when a check below fails.
    const auto reset = [this] {
        // Deletes the Worker's stored counts and failure switch for kOther, so every run starts
        // from the seeded state.
        return m_standin->sql(u"DELETE FROM kv WHERE workspace_id = "_s + kOther
                              + u" AND name IN ('status', 'switches')"_s);
    };
    QVERIFY(reset());
    // The guard also resets the rows when a failing check returns from the test early.
    const auto restore = qScopeGuard([&] { reset(); });
    auto rig = makeRig(m_session->auth());
    CrossOaWatcher &w = *rig->watcher;
    w.start();
    // After start, the first poll is due at 3,000 ms on the test clock. After a finished poll, the
    // next is due at 30,000 ms.
    QCOMPARE(rig->clock.nextDueMs(), qint64(3'000));
    // Firing the timer starts the poll at once. The HTTP replies arrive later, so the test waits
    // for polling() to turn false.
    QVERIFY(rig->clock.advanceToNext());
    QVERIFY(w.polling());
    QTRY_VERIFY_WITH_TIMEOUT(!w.polling(), 20000);
    QCOMPARE(rig->clock.nextDueMs(), qint64(30'000));
    QVERIFY(w.activityOf(kOther));
    QCOMPARE(w.nameOf(kOther), u"沐光美甲工作室"_s);
    QCOMPARE(w.badgeOf(kOther), 0);

    // The shop's counts rise between two readings.
    const auto credential = w.tokens()->cached(kOther);
    QVERIFY(credential);
    QCOMPARE(testsupport::bearerPost(credential->workerUrl + u"/v1/test/status"_s, credential->token,
                                     json(R"({"inbox":{"unread":5,"manual_open":0},"bookings_pending":3})")),
             200);
    QVERIFY(rig->clock.advanceToNext());
    QTRY_VERIFY_WITH_TIMEOUT(!w.polling(), 20000);
    // The badge is 5 unread + 3 pending = 8. The body's rise of 2 shows that the first poll had
    // seen 1 pending booking.
    QCOMPARE(w.badgeOf(kOther), 8);
    QTRY_COMPARE(rig->plugin.shown.size(), 1);
    QCOMPARE(rig->plugin.shown.first().value(u"body"_s).toString(), u"有 2 筆新的預約等待確認（共 3 筆待確認）"_s);

    // A Worker that refuses the token: the shop is marked, its badge stays, the token goes.
    QCOMPARE(testsupport::bearerPost(credential->workerUrl + u"/v1/test/switches"_s, credential->token,
                                     json(R"({"status":401})")),
             200);
    QVERIFY(rig->clock.advanceToNext());
    QTRY_VERIFY_WITH_TIMEOUT(!w.polling(), 20000);
    QVERIFY(w.activityOf(kOther)->error);
    QCOMPARE(w.badgeOf(kOther), 8);
    QVERIFY(!w.tokens()->cached(kOther));
    QVERIFY(w.running());

    // The background stops the timer; the foreground polls after a second.
    w.handleApplicationStateChanged(Qt::ApplicationHidden);
    QCOMPARE(rig->clock.pendingTimers(), 0);
    w.handleApplicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(rig->clock.nextDueMs(), qint64(1'000));
    w.stop();
    QCOMPARE(rig->clock.pendingTimers(), 0);

    // The failure switch is cleared with the credential read earlier. The scope guard then deletes
    // the rows as well.
    QCOMPARE(testsupport::bearerPost(credential->workerUrl + u"/v1/test/switches"_s, credential->token,
                                     json(R"({"status":null})")),
             200);
}

void TestCrossOaWatcher::clicksSwitchShops()
{
    auto rig = makeRig(m_session->auth());
    CrossOaWatcher &w = *rig->watcher;
    w.start();
    // Gives kOther stored activity, so the test can check that the switch clears it.
    w.applyStatus(kOther, json(R"({"inbox":{"unread":1}})"));

    // A shop the user does not belong to: nothing.
    w.openFromNotification(u"99"_s, u"booking"_s);
    QVERIFY(!w.takePendingRoute(u"99"_s));
    QCOMPARE(m_session->auth().workspaceId(), kShown);

    // A click on another shop's notification switches there; the route waits for its shell.
    rig->plugin.click(900000001, {{u"id"_s, 900000001}, {u"type"_s, u"oa:5:handoff"_s}});
    QTRY_COMPARE(m_session->auth().workspaceId(), kOther);
    QVERIFY(!w.takePendingRoute(kShown));
    // The route is kept until the new shop's shell asks for it by that shop's id, and it is handed
    // out once. Asking with another id, or asking again, gives nothing.
    QCOMPARE(w.takePendingRoute(kOther), u"inbox.all"_s);
    QVERIFY(!w.takePendingRoute(kOther));
    // The shop now shown carries no activity.
    QVERIFY(!w.activityOf(kOther));
    QCOMPARE(w.otherTotal(), 0);
    QCOMPARE(w.targets(), QStringList{kShown});
    // Switches back so that later tests start from the salon.
    QCOMPARE(m_session->select(kShown), QString());
}

// --- Worker credentials, on a canned account server ---

namespace {

// A canned account server that answers "me" itself and hands every other route to workerToken. The
// clock starts at a fixed instant, so expiry arithmetic is the same on every run.
struct TokenRig {
    CannedHttpServer server;
    core::TestClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000)};
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<core::WorkerTokenCache> cache;
    std::function<CannedHttpServer::Response(const CannedHttpServer::Request &)> workerToken;

    bool open()
    {
        // The handler captures this, so the rig has to stay where it was built.
        server.setHandler([this](const CannedHttpServer::Request &r) {
            if (r.route() == u"me"_s) {
                const QJsonObject doc{
                    {u"ok"_s, true},
                    {u"entitled"_s, true},
                    {u"state"_s, u"active"_s},
                    {u"user"_s, QJsonObject{{u"email"_s, u"owner@example.com"_s}, {u"name"_s, u"林美玲"_s}}},
                    {u"app"_s, QJsonObject{{u"min_version"_s, u"2.0.0"_s}, {u"latest_version_windows"_s, u"2.20.0"_s}}},
                    {u"workspaces"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"shop_name"_s, u"晨光"_s},
                                                             {u"is_owner"_s, true}}}},
                    {u"role"_s, u"owner"_s}};
                return CannedHttpServer::Response::json(200, QJsonDocument(doc).toJson());
            }
            // workerToken must be set before the first Worker-token request. Calling an empty
            // std::function throws.
            return workerToken(r);
        });
        if (!server.listen())
            return false;
        // The session shares the rig's clock, so the cache and the session agree on time.
        session = std::make_unique<testsupport::Session>(server.baseUrl(), &clock);
        if (!session->start(u"session-token"_s).isEmpty() || !session->auth().token())
            return false;
        // The cache is built after the session because it reads the session's auth.
        cache = std::make_unique<core::WorkerTokenCache>(&session->auth(), &clock);
        return true;
    }
    // Counts the requests the server logged on the worker_token route. This is how the tests tell
    // a cache hit from a new request.
    int tokenRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.route() == u"worker_token"_s;
        return n;
    }
    core::ApiResult<core::WorkerCredential> get(const QString &id)
    {
        std::optional<core::ApiResult<core::WorkerCredential>> out;
        cache->get(id, nullptr, [&](const auto &r) { out = r; });
        const bool answered = QTest::qWaitFor([&] { return out.has_value(); }, 20000);
        Q_UNUSED(answered);
        // When nothing answers within 20 s, the result is an error instead of a hang, so the
        // caller's ok() checks fail.
        return out.value_or(core::ApiResult<core::WorkerCredential>(core::OtherError{u"no answer"_s}));
    }
};

CannedHttpServer::Response tokenReply(const QJsonObject &fields)
{
    // ok is forced to true after the given fields are copied, so it overrides any ok the caller
    // passed.
    QJsonObject o = fields;
    o.insert(u"ok"_s, true);
    return CannedHttpServer::Response::json(200, QJsonDocument(o).toJson());
}

} // namespace

void TestCrossOaWatcher::credentialsSingleFlight()
{
    TokenRig rig;
    const qint64 now = rig.clock.now().toSecsSinceEpoch();
    rig.workerToken = [&](const CannedHttpServer::Request &r) {
        // The token echoes the workspace_id query item, which proves the request carried the shop
        // id.
        return tokenReply({{u"token"_s, QString(u"tok-"_s + r.query().queryItemValue(u"workspace_id"_s))},
                           {u"worker_url"_s, u"http://127.0.0.1:9/w/5/"_s},
                           {u"expires_at"_s, now + 3600}});
    };
    QVERIFY(rig.open());
    std::optional<core::ApiResult<core::WorkerCredential>> a, b;
    // Two gets before any reply share one request, and both callbacks receive its result.
    rig.cache->get(u"5"_s, nullptr, [&](const auto &r) { a = r; });
    rig.cache->get(u"5"_s, nullptr, [&](const auto &r) { b = r; });
    QVERIFY(rig.cache->inFlight(u"5"_s));
    QTRY_VERIFY(a && b);
    QCOMPARE(rig.tokenRequests(), 1);
    QVERIFY(a->ok() && b->ok());
    QCOMPARE(a->value().token, u"tok-5"_s);
    QCOMPARE(b->value().token, u"tok-5"_s);
    // The trailing slash of worker_url is removed.
    QCOMPARE(a->value().workerUrl, u"http://127.0.0.1:9/w/5"_s);
    QVERIFY(!rig.cache->inFlight(u"5"_s));

    // Kept: no new request; invalidated: a new one.
    QVERIFY(rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 1);
    // invalidate forgets the kept credential, so the next get asks the server again.
    rig.cache->invalidate(u"5"_s);
    QVERIFY(rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 2);
}

void TestCrossOaWatcher::credentialExpiry()
{
    TokenRig rig;
    std::optional<qint64> expires;
    rig.workerToken = [&](const CannedHttpServer::Request &) {
        QJsonObject o{{u"token"_s, u"tok"_s}, {u"worker_url"_s, u"http://127.0.0.1:9/w/5"_s}};
        if (expires)
            o.insert(u"expires_at"_s, *expires);
        return tokenReply(o);
    };
    QVERIFY(rig.open());
    // No expiry in the reply: valid for 1800 seconds from now.
    auto got = rig.get(u"5"_s);
    QVERIFY(got.ok());
    // A reply without expires_at is taken as valid for 1,800 seconds from the clock's now.
    QCOMPARE(got.value().expiresAt, rig.clock.now().addSecs(1800));

    // 121 seconds left is enough; 120 is not.
    rig.cache->invalidate(u"5"_s);
    // 121 seconds left is more than the required margin, so the credential is kept and the next
    // get sends no request.
    expires = rig.clock.now().toSecsSinceEpoch() + 121;
    QVERIFY(rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 2);
    QVERIFY(rig.cache->cached(u"5"_s));
    QVERIFY(rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 2);
    // One second later only 120 seconds are left: cached() reports nothing and get fetches again,
    // the third request.
    rig.clock.advance(1);
    QVERIFY(!rig.cache->cached(u"5"_s));
    QVERIFY(rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 3);
}

void TestCrossOaWatcher::refusalsRemembered_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");  // the reply; empty "token" means not deployed
    QTest::addColumn<QString>("error");
    // For how many seconds a refusal is answered from memory without asking the server.
    QTest::addColumn<int>("remembered");  // seconds; 0: asked again at once

    // Every 429 is remembered for 900 seconds, whatever its error code.
    QTest::newRow("rate") << 429 << uR"({"ok":false,"error":"rate","message":"稍後"})"_s << u"rate"_s << 900;
    QTest::newRow("other 429") << 429 << uR"({"ok":false,"error":"busy","message":"忙"})"_s << u"busy"_s << 900;
    QTest::newRow("not deployed") << 409 << uR"({"ok":false,"error":"not_deployed","message":"未部署"})"_s
                                  << u"not_deployed"_s << 600;
    // A 200 with an empty token is reported as not_deployed, and remembered like the 409.
    QTest::newRow("empty token") << 200 << uR"({"ok":true,"token":"","worker_url":"http://127.0.0.1:9"})"_s
                                 << u"not_deployed"_s << 600;
    QTest::newRow("forbidden") << 403 << uR"({"ok":false,"error":"forbidden","message":"不行"})"_s << u"forbidden"_s
                               << 600;
    QTest::newRow("outdated") << 409 << uR"({"ok":false,"error":"worker_outdated","message":"舊"})"_s
                              << u"worker_outdated"_s << 600;
    QTest::newRow("no workspace") << 400 << uR"({"ok":false,"error":"no_workspace","message":"無"})"_s
                                  << u"no_workspace"_s << 600;
    // bad_request and server errors are not remembered, so the next get asks again.
    QTest::newRow("bad request") << 400 << uR"({"ok":false,"error":"bad_request","message":"錯"})"_s
                                 << u"bad_request"_s << 0;
    // A 500 carries no expected error code, so the apiException check is skipped.
    QTest::newRow("server error") << 500 << uR"({"ok":false,"error":"db","message":"壞"})"_s << QString() << 0;
}

void TestCrossOaWatcher::refusalsRemembered()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, error);
    QFETCH(int, remembered);
    TokenRig rig;
    rig.workerToken = [&](const CannedHttpServer::Request &) {
        return CannedHttpServer::Response::json(status, body.toUtf8());
    };
    QVERIFY(rig.open());
    auto first = rig.get(u"5"_s);
    QVERIFY(!first.ok());
    if (!error.isEmpty()) {
        QVERIFY(first.apiException());
        QCOMPARE(first.apiException()->error, error);
    }
    QCOMPARE(rig.tokenRequests(), 1);
    auto second = rig.get(u"5"_s);
    QVERIFY(!second.ok());
    // A remembered refusal answers the second get without a request. Otherwise a second request is
    // sent.
    QCOMPARE(rig.tokenRequests(), remembered ? 1 : 2);
    if (!remembered)
        return;
    // The remembered answer repeats the original error code.
    QCOMPARE(second.apiException()->error, error);
    // For "rate": after 899 seconds the refusal still holds; at 900 seconds the server is asked
    // again.
    rig.clock.advance(remembered - 1);
    QVERIFY(!rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 1);
    rig.clock.advance(1);
    QVERIFY(!rig.get(u"5"_s).ok());
    QCOMPARE(rig.tokenRequests(), 2);
}

// Creates the application object and runs the private slots in order. The event loop is what
// qWaitFor and QTRY_* spin.
QTEST_MAIN(TestCrossOaWatcher)
#include "tst_cross_oa_watcher.moc"
