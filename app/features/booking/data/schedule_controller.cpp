/*
 * ScheduleController keeps an editable ScheduleDraft and a signature of the last state passed to
 * reset, so dirty() is true once the draft's signature differs from it. Edits go through update(),
 * which runs the caller's change on the draft and then emits changed. The schedule functions work
 * on times counted in minutes since midnight, where readTimeField turns "HH:MM" into h*60+min and
 * an end may reach 1440. They parse and check typed times, propose and template weekly ranges, and
 * add or replace per-date overrides, re-sorting overrides by date after each insert. They also
 * size the week timeline shown from the resolved draft. DaySwitchMemory remembers the ranges of a
 * weekday switched off, keyed by the rule set's tag and the weekday, so switching it back on can
 * restore them.
 */
#include "features/booking/data/schedule_controller.h"

#include "features/booking/data/booking_models.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::ScheduleDraft;
using models::ScheduleOverride;
using models::ScheduleRuleSet;
using models::TimeRange;

namespace core {

ScheduleController::ScheduleController(QObject *parent) : QObject(parent)
{
    // The signature of the empty draft becomes the saved baseline, so a new controller is not
    // dirty.
    m_saved = m_draft.signature();
}

void ScheduleController::reset(const QList<models::ScheduleItem> &rows)
{
    m_draft = ScheduleDraft::fromItems(rows);
    // Rows given to reset become both the draft and the new clean baseline.
    m_saved = m_draft.signature();
    Q_EMIT changed();
}

bool ScheduleController::dirty() const
{
    // Dirtiness compares signatures, so an edit that is undone back to the same signature reads
    // clean again.
    return m_draft.signature() != m_saved;
}

void ScheduleController::update(const std::function<void(ScheduleDraft &)> &change)
{
    // changed is emitted after every update, even when the change left the draft as it was.
    change(m_draft);
    Q_EMIT changed();
}

namespace schedule {

namespace {

constexpr TimeRange kDefaultRange{600, 1080};

void sortByStart(QList<TimeRange> &ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
}

void sortOverrides(ScheduleDraft &draft)
{
    std::stable_sort(draft.overrides.begin(), draft.overrides.end(),
                     [](const ScheduleOverride &a, const ScheduleOverride &b) { return a.date < b.date; });
}

bool overlaps(const TimeRange &a, const TimeRange &b)
{
    // Overlap is half-open: 600–720 and 720–780 touch but do not overlap.
    return a.start < b.end && b.start < a.end;
}

bool hasBound(const ScheduleRuleSet &set)
{
    return set.validFrom || set.validTo;
}

} // namespace

QString filterTimeInput(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u':')
            out += c;
    }
    // Only digits and colons are kept, then at most five characters: "9:3a0x" gives "9:30",
    // "12:345" gives "12:34".
    return out.left(5);
}

QString formatTimeInput(const QString &text)
{
    static const QRegularExpression fourDigits(u"^[0-9]{4}$"_s);
    // Only exactly four digits get a colon: "0930" gives "09:30", while "930" stays as typed.
    if (fourDigits.match(text).hasMatch())
        return text.left(2) + u':' + text.mid(2);
    return text;
}

std::optional<int> readTimeField(const QString &text, bool asEnd)
{
    static const QRegularExpression bare(u"^[0-9]{3,4}$"_s);
    static const QRegularExpression shape(u"^([0-9]{1,2}):([0-9]{2})$"_s);
    QString t = text.trimmed();
    // Three or four bare digits are split before the last two: "930" gives "9:30", "1800" gives
    // "18:00".
    if (bare.match(t).hasMatch())
        t = t.left(t.size() - 2) + u':' + t.right(2);
    const auto m = shape.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    // 24:00 is accepted only as an end, giving 1440; as a start it fails the hour check below.
    // "09:30" gives 570.
    if (asEnd && h == 24 && min == 0)
        return 1440;
    if (h > 23 || min > 59)
        return std::nullopt;
    return h * 60 + min;
}

