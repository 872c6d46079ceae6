// What the booking routes' two files share (booking_routes.cpp and
// booking_ops_routes.cpp): the framed route that honours the "booking_fault"
// switch, the booking record of a row and a shop's kv list.
#pragma once

#include "server.h"

#include <cstdint>
#include <string>

namespace standin {

// Status, note, amount and answer changes, rescheduling and the free times;
// added by addBookingRoutes.
void addBookingOpsRoutes(Server &server);

void bookingRoute(Server &server, Method method, const std::string &pattern, const std::string &path,
                  WorkerHandler fn);
Json bookingRecord(const Row &row);
Json bookingKvList(Tx &tx, std::int64_t workspaceId, const char *key);

}  // namespace standin
