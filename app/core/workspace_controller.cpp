/*
 * Keeps the shown shop's state: its workspace record from the account server, the Worker token
 * with the claims read from it, and the cloud status the shop's Worker reports, and derives role,
 * permissions, display name and cf account from them. load() fetches the record and, for a
 * deployed shop, calls refreshCloud(), which asks the WorkerApi it owns for "/v1/status"; that
 * answer may save the LINE bot name as the shop name or, for a retired Worker, schedule another
 * load(). Changes are announced through changed() until dispose(). Account-server calls go through
 * send() with the session's token.
 */
#include "core/workspace_controller.h"

#include "core/auth_controller.h"
#include "core/caller_callback.h"
#include "core/clock.h"
#include "core/worker_api.h"
#include "models/account.h"
#include "models/json_read.h"
#include "models/roles.h"
#include "platform/platform_client.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using models::CloudStatus;
using models::Workspace;

namespace core {

namespace {

// The failure used when there is no session token: code "session", status 401, the same shape
// WorkerTokenCache builds.
ApiException sessionMissing()
{
    ApiException e;
    e.error = u"session"_s;
    e.message = u"登入已失效，請重新登入"_s;
    e.status = 401;
    return e;
}

// The claims part of a Worker token, read without checking the signature;
// empty for anything that is not base64url JSON of an object.
QJsonObject decodeClaims(const QString &token)
{
    // Only the text before the first '.' is decoded; a token without a dot is decoded whole.
    const qsizetype dot = token.indexOf(u'.');
    QByteArray head = (dot < 0 ? token : token.left(dot)).toLatin1();
    // Base64url drops its padding; a 22-character part is padded to 24 with "==" before decoding.
    while (head.size() % 4 != 0)
        head.append('=');
    // With AbortOnBase64DecodingErrors a stray character fails the decode instead of being
    // skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(head, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // A stateless strict decoder, so invalid UTF-8 shows up in hasError() and yields no claims.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

WorkspaceController::Done WorkspaceController::guarded(QObject *context, Done done)
{
    return CallerCallback<>(context, std::move(done));
}

// True with no record when "workspace" is absent or not an object; false with a reason when it is
// an object fromJson cannot read. The output is reset first, so a failed read leaves no old
// record.
bool WorkspaceController::workspaceIn(const QJsonObject &reply, std::optional<Workspace> *workspace, QString *why)
{
    workspace->reset();
    const QJsonValue value = reply.value("workspace"_L1);
    if (!value.isObject())
        return true;
    QString error;
    *workspace = Workspace::fromJson(value.toObject(), &error);
    if (!*workspace) {
        *why = u"店家資料格式錯誤："_s + error;
        return false;
    }
    return true;
}

WorkspaceController::WorkspaceController(AuthController *auth, QObject *parent)
    : WorkspaceController(auth, Options{}, parent)
{
}

// The WorkerApi is built on this controller, so its token and address come from here per request.
WorkspaceController::WorkspaceController(AuthController *auth, Options options, QObject *parent)
    : QObject(parent),
      m_auth(auth),
      m_pinnedId(options.workspaceId),
      m_clock(options.clock ? options.clock : (auth ? &auth->clock() : Clock::system())),
      m_statusTimeoutMs(options.statusTimeoutMs),
      m_api(new LicenseApi(auth ? auth->api().baseUrl() : LicenseApi::defaultBaseUrl(), auth ? auth->net() : nullptr,
                           this)),
      m_worker(new WorkerApi(this, this))
{
    // The status deadline passed in the options becomes the read deadline of WorkerApi::status().
    m_worker->setReadTimeoutMs(m_statusTimeoutMs);
}

WorkspaceController::~WorkspaceController() = default;

AuthController *WorkspaceController::auth() const
{
    return m_auth;
}

void WorkspaceController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Polling stops first; after this, answers still arriving change state but emit nothing, and
// refreshCloud and retired reloads are no longer started.
void WorkspaceController::dispose()
{
    stopCfPoll();
    m_disposed = true;
}

std::optional<QString> WorkspaceController::workspaceIdParam() const
{
    // A pinned id wins over the session's chosen shop.
    if (m_pinnedId)
        return m_pinnedId;
    return m_auth ? m_auth->workspaceIdParam() : std::nullopt;
}

// Takes over another controller's record and cf state; the token, its claims and the cloud status
// are not copied.
void WorkspaceController::adopt(const WorkspaceController &other)
{
    m_workspace = other.m_workspace;
    m_loaded = other.m_loaded;
    m_cfReady = other.m_cfReady;
    m_serverRole = other.m_serverRole;
    m_run = other.m_run;
    m_cfAuthId = other.m_cfAuthId;
    // A wait stays with the controller that polls it.
    m_cfState = other.m_cfState == "waiting"_L1 ? u"idle"_s : other.m_cfState;
    m_cfError = other.m_cfError;
    m_cfAccounts = other.m_cfAccounts;
    notify();
}

// ---- derived values

QString WorkspaceController::role() const
{
    // Sources in order: the role from the last load, the record's role, the session's shop or
    // role, the cloud status, then the token's claims. Example: pinned to shop B while the session
    // shows A, the session is skipped and the cloud status or claims decide.
    if (m_serverRole)
        return *m_serverRole;
    if (m_workspace && m_workspace->role)
        return *m_workspace->role;
    // The session's shop speaks for a pinned controller only while it is the same one.
    if (m_auth && (!m_pinnedId || m_auth->workspaceIdParam() == m_pinnedId)) {
        if (const auto current = m_auth->currentWorkspace(); current && !current->role.isEmpty())
            return models::normalizeRole(current->role);
        if (m_auth->role())
            return models::normalizeRole(*m_auth->role());
    }
    if (m_cloud && m_cloud->role)
        return *m_cloud->role;
    return models::normalizeRole(m_claims.value("role"_L1));
}

bool WorkspaceController::isOwner() const
{
    return role() == "owner"_L1;
}

bool WorkspaceController::can(const QString &permission) const
{
    return models::Roles::can(role(), permission);
}

std::optional<QString> WorkspaceController::shopDisplayName() const
{
    // The LINE bot name from the cloud status beats the record's shop name; an empty string counts
    // as none.
    if (m_cloud && m_cloud->lineBotName && !m_cloud->lineBotName->isEmpty())
        return m_cloud->lineBotName;
    if (m_workspace && !m_workspace->shopName.isEmpty())
        return m_workspace->shopName;
    return std::nullopt;
}

std::optional<QString> WorkspaceController::cfAccountId() const
{
    // Falls back to the session's current workspace, whose own value may be none.
    if (m_workspace && m_workspace->cfAccountId)
        return m_workspace->cfAccountId;
    if (m_auth) {
        if (const auto current = m_auth->currentWorkspace())
            return current->cfAccountId;
    }
    return std::nullopt;
}

// ---- account server

void WorkspaceController::request(const QString &route, const std::optional<QJsonObject> &body, QObject *context,
                                  ObjectCallback done)
{
    ApiRequestOptions options;
    options.body = body;
    // Read now, not at creation: the chosen shop may have changed since.
    if (m_auth)
        options.workspaceId = workspaceIdParam();
    send(route, std::move(options), context, std::move(done));
}

void WorkspaceController::send(const QString &route, ApiRequestOptions options, QObject *context,
                               ObjectCallback done)
{
    if (!m_auth || !m_auth->token()) {
        const CallerCallback<const ApiResult<QJsonObject> &> finish(context, std::move(done));
        // Posted rather than called, so `done` never runs inside the caller's own call, matching
        // the path through the network.
        platform::postLater(this, [finish] { finish(sessionMissing()); });
        return;
    }
    m_api->request(*m_auth->token(), route, options, context, std::move(done));
}

void WorkspaceController::siteRequest(const QString &route, const std::optional<QJsonObject> &body,
                                      QObject *context, ObjectCallback done)
{
    request(route, body, context, std::move(done));
}

void WorkspaceController::setWorkspace(std::optional<Workspace> workspace)
{
    m_workspace = std::move(workspace);
    // The record's last run is taken only when no run is known or it is the same run. Example:
    // m_run id 7 and lastRun id 7 updates it; m_run id 8 keeps 8.
    if (m_workspace && m_workspace->lastRun && (!m_run || m_run->id == m_workspace->lastRun->id))
        m_run = m_workspace->lastRun;
}

void WorkspaceController::load(QObject *context, Done done)
{
    Done finish = guarded(context, std::move(done));
    request(u"workspace"_s, std::nullopt, this, [this, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok()) {
            // On failure the previous record stays; only the error text changes.
            m_error = reply.errorText();
        } else {
            const QJsonObject &r = reply.value();
            QString readError;
            std::optional<Workspace> ws;
            if (!workspaceIn(r, &ws, &readError)) {
                m_error = readError;
            } else {
                // No "workspace" object means no record: an old one must not linger.
                setWorkspace(std::move(ws));
                const QJsonValue role = r.value("role"_L1);
                // A non-string role clears the server role, so role() falls back to the other
                // sources.
                m_serverRole = role.isString() ? std::optional<QString>(models::normalizeRole(role)) : std::nullopt;
                // Only an exact JSON true counts as ready.
                m_cfReady = r.value("cf_ready"_L1) == QJsonValue(true);
                const QJsonValue lineAccounts = r.value("line_accounts"_L1);
                if (lineAccounts.isObject() && m_auth)
                    m_auth->updateLineAccounts(lineAccounts);
                m_error.reset();
            }
        }
        // Marked loaded on failure too, so pages stop waiting for a first answer.
        m_loaded = true;
        notify();
        // refreshCloud is only started here; `finish` runs without waiting for the status.
        if (m_workspace && m_workspace->deployed() && !m_disposed)
            refreshCloud();
        finish();
    });
}

void WorkspaceController::saveShop(const QString &name, QObject *context, ErrorCallback done)
{
    const CallerCallback<const std::optional<QString> &> finish(context, std::move(done));
    // The timezone is always sent as Asia/Taipei along with the name.
    const QJsonObject body{{u"shop_name"_s, name}, {u"timezone"_s, u"Asia/Taipei"_s}};
    request(u"workspace_save"_s, body, this, [this, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok())
            return finish(reply.errorText());
        std::optional<Workspace> ws;
        if (QString readError; !workspaceIn(reply.value(), &ws, &readError))
            return finish(readError);
        // A save reply without a "workspace" object clears the record, as in load().
        setWorkspace(std::move(ws));
        notify();
        finish(std::nullopt);
    });
}

// ---- Worker token

void WorkspaceController::workerToken(QObject *context, TokenCallback done)
{
    const CallerCallback<const ApiResult<QString> &> finish(context, std::move(done));

    const std::optional<QString> workspaceId = workspaceIdParam();
    // A token is only good for the shop it was issued for.
    if (m_token && m_tokenExpiry && m_tokenWorkspaceId == workspaceId
        && m_clock->now().msecsTo(*m_tokenExpiry) > qint64(kTokenMarginSeconds) * 1000) {
        const QString token = *m_token;
        platform::postLater(this, [finish, token] { finish(token); });
        return;
    }
    // The shop id captured at call time is stored with the token, so an answer for a shop since
    // left away is not reused for the new one.
    request(u"worker_token"_s, std::nullopt, this, [this, finish, workspaceId](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok())
            return finish(reply.error());
        const QJsonValue token = reply.value().value("token"_L1);
        if (!token.isString() || token.toString().isEmpty())
            return finish(OtherError{u"帳號伺服器沒有給雲端客服憑證"_s});
        storeToken(token.toString(), models::read::unixSeconds(reply.value().value("expires_at"_L1)), workspaceId);
        finish(token.toString());
    });
}

