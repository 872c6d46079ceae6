// What the booking routes' two files share (booking_routes.cpp and
// booking_ops_routes.cpp): the framed route that honours the "booking_fault"
// switch, the booking record of a row and a shop's kv list.
#pragma once

#include "server.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace standin {

// Status, note, amount and answer changes, rescheduling and the free times;
// added by addBookingRoutes.
void addBookingOpsRoutes(Server &server);

void bookingRoute(Server &server, Method method, const std::string &pattern, const std::string &path,
                  WorkerHandler fn);
Json bookingRecord(const Row &row);
// A member who sees only its own bookings may open and act on those of its
// resources alone (403 otherwise).
void requireOwnBooking(const WorkerRequest &req, const Row &booking);
Json bookingKvList(Tx &tx, std::int64_t workspaceId, const char *key);

// The free start times ("10:30") of a service on a "yyyy-MM-dd" day, at the
// service's own length; none for an unknown service or day.
std::vector<std::string> freeTimesOn(Tx &tx, std::int64_t workspaceId, std::int64_t serviceId,
                                     const std::string &date, std::int64_t now);

// The waitlist (waitlist_routes.cpp): its routes, the salon's entries with
// its reminder and review settings, and its dates moved with the book.
void addWaitlistRoutes(Server &server);
// shut: the dates (yyyy-MM-dd, Taipei) the shop is closed; a coming entry
// waits for the next day it opens.
void seedSalonWaitlist(Tx &tx, std::int64_t workspaceId, std::int64_t now, const std::set<std::string> &shut);
void shiftWaitlistDates(Tx &tx, std::int64_t shift, std::int64_t now);

// The demo book's regular customers: its bookings and the reports' history.
struct DemoCustomer {
    const char *name;
    const char *phone;
    const char *lineUserId;  // null: came by phone or in person
};

inline constexpr std::array<DemoCustomer, 16> kDemoCustomers{{
    {"陳怡君", "0912-345-678", "U4af2c0de91b7e5a3c6d8f01234567801"},
    {"林佩珊", "0921-556-102", "U4af2c0de91b7e5a3c6d8f01234567802"},
    {"黃志明", "0933-210-785", nullptr},
    {"張雅婷", "0955-871-246", "U4af2c0de91b7e5a3c6d8f01234567804"},
    {"李宗翰", "0988-124-663", nullptr},
    {"王雅雯", "0910-662-915", "U4af2c0de91b7e5a3c6d8f01234567806"},
    {"吳欣怡", "0972-338-410", "U4af2c0de91b7e5a3c6d8f01234567807"},
    {"劉家豪", "0939-557-208", nullptr},
    {"蔡佳穎", "0918-403-772", "U4af2c0de91b7e5a3c6d8f01234567809"},
    {"楊淑芬", "0926-781-034", nullptr},
    {"許文傑", "0958-116-529", "U4af2c0de91b7e5a3c6d8f01234567811"},
    {"鄭筱涵", "0937-904-613", "U4af2c0de91b7e5a3c6d8f01234567812"},
    {"謝宜蓁", "0963-220-487", nullptr},
    {"郭俊宏", "0916-775-342", "U4af2c0de91b7e5a3c6d8f01234567814"},
    {"周品妤", "0982-549-176", "U4af2c0de91b7e5a3c6d8f01234567815"},
    {"曾詩婷", "0929-318-650", nullptr},
}};

}  // namespace standin
