/*
 * Reads the shop's conversations once and hands the callback either the recent test users parsed
 * from the reply or an error.
 */
#include "features/richmenu/data/richmenu_test_users.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

void loadRichMenuTestUsers(WorkerApi *api, QObject *context,
                           std::function<void(const ApiResult<QList<models::RichMenuTestUser>> &)> done)
{
    WorkerApi::GetOptions get;
    get.query = {{u"status"_s, u"all"_s}};
    api->get(u"/v1/conversations"_s, get, context, [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        // A failed read passes its own error through; a reply that recentFrom cannot parse becomes
        // an OtherError carrying its reason.
        if (!r.ok())
            return done(r.error());
        QString why;
        const auto users = models::RichMenuTestUser::recentFrom(r.value(), &why);
        if (!users)
            return done(OtherError{why});
        done(*users);
    });
}

} // namespace core
