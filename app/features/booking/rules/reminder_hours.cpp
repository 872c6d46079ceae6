/*
 * Pure functions on lists of reminder lead times in hours. They give labels, the chips to offer,
 * the results of choosing and unchoosing a time, and the help line. select and deselect return new
 * lists sorted largest first.
 */
#include "features/booking/rules/reminder_hours.h"

#include <QStringList>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace booking::reminder_hours {

QString label(qint64 hours)
{
    // Example: 48 gives "2 天", while 36 and 12 stay in hours.
    if (hours >= 24 && hours % 24 == 0)
        return QString::number(hours / 24) + u" 天"_s;
    return QString::number(hours) + u" 小時"_s;
}

QList<qint64> offered(const QList<qint64> &chosen)
{
    // Hours already chosen but outside the fixed set are still offered, so they can be unchosen.
    QList<qint64> out{1, 2, 3, 6, 12, 24, 48, 72};
    for (qint64 h : chosen)
        if (!out.contains(h))
            out.append(h);
    std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> select(const QList<qint64> &chosen, qint64 hours)
{
    QList<qint64> out = chosen;
    // Since lists are kept largest first, the time dropped here is the largest one. Example: {24,
    // 3} with 1 chosen becomes {3, 1}.
    if (out.size() >= 2)
        out.removeFirst();
    out.append(hours);
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

QList<qint64> deselect(const QList<qint64> &chosen, qint64 hours)
{
    QList<qint64> out = chosen;
    out.removeAll(hours);
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

QString help(const QList<qint64> &chosen)
{
    if (chosen.isEmpty())
        return u"目前不發送提醒。最多可選兩個時間點。"_s;
    QList<qint64> sorted = chosen;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QStringList labels;
    for (qint64 h : sorted)
        labels << label(h);
    return u"在預約開始前 "_s + labels.join(u"、"_s) + u"以 LINE 提醒顧客（最多兩個）"_s;
}

} // namespace booking::reminder_hours
