#pragma once

#include "core/api_errors.h"
#include "features/richmenu/data/richmenu_models.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// The rich menu groups of the shop's Worker and what is done to a whole group
// (publish, test, rollback, rename, copy, delete) or to a page's picture.
// Callbacks are dropped when `context` is gone.
class RichMenuGroupsApi
{
public:
    explicit RichMenuGroupsApi(WorkerApi *api);

    template <typename T>
    using Callback = std::function<void(const ApiResult<T> &)>;

    // A list of the wrong shape is an error with its reason.
    void list(QObject *context, Callback<models::RichMenuGroupList> done) const;
    // The address of the shop's map in its settings ("" when there is none).
    void mapUrl(QObject *context, Callback<QString> done) const;
    void publish(qint64 groupId, QObject *context, Callback<ApiNothing> done) const;
    void sendTest(qint64 groupId, const QString &lineUserId, QObject *context, Callback<ApiNothing> done) const;
    // The LINE user sees the shop's default menu again.
    void unlinkTest(const QString &lineUserId, QObject *context, Callback<ApiNothing> done) const;
    void rollback(QObject *context, Callback<ApiNothing> done) const;
    void rename(qint64 groupId, const QString &name, QObject *context, Callback<ApiNothing> done) const;
    // The copy's id, or none when the answer does not name it.
    void duplicate(qint64 groupId, QObject *context, Callback<std::optional<qint64>> done) const;
    void remove(qint64 groupId, QObject *context, Callback<ApiNothing> done) const;
    void putPageImage(qint64 pageId, const QByteArray &bytes, const QString &contentType, QObject *context,
                      Callback<ApiNothing> done) const;

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
