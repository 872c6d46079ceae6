/*
 * Implements the AI settings page. AiSettingsTab owns the scroll area, the usage panel, the
 * unsaved-changes bar and an AiProvidersStore. It creates a single AiSettingsForm once the
 * settings store holds a record, showing a skeleton or an error card until then. The form keeps an
 * AiSettingsDraft as its working copy; bound EditorForm fields and plain click handlers write into
 * the draft, and each change funnels into refresh(). refresh() recomputes every label, visibility
 * and enabled state from the draft, the stores and saving(), then emits refreshed for widgets that
 * update themselves. Saving runs through EditorForm callbacks into startSave, optionally tests the
 * model first, then sendSave posts the payload and re-applies the reply. API keys and the on/off
 * switch bypass the draft and go straight to their stores.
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

// ---------------------------------------------------------------- form

AiSettingsForm::AiSettingsForm(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                               core::AiProvidersStore *providers, kit::UnsavedBar *bar, QWidget *parent)
    : QWidget(parent), m_api(api), m_store(settings), m_kb(kb), m_providers(providers), m_bar(bar)
{
    setObjectName(u"aiSettingsForm"_s);
    // The four callbacks give EditorForm its policy. The first says how to start a save. The
    // second says when the form counts as dirty, which is only once the draft is current and
    // changed. The third says when saving is allowed: the draft is valid and no manual test is
    // running. The fourth says what else to revert after the bound fields go back.
    m_form = new kit::EditorForm(this, {[this] { return startSave(); },
                                        [this] { return m_draft.current() && m_draft.dirty(); },
                                        [this] { return m_draft.valid() && !m_testing; },
                                        [this] { revertRest(); }});
    // Provider state must be in the draft before the cards are built. buildGroupCard and
    // buildModelCard read workerVersion and isOwner() for their first callout text.
    syncProviderState();
    // Without a loaded record the draft keeps its defaults. The tab's render() only creates the
    // form once settings exist, so normally this branch runs.
    if (m_store && m_store->settings())
        m_draft.apply(*m_store->settings());

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);
    m_column->addWidget(buildEnabledCard());
    m_column->addWidget(buildGroupCard());
    // Kept in a member so the chain card's swap button can scroll back to it.
    m_modelCard = buildModelCard();
    m_column->addWidget(m_modelCard);
    m_column->addWidget(buildChainCard());
    m_column->addWidget(buildExtCard());
    // The quota and knowledge cards share one row. resizeEvent switches its direction between side
    // by side and stacked according to the form width.
    auto *pair = new QWidget;
    auto *pairRow = new QBoxLayout(QBoxLayout::LeftToRight, pair);
    m_pairRow = pairRow;
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(theme::space::lg);
    pairRow->addWidget(buildQuotaCard(), 1);
    pairRow->addWidget(buildKbCard(), 1);
    m_column->addWidget(pair);
    m_column->addWidget(buildExplainer());
    // The spacer reserves kBarRoom at the bottom so the last card can scroll clear of the floating
    // unsaved bar. refresh shows the spacer only while the draft is dirty.
    m_spacer = new QWidget;
    m_spacer->setFixedHeight(kBarRoom);
    m_column->addWidget(m_spacer);

    m_form->setBar(m_bar);
    // Every edit to a bound field leads to a full refresh.
    connect(m_form, &kit::EditorForm::edited, this, &AiSettingsForm::refresh);
    // A provider store change can alter keys, support flags and model lists. The draft is
    // re-synced before the list and refresh read those values.
    if (m_providers)
        connect(m_providers, &core::AiProvidersStore::changed, this, [this] {
            syncProviderState();
            rebuildModelList();
            refresh();
        });
    if (m_kb)
        connect(m_kb, &core::KbStore::changed, this, [this] { refresh(); });
    // A workspace change can alter the worker version and the user's role, and both appear in
    // callouts and key controls.
    if (ws())
        connect(ws(), &core::WorkspaceController::changed, this, [this] {
            syncProviderState();
            refresh();
        });
    // This order is needed. The fields can be loaded only after every card has created its binding
    // and the draft has been applied. rebuildModelList and refresh then derive everything else
    // from the filled draft.
    fillFields();
    rebuildModelList();
    refresh();
}

core::WorkspaceController *AiSettingsForm::ws() const
{
    // Without an API there is no controller. Callers treat that as no workspace: not an owner, no
    // version, and no workspace signal to connect.
    return m_api ? m_api->controller() : nullptr;
}

bool AiSettingsForm::isOwner() const
{
    // Only the exact role string "owner" counts; any other role, or no workspace, is treated as
    // not an owner.
    return ws() && ws()->role() == "owner"_L1;
}

bool AiSettingsForm::enabled() const
{
    // The on/off state is read from the live store rather than the draft, because toggling saves
    // immediately and never passes through the draft. The draft's base record is used only when
    // the store has no settings.
    if (m_store && m_store->settings())
        return m_store->settings()->enabled;
    return m_draft.base.enabled;
}

void AiSettingsForm::syncProviderState()
{
    // The version reported by the cloud takes priority. The workspace's recorded workerVersion is
    // the fallback. If neither is present the draft gets an empty string, which the callouts show
    // as the old-version label.
    QString version;
    if (core::WorkspaceController *w = ws()) {
        if (w->cloud() && !w->cloud()->version.isEmpty())
            version = w->cloud()->version;
        else if (w->workspace() && w->workspace()->workerVersion)
            version = *w->workspace()->workerVersion;
    }
    m_draft.workerVersion = version;
    // Without a providers store, the draft's support flags and keys keep whatever values they
    // already had.
    if (m_providers) {
        m_draft.providersUnsupported = m_providers->unsupported();
        m_draft.providersLoaded = m_providers->loaded();
        m_draft.keys = m_providers->keys();
    }
}

// --- cards

QWidget *AiSettingsForm::buildEnabledCard()
{
    // The pill label and tone are placeholders here; refresh sets them from enabled().
    m_enabledPill = new kit::StatusPill(u"開啟"_s, StatusTone::success);
    auto *title = text(u"AI 自動回覆"_s, TextStyle::titleMedium, Role::onSurface, false);
    m_enabledText = text({});
    // The initial checked state follows enabled(), which reads the store first.
    m_enabledSwitch = new kit::ToggleSwitch(enabled());
    m_enabledSwitch->setObjectName(u"aiEnabledSwitch"_s);
    // This switch is not bound to m_form, so toggling it never makes the form dirty.
    connect(m_enabledSwitch, &QAbstractButton::clicked, this, [this](bool on) { toggleEnabled(on); });
    auto *head = row({title, m_enabledPill, new QWidget}, theme::space::sm, 2);
    m_enabledIcon = new kit::IconChip(Icon::sparkle, theme::size::chip, u"ai"_s);
    m_enabledIcon->setObjectName(u"aiEnabledIcon"_s);
    return card(row({m_enabledIcon, column({head, m_enabledText}, theme::space::xxs), m_enabledSwitch},
                    theme::space::md, 1));
}

QWidget *AiSettingsForm::buildGroupCard()
{
    auto *title = text(u"在 LINE 群組回覆"_s, TextStyle::titleMedium, Role::onSurface, false);
    m_groupPill = new kit::StatusPill(u"關閉"_s, StatusTone::neutral);
    m_groupSwitch = new kit::ToggleSwitch(false);
    m_groupSwitch->setObjectName(u"aiGroupSwitch"_s);
    // The binding copies switch edits into the draft. It is kept so fillFields can load the saved
    // value and refresh can show the current one.
    m_boundGroup = &m_form->add(kit::fieldOf(static_cast<QAbstractButton *>(m_groupSwitch)))
                        .onEdited([this](bool on) { m_draft.groupReply = on; });
    auto *head = row({title, m_groupPill, new QWidget}, theme::space::sm, 2);
    auto *intro = text(u"官方帳號被加進 LINE 群組或多人聊天時，是否用 AI 回答。關閉時在群組裡完全不會自動回覆。"_s);
    auto *top = row({new kit::IconChip(Icon::group, theme::size::chip, u"ai"_s),
                     column({head, intro}, theme::space::xxs), m_groupSwitch},
                    theme::space::md, 1);
    // This builds the first gate message from the version known at construction time. refresh
    // rebuilds the message each time it runs.
    const QString version = m_draft.workerVersion.isEmpty() ? u"舊版"_s : m_draft.workerVersion;
    m_groupGate = new kit::Callout(u"目前 "_s + version
                                       + (isOwner() ? u"。可以在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s
                                                    : u"。請通知店主在「設定 › 雲端客服」更新。"_s),
                                   StatusTone::warning, Icon::systemUpdate, u"需要先把雲端客服更新到 0.11.0"_s);
    m_mentionText = text({});
    // Starts checked; fillFields then loads the draft's groupMentionOnly.
    m_mentionSwitch = new kit::ToggleSwitch(true);
    m_boundMention = &m_form->add(kit::fieldOf(static_cast<QAbstractButton *>(m_mentionSwitch)))
                          .onEdited([this](bool on) { m_draft.groupMentionOnly = on; });
    m_groupOnNote = new kit::Callout(
        u"群組裡只依知識庫回答：不走預約流程、不轉真人，也不會出現在收件匣；AI 答不出來時不回覆。AI 用量照常計算。"_s,
        StatusTone::info, Icon::info);
    m_groupOffNote = new kit::Callout(u"目前「AI 自動回覆」已關閉，群組裡也不會回覆。"_s, StatusTone::warning,
                                      Icon::pause);
    auto *mentionRow = row({column({text(u"只在被 @ 提及時回答"_s, TextStyle::titleSmall, Role::onSurface),
                                    m_mentionText},
                                   theme::space::xxs),
                            m_mentionSwitch},
                           theme::space::md, 0);
    m_mentionBox = column({mentionRow, m_groupOnNote, m_groupOffNote}, theme::space::md);
    // The indent equals chip width plus spacing, so the mention block lines up under the title
    // text rather than under the icon chip.
    m_mentionBox->layout()->setContentsMargins(theme::size::chip + theme::space::md, 0, 0, 0);
    m_groupCard = card(column({top, m_groupGate, m_mentionBox}, theme::space::md));
    return m_groupCard;
}

QWidget *AiSettingsForm::buildModelCard()
{
    auto *picker = new QWidget;
    auto *pickRow = new QBoxLayout(QBoxLayout::LeftToRight, picker);
    m_pickRow = pickRow;
    pickRow->setContentsMargins(0, 0, 0, 0);
    pickRow->setSpacing(theme::space::md);
    // Builds one choice card per provider id, in AiProvider::ids() order. The three lists
    // m_providerCards, m_providerSeconds and m_providerPills are appended together, so index i in
    // each refers to the same provider. refresh, providerCard and providerPill all rely on this.
    for (const QString &id : AiProvider::ids()) {
        auto *c = new ChoiceCard;
        c->setObjectName(u"aiProvider_"_s + id);
        c->setAccessibleName(providerTitle(id));
        auto *chip = new kit::IconChip(providerIcon(id), theme::size::chip, u"ai"_s);
        auto *title = new kit::ElidedText(providerTitle(id), TextStyle::titleSmall, Role::onSurface);
        auto *second = text(providerSubtitle(id), TextStyle::bodySmall);
        // Caps the subtitle at two lines of bodySmall plus 2 pixels. For example, a line spacing
        // of 16 gives a maximum height of 34.
        second->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * 2 + 2);
        auto *pill = new kit::StatusPill({}, StatusTone::neutral);
        auto *texts = column({title, second, row({pill, new QWidget}, 0, 1)}, theme::space::xxs);
        c->add(row({chip, texts}, theme::space::md, 1));
        // Clicking only asks selectProvider to switch. Whether the card shows as checked is
        // decided later by refresh from m_draft.provider.
        connect(c, &QAbstractButton::clicked, this, [this, id] { selectProvider(id); });
        pickRow->addWidget(c, 1);
        m_providerCards << c;
        m_providerSeconds << second;
        m_providerPills << pill;
    }
    const QString version = m_draft.workerVersion.isEmpty() ? u"舊版"_s : m_draft.workerVersion;
    // The owner's message includes the current version; the other message does not. refresh
    // rewrites this message on every pass.
    m_extGate = new kit::Callout(
        isOwner() ? u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini（目前 "_s + version
                        + u"）。可以在「設定 › 雲端客服」更新，大約 1 分鐘。"_s
                  : u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini。請通知店主在「設定 › 雲端客服」更新。"_s,
        StatusTone::warning, Icon::systemUpdate);

    // Cloudflare section
    auto *catalogue = new QWidget;
    auto *grid = new QGridLayout(catalogue);
    m_catalogueGrid = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(theme::space::md);
    // Builds one card per catalogue model. The cards are only parented here; resizeEvent adds them
    // to the grid once the column count is known.
    for (const models::AiModelOption &o : models::AiModelOption::all()) {
        auto *c = new ChoiceCard;
        c->setParent(catalogue);  // the grid places it once the width is known
        c->setProperty("modelId", o.id);
        c->setAccessibleName(o.shortName.isEmpty() ? o.label : o.shortName);
        auto *name = new kit::ElidedText(o.shortName.isEmpty() ? o.label : o.shortName, TextStyle::titleSmall, Role::onSurface);
        auto *tagline = new kit::ElidedText(o.tagline, TextStyle::bodySmall, Role::onSurfaceVariant);
        // Builds one rating line. The label is fixed to the width of the longer label, so the dots
        // in the speed row and the accuracy row start at the same x.
        const auto rating = [](const QString &label, int value, const QString &after) {
            auto *l = text(label, TextStyle::labelMedium, Role::onSurfaceVariant, false);
            l->setFixedWidth(QFontMetrics(theme::font(TextStyle::labelMedium)).horizontalAdvance(u"準確度"_s));
            QList<QWidget *> items{l, new AiDots(value)};
            if (!after.isEmpty())
                items << text(after, TextStyle::bodySmall);
            auto *r = row(items, theme::space::sm, after.isEmpty() ? -1 : 2);
            static_cast<QHBoxLayout *>(r->layout())->addStretch(1);
            return r;
        };
        auto *pills = new QWidget;
        auto *flow = new kit::FlowLayout(pills, theme::space::xs, theme::space::xs);
        if (o.recommended)
            flow->addWidget(new kit::StatusPill(u"建議"_s, StatusTone::brand, Icon::check));
        // The daily-reply pill appears only for models that carry a perDay estimate.
        if (o.perDay)
            flow->addWidget(
                new kit::StatusPill(u"每天約 "_s + kit::fmtInt(double(*o.perDay)) + u" 則"_s, StatusTone::neutral));
        if (o.thinking)
            flow->addWidget(new kit::StatusPill(u"不建議即時客服"_s, StatusTone::warning));
        c->add(name);
        c->add(tagline);
        c->add(rating(u"速度"_s, o.speed, o.latency));
        c->add(rating(u"準確度"_s, o.accuracy, {}));
        c->add(pills);
        // During a save the model must not change. The click has already toggled the card itself,
        // so refresh puts the check mark back. Otherwise the id goes through the binding, so it
        // reaches m_draft.model and the form's checks exactly as typed text would.
        connect(c, &QAbstractButton::clicked, this, [this, id = o.id] {
            if (saving())
                refresh();  // the card's own check mark goes back
            else
                m_boundModel->set(id);
        });
        m_catalogue << c;
    }
    m_retired = new kit::Callout(u"這個模型已被 Cloudflare 停用或即將停用，AI 可能無法回覆。建議改用上方的模型。"_s,
                                 StatusTone::danger, Icon::warning);
    QWidget *overline = aiOverline(u"Cloudflare 模型・速度、準確度與每日可回覆則數（以每日免費 10,000 Neurons 估算）"_s);
    // Word wrap is turned on only when aiOverline returns a QLabel.
    if (auto *label = qobject_cast<QLabel *>(overline))
        label->setWordWrap(true);
    // The Cloudflare section and the external section both sit in the card body. refresh shows
    // exactly one of them, according to whether the draft's provider is external.
    m_cfSection = column({overline,
                          catalogue, m_retired},
                         theme::space::md);

    // external section
    m_privacy = new kit::Callout({}, StatusTone::info, Icon::lock);
    m_modelListHost = buildModelList();
    m_extSection = column({buildKeyPanel(), m_privacy, m_modelListHost}, theme::space::md);
    // The test panel lives under the shared model field. refresh shows it only for external
    // providers on a worker that supports ext and testing.
    m_testPanel = buildTestPanel();

    // the shared model field
    m_model = new kit::TextField;
    m_model->setObjectName(u"aiModelField"_s);
    m_model->setLeadingIcon(Icon::token);
    m_model->setFontProvider([] { return monoFont(); });
    // The field accepts one character more than kModelMaxLength. An id over the limit therefore
    // reaches the draft instead of stopping exactly at the limit.
    m_model->editor()->setMaxLength(AiSettingsDraft::kModelMaxLength + 1);
    m_modelPrefix = new kit::Text({}, TextStyle::bodyMedium, Role::onSurfaceVariant);
    m_modelPrefix->setObjectName(u"aiModelPrefix"_s);
    m_modelPrefix->setFont(monoFont());
    // The font is reapplied on each theme change, because the mono font comes from the current
    // theme.
    theme::whenThemeChanges(m_modelPrefix, [prefix = m_modelPrefix] { prefix->setFont(monoFont()); });
    // The prefix label sits inside the field, so it passes clicks through to the editor
    // underneath.
    m_modelPrefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_model->addLeadingWidget(m_modelPrefix);
    m_modelHelp = text({}, TextStyle::bodySmall);
    m_modelErr = errorText();
    // An external card's empty field is invalid but shows no error yet.
    m_boundModel = &m_form->add(kit::fieldOf(m_model))
                        .onEdited([this](const QString &t) { m_draft.model = t; })
                        .check(
                            [this](const QString &t) {
                                // An external provider with an empty field reports no error here,
                                // but the draft still counts as invalid, which blocks saving. In
                                // every other case the draft's modelErr decides what error shows.
                                return m_draft.external() && t.trimmed().isEmpty() ? std::nullopt : m_draft.modelErr();
                            },
                            kit::errorPlace(m_modelErr, m_model));

    auto *body = column({picker, m_extGate, m_cfSection, m_extSection,
                         text(u"模型 ID"_s, TextStyle::labelLarge, Role::onSurface), m_model, m_modelHelp, m_modelErr,
                         m_testPanel},
                        theme::space::md);
    auto *title = text(u"AI 模型"_s, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text(u"選擇 AI 供應商與模型：Cloudflare 免費額度，或自備 OpenAI／Gemini 的 API key"_s);
    return card(column({cardHead(Icon::robot, title, nullptr, sub), body}, theme::space::lg));
}

QWidget *AiSettingsForm::buildTestPanel()
{
    m_testButton = new kit::Button(u"測試這個模型"_s, kit::Button::Variant::outlined, Icon::play);
    m_testButton->setObjectName(u"aiTestModel"_s);
    connect(m_testButton, &QAbstractButton::clicked, this, [this] { testModel(); });
    const auto successInk = [] { return kit::toneColors(StatusTone::success).text; };
    // successInk is a function rather than a colour, so the icon and title pick up the success
    // colour again after a theme change.
    auto *check = new kit::IconView(Icon::checkCircle, theme::size::icon, successInk);
    m_testOkTitle = new kit::Text({}, TextStyle::bodyMedium, successInk);
    m_testOkTitle->setTextStyle(TextStyle::bodyMedium, 0, QFont::DemiBold);
    m_testOkReply = text({}, TextStyle::bodySmall, Role::onSurface);
    // The reply preview is capped at two lines of bodySmall plus 2 pixels.
    m_testOkReply->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * 2 + 2);
    const auto warning = [] { return theme::AppTheme::tokens().warning; };
    auto *clock = new kit::IconView(Icon::schedule, theme::size::iconSmall, warning);
    auto *slowText = new kit::Text(u"回覆偏慢，顧客要等比較久"_s, TextStyle::bodySmall, warning);
    slowText->setTextStyle(TextStyle::bodySmall, 0, QFont::DemiBold);
    m_testSlow = row({clock, slowText, new QWidget}, theme::space::xs, 2);
    auto *okLine = row({check, column({m_testOkTitle, m_testOkReply, m_testSlow}, theme::space::xs)}, theme::space::sm, 1);
    static_cast<QHBoxLayout *>(okLine->layout())->setAlignment(check, Qt::AlignTop);
    m_testOk = new ToneBox(okLine, StatusTone::success);
    m_testOk->setObjectName(u"aiTestOk"_s);
    m_testFail = new kit::Callout({}, StatusTone::danger, Icon::error, u"模型無法正常回答"_s);
    // The saved model of another card stands in for an empty field; it is
    // not offered for a test under this card.
    m_testNoModel = new kit::Text({}, TextStyle::bodySmall, [] { return theme::AppTheme::tokens().warning; });
    m_testNoModel->setObjectName(u"aiTestNoModel"_s);
    m_testNoModel->setTextStyle(TextStyle::bodySmall, 0, QFont::DemiBold);
    return column({row({m_testButton, text(u"請模型實際回答一句，確認 API key 與模型都可以用（會用到極少量額度）。"_s,
                                            TextStyle::bodySmall)},
                       theme::space::md, 1),
                   m_testNoModel, m_testOk, m_testFail},
                  theme::space::sm);
}

QString AiSettingsForm::testResultText() const
{
    // Rebuilds the shown result from the visible parts, one per line. isHidden reflects refresh's
    // explicit hide calls, so this works even when the form itself is not on screen.
    if (!m_testOk->isHidden()) {
        QString t = m_testOkTitle->text();
        if (!m_testOkReply->isHidden())
            t += u"\n"_s + m_testOkReply->text();
        if (!m_testSlow->isHidden())
            t += u"\n回覆偏慢，顧客要等比較久"_s;
        return t;
    }
    if (!m_testFail->isHidden())
        return m_testFail->message();
    return {};
}

void AiSettingsForm::testModel()
{
    const std::optional<QString> testable = m_draft.testModelId();
    // A test runs only when all of these hold: a testable id exists, no test or save is running,
    // the draft model has no error, the id belongs to an external provider, and a providers store
    // is present. Cloudflare ids are never tested here.
    if (!testable || m_testing || saving() || m_draft.modelErr() || !AiProvider::isExternal(AiProvider::of(*testable))
        || !m_providers)
        return;
    const QString m = *testable;
    m_testing = true;
    // Clearing the last result hides the old success or failure box while the new test runs.
    m_lastTest.reset();
    refresh();
    QPointer<AiSettingsForm> self = this;
    // The callback checks the QPointer first, because the form may be destroyed before the store
    // answers.
    m_providers->testModel(m, this, [self](const std::optional<core::AiModelTestResult> &result) {
        if (!self)
            return;
        self->m_testing = false;
        // An empty result means the worker cannot run tests. This is recorded in the draft, and
        // the user gets an error snack naming the required update.
        if (!result) {
            self->m_draft.testUnsupported = true;
            showAiSnack(self, u"需要先把雲端客服更新到 0.7.0 才能測試模型"_s, {}, true);
        } else {
            self->m_lastTest = result;
        }
        self->refresh();
    });
}

QWidget *AiSettingsForm::buildKeyPanel()
{
    m_keyTitle = text({}, TextStyle::titleSmall, Role::onSurface, false);
    m_keyStatus = text({}, TextStyle::bodySmall);
    // The skeleton is one bodySmall line tall. refresh shows it in place of the status until the
    // providers store has loaded once.
    m_keySkeleton = new kit::Skeleton(kKeySkeletonWidth, QFontMetrics(theme::font(TextStyle::bodySmall)).height(),
                                      theme::radius::control / 2.0);
    m_keyRetry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
    m_keyRetry->setObjectName(u"aiKeyRetry"_s);
    // Retry reloads the providers store. Its changed signal then re-syncs the form and refreshes
    // it.
    connect(m_keyRetry, &QAbstractButton::clicked, this, [this] {
        if (m_providers)
            m_providers->load();
    });
    m_keyReplace = new kit::Button(u"更換"_s, kit::Button::Variant::outlined);
    m_keyReplace->setObjectName(u"aiKeyReplace"_s);
    // Entering replace mode makes refresh show the key row and the cancel button and hide replace
    // and remove. Focus then moves into the empty field.
    connect(m_keyReplace, &QAbstractButton::clicked, this, [this] {
        m_replacingKey = true;
        refresh();
        m_keyField->editor()->setFocus();
    });
    m_keyRemove = new kit::Button(u"移除"_s, kit::Button::Variant::text);
    m_keyRemove->setObjectName(u"aiKeyRemove"_s);
    m_keyRemove->setAccent(theme::colorOf(Role::error));
    connect(m_keyRemove, &QAbstractButton::clicked, this, [this] { removeKey(); });
    m_keyManager = new kit::StatusPill(u"只有店主可以更換"_s, StatusTone::neutral, Icon::lock);
    m_keyActions = row({m_keyRetry, m_keyReplace, m_keyRemove, m_keyManager}, theme::space::sm);

    m_keyField = new kit::TextField;
    m_keyField->setObjectName(u"aiKeyField"_s);
    m_keyField->setLeadingIcon(Icon::key);
    m_keyField->setLatinFirst(true);
    // Password echo and these input hints keep the pasted key hidden and out of predictive text.
    m_keyField->editor()->setEchoMode(QLineEdit::Password);
    m_keyField->editor()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                              | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    // Typing clears the previous key error so a stale message does not sit beside new input.
    connect(m_keyField->editor(), &QLineEdit::textEdited, this, [this] {
        m_keyError.clear();
        refresh();
    });
    // Pressing Enter in the field saves, just like the save button.
    connect(m_keyField->editor(), &QLineEdit::returnPressed, this, [this] { saveKey(); });
    m_keyCancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_keyCancel->setObjectName(u"aiKeyCancel"_s);
    // Cancel empties the field, leaves replace mode and clears the key error, then refreshes the
    // visibility.
    connect(m_keyCancel, &QAbstractButton::clicked, this, [this] {
        resetKeyInput();
        refresh();
    });
    m_keySave = new kit::Button(u"儲存並驗證"_s, kit::Button::Variant::filled, Icon::lock);
    m_keySave->setObjectName(u"aiKeySave"_s);
    connect(m_keySave, &QAbstractButton::clicked, this, [this] { saveKey(); });
    m_keyErrorText = errorText();
    // Key errors from the server are capped at kErrorLines lines of bodySmall.
    m_keyErrorText->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * kErrorLines);
    // The buttons stand beside the field, or under it on the right when narrow.
    auto *buttons = row({m_keyCancel, m_keySave}, theme::space::sm);
    m_keyRow = new QWidget;
    auto *keyLine = new QBoxLayout(QBoxLayout::LeftToRight, m_keyRow);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(theme::space::sm);
    keyLine->addWidget(column({m_keyField, m_keyErrorText}, theme::space::xs), 1);
    keyLine->addWidget(buttons, 0, Qt::AlignTop);
    // At or above kKeyAcross the buttons sit beside the field, aligned to its top. Below that
    // width they move under the field, aligned right.
    new WidthWatch(m_keyRow, [keyLine, buttons](int w) {
        const bool across = w >= kKeyAcross;
        setDirection(keyLine, across);
        keyLine->setAlignment(buttons, across ? Qt::AlignTop : Qt::AlignRight);
    });

    auto *link = new kit::Button({}, kit::Button::Variant::text);
    link->setObjectName(u"aiKeyLink"_s);
    auto *linkNote = text({}, TextStyle::bodySmall);
    auto *copy = new kit::IconButton(Icon::copy, u"複製網址"_s);
    // The address is chosen when the link is clicked, from the draft's provider. One link and one
    // copy button therefore serve both vendors.
    const auto address = [this] { return m_draft.provider == AiProvider::gemini ? kGeminiKeys : kOpenAiKeys; };
    connect(link, &QAbstractButton::clicked, this, [this, address] { kit::openUrl(this, QUrl(address())); });
    connect(copy, &QAbstractButton::clicked, this, [this, address] {
        QGuiApplication::clipboard()->setText(address());
        showAiSnack(this, u"已複製網址"_s);
    });
    connect(this, &AiSettingsForm::refreshed, link, [this, link, linkNote] {
        const bool gemini = m_draft.provider == AiProvider::gemini;
        link->setText(QString(gemini ? kGeminiKeys : kOpenAiKeys).remove(u"https://"_s));
        // The address stays whole; the note beside it wraps instead.
        link->setMinimumWidth(link->sizeHint().width());
        linkNote->setText(gemini ? u"建立 API key（需要 Google 帳號）"_s
                                 : u"建立 API key（需要 OpenAI 帳號並綁定付款方式）"_s);
    });
    auto *linkRow = row({text(u"到"_s, TextStyle::bodySmall, Role::onSurfaceVariant, false), link, linkNote, copy,
                         new QWidget},
                        theme::space::xs, 4);
    auto *head = row({new kit::IconChip(Icon::key, theme::size::chip, u"ai"_s),
                      column({m_keyTitle, m_keyStatus, m_keySkeleton}, theme::space::xxs), m_keyActions},
                     theme::space::md, 1);
    auto *panel = column({head, m_keyRow, linkRow}, theme::space::md);
    panel->setObjectName(u"aiKeyPanel"_s);
    return new kit::AppCard(panel, theme::insets(theme::space::lg, theme::space::lg));
}

QWidget *AiSettingsForm::buildExtCard()
{
    // fallback block
    QList<QWidget *> parts;
    // The two fallback values are stored as a property on each choice. refresh checks whichever
    // one equals d.fallback.
    for (const auto &[value, label] :
         {std::pair{u"workers_ai"_s, u"改用 Cloudflare 模型"_s}, std::pair{u"handoff"_s, u"轉真人客服"_s}}) {
        auto *c = new Choice(label);
        c->setProperty("value", value);
        // Fallback is not a bound field. The click writes to the draft directly and refreshes; the
        // form's dirty check reads the draft, so the unsaved bar still reacts.
        connect(c, &QAbstractButton::clicked, this, [this, v = value] {
            m_draft.fallback = v;
            refresh();
        });
        m_fallbackParts << c;
        parts << c;
    }
    m_fallbackText = text({}, TextStyle::bodySmall);
    auto *selector = new QWidget;
    auto *selectorLine = new QBoxLayout(QBoxLayout::LeftToRight, selector);
    selectorLine->setContentsMargins(0, 0, 0, 0);
    selectorLine->setSpacing(theme::space::sm);
    for (QWidget *part : parts) {
        part->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        selectorLine->addWidget(part, 1);
    }
    // Below kSelectorAcross the two choices stack vertically.
    new WidthWatch(selector, [selectorLine](int w) { setDirection(selectorLine, w >= kSelectorAcross); });
    m_fallbackBlock = column({text(u"外部 AI 失敗時"_s, TextStyle::titleSmall, Role::onSurface), selector,
                              m_fallbackText});

    // limit block
    m_extLimit = numberField(u"300000"_s, kExtDigits, u"tokens"_s);
    m_extLimit->setObjectName(u"aiExtLimit"_s);
    m_extLimitHelp = text({}, TextStyle::bodySmall);
    m_extLimitErr = errorText();
    // The limit binding copies text into m_draft.extLimit and reports the draft's extLimitErr
    // under the field.
    m_boundExtLimit = &m_form->add(kit::fieldOf(m_extLimit))
                           .onEdited([this](const QString &t) { m_draft.extLimit = t; })
                           .check([this](const QString &) { return m_draft.extLimitErr(); },
                                  kit::errorPlace(m_extLimitErr, m_extLimit));
    QList<QWidget *> chips;
    // The preset chips are 100000, 300000, 1000000 and 0, where 0 means no limit. A click sets the
    // field through the binding, so it is validated like typing. For example, clicking 0 sets the
    // text "0", and refresh then shows the no-limit warning.
    for (const qint64 v : {qint64(100000), qint64(300000), qint64(1000000), qint64(0)}) {
        QString label = v == 0 ? u"不限制"_s : kit::fmtInt(double(v));
        if (v == 300000)
            label += u"（預設）"_s;
        auto *c = new Choice(label);
        c->setProperty("value", v);
        connect(c, &QAbstractButton::clicked, this, [this, v] { m_boundExtLimit->set(QString::number(v)); });
        m_extChips << c;
        chips << c;
    }
    chips << new QWidget;
    auto *limitBlock = column({text(u"每日 token 上限"_s, TextStyle::titleSmall, Role::onSurface),
                               text(u"每日上限（輸入＋輸出）"_s, TextStyle::labelMedium), m_extLimit, m_extLimitHelp,
                               m_extLimitErr, row(chips, theme::space::sm, int(chips.size()) - 1)});

    // price block
    const auto priceField = [this](kit::TextField **field, kit::Text **err, QString *target, const QString &name) {
        *field = numberField(u"0"_s, kPriceDigits, u"／100 萬 tokens"_s, true);
        (*field)->addLeadingWidget(text(u"US$"_s, TextStyle::bodyMedium, Role::onSurfaceVariant, false));
        (*field)->setObjectName(name);
        *err = errorText();
        return &m_form->add(kit::fieldOf(*field))
                    .onEdited([target](const QString &t) { *target = t; })
                    .check(&AiSettingsDraft::priceErr, kit::errorPlace(*err, *field));
    };
    // Both prices share the helper; only their target string, error label and object name differ.
    m_boundPriceIn = priceField(&m_priceIn, &m_priceInErr, &m_draft.priceIn, u"aiPriceIn"_s);
    m_boundPriceOut = priceField(&m_priceOut, &m_priceOutErr, &m_draft.priceOut, u"aiPriceOut"_s);
    m_priceNote = text({}, TextStyle::bodySmall);
    auto *prices = new QWidget;
    auto *priceLine = new QBoxLayout(QBoxLayout::LeftToRight, prices);
    priceLine->setContentsMargins(0, 0, 0, 0);
    priceLine->setSpacing(theme::space::md);
    priceLine->addWidget(column({text(u"輸入單價"_s, TextStyle::labelMedium), m_priceIn, m_priceInErr}), 1);
    priceLine->addWidget(column({text(u"輸出單價"_s, TextStyle::labelMedium), m_priceOut, m_priceOutErr}), 1);
    // The two price fields sit side by side at or above kKeyAcross, and stack below it.
    new WidthWatch(prices, [priceLine](int w) { setDirection(priceLine, w >= kKeyAcross); });
    auto *priceBlock
        = column({text(u"費用估算單價（選填）"_s, TextStyle::titleSmall, Role::onSurface), prices, m_priceNote});

    auto *title = text({}, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text({});
    // The title and subtitle follow chainSupported on every refresh. The fallback block is hidden
    // when chains are supported. arrangeExt runs because chain support also changes which blocks
    // sit in the top line.
    connect(this, &AiSettingsForm::refreshed, title, [this, title, sub] {
        const bool chains = m_draft.chainSupported();
        title->setText(chains ? u"外部模型的上限與費用"_s : u"外部模型的備援與上限"_s);
        sub->setText(chains ? u"主要模型或「AI 使用順序」中有 OpenAI／Gemini 時生效（兩家合計）"_s
                            : u"只在使用 OpenAI／Gemini 時生效"_s);
        m_fallbackBlock->setVisible(!chains);
        arrangeExt();
    });
    m_extTop = new QWidget;
    m_extTopLine = new QBoxLayout(QBoxLayout::LeftToRight, m_extTop);
    m_extTopLine->setContentsMargins(0, 0, 0, 0);
    m_extTopLine->setSpacing(theme::space::xl);
    m_extDivider = new kit::Rule;
    m_extBelow = new QWidget;
    auto *below = new QVBoxLayout(m_extBelow);
    below->setContentsMargins(0, 0, 0, 0);
    m_limitBlock = limitBlock;
    m_priceBlock = priceBlock;
    m_extCard = card(column({cardHead(Icon::lock, title, nullptr, sub), m_extTop, m_extDivider, m_extBelow},
                            theme::space::lg));
    // arrangeExt runs on every width change of the card; it returns early when neither input has
    // changed.
    new WidthWatch(m_extCard, [this](int) { arrangeExt(); });
    return m_extCard;
}

void AiSettingsForm::arrangeExt()
{
    // With the order: limit and prices (4 to 5); without: fallback and limit
    // (5 to 4), then the prices under a divider. Side by side from 760.
    const bool chains = m_draft.chainSupported();
    const bool across = m_extCard->width() >= kExtAcross;
    // The key combines the two flags as digits. For example, "10" means chains are supported but
    // the card is narrow. The blocks are moved only when this key changes.
    const QString key = QString::number(chains) + QString::number(across);
    if (key == m_extArranged)
        return;
    m_extArranged = key;
    // Each block is removed from both layouts, so the move works whichever layout held it before.
    for (QWidget *w : {m_fallbackBlock, m_limitBlock, m_priceBlock}) {
        m_extTopLine->removeWidget(w);
        m_extBelow->layout()->removeWidget(w);
    }
    setDirection(m_extTopLine, across);
    const Qt::Alignment top = across ? Qt::AlignTop : Qt::Alignment();
    if (chains) {
        m_extTopLine->addWidget(m_limitBlock, 4, top);
        m_extTopLine->addWidget(m_priceBlock, 5, top);
        // With chains the fallback block stays in the top line at stretch 0. The refreshed handler
        // keeps it hidden there.
        m_extTopLine->addWidget(m_fallbackBlock, 0);
    } else {
        m_extTopLine->addWidget(m_fallbackBlock, 5, top);
        m_extTopLine->addWidget(m_limitBlock, 4, top);
        m_extBelow->layout()->addWidget(m_priceBlock);
    }
    // The divider and the lower area are used only without chains, where they hold the price
    // block.
    m_extDivider->setVisible(!chains);
    m_extBelow->setVisible(!chains);
}

QWidget *AiSettingsForm::buildChainCard()
{
    auto *body = new QWidget;
    m_chainColumn = new QVBoxLayout(body);
    m_chainColumn->setContentsMargins(0, 0, 0, 0);
    m_chainColumn->setSpacing(theme::space::sm);
    auto *title = text(u"AI 使用順序"_s, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text(u"前一個無法使用（額度用完、沒有 API key、逾時或錯誤）時，依序改用下一個模型"_s);
    // The trailing area holds either the default pill or the restore button. rebuildChain empties
    // it and refills it each time it redraws.
    auto *trailing = new QWidget;
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    m_chainTrailing = trailing;
    m_chainCard = card(column({cardHead(Icon::layers, title, trailing, sub), body}, theme::space::lg));
    m_chainCard->setObjectName(u"aiChainCard"_s);
    return m_chainCard;
}

void AiSettingsForm::editChain(const std::function<void(QStringList &)> &change)
{
    // Chain edits are ignored while a save is in flight.
    if (saving())
        return;
    // The first edit to a default chain copies the currently shown default order into the draft
    // and marks it custom. The change then applies to the rows the user actually sees.
    if (m_draft.chainDefault) {
        m_draft.chain = m_draft.shownChain();
        m_draft.chainDefault = false;
    }
    change(m_draft.chain);
    refresh();
}

void AiSettingsForm::moveChainEntry(int index, int by)
{
    editChain([index, by](QStringList &c) {
        // Moves that leave the list are ignored. For example, moving index 0 by -1 gives to = -1,
        // so nothing happens.
        const int to = index + by;
        if (index >= 0 && index < c.size() && to >= 0 && to < c.size())
            c.move(index, to);
    });
}

void AiSettingsForm::removeChainEntry(int index)
{
    editChain([index](QStringList &c) {
        // An index past the end, which could come from a stale row, removes nothing.
        if (index >= 0 && index < c.size())
            c.removeAt(index);
    });
}

void AiSettingsForm::addChainEntry(const QString &modelId)
{
    // There is no length check here; rebuildChain disables the add button once three entries are
    // shown.
    editChain([modelId](QStringList &c) { c.append(modelId); });
}

void AiSettingsForm::restoreDefaultOrder()
{
    if (saving())
        return;
    // Clearing the custom list and setting chainDefault makes shownChain supply the default order
    // again.
    m_draft.chainDefault = true;
    m_draft.chain.clear();
    refresh();
}

void AiSettingsForm::askModelId(const QString &initial, const std::function<void(const QString &)> &pick)
{
    auto *field = new kit::TextField;
    field->setText(initial);
    field->setPlaceholder(u"openai:gpt-4.1-mini"_s);
    field->setFontProvider([] { return monoFont(); });
    auto *error = errorText();
    // Typing clears the error under the field.
    connect(field->editor(), &QLineEdit::textEdited, error, [error, field] { setError(error, field, std::nullopt); });
    auto *body = column({text(u"模型 ID"_s, TextStyle::labelLarge, Role::onSurface), field, error,
                         text(u"Cloudflare 模型以 @cf/ 開頭（例如 @cf/meta/llama-3.3-70b-instruct-fp8-fast）；OpenAI 用 openai:模型 ID、Gemini 用 gemini:模型 ID。"_s,
                              TextStyle::bodySmall)});
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options options;
    options.group = u"ai"_s;
    options.actions = {cancel, ok};
    options.width = kDialogWidth;
    auto *dialog = new kit::AppDialog(u"輸入模型 ID"_s, Icon::token, body, options, window());
    // The dialog deletes itself when closed, so nothing here keeps it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(ok);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QPointer<AiSettingsForm> self = this;
    // The trimmed text is checked with AiSettings::chainEntryError. An error keeps the dialog open
    // with the message shown. pick runs only while the form still exists.
    connect(ok, &QAbstractButton::clicked, dialog, [dialog, field, error, pick, self] {
        const QString t = field->text().trimmed();
        if (const auto e = AiSettings::chainEntryError(t)) {
            setError(error, field, e);
            return;
        }
        dialog->accept();
        if (self)
            pick(t);
    });
    dialog->open();
    field->editor()->setFocus();
}

void AiSettingsForm::openModelMenu(QWidget *anchor, const QString &current,
                                   const std::function<void(const QString &)> &pick)
{
    // Marks as taken the main model and every shown chain entry. The entry being replaced is left
    // out, so it is not marked as taken against itself.
    QStringList taken{m_draft.composedModel().trimmed()};
    for (const QString &e : m_draft.shownChain())
        taken << e.trimmed();
    taken.removeOne(current.trimmed());
    using Entry = AiModelMenuEntry;
    QList<Entry> entries;
    // These helpers append to entries by reference and are all called before the menu is built.
    const auto item = [&](const QString &value, const QString &label, const QString &second, bool mono) {
        Entry e;
        e.text = label;
        e.second = second;
        e.monoSecond = mono;
        e.value = value;
        e.checked = value == current.trimmed();
        e.taken = taken.contains(value);
        entries << e;
    };
    const auto header = [&](const QString &provider) {
        Entry e;
        e.kind = Entry::Kind::header;
        e.text = providerTitle(provider);
        e.icon = providerIcon(provider);
        e.hasIcon = true;
        entries << e;
    };
    const auto note = [&](const QString &text) {
        Entry e;
        e.kind = Entry::Kind::note;
        e.text = text;
        entries << e;
    };
    const auto divider = [&] {
        Entry e;
        e.kind = Entry::Kind::divider;
        entries << e;
    };
    // Cloudflare models come from the fixed catalogue and are always listed.
    header(AiProvider::workersAi);
    for (const models::AiModelOption &o : models::AiModelOption::all())
        item(o.id, o.shortName.isEmpty() ? o.label : o.shortName, o.tagline, false);
    for (const QString &p : {AiProvider::openai, AiProvider::gemini}) {
        divider();
        header(p);
        // For each vendor, the first matching case wins. No key gives a note. A list error gives a
        // note. A list not loaded gives a loading note and starts a load unless one is already
        // running. Otherwise the listed models become entries.
        if (!m_draft.keys.value(p).configured) {
            note(u"尚未設定 API key：在上方「AI 模型」選 "_s + vendorOf(p) + u" 設定後就能選"_s);
        } else if (m_providers && m_providers->modelErrors().contains(p)) {
            note(u"無法取得模型清單，可用「輸入模型 ID」"_s);
        } else if (!m_providers || !m_providers->models().contains(p)) {
            note(u"載入中…"_s);
            if (m_providers && !m_providers->modelsLoading().contains(p))
                m_providers->loadModels(p);
        } else {
            for (const models::AiExtModel &m : m_providers->models().value(p)) {
                const QString id = m.id.trimmed();
                // Ids that already carry a vendor prefix pass through. Any other id gets the
                // provider prefix, so an id m under OpenAI becomes "openai:m".
                const QString value = id.startsWith("openai:"_L1) || id.startsWith("gemini:"_L1) ? id : p + u":"_s + id;
                item(value, m.label, id, true);
            }
        }
    }
    divider();
    // The action entry has an empty value. The menu callback reads an empty value as "type an id".
    Entry ask;
    ask.kind = Entry::Kind::action;
    ask.text = u"輸入模型 ID…"_s;
    entries << ask;
    QPointer<AiSettingsForm> self = this;
    // The callback checks that the form still exists before it opens the id dialog or calls pick.
    auto *menu = new AiModelMenu(entries, [self, current, pick](const QString &value) {
        if (!self)
            return;
        if (value.isEmpty())  // the last entry: type an id
            self->askModelId(current, pick);
        else
            pick(value);
    }, this);
    menu->popupUnder(anchor);
}

AiSettingsForm::ChainHint AiSettingsForm::chainHint(const QString &model) const
{
    const AiSettingsDraft &d = m_draft;
    // An empty model gives an empty hint: no text and the default tone.
    if (model.trimmed().isEmpty())
        return {};
    const QString p = AiProvider::of(model);
    if (!AiProvider::isExternal(p)) {
        // For Cloudflare the cap is the typed limit if it parses. Failing that, the reported usage
        // limit rounded. Failing that, kDefaultNeurons.
        double limit = kDefaultNeurons;
        if (const auto typed = d.limitValue())
            limit = double(*typed);
        else if (m_usage)
            limit = std::round(m_usage->limit);
        const QString cap = kit::fmtInt(limit) + u" Neurons"_s;
        if (!m_usage)
            return {u"每日上限 "_s + cap, StatusTone::neutral};
        const double used = m_usage->usedNeuronsEst;
        const QString t = u"今天已用 "_s + fmtNeurons(used) + u"／上限 "_s + cap;
        // The limit > 0 guard means a zero cap never reports as reached. For example, 10200 used
        // against a 10000 cap returns the danger hint, and the chain will skip this model.
        if (limit > 0 && used >= limit)
            return {t + u"・已達上限，會跳過"_s, StatusTone::danger};
        return {t, StatusTone::neutral};
    }
    // External hints wait until providers have loaded, so no missing key is reported before the
    // key state is known.
    if (!d.providersLoaded)
        return {};
    if (!d.keys.value(p).configured)
        return {u"未設定 API key（會跳過）"_s, StatusTone::danger};
    // A degraded external usage means the shared daily token cap was hit, so this model is marked
    // as skipped.
    if (m_usage && m_usage->external && m_usage->external->degraded)
        return {u"已設定 API key・今日已達 token 上限，會跳過"_s, StatusTone::danger};
    return {u"已設定 API key"_s, StatusTone::success};
}

QWidget *AiSettingsForm::hintView(const ChainHint &hint)
{
    // Danger maps to the error role, success to the success role, and anything else to the muted
    // role. Neutral hints are returned as a bare label; the other tones get bold text and an icon.
    auto *label = text(hint.text, TextStyle::bodySmall,
                       hint.tone == StatusTone::danger    ? Role::error
                       : hint.tone == StatusTone::success ? Role::success
                                                          : Role::onSurfaceVariant);
    label->setObjectName(u"aiChainHint"_s);
    if (hint.tone == StatusTone::neutral)
        return label;
    label->setTextStyle(TextStyle::bodySmall, 0, QFont::DemiBold);
    const Role role = hint.tone == StatusTone::danger ? Role::error : Role::success;
    auto *icon = new kit::IconView(hint.tone == StatusTone::danger ? Icon::error : Icon::checkCircle,
                                   theme::size::iconSmall, theme::colorOf(role));
    auto *box = row({icon, label}, theme::space::xs, 1);
    box->layout()->setAlignment(icon, Qt::AlignTop);
    return box;
}

void AiSettingsForm::setUsage(const std::optional<models::AiUsage> &usage)
{
    // New usage changes the Cloudflare hints in the chain, so the whole form refreshes.
    m_usage = usage;
    refresh();
}

void AiSettingsForm::rebuildChain()
{
    const AiSettingsDraft &d = m_draft;
    const QStringList shown = d.shownChain();
    const auto errs = d.chainErrs();
    // Builds a signature from everything the chain rows show. The rows are torn down and rebuilt
    // only when it changes, so the many refresh calls do not recreate every widget each time.
    const QString drawn = QString::number(d.chainDefault) + d.composedModel() + u"|"_s + shown.join(u'|')
                          + QString::number(saving()) + QString::number(d.providersLoaded)
                          + QStringList(d.keys.keys()).join(u',') + QString::number(d.keys.value(AiProvider::openai).configured)
                          + QString::number(d.keys.value(AiProvider::gemini).configured) + u"|"_s
                          + chainHint(d.composedModel()).text + [&] {
                                QString hints;
                                for (const QString &e : shown)
                                    hints += u"|"_s + chainHint(e).text;
                                return hints;
                            }();
    if (drawn == m_chainDrawn)
        return;
    m_chainDrawn = drawn;
    // Deletes each old row widget along with its layout item. The same is done below for the
    // trailing area.
    while (QLayoutItem *it = m_chainColumn->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    while (QLayoutItem *it = m_chainTrailing->layout()->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    // A default chain shows the default pill and an explanation; a custom chain shows the restore
    // button, disabled during a save.
    if (d.chainDefault) {
        m_chainTrailing->layout()->addWidget(
            new kit::StatusPill(u"預設"_s, StatusTone::brand, std::nullopt, false, u"還沒調整過，使用預設順序"_s));
        m_chainColumn->addWidget(text(
            u"預設順序：主要模型 → Cloudflare → GPT → Gemini（用各家最後選的模型；沒選過模型的略過，沒設定 API key 的會自動跳過）。調整任何一列就會改成自訂順序。"_s,
            TextStyle::bodySmall));
    } else {
        auto *restore = new kit::Button(u"恢復預設順序"_s, kit::Button::Variant::text, Icon::undo);
        restore->setObjectName(u"aiChainRestore"_s);
        restore->setEnabled(!saving());
        connect(restore, &QAbstractButton::clicked, this, [this] { restoreDefaultOrder(); });
        m_chainTrailing->layout()->addWidget(restore);
    }
    const auto hintOf = [this](const QString &m) { return chainHint(m); };
    const auto label = [](const QString &m) {
        return m.trimmed().isEmpty() ? u"尚未選擇模型"_s : AiProvider::chainLabel(m);
    };
    const auto title = [&label](const QString &m) {
        auto *icon = new kit::IconView(providerIcon(AiProvider::of(m)), theme::size::iconSmall,
                                       [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; });
        auto *name = new kit::ElidedText(label(m), TextStyle::titleSmall, Role::onSurface);
        return row({icon, name}, theme::space::xs, 1);
    };
    const auto arrow = [this] {
        auto *icon = new kit::IconView(Icon::expandMore, theme::size::iconSmall, theme::colorOf(Role::textFaint));
        auto *line = row({icon, new QWidget}, 0, 1);
        // Indents the arrow so it sits under the badge centre. For example, with a 28-pixel badge
        // and a 16-pixel icon, that is 6 plus the md spacing.
        line->layout()->setContentsMargins((Badge::kSize - theme::size::iconSmall) / 2 + theme::space::md, 0, 0, 0);
        m_chainColumn->addWidget(line);
    };
    // the main model
    auto *swap = new kit::Button(u"更換"_s, kit::Button::Variant::text, Icon::swap);
    // Swap does not edit the chain. It scrolls the nearest enclosing scroll area so the model card
    // comes into view.
    connect(swap, &QAbstractButton::clicked, this, [this] {
        for (QWidget *w = m_modelCard->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(m_modelCard, 0, 0);
                break;
            }
        }
    });
    auto *mainHintText = hintView(hintOf(d.composedModel()));
    auto *mainTitle = title(d.composedModel());
    auto *mainHead = row({mainTitle, new kit::StatusPill(u"主要模型"_s, StatusTone::brand), new QWidget}, theme::space::sm, 2);
    auto *mainRow = row({new Badge(1, true), column({mainHead, mainHintText}, theme::space::xxs), swap},
                        theme::space::md, 1);
    // The badge, the first item of the row, aligns to the top so it stays level with the title
    // when the hint wraps.
    static_cast<QHBoxLayout *>(mainRow->layout())->setAlignment(mainRow->layout()->itemAt(0)->widget(), Qt::AlignTop);
    m_chainColumn->addWidget(new RowFrame(mainRow, false));
    // Rows for the fallback entries. Their badges start at 2, because the main model holds rank 1.
    for (int i = 0; i < shown.size(); ++i) {
        const QString e = shown[i];
        // errs may be shorter than shown; any missing index counts as no error.
        const std::optional<QString> err = i < errs.size() ? errs[i] : std::nullopt;
        auto *picker = new kit::Button(label(e), kit::Button::Variant::outlined, providerIcon(AiProvider::of(e)));
        picker->setObjectName(u"aiChainPicker"_s);
        picker->setTrailingIcon(Icon::expandMore);
        picker->setEnabled(!saving());
        connect(picker, &QAbstractButton::clicked, this, [this, picker, e, i] {
            // The picker replaces entry i. The i < size guard covers a chain that shrank while the
            // menu was open.
            openModelMenu(picker, e, [this, i](const QString &v) { editChain([i, v](QStringList &c) {
                                                                       if (i < c.size())
                                                                           c[i] = v;
                                                                   }); });
        });
        auto *below = hintView(err ? ChainHint{*err, StatusTone::danger} : hintOf(e));
        auto *up = new kit::IconButton(Icon::expandLess, u"往上移"_s);
        // Up is disabled on the first row and down on the last, matching the bounds check in
        // moveChainEntry.
        up->setEnabled(!saving() && i > 0);
        connect(up, &QAbstractButton::clicked, this, [this, i] { moveChainEntry(i, -1); });
        auto *down = new kit::IconButton(Icon::expandMore, u"往下移"_s);
        down->setEnabled(!saving() && i < shown.size() - 1);
        connect(down, &QAbstractButton::clicked, this, [this, i] { moveChainEntry(i, 1); });
        auto *remove = new kit::IconButton(Icon::trash, u"刪除這個順位"_s);
        remove->setEnabled(!saving());
        connect(remove, &QAbstractButton::clicked, this, [this, i] { removeChainEntry(i); });
        auto *badge = new Badge(i + 2, false);
        auto *pickerLine = row({picker, new QWidget}, 0, 1);
        auto *line = row({badge, column({pickerLine, below}, theme::space::xxs), up, down, remove}, theme::space::sm, 1);
        static_cast<QHBoxLayout *>(line->layout())->setAlignment(badge, Qt::AlignTop);
        arrow();
        m_chainColumn->addWidget(new RowFrame(line, err.has_value()));
    }
    if (shown.isEmpty())
        m_chainColumn->addWidget(text(u"沒有備援模型：主要模型無法使用時直接轉真人客服。"_s, TextStyle::bodySmall));
    // At most three fallback entries are allowed, four ranks counting the main model. With two
    // shown, the button offers rank 4; with three it reads as full and is disabled.
    const bool room = shown.size() < 3;
    auto *add = new kit::Button(room ? u"新增第 "_s + QString::number(shown.size() + 2) + u" 順位"_s : u"已達 4 個順位"_s,
                                kit::Button::Variant::outlined, Icon::add);
    add->setObjectName(u"aiChainAdd"_s);
    add->setEnabled(!saving() && room);
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        openModelMenu(add, {}, [this](const QString &v) { addChainEntry(v); });
    });
    m_chainColumn->addWidget(row({add, new QWidget}, theme::space::sm, 1));
    auto *lock = new kit::IconView(Icon::lock, theme::size::iconSmall, theme::colorOf(Role::textFaint));
    lock->setToolTip(u"固定，不需設定"_s);
    arrow();
    // The final row is fixed and cannot be edited. It says that a human takes over when no model
    // can answer.
    m_chainColumn->addWidget(new RowFrame(
        row({new kit::IconChip(Icon::supportAgent, Badge::kSize, u"ai"_s),
             column({text(u"都無法使用時：轉真人客服"_s, TextStyle::titleSmall, Role::onSurface),
                     text(u"顧客會收到「無法回答時的訊息」，對話留在收件匣等你回覆。"_s, TextStyle::bodySmall)},
                    theme::space::xxs),
             lock},
            theme::space::md, 1),
        false));
    auto *bulb = new kit::IconView(Icon::kbBulb, theme::size::iconSmall, theme::colorOf(Role::onSurfaceVariant));
    auto *tip = row({bulb, text(u"例如主要用 GPT，第 2 順位放 Cloudflare 免費模型；或主要用 Cloudflare，免費額度用完時改用 Gemini。"_s,
                                TextStyle::bodySmall)},
                    theme::space::sm, 1);
    static_cast<QHBoxLayout *>(tip->layout())->setAlignment(bulb, Qt::AlignTop);
    m_chainColumn->addWidget(tip);
}

QWidget *AiSettingsForm::buildQuotaCard()
{
    m_quotaTitle = text({}, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text({}, TextStyle::bodySmall);
    m_limit = numberField(u"10000"_s, kLimitDigits, u"Neurons"_s);
    m_limit->setObjectName(u"aiLimitField"_s);
    m_limitHelp = text({}, TextStyle::bodySmall);
    m_limitErr = errorText();
    // The limit binding copies text into m_draft.limit and reports limitErr under the field.
    m_boundLimit = &m_form->add(kit::fieldOf(m_limit))
                        .onEdited([this](const QString &t) { m_draft.limit = t; })
                        .check([this](const QString &) { return m_draft.limitErr(); },
                               kit::errorPlace(m_limitErr, m_limit));
    QList<QWidget *> chips;
    // The presets are 5000, 10000 and 20000, with 10000 labelled as the default. A click sets the
    // field through the binding, like typing.
    for (const qint64 v : {qint64(5000), qint64(10000), qint64(20000)}) {
        auto *c = new Choice(kit::fmtInt(double(v)) + (v == 10000 ? u"（預設）"_s : QString()));
        c->setProperty("value", v);
        connect(c, &QAbstractButton::clicked, this, [this, v] { m_boundLimit->set(QString::number(v)); });
        m_limitChips << c;
        chips << c;
    }
    chips << new QWidget;
    m_alertValue = text({}, TextStyle::titleSmall, Role::onSurface, false);
    m_alertSlider = slider();
    m_alertSlider->setObjectName(u"aiAlertSlider"_s);
    m_alertSlider->setRange(AiSettingsDraft::kAlertMin, AiSettingsDraft::kAlertMax);
    m_alertSlider->setSingleStep(kAlertStep);
    m_alertSlider->setPageStep(kAlertStep);
    m_alertSlider->setTickInterval(kAlertStep);
    // Slider values are rounded to the nearest kAlertStep. For example, if the step were 5, a
    // value of 72 gives 14.4, rounds to 14, and stores 70.
    m_boundAlert = &m_form->add(kit::fieldOf(m_alertSlider)).onEdited([this](int v) {
        m_draft.alert = int(std::lround(double(v) / kAlertStep)) * kAlertStep;
    });
    m_alertText = text({}, TextStyle::bodySmall);
    // The subtitle shows only for external providers, and its wording depends on chain support.
    connect(this, &AiSettingsForm::refreshed, sub, [this, sub] {
        sub->setVisible(m_draft.external());
        sub->setText(m_draft.chainSupported() ? u"「AI 使用順序」中的 Cloudflare 模型使用這個額度"_s
                                              : u"外部模型失敗、改用 Cloudflare 模型回覆時使用"_s);
    });
    return card(topAligned(column({cardHead(Icon::speed, m_quotaTitle, nullptr, sub),
                        text(u"每日 Neurons 上限"_s, TextStyle::labelMedium), m_limit, m_limitHelp, m_limitErr,
                        text(u"快速設定"_s, TextStyle::labelMedium), row(chips, theme::space::sm, int(chips.size()) - 1),
                        row({text(u"用量告警門檻"_s, TextStyle::titleSmall, Role::onSurface), new QWidget, m_alertValue},
                            theme::space::sm, 1),
                        m_alertSlider, m_alertText},
                       theme::space::sm)));
}

QWidget *AiSettingsForm::buildKbCard()
{
    m_kbValue = text({}, TextStyle::titleSmall, Role::onSurface, false);
    m_kbSlider = slider();
    m_kbSlider->setObjectName(u"aiKbSlider"_s);
    m_kbSlider->setSingleStep(AiSettingsDraft::kKbStep);
    m_kbSlider->setPageStep(AiSettingsDraft::kKbStep);
    m_boundKb = &m_form->add(kit::fieldOf(m_kbSlider)).onEdited([this](int v) {
        // The knowledge size is rounded to kKbStep in the same way, and kept as qint64.
        m_draft.kbChars = qint64(std::lround(double(v) / AiSettingsDraft::kKbStep)) * AiSettingsDraft::kKbStep;
    });
    m_kbTotal = text({}, TextStyle::bodySmall);
    m_kbMeter = new kit::MeterBar(0, kKbMeterHeight);
    m_kbMeter->setObjectName(u"aiKbMeter"_s);
    // The meter colour comes from the ai group token and is refreshed on each theme change.
    theme::whenThemeChanges(m_kbMeter, [meter = m_kbMeter] {
        meter->setColor(theme::AppTheme::tokens().groupColor(u"ai"_s).color);
    });
    m_kbShare = text({}, TextStyle::bodySmall);
    m_kbNote = text({}, TextStyle::bodySmall);
    auto *title = text(u"每次回答放入的知識庫"_s, TextStyle::titleMedium, Role::onSurface, false);
    return card(topAligned(column({cardHead(Icon::book, title),
                                   row({text(u"最多放入"_s, TextStyle::titleSmall, Role::onSurface), new QWidget,
                                        m_kbValue},
                                       theme::space::sm, 1),
                                   m_kbSlider, m_kbTotal, m_kbMeter, m_kbShare, m_kbNote},
                                  theme::space::sm)));
}

QWidget *AiSettingsForm::buildExplainer()
{
    const QList<std::pair<QString, QString>> points{
        {u"每日免費 10,000"_s,
         u"Cloudflare 每日免費 10,000 Neurons（台灣時間 08:00 重置），同一個 Cloudflare 帳號的其他 Worker 也會用到。"_s},
        {u"超過上限"_s, u"AI 暫停回覆：顧客會收到「無法回答時的訊息」並轉真人客服；預約流程照常運作。"_s},
        {u"怎麼省額度"_s,
         u"每次回覆的用量大約和「系統風格指令＋放入的知識庫內容＋對話」的字數成正比；知識庫上限調低可以省額度。"_s},
        {u"估算值"_s, u"這裡的用量是估算值（約為輸入加輸出字數 × 0.05），實際以 Cloudflare 後台為準。"_s},
    };
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(theme::space::xl);
    cells->setVerticalSpacing(theme::space::md);
    QList<QWidget *> pointWidgets;
    for (const auto &point : points) {
        auto *t = new kit::Text({}, TextStyle::bodySmall, Role::onSurfaceVariant);
        t->setWordWrap(true);
        // Both parts are HTML-escaped before the bold markup is added, so rich text renders only
        // the intended tags.
        kit::setRichText(t, u"<b>"_s + point.first.toHtmlEscaped() + u"</b>　"_s + point.second.toHtmlEscaped());
        auto *dot = new Dot;
        auto *item = row({dot, t}, theme::space::sm, 1);
        static_cast<QHBoxLayout *>(item->layout())->setAlignment(dot, Qt::AlignTop);
        item->setParent(grid);  // the grid places it once the card has a width
        pointWidgets << item;
    }
    auto *explainer = card(column({cardHead(Icon::kbBulb, text(u"關於 Neurons 額度"_s, TextStyle::titleMedium,
                                                                Role::onSurface)),
                                   grid},
                                  theme::space::md));
    explainer->setObjectName(u"aiExplainer"_s);
    // columns starts at 0, so the first call always lays out the grid. Two columns are used at or
    // above kExtAcross. Items are placed row by row: four points in two columns go to (0,0),
    // (0,1), (1,0) and (1,1).
    new WidthWatch(explainer, [cells, pointWidgets, columns = 0](int w) mutable {
        const int want = w >= kExtAcross ? 2 : 1;
        if (want == columns)
            return;
        columns = want;
        for (QWidget *item : pointWidgets)
            cells->removeWidget(item);
        for (int i = 0; i < pointWidgets.size(); ++i)
            cells->addWidget(pointWidgets[i], i / columns, i % columns);
        cells->setColumnStretch(0, 1);
        // In one-column mode the second column gets no stretch, so the first takes the full width.
        cells->setColumnStretch(1, columns == 2 ? 1 : 0);
    });
    m_explainerGrid = cells;
    return explainer;
}

void AiSettingsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // rebuildModelList's queued load gives up while the form is hidden. Rebuilding on show gives
    // it a chance to ask again.
    rebuildModelList();
}

void AiSettingsForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    // The provider cards sit in a row at or above kTwoColumns, and stack below it. The
    // quota/knowledge pair switches at kWide.
    m_pickRow->setDirection(w >= kTwoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_pairRow->setDirection(w >= kWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The catalogue uses 3 columns at kThreeColumns, 2 at kTwoColumnsFrom, and 1 below that. Cards
    // are re-placed only when the count changes, and columns beyond the count get no stretch.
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
    // load puts the draft values into the widgets as the form's baseline; it is not treated as a
    // user edit.
    m_boundLimit->load(m_draft.limit);
    m_boundModel->load(m_draft.model);
    m_boundExtLimit->load(m_draft.extLimit);
    m_boundPriceIn->load(m_draft.priceIn);
    m_boundPriceOut->load(m_draft.priceOut);
    m_boundGroup->load(m_draft.groupReply);
    m_boundMention->load(m_draft.groupMentionOnly);
    m_boundAlert->load(m_draft.alert);
    m_boundKb->load(int(m_draft.kbChars));
}

QAbstractButton *AiSettingsForm::providerCard(const QString &id) const
{
    // Looks the id up in AiProvider::ids() and uses the list built in the same order; an unknown
    // id returns null.
    const int i = int(AiProvider::ids().indexOf(id));
    return i >= 0 ? m_providerCards.value(i) : nullptr;
}

QString AiSettingsForm::providerPill(const QString &id) const
{
    const int i = int(AiProvider::ids().indexOf(id));
    // A hidden pill reports an empty label.
    if (i < 0 || m_providerPills[i]->isHidden())
        return {};
    return m_providerPills[i]->label();
}

bool AiSettingsForm::keyButtonsBeside() const
{
    auto *line = static_cast<QBoxLayout *>(m_keyRow->layout());
    return line->direction() == QBoxLayout::LeftToRight;
}

bool AiSettingsForm::extBlocksBeside() const
{
    return m_extTopLine->direction() == QBoxLayout::LeftToRight;
}

int AiSettingsForm::explainerColumns() const
{
    // Reports two columns only when the grid actually has an item in row 0, column 1.
    return m_explainerGrid->columnCount() > 1 && m_explainerGrid->itemAtPosition(0, 1) ? 2 : 1;
}

QString AiSettingsForm::modelPrefix() const
{
    return m_modelPrefix->isHidden() ? QString() : m_modelPrefix->text();
}

QString AiSettingsForm::modelListNote() const
{
    if (auto *note = qobject_cast<kit::Callout *>(m_listExtra))
        return note->message();
    return {};
}

QWidget *AiSettingsForm::buildModelList()
{
    m_listTitle = new kit::Text({}, TextStyle::labelMedium, Role::onSurfaceVariant);
    m_listTitle->setTextStyle(TextStyle::labelMedium, 0, QFont::DemiBold);
    // Each keystroke in the search stores the query and rebuilds the list.
    m_listSearch = new kit::ToolbarSearch(u"搜尋模型"_s, [this](const QString &q) {
        m_modelQuery = q;
        rebuildModelList();
    }, kSearchWidth);
    m_listSearch->setObjectName(u"aiModelSearch"_s);
    m_listSpinner = new kit::Spinner(theme::size::iconSmall, theme::colorOf(Role::primary));
    m_listRefresh = new kit::IconButton(Icon::refresh, u"重新整理模型清單"_s);
    // Refresh reloads the list for the draft's provider, and only when that provider is external.
    connect(m_listRefresh, &QAbstractButton::clicked, this, [this] {
        if (m_providers && AiProvider::isExternal(m_draft.provider))
            m_providers->loadModels(m_draft.provider);
    });
    m_modelList = new AiModelList;
    // Picking a row sets the model through the binding. The pick is ignored while saving.
    connect(m_modelList, &AiModelList::picked, this, [this](const QString &id) {
        if (!saving())
            m_boundModel->set(id);
    });
    m_listBody = new QWidget;
    auto *body = new QVBoxLayout(m_listBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_modelList);
    auto *head = row({m_listTitle, new QWidget, m_listSearch, m_listSpinner, m_listRefresh}, theme::space::sm, 1);
    return column({head, m_listBody}, theme::space::sm);
}

QList<models::AiExtModel> AiSettingsForm::shownModels() const
{
    QList<models::AiExtModel> out;
    if (!m_providers)
        return out;
    // Matching ignores case and checks both id and label; an empty query keeps every model.
    const QString q = m_modelQuery.trimmed().toLower();
    for (const models::AiExtModel &m : m_providers->models().value(m_draft.provider)) {
        if (q.isEmpty() || m.id.toLower().contains(q) || m.label.toLower().contains(q))
            out << m;
    }
    return out;
}

void AiSettingsForm::rebuildModelList()
{
    const QString p = m_draft.provider;
    // Cloudflare providers use the catalogue, so this list is left as it was.
    if (!AiProvider::isExternal(p))
        return;
    const QString name = vendorOf(p);
    const QList<models::AiExtModel> *list = nullptr;
    if (m_providers) {
        const auto it = m_providers->models().constFind(p);
        if (it != m_providers->models().cend())
            list = &it.value();
    }
    m_listTitle->setText(list ? QString(name + u" 模型（"_s + kit::fmtInt(double(list->size())) + u"）"_s)
                              : QString(name + u" 模型"_s));
    // Search appears only when the list has more than kSearchFrom models.
    m_listSearch->setVisible(list && list->size() > kSearchFrom);
    const bool hasKey = m_draft.keys.value(p).configured;
    const bool listLoading = m_providers && m_providers->modelsLoading().contains(p);
    // Spinner and refresh button never show together, and neither shows without a key.
    m_listSpinner->setVisible(hasKey && listLoading);
    m_listRefresh->setVisible(hasKey && !listLoading);
    m_listRefresh->setEnabled(!saving());

    // Which body: a placeholder, skeleton rows, the failure, or the rows.
    QString kind;
    QString message;
    // The checks run in priority order. Missing ext support comes first, then providers not yet
    // loaded, then no key, then a list error, then a list not yet fetched, then an empty filter
    // result, and finally the rows.
    if (!m_draft.extSupported()) {
        kind = u"note"_s;
        message = u"需要先把雲端客服更新到 0.6.0"_s;
    } else if (!m_draft.providersLoaded) {
        kind = u"skeleton3"_s;
    } else if (!hasKey) {
        kind = u"note"_s;
        message = u"設定 API key 後，這裡會列出可用的模型。"_s;
    } else if (m_providers && m_providers->modelErrors().contains(p)) {
        kind = u"error"_s;
        message = m_providers->modelErrors().value(p);
    } else if (!list) {
        kind = u"skeleton4"_s;
        // Loads on demand, once the list is needed and nothing else asked.
        if (m_providers && !listLoading && !m_loadScheduled) {
            m_loadScheduled = true;
            QMetaObject::invokeMethod(
                this,
                [this, p] {
                    m_loadScheduled = false;
                    // A hidden form asks again when it shows.
                    if (!isVisible())
                        return;
                    if (m_providers && m_draft.provider == p && !m_providers->models().contains(p)
                        && !m_providers->modelsLoading().contains(p) && !m_providers->modelErrors().contains(p))
                        m_providers->loadModels(p);
                },
                Qt::QueuedConnection);
        }
    } else if (shownModels().isEmpty()) {
        kind = u"note"_s;
        message = m_modelQuery.trimmed().isEmpty() ? u"沒有可用的文字模型。"_s
                                                   : u"找不到「"_s + m_modelQuery + u"」，可以直接在下方輸入模型 ID。"_s;
    } else {
        kind = u"list"_s;
    }
    // The body widget is replaced only when provider, kind or message changes. For example,
    // switching vendor with the same note text still rebuilds it, because the key includes p.
    const QString key = p + u"|"_s + kind + u"|"_s + message;
    if (key != m_listBodyKey) {
        m_listBodyKey = key;
        // The old note, skeleton or error widget is deleted before its replacement is added; for
        // kind "list" nothing replaces it.
        delete m_listExtra;
        m_listExtra = nullptr;
        if (kind == "note"_L1) {
            m_listExtra = new kit::Callout(message, StatusTone::neutral, Icon::menu);
        } else if (kind == "skeleton3"_L1 || kind == "skeleton4"_L1) {
            m_listExtra = new kit::SkeletonList(kind == "skeleton3"_L1 ? 3 : 4, false, AiModelList::kRowHeight);
        } else if (kind == "error"_L1) {
            auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
            connect(retry, &QAbstractButton::clicked, this, [this, p] {
                if (m_providers)
                    m_providers->loadModels(p);
            });
            m_listExtra = new kit::Callout(message, StatusTone::danger, Icon::error, u"無法取得模型清單"_s, retry);
        }
        if (m_listExtra) {
            m_listExtra->setObjectName(u"aiModelListNote"_s);
            m_listBody->layout()->addWidget(m_listExtra);
        }
    }
    m_modelList->setVisible(kind == "list"_L1);
    if (kind != "list"_L1)
        return;
    // current marks the draft's model when it belongs to this provider. inUse also requires the
    // saved model to be that same id.
    const QString composed = m_draft.composedModel();
    const bool draftHere = AiProvider::of(composed) == p;
    const bool savedHere = AiProvider::of(m_draft.base.model) == p;
    QList<AiModelRow> rows;
    for (const models::AiExtModel &m : shownModels()) {
        AiModelRow r;
        r.id = m.id;
        r.label = m.label;
        r.light = AiProvider::isLight(m.id);
        r.current = draftHere && AiProvider::idOf(composed) == m.id;
        r.inUse = r.current && savedHere && AiProvider::idOf(m_draft.base.model) == m.id;
        rows << r;
    }
    m_modelList->setRows(rows);
    m_modelList->setEnabled(!saving());
}

void AiSettingsForm::resetKeyInput()
{
    // Clearing the key input also clears the model search, in both the query string and the search
    // box.
    m_modelQuery.clear();
    m_listSearch->editor()->setText({});
    m_keyField->setText({});
    m_replacingKey = false;
    m_keyError.clear();
}

void AiSettingsForm::refresh()
{
    const AiSettingsDraft &d = m_draft;
    const bool on = enabled();
    const bool external = d.external();

    // on/off
    m_enabledIcon->setIcon(on ? Icon::sparkle : Icon::pause);
    m_enabledPill->setLabel(on ? u"開啟"_s : u"關閉"_s);
    m_enabledPill->setTone(on ? StatusTone::success : StatusTone::neutral);
    m_enabledText->setText(
        on ? u"顧客的問題由 AI 依系統風格指令與知識庫回覆，不確定就轉真人。開關會立即生效，客服頁右上角也可以切換。"_s
           : u"AI 不會自動回答顧客，顧客的訊息會留在收件匣等你回覆；歡迎詞、轉真人訊息與預約流程照常運作。"_s);
    m_enabledSwitch->setChecked(on);
    const bool mayToggle = core::canToggleAi(ws());
    m_enabledSwitch->setEnabled(mayToggle && !m_toggling);
    m_enabledSwitch->setToolTip(mayToggle ? u"立即生效"_s
                                          : u"只有可以修改 AI 設定的人（店主、店長）能開關 AI 客服"_s);

    // group
    const bool group = d.groupSupported();
    m_groupPill->setVisible(group);
    m_groupPill->setLabel(d.groupReply ? u"開啟"_s : u"關閉"_s);
    m_groupPill->setTone(d.groupReply ? StatusTone::success : StatusTone::neutral);
    m_boundGroup->show(group && d.groupReply);
    m_groupSwitch->setEnabled(group && !saving());
    m_groupGate->setVisible(!group);
    const QString version = d.workerVersion.isEmpty() ? u"舊版"_s : d.workerVersion;
    static_cast<kit::Callout *>(m_groupGate)
        ->setMessage(u"目前 "_s + version
                     + (isOwner() ? u"。可以在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s
                                  : u"。請通知店主在「設定 › 雲端客服」更新。"_s));
    m_mentionBox->setVisible(group && d.groupReply);
    m_boundMention->show(d.groupMentionOnly);
    m_mentionSwitch->setEnabled(group && !saving());
    m_mentionText->setText(d.groupMentionOnly ? u"群組裡有人 @官方帳號 時才回答，其他聊天不打擾。"_s
                                              : u"群組裡每一則文字訊息都會由 AI 判斷並回答，聊天熱絡的群組會用掉較多額度。"_s);
    m_groupOnNote->setVisible(on);
    m_groupOffNote->setVisible(!on);

    // provider cards
    const QString savedProvider = AiProvider::of(d.base.model);
    for (int i = 0; i < m_providerCards.size(); ++i) {
        auto *c = static_cast<ChoiceCard *>(m_providerCards[i]);
        const QString id = AiProvider::ids().at(i);
        const bool ext = AiProvider::isExternal(id);
        // An external provider is blocked when the worker lacks ext support. Its card is disabled
        // and shows an update notice instead of a key state.
        const bool blocked = ext && !d.extSupported();
        m_providerSeconds[i]->setText(blocked ? u"需要先把雲端客服更新到 0.6.0"_s : providerSubtitle(id));
        kit::StatusPill *pill = m_providerPills[i];
        pill->setVisible(true);
        if (blocked) {
            pill->setLabel(u"需更新雲端客服"_s);
            pill->setTone(StatusTone::warning);
        } else if (id == savedProvider) {
            pill->setLabel(u"使用中"_s);
            pill->setTone(StatusTone::brand);
        } else if (ext && d.providersLoaded) {
            const bool set = d.keys.value(id).configured;
            pill->setLabel(set ? u"已設定 key"_s : u"未設定 key"_s);
            pill->setTone(set ? StatusTone::success : StatusTone::neutral);
        } else {
            pill->setVisible(false);
        }
        c->setToolTip(blocked ? u"需要先把雲端客服更新到 0.6.0"_s : QString());
        c->setChecked(id == d.provider);
        c->setEnabled(!saving() && !blocked);
        // A blocked card fades only when it is not the current selection, so a selected but
        // blocked provider still reads clearly.
        c->setFaded(blocked && id != d.provider);
    }
    m_extGate->setVisible(!d.extSupported());
    // Rebuilt on each pass, because isOwner() and the version can change with the workspace.
    static_cast<kit::Callout *>(m_extGate)
        ->setMessage(isOwner() ? u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini（目前 "_s + version
                                     + u"）。可以在「設定 › 雲端客服」更新，大約 1 分鐘。"_s
                               : u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini。請通知店主在「設定 › 雲端客服」更新。"_s);
    m_cfSection->setVisible(!external);
    m_extSection->setVisible(external);
    const QString trimmed = d.model.trimmed();
    for (QAbstractButton *c : m_catalogue) {
        // A catalogue card is checked when its modelId equals the trimmed model text.
        c->setChecked(c->property("modelId").toString() == trimmed);
        c->setEnabled(!saving());
    }
    // The retirement warning shows only for Cloudflare ids found in kRetired.
    m_retired->setVisible(!external && kRetired.contains(trimmed));
    m_model->setEnabled(!saving());
    const auto modelErr = d.modelErr();
    if (!external) {
        const models::AiModelOption *o = models::AiModelOption::byId(trimmed);
        m_modelHelp->setText(o ? u"已選擇「"_s + (o->shortName.isEmpty() ? o->label : o->shortName) + u"」："_s + o->hint
                               : u"可從上方選擇，或直接輸入 Workers AI 模型名稱（@cf/…）"_s);
        m_modelPrefix->hide();
    } else {
        const QString composed = d.composedModel();
        QString help = u"可從上方清單選擇，或直接輸入 "_s + vendorOf(d.provider) + u" 的模型 ID（例如 "_s
                       + (d.provider == AiProvider::gemini ? u"gemini-2.5-flash"_s : u"gpt-4.1-mini"_s) + u"）"_s;
        // The help text names the chosen model when the loaded list for this provider has it;
        // otherwise it gives an example id.
        if (m_providers && AiProvider::of(composed) == d.provider) {
            for (const models::AiExtModel &m : m_providers->models().value(d.provider)) {
                if (m.id == AiProvider::idOf(composed))
                    help = u"已選擇「"_s + m.label + u"」"_s;
            }
        }
        m_modelHelp->setText(help);
        // The visual prefix hides when the user typed a vendor prefix themselves, so it is never
        // shown twice.
        const bool prefixed = trimmed.startsWith("openai:"_L1) || trimmed.startsWith("gemini:"_L1);
        m_modelPrefix->setText(d.provider + u":"_s);
        m_modelPrefix->setVisible(!prefixed);
        m_privacy->setMessage(d.provider == AiProvider::gemini
                                  ? u"使用外部模型時，顧客訊息與知識庫內容會傳送給 Google 處理。Gemini 免費方案的資料可能被用於改善 Google 的模型；付費方案不會。"_s
                                  : u"使用外部模型時，顧客訊息與知識庫內容會傳送給 OpenAI 處理。"_s);
    }
    // Runs on every refresh; its key check keeps this cheap when nothing changed.
    rebuildModelList();

    // model test
    m_testPanel->setVisible(external && d.extSupported() && d.testSupported());
    const bool busyTest = m_testing || m_savingTest;
    m_testButton->setText(busyTest ? u"正在測試模型…"_s : u"測試這個模型"_s);
    m_testButton->setBusy(busyTest);
    const std::optional<QString> testable = d.testModelId();
    // Testing needs a non-empty id after the vendor part. For example, a bare "openai:" does not
    // qualify.
    m_testButton->setEnabled(!m_testing && !saving() && !modelErr && testable
                             && !AiProvider::idOf(*testable).isEmpty());
    m_testNoModel->setText(u"尚未選擇 "_s + vendorOf(d.provider) + u" 模型"_s);
    m_testNoModel->setVisible(!testable && !busyTest);
    // A result is shown only when it belongs to the current testable id, so changing the model
    // hides the old result.
    const bool shown = testable && m_lastTest && m_lastTest->modelId == *testable;
    m_testOk->setVisible(shown && m_lastTest->ok);
    m_testFail->setVisible(shown && !m_lastTest->ok);
    if (shown && m_lastTest->ok) {
        m_testOkTitle->setText(u"模型可以正常回答（"_s + m_lastTest->seconds() + u"）"_s);
        m_testOkReply->setText(u"回覆：「"_s + m_lastTest->reply + u"」"_s);
        m_testOkReply->setVisible(!m_lastTest->reply.isEmpty());
        // The slow warning appears when the reply took longer than kSlowTestMs.
        m_testSlow->setVisible(m_lastTest->ms > kSlowTestMs);
    } else if (shown) {
        m_testFail->setMessage(m_lastTest->error);
    }

    // key panel
    const QString vendor = vendorOf(d.provider);
    const models::AiProviderKey key = d.keys.value(d.provider);
    const bool neverLoaded = !m_providers || !m_providers->loaded();
    // Failed means there was never a successful load, an error is recorded, and no load is
    // running. In that state the status shows the error and Retry appears.
    const bool failed = neverLoaded && m_providers && m_providers->error() && !m_providers->loading();
    m_keyTitle->setText(vendor + u" API key"_s);
    m_keySkeleton->setVisible(neverLoaded && !failed);
    m_keyStatus->setVisible(!neverLoaded || failed);
    if (neverLoaded && !failed)
        m_keyStatus->setText({});
    else if (failed)
        m_keyStatus->setText(u"無法取得 API key 狀態："_s + *m_providers->error());
    else if (key.configured)
        m_keyStatus->setText(u"已設定 •••• "_s + key.last4
                             + (key.updatedAt ? u"　更新於 "_s + fmtAgo(key.updatedAt) : QString()));
    else
        m_keyStatus->setText(isOwner() ? u"尚未設定：貼上 API key 後按「儲存並驗證」。"_s
                                       : u"尚未設定，請店主設定 API key。"_s);
    m_keyStatus->setColor(theme::colorOf(failed ? Role::error : Role::onSurfaceVariant));
    // Replace and remove are owner actions; non-owners with a configured key see the manager pill
    // instead.
    const bool showOwnerActions = !failed && key.configured && !m_replacingKey && isOwner();
    m_keyRetry->setVisible(failed);
    m_keyReplace->setVisible(showOwnerActions);
    m_keyRemove->setVisible(showOwnerActions);
    m_keyReplace->setEnabled(!m_keyBusy && !saving());
    m_keyRemove->setEnabled(!m_keyBusy && !saving());
    // The remove button shows busy only for a key operation outside replace mode; in replace mode
    // the save button shows busy.
    m_keyRemove->setBusy(m_keyBusy && key.configured && !m_replacingKey);
    m_keyManager->setVisible(!failed && key.configured && !m_replacingKey && !isOwner());
    // The key entry row shows only to owners, on a worker with ext support, after the providers
    // have loaded, and when there is no key yet or the user is replacing one.
    m_keyRow->setVisible(isOwner() && d.extSupported() && !neverLoaded && (!key.configured || m_replacingKey));
    m_keyField->setPlaceholder(d.provider == AiProvider::gemini ? u"AIza…"_s : u"sk-…"_s);
    m_keyField->setEnabled(!m_keyBusy);
    m_keyCancel->setVisible(m_replacingKey);
    m_keyCancel->setEnabled(!m_keyBusy);
    m_keySave->setText(m_keyBusy ? u"驗證中…"_s : u"儲存並驗證"_s);
    m_keySave->setBusy(m_keyBusy);
    setError(m_keyErrorText, m_keyField, m_keyError.isEmpty() ? std::nullopt : std::optional<QString>(m_keyError));

    // chain card
    const bool chains = d.chainSupported();
    m_chainCard->setVisible(chains);
    if (chains)
        rebuildChain();

    // external card
    m_extCard->setVisible(chains ? d.extInUse() : external);
    for (QAbstractButton *c : m_fallbackParts) {
        c->setChecked(c->property("value").toString() == d.fallback);
        c->setEnabled(!saving());
    }
    m_fallbackText->setText(
        d.fallback == "workers_ai"_L1
            ? u"逾時（15 秒）、API key 失效、額度用完或超過每日上限時，改用 Cloudflare 免費模型（Llama 3.1 8B）回覆，用的是 Cloudflare 免費額度。"_s
            : u"逾時（15 秒）、API key 失效、額度用完或超過每日上限時，顧客會收到「無法回答時的訊息」並轉真人客服。"_s);
    const QString vendors = d.extVendors();
    const auto extV = d.extLimitValue();
    // extV is an optional. Comparing it with 0 matches only a parsed zero, so unparsable text
    // shows the normal help rather than the no-limit warning.
    m_extLimitHelp->setText(extV == 0 ? u"不限制：請務必在 "_s + vendors + u" 後台設定花費上限"_s
                                      : u"台灣時間 00:00 重置；0＝不限制"_s);
    m_extLimitHelp->setColor(extV == 0 ? theme::ColorFn([] { return theme::AppTheme::tokens().warning; })
                                       : theme::colorOf(Role::onSurfaceVariant));
    for (QAbstractButton *c : m_extChips) {
        // A chip is checked only when the text parses and equals its value.
        c->setChecked(extV && *extV == c->property("value").toLongLong());
        c->setEnabled(!saving());
    }
    m_extLimit->setEnabled(!saving());
    m_priceIn->setEnabled(!saving());
    m_priceOut->setEnabled(!saving());
    m_priceNote->setText(u"填入 "_s + vendors + u" 公布的模型單價，用量卡會估算今天的費用（兩個都留空就不估算）。這只是估算，實際費用以 "_s
                         + vendors + u" 後台為準；建議在 "_s + vendors + u" 後台設定每月花費上限。"_s);

    // quota
    m_quotaTitle->setText(external ? u"Cloudflare 額度與告警"_s : u"每日額度與告警"_s);
    // An invalid limit counts as 0 from here on. Any value above 10000 is flagged as going past
    // the free quota.
    const qint64 n = d.limitValue().value_or(0);
    const bool paid = n > 10000;
    m_limitHelp->setText(paid ? u"超過每日 10,000 免費額度的部分，Cloudflare 會依用量計費（需付費方案）"_s
                              : u"每日免費 10,000 Neurons（台灣時間 08:00 重置）"_s);
    m_limitHelp->setColor(paid ? theme::ColorFn([] { return theme::AppTheme::tokens().warning; })
                               : theme::colorOf(Role::onSurfaceVariant));
    m_limit->setEnabled(!saving());
    for (QAbstractButton *c : m_limitChips) {
        c->setChecked(n == c->property("value").toLongLong());
        c->setEnabled(!saving());
    }
    m_alertValue->setText(QString::number(d.alert) + u"%"_s);
    m_boundAlert->show(d.alert);
    m_alertSlider->setEnabled(!saving());
    // The alert estimate is the limit times the percentage. For example, 10000 at 80% gives about
    // 8000 Neurons.
    m_alertText->setText(u"用到 "_s + QString::number(d.alert) + u"%（約 "_s
                         + kit::fmtInt(std::round(double(n) * d.alert / 100.0)) + u" Neurons）時在工作台提醒。"_s);

    // knowledge
    const int kbMin = int(std::min<qint64>(kKbMinChars, d.kbChars));
    const int kbMax = int(std::max<qint64>(kKbMaxChars, d.kbChars));
    {
        const QSignalBlocker quiet(m_kbSlider);  // a narrower range moves the knob, which is no edit
        m_kbSlider->setRange(kbMin, kbMax);
    }
    m_boundKb->show(int(d.kbChars));
    m_kbSlider->setEnabled(!saving());
    m_kbValue->setText(kit::fmtInt(double(d.kbChars)) + u" 字"_s);
    const bool kbLoaded = m_kb && m_kb->loaded();
    m_kbTotal->setVisible(kbLoaded);
    m_kbShare->setVisible(kbLoaded);
    m_kbMeter->setVisible(kbLoaded);
    if (kbLoaded) {
        const qint64 total = m_kb->totalChars();
        // The meter shows kbChars as a share of the total, clamped to 0 to 100. An empty knowledge
        // base gives 0. For example, 4000 of 10000 gives 40%.
        m_kbMeter->setPercent(total > 0 ? std::clamp(double(d.kbChars) / double(total) * 100.0, 0.0, 100.0) : 0.0);
        m_kbTotal->setText(u"知識庫啟用中 "_s + kit::fmtInt(double(total)) + u" 字"_s);
        // At or above the total, everything goes in; below it, the rounded share is shown.
        m_kbShare->setText(d.kbChars < total ? u"每次約放入 "_s
                                                   + QString::number(std::lround(double(d.kbChars) / total * 100))
                                                   + u"%，AI 會挑出最相關的段落。"_s
                                             : u"全部內容都會放入。"_s);
    }
    m_kbNote->setText(
        external
            ? u"知識庫總字數不超過上限時，全部內容都會給 AI；超過時，AI 會依顧客的問題挑出最相關的段落。調高回答比較完整、但每次用掉較多 token（費用較高）；調低比較省。"_s
            : u"知識庫總字數不超過上限時，全部內容都會給 AI；超過時，AI 會依顧客的問題挑出最相關的段落。調高回答比較完整、但每次用掉較多 Neurons；調低比較省。"_s);

    // unsaved bar
    const bool dirty = d.dirty();
    m_spacer->setVisible(dirty);
    // The bar message and the working state also reflect a pre-save test in progress.
    m_bar->setMessage(d.barMessage(m_savingTest));
    m_bar->setWorking(m_savingTest);
    m_form->update();
    // Listeners on refreshed run last, after every section above has updated.
    Q_EMIT refreshed();
}

// --- following the store

void AiSettingsForm::follow()
{
    if (!m_store || !m_store->settings())
        return;
    // Records whether the store's provider differs from the draft's before the draft follows the
    // store.
    const bool providerBefore = m_draft.provider != AiProvider::of(m_store->settings()->model);
    // If follow() applied the record, the fields are reloaded, and a provider change also drops
    // any half-typed key and search.
    if (m_draft.follow(*m_store->settings())) {
        if (providerBefore)
            resetKeyInput();
        fillFields();
    }
    refresh();
}

void AiSettingsForm::selectProvider(const QString &id)
{
    if (saving())
        return;
    // selectProvider returns false when nothing needs to change, and then nothing is reset.
    if (!m_draft.selectProvider(id))
        return;
    resetKeyInput();
    // show puts the draft's model for the new provider into the field without loading it as the
    // baseline.
    m_boundModel->show(m_draft.model);
    rebuildModelList();
    refresh();
}

void AiSettingsForm::toggleEnabled(bool wanted)
{
    // Only one toggle can run at a time, and nothing happens without a store.
    if (m_toggling || !m_store)
        return;
    m_toggling = true;
    refresh();
    QPointer<AiSettingsForm> self = this;
    QPointer<core::AiSettingsStore> store = m_store;
    setAiEnabled(
        this, wanted,
        [self, store](bool want, std::function<void(const std::optional<core::ApiError> &)> done) {
            // If the form or the store is gone by the time the request runs, it fails with an
            // error instead of calling the store.
            if (!store || !self) {
                done(core::ApiError(core::OtherError{u"頁面已關閉"_s}));
                return;
            }
            store->setEnabled(want, self, [done](const core::ApiResult<AiSettings> &r) {
                done(r.ok() ? std::nullopt : std::optional<core::ApiError>(r.error()));
            });
        },
        [self](bool) {
            // The completion only clears the busy flag and refreshes. refresh then reads the
            // outcome from enabled(), which follows the store.
            if (!self)
                return;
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
    m_form->revert();
}

// The fields went back to what they showed last; the rest of the draft
// (provider, fallback order, chain) goes back to the saved record.
void AiSettingsForm::revertRest()
{
    // apply returns true when the provider changed, and only then is the key input reset.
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
    // Returning false tells EditorForm that no save started.
    if (!m_store)
        return false;
    // Clears the previous test outcome, so the success notice never comes from an earlier save.
    m_lastTestOk.reset();
    // With no pre-save test required, or no providers store, the save is sent at once.
    if (!m_draft.needsPreSaveTest() || !m_providers) {
        refresh();
        sendSave();
        return true;
    }
    m_savingTest = true;
    refresh();
    const QString tested = m_draft.composedModel();
    QPointer<AiSettingsForm> self = this;
    m_providers->testModel(tested, this, [self, tested](const std::optional<core::AiModelTestResult> &result) {
        if (!self)
            return;
        self->m_savingTest = false;
        // No result means the worker cannot test. The flag is recorded and the save goes ahead
        // without a test.
        if (!result) {
            self->m_draft.testUnsupported = true;
        } else {
            self->m_lastTest = result;
            self->m_lastTestOk = result->ok;
            // A failed test ends the save as failed and opens the dialog. Nothing is sent to the
            // store.
            if (!result->ok) {
                self->m_form->finished(false);
                self->refresh();
                self->showTestFailed(result->error, tested);
                return;
            }
        }
        // The timing is kept in dynamic properties for sendSave's notice. Both are cleared when
        // there was no result.
        self->setProperty("aiTestMs", result ? QVariant(result->ms) : QVariant());
        self->setProperty("aiTestSeconds", result ? QVariant(result->seconds()) : QVariant());
        self->sendSave();
    });
    return true;
}

void AiSettingsForm::sendSave()
{
    const QJsonObject payload = m_draft.savePayload();
    QPointer<AiSettingsForm> self = this;
    m_store->save(payload, this, [self](const core::ApiResult<AiSettings> &r) {
        if (!self)
            return;
        // The flag is cleared here as well as in startSave's callback, so both paths leave it off
        // once the store answers.
        self->m_savingTest = false;
        if (!r.ok()) {
            showAiSnack(self, u"儲存失敗："_s + core::aiErrText(r.error()), {}, true);
            self->m_form->finished(false);
            self->refresh();
            return;
        }
        self->m_form->finished(true);
        // The server's reply becomes the new base record. A provider change in it resets the key
        // input.
        if (self->m_draft.apply(r.value()))
            self->resetKeyInput();
        self->fillFields();
        self->rebuildModelList();
        self->refresh();
        QString notice = u"AI 設定已儲存"_s;
        // The timed notice appears only after a successful pre-save test. A slow reply above
        // kSlowTestMs adds a warning.
        if (self->m_lastTestOk.value_or(false)) {
            notice = u"模型可以正常回答（"_s + self->property("aiTestSeconds").toString() + u"），已儲存"_s;
            if (self->property("aiTestMs").toLongLong() > kSlowTestMs)
                notice += u"；回覆偏慢，顧客要等比較久"_s;
        }
        showAiSnack(self, notice);
        Q_EMIT self->saved();
    });
}

void AiSettingsForm::showTestFailed(const QString &error, const QString &tested)
{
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(close, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

// --- keys

QAbstractButton *AiSettingsForm::keySaveButton() const
{
    return m_keySave;
}

QAbstractButton *AiSettingsForm::groupSwitch() const
{
    return m_groupSwitch;
}

QWidget *AiSettingsForm::keyManagerPill() const
{
    return m_keyManager;
}

QString AiSettingsForm::keyStatusText() const
{
    return m_keyStatus->text();
}

QString AiSettingsForm::keyError() const
{
    return m_keyError;
}

void AiSettingsForm::saveKey()
{
    if (m_keyBusy || !m_providers)
        return;
    // The key is trimmed. An empty key sets an error without sending any request.
    const QString key = m_keyField->text().trimmed();
    if (key.isEmpty()) {
        m_keyError = u"請貼上 API key"_s;
        refresh();
        return;
    }
    const QString provider = m_draft.provider;
    m_keyBusy = true;
    m_keyError.clear();
    refresh();
    QPointer<AiSettingsForm> self = this;
    m_providers->setKey(provider, key, this, [self, provider](const core::ApiResult<models::AiProviderKey> &r) {
        if (!self)
            return;
        self->m_keyBusy = false;
        if (r.ok()) {
            self->m_keyField->setText({});
            self->m_replacingKey = false;
            showAiSnack(self, vendorOf(provider) + u" API key 已驗證並儲存"_s);
        } else if (const core::ApiException *e = r.apiException()) {
            // A forbidden answer becomes the owner-only message; any other API error shows its own
            // message.
            self->m_keyError = e->isForbidden() ? u"只有店主可以設定 API key"_s : e->message;
        } else {
            self->m_keyError = core::aiErrText(r.error());
        }
        self->refresh();
    });
}

void AiSettingsForm::removeKey()
{
    if (m_keyBusy || !m_providers)
        return;
    const QString provider = m_draft.provider;
    const QString vendor = vendorOf(provider);
    QString message = u"移除後就不能使用 "_s + vendor + u" 的模型，需要時可以再重新設定。"_s;
    // When the key belongs to the saved model's provider, the warning explains what replies will
    // fall back to. The wording depends on chain support.
    if (AiProvider::of(m_draft.base.model) == provider) {
        message = m_draft.chainSupported()
                      ? u"目前的 AI 模型是 "_s + vendor + u"。移除後 AI 無法再使用 "_s + vendor
                            + u"，會依「AI 使用順序」改用下一個模型，都無法使用時轉真人客服。建議同時改選其他模型。"_s
                      : u"目前的 AI 模型是 "_s + vendor + u"。移除後 AI 無法再使用 "_s + vendor
                            + u"，會依「外部 AI 失敗時」的設定改用 Cloudflare 免費模型或轉真人客服。建議同時改選其他模型。"_s;
    }
    QPointer<AiSettingsForm> self = this;
    showAiConfirm(
        this, message, u"移除"_s, Icon::key, u"移除 "_s + vendor + u" API key？"_s,
        [self, provider, vendor](bool yes) {
            // Nothing happens on No, or if the form or the store is gone by the time the user
            // answers.
            if (!yes || !self || !self->m_providers)
                return;
            self->m_keyBusy = true;
            self->refresh();
            self->m_providers->removeKey(provider, self, [self, vendor](const core::ApiResult<core::ApiNothing> &r) {
                if (!self)
                    return;
                self->m_keyBusy = false;
                if (r.ok()) {
                    showAiSnack(self, u"已移除 "_s + vendor + u" API key"_s);
                } else {
                    const core::ApiException *e = r.apiException();
                    showAiSnack(self,
                                u"移除失敗："_s
                                    + (e && e->isForbidden() ? u"只有店主可以移除 API key"_s
                                                                     : core::aiErrText(r.error())),
                                {}, true);
                }
                self->refresh();
            });
        },
        true);
}

// ---------------------------------------------------------------- tab

AiSettingsTab::AiSettingsTab(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                             const AiHeaderBuilder &header, QWidget *parent)
    : QWidget(parent), m_api(api), m_store(settings), m_kb(kb), m_providers(new core::AiProvidersStore(api, this))
{
    setObjectName(u"aiSettingsTab"_s);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new kit::ScrollArea;
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(theme::space::lg);
    // The usage panel sits first in the column. render inserts the form or placeholder at index 1,
    // just under it.
    m_usage = new AiUsagePanel(api, settings);
    m_column->addWidget(m_usage);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    bodyLayout->addWidget(m_scroll);
    // The bar is a child of body, not of the layout, so it floats above the scroll area.
    m_bar = new kit::UnsavedBar(u"AI 設定有尚未儲存的變更"_s, u"儲存設定"_s, body);
    m_bar->setMessageLines(2);  // an error's text can take two lines
    m_bar->setMaxWidth(AiSettingsForm::kBarWidth);
    m_bar->setSaveToolTip(core::kbd(u"儲存（⌘S）"_s));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(aiWithHeader(header, body));

    // The content margins are recomputed from the tab width now and again on each resize.
    const auto gutter = [this, content] {
        const QMargins m = aiGutter(width());
        content->layout()->setContentsMargins(m);
    };
    gutter();
    m_gutter = gutter;

    if (m_store)
        connect(m_store, &core::AiSettingsStore::changed, this, [this] { render(); });
    // New usage is passed to the form if one exists yet.
    connect(m_usage, &AiUsagePanel::usageChanged, this, [this] {
        if (m_form)
            m_form->setUsage(m_usage->usage());
    });
    // Provider state is loaded on every construction. Settings and the knowledge base load only
    // when they are neither loaded nor already loading.
    m_providers->load();
    if (m_store && !m_store->settings() && !m_store->loading())
        m_store->load();
    if (m_kb && !m_kb->loaded() && !m_kb->loading())
        m_kb->load();
    render();
}

void AiSettingsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_gutter)
        m_gutter();
}

AiSettingsTab::~AiSettingsTab()
{
    // The providers store is told to dispose when the tab is destroyed.
    m_providers->dispose();
}

void AiSettingsTab::render()
{
    if (!m_store)
        return;
    if (m_store->settings()) {
        // Once settings exist, any skeleton or error card is removed.
        if (m_pending) {
            m_pending->deleteLater();
            m_pending = nullptr;
        }
        // The form is created once and placed under the usage panel. After that, store changes go
        // to follow().
        if (!m_form) {
            m_form = new AiSettingsForm(m_api, m_store, m_kb, m_providers, m_bar);
            connect(m_form, &AiSettingsForm::saved, m_usage, &AiUsagePanel::reload);
            m_form->setUsage(m_usage->usage());
            m_column->insertWidget(1, m_form);
        } else {
            m_form->follow();
        }
        return;
    }
    // Without settings, the previous placeholder is replaced on each render: an error card with
    // retry when loading failed and has stopped, otherwise a skeleton.
    if (m_pending)
        m_pending->deleteLater();
    if (m_store->error() && !m_store->loading()) {
        m_pending = card(aiErrorView(u"無法取得 AI 設定"_s, *m_store->error(), [this] {
            if (m_store)
                m_store->load();
        }));
    } else {
        m_pending = new kit::SkeletonCard(kSkeletonLines);
    }
    m_column->insertWidget(1, m_pending);
}

} // namespace widgets
