/*
 * Sums a day's Workers AI use across the shops that share one Cloudflare account and formats it
 * for display. SharedQuota holds the shown shop's use and limit plus one part per sibling, and
 * derives the totals, percent and texts from them. SharedQuotaController finds the siblings
 * through the auth controller, fetches each sibling's /v1/usage through a per-sibling WorkerApi,
 * and keeps the parts for up to 60 seconds per sibling set. combine() is the entry point: it
 * answers from the cached parts at once and queues a refresh, whose completion emits changed().
 */
#include "core/shared_quota.h"

#include "core/api_errors.h"
#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/worker_api.h"
#include "core/worker_token_cache.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace core {

namespace {
const QString kUnnamed = u"（未命名店家）"_s;
}

double SharedQuota::othersUsed() const
{
    double sum = 0;
    for (const SharedQuotaPart &p : parts)
        sum += p.used.value_or(0);
    return sum;
}

double SharedQuota::total() const
{
    return used + othersUsed();
}

double SharedQuota::remaining() const
{
    return std::max(0.0, limit - total());
}

double SharedQuota::percent() const
{
    // The negated test also catches a NaN limit, which fails limit > 0.
    if (!(limit > 0))
        return 0;
    return std::clamp(total() / limit * 100.0, 0.0, 100.0);
}

bool SharedQuota::partial() const
{
    for (const SharedQuotaPart &p : parts)
        if (!p.used)
            return true;
    return false;
}

QString SharedQuota::_fmt(double value)
{
    if (!std::isfinite(value))
        return u"0"_s;
    static const QLocale zh(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    return zh.toString(qlonglong(std::llround(value)));
}

QString SharedQuota::summary() const
{
    return u"此 Cloudflare 帳號今天共用 "_s + _fmt(total()) + u"／"_s + _fmt(limit) + u" Neurons（本官方帳號 "_s
           + _fmt(used) + u"、其他 "_s + QString::number(parts.size()) + u" 個官方帳號 "_s + _fmt(othersUsed())
           + u"）"_s;
}

QString SharedQuota::allowanceNote() const
{
    const QString free = u"同一個 Cloudflare 帳號的官方帳號共用每天 10,000 Neurons 免費額度；"_s;
    // Comparing formatted values treats any limit that rounds to 10,000 as the free allowance,
    // e.g. 9999.6 formats as 10,000 and gets the shorter note.
    if (limit <= 0 || _fmt(limit) == _fmt(kFreeNeurons))
        return free + u"用完時 AI 會依『AI 使用順序』改用下一個模型。"_s;
    return free + u"本官方帳號的每日上限是 "_s + _fmt(limit) + u" Neurons，用到上限時 AI 會依『AI 使用順序』改用下一個模型。"_s;
}

QList<models::WorkspaceRef> SharedQuota::siblingsOf(const QList<models::WorkspaceRef> &workspaces,
                                                    const std::optional<QString> &accountId,
                                                    const std::optional<QString> &shownId)
{
    // Without an explicit account id, the shown shop's own account id is taken from the list.
    std::optional<QString> account = accountId;
    if (!account)
        for (const models::WorkspaceRef &w : workspaces)
            if (shownId && w.id == *shownId)
                account = w.cfAccountId;
    QList<models::WorkspaceRef> out;
    if (!account || account->isEmpty())
        return out;
    for (const models::WorkspaceRef &w : workspaces) {
        if (shownId && w.id == *shownId)
            continue;
        // An explicit deployed flag wins; without one, a status of deployed counts.
        const bool deployed = w.deployed ? *w.deployed : w.status == "deployed"_L1;
        if (w.role == "owner"_L1 && w.cfAccountId == account && deployed)
            out.append(w);
    }
    return out;
}

std::optional<double> SharedQuota::usedFrom(const QJsonObject &usage)
{
    // Only an explicit false blocks the value; a missing ok key still lets it through.
    if (usage.value("ok"_L1) == QJsonValue(false))
        return std::nullopt;
    const QJsonValue v = usage.value("used_neurons_est"_L1);
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

SharedQuotaController::SharedQuotaController(AuthController *auth, AccountIdFn accountId, WorkerTokenCache *tokens,
                                             QObject *parent)
    : QObject(parent), m_auth(auth), m_tokens(tokens), m_accountId(std::move(accountId)),
      m_clock(auth ? &auth->clock() : Clock::system())
{
}

SharedQuotaController::~SharedQuotaController() = default;

QList<models::WorkspaceRef> SharedQuotaController::siblings() const
{
    if (!m_auth)
        return {};
    const auto current = m_auth->currentWorkspace();
    return SharedQuota::siblingsOf(m_auth->workspaces(), m_accountId ? m_accountId() : std::nullopt,
                                   current ? std::optional<QString>(current->id) : std::nullopt);
}

QString SharedQuotaController::keyOf(const QList<models::WorkspaceRef> &siblings) const
{
    QStringList ids;
    for (const models::WorkspaceRef &w : siblings)
        ids.append(w.id);
    return ids.join(u',');
}

std::optional<SharedQuota> SharedQuotaController::combine(double used, double limit)
{
    const QList<models::WorkspaceRef> present = siblings();
    if (present.isEmpty())
        return std::nullopt;
    ensureFresh();
    if (!m_parts)
        return std::nullopt;
    SharedQuota q{used, limit, {}};
    for (const SharedQuotaPart &p : std::as_const(*m_parts))
        for (const models::WorkspaceRef &w : present)
            if (w.id == p.workspaceId) {
                q.parts.append(p);
                break;
            }
    if (q.parts.isEmpty())
        return std::nullopt;
    return q;
}

void SharedQuotaController::ensureFresh()
{
    if (m_loading || m_disposed || m_queued)
        return;
    const QString key = keyOf(siblings());
    // Skips when parts were fetched within 60 seconds for the same sibling ids in the same order.
    if (m_fetchedAt && m_fetchedAt->secsTo(m_clock->now()) <= kMaxAgeSeconds && key == m_key)
        return;
    if (key.isEmpty())
        return;
    // Never inside the caller's drawing.
    m_queued = true;
    // Posting to the event loop keeps refresh and its eventual changed() out of the caller's
    // current call, and m_queued stops repeated combine() calls from queuing more than one.
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        refresh();
    });
}

