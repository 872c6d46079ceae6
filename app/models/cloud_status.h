#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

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

} // namespace models
