// Services, resources and the booking and review settings (declared in booking_models.h).

#include "features/booking/data/booking_models.h"

#include "features/booking/data/booking_json_write.h"
#include "models/booking_json.h"
#include "models/json_read.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace models {

using write::intArray;
using write::orNull;

// ---- service

Service Service::fromJson(const QJsonObject &o)
{
    // Missing keys take defaults: a duration of 60 and a slot interval of 30, and active is true.
    Service s;
    s.id = _intOrNull(o.value("id"_L1));
    s.name = _str(o.value("name"_L1));
    s.description = _str(o.value("description"_L1));
    s.imageUrl = _str(o.value("image_url"_L1));
    s.durationMin = _int(o.value("duration_min"_L1), 60);
    s.bufferBefore = _int(o.value("buffer_before"_L1));
    s.bufferAfter = _int(o.value("buffer_after"_L1));
    s.price = _int(o.value("price"_L1));
    s.priceNote = _str(o.value("price_note"_L1));
    s.slotIntervalMin = _int(o.value("slot_interval_min"_L1), 30);
    s.resourceMode = parseResourceMode(o.value("resource_mode"_L1));
    s.resourceIds = _intList(o.value("resource_ids"_L1));
    // Capacity and max quantity are clamped up to at least 1; for example, 0 or -3 reads as 1.
    s.capacity = std::max<qint64>(1, _int(o.value("capacity"_L1), 1));
    s.maxQuantity = std::max<qint64>(1, _int(o.value("max_quantity"_L1), 1));
    s.windowFrom = _strOrNull(o.value("window_from"_L1));
    s.windowTo = _strOrNull(o.value("window_to"_L1));
    s.minNoticeMinutes = _intOrNull(o.value("min_notice_minutes"_L1));
    s.maxDaysAhead = _intOrNull(o.value("max_days_ahead"_L1));
    s.approval = parseApprovalMode(o.value("approval"_L1));
    s.askPhone = _boolOrNull(o.value("ask_phone"_L1));
    s.askNote = _bool(o.value("ask_note"_L1));
    s.active = _bool(o.value("active"_L1), true);
    s.sort = _int(o.value("sort"_L1));
    s.formFieldKeys = _strListOrNull(o.value("form_field_keys"_L1));
    s.variants = ServiceVariant::listFrom(o.value("variants"_L1));
    s.addonIds = _intList(o.value("addon_ids"_L1));
    s.staffAdjust = staffAdjustMapFrom(o.value("staff_adjust"_L1));
    // Records whether any of the three extra fields was sent. toJson writes them back only then,
    // so a record read without them is written without them.
    s.carriesExtras = o.contains("variants"_L1) || o.contains("addon_ids"_L1) || o.contains("staff_adjust"_L1);
    return s;
}

QJsonObject Service::toJson() const
{
    // With no resource mode, the resource ids are written as an empty array and the staff prices
    // as an empty object, whatever is held.
    const bool usesResources = resourceMode != ResourceMode::none;
    QJsonObject o{{u"name"_s, name},
                  {u"description"_s, description},
                  {u"image_url"_s, imageUrl},
                  {u"duration_min"_s, durationMin},
                  {u"buffer_before"_s, bufferBefore},
                  {u"buffer_after"_s, bufferAfter},
                  {u"price"_s, price},
                  {u"price_note"_s, priceNote},
                  {u"slot_interval_min"_s, slotIntervalMin},
                  {u"resource_mode"_s, wireOf(resourceMode)},
                  {u"resource_ids"_s, usesResources ? intArray(resourceIds) : QJsonArray()},
                  {u"capacity"_s, capacity},
                  {u"max_quantity"_s, maxQuantity},
                  {u"window_from"_s, orNull(windowFrom)},
                  {u"window_to"_s, orNull(windowTo)},
                  {u"min_notice_minutes"_s, orNull(minNoticeMinutes)},
                  {u"max_days_ahead"_s, orNull(maxDaysAhead)},
                  {u"approval"_s, wireOf(approval)},
                  {u"ask_phone"_s, orNull(askPhone)},
                  {u"ask_note"_s, askNote},
                  {u"active"_s, active},
                  {u"sort"_s, sort},
                  {u"form_field_keys"_s,
                   formFieldKeys ? QJsonValue(QJsonArray::fromStringList(*formFieldKeys)) : QJsonValue(QJsonValue::Null)}};
    if (carriesExtras) {
        QJsonArray list;
        for (const ServiceVariant &v : variants)
            list.append(v.toJson());
        o.insert(u"variants"_s, list);
        o.insert(u"addon_ids"_s, intArray(addonIds));
        o.insert(u"staff_adjust"_s, staffAdjustMapToJson(usesResources ? staffAdjust : StaffAdjustMap{}));
    }
    return o;
}

