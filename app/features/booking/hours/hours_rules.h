#pragma once

// The business-hours section's rules without widgets: the booking-buffer
// example, the closures grouped into runs of days, and the count of bookings
// a new closure would cover.

#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace booking {

// The opening range the buffer example uses: the first valid earliest range
// of Monday…Sunday of the rule sets in order; 週二 11:00–20:00 otherwise.
std::pair<QString, models::TimeRange> exampleHours(const models::ScheduleDraft *draft);

struct OffsetExample {
    static constexpr int kServiceMinutes = 60;
    QString dayLabel;
    models::TimeRange range;
    int openOffset = 0;
    int closeOffset = 0;
    int firstStart = 0;
    // E − C; none without a close buffer.
    std::optional<int> latestStart;
    bool tooLong = false;

    static OffsetExample of(const QString &dayLabel, const models::TimeRange &range, int openOffset, int closeOffset);
    // Where the bookable stretch ends on the bar: the latest start, or the
    // start of the last 60-minute service without a close buffer.
    int pillEnd() const;
    QString statusText() const;
};

// Closures that share resource, hours and note on consecutive days.
struct ClosureGroup {
    QList<models::Closure> closures;

    const models::Closure &first() const { return closures.first(); }
    std::optional<QDateTime> from() const;
    std::optional<QDateTime> to() const;
    QString key() const;
    QString dateLabel() const;

    static QString sig(const models::Closure &c);
    static QList<ClosureGroup> build(const QList<models::Closure> &closures);
};

// Active bookings a closure of those days would cover: of the resource when
// one is given, and overlapping the range's hours (Taipei) unless whole day.
int countCoveredBookings(const QList<models::Booking> &bookings, std::optional<qint64> resourceId, bool wholeDay,
                         const models::TimeRange &range);

inline constexpr int kMostClosureDays = 62;

} // namespace booking
