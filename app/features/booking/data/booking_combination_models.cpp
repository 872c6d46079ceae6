/*
 * Reads and writes the service extras (variants, add-ons and per-resource staff prices), booking
 * items, waiting-list entries, open slots and quotes, and estimates what a combination takes and
 * costs. The readers accept loose JSON: numbers may arrive as text, and lists or objects may
 * arrive encoded inside a string. jsonTextStep unwraps such a string before objectList, textList,
 * v9IntList and staffAdjustMapFrom walk the value. estimateCombo sums one choice, and
 * estimateComboRange picks a short and a long choice and calls it for each.
 */
#include "features/booking/data/booking_combination_models.h"

#include "features/booking/data/booking_json_write.h"
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// ---- the readers of this family

QString text(const QJsonValue &v)
{
    return read::anyAsText(v);
}

std::optional<qint64> optInt(const QJsonValue &v)
{
    // A number is cut to its whole part and text is read as a whole number; anything else,
    // including bool and null, gives nullopt.
    if (v.isDouble())
        return read::wholePart(v.toDouble());
    if (v.isString())
        return read::wholeFromText(v.toString());
    return std::nullopt;
}

qint64 integer(const QJsonValue &v, qint64 fallback = 0)
{
    // A bool reads as 1 or 0 here even though optInt rejects it; missing or unreadable values take
    // the fallback.
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return optInt(v).value_or(fallback);
}

// Missing, null, array and object values all fall through to true, so an add-on without an active
// key is active. Text is true only for "true" or "1".
bool flag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString())
        return v.toString() == "true"_L1 || v.toString() == "1"_L1;
    return true;
}

std::optional<QDateTime> instant(const QJsonValue &v)
{
    const auto secs = optInt(v);
    // Zero, negative or unreadable seconds give no instant.
    if (!secs || *secs <= 0)
        return std::nullopt;
    // Held in UTC: a local instant looks the zone up whenever it is read.
    return QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
}

QJsonValue jsonTextStep(const QJsonValue &v)
{
    // Only trimmed text starting with [ or { is parsed; other text or a parse error returns the
    // value unchanged. Example: the string "[1,2]" becomes the array [1,2].
    if (!v.isString())
        return v;
    const QString t = v.toString().trimmed();
    if (!t.startsWith(u'[') && !t.startsWith(u'{'))
        return v;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return v;
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return v;
}

QList<QJsonObject> objectList(const QJsonValue &value)
{
    QList<QJsonObject> out;
    const QJsonValue v = jsonTextStep(value);
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray()) {
        // Entries that are not objects are dropped.
        if (e.isObject())
            out << e.toObject();
    }
    return out;
}

QStringList textList(const QJsonValue &value)
{
    QStringList out;
    const QJsonValue v = jsonTextStep(value);
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray()) {
            // Null entries are skipped, others are turned into text, and empty results are
            // dropped.
            if (e.isNull() || e.isUndefined())
                continue;
            const QString t = text(e).trimmed();
            if (!t.isEmpty())
                out << t;
        }
    } else if (v.isString() && !v.toString().trimmed().isEmpty()) {
        // A plain string is split on the ideographic comma, the comma and the full-width comma;
        // pieces are trimmed, but empty pieces are kept. Example: "a, ,b" gives "a", "" and "b".
        static const QRegularExpression separators(u"[、,，]"_s);
        for (const QString &piece : v.toString().split(separators))
            out << piece.trimmed();
    }
    return out;
}

qint64 codePoints(const QString &s)
{
    // Counts code points, so a character outside the basic plane counts once rather than as two
    // UTF-16 units.
    return s.toUcs4().size();
}

} // namespace

// Entries that are neither numbers nor numeric text are dropped; a value that is not an array
// gives an empty list.
QList<qint64> v9IntList(const QJsonValue &value)
{
    QList<qint64> out;
    const QJsonValue v = jsonTextStep(value);
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray()) {
        if (const auto n = optInt(e))
            out << *n;
    }
    return out;
}