namespace {

// Staff prices as toJson writes them: by id, the zero ones left out; of an
// id given twice, the last non-zero one.
QMap<qint64, StaffAdjust> writtenAdjust(const StaffAdjustMap &map)
{
    QMap<qint64, StaffAdjust> out;
    // Inserting into a QMap keeps the later value for a repeated id. Example: [(3, +100), (3, 0),
    // (5, 0)] gives {3: +100}.
    for (const auto &[id, adjust] : map)
        if (!adjust.isZero())
            out.insert(id, adjust);
    return out;
}

} // namespace

// Compares what toJson would write rather than every field, and the id is never compared. Resource
// ids count only when resources are used. Variants, add-ons and staff prices count only with
// carriesExtras, and staff prices are compared as written, so zero entries and order do not
// matter.
bool Service::sameBody(const Service &o) const
{
    const auto plain = [](const Service &s) {
        return std::tie(s.name, s.description, s.imageUrl, s.durationMin, s.bufferBefore, s.bufferAfter, s.price,
                        s.priceNote, s.slotIntervalMin, s.resourceMode, s.capacity, s.maxQuantity, s.windowFrom,
                        s.windowTo, s.minNoticeMinutes, s.maxDaysAhead, s.approval, s.askPhone, s.askNote, s.active,
                        s.sort, s.formFieldKeys, s.carriesExtras);
    };
    if (plain(*this) != plain(o))
        return false;
    const bool usesResources = resourceMode != ResourceMode::none;
    if (usesResources && resourceIds != o.resourceIds)
        return false;
    if (!carriesExtras)
        return true;
    return variants == o.variants && addonIds == o.addonIds
           && (!usesResources || writtenAdjust(staffAdjust) == writtenAdjust(o.staffAdjust));
}

Service Service::copyWith(std::optional<bool> activeArg, std::optional<qint64> sortArg) const
{
    // Goes through JSON so fromJson's defaults and clamps apply to the copy. The id and the full
    // resourceIds are put back because toJson leaves the id out and empties resource ids when no
    // resource mode is set; staff prices stay as toJson wrote them.
    QJsonObject o = toJson();
    o.insert(u"id"_s, orNull(id));
    o.insert(u"resource_ids"_s, intArray(resourceIds));
    if (sortArg)
        o.insert(u"sort"_s, *sortArg);
    if (activeArg)
        o.insert(u"active"_s, *activeArg);
    return fromJson(o);
}

Service Service::copyWithExtras(const QList<ServiceVariant> &variantsArg, const QList<qint64> &addonIdsArg,
                                const StaffAdjustMap &staffAdjustArg, bool carriesExtrasArg) const
{
    // Unlike copyWith, this copies the struct directly, so nothing is clamped or filtered.
    Service s = *this;
    s.variants = variantsArg;
    s.addonIds = addonIdsArg;
    s.staffAdjust = staffAdjustArg;
    s.carriesExtras = carriesExtrasArg;
    return s;
}

std::pair<qint64, qint64> Service::priceRange() const
{
    // With no variants, the service's own price is both ends; otherwise only variant prices count.
    // Example: variants at 800 and 1200 give (800, 1200) whatever price holds.
    if (variants.isEmpty())
        return {price, price};
    qint64 lo = variants.first().price, hi = lo;
    for (const ServiceVariant &v : variants) {
        lo = std::min(lo, v.price);
        hi = std::max(hi, v.price);
    }
    return {lo, hi};
}

std::pair<qint64, qint64> Service::durationRange() const
{
    // Same rule for duration: variant durations replace durationMin whenever any variant exists.
    if (variants.isEmpty())
        return {durationMin, durationMin};
    qint64 lo = variants.first().duration, hi = lo;
    for (const ServiceVariant &v : variants) {
        lo = std::min(lo, v.duration);
        hi = std::max(hi, v.duration);
    }
    return {lo, hi};
}

