/*
 * Holds the booking catalogue in memory and turns each write into version bumps and signals. Each
 * put compares the incoming data with what is held and, only on a difference, stores it and calls
 * move. Services, resources and staff are compared by their JSON form; the other kinds use plain
 * equality. Outside a batch, move bumps the change counter and tell emits kindChanged and then the
 * kind's own signal. Inside a batch, kinds are queued in m_untold and told together when the
 * outermost batch ends, all under one change number, which onKinds uses to run a listener once per
 * change.
 */
#include "features/booking/data/booking_catalogue.h"
#include "features/booking/data/booking_store_parts.h"

#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;
using namespace models;
using core::bookingstore::byId;

namespace core {

namespace {

// Records compared as the console reads and writes them.
template <typename T>
bool sameRecords(const QList<T> &a, const QList<T> &b)
{
    // Different lengths settle it without serialising any record.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Compares the JSON each record writes, so a field toJson does not write, such as the id
        // of a Service or Resource, never counts as a difference.
        if (a[i].toJson() != b[i].toJson())
            return false;
    }
    return true;
}

} // namespace

// Both names are trimmed first, and an empty name on either side never matches. Example: service
// "Cut" matches add-on "Cut(long)", but not "Cut (long)", because the parenthesis must follow the
// name directly.
bool isSelfAddon(const QString &serviceName, const QString &addonName)
{
    const QString service = serviceName.trimmed();
    const QString addon = addonName.trimmed();
    if (service.isEmpty() || addon.isEmpty())
        return false;
    return addon == service || addon.startsWith(service + u"（"_s) || addon.startsWith(service + u"("_s);
}

BookingCatalogue::BookingCatalogue(QObject *parent) : QObject(parent) {}

// The version is bumped at once, even inside a batch, so version() read during a batch already
// shows the write and only the signal waits. A kind moved twice in one batch is queued once.
void BookingCatalogue::move(CatalogueKind kind)
{
    ++m_versions[size_t(kind)];
    if (m_batchDepth > 0) {
        if (!m_untold.contains(kind))
            m_untold << kind;
        return;
    }
    // Each change told outside a batch gets its own number, which onKinds compares against.
    ++m_change;
    tell(kind);
}

void BookingCatalogue::tell(CatalogueKind kind)
{
    // After dispose no signal goes out, though versions and the change counter still move.
    if (m_disposed)
        return;
    // kindChanged goes first and carries the version as it is now; the kind-specific signal
    // follows.
    Q_EMIT kindChanged(kind, version(kind));
    switch (kind) {
    case CatalogueKind::services:
        return Q_EMIT servicesChanged();
    case CatalogueKind::resources:
        return Q_EMIT resourcesChanged();
    case CatalogueKind::settings:
        return Q_EMIT settingsChanged();
    case CatalogueKind::addons:
        return Q_EMIT addonsChanged();
    case CatalogueKind::staff:
        return Q_EMIT staffChanged();
    case CatalogueKind::schedules:
        return Q_EMIT schedulesChanged();
    case CatalogueKind::closures:
        return Q_EMIT closuresChanged();
    case CatalogueKind::bookings:
        return Q_EMIT bookingsChanged();
    case CatalogueKind::waitlist:
        return Q_EMIT waitlistChanged();
    case CatalogueKind::loading:
        return Q_EMIT loadingChanged();
    }
}

void BookingCatalogue::touch(CatalogueKind kind)
{
    move(kind);
}

// Wrapping the kinds in batch gives them one change number, so an onKinds listener of two of them
// runs once. A kind listed twice bumps its version twice but is told once.
void BookingCatalogue::touch(std::initializer_list<CatalogueKind> kinds)
{
    batch([this, kinds] {
        for (CatalogueKind kind : kinds)
            move(kind);
    });
}

