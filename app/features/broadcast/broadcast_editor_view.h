/*
 * Declares the broadcast editor widget and the Audience value it edits. Audience keeps each
 * segment condition as its own editable field, is built from a stored CustomerSegment with
 * fromSegment() and turns back into one with segment(). The view's segment() hands that back from
 * m_audience. The view keeps its state in members: the record, the message drafts, the count
 * results, the schedule and the polling flags. Public actions change that state, the accessors
 * expose it and the editor's parts for tests, and dialogs the editor opens are announced through
 * dialogOpened.
 */
#pragma once

// The full-height editor of one broadcast: its name, an audience built as a
// customer segment, up to three messages, a live count with a sample and a
// LINE preview, a test to one LINE user, then send at once or schedule. A
// broadcast that can no longer change shows read-only with its figures; one
// being sent is read again every 5 seconds.

#include "features/broadcast/data/broadcast_api.h"
#include "features/customers/data/customer_api.h"
#include "features/broadcast/data/broadcast_models.h"
#include "features/broadcast/broadcast_editor.h"
#include "widgets/common/status_tone.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace core {
class Clock;
class ClockTimer;
}

namespace kit {
class EditorForm;
class Button;
class Callout;
class FlowLayout;
class MeterBar;
class PageHeader;
class ScrollArea;
class SectionCard;
class SegmentedControl;
class Spinner;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
}

namespace broadcast {

class BroadcastLinePreview;
class CountBox;
class MessageEditor;
class NumberField;
class TagPickRow;

enum class VisitMode { any, within, before, never };
enum class BirthdayMode { any, current, month };

// The audience as the editor holds it; segment() is what is sent.
struct Audience {
    QStringList tagsAny;
    QStringList tagsAll;
    QStringList excludeTags;
    VisitMode visit = VisitMode::any;
    // Day count for the visit condition, 60 until the editor or a stored segment sets another.
    int visitDays = 60;
    // Empty means no minimum-visits condition; a value sets one.
    std::optional<int> minVisits;
    BirthdayMode birthday = BirthdayMode::any;
    int birthdayMonth = 1;
    QList<qint64> serviceIds;  // kept ascending
    // Empty means no booked-within condition.
    std::optional<int> bookedWithinDays;
    QList<qint64> customerIds;  // in pick order
    bool includeBlocked = false;
    // Only blocked customers, as a stored segment may say; kept until the
    // blocked switch is turned off.
    bool blockedOnly = false;

    // A stored segment; the birthday month starts at `currentMonth` unless
    // the segment names one.
    static Audience fromSegment(const models::customers::CustomerSegment &segment, int currentMonth);
    // The segment to send, built from the fields above.
    models::customers::CustomerSegment segment() const;

    // Either flag turns the switch on, so a segment stored with blockedOnly shows the switch on
    // even though includeBlocked is false.
    bool blockedSwitch() const { return includeBlocked || blockedOnly; }
    // On: blocked customers too; off: neither condition.
    void setBlockedSwitch(bool on);
    // Adds or removes one service id; serviceIds must stay ascending after either.
    void toggleService(qint64 id);
};

class BroadcastEditorView : public QWidget
{
    Q_OBJECT
public:
    using Broadcast = models::broadcast::Broadcast;
    using BroadcastMessage = models::broadcast::BroadcastMessage;

    // kCountDelayMs is the wait in milliseconds between an audience edit and its count; kPollMs,
    // 5000 ms, is the progress re-read interval for a broadcast being sent.
    static constexpr int kCountDelayMs = 500;
    static constexpr int kPollMs = 5000;
    // At most three message drafts, matching the three messages a broadcast can hold.
    static constexpr int kMaxDrafts = 3;
    static constexpr int kMaxNames = 20;
    static constexpr int kMinScheduleLeadSeconds = 60;
    static constexpr int kScheduleDays = 90;
    // Width breakpoints in pixels: two columns from 940, and a wider right column from 1140.
    static constexpr int kTwoColumnsFrom = 940;
    static constexpr int kWideSideFrom = 1140;
    static constexpr int kRowLabelWidth = 132;
    static constexpr int kRowsBesideFrom = 560;
    // Height threshold for showing the header subtitle, with the same value the list section uses
    // against the window height.
    static constexpr int kSubtitleFromHeight = 760;
    static constexpr int kNameMax = 60;

