#include "screens/home_shell.h"

#include "core/app_update.h"
#include "core/auth_controller.h"
#include "core/cross_oa_watcher.h"
#include "core/notification_watcher.h"
#include "core/open_requests.h"
#include "core/push_service.h"
#include "core/shared_quota.h"
#include "core/worker_token_cache.h"
#include "core/page_sections.h"
#include "core/ui_prefs.h"
#include "core/workspace_controller.h"
#include "pages/confirm_logout.h"
#include "pages/placeholder_page.h"
#include "screens/home_setup_wizard.h"
#include "screens/workspace_picker_screen.h"
#include "theme/app_theme.h"
#include "widgets/common/banner.h"
#include "widgets/common/button.h"
#include "widgets/common/format.h"
#include "widgets/common/marks.h"
#include "widgets/common/open_url.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "widgets/workspace/workspace_tile.h"
#include "widgets/shared_quota_note.h"
#include "widgets/command_palette.h"
#include "widgets/oa_switcher.h"
#include "widgets/oa_tabs.h"

#include <QApplication>
#include <QEvent>
#include <QJsonObject>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace screens {

namespace {

bool g_collapsed = false;

// A plain widget filled with one theme colour.
class Fill : public QWidget
{
public:
    Fill(std::function<QColor()> color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color());
    }

private:
    std::function<QColor()> m_color;
};

// The narrow layout's menu button with the sum of the badges.
class MenuButton : public QAbstractButton
{
public:
    explicit MenuButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"shellMenuButton"_s);
        setToolTip(u"選單"_s);
        setAccessibleName(u"選單"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
    }
    void setCount(qint64 count)
    {
        m_count = count;
        update();
    }
    QString badge() const { return m_count > 0 ? kit::badgeText(m_count) : QString(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::AppTheme::tokens().hover);
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        kit::paintIcon(&p, QRectF(11, 11, 22, 22), Icon::menu, theme::AppTheme::scheme().onSurface);
        if (m_count > 0) {
            const QSize b = kit::CountBadge::badgeSize(m_count);
            kit::CountBadge::paintBadge(&p, QRectF(width() - b.width() - 1, 2, b.width(), b.height()), m_count,
                                        theme::AppTheme::tokens().badge);
        }
    }

private:
    qint64 m_count = 0;
};

} // namespace

bool WorkspaceShell::collapseFlag()
{
    return g_collapsed;
}

void WorkspaceShell::setCollapseFlag(bool collapsed)
{
    g_collapsed = collapsed;
}

QHash<QString, QString> &WorkspaceShell::lastInGroup()
{
    static QHash<QString, QString> map;
    return map;
}

