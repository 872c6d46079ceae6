#pragma once

// The booking list's rows: the loaded bookings narrowed by status and search,
// sorted, and, when sorted by time, a day header before each day's run. One
// model behind the wide table and the narrow form alike; what it shows is
// worked out again only when an input or the data changes. A range can hold
// a hundred thousand bookings, so the search texts and every column's order
// are worked out once per load, off the UI thread (BookingListData); a
// search or a sort then only walks them.

#include "features/booking/data/booking_models.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace booking {

enum class ListSortCol { time, customer, phone, service, resource, quantity, status, source };

// The order of the chips and of the status sort.
const QStringList &listStatusOrder();

// The filter's search rule: words in the name, code, phone, service label or
// resource name; else three or more digits anywhere in the phone's digits.
bool listSearchMatches(const models::Booking &b, const QString &search);

// Strict "a before b" for the column and direction, then by start.
bool listSortLess(const models::Booking &a, const models::Booking &b, ListSortCol col, bool ascending);

// Count per status code over all given bookings.
QHash<QString, int> listStatusCounts(const QList<models::Booking> &bookings);

// The quick ranges of the toolbar's menu, from Taipei today.
enum class QuickRange { today, thisWeek, next14, thisMonth, past30 };
std::pair<QDate, QDate> quickRange(QuickRange which, const QDate &today);

// A day header's right-hand count over the day's shown active bookings.
QString listDayCount(int bookings, qint64 people);

// A load as the list reads it; made once and never changed after.
struct BookingListData {
    QList<models::Booking> bookings;  // as given (the store's order, by start)
    // Per booking: the searched fields lower-cased and joined, the phone's
    // digits, the Taipei date of the start, inactive or not, and the index of
    // its status in `statuses`.
    std::vector<QString> folded;
    std::vector<QString> phoneDigits;
    std::vector<QDate> days;
    std::vector<char> inactive;
    std::vector<int> statusOf;
    QStringList statuses;  // the distinct status codes
    QHash<QString, int> counts;
    // Booking indexes in ascending order of each column (then by start).
    std::array<std::vector<int>, 8> ascending;
};

// Works out the list's data on the calling thread.
std::shared_ptr<const BookingListData> prepareBookingList(const QList<models::Booking> &bookings);
// The same on a worker thread; done gets it on context's thread while context lives.
void prepareBookingListAsync(const QList<models::Booking> &bookings, QObject *context,
                             std::function<void(std::shared_ptr<const BookingListData>)> done);

// Lets go of data on a worker thread, so a hundred thousand records are not
// freed on the UI thread.
void releaseBookingListData(std::shared_ptr<const BookingListData> data);

class BookingListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { BookingRole = Qt::UserRole + 1, IsHeaderRole, DayRole, DayCountRole };

    struct Row {
        // Day header when booking < 0.
        int booking = -1;
        QDate day;
        QString count;
    };

    explicit BookingListModel(QObject *parent = nullptr);
    ~BookingListModel() override;

    // Each setter works the rows out again (one model reset) when it changes them.
    // setBookings prepares the data here; setPrepared takes data prepared elsewhere.
    void setBookings(const QList<models::Booking> &bookings);
    void setPrepared(std::shared_ptr<const BookingListData> data);
    void setStatuses(const QSet<QString> &statuses);
    void setSearch(const QString &search);
    void setSort(ListSortCol col, bool ascending);

    const QList<models::Booking> &bookings() const;
    const QSet<QString> &statuses() const { return m_statuses; }
    QString search() const { return m_search; }
    ListSortCol sortCol() const { return m_sortCol; }
    bool ascending() const { return m_ascending; }
    bool groupedByDay() const { return m_sortCol == ListSortCol::time; }
    // Moves on with every new load (for caches of what the rows show).
    quint64 dataGeneration() const { return m_generation; }

    // The shown bookings in order, without headers.
    QList<models::Booking> shown() const;
    int shownCount() const { return m_shownCount; }
    const QHash<QString, int> &statusCounts() const;
    const Row &rowAt(int row) const { return m_rows.at(row); }
    const models::Booking *bookingAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refilter();
    void recompute();

    std::shared_ptr<const BookingListData> m_data;
    quint64 m_generation = 0;
    QSet<QString> m_statuses;
    QString m_search;
    ListSortCol m_sortCol = ListSortCol::time;
    bool m_ascending = true;
    std::vector<char> m_pass;  // per booking: passes the status and search filters
    QList<Row> m_rows;
    int m_shownCount = 0;
};

} // namespace booking
