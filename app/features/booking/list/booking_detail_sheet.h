#pragma once

// One booking in full, in a sheet sliding in over the window from the
// right: its time, contents, customer, answers, note and record, and the
// actions its status and the user's permission allow. Every change goes
// through the page's store (whose bookings signal reloads the open lists) and the
// sheet then shows the booking the Worker answered. The sheet never closes
// by itself; its notices float inside it.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace kit {
class AppDialog;
class LinearProgress;
class ScrollArea;
}

namespace booking {

// The footer's buttons for a status: the outlined ones, then the filled
// ones, in that order; or, when there is none, the line shown instead.
struct SheetFooter {
    QStringList outlined;
    QStringList filled;
    QString info;
};
SheetFooter sheetFooter(const QString &status, bool canAll);

// The amount proposed when completing: the unit price (of the items, else
// of the service in the store) times the places; none when it is not above 0.
std::optional<qint64> suggestedAmount(const models::Booking &b, const core::BookingData *data);
QString sheetResourceLabel(const core::BookingData *data, const models::Booking &b);
// "1 小時" or "服務 1 小時・含間隔共 1 小時 15 分".
QString bookingLengthLine(const models::Booking &b);

class BookingDetailSheet : public QWidget
{
    Q_OBJECT
public:
    // Covers `window` (a top-level widget) and slides in.
    BookingDetailSheet(core::BookingData *data, const models::Booking &booking, QWidget *window);
    ~BookingDetailSheet() override;

    const models::Booking &booking() const { return m_b; }
    bool busy() const { return m_busy; }
    const QString &errorText() const { return m_error; }
    bool isOpen() const { return m_open; }
    QWidget *panel() const { return m_panel; }

    // A store call answering the Worker's booking, or none.
    using Change = std::function<void(QObject *context, core::BookingData::Done<std::optional<models::Booking>> done)>;
    // The one path by which the sheet changes its booking.
    void run(Change change, const models::Booking &optimistic, const QString &notice);

    void confirmBooking();
    void rejectBooking();
    void cancelBooking();
    void markNoShow();
    void checkIn();
    void complete();
    void reschedule();
    void editNote();
    void editAmount();
    void editAnswers();
    void copyText(const QString &text, const QString &label);
    void openCustomer();
    void close();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void rebuild();
    void setBusy(bool busy);
    void clearError();
    void setStatus(const QString &status, const QString &notice, const std::optional<QString> &reason = std::nullopt,
                   const std::optional<qint64> &amount = std::nullopt, bool clearAmount = false);
    void snack(const QString &text);
    QWidget *header();
    QWidget *body();
    QWidget *track(QWidget *w);
    QWidget *timeCard();
    QWidget *contentGroup(const std::optional<models::Service> &service);
    QWidget *itemsGroup();
    QWidget *customerGroup();
    QWidget *answersGroup(const std::optional<models::Service> &service);
    QWidget *noteGroup();
    QWidget *reasonGroup();
    QWidget *recordGroup();
    QWidget *footer();
    QString slotText() const;
    QString lineClause() const;
    QString subtitle() const;

    QPointer<core::BookingData> m_data;
    models::Booking m_b;
    bool m_busy = false;
    bool m_open = true;
    QString m_error;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QVBoxLayout *m_footerSlot = nullptr;
    kit::ScrollArea *m_scroll = nullptr;
    kit::LinearProgress *m_progress = nullptr;
    QVariantAnimation *m_slide = nullptr;
    QList<QWidget *> m_actionControls;
};

// Opens the sheet over the context's window; `closed` runs when the user
// has closed it.
BookingDetailSheet *showBookingDetail(QWidget *context, core::BookingData *data, const models::Booking &booking,
                                      std::function<void()> closed = {});

// The amount dialog: gives the entered amount (none for an empty field) on
// confirm, nothing when closed. Digits only, at most 8.
kit::AppDialog *showAmountDialog(QWidget *context, const QString &subtitle, const QString &confirmLabel,
                                 std::optional<qint64> initial, const QString &title,
                                 std::function<void(std::optional<std::optional<qint64>>)> done);
// The note dialog: gives the note trimmed on 儲存, nothing when closed.
kit::AppDialog *showNoteDialog(QWidget *context, const QString &initial,
                               std::function<void(std::optional<QString>)> done);

} // namespace booking
