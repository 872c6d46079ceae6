#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace ravosk::json {

// JSON text of any value, scalars included (QJsonDocument only takes
// objects and arrays).
QByteArray toText(const QJsonValue &value);
// Parses any JSON value; ok is false for text that is not JSON.
QJsonValue fromText(const QByteArray &text, bool *ok = nullptr);

} // namespace ravosk::json
