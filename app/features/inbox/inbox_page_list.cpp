// The page's list column: search, filter tabs, tag filter and the rows with
// their empty and failed states.
#include "features/inbox/inbox_page.h"

#include "features/inbox/data/conv_controller.h"
#include "core/nav_registry.h"
#include "features/inbox/data/server_clock.h"
#include "features/inbox/conversation_rows.h"
#include "features/inbox/list_parts.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icons.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using Filter = core::ConversationList::Filter;

namespace pages {

namespace {
// The order here is the tab order, and updateTabs matches m_tabs by this index.
constexpr Filter kTabs[] = {Filter::all, Filter::pending, Filter::unread, Filter::open, Filter::closed};
// Relative stretch for each tab in the same order; the pending tab gets the largest share.
constexpr int kTabStretch[] = {3, 5, 4, 4, 4};
} // namespace

QWidget *InboxPage::buildListPane()
{
    auto *pane = new QWidget(this);
    auto *col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // kNarrowListWidth is only the starting width; the next lines free it to fill the row.
    m_searchField = new kit::ToolbarSearch(u"搜尋姓名或訊息"_s, {}, kNarrowListWidth, pane);
    // It fills the row beside the tag button.
    m_searchField->setMinimumWidth(0);
    m_searchField->setMaximumWidth(QWIDGETSIZE_MAX);
    m_searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search = m_searchField->editor();
    // Each edit goes straight to the list as search input.
    connect(m_searchField, &kit::ToolbarSearch::changed, m_list, &core::ConversationList::setSearchInput);
    m_tagButton = new kit::IconButton(kit::Icon::badge, u"依顧客標籤篩選"_s, pane);
    m_tagButton->setObjectName(u"inboxTagButton"_s);
    // Being checkable lets the button show an active tag filter. A click toggles it, so
    // openTagMenu and updateTabs reset it from the filter.
    m_tagButton->setCheckable(true);
    connect(m_tagButton, &QAbstractButton::clicked, this, &InboxPage::openTagMenu);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::xs);
    searchRow->setSpacing(theme::space::xs);
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_tagButton);
    col->addLayout(searchRow);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    // 5 is the size of kTabs and kTabStretch; updateTabs casts each m_tabs entry back to
    // FilterTab.
    for (int i = 0; i < 5; ++i) {
        // Only the pending tab gets true for the second argument.
        auto *tab = new widgets::FilterTab(core::ConversationList::filterLabel(kTabs[i]), kTabs[i] == Filter::pending, pane);
        tab->setObjectName(u"inboxTab"_s);
        // updateTabs runs right away so the checked tab follows the click before the list's next
        // signal.
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            m_list->setFilter(kTabs[i]);
            updateTabs();
        });
        m_tabs << tab;
        tabs->addWidget(tab, kTabStretch[i]);
    }
    col->addLayout(tabs);
    m_tagChip = new widgets::TagChip(pane);
    m_tagChip->hide();
    // Clearing the chip removes the tag filter from the list.
    connect(m_tagChip, &widgets::TagChip::cleared, this, [this] { m_list->setTag(std::nullopt); });
    col->addWidget(m_tagChip, 0, Qt::AlignLeft);
    col->addWidget(new kit::Rule(0, pane));
    m_progress = new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                         [] { return theme::AppTheme::tokens().fillMuted; }, pane);
    m_progress->setFixedHeight(kProgressHeight);
    auto *progressRoom = new QWidget(pane);  // keeps its 2 pixels while hidden
    progressRoom->setFixedHeight(kProgressHeight);
    new QVBoxLayout(progressRoom);
    progressRoom->layout()->setContentsMargins(0, 0, 0, 0);
    progressRoom->layout()->addWidget(m_progress);
    col->addWidget(progressRoom);

    col->addWidget(buildListBody(pane), 1);
    // Made after buildListBody because it needs m_view.
    m_ticker = new widgets::RowCountdownTicker(m_view, m_clock, this);
    return pane;
}

