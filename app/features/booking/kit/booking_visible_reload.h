#pragma once

// Reload on visibility for sections that show store-backed data: a pulse
// reloads a shown section at once and a hidden one when it is shown again.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace core {
class BookingData;
}

namespace booking {

class BookingVisibleReload : public QObject
{
    Q_OBJECT
public:
    // Lives as the section's child; reloadSilently reloads without a loading look.
    BookingVisibleReload(QWidget *section, core::BookingData *store, std::function<void()> reloadSilently);

    // Only the current section of the bookings page is shown.
    bool isShown() const;
    bool pendingReload() const { return m_pendingReload; }
    void onPulseVisible();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_section;
    std::function<void()> m_reload;
    bool m_pendingReload = false;
};

} // namespace booking
