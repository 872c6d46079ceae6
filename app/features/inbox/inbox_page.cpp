/*
 * Builds the inbox page: a conversation list, a thread slot and a customer-panel column, all
 * inside a stacked section view that can swap in the canned-reply manager. The constructor checks
 * the workspace permission and either shows a locked empty state or runs build(). build() creates
 * the API, the AI switch, the server clock, the list controller, the canned-reply store and the
 * drafts, then the widgets, then wires the signals. Selecting a conversation makes a fresh
 * ConvController and ThreadPane with its composer, and retires the previous pair only once the new
 * one is in place. updateLayout picks one, two or three panes from the width inside the card, and
 * polling follows active(), which combines app state, visibility and the shown section.
 */
#include "features/inbox/inbox_page.h"

#include "core/page_sections.h"
#include "widgets/common/text.h"
#include "features/shared/mobile_kit.h"
#include "core/phone_layout.h"

#include "features/ai/data/ai_enabled.h"
#include "features/inbox/data/conv_controller.h"
#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/toolbar.h"
#include "features/inbox/data/canned_replies.h"
#include "features/inbox/canned_manager.h"
#include "features/inbox/composer.h"
#include "features/inbox/conversation_rows.h"
#include "features/inbox/customer_panel.h"
#include "features/inbox/inbox_panes.h"
#include "features/inbox/list_parts.h"
#include "features/inbox/reply_window.h"
#include "features/inbox/thread_pane.h"
#include "features/inbox/thread_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using Filter = core::ConversationList::Filter;
using models::inbox::Conversation;

namespace pages {

InboxPage::InboxPage(core::WorkspaceController *ws, const QString &section, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_section(section)
{
    setObjectName(u"inbox"_s);
    // A null workspace also counts as not allowed. In that case none of the controllers or panes
    // below are built, so the null checks on m_list, m_listPane and m_sections elsewhere turn
    // those methods into no-ops.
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
    // The flag is a process-wide static, so a page going away must clear it, or the phone layout
    // keeps believing a thread covers the window.
    phoneThreadOpen().set(false);
    if (m_list)
        m_list->stopPolling();
    if (m_thread)
        m_thread->dispose();
}

// The list and each thread controller receive this as a callback and ask it when they schedule.
// resume() and the section and visibility handlers reschedule them when the answer flips.
bool InboxPage::active() const
{
    // The canned-replies section stands in the conversations' place: the
    // list then waits as it does in the background.
    return m_appActive && isVisible() && !showsCanned();
}

void InboxPage::build()
{
    m_api = new core::WorkerApi(m_ws, this);
    m_ai = new core::AiEnabledController(m_api, this);
    widgets::AiEnabledScope::install(this, m_ai);
    m_clock = new core::ServerClock(core::Clock::system(), this);
    // The list never holds the page; it reads activity only through the active() lambda.
    m_list = new core::ConversationList(m_api, m_clock, [this] { return active(); }, core::Clock::system(), this);
    // One canned-reply store for the composer's menu and the manager.
    m_canned = new core::CannedRepliesController(m_api, this);
    m_drafts = new widgets::ComposerDrafts(this);

    buildHeader();
    buildWorkArea();
    buildSections();
    followSources();
    addShortcuts();

    // Queued so the first load and any pending open request run after the constructor has
    // returned. By then buildWorkArea has made m_model, which onOpenRequest needs.
    QMetaObject::invokeMethod(this, [this] {
        m_list->loadList();
        m_ai->load();
        onOpenRequest();
    }, Qt::QueuedConnection);
    // The regular poll is scheduled now, next to the queued first load.
    m_list->scheduleListPoll();
    // LINE's connection and the header's counts come from the cloud status.
    if (m_ws && !m_ws->cloud())
        m_ws->refreshCloud();
    // These initial calls set the tab counts, put the no-selection placeholder in the thread slot,
    // and apply the section the page was made with, which may be the canned manager.
    updateTabs();
    updateThreadSlot();
    setSection(m_section);
}

// The page header with the refresh and the pills, or the phone's title.
void InboxPage::buildHeader()
{
    auto *refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    refresh->setObjectName(u"inboxRefresh"_s);
    m_refresh = refresh;
    // Reloads both the list and the AI state. updateTabs disables this button while the list is
    // loading.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        m_list->loadList();
        m_ai->load();
    });
    // Starts empty and hidden; updateTabs fills its text and tone.
    m_pill = new kit::StatusPill(QString(), kit::StatusTone::danger, std::nullopt, true, {}, this);
    m_pill->setObjectName(u"inboxPill"_s);
    m_pill->hide();
    m_offlinePill = new kit::StatusPill(u"連線不穩定"_s, kit::StatusTone::danger, kit::Icon::cloudOff, false,
                                        u"連線不穩定，正在自動重試"_s, this);
    m_offlinePill->setObjectName(u"inboxOfflinePill"_s);
    m_offlinePill->hide();
    // The phone or desktop header is chosen once here. Nothing later rebuilds it if the layout
    // mode changes.
    if (core::phoneLayoutShown()) {
        // The phone's header: the page title of its tab with the refresh.
        auto *trailing = new QWidget(this);
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(theme::space::xs);
        row->addWidget(m_offlinePill);
        row->addWidget(m_pill);
        row->addWidget(refresh);
        auto *title = new mobile::MobilePageTitle(u"對話"_s, {}, trailing, this);
        title->setContentsMargins(mobile::metric::gutter, theme::space::lg, mobile::metric::gutter, theme::space::sm);
        m_header = title;
    } else {
        QList<QWidget *> actions = widgets::aiEnabledHeaderActions(this);
        actions << m_offlinePill << m_pill << refresh;
        // Made without a parent; it is reparented when buildSections adds m_header to the
        // conversations column.
        m_pageHeader = new kit::PageHeader(u"收件匣"_s, {}, actions, nullptr, std::nullopt, true);
        m_header = m_pageHeader;
        // Only the desktop header carries a subtitle, so only it follows the AI switch.
        connect(m_ai, &core::AiEnabledController::changed, this, &InboxPage::updateSubtitle);
    }
}

