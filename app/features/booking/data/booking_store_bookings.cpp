// BookingData: bookings, availability and prices, customers and the waitlist.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_store_parts.h"

#include "core/worker_api.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::bookingstore;

namespace core {

namespace {

// A long range's bookings, or their CSV: many megabytes, read off the UI thread.
constexpr qint64 kListCap = qint64(128) << 20;

} // namespace

// ---- bookings

void BookingData::fetchBookings(const QDateTime &from, const QDateTime &to, const QString &status, QObject *context,
                                Done<QList<Booking>> done)
{
    // Every outcome goes through deliver, including the early error below, which holds the
    // caller's context together with done; the request callbacks capture deliver rather than done.
    Delivery<QList<Booking>> deliver(context, std::move(done));
    // m_api is a QPointer, so it reads null once the client is gone; the request is then never
    // sent and the caller gets an OtherError at once, before this call returns.
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    // from and to are reduced to ymd dates, so the whole of both end days is asked for; status
    // goes as given, and an empty QString still forms a pair, as in fetchBooking's fallback.
    options.query = {{u"from"_s, ymd(from)}, {u"to"_s, ymd(to)}, {u"status"_s, status}};
    // A long range can hold many thousand bookings (some 600 bytes each):
    // read them off the UI thread, and allow them past the usual JSON cap.
    options.maxBytes = kListCap;
    // The parse lambda captures nothing, so it touches no store state; only the second lambda,
    // which gets the parsed list, hands it to the caller.
    m_api->getInBackground<QList<Booking>>(
        u"/v1/bookings"_s, options, this,
        [](const QJsonObject &answer) {
            QList<Booking> out;
            const QList<QJsonObject> items = asJsonList(answer.value("items"_L1));
            out.reserve(items.size());
            for (const QJsonObject &o : items)
                out << Booking::fromJson(o);
            // A stable sort on startAt keeps the reply's own order among bookings that start at
            // the same moment; two bookings at 10:00 stay in the order the Worker listed them.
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
    // The callback captures this, because the fallback below goes through fetchBookings on the
    // same store.
    m_api->get(idPath(u"/v1/bookings"_s, id), this, [this, id, date, deliver](const ApiResult<QJsonObject> &r) {
        if (r.ok()) {
            // An ok reply whose body holds no booking falls through to the fallback, just as a
            // failed request does.
            if (auto b = bookingFrom(r.value()))
                return deliver(b);
        }
        // The direct read failed: look for it in that day's list.
        fetchBookings(date, date, QString(), this, [id, deliver](const ApiResult<QList<Booking>> &list) {
            if (!list.ok())
                return deliver(list.error());
            // A linear scan by id; when the day holds no such booking the caller gets an empty
            // optional, not an error.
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
    // Unlike fetchBooking there is no fallback: a failed read is passed on as it came.
    m_api->get(idPath(u"/v1/bookings"_s, id), this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        // An ok reply without a booking gives an empty optional.
        deliver(bookingFrom(r.value()));
    });
}

// Static and pure, so the body can be built without a store. Optional fields are left out when
// unset or empty; date, time, quantity, customer_name, phone and request_key are always sent, even
// when empty.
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
        body.insert(u"fields"_s, b.fields.toJson());
    if (b.customerId)
        body.insert(u"customer_id"_s, *b.customerId);
    return body;
}

// Shared by the five booking writes; only the verb "PATCH" selects patch, and any other verb is
// sent as a post.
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
        // The bookings kind is touched only on success and before the caller is called, so
        // listeners to the catalogue hear of the change first; an ok reply without a booking still
        // counts as a change.
        m_catalogue->touch(CatalogueKind::bookings);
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
    // reason is sent only when present and non-empty, amount only when set, so setStatus never
    // clears an amount; setAmount does that with an explicit null.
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
    // Rescheduling is a post to the booking's own path plus "/reschedule", not a patch of date and
    // time.
    bookingChange("POST", idPath(u"/v1/bookings"_s, b.id) + u"/reschedule"_s, body, context, std::move(done));
}

void BookingData::setNote(const Booking &b, const QString &note, QObject *context, Done<std::optional<Booking>> done)
{
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"note"_s, note}}, context, std::move(done));
}

void BookingData::setAmount(const Booking &b, std::optional<qint64> amount, QObject *context,
                            Done<std::optional<Booking>> done)
{
    // An empty amount becomes JSON null, so the key is always present and clearing is explicit.
    const QJsonValue value = amount ? QJsonValue(*amount) : QJsonValue(QJsonValue::Null);
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"amount"_s, value}}, context, std::move(done));
}

void BookingData::updateBookingFields(const Booking &b, const BookingFieldValues &answers, QObject *context,
                                      Done<std::optional<Booking>> done)
{
    // The whole answer set replaces "fields"; answers not included in it are not merged here.
    bookingChange("PATCH", idPath(u"/v1/bookings"_s, b.id), {{u"fields"_s, answers.toJson()}}, context,
                  std::move(done));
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
    // The text result, error or success, is passed on unchanged.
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
    // resource_id is always present, as an empty string when no resource is chosen; quote, by
    // contrast, adds it only when set.
    options.query = {{u"service_id"_s, QString::number(q.serviceId)},
                     {u"date"_s, ymd(date)},
                     {u"resource_id"_s, q.resourceId ? QString::number(*q.resourceId) : QString()},
                     {u"quantity"_s, QString::number(q.quantity)}};
    // comboQuery's pairs for the variant and add-ons follow the fixed ones.
    options.query += comboQuery(q.variantId, q.addonIds);
    m_api->get(u"/v1/availability"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<AvailabilitySlot> out;
        for (const QJsonObject &o : asJsonList(r.value().value("slots"_L1)))
            out << AvailabilitySlot::fromJson(o);
        // Slots are ordered by minutes(); the stable sort keeps the reply's order among equal
        // times.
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
            // Keyed by the day's ymd text; if the reply lists one date twice, QMap::insert keeps
            // the later count.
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
    // Query order here is service_id, the combo pairs, resource_id only when set, then quantity.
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
    // Without a service id the query names only the date.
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
    // The search text is trimmed; the limit of 20 and the "recent" sort are fixed here.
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
        // A missing or non-object "customer" gives an empty optional rather than an error.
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
        // The waitlist kind is touched only after the delete succeeds, and before the caller is
        // told.
        m_catalogue->touch(CatalogueKind::waitlist);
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
                    m_catalogue->touch(CatalogueKind::waitlist);
                    // Each entry of "slots" may be a plain value or an object with "time"; entries
                    // that yield empty text are dropped, and a missing or non-array "slots" gives
                    // an empty list.
                    QStringList slots;
                    const QJsonValue list = r.value().value("slots"_L1);
                    for (const QJsonValue &v : list.toArray()) {
                        const QString t = v.isObject() ? _str(v.toObject().value("time"_L1)) : _str(v);
                        if (!t.isEmpty())
                            slots << t;
                    }
                    // sent is true only for a JSON true; a missing value, or the string "true",
                    // gives false.
                    deliver(std::pair(r.value().value("sent"_L1) == QJsonValue(true), slots));
                });
}

} // namespace core
