#pragma once

#include "models/backup_file.h"
#include "features/settings/backup_parts.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Callout;
class PageHeader;
}

namespace settings {

// The settings section "backup": the owner downloads the shop's backup into a
// file and restores chosen sections from one. The settings page places it
// inside its cloud guard.
class BackupPage : public QWidget
{
    Q_OBJECT
public:
    explicit BackupPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~BackupPage() override;

    kit::PageHeader *header() const { return m_header; }

    BackupBlock *backupBlock() const { return m_backupBlock; }
    RestoreBlock *restoreBlock() const { return m_restoreBlock; }
    bool reading() const { return m_reading; }

    // The page's view, for tests: owner-only panel, update callout or the blocks.
    enum class View { ownerOnly, update, blocks };
    View view() const { return m_view; }
    bool busy() const { return m_downloading || m_restoring; }
    bool downloading() const { return m_downloading; }
    bool restoring() const { return m_restoring; }
    bool unsupported() const { return m_unsupported; }
    QString workerVersion() const;
    bool supported() const;
    const std::optional<QString> &savedPath() const { return m_savedPath; }
    const std::optional<QString> &downloadError() const { return m_downloadError; }
    const std::shared_ptr<const models::BackupFile> &pickedFile() const { return m_picked; }
    const std::optional<QString> &fileError() const { return m_fileError; }
    const std::optional<QString> &restoreError() const { return m_restoreError; }
    QStringList selectedOrdered() const;
    const std::optional<models::BackupRestored> &restoreResult() const { return m_result; }
    const QStringList &restoredSections() const { return m_restoredSections; }

    // Starts a download; `done` hears whether a file was written.
    void download(std::function<void(bool)> done = {});
    // Lets the user pick a file and reads it (off this thread).
    void pickFile();
    // Reads a given file as a pick would (the dialog's answer).
    void readFile(const QString &path);
    void clearFile();
    void toggleSection(const QString &key);
    void toggleAll();
    void confirmRestore();

    // The restore confirmation; none when cancelled. Tests replace it.
    using RestoreAnswer = RestoreConfirmAnswer;
    using ConfirmFn = std::function<void(const QStringList &sections, QWidget *over,
                                         std::function<void(std::optional<RestoreAnswer>)> answer)>;
    void setConfirm(ConfirmFn confirm) { m_confirm = std::move(confirm); }

Q_SIGNALS:
    // The state changed (busy flags, file, results); the blocks redraw.
    void changed();
    // A picked file was read or refused.
    void fileRead();

private:
    void refresh();
    void snack(const QString &text, bool error = false);
    core::WorkerApi *api();
    void restore(const QStringList &sections);

    QPointer<core::WorkspaceController> m_ws;
    QPointer<core::WorkerApi> m_api;
    kit::PageHeader *m_header = nullptr;
    QWidget *m_ownerOnly = nullptr;
    QWidget *m_update = nullptr;
    kit::Callout *m_updateCallout = nullptr;
    BackupBlock *m_backupBlock = nullptr;
    RestoreBlock *m_restoreBlock = nullptr;
    View m_view = View::blocks;
    ConfirmFn m_confirm;

    bool m_downloading = false;
    bool m_restoring = false;
    bool m_reading = false;
    bool m_unsupported = false;
    std::optional<QString> m_savedPath;
    std::optional<QString> m_downloadError;
    std::shared_ptr<const models::BackupFile> m_picked;
    std::optional<QString> m_fileError;
    QSet<QString> m_selected;
    std::optional<QString> m_restoreError;
    std::optional<models::BackupRestored> m_result;
    QStringList m_restoredSections;
};

} // namespace settings
