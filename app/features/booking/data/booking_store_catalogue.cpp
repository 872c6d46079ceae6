// BookingData: writes to the catalogue of services, resources and add-ons.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_store_parts.h"

#include "core/worker_api.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::bookingstore;

namespace core {

// ---- catalogue writes

void BookingData::reloadCatalogue(bool addons, Finished then)
{
    // Without add-ons this is a silent loadMeta; with them, loadAddons runs first and its result,
    // failure included, is ignored before the silent loadMeta.
    if (!addons)
        return loadMeta(true, std::move(then));
    loadAddons(this, [this, then](const ApiResult<QList<Addon>> &) { loadMeta(true, then); });
}

namespace {

// Overloads chosen by the type of a null pointer tag, so the template below can find the services
// or resources list for T.
const QList<Service> &recordsOf(const BookingCatalogue &c, const Service *)
{
    return c.services();
}

const QList<Resource> &recordsOf(const BookingCatalogue &c, const Resource *)
{
    return c.resources();
}

} // namespace

template <typename T>
void BookingData::saveCatalogueRecord(const T &record, CatalogueKind kind, QLatin1StringView key,
                                      const QString &route, const QString &noId, QObject *context, Done<T> done)
{
    // A lambda rather than a copied list, so each call reads the catalogue as it is then, after
    // the reload.
    const auto list = [this] { return recordsOf(*m_catalogue, static_cast<const T *>(nullptr)); };
    // The kind's version before the write; it is handed to settle once the reload has run.
    const int since = m_catalogue->version(kind);
    Delivery<T> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    // A record without an id is new: it is posted with the next sort after the current list, and
    // an existing one is put whole to its own path.
    const bool isNew = !record.id;
    QJsonObject body = record.toJson();
    if (isNew)
        body.insert(u"sort"_s, nextSort(list()));
    auto handle = [this, record, list, kind, since, key, noId, isNew, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const auto sent = recordIn(r.value(), key);
        // The reply's "id" counts only when it is a number.
        const auto notedId = r.value().value("id"_L1).isDouble() ? _intOrNull(r.value().value("id"_L1)) : std::nullopt;
        loadMeta(true, [this, record, list, kind, since, noId, isNew, sent, notedId, deliver] {
            // The result is taken, in order, from the record in the reply; for an update, the
            // reloaded record with its own id; the reply's id; and last, the reloaded record with
            // the same name and the largest idOrZero. With two services named alike, ids 4 and 9,
            // 9 is chosen.
            std::optional<T> result = sent ? std::optional(T::fromJson(*sent)) : std::nullopt;
            if (!result && !isNew) {
                result = byId(list(), record.id);
            } else if (!result && notedId) {
                result = byId(list(), notedId);
            } else if (!result) {
                for (const T &loaded : list()) {
                    if (loaded.name == record.name && (!result || idOrZero(loaded) > idOrZero(*result)))
                        result = loaded;
                }
            }
            // settle runs for every outcome, the missing-id error included, and before the caller
            // is told.
            m_catalogue->settle(kind, since);
            if (!result || !result->id)
                return deliver(OtherError{noId});
            deliver(*result);
        });
    };
    if (isNew)
        m_api->post(route, body, this, handle);
    else
        m_api->put(idPath(route, *record.id), body, this, handle);
}

void BookingData::saveService(const Service &s, QObject *context, Done<Service> done)
{
    saveCatalogueRecord(s, CatalogueKind::services, "service"_L1, u"/v1/services"_s,
                        u"雲端客服沒有回傳服務編號，請重新整理後再試"_s, context, std::move(done));
}

void BookingData::saveResource(const Resource &res, QObject *context, Done<Resource> done)
{
    saveCatalogueRecord(res, CatalogueKind::resources, "resource"_L1, u"/v1/resources"_s,
                        u"雲端客服沒有回傳資源編號，請重新整理後再試"_s, context, std::move(done));
}

void BookingData::deleteCatalogueRecord(ScheduleOwner owner, std::optional<qint64> id, const QString &route,
                                        const QString &notFound, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    // A missing client or a record without an id gives the notFound error, not the
    // closed-connection one.
    if (!m_api || !id)
        return deliver(OtherError{notFound});
    const QString key = BookingCatalogue::scheduleKey(owner, *id);
    const CatalogueKind kind = owner == ScheduleOwner::service ? CatalogueKind::services : CatalogueKind::resources;
    const int since = m_catalogue->version(kind);
    m_api->del(idPath(route, *id), this, [this, key, kind, since, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        // The schedule cached under the record's key is dropped as soon as the delete succeeds,
        // before the reload.
        m_catalogue->dropSchedule(key);
        loadMeta(true, [this, kind, since, deliver] {
            m_catalogue->settle(kind, since);
            // Its bookings may have gone with it.
            m_catalogue->touch(CatalogueKind::bookings);
            deliver(ApiNothing{});
        });
    });
}

void BookingData::deleteService(const Service &s, QObject *context, Done<ApiNothing> done)
{
    deleteCatalogueRecord(ScheduleOwner::service, s.id, u"/v1/services"_s, u"找不到這個服務"_s, context,
                          std::move(done));
}

void BookingData::deleteResource(const Resource &res, QObject *context, Done<ApiNothing> done)
{
    deleteCatalogueRecord(ScheduleOwner::resource, res.id, u"/v1/resources"_s, u"找不到這個資源"_s, context,
                          std::move(done));
}

void BookingData::reorderServices(const QList<Service> &order, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    QList<Service> copies;
    QList<Service> moved;
    // Positions become sorts in steps of ten: an order of three gives 0, 10 and 20. Only records
    // whose sort changed and that have an id are sent.
    for (qsizetype i = 0; i < order.size(); ++i) {
        copies << order[i].copyWith(std::nullopt, qint64(i * 10));
        if (order[i].sort != i * 10 && order[i].id)
            moved << copies.last();
    }
    // The new order is put into the catalogue and announced before any request runs, so screens
    // show it at once.
    m_catalogue->putServices(copies);
    notify();
    putMoved(this, moved, u"/v1/services"_s, deliver);
}

void BookingData::reorderResources(const QList<Resource> &order, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    QList<Resource> copies;
    QList<Resource> moved;
    for (qsizetype i = 0; i < order.size(); ++i) {
        Resource::Changes c;
        c.sort = qint64(i * 10);
        copies << order[i].copyWith(c);
        if (order[i].sort != i * 10 && order[i].id)
            moved << copies.last();
    }
    // A group's order replaces only its own records; the kinds stay grouped
    // whatever the order asked for.
    QList<Resource> merged = resources();
    // A copy with a known id replaces that record where it stood, so the list keeps its old
    // positions and only sort changes; copies without an id, or with an unknown one, are added at
    // the end.
    for (const Resource &c : std::as_const(copies)) {
        const auto at = std::find_if(merged.begin(), merged.end(),
                                     [&c](const Resource &r) { return c.id && r.id == c.id; });
        if (at != merged.end())
            *at = c;
        else
            merged << c;
    }
    m_catalogue->putResources(merged);
    notify();
    putMoved(this, moved, u"/v1/resources"_s, deliver);
}

void BookingData::saveAddon(const Addon &a, QObject *context, Done<std::optional<Addon>> done)
{
    Delivery<std::optional<Addon>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    const bool isNew = !a.id;
    // A new add-on takes the next sort after the cached ones; an existing one is sent with its own
    // sort.
    const Addon sent = isNew ? a.copyWith(std::nullopt, nextSort(m_catalogue->addons())) : a;
    const int since = m_catalogue->version(CatalogueKind::addons);
    auto handle = [this, a, since, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const auto record = recordIn(r.value(), "addon"_L1);
        reloadCatalogue(true, [this, a, since, record, deliver] {
            m_catalogue->settle(CatalogueKind::addons, since);
            if (record)
                return deliver(std::optional(Addon::fromJson(*record)));
            // Without a record in the reply, an update is read back from the reloaded cache, while
            // a new add-on yields an empty optional, not an error.
            deliver(a.id ? m_catalogue->addonById(a.id) : std::nullopt);
        });
    };
    if (isNew)
        m_api->post(u"/v1/addons"_s, sent.toJson(), this, handle);
    else
        m_api->put(idPath(u"/v1/addons"_s, *a.id), sent.toJson(), this, handle);
}

void BookingData::deleteAddon(const Addon &a, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api || !a.id)
        return deliver(OtherError{u"找不到這個加購項目"_s});
    const int since = m_catalogue->version(CatalogueKind::addons);
    m_api->del(idPath(u"/v1/addons"_s, *a.id), this, [this, since, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        reloadCatalogue(true, [this, since, deliver] {
            m_catalogue->settle(CatalogueKind::addons, since);
            deliver(ApiNothing{});
        });
    });
}

