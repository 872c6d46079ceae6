/*
 * Shows the shop's conversation inbox: a searchable, filter-tabbed conversation list beside the
 * open thread, with a hidden column kept for a customer panel. Without the inbox permission only a
 * locked empty state is built and no controllers exist, which is why most methods first check
 * m_list or a pane member for null. ConversationList loads, polls and counts; the page mirrors its
 * signals into the list model, the tab labels and a status pill. Selecting a conversation creates
 * a fresh ConvController and ThreadPane and retires the previous pair, and the page width decides
 * whether one, two or three panes show.
 */
#include "pages/inbox_page.h"

#include "core/ai_enabled.h"
#include "core/conv_controller.h"
#include "core/open_requests.h"
#include "core/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "widgets/ai/ai_enabled_switch.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/inbox/conversation_rows.h"
#include "widgets/inbox/thread_pane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using Filter = core::ConversationList::Filter;
using models::inbox::Conversation;

namespace pages {

namespace {
// Tab order; kTabStretch holds each tab's stretch at the same index, and buildListPane's loop of
// five reads both arrays, so all three must stay in step.
constexpr Filter kTabs[] = {Filter::all, Filter::pending, Filter::unread, Filter::open, Filter::closed};
constexpr int kTabStretch[] = {3, 5, 4, 4, 4};
} // namespace

InboxPage::InboxPage(core::WorkspaceController *ws, const QString &section, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_section(section)
{
    setObjectName(u"inbox"_s);
    // A null workspace controller counts as no permission.
    m_allowed = ws && ws->can(u"inbox"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_allowed) {
        layout->addWidget(new kit::EmptyState(kit::Icon::lock, u"你的帳號沒有這個權限"_s,
                                              u"收件匣需要店主或店長開放權限，請聯絡店主。"_s, this));
        return;
    }
    build();
}

InboxPage::~InboxPage()
{
    if (m_list)
        m_list->stopPolling();
    if (m_thread)
        m_thread->dispose();
}

bool InboxPage::active() const
{
    return m_appActive && isVisible();
}

void InboxPage::build()
{
    // These exist only for permitted users; the list receives active() as a callback, which needs
    // the app in the foreground and the page visible.
    m_api = new core::WorkerApi(m_ws, this);
    m_ai = new core::AiEnabledController(m_api, this);
    widgets::AiEnabledScope::install(this, m_ai);
    // Wraps the system clock; onOpenRequest syncs it from the "server_time" field of a fetched
    // conversation.
    m_clock = new core::ServerClock(core::Clock::system(), this);
    m_list = new core::ConversationList(m_api, m_clock, [this] { return active(); }, core::Clock::system(), this);

    auto *refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        m_list->loadList();
        m_ai->load();
    });
    m_pill = new QLabel(this);
    m_pill->setObjectName(u"inboxPill"_s);
    QList<QWidget *> actions = widgets::aiEnabledHeaderActions(this);
    actions << m_pill << refresh;
    // Header actions run the AI switch actions first, then the status pill, then refresh.
    m_header = new kit::PageHeader(u"收件匣"_s, {}, actions, nullptr, std::nullopt, true);

    auto *work = new QWidget(this);
    auto *row = new QHBoxLayout(work);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_listPane = buildListPane();
    row->addWidget(m_listPane);
    m_divider = new QFrame(work);
    static_cast<QFrame *>(m_divider)->setFrameShape(QFrame::VLine);
    row->addWidget(m_divider);
    m_threadSlot = new QStackedWidget(work);
    m_threadSlot->addWidget(widgets::makeNoSelection(m_threadSlot));
    row->addWidget(m_threadSlot, 1);
    // The customer panel's column (three panes); empty until the panel comes.
    m_panelSlot = new QWidget(work);
    m_panelSlot->setObjectName(u"customerPanelSlot"_s);
    m_panelSlot->setFixedWidth(kPanelWidth);
    m_panelSlot->hide();
    row->addWidget(m_panelSlot);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(work, 1);
    // Adds to the layout the constructor set on the page; build must run after that layout exists
    // or this cast would dereference null.
    static_cast<QVBoxLayout *>(this->layout())->addLayout(column);

