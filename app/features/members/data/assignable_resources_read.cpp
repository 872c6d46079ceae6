/*
 * Fetches "/v1/resources" and passes either the request's error or the parsed "items" to the
 * callback.
 */
#include "features/members/data/assignable_resources_read.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

void readAssignableResources(
    WorkerApi *api, QObject *context,
    std::function<void(const ApiResult<std::optional<QList<models::AssignableResource>>> &)> done)
{
    if (!api)
        return;
    api->get(u"/v1/resources"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        // No error string is passed, so a bad item yields an empty result with no reason.
        done(models::AssignableResource::listFrom(r.value().value("items"_L1)));
    });
}

} // namespace core
