#pragma once

// The shop's to-do beside the calendar: the bookings waiting for the shop
// from today on, today's schedule and its figures, with one-tap confirm and
// reject. Two views share one BookingTodo: the agenda panel of a wide
// window and the to-do bar (wide or phone form) of a narrower one.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QListView;
class QTimer;

namespace kit {
class Text;
}

namespace booking {

// Today's bookings that still count (not cancelled, rejected or expired).
QList<models::Booking> todayActive(const QList<models::Booking> &today);
struct TodayFigures {
    int bookings = 0;  // 今日預約
    int left = 0;      // 待服務: confirmed and not yet ended
    int arrived = 0;   // 已報到
};
TodayFigures todayFigures(const QList<models::Booking> &today, const QDateTime &taipeiNow);
// The service, the resource and the party size, joined by "・".
QString bookingMeta(const models::Booking &b);
// The number, or "99+" from 100 on.
QString countBadgeText(qsizetype n);

class BookingTodo : public QObject
{
    Q_OBJECT
public:
    // A self-loading to-do follows the store's bookings; otherwise its owner
    // hands it the lists it loaded (setLists).
    explicit BookingTodo(core::BookingData *data, QObject *parent = nullptr, bool selfLoading = true);

    core::BookingData *data() const { return m_data; }
    // The clock that says what today is (the system's unless set).
    void setClock(const core::Clock *clock) { m_clock = clock; }
    const core::Clock *clock() const { return m_clock; }
    // Loads the queue (from today on) and today's bookings; every change of
    // the store's bookings loads them again, silently.
    void reload();
    // `failure`: why the lists could not be read, while none has been read.
    void setLists(const QList<models::Booking> &pending, const QList<models::Booking> &today, bool loaded,
                  const std::optional<QString> &failure = std::nullopt);
    const QList<models::Booking> &pending() const { return m_pending; }
    const QList<models::Booking> &today() const { return m_today; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &failure() const { return m_failure; }
    // Asks the owner to read the lists again.
    void retry() { Q_EMIT retryRequested(); }
    const QSet<qint64> &busy() const { return m_busy; }
    bool canAll() const;

    // Confirms, or rejects after asking for a reason; one at a time per
    // booking. `context` hosts the dialog and the notices.
    void quick(QWidget *context, const models::Booking &b, bool confirm);
    // A tap on a booking.
    void open(const models::Booking &b);

Q_SIGNALS:
    void changed();
    void openRequested(const models::Booking &b);
    void retryRequested();

private:
    QPointer<core::BookingData> m_data;
    const core::Clock *m_clock = nullptr;
    QList<models::Booking> m_pending;
    QList<models::Booking> m_today;
    bool m_loaded = false;
    // Which of the two lists of the newest load have come in: the to-do is
    // loaded once both have, or the bar would say nothing waits too soon.
    bool m_pendingIn = false;
    bool m_todayIn = false;
    std::optional<QString> m_failure;
    QSet<qint64> m_busy;
    int m_generation = 0;
};

// The rows of the agenda panel or the bar's chips, from the to-do.
class BookingCalendarTab;

// Puts the agenda panel and the to-do bars into the calendar tab's places,
// fed by the tab's own loads: the panel when the tab is 1060 wide or more,
// the bar when narrower, its phone form in the phone layout. A tap opens
// the booking as the tab's own blocks do.
BookingTodo *hostTodo(BookingCalendarTab *tab, core::BookingData *data);

class BookingTodoModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { title, pending, agenda, empty };
    enum Role { KindRole = Qt::UserRole + 1, BookingRole, TextRole, CountRole, PastRole };

    BookingTodoModel(BookingTodo *todo, bool chipsOnly, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    std::optional<models::Booking> bookingAt(int row) const;

private:
    struct Row {
        Kind kind;
        std::optional<models::Booking> booking;
        QString text;
        qsizetype count = 0;
        bool past = false;
    };
    void rebuild();
    BookingTodo *m_todo;
    bool m_chipsOnly;
    QList<Row> m_rows;
};

class BookingAgendaPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BookingAgendaPanel(BookingTodo *todo, QWidget *parent = nullptr);
    QListView *list() const { return m_list; }
    // The failure in place of the lists, while they could not be read.
    QWidget *failureView() const { return m_failure; }

private:
    void refresh();
    BookingTodo *m_todo;
    kit::Text *m_date;
    kit::Text *m_figures[3] = {};
    QListView *m_list;
    QWidget *m_failure = nullptr;
    QTimer *m_spin;
};

class BookingTodoBar : public QWidget
{
    Q_OBJECT
public:
    BookingTodoBar(BookingTodo *todo, bool phone, QWidget *parent = nullptr);
    QListView *list() const { return m_list; }
    QString summary() const;
    QAbstractButton *retryButton() const { return m_retry; }
    // The tile's icon colour: the group's while bookings wait, else success.
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    BookingTodo *m_todo;
    bool m_phone;
    kit::Text *m_summary;
    QWidget *m_icon;
    kit::Text *m_empty = nullptr;
    QAbstractButton *m_retry = nullptr;
    QListView *m_list;
    QTimer *m_spin;
};

} // namespace booking