// The panes: the list, the thread and the customer panel's column, in a card
// from 640 wide.
void InboxPage::buildWorkArea()
{
    m_workArea = new QWidget(this);
    auto *areaCol = new QVBoxLayout(m_workArea);
    areaCol->setContentsMargins(0, 0, 0, 0);
    auto *work = new QWidget(m_workArea);
    m_work = work;
    // updateLayout later toggles this card on and off from the page width.
    m_card = new PaneCard(work, m_workArea);
    areaCol->addWidget(m_card);
    auto *row = new QHBoxLayout(work);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_listPane = buildListPane();
    row->addWidget(m_listPane);
    m_divider = new PaneDivider(work);
    row->addWidget(m_divider);
    m_threadSlot = new QStackedWidget(work);
    // Index 0 is the placeholder; updateThreadSlot falls back to it whenever no pane is open.
    m_threadSlot->addWidget(widgets::makeNoSelection(m_threadSlot));
    // The thread's header and bubbles never hold the window wide: the
    // layout follows the width, not the other way round.
    m_threadSlot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets eventFilter reposition the slid-over panel whenever the thread slot moves or resizes.
    m_threadSlot->installEventFilter(this);
    row->addWidget(m_threadSlot, 1);
    // The customer panel's column (three panes); empty until the panel comes.
    m_panelSlot = new QWidget(work);
    m_panelSlot->setObjectName(u"customerPanelSlot"_s);
    // The column is fixed at kPanelWidth (320) so the thread takes all remaining width through its
    // stretch of 1.
    m_panelSlot->setFixedWidth(kPanelWidth);
    m_panelSlot->hide();
    auto *panelCol = new QVBoxLayout(m_panelSlot);
    panelCol->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_panelSlot);
    // Over the thread while the panel slides over it; a click hides the panel.
    m_panelScrim = new PanelScrim(work, [this] { setPanelOverlay(false); });
    m_panelScrim->hide();
    // Only while the panel is slid over: Esc stays the composer's otherwise.
    m_panelEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_panelEscape->setContext(Qt::WidgetWithChildrenShortcut);
    m_panelEscape->setEnabled(false);
    connect(m_panelEscape, &QShortcut::activated, this, [this] { setPanelOverlay(false); });
}

