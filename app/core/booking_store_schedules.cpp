// BookingData: schedules, closures and the shop's booking settings.

#include "core/booking_store.h"
#include "core/booking_store_parts.h"

#include "core/worker_api.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::bookingstore;

namespace core {

// ---- schedules

QString BookingData::scheduleKey(ScheduleOwner type, qint64 id)
{
    // Joins the owner type's wire name, a colon and the id, so the same id under two owner types
    // gets separate cache entries.
    return wireOf(type) + u':' + QString::number(id);
}

void BookingData::storeSchedule(const QString &key, const QList<ScheduleItem> &items)
{
    // The cache is written even after dispose; only the schedule pulse is held back then.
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
    // The server is asked for the schedule of exactly one owner, given by type and id.
    options.query = {{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, QString::number(id)}};
    const QString key = scheduleKey(type, id);
    m_api->get(u"/v1/schedules"_s, options, this, [this, key, deliver](const ApiResult<QJsonObject> &r) {
        // A failed fetch leaves the cached entry for this key unchanged.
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
    // The whole list is sent, so the server's rows for this owner are replaced by the rows given
    // here.
    const QJsonObject body{{u"owner_type"_s, wireOf(type)}, {u"owner_id"_s, id}, {u"items"_s, rows}};
    const QString key = scheduleKey(type, id);
    m_api->put(u"/v1/schedules"_s, body, this, [this, key, items, deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<ScheduleItem> saved = items;
        // When the reply carries "items", those rows are cached in place of the rows that were
        // sent; otherwise the sent rows are cached as they are.
        if (r.value().contains("items"_L1)) {
            saved.clear();
            for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
                saved << ScheduleItem::fromJson(o);
        }
        storeSchedule(key, saved);
        // The general pulse fires as well, so views that follow it refetch after a schedule
        // change.
        firePulse();
        deliver(saved);
    });
}

std::optional<QList<ScheduleItem>> BookingData::cachedSchedule(ScheduleOwner type, qint64 id) const
{
    // nullopt means the owner was never fetched or its fetch failed, which differs from an empty
    // list that was fetched.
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
    // Without a cached schedule there is nothing to resolve, so the caller gets nullopt rather
    // than a closed day.
    return ScheduleDraft::fromItems(*rows).resolve(date);
}

void BookingData::loadAllSchedules(bool force, Finished finished)
{
    // While a load runs, a second call just finishes at once without fetching, even with force
    // set.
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
    // Services are fetched by service only when their resource mode is none; all other services
    // rely on their resources' schedules.
    for (const Service &s : m_services) {
        if (s.id && s.resourceMode == ResourceMode::none)
            owners.append({ScheduleOwner::service, *s.id});
    }
    QList<std::pair<ScheduleOwner, qint64>> wanted;
    for (const auto &owner : owners) {
        // Without force, only owners missing from the cache are fetched; with force, every owner
        // is fetched again.
        if (force || !m_scheduleCache.contains(scheduleKey(owner.first, owner.second)))
            wanted << owner;
    }
    // With nothing to fetch, finished runs at once and the loading flag is never set.
    if (wanted.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    m_loadingSchedules = true;
    // The joiner is built for one report per wanted owner; its callback clears the loading flag
    // and runs finished.
    auto joiner = std::make_shared<Joiner>(int(wanted.size()), [this, finished](const std::optional<ApiError> &) {
        m_loadingSchedules = false;
        if (finished)
            finished();
    });
    // A failed fetch leaves that owner uncached.
    for (const auto &owner : wanted)
        fetchSchedule(owner.first, owner.second, this, [joiner](const ApiResult<QList<ScheduleItem>> &) {
            // Each fetch reports without an error, whatever its outcome.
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
    // Both ends of the range are sent as dates; the result is not cached.
    options.query = {{u"from"_s, ymd(from)}, {u"to"_s, ymd(to)}};
    m_api->get(u"/v1/closures"_s, options, this, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return deliver(r.error());
        QList<Closure> out;
        for (const QJsonObject &o : asJsonList(r.value().value("items"_L1)))
            out << Closure::fromJson(o);
        // Stable, so closures on the same date keep the server's order.
        std::stable_sort(out.begin(), out.end(), [](const Closure &a, const Closure &b) { return a.date < b.date; });
        deliver(out);
    });
}

QJsonObject BookingData::addClosuresBody(const NewClosures &c)
{
    QJsonObject body;
    // A range goes out as date_from and date_to only when to is after from; if to equals or
    // precedes from, only from is sent as a single "date". For example, 3rd to 5th sends a range,
    // while 5th to 3rd sends just the 5th.
    if (c.to > c.from) {
        body.insert(u"date_from"_s, ymd(c.from));
        body.insert(u"date_to"_s, ymd(c.to));
    } else {
        body.insert(u"date"_s, ymd(c.from));
    }
    // Hours are sent only when both start and end are set; a lone start or end is dropped.
    if (c.start && c.end) {
        body.insert(u"start"_s, *c.start);
        body.insert(u"end"_s, *c.end);
    }
    // The key is always present and holds JSON null when no resource is chosen.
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
        // The pulse fires before the reply is read, so views refetch even if the reply carries no
        // closures.
        firePulse();
        const QJsonObject &reply = r.value();
        ClosureAddResult result;
        // The affected count is filled in only when the reply gives a number.
        if (reply.value("affected_bookings"_L1).isDouble())
            result.affectedBookings = _intOrNull(reply.value("affected_bookings"_L1));
        if (reply.value("items"_L1).isArray()) {
            for (const QJsonObject &o : asJsonList(reply.value("items"_L1)))
                result.items << Closure::fromJson(o);
        } else {
            // Besides an "items" array, the reply may carry a single object under "closure", or,
            // failing that, under "item".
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
    // A closure without an id fails right away with the not-found text, and no request is sent; a
    // missing api gives the same text.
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
        // On failure the store is left unchanged and only the error is delivered.
        const QJsonObject document = asJsonMap(r.value().value("settings"_L1));
        // A catalogue load sent before this write must not bring back the old values.
        ++m_metaGeneration;
        // The server's returned settings win; applyLocally only mirrors the patch when the reply
        // has no settings document.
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
    // The local fallback changes just the two offsets and leaves every other booking setting as it
    // was.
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
    // Only the three reminder keys go under "booking"; if one is missing from s.toJson(),
    // inserting the undefined value leaves it out of the patch, as QJsonObject does.
    for (const char *key : {"reminder_hours", "reminder_message", "auto_complete_hours"})
        booking.insert(QLatin1StringView(key), all.value(QLatin1StringView(key)));
    // The review section is sent whole next to the reminder keys, and the fallback replaces
    // m_review with it.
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
    // The field list is sent whole, so it replaces the server's form rather than merging with it.
    saveSettingsPatch({{u"booking_form"_s, QJsonObject{{u"fields"_s, list}}}},
                      [this, fields] { m_formFields = fields; }, context, std::move(done));
}

void BookingData::saveWebBooking(bool enabled, const QString &notice, QObject *context, Done<ApiNothing> done)
{
    // The switch and the notice are always sent together, so saving one also writes the value
    // given for the other.
    saveSettingsPatch({{u"booking"_s, QJsonObject{{u"web_enabled"_s, enabled}, {u"web_notice"_s, notice}}}},
                      [this, enabled, notice] {
                          m_webEnabled = enabled;
                          m_webNotice = notice;
                      },
                      context, std::move(done));
}

} // namespace core
