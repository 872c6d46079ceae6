/*
 * Filters, sorts and groups the booking list into rows for a list view. prepareBookingList does
 * the per-set work once: it folds the search text, extracts phone digits, records days and status
 * indices, and stores one ascending index order per sort column. It can run on a worker thread
 * through prepareBookingListAsync. The model holds that shared data plus a byte mask of the
 * bookings that pass. refilter rebuilds the mask from the chosen statuses and the search text.
 * recompute walks the sort column's order, reading it backwards for descending, and emits booking
 * rows, with day header rows when groupedByDay. Replaced data is handed to releaseBookingListData
 * so a large set is freed on a pool thread.
 */
#include "features/booking/list/booking_list_model.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

// The rank used when sorting by status. Any status missing from this list gets -1 from indexOf.
const QStringList &listStatusOrder()
{
    static const QStringList order{u"held"_s,      u"pending"_s,   u"confirmed"_s, u"checked_in"_s, u"completed"_s,
                                   u"cancelled"_s, u"rejected"_s, u"expired"_s,   u"no_show"_s};
    return order;
}

namespace {

// Keeps only ASCII 0 to 9, so "0912-345 678" gives "0912345678".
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

// The time column returns 0 here, so listSortLess settles it entirely by startAt.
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
    return 0;
}

} // namespace

bool listSearchMatches(const Booking &b, const QString &search)
{
    // An empty or blank query matches every booking. Matching is a case-insensitive substring test
    // on five fields.
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (b.customerName.toLower().contains(q) || b.code.toLower().contains(q) || b.phone.toLower().contains(q) ||
        b.serviceLabel().toLower().contains(q) || b.resourceName.toLower().contains(q))
        return true;
    // Falls back to comparing digits only when the query has at least three. "912 345" gives
    // "912345", which then matches a phone stored with dashes. A query such as "12" has no
    // fallback.
    const QString d = digitsOf(q);
    return d.size() >= 3 && digitsOf(b.phone).contains(d);
}

bool listSortLess(const Booking &a, const Booking &b, ListSortCol col, bool ascending)
{
    int c = compareKey(a, b, col);
    if (c == 0)
        c = a.startAt < b.startAt ? -1 : b.startAt < a.startAt ? 1 : 0;
    return ascending ? c < 0 : c > 0;
}

// Counts are keyed by the raw status string, so statuses outside listStatusOrder are counted as
// well.
QHash<QString, int> listStatusCounts(const QList<Booking> &bookings)
{
    QHash<QString, int> counts;
    for (const Booking &b : bookings)
        ++counts[b.status];
    return counts;
}

