#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace models {

// Compares the first three dot-separated numbers of two versions: negative
// when a is older, 0 when equal, else positive (the difference of the first
// unequal part).
int compareVersions(const QString &a, const QString &b);

// Whole numbers from a list or a comma-separated text; never fails.
QList<qint64> parseIntList(const QJsonValue &value);

// One of "owner", "manager", "frontdesk", "staff". An unknown word gets the
// least rights ("staff"); a missing role (none, empty, not a text) "owner".
QString normalizeRole(const QJsonValue &value);

// The account's state at the last good account document.
struct AccountStatus {
    bool entitled = false;
    QString state;
    QString message;
    QString email;
    QString name;
    QString shopName;
    QString deviceName;
    QString accountUrl;
    QString latestVersionWindows;
    QString minVersion;
    QString downloadWindows;
    QDateTime fetchedAt;

    // Fails (none, with the reason in *error) when a field has the wrong kind.
    static std::optional<AccountStatus> fromJson(const QJsonObject &doc, const QDateTime &fetchedAt,
                                                 QString *error = nullptr);
    QJsonObject toJson() const;
};

// One workspace (shop and LINE Official Account) as the account server lists it.
struct WorkspaceRef {
    QString id;
    QString shopName;
    QString role;
    QString ownerName;
    QString status;
    std::optional<int> slot;
    std::optional<QString> cfAccountId;
    std::optional<QString> cfAccountName;
    std::optional<QString> workerVersion;
    std::optional<bool> deployed;

    bool isOwner() const { return role == QLatin1StringView("owner"); }

    // Lenient; fails (none) only when "shop_name", "owner_name" or "status"
    // is present with another kind than text.
    static std::optional<WorkspaceRef> fromJson(const QJsonObject &entry, QString *error = nullptr);
    QJsonObject toJson() const;

    // ownerName is not part of the identity.
    friend bool operator==(const WorkspaceRef &a, const WorkspaceRef &b);
    friend bool operator!=(const WorkspaceRef &a, const WorkspaceRef &b) { return !(a == b); }
};
size_t qHash(const WorkspaceRef &ref, size_t seed = 0) noexcept;

// A sign-in that waits for its e-mail code.
struct TwoFactorPending {
    QString challenge;
    QString email;
    QDateTime resendAt;

    TwoFactorPending copyWith(const QDateTime &newResendAt) const
    {
        TwoFactorPending out = *this;
        out.resendAt = newResendAt;
        return out;
    }
    friend bool operator==(const TwoFactorPending &, const TwoFactorPending &) = default;
};

// The account's LINE Official Account counts.
struct LineAccounts {
    int used = 1;          // 0..99
    int max = 20;          // 1..99
    bool canAdd = false;
    bool fromServer = false;

    // Never fails: a value that is not an object gives the default record.
    static LineAccounts fromJson(const QJsonValue &value);
    friend bool operator==(const LineAccounts &, const LineAccounts &) = default;
};

// Answer of AuthController::createWorkspace: exactly one of the two is set.
struct WorkspaceCreateResult {
    std::optional<QString> workspaceId;
    std::optional<QString> error;

    bool ok() const { return workspaceId.has_value(); }
};

} // namespace models
