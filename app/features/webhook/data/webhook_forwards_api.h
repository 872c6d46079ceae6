#pragma once

#include "core/api_errors.h"
#include "features/webhook/data/webhook_forward.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// The Worker's webhook forwarding: the list kept in its settings document,
// the latest delivery to each address and a signed test delivery. Callbacks
// are dropped when `context` is gone.
class WebhookForwardsApi
{
public:
    explicit WebhookForwardsApi(WorkerApi *api);

    using Forwards = QList<models::WebhookForward>;
    using Statuses = QHash<QString, models::WebhookForwardStatus>;

    void load(QObject *context, std::function<void(const ApiResult<Forwards> &)> done);
    void loadStatuses(QObject *context, std::function<void(const ApiResult<Statuses> &)> done);
    // The list as the Worker stored it, or none when its answer leaves it out.
    void save(const Forwards &forwards, QObject *context,
              std::function<void(const ApiResult<std::optional<Forwards>> &)> done);
    // The test's result, stamped with the address and `at` (Unix seconds).
    void test(const QString &url, qint64 at, QObject *context,
              std::function<void(const ApiResult<models::WebhookForwardStatus> &)> done);

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
