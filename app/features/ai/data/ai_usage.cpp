// The usage, provider key and external model records (declared in ai.h).

#include "features/ai/data/ai.h"

#include "features/ai/data/ai_read_lists.h"
#include "models/json_read.h"

#include <QHash>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace models {

using namespace ai_read;

// ---- Usage

UsageDay UsageDay::fromJson(const QJsonObject &o)
{
    // Brace order follows UsageDay's member order: date text, estimated neurons, then the call
    // count.
    return {text(o.value("date"_L1)), real(o.value("neurons"_L1)), whole(o.value("calls"_L1))};
}

// Fails with listOrMissing's reason in `error` only when it rejects "history"; past that check a
// record is always returned, with unreadable values left at their defaults.
std::optional<AiExternalUsage> AiExternalUsage::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray history;
    if (!listOrMissing(o, "history"_L1, history, error))
        return std::nullopt;
    const QJsonValue todayValue = o.value("today"_L1);
    // A "today" that is absent or not an object is read as an empty object, so every daily counter
    // below comes from an absent value.
    const QJsonObject today = todayValue.isObject() ? todayValue.toObject() : QJsonObject();
    AiExternalUsage u;
    const QString provider = text(o.value("provider"_L1));
    // Only the two known provider ids are taken; any other text leaves provider at its default.
    if (provider == AiProvider::openai || provider == AiProvider::gemini)
        u.provider = provider;
    // An empty model text keeps the record's default model.
    if (const QString model = text(o.value("model"_L1)); !model.isEmpty())
        u.model = model;
    u.calls = whole(today.value("calls"_L1));
    u.inTokens = whole(today.value("in_tokens"_L1));
    u.outTokens = whole(today.value("out_tokens"_L1));
    u.errors = whole(today.value("errors"_L1));
    u.fallbacks = whole(today.value("fallbacks"_L1));
    // The cost is taken only when it is a JSON number; otherwise costUsd keeps its default.
    if (const QJsonValue cost = today.value("cost_usd"_L1); cost.isDouble())
        u.costUsd = cost.toDouble();
    u.limitTokens = whole(o.value("limit_tokens"_L1));
    // A percent sent by the server wins. Otherwise it is derived: 300 in plus 200 out tokens with
    // limit_tokens 2000 gives 500 / 2000 * 100 = 25.0. With a limit below 1, percent keeps its
    // default and nothing is divided by zero.
    if (const QJsonValue percent = o.value("percent"_L1); percent.isDouble())
        u.percent = percent.toDouble();
    else if (u.limitTokens >= 1)
        u.percent = double(u.inTokens + u.outTokens) / double(u.limitTokens) * 100.0;
    u.degraded = flag(o.value("degraded"_L1));
    return u;
}

// Fails when listOrMissing rejects "history" or when a present "external" object fails to read;
// both failures leave their reason in `error`.
std::optional<AiUsage> AiUsage::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray history;
    if (!listOrMissing(o, "history"_L1, history, error))
        return std::nullopt;
    AiUsage u;
    u.dateUtc = text(o.value("date_utc"_L1));
    u.usedNeuronsEst = real(o.value("used_neurons_est"_L1));
    u.limit = real(o.value("limit"_L1));
    // Same precedence as the external block: 2500 estimated neurons of a 10000 limit gives 25.0. A
    // limit of 0 or below leaves the default.
    if (const QJsonValue percent = o.value("percent"_L1); percent.isDouble())
        u.percent = percent.toDouble();
    else if (u.limit > 0)
        u.percent = u.usedNeuronsEst / u.limit * 100.0;
    u.degraded = flag(o.value("degraded"_L1));
    u.resetAt = wholeOrNone(o.value("reset_at"_L1));
    // History items that are not objects are skipped without failing the read.
    for (const QJsonValue &item : history) {
        if (item.isObject())
            u.history.append(UsageDay::fromJson(item.toObject()));
    }
    // "external" is read only when it is an object; any other value leaves u.external at its
    // default. A failure inside it fails the whole usage read.
    if (const QJsonValue ext = o.value("external"_L1); ext.isObject()) {
        auto external = AiExternalUsage::fromJson(ext.toObject(), error);
        if (!external)
            return std::nullopt;
        u.external = *external;
    }
    return u;
}

