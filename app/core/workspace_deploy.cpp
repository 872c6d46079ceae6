// The Cloudflare grant and the deployment runs of WorkspaceController: the
// account server does one step of a run per request, so a run moves on only
// while a console keeps asking.
#include "core/auth_controller.h"
#include "core/caller_callback.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "platform/platform_client.h"
#include "platform/url_launcher.h"

#include <QJsonArray>
#include <QUrl>

using namespace Qt::StringLiterals;
using models::CfAccount;
using models::DeployRun;
using models::Workspace;

namespace core {

namespace {

// User-facing grant messages: kNoAccounts when an authorised grant offers no account with an id,
// kNotCompleted when a finished grant that did not authorise sends no error text, kTimedOut when
// polling passes kCfPollMaxTicks.
const QString kNoAccounts = u"授權中沒有可用的 Cloudflare 帳號"_s;
const QString kNotCompleted = u"授權未完成"_s;
const QString kTimedOut = u"授權逾時，請重新連接"_s;

// The run in a reply, or why there is none.
std::optional<DeployRun> runOf(const QJsonObject &reply, QString *why)
{
    // A missing or non-object "run" gives none with a fixed reason; the callers end the drive with
    // OtherError{why}.
    const QJsonValue value = reply.value("run"_L1);
    if (!value.isObject()) {
        *why = u"帳號伺服器沒有回傳部署進度"_s;
        return std::nullopt;
    }
    QString error;
    // fromJson reports its own problem in error, which is appended to the reason; on success why
    // is left untouched.
    auto run = DeployRun::fromJson(value.toObject(), &error);
    if (!run)
        *why = u"部署進度格式錯誤："_s + error;
    return run;
}

} // namespace

// One drive of a run. It stays with the shop it started for, whatever the
// session chooses meanwhile.
struct WorkspaceController::Drive {
    // Set once in beginDrive from workspaceIdParam(); every request of the drive names this shop.
    std::optional<QString> workspaceId;
    DeployRun run;
    // Network failures of deploy_step in a row; an answered step resets it, and passing
    // kStepMaxNetworkFailures ends the drive.
    int networkFailures = 0;
    // Already wrapped by guarded(), so endDrive calls it without checking the context or whether
    // it is empty.
    Done done;
};

// Decides whether a drive's results may be shown in m_run, the workspace and the grant. With no
// AuthController nothing is shown. Example: a drive for shop A while the session now chooses B
// gives false, so the run keeps stepping for A but this controller's state is left alone.
bool WorkspaceController::showsShopOf(const Drive &drive) const
{
    if (!m_auth)
        return false;
    // Only another shop chosen for sure counts: a session that briefly
    // knows no shop (its list being reread) has not switched.
    const auto current = workspaceIdParam();
    return !current || !drive.workspaceId || *current == *drive.workspaceId;
}

// ---- authorisation

void WorkspaceController::startCf(QObject *context, UrlCallback done)
{
    // finish reaches done only while context lives, as the class's callback rule says.
    const CallerCallback<const std::optional<QString> &> finish(context, std::move(done));
    // Stopping the poll first also bumps the generation, so a check already in flight cannot
    // overwrite "failed"; the previous grant id is kept.
    const auto fail = [this, finish](const QString &text) {
        stopCfPoll();
        m_cfState = u"failed"_s;
        m_cfError = text;
        notify();
        finish(std::nullopt);
    };
    // The reply is tied to this controller, not to context, so the grant state is stored even if
    // the caller is gone.
    request(u"cf_start"_s, QJsonObject{}, this, [this, fail, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok())
            return fail(reply.errorText());
        const QJsonValue id = reply.value().value("auth_id"_L1);
        if (!id.isString() || id.toString().isEmpty())
            return fail(u"帳號伺服器沒有給授權編號"_s);
        // Only a web page goes to the browser: the address comes from outside.
        const QJsonValue address = reply.value().value("authorize_url"_L1);
        if (!address.isString() || !platform::isOpenableWebAddress(QUrl(address.toString(), QUrl::StrictMode)))
            return fail(u"授權網址無效，請聯絡客服"_s);
        // The new grant replaces the old one: its accounts and error are cleared before listeners
        // hear "waiting".
        m_cfAuthId = id.toString();
        m_cfState = u"waiting"_s;
        m_cfError.clear();
        m_cfAccounts.clear();
        notify();
        // stopCfPoll() must come before the generation is read: it bumps the counter, which makes
        // the old grant's ticks and checks stale while this grant's captured value stays current.
        stopCfPoll();
        // With a 2000 ms period and 900 ticks, waiting gives up after about 1800 s (30 minutes).
        m_cfTicks = 0;
        const quint64 generation = m_cfGeneration;
        m_cfPoll = m_clock->singleShot(kCfPollMs, this, [this, generation] { cfTick(generation); });
        finish(address.toString());
    });
}

