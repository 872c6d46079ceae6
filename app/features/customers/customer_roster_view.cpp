/*
 * Shows a paged, filterable list of customers beside a detail pane for the selected one. The
 * debounced search, quick segment pills, tag menu and sort menu each update their state and call
 * load, which bumps a generation counter so only the latest request's answer is applied. render
 * then picks the body the stack shows and updates the pager and callout. select swaps the detail
 * pane, asking first when the current pane holds unsaved typing. resizeEvent re-lays the filter
 * bar and panes for the width: one or two filter rows, side-by-side or stacked panes, and table or
 * compact rows.
 */
#include "features/customers/customers_page.h"

#include "core/csv_export.h"
#include "core/open_requests.h"
#include "core/page_sections.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "features/broadcast/public/broadcast_list.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/icons.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/unsaved_changes.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/toolbar.h"
#include "features/customers/public/customer_detail.h"
#include "features/shared/customer_views.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/customers/roster_rows.h"

#include <QApplication>
#include <QClipboard>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace pages {

namespace {
// Placeholder rows shown before the first page has arrived.
constexpr int kSkeletonRows = 8;
// Detail pane widths in wide form: the first when the body is at least kDetailWideFrom wide, the
// second below it; the same threshold also widens the search box.
constexpr int kDetailWide = 460;
constexpr int kDetailNarrow = 420;
constexpr int kDetailWideFrom = 1180;
constexpr int kSearchWide = 300;
constexpr int kSearchNarrow = 260;
// Window height below which the header drops its subtitle.
constexpr int kSubtitleMinHeight = 760;
constexpr int kProgressHeight = 2;

// A card: the surface colour with a faint border.
class Card : public QWidget
{
public:
    // The styled background is off because the card paints itself in paintEvent.
    explicit Card(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(theme::AppTheme::tokens().border);
        p.setBrush(theme::AppTheme::scheme().surface);
        // The half-pixel inset puts the one-pixel antialiased border on pixel centres, so it is
        // neither blurred across two pixels nor clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    }
};
} // namespace

// ---- register

CustomerRosterView::CustomerRosterView(core::WorkspaceController *ws, core::CustomerApi customers, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_customers(customers), m_debounce(new QTimer(this))
{
    setObjectName(u"customerRoster"_s);
    m_debounce->setSingleShot(true);
    // Each text change restarts this single-shot timer, so applySearch runs only kSearchDelayMs
    // after the last keystroke.
    m_debounce->setInterval(kSearchDelayMs);
    connect(m_debounce, &QTimer::timeout, this, &CustomerRosterView::applySearch);

    // The add action takes its place in the header's actions beside the export.
    QList<QWidget *> actions;
    // The export button exists only with the customers.export permission; the null checks in
    // exportCsv and finishExport cover the case without it.
    if (m_ws && m_ws->can(u"customers.export"_s)) {
        m_export = new kit::Button(u"匯出 CSV"_s, kit::Button::Variant::outlined, kit::Icon::downloadDone);
        m_export->setObjectName(u"customerExport"_s);
        m_export->setToolTip(u"匯出所有顧客（CSV，可用 Excel 開啟）"_s);
        connect(m_export, &QAbstractButton::clicked, this, &CustomerRosterView::exportCsv);
        actions << m_export;
    }
    auto *add = new kit::Button(u"新增顧客"_s, kit::Button::Variant::filled, kit::Icon::personAdd);
    add->setObjectName(u"customerAdd"_s);
    connect(add, &QAbstractButton::clicked, this, &CustomerRosterView::addCustomer);
    actions << add;
    m_header = new kit::PageHeader(u"顧客名冊"_s, {}, actions, nullptr, std::nullopt, true, this);

    // The header keeps its own side insets; the body lines up with them.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_header);
    auto *column = new QVBoxLayout;
    m_column = column;
    column->setSpacing(theme::space::md);
    root->addLayout(column, 1);
    // The bar holds no rows yet; arrangeFilterBar places its parts once the width is known, from
    // resizeEvent.
    m_filterBar = buildFilterBar();
    column->addWidget(m_filterBar);
    m_panes = new QHBoxLayout;
    m_panes->setSpacing(theme::space::lg);
    m_listCard = buildListCard();
    m_panes->addWidget(m_listCard, 1);
    // The selected customer's pane sits in this card.
    m_detail = new Card(this);
    m_detail->setObjectName(u"customerDetailSlot"_s);
    auto *detailCol = new QVBoxLayout(m_detail);
    detailCol->setContentsMargins(1, 1, 1, 1);
    // Hidden until a customer is selected; arrangePanes shows it.
    m_detail->hide();
    m_panes->addWidget(m_detail);
    column->addLayout(m_panes, 1);

    auto *find = new QShortcut(QKeySequence::Find, this);
    // The Find key sequence focuses the search editor from anywhere in the view.
    connect(find, &QShortcut::activated, this, [this] { m_search->editor()->setFocus(Qt::ShortcutFocusReason); });

    connect(&core::CustomerTagStore::instance(), &core::CustomerTagStore::changed, this,
            &CustomerRosterView::rebuildTagMenu);
    // Menus and body are set up before the first load so render finds every widget it touches;
    // load(true) keeps the starting offset.
    rebuildTagMenu();
    rebuildSortMenu();
    render();
    load(true);
    core::CustomerTagStore::instance().load(m_customers);
    connect(&core::OpenRequest::customer(), &core::OpenRequest::changed, this, &CustomerRosterView::takeOpenRequest);
    // Checked once now as well as on each change, so a request made before this view existed is
    // also taken.
    takeOpenRequest();
}

void CustomerRosterView::takeOpenRequest()
{
    // Selects a customer only when the pending open request yields an id for this workspace's
    // shop.
    if (const std::optional<qint64> id = core::OpenRequest::customer().claim(widgets::shopOf(m_ws)))
        select(*id);
}

CustomerRosterView::~CustomerRosterView()
{
    m_debounce->stop();
}

QWidget *CustomerRosterView::buildFilterBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"customerFilters"_s);
    QList<kit::SubNavItem> items;
    for (const auto s : mc::quickSegments())
        items << kit::SubNavItem{mc::quickSegmentName(s), mc::quickSegmentLabel(s)};
    // Choosing the pill that is already current does nothing; another one goes through
    // chooseQuickSegment, which reloads from the first page.
    m_pills = new kit::SubNav(items, mc::quickSegmentName(m_quick), [this](const QString &id) {
        for (const auto s : mc::quickSegments())
            if (mc::quickSegmentName(s) == id && s != m_quick)
                chooseQuickSegment(s);
    }, false, bar);
    // A text change only restarts the debounce; the text itself is read in applySearch.
    m_search = new kit::ToolbarSearch(u"搜尋姓名、電話或備註"_s, [this](const QString &) { m_debounce->start(); },
                                      kSearchNarrow, bar);
    m_tagButton = new kit::Button(u"標籤"_s, kit::Button::Variant::outlined, kit::Icon::layers, bar);
    m_tagButton->setObjectName(u"tagMenuButton"_s);
    m_tagMenu = new QMenu(m_tagButton);
    // Tags are fetched again on each click; the menu itself is rebuilt when the store reports a
    // change.
    connect(m_tagButton, &QAbstractButton::clicked, this, [this] {
        core::CustomerTagStore::instance().load(m_customers);
        m_tagMenu->popup(m_tagButton->mapToGlobal(QPoint(0, m_tagButton->height())));
    });
    m_sortButton = new kit::Button(mc::sortLabel(m_sort), kit::Button::Variant::outlined, kit::Icon::tune, bar);
    m_sortButton->setObjectName(u"sortMenuButton"_s);
    m_sortButton->setToolTip(u"排序"_s);
    m_sortMenu = new QMenu(m_sortButton);
    connect(m_sortButton, &QAbstractButton::clicked, this,
            [this] { m_sortMenu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height()))); });
    m_filterRows = new QVBoxLayout(bar);
    m_filterRows->setContentsMargins(0, 0, 0, 0);
    m_filterRows->setSpacing(theme::space::sm);
    return bar;
}