// The conversations, and the canned replies in their place when asked.
void InboxPage::buildSections()
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_workArea, 1);
    auto *conversations = new QWidget(this);
    conversations->setLayout(column);
    m_sections = new QStackedWidget(this);
    m_sections->addWidget(conversations);
    // The constructor made this QVBoxLayout, and build() only runs on the allowed path, so the
    // cast always meets that layout.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_sections);
}

void InboxPage::followSources()
{
    // itemsChanged only refills the rows; changed also refreshes the tabs, pills and progress bar
    // before refilling.
    connect(m_list, &core::ConversationList::itemsChanged, this, &InboxPage::updateList);
    connect(m_list, &core::ConversationList::changed, this, [this] {
        updateTabs();
        updateList();
    });
    // Keeps the open thread in step with what each list poll learns about its conversation.
    connect(m_list, &core::ConversationList::openConversationUpdated, this, [this](const Conversation &c) {
        if (m_thread)
            m_thread->updateFromList(c);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool was = m_appActive;
        // A window that only lost focus is still in the foreground.
        m_appActive = state != Qt::ApplicationSuspended && state != Qt::ApplicationHidden;
        // Only a move from background to foreground resumes. Switching between active and inactive
        // leaves m_appActive true, so it does not force a poll.
        if (m_appActive && !was)
            resume();
    });
    connect(&core::OpenRequest::conversation(), &core::OpenRequest::changed, this, &InboxPage::onOpenRequest);
    // The composer's LINE state follows each cloud status refresh, through lineOk().
    connect(m_ws, &core::WorkspaceController::changed, this, [this] {
        if (m_composer)
            m_composer->setLineConnected(lineOk());
    });
}

void InboxPage::addShortcuts()
{
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    // m_search is the editor inside the toolbar search, set in buildListPane.
    connect(find, &QShortcut::activated, this, [this] { m_search->setFocus(); });
    auto *next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    // selectRelative clamps at both ends, so Alt+Down on the last row stays put.
    connect(next, &QShortcut::activated, this, [this] { selectRelative(1); });
    auto *prev = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { selectRelative(-1); });
}

bool InboxPage::showsCanned() const
{
    // Matches either the bare "canned" or any dotted id ending in it, such as the "inbox.canned"
    // section registered below.
    return m_section == "canned"_L1 || m_section.endsWith(".canned"_L1);
}

void InboxPage::setSection(const QString &section)
{
    m_section = section;
    // m_section is stored even before build or without permission, so section() still reports it.
    if (!m_sections)
        return;
    if (!showsCanned()) {
        // back is true only when returning from the canned manager. The list was slowed while
        // hidden, so resume() then catches up at once.
        const bool back = m_sections->currentIndex() != 0;
        m_sections->setCurrentIndex(0);
        if (back && isVisible())
            resume();
        return;
    }
    // The list waits longer while it is out of sight.
    if (m_list)
        m_list->scheduleListPoll();
    // Made on first visit and kept, so its search and filter survive.
    if (!m_cannedManager) {
        m_cannedManager =
            new widgets::CannedRepliesManager(m_canned, false, m_sections, widgets::aiEnabledHeaderActions(this));
        m_sections->addWidget(m_cannedManager);
    }
    m_sections->setCurrentWidget(m_cannedManager);
}

void InboxPage::updateSubtitle()
{
    if (!m_pageHeader)
        return;
    // Only a tall window has room for it.
    QString subtitle;
    // With kSubtitleFromHeight at 760, a window 700 tall gets an empty subtitle, which clears any
    // earlier one.
    if (window()->height() >= kSubtitleFromHeight)
        subtitle = m_ai->enabled() == false ? u"顧客在 LINE 的對話。AI 客服已關閉，顧客的訊息會留在這裡等你回覆。"_s
                                            : u"顧客在 LINE 的對話。AI 會先回覆，需要真人時會標示「待人工」。"_s;
    // Skips the header update when nothing changed, since this runs on every resize.
    if (subtitle != m_subtitle) {
        m_subtitle = subtitle;
        m_pageHeader->setSubtitle(subtitle);
    }
}

