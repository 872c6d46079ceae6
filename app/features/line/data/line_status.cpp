/*
 * Turns the Worker's LINE status JSON into LineStatus and its nested records, and writes those
 * records back out. Each field goes through a lenient read helper. A nested record exists only
 * when its key holds a JSON object. endpointMatches compares the webhook address LINE holds with
 * the Worker's own, after normalising both.
 */
#include "features/line/data/line_status.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

namespace {

template <typename T>
std::optional<T> nested(const QJsonObject &object, QLatin1StringView key)
{
    // A missing key, null, array or scalar all give no value, so a malformed bot or test drops out
    // instead of reading as empty fields.
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return T::fromJson(value.toObject());
}

QString trimmedAddress(const QString &address)
{
    QString s = address.trimmed();
    // Every trailing slash goes, not just one: " a/b// " becomes "a/b".
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

} // namespace

LineBot LineBot::fromJson(const QJsonObject &object)
{
    return {read::anyAsText(object.value("display_name"_L1)), read::anyAsText(object.value("basic_id"_L1)),
            read::anyAsText(object.value("picture_url"_L1))};
}

QJsonObject LineBot::toJson() const
{
    return {{u"display_name"_s, displayName}, {u"basic_id"_s, basicId}, {u"picture_url"_s, pictureUrl}};
}

LineWebhook LineWebhook::fromJson(const QJsonObject &object)
{
    return {read::anyAsText(object.value("endpoint"_L1)), read::flagOrFalse(object.value("active"_L1))};
}

QJsonObject LineWebhook::toJson() const
{
    return {{u"endpoint"_s, endpoint}, {u"active"_s, active}};
}

WebhookTestResult WebhookTestResult::fromJson(const QJsonObject &object)
{
    return {read::flagOrFalse(object.value("success"_L1)), read::digitsOrZero(object.value("status_code"_L1)),
            read::anyAsText(object.value("reason"_L1)), read::anyAsText(object.value("detail"_L1))};
}

QJsonObject WebhookTestResult::toJson() const
{
    return {{u"success"_s, success},
            {u"status_code"_s, double(statusCode)},
            {u"reason"_s, reason},
            {u"detail"_s, detail}};
}

LineStatus LineStatus::fromJson(const QJsonObject &object)
{
    LineStatus s;
    s.configured = read::flagOrFalse(object.value("configured"_L1));
    s.bot = nested<LineBot>(object, "bot"_L1);
    s.webhook = nested<LineWebhook>(object, "webhook"_L1);
    s.webhookUrl = read::anyAsText(object.value("webhook_url"_L1));
    s.test = nested<WebhookTestResult>(object, "test"_L1);
    return s;
}

bool LineStatus::endpointMatches() const
{
    const QString endpoint = webhook ? webhook->endpoint : QString();
    // An unknown address on either side counts as a match. Otherwise the comparison is exact and
    // case-sensitive after trimming.
    if (endpoint.isEmpty() || webhookUrl.isEmpty())
        return true;
    return trimmedAddress(endpoint) == trimmedAddress(webhookUrl);
}

} // namespace models