void CustomerRosterView::arrangeFilterBar()
{
    // One row when the body, the width less both side insets, reaches kOneRowBarWidth; otherwise
    // search and menus on the first row and the pills on a second. If the row count already
    // matches, only the search width is updated and nothing is rebuilt.
    const bool oneRow = width() - 2 * kit::PageBody::sideInset(width()) >= kOneRowBarWidth;
    const int searchWidth = width() - 2 * kit::PageBody::sideInset(width()) >= kDetailWideFrom ? kSearchWide : kSearchNarrow;
    const bool wasOneRow = m_filterRows->count() == 1;
    if (m_filterRows->count() > 0 && wasOneRow == oneRow) {
        m_search->setFixedWidth(oneRow ? searchWidth : QWIDGETSIZE_MAX);
        return;
    }
    // Only layout items are deleted here; the pills, search and buttons stay alive as children of
    // the bar and are added again below.
    while (QLayoutItem *item = m_filterRows->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0))
                delete child;
        }
        delete item;
    }
    auto *first = new QHBoxLayout;
    first->setSpacing(theme::space::sm);
    if (oneRow) {
        first->addWidget(m_pills, 1);
        m_search->setFixedWidth(searchWidth);
        first->addWidget(m_search);
        first->addWidget(m_tagButton);
        first->addWidget(m_sortButton);
        m_filterRows->addLayout(first);
    } else {
        // In two rows the search stretches, so the fixed width from the one-row form is undone.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        first->addWidget(m_search, 1);
        first->addWidget(m_tagButton);
        first->addWidget(m_sortButton);
        m_filterRows->addLayout(first);
        auto *second = new QHBoxLayout;
        second->addWidget(m_pills, 1);
        m_filterRows->addLayout(second);
    }
}

