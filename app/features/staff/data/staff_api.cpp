/*
 * Reads, writes and requests the shop's staff roster and each member's performance figures, and
 * provides the helpers the staff screens use. Lenient readers in the anonymous namespace turn
 * loosely typed JSON into StaffMember and the performance records: strings or numbers as flags,
 * and arrays sent either as arrays or as JSON text. Each toJson writes every field back, and
 * operator== and qHash both work on that form. StaffApi holds a guarded WorkerApi pointer; each
 * call checks it, sends one request under "/v1/staff-members", and passes the parsed result or the
 * error to a Delivery built from the caller's context and callback. The remaining functions build
 * date ranges, format minutes, gate the feature on the Worker version and permissions, and turn
 * API errors into user text.
 */
#include "features/staff/data/staff_api.h"

#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "models/booking_json.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// The roster's lenient readers (a missing key reads as null).
qint64 readInt(const QJsonValue &v, qint64 fallback = 0)
{
    // The fallback is handed to models::_int unchanged; StaffBookingRow passes 1 for quantity, and
    // every other caller relies on the default of 0.
    return models::_int(v, fallback);
}

std::optional<qint64> readOptInt(const QJsonValue &v)
{
    // A blank or whitespace-only string reads as no value before models::_intOrNull sees it, so a
    // string holding only spaces in "resource_id" gives nullopt.
    if (v.isString() && v.toString().trimmed().isEmpty())
        return std::nullopt;
    return models::_intOrNull(v);
}

QString readText(const QJsonValue &v)
{
    // Every text field of the roster records goes through this one reader, so a change in how
    // models::_str treats non-strings affects all of them.
    return models::_str(v);
}

bool readFlag(const QJsonValue &v, bool fallback)
{
    // Booleans are taken as they are and numbers count as true when nonzero. A string is true only
    // for "1" or "true" in any letter case, so "yes" and "0" both read false. Null, missing,
    // arrays and objects fall back to the given default.
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString())
        return v.toString() == "1"_L1 || v.toString().compare("true"_L1, Qt::CaseInsensitive) == 0;
    return fallback;
}

QList<QJsonObject> readObjects(const QJsonValue &v)
{
    // Accepts a list sent as a JSON array or as a string holding a JSON array. A string that does
    // not start with '[' after trimming, fails to parse, or parses to a non-array gives an empty
    // list rather than an error.
    if (v.isString()) {
        const QString t = v.toString().trimmed();
        if (!t.startsWith(u'['))
            return {};
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isArray())
            return {};
        return models::asJsonList(doc.array());
    }
    return models::asJsonList(v);
}

QJsonObject readObject(const QJsonValue &v)
{
    // Anything that is not an object, including a missing key, becomes an empty object, so
    // StaffTotals::fromJson then reads every counter from an absent key.
    return v.isObject() ? v.toObject() : QJsonObject();
}

QJsonValue optJson(const std::optional<qint64> &v)
{
    // An empty optional is written as JSON null, so toJson always emits the key. Equality through
    // toJson therefore still tells nullopt apart from 0.
    return v ? QJsonValue(*v) : QJsonValue();
}

std::optional<StaffMember> memberOfReply(const QJsonObject &reply)
{
    // The member is looked up under "item" first and then under "staff_member". Without either
    // object the result is nullopt, and create and update then fall back to the roster or to the
    // local edit.
    if (reply.value("item"_L1).isObject())
        return StaffMember::fromJson(reply.value("item"_L1).toObject());
    if (reply.value("staff_member"_L1).isObject())
        return StaffMember::fromJson(reply.value("staff_member"_L1).toObject());
    return std::nullopt;
}

OtherError closedClient()
{
    // The error every StaffApi call delivers when its WorkerApi has already been destroyed.
    return OtherError{u"雲端客服連線已關閉"_s};
}

} // namespace

// ---- StaffMember

