/*
 * Turns a booking service's stored fields into the words, badges and sizes shown on a
 * services-grid card. Every function is a pure read of one `Service` plus any lists passed in, so
 * the painted grid and its tests get the same output for the same input. Ranges come from the
 * service's own `durationRange()` and `priceRange()`. Add-on counts depend on whether the shop's
 * add-on list has been loaded yet. The layout helpers map an available width to a margin, a column
 * count and an avatar strip width.
 */
#include "features/booking/catalogue/service_card_text.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_status.h"

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

QString serviceDurationText(const Service &service)
{
    // One value when every variant has the same length, otherwise the shortest and longest joined
    // by a dash.
    const auto [low, high] = service.durationRange();
    if (low == high)
        return fmtMinutes(low);
    return fmtMinutes(low) + u"–"_s + fmtMinutes(high);
}

QString servicePriceText(const Service &service)
{
    const auto [low, high] = service.priceRange();
    // A top price below 1 means no combination costs anything, so no figure is shown at all.
    if (high < 1)
        return u"不顯示價格"_s;
    QString text = fmtPrice(low);
    if (low != high) {
        QString top = fmtPrice(high);
        // The upper bound drops its currency prefix so the range reads "NT$800–1,200" instead of
        // repeating NT$.
        if (top.startsWith(u"NT$"))
            top = top.mid(3);
        text += u"–"_s + top;
    }
    if (!service.priceNote.isEmpty())
        text += u' ' + service.priceNote;
    return text;
}

bool servicePriceBold(const Service &service)
{
    // Uses the same test as the price text, so bold is used exactly when a figure is shown.
    return service.priceRange().second > 0;
}

QString serviceExtrasSummary(const Service &service, const QList<Addon> &shopAddons, bool addonsLoaded)
{
    qsizetype addons = service.addonIds.size();
    // Before the shop list arrives, the service's own ids are counted as-is. Afterwards only ids
    // matching a shop add-on are counted, and an add-on named like the service itself is left out,
    // so unknown or self-named ids drop from the count.
    if (addonsLoaded) {
        addons = 0;
        for (const Addon &a : shopAddons)
            if (a.id && service.addonIds.contains(*a.id) && !core::isSelfAddon(service.name, a.name))
                ++addons;
    }
    QStringList parts;
    if (service.hasVariants())
        parts << u"%1 個方案"_s.arg(service.variants.size());
    if (addons > 0)
        parts << u"%1 個加選"_s.arg(addons);
    // Empty when there are no variants and no counted add-ons.
    return parts.join(u"・"_s);
}

QString serviceExtrasSummary(const Service &service, const core::BookingData &data)
{
    return serviceExtrasSummary(service, data.catalogue().addons(), data.catalogue().addonsLoaded());
}

QStringList serviceSeatFacts(const Service &service)
{
    QStringList out;
    // Per-slot capacity only means something for direct bookings, which have no resources.
    if (service.resourceMode == ResourceMode::none)
        out << u"每時段 %1 位"_s.arg(service.capacity);
    if (service.maxQuantity > 1)
        out << u"每筆最多 %1 位"_s.arg(service.maxQuantity);
    return out;
}

QList<ServiceBadge> serviceBadges(const Service &service)
{
    using kit::StatusTone;
    QList<ServiceBadge> out;
    // Staff pricing is only reported while resources are in use, even if adjustments remain
    // stored.
    if (!service.staffAdjust.isEmpty() && service.resourceMode != ResourceMode::none)
        out.append({u"人員分價 %1 位"_s.arg(service.staffAdjust.size()), StatusTone::brand});
    if (service.approval == ApprovalMode::auto_)
        out.append({u"自動確認"_s, StatusTone::success});
    if (service.approval == ApprovalMode::manual)
        out.append({u"人工確認"_s, StatusTone::warning});
    // Either bound alone is enough; a missing bound leaves its side of the "～" blank.
    if (service.windowFrom || service.windowTo)
        out.append({u"期間限定 "_s + service.windowFrom.value_or(QString()) + u"～"_s
                        + service.windowTo.value_or(QString()),
                    StatusTone::info});
    if (service.minNoticeMinutes || service.maxDaysAhead)
        out.append({u"自訂提前／天數"_s, StatusTone::neutral});
    const qint64 before = service.bufferBefore;
    const qint64 after = service.bufferAfter;
    // At most one buffer badge: a combined one when both sides are set, otherwise whichever side
    // is positive.
    if (before > 0 && after > 0)
        out.append({u"前後間隔 %1/%2 分"_s.arg(before).arg(after), StatusTone::neutral});
    else if (before > 0)
        out.append({u"預約前間隔 %1 分"_s.arg(before), StatusTone::neutral});
    else if (after > 0)
        out.append({u"預約後間隔 %1 分"_s.arg(after), StatusTone::neutral});
    return out;
}

ServiceFoot serviceFoot(const Service &service, const QList<Resource> &resolved)
{
    ServiceFoot foot;
    // Checked before the direct case, so a resource-based service with no resources chosen is
    // flagged rather than shown as bookable.
    if (service.resourceMode != ResourceMode::none && service.resourceIds.isEmpty()) {
        foot.kind = ServiceFoot::Kind::noResources;
        foot.text = u"尚未選擇資源，顧客約不到"_s;
        return foot;
    }
    if (service.resourceMode == ResourceMode::none) {
        foot.kind = ServiceFoot::Kind::direct;
        foot.text = u"直接預約服務（不分人員）"_s;
        return foot;
    }
    foot.kind = ServiceFoot::Kind::resources;
    const QString word = service.resourceMode == ResourceMode::auto_ ? u"自動安排"_s : u"顧客選擇"_s;
    // The count comes from `resolved`, the resources actually found, which can be fewer than
    // `resourceIds`.
    foot.text = word + u"・%1 位／個"_s.arg(resolved.size());
    QStringList names;
    for (const Resource &r : resolved)
        names << r.name;
    foot.toolTip = word + u"："_s + (names.isEmpty() ? u"尚未選資源"_s : names.join(u"、"_s));
    return foot;
}

int servicesSideMargin(int width)
{
    if (width < 600)
        return 16;
    if (width < 900)
        return 24;
    return 32;
}

int servicesColumns(int width)
{
    // The column count uses the width left after both margins. For example, width 1000 gives
    // margin 32 and inner 936, which yields 2 columns; width 1144 gives inner 1080, which yields
    // 3.
    const int inner = width - 2 * servicesSideMargin(width);
    if (inner >= 1080)
        return 3;
    if (inner >= 640)
        return 2;
    return 1;
}

int avatarStackWidth(int resourceCount)
{
    if (resourceCount <= 0)
        return 0;
    const int shown = std::min(resourceCount, 4);
    // At most four avatars are drawn, plus one more step for the "+n" circle. For example, 6
    // resources give 26 + 18×3 + 18 = 98, and 1 resource gives 26.
    return kAvatarSize + kAvatarStep * (shown - 1) + (resourceCount > 4 ? kAvatarStep : 0);
}

} // namespace booking
