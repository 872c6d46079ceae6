/*
 * BookingData holds the shop's booking catalogue (services, resources, settings, addons and staff)
 * fetched through the worker API, and answers lookups and permission checks over it. loadMeta
 * sends three GETs at once and joins them through one shared reply record. A generation counter
 * throws away answers that a newer load or a settings write has overtaken. Changes are announced
 * through changed(), while pulseMoved carries a rising counter that tells views to fetch dependent
 * data again; dispose() stops both signals. BookingDataScope puts a guarded pointer to the store
 * on a root object so that any descendant can find it by walking up its parents.
 */
#include "core/booking_store.h"
#include "core/booking_store_parts.h"

#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"

#include <QJsonArray>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::bookingstore;

namespace core {

namespace {

// attach writes this dynamic property name and maybeOf reads it, so the two must keep using the
// same name.
const char *const kScopeProperty = "ravoskBookingData";

} // namespace

// When no clock is given, Clock::system() supplies the time.
QDateTime taipeiNow(const Clock *clock)
{
    return toTaipei((clock ? clock : Clock::system())->now());
}

QDateTime taipeiToday(const Clock *clock)
{
    return dateOnly(taipeiNow(clock));
}

// True when the trimmed addon name equals the trimmed service name, or starts with it followed by
// a full-width or ASCII opening bracket. For service "Cut", the addon "Cut（long）" matches but
// "Cutting" does not, because the character right after the name must be a bracket. An empty name
// on either side gives false.
bool isSelfAddon(const QString &serviceName, const QString &addonName)
{
    const QString service = serviceName.trimmed();
    const QString addon = addonName.trimmed();
    if (service.isEmpty() || addon.isEmpty())
        return false;
    return addon == service || addon.startsWith(service + u"（"_s) || addon.startsWith(service + u"("_s);
}

// When no api is passed, the store creates its own WorkerApi for ws and parents it to this, so Qt
// deletes it along with the store.
BookingData::BookingData(WorkspaceController *ws, WorkerApi *api, QObject *parent)
    : QObject(parent), m_ws(ws), m_api(api ? api : new WorkerApi(ws, this))
{
}

BookingData::~BookingData() = default;

WorkspaceController *BookingData::ws() const
{
    return m_ws;
}

WorkerApi *BookingData::api() const
{
    return m_api;
}

// After dispose() this emits nothing, even though callbacks that are still in flight keep calling
// it.
void BookingData::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// The counter only moves while the store is live, so listeners never see a pulse after dispose().
void BookingData::firePulse()
{
    if (m_disposed)
        return;
    ++m_pulse;
    Q_EMIT pulseMoved(m_pulse);
}

// Only sets the flag; replies that are already pending still arrive, but their signals are dropped
// and loadAddons does not store their results.
void BookingData::dispose()
{
    m_disposed = true;
}

// ---- catalogue load

void BookingData::loadMeta(bool silent, Finished finished)
{
    // Each call takes a new generation, and only the reply set carrying the latest generation is
    // applied.
    const int generation = ++m_metaGeneration;
    // A silent load leaves the current error in place until the answers come in.
    if (!silent) {
        m_error.reset();
        notify();
    }
    struct Replies {
        std::optional<ApiResult<QJsonObject>> services, resources, settings;
    };
    // The three callbacks share this record, so it does not matter in which order the replies
    // arrive.
    auto replies = std::make_shared<Replies>();
    auto complete = [this, generation, replies, finished] {
        // Called after each reply; it only goes past this check once all three have arrived.
        if (!replies->services || !replies->resources || !replies->settings)
            return;
        const auto finish = [&finished] {
            if (finished)
                finished();
        };
        // A newer load or a settings write since: this answer is stale.
        if (generation != m_metaGeneration)
            return finish();
        // The first failed reply supplies the error, and nothing from the other replies is
        // applied, so the previous catalogue stays.
        for (const auto *r : {&*replies->services, &*replies->resources, &*replies->settings}) {
            if (!r->ok()) {
                m_error = r->error();
                notify();
                return finish();
            }
        }
        QList<Service> services;
        for (const QJsonObject &o : asJsonList(replies->services->value().value("items"_L1)))
            services << Service::fromJson(o);
        sortBySortAndId(services);
        QList<Resource> resources;
        for (const QJsonObject &o : asJsonList(replies->resources->value().value("items"_L1)))
            resources << Resource::fromJson(o);
        sortResources(resources);
        m_services = services;
        m_resources = resources;
        applySettings(asJsonMap(replies->settings->value().value("settings"_L1)));
        m_error.reset();
        m_loaded = true;
        // Addons are fetched only when the worker is at version 0.9.0 or later; their result is
        // stored separately under the addon generation.
        if (hasCombinationPricing())
            loadAddons();
        notify();
        finish();
    };
    // The generation was already raised above, so an earlier load still pending becomes stale even
    // though this call fails at once.
    if (!m_api) {
        m_error = OtherError{u"雲端客服連線已關閉"_s};
        notify();
        if (finished)
            finished();
        return;
    }
    m_api->get(u"/v1/services"_s, this, [replies, complete](const ApiResult<QJsonObject> &r) {
        replies->services = r;
        complete();
    });
    m_api->get(u"/v1/resources"_s, this, [replies, complete](const ApiResult<QJsonObject> &r) {
        replies->resources = r;
        complete();
    });
    m_api->get(u"/v1/settings"_s, this, [replies, complete](const ApiResult<QJsonObject> &r) {
        replies->settings = r;
        complete();
    });
}

void BookingData::refreshAll()
{
    // The pulse goes out first so views refetch, then the catalogue reloads silently without
    // clearing the shown error.
    firePulse();
    loadMeta(true);
}

void BookingData::applySettings(const QJsonObject &document)
{
    // Each section is replaced only when its key is present; missing sections keep their values,
    // so a partial document patches the settings instead of resetting them.
    if (document.contains("booking"_L1)) {
        const QJsonObject booking = asJsonMap(document.value("booking"_L1));
        m_settings = BookingSettings::fromJson(booking);
        const QJsonValue web = booking.value("web_enabled"_L1);
        // Accepts JSON true or the number 1; the string "true", any other value or a missing key
        // gives false.
        m_webEnabled = web == QJsonValue(true) || (web.isDouble() && web.toDouble() == 1);
        const QJsonValue notice = booking.value("web_notice"_L1);
        m_webNotice = notice.isString() ? notice.toString() : QString();
    }
    if (document.contains("booking_form"_L1)) {
        QList<BookingFormField> fields;
        for (const QJsonObject &o : asJsonList(asJsonMap(document.value("booking_form"_L1)).value("fields"_L1)))
            fields << BookingFormField::fromJson(o);
        m_formFields = fields;
    }
    if (document.contains("review"_L1))
        m_review = ReviewSettings::fromJson(asJsonMap(document.value("review"_L1)));
    // The shop name changes only when "name" is a string; otherwise the old name stays.
    if (const QJsonValue name = asJsonMap(document.value("shop"_L1)).value("name"_L1); name.isString())
        m_shopName = name.toString().trimmed();
}

void BookingData::loadAddons(QObject *context, Done<QList<Addon>> done)
{
    const int generation = ++m_addonGeneration;
    Delivery<QList<Addon>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->get(u"/v1/addons"_s, this, [this, generation, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<Addon> addons;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            addons << Addon::fromJson(o);
        sortBySortAndId(addons);
        // A stale answer, or one that arrives after dispose, is still handed to the caller but
        // does not replace m_addons.
        if (generation == m_addonGeneration && !m_disposed) {
            m_addons = addons;
            m_addonsLoaded = true;
            notify();
        }
        deliver(addons);
    });
}

void BookingData::loadStaff(QObject *context, std::function<void(const QList<StaffMember> &)> done)
{
    QPointer<QObject> guard(context);
    // With a context that has since been destroyed, the callback is dropped; with no context it
    // always runs (if done is set).
    const bool hasContext = context != nullptr;
    auto deliver = [guard, hasContext, done](const QList<StaffMember> &staff) {
        if ((hasContext && !guard) || !done)
            return;
        done(staff);
    };
    // Without a staff roster or an api, the current cached list is returned at once, possibly
    // empty.
    if (!hasStaffRoster() || !m_api)
        return deliver(m_staff);
    StaffApi(m_api).list(this, [this, deliver](const ApiResult<QList<StaffMember>> &r) {
        if (r.ok()) {
            m_staff = r.value();
            m_staffLoaded = true;
            m_staffError.reset();
        } else {
            m_staffError = r.error();
        }
        notify();
        deliver(m_staff);
    });
}

// ---- gates and lookups

QString BookingData::workerVersion() const
{
    return workerVersionOf(m_ws);
}

bool BookingData::hasCombinationPricing() const
{
    const QString version = workerVersion();
    // An empty version counts as not supported.
    return !version.isEmpty() && compareVersions(version, u"0.9.0"_s) >= 0;
}

bool BookingData::hasStaffRoster() const
{
    return staffSupported(m_ws);
}

bool BookingData::can(const QString &permission) const
{
    // False whenever there is no workspace controller.
    return m_ws && m_ws->can(permission);
}

bool BookingData::canAll() const
{
    return can(u"bookings.all"_s);
}

bool BookingData::canSettings() const
{
    return can(u"settings"_s);
}

bool BookingData::canCustomers() const
{
    return can(u"customers"_s);
}

std::optional<Service> BookingData::serviceById(std::optional<qint64> id) const
{
    return byId(m_services, id);
}

std::optional<Resource> BookingData::resourceById(std::optional<qint64> id) const
{
    return byId(m_resources, id);
}

std::optional<Addon> BookingData::addonById(std::optional<qint64> id) const
{
    return byId(m_addons, id);
}

std::optional<StaffMember> BookingData::staffById(std::optional<qint64> id) const
{
    if (!id)
        return std::nullopt;
    for (const StaffMember &m : m_staff) {
        if (m.id == *id)
            return m;
    }
    return std::nullopt;
}

QString BookingData::resourceName(std::optional<qint64> id, const QString &fallback) const
{
    const auto r = resourceById(id);
    return r ? r->name : fallback;
}

// Keeps the order of service.resourceIds; ids with no loaded resource are skipped.
QList<Resource> BookingData::resourcesOf(const Service &service) const
{
    QList<Resource> out;
    for (qint64 id : service.resourceIds) {
        if (const auto r = resourceById(id))
            out << *r;
    }
    return out;
}

QList<Addon> BookingData::addonsOf(const Service &service, bool activeOnly) const
{
    // The result follows the order of m_addons, not service.addonIds. Addons are skipped when they
    // have no id, are not linked to the service, are inactive while activeOnly is set, or match
    // isSelfAddon.
    QList<Addon> out;
    for (const Addon &a : m_addons) {
        if (!a.id || !service.addonIds.contains(*a.id) || (activeOnly && !a.active)
            || isSelfAddon(service.name, a.name))
            continue;
        out << a;
    }
    return out;
}

QList<Service> BookingData::servicesUsingAddon(qint64 addonId) const
{
    QList<Service> out;
    for (const Service &s : m_services) {
        if (s.addonIds.contains(addonId))
            out << s;
    }
    return out;
}

QueryPairs BookingData::comboQuery(std::optional<qint64> variantId, const QList<qint64> &addonIds)
{
    // Variant 7 with addons [3, 5] gives variant_id=7 and addon_ids=3,5; an empty addon list
    // leaves out the addon_ids pair.
    QueryPairs out;
    if (variantId)
        out.append({u"variant_id"_s, QString::number(*variantId)});
    if (!addonIds.isEmpty()) {
        QStringList ids;
        for (qint64 id : addonIds)
            ids << QString::number(id);
        out.append({u"addon_ids"_s, ids.join(u',')});
    }
    return out;
}

QString BookingData::bookingPageUrl() const
{
    // A non-blank booking_page_url from the cloud record wins over the worker address.
    if (m_ws && m_ws->cloud()) {
        const QJsonValue raw = m_ws->cloud()->raw.value("booking_page_url"_L1);
        if (raw.isString() && !raw.toString().trimmed().isEmpty())
            return raw.toString().trimmed();
    }
    QString base;
    if (m_ws && m_ws->workspace() && m_ws->workspace()->workerUrl)
        base = m_ws->workspace()->workerUrl->trimmed();
    if (base.isEmpty())
        return {};
    // One trailing slash is dropped so that a base "w/" gives "w/book" rather than "w//book"; with
    // neither source the result is empty.
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/book"_s;
}

void BookingData::sortResources(QList<Resource> &list) const
{
    // Sorts by type, then sort, then id; the sort is stable, so equal keys keep the server's
    // order.
    std::stable_sort(list.begin(), list.end(), [](const Resource &a, const Resource &b) {
        return std::tuple(int(a.type), a.sort, idOrZero(a)) < std::tuple(int(b.type), b.sort, idOrZero(b));
    });
}

// ---- scope

void BookingDataScope::attach(QObject *root, BookingData *store)
{
    // The pointer is guarded, so a deleted store reads back as null instead of dangling.
    if (root)
        root->setProperty(kScopeProperty, QVariant::fromValue(QPointer<QObject>(store)));
}

BookingData *BookingDataScope::maybeOf(const QObject *object)
{
    // The nearest ancestor that has the property decides. If its stored pointer is null or not a
    // BookingData, the result is nullptr and no further ancestors are searched.
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid())
            return qobject_cast<BookingData *>(v.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

} // namespace core
