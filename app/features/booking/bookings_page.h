#pragma once

#include "core/nav_registry.h"
#include "core/page_sections.h"
#include "pages/page_registry.h"

#include <QPointer>
#include <QWidget>

#include <QDateTime>

#include <array>
#include <functional>
#include <optional>

class QStackedLayout;

namespace core {
class BookingData;
class Clock;
class ClockTimer;
class WorkspaceController;
} // namespace core

namespace pages {

// "預約管理": one booking store for the page, ten sections. A section is made
// when first shown and then kept, hidden, until the page closes; hidden
// sections still learn of changes through the store's per-kind signals. The store is
// refreshed every 30 s while the page is shown and the program is in the
// foreground, and at once when the program comes back.
class BookingsPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kSectionCount = 10;
    static constexpr qint64 kRefreshMs = 30000;

    BookingsPage(core::WorkspaceController *ws, const QString &section, core::Clock *clock = nullptr,
                 QWidget *parent = nullptr);
    ~BookingsPage() override;

    core::NavPage navPage() const override { return core::NavPage::bookings; }
    QString section() const override;
    void setSection(const QString &section) override;

    // "calendar", "bookings.calendar"; anything else gives the calendar.
    static core::BookingSection sectionOf(const QString &name);
    core::BookingSection current() const { return m_section; }
    void showSection(core::BookingSection section);
    bool built(core::BookingSection section) const;
    QWidget *view(core::BookingSection section) const;
    core::BookingData *data() const { return m_data; }
    bool foreground() const { return m_foreground; }

    // Asks the bookings page of the member's shop to start a booking for a
    // customer (none first, then the id), then goes to the calendar.
    static void createForCustomer(core::WorkspaceController *ws, qint64 customerId);
    // The create dialog on the page's store; "已建立預約" when it booked.
    void openCreate(std::optional<QDateTime> date = std::nullopt, std::optional<qint64> customerId = std::nullopt,
                    std::function<void()> closed = {});
    bool creating() const { return m_creating; }

    // Called by the 30-second timer; refreshes only while shown and in front.
    void tick();
    // From the application's state: Active and Inactive count as foreground.
    void setForeground(bool foreground);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The one place that says which view shows a section.
    QWidget *makeSection(core::BookingSection section);
    void scheduleTick();
    // Opens the booking another page asked for (this shop's only).
    void onOpenRequest();
    // Starts the booking another page asked for (this shop's only).
    void onCreateRequest();

    QPointer<core::WorkspaceController> m_ws;
    core::Clock *m_clock;
    core::BookingData *m_data = nullptr;
    core::BookingSection m_section = core::BookingSection::calendar;
    QStackedLayout *m_stack = nullptr;
    std::array<QWidget *, kSectionCount> m_slots{};
    std::array<QPointer<QWidget>, kSectionCount> m_views{};
    QPointer<core::ClockTimer> m_timer;
    bool m_foreground = true;
    bool m_started = false;
    bool m_openWaiting = false;
    bool m_creating = false;
};

} // namespace pages
