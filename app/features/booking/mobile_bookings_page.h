#pragma once

// "預約" on the phone: one week at a time as a strip of seven days from
// Monday, the chosen day's bookings as painted cards, and the ways to open
// and create a booking. Loads are numbered so that only the last week asked
// for is shown.

#include "features/booking/data/booking_models.h"
#include "features/shared/mobile_kit.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;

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

// "12 月 14 日 – 12 月 20 日" for the week starting on that Monday.
QString bookingsWeekSubtitle(const QDateTime &weekStart);
// "12/15（二）", led by "今天 · ", "明天 · " or "昨天 · " near today.
QString bookingsDayTitle(const QDateTime &day, const QDateTime &today);
// "09:05" of a Taipei wall time.
QString bookingsClock(const QDateTime &taipei);

// The rows under the week strip: an empty-day card, the day's active
// bookings, then the notes. A reload of the same bookings repaints only the
// rows that changed.
class DayRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { empty, booking, cancelled, desktop };
    enum Role { KindRole = Qt::UserRole + 1, BookingRole };
    struct Row {
        Kind kind = Kind::booking;
        models::Booking booking;  // for a booking row
        qint64 count = 0;         // for the cancelled note
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    const Row *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
};

// Paints the rows: fixed heights by kind.
class DayRowsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 92;
    static constexpr int kNoteHeight = 40;
    static constexpr int kEmptyHeight = 96;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One day of the strip: the weekday (or "今天"), the day of the month and a
// dot when the day has bookings.
class DayChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DayChip(QWidget *parent = nullptr);
    void setDay(const QDateTime &day, bool today, bool chosen, qint64 active);
    const QDateTime &day() const { return m_day; }
    bool dotShown() const { return m_active > 0; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDateTime m_day;
    bool m_today = false;
    qint64 m_active = 0;
};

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
