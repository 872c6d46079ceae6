#pragma once

// Helpers the parts of BookingData share (booking_store*.cpp): lookups and
// order of catalogue records, the record in a reply, and writing a new order.
// Not for use outside the store.

#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace core::bookingstore {

template <typename T>
qint64 idOrZero(const T &record)
{
    return record.id.value_or(0);
}

template <typename T>
std::optional<T> byId(const QList<T> &list, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const T &t : list) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

// Ascending by (sort, id with none as 0).
template <typename T>
void sortBySortAndId(QList<T> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) {
        return std::pair(a.sort, idOrZero(a)) < std::pair(b.sort, idOrZero(b));
    });
}

template <typename T>
qint64 nextSort(const QList<T> &list)
{
    if (list.isEmpty())
        return 0;
    qint64 top = list.first().sort;
    for (const T &t : list)
        top = std::max(top, t.sort);
    return top + 10;
}

// The record of a reply: the first of two keys that holds an object.
inline std::optional<QJsonObject> recordIn(const QJsonObject &reply, QLatin1StringView key)
{
    for (QLatin1StringView k : {key, QLatin1StringView("item")}) {
        if (reply.value(k).isObject())
            return reply.value(k).toObject();
    }
    return std::nullopt;
}

inline std::optional<models::Booking> bookingFrom(const QJsonObject &reply)
{
    if (reply.value(QLatin1StringView("booking")).isObject())
        return models::Booking::fromJson(reply.value(QLatin1StringView("booking")).toObject());
    return std::nullopt;
}

inline QString idPath(const QString &collection, qint64 id)
{
    return collection + u'/' + QString::number(id);
}

// Waits for n callbacks and then runs `then` with the first failure, if any.
class Joiner
{
public:
    Joiner(int n, std::function<void(const std::optional<ApiError> &)> then) : m_left(n), m_then(std::move(then)) {}
    void done(const std::optional<ApiError> &failure)
    {
        if (failure && !m_failure)
            m_failure = failure;
        if (--m_left == 0 && m_then)
            m_then(m_failure);
    }

private:
    int m_left;
    std::optional<ApiError> m_failure;
    std::function<void(const std::optional<ApiError> &)> m_then;
};

// Writes the records whose place in the order moved; once all have
// answered, reloads the catalogue and delivers the first failure or nothing.
template <typename T>
void putMoved(BookingData *store, const QList<T> &moved, const QString &route, const Delivery<ApiNothing> &deliver)
{
    auto finish = [store, deliver](const std::optional<ApiError> &failure) {
        store->loadMeta(true, [deliver, failure] {
            if (failure)
                return deliver(*failure);
            deliver(ApiNothing{});
        });
    };
    if (moved.isEmpty())
        return finish(std::nullopt);
    auto joiner = std::make_shared<Joiner>(int(moved.size()), finish);
    for (const T &record : moved) {
        store->api()->put(idPath(route, *record.id), record.toJson(), store,
                          [joiner](const ApiResult<QJsonObject> &r) {
                              joiner->done(r.ok() ? std::nullopt : std::optional(r.error()));
                          });
    }
}

} // namespace core::bookingstore