// Each pair is inclusive at both ends. next14 spans 15 days and past30 spans 31 days.
std::pair<QDate, QDate> quickRange(QuickRange which, const QDate &today)
{
    switch (which) {
    case QuickRange::today: return {today, today};
    case QuickRange::thisWeek: {
        // dayOfWeek runs from 1 (Monday) to 7. A Wednesday (3) therefore steps back 2 days to
        // reach Monday.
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

QString listDayCount(int bookings, qint64 people)
{
    // People are shown only when they outnumber the bookings: 3 bookings for 5 people gives "3 筆・5
    // 位", and 3 for 3 gives "3 筆".
    if (people > bookings)
        return QString::number(bookings) + u" 筆・"_s + QString::number(people) + u" 位"_s;
    return QString::number(bookings) + u" 筆"_s;
}

// ---- the prepared data

namespace {

// Joins the searched fields; a search text holding it is matched field by field.
constexpr QChar kFieldBreak(0x1F);

// Static empty fallbacks, so the accessors can return references when the model has no data.
const QList<Booking> &noBookings()
{
    static const QList<Booking> none;
    return none;
}

const QHash<QString, int> &noCounts()
{
    static const QHash<QString, int> none;
    return none;
}

} // namespace

// The lambda takes over this reference. If no other owner remains, the lists are destroyed on a
// pool thread instead of the caller's. The returned future is discarded.
void releaseBookingListData(std::shared_ptr<const BookingListData> data)
{
    // Small ones are not worth a thread.
    if (!data || data->bookings.size() < 1000)
        return;
    (void)QtConcurrent::run([data = std::move(data)]() mutable { data.reset(); });
}

std::shared_ptr<const BookingListData> prepareBookingList(const QList<Booking> &bookings)
{
    auto d = std::make_shared<BookingListData>();
    d->bookings = bookings;
    const qsizetype n = bookings.size();
    d->folded.reserve(std::size_t(n));
    d->phoneDigits.reserve(std::size_t(n));
    d->days.reserve(std::size_t(n));
    d->inactive.reserve(std::size_t(n));
    d->statusOf.reserve(std::size_t(n));
    std::vector<qint64> starts;
    starts.reserve(std::size_t(n));
    QHash<QString, int> statusIndex;
    for (const Booking &b : bookings) {
        QString folded;
        const QString label = b.serviceLabel();
        folded.reserve(b.customerName.size() + b.code.size() + b.phone.size() + label.size() +
                       b.resourceName.size() + 4);
        folded += b.customerName;
        folded += kFieldBreak;
        folded += b.code;
        folded += kFieldBreak;
        folded += b.phone;
        folded += kFieldBreak;
        folded += label;
        folded += kFieldBreak;
        folded += b.resourceName;
        // The fields are joined with kFieldBreak between them and lowercased once. A query without
        // that character then cannot match across a field boundary.
        d->folded.push_back(folded.toLower());
        d->phoneDigits.push_back(digitsOf(b.phone));
        d->days.push_back(b.start().date());
        d->inactive.push_back(b.isInactive() ? 1 : 0);
        // Each distinct status is given an index in first-seen order. statusOf stores that index,
        // so later status filtering and sorting compare ints instead of strings.
        auto it = statusIndex.constFind(b.status);
        if (it == statusIndex.constEnd()) {
            it = statusIndex.insert(b.status, int(d->statuses.size()));
            d->statuses << b.status;
        }
        d->statusOf.push_back(it.value());
        ++d->counts[b.status];
        // Start times are kept as milliseconds so the time sort compares plain integers.
        starts.push_back(b.startAt.toMSecsSinceEpoch());
    }
    // By start first; every other column is then a stable sort of that order
    // by its key alone, which keeps the tie-break by start.
    std::vector<int> &byTime = d->ascending[std::size_t(ListSortCol::time)];
    byTime.resize(std::size_t(n));
    for (int i = 0; i < int(n); ++i)
        byTime[std::size_t(i)] = i;
    // Bookings with equal starts keep their input order.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&starts](int x, int y) { return starts[std::size_t(x)] < starts[std::size_t(y)]; });
    // The listStatusOrder position of each distinct status, computed once instead of calling
    // indexOf on every comparison.
    std::vector<int> rank(std::size_t(d->statuses.size()));
    for (std::size_t s = 0; s < rank.size(); ++s)
        rank[s] = int(listStatusOrder().indexOf(d->statuses.at(qsizetype(s))));
    // Each column index from 1 to 7 starts from a copy of the time order and is stable-sorted by
    // its own key.
    for (int c = 1; c < 8; ++c) {
        const auto col = ListSortCol(c);
        std::vector<int> &order = d->ascending[std::size_t(c)];
        order = byTime;
        if (col == ListSortCol::status) {
            std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
                return rank[std::size_t(d->statusOf[std::size_t(x)])] < rank[std::size_t(d->statusOf[std::size_t(y)])];
            });
        } else {
            std::stable_sort(order.begin(), order.end(), [&bookings, col](int x, int y) {
                return compareKey(bookings.at(x), bookings.at(y), col) < 0;
            });
        }
    }
    return d;
}

void prepareBookingListAsync(const QList<Booking> &bookings, QObject *context,
                             std::function<void(std::shared_ptr<const BookingListData>)> done)
{
    using Data = std::shared_ptr<const BookingListData>;
    // The watcher is parented to context, and the connection uses context too, so done runs on
    // context's thread. The bookings are copied into the task.
    auto *watcher = new QFutureWatcher<Data>(context);
    QObject::connect(watcher, &QFutureWatcher<Data>::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([bookings] { return prepareBookingList(bookings); }));
}

// ---- the model

BookingListModel::BookingListModel(QObject *parent) : QAbstractListModel(parent) {}

BookingListModel::~BookingListModel()
{
    // The prepared data may be large, so its release goes through releaseBookingListData.
    releaseBookingListData(std::move(m_data));
}

const QList<Booking> &BookingListModel::bookings() const
{
    return m_data ? m_data->bookings : noBookings();
}

const QHash<QString, int> &BookingListModel::statusCounts() const
{
    return m_data ? m_data->counts : noCounts();
}

void BookingListModel::setBookings(const QList<Booking> &bookings)
{
    setPrepared(prepareBookingList(bookings));
}

void BookingListModel::setPrepared(std::shared_ptr<const BookingListData> data)
{
    // m_generation is bumped on each new data set. The old data is released only after refilter
    // and recompute have rebuilt the rows against the new data.
    std::shared_ptr<const BookingListData> old = std::exchange(m_data, std::move(data));
    ++m_generation;
    refilter();
    recompute();
    releaseBookingListData(std::move(old));
}

void BookingListModel::setStatuses(const QSet<QString> &statuses)
{
    if (statuses == m_statuses)
        return;
    m_statuses = statuses;
    refilter();
    recompute();
}

void BookingListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    // Queries that differ only by surrounding space or case filter the same way, so the text is
    // stored without refiltering. "Amy " and "amy" are such a pair.
    const bool same = search.trimmed().toLower() == m_search.trimmed().toLower();
    m_search = search;
    if (!same) {
        refilter();
        recompute();
    }
}

