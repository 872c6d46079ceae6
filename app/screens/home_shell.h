#pragma once

#include "core/nav_registry.h"
#include "core/page_sections.h"
#include "widgets/shell/app_sidebar.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class QShortcut;

namespace core {
class AuthController;
class CrossOaWatcher;
class NotificationWatcher;
class SharedQuotaController;
class ShellState;
class WorkspaceController;
struct AppNotification;
} // namespace core
namespace kit {
class AppDialog;
class ShellHeaderHost;
class UnsavedChanges;
class ShellScope;
class SubNav;
class Text;
} // namespace kit
namespace pages {
struct PageRow;
}

namespace mobile {
class MobileShell;
}
namespace widgets {
struct OaMenuOptions;
class OaSwitcherModel;
class OaTabsBar;
struct OaTabEntry;
struct PaletteAction;
} // namespace widgets

namespace screens {

class MenuButton;
class ShellBanners;
class WorkspacePickerScreen;

// The shell of one workspace: its controller, the reload timer, the sidebar
// or the narrow top bar with its drawer, and the one page that is open. Its
// state (current entry, badges, where notifications lead) is a ShellState;
// this class shows it. Disposed as a whole when the shop changes.
class WorkspaceShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kReloadMs = 60'000;
    static constexpr int kFadeMs = 160;

    // `watcher` is the signed-in user's watcher of other shops; may be null.
    WorkspaceShell(core::AuthController *auth, core::CrossOaWatcher *watcher, QWidget *parent = nullptr);
    ~WorkspaceShell() override;

    std::optional<QString> workspaceId() const { return m_wsId; }
    core::WorkspaceController *controller() const { return m_ws; }
    core::NotificationWatcher *notifier() const { return m_notifier; }
    core::SharedQuotaController *sharedQuota() const { return m_sharedQuota; }
    core::ShellState *state() const { return m_state; }
    // A clicked notification (or one a push click announced): opens its
    // page, in its own shop when it was raised for another one.
    void openNotification(const core::AppNotification &notification);
    // A click on a push notification.
    void openPush(const QJsonObject &payload);
    const QString &currentId() const;
    // Opens an entry visible to the role; anything else does nothing.
    void go(const QString &id);
    void goGroup(const QString &group);
    core::NavView nav() const;
    QHash<QString, qint64> badges() const;
    widgets::SidebarAccount account() const;

    bool narrow() const { return m_narrow; }
    bool sidebarCollapsed() const;
    widgets::AppSidebar *sidebar() const { return m_sidebar; }
    widgets::AppSidebar *drawerSidebar() const { return m_drawerSidebar; }
    bool drawerOpen() const;
    void openDrawer();
    void closeDrawer();
    QWidget *pageElement() const { return m_page; }
    core::NavPage currentPage() const { return m_pageKind; }
    int pagesCreated() const { return m_pagesCreated; }
    bool fading() const;
    void finishFade();
    QTimer *reloadTimer() const { return m_reload; }
    kit::ShellHeaderHost *headerHost() const { return m_host; }
    kit::SubNav *fallbackSubNav() const { return m_fallback; }
    // The open "放棄未儲存的變更？" question, or null.
    kit::AppDialog *leaveQuestion() const;

    // Shop switching: the switcher model of this moment, the add-account
    // action, the tab strip (null unless shown) and the command palette.
    widgets::OaSwitcherModel switcherModel() const;
    void addLineAccount();
    widgets::OaTabsBar *tabsBar() const { return m_tabs; }
    QList<widgets::OaTabEntry> tabEntries() const;
    QList<widgets::PaletteAction> paletteActions();
    void openPalette();
    void fillShopMenu(QMenu *menu);

    // The phone layout (null unless shown) and its current tab.
    mobile::MobileShell *mobileShell() const { return m_mobile; }
    core::MobileTab phoneTab() const { return m_phoneTab; }
    // A tab picked in the phone layout's bar.
    void onMobileTab(core::MobileTab tab);
    // The phone shop picker; only offered with two or more shops.
    void switchShop();

