#pragma once

// The resources section of the bookings page ("bookings.resources"): the
// store's resources grouped by kind, each group a painted grid of cards with
// the switch, move and delete of each. The section keeps no list of its own:
// every store notification draws it anew.

#include "features/booking/data/booking_models.h"
#include "features/booking/kit/booking_card_grid.h"
#include "features/booking/kit/booking_row_model.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace core {
class BookingData;
struct StaffMember;
}

namespace kit {
class SectionHeader;
}

namespace booking {

class BookingSectionBody;

// The listed resources in group order, updated in place while the ids keep
// their order.
class ResourceCardModel : public BookingRowModel<models::Resource>
{
    Q_OBJECT
public:
    using BookingRowModel::BookingRowModel;
    const models::Resource &resource(int r) const { return row(r); }
    void setResources(const QList<models::Resource> &resources) { setRows(resources); }
};

// One painted widget for the cards of one group (a run of the model's rows);
// the cards of a grid row share its height.
class ResourceCardGrid : public BookingCardGrid
{
    Q_OBJECT
public:
    ResourceCardGrid(core::BookingData *store, ResourceCardModel *model, QWidget *parent = nullptr);

    void setRange(int first, int count);
    int first() const { return m_first; }
    int count() const { return m_count; }
    // By index within the group.
    QRect pillRect(int index) const;
    QRect idRect(int index) const;
    const models::Resource &resourceAt(int index) const;

protected:
    int cardCount() const override;
    int cardHeight(int index, int cardWidth) const override;
    void paintCard(QPainter &p, int index, const QRect &box) const override;
    std::optional<qint64> cardId(int index) const override;
    bool cardActive(int index) const override;
    QString cardTip(int index, const QPoint &pos) const override;

private:
    bool linked(const models::Resource &r) const;
    std::optional<core::StaffMember> memberOf(const models::Resource &r) const;
    QStringList serviceNames(const models::Resource &r) const;
    void remeasure();

    core::BookingData *m_store;
    ResourceCardModel *m_model;
    int m_first = 0;
    int m_count = 0;
    // The services that use each resource, worked out once per change.
    mutable std::optional<QHash<qint64, QStringList>> m_names;
    mutable QHash<QString, int> m_pillWidths;
    QList<int> pillWidths(const QStringList &names) const;
};

class BookingResourcesTab : public QWidget
{
    Q_OBJECT
public:
    explicit BookingResourcesTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingResourcesTab() override;

    ResourceCardModel *model() const { return m_model; }
    const QSet<qint64> &busyIds() const { return m_busy; }
    QWidget *currentBody() const;
    // The group grids shown, in kind order.
    QList<ResourceCardGrid *> grids() const;
    ResourceCardGrid *gridOf(models::ResourceType type) const;
    kit::SectionHeader *headerOf(models::ResourceType type) const;
    QWidget *emptyCard() const { return m_empty; }
    int columns() const;

    void edit(const std::optional<models::Resource> &resource, std::optional<models::ResourceType> type);
    void setActive(const models::Resource &resource, bool active);
    void move(const QList<models::Resource> &group, int index, int delta);
    void remove(const models::Resource &resource);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Group {
        kit::SectionHeader *header = nullptr;
        ResourceCardGrid *grid = nullptr;
        QWidget *box = nullptr;
    };
    void redraw();
    void arrange();
    void openMenu(models::ResourceType type, int index, QPoint globalPos);
    QList<models::Resource> groupList(models::ResourceType type) const;
    void updateGrids();

    QPointer<core::BookingData> m_store;
    QSet<qint64> m_busy;
    ResourceCardModel *m_model;
    BookingSectionBody *m_body;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QVBoxLayout *m_groupsLayout;
    QWidget *m_bannerGap;
    QWidget *m_empty;
    QHash<int, Group> m_groups;
};

} // namespace booking