// From top to bottom: the error callout row, a thin busy bar, the stacked body (skeleton, filtered
// empty, empty and rows, with a failure state added by render) and the pager.
QWidget *CustomerRosterView::buildListCard()
{
    auto *card = new Card(this);
    card->setObjectName(u"customerListCard"_s);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_calloutRow = new QWidget(card);
    auto *calloutLine = new QHBoxLayout(m_calloutRow);
    calloutLine->setContentsMargins(theme::insets(theme::space::md));
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, std::nullopt);
    connect(retry, &QAbstractButton::clicked, this, [this] { load(true); });
    m_callout = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, retry, m_calloutRow);
    calloutLine->addWidget(m_callout, 1);
    col->addWidget(m_calloutRow);

    m_progress = new QProgressBar(card);
    // A 0..0 range makes the bar an indeterminate busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(kProgressHeight);
    col->addWidget(m_progress);

    m_bodyStack = new QStackedWidget(card);
    m_skeleton = new kit::SkeletonList(kSkeletonRows, true, widgets::CustomerRowDelegate::kTableRowHeight,
                                       std::nullopt, m_bodyStack);
    m_bodyStack->addWidget(m_skeleton);

    // The failure state is made for each failure's text (render()).
    auto *clear = new kit::Button(u"清除篩選"_s, kit::Button::Variant::outlined);
    connect(clear, &QAbstractButton::clicked, this, &CustomerRosterView::clearFilters);
    m_filteredEmpty = new kit::EmptyState(kit::Icon::searchOff, u"沒有符合條件的顧客"_s, u"試試其他關鍵字或篩選條件。"_s,
                                          kit::EmptyState::Options{.action = clear}, m_bodyStack);
    m_bodyStack->addWidget(m_filteredEmpty);

    auto *addFirst = new kit::Button(u"新增顧客"_s, kit::Button::Variant::filled, kit::Icon::personAdd);
    addFirst->setObjectName(u"customerAddFirst"_s);
    connect(addFirst, &QAbstractButton::clicked, this, &CustomerRosterView::addCustomer);
    m_empty = new kit::EmptyState(kit::Icon::people, u"還沒有顧客"_s,
                                  u"顧客加 LINE 好友、傳訊息或預約後會自動出現在這裡，也可以手動新增。"_s,
                                  kit::EmptyState::Options{.action = addFirst}, m_bodyStack);
    m_bodyStack->addWidget(m_empty);

    m_rows = new QWidget(m_bodyStack);
    auto *rowsCol = new QVBoxLayout(m_rows);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->setSpacing(0);
    m_tableHeader = new widgets::RosterHeader(m_rows);
    rowsCol->addWidget(m_tableHeader);
    m_list = new QListView(m_rows);
    m_list->setObjectName(u"customerList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No view selection: the selected customer is held by the model and drawn by the delegate, and
    // clicks select through the clicked handler below.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->viewport()->setAutoFillBackground(false);
    // The header is given the list viewport's width, which leaves out a vertical scroll bar, so it
    // lines up with the rows.
    m_tableHeader->setRowWidth([this] { return m_list->viewport()->width(); });
    m_model = new widgets::CustomerRosterModel(this);
    m_delegate = new widgets::CustomerRowDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Ignores a click whose row lies past the model's customer list.
        if (index.row() < m_model->customers().size())
            select(m_model->customers().at(index.row()).id);
    });
    rowsCol->addWidget(m_list, 1);
    m_bodyStack->addWidget(m_rows);
    col->addWidget(m_bodyStack, 1);

    m_pager = new QWidget(card);
    m_pager->setObjectName(u"customerPager"_s);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::sm);
    m_pagerText = new QLabel(m_pager);
    pager->addWidget(m_pagerText, 1);
    m_refresh = new kit::Button(u"重新整理"_s, kit::Button::Variant::text, kit::Icon::refresh, m_pager);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(true); });
    m_previous = new kit::Button(u"上一頁"_s, kit::Button::Variant::outlined, kit::Icon::chevronLeft, m_pager);
    connect(m_previous, &QAbstractButton::clicked, this, &CustomerRosterView::previousPage);
    m_next = new kit::Button(u"下一頁"_s, kit::Button::Variant::outlined, std::nullopt, m_pager);
    m_next->setTrailingIcon(kit::Icon::chevronRight);
    connect(m_next, &QAbstractButton::clicked, this, &CustomerRosterView::nextPage);
    pager->addWidget(m_refresh);
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    col->addWidget(m_pager);
    return card;
}

