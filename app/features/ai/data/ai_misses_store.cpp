/*
 * Caches the AI missed questions for each of the statuses "open", "resolved" and "ignored". Each
 * status holds its own list, total, error and in-flight count, loaded from /v1/ai/misses. Every
 * load bumps its status's generation, and a reply is applied only while that generation is still
 * current, so an older reply never overwrites a newer one. setStatus and resolve send the change
 * and pass the returned record to moved. moved drops the record from its old list, clears the
 * other lists and quietly reloads "open" when the record lands there. The open total is mirrored
 * into AiMissesOpenCount, whose changed fires only on a new value.
 */
#include "features/ai/data/ai_misses_store.h"

#include "features/ai/data/ai_enabled.h"
#include "core/worker_api.h"
#include "models/json_read.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using models::AiMiss;

namespace core {

void AiMissesOpenCount::set(qint64 value)
{
    // Setting the same value emits nothing.
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT changed();
}

AiMissesStore::AiMissesStore(WorkerApi *api, QObject *parent)
    : QObject(parent), m_api(api), m_openCount(new AiMissesOpenCount(this))
{
    // Each known status gets a state up front; load ignores any other status.
    for (const QString &s : statuses())
        m_states.insert(s, State());
}

AiMissesStore::~AiMissesStore() = default;

const QStringList &AiMissesStore::statuses()
{
    static const QStringList list = {u"open"_s, u"resolved"_s, u"ignored"_s};
    return list;
}

std::optional<QList<AiMiss>> AiMissesStore::list(const QString &status) const
{
    // An unknown status reads a default State.
    return m_states.value(status).list;
}

std::optional<qint64> AiMissesStore::total(const QString &status) const
{
    return m_states.value(status).total;
}

std::optional<QString> AiMissesStore::error(const QString &status) const
{
    return m_states.value(status).error;
}

bool AiMissesStore::loading(const QString &status) const
{
    return m_states.value(status).inFlight > 0;
}

void AiMissesStore::sortFor(const QString &status, QList<AiMiss> &items)
{
    if (status == "open"_L1) {
        // Open misses sort by highest count first, with ties broken by the latest lastAt. Other
        // statuses sort newest updatedAt first. Missing times count as 0 and sort last, and
        // stable_sort keeps the server order for equal keys.
        std::stable_sort(items.begin(), items.end(), [](const AiMiss &a, const AiMiss &b) {
            if (a.count != b.count)
                return a.count > b.count;
            return a.lastAt.value_or(0) > b.lastAt.value_or(0);
        });
    } else {
        std::stable_sort(items.begin(), items.end(), [](const AiMiss &a, const AiMiss &b) {
            return a.updatedAt.value_or(0) > b.updatedAt.value_or(0);
        });
    }
}

void AiMissesStore::load(const QString &status, bool silent)
{
    if (!m_api || !m_states.contains(status))
        return;
    State &state = m_states[status];
    // inFlight counts every request, stale ones included, so loading stays true until all have
    // answered.
    const quint64 asked = ++state.generation;
    ++state.inFlight;
    // A silent reload keeps any previous error on screen.
    if (!silent)
        state.error.reset();
    notify();
    WorkerApi::GetOptions options;
    options.query = {{u"status"_s, status}};
    m_api->get(u"/v1/ai/misses"_s, options, this, [this, status, asked](const ApiResult<QJsonObject> &result) {
        State &s = m_states[status];
        --s.inFlight;
        // A stale reply still lowers inFlight and notifies, but changes no data.
        if (asked == s.generation) {
            if (result.ok()) {
                const QJsonObject reply = result.value();
                QList<AiMiss> items;
                for (const QJsonValue &item : reply.value("items"_L1).toArray()) {
                    if (item.isObject())
                        items.append(AiMiss::fromJson(item.toObject()));
                }
                sortFor(status, items);
                const QJsonValue total = reply.value("total"_L1);
                // The total comes from the server when it is a number wholePart accepts; otherwise
                // it is the item count.
                s.total = total.isDouble() ? models::read::wholePart(total.toDouble()).value_or(items.size())
                                           : qint64(items.size());
                s.list = items;
                s.error.reset();
                if (status == "open"_L1 && !m_disposed)
                    m_openCount->set(*s.total);
            } else {
                s.error = aiErrText(result.error());
            }
        }
        notify();
    });
}

void AiMissesStore::setStatus(const AiMiss &miss, const QString &status, QObject *context, MissCallback done)
{
    const Delivery<AiMiss> deliver(context, std::move(done));
    if (!m_api) {
        deliver(OtherError{u"頁面已關閉"_s});
        return;
    }
    m_api->put(u"/v1/ai/misses/"_s + QString::number(miss.id), QJsonObject{{u"status"_s, status}}, this,
               [this, miss, status, deliver](const ApiResult<QJsonObject> &result) {
                   if (!result.ok()) {
                       deliver(result.error());
                       return;
                   }
                   // When the reply carries no record, the old one with the requested status is
                   // assumed.
                   const AiMiss changed = AiMiss::fromResponse(result.value()).value_or(miss.copyWith(status));
                   moved(changed, miss.status);
                   deliver(changed);
               });
}

void AiMissesStore::resolve(const AiMiss &miss, const QString &answer, QObject *context, MissCallback done)
{
    const Delivery<AiMiss> deliver(context, std::move(done));
    if (!m_api) {
        deliver(OtherError{u"頁面已關閉"_s});
        return;
    }
    m_api->post(u"/v1/ai/misses/"_s + QString::number(miss.id) + u"/resolve"_s, QJsonObject{{u"answer"_s, answer}},
                this, [this, miss, answer, deliver](const ApiResult<QJsonObject> &result) {
                    if (!result.ok()) {
                        deliver(result.error());
                        return;
                    }
                    const AiMiss changed =
                        AiMiss::fromResponse(result.value()).value_or(miss.copyWith(u"resolved"_s, answer));
                    moved(changed, miss.status);
                    deliver(changed);
                });
}

void AiMissesStore::moved(const AiMiss &miss, const QString &from)
{
    // Every load asked for before the move is out of date now.
    for (State &s : m_states)
        ++s.generation;
    if (m_states.contains(from)) {
        State &s = m_states[from];
        if (s.list) {
            // The total drops by one, floored at 0. For example, 5 becomes 4 even when the miss
            // was not in the loaded list.
            const qint64 before = s.total.value_or(s.list->size());
            s.list->removeIf([&](const AiMiss &m) { return m.id == miss.id; });
            s.total = std::max<qint64>(0, before - 1);
        }
    }
    // The other lists are cleared so they load afresh when next asked for; their totals stay.
    for (const QString &status : statuses()) {
        if (status != from)
            m_states[status].list.reset();
    }
    // The badge count updates only when the move left "open" and a total is known.
    if (from == "open"_L1 && !m_disposed && m_states[from].total)
        m_openCount->set(*m_states[from].total);
    // A miss moved into open triggers a silent reload. That load's own generation bump keeps any
    // older reply from landing.
    if (miss.status == "open"_L1)
        load(u"open"_s, true);
    notify();
}

void AiMissesStore::dispose()
{
    // Silences notify and the open count only. Replies already in flight still update the states.
    m_disposed = true;
}

void AiMissesStore::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

} // namespace core
