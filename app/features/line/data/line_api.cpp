#include "features/line/data/line_api.h"

#include "core/worker_api.h"
#include "core/workspace_controller.h"

using namespace Qt::StringLiterals;

namespace core {

namespace {

constexpr auto kPath = "/v1/line"_L1;
constexpr auto kTestPath = "/v1/line/test"_L1;

} // namespace

LineApi::LineApi(WorkerApi *api) : m_api(api) {}

void LineApi::load(QObject *context, StatusCallback done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    m_api->get(kPath, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(models::LineStatus::fromJson(r.value()));
    });
}

void LineApi::save(const QString &secret, const QString &token, QObject *context, StatusCallback done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    const QJsonObject body{{u"channel_secret"_s, secret.trimmed()},
                           {u"channel_access_token"_s, token.trimmed()}};
    m_api->post(kPath, body, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(models::LineStatus::fromJson(r.value()));
    });
}

void LineApi::retest(QObject *context, TestCallback done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    m_api->post(kTestPath, QJsonObject{}, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        const QJsonValue test = r.value().value("test"_L1);
        std::optional<models::WebhookTestResult> result;
        if (test.isObject())
            result = models::WebhookTestResult::fromJson(test.toObject());
        done(result);
    });
}

void LineApi::disconnect(QObject *context, DoneCallback done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    m_api->del(kPath, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(ApiNothing{});
    });
}

LineApi::SaveFailure LineApi::saveFailure(const ApiError &error)
{
    if (const auto *api = std::get_if<ApiException>(&error)) {
        if (api->status == 422)
            return {u"LINE 驗證失敗："_s + api->message, true};
        // The server's own words, "forbidden" included.
        return {api->message, false};
    }
    return {errorText(error), false};
}

} // namespace core
