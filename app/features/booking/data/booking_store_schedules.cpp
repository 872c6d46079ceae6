// BookingData: schedules, closures and the shop's booking settings.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_store_parts.h"

#include "core/worker_api.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::bookingstore;

namespace core {

// ---- schedules

void BookingData::fetchSchedule(ScheduleOwner type, qint64 id, QObject *context, Done<QList<ScheduleItem>> done)
{
    // Each path below ends with one deliver call, carrying either an error or the fetched items.
    Delivery<QList<ScheduleItem>> deliver(context, std::move(done));
    // Without an API object the call fails at once with an OtherError and a fixed message, and no
    // request is sent.
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    WorkerApi::GetOptions options;
    options.query = {{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, QString::number(id)}};
    // The cache key is built before the request so the reply is stored under the same owner that
    // was asked for.
    const QString key = BookingCatalogue::scheduleKey(type, id);
    m_api->get(u"/v1/schedules"_s, options, this, [this, key, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<ScheduleItem> items;
        // Each object in the reply's items list becomes one ScheduleItem, in reply order.
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            items << ScheduleItem::fromJson(o);
        // The list replaces the cached schedule for this owner before the caller sees it;
        // loadAllSchedules relies on that cache to skip owners.
        m_catalogue->putSchedule(key, items);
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
    // The whole schedule of the owner is sent as one list of rows, with the owner kind in wire
    // form and the id as a number.
    const QJsonObject body{{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, id}, {u"items"_s, rows}};
    const QString key = BookingCatalogue::scheduleKey(type, id);
    // The schedules version at send time is kept and handed to settle only after the write
    // succeeds.
    const int since = m_catalogue->version(CatalogueKind::schedules);
    m_api->put(u"/v1/schedules"_s, body, this, [this, key, items, since, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<ScheduleItem> saved = items;
        // A reply holding an items key wins over the sent list, even when that list is empty; a
        // reply without the key counts the sent items as saved.
        if (r.value().contains("items"_L1)) {
            saved.clear();
            for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
                saved << ScheduleItem::fromJson(o);
        }
        m_catalogue->putSchedule(key, saved);
        m_catalogue->settle(CatalogueKind::schedules, since);
        // Free times follow the hours.
        m_catalogue->touch(CatalogueKind::bookings);
        deliver(saved);
    });
}

void BookingData::loadAllSchedules(bool force, Finished finished)
{
    // While a bulk load is running, another call starts nothing and runs finished at once, before
    // the running load has answered.
    if (m_loadingSchedules) {
        if (finished)
            finished();
        return;
    }
    QList<std::pair<ScheduleOwner, qint64>> owners;
    // Owners are every resource with an id, plus services with an id whose resourceMode is none;
    // services in any other mode are not fetched here.
    for (const Resource &r : resources()) {
        if (r.id)
            owners.append({ScheduleOwner::resource, *r.id});
    }
    for (const Service &s : services()) {
        if (s.id && s.resourceMode == ResourceMode::none)
            owners.append({ScheduleOwner::service, *s.id});
    }
    QList<std::pair<ScheduleOwner, qint64>> wanted;
    for (const auto &owner : owners) {
        // Without force, owners whose schedule is already cached are skipped.
        if (force || !m_catalogue->cachedSchedule(owner.first, owner.second))
            wanted << owner;
    }
    // With nothing to fetch, finished runs synchronously and the loading flag is never set.
    if (wanted.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    m_loadingSchedules = true;
    // The Joiner waits for one answer per wanted owner and ignores the failure it is given. For 3
    // owners with one failing fetch, finished runs after the third answer and the flag is cleared.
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
        // Closures are ordered by date; stable_sort keeps the server's order among closures on the
        // same date.
        std::stable_sort(out.begin(), out.end(), [](const Closure &a, const Closure &b) { return a.date < b.date; });
        deliver(out);
    });
}

QJsonObject BookingData::addClosuresBody(const NewClosures &c)
{
    QJsonObject body;
    // A span is sent only when to is later than from. When to equals or precedes from, only from
    // is sent as a single date.
    if (c.to > c.from) {
        body.insert(u"date_from"_s, ymd(c.from));
        body.insert(u"date_to"_s, ymd(c.to));
    } else {
        body.insert(u"date"_s, ymd(c.from));
    }
    // Times go out only as a pair; a start without an end, or an end without a start, is dropped.
    if (c.start && c.end) {
        body.insert(u"start"_s, *c.start);
        body.insert(u"end"_s, *c.end);
    }
    // resource_id is always in the body, as an explicit JSON null when no resource is set.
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
        m_catalogue->touch(CatalogueKind::closures);
        const QJsonObject &reply = r.value();
        ClosureAddResult result;
        // affected_bookings is read only when the reply holds a number there; otherwise it is left
        // as default.
        if (reply.value("affected_bookings"_L1).isDouble())
            result.affectedBookings = _intOrNull(reply.value("affected_bookings"_L1));
        // An items array wins. Otherwise the single record is read from closure, or from item when
        // closure is absent or null. If neither holds an object, success is still delivered with
        // no items.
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
    // A missing API object and a closure without an id give the same message, and no request is
    // sent.
    if (!m_api || !c.id)
        return deliver(OtherError{u"找不到這筆公休"_s});
    m_api->del(idPath(u"/v1/closures"_s, *c.id), this, [this, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        m_catalogue->touch(CatalogueKind::closures);
        deliver(ApiNothing{});
    });
}

// ---- settings

void BookingData::saveSettingsPatch(const QJsonObject &patch, std::function<void()> applyLocally, QObject *context,
                                    Done<ApiNothing> done)
{
    // Adapts a callback that takes no arguments to the form saveSettings wants; the held settings
    // are not passed to it.
    saveSettings(patch, [applyLocally](CatalogueSettings &) {
        if (applyLocally)
            applyLocally();
    }, context, std::move(done));
}

void BookingData::saveSettings(const QJsonObject &patch, std::function<void(CatalogueSettings &)> applyLocally,
                               QObject *context, Done<ApiNothing> done)
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api)
        return deliver(OtherError{u"雲端客服連線已關閉"_s});
    // The settings version at send time is handed to settle after success.
    const int since = m_catalogue->version(CatalogueKind::settings);
    m_api->put(u"/v1/settings"_s, patch, this, [this, applyLocally, since, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        const QJsonObject document = asJsonMap(r.value().value("settings"_L1));
        // A catalogue load sent before this write must not bring back the old values.
        ++m_metaGeneration;
        // When the reply carries a settings object it is applied as the new state; only when that
        // is empty does the caller's local edit run instead.
        m_catalogue->editSettings([&](CatalogueSettings &settings) {
            if (!document.isEmpty())
                applySettings(document, settings);
            else if (applyLocally)
                applyLocally(settings);
        });
        // Listeners are notified after the edit, and before settle and the caller's delivery.
        notify();
        m_catalogue->settle(CatalogueKind::settings, since);
        deliver(ApiNothing{});
    });
}

