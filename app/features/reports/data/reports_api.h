#pragma once

#include "core/api_errors.h"
#include "features/reports/data/report.h"

#include <QDate>
#include <QPointer>

#include <functional>

class QObject;

namespace core {

class WorkerApi;

// The Worker's report of a date range, on a Worker client the caller owns.
// The callback is dropped when `context` is gone.
class ReportsApi
{
public:
    explicit ReportsApi(WorkerApi *api);

    using ReportCallback = std::function<void(const ApiResult<models::reports::Report> &)>;
    // Both dates included.
    void load(const QDate &from, const QDate &to, QObject *context, ReportCallback done);

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
