#pragma once

#include "features/customers/data/customer_api.h"
#include "features/customers/public/customer_booking_tile.h"
#include "features/shared/booking_links.h"
#include "features/customers/data/customers.h"
#include "widgets/common/icons.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class WorkspaceController;
}
namespace kit {
class EditorForm;
template <class T>
class Field;
class UnsavedBar;
class Button;
class IconButton;
class Text;
class ElidedText;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace widgets {

class CustomerBookingList;
class CustomerDetailHeader;
class CustomerFieldsEditor;
class CustomerStatsGrid;
class CustomerTagsEditor;
class TintBox;
struct ShownText;

// One customer of the register: profile, custom fields, tags, bookings and
// the block switch. Edits of the profile and the custom fields wait for
// "儲存" (or Ctrl+S); tags and the block switch save at once.
class CustomerDetailView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFixedHeaderFrom = 760;  // window height
    static constexpr int kTwoInputsFrom = 360;    // section width
    static constexpr int kNameMax = 50;
    static constexpr int kNoteMax = 2000;
    static constexpr int kBookingsShownMax = 50;

    CustomerDetailView(core::WorkspaceController *ws, core::CustomerApi customers, qint64 customerId,
                       kit::Icon closeIcon, QWidget *parent = nullptr);
    ~CustomerDetailView() override;

    qint64 customerId() const { return m_customerId; }
    // Shows another customer (the record is dropped and loaded anew).
    void setCustomerId(qint64 id);

    // --- state ---
    const std::optional<models::customers::CustomerDetail> &detail() const { return m_detail; }
    const std::optional<core::ApiError> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool saving() const;
    bool dirty() const;
    QString blockedMode() const { return m_blockedMode; }
    const QList<models::customers::BookingFormField> &formFields() const { return m_formFields; }
    const models::customers::CustomerFieldValues &fieldValues() const;
    // The birthday's error, shown once a save was refused for it.
    QString birthdayError() const;
    // What a save sends now: only what was changed here.
    models::customers::Customer::Changes saveChanges(const QString &birthday) const;

    // --- elements (tests, screenshots) ---
    kit::TextField *nameField() const { return m_name; }
    kit::TextField *phoneField() const { return m_phone; }
    kit::TextField *emailField() const { return m_email; }
    kit::TextField *birthdayField() const { return m_birthday; }
    QPlainTextEdit *noteField() const { return m_note; }
    kit::UnsavedBar *unsavedBar() const { return m_bar; }
    CustomerTagsEditor *tagsEditor() const { return m_tags; }
    kit::ToggleSwitch *blockSwitch() const { return m_block; }
    QAbstractButton *messageButton() const;
    QAbstractButton *closeButton() const;
    QList<CustomerBookingTile *> bookingTiles() const;
    // The input of one custom field (a text field, a drop-down or a chip
    // group); null when there is none.
    QWidget *fieldInput(const QString &key) const;
    QStringList pillLabels() const;
    bool headerFixed() const;
    // Basic-data inputs per row: two from a section width of 360.
    int inputColumns() const { return m_inputColumns; }

    // --- actions ---
    void reload();
    void save();
    void revert();
    void setTags(const QStringList &tags);
    // Blocking asks first (the dialog); unblocking saves at once.
    void setBlocked(bool blocked);
    // The birthday picker: 1920-01-01 to today; a choice replaces the input.
    void pickBirthday();
    // Where the picker opens: the typed full birthday when it is a date in
    // range, else 1 January thirty years back.
    static QDate birthdayPickerStart(const QString &typed, const QDate &today);

Q_SIGNALS:
    void closeRequested();
    // After every change the pane applied (save, block, tags).
    void changed(const models::customers::Customer &customer);
    // A load's answer was applied (or failed).
    void loaded();
    // A save or quick update has been answered (either way).
    void saveFinished();
    // A customer was deleted or merged away; -1 asks only for a reload.
    void deleted(qint64 id);
    // Another customer is to be shown (a merge kept the other record).
    void openCustomerRequested(qint64 id);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildSkeleton();
    void buildHeader();
    void buildBody();
    QWidget *buildBasic(QWidget *content);
    void buildBlock(QWidget *content);
    void bindForm();
    void load();
    void loadForm();
    // The record into the draft; a quiet reload (previous given) keeps what
    // the member changed.
    void seed(const models::customers::Customer &c, const std::optional<models::customers::Customer> &previous);
    bool startSave();
    void saved(const models::customers::Customer &c);
    void apply(const models::customers::Customer &c);
    void quick(const models::customers::Customer::Changes &changes, const QString &notice,
               std::function<void(models::customers::Customer &, const models::customers::Customer &)> undo);
    void blockNow(bool blocked);
    void message();
    void render();
    void renderRecord();
    void rebuildBookings();
    void arrangeInputs();
    void placeHeader();
    QString blockedExplain() const;

    QPointer<core::WorkspaceController> m_ws;
    core::CustomerApi m_customers;
    qint64 m_customerId;
    kit::Icon m_closeIcon;
    quint64 m_loadRound = 0;

    std::optional<models::customers::CustomerDetail> m_detail;
    std::optional<core::ApiError> m_error;
    bool m_loading = true;
    QList<models::customers::BookingFormField> m_formFields;
    QString m_blockedMode = QStringLiteral("manual");
    // A save was refused for the birthday: its error shows until the draft
    // is saved or dropped.
    bool m_birthdayRefused = false;

    kit::EditorForm *m_form = nullptr;
    kit::Field<ShownText> *m_boundName = nullptr;
    kit::Field<ShownText> *m_boundPhone = nullptr;
    kit::Field<ShownText> *m_boundEmail = nullptr;
    kit::Field<ShownText> *m_boundBirthday = nullptr;
    kit::Field<ShownText> *m_boundNote = nullptr;
    kit::Field<models::customers::CustomerFieldValues> *m_boundFields = nullptr;

    QStackedWidget *m_stack;
    QWidget *m_skeleton;
    QPointer<QWidget> m_failed;
    QWidget *m_loaded;
    QVBoxLayout *m_loadedCol;
    CustomerDetailHeader *m_header;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_body;
    bool m_headerInScroll = false;
    int m_inputColumns = 0;

    kit::IconButton *m_topClose;

    CustomerStatsGrid *m_stats;
    QWidget *m_inputs;
    kit::TextField *m_name;
    kit::TextField *m_phone;
    kit::TextField *m_email;
    kit::TextField *m_birthday;
    kit::Text *m_birthdayErrorLabel;
    QPlainTextEdit *m_note;
    QString m_noteShown;  // the note before the edit under way
    kit::Text *m_noteCounter;
    QWidget *m_fieldsSection;
    CustomerFieldsEditor *m_fields;
    CustomerTagsEditor *m_tags;
    QWidget *m_bookingsSection;
    kit::Text *m_bookingsNote;
    CustomerBookingList *m_bookings;
    QWidget *m_lineSection;
    QVBoxLayout *m_lineCol;
    TintBox *m_blockBox;
    kit::Text *m_blockExplain;
    kit::ToggleSwitch *m_block;
    kit::Text *m_footer;
    kit::UnsavedBar *m_bar;
};

} // namespace widgets
