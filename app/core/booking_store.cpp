#include "core/booking_store.h"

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

namespace core {

namespace {

// A long range's bookings, or their CSV: many megabytes, read off the UI thread.
constexpr qint64 kListCap = qint64(128) << 20;

const char *const kScopeProperty = "ravoskBookingData";

template <typename T>
qint64 idOrZero(const T &record)
{
    return record.id.value_or(0);
}

template <typename T>
std::optional<T> byId(const QList<T> &list, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const T &t : list) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

// Ascending by (sort, id with none as 0).
template <typename T>
void sortBySortAndId(QList<T> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) {
        return std::pair(a.sort, idOrZero(a)) < std::pair(b.sort, idOrZero(b));
    });
}

template <typename T>
qint64 nextSort(const QList<T> &list)
{
    if (list.isEmpty())
        return 0;
    qint64 top = list.first().sort;
    for (const T &t : list)
        top = std::max(top, t.sort);
    return top + 10;
}

// The record of a reply: the first of two keys that holds an object.
std::optional<QJsonObject> recordIn(const QJsonObject &reply, QLatin1StringView key)
{
    for (QLatin1StringView k : {key, "item"_L1}) {
        if (reply.value(k).isObject())
            return reply.value(k).toObject();
    }
    return std::nullopt;
}

std::optional<Booking> bookingFrom(const QJsonObject &reply)
{
    if (reply.value("booking"_L1).isObject())
        return Booking::fromJson(reply.value("booking"_L1).toObject());
    return std::nullopt;
}

QString idPath(const QString &collection, qint64 id)
{
    return collection + u'/' + QString::number(id);
}

// Waits for n callbacks and then runs `then` with the first failure, if any.
class Joiner
{
public:
    Joiner(int n, std::function<void(const std::optional<ApiError> &)> then) : m_left(n), m_then(std::move(then)) {}
    void done(const std::optional<ApiError> &failure)
    {
        if (failure && !m_failure)
            m_failure = failure;
        if (--m_left == 0 && m_then)
            m_then(m_failure);
    }

private:
    int m_left;
    std::optional<ApiError> m_failure;
    std::function<void(const std::optional<ApiError> &)> m_then;
};

// Writes the records whose place in the order moved; once all have
// answered, reloads the catalogue and delivers the first failure or nothing.
template <typename T>
void putMoved(BookingData *store, const QList<T> &moved, const QString &route, const Delivery<ApiNothing> &deliver)
{
    auto finish = [store, deliver](const std::optional<ApiError> &failure) {
        store->loadMeta(true, [deliver, failure] {
            if (failure)
                return deliver(*failure);
            deliver(ApiNothing{});
        });
    };
    if (moved.isEmpty())
        return finish(std::nullopt);
    auto joiner = std::make_shared<Joiner>(int(moved.size()), finish);
    for (const T &record : moved) {
        store->api()->put(idPath(route, *record.id), record.toJson(), store,
                          [joiner](const ApiResult<QJsonObject> &r) {
                              joiner->done(r.ok() ? std::nullopt : std::optional(r.error()));
                          });
    }
}

} // namespace

QDateTime taipeiNow(const Clock *clock)
{
    return toTaipei((clock ? clock : Clock::system())->now());
}

QDateTime taipeiToday(const Clock *clock)
{
    return dateOnly(taipeiNow(clock));
}

bool isSelfAddon(const QString &serviceName, const QString &addonName)
{
    const QString service = serviceName.trimmed();
    const QString addon = addonName.trimmed();
    if (service.isEmpty() || addon.isEmpty())
        return false;
    return addon == service || addon.startsWith(service + u"（"_s) || addon.startsWith(service + u"("_s);
}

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

void BookingData::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void BookingData::firePulse()
{
    if (m_disposed)
        return;
    ++m_pulse;
    Q_EMIT pulseMoved(m_pulse);
}

void BookingData::dispose()
{
    m_disposed = true;
}

// ---- catalogue load

