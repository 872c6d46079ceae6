/*
 * Builds the knowledge-base tab's side cards (capacity meter, today's AI quota, an upload box and
 * writing tips) and works out the meter's figures. Each build function creates its widgets and
 * keeps their handles in m_meter or m_quota. refreshMeter and refreshQuota later fill those
 * handles from the knowledge store, the AI settings store and the workspace's cloud state, so the
 * build calls have to run before any refresh. Controls that change the store go into m_lockables,
 * which are disabled while the tab is busy. DashedBox draws the upload card's dashed outline in
 * the theme's strong border colour.
 */
#include "features/knowledge/ai_kb_tab.h"

#include "features/knowledge/kb_tab_parts.h"

#include "features/ai/data/ai_stores.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"
#include "widgets/common/menu.h"
#include "features/knowledge/kb_doc_editor.h"
#include "features/knowledge/kb_example.h"
#include "features/knowledge/kb_list_model.h"
#include "features/knowledge/kb_upload.h"

#include <QGridLayout>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedWidget>

#include <cmath>

using namespace Qt::StringLiterals;
using models::KbDoc;

namespace widgets {

using namespace kbparts;

namespace {

// Per-answer character limit that contextChars uses while the AI settings have not loaded yet.
constexpr qint64 kDefaultContext = 6000;
// Side length of the square ring meter in pixels; it is both passed to the meter and used for its
// fixed size.
constexpr int kRing = 84;
constexpr double kRingStroke = 8;

// The upload card's dashed outline; repaints only when its colour changes.
class DashedBox : public QWidget
{
public:
    // The colour is compared with the one already kept, so a theme change that leaves the border
    // colour alone causes no repaint.
    DashedBox()
    {
        theme::whenThemeChanges(this, [this] {
            const QColor c = theme::AppTheme::tokens().borderStrong;
            if (c != m_color) {
                m_color = c;
                update();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 1.5, Qt::DashLine);
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel on each side so the 1.5-pixel dashed pen is not clipped at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::radius::card, theme::radius::card);
    }

private:
    QColor m_color;
};

} // namespace

// Creates the capacity card's widgets and keeps their handles in m_meter. The labels, the ring's
// percent and the choice of callout stay empty until refreshMeter fills them.
QWidget *AiKbTab::buildMeterCard()
{
    auto *body = column(nullptr, theme::space::md);
    auto *head = new QHBoxLayout;
    head->addWidget(text(u"知識庫容量"_s, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
    auto *tune = new kit::IconButton(kit::Icon::tune, u"調整每次回答的上限"_s);
    // The tune button calls m_openSettings only when the tab was given one; with no callback a
    // click does nothing.
    connect(tune, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    head->addWidget(tune);
    // body comes from column, whose layout is a QVBoxLayout, so this cast holds.
    static_cast<QVBoxLayout *>(body->layout())->addLayout(head);

    auto *center = column(nullptr, 0);
    m_meter->percent = text({}, theme::TextStyle::titleMedium, theme::Role::onSurface);
    m_meter->percent->setAlignment(Qt::AlignCenter);
    auto *used = text(u"已使用"_s, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
    used->setAlignment(Qt::AlignCenter);
    // The stretches above and below keep the percent and its caption in the vertical middle of the
    // column.
    static_cast<QVBoxLayout *>(center->layout())->addStretch();
    center->layout()->addWidget(m_meter->percent);
    center->layout()->addWidget(used);
    static_cast<QVBoxLayout *>(center->layout())->addStretch();
    m_meter->ring = new kit::RingMeter(0, kRing, kRingStroke, std::nullopt, std::nullopt, center);
    m_meter->ring->setFixedSize(kRing, kRing);

    auto *row = new QHBoxLayout;
    row->setSpacing(theme::space::lg);
    row->addWidget(m_meter->ring);
    auto *figures = column(nullptr, theme::space::sm);
    // Adds one label-and-value row to figures and returns the right-aligned value text, so the
    // caller can keep it and refreshMeter can set it later.
    const auto figure = [&](const QString &label) {
        auto *line = new QHBoxLayout;
        line->addWidget(text(label, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant), 1);
        auto *value = text({}, theme::TextStyle::labelLarge, theme::Role::onSurface);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        static_cast<QVBoxLayout *>(figures->layout())->addLayout(line);
        return value;
    };
    m_meter->docs = figure(u"啟用文件"_s);
    m_meter->chars = figure(u"啟用字數"_s);
    m_meter->limit = figure(u"每次上限"_s);
    row->addWidget(figures, 1);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(row);

    // Both callouts are built here, and refreshMeter shows exactly one of them: within when the
    // total is at or under the limit, over when it is above. The over message is empty until
    // refreshMeter writes it.
    m_meter->within = new kit::Callout(u"全部內容都會提供給 AI 參考。內容越多，每次回答用掉的 Neurons 也越多。"_s,
                                       kit::StatusTone::neutral, kit::Icon::check);
    m_meter->over = new kit::Callout({}, kit::StatusTone::warning, kit::Icon::kbFilterOff);
    body->layout()->addWidget(m_meter->within);
    body->layout()->addWidget(m_meter->over);
    return new kit::AppCard(body, theme::insets(theme::space::lg));
}

// Builds the quota card. trailingHost is an empty slot at the end of the head row, and
// refreshQuota replaces the widget in it on each call. A click anywhere on the card opens settings
// when a callback exists.
QWidget *AiKbTab::buildQuotaCard()
{
    auto *body = column(nullptr, theme::space::sm);
    auto *head = new QHBoxLayout;
    head->addWidget(text(u"今日 AI 額度"_s, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
    m_quota->trailingHost = new QWidget;
    auto *trailingRow = new QHBoxLayout(m_quota->trailingHost);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_quota->trailingHost);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(head);
    m_quota->amount = text({}, theme::TextStyle::titleMedium, theme::Role::onSurface);
    body->layout()->addWidget(m_quota->amount);
    m_quota->bar = new kit::MeterBar(0, 8, 80);
    body->layout()->addWidget(m_quota->bar);
    m_quota->used = text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    body->layout()->addWidget(m_quota->used);
    return new kit::AppCard(body, theme::insets(theme::space::lg), [this] {
        if (m_openSettings)
            m_openSettings();
    });
}

// Builds the upload card from a DashedBox. Both the button and the card start the file picker. The
// card's click also checks m_busy itself before it calls upload.
QWidget *AiKbTab::buildUploadCard()
{
    auto *box = new DashedBox;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(theme::insets(theme::space::xl));
    col->setSpacing(theme::space::sm);
    col->addWidget(new kit::IconChip(kit::Icon::cloudUpload, theme::size::control + theme::space::sm, u"ai"_s), 0,
                   Qt::AlignHCenter);
    auto *title = text(u"上傳 PDF、Word 文件"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto *lines = text(u"自動轉成文字加入知識庫\nPDF・DOCX・ODT・TXT・MD・CSV・HTML，每個 10 MB 內"_s,
                       theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, true);
    lines->setAlignment(Qt::AlignCenter);
    col->addWidget(lines);
    auto *button = new kit::Button(u"選擇檔案…"_s, kit::Button::Variant::outlined);
    connect(button, &QAbstractButton::clicked, this, &AiKbTab::upload);
    col->addWidget(button, 0, Qt::AlignHCenter);
    // refresh disables every widget in m_lockables while m_busy is set.
    m_lockables << button;
    auto *card = new kit::AppCard(box, {}, [this] {
        if (!m_busy)
            upload();
    });
    m_lockables << card;
    return card;
}

// Builds the tips card: three fixed tips, an example button that is locked while busy, and a
// tester button that is never locked and opens the tester only when a callback was given.
QWidget *AiKbTab::buildTipsCard()
{
    auto *body = column(nullptr, theme::space::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(new kit::IconView(kit::Icon::kbBulb, theme::size::iconMedium,
                                      [] { return theme::AppTheme::tokens().warning; }));
    head->addWidget(text(u"怎麼寫比較好"_s, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(head);
    for (const QString &tip : {u"一個主題一段，用【小標題】分段"_s, u"寫具體數字：價格、時間、地址"_s,
                               u"把顧客常問的問題直接寫成問答"_s}) {
        auto *line = new QHBoxLayout;
        line->setSpacing(theme::space::sm);
        line->addWidget(new kit::IconView(kit::Icon::check, theme::size::iconSmall,
                                          [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; }));
        line->addWidget(text(tip, theme::TextStyle::bodySmall, theme::Role::onSurface, true), 1);
        static_cast<QVBoxLayout *>(body->layout())->addLayout(line);
    }
    auto *buttons = new QHBoxLayout;
    auto *example = new kit::Button(u"載入範例"_s, kit::Button::Variant::text, kit::Icon::book);
    auto *tester = new kit::Button(u"試問 AI"_s, kit::Button::Variant::text, kit::Icon::chat);
    connect(example, &QAbstractButton::clicked, this, &AiKbTab::loadExample);
    connect(tester, &QAbstractButton::clicked, this, [this] {
        if (m_openTester)
            m_openTester();
    });
    m_lockables << example;
    buttons->addWidget(example);
    buttons->addWidget(tester);
    buttons->addStretch();
    static_cast<QVBoxLayout *>(body->layout())->addLayout(buttons);
    return new kit::AppCard(body, theme::insets(theme::space::lg));
}

// Returns the limit from the loaded settings; until they arrive it falls back to 6000.
qint64 AiKbTab::contextChars() const
{
    return m_settings && m_settings->settings() ? m_settings->settings()->kbContextChars : kDefaultContext;
}

// Over only when the total is strictly above the limit, so a total equal to the limit counts as
// within. Returns false when there is no store.
bool AiKbTab::overLimit() const
{
    return m_kb && m_kb->totalChars() > contextChars();
}

// The text is clamped to 999% while the ring itself stops at 100%. Example: limit 6000 and total
// 9000 give 150, shown as "150%"; a total of 100000 gives 1666.7, clamped to "999%". A limit of 0
// or below gives "0%".
QString AiKbTab::meterPercentText() const
{
    const double l = double(contextChars());
    const double t = m_kb ? double(m_kb->totalChars()) : 0;
    const double u = l > 0 ? t / l * 100 : 0;
    return QString::number(std::lround(std::clamp(u, 0.0, 999.0))) + u"%"_s;
}

// Returns the message of whichever callout applies. The over message is the one refreshMeter built
// most recently.
QString AiKbTab::meterNote() const
{
    if (!overLimit())
        return m_meter->within->message();
    return m_meter->over->message();
}

// Non-empty only while the list stack is showing the empty-state page.
QString AiKbTab::emptyTitle() const
{
    return m_listStack && m_listStack->currentWidget() == m_emptyHost ? m_emptyTitle : QString();
}

// Returns early without a store. Otherwise it recomputes every meter figure from the store's total
// and the limit, and picks which callout shows.
void AiKbTab::refreshMeter()
{
    if (!m_kb)
        return;
    const double l = double(contextChars());
    const double t = double(m_kb->totalChars());
    const bool over = t > l;
    const double u = l > 0 ? t / l * 100 : 0;
    // share is how much of the content fits in the limit. Example: limit 6000 and total 9000 give
    // 66.7, shown as "約 67%". A total of 1,000,000 gives 0.6, which rounds to "約 1%". A total of
    // 2,000,000 gives 0.3, which rounds to 0 and is shown as "不到 1%". With no content, share is
    // 100.
    const double share = t <= 0 ? 100 : std::clamp(l / t * 100, 0.0, 100.0);
    m_meter->ring->setPercent(std::clamp(u, 0.0, 100.0));
    // The colour is passed as a function, so it is read from the current theme each time it is
    // used. It is the warning colour when over the limit and the "ai" group colour otherwise.
    const theme::ColorFn color = [over] {
        return over ? theme::AppTheme::tokens().warning : theme::AppTheme::tokens().groupColor(u"ai"_s).color;
    };
    m_meter->ring->setColor(color);
    m_meter->percent->setText(meterPercentText());
    m_meter->percent->setColor(color);
    // Shows active documents over all documents, for example "3／5 份".
    m_meter->docs->setText(QString::number(m_kb->activeCount()) + u"／"_s + QString::number(m_kb->docs().size())
                           + u" 份"_s);
    m_meter->chars->setText(kit::fmtInt(t) + u" 字"_s);
    m_meter->limit->setText(kit::fmtInt(l) + u" 字"_s);
    // A share that rounds to nothing is still some of it.
    const QString part = std::lround(share) < 1 ? u"不到 1%"_s : u"約 "_s + QString::number(std::lround(share)) + u"%"_s;
    m_meter->over->setMessage(u"超過上限：AI 每次會挑出最相關的段落（"_s + part
                              + u" 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s);
    m_meter->within->setVisible(!over);
    m_meter->over->setVisible(over);
}

// Hides the whole card when there is no workspace, no cloud state, or no AI quota in it.
void AiKbTab::refreshQuota()
{
    const auto &cloud = m_workspace ? m_workspace->cloud() : std::nullopt;
    const std::optional<models::AiQuota> quota = cloud ? cloud->ai : std::nullopt;
    m_quotaCard->setVisible(quota.has_value());
    if (!quota)
        return;
    m_quota->amount->setText(fmtNeurons(quota->used) + u" / "_s + kit::fmtInt(quota->limit) + u" Neurons"_s);
    m_quota->bar->setPercent(quota->percent);
    m_quota->used->setText(u"已用 "_s + fmtPercent(quota->percent) + u"%・每天台灣時間 08:00 重置"_s);
    // Deletes the previous trailing widget before making a new one. On the first call the pointer
    // is still null and the delete does nothing.
    delete m_quota->trailing;
    // A degraded quota wins over enabled: it shows a danger pill. An enabled quota shows a
    // chevron, and a disabled one shows a neutral "AI 已關閉" pill.
    if (quota->degraded)
        m_quota->trailing = new kit::StatusPill(u"已暫停"_s, kit::StatusTone::danger);
    else if (quota->enabled)
        m_quota->trailing = new kit::IconView(kit::Icon::chevronRight, theme::size::iconMedium,
                                              [] { return theme::AppTheme::scheme().onSurfaceVariant; });
    else
        m_quota->trailing = new kit::StatusPill(u"AI 已關閉"_s, kit::StatusTone::neutral);
    m_quota->trailingHost->layout()->addWidget(m_quota->trailing);
}

} // namespace widgets
