#pragma once

// Records of Workers that price a booking as a combination (0.9.0 on):
// items, variants, per-staff adjustments, add-ons, the waitlist, open slots
// and quotes, with their own lenient readers (they differ on purpose from
// the booking readers: a missing flag is true, instants must be positive,
// lists may come as JSON text).

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace models {

// Whole numbers of a list (or of a JSON text of one): numbers cut toward
// zero and texts that hold an integer, others skipped.
QList<qint64> v9IntList(const QJsonValue &value);

// One priced line of a booking: "service", "variant", "addon" or "staff".
struct BookingItem {
    QString kind = QStringLiteral("service");
    std::optional<qint64> id;
    QString name;
    qint64 minutes = 0;
    qint64 price = 0;

    static BookingItem fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    static QList<BookingItem> listFrom(const QJsonValue &value);
    friend bool operator==(const BookingItem &, const BookingItem &) = default;
};

// A variant replaces the service's own length and price.
struct ServiceVariant {
    std::optional<qint64> id;
    QString name;
    qint64 duration = 60;
    qint64 price = 0;

    static ServiceVariant fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    static QList<ServiceVariant> listFrom(const QJsonValue &value);
    // The first problem, or none.
    std::optional<QString> validate() const;
    friend bool operator==(const ServiceVariant &, const ServiceVariant &) = default;
};

// What one resource adds to (or takes from) a service's length and price.
struct StaffAdjust {
    qint64 price = 0;
    qint64 minutes = 0;

    bool isZero() const { return price == 0 && minutes == 0; }
    QJsonObject toJson() const;
    // The first problem, beginning with the label, or none.
    std::optional<QString> validate(const QString &label) const;
    friend bool operator==(const StaffAdjust &, const StaffAdjust &) = default;
};

// Adjustments by resource id, in the order read.
using StaffAdjustMap = QList<std::pair<qint64, StaffAdjust>>;
StaffAdjustMap staffAdjustMapFrom(const QJsonValue &value);
// Ids in numeric order, zero adjustments left out.
QJsonObject staffAdjustMapToJson(const StaffAdjustMap &map);
std::optional<StaffAdjust> staffAdjustFor(const StaffAdjustMap &map, qint64 resourceId);

// The highest price an add-on may carry.
inline constexpr qint64 kAddonPriceMax = 10000000;

struct Addon {
    std::optional<qint64> id;
    QString name;
    QString description;
    qint64 duration = 0;
    qint64 price = 0;
    QList<qint64> resourceIds;
    bool active = true;
    qint64 sort = 0;
    std::optional<QDateTime> updatedAt;

    static Addon fromJson(const QJsonObject &o);
    // The body of a create or save: never "id" nor "updated_at".
    QJsonObject toJson() const;
    Addon copyWith(std::optional<bool> active = std::nullopt, std::optional<qint64> sort = std::nullopt) const;
    friend bool operator==(const Addon &, const Addon &) = default;
};

struct WaitlistEntry {
    qint64 id = 0;
    qint64 serviceId = 0;
    QString serviceName;
    QString variantName;
    QStringList addonNames;
    std::optional<qint64> resourceId;
    QString resourceName;
    QString date;
    QString status = QStringLiteral("waiting");
    std::optional<qint64> customerId;
    QString customerName;
    QString displayName;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> notifiedAt;
    std::optional<qint64> bookingId;

    static WaitlistEntry fromJson(const QJsonObject &o);
    QString combo() const;
    QString who() const;
};

struct OpenSlotService {
    qint64 serviceId = 0;
    QString name;
    std::optional<qint64> variantId;
    QString variantName;
    qint64 duration = 0;
    qint64 price = 0;
    QStringList times;

    static OpenSlotService fromJson(const QJsonObject &o);
    static QList<OpenSlotService> listFrom(const QJsonValue &value);
};

struct QuoteResource {
    qint64 id = 0;
    QString name;
    qint64 duration = 0;
    qint64 unitPrice = 0;

    static QuoteResource fromJson(const QJsonObject &o);
};

struct BookingQuote {
    QList<BookingItem> items;
    qint64 duration = 0;
    qint64 unitPrice = 0;
    qint64 amount = 0;
    QList<QuoteResource> resources;

    static BookingQuote fromJson(const QJsonObject &o);
};

struct ComboEstimate {
    qint64 minutes = 0;
    qint64 amount = 0;
    QStringList parts;

    QString toString() const;
    friend bool operator==(const ComboEstimate &, const ComboEstimate &) = default;
};

ComboEstimate estimateCombo(qint64 serviceMinutes, qint64 servicePrice, const std::optional<StaffAdjust> &adjust,
                            const std::optional<ServiceVariant> &variant, const QList<Addon> &addons = {});
// The shortest and the longest combination of a service.
std::pair<ComboEstimate, ComboEstimate> estimateComboRange(const QList<Addon> &addons, qint64 serviceMinutes,
                                                           qint64 servicePrice, const QList<qint64> &resourceIds,
                                                           const std::function<QString(qint64)> &resourceName,
                                                           const StaffAdjustMap &adjust,
                                                           const QList<ServiceVariant> &variants);

QString itemsSummary(const QList<BookingItem> &items);
qint64 itemsMinutes(const QList<BookingItem> &items);
qint64 itemsUnitPrice(const QList<BookingItem> &items);

} // namespace models
