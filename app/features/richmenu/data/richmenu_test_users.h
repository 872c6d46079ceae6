#pragma once

#include "core/api_errors.h"
#include "features/richmenu/data/richmenu_models.h"

#include <functional>

class QObject;

namespace core {

class WorkerApi;

// The LINE users who wrote to the shop lately (one conversations read), to
// try a rich menu on. A reply of the wrong shape is an error with its reason.
// The callback is dropped when `context` is gone.
void loadRichMenuTestUsers(WorkerApi *api, QObject *context,
                           std::function<void(const ApiResult<QList<models::RichMenuTestUser>> &)> done);

} // namespace core
