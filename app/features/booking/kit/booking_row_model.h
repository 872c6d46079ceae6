#pragma once

// Booking records (anything with an `id` and a `name`) as the rows of a list
// model. A new list whose ids stand in the same order is taken in place and
// reported as one change of every row, so views keep their scroll and
// state; any other list resets the model.

#include <QAbstractListModel>
#include <QList>

namespace booking {

template <typename T>
class BookingRowModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_rows.at(index.row()).name;
        return {};
    }

    const T &row(int row) const { return m_rows.at(row); }

protected:
    void setRows(const QList<T> &rows)
    {
        bool sameIds = rows.size() == m_rows.size();
        for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
            sameIds = rows[i].id == m_rows[i].id;
        if (!sameIds) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
            return;
        }
        m_rows = rows;
        if (!rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(rows.size()) - 1));
    }

    // Only the records the Worker has given an id.
    static QList<T> withIds(const QList<T> &records)
    {
        QList<T> out;
        for (const T &r : records)
            if (r.id)
                out << r;
        return out;
    }

private:
    QList<T> m_rows;
};

} // namespace booking