std::optional<qint64> CustomerRosterView::selectedId() const
{
    return m_model->selectedId();
}

bool CustomerRosterView::filtered() const
{
    return !m_searchText.isEmpty() || m_tag || m_quick != mc::CustomerQuickSegment::all;
}

// Until a page has loaded, the body is the skeleton or, after an error, the failure state; once
// items exist, an error shows only in the callout above the rows. An empty page counts as
// filtered-empty when a search, tag or non-all segment is set.
CustomerRosterView::Body CustomerRosterView::body() const
{
    if (!m_hasItems)
        return m_error ? Body::failed : Body::skeleton;
    if (m_model->rowCount() == 0)
        return filtered() ? Body::filteredEmpty : Body::empty;
    return Body::rows;
}

bool CustomerRosterView::tableForm() const
{
    return m_listCard->width() >= kTableWidth;
}

QString CustomerRosterView::pagerText() const
{
    return m_pagerText->text();
}

QAbstractButton *CustomerRosterView::previousButton() const
{
    return m_previous;
}

QAbstractButton *CustomerRosterView::nextButton() const
{
    return m_next;
}

QAbstractButton *CustomerRosterView::refreshButton() const
{
    return m_refresh;
}

QWidget *CustomerRosterView::calloutWidget() const
{
    return m_calloutRow;
}

