/*
 * Wraps the Worker's backup download and restore. Download asks with a long timeout and a byte
 * cap, checks and compacts the document in its parse step, and names it from the shop record and
 * `now`. The reply step then turns the parse result into a backup or a "bad_response" error.
 * Restore posts a body made by the caller and reads the result from the raw reply body.
 */
#include "features/settings/data/backup_api.h"

#include "core/worker_api.h"

using namespace Qt::StringLiterals;

namespace core {

namespace {
// Backups can be large, so both calls wait minutes: 120000 ms is 2 minutes, 180000 ms is 3.
constexpr int kDownloadTimeoutMs = 120000;
constexpr int kRestoreTimeoutMs = 180000;

// The parse step's result; `proper` tells the reply step whether to pass the backup on or report a
// bad response.
struct Read {
    bool proper = false;
    DownloadedBackup backup;
};
} // namespace

BackupApi::BackupApi(WorkerApi *api) : m_api(api) {}

void BackupApi::download(const QString &recordShop, const std::optional<QString> &recordId, const QDateTime &now,
                         QObject *context, Callback<DownloadedBackup> done) const
{
    // With the WorkerApi gone, `done` is never called.
    if (!m_api)
        return;
    WorkerApi::GetOptions options;
    options.timeoutMs = kDownloadTimeoutMs;
    options.maxBytes = models::kBackupDownloadCap;
    m_api->getInBackgroundKeepingBody<Read>(
        u"/v1/backup"_s, options, context,
        [recordShop, recordId, now](const QJsonObject &reply, const QByteArray &body) {
            Read r;
            const QJsonValue doc = reply.value("backup"_L1);
            // Only a "backup" object whose "format" is exactly "ravosk-backup" counts. A missing
            // member, a non-object or another format gives "bad_response".
            r.proper = doc.isObject() && doc.toObject().value("format"_L1) == QJsonValue(u"ravosk-backup"_s);
            if (!r.proper)
                return r;
            // Cut from the raw body rather than written out from the parsed QJsonObject, which
            // would sort the keys and lose the Worker's order.
            r.backup.text = models::compactJson(models::memberText(body, "backup"_L1));
            r.backup.name = models::backupSuggestedName(r.backup.text, recordShop, recordId, now);
            return r;
        },
        [done = std::move(done)](const ApiResult<Read> &reply) {
            if (!reply.ok())
                return done(reply.error());
            // The status is 200 because the request itself succeeded; only the content is wrong.
            if (!reply.value().proper)
                return done(ApiException{u"bad_response"_s, u"雲端客服回傳的備份格式不正確"_s, 200, {}});
            done(reply.value().backup);
        });
}

void BackupApi::restore(const QByteArray &requestBody, QObject *context, Callback<models::BackupRestored> done) const
{
    if (!m_api)
        return;
    m_api->postKeepingBody(u"/v1/backup/restore"_s, requestBody, kRestoreTimeoutMs, context,
                           [done = std::move(done)](const ApiResult<QJsonObject> &reply, const QByteArray &body) {
                               if (!reply.ok())
                                   return done(reply.error());
                               done(models::readRestored(body));
                           });
}

} // namespace core