StaffMember StaffMember::fromJson(const QJsonObject &o)
{
    // Missing flags take the struct's defaults: active and notifyBooking read true, and
    // notifyAllBookings and notifyHandoff read false. The id and timestamps stay nullopt when they
    // are absent or blank.
    StaffMember m;
    m.id = readInt(o.value("id"_L1));
    m.lineUserId = readText(o.value("line_user_id"_L1));
    m.lineName = readText(o.value("line_name"_L1));
    m.name = readText(o.value("name"_L1));
    m.pictureUrl = readText(o.value("picture_url"_L1));
    m.note = readText(o.value("note"_L1));
    m.active = readFlag(o.value("active"_L1), true);
    m.notifyBooking = readFlag(o.value("notify_booking"_L1), true);
    m.notifyAllBookings = readFlag(o.value("notify_all_bookings"_L1), false);
    m.notifyHandoff = readFlag(o.value("notify_handoff"_L1), false);
    m.resourceId = readOptInt(o.value("resource_id"_L1));
    m.resourceName = readText(o.value("resource_name"_L1));
    m.createdAt = readOptInt(o.value("created_at"_L1));
    m.updatedAt = readOptInt(o.value("updated_at"_L1));
    return m;
}

QJsonObject StaffMember::toJson() const
{
    // Writes every field, with empty optionals as null. operator== and qHash are built on this
    // output, so a field left out here would be ignored by both.
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("line_user_id"_L1, lineUserId);
    o.insert("line_name"_L1, lineName);
    o.insert("name"_L1, name);
    o.insert("picture_url"_L1, pictureUrl);
    o.insert("note"_L1, note);
    o.insert("active"_L1, active);
    o.insert("notify_booking"_L1, notifyBooking);
    o.insert("notify_all_bookings"_L1, notifyAllBookings);
    o.insert("notify_handoff"_L1, notifyHandoff);
    o.insert("resource_id"_L1, optJson(resourceId));
    o.insert("resource_name"_L1, resourceName);
    o.insert("created_at"_L1, optJson(createdAt));
    o.insert("updated_at"_L1, optJson(updatedAt));
    return o;
}

QString StaffMember::label() const
{
    // The trimmed name is preferred, then the trimmed LINE name, then a fixed fallback label. The
    // create dialog uses this as the name of the booking resource it makes.
    if (!name.trimmed().isEmpty())
        return name.trimmed();
    if (!lineName.trimmed().isEmpty())
        return lineName.trimmed();
    return u"員工"_s;
}

StaffMember StaffMember::copyWith(const Changes &c) const
{
    // Starting from a copy keeps the fields that Changes cannot touch: the id, the LINE identity,
    // the picture and both timestamps.
    StaffMember m = *this;
    m.name = c.name.value_or(name);
    m.note = c.note.value_or(note);
    m.active = c.active.value_or(active);
    m.notifyBooking = c.notifyBooking.value_or(notifyBooking);
    m.notifyAllBookings = c.notifyAllBookings.value_or(notifyAllBookings);
    m.notifyHandoff = c.notifyHandoff.value_or(notifyHandoff);
    if (c.resourceId)
        m.resourceId = c.resourceId;
    m.resourceName = c.resourceName.value_or(resourceName);
    return m;
}

QJsonObject StaffMember::createBody(const QString &lineUserId, const QString &name, bool notifyBooking,
                                    bool notifyAllBookings, bool notifyHandoff)
{
    // Only the name is trimmed here. The note, the active flag and the resource link are not part
    // of a create request.
    return QJsonObject{{"line_user_id"_L1, lineUserId},
                       {"name"_L1, name.trimmed()},
                       {"notify_booking"_L1, notifyBooking},
                       {"notify_all_bookings"_L1, notifyAllBookings},
                       {"notify_handoff"_L1, notifyHandoff}};
}

QJsonObject StaffMember::updateBody(const StaffMember &before) const
{
    // An empty object means the edit changed nothing, and StaffApi::update then answers without
    // sending a request. The edited texts are trimmed both for the comparison and for the value
    // sent.
    QJsonObject body;
    if (name.trimmed() != before.name)
        body.insert("name"_L1, name.trimmed());
    if (note.trimmed() != before.note)
        body.insert("note"_L1, note.trimmed());
    if (active != before.active)
        body.insert("active"_L1, active);
    if (notifyBooking != before.notifyBooking)
        body.insert("notify_booking"_L1, notifyBooking);
    if (notifyAllBookings != before.notifyAllBookings)
        body.insert("notify_all_bookings"_L1, notifyAllBookings);
    if (notifyHandoff != before.notifyHandoff)
        body.insert("notify_handoff"_L1, notifyHandoff);
    return body;
}

size_t qHash(const StaffMember &m, size_t seed)
{
    // Hashes the compact JSON text of toJson, the same form operator== compares, so members that
    // compare equal also hash alike.
    return ::qHash(QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact), seed);
}

