#include "features/inbox/inbox_page.h"

#include "core/page_sections.h"
#include "widgets/common/text.h"
#include "features/shared/shown_pictures.h"
#include "features/shared/mobile_kit.h"
#include "core/phone_layout.h"

#include "core/ai_enabled.h"
#include "core/conv_controller.h"
#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/server_clock.h"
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
#include "core/canned_replies.h"
#include "features/inbox/canned_dialogs.h"
#include "features/inbox/composer.h"
#include "features/inbox/conversation_rows.h"
#include "features/inbox/customer_panel.h"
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

// The panes' frame: a card from 640 wide, nothing below.
class PaneCard : public QWidget
{
public:
    PaneCard(QWidget *child, QWidget *parent) : QWidget(parent)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    void setCarded(bool carded)
    {
        if (carded == m_carded)
            return;
        clipChild(carded);
        m_carded = carded;
        layout()->setContentsMargins(carded ? QMargins(1, 1, 1, 1) * InboxPage::kCardBorder : QMargins());
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        clipChild(m_carded);
    }
    // The panes paint their own backgrounds: keep them inside the rounded corners.
    void clipChild(bool carded)
    {
        QWidget *child = layout()->itemAt(0)->widget();
        if (!carded) {
            child->clearMask();
            return;
        }
        const QSize inner = size().shrunkBy(QMargins(1, 1, 1, 1) * InboxPage::kCardBorder);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner)), theme::radius::card - 1, theme::radius::card - 1);
        child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent *) override
    {
        const theme::AppTokens &tokens = theme::AppTheme::tokens();
        QPainter p(this);
        if (!m_carded) {
            p.fillRect(rect(), theme::AppTheme::scheme().surface);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens.border, InboxPage::kCardBorder));
        p.setBrush(theme::AppTheme::scheme().surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    }

private:
    bool m_carded = false;
};

namespace {
// The one-pixel line between panes.
class PaneDivider : public QWidget
{
public:
    explicit PaneDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedWidth(1);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), theme::AppTheme::tokens().border);
    }
};

constexpr Filter kTabs[] = {Filter::all, Filter::pending, Filter::unread, Filter::open, Filter::closed};
constexpr int kTabStretch[] = {3, 5, 4, 4, 4};
} // namespace

InboxPage::InboxPage(core::WorkspaceController *ws, const QString &section, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_section(section)
{
    setObjectName(u"inbox"_s);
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

namespace {
// The dimmed thread behind the sliding customer panel.
class PanelScrim : public QWidget
{
public:
    PanelScrim(QWidget *parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(u"customerPanelScrim"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor c = theme::AppTheme::scheme().scrim.isValid() ? theme::AppTheme::scheme().scrim : QColor(Qt::black);
        c.setAlphaF(0.16);
        p.fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent *) override
    {
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};
} // namespace

InboxPage::~InboxPage()
{
    phoneThreadOpen().set(false);
    if (m_list)
        m_list->stopPolling();
    if (m_thread)
        m_thread->dispose();
}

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
    m_list = new core::ConversationList(m_api, m_clock, [this] { return active(); }, core::Clock::system(), this);
    // One canned-reply store for the composer's menu and the manager.
    m_canned = new core::CannedRepliesController(m_api, this);
    m_drafts = new widgets::ComposerDrafts(this);

    auto *refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    refresh->setObjectName(u"inboxRefresh"_s);
    m_refresh = refresh;
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        m_list->loadList();
        m_ai->load();
    });
    m_pill = new kit::StatusPill(QString(), kit::StatusTone::danger, std::nullopt, true, {}, this);
    m_pill->setObjectName(u"inboxPill"_s);
    m_pill->hide();
    m_offlinePill = new kit::StatusPill(u"連線不穩定"_s, kit::StatusTone::danger, kit::Icon::cloudOff, false,
                                        u"連線不穩定，正在自動重試"_s, this);
    m_offlinePill->setObjectName(u"inboxOfflinePill"_s);
    m_offlinePill->hide();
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
        m_pageHeader = new kit::PageHeader(u"收件匣"_s, {}, actions, nullptr, std::nullopt, true);
        m_header = m_pageHeader;
        connect(m_ai, &core::AiEnabledController::changed, this, &InboxPage::updateSubtitle);
    }

    m_workArea = new QWidget(this);
    auto *areaCol = new QVBoxLayout(m_workArea);
    areaCol->setContentsMargins(0, 0, 0, 0);
    auto *work = new QWidget(m_workArea);
    m_work = work;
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
    m_threadSlot->addWidget(widgets::makeNoSelection(m_threadSlot));
    // The thread's header and bubbles never hold the window wide: the
    // layout follows the width, not the other way round.
    m_threadSlot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_threadSlot->installEventFilter(this);
    row->addWidget(m_threadSlot, 1);
    // The customer panel's column (three panes); empty until the panel comes.
    m_panelSlot = new QWidget(work);
    m_panelSlot->setObjectName(u"customerPanelSlot"_s);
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

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_workArea, 1);
    auto *conversations = new QWidget(this);
    conversations->setLayout(column);
    m_sections = new QStackedWidget(this);
    m_sections->addWidget(conversations);
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_sections);

    connect(m_list, &core::ConversationList::itemsChanged, this, &InboxPage::updateList);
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
    connect(m_ws, &core::WorkspaceController::changed, this, [this] {
        if (m_composer)
            m_composer->setLineConnected(lineOk());
    });

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_search->setFocus(); });
    auto *next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { selectRelative(1); });
    auto *prev = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { selectRelative(-1); });

    QMetaObject::invokeMethod(this, [this] {
        m_list->loadList();
        m_ai->load();
        onOpenRequest();
    }, Qt::QueuedConnection);
    m_list->scheduleListPoll();
    // LINE's connection and the header's counts come from the cloud status.
    if (m_ws && !m_ws->cloud())
        m_ws->refreshCloud();
    updateTabs();
    updateThreadSlot();
    setSection(m_section);
}

