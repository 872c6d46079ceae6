#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace models {

// One target of webhook forwarding: the Worker passes every webhook request
// LINE sends it on to each enabled address, unchanged. The list lives in the
// settings document under "webhook_forwards".
struct WebhookForward {
    QString name;
    QString url;
    bool enabled = true;

    static constexpr int kMaxCount = 5;
    static constexpr int kNameMax = 40;
    static constexpr int kUrlMax = 500;

    // Object elements of a JSON list, in order; anything else reads as none.
    static QList<WebhookForward> listFrom(const QJsonValue &value);
    static WebhookForward fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // White space removed from both ends of name and address.
    WebhookForward trimmed() const;

    // The address rule; none when the address passes.
    static std::optional<QString> urlError(const QString &url);

    friend bool operator==(const WebhookForward &, const WebhookForward &) = default;
};

size_t qHash(const WebhookForward &forward, size_t seed = 0);

// The latest delivery to one address, or the result of one test.
struct WebhookForwardStatus {
    QString url;
    std::optional<qint64> at;      // Unix seconds
    std::optional<qint64> status;  // the target's HTTP status; 0: no answer
    std::optional<qint64> ms;
    QString error;

    static WebhookForwardStatus fromJson(const QJsonObject &object);
    // The reply of the status route: address → latest delivery (a later item
    // with the same address wins).
    static QHash<QString, WebhookForwardStatus> mapFrom(const QJsonObject &reply);

    bool succeeded() const { return status && *status >= 200 && *status <= 299; }
    // The short text of the result ("HTTP 200", "無法連線", ...).
    QString label() const;

    friend bool operator==(const WebhookForwardStatus &, const WebhookForwardStatus &) = default;
};

// What a validation of a list found.
struct WebhookForwardIssues {
    QMap<int, QString> urlErrors;   // by row index
    QMap<int, QString> nameErrors;  // by row index
    std::optional<QString> listError;

    bool ok() const { return urlErrors.isEmpty() && nameErrors.isEmpty() && !listError; }
};

WebhookForwardIssues validateWebhookForwards(const QList<WebhookForward> &forwards);

} // namespace models
