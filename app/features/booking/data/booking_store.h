#pragma once

// The booking store of one screen: every request of the booking area, and the
// catalogue cache (BookingCatalogue) its loads and writes fill. Stores share
// nothing; two stores of one shop meet only at the Worker.

#include "core/api_errors.h"
#include "features/booking/data/booking_catalogue.h"
#include "core/license_api.h"
#include "features/staff/data/staff_api.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"
#include "features/booking/data/booking_combination_models.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace core {

class Clock;
class WorkerApi;
class WorkspaceController;

// Taipei wall-clock time now (on the given clock, else the computer's), and
// today's Taipei date.
QDateTime taipeiNow(const Clock *clock = nullptr);
QDateTime taipeiToday(const Clock *clock = nullptr);

// What addClosures gives back.
struct ClosureAddResult {
    std::optional<qint64> affectedBookings;
    QList<models::Closure> items;
};

class BookingData : public QObject
{
    Q_OBJECT
public:
    // Without an api the store makes its own client on ws. Creating it sends
    // nothing; the creating screen calls loadMeta().
    explicit BookingData(WorkspaceController *ws, WorkerApi *api = nullptr, QObject *parent = nullptr);
    ~BookingData() override;

    template <typename T>
    using Done = std::function<void(const ApiResult<T> &)>;
    using Finished = std::function<void()>;

    // --- state: the catalogue cache, with the reads most callers want
    WorkspaceController *ws() const;
    WorkerApi *api() const;
    BookingCatalogue &catalogue() { return *m_catalogue; }
    const BookingCatalogue &catalogue() const { return *m_catalogue; }
    const QList<models::Service> &services() const { return m_catalogue->services(); }
    const QList<models::Resource> &resources() const { return m_catalogue->resources(); }
    const models::BookingSettings &settings() const { return m_catalogue->settings(); }
    bool loaded() const { return m_catalogue->loaded(); }
    const std::optional<ApiError> &error() const { return m_catalogue->error(); }
    std::optional<models::Service> serviceById(std::optional<qint64> id) const { return m_catalogue->serviceById(id); }
    std::optional<models::Resource> resourceById(std::optional<qint64> id) const
    {
        return m_catalogue->resourceById(id);
    }

    // --- lifecycle
    // Services, resources and settings (and on 0.9.0+ the add-ons); never
    // fails: a failure lands in error(). `finished` runs when it is over.
    void loadMeta(bool silent = false, Finished finished = {});
    void refreshAll();
    void loadAddons(QObject *context = nullptr, Done<QList<models::Addon>> done = {});
    // The roster when the Worker has one; never fails.
    void loadStaff(QObject *context = nullptr, std::function<void(const QList<StaffMember> &)> done = {});
    // After this the store tells nobody anything.
    void dispose();
    bool disposed() const { return m_disposed; }

    // --- version gates and permissions
    QString workerVersion() const;
    bool hasCombinationPricing() const;
    bool hasStaffRoster() const;
    bool can(const QString &permission) const;
    bool canAll() const;
    bool canSettings() const;
    bool canCustomers() const;

    // --- lookups
    static QueryPairs comboQuery(std::optional<qint64> variantId, const QList<qint64> &addonIds);
    QString bookingPageUrl() const;

    // --- bookings, availability, customers, waitlist
    void fetchBookings(const QDateTime &from, const QDateTime &to, const QString &status, QObject *context,
                       Done<QList<models::Booking>> done);
    void fetchBooking(qint64 id, const QDateTime &date, QObject *context, Done<std::optional<models::Booking>> done);
    // The booking of an id alone (an open request): none when the reply
    // carries no booking.
    void readBooking(qint64 id, QObject *context, Done<std::optional<models::Booking>> done);
    struct NewBooking {
        qint64 serviceId = 0;
        std::optional<qint64> variantId;
        QList<qint64> addonIds;
        std::optional<qint64> resourceId;
        QDateTime date;
        QString time;
        qint64 quantity = 1;
        QString customerName;
        QString phone;
        QString note;
        QString requestKey;
        models::BookingFieldValues fields;
        std::optional<qint64> customerId;
    };
    static QJsonObject createBookingBody(const NewBooking &b);
    void createBooking(const NewBooking &b, QObject *context, Done<std::optional<models::Booking>> done);
    void setStatus(const models::Booking &b, const QString &status, const std::optional<QString> &reason,
                   std::optional<qint64> amount, QObject *context, Done<std::optional<models::Booking>> done);
    void reschedule(const models::Booking &b, const QDateTime &date, std::optional<qint64> resourceId,
                    const QString &time, QObject *context, Done<std::optional<models::Booking>> done);
    void setNote(const models::Booking &b, const QString &note, QObject *context,
                 Done<std::optional<models::Booking>> done);
    void setAmount(const models::Booking &b, std::optional<qint64> amount, QObject *context,
                   Done<std::optional<models::Booking>> done);
    void updateBookingFields(const models::Booking &b, const models::BookingFieldValues &answers, QObject *context,
                             Done<std::optional<models::Booking>> done);
    void exportCsv(const QDateTime &from, const QDateTime &to, QObject *context, Done<QString> done);