// ---- BookingItem

BookingItem BookingItem::fromJson(const QJsonObject &o)
{
    BookingItem i;
    const QString kind = text(o.value("kind"_L1));
    // An empty kind keeps the struct's default.
    if (!kind.isEmpty())
        i.kind = kind;
    i.id = optInt(o.value("id"_L1));
    i.name = text(o.value("name"_L1));
    i.minutes = integer(o.value("minutes"_L1));
    i.price = integer(o.value("price"_L1));
    return i;
}

QJsonObject BookingItem::toJson() const
{
    // A missing id is written as null.
    return {{u"kind"_s, kind}, {u"id"_s, write::orNull(id)}, {u"name"_s, name}, {u"minutes"_s, minutes}, {u"price"_s, price}};
}

QList<BookingItem> BookingItem::listFrom(const QJsonValue &value)
{
    QList<BookingItem> out;
    for (const QJsonObject &o : objectList(value))
        out << fromJson(o);
    return out;
}

// ---- ServiceVariant

ServiceVariant ServiceVariant::fromJson(const QJsonObject &o)
{
    ServiceVariant v;
    v.id = optInt(o.value("id"_L1));
    v.name = text(o.value("name"_L1));
    // A variant with no duration reads as 60 minutes, as a service does.
    v.duration = integer(o.value("duration_min"_L1), 60);
    v.price = integer(o.value("price"_L1));
    return v;
}

QJsonObject ServiceVariant::toJson() const
{
    QJsonObject o{{u"name"_s, name}, {u"duration_min"_s, duration}, {u"price"_s, price}};
    // The id is written only when known, so a new variant goes out without one.
    if (id)
        o.insert(u"id"_s, *id);
    return o;
}

QList<ServiceVariant> ServiceVariant::listFrom(const QJsonValue &value)
{
    QList<ServiceVariant> out;
    for (const QJsonObject &o : objectList(value))
        out << fromJson(o);
    return out;
}

std::optional<QString> ServiceVariant::validate() const
{
    // Checks run in order and the first failure's message is returned: a blank name, a name over
    // 40 code points, a duration outside 5–1440 or not a multiple of 5, then a price outside
    // 0–10,000,000. Example: 1442 fails the range and 62 fails the multiple.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return u"方案名稱不可空白"_s;
    if (codePoints(n) > 40)
        return u"方案名稱最多 40 字"_s;
    if (duration < 5 || duration > 1440 || duration % 5 != 0)
        return u"「"_s + n + u"」的時長需為 5–1440 分鐘且為 5 的倍數"_s;
    if (price < 0 || price > 10000000)
        return u"「"_s + n + u"」的價格需為 0–10,000,000"_s;
    return std::nullopt;
}

// ---- StaffAdjust

QJsonObject StaffAdjust::toJson() const
{
    return {{u"price"_s, price}, {u"minutes"_s, minutes}};
}

std::optional<QString> StaffAdjust::validate(const QString &label) const
{
    // Minutes must lie in −600..600 and be a multiple of 5. A negative multiple leaves a remainder
    // of 0, so −15 passes and −12 fails.
    if (minutes < -600 || minutes > 600 || minutes % 5 != 0)
        return label + u"的加減時間需為 −600–600 分且為 5 的倍數"_s;
    if (price < -1000000 || price > 1000000)
        return label + u"的加價需為 −1,000,000–1,000,000"_s;
    return std::nullopt;
}

StaffAdjustMap staffAdjustMapFrom(const QJsonValue &value)
{
    StaffAdjustMap out;
    const QJsonValue v = jsonTextStep(value);
    if (!v.isObject())
        return out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Keys are resource ids written as text; a key that is not a whole number is skipped.
        const auto id = read::wholeFromText(it.key());
        if (!id)
            continue;
        StaffAdjust a;
        // A value that is not an object leaves a zero adjustment, but the id is still listed.
        if (it.value().isObject()) {
            const QJsonObject entry = it.value().toObject();
            a.price = integer(entry.value("price"_L1));
            a.minutes = integer(entry.value("minutes"_L1));
        }
        // Entries follow the object's key order, which is text order, so "10" comes before "9".
        out.append({*id, a});
    }
    return out;
}

