/*
 * Turns a report and a chosen range into what the reports page shows: captions and dates for each
 * range, a per-day list with gaps filled by zeros, ranked services and resources, the busiest day,
 * the heatmap's hour window and hottest cell, and text for percentages, durations and dates.
 * nice() gives the rounded axis tops the daily chart scales against.
 */
#include "features/reports/report_data.h"

#include "widgets/common/format.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace reports {

QString rangeCaption(Range range)
{
    switch (range) {
    case Range::week:
        return u"本週"_s;
    case Range::month:
        return u"本月"_s;
    case Range::lastMonth:
        return u"上月"_s;
    case Range::custom:
        break;
    }
    return u"自訂"_s;
}

std::optional<Dates> rangeFor(Range range, const QDateTime &now)
{
    const QDate t = now.date();
    if (!t.isValid())
        return std::nullopt;
    switch (range) {
    case Range::week:
        // Qt counts Monday as 1, so a Wednesday goes back two days to Monday.
        return Dates{t.addDays(-(t.dayOfWeek() - 1)), t};
    case Range::month:
        return Dates{QDate(t.year(), t.month(), 1), t};
    case Range::lastMonth: {
        const QDate first = QDate(t.year(), t.month(), 1);
        // From 15 March: 1 February to the last day of February.
        return Dates{first.addMonths(-1), first.addDays(-1)};
    }
    case Range::custom:
        break;
    }
    return std::nullopt;
}

Dates clampCustom(Dates picked)
{
    // At most 366 days, both ends included; an end before the start is left as it is.
    if (picked.start.daysTo(picked.end) > 365)
        picked.end = picked.start.addDays(365);
    return picked;
}

QString fmtPct(double x)
{
    if (x == 0)
        return u"0%"_s;
    // 12.34 reads "12%", 3.46 reads "3.5%".
    if (x >= 10)
        return QString::number(qint64(std::round(x))) + u'%';
    return QString::number(std::round(x * 10) / 10, 'f', 1) + u'%';
}

QString fmtDuration(double s)
{
    if (s < 60)
        return QString::number(qint64(std::round(s))) + u" 秒"_s;
    if (s < 3600)
        return QString::number(qint64(std::round(s / 60))) + u" 分鐘"_s;
    qint64 h = qint64(s) / 3600;
    qint64 minutes = qint64(std::round(std::fmod(s, 3600) / 60));
    // 59.5 minutes and more round to a whole hour: carry it.
    if (minutes == 60) {
        ++h;
        minutes = 0;
    }
    if (minutes == 0)
        return QString::number(h) + u" 小時"_s;
    return QString::number(h) + u" 小時 "_s + QString::number(minutes) + u" 分"_s;
}

double nice(double v)
{
    // Zero, negative or NaN gives 1.
    if (!(v > 0))
        return 1;
    // The power of ten at or below v; exact by multiplication for whole powers.
    const int e = int(std::floor(std::log(v) / std::log(10.0)));
    double mag = 1;
    if (e >= 0) {
        for (int k = 0; k < e; ++k)
            mag *= 10;
    } else {
        mag = std::pow(10.0, e);
    }
    // The first of 1, 2, 2.5, 5, 10 times that power reaching v: 37 gives 50, 0.03 gives 0.05.
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (v <= step * mag)
            return step * mag;
    // Reached only when log rounding leaves v above 10 times the power.
    return mag * 10;
}

QList<Day> days(const Report &report, const QDate &start, const QDate &end)
{
    QList<Day> out;
    if (!start.isValid() || !end.isValid() || end < start)
        return out;
    QHash<QString, qint64> counts;
    for (const auto &e : report.bookings.daily)
        counts.insert(e.date, e.count);
    QHash<QString, double> amounts;
    for (const auto &e : report.revenue.daily)
        amounts.insert(e.date, e.amount);
    out.reserve(start.daysTo(end) + 1);
    // One entry per date from start to end inclusive; a date the reply lacks reads 0.
    for (QDate d = start; d <= end; d = d.addDays(1)) {
        const QString key = d.toString(u"yyyy-MM-dd"_s);
        out.append(Day{d, counts.value(key, 0), amounts.value(key, 0)});
    }
    return out;
}

QList<Rank> serviceRanks(const Report &report)
{
    QList<Rank> out;
    for (const auto &e : report.bookings.byService)
        out.append(Rank{e.name.isEmpty() ? u"（已刪除的服務）"_s : e.name, e.count, kit::fmtMoney(e.amount)});
    return out;
}

QList<Rank> resourceRanks(const Report &report)
{
    QList<Rank> out;
    for (const auto &e : report.bookings.byResource)
        out.append(Rank{e.name.isEmpty() ? u"（已刪除）"_s : e.name, e.count, std::nullopt});
    return out;
}

std::optional<Day> busiestDay(const QList<Day> &days)
{
    std::optional<Day> best;
    for (const Day &d : days)
        if (!best || d.count > best->count)
            best = d;
    return best;
}

HourWindow hourWindow(const Heatmap &grid)
{
    HourWindow w;
    for (int h = 0; h < 24; ++h)
        for (const auto &row : grid)
            if (row[std::size_t(h)] > 0) {
                w.first = std::min(w.first, h);
                w.last = std::max(w.last, h);
            }
    return w;
}

QString weekdayChar(int weekday)
{
    static const QString chars[7] = {u"日"_s, u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s};
    // Wraps any integer: −1 gives "六".
    return chars[((weekday % 7) + 7) % 7];
}

std::optional<Cell> hottestCell(const Heatmap &grid, HourWindow window)
{
    std::optional<Cell> best;
    for (const int wd : kWeekdayOrder)
        for (int h = window.first; h <= window.last; ++h) {
            const qint64 v = grid[std::size_t(wd)][std::size_t(h)];
            // The first cell met in kWeekdayOrder wins ties; empty cells are never picked.
            if (v > 0 && (!best || v > best->value))
                best = Cell{wd, h, v};
        }
    return best;
}

QString fmtRangeDate(const QDate &date)
{
    return date.toString(u"yyyy/M/d"_s);
}

QString fmtMonthDay(const QDate &date)
{
    return date.toString(u"M/d"_s);
}

} // namespace reports