void WorkspaceController::storeToken(const QString &token, const std::optional<QDateTime> &expiresAt,
                                     const std::optional<QString> &workspaceId)
{
    const QJsonObject claims = decodeClaims(token);
    // changed() fires only when role or resource_ids differ, since role() and pages may rest on
    // the claims; resource_ids are compared as comparable text.
    const bool changedClaims = m_claims.value("role"_L1) != claims.value("role"_L1)
        || models::read::comparableText(m_claims.value("resource_ids"_L1)) != models::read::comparableText(claims.value("resource_ids"_L1));
    m_token = token;
    m_tokenExpiry = expiresAt;
    m_tokenWorkspaceId = workspaceId;
    m_claims = claims;
    if (changedClaims)
        notify();
}

// ---- cloud status

void WorkspaceController::refreshCloud(QObject *context, Done done)
{
    Done finish = guarded(context, std::move(done));
    // Without a Worker address nothing is asked and `done` runs later.
    if (!m_workspace || !m_workspace->workerUrl || m_workspace->workerUrl->isEmpty()) {
        platform::postLater(this, finish);
        return;
    }
    const QString address = *m_workspace->workerUrl;
    const QString shopId = m_workspace->id;
    const std::optional<QString> chosen = workspaceIdParam();
    // Each read gets a number; m_cloudRead is the latest started, m_cloudAnswered the latest
    // answered.
    const quint64 read = ++m_cloudRead;
    m_worker->status(this, [this, address, shopId, chosen, read, finish](const WorkerApi::StatusReading &reading) {
        // A later read is on its way or already answered: this answer is older.
        if (read != m_cloudRead) {
            // Example: reads 1 and 2 out. If 1 answers first its callback waits in m_cloudWaiters
            // for 2's answer; if 2 answered already, 1's callback runs at once.
            if (m_cloudAnswered == m_cloudRead)
                return finish();
            m_cloudWaiters.push_back(finish);
            return;
        }
        m_cloudAnswered = read;
        // Whatever happens below, the callers of older reads hear back too.
        const Done all = [finish, waiters = std::exchange(m_cloudWaiters, {})] {
            for (const Done &w : waiters)
                w();
            finish();
        };
        // The shop changed while the status was on its way: it no longer describes
        // this record, and its LINE name must not be saved onto another shop.
        if (!m_workspace || m_workspace->id != shopId || workspaceIdParam() != chosen)
            return all();
        // An unreadable or refused status becomes a failure status carrying the reason text, which
        // pages show.
        if (!reading.status) {
            m_cloud = CloudStatus::failure(reading.failure);
            notify();
            return all();
        }
        m_cloud = reading.status;
        // Runs before the retired check, so an owner's shop name follows the bot name even from a
        // retired Worker.
        syncShopName();
        // A Worker that still answers but knows it was replaced; during a move the
        // old address answering so is expected.
        if (m_cloud->retired && m_workspace && !m_workspace->switching && m_workspace->workerUrl == address)
            onWorkerRetired();
        notify();
        all();
    });
}

void WorkspaceController::syncShopName()
{
    // Only an owner's client saves, only with a bot name and a record.
    if (!isOwner() || !m_cloud || !m_cloud->lineBotName || !m_workspace)
        return;
    const QString name = *m_cloud->lineBotName;
    if (m_workspace->shopName == name || m_lastSyncedShopName == name)
        return;
    // Set before saving, so a name that fails to save is not tried again on each status read; the
    // save's result is ignored.
    m_lastSyncedShopName = name;
    saveShop(name, this, [](const std::optional<QString> &) {});
}

bool WorkspaceController::onWorkerRetired()
{
    const QDateTime now = m_clock->now();
    // Throttled to one reload per kRetiredReloadSeconds, so a reload whose status again says
    // retired cannot loop; returns whether one was scheduled.
    if (m_lastRetiredReload && m_lastRetiredReload->msecsTo(now) < qint64(kRetiredReloadSeconds) * 1000)
        return false;
    m_lastRetiredReload = now;
    // Not inside the caller: it may be in the middle of handling an answer.
    QTimer::singleShot(0, this, [this] {
        if (!m_disposed)
            load();
    });
    return true;
}

} // namespace core
