/*
 * Converts schedules between flat wire rows and an editable draft. Wire rows are weekly rows per
 * weekday and validity period, plus dated rows; the draft holds rule sets and per-date overrides.
 * fromItems groups and sorts rows into a draft, toItems flattens it in a fixed order, and
 * signature serializes that order so drafts with equal rows compare equal as text. validate lists
 * problems for display, while resolve gives a date's hours, with a date override taking precedence
 * over every weekly rule set. Ranges are sorted by start before being checked or merged.
 */
#include "features/booking/data/booking_schedule.h"

#include "features/booking/data/booking_models.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// These two dates stand in for a missing validFrom or validTo, so open-ended periods compare as
// reaching far back or far ahead.
const QDateTime &openStart()
{
    static const QDateTime d = calendarDate(1900, 1, 1);
    return d;
}

const QDateTime &openEnd()
{
    static const QDateTime d = calendarDate(9999, 1, 1);
    return d;
}

void sortByStart(QList<TimeRange> &ranges)
{
    // The sort is stable, so ranges with equal starts keep their input order.
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
}

QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString wireOf(ScheduleOwner owner)
{
    switch (owner) {
    case ScheduleOwner::service: return u"service"_s;
    case ScheduleOwner::resource: return u"resource"_s;
    // shop, and any value outside the listed cases, falls through to the shop wire name.
    case ScheduleOwner::shop: break;
    }
    return u"shop"_s;
}

QString debugName(ScheduleOwner owner)
{
    return u"ScheduleOwner."_s + wireOf(owner);
}

quint64 nextRuleSetTag()
{
    // The counter is atomic and function-static, so tags stay unique across threads; the first tag
    // handed out is 1.
    static std::atomic<quint64> next{1};
    return next++;
}

QString TimeRange::label() const
{
    return hm(start) + u"–"_s + hm(end);
}

bool ScheduleRuleSet::isEmpty() const
{
    return std::all_of(days.begin(), days.end(), [](const QList<TimeRange> &d) { return d.isEmpty(); });
}

bool ScheduleRuleSet::periodOverlaps(const ScheduleRuleSet &other) const
{
    const QDateTime aFrom = validFrom.value_or(openStart()), aTo = validTo.value_or(openEnd());
    const QDateTime bFrom = other.validFrom.value_or(openStart()), bTo = other.validTo.value_or(openEnd());
    // Both intervals are closed: a period ending on a day and another starting that same day
    // overlap, and a set with neither bound overlaps every other set.
    return aFrom <= bTo && bFrom <= aTo;
}

bool ScheduleRuleSet::holds(const QDateTime &date) const
{
    // Both bounds are inclusive, and a missing bound does not limit.
    return (!validFrom || date >= *validFrom) && (!validTo || date <= *validTo);
}

ScheduleItem ScheduleItem::fromJson(const QJsonObject &o)
{
    ScheduleItem i;
    i.kind = _str(o.value("kind"_L1));
    i.dow = _intOrNull(o.value("dow"_L1));
    i.date = _strOrNull(o.value("date"_L1));
    i.start = _strOrNull(o.value("start"_L1));
    i.end = _strOrNull(o.value("end"_L1));
    i.validFrom = _strOrNull(o.value("valid_from"_L1));
    i.validTo = _strOrNull(o.value("valid_to"_L1));
    i.closed = _bool(o.value("closed"_L1), false);
    return i;
}

QJsonObject ScheduleItem::toJson() const
{
    // Weekly rows always carry dow, start and end (null when absent), but carry validity bounds
    // only when set; every other kind is written as a date row.
    if (kind == "weekly"_L1) {
        QJsonObject o{{u"kind"_s, u"weekly"_s},
                      {u"dow"_s, dow ? QJsonValue(*dow) : QJsonValue(QJsonValue::Null)},
                      {u"start"_s, orNull(start)},
                      {u"end"_s, orNull(end)}};
        if (validFrom)
            o.insert(u"valid_from"_s, *validFrom);
        if (validTo)
            o.insert(u"valid_to"_s, *validTo);
        return o;
    }
    // A closed date row carries no start or end.
    if (closed)
        return {{u"kind"_s, u"date"_s}, {u"date"_s, orNull(date)}, {u"closed"_s, true}};
    return {{u"kind"_s, u"date"_s}, {u"date"_s, orNull(date)}, {u"start"_s, orNull(start)}, {u"end"_s, orNull(end)}};
}

