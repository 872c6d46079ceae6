/*
 * Builds the canned replies manager, used either as the inbox section or as the body of a dialog,
 * together with the delete confirmation and the entry point that opens the manager. The
 * constructor builds the header, then the search and category bar, then the body (a five-page
 * stack plus the guide) inside a scroll area, and connects the store's changed signal to
 * refresh(). refresh() derives a state from the store (loading, error, empty, nomatch or list),
 * rebuilds the category pills, fills the model, swaps placeholder pages and ends in layoutCards().
 * layoutCards() also runs on every resize: it places the guide, sets the bar's direction, and
 * picks the column count and card grid. Adding and editing go through showCannedReplyEditor,
 * deleting goes through a confirmation dialog and store->remove, and both end in a floating
 * notice.
 */
#include "features/inbox/canned_manager.h"

#include "features/inbox/data/canned_replies.h"
#include "core/nav_registry.h"
#include "features/inbox/canned_card_delegate.h"
#include "features/inbox/canned_editor.h"
#include "features/inbox/canned_parts.h"
#include "features/inbox/canned_views.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/marks.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

using canned::emptyBox;
using canned::errorBox;
using canned::label;
using canned::putPage;
using canned::userText;

namespace {

// The guide sits beside the list at 340 px only in section mode when the manager is at least 980
// px wide; otherwise it goes below the list at full width.
constexpr int kGuideWidth = 340;
constexpr int kGuideBesideFrom = 980;

// The guide has three numbered steps, then one row per template variable with its hint. All of it
// is tinted with the "service" group colours.
QWidget *guideCard(QWidget *parent)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::md);
    const auto tint = theme::AppTheme::tokens().groupColor(u"service"_s);
    // Each step gets a 22 px number; the 11 px radius makes it a circle.
    const auto step = [&](int n, QWidget *content) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::sm);
        auto *num = new QLabel(QString::number(n));
        num->setTextFormat(Qt::PlainText);
        num->setFixedSize(22, 22);
        num->setAlignment(Qt::AlignCenter);
        num->setStyleSheet(u"background:%1;color:%2;border-radius:11px;font-weight:600;"_s.arg(
            tint.soft.name(QColor::HexArgb), tint.color.name()));
        row->addWidget(num, 0, Qt::AlignTop);
        row->addWidget(content, 1);
        v->addLayout(row);
    };
    auto *first = new QWidget;
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(theme::space::xs);
    firstRow->addWidget(label(u"在收件匣的輸入框打 "_s, first, theme::TextStyle::bodyMedium));
    firstRow->addWidget(new kit::KbdHint({u"/"_s}, false, first));
    firstRow->addWidget(label(u"，會列出所有罐頭回覆。"_s, first, theme::TextStyle::bodyMedium), 1);
    step(1, first);
    step(2, label(u"繼續輸入快捷指令（例如 /hours）可以篩選，按 Enter 插入。"_s, nullptr, theme::TextStyle::bodyMedium));
    step(3, label(u"內容裡的變數，插入時會自動換成這位顧客的資料："_s, nullptr, theme::TextStyle::bodyMedium));
    auto *vars = new QVBoxLayout;
    // The variable rows are indented 30 px from the left.
    vars->setContentsMargins(30, 0, 0, 0);
    vars->setSpacing(theme::space::xs);
    // The rows come from CannedReply::variables(), each with its hint text.
    for (const QString &variable : CannedReply::variables()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::sm);
        row->addWidget(new ShortcutTag(variable));
        row->addWidget(label(CannedReply::variableHint(variable), nullptr, theme::TextStyle::bodySmall,
                             theme::Role::onSurfaceVariant),
                       1);
        vars->addLayout(row);
    }
    v->addLayout(vars);
    auto *card = new kit::SectionCard(u"怎麼用"_s, QString(), kit::Icon::kbBulb, body, theme::insets(theme::space::lg),
                                      nullptr, u"service"_s, false, parent);
    card->setObjectName(u"cannedGuide"_s);
    return card;
}

// The subtitle is shown in dialog mode, and in section mode only when the window is at least 760
// px tall.
const QString kSubtitle = u"常用的回答存起來，回覆時在輸入框打「/」加快捷指令就能插入。"_s;
constexpr int kSubtitleFromHeight = 760;

} // namespace

