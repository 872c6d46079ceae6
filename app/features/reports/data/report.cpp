/*
 * Turns a reports reply in JSON into a Report, section by section (bookings, revenue, customers,
 * ai, inbox, broadcasts). Each field is read through small helpers that turn a missing or wrongly
 * typed value into an empty object, string, list or map, or into a number via the read helpers, so
 * a partial reply still yields a full Report. fromJson is the one entry point; the helpers keep no
 * state, and percentOf is also exposed on its own.
 */
#include "features/reports/data/report.h"

#include "models/json_read.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace models::reports {

namespace {

using read::cutNumberOrZero;
using read::numberOrZero;

// A non-object gives an empty object, so the lookups made on it afterwards find nothing instead of
// needing their own type checks.
QJsonObject objectOf(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// The objects of an array; anything else in it is passed over.
QList<QJsonObject> objectsOf(const QJsonValue &value)
{
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    // Space is reserved for the whole array, but the list can come out shorter, since items that
    // are not objects are dropped.
    out.reserve(array.size());
    for (const QJsonValue &e : array)
        if (e.isObject())
            out.append(e.toObject());
    return out;
}

// Each key of the object keeps its own count; a value that is not an object gives an empty map.
QMap<QString, qint64> countsOf(const QJsonValue &value)
{
    QMap<QString, qint64> out;
    const QJsonObject o = objectOf(value);
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), cutNumberOrZero(it.value()));
    return out;
}

QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

Heatmap heatmapOf(const QJsonValue &value)
{
    // Value-initialised, so every cell the reply does not fill stays zero.
    Heatmap grid{};
    const QJsonArray rows = value.toArray();
    // Only the first 7 rows and 24 cells per row are read, and a row that is not an array stays
    // all zero; a reply of 3 rows of 10 numbers fills grid[0..2][0..9] and leaves the rest 0.
    for (int r = 0; r < 7 && r < rows.size(); ++r) {
        if (!rows.at(r).isArray())
            continue;
        const QJsonArray row = rows.at(r).toArray();
        for (int h = 0; h < 24 && h < row.size(); ++h)
            grid[std::size_t(r)][std::size_t(h)] = cutNumberOrZero(row.at(h));
    }
    return grid;
}

QList<NamedCount> namedCountsOf(const QJsonValue &value)
{
    QList<NamedCount> out;
    for (const QJsonObject &e : objectsOf(value))
        out.append({textOrEmpty(e.value("name"_L1)), cutNumberOrZero(e.value("count"_L1)),
                    numberOrZero(e.value("amount"_L1))});
    return out;
}

// An id may arrive as a string or a number; a number is written with up to 16 significant digits,
// so 1234567 becomes "1234567", and any other kind gives an empty string.
QString idText(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 16) : QString();
}

} // namespace

double percentOf(const QJsonValue &value)
{
    const double x = numberOrZero(value);
    // Values above 1 are taken as already in percent and the rest as fractions: 0.25 gives 25, 40
    // stays 40, and exactly 1 gives 100.
    return x > 1 ? x : x * 100;
}

Report Report::fromJson(const QJsonObject &reply)
{
    Report r;
    r.from = textOrEmpty(reply.value("from"_L1));
    r.to = textOrEmpty(reply.value("to"_L1));
    const QJsonObject bookings = objectOf(reply.value("bookings"_L1));
    r.bookings.total = cutNumberOrZero(bookings.value("total"_L1));
    r.bookings.byStatus = countsOf(bookings.value("by_status"_L1));
    r.bookings.bySource = countsOf(bookings.value("by_source"_L1));
    r.bookings.heatmap = heatmapOf(bookings.value("heatmap"_L1));
    // Daily entries that are not objects are skipped, so the list holds only the dated counts the
    // reply really has.
    for (const QJsonObject &e : objectsOf(bookings.value("daily"_L1)))
        r.bookings.daily.append({textOrEmpty(e.value("date"_L1)), cutNumberOrZero(e.value("count"_L1))});
    r.bookings.byService = namedCountsOf(bookings.value("by_service"_L1));
    r.bookings.byResource = namedCountsOf(bookings.value("by_resource"_L1));
    r.bookings.noShowRate = percentOf(bookings.value("no_show_rate"_L1));
    r.bookings.cancelRate = percentOf(bookings.value("cancel_rate"_L1));
    r.bookings.confirmRate = percentOf(bookings.value("confirm_rate"_L1));

    const QJsonObject revenue = objectOf(reply.value("revenue"_L1));
    r.revenue.total = numberOrZero(revenue.value("total"_L1));
    for (const QJsonObject &e : objectsOf(revenue.value("daily"_L1)))
        r.revenue.daily.append({textOrEmpty(e.value("date"_L1)), numberOrZero(e.value("amount"_L1))});

    const QJsonObject customers = objectOf(reply.value("customers"_L1));
    r.customers.fresh = cutNumberOrZero(customers.value("new"_L1));
    r.customers.returning = cutNumberOrZero(customers.value("returning"_L1));
    for (const QJsonObject &c : objectsOf(customers.value("top"_L1)))
        r.customers.top.append({textOrEmpty(c.value("name"_L1)), idText(c.value("id"_L1)),
                                cutNumberOrZero(c.value("visits"_L1)), numberOrZero(c.value("spent"_L1))});

    const QJsonObject ai = objectOf(reply.value("ai"_L1));
    r.ai.questions = cutNumberOrZero(ai.value("questions"_L1));
    r.ai.answered = cutNumberOrZero(ai.value("answered"_L1));
    r.ai.booking = cutNumberOrZero(ai.value("booking"_L1));
    r.ai.handoff = cutNumberOrZero(ai.value("handoff"_L1));
    r.ai.fallback = cutNumberOrZero(ai.value("fallback"_L1));
    r.ai.answerRate = percentOf(ai.value("answer_rate"_L1));

    const QJsonObject inbox = objectOf(reply.value("inbox"_L1));
    r.inbox.conversations = cutNumberOrZero(inbox.value("conversations"_L1));
    r.inbox.messagesIn = cutNumberOrZero(inbox.value("messages_in"_L1));
    r.inbox.closed = cutNumberOrZero(inbox.value("closed"_L1));
    r.inbox.messagesOutAi = cutNumberOrZero(inbox.value("messages_out_ai"_L1));
    r.inbox.messagesOutStaff = cutNumberOrZero(inbox.value("messages_out_staff"_L1));
    // Read only when numeric; otherwise the field keeps the value Report starts with.
    if (const QJsonValue first = inbox.value("avg_first_response_sec"_L1); first.isDouble())
        r.inbox.firstResponseSeconds = first.toDouble();

    const QJsonObject broadcasts = objectOf(reply.value("broadcasts"_L1));
    r.broadcasts.count = cutNumberOrZero(broadcasts.value("count"_L1));
    r.broadcasts.recipients = cutNumberOrZero(broadcasts.value("recipients"_L1));
    return r;
}

} // namespace models::reports
