#pragma once

// The reminders section of the bookings page: the LINE reminders before a
// booking (up to two times and a message), the automatic completion after
// it, and the review invitation once it is completed. It edits drafts of
// those three booking keys and of the review group and saves them together;
// nothing else of the settings is sent.

#include "features/booking/kit/booking_reorder_list.h"
#include "features/booking/data/booking_models.h"
#include "widgets/common/message_field.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class UnsavedChanges;
class UnsavedBar;
class Button;
class Callout;
class ChoiceChip;
class FlowLayout;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingPageHeader;
class ReminderCardPreview;
class ReminderPreviewFrame;
class ReviewCardPreview;

// The reminder times' rules, apart from the widgets.
namespace reminder_hours {
// "3 小時", "1 天": whole days from 24 on, else hours.
QString label(qint64 hours);
// The chips offered: the fixed set and the hours already chosen, ascending.
QList<qint64> offered(const QList<qint64> &chosen);
// Choosing a time: with two or more chosen the first one goes; then the
// list is kept largest first.
QList<qint64> select(const QList<qint64> &chosen, qint64 hours);
QList<qint64> deselect(const QList<qint64> &chosen, qint64 hours);
// The help line under "提醒時間".
QString help(const QList<qint64> &chosen);
} // namespace reminder_hours

// The section's messages count code points, as the Worker checks them.
using BookingMessageField = kit::MessageField;

class BookingRemindersTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxMessage = 300;
    static constexpr int kSideBySide = 760;

    explicit BookingRemindersTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingRemindersTab() override;

    bool dirty() const;
    bool saving() const { return m_saving; }
    const models::BookingSettings &draftBooking() const { return m_draftB; }
    const models::ReviewSettings &draftReview() const { return m_draftR; }
    void save();
    // Back to the store's values.
    void revert();

    // For tests.
    kit::ChoiceChip *hourChip(qint64 hours) const;
    QList<qint64> offeredHours() const { return m_offered; }
    QString hoursHelp() const;
    BookingMessageField *reminderMessage() const { return m_reminderMessage; }
    BookingMessageField *reviewMessage() const { return m_reviewMessage; }
    kit::ToggleSwitch *completionSwitch() const { return m_completion; }
    kit::TextField *completionInput() const { return m_completionInput; }
    QString completionError() const;
    kit::ToggleSwitch *reviewSwitch() const { return m_review; }
    kit::TextField *addressInput() const { return m_address; }
    QString addressError() const;
    kit::TextField *delayInput() const { return m_delay; }
    QString delayError() const;
    kit::ToggleSwitch *firstVisitSwitch() const { return m_firstVisit; }
    kit::StatusPill *reminderPill() const { return m_reminderPill; }
    kit::StatusPill *reviewPill() const { return m_reviewPill; }
    kit::Button *headerSave() const { return m_headerSave; }
    kit::UnsavedBar *bar() const { return m_bar; }
    kit::Callout *lockNote() const { return m_lock; }
    kit::Callout *confirmNote() const { return m_confirmNote; }
    ReminderCardPreview *reminderPreview() const { return m_reminderCard; }
    ReviewCardPreview *reviewPreview() const { return m_reviewCard; }
    ReminderPreviewFrame *reviewFrame() const { return m_reviewFrame; }
    QList<QAbstractButton *> variableChips(bool review) const;
    kit::Button *helpButton() const { return m_helpButton; }
    QWidget *formColumn() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QString sig(const models::BookingSettings &s);
    bool canEdit() const;
    QWidget *buildForm();
    QWidget *reminderCard();
    QWidget *completionCard();
    QWidget *reviewCard();
    QWidget *variableRow(BookingMessageField *field, bool review);
    QWidget *split(QWidget *fields, QWidget *preview);
    void reset();
    void onData();
    void refresh();
    void rebuildChips();
    void setHours(const QList<qint64> &hours);
    bool validate();
    void shortcut();
    void showHelp();

    QPointer<core::BookingData> m_store;
    models::BookingSettings m_baseB;
    models::BookingSettings m_draftB;
    models::ReviewSettings m_baseR;
    models::ReviewSettings m_draftR;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    bool m_resetting = false;

    BookingPageHeader *m_header = nullptr;
    kit::Button *m_headerSave = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_formColumn = nullptr;
    QWidget *m_column = nullptr;
    QList<QWidget *> m_splits;
    kit::UnsavedBar *m_bar = nullptr;
    kit::Callout *m_lock = nullptr;

    kit::StatusPill *m_reminderPill = nullptr;
    kit::Text *m_hoursHelp = nullptr;
    QWidget *m_chipHost = nullptr;
    kit::FlowLayout *m_chipFlow = nullptr;
    QList<qint64> m_offered;
    QList<kit::ChoiceChip *> m_chips;
    BookingMessageField *m_reminderMessage = nullptr;
    kit::Callout *m_confirmNote = nullptr;
    ReminderCardPreview *m_reminderCard = nullptr;

    kit::ToggleSwitch *m_completion = nullptr;
    kit::Text *m_completionSub = nullptr;
    QWidget *m_completionBox = nullptr;
    kit::TextField *m_completionInput = nullptr;
    kit::Text *m_completionError = nullptr;

    kit::StatusPill *m_reviewPill = nullptr;
    kit::ToggleSwitch *m_review = nullptr;
    kit::Text *m_addressLabel = nullptr;
    kit::TextField *m_address = nullptr;
    kit::Text *m_addressError = nullptr;
    kit::Button *m_helpButton = nullptr;
    kit::TextField *m_delay = nullptr;
    kit::Text *m_delayError = nullptr;
    BookingMessageField *m_reviewMessage = nullptr;
    kit::ToggleSwitch *m_firstVisit = nullptr;
    kit::Text *m_firstVisitSub = nullptr;
    ReviewCardPreview *m_reviewCard = nullptr;
    ReminderPreviewFrame *m_reviewFrame = nullptr;
    QList<QAbstractButton *> m_reminderVars;
    QList<QAbstractButton *> m_reviewVars;
};

} // namespace booking