void CustomerRosterView::load(bool keepOffset)
{
    // Each call takes a new generation, and an answer whose generation is no longer current is
    // dropped, so after two quick searches only the second answer is applied. keepOffset false
    // returns to the first page.
    const quint64 generation = ++m_generation;
    if (!keepOffset)
        m_offset = 0;
    m_loading = true;
    m_error.reset();
    core::CustomerApi::ListQuery query;
    query.limit = kPageSize;
    query.q = m_searchText;
    query.tag = m_tag.value_or(QString());
    query.segment = mc::quickSegmentFilter(m_quick);
    query.sort = m_sort;
    query.offset = m_offset;
    // Captured at request time, so the blocked filter below matches the query that was sent even
    // if the segment changes before the answer.
    const mc::CustomerQuickSegment quick = m_quick;
    render();
    m_customers.list(query, this, [this, generation, quick](const core::ApiResult<mc::CustomerPage> &r) {
        if (generation != m_generation)
            return;
        m_loading = false;
        if (r.ok()) {
            QList<mc::Customer> items = r.value().items;
            // For the blocked segment, customers not flagged blocked are removed from the page
            // after it arrives.
            if (quick == mc::CustomerQuickSegment::blocked)
                items.removeIf([](const mc::Customer &c) { return !c.blocked; });
            m_model->setCustomers(items);
            // Once set, m_hasItems stays true here, so a later failure keeps the rows and shows
            // the callout instead of the failure state.
            m_hasItems = true;
            m_total = r.value().total;
        } else {
            // On failure the model keeps its previous customers.
            m_error = r.error();
        }
        render();
        // Emitted after render on success and on failure alike; addCustomer waits on it to select
        // a new customer.
        Q_EMIT loaded();
    });
}

void CustomerRosterView::applySearch()
{
    const QString text = m_search->text().trimmed();
    // Unchanged trimmed text, e.g. only a trailing space added, does not reload.
    if (text == m_searchText)
        return;
    m_searchText = text;
    load(false);
}

void CustomerRosterView::chooseQuickSegment(mc::CustomerQuickSegment s)
{
    m_quick = s;
    // The pills are told which one is now current.
    m_pills->setItems(m_pills->items(), mc::quickSegmentName(s));
    load(false);
}

void CustomerRosterView::chooseTag(const std::optional<QString> &tag)
{
    m_tag = tag;
    updateMenuButtons();
    rebuildTagMenu();
    load(false);
}

void CustomerRosterView::chooseSort(mc::CustomerSort s)
{
    m_sort = s;
    updateMenuButtons();
    rebuildSortMenu();
    load(false);
}

void CustomerRosterView::clearFilters()
{
    // The pending debounce is stopped and the editor cleared with its signals blocked, so no
    // applySearch runs afterwards.
    m_debounce->stop();
    {
        const QSignalBlocker block(m_search->editor());
        m_search->editor()->clear();
    }
    m_searchText.clear();
    m_tag.reset();
    m_quick = mc::CustomerQuickSegment::all;
    m_pills->setItems(m_pills->items(), mc::quickSegmentName(m_quick));
    updateMenuButtons();
    rebuildTagMenu();
    load(false);
}

void CustomerRosterView::previousPage()
{
    // Never below zero: from an offset smaller than a page it goes to 0.
    m_offset = std::max<qint64>(0, m_offset - kPageSize);
    load(true);
}

void CustomerRosterView::nextPage()
{
    // No upper bound here; render disables the button once offset plus shown rows reaches the
    // total.
    m_offset += kPageSize;
    load(true);
}

void CustomerRosterView::select(std::optional<qint64> id)
{
    // Another customer, or none, drops what was typed for this one: asked first.
    if (m_detailView && (!id || m_detailView->customerId() != *id)) {
        const QList<kit::UnsavedChanges *> typed = kit::UnsavedChanges::dirtyUnder(m_detailView);
        if (!typed.isEmpty()) {
            QPointer<CustomerRosterView> self(this);
            // The selection is retried only if the member chooses to leave and the view still
            // exists; otherwise the current pane stays.
            kit::askDiscard(this, typed, [self, id](bool leave) {
                if (self && leave)
                    self->select(id);
            });
            return;
        }
    }
    m_model->setSelectedId(id);
    // Every customer gets a pane of its own: nothing typed for one shows
    // for another.
    if (m_detailView && (!id || m_detailView->customerId() != *id)) {
        m_detailView->hide();
        // Deleted later, since this may run from one of the pane's own signals.
        m_detailView->deleteLater();
        m_detailView = nullptr;
    }
    if (id && !m_detailView) {
        // A close icon for the side pane in wide form, a back chevron in narrow form where the
        // pane replaces the list; chosen once, at creation.
        const bool wide = width() >= kWideWidth;
        m_detailView = new widgets::CustomerDetailView(m_ws, m_customers, *id,
                                                       wide ? kit::Icon::close : kit::Icon::chevronLeft, m_detail);
        connect(m_detailView, &widgets::CustomerDetailView::closeRequested, this, [this] { select(std::nullopt); });
        connect(m_detailView, &widgets::CustomerDetailView::changed, this,
                [this](const mc::Customer &c) { m_model->replace(c); });
        // -1: the pane kept its customer after a merge; the list reloads.
        connect(m_detailView, &widgets::CustomerDetailView::deleted, this, [this](qint64 gone) {
            // A positive id clears the selection only when it is the one shown; -1 only reloads.
            if (gone > 0 && selectedId() == gone)
                select(std::nullopt);
            load(true);
        });
        connect(m_detailView, &widgets::CustomerDetailView::openCustomerRequested, this,
                [this](qint64 kept) { select(kept); });
        m_detail->layout()->addWidget(m_detailView);
    }
    arrangePanes();
}

