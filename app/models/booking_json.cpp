/*
 * Converts loosely typed JSON values from the booking server into whole numbers, flags, text,
 * lists and objects. None of these readers reports an error: a value that cannot be read becomes a
 * fallback, none, or an empty result. Strings that themselves hold JSON, such as "[1,2]" or "{…}",
 * are decoded through decoded(). Whole-number and text conversions are delegated to the read::
 * helpers.
 */
#include "models/booking_json.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// For example, "12" becomes "[12]" and decodes to 12. Text that is not exactly one value, such as
// "1,2", decodes to two elements, so ok is false.
QJsonValue decoded(const QString &text, bool *ok)
{
    QJsonParseError error{};
    // Wrapped so a bare scalar ("12", "\"x\"") decodes as well.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    *ok = error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1;
    return *ok ? doc.array().at(0) : QJsonValue();
}

} // namespace

// Booleans give 1 or 0. Numbers are truncated toward zero, so 3.9 gives 3 and -3.9 gives -3.
// Strings must be a plain decimal integer after trimming, so "3.9" gives the fallback. Non-finite
// or out-of-range numbers also give the fallback.
qint64 _int(const QJsonValue &value, qint64 fallback)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return read::wholePart(value.toDouble()).value_or(fallback);
    if (value.isString())
        return read::wholeFromText(value.toString()).value_or(fallback);
    return fallback;
}

// Unlike _int, this returns none for a boolean.
std::optional<qint64> _intOrNull(const QJsonValue &value)
{
    if (value.isDouble())
        return read::wholePart(value.toDouble());
    if (value.isString())
        return read::wholeFromText(value.toString());
    return std::nullopt;
}

// Only the exact strings "true" and "1" count as true. "TRUE" or "yes" gives false, not the
// fallback. Any nonzero number, such as 0.5, is true.
bool _bool(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString())
        return value.toString() == "true"_L1 || value.toString() == "1"_L1;
    return fallback;
}

std::optional<bool> _boolOrNull(const QJsonValue &value)
{
    // Null, undefined and "" give none. Every other value goes to _bool with a fallback of false,
    // so an object or an array reads as false.
    if (read::isAbsent(value) || (value.isString() && value.toString().isEmpty()))
        return std::nullopt;
    return _bool(value, false);
}

QString _str(const QJsonValue &value)
{
    return read::anyAsText(value);
}

std::optional<QString> _strOrNull(const QJsonValue &value)
{
    if (read::isAbsent(value))
        return std::nullopt;
    // Numbers become their text (12.0 gives "12") and objects become compact JSON. Text that is
    // blank after trimming gives none.
    const QString t = _str(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Accepts either an array or a string holding a JSON array. A blank string, or a string such as
// "abc" that does not decode, gives none. "[]" gives an empty list. Null elements and elements
// whose text is empty are dropped.
std::optional<QStringList> _strListOrNull(const QJsonValue &value)
{
    if (read::isAbsent(value))
        return std::nullopt;
    QJsonValue list = value;
    if (value.isString()) {
        if (value.toString().trimmed().isEmpty())
            return std::nullopt;
        bool ok = false;
        list = decoded(value.toString(), &ok);
        if (!ok)
            return std::nullopt;
    }
    if (!list.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &e : list.toArray()) {
        if (read::isAbsent(e))
            continue;
        const QString t = _str(e);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Unlike _strListOrNull, a failure gives an empty list rather than none. Elements that are not
// whole numbers or integer strings are skipped, so [1,"2",true,null,"x"] gives {1,2}.
QList<qint64> _intList(const QJsonValue &value)
{
    QJsonValue list = value;
    if (value.isString()) {
        bool ok = false;
        list = decoded(value.toString(), &ok);
        if (!ok)
            return {};
    }
    QList<qint64> out;
    if (!list.isArray())
        return out;
    for (const QJsonValue &e : list.toArray()) {
        if (const auto n = _intOrNull(e))
            out << *n;
    }
    return out;
}

// A non-empty string holding an object, such as "{\"a\":1}", is decoded. Anything else gives an
// empty object, which cannot be told apart from a real {}.
QJsonObject _jsonObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString() && !value.toString().isEmpty()) {
        bool ok = false;
        const QJsonValue v = decoded(value.toString(), &ok);
        if (ok && v.isObject())
            return v.toObject();
    }
    return {};
}

// Elements that are not objects are dropped without notice.
QList<QJsonObject> asJsonList(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &e : value.toArray()) {
        if (e.isObject())
            out << e.toObject();
    }
    return out;
}

QJsonObject asJsonMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace models
