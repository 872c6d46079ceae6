#pragma once

// How the booking records write optional values: none as JSON null.
// Private to the booking data's sources.

#include "features/booking/data/booking_models.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace models::write {

inline QJsonValue orNull(const std::optional<qint64> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue orNull(const std::optional<bool> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue orNull(const std::optional<QDateTime> &v)
{
    return orNull(_unix(v));
}

inline QJsonArray intArray(const QList<qint64> &list)
{
    QJsonArray out;
    for (qint64 v : list)
        out.append(v);
    return out;
}

} // namespace models::write
