/*
 * Runs the backup and restore page, which shows either an owner-only notice, a call to update the
 * cloud worker, or the backup and restore blocks, chosen from the role and the worker version.
 * Downloading fetches the backup through BackupApi, asks where to save it and writes it on a
 * separate thread pool, falling back to Downloads. Restoring reads the picked file on that pool,
 * lets the user choose sections, confirms (optionally downloading a backup first), builds the
 * request body off the UI thread and sends it. The m_downloading, m_reading and m_restoring flags,
 * together with busy(), block overlapping actions; each state change emits changed(), which is
 * connected to refresh. A 404 "not_found" from either call sets m_unsupported and switches the
 * page to the update view.
 */
#include "features/settings/backup_page.h"

#include "features/settings/data/backup_api.h"
#include "core/nav_registry.h"
#include "core/paths.h"
#include "core/program.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "platform/file_selector.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/settings/backup_parts.h"
#include "features/settings/store_cards_parts.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace settings {

namespace {

// The page body's maximum width.
constexpr int kBackupMaxWidth = 1080;

QString errText(const core::ApiError &error)
{
    // A "forbidden" API error becomes the owner-only text; other API errors show the server's
    // message; any other error goes through core::errorText.
    if (const auto *api = std::get_if<core::ApiException>(&error)) {
        if (api->error == "forbidden"_L1)
            return u"只有店主可以備份與還原"_s;
        return api->message;
    }
    return core::errorText(error);
}

bool isMissing(const core::ApiError &error)
{
    const auto *api = std::get_if<core::ApiException>(&error);
    // Only status 404 together with the error "not_found" counts; callers then set m_unsupported
    // instead of showing an error.
    return api && api->status == 404 && api->error == "not_found"_L1;
}

// A pick, read off the UI thread.
struct Picked {
    // Set on success, shared and read-only so the page and the restore job can hold it together;
    // otherwise error carries the reason.
    std::shared_ptr<const models::BackupFile> file;
    QString error;
};

// Big file work runs apart from Qt's global pool: the raster engine splits
// large fills over that pool and the UI thread waits for them, so a long read
// queued there stalls painting.
QThreadPool *filePool()
{
    // The pool is parented to the application; the QPointer lets a new pool be created if that one
    // has been deleted.
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = new QThreadPool(QCoreApplication::instance());
    return pool;
}

Picked readPicked(const QString &path)
{
    Picked out;
    QFile file(path);
    const QString name = core::fileNameOf(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = u"無法讀取檔案："_s + file.errorString();
        return out;
    }
    // Refused before a byte is read.
    if (file.size() > models::BackupFile::kMaxBytes) {
        out.error = models::backupTooLargeText();
        return out;
    }
    // Reads at most one byte beyond the limit, so a file that grew after the size check is still
    // read with a bound; parse is given the number of bytes actually read.
    const QByteArray bytes = file.read(models::BackupFile::kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.error = u"無法讀取檔案："_s + file.errorString();
        return out;
    }
    QString why;
    // On failure parse fills why, which becomes the error shown to the user.
    std::optional<models::BackupFile> read = models::BackupFile::parse(bytes, bytes.size(), name, &why);
    if (!read) {
        out.error = why;
        return out;
    }
    out.file = std::make_shared<const models::BackupFile>(std::move(*read));
    return out;
}

} // namespace

// ---- writing

SaveOutcome saveBackupText(const QString &chosen, const QByteArray &text, const QString &downloads)
{
    SaveOutcome out;
    const auto writeTo = [&text](const QString &path, QString *why) {
        // Whole or absent: the old file stays until the new one is complete.
        QSaveFile file(path);
        // Failing to open, writing short or failing to commit all report the file's errorString;
        // an uncommitted QSaveFile leaves the target untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            *why = file.errorString();
            return false;
        }
        return true;
    };
    QString why;
    // The chosen path is tried first.
    if (writeTo(chosen, &why)) {
        out.path = chosen;
        return out;
    }
    // The chosen folder refused: a new name in Downloads, never over a file there.
    const std::optional<QString> fallback = core::uniqueFile(downloads, core::fileNameOf(chosen));
    // When no free name can be found in Downloads, the first failure's reason is reported.
    if (!fallback) {
        out.error = why;
        return out;
    }
    QString second;
    // When the fallback also fails, its own reason is reported.
    if (!writeTo(*fallback, &second)) {
        out.error = second;
        return out;
    }
    out.path = *fallback;
    // Tells the caller the file landed in Downloads, so the notice says so.
    out.inDownloads = true;
    return out;
}

