/*
 * Wraps the worker's HTTP calls for customers, tags, settings and CSV export. Each method sends
 * one request and turns the JSON reply into a model result through mapped(), passing worker errors
 * through unchanged. When no worker is attached, every method returns without ever calling its
 * callback. CustomerTagStore is one process-wide cache of the current shop's tag names. It is
 * refreshed at most once per freshness window, and a round counter drops answers that belong to a
 * shop no longer current. customerErrorText turns API errors into text for display.
 */
#include "features/customers/data/customer_api.h"

#include <QSet>

#include "core/clock.h"
#include "core/workspace_controller.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace core {

namespace {

// Calls done exactly once: with the worker's error, or with whatever read returns, which may
// itself be an error when parsing fails, as in readDetail.
template <typename T, typename F>
void mapped(const ApiResult<QJsonObject> &r, const std::function<void(const ApiResult<T> &)> &done, F read)
{
    if (!r.ok()) {
        done(r.error());
        return;
    }
    done(read(r.value()));
}

// fromJson reports why parsing failed, and that reason becomes an OtherError result instead of a
// value.
ApiResult<mc::CustomerDetail> readDetail(const QJsonObject &o)
{
    QString why;
    if (auto d = mc::CustomerDetail::fromJson(o, &why))
        return *d;
    return OtherError{why};
}

// Accepts both a reply wrapped as {"customer": {...}} and a bare customer object.
ApiResult<mc::Customer> readCustomer(const QJsonObject &o)
{
    const QJsonValue inner = o.value("customer"_L1);
    return mc::Customer::fromJson(inner.isObject() ? inner.toObject() : o);
}

} // namespace

// Empty when there is no worker, no controller or no workspace id; CustomerTagStore compares this
// value to notice a shop change.
QString CustomerApi::shopId() const
{
    if (!m_api || !m_api->controller())
        return {};
    return m_api->controller()->workspaceIdParam().value_or(QString());
}

// q and tag are always sent, even when empty, while segment is only sent when it is non-empty. For
// example, limit 50 with offset 100 adds "limit"="50" and "offset"="100" after sort.
QueryPairs CustomerApi::listQuery(const ListQuery &query)
{
    QueryPairs pairs{{u"q"_s, query.q}, {u"tag"_s, query.tag}};
    if (query.segment && !query.segment->isEmpty())
        pairs.append({u"segment"_s, QString::fromUtf8(query.segment->toQueryText())});
    pairs.append({u"sort"_s, mc::sortWireValue(query.sort)});
    pairs.append({u"limit"_s, QString::number(query.limit)});
    pairs.append({u"offset"_s, QString::number(query.offset)});
    return pairs;
}

void CustomerApi::list(const ListQuery &query, QObject *context, Callback<mc::CustomerPage> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/customers"_s, WorkerApi::GetOptions{listQuery(query), {}}, context,
               [done](const ApiResult<QJsonObject> &r) {
                   // A page that fails to parse becomes an OtherError carrying the parser's
                   // reason, so callers see one error path.
                   mapped<mc::CustomerPage>(r, done, [](const QJsonObject &o) -> ApiResult<mc::CustomerPage> {
                       QString why;
                       if (auto page = mc::CustomerPage::fromJson(o, &why))
                           return *page;
                       return OtherError{why};
                   });
               });
}

void CustomerApi::get(qint64 id, QObject *context, Callback<mc::CustomerDetail> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/customers/"_s + QString::number(id), context,
               [done](const ApiResult<QJsonObject> &r) { mapped<mc::CustomerDetail>(r, done, readDetail); });
}

void CustomerApi::byLine(const QString &lineUserId, QObject *context, Callback<mc::CustomerDetail> done) const
{
    if (!m_api)
        return;
    // The LINE user id is percent-encoded so that any reserved character stays inside a single
    // path segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(lineUserId));
    m_api->get(u"/v1/customers/by-line/"_s + segment, context,
               [done](const ApiResult<QJsonObject> &r) { mapped<mc::CustomerDetail>(r, done, readDetail); });
}

void CustomerApi::create(const QJsonObject &body, QObject *context, Callback<mc::Customer> done) const
{
    if (!m_api)
        return;
    m_api->post(u"/v1/customers"_s, body, context,
                [done](const ApiResult<QJsonObject> &r) { mapped<mc::Customer>(r, done, readCustomer); });
}

