// What the booking routes' two files share (booking_routes.cpp and
// booking_ops_routes.cpp): the framed route that honours the "booking_fault"
// switch, the booking record of a row and a shop's kv list.
#pragma once

#include "server.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Status, note, amount and answer changes, rescheduling and the free times;
// added by addBookingRoutes.
void addBookingOpsRoutes(Server &server);

void bookingRoute(Server &server, Method method, const std::string &pattern, const std::string &path,
                  WorkerHandler fn);
Json bookingRecord(const Row &row);
Json bookingKvList(Tx &tx, std::int64_t workspaceId, const char *key);

// The free start times ("10:30") of a service on a "yyyy-MM-dd" day, at the
// service's own length; none for an unknown service or day.
std::vector<std::string> freeTimesOn(Tx &tx, std::int64_t workspaceId, std::int64_t serviceId,
                                     const std::string &date, std::int64_t now);

// The waitlist (waitlist_routes.cpp): its routes, the salon's entries with
// its reminder and review settings, and its dates moved with the book.
void addWaitlistRoutes(Server &server);
void seedSalonWaitlist(Tx &tx, std::int64_t workspaceId, std::int64_t now);
void shiftWaitlistDates(Tx &tx, std::int64_t shift, std::int64_t now);

}  // namespace standin
