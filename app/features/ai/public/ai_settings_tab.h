/*
 * Declares the "模型與用量" section. AiSettingsTab holds the scroll column, the usage panel, a
 * providers store and the unsaved bar, and hosts an AiSettingsForm that it feeds with the same API
 * and stores. The form edits an AiSettingsDraft through a kit::EditorForm, which reports whether
 * the draft is dirty and valid, and follow() takes in new store records. Its cards cover the
 * enabled flag, group chats, the model and provider picker, API keys, external limits and prices,
 * the fallback chain, quota and knowledge base. The stores and the API are kept in QPointer
 * members, so each reads as null once the object behind it is destroyed.
 */
#pragma once

#include "features/ai/public/ai_elements.h"
#include "features/ai/data/ai_stores.h"
#include "features/ai/ai_settings_draft.h"
#include "widgets/common/status_tone.h"

#include <QPointer>
#include <QWidget>

// Forward declarations are enough because these types are used only through pointers here. The
// draft, the usage model and StatusTone are held by value, so their headers are included above.
class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace core {
class AiProvidersStore;
class AiSettingsStore;
class KbStore;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class EditorForm;
// Declared as a template so the bound fields below can name Field<QString>, Field<bool> and
// Field<int> without the full definition.
template <class T>
class Field;
class UnsavedBar;
class Button;
class Callout;
class IconChip;
class MeterBar;
class ScrollArea;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
class ToolbarSearch;
} // namespace kit

namespace widgets {

class AiModelList;
class AiUsagePanel;

// The settings form of the "模型與用量" section: a draft beside the last
// saved record, the unsaved bar, save (with a test of a newly chosen
// external model first) and revert, and the owner's API keys.
class AiSettingsForm : public QWidget
{
    Q_OBJECT
public:
    // Layout and input sizes used when the form arranges itself by width. The meanings beyond
    // their names live in the form's source.
    static constexpr int kBarWidth = 560;
    static constexpr int kBarRoom = 72;
    static constexpr int kWide = 980;
    static constexpr int kSlowTestMs = 8000;
    static constexpr int kLimitDigits = 7;
    static constexpr int kExtDigits = 10;
    static constexpr int kTwoColumns = 720;
    static constexpr int kKbMeterHeight = 6;

    // The API and the three stores are tracked through QPointer members, so any of them may be
    // destroyed before the form; the bar is kept as a plain pointer.
    AiSettingsForm(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                   core::AiProvidersStore *providers, kit::UnsavedBar *bar, QWidget *parent = nullptr);

    // Returns a reference to the form's own member, so it stays valid only while the form lives,
    // and it changes with later edits.
    const AiSettingsDraft &draft() const { return m_draft; }
    bool saving() const;
    // True while the save is running the test of a newly chosen external model that comes before
    // sending.
    bool savingTest() const { return m_savingTest; }
    // Empty until a test has reported; after that it holds whether the last test passed.
    std::optional<bool> lastTestOk() const { return m_lastTestOk; }
    kit::UnsavedBar *bar() const { return m_bar; }
    kit::TextField *limitField() const { return m_limit; }
    kit::TextField *modelField() const { return m_model; }
    // The fixed "openai:" / "gemini:" before the model id, or empty.
    QString modelPrefix() const;
    kit::TextField *extLimitField() const { return m_extLimit; }
    kit::TextField *priceInField() const { return m_priceIn; }
    kit::TextField *keyField() const { return m_keyField; }
    QAbstractButton *keySaveButton() const;
    QWidget *keyInputRow() const { return m_keyRow; }
    // The picker's card of a provider and its pill text (empty when none).
    QAbstractButton *providerCard(const QString &id) const;
    QString providerPill(const QString &id) const;
    QString keyStatusText() const;
    QString keyError() const;
    QWidget *groupCard() const { return m_groupCard; }
    QWidget *extCard() const { return m_extCard; }
    // Layout by width, as tests read it.
    bool keyButtonsBeside() const;
    bool extBlocksBeside() const;
    int explainerColumns() const;
    QAbstractButton *groupSwitch() const;
    QWidget *keyOwnerActions() const { return m_keyActions; }
    QWidget *keyManagerPill() const;
    QWidget *chainCard() const { return m_chainCard; }
    QWidget *extGate() const { return m_extGate; }
    AiModelList *modelList() const { return m_modelList; }
    kit::ToolbarSearch *modelSearch() const { return m_listSearch; }
    // The text in place of the list (a note, the failure), or empty.
    QString modelListNote() const;
    // Edits of the fallback order, as the card's buttons make them.
    void moveChainEntry(int index, int by);
    void removeChainEntry(int index);
    void addChainEntry(const QString &modelId);
    void restoreDefaultOrder();