// One run's state, shared by every step through a shared_ptr: the queue, the sort of its first
// item, the next index, the version to settle, the add-ons created so far, the progress callback
// and the delivery.
struct BookingData::AddonRun {
    QList<Addon> queue;
    qint64 firstSort = 0;
    qsizetype next = 0;
    int since = 0;
    QList<Addon> created;
    std::function<void(int)> progress;
    Delivery<QList<Addon>> deliver;
};

void BookingData::createAddons(const QList<Addon> &addons, std::function<void(int)> progress, QObject *context,
                               Done<QList<Addon>> done)
{
    // firstSort is fixed once, from the add-ons cached when the run starts.
    auto run = std::make_shared<AddonRun>(
        AddonRun{addons, nextSort(m_catalogue->addons()), 0, m_catalogue->version(CatalogueKind::addons), {},
                 std::move(progress), Delivery<QList<Addon>>(context, std::move(done))});
    // With no client the run ends at once, with no reload and no settle.
    if (!m_api)
        return run->deliver(OtherError{u"雲端客服連線已關閉"_s});
    createAddonsStep(run);
}

// One at a time, so that the progress counts up in order. The run lives in
// the callback of the request in flight.
void BookingData::createAddonsStep(const std::shared_ptr<AddonRun> &run)
{
    // Every end of a run reloads add-ons and meta, then settles; on failure the caller gets only
    // the error, not the add-ons created before it.
    const auto finish = [this, run](const std::optional<ApiError> &failure) {
        reloadCatalogue(true, [this, run, failure] {
            m_catalogue->settle(CatalogueKind::addons, run->since);
            if (failure)
                return run->deliver(*failure);
            run->deliver(run->created);
        });
    };
    // An empty queue, or a client gone mid-run, ends the run as a success with whatever was
    // created so far.
    if (run->next >= run->queue.size() || !m_api)
        return finish(std::nullopt);
    // Each one takes the next sort, whatever the last answer held.
    const Addon body = run->queue[run->next].copyWith(std::nullopt, run->firstSort + 10 * run->next);
    // The index advances before the post, so the callback's next step takes the following item.
    ++run->next;
    m_api->post(u"/v1/addons"_s, body.toJson(), this, [this, run, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok())
            return finish(reply.error());
        // A reply without an add-on record adds nothing to created, so the progress count can lag
        // the number of posts.
        if (const auto record = recordIn(reply.value(), "addon"_L1))
            run->created << Addon::fromJson(*record);
        if (run->progress)
            run->progress(int(run->created.size()));
        // The next step starts from this callback, not from a loop, so only one post is in flight
        // at a time.
        createAddonsStep(run);
    });
}

} // namespace core
