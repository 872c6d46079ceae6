#pragma once

#include "features/reports/data/report.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The reports page's data: its ranges, the figures of the Worker's report as
// the cards show them, and the number and text functions every card uses.
namespace reports {

enum class Range { week, month, lastMonth, custom };

// "本週", "本月", "上月", "自訂".
QString rangeCaption(Range range);

// Local calendar dates, both included.
struct Dates {
    QDate start;
    QDate end;
    bool operator==(const Dates &) const = default;
    // Whole days from start to end plus one.
    qint64 length() const { return start.daysTo(end) + 1; }
};

// The dates of a fixed range (custom gives none) for the local day of now.
// Days are counted on the calendar, never as 24 hours: a week start taken in
// hours lands on the Sunday before across a daylight-saving change.
std::optional<Dates> rangeFor(Range range, const QDateTime &now);

// The picked range held to 366 days, both ends included.
Dates clampCustom(Dates picked);

// "0%", "12%" from 10 on, else one decimal ("7.5%").
QString fmtPct(double x);
// "45 秒", "3 分鐘", "1 小時 30 分", "2 小時".
QString fmtDuration(double seconds);
// The axis top of a value: 1, 2, 2.5, 5 or 10 times its power of ten.
double nice(double v);

struct Day {
    QDate date;
    qint64 count = 0;
    double revenue = 0;
    bool operator==(const Day &) const = default;
};

struct Rank {
    QString name;
    qint64 count = 0;
    std::optional<QString> note;
};

using models::reports::Heatmap;
using models::reports::Report;

// One entry per day from start to end, zero-filled; reply dates outside are
// ignored and a later entry of a date replaces an earlier one.
QList<Day> days(const Report &report, const QDate &start, const QDate &end);
// The services and the resources by bookings, as the rank cards list them.
QList<Rank> serviceRanks(const Report &report);
QList<Rank> resourceRanks(const Report &report);

// The day with the most bookings, the earliest among equals; none for no days.
std::optional<Day> busiestDay(const QList<Day> &days);

// The hour columns shown: 9 to 21, widened to every hour with a booking.
struct HourWindow {
    int first = 9;
    int last = 21;
};
HourWindow hourWindow(const Heatmap &grid);

// Monday first: 1, 2, 3, 4, 5, 6, 0.
inline constexpr std::array<int, 7> kWeekdayOrder{1, 2, 3, 4, 5, 6, 0};
// "日" … "六", indexed 0 (Sunday) to 6.
QString weekdayChar(int weekday);

// The first cell, Monday first and then by hour inside the window, greater
// than every one before it; none when every cell is 0.
struct Cell {
    int weekday = 0;
    int hour = 0;
    qint64 value = 0;
};
std::optional<Cell> hottestCell(const Heatmap &grid, HourWindow window);

// "yyyy/M/d".
QString fmtRangeDate(const QDate &date);
// "M/d".
QString fmtMonthDay(const QDate &date);

} // namespace reports