void BookingData::loadMeta(bool silent, Finished finished)
{
    const int generation = ++m_metaGeneration;
    if (!silent) {
        m_error.reset();
        notify();
    }
    struct Replies {
        std::optional<ApiResult<QJsonObject>> services, resources, settings;
    };
    auto replies = std::make_shared<Replies>();
    auto complete = [this, generation, replies, finished] {
        if (!replies->services || !replies->resources || !replies->settings)
            return;
        const auto finish = [&finished] {
            if (finished)
                finished();
        };
        // A newer load or a settings write since: this answer is stale.
        if (generation != m_metaGeneration)
            return finish();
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
        if (hasCombinationPricing())
            loadAddons();
        notify();
        finish();
    };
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
    firePulse();
    loadMeta(true);
}

void BookingData::applySettings(const QJsonObject &document)
{
    if (document.contains("booking"_L1)) {
        const QJsonObject booking = asJsonMap(document.value("booking"_L1));
        m_settings = BookingSettings::fromJson(booking);
        const QJsonValue web = booking.value("web_enabled"_L1);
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
    const bool hasContext = context != nullptr;
    auto deliver = [guard, hasContext, done](const QList<StaffMember> &staff) {
        if ((hasContext && !guard) || !done)
            return;
        done(staff);
    };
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
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/book"_s;
}

void BookingData::sortResources(QList<Resource> &list) const
{
    std::stable_sort(list.begin(), list.end(), [](const Resource &a, const Resource &b) {
        return std::tuple(int(a.type), a.sort, idOrZero(a)) < std::tuple(int(b.type), b.sort, idOrZero(b));
    });
}

// ---- bookings

void BookingData::fetchBookings(const QDateTime &from, const QDateTime &to, const QString &status, QObject *context,
                                Done<QList<Booking>> done)
{
    Delivery<QList<Booking>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"from"_s, ymd(from)}, {u"to"_s, ymd(to)}, {u"status"_s, status}};
    // A long range can hold many thousand bookings (some 600 bytes each):
    // read them off the UI thread, and allow them past the usual JSON cap.
    options.maxBytes = kListCap;
    m_api->getInBackground<QList<Booking>>(
        u"/v1/bookings"_s, options, this,
        [](const QJsonObject &answer) {
            QList<Booking> out;
            const QList<QJsonObject> items = asJsonList(answer.value("items"_L1));
            out.reserve(items.size());
            for (const QJsonObject &o : items)
                out << Booking::fromJson(o);
            std::stable_sort(out.begin(), out.end(),
                             [](const Booking &a, const Booking &b) { return a.startAt < b.startAt; });
            return out;
        },
        [deliver](const ApiResult<QList<Booking>> &r) {
            if (!r.ok())
                return deliver(r.error());
            deliver(r.value());
        });
}

void BookingData::fetchBooking(qint64 id, const QDateTime &date, QObject *context,
                               Done<std::optional<Booking>> done)
{
    Delivery<std::optional<Booking>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->get(idPath(u"/v1/bookings"_s, id), this, [this, id, date, deliver](const ApiResult<QJsonObject> &r) {
        if (r.ok()) {
            if (auto b = bookingFrom(r.value()))
                return deliver(b);
        }
        // The direct read failed: look for it in that day's list.
        fetchBookings(date, date, QString(), this, [id, deliver](const ApiResult<QList<Booking>> &list) {
            if (!list.ok())
                return deliver(list.error());
            for (const Booking &b : list.value()) {
                if (b.id == id)
                    return deliver(std::optional<Booking>(b));
            }
            deliver(std::optional<Booking>());
        });
    });
}

void BookingData::readBooking(qint64 id, QObject *context, Done<std::optional<Booking>> done)
{
    Delivery<std::optional<Booking>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->get(idPath(u"/v1/bookings"_s, id), this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        deliver(bookingFrom(r.value()));
    });
}