    connect(m_list, &core::ConversationList::itemsChanged, this, &InboxPage::updateList);
    // A full change refreshes the tab counts and the list; itemsChanged refreshes only the list.
    connect(m_list, &core::ConversationList::changed, this, [this] {
        updateTabs();
        updateList();
    });
    connect(m_list, &core::ConversationList::openConversationUpdated, this, [this](const Conversation &c) {
        if (m_thread)
            m_thread->updateFromList(c);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool was = m_appActive;
        // A window that only lost focus is still in the foreground.
        m_appActive = state != Qt::ApplicationSuspended && state != Qt::ApplicationHidden;
        if (m_appActive && !was)
            resume();
    });
    connect(&core::OpenRequest::conversation(), &core::OpenRequest::changed, this, &InboxPage::onOpenRequest);

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Each shortcut fires only while focus is inside this page.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_search->setFocus(); });
    auto *next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { selectRelative(1); });
    auto *prev = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { selectRelative(-1); });

    // Queued so the first load, the AI state and any waiting open request run on the next
    // event-loop turn, after construction; the poll schedule and initial tab and pane states are
    // set now.
    QMetaObject::invokeMethod(this, [this] {
        m_list->loadList();
        m_ai->load();
        onOpenRequest();
    }, Qt::QueuedConnection);
    m_list->scheduleListPoll();
    updateTabs();
    updateThreadSlot();
}

QWidget *InboxPage::buildListPane()
{
    auto *pane = new QWidget(this);
    auto *col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_search = new QLineEdit(pane);
    m_search->setPlaceholderText(u"搜尋姓名或訊息"_s);
    m_search->setClearButtonEnabled(true);
    // Search text goes straight into the list on every keystroke.
    connect(m_search, &QLineEdit::textChanged, m_list, &core::ConversationList::setSearchInput);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(theme::insets(theme::space::sm));
    searchRow->addWidget(m_search, 1);
    col->addLayout(searchRow);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
        auto *tab = new QPushButton(pane);
        tab->setCheckable(true);
        tab->setFlat(true);
        tab->setObjectName(u"inboxTab"_s);
        // Updating the tabs here checks the clicked tab at once rather than waiting for the list's
        // signal.
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            m_list->setFilter(kTabs[i]);
            updateTabs();
        });
        m_tabs << tab;
        tabs->addWidget(tab, kTabStretch[i]);
    }
    col->addLayout(tabs);
    m_listBody = new QStackedWidget(pane);
    m_listMessage = new QLabel(pane);
    m_listMessage->setAlignment(Qt::AlignCenter);
    m_listMessage->setWordWrap(true);
    // Index 0 is the message label and index 1 the list view; updateList picks between them by
    // emptiness.
    m_listBody->addWidget(m_listMessage);
    m_model = new widgets::ConversationListModel(this);
    m_delegate = new widgets::ConversationDelegate(m_clock, this);
    m_view = new QListView(pane);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    // The view keeps no selection; the highlight comes from the model's selected id, set in select
    // and cleared in closeThread.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->installEventFilter(this);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Guards against a click on a row index past the model's conversations.
        if (index.row() < m_model->conversations().size())
            select(m_model->conversations().at(index.row()));
    });
    m_listBody->addWidget(m_view);
    col->addWidget(m_listBody, 1);
    return pane;
}

void InboxPage::updateTabs()
{
    if (!m_list)
        return;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const Filter f = kTabs[i];
        // Only the pending and unread tabs show a count; others get 0 and show the bare label.
        // With 3 unread, the text is the label, a space and countText(3), and the accessible name
        // is the label, a full-width comma and "3".
        const int count = f == Filter::pending ? m_list->pendingCount() : f == Filter::unread ? m_list->unreadCount() : 0;
        const QString label = core::ConversationList::filterLabel(f);
        m_tabs[i]->setText(count > 0 ? label + u" "_s + models::inbox::countText(count) : label);
        m_tabs[i]->setAccessibleName(count > 0 ? label + u"，"_s + QString::number(count) : label);
        m_tabs[i]->setChecked(m_list->filter() == f);
    }
    QString pill;
    // Pill priority: connection trouble after two or more failures, then the loaded pending count,
    // then the loaded unread count; with none of these the pill is empty and hidden.
    if (m_list->failures() >= 2)
        pill = u"連線不穩定"_s;
    else if (const int pending = m_list->loadedPending(); pending > 0)
        pill = u"%1 則待人工"_s.arg(pending);
    else if (const int unread = m_list->loadedUnread(); unread > 0)
        pill = u"%1 則未讀"_s.arg(unread);
    m_pill->setText(pill);
    m_pill->setToolTip(m_list->failures() >= 2 ? u"連線不穩定，正在自動重試"_s : QString());
    m_pill->setVisible(!pill.isEmpty());
}