QString startFieldText(int minutes)
{
    // A start is shown within 0..1439, while an end may show up to 1440.
    return models::hm(std::clamp(minutes, 0, 1439));
}

QString endFieldText(int minutes)
{
    return models::hm(std::clamp(minutes, 0, 1440));
}

std::optional<QString> timeRangeError(const QString &start, const QString &end, const QList<TimeRange> &others)
{
    const auto s = readTimeField(start, false);
    if (!s)
        return u"開始時間格式請用 HH:MM（例如 09:30）"_s;
    const auto e = readTimeField(end, true);
    if (!e)
        return u"結束時間格式請用 HH:MM（例如 18:00）"_s;
    // An equal start and end is rejected as well as a reversed pair.
    if (*s >= *e)
        return u"結束時間必須晚於開始時間"_s;
    const TimeRange r{*s, *e};
    for (const TimeRange &o : others) {
        // The first of the other ranges that overlaps is the one named in the message.
        if (overlaps(r, o))
            return u"與同一天的 "_s + o.label() + u" 重疊"_s;
    }
    return std::nullopt;
}

bool showTimeRangeError(bool attempted, const QString &start, const QString &end)
{
    // The error shows after an attempt, or once both fields reach four characters: "9:3" with
    // "18:00" stays quiet until an attempt.
    return attempted || (start.size() >= 4 && end.size() >= 4);
}

const QList<TimePreset> &timePresets()
{
    static const QList<TimePreset> presets{{u"上午"_s, {540, 720}},
                                           {u"下午"_s, {780, 1080}},
                                           {u"晚上"_s, {1080, 1320}},
                                           {u"全天"_s, {600, 1200}}};
    return presets;
}

QList<int> quickDays(const QString &which, int sourceDow)
{
    QList<int> days;
    // Weekdays run 0 to 6, with 1–5 as weekdays and 0 and 6 as the weekend. An unknown name gives
    // an empty list, and the source day is removed so a copy never targets itself.
    if (which == u"平日"_s)
        days = {1, 2, 3, 4, 5};
    else if (which == u"週末"_s)
        days = {0, 6};
    else if (which == u"全部"_s)
        days = {0, 1, 2, 3, 4, 5, 6};
    days.removeAll(sourceDow);
    return days;
}

ScheduleRuleSet newRuleSet(const ScheduleDraft &draft, const QDateTime &today)
{
    ScheduleRuleSet set;
    // The first rule set opens Monday to Friday with the default range and no dates. Later sets
    // copy the first set's days and are bounded from today to 30 days on.
    if (draft.ruleSets.isEmpty()) {
        for (int dow = 1; dow <= 5; ++dow)
            set.days[std::size_t(dow)] = {kDefaultRange};
        return set;
    }
    set.days = draft.ruleSets.first().days;
    set.validFrom = models::dateOnly(today);
    set.validTo = models::addDays(today, 30);
    return set;
}

void applyTemplate(ScheduleRuleSet &set, const QString &name)
{
    // All days are cleared first, so an unknown template name leaves every day closed.
    for (auto &day : set.days)
        day.clear();
    if (name == "weekday"_L1) {
        for (int dow = 1; dow <= 5; ++dow)
            set.days[std::size_t(dow)] = {{600, 1200}};
    } else if (name == "everyday"_L1) {
        for (auto &day : set.days)
            day = {{600, 1200}};
    } else if (name == "split"_L1) {
        for (int dow = 1; dow <= 6; ++dow)
            set.days[std::size_t(dow)] = {{600, 720}, {780, 1080}};
    }
}

