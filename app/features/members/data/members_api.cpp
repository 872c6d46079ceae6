/*
 * Wraps the server's member routes (list, invite, resend invitation, update, disable or enable,
 * remove) as asynchronous calls through the workspace controller's siteRequest. Each public call
 * builds a JSON body and hands it to one of three paths. list parses a MemberList. postInvite
 * parses an InviteResult. post reports only success or failure. Every path first checks the
 * QPointer to the controller; once the controller is destroyed, the callback gets a 401 "session"
 * error at once instead of a request going out.
 */
#include "features/members/data/members_api.h"

#include "core/workspace_controller.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// Copies ids in order into a JSON array; an empty list gives [].
QJsonArray idsArray(const QList<qint64> &ids)
{
    QJsonArray out;
    for (const qint64 id : ids)
        out.append(id);
    return out;
}

// The error every call reports when the controller pointer has gone null, so callers see the same
// 401 status whichever route they used.
ApiException noController()
{
    ApiException e;
    e.error = u"session"_s;
    e.message = u"登入已失效，請重新登入"_s;
    e.status = 401;
    return e;
}

} // namespace

MembersApi::MembersApi(WorkspaceController *ws) : m_ws(ws) {}

// For any role but "staff" the ids are dropped: role "manager" with ids {3, 5} gives
// "resource_ids": [], while "staff" with the same ids gives [3, 5].
QJsonObject MembersApi::inviteBody(const QString &email, const QString &name, const QList<qint64> &resourceIds,
                                   const QString &role)
{
    return {{u"email"_s, email},
            {u"name"_s, name},
            {u"role"_s, role},
            {u"resource_ids"_s, role == "staff"_L1 ? idsArray(resourceIds) : QJsonArray()}};
}

// Unset optionals leave their key out entirely. Changes with only status "disabled" for id 7 gives
// {"id": 7, "status": "disabled"}, so the server leaves name, role and resources alone.
QJsonObject MembersApi::updateBody(qint64 id, const Changes &changes)
{
    QJsonObject body{{u"id"_s, id}};
    if (changes.name)
        body.insert(u"name"_s, *changes.name);
    if (changes.role)
        body.insert(u"role"_s, *changes.role);
    if (changes.resourceIds)
        body.insert(u"resource_ids"_s, idsArray(*changes.resourceIds));
    if (changes.status)
        body.insert(u"status"_s, *changes.status);
    return body;
}

void MembersApi::list(QObject *context, ListCallback done) const
{
    if (!m_ws) {
        done(noController());
        return;
    }
    m_ws->siteRequest(u"members"_s, std::nullopt, context, [done](const ApiResult<QJsonObject> &r) {
        if (!r.ok()) {
            done(r.error());
            return;
        }
        QString why;
        // A parse failure fills `why`, which is appended to the message so the shape problem shows
        // to the user.
        auto list = models::MemberList::fromJson(r.value(), &why);
        if (!list) {
            done(OtherError{u"員工清單格式錯誤："_s + why});
            return;
        }
        done(*list);
    });
}

void MembersApi::postInvite(const QString &route, const QJsonObject &body, QObject *context,
                            InviteCallback done) const
{
    if (!m_ws) {
        done(noController());
        return;
    }
    m_ws->siteRequest(route, body, context, [done](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            done(r.error());
        else
            done(models::InviteResult::fromJson(r.value()));
    });
}

void MembersApi::post(const QString &route, const QJsonObject &body, QObject *context, DoneCallback done) const
{
    if (!m_ws) {
        done(noController());
        return;
    }
    m_ws->siteRequest(route, body, context, [done](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            done(r.error());
        else
            done(ApiNothing{});
    });
}

void MembersApi::invite(const QString &email, const QString &name, const QList<qint64> &resourceIds,
                        const QString &role, QObject *context, InviteCallback done) const
{
    postInvite(u"member_invite"_s, inviteBody(email, name, resourceIds, role), context, std::move(done));
}

void MembersApi::resend(qint64 id, QObject *context, InviteCallback done) const
{
    postInvite(u"member_resend"_s, {{u"id"_s, id}}, context, std::move(done));
}

void MembersApi::update(qint64 id, const Changes &changes, QObject *context, DoneCallback done) const
{
    post(u"member_update"_s, updateBody(id, changes), context, std::move(done));
}

// Disabling is an ordinary member_update carrying only the status field ("disabled" or "active").
void MembersApi::setDisabled(qint64 id, bool disabled, QObject *context, DoneCallback done) const
{
    Changes changes;
    changes.status = disabled ? u"disabled"_s : u"active"_s;
    update(id, changes, context, std::move(done));
}

void MembersApi::remove(qint64 id, QObject *context, DoneCallback done) const
{
    post(u"member_remove"_s, {{u"id"_s, id}}, context, std::move(done));
}

} // namespace core