WorkspaceShell::WorkspaceShell(core::AuthController *auth, core::CrossOaWatcher *watcher, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_cross(watcher)
{
    setObjectName(u"workspaceShell"_s);
    setFocusPolicy(Qt::StrongFocus);
    if (const auto current = auth->currentWorkspace())
        m_wsId = current->id;

    // 1. The navigation hook; a newer shell may already hold it later.
    m_navTicket = core::AppNav::install([self = QPointer<WorkspaceShell>(this)](const QString &id) {
        if (self)
            self->go(id);
    });
    // 2. The workspace controller; 3. its reload every 60 seconds.
    m_ws = new core::WorkspaceController(auth, this);
    m_host = new kit::ShellHeaderHost(this);
    m_reload = new QTimer(this);
    m_reload->setInterval(kReloadMs);
    connect(m_reload, &QTimer::timeout, this, [this] { m_ws->load(this); });
    // 4. The route a notification of another shop left for this one.
    if (m_cross)
        connect(m_cross, &core::CrossOaWatcher::changed, this, [this] {
            consumePendingRoute();
            rebuild();
        });
    QTimer::singleShot(0, this, [this] { consumePendingRoute(); });
    // 5. The shop's notification feed; 6.-7. push registration and clicks.
    m_notifier = new core::NotificationWatcher(m_ws, this);
    connect(m_notifier, &core::NotificationWatcher::tapped, this, &WorkspaceShell::openNotification);
    connect(m_notifier, &core::NotificationWatcher::changed, this, [this] { rebuild(); });
    if (auth->token())
        core::PushService::instance().start(&auth->api(), *auth->token());
    connect(&core::PushService::instance(), &core::PushService::tapped, this, &WorkspaceShell::openPush);
    // The AI allowance shared with the user's other shops of one Cloudflare account.
    m_sharedQuota = new core::SharedQuotaController(
        auth, [ws = QPointer<core::WorkspaceController>(m_ws)] { return ws ? ws->cfAccountId() : std::nullopt; },
        m_cross ? m_cross->tokens() : nullptr, this);

    // Layout: sidebar | content column (top bar, banners, page area).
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
    m_topBar->setFixedHeight(60);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(8, 0, 16, 1);
    top->setSpacing(8);
    auto *menu = new MenuButton(m_topBar);
    m_menuButton = menu;
    connect(menu, &QAbstractButton::clicked, this, [this] { openDrawer(); });
    top->addWidget(menu);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_topTitle = new kit::Text({}, theme::TextStyle::titleMedium, theme::Role::onSurface, m_topBar);
    m_topTitle->setObjectName(u"shellTopTitle"_s);
    m_topTitle->setTextStyle(theme::TextStyle::titleMedium, 17, 700);
    m_topShop = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, m_topBar);
    m_topShop->setObjectName(u"shellTopShop"_s);
    m_topShop->setTextStyle(theme::TextStyle::bodySmall, 12);
    titles->addStretch(1);
    titles->addWidget(m_topTitle);
    titles->addWidget(m_topShop);
    titles->addStretch(1);
    top->addLayout(titles, 1);
    column->addWidget(m_topBar);

    m_banners = new QWidget(content);
    m_bannerColumn = new QVBoxLayout(m_banners);
    m_bannerColumn->setContentsMargins(0, 0, 0, 0);
    m_bannerColumn->setSpacing(0);
    column->addWidget(m_banners);

    m_area = new QWidget(content);
    m_area->setObjectName(u"shellPageArea"_s);
    widgets::SharedQuotaScope::install(content, m_sharedQuota);
    m_scope = new kit::ShellScope(m_area, m_host);
    m_pageColumn = new QVBoxLayout(m_area);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    m_fallbackBar = new Fill([] { return theme::AppTheme::tokens().canvas; }, m_area);
    m_fallbackBar->setObjectName(u"shellFallbackSubNav"_s);
    auto *fb = new QVBoxLayout(m_fallbackBar);
    m_fallback = new kit::SubNav({}, {}, [this](const QString &id) { go(id); }, false, m_fallbackBar);
    fb->addWidget(m_fallback);
    m_fallbackBar->installEventFilter(this);
    m_pageColumn->addWidget(m_fallbackBar);
    column->addWidget(m_area, 1);
    m_grid->addWidget(content, 0, 1);
    m_grid->setColumnStretch(1, 1);

    // The narrow layout's drawer: a scrim over the shell and the sidebar.
    m_drawer = new Fill([] { return QColor(0, 0, 0, 110); }, this);
    m_drawer->setObjectName(u"shellDrawer"_s);
    m_drawer->installEventFilter(this);
    m_drawerSidebar = new widgets::AppSidebar(m_drawer);
    m_drawer->hide();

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
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_page)
            m_page->setGraphicsEffect(nullptr);
    });

    // Ctrl/Meta+K opens the command palette; Ctrl/Meta+1…9 the first entry
    // of the n-th visible group. They belong to the window, so they act
    // whatever in the shell holds the focus, or nothing at all (a clicked
    // sidebar row is rebuilt under the focus); not while something laid over
    // the shell (the palette, the setup wizard) has it.
    const auto bind = [this](QKeySequence keys, std::function<void()> act) {
        auto *sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, act = std::move(act)] {
            const QWidget *focus = QApplication::focusWidget();
            if (focus ? focus == this || isAncestorOf(focus) || focus->isAncestorOf(this) : !covered())
                act();
        });
        m_shortcuts.append(sc);
    };
    for (auto mod : {Qt::CTRL, Qt::META})
        bind(QKeySequence(mod | Qt::Key_K), [this] { openPalette(); });
    for (int n = 1; n <= 9; ++n) {
        for (auto mod : {Qt::CTRL, Qt::META})
            bind(QKeySequence(mod | Qt::Key(Qt::Key_0 + n)), [this, n] {
                if (const auto id = nav().firstOf(n - 1))
                    go(*id);
            });
    }

    connect(m_host, &kit::ShellHeaderHost::headersChanged, this, [this] { updateFallback(); });
    connect(m_ws, &core::WorkspaceController::changed, this, [this] {
        maybeOpenPendingSetup();
        rebuild();
    });
    connect(auth, &core::AuthController::changed, this, [this] { rebuild(); });
    // The switching mode and other shops' activity show in the tabs and menus.
    core::UiPrefs &prefs = core::UiPrefs::instance();
    connect(&prefs, &core::UiPrefs::changed, this, [this] { rebuild(); });
    prefs.load(this);
    if (m_cross)
        connect(m_cross, &core::CrossOaWatcher::changed, this, [this] { rebuild(); });
    theme::whenThemeChanges(this, [this] { update(); });

    m_ws->load(this);
    m_reload->start();
    m_notifier->start();
    rebuild();
}

