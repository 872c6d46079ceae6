/*
 * Builds and refreshes the quota and knowledge-base cards of the AI settings form, plus a card
 * that explains the quota. Each build function creates widgets and binds the inputs through
 * m_form, and their edits write to m_draft. The matching refresh function reads m_draft back into
 * labels, chip states, slider ranges and enabled flags. buildExplainer lays its points out in one
 * or two grid columns chosen by a WidthWatch on the card width. explainerColumns reports which
 * layout is currently in place.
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

QWidget *AiSettingsForm::buildQuotaCard()
{
    m_quotaTitle = text({}, TextStyle::titleMedium, Role::onSurface, false);
    auto *sub = text({}, TextStyle::bodySmall);
    m_limit = numberField(u"10000"_s, kLimitDigits, u"Neurons"_s);
    m_limit->setObjectName(u"aiLimitField"_s);
    m_limitHelp = text({}, TextStyle::bodySmall);
    m_limitErr = errorText();
    // Edits to the field write the raw text to m_draft.limit. The check shows m_draft.limitErr()
    // in m_limitErr beside the field.
    m_boundLimit = &m_form->add(kit::fieldOf(m_limit))
                        .onEdited([this](const QString &t) { m_draft.limit = t; })
                        .check([this](const QString &) { return m_draft.limitErr(); },
                               kit::errorPlace(m_limitErr, m_limit));
    QList<QWidget *> chips;
    for (const qint64 v : {qint64(5000), qint64(10000), qint64(20000)}) {
        auto *c = new Choice(kit::fmtInt(double(v)) + (v == 10000 ? u"（預設）"_s : QString()));
        // The chip's value is stored as a property so refreshQuotaCard can check the chip whose
        // value equals the current limit.
        c->setProperty("value", v);
        // A chip sets the value through the field binding rather than writing m_draft directly.
        connect(c, &QAbstractButton::clicked, this, [this, v] { m_boundLimit->set(QString::number(v)); });
        m_limitChips << c;
        chips << c;
    }
    // The trailing empty widget is the last child and takes the row's stretch, which keeps the
    // chips packed to the left.
    chips << new QWidget;
    m_alertValue = text({}, TextStyle::titleSmall, Role::onSurface, false);
    m_alertSlider = slider();
    m_alertSlider->setObjectName(u"aiAlertSlider"_s);
    m_alertSlider->setRange(AiSettingsDraft::kAlertMin, AiSettingsDraft::kAlertMax);
    m_alertSlider->setSingleStep(kAlertStep);
    m_alertSlider->setPageStep(kAlertStep);
    m_alertSlider->setTickInterval(kAlertStep);
    m_boundAlert = &m_form->add(kit::fieldOf(m_alertSlider)).onEdited([this](int v) {
        // Snaps the slider value to a multiple of kAlertStep (5). For example, 73 gives
        // round(14.6) = 15, which is 75, and 72 gives round(14.4) = 14, which is 70.
        m_draft.alert = int(std::lround(double(v) / kAlertStep)) * kAlertStep;
    });
    m_alertText = text({}, TextStyle::bodySmall);
    // The subtitle is updated on each refreshed signal. sub is the context object, so the
    // connection ends when sub is destroyed.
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
    // The slider range is not set here; refreshKbCard sets it each time from the current value.
    m_kbSlider->setSingleStep(AiSettingsDraft::kKbStep);
    m_kbSlider->setPageStep(AiSettingsDraft::kKbStep);
    m_boundKb = &m_form->add(kit::fieldOf(m_kbSlider)).onEdited([this](int v) {
        // Snaps the slider value to the nearest multiple of AiSettingsDraft::kKbStep, the same way
        // as the alert slider.
        m_draft.kbChars = qint64(std::lround(double(v) / AiSettingsDraft::kKbStep)) * AiSettingsDraft::kKbStep;
    });
    m_kbTotal = text({}, TextStyle::bodySmall);
    m_kbMeter = new kit::MeterBar(0, kKbMeterHeight);
    m_kbMeter->setObjectName(u"aiKbMeter"_s);
    // Reapplies the AI group colour to the meter when the theme changes.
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
        kit::setRichText(t, u"<b>"_s + point.first.toHtmlEscaped() + u"</b>　"_s + point.second.toHtmlEscaped());
        auto *dot = new Dot;
        auto *item = row({dot, t}, theme::space::sm, 1);
        static_cast<QHBoxLayout *>(item->layout())->setAlignment(dot, Qt::AlignTop);
        // Items are only parented here. The WidthWatch below places them in the grid once the card
        // has a width.
        item->setParent(grid);  // the grid places it once the card has a width
        pointWidgets << item;
    }
    auto *explainer = card(column({cardHead(Icon::kbBulb, text(u"關於 Neurons 額度"_s, TextStyle::titleMedium,
                                                                Role::onSurface)),
                                   grid},
                                  theme::space::md));
    explainer->setObjectName(u"aiExplainer"_s);
    // columns starts at 0, so the first resize always places the items, and later resizes relayout
    // only when the column count changes. For example, four points at a width of at least
    // kExtAcross fill (0,0), (0,1), (1,0) and (1,1). Narrower, they fill rows 0 to 3 of column 0.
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
        // When going back to one column, column 1's stretch is reset to 0 so it no longer takes
        // width.
        cells->setColumnStretch(1, columns == 2 ? 1 : 0);
    });
    m_explainerGrid = cells;
    return explainer;
}

int AiSettingsForm::explainerColumns() const
{
    // A QGridLayout keeps its column count after items leave column 1, so an item in cell (0,1) is
    // what confirms the two-column layout.
    return m_explainerGrid->columnCount() > 1 && m_explainerGrid->itemAtPosition(0, 1) ? 2 : 1;
}

void AiSettingsForm::refreshQuotaCard()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    m_quotaTitle->setText(external ? u"Cloudflare 額度與告警"_s : u"每日額度與告警"_s);
    // An empty or invalid limit counts as 0, so no chip is checked and the alert estimate reads 0.
    const qint64 n = d.limitValue().value_or(0);
    // Limits above the 10,000 free Neurons switch the help text to the paid warning and the
    // warning colour.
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
    // Pushes the draft's alert value into the slider through the binding.
    m_boundAlert->show(d.alert);
    m_alertSlider->setEnabled(!saving());
    m_alertText->setText(u"用到 "_s + QString::number(d.alert) + u"%（約 "_s
                         + kit::fmtInt(std::round(double(n) * d.alert / 100.0)) + u" Neurons）時在工作台提醒。"_s);
}

void AiSettingsForm::refreshKbCard()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    // The range is widened to always contain the current value. A value of 15000 raises the
    // maximum to 15000, and 1000 lowers the minimum to 1000, so setRange never clamps the draft's
    // value.
    const int kbMin = int(std::min<qint64>(kKbMinChars, d.kbChars));
    const int kbMax = int(std::max<qint64>(kKbMaxChars, d.kbChars));
    {
        const QSignalBlocker quiet(m_kbSlider);  // a narrower range moves the knob, which is no edit
        m_kbSlider->setRange(kbMin, kbMax);
    }
    m_boundKb->show(int(d.kbChars));
    m_kbSlider->setEnabled(!saving());
    m_kbValue->setText(kit::fmtInt(double(d.kbChars)) + u" 字"_s);
    // The total, the share and the meter need the loaded knowledge base, so they stay hidden until
    // m_kb exists and has loaded.
    const bool kbLoaded = m_kb && m_kb->loaded();
    m_kbTotal->setVisible(kbLoaded);
    m_kbShare->setVisible(kbLoaded);
    m_kbMeter->setVisible(kbLoaded);
    if (kbLoaded) {
        const qint64 total = m_kb->totalChars();
        // Gives the share of the knowledge base sent with each reply, clamped to 0 to 100. For
        // example, 6000 of 24000 characters shows 25%. An empty knowledge base shows 0 instead of
        // dividing by zero.
        m_kbMeter->setPercent(total > 0 ? std::clamp(double(d.kbChars) / double(total) * 100.0, 0.0, 100.0) : 0.0);
        m_kbTotal->setText(u"知識庫啟用中 "_s + kit::fmtInt(double(total)) + u" 字"_s);
        // When the limit is at or above the total, the whole knowledge base is sent and no
        // percentage is shown.
        m_kbShare->setText(d.kbChars < total ? u"每次約放入 "_s
                                                   + QString::number(std::lround(double(d.kbChars) / total * 100))
                                                   + u"%，AI 會挑出最相關的段落。"_s
                                             : u"全部內容都會放入。"_s);
    }
    // The two notes differ only in the unit of cost: tokens for an external provider, Neurons
    // otherwise.
    m_kbNote->setText(
        external
            ? u"知識庫總字數不超過上限時，全部內容都會給 AI；超過時，AI 會依顧客的問題挑出最相關的段落。調高回答比較完整、但每次用掉較多 token（費用較高）；調低比較省。"_s
            : u"知識庫總字數不超過上限時，全部內容都會給 AI；超過時，AI 會依顧客的問題挑出最相關的段落。調高回答比較完整、但每次用掉較多 Neurons；調低比較省。"_s);
}

} // namespace widgets
