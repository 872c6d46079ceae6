#pragma once

#include "features/customers/public/customer_booking_tile.h"
#include "features/customers/data/customers.h"

#include <QWidget>

class QVBoxLayout;

namespace widgets {

// A customer's bookings in two groups, those to come and the record, each
// with its count; a tile asks for its booking with openRequested().
class CustomerBookingList : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerBookingList(QWidget *parent = nullptr);

    // The bookings of `detail` (none: empty).
    void setDetail(const models::customers::CustomerDetail *detail);
    const QList<CustomerBookingTile *> &tiles() const { return m_tiles; }

Q_SIGNALS:
    void openRequested(qint64 bookingId);

private:
    void addGroup(const QString &title, const QList<models::inbox::UpcomingBooking> &list, const QString &none,
                  const QDateTime &now);

    QVBoxLayout *m_col;
    QList<CustomerBookingTile *> m_tiles;
};

} // namespace widgets
