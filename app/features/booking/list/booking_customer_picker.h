#pragma once

// Choosing a customer of the register for a new booking: a small search
// dialog over the booking store, and the customer row that both its list
// and the create dialog show.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace kit {
class TextField;
class Text;
}

namespace core {
class ClockTimer;
}

namespace booking {

class BookingDialogFrame;

// Second line of a customer row: phone, a LINE name unlike the name, visits.
QString customerSummaryLine(const models::CustomerLite &c);

// The customer row as a widget, with an optional tap action and trailing control.
class CustomerSummaryTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    CustomerSummaryTile(const models::CustomerLite &customer, std::function<void()> onTap = {},
                        QWidget *trailing = nullptr, QWidget *parent = nullptr);

    const models::CustomerLite &customer() const { return m_customer; }
    QSize sizeHint() const override;

    // Paints a row into box (the list's rows and the tile alike).
    static void paintRow(QPainter *p, const QRectF &box, const models::CustomerLite &c, bool hovered, int trailingWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    models::CustomerLite m_customer;
    std::function<void()> m_onTap;
    QWidget *m_trailing;
    bool m_hovered = false;
};

class CustomerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setCustomers(const QList<models::CustomerLite> &customers);
    const models::CustomerLite &at(int row) const { return m_items.at(row); }

private:
    QList<models::CustomerLite> m_items;
};

// The picker's view: search field, then the error, the loading view, the
// empty text or the list.
class CustomerPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kRowGap = 6;

    CustomerPicker(core::BookingData *data, QWidget *parent = nullptr);

    kit::TextField *field() const { return m_field; }
    QListView *list() const { return m_list; }
    CustomerListModel *model() const { return m_model; }
    bool searching() const { return m_searching; }
    const QString &errorText() const { return m_error; }
    QString shownText() const;  // the error or empty text shown, else ""
    int sequence() const { return m_sequence; }
    void search();

Q_SIGNALS:
    void picked(const models::CustomerLite &customer);
    void searchingChanged(bool searching);

private:
    void queryChanged();
    void refresh();

    QPointer<core::BookingData> m_data;
    kit::TextField *m_field;
    QStackedWidget *m_stack;
    QWidget *m_message;
    kit::Text *m_messageText;
    QWidget *m_errorBox;
    QListView *m_list;
    CustomerListModel *m_model;
    QPointer<core::ClockTimer> m_timer;
    std::optional<QList<models::CustomerLite>> m_results;
    bool m_searching = false;
    QString m_error;
    int m_sequence = 0;
};

// Opens the picker over context's window; done gets the chosen customer, or
// none when it was closed without one. Returns the frame (tests).
BookingDialogFrame *showCustomerPicker(QWidget *context, core::BookingData *data,
                                       std::function<void(std::optional<models::CustomerLite>)> done);

} // namespace booking
