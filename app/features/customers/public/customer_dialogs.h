#pragma once

#include "features/customers/data/customer_api.h"
#include "features/customers/data/customers.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QListView;
class QPlainTextEdit;
class QStackedWidget;

namespace core {
class WorkspaceController;
}
namespace kit {
class Button;
class Callout;
class Spinner;
class Text;
class TextField;
} // namespace kit

namespace widgets {

class CustomerRosterModel;
class CustomerTagsEditor;

// A label on a row of its own above a group of controls.
class FieldLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FieldLabel(const QString &text, QWidget *parent = nullptr);
};

// The characters a phone number may be typed with.
inline constexpr const char *kPhoneCharacters = R"([0-9+\-() #]*)";

// The body of "新增顧客": a customer who came by phone or in person.
class CreateCustomerForm : public QWidget
{
    Q_OBJECT
public:
    CreateCustomerForm(core::CustomerApi customers, QWidget *parent = nullptr);

    kit::TextField *nameField() const { return m_name; }
    kit::TextField *phoneField() const { return m_phone; }
    kit::TextField *emailField() const { return m_email; }
    kit::TextField *birthdayField() const { return m_birthday; }
    QPlainTextEdit *noteField() const { return m_note; }
    kit::Button *createButton() const { return m_create; }
    kit::Button *cancelButton() const { return m_cancel; }
    const QStringList &tags() const { return m_tags; }
    CustomerTagsEditor *tagsEditor() const { return m_tagsEditor; }
    void setTags(const QStringList &tags);
    const QString &error() const { return m_error; }
    bool busy() const { return m_busy; }

    void save();

Q_SIGNALS:
    void created(const models::customers::Customer &customer);
    void cancelled();

private:
    void setError(const QString &error);
    void setBusy(bool busy);

    core::CustomerApi m_customers;
    kit::TextField *m_name = nullptr;
    kit::TextField *m_phone = nullptr;
    kit::TextField *m_email = nullptr;
    kit::TextField *m_birthday = nullptr;
    QPlainTextEdit *m_note = nullptr;
    CustomerTagsEditor *m_tagsEditor = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_create = nullptr;
    kit::Button *m_cancel = nullptr;
    QStringList m_tags;
    QString m_error;
    bool m_busy = false;
};

// The body of "合併重複顧客": finds the other record of the same person and
// merges one into the other.
class MergeCustomerForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kResultLimit = 8;
    static constexpr int kResultsMaxHeight = 220;

    MergeCustomerForm(core::CustomerApi customers, const models::customers::Customer &current,
                      QWidget *parent = nullptr);

    kit::TextField *searchField() const { return m_search; }
    QListView *resultsView() const { return m_results; }
    const QList<models::customers::Customer> &results() const;
    bool searching() const { return m_searching; }
    const std::optional<models::customers::Customer> &picked() const { return m_picked; }
    bool keepCurrent() const { return m_keepCurrent; }
    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    // The muted line shown instead of the results; empty while they show.
    QString emptyText() const;
    bool bothLine() const;
    kit::Button *mergeButton() const { return m_merge; }
    kit::Button *cancelButton() const { return m_cancel; }
    QAbstractButton *keepCurrentChoice() const { return m_keepCurrentChoice; }
    QAbstractButton *keepPickedChoice() const { return m_keepPickedChoice; }
    QWidget *bothLineCallout() const;

    void pick(const models::customers::Customer &customer);
    void setKeepCurrent(bool keep);
    void merge();

Q_SIGNALS:
    // The id of the customer kept.
    void merged(qint64 keptId);
    void cancelled();

private:
    void buildResults();
    void buildKeepChoice();
    void search(const QString &text);
    void refresh();

    core::CustomerApi m_customers;
    models::customers::Customer m_current;
    kit::TextField *m_search = nullptr;
    kit::Spinner *m_spinner = nullptr;
    QStackedWidget *m_resultStack = nullptr;
    QListView *m_results = nullptr;
    CustomerRosterModel *m_model = nullptr;
    kit::Text *m_emptyLine = nullptr;
    QWidget *m_keepBox = nullptr;
    QAbstractButton *m_keepCurrentChoice = nullptr;
    QAbstractButton *m_keepPickedChoice = nullptr;
    kit::Callout *m_bothLineBox = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_merge = nullptr;
    kit::Button *m_cancel = nullptr;
    bool m_searching = false;
    std::optional<models::customers::Customer> m_picked;
    bool m_keepCurrent = true;
    bool m_busy = false;
    QString m_error;
    quint64 m_sequence = 0;
};

// Opens "新增顧客"; `done` gets the created customer, or none when closed.
void showCreateCustomerDialog(QWidget *context, core::CustomerApi customers,
                              std::function<void(std::optional<models::customers::Customer>)> done);
// Opens "合併重複顧客"; `done` gets the kept customer's id, or none.
void showMergeCustomerDialog(QWidget *context, core::CustomerApi customers,
                             const models::customers::Customer &current,
                             std::function<void(std::optional<qint64>)> done);

bool canMergeCustomers(const core::WorkspaceController *ws);

// What the merge and delete flows tell the pane that started them.
struct CustomerFlowHost {
    // The pane the flow belongs to; once it is gone the flow stops.
    QPointer<QWidget> pane;
    core::CustomerApi customers{nullptr};
    // A deleted or merged-away customer's id; -1 asks only for a reload.
    std::function<void(qint64)> onDeleted;
    std::function<void(qint64)> onOpenCustomer;
    // The pane reloads its own customer (a merge kept it).
    std::function<void()> reload;
};

// "合併重複顧客…" from the pane's menu.
void runMergeCustomerFlow(const CustomerFlowHost &host, const models::customers::Customer &customer);
// "刪除顧客": one question, a second one when the customer has bookings.
void runDeleteCustomerFlow(const CustomerFlowHost &host, const models::customers::Customer &customer);

} // namespace widgets
