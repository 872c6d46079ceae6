#pragma once

// What every booking section reads besides bookings: services, resources,
// the shop's booking settings, add-ons, staff and weekly schedules. Each kind
// has a version that moves only when what is held of it changes, and its own
// signal, so a section redraws or reloads for the kinds it shows and no other.
// Kinds the cache does not hold (bookings, closures, the waiting list) have a
// version too: it moves when one is written here or found changed elsewhere,
// and their queries reload on it. Holds no network; BookingData fills it.

#include "core/api_errors.h"
#include "features/staff/data/staff_api.h"
#include "features/booking/data/booking_combination_models.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace core {

enum class CatalogueKind {
    services,
    resources,
    settings,
    addons,
    staff,
    schedules,
    closures,
    bookings,
    waitlist,
    // Whether the catalogue has loaded, and its last failure.
    loading,
};
// Whether an add-on is the service itself under another name: the same name,
// or the name followed by an opening parenthesis (full-width or not).
bool isSelfAddon(const QString &serviceName, const QString &addonName);

inline constexpr int kCatalogueKinds = int(CatalogueKind::loading) + 1;

// The shop's settings the booking sections read, changed as one kind.
struct CatalogueSettings {
    models::BookingSettings booking;
    QList<models::BookingFormField> formFields;
    models::ReviewSettings review;
    QString shopName;
    bool webEnabled = false;
    QString webNotice;
    friend bool operator==(const CatalogueSettings &, const CatalogueSettings &) = default;
};

class BookingCatalogue : public QObject
{
    Q_OBJECT
public:
    explicit BookingCatalogue(QObject *parent = nullptr);

    int version(CatalogueKind kind) const { return m_versions[size_t(kind)]; }

    // --- reads
    const QList<models::Service> &services() const { return m_services; }
    const QList<models::Resource> &resources() const { return m_resources; }
    const CatalogueSettings &shopSettings() const { return m_settings; }
    const models::BookingSettings &settings() const { return m_settings.booking; }
    const QList<models::BookingFormField> &formFields() const { return m_settings.formFields; }
    const models::ReviewSettings &review() const { return m_settings.review; }
    const QString &shopName() const { return m_settings.shopName; }
    bool webEnabled() const { return m_settings.webEnabled; }
    const QString &webNotice() const { return m_settings.webNotice; }
    const QList<models::Addon> &addons() const { return m_addons; }
    bool addonsLoaded() const { return m_addonsLoaded; }
    const QList<StaffMember> &staff() const { return m_staff; }
    bool staffLoaded() const { return m_staffLoaded; }
    const std::optional<ApiError> &staffError() const { return m_staffError; }
    bool loaded() const { return m_loaded; }
    const std::optional<ApiError> &error() const { return m_error; }

    // --- lookups
    std::optional<models::Service> serviceById(std::optional<qint64> id) const;
    std::optional<models::Resource> resourceById(std::optional<qint64> id) const;
    std::optional<models::Addon> addonById(std::optional<qint64> id) const;
    std::optional<StaffMember> staffById(std::optional<qint64> id) const;
    QString resourceName(std::optional<qint64> id, const QString &fallback = QStringLiteral("不指定")) const;
    QList<models::Resource> resourcesOf(const models::Service &service) const;
    QList<models::Addon> addonsOf(const models::Service &service, bool activeOnly = true) const;
    QList<models::Service> servicesUsingAddon(qint64 addonId) const;
    static QString scheduleKey(models::ScheduleOwner type, qint64 id);
    std::optional<QList<models::ScheduleItem>> cachedSchedule(models::ScheduleOwner type, qint64 id) const;
    std::optional<std::pair<models::DayScheduleKind, QList<models::TimeRange>>>
    scheduleOn(models::ScheduleOwner type, qint64 id, const QDateTime &date) const;

    // --- writes; each moves its kind when what is held differs
    void putServices(const QList<models::Service> &services);
    // Staff first, then rooms, then the rest; each group by sort.
    void putResources(QList<models::Resource> resources);
    void putSettings(const CatalogueSettings &settings);
    void editSettings(const std::function<void(CatalogueSettings &)> &edit);
    void putAddons(const QList<models::Addon> &addons);
    void putStaff(const QList<StaffMember> &staff);
    void putStaffFailure(const ApiError &error);
    void putLoadState(bool loaded, const std::optional<ApiError> &error);
    void putSchedule(const QString &key, const QList<models::ScheduleItem> &items);
    void dropSchedule(const QString &key);
    // A kind changed at the server though nothing here shows it (a booking
    // written, a conflict answered): its listeners reload.
    void touch(CatalogueKind kind);
    // Several kinds as one change: a listener of more than one hears it once.
    void touch(std::initializer_list<CatalogueKind> kinds);
    // Runs several puts as one change, told once all of them are applied.
    void batch(const std::function<void()> &puts);
    // The number of the change being told (one per write, load or touch).
    int change() const { return m_change; }
    // A write of a kind ended: its listeners hear of it once, whether or not
    // the reload since `since` found anything changed.
    void settle(CatalogueKind kind, int since);
    // After this nothing is told any more.
    void dispose() { m_disposed = true; }

    static void sortResources(QList<models::Resource> &list);

Q_SIGNALS:
    void kindChanged(core::CatalogueKind kind, int version);
    void servicesChanged();
    void resourcesChanged();
    void settingsChanged();
    void addonsChanged();
    void staffChanged();
    void schedulesChanged();
    void closuresChanged();
    void bookingsChanged();
    void waitlistChanged();
    void loadingChanged();

private:
    void move(CatalogueKind kind);
    void tell(CatalogueKind kind);

    std::array<int, kCatalogueKinds> m_versions{};
    int m_change = 0;
    int m_batchDepth = 0;
    QList<CatalogueKind> m_untold;
    QList<models::Service> m_services;
    QList<models::Resource> m_resources;
    CatalogueSettings m_settings;
    QList<models::Addon> m_addons;
    bool m_addonsLoaded = false;
    QList<StaffMember> m_staff;
    bool m_staffLoaded = false;
    std::optional<ApiError> m_staffError;
    bool m_loaded = false;
    std::optional<ApiError> m_error;
    QHash<QString, QList<models::ScheduleItem>> m_schedules;
    bool m_disposed = false;
};

// Runs `then` on `context` whenever one of `kinds` changes, once per change.
QMetaObject::Connection onKinds(const BookingCatalogue *catalogue, QObject *context,
                                std::initializer_list<CatalogueKind> kinds, std::function<void()> then);

} // namespace core
