#pragma once

// One weekly schedule being edited: the draft beside the signature of what
// was last loaded or saved. The rules the schedule editor and its dialogs
// apply to the draft live here too, free of widgets, so they can be tested.

#include "features/booking/data/booking_schedule.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace core {

class ScheduleController : public QObject
{
    Q_OBJECT
public:
    explicit ScheduleController(QObject *parent = nullptr);

    const models::ScheduleDraft &draft() const { return m_draft; }
    // The draft becomes the rows' and counts as saved.
    void reset(const QList<models::ScheduleItem> &rows);
    bool dirty() const;
    QList<models::ScheduleItem> items() const { return m_draft.toItems(); }
    QStringList validate() const { return m_draft.validate(); }
    bool isEmpty() const { return m_draft.isEmpty(); }
    // Runs the change on the draft in place, then tells the listeners.
    void update(const std::function<void(models::ScheduleDraft &)> &change);

Q_SIGNALS:
    void changed();

private:
    models::ScheduleDraft m_draft;
    QString m_saved;
};

namespace schedule {

// --- the time-range dialog

// What `others` and the delete answer look like.
inline constexpr models::TimeRange kDeleteRange{-1, -1};

// Only digits and ":" pass, at most five of them.
QString filterTimeInput(const QString &text);
// Four digits without a colon become HH:MM.
QString formatTimeInput(const QString &text);
// 930 reads as 9:30 and 0930 as 09:30; 00:00–23:59, and 24:00 as an end
// only, so a day that runs to midnight keeps its last minutes.
std::optional<int> readTimeField(const QString &text, bool asEnd);
// What the fields show of a range: the start within 00:00–23:59, the end
// within 00:00–24:00.
QString startFieldText(int minutes);
QString endFieldText(int minutes);
// The dialog's first error, none when the range can be taken.
std::optional<QString> timeRangeError(const QString &start, const QString &end,
                                      const QList<models::TimeRange> &others);
// The error line shows once a confirmation was tried or both fields are full.
bool showTimeRangeError(bool attempted, const QString &start, const QString &end);

struct TimePreset {
    QString name;
    models::TimeRange range;
};
const QList<TimePreset> &timePresets();

// --- copy days: the quick choices ("平日", "週末", "全部", "清除"),
// ascending, without the source day.
QList<int> quickDays(const QString &which, int sourceDow);

// --- the editor's changes

// The first set: Monday to Friday 10:00–18:00, unbounded; later ones copy
// the first set's days for today and the next 30 days.
models::ScheduleRuleSet newRuleSet(const models::ScheduleDraft &draft, const QDateTime &today);
// "weekday", "everyday", "split" or "clear"; the period stays.
void applyTemplate(models::ScheduleRuleSet &set, const QString &name);
// Where a new range of the list is proposed.
models::TimeRange proposeRange(const QList<models::TimeRange> &ranges);
// The time-range dialog's answer for position i: the delete marker removes
// it, anything else replaces it; the list is then sorted by start.
void applyRangeEdit(QList<models::TimeRange> &ranges, qsizetype index, const models::TimeRange &answer);
// Ranges of one day that take part in its problem (by value).
QList<models::TimeRange> problemRanges(const QList<models::TimeRange> &ranges);
// Positions (from 1) of the other bounded sets whose periods overlap set i;
// empty for a set without bounds.
QList<int> overlappingSets(const models::ScheduleDraft &draft, qsizetype index);
// Days of the month (first of month given) that resolve to some range.
int openDays(const models::ScheduleDraft &draft, const QDateTime &monthStart);

// Switching a day off remembers its ranges per (set, weekday); switching on
// gives them back, else copies the nearest earlier day with ranges, else
// 10:00–18:00.
class DaySwitchMemory
{
public:
    void toggle(models::ScheduleRuleSet &set, int dow, bool on);
    bool remembers(const models::ScheduleRuleSet &set, int dow) const;

private:
    QHash<std::pair<quint64, int>, QList<models::TimeRange>> m_saved;
};

// A special day for the date: closed when the date is open by the weekly
// rules, else 10:00–18:00. False, and nothing added, when the date already
// has one.
bool addSpecialDay(models::ScheduleDraft &draft, const QDateTime &date);
// The day sheet's "closed" and "remove".
void closeDay(models::ScheduleDraft &draft, const QDateTime &date);
void removeSpecialDays(models::ScheduleDraft &draft, const QDateTime &date);
// The day sheet's "custom": the ranges the dialog starts from, and the day
// once the dialog answered.
QList<models::TimeRange> customBase(const models::ScheduleDraft &draft, const QDateTime &date);
void setCustomDay(models::ScheduleDraft &draft, const QDateTime &date, const models::TimeRange &answer,
                  const QList<models::TimeRange> &base);

// --- the week timeline

struct TimelineAxis {
    int start = 0;
    int end = 0;
    int span() const { return end - start; }
};
// Seven days from today: an hour either side of the earliest start and the
// latest end, on whole hours; 09:00–21:00 when nothing is open.
TimelineAxis timelineAxis(const models::ScheduleDraft &draft, const QDateTime &today);
struct TimelineColumns {
    int date = 0;
    int status = 0;  // 0: the status reads under the bar
    int track = 0;
};
TimelineColumns timelineColumns(int available);
int timelineTickStep(int span, double trackWidth);

} // namespace schedule

} // namespace core
