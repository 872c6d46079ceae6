#pragma once

// The bookings of a date range with what a view shows beside them (the
// range's closures, the pending ones from today on, today's), fetched
// together and landing together. The latest load wins: an answer of an older
// range or an older load is dropped, however late it comes. Reloads itself,
// without a loading look, once per change of the store's bookings or of what
// it joins (closures; the booking rules for the pending ones' horizon).

#include "core/api_errors.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace core {

class BookingData;
class Clock;

class BookingRangeQuery : public QObject
{
    Q_OBJECT
public:
    // What is fetched beside the range's bookings.
    struct Joined {
        bool closures = false;
        // Pending bookings from today to the booking horizon (at least 30 days).
        bool pending = false;
        bool today = false;
    };

    BookingRangeQuery(BookingData *store, Joined joined, Clock *clock = nullptr, QObject *parent = nullptr);

    // Fetches a range; a silent load keeps the last failure until the answer
    // comes. reload() fetches the last range again.
    void load(const QDateTime &from, const QDateTime &to, bool silent = false);
    void reload(bool silent = false);
    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }

    int generation() const { return m_generation; }
    bool loading() const { return m_loading; }
    const std::optional<ApiError> &error() const { return m_error; }
    // None until a load has landed.
    const std::optional<QList<models::Booking>> &bookings() const { return m_bookings; }
    const QList<models::Closure> &closures() const { return m_closures; }
    const QList<models::Booking> &pending() const { return m_pending; }
    const QList<models::Booking> &today() const { return m_today; }

Q_SIGNALS:
    // A load started or its answer landed.
    void changed();
    // The answer of the load of this generation landed (ok or not).
    void landed(int generation);

private:
    QPointer<BookingData> m_store;
    Joined m_joined;
    Clock *m_clock;
    QDateTime m_from;
    QDateTime m_to;
    int m_generation = 0;
    bool m_loading = false;
    std::optional<ApiError> m_error;
    std::optional<QList<models::Booking>> m_bookings;
    QList<models::Closure> m_closures;
    QList<models::Booking> m_pending;
    QList<models::Booking> m_today;
};

} // namespace core