    // Everything the editor needs arrives in inputs: the workspace, both APIs, the broadcast to
    // open or none, the quota and the clock, plus the close callback.
    BroadcastEditorView(const BroadcastEditorInputs &inputs, QWidget *parent = nullptr);
    ~BroadcastEditorView() override;

    // One message being edited. Its id is local and stays with the message when the order changes,
    // so changeDraft, removeDraft and moveDraftUp find drafts by id rather than by position.
    struct Draft {
        int id = 0;
        BroadcastMessage message;
    };

    // --- state
    const std::optional<Broadcast> &record() const { return m_record; }
    // A separate flag from dirty(). The list section's close callback takes a changed flag and
    // reloads the list and quota only when it is true.
    bool changedFlag() const { return m_changed; }
    // Name, audience or messages differ from what was opened or last saved.
    bool dirty() const;
    bool busy() const { return m_busy; }
    bool readOnly() const;
    QString headerTitle() const;
    QString headerSubtitle() const;
    const Audience &audience() const { return m_audience; }
    models::customers::CustomerSegment segment() const { return m_audience.segment(); }
    const QList<Draft> &drafts() const { return m_drafts; }
    QList<BroadcastMessage> messages() const;
    bool personal() const;
    // The first problem of the drafts, or none.
    std::optional<QString> validate() const;
    // Empty until a count has answered.
    std::optional<qint64> count() const { return m_count; }
    const QList<models::customers::Customer> &sample() const { return m_sample; }
    bool counting() const { return m_counting; }
    const std::optional<QString> &countError() const { return m_countError; }
    int countRequests() const { return m_countCounter; }
    const QHash<qint64, QString> &customerNames() const { return m_names; }
    const core::BroadcastApi::ServiceNames &services() const { return m_services; }
    bool scheduleMode() const { return m_scheduleMode; }
    const std::optional<QDateTime> &scheduledAt() const { return m_scheduledAt; }
    // Whether a broadcast being sent is currently being re-read on the poll interval.
    bool following() const;
    // The name shown in place of {顧客名} in the preview.
    QString sampleName() const;
    // The texts under the count and over the avatars.
    QString sampleLine() const;
    QString sampleTooltip() const;
    // A tone and text about the message quota, or none when nothing needs saying.
    std::optional<std::pair<kit::StatusTone, QString>> quotaHint() const;

    // --- actions (the buttons run these)
    // An audience edit: applied, shown, and counted again after the delay.
    void editAudience(const std::function<void(Audience &)> &edit);
    void addDraft(const QString &type);
    // Replaces the message of the draft with this id.
    void changeDraft(int id, const BroadcastMessage &message);
    void removeDraft(int id);
    // Swaps the draft with the one above it; ids do not change.
    void moveDraftUp(int id);
    // Validates, creates or updates; done gets the id, or none.
    void save(bool quiet, std::function<void(std::optional<qint64>)> done = {});
    void send();
    void test();
    void pickSchedule();
    void pickCustomers();
    void back();
    void setScheduleMode(bool on);
    // The send time used in schedule mode; kMinScheduleLeadSeconds and kScheduleDays bound how
    // near and how far it may be.
    void setScheduledAt(const QDateTime &at);
    void setTestRecipient(const QString &lineUserId);
    void setName(const QString &name);

