/*
 * Holds the hours screens' rules, with no widgets. exampleHours picks the opening hours for the
 * buffer example. OffsetExample derives from those hours, the two buffers and a 60-minute service
 * the first start, the latest start and whether any start is left. ClosureGroup::build sorts
 * closures by a signature and merges consecutive days into groups, whose keys identify rows and
 * deletions. countCoveredBookings counts the active bookings a proposed closure would hit.
 */
#include "features/booking/hours/hours_rules.h"

#include "features/booking/kit/booking_status.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using models::Closure;
using models::TimeRange;

namespace booking {

std::pair<QString, TimeRange> exampleHours(const models::ScheduleDraft *draft)
{
    const std::pair<QString, TimeRange> fallback{u"週二"_s, TimeRange{660, 1200}};
    if (!draft)
        return fallback;
    for (const models::ScheduleRuleSet &set : draft->ruleSets) {
        // Walks Monday to Saturday, then Sunday, which sits at index 0.
        for (const int dow : {1, 2, 3, 4, 5, 6, 0}) {
            const auto &day = set.days[std::size_t(dow)];
            if (day.isEmpty())
                continue;
            // Takes the range of the day that starts earliest; if that range is not valid, the
            // search moves on to the next day rather than to another range of the same day.
            const TimeRange earliest =
                *std::min_element(day.begin(), day.end(), [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
            if (earliest.valid())
                return {models::dowLabel(dow), earliest};
        }
    }
    return fallback;
}

OffsetExample OffsetExample::of(const QString &dayLabel, const TimeRange &range, int openOffset, int closeOffset)
{
    OffsetExample e;
    e.dayLabel = dayLabel;
    e.range = range;
    e.openOffset = openOffset;
    e.closeOffset = closeOffset;
    // Example with range 660–1200 and buffers of 30 and 60: the first start is 690 and the latest
    // start is 1140, so it is not too long. An open buffer of 500 makes the first start 1160,
    // which is past 1140, so it is too long.
    e.firstStart = range.start + openOffset;
    if (closeOffset > 0)
        e.latestStart = range.end - closeOffset;
    e.tooLong = e.pillEnd() < e.firstStart;
    return e;
}

int OffsetExample::pillEnd() const
{
    // Without a close buffer, the bookable stretch ends where a 60-minute service must start to
    // finish by closing time.
    return latestStart.value_or(range.end - kServiceMinutes);
}

QString OffsetExample::statusText() const
{
    if (tooLong) {
        return closeOffset > 0 ? u"緩衝太長，這段營業時間內不會有可預約時段"_s
                               : u"緩衝太長，60 分鐘的服務在這段營業時間內約不到"_s;
    }
    // Without a close buffer, the latest start depends on the service, so the text quotes the
    // 60-minute case; with a close buffer, it gives the fixed window.
    if (closeOffset <= 0) {
        return models::hm(firstStart) + u" 起可預約；最晚開始時間依服務長度而定，例如 60 分鐘的服務最晚 "_s
               + models::hm(range.end - kServiceMinutes) + u" 開始"_s;
    }
    return u"可預約開始時間 "_s + models::hm(firstStart) + u"～"_s + models::hm(*latestStart) + u"（服務仍須在 "_s
           + models::hm(range.end) + u" 前做完）"_s;
}

std::optional<QDateTime> ClosureGroup::from() const
{
    return first().day();
}

std::optional<QDateTime> ClosureGroup::to() const
{
    return closures.last().day();
}

QString ClosureGroup::key() const
{
    QStringList parts;
    for (const Closure &c : closures)
        parts << (c.id ? QString::number(*c.id) : c.date);
    return parts.join(u',');
}

QString ClosureGroup::dateLabel() const
{
    const auto start = from();
    // A first date that cannot be parsed is shown as its raw string.
    if (!start)
        return first().date;
    const auto end = to();
    if (closures.size() == 1 || !end)
        return fmtDateWithWeekday(*start);
    return fmtMonthDayWithWeekday(*start) + u" – "_s + fmtMonthDayWithWeekday(*end) + u"・"_s + QString::number(closures.size()) + u" 天"_s;
}

QString ClosureGroup::sig(const Closure &c)
{
    // Whole-shop and whole-day closures give empty fields, so they still match each other; the
    // note is part of the signature, so closures with the same hours but different notes never
    // merge.
    return (c.resourceId ? QString::number(*c.resourceId) : QString()) + u'|' + c.start.value_or(QString()) + u'|'
           + c.end.value_or(QString()) + u'|' + c.note;
}

QList<ClosureGroup> ClosureGroup::build(const QList<Closure> &list)
{
    // Signatures are made once, not at every comparison.
    QList<std::pair<QString, Closure>> sorted;
    sorted.reserve(list.size());
    for (const Closure &c : list)
        sorted.append({sig(c), c});
    // The stable sort by signature, then by date string, places each signature's closures next to
    // each other in date-string order, which the merge pass depends on.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.date < b.second.date;
    });
    QList<ClosureGroup> groups;
    QString lastSig;
    std::optional<QDateTime> lastDay;
    for (const auto &entry : sorted) {
        const Closure &c = entry.second;
        const auto day = c.day();
        // A closure joins the last group only when its signature matches and its day is exactly
        // one after the previous closure's day; days 3, 4 and 6 with one signature give the groups
        // [3, 4] and [6].
        if (!groups.isEmpty() && lastSig == entry.first && lastDay && day && models::addDays(*lastDay, 1) == *day) {
            groups.last().closures << c;
        } else {
            groups << ClosureGroup{{c}};
            lastSig = entry.first;
        }
        lastDay = day;
    }
    // Groups are then ordered by first date, then by start time; a whole-day closure's missing
    // start compares as empty, so it comes before any timed closure on the same date.
    std::stable_sort(groups.begin(), groups.end(), [](const ClosureGroup &a, const ClosureGroup &b) {
        if (a.first().date != b.first().date)
            return a.first().date < b.first().date;
        return a.first().start.value_or(QString()) < b.first().start.value_or(QString());
    });
    return groups;
}

int countCoveredBookings(const QList<models::Booking> &bookings, std::optional<qint64> resourceId, bool wholeDay,
                         const TimeRange &range)
{
    int n = 0;
    for (const models::Booking &b : bookings) {
        // Cancelled, rejected and expired bookings are not counted.
        if (b.status == "cancelled"_L1 || b.status == "rejected"_L1 || b.status == "expired"_L1)
            continue;
        // With a resource, only that resource's bookings count; without one, bookings of every
        // resource count.
        if (resourceId && b.resourceId != resourceId)
            continue;
        if (!wholeDay) {
            const int s = models::minuteOfDay(models::toTaipei(b.startAt));
            int e = models::minuteOfDay(models::toTaipei(b.endAt));
            // An end at or before the start, for example a booking that runs past midnight in
            // Taipei, is treated as one minute long.
            if (e <= s)
                e = s + 1;
            // Uses half-open overlap: with hours 780–1080, a booking from 720 to 780 only touches
            // the start and is not counted, while one from 720 to 781 is.
            if (!(s < range.end && range.start < e))
                continue;
        }
        ++n;
    }
    return n;
}

} // namespace booking
