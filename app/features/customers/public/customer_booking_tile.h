#pragma once

#include "features/inbox/data/inbox.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QStringList>

namespace widgets {

// One booking of a customer: the date block, when and what, who and the
// code, the first form answers, and the status with the amount. Tapping it
// emits clicked(). The compact form (side panel) leaves out code, answers
// and amount.
class CustomerBookingTile : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kDateWidth = 44;
    static constexpr int kMaxAnswers = 4;

    CustomerBookingTile(const models::inbox::UpcomingBooking &booking, bool compact,
                        const QDateTime &now = QDateTime::currentDateTime(), QWidget *parent = nullptr);

    const models::inbox::UpcomingBooking &booking() const { return m_booking; }
    bool future() const { return m_future; }
    // The lines as shown: when/what, who/code, then the answers.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    models::inbox::UpcomingBooking m_booking;
    bool m_compact;
    bool m_future;
    bool m_hover = false;
};

} // namespace widgets
