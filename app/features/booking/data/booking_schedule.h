#pragma once

// Weekly schedules (rule sets of ranges per day of the week, with dated
// overrides), their wire rows, and closures. Times are minutes of the day,
// dates calendar dates, the day of the week 0 = Sunday … 6 = Saturday.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace models {

enum class ScheduleOwner { service, resource, shop };
QString wireOf(ScheduleOwner owner);
QString debugName(ScheduleOwner owner);

enum class DayScheduleKind { none, weekly, special, closed };

struct TimeRange {
    int start = 0;
    int end = 0;

    bool valid() const { return start >= 0 && start < end && end <= 1440; }
    QString label() const;
    friend bool operator==(const TimeRange &, const TimeRange &) = default;
};

// Tells rule sets apart while they are edited (copies share it, clones get
// their own); never saved.
quint64 nextRuleSetTag();

struct ScheduleRuleSet {
    std::optional<QDateTime> validFrom;
    std::optional<QDateTime> validTo;
    std::array<QList<TimeRange>, 7> days;
    quint64 tag = nextRuleSetTag();

    bool isEmpty() const;
    ScheduleRuleSet clone() const
    {
        ScheduleRuleSet c = *this;
        c.tag = nextRuleSetTag();
        return c;
    }
    bool periodOverlaps(const ScheduleRuleSet &other) const;
    bool holds(const QDateTime &date) const;
};

struct ScheduleOverride {
    QDateTime date;
    bool closed = false;
    QList<TimeRange> ranges;
};

struct ScheduleItem {
    QString kind;
    std::optional<qint64> dow;
    std::optional<QString> date;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<QString> validFrom;
    std::optional<QString> validTo;
    bool closed = false;

    static ScheduleItem fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    friend bool operator==(const ScheduleItem &, const ScheduleItem &) = default;
};

struct ScheduleDraft {
    QList<ScheduleRuleSet> ruleSets;
    QList<ScheduleOverride> overrides;

    static ScheduleDraft fromItems(const QList<ScheduleItem> &items);
    QList<ScheduleItem> toItems() const;
    QString signature() const;
    QStringList validate() const;
    std::pair<DayScheduleKind, QList<TimeRange>> resolve(const QDateTime &date) const;
    const ScheduleOverride *overrideOn(const QDateTime &date) const;
    bool isEmpty() const;
};

std::optional<QString> rangeIssues(const QList<TimeRange> &ranges);
QList<TimeRange> mergeRanges(const QList<TimeRange> &ranges);

struct Closure {
    std::optional<qint64> id;
    QString date;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<qint64> resourceId;
    QString note;

    static Closure fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    std::optional<QDateTime> day() const;
    QString timeLabel() const;
};

} // namespace models
