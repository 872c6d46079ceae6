/*
 * Converts between the editor's Audience and the server's CustomerSegment, and maps a broadcast
 * status to a pill tone. fromSegment reads a segment into the editor's visit and birthday modes,
 * and segment writes those modes back. setBlockedSwitch and toggleService keep the blocked flags
 * and the sorted service list in the shape that both conversions expect.
 */
#include "features/broadcast/broadcast_editor.h"
#include "features/broadcast/broadcast_editor_view.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using models::customers::CustomerSegment;

namespace broadcast {

// ---- audience

Audience Audience::fromSegment(const CustomerSegment &s, int currentMonth)
{
    Audience a;
    // The current month is the default, so switching to a chosen month later starts from it. For
    // example, with currentMonth 3 and a segment of "current", birthdayMonth stays 3.
    a.birthdayMonth = currentMonth;
    a.tagsAny = s.tagsAny;
    a.tagsAll = s.tagsAll;
    a.excludeTags = s.excludeTags;
    // Only one visit mode survives. neverVisited wins over within, and within wins over before;
    // with none of them set, visit keeps its default.
    if (s.neverVisited) {
        a.visit = VisitMode::never;
    } else if (s.lastVisitWithinDays) {
        a.visit = VisitMode::within;
        a.visitDays = int(*s.lastVisitWithinDays);
    } else if (s.lastVisitBeforeDays) {
        a.visit = VisitMode::before;
        a.visitDays = int(*s.lastVisitBeforeDays);
    }
    if (s.minVisits)
        a.minVisits = int(*s.minVisits);
    if (s.birthdayMonth) {
        // Text counts only when it is exactly "current", and a number counts only in 1..12. So 13
        // or any other text leaves birthday at its default.
        if (const auto *text = std::get_if<QString>(&*s.birthdayMonth); text && *text == u"current"_s) {
            a.birthday = BirthdayMode::current;
        } else if (const auto *month = std::get_if<qint64>(&*s.birthdayMonth); month && *month >= 1 && *month <= 12) {
            a.birthday = BirthdayMode::month;
            a.birthdayMonth = int(*month);
        }
    }
    a.serviceIds = s.serviceIds;
    // The ids are sorted and deduplicated, so [5, 2, 5] becomes [2, 5]. This matches the sorted
    // order that toggleService keeps.
    std::sort(a.serviceIds.begin(), a.serviceIds.end());
    a.serviceIds.erase(std::unique(a.serviceIds.begin(), a.serviceIds.end()), a.serviceIds.end());
    if (s.bookedWithinDays)
        a.bookedWithinDays = int(*s.bookedWithinDays);
    a.customerIds = s.customerIds;
    a.includeBlocked = s.includeBlocked;
    a.blockedOnly = s.blockedOnly;
    return a;
}

CustomerSegment Audience::segment() const
{
    CustomerSegment s;
    s.tagsAny = tagsAny;
    s.tagsAll = tagsAll;
    s.excludeTags = excludeTags;
    switch (visit) {
    case VisitMode::within: s.lastVisitWithinDays = visitDays; break;
    case VisitMode::before: s.lastVisitBeforeDays = visitDays; break;
    case VisitMode::never: s.neverVisited = true; break;
    case VisitMode::any: break;
    }
    switch (birthday) {
    case BirthdayMode::current: s.birthdayMonth = std::variant<QString, qint64>(u"current"_s); break;
    case BirthdayMode::month: s.birthdayMonth = std::variant<QString, qint64>(qint64(birthdayMonth)); break;
    case BirthdayMode::any: break;
    }
    s.serviceIds = serviceIds;
    if (bookedWithinDays)
        s.bookedWithinDays = *bookedWithinDays;
    if (minVisits)
        s.minVisits = *minVisits;
    s.customerIds = customerIds;
    // blockedOnly forces includeBlocked in the outgoing segment, even when includeBlocked itself
    // was cleared.
    s.includeBlocked = includeBlocked || blockedOnly;
    s.blockedOnly = blockedOnly;
    return s;
}

void Audience::setBlockedSwitch(bool on)
{
    includeBlocked = on;
    // Turning the switch off also drops blockedOnly, so blocked-only never stands without blocked
    // customers being included.
    if (!on)
        blockedOnly = false;
}

void Audience::toggleService(qint64 id)
{
    if (serviceIds.contains(id))
        serviceIds.removeAll(id);
    else
        serviceIds.append(id);
    // Sorting after every toggle makes the order independent of click order. Toggling 7 then 3
    // gives [3, 7].
    std::sort(serviceIds.begin(), serviceIds.end());
}

kit::StatusTone broadcastTone(const QString &status)
{
    if (status == "scheduled"_L1)
        return kit::StatusTone::info;
    if (status == "sending"_L1)
        return kit::StatusTone::brand;
    if (status == "sent"_L1)
        return kit::StatusTone::success;
    if (status == "failed"_L1)
        return kit::StatusTone::danger;
    // Any other status string gets the neutral tone.
    return kit::StatusTone::neutral;
}

} // namespace broadcast
