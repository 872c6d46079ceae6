#pragma once

// What the slot picker knows, apart from its widgets: the displayed month,
// the chosen day, resource, places and time, and the two requests (the
// free-time counts of the month's days and the free times of the day), each
// with its own sequence so that only the newest answer of a kind applies.

#include "core/api_errors.h"
#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace booking {

// The date, time, resource (none: the Worker picks) and places chosen.
struct SlotSelection {
    QDateTime date;
    QString time;
    std::optional<qint64> resourceId;
    qint64 quantity = 1;
    friend bool operator==(const SlotSelection &, const SlotSelection &) = default;
};

struct SlotPickerInputs {
    std::optional<models::Service> service;
    std::optional<QDateTime> initialDate;
    std::optional<qint64> initialResourceId;
    std::optional<qint64> quantity;  // fixed: no stepper
    std::optional<qint64> variantId;
    QList<qint64> addonIds;
    std::optional<QSet<qint64>> allowedResourceIds;
    QMap<qint64, QString> resourceNotes;
    std::optional<QString> lockedHint;
};

// The morning (before 12:00), afternoon (before 18:00) and evening groups
// of a day's slots, empty groups left out; an unreadable time is morning.
QList<std::pair<QString, QList<models::AvailabilitySlot>>> slotGroups(const QList<models::AvailabilitySlot> &slots);

class SlotPickerState : public QObject
{
    Q_OBJECT
public:
    // Starts loading at once (unless a resource must be chosen first).
    SlotPickerState(core::BookingData *data, SlotPickerInputs inputs, QObject *parent = nullptr);

    const SlotPickerInputs &inputs() const { return m_in; }
    core::BookingData *data() const { return m_data; }
    // The owner's new inputs: a new service starts over; a new variant,
    // add-ons, lock or narrower resource set drops the time and reloads.
    void setInputs(const SlotPickerInputs &next);

    // Drops the time and loads the days and the times again; `done` runs
    // when both requests have ended.
    void reload(std::function<void()> done = {});
    // Loads the days and the times again; the time stays while still free.
    void refresh(std::function<void()> done = {}) { reloadAll(std::move(done)); }
    void pickDate(const QDateTime &day);
    void goMonth(int n);
    void pickTime(const models::AvailabilitySlot &slot);
    void setResource(std::optional<qint64> id);
    void setSlotResource(std::optional<qint64> id);
    void setQuantity(qint64 quantity);
    void loadDays();
    void loadSlots();

    const QDateTime &month() const { return m_month; }
    const std::optional<QDateTime> &date() const { return m_date; }
    const std::optional<qint64> &resource() const { return m_resource; }
    const std::optional<qint64> &slotResource() const { return m_slotResource; }
    qint64 quantity() const { return m_quantity; }
    const std::optional<QString> &time() const { return m_time; }
    const std::optional<QMap<QString, qint64>> &dayCounts() const { return m_dayCounts; }
    bool daysLoading() const { return m_daysLoading; }
    const std::optional<core::ApiError> &daysError() const { return m_daysError; }
    const std::optional<QList<models::AvailabilitySlot>> &slots() const { return m_slots; }
    bool slotsLoading() const { return m_slotsLoading; }
    const std::optional<core::ApiError> &slotsError() const { return m_slotsError; }
    bool autoPickDay() const { return m_autoPick; }

    QList<models::Resource> resourceCandidates() const;
    bool needsResource() const;
    std::optional<models::AvailabilitySlot> selectedSlot() const;
    QString resourceLabel(qint64 id) const;
    bool showRemaining() const;
    bool hasService() const { return m_in.service && m_in.service->id; }
    models::ResourceMode resourceMode() const;
    // The month grid's arrows: back to the current month, on to twelve after it.
    bool canGoBack() const;
    bool canGoForward() const;
    std::optional<SlotSelection> selection() const;

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    // Every change of the complete choice; none while it is incomplete.
    void selectionChanged(const std::optional<booking::SlotSelection> &selection);

private:
    void initResource();
    void reloadAll(std::function<void()> done = {});
    void loadDaysThen(std::function<void()> done);
    void loadSlotsThen(std::function<void()> done);
    void emitSelection();
    void emitLater();
    core::BookingData::SlotQuery query() const;

    QPointer<core::BookingData> m_data;
    SlotPickerInputs m_in;
    QDateTime m_month;
    std::optional<QDateTime> m_date;
    std::optional<qint64> m_resource;
    std::optional<qint64> m_slotResource;
    qint64 m_quantity = 1;
    std::optional<QString> m_time;
    std::optional<QMap<QString, qint64>> m_dayCounts;
    bool m_daysLoading = false;
    std::optional<core::ApiError> m_daysError;
    int m_daysSeq = 0;
    std::optional<QList<models::AvailabilitySlot>> m_slots;
    bool m_slotsLoading = false;
    std::optional<core::ApiError> m_slotsError;
    int m_slotsSeq = 0;
    bool m_autoPick = false;
};

} // namespace booking