    // The program-wide collapse flag of the wide sidebar.
    static bool collapseFlag();
    static void setCollapseFlag(bool collapsed);

Q_SIGNALS:
    void pageSwitched(core::NavPage page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildDrawerAndFade();
    void bindShortcuts();
    // Unsaved work: the drafts that opening id would drop, and the question
    // before anything drops drafts (answers true when nothing is lost).
    QList<kit::UnsavedChanges *> draftsLostTo(const QString &id) const;
    bool mayLeave(const QList<kit::UnsavedChanges *> &drafts, std::function<void()> proceed);
    // Shows the state as it is now; every part updates in place.
    void rebuild();
    void applyLayout();
    // True while something else in the window lies over the shell.
    bool covered() const;
    void showPage(const core::NavEntry &entry);
    void updateFallback();
    void maybeOpenPendingSetup();
    widgets::SidebarInputs sidebarInputs(bool inDrawer);
    std::optional<QString> shopDisplayName() const;
    void fillAccountMenu(QMenu *menu);
    // The shop entries with their badges and pulses; choosing one selects it.
    void fillSwitcherMenu(QMenu *menu, const widgets::OaMenuOptions &options);
    void updateTabs();
    void updateMobile();
    QWidget *mobilePage(core::MobileTab tab);

    QPointer<core::AuthController> m_auth;
    QPointer<core::CrossOaWatcher> m_cross;
    core::WorkspaceController *m_ws;
    core::NotificationWatcher *m_notifier;
    core::SharedQuotaController *m_sharedQuota;
    core::ShellState *m_state;
    std::optional<QString> m_wsId;
    quint64 m_navTicket = 0;
    QTimer *m_reload;
    kit::ShellHeaderHost *m_host;
    bool m_narrow = false;

    QGridLayout *m_grid;
    widgets::AppSidebar *m_sidebar;
    QVBoxLayout *m_contentColumn;
    widgets::OaTabsBar *m_tabs = nullptr;
    QWidget *m_topBar;
    MenuButton *m_menuButton;
    kit::Text *m_topTitle;
    kit::Text *m_topShop;
    ShellBanners *m_banners;
    QWidget *m_area;
    kit::ShellScope *m_scope;
    QWidget *m_fallbackBar;
    kit::SubNav *m_fallback;
    QVBoxLayout *m_pageColumn;
    QPointer<QWidget> m_page;
    core::NavPage m_pageKind = core::NavPage::dashboard;
    int m_pagesCreated = 0;
    QVariantAnimation *m_fade;
    QWidget *m_drawer;
    widgets::AppSidebar *m_drawerSidebar;
    QList<QShortcut *> m_shortcuts;
    QPointer<kit::AppDialog> m_asking;
    QPointer<QWidget> m_closeWatch;
    bool m_closing = false;
    quint64 m_authGate = 0;
    mobile::MobileShell *m_mobile = nullptr;
    core::MobileTab m_phoneTab = core::MobileTab::today;
};

// What the signed-in user works in: the workspace picker while a choice is
// needed, else the shell of the current workspace.
class HomeShell : public QWidget
{
    Q_OBJECT
public:
    explicit HomeShell(core::AuthController *auth, QWidget *parent = nullptr);
    ~HomeShell() override;

    WorkspaceShell *shell() const { return m_shell; }
    core::CrossOaWatcher *crossWatcher() const { return m_cross; }
    bool showsPicker() const;
    // "ws:" + the workspace id of the live shell.
    QString shellKey() const;

    // True while the phone layout shows; the booking detail and the inbox
    // read it to take their phone form. Never on Windows.
    static bool phoneLayout();
    // The phone-layout test: yes only when the program was started with
    // "--phone-layout" (a constant no in the Windows build). It does not
    // follow the window's width.
    static bool phoneLayoutTest();
    // Program start (and tests): whether the phone layout was asked for.
    static void setPhoneLayoutRequested(bool requested);

private:
    void refresh();

    QPointer<core::AuthController> m_auth;
    core::CrossOaWatcher *m_cross;
    QStackedLayout *m_stack;
    QPointer<WorkspaceShell> m_shell;
    QString m_key;
    WorkspacePickerScreen *m_picker = nullptr;
};

} // namespace screens