// The placeholder rows, the empty or failed state, or the rows under a callout.
QWidget *InboxPage::buildListBody(QWidget *pane)
{
    // Pages are added in the order skeleton, state, rows, matching the Body enum in updateList.
    m_listBody = new QStackedWidget(pane);
    // The placeholder rows fill what height there is and cut off below: they
    // must not make the page taller than a short window.
    auto *skeleton = new kit::ScrollArea(m_listBody);
    skeleton->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skeleton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shows kSkeletonRows placeholder rows at the real row height, so the switch to real rows does
    // not jump.
    skeleton->setContent(new kit::SkeletonList(kSkeletonRows, true, widgets::ConversationDelegate::kRowHeight, {}));
    m_listBody->addWidget(skeleton);
    m_listState = new QWidget(m_listBody);  // the empty or failed state, made as it is needed
    new QVBoxLayout(m_listState);
    m_listBody->addWidget(m_listState);
    auto *rows = new QWidget(m_listBody);
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->setSpacing(0);
    m_calloutSlot = new QWidget(rows);
    new QVBoxLayout(m_calloutSlot);
    m_calloutSlot->layout()->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, 0);
    m_calloutSlot->hide();
    rowsCol->addWidget(m_calloutSlot);
    // The model and delegate are owned by the page, not by the view.
    m_model = new widgets::ConversationListModel(this);
    m_delegate = new widgets::ConversationDelegate(m_clock, this);
    m_view = new QListView(rows);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // A picture that arrives later repaints the viewport so the avatar appears.
    connect(m_delegate, &widgets::ConversationDelegate::pictureArrived, m_view->viewport(),
            [this] { m_view->viewport()->update(); });
    m_view->setUniformItemSizes(true);
    // Rows are as wide as the pane, never wider.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMouseTracking(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    // With no selection here, the highlighted row is only the one the model marks through
    // setSelectedId.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->installEventFilter(this);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Guards against a click on a row index beyond the current conversations.
        if (index.row() < m_model->conversations().size())
            select(m_model->conversations().at(index.row()));
    });
    rowsCol->addWidget(m_view, 1);
    m_listBody->addWidget(rows);
    return m_listBody;
}

void InboxPage::openTagMenu()
{
    // The click has just toggled the button; this puts it back to whether a tag filter is set.
    m_tagButton->setChecked(m_list->tag().has_value());
    auto *menu = new QMenu(m_tagButton);
    // Each opening builds a new menu, which deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(u"inboxTagMenu"_s);
    const QColor ink = theme::AppTheme::scheme().onSurface;
    if (m_list->knownTags().isEmpty()) {
        menu->addAction(u"尚未有顧客標籤"_s)->setEnabled(false);
    } else {
        // The entry for no tag limit only appears while a tag is set.
        if (m_list->tag())
            connect(menu->addAction(kit::makeIcon(kit::Icon::kbFilterOff, ink), u"不限標籤"_s), &QAction::triggered, this,
                    [this] { m_list->setTag(std::nullopt); });
        QStringList tags = m_list->knownTags().values();
        // Sorted, so the menu lists tags in the same order on every opening.
        std::sort(tags.begin(), tags.end());
        for (const QString &tag : std::as_const(tags)) {
            const bool current = m_list->tag() == tag;
            QAction *action =
                menu->addAction(kit::makeIcon(current ? kit::Icon::check : kit::Icon::badge, ink), kit::menuText(tag));
            connect(action, &QAction::triggered, this, [this, tag] { m_list->setTag(tag); });
        }
    }
    // Opens just below the button's bottom edge.
    menu->popup(m_tagButton->mapToGlobal(QPoint(0, m_tagButton->height())));
}

void InboxPage::updateTabs()
{
    if (!m_list)
        return;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const Filter f = kTabs[i];
        auto *tab = static_cast<widgets::FilterTab *>(m_tabs[i]);
        // Only the pending and unread tabs carry a count; the others get 0.
        tab->setCount(f == Filter::pending ? m_list->pendingCount() : f == Filter::unread ? m_list->unreadCount() : 0);
        tab->setChecked(m_list->filter() == f);
    }
    // At most one pill: an unsteady connection, else the waiting, else the unread.
    const bool unsteady = m_list->failures() >= 2;
    m_offlinePill->setVisible(unsteady);
    QString pill;
    kit::StatusTone tone = kit::StatusTone::danger;
    // With 3 waiting and 5 unread the pill reads the waiting count in danger tone. With 0 waiting
    // and 5 unread it shows the unread count in brand tone.
    if (const int pending = m_list->loadedPending(); pending > 0) {
        pill = u"%1 則待人工"_s.arg(pending);
    } else if (const int unread = m_list->loadedUnread(); unread > 0) {
        pill = u"%1 則未讀"_s.arg(unread);
        tone = kit::StatusTone::brand;
    }
    m_pill->setLabel(pill);
    m_pill->setTone(tone);
    m_pill->setVisible(!unsteady && !pill.isEmpty());
    m_tagButton->setChecked(m_list->tag().has_value());
    m_tagChip->setVisible(m_list->tag().has_value());
    if (m_list->tag())
        m_tagChip->setTag(*m_list->tag());
    // The bar shows only on reloads; the first load shows the skeleton instead.
    m_progress->setVisible(m_list->loading() && m_list->loadedOnce());
    m_refresh->setEnabled(!m_list->loading());
}

