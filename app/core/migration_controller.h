#pragma once

#include "core/api_errors.h"
#include "models/backup_file.h"
#include "models/cf_account.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;
class WorkspaceController;

enum class MigStatus { pending, running, done, failed };

// One step of a move.
struct MigStep {
    QString key;
    QString title;
    MigStatus status = MigStatus::pending;
    QString detail;        // progress, result or error
    bool warning = false;  // done, but left something the owner must check
};

// What the new Worker said when it imported the sealed secrets.
struct MigImportResult {
    QStringList importedKeys;
    bool lineConfigured = false;
    bool webhookSet = false;
    bool testOk = false;
    QString lineDetail;

    bool openai() const { return importedKeys.contains(QStringLiteral("ai_key_openai")); }
    bool gemini() const { return importedKeys.contains(QStringLiteral("ai_key_gemini")); }
    // Flags count only when exactly true; a "line" that is no object is empty.
    static MigImportResult fromJson(const QJsonObject &reply);
};

// Per section, what the new Worker restored, in the order it said so.
using MigRestored = models::BackupRestored;

// The move of a shop's Worker to another Cloudflare account in five steps:
// backup of the old Worker to the Downloads folder, deployment into the new
// account, restore of the data, import of the LINE and AI secrets, and the
// old Worker's retirement. Each step can fail and be run again; until the old
// Worker is retired the move can be cancelled back to the old account.
//
// A move belongs to its shop, not to the screen or the shell that started
// it: it keeps a workspace controller of its own pinned to that shop, so its
// requests name that shop and carry its Worker token after the user opened
// another one, and a shop switch disposes nothing of it. Screens find it
// again with forScreen(). Nothing is stored on the computer but the backup
// file; after a restart resume() rebuilds an unfinished move from the
// workspace record.
class MigrationController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBackupTimeoutMs = 300'000;
    static constexpr int kExchangeTimeoutMs = 30'000;
    static constexpr int kRestoreTimeoutMs = 180'000;
    static constexpr int kImportTimeoutMs = 60'000;
    static constexpr int kCancelTimeoutMs = 30'000;
    static constexpr int kShopPartLetters = 40;

    ~MigrationController() override;

    // A new move of the shop `ws` shows (its record must be there) to the
    // given account; it becomes the shop's active move. The caller runs it.
    static MigrationController *start(WorkspaceController *ws, const std::optional<QString> &toAccountId,
                                      const QString &toAccountName);
    // An unfinished move rebuilt from the workspace record (which must carry
    // switching info); the shop's active move. Runs nothing.
    static MigrationController *resume(WorkspaceController *ws);
    // The shop's active move, or null.
    static MigrationController *activeMove(const QString &workspaceId);
    // The move a screen of `ws`'s shop shows: the active one while it runs or
    // the record carries switching info; else, for the owner when the record
    // carries it, a rebuilt one; else null.
    static MigrationController *forScreen(WorkspaceController *ws);

    // The move's own controller, pinned to its shop.
    WorkspaceController *controller() const;
    const QString &workspaceId() const { return m_workspaceId; }

    const QString &fromWorkerUrl() const { return m_fromWorkerUrl; }
    const QString &fromAccountName() const { return m_fromAccountName; }
    const std::optional<QString> &fromAccountId() const { return m_fromAccountId; }
    const std::optional<QString> &toAccountId() const { return m_toAccountId; }
    const QString &toAccountName() const { return m_toAccountName; }
    const QList<MigStep> &moveSteps() const { return m_steps; }
    const std::optional<QJsonObject> &backupDoc() const { return m_backupDoc; }
    const std::optional<QString> &backupPath() const { return m_backupPath; }
    const MigRestored &restoredCounts() const { return m_restored; }
    const std::optional<MigImportResult> &importResult() const { return m_importResult; }
    bool isRunning() const { return m_running; }
    bool hasStarted() const { return m_hasStarted; }
    bool isFinished() const { return m_finished; }
    bool isCancelling() const { return m_cancelling; }
    bool isCancelled() const { return m_cancelled; }
    const std::optional<QString> &cancelError() const { return m_cancelError; }
    const std::optional<QString> &deployRunId() const { return m_deployRunId; }
    bool secretsMoved() const { return m_secretsMoved; }
    // The secrets step sent its import in this process, whatever came back:
    // LINE's webhook may point at the new Worker.
    bool secretsAttempted() const { return m_secretsAttempted; }
    bool resumedAfterDeploy() const { return m_resumedAfterDeploy; }
    bool oldRetired() const { return m_oldRetired; }
    // The cancel told the old Worker to serve again and take LINE's webhook back.
    bool webhookRestored() const { return m_webhookRestored; }

    const MigStep &step(const QString &key) const;
    int doneCount() const;
    const MigStep *failedStep() const;
    // The offered accounts other than the old one.
    QList<models::CfAccount> targetChoices() const;
    // Neither finished nor cancelled, the old Worker not retired, not running,
    // no cancel under way and the controller not busy.
    bool canCancel() const;

    // Works through the steps from the first that is not done; stops at a
    // failed one. Does nothing while running, finished or cancelled.
    void run();
    // Gives the move up (when canCancel()); done says whether it is now cancelled.
    void cancel(QObject *context = nullptr, std::function<void(bool cancelled)> done = {});
    void chooseTarget(const models::CfAccount &account);

    // The backup file's name: "Velmora-搬移前備份_" + shop part + "_" +
    // yyyyMMdd-HHmm + ".json".
    static QString backupFileName(const QJsonObject &backup, const QString &recordShopName, const QDateTime &now);
    // Writes text as UTF-8 to a free name in the Downloads folder; the full
    // path, or none with why.
    static std::optional<QString> saveToDownloads(const QString &name, const QByteArray &text, QString *error);