void InboxPage::select(const Conversation &conversation)
{
    // Clicking the row that is already open keeps its pane, composer and scroll position.
    if (m_thread && m_thread->conversation().id == conversation.id)
        return;
    // The old pane goes later; its unsent text is kept now, before the next
    // conversation's composer reads the drafts.
    if (m_composer)
        m_composer->keepDraft();
    // Guarded pointers, so the teardown below is skipped if either one is already gone.
    QPointer<core::ConvController> old = m_thread;
    QPointer<widgets::ThreadPane> oldPane = m_pane;
    // The second callback routes each update the thread learns back into the list, keeping the row
    // and the open thread consistent.
    m_thread = new core::ConvController(m_api, m_clock, conversation, [this] { return active(); },
                                        [this](const Conversation &c) { m_list->onConversation(c); },
                                        core::Clock::system(), this);
    m_list->setOpenId(conversation.id);
    m_list->markOpened(conversation.id);
    // The list view has no selection mode of its own; the highlighted row comes from this id.
    m_model->setSelectedId(conversation.id);
    // makePane replaces m_composer, which is why the old composer's draft was saved before this
    // point.
    m_pane = makePane();
    m_threadSlot->addWidget(m_pane);
    m_threadSlot->setCurrentWidget(m_pane);
    makePanel();
    // Started only after the pane and panel are wired, so its first signals reach them.
    m_thread->start();
    // The old pane goes now; its controller after the next frame.
    if (oldPane) {
        m_threadSlot->removeWidget(oldPane);
        oldPane->deleteLater();
    }
    if (old) {
        // dispose stops the old controller's work now, while deleteLater lets any of its queued
        // events finish first.
        old->dispose();
        old->deleteLater();
    }
    updateLayout();
    updateThreadSlot();
}

widgets::ThreadPane *InboxPage::makePane()
{
    // The inputs hand the pane callbacks into the page, so the pane needs no pointer to InboxPage.
    widgets::ThreadPane::Inputs in;
    in.controller = m_thread;
    in.clock = m_clock;
    in.lineOk = [this] { return lineOk(); };
    in.snack = [this](const QString &text, const kit::NoticeOptions &options) { snack(text, options); };
    in.onBack = [this] { closeThread(); };
    // The new pane starts with the overlay state the previous one had.
    in.panelShown = m_panelOverlay;
    in.panelRefresh = [this] {
        if (m_panel)
            m_panel->setRefreshCounter(++m_panelRefresh);
    };
    in.panelToggle = [this] { setPanelOverlay(!m_panelOverlay); };
    // The pane may call this after the page is gone; the QPointer turns that call into nothing.
    in.resumeAiLater = [self = QPointer<InboxPage>(this)](qint64 id) {
        if (self)
            self->resumeAi(id);
    };
    auto *pane = new widgets::ThreadPane(in, m_threadSlot);
    auto *composer = new widgets::Composer(m_canned, m_drafts, pane->composerSlot());
    pane->composerSlot()->layout()->addWidget(composer);
    composer->setController(m_thread);
    composer->setLineConnected(lineOk());
    auto *bar = new widgets::ReplyWindowComposerBar(m_clock);
    composer->setReplyWindowBar(bar);
    // The guarded controller stops the bar from reading a deleted controller after a later select
    // retires it.
    const auto follow = [bar, ctrl = QPointer<core::ConvController>(m_thread)] {
        if (ctrl)
            bar->setExpiry(ctrl->conversation().replyExpiresAt);
    };
    // Called once now so the bar shows the expiry before the first changed signal arrives.
    follow();
    // Uses the bar as context, so the connection ends with the bar.
    connect(m_thread, &core::ConvController::changed, bar, follow);
    connect(composer, &widgets::Composer::jumpToBottom, pane->view(), &widgets::ThreadView::jumpToBottom);
    m_composer = composer;
    return pane;
}

bool InboxPage::lineOk() const
{
    // Until a status says otherwise, LINE counts as connected.
    if (!m_ws || !m_ws->cloud() || !m_ws->cloud()->ok)
        return true;
    // With a usable status, the answer is just whether LINE is configured.
    return m_ws->cloud()->lineConfigured;
}