    // Takes the store's record (following rules: the on/off state always,
    // the rest only while nothing is unsaved).
    void follow();
    // Today's usage, read by the hints of the fallback order.
    void setUsage(const std::optional<models::AiUsage> &usage);
    void selectProvider(const QString &id);
    void save();
    void revert();
    void saveKey();
    void removeKey();
    // Asks the draft main model (an external one) to answer once.
    void testModel();
    bool testing() const { return m_testing; }
    QWidget *testPanel() const { return m_testPanel; }
    QString testResultText() const;

Q_SIGNALS:
    // Emitted after a save goes through, so the owner can react to it.
    void saved();
    // The form was drawn anew after a change.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One hint line under a fallback entry. Its tone is neutral unless chainHint sets another.
    struct ChainHint {
        QString text;
        kit::StatusTone tone = kit::StatusTone::neutral;
    };
    // Builds the hint for one model id from the form's state, including today's usage from
    // setUsage.
    ChainHint chainHint(const QString &model) const;
    QWidget *hintView(const ChainHint &hint);
    QWidget *buildEnabledCard();
    QWidget *buildGroupCard();
    QWidget *buildModelCard();
    QWidget *buildKeyPanel();
    QWidget *buildExtCard();
    QWidget *buildChainCard();
    void arrangeExt();
    QWidget *buildTestPanel();
    void rebuildChain();
    // Fallback-order edits go through this one path: the change function edits the list in place.
    void editChain(const std::function<void(QStringList &)> &change);
    void openModelMenu(QWidget *anchor, const QString &current, const std::function<void(const QString &)> &pick);
    void askModelId(const QString &initial, const std::function<void(const QString &)> &pick);
    QWidget *buildQuotaCard();
    QWidget *buildKbCard();
    QWidget *buildExplainer();
    QWidget *buildModelList();
    void rebuildModelList();
    QList<models::AiExtModel> shownModels() const;
    void fillFields();
    void refresh();
    void syncProviderState();
    void resetKeyInput();
    void toggleEnabled(bool wanted);
    bool startSave();
    void revertRest();
    void sendSave();
    void showTestFailed(const QString &error, const QString &tested);
    bool isOwner() const;
    core::WorkspaceController *ws() const;
    bool enabled() const;

