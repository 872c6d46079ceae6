/*
 * Builds and updates the card for the external models: what happens when one fails, a daily token
 * cap with quick-pick chips, and two optional unit prices. Each build method creates widgets that
 * write into m_draft, either through the editor form's bindings or through click handlers, and
 * refreshExtCard reads the draft back to set checked states, help text and enabled state.
 * arrangeExt moves the three blocks between a top row and a lower section. The choice depends on
 * whether the Worker keeps a model order and on the card's width, and the last arrangement is
 * remembered so that repeated resizes do nothing. The form's refreshed signal drives the card's
 * title and the rearranging.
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

// What a failed external model falls back to, where no order is kept.
QWidget *AiSettingsForm::buildFallbackBlock()
{
    QList<QWidget *> parts;
    // Each stored fallback value is paired with its label. The value is also kept in the "value"
    // property so that refreshExtCard can compare it with d.fallback and check the matching
    // choice.
    for (const auto &[value, label] :
         {std::pair{u"workers_ai"_s, u"改用 Cloudflare 模型"_s}, std::pair{u"handoff"_s, u"轉真人客服"_s}}) {
        auto *c = new Choice(label);
        c->setProperty("value", value);
        // The choice writes the draft directly rather than through a field binding, so it calls
        // refresh() itself to update the checked state and the unsaved bar.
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
    // Below kSelectorAcross the two choices stack; from that width on they stand in one row with
    // equal stretch.
    new WidthWatch(selector, [selectorLine](int w) { setDirection(selectorLine, w >= kSelectorAcross); });
    return column({text(u"外部 AI 失敗時"_s, TextStyle::titleSmall, Role::onSurface), selector, m_fallbackText});
}

// The external models' daily token cap and its quick picks.
QWidget *AiSettingsForm::buildExtLimitBlock()
{
    m_extLimit = numberField(u"300000"_s, kExtDigits, u"tokens"_s);
    m_extLimit->setObjectName(u"aiExtLimit"_s);
    m_extLimitHelp = text({}, TextStyle::bodySmall);
    m_extLimitErr = errorText();
    // The binding is kept so that the chips can set the field later. Typing copies the text into
    // m_draft.extLimit, and the check shows extLimitErr() in m_extLimitErr beside the field.
    m_boundExtLimit = &m_form->add(kit::fieldOf(m_extLimit))
                           .onEdited([this](const QString &t) { m_draft.extLimit = t; })
                           .check([this](const QString &) { return m_draft.extLimitErr(); },
                                  kit::errorPlace(m_extLimitErr, m_extLimit));
    QList<QWidget *> chips;
    // The quick picks are 100000, 300000, 1000000 and 0. A value of 0 gets the no-limit label
    // instead of a formatted number, and 300000 gets the default suffix added after its formatted
    // number.
    for (const qint64 v : {qint64(100000), qint64(300000), qint64(1000000), qint64(0)}) {
        QString label = v == 0 ? u"不限制"_s : kit::fmtInt(double(v));
        if (v == 300000)
            label += u"（預設）"_s;
        auto *c = new Choice(label);
        c->setProperty("value", v);
        // The chip writes its number into the field through its binding, not into the draft
        // itself, so the field and the draft show the same value.
        connect(c, &QAbstractButton::clicked, this, [this, v] { m_boundExtLimit->set(QString::number(v)); });
        m_extChips << c;
        chips << c;
    }
    // An empty widget closes the row, and the index passed below, chips.size() - 1, points at that
    // widget.
    chips << new QWidget;
    return column({text(u"每日 token 上限"_s, TextStyle::titleSmall, Role::onSurface),
                   text(u"每日上限（輸入＋輸出）"_s, TextStyle::labelMedium), m_extLimit, m_extLimitHelp, m_extLimitErr,
                   row(chips, theme::space::sm, int(chips.size()) - 1)});
}

QWidget *AiSettingsForm::buildPriceBlock()
{
    // Both price fields are made by this factory. It fills the member pointers through
    // out-parameters and returns the binding. Edits go straight into the given draft string, and
    // the check uses the static priceErr, which needs only the text.
    const auto priceField = [this](kit::TextField **field, kit::Text **err, QString *target, const QString &name) {
        *field = numberField(u"0"_s, kPriceDigits, u"／100 萬 tokens"_s, true);
        (*field)->addLeadingWidget(text(u"US$"_s, TextStyle::bodyMedium, Role::onSurfaceVariant, false));
        (*field)->setObjectName(name);
        *err = errorText();
        return &m_form->add(kit::fieldOf(*field))
                    .onEdited([target](const QString &t) { *target = t; })
                    .check(&AiSettingsDraft::priceErr, kit::errorPlace(*err, *field));
    };
    // The targets point into m_draft, a member of the form, so they stay valid as long as the
    // bindings do.
    m_boundPriceIn = priceField(&m_priceIn, &m_priceInErr, &m_draft.priceIn, u"aiPriceIn"_s);
    m_boundPriceOut = priceField(&m_priceOut, &m_priceOutErr, &m_draft.priceOut, u"aiPriceOut"_s);
    m_priceNote = text({}, TextStyle::bodySmall);
    auto *prices = new QWidget;
    auto *priceLine = new QBoxLayout(QBoxLayout::LeftToRight, prices);
    priceLine->setContentsMargins(0, 0, 0, 0);
    priceLine->setSpacing(theme::space::md);
    priceLine->addWidget(column({text(u"輸入單價"_s, TextStyle::labelMedium), m_priceIn, m_priceInErr}), 1);
    priceLine->addWidget(column({text(u"輸出單價"_s, TextStyle::labelMedium), m_priceOut, m_priceOutErr}), 1);
    new WidthWatch(prices, [priceLine](int w) { setDirection(priceLine, w >= kKeyAcross); });
    return column({text(u"費用估算單價（選填）"_s, TextStyle::titleSmall, Role::onSurface), prices, m_priceNote});
}

QWidget *AiSettingsForm::buildExtCard()
{
    // The three blocks are built here but are not put in any layout; arrangeExt places them once
    // the card exists.
    m_fallbackBlock = buildFallbackBlock();
    m_limitBlock = buildExtLimitBlock();
    m_priceBlock = buildPriceBlock();
    auto *title = text({}, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text({});
    // This runs on every refresh, with the title as its context object. When the Worker keeps a
    // model order, the fallback block is hidden and the texts speak of limits and costs. Without
    // an order, they speak of fallback and limits.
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
    m_extCard = card(column({cardHead(Icon::lock, title, nullptr, sub), m_extTop, m_extDivider, m_extBelow},
                            theme::space::lg));
    // Every width change calls arrangeExt, which returns early unless the order support or the
    // side-by-side state has changed.
    new WidthWatch(m_extCard, [this](int) { arrangeExt(); });
    return m_extCard;
}

void AiSettingsForm::arrangeExt()
{
    // With the order: limit and prices (4 to 5); without: fallback and limit
    // (5 to 4), then the prices under a divider. Side by side from 760.
    const bool chains = m_draft.chainSupported();
    const bool across = m_extCard->width() >= kExtAcross;
    // The two flags are joined into a short key. For example, "10" means order supported and card
    // too narrow; only a different key rebuilds the layouts.
    const QString key = QString::number(chains) + QString::number(across);
    if (key == m_extArranged)
        return;
    m_extArranged = key;
    // Each block is taken out of both layouts before it is placed again, so that no block ends up
    // in two layouts. Removing a widget that a layout does not hold has no effect.
    for (QWidget *w : {m_fallbackBlock, m_limitBlock, m_priceBlock}) {
        m_extTopLine->removeWidget(w);
        m_extBelow->layout()->removeWidget(w);
    }
    setDirection(m_extTopLine, across);
    // Blocks side by side are aligned to the top so that blocks of different heights line up. When
    // they are stacked, the default alignment is kept.
    const Qt::Alignment top = across ? Qt::AlignTop : Qt::Alignment();
    if (chains) {
        m_extTopLine->addWidget(m_limitBlock, 4, top);
        m_extTopLine->addWidget(m_priceBlock, 5, top);
        // The fallback block stays in the top line with stretch 0 so it keeps a parent. It is
        // hidden by the refreshed handler while the order is supported.
        m_extTopLine->addWidget(m_fallbackBlock, 0);
    } else {
        m_extTopLine->addWidget(m_fallbackBlock, 5, top);
        m_extTopLine->addWidget(m_limitBlock, 4, top);
        m_extBelow->layout()->addWidget(m_priceBlock);
    }
    m_extDivider->setVisible(!chains);
    m_extBelow->setVisible(!chains);
}

bool AiSettingsForm::extBlocksBeside() const
{
    // Reports the direction that arrangeExt last set on the top line.
    return m_extTopLine->direction() == QBoxLayout::LeftToRight;
}

void AiSettingsForm::refreshExtCard()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    const bool chains = d.chainSupported();
    // With a model order, the card shows whenever extInUse() is true. Without one, it shows only
    // while the main model is external.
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
    // Comparing the optional with 0 is true only for a parsed 0. Empty or invalid text gives
    // nullopt, which compares false and keeps the normal reset hint.
    m_extLimitHelp->setText(extV == 0 ? u"不限制：請務必在 "_s + vendors + u" 後台設定花費上限"_s
                                      : u"台灣時間 00:00 重置；0＝不限制"_s);
    m_extLimitHelp->setColor(extV == 0 ? theme::ColorFn([] { return theme::AppTheme::tokens().warning; })
                                       : theme::colorOf(Role::onSurfaceVariant));
    for (QAbstractButton *c : m_extChips) {
        // A chip is checked only when the parsed cap equals its value. For example, "300000"
        // checks the default chip and an invalid entry checks none.
        c->setChecked(extV && *extV == c->property("value").toLongLong());
        c->setEnabled(!saving());
    }
    m_extLimit->setEnabled(!saving());
    m_priceIn->setEnabled(!saving());
    m_priceOut->setEnabled(!saving());
    m_priceNote->setText(u"填入 "_s + vendors + u" 公布的模型單價，用量卡會估算今天的費用（兩個都留空就不估算）。這只是估算，實際費用以 "_s
                         + vendors + u" 後台為準；建議在 "_s + vendors + u" 後台設定每月花費上限。"_s);
}

} // namespace widgets
