/*
 * Builds and redraws the card that shows the order in which AI models are tried: the main model as
 * place 1, then the chain entries, then a fixed hand-over to a human agent. Every edit goes
 * through editChain, which turns the shown default order into a custom one on the first change and
 * then calls refresh. refreshChainCard and rebuildChain redraw the card only when chainDrawnKey
 * differs from the last drawn key. Picking a model goes through openModelMenu, whose last entry
 * opens askModelId. chainHint derives each row's status line from the draft, the provider keys and
 * the latest usage.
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

// Creates the card shell once and keeps m_chainColumn (the body column) and m_chainTrailing (the
// head's trailing area). rebuildChain empties and refills both, so this must run before any
// rebuild.
QWidget *AiSettingsForm::buildChainCard()
{
    auto *body = new QWidget;
    m_chainColumn = new QVBoxLayout(body);
    m_chainColumn->setContentsMargins(0, 0, 0, 0);
    m_chainColumn->setSpacing(theme::space::sm);
    auto *title = text(u"AI 使用順序"_s, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text(u"前一個無法使用（額度用完、沒有 API key、逾時或錯誤）時，依序改用下一個模型"_s);
    auto *trailing = new QWidget;
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    // Kept so that addChainHead can swap the default pill for the restore button without
    // rebuilding the head.
    m_chainTrailing = trailing;
    m_chainCard = card(column({cardHead(Icon::layers, title, trailing, sub), body}, theme::space::lg));
    m_chainCard->setObjectName(u"aiChainCard"_s);
    return m_chainCard;
}

// Ignored while saving. The callback changes the draft's chain in place, and refresh then redraws
// the card through refreshChainCard.
void AiSettingsForm::editChain(const std::function<void(QStringList &)> &change)
{
    if (saving())
        return;
    // While the default order is in use, chain is empty and the rows show the computed default.
    // Copying that default first makes the edit apply to the rows the user sees. For example,
    // removing row 2 removes the second shown entry, not an entry of an empty list.
    if (m_draft.chainDefault) {
        m_draft.chain = m_draft.shownChain();
        m_draft.chainDefault = false;
    }
    change(m_draft.chain);
    refresh();
}

// Moves that would leave the list are dropped. For example, index 0 with by −1 gives to = −1, so
// nothing moves. Index 2 with by +1 in a three-entry list gives to = 3, which is also dropped.
void AiSettingsForm::moveChainEntry(int index, int by)
{
    editChain([index, by](QStringList &c) {
        const int to = index + by;
        if (index >= 0 && index < c.size() && to >= 0 && to < c.size())
            c.move(index, to);
    });
}

// An index that is out of range leaves the chain unchanged.
void AiSettingsForm::removeChainEntry(int index)
{
    editChain([index](QStringList &c) {
        if (index >= 0 && index < c.size())
            c.removeAt(index);
    });
}

// Nothing here checks for duplicates or counts entries. The add button's enabled state and
// AiSettings::chainErrors report those limits.
void AiSettingsForm::addChainEntry(const QString &modelId)
{
    editChain([modelId](QStringList &c) { c.append(modelId); });
}

// Switches back to the computed order by clearing the custom list. shownChain then rebuilds the
// default from the current main model.
void AiSettingsForm::restoreDefaultOrder()
{
    if (saving())
        return;
    m_draft.chainDefault = true;
    m_draft.chain.clear();
    refresh();
}

// Opens a dialog for typing a model id by hand. The dialog deletes itself when closed. OK trims
// the text and checks it with AiSettings::chainEntryError. On an error, the dialog stays open and
// the message shows under the field until the next keystroke clears it. pick runs only after the
// dialog is accepted.
void AiSettingsForm::askModelId(const QString &initial, const std::function<void(const QString &)> &pick)
{
    auto *field = new kit::TextField;
    field->setText(initial);
    field->setPlaceholder(u"openai:gpt-4.1-mini"_s);
    field->setFontProvider([] { return monoFont(); });
    auto *error = errorText();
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(ok);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // The dialog can outlive the form, so pick is called only if the form still exists when OK is
    // pressed.
    QPointer<AiSettingsForm> self = this;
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

// Lists Workers AI models first, then an OpenAI section and a Gemini section, then an action entry
// with an empty value. Each entry's value is the full model id, and the value matching current is
// checked. Models already used in another place are flagged as taken.
void AiSettingsForm::openModelMenu(QWidget *anchor, const QString &current,
                                   const std::function<void(const QString &)> &pick)
{
    // Taken models are the main model plus every shown chain entry.
    QStringList taken{m_draft.composedModel().trimmed()};
    for (const QString &e : m_draft.shownChain())
        taken << e.trimmed();
    // The entry being edited must not block its own model. Only one copy is removed, so a model
    // that also appears in another place stays taken.
    taken.removeOne(current.trimmed());
    using Entry = AiModelMenuEntry;
    QList<Entry> entries;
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
    header(AiProvider::workersAi);
    for (const models::AiModelOption &o : models::AiModelOption::all())
        item(o.id, o.shortName.isEmpty() ? o.label : o.shortName, o.tagline, false);
    for (const QString &p : {AiProvider::openai, AiProvider::gemini}) {
        divider();
        header(p);
        // Checks run in a fixed order: a missing key shows a hint, a failed list load shows a
        // note, a list not yet loaded shows a loading note, and only then are the models listed.
        if (!m_draft.keys.value(p).configured) {
            note(u"尚未設定 API key：在上方「AI 模型」選 "_s + vendorOf(p) + u" 設定後就能選"_s);
        } else if (m_providers && m_providers->modelErrors().contains(p)) {
            note(u"無法取得模型清單，可用「輸入模型 ID」"_s);
        } else if (!m_providers || !m_providers->models().contains(p)) {
            note(u"載入中…"_s);
            // Asks for the list only when none is loading yet, so repeated menu openings do not
            // start duplicate loads. The menu is not updated when the list arrives; it must be
            // reopened.
            if (m_providers && !m_providers->modelsLoading().contains(p))
                m_providers->loadModels(p);
        } else {
            for (const models::AiExtModel &m : m_providers->models().value(p)) {
                const QString id = m.id.trimmed();
                // Ids that already carry an "openai:" or "gemini:" prefix are kept as they are.
                // Any other id gets the provider key and a colon in front, so the value matches
                // what composedModel produces for that provider.
                const QString value = id.startsWith("openai:"_L1) || id.startsWith("gemini:"_L1) ? id : p + u":"_s + id;
                item(value, m.label, id, true);
            }
        }
    }
    divider();
    Entry ask;
    ask.kind = Entry::Kind::action;
    ask.text = u"輸入模型 ID…"_s;
    entries << ask;
    QPointer<AiSettingsForm> self = this;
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

// Empty models get an empty hint. For Workers AI models, the cap is taken from the typed daily
// limit, else from the reported usage limit (rounded), else kDefaultNeurons. For example, typed
// 10000 and used 10000 gives the danger tone. External models get no hint until providers have
// loaded, then a danger hint for a missing key or a degraded token budget, otherwise success.
AiSettingsForm::ChainHint AiSettingsForm::chainHint(const QString &model) const
{
    const AiSettingsDraft &d = m_draft;
    if (model.trimmed().isEmpty())
        return {};
    const QString p = AiProvider::of(model);
    if (!AiProvider::isExternal(p)) {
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
        // A limit of 0 is never reported as reached, even though any usage would be ≥ 0.
        if (limit > 0 && used >= limit)
            return {t + u"・已達上限，會跳過"_s, StatusTone::danger};
        return {t, StatusTone::neutral};
    }
    if (!d.providersLoaded)
        return {};
    if (!d.keys.value(p).configured)
        return {u"未設定 API key（會跳過）"_s, StatusTone::danger};
    if (m_usage && m_usage->external && m_usage->external->degraded)
        return {u"已設定 API key・今日已達 token 上限，會跳過"_s, StatusTone::danger};
    return {u"已設定 API key"_s, StatusTone::success};
}

// A neutral hint is a plain faint label. Danger and success hints turn bold and gain a matching
// icon. The icon is pinned to the top so it stays beside the first line when the text wraps.
QWidget *AiSettingsForm::hintView(const ChainHint &hint)
{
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

// Usage changes only the hint texts. Those are part of chainDrawnKey, so the refresh redraws the
// card when a hint changes.
void AiSettingsForm::setUsage(const std::optional<models::AiUsage> &usage)
{
    m_usage = usage;
    refresh();
}

namespace {

QString chainLabel(const QString &model)
{
    // Blank entries read as "no model chosen yet" instead of an empty label.
    return model.trimmed().isEmpty() ? u"尚未選擇模型"_s : AiProvider::chainLabel(model);
}

QWidget *chainTitle(const QString &model)
{
    // The icon colour is given as a function, so it is read from the theme's "ai" group colour
    // rather than fixed at creation.
    auto *icon = new kit::IconView(providerIcon(AiProvider::of(model)), theme::size::iconSmall,
                                   [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; });
    auto *name = new kit::ElidedText(chainLabel(model), TextStyle::titleSmall, Role::onSurface);
    return row({icon, name}, theme::space::xs, 1);
}

// The small arrow between two places of the order.
QWidget *chainArrow()
{
    auto *icon = new kit::IconView(Icon::expandMore, theme::size::iconSmall, theme::colorOf(Role::textFaint));
    auto *line = row({icon, new QWidget}, 0, 1);
    // The left margin is half the gap between the badge and icon sizes plus the md spacing, which
    // lines the arrow up under the row badges.
    line->layout()->setContentsMargins((Badge::kSize - theme::size::iconSmall) / 2 + theme::space::md, 0, 0, 0);
    return line;
}

void clearLayout(QLayout *layout)
{
    // Takes items from the front until the layout is empty, deleting each item's widget and the
    // item itself. This is how the previous drawing is thrown away before a rebuild.
    while (QLayoutItem *it = layout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
}

} // namespace

// Everything the card shows, so it is drawn anew only when that changes.
QString AiSettingsForm::chainDrawnKey() const
{
    const AiSettingsDraft &d = m_draft;
    const QStringList shown = d.shownChain();
    QString hints;
    for (const QString &e : shown)
        hints += u"|"_s + chainHint(e).text;
    // The key joins the default flag, main model, shown entries, saving state, provider load
    // state, key names, the two key-configured flags and every hint text. A change to any of
    // these, such as a usage update that changes a hint, triggers a redraw; nothing else does.
    return QString::number(d.chainDefault) + d.composedModel() + u"|"_s + shown.join(u'|')
           + QString::number(saving()) + QString::number(d.providersLoaded) + QStringList(d.keys.keys()).join(u',')
           + QString::number(d.keys.value(AiProvider::openai).configured)
           + QString::number(d.keys.value(AiProvider::gemini).configured) + u"|"_s
           + chainHint(d.composedModel()).text + hints;
}

void AiSettingsForm::rebuildChain()
{
    const QString drawn = chainDrawnKey();
    // An unchanged key skips the rebuild. This keeps widgets, and any open picker anchored to
    // them, alive across refreshes that change nothing on this card.
    if (drawn == m_chainDrawn)
        return;
    m_chainDrawn = drawn;
    clearLayout(m_chainColumn);
    clearLayout(m_chainTrailing->layout());
    addChainHead();
    addMainChainRow();
    const QStringList shown = m_draft.shownChain();
    // errs can be shorter than shown; missing places count as having no error.
    const auto errs = m_draft.chainErrs();
    for (int i = 0; i < shown.size(); ++i) {
        m_chainColumn->addWidget(chainArrow());
        // Each entry row is preceded by an arrow, so arrows fall only between places.
        addChainEntryRow(i, shown, i < errs.size() ? errs[i] : std::nullopt);
    }
    addChainEnd(int(shown.size()));
}

// The default order's pill and note, or the way back to it.
void AiSettingsForm::addChainHead()
{
    // The default order shows a "default" pill and explains how it is built. A custom order
    // instead gets a restore button, which is disabled while saving.
    if (m_draft.chainDefault) {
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
}

// The main model heads the order; it is changed in the model card above.
void AiSettingsForm::addMainChainRow()
{
    const QString composed = m_draft.composedModel();
    auto *swap = new kit::Button(u"更換"_s, kit::Button::Variant::text, Icon::swap);
    // This button changes nothing. It scrolls the nearest enclosing QScrollArea to the model card,
    // where the main model is chosen. Without a scroll area it does nothing.
    connect(swap, &QAbstractButton::clicked, this, [this] {
        for (QWidget *w = m_modelCard->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(m_modelCard, 0, 0);
                break;
            }
        }
    });
    auto *mainHintText = hintView(chainHint(composed));
    auto *mainTitle = chainTitle(composed);
    auto *mainHead = row({mainTitle, new kit::StatusPill(u"主要模型"_s, StatusTone::brand), new QWidget}, theme::space::sm, 2);
    auto *mainRow = row({new Badge(1, true), column({mainHead, mainHintText}, theme::space::xxs), swap},
                        theme::space::md, 1);
    // The first layout item is the badge; pinning it to the top keeps it beside the title when
    // hints wrap.
    static_cast<QHBoxLayout *>(mainRow->layout())->setAlignment(mainRow->layout()->itemAt(0)->widget(), Qt::AlignTop);
    m_chainColumn->addWidget(new RowFrame(mainRow, false));
}

void AiSettingsForm::addChainEntryRow(int i, const QStringList &shown, const std::optional<QString> &err)
{
    // i is captured by value in every handler below. Each rebuild makes new handlers that carry
    // the new positions.
    const QString e = shown[i];
    auto *picker = new kit::Button(chainLabel(e), kit::Button::Variant::outlined, providerIcon(AiProvider::of(e)));
    picker->setObjectName(u"aiChainPicker"_s);
    picker->setTrailingIcon(Icon::expandMore);
    picker->setEnabled(!saving());
    connect(picker, &QAbstractButton::clicked, this, [this, picker, e, i] {
        // The chosen model replaces slot i only if that slot still exists, since the chain may
        // have shrunk before the pick arrives.
        openModelMenu(picker, e, [this, i](const QString &v) { editChain([i, v](QStringList &c) {
                                                                   if (i < c.size())
                                                                       c[i] = v;
                                                               }); });
    });
    auto *below = hintView(err ? ChainHint{*err, StatusTone::danger} : chainHint(e));
    auto *up = new kit::IconButton(Icon::expandLess, u"往上移"_s);
    // The first entry cannot move up and the last cannot move down. Both buttons are also disabled
    // while saving.
    up->setEnabled(!saving() && i > 0);
    connect(up, &QAbstractButton::clicked, this, [this, i] { moveChainEntry(i, -1); });
    auto *down = new kit::IconButton(Icon::expandMore, u"往下移"_s);
    down->setEnabled(!saving() && i < shown.size() - 1);
    connect(down, &QAbstractButton::clicked, this, [this, i] { moveChainEntry(i, 1); });
    auto *remove = new kit::IconButton(Icon::trash, u"刪除這個順位"_s);
    remove->setEnabled(!saving());
    connect(remove, &QAbstractButton::clicked, this, [this, i] { removeChainEntry(i); });
    // Badge numbers start at 2 because the main model is place 1.
    auto *badge = new Badge(i + 2, false);
    auto *pickerLine = row({picker, new QWidget}, 0, 1);
    auto *line = row({badge, column({pickerLine, below}, theme::space::xxs), up, down, remove}, theme::space::sm, 1);
    static_cast<QHBoxLayout *>(line->layout())->setAlignment(badge, Qt::AlignTop);
    // Rows with a validation error are drawn with the error frame flag set.
    m_chainColumn->addWidget(new RowFrame(line, err.has_value()));
}

// The add button, the fixed hand-over at the end and a tip.
void AiSettingsForm::addChainEnd(int count)
{
    if (count == 0)
        m_chainColumn->addWidget(text(u"沒有備援模型：主要模型無法使用時直接轉真人客服。"_s, TextStyle::bodySmall));
    // room allows at most 3 entries, 4 places counting the main model. The label names the next
    // place, e.g. count 1 gives "新增第 3 順位". At 3 entries the button is disabled and says 4 places
    // are reached.
    const bool room = count < 3;
    auto *add = new kit::Button(room ? u"新增第 "_s + QString::number(count + 2) + u" 順位"_s : u"已達 4 個順位"_s,
                                kit::Button::Variant::outlined, Icon::add);
    add->setObjectName(u"aiChainAdd"_s);
    add->setEnabled(!saving() && room);
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        // An empty current means nothing in the menu is checked and no taken flag is lifted.
        openModelMenu(add, {}, [this](const QString &v) { addChainEntry(v); });
    });
    m_chainColumn->addWidget(row({add, new QWidget}, theme::space::sm, 1));
    auto *lock = new kit::IconView(Icon::lock, theme::size::iconSmall, theme::colorOf(Role::textFaint));
    lock->setToolTip(u"固定，不需設定"_s);
    // The hand-over row is always last and has no controls; its lock icon's tooltip says it needs
    // no setup.
    m_chainColumn->addWidget(chainArrow());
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

void AiSettingsForm::refreshChainCard()
{
    const AiSettingsDraft &d = m_draft;
    // When the worker lacks chain support the card is hidden and not rebuilt, so chainDrawnKey is
    // not computed while hidden.
    const bool chains = d.chainSupported();
    m_chainCard->setVisible(chains);
    if (chains)
        rebuildChain();
}

} // namespace widgets