    // QPointer members become null when their object is destroyed, so code must check them before
    // use.
    QPointer<core::WorkerApi> m_api;
    QPointer<core::AiSettingsStore> m_store;
    QPointer<core::KbStore> m_kb;
    QPointer<core::AiProvidersStore> m_providers;
    // Plain pointer, unlike the stores; it is given in at construction and also exposed by bar().
    kit::UnsavedBar *m_bar;
    // Bound to the draft's members; the draft says whether it is dirty and valid.
    kit::EditorForm *m_form;
    // Null until their cards are built. The type follows the bound draft member: text inputs are
    // QString, the switches bool, and the alert and knowledge-base sliders int.
    kit::Field<QString> *m_boundLimit = nullptr;
    kit::Field<QString> *m_boundModel = nullptr;
    kit::Field<QString> *m_boundExtLimit = nullptr;
    kit::Field<QString> *m_boundPriceIn = nullptr;
    kit::Field<QString> *m_boundPriceOut = nullptr;
    kit::Field<bool> *m_boundGroup = nullptr;
    kit::Field<bool> *m_boundMention = nullptr;
    kit::Field<int> *m_boundAlert = nullptr;
    kit::Field<int> *m_boundKb = nullptr;
    // The working copy the bound fields edit, held beside the last saved record.
    AiSettingsDraft m_draft;
    // Each starts false, so a new form shows no running save test, toggle, test, key replacement
    // or key request.
    bool m_savingTest = false;
    bool m_toggling = false;
    std::optional<bool> m_lastTestOk;
    // Empty until setUsage gives a record.
    std::optional<models::AiUsage> m_usage;
    bool m_testing = false;
    // The last model test's result; empty before the first test.
    std::optional<core::AiModelTestResult> m_lastTest;
    QWidget *m_testPanel = nullptr;
    kit::Button *m_testButton = nullptr;
    QWidget *m_testOk = nullptr;
    kit::Text *m_testNoModel = nullptr;
    kit::Text *m_testOkTitle = nullptr;
    kit::Text *m_testOkReply = nullptr;
    QWidget *m_testSlow = nullptr;
    kit::Callout *m_testFail = nullptr;
    bool m_replacingKey = false;
    bool m_keyBusy = false;

