#include "features/reports/data/reports_api.h"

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
    // A year of days and every service can make a long answer: read it off
    // the UI thread.
    m_api->getInBackground<models::reports::Report>(u"/v1/reports"_s, o, context, &models::reports::Report::fromJson,
                                                    std::move(done));
}

} // namespace core