QList<BookingFormField> Service::formFieldsOf(const QList<BookingFormField> &form) const
{
    // No key list means every form field applies, while an empty list means none; kept fields
    // follow the form's order.
    if (!formFieldKeys)
        return form;
    QList<BookingFormField> out;
    for (const BookingFormField &f : form) {
        if (formFieldKeys->contains(f.key))
            out << f;
    }
    return out;
}

// ---- resource

Resource Resource::fromJson(const QJsonObject &o)
{
    Resource r;
    r.id = _intOrNull(o.value("id"_L1));
    r.name = _str(o.value("name"_L1));
    r.type = parseResourceType(o.value("type"_L1));
    r.description = _str(o.value("description"_L1));
    // Capacity is clamped to at least 1 and active defaults to true, as for services.
    r.capacity = std::max<qint64>(1, _int(o.value("capacity"_L1), 1));
    r.color = _str(o.value("color"_L1));
    r.active = _bool(o.value("active"_L1), true);
    r.sort = _int(o.value("sort"_L1));
    r.lineUserIds = _str(o.value("line_user_ids"_L1));
    r.staffMemberId = _intOrNull(o.value("staff_member_id"_L1));
    r.staffName = _str(o.value("staff_name"_L1));
    r.staffLineName = _str(o.value("staff_line_name"_L1));
    // Set when the key staff_member_id is present, even as null; toJson writes that key back only
    // then.
    r.staffFields = o.contains("staff_member_id"_L1);
    return r;
}

QJsonObject Resource::toJson() const
{
    QJsonObject o{{u"name"_s, name},      {u"type"_s, wireOf(type)}, {u"description"_s, description},
                  {u"capacity"_s, capacity}, {u"color"_s, color},     {u"active"_s, active},
                  {u"sort"_s, sort},      {u"line_user_ids"_s, lineUserIds}};
    if (staffFields)
        o.insert(u"staff_member_id"_s, type == ResourceType::staff ? orNull(staffMemberId)
                                                                   : QJsonValue(QJsonValue::Null));
    return o;
}

Resource Resource::copyWith(const Changes &c) const
{
    Resource r = *this;
    // Each change that is set replaces its field; unset changes keep the current value.
    if (c.name) r.name = *c.name;
    if (c.type) r.type = *c.type;
    if (c.description) r.description = *c.description;
    if (c.capacity) r.capacity = *c.capacity;
    if (c.color) r.color = *c.color;
    if (c.active) r.active = *c.active;
    if (c.sort) r.sort = *c.sort;
    if (c.lineUserIds) r.lineUserIds = *c.lineUserIds;
    // Assigned only when the change is set, so this can set the id but not clear it; clearing goes
    // through clearStaff.
    if (c.staffMemberId) r.staffMemberId = c.staffMemberId;
    if (c.staffName) r.staffName = *c.staffName;
    if (c.staffFields) r.staffFields = *c.staffFields;
    // Runs after the other changes, so it wins over a staffMemberId or staffName given in the same
    // Changes.
    if (c.clearStaff) {
        r.staffMemberId.reset();
        r.staffName.clear();
        r.staffLineName.clear();
    }
    return r;
}

