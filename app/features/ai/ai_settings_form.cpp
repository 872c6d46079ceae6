/*
 * Builds AiSettingsForm and carries data between the stores, the draft and the widgets. Stores
 * reach the draft through syncProviderState and follow, and fillFields then pushes the draft into
 * the bound fields. Edits change the draft and call refresh, which redraws every card and the
 * unsaved bar, then emits refreshed. Saving goes through the EditorForm: startSave may first test
 * an external model, then sendSave sends only the changed keys and applies the returned record.
 * Enabling and disabling AI bypasses the draft and goes straight to the store.
 */
#include "features/ai/public/ai_settings_tab.h"

#include "features/ai/ai_settings_parts.h"

#include "features/ai/data/ai_enabled.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/ai_model_list.h"
#include "features/ai/ai_model_menu.h"
#include "widgets/common/meters.h"
#include "features/ai/public/ai_notice.h"
#include "features/ai/ai_usage_panel.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/slider.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/spinner.h"
#include "widgets/common/toolbar.h"

#include <QClipboard>
#include <QResizeEvent>
#include <QFontDatabase>
#include <QUrl>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::AiProvider;
using models::AiSettings;
using theme::Role;
using theme::TextStyle;

namespace widgets {

using namespace aiform;

AiSettingsForm::AiSettingsForm(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                               core::AiProvidersStore *providers, kit::UnsavedBar *bar, QWidget *parent)
    : QWidget(parent), m_api(api), m_store(settings), m_kb(kb), m_providers(providers), m_bar(bar)
{
    setObjectName(u"aiSettingsForm"_s);
    // The EditorForm gets four callbacks in order: start a save, say whether there is anything to
    // save, say whether saving is allowed, and revert the rest. There is something to save only
    // when the draft forms a record and differs from the base. Saving is blocked while a model
    // test runs.
    m_form = new kit::EditorForm(this, {[this] { return startSave(); },
                                        [this] { return m_draft.current() && m_draft.dirty(); },
                                        [this] { return m_draft.valid() && !m_testing; },
                                        [this] { revertRest(); }});
    // Provider state and the saved record reach the draft before any card is built, so the
    // builders and the first refresh see the Worker version, keys and record. Without a loaded
    // record, the draft keeps its defaults.
    syncProviderState();
    if (m_store && m_store->settings())
        m_draft.apply(*m_store->settings());

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);
    m_column->addWidget(buildEnabledCard());
    m_column->addWidget(buildGroupCard());
    m_modelCard = buildModelCard();
    m_column->addWidget(m_modelCard);
    m_column->addWidget(buildChainCard());
    m_column->addWidget(buildExtCard());
    auto *pair = new QWidget;
    auto *pairRow = new QBoxLayout(QBoxLayout::LeftToRight, pair);
    m_pairRow = pairRow;
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(theme::space::lg);
    pairRow->addWidget(buildQuotaCard(), 1);
    pairRow->addWidget(buildKbCard(), 1);
    m_column->addWidget(pair);
    m_column->addWidget(buildExplainer());
    m_spacer = new QWidget;
    // The spacer reserves room so the unsaved bar does not cover the last card. refresh shows it
    // only while the draft is dirty.
    m_spacer->setFixedHeight(kBarRoom);
    m_column->addWidget(m_spacer);

    m_form->setBar(m_bar);
    connect(m_form, &kit::EditorForm::edited, this, &AiSettingsForm::refresh);
    if (m_providers)
        connect(m_providers, &core::AiProvidersStore::changed, this, [this] {
            syncProviderState();
            rebuildModelList();
            refresh();
        });
    if (m_kb)
        connect(m_kb, &core::KbStore::changed, this, [this] { refresh(); });
    if (ws())
        connect(ws(), &core::WorkspaceController::changed, this, [this] {
            syncProviderState();
            refresh();
        });
    // These calls come last because refresh touches every card, and all cards must exist first.
    fillFields();
    rebuildModelList();
    refresh();
}

core::WorkspaceController *AiSettingsForm::ws() const
{
    return m_api ? m_api->controller() : nullptr;
}

bool AiSettingsForm::isOwner() const
{
    return ws() && ws()->role() == "owner"_L1;
}

bool AiSettingsForm::enabled() const
{
    // The store's record wins over the draft's base. On/off changes land in the store first, so
    // this stays correct between follows.
    if (m_store && m_store->settings())
        return m_store->settings()->enabled;
    return m_draft.base.enabled;
}

void AiSettingsForm::syncProviderState()
{
    QString version;
    if (core::WorkspaceController *w = ws()) {
        // The cloud's version is preferred when it is not empty; otherwise the workspace's stored
        // version is used. The result is assigned even when empty, which clears a version from an
        // earlier workspace.
        if (w->cloud() && !w->cloud()->version.isEmpty())
            version = w->cloud()->version;
        else if (w->workspace() && w->workspace()->workerVersion)
            version = *w->workspace()->workerVersion;
    }
    m_draft.workerVersion = version;
    // Without a provider store, the draft keeps whatever provider state it had.
    if (m_providers) {
        m_draft.providersUnsupported = m_providers->unsupported();
        m_draft.providersLoaded = m_providers->loaded();
        m_draft.keys = m_providers->keys();
    }
}

void AiSettingsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rebuildModelList();
}

void AiSettingsForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    m_pickRow->setDirection(w >= kTwoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_pairRow->setDirection(w >= kWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Catalogue columns are three from kThreeColumns, two from kTwoColumnsFrom, and otherwise one.
    // The grid is rebuilt only when that count changes.
    const int columns = w >= kThreeColumns ? 3 : (w >= kTwoColumnsFrom ? 2 : 1);
    if (columns == m_catalogueColumns)
        return;
    m_catalogueColumns = columns;
    for (QAbstractButton *c : m_catalogue)
        m_catalogueGrid->removeWidget(c);
    for (int i = 0; i < m_catalogue.size(); ++i)
        m_catalogueGrid->addWidget(m_catalogue[i], i / columns, i % columns);
    for (int col = 0; col < 3; ++col)
        m_catalogueGrid->setColumnStretch(col, col < columns ? 1 : 0);
}

// --- filling and refreshing

// The draft was just taken from a saved record.
void AiSettingsForm::fillFields()
{
    // Call this only after the draft was taken from a record (apply or follow); otherwise the
    // fields keep showing old values.
    m_boundLimit->load(m_draft.limit);
    m_boundModel->load(m_draft.model);
    m_boundExtLimit->load(m_draft.extLimit);
    m_boundPriceIn->load(m_draft.priceIn);
    m_boundPriceOut->load(m_draft.priceOut);
    m_boundGroup->load(m_draft.groupReply);
    m_boundMention->load(m_draft.groupMentionOnly);
    m_boundAlert->load(m_draft.alert);
    // The draft stores kbChars as qint64, and the slider binding takes an int.
    m_boundKb->load(int(m_draft.kbChars));
}

// Each card takes what it shows from the draft and the stores.
void AiSettingsForm::refresh()
{
    refreshEnabledCard();
    refreshGroupCard();
    refreshProviderCards();
    refreshModelField();
    rebuildModelList();
    refreshTestPanel();
    refreshKeyPanel();
    refreshChainCard();
    refreshExtCard();
    refreshQuotaCard();
    refreshKbCard();
    // The spacer and bar message follow dirty() and m_savingTest, so every state change must end
    // in a refresh for them to stay right.
    m_spacer->setVisible(m_draft.dirty());
    m_bar->setMessage(m_draft.barMessage(m_savingTest));
    m_bar->setWorking(m_savingTest);
    m_form->update();
    // refreshed is emitted last, so its handlers (the external card's title, the key link) see the
    // cards already updated.
    Q_EMIT refreshed();
}

// --- following the store

void AiSettingsForm::follow()
{
    if (!m_store || !m_store->settings())
        return;
    // The provider is compared before follow changes the draft. If the draft showed OpenAI while
    // the store now holds a Workers AI model, the key input is reset once the draft is replaced.
    const bool providerBefore = m_draft.provider != AiProvider::of(m_store->settings()->model);
    if (m_draft.follow(*m_store->settings())) {
        if (providerBefore)
            resetKeyInput();
        fillFields();
    }
    // refresh runs even when the draft was kept, because follow may still have moved the on/off
    // state into the base.
    refresh();
}

void AiSettingsForm::selectProvider(const QString &id)
{
    // Provider cards ignore clicks while a save is running. A click on the card already chosen
    // also changes nothing.
    if (saving())
        return;
    if (!m_draft.selectProvider(id))
        return;
    resetKeyInput();
    m_boundModel->show(m_draft.model);
    rebuildModelList();
    refresh();
}

void AiSettingsForm::toggleEnabled(bool wanted)
{
    // m_toggling blocks a second request while one is in flight, and refresh shows that busy state
    // right away.
    if (m_toggling || !m_store)
        return;
    m_toggling = true;
    refresh();
    // Guarded pointers let the callbacks notice that the form or the store was destroyed before
    // the request finished.
    QPointer<AiSettingsForm> self = this;
    QPointer<core::AiSettingsStore> store = m_store;
    setAiEnabled(
        this, wanted,
        [self, store](bool want, std::function<void(const std::optional<core::ApiError> &)> done) {
            // If either is gone, done still receives an error, so setAiEnabled always gets an
            // answer.
            if (!store || !self) {
                done(core::ApiError(core::OtherError{u"頁面已關閉"_s}));
                return;
            }
            store->setEnabled(want, self, [done](const core::ApiResult<AiSettings> &r) {
                // A successful result becomes nullopt, meaning no error.
                done(r.ok() ? std::nullopt : std::optional<core::ApiError>(r.error()));
            });
        },
        [self](bool) {
            if (!self)
                return;
            // The busy flag is cleared whatever the outcome.
            self->m_toggling = false;
            self->refresh();
        });
}

// --- save and revert

bool AiSettingsForm::saving() const
{
    return m_form->saving();
}

void AiSettingsForm::revert()
{
    // The editor form was given revertRest as its revert callback in the constructor.
    m_form->revert();
}

// The fields went back to what they showed last; the rest of the draft
// (provider, fallback order, chain) goes back to the saved record.
void AiSettingsForm::revertRest()
{
    // Going back to the base may change the provider. In that case the typed key and model search
    // belong to the other provider and are cleared.
    const bool providerChanged = m_draft.apply(m_draft.base);
    if (providerChanged)
        resetKeyInput();
    fillFields();
    rebuildModelList();
}

void AiSettingsForm::save()
{
    m_form->save();
}

bool AiSettingsForm::startSave()
{
    if (!m_store)
        return false;
    // This clears the earlier result so the success notice mentions a test only if one ran for
    // this save.
    m_lastTestOk.reset();
    // When no test is needed, or there is no provider store to run one, the save is sent at once.
    if (!m_draft.needsPreSaveTest() || !m_providers) {
        refresh();
        sendSave();
        return true;
    }
    m_savingTest = true;
    refresh();
    const QString tested = m_draft.composedModel();
    QPointer<AiSettingsForm> self = this;
    // Three outcomes follow. No result means the Worker has no model test: it is marked and the
    // save goes ahead. A failed test ends the save without sending and opens the failure dialog. A
    // passed test goes on to save.
    m_providers->testModel(tested, this, [self, tested](const std::optional<core::AiModelTestResult> &result) {
        if (!self)
            return;
        self->m_savingTest = false;
        if (!result) {
            self->m_draft.testUnsupported = true;
        } else {
            self->m_lastTest = result;
            self->m_lastTestOk = result->ok;
            if (!result->ok) {
                self->m_form->finished(false);
                self->refresh();
                self->showTestFailed(result->error, tested);
                return;
            }
        }
        // The timing is kept in properties for the success notice. Without a result the properties
        // become invalid and m_lastTestOk stays empty, so the plain notice is shown.
        self->setProperty("aiTestMs", result ? QVariant(result->ms) : QVariant());
        self->setProperty("aiTestSeconds", result ? QVariant(result->seconds()) : QVariant());
        self->sendSave();
    });
    return true;
}

void AiSettingsForm::sendSave()
{
    QPointer<AiSettingsForm> self = this;
    // Only keys that differ from the saved record are sent, per saveChange.
    m_store->save(m_draft.saveChange(), this, [self](const core::ApiResult<AiSettings> &r) {
        if (!self)
            return;
        // The flag is cleared here too, because a direct save never passed through the test
        // callback.
        self->m_savingTest = false;
        if (!r.ok()) {
            showAiSnack(self, u"儲存失敗："_s + core::aiErrText(r.error()), {}, true);
            self->m_form->finished(false);
            self->refresh();
            return;
        }
        self->m_form->finished(true);
        // The returned record becomes the new base and draft. If its provider differs from the
        // draft's, the key input is reset.
        if (self->m_draft.apply(r.value()))
            self->resetKeyInput();
        self->fillFields();
        self->rebuildModelList();
        self->refresh();
        QString notice = u"AI 設定已儲存"_s;
        // value_or(false) keeps the plain notice when no test ran or the Worker could not test.
        if (self->m_lastTestOk.value_or(false)) {
            notice = u"模型可以正常回答（"_s + self->property("aiTestSeconds").toString() + u"），已儲存"_s;
            // A test slower than kSlowTestMs adds a warning that customers will wait longer.
            if (self->property("aiTestMs").toLongLong() > kSlowTestMs)
                notice += u"；回覆偏慢，顧客要等比較久"_s;
        }
        showAiSnack(self, notice);
        Q_EMIT self->saved();
    });
}

void AiSettingsForm::showTestFailed(const QString &error, const QString &tested)
{
    // The body shows the test's error, the model tried, and the saved model that stays in use.
    auto *body = column({text(error, TextStyle::bodyMedium, Role::onSurface),
                         text(u"模型："_s + AiProvider::displayModel(tested) + u"。設定維持原本的「"_s
                                  + AiProvider::displayModel(m_draft.base.model) + u"」。"_s,
                              TextStyle::bodySmall)});
    auto *close = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options options;
    options.group = u"ai"_s;
    options.destructive = true;
    options.actions = {close};
    options.width = kDialogWidth;
    auto *dialog = new kit::AppDialog(u"模型無法正常回答，尚未儲存"_s, Icon::error, body, options, window());
    dialog->setObjectName(u"aiTestFailed"_s);
    // The dialog deletes itself when closed. open() returns at once, so the save callback finishes
    // without waiting for it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(close, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

} // namespace widgets