    // --- parts (tests, screenshots)
    kit::PageHeader *header() const { return m_header; }
    kit::StatusPill *statusPill() const { return m_statusPill; }
    kit::Button *saveButton() const { return m_saveButton; }
    kit::Button *backButton() const { return m_backButton; }
    kit::Button *addButton() const { return m_addButton; }
    kit::Button *sendButton() const { return m_sendButton; }
    kit::Button *testButton() const { return m_testButton; }
    QWidget *statusCard() const { return m_statusCard; }
    QWidget *nameCard() const { return m_nameCard; }
    QWidget *audienceCard() const { return m_audienceCard; }
    QWidget *messagesCard() const { return m_messagesCard; }
    QWidget *previewCard() const { return m_previewCard; }
    QWidget *sendCard() const { return m_sendCard; }
    BroadcastLinePreview *linePreview() const { return m_preview; }
    // The editors in their on-screen order.
    QList<MessageEditor *> messageEditors() const;
    kit::Text *zeroNote() const { return m_zeroNote; }
    kit::Text *countText() const { return m_countText; }
    // The chips of the services row: label and whether chosen.
    QList<std::pair<QString, bool>> serviceChips() const;
    QAbstractButton *serviceChip(const QString &label) const;
    QStringList pickedChips() const;
    kit::ToggleSwitch *blockedSwitch() const { return m_blockedSwitch; }
    bool twoColumns() const { return m_twoColumns; }

Q_SIGNALS:
    // A dialog the editor opened (confirmation, quota, picker, schedule).
    void dialogOpened(QWidget *dialog);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Also handles widget events beyond resizing; both overrides feed the layout choice.
    bool event(QEvent *event) override;

private:
    void build();
    QWidget *buildStatusCard();
    QWidget *buildNameCard();
    QWidget *buildAudienceCard();
    // The audience card's rows, one condition each.
    QWidget *tagsRow(QWidget *body);
    QWidget *visitsRow(QWidget *body);
    QWidget *minVisitsRow(QWidget *body);
    QWidget *birthdayRow(QWidget *body);
    QWidget *servicesRow(QWidget *body);
    QWidget *bookedRow(QWidget *body);
    QWidget *pickedRow(QWidget *body);
    QWidget *blockedRow(QWidget *body);
    QWidget *buildMessagesCard();
    QWidget *buildPreviewCard();
    QWidget *buildSendCard();
    void arrange();

    void refreshAll();
    void refreshHeader();
    void refreshStatusCard();
    void refreshAudience();
    void refreshServices();
    void refreshPicked();
    void refreshMessages();
    void refreshPreview();
    void refreshSend();
    void refreshBusy();

    // With immediate false the count waits kCountDelayMs, so a burst of edits issues one request.
    void refreshCount(bool immediate = false);
    // Loads display names for picked customers starting at the given index of customerIds, filling
    // m_names.
    void loadCustomerNames(int from);
    void pollProgress();
    void setBusy(bool busy);
    // Sends the saved broadcast with this id; force carries on past a quota warning the user
    // accepted.
    void doSend(qint64 id, bool force);
    void confirmSend(std::function<void()> onYes);
    void askQuota(const QString &message, std::function<void()> onYes);
    // Replaces the record and the state that follows it, such as the read-only view and its
    // figures.
    void setRecord(const Broadcast &record);
    void snack(const QString &text, bool error = false);
    QDateTime now() const;

    // The editor's own copy of its inputs, held for its whole life.
    BroadcastEditorInputs m_inputs;
    core::BroadcastApi m_api;
    core::CustomerApi m_customers;
    // Not owned; it comes from the inputs.
    core::Clock *m_clock;
    std::optional<Broadcast> m_record;
    std::optional<models::broadcast::MessageQuota> m_quota;
    bool m_changed = false;
    bool m_busy = false;
    Audience m_audience;
    QHash<qint64, QString> m_names;
    QList<Draft> m_drafts;
    // Source of new Draft ids, so an id is never handed out twice.
    int m_draftCounter = 0;
    // A QPointer turns null when its timer object is destroyed, so checking it never touches a
    // freed timer.
    QPointer<core::ClockTimer> m_countTimer;
    // The value behind countRequests().
    int m_countCounter = 0;
    std::optional<qint64> m_count;
    QList<models::customers::Customer> m_sample;
    bool m_counting = false;
    std::optional<QString> m_countError;
    core::BroadcastApi::ServiceNames m_services;
    bool m_scheduleMode = false;
    std::optional<QDateTime> m_scheduledAt;
    // Tracked the same way as m_countTimer, through a QPointer.
    QPointer<core::ClockTimer> m_pollTimer;
    bool m_following = false;
    bool m_twoColumns = false;
    int m_shape = -1;  // the right column's width, 0 for one column
    bool m_closed = false;
    // The current name, audience and messages in the stored draft form, compared with m_baseline
    // for dirty().
    models::broadcast::BroadcastDraft snapshot() const;
    // What was opened or last saved; the comparison point for dirty().
    models::broadcast::BroadcastDraft m_baseline;
    kit::EditorForm *m_form = nullptr;

