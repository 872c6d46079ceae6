#pragma once

// Links to a booking from another feature's page (a customer's card, a staff
// member's figures): they ask the bookings page through an open request.

#include <QString>

namespace core {
class WorkspaceController;
}

namespace widgets {

// The id of the controller's shop ("" while none is chosen): what open
// requests carry.
QString shopOf(const core::WorkspaceController *ws);
// Opens one of a customer's bookings on the bookings page, for members who
// may see bookings; does nothing for the others.
void openBookingFromCustomer(core::WorkspaceController *ws, qint64 bookingId);
// "新增預約": the bookings page of the member's shop starts a booking for the
// customer (it takes the request when it opens).
void newBookingForCustomer(core::WorkspaceController *ws, qint64 customerId);

} // namespace widgets
