#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace kit {

// Records with an `id`, one to a painted row of fixed height. A new list in
// the same order is taken in place and only the rows that paint differently
// are repainted; any other list resets the model. SelectedRole tells the
// delegate which row is open.
template <typename T>
class RecordListModel : public QAbstractListModel
{
public:
    enum Role { SelectedRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const T &record = m_items.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return label(record);
        case SelectedRole:
            return m_selected && *m_selected == record.id;
        default:
            return {};
        }
    }

    int rowOf(qint64 id) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i).id == id)
                return int(i);
        return -1;
    }

    void setSelectedId(std::optional<qint64> id)
    {
        if (id == m_selected)
            return;
        const int before = m_selected ? rowOf(*m_selected) : -1;
        m_selected = id;
        const int after = id ? rowOf(*id) : -1;
        for (const int row : {before, after})
            if (row >= 0)
                Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
    std::optional<qint64> selectedId() const { return m_selected; }

protected:
    virtual QString label(const T &record) const = 0;
    // Whether two versions of one record paint alike.
    virtual bool paintsAlike(const T &a, const T &b) const = 0;

    void setRecords(const QList<T> &items)
    {
        bool sameOrder = items.size() == m_items.size();
        for (qsizetype i = 0; sameOrder && i < items.size(); ++i)
            sameOrder = items.at(i).id == m_items.at(i).id;
        if (!sameOrder) {
            beginResetModel();
            m_items = items;
            endResetModel();
            return;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            const bool alike = paintsAlike(m_items.at(i), items.at(i));
            m_items[i] = items.at(i);
            if (!alike)
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }

    QList<T> m_items;

private:
    std::optional<qint64> m_selected;
};

} // namespace kit
