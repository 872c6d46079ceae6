/*
 * Shows the AI knowledge-base tab as a stack of four pages (loading, error, start and the document
 * list), and refresh picks one from the KbStore's state. The constructor builds every page once,
 * connects store, settings and workspace signals to refresh, refreshMeter and refreshQuota, and
 * starts a load when none has run. arrange, called from resizeEvent, chooses one of three layouts
 * by width, places the list page's cards in a grid and then calls refresh. The flows (newText,
 * openDoc, upload, toggle, deleteDoc, loadExample) send requests to the store and reload it after
 * a change. m_busy locks controls during a whole-tab request, and m_switching marks documents
 * whose status change is still pending.
 */
#include "features/knowledge/ai_kb_tab.h"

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

namespace {

constexpr qint64 kDefaultContext = 6000;
// From this width the document card and a fixed-width side column sit side by side (mode 2).
constexpr int kWideFrom = 1000;
// Side column width from kSideWiderFrom up; below that, in mode 2, kSideNarrower is used instead.
constexpr int kSideWide = 320;
constexpr int kSideNarrower = 290;
constexpr int kSideWiderFrom = 1200;
// From this width up to kWideFrom, the lower side cards are placed two per row (mode 1); below it
// everything is stacked (mode 0).
constexpr int kTwoUpFrom = 700;
// Below this width the delegate and the column heads switch to compact, which drops the
// character-count and updated columns.
constexpr int kCompactBelow = 760;
// From this width the three start-page choice cards sit in one row; below it they stack.
constexpr int kStartThreeUpFrom = 860;
constexpr int kStartMaxWidth = 920;
constexpr int kSearchWide = 240;
constexpr int kSearchCompact = 180;
constexpr int kRing = 84;
constexpr double kRingStroke = 8;
// In modes 0 and 1 the list has a fixed height of between 1 and this many rows.
constexpr int kNarrowListRows = 8;
constexpr int kMinListHeight = 280;
constexpr int kBadge = 64;

// Returns a margin-free widget whose layout is a QVBoxLayout; callers in this file cast its layout
// to QVBoxLayout on that basis.
QWidget *column(QWidget *parent = nullptr, int spacing = theme::space::md)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

kit::Text *text(const QString &s, theme::TextStyle style, theme::Role role, bool wrap = false)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

// The column heads over the rows, aligned with the delegate's columns.
class Heads : public QWidget
{
public:
    // The heads are drawn directly and ask the delegate for compact mode on each paint, so arrange
    // only needs to call update after switching.
    explicit Heads(KbDocDelegate *delegate) : m_delegate(delegate) { setFixedHeight(theme::space::xxxl); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &tokens = theme::AppTheme::tokens();
        p.fillRect(rect(), tokens.fillMuted);
        p.setFont(theme::font(theme::TextStyle::labelMedium, 0, 600));
        p.setPen(tokens.textFaint);
        // Uses the delegate's own column geometry for this rect, so each head lines up with the
        // cells in the rows below.
        const auto c = KbDocDelegate::columns(rect(), m_delegate->compact());
        // "文件" spans from the icon column's left edge to the text column's right edge, covering
        // both.
        p.drawText(QRect(c.icon.left(), 0, c.text.right() - c.icon.left(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   u"文件"_s);
        if (!m_delegate->compact()) {
            p.drawText(c.chars, Qt::AlignRight | Qt::AlignVCenter, u"字數"_s);
            p.drawText(c.updated.adjusted(theme::space::lg, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"更新"_s);
        }
        p.drawText(c.toggle, Qt::AlignCenter, u"AI 參考"_s);
    }

private:
    KbDocDelegate *m_delegate;
};

// The upload card's dashed outline; repaints only when its colour changes.
class DashedBox : public QWidget
{
public:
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
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::radius::card, theme::radius::card);
    }

private:
    QColor m_color;
};

} // namespace

// Plain handles to the meter card's widgets. The struct is created in the constructor and deleted
// in the destructor; the widgets belong to their Qt parents.
class AiKbTab::MeterParts
{
public:
    kit::RingMeter *ring = nullptr;
    kit::Text *percent = nullptr;
    kit::Text *docs = nullptr;
    kit::Text *chars = nullptr;
    kit::Text *limit = nullptr;
    kit::Callout *within = nullptr;
    kit::Callout *over = nullptr;
};

// Handles to the quota card's widgets. trailing is the one widget that refreshQuota deletes and
// recreates.
class AiKbTab::QuotaParts
{
public:
    kit::Text *amount = nullptr;
    kit::MeterBar *bar = nullptr;
    kit::Text *used = nullptr;
    QWidget *trailingHost = nullptr;
    QWidget *trailing = nullptr;
};

AiKbTab::AiKbTab(core::KbStore *kb, core::AiSettingsStore *settings, const AiHeaderBuilder &header,
                 core::WorkspaceController *workspace, std::function<void()> openSettings,
                 std::function<void()> openTester, QWidget *parent)
    : QWidget(parent), m_kb(kb), m_settings(settings), m_workspace(workspace),
      m_openSettings(std::move(openSettings)), m_openTester(std::move(openTester)), m_meter(new MeterParts),
      m_quota(new QuotaParts)
{
    // The model and delegate must exist before buildListView runs, because buildDocCard wires the
    // list, the heads and the signals to them.
    m_model = new KbListModel(kb, this);
    m_delegate = new KbDocDelegate(this);

    auto *uploadButton = new kit::Button(u"上傳檔案"_s, kit::Button::Variant::outlined, kit::Icon::cloudUpload);
    auto *newButton = new kit::Button(u"新增文字"_s, kit::Button::Variant::filled, kit::Icon::editNote);
    connect(uploadButton, &QAbstractButton::clicked, this, &AiKbTab::upload);
    connect(newButton, &QAbstractButton::clicked, this, &AiKbTab::newText);
    m_headerActions = {uploadButton, newButton};
    m_lockables << uploadButton << newButton;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // With a header builder, the two action buttons go into whatever header it returns; without
    // one, they sit in a plain right-aligned row.
    if (header) {
        if (QWidget *h = header({uploadButton, newButton}, nullptr))
            root->addWidget(h);
    } else {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
        row->addStretch();
        row->addWidget(uploadButton);
        row->addWidget(newButton);
        root->addLayout(row);
    }
    // The order in which the pages are added sets their indexes, and refresh selects them through
    // int(view), so the order has to match View.
    m_stack = new QStackedWidget;
    root->addWidget(m_stack, 1);

    // Loading.
    m_loadingView = column(nullptr, theme::space::lg);
    m_loadingView->layout()->addWidget(new kit::SkeletonCard(2, 96));
    m_loadingView->layout()->addWidget(
        new kit::AppCard(new kit::SkeletonList(4, false, KbDocDelegate::kRowHeight), {}));
    static_cast<QVBoxLayout *>(m_loadingView->layout())->addStretch();
    m_stack->addWidget(m_loadingView);
    // Error (filled when shown).
    m_errorHost = column();
    m_stack->addWidget(m_errorHost);
    m_startView = buildStartView();
    m_stack->addWidget(m_startView);
    m_listView = buildListView();
    m_stack->addWidget(m_listView);

    // Both a store change and the model's own row refresh rerun refresh, which keeps pills, empty
    // state and list height current.
    connect(m_kb, &core::KbStore::changed, this, &AiKbTab::refresh);
    connect(m_model, &KbListModel::rowsRefreshed, this, &AiKbTab::refresh);
    if (m_settings)
        connect(m_settings, &core::AiSettingsStore::changed, this, &AiKbTab::refreshMeter);
    if (m_workspace)
        connect(m_workspace, &core::WorkspaceController::changed, this, &AiKbTab::refreshQuota);
    // The theme callback calls refreshMeter again.
    theme::whenThemeChanges(this, [this] { refreshMeter(); });

    // Loads only when the store has neither loaded nor started loading, so opening the tab never
    // starts a second request.
    if (m_kb && !m_kb->loaded() && !m_kb->loading())
        m_kb->load();
    if (m_settings && !m_settings->settings() && !m_settings->loading())
        m_settings->load();
    refresh();
    refreshQuota();
}

AiKbTab::~AiKbTab()
{
    delete m_meter;
    delete m_quota;
}

// ---- building

QWidget *AiKbTab::buildStartView()
{
    // Builds the start page shown when the store has loaded with no documents: a centred column,
    // at most kStartMaxWidth wide, with a badge, an intro and three choice cards, each with its
    // own action.
    auto *outer = new QWidget;
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(theme::insets(theme::space::xxl));
    auto *inner = column(nullptr, theme::space::lg);
    inner->setMaximumWidth(kStartMaxWidth);
    auto *innerLayout = static_cast<QVBoxLayout *>(inner->layout());
    innerLayout->addStretch();
    auto *badge = new kit::IconChip(kit::Icon::autoAwesome, kBadge, u"ai"_s);
    innerLayout->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = text(u"建立店家知識庫"_s, theme::TextStyle::headlineSmall, theme::Role::onSurface);
    title->setAlignment(Qt::AlignCenter);
    innerLayout->addWidget(title);
    auto *lead = text(u"AI 回答顧客時只會參考這裡的資料；知識庫沒寫到的問題會轉給真人客服。選一種方式開始："_s,
                      theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, true);
    lead->setAlignment(Qt::AlignCenter);
    innerLayout->addWidget(lead);

    // Each choice names a member function that both its button and its whole card run.
    struct Choice {
        kit::Icon icon;
        QString title;
        QString body;
        QString button;
        kit::Button::Variant variant;
        void (AiKbTab::*action)();
    };
    const Choice choices[] = {
        {kit::Icon::editNote, u"直接寫下來"_s, u"營業時間、價目表、預約規定、常見問題…用【小標題】分段。"_s, u"新增文字"_s,
         kit::Button::Variant::filled, &AiKbTab::newText},
        {kit::Icon::cloudUpload, u"上傳現有文件"_s, u"PDF、Word（.docx）、TXT、Markdown、CSV、HTML，每個 10 MB 內。"_s,
         u"選擇檔案…"_s, kit::Button::Variant::outlined, &AiKbTab::upload},
        {kit::Icon::book, u"先看範例"_s, u"載入一家虛構咖啡廳的完整知識庫，參考怎麼寫，也能直接試問 AI。"_s, u"載入範例"_s,
         kit::Button::Variant::outlined, &AiKbTab::loadExample},
    };
    auto *cards = new QWidget;
    cards->setObjectName(u"kbStartCards"_s);
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(theme::space::lg);
    for (const Choice &c : choices) {
        auto *body = column(nullptr, theme::space::sm);
        body->layout()->addWidget(new kit::IconChip(c.icon, theme::size::chip, u"ai"_s));
        body->layout()->addWidget(text(c.title, theme::TextStyle::titleMedium, theme::Role::onSurface));
        body->layout()->addWidget(text(c.body, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, true));
        static_cast<QVBoxLayout *>(body->layout())->addStretch();
        auto *button = new kit::Button(c.button, c.variant);
        connect(button, &QAbstractButton::clicked, this, c.action);
        body->layout()->addWidget(button);
        // A click on the card runs the same action, but only when the tab is not busy.
        auto *card = new kit::AppCard(body, theme::insets(theme::space::xl), [this, action = c.action] {
            if (!m_busy)
                (this->*action)();
        });
        // Only parented here; arrange adds the cards to the grid in one row or one per row,
        // depending on width.
        card->setParent(cards);  // placed in the grid on the first arrange
        m_startCards << card;
        m_lockables << card << button;
    }
    innerLayout->addWidget(cards);
    m_startProgress = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                              [] { return theme::AppTheme::tokens().fillMuted; });
    m_startProgress->setFixedHeight(2);
    innerLayout->addWidget(m_startProgress);
    innerLayout->addStretch();
    outerRow->addStretch();
    outerRow->addWidget(inner, 100);
    outerRow->addStretch();
    return outer;
}

