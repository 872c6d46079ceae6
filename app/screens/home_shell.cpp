/*
 * Hosts a signed-in user's shops. HomeShell shows the workspace picker or a WorkspaceShell for the
 * current workspace, builds a new shell whenever the workspace key changes, and shares one
 * CrossOaWatcher across them. WorkspaceShell owns the workspace controller, the notification
 * watcher and ShellState; ShellState holds the current nav entry, and its navigated signal and
 * most change signals here lead to rebuild. rebuild fills either the phone layout through
 * MobileShell or the desktop layout of sidebar, top bar, banners and page area, where showPage
 * swaps pages with a fade. Leaving an entry, switching shop, signing out or closing the window all
 * pass through mayLeave.
 */
#include "screens/home_shell.h"

#include "app_info.h"
#include "core/auth_controller.h"
#include "core/cross_oa_watcher.h"
#include "core/freed_memory.h"
#include "core/notification_watcher.h"
#include "core/phone_layout.h"
#include "core/push_service.h"
#include "core/shared_quota.h"
#include "core/shell_state.h"
#include "core/ui_prefs.h"
#include "core/workspace_controller.h"
#include "features/booking/mobile_bookings_page.h"
#include "mobile/mobile_more_page.h"
#include "mobile/mobile_shell.h"
#include "mobile/mobile_today_page.h"
#include "features/booking/bookings_page.h"
#include "features/inbox/inbox_page.h"
#include "pages/page_registry.h"
#include "screens/home_setup_wizard.h"
#include "screens/shell_chrome.h"
#include "screens/workspace_picker_screen.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "widgets/common/unsaved_changes.h"
#include "features/migration/migration_banner.h"
#include "features/shop/oa_tabs.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace screens {

namespace {
constexpr int kTopBarHeight = 60;  // the narrow layout's top bar
// Process-wide, not per shell: set by setPhoneLayoutRequested and read by phoneLayoutTest on every
// rebuild.
bool g_phoneRequested = false;
} // namespace

bool HomeShell::phoneLayout()
{
    // Reports what rebuild last stored through setPhoneLayoutShown, so it can lag behind a request
    // until the next rebuild.
    return core::phoneLayoutShown();
}

bool HomeShell::phoneLayoutTest()
{
#ifdef Q_OS_WIN
    // On Windows a phone-layout request is ignored and this test always answers false.
    return false;
#else
    return g_phoneRequested;
#endif
}

void HomeShell::setPhoneLayoutRequested(bool requested)
{
    g_phoneRequested = requested;
}

bool WorkspaceShell::collapseFlag()
{
    // Kept in the NavMemory singleton, so the collapsed state outlives each shell and carries over
    // to the next shop.
    return core::NavMemory::instance().collapsed();
}

void WorkspaceShell::setCollapseFlag(bool collapsed)
{
    core::NavMemory::instance().setCollapsed(collapsed);
}

