/*
 * Builds the home page once and then keeps its contents and visibility current from the workspace
 * controller, the notification watcher, the shared allowance controller and the probed setup
 * facts. build() creates every widget up front, and rebuild() only fills them in and shows or
 * hides them, so it can run as often as any source reports a change. Setup facts are probed at
 * most once per worker URL; refresh() clears that memory so that the next workspace load probes
 * again. All navigation goes through go(), which prefers the caller's Options::go over the shell
 * scope.
 */
#include "features/dashboard/dashboard_page.h"

#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/notification_watcher.h"
#include "features/dashboard/data/setup_probes.h"
#include "core/shared_quota.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/ai/data/ai.h"
#include "theme/metrics.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "features/dashboard/dashboard_checklist.h"
#include "features/dashboard/dashboard_hero.h"
#include "features/dashboard/public/dashboard_layouts.h"
#include "features/dashboard/dashboard_quota.h"
#include "features/dashboard/dashboard_status.h"
#include "features/dashboard/dashboard_today.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace pages {

namespace {

constexpr int kSectionGap = theme::space::xxl;
constexpr int kEyebrowGap = theme::space::smMd;

// A section: its caption, then its content; hidden as a whole.
QWidget *sectionBox(const QString &caption, QWidget *content, QWidget **eyebrowOut = nullptr)
{
    // The top margin is the section gap, so hiding the box also removes the space above it.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, kSectionGap, 0, 0);
    column->setSpacing(kEyebrowGap);
    if (!caption.isEmpty()) {
        kit::Text *eyebrow = dashboard::eyebrow(caption, box);
        column->addWidget(eyebrow);
        // eyebrowOut is set only when a caption was made; otherwise it is left untouched.
        if (eyebrowOut)
            *eyebrowOut = eyebrow;
    }
    column->addWidget(content);
    return box;
}

// key names the tile's object and is matched against the keys that counterTiles returns; target is
// the navigation id passed to go() on tap.
struct TileDef {
    QString key;
    QString label;
    QString unit;
    Icon icon;
    QString group;
    QString target;
};

const QList<TileDef> &tileDefs()
{
    // Built once; this order is the order of the tiles in the grid.
    static const QList<TileDef> defs{
        {u"manual"_s, u"待人工對話"_s, u"則"_s, Icon::supportAgent, u"service"_s, u"inbox.all"_s},
        {u"unread"_s, u"未讀訊息"_s, u"則"_s, Icon::chatUnread, u"service"_s, u"inbox.all"_s},
        {u"misses"_s, u"AI 待補充問題"_s, u"題"_s, Icon::chatQuestion, u"ai"_s, u"ai.misses"_s},
        {u"customers"_s, u"顧客總數"_s, u"位"_s, Icon::people, u"customers"_s, u"customers.list"_s},
    };
    return defs;
}

} // namespace

DashboardPage::DashboardPage(core::WorkspaceController *ws, core::NotificationWatcher *notifier,
                             OpenWizard openWizard, QWidget *parent)
    : DashboardPage(ws, notifier, std::move(openWizard), Options{}, parent)
{
}

