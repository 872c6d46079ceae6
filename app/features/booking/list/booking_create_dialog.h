#pragma once

// Creating a confirmed booking from the console: service with variant and
// add-ons (and the Worker's quote of them), a free time from the slot
// picker, the customer (from the register or typed), and the shop's form
// answers, in one scrolling form of four numbered steps.
//
// The create request carries a request key. A retry of the very same
// request keeps it, so that a create whose answer was lost books once; the
// Worker's refusal or a change of what is sent starts a new key.

#include "core/api_errors.h"
#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_combination_models.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_slot_state.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QPlainTextEdit;
class QVBoxLayout;

namespace kit {
class Button;
class Text;
class TextField;
}

namespace core {
class ClockTimer;
}

namespace booking {

class BookingFieldsEditor;
class BookingInlineError;
class BookingSlotPicker;

// The numbered circle and title of a step; the circle turns into a tick on
// the primary colour over 200 ms once the step is done.
class CreateStepHeader : public QWidget
{
    Q_OBJECT
public:
    CreateStepHeader(int number, const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    void setDone(bool done);
    bool done() const { return m_done; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    kit::Text *m_title;
    bool m_done = false;
    double m_shown = 0;  // 0 the number, 1 the tick
};

// "電話號碼看起來不完整" when the telephone holds 1 to 7 digits; none else.
std::optional<QString> createPhoneProblem(const QString &phone);
// The footnote while no customer is chosen.
QString createNoCustomerFootnote();
// A service's line in the drop-down: name, lengths, prices, resource mode.
QString createServiceLabel(const models::Service &service);
// The text of a variant's chip.
QString createVariantLabel(const models::ServiceVariant &variant);
// The text of an add-on's chip.
QString createAddonLabel(const models::Addon &addon);

class CreateBookingDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kQuoteDelayMs = 250;
    static constexpr int kWidth = 760;
    static constexpr int kSideBySideFrom = 440;

    struct Inputs {
        std::optional<qint64> customerId;
        std::optional<QDateTime> date;
    };

    CreateBookingDialog(core::BookingData *data, const Inputs &inputs, QWidget *parent = nullptr);
    ~CreateBookingDialog() override;

    // Put into its frame; the frame's close ends the dialog.
    void attach(BookingDialogFrame *frame);
    BookingDialogFrame *frame() const { return m_frame; }

    // State (tests read it).
    std::optional<qint64> serviceId() const { return m_serviceId; }
    std::optional<qint64> variantId() const { return m_variantId; }
    QList<qint64> addonList() const;
    const std::optional<SlotSelection> &selection() const { return m_selection; }
    const std::optional<models::BookingQuote> &quote() const { return m_quote; }
    bool quoting() const { return m_quoting; }
    const std::optional<core::ApiError> &quoteError() const { return m_quoteError; }
    int quoteSequence() const { return m_quoteSeq; }
    bool submitting() const { return m_submitting; }
    const QString &errorText() const { return m_error; }
    const std::optional<models::CustomerLite> &customer() const { return m_customer; }
    bool loadingCustomer() const { return m_loadingCustomer; }
    const models::BookingFieldValues &answers() const { return m_answers; }
    const QString &requestKey() const { return m_requestKey; }
    bool needsVariant() const;
    bool canSubmit() const;
    std::optional<qint64> minutes() const;
    std::optional<models::ComboEstimate> localEstimate() const;
    QMap<qint64, QString> resourceNotes() const;
    std::optional<QSet<qint64>> allowedResources() const;
    QList<models::BookingFormField> formFields() const;
    // The texts shown (tests and screenshots).
    QString estimateText() const;
    QString summaryText() const;
    QString footnoteText() const;
    QString nameMessage() const;
    QString phoneMessage() const;

    // Parts (tests drive them).
    BookingSlotPicker *picker() const { return m_picker; }
    QComboBox *serviceBox() const { return m_serviceBox; }
    kit::TextField *nameField() const { return m_name; }
    kit::TextField *phoneField() const { return m_phone; }
    QPlainTextEdit *noteField() const { return m_note; }
    BookingFieldsEditor *fieldsEditor() const { return m_fields; }
    kit::Button *submitButton() const { return m_submit; }
    kit::Button *cancelButton() const { return m_cancel; }
    CreateStepHeader *step(int number) const;

    // The user's moves.
    void setService(qint64 id);
    void chooseVariant(qint64 id);
    void toggleAddon(qint64 id);
    void applyCustomer(const std::optional<models::CustomerLite> &customer);
    void pickCustomer();
    // Runs the form's checks and sends; does nothing when something is missing.
    void submit();

Q_SIGNALS:
    // Once, when the dialog closes: whether a booking was created.
    void finished(bool created);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildServiceStep();
    void buildTimeStep();
    void buildCustomerStep();
    void buildNote();
    void buildFormStep();
    void buildActions();
    void start();
    QString comboEstimate(const models::Service &s) const;
    QString comboKey(const models::Service &s, const QString &estimate) const;
    void addVariantChips(QVBoxLayout *col, const models::Service &s);
    void addAddonChips(QVBoxLayout *col);
    void addEstimate(QVBoxLayout *col, const models::Service &s, const QString &estimate);
    bool shown() const;
    const std::optional<models::Service> service() const;
    QList<models::Addon> addons() const;
    void loadCustomer(qint64 id);
    void onSelection(const std::optional<SlotSelection> &selection);
    void requote();
    void runQuote();
    bool validate();
    core::BookingData::NewBooking request() const;
    void refresh();
    // Scrolls the failure of a create into view (under the picker for a taken time).
    void showError();
    void refreshCombo();
    void refreshSummary();
    void refreshCustomer();
    void refreshFields();
    void refreshFieldRow();
    void pickerInputs();
    void finish(bool created);

    QPointer<core::BookingData> m_data;
    Inputs m_in;
    QPointer<BookingDialogFrame> m_frame;
    bool m_closed = false;

    std::optional<qint64> m_serviceId;
    std::optional<SlotSelection> m_selection;
    std::optional<qint64> m_variantId;
    QSet<qint64> m_addonIds;
    std::optional<models::BookingQuote> m_quote;
    bool m_quoting = false;
    std::optional<core::ApiError> m_quoteError;
    int m_quoteSeq = 0;
    QPointer<core::ClockTimer> m_quoteTimer;
    bool m_submitting = false;
    QString m_error;
    bool m_errorByPicker = false;
    // The picker grows as its reloaded times come; the refusal under it is
    // kept in view until they are drawn or a time is picked.
    bool m_followError = false;
    std::optional<models::CustomerLite> m_customer;
    bool m_loadingCustomer = false;
    models::BookingFieldValues m_answers;
    models::BookingFieldValues m_seedAnswers;
    QString m_requestKey;
    QList<models::BookingFormField> m_shownFields;
    bool m_fieldsShown = false;

    QVBoxLayout *m_column = nullptr;
    CreateStepHeader *m_steps[4] = {};
    QWidget *m_serviceArea = nullptr;
    QComboBox *m_serviceBox = nullptr;
    QWidget *m_noServices = nullptr;
    QWidget *m_comboArea = nullptr;
    BookingSlotPicker *m_picker = nullptr;
    QWidget *m_summaryArea = nullptr;
    QWidget *m_customerArea = nullptr;
    QWidget *m_fieldRow = nullptr;
    QGridLayout *m_fieldGrid = nullptr;
    QWidget *m_nameBox = nullptr;
    QWidget *m_phoneBox = nullptr;
    kit::TextField *m_name = nullptr;
    kit::TextField *m_phone = nullptr;
    kit::Text *m_nameError = nullptr;
    kit::Text *m_phoneError = nullptr;
    QPlainTextEdit *m_note = nullptr;
    kit::Text *m_noteCount = nullptr;
    QWidget *m_fieldsArea = nullptr;
    BookingFieldsEditor *m_fields = nullptr;
    QWidget *m_errorArea = nullptr;
    BookingInlineError *m_errorLine = nullptr;
    kit::Text *m_footnote = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_submit = nullptr;
    bool m_sideBySide = true;
    QString m_estimateText;
};

// Opens the dialog over context's window (a tap outside does not close it);
// done gets true when a booking was created. Returns the dialog (tests).
CreateBookingDialog *showCreateBookingDialog(QWidget *context, core::BookingData *data, std::function<void(bool)> done,
                                             std::optional<qint64> customerId = std::nullopt,
                                             std::optional<QDateTime> date = std::nullopt);

} // namespace booking
