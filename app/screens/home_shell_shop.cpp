// The shell's shop parts: the account summary, the shop switcher's menus
// and tabs, the command palette's actions and what the sidebar is handed.
#include "screens/home_shell.h"

#include "core/auth_controller.h"
#include "core/cross_oa_watcher.h"
#include "core/notification_watcher.h"
#include "core/shell_state.h"
#include "core/ui_prefs.h"
#include "core/workspace_controller.h"
#include "features/settings/confirm_logout.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/shared/workspace_tile.h"
#include "widgets/shell/command_palette.h"
#include "features/shop/oa_switcher.h"
#include "features/shop/oa_tabs.h"

#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace screens {

// Builds the sidebar's account summary from the signed-in account and from the workspace's role
// and cloud state. With no auth controller the name and email are empty.
widgets::SidebarAccount WorkspaceShell::account() const
{
    widgets::SidebarAccount a;
    const auto &acc = m_auth ? m_auth->account() : std::optional<models::AccountStatus>();
    a.name = acc ? acc->name : QString();
    const QString email = acc ? acc->email : QString();
    const QString role = m_ws->role();
    // Owners get the bare email as subtitle and no badge. Any other role puts its label before the
    // email and also shows that label as a badge.
    if (role == u"owner"_s) {
        a.subtitle = email;
    } else {
        a.subtitle = kit::roleLabelOf(role).label + u" · "_s + email;
        a.badge = kit::roleLabelOf(role).label;
    }
    const auto &ws = m_ws->workspace();
    // The status is the first case that holds, in this order: offline, workspace not loaded, no
    // workspace or not deployed, no cloud report yet, cloud ok, else unreachable. Offline wins
    // over everything, so an offline session never shows a cloud state. "Not loaded" and "no cloud
    // report" show the same neutral checking text.
    if (m_auth && m_auth->offline())
        a.status = u"離線模式"_s, a.tone = kit::StatusTone::warning;
    else if (!m_ws->loaded())
        a.status = u"檢查中"_s, a.tone = kit::StatusTone::neutral;
    else if (!ws || !ws->deployed())
        a.status = u"尚未部署"_s, a.tone = kit::StatusTone::neutral;
    else if (!m_ws->cloud())
        a.status = u"檢查中"_s, a.tone = kit::StatusTone::neutral;
    else if (m_ws->cloud()->ok)
        a.status = u"雲端運作中"_s, a.tone = kit::StatusTone::success;
    else
        a.status = u"無法連線"_s, a.tone = kit::StatusTone::danger;
    return a;
}

// Takes the first non-empty name: the controller's display name, then the auth controller's
// current workspace's shop name, then the account's shop name. An empty string falls through to
// the next source; nullopt comes back when all are missing or empty.
std::optional<QString> WorkspaceShell::shopDisplayName() const
{
    if (auto name = m_ws->shopDisplayName(); name && !name->isEmpty())
        return name;
    if (m_auth) {
        if (auto current = m_auth->currentWorkspace(); current && !current->shopName.isEmpty())
            return current->shopName;
        if (m_auth->account() && !m_auth->account()->shopName.isEmpty())
            return m_auth->account()->shopName;
    }
    return std::nullopt;
}

// Without an auth controller the model has no entries and no current id and keeps only the owner
// flag and display name, so menus and tabs built from it list no shops.
widgets::OaSwitcherModel WorkspaceShell::switcherModel() const
{
    if (!m_auth)
        return widgets::OaSwitcherModel({}, std::nullopt, {}, m_ws->isOwner(), m_ws->shopDisplayName());
    return widgets::OaSwitcherModel::of(*m_auth, m_ws->shopDisplayName(), m_ws->isOwner());
}

// Does nothing once the auth controller is gone. The switcher model is taken fresh at the moment
// of the call.
void WorkspaceShell::addLineAccount()
{
    if (m_auth)
        widgets::startAddLineAccount(this, m_auth, switcherModel());
}

void WorkspaceShell::fillSwitcherMenu(QMenu *menu, const widgets::OaMenuOptions &options)
{
    // The menu callbacks can run after the shell or the controllers are gone, so they hold guarded
    // pointers. They then answer 0 for badges and pulses, or skip the selection.
    QPointer<core::CrossOaWatcher> cross = m_cross;
    QPointer<core::AuthController> auth = m_auth;
    widgets::oaSwitcherMenu(
        menu, [cross](const QString &id) { return cross ? cross->badgeOf(id) : 0; }, switcherModel(),
        [auth](const QString &id) {
            if (auth)
                auth->selectWorkspace(id);
        },
        [cross](const QString &id) { return cross ? cross->pulseOf(id) : 0; }, options);
}

