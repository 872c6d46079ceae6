#pragma once

// The shop's LINE staff roster: its records, the client, the version gate,
// the permission tests and the error texts.

#include "core/api_errors.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>


#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace core {

class WorkerApi;
class WorkspaceController;

// One member of the shop's LINE staff roster.
struct StaffMember {
    qint64 id = 0;
    QString lineUserId;
    QString lineName;
    QString name;
    QString pictureUrl;
    QString note;
    bool active = true;
    bool notifyBooking = true;
    bool notifyAllBookings = false;
    bool notifyHandoff = false;
    std::optional<qint64> resourceId;
    QString resourceName;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;

    static StaffMember fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    QString label() const;

    struct Changes {
        std::optional<QString> name;
        std::optional<QString> note;
        std::optional<bool> active;
        std::optional<bool> notifyBooking;
        std::optional<bool> notifyAllBookings;
        std::optional<bool> notifyHandoff;
        std::optional<qint64> resourceId;
        std::optional<QString> resourceName;
    };
    // Values not given keep the old ones (so the resource link cannot be
    // cleared here).
    StaffMember copyWith(const Changes &c) const;

    static QJsonObject createBody(const QString &lineUserId, const QString &name, bool notifyBooking,
                                  bool notifyAllBookings, bool notifyHandoff);
    // Only what the edit changed; the LINE identity and the resource link
    // are never sent.
    QJsonObject updateBody(const StaffMember &before) const;

    bool operator==(const StaffMember &other) const { return toJson() == other.toJson(); }
};

size_t qHash(const StaffMember &m, size_t seed = 0);

// Empty when valid, else the message.
QString validateStaffName(const std::optional<QString> &name);
QString shortLineUserId(const QString &id);

// The roster split into notification recipients, each in roster order.
struct StaffRecipients {
    QList<StaffMember> handoff;
    QList<StaffMember> allBookings;
    QList<StaffMember> ownBookings;

    static StaffRecipients of(const QList<StaffMember> &members);
};

struct StaffTotals {
    qint64 bookings = 0;
    qint64 served = 0;
    qint64 upcoming = 0;
    qint64 cancelled = 0;
    qint64 noShow = 0;
    qint64 minutes = 0;
    qint64 revenue = 0;
    qint64 expected = 0;

    static StaffTotals fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

struct StaffServiceStat {
    std::optional<qint64> serviceId;
    QString name;
    qint64 count = 0;
    qint64 revenue = 0;

    static StaffServiceStat fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

struct StaffBookingRow {
    qint64 id = 0;
    QString code;
    QString date;
    QString time;
    QString serviceName;
    QList<QJsonObject> items;
    QString customerName;
    QString status;
    qint64 durationMin = 0;
    qint64 amount = 0;
    bool counted = false;
    qint64 quantity = 1;

    static StaffBookingRow fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    QStringList extras() const;
    std::optional<QDate> day() const;
};

struct StaffPerformance {
    QString from;
    QString to;
    bool truncated = false;
    std::optional<qint64> resourceId;
    StaffTotals totals;
    QList<StaffServiceStat> byService;
    QList<StaffBookingRow> items;

    static StaffPerformance fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

enum class StaffPeriod { today, week, month, custom };
QString labelOf(StaffPeriod period);

struct StaffRange {
    QDate first;
    QDate last;
};
// today is the shop's (Taipei) date, given by the caller.
StaffRange staffPeriodRange(StaffPeriod period, const QDate &today, const std::optional<QDate> &start = {},
                            const std::optional<QDate> &end = {});
QList<std::pair<QString, QString>> staffPeriodQuery(const StaffRange &range);
QString fmtStaffMinutes(qint64 minutes);

class StaffApi
{
public:
    explicit StaffApi(WorkerApi *api);

    using ListCallback = std::function<void(const ApiResult<QList<StaffMember>> &)>;
    // GET "/v1/staff-members": active members first, then by id.
    void list(QObject *context, ListCallback done) const;

    struct Created {
        StaffMember member;
        bool alreadyStaff = false;
    };
    using CreateCallback = std::function<void(const ApiResult<Created> &)>;
    void create(const QString &lineUserId, const QString &name, bool notifyAllBookings, bool notifyBooking,
                bool notifyHandoff, QObject *context, CreateCallback done) const;

    using MemberCallback = std::function<void(const ApiResult<StaffMember> &)>;
    // Sends nothing when the edit changed nothing.
    void update(const StaffMember &member, const StaffMember &edited, QObject *context, MemberCallback done) const;
    void remove(qint64 id, QObject *context, std::function<void(const ApiResult<ApiNothing> &)> done) const;

    using PerformanceCallback = std::function<void(const ApiResult<StaffPerformance> &)>;
    void performance(qint64 id, const StaffRange &range, QObject *context, PerformanceCallback done) const;

private:
    QPointer<WorkerApi> m_api;
};

// Active members first, then by id.
void sortStaff(QList<StaffMember> &members);

// The roster exists from Worker 0.10.0 on.
bool staffSupported(const WorkspaceController *ws);
// The Worker's version: the status's when it is not empty, else the
// workspace record's, else empty.
QString workerVersionOf(const WorkspaceController *ws);
QString staffUpgradeBody(const QString &version);
bool canViewStaff(const WorkspaceController *ws);
bool canEditStaff(const WorkspaceController *ws);

QString staffErrorText(const ApiError &error);

namespace StaffNav {
// Asks the staff page to open the member; the caller then goes to
// "staff.list".
void open(const QString &workspaceId, qint64 staffId);
} // namespace StaffNav

} // namespace core
