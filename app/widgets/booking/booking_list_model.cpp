/*
 * Filters, sorts and optionally groups bookings by day for a Qt list view. Free functions hold the
 * rules: a search match, a column sort with a start-time tiebreak, per-status counts, quick date
 * ranges and the caption on each day header. BookingListModel keeps every booking in m_all and
 * rebuilds m_rows through recompute() whenever the bookings, the status filter, the search or the
 * sort change. Each row holds either an index into m_all or -1 for a day header. Views pick up
 * each rebuild through a full model reset.
 */
#include "widgets/booking/booking_list_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

// A status's position in this list is its rank in the status sort column; the list is built once
// as a function-local static.
const QStringList &listStatusOrder()
{
    static const QStringList order{u"held"_s,      u"pending"_s,   u"confirmed"_s, u"checked_in"_s, u"completed"_s,
                                   u"cancelled"_s, u"rejected"_s, u"expired"_s,   u"no_show"_s};
    return order;
}

namespace {

// Keeps only ASCII digits, so "0912-345 678" becomes "0912345678".
QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// Texts compare by UTF-16 code units, no locale.
int compareText(const QString &a, const QString &b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
}

// Returns a negative value when a sorts first. The time column returns 0, so listSortLess decides
// by start time alone.
int compareKey(const Booking &a, const Booking &b, ListSortCol col)
{
    switch (col) {
    case ListSortCol::time: return 0;
    case ListSortCol::customer: return compareText(a.customerName, b.customerName);
    case ListSortCol::phone: return compareText(a.phone, b.phone);
    case ListSortCol::service: return compareText(a.serviceName, b.serviceName);
    case ListSortCol::resource: return compareText(a.resourceName, b.resourceName);
    case ListSortCol::quantity: return a.quantity < b.quantity ? -1 : a.quantity > b.quantity ? 1 : 0;
    case ListSortCol::status: {
        // -1 (outside the order) sorts before "held".
        const int x = int(listStatusOrder().indexOf(a.status));
        const int y = int(listStatusOrder().indexOf(b.status));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case ListSortCol::source: return compareText(a.source, b.source);
    }
    // Reached only for a value outside the enum's cases.
    return 0;
}

} // namespace

// An empty or whitespace-only search matches every booking; otherwise it is a case-insensitive
// substring test on five fields.
bool listSearchMatches(const Booking &b, const QString &search)
{
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (b.customerName.toLower().contains(q) || b.code.toLower().contains(q) || b.phone.toLower().contains(q) ||
        b.serviceLabel().toLower().contains(q) || b.resourceName.toLower().contains(q))
        return true;
    // The fallback compares digits only, so "345 678" matches phone "0912-345678". At least three
    // digits are required before a phone can match this way.
    const QString d = digitsOf(q);
    return d.size() >= 3 && digitsOf(b.phone).contains(d);
}

// Descending flips the test instead of swapping arguments, so a tie on both key and start time is
// false in either direction, as a strict ordering needs.
bool listSortLess(const Booking &a, const Booking &b, ListSortCol col, bool ascending)
{
    int c = compareKey(a, b, col);
    if (c == 0)
        c = a.startAt < b.startAt ? -1 : b.startAt < a.startAt ? 1 : 0;
    return ascending ? c < 0 : c > 0;
}

QHash<QString, int> listStatusCounts(const QList<Booking> &bookings)
{
    QHash<QString, int> counts;
    for (const Booking &b : bookings)
        ++counts[b.status];
    return counts;
}

// dayOfWeek runs from 1 (Monday) to 7, so a Wednesday (3) steps back 2 days to Monday, and the
// week ends 6 days later. next14 spans 15 days inclusive; thisMonth spans from the 1st to the last
// day of the month.
std::pair<QDate, QDate> quickRange(QuickRange which, const QDate &today)
{
    switch (which) {
    case QuickRange::today: return {today, today};
    case QuickRange::thisWeek: {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case QuickRange::next14: return {today, today.addDays(14)};
    case QuickRange::thisMonth: {
        const QDate first(today.year(), today.month(), 1);
        return {first, first.addDays(today.daysInMonth() - 1)};
    }
    case QuickRange::past30: return {today.addDays(-30), today};
    }
    return {today, today};
}

// People appear only when they outnumber bookings: 3 bookings for 5 people gives "3 筆・5 位", while
// 3 single bookings give "3 筆".
QString listDayCount(int bookings, qint64 people)
{
    if (people > bookings)
        return QString::number(bookings) + u" 筆・"_s + QString::number(people) + u" 位"_s;
    return QString::number(bookings) + u" 筆"_s;
}

BookingListModel::BookingListModel(QObject *parent) : QAbstractListModel(parent) {}

// Counts cover all bookings, so they ignore the status and search filters.
void BookingListModel::setBookings(const QList<Booking> &bookings)
{
    m_all = bookings;
    m_counts = listStatusCounts(m_all);
    recompute();
}

void BookingListModel::setStatuses(const QSet<QString> &statuses)
{
    if (statuses == m_statuses)
        return;
    m_statuses = statuses;
    recompute();
}

// A change only in case or surrounding spaces stores the new text but skips the rebuild, because
// matching trims and lowercases anyway.
void BookingListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    const bool same = search.trimmed().toLower() == m_search.trimmed().toLower();
    m_search = search;
    if (!same)
        recompute();
}

void BookingListModel::setSort(ListSortCol col, bool ascending)
{
    if (col == m_sortCol && ascending == m_ascending)
        return;
    m_sortCol = col;
    m_ascending = ascending;
    recompute();
}

void BookingListModel::recompute()
{
    QList<int> keep;
    keep.reserve(m_all.size());
    for (int i = 0; i < m_all.size(); ++i) {
        const Booking &b = m_all.at(i);
        // An empty status set means no status filter.
        if (!m_statuses.isEmpty() && !m_statuses.contains(b.status))
            continue;
        if (!listSearchMatches(b, m_search))
            continue;
        keep << i;
    }
    const ListSortCol col = m_sortCol;
    const bool asc = m_ascending;
    // A stable sort keeps m_all order among bookings that tie on both key and start time.
    std::stable_sort(keep.begin(), keep.end(),
                     [this, col, asc](int x, int y) { return listSortLess(m_all.at(x), m_all.at(y), col, asc); });
    QList<Row> rows;
    rows.reserve(keep.size() + (groupedByDay() ? 64 : 0));
    if (groupedByDay()) {
        int headerAt = -1;
        int n = 0;
        qint64 people = 0;
        // Writes the finished day's caption into its header row. It runs on each day change and
        // once more after the loop for the last day.
        const auto close = [&] {
            if (headerAt >= 0)
                rows[headerAt].count = listDayCount(n, people);
        };
        for (int i : keep) {
            const Booking &b = m_all.at(i);
            const QDate day = b.start().date();
            // A new header starts whenever the day differs from the previous row's day. Under a
            // non-time sort, the same day can therefore head several groups.
            if (headerAt < 0 || rows.at(headerAt).day != day) {
                close();
                headerAt = int(rows.size());
                rows.append(Row{-1, day, {}});
                n = 0;
                people = 0;
            }
            // Inactive bookings stay listed but are left out of the day's booking and people
            // counts.
            if (!b.isInactive()) {
                ++n;
                people += b.quantity;
            }
            rows.append(Row{i, day, {}});
        }
        close();
    } else {
        for (int i : keep)
            rows.append(Row{i, {}, {}});
    }
    beginResetModel();
    m_rows = std::move(rows);
    // Counts bookings only; header rows are excluded.
    m_shownCount = int(keep.size());
    endResetModel();
}

QList<Booking> BookingListModel::shown() const
{
    QList<Booking> out;
    out.reserve(m_shownCount);
    for (const Row &r : m_rows)
        if (r.booking >= 0)
            out << m_all.at(r.booking);
    return out;
}

// Returns null for header rows and out-of-range rows.
const Booking *BookingListModel::bookingAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).booking < 0)
        return nullptr;
    return &m_all.at(m_rows.at(row).booking);
}

int BookingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case IsHeaderRole: return r.booking < 0;
    case DayRole: return r.day;
    case DayCountRole: return r.count;
    case Qt::DisplayRole:
        // Header rows display their date; booking rows display the customer name.
        return r.booking < 0 ? QVariant(r.day) : QVariant(m_all.at(r.booking).customerName);
    default: return {};
    }
}

} // namespace booking
