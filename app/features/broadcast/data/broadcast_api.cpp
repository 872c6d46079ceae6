/*
 * Turns the Worker's broadcast, quota and service endpoints into typed asynchronous calls. Each
 * method defined here returns at once without calling back when the Worker client pointer is null.
 * Otherwise it builds a path with idPath and a JSON body with writeBody or sendBody, and hands the
 * request and `context` to the client. Most replies pass through mapped, which forwards an error
 * unchanged or runs a reader such as readBroadcast on the JSON object. Only list parses on a
 * background thread, and it sorts by descending id before the result reaches `done`.
 */
#include "features/broadcast/data/broadcast_api.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;
namespace mc = models::customers;

namespace core {

namespace {

// A failed reply reaches `done` with its error untouched, and `read` runs only on success. The
// reader's own result can still be an error, as the objectsOf checks in list and preview show.
template <typename T, typename F>
void mapped(const ApiResult<QJsonObject> &r, const std::function<void(const ApiResult<T> &)> &done, F read)
{
    if (!r.ok()) {
        done(r.error());
        return;
    }
    done(read(r.value()));
}

// The reply's "broadcast" object, else the reply itself.
mb::Broadcast broadcastOf(const QJsonObject &o)
{
    // Both reply shapes are accepted. A "broadcast" object is unwrapped. Anything else, including
    // a "broadcast" key that holds a string or array, parses the whole reply as the broadcast.
    const QJsonValue inner = o.value("broadcast"_L1);
    return mb::Broadcast::fromJson(inner.isObject() ? inner.toObject() : o);
}

// Adapts broadcastOf to the reader signature that mapped expects. Converting the Broadcast into
// ApiResult is the success case.
ApiResult<mb::Broadcast> readBroadcast(const QJsonObject &o)
{
    return broadcastOf(o);
}

// A list member that is present must be a list of objects.
std::optional<QList<QJsonObject>> objectsOf(const QJsonObject &o, QLatin1StringView key, QString *why)
{
    // A missing or null key gives an empty list, so a reply without "items" lists no broadcasts. A
    // non-array value, or any element that is not an object, fails the whole read with `why` set
    // to a message naming the key, so a partial list is never returned. `why` must point to a
    // string.
    QList<QJsonObject> out;
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return out;
    if (!v.isArray()) {
        *why = u"雲端客服回應格式錯誤（"_s + key + u" 不是清單）"_s;
        return std::nullopt;
    }
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject()) {
            *why = u"雲端客服回應格式錯誤（"_s + key + u" 內有非物件項目）"_s;
            return std::nullopt;
        }
        out << e.toObject();
    }
    return out;
}

// For example, id 42 gives "/v1/broadcasts/42". Callers append suffixes such as "/send" or
// "/cancel" to it.
QString idPath(qint64 id)
{
    return u"/v1/broadcasts/"_s + QString::number(id);
}

} // namespace

// Shared by create and update, so both send the same shape. The title is trimmed here. Messages
// keep their order and go through BroadcastMessage::toJson, which writes only the fields each
// message type uses.
QJsonObject BroadcastApi::writeBody(const QString &title, const Segment &segment,
                                    const QList<BroadcastMessage> &messages)
{
    QJsonArray list;
    for (const BroadcastMessage &m : messages)
        list.append(m.toJson());
    QJsonObject body;
    body.insert("title"_L1, title.trimmed());
    body.insert("segment"_L1, segment.toJson());
    body.insert("messages"_L1, list);
    return body;
}

// Keys are left out rather than sent as false or null, so no schedule and no force gives {}. The
// time is sent in whole seconds since the epoch, which drops any milliseconds.
QJsonObject BroadcastApi::sendBody(bool force, const std::optional<QDateTime> &scheduledAt)
{
    QJsonObject body;
    if (scheduledAt)
        body.insert("scheduled_at"_L1, scheduledAt->toSecsSinceEpoch());
    if (force)
        body.insert("force"_L1, true);
    return body;
}

void BroadcastApi::list(QObject *context, Callback<QList<Broadcast>> done) const
{
    // QPointer clears itself when the WorkerApi is destroyed. In that case `done` is never called,
    // so callers must not wait on it.
    if (!m_api)
        return;
    // A shop's history can run to thousands of broadcasts: read them off the UI thread.
    using Read = ApiResult<QList<Broadcast>>;
    m_api->getInBackground<Read>(
        u"/v1/broadcasts"_s, {}, context,
        [](const QJsonObject &o) -> Read {
            QString why;
            const auto items = objectsOf(o, "items"_L1, &why);
            if (!items)
                return OtherError{why};
            QList<Broadcast> out;
            out.reserve(items->size());
            for (const QJsonObject &item : *items)
                out << Broadcast::fromJson(item);
            // stable_sort keeps the server's order among equal ids. Sorting by descending id turns
            // ids 3, 9, 5 into 9, 5, 3.
            std::stable_sort(out.begin(), out.end(), [](const Broadcast &a, const Broadcast &b) { return a.id > b.id; });
            return out;
        },
        [done](const ApiResult<Read> &r) {
            // The outer result carries request failures. The inner Read holds either the sorted
            // list or an OtherError from objectsOf, and it is passed on as it is.
            if (!r.ok())
                return done(r.error());
            done(r.value());
        });
}

void BroadcastApi::get(qint64 id, QObject *context, Callback<Broadcast> done) const
{
    if (!m_api)
        return;
    m_api->get(idPath(id), context,
               [done](const ApiResult<QJsonObject> &r) { mapped<Broadcast>(r, done, readBroadcast); });
}