TimeRange proposeRange(const QList<TimeRange> &ranges)
{
    if (ranges.isEmpty())
        return kDefaultRange;
    const TimeRange latest =
        *std::max_element(ranges.begin(), ranges.end(), [](const TimeRange &a, const TimeRange &b) { return a.end < b.end; });
    // The new range starts an hour after the latest end and lasts two hours, within caps. A latest
    // end of 1080 gives 1140–1260; a latest end of 1400 gives 1380–1435.
    const int start = std::clamp(latest.end + 60, 0, 1380);
    const int end = std::clamp(start + 120, start + 5, 1435);
    return {start, end};
}

void applyRangeEdit(QList<TimeRange> &ranges, qsizetype index, const TimeRange &answer)
{
    if (index < 0 || index >= ranges.size())
        return;
    // The kDeleteRange answer removes the range instead of storing it; either way the list is
    // re-sorted by start.
    if (answer == kDeleteRange)
        ranges.removeAt(index);
    else
        ranges[index] = answer;
    sortByStart(ranges);
}

QList<TimeRange> problemRanges(const QList<TimeRange> &ranges)
{
    QList<TimeRange> marked;
    if (!models::rangeIssues(ranges))
        return marked;
    QList<TimeRange> sorted = ranges;
    sortByStart(sorted);
    const auto mark = [&marked](const TimeRange &r) {
        if (!marked.contains(r))
            marked << r;
    };
    // After sorting, invalid ranges are marked, and each range is compared only with the one
    // before it; mark keeps each range once.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const TimeRange &r = sorted[i];
        if (r.start >= r.end || r.start < 0 || r.end > 1440)
            mark(r);
        if (i > 0 && overlaps(sorted[i - 1], r)) {
            mark(sorted[i - 1]);
            mark(r);
        }
    }
    return marked;
}

QList<int> overlappingSets(const ScheduleDraft &draft, qsizetype index)
{
    QList<int> out;
    // An unbounded set is never compared. The result lists 1-based positions, so set 0 overlapping
    // the third set gives {3}.
    if (index < 0 || index >= draft.ruleSets.size() || !hasBound(draft.ruleSets[index]))
        return out;
    const ScheduleRuleSet &set = draft.ruleSets[index];
    for (qsizetype i = 0; i < draft.ruleSets.size(); ++i) {
        if (i != index && hasBound(draft.ruleSets[i]) && set.periodOverlaps(draft.ruleSets[i]))
            out << int(i + 1);
    }
    return out;
}

int openDays(const ScheduleDraft &draft, const QDateTime &monthStart)
{
    const QDateTime first = models::monthStartOf(monthStart);
    const QDateTime last = models::monthEndOf(monthStart);
    int n = 0;
    // A day counts as open when the draft resolves at least one range for it.
    for (QDateTime d = first; d <= last; d = models::addDays(d, 1)) {
        if (!draft.resolve(d).second.isEmpty())
            ++n;
    }
    return n;
}

void DaySwitchMemory::toggle(ScheduleRuleSet &set, int dow, bool on)
{
    if (dow < 0 || dow > 6)
        return;
    auto &day = set.days[std::size_t(dow)];
    const std::pair<quint64, int> key{set.tag, dow};
    // Switching off stores the day's ranges under (tag, weekday). take then removes the entry on
    // the way back, so it is restored once.
    if (!on) {
        m_saved.insert(key, day);
        day.clear();
        return;
    }
    const QList<TimeRange> saved = m_saved.take(key);
    // An empty stored list, from a day that was already closed, falls through to copying.
    if (!saved.isEmpty()) {
        day = saved;
        return;
    }
    // This walks back through the week with wrap-around. For weekday 1 with Sunday empty and
    // Saturday open, back=1 checks 0, then back=2 copies 6; with no open day the default range is
    // used.
    for (int back = 1; back <= 6; ++back) {
        const auto &earlier = set.days[std::size_t((dow - back + 7) % 7)];
        if (!earlier.isEmpty()) {
            day = earlier;
            return;
        }
    }
    day = {kDefaultRange};
}

bool DaySwitchMemory::remembers(const ScheduleRuleSet &set, int dow) const
{
    return m_saved.contains({set.tag, dow});
}

