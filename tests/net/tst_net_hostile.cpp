// Every server call of the console against a hostile server: a redirect to
// another origin never carries the secret, a deadline frees its connection,
// a trickling Worker cannot stop the background readers, a huge answer is
// dropped early, and both servers' clients judge a broken answer alike.
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/cross_oa_watcher.h"
#include "core/license_api.h"
#include "core/net/http_client.h"
#include "core/net/picture_loader.h"
#include "core/shared_quota.h"
#include "core/worker_api.h"
#include "core/worker_token_cache.h"
#include "core/workspace_controller.h"
#include "hostile_http_server.h"
#include "session_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::CannedHttpServer;
using testsupport::HostileHttpServer;
using Plan = HostileHttpServer::Plan;

namespace {

constexpr int kShortDeadlineMs = 400;

// A signed-in session on a canned account server whose shops' Workers all
// live at one address (the hostile server).
struct Rig {
    // The account server answers the session's own calls (`me`, `workspace`, `worker_token`).
    // Every Worker address it hands out is `workerUrl`.
    CannedHttpServer account;
    // One clock is shared by the session and the token cache. It starts at the real current time,
    // so the token's real-time `expires_at` is about an hour ahead on it too.
    core::TestClock clock{QDateTime::currentDateTime()};
    // The handler reads this through `this` on each request, so it must be set before the server
    // listens. The Rig must not move after `open`.
    QString workerUrl;
    // `session` and `cache` are built only in `open`, once `account.baseUrl()` exists. Being
    // declared last, `cache` is destroyed first, before the session whose auth it borrows.
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<WorkerTokenCache> cache;