QString validateStaffName(const std::optional<QString> &name)
{
    // nullopt, an empty string and a string of only spaces all give the empty-name message.
    const QString t = name.value_or(QString()).trimmed();
    if (t.isEmpty())
        return u"請輸入員工姓名"_s;
    // Counts Unicode code points rather than UTF-16 units, so 40 characters outside the BMP (80
    // units) pass, and any 41 characters fail.
    if (t.toUcs4().size() > 40)
        return u"最多 40 個字"_s;
    return {};
}

QString shortLineUserId(const QString &id)
{
    // An id of up to 12 characters is shown whole. A longer one keeps its first 5 and last 4
    // characters around an ellipsis, so a 33-character id shows as 10 characters.
    if (id.size() <= 12)
        return id;
    return id.left(5) + u"…"_s + id.right(4);
}

StaffRecipients StaffRecipients::of(const QList<StaffMember> &members)
{
    StaffRecipients r;
    for (const StaffMember &m : members) {
        // Inactive members receive nothing, and an active member can appear in several lists at
        // once.
        if (!m.active)
            continue;
        if (m.notifyHandoff)
            r.handoff << m;
        if (m.notifyAllBookings)
            r.allBookings << m;
        // Own-booking notices also need a linked resource, so a member with notifyBooking on but
        // no resource is left out.
        if (m.notifyBooking && m.resourceId)
            r.ownBookings << m;
    }
    return r;
}

// ---- performance

StaffTotals StaffTotals::fromJson(const QJsonObject &o)
{
    // Every counter reads 0 when its key is missing or totals was not an object.
    StaffTotals t;
    t.bookings = readInt(o.value("bookings"_L1));
    t.served = readInt(o.value("served"_L1));
    t.upcoming = readInt(o.value("upcoming"_L1));
    t.cancelled = readInt(o.value("cancelled"_L1));
    t.noShow = readInt(o.value("no_show"_L1));
    t.minutes = readInt(o.value("minutes"_L1));
    t.revenue = readInt(o.value("revenue"_L1));
    t.expected = readInt(o.value("expected"_L1));
    return t;
}

QJsonObject StaffTotals::toJson() const
{
    return QJsonObject{{"bookings"_L1, bookings}, {"served"_L1, served},   {"upcoming"_L1, upcoming},
                       {"cancelled"_L1, cancelled}, {"no_show"_L1, noShow}, {"minutes"_L1, minutes},
                       {"revenue"_L1, revenue},     {"expected"_L1, expected}};
}

StaffServiceStat StaffServiceStat::fromJson(const QJsonObject &o)
{
    StaffServiceStat s;
    // A stat without a service id keeps nullopt, and toJson writes it back as null.
    s.serviceId = readOptInt(o.value("service_id"_L1));
    s.name = readText(o.value("name"_L1));
    s.count = readInt(o.value("count"_L1));
    s.revenue = readInt(o.value("revenue"_L1));
    return s;
}

QJsonObject StaffServiceStat::toJson() const
{
    return QJsonObject{
        {"service_id"_L1, optJson(serviceId)}, {"name"_L1, name}, {"count"_L1, count}, {"revenue"_L1, revenue}};
}

StaffBookingRow StaffBookingRow::fromJson(const QJsonObject &o)
{
    StaffBookingRow r;
    r.id = readInt(o.value("id"_L1));
    r.code = readText(o.value("code"_L1));
    r.date = readText(o.value("date"_L1));
    r.time = readText(o.value("time"_L1));
    r.serviceName = readText(o.value("service_name"_L1));
    // Line items may arrive as an array or as JSON text. Either form becomes a list of objects,
    // and anything unreadable becomes an empty list.
    r.items = readObjects(o.value("items"_L1));
    r.customerName = readText(o.value("customer_name"_L1));
    r.status = readText(o.value("status"_L1));
    r.durationMin = readInt(o.value("duration_min"_L1));
    r.amount = readInt(o.value("amount"_L1));
    r.counted = readFlag(o.value("counted"_L1), false);
    // A missing quantity means one, unlike the other numbers, which read 0.
    r.quantity = readInt(o.value("quantity"_L1), 1);
    return r;
}

