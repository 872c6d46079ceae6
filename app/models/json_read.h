#pragma once

#include <QDateTime>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <utility>

// How every record reads its JSON. Two families:
//  - strict readers give none (or false with the reason) when a value is
//    absent or of the wrong kind, so the load that read it can fail;
//  - lenient readers never fail: a value of another kind is turned into the
//    field's kind or its default.
namespace models::read {

// ---- strict

// Missing or null.
bool isAbsent(const QJsonValue &value);
// Puts 「key」 followed by `what` into `error` when one is asked for.
void reportWrongKind(QString *error, QLatin1StringView key, const QString &what);

// A text that may be missing or null (then none); another kind fails with
// the reason in `error`.
bool optionalTextField(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out,
                       QString *error);
// A text that may be missing or null (then `fallback`); another kind fails.
bool textField(const QJsonObject &object, QLatin1StringView key, QString &out, QString *error,
               const QString &fallback = {});
// A number that may be missing or null (then none); another kind fails.
bool numberField(const QJsonObject &object, QLatin1StringView key, std::optional<double> &out,
                 QString *error);
// An object that may be missing or null (then empty); another kind fails.
bool objectField(const QJsonObject &object, QLatin1StringView key, QJsonObject &out, QString *error);

// The whole part of a number, none when it is not finite or does not fit in
// 64 bits.
std::optional<qint64> wholePart(double value);
// A text that spells a decimal whole number, blanks around it allowed.
std::optional<qint64> wholeFromText(const QString &text);
// A number's whole part (toward zero) or a text that spells a decimal whole
// number (blanks around it allowed); anything else is none.
std::optional<qint64> wholeNumber(const QJsonValue &value);
// Unix seconds as a local instant; only a number counts (its fraction is
// dropped).
std::optional<QDateTime> unixSeconds(const QJsonValue &value);

// ---- lenient

// A real number cut toward zero and held within 64 bits; not finite is 0.
qint64 cutToWhole(double value);
// A number as it stands; a text that spells a finite number (blanks around
// it allowed); anything else 0.
double numberOrZero(const QJsonValue &value);
// numberOrZero cut toward zero.
qint64 cutNumberOrZero(const QJsonValue &value);
// wholeNumber, 0 when there is none.
qint64 wholeOrZero(const QJsonValue &value);
// A number cut toward zero (clamped to 64 bits, not finite is 0); a text of
// decimal digits with an optional sign and no blanks; anything else 0.
qint64 digitsOrZero(const QJsonValue &value);
// true/false as they stand; a number unless it is 0; the text "1" or "true"
// in any letter case; anything else false.
bool flagOrFalse(const QJsonValue &value);
// Missing or null: ""; a text as it stands; a flag as "true"/"false"; a
// number as its decimal text; a list or object as its compact JSON.
QString anyAsText(const QJsonValue &value);
// A text as it stands, a number as its decimal text; anything else "".
QString textOrNumberText(const QJsonValue &value);
// Trimmed text or a number's shortest decimal text; empty or another kind is
// none.
std::optional<QString> trimmedTextOrNone(const QJsonValue &value);
// A number as the shortest decimal text a server would have meant.
QString shortestNumberText(double value);
// A value written as text so a list and its text form compare alike: a text
// as it stands, null as "null", anything else its compact JSON form.
QString comparableText(const QJsonValue &value);

// ---- member order

// The members of a JSON object text in the order they are written, each key
// with the raw text of its value; empty when the text is not an object. For
// answers whose order is shown (a QJsonObject sorts its keys). The text is
// expected to be valid JSON already; nothing here checks the values.
QList<std::pair<QString, QByteArray>> orderedMembers(QByteArrayView json);

} // namespace models::read