void WorkspaceShell::fillShopMenu(QMenu *menu)
{
    // The menu can outlive the shell, so the add row's callback checks the guarded self pointer.
    QPointer<WorkspaceShell> self(this);
    widgets::OaMenuOptions options;
    options.onAdd = [self] {
        if (self)
            self->addLineAccount();
    };
    fillSwitcherMenu(menu, options);
}

void WorkspaceShell::fillAccountMenu(QMenu *menu)
{
    // The switch section appears only with two or more workspaces. It has no add row, carries its
    // own title and ends in a separator before the account and logout rows.
    if (m_auth && m_auth->workspaces().size() >= 2) {
        widgets::OaMenuOptions options;
        options.includeAdd = false;
        options.title = u"切換店家"_s;
        fillSwitcherMenu(menu, options);
        menu->addSeparator();
    }
    // Rows in the look of the shop rows above, their icons in one column.
    QAction *account = widgets::addMenuItem(menu, Icon::person, u"帳號"_s);
    connect(account, &QAction::triggered, this, [this] { go(u"settings.account"_s); });
    QAction *logout = widgets::addMenuItem(menu, Icon::logout, u"登出"_s, [] { return theme::AppTheme::scheme().error; });
    // Logout goes through the confirmation rather than signing out at once.
    connect(logout, &QAction::triggered, this, [this] { pages::confirmLogout(this, m_auth); });
}

// Each action captures guarded pointers rather than this, so an action run after the shell is
// disposed does nothing. The trailing lists are extra search terms for the palette.
QList<widgets::PaletteAction> WorkspaceShell::paletteActions()
{
    QList<widgets::PaletteAction> actions;
    QPointer<WorkspaceShell> self(this);
    QPointer<core::AuthController> auth = m_auth;
    actions.append({u"重新整理"_s, Icon::refresh,
                    [self] {
                        if (!self)
                            return;
                        // Reloads the workspace and polls notifications at once instead of waiting
                        // for the reload timer.
                        self->m_ws->load(self);
                        self->m_notifier->pollNow();
                    },
                    {u"refresh"_s, u"更新資料"_s}});
    actions.append({u"檢查更新"_s, Icon::systemUpdate,
                    [auth] {
                        if (auth)
                            auth->check(true);
                    },
                    {u"版本"_s, u"update"_s}});
    actions.append({u"登出"_s, Icon::logout,
                    [self, auth] {
                        if (self && auth)
                            pages::confirmLogout(self, auth);
                    },
                    {u"logout"_s, u"切換帳號"_s}});
    // The add action is listed only when the switcher model reports adding as available. The
    // switch action is listed only with two or more workspaces, and it clears the workspace choice
    // instead of selecting a workspace.
    if (switcherModel().addState() == widgets::AddOaState::available)
        actions.append({u"新增 LINE 官方帳號"_s, Icon::addBusiness,
                        [self] {
                            if (self)
                                self->addLineAccount();
                        },
                        {u"官方帳號"_s, u"分店"_s, u"workspace"_s, u"新增"_s}});
    if (m_auth && m_auth->workspaces().size() >= 2)
        actions.append({u"切換店家"_s, Icon::swap,
                        [auth] {
                            if (auth)
                                auth->clearWorkspaceChoice();
                        },
                        {u"店家"_s, u"workspace"_s, u"切換"_s}});
    return actions;
}

void WorkspaceShell::openPalette()
{
    QPointer<WorkspaceShell> self(this);
    // The narrow layout binds no shortcuts, so its palette names none.
    widgets::showCommandPalette(
        this, paletteActions(), badges(), nav(),
        [self](const QString &id) {
            if (self)
                self->go(id);
        },
        !m_narrow);
}