    struct SlotQuery {
        qint64 serviceId = 0;
        std::optional<qint64> variantId;
        QList<qint64> addonIds;
        std::optional<qint64> resourceId;
        qint64 quantity = 1;
    };
    void availability(const SlotQuery &q, const QDateTime &date, QObject *context,
                      Done<QList<models::AvailabilitySlot>> done);
    void availabilityDays(const SlotQuery &q, const QDateTime &from, const QDateTime &to, QObject *context,
                          Done<QMap<QString, qint64>> done);
    void quote(const SlotQuery &q, QObject *context, Done<models::BookingQuote> done);
    void fetchOpenSlots(const QDateTime &date, std::optional<qint64> serviceId, QObject *context,
                        Done<QList<models::OpenSlotService>> done);
    void searchCustomers(const QString &text, QObject *context, Done<QList<models::CustomerLite>> done);
    void fetchCustomer(qint64 id, QObject *context, Done<std::optional<models::CustomerLite>> done);
    void fetchWaitlist(const QString &status, QObject *context, Done<QList<models::WaitlistEntry>> done);
    void cancelWaitlist(const models::WaitlistEntry &e, QObject *context, Done<ApiNothing> done);
    void notifyWaitlist(const models::WaitlistEntry &e, QObject *context,
                        Done<std::pair<bool, QStringList>> done);

    // --- catalogue
    void saveService(const models::Service &s, QObject *context, Done<models::Service> done);
    void saveResource(const models::Resource &r, QObject *context, Done<models::Resource> done);
    void deleteService(const models::Service &s, QObject *context, Done<ApiNothing> done);
    void deleteResource(const models::Resource &r, QObject *context, Done<ApiNothing> done);
    // Last writer wins: each moved record is put whole.
    void reorderServices(const QList<models::Service> &order, QObject *context, Done<ApiNothing> done);
    void reorderResources(const QList<models::Resource> &order, QObject *context, Done<ApiNothing> done);
    void saveAddon(const models::Addon &a, QObject *context, Done<std::optional<models::Addon>> done);
    void deleteAddon(const models::Addon &a, QObject *context, Done<ApiNothing> done);
    void createAddons(const QList<models::Addon> &addons, std::function<void(int created)> progress,
                      QObject *context, Done<QList<models::Addon>> done);

    // --- schedules and closures
    void fetchSchedule(models::ScheduleOwner type, qint64 id, QObject *context,
                       Done<QList<models::ScheduleItem>> done = {});
    void saveSchedule(models::ScheduleOwner type, qint64 id, const QList<models::ScheduleItem> &items,
                      QObject *context, Done<QList<models::ScheduleItem>> done);
    // At most one at a time: a call while one runs returns at once.
    void loadAllSchedules(bool force = false, Finished finished = {});
    bool loadingSchedules() const { return m_loadingSchedules; }

    void fetchClosures(const QDateTime &from, const QDateTime &to, QObject *context,
                       Done<QList<models::Closure>> done);
    struct NewClosures {
        QDateTime from;
        QDateTime to;
        std::optional<QString> start;
        std::optional<QString> end;
        std::optional<qint64> resourceId;
        QString note;
    };
    static QJsonObject addClosuresBody(const NewClosures &c);
    void addClosures(const NewClosures &c, QObject *context, Done<ClosureAddResult> done);
    void deleteClosure(const models::Closure &c, QObject *context, Done<ApiNothing> done);

    // --- settings (partial writes; each screen writes only its own groups)
    void saveSettingsPatch(const QJsonObject &patch, std::function<void()> applyLocally, QObject *context,
                           Done<ApiNothing> done);
    void saveBookingOffsets(qint64 openOffset, qint64 closeOffset, QObject *context, Done<ApiNothing> done);
    void saveBookingSettings(const models::BookingSettings &s, QObject *context, Done<ApiNothing> done);
    void saveReminders(const models::BookingSettings &s, const models::ReviewSettings &review, QObject *context,
                       Done<ApiNothing> done);
    void saveFormFields(const QList<models::BookingFormField> &fields, QObject *context, Done<ApiNothing> done);
    void saveWebBooking(bool enabled, const QString &notice, QObject *context, Done<ApiNothing> done);
    // Opens or closes booking by customers ("booking.enabled" alone).
    void saveOnlineBooking(bool enabled, QObject *context, Done<ApiNothing> done);

Q_SIGNALS:
    // Once per catalogue load or write that changed what it holds; the
    // catalogue's own signals name the kind.
    void changed();

private:
    void notify();
    void applySettings(const QJsonObject &document, CatalogueSettings &into) const;
    // A settings write; without a document in the answer, applyLocally
    // changes what the catalogue holds.
    void saveSettings(const QJsonObject &patch, std::function<void(CatalogueSettings &)> applyLocally,
                      QObject *context, Done<ApiNothing> done);
    void putBooking(const QJsonObject &booking, const models::BookingSettings &local, QObject *context,
                    Done<ApiNothing> done);
    void bookingChange(const QByteArray &verb, const QString &path, const QJsonObject &body, QObject *context,
                       Done<std::optional<models::Booking>> done);
    // Runs `then` after loadAddons (when asked) and a silent loadMeta.
    void reloadCatalogue(bool addons, Finished then);
    // A service or resource written (new when it has no id) and read back
    // after the catalogue reloads; noId when the reply names none.
    template <typename T>
    void saveCatalogueRecord(const T &record, CatalogueKind kind, QLatin1StringView key, const QString &route,
                             const QString &noId, QObject *context, Done<T> done);
    void deleteCatalogueRecord(models::ScheduleOwner owner, std::optional<qint64> id, const QString &route,
                               const QString &notFound, QObject *context, Done<ApiNothing> done);
    struct AddonRun;
    void createAddonsStep(const std::shared_ptr<AddonRun> &run);

    QPointer<WorkspaceController> m_ws;
    QPointer<WorkerApi> m_api;
    BookingCatalogue *m_catalogue;
    bool m_disposed = false;
    int m_metaGeneration = 0;
    bool m_loadingSchedules = false;
    int m_addonGeneration = 0;
};

// Hands one store down a screen: the store attached to the nearest of an
// object and its ancestors. Dependents listen to the store's changed().
struct BookingDataScope {
    static void attach(QObject *root, BookingData *store);
    static BookingData *maybeOf(const QObject *object);
};

} // namespace core
