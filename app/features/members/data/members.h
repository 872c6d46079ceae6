#pragma once

// The console's own accounts of a shop (its members, kept on the account
// server), the answers about invitations, and the booking resources a staff
// member can be bound to.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

// One member of the shop as "members" lists it.
struct Member {
    qint64 id = 0;
    QString email;
    QString name;
    QString userName;
    QString role;
    QString status = QStringLiteral("active");
    QList<qint64> resourceIds;
    bool inviteExpired = false;
    bool joined = false;
    bool canManage = true;
    std::optional<QDateTime> inviteExpiresAt;
    std::optional<QDateTime> lastLoginAt;

    // Fails (none, with the reason in *error) when a field has the wrong kind.
    static std::optional<Member> fromJson(const QJsonObject &o, QString *error = nullptr);

    QString displayName() const;
    bool invited() const { return status == QLatin1StringView("invited"); }
    bool disabled() const { return status == QLatin1StringView("disabled"); }
    bool active() const { return !invited() && !disabled(); }

    bool operator==(const Member &other) const = default;
};

// The answer of "members". The owner is not one of `members`.
struct MemberList {
    QList<Member> members;
    QString ownerName;
    QString ownerEmail;
    QStringList assignableRoles;

    static std::optional<MemberList> fromJson(const QJsonObject &o, QString *error = nullptr);
};

// The answer of "member_invite" and "member_resend".
struct InviteResult {
    bool mailSent = true;
    std::optional<QString> inviteUrl;

    static InviteResult fromJson(const QJsonObject &o);
    // Not e-mailed, and the server handed out the link instead.
    bool showsLink() const { return !mailSent && inviteUrl.has_value(); }
};

// A booking resource offered for binding to a staff member.
struct AssignableResource {
    qint64 id = 0;
    QString name;
    bool active = true;

    // The "items" of GET "/v1/resources"; one bad item fails the whole list.
    static std::optional<QList<AssignableResource>> listFrom(const QJsonValue &items, QString *error = nullptr);
    bool operator==(const AssignableResource &other) const = default;
};

// What the member dialog gives back.
struct MemberForm {
    QString email;
    QString name;
    QString role;
    QList<qint64> resourceIds;
};

} // namespace models
