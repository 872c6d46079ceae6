/*
 * Reads a Cloudflare account from JSON with per-field fallbacks and writes it back. It also builds
 * the two display labels that state how many official accounts the account holds against its
 * limit.
 */
#include "models/cf_account.h"

#include "models/json_read.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace models {

CfAccount CfAccount::fromJson(const QJsonObject &object)
{
    CfAccount account;
    account.id = read::textOrNumberText(object.value("id"_L1));
    const QJsonValue name = object.value("name"_L1);
    account.name = name.isString() ? name.toString() : QString();
    account.oaCount = read::wholeNumber(object.value("oa_count"_L1));
    // A missing or unreadable oa_max gives 5. A value that can be read is clamped to 1..99, so 0
    // becomes 1 and 150 becomes 99. The text "7" reads as 7.
    account.oaMax = std::clamp<qint64>(read::wholeNumber(object.value("oa_max"_L1)).value_or(kDefaultMax), 1, 99);
    return account;
}

QJsonObject CfAccount::toJson() const
{
    // A missing count is written as null, so fromJson reads it back as none.
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"oa_count"_s, oaCount ? QJsonValue(double(*oaCount)) : QJsonValue(QJsonValue::Null)},
            {u"oa_max"_s, double(oaMax)}};
}

std::optional<QString> CfAccount::countLabel() const
{
    if (!oaCount)
        return std::nullopt;
    // For example, oaCount 3 with oaMax 5 gives "已有 3 個官方帳號（上限 5）".
    return u"已有 "_s + QString::number(*oaCount) + u" 個官方帳號（上限 "_s + QString::number(oaMax) + u"）"_s;
}

QString CfAccount::fullLabel() const
{
    return u"已滿 "_s + QString::number(oaMax) + u" 個，請改用其他 Cloudflare 帳號"_s;
}

} // namespace models