QJsonObject BookingData::createBookingBody(const NewBooking &b)
{
    QJsonObject body{{u"service_id"_s, b.serviceId}};
    if (b.variantId)
        body.insert(u"variant_id"_s, *b.variantId);
    if (!b.addonIds.isEmpty()) {
        QJsonArray ids;
        for (qint64 id : b.addonIds)
            ids.append(id);
        body.insert(u"addon_ids"_s, ids);
    }
    if (b.resourceId)
        body.insert(u"resource_id"_s, *b.resourceId);
    body.insert(u"date"_s, ymd(b.date));
    body.insert(u"time"_s, b.time);
    body.insert(u"quantity"_s, b.quantity);
    body.insert(u"customer_name"_s, b.customerName);
    body.insert(u"phone"_s, b.phone);
    if (!b.note.isEmpty())
        body.insert(u"note"_s, b.note);
    body.insert(u"request_key"_s, b.requestKey);
    if (!b.fields.isEmpty())
        body.insert(u"fields"_s, b.fields);
    if (b.customerId)
        body.insert(u"customer_id"_s, *b.customerId);
    return body;
}

void BookingData::bookingChange(const QByteArray &verb, const QString &path, const QJsonObject &body,
                                QObject *context, Done<std::optional<Booking>> done)
{
    Delivery<std::optional<Booking>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    auto handle = [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const auto booking = bookingFrom(r.value());
        firePulse();
        deliver(booking);
    };
    if (verb == "PATCH")
        m_api->patch(path, body, this, handle);
    else
        m_api->post(path, body, this, handle);
}

void BookingData::createBooking(const NewBooking &b, QObject *context, Done<std::optional<Booking>> done)
{
    bookingChange("POST", u"/v1/bookings"_s, createBookingBody(b), context, std::move(done));
}

void BookingData::setStatus(const Booking &b, const QString &status, const std::optional<QString> &reason,
                            std::optional<qint64> amount, QObject *context, Done<std::optional<Booking>> done)
{
    QJsonObject body{{u"status"_s, status}};
    if (reason && !reason->isEmpty())
        body.insert(u"reason"_s, *reason);
    if (amount)
        body.insert(u"amount"_s, *amount);
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), body, context, std::move(done));
}

void BookingData::reschedule(const Booking &b, const QDateTime &date, std::optional<qint64> resourceId,
                             const QString &time, QObject *context, Done<std::optional<Booking>> done)
{
    QJsonObject body{{u"date"_s, ymd(date)}, {u"time"_s, time}};
    if (resourceId)
        body.insert(u"resource_id"_s, *resourceId);
    bookingChange("POST", idPath(u"/v1/bookings"_s, b.id) + u"/reschedule"_s, body, context, std::move(done));
}

void BookingData::setNote(const Booking &b, const QString &note, QObject *context, Done<std::optional<Booking>> done)
{
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"note"_s, note}}, context, std::move(done));
}

void BookingData::setAmount(const Booking &b, std::optional<qint64> amount, QObject *context,
                            Done<std::optional<Booking>> done)
{
    const QJsonValue value = amount ? QJsonValue(*amount) : QJsonValue(QJsonValue::Null);
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"amount"_s, value}}, context, std::move(done));
}

void BookingData::updateBookingFields(const Booking &b, const QJsonObject &answers, QObject *context,
                                      Done<std::optional<Booking>> done)
{
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"fields"_s, answers}}, context, std::move(done));
}

void BookingData::exportCsv(const QDateTime &from, const QDateTime &to, QObject *context, Done<QString> done)
{
    Delivery<QString> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"from"_s, ymd(from)}, {u"to"_s, ymd(to)}};
    // A long range makes a CSV of many megabytes: decoded off the UI thread,
    // under the same cap as the list's answer.
    options.maxBytes = kListCap;
    m_api->getTextInBackground(u"/v1/bookings/export.csv"_s, options, this,
                               [deliver](const ApiResult<QString> &r) { deliver(r); });
}

// ---- availability and prices

void BookingData::availability(const SlotQuery &q, const QDateTime &date, QObject *context,
                               Done<QList<AvailabilitySlot>> done)
{
    Delivery<QList<AvailabilitySlot>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"service_id"_s, QString::number(q.serviceId)},
                     {u"date"_s, ymd(date)},
                     {u"resource_id"_s, q.resourceId ? QString::number(*q.resourceId) : QString()},
                     {u"quantity"_s, QString::number(q.quantity)}};
    options.query += comboQuery(q.variantId, q.addonIds);
    m_api->get(u"/v1/availability"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<AvailabilitySlot> out;
        for (const QJsonObject &o : asJsonList(r.value().value("slots"_L1)))
            out << AvailabilitySlot::fromJson(o);
        std::stable_sort(out.begin(), out.end(), [](const AvailabilitySlot &a, const AvailabilitySlot &b) {
            return a.minutes() < b.minutes();
        });
        deliver(out);
    });
}

