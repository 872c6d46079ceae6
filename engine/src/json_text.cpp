/*
 * Converts between JSON values and their UTF-8 text, including bare scalars and null, by wrapping
 * them in a one-element array, because QJsonDocument only accepts an array or an object.
 */
#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravosk::json {

QByteArray toText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The compact output is "[v]"; dropping the first and last byte leaves v, e.g. "[5]" becomes
    // "5".
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue fromText(const QByteArray &text, bool *ok)
{
    if (text.trimmed().isEmpty()) {
        if (ok)
            *ok = true;
        return QJsonValue();
    }
    QJsonParseError error{};
    // Text such as "1,2" parses as a two-element array and is rejected by the size check.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    const bool good = error.error == QJsonParseError::NoError && doc.isArray()
                      && doc.array().size() == 1;
    if (ok)
        *ok = good;
    return good ? doc.array().at(0) : QJsonValue();
}

} // namespace ravosk::json