// Builds the list page's main card: toolbar (filter pills, search, more menu), progress line,
// error callout, column heads, a stack that switches between the list and an empty state, and a
// footer hint.
QWidget *AiKbTab::buildDocCard()
{
    auto *content = column(nullptr, 0);
    auto *contentLayout = static_cast<QVBoxLayout *>(content->layout());

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(theme::space::lg, theme::space::md, theme::space::md, theme::space::md);
    toolbar->setSpacing(theme::space::sm);
    // Maps the pill id to the model's filter; any id other than "active" or "disabled" means all.
    m_pills = new kit::SubNav({}, u"all"_s, [this](const QString &id) {
        m_model->setFilter(id == "active"_L1     ? KbListModel::Filter::active
                           : id == "disabled"_L1 ? KbListModel::Filter::disabled
                                                 : KbListModel::Filter::all);
    }, true);
    toolbar->addWidget(m_pills, 1);
    m_search = new kit::ToolbarSearch(u"搜尋標題、檔名、內容"_s, [this](const QString &s) { m_model->setSearch(s); },
                                      kSearchWide);
    toolbar->addWidget(m_search);
    auto *more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s);
    auto *menu = new QMenu(more);
    menu->addAction(u"重新整理"_s, this, [this] {
        if (m_kb)
            m_kb->load();
    });
    menu->addAction(u"載入範例知識庫"_s, this, &AiKbTab::loadExample);
    menu->addAction(u"到測試 AI 試問"_s, this, [this] {
        if (m_openTester)
            m_openTester();
    });
    // The menu opens just below the more button's bottom-left corner.
    connect(more, &QAbstractButton::clicked, menu, [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    toolbar->addWidget(more);
    contentLayout->addLayout(toolbar);

    m_progress = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                         [] { return theme::AppTheme::tokens().fillMuted; });
    m_progress->setFixedHeight(2);
    contentLayout->addWidget(m_progress);
    m_errorCallout = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::error);
    auto *calloutBox = new QWidget;
    auto *calloutRow = new QVBoxLayout(calloutBox);
    calloutRow->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::sm);
    calloutRow->addWidget(m_errorCallout);
    m_errorCallout->setParent(calloutBox);
    contentLayout->addWidget(calloutBox);
    // The padded box is stored as a property, so refresh can hide the whole row, padding included,
    // rather than only the callout.
    m_errorCallout->setProperty("box", QVariant::fromValue<QObject *>(calloutBox));

    m_heads = new Heads(m_delegate);
    contentLayout->addWidget(m_heads);

    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // Opening a row is ignored while busy. Toggling is also ignored while that document's earlier
    // switch is still pending.
    connect(m_delegate, &KbDocDelegate::openRequested, this, [this](int row) {
        if (const KbDoc *d = m_model->docAt(row); d && !m_busy)
            openDoc(d->id);
    });
    connect(m_delegate, &KbDocDelegate::toggleRequested, this, [this](int row) {
        if (const KbDoc *d = m_model->docAt(row); d && !m_busy && !m_switching.contains(d->id))
            toggle(d->id, d->disabled());
    });
    connect(m_delegate, &KbDocDelegate::menuRequested, this, &AiKbTab::showRowMenu);

    // refresh shows the list when the model has rows and the empty host otherwise.
    m_emptyHost = column();
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_emptyHost);
    contentLayout->addWidget(m_listStack, 1);

    m_footer = text(u"點文件開啟編輯・停用的文件保留內容，但 AI 不會參考"_s, theme::TextStyle::bodySmall,
                    theme::Role::onSurfaceVariant);
    auto *footerBox = new QWidget;
    auto *footerRow = new QHBoxLayout(footerBox);
    footerRow->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
    footerRow->addWidget(m_footer);
    // As with the callout, the footer's box is kept so refresh can hide the footer row together
    // with its margins.
    m_footer->setProperty("box", QVariant::fromValue<QObject *>(footerBox));
    contentLayout->addWidget(footerBox);
    return new kit::AppCard(content, {});
}