// The generation is bumped even when no timer is held, because a check's answer may still be on
// its way.
void WorkspaceController::stopCfPoll()
{
    ++m_cfGeneration;
    if (m_cfPoll)
        m_cfPoll->stop();
    m_cfPoll = nullptr;
}

void WorkspaceController::cfTick(quint64 generation)
{
    // A tick scheduled for a grant that was replaced or stopped does nothing and schedules no
    // more.
    if (generation != m_cfGeneration)
        return;
    // Tick 901 ends the wait: cancelCf stops the poll and marks the grant "failed" with the
    // timeout text.
    if (++m_cfTicks > kCfPollMaxTicks)
        return cancelCf(kTimedOut);
    // The next tick does not wait for this check's answer.
    m_cfPoll = m_clock->singleShot(kCfPollMs, this, [this, generation] { cfTick(generation); });
    checkCf(generation);
}

void WorkspaceController::checkCf(quint64 generation)
{
    if (!m_cfAuthId)
        return;
    ApiRequestOptions options;
    // The grant id goes in the query; the shop is named only while the AuthController exists.
    options.query = QueryPairs{{u"auth"_s, *m_cfAuthId}};
    if (m_auth)
        options.workspaceId = workspaceIdParam();
    send(u"cf_status"_s, std::move(options), this, [this, generation](const ApiResult<QJsonObject> &reply) {
        // A failed check changes nothing; an answer about a grant that was
        // replaced or stopped meanwhile is stale.
        if (!reply.ok() || generation != m_cfGeneration)
            return;
        const QJsonValue statusValue = reply.value().value("status"_L1);
        // A status that is not a string counts as "pending", so polling simply goes on.
        const QString status = statusValue.isString() ? statusValue.toString() : u"pending"_s;
        if (status == "pending"_L1)
            return;
        // Any final status ends the poll here, before the answer is stored.
        stopCfPoll();
        if (status == "authorized"_L1) {
            QList<CfAccount> accounts;
            const QJsonArray list = reply.value().value("accounts"_L1).toArray();
            // Non-object entries and accounts without an id are dropped; if none remain, the grant
            // is stored as failed with kNoAccounts even though the server authorised it.
            for (const QJsonValue &item : list) {
                if (!item.isObject())
                    continue;
                CfAccount account = CfAccount::fromJson(item.toObject());
                if (!account.id.isEmpty())
                    accounts.append(std::move(account));
            }
            m_cfAccounts = accounts;
            if (accounts.isEmpty()) {
                m_cfState = u"failed"_s;
                m_cfError = kNoAccounts;
            } else {
                m_cfState = u"authorized"_s;
                m_cfError.clear();
                // What the last grant failed with is over.
                m_error.reset();
            }
        } else {
            // Only "expired" keeps its name; every other final status becomes "failed", with the
            // server's error text if it is a non-empty string.
            m_cfState = status == "expired"_L1 ? u"expired"_s : u"failed"_s;
            const QJsonValue error = reply.value().value("error"_L1);
            m_cfError = error.isString() && !error.toString().isEmpty() ? error.toString() : kNotCompleted;
        }
        notify();
    });
}