WorkspaceShell::WorkspaceShell(core::AuthController *auth, core::CrossOaWatcher *watcher, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_cross(watcher)
{
    setObjectName(u"workspaceShell"_s);
    setFocusPolicy(Qt::StrongFocus);
    // m_wsId stays empty with no current workspace; the pending-setup check and the destructor's
    // seed both depend on it being set.
    if (const auto current = auth->currentWorkspace())
        m_wsId = current->id;

    // The navigation hook first; a newer shell may take it over later.
    m_navTicket = core::AppNav::install([self = QPointer<WorkspaceShell>(this)](const QString &id) {
        if (self)
            self->go(id);
    });
    m_ws = new core::WorkspaceController(auth, this);
    m_host = new kit::ShellHeaderHost(this);
    m_reload = new QTimer(this);
    m_reload->setInterval(kReloadMs);
    // Reloads the workspace every kReloadMs once started at the end of the constructor; each
    // load's changed signal leads to rebuild.
    connect(m_reload, &QTimer::timeout, this, [this] { m_ws->load(this); });
    m_notifier = new core::NotificationWatcher(m_ws, this);
    m_state = new core::ShellState(m_ws, m_notifier, m_cross, m_wsId, this);
    connect(m_state, &core::ShellState::navigated, this, [this](const QString &id) {
        // The phone layout's tab follows every opened entry.
        m_phoneTab = mobile::tabOfNavId(id);
        rebuild();
    });
    // Nothing drops a draft without asking: another entry, another shop,
    // the picker, signing out.
    m_state->setLeaveGate([this](const QString &id, std::function<void()> proceed) {
        // Returns true when navigation may go on now; false means a question is pending, and
        // proceed runs later only if the user agrees to leave.
        return mayLeave(draftsLostTo(id), std::move(proceed));
    });
    // Sign-out and shop changes check every dirty draft in the whole window, not only the page. A
    // destroyed shell lets them through.
    m_authGate = auth->setLeaveGate([self = QPointer<WorkspaceShell>(this)](std::function<void()> proceed) {
        return !self || self->mayLeave(kit::UnsavedChanges::dirtyUnder(self->window()), std::move(proceed));
    });
    // The route a notification of another shop left for this one.
    QTimer::singleShot(0, m_state, &core::ShellState::consumePendingRoute);
    connect(m_notifier, &core::NotificationWatcher::tapped, this, &WorkspaceShell::openNotification);
    connect(m_notifier, &core::NotificationWatcher::changed, this, [this] { rebuild(); });
    // Push starts only with a token; the tapped connection below is made either way.
    if (auth->token())
        core::PushService::instance().start(&auth->api(), *auth->token());
    connect(&core::PushService::instance(), &core::PushService::tapped, this, &WorkspaceShell::openPush);
    // The AI allowance shared with the user's other shops of one Cloudflare account.
    m_sharedQuota = new core::SharedQuotaController(
        auth, [ws = QPointer<core::WorkspaceController>(m_ws)] { return ws ? ws->cfAccountId() : std::nullopt; },
        m_cross ? m_cross->tokens() : nullptr, this);

    // The widgets must exist before the connections below, because any of them can call rebuild,
    // which uses the sidebar, top bar, drawer and page area.
    buildLayout();
    buildDrawerAndFade();
    bindShortcuts();

    connect(m_host, &kit::ShellHeaderHost::headersChanged, this, [this] { updateFallback(); });
    connect(m_ws, &core::WorkspaceController::changed, this, [this] {
        // Checked before rebuild so a pending first-time setup opens as soon as the load that
        // makes it possible arrives.
        maybeOpenPendingSetup();
        rebuild();
    });
    connect(auth, &core::AuthController::changed, this, [this] { rebuild(); });
    // The switching mode and other shops' activity show in the tabs and menus.
    core::UiPrefs &prefs = core::UiPrefs::instance();
    connect(&prefs, &core::UiPrefs::changed, this, [this] { rebuild(); });
    // Connected before load, so any change the load reports already triggers rebuild.
    prefs.load(this);
    if (m_cross)
        connect(m_cross, &core::CrossOaWatcher::changed, this, [this] {
            // Another shop's activity may have left a route for this shop, so it is consumed
            // before redrawing.
            m_state->consumePendingRoute();
            rebuild();
        });
    theme::whenThemeChanges(this, [this] { update(); });

    // The first rebuild draws whatever the controller holds now; later loads and notifier changes
    // redraw through their signals.
    m_ws->load(this);
    m_reload->start();
    m_notifier->start();
    rebuild();
}

// Sidebar | content column (top bar, banners, page area).
void WorkspaceShell::buildLayout()
{
    // Column 0 holds the sidebar; column 1 holds the content column and takes all extra width.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_sidebar = new widgets::AppSidebar(this);
    m_grid->addWidget(m_sidebar, 0, 0);
    auto *content = new Fill([] { return theme::AppTheme::tokens().canvas; }, this);
    content->setObjectName(u"shellContent"_s);
    auto *column = new QVBoxLayout(content);
    m_contentColumn = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new Fill([] { return theme::AppTheme::scheme().surface; }, content);
    m_topBar->setObjectName(u"shellTopBar"_s);
    m_topBar->setFixedHeight(kTopBarHeight);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(theme::space::sm, 0, theme::space::lg, 1);
    top->setSpacing(theme::space::sm);
    // The menu button opens the drawer; it lives in the top bar, which applyLayout shows only in
    // the narrow layout.
    m_menuButton = new MenuButton(m_topBar);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] { openDrawer(); });
    top->addWidget(m_menuButton);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_topTitle = new kit::Text({}, theme::TextStyle::titleMedium, theme::Role::onSurface, m_topBar);
    m_topTitle->setObjectName(u"shellTopTitle"_s);
    m_topTitle->setTextStyle(theme::TextStyle::titleMedium, theme::fontSize::shellTitle, 700);
    m_topShop = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, m_topBar);
    m_topShop->setObjectName(u"shellTopShop"_s);
    m_topShop->setTextStyle(theme::TextStyle::bodySmall, theme::fontSize::caption);
    // The stretches above and below centre the title and shop lines vertically in the bar.
    titles->addStretch(1);
    titles->addWidget(m_topTitle);
    titles->addWidget(m_topShop);
    titles->addStretch(1);
    top->addLayout(titles, 1);
    column->addWidget(m_topBar);

    // An unfinished move to another Cloudflare account comes first.
    auto *moveBanner = new widgets::migration::MigrationResumeBanner(
        m_ws,
        [this] {
            const QString shop = m_ws->workspace() ? m_ws->workspace()->shopName : QString();
            // Passes upgrade as true, so the wizard resumes the unfinished move rather than
            // starting a first setup.
            openSetupWizard(this, m_ws, shop, true);
        },
        content);
    column->addWidget(moveBanner);
    m_banners = new ShellBanners(content);
    column->addWidget(m_banners);

    m_area = new QWidget(content);
    m_area->setObjectName(u"shellPageArea"_s);
    widgets::SharedQuotaScope::install(content, m_sharedQuota);
    // rebuild feeds the scope the current entry, icon and sections; updateFallback reads them back
    // from it.
    m_scope = new kit::ShellScope(m_area, m_host);
    m_pageColumn = new QVBoxLayout(m_area);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    m_fallbackBar = new Fill([] { return theme::AppTheme::tokens().canvas; }, m_area);
    m_fallbackBar->setObjectName(u"shellFallbackSubNav"_s);
    auto *fb = new QVBoxLayout(m_fallbackBar);
    // Shown only when there are at least two sections and no page header has taken them over; a
    // click navigates through go.
    m_fallback = new kit::SubNav({}, {}, [this](const QString &id) { go(id); }, false, m_fallbackBar);
    fb->addWidget(m_fallback);
    m_fallbackBar->installEventFilter(this);
    m_pageColumn->addWidget(m_fallbackBar);
    // The page area takes all remaining height below the top bar and banners.
    column->addWidget(m_area, 1);
    m_grid->addWidget(content, 0, 1);
    m_grid->setColumnStretch(1, 1);
}