bool addSpecialDay(ScheduleDraft &draft, const QDateTime &date)
{
    // A date that already has an override is left alone and reports false.
    if (draft.overrideOn(date))
        return false;
    const bool open = !draft.resolve(date).second.isEmpty();
    ScheduleOverride o{models::dateOnly(date), open, {}};
    // The new override flips the resolved state: an open date gets a closed override with no
    // ranges, and a closed date opens with the default range.
    if (!open)
        o.ranges = {kDefaultRange};
    draft.overrides << o;
    sortOverrides(draft);
    return true;
}

void removeSpecialDays(ScheduleDraft &draft, const QDateTime &date)
{
    draft.overrides.removeIf([&date](const ScheduleOverride &o) { return models::sameDay(o.date, date); });
}

void closeDay(ScheduleDraft &draft, const QDateTime &date)
{
    removeSpecialDays(draft, date);
    // Any overrides on the date are replaced by a single closed one.
    draft.overrides << ScheduleOverride{models::dateOnly(date), true, {}};
    sortOverrides(draft);
}

QList<TimeRange> customBase(const ScheduleDraft &draft, const QDateTime &date)
{
    if (const ScheduleOverride *o = draft.overrideOn(date); o && !o->closed)
        return o->ranges;
    return draft.resolve(date).second;
}

void setCustomDay(ScheduleDraft &draft, const QDateTime &date, const TimeRange &answer, const QList<TimeRange> &base)
{
    removeSpecialDays(draft, date);
    ScheduleOverride o{models::dateOnly(date), false, {answer}};
    // The answer replaces the first base range and the rest are kept: base [A, B, C] gives
    // [answer, B, C], and an empty base gives [answer].
    o.ranges << base.mid(1);
    draft.overrides << o;
    sortOverrides(draft);
}

TimelineAxis timelineAxis(const ScheduleDraft &draft, const QDateTime &today)
{
    std::optional<int> earliest;
    std::optional<int> latest;
    for (int i = 0; i < 7; ++i) {
        // The axis spans the ranges resolved over seven days from today, padded an hour each side.
        // 540 and 1260 are used when there are none.
        for (const TimeRange &r : draft.resolve(models::addDays(today, i)).second) {
            earliest = std::min(earliest.value_or(r.start), r.start);
            latest = std::max(latest.value_or(r.end), r.end);
        }
    }
    const int lo = std::clamp(earliest.value_or(540) - 60, 0, 1440);
    const int hi = std::clamp(latest.value_or(1260) + 60, 0, 1440);
    // The low bound is floored to the hour and the high one rounded up, capped at 1440: earliest
    // 570 and latest 1110 give 480–1200.
    return {lo / 60 * 60, std::min(1440, (hi + 59) / 60 * 60)};
}

TimelineColumns timelineColumns(int available)
{
    TimelineColumns c;
    if (available < 520) {
        // Too narrow for a status column: the status reads under the bar,
        // which leaves room at its end for half the last hour's label.
        c.date = 92;
        c.status = 0;
        c.track = std::clamp(available - c.date - 18, 80, 4000);
        return c;
    } else {
        c.date = 152;
        c.status = 156;
    }
    // The track takes what remains, within 80..4000: 800 available gives 800−152−156 = 492.
    c.track = std::clamp(available - c.date - c.status, 80, 4000);
    return c;
}

int timelineTickStep(int span, double trackWidth)
{
    // The first step at least the span's initial step whose ticks fall 44 or more apart is chosen.
    // For span 600 and width 400, 120 gives 80 apart and is picked; a span of 0 falls back to 720.
    const int initial = span > 840 ? 180 : span > 480 ? 120 : 60;
    for (const int step : {60, 120, 180, 240, 360, 720}) {
        if (step >= initial && span > 0 && double(step) / span * trackWidth >= 44)
            return step;
    }
    return 720;
}

} // namespace schedule

} // namespace core