// The grant id and offered accounts stay. Example: cancelCf() gives "idle" with no error text;
// cancelCf(kTimedOut) gives "failed" with that text.
void WorkspaceController::cancelCf(const std::optional<QString> &message)
{
    stopCfPoll();
    m_cfState = message ? u"failed"_s : u"idle"_s;
    m_cfError = message.value_or(QString());
    notify();
}

void WorkspaceController::forgetCf()
{
    // Nothing to forget: returning here avoids a changed() that would change nothing. A run
    // failure in m_error counts too, so forgetCf clears it as well.
    if (!m_cfAuthId && m_cfAccounts.isEmpty() && m_cfState == "idle"_L1 && m_cfError.isEmpty() && !m_error)
        return;
    stopCfPoll();
    m_cfAuthId.reset();
    m_cfAccounts.clear();
    m_cfState = u"idle"_s;
    m_cfError.clear();
    m_error.reset();
    notify();
}

// ---- runs

void WorkspaceController::beginDrive(Done done, QObject *context,
                                     const std::function<void(std::shared_ptr<Drive>)> &start)
{
    // Every started drive ends in endDrive, which clears m_deploying; deploying is set and the old
    // error cleared before start so listeners see the drive begin.
    auto drive = std::make_shared<Drive>();
    drive->workspaceId = workspaceIdParam();
    drive->done = guarded(context, std::move(done));
    m_deploying = true;
    m_error.reset();
    notify();
    start(drive);
}

// A refused call changes no state, yet its done still runs later, never inside the call, as a
// started drive's would.
void WorkspaceController::refuseDrive(QObject *context, Done done)
{
    if (done)
        platform::postLater(this, guarded(context, std::move(done)));
}

void WorkspaceController::startRun(const QString &route, const QJsonObject &body, QObject *context, Done done)
{
    // A failed start or a reply without a valid run ends the drive at once; otherwise stepping
    // begins, and driveStep ends it straight away if the run is already not "running".
    beginDrive(std::move(done), context, [this, route, body](const std::shared_ptr<Drive> &drive) {
        ApiRequestOptions options;
        options.body = body;
        options.workspaceId = drive->workspaceId;
        send(route, std::move(options), this, [this, drive](const ApiResult<QJsonObject> &reply) {
            if (!reply.ok())
                return endDrive(drive, reply.error());
            QString why;
            auto run = runOf(reply.value(), &why);
            if (!run)
                return endDrive(drive, OtherError{why});
            drive->run = *run;
            if (showsShopOf(*drive)) {
                m_run = std::move(run);
                notify();
            }
            driveStep(drive);
        });
    });
}

void WorkspaceController::deploy(const QString &accountId, bool switchAccount, QObject *context, Done done)
{
    // Refused while a drive is running or when there is no grant id; the account id itself is not
    // checked here.
    if (m_deploying || !m_cfAuthId)
        return refuseDrive(context, std::move(done));
    QJsonObject body{{u"auth_id"_s, *m_cfAuthId}, {u"account_id"_s, accountId}};
    // switch_account is sent only when asked for; otherwise the key is absent.
    if (switchAccount)
        body.insert(u"switch_account"_s, true);
    startRun(u"deploy_start"_s, body, context, std::move(done));
}

void WorkspaceController::resume(QObject *context, Done done)
{
    // Needs a held run; its id is all the server receives.
    if (m_deploying || !m_run)
        return refuseDrive(context, std::move(done));
    startRun(u"deploy_resume"_s, QJsonObject{{u"run_id"_s, m_run->id}}, context, std::move(done));
}

void WorkspaceController::continueRun(QObject *context, Done done)
{
    // Needs a held run whose status is "running"; no start request is sent, stepping begins from a
    // copy of that run.
    if (m_deploying || !m_run || m_run->status != "running"_L1)
        return refuseDrive(context, std::move(done));
    const DeployRun run = *m_run;
    beginDrive(std::move(done), context, [this, run](const std::shared_ptr<Drive> &drive) {
        drive->run = run;
        driveStep(drive);
    });
}