void CustomerApi::update(qint64 id, const QJsonObject &body, QObject *context, Callback<mc::Customer> done) const
{
    if (!m_api)
        return;
    m_api->put(u"/v1/customers/"_s + QString::number(id), body, context,
               [done](const ApiResult<QJsonObject> &r) { mapped<mc::Customer>(r, done, readCustomer); });
}

// The typed overloads only serialise their argument and delegate to the JSON-body versions.
void CustomerApi::create(const mc::NewCustomer &customer, QObject *context, Callback<Customer> done) const
{
    create(customer.toJson(), context, std::move(done));
}

void CustomerApi::update(qint64 id, const Customer::Changes &changes, QObject *context, Callback<Customer> done) const
{
    update(id, changes.toJson(), context, std::move(done));
}

void CustomerApi::updateContact(const QString &lineUserId, const Customer::Changes &changes, QObject *context,
                                Callback<std::optional<models::inbox::Contact>> done) const
{
    if (!m_api)
        return;
    m_api->put(u"/v1/contacts/"_s + QString::fromLatin1(QUrl::toPercentEncoding(lineUserId)), changes.toJson(),
               context, [done](const ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return done(r.error());
                   // A successful reply with no "contact" object is still a success and yields
                   // nullopt, not an error.
                   std::optional<models::inbox::Contact> contact;
                   if (const QJsonValue c = r.value().value("contact"_L1); c.isObject())
                       contact = models::inbox::Contact::fromJson(c.toObject());
                   done(contact);
               });
}

void CustomerApi::remove(qint64 id, bool withBookings, QObject *context, Callback<ApiNothing> done) const
{
    if (!m_api)
        return;
    // The bookings flag is sent only when true; without it the path is just the customer's id.
    m_api->del(u"/v1/customers/"_s + QString::number(id) + (withBookings ? u"?with_bookings=1"_s : QString()),
               context, [done](const ApiResult<QJsonObject> &r) {
                   // The reply body is discarded; only success or the error reaches the caller.
                   done(r.ok() ? ApiResult<ApiNothing>(ApiNothing{}) : ApiResult<ApiNothing>(r.error()));
               });
}

void CustomerApi::merge(qint64 sourceId, qint64 targetId, QObject *context,
                        Callback<std::optional<mc::Customer>> done) const
{
    if (!m_api)
        return;
    QJsonObject body;
    body.insert("target_id"_L1, targetId);
    body.insert("source_id"_L1, sourceId);
    m_api->post(u"/v1/customers/merge"_s, body, context, [done](const ApiResult<QJsonObject> &r) {
        // A success with no "customer" object gives nullopt rather than an error.
        mapped<std::optional<mc::Customer>>(r, done, [](const QJsonObject &o) -> ApiResult<std::optional<mc::Customer>> {
            const QJsonValue c = o.value("customer"_L1);
            return c.isObject() ? std::optional(mc::Customer::fromJson(c.toObject())) : std::nullopt;
        });
    });
}

void CustomerApi::tags(QObject *context, Callback<QList<mc::CustomerTag>> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/customer-tags"_s, context, [done](const ApiResult<QJsonObject> &r) {
        mapped<QList<mc::CustomerTag>>(r, done, [](const QJsonObject &o) -> ApiResult<QList<mc::CustomerTag>> {
            QList<mc::CustomerTag> out;
            // Entries whose tag name is empty are skipped, so the list never offers a blank tag.
            for (const QJsonValue &e : o.value("items"_L1).toArray())
                if (mc::CustomerTag t = mc::CustomerTag::fromJson(e.toObject()); !t.tag.isEmpty())
                    out << t;
            return out;
        });
    });
}

void CustomerApi::formFields(QObject *context, Callback<FormFields> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/settings"_s, context, [done](const ApiResult<QJsonObject> &r) {
        mapped<FormFields>(r, done, [](const QJsonObject &o) -> ApiResult<FormFields> {
            const QJsonObject settings = o.value("settings"_L1).toObject();
            const QJsonValue booking = settings.value("booking"_L1);
            // "deny" only when settings.booking is an object whose blocked_mode is exactly "deny";
            // a missing booking object or any other value gives "manual".
            const bool deny = booking.isObject() && booking.toObject().value("blocked_mode"_L1) == "deny"_L1;
            return FormFields{mc::BookingFormField::listFromSettings(settings), deny ? u"deny"_s : u"manual"_s};
        });
    });
}

