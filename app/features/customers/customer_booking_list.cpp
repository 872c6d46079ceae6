/*
 * Lays out a customer's bookings in one column. setDetail throws away what was shown and rebuilds
 * two groups from the given detail: bookings still to come, then past ones. Each group is headed
 * by its count, or shows a placeholder line when it is empty. A click on any tile is passed on as
 * openRequested with that booking's id.
 */
#include "features/customers/customer_booking_list.h"

#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/text.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::inbox::UpcomingBooking;

namespace widgets {

CustomerBookingList::CustomerBookingList(QWidget *parent) : QWidget(parent)
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(theme::space::sm);
}

void CustomerBookingList::setDetail(const models::customers::CustomerDetail *detail)
{
    // The layout also holds the spacer added between the groups; it has no widget, so only its
    // item is deleted. m_tiles is cleared right after, so it never keeps pointers to the deleted
    // tiles.
    while (QLayoutItem *item = m_col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tiles.clear();
    if (!detail)
        return;
    // One instant is used for the split and for every tile, so a booking can't be counted in one
    // group and drawn as the other.
    const QDateTime now = QDateTime::currentDateTime();
    const QList<UpcomingBooking> upcoming = detail->upcoming(now);
    const QList<UpcomingBooking> past = detail->past(now);
    addGroup(u"即將到來（%1）"_s.arg(upcoming.size()), upcoming, u"沒有即將到來的預約"_s, now);
    m_col->addSpacing(theme::space::sm);
    addGroup(u"預約紀錄（%1）"_s.arg(past.size()), past, u"還沒有預約紀錄"_s, now);
}

void CustomerBookingList::addGroup(const QString &title, const QList<UpcomingBooking> &list, const QString &none,
                                   const QDateTime &now)
{
    auto *sub = new kit::Text(title, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    sub->setTextStyle(theme::TextStyle::labelMedium, 12.5, 600);
    m_col->addWidget(sub);
    if (list.isEmpty()) {
        m_col->addWidget(new kit::Text(none, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this));
        return;
    }
    for (const UpcomingBooking &b : list) {
        auto *tile = new CustomerBookingTile(b, false, now, this);
        const qint64 bookingId = b.id;
        // The id is captured by value, so the signal still carries the right booking after the
        // list is rebuilt.
        connect(tile, &QAbstractButton::clicked, this, [this, bookingId] { Q_EMIT openRequested(bookingId); });
        m_tiles << tile;
        m_col->addWidget(tile);
    }
}

} // namespace widgets
