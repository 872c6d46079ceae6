#pragma once

#include "core/api_errors.h"
#include "features/members/data/members.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkspaceController;

// The client of the account server's member routes, for the shop the
// controller has chosen. Every call goes through siteRequest; callbacks are
// dropped when `context` is gone.
class MembersApi
{
public:
    explicit MembersApi(WorkspaceController *ws);

    using ListCallback = std::function<void(const ApiResult<models::MemberList> &)>;
    using InviteCallback = std::function<void(const ApiResult<models::InviteResult> &)>;
    using DoneCallback = std::function<void(const ApiResult<ApiNothing> &)>;

    struct Changes {
        std::optional<QString> name;
        std::optional<QString> role;
        std::optional<QList<qint64>> resourceIds;
        std::optional<QString> status;
    };

    void list(QObject *context, ListCallback done) const;
    // "resource_ids" goes out empty for every role but "staff".
    void invite(const QString &email, const QString &name, const QList<qint64> &resourceIds, const QString &role,
                QObject *context, InviteCallback done) const;
    void resend(qint64 id, QObject *context, InviteCallback done) const;
    // Only the changes given are sent.
    void update(qint64 id, const Changes &changes, QObject *context, DoneCallback done) const;
    void setDisabled(qint64 id, bool disabled, QObject *context, DoneCallback done) const;
    void remove(qint64 id, QObject *context, DoneCallback done) const;

    // The bodies as they go out (before "workspace_id" is added).
    static QJsonObject inviteBody(const QString &email, const QString &name, const QList<qint64> &resourceIds,
                                  const QString &role);
    static QJsonObject updateBody(qint64 id, const Changes &changes);

private:
    void post(const QString &route, const QJsonObject &body, QObject *context, DoneCallback done) const;
    void postInvite(const QString &route, const QJsonObject &body, QObject *context, InviteCallback done) const;

    QPointer<WorkspaceController> m_ws;
};

} // namespace core
