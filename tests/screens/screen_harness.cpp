/*
 * Builds the shared fixtures for the screen tests: JSON helpers that shape canned account-server
 * answers, and a Harness that connects one messenger to the fake secure storage, a fake URL
 * launcher and a canned HTTP server. The session controller is created only by make(), so start(),
 * checkAndWait() and any test that touches auth must call make() first. Replies are looked up by
 * route when each request arrives, so a test can change an answer with serve() between steps and
 * the next request sees it. Every request the server receives is kept, and sent() filters it by
 * route.
 */
#include "screen_harness.h"

#include "widgets/common/open_url.h"

#include <ravosk/plugins.h>

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace screentest {

QByteArray toBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Response ok(const QJsonObject &object)
{
    return Response::json(200, toBytes(object));
}

QJsonObject workspace(const QString &id, const QString &shop, const QString &role, const QString &ownerName)
{
    // is_owner is added only for the role "owner" and owner_name only when one is given, so
    // otherwise these keys are absent rather than false or empty.
    QJsonObject w{{u"id"_s, id}, {u"shop_name"_s, shop}, {u"role"_s, role}};
    if (role == "owner"_L1)
        w.insert(u"is_owner"_s, true);
    if (!ownerName.isEmpty())
        w.insert(u"owner_name"_s, ownerName);
    return w;
}

QJsonObject accountDoc(const QJsonObject &overrides)
{
    QJsonObject doc{
        {u"ok"_s, true},
        {u"entitled"_s, true},
        {u"state"_s, u"active"_s},
        {u"user"_s, QJsonObject{{u"email"_s, kOwnerEmail}, {u"name"_s, u"林美玲"_s}}},
        {u"app"_s, QJsonObject{{u"min_version"_s, u"2.0.0"_s}, {u"latest_version_windows"_s, u"2.20.0"_s}}},
        {u"workspaces"_s, QJsonArray{workspace(u"1"_s, u"晨光咖啡"_s, u"owner"_s)}},
        {u"role"_s, u"owner"_s},
    };
    // Each override replaces a whole top-level key; for example, overriding "app" with only
    // min_version "3.0.0" drops latest_version_windows altogether.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

Harness::Harness()
{
    messenger = std::make_unique<ravosk::Messenger>();
    storage.install(*messenger);
    messenger->setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                                [this](const QString &, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                    // The URL is recorded before the outcome is chosen, so opened
                                    // grows even when browserFails makes the launch report an
                                    // error.
                                    opened.append(args.toObject().value(u"url"_s).toString());
                                    if (browserFails)
                                        return reply(ravosk::MethodResult::error(u"launch_failed"_s, u"no browser"_s));
                                    reply(ravosk::MethodResult::success(true));
                                });
    // Routes URL opening through this harness's messenger; the destructor clears it again so
    // nothing keeps pointing at a destroyed messenger.
    kit::setUrlMessenger(messenger.get());
    // A fixed instant, so any time-derived value the controller computes is the same on every run.
    clock.setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    server = std::make_unique<CannedHttpServer>();
    // A failing QVERIFY here records the failure and leaves the constructor early, skipping the
    // handler and the default logout reply.
    QVERIFY(server->listen());
    server->setHandler([this](const CannedHttpServer::Request &request) {
        // Any route without a served reply gets a 404 with error "no_route" and ok false.
        return replies.value(request.route(), Response::json(404, R"({"ok":false,"error":"no_route","message":"no route"})"));
    });
    // Served by default because logout() sends this request; tests count it with sent("logout").
    serve(u"logout"_s, ok({{u"ok"_s, true}}));
}

Harness::~Harness()
{
    // Destroys the controller explicitly before the URL messenger is cleared, while the messenger
    // and storage it was given still exist.
    auth.reset();
    kit::setUrlMessenger(nullptr);
}

core::AuthController &Harness::make(bool withToken, const QString &accountServer)
{
    if (withToken)
        storage.values.insert(u"ravosk.token"_s, u"session-token"_s);
    core::AuthController::Options options;
    options.accountServer = accountServer.isEmpty() ? server->baseUrl() : accountServer;
    options.clock = &clock;
    // Matches latest_version_windows in accountDoc, and the update notice tests expect this
    // version in their text.
    options.packageVersion = []() -> std::optional<QString> { return u"2.20.0"_s; };
    options.hostName = [] { return u"front-desk"_s; };
    auth = std::make_unique<core::AuthController>(messenger.get(), options);
    return *auth;
}

bool Harness::start()
{
    bool done = false;
    auth->start(auth.get(), [&] { done = true; });
    // qWaitFor keeps the event loop running until the callback has set done, for at most 20
    // seconds, and returns false on timeout.
    return QTest::qWaitFor([&] { return done; }, 20000);
}

bool Harness::checkAndWait()
{
    bool done = false;
    // The first argument is passed as true here, unlike the automatic start; the same 20-second
    // wait applies.
    auth->check(true, auth.get(), [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, 20000);
}

bool Harness::flushMessenger()
{
    // Heap-held, so the reply callback can still write to it if it runs after this function has
    // returned on a timeout.
    auto answered = std::make_shared<bool>(false);
    messenger->invoke(u"ravosk.test.flush"_s, u"flush"_s, QJsonValue(), nullptr,
                      [answered](const ravosk::MethodResult &) { *answered = true; });
    // Returns false when the flush call is not answered within 5 seconds.
    return QTest::qWaitFor([answered] { return *answered; }, 5000);
}

QList<CannedHttpServer::Request> Harness::sent(const QString &route) const
{
    QList<CannedHttpServer::Request> out;
    // Keeps the order in which the server received the requests, so first() and last() mean the
    // earliest and the latest.
    for (const auto &request : server->requests())
        if (request.route() == route)
            out.append(request);
    return out;
}

} // namespace screentest