void BroadcastApi::create(const QString &title, const Segment &segment, const QList<BroadcastMessage> &messages,
                          QObject *context, Callback<Broadcast> done) const
{
    if (!m_api)
        return;
    m_api->post(u"/v1/broadcasts"_s, writeBody(title, segment, messages), context,
                [done](const ApiResult<QJsonObject> &r) { mapped<Broadcast>(r, done, readBroadcast); });
}

void BroadcastApi::update(qint64 id, const QString &title, const Segment &segment,
                          const QList<BroadcastMessage> &messages, QObject *context, Callback<Broadcast> done) const
{
    if (!m_api)
        return;
    m_api->put(idPath(id), writeBody(title, segment, messages), context,
               [done](const ApiResult<QJsonObject> &r) { mapped<Broadcast>(r, done, readBroadcast); });
}

void BroadcastApi::remove(qint64 id, QObject *context, Callback<ApiNothing> done) const
{
    if (!m_api)
        return;
    // On success the reply body is ignored; only whether the call succeeded reaches `done`.
    m_api->del(idPath(id), context, [done](const ApiResult<QJsonObject> &r) {
        done(r.ok() ? ApiResult<ApiNothing>(ApiNothing{}) : ApiResult<ApiNothing>(r.error()));
    });
}

void BroadcastApi::cancel(qint64 id, QObject *context, Callback<Broadcast> done) const
{
    if (!m_api)
        return;
    // std::nullopt sends no JSON body. The reply is read as the updated broadcast.
    m_api->post(idPath(id) + u"/cancel"_s, std::nullopt, context,
                [done](const ApiResult<QJsonObject> &r) { mapped<Broadcast>(r, done, readBroadcast); });
}

void BroadcastApi::send(qint64 id, bool force, const std::optional<QDateTime> &scheduledAt, QObject *context,
                        Callback<SendResult> done) const
{
    if (!m_api)
        return;
    m_api->post(idPath(id) + u"/send"_s, sendBody(force, scheduledAt), context,
                [done](const ApiResult<QJsonObject> &r) {
                    mapped<SendResult>(r, done, [](const QJsonObject &o) -> ApiResult<SendResult> {
                        // The broadcast may be nested or at the top level. The "estimate" value is
                        // passed raw, so BroadcastEstimate::fromJson decides how to read whatever
                        // shape arrives.
                        return SendResult{broadcastOf(o), mb::BroadcastEstimate::fromJson(o.value("estimate"_L1))};
                    });
                });
}

void BroadcastApi::test(qint64 id, const QString &lineUserId, QObject *context, Callback<QJsonObject> done) const
{
    if (!m_api)
        return;
    QJsonObject body;
    body.insert("line_user_id"_L1, lineUserId.trimmed());
    // The reply is handed over as raw JSON, with no reader applied.
    m_api->post(idPath(id) + u"/test"_s, body, context, [done](const ApiResult<QJsonObject> &r) { done(r); });
}

void BroadcastApi::preview(const Segment &segment, QObject *context, Callback<Preview> done) const
{
    if (!m_api)
        return;
    QJsonObject body;
    body.insert("segment"_L1, segment.toJson());
    m_api->post(u"/v1/broadcasts/preview"_s, body, context, [done](const ApiResult<QJsonObject> &r) {
        mapped<Preview>(r, done, [](const QJsonObject &o) -> ApiResult<Preview> {
            QString why;
            const auto sample = objectsOf(o, "sample"_L1, &why);
            if (!sample)
                return OtherError{why};
            Preview p;
            for (const QJsonObject &c : *sample)
                p.sample << mc::Customer::fromJson(c);
            // A missing or null count falls back to the sample size, so five sample customers and
            // no count give 5. A present count goes through _i, so the string "120" gives 120.
            const QJsonValue count = o.value("count"_L1);
            if (count.isUndefined() || count.isNull())
                p.count = p.sample.size();
            else
                p.count = mb::_i(count);
            return p;
        });
    });
}

void BroadcastApi::quota(QObject *context, Callback<mb::MessageQuota> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/line/quota"_s, context, [done](const ApiResult<QJsonObject> &r) {
        mapped<mb::MessageQuota>(r, done,
                                 [](const QJsonObject &o) -> ApiResult<mb::MessageQuota> { return mb::MessageQuota::fromJson(o); });
    });
}

void BroadcastApi::services(QObject *context, Callback<ServiceNames> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/services"_s, context, [done](const ApiResult<QJsonObject> &r) {
        mapped<ServiceNames>(r, done, [](const QJsonObject &o) -> ApiResult<ServiceNames> {
            ServiceNames out;
            const QJsonValue items = o.value("items"_L1);
            // This parser is lenient: a non-array "items" gives an empty list instead of an error.
            if (!items.isArray())
                return out;
            for (const QJsonValue &e : items.toArray()) {
                if (!e.isObject())
                    continue;
                const QJsonObject s = e.toObject();
                const QJsonValue id = s.value("id"_L1);
                // Entries with non-numeric or infinite ids are skipped, even string ids that _i
                // would accept.
                if (!id.isDouble() || !std::isfinite(id.toDouble()))
                    continue;
                const qint64 key = mb::_i(id);
                const QString name = mb::_s(s.value("name"_L1));
                // A linear search keeps first-seen order. Items (1,A), (2,B), (1,C) give (1,C),
                // (2,B).
                const auto same = std::find_if(out.begin(), out.end(), [key](const auto &p) { return p.first == key; });
                if (same != out.end())
                    same->second = name;
                else
                    out.append({key, name});
            }
            return out;
        });
    });
}

} // namespace core
