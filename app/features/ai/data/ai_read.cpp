// How every AI record reads the Worker's JSON (declared in ai.h).

#include "features/ai/data/ai.h"

#include "features/ai/data/ai_read_lists.h"
#include "models/json_read.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

namespace ai_read {

// Returns the fallback only for an absent value; any other JSON kind is turned into text by
// read::anyAsText.
QString text(const QJsonValue &value, const QString &fallback)
{
    if (read::isAbsent(value))
        return fallback;
    return read::anyAsText(value);
}

namespace {

// Trims the text before parsing and refuses any result that is not finite, so a bad string never
// becomes a number.
std::optional<double> realFromText(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Rounds half away from zero, held within 64 bits.
std::optional<qint64> rounded(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double r = std::round(d);
    // Bounds sit just inside the 64-bit range, so the cast below cannot overflow; 1e19 gives the
    // qint64 maximum.
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

} // namespace

// Numbers are rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3; booleans, null,
// arrays and objects give the fallback.
qint64 whole(const QJsonValue &value, qint64 fallback)
{
    if (value.isString())
        return read::wholeFromText(value.toString()).value_or(fallback);
    if (value.isDouble())
        return rounded(value.toDouble()).value_or(fallback);
    return fallback;
}

std::optional<qint64> wholeOrNone(const QJsonValue &value)
{
    if (value.isString())
        return read::wholeFromText(value.toString());
    // Unlike whole(), a number goes through read::wholePart instead of being rounded here.
    if (value.isDouble())
        return read::wholePart(value.toDouble());
    return std::nullopt;
}

double real(const QJsonValue &value)
{
    if (value.isString())
        return realFromText(value.toString()).value_or(0);
    // Infinite or NaN numbers and unreadable strings all read as 0.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    return 0;
}

bool flag(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    // Any nonzero number counts as true; strings are not read and give the fallback.
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

bool listOrMissing(const QJsonObject &o, QLatin1StringView key, QJsonArray &out, QString *error)
{
    const QJsonValue v = o.value(key);
    // A missing key counts as an empty list and succeeds; a present value that is not an array
    // reports the wrong kind and leaves out untouched.
    if (read::isAbsent(v)) {
        out = {};
        return true;
    }
    if (!v.isArray()) {
        read::reportWrongKind(error, key, u"應為清單"_s);
        return false;
    }
    out = v.toArray();
    return true;
}

} // namespace ai_read

} // namespace models
