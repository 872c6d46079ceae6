#pragma once

// Picking one customer bound to LINE for a broadcast's audience: a search
// over the register, latest answer wins, results as painted fixed-height rows.

#include "features/customers/data/customer_api.h"
#include "features/customers/data/customers.h"
#include "widgets/common/app_dialog.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QListView;

namespace core {
class Clock;
class ClockTimer;
}

namespace kit {
class LinearProgress;
class Text;
class TextField;
}

namespace broadcast {

// The picker's rows: customers with their pictures once loaded.
class PickerResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kAvatar = 32;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setCustomers(const QList<models::customers::Customer> &customers);
    const QList<models::customers::Customer> &customers() const { return m_items; }
    const models::customers::Customer &at(int row) const { return m_items.at(row); }
    // The loaded picture of a row, or a null image.
    QImage picture(int row) const;

    // The second line: the phone (when there is one) and the visits.
    static QString subtitle(const models::customers::Customer &c);

private:
    QList<models::customers::Customer> m_items;
    QHash<QString, QImage> m_pictures;
};

class CustomerPickerDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kBodyWidth = 420;
    static constexpr int kBodyHeight = 380;
    static constexpr int kDebounceMs = 300;
    static constexpr int kPageSize = 20;

    // `clock` times the debounce (the workspace's when null).
    CustomerPickerDialog(const core::CustomerApi &customers, const QSet<qint64> &picked, core::Clock *clock = nullptr,
                         QWidget *parent = nullptr);
    ~CustomerPickerDialog() override;

    kit::TextField *searchField() const { return m_field; }
    QListView *list() const { return m_list; }
    PickerResultsModel *model() const { return m_model; }
    bool searching() const { return m_searching; }
    // The line shown instead of rows ("" while rows show or a search runs).
    QString messageText() const;
    int requests() const { return m_counter; }
    // The customer chosen, once a row was tapped.
    const std::optional<models::customers::Customer> &chosen() const { return m_chosen; }

    // What one answer leaves to show: bound customers not picked yet, in the
    // server's order.
    static QList<models::customers::Customer> filtered(const QList<models::customers::Customer> &answer,
                                                      const QSet<qint64> &picked);

    void search(const QString &text);
    void choose(int row);

private:
    struct Parts;
    CustomerPickerDialog(const core::CustomerApi &customers, const QSet<qint64> &picked, core::Clock *clock,
                         Parts parts, QWidget *parent);
    void textChanged();
    void refresh();

    core::CustomerApi m_customers;
    QSet<qint64> m_picked;
    core::Clock *m_clock;
    kit::TextField *m_field;
    kit::LinearProgress *m_progress;
    QListView *m_list;
    PickerResultsModel *m_model;
    kit::Text *m_message;
    QPointer<core::ClockTimer> m_timer;
    bool m_searching = false;
    QString m_error;
    int m_counter = 0;
    std::optional<models::customers::Customer> m_chosen;
};

// Opens the picker over context's window; done gets the chosen customer, or
// none when it closed without one. Returns the dialog (tests).
CustomerPickerDialog *showBroadcastCustomerPicker(QWidget *context, const core::CustomerApi &customers,
                                                  const QSet<qint64> &picked,
                                                  std::function<void(std::optional<models::customers::Customer>)> done,
                                                  core::Clock *clock = nullptr);

} // namespace broadcast
