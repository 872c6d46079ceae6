/*
 * Sorts feed notifications by their type string, picks a display title and converts them to and
 * from the feed's JSON shape. fromJson and toJson are meant as a pair: id, ref and time travel as
 * numbers. workspaceId is neither read nor written, so a caller sets it after parsing.
 */
#include "core/app_notification.h"

#include "app_info.h"
#include "models/json_read.h"

#include <QJsonValue>

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

bool AppNotification::isHandoff() const
{
    return type == "handoff"_L1;
}

bool AppNotification::isBooking() const
{
    return type.startsWith("booking"_L1);
}

bool AppNotification::isAiAlert() const
{
    return type == "ai_alert"_L1;
}

QString AppNotification::displayTitle() const
{
    const QString trimmed = title.trimmed();
    // A title that is only whitespace counts as missing, so "  " falls through to the title chosen
    // by type.
    if (!trimmed.isEmpty())
        return trimmed;
    if (type == "booking_new"_L1)
        return u"📅 新預約"_s;
    if (type == "booking_cancel"_L1)
        return u"❌ 預約取消"_s;
    if (type == "booking_reschedule"_L1)
        return u"🔁 預約改期"_s;
    if (type == "handoff"_L1)
        return u"🔔 顧客要找真人客服"_s;
    if (type == "ai_alert"_L1)
        return u"⚠\uFE0F AI 客服異常"_s;
    // Any other type, including one beginning with "oa:", gets the product name.
    return QStringLiteral(RAVOSK_PRODUCT_NAME);
}

QString AppNotification::toString() const
{
    return u"AppNotification("_s + QString::number(id) + u", "_s + type + u", ref="_s + QString::number(refId)
           + u")"_s;
}

AppNotification AppNotification::fromJson(const QJsonObject &o)
{
    AppNotification n;
    n.id = models::read::wholeOrZero(o.value("id"_L1));
    n.type = o.value("type"_L1).toString();
    n.refId = models::read::wholeOrZero(o.value("ref_id"_L1));
    n.title = o.value("title"_L1).toString();
    n.body = o.value("body"_L1).toString();
    const QJsonValue at = o.value("created_at"_L1);
    // Only a finite number is accepted, and its fraction is dropped: 1700.9 becomes second 1700. A
    // string or missing value leaves createdAt empty.
    if (at.isDouble() && std::isfinite(at.toDouble()))
        n.createdAt = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(at.toDouble())));
    return n;
}

QJsonObject AppNotification::toJson() const
{
    // A missing createdAt is written as JSON null, which fromJson reads back as no time.
    return {{u"id"_s, id},
            {u"type"_s, type},
            {u"ref_id"_s, refId},
            {u"title"_s, title},
            {u"body"_s, body},
            {u"created_at"_s, createdAt ? QJsonValue(createdAt->toSecsSinceEpoch()) : QJsonValue()}};
}

} // namespace core
