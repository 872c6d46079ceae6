#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

// The reports page's data: its ranges, the lenient reader over the Worker's
// reply and the number and text functions every card uses.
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

// Readers that never fail: an object or an empty one; the objects of an
// array; a number (numeric text too) or 0; that number cut toward zero.
QJsonObject m(const QJsonValue &v);
QList<QJsonObject> l(const QJsonValue &v);
double n(const QJsonValue &v);
qint64 i(const QJsonValue &v);

// A rate as a percentage: at most 1 is a fraction, above 1 already a percentage.
double pct(const QJsonValue &v);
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

// Rows 0 (Sunday) to 6 (Saturday) of 24 hours.
using Heatmap = std::array<std::array<qint64, 24>, 7>;

// The Worker's reply, kept whole and read on demand.
class Report
{
public:
    Report() = default;
    explicit Report(QJsonObject reply) : m_reply(std::move(reply)) {}

    const QJsonObject &reply() const { return m_reply; }
    QJsonObject bookings() const { return m(m_reply.value(QLatin1String("bookings"))); }
    QJsonObject revenue() const { return m(m_reply.value(QLatin1String("revenue"))); }
    QJsonObject customers() const { return m(m_reply.value(QLatin1String("customers"))); }
    QJsonObject ai() const { return m(m_reply.value(QLatin1String("ai"))); }
    QJsonObject inbox() const { return m(m_reply.value(QLatin1String("inbox"))); }
    QJsonObject broadcasts() const { return m(m_reply.value(QLatin1String("broadcasts"))); }

    qint64 total() const;
    QMap<QString, qint64> byStatus() const;
    QMap<QString, qint64> bySource() const;
    Heatmap heatmap() const;
    // One entry per day from start to end, zero-filled; reply dates outside
    // are ignored and a later entry of a date replaces an earlier one.
    QList<Day> days(const QDate &start, const QDate &end) const;
    QList<Rank> services() const;
    QList<Rank> resources() const;

private:
    QJsonObject m_reply;
};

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
