#pragma once

#include "models/deploy_run.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

// A move of the Worker to another Cloudflare account that has not finished.
struct SwitchingInfo {
    QString fromWorkerUrl;
    QString fromAccountName;
    std::optional<QString> fromAccountId;  // when the account server names it
    std::optional<QDateTime> startedAt;

    // A record only for an object with a non-empty "from_worker_url"; none
    // otherwise. A field of the wrong kind gives none with the reason.
    static std::optional<SwitchingInfo> fromJson(const QJsonValue &value, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const SwitchingInfo &, const SwitchingInfo &) = default;
};

// The chosen workspace as the account server describes it.
struct Workspace {
    QString id;
    QString shopName;
    QString status = QStringLiteral("draft");
    std::optional<QString> role;
    std::optional<QString> cfAccountName;
    std::optional<QString> workerUrl;
    std::optional<QString> webhookUrl;
    std::optional<QString> workerVersion;
    std::optional<QString> cfAccountId;
    QString latestWorkerVersion;
    std::optional<QDateTime> deployedAt;
    std::optional<DeployRun> lastRun;
    std::optional<SwitchingInfo> switching;

    bool deployed() const { return status == QLatin1StringView("deployed"); }
    // A deployed Worker whose version text differs from the latest one and is
    // not newer than it: a Worker ahead of the account server is never "out of date".
    bool upgradeAvailable() const;
    // An available update that moves the major-minor part (0.12.x -> 0.13.x).
    bool upgradeRequired() const;

    // None (with the reason) when a text field holds another kind, or the
    // last run is unreadable: the load that read it fails.
    static std::optional<Workspace> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const Workspace &, const Workspace &) = default;
};

// The text up to the second ".", the whole text when it has fewer.
QString majorMinor(const QString &version);

} // namespace models
