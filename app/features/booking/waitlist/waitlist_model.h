#pragma once

// The waitlist's statuses and its rows: the entries of a load grouped by
// day, a title row before each day, the texts worked out once per load.

#include "features/booking/data/booking_combination_models.h"
#include "widgets/common/status_tone.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace booking {

namespace waitlist_status {
// "等待中" … ; an unknown status as it is.
QString label(const QString &status);
kit::StatusTone tone(const QString &status);
// Still waiting for a place: "waiting" and "notified".
bool open(const QString &status);
// The statuses in the order of the chips.
const QStringList &all();
} // namespace waitlist_status

// A day's title: "5/20（三）" (with " 今天" on Taipei today) for a
// year-month-day text, anything else unchanged.
QString waitlistDateLabel(const QString &date, const QDateTime &today);

// Whether an entry passes the filter ("open", "all" or one status).
bool waitlistShows(const QString &filter, const QString &status);

// The rows of the list: a title row before each day's entries.
class WaitlistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row {
        int entry = -1;  // -1: the day's title
        QString date;
        int position = 0;  // in the day's queue, from 1
        int groupSize = 0;
        bool last = false;  // the day's last entry
    };
    // What a row shows, worked out once per load.
    struct Texts {
        QString who;
        QString detail;
        QString combo;
        QString status;
    };

    explicit WaitlistModel(QObject *parent = nullptr);

    // One model reset.
    void setEntries(const QList<models::WaitlistEntry> &entries, const QString &filter, const QDateTime &today);
    const QList<models::WaitlistEntry> &entries() const { return m_entries; }
    int shownCount() const { return m_shown; }
    const Row &rowAt(int row) const { return m_rows.at(std::size_t(row)); }
    const models::WaitlistEntry *entryAt(int row) const;
    const Texts &textsAt(int row) const;
    QString titleAt(int row) const;
    // The day titles in order (tests).
    QStringList titles() const;

    // Busy marks update their rows in place.
    void setBusy(qint64 id, bool busy);
    bool busy(qint64 id) const { return m_busy.contains(id); }
    bool anyBusy() const { return !m_busy.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<models::WaitlistEntry> m_entries;
    mutable std::vector<std::optional<Texts>> m_texts;
    std::vector<Row> m_rows;
    QHash<QString, QString> m_titles;
    QSet<qint64> m_busy;
    int m_shown = 0;
};

} // namespace booking
