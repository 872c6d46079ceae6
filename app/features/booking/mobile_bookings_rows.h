#pragma once

// The phone's bookings page's painted parts: the titles and times it shows,
// the chosen day's rows as painted cards, and one day of the week strip.

#include "features/booking/data/booking_models.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QStyledItemDelegate>

namespace mobile {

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

} // namespace mobile
