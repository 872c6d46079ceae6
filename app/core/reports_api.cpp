/*
 * Fetches the report for a date range from the Worker's /v1/reports path, sending both dates as
 * yyyy-MM-dd query values, and hands the callback either the error or the report parsed from the
 * reply.
 */
#include "core/reports_api.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

ReportsApi::ReportsApi(WorkerApi *api) : m_api(api) {}

void ReportsApi::load(const QDate &from, const QDate &to, QObject *context, ReportCallback done)
{
    if (!m_api)  // gone with its page: nobody is left to tell
        return;
    WorkerApi::GetOptions o;
    o.query = {{u"from"_s, from.toString(u"yyyy-MM-dd"_s)}, {u"to"_s, to.toString(u"yyyy-MM-dd"_s)}};
    m_api->get(u"/v1/reports"_s, o, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(models::reports::Report::fromJson(r.value()));
    });
}

} // namespace core
