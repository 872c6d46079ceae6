#pragma once

#include "core/worker_api.h"
#include "features/customers/data/customers.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class Clock;

// Every customer request of the customer screens, over the page's Worker
// client (not owned; the page or panel that made both drops them together).
class CustomerApi
{
public:
    explicit CustomerApi(WorkerApi *api) : m_api(api) {}

    WorkerApi *worker() const { return m_api; }
    // The shop the requests go to ("" when it is not known).
    QString shopId() const;

    template <typename T>
    using Callback = std::function<void(const ApiResult<T> &)>;
    using Customer = models::customers::Customer;
    using CustomerDetail = models::customers::CustomerDetail;

    struct ListQuery {
        int limit = 50;
        QString q;
        QString tag;
        std::optional<models::customers::CustomerSegment> segment;
        models::customers::CustomerSort sort = models::customers::CustomerSort::recent;
        qint64 offset = 0;
    };
    void list(const ListQuery &query, QObject *context, Callback<models::customers::CustomerPage> done) const;
    void get(qint64 id, QObject *context, Callback<CustomerDetail> done) const;
    void byLine(const QString &lineUserId, QObject *context, Callback<CustomerDetail> done) const;
    void create(const QJsonObject &body, QObject *context, Callback<Customer> done) const;
    void create(const models::customers::NewCustomer &customer, QObject *context, Callback<Customer> done) const;
    // Only the keys to change.
    void update(qint64 id, const QJsonObject &body, QObject *context, Callback<Customer> done) const;
    void update(qint64 id, const Customer::Changes &changes, QObject *context, Callback<Customer> done) const;
    // A LINE contact not yet a customer: the contact as the Worker keeps it
    // now, or none when its answer carries none.
    void updateContact(const QString &lineUserId, const Customer::Changes &changes, QObject *context,
                       Callback<std::optional<models::inbox::Contact>> done) const;
    void remove(qint64 id, bool withBookings, QObject *context, Callback<ApiNothing> done) const;
    // The customer that stays, when the answer names it.
    void merge(qint64 sourceId, qint64 targetId, QObject *context, Callback<std::optional<Customer>> done) const;
    void tags(QObject *context, Callback<QList<models::customers::CustomerTag>> done) const;
    struct FormFields {
        QList<models::customers::BookingFormField> fields;
        QString blockedMode;  // "deny" or "manual"
    };
    void formFields(QObject *context, Callback<FormFields> done) const;
    void exportCsv(QObject *context, Callback<QString> done) const;

    // The query of a list request, as sent (empty values are left out by
    // the Worker client).
    static QueryPairs listQuery(const ListQuery &query);

private:
    QPointer<WorkerApi> m_api;
};

// The customer tags of the customer screens, shared by every page. The tags
// belong to the shop that loaded them: a load for another shop drops them at
// once and asks that shop, so one shop's tags are never offered in another.
class CustomerTagStore : public QObject
{
    Q_OBJECT
public:
    static CustomerTagStore &instance();
    explicit CustomerTagStore(Clock *clock, QObject *parent = nullptr);

    const QList<models::customers::CustomerTag> &tags() const { return m_tags; }
    QStringList names() const;
    bool loading() const { return m_loading; }
    const QString &shopId() const { return m_shopId; }

    // Refreshes at most once a minute per shop; never fails (a failed
    // refresh keeps the tags, and the next load asks again).
    void load(const CustomerApi &api);
    // New tags at the end with a count of 1.
    void remember(const QStringList &tags);

    static constexpr qint64 kFreshSeconds = 60;

Q_SIGNALS:
    void changed();

private:
    Clock *m_clock;
    QList<models::customers::CustomerTag> m_tags;
    std::optional<QDateTime> m_loadedAt;
    bool m_loading = false;
    QString m_shopId;
    quint64 m_round = 0;  // answers of an earlier shop's refresh are dropped
};

// The wording of every failure on the customer screens.
QString customerErrorText(const ApiError &error);

} // namespace core
