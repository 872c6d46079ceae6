#pragma once

// The reminder times' rules, apart from the widgets.

#include <QList>
#include <QString>

namespace booking::reminder_hours {

// "3 小時", "1 天": whole days from 24 on, else hours.
QString label(qint64 hours);
// The chips offered: the fixed set and the hours already chosen, ascending.
QList<qint64> offered(const QList<qint64> &chosen);
// Choosing a time: with two or more chosen the first one goes; then the
// list is kept largest first.
QList<qint64> select(const QList<qint64> &chosen, qint64 hours);
QList<qint64> deselect(const QList<qint64> &chosen, qint64 hours);
// The help line under "提醒時間".
QString help(const QList<qint64> &chosen);

} // namespace booking::reminder_hours