QString withJsonSuffix(const QString &path)
{
    // The suffix check ignores case: "a.JSON" stays as is, "a" becomes "a.json" and "a.json.txt"
    // becomes "a.json.txt.json".
    if (path.toLower().endsWith(".json"_L1))
        return path;
    return path + u".json"_s;
}

// ---- page

BackupPage::BackupPage(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent), m_ws(ws)
{
    setObjectName(u"backupPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_header = new kit::PageHeader(
        u"備份與還原"_s,
        u"把設定、知識庫、罐頭回覆、圖文選單、預約與顧客存成一個檔案；改錯設定、換 Cloudflare 帳號或重新部署時可以還原。"_s);

    m_ownerOnly = new kit::EmptyState(
        Icon::lock, u"只有店主可以備份與還原"_s,
        u"備份檔包含顧客名冊與所有設定，還原會覆蓋目前的資料，所以只開放店主操作。需要備份時請通知店主。"_s);
    m_ownerOnly->setObjectName(u"backupOwnerOnly"_s);

    auto *goUpdate = new kit::Button(u"前往更新"_s, kit::Button::Variant::outlined, Icon::systemUpdate);
    goUpdate->setObjectName(u"backupGoUpdate"_s);
    connect(goUpdate, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"settings.cloud"_s); });
    m_updateCallout = new kit::Callout(QString(), kit::StatusTone::warning, Icon::systemUpdate,
                                       u"需要先把雲端客服更新到 0.7.0"_s, goUpdate);
    // m_update and m_updateCallout point to the same widget: one is used for visibility, the other
    // to set the message.
    m_update = m_updateCallout;
    m_update->setObjectName(u"backupUpdate"_s);

    m_backupBlock = new BackupBlock(this);
    m_restoreBlock = new RestoreBlock(this);
    // The parts stack in this order; refresh makes exactly one view visible.
    auto *body = new kit::PageBody(m_header, {m_ownerOnly, m_update, m_backupBlock, m_restoreBlock}, kBackupMaxWidth, this);
    layout->addWidget(body);

    // The confirmation is held in a member, and confirmRestore calls this instead of the dialog
    // directly.
    m_confirm = [](const QStringList &sections, QWidget *over, std::function<void(std::optional<RestoreAnswer>)> answer) {
        showRestoreConfirmDialog(sections, over, std::move(answer));
    };
    if (m_ws)
        connect(m_ws, &core::WorkspaceController::changed, this, &BackupPage::refresh);
    // Every changed() re-runs refresh, so each state change also resyncs both blocks.
    connect(this, &BackupPage::changed, this, &BackupPage::refresh);
    refresh();
}

BackupPage::~BackupPage() = default;

QString BackupPage::workerVersion() const
{
    if (!m_ws)
        return {};
    // The cloud's reported version takes precedence over the workspace record's; empty when
    // neither is known.
    if (const auto &cloud = m_ws->cloud(); cloud && !cloud->version.isEmpty())
        return cloud->version;
    if (const auto &record = m_ws->workspace(); record && record->workerVersion && !record->workerVersion->isEmpty())
        return *record->workerVersion;
    return {};
}

bool BackupPage::supported() const
{
    const QString version = workerVersion();
    // An unknown version counts as supported until a 404 sets m_unsupported; "0.6.9" gives the
    // update view and "0.7.0" gives the blocks.
    return !m_unsupported && (version.isEmpty() || models::compareVersions(version, u"0.7.0"_s) >= 0);
}

QStringList BackupPage::selectedOrdered() const
{
    QStringList out;
    // The order comes from restorable(), not from the unordered set; selected keys not found there
    // are dropped.
    for (const QString &key : models::BackupSections::restorable()) {
        if (m_selected.contains(key))
            out << key;
    }
    return out;
}

