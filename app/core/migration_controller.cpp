/*
 * Moves a shop's cloud Worker from one hosting account to another as five keyed steps run in
 * order: backup, deploy, data, secrets and retire. start, resume and forScreen create or find the
 * move, and a static registry keeps one active move per workspace id. run walks the steps through
 * runNext. Each step's do… method reports once through its Finish callback: nullopt moves on to
 * the next step, while an error stops the run with that step marked failed, and a later run()
 * starts again from the first step not done. State that later steps need is stored on the move:
 * the backup document and its raw bytes, the key exchange bundle, and the retired flag. Every
 * change goes through notify, which emits changed and announces the workspace id through the
 * MigrationMoves singleton. cancel is a separate path, open only while nothing runs: it has the
 * old Worker take the webhook back when it may have moved, then ends the switch on the account
 * server.
 */
#include "core/migration_controller.h"

#include "core/auth_controller.h"
#include "core/caller_callback.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "models/backup_file.h"
#include "models/json_read.h"
#include "platform/platform_client.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using models::CfAccount;

namespace core {

namespace {

// The active move of each shop. A move is a child of the session, so it
// goes when the program does.
QHash<QString, QPointer<MigrationController>> &registry()
{
    // Holding QPointer values means an entry reads as null once its move is deleted, so stale
    // moves are never handed out.
    static QHash<QString, QPointer<MigrationController>> moves;
    return moves;
}

ApiException failure(const QString &code, const QString &message, int status = 409)
{
    // The status defaults to 409 for step failures; 200 is passed when a reply arrived but its
    // content was unusable.
    return ApiException{code, message, status, {}};
}

// The Cloudflare account the old Worker runs in: by id where both sides have
// one, by name only when an id is missing.
bool sameAccount(const CfAccount &account, const std::optional<QString> &id, const QString &name)
{
    // Ids decide whenever both sides have one: a record id "a1" and an account id "a2" do not
    // match, even with equal names. Names are compared only otherwise, and an empty name never
    // matches.
    if (id && !id->isEmpty() && !account.id.isEmpty())
        return account.id == *id;
    return !name.isEmpty() && account.name == name;
}

// A full backup's answer, read off the UI thread.
struct Fetched {
    std::optional<QJsonObject> doc; // none when the answer holds no proper document
    QByteArray raw;                 // the backup member as the Worker wrote it
};

struct Saved {
    QByteArray raw;                // the backup member as the Worker wrote it
    std::optional<QString> path;   // where it was written
    QString error;                 // why not
};

// Every backup write goes through this one call, whether from the UI thread or from the worker
// thread in doBackup.
std::optional<QString> saveInto(const QString &folder, const QString &name, const QByteArray &text, QString *error)
{
    // The backup is worth a Downloads folder of its own where there is none.
    return writeNewFile(folder, name, text, true, error);
}

} // namespace

// ---- records

MigImportResult MigImportResult::fromJson(const QJsonObject &reply)
{
    // Only a JSON true counts for the LINE flags; a string "true", a 1 or a missing field all read
    // as false.
    MigImportResult r;
    for (const QJsonValue &key : reply.value("imported"_L1).toArray())
        r.importedKeys << models::read::anyAsText(key);
    const QJsonObject line = reply.value("line"_L1).toObject();
    r.lineConfigured = line.value("configured"_L1) == QJsonValue(true);
    r.webhookSet = line.value("webhook_set"_L1) == QJsonValue(true);
    r.testOk = line.value("test_ok"_L1) == QJsonValue(true);
    r.lineDetail = models::read::anyAsText(line.value("detail"_L1));
    return r;
}

bool workerSupportsMigration(const std::optional<QString> &version)
{
    // A missing or empty version is treated as too old; otherwise the version must compare at or
    // above 0.8.0.
    return version && !version->isEmpty() && models::compareVersions(*version, u"0.8.0"_s) >= 0;
}

// ---- making and finding moves

MigrationController::MigrationController(WorkspaceController *source, QObject *parent) : QObject(parent)
{
    const auto &record = source->workspace();
    // The id passed to the source controller wins; the loaded record's id is the fallback, and it
    // is empty when neither exists.
    m_workspaceId = source->workspaceIdParam().value_or(record ? record->id : QString());
    WorkspaceController::Options options;
    options.clock = source->clock();
    options.workspaceId = m_workspaceId;
    m_ws = new WorkspaceController(source->auth(), options, this);
    // The move works on its own controller, which starts from the source's state, so reloading or
    // deploying here does not disturb the source screen.
    m_ws->adopt(*source);
    // The grant is the move's now: one deployment uses it up, and the
    // screens of the source must not offer it again afterwards.
    source->forgetCf();
    connect(m_ws, &WorkspaceController::changed, this, [this] {
        // A run that a deployment of this move started is this move's from
        // its first answer on, so the screens show its steps while it runs.
        const auto &run = m_ws->run();
        // While a deployment is starting, m_deployStarting holds the id of the run seen before it.
        // The first answer showing a different run id marks that run as this move's, so doDeploy
        // can later continue or resume it.
        if (m_deployStarting && run && run->id != *m_deployStarting)
            m_deployRunId = run->id;
        notify();
    });
    // This order is the order runNext runs, and the keys are the ones runStep dispatches on.
    m_steps = {
        {u"backup"_s, u"備份目前的資料"_s},
        {u"deploy"_s, u"部署到新帳號"_s},
        {u"data"_s, u"搬移資料"_s},
        {u"secrets"_s, u"搬移 LINE 與 AI 金鑰"_s},
        {u"retire"_s, u"停用舊的雲端客服"_s},
    };
}

MigrationController::~MigrationController() = default;

WorkspaceController *MigrationController::controller() const
{
    return m_ws;
}

void MigrationController::makeActive(MigrationController *move)
{
    // The reference lets the new move take over the workspace's slot in place. A move still
    // running or cancelling is only replaced in the registry, not deleted.
    QPointer<MigrationController> &slot = registry()[move->m_workspaceId];
    // A move that stands still gives way; a running one finishes on its own.
    if (slot && slot != move && !slot->isRunning() && !slot->isCancelling())
        slot->deleteLater();
    slot = move;
    MigrationMoves::instance().announce(move->m_workspaceId);
}

MigrationController *MigrationController::start(WorkspaceController *ws, const std::optional<QString> &toAccountId,
                                                const QString &toAccountName)
{
    if (!ws || !ws->workspace())
        return nullptr;
    const models::Workspace &record = *ws->workspace();
    // The move belongs to the auth controller, not to the screen's controller, so it outlives the
    // screen that started it.
    auto *move = new MigrationController(ws, ws->auth());
    // Once a switch is recorded, the old Worker's address and account come from it, because the
    // record's own fields may already name the new account.
    if (record.switching) {
        move->m_fromWorkerUrl = record.switching->fromWorkerUrl;
        move->m_fromAccountName = record.switching->fromAccountName;
        move->m_fromAccountId = record.switching->fromAccountId;
    } else {
        move->m_fromWorkerUrl = record.workerUrl.value_or(QString());
        move->m_fromAccountName = record.cfAccountName.value_or(QString());
        move->m_fromAccountId = record.cfAccountId;
    }
    move->m_toAccountId = toAccountId;
    move->m_toAccountName = toAccountName;
    makeActive(move);
    return move;
}

MigrationController *MigrationController::resume(WorkspaceController *ws)
{
    if (!ws || !ws->workspace() || !ws->workspace()->switching)
        return nullptr;
    const models::Workspace &record = *ws->workspace();
    const models::SwitchingInfo &switching = *record.switching;
    auto *move = new MigrationController(ws, ws->auth());
    move->m_fromWorkerUrl = switching.fromWorkerUrl;
    move->m_fromAccountName = switching.fromAccountName;
    move->m_fromAccountId = switching.fromAccountId;
    move->m_toAccountName = record.cfAccountName.value_or(QString());
    // The record names the new account once the switch began; its id
    // settles the target where the old account's id is known to differ.
    if (record.cfAccountId && !record.cfAccountId->isEmpty() && switching.fromAccountId
        && *switching.fromAccountId != *record.cfAccountId)
        move->m_toAccountId = record.cfAccountId;

    // The record's last run takes precedence over the controller's current run.
    const std::optional<models::DeployRun> run = record.lastRun ? record.lastRun : ws->run();
    // A run belongs to this switch when it was created at or after the switch began; a missing
    // timestamp on either side counts as belonging.
    const bool belongs = run
        && (!switching.startedAt || !run->createdAt || *run->createdAt >= *switching.startedAt);
    if (belongs)
        move->m_deployRunId = run->id;
    const QString newUrl = record.workerUrl.value_or(QString());
    // An empty address is no new Worker.
    if (belongs && run->succeeded() && !newUrl.isEmpty() && newUrl != move->m_fromWorkerUrl) {
        MigStep &deploy = move->stepRef(u"deploy"_s);
        deploy.status = MigStatus::done;
        deploy.detail = u"已部署到「"_s + move->m_toAccountName + u"」"_s;
        move->m_resumedAfterDeploy = true;
        move->stepRef(u"backup"_s).detail = u"繼續時會從原本的雲端客服重新下載一份備份"_s;
    } else if (belongs && run->failed()) {
        MigStep &deploy = move->stepRef(u"deploy"_s);
        deploy.status = MigStatus::failed;
        deploy.detail = run->error.isEmpty() ? u"部署沒有完成"_s : run->error;
    }
    makeActive(move);
    return move;
}

MigrationController *MigrationController::activeMove(const QString &workspaceId)
{
    return registry().value(workspaceId);
}

MigrationController *MigrationController::forScreen(WorkspaceController *ws)
{
    if (!ws)
        return nullptr;
    const auto &record = ws->workspace();
    // The workspace id is found the same way as in the constructor, so the lookup hits the slot
    // makeActive filled.
    const std::optional<QString> id = ws->workspaceIdParam() ? ws->workspaceIdParam()
                                                              : (record ? std::optional(record->id) : std::nullopt);
    const bool switching = record && record->switching;
    // An idle active move is reused only while the workspace is mid-switch; otherwise only a
    // running or cancelling one is returned.
    if (id) {
        if (MigrationController *active = activeMove(*id);
            active && (active->isRunning() || active->isCancelling() || switching))
            return active;
    }
    // Only the owner gets a resumed move when no active one fits; other roles get nullptr.
    if (switching && ws->role() == "owner"_L1)
        return resume(ws);
    return nullptr;
}

// ---- state

void MigrationController::notify()
{
    Q_EMIT changed();
    MigrationMoves::instance().announce(m_workspaceId);
}

MigStep &MigrationController::stepRef(const QString &key)
{
    // Unknown keys fall back to the last step, retire; m_steps always holds the five entries set
    // in the constructor.
    for (MigStep &s : m_steps) {
        if (s.key == key)
            return s;
    }
    return m_steps.last();
}

const MigStep &MigrationController::step(const QString &key) const
{
    for (const MigStep &s : m_steps) {
        if (s.key == key)
            return s;
    }
    return m_steps.last();
}

void MigrationController::setDetail(const QString &key, const QString &detail)
{
    stepRef(key).detail = detail;
    notify();
}

int MigrationController::doneCount() const
{
    return int(std::count_if(m_steps.begin(), m_steps.end(), [](const MigStep &s) { return s.status == MigStatus::done; }));
}

const MigStep *MigrationController::failedStep() const
{
    // Steps run one at a time and a failure stops the run, so the first failed step found is the
    // one that stopped it.
    for (const MigStep &s : m_steps) {
        if (s.status == MigStatus::failed)
            return &s;
    }
    return nullptr;
}

bool MigrationController::isOldAccount(const CfAccount &account) const
{
    return sameAccount(account, m_fromAccountId, m_fromAccountName);
}

QList<CfAccount> MigrationController::targetChoices() const
{
    QList<CfAccount> out;
    if (!m_ws)
        return out;
    for (const CfAccount &a : m_ws->cfAccounts()) {
        if (!isOldAccount(a))
            out << a;
    }
    return out;
}

std::optional<CfAccount> MigrationController::targetAccount() const
{
    // Candidates are tried in three passes: an exact id match first, then a name match where ids
    // cannot decide, and finally the only account that is not the old one. For example, with
    // accounts Old and B and no saved target, B is chosen.
    const QList<CfAccount> offered = m_ws ? m_ws->cfAccounts() : QList<CfAccount>();
    if (m_toAccountId) {
        for (const CfAccount &a : offered) {
            if (a.id == *m_toAccountId)
                return a;
        }
    }
    // By name only for an account without an id to match.
    for (const CfAccount &a : offered) {
        // A name match is ignored when both the saved target and this account have ids, since the
        // first pass already compared those.
        const bool idSettles = m_toAccountId && !m_toAccountId->isEmpty() && !a.id.isEmpty();
        if (!idSettles && !m_toAccountName.isEmpty() && a.name == m_toAccountName && !isOldAccount(a))
            return a;
    }
    const QList<CfAccount> others = targetChoices();
    if (others.size() == 1)
        return others.constFirst();
    return std::nullopt;
}

bool MigrationController::canCancel() const
{
    // Cancelling is refused once the old Worker is retired, while any step or deployment runs, and
    // after the move finished or was cancelled.
    return !m_finished && !m_cancelled && !m_oldRetired && !m_running && !m_cancelling && m_ws && !m_ws->deploying();
}

void MigrationController::chooseTarget(const CfAccount &account)
{
    m_toAccountId = account.id;
    m_toAccountName = account.name;
    notify();
}

WorkerApi *MigrationController::oldWorker()
{
    // Created on first use and fixed to the old address captured when the move was made.
    if (!m_old)
        m_old = WorkerApi::at(m_ws, m_fromWorkerUrl, this);
    return m_old;
}

WorkerApi *MigrationController::newWorker()
{
    // Bound to the move's controller: the address is the record's at each request.
    if (!m_new)
        m_new = new WorkerApi(m_ws, this);
    return m_new;
}

QString MigrationController::errText(const ApiError &error)
{
    // A "forbidden" reply gets a fixed message about the owner; other server errors show the
    // server's own message. The last branch reads the error as OtherError.
    if (const auto *api = std::get_if<ApiException>(&error))
        return api->error == "forbidden"_L1 ? u"只有店主可以搬移雲端客服"_s : api->message;
    if (const auto *net = std::get_if<NetworkException>(&error))
        return net->message;
    return std::get<OtherError>(error).text;
}

// ---- running

void MigrationController::run()
{
    // After a failure m_running is false and m_finished stays false, so calling run again resumes
    // at the first step not done, which is the failed one.
    if (m_running || m_finished || m_cancelled || m_cancelling || !m_ws)
        return;
    m_running = true;
    m_hasStarted = true;
    notify();
    runNext();
}

void MigrationController::runNext()
{
    // Finds the first step that is not done, clears its old warning and detail, and runs it. Each
    // success calls runNext again from inside the callback, so the steps chain one after another
    // until none is left.
    for (MigStep &s : m_steps) {
        if (s.status == MigStatus::done)
            continue;
        s.status = MigStatus::running;
        s.warning = false;
        s.detail.clear();
        notify();
        const QString key = s.key;
        // The callback captures the key, not the step, and looks it up again through stepRef when
        // it runs.
        runStep(key, [this, key](const std::optional<ApiError> &failure) {
            MigStep &ran = stepRef(key);
            if (failure) {
                ran.status = MigStatus::failed;
                ran.detail = errText(*failure);
                notify();
                m_running = false;
                notify();
                return;
            }
            ran.status = MigStatus::done;
            notify();
            runNext();
        });
        return;
    }
    m_finished = true;
    m_running = false;
    notify();
}

void MigrationController::runStep(const QString &key, Finish finish)
{
    // A closed workspace fails whatever step is next. Any key not matched below goes to doRetire.
    if (!m_ws)
        return finish(OtherError{u"店家工作區已關閉"_s});
    if (key == "backup"_L1)
        return doBackup(std::move(finish));
    if (key == "deploy"_L1)
        return doDeploy(std::move(finish));
    if (key == "data"_L1)
        return doData(std::move(finish));
    if (key == "secrets"_L1)
        return doSecrets(std::move(finish));
    doRetire(std::move(finish));
}

QString MigrationController::backupFileName(const QJsonObject &backup, const QString &recordShopName,
                                            const QDateTime &now)
{
    // The shop name comes from the backup first, then from the record, then from a fixed default;
    // it is made file-safe and cut to kShopPartLetters letters. The name ends with a yyyyMMdd-HHmm
    // time stamp and ".json".
    QString shop = models::safeName(models::read::anyAsText(backup.value("shop_name"_L1)));
    if (shop.isEmpty())
        shop = models::safeName(recordShopName);
    if (shop.isEmpty())
        shop = u"店家"_s;
    shop = models::leftLetters(shop, kShopPartLetters);
    return u"Velmora-搬移前備份_"_s + shop + u'_' + now.toString(u"yyyyMMdd-HHmm"_s) + u".json"_s;
}

std::optional<QString> MigrationController::saveToDownloads(const QString &name, const QByteArray &text,
                                                            QString *error)
{
    QString why;
    auto path = saveInto(downloadsDir(), name, text, &why);
    // The error is filled in only on failure and only when the caller gave somewhere to put it.
    if (!path && error)
        *error = why;
    return path;
}

void MigrationController::doBackup(Finish finish)
{
    if (m_fromWorkerUrl.isEmpty())
        return finish(failure(u"no_url"_s, u"找不到原本雲端客服的網址"_s));
    setDetail(u"backup"_s, u"正在下載完整備份（含對話紀錄），資料多時需要幾分鐘…"_s);
    WorkerApi::GetOptions options;
    options.query = QueryPairs{{u"full"_s, u"1"_s}};
    options.timeoutMs = kBackupTimeoutMs;
    // Full backups get a longer timeout and a byte cap, because they include conversation history.
    options.maxBytes = models::kBackupDownloadCap;
    // A full backup can be large: the answer is read off this thread.
    oldWorker()->getInBackgroundKeepingBody<Fetched>(
        u"/v1/backup"_s, options, this,
        [](const QJsonObject &reply, const QByteArray &body) {
            // Runs off the UI thread. An answer whose "backup" member is not an object with the
            // expected format marker yields an empty Fetched, which the callback turns into
            // bad_response.
            Fetched f;
            const QJsonValue doc = reply.value("backup"_L1);
            if (!doc.isObject() || doc.toObject().value("format"_L1) != QJsonValue(u"ravosk-backup"_s))
                return f;
            f.doc = doc.toObject();
            // The backup's raw bytes are taken from the reply as written, so the data step can
            // send them back unchanged. If several members are named "backup", the last one wins.
            for (const auto &[key, raw] : models::read::orderedMembers(body)) {
                if (key == "backup"_L1)
                    f.raw = raw;
            }
            return f;
        },
        [this, finish](const ApiResult<Fetched> &reply) {
            // A retired old Worker means an earlier run already moved everything up to retire, so
            // those steps are skipped instead of failed.
            if (const ApiException *api = reply.apiException(); api && api->isRetired())
                return skipToSwitchEnd(finish);
            if (!reply.ok())
                return finish(reply.error());
            if (!reply.value().doc)
                return finish(failure(u"bad_response"_s, u"雲端客服回傳的備份格式不正確"_s, 200));
            m_backupDoc = reply.value().doc;
            const QByteArray raw = reply.value().raw;
            const QString shop = m_ws && m_ws->workspace() ? m_ws->workspace()->shopName : QString();
            const QDateTime now = m_ws ? m_ws->clock()->now() : QDateTime::currentDateTime();
            const QString name = backupFileName(*m_backupDoc, shop, now);
            const QString folder = downloadsDir();
            // Writing a large file stays off this thread.
            auto *watcher = new QFutureWatcher<Saved>(this);
            connect(watcher, &QFutureWatcher<Saved>::finished, this, [this, watcher, finish] {
                watcher->deleteLater();
                const Saved saved = watcher->result();
                MigStep &s = stepRef(u"backup"_s);
                m_backupRaw = saved.raw;
                m_backupPath = saved.path;
                if (saved.path) {
                    s.detail = u"已存到「下載」資料夾："_s + fileNameOf(*saved.path);
                } else {
                    s.warning = true;
                    s.detail = u"備份已下載，但無法存到「下載」資料夾（"_s + saved.error + u"）"_s;
                }
                notify();
                finish(std::nullopt);
            });
            // The lambda captures copies, so the worker thread touches no member of the move.
            watcher->setFuture(QtConcurrent::run([raw, folder, name] {
                Saved saved;
                saved.raw = raw;
                saved.path = saveInto(folder, name, saved.raw, &saved.error);
                return saved;
            }));
        });
}

// The old Worker says it is retired: the retire request went through before
// (a restart, or an answer that was lost), and it is only sent once the data
// and the secrets had moved. Only the account server's end of the switch is left.
void MigrationController::skipToSwitchEnd(Finish finish)
{
    m_oldRetired = true;
    // Every step before retire is marked done, except the one now running, which the finish call
    // below completes. retire then sees m_oldRetired and only ends the switch.
    for (MigStep &s : m_steps) {
        if (s.key == "retire"_L1)
            break;
        if (s.status != MigStatus::done) {
            s.status = s.status == MigStatus::running ? MigStatus::running : MigStatus::done;
            s.detail = u"原本的雲端客服已經停用，這一步先前已經完成"_s;
        }
    }
    notify();
    finish(std::nullopt);
}

void MigrationController::doDeploy(Finish finish)
{
    const std::optional<models::DeployRun> run = m_ws->run();
    const QString startId = run ? run->id : QString();
    // A run counts as ours only when its id was recorded for this move; any other run in the
    // controller is ignored, and a new deployment is started instead.
    const bool ours = run && m_deployRunId && run->id == *m_deployRunId;
    const auto check = [this, startId, finish] { checkDeployed(startId, finish); };
    if (ours && run->status == "running"_L1) {
        m_ws->continueRun(this, check);
        return;
    }
    if (ours && run->failed()) {
        m_ws->resume(this, check);
        return;
    }
    if (ours && run->succeeded()) {
        // Deployed already: read the record again for the new address rather
        // than asking for a grant and deploying a second time.
        m_ws->load(this, check);
        return;
    }
    // Starting a new deployment needs an authorized grant and a resolved target account;
    // continuing this move's own run needs neither.
    if (!m_ws->cfAuthId() || m_ws->cfState() != "authorized"_L1)
        return finish(failure(u"cf_auth"_s, u"Cloudflare 授權已失效，請按「重新連接 Cloudflare」後再重試這一步"_s));
    const std::optional<CfAccount> target = targetAccount();
    if (!target)
        return finish(failure(u"choose_account"_s, u"請選擇要搬到哪一個 Cloudflare 帳號"_s));
    m_toAccountId = target->id;
    m_toAccountName = target->name;
    // Set before deploying, so the changed handler can recognize the new run by its differing id.
    m_deployStarting = startId;
    notify();
    m_ws->deploy(target->id, true, this, [this, startId, finish] {
        m_deployStarting.reset();
        const auto &now = m_ws->run();
        // If the run is missing, or is still the one seen before, no deployment started; the
        // controller's error is shown when there is one.
        if (!now || now->id == startId)
            return finish(failure(u"deploy"_s, m_ws->error().value_or(u"無法開始部署"_s)));
        checkDeployed(startId, finish);
    });
}

void MigrationController::checkDeployed(const QString &, Finish finish)
{
    const auto &run = m_ws->run();
    if (run)
        m_deployRunId = run->id;
    // Success needs no controller error, a run that succeeded, and a record address that is
    // non-empty and differs from the old one.
    if (!m_ws->error() && run && run->succeeded()) {
        const auto &record = m_ws->workspace();
        const QString url = record ? record->workerUrl.value_or(QString()) : QString();
        if (!url.isEmpty() && url != m_fromWorkerUrl) {
            setDetail(u"deploy"_s, u"已部署到「"_s + m_toAccountName + u"」"_s);
            return finish(std::nullopt);
        }
        return finish(failure(u"deploy"_s, u"部署完成，但還沒有取得新帳號的網址，請重試這一步"_s));
    }
    // The controller's error is preferred, then the run's own error, then a fixed text.
    QString why = m_ws->error().value_or(QString());
    if (why.isEmpty() && run)
        why = run->error;
    return finish(failure(u"deploy"_s, why.isEmpty() ? u"部署沒有完成"_s : why));
}

void MigrationController::beginExport(Finish finish)
{
    // The key exchange goes in this order: the new Worker issues a public key, and the old Worker
    // exports a bundle sealed to it. Both are kept, so the secrets step can reuse the bundle
    // without a second exchange.
    newWorker()->post(u"/v1/migrate/begin"_s, QJsonObject{}, kExchangeTimeoutMs, this,
                      [this, finish](const ApiResult<QJsonObject> &reply) {
                          if (!reply.ok())
                              return finish(reply.error());
                          const QJsonValue key = reply.value().value("public_key"_L1);
                          if (!key.isObject())
                              return finish(failure(u"bad_response"_s, u"新的雲端客服沒有給加密金鑰"_s, 200));
                          m_publicKey = key.toObject();
                          oldWorker()->post(
                              u"/v1/migrate/export"_s, QJsonObject{{u"public_key"_s, *m_publicKey}},
                              kExchangeTimeoutMs, this, [this, finish](const ApiResult<QJsonObject> &exported) {
                                  if (!exported.ok())
                                      return finish(exported.error());
                                  const QJsonValue bundle = exported.value().value("bundle"_L1);
                                  if (!bundle.isObject())
                                      return finish(
                                          failure(u"bad_response"_s, u"原本的雲端客服沒有給搬移資料"_s, 200));
                                  m_exportBundle = bundle.toObject();
                                  finish(std::nullopt);
                              });
                      });
}

void MigrationController::doData(Finish finish)
{
    // A resumed move has no document until its backup step runs again.
    if (!m_backupDoc)
        return finish(failure(u"no_backup"_s, u"找不到備份資料，請重新開始搬移"_s));
    setDetail(u"data"_s, u"正在建立加密通道…"_s);
    beginExport([this, finish](const std::optional<ApiError> &failed) {
        if (failed)
            return finish(failed);
        setDetail(u"data"_s, u"正在把資料寫入新的雲端客服，資料多時需要幾分鐘…"_s);
        QStringList sections;
        for (const QJsonValue &s : m_backupDoc->value("sections"_L1).toArray())
            sections.append(models::read::anyAsText(s));
        // The document goes back as the Worker wrote it: its own order, and
        // no second encoding of a large text on this thread.
        const QByteArray doc =
            m_backupRaw.isEmpty() ? QJsonDocument(*m_backupDoc).toJson(QJsonDocument::Compact) : m_backupRaw;
        const QByteArray body = models::restoreRequestBody(doc, sections);
        newWorker()->postKeepingBody(
            u"/v1/backup/restore"_s, body, kRestoreTimeoutMs, this,
            [this, finish](const ApiResult<QJsonObject> &reply, const QByteArray &raw) {
                if (!reply.ok())
                    return finish(reply.error());
                // The count shown is read from the raw reply body, not from the parsed object.
                m_restored = models::readRestored(raw);
                setDetail(u"data"_s, u"已搬移 "_s + QString::number(m_restored.size()) + u" 個項目"_s);
                finish(std::nullopt);
            });
    });
}

void MigrationController::doSecrets(Finish finish)
{
    // From here on LINE's webhook may point at the new Worker, whatever the
    // import answers (it may time out after it switched).
    m_secretsAttempted = true;
    // The bundle from the data step is reused when present; otherwise a new key exchange runs
    // first.
    if (m_exportBundle)
        return importBundle(false, std::move(finish));
    beginExport([this, finish](const std::optional<ApiError> &failed) {
        if (failed)
            return finish(failed);
        importBundle(false, finish);
    });
}

void MigrationController::importBundle(bool retried, Finish finish)
{
    newWorker()->post(
        u"/v1/migrate/import"_s, QJsonObject{{u"bundle"_s, *m_exportBundle}}, kImportTimeoutMs, this,
        [this, retried, finish](const ApiResult<QJsonObject> &reply) {
            if (!reply.ok()) {
                const ApiException *api = reply.apiException();
                // An expired or undecryptable bundle gets exactly one new exchange and retry;
                // `retried` stops a second one.
                if (!retried && api && (api->error == "migrate_expired"_L1 || api->error == "migrate_decrypt"_L1)) {
                    // One fresh key exchange, one more import.
                    return beginExport([this, finish](const std::optional<ApiError> &failed) {
                        if (failed)
                            return finish(failed);
                        importBundle(true, finish);
                    });
                }
                return finish(reply.error());
            }
            m_secretsMoved = true;
            const MigImportResult result = MigImportResult::fromJson(reply.value());
            m_importResult = result;
            QStringList names;
            if (result.openai())
                names << u"OpenAI"_s;
            if (result.gemini())
                names << u"Gemini"_s;
            const QString note = names.isEmpty() ? QString() : u"；"_s + names.join(u"、"_s) + u" API key 已搬移"_s;
            const QString reason = result.lineDetail.isEmpty() ? QString() : u"（"_s + result.lineDetail + u"）"_s;
            MigStep &s = stepRef(u"secrets"_s);
            // The detail text follows the three LINE flags: all true is a clean result. A webhook
            // that is set but untested, or a webhook that could not be set, gives a warning. No
            // LINE configured needs nothing. Moved AI keys are noted in every case.
            if (result.lineConfigured && result.webhookSet && result.testOk) {
                s.detail = u"LINE 憑證已搬移，Webhook 已切到新網址並測試成功"_s + note;
            } else if (result.lineConfigured && result.webhookSet) {
                s.detail = u"LINE 憑證已搬移，Webhook 已切到新網址，但測試沒有通過"_s + reason
                    + u"。完成後請到「LINE 連接」重新測試"_s + note;
                s.warning = true;
            } else if (result.lineConfigured) {
                s.detail = u"LINE 憑證已搬移，但無法自動設定 Webhook"_s + reason
                    + u"。完成後請到「LINE 連接」重新設定並測試"_s + note;
                s.warning = true;
            } else {
                s.detail = u"原本沒有連接 LINE，不需要切換 Webhook"_s + note;
            }
            notify();
            finish(std::nullopt);
        });
}

void MigrationController::doRetire(Finish finish)
{
    // Ends the switch on the account server (false: not cancelled). That is the move's last
    // action, and it runs after retirement whether the old Worker was retired now or before.
    const auto switchDone = [this, finish] {
        m_ws->finishSwitch(false, this, [this, finish](const std::optional<ApiError> &failed) {
            if (failed)
                return finish(failed);
            setDetail(u"retire"_s, u"原本帳號「"_s + m_fromAccountName + u"」的雲端客服已停用"_s);
            finish(std::nullopt);
        });
    };
    if (m_oldRetired)
        return switchDone();
    const auto &record = m_ws->workspace();
    const QString to = record ? record->workerUrl.value_or(QString()) : QString();
    // The old Worker is given the new address as "to". An error meaning "already retired" counts
    // as success, like the retired check in doBackup.
    oldWorker()->post(u"/v1/migrate/retire"_s, QJsonObject{{u"to"_s, to}}, WorkerApi::kDefaultTimeoutMs, this,
                      [this, finish, switchDone](const ApiResult<QJsonObject> &reply) {
                          // "Retired" says an earlier request (before a restart, or
                          // one whose answer was lost) already did it.
                          const ApiException *api = reply.apiException();
                          if (!reply.ok() && !(api && api->isRetired()))
                              return finish(reply.error());
                          m_oldRetired = true;
                          notify();
                          switchDone();
                      });
}

// ---- cancelling

void MigrationController::cancel(QObject *context, std::function<void(bool)> done)
{
    const CallerCallback<bool> answer(context, std::move(done));
    // A refused cancel is still answered later through the event loop, so the caller always gets
    // its answer asynchronously.
    if (!canCancel()) {
        platform::postLater(this, [answer] { answer(false); });
        return;
    }
    m_cancelling = true;
    m_cancelError.reset();
    m_webhookRestored = false;
    notify();
    // Held until the end of the cancel. std::exchange below clears it before it is called, so the
    // answer is given at most once.
    m_cancelDone = [answer](bool cancelled) { answer(cancelled); };
    sendCancel();
}

void MigrationController::sendCancel()
{
    // A failed cancel leaves the move as it was, so the steps can run again or another cancel can
    // be tried.
    const auto fail = [this](const ApiError &error) {
        m_cancelError = u"無法取消搬移："_s + errText(error);
        m_cancelling = false;
        notify();
        if (auto done = std::exchange(m_cancelDone, {}))
            done(false);
    };
    const auto switchCancel = [this, fail] {
        m_ws->finishSwitch(true, this, [this, fail](const std::optional<ApiError> &failed) {
            if (failed)
                return fail(*failed);
            m_cancelled = true;
            m_cancelling = false;
            notify();
            if (auto done = std::exchange(m_cancelDone, {}))
                done(true);
        });
    };
    // LINE's webhook may point at the new Worker: the old one takes it back.
    if (!m_secretsAttempted && !m_resumedAfterDeploy)
        return switchCancel();
    oldWorker()->del(u"/v1/migrate/retire"_s, kCancelTimeoutMs, this,
                     [this, fail, switchCancel](const ApiResult<QJsonObject> &reply) {
                         if (!reply.ok())
                             return fail(reply.error());
                         m_webhookRestored = true;
                         switchCancel();
                     });
}

// ---- announcements

MigrationMoves &MigrationMoves::instance()
{
    // One instance for the whole program, so screens can follow every workspace's move through a
    // single changed(id) signal.
    static MigrationMoves moves;
    return moves;
}

void MigrationMoves::announce(const QString &workspaceId)
{
    Q_EMIT changed(workspaceId);
}

} // namespace core
