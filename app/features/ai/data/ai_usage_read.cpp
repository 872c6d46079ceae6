/*
 * Fetches "/v1/usage" and passes the caller the transport error, the parsed AiUsage, or an
 * OtherError that carries the reader's reason when the reply has the wrong shape.
 */
#include "features/ai/data/ai_usage_read.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

void readAiUsage(WorkerApi *api, QObject *context, std::function<void(const ApiResult<models::AiUsage> &)> done)
{
    if (!api)
        return;
    api->get(u"/v1/usage"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        QString formatError;
        if (const auto usage = models::AiUsage::fromJson(r.value(), &formatError))
            return done(*usage);
        done(OtherError{formatError});
    });
}

} // namespace core