void CustomerRosterView::addCustomer()
{
    // After creation the view reloads at the current offset and selects the new customer once that
    // reload answers. A one-shot QObject owns the loaded connection and is deleted after its first
    // emission, which ends the connection.
    widgets::showCreateCustomerDialog(this, m_customers, [self = QPointer<CustomerRosterView>(this)](
                                                             std::optional<mc::Customer> created) {
        if (!self || !created)
            return;
        widgets::showCustomerSnack(self, u"已建立顧客「"_s + created->label() + u"」"_s);
        const qint64 id = created->id;
        // An id of 0 is not selected; the list still reloads.
        if (id != 0) {
            // Selected once the reload that holds it has answered.
            auto *once = new QObject(self);
            connect(self.data(), &CustomerRosterView::loaded, once, [self, once, id] {
                once->deleteLater();
                if (self)
                    self->select(id);
            });
        }
        self->load(true);
    });
}

void CustomerRosterView::exportCsv()
{
    // A second click while an export runs is ignored; finishExport clears the flag on every path:
    // API failure, written file or clipboard fallback.
    if (m_exporting)
        return;
    m_exporting = true;
    if (m_export) {
        m_export->setBusy(true);
        m_export->setEnabled(false);
    }
    m_customers.exportCsv(this, [this](const core::ApiResult<QString> &r) {
        if (!r.ok()) {
            widgets::showCustomerSnack(this, u"匯出失敗："_s + core::customerErrorText(r.error()), true);
            finishExport();
            return;
        }
        const QString text = r.value();
        // The file name is built from today's date, and the write happens off the calling thread
        // with the outcome handed back here.
        core::writeCsvFileAsync(core::downloadsDir(), core::customerCsvName(QDate::currentDate()), text, this,
                                [this, text](const core::CsvWriteOutcome &out) {
                                    if (out.path) {
                                        const QString path = *out.path;
                                        widgets::showCustomerSnack(
                                            this, u"已匯出到「下載」資料夾："_s + core::fileNameOf(path), false,
                                            u"開啟"_s, [this, path] { kit::openLocalFile(this, path); });
                                    } else {
                                        // Never over an existing file: the text goes to the clipboard.
                                        QGuiApplication::clipboard()->setText(core::withoutByteOrderMark(text));
                                        // Built only when the outcome has no path, after the CSV
                                        // text has gone to the clipboard.
                                        auto *body = new QWidget;
                                        auto *col = new QVBoxLayout(body);
                                        col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl,
                                                                theme::space::lg);
                                        auto *message = new kit::Text(
                                            core::kbd(u"無法寫入「下載」資料夾，所以改為把 CSV 內容複製到剪貼簿。\n\n"
                                                      u"請開啟 Excel 或 Numbers 新文件後直接貼上（⌘V）。"_s),
                                            theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
                                        message->setWrapping(true);
                                        col->addWidget(message);
                                        auto *ok = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
                                        kit::AppDialog::Options o;
                                        o.group = u"customers"_s;
                                        o.width = 480;
                                        o.actions = {ok};
                                        auto *dialog = new kit::AppDialog(u"已複製到剪貼簿"_s, kit::Icon::copy, body,
                                                                          o, window());
                                        dialog->setObjectName(u"exportClipboardDialog"_s);
                                        // open() shows the dialog window-modal and returns at
                                        // once; WA_DeleteOnClose frees it after accept.
                                        dialog->setAttribute(Qt::WA_DeleteOnClose);
                                        connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
                                        dialog->open();
                                    }
                                    finishExport();
                                });
    });
}