void WorkspaceShell::buildDrawerAndFade()
{
    // The narrow layout's drawer: a scrim over the shell and the sidebar.
    m_drawer = new Fill([] { return QColor(0, 0, 0, int(std::round(255 * theme::scrim::drawer))); }, this);
    m_drawer->setObjectName(u"shellDrawer"_s);
    // The filter lets a click on the scrim or Escape close the drawer.
    m_drawer->installEventFilter(this);
    m_drawerSidebar = new widgets::AppSidebar(m_drawer);
    m_drawer->hide();

    // Raises the opacity effect that showPage puts on each new page from 0 to 1 over kFadeMs.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_page)
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_page->graphicsEffect()))
                e->setOpacity(v.toDouble());
    });
    // The effect is removed at the end so the page paints with no effect afterwards.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_page)
            m_page->setGraphicsEffect(nullptr);
    });
}

// Ctrl/Meta+K opens the command palette; Ctrl/Meta+1…9 the first entry of
// the n-th visible group. They belong to the window, so they act whatever in
// the shell holds the focus, or nothing at all; not while something laid
// over the shell (the palette, the setup wizard) has it.
void WorkspaceShell::bindShortcuts()
{
    const auto bind = [this](QKeySequence keys, std::function<void()> act) {
        auto *sc = new QShortcut(keys, this);
        // A window-wide context lets the shortcut fire whatever holds focus; the lambda below then
        // decides whether the shell should act.
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, act = std::move(act)] {
            const QWidget *focus = QApplication::focusWidget();
            // Acts when the focus is the shell, inside it, or an ancestor such as the window. With
            // no focus widget, it acts only if nothing covers the shell's centre. Focus inside an
            // overlay sibling blocks it.
            if (focus ? focus == this || isAncestorOf(focus) || focus->isAncestorOf(this) : !covered())
                act();
        });
        // Kept so applyLayout can turn them off in the narrow and phone layouts.
        m_shortcuts.append(sc);
    };
    // Ctrl+S saves the drafts shown, wherever the focus is in the window.
    new kit::SaveKey(this, [this] { return m_page.data(); });
    // Both modifiers are bound, so the Control key and the Command/Meta key each work on every
    // platform.
    for (auto mod : {Qt::CTRL, Qt::META})
        bind(QKeySequence(mod | Qt::Key_K), [this] { openPalette(); });
    for (int n = 1; n <= 9; ++n) {
        for (auto mod : {Qt::CTRL, Qt::META})
            bind(QKeySequence(mod | Qt::Key(Qt::Key_0 + n)), [this, n] {
                if (const auto id = nav().firstOf(n - 1))
                    go(*id);
            });
    }
}

