#pragma once

#include "models/account.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class AuthController;
class Clock;
class WorkerApi;
class WorkerTokenCache;

// One sibling shop's share of the day's Workers AI allowance.
struct SharedQuotaPart {
    QString workspaceId;
    QString shopName;
    std::optional<double> used;  // none: could not be read
};

// The daily Workers AI allowance that shops deployed into one Cloudflare
// account share: the shown shop's use plus its siblings'.
struct SharedQuota {
    double used = 0;   // the shown shop's own Neurons of the day
    double limit = 0;  // the daily allowance as the shown shop's Worker reports it
    QList<SharedQuotaPart> parts;

    double othersUsed() const;
    double total() const;
    double remaining() const;
    double percent() const;
    bool partial() const;
    QString summary() const;
    // The sentence under the summary: the free allowance the account shares,
    // and, when the shop's limit is another, that this limit is the one the
    // summary counts against.
    QString allowanceNote() const;
    static constexpr double kFreeNeurons = 10000;

    // Nearest whole number (halves away from zero), grouped with ",".
    static QString _fmt(double value);
    // The other shops of the same Cloudflare account that the user owns and
    // that are deployed, in list order.
    static QList<models::WorkspaceRef> siblingsOf(const QList<models::WorkspaceRef> &workspaces,
                                                  const std::optional<QString> &accountId,
                                                  const std::optional<QString> &shownId);
    // "used_neurons_est" of a "/v1/usage" reply; none when "ok" is false or
    // the value is not a number (or a text holding one).
    static std::optional<double> usedFrom(const QJsonObject &usage);
};

// Combines the shown shop's AI usage with its siblings', fetched on demand
// (at most once a minute for an unchanged set of siblings). No timer.
class SharedQuotaController : public QObject
{
    Q_OBJECT
public:
    using AccountIdFn = std::function<std::optional<QString>()>;

    static constexpr int kMaxAgeSeconds = 60;

    SharedQuotaController(AuthController *auth, AccountIdFn accountId, WorkerTokenCache *tokens,
                          QObject *parent = nullptr);
    ~SharedQuotaController() override;

    // Where "now" comes from (the session's clock by default); not owned.
    void setClock(Clock *clock) { m_clock = clock; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    QList<models::WorkspaceRef> siblings() const;
    // None until the siblings' usage is in; starts a fetch when needed.
    std::optional<SharedQuota> combine(double used, double limit);
    void ensureFresh();
    void refresh();
    void dispose();

    bool loading() const { return m_loading; }
    int fetches() const { return m_fetches; }
    const std::optional<QList<SharedQuotaPart>> &parts() const { return m_parts; }

Q_SIGNALS:
    void changed();

private:
    void fetch(const models::WorkspaceRef &sibling, std::function<void(SharedQuotaPart)> done);
    QString keyOf(const QList<models::WorkspaceRef> &siblings) const;

    QPointer<AuthController> m_auth;
    QPointer<WorkerTokenCache> m_tokens;
    AccountIdFn m_accountId;
    Clock *m_clock;
    QHash<QString, WorkerApi *> m_workers;  // one client per sibling
    int m_timeoutMs = 15000;
    std::optional<QList<SharedQuotaPart>> m_parts;
    std::optional<QDateTime> m_fetchedAt;
    bool m_loading = false;
    bool m_queued = false;
    bool m_disposed = false;
    QString m_key;
    int m_fetches = 0;
};

} // namespace core
