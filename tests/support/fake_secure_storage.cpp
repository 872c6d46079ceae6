/*
 * Installs a handler on the messenger's secure-storage channel that serves read, write and delete
 * from the in-memory values map, counting reads and writes. A method listed in failing gets
 * storage_failed before the map or counters are touched.
 */
#include "fake_secure_storage.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonObject>

using namespace Qt::StringLiterals;
using ravosk::MethodResult;

namespace testsupport {

void FakeSecureStorage::install(ravosk::Messenger &messenger)
{
    messenger.setMethodHandler(
        QStringLiteral(RAVOSK_CHANNEL_SECURE_STORAGE),
        [this](const QString &method, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
            if (failing.contains(method))
                return reply(MethodResult::error(u"storage_failed"_s, u"儲存空間無法使用"_s));
            const QString key = args.toObject().value(u"key"_s).toString();
            if (method == "read"_L1) {
                ++reads;
                // A missing key still succeeds, with a null value.
                return reply(MethodResult::success(values.contains(key) ? QJsonValue(values.value(key)) : QJsonValue()));
            }
            if (method == "write"_L1) {
                ++writes;
                values.insert(key, args.toObject().value(u"value"_s).toString());
                return reply(MethodResult::success());
            }
            if (method == "delete"_L1) {
                values.remove(key);
                return reply(MethodResult::success());
            }
            // Any other method name gets a not_implemented error.
            reply(MethodResult::error(u"not_implemented"_s, {}));
        });
}

} // namespace testsupport