bool WorkspaceShell::covered() const
{
    // Something laid over the shell (the setup wizard) is what the window
    // shows at the shell's centre.
    const QWidget *top = window()->childAt(window()->mapFromGlobal(mapToGlobal(rect().center())));
    // An empty spot counts as uncovered; so does the shell itself or any widget inside it.
    return top && top != this && !isAncestorOf(top);
}

QList<kit::UnsavedChanges *> WorkspaceShell::draftsLostTo(const QString &id) const
{
    // Every dirty draft under the current page is lost unless the target entry keeps this page.
    QList<kit::UnsavedChanges *> drafts = kit::UnsavedChanges::dirtyUnder(m_page);
    const auto entry = m_state->nav().byId(id);
    // With an unknown entry, no page, another page kind, or a page that cannot keep the entry's
    // element, all drafts are lost.
    if (!entry || !m_page || entry->page != m_pageKind || !pages::keepsElement(m_page, entry->page, entry->section()))
        return drafts;
    // The same page stays: a draft that the entry keeps showing is not lost.
    drafts.removeIf([&id](const kit::UnsavedChanges *d) { return d->keptFor(id); });
    return drafts;
}

bool WorkspaceShell::mayLeave(const QList<kit::UnsavedChanges *> &drafts, std::function<void()> proceed)
{
    // No drafts: the caller goes on by itself, and proceed is not called here.
    if (drafts.isEmpty())
        return true;
    // While a question is open, further requests are refused and their proceed is dropped.
    if (m_asking && m_asking->isVisible())
        return false;  // one question at a time
    QPointer<WorkspaceShell> self(this);
    // The shell may be destroyed while the dialog is open, so the answer checks self before
    // touching it.
    m_asking = kit::askDiscard(this, drafts, [self, proceed = std::move(proceed)](bool leave) {
        if (!self)
            return;
        self->m_asking = nullptr;
        if (leave)
            proceed();
        else
            self->rebuild();  // the sidebar and pills mark the entry still shown
    });
    // Tells the caller to stop; the navigation happens only through proceed if the user chooses to
    // leave.
    return false;
}

kit::AppDialog *WorkspaceShell::leaveQuestion() const
{
    return m_asking;
}

bool WorkspaceShell::event(QEvent *event)
{
    // Closing the window with unsaved work asks first.
    if (event->type() == QEvent::Show && window() != m_closeWatch) {
        if (m_closeWatch)
            m_closeWatch->removeEventFilter(this);
        m_closeWatch = window();
        m_closeWatch->installEventFilter(this);
    }
    return QWidget::event(event);
}

WorkspaceShell::~WorkspaceShell()
{
    // The gates are cleared first, so nothing during teardown asks about drafts or calls into a
    // half-destroyed shell.
    m_state->setLeaveGate(nullptr);
    if (m_auth)
        m_auth->removeLeaveGate(m_authGate);
    if (m_closeWatch)
        m_closeWatch->removeEventFilter(this);
    // The watcher of other shops counts this shop from what the user last saw.
    if (m_cross && m_wsId)
        m_cross->seed(*m_wsId, m_ws->cloud());
    if (m_cross)
        disconnect(m_cross, nullptr, this, nullptr);
    m_sharedQuota->dispose();
    // The hook goes only while it is still this shell's: a newer shell was
    // made before this one is disposed.
    core::AppNav::remove(m_navTicket);
    m_reload->stop();
    m_fade->stop();
    // Signals fired while the services below are disposed must not reach this shell's lambdas.
    disconnect(&core::PushService::instance(), nullptr, this, nullptr);
    disconnect(m_state, nullptr, this, nullptr);
    m_notifier->dispose();
    m_ws->dispose();
    m_host->dispose();
    // The page and mobile shell are deleted here, while the controller and watcher they were built
    // with still exist, rather than later among the child widgets.
    delete m_page.data();
    delete m_mobile;
}