void BookingData::availabilityDays(const SlotQuery &q, const QDateTime &from, const QDateTime &to, QObject *context,
                                   Done<QMap<QString, qint64>> done)
{
    Delivery<QMap<QString, qint64>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"service_id"_s, QString::number(q.serviceId)},
                     {u"from"_s, ymd(from)},
                     {u"to"_s, ymd(to)},
                     {u"resource_id"_s, q.resourceId ? QString::number(*q.resourceId) : QString()},
                     {u"quantity"_s, QString::number(q.quantity)}};
    options.query += comboQuery(q.variantId, q.addonIds);
    m_api->get(u"/v1/availability/days"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QMap<QString, qint64> out;
        for (const QJsonObject &o : asJsonList(r.value().value("days"_L1))) {
            const AvailabilityDay day = AvailabilityDay::fromJson(o);
            out.insert(ymd(day.date), day.count);
        }
        deliver(out);
    });
}

void BookingData::quote(const SlotQuery &q, QObject *context, Done<BookingQuote> done)
{
    Delivery<BookingQuote> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"service_id"_s, QString::number(q.serviceId)}};
    options.query += comboQuery(q.variantId, q.addonIds);
    if (q.resourceId)
        options.query.append({u"resource_id"_s, QString::number(*q.resourceId)});
    options.query.append({u"quantity"_s, QString::number(q.quantity)});
    m_api->get(u"/v1/bookings/quote"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        deliver(BookingQuote::fromJson(r.value()));
    });
}

void BookingData::fetchOpenSlots(const QDateTime &date, std::optional<qint64> serviceId, QObject *context,
                                 Done<QList<OpenSlotService>> done)
{
    Delivery<QList<OpenSlotService>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"date"_s, ymd(date)}};
    if (serviceId)
        options.query.append({u"service_id"_s, QString::number(*serviceId)});
    m_api->get(u"/v1/open-slots"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        deliver(OpenSlotService::listFrom(r.value().value("services"_L1)));
    });
}

// ---- customers and waitlist

void BookingData::searchCustomers(const QString &text, QObject *context, Done<QList<CustomerLite>> done)
{
    Delivery<QList<CustomerLite>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"q"_s, text.trimmed()}, {u"limit"_s, u"20"_s}, {u"sort"_s, u"recent"_s}};
    m_api->get(u"/v1/customers"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<CustomerLite> out;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            out << CustomerLite::fromJson(o);
        deliver(out);
    });
}

void BookingData::fetchCustomer(qint64 id, QObject *context, Done<std::optional<CustomerLite>> done)
{
    Delivery<std::optional<CustomerLite>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->get(idPath(u"/v1/customers"_s, id), this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const QJsonValue c = r.value().value("customer"_L1);
        deliver(c.isObject() ? std::optional(CustomerLite::fromJson(c.toObject())) : std::nullopt);
    });
}

void BookingData::fetchWaitlist(const QString &status, QObject *context, Done<QList<WaitlistEntry>> done)
{
    Delivery<QList<WaitlistEntry>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"status"_s, status}};
    m_api->get(u"/v1/waitlist"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<WaitlistEntry> out;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            out << WaitlistEntry::fromJson(o);
        deliver(out);
    });
}

void BookingData::cancelWaitlist(const WaitlistEntry &e, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->del(idPath(u"/v1/waitlist"_s, e.id), this, [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        firePulse();
        deliver(ApiNothing{});
    });
}

void BookingData::notifyWaitlist(const WaitlistEntry &e, QObject *context, Done<std::pair<bool, QStringList>> done)
{
    Delivery<std::pair<bool, QStringList>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->post(idPath(u"/v1/waitlist"_s, e.id) + u"/notify"_s, QJsonObject(), this,
                [this, deliver](const ApiResult<QJsonObject> &r) {
                    if (!r.ok())
                        return deliver(r.error());
                    firePulse();
                    QStringList slots;
                    const QJsonValue list = r.value().value("slots"_L1);
                    for (const QJsonValue &v : list.toArray()) {
                        const QString t = v.isObject() ? _str(v.toObject().value("time"_L1)) : _str(v);
                        if (!t.isEmpty())
                            slots << t;
                    }
                    deliver(std::pair(r.value().value("sent"_L1) == QJsonValue(true), slots));
                });
}