void CustomerRosterView::finishExport()
{
    m_exporting = false;
    if (m_export) {
        m_export->setBusy(false);
        m_export->setEnabled(true);
    }
}

void CustomerRosterView::updateMenuButtons()
{
    // With a tag chosen the button shows the tag itself and takes the primary accent; an empty
    // ColorFn removes the accent.
    m_tagButton->setText(m_tag.value_or(u"標籤"_s));
    m_tagButton->setAccent(m_tag ? theme::ColorFn([] { return theme::AppTheme::scheme().primary; }) : theme::ColorFn());
    m_sortButton->setText(mc::sortLabel(m_sort));
}

void CustomerRosterView::rebuildTagMenu()
{
    // The "any tag" entry appears only while a tag is chosen. At most kMaxMenuTags tags are listed
    // in the store's order, each followed by a tab and its count, which QMenu shows in the
    // shortcut column.
    m_tagMenu->clear();
    const QColor ink = theme::AppTheme::scheme().onSurfaceVariant;
    if (m_tag)
        m_tagMenu->addAction(u"不限標籤"_s, this, [this] { chooseTag(std::nullopt); });
    const auto &tags = core::CustomerTagStore::instance().tags();
    if (tags.isEmpty()) {
        m_tagMenu->addAction(u"尚未有顧客標籤"_s)->setEnabled(false);
        return;
    }
    for (qsizetype i = 0; i < tags.size() && i < kMaxMenuTags; ++i) {
        const QString tag = tags.at(i).tag;
        const bool chosen = m_tag && *m_tag == tag;
        // The chosen tag gets a check icon, the others a layers icon.
        QAction *action = m_tagMenu->addAction(kit::makeIcon(chosen ? kit::Icon::check : kit::Icon::layers, ink),
                                               kit::menuText(tag) + u"\t"_s + QString::number(tags.at(i).count));
        connect(action, &QAction::triggered, this, [this, tag] { chooseTag(tag); });
    }
}

void CustomerRosterView::rebuildSortMenu()
{
    m_sortMenu->clear();
    const QColor ink = theme::AppTheme::scheme().onSurfaceVariant;
    for (const auto s : mc::customerSorts()) {
        QAction *action = m_sortMenu->addAction(u"依"_s + mc::sortLabel(s));
        // Only the current sort gets a check icon.
        if (s == m_sort)
            action->setIcon(kit::makeIcon(kit::Icon::check, ink));
        connect(action, &QAction::triggered, this, [this, s] { chooseSort(s); });
    }
}

