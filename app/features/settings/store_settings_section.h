#pragma once

#include "features/staff/data/staff_api.h"
#include "features/line/data/line_status.h"
#include "features/settings/data/store_settings.h"
#include "features/settings/data/store_settings_api.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class EditorForm;
template <class T>
class Field;
class UnsavedBar;
class Button;
class IconButton;
class MessageField;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit
namespace booking {
class LineUserIdsField;
}

namespace settings {

class StoreProfileInput;

enum class StoreCard { shop, replyRules, autoReply, notify, line };

// The editor of the store settings. The settings page keeps one for its
// four store entries and only changes the cards it shows, so the loaded
// document, the working copy and the unsaved-changes bar live on between
// them. It loads the document, keeps a working copy beside the saved one,
// floats a bar over barHost while they differ, and saves the changed groups.
class StoreSettingsSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxIds = 20;
    static constexpr int kMaxKeywords = 200;
    static constexpr int kMaxKeywordLength = 100;
    static constexpr int kMaxName = 60;
    static constexpr int kMaxMessage = 1000;
    static constexpr int kBottomRoom = 72;
    static constexpr int kTwoColumnsFrom = 440;
    static constexpr int kNoticeMs = 3000;

    StoreSettingsSection(core::WorkspaceController *ws, const QSet<StoreCard> &cards, bool blockAbove,
                         QWidget *barHost, QWidget *parent = nullptr);
    ~StoreSettingsSection() override;

    void setCards(const QSet<StoreCard> &cards);
    // Whether a block stands above the editor; takes effect with the next cards.
    void setBlockAbove(bool blockAbove) { m_blockAbove = blockAbove; }
    QSet<StoreCard> cards() const { return m_cards; }