bool InboxPage::showsCanned() const
{
    return m_section == "canned"_L1 || m_section.endsWith(".canned"_L1);
}

void InboxPage::setSection(const QString &section)
{
    m_section = section;
    if (!m_sections)
        return;
    if (!showsCanned()) {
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

QWidget *InboxPage::buildListPane()
{
    auto *pane = new QWidget(this);
    auto *col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_searchField = new kit::ToolbarSearch(u"搜尋姓名或訊息"_s, {}, kNarrowListWidth, pane);
    // It fills the row beside the tag button.
    m_searchField->setMinimumWidth(0);
    m_searchField->setMaximumWidth(QWIDGETSIZE_MAX);
    m_searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search = m_searchField->editor();
    connect(m_searchField, &kit::ToolbarSearch::changed, m_list, &core::ConversationList::setSearchInput);
    m_tagButton = new kit::IconButton(kit::Icon::badge, u"依顧客標籤篩選"_s, pane);
    m_tagButton->setObjectName(u"inboxTagButton"_s);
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
    for (int i = 0; i < 5; ++i) {
        auto *tab = new widgets::FilterTab(core::ConversationList::filterLabel(kTabs[i]), kTabs[i] == Filter::pending, pane);
        tab->setObjectName(u"inboxTab"_s);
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

    m_listBody = new QStackedWidget(pane);
    // The placeholder rows fill what height there is and cut off below: they
    // must not make the page taller than a short window.
    auto *skeleton = new kit::ScrollArea(m_listBody);
    skeleton->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skeleton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    m_model = new widgets::ConversationListModel(this);
    m_delegate = new widgets::ConversationDelegate(m_clock, this);
    m_view = new QListView(rows);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    connect(m_delegate, &widgets::ConversationDelegate::pictureArrived, m_view->viewport(),
            [this] { m_view->viewport()->update(); });
    m_view->setUniformItemSizes(true);
    widgets::countShownPictures(m_view, widgets::ConversationDelegate::kRowHeight);
    // Rows are as wide as the pane, never wider.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMouseTracking(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->installEventFilter(this);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() < m_model->conversations().size())
            select(m_model->conversations().at(index.row()));
    });
    rowsCol->addWidget(m_view, 1);
    m_listBody->addWidget(rows);
    col->addWidget(m_listBody, 1);
    m_ticker = new widgets::RowCountdownTicker(m_view, m_clock, this);
    return pane;
}

void InboxPage::openTagMenu()
{
    m_tagButton->setChecked(m_list->tag().has_value());
    auto *menu = new QMenu(m_tagButton);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(u"inboxTagMenu"_s);
    const QColor ink = theme::AppTheme::scheme().onSurface;
    if (m_list->knownTags().isEmpty()) {
        menu->addAction(u"尚未有顧客標籤"_s)->setEnabled(false);
    } else {
        if (m_list->tag())
            connect(menu->addAction(kit::makeIcon(kit::Icon::kbFilterOff, ink), u"不限標籤"_s), &QAction::triggered, this,
                    [this] { m_list->setTag(std::nullopt); });
        QStringList tags = m_list->knownTags().values();
        std::sort(tags.begin(), tags.end());
        for (const QString &tag : std::as_const(tags)) {
            const bool current = m_list->tag() == tag;
            QAction *action =
                menu->addAction(kit::makeIcon(current ? kit::Icon::check : kit::Icon::badge, ink), kit::menuText(tag));
            connect(action, &QAction::triggered, this, [this, tag] { m_list->setTag(tag); });
        }
    }
    menu->popup(m_tagButton->mapToGlobal(QPoint(0, m_tagButton->height())));
}

void InboxPage::updateTabs()
{
    if (!m_list)
        return;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const Filter f = kTabs[i];
        auto *tab = static_cast<widgets::FilterTab *>(m_tabs[i]);
        tab->setCount(f == Filter::pending ? m_list->pendingCount() : f == Filter::unread ? m_list->unreadCount() : 0);
        tab->setChecked(m_list->filter() == f);
    }
    // At most one pill: an unsteady connection, else the waiting, else the unread.
    const bool unsteady = m_list->failures() >= 2;
    m_offlinePill->setVisible(unsteady);
    QString pill;
    kit::StatusTone tone = kit::StatusTone::danger;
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
    m_progress->setVisible(m_list->loading() && m_list->loadedOnce());
    m_refresh->setEnabled(!m_list->loading());
}

