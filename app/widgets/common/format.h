#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kit {

// Whole number rounded half away from zero, grouped with "," ("1,234,567").
QString fmtInt(std::optional<double> value);
// "NT$ " and fmtInt of the value.
QString fmtMoney(std::optional<double> value);
// "yyyy/MM/dd" in the value's own time zone.
QString fmtDate(const QDateTime &value);
// "yyyy/MM/dd HH:mm" in the value's own time zone; "—" for none.
QString fmtDateTime(const std::optional<QDateTime> &value);
// A badge count: the number below 100, "99+" from 100.
QString badgeText(qint64 count);

} // namespace kit
