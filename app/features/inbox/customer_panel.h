#pragma once

#include "features/customers/data/customer_api.h"
#include "features/customers/data/customers.h"
#include "features/inbox/data/inbox.h"
#include "widgets/common/floating_notice.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class IconButton;
class Text;
class TextField;
} // namespace kit

namespace widgets {

class CustomerTagsEditor;
struct StaffCreateResult;

// The column beside an open conversation: who the customer behind the LINE
// user is, with the phone, note and tags staff keep while they chat. Works
// on the customer record found for the LINE user, else on the LINE contact
// the conversation carries.
class InboxCustomerPanel : public QWidget
{
    Q_OBJECT
public:
    using Contact = models::inbox::Contact;
    using Notice = std::function<void(const QString &, const kit::NoticeOptions &)>;

    static constexpr int kSavedMarkMs = 2000;
    static constexpr int kNoteMax = 2000;
    static constexpr int kPastShown = 5;

    struct Inputs {
        QPointer<core::WorkspaceController> workspace;
        QPointer<core::WorkerApi> api;
        QString lineUserId;
        std::optional<Contact> contact;
        QList<models::inbox::UpcomingBooking> bookings;
        std::optional<QString> detailError;
        std::function<void(std::function<void()>)> refreshDetail;
        Notice notice;
        std::function<void(const QStringList &)> applyTags;
        std::function<void()> close;  // none where the panel is a fixed column
        int refreshCounter = 0;
        std::optional<qint64> staffMemberId;
        // Links the conversation to a member just made staff.
        std::function<void(qint64)> applyStaff;
    };

    explicit InboxCustomerPanel(const Inputs &in, QWidget *parent = nullptr);
    ~InboxCustomerPanel() override;

    // What the conversation's controller holds now.
    void setContact(const std::optional<Contact> &contact);
    void setBookings(const QList<models::inbox::UpcomingBooking> &bookings);
    void setDetailError(const std::optional<QString> &error);
    void setRefreshCounter(int counter);
    void setStaffMemberId(std::optional<qint64> id);
    // The close button shows where the panel slides over the thread.
    void setCloseShown(bool shown);

    void load(bool quiet = false);
    // Sends phone and note edits not saved yet (their failure is reported
    // through the notice, with the text to copy); nothing after it applies.
    void dispose();

    // --- state (tests) ---
    bool loading() const { return m_loading; }
    bool contactMode() const { return m_contactMode; }
    bool seeded() const { return m_seeded; }
    const std::optional<models::customers::CustomerDetail> &detail() const { return m_detail; }
    const std::optional<Contact> &contact() const { return m_contact; }
    const QString &lastPhone() const { return m_lastPhone; }
    const QString &lastNote() const { return m_lastNote; }
    const QString &saving() const { return m_saving; }
    const QString &saved() const { return m_saved; }
    // "skeleton", "error" or "record".
    QString bodyState() const;
    kit::TextField *phoneField() const { return m_phone; }
    QPlainTextEdit *noteField() const { return m_note; }
    CustomerTagsEditor *tagsEditor() const { return m_tags; }
    kit::IconButton *refreshButton() const { return m_refresh; }
    kit::IconButton *closeButton() const { return m_closeButton; }
    kit::Button *allBookingsButton() const { return m_allBookings; }
    // The footer's staff button; null when none applies.
    kit::Button *staffButton() const { return m_staffButton; }
    QString shownName() const;
    QStringList pillLabels() const;
    bool hasLineCard() const;

    // Replaces the tags of the record shown and saves them.
    void setTags(const QStringList &tags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSkeleton();
    QWidget *buildRecord();
    QWidget *buildContactCard();
    QWidget *buildTagsCard();
    QWidget *buildBookingsCard();
    void seed();
    void savePhone();
    void saveNote();
    void save(const QString &field, const models::customers::Customer::Changes &changes, std::function<void()> failed);
    void put(const models::customers::Customer::Changes &changes, QObject *context,
             std::function<void(const std::optional<core::ApiError> &)> done);
    void render();
    void renderIdentity();
    void renderBookings();
    void renderMarks();
    QString recordPhone() const;
    QString recordNote() const;
    QStringList recordTags() const;
    bool hasRecord() const;
    QStringList unsavedFields() const;
    void openCustomer();
    kit::Button *makeStaffButton(const QString &name, const QString &picture);
    void openStaff(qint64 id);
    void makeStaff(const QString &name, const QString &picture);
    void staffMade(const StaffCreateResult &result);
    QWidget *bookingTile(const models::inbox::UpcomingBooking &b);

    Inputs m_in;
    // The shop the panel was made for, so the closing save reaches it even
    // after the session has moved to another shop.
    std::optional<QString> m_shopId;
    core::CustomerApi m_customers;
    std::optional<models::customers::CustomerDetail> m_detail;
    std::optional<Contact> m_contact;
    bool m_loading = true;
    bool m_contactMode = false;
    bool m_seeded = false;
    bool m_disposed = false;
    QString m_lastPhone;
    QString m_lastNote;
    QString m_saving;
    QString m_saved;
    QTimer *m_savedTimer = nullptr;

    kit::IconButton *m_refresh = nullptr;
    kit::IconButton *m_closeButton = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorState = nullptr;
    std::optional<QString> m_errorFor;
    QWidget *m_record = nullptr;
    QWidget *m_identity = nullptr;
    QVBoxLayout *m_identityCol = nullptr;
    QLabel *m_contactMark = nullptr;
    kit::TextField *m_phone = nullptr;
    QPlainTextEdit *m_note = nullptr;
    kit::Text *m_noteCounter = nullptr;
    QLabel *m_tagsMark = nullptr;
    CustomerTagsEditor *m_tags = nullptr;
    kit::Button *m_allBookings = nullptr;
    QPointer<kit::Button> m_staffButton;
    QWidget *m_bookingsBox = nullptr;
    QVBoxLayout *m_bookingsCol = nullptr;
    QWidget *m_lineCard = nullptr;
    kit::Text *m_lineId = nullptr;
};

} // namespace widgets