void InboxPage::updateSubtitle()
{
    if (!m_pageHeader)
        return;
    // Only a tall window has room for it.
    QString subtitle;
    if (window()->height() >= kSubtitleFromHeight)
        subtitle = m_ai->enabled() == false ? u"顧客在 LINE 的對話。AI 客服已關閉，顧客的訊息會留在這裡等你回覆。"_s
                                            : u"顧客在 LINE 的對話。AI 會先回覆，需要真人時會標示「待人工」。"_s;
    if (subtitle != m_subtitle) {
        m_subtitle = subtitle;
        m_pageHeader->setSubtitle(subtitle);
    }
}

void InboxPage::updateList()
{
    if (!m_list)
        return;
    m_model->setConversations(m_list->conversations());
    const bool empty = m_list->conversations().isEmpty();
    const bool filtered = m_list->filter() != Filter::all || !m_list->searchText().isEmpty() || m_list->tag();
    enum Body { bodySkeleton, bodyState, bodyRows };
    QString state;  // which empty or failed state shows, so it is made once
    if (m_list->loading() && !m_list->loadedOnce() && empty) {
        m_listBody->setCurrentIndex(bodySkeleton);
        return;
    }
    if (m_list->error() && empty)
        state = u"error\n"_s + *m_list->error();
    else if (empty && filtered)
        state = u"filtered"_s;
    else if (empty)
        state = lineOk() ? u"empty"_s : u"noLine"_s;
    if (state.isEmpty()) {
        m_listBody->setCurrentIndex(bodyRows);
        setCallout(m_list->error() ? u"更新失敗："_s + *m_list->error() : QString());
        return;
    }
    m_listBody->setCurrentIndex(bodyState);
    if (state == m_stateKey)
        return;
    m_stateKey = state;
    QLayout *box = m_listState->layout();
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
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
    connect(retry, &QAbstractButton::clicked, this, [this] { m_list->loadList(); });
    auto *callout = new kit::Callout(text, kit::StatusTone::danger, kit::Icon::error, {}, retry, m_calloutSlot);
    callout->setObjectName(u"inboxListCallout"_s);
    box->addWidget(callout);
}

void InboxPage::select(const Conversation &conversation)
{
    if (m_thread && m_thread->conversation().id == conversation.id)
        return;
    // The old pane goes later; its unsent text is kept now, before the next
    // conversation's composer reads the drafts.
    if (m_composer)
        m_composer->keepDraft();
    QPointer<core::ConvController> old = m_thread;
    QPointer<widgets::ThreadPane> oldPane = m_pane;
    m_thread = new core::ConvController(m_api, m_clock, conversation, [this] { return active(); },
                                        [this](const Conversation &c) { m_list->onConversation(c); },
                                        core::Clock::system(), this);
    m_list->setOpenId(conversation.id);
    m_list->markOpened(conversation.id);
    m_model->setSelectedId(conversation.id);
    m_pane = makePane();
    m_threadSlot->addWidget(m_pane);
    m_threadSlot->setCurrentWidget(m_pane);
    makePanel();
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
    in.snack = [this](const QString &text, const kit::NoticeOptions &options) { snack(text, options); };
    in.onBack = [this] { closeThread(); };
    in.panelShown = m_panelOverlay;
    in.panelRefresh = [this] {
        if (m_panel)
            m_panel->setRefreshCounter(++m_panelRefresh);
    };
    in.panelToggle = [this] { setPanelOverlay(!m_panelOverlay); };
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
    const auto follow = [bar, ctrl = QPointer<core::ConvController>(m_thread)] {
        if (ctrl)
            bar->setExpiry(ctrl->conversation().replyExpiresAt);
    };
    follow();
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
    return m_ws->cloud()->lineConfigured;
}