const QString &WorkspaceShell::currentId() const
{
    return m_state->currentId();
}

core::NavView WorkspaceShell::nav() const
{
    return m_state->nav();
}

bool WorkspaceShell::sidebarCollapsed() const
{
    // Below the sidebarExpandable width the sidebar is always collapsed; from that width up it
    // follows the stored flag.
    return width() < theme::breakpoint::sidebarExpandable || collapseFlag();
}

QHash<QString, qint64> WorkspaceShell::badges() const
{
    return m_state->badges();
}

void WorkspaceShell::go(const QString &id)
{
    m_state->go(id);
}

void WorkspaceShell::goGroup(const QString &group)
{
    m_state->goGroup(group);
}

void WorkspaceShell::openNotification(const core::AppNotification &n)
{
    m_state->openNotification(n);
}

void WorkspaceShell::openPush(const QJsonObject &payload)
{
    m_state->openPush(payload);
}

void WorkspaceShell::rebuild()
{
    // The phone choice is re-read on every rebuild, so a changed request takes effect at the next
    // one.
    core::setPhoneLayoutShown(HomeShell::phoneLayoutTest());
    if (core::phoneLayoutShown()) {
        // The phone path refreshes only the banners and the mobile shell; the desktop page, scope
        // and sidebars keep their last state.
        m_banners->refresh(m_auth);
        updateMobile();
        applyLayout();
        return;
    }
    // Coming back from the phone layout hides the mobile shell and shows the page area again.
    if (m_mobile)
        m_mobile->hide();
    m_area->show();
    const core::NavView view = nav();
    const core::NavEntry entry = m_state->current();
    const QHash<QString, qint64> counts = badges();
    QList<kit::SubNavItem> sections;
    // One sub-nav item for each entry in the current entry's group, with its badge count, or 0
    // when it has none.
    for (const core::NavEntry &e : view.entriesOf(entry.group))
        sections.append({e.id, e.label, counts.value(e.id, 0), std::nullopt});
    const pages::PageRow &row = pages::pageRow(entry.page, entry.section());
    // The page row's own header icon wins; otherwise the group's selected icon is looked up by
    // name.
    const Icon icon = row.headerIcon ? *row.headerIcon
                                     : kit::iconByName(core::AppNavRegistry::groupOf(entry)->selectedIcon);
    QPointer<WorkspaceShell> self(this);
    m_scope->update(entry.id, icon, sections, [self](const QString &id) {
        if (self)
            self->go(id);
    });
    // The scope and page are updated first, because updateFallback reads the scope's sections and
    // the host's header count.
    showPage(entry);
    updateFallback();
    m_banners->refresh(m_auth);
    updateTabs();

    m_menuButton->setCount(m_state->menuCount());
    m_topTitle->setText(entry.label);
    // Falls back to the product name when no shop name is shown.
    m_topShop->setText(shopDisplayName().value_or(QStringLiteral(RAVOSK_PRODUCT_NAME)));
    m_sidebar->setInputs(sidebarInputs(false));
    // The drawer sidebar is refreshed only while open; openDrawer fills it again each time it
    // opens.
    if (m_drawer->isVisible())
        m_drawerSidebar->setInputs(sidebarInputs(true));
    applyLayout();
}

void WorkspaceShell::applyLayout()
{
    if (core::phoneLayoutShown()) {
        // No sidebar, top bar, shop tabs or keyboard shortcuts on a phone.
        m_narrow = false;
        m_sidebar->hide();
        m_topBar->hide();
        if (m_tabs)
            m_tabs->hide();
        closeDrawer();
        for (QShortcut *sc : m_shortcuts)
            sc->setEnabled(false);
        return;
    }
    // A width of 0, before the first layout, counts as wide.
    m_narrow = width() > 0 && width() < theme::breakpoint::narrowBelow;
    m_sidebar->setVisible(!m_narrow);
    m_topBar->setVisible(m_narrow);
    if (!m_narrow)
        closeDrawer();
    for (QShortcut *sc : m_shortcuts)
        sc->setEnabled(!m_narrow);
    if (m_drawer->isVisible()) {
        // While the drawer is open, its scrim covers the whole shell and its sidebar spans the
        // full height.
        m_drawer->setGeometry(rect());
        m_drawerSidebar->setGeometry(0, 0, theme::size::sidebarWidth, height());
    }
}

void WorkspaceShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (core::phoneLayoutShown()) {
        applyLayout();
        return;
    }
    const bool wasNarrow = m_narrow;
    const bool wasCollapsed = m_sidebar->inputs().collapsed;
    const bool nowNarrow = width() < theme::breakpoint::narrowBelow;
    // A full rebuild runs only when narrowness, the collapsed state, or the collapse toggle
    // changes. The toggle exists only from sidebarExpandable width up. Otherwise only the layout
    // is reapplied.
    if (wasNarrow != nowNarrow || wasCollapsed != sidebarCollapsed()
        || bool(m_sidebar->inputs().onToggleCollapsed) != (width() >= theme::breakpoint::sidebarExpandable))
        rebuild();
    else
        applyLayout();
}

bool WorkspaceShell::drawerOpen() const
{
    return m_drawer->isVisible();
}

void WorkspaceShell::openDrawer()
{
    m_drawerSidebar->setInputs(sidebarInputs(true));
    m_drawer->setGeometry(rect());
    m_drawerSidebar->setGeometry(0, 0, theme::size::sidebarWidth, height());
    m_drawer->raise();
    m_drawer->show();
    m_drawerSidebar->setFocus(Qt::OtherFocusReason);
}

void WorkspaceShell::closeDrawer()
{
    m_drawer->hide();
}