void InboxPage::resumeAi(qint64 id)
{
    using core::ConvAction;
    // For the open conversation the change goes through its pane, which applies it and shows the
    // same notice as a manual resume.
    if (m_pane && m_thread && m_thread->conversation().id == id) {
        m_pane->applyChange(core::changeBody(ConvAction::resumeAi, m_thread->conversation()),
                            core::changeNotice(ConvAction::resumeAi));
        return;
    }
    // Not open: the change goes with the version the Worker holds now.
    const auto failed = [this](const QString &text) { snack(u"操作失敗："_s + text, kit::NoticeOptions{.error = true}); };
    // A fresh copy is loaded first, so the change carries the version the Worker holds at this
    // moment.
    core::loadConversation(m_api, m_clock, id, this, [this, id, failed](const core::ApiResult<Conversation> &r) {
        if (!r.ok())
            return failed(r.errorText());
        models::inbox::ConversationChange change = core::changeBody(ConvAction::resumeAi, r.value());
        change.version = r.value().version;
        core::changeConversation(m_api, id, change, this,
                                 [this, failed](const core::ApiResult<std::optional<Conversation>> &done) {
                                     if (!done.ok())
                                         return failed(done.errorText());
                                     // The reply may come without a conversation; the list is only
                                     // updated when one is returned.
                                     if (done.value())
                                         m_list->onConversation(*done.value());
                                     snack(core::changeNotice(ConvAction::resumeAi));
                                 });
    });
}

void InboxPage::selectRelative(int step)
{
    const auto &items = m_model->conversations();
    if (items.isEmpty())
        return;
    // rowOf gives -1 when nothing is open or the open conversation is filtered out, and then the
    // first row is chosen.
    const int at = m_thread ? m_model->rowOf(m_thread->conversation().id) : -1;
    // With 5 rows and row 4 open, step 1 gives clamp(5, 0, 4) = 4. select() then sees the same id
    // and does nothing.
    const int row = at < 0 ? 0 : std::clamp(at + step, 0, int(items.size()) - 1);
    select(items.at(row));
}

void InboxPage::closeThread()
{
    if (!m_thread)
        return;
    if (m_composer)
        m_composer->keepDraft();
    if (m_pane) {
        m_threadSlot->removeWidget(m_pane);
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    // The panel and its overlay state go with the thread, and the Esc shortcut returns to the
    // composer.
    disposePanel();
    m_panelOverlay = false;
    m_panelEscape->setEnabled(false);
    m_thread->dispose();
    m_thread->deleteLater();
    // Cleared before updateLayout, so a one-pane layout shows the list again instead of the empty
    // slot.
    m_thread = nullptr;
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

int InboxPage::paneWidth(int areaWidth)
{
    // From 640 the panes sit in a card inside the page's gutters.
    return areaWidth >= kCardFrom ? areaWidth - 2 * theme::pageGutter(areaWidth) - 2 * kCardBorder : areaWidth;
}

void InboxPage::updateLayout()
{
    if (!m_listPane)
        return;
    const bool carded = width() >= kCardFrom;
    m_card->setCarded(carded);
    const int gutter = theme::pageGutter(width());
    m_workArea->layout()->setContentsMargins(carded ? QMargins(gutter, 0, gutter, gutter) : QMargins());
    const int w = paneWidth(width());
    // A pane width of 1050 gives two panes with a 300 list, since it is at least kWideListFrom
    // (820). A width of 700 gives two panes with a 272 list, and a width of 500 gives one pane.
    m_layout = w >= kThreePanesFrom ? Layout::three : w >= kTwoPanesFrom ? Layout::two : Layout::one;
    const bool one = m_layout == Layout::one;
    // In one pane the list stretches. setFixedWidth also sets the minimum, which the next lines
    // reset to 0 so the pane can shrink.
    m_listPane->setFixedWidth(one ? QWIDGETSIZE_MAX : (m_layout == Layout::three || w >= kWideListFrom)
                                                          ? kListWidth
                                                          : kNarrowListWidth);
    if (one)
        m_listPane->setMinimumWidth(0);
    // In one pane, the list and the thread slot take turns: the list shows without a thread, the
    // thread slot with one.
    m_listPane->setVisible(!one || !m_thread);
    m_divider->setVisible(!one);
    m_threadSlot->setVisible(!one || m_thread);
    if (m_pane)
        m_pane->setLayoutActions(one, m_layout != Layout::three);
    placePanel(false);
    // A thread over the whole narrow window hides the page header and tells
    // the phone layout, once the frame is drawn.
    const bool phoneThread = width() < kTwoPanesFrom && m_thread;
    m_header->setVisible(!phoneThread);
    // The timer re-reads width and thread when it fires, so quick resizes or selections in between
    // publish only the final state.
    if (phoneThread != phoneThreadOpen().value()) {
        QPointer<InboxPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                phoneThreadOpen().set(self->width() < kTwoPanesFrom && self->m_thread);
        });
    }
}