void InboxPage::updateList()
{
    if (!m_list)
        return;
    m_model->setConversations(m_list->conversations());
    const bool empty = m_list->conversations().isEmpty();
    // Any tab other than all, any search text or any tag counts as filtered.
    const bool filtered = m_list->filter() != Filter::all || !m_list->searchText().isEmpty() || m_list->tag();
    enum Body { bodySkeleton, bodyState, bodyRows };
    QString state;  // which empty or failed state shows, so it is made once
    // The skeleton shows only while the first load is running and nothing is shown yet.
    if (m_list->loading() && !m_list->loadedOnce() && empty) {
        m_listBody->setCurrentIndex(bodySkeleton);
        return;
    }
    // The error text is part of the key, so a different error rebuilds the state while the same
    // one is left alone.
    if (m_list->error() && empty)
        state = u"error\n"_s + *m_list->error();
    else if (empty && filtered)
        state = u"filtered"_s;
    else if (empty)
        state = lineOk() ? u"empty"_s : u"noLine"_s;
    // Rows that are present still show: a failed refresh over them becomes a callout above the
    // rows.
    if (state.isEmpty()) {
        m_listBody->setCurrentIndex(bodyRows);
        setCallout(m_list->error() ? u"更新失敗："_s + *m_list->error() : QString());
        return;
    }
    m_listBody->setCurrentIndex(bodyState);
    // The same state as last time keeps its widgets, so repeated polls do not rebuild them.
    if (state == m_stateKey)
        return;
    m_stateKey = state;
    QLayout *box = m_listState->layout();
    // Widgets are deleted later because one of them may own the button whose click led here.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget *shown = nullptr;
    if (state.startsWith(u"error"_s)) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
        connect(retry, &QAbstractButton::clicked, this, [this] { m_list->loadList(); });
        shown = new kit::EmptyState(kit::Icon::cloudOff, u"無法載入對話"_s, *m_list->error(),
                                    {.action = retry, .color = theme::AppTheme::scheme().error, .compact = true}, m_listState);
    } else if (state == u"filtered"_s) {
        auto *clear = new kit::Button(u"清除篩選"_s, kit::Button::Variant::outlined);
        clear->setObjectName(u"inboxClearFilters"_s);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            // The editor is cleared as well, so its text matches the list's cleared search.
            m_search->clear();
            m_list->clearFilters();
        });
        shown = new kit::EmptyState(kit::Icon::searchOff, u"沒有符合條件的對話"_s, u"試試其他篩選條件或關鍵字。"_s,
                                    {.action = clear, .compact = true}, m_listState);
    } else if (state == u"noLine"_s) {
        auto *connectLine = new kit::Button(u"連接 LINE"_s, kit::Button::Variant::filled, kit::Icon::link);
        connect(connectLine, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"line.connect"_s); });
        shown = new kit::EmptyState(kit::Icon::chat, u"還沒有對話"_s, u"先連接 LINE 官方帳號，顧客傳來的訊息就會出現在這裡。"_s,
                                    {.action = connectLine, .compact = true}, m_listState);
    } else {
        shown = new kit::EmptyState(kit::Icon::chat, u"還沒有對話"_s,
                                    u"顧客在 LINE 傳訊息給你的官方帳號後，對話會自動出現在這裡。"_s,
                                    kit::EmptyState::Options{.compact = true}, m_listState);
    }
    shown->setObjectName(u"inboxListState"_s);
    box->addWidget(shown);
}

void InboxPage::setCallout(const QString &text)
{
    // The same text keeps the current callout; empty text removes it and hides the slot.
    if (text == m_calloutText)
        return;
    m_calloutText = text;
    QLayout *box = m_calloutSlot->layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_calloutSlot->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    // The retry button reloads the list, just like the one in the full error state.
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
    connect(retry, &QAbstractButton::clicked, this, [this] { m_list->loadList(); });
    auto *callout = new kit::Callout(text, kit::StatusTone::danger, kit::Icon::error, {}, retry, m_calloutSlot);
    callout->setObjectName(u"inboxListCallout"_s);
    box->addWidget(callout);
}

} // namespace pages
