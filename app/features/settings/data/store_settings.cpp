/*
 * Reads and writes the shop's settings document tolerantly. The loose readers turn any JSON value
 * into text, a flag or an object, with a fallback instead of an error. StoreSettings parses three
 * groups and keeps the whole document in `raw`, so toJson writes every other group back with the
 * owned groups laid over it. The supports* checks look only at `raw`, so they tell what the
 * Worker's document holds rather than the defaults the parsed groups always carry.
 */
#include "features/settings/data/store_settings.h"

#include "features/booking/data/booking_line_ids.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace settings {

namespace loose {

// Any value becomes text: null or missing gives "", true gives "true", and an array [1,2] gives
// its compact JSON "[1,2]".
QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    // Reached only for a type outside the switch.
    return {};
}

// A number counts as true when non-zero (0 false, 2 true). A string counts only as "1" or any case
// of "true", so "TRUE" is true and "yes" or "0" false. Null, arrays and objects give `fallback`.
bool flag(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString s = value.toString();
        return s == "1"_L1 || s.compare("true"_L1, Qt::CaseInsensitive) == 0;
    }
    return fallback;
}

QJsonObject object(const QJsonValue &value)
{
    // A non-object gives an empty object, so each group reader falls back to its defaults.
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace loose

// Each change left unset keeps the current flag.
ShopVisibility ShopVisibility::copyWith(const Changes &c) const
{
    ShopVisibility v = *this;
    v.name = c.name.value_or(v.name);
    v.phone = c.phone.value_or(v.phone);
    v.address = c.address.value_or(v.address);
    v.mapUrl = c.mapUrl.value_or(v.mapUrl);
    v.hours = c.hours.value_or(v.hours);
    return v;
}

// A missing or unreadable flag reads as true, so a document without "visible" lets the Worker use
// every piece.
ShopVisibility ShopVisibility::fromJson(const QJsonObject &o)
{
    ShopVisibility v;
    v.name = loose::flag(o.value("name"_L1), true);
    v.phone = loose::flag(o.value("phone"_L1), true);
    v.address = loose::flag(o.value("address"_L1), true);
    v.mapUrl = loose::flag(o.value("map_url"_L1), true);
    v.hours = loose::flag(o.value("hours"_L1), true);
    return v;
}

QJsonObject ShopVisibility::toJson() const
{
    return {{u"name"_s, name}, {u"phone"_s, phone}, {u"address"_s, address}, {u"map_url"_s, mapUrl},
            {u"hours"_s, hours}};
}

// Hashes the same five flags that the defaulted == compares, so equal values hash alike.
size_t qHash(const ShopVisibility &v, size_t seed)
{
    return qHashMulti(seed, v.name, v.phone, v.address, v.mapUrl, v.hours);
}

ShopInfo ShopInfo::fromJson(const QJsonObject &o)
{
    ShopInfo s;
    s.name = loose::text(o.value("name"_L1));
    s.phone = loose::text(o.value("phone"_L1));
    s.address = loose::text(o.value("address"_L1));
    s.mapUrl = loose::text(o.value("map_url"_L1));
    s.visible = ShopVisibility::fromJson(loose::object(o.value("visible"_L1)));
    return s;
}

QJsonObject ShopInfo::toJson() const
{
    return {{u"name"_s, name}, {u"phone"_s, phone}, {u"address"_s, address}, {u"map_url"_s, mapUrl},
            {u"visible"_s, visible.toJson()}};
}

AutoReplySettings AutoReplySettings::fromJson(const QJsonObject &o)
{
    AutoReplySettings a;
    // A missing "enabled" reads as on.
    a.enabled = loose::flag(o.value("enabled"_L1), true);
    a.greeting = loose::text(o.value("greeting"_L1));
    a.handoffMessage = loose::text(o.value("handoff_message"_L1));
    a.fallbackMessage = loose::text(o.value("fallback_message"_L1));
    const QJsonValue keywords = o.value("skip_keywords"_L1);
    // Only an array sets the list; a missing or non-array value leaves it unset, and toJson then
    // omits the key. A non-string element goes through text, so 5 becomes "5".
    if (keywords.isArray()) {
        QStringList list;
        for (const QJsonValue &k : keywords.toArray())
            list.append(loose::text(k));
        a.skipKeywords = list;
    }
    return a;
}

QJsonObject AutoReplySettings::toJson() const
{
    QJsonObject o{{u"enabled"_s, enabled},
                  {u"greeting"_s, greeting},
                  {u"handoff_message"_s, handoffMessage},
                  {u"fallback_message"_s, fallbackMessage}};
    if (skipKeywords)
        o.insert(u"skip_keywords"_s, QJsonArray::fromStringList(*skipKeywords));
    return o;
}

NotifySettings NotifySettings::fromJson(const QJsonObject &o)
{
    NotifySettings n;
    n.handoffUserIds = loose::text(o.value("handoff_user_ids"_L1));
    n.bookingUserIds = loose::text(o.value("booking_user_ids"_L1));
    n.notifyResource = loose::flag(o.value("notify_resource"_L1), true);
    n.aiAlert = loose::flag(o.value("ai_alert"_L1), true);
    return n;
}

QJsonObject NotifySettings::toJson() const
{
    // The lists are kept as typed and normalised only when written.
    return {{u"handoff_user_ids"_s, booking::LineUserIds::normalize(handoffUserIds)},
            {u"booking_user_ids"_s, booking::LineUserIds::normalize(bookingUserIds)},
            {u"notify_resource"_s, notifyResource},
            {u"ai_alert"_s, aiAlert}};
}

StoreSettings StoreSettings::fromJson(const QJsonObject &document)
{
    StoreSettings s;
    s.shop = ShopInfo::fromJson(loose::object(document.value("shop"_L1)));
    s.autoReply = AutoReplySettings::fromJson(loose::object(document.value("auto_reply"_L1)));
    s.notify = NotifySettings::fromJson(loose::object(document.value("notify"_L1)));
    // "business_hours" is dropped from `raw`, so toJson never writes it back.
    s.raw = document;
    s.raw.remove("business_hours"_L1);
    return s;
}

QJsonObject StoreSettings::toJson() const
{
    // `raw` comes first, so the three owned groups overwrite whatever it held for them.
    QJsonObject out = raw;
    out.insert(u"shop"_s, shop.toJson());
    out.insert(u"auto_reply"_s, autoReply.toJson());
    out.insert(u"notify"_s, notify.toJson());
    return out;
}

// Compares the groups by their compact JSON text. When only the notify lists differ, the result is
// {"notify": this value's notify group}. Groups of `raw` outside these three are never compared.
QJsonObject StoreSettings::diff(const StoreSettings &other) const
{
    const QJsonObject mine = toJson();
    const QJsonObject theirs = other.toJson();
    QJsonObject out;
    for (const QLatin1StringView key : {"shop"_L1, "auto_reply"_L1, "notify"_L1}) {
        const QJsonObject a = mine.value(key).toObject();
        const QJsonObject b = theirs.value(key).toObject();
        if (QJsonDocument(a).toJson(QJsonDocument::Compact) != QJsonDocument(b).toJson(QJsonDocument::Compact))
            out.insert(key, a);
    }
    return out;
}

bool StoreSettings::supportsNotify() const
{
    // Checked on `raw`, because the parsed `notify` always exists with defaults.
    return raw.contains("notify"_L1);
}

bool StoreSettings::supportsAiAlert() const
{
    const QJsonValue n = raw.value("notify"_L1);
    return n.isObject() && n.toObject().contains("ai_alert"_L1);
}

bool StoreSettings::supportsVisibility() const
{
    const QJsonValue s = raw.value("shop"_L1);
    return s.isObject() && s.toObject().value("visible"_L1).isObject();
}

bool StoreSettings::supportsShopHours() const
{
    // Hours visibility needs a "visible" object that itself has an "hours" key.
    return supportsVisibility()
           && raw.value("shop"_L1).toObject().value("visible"_L1).toObject().contains("hours"_L1);
}

bool StoreSettings::supportsAutoClose() const
{
    return raw.value("inbox"_L1).isObject();
}

// A non-number, such as the string "24", gives 12, and so does a number past ±1e6, such as 1e7.
// Otherwise the fraction is cut off: 36.9 gives 36 and -2.5 gives -2. The range check keeps the
// int conversion in range.
int StoreSettings::autoCloseHours() const
{
    const QJsonValue v = raw.value("inbox"_L1).toObject().value("auto_close_hours"_L1);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return kDefaultAutoCloseHours;
    const double whole = std::trunc(v.toDouble());
    if (whole > 1e6 || whole < -1e6)
        return kDefaultAutoCloseHours;
    return int(whole);
}

HoursPreview HoursPreview::fromJson(const QJsonObject &reply)
{
    // A reply without "configured" reads as not configured.
    return {loose::flag(reply.value("configured"_L1), false), loose::text(reply.value("text"_L1))};
}

QStringList HoursPreview::lines() const
{
    QStringList out;
    // " Mon 9-18 \n\n Tue " gives ["Mon 9-18", "Tue"].
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

} // namespace settings