QJsonObject StaffBookingRow::toJson() const
{
    QJsonArray list;
    for (const QJsonObject &i : items)
        list << i;
    return QJsonObject{{"id"_L1, id},
                       {"code"_L1, code},
                       {"date"_L1, date},
                       {"time"_L1, time},
                       {"service_name"_L1, serviceName},
                       {"items"_L1, list},
                       {"customer_name"_L1, customerName},
                       {"status"_L1, status},
                       {"duration_min"_L1, durationMin},
                       {"amount"_L1, amount},
                       {"counted"_L1, counted},
                       {"quantity"_L1, quantity}};
}

QStringList StaffBookingRow::extras() const
{
    QStringList out;
    // Keeps, in item order, the names of the "variant" and "addon" items. Items with another kind
    // or with an empty name are skipped.
    for (const QJsonObject &i : items) {
        const QString kind = readText(i.value("kind"_L1));
        const QString n = readText(i.value("name"_L1));
        if ((kind == "variant"_L1 || kind == "addon"_L1) && !n.isEmpty())
            out << n;
    }
    return out;
}

std::optional<QDate> StaffBookingRow::day() const
{
    // Accepts only a four-digit year with a month and day of one or two digits, after trimming. A
    // day number past the end of the month matches the pattern, but QDate rejects it and the
    // result is nullopt.
    static const QRegularExpression re(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"_s);
    const auto m = re.match(date.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

StaffPerformance StaffPerformance::fromJson(const QJsonObject &o)
{
    StaffPerformance p;
    p.from = readText(o.value("from"_L1));
    p.to = readText(o.value("to"_L1));
    p.truncated = readFlag(o.value("truncated"_L1), false);
    p.resourceId = readOptInt(o.value("resource_id"_L1));
    // A missing or non-object totals gives all-zero totals. Missing lists leave byService and
    // items empty.
    p.totals = StaffTotals::fromJson(readObject(o.value("totals"_L1)));
    for (const QJsonObject &s : readObjects(o.value("by_service"_L1)))
        p.byService << StaffServiceStat::fromJson(s);
    for (const QJsonObject &r : readObjects(o.value("items"_L1)))
        p.items << StaffBookingRow::fromJson(r);
    return p;
}

QJsonObject StaffPerformance::toJson() const
{
    QJsonArray by;
    // Writes the lists in their stored order, so fromJson and toJson give back the same rows.
    for (const StaffServiceStat &s : byService)
        by << s.toJson();
    QJsonArray rows;
    for (const StaffBookingRow &r : items)
        rows << r.toJson();
    return QJsonObject{{"from"_L1, from},
                       {"to"_L1, to},
                       {"truncated"_L1, truncated},
                       {"resource_id"_L1, optJson(resourceId)},
                       {"totals"_L1, totals.toJson()},
                       {"by_service"_L1, by},
                       {"items"_L1, rows}};
}

QString labelOf(StaffPeriod period)
{
    // custom breaks out of the switch so that the return after it covers custom and any value
    // outside the enum.
    switch (period) {
    case StaffPeriod::today:
        return u"今天"_s;
    case StaffPeriod::week:
        return u"本週"_s;
    case StaffPeriod::month:
        return u"本月"_s;
    case StaffPeriod::custom:
        break;
    }
    return u"自訂區間"_s;
}

StaffRange staffPeriodRange(StaffPeriod period, const QDate &today, const std::optional<QDate> &start,
                            const std::optional<QDate> &end)
{
    switch (period) {
    case StaffPeriod::today:
        return {today, today};
    case StaffPeriod::week: {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so adding 1 minus it steps back to
        // Monday. On a Sunday that is 6 days back, and the range ends 6 days after Monday, on that
        // Sunday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case StaffPeriod::month:
        // Runs from day 1 of today's month to its last day.
        return {QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth())};
    case StaffPeriod::custom:
        break;
    }
    // For a custom range a missing start means today, and a missing end gives a one-day range at
    // the start. Ends given in reverse order are swapped.
    QDate first = start.value_or(today);
    QDate last = end.value_or(first);
    if (last < first)
        std::swap(first, last);
    // At most 366 days.
    if (first.daysTo(last) > 365)
        last = first.addDays(365);
    return {first, last};
}

QList<std::pair<QString, QString>> staffPeriodQuery(const StaffRange &range)
{
    // Both ends are sent as yyyy-MM-dd for the performance request's from and to parameters.
    return {{u"from"_s, range.first.toString(u"yyyy-MM-dd"_s)}, {u"to"_s, range.last.toString(u"yyyy-MM-dd"_s)}};
}

QString fmtStaffMinutes(qint64 minutes)
{
    // Zero and negative totals both show as zero minutes. Otherwise 45 shows minutes only, 120
    // shows 2 hours only, and 125 shows 2 hours 5 minutes.
    if (minutes <= 0)
        return u"0 分"_s;
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    if (h == 0)
        return u"%1 分"_s.arg(m);
    if (m == 0)
        return u"%1 小時"_s.arg(h);
    return u"%1 小時 %2 分"_s.arg(h).arg(m);
}

// ---- client

void sortStaff(QList<StaffMember> &members)
{
    // The sort is stable, and active members come first because a differing pair returns a.active.
    // Within each group members run by ascending id.
    std::stable_sort(members.begin(), members.end(), [](const StaffMember &a, const StaffMember &b) {
        if (a.active != b.active)
            return a.active;
        return a.id < b.id;
    });
}

// m_api is a QPointer, so it reads null once the WorkerApi is destroyed, and every call checks it
// first.
StaffApi::StaffApi(WorkerApi *api) : m_api(api) {}

void StaffApi::list(QObject *context, ListCallback done) const
{
    Delivery<QList<StaffMember>> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closedClient());
        return;
    }
    // The members are read from the reply's "items" and sorted before delivery, so callers always
    // get active members first.
    m_api->get(u"/v1/staff-members"_s, context, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok()) {
            deliver(r.error());
            return;
        }
        QList<StaffMember> out;
        for (const QJsonObject &o : models::asJsonList(r.value().value("items"_L1)))
            out << StaffMember::fromJson(o);
        sortStaff(out);
        deliver(out);
    });
}