// Nesting is counted: queued kinds are told only when the outermost batch returns. The change
// number is bumped once for the whole batch, even when nothing was queued.
void BookingCatalogue::batch(const std::function<void()> &puts)
{
    ++m_batchDepth;
    puts();
    if (--m_batchDepth > 0)
        return;
    ++m_change;
    // The queue is taken out before telling, so a slot that starts another batch cannot alter the
    // list being walked.
    const QList<CatalogueKind> untold = std::exchange(m_untold, {});
    for (CatalogueKind kind : untold)
        tell(kind);
}

// Moves the kind only if nothing has moved it since `since` was read. A write whose reload found
// no difference is therefore still told once, and one already told is not told again.
void BookingCatalogue::settle(CatalogueKind kind, int since)
{
    if (version(kind) == since)
        move(kind);
}

// ---- writes

void BookingCatalogue::putServices(const QList<Service> &services)
{
    // An equal list is dropped without moving the version, so listeners do not reload on an
    // unchanged refetch.
    if (sameRecords(services, m_services))
        return;
    m_services = services;
    move(CatalogueKind::services);
}

// Orders by type, then sort, then id, with a missing id counted as 0; records equal on all three
// keep their incoming order.
void BookingCatalogue::sortResources(QList<Resource> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const Resource &a, const Resource &b) {
        return std::tuple(int(a.type), a.sort, a.id.value_or(0)) < std::tuple(int(b.type), b.sort, b.id.value_or(0));
    });
}

void BookingCatalogue::putResources(QList<Resource> resources)
{
    // Sorting comes before the comparison, so the same resources arriving in another order count
    // as unchanged.
    sortResources(resources);
    if (sameRecords(resources, m_resources))
        return;
    m_resources = resources;
    move(CatalogueKind::resources);
}

void BookingCatalogue::putSettings(const CatalogueSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    move(CatalogueKind::settings);
}

void BookingCatalogue::editSettings(const std::function<void(CatalogueSettings &)> &edit)
{
    // Edits a copy and writes it back through putSettings, so an edit that changes nothing moves
    // no version.
    CatalogueSettings next = m_settings;
    edit(next);
    putSettings(next);
}

void BookingCatalogue::putAddons(const QList<Addon> &addons)
{
    // The first put always moves, even with an empty list, so addonsLoaded turns true and
    // listeners hear of it.
    if (m_addonsLoaded && addons == m_addons)
        return;
    m_addons = addons;
    m_addonsLoaded = true;
    move(CatalogueKind::addons);
}

void BookingCatalogue::putStaff(const QList<StaffMember> &staff)
{
    // A held error forces a move even when the records match, so a retry that succeeds clears the
    // error and is told.
    if (m_staffLoaded && !m_staffError && sameRecords(staff, m_staff))
        return;
    m_staff = staff;
    m_staffLoaded = true;
    m_staffError.reset();
    move(CatalogueKind::staff);
}

// Only the error is set; the last staff records and the loaded flag are kept, and the kind moves
// each time, even for a repeated error.
void BookingCatalogue::putStaffFailure(const ApiError &error)
{
    m_staffError = error;
    move(CatalogueKind::staff);
}

void BookingCatalogue::putLoadState(bool loaded, const std::optional<ApiError> &error)
{
    // Skipped only when the flag is unchanged and there is no error now or before. Any error,
    // including one equal to the held one, is told again, and so is clearing a held error.
    if (loaded == m_loaded && !error && !m_error)
        return;
    m_loaded = loaded;
    m_error = error;
    move(CatalogueKind::loading);
}

QString BookingCatalogue::scheduleKey(ScheduleOwner type, qint64 id)
{
    // The owner type's wire text, a colon, then the id in decimal. cachedSchedule looks schedules
    // up by this form, so putSchedule keys must be built with it to be found.
    return wireOf(type) + u':' + QString::number(id);
}

void BookingCatalogue::putSchedule(const QString &key, const QList<ScheduleItem> &items)
{
    // A list equal to the one held under the key is ignored; a new key is stored and moved, even
    // with an empty list.
    const auto it = m_schedules.constFind(key);
    if (it != m_schedules.cend() && *it == items)
        return;
    m_schedules.insert(key, items);
    move(CatalogueKind::schedules);
}

