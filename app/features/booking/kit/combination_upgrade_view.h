#pragma once

// What stands in for a booking feature that an older Worker lacks.

#include "widgets/common/icons.h"

#include <QWidget>

namespace core {
class BookingData;
}

namespace booking {

// In place of a feature that needs Worker 0.9.0.
class CombinationUpgradeView : public QWidget
{
    Q_OBJECT
public:
    CombinationUpgradeView(core::BookingData *data, const QString &feature, kit::Icon icon, QWidget *parent = nullptr);
    static QString bodyText(const QString &feature, const QString &version);
};

} // namespace booking