QJsonObject staffAdjustMapToJson(const StaffAdjustMap &map)
{
    // QJsonObject keeps its keys in text order whatever is inserted first;
    // the numeric order is what a reader walking it by id sees.
    StaffAdjustMap sorted = map;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonObject out;
    for (const auto &entry : sorted) {
        // Zero adjustments are left out of what is written.
        if (!entry.second.isZero())
            out.insert(QString::number(entry.first), entry.second.toJson());
    }
    return out;
}

std::optional<StaffAdjust> staffAdjustFor(const StaffAdjustMap &map, qint64 resourceId)
{
    // The first entry for the id wins; with none, nullopt is returned, which estimateComboRange
    // reads as a zero adjustment.
    for (const auto &entry : map) {
        if (entry.first == resourceId)
            return entry.second;
    }
    return std::nullopt;
}

// ---- Addon

Addon Addon::fromJson(const QJsonObject &o)
{
    Addon a;
    a.id = optInt(o.value("id"_L1));
    a.name = text(o.value("name"_L1));
    a.description = text(o.value("description"_L1));
    a.duration = integer(o.value("duration_min"_L1));
    a.price = integer(o.value("price"_L1));
    // Resource ids may come as a JSON array or as text holding one.
    a.resourceIds = v9IntList(o.value("resource_ids"_L1));
    // A missing active flag reads as true.
    a.active = flag(o.value("active"_L1));
    a.sort = integer(o.value("sort"_L1));
    // A missing or zero timestamp leaves updatedAt empty.
    a.updatedAt = instant(o.value("updated_at"_L1));
    return a;
}

QJsonObject Addon::toJson() const
{
    // toJson writes neither id nor updatedAt.
    QJsonArray ids;
    for (qint64 id : resourceIds)
        ids.append(id);
    return {{u"name"_s, name},          {u"description"_s, description}, {u"duration_min"_s, duration},
            {u"price"_s, price},        {u"resource_ids"_s, ids},        {u"active"_s, active},
            {u"sort"_s, sort}};
}

Addon Addon::copyWith(std::optional<bool> activeArg, std::optional<qint64> sortArg) const
{
    // A plain field copy; unlike Service::copyWith, nothing passes through JSON.
    Addon a = *this;
    if (activeArg)
        a.active = *activeArg;
    if (sortArg)
        a.sort = *sortArg;
    return a;
}

// ---- WaitlistEntry

WaitlistEntry WaitlistEntry::fromJson(const QJsonObject &o)
{
    WaitlistEntry w;
    // The id and the service id fall back to 0 when missing.
    w.id = integer(o.value("id"_L1));
    w.serviceId = integer(o.value("service_id"_L1));
    w.serviceName = text(o.value("service_name"_L1));
    w.variantName = text(o.value("variant_name"_L1));
    // Add-on names may arrive as a list or as one comma-separated string.
    w.addonNames = textList(o.value("addon_names"_L1));
    w.resourceId = optInt(o.value("resource_id"_L1));
    w.resourceName = text(o.value("resource_name"_L1));
    w.date = text(o.value("date"_L1));
    const QString status = text(o.value("status"_L1));
    if (!status.isEmpty())
        w.status = status;
    w.customerId = optInt(o.value("customer_id"_L1));
    w.customerName = text(o.value("customer_name"_L1));
    w.displayName = text(o.value("display_name"_L1));
    w.createdAt = instant(o.value("created_at"_L1));
    w.notifiedAt = instant(o.value("notified_at"_L1));
    w.bookingId = optInt(o.value("booking_id"_L1));
    return w;
}

