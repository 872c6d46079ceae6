/*
 * Reads the setup checklist's facts from JSON replies. factsFromStatus takes boolean flags from
 * the status's "setup" object, and the per-probe readers judge each Worker reply. A reader returns
 * nullopt only when a reply's shape cannot be read, so the key stays undecided rather than being
 * marked wrong. itemsOf and textOf are the shared helpers behind the list and notify readers.
 */
#include "features/dashboard/data/setup_facts.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace models::setup {

namespace {

// The reply's "items": none counts as empty; anything but a list is another shape.
std::optional<QJsonArray> itemsOf(const QJsonObject &reply)
{
    // A missing or null "items" counts as an empty list. A list probe then reports false, not
    // nullopt.
    const QJsonValue items = reply.value(u"items"_s);
    if (items.isUndefined() || items.isNull())
        return QJsonArray();
    if (!items.isArray())
        return std::nullopt;
    return items.toArray();
}

// A text, number or flag as text; a list or object is no text.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    return {};
}

} // namespace

const QStringList &keys()
{
    // Built once on first call and shared by every caller. The order is the checklist's display
    // order.
    static const QStringList all{u"line"_s, u"kb"_s, u"services"_s, u"hours"_s, u"richmenu"_s, u"notify"_s};
    return all;
}

// A missing or non-object "setup" gives empty facts. A key whose value is not a boolean is left
// out, so probes can still decide it.
Facts factsFromStatus(const QJsonObject &status)
{
    Facts facts;
    const QJsonValue setup = status.value(u"setup"_s);
    if (!setup.isObject())
        return facts;
    const QJsonObject object = setup.toObject();
    for (const QString &key : keys()) {
        const QJsonValue v = object.value(key);
        if (v.isBool())
            facts.insert(key, v.toBool());
    }
    return facts;
}

// Done when any item is an object whose status is not "disabled". An item with no status counts,
// since its value reads as empty text. Example: [{"status":"disabled"},{}] gives true, while
// [{"status":"disabled"}] or an empty list gives false.
std::optional<bool> kbDone(const QJsonObject &reply)
{
    const auto items = itemsOf(reply);
    if (!items)
        return std::nullopt;
    return std::any_of(items->begin(), items->end(), [](const QJsonValue &v) {
        return v.isObject() && v.toObject().value(u"status"_s).toString() != u"disabled"_s;
    });
}

std::optional<bool> listNotEmpty(const QJsonObject &reply)
{
    const auto items = itemsOf(reply);
    if (!items)
        return std::nullopt;
    return !items->isEmpty();
}

// Never returns nullopt: a missing or null default_group_id means not done.
std::optional<bool> richMenuDone(const QJsonObject &reply)
{
    const QJsonValue id = reply.value(u"default_group_id"_s);
    return !id.isUndefined() && !id.isNull();
}

// A missing settings or notify object reads as not done (false) rather than unknown. Done when
// either recipient field holds non-blank text. Example: handoff_user_ids "  " is blank, while
// booking_user_ids 42 reads as "42" and gives true.
std::optional<bool> notifyDone(const QJsonObject &reply)
{
    const QJsonValue settings = reply.value(u"settings"_s);
    if (!settings.isObject())
        return false;
    const QJsonValue notify = settings.toObject().value(u"notify"_s);
    if (!notify.isObject())
        return false;
    const QJsonObject n = notify.toObject();
    return !textOf(n.value(u"handoff_user_ids"_s)).trimmed().isEmpty()
           || !textOf(n.value(u"booking_user_ids"_s)).trimmed().isEmpty();
}

} // namespace models::setup
