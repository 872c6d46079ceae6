/*
 * Reads the shop's staff roster from the Worker and decides whether the Worker is new enough to
 * have one. `list` asks the WorkerApi for "/v1/staff-members", turns each object under "items"
 * into a StaffMember and sorts the list before handing it to the caller. `staffSupported` compares
 * the version that `workerVersionOf` finds against 0.10.0.
 */
#include "core/staff_api.h"

#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "models/booking_models.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

StaffMember StaffMember::fromJson(const QJsonObject &o)
{
    StaffMember m;
    m.id = models::_int(o.value("id"_L1));
    m.name = models::_str(o.value("name"_L1));
    m.active = models::_bool(o.value("active"_L1), true);
    m.raw = o;
    return m;
}

StaffApi::StaffApi(WorkerApi *api) : m_api(api) {}

void StaffApi::list(QObject *context, ListCallback done) const
{
    Delivery<QList<StaffMember>> deliver(context, std::move(done));
    // Once the WorkerApi object is destroyed, the QPointer reads null and the caller still gets an
    // error rather than no answer.
    if (!m_api) {
        deliver(OtherError{u"雲端客服連線已關閉"_s});
        return;
    }
    m_api->get(u"/v1/staff-members"_s, context, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok()) {
            deliver(r.error());
            return;
        }
        QList<StaffMember> out;
        for (const QJsonObject &o : models::asJsonList(r.value().value("items"_L1)))
            out << StaffMember::fromJson(o);
        // The comparator returns a.active when the flags differ, so active members sort before
        // inactive ones. For example, ids 3 (inactive), 1 and 2 (active) come out as 1, 2, 3.
        std::stable_sort(out.begin(), out.end(), [](const StaffMember &a, const StaffMember &b) {
            if (a.active != b.active)
                return a.active;
            return a.id < b.id;
        });
        deliver(out);
    });
}

QString workerVersionOf(const WorkspaceController *ws)
{
    if (!ws)
        return {};
    // The status's version wins over the workspace record. An empty status version falls through
    // to the record.
    if (ws->cloud() && !ws->cloud()->version.isEmpty())
        return ws->cloud()->version;
    if (ws->workspace() && ws->workspace()->workerVersion)
        return *ws->workspace()->workerVersion;
    return {};
}

bool staffSupported(const WorkspaceController *ws)
{
    const QString version = workerVersionOf(ws);
    // An empty version counts as unsupported, so a shop whose version is not known yet answers
    // false.
    return !version.isEmpty() && models::compareVersions(version, u"0.10.0"_s) >= 0;
}

} // namespace core
