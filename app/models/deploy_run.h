#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

// One step of a deployment run.
struct DeployStep {
    QString key;
    QString label;
    QString status = QStringLiteral("pending");  // "pending", "running", "done", "failed"
    QString detail;
    std::optional<QString> helpUrl;

    // None (with the reason) when a field holds something other than text or null.
    static std::optional<DeployStep> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const DeployStep &, const DeployStep &) = default;
};

// A deployment run of the Worker as the account server reports it.
struct DeployRun {
    QString id;
    QString status;  // "running", "succeeded", "failed"
    QString error;
    QString traceId;
    QList<DeployStep> steps;
    std::optional<QDateTime> createdAt;

    bool succeeded() const { return status == QLatin1StringView("succeeded"); }
    bool failed() const { return status == QLatin1StringView("failed"); }
    int doneCount() const;
    // The help address of the first failed step that has one.
    std::optional<QString> helpUrl() const;

    static std::optional<DeployRun> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const DeployRun &, const DeployRun &) = default;
};

} // namespace models
