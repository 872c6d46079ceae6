#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace models {

// Lenient readers of the LINE records: they never fail, a value of another
// kind is turned into the field's kind or its default.
namespace line_read {
// Missing or null: ""; a text as it stands; anything else its text form.
QString text(const QJsonValue &value);
// true/false as they stand; a number unless it is 0; the text "1" or
// "true" in any letter case; anything else false.
bool flag(const QJsonValue &value);
// A number cut toward zero; a text of decimal digits with an optional sign;
// anything else 0.
qint64 whole(const QJsonValue &value);
} // namespace line_read

// The LINE account's profile.
struct LineBot {
    QString displayName;
    QString basicId;
    QString pictureUrl;

    static LineBot fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

// The webhook setting that LINE holds for the channel.
struct LineWebhook {
    QString endpoint;
    bool active = false;

    static LineWebhook fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

// One test delivery from LINE to the Worker.
struct WebhookTestResult {
    bool success = false;
    qint64 statusCode = 0;  // 0 or less: none
    QString reason;
    QString detail;

    static WebhookTestResult fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

// What the Worker reports about its LINE connection.
struct LineStatus {
    bool configured = false;
    std::optional<LineBot> bot;
    std::optional<LineWebhook> webhook;
    QString webhookUrl;
    std::optional<WebhookTestResult> test;

    static LineStatus fromJson(const QJsonObject &object);

    // Whether the address LINE delivers to is the Worker's own; true when
    // either side is unknown. Blanks around and trailing "/" are ignored.
    bool endpointMatches() const;
};

} // namespace models
