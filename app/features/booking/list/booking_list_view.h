#pragma once

// The booking list's painted rows over its model: a wide table, or narrow a
// two-line form; a day header before each day's run when sorted by time.

#include "features/booking/list/booking_list_model.h"
#include "features/booking/data/booking_models.h"

#include <QDate>
#include <QListView>
#include <QPointer>

namespace core {
class BookingData;
} // namespace core

namespace booking {

class BookingListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kPhoneFrom = 900;
    static constexpr int kSourceFrom = 760;

    BookingListView(BookingListModel *model, core::BookingData *store, QWidget *parent = nullptr);
    void setNarrow(bool narrow);
    bool narrow() const { return m_narrow; }
    void setToday(const QDate &today) { m_today = today; }
    QDate today() const { return m_today; }
    core::BookingData *store() const { return m_store; }
    BookingListModel *listModel() const { return m_model; }

Q_SIGNALS:
    void bookingClicked(const models::Booking &booking);
    void rowWidthChanged(int width);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    BookingListModel *m_model;
    QPointer<core::BookingData> m_store;
    bool m_narrow = false;
    QDate m_today;
};

} // namespace booking
