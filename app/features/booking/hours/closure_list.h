#pragma once

// The closures of the coming year as painted rows of fixed height, one per
// run of days (ClosureGroup), each with its delete button.

#include "features/booking/hours/hours_rules.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QSet>

#include <functional>

namespace core {
class BookingData;
}

namespace booking {

class ClosureListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { GroupKeyRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Groups the list; rows that stay where they were are repainted in place.
    void setClosures(const QList<models::Closure> &closures);
    void setDeleting(const QSet<QString> &keys);
    const QList<ClosureGroup> &groups() const { return m_groups; }
    bool deleting(const QString &key) const { return m_deleting.contains(key); }

private:
    QList<ClosureGroup> m_groups;
    QSet<QString> m_deleting;
};

class ClosureListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kVisibleRows = 10;
    ClosureListView(core::BookingData *store, QWidget *parent = nullptr);
    ClosureListModel *closures() const { return m_model; }
    // Taipei's date, for the 今天/明天/後天 pill.
    void setToday(const QDateTime &today);
    QDateTime today() const { return m_today; }
    core::BookingData *store() const { return m_store; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QString scopeLabel(const models::Closure &c) const;
    // The delete button's tooltip of a group.
    static QString deleteTip(const ClosureGroup &g);
    // The pill for a group, empty when none.
    QString pillFor(const ClosureGroup &g) const;
    QRect deleteButtonRect(const QRect &row) const;

Q_SIGNALS:
    void deleteRequested(const booking::ClosureGroup &group);

protected:
    bool viewportEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    core::BookingData *m_store;
    ClosureListModel *m_model;
    QDateTime m_today;
};

} // namespace booking
