/*
 * Serves the sidebar's group rows to views and updates them either in place or by a full reset,
 * depending on whether the group list itself changed.
 */
#include "widgets/shell/sidebar_model.h"

namespace widgets {

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so only the invalid root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.group.label;
    case GroupIdRole: return r.group.id;
    case CountRole: return r.count;
    case SelectedRole: return r.selected;
    default: return {};
    }
}

bool SidebarModel::setRows(const QList<Row> &rows)
{
    bool sameGroups = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameGroups && i < rows.size(); ++i)
        sameGroups = rows[i].group.id == m_rows[i].group.id && rows[i].group.label == m_rows[i].group.label;
    // Changed groups mean views must rebuild, so the whole model resets.
    if (!sameGroups) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return false;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows whose count and selection are unchanged emit nothing.
        if (rows[i].count == m_rows[i].count && rows[i].selected == m_rows[i].selected)
            continue;
        m_rows[i] = rows[i];
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at, {CountRole, SelectedRole});
    }
    return true;
}

} // namespace widgets