Q_SIGNALS:
    void changed();

private:
    using Finish = std::function<void(const std::optional<ApiError> &)>;

    MigrationController(WorkspaceController *source, QObject *parent);
    static void makeActive(MigrationController *move);
    void notify();
    MigStep &stepRef(const QString &key);
    void setDetail(const QString &key, const QString &detail);
    void runNext();
    void runStep(const QString &key, Finish finish);
    void doBackup(Finish finish);
    void skipToSwitchEnd(Finish finish);
    void doDeploy(Finish finish);
    void checkDeployed(const QString &startRunId, Finish finish);
    void doData(Finish finish);
    void doSecrets(Finish finish);
    void importBundle(bool retried, Finish finish);
    void doRetire(Finish finish);
    void beginExport(Finish finish);
    void sendCancel();
    bool isOldAccount(const models::CfAccount &account) const;
    std::optional<models::CfAccount> targetAccount() const;
    WorkerApi *oldWorker();
    WorkerApi *newWorker();
    static QString errText(const ApiError &error);

    QPointer<WorkspaceController> m_ws;
    QString m_workspaceId;
    QString m_fromWorkerUrl;
    QString m_fromAccountName;
    std::optional<QString> m_fromAccountId;
    std::optional<QString> m_toAccountId;
    QString m_toAccountName;
    QList<MigStep> m_steps;
    std::optional<QJsonObject> m_backupDoc;
    QByteArray m_backupRaw;  // the document as the Worker wrote it
    std::optional<QString> m_backupPath;
    MigRestored m_restored;
    std::optional<MigImportResult> m_importResult;
    std::optional<QJsonObject> m_publicKey;
    std::optional<QJsonObject> m_exportBundle;
    bool m_running = false;
    bool m_hasStarted = false;
    bool m_finished = false;
    bool m_cancelling = false;
    bool m_cancelled = false;
    std::optional<QString> m_cancelError;
    std::optional<QString> m_deployRunId;
    std::optional<QString> m_deployStarting;  // the run held when this move's deployment began
    bool m_secretsMoved = false;
    bool m_secretsAttempted = false;
    bool m_resumedAfterDeploy = false;
    bool m_oldRetired = false;
    bool m_webhookRestored = false;
    std::function<void(bool)> m_cancelDone;
    WorkerApi *m_old = nullptr;
    WorkerApi *m_new = nullptr;
};

// Tells the screens of any shop that a move of it changed or a new one
// became its active move (the shell's banner, a reopened wizard).
class MigrationMoves : public QObject
{
    Q_OBJECT
public:
    static MigrationMoves &instance();
    void announce(const QString &workspaceId);

Q_SIGNALS:
    void changed(const QString &workspaceId);
};

// A Worker of 0.8.0 or newer can move; a missing or empty version cannot.
bool workerSupportsMigration(const std::optional<QString> &version);

} // namespace core