void BackupPage::refresh()
{
    const bool owner = m_ws && m_ws->role() == "owner"_L1;
    // A non-owner sees the owner-only notice whatever the version.
    m_view = !owner ? View::ownerOnly : (supported() ? View::blocks : View::update);
    m_ownerOnly->setVisible(m_view == View::ownerOnly);
    m_update->setVisible(m_view == View::update);
    const QString version = workerVersion();
    // The message names the current version, or a fixed word when the version is unknown.
    m_updateCallout->setMessage(u"目前 "_s + (version.isEmpty() ? u"舊版"_s : version)
                                + u"。在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s);
    m_backupBlock->setVisible(m_view == View::blocks);
    m_restoreBlock->setVisible(m_view == View::blocks);
    // Both blocks are synced even while they are hidden.
    m_backupBlock->sync();
    m_restoreBlock->sync();
}

void BackupPage::snack(const QString &text, bool error)
{
    // Any notice on screen is hidden first, so the new one replaces it; errors stay 6 s and other
    // notices 4 s.
    kit::hideFloatingNotice(this);
    kit::NoticeOptions options;
    options.error = error;
    options.durationMs = error ? 6000 : 4000;
    kit::showFloatingNotice(this, text, options);
}

core::WorkerApi *BackupPage::api()
{
    // Created on first use, parented to the page, then reused.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

void BackupPage::download(std::function<void(bool)> done)
{
    // Clears the flag, announces the change, then reports to the optional caller.
    const auto finish = [this](bool written, const std::function<void(bool)> &then) {
        m_downloading = false;
        Q_EMIT changed();
        if (then)
            then(written);
    };
    // Refused while another action runs or a file is being read; done(false) still fires, so a
    // waiting restore stops.
    if (busy() || m_reading) {
        if (done)
            done(false);
        return;
    }
    m_downloading = true;
    // The error is cleared up front, so a later cancel leaves it empty.
    m_downloadError.reset();
    Q_EMIT changed();
    const auto fail = [this, finish, done](const core::ApiError &error) {
        // A missing endpoint switches the page to the update view instead of showing an error
        // text.
        if (isMissing(error))
            m_unsupported = true;
        else
            m_downloadError = u"無法下載備份："_s + errText(error);
        finish(false, done);
    };

    const auto &record = m_ws ? m_ws->workspace() : std::nullopt;
    const QString recordShop = record ? record->shopName : QString();
    const std::optional<QString> recordId =
        record && !record->id.isEmpty() ? std::optional<QString>(record->id) : std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    core::BackupApi(api()).download(
        recordShop, recordId, now, this, [this, fail, finish, done](const core::ApiResult<core::DownloadedBackup> &reply) {
            if (!reply.ok())
                return fail(reply.error());
            const QByteArray text = reply.value().text;
            const QString folder = core::downloadsDir();
            platform::FileDialogOptions dialog;
            dialog.initialDirectory = folder;
            // The suggested name is made unique in Downloads, so accepting the default does not
            // overwrite an existing file there.
            dialog.suggestedName =
                core::fileNameOf(core::uniqueFile(folder, reply.value().name).value_or(reply.value().name));
            dialog.confirmButtonText = u"儲存"_s;
            const platform::FileSelector selector(core::programMessenger());
            selector.savePath(dialog, this, [this, text, folder, fail, finish, done](
                                                const platform::Result<std::optional<QString>> &chosen) {
                // A failure to open the dialog is reported through fail, like a download error.
                if (!chosen.ok)
                    return fail(core::OtherError{u"無法開啟儲存視窗："_s + chosen.message});
                // A cancel finishes with false and no error, so confirmRestore falls back to its
                // "restore cancelled" notice.
                if (!chosen.value)
                    return finish(false, done);
                // A ".json" suffix is added when the chosen name lacks one.
                const QString path = withJsonSuffix(*chosen.value);
                auto *watcher = new QFutureWatcher<SaveOutcome>(this);
                connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, fail, finish, done] {
                    watcher->deleteLater();
                    const SaveOutcome saved = watcher->result();
                    // An outcome with no path is a failed write, and its error text is shown.
                    if (!saved.path)
                        return fail(core::OtherError{saved.error});
                    m_savedPath = saved.path;
                    const QString name = core::fileNameOf(*saved.path);
                    snack(saved.inDownloads ? u"無法寫入所選的資料夾，已改存到「下載」資料夾："_s + name
                                            : u"已儲存備份檔："_s + name);
                    finish(true, done);
                });
                watcher->setFuture(
                    QtConcurrent::run(filePool(), [path, text, folder] { return saveBackupText(path, text, folder); }));
            });
        });
}

void BackupPage::pickFile()
{
    if (busy() || m_reading)
        return;
    platform::FileDialogOptions dialog;
    dialog.typeGroups = {{u"備份檔"_s, {u"json"_s}}};
    dialog.confirmButtonText = u"選擇"_s;
    const platform::FileSelector selector(core::programMessenger());
    selector.openFiles(dialog, this, [this](const platform::Result<QStringList> &chosen) {
        if (!chosen.ok) {
            // A dialog failure is shown as a file error; a cancel (an empty list) changes nothing.
            m_fileError = u"無法讀取檔案："_s + chosen.message;
            Q_EMIT changed();
            return;
        }
        if (chosen.value.isEmpty())
            return;
        // Only the first chosen path is read.
        readFile(chosen.value.first());
    });
}