    QVBoxLayout *m_column;
    // enabled card
    kit::StatusPill *m_enabledPill = nullptr;
    kit::IconChip *m_enabledIcon = nullptr;
    kit::Text *m_enabledText = nullptr;
    kit::ToggleSwitch *m_enabledSwitch = nullptr;
    // group card
    QWidget *m_groupCard = nullptr;
    kit::StatusPill *m_groupPill = nullptr;
    kit::ToggleSwitch *m_groupSwitch = nullptr;
    QWidget *m_groupGate = nullptr;
    QWidget *m_mentionBox = nullptr;
    kit::Text *m_mentionText = nullptr;
    kit::ToggleSwitch *m_mentionSwitch = nullptr;
    kit::Callout *m_groupOnNote = nullptr;
    kit::Callout *m_groupOffNote = nullptr;
    // model card
    QList<QAbstractButton *> m_providerCards;
    QList<kit::Text *> m_providerSeconds;
    QList<kit::StatusPill *> m_providerPills;
    QWidget *m_extGate = nullptr;
    QWidget *m_cfSection = nullptr;
    QWidget *m_extSection = nullptr;
    QList<QAbstractButton *> m_catalogue;
    QGridLayout *m_catalogueGrid = nullptr;
    QBoxLayout *m_pickRow = nullptr;
    QBoxLayout *m_pairRow = nullptr;
    // Zero until the catalogue grid is first laid out.
    int m_catalogueColumns = 0;
    kit::TextField *m_model = nullptr;
    kit::Text *m_modelHelp = nullptr;
    kit::Text *m_modelPrefix = nullptr;
    kit::Text *m_modelErr = nullptr;
    QWidget *m_retired = nullptr;
    kit::Callout *m_privacy = nullptr;
    QWidget *m_modelListHost = nullptr;
    kit::Text *m_listTitle = nullptr;
    kit::ToolbarSearch *m_listSearch = nullptr;
    QWidget *m_listSpinner = nullptr;
    QAbstractButton *m_listRefresh = nullptr;
    QWidget *m_listBody = nullptr;
    QWidget *m_listExtra = nullptr;
    // Text remembered between redraws of the model list, the external card and the chain card.
    QString m_listBodyKey;
    AiModelList *m_modelList = nullptr;
    QString m_modelQuery;
    bool m_loadScheduled = false;
    // key panel
    kit::Text *m_keyTitle = nullptr;
    kit::Text *m_keyStatus = nullptr;
    QWidget *m_keySkeleton = nullptr;
    QWidget *m_keyActions = nullptr;
    kit::StatusPill *m_keyManager = nullptr;
    kit::Button *m_keyRetry = nullptr;
    kit::Button *m_keyReplace = nullptr;
    kit::Button *m_keyRemove = nullptr;
    QWidget *m_keyRow = nullptr;
    kit::TextField *m_keyField = nullptr;
    kit::Text *m_keyErrorText = nullptr;
    kit::Button *m_keySave = nullptr;
    kit::Button *m_keyCancel = nullptr;
    QString m_keyError;
    // external card
    QWidget *m_extCard = nullptr;
    QWidget *m_fallbackBlock = nullptr;
    QList<QAbstractButton *> m_fallbackParts;
    kit::Text *m_fallbackText = nullptr;
    kit::TextField *m_extLimit = nullptr;
    kit::Text *m_extLimitHelp = nullptr;
    kit::Text *m_extLimitErr = nullptr;
    QList<QAbstractButton *> m_extChips;
    kit::TextField *m_priceIn = nullptr;
    kit::TextField *m_priceOut = nullptr;
    kit::Text *m_priceInErr = nullptr;
    kit::Text *m_priceOutErr = nullptr;
    kit::Text *m_priceNote = nullptr;
    QWidget *m_extTop = nullptr;
    QBoxLayout *m_extTopLine = nullptr;
    QWidget *m_extDivider = nullptr;
    QWidget *m_extBelow = nullptr;
    QWidget *m_limitBlock = nullptr;
    QWidget *m_priceBlock = nullptr;
    QString m_extArranged;
    QGridLayout *m_explainerGrid = nullptr;
    // quota card
    kit::Text *m_quotaTitle = nullptr;
    kit::TextField *m_limit = nullptr;
    kit::Text *m_limitHelp = nullptr;
    kit::Text *m_limitErr = nullptr;
    QList<QAbstractButton *> m_limitChips;
    kit::Text *m_alertValue = nullptr;
    QSlider *m_alertSlider = nullptr;
    kit::Text *m_alertText = nullptr;
    // knowledge card
    kit::Text *m_kbValue = nullptr;
    QSlider *m_kbSlider = nullptr;
    kit::Text *m_kbTotal = nullptr;
    kit::MeterBar *m_kbMeter = nullptr;
    kit::Text *m_kbShare = nullptr;
    kit::Text *m_kbNote = nullptr;
    QWidget *m_spacer = nullptr;
    // chain card
    QWidget *m_chainCard = nullptr;
    QVBoxLayout *m_chainColumn = nullptr;
    QWidget *m_chainTrailing = nullptr;
    QString m_chainDrawn;
    QWidget *m_modelCard = nullptr;
};

// The "模型與用量" section: the usage cards over the form, or the
// settings' loading and failure states.
class AiSettingsTab : public QWidget
{
    Q_OBJECT
public:
    // Unlike the form, it takes no providers store or bar; it holds its own m_providers and m_bar,
    // which providers() and bar() expose.
    AiSettingsTab(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                  const AiHeaderBuilder &header, QWidget *parent = nullptr);
    // Declared out of line so the destructor can run cleanup for the members it holds.
    ~AiSettingsTab() override;

    AiSettingsForm *form() const { return m_form; }
    core::AiProvidersStore *providers() const { return m_providers; }
    kit::UnsavedBar *bar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    // A callable the tab keeps and runs without arguments.
    std::function<void()> m_gutter;

    QPointer<core::WorkerApi> m_api;
    QPointer<core::AiSettingsStore> m_store;
    QPointer<core::KbStore> m_kb;
    // A plain pointer, unlike the QPointer stores above.
    core::AiProvidersStore *m_providers;
    AiUsagePanel *m_usage;
public:
    AiUsagePanel *usagePanel() const { return m_usage; }
private:
    kit::ScrollArea *m_scroll;
    QVBoxLayout *m_column;
    // Both start null, so form() returns null until the tab has built a form.
    QWidget *m_pending = nullptr;
    AiSettingsForm *m_form = nullptr;
    kit::UnsavedBar *m_bar;
};

} // namespace widgets
