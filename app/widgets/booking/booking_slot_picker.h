#pragma once

// The slot picker's screen: the resource chips, the places stepper, the
// month of days with their free-time counts and the chosen day's times in
// morning, afternoon and evening rows. All it knows lives in its
// SlotPickerState; it redraws from it.

#include "widgets/booking/booking_slot_state.h"
#include "widgets/common/icons.h"

#include <QWidget>

class QVBoxLayout;

namespace booking {

class BookingSlotPicker : public QWidget
{
    Q_OBJECT
public:
    BookingSlotPicker(core::BookingData *data, const SlotPickerInputs &inputs, QWidget *parent = nullptr);

    SlotPickerState *state() const { return m_state; }
    void setInputs(const SlotPickerInputs &inputs) { m_state->setInputs(inputs); }
    void reload(std::function<void()> done = {}) { m_state->reload(std::move(done)); }

Q_SIGNALS:
    void selectionChanged(const std::optional<booking::SlotSelection> &selection);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    QWidget *resourceArea();
    QWidget *quantityArea();
    QWidget *calendar();
    QWidget *slotArea();
    QWidget *hint(const QString &text, kit::Icon icon);

    SlotPickerState *m_state;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    bool m_wide = false;
    bool m_pending = false;
};

} // namespace booking