bool WorkspaceShell::covered() const
{
    // Something laid over the shell (the setup wizard) is what the window
    // shows at the shell's centre.
    const QWidget *top = window()->childAt(window()->mapFromGlobal(mapToGlobal(rect().center())));
    return top && top != this && !isAncestorOf(top);
}

WorkspaceShell::~WorkspaceShell()
{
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
    disconnect(&core::PushService::instance(), nullptr, this, nullptr);
    m_notifier->dispose();
    m_ws->dispose();
    m_host->dispose();
    delete m_page.data();
}

core::NavView WorkspaceShell::nav() const
{
    core::WorkspaceController *ws = m_ws;
    return core::NavView::build([ws](const QString &permission) { return ws->can(permission); });
}

bool WorkspaceShell::sidebarCollapsed() const
{
    return width() < kCollapsedBelow || g_collapsed;
}

QHash<QString, qint64> WorkspaceShell::badges() const
{
    const auto &cloud = m_ws->cloud();
    QHash<QString, qint64> map;
    const qint64 handoffs = m_currentId == u"inbox.all"_s ? 0 : m_notifier->unseenHandoffs();
    map.insert(u"inbox.all"_s, (cloud ? cloud->unread : 0) + handoffs);
    map.insert(u"bookings.calendar"_s,
               m_currentId.startsWith(u"bookings."_s) ? 0 : qint64(m_notifier->unseenBookings()));
    map.insert(u"ai.misses"_s, cloud ? cloud->aiMissesOpen.value_or(0) : 0);
    return map;
}

