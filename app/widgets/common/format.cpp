/*
 * Turns optional numbers, amounts, dates and counts into display strings, with fixed formats and
 * grouping from the locale.
 */
#include "widgets/common/format.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

QString fmtInt(std::optional<double> value)
{
    // A missing value, NaN or an infinity gives "0".
    if (!value || !std::isfinite(*value))
        return u"0"_s;
    // std::round rounds halves away from zero.
    const double rounded = std::round(*value);
    QLocale locale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    // Empty options turn off OmitGroupSeparator, so thousands are grouped.
    locale.setNumberOptions({});
    return locale.toString(qint64(rounded));
}

QString fmtMoney(std::optional<double> value)
{
    return u"NT$ "_s + fmtInt(value);
}

QString fmtDate(const QDateTime &value)
{
    return value.toString(u"yyyy/MM/dd"_s);
}

QString fmtDateTime(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return u"—"_s;
    return value->toString(u"yyyy/MM/dd HH:mm"_s);
}

QString badgeText(qint64 count)
{
    // 99 gives "99" and 100 gives "99+". Values below 100, negatives included, print as they are.
    return count >= 100 ? u"99+"_s : QString::number(count);
}

} // namespace kit