    // Returns false if the account server cannot listen, or if the session does not end up signed
    // in with a token.
    bool open(const QString &worker)
    {
        workerUrl = worker;
        account.setHandler([this](const CannedHttpServer::Request &r) {
            const auto json = [](const QJsonObject &o) {
                return CannedHttpServer::Response::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
            };
            // Two deployed, owned shops, "1" and "7", differ only in id and name. Both carry
            // `cf_account_id` "cf1", the account the quota caller asks for.
            const QJsonObject shop{{u"id"_s, u"1"_s},          {u"shop_name"_s, u"晨光"_s},
                                   {u"status"_s, u"deployed"_s}, {u"is_owner"_s, true},
                                   {u"deployed"_s, true},        {u"cf_account_id"_s, u"cf1"_s}};
            QJsonObject other = shop;
            other.insert(u"id"_s, u"7"_s);
            other.insert(u"shop_name"_s, u"夜市"_s);
            if (r.route() == u"me"_s) {
                QJsonObject me = testsupport::meWithoutShops();
                me.insert(u"workspaces"_s, QJsonArray{shop, other});
                me.insert(u"role"_s, u"owner"_s);
                return json(me);
            }
            // Whatever shop is asked for, the answer is shop "1"'s record plus `worker_url`. So
            // every shop's Worker lives at `workerUrl`.
            if (r.route() == u"workspace"_s) {
                QJsonObject ws = shop;
                ws.insert(u"worker_url"_s, workerUrl);
                return json({{u"ok"_s, true}, {u"workspace"_s, ws}, {u"role"_s, u"owner"_s}});
            }
            // The Worker credential is the fixed "worker-secret", valid for 3600 s of wall time.
            if (r.route() == u"worker_token"_s)
                return json({{u"ok"_s, true},
                             {u"token"_s, u"worker-secret"_s},
                             {u"worker_url"_s, workerUrl},
                             {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() + 3600}});
            // Any other route gets a bare success.
            return json({{u"ok"_s, true}});
        });
        if (!account.listen())
            return false;
        session = std::make_unique<testsupport::Session>(account.baseUrl(), &clock);
        // A non-empty text from `start` means it failed. A session without a token also counts as
        // failed.
        if (!session->start(u"session-secret"_s).isEmpty() || !session->auth().token())
            return false;
        cache = std::make_unique<WorkerTokenCache>(&session->auth(), &clock);
        return true;
    }
};

// Whether any request to the server carried a credential.
bool sawSecret(const HostileHttpServer &server)
{
    // Only the `authorization` header counts here. Cookies are checked separately in the picture
    // test.
    for (const auto &r : server.requests()) {
        if (r.headers.contains("authorization"))
            return true;
    }
    return false;
}

// One call of a caller against the rig, waited for; false when it never ended.
// `failed` tells whether it ended without a usable answer.
bool callThrough(const QString &caller, Rig &rig, QObject *context, bool *failed, int deadlineMs = 0)
{
    // Stays empty until the caller's callback runs; then it holds true when the call ended without
    // a usable answer.
    std::optional<bool> outcome;
    // Owns whatever caller was built. Declared after `outcome`, so it is deleted before `outcome`
    // goes away.
    std::unique_ptr<QObject> keep;
    if (caller == "account client"_L1) {
        // The account client is pointed at the Worker address, so its calls reach the server under
        // test.
        auto *api = new LicenseApi(rig.workerUrl, rig.session->auth().net());
        keep.reset(api);
        // A `deadlineMs` of 0 leaves each caller's own default deadline in place.
        if (deadlineMs)
            api->setTimeoutMs(deadlineMs);
        api->request(u"session-secret"_s, u"members"_s, {}, context,
                     [&](const ApiResult<QJsonObject> &r) { outcome = !r.ok(); });
    } else if (caller == "worker api"_L1) {
        // Worker calls for shop "7". The first one fetches the credential from the account server
        // through the cache.
        auto *api = new WorkerApi(rig.cache.get(), u"7"_s);
        keep.reset(api);
        WorkerApi::GetOptions options;
        if (deadlineMs)
            options.timeoutMs = deadlineMs;
        api->get(u"/v1/settings"_s, options, context, [&](const ApiResult<QJsonObject> &r) { outcome = !r.ok(); });
    } else if (caller == "status read"_L1) {
        WorkspaceController::Options options;
        if (deadlineMs)
            options.statusTimeoutMs = deadlineMs;
        auto *controller = new WorkspaceController(&rig.session->auth(), options);
        keep.reset(controller);
        // `changed` can fire before any cloud reading exists, so the outcome is set only once
        // `cloud()` is present.
        QObject::connect(controller, &WorkspaceController::changed, context, [&, controller] {
            if (controller->cloud())
                outcome = !controller->cloud()->ok;
        });
        controller->load();
    } else if (caller == "watcher"_L1) {
        CrossOaWatcher::Options options;
        if (deadlineMs)
            options.statusTimeoutMs = deadlineMs;
        auto *watcher = new CrossOaWatcher(&rig.session->auth(), options);
        keep.reset(watcher);
        // A first good reading gives the shops an activity that can fail.
        watcher->seed(u"7"_s, models::CloudStatus::fromJson({{u"ok"_s, true}}));
        // A missing activity counts as failed, as does one that carries an error.
        watcher->pollNow([&, watcher] {
            const OaActivity *a = watcher->activityOf(u"7"_s);
            outcome = !a || a->error;
        });
    } else if (caller == "quota"_L1) {
        // The account-id source always yields "cf1", matching both shops.
        auto *quota = new SharedQuotaController(&rig.session->auth(), [] { return std::optional<QString>(u"cf1"_s); },
                                                rig.cache.get());
        keep.reset(quota);
        if (deadlineMs)
            quota->setTimeoutMs(deadlineMs);
        QObject::connect(quota, &SharedQuotaController::changed, context, [&, quota] {
            const auto &parts = quota->parts();
            // A usable answer needs a non-empty part list whose first part has `used`.
            outcome = !parts || parts->isEmpty() || !parts->first().used;
        });
        quota->refresh();
    }
    // Spins the event loop for up to 15 s. `*failed` is written only when the call ended.
    const bool ended = QTest::qWaitFor([&] { return outcome.has_value(); }, 15000);
    if (ended)
        *failed = *outcome;
    return ended;
}

// The five caller names, used both as row names and as the keys `callThrough` switches on.
const QStringList kCallers{u"account client"_s, u"worker api"_s, u"status read"_s, u"watcher"_s, u"quota"_s};

} // namespace

class TestNetHostile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirectToAnotherOrigin_data();
    void redirectToAnotherOrigin();
    void redirectWithinTheOrigin();
    void deadlineFreesTheConnection_data();
    void deadlineFreesTheConnection();
    void tricklingWorkerNeverStopsTheReaders_data();
    void tricklingWorkerNeverStopsTheReaders();
    void hugeReplyIsDropped_data();
    void hugeReplyIsDropped();
    void brokenAnswerJudgedAlike_data();
    void brokenAnswerJudgedAlike();
    void picturesLoadedOnceAndCapped();
};

void TestNetHostile::redirectToAnotherOrigin_data()
{
    QTest::addColumn<QString>("caller");
    for (const QString &caller : kCallers)
        QTest::newRow(qPrintable(caller)) << caller;
}

