#pragma once

// The slot picker's screen: the resource chips, the places stepper, the
// month of days with their free-time counts and the chosen day's times in
// morning, afternoon and evening rows. All it knows lives in its
// SlotPickerState; it redraws from it.

#include "features/booking/list/booking_slot_state.h"
#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace booking {

// A free start time: the time and, where places are shown, " 剩" and the
// places left in a smaller type. Outlined, or filled while selected.
class BookingTimeChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    BookingTimeChip(const QString &time, std::optional<qint64> remaining, bool selected, QWidget *parent = nullptr);

    std::optional<qint64> remaining() const { return m_remaining; }
    // The places' ink: the error colour at one place or none, muted above
    // that, the chip's own ink while selected.
    QColor remainingColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString remainingText() const;

    QString m_time;
    std::optional<qint64> m_remaining;
};

class BookingSlotPicker : public QWidget
{
    Q_OBJECT
public:
    BookingSlotPicker(core::BookingData *data, const SlotPickerInputs &inputs, QWidget *parent = nullptr);

    SlotPickerState *state() const { return m_state; }
    void setInputs(const SlotPickerInputs &inputs) { m_state->setInputs(inputs); }
    void reload(std::function<void()> done = {}) { m_state->reload(std::move(done)); }
    void refresh(std::function<void()> done = {}) { m_state->refresh(std::move(done)); }
    // The header over a day's times.
    static QString dayHeader(const QDateTime &day);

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