void CustomerApi::exportCsv(QObject *context, Callback<QString> done) const
{
    if (!m_api)
        return;
    // The export endpoint is fetched as text, and the result is handed on untouched.
    m_api->getText(u"/v1/customers/export.csv"_s, context, [done](const ApiResult<QString> &r) { done(r); });
}

// ---- tag store

CustomerTagStore &CustomerTagStore::instance()
{
    // Lives to the end of the program, like the pages that share it.
    static CustomerTagStore *store = new CustomerTagStore(Clock::system());
    // The store is created on first use and never deleted, so its address stays valid for every
    // page holding it.
    return *store;
}

CustomerTagStore::CustomerTagStore(Clock *clock, QObject *parent) : QObject(parent), m_clock(clock) {}

QStringList CustomerTagStore::names() const
{
    QStringList out;
    out.reserve(m_tags.size());
    for (const auto &t : m_tags)
        out << t.tag;
    return out;
}

void CustomerTagStore::load(const CustomerApi &api)
{
    const QString shop = api.shopId();
    // On a shop change, bumping the round makes any in-flight answer stale. Clearing m_loading
    // lets a new request start at once, and forgetting m_loadedAt forces that request; changed
    // fires only if tags were actually dropped.
    if (shop != m_shopId) {
        // Another shop's tags are never offered here.
        m_shopId = shop;
        ++m_round;
        m_loading = false;
        m_loadedAt.reset();
        if (!m_tags.isEmpty()) {
            m_tags.clear();
            Q_EMIT changed();
        }
    }
    // Only one request runs at a time; repeated calls while it is pending do nothing.
    if (m_loading)
        return;
    // Skips the request while the last successful load is younger than kFreshSeconds.
    if (m_loadedAt && m_loadedAt->secsTo(m_clock->now()) < kFreshSeconds)
        return;
    m_loading = true;
    const quint64 round = m_round;
    api.tags(this, [this, round](const ApiResult<QList<models::customers::CustomerTag>> &r) {
        // An answer from an earlier round is ignored without touching m_loading, which the shop
        // change already reset for the new round.
        if (round != m_round)
            return;
        m_loading = false;
        // A failure keeps the old tags and leaves m_loadedAt unchanged, so the next load() tries
        // again unless the previous success is still fresh.
        if (!r.ok())
            return;
        QList<models::customers::CustomerTag> sorted = r.value();
        // Sorts by count descending, then by name ascending: {a:2, b:5, c:2} becomes b, a, c.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            if (a.count != b.count)
                return a.count > b.count;
            return a.tag < b.tag;
        });
        m_tags = sorted;
        m_loadedAt = m_clock->now();
        Q_EMIT changed();
    });
}

void CustomerTagStore::remember(const QStringList &tags)
{
    bool added = false;
    // A record may carry thousands of tags: looked up, not searched.
    QSet<QString> known;
    // The set is seeded with stored names, so a tag already known or repeated in the input is
    // added only once.
    known.reserve(m_tags.size());
    for (const auto &t : std::as_const(m_tags))
        known.insert(t.tag);
    for (const QString &tag : tags) {
        if (tag.isEmpty() || known.contains(tag))
            continue;
        known.insert(tag);
        // New tags go to the end with count 1 and are not re-sorted; the next successful load
        // replaces them with the server's counts.
        m_tags.append({tag, 1});
        added = true;
    }
    if (added)
        Q_EMIT changed();
}

QString customerErrorText(const ApiError &error)
{
    // An API exception with status 403 gets the fixed permission text, and any other API exception
    // shows the server's message. Errors that are not API exceptions go through the general
    // errorText.
    if (const auto *api = std::get_if<ApiException>(&error)) {
        if (api->status == 403)
            return u"你的帳號沒有這個權限"_s;
        return api->message;
    }
    return errorText(error);
}

} // namespace core