core::ObservableFlag &InboxPage::phoneThreadOpen()
{
    // Constructed on first use and shared by every inbox page.
    static core::ObservableFlag flag;
    return flag;
}

void InboxPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The subtitle is checked too, because its rule depends on window height.
    updateLayout();
    updateSubtitle();
}

void InboxPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSubtitle();
    // Showing the page resumes polling, at once if the app is in the foreground.
    resume();
}

void InboxPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden, the list is rescheduled at its background pace; active() is already false here.
    if (m_list)
        m_list->scheduleListPoll();
}

bool InboxPage::eventFilter(QObject *watched, QEvent *event)
{
    // In three panes the panel sits in its own column, so only overlay layouts need repositioning.
    if (watched == m_threadSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        m_layout != Layout::three)
        placePanel(false);
    // Events are never consumed here; the list view's filter also passes straight through.
    return QWidget::eventFilter(watched, event);
}

void InboxPage::resume()
{
    if (!m_list)
        return;
    if (!active()) {
        // A page that is hidden, backgrounded or showing canned replies only reschedules.
        m_list->scheduleListPoll();
        return;
    }
    // Passes zero rather than the default, then polls the open thread, so a returning page catches
    // up straight away.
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
    // A conversation already in the list opens directly; otherwise it is fetched.
    const int row = m_model->rowOf(*id);
    if (row >= 0) {
        select(m_model->conversations().at(row));
        return;
    }
    core::loadConversation(m_api, m_clock, *id, this, [this](const core::ApiResult<Conversation> &r) {
        if (!r.ok()) {
            snack(u"無法開啟這則對話："_s + r.errorText());
            return;
        }
        const Conversation &c = r.value();
        // A zero id is treated as nothing to open.
        if (c.id == 0)
            return;
        // The list gets the conversation before select(), so its row exists when the selection is
        // marked.
        m_list->onConversation(c);
        select(c);
    });
}

void InboxPage::snack(const QString &text, const kit::NoticeOptions &options)
{
    // Any shown notice is hidden first, so the new text replaces it.
    kit::hideFloatingNotice(this);
    kit::showFloatingNotice(this, text, options);
}

// The inbox's registration.
PageDefinition inboxPageDefinition()
{
    using S = core::InboxSection;
    PageDefinition definition;
    definition.id = core::NavPage::inbox;
    definition.openRequest = &core::OpenRequest::conversation;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::forum;
    definition.element.guardLines = {u"依待人工、未讀、標籤篩選與搜尋對話"_s, u"罐頭回覆、內部備註、顧客標籤與備註"_s,
                               u"人工接手時自動暫停 AI，處理完可一鍵恢復"_s, u"對話旁直接查看該顧客即將到來的預約"_s};
    // The permission check happens in the constructor, so a page is made even for a user without
    // access and shows the locked state.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new InboxPage(c.ws, c.section); };
    const QStringList inbox{u"inbox"_s};
    // Both sections require the "inbox" permission; only the canned entry's id ends in ".canned",
    // which showsCanned relies on.
    definition.sections = {
        {.value = int(S::conversations), .id = u"inbox.all"_s, .group = u"service"_s, .label = u"收件匣"_s,
         .icon = u"inbox"_s, .description = u"顧客訊息、轉真人對話與回覆"_s,
         .keywords = {u"對話"_s, u"訊息"_s, u"聊天"_s, u"客服"_s, u"inbox"_s, u"真人"_s},
         .section = u"conversations"_s, .permissions = inbox, .place = 30},
        {.value = int(S::canned), .id = u"inbox.canned"_s, .group = u"service"_s, .label = u"罐頭回覆"_s,
         .icon = u"quickreply"_s, .description = u"常用回覆、快捷指令與變數"_s,
         .keywords = {u"罐頭"_s, u"快速回覆"_s, u"範本"_s, u"快捷"_s}, .permissions = inbox, .place = 40},
    };
    return definition;
}

} // namespace pages
