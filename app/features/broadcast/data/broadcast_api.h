#pragma once

#include "core/worker_api.h"
#include "features/broadcast/data/broadcast_models.h"
#include "features/customers/data/customers.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace core {

// The Worker's broadcast endpoints, over a page's Worker client (not owned).
// Keeps no state of its own and retries nothing: every failure reaches the
// caller as the Worker client gave it. Callbacks are dropped when `context`
// is gone.
class BroadcastApi
{
public:
    explicit BroadcastApi(WorkerApi *api) : m_api(api) {}

    WorkerApi *worker() const { return m_api; }

    template <typename T>
    using Callback = std::function<void(const ApiResult<T> &)>;
    using Broadcast = models::broadcast::Broadcast;
    using BroadcastMessage = models::broadcast::BroadcastMessage;
    using Segment = models::customers::CustomerSegment;

    struct Preview {
        qint64 count = 0;
        QList<models::customers::Customer> sample;
    };
    struct SendResult {
        Broadcast broadcast;
        models::broadcast::BroadcastEstimate estimate;
    };

    // Newest first (by id).
    void list(QObject *context, Callback<QList<Broadcast>> done) const;
    void get(qint64 id, QObject *context, Callback<Broadcast> done) const;
    void create(const QString &title, const Segment &segment, const QList<BroadcastMessage> &messages,
                QObject *context, Callback<Broadcast> done) const;
    void update(qint64 id, const QString &title, const Segment &segment, const QList<BroadcastMessage> &messages,
                QObject *context, Callback<Broadcast> done) const;
    void remove(qint64 id, QObject *context, Callback<ApiNothing> done) const;
    void cancel(qint64 id, QObject *context, Callback<Broadcast> done) const;
    // At once, or at `scheduledAt`; `force` past a quota shortfall.
    void send(qint64 id, bool force, const std::optional<QDateTime> &scheduledAt, QObject *context,
              Callback<SendResult> done) const;
    void test(qint64 id, const QString &lineUserId, QObject *context, Callback<QJsonObject> done) const;
    void preview(const Segment &segment, QObject *context, Callback<Preview> done) const;
    void quota(QObject *context, Callback<models::broadcast::MessageQuota> done) const;
    // Service names by id, in the Worker's order (a later item with the same
    // id replaces the name in place).
    using ServiceNames = QList<std::pair<qint64, QString>>;
    void services(QObject *context, Callback<ServiceNames> done) const;

    // The bodies as sent.
    static QJsonObject writeBody(const QString &title, const Segment &segment,
                                 const QList<BroadcastMessage> &messages);
    static QJsonObject sendBody(bool force, const std::optional<QDateTime> &scheduledAt);

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