ScheduleDraft ScheduleDraft::fromItems(const QList<ScheduleItem> &items)
{
    ScheduleDraft d;
    QHash<QString, qsizetype> ruleIndex;
    QHash<QString, qsizetype> overrideIndex;
    for (const ScheduleItem &item : items) {
        if (item.kind == "weekly"_L1) {
            // Weekly rows with the same validity pair share one rule set. A missing bound becomes
            // an empty string, so all rows without bounds join one open set.
            const QString key = item.validFrom.value_or(QString()) + u'|' + item.validTo.value_or(QString());
            auto it = ruleIndex.find(key);
            if (it == ruleIndex.end()) {
                ScheduleRuleSet set;
                set.validFrom = parseYmd(item.validFrom);
                set.validTo = parseYmd(item.validTo);
                d.ruleSets << set;
                it = ruleIndex.insert(key, d.ruleSets.size() - 1);
            }
            const auto start = parseHm(item.start);
            const auto end = parseHm(item.end);
            // A row with an unparsable time or a dow outside 0–6 still creates its rule set but
            // adds no range.
            if (start && end && item.dow && *item.dow >= 0 && *item.dow <= 6)
                d.ruleSets[*it].days[std::size_t(*item.dow)] << TimeRange{*start, *end};
        } else if (item.kind == "date"_L1) {
            const auto date = parseYmd(item.date);
            if (!date)
                continue;
            const QString key = ymd(*date);
            auto it = overrideIndex.find(key);
            if (it == overrideIndex.end()) {
                d.overrides << ScheduleOverride{*date, false, {}};
                it = overrideIndex.insert(key, d.overrides.size() - 1);
            }
            ScheduleOverride &o = d.overrides[*it];
            // One closed row closes the whole date, whatever order its other rows came in; the
            // cleanup below then clears that date's ranges.
            if (item.closed) {
                o.closed = true;
            } else {
                const auto start = parseHm(item.start);
                const auto end = parseHm(item.end);
                if (start && end)
                    o.ranges << TimeRange{*start, *end};
            }
        }
    }
    for (ScheduleRuleSet &set : d.ruleSets) {
        for (auto &day : set.days)
            sortByStart(day);
    }
    for (ScheduleOverride &o : d.overrides) {
        if (o.closed)
            o.ranges.clear();
        sortByStart(o.ranges);
    }
    // Sets with no bounds at all come first; the rest follow by validFrom, with a missing
    // validFrom counting as earliest. The sort is stable, so ties keep row order.
    std::stable_sort(d.ruleSets.begin(), d.ruleSets.end(), [](const ScheduleRuleSet &a, const ScheduleRuleSet &b) {
        const bool aOpen = !a.validFrom && !a.validTo;
        const bool bOpen = !b.validFrom && !b.validTo;
        if (aOpen != bOpen)
            return aOpen;
        return a.validFrom.value_or(openStart()) < b.validFrom.value_or(openStart());
    });
    std::stable_sort(d.overrides.begin(), d.overrides.end(),
                     [](const ScheduleOverride &a, const ScheduleOverride &b) { return a.date < b.date; });
    return d;
}

QList<ScheduleItem> ScheduleDraft::toItems() const
{
    QList<ScheduleItem> out;
    for (const ScheduleRuleSet &set : ruleSets) {
        // Rule sets are written in list order, each set's days Sunday to Saturday, and each day's
        // ranges by start. The row order therefore depends only on content and set order.
        for (int dow = 0; dow <= 6; ++dow) {
            QList<TimeRange> ranges = set.days[std::size_t(dow)];
            sortByStart(ranges);
            for (const TimeRange &r : ranges) {
                ScheduleItem i;
                i.kind = u"weekly"_s;
                i.dow = dow;
                i.start = hm(r.start);
                i.end = hm(r.end);
                if (set.validFrom)
                    i.validFrom = ymd(*set.validFrom);
                if (set.validTo)
                    i.validTo = ymd(*set.validTo);
                out << i;
            }
        }
    }
    // The overrides are sorted on a copy, because toItems is const and must not reorder the draft.
    QList<ScheduleOverride> sorted = overrides;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScheduleOverride &a, const ScheduleOverride &b) { return a.date < b.date; });
    for (const ScheduleOverride &o : sorted) {
        if (o.closed) {
            ScheduleItem i;
            i.kind = u"date"_s;
            i.date = ymd(o.date);
            i.closed = true;
            out << i;
            continue;
        }
        QList<TimeRange> ranges = o.ranges;
        sortByStart(ranges);
        for (const TimeRange &r : ranges) {
            ScheduleItem i;
            i.kind = u"date"_s;
            i.date = ymd(o.date);
            i.start = hm(r.start);
            i.end = hm(r.end);
            out << i;
        }
    }
    return out;
}

QString ScheduleDraft::signature() const
{
    QJsonArray rows;
    for (const ScheduleItem &i : toItems())
        rows.append(i.toJson());
    // Tags are not part of the rows, so a clone and its source with the same contents produce the
    // same string.
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

std::optional<QString> rangeIssues(const QList<TimeRange> &ranges)
{
    for (const TimeRange &r : ranges) {
        // Only the first invalid range is reported, and overlap is checked only when every range
        // is valid.
        if (!r.valid())
            return hm(r.start) + u"–"_s + hm(r.end) + u" 的結束時間必須晚於開始時間"_s;
    }
    QList<TimeRange> sorted = ranges;
    sortByStart(sorted);
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const TimeRange &a = sorted[i - 1];
        const TimeRange &b = sorted[i];
        // Neighbours are compared after sorting by start. Touching ranges such as 540–720 and
        // 720–840 do not overlap, but 540–720 and 660–780 do.
        if (b.start < a.end && a.start < b.end)
            return a.label() + u" 與 "_s + b.label() + u" 重疊"_s;
    }
    return std::nullopt;
}

