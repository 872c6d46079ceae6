#pragma once

#include "core/api_errors.h"
#include "models/backup_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// A backup document as downloaded: compact, its members in the Worker's
// order, with the file name suggested for it.
struct DownloadedBackup {
    QByteArray text;
    QString name;
};

// The shop's backup and restore on its Worker. Callbacks are dropped when
// `context` is gone.
class BackupApi
{
public:
    explicit BackupApi(WorkerApi *api);

    template <typename T>
    using Callback = std::function<void(const ApiResult<T> &)>;

    // Read off the UI thread; an answer without a backup document is
    // "bad_response". The name is made from the shop's record and `now`.
    void download(const QString &recordShop, const std::optional<QString> &recordId, const QDateTime &now,
                  QObject *context, Callback<DownloadedBackup> done) const;
    // `requestBody`: the restore request as JSON text, made off the UI thread.
    void restore(const QByteArray &requestBody, QObject *context, Callback<models::BackupRestored> done) const;

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
