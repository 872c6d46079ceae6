#pragma once

// Shared pieces of the background-service tests: a fake desktop-notification
// plug-in that records what would have been shown, a watcher's rig, and a
// Worker call.
#include "core/clock.h"
#include "core/native_notifications.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QJsonObject>
#include <QList>
#include <QTest>

#include <memory>

namespace testsupport {

class FakeNotificationPlugin
{
public:
    explicit FakeNotificationPlugin(ravosk::Messenger &messenger) : m_messenger(messenger)
    {
        messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS),
                                   [this](const QString &method, const QJsonValue &args,
                                          const ravosk::Messenger::Reply &reply) {
                                       if (method == QLatin1StringView("show")) {
                                           shown.append(args.toObject());
                                           return reply(ravosk::MethodResult::success(true));
                                       }
                                       if (method == QLatin1StringView("initialize"))
                                           return reply(ravosk::MethodResult::success(true));
                                       if (method == QLatin1StringView("permission"))
                                           return reply(ravosk::MethodResult::success(QStringLiteral("granted")));
                                       reply(ravosk::MethodResult::error(QStringLiteral("unsupported"), {}));
                                   });
    }

    // The click payload of the n-th shown notification.
    QJsonObject payloadOf(qsizetype n) const
    {
        return QJsonDocument::fromJson(shown.at(n).value(QLatin1StringView("payload")).toString().toUtf8()).object();
    }
    // A click on a notification, as the plug-in reports it.
    void click(qint64 id, const QJsonObject &payload)
    {
        m_messenger.sendEvent(QStringLiteral(RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS), QStringLiteral("onClick"),
                              QJsonObject{{QStringLiteral("id"), id},
                                          {QStringLiteral("payload"),
                                           QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}});
    }

    QList<QJsonObject> shown;

private:
    ravosk::Messenger &m_messenger;
};

// A watcher of type W on its own test clock, showing notifications through
// the fake plug-in.
template <typename W>
struct WatcherRig {
    core::TestClock clock;
    ravosk::Messenger messenger;
    FakeNotificationPlugin plugin{messenger};
    core::NativeNotifications native{&messenger};
    std::unique_ptr<W> watcher;
};

// POST to the shop's Worker and wait; the reply object, or none on failure.
inline std::optional<QJsonObject> workerPost(core::WorkerApi &api, const QString &path, const QJsonObject &body)
{
    std::optional<core::ApiResult<QJsonObject>> result;
    api.post(path, body, nullptr, [&](const core::ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000) || !result->ok())
        return std::nullopt;
    return result->value();
}

// POST with a bearer token to any address and wait; the status code.
inline int bearerPost(const QString &url, const QString &token, const QJsonObject &body)
{
    QNetworkAccessManager http;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = http.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace testsupport
