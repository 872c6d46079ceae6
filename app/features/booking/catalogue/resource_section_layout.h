#pragma once

// The resources section's layout rules and card texts as plain functions, so
// the widgets stay thin and the rules are checked by tables.
#include "features/staff/data/staff_api.h"
#include "features/booking/data/booking_models.h"

#include <QList>
#include <QString>

#include <utility>

namespace booking {

// Side margin of the resources column for the available width.
int resourceSideMargin(int width);
// Card columns for the available width (margins taken off first).
int resourceGridColumns(int width);
// "一次接一組" or "同時可接 N 組".
QString resourceCapacityText(qint64 capacity);
// "a 個啟用中", with "・i 個停用" when some are off.
QString resourceCountText(const QList<models::Resource> &group);
// Resources that have an id, grouped by kind in the kind order; kinds without
// any are left out; each group keeps the given order.
QList<std::pair<models::ResourceType, QList<models::Resource>>> groupResources(
    const QList<models::Resource> &resources);

// The card's foot: a crossed-out bell or a plain one, and its text. `member` is
// the roster member of a linked resource, or null when the roster lacks it.
struct ResourceNotifyLine {
    bool bellOff = false;
    QString text;
};
ResourceNotifyLine resourceNotifyLine(const models::Resource &r, bool staffSupported,
                                      const core::StaffMember *member);
// The staff pill's text of a linked resource.
QString resourceStaffPillText(const models::Resource &r, const core::StaffMember *member);
// The delete question's body, naming the services that use the resource.
QString resourceDeleteBody(const QStringList &serviceNames);

} // namespace booking