void StaffApi::create(const QString &lineUserId, const QString &name, bool notifyAllBookings, bool notifyBooking,
                      bool notifyHandoff, QObject *context, CreateCallback done) const
{
    Delivery<Created> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closedClient());
        return;
    }
    // The copy lets the nested list calls below run from the reply callback without needing this
    // StaffApi object. It shares the same guarded WorkerApi pointer.
    const StaffApi self = *this;
    const QJsonObject body = StaffMember::createBody(lineUserId, name, notifyBooking, notifyAllBookings, notifyHandoff);
    m_api->post(u"/v1/staff-members"_s, body, context, [self, deliver, lineUserId, context](const ApiResult<QJsonObject> &r) {
        if (r.ok()) {
            // A reply that carries the member is used directly. Otherwise the roster is fetched
            // again and the member is matched by LINE user id.
            if (const auto m = memberOfReply(r.value())) {
                deliver(Created{*m, false});
                return;
            }
            self.list(context, [deliver, lineUserId](const ApiResult<QList<StaffMember>> &roster) {
                if (!roster.ok()) {
                    deliver(roster.error());
                    return;
                }
                for (const StaffMember &m : roster.value()) {
                    if (m.lineUserId == lineUserId) {
                        deliver(Created{m, false});
                        return;
                    }
                }
                // The create succeeded but neither the reply nor the roster holds the member, so
                // the caller is asked to refresh.
                deliver(OtherError{u"雲端客服沒有回傳員工資料，請重新整理後再試"_s});
            });
            return;
        }
        // Only an ApiException whose code is "already_staff" is recovered. Network errors and
        // every other refusal go to the caller as they are.
        const ApiException *refusal = r.apiException();
        if (!refusal || refusal->error != "already_staff"_L1) {
            deliver(r.error());
            return;
        }
        // Copied because refusal points into r, which lives only for this callback and not for the
        // nested one.
        const ApiException again = *refusal;
        // If the roster holds the contact, it is delivered with alreadyStaff set. A failed roster
        // fetch or a missing contact delivers the original refusal.
        self.list(context, [deliver, lineUserId, again](const ApiResult<QList<StaffMember>> &roster) {
            if (roster.ok()) {
                for (const StaffMember &m : roster.value()) {
                    if (m.lineUserId == lineUserId) {
                        deliver(Created{m, true});
                        return;
                    }
                }
            }
            deliver(again);
        });
    });
}

void StaffApi::update(const StaffMember &member, const StaffMember &edited, QObject *context,
                      MemberCallback done) const
{
    Delivery<StaffMember> deliver(context, std::move(done));
    // The change set is built before the client check, so an unchanged edit succeeds with the
    // original member even after the client has closed.
    const QJsonObject body = edited.updateBody(member);
    if (body.isEmpty()) {
        deliver(member);
        return;
    }
    if (!m_api) {
        deliver(closedClient());
        return;
    }
    m_api->put(u"/v1/staff-members/%1"_s.arg(member.id), body, context,
               [deliver, edited](const ApiResult<QJsonObject> &r) {
                   if (!r.ok()) {
                       deliver(r.error());
                       return;
                   }
                   // When the reply carries no member, the local edited copy is delivered in its
                   // place.
                   deliver(memberOfReply(r.value()).value_or(edited));
               });
}