QStringList ScheduleDraft::validate() const
{
    QStringList out;
    for (qsizetype n = 0; n < ruleSets.size(); ++n) {
        const ScheduleRuleSet &set = ruleSets[n];
        // Rule sets are numbered from 1 in list order.
        const QString name = u"週期規則 "_s + QString::number(n + 1);
        if (set.validFrom && set.validTo && *set.validTo < *set.validFrom)
            out << name + u"：有效區間的結束日早於開始日"_s;
        for (int dow = 0; dow <= 6; ++dow) {
            if (const auto issue = rangeIssues(set.days[std::size_t(dow)]))
                out << name + u"・"_s + dowLabel(dow) + u"："_s + *issue;
        }
    }
    for (qsizetype n = 0; n < overrides.size(); ++n) {
        const ScheduleOverride &o = overrides[n];
        const QString date = ymd(o.date);
        // Each later entry for an already seen date is reported once, so three overrides on one
        // date give two messages.
        for (qsizetype k = 0; k < n; ++k) {
            if (sameDay(overrides[k].date, o.date)) {
                out << u"特別日 "_s + date + u" 重複設定"_s;
                break;
            }
        }
        // A closed day needs no ranges, so its range checks are skipped.
        if (o.closed)
            continue;
        if (o.ranges.isEmpty())
            out << u"特別日 "_s + date + u"：請新增時段，或改為「公休」"_s;
        else if (const auto issue = rangeIssues(o.ranges))
            out << u"特別日 "_s + date + u"："_s + *issue;
    }
    return out;
}

const ScheduleOverride *ScheduleDraft::overrideOn(const QDateTime &date) const
{
    for (const ScheduleOverride &o : overrides) {
        if (sameDay(o.date, date))
            return &o;
    }
    return nullptr;
}

std::pair<DayScheduleKind, QList<TimeRange>> ScheduleDraft::resolve(const QDateTime &date) const
{
    if (const ScheduleOverride *o = overrideOn(date)) {
        // An override that is closed or has no ranges makes the day closed, and weekly rules are
        // not consulted.
        if (!o->closed && !o->ranges.isEmpty())
            return {DayScheduleKind::special, mergeRanges(o->ranges)};
        return {DayScheduleKind::closed, {}};
    }
    QList<TimeRange> collected;
    const int dow = dowOf(date);
    // That weekday's ranges are pooled from every rule set whose period holds the date, so
    // overlapping periods add their hours together.
    for (const ScheduleRuleSet &set : ruleSets) {
        if (set.holds(date))
            collected << set.days[std::size_t(dow)];
    }
    // This is also reached when sets hold the date but have no ranges on that weekday.
    if (collected.isEmpty())
        return {DayScheduleKind::none, {}};
    return {DayScheduleKind::weekly, mergeRanges(collected)};
}

bool ScheduleDraft::isEmpty() const
{
    return overrides.isEmpty()
           && std::all_of(ruleSets.begin(), ruleSets.end(), [](const ScheduleRuleSet &s) { return s.isEmpty(); });
}

QList<TimeRange> mergeRanges(const QList<TimeRange> &ranges)
{
    QList<TimeRange> valid;
    for (const TimeRange &r : ranges) {
        if (r.valid())
            valid << r;
    }
    sortByStart(valid);
    QList<TimeRange> out;
    for (const TimeRange &r : valid) {
        // Overlapping or touching ranges merge: 540–720, 700–840 and 900–960 give 540–840 and
        // 900–960.
        if (!out.isEmpty() && out.last().end >= r.start)
            out.last() = TimeRange{out.last().start, std::max(out.last().end, r.end)};
        else
            out << r;
    }
    return out;
}

Closure Closure::fromJson(const QJsonObject &o)
{
    Closure c;
    c.id = _intOrNull(o.value("id"_L1));
    c.date = _str(o.value("date"_L1));
    c.start = _strOrNull(o.value("start"_L1));
    c.end = _strOrNull(o.value("end"_L1));
    c.resourceId = _intOrNull(o.value("resource_id"_L1));
    c.note = _str(o.value("note"_L1));
    return c;
}

QJsonObject Closure::toJson() const
{
    QJsonObject o{{u"date"_s, date}};
    // Times are written only as a pair; if either is missing, neither is sent.
    if (start && end) {
        o.insert(u"start"_s, *start);
        o.insert(u"end"_s, *end);
    }
    o.insert(u"resource_id"_s, resourceId ? QJsonValue(*resourceId) : QJsonValue(QJsonValue::Null));
    o.insert(u"note"_s, note);
    return o;
}

std::optional<QDateTime> Closure::day() const
{
    return parseYmd(date);
}

QString Closure::timeLabel() const
{
    // If either time is missing, the closure gets a fixed label instead of a time span.
    if (start && end)
        return *start + u"–"_s + *end;
    return u"整天"_s;
}

} // namespace models