// The hostile server redirects every request to "/stolen" on a second server.
void TestNetHostile::redirectToAnotherOrigin()
{
    QFETCH(QString, caller);
    HostileHttpServer elsewhere;
    HostileHttpServer hostile;
    QVERIFY(elsewhere.listen());
    QVERIFY(hostile.listen());
    // This answer would satisfy every caller's success check, including quota's `used`. A failed
    // outcome therefore shows no caller took the redirect's target as its answer.
    elsewhere.always(Plan::answer(200, R"({"ok":true,"used_neurons_est":1})"));
    hostile.always(Plan::redirect((elsewhere.baseUrl() + u"/stolen"_s).toUtf8()));
    Rig rig;
    QVERIFY(rig.open(hostile.baseUrl()));

    bool failed = false;
    QVERIFY(callThrough(caller, rig, this, &failed));
    // Without a request to the hostile server, the secret check below would prove nothing.
    QVERIFY(!hostile.requests().isEmpty());
    QVERIFY2(!sawSecret(elsewhere), "the secret followed the redirect to another origin");
    QVERIFY(failed);
}

void TestNetHostile::redirectWithinTheOrigin()
{
    // A redirect inside the Worker's own origin is still followed.
    HostileHttpServer worker;
    QVERIFY(worker.listen());
    worker.setHandler([](const HostileHttpServer::Request &r) {
        // Any target starting with "/moved" answers; everything else is sent there by a relative
        // redirect, so the redirect stays on the same origin.
        if (r.target.startsWith("/moved"))
            return Plan::answer(200, R"({"ok":true,"here":1})");
        return Plan::redirect("/moved");
    });
    Rig rig;
    QVERIFY(rig.open(worker.baseUrl()));
    WorkerApi api(rig.cache.get(), u"7"_s);
    std::optional<ApiResult<QJsonObject>> out;
    // Uses the overload without `GetOptions`, so the default deadline applies.
    api.get(u"/v1/settings"_s, this, [&](const ApiResult<QJsonObject> &r) { out = r; });
    QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 10000);
    QVERIFY2(out->ok(), qPrintable(out->errorText()));
    QCOMPARE(out->value().value(u"here"_s).toInt(), 1);
    // The last request is the followed one to "/moved". It still carries the Worker bearer token.
    QCOMPARE(worker.requests().last().headers.value("authorization"), "Bearer worker-secret"_ba);
}

void TestNetHostile::deadlineFreesTheConnection_data()
{
    QTest::addColumn<QString>("caller");
    QTest::newRow("account client") << u"account client"_s;
    QTest::newRow("worker api") << u"worker api"_s;
}