std::optional<QColor> Resource::colorValue() const
{
    // Only the exact form # followed by six hex digits, in either case, is accepted; a three-digit
    // form or a colour name gives nullopt.
    static const QRegularExpression hex(u"^#([0-9a-fA-F]{6})$"_s);
    const auto m = hex.match(color);
    if (!m.hasMatch())
        return std::nullopt;
    const uint rgb = m.captured(1).toUInt(nullptr, 16);
    // Alpha is forced to opaque. Example: "#ff8000" gives rgb 0xff8000 and the colour 0xffff8000.
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// ---- settings

BookingSettings BookingSettings::fromJson(const QJsonObject &o)
{
    BookingSettings s;
    // Missing keys take defaults: enabled, a 5-minute hold, 60 minutes' notice, 30 days ahead,
    // 24-hour pending expiry and a 2-hour cancel deadline.
    s.enabled = _bool(o.value("enabled"_L1), true);
    s.autoConfirm = _bool(o.value("auto_confirm"_L1), false);
    s.holdMinutes = _int(o.value("hold_minutes"_L1), 5);
    s.minNoticeMinutes = _int(o.value("min_notice_minutes"_L1), 60);
    s.maxDaysAhead = _int(o.value("max_days_ahead"_L1), 30);
    s.pendingExpireHours = _int(o.value("pending_expire_hours"_L1), 24);
    // reminderHours keeps the struct's own default unless the key is present.
    if (o.contains("reminder_hours"_L1))
        s.reminderHours = _intList(o.value("reminder_hours"_L1));
    s.cancelDeadlineHours = _int(o.value("cancel_deadline_hours"_L1), 2);
    s.askPhone = _bool(o.value("ask_phone"_L1), true);
    s.allowCustomerReschedule = _bool(o.value("allow_customer_reschedule"_L1), true);
    s.openOffsetMin = _int(o.value("open_offset_min"_L1));
    s.closeOffsetMin = _int(o.value("close_offset_min"_L1));
    // Only a string value replaces the message; a missing or non-string value keeps the default.
    if (const QJsonValue m = o.value("reminder_message"_L1); m.isString())
        s.reminderMessage = m.toString();
    s.autoCompleteHours = _int(o.value("auto_complete_hours"_L1));
    s.noShowLimit = _int(o.value("no_show_limit"_L1));
    // Only the exact string "deny" reads as deny; anything else, including a missing key, reads as
    // "manual".
    s.blockedMode = o.value("blocked_mode"_L1) == QJsonValue(u"deny"_s) ? u"deny"_s : u"manual"_s;
    return s;
}

QJsonObject BookingSettings::toJson() const
{
    return {{u"enabled"_s, enabled},
            {u"auto_confirm"_s, autoConfirm},
            {u"hold_minutes"_s, holdMinutes},
            {u"min_notice_minutes"_s, minNoticeMinutes},
            {u"max_days_ahead"_s, maxDaysAhead},
            {u"pending_expire_hours"_s, pendingExpireHours},
            {u"reminder_hours"_s, intArray(reminderHours)},
            {u"cancel_deadline_hours"_s, cancelDeadlineHours},
            {u"ask_phone"_s, askPhone},
            {u"allow_customer_reschedule"_s, allowCustomerReschedule},
            {u"open_offset_min"_s, openOffsetMin},
            {u"close_offset_min"_s, closeOffsetMin},
            {u"reminder_message"_s, reminderMessage},
            {u"auto_complete_hours"_s, autoCompleteHours},
            {u"no_show_limit"_s, noShowLimit},
            {u"blocked_mode"_s, blockedMode}};
}

// Hashes the same sixteen fields toJson writes, in the same order.
size_t qHash(const BookingSettings &s, size_t seed)
{
    return qHashMulti(seed, s.enabled, s.autoConfirm, s.holdMinutes, s.minNoticeMinutes, s.maxDaysAhead,
                      s.pendingExpireHours, s.reminderHours, s.cancelDeadlineHours, s.askPhone,
                      s.allowCustomerReschedule, s.openOffsetMin, s.closeOffsetMin, s.reminderMessage,
                      s.autoCompleteHours, s.noShowLimit, s.blockedMode);
}

ReviewSettings ReviewSettings::fromJson(const QJsonObject &o)
{
    ReviewSettings r;
    // Off by default, with a 2-hour delay; as with the reminder message, message is replaced only
    // by a string.
    r.enabled = _bool(o.value("enabled"_L1), false);
    r.url = _str(o.value("url"_L1));
    r.delayHours = _int(o.value("delay_hours"_L1), 2);
    if (const QJsonValue m = o.value("message"_L1); m.isString())
        r.message = m.toString();
    r.onlyFirstVisit = _bool(o.value("only_first_visit"_L1), false);
    return r;
}

QJsonObject ReviewSettings::toJson() const
{
    return {{u"enabled"_s, enabled},
            {u"url"_s, url},
            {u"delay_hours"_s, delayHours},
            {u"message"_s, message},
            {u"only_first_visit"_s, onlyFirstVisit}};
}

// Hashes all five fields toJson writes.
size_t qHash(const ReviewSettings &s, size_t seed)
{
    return qHashMulti(seed, s.enabled, s.url, s.delayHours, s.message, s.onlyFirstVisit);
}

} // namespace models
