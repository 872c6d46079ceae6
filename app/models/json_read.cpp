/*
 * Provides shared JSON readers for the models. Strict field readers report a value of the wrong
 * kind as user-facing text and return false. Lenient converters turn numbers, strings and flags
 * into whole numbers or text without failing. orderedMembers scans an object's bytes and lists its
 * members in written order, each with its raw value text. Throughout, "absent" means undefined or
 * null, and the error pointer is optional and written only on failure.
 */
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models::read {

namespace {

QString compactJson(const QJsonValue &value)
{
    // Any value that is not an array is wrapped as an object, so a scalar becomes "{}". Callers
    // pass only arrays and objects.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Whole numbers that fit print as integers; others as the shortest text
// that reads back as the same number (0.1, not 0.10000000000000001).
QString fullNumberText(double d)
{
    // The 9e18 bound keeps the cast to qint64 defined. For example, 3.0 gives "3", 1e20 gives
    // "1e+20", and 0.1 gives "0.1".
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e18)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

void reportWrongKind(QString *error, QLatin1StringView key, const QString &what)
{
    // The message is the key in corner brackets followed by the reason, for example 「version」應為文字.
    if (error)
        *error = u"「"_s + key + u"」"_s + what;
}

bool optionalTextField(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out,
                       QString *error)
{
    // An absent value resets out and succeeds. A value of the wrong kind leaves out unchanged and
    // returns false.
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        reportWrongKind(error, key, u"應為文字"_s);
        return false;
    }
    out = value.toString();
    return true;
}

bool textField(const QJsonObject &object, QLatin1StringView key, QString &out, QString *error,
               const QString &fallback)
{
    std::optional<QString> text;
    if (!optionalTextField(object, key, text, error))
        return false;
    // The fallback applies only when the value is absent. A present empty string stays empty.
    out = text.value_or(fallback);
    return true;
}

bool numberField(const QJsonObject &object, QLatin1StringView key, std::optional<double> &out,
                 QString *error)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isDouble()) {
        reportWrongKind(error, key, u"應為數字"_s);
        return false;
    }
    out = value.toDouble();
    return true;
}

bool objectField(const QJsonObject &object, QLatin1StringView key, QJsonObject &out, QString *error)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out = {};
        return true;
    }
    if (!value.isObject()) {
        reportWrongKind(error, key, u"應為物件"_s);
        return false;
    }
    out = value.toObject();
    return true;
}

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN and the infinities give none.
std::optional<qint64> wholePart(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

std::optional<qint64> wholeFromText(const QString &text)
{
    bool ok = false;
    // Parses base 10 after trimming. Inputs such as "1.0", "0x10" or "", and any value that
    // overflows qint64, make ok false and give none.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return wholePart(value.toDouble());
    if (value.isString())
        return wholeFromText(value.toString());
    return std::nullopt;
}

std::optional<QDateTime> unixSeconds(const QJsonValue &value)
{
    // Only JSON numbers are accepted; a string of seconds gives none. Fractional seconds are
    // dropped.
    if (!value.isDouble())
        return std::nullopt;
    const auto seconds = wholePart(value.toDouble());
    if (!seconds)
        return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*seconds);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

qint64 cutToWhole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Out-of-range values are clamped instead of failing, so 1e30 gives 9200000000000000000. NaN
    // and the infinities give 0.
    constexpr double kMax = 9.2e18;
    return static_cast<qint64>(std::clamp(std::trunc(value), -kMax, kMax));
}

double numberOrZero(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // Parses with the C locale, so "1.5" reads the same under any user locale, while "1,5"
        // gives 0.
        const double x = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok && std::isfinite(x) ? x : 0;
    }
    return 0;
}

qint64 cutNumberOrZero(const QJsonValue &value)
{
    return cutToWhole(numberOrZero(value));
}

qint64 wholeOrZero(const QJsonValue &value)
{
    return wholeNumber(value).value_or(0);
}

qint64 digitsOrZero(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d))
            return 0;
        // Out of range values are clamped rather than left undefined.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value.isString()) {
        // A string must be an optional sign followed only by ASCII digits, with no blanks. Unlike
        // wholeFromText, " 12" gives 0. A lone "+" gives 0, and a digit string that overflows
        // gives 0 even though numbers are clamped.
        const QString s = value.toString();
        qsizetype i = 0;
        if (s.startsWith(u'+') || s.startsWith(u'-'))
            i = 1;
        if (i >= s.size())
            return 0;
        for (qsizetype j = i; j < s.size(); ++j) {
            if (s[j] < u'0' || s[j] > u'9')
                return 0;
        }
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool flagOrFalse(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString s = value.toString();
        // "TRUE" counts as true here, unlike _bool in booking_json, which is case-sensitive.
        return s == "1"_L1 || s.compare("true"_L1, Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

QString anyAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        return fullNumberText(value.toDouble());
    case QJsonValue::Object:
    case QJsonValue::Array:
        return compactJson(value);
    // Null and undefined give empty text.
    default:
        return {};
    }
}