void InboxPage::updateList()
{
    if (!m_list)
        return;
    m_model->setConversations(m_list->conversations());
    const bool empty = m_list->conversations().isEmpty();
    // Filtered means a tab other than all, non-empty search text or a set tag.
    const bool filtered = m_list->filter() != Filter::all || !m_list->searchText().isEmpty() || m_list->tag();
    // The message is only seen when the list is empty, so the loading text shows only before the
    // first load and while nothing is listed.
    if (m_list->loading() && !m_list->loadedOnce())
        m_listMessage->setText(u"載入中…"_s);
    else if (m_list->error() && empty)
        m_listMessage->setText(u"無法載入對話\n"_s + *m_list->error());
    else if (empty && filtered)
        m_listMessage->setText(u"沒有符合條件的對話\n試試其他篩選條件或關鍵字。"_s);
    else if (empty)
        m_listMessage->setText(u"還沒有對話\n顧客在 LINE 傳訊息給你的官方帳號後，對話會自動出現在這裡。"_s);
    m_listBody->setCurrentIndex(empty ? 0 : 1);
}

void InboxPage::select(const Conversation &conversation)
{
    // Choosing the conversation already open does nothing, so repeated clicks keep the current
    // pane.
    if (m_thread && m_thread->conversation().id == conversation.id)
        return;
    QPointer<core::ConvController> old = m_thread;
    QPointer<widgets::ThreadPane> oldPane = m_pane;
    // The controller reports conversation changes back to the list through onConversation.
    m_thread = new core::ConvController(m_api, m_clock, conversation, [this] { return active(); },
                                        [this](const Conversation &c) { m_list->onConversation(c); },
                                        core::Clock::system(), this);
    m_list->setOpenId(conversation.id);
    m_list->markOpened(conversation.id);
    m_model->setSelectedId(conversation.id);
    m_pane = makePane();
    // The new pane is shown and started before the old pair goes, and deleteLater lets queued
    // events for the old objects finish first.
    m_threadSlot->addWidget(m_pane);
    m_threadSlot->setCurrentWidget(m_pane);
    m_thread->start();
    // The old pane goes now; its controller after the next frame.
    if (oldPane) {
        m_threadSlot->removeWidget(oldPane);
        oldPane->deleteLater();
    }
    if (old) {
        old->dispose();
        old->deleteLater();
    }
    updateLayout();
    updateThreadSlot();
}

widgets::ThreadPane *InboxPage::makePane()
{
    widgets::ThreadPane::Inputs in;
    in.controller = m_thread;
    in.clock = m_clock;
    in.lineOk = [this] { return lineOk(); };
    // The drafts store lives on the page, so each new pane for a later selection reads and writes
    // the same drafts.
    in.drafts = &m_drafts;
    in.snack = [this](const QString &text, const kit::NoticeOptions &options) { snack(text, options); };
    in.onBack = [this] { closeThread(); };
    return new widgets::ThreadPane(in, m_threadSlot);
}

bool InboxPage::lineOk() const
{
    // Until a status says otherwise, LINE counts as connected.
    if (!m_ws || !m_ws->cloud() || !m_ws->cloud()->ok)
        return true;
    return m_ws->cloud()->lineConfigured;
}