// ---- catalogue writes

void BookingData::reloadCatalogue(bool addons, Finished then)
{
    if (!addons)
        return loadMeta(true, std::move(then));
    loadAddons(this, [this, then](const ApiResult<QList<Addon>> &) { loadMeta(true, then); });
}

template <typename T>
void BookingData::saveCatalogueRecord(const T &record, QList<T> BookingData::*list, QLatin1StringView key,
                                      const QString &route, const QString &noId, QObject *context, Done<T> done)
{
    Delivery<T> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    const bool isNew = !record.id;
    QJsonObject body = record.toJson();
    if (isNew)
        body.insert(u"sort"_s, nextSort(this->*list));
    auto handle = [this, record, list, key, noId, isNew, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const auto sent = recordIn(r.value(), key);
        const auto notedId = r.value().value("id"_L1).isDouble() ? _intOrNull(r.value().value("id"_L1)) : std::nullopt;
        loadMeta(true, [this, record, list, noId, isNew, sent, notedId, deliver] {
            std::optional<T> result = sent ? std::optional(T::fromJson(*sent)) : std::nullopt;
            if (!result && !isNew) {
                result = byId(this->*list, record.id);
            } else if (!result && notedId) {
                result = byId(this->*list, notedId);
            } else if (!result) {
                for (const T &loaded : this->*list) {
                    if (loaded.name == record.name && (!result || idOrZero(loaded) > idOrZero(*result)))
                        result = loaded;
                }
            }
            firePulse();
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
    saveCatalogueRecord(s, &BookingData::m_services, "service"_L1, u"/v1/services"_s,
                        u"雲端客服沒有回傳服務編號，請重新整理後再試"_s, context, std::move(done));
}

void BookingData::saveResource(const Resource &res, QObject *context, Done<Resource> done)
{
    saveCatalogueRecord(res, &BookingData::m_resources, "resource"_L1, u"/v1/resources"_s,
                        u"雲端客服沒有回傳資源編號，請重新整理後再試"_s, context, std::move(done));
}

void BookingData::deleteCatalogueRecord(ScheduleOwner owner, std::optional<qint64> id, const QString &route,
                                        const QString &notFound, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api || !id)
        return deliver(OtherError{notFound});
    const QString key = scheduleKey(owner, *id);
    m_api->del(idPath(route, *id), this, [this, key, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        m_scheduleCache.remove(key);
        loadMeta(true, [this, deliver] {
            firePulse();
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
    for (qsizetype i = 0; i < order.size(); ++i) {
        copies << order[i].copyWith(std::nullopt, qint64(i * 10));
        if (order[i].sort != i * 10 && order[i].id)
            moved << copies.last();
    }
    m_services = copies;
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
    QList<Resource> merged = m_resources;
    for (const Resource &c : std::as_const(copies)) {
        const auto at = std::find_if(merged.begin(), merged.end(),
                                     [&c](const Resource &r) { return c.id && r.id == c.id; });
        if (at != merged.end())
            *at = c;
        else
            merged << c;
    }
    sortResources(merged);
    m_resources = merged;
    notify();
    putMoved(this, moved, u"/v1/resources"_s, deliver);
}

void BookingData::saveAddon(const Addon &a, QObject *context, Done<std::optional<Addon>> done)
{
    Delivery<std::optional<Addon>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    const bool isNew = !a.id;
    const Addon sent = isNew ? a.copyWith(std::nullopt, nextSort(m_addons)) : a;
    auto handle = [this, a, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const auto record = recordIn(r.value(), "addon"_L1);
        reloadCatalogue(true, [this, a, record, deliver] {
            firePulse();
            if (record)
                return deliver(std::optional(Addon::fromJson(*record)));
            deliver(a.id ? addonById(a.id) : std::nullopt);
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
    m_api->del(idPath(u"/v1/addons"_s, *a.id), this, [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        reloadCatalogue(true, [this, deliver] {
            firePulse();
            deliver(ApiNothing{});
        });
    });
}

struct BookingData::AddonRun {
    QList<Addon> queue;
    qint64 firstSort = 0;
    qsizetype next = 0;
    QList<Addon> created;
    std::function<void(int)> progress;
    Delivery<QList<Addon>> deliver;
};

void BookingData::createAddons(const QList<Addon> &addons, std::function<void(int)> progress, QObject *context,
                               Done<QList<Addon>> done)
{
    auto run = std::make_shared<AddonRun>(
        AddonRun{addons, nextSort(m_addons), 0, {}, std::move(progress), Delivery<QList<Addon>>(context, std::move(done))});
    if (!m_api)
        return run->deliver(OtherError{u"雲端客服連線已關閉"_s});
    createAddonsStep(run);
}

// One at a time, so that the progress counts up in order. The run lives in
// the callback of the request in flight.
void BookingData::createAddonsStep(const std::shared_ptr<AddonRun> &run)
{
    const auto finish = [this, run](const std::optional<ApiError> &failure) {
        reloadCatalogue(true, [this, run, failure] {
            firePulse();
            if (failure)
                return run->deliver(*failure);
            run->deliver(run->created);
        });
    };
    if (run->next >= run->queue.size() || !m_api)
        return finish(std::nullopt);
    // Each one takes the next sort, whatever the last answer held.
    const Addon body = run->queue[run->next].copyWith(std::nullopt, run->firstSort + 10 * run->next);
    ++run->next;
    m_api->post(u"/v1/addons"_s, body.toJson(), this, [this, run, finish](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok())
            return finish(reply.error());
        if (const auto record = recordIn(reply.value(), "addon"_L1))
            run->created << Addon::fromJson(*record);
        if (run->progress)
            run->progress(int(run->created.size()));
        createAddonsStep(run);
    });
}

// ---- schedules

QString BookingData::scheduleKey(ScheduleOwner type, qint64 id)
{
    return wireOf(type) + u':' + QString::number(id);
}

void BookingData::storeSchedule(const QString &key, const QList<ScheduleItem> &items)
{
    m_scheduleCache.insert(key, items);
    if (!m_disposed) {
        ++m_schedulePulse;
        Q_EMIT schedulePulseMoved(m_schedulePulse);
    }
}

void BookingData::fetchSchedule(ScheduleOwner type, qint64 id, QObject *context, Done<QList<ScheduleItem>> done)
{
    Delivery<QList<ScheduleItem>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, QString::number(id)}};
    const QString key = scheduleKey(type, id);
    m_api->get(u"/v1/schedules"_s, options, this, [this, key, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<ScheduleItem> items;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            items << ScheduleItem::fromJson(o);
        storeSchedule(key, items);
        deliver(items);
    });
}

void BookingData::saveSchedule(ScheduleOwner type, qint64 id, const QList<ScheduleItem> &items, QObject *context,
                               Done<QList<ScheduleItem>> done)
{
    Delivery<QList<ScheduleItem>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    QJsonArray rows;
    for (const ScheduleItem &i : items)
        rows.append(i.toJson());
    const QJsonObject body{{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, id}, {u"items"_s, rows}};
    const QString key = scheduleKey(type, id);
    m_api->put(u"/v1/schedules"_s, body, this, [this, key, items, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<ScheduleItem> saved = items;
        if (r.value().contains("items"_L1)) {
            saved.clear();
            for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
                saved << ScheduleItem::fromJson(o);
        }
        storeSchedule(key, saved);
        firePulse();
        deliver(saved);
    });
}

std::optional<QList<ScheduleItem>> BookingData::cachedSchedule(ScheduleOwner type, qint64 id) const
{
    const auto it = m_scheduleCache.constFind(scheduleKey(type, id));
    if (it == m_scheduleCache.cend())
        return std::nullopt;
    return *it;
}

std::optional<std::pair<DayScheduleKind, QList<TimeRange>>> BookingData::scheduleOn(ScheduleOwner type, qint64 id,
                                                                                    const QDateTime &date) const
{
    const auto rows = cachedSchedule(type, id);
    if (!rows)
        return std::nullopt;
    return ScheduleDraft::fromItems(*rows).resolve(date);
}

void BookingData::loadAllSchedules(bool force, Finished finished)
{
    if (m_loadingSchedules) {
        if (finished)
            finished();
        return;
    }
    QList<std::pair<ScheduleOwner, qint64>> owners;
    for (const Resource &r : m_resources) {
        if (r.id)
            owners.append({ScheduleOwner::resource, *r.id});
    }
    for (const Service &s : m_services) {
        if (s.id && s.resourceMode == ResourceMode::none)
            owners.append({ScheduleOwner::service, *s.id});
    }
    QList<std::pair<ScheduleOwner, qint64>> wanted;
    for (const auto &owner : owners) {
        if (force || !m_scheduleCache.contains(scheduleKey(owner.first, owner.second)))
            wanted << owner;
    }
    if (wanted.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    m_loadingSchedules = true;
    auto joiner = std::make_shared<Joiner>(int(wanted.size()), [this, finished](const std::optional<ApiError> &) {
        m_loadingSchedules = false;
        if (finished)
            finished();
    });
    // A failed fetch leaves that owner uncached.
    for (const auto &owner : wanted)
        fetchSchedule(owner.first, owner.second, this, [joiner](const ApiResult<QList<ScheduleItem>> &) {
            joiner->done(std::nullopt);
        });
}

// ---- closures

void BookingData::fetchClosures(const QDateTime &from, const QDateTime &to, QObject *context,
                                Done<QList<Closure>> done)
{
    Delivery<QList<Closure>> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"from"_s, ymd(from)}, {u"to"_s, ymd(to)}};
    m_api->get(u"/v1/closures"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<Closure> out;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            out << Closure::fromJson(o);
        std::stable_sort(out.begin(), out.end(), [](const Closure &a, const Closure &b) { return a.date < b.date; });
        deliver(out);
    });
}

QJsonObject BookingData::addClosuresBody(const NewClosures &c)
{
    QJsonObject body;
    if (c.to > c.from) {
        body.insert(u"date_from"_s, ymd(c.from));
        body.insert(u"date_to"_s, ymd(c.to));
    } else {
        body.insert(u"date"_s, ymd(c.from));
    }
    if (c.start && c.end) {
        body.insert(u"start"_s, *c.start);
        body.insert(u"end"_s, *c.end);
    }
    body.insert(u"resource_id"_s, c.resourceId ? QJsonValue(*c.resourceId) : QJsonValue(QJsonValue::Null));
    body.insert(u"note"_s, c.note);
    return body;
}

void BookingData::addClosures(const NewClosures &c, QObject *context, Done<ClosureAddResult> done)
{
    Delivery<ClosureAddResult> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->post(u"/v1/closures"_s, addClosuresBody(c), this, [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        firePulse();
        const QJsonObject &reply = r.value();
        ClosureAddResult result;
        if (reply.value("affected_bookings"_L1).isDouble())
            result.affectedBookings = _intOrNull(reply.value("affected_bookings"_L1));
        if (reply.value("items"_L1).isArray()) {
            for (const QJsonObject &o : asJsonList(reply.value("items"_L1)))
                result.items << Closure::fromJson(o);
        } else {
            QJsonValue one = reply.value("closure"_L1);
            if (one.isUndefined() || one.isNull())
                one = reply.value("item"_L1);
            if (one.isObject())
                result.items << Closure::fromJson(one.toObject());
        }
        deliver(result);
    });
}

void BookingData::deleteClosure(const Closure &c, QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api || !c.id)
        return deliver(OtherError{u"找不到這筆公休"_s});
    m_api->del(idPath(u"/v1/closures"_s, *c.id), this, [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        firePulse();
        deliver(ApiNothing{});
    });
}

// ---- settings

void BookingData::saveSettingsPatch(const QJsonObject &patch, std::function<void()> applyLocally, QObject *context,
                                    Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    m_api->put(u"/v1/settings"_s, patch, this, [this, applyLocally, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const QJsonObject document = asJsonMap(r.value().value("settings"_L1));
        // A catalogue load sent before this write must not bring back the old values.
        ++m_metaGeneration;
        if (!document.isEmpty())
            applySettings(document);
        else if (applyLocally)
            applyLocally();
        notify();
        firePulse();
        deliver(ApiNothing{});
    });
}

void BookingData::saveBookingOffsets(qint64 openOffset, qint64 closeOffset, QObject *context, Done<ApiNothing> done)
{
    const QJsonObject booking{{u"open_offset_min"_s, openOffset}, {u"close_offset_min"_s, closeOffset}};
    saveSettingsPatch({{u"booking"_s, booking}},
                      [this, openOffset, closeOffset] {
                          m_settings.openOffsetMin = openOffset;
                          m_settings.closeOffsetMin = closeOffset;
                      },
                      context, std::move(done));
}

void BookingData::saveOnlineBooking(bool enabled, QObject *context, Done<ApiNothing> done)
{
    saveSettingsPatch({{u"booking"_s, QJsonObject{{u"enabled"_s, enabled}}}},
                      [this, enabled] {
                          BookingSettings local = m_settings;
                          local.enabled = enabled;
                          m_settings = local;
                      },
                      context, std::move(done));
}

void BookingData::saveBookingSettings(const BookingSettings &s, QObject *context, Done<ApiNothing> done)
{
    QJsonObject booking = s.toJson();
    // The switch, the hours section and the reminders write these.
    for (const char *key : {"enabled", "open_offset_min", "close_offset_min", "reminder_hours", "reminder_message",
                            "auto_complete_hours"})
        booking.remove(QLatin1StringView(key));
    saveSettingsPatch({{u"booking"_s, booking}},
                      [this, s] {
                          BookingSettings local = s;
                          local.enabled = m_settings.enabled;
                          local.openOffsetMin = m_settings.openOffsetMin;
                          local.closeOffsetMin = m_settings.closeOffsetMin;
                          local.reminderHours = m_settings.reminderHours;
                          local.reminderMessage = m_settings.reminderMessage;
                          local.autoCompleteHours = m_settings.autoCompleteHours;
                          m_settings = local;
                      },
                      context, std::move(done));
}

void BookingData::saveReminders(const BookingSettings &s, const ReviewSettings &review, QObject *context,
                                Done<ApiNothing> done)
{
    const QJsonObject all = s.toJson();
    QJsonObject booking;
    for (const char *key : {"reminder_hours", "reminder_message", "auto_complete_hours"})
        booking.insert(QLatin1StringView(key), all.value(QLatin1StringView(key)));
    saveSettingsPatch({{u"booking"_s, booking}, {u"review"_s, review.toJson()}},
                      [this, s, review] {
                          m_settings.reminderHours = s.reminderHours;
                          m_settings.reminderMessage = s.reminderMessage;
                          m_settings.autoCompleteHours = s.autoCompleteHours;
                          m_review = review;
                      },
                      context, std::move(done));
}

void BookingData::saveFormFields(const QList<BookingFormField> &fields, QObject *context, Done<ApiNothing> done)
{
    QJsonArray list;
    for (const BookingFormField &f : fields)
        list.append(f.toJson());
    saveSettingsPatch({{u"booking_form"_s, QJsonObject{{u"fields"_s, list}}}},
                      [this, fields] { m_formFields = fields; }, context, std::move(done));
}

void BookingData::saveWebBooking(bool enabled, const QString &notice, QObject *context, Done<ApiNothing> done)
{
    saveSettingsPatch({{u"booking"_s, QJsonObject{{u"web_enabled"_s, enabled}, {u"web_notice"_s, notice}}}},
                      [this, enabled, notice] {
                          m_webEnabled = enabled;
                          m_webNotice = notice;
                      },
                      context, std::move(done));
}

// ---- scope

void BookingDataScope::attach(QObject *root, BookingData *store)
{
    if (root)
        root->setProperty(kScopeProperty, QVariant::fromValue(QPointer<QObject>(store)));
}

BookingData *BookingDataScope::maybeOf(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid())
            return qobject_cast<BookingData *>(v.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

} // namespace core
