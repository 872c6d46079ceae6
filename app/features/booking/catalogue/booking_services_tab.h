#pragma once

// The services section of the bookings page ("bookings.services"): the
// store's services as a painted grid of cards in LINE's order, with the
// switch, move and delete of each. The section keeps no list of its own:
// every store notification draws it anew.

#include "features/booking/data/booking_models.h"
#include "features/booking/kit/booking_card_grid.h"
#include "features/booking/kit/booking_row_model.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class Text;
class StatusPill;
}

namespace booking {

class BookingSectionBody;

// The store's services that have an id, updated in place while the ids keep
// their order.
class ServiceCardModel : public BookingRowModel<models::Service>
{
    Q_OBJECT
public:
    enum { ServiceRole = Qt::UserRole + 1 };
    using BookingRowModel::BookingRowModel;
    QVariant data(const QModelIndex &index, int role) const override;
    const models::Service &service(int r) const { return row(r); }
    void setServices(const QList<models::Service> &services) { setRows(withIds(services)); }
};

// One painted widget for all cards; the cards of a row share its height.
class ServiceCardGrid : public BookingCardGrid
{
    Q_OBJECT
public:
    ServiceCardGrid(core::BookingData *store, ServiceCardModel *model, QWidget *parent = nullptr);

protected:
    int cardCount() const override;
    int cardHeight(int row, int cardWidth) const override;
    void paintCard(QPainter &p, int row, const QRect &box) const override;
    std::optional<qint64> cardId(int index) const override;
    bool cardActive(int index) const override;
    QString cardTip(int row, const QPoint &pos) const override;

private:
    core::BookingData *m_store;
    ServiceCardModel *m_model;
    struct Measure {
        bool done = false;
        QList<int> facts;
        QList<int> badges;
        int pillHeight = 22;
    };
    mutable QList<Measure> m_measures;
};

class BookingServicesTab : public QWidget
{
    Q_OBJECT
public:
    explicit BookingServicesTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingServicesTab() override;

    ServiceCardGrid *grid() const { return m_grid; }
    ServiceCardModel *model() const { return m_model; }
    const QSet<qint64> &busyIds() const { return m_busy; }
    QWidget *currentBody() const;

    void edit(const std::optional<models::Service> &service);
    void setActive(const models::Service &service, bool active);
    void move(int index, int delta);
    void remove(const models::Service &service);

Q_SIGNALS:
    // Before the editor opens over the window.
    void editRequested(const std::optional<models::Service> &service);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void arrange();
    void openMenu(int row, QPoint globalPos);

    QPointer<core::BookingData> m_store;
    QSet<qint64> m_busy;
    ServiceCardModel *m_model;
    BookingSectionBody *m_body;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_summary;
    kit::Text *m_count;
    kit::StatusPill *m_activePill;
    kit::StatusPill *m_offPill;
    QWidget *m_empty;
    ServiceCardGrid *m_grid;
};

} // namespace booking