// build() runs before any signal is connected, and the final rebuild() gives the initial contents
// even without a workspace controller.
DashboardPage::DashboardPage(core::WorkspaceController *ws, core::NotificationWatcher *notifier,
                             OpenWizard openWizard, const Options &options, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_notifier(notifier), m_openWizard(std::move(openWizard)), m_options(options)
{
    setObjectName(pageKey(core::NavPage::dashboard));
    build();
    if (m_ws) {
        // A workspace change may bring a new worker URL, so the setup probe is checked before the
        // page is redrawn.
        connect(m_ws, &core::WorkspaceController::changed, this, [this] {
            maybeLoadSetup();
            rebuild();
        });
    }
    if (m_notifier)
        connect(m_notifier, &core::NotificationWatcher::changed, this, &DashboardPage::rebuild);
    rebuild();
    // After the first frame, as the shell has placed the page by then.
    QTimer::singleShot(0, this, [this] {
        bindSharedQuota();
        maybeLoadSetup();
    });
}

DashboardPage::~DashboardPage()
{
    if (m_ws)
        disconnect(m_ws, nullptr, this, nullptr);
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
}

void DashboardPage::build()
{
    m_refresh = new kit::Button(u"重新整理"_s, kit::Button::Variant::outlined, Icon::refresh);
    m_refresh->setObjectName(u"dashboardRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { refresh(); });
    m_header = new kit::PageHeader(u"工作台"_s, {}, {m_refresh}, nullptr, std::nullopt, true);

    auto *content = new QWidget;
    content->setObjectName(u"dashboardContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_hero = new dashboard::Hero([this](const QString &key) {
        if (key == u"setup"_s)
            openWizard(false);
        else if (key == u"inbox"_s)
            go(u"inbox.all"_s);
        else if (key == u"calendar"_s)
            go(u"bookings.calendar"_s);
    });
    column->addWidget(m_hero);

    auto *look = new kit::Button(u"查看"_s, kit::Button::Variant::text);
    connect(look, &QAbstractButton::clicked, this, [this] { go(u"ai.settings"_s); });
    m_aiCallout = new kit::Callout(u"今天的 AI 額度已用完或服務暫時異常，顧客訊息會改傳「無法回答時的訊息」並轉為待人工。"_s,
                                   kit::StatusTone::warning, Icon::bolt, u"AI 暫停回覆"_s, look);
    m_aiCallout->setObjectName(u"dashboardAiCallout"_s);
    // rebuild() hides this wrapper, the callout's parent, so its top padding disappears together
    // with the callout.
    auto *calloutBox = new QWidget;
    auto *calloutColumn = new QVBoxLayout(calloutBox);
    calloutColumn->setContentsMargins(0, theme::space::lg, 0, 0);
    calloutColumn->addWidget(m_aiCallout);
    column->addWidget(calloutBox);

    // keepLastWidth is false, so the tiles of a short last row stretch to fill the width.
    m_tileGrid = new dashboard::RowGrid(
        [](int width, int tiles) { return dashboard::gridColumns(width, tiles); }, false);
    m_tileGrid->setObjectName(u"dashboardTiles"_s);
    QList<QWidget *> order;
    for (const TileDef &def : tileDefs()) {
        kit::StatTile::Options o;
        o.unit = def.unit;
        o.group = def.group;
        // The lambda keeps its own copy of the navigation id.
        const QString target = def.target;
        o.onTap = [this, target] { go(target); };
        auto *tile = new kit::StatTile(def.label, {}, def.icon, o, m_tileGrid);
        tile->setObjectName(u"tile-"_s + def.key);
        // m_tiles keeps key and tile pairs in definition order; tile(), tileKeys() and rebuild()
        // search it by key.
        m_tiles.append({def.key, tile});
        order.append(tile);
    }
    m_tileGrid->setOrder(order);
    m_tilesSection = sectionBox(u"待處理"_s, m_tileGrid);
    column->addWidget(m_tilesSection);

    m_today = new dashboard::TodayCard([this] { go(u"bookings.calendar"_s); }, [this] { go(u"bookings.list"_s); });
    m_quota = new dashboard::QuotaCard([this] { go(u"ai.settings"_s); });
    m_todayPair = new dashboard::CardPair(m_today, m_quota, dashboard::kWideFrom);
    m_todaySection = sectionBox(u"今天"_s, m_todayPair);
    column->addWidget(m_todaySection);

    // Wrapped so that rebuild() can hide the wrapper, and its section gap with it.
    m_checklist = new dashboard::SetupChecklist([this](const QString &id) { go(id); });
    auto *checklistBox = new QWidget;
    auto *checklistColumn = new QVBoxLayout(checklistBox);
    checklistColumn->setContentsMargins(0, kSectionGap, 0, 0);
    checklistColumn->addWidget(m_checklist);
    column->addWidget(checklistBox);

    // The status section: its caption once deployed, else only the gap.
    auto *statusBox = new QWidget;
    statusBox->setObjectName(u"dashboardStatus"_s);
    auto *statusColumn = new QVBoxLayout(statusBox);
    statusColumn->setContentsMargins(0, kSectionGap, 0, 0);
    // Spacing is zero and the gap is a fixed-height widget, so hiding it along with the caption
    // leaves no stray space above the cards.
    statusColumn->setSpacing(0);
    m_statusEyebrow = dashboard::eyebrow(u"店家狀態"_s, statusBox);
    statusColumn->addWidget(m_statusEyebrow);
    m_statusGap = new QWidget(statusBox);
    m_statusGap->setFixedHeight(kEyebrowGap);
    statusColumn->addWidget(m_statusGap);
    m_statusLead = new QWidget;
    auto *lead = new QVBoxLayout(m_statusLead);
    lead->setContentsMargins(0, 0, 0, 0);
    // The first callback reloads the workspace, the second opens the wizard in upgrade mode and
    // the third opens the LINE connection page.
    m_cloud = new dashboard::CloudCard(
        [this] {
            if (m_ws)
                m_ws->load(this);
        },
        [this] { openWizard(true); }, [this] { go(u"line.connect"_s); }, m_statusLead);
    lead->addWidget(m_cloud);
    m_setupCard = new dashboard::FirstSetupCard([this] { openWizard(false); }, m_statusLead);
    lead->addWidget(m_setupCard);
    m_recent = new dashboard::RecentCard([this](const core::AppNotification &n) { openNotification(n); });
    m_statusPair = new dashboard::CardPair(m_statusLead, m_recent, dashboard::kStatusWideFrom);
    statusColumn->addWidget(m_statusPair);
    column->addWidget(statusBox);

    m_body = new kit::PageBody(m_header, {content}, kMaxWidth, this);
    // Pulling the page down runs the header button's refresh; the turning
    // circle stays until the workspace reply has been handled.
    m_body->setRefreshAction([this] {
        // A QPointer, so a reply that arrives after the body is gone does nothing.
        QPointer<kit::PageBody> body = m_body;
        refresh([body] {
            if (body)
                body->refreshDone();
        });
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

kit::StatTile *DashboardPage::tile(const QString &key) const
{
    // Linear search; returns nullptr for an unknown key.
    for (const auto &[k, tile] : m_tiles) {
        if (k == key)
            return tile;
    }
    return nullptr;
}

QStringList DashboardPage::tileKeys() const
{
    // Only tiles not hidden, which are the ones counterTiles returned at the last rebuild.
    QStringList keys;
    for (const auto &[k, tile] : m_tiles) {
        if (!tile->isHidden())
            keys << k;
    }
    return keys;
}

QDateTime DashboardPage::now() const
{
    // Precedence: the injected clock, then the signed-in account's clock, then the system time.
    if (m_options.clock)
        return m_options.clock->now();
    if (m_ws && m_ws->auth())
        return m_ws->auth()->clock().now();
    return QDateTime::currentDateTime();
}

void DashboardPage::go(const QString &id)
{
    // An injected navigator replaces the shell; with neither one, nothing happens.
    if (m_options.go) {
        m_options.go(id);
        return;
    }
    if (kit::ShellScope *scope = kit::ShellScope::maybeOf(this))
        scope->go(id);
}

void DashboardPage::openWizard(bool upgrade)
{
    // Needs both a controller and a wizard callback; the shop name stays empty when no account is
    // loaded.
    if (!m_ws || !m_openWizard)
        return;
    QString shop;
    if (m_ws->auth() && m_ws->auth()->account())
        shop = m_ws->auth()->account()->shopName;
    m_openWizard(this, m_ws, shop, upgrade);
}

void DashboardPage::openNotification(const core::AppNotification &notification)
{
    const QString target = dashboard::targetOf(notification);
    // Notifications without a target are ignored.
    if (!target.isEmpty())
        go(target);
}

bool DashboardPage::event(QEvent *event)
{
    // The shared allowance's controller is known once the shell holds the page.
    if (event->type() == QEvent::ParentChange)
        bindSharedQuota();
    return QWidget::event(event);
}

void DashboardPage::bindSharedQuota()
{
    core::SharedQuotaController *quota = widgets::SharedQuotaScope::maybeOf(this);
    // Does nothing when the same controller (or still none) is found, so repeated parent changes
    // add no duplicate connections.
    if (quota == m_sharedQuota)
        return;
    if (m_sharedQuota)
        disconnect(m_sharedQuota, nullptr, this, nullptr);
    m_sharedQuota = quota;
    // The page is rebuilt only when a controller is now present.
    if (quota) {
        connect(quota, &core::SharedQuotaController::changed, this, &DashboardPage::rebuild);
        rebuild();
    }
}

core::WorkerApi *DashboardPage::api()
{
    // Created on first use and owned by the page, so later setup probes reuse it.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

std::optional<dashboard::Facts> DashboardPage::factsView() const
{
    // The cloud status counts as live only when its reply is ok.
    const models::CloudStatus *live = m_ws && m_ws->cloud() && m_ws->cloud()->ok ? &*m_ws->cloud() : nullptr;
    return dashboard::factsView(m_setup, live);
}

// --- loading ---

void DashboardPage::refresh(std::function<void()> done)
{
    // Forgetting the probed URL lets maybeLoadSetup probe again once the load finishes.
    m_setupFor.reset();
    if (!m_ws) {
        // With no controller, done still runs so that a pull-to-refresh circle stops.
        if (done)
            done();
        return;
    }
    QPointer<DashboardPage> self(this);
    m_ws->load(this, [self, done = std::move(done)] {
        // The page may be destroyed before the reply arrives; the QPointer turns the callback into
        // a no-op then.
        if (!self)
            return;
        self->maybeLoadSetup();
        if (done)
            done();
    });
}

void DashboardPage::maybeLoadSetup()
{
    // Skips while a probe is already running, so overlapping change signals start only one.
    if (!m_ws || m_ws->disposed() || m_setupLoading)
        return;
    const auto &record = m_ws->workspace();
    if (!record || !record->deployed() || !record->workerUrl || record->workerUrl->isEmpty())
        return;
    // Requires the settings permission and a worker URL different from the one already probed.
    if (!m_ws->can(u"settings"_s) || m_setupFor == record->workerUrl)
        return;
    loadSetup();
}

void DashboardPage::loadSetup()
{
    // The URL is recorded before the probe starts, so changes during the probe do not start a
    // second one for the same worker.
    m_setupFor = m_ws->workspace()->workerUrl;
    m_setupLoading = true;
    ++m_setupLoads;
    dashboard::Facts known;
    // Facts already known from the cloud status seed the probe.
    if (m_ws->cloud())
        known = models::setup::factsFromStatus(m_ws->cloud()->raw);
    core::probeSetupFacts(api(), this, known, [this](const dashboard::Facts &facts) {
        // Clears the loading flag, stores the facts, redraws, then announces that loading has
        // finished.
        m_setupLoading = false;
        m_setup = facts;
        rebuild();
        Q_EMIT setupLoaded();
    });
}

// --- showing ---

void DashboardPage::rebuild()
{
    // Counts rebuilds; the value is only incremented here.
    ++m_rebuilds;
    core::WorkspaceController *ws = m_ws;
    // Copies of the record and the cloud status; live points into this local copy and stays valid
    // for the whole function.
    const std::optional<models::Workspace> record = ws ? ws->workspace() : std::nullopt;
    const std::optional<models::CloudStatus> cloud = ws ? ws->cloud() : std::nullopt;
    const bool deployed = record && record->deployed();
    const models::CloudStatus *live = cloud && cloud->ok ? &*cloud : nullptr;
    // Without a controller the role defaults to owner, while every permission check returns false.
    const QString role = ws ? ws->role() : u"owner"_s;
    const auto can = [ws](const QString &permission) { return ws && ws->can(permission); };
    const dashboard::Access access = dashboard::accessOf(can, role);
    const std::optional<models::AccountStatus> account =
        ws && ws->auth() ? ws->auth()->account() : std::nullopt;
    const QDateTime at = now();

    m_header->setSubtitle(dashboard::headerSubtitle(ws ? ws->shopDisplayName() : std::nullopt,
                                                    account ? account->shopName : QString(),
                                                    account ? account->email : QString(), role));

    // The banner.
    dashboard::HeroInput in;
    in.deployed = deployed;
    in.live = live;
    // An error text only when deployed, not live and a cloud reply exists; a reply without a
    // message gives an empty string.
    if (deployed && !live && cloud)
        in.error = cloud->message.value_or(QString());
    in.loaded = ws && ws->loaded();
    in.owner = access.owner;
    in.mayBook = access.mayBook;
    in.mayInbox = access.mayInbox;
    in.hasRecord = record.has_value();
    dashboard::Hero::Data hero;
    const QDateTime local = at.toLocalTime();
    // The running-service suffix is added only when deployed and live.
    hero.date = dashboard::dateLine(local.date()) + (deployed && live ? u" · AI 客服運作中"_s : QString());
    hero.live = deployed && live;
    // Greeting chosen by the local hour, followed by the account name, or nothing when no account
    // is loaded.
    hero.title = dashboard::greeting(local.time().hour()) + u"，"_s + (account ? account->name : QString());
    hero.summary = dashboard::heroSummary(in);
    hero.buttons = dashboard::heroButtons(in);
    // The setup button gets its action once the workspace has loaded.
    hero.setupEnabled = in.loaded;
    hero.stats = dashboard::heroStats(in);
    m_hero->setData(hero);

    // The AI pause notice.
    const bool aiPaused = live && live->ai && live->ai->degraded && live->ai->enabled && access.ai;
    m_aiCallout->parentWidget()->setVisible(aiPaused);

    // Counters.
    const QList<dashboard::Tile> tiles = dashboard::counterTiles(live, access);
    // Tiles missing from counterTiles are hidden; the others take their value, hint and alert
    // highlight.
    for (const auto &[key, tile] : m_tiles) {
        const auto it = std::find_if(tiles.begin(), tiles.end(),
                                     [&key = key](const dashboard::Tile &t) { return t.key == key; });
        tile->setVisible(it != tiles.end());
        if (it == tiles.end())
            continue;
        tile->setValue(it->value);
        tile->setHint(it->hint);
        tile->setHighlight(it->alert);
    }
    // Hiding the section drops its caption and gap when no tile applies.
    m_tilesSection->setVisible(!tiles.isEmpty());
    m_tileGrid->updateGeometry();
    // The posted layout request reaches RowGrid::event after the current changes, where the grid
    // places the shown tiles again and reports its new height.
    QCoreApplication::postEvent(m_tileGrid, new QEvent(QEvent::LayoutRequest));

    // Today and quotas.
    const std::optional<models::TodayBookings> today =
        live && access.mayBook ? live->today : std::optional<models::TodayBookings>();
    const bool showAi = dashboard::showAiGauge(live, access.ai);
    const bool showLine = dashboard::showLineGauge(live, access.settings);
    m_today->setVisible(today.has_value());
    if (today)
        m_today->setToday(*today);
    m_quota->setVisible(showAi || showLine);
    if (showAi || showLine) {
        std::optional<dashboard::Gauge> ai;
        if (showAi) {
            std::optional<core::SharedQuota> shared;
            // The shared allowance is combined only when a controller is bound and the AI provider
            // is not external.
            if (m_sharedQuota && !live->ai->external())
                shared = m_sharedQuota->combine(live->ai->used, live->ai->limit);
            ai = dashboard::aiGauge(*live->ai, shared, &models::AiProvider::displayModel);
        }
        std::optional<dashboard::Gauge> line;
        if (showLine)
            line = dashboard::lineGauge(live->lineQuota);
        m_quota->setGauges(ai, line);
    }
    // The section stays visible while either card in it has something to show.
    m_todaySection->setVisible(today || showAi || showLine);

    // The checklist.
    const std::optional<dashboard::Facts> view = dashboard::factsView(m_setup, live);
    // The view is dereferenced only when checklistShown allows the checklist.
    const bool checklist = dashboard::checklistShown(deployed, view, access.settings);
    m_checklist->parentWidget()->setVisible(checklist);
    if (checklist)
        m_checklist->setFacts(*view);

    // The status row.
    m_statusEyebrow->setVisible(deployed);
    m_statusGap->setVisible(deployed);
    m_cloud->setVisible(deployed);
    if (deployed) {
        // The account name falls back to an empty string when the record has none.
        m_cloud->setFacts(dashboard::cloudFacts(record, cloud, access.owner, access.settings), access.owner,
                          record->cfAccountName.value_or(QString()));
    }
    // The first-setup card is for owners only and only before deployment.
    const bool setupCard = !deployed && access.owner;
    m_setupCard->setVisible(setupCard);
    if (setupCard)
        m_setupCard->setState(ws);
    // The lead column is hidden when neither card in it is shown, so the pair holds only the
    // recent card.
    m_statusLead->setVisible(deployed || setupCard);
    const QList<core::AppNotification> recent =
        dashboard::recentFor(m_notifier ? m_notifier->recent() : QList<core::AppNotification>(), access);
    // Once deployed, the recent card is shown even with an empty list.
    const bool showRecent = !recent.isEmpty() || deployed;
    m_recent->setVisible(showRecent);
    if (showRecent)
        m_recent->setItems(recent, at);
    // Hides statusBox, the pair's parent, together with its section gap, when nothing in the row
    // is shown.
    m_statusPair->parentWidget()->setVisible(deployed || setupCard || showRecent);
}

// The dashboard's registration.
PageDefinition dashboardPageDefinition()
{
    PageDefinition definition;
    definition.id = core::NavPage::dashboard;
    // The page is made with default options, so it navigates through the shell scope and uses the
    // account clock.
    definition.element.make = [](const PageContext &c) -> QWidget * {
        return new DashboardPage(c.ws, c.notifier, c.openWizard);
    };
    // One searchable entry for the page, with the keywords it is found by and its place in the
    // overview group.
    definition.sections = {
        {.id = u"dashboard.home"_s, .group = u"overview"_s, .label = u"工作台"_s, .icon = u"dashboard"_s,
         .description = u"今日預約、額度、待處理事項與設定進度"_s,
         .keywords = {u"首頁"_s, u"總覽"_s, u"dashboard"_s, u"home"_s, u"額度"_s}, .place = 10},
    };
    return definition;
}

} // namespace pages
