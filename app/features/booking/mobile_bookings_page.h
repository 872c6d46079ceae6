#pragma once

// "預約" on the phone: one week at a time as a strip of seven days from
// Monday, the chosen day's bookings as painted cards, and the ways to open
// and create a booking. Loads are numbered so that only the last week asked
// for is shown.

#include "features/booking/data/booking_models.h"
#include "features/booking/mobile_bookings_rows.h"
#include "features/shared/mobile_kit.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QListView;
class QVBoxLayout;

namespace core {
class BookingData;
class ClockTimer;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class Callout;
class IconButton;
class LinearProgress;
class Text;
} // namespace kit

namespace mobile {

class MobilePageTitle;

class BookingsBody;

class MobileBookingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MobileBookingsPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    BookingsBody *body() const { return m_body; }

private:
    BookingsBody *m_body;
};

class BookingsBody : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kReloadMs = 60'000;

    explicit BookingsBody(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~BookingsBody() override;

    // The week of the chosen day; quiet keeps the list without the bar.
    void load(bool quiet = false);
    // Makes the date the chosen day; another week loads.
    void pick(const QDateTime &date);
    void openBooking(const models::Booking &booking);
    void create();

    const QDateTime &chosenDay() const { return m_day; }
    QDateTime weekStart() const;
    QDateTime weekEnd() const;
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    quint64 loadNumber() const { return m_loadNumber; }
    int loadsFinished() const { return m_loadsFinished; }
    const QList<models::Booking> &bookings() const { return m_bookings; }
    // The day's bookings, and those of them still active.
    QList<models::Booking> dayBookings() const;
    QList<models::Booking> dayActive() const;

    core::BookingData *data() const { return m_data; }
    MobilePageTitle *title() const { return m_title; }
    kit::Button *createButton() const { return m_create; }
    kit::IconButton *previousButton() const { return m_prev; }
    kit::IconButton *nextButton() const { return m_next; }
    const QList<DayChip *> &chips() const { return m_chips; }
    QString dayTitle() const;
    // The count at the day line's end; empty when none shows.
    QString dayCount() const;
    kit::Button *todayButton() const { return m_toToday; }
    QString errorLine() const;
    QListView *list() const { return m_list; }
    DayRowsModel *rows() const { return m_model; }
    QWidget *progress() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildWeekStrip(QVBoxLayout *column);
    QVBoxLayout *buildDayLine(QVBoxLayout *column);
    void buildList(QVBoxLayout *dayColumn);
    void draw();
    void scheduleReload();
    void onOpenRequest();
    void startOpenRequest(qint64 id);
    QDateTime today() const;

    QPointer<core::WorkspaceController> m_ws;
    core::BookingData *m_data = nullptr;
    QPointer<core::ClockTimer> m_timer;
    QDateTime m_day;
    QList<models::Booking> m_bookings;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_loadNumber = 0;
    int m_loadsFinished = 0;
    bool m_started = false;
    bool m_wasActive = false;

    MobilePageTitle *m_title = nullptr;
    kit::Button *m_create = nullptr;
    kit::IconButton *m_prev = nullptr;
    kit::IconButton *m_next = nullptr;
    QList<DayChip *> m_chips;
    kit::Text *m_dayTitle = nullptr;
    kit::Text *m_dayCount = nullptr;
    kit::Button *m_toToday = nullptr;
    kit::LinearProgress *m_progress = nullptr;
    kit::Callout *m_callout = nullptr;
    QListView *m_list = nullptr;
    DayRowsModel *m_model = nullptr;
    PullGesture m_pull;
};

} // namespace mobile