// Builds one tab per switcher entry. The current shop's name prefers the controller's non-empty
// display name. Other shops take the cross watcher's name, or, with no watcher, the stored shop
// name or a placeholder when that is empty. Only other shops carry a badge and pulse; the current
// shop takes its picture from the cloud report.
QList<widgets::OaTabEntry> WorkspaceShell::tabEntries() const
{
    QList<widgets::OaTabEntry> out;
    const widgets::OaSwitcherModel model = switcherModel();
    for (const models::WorkspaceRef &w : model.entries()) {
        widgets::OaTabEntry e;
        e.id = w.id;
        e.current = model.currentId() == w.id;
        const auto display = m_ws->shopDisplayName();
        e.name = e.current && display && !display->isEmpty() ? *display
                                                              : (m_cross ? m_cross->nameOf(w.id)
                                                                         : (w.shopName.isEmpty() ? u"（未命名店家）"_s : w.shopName));
        e.subtitle = widgets::OaSwitcherModel::subtitleOf(w);
        if (e.current) {
            if (const auto &cloud = m_ws->cloud())
                e.pictureUrl = cloud->activity.pictureUrl;
        } else if (const core::OaActivity *a = m_cross ? m_cross->activityOf(w.id) : nullptr) {
            e.pictureUrl = a->pictureUrl;
            e.badge = a->badge();
            e.pulse = a->pulse;
        }
        out.append(e);
    }
    return out;
}

void WorkspaceShell::updateTabs()
{
    // Tabs show only with two or more workspaces and the tabs switch mode. Otherwise the bar is
    // deleted and m_tabs nulled, so tabsBar() reports none.
    const bool show = m_auth && m_auth->workspaces().size() >= 2
                      && core::UiPrefs::instance().oaSwitchMode() == core::OaSwitchMode::tabs;
    if (!show) {
        delete m_tabs;
        m_tabs = nullptr;
        return;
    }
    const widgets::OaSwitcherModel model = switcherModel();
    // An existing bar is updated in place, so its widget survives a rebuild.
    if (m_tabs) {
        m_tabs->setEntries(tabEntries(), model.addState(), model.addSubtitle());
        return;
    }
    QPointer<core::AuthController> auth = m_auth;
    QPointer<WorkspaceShell> self(this);
    m_tabs = new widgets::OaTabsBar(
        tabEntries(),
        [auth](const QString &id) {
            if (auth)
                auth->selectWorkspace(id);
        },
        model.addState(), model.addSubtitle(),
        [self] {
            if (self)
                self->addLineAccount();
        });
    // Index 1 places the new bar just after the content column's first item.
    m_contentColumn->insertWidget(1, m_tabs);
}

// Gathers what one sidebar needs. It is called separately for the wide sidebar and for the
// drawer's copy.
widgets::SidebarInputs WorkspaceShell::sidebarInputs(bool inDrawer)
{
    widgets::SidebarInputs in;
    in.currentId = currentId();
    in.badges = badges();
    in.account = account();
    in.shopName = shopDisplayName();
    in.nav = nav();
    in.otherTotal = m_cross ? m_cross->otherTotal() : 0;
    in.pulseTotal = m_cross ? m_cross->pulseTotal() : 0;
    QPointer<WorkspaceShell> self(this);
    // The drawer sidebar is always expanded and shows no shortcut hints. It closes the drawer
    // before moving to a group or opening the palette.
    if (inDrawer) {
        in.collapsed = false;
        in.shortcutHints = false;
        in.onGroup = [self](const QString &g) {
            if (!self)
                return;
            self->closeDrawer();
            self->goGroup(g);
        };
        in.onSearch = [self] {
            if (!self)
                return;
            self->closeDrawer();
            self->openPalette();
        };
    } else {
        // Below the expandable breakpoint the wide sidebar is forced collapsed and gets no
        // collapse toggle; at or above it the program-wide flag decides. For example, a width one
        // pixel under the breakpoint stays collapsed whatever the flag says.
        const bool below = width() < theme::breakpoint::sidebarExpandable;
        in.collapsed = below || collapseFlag();
        in.onGroup = [self](const QString &g) {
            if (self)
                self->goGroup(g);
        };
        in.onSearch = [self] {
            if (self)
                self->openPalette();
        };
        if (!below) {
            in.onToggleCollapsed = [self] {
                // Flips the stored flag, then rebuilds on the next event-loop turn rather than
                // inside the sidebar's own click handler. The self check runs both before
                // scheduling and inside the deferred call.
                core::NavMemory::instance().toggleCollapsed();
                if (self)
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->rebuild();
                    });
            };
        }
    }
    in.accountMenu = [self](QMenu *menu) {
        if (self)
            self->fillAccountMenu(menu);
    };
    in.shopMenu = [self](QMenu *menu) {
        if (self)
            self->fillShopMenu(menu);
    };
    if (m_cross) {
        in.otherTotal = m_cross->otherTotal();
        in.pulseTotal = m_cross->pulseTotal();
    }
    return in;
}

} // namespace screens
