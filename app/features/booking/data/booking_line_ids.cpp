/*
 * Parses typed lists of LINE user ids. It splits on ASCII or full-width commas and semicolons, the
 * ideographic comma, or whitespace, then de-duplicates, joins, counts and validates the ids.
 * validate checks each id's format against pattern before it checks the distinct count against a
 * maximum, and it builds a message for the first check that fails.
 */
#include "features/booking/data/booking_line_ids.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace booking {

const QRegularExpression &LineUserIds::pattern()
{
    static const QRegularExpression re(u"^U[0-9a-f]{32}$"_s);
    return re;
}

bool LineUserIds::isSeparator(QChar c)
{
    return c == u',' || c == u'，' || c == u'、' || c == u';' || c == u'；' || c.isSpace();
}

QStringList LineUserIds::split(const QString &text)
{
    QStringList ids;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            // Runs of separators yield no empty ids: "U1,, U2" splits into U1 and U2.
            if (!current.isEmpty())
                ids.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        ids.append(current);
    return ids;
}

QStringList LineUserIds::distinct(const QString &text)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString &id : split(text)) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString LineUserIds::normalize(const QString &text)
{
    return distinct(text).join(u',');
}

QStringList LineUserIds::invalid(const QString &text)
{
    QStringList bad;
    for (const QString &id : split(text))
        if (!pattern().match(id).hasMatch())
            bad.append(id);
    return bad;
}

int LineUserIds::count(const QString &text)
{
    const QString n = normalize(text);
    // Counting commas in the normalized form counts distinct ids: "a,b,a" normalizes to "a,b",
    // giving 2. Empty text gives 0.
    return n.isEmpty() ? 0 : int(n.count(u',')) + 1;
}

static QString shortId(const QString &id)
{
    // Ids of up to 14 characters are shown whole; longer ones keep 12 characters plus an ellipsis.
    return id.size() <= 14 ? id : id.left(12) + u"…"_s;
}

QString LineUserIds::tooMany(int maximum, int count)
{
    return u"最多 %1 個，目前 %2 個"_s.arg(maximum).arg(count);
}

std::optional<QString> LineUserIds::validate(const QString &text, int maximum)
{
    const QStringList bad = invalid(text);
    if (!bad.isEmpty()) {
        QStringList shown;
        // At most two bad ids are named. From three on, the total is appended, and it counts
        // duplicates because invalid works on split rather than distinct.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, bad.size()); ++i)
            shown.append(shortId(bad.at(i)));
        QString message = u"格式不正確："_s + shown.join(u"、"_s);
        if (bad.size() >= 3)
            message += u" 等 %1 個"_s.arg(bad.size());
        return message + u"（應為 U 開頭＋32 個小寫英數字）"_s;
    }
    const int n = count(text);
    if (n > maximum)
        return tooMany(maximum, n);
    return std::nullopt;
}

} // namespace booking
