#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace models {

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
