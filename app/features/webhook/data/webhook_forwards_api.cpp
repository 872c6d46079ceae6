/*
 * Wraps the worker's settings and webhook routes for the forwarding page. Each call issues one
 * request and hands the parsed result, or the request's error, to done. When the worker API is
 * gone, done is never called. Loading and saving both read the list from the settings object in
 * the reply.
 */
#include "features/webhook/data/webhook_forwards_api.h"

#include "core/worker_api.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using models::WebhookForward;
using models::WebhookForwardStatus;

namespace core {

namespace {

QJsonValue storedList(const QJsonObject &reply)
{
    // When "settings" or its key is missing, the result is undefined, and listFrom turns that into
    // an empty list.
    return reply.value("settings"_L1).toObject().value("webhook_forwards"_L1);
}

} // namespace

WebhookForwardsApi::WebhookForwardsApi(WorkerApi *api) : m_api(api) {}

void WebhookForwardsApi::load(QObject *context, std::function<void(const ApiResult<Forwards> &)> done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    m_api->get(u"/v1/settings"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        // A reply without the key loads as an empty list.
        done(WebhookForward::listFrom(storedList(r.value())));
    });
}

void WebhookForwardsApi::loadStatuses(QObject *context, std::function<void(const ApiResult<Statuses> &)> done)
{
    if (!m_api)
        return;
    m_api->get(u"/v1/webhook-forwards/status"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(WebhookForwardStatus::mapFrom(r.value()));
    });
}

void WebhookForwardsApi::save(const Forwards &forwards, QObject *context,
                              std::function<void(const ApiResult<std::optional<Forwards>> &)> done)
{
    if (!m_api)
        return;
    QJsonArray list;
    for (const WebhookForward &f : forwards)
        list.append(f.toJson());
    m_api->put(u"/v1/settings"_s, QJsonObject{{u"webhook_forwards"_s, list}}, context,
               [done = std::move(done)](const ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return done(r.error());
                   const QJsonValue stored = storedList(r.value());
                   // Returns nullopt instead of an empty list when the reply holds no stored list,
                   // so a caller can tell "saved as empty" apart from "reply did not show the
                   // list".
                   done(stored.isArray() ? std::optional(WebhookForward::listFrom(stored)) : std::nullopt);
               });
}

void WebhookForwardsApi::test(const QString &url, qint64 at, QObject *context,
                              std::function<void(const ApiResult<WebhookForwardStatus> &)> done)
{
    if (!m_api)
        return;
    m_api->post(u"/v1/webhook-forwards/test"_s, QJsonObject{{u"url"_s, url}}, context,
                [done = std::move(done), url, at](const ApiResult<QJsonObject> &r) {
                    if (!r.ok())
                        return done(r.error());
                    QJsonObject answer = r.value();
                    // Both fields are overwritten with the address asked about and the caller's
                    // time, so the result carries those values whatever the reply held. The time
                    // goes in as a double because JSON numbers are doubles.
                    answer.insert(u"url"_s, url);
                    answer.insert(u"at"_s, double(at));
                    done(WebhookForwardStatus::fromJson(answer));
                });
}

} // namespace core