void BookingCatalogue::dropSchedule(const QString &key)
{
    // Dropping a key that is not held moves nothing.
    if (m_schedules.remove(key))
        move(CatalogueKind::schedules);
}

// ---- lookups

std::optional<Service> BookingCatalogue::serviceById(std::optional<qint64> id) const
{
    return byId(m_services, id);
}

std::optional<Resource> BookingCatalogue::resourceById(std::optional<qint64> id) const
{
    return byId(m_resources, id);
}

std::optional<Addon> BookingCatalogue::addonById(std::optional<qint64> id) const
{
    return byId(m_addons, id);
}

std::optional<StaffMember> BookingCatalogue::staffById(std::optional<qint64> id) const
{
    // Unlike the other lookups, this walks m_staff itself; a missing id or no match gives nullopt.
    if (!id)
        return std::nullopt;
    for (const StaffMember &m : m_staff) {
        if (m.id == *id)
            return m;
    }
    return std::nullopt;
}

QString BookingCatalogue::resourceName(std::optional<qint64> id, const QString &fallback) const
{
    const auto r = resourceById(id);
    // The fallback covers both a missing id and an id that is not held.
    return r ? r->name : fallback;
}

QList<Resource> BookingCatalogue::resourcesOf(const Service &service) const
{
    QList<Resource> out;
    // Keeps the order of the service's ids; ids not held are skipped, so the result can be shorter
    // than resourceIds.
    for (qint64 id : service.resourceIds) {
        if (const auto r = resourceById(id))
            out << *r;
    }
    return out;
}

QList<Addon> BookingCatalogue::addonsOf(const Service &service, bool activeOnly) const
{
    QList<Addon> out;
    for (const Addon &a : m_addons) {
        // The result keeps the catalogue's add-on order, not the service's addonIds order. Add-ons
        // with no id, not listed, inactive (with activeOnly) or named as the service itself are
        // left out.
        if (!a.id || !service.addonIds.contains(*a.id) || (activeOnly && !a.active)
            || isSelfAddon(service.name, a.name))
            continue;
        out << a;
    }
    return out;
}

QList<Service> BookingCatalogue::servicesUsingAddon(qint64 addonId) const
{
    QList<Service> out;
    for (const Service &s : m_services) {
        if (s.addonIds.contains(addonId))
            out << s;
    }
    return out;
}

std::optional<QList<ScheduleItem>> BookingCatalogue::cachedSchedule(ScheduleOwner type, qint64 id) const
{
    const auto it = m_schedules.constFind(scheduleKey(type, id));
    if (it == m_schedules.cend())
        return std::nullopt;
    return *it;
}

std::optional<std::pair<DayScheduleKind, QList<TimeRange>>> BookingCatalogue::scheduleOn(ScheduleOwner type, qint64 id,
                                                                                         const QDateTime &date) const
{
    // Nullopt means nothing is cached under the key. A cached schedule is rebuilt as a
    // ScheduleDraft on every call and then resolved for the date.
    const auto rows = cachedSchedule(type, id);
    if (!rows)
        return std::nullopt;
    return ScheduleDraft::fromItems(*rows).resolve(date);
}

QMetaObject::Connection onKinds(const BookingCatalogue *catalogue, QObject *context,
                                std::initializer_list<CatalogueKind> kinds, std::function<void()> then)
{
    // A null catalogue gives an empty connection, so nothing ever runs.
    if (!catalogue)
        return {};
    const QList<CatalogueKind> wanted(kinds);
    // Shared by every copy of the lambda. It starts at -1, which change() never equals because
    // m_change starts at 0 and only grows.
    auto told = std::make_shared<int>(-1);
    return QObject::connect(catalogue, &BookingCatalogue::kindChanged, context,
                            [catalogue, wanted, told, then = std::move(then)](CatalogueKind kind, int) {
                                // A change that covers several wanted kinds emits kindChanged for
                                // each, but all carry the same change(), so `then` runs for the
                                // first only.
                                if (!wanted.contains(kind) || *told == catalogue->change() || !then)
                                    return;
                                *told = catalogue->change();
                                then();
                            });
}

} // namespace core
