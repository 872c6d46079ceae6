/*
 * Turns the Worker's JSON reply into typed values through readers that fall back to empty or 0
 * instead of failing. Report keeps the reply whole and re-reads a section on each call; days()
 * joins the bookings and revenue daily lists by date text into a zero-filled series. The free
 * functions format numbers and pick the heatmap's hour window and hottest cell.
 */
#include "widgets/reports/report_data.h"

#include "widgets/common/format.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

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
        // dayOfWeek() counts Monday as 1 and Sunday as 7, so a Wednesday (3) goes back 2 days to
        // Monday, and a Sunday goes back 6.
        return Dates{t.addDays(-(t.dayOfWeek() - 1)), t};
    case Range::month:
        return Dates{QDate(t.year(), t.month(), 1), t};
    case Range::lastMonth: {
        const QDate first = QDate(t.year(), t.month(), 1);
        // One month back from the first, up to the day before the first, so the previous month's
        // length, including February in leap years, comes from the calendar.
        return Dates{first.addMonths(-1), first.addDays(-1)};
    }
    case Range::custom:
        break;
    }
    return std::nullopt;
}

Dates clampCustom(Dates picked)
{
    // 365 days after the start gives 366 days with both ends counted; a range whose end is before
    // its start is left unchanged.
    if (picked.start.daysTo(picked.end) > 365)
        picked.end = picked.start.addDays(365);
    return picked;
}

QJsonObject m(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QList<QJsonObject> l(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray())
        return out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &e : array)
        if (e.isObject())
            out.append(e.toObject());
    return out;
}

double n(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // The C locale accepts only a dot as decimal separator; surrounding spaces are trimmed,
        // and non-finite results such as infinity become 0.
        const double x = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        return ok && std::isfinite(x) ? x : 0;
    }
    return 0;
}

qint64 i(const QJsonValue &v)
{
    // Cutting toward zero makes -2.7 into -2; 9e15 sits below 2^53, so the clamp value is exact
    // and the conversion stays defined.
    const double x = std::trunc(n(v));
    // Past what an integer holds is no count anyone will see; keep it finite.
    constexpr double kMax = 9.0e15;
    if (x > kMax)
        return qint64(kMax);
    if (x < -kMax)
        return qint64(-kMax);
    return qint64(x);
}

double pct(const QJsonValue &v)
{
    const double x = n(v);
    // Exactly 1 counts as a fraction: 1 gives 100, 0.25 gives 25, 37 stays 37.
    return x > 1 ? x : x * 100;
}

QString fmtPct(double x)
{
    if (x == 0)
        return u"0%"_s;
    if (x >= 10)
        return QString::number(qint64(std::round(x))) + u'%';
    // Rounded to tenths first: 7.46 gives 74.6, rounded to 75, so "7.5%".
    return QString::number(std::round(x * 10) / 10, 'f', 1) + u'%';
}

QString fmtDuration(double s)
{
    if (s < 60)
        return QString::number(qint64(std::round(s))) + u" 秒"_s;
    if (s < 3600)
        return QString::number(qint64(std::round(s / 60))) + u" 分鐘"_s;
    qint64 h = qint64(s) / 3600;
    // Hours are cut, the rest rounded to minutes: 5370 s gives 1 hour, 1770 s left, 29.5 minutes,
    // rounded to 30, so "1 小時 30 分".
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
    // Zero, negatives and NaN all fail this test and get 1.
    if (!(v > 0))
        return 1;
    // e is the power of ten at or below v: 37 gives e = 1, mag = 10, and the first step with 37 ≤
    // step × 10 is 5, so 50.
    const int e = int(std::floor(std::log(v) / std::log(10.0)));
    double mag = 1;
    if (e >= 0) {
        for (int k = 0; k < e; ++k)
            mag *= 10;
    } else {
        mag = std::pow(10.0, e);
    }
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (v <= step * mag)
            return step * mag;
    return mag * 10;
}

qint64 Report::total() const
{
    return i(bookings().value("total"_L1));
}

namespace {

QMap<QString, qint64> countsOf(const QJsonValue &v)
{
    QMap<QString, qint64> out;
    const QJsonObject o = m(v);
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), i(it.value()));
    return out;
}

