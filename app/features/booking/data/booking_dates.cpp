// Taipei calendar arithmetic and instants (declared in booking_models.h).

#include "features/booking/data/booking_models.h"

#include "models/json_read.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <array>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// Taipei keeps UTC+8 with no daylight saving, so one fixed shift in seconds gives its wall clock
// at any instant.
constexpr qint64 kTaipeiOffsetSecs = 8 * 3600;
// Signs for Monday through Sunday, indexed by ISO weekday minus one.
const std::array<QString, 7> kWeekSigns{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};

} // namespace

// ---- dates

QDateTime toTaipei(const QDateTime &instant)
{
    // Plain epoch arithmetic: Taipei keeps UTC+8 all year, and an instant
    // held in local time would cost a zone lookup here.
    if (!instant.isValid())
        return {};
    // The result is tagged UTC but holds Taipei wall time, so its date() and time() read as
    // Taipei; passing it through toTaipei again would add another 8 hours.
    return QDateTime::fromMSecsSinceEpoch(instant.toMSecsSinceEpoch() + kTaipeiOffsetSecs * 1000, Qt::UTC);
}

QDateTime instantAt(qint64 secsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::UTC);
}

QDateTime calendarDate(int year, int month, int day)
{
    // Months are folded into one count from year 0 and split with floor division, so any month
    // number gives month 1..12: 2024 with month 13 gives total 24300, y 2025, m 1; total -1 gives
    // y -1, m 12. The day then rolls through addDays, so day 0 is the previous month's last day.
    const int total = year * 12 + (month - 1);
    const int y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int m = total - y * 12 + 1;
    return QDateTime(QDate(y, m, 1).addDays(day - 1), QTime(0, 0), Qt::UTC);
}

QDateTime dateOnly(const QDateTime &value)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month(), d.day());
}

QDateTime addDays(const QDateTime &value, int n)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month(), d.day() + n);
}

QDateTime addMonths(const QDateTime &value, int n)
{
    const QDate d = value.date();
    // The day is forced to 1, so adding a month never spills into the month after it: Jan 31 plus
    // one month gives Feb 1.
    return calendarDate(d.year(), d.month() + n, 1);
}

QDateTime monthStartOf(const QDateTime &value)
{
    return addMonths(value, 0);
}

QDateTime monthEndOf(const QDateTime &value)
{
    const QDate d = value.date();
    // Day 0 of the next month is this month's last day: any day in February 2024 gives Feb 29.
    return calendarDate(d.year(), d.month() + 1, 0);
}

QDateTime weekStartOf(const QDateTime &value)
{
    // ISO dayOfWeek is 1 on Monday, so weeks start on Monday; a Wednesday (3) goes back 2 days.
    return addDays(dateOnly(value), 1 - value.date().dayOfWeek());
}

bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.date() == b.date();
}

int dowOf(const QDateTime &value)
{
    // Maps ISO 1..7 to 0..6 with Sunday as 0.
    return value.date().dayOfWeek() % 7;
}

int minuteOfDay(const QDateTime &value)
{
    return value.time().hour() * 60 + value.time().minute();
}

QString ymd(const QDateTime &value)
{
    const QDate d = value.date();
    return u"%1-%2-%3"_s.arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString hm(int m)
{
    // m counts minutes from midnight: 125 gives "02:05".
    return u"%1:%2"_s.arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> parseHm(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression re(u"^([0-9]{1,2}):([0-9]{2})$"_s);
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The input " 9:30 " gives 570.
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

std::optional<QDateTime> parseYmd(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression re(u"^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"_s);
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A month or day outside its range rolls over through calendarDate: "2024-13-01" gives
    // 2025-01-01.
    return calendarDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString dowLabel(int dow)
{
    // dow counts from Sunday as 0, as dowOf returns it; adding 6 moves to a Monday-first index and
    // the extra 7 keeps negative input in range: 0 gives 日, 1 gives 一, -1 gives 六.
    return u"週"_s + kWeekSigns[std::size_t(((dow % 7) + 7 + 6) % 7)];
}

QString weekdayLabel(const QDateTime &value)
{
    return u"週"_s + kWeekSigns[std::size_t(value.date().dayOfWeek() - 1)];
}

// ---- instants

std::optional<qint64> _unix(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return std::nullopt;
    // Dividing milliseconds by 1000 cuts toward zero.
    return instant->toMSecsSinceEpoch() / 1000;
}

std::optional<QDateTime> _ts(const QJsonValue &value)
{
    // Only JSON numbers count as instants; texts, null and missing values give none.
    if (!value.isDouble())
        return std::nullopt;
    const auto secs = read::wholePart(value.toDouble());
    if (!secs)
        return std::nullopt;
    return instantAt(*secs);
}

} // namespace models
