#pragma once

// "開放線上預約": the switch every bookings section's header shows first,
// and the operation behind it (the rules section calls it too).

#include <QPointer>
#include <QWidget>

#include <functional>

namespace core {
class BookingData;
}

namespace kit {
class IconView;
class Spinner;
class Text;
class ToggleSwitch;
}

namespace booking {

// Turning off asks first; the settings change only when the Worker saved
// it. `finished` runs when it is over (saved, refused or cancelled).
void setOnlineBooking(QWidget *context, core::BookingData *store, bool on, std::function<void()> finished = {});

class BookingOnlineSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit BookingOnlineSwitch(core::BookingData *store, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool isOn() const;
    kit::ToggleSwitch *toggle() const { return m_toggle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void use();

    QPointer<core::BookingData> m_store;
    bool m_busy = false;
    kit::IconView *m_icon;
    kit::Text *m_text;
    kit::ToggleSwitch *m_toggle;
    kit::Spinner *m_spinner;
};

} // namespace booking