void WorkspaceController::driveStep(const std::shared_ptr<Drive> &drive)
{
    // A run that is no longer "running" ends the drive without a request.
    if (drive->run.status != "running"_L1)
        return endDrive(drive, std::nullopt);
    ApiRequestOptions options;
    options.body = QJsonObject{{u"run_id"_s, drive->run.id}};
    // The shop the run started for, not whichever is chosen now.
    options.workspaceId = drive->workspaceId;
    send(u"deploy_step"_s, std::move(options), this, [this, drive](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok()) {
            // Only network exceptions are retried, 3 s apart: failures 1 to 5 retry, the sixth in
            // a row ends the drive; a refusal from the server ends it at once.
            if (reply.networkException() && ++drive->networkFailures <= kStepMaxNetworkFailures) {
                m_clock->singleShot(kStepRetryMs, this, [this, drive] { driveStep(drive); });
                return;
            }
            return endDrive(drive, reply.error());
        }
        QString why;
        auto run = runOf(reply.value(), &why);
        if (!run)
            return endDrive(drive, OtherError{why});
        std::optional<Workspace> ws;
        // A malformed workspace in the reply ends the drive; a reply without one still passes.
        if (!workspaceIn(reply.value(), &ws, &why))
            return endDrive(drive, OtherError{why});
        drive->run = *run;
        drive->networkFailures = 0;
        // Another shop's drive keeps stepping but leaves this controller's run and workspace
        // alone.
        if (showsShopOf(*drive)) {
            m_run = std::move(run);
            setWorkspace(std::move(ws));
            notify();
        }
        if (drive->run.status != "running"_L1)
            return endDrive(drive, std::nullopt);
        // A pending "verify" step with a detail waits 3000 ms between steps; anything else waits
        // 300 ms.
        const bool verifying = std::any_of(drive->run.steps.begin(), drive->run.steps.end(), [](const auto &s) {
            return s.key == "verify"_L1 && s.status == "pending"_L1 && !s.detail.isEmpty();
        });
        m_clock->singleShot(verifying ? kVerifyWaitMs : kStepWaitMs, this, [this, drive] { driveStep(drive); });
    });
}

// finish clears m_deploying and notifies before done runs, so done sees the drive as ended.
void WorkspaceController::endDrive(const std::shared_ptr<Drive> &drive, const std::optional<ApiError> &failure)
{
    const auto finish = [this, drive] {
        m_deploying = false;
        notify();
        drive->done();
    };
    if (failure) {
        // A failure keeps the grant, so deploy can be tried again with it.
        m_error = errorText(*failure);
        return finish();
    }
    // Only a run that succeeded for the shown shop uses up the grant: state "idle" and no id,
    // while the offered accounts stay; done waits for the reload.
    if (drive->run.succeeded() && showsShopOf(*drive)) {
        m_cfState = u"idle"_s;
        m_cfAuthId.reset();
        // The new Worker address and version, then its status.
        return load(this, finish);
    }
    finish();
}

void WorkspaceController::finishSwitch(bool cancel, QObject *context, FailureCallback done)
{
    const CallerCallback<const std::optional<ApiError> &> finish(context, std::move(done));
    const QString route = cancel ? u"deploy_switch_cancel"_s : u"deploy_switch_done"_s;
    // The reply comes back to this controller, so the workspace is stored even when context is
    // gone.
    request(route, QJsonObject{}, this, [this, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok()) {
            const ApiException *api = reply.apiException();
            // A "not_switching" refusal is handled as done and still reloads; any other failure
            // goes to done without reloading.
            if (!api || api->error != "not_switching"_L1)
                return finish(reply.error());
        } else {
            std::optional<Workspace> ws;
            if (QString why; !workspaceIn(reply.value(), &ws, &why))
                return finish(OtherError{why});
            setWorkspace(std::move(ws));
            notify();
        }
        // done hears no failure once the reload ends, whatever load found; its errors land in
        // error().
        load(this, [finish] { finish(std::nullopt); });
    });
}

} // namespace core
