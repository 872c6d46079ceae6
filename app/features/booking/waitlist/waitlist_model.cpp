/*
 * Maps waitlist status codes to labels, tones and the open test, and builds the list model's rows.
 * setEntries keeps the entries that pass the filter, groups their indexes by date text, and emits
 * one title row before each day's entries, which carry their 1-based place in the day's queue. Row
 * texts are built lazily by textsAt and cached until the next setEntries, which also drops busy
 * marks for ids no longer loaded. setBusy repaints only the rows showing that id, through
 * dataChanged.
 */
#include "features/booking/waitlist/waitlist_model.h"

#include "features/booking/kit/booking_status.h"

using namespace Qt::StringLiterals;

namespace booking {

// ---- statuses

namespace waitlist_status {

QString label(const QString &status)
{
    // An unknown status falls through to the end and is returned as its raw code.
    if (status == "waiting"_L1)
        return u"等待中"_s;
    if (status == "notified"_L1)
        return u"已通知"_s;
    if (status == "booked"_L1)
        return u"已預約"_s;
    if (status == "expired"_L1)
        return u"已過期"_s;
    if (status == "cancelled"_L1)
        return u"已取消"_s;
    return status;
}

kit::StatusTone tone(const QString &status)
{
    // Expired, cancelled and any unknown status all share the neutral tone.
    if (status == "waiting"_L1)
        return kit::StatusTone::warning;
    if (status == "notified"_L1)
        return kit::StatusTone::info;
    if (status == "booked"_L1)
        return kit::StatusTone::success;
    return kit::StatusTone::neutral;
}

bool open(const QString &status)
{
    return status == "waiting"_L1 || status == "notified"_L1;
}

const QStringList &all()
{
    static const QStringList s{u"waiting"_s, u"notified"_s, u"booked"_s, u"expired"_s, u"cancelled"_s};
    return s;
}

} // namespace waitlist_status

QString waitlistDateLabel(const QString &date, const QDateTime &today)
{
    // A date that parseYmd rejects is shown as its raw text; otherwise the weekday form, with the
    // today suffix only when sameDay matches the given today.
    const std::optional<QDateTime> day = models::parseYmd(date);
    if (!day)
        return date;
    return fmtMonthDayWithWeekday(*day) + (models::sameDay(*day, today) ? u" 今天"_s : QString());
}

bool waitlistShows(const QString &filter, const QString &status)
{
    if (filter == "open"_L1)
        return waitlist_status::open(status);
    if (filter == "all"_L1)
        return true;
    // Any filter other than open or all must equal the status exactly, so an unknown filter shows
    // no entries.
    return status == filter;
}

// ---- model

WaitlistModel::WaitlistModel(QObject *parent) : QAbstractListModel(parent) {}

void WaitlistModel::setEntries(const QList<models::WaitlistEntry> &entries, const QString &filter,
                               const QDateTime &today)
{
    beginResetModel();
    m_entries = entries;
    m_rows.clear();
    m_titles.clear();
    QMap<QString, QList<int>> days;  // dates in ascending text order
    // A row's texts are worked out when it is first painted.
    m_texts.assign(std::size_t(entries.size()), std::nullopt);
    // Indexes are appended in load order, so entries keep that order within a day, while QMap
    // orders the days by their date text.
    for (int i = 0; i < m_entries.size(); ++i) {
        const models::WaitlistEntry &e = m_entries.at(i);
        if (waitlistShows(filter, e.status))
            days[e.date].append(i);
    }
    m_shown = 0;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const QList<int> &group = it.value();
        m_titles.insert(it.key(), waitlistDateLabel(it.key(), today));
        // Example: two entries on one day give a title row {-1, date, 0, 2, false}, then rows with
        // positions 1 and 2, only the second marked last; the title's groupSize feeds its count
        // text.
        m_rows.push_back({-1, it.key(), 0, int(group.size()), false});
        for (int n = 0; n < group.size(); ++n)
            m_rows.push_back({group.at(n), it.key(), n + 1, int(group.size()), n + 1 == group.size()});
        m_shown += int(group.size());
    }
    // Marks of entries no longer listed go with them.
    QSet<qint64> ids;
    for (const models::WaitlistEntry &e : std::as_const(m_entries))
        ids.insert(e.id);
    m_busy.intersect(ids);
    endResetModel();
}

const models::WaitlistEntry *WaitlistModel::entryAt(int row) const
{
    // Title rows and out-of-range rows give nullptr, which callers use to tell titles from
    // entries.
    if (row < 0 || row >= int(m_rows.size()) || m_rows.at(std::size_t(row)).entry < 0)
        return nullptr;
    return &m_entries.at(m_rows.at(std::size_t(row)).entry);
}

const WaitlistModel::Texts &WaitlistModel::textsAt(int row) const
{
    const int i = m_rows.at(std::size_t(row)).entry;
    // The cache is indexed by entry, not row, which is why setEntries sizes it to all entries.
    std::optional<Texts> &t = m_texts.at(std::size_t(i));
    if (!t) {
        const models::WaitlistEntry &e = m_entries.at(i);
        QStringList detail{e.resourceName.isEmpty() ? u"不指定人員"_s : u"指定 "_s + e.resourceName};
        if (e.createdAt)
            detail << u"登記 "_s + fmtInstant(e.createdAt);
        if (e.notifiedAt)
            detail << u"通知 "_s + fmtInstant(e.notifiedAt);
        t = Texts{e.who(), detail.join(u"・"_s), e.combo(), waitlist_status::label(e.status)};
    }
    return *t;
}

QString WaitlistModel::titleAt(int row) const
{
    return m_titles.value(m_rows.at(std::size_t(row)).date);
}

QStringList WaitlistModel::titles() const
{
    QStringList out;
    for (const Row &r : m_rows)
        if (r.entry < 0)
            out << m_titles.value(r.date);
    return out;
}

void WaitlistModel::setBusy(qint64 id, bool busy)
{
    // An unchanged mark returns early, so no dataChanged is emitted.
    if (busy == m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    // No id-to-row index is kept, so every row is scanned and each row showing the id is
    // repainted.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const models::WaitlistEntry *e = entryAt(r);
        if (e && e->id == id)
            Q_EMIT dataChanged(index(r), index(r));
    }
}

int WaitlistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WaitlistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    // Title rows answer with the day title, entry rows with who, status and combo joined, for both
    // display and accessibility.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (m_rows.at(std::size_t(index.row())).entry < 0)
            return titleAt(index.row());
        const Texts &t = textsAt(index.row());
        return QString(t.who + u"・"_s + t.status + u"・"_s + t.combo);
    }
    return {};
}

} // namespace booking