bool WorkspaceShell::eventFilter(QObject *watched, QEvent *event)
{
    // m_closing lets the close issued after the user agrees pass through this filter; only a
    // visible shell asks.
    if (watched == m_closeWatch && event->type() == QEvent::Close && !m_closing && isVisible()) {
        QPointer<QWidget> window = m_closeWatch;
        QPointer<WorkspaceShell> self(this);
        // When there are no drafts, mayLeave returns true and the close event goes on unchanged.
        if (!mayLeave(kit::UnsavedChanges::dirtyUnder(window), [self, window] {
                if (!self || !window)
                    return;
                self->m_closing = true;
                window->close();
                // Closing the window may destroy the shell, so self is checked again before
                // resetting the flag.
                if (self)
                    self->m_closing = false;
            })) {
            // Ignoring the event keeps the window open while the question is pending.
            event->ignore();
            return true;
        }
    }
    if (watched == m_drawer) {
        // A click on the scrim or Escape closes the drawer.
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Presses to the right of the sidebar width land on the scrim.
            if (me->position().x() > theme::size::sidebarWidth)
                closeDrawer();
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closeDrawer();
            // Escape is consumed so it does not also reach the sidebar or the shell.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceShell::showPage(const core::NavEntry &entry)
{
    const QString section = entry.section();
    // The same page kind that can keep its element only switches section, with no new page, fade
    // or pageSwitched.
    if (m_page && entry.page == m_pageKind && pages::keepsElement(m_page, entry.page, section)) {
        if (auto *p = pages::pageOf(m_page))
            p->setSection(section);
        return;
    }
    if (m_page) {
        m_fade->stop();
        m_pageColumn->removeWidget(m_page);
        // Not deleted here: the click or key that opened the entry may still
        // be inside the old page's handler.
        m_page->hide();
        m_page->deleteLater();
        // The old page is deleted by deleteLater, so its memory is freed only after control
        // returns to the event loop.
        core::returnFreedMemorySoon();
    }
    m_pageKind = entry.page;
    pages::PageContext context;
    context.ws = m_ws;
    context.notifier = m_notifier;
    context.section = section;
    // The wizard's returned pointer is dropped; the wizard manages its own lifetime.
    context.openWizard = [](QWidget *from, core::WorkspaceController *ws, const QString &shop, bool upgrade) {
        openSetupWizard(from, ws, shop, upgrade);
    };
    m_page = pages::createPage(pages::pageRow(entry.page, section), context, m_area);
    m_page->setObjectName(pages::pageKey(entry.page));
    ++m_pagesCreated;
    m_pageColumn->addWidget(m_page, 1);
    // Starts fully transparent; m_fade raises the opacity to 1, and its finished handler removes
    // the effect.
    auto *effect = new QGraphicsOpacityEffect(m_page);
    effect->setOpacity(0.0);
    m_page->setGraphicsEffect(effect);
    m_page->show();
    m_fade->start();
    // Emitted only when a new page is created, not on a section change within the same page.
    Q_EMIT pageSwitched(entry.page);
}

bool WorkspaceShell::fading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void WorkspaceShell::finishFade()
{
    // Stopping does not emit finished, so the effect is removed here by hand.
    m_fade->stop();
    if (m_page)
        m_page->setGraphicsEffect(nullptr);
}

void WorkspaceShell::updateFallback()
{
    const auto &sections = m_scope->sections();
    // Three sections and no page headers show the bar; a single section or any header hides it.
    const bool show = sections.size() >= 2 && m_host->headers() == 0;
    if (show)
        m_fallback->setItems(sections, m_scope->currentId());
    const int w = m_area->width();
    // The side margins follow the page gutter for the area's current width.
    const int side = theme::pageGutter(w);
    m_fallbackBar->layout()->setContentsMargins(side, theme::space::lg, side, theme::space::md);
    m_fallbackBar->setVisible(show);
}

void WorkspaceShell::maybeOpenPendingSetup()
{
    if (!m_auth)
        return;
    const auto pending = m_auth->pendingSetupWorkspaceId();
    const auto &ws = m_ws->workspace();
    // Acts only once the load is done and the pending id is this shell's shop.
    if (!pending || !m_ws->loaded() || !ws || pending != m_wsId)
        return;
    // The pending id is cleared before the deployed and owner checks, so it is used up even when
    // no wizard opens.
    m_auth->setPendingSetupWorkspaceId(std::nullopt);
    if (ws->deployed() || m_ws->role() != u"owner"_s)
        return;
    const QString shop = ws->shopName;
    QPointer<WorkspaceShell> self(this);
    // Deferred to the event loop; the wizard opens only if the shell still exists and is visible
    // then.
    QTimer::singleShot(0, this, [self, shop] {
        if (self && self->isVisible())
            openSetupWizard(self, self->m_ws, shop, false);
    });
}

void WorkspaceShell::updateMobile()
{
    if (!m_mobile) {
        // Created on first use under the content widget and placed in the content column next to
        // the page area.
        m_mobile = new mobile::MobileShell(m_area->parentWidget());
        m_contentColumn->addWidget(m_mobile, 1);
    }
    m_area->hide();
    m_mobile->show();
    const core::NavView view = nav();
    mobile::MobileShell::Inputs in;
    // Today and me are always offered; inbox and bookings only when their nav entries exist.
    in.tabs.append(core::MobileTab::today);
    if (view.contains(u"inbox.all"_s))
        in.tabs.append(core::MobileTab::inbox);
    if (view.contains(u"bookings.calendar"_s))
        in.tabs.append(core::MobileTab::bookings);
    in.tabs.append(core::MobileTab::me);
    // A remembered tab that is no longer offered falls back to today.
    in.current = in.tabs.contains(m_phoneTab) ? m_phoneTab : core::MobileTab::today;
    QPointer<WorkspaceShell> self(this);
    in.tabSelected = [self](core::MobileTab tab) {
        if (self)
            self->onMobileTab(tab);
    };
    // Once the shell is gone, the page maker returns null instead of building a page.
    in.pageMaker = [self](core::MobileTab tab) -> QWidget * { return self ? self->mobilePage(tab) : nullptr; };
    const QHash<QString, qint64> counts = badges();
    const qint64 others = m_cross ? m_cross->otherTotal() : 0;
    // The counts are captured by value, so the badges reflect this rebuild until the next one.
    in.badgeCounter = [counts, others](core::MobileTab tab) -> qint64 {
        switch (tab) {
        case core::MobileTab::inbox:
            return counts.value(u"inbox.all"_s, 0);
        case core::MobileTab::bookings:
            return counts.value(u"bookings.calendar"_s, 0);
        case core::MobileTab::me:
            return others;
        case core::MobileTab::today:
            break;
        }
        return 0;
    };
    m_mobile->setInputs(std::move(in));
}

void WorkspaceShell::onMobileTab(core::MobileTab tab)
{
    m_phoneTab = tab;
    const QString id = mobile::tabNavId(tab);
    // A tab whose id is not in the nav only redraws, keeping the tab chosen in m_phoneTab.
    if (nav().contains(id))
        go(id);  // navigated: the tab follows and the shell draws again
    else
        rebuild();
}

void WorkspaceShell::switchShop()
{
    // With fewer than two workspaces, there is nothing to switch to and the picker does not open.
    if (m_auth && m_auth->workspaces().size() >= 2)
        mobile::showMobileShopPicker(this, m_auth, m_cross, m_ws);
}

QWidget *WorkspaceShell::mobilePage(core::MobileTab tab)
{
    QPointer<WorkspaceShell> self(this);
    switch (tab) {
    case core::MobileTab::today: {
        std::function<void()> switcher;
        // With fewer than two shops the switcher stays empty.
        if (m_auth && m_auth->workspaces().size() >= 2)
            switcher = [self] {
                if (self)
                    self->switchShop();
            };
        return new mobile::MobileTodayPage(
            m_ws,
            [self](const QString &id) {
                if (self)
                    self->go(id);
            },
            [self]() -> std::optional<QString> { return self ? self->shopDisplayName() : std::nullopt; }, switcher);
    }
    case core::MobileTab::inbox:
        return new pages::InboxPage(m_ws, core::sectionName(core::InboxSection::conversations));
    case core::MobileTab::bookings:
        return new mobile::MobileBookingsPage(m_ws);
    case core::MobileTab::me:
        return new mobile::MobileMorePage(m_auth, m_ws, m_cross);
    }
    // Reached only for a tab value outside the cases above.
    return nullptr;
}

// --- HomeShell ---

HomeShell::HomeShell(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"homeShell"_s);
    // One watcher of the other shops per signed-in user, across shop switches.
    m_cross = new core::CrossOaWatcher(auth, this);
    // Started once here; each WorkspaceShell HomeShell builds gets this same watcher.
    m_cross->start();
    m_stack = new QStackedLayout(this);
    // Connected before the first refresh, so later auth changes also swap shells or show the
    // picker.
    connect(auth, &core::AuthController::changed, this, [this] { refresh(); });
    refresh();
}

HomeShell::~HomeShell()
{
    // The shell hands its last status to the watcher as it closes.
    delete m_shell.data();
    m_cross->dispose();
}

bool HomeShell::showsPicker() const
{
    return m_picker && m_stack->currentWidget() == m_picker;
}

QString HomeShell::shellKey() const
{
    // Empty when no shell exists, for example while the picker shows.
    return m_shell ? m_key : QString();
}

void HomeShell::refresh()
{
    if (!m_auth)
        return;
    if (m_auth->needsWorkspaceChoice()) {
        if (!m_picker) {
            m_picker = new WorkspacePickerScreen(m_auth, this);
            m_stack->addWidget(m_picker);
        }
        m_stack->setCurrentWidget(m_picker);
        // Leaving for the picker drops the shell; deleteLater is used because its own signal
        // handler may still be running.
        if (m_shell) {
            m_stack->removeWidget(m_shell);
            m_shell->deleteLater();
            m_shell = nullptr;
        }
        return;
    }
    const auto current = m_auth->currentWorkspace();
    // The key is "ws:" followed by the workspace id, or just "ws:" when there is no current
    // workspace.
    const QString key = u"ws:"_s + (current ? current->id : QString());
    // Same workspace: the existing shell is shown again, not rebuilt.
    if (m_shell && key == m_key) {
        m_stack->setCurrentWidget(m_shell);
        return;
    }
    // The new shell starts before the old one is disposed.
    QPointer<WorkspaceShell> old = m_shell;
    m_key = key;
    // The new shell installs its nav hook and leave gate before the old one is removed, so the old
    // shell's destructor leaves the new hook in place.
    m_shell = new WorkspaceShell(m_auth, m_cross, this);
    m_stack->addWidget(m_shell);
    m_stack->setCurrentWidget(m_shell);
    m_shell->setFocus(Qt::OtherFocusReason);
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        // The old shell may be on the call stack (its shop menu switched).
        old->deleteLater();
    }
}

} // namespace screens