void InboxPage::resumeAi(qint64 id)
{
    using core::ConvAction;
    if (m_pane && m_thread && m_thread->conversation().id == id) {
        m_pane->applyChange(core::changeBody(ConvAction::resumeAi, m_thread->conversation()),
                            core::changeNotice(ConvAction::resumeAi));
        return;
    }
    // Not open: the change goes with the version the Worker holds now.
    const auto failed = [this](const QString &text) { snack(u"操作失敗："_s + text, kit::NoticeOptions{.error = true}); };
    core::loadConversation(m_api, m_clock, id, this, [this, id, failed](const core::ApiResult<Conversation> &r) {
        if (!r.ok())
            return failed(r.errorText());
        models::inbox::ConversationChange change = core::changeBody(ConvAction::resumeAi, r.value());
        change.version = r.value().version;
        core::changeConversation(m_api, id, change, this,
                                 [this, failed](const core::ApiResult<std::optional<Conversation>> &done) {
                                     if (!done.ok())
                                         return failed(done.errorText());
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
    const int at = m_thread ? m_model->rowOf(m_thread->conversation().id) : -1;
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
    disposePanel();
    m_panelOverlay = false;
    m_panelEscape->setEnabled(false);
    m_thread->dispose();
    m_thread->deleteLater();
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
    m_layout = w >= kThreePanesFrom ? Layout::three : w >= kTwoPanesFrom ? Layout::two : Layout::one;
    const bool one = m_layout == Layout::one;
    m_listPane->setFixedWidth(one ? QWIDGETSIZE_MAX : (m_layout == Layout::three || w >= kWideListFrom)
                                                          ? kListWidth
                                                          : kNarrowListWidth);
    if (one)
        m_listPane->setMinimumWidth(0);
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
    if (phoneThread != phoneThreadOpen().value()) {
        QPointer<InboxPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                phoneThreadOpen().set(self->width() < kTwoPanesFrom && self->m_thread);
        });
    }
}

widgets::InboxCustomerPanel *InboxPage::customerPanel() const
{
    return m_panel.data();
}

void InboxPage::makePanel()
{
    disposePanel();
    if (!m_thread)
        return;
    const auto &detail = m_thread->detail();
    widgets::InboxCustomerPanel::Inputs in;
    in.workspace = m_ws;
    in.api = m_api;
    in.lineUserId = m_thread->conversation().lineUserId;
    if (detail) {
        in.contact = detail->contact;
        in.bookings = detail->bookings;
    }
    in.detailError = m_thread->detailError();
    QPointer<core::ConvController> ctrl = m_thread;
    in.refreshDetail = [ctrl](std::function<void()> then) {
        if (ctrl)
            ctrl->refreshDetail(std::move(then));
    };
    // Outlives the panel: a failed save on closing still reaches the notice,
    // over the window when the page itself is gone.
    in.notice = [self = QPointer<InboxPage>(this), win = QPointer<QWidget>(window())](
                    const QString &text, const kit::NoticeOptions &options) {
        if (self)
            self->snack(text, options);
        else if (win)
            kit::showFloatingNotice(win, text, options);
    };
    in.applyTags = [ctrl](const QStringList &tags) {
        if (ctrl)
            ctrl->applyTags(tags);
    };
    in.close = [this] { setPanelOverlay(false); };
    in.applyStaff = [ctrl](qint64 id) {
        if (ctrl)
            ctrl->applyStaff(id);
    };
    in.refreshCounter = m_panelRefresh;
    const auto staffOf = [](const core::ConvController &c) {
        return c.conversation().staffMemberId ? c.conversation().staffMemberId
               : c.detail()                  ? c.detail()->contact.staffMemberId
                                             : std::nullopt;
    };
    in.staffMemberId = staffOf(*m_thread);
    m_panel = new widgets::InboxCustomerPanel(in, m_work);
    m_panel->setObjectName(u"panel-"_s + QString::number(m_thread->conversation().id));
    connect(m_thread, &core::ConvController::changed, m_panel, [panel = m_panel.data(), ctrl, staffOf] {
        if (!ctrl)
            return;
        if (ctrl->detail()) {
            panel->setContact(ctrl->detail()->contact);
            panel->setBookings(ctrl->detail()->bookings);
        }
        panel->setDetailError(ctrl->detailError());
        panel->setStaffMemberId(staffOf(*ctrl));
    });
    placePanel(false);
}

void InboxPage::disposePanel()
{
    if (!m_panel)
        return;
    m_panel->dispose();
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    m_panelSlot->hide();
    m_panelScrim->hide();
}

void InboxPage::setPanelOverlay(bool shown)
{
    if (shown == m_panelOverlay)
        return;
    m_panelOverlay = shown;
    if (m_panelEscape)
        m_panelEscape->setEnabled(shown && m_layout != Layout::three);
    if (m_pane)
        m_pane->setPanelShown(shown);
    placePanel(true);
}

void InboxPage::placePanel(bool animate)
{
    // Moving the panel between parents resizes the thread slot, which asks
    // again: that ask is answered once this placing is over.
    if (!m_panel)
        return;
    if (m_placingPanel) {
        QTimer::singleShot(0, this, [this] { placePanel(false); });
        return;
    }
    m_placingPanel = true;
    const auto done = qScopeGuard([this] { m_placingPanel = false; });
    if (m_panelEscape)
        m_panelEscape->setEnabled(m_panelOverlay && m_layout != Layout::three);
    if (m_layout == Layout::three) {
        m_panelScrim->hide();
        if (m_panel->parentWidget() != m_panelSlot) {
            m_panel->setParent(m_panelSlot);
            m_panelSlot->layout()->addWidget(m_panel);
        }
        m_panel->setCloseShown(false);
        m_panel->show();
        m_panelSlot->show();
        return;
    }
    m_panelSlot->hide();
    if (m_panel->parentWidget() != m_work) {
        m_panelSlot->layout()->removeWidget(m_panel);
        m_panel->setParent(m_work);
    }
    m_panel->setCloseShown(true);
    const QRect area = m_threadSlot->geometry();
    const int w = m_layout == Layout::one && area.width() < kOverlayFullBelow ? area.width()
                                                                                : std::min(kOverlayWidth, area.width());
    const QPoint shownAt(area.right() + 1 - w, area.top());
    const QPoint hiddenAt(area.right() + 1 + theme::space::xxl, area.top());
    m_panel->resize(w, area.height());
    m_panelScrim->setGeometry(area);
    m_panelScrim->setVisible(m_panelOverlay);
    m_panelScrim->raise();
    const QPoint to = m_panelOverlay ? shownAt : hiddenAt;
    // A slide on its way to an older place stops; the new place wins.
    if (m_panelSlide)
        m_panelSlide->stop();
    if (!animate) {
        m_panel->move(to);
        m_panel->setVisible(m_panelOverlay);
        m_panel->raise();
        return;
    }
    m_panel->show();
    m_panel->raise();
    auto *slide = new QPropertyAnimation(m_panel, "pos", m_panel);
    m_panelSlide = slide;
    slide->setDuration(kOverlayMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(m_panel->pos() == to ? (m_panelOverlay ? hiddenAt : shownAt) : m_panel->pos());
    slide->setEndValue(to);
    if (!m_panelOverlay)
        connect(slide, &QPropertyAnimation::finished, m_panel, [panel = m_panel] {
            if (panel)
                panel->hide();
        });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

core::ObservableFlag &InboxPage::phoneThreadOpen()
{
    static core::ObservableFlag flag;
    return flag;
}

void InboxPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
    updateSubtitle();
}

void InboxPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSubtitle();
    resume();
}

void InboxPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_list)
        m_list->scheduleListPoll();
}

bool InboxPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_threadSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        m_layout != Layout::three)
        placePanel(false);
    return QWidget::eventFilter(watched, event);
}

void InboxPage::resume()
{
    if (!m_list)
        return;
    if (!active()) {
        m_list->scheduleListPoll();
        return;
    }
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
        if (c.id == 0)
            return;
        m_list->onConversation(c);
        select(c);
    });
}

void InboxPage::snack(const QString &text, const kit::NoticeOptions &options)
{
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
    definition.element.make = [](const PageContext &c) -> QWidget * { return new InboxPage(c.ws, c.section); };
    const QStringList inbox{u"inbox"_s};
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