widgets::SidebarAccount WorkspaceShell::account() const
{
    widgets::SidebarAccount a;
    const auto &acc = m_auth ? m_auth->account() : std::optional<models::AccountStatus>();
    a.name = acc ? acc->name : QString();
    const QString email = acc ? acc->email : QString();
    const QString role = m_ws->role();
    if (role == u"owner"_s) {
        a.subtitle = email;
    } else {
        a.subtitle = kit::roleLabelOf(role).label + u" · "_s + email;
        a.badge = kit::roleLabelOf(role).label;
    }
    const auto &ws = m_ws->workspace();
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

void WorkspaceShell::go(const QString &id)
{
    const core::NavView view = nav();
    const auto entry = view.byId(id);
    if (!entry)
        return;
    m_currentId = id;
    lastInGroup().insert(entry->group, id);
    // Opening a page clears its unseen notifications.
    if (id == u"bookings.calendar"_s || id == u"bookings.list"_s)
        m_notifier->markSeenWhere([](const core::AppNotification &n) { return n.isBooking(); });
    else if (id == u"inbox.all"_s)
        m_notifier->markSeenWhere([](const core::AppNotification &n) { return n.type == u"handoff"_s; });
    else if (id == u"ai.settings"_s)
        m_notifier->markSeenWhere([](const core::AppNotification &n) { return n.type == u"ai_alert"_s; });
    rebuild();
}

void WorkspaceShell::openNotification(const core::AppNotification &n)
{
    QString route;
    core::OpenRequest *request = nullptr;
    if (n.type == u"handoff"_s) {
        route = u"inbox.all"_s;
        request = &core::OpenRequest::conversation();
    } else if (n.type.startsWith(u"booking"_s)) {
        route = u"bookings.calendar"_s;
        request = &core::OpenRequest::booking();
    } else if (n.type == u"ai_alert"_s) {
        route = u"ai.settings"_s;
    } else {
        return;
    }
    // Feed ids and record ids belong to one shop: a notification of another
    // shop switches there first and never opens its id here.
    if (!n.workspaceId.isEmpty() && n.workspaceId != m_wsId) {
        if (m_cross && m_cross->openRoute(n.workspaceId, route) && request)
            request->request(n.refId);
        return;
    }
    if (request)
        request->request(n.refId);
    go(route);
}

void WorkspaceShell::openPush(const QJsonObject &payload)
{
    const QJsonValue wsValue = payload.value(u"ws"_s);
    const QJsonValue typeValue = payload.value(u"type"_s);
    const QString ws = wsValue.isString() ? wsValue.toString() : QString();
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (!ws.isEmpty() && ws != m_wsId) {
        if (type != u"test"_s && m_cross)
            m_cross->openFromNotification(ws, type.startsWith(u"booking"_s) ? u"booking"_s : u"handoff"_s);
        return;
    }
    m_notifier->openFromPush(payload);
}

void WorkspaceShell::consumePendingRoute()
{
    if (!m_cross || !m_wsId)
        return;
    const auto route = m_cross->takePendingRoute(*m_wsId);
    if (!route)
        return;
    QPointer<WorkspaceShell> self(this);
    const QString id = *route;
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            self->go(id);
    });
}

void WorkspaceShell::goGroup(const QString &group)
{
    const core::NavView view = nav();
    const QString last = lastInGroup().value(group);
    if (!last.isEmpty() && view.contains(last)) {
        go(last);
        return;
    }
    const auto entries = view.entriesOf(group);
    if (!entries.isEmpty())
        go(entries.first().id);
}

widgets::OaSwitcherModel WorkspaceShell::switcherModel() const
{
    if (!m_auth)
        return widgets::OaSwitcherModel({}, std::nullopt, {}, m_ws->isOwner(), m_ws->shopDisplayName());
    return widgets::OaSwitcherModel::of(*m_auth, m_ws->shopDisplayName(), m_ws->isOwner());
}

void WorkspaceShell::addLineAccount()
{
    if (m_auth)
        widgets::startAddLineAccount(this, m_auth, switcherModel());
}

void WorkspaceShell::fillSwitcherMenu(QMenu *menu, const widgets::OaMenuOptions &options)
{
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
    connect(logout, &QAction::triggered, this, [this] { pages::confirmLogout(this, m_auth); });
}

