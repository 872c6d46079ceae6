#pragma once

// The part of the staff client the booking store needs: the roster list and
// the version gate of the roster.

#include "core/api_errors.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;

namespace core {

class WorkerApi;
class WorkspaceController;

// One member of the shop's LINE staff roster, as far as bookings read it.
struct StaffMember {
    qint64 id = 0;
    QString name;
    bool active = true;
    QJsonObject raw;

    static StaffMember fromJson(const QJsonObject &o);
};

class StaffApi
{
public:
    explicit StaffApi(WorkerApi *api);

    using ListCallback = std::function<void(const ApiResult<QList<StaffMember>> &)>;
    // GET "/v1/staff-members": active members first, then by id.
    void list(QObject *context, ListCallback done) const;

private:
    QPointer<WorkerApi> m_api;
};

// The roster exists from Worker 0.10.0 on.
bool staffSupported(const WorkspaceController *ws);
// The Worker's version: the status's when it is not empty, else the
// workspace record's, else empty.
QString workerVersionOf(const WorkspaceController *ws);

} // namespace core
