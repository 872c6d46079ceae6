/*
 * Wraps the shared WorkerApi in typed calls on the shop's rich menu groups. Each method builds a
 * path under /v1/rich-menu-groups or /v1/rich-menus, sends it through m_api with the caller's
 * context, and turns the JSON object answer into the callback's type. Calls that only need success
 * pass their callback through nothingOf, so an error reaches the caller unchanged and a successful
 * body is dropped. When the WorkerApi is gone, every method returns at once and its callback is
 * never called.
 */
#include "features/richmenu/data/richmenu_groups_api.h"

#include "features/richmenu/data/richmenu_page_rules.h"
#include "core/worker_api.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// Group ids go into the path in decimal as given; no range check is made, so -3 yields
// /v1/rich-menu-groups/-3.
QString groupPath(qint64 id)
{
    return u"/v1/rich-menu-groups/"_s + QString::number(id);
}

// Adapts a callback that wants no value to the JSON callback the WorkerApi takes: an error passes
// through as is, and an ok answer with any body becomes ApiNothing.
WorkerApi::ObjectCallback nothingOf(std::function<void(const ApiResult<ApiNothing> &)> done)
{
    return [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(ApiNothing{});
    };
}

} // namespace

RichMenuGroupsApi::RichMenuGroupsApi(WorkerApi *api) : m_api(api) {}

void RichMenuGroupsApi::list(QObject *context, Callback<models::RichMenuGroupList> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/rich-menu-groups"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        QString why;
        // A body that fromJson rejects becomes an OtherError with fromJson's reason, or a fixed
        // format message when it gives no reason.
        if (auto list = models::RichMenuGroupList::fromJson(r.value(), &why))
            return done(std::move(*list));
        done(OtherError{why.isEmpty() ? u"雲端客服回應格式錯誤"_s : why});
    });
}

void RichMenuGroupsApi::mapUrl(QObject *context, Callback<QString> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/settings"_s, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        // The whole settings object is handed over; richMenuMapUrlFrom decides what comes back
        // when no map address is set.
        done(richMenuMapUrlFrom(r.value()));
    });
}

void RichMenuGroupsApi::publish(qint64 groupId, QObject *context, Callback<ApiNothing> done) const
{
    // Posts with no body at all (std::nullopt), not an empty JSON object.
    if (m_api)
        m_api->post(groupPath(groupId) + u"/publish"_s, std::nullopt, context, nothingOf(std::move(done)));
}

void RichMenuGroupsApi::sendTest(qint64 groupId, const QString &lineUserId, QObject *context,
                                 Callback<ApiNothing> done) const
{
    if (m_api)
        m_api->post(groupPath(groupId) + u"/test"_s, QJsonObject{{u"line_user_id"_s, lineUserId}}, context,
                    nothingOf(std::move(done)));
}

void RichMenuGroupsApi::unlinkTest(const QString &lineUserId, QObject *context, Callback<ApiNothing> done) const
{
    // The LINE user id is percent-encoded into the path, so characters such as / or ? in it stay
    // inside this one path segment.
    if (m_api)
        m_api->del(u"/v1/rich-menus/test-link/"_s + QString::fromLatin1(QUrl::toPercentEncoding(lineUserId)),
                   context, nothingOf(std::move(done)));
}

void RichMenuGroupsApi::rollback(QObject *context, Callback<ApiNothing> done) const
{
    if (m_api)
        m_api->post(u"/v1/rich-menu-groups/rollback"_s, std::nullopt, context, nothingOf(std::move(done)));
}

void RichMenuGroupsApi::rename(qint64 groupId, const QString &name, QObject *context, Callback<ApiNothing> done) const
{
    if (m_api)
        m_api->put(groupPath(groupId), QJsonObject{{u"name"_s, name}}, context, nothingOf(std::move(done)));
}

void RichMenuGroupsApi::duplicate(qint64 groupId, QObject *context, Callback<std::optional<qint64>> done) const
{
    if (!m_api)
        return;
    m_api->post(groupPath(groupId) + u"/duplicate"_s, std::nullopt, context,
                [done = std::move(done)](const ApiResult<QJsonObject> &r) {
                    if (!r.ok())
                        return done(r.error());
                    // The answer is read as a group; when it cannot be read or names no id, the
                    // call still succeeds, with std::nullopt as its value.
                    const auto copy = models::richMenuGroupFrom(r.value());
                    done(copy ? copy->id : std::nullopt);
                });
}

void RichMenuGroupsApi::remove(qint64 groupId, QObject *context, Callback<ApiNothing> done) const
{
    if (m_api)
        m_api->del(groupPath(groupId), context, nothingOf(std::move(done)));
}

void RichMenuGroupsApi::putPageImage(qint64 pageId, const QByteArray &bytes, const QString &contentType,
                                     QObject *context, Callback<ApiNothing> done) const
{
    // The id here is a page's, not a group's; the raw bytes go out with the given content type
    // instead of JSON.
    if (m_api)
        m_api->putBytes(u"/v1/rich-menus/"_s + QString::number(pageId) + u"/image"_s, bytes, contentType, context,
                        nothingOf(std::move(done)));
}

} // namespace core
