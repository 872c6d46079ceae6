/*
 * Holds the booking feature's shared store. It loads services, resources and settings, and then
 * add-ons, from the worker API into a BookingCatalogue, and it also loads staff. It answers
 * permission and feature gates from the workspace controller. Catalogue and add-on loads each take
 * a generation number, and only the newest writes the catalogue. changed() goes out through
 * notify(), which stops emitting after dispose(). BookingDataScope lets an object find the store
 * by walking its QObject parents.
 */
#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_store_parts.h"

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

// This is the property name under which BookingDataScope stores the store pointer on a root
// object.
const char *const kScopeProperty = "ravoskBookingData";

} // namespace

QDateTime taipeiNow(const Clock *clock)
{
    // A null clock falls back to the system clock.
    return toTaipei((clock ? clock : Clock::system())->now());
}

QDateTime taipeiToday(const Clock *clock)
{
    return dateOnly(taipeiNow(clock));
}

// Without an injected API the store creates its own, parented to itself; the catalogue is always
// created as its child.
BookingData::BookingData(WorkspaceController *ws, WorkerApi *api, QObject *parent)
    : QObject(parent), m_ws(ws), m_api(api ? api : new WorkerApi(ws, this)), m_catalogue(new BookingCatalogue(this))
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

void BookingData::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void BookingData::dispose()
{
    // From here on, notify() emits nothing.
    m_disposed = true;
    m_catalogue->dispose();
}

// ---- catalogue load

void BookingData::loadMeta(bool silent, Finished finished)
{
    // The generation is incremented on every call, including calls made without an API, so any
    // reply still in flight from an earlier call becomes stale.
    const int generation = ++m_metaGeneration;
    if (!silent) {
        // A visible load clears the error but keeps the current loaded flag, so earlier data stays
        // shown.
        m_catalogue->putLoadState(loaded(), std::nullopt);
        notify();
    }
    struct Replies {
        std::optional<ApiResult<QJsonObject>> services, resources, settings;
    };
    auto replies = std::make_shared<Replies>();
    auto complete = [this, generation, replies, finished] {
        // The three GETs can answer in any order. Only the last to arrive goes on, so finished
        // runs once per call.
        if (!replies->services || !replies->resources || !replies->settings)
            return;
        const auto finish = [&finished] {
            if (finished)
                finished();
        };
        // A newer load or a settings write since: this answer is stale.
        if (generation != m_metaGeneration)
            return finish();
        // Replies are checked in the order services, resources, settings; the first failure is
        // recorded and nothing is written.
        for (const auto *r : {&*replies->services, &*replies->resources, &*replies->settings}) {
            if (!r->ok()) {
                m_catalogue->putLoadState(loaded(), r->error());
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
        // Merging starts from the current settings, so sections absent from the document keep
        // their previous values.
        CatalogueSettings settings = m_catalogue->shopSettings();
        applySettings(asJsonMap(replies->settings->value().value("settings"_L1)), settings);
        m_catalogue->batch([&] {
            m_catalogue->putServices(services);
            m_catalogue->putResources(resources);
            m_catalogue->putSettings(settings);
            m_catalogue->putLoadState(true, std::nullopt);
        });
        // Add-ons are fetched only after a successful load, and only when the worker version
        // supports combination pricing.
        if (hasCombinationPricing())
            loadAddons();
        notify();
        finish();
    };
    if (!m_api) {
        m_catalogue->putLoadState(loaded(), OtherError{u"雲端客服連線已關閉"_s});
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
    m_catalogue->touch({CatalogueKind::bookings, CatalogueKind::closures, CatalogueKind::waitlist});
    loadMeta(true);
}

void BookingData::applySettings(const QJsonObject &document, CatalogueSettings &into) const
{
    if (document.contains("booking"_L1)) {
        const QJsonObject booking = asJsonMap(document.value("booking"_L1));
        into.booking = BookingSettings::fromJson(booking);
        const QJsonValue web = booking.value("web_enabled"_L1);
        // Only JSON true or the number 1 enable the web page; the string "1", or a missing key,
        // gives false.
        into.webEnabled = web == QJsonValue(true) || (web.isDouble() && web.toDouble() == 1);
        const QJsonValue notice = booking.value("web_notice"_L1);
        into.webNotice = notice.isString() ? notice.toString() : QString();
    }
    if (document.contains("booking_form"_L1)) {
        QList<BookingFormField> fields;
        for (const QJsonObject &o : asJsonList(asJsonMap(document.value("booking_form"_L1)).value("fields"_L1)))
            fields << BookingFormField::fromJson(o);
        into.formFields = fields;
    }
    if (document.contains("review"_L1))
        into.review = ReviewSettings::fromJson(asJsonMap(document.value("review"_L1)));
    // The shop name is replaced only when it is present as a string, and it is trimmed.
    if (const QJsonValue name = asJsonMap(document.value("shop"_L1)).value("name"_L1); name.isString())
        into.shopName = name.toString().trimmed();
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
        // Only the newest add-on load writes the catalogue, but each caller still receives its own
        // result.
        if (generation == m_addonGeneration && !m_disposed) {
            m_catalogue->putAddons(addons);
            notify();
        }
        deliver(addons);
    });
}

void BookingData::loadStaff(QObject *context, std::function<void(const QList<StaffMember> &)> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto deliver = [guard, hasContext, done](const QList<StaffMember> &staff) {
        // A call made with a context drops the answer once that context is gone. A call without a
        // context always answers, provided done is set.
        if ((hasContext && !guard) || !done)
            return;
        done(staff);
    };
    // Without staff support or an API, the cached roster is delivered at once.
    if (!hasStaffRoster() || !m_api)
        return deliver(m_catalogue->staff());
    StaffApi(m_api).list(this, [this, deliver](const ApiResult<QList<StaffMember>> &r) {
        // A failed fetch still delivers the cached roster, and the failure is recorded in the
        // catalogue.
        if (r.ok())
            m_catalogue->putStaff(r.value());
        else
            m_catalogue->putStaffFailure(r.error());
        notify();
        deliver(m_catalogue->staff());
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
    // An empty worker version counts as unsupported.
    return !version.isEmpty() && compareVersions(version, u"0.9.0"_s) >= 0;
}

bool BookingData::hasStaffRoster() const
{
    return staffSupported(m_ws);
}

bool BookingData::can(const QString &permission) const
{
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

QueryPairs BookingData::comboQuery(std::optional<qint64> variantId, const QList<qint64> &addonIds)
{
    QueryPairs out;
    // For variant 5 and add-ons 2 and 7, this yields variant_id=5 and addon_ids=2,7; empty inputs
    // add no pair.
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
    // A non-blank booking_page_url from the cloud record wins, and it is trimmed.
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
    // One trailing slash is dropped so that the result has a single slash before book.
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/book"_s;
}

// ---- scope

void BookingDataScope::attach(QObject *root, BookingData *store)
{
    // A QPointer is stored, so the scope reads as null once the store is destroyed.
    if (root)
        root->setProperty(kScopeProperty, QVariant::fromValue(QPointer<QObject>(store)));
}

BookingData *BookingDataScope::maybeOf(const QObject *object)
{
    // The walk goes from the object up through its parents. The nearest object carrying the
    // property decides, even when its pointer has become null.
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid())
            return qobject_cast<BookingData *>(v.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

} // namespace core