void InboxPage::selectRelative(int step)
{
    const auto &items = m_model->conversations();
    if (items.isEmpty())
        return;
    // With no open thread, or the open one not in the current rows, row 0 is chosen; otherwise the
    // step is clamped to the ends. With 10 rows at row 9, step +1 stays at 9 and select returns at
    // once on the same id.
    const int at = m_thread ? m_model->rowOf(m_thread->conversation().id) : -1;
    const int row = at < 0 ? 0 : std::clamp(at + step, 0, int(items.size()) - 1);
    select(items.at(row));
}

void InboxPage::closeThread()
{
    if (!m_thread)
        return;
    if (m_pane) {
        m_threadSlot->removeWidget(m_pane);
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    m_thread->dispose();
    m_thread->deleteLater();
    m_thread = nullptr;
    // Clears the open id on the list and the highlight in the model, so no row stays marked.
    m_list->setOpenId(std::nullopt);
    m_model->setSelectedId(std::nullopt);
    updateLayout();
    updateThreadSlot();
}

void InboxPage::updateThreadSlot()
{
    if (!m_threadSlot)
        return;
    if (m_pane)
        m_threadSlot->setCurrentWidget(m_pane);
    else
        m_threadSlot->setCurrentIndex(0);
}

void InboxPage::updateLayout()
{
    if (!m_listPane)
        return;
    const int w = width();
    // At least kThreePanesFrom gives three panes, at least kTwoPanesFrom two, otherwise one; in
    // wider layouts the list is kListWidth with three panes or from kWideListFrom, else
    // kNarrowListWidth.
    m_layout = w >= kThreePanesFrom ? Layout::three : w >= kTwoPanesFrom ? Layout::two : Layout::one;
    const bool one = m_layout == Layout::one;
    m_listPane->setFixedWidth(one ? QWIDGETSIZE_MAX : (m_layout == Layout::three || w >= kWideListFrom)
                                                          ? kListWidth
                                                          : kNarrowListWidth);
    if (one)
        m_listPane->setMinimumWidth(0);
    // In one-pane mode an open thread replaces the list, and the thread slot shows only while a
    // thread is open.
    m_listPane->setVisible(!one || !m_thread);
    m_divider->setVisible(!one);
    m_threadSlot->setVisible(!one || m_thread);
    if (m_pane)
        m_pane->setLayoutActions(one, false);
    // A thread over the whole narrow window hides the page header.
    m_header->setVisible(!(one && m_thread));
}

void InboxPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void InboxPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    resume();
}

void InboxPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding reschedules the list poll with its default delay.
    if (m_list)
        m_list->scheduleListPoll();
}

bool InboxPage::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void InboxPage::resume()
{
    if (!m_list)
        return;
    // A zero delay polls the list at once; the open thread polls too. Called on each show and each
    // return to the foreground.
    m_list->scheduleListPoll(0);
    if (m_thread)
        m_thread->poll();
}

void InboxPage::onOpenRequest()
{
    if (!m_list || !m_ws || !m_ws->workspace())
        return;
    // A request made for another shop stays for that shop.
    const std::optional<qint64> id = core::OpenRequest::conversation().take(m_ws->workspace()->id);
    if (!id)
        return;
    // A conversation already in the loaded rows is selected directly; otherwise it is fetched by
    // id.
    const int row = m_model->rowOf(*id);
    if (row >= 0) {
        select(m_model->conversations().at(row));
        return;
    }
    m_api->get(u"/v1/conversations/%1"_s.arg(*id), this, [this](const core::ApiResult<QJsonObject> &r) {
        if (!r.ok()) {
            snack(u"無法開啟這則對話："_s + r.errorText());
            return;
        }
        m_clock->sync(r.value().value("server_time"_L1));
        const Conversation c = models::inbox::ConversationDetail::fromJson(r.value()).conversation;
        // A parsed id of 0 is treated as no conversation and ignored.
        if (c.id == 0)
            return;
        // Handed to the list before selecting, so the list holds the conversation the thread
        // opens.
        m_list->onConversation(c);
        select(c);
    });
}

void InboxPage::snack(const QString &text, const kit::NoticeOptions &options)
{
    // Any notice already showing is hidden before the new one appears.
    kit::hideFloatingNotice(this);
    kit::showFloatingNotice(this, text, options);
}

} // namespace pages