QWidget *AiKbTab::buildMeterCard()
{
    auto *body = column(nullptr, theme::space::md);
    auto *head = new QHBoxLayout;
    head->addWidget(text(u"知識庫容量"_s, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
    auto *tune = new kit::IconButton(kit::Icon::tune, u"調整每次回答的上限"_s);
    connect(tune, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    head->addWidget(tune);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(head);

    auto *center = column(nullptr, 0);
    m_meter->percent = text({}, theme::TextStyle::titleMedium, theme::Role::onSurface);
    m_meter->percent->setAlignment(Qt::AlignCenter);
    auto *used = text(u"已使用"_s, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
    used->setAlignment(Qt::AlignCenter);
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

    m_meter->within = new kit::Callout(u"全部內容都會提供給 AI 參考。內容越多，每次回答用掉的 Neurons 也越多。"_s,
                                       kit::StatusTone::neutral, kit::Icon::check);
    m_meter->over = new kit::Callout({}, kit::StatusTone::warning, kit::Icon::kbFilterOff);
    body->layout()->addWidget(m_meter->within);
    body->layout()->addWidget(m_meter->over);
    return new kit::AppCard(body, theme::insets(theme::space::lg));
}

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
    m_lockables << button;
    auto *card = new kit::AppCard(box, {}, [this] {
        if (!m_busy)
            upload();
    });
    m_lockables << card;
    return card;
}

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

QWidget *AiKbTab::buildListView()
{
    // docCard must be built first, since it creates m_list, m_search and m_heads, which arrange
    // and refresh use.
    m_docCard = buildDocCard();
    m_meterCard = buildMeterCard();
    m_quotaCard = buildQuotaCard();
    m_uploadCard = buildUploadCard();
    m_tipsCard = buildTipsCard();
    auto *scroll = new kit::ScrollArea;
    m_layoutHost = new QWidget;
    // The grid belongs to m_layoutHost, and arrange reaches it again through
    // m_layoutHost->layout().
    new QGridLayout(m_layoutHost);
    // The grid places the cards only once the tab has a width; own them from the start.
    for (QWidget *card : {m_docCard, m_meterCard, m_quotaCard, m_uploadCard, m_tipsCard})
        card->setParent(m_layoutHost);
    scroll->setContent(m_layoutHost);
    return scroll;
}

// ---- arrangement

void AiKbTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Chooses the mode from the width. Example: 1250 gives mode 2 with a 320 side column; 1100 gives
// mode 2 with 290; 800 gives mode 1; 720 gives mode 1 with a compact list; 600 gives mode 0.
void AiKbTab::arrange()
{
    const int w = width();
    const int mode = w >= kWideFrom ? 2 : (w >= kTwoUpFrom ? 1 : 0);
    const bool compact = w < kCompactBelow;
    // The delegate, search width and repaints change only when compactness flips.
    if (compact != m_delegate->compact()) {
        m_delegate->setCompact(compact);
        m_search->setFixedWidth(compact ? kSearchCompact : kSearchWide);
        m_heads->update();
        m_list->viewport()->update();
    }
    if (auto *grid = static_cast<QGridLayout *>(m_layoutHost->layout())) {
        grid->setContentsMargins(aiGutter(w));
        grid->setSpacing(theme::space::lg);
    }
    // The start cards are placed again on every call: in row 0, columns 0–2, when three-up;
    // otherwise in column 0, rows 0–2.
    auto *startGrid = static_cast<QGridLayout *>(m_startView->findChild<QWidget *>(u"kbStartCards"_s)->layout());
    const bool threeUp = w >= kStartThreeUpFrom;
    for (int i = 0; i < m_startCards.size(); ++i)
        startGrid->addWidget(m_startCards[i], threeUp ? 0 : i, threeUp ? i : 0);

    // With an unchanged mode, the grid is left alone; refresh still runs so the fixed list height
    // follows the row count.
    if (mode == m_mode) {
        refresh();
        return;
    }
    m_mode = mode;
    auto *grid = static_cast<QGridLayout *>(m_layoutHost->layout());
    // Only the layout items are deleted here; the cards survive as children of m_layoutHost and
    // are added back below.
    while (grid->count() > 0)
        delete grid->takeAt(0);
    // Clears stretches left by an earlier mode. Every mode uses fewer than eight rows: mode 0 puts
    // its stretch on row 6.
    for (int r = 0; r < 8; ++r)
        grid->setRowStretch(r, 0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 0);
    const QList<QWidget *> side = {m_meterCard, m_quotaCard, m_uploadCard, m_tipsCard};
    // Mode 2: the document card spans rows 0–4 of column 0, the four side cards take rows 0–3 of
    // column 1, and row 4 stretches so they keep to the top.
    if (mode == 2) {
        const int sideW = w >= kSideWiderFrom ? kSideWide : kSideNarrower;
        grid->addWidget(m_docCard, 0, 0, 5, 1);
        for (int i = 0; i < side.size(); ++i) {
            side[i]->setFixedWidth(sideW);
            grid->addWidget(side[i], i, 1);
        }
        grid->setRowStretch(4, 1);
        grid->setColumnStretch(0, 1);
        // In mode 2 the list grows with the card but never below kMinListHeight; in narrower modes
        // refresh fixes its height instead.
        m_list->setMinimumHeight(kMinListHeight);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // setFixedWidth in mode 2 set both the minimum and maximum width, so both are reset here.
        for (QWidget *card : side) {
            card->setMinimumWidth(0);
            card->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        grid->addWidget(m_meterCard, 0, 0, 1, 2);
        grid->addWidget(m_docCard, 1, 0, 1, 2);
        const QList<QWidget *> rest = {m_quotaCard, m_uploadCard, m_tipsCard};
        int row = 2;
        int col = 0;
        for (QWidget *card : rest) {
            // Mode 1 fills two columns left to right: quota at (2,0), upload at (2,1), tips at
            // (3,0). Mode 0 gives each card its own full-width row.
            if (mode == 1) {
                grid->addWidget(card, row, col, Qt::AlignTop);
                col = 1 - col;
                if (col == 0)
                    ++row;
            } else {
                grid->addWidget(card, row++, 0, 1, 2);
            }
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // The empty row after the last card takes the spare height, so the cards stay packed at
        // the top.
        grid->setRowStretch(row + 1, 1);
    }
    refresh();
}

// ---- state

qint64 AiKbTab::contextChars() const
{
    // Uses the loaded settings' limit, or kDefaultContext while none are loaded.
    return m_settings && m_settings->settings() ? m_settings->settings()->kbContextChars : kDefaultContext;
}

bool AiKbTab::overLimit() const
{
    // A total exactly at the limit is not over.
    return m_kb && m_kb->totalChars() > contextChars();
}

QString AiKbTab::meterPercentText() const
{
    const double l = double(contextChars());
    const double t = m_kb ? double(m_kb->totalChars()) : 0;
    // For example, a limit of 6000 and a total of 3000 give "50%". A non-positive limit gives
    // "0%".
    const double u = l > 0 ? t / l * 100 : 0;
    return QString::number(std::lround(std::clamp(u, 0.0, 999.0))) + u"%"_s;
}

QString AiKbTab::meterNote() const
{
    if (!overLimit())
        return m_meter->within->message();
    return m_meter->over->message();
}

QString AiKbTab::emptyTitle() const
{
    return m_listStack && m_listStack->currentWidget() == m_emptyHost ? m_emptyTitle : QString();
}

void AiKbTab::refreshMeter()
{
    // Without a store there is nothing to measure, and the meter keeps its last figures.
    if (!m_kb)
        return;
    const double l = double(contextChars());
    const double t = double(m_kb->totalChars());
    const bool over = t > l;
    const double u = l > 0 ? t / l * 100 : 0;
    // For example, a limit of 6000 and a total of 24000 give 25, so the over callout reads "約
    // 25%".
    const double share = t <= 0 ? 100 : std::clamp(l / t * 100, 0.0, 100.0);
    m_meter->ring->setPercent(std::clamp(u, 0.0, 100.0));
    const theme::ColorFn color = [over] {
        return over ? theme::AppTheme::tokens().warning : theme::AppTheme::tokens().groupColor(u"ai"_s).color;
    };
    m_meter->ring->setColor(color);
    m_meter->percent->setText(meterPercentText());
    m_meter->percent->setColor(color);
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

void AiKbTab::refreshQuota()
{
    // With no workspace or no cloud state, quota is empty and the card is hidden.
    const auto &cloud = m_workspace ? m_workspace->cloud() : std::nullopt;
    const std::optional<models::AiQuota> quota = cloud ? cloud->ai : std::nullopt;
    m_quotaCard->setVisible(quota.has_value());
    if (!quota)
        return;
    m_quota->amount->setText(fmtNeurons(quota->used) + u" / "_s + kit::fmtInt(quota->limit) + u" Neurons"_s);
    m_quota->bar->setPercent(quota->percent);
    m_quota->used->setText(u"已用 "_s + fmtPercent(quota->percent) + u"%・每天台灣時間 08:00 重置"_s);
    // The old trailing widget is destroyed before its replacement is added to trailingHost's
    // layout.
    delete m_quota->trailing;
    if (quota->degraded)
        m_quota->trailing = new kit::StatusPill(u"已暫停"_s, kit::StatusTone::danger);
    else if (quota->enabled)
        m_quota->trailing = new kit::IconView(kit::Icon::chevronRight, theme::size::iconMedium,
                                              [] { return theme::AppTheme::scheme().onSurfaceVariant; });
    else
        m_quota->trailing = new kit::StatusPill(u"AI 已關閉"_s, kit::StatusTone::neutral);
    m_quota->trailingHost->layout()->addWidget(m_quota->trailing);
}

// Picks the page from the store's state. Not loaded with an error shows the error page; not loaded
// without one shows loading; loaded with no documents shows start; anything else shows the list. A
// failed reload after a successful load therefore keeps the list and shows the callout.
void AiKbTab::refresh()
{
    if (!m_kb)
        return;
    View view = View::list;
    if (!m_kb->loaded())
        view = m_kb->error() ? View::error : View::loading;
    else if (m_kb->docs().isEmpty())
        view = View::start;
    // The error page is rebuilt only when entering the error view or when its host is empty, so
    // repeated refreshes keep the same widget.
    if (view == View::error && (m_view != View::error || !m_errorHost->layout()->count())) {
        while (QLayoutItem *item = m_errorHost->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The view is error only when error() has a value, so this dereference always has one.
        m_errorHost->layout()->addWidget(aiErrorView(u"無法載入知識庫"_s, *m_kb->error(), [this] {
            if (m_kb)
                m_kb->load();
        }));
    }
    m_view = view;
    m_stack->setCurrentIndex(int(view));

    // The progress lines show during any store load as well as during a busy flow.
    const bool working = m_kb->loading() || m_busy;
    m_startProgress->setVisible(working);
    m_progress->setVisible(working);
    // Every lockable widget follows m_busy; the model is also told which documents are busy or
    // switching, for its rows.
    for (QWidget *w : std::as_const(m_lockables))
        w->setEnabled(!m_busy);
    m_model->setBusy(m_busy);
    m_model->setSwitching(m_switching);

    const QList<kit::SubNavItem> pills = {
        {u"all"_s, u"全部 "_s + QString::number(m_model->countAll())},
        {u"active"_s, u"啟用中 "_s + QString::number(m_model->countActive())},
        {u"disabled"_s, u"已停用 "_s + QString::number(m_model->countDisabled())},
    };
    const QString current = m_model->filter() == KbListModel::Filter::active     ? u"active"_s
                            : m_model->filter() == KbListModel::Filter::disabled ? u"disabled"_s
                                                                                 : u"all"_s;
    // The pills are replaced only when a count label or the current filter differs.
    if (pills != m_pills->items() || current != m_pills->current())
        m_pills->setItems(pills, current);

    auto *calloutBox = qobject_cast<QWidget *>(m_errorCallout->property("box").value<QObject *>());
    if (m_kb->error())
        m_errorCallout->setMessage(u"更新失敗："_s + *m_kb->error());
    calloutBox->setVisible(m_kb->error().has_value());

    const int rows = m_model->rowCount();
    const bool none = rows == 0;
    const QString search = m_search->text().trimmed();
    // For example, a search for "價格" that matches nothing gives "找不到符合「價格」的文件"; with no search the
    // title names the empty filter.
    const QString wantedEmpty = none ? (search.isEmpty() ? u"這個分類沒有文件"_s : u"找不到符合「"_s + search + u"」的文件"_s)
                                     : QString();
    // The empty state is rebuilt only when its title changes. On the first build m_empty is still
    // null, and the delete does nothing.
    if (none && wantedEmpty != m_emptyTitle) {
        delete m_empty;
        m_empty = search.isEmpty()
                      ? new kit::EmptyState(kit::Icon::kbFilterOff, wantedEmpty, u"切換到「全部」查看所有文件。"_s)
                      : new kit::EmptyState(kit::Icon::searchOff, wantedEmpty, u"試試其他關鍵字，或清除搜尋。"_s);
        m_emptyHost->layout()->addWidget(m_empty);
    }
    m_emptyTitle = wantedEmpty;
    m_listStack->setCurrentWidget(none ? m_emptyHost : static_cast<QWidget *>(m_list));
    m_heads->setVisible(!none);
    qobject_cast<QWidget *>(m_footer->property("box").value<QObject *>())->setVisible(!none);
    // Only after arrange has chosen a narrow mode. The height is clamp(rows, 1, 8) rows: 3 rows
    // fit exactly, 20 rows show 8 and scroll, and 0 rows keep one row while the list is hidden.
    if (m_mode != 2 && m_mode >= 0) {
        const int h = std::clamp(rows, 1, kNarrowListRows) * KbDocDelegate::kRowHeight;
        m_list->setFixedHeight(h);
    }
    refreshMeter();
}

// Every busy change goes through refresh, so locks and progress lines follow immediately.
void AiKbTab::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// ---- flows

void AiKbTab::newText()
{
    // Ignored while busy or without a store. The store is reloaded only when the editor returns a
    // saved document.
    if (m_busy || !m_kb)
        return;
    showKbDocEditor(this, m_kb, std::nullopt, [this](const std::optional<KbDoc> &doc) {
        if (doc && m_kb)
            m_kb->load();
    });
}

void AiKbTab::openDoc(qint64 id)
{
    if (!m_kb)
        return;
    // An id no longer in the store is ignored. Otherwise the editor gets a copy of the document.
    const auto &docs = m_kb->docs();
    const auto it = std::find_if(docs.cbegin(), docs.cend(), [id](const KbDoc &d) { return d.id == id; });
    if (it == docs.cend())
        return;
    showKbDocEditor(this, m_kb, *it, [this](const std::optional<KbDoc> &doc) {
        if (doc && m_kb)
            m_kb->load();
    });
}

void AiKbTab::upload()
{
    if (m_busy || !m_kb)
        return;
    // Two steps: pick files, then run the upload dialog. Nothing happens if the picker returns no
    // files or the dialog adds no documents; otherwise the store reloads and a snack reports how
    // many were added.
    pickKbFiles(this, [this](const QStringList &files) {
        if (files.isEmpty() || !m_kb)
            return;
        showKbUploadDialog(this, files, m_kb, [this](const QList<KbDoc> &docs) {
            if (docs.isEmpty() || !m_kb)
                return;
            m_kb->load();
            showAiSnack(this, u"已加入 "_s + QString::number(docs.size()) + u" 份文件到知識庫"_s);
        });
    });
}

// Changes the status in place before the server answers. It marks the id as switching, writes the
// new status into the store and refreshes, then sends the request. On failure the saved copy is
// written back.
void AiKbTab::toggle(qint64 id, bool active)
{
    if (!m_kb || m_switching.contains(id))
        return;
    const auto &docs = m_kb->docs();
    const auto it = std::find_if(docs.cbegin(), docs.cend(), [id](const KbDoc &d) { return d.id == id; });
    if (it == docs.cend())
        return;
    const KbDoc before = *it;
    const QString status = active ? u"active"_s : u"disabled"_s;
    m_switching.insert(id);
    m_kb->upsert(before.copyWith({.status = status}));
    refresh();
    // The store hears the outcome even when the section has closed meanwhile.
    QPointer<AiKbTab> self(this);
    QPointer<core::KbStore> store(m_kb);
    // The callback holds guarded pointers, so it can restore the store even after the tab is gone,
    // but it only touches the tab while the tab still exists.
    m_kb->update(id, {.status = status}, nullptr,
                 [self, store, before, active, id](const core::ApiResult<std::optional<KbDoc>> &result) {
                     if (!result.ok() && store)
                         store->upsert(before);
                     if (!self)
                         return;
                     if (result.ok())
                         showAiSnack(self, active ? u"已啟用「"_s + before.title + u"」，AI 會參考這份文件"_s
                                                  : u"已停用「"_s + before.title + u"」，AI 不會再參考"_s);
                     else
                         showAiSnack(self, u"切換失敗："_s + aiErrText(result.error()), {}, true);
                     // The switching mark is cleared on both success and failure, and then the
                     // row's toggle works again.
                     self->m_switching.remove(id);
                     self->refresh();
                 });
}

// Asks before deleting. The message gives the title and character count, and adds a hint to
// disable instead when the document is still active.
void AiKbTab::deleteDoc(qint64 id)
{
    if (!m_kb || m_busy)
        return;
    const auto &docs = m_kb->docs();
    const auto it = std::find_if(docs.cbegin(), docs.cend(), [id](const KbDoc &d) { return d.id == id; });
    if (it == docs.cend())
        return;
    const KbDoc doc = *it;
    QString message = u"「"_s + doc.title + u"」（"_s + kit::fmtInt(double(doc.chars))
                      + u" 字）刪除後無法復原，AI 也不會再參考其中的內容。"_s;
    if (!doc.disabled())
        message += u"如果只是暫時不用，可以改成「停用」。"_s;
    QPointer<AiKbTab> self(this);
    showAiConfirm(this, message, u"刪除"_s, kit::Icon::trash, u"刪除這份文件？"_s, [self, doc](bool yes) {
        if (!yes || !self || !self->m_kb)
            return;
        // The whole tab stays busy while the delete runs. A success reloads the store; either
        // outcome ends with setBusy(false).
        self->setBusy(true);
        self->m_kb->deleteDoc(doc.id, self, [self, doc](const core::ApiResult<core::ApiNothing> &result) {
            if (result.ok()) {
                showAiSnack(self, u"已刪除「"_s + doc.title + u"」"_s);
                if (self->m_kb)
                    self->m_kb->load();
            } else {
                showAiSnack(self, u"刪除失敗："_s + aiErrText(result.error()), {}, true);
            }
            self->setBusy(false);
        });
    }, true);
}

// Confirms before creating the example document. When a document with the same title exists, the
// message warns that a second copy will be added.
void AiKbTab::loadExample()
{
    if (!m_kb || m_busy)
        return;
    const QString title = kbExampleTitle();
    const auto &docs = m_kb->docs();
    const bool again = std::any_of(docs.cbegin(), docs.cend(), [&](const KbDoc &d) { return d.title == title; });
    QString message = u"會新增一份「"_s + title
                      + u"」文字文件（一家虛構咖啡廳的店家介紹、營業時間、價格、預約規定、付款、停車與常見問題），"
                        u"讓你參考怎麼寫，也可以直接到 AI 測試台試問。\n\n"
                        u"範例內容是虛構的，正式使用前請改成自己的資料，或停用／刪除這份文件。"_s;
    if (again)
        message += u"\n\n知識庫裡已經有一份範例，這次會再新增一份。"_s;
    QPointer<AiKbTab> self(this);
    showAiConfirm(this, message, u"載入範例"_s, kit::Icon::book, u"載入範例知識庫？"_s, [self, title](bool yes) {
        if (!yes || !self || !self->m_kb)
            return;
        self->setBusy(true);
        self->m_kb->create(kbExampleContent(), title, u"active"_s, self,
                           [self](const core::ApiResult<std::optional<KbDoc>> &result) {
                               if (result.ok()) {
                                   if (self->m_kb)
                                       self->m_kb->load();
                                   // The snack gets an "開啟" action only when the server returned
                                   // the created document; that action opens it in the editor and
                                   // reloads the store after a save.
                                   AiSnackAction open;
                                   if (const auto doc = result.value()) {
                                       open.label = u"開啟"_s;
                                       open.run = [self, doc = *doc] {
                                           if (self && self->m_kb)
                                               showKbDocEditor(self, self->m_kb, doc, [self](const auto &saved) {
                                                   if (saved && self && self->m_kb)
                                                       self->m_kb->load();
                                               });
                                       };
                                   }
                                   showAiSnack(self, u"已載入範例知識庫"_s, open);
                               } else {
                                   showAiSnack(self, u"載入失敗："_s + aiErrText(result.error()), {}, true);
                               }
                               self->setBusy(false);
                           });
    });
}

// The menu deletes itself when closed. Its actions capture the document's id, not the row, and
// look the document up again when run.
void AiKbTab::showRowMenu(int row, const QPoint &at)
{
    const KbDoc *d = m_model->docAt(row);
    if (!d)
        return;
    const KbDoc doc = *d;
    auto *menu = new kit::Menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *open = menu->addAction(u"開啟編輯"_s, this, [this, id = doc.id] { openDoc(id); });
    open->setEnabled(!m_busy);
    QAction *flip = menu->addAction(doc.disabled() ? u"啟用"_s : u"停用（AI 不參考）"_s, this,
                                    [this, id = doc.id, on = doc.disabled()] { toggle(id, on); });
    // The flip action is disabled while this document's switch is pending or the tab is busy; open
    // and delete depend only on busy.
    flip->setEnabled(!m_switching.contains(doc.id) && !m_busy);
    menu->addSeparator();
    QAction *del = menu->addDanger(u"刪除"_s, this, [this, id = doc.id] { deleteDoc(id); });
    del->setEnabled(!m_busy);
    menu->popup(at);
}

} // namespace widgets