QString WaitlistEntry::combo() const
{
    // Example: service 7 with no name, variant "Long" and add-ons A and B gives "服務 #7・Long＋A、B".
    QString out = serviceName.isEmpty() ? u"服務 #"_s + QString::number(serviceId) : serviceName;
    if (!variantName.isEmpty())
        out += u"・"_s + variantName;
    if (!addonNames.isEmpty())
        out += u"＋"_s + addonNames.join(u"、"_s);
    return out;
}

QString WaitlistEntry::who() const
{
    const QString name = customerName.trimmed();
    const QString display = displayName.trimmed();
    // Both names are shown only when both exist and differ. Otherwise the first non-empty one is
    // used, then the customer id, then a bare label.
    if (!name.isEmpty() && !display.isEmpty() && name != display)
        return name + u"（"_s + display + u"）"_s;
    if (!name.isEmpty())
        return name;
    if (!display.isEmpty())
        return display;
    if (customerId)
        return u"顧客 #"_s + QString::number(*customerId);
    return u"顧客"_s;
}

// ---- open slots and quotes

OpenSlotService OpenSlotService::fromJson(const QJsonObject &o)
{
    OpenSlotService s;
    s.serviceId = integer(o.value("service_id"_L1));
    s.name = text(o.value("name"_L1));
    s.variantId = optInt(o.value("variant_id"_L1));
    s.variantName = text(o.value("variant_name"_L1));
    s.duration = integer(o.value("duration_min"_L1));
    s.price = integer(o.value("price"_L1));
    // Times are kept as the text the server sends.
    s.times = textList(o.value("times"_L1));
    return s;
}

QList<OpenSlotService> OpenSlotService::listFrom(const QJsonValue &value)
{
    QList<OpenSlotService> out;
    for (const QJsonObject &o : objectList(value))
        out << fromJson(o);
    return out;
}

QuoteResource QuoteResource::fromJson(const QJsonObject &o)
{
    QuoteResource r;
    r.id = integer(o.value("id"_L1));
    r.name = text(o.value("name"_L1));
    r.duration = integer(o.value("duration_min"_L1));
    r.unitPrice = integer(o.value("unit_price"_L1));
    return r;
}

BookingQuote BookingQuote::fromJson(const QJsonObject &o)
{
    BookingQuote q;
    // Items and resources that are not objects are skipped; numbers missing from the quote read as
    // 0.
    q.items = BookingItem::listFrom(o.value("items"_L1));
    q.duration = integer(o.value("duration_min"_L1));
    q.unitPrice = integer(o.value("unit_price"_L1));
    q.amount = integer(o.value("amount"_L1));
    for (const QJsonObject &r : objectList(o.value("resources"_L1)))
        q.resources << QuoteResource::fromJson(r);
    return q;
}

// ---- estimates

QString ComboEstimate::toString() const
{
    return u"ComboEstimate("_s + QString::number(minutes) + u", "_s + QString::number(amount) + u", ["_s
           + parts.join(u", "_s) + u"])"_s;
}

ComboEstimate estimateCombo(qint64 serviceMinutes, qint64 servicePrice, const std::optional<StaffAdjust> &adjust,
                            const std::optional<ServiceVariant> &variant, const QList<Addon> &addons)
{
    // A variant replaces the service's minutes and price, and the staff adjustment is added on
    // top. Example: 30 minutes at 500 with an adjustment of −40 minutes and −600 clamps to 5
    // minutes at 0; an add-on of 15 minutes at 200 then makes 20 minutes at 200.
    qint64 minutes = variant ? variant->duration : serviceMinutes;
    qint64 price = variant ? variant->price : servicePrice;
    if (adjust) {
        minutes += adjust->minutes;
        price += adjust->price;
    }
    // Add-ons come after the clamp: a discount never eats into them.
    ComboEstimate out{std::max<qint64>(minutes, 5), std::max<qint64>(price, 0), {}};
    for (const Addon &a : addons) {
        out.minutes += a.duration;
        out.amount += a.price;
    }
    return out;
}

