/*
 * Hand a booking request to the bookings page through a shop-scoped open request, then navigate
 * there. Both links first check the member's permissions and do nothing without them.
 */
#include "features/shared/booking_links.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"

using namespace Qt::StringLiterals;

namespace widgets {

QString shopOf(const core::WorkspaceController *ws)
{
    return ws && ws->workspace() ? ws->workspace()->id : QString();
}

void openBookingFromCustomer(core::WorkspaceController *ws, qint64 bookingId)
{
    // Opening an existing booking needs either "bookings.all" or "bookings.own"; starting a new
    // one below needs "bookings.all".
    if (!ws || !(ws->can(u"bookings.all"_s) || ws->can(u"bookings.own"_s)))
        return;
    // The bookings page takes the request once it can open a booking.
    core::OpenRequest::booking().request(shopOf(ws), bookingId);
    core::AppNav::go(u"bookings.calendar"_s);
}

void newBookingForCustomer(core::WorkspaceController *ws, qint64 customerId)
{
    if (!ws || !ws->can(u"bookings.all"_s))
        return;
    core::OpenRequest::bookingCreate().request(shopOf(ws), customerId);
    core::AppNav::go(u"bookings.calendar"_s);
}

} // namespace widgets
