/*
 * Reads the Worker's LINE status answer into plain records through the lenient line_read helpers,
 * which turn any value into a text, flag or whole number rather than failing. LineStatus::fromJson
 * reads the top-level fields and hands each nested object to that record's fromJson through
 * nested, leaving the part none when the value is not an object. endpointMatches then compares the
 * address LINE delivers to with the Worker's own.
 */
#include "models/line_status.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

namespace line_read {

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole values below 9e15 print without a fraction, so 3.0 gives "3"; any other number
        // uses 17 significant digits, so 0.1 gives "0.10000000000000001".
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Null and missing values land here and give an empty text.
    default:
        return {};
    }
}

bool flag(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString s = value.toString();
        // Only "1" and any letter case of "true" count; "yes" or "0" give false.
        return s == "1"_L1 || s.compare("true"_L1, Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

qint64 whole(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d))
            return 0;
        // Out of range values are clamped rather than left undefined.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value.isString()) {
        const QString s = value.toString();
        qsizetype i = 0;
        // A lone sign is refused just below, so "+" and "-" give 0; blanks are not digits, so "
        // 12" also gives 0.
        if (s.startsWith(u'+') || s.startsWith(u'-'))
            i = 1;
        if (i >= s.size())
            return 0;
        for (qsizetype j = i; j < s.size(); ++j) {
            if (s[j] < u'0' || s[j] > u'9')
                return 0;
        }
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        // Digits beyond the 64-bit range make toLongLong fail, which also gives 0.
        return ok ? n : 0;
    }
    return 0;
}

} // namespace line_read

namespace {

template <typename T>
std::optional<T> nested(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // A missing, null or non-object value leaves the part none rather than an empty record.
    if (!value.isObject())
        return std::nullopt;
    return T::fromJson(value.toObject());
}

QString trimmedAddress(const QString &address)
{
    QString s = address.trimmed();
    // Every trailing slash is removed, so an address ending in "//" matches the same address with
    // none.
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

} // namespace

LineBot LineBot::fromJson(const QJsonObject &object)
{
    return {line_read::text(object.value("display_name"_L1)), line_read::text(object.value("basic_id"_L1)),
            line_read::text(object.value("picture_url"_L1))};
}

QJsonObject LineBot::toJson() const
{
    return {{u"display_name"_s, displayName}, {u"basic_id"_s, basicId}, {u"picture_url"_s, pictureUrl}};
}

LineWebhook LineWebhook::fromJson(const QJsonObject &object)
{
    return {line_read::text(object.value("endpoint"_L1)), line_read::flag(object.value("active"_L1))};
}

QJsonObject LineWebhook::toJson() const
{
    return {{u"endpoint"_s, endpoint}, {u"active"_s, active}};
}

WebhookTestResult WebhookTestResult::fromJson(const QJsonObject &object)
{
    return {line_read::flag(object.value("success"_L1)), line_read::whole(object.value("status_code"_L1)),
            line_read::text(object.value("reason"_L1)), line_read::text(object.value("detail"_L1))};
}

QJsonObject WebhookTestResult::toJson() const
{
    // The status code is written as a double because JSON numbers are doubles.
    return {{u"success"_s, success},
            {u"status_code"_s, double(statusCode)},
            {u"reason"_s, reason},
            {u"detail"_s, detail}};
}

LineStatus LineStatus::fromJson(const QJsonObject &object)
{
    LineStatus s;
    s.configured = line_read::flag(object.value("configured"_L1));
    s.bot = nested<LineBot>(object, "bot"_L1);
    s.webhook = nested<LineWebhook>(object, "webhook"_L1);
    s.webhookUrl = line_read::text(object.value("webhook_url"_L1));
    s.test = nested<WebhookTestResult>(object, "test"_L1);
    return s;
}

bool LineStatus::endpointMatches() const
{
    const QString endpoint = webhook ? webhook->endpoint : QString();
    // An unknown side counts as a match, so a missing webhook record or an empty address never
    // reports a mismatch.
    if (endpoint.isEmpty() || webhookUrl.isEmpty())
        return true;
    return trimmedAddress(endpoint) == trimmedAddress(webhookUrl);
}

} // namespace models