void TestNetHostile::deadlineFreesTheConnection()
{
    // Six answers at one byte a second fill the per-host pool; once their
    // deadlines pass, the next call must still get through.
    QFETCH(QString, caller);
    HostileHttpServer hostile;
    QVERIFY(hostile.listen());
    // One byte every 1000 ms, against a 400 ms deadline.
    Plan trickle = Plan::trickle(1000);
    // The body is 18 + 60 + 2 = 80 bytes, so an uncut answer would take about 80 s.
    trickle.body = QByteArray(R"({"ok":true,"pad":")") + QByteArray(60, 'x') + R"("})";
    hostile.always(trickle);
    Rig rig;
    QVERIFY(rig.open(hostile.baseUrl()));

    // An account client aimed at the hostile server, with the short deadline.
    auto account = std::make_unique<LicenseApi>(hostile.baseUrl(), rig.session->auth().net());
    account->setTimeoutMs(kShortDeadlineMs);
    auto worker = std::make_unique<WorkerApi>(rig.cache.get(), u"7"_s);
    // The credential first, so the worker's calls all go to the Worker at once.
    QVERIFY(!rig.cache->cached(u"7"_s));
    bool credentialIn = false;
    // The credential itself is ignored; only its arrival matters.
    rig.cache->get(u"7"_s, this, [&](const auto &) { credentialIn = true; });
    QTRY_VERIFY(credentialIn);

    int timedOut = 0;
    int finished = 0;
    // Starts one call of the chosen caller with the short deadline and reports whether it
    // succeeded.
    const auto fire = [&](std::function<void(bool)> done) {
        if (caller == "account client"_L1) {
            account->request(u"session-secret"_s, u"members"_s, {}, this,
                             [done](const ApiResult<QJsonObject> &r) { done(r.ok()); });
        } else {
            worker->get(u"/v1/settings"_s, WorkerApi::GetOptions{{}, kShortDeadlineMs}, this,
                        [done](const ApiResult<QJsonObject> &r) { done(r.ok()); });
        }
    };
    for (int i = 0; i < 6; ++i)
        fire([&](bool ok) {
            timedOut += ok ? 0 : 1;
            ++finished;
        });
    // All six must end within 10 s, which only their 400 ms deadlines can bring about.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 6, 10000);
    QCOMPARE(timedOut, 6);

    // The seventh call gets an answer at once, so it succeeds only if the earlier exchanges left a
    // connection free.
    hostile.always(Plan::answer(200, R"({"ok":true})"));
    std::optional<bool> next;
    fire([&](bool ok) { next = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(next.has_value(), 10000);
    QVERIFY2(*next, "a call after the trickling ones did not get through");
    // The aborted exchanges gave their connections back.
    QTRY_COMPARE_WITH_TIMEOUT(hostile.openConnections(), 0, 5000);
}

void TestNetHostile::tricklingWorkerNeverStopsTheReaders_data()
{
    QTest::addColumn<QString>("caller");
    QTest::newRow("watcher") << u"watcher"_s;
    QTest::newRow("quota") << u"quota"_s;
}

void TestNetHostile::tricklingWorkerNeverStopsTheReaders()
{
    // Each byte comes sooner than the deadline, so only a deadline over the
    // whole exchange ends the reading and clears the flag.
    QFETCH(QString, caller);
    HostileHttpServer hostile;
    QVERIFY(hostile.listen());
    // One byte every 100 ms, which is under the 400 ms deadline. The body is 18 + 400 + 2 = 420
    // bytes, about 42 s in all. That is past `callThrough`'s 15 s wait, so only a whole-exchange
    // deadline lets the call end.
    Plan trickle = Plan::trickle(100);
    trickle.body = QByteArray(R"({"ok":true,"pad":")") + QByteArray(400, 'x') + R"("})";
    hostile.always(trickle);
    Rig rig;
    QVERIFY(rig.open(hostile.baseUrl()));

    bool failed = false;
    QVERIFY2(callThrough(caller, rig, this, &failed, kShortDeadlineMs), "the reading never ended");
    QVERIFY(failed);
}

void TestNetHostile::hugeReplyIsDropped_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("announced");
    // Ten rows: each caller once with a Content-Length and once without.
    for (const QString &caller : kCallers) {
        QTest::addRow("%s, length announced", qPrintable(caller)) << caller << true;
        QTest::addRow("%s, no length", qPrintable(caller)) << caller << false;
    }
}

void TestNetHostile::hugeReplyIsDropped()
{
    QFETCH(QString, caller);
    QFETCH(bool, announced);
    HostileHttpServer hostile;
    QVERIFY(hostile.listen());
    // A 1 GiB body (1 << 30), with its length announced or not as the row says.
    hostile.always(Plan::huge(qint64(1) << 30, announced));
    Rig rig;
    QVERIFY(rig.open(hostile.baseUrl()));

    bool failed = false;
    QVERIFY(callThrough(caller, rig, this, &failed));
    QVERIFY(failed);
    // Dropped as soon as it passed the cap, not read to the end.
    QVERIFY2(hostile.bytesSent() < (qint64(64) << 20), qPrintable(QString::number(hostile.bytesSent())));
}

void TestNetHostile::brokenAnswerJudgedAlike_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");  // the NetworkException's text

    // The account client's and the Worker client's messages for an answer that breaks off, used by
    // the "cut short" rows.
    const QString accountDown = u"無法連線到授權伺服器，請檢查網路"_s;
    const QString workerDown = u"無法連線到雲端客服，請檢查網路"_s;
    QTest::newRow("account client, cut short") << u"account client"_s << u"truncated"_s << accountDown;
    QTest::newRow("worker api, cut short") << u"worker api"_s << u"truncated"_s << workerDown;
    // A success too big to read was still carried out: no "unavailable (200)".
    QTest::newRow("account client, huge") << u"account client"_s << u"huge"_s << u"授權伺服器已處理，但回應太大，無法讀取結果"_s;
    QTest::newRow("worker api, huge") << u"worker api"_s << u"huge"_s << u"雲端客服已處理，但回應太大，無法讀取結果"_s;
    // At status 502 the expected text carries the status rather than the too-big wording.
    QTest::newRow("account client, huge at 502") << u"account client"_s << u"huge 502"_s << u"授權伺服器暫時無法使用（502）"_s;
    QTest::newRow("worker api, huge at 502") << u"worker api"_s << u"huge 502"_s << u"雲端客服暫時無法使用（502）"_s;
}

void TestNetHostile::brokenAnswerJudgedAlike()
{
    // An answer that breaks off, or that never ends, is no answer from
    // either server: a transport failure, not a refusal.
    QFETCH(QString, caller);
    QFETCH(QString, answer);
    HostileHttpServer hostile;
    QVERIFY(hostile.listen());
    // "truncated" breaks the answer off. Both huge rows announce a 1 GiB length, and only "huge
    // 502" changes the status.
    if (answer == "truncated"_L1) {
        hostile.always(Plan::truncated());
    } else {
        Plan huge = Plan::huge(qint64(1) << 30, true);
        if (answer == "huge 502"_L1)
            huge.status = 502;
        hostile.always(huge);
    }
    Rig rig;
    QVERIFY(rig.open(hostile.baseUrl()));

    std::optional<ApiResult<QJsonObject>> out;
    // Both clients are built, but only the row's caller sends anything.
    LicenseApi account(hostile.baseUrl(), rig.session->auth().net());
    WorkerApi worker(rig.cache.get(), u"7"_s);
    if (caller == "account client"_L1)
        account.request(u"session-secret"_s, u"members"_s, {}, this, [&](const auto &r) { out = r; });
    else
        worker.get(u"/v1/settings"_s, this, [&](const auto &r) { out = r; });
    QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 10000);
    // Any other kind of error fails here, with its text printed.
    QVERIFY2(out->networkException(), qPrintable(out->errorText()));
    // Compared with the row's "message" column.
    QTEST(out->networkException()->message, "message");
}

void TestNetHostile::picturesLoadedOnceAndCapped()
{
    // A 300×200 red PNG, served for every path except "/huge.png".
    QImage red(300, 200, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    HostileHttpServer pictures;
    QVERIFY(pictures.listen());
    // The handler captures `png` by reference. `png` outlives the server, which is declared after
    // it.
    pictures.setHandler([&](const HostileHttpServer::Request &r) {
        if (r.target == "/huge.png")
            return Plan::huge(qint64(1) << 30, false);
        return Plan::answer(200, png);
    });

    net::PictureLoader loader;
    const QString url = pictures.baseUrl() + u"/a.png"_s;
    QImage first, second;
    // Nothing is cached yet, so both gets return null and wait for callbacks. The request count
    // below shows the two gets for one address shared one fetch.
    QVERIFY(loader.get(url, net::kAvatarCap, this, [&](const QImage &i) { first = i; }).isNull());
    QVERIFY(loader.get(url, net::kAvatarCap, this, [&](const QImage &i) { second = i; }).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!first.isNull() && !second.isNull(), 10000);
    // Larger pictures are kept at most 256 on the longer side.
    QCOMPARE(first.size(), QSize(256, 170));
    QCOMPARE(first.pixelColor(10, 10), QColor(Qt::red));
    // From memory the next time: one request and one decoding in all.
    QVERIFY(!loader.get(url, net::kAvatarCap, this, {}).isNull());
    // One request across all three gets.
    QCOMPARE(pictures.requests().size(), 1);
    QCOMPARE(loader.decodedCount(), 1);

    // Past the cap, or not a web address: no picture, and nothing sent.
    const QString huge = pictures.baseUrl() + u"/huge.png"_s;
    bool called = false;
    // With no length announced, the loader can only stop the body once it passes the account
    // picture cap. It never calls back.
    loader.get(huge, net::kAccountPictureCap, this, [&](const QImage &) { called = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loader.failed(huge), 10000);
    QVERIFY(!called);
    // Dropped well before the 1 GiB end, under 64 MiB sent.
    QVERIFY(pictures.bytesSent() < (qint64(64) << 20));
    // A non-web address is refused at once: null, and already failed without waiting.
    QVERIFY(loader.get(u"file:///etc/passwd"_s, net::kAvatarCap, this, [&](const QImage &) { called = true; }).isNull());
    QVERIFY(loader.failed(u"file:///etc/passwd"_s));
    // Only "/a.png" and "/huge.png" reached the server.
    QCOMPARE(pictures.requests().size(), 2);
    // No credential of any kind goes with a picture.
    for (const auto &r : pictures.requests())
        QVERIFY(!r.headers.contains("authorization") && !r.headers.contains("cookie"));
}

// Runs with a core application only; the test decodes and scales images without a GUI.
QTEST_GUILESS_MAIN(TestNetHostile)
#include "tst_net_hostile.moc"