void BookingListModel::setSort(ListSortCol col, bool ascending)
{
    if (col == m_sortCol && ascending == m_ascending)
        return;
    m_sortCol = col;
    m_ascending = ascending;
    // Sorting changes only the order, so the pass mask is reused.
    recompute();
}

void BookingListModel::refilter()
{
    // m_pass holds one byte per booking, in booking order. With no data it stays empty.
    m_pass.clear();
    if (!m_data)
        return;
    const BookingListData &d = *m_data;
    const std::size_t n = std::size_t(d.bookings.size());
    m_pass.assign(n, 1);
    // An empty status set applies no status filter.
    if (!m_statuses.isEmpty()) {
        std::vector<char> chosen(std::size_t(d.statuses.size()));
        for (std::size_t s = 0; s < chosen.size(); ++s)
            chosen[s] = m_statuses.contains(d.statuses.at(qsizetype(s))) ? 1 : 0;
        for (std::size_t i = 0; i < n; ++i)
            m_pass[i] = chosen[std::size_t(d.statusOf[i])];
    }
    const QString q = m_search.trimmed().toLower();
    if (q.isEmpty())
        return;
    // A query that holds the field break could match across fields in the joined text, so each
    // booking is checked field by field with listSearchMatches instead.
    if (q.contains(kFieldBreak)) {
        for (std::size_t i = 0; i < n; ++i)
            if (m_pass[i])
                m_pass[i] = listSearchMatches(d.bookings.at(qsizetype(i)), m_search) ? 1 : 0;
        return;
    }
    const QString digits = digitsOf(q);
    // The same three-digit rule as listSearchMatches, here tested against the precomputed phone
    // digits.
    const bool byDigits = digits.size() >= 3;
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_pass[i])
            continue;
        m_pass[i] = QStringView(d.folded[i]).contains(q) ||
                    (byDigits && QStringView(d.phoneDigits[i]).contains(digits));
    }
}

void BookingListModel::recompute()
{
    QList<Row> rows;
    int shown = 0;
    if (m_data) {
        const BookingListData &d = *m_data;
        const std::vector<int> &order = d.ascending[std::size_t(m_sortCol)];
        const qsizetype n = qsizetype(order.size());
        // The extra 64 slots are room for day headers.
        rows.reserve(n + (groupedByDay() ? 64 : 0));
        int headerAt = -1;
        int active = 0;
        qint64 people = 0;
        // Writes the finished group's count into its header once the next day starts or the walk
        // ends.
        const auto close = [&] {
            if (headerAt >= 0)
                rows[headerAt].count = listDayCount(active, people);
        };
        for (qsizetype k = 0; k < n; ++k) {
            // Descending reads the ascending order from the end, which also reverses the
            // start-time ties.
            const int i = order[std::size_t(m_ascending ? k : n - 1 - k)];
            if (!m_pass[std::size_t(i)])
                continue;
            ++shown;
            if (!groupedByDay()) {
                rows.append(Row{i, {}, {}});
                continue;
            }
            const QDate day = d.days[std::size_t(i)];
            // A header opens whenever the day differs from the current group's day. Under a sort
            // other than time, the same day can therefore head several groups.
            if (headerAt < 0 || rows.at(headerAt).day != day) {
                close();
                headerAt = int(rows.size());
                rows.append(Row{-1, day, {}});
                active = 0;
                people = 0;
            }
            // Inactive bookings are listed but left out of the header count. With quantities 2, 1
            // and an inactive 4, the header reads "2 筆・3 位".
            if (!d.inactive[std::size_t(i)]) {
                ++active;
                people += d.bookings.at(i).quantity;
            }
            rows.append(Row{i, day, {}});
        }
        close();
    }
    // The whole row list is swapped inside a model reset, so views drop any old row indices.
    beginResetModel();
    m_rows = std::move(rows);
    m_shownCount = shown;
    endResetModel();
}

QList<Booking> BookingListModel::shown() const
{
    QList<Booking> out;
    out.reserve(m_shownCount);
    // Header rows have booking -1 and are skipped.
    for (const Row &r : m_rows)
        if (r.booking >= 0)
            out << m_data->bookings.at(r.booking);
    return out;
}

const Booking *BookingListModel::bookingAt(int row) const
{
    // Returns nullptr for a header row or a row out of range.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).booking < 0)
        return nullptr;
    return &m_data->bookings.at(m_rows.at(row).booking);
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
        // A header shows its day, and a booking row shows its customer name.
        return r.booking < 0 ? QVariant(r.day) : QVariant(m_data->bookings.at(r.booking).customerName);
    default: return {};
    }
}

} // namespace booking
