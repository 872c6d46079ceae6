/*
 * Turns two Worker GET replies into model records for pages: each asks the WorkerApi and passes
 * its failure on unchanged, else the record read from the reply object.
 */
#include "core/worker_reads.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

void readAiUsage(WorkerApi *api, QObject *context, std::function<void(const ApiResult<models::AiUsage> &)> done)
{
    // With no api, `done` is never called.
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

void readAssignableResources(
    WorkerApi *api, QObject *context,
    std::function<void(const ApiResult<std::optional<QList<models::AssignableResource>>> &)> done)
{
    if (!api)
        return;
    api->get(u"/v1/resources"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        // An absent "items" member reaches listFrom as an undefined value; whatever listFrom
        // returns, none included, is delivered as a success.
        done(models::AssignableResource::listFrom(r.value().value("items"_L1)));
    });
}

} // namespace core
