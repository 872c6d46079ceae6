/*
 * Builds and refreshes the AI model card of the settings form: a row of provider choice cards, a
 * catalogue of built-in models, an external-provider section, and a model id field with its test
 * panel. The build methods create each widget once and keep it in a member. refreshProviderCards
 * and refreshModelField later read m_draft and saving() and only change text, tone, visibility,
 * checked and enabled state. Clicks never write the draft directly: provider cards call
 * selectProvider and catalogue cards go through m_boundModel, so the form's edit and check hooks
 * run.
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

QWidget *AiSettingsForm::buildModelCard()
{
    QWidget *picker = buildProviderPicker();
    // The message is also reset on each refreshProviderCards, because it depends on isOwner() and
    // the worker version text.
    m_extGate = new kit::Callout(extGateMessage(), StatusTone::warning, Icon::systemUpdate);
    // m_cfSection holds the catalogue and m_extSection holds the key panel, privacy note and model
    // list, so refreshProviderCards can swap the two groups with one setVisible each.
    m_cfSection = buildCatalogue();
    // The privacy message starts empty and is filled by refreshModelField once an external
    // provider is chosen.
    m_privacy = new kit::Callout({}, StatusTone::info, Icon::lock);
    // buildModelList must run before the column below, which takes m_modelListHost as one of its
    // items.
    m_modelListHost = buildModelList();
    m_extSection = column({buildKeyPanel(), m_privacy, m_modelListHost}, theme::space::md);
    m_testPanel = buildTestPanel();
    // Fills m_model, m_modelHelp and m_modelErr, so it must run before the body column that places
    // them.
    buildModelField();
    auto *body = column({picker, m_extGate, m_cfSection, m_extSection,
                         text(u"模型 ID"_s, TextStyle::labelLarge, Role::onSurface), m_model, m_modelHelp, m_modelErr,
                         m_testPanel},
                        theme::space::md);
    auto *title = text(u"AI 模型"_s, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text(u"選擇 AI 供應商與模型：Cloudflare 免費額度，或自備 OpenAI／Gemini 的 API key"_s);
    return card(column({cardHead(Icon::robot, title, nullptr, sub), body}, theme::space::lg));
}

QString AiSettingsForm::extGateMessage() const
{
    // Owners see the current worker version and where to update it; everyone else is told to ask
    // the owner.
    return isOwner() ? u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini（目前 "_s + workerVersionText()
                           + u"）。可以在「設定 › 雲端客服」更新，大約 1 分鐘。"_s
                     : u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini。請通知店主在「設定 › 雲端客服」更新。"_s;
}

QWidget *AiSettingsForm::buildProviderPicker()
{
    auto *picker = new QWidget;
    // The row is kept in m_pickRow as a QBoxLayout, whose direction can be changed after build.
    auto *pickRow = new QBoxLayout(QBoxLayout::LeftToRight, picker);
    m_pickRow = pickRow;
    pickRow->setContentsMargins(0, 0, 0, 0);
    pickRow->setSpacing(theme::space::md);
    // Cards are appended in ids() order, so index i of m_providerCards, m_providerSeconds and
    // m_providerPills always belongs to ids().at(i); providerCard, providerPill and
    // refreshProviderCards rely on this.
    for (const QString &id : AiProvider::ids()) {
        auto *c = new ChoiceCard;
        c->setObjectName(u"aiProvider_"_s + id);
        c->setAccessibleName(providerTitle(id));
        auto *chip = new kit::IconChip(providerIcon(id), theme::size::chip, u"ai"_s);
        auto *title = new kit::ElidedText(providerTitle(id), TextStyle::titleSmall, Role::onSurface);
        auto *second = text(providerSubtitle(id), TextStyle::bodySmall);
        // Caps the subtitle at two bodySmall lines plus 2 px, so a long subtitle cannot grow its
        // card taller than that.
        second->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * 2 + 2);
        // The pill starts empty; refreshProviderCards sets its label, tone and visibility.
        auto *pill = new kit::StatusPill({}, StatusTone::neutral);
        auto *texts = column({title, second, row({pill, new QWidget}, 0, 1)}, theme::space::xxs);
        c->add(row({chip, texts}, theme::space::md, 1));
        // The id is captured by value, and the click goes through selectProvider instead of
        // changing the draft here.
        connect(c, &QAbstractButton::clicked, this, [this, id] { selectProvider(id); });
        pickRow->addWidget(c, 1);
        m_providerCards << c;
        m_providerSeconds << second;
        m_providerPills << pill;
    }
    return picker;
}

// The Cloudflare models as cards with their speed, accuracy and daily replies.
QWidget *AiSettingsForm::buildCatalogue()
{
    auto *catalogue = new QWidget;
    auto *grid = new QGridLayout(catalogue);
    m_catalogueGrid = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(theme::space::md);
    for (const models::AiModelOption &o : models::AiModelOption::all()) {
        auto *c = new ChoiceCard;
        c->setParent(catalogue);  // the grid places it once the width is known
        // refreshProviderCards compares this property with the trimmed draft model to decide which
        // card is checked.
        c->setProperty("modelId", o.id);
        c->setAccessibleName(o.shortName.isEmpty() ? o.label : o.shortName);
        auto *name = new kit::ElidedText(o.shortName.isEmpty() ? o.label : o.shortName, TextStyle::titleSmall, Role::onSurface);
        auto *tagline = new kit::ElidedText(o.tagline, TextStyle::bodySmall, Role::onSurfaceVariant);
        const auto rating = [](const QString &label, int value, const QString &after) {
            auto *l = text(label, TextStyle::labelMedium, Role::onSurfaceVariant, false);
            // Each rating label gets the width of the accuracy label's text. The shorter speed
            // label therefore leaves its dots in the same column as the accuracy dots.
            l->setFixedWidth(QFontMetrics(theme::font(TextStyle::labelMedium)).horizontalAdvance(u"準確度"_s));
            QList<QWidget *> items{l, new AiDots(value)};
            if (!after.isEmpty())
                items << text(after, TextStyle::bodySmall);
            auto *r = row(items, theme::space::sm, after.isEmpty() ? -1 : 2);
            // Assumes row() gives the widget a QHBoxLayout; the trailing stretch keeps the items
            // packed to the left.
            static_cast<QHBoxLayout *>(r->layout())->addStretch(1);
            return r;
        };
        auto *pills = new QWidget;
        auto *flow = new kit::FlowLayout(pills, theme::space::xs, theme::space::xs);
        if (o.recommended)
            flow->addWidget(new kit::StatusPill(u"建議"_s, StatusTone::brand, Icon::check));
        // perDay is optional, so a model with no daily estimate gets no count pill.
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
        // Setting the id through m_boundModel runs the form's onEdited hook, which copies it into
        // m_draft.model, and runs the field check.
        connect(c, &QAbstractButton::clicked, this, [this, id = o.id] {
            if (saving())
                refresh();  // the card's own check mark goes back
            else
                m_boundModel->set(id);
        });
        m_catalogue << c;
    }
    // Shown by refreshProviderCards only when the built-in provider is active and the trimmed
    // model is listed in kRetired.
    m_retired = new kit::Callout(u"這個模型已被 Cloudflare 停用或即將停用，AI 可能無法回覆。建議改用上方的模型。"_s,
                                 StatusTone::danger, Icon::warning);
    QWidget *overline = aiOverline(u"Cloudflare 模型・速度、準確度與每日可回覆則數（以每日免費 10,000 Neurons 估算）"_s);
    // Word wrap is set only if aiOverline returned a QLabel.
    if (auto *label = qobject_cast<QLabel *>(overline))
        label->setWordWrap(true);
    return column({overline, catalogue, m_retired}, theme::space::md);
}

// The model id field shared by every provider, with the provider's prefix.
void AiSettingsForm::buildModelField()
{
    m_model = new kit::TextField;
    m_model->setObjectName(u"aiModelField"_s);
    m_model->setLeadingIcon(Icon::token);
    m_model->setFontProvider([] { return monoFont(); });
    // Allows one character past kModelMaxLength, so an over-long id reaches the draft and modelErr
    // can report it instead of the editor cutting it off.
    m_model->editor()->setMaxLength(AiSettingsDraft::kModelMaxLength + 1);
    m_modelPrefix = new kit::Text({}, TextStyle::bodyMedium, Role::onSurfaceVariant);
    m_modelPrefix->setObjectName(u"aiModelPrefix"_s);
    m_modelPrefix->setFont(monoFont());
    // The prefix holds a fixed font, so it is set again on every theme change. The editor itself
    // asks monoFont() through its font provider.
    theme::whenThemeChanges(m_modelPrefix, [prefix = m_modelPrefix] { prefix->setFont(monoFont()); });
    // Clicks on the prefix fall through to the editor underneath.
    m_modelPrefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_model->addLeadingWidget(m_modelPrefix);
    m_modelHelp = text({}, TextStyle::bodySmall);
    m_modelErr = errorText();
    // An external card's empty field is invalid but shows no error yet.
    m_boundModel = &m_form->add(kit::fieldOf(m_model))
                        .onEdited([this](const QString &t) { m_draft.model = t; })
                        .check(
                            [this](const QString &t) {
                                // With an external provider and blank text the result is nullopt,
                                // so no message shows. With the built-in provider, blank text
                                // still goes to m_draft.modelErr().
                                return m_draft.external() && t.trimmed().isEmpty() ? std::nullopt : m_draft.modelErr();
                            },
                            kit::errorPlace(m_modelErr, m_model));
}

QAbstractButton *AiSettingsForm::providerCard(const QString &id) const
{
    // indexOf gives -1 for an unknown id, and value() returns nullptr for any index outside the
    // list.
    const int i = int(AiProvider::ids().indexOf(id));
    return i >= 0 ? m_providerCards.value(i) : nullptr;
}

QString AiSettingsForm::providerPill(const QString &id) const
{
    const int i = int(AiProvider::ids().indexOf(id));
    // A hidden pill reads as an empty string, the same as an unknown id.
    if (i < 0 || m_providerPills[i]->isHidden())
        return {};
    return m_providerPills[i]->label();
}

QString AiSettingsForm::modelPrefix() const
{
    // Empty while the prefix is hidden, that is, for the built-in provider or when the typed id
    // already has a prefix.
    return m_modelPrefix->isHidden() ? QString() : m_modelPrefix->text();
}

void AiSettingsForm::refreshProviderCards()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    // Taken from the saved model, not the draft, so the in-use pill stays on the saved provider
    // while another card is selected.
    const QString savedProvider = AiProvider::of(d.base.model);
    for (int i = 0; i < m_providerCards.size(); ++i) {
        auto *c = static_cast<ChoiceCard *>(m_providerCards[i]);
        const QString id = AiProvider::ids().at(i);
        const bool ext = AiProvider::isExternal(id);
        // Only external providers can be blocked, and only when the worker lacks support for them.
        const bool blocked = ext && !d.extSupported();
        m_providerSeconds[i]->setText(blocked ? u"需要先把雲端客服更新到 0.6.0"_s : providerSubtitle(id));
        kit::StatusPill *pill = m_providerPills[i];
        pill->setVisible(true);
        // The pill rules apply in order: blocked, then saved provider, then key state for external
        // providers once providers are loaded, else hidden. Example: saved on the built-in
        // provider with OpenAI selected and its key configured, the built-in card shows in use and
        // the OpenAI card shows key set.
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
        // A blocked card is faded unless it is the selected one, so a draft that already points at
        // it stays readable.
        c->setFaded(blocked && id != d.provider);
    }
    m_extGate->setVisible(!d.extSupported());
    static_cast<kit::Callout *>(m_extGate)->setMessage(extGateMessage());
    m_cfSection->setVisible(!external);
    m_extSection->setVisible(external);
    const QString trimmed = d.model.trimmed();
    for (QAbstractButton *c : m_catalogue) {
        // A typed id that exactly matches a catalogue id checks that card; any other text leaves
        // none checked.
        c->setChecked(c->property("modelId").toString() == trimmed);
        c->setEnabled(!saving());
    }
    m_retired->setVisible(!external && kRetired.contains(trimmed));
}

void AiSettingsForm::refreshModelField()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    const QString trimmed = d.model.trimmed();
    m_model->setEnabled(!saving());
    if (!external) {
        // byId returns null for an id not in the catalogue, and the help text then suggests typing
        // a Workers AI name.
        const models::AiModelOption *o = models::AiModelOption::byId(trimmed);
        m_modelHelp->setText(o ? u"已選擇「"_s + (o->shortName.isEmpty() ? o->label : o->shortName) + u"」："_s + o->hint
                               : u"可從上方選擇，或直接輸入 Workers AI 模型名稱（@cf/…）"_s);
        m_modelPrefix->hide();
    } else {
        const QString composed = d.composedModel();
        QString help = u"可從上方清單選擇，或直接輸入 "_s + vendorOf(d.provider) + u" 的模型 ID（例如 "_s
                       + (d.provider == AiProvider::gemini ? u"gemini-2.5-flash"_s : u"gpt-4.1-mini"_s) + u"）"_s;
        // The help names a listed model only when the composed id belongs to the current provider
        // and its bare id is in the loaded list.
        if (m_providers && AiProvider::of(composed) == d.provider) {
            for (const models::AiExtModel &m : m_providers->models().value(d.provider)) {
                if (m.id == AiProvider::idOf(composed))
                    help = u"已選擇「"_s + m.label + u"」"_s;
            }
        }
        m_modelHelp->setText(help);
        // Example: with provider openai, typing gpt-4.1-mini shows "openai:" before the text.
        // Typing openai:gpt-4.1-mini hides it so the prefix is not shown twice.
        const bool prefixed = trimmed.startsWith("openai:"_L1) || trimmed.startsWith("gemini:"_L1);
        m_modelPrefix->setText(d.provider + u":"_s);
        m_modelPrefix->setVisible(!prefixed);
        m_privacy->setMessage(d.provider == AiProvider::gemini
                                  ? u"使用外部模型時，顧客訊息與知識庫內容會傳送給 Google 處理。Gemini 免費方案的資料可能被用於改善 Google 的模型；付費方案不會。"_s
                                  : u"使用外部模型時，顧客訊息與知識庫內容會傳送給 OpenAI 處理。"_s);
    }
}

} // namespace widgets