    // Widgets
    kit::PageHeader *m_header = nullptr;
    kit::StatusPill *m_statusPill = nullptr;
    kit::Button *m_backButton = nullptr;
    kit::Button *m_saveButton = nullptr;
    QWidget *m_columns = nullptr;
    kit::ScrollArea *m_leftScroll = nullptr;
    kit::ScrollArea *m_rightScroll = nullptr;
    QVBoxLayout *m_leftColumn = nullptr;
    QVBoxLayout *m_rightColumn = nullptr;
    QWidget *m_statusCard = nullptr;
    kit::Text *m_sentAtText = nullptr;
    QList<kit::Text *> m_figures;
    QWidget *m_progressBox = nullptr;
    kit::MeterBar *m_meter = nullptr;
    kit::Text *m_progressLine = nullptr;
    kit::Callout *m_errorCallout = nullptr;
    QWidget *m_nameCard = nullptr;
    kit::TextField *m_nameField = nullptr;
    QWidget *m_audienceCard = nullptr;
    QWidget *m_audienceBody = nullptr;
    // The layouts of the audience rows; their direction depends on kRowsBesideFrom.
    QList<QBoxLayout *> m_rowLayouts;
    QList<TagPickRow *> m_tagRows;
    kit::SegmentedControl *m_visitSwitch = nullptr;
    NumberField *m_withinField = nullptr;
    NumberField *m_beforeField = nullptr;
    QCheckBox *m_minVisitsBox = nullptr;
    NumberField *m_minVisitsField = nullptr;
    kit::SegmentedControl *m_birthdaySwitch = nullptr;
    QComboBox *m_monthBox = nullptr;
    QWidget *m_servicesBox = nullptr;
    kit::FlowLayout *m_servicesFlow = nullptr;
    QList<QAbstractButton *> m_serviceChips;
    QStringList m_servicesShown;
    QCheckBox *m_bookedBox = nullptr;
    NumberField *m_bookedField = nullptr;
    QWidget *m_pickedBox = nullptr;
    kit::FlowLayout *m_pickedFlow = nullptr;
    QList<QAbstractButton *> m_pickedChips;
    QStringList m_pickedShown;
    QAbstractButton *m_addCustomerChip = nullptr;
    kit::ToggleSwitch *m_blockedSwitch = nullptr;
    QWidget *m_messagesCard = nullptr;
    kit::Button *m_addButton = nullptr;
    QVBoxLayout *m_editorsColumn = nullptr;
    // The message editor for each Draft id.
    QHash<int, MessageEditor *> m_editors;
    kit::Callout *m_personalCallout = nullptr;
    kit::Callout *m_groupCallout = nullptr;
    QWidget *m_previewCard = nullptr;
    kit::Spinner *m_countSpinner = nullptr;
    kit::Text *m_countText = nullptr;
    CountBox *m_countBox = nullptr;
    kit::Text *m_sampleLine = nullptr;
    kit::Callout *m_countErrorCallout = nullptr;
    kit::Callout *m_quotaCallout = nullptr;
    kit::Callout *m_quotaShort = nullptr;
    BroadcastLinePreview *m_preview = nullptr;
    kit::Text *m_previewNote = nullptr;
    QWidget *m_sendCard = nullptr;
    kit::TextField *m_testField = nullptr;
    kit::Button *m_testButton = nullptr;
    kit::SegmentedControl *m_whenSwitch = nullptr;
    QWidget *m_scheduleBox = nullptr;
    kit::Text *m_scheduleText = nullptr;
    kit::Button *m_scheduleButton = nullptr;
    kit::Button *m_sendButton = nullptr;
    kit::Text *m_zeroNote = nullptr;
};

} // namespace broadcast