void BackupPage::readFile(const QString &path)
{
    if (busy() || m_reading)
        return;
    m_reading = true;
    Q_EMIT changed();
    auto *watcher = new QFutureWatcher<Picked>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Picked picked = watcher->result();
        m_reading = false;
        // On failure only the error changes; a file picked earlier stays picked.
        if (!picked.file) {
            m_fileError = picked.error;
        } else {
            // A new file clears earlier errors and the last result, and selects all of its
            // sections.
            m_picked = picked.file;
            m_fileError.reset();
            m_restoreError.reset();
            m_result.reset();
            m_restoredSections.clear();
            m_selected = QSet<QString>(m_picked->sections.begin(), m_picked->sections.end());
        }
        Q_EMIT changed();
        // fileRead follows changed(), so listeners see the already refreshed state.
        Q_EMIT fileRead();
    });
    watcher->setFuture(QtConcurrent::run(filePool(), [path] { return readPicked(path); }));
}

void BackupPage::clearFile()
{
    // Only busy() is checked here, not m_reading.
    if (busy())
        return;
    m_picked.reset();
    m_fileError.reset();
    m_restoreError.reset();
    m_selected.clear();
    Q_EMIT changed();
}

void BackupPage::toggleSection(const QString &key)
{
    // Keys the picked file does not contain are ignored.
    if (busy() || !m_picked || !m_picked->sections.contains(key))
        return;
    if (m_selected.contains(key))
        m_selected.remove(key);
    else
        m_selected.insert(key);
    Q_EMIT changed();
}

void BackupPage::toggleAll()
{
    if (busy() || !m_picked)
        return;
    // When everything is selected, everything is cleared; otherwise all are selected, so 3 of 5
    // selected becomes all 5.
    if (m_selected.size() == m_picked->sections.size())
        m_selected.clear();
    else
        m_selected = QSet<QString>(m_picked->sections.begin(), m_picked->sections.end());
    Q_EMIT changed();
}

void BackupPage::confirmRestore()
{
    if (!m_picked || m_selected.isEmpty() || busy() || m_reading)
        return;
    const QStringList sections = selectedOrdered();
    // Guards the callbacks below, which can run after the page is gone.
    const QPointer<BackupPage> self(this);
    m_confirm(sections, this, [self, sections](std::optional<RestoreAnswer> answer) {
        // No answer means the dialog was dismissed.
        if (!self || !answer)
            return;
        if (!answer->backupFirst)
            return self->restore(sections);
        // With backupFirst, the restore runs only after the backup file has been written.
        self->download([self, sections](bool written) {
            if (!self)
                return;
            if (!written) {
                // Shows the download's error, or the cancelled text when the download stopped
                // without one.
                self->snack(self->m_downloadError.value_or(u"已取消還原：沒有下載目前資料的備份"_s), true);
                return;
            }
            self->restore(sections);
        });
    });
}

void BackupPage::restore(const QStringList &sections)
{
    if (!m_picked || busy())
        return;
    m_restoring = true;
    m_restoreError.reset();
    m_result.reset();
    Q_EMIT changed();
    // The job holds its own reference, so the file outlives the reset of m_picked on success.
    const std::shared_ptr<const models::BackupFile> file = m_picked;
    // Joining a large document into the request stays off this thread.
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sections] {
        watcher->deleteLater();
        core::BackupApi(api()).restore(
            watcher->result(), this, [this, sections](const core::ApiResult<models::BackupRestored> &reply) {
                m_restoring = false;
                if (!reply.ok()) {
                    // A missing endpoint marks the worker unsupported; any other error is shown on
                    // the restore block.
                    if (isMissing(reply.error()))
                        m_unsupported = true;
                    else
                        m_restoreError = errText(reply.error());
                    Q_EMIT changed();
                    return;
                }
                // Success keeps the result and the restored sections, clears the pick and
                // selection, and asks the workspace controller to reload the cloud data.
                m_result = reply.value();
                m_restoredSections = sections;
                m_picked.reset();
                m_selected.clear();
                if (m_ws)
                    m_ws->refreshCloud();
                Q_EMIT changed();
                snack(u"還原完成"_s);
            });
    });
    watcher->setFuture(
        QtConcurrent::run(filePool(), [file, sections] { return models::restoreRequestBody(file->backup, sections); }));
}

} // namespace settings