double AiUsage::remaining() const
{
    // Clamped at zero, so an overrun reads as nothing left: 12000 used of 10000 gives 0, not
    // -2000.
    return std::max(0.0, limit - usedNeuronsEst);
}

// Always returns 14 entries, oldest first, ending on the usage day. Days without a history entry
// become zero entries, so a chart always gets a full two weeks.
QList<UsageDay> AiUsage::filledHistory(const QDateTime &now) const
{
    // On duplicate dates the later history entry replaces the earlier one.
    QHash<QString, UsageDay> byDate;
    for (const UsageDay &day : history)
        byDate.insert(day.date, day);
    // The base is UTC midnight of dateUtc. When dateUtc is empty or does not parse, the UTC date
    // of `now` is used instead.
    QDateTime base = QDateTime::fromString(dateUtc + u"T00:00:00Z"_s, Qt::ISODate);
    if (dateUtc.isEmpty() || !base.isValid())
        base = QDateTime(now.toUTC().date(), QTime(0, 0), QTimeZone::utc());
    base = base.toUTC();
    QList<UsageDay> out;
    out.reserve(14);
    // n runs from 13 down to 0, giving base minus 13 days up to base itself, in that order.
    for (int n = 13; n >= 0; --n) {
        const QDate d = base.addSecs(-qint64(n) * 24 * 3600).date();
        // Zero-padded year-month-day text, so each key has the same form as the history's date
        // strings. A history date written another way does not match, and its day reads as zero.
        const QString date = QStringLiteral("%1-%2-%3")
                                 .arg(d.year(), 4, 10, QLatin1Char('0'))
                                 .arg(d.month(), 2, 10, QLatin1Char('0'))
                                 .arg(d.day(), 2, 10, QLatin1Char('0'));
        // A day with no entry gets its date with 0 neurons and 0 calls.
        out.append(byDate.value(date, UsageDay{date, 0, 0}));
    }
    return out;
}

AiProviderKey AiProviderKey::fromJson(const QJsonObject &o)
{
    // Brace order follows AiProviderKey's members: configured flag, last four characters, update
    // time or none.
    return {flag(o.value("configured"_L1)), text(o.value("last4"_L1)), wholeOrNone(o.value("updated_at"_L1))};
}

// The map always holds exactly the two known provider ids. A provider that is absent or not an
// object gets a default key, and any other keys in the object are ignored.
QMap<QString, AiProviderKey> AiProviderKey::mapFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.isObject() ? value.toObject() : QJsonObject();
    QMap<QString, AiProviderKey> out;
    for (const QString &id : {AiProvider::openai, AiProvider::gemini}) {
        const QJsonValue entry = o.value(id);
        out.insert(id, entry.isObject() ? fromJson(entry.toObject()) : AiProviderKey());
    }
    return out;
}

AiExtModel AiExtModel::fromJson(const QJsonObject &o)
{
    // When the label is empty, the id is shown in its place.
    AiExtModel m{text(o.value("id"_L1)), text(o.value("label"_L1))};
    if (m.label.isEmpty())
        m.label = m.id;
    return m;
}

// A value that is not an array gives an empty list. Items that are not objects, and models whose
// id is empty, are dropped.
QList<AiExtModel> AiExtModel::listFromJson(const QJsonValue &value)
{
    QList<AiExtModel> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            continue;
        const AiExtModel m = fromJson(item.toObject());
        if (!m.id.isEmpty())
            out.append(m);
    }
    return out;
}

} // namespace models
