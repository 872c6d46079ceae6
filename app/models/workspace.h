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

// A move of the Worker to another Cloudflare account that has not finished.
struct SwitchingInfo {
    QString fromWorkerUrl;
    QString fromAccountName;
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

// The Workers AI allowance and the external providers' usage of today.
struct AiQuota {
    double used = 0;
    double limit = 0;
    double remaining = 0;
    QString provider = QStringLiteral("workers_ai");
    std::optional<qint64> extTokensToday;
    std::optional<qint64> extLimit;
    bool extDegraded = false;
    bool enabled = true;
    double percent = 0;  // 0..100
    QString model;
    bool degraded = false;

    bool external() const;

    // None for anything but an object; an object whose numbers are not numbers
    // (or whose model is not text) gives none with the reason.
    static std::optional<AiQuota> fromJson(const QJsonValue &value, QString *error = nullptr);
    friend bool operator==(const AiQuota &, const AiQuota &) = default;
};

// LINE's monthly message quota; no limit means the plan has none.
struct LineQuota {
    std::optional<qint64> limit;
    qint64 used = 0;
    std::optional<qint64> remaining;

    double percent() const;

    static std::optional<LineQuota> fromJson(const QJsonValue &value);
    friend bool operator==(const LineQuota &, const LineQuota &) = default;
};

// Today's bookings by state.
struct TodayBookings {
    qint64 bookings = 0;
    qint64 pending = 0;
    qint64 confirmedByCustomer = 0;
    qint64 checkedIn = 0;
    qint64 completed = 0;
    qint64 noShow = 0;

    static std::optional<TodayBookings> fromJson(const QJsonValue &value);
    friend bool operator==(const TodayBookings &, const TodayBookings &) = default;
};

// The Worker's "/v1/status", or the record of a status that could not be read.
struct CloudStatus {
    bool ok = true;
    QString version;
    bool lineConfigured = false;
    qint64 conversations = 0;
    qint64 unread = 0;
    qint64 inboxPending = 0;
    std::optional<QDateTime> cronAt;
    std::optional<QString> message;
    std::optional<AiQuota> ai;
    std::optional<LineQuota> lineQuota;
    bool hasLineQuota = false;
    std::optional<TodayBookings> today;
    std::optional<qint64> manualOpen;
    std::optional<qint64> customersTotal;
    std::optional<qint64> aiMissesOpen;
    std::optional<QString> role;
    std::optional<QString> lineBotName;
    // What the watcher of other shops reads, never failing: counts as whole
    // numbers (0 when unreadable), the LINE account's name and picture.
    struct Activity {
        qint64 unread = 0;   // inbox.unread, else the top-level "unread"
        qint64 manual = 0;   // inbox.manual_open
        qint64 pending = 0;  // "bookings_pending"
        std::optional<QString> lineName;    // line_bot.display_name, trimmed, not blank
        std::optional<QString> pictureUrl;  // line_bot.picture_url, likewise
        friend bool operator==(const Activity &, const Activity &) = default;
    };
    Activity activity;
    bool retired = false;  // "retired" is an object: this Worker was replaced
    QJsonObject raw;  // the whole answer, for keys other pages read themselves

    // None (with the reason) when "version", "heartbeats" or the AI quota
    // hold the wrong kind.
    static std::optional<CloudStatus> fromJson(const QJsonObject &object, QString *error = nullptr);
    // The lenient part alone, from any status answer.
    static Activity activityOf(const QJsonObject &object);
    // The record kept when the status cannot be read.
    static CloudStatus failure(const QString &message);
    friend bool operator==(const CloudStatus &, const CloudStatus &) = default;
};

// Which permissions each of the four roles holds.
struct Roles {
    // The owner holds every permission, named in the table or not; a role
    // without a row holds none.
    static bool can(const QString &role, const QString &permission);
    // The permissions of a role's row (empty for the owner, who needs none).
    static QStringList permissionsOf(const QString &role);
    // The names pages and the navigation registry ask about.
    static QStringList allPermissions();
};

} // namespace models
