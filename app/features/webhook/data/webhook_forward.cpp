/*
 * Turns the settings and status JSON into webhook forward records and back, and checks a list of
 * forwards before it is saved. Readers are lenient: a wrong kind of value gives an empty list,
 * empty text or a default flag instead of failing. Status text is built from the HTTP status and
 * error text of one delivery. Validation gathers every problem it finds, per row and for the whole
 * list, rather than stopping at the first.
 */
#include "features/webhook/data/webhook_forward.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// Missing or null: ""; a text as it stands; anything else its text form.
QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    return read::anyAsText(object.value(key));
}

// true/false as they stand; a number unless 0; a text only when "1" or
// "true" in any case; anything else (missing and null included) true.
bool flagOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString text = value.toString();
        return text == "1"_L1 || text.compare("true"_L1, Qt::CaseInsensitive) == 0;
    }
    default:
        // Because missing and null count as true, an object with no "enabled" key reads as an
        // enabled forward, which matches the struct's default.
        return true;
    }
}

} // namespace

QList<WebhookForward> WebhookForward::listFrom(const QJsonValue &value)
{
    QList<WebhookForward> out;
    if (!value.isArray())
        return out;
    // Elements that are not objects are dropped, so an output index can differ from the element's
    // index in the JSON array.
    for (const QJsonValue &element : value.toArray()) {
        if (element.isObject())
            out.append(fromJson(element.toObject()));
    }
    return out;
}

WebhookForward WebhookForward::fromJson(const QJsonObject &object)
{
    return {textOf(object, "name"_L1), textOf(object, "url"_L1), flagOf(object.value("enabled"_L1))};
}

QJsonObject WebhookForward::toJson() const
{
    return {{u"name"_s, name}, {u"url"_s, url}, {u"enabled"_s, enabled}};
}

WebhookForward WebhookForward::trimmed() const
{
    return {name.trimmed(), url.trimmed(), enabled};
}

std::optional<QString> WebhookForward::urlError(const QString &url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return u"請輸入網址"_s;
    if (!text.toLower().startsWith("https://"_L1))
        return u"網址必須以 https:// 開頭"_s;
    // The length is measured after trimming, so outer white space never counts toward the limit.
    if (text.size() > kUrlMax)
        return u"網址最多 500 個字"_s;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return u"網址格式不正確"_s;
    return std::nullopt;
}

size_t qHash(const WebhookForward &forward, size_t seed)
{
    // Hashes the same three fields that the defaulted == compares, so equal forwards always hash
    // alike.
    return qHashMulti(seed, forward.name, forward.url, forward.enabled);
}

WebhookForwardStatus WebhookForwardStatus::fromJson(const QJsonObject &object)
{
    WebhookForwardStatus s;
    s.url = textOf(object, "url"_L1);
    s.at = read::wholeNumber(object.value("at"_L1));
    s.status = read::wholeNumber(object.value("status"_L1));
    s.ms = read::wholeNumber(object.value("ms"_L1));
    s.error = textOf(object, "error"_L1);
    return s;
}

QHash<QString, WebhookForwardStatus> WebhookForwardStatus::mapFrom(const QJsonObject &reply)
{
    QHash<QString, WebhookForwardStatus> out;
    const QJsonValue items = reply.value("items"_L1);
    if (!items.isArray())
        return out;
    for (const QJsonValue &element : items.toArray()) {
        if (!element.isObject())
            continue;
        WebhookForwardStatus s = fromJson(element.toObject());
        // A status with no "url" is stored under the key "".
        out.insert(s.url, s);
    }
    return out;
}

QString WebhookForwardStatus::label() const
{
    if (!status)
        return u"尚無紀錄"_s;
    const QString http = u"HTTP "_s + QString::number(*status);
    if (succeeded())
        return http;
    // Status 0 means no answer. Example: status 0 with empty error gives "無法連線"; status 500 with
    // error "timeout" gives "HTTP 500・timeout"; an error equal to "HTTP 500" is not repeated.
    if (*status == 0)
        return error.isEmpty() ? u"無法連線"_s : error;
    if (!error.isEmpty() && error != http)
        return http + u"・"_s + error;
    return http;
}

WebhookForwardIssues validateWebhookForwards(const QList<WebhookForward> &forwards)
{
    WebhookForwardIssues issues;
    QSet<QString> seen;
    for (int i = 0; i < forwards.size(); ++i) {
        const WebhookForward &f = forwards[i];
        if (f.name.trimmed().size() > WebhookForward::kNameMax)
            issues.nameErrors.insert(i, u"名稱最多 40 個字"_s);
        // A row whose address fails the rule skips the duplicate check and is not recorded as
        // seen. One row can still hold both a name error and an address error.
        if (const auto error = WebhookForward::urlError(f.url)) {
            issues.urlErrors.insert(i, *error);
            continue;
        }
        const QString url = f.url.trimmed();
        // Addresses are compared after trimming. Example: when rows 0 and 2 hold the same address,
        // only row 2 is marked.
        if (seen.contains(url))
            issues.urlErrors.insert(i, u"這個網址重複了"_s);
        else
            seen.insert(url);
    }
    // The count is checked after the loop, so with six rows every row is still checked on its own.
    if (forwards.size() > WebhookForward::kMaxCount)
        issues.listError = u"最多 5 組"_s;
    return issues;
}

} // namespace models
