#pragma once

// The lenient readers of the booking records, shared with the staff roster
// (same server, same loose values). None gives an undefined or null value.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

qint64 _int(const QJsonValue &value, qint64 fallback = 0);
std::optional<qint64> _intOrNull(const QJsonValue &value);
bool _bool(const QJsonValue &value, bool fallback = false);
std::optional<bool> _boolOrNull(const QJsonValue &value);
QString _str(const QJsonValue &value);
std::optional<QString> _strOrNull(const QJsonValue &value);
std::optional<QStringList> _strListOrNull(const QJsonValue &value);
QList<qint64> _intList(const QJsonValue &value);
QJsonObject _jsonObject(const QJsonValue &value);
QList<QJsonObject> asJsonList(const QJsonValue &value);
QJsonObject asJsonMap(const QJsonValue &value);

} // namespace models
