/*
 * Parses member-related JSON into Member, MemberList, InviteResult and AssignableResource. Strict
 * fields go through the read helpers, which put a reason in *error and fail the whole parse. Flags
 * and extras are read leniently, with absence or a wrong kind falling back to a default.
 */
#include "features/members/data/members.h"

#include "models/account.h"
#include "models/json_read.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace models {

std::optional<Member> Member::fromJson(const QJsonObject &o, QString *error)
{
    Member m;
    std::optional<double> id;
    // The chain stops at the first field that fails. "active" is passed as the fallback for
    // status.
    if (!read::numberField(o, "id"_L1, id, error) || !read::textField(o, "email"_L1, m.email, error)
        || !read::textField(o, "name"_L1, m.name, error) || !read::textField(o, "user_name"_L1, m.userName, error)
        || !read::textField(o, "status"_L1, m.status, error, u"active"_s))
        return std::nullopt;
    // An absent id leaves 0. A present id that wholePart rejects fails the member.
    if (id) {
        const auto whole = read::wholePart(*id);
        if (!whole) {
            read::reportWrongKind(error, "id"_L1, u"不是有效的數字"_s);
            return std::nullopt;
        }
        m.id = *whole;
    }
    m.role = normalizeRole(o.value("role"_L1));
    m.resourceIds = parseIntList(o.value("resource_ids"_L1));
    // inviteExpired and joined are true only for a JSON true. canManage is true unless the value
    // is exactly false, so an absent value or a string keeps it true.
    m.inviteExpired = o.value("invite_expired"_L1) == QJsonValue(true);
    m.joined = o.value("joined"_L1) == QJsonValue(true);
    m.canManage = o.value("can_manage"_L1) != QJsonValue(false);
    m.inviteExpiresAt = read::unixSeconds(o.value("invite_expires_at"_L1));
    m.lastLoginAt = read::unixSeconds(o.value("last_login_at"_L1));
    return m;
}

// Tries the trimmed name, then the trimmed user name, then the email as is. For example, name "  "
// with user name "amy" gives "amy".
QString Member::displayName() const
{
    if (const QString n = name.trimmed(); !n.isEmpty())
        return n;
    if (const QString u = userName.trimmed(); !u.isEmpty())
        return u;
    return email;
}

std::optional<MemberList> MemberList::fromJson(const QJsonObject &o, QString *error)
{
    MemberList out;
    const QJsonValue members = o.value("members"_L1);
    // An absent list leaves members empty. Non-object items are skipped, but one object that fails
    // to parse fails the whole list.
    if (!read::isAbsent(members)) {
        if (!members.isArray()) {
            read::reportWrongKind(error, "members"_L1, u"應為清單"_s);
            return std::nullopt;
        }
        for (const QJsonValue &item : members.toArray()) {
            if (!item.isObject())
                continue;
            auto member = Member::fromJson(item.toObject(), error);
            if (!member)
                return std::nullopt;
            out.members.append(*member);
        }
    }
    const QJsonValue owner = o.value("owner"_L1);
    if (owner.isObject()) {
        // Lenient: a wrong kind inside "owner" reads as no name.
        out.ownerName = owner.toObject().value("name"_L1).toString();
        out.ownerEmail = owner.toObject().value("email"_L1).toString();
    }
    const QJsonValue roles = o.value("assignable_roles"_L1);
    // Absence gives three default roles. An array keeps only its strings, so an empty array gives
    // no roles.
    if (read::isAbsent(roles)) {
        out.assignableRoles = {u"manager"_s, u"frontdesk"_s, u"staff"_s};
    } else if (!roles.isArray()) {
        read::reportWrongKind(error, "assignable_roles"_L1, u"應為清單"_s);
        return std::nullopt;
    } else {
        for (const QJsonValue &role : roles.toArray())
            if (role.isString())
                out.assignableRoles.append(role.toString());
    }
    return out;
}

InviteResult InviteResult::fromJson(const QJsonObject &o)
{
    InviteResult r;
    // mailSent is true unless the value is exactly false. inviteUrl is set only for a non-empty
    // string.
    r.mailSent = o.value("mail_sent"_L1) != QJsonValue(false);
    const QJsonValue url = o.value("invite_url"_L1);
    if (url.isString() && !url.toString().isEmpty())
        r.inviteUrl = url.toString();
    return r;
}

std::optional<QList<AssignableResource>> AssignableResource::listFrom(const QJsonValue &items, QString *error)
{
    QList<AssignableResource> out;
    // A value that is not an array reads as an empty array, giving an empty list rather than a
    // failure.
    for (const QJsonValue &item : items.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        const QJsonValue id = o.value("id"_L1);
        // The id must be a number with a whole part. Non-object items are skipped, but a bad id
        // fails the list.
        const auto whole = id.isDouble() ? read::wholePart(id.toDouble()) : std::nullopt;
        if (!whole) {
            read::reportWrongKind(error, "id"_L1, u"應為數字"_s);
            return std::nullopt;
        }
        AssignableResource r;
        r.id = *whole;
        std::optional<QString> name;
        if (!read::optionalTextField(o, "name"_L1, name, error))
            return std::nullopt;
        // When no name is read, the name falls back to "#" and the id. For example, id 7 gives
        // "#7".
        r.name = name.value_or(u"#"_s + QString::number(r.id));
        r.active = o.value("active"_L1) != QJsonValue(false);
        out.append(r);
    }
    return out;
}

} // namespace models
