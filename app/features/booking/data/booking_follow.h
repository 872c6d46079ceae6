#pragma once

#include "features/booking/data/booking_catalogue.h"

#include <functional>
#include <initializer_list>

class QObject;

namespace core {

class BookingData;

// Runs `then` on `context` whenever one of `kinds` of the store's catalogue
// changes, and whenever its workspace does (the member's permissions, the
// Worker's version). Nothing without a store.
void followBookingData(BookingData *store, QObject *context, std::initializer_list<CatalogueKind> kinds,
                       const std::function<void()> &then);
// Ends what followBookingData started, for a destructor: a widget's children
// go before its connections do.
void unfollowBookingData(BookingData *store, QObject *context);

} // namespace core
