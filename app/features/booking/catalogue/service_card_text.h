#pragma once

// What a service card says and where the services grid puts it, as plain
// functions so the painted grid and its tests read the same words.

#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_combination_models.h"
#include "widgets/common/status_tone.h"

#include <QList>
#include <QString>

namespace core {
class BookingData;
}

namespace booking {

// "1 小時" or "1 小時–1 小時 30 分" over the variants.
QString serviceDurationText(const models::Service &service);
// "不顯示價格" when nothing costs; "NT$800–1,200" and the price note.
QString servicePriceText(const models::Service &service);
bool servicePriceBold(const models::Service &service);
// "2 個方案・3 個加選"; the shop's add-ons count once loaded (a self-named
// add-on left out), the service's own ids before.
QString serviceExtrasSummary(const models::Service &service, const QList<models::Addon> &shopAddons,
                             bool addonsLoaded);
QString serviceExtrasSummary(const models::Service &service, const core::BookingData &data);
// The capacity facts: "每時段 3 位" (direct bookings only), "每筆最多 4 位".
QStringList serviceSeatFacts(const models::Service &service);

struct ServiceBadge {
    QString text;
    kit::StatusTone tone = kit::StatusTone::neutral;
    friend bool operator==(const ServiceBadge &, const ServiceBadge &) = default;
};
QList<ServiceBadge> serviceBadges(const models::Service &service);

// The card's foot: no resources chosen, booked directly, or its resources.
struct ServiceFoot {
    enum class Kind { noResources, direct, resources };
    Kind kind = Kind::direct;
    QString text;
    QString toolTip;
};
ServiceFoot serviceFoot(const models::Service &service, const QList<models::Resource> &resolved);

// The grid's side margin and columns for the width it has.
int servicesSideMargin(int width);
int servicesColumns(int width);
// Four avatars 18 apart, then a "+n" circle.
inline constexpr int kAvatarSize = 26;
inline constexpr int kAvatarStep = 18;
int avatarStackWidth(int resourceCount);

} // namespace booking
