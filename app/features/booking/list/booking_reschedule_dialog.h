#pragma once

// Moves a booking to another free date, time and resource. A time taken
// meanwhile keeps the dialog open, reloads the picker and leaves the
// booking where it was.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_slot_state.h"

#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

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

// A layer over the window (the shared booking dialog frame); it deletes
// itself once closed. While the move is on its way no way of closing works:
// its answer must reach the sheet.
class BookingRescheduleDialog : public BookingDialogFrame
{
    Q_OBJECT
public:
    BookingRescheduleDialog(core::BookingData *data, const models::Booking &booking, QWidget *context);

    BookingSlotPicker *picker() const { return m_picker; }
    const QString &errorText() const { return m_error; }
    const std::optional<SlotSelection> &selection() const { return m_selection; }
    const std::optional<RescheduleResult> &outcome() const { return m_result; }
    void submit();

private:
    void refresh();

    QPointer<core::BookingData> m_data;
    models::Booking m_b;
    models::Service m_service;
    QVBoxLayout *m_column = nullptr;
    BookingSlotPicker *m_picker = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_errorBox = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_confirm = nullptr;
    std::optional<SlotSelection> m_selection;
    std::optional<RescheduleResult> m_result;
    QString m_error;
};

// Shows the dialog; `done` gets the result, or none when it was closed
// without a move.
BookingRescheduleDialog *showRescheduleDialog(QWidget *context, core::BookingData *data, const models::Booking &booking,
                                              std::function<void(const std::optional<RescheduleResult> &)> done);

} // namespace booking
