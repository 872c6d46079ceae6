#pragma once

#include "core/api_errors.h"
#include "models/ai.h"
#include "models/members.h"

#include <QList>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// Worker reads that a page shows as they come, each given as its record.
// Nothing is asked when `api` is gone; callbacks are dropped when `context`
// is gone.

// The AI usage of today ("/v1/usage"); a reply of another shape is an error
// with the reader's reason.
void readAiUsage(WorkerApi *api, QObject *context, std::function<void(const ApiResult<models::AiUsage> &)> done);

// The booking resources a member may be bound to ("/v1/resources"); none
// when the list is not what it should be.
void readAssignableResources(
    WorkerApi *api, QObject *context,
    std::function<void(const ApiResult<std::optional<QList<models::AssignableResource>>> &)> done);

} // namespace core