std::pair<ComboEstimate, ComboEstimate> estimateComboRange(const QList<Addon> &addons, qint64 serviceMinutes,
                                                           qint64 servicePrice, const QList<qint64> &resourceIds,
                                                           const std::function<QString(qint64)> &resourceName,
                                                           const StaffAdjustMap &adjust,
                                                           const QList<ServiceVariant> &variants)
{
    // Only active add-ons count, and only in the long estimate.
    QList<Addon> active;
    for (const Addon &a : addons) {
        if (a.active)
            active << a;
    }
    // Strictly better replaces, so a full tie keeps the earlier one.
    const auto shorter = [](qint64 m1, qint64 p1, qint64 m2, qint64 p2) { return m1 < m2 || (m1 == m2 && p1 < p2); };
    const auto longer = [](qint64 m1, qint64 p1, qint64 m2, qint64 p2) { return m1 > m2 || (m1 == m2 && p1 > p2); };

    // The shortest variant has the fewest minutes, with ties going to the lower price, and the
    // longest the reverse. With no variants both stay empty, and the service's own minutes and
    // price are used.
    std::optional<ServiceVariant> shortV, longV;
    for (const ServiceVariant &v : variants) {
        if (!shortV || shorter(v.duration, v.price, shortV->duration, shortV->price))
            shortV = v;
        if (!longV || longer(v.duration, v.price, longV->duration, longV->price))
            longV = v;
    }
    std::optional<std::pair<qint64, StaffAdjust>> shortR, longR;
    for (qint64 id : resourceIds) {
        // A resource without an entry counts as a zero adjustment, so it can still be picked as
        // shortest or longest.
        const StaffAdjust a = staffAdjustFor(adjust, id).value_or(StaffAdjust{});
        if (!shortR || shorter(a.minutes, a.price, shortR->second.minutes, shortR->second.price))
            shortR = std::pair(id, a);
        if (!longR || longer(a.minutes, a.price, longR->second.minutes, longR->second.price))
            longR = std::pair(id, a);
    }
    const auto make = [&](const std::optional<ServiceVariant> &v, const std::optional<std::pair<qint64, StaffAdjust>> &r,
                          const QList<Addon> &withAddons) {
        ComboEstimate e = estimateCombo(serviceMinutes, servicePrice,
                                        r ? std::optional<StaffAdjust>(r->second) : std::nullopt, v, withAddons);
        if (v)
            e.parts << v->name;
        // A resource is named in parts only when its adjustment is non-zero; without resourceName,
        // an empty name is listed.
        if (r && !r->second.isZero())
            e.parts << (resourceName ? resourceName(r->first) : QString());
        for (const Addon &a : withAddons)
            e.parts << a.name;
        return e;
    };
    // The short end takes no add-ons, while the long end takes every active one.
    return {make(shortV, shortR, {}), make(longV, longR, active)};
}

QString itemsSummary(const QList<BookingItem> &items)
{
    // Only the first variant item is named; add-on names follow after a full-width plus, joined by
    // 、. Example: a variant "Long" with add-ons "A" and "B" gives "Long ＋A、B".
    QStringList pieces;
    for (const BookingItem &i : items) {
        if (i.kind == "variant"_L1) {
            pieces << i.name;
            break;
        }
    }
    QStringList addons;
    for (const BookingItem &i : items) {
        if (i.kind == "addon"_L1)
            addons << i.name;
    }
    if (!addons.isEmpty())
        pieces << u"＋"_s + addons.join(u"、"_s);
    return pieces.join(u' ');
}

qint64 itemsMinutes(const QList<BookingItem> &items)
{
    // Sums every item whatever its kind; an empty list gives 0.
    qint64 sum = 0;
    for (const BookingItem &i : items)
        sum += i.minutes;
    return sum;
}

qint64 itemsUnitPrice(const QList<BookingItem> &items)
{
    // Sums the price of every item; the kind is not checked.
    qint64 sum = 0;
    for (const BookingItem &i : items)
        sum += i.price;
    return sum;
}

} // namespace models
