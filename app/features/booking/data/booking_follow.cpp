/*
 * Connects a context to a booking store's chosen catalogue kinds and to its workspace's changes,
 * and later disconnects both senders from that context.
 */
#include "features/booking/data/booking_follow.h"

#include "core/workspace_controller.h"
#include "features/booking/data/booking_store.h"

namespace core {

void followBookingData(BookingData *store, QObject *context, std::initializer_list<CatalogueKind> kinds,
                       const std::function<void()> &then)
{
    if (!store)
        return;
    onKinds(&store->catalogue(), context, kinds, then);
    if (WorkspaceController *ws = store->ws())
        QObject::connect(ws, &WorkspaceController::changed, context, then);
}

void unfollowBookingData(BookingData *store, QObject *context)
{
    if (!store)
        return;
    // Drops every connection from the catalogue to context, not only those made by
    // followBookingData.
    QObject::disconnect(&store->catalogue(), nullptr, context, nullptr);
    if (WorkspaceController *ws = store->ws())
        QObject::disconnect(ws, nullptr, context, nullptr);
}

} // namespace core
