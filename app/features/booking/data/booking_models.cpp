/*
 * Converts bookings, their field answers, customer summaries and availability slots between JSON
 * and the models structs. It also derives display labels, answer lists and the peak load of
 * overlapping bookings. Reading uses the json_read helpers, with fallbacks where a key may be
 * missing: quantity, version and remaining fall back to 1, and end_at falls back to start_at.
 * Writing passes optional members through orNull, so an unset value appears as JSON null, while a
 * few extras are left out when empty.
 */
#include "features/booking/data/booking_models.h"

#include "features/booking/data/booking_json_write.h"
#include "models/json_read.h"

#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace models {

using write::intArray;
using write::orNull;

namespace {

// A key counts as absent whether it is missing from the object or present as JSON null.
bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

// ---- booking

BookingFieldAnswer BookingFieldAnswer::fromJson(const QJsonObject &o)
{
    BookingFieldAnswer a{_str(o.value("key"_L1)), _str(o.value("label"_L1)), _str(o.value("value_text"_L1))};
    // An answer without a label shows its key instead.
    if (a.label.isEmpty())
        a.label = a.key;
    return a;
}

QJsonObject BookingFieldAnswer::toJson() const
{
    return {{u"key"_s, key}, {u"label"_s, label}, {u"value_text"_s, valueText}};
}

QString bookingSourceLabel(const QString &source)
{
    // The admin and app sources share one back-office label. An empty source shows a dash, and an
    // unknown one is returned unchanged.
    if (source == "admin"_L1 || source == "app"_L1)
        return u"後台"_s;
    if (source == "line"_L1)
        return u"LINE"_s;
    if (source == "web"_L1)
        return u"網頁預約"_s;
    if (source.isEmpty())
        return u"—"_s;
    return source;
}

Booking Booking::fromJson(const QJsonObject &o)
{
    Booking b;
    b.id = _int(o.value("id"_L1));
    b.code = _str(o.value("code"_L1));
    b.serviceId = _int(o.value("service_id"_L1));
    b.serviceName = _str(o.value("service_name"_L1));
    b.resourceId = _intOrNull(o.value("resource_id"_L1));
    b.resourceName = _str(o.value("resource_name"_L1));
    // Quantity is clamped to at least 1, so a stored 0 or -3 becomes 1.
    b.quantity = std::max<qint64>(1, _int(o.value("quantity"_L1), 1));
    // lineUserId stays unset when the key is missing or null. An empty string still sets it,
    // though fromLine treats that as not from LINE.
    if (const QJsonValue line = o.value("line_user_id"_L1); !absent(line))
        b.lineUserId = _str(line);
    b.customerName = _str(o.value("customer_name"_L1));
    b.phone = _str(o.value("phone"_L1));
    // When no start is read, startAt keeps its default instantAt(0).
    if (const auto start = _ts(o.value("start_at"_L1)))
        b.startAt = *start;
    // A booking without end_at ends at its start, so durationMin gives 0 for it.
    b.endAt = _ts(o.value("end_at"_L1)).value_or(b.startAt);
    b.status = _str(o.value("status"_L1));
    b.note = _str(o.value("note"_L1));
    b.reason = _str(o.value("reason"_L1));
    // Only a present, non-null source replaces the default source of admin.
    if (const QJsonValue source = o.value("source"_L1); !absent(source))
        b.source = _str(source);
    b.createdAt = _ts(o.value("created_at"_L1));
    b.updatedAt = _ts(o.value("updated_at"_L1));
    b.version = _int(o.value("version"_L1), 1);
    b.fields = BookingFieldValues::fromJson(o.value("fields"_L1));
    for (const QJsonObject &a : asJsonList(o.value("field_list"_L1)))
        b.fieldList << BookingFieldAnswer::fromJson(a);
    b.customerConfirmedAt = _ts(o.value("customer_confirmed_at"_L1));
    b.amount = _intOrNull(o.value("amount"_L1));
    b.completedAt = _ts(o.value("completed_at"_L1));
    b.customerId = _intOrNull(o.value("customer_id"_L1));
    b.items = BookingItem::listFrom(o.value("items"_L1));
    b.serviceMinutes = _intOrNull(o.value("duration_min"_L1));
    b.variantId = _intOrNull(o.value("variant_id"_L1));
    return b;
}

// QJsonObject keeps its keys sorted: the Worker reads them by name.
QJsonObject Booking::toJson() const
{
    QJsonArray answers;
    for (const BookingFieldAnswer &a : fieldList)
        answers.append(a.toJson());
    // Optional members are written as null when unset. startAt and endAt are always written as
    // unix seconds.
    QJsonObject o{{u"id"_s, id},
                  {u"code"_s, code},
                  {u"service_id"_s, serviceId},
                  {u"service_name"_s, serviceName},
                  {u"resource_id"_s, orNull(resourceId)},
                  {u"resource_name"_s, resourceName},
                  {u"quantity"_s, quantity},
                  {u"line_user_id"_s, orNull(lineUserId)},
                  {u"customer_name"_s, customerName},
                  {u"phone"_s, phone},
                  {u"start_at"_s, *_unix(startAt)},
                  {u"end_at"_s, *_unix(endAt)},
                  {u"status"_s, status},
                  {u"note"_s, note},
                  {u"reason"_s, reason},
                  {u"source"_s, source},
                  {u"created_at"_s, orNull(createdAt)},
                  {u"updated_at"_s, orNull(updatedAt)},
                  {u"version"_s, version},
                  {u"fields"_s, fields.toJson()},
                  {u"field_list"_s, answers},
                  {u"customer_confirmed_at"_s, orNull(customerConfirmedAt)},
                  {u"amount"_s, orNull(amount)},
                  {u"completed_at"_s, orNull(completedAt)},
                  {u"customer_id"_s, orNull(customerId)}};
    // Items, duration_min and variant_id are left out when empty or unset, so a reader sees a
    // missing key rather than null.
    if (!items.isEmpty()) {
        QJsonArray list;
        for (const BookingItem &i : items)
            list.append(i.toJson());
        o.insert(u"items"_s, list);
    }
    if (serviceMinutes)
        o.insert(u"duration_min"_s, *serviceMinutes);
    if (variantId)
        o.insert(u"variant_id"_s, *variantId);
    return o;
}

// Each given argument replaces its field. clearAmount is applied after amount, so passing both
// leaves the amount unset.
Booking Booking::copyWith(std::optional<QString> statusArg, std::optional<QString> noteArg,
                          std::optional<QString> reasonArg, std::optional<qint64> amountArg, bool clearAmount) const
{
    Booking b = *this;
    if (statusArg)
        b.status = *statusArg;
    if (noteArg)
        b.note = *noteArg;
    if (reasonArg)
        b.reason = *reasonArg;
    if (amountArg)
        b.amount = amountArg;
    if (clearAmount)
        b.amount.reset();
    return b;
}

qint64 Booking::durationMin() const
{
    // Gives whole minutes by integer division, truncated toward zero: a 90-second booking gives 1,
    // and an end before the start gives a negative value.
    return startAt.secsTo(endAt) / 60;
}

QString Booking::serviceLabel() const
{
    // With no item summary, the plain service name is used. Otherwise the name is joined with the
    // first variant item's name and followed by the add-on names. For example, Cut with variant
    // Long and add-ons Wash and Dye gives Cut・Long＋Wash、Dye.
    if (itemsSummary(items).isEmpty())
        return serviceName;
    QStringList head;
    if (!serviceName.isEmpty())
        head << serviceName;
    for (const BookingItem &i : items) {
        if (i.kind == "variant"_L1) {
            if (!i.name.isEmpty())
                head << i.name;
            break;
        }
    }
    QString out = head.join(u"・"_s);
    QStringList addons;
    for (const BookingItem &i : items) {
        if (i.kind == "addon"_L1)
            addons << i.name;
    }
    if (!addons.isEmpty())
        out += u"＋"_s + addons.join(u"、"_s);
    return out;
}

bool Booking::isInactive() const
{
    return status == "cancelled"_L1 || status == "rejected"_L1 || status == "expired"_L1;
}

bool Booking::hasExtras() const
{
    // Any item whose kind is not service counts as an extra.
    return std::any_of(items.begin(), items.end(), [](const BookingItem &i) { return i.kind != "service"_L1; });
}

QList<BookingFieldAnswer> Booking::answers(const QList<BookingFormField> &form) const
{
    // A stored fieldList wins; otherwise answers are rebuilt from the raw field values.
    if (!fieldList.isEmpty())
        return fieldList;
    QList<BookingFieldAnswer> out;
    if (fields.isEmpty())
        return out;
    QSet<QString> covered;
    // Form fields come first, in form order and with the form's labels. Each form key is marked
    // covered even when unanswered, so it is not repeated below, and values whose shown text is
    // empty are skipped.
    for (const BookingFormField &f : form) {
        covered.insert(f.key);
        if (!fields.contains(f.key))
            continue;
        const QString text = fields.shownText(f.key);
        if (!text.isEmpty())
            out << BookingFieldAnswer{f.key, f.label, text};
    }
    // Remaining keys that are not in the form follow, labelled with the key itself.
    for (const QString &key : fields.keys()) {
        if (covered.contains(key))
            continue;
        const QString text = fields.shownText(key);
        if (!text.isEmpty())
            out << BookingFieldAnswer{key, key, text};
    }
    return out;
}

bool isOccupyingStatus(const QString &status)
{
    static const QSet<QString> occupying{u"held"_s, u"pending"_s, u"confirmed"_s, u"checked_in"_s, u"completed"_s};
    return occupying.contains(status);
}

qint64 peakConcurrentQuantity(const QList<Booking> &bookings)
{
    QList<std::pair<qint64, qint64>> events;
    for (const Booking &b : bookings) {
        // Only occupying statuses add load; cancelled, rejected, expired and any other status are
        // skipped.
        if (!isOccupyingStatus(b.status))
            continue;
        events.append({b.startAt.toMSecsSinceEpoch(), b.quantity});
        events.append({b.endAt.toMSecsSinceEpoch(), -b.quantity});
    }
    // At one moment an end comes before a start: back to back is no overlap.
    std::sort(events.begin(), events.end());
    // For example, A at 10:00–11:00 with quantity 2 and B at 11:00–12:00 with quantity 1 sort to
    // +2, -2, +1, -1. That gives running totals of 2, 0, 1, 0 and a peak of 2. An empty list gives
    // 0.
    qint64 running = 0;
    qint64 peak = 0;
    for (const auto &e : events) {
        running += e.second;
        peak = std::max(peak, running);
    }
    return peak;
}

// ---- customer and availability

CustomerLite CustomerLite::fromJson(const QJsonObject &o)
{
    CustomerLite c;
    c.id = _int(o.value("id"_L1));
    c.name = _str(o.value("name"_L1));
    c.displayName = _str(o.value("display_name"_L1));
    c.phone = _str(o.value("phone"_L1));
    c.email = _str(o.value("email"_L1));
    c.birthday = _str(o.value("birthday"_L1));
    c.lineUserId = _strOrNull(o.value("line_user_id"_L1));
    c.visitCount = _int(o.value("visit_count"_L1));
    c.noShowCount = _int(o.value("no_show_count"_L1));
    c.blocked = _bool(o.value("blocked"_L1));
    c.fields = _jsonObject(o.value("fields"_L1));
    return c;
}

QString CustomerLite::label() const
{
    // Falls back from name to display name, then to a numbered placeholder built from the id.
    if (!name.isEmpty())
        return name;
    if (!displayName.isEmpty())
        return displayName;
    return u"顧客 #"_s + QString::number(id);
}

BookingFieldValues CustomerLite::prefillFor(const QList<BookingFormField> &form) const
{
    // Only a full year-month-day birthday is prefilled; a partial one is skipped.
    static const QRegularExpression fullDate(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    QJsonObject out;
    for (const BookingFormField &f : form) {
        QJsonValue value;
        switch (f.saveToCustomer) {
        case SaveToCustomer::email:
            value = email;
            break;
        case SaveToCustomer::birthday:
            if (fullDate.match(birthday).hasMatch())
                value = birthday;
            break;
        case SaveToCustomer::field:
            value = fields.value(f.key);
            break;
        case SaveToCustomer::none:
        case SaveToCustomer::note:
            break;
        }
        // Missing, null and empty-string values add no key, so those fields start blank. A later
        // non-empty value for a repeated key replaces an earlier one.
        if (absent(value) || (value.isString() && value.toString().isEmpty()))
            continue;
        out.insert(f.key, value);
    }
    return BookingFieldValues::fromJson(out);
}

AvailabilitySlot AvailabilitySlot::fromJson(const QJsonObject &o)
{
    // A missing remaining count falls back to 1, the struct's default.
    return {_str(o.value("time"_L1)), _intList(o.value("resource_ids"_L1)), _int(o.value("remaining"_L1), 1)};
}

QJsonObject AvailabilitySlot::toJson() const
{
    return {{u"time"_s, time}, {u"resource_ids"_s, intArray(resourceIds)}, {u"remaining"_s, remaining}};
}

AvailabilityDay AvailabilityDay::fromJson(const QJsonObject &o)
{
    AvailabilityDay d;
    // An unparseable date leaves the 1970-01-01 default in place.
    if (const auto date = parseYmd(_str(o.value("date"_L1))))
        d.date = *date;
    d.count = _int(o.value("count"_L1));
    return d;
}

} // namespace models