// A date as the reply wrote it: text as is, anything else in its text form.
QString dateKey(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double x = v.toDouble();
        // Whole numbers print as plain digits rather than in exponent form; other numbers use
        // QString::number's default form.
        if (x == std::trunc(x) && std::abs(x) < 1e15)
            return QString::number(qint64(x));
        return QString::number(x);
    }
    if (v.isBool())
        return v.toBool() ? u"true"_s : u"false"_s;
    // Null reads as "null"; arrays, objects and missing values give an empty key.
    return v.isNull() ? u"null"_s : QString();
}

QString textOr(const QJsonValue &v, const QString &fallback)
{
    const QString text = v.isString() ? v.toString() : QString();
    // An empty name falls back as well as a missing or non-text one.
    return text.isEmpty() ? fallback : text;
}

} // namespace

QMap<QString, qint64> Report::byStatus() const
{
    return countsOf(bookings().value("by_status"_L1));
}

QMap<QString, qint64> Report::bySource() const
{
    return countsOf(bookings().value("by_source"_L1));
}

Heatmap Report::heatmap() const
{
    Heatmap grid{};
    const QJsonValue field = bookings().value("heatmap"_L1);
    if (!field.isArray())
        return grid;
    const QJsonArray rows = field.toArray();
    // Rows past 7 and hours past 24 are ignored; rows that are not arrays stay all zero.
    for (int r = 0; r < 7 && r < rows.size(); ++r) {
        if (!rows.at(r).isArray())
            continue;
        const QJsonArray row = rows.at(r).toArray();
        for (int h = 0; h < 24 && h < row.size(); ++h)
            grid[std::size_t(r)][std::size_t(h)] = i(row.at(h));
    }
    return grid;
}

QList<Day> Report::days(const QDate &start, const QDate &end) const
{
    QList<Day> out;
    if (!start.isValid() || !end.isValid() || end < start)
        return out;
    QHash<QString, qint64> counts;
    for (const QJsonObject &e : l(bookings().value("daily"_L1)))
        counts.insert(dateKey(e.value("date"_L1)), i(e.value("count"_L1)));
    QHash<QString, double> amounts;
    for (const QJsonObject &e : l(revenue().value("daily"_L1)))
        amounts.insert(dateKey(e.value("date"_L1)), n(e.value("amount"_L1)));
    out.reserve(start.daysTo(end) + 1);
    for (QDate d = start; d <= end; d = d.addDays(1)) {
        // A reply date in any other text form never matches and its day reads as 0.
        const QString key = d.toString(u"yyyy-MM-dd"_s);
        out.append(Day{d, counts.value(key, 0), amounts.value(key, 0)});
    }
    return out;
}

QList<Rank> Report::services() const
{
    QList<Rank> out;
    for (const QJsonObject &e : l(bookings().value("by_service"_L1)))
        out.append(Rank{textOr(e.value("name"_L1), u"（已刪除的服務）"_s), i(e.value("count"_L1)),
                        kit::fmtMoney(n(e.value("amount"_L1)))});
    return out;
}

QList<Rank> Report::resources() const
{
    QList<Rank> out;
    for (const QJsonObject &e : l(bookings().value("by_resource"_L1)))
        out.append(Rank{textOr(e.value("name"_L1), u"（已刪除）"_s), i(e.value("count"_L1)), std::nullopt});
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
    // Starts at 9 to 21 and only widens: a booking at hour 6 anywhere in the week makes first 6.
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
    // Wraps any integer into 0..6: -1 gives 6 ("六"), 7 gives 0 ("日").
    return chars[((weekday % 7) + 7) % 7];
}

std::optional<Cell> hottestCell(const Heatmap &grid, HourWindow window)
{
    std::optional<Cell> best;
    for (const int wd : kWeekdayOrder)
        for (int h = window.first; h <= window.last; ++h) {
            // Expects window.first and window.last inside 0..23, as hourWindow gives.
            const qint64 v = grid[std::size_t(wd)][std::size_t(h)];
            // Strict greater-than makes the first cell in Monday-first order win ties, and zero
            // cells are never picked.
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
