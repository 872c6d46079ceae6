#pragma once

// Moves a booking to another free date, time and resource. A time taken
// meanwhile keeps the dialog open, reloads the picker and leaves the
// booking where it was.

#include "core/booking_store.h"
#include "models/booking_models.h"
#include "widgets/booking/booking_slot_state.h"
#include "widgets/common/app_dialog.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace booking {

class BookingSlotPicker;

struct RescheduleResult {
    std::optional<models::Booking> booking;
    QDateTime date;
    QString time;
};

// The service the picker works with: the store's, else one made from the
// booking (its length, no resources, one place).
models::Service rescheduleService(const core::BookingData *data, const models::Booking &b);

class BookingRescheduleDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    BookingRescheduleDialog(core::BookingData *data, const models::Booking &booking, QWidget *parent);

    BookingSlotPicker *picker() const { return m_picker; }
    bool busy() const { return m_busy; }
    const QString &errorText() const { return m_error; }
    const std::optional<SlotSelection> &selection() const { return m_selection; }
    const std::optional<RescheduleResult> &outcome() const { return m_result; }
    void submit();

    // While the move is on its way no way of closing works: its answer
    // must reach the sheet.
    void done(int result) override;

private:
    struct Parts {
        QWidget *body;
        QAbstractButton *cancel;
        QAbstractButton *confirm;
    };
    static Parts makeParts();
    static Options optionsFor(const Parts &parts, const core::BookingData *data, const models::Booking &booking);
    BookingRescheduleDialog(core::BookingData *data, const models::Booking &booking, QWidget *parent, Parts parts);
    void refresh();

    QPointer<core::BookingData> m_data;
    models::Booking m_b;
    models::Service m_service;
    QWidget *m_body = nullptr;
    BookingSlotPicker *m_picker = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_errorBox = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_confirm = nullptr;
    std::optional<SlotSelection> m_selection;
    std::optional<RescheduleResult> m_result;
    bool m_busy = false;
    QString m_error;
};

// Shows the dialog; `done` gets the result, or none when it was closed
// without a move.
BookingRescheduleDialog *showRescheduleDialog(QWidget *context, core::BookingData *data, const models::Booking &booking,
                                              std::function<void(const std::optional<RescheduleResult> &)> done);

} // namespace booking