void StaffApi::remove(qint64 id, QObject *context, std::function<void(const ApiResult<ApiNothing> &)> done) const
{
    Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closedClient());
        return;
    }
    // The reply body is not read; any success becomes ApiNothing.
    m_api->del(u"/v1/staff-members/%1"_s.arg(id), context, [deliver](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            deliver(r.error());
        else
            deliver(ApiNothing{});
    });
}

void StaffApi::performance(qint64 id, const StaffRange &range, QObject *context, PerformanceCallback done) const
{
    Delivery<StaffPerformance> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closedClient());
        return;
    }
    WorkerApi::GetOptions options;
    // The range goes out as inclusive from and to query values, in the format staffPeriodQuery
    // builds.
    options.query = staffPeriodQuery(range);
    m_api->get(u"/v1/staff-members/%1/performance"_s.arg(id), options, context,
               [deliver](const ApiResult<QJsonObject> &r) {
                   if (!r.ok()) {
                       deliver(r.error());
                       return;
                   }
                   deliver(StaffPerformance::fromJson(r.value()));
               });
}

// ---- gate, permissions, texts

QString workerVersionOf(const WorkspaceController *ws)
{
    // A null controller has no version, and staffSupported then reports false.
    if (!ws)
        return {};
    if (ws->cloud() && !ws->cloud()->version.isEmpty())
        return ws->cloud()->version;
    if (ws->workspace() && ws->workspace()->workerVersion)
        return *ws->workspace()->workerVersion;
    return {};
}

bool staffSupported(const WorkspaceController *ws)
{
    const QString version = workerVersionOf(ws);
    // An unknown version counts as unsupported. A compare result of zero or more means 0.10.0
    // itself passes.
    return !version.isEmpty() && models::compareVersions(version, u"0.10.0"_s) >= 0;
}

QString staffUpgradeBody(const QString &version)
{
    // An empty version is shown as a fixed old-version wording instead of a number.
    return u"「員工名單」需要雲端客服 0.10.0 以上（目前 "_s + (version.isEmpty() ? u"舊版"_s : version) +
           u"）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s;
}

bool canViewStaff(const WorkspaceController *ws)
{
    // Viewing the roster needs either "settings" or "inbox", while editing needs "settings" alone.
    // A null controller grants neither.
    return ws && (ws->can(u"settings"_s) || ws->can(u"inbox"_s));
}

bool canEditStaff(const WorkspaceController *ws)
{
    return ws && ws->can(u"settings"_s);
}

QString staffErrorText(const ApiError &error)
{
    if (const auto *e = std::get_if<ApiException>(&error)) {
        // The forbidden code always gets the fixed permission text. After that, any server message
        // other than the generic one is shown as it is.
        if (e->error == "forbidden"_L1)
            return u"你的帳號沒有這個權限"_s;
        if (!e->message.isEmpty() && e->message != u"發生錯誤"_s)
            return e->message;
        static const QHash<QString, QString> texts{
            {u"already_staff"_s, u"這位已經是員工了。"_s},
            {u"contact_not_found"_s, u"這個 LINE 帳號還沒有傳過訊息給官方帳號，請對方先傳任一訊息。"_s},
            {u"staff_linked"_s, u"這位員工已經連結到其他人員，請先解除那邊的連結。"_s},
            {u"not_found"_s, u"找不到這位員工，可能已被刪除。"_s},
        };
        // Known codes map to fixed texts, and unknown codes fall back to the server's message,
        // which may be empty.
        return texts.value(e->error, e->message);
    }
    if (const auto *e = std::get_if<NetworkException>(&error))
        return e->message;
    // Any error that is neither an ApiException nor a NetworkException is read as an OtherError.
    return std::get<OtherError>(error).text;
}

namespace StaffNav {
void open(const QString &workspaceId, qint64 staffId)
{
    // Only records the request with OpenRequest::staff(); moving to the staff page is left to the
    // caller.
    OpenRequest::staff().request(workspaceId, staffId);
}
} // namespace StaffNav

} // namespace core
