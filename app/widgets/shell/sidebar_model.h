#pragma once

#include "core/nav_registry.h"

#include <QAbstractListModel>
#include <QList>

namespace widgets {

// The sidebar's rows: one per visible group, with the sum of its entries'
// badges and whether it holds the current entry.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { GroupIdRole = Qt::UserRole + 1, CountRole, SelectedRole };

    struct Row {
        core::NavGroup group;
        qint64 count = 0;
        bool selected = false;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The same groups in the same order: changes counts and selection in
    // place (dataChanged for the rows that differ only) and answers true.
    // Other groups: resets the model and answers false.
    bool setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }

private:
    QList<Row> m_rows;
};

} // namespace widgets