QList<widgets::PaletteAction> WorkspaceShell::paletteActions()
{
    QList<widgets::PaletteAction> actions;
    QPointer<WorkspaceShell> self(this);
    QPointer<core::AuthController> auth = m_auth;
    actions.append({u"重新整理"_s, Icon::refresh,
                    [self] {
                        if (!self)
                            return;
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
            const auto &cloud = m_ws->cloud();
            const QJsonValue pic = cloud ? cloud->raw.value(u"line_bot"_s).toObject().value(u"picture_url"_s) : QJsonValue();
            if (pic.isString() && !pic.toString().isEmpty())
                e.pictureUrl = pic.toString();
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
    const bool show = m_auth && m_auth->workspaces().size() >= 2
                      && core::UiPrefs::instance().oaSwitchMode() == core::OaSwitchMode::tabs;
    if (!show) {
        delete m_tabs;
        m_tabs = nullptr;
        return;
    }
    const widgets::OaSwitcherModel model = switcherModel();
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
    m_contentColumn->insertWidget(1, m_tabs);
}

widgets::SidebarInputs WorkspaceShell::sidebarInputs(bool inDrawer)
{
    widgets::SidebarInputs in;
    in.currentId = m_currentId;
    in.badges = badges();
    in.account = account();
    in.shopName = shopDisplayName();
    in.nav = nav();
    in.otherTotal = m_cross ? m_cross->otherTotal() : 0;
    in.pulseTotal = m_cross ? m_cross->pulseTotal() : 0;
    QPointer<WorkspaceShell> self(this);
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
        const bool below = width() < kCollapsedBelow;
        in.collapsed = below || g_collapsed;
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
                g_collapsed = !g_collapsed;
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

void WorkspaceShell::rebuild()
{
    const core::NavView view = nav();
    auto entry = view.byId(m_currentId);
    if (!entry) {
        m_currentId = u"dashboard.home"_s;
        entry = core::AppNavRegistry::byId(m_currentId);
    }
    const QHash<QString, qint64> counts = badges();
    QList<kit::SubNavItem> sections;
    for (const core::NavEntry &e : view.entriesOf(entry->group))
        sections.append({e.id, e.label, counts.value(e.id, 0), std::nullopt});
    const Icon icon = entry->page == core::NavPage::reports
                          ? Icon::barChart
                          : kit::iconByName(core::AppNavRegistry::groupOf(*entry)->selectedIcon);
    QPointer<WorkspaceShell> self(this);
    m_scope->update(m_currentId, icon, sections, [self](const QString &id) {
        if (self)
            self->go(id);
    });
    showPage(*entry);
    updateFallback();
    updateBanners();
    updateTabs();

    const qint64 menuCount = counts.value(u"inbox.all"_s) + counts.value(u"bookings.calendar"_s)
                             + counts.value(u"ai.misses"_s) + (m_cross ? m_cross->otherTotal() : 0);
    static_cast<MenuButton *>(m_menuButton)->setCount(menuCount);
    m_topTitle->setText(entry->label);
    m_topShop->setText(shopDisplayName().value_or(u"Velmora"_s));
    m_sidebar->setInputs(sidebarInputs(false));
    if (m_drawer->isVisible())
        m_drawerSidebar->setInputs(sidebarInputs(true));
    applyLayout();
}

void WorkspaceShell::applyLayout()
{
    m_narrow = width() > 0 && width() < kNarrowBelow;
    m_sidebar->setVisible(!m_narrow);
    m_topBar->setVisible(m_narrow);
    if (!m_narrow)
        closeDrawer();
    for (QShortcut *sc : m_shortcuts)
        sc->setEnabled(!m_narrow);
    if (m_drawer->isVisible()) {
        m_drawer->setGeometry(rect());
        m_drawerSidebar->setGeometry(0, 0, kDrawerWidth, height());
    }
}

void WorkspaceShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wasNarrow = m_narrow;
    const bool wasCollapsed = m_sidebar->inputs().collapsed;
    const bool nowNarrow = width() < kNarrowBelow;
    if (wasNarrow != nowNarrow || wasCollapsed != sidebarCollapsed()
        || bool(m_sidebar->inputs().onToggleCollapsed) != (width() >= kCollapsedBelow))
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
    m_drawerSidebar->setGeometry(0, 0, kDrawerWidth, height());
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
    if (watched == m_drawer) {
        // A click on the scrim or Escape closes the drawer.
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->position().x() > kDrawerWidth)
                closeDrawer();
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closeDrawer();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceShell::showPage(const core::NavEntry &entry)
{
    if (m_page && entry.page == m_pageKind && pages::keepsElement(m_page, entry.page, entry.section())) {
        if (auto *p = pages::pageOf(m_page))
            p->setSection(entry.section());
        return;
    }
    if (m_page) {
        m_fade->stop();
        m_pageColumn->removeWidget(m_page);
        delete m_page.data();
    }
    m_pageKind = entry.page;
    m_page = pages::createPage(entry.page, m_ws, entry.section(), m_area);
    m_page->setObjectName(pages::pageKey(entry.page));
    ++m_pagesCreated;
    m_pageColumn->addWidget(m_page, 1);
    auto *effect = new QGraphicsOpacityEffect(m_page);
    effect->setOpacity(0.0);
    m_page->setGraphicsEffect(effect);
    m_page->show();
    m_fade->start();
    Q_EMIT pageSwitched(entry.page);
}

bool WorkspaceShell::fading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void WorkspaceShell::finishFade()
{
    m_fade->stop();
    if (m_page)
        m_page->setGraphicsEffect(nullptr);
}

void WorkspaceShell::updateFallback()
{
    const auto &sections = m_scope->sections();
    const bool show = sections.size() >= 2 && m_host->headers() == 0;
    if (show)
        m_fallback->setItems(sections, m_scope->currentId());
    const int w = m_area->width();
    const int side = w < 600 ? 16 : (w < 900 ? 24 : 32);
    m_fallbackBar->layout()->setContentsMargins(side, 16, side, 12);
    m_fallbackBar->setVisible(show);
}

void WorkspaceShell::updateBanners()
{
    if (!m_auth)
        return;
    const bool offline = m_auth->offline();
    const bool update = m_auth->updateAvailable();
    const QString key = u"%1|%2|%3|%4"_s.arg(offline).arg(update).arg(m_auth->checking()).arg(
        m_auth->message().value_or(QString()));
    if (key == m_bannerKey)
        return;
    m_bannerKey = key;
    while (QLayoutItem *item = m_bannerColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (offline) {
        const auto &acc = m_auth->account();
        const QString text = u"離線模式："_s + m_auth->message().value_or(QString()) + u"。沿用 "_s
                             + kit::fmtDateTime(acc ? std::optional<QDateTime>(acc->fetchedAt) : std::nullopt)
                             + u" 的檢查結果。"_s;
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"offlineRetry"_s);
        retry->setEnabled(!m_auth->checking());
        connect(retry, &QAbstractButton::clicked, this, [auth = m_auth] {
            if (auth)
                auth->check(true);
        });
        auto *banner = new kit::Banner2(Icon::cloudOff, text, [] { return theme::AppTheme::tokens().warning; }, retry);
        banner->setObjectName(u"offlineBanner"_s);
        m_bannerColumn->addWidget(banner);
    }
    if (update) {
        const auto &acc = m_auth->account();
        const QString text = u"有新版本 "_s + (acc ? acc->latestVersionWindows : QString()) + u" 可以更新（目前 "_s
                             + m_auth->appVersion() + u"）。"_s;
        auto *now = new kit::Button(u"立即更新"_s, kit::Button::Variant::text);
        connect(now, &QAbstractButton::clicked, this, [this] {
            if (m_auth)
                core::startAppUpdate(this, *m_auth, [](QWidget *s, const QUrl &u) { kit::openUrl(s, u); });
        });
        auto *banner = new kit::Banner2(Icon::systemUpdate, text, [] { return theme::AppTheme::scheme().primary; }, now);
        banner->setObjectName(u"updateBanner"_s);
        m_bannerColumn->addWidget(banner);
    }
    m_banners->setVisible(offline || update);
}

void WorkspaceShell::maybeOpenPendingSetup()
{
    if (!m_auth)
        return;
    const auto pending = m_auth->pendingSetupWorkspaceId();
    const auto &ws = m_ws->workspace();
    if (!pending || !m_ws->loaded() || !ws || pending != m_wsId)
        return;
    m_auth->setPendingSetupWorkspaceId(std::nullopt);
    if (ws->deployed() || m_ws->role() != u"owner"_s)
        return;
    const QString shop = ws->shopName;
    QPointer<WorkspaceShell> self(this);
    QTimer::singleShot(0, this, [self, shop] {
        if (self && self->isVisible())
            openSetupWizard(self, self->m_ws, shop, false);
    });
}

// --- HomeShell ---

HomeShell::HomeShell(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"homeShell"_s);
    // One watcher of the other shops per signed-in user, across shop switches.
    m_cross = new core::CrossOaWatcher(auth, this);
    m_cross->start();
    m_stack = new QStackedLayout(this);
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
        if (m_shell) {
            m_stack->removeWidget(m_shell);
            m_shell->deleteLater();
            m_shell = nullptr;
        }
        return;
    }
    const auto current = m_auth->currentWorkspace();
    const QString key = u"ws:"_s + (current ? current->id : QString());
    if (m_shell && key == m_key) {
        m_stack->setCurrentWidget(m_shell);
        return;
    }
    // The new shell starts before the old one is disposed.
    QPointer<WorkspaceShell> old = m_shell;
    m_key = key;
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