    // --- state ---
    const std::optional<StoreSettings> &applied() const { return m_applied; }
    const std::optional<StoreSettings> &savedCopy() const { return m_savedCopy; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool saving() const;
    const std::optional<QString> &barMessage() const { return m_barMessage; }
    bool showFieldErrors() const { return m_showFieldErrors; }
    const QStringList &keywords() const { return m_keywords; }
    const std::optional<QString> &keywordError() const { return m_keywordError; }
    const ShopVisibility &visibility() const { return m_visibility; }
    const std::optional<QList<core::StaffMember>> &staff() const { return m_staff; }
    bool staffLoading() const { return m_staffLoading; }
    const std::optional<QString> &staffError() const { return m_staffError; }
    const std::optional<HoursPreview> &hours() const { return m_hours; }
    bool hoursLoading() const { return m_hoursLoading; }
    const std::optional<QString> &hoursError() const { return m_hoursError; }
    bool previewMissing() const { return m_previewMissing; }
    int autoCloseHours() const { return m_closeHours; }
    const std::optional<models::LineStatus> &lineStatus() const { return m_line; }
    bool lineLoading() const { return m_lineLoading; }
    const std::optional<QString> &lineError() const { return m_lineError; }

    // --- derived ---
    StoreSettings current() const;
    StoreSettingsChanges changes() const;
    bool dirty() const { return !changes().isEmpty(); }
    bool valid() const;
    std::optional<QString> mapUrlError() const;
    // The notify card's newer form (the staff roster) is shown.
    bool rosterForm() const;
    bool hasLegacyIds() const;
    bool barWanted() const;

    // --- elements (tests) ---
    kit::UnsavedBar *bar() const;
    kit::TextField *nameField() const;
    kit::TextField *phoneField() const;
    kit::TextField *addressField() const;
    kit::TextField *mapField() const;
    kit::ToggleSwitch *visibilitySwitch(const QString &key) const;
    kit::ToggleSwitch *hoursSwitch() const { return m_hoursSwitch; }
    kit::MessageField *greetingInput() const { return m_greeting; }
    kit::MessageField *handoffInput() const { return m_handoffMsg; }
    kit::MessageField *fallbackInput() const { return m_fallbackMsg; }
    kit::ToggleSwitch *autoReplySwitch() const { return m_autoSwitch; }
    kit::TextField *keywordField() const { return m_keywordField; }
    QAbstractButton *keywordAddButton() const;
    QComboBox *closeHoursBox() const { return m_closeBox; }
    // The id inputs of the form on screen.
    booking::LineUserIdsField *handoffIds() const;
    booking::LineUserIdsField *bookingIds() const;
    kit::ToggleSwitch *notifyResourceSwitch() const;
    kit::ToggleSwitch *aiAlertSwitch() const;
    QWidget *content() const { return m_content; }

    // --- actions ---
    void load();
    void loadHours();
    void loadStaff();
    void loadLine();
    void save();
    void discard();
    void addKeywords();
    void removeKeyword(const QString &keyword);
    void setAutoCloseHours(int hours);
    void setVisibility(const ShopVisibility &visibility);
    void setAutoReplyOn(bool on);
    void setNotifyResource(bool on);
    void setAiAlert(bool on);
    // Runs the bar's rule now (tests; otherwise after every redraw).
    void syncBar();
    // The LINE connection page the card asked for was closed.
    void lineConnectClosed();

    // The working copy a document gives right after it is applied.
    static StoreSettings workingFrom(const StoreSettings &document);

Q_SIGNALS:
    // Drawn anew after a change of state.
    void rendered();
    // The LINE card asks for the LINE connection page, as a page of its own
    // over the current one; its opener calls lineConnectClosed() afterwards.
    void lineConnectRequested();

protected:
    bool event(QEvent *event) override;

private:
    core::WorkerApi *api();
    void maybeLoad();
    void apply(const StoreSettings &document);
    bool startSave();
    void edited();
    void render();
    void scheduleBarSync();
    bool topmost() const;

    // The cards, built once and drawn in place.
    void makeInputs();
    void bindForm();
    void makeBar();
    QWidget *buildShopCard();
    QWidget *buildBasicsBlock(QWidget *box, bool vis);
    QWidget *buildMapBlock(QWidget *box, bool vis);
    QWidget *buildHoursBlock(QWidget *box);
    QWidget *buildHoursPreview();
    QWidget *buildKbNote(QWidget *box, const QString &title, const QString &description,
                         const QString &text, const QString &name);
    QWidget *buildReplyRulesCard();
    QWidget *buildAutoReplyCard();
    QWidget *buildNotifyCard();
    QWidget *buildOldNotifyBlock(QWidget *box);
    QWidget *buildNewNotifyBlock(QWidget *box);
    QWidget *buildBookingField();
    QWidget *buildAdvancedRow();
    QWidget *buildLineCard();
    void renderShopCard();
    void renderReplyRulesCard();
    void renderAutoReplyCard();
    void renderNotifyCard();
    void renderLineCard();
    void renderKeywordChips();
    void renderHoursPreview();
    void renderRecipients();

    QPointer<core::WorkspaceController> m_ws;
    core::WorkerApi *m_api = nullptr;
    QSet<StoreCard> m_cards;
    bool m_blockAbove;

    std::optional<StoreSettings> m_applied;
    std::optional<StoreSettings> m_savedCopy;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_barMessage;
    bool m_showFieldErrors = false;
    bool m_autoReplyOn = true;
    QStringList m_keywords;
    std::optional<QString> m_keywordError;
    ShopVisibility m_visibility;
    bool m_notifyResource = true;
    bool m_aiAlert = true;
    std::optional<QList<core::StaffMember>> m_staff;
    bool m_staffLoading = false;
    std::optional<QString> m_staffError;
    std::optional<HoursPreview> m_hours;
    bool m_hoursLoading = false;
    std::optional<QString> m_hoursError;
    bool m_previewMissing = false;
    int m_closeHours = StoreSettings::kDefaultAutoCloseHours;
    int m_savedCloseHours = StoreSettings::kDefaultAutoCloseHours;
    std::optional<models::LineStatus> m_line;
    bool m_lineLoading = false;
    std::optional<QString> m_lineError;
    bool m_barSyncQueued = false;

    // --- views ---
    QPointer<QWidget> m_barHost;
    QPointer<kit::UnsavedBar> m_bar;
    // The text inputs bound to their saved values; the working copy as a
    // whole (trimmed, with the switches and keywords) says what is unsaved.
    kit::EditorForm *m_form = nullptr;
    kit::Field<QString> *m_boundName = nullptr;
    kit::Field<QString> *m_boundPhone = nullptr;
    kit::Field<QString> *m_boundAddress = nullptr;
    kit::Field<QString> *m_boundMap = nullptr;
    kit::Field<QString> *m_boundGreeting = nullptr;
    kit::Field<QString> *m_boundHandoffMsg = nullptr;
    kit::Field<QString> *m_boundFallbackMsg = nullptr;
    kit::Field<QString> *m_boundHandoffIds = nullptr;
    kit::Field<QString> *m_boundBookingIds = nullptr;
    QVBoxLayout *m_column;
    QWidget *m_content;
    QWidget *m_placeholder = nullptr;
    QWidget *m_notDeployed = nullptr;
    QWidget *m_errorBox = nullptr;
    kit::Text *m_errorText = nullptr;
    QWidget *m_cardsBox = nullptr;
    QVBoxLayout *m_cardsColumn = nullptr;
    QWidget *m_shopCard = nullptr;
    QWidget *m_replyCard = nullptr;
    QWidget *m_autoCard = nullptr;
    QWidget *m_notifyCard = nullptr;
    QWidget *m_lineCard = nullptr;

    // shop
    StoreProfileInput *m_name = nullptr;
    StoreProfileInput *m_phone = nullptr;
    StoreProfileInput *m_address = nullptr;
    StoreProfileInput *m_map = nullptr;
    QWidget *m_shopBasics = nullptr;
    QWidget *m_shopMapBlock = nullptr;
    QWidget *m_hoursBlock = nullptr;
    kit::ToggleSwitch *m_hoursSwitch = nullptr;
    kit::IconButton *m_hoursRefresh = nullptr;
    QWidget *m_hoursArea = nullptr;
    QWidget *m_kbBlockHours = nullptr;
    QWidget *m_kbBlockPlain = nullptr;
    QWidget *m_shopBlocksNoVis = nullptr;
    QWidget *m_shopBlocksVis = nullptr;

    // reply rules
    QWidget *m_replyUpdate = nullptr;
    QString m_replyUpdateFor;
    QWidget *m_replyEditor = nullptr;
    kit::TextField *m_keywordField = nullptr;
    kit::Button *m_keywordAdd = nullptr;
    kit::Text *m_keywordErrorText = nullptr;
    QWidget *m_chips = nullptr;
    kit::Text *m_keywordCount = nullptr;
    kit::Text *m_keywordEmpty = nullptr;
    QStringList m_chipsFor;

    // auto reply
    kit::ToggleSwitch *m_autoSwitch = nullptr;
    kit::Text *m_autoState = nullptr;
    kit::MessageField *m_greeting = nullptr;
    kit::MessageField *m_handoffMsg = nullptr;
    kit::MessageField *m_fallbackMsg = nullptr;
    QWidget *m_closeBlock = nullptr;
    QComboBox *m_closeBox = nullptr;
    kit::Text *m_closeState = nullptr;

    // notify
    QWidget *m_notifyOld = nullptr;
    QWidget *m_notifyNew = nullptr;
    // The id inputs of the older form and their twins in the newer form's
    // advanced row; both show the same text.
    booking::LineUserIdsField *m_handoffIds = nullptr;
    booking::LineUserIdsField *m_bookingIds = nullptr;
    booking::LineUserIdsField *m_advHandoffIds = nullptr;
    booking::LineUserIdsField *m_advBookingIds = nullptr;
    QWidget *m_oldUpdateCallout = nullptr;
    kit::ToggleSwitch *m_oldResourceSwitch = nullptr;
    QWidget *m_oldAiRow = nullptr;
    kit::ToggleSwitch *m_oldAiSwitch = nullptr;
    kit::ToggleSwitch *m_newResourceSwitch = nullptr;
    QWidget *m_newAiRow = nullptr;
    kit::ToggleSwitch *m_newAiSwitch = nullptr;
    QWidget *m_advanced = nullptr;
    QWidget *m_advancedBody = nullptr;
    QAbstractButton *m_advancedToggle = nullptr;
    bool m_advancedShown = false;
    QWidget *m_advancedHost = nullptr;
    QWidget *m_oldIdsHost = nullptr;
    kit::StatusPill *m_handoffPill = nullptr;
    kit::StatusPill *m_bookingPill = nullptr;
    QWidget *m_handoffList = nullptr;
    QWidget *m_allList = nullptr;
    QWidget *m_ownList = nullptr;
    kit::Text *m_ownOffNote = nullptr;
    // What the recipients and the LINE row were last drawn from.
    QString m_recipientsFor;
    std::optional<QList<core::StaffMember>> m_recipientsStaff;

    // line
    QWidget *m_lineState = nullptr;
    QString m_lineStateFor;
    std::optional<models::LineBot> m_lineStateBot;
    kit::IconButton *m_lineRefresh = nullptr;
    kit::Button *m_lineManage = nullptr;
    kit::Button *m_lineConnect = nullptr;
};

} // namespace settings
