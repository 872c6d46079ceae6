#pragma once

#include "core/api_errors.h"
#include "features/ai/data/ai.h"

#include <functional>

class QObject;

namespace core {

class WorkerApi;

// The AI usage of today ("/v1/usage"); a reply of another shape is an error
// with the reader's reason. Nothing is asked when `api` is gone; the
// callback is dropped when `context` is gone.
void readAiUsage(WorkerApi *api, QObject *context, std::function<void(const ApiResult<models::AiUsage> &)> done);

} // namespace core
