/*
 * Hands out Worker credentials per workspace, asking the account server's "worker_token" route
 * through its own LicenseApi with the session's token. get() tries, in order, a cached credential
 * still good beyond the margin, a remembered refusal, a request already in flight to join, and
 * only then a new request. finish() remembers refusals that are slow to change and answers every
 * waiting caller at once. A credential stays until it nears expiry or invalidate() drops it.
 */
#include "core/worker_token_cache.h"

#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/license_api.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

// Uses the session's account-server address and network, else the default address with no network;
// the clock falls back from the given one to the session's, then the system's.
WorkerTokenCache::WorkerTokenCache(AuthController *auth, Clock *clock, QObject *parent)
    : QObject(parent), m_auth(auth),
      m_api(new LicenseApi(auth ? auth->api().baseUrl() : LicenseApi::defaultBaseUrl(),
                           auth ? auth->net() : nullptr, this)),
      m_clock(clock ? clock : (auth ? &auth->clock() : Clock::system()))
{
}

WorkerTokenCache::~WorkerTokenCache() = default;

std::optional<WorkerCredential> WorkerTokenCache::cached(const QString &workspaceId) const
{
    const auto it = m_credentials.constFind(workspaceId);
    if (it == m_credentials.cend())
        return std::nullopt;
    // Example: expiresAt 100 s away gives 100 > 120 false, so the entry counts as absent and get()
    // fetches anew; the stale entry stays in the hash until it is overwritten.
    if (m_clock->now().secsTo(it->expiresAt) > kMarginSeconds)
        return *it;
    return std::nullopt;
}

void WorkerTokenCache::invalidate(const QString &workspaceId)
{
    m_credentials.remove(workspaceId);
}

// Example: "rate" is kept 900 s (15 minutes), as is any 429 with another code; the four listed
// codes are kept 600 s; anything else gives 0 and is not remembered.
int WorkerTokenCache::rememberSeconds(const ApiException &e)
{
    if (e.error == "rate"_L1)
        return 900;
    if (e.error == "not_deployed"_L1 || e.error == "worker_outdated"_L1 || e.error == "forbidden"_L1
        || e.error == "no_workspace"_L1)
        return 600;
    if (e.status == 429)
        return 900;
    return 0;
}

void WorkerTokenCache::get(const QString &workspaceId, QObject *context, Callback done)
{
    const Delivery<WorkerCredential> deliver(context, std::move(done));
    if (const auto credential = cached(workspaceId)) {
        deliver(*credential);
        return;
    }
    // A refusal past its time is erased and the lookup falls through to a fresh request.
    if (const auto it = m_refusals.constFind(workspaceId); it != m_refusals.cend()) {
        if (m_clock->now() < it->until) {
            deliver(it->error);
            return;
        }
        m_refusals.remove(workspaceId);
    }
    // Concurrent callers for one workspace share a single account-server request.
    auto flight = m_inFlight.find(workspaceId);
    if (flight != m_inFlight.end()) {
        flight->append(deliver);
        return;
    }
    // The caller is registered before the session check, so the immediate finish() below also
    // answers it.
    m_inFlight.insert(workspaceId, {deliver});

    if (!m_auth || !m_auth->token()) {
        // Not remembered: a new session may come any moment.
        finish(workspaceId, ApiException{u"session"_s, u"登入已失效，請重新登入"_s, 401, {}});
        return;
    }
    ApiRequestOptions options;
    options.workspaceId = workspaceId;
    m_api->request(*m_auth->token(), u"worker_token"_s, options, this,
                   [this, workspaceId](const ApiResult<QJsonObject> &reply) {
                       if (!reply.ok()) {
                           finish(workspaceId, reply.error());
                           return;
                       }
                       const QJsonObject o = reply.value();
                       const QJsonValue token = o.value("token"_L1);
                       const QJsonValue url = o.value("worker_url"_L1);
                       // A missing or empty token or address becomes "not_deployed" 409, which
                       // rememberSeconds keeps for 600 s.
                       if (!token.isString() || token.toString().isEmpty() || !url.isString()
                           || url.toString().isEmpty()) {
                           finish(workspaceId,
                                  ApiException{u"not_deployed"_s, u"尚未完成雲端部署"_s, 409, {}});
                           return;
                       }
                       WorkerCredential c;
                       c.token = token.toString();
                       c.workerUrl = url.toString();
                       // Only one trailing "/" is removed.
                       if (c.workerUrl.endsWith(u'/'))
                           c.workerUrl.chop(1);
                       const QJsonValue expires = o.value("expires_at"_L1);
                       // Seconds since the epoch, fraction dropped (1700000000.9 gives
                       // 1700000000); a missing or non-finite value gives now plus 1800 s.
                       if (expires.isDouble() && std::isfinite(expires.toDouble()))
                           c.expiresAt = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(expires.toDouble())));
                       else
                           c.expiresAt = m_clock->now().addSecs(kDefaultLifetimeSeconds);
                       // Stored before the callbacks run, so a callback calling cached() already
                       // sees it.
                       m_credentials.insert(workspaceId, c);
                       finish(workspaceId, c);
                   });
}

void WorkerTokenCache::finish(const QString &workspaceId, const ApiResult<WorkerCredential> &result)
{
    // Only ApiExceptions are remembered, and never a "session" one.
    if (const ApiException *e = result.apiException(); e && e->error != "session"_L1) {
        if (const int seconds = rememberSeconds(*e))
            m_refusals.insert(workspaceId, {*e, m_clock->now().addSecs(seconds)});
    }
    // The list is taken out first, so a callback that calls get() again starts a new flight
    // instead of joining the list being drained.
    const QList<Callback> waiting = m_inFlight.take(workspaceId);
    for (const Callback &cb : waiting)
        cb(result);
}

} // namespace core
