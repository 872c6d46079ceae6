#pragma once

// The dialogs around the schedule editor: one time range of a day (with
// presets and the HH:MM fields) and copying one weekday to others.

#include "features/booking/data/booking_schedule.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kit {
class AppDialog;
}

namespace booking {

// Answers a range, the delete marker (core::schedule::kDeleteRange) or none
// when dismissed. The dialog is returned open and deletes itself on close.
kit::AppDialog *showTimeRangeDialog(QWidget *context, const models::TimeRange &initial, const QString &title,
                                    std::function<void(std::optional<models::TimeRange>)> done,
                                    const QList<models::TimeRange> &others = {}, bool allowDelete = false);

// Answers the chosen weekdays in the order they were chosen, none when
// dismissed.
kit::AppDialog *showCopyDaysDialog(QWidget *context, int sourceDow, const QList<models::TimeRange> &ranges,
                                   std::function<void(std::optional<QList<int>>)> done);

} // namespace booking
