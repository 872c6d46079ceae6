/*
 * Turns timestamps, usage counts, dollar amounts and percentages into display strings for the AI
 * screens. Grouped numbers use a fixed en_US locale, and relative times measure against the Clock
 * passed in rather than reading the system time. resetShortText and resetText share resetParts,
 * which splits the time left until a reset into whole hours and minutes and shows the reset moment
 * on Taipei's clock.
 */
#include "features/ai/public/ai_format.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// "," between thousands, "." before decimals, whatever the user's locale.
QLocale numberLocale()
{
    QLocale l(QLocale::English, QLocale::UnitedStates);
    // With no number options set, group separators are printed.
    l.setNumberOptions({});
    return l;
}

QString groupedWhole(double value)
{
    const double r = std::round(value);  // halves away from zero
    // qint64 tops out near 9.22e18, so only values below 9e18 take the integer path. Larger values
    // are printed as a double with no decimals. For example, 1234.5 rounds to 1235 and prints as
    // "1,235".
    if (std::abs(r) < 9.0e18)
        return numberLocale().toString(qint64(r));
    return numberLocale().toString(r, 'f', 0);
}

// Unix seconds shown on Taipei's clock (UTC + 8, no daylight saving).
QDateTime taipei(qint64 unixSeconds)
{
    // The result is still marked UTC but shifted eight hours, so toString prints Taipei wall-clock
    // digits.
    return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()).addSecs(8 * 3600);
}

} // namespace

QString fmtUnix(std::optional<qint64> unixSeconds)
{
    // Zero and negative seconds count as unknown and show a dash.
    if (!unixSeconds || *unixSeconds <= 0)
        return u"—"_s;
    // This uses the machine's local time zone, unlike the Taipei-based reset texts.
    return QDateTime::fromSecsSinceEpoch(*unixSeconds).toString(u"yyyy/MM/dd HH:mm"_s);
}

QString fmtAgo(std::optional<qint64> unixSeconds, const core::Clock &clock)
{
    if (!unixSeconds || *unixSeconds <= 0)
        return u"—"_s;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*unixSeconds);
    // Integer division truncates, so 119 seconds gives "1 minute". A time in the future gives a
    // negative count, which falls into the first branch.
    const qint64 elapsedUs = (clock.now().toMSecsSinceEpoch() - at.toMSecsSinceEpoch()) * 1000;
    constexpr qint64 second = 1000000;
    if (elapsedUs / second < 60)
        return u"剛剛"_s;
    if (elapsedUs / (60 * second) < 60)
        return QString::number(elapsedUs / (60 * second)) + u" 分鐘前"_s;
    if (elapsedUs / (3600 * second) < 24)
        return QString::number(elapsedUs / (3600 * second)) + u" 小時前"_s;
    if (elapsedUs / (86400 * second) < 7)
        return QString::number(elapsedUs / (86400 * second)) + u" 天前"_s;
    // Anything a week old or older shows its date instead.
    return at.toString(u"yyyy/MM/dd"_s);
}

QString fmtNeurons(double neurons)
{
    if (!std::isfinite(neurons))
        return u"0"_s;
    // Values of 100 or more, and whole numbers, round to a grouped integer (1234.56 gives
    // "1,235"). Others get one decimal, with a trailing ".0" dropped: 12.34 gives "12.3" and 0.96
    // gives "1".
    if (neurons >= 100 || neurons == std::trunc(neurons))
        return groupedWhole(neurons);
    QString s = numberLocale().toString(std::round(neurons * 10) / 10, 'f', 1);
    if (s.endsWith(".0"_L1))
        s.chop(2);
    return s;
}

QString fmtUsd(double usd)
{
    // Zero, NaN and infinity all print as the zero amount.
    if (usd == 0 || !std::isfinite(usd))
        return u"US$ 0"_s;
    // Smaller amounts keep more decimals: 0.00123 gives "0.0012", 0.5 gives "0.500", and 1234.5
    // gives "1,234.50" with grouping.
    if (usd < 0.01)
        return u"US$ "_s + QString::number(usd, 'f', 4);
    if (usd < 1)
        return u"US$ "_s + QString::number(usd, 'f', 3);
    return u"US$ "_s + numberLocale().toString(usd, 'f', 2);
}

QString fmtPercent(double percent)
{
    if (!std::isfinite(percent))
        return u"0"_s;
    // Values below 10 keep one decimal (3.14 gives "3.1"). Others are whole (42.6 gives "43").
    return QString::number(percent, 'f', percent < 10 ? 1 : 0);
}

namespace {

struct ResetParts {
    QDateTime taipei;
    bool past = false;
    qint64 hours = 0;
    qint64 minutes = 0;  // within the hour
};

ResetParts resetParts(qint64 resetAt, const core::Clock &clock)
{
    ResetParts p;
    p.taipei = taipei(resetAt);
    // Both parts truncate toward zero. For example, 5,400,000 ms left gives 1 hour and 30 minutes.
    const qint64 leftMs = resetAt * 1000 - clock.now().toMSecsSinceEpoch();
    p.past = leftMs < 0;
    p.hours = leftMs / 3600000;
    p.minutes = (leftMs % 3600000) / 60000;
    return p;
}

} // namespace

QString resetShortText(std::optional<qint64> resetAt, const core::Clock &clock)
{
    // Without a reset time, a fixed default text is returned.
    if (!resetAt)
        return u"台灣時間 08:00"_s;
    const ResetParts p = resetParts(*resetAt, clock);
    const QString hm = p.taipei.toString(u"HH:mm"_s);
    // Once the reset has passed, only its time is shown, with no countdown.
    if (p.past)
        return hm;
    // Under an hour shows minutes. Otherwise only whole hours are shown, while resetText also
    // gives the minutes.
    if (p.hours < 1)
        return u"約 "_s + QString::number(p.minutes) + u" 分後（"_s + hm + u"）"_s;
    return u"約 "_s + QString::number(p.hours) + u" 小時後（"_s + hm + u"）"_s;
}

QString resetText(std::optional<qint64> resetAt, const core::Clock &clock)
{
    if (!resetAt)
        return u"每天台灣時間 08:00"_s;
    const ResetParts p = resetParts(*resetAt, clock);
    const QString when = p.taipei.toString(u"M/d HH:mm"_s);
    if (p.past)
        return when;
    if (p.hours < 1)
        return when + u"（約 "_s + QString::number(p.minutes) + u" 分後）"_s;
    return when + u"（約 "_s + QString::number(p.hours) + u" 小時 "_s + QString::number(p.minutes) + u" 分後）"_s;
}

} // namespace widgets