CannedRepliesManager::CannedRepliesManager(core::CannedRepliesController *store, bool dialogMode, QWidget *parent,
                                           const QList<QWidget *> &sectionActions)
    : QWidget(parent), m_store(store), m_dialogMode(dialogMode)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *column = new QVBoxLayout;
    m_column = column;
    // A dialog is padded on all four sides. Section mode has no top padding because the header
    // sits above the column; layoutCards() replaces the section side margins later.
    const int pad = dialogMode ? theme::space::xl : theme::space::xxl;
    column->setContentsMargins(pad, dialogMode ? pad : 0, pad, pad);
    column->setSpacing(theme::space::md);
    // The header is built first. In section mode it goes into root above the padded column, so it
    // spans the full width; in dialog mode it goes into the column.
    buildHeader(root, column, sectionActions);
    root->addLayout(column, 1);
    buildBar(column);
    buildBody(column);
    // Every store change reruns refresh(). The call below sets up the initial state before the
    // first show.
    if (m_store)
        connect(m_store, &core::CannedRepliesController::changed, this, [this] { refresh(); });
    refresh();
}

// In section mode the kit's header joined to the shell's; in a dialog the
// titles with the close button.
void CannedRepliesManager::buildHeader(QVBoxLayout *root, QVBoxLayout *column, const QList<QWidget *> &sectionActions)
{
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->load(true);
    });
    m_add = new kit::Button(u"新增"_s, kit::Button::Variant::filled, kit::Icon::add, this);
    connect(m_add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    if (!m_dialogMode) {
        // As the conversations section: the kit's header, joined to the shell's.
        QList<QWidget *> actions = sectionActions;
        actions << m_refresh << m_add;
        m_header = new kit::PageHeader(u"罐頭回覆"_s, kSubtitle, actions, nullptr, std::nullopt, true, this);
        m_header->setObjectName(u"cannedHeader"_s);
        root->addWidget(m_header);
    } else {
        auto *header = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->setSpacing(theme::space::xxs);
        titles->addWidget(label(u"罐頭回覆"_s, this, theme::TextStyle::headlineSmall));
        m_subtitle = label(kSubtitle, this, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        titles->addWidget(m_subtitle);
        header->addLayout(titles, 1);
        header->addWidget(m_refresh, 0, Qt::AlignTop);
        header->addWidget(m_add, 0, Qt::AlignTop);
        m_close = new kit::IconButton(kit::Icon::close, u"關閉"_s, this);
        connect(m_close, &QAbstractButton::clicked, this, &CannedRepliesManager::closeRequested);
        header->addWidget(m_close, 0, Qt::AlignTop);
        column->addLayout(header);
    }
}

void CannedRepliesManager::buildBar(QVBoxLayout *column)
{
    m_bar = new QWidget(this);
    auto *bar = new QVBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(theme::space::sm);
    // Every search edit reruns refresh(). The 280 here matches kSearchWidth.
    m_search = new kit::ToolbarSearch(u"搜尋快捷指令、標題或內容"_s, [this](const QString &) { refresh(); }, 280, m_bar);
    // Pill ids are "*" for all and "c:" plus the category name for the rest. mid(2) strips the
    // "c:", so the uncategorized pill "c:" becomes an empty-string filter, which matches replies
    // with a blank category.
    m_categories = new kit::SubNav({}, u"*"_s, [this](const QString &id) {
        if (id == "*"_L1)
            setCategoryFilter(std::nullopt);
        else
            setCategoryFilter(id.mid(2));
    }, true, m_bar);
    // layoutCards() switches this row between side by side and stacked.
    m_barRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_barRow->setSpacing(theme::space::sm);
    m_barRow->addWidget(m_search);
    m_barRow->addWidget(m_categories, 1);
    bar->addLayout(m_barRow);
    column->addWidget(m_bar);
}

// The list (or a placeholder) with the guide beside or below it.
void CannedRepliesManager::buildBody(QVBoxLayout *column)
{
    m_body = new QWidget(this);
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(theme::space::xl);
    m_stack = new QStackedWidget(m_body);
    // The pages follow the `order` list in refresh(): loading, error, empty, nomatch, list. Page 4
    // is replaced by the card view at once; the others are replaced as their states come up.
    for (int i = 0; i < 5; ++i)
        m_stack->addWidget(new QWidget);
    buildCards();
    putPage(m_stack, 4, m_cards);
    m_bodyLayout->addWidget(m_stack, 1);
    m_guide = guideCard(m_body);
    m_bodyLayout->addWidget(m_guide, 0, Qt::AlignTop);
    // The cards and the guide share this one scroll area.
    auto *scroll = new kit::ScrollArea(this);
    scroll->setContent(m_body);
    m_scroll = scroll;
    column->addWidget(m_scroll, 1);
}

void CannedRepliesManager::buildCards()
{
    m_model = new CannedReplyModel(this);
    m_cards = new QListView;
    m_cards->setObjectName(u"cannedCards"_s);
    m_cards->setModel(m_model);
    auto *delegate = new CannedCardDelegate(m_cards);
    delegate->onEdit = [this](const CannedReply &r) { edit(r); };
    delegate->onDelete = [this](const CannedReply &r) { remove(r); };
    m_cards->setItemDelegate(delegate);
    // The cards wrap left to right on the grid size set by layoutCards(). They cannot be moved or
    // selected; edit and delete come only from the delegate's callbacks.
    m_cards->setViewMode(QListView::IconMode);
    m_cards->setFlow(QListView::LeftToRight);
    m_cards->setWrapping(true);
    m_cards->setResizeMode(QListView::Adjust);
    m_cards->setMovement(QListView::Static);
    m_cards->setSpacing(0);
    m_cards->setUniformItemSizes(true);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setMouseTracking(true);
    m_cards->viewport()->setAttribute(Qt::WA_Hover);
    m_cards->viewport()->setAutoFillBackground(false);
    // The cards and the guide scroll together in the body.
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->viewport()->setCursor(Qt::PointingHandCursor);
}

QAbstractButton *CannedRepliesManager::closeButton() const
{
    return m_close;
}

QAbstractButton *CannedRepliesManager::refreshButton() const
{
    return m_refresh;
}

QAbstractButton *CannedRepliesManager::addButton() const
{
    return m_add;
}

void CannedRepliesManager::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show asks the store to load, without the true argument that the refresh button passes.
    if (m_store)
        m_store->load();
}

void CannedRepliesManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

void CannedRepliesManager::layoutCards()
{
    // layoutCards() derives the whole geometry from the current width and window height: guide
    // placement, subtitle, margins, bar direction, column count and card sizes.
    const bool beside = !m_dialogMode && width() >= kGuideBesideFrom;
    m_bodyLayout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_guide->setFixedWidth(beside ? kGuideWidth : QWIDGETSIZE_MAX);
    m_guide->setMinimumWidth(beside ? kGuideWidth : 0);
    // Dialog mode, or having no window yet, counts as tall.
    const bool tall = m_dialogMode || !window() || window()->height() >= kSubtitleFromHeight;
    if (m_header)
        m_header->setSubtitle(tall ? kSubtitle : QString());
    else
        m_subtitle->setVisible(tall);
    if (!m_dialogMode) {
        // The body lines up with the header's title, as the conversations' card does.
        const int side = kit::PageBody::sideInset(width());
        m_column->setContentsMargins(side, 0, side, side);
    }
    const int margins = m_column->contentsMargins().left() + m_column->contentsMargins().right();
    const int barWidth = width() - margins;
    // Beside the search field only where every category pill fits there;
    // else the row goes under it with the whole width.
    const bool wideBar = barWidth >= kBarWideFrom &&
                         (m_categories->isHidden() ||
                          m_categories->sizeHint().width() <= barWidth - kSearchWidth - m_barRow->spacing());
    m_barRow->setDirection(wideBar ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_search->setFixedWidth(wideBar ? kSearchWidth : barWidth);
    // Room for the body's scroll bar whether or not it shows, so rows never rewrap as it comes and goes.
    const int scrollbar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll) + 4;
    // The list is at least 200 px wide. For example, a 700 px bar in a dialog with a 12 px scroll
    // bar leaves 700 − 16 = 684 px, which gives 2 columns (3 columns from 1000 px, 2 from 600 px).
    const int listWidth = std::max(200, barWidth - scrollbar - (beside ? kGuideWidth + theme::space::xl : 0));
    m_columns = listWidth >= 1000 ? 3 : (listWidth >= 600 ? 2 : 1);
    // Each cell holds its card and the gap to its right and below.
    const int cell = (listWidth + kCardGap) / m_columns;
    auto *delegate = static_cast<CannedCardDelegate *>(m_cards->itemDelegate());
    delegate->cardSize = QSize(cell, kCardHeight + kCardGap);
    m_cards->setGridSize(delegate->cardSize);
    // Rows are rounded up, so 5 replies in 2 columns make 3 rows and a list 3 × 164 = 492 px high.
    // There is never less than one row.
    const int rows = (int(m_model->items().size()) + m_columns - 1) / m_columns;
    m_cards->setFixedSize(m_columns * cell + 1, std::max(1, rows) * (kCardHeight + kCardGap));
    QWidget *page = m_stack->currentWidget();
    // With the list showing, the stack is as tall as the cards. For a placeholder it takes the
    // page's hint, at least 120 px.
    m_stack->setFixedHeight(page == m_cards ? m_cards->height() : std::max(120, page->sizeHint().height()));
    m_cards->doItemsLayout();
}

