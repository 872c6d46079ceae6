#pragma once

#include "core/api_errors.h"
#include "features/members/data/members.h"

#include <QList>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// The booking resources a member may be bound to ("/v1/resources"); none
// when the list is not what it should be. Nothing is asked when `api` is
// gone; the callback is dropped when `context` is gone.
void readAssignableResources(
    WorkerApi *api, QObject *context,
    std::function<void(const ApiResult<std::optional<QList<models::AssignableResource>>> &)> done);

} // namespace core