QString textOrNumberText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return fullNumberText(value.toDouble());
    return {};
}

QString shortestNumberText(double value)
{
    // A value that converts to a whole number and back unchanged prints as an integer: 5.0 gives
    // "5" and 2.5 gives "2.5".
    if (const auto whole = wholePart(value); whole && double(*whole) == value)
        return QString::number(*whole);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> trimmedTextOrNone(const QJsonValue &value)
{
    // A blank string, or a value that is neither text nor a number, gives none.
    QString out;
    if (value.isString())
        out = value.toString().trimmed();
    else if (value.isDouble())
        out = shortestNumberText(value.toDouble());
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString comparableText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return compactJson(value);
    case QJsonValue::Double:
        // Unlike anyAsText, large whole numbers print in exponent form, so 1e17 gives "1e+17" here
        // but "100000000000000000" there. Null gives "null", which keeps it apart from undefined.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Null:
        return u"null"_s;
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

namespace {

qsizetype skipBlanks(QByteArrayView json, qsizetype i)
{
    // Skips only the four blank characters JSON allows.
    while (i < json.size() && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
        ++i;
    return i;
}

// Past the string that starts at i (its opening quote); -1 when unterminated.
qsizetype skipString(QByteArrayView json, qsizetype i)
{
    // A backslash skips the byte after it, so an escaped quote does not end the string.
    for (++i; i < json.size(); ++i) {
        if (json[i] == '\\')
            ++i;
        else if (json[i] == '"')
            return i + 1;
    }
    return -1;
}

// Past the value that starts at i; -1 when it does not end.
qsizetype skipValue(QByteArrayView json, qsizetype i)
{
    if (i >= json.size())
        return -1;
    if (json[i] == '"')
        return skipString(json, i);
    if (json[i] == '{' || json[i] == '[') {
        // Only the depth is counted, so a "}" may close a "[". Strings are skipped whole so that
        // brackets inside them are not counted.
        int depth = 0;
        while (i < json.size()) {
            const char c = json[i];
            if (c == '"') {
                i = skipString(json, i);
                if (i < 0)
                    return -1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return -1;
    }
    // A scalar runs up to the next comma or closing bracket, which takes in any trailing blanks;
    // the caller trims them.
    while (i < json.size() && json[i] != ',' && json[i] != '}' && json[i] != ']')
        ++i;
    return i;
}

} // namespace

// Keys are decoded and duplicate keys are kept in order. For example, {"b":1, "a":[2,3]} gives
// ("b","1") and ("a","[2,3]").
QList<std::pair<QString, QByteArray>> orderedMembers(QByteArrayView json)
{
    QList<std::pair<QString, QByteArray>> members;
    qsizetype i = skipBlanks(json, 0);
    if (i >= json.size() || json[i] != '{')
        return {};
    i = skipBlanks(json, i + 1);
    // "{}" gives an empty list, the same result that malformed input gives.
    if (i < json.size() && json[i] == '}')
        return members;
    while (i < json.size()) {
        if (json[i] != '"')
            return {};
        const qsizetype keyEnd = skipString(json, i);
        if (keyEnd < 0)
            return {};
        // The key with its escapes undone, as the JSON reader reads it.
        const QByteArray wrapped = '[' + json.sliced(i, keyEnd - i).toByteArray() + ']';
        const QString key = QJsonDocument::fromJson(wrapped).array().at(0).toString();
        i = skipBlanks(json, keyEnd);
        if (i >= json.size() || json[i] != ':')
            return {};
        i = skipBlanks(json, i + 1);
        const qsizetype valueEnd = skipValue(json, i);
        if (valueEnd < 0)
            return {};
        members.append({key, json.sliced(i, valueEnd - i).trimmed().toByteArray()});
        i = skipBlanks(json, valueEnd);
        if (i < json.size() && json[i] == ',') {
            i = skipBlanks(json, i + 1);
            continue;
        }
        // Text after the closing brace is not examined.
        if (i < json.size() && json[i] == '}')
            return members;
        // Anything other than a comma or a closing brace after a value discards every member read
        // so far.
        return {};
    }
    return {};
}

} // namespace models::read