void BookingData::saveBookingOffsets(qint64 openOffset, qint64 closeOffset, QObject *context, Done<ApiNothing> done)
{
    // The offsets are wrapped in a booking section, so the patch holds only these two booking
    // keys.
    const QJsonObject booking{{u"open_offset_min"_s, openOffset}, {u"close_offset_min"_s, closeOffset}};
    saveSettings({{u"booking"_s, booking}},
                 [openOffset, closeOffset](CatalogueSettings &s) {
                     s.booking.openOffsetMin = openOffset;
                     s.booking.closeOffsetMin = closeOffset;
                 },
                 context, std::move(done));
}

void BookingData::saveOnlineBooking(bool enabled, QObject *context, Done<ApiNothing> done)
{
    saveSettings({{u"booking"_s, QJsonObject{{u"enabled"_s, enabled}}}},
                 [enabled](CatalogueSettings &s) { s.booking.enabled = enabled; }, context, std::move(done));
}

void BookingData::saveBookingSettings(const BookingSettings &s, QObject *context, Done<ApiNothing> done)
{
    QJsonObject booking = s.toJson();
    // The switch, the hours section and the reminders write these.
    for (const char *key : {"enabled", "open_offset_min", "close_offset_min", "reminder_hours", "reminder_message",
                            "auto_complete_hours"})
        booking.remove(QLatin1StringView(key));
    saveSettings({{u"booking"_s, booking}},
                 [s](CatalogueSettings &held) {
                     // The local fallback takes every field from s but keeps the held values of
                     // the six fields stripped from the patch, so the cached copy matches what was
                     // sent.
                     BookingSettings local = s;
                     local.enabled = held.booking.enabled;
                     local.openOffsetMin = held.booking.openOffsetMin;
                     local.closeOffsetMin = held.booking.closeOffsetMin;
                     local.reminderHours = held.booking.reminderHours;
                     local.reminderMessage = held.booking.reminderMessage;
                     local.autoCompleteHours = held.booking.autoCompleteHours;
                     held.booking = local;
                 },
                 context, std::move(done));
}

void BookingData::saveReminders(const BookingSettings &s, const ReviewSettings &review, QObject *context,
                                Done<ApiNothing> done)
{
    const QJsonObject all = s.toJson();
    QJsonObject booking;
    // Only the three reminder keys are copied from the full booking JSON, while the review section
    // is sent whole.
    for (const char *key : {"reminder_hours", "reminder_message", "auto_complete_hours"})
        booking.insert(QLatin1StringView(key), all.value(QLatin1StringView(key)));
    saveSettings({{u"booking"_s, booking}, {u"review"_s, review.toJson()}},
                 [s, review](CatalogueSettings &held) {
                     held.booking.reminderHours = s.reminderHours;
                     held.booking.reminderMessage = s.reminderMessage;
                     held.booking.autoCompleteHours = s.autoCompleteHours;
                     held.review = review;
                 },
                 context, std::move(done));
}

void BookingData::saveFormFields(const QList<BookingFormField> &fields, QObject *context, Done<ApiNothing> done)
{
    QJsonArray list;
    for (const BookingFormField &f : fields)
        list.append(f.toJson());
    // The field list is sent whole under booking_form.fields, and the held list is replaced whole
    // on the local path.
    saveSettings({{u"booking_form"_s, QJsonObject{{u"fields"_s, list}}}},
                 [fields](CatalogueSettings &held) { held.formFields = fields; }, context, std::move(done));
}

void BookingData::saveWebBooking(bool enabled, const QString &notice, QObject *context, Done<ApiNothing> done)
{
    // Both values travel in the booking section of the patch but are held locally in webEnabled
    // and webNotice.
    saveSettings({{u"booking"_s, QJsonObject{{u"web_enabled"_s, enabled}, {u"web_notice"_s, notice}}}},
                 [enabled, notice](CatalogueSettings &held) {
                     held.webEnabled = enabled;
                     held.webNotice = notice;
                 },
                 context, std::move(done));
}

} // namespace core