QList<CannedReply> CannedRepliesManager::shown() const
{
    return m_model->items();
}

void CannedRepliesManager::setCategoryFilter(const std::optional<QString> &filter)
{
    m_filter = filter;
    refresh();
}

void CannedRepliesManager::refresh()
{
    // Without a store nothing is updated.
    if (!m_store)
        return;
    const auto &items = m_store->items();
    m_refresh->setEnabled(!m_store->loading());
    // The bar is hidden when there are no replies at all.
    m_bar->setVisible(!items.isEmpty());

    // Categories, counted over all replies.
    const QStringList categories = m_store->categories();
    QList<kit::SubNavItem> entries;
    // Pills exist only when there are categories: "all", then each category with its count over
    // every reply (not just the filtered ones), then an uncategorized pill if any reply has a
    // blank category.
    if (!categories.isEmpty()) {
        entries.append({u"*"_s, u"全部"_s, 0, std::nullopt});
        for (const QString &c : categories) {
            const auto n = std::count_if(items.begin(), items.end(), [&](const CannedReply &r) {
                return r.category.trimmed() == c;
            });
            entries.append({u"c:"_s + c, c + u' ' + QString::number(n), 0, std::nullopt});
        }
        const auto blank = std::count_if(items.begin(), items.end(), [](const CannedReply &r) {
            return r.category.trimmed().isEmpty();
        });
        if (blank > 0)
            entries.append({u"c:"_s, u"未分類 "_s + QString::number(blank), 0, std::nullopt});
    }
    const QString current = m_filter ? u"c:"_s + *m_filter : u"*"_s;
    // The row is reset only when its items or current pill differ, so an unchanged row is not
    // rebuilt on each refresh.
    if (entries != m_categories->items() || current != m_categories->current())
        m_categories->setItems(entries, current);
    m_categories->setVisible(!entries.isEmpty());

    QString next;
    QList<CannedReply> shownNow;
    // Loading and error apply only before the first successful load. After that, a reload or a
    // failure keeps the existing list showing.
    if (m_store->loading() && !m_store->loaded()) {
        next = u"loading"_s;
    } else if (m_store->error() && !m_store->loaded()) {
        next = u"error"_s;
    } else if (items.isEmpty()) {
        next = u"empty"_s;
    } else {
        // The store's search match is narrowed by the category filter, compared against the
        // trimmed category.
        for (const auto &r : m_store->match(m_search->text()))
            if (!m_filter || r.category.trimmed() == *m_filter)
                shownNow.append(r);
        next = shownNow.isEmpty() ? u"nomatch"_s : u"list"_s;
    }
    m_model->setItems(shownNow);
    // Placeholder pages are rebuilt only on a change of state, except the error page, which is
    // rebuilt every time so it shows the store's current error.
    if (next != m_state || next == "error"_L1) {
        if (next == "loading"_L1) {
            putPage(m_stack, 0, new kit::SkeletonCard(4));
        } else if (next == "error"_L1) {
            // The retry captures a QPointer, so it does nothing if the store has been destroyed.
            QPointer<core::CannedRepliesController> store = m_store;
            putPage(m_stack, 1, errorBox(*m_store->error(), [store] {
                        if (store)
                            store->load(true);
                    }, this));
        } else if (next == "empty"_L1) {
            auto *add = new kit::Button(u"新增罐頭回覆"_s, kit::Button::Variant::filled, kit::Icon::add);
            connect(add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
            putPage(m_stack, 2,
                    new kit::AppCard(emptyBox(kit::Icon::bolt, u"還沒有罐頭回覆"_s,
                                              u"把營業時間、停車、付款方式等常見回答存起來，回覆時一鍵插入。"_s, add),
                                     theme::insets(theme::space::lg)));
        } else if (next == "nomatch"_L1) {
            putPage(m_stack, 3,
                    new kit::AppCard(emptyBox(kit::Icon::searchOff, u"找不到符合的罐頭回覆"_s,
                                              u"換個關鍵字或分類試試。"_s, nullptr),
                                     theme::insets(theme::space::lg)));
        }
    }
    m_state = next;
    // The index in `order` is the stack page for the state; "list" is index 4, where the cards
    // were put.
    static const QStringList order{u"loading"_s, u"error"_s, u"empty"_s, u"nomatch"_s, u"list"_s};
    m_stack->setCurrentIndex(int(order.indexOf(m_state)));
    // The layout is redone because the number of shown replies, or the page, may have changed.
    layoutCards();
}

void CannedRepliesManager::snack(const QString &text)
{
    // Any current notice is hidden first, so the new one replaces it.
    kit::hideFloatingNotice(this);
    kit::showFloatingNotice(this, text);
}

void CannedRepliesManager::edit(const std::optional<CannedReply> &reply)
{
    // The editor's callback runs after its dialog closes, and the manager may be gone by then; the
    // QPointer guards against that.
    QPointer<CannedRepliesManager> self(this);
    const bool isNew = !reply;
    showCannedReplyEditor(this, m_store, reply, [self, isNew](bool saved) {
        if (self && saved)
            self->snack(isNew ? u"已新增罐頭回覆"_s : u"已更新罐頭回覆"_s);
    });
}

void CannedRepliesManager::remove(const CannedReply &reply)
{
    // The buttons are created without a parent and handed to the dialog as its actions.
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *confirm = new kit::Button(u"刪除"_s, kit::Button::Variant::filled);
    confirm->setObjectName(u"cannedDeleteConfirm"_s);
    confirm->setAccent(theme::colorOf(theme::Role::error));
    kit::AppDialog::Options options;
    options.subtitle = reply.title;
    options.destructive = true;
    options.width = 480;
    options.actions = {cancel, confirm};
    auto *text = label(u"確定要刪除「"_s + reply.title + u"」嗎？刪除後無法復原。"_s, nullptr, theme::TextStyle::bodyMedium);
    auto *dialog = new kit::AppDialog(u"刪除罐頭回覆？"_s, kit::Icon::trash, text, options, window());
    dialog->setObjectName(u"cannedDeleteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel is the primary action of this destructive dialog.
    dialog->setPrimaryAction(cancel);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // The id and title are copied so the lambda does not keep the caller's reply.
    const qint64 id = reply.id;
    const QString title = reply.title;
    connect(dialog, &QDialog::finished, this, [this, id, title](int result) {
        if (result != QDialog::Accepted || !m_store)
            return;
        QPointer<CannedRepliesManager> self(this);
        // The manager is the request's context object. The callback checks `self` before showing
        // the success or failure notice.
        m_store->remove(id, this, [self, title](const std::optional<core::ApiError> &error) {
            if (!self)
                return;
            self->snack(error ? QString(u"刪除失敗："_s + userText(*error)) : QString(u"已刪除「"_s + title + u"」"_s));
        });
    });
    dialog->open();
}

void openCannedRepliesManager(QWidget *context, core::CannedRepliesController *store)
{
    // When navigation to the inbox section succeeds, no dialog is opened.
    if (core::AppNav::go(u"inbox.canned"_s))
        return;
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(u"cannedManagerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"罐頭回覆"_s);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(0, 0, 0, 0);
    auto *manager = new CannedRepliesManager(store, true, dialog);
    v->addWidget(manager);
    QObject::connect(manager, &CannedRepliesManager::closeRequested, dialog, &QDialog::reject);
    // The dialog is the window size minus 48 px, clamped to between 480×420 and 760×680, with
    // 760×680 when there is no window. A 1000×600 window gives 760×552.
    const QSize room = context && context->window() ? context->window()->size() : QSize(760, 680);
    dialog->resize(std::min(760, std::max(480, room.width() - 48)), std::min(680, std::max(420, room.height() - 48)));
    dialog->setMaximumSize(760, 680);
    dialog->open();
}

} // namespace widgets