// Derives every visible state from m_hasItems, m_loading, m_error, the model and the offset; it
// runs when a load starts and again when its answer arrives.
void CustomerRosterView::render()
{
    // Callout and progress only over customers already shown.
    m_calloutRow->setVisible(m_hasItems && m_error);
    if (m_error)
        m_callout->setMessage(u"更新失敗："_s + core::customerErrorText(*m_error));
    m_progress->setVisible(m_hasItems && m_loading);
    const Body b = body();
    switch (b) {
    case Body::skeleton: m_bodyStack->setCurrentWidget(m_skeleton); break;
    case Body::failed: {
        const QString text = core::customerErrorText(*m_error);
        // The failure state is rebuilt only when the error text differs from the one it was built
        // for; the same text reuses it.
        if (!m_failed || m_failedFor != text) {
            delete m_failed;
            auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, std::nullopt);
            connect(retry, &QAbstractButton::clicked, this, [this] { load(true); });
            m_failed = new kit::EmptyState(kit::Icon::cloudOff, u"無法載入顧客"_s, text,
                                           kit::EmptyState::Options{.action = retry,
                                                                    .color = theme::AppTheme::scheme().error},
                                           m_bodyStack);
            m_failedFor = text;
            m_bodyStack->addWidget(m_failed);
        }
        m_bodyStack->setCurrentWidget(m_failed);
        break;
    }
    case Body::filteredEmpty: m_bodyStack->setCurrentWidget(m_filteredEmpty); break;
    case Body::empty: m_bodyStack->setCurrentWidget(m_empty); break;
    case Body::rows: m_bodyStack->setCurrentWidget(m_rows); break;
    }
    const qint64 shown = m_model->rowCount();
    // An empty first page has nothing to count ("第 1–0 筆"); a later one
    // keeps the way back.
    m_pager->setVisible(m_hasItems && (shown > 0 || m_offset > 0));
    // Example: offset 50 with 20 rows shown reads from 51 to 70, followed by the formatted total.
    kit::setRichText(m_pagerText, u"第 %1–%2 筆，共 <b>%3</b> 位顧客"_s.arg(m_offset + 1)
                                      .arg(m_offset + shown)
                                      .arg(kit::fmtInt(double(m_total))));
    m_refresh->setEnabled(!m_loading);
    m_previous->setEnabled(m_offset > 0 && !m_loading);
    // Example: offset 50, 20 shown and a total of 70 disables next.
    m_next->setEnabled(m_offset + shown < m_total && !m_loading);
}

// Wide (view at least kWideWidth): list and pane side by side, the pane fixed at kDetailWide or
// kDetailNarrow by body width. Narrow: the pane fills the row while list and filters hide. Table
// rows are used when the list card is wide enough or, with no selection, when the body is, since
// the card may not have grown yet.
void CustomerRosterView::arrangePanes()
{
    const std::optional<qint64> selected = m_model->selectedId();
    const bool wide = width() >= kWideWidth;
    const int bodyWidth = width() - 2 * kit::PageBody::sideInset(width());
    m_detail->setVisible(selected.has_value());
    m_detail->setFixedWidth(!selected || !wide ? QWIDGETSIZE_MAX : bodyWidth >= kDetailWideFrom ? kDetailWide
                                                                                              : kDetailNarrow);
    // setFixedWidth(QWIDGETSIZE_MAX) also raised the minimum to that value; lowering it lets the
    // narrow pane fit the row.
    if (!wide && selected)
        m_detail->setMinimumWidth(0);
    // Narrow: the pane stands in place of the list and the filters.
    const bool instead = selected && !wide;
    m_listCard->setVisible(!instead);
    m_filterBar->setVisible(!instead);
    const bool table = m_listCard->width() >= kTableWidth || (!selected && bodyWidth >= kTableWidth);
    if (m_delegate->table() != table) {
        m_delegate->setTable(table);
        // Uniform item sizes keep a cached row size, so the view is reset and laid out again for
        // the other form.
        m_list->reset();
        m_list->doItemsLayout();
    }
    m_tableHeader->setVisible(table);
}

void CustomerRosterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = kit::PageBody::sideInset(width());
    // The body's side insets match the header's, which keeps its own.
    m_column->setContentsMargins(side, 0, side, theme::space::lg);
    const QWidget *window = this->window();
    // The subtitle is shown only while the window is at least kSubtitleMinHeight tall.
    m_header->setSubtitle(window && window->height() >= kSubtitleMinHeight
                              ? u"加 LINE 好友、傳訊息或預約過的客人都會自動存進來。"_s
                              : QString());
    arrangeFilterBar();
    arrangePanes();
    // The card's width is known after layout: check the form again then.
    QTimer::singleShot(0, this, [this] {
        const bool table = tableForm();
        if (m_delegate->table() != table) {
            m_delegate->setTable(table);
            m_list->reset();
            m_list->doItemsLayout();
        }
        m_tableHeader->setVisible(table);
    });
}

void CustomerRosterView::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the pane only while a customer is selected; otherwise the key goes to the
    // default handling.
    if (event->key() == Qt::Key_Escape && m_model->selectedId()) {
        select(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pages
