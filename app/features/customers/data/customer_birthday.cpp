/*
 * Normalises a typed birthday with one pattern: slashes count as dashes, month and day get two
 * digits, and a four-digit year is kept as typed. checkBirthday lets an unchanged stored value
 * through first, then falls back to the same normalising.
 */
#include "features/customers/data/customer_birthday.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace models::customers {

std::optional<QString> normBirthday(const QString &typed)
{
    QString text = typed.trimmed();
    text.replace(u'/', u'-');
    if (text.isEmpty())
        return QString();
    static const QRegularExpression re(u"^(?:(\\d{4})-)?(\\d{1,2})-(\\d{1,2})$"_s);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // For "1990/5/2" the match gives year 1990, month 5 and day 2, so this builds "05-02" and the
    // next line returns "1990-05-02".
    const QString md = u"%1-%2"_s.arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
    return m.captured(1).isEmpty() ? md : m.captured(1) + u'-' + md;
}

std::optional<QString> checkBirthday(const QString &typed, const QString &stored)
{
    // The typed text is trimmed before comparing, so " 1990-5-2 " around a stored "1990-5-2" still
    // returns the stored form unchanged.
    if (!stored.isEmpty() && typed.trimmed() == stored)
        return stored;
    return normBirthday(typed);
}

QString birthdayErrorText()
{
    return u"請輸入 YYYY-MM-DD 或 MM-DD，例如 1990-05-20 或 05-20"_s;
}

} // namespace models::customers