void SharedQuotaController::refresh()
{
    if (m_loading || m_disposed)
        return;
    const QList<models::WorkspaceRef> present = siblings();
    if (present.isEmpty())
        return;
    m_loading = true;
    m_key = keyOf(present);
    ++m_fetches;
    // Each reply writes its own slot by index, so parts keep the sibling order whatever order the
    // replies arrive in, and the shared counter lets the last reply publish them.
    auto parts = std::make_shared<QList<SharedQuotaPart>>(present.size());
    auto remaining = std::make_shared<int>(int(present.size()));
    QPointer<SharedQuotaController> self(this);
    for (qsizetype i = 0; i < present.size(); ++i) {
        fetch(present.at(i), [self, parts, remaining, i](SharedQuotaPart part) {
            (*parts)[i] = std::move(part);
            // self guards against the controller being deleted before the last reply; after
            // dispose() loading still ends but nothing is published.
            if (--*remaining > 0 || !self)
                return;
            self->m_loading = false;
            if (self->m_disposed)
                return;
            self->m_parts = *parts;
            self->m_fetchedAt = self->m_clock->now();
            Q_EMIT self->changed();
        });
    }
}

void SharedQuotaController::fetch(const models::WorkspaceRef &sibling, std::function<void(SharedQuotaPart)> done)
{
    SharedQuotaPart part{sibling.id, sibling.shopName.isEmpty() ? kUnnamed : sibling.shopName, std::nullopt};
    if (!m_tokens) {
        // Without a token cache every sibling comes back unread, so the result is partial.
        done(part);
        return;
    }
    // The reference into the hash lets a missing client be created and stored in one step; each
    // client is a child of this controller.
    WorkerApi *&api = m_workers[sibling.id];
    if (!api)
        api = new WorkerApi(m_tokens, sibling.id, this);
    api->setReadTimeoutMs(m_timeoutMs);
    // Every fetch comes back, by its deadline at the latest, so loading ends.
    api->read(u"/v1/usage"_s, nullptr, [part, done](const ApiResult<net::ReplyReading> &reading) mutable {
        // Anything but a 200 reply carrying a JSON object leaves used empty.
        if (reading.ok() && reading.value().status == 200 && reading.value().object)
            part.used = SharedQuota::usedFrom(*reading.value().object);
        done(part);
    });
}

void SharedQuotaController::dispose()
{
    m_disposed = true;
}

} // namespace core
