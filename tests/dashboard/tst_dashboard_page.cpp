// The home page driven with Qt Test: what shows for each role in each state
// of the shop against the stand-in, the setup facts from the status and the
// probes (failures and odd values included, against a canned Worker that
// counts and holds requests), the greeting by the hour, taps, the recent
// list, the layout by width, updates in place, and screenshots on request
// (RAVOSK_SHOTS_DIR).
#include "background_fixture.h"
#include "canned_http_server.h"
#include "core/notification_watcher.h"
#include "core/workspace_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/dashboard/dashboard_checklist.h"
#include "features/dashboard/dashboard_hero.h"
#include "features/dashboard/public/dashboard_layouts.h"
#include "features/dashboard/dashboard_quota.h"
#include "features/dashboard/dashboard_status.h"
#include "features/dashboard/dashboard_today.h"
#include "late_answer.h"
#include "user_input.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for each wait on a reply; a wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 20000;

// One call of the page's open-wizard callback: whether it asked for an upgrade, and for which
// shop.
struct Wizard {
    bool upgrade = false;
    QString shop;
};

// One signed-in user with the controller of one shop.
struct Member {
    // Owns the sign-in that ws is built on; declared first so it is destroyed after ws.
    std::unique_ptr<testsupport::Session> session;
    // Built from session->auth(), so it must not outlive session.
    std::unique_ptr<core::WorkspaceController> ws;
};

// Sets "ok" to true in a copy of the object, replacing any "ok" already there.
QJsonObject okJson(QJsonObject o)
{
    o.insert(u"ok"_s, true);
    return o;
}

// A 200 JSON answer with "ok": true added to the given object.
testsupport::CannedHttpServer::Response reply(const QJsonObject &o)
{
    return testsupport::CannedHttpServer::Response::json(200, QJsonDocument(okJson(o)).toJson());
}

// A request counts as a probe when its target contains any of the five setup paths anywhere, so
// query strings and a Worker path prefix don't matter; /v1/status is not a probe.
bool isProbe(const QByteArray &target)
{
    for (const char *path : {"/v1/kb", "/v1/services", "/v1/schedules", "/v1/rich-menu-groups", "/v1/settings"}) {
        if (target.contains(path))
            return true;
    }
    return false;
}

// Gives "none" when there are no facts; otherwise "key=1" or "key=0" pairs joined by spaces, in
// the container's iteration order. An empty set gives an empty string, which the "every probe
// fails" row expects.
QString factsText(const std::optional<dashboard::Facts> &facts)
{
    if (!facts)
        return u"none"_s;
    QStringList parts;
    for (auto it = facts->begin(); it != facts->end(); ++it)
        parts << it.key() + u'=' + (it.value() ? u"1"_s : u"0"_s);
    return parts.join(u' ');
}

// Counts widgets made under a root.
class WidgetBirths : public QObject
{
public:
    // Filters every event in the application while it lives and counts each ChildAdded in which a
    // widget gains a widget child under the root; a widget reparented into the tree counts as
    // well.
    explicit WidgetBirths(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    // Removes the filter so it stops seeing events once it is gone.
    ~WidgetBirths() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only widget parents are looked at, and the QPointer stops the count once the root has
        // been destroyed.
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType()) {
            auto *parent = static_cast<QWidget *>(watched);
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType() && m_root
                && (parent == m_root || m_root->isAncestorOf(parent)))
                ++count;
        }
        // Never consumes an event, so watching changes nothing.
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

// A Worker and account server of canned answers: the status, the five
// probes (each an answer, a failure status or held), every request kept.
class CannedShop
{
public:
    // The handler is set before listen() so no request can arrive unanswered. QVERIFY would only
    // return from the constructor and leave a half-built shop, so any failure here aborts with
    // qFatal.
    CannedShop()
    {
        server.setHandler([this](const testsupport::CannedHttpServer::Request &r) { return answer(r); });
        if (!server.listen())
            qFatal("the canned server did not start");
        // Session and controller point at the canned server, which answers both the account routes
        // and the Worker routes.
        session = std::make_unique<testsupport::Session>(server.baseUrl(), nullptr);
        if (const QString e = session->start(u"session"_s); !e.isEmpty())
            qFatal("start failed: %s", qPrintable(e));
        ws = std::make_unique<core::WorkspaceController>(&session->auth());
        // A new shop is already loaded and has its status before the test uses it.
        reload();
    }

    // Loads the workspace, then asks for the cloud status; each step is awaited before the next
    // starts, and a timeout aborts the run. Tests call it after changing status or path so the
    // controller sees the change.
    void reload()
    {
        bool loaded = false;
        ws->load(nullptr, [&] { loaded = true; });
        if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs))
            qFatal("the workspace did not load");
        bool read = false;
        ws->refreshCloud(nullptr, [&] { read = true; });
        if (!QTest::qWaitFor([&] { return read; }, kWaitMs))
            qFatal("the status did not come");
    }

    // Counts every probe request the server has kept, from its start or from the last
    // clearRequests().
    int probes() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += isProbe(r.target) ? 1 : 0;
        return n;
    }

    testsupport::CannedHttpServer server;
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<core::WorkspaceController> ws;
    // Appended to the server's address to form worker_url; changing it and reloading moves the
    // Worker to a new address.
    QString path = u"/wA"_s;
    // Body of the /v1/status answer; tests add a "setup" object to it before calling reload().
    QJsonObject status{{u"version"_s, u"0.13.1"_s}, {u"line_configured"_s, true}};
    // Probe path -> reply; a missing entry answers 500, "hold" never answers.
    std::map<QString, QJsonObject> probeReplies;
    // While true, every probe request hangs with no answer; the status and account routes are
    // still answered.
    bool hold = false;

private:
    // Answers in a fixed order: the account routes by name, then the status, then held probes,
    // then canned probe replies, and 500 for anything left.
    testsupport::CannedHttpServer::Response answer(const testsupport::CannedHttpServer::Request &r)
    {
        const QString route = r.route();
        // A signed-in owner with one workspace, id 1.
        if (route == u"me"_s)
            return reply({{u"entitled"_s, true},
                          {u"state"_s, u"active"_s},
                          {u"user"_s, QJsonObject{{u"email"_s, u"owner@example.com"_s}, {u"name"_s, u"林美玲"_s}}},
                          {u"app"_s, QJsonObject{{u"min_version"_s, u"0.0.1"_s}}},
                          {u"workspaces"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"shop_name"_s, u"晨光"_s},
                                                                   {u"is_owner"_s, true}}}},
                          {u"role"_s, u"owner"_s}});
        // A deployed workspace whose current and latest Worker versions match, so no update is
        // offered; worker_url points back at this same server under `path`.
        if (route == u"workspace"_s)
            return reply({{u"workspace"_s, QJsonObject{{u"id"_s, u"1"_s},
                                                        {u"shop_name"_s, u"晨光"_s},
                                                        {u"status"_s, u"deployed"_s},
                                                        {u"worker_version"_s, u"0.13.1"_s},
                                                        {u"latest_worker_version"_s, u"0.13.1"_s},
                                                        {u"worker_url"_s, QString(server.baseUrl() + path)}}},
                          {u"role"_s, u"owner"_s}});
        // The token expires an hour (3600 s) after now.
        if (route == u"worker_token"_s)
            return reply({{u"token"_s, u"t.x"_s}, {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() + 3600}});
        if (r.target.contains("/v1/status"))
            return reply(status);
        // Held probes get no answer until the server is stopped.
        if (hold && isProbe(r.target)) {
            testsupport::CannedHttpServer::Response held;
            held.hang = true;
            return held;
        }
        const QString target = QString::fromUtf8(r.target);
        for (const auto &[probe, body] : probeReplies) {
            // Only the part before '?' is compared, and its end must match the key, so
            // "/wA/v1/schedules?owner_type=shop" matches the "/v1/schedules" entry.
            if (target.section(u'?', 0, 0).endsWith(probe))
                return reply(body);
        }
        return testsupport::CannedHttpServer::Response::json(500, R"({"ok":false,"error":"server"})");
    }
};

} // namespace

// A standin server shared by all test functions, with members cached per role and workspace and
// recorders for navigation and wizard calls.
class TestDashboardPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void whatShowsPerRoleAndState_data();
    void whatShowsPerRoleAndState();
    void setupFactsFromTheStandin_data();
    void setupFactsFromTheStandin();
    void frontDeskNeverProbes();
    void completeSetupSendsNoProbe();
    void setupFactsFromProbes_data();
    void setupFactsFromProbes();
    void probesRunAtOnceOncePerAddress();
    void refreshLoadsTheFactsAgain();
    void pullReloadsOnce_data();
    void pullReloadsOnce();
    void releasedPageTakesNoLateAnswer();
    void greetingByTheHour_data();
    void greetingByTheHour();
    void aiPausedCallout();
    void quotaCardFromTheStandin_data();
    void quotaCardFromTheStandin();
    void tapsLeadToTheirPages();
    void recentNotifications();
    void layoutByWidth();
    void changesUpdateInPlace();
    void inTheShell();
    void screenshots();

private:
    Member &member(const QString &role, const QString &wsId = u"1"_s);
    void reload(Member &m);
    std::unique_ptr<pages::DashboardPage> openPage(Member &m, int width = 1200,
                                                   core::NotificationWatcher *notifier = nullptr,
                                                   core::Clock *clock = nullptr);

    // Started with the test routes enabled, which the state overrides used below rely on.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Keyed "role@workspace"; each member signs in once and is reused by later tests.
    std::map<QString, Member> m_members;
    // Ids passed to the page's go callback, in order; cleared before each test.
    QStringList m_went;
    // Calls of the open-wizard callback, in order; cleared before each test.
    QList<Wizard> m_wizards;
};

void TestDashboardPage::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // An empty text means the server started; otherwise the text is printed.
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // A staff member of the salon, and the salon's people in the café that is not set up yet.
    QVERIFY(m_standin->sql(u"INSERT INTO users(email, name, password_hash, created_at) SELECT 'staff@example.com', "
                           "'李小芳', password_hash, 0 FROM users WHERE email = 'owner@example.com'"_s));
    QVERIFY(m_standin->sql(u"INSERT INTO members(workspace_id, user_id, role) SELECT 1, id, 'staff' FROM users "
                           "WHERE email = 'staff@example.com'"_s));
    // Today's AI use and the month's LINE quota, which the status sums up.
    QVERIFY(m_standin->setKv(u"usage"_s, R"({"used_neurons_est":2500})"));
    QVERIFY(m_standin->setKv(u"line_quota"_s, R"({"limit":500,"used":200})"));
    // The draft rows use workspace "2", so the café must have that id.
    const auto cafe = m_standin->sqlText(u"SELECT id FROM workspaces WHERE shop_name = '小森咖啡'"_s);
    QVERIFY(cafe && *cafe == u"2"_s);
    // Each email is built from the role, so the three users must exist; staff was added just
    // above.
    for (const char *role : {"manager", "frontdesk", "staff"}) {
        QVERIFY(m_standin->sql(u"INSERT INTO members(workspace_id, user_id, role) SELECT 2, id, '%1' FROM users "
                               "WHERE email = '%1@example.com'"_s.arg(QLatin1StringView(role))));
    }
}

void TestDashboardPage::cleanupTestCase()
{
    // The cached members sign out before the server goes.
    m_members.clear();
    m_standin.reset();
}

void TestDashboardPage::init()
{
    // The recorders are emptied before each test function so earlier taps don't leak into its
    // checks.
    m_went.clear();
    m_wizards.clear();
}

void TestDashboardPage::cleanup()
{
    // Undoes the overrides tests make to workspace 1 (status, switches, settings, latest version,
    // Worker version); the usage and quota values set in initTestCase stay.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name IN ('status', 'switches', 'settings') AND workspace_id = 1"_s));
    QVERIFY(m_standin->sql(u"DELETE FROM meta WHERE name = 'worker.latest_version'"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
}

Member &TestDashboardPage::member(const QString &role, const QString &wsId)
{
    const QString key = role + u'@' + wsId;
    auto it = m_members.find(key);
    if (it != m_members.end())
        return it->second;
    Member m;
    m.session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    if (const QString e = m.session->signIn(role + u"@example.com"_s, m_standin->demoPassword()); !e.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(e));
    if (const QString e = m.session->select(wsId); !e.isEmpty())
        qFatal("choosing failed: %s", qPrintable(e));
    m.ws = std::make_unique<core::WorkspaceController>(&m.session->auth());
    // The member is moved into the map before loading so that reload works on the stored copy.
    auto &stored = m_members.emplace(key, std::move(m)).first->second;
    reload(stored);
    return stored;
}

// Loads the workspace and, only when it is deployed, its cloud status; a draft workspace gets the
// load alone.
void TestDashboardPage::reload(Member &m)
{
    bool loaded = false;
    m.ws->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    if (m.ws->workspace() && m.ws->workspace()->deployed()) {
        bool read = false;
        m.ws->refreshCloud(nullptr, [&] { read = true; });
        QVERIFY(QTest::qWaitFor([&] { return read; }, kWaitMs));
    }
}

std::unique_ptr<pages::DashboardPage> TestDashboardPage::openPage(Member &m, int width,
                                                                  core::NotificationWatcher *notifier,
                                                                  core::Clock *clock)
{
    pages::DashboardPage::Options options;
    // A null clock is passed on as it is.
    options.clock = clock;
    options.go = [this](const QString &id) { m_went << id; };
    // The wizard callback records the shop and the upgrade flag instead of opening anything.
    auto page = std::make_unique<pages::DashboardPage>(
        m.ws.get(), notifier,
        [this](QWidget *, core::WorkspaceController *, const QString &shop, bool upgrade) {
            m_wizards.append({upgrade, shop});
        },
        options);
    // A height of 1600 gives all sections room to lay out.
    page->resize(width, 1600);
    page->show();
    // The facts load for those who may see the checklist.
    const bool facts = m.ws->can(u"settings"_s) && m.ws->workspace() && m.ws->workspace()->deployed();
    if (facts)
        testsupport::waitOrFail([&] { return page->setupFacts().has_value() && !page->setupLoading(); },
                                kWaitMs, "the setup facts did not load");
    // A short wait lets queued layout and updates run before the checks.
    QTest::qWait(20);
    return page;
}

// --- what shows ---

void TestDashboardPage::whatShowsPerRoleAndState_data()
{
    // For each role and state, the columns give the hero buttons shown, the tiles shown, the cards
    // shown, the cloud card's pill text, and how an update is offered.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QString>("cards");    // t: today, q: quota, c: checklist, C: cloud, s: first setup, r: recent
    QTest::addColumn<QString>("cloudPill");
    QTest::addColumn<QString>("update");   // "", "text", "button"
    // Every tile; the front desk loses "misses", and staff see no tiles.
    const QStringList all{u"manual"_s, u"unread"_s, u"misses"_s, u"customers"_s};
    const QStringList both{u"inbox"_s, u"calendar"_s};
    QTest::newRow("owner, deployed") << u"owner"_s << u"deployed"_s << both << all << u"tqcCr"_s << u"運作中"_s << u""_s;
    QTest::newRow("manager, deployed") << u"manager"_s << u"deployed"_s << both << all << u"tqcCr"_s << u"運作中"_s
                                       << u""_s;
    QTest::newRow("front desk, deployed") << u"frontdesk"_s << u"deployed"_s << both
                                          << QStringList{u"manual"_s, u"unread"_s, u"customers"_s} << u"tCr"_s
                                          << u"運作中"_s << u""_s;
    QTest::newRow("staff, deployed") << u"staff"_s << u"deployed"_s << QStringList{u"calendar"_s} << QStringList()
                                     << u"tCr"_s << u"運作中"_s << u""_s;
    // A draft workspace shows only the first-setup card and setup button to its owner, and nothing
    // to anyone else.
    QTest::newRow("owner, draft") << u"owner"_s << u"draft"_s << QStringList{u"setup"_s} << QStringList() << u"s"_s
                                  << u""_s << u""_s;
    QTest::newRow("manager, draft") << u"manager"_s << u"draft"_s << QStringList() << QStringList() << u""_s << u""_s
                                    << u""_s;
    QTest::newRow("front desk, draft") << u"frontdesk"_s << u"draft"_s << QStringList() << QStringList() << u""_s
                                       << u""_s << u""_s;
    QTest::newRow("staff, draft") << u"staff"_s << u"draft"_s << QStringList() << QStringList() << u""_s << u""_s
                                  << u""_s;
    // Only the owner gets the update button; every other role sees the text alone.
    QTest::newRow("owner, update offered") << u"owner"_s << u"update"_s << both << all << u"tqcCr"_s << u"運作中"_s
                                           << u"button"_s;
    QTest::newRow("manager, update offered") << u"manager"_s << u"update"_s << both << all << u"tqcCr"_s
                                             << u"運作中"_s << u"text"_s;
    QTest::newRow("front desk, update offered") << u"frontdesk"_s << u"update"_s << both
                                                << QStringList{u"manual"_s, u"unread"_s, u"customers"_s} << u"tCr"_s
                                                << u"運作中"_s << u"text"_s;
    QTest::newRow("staff, update offered") << u"staff"_s << u"update"_s << QStringList{u"calendar"_s}
                                           << QStringList() << u"tCr"_s << u"運作中"_s << u"text"_s;
    // With the status unreachable, tiles, today and quota cards go; the checklist stays for roles
    // that may see it.
    QTest::newRow("owner, unreachable") << u"owner"_s << u"unreachable"_s << both << QStringList() << u"cCr"_s
                                        << u"無法連線"_s << u""_s;
    QTest::newRow("manager, unreachable") << u"manager"_s << u"unreachable"_s << both << QStringList() << u"cCr"_s
                                          << u"無法連線"_s << u""_s;
    QTest::newRow("front desk, unreachable") << u"frontdesk"_s << u"unreachable"_s << both << QStringList()
                                             << u"Cr"_s << u"無法連線"_s << u""_s;
    QTest::newRow("staff, unreachable") << u"staff"_s << u"unreachable"_s << QStringList{u"calendar"_s}
                                        << QStringList() << u"Cr"_s << u"無法連線"_s << u""_s;
}

void TestDashboardPage::whatShowsPerRoleAndState()
{
    QFETCH(QString, role);
    QFETCH(QString, state);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, tiles);
    QFETCH(QString, cards);
    QFETCH(QString, cloudPill);
    QFETCH(QString, update);
    // A newer latest version puts the workspace in the update state.
    if (state == u"update"_s)
        QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('worker.latest_version', '0.13.2')"_s));
    // A 500 for the status makes the Worker unreachable.
    if (state == u"unreachable"_s)
        QVERIFY(m_standin->setKv(u"switches"_s, uR"({"status":500})"_s));
    // The draft state uses the café, workspace 2.
    Member &m = member(role, state == u"draft"_s ? u"2"_s : u"1"_s);
    // The cached member still holds the previous test's state, so it is loaded again.
    reload(m);
    auto page = openPage(m);

    QStringList shownButtons;
    // Buttons are collected in a fixed order and compared with the expected list; isHidden()
    // reflects the button's own hiding, whatever its parents do.
    for (const QString &key : {u"setup"_s, u"inbox"_s, u"calendar"_s}) {
        if (!page->hero()->button(key)->isHidden())
            shownButtons << key;
    }
    QCOMPARE(shownButtons, buttons);
    // The tile keys are compared only while the tiles section is shown.
    QCOMPARE(page->tileKeys(), page->tilesSection()->isHidden() ? QStringList() : tiles);
    QCOMPARE(page->tilesSection()->isHidden(), tiles.isEmpty());
    // Each shown card adds its letter in the same order as the data's card string, e.g. "tqcCr".
    const auto shown = [](const QWidget *w) { return w->isVisible(); };
    QString got;
    if (shown(page->todayCard()))
        got += u't';
    if (shown(page->quotaCard()))
        got += u'q';
    if (shown(page->checklist()))
        got += u'c';
    if (shown(page->cloudCard()))
        got += u'C';
    if (shown(page->setupCard()))
        got += u's';
    if (shown(page->recentCard()))
        got += u'r';
    QCOMPARE(got, cards);
    // The status heading shows exactly when the cloud card does.
    QCOMPARE(page->statusEyebrow()->isVisible(), cards.contains(u'C'));
    if (cards.contains(u'C')) {
        QCOMPARE(page->cloudCard()->statePill()->label(), cloudPill);
        // Only the owner sees the account row.
        QCOMPARE(page->cloudCard()->accountRow()->isVisible(), role == u"owner"_s);
        QCOMPARE(page->cloudCard()->updateCallout()->isVisible(), !update.isEmpty());
        QCOMPARE(page->cloudCard()->updateButton()->isVisible(), update == u"button"_s);
    }
    if (cards.contains(u'q')) {
        QVERIFY(page->quotaCard()->aiGauge()->isVisible());
        QVERIFY(page->quotaCard()->lineGauge()->isVisible());
        // 75% and 300 follow from the usage and quota values set in initTestCase.
        QCOMPARE(page->quotaCard()->aiGauge()->gauge().big, u"75%"_s);
        QCOMPARE(page->quotaCard()->lineGauge()->gauge().big, u"300"_s);
    }
    // The header names the shop and the role.
    const QString label = role == u"owner"_s ? QString()
                          : role == u"manager"_s ? u" · 店長"_s
                          : role == u"frontdesk"_s ? u" · 櫃台"_s
                                                   : u" · 服務人員"_s;
    const QString shop = state == u"draft"_s ? u"小森咖啡"_s : u"晨光美學沙龍"_s;
    QVERIFY2(page->header()->findChildren<kit::Text *>().size() > 0, "no header texts");
    bool subtitle = false;
    for (const kit::Text *t : page->header()->findChildren<kit::Text *>())
        subtitle = subtitle || t->text() == shop + label;
    QVERIFY2(subtitle, qPrintable(shop + label));
}

// --- setup facts ---

void TestDashboardPage::setupFactsFromTheStandin_data()
{
    // A row may override the status, the switches (which make probes fail with a given code) and
    // the settings; then come the expected facts and the checklist ring as "done/total", where an
    // empty ring means the checklist is hidden.
    QTest::addColumn<QString>("status");    // the status override
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("facts");
    QTest::addColumn<QString>("ring");
    // The demo salon: knowledge, services and opening hours, no published
    // rich menu, no notification settings; its LINE account is connected.
    QTest::newRow("probes") << QString() << QString() << QString()
                            << u"hours=1 kb=1 line=1 notify=0 richmenu=0 services=1"_s << u"4/6"_s;
    // Boolean values in status.setup replace what the probes found: three items flip and the ring
    // falls to 3/6.
    QTest::newRow("setup booleans win over probes")
        << uR"({"setup":{"services":false,"richmenu":true,"line":false}})"_s << QString() << QString()
        << u"hours=1 kb=1 line=0 notify=0 richmenu=1 services=0"_s << u"3/6"_s;
    // Values that are not booleans are ignored, so the facts equal those of the plain probe row.
    QTest::newRow("non-boolean values are probed")
        << uR"({"setup":{"services":0,"hours":"false","notify":null,"kb":"yes"}})"_s << QString() << QString()
        << u"hours=1 kb=1 line=1 notify=0 richmenu=0 services=1"_s << u"4/6"_s;
    // Items whose probe fails are left out of the facts; with only line known and done, the
    // checklist is hidden.
    QTest::newRow("failing probes leave their items out")
        << QString() << uR"({"kb":500,"services":500,"schedules":503,"rich_menu_groups":500,"settings":403})"_s
        << QString() << u"line=1"_s << QString();
    // The ring counts only the items that are known: one item, not done, gives 0/1 and the
    // checklist shows.
    QTest::newRow("failing probes, LINE not connected")
        << uR"({"line_configured":false})"_s
        << uR"({"kb":500,"services":500,"schedules":500,"rich_menu_groups":500,"settings":500})"_s << QString()
        << u"line=0"_s << u"0/1"_s;
    // One non-blank id among the notification ids is enough for notify=1; a blank one doesn't
    // count.
    QTest::newRow("notification ids set")
        << QString() << QString() << uR"({"notify":{"handoff_user_ids":" ","booking_user_ids":"Uabc"}})"_s
        << u"hours=1 kb=1 line=1 notify=1 richmenu=0 services=1"_s << u"5/6"_s;
}

void TestDashboardPage::setupFactsFromTheStandin()
{
    QFETCH(QString, status);
    QFETCH(QString, switches);
    QFETCH(QString, settings);
    QFETCH(QString, facts);
    QFETCH(QString, ring);
    if (!status.isEmpty())
        QVERIFY(m_standin->setKv(u"status"_s, status));
    if (!switches.isEmpty())
        QVERIFY(m_standin->setKv(u"switches"_s, switches));
    if (!settings.isEmpty())
        QVERIFY(m_standin->setKv(u"settings"_s, settings));
    Member &m = member(u"manager"_s);
    reload(m);
    auto page = openPage(m);
    QCOMPARE(factsText(page->factsView()), facts);
    QCOMPARE(page->checklist()->isVisible(), !ring.isEmpty());
    if (ring.isEmpty())
        return;
    QCOMPARE(page->checklist()->ringText(), ring);
    // With ring "4/6", total is 6 and done is 4, so the text says 2 items remain.
    const int total = ring.section(u'/', 1).toInt();
    const int done = ring.section(u'/', 0, 0).toInt();
    QCOMPARE(page->checklist()->remainingText(),
             u"還差 "_s + QString::number(total - done) + u" 項，全部完成後顧客就能在 LINE 上順利詢問與預約。"_s);
    // Open items first, each with its hint; done ones say so.
    const QList<dashboard::SetupRow *> rows = page->checklist()->shownRows();
    // One row for each known item.
    QCOMPARE(rows.size(), total);
    bool seenDone = false;
    for (const dashboard::SetupRow *row : rows) {
        // Once a done row has been seen, no open row may follow, so open items come first.
        QVERIFY(!(seenDone && !row->done()));
        seenDone = seenDone || row->done();
        QCOMPARE(row->hint(), row->done() ? u"已完成"_s : row->item().hint);
        QVERIFY(row->isVisible());
    }
}

void TestDashboardPage::frontDeskNeverProbes()
{
    Member &m = member(u"frontdesk"_s);
    auto page = openPage(m);
    // Gives a load time to start if one were going to; setupLoads() counts the loads started.
    QTest::qWait(200);
    QCOMPARE(page->setupLoads(), 0);
    QVERIFY(!page->setupFacts());
    QVERIFY(!page->checklist()->isVisible());
    // Not deployed: no facts for anybody.
    Member &owner = member(u"owner"_s, u"2"_s);
    auto draft = openPage(owner);
    QTest::qWait(200);
    QCOMPARE(draft->setupLoads(), 0);
}

void TestDashboardPage::completeSetupSendsNoProbe()
{
    CannedShop shop;
    // All six items come as booleans in status.setup, so nothing needs probing; the four that are
    // true give 4/6.
    shop.status.insert(u"setup"_s, QJsonObject{{u"line"_s, true}, {u"kb"_s, false}, {u"services"_s, true},
                                               {u"hours"_s, true}, {u"richmenu"_s, true}, {u"notify"_s, false}});
    shop.reload();
    pages::DashboardPage page(shop.ws.get(), nullptr, {});
    page.show();
    QTRY_VERIFY_WITH_TIMEOUT(page.setupFacts().has_value(), kWaitMs);
    QTest::qWait(100);
    QCOMPARE(shop.probes(), 0);
    QCOMPARE(factsText(page.setupFacts()), u"hours=1 kb=0 line=1 notify=0 richmenu=1 services=1"_s);
    QCOMPARE(page.checklist()->ringText(), u"4/6"_s);
}

void TestDashboardPage::setupFactsFromProbes_data()
{
    // Each row gives status.setup, the probe replies as "path=json" (unlisted probes get 500), the
    // expected facts and how many probes are sent.
    QTest::addColumn<QJsonObject>("setup");
    QTest::addColumn<QStringList>("answered");  // probe=json; the others fail
    QTest::addColumn<QString>("facts");
    QTest::addColumn<int>("probes");
    // Only the knowledge probe runs (1 request); a knowledge base whose only item is disabled
    // gives kb=0.
    QTest::newRow("knowledge only disabled")
        << QJsonObject{{u"services"_s, true}, {u"hours"_s, true}, {u"richmenu"_s, true}, {u"notify"_s, true}}
        << QStringList{uR"(/v1/kb={"items":[{"id":1,"status":"disabled"}]})"_s}
        << u"hours=1 kb=0 notify=1 richmenu=1 services=1"_s << 1;
    // Non-boolean values leave all five probed. An items value that is not an array leaves
    // services out; one weekly schedule gives hours=1; no rich menu groups and no default give
    // richmenu=0; one non-blank id gives notify=1.
    QTest::newRow("odd values probed, odd shapes absent")
        << QJsonObject{{u"kb"_s, 1}, {u"services"_s, u"true"_s}, {u"hours"_s, QJsonValue()}}
        << QStringList{uR"(/v1/kb={"items":[{"status":"ready"}]})"_s, uR"(/v1/services={"items":"x"})"_s,
                       uR"(/v1/schedules={"items":[{"kind":"weekly","dow":1}]})"_s,
                       uR"(/v1/rich-menu-groups={"items":[],"default_group_id":null})"_s,
                       uR"(/v1/settings={"settings":{"notify":{"handoff_user_ids":"  ","booking_user_ids":"U1"}}})"_s}
        << u"hours=1 kb=1 notify=1 richmenu=0"_s << 5;
    // Every probe fails: the facts exist but are empty, after five requests.
    QTest::newRow("every probe fails") << QJsonObject() << QStringList() << u""_s << 5;
}

void TestDashboardPage::setupFactsFromProbes()
{
    QFETCH(QJsonObject, setup);
    QFETCH(QStringList, answered);
    QFETCH(QString, facts);
    QFETCH(int, probes);
    CannedShop shop;
    if (!setup.isEmpty())
        shop.status.insert(u"setup"_s, setup);
    for (const QString &a : answered)
        shop.probeReplies[a.section(u'=', 0, 0)] = QJsonDocument::fromJson(a.section(u'=', 1).toUtf8()).object();
    shop.reload();
    pages::DashboardPage page(shop.ws.get(), nullptr, {});
    page.show();
    QTRY_VERIFY_WITH_TIMEOUT(page.setupFacts().has_value(), kWaitMs);
    QCOMPARE(factsText(page.setupFacts()), facts);
    QCOMPARE(shop.probes(), probes);
    // The schedules probe asks for the shop's own schedules: owner_type "shop" and owner_id "0".
    for (const auto &r : shop.server.requests()) {
        if (r.target.contains("/v1/schedules")) {
            QCOMPARE(r.query().queryItemValue(u"owner_type"_s), u"shop"_s);
            QCOMPARE(r.query().queryItemValue(u"owner_id"_s), u"0"_s);
        }
    }
}

void TestDashboardPage::probesRunAtOnceOncePerAddress()
{
    CannedShop shop;
    // With every probe held, all five being out at once shows they are started together rather
    // than one after another.
    shop.hold = true;
    auto page = std::make_unique<pages::DashboardPage>(shop.ws.get(), nullptr, pages::OpenWizard());
    page->show();
    // All five are out while none has answered.
    QTRY_COMPARE_WITH_TIMEOUT(shop.probes(), 5, kWaitMs);
    QVERIFY(page->setupLoading());
    QVERIFY(!page->setupFacts());
    // Changes of the controller during the load start no second one.
    shop.reload();
    QTest::qWait(100);
    QCOMPARE(shop.probes(), 5);
    QCOMPARE(page->setupLoads(), 1);
    // The page is destroyed while its requests are still hanging.
    page.reset();

    shop.hold = false;
    // Only requests made from here on are counted.
    shop.server.clearRequests();
    page = std::make_unique<pages::DashboardPage>(shop.ws.get(), nullptr, pages::OpenWizard());
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(page->setupFacts().has_value(), kWaitMs);
    QCOMPARE(shop.probes(), 5);
    // The same address again: nothing more.
    shop.reload();
    shop.reload();
    QTest::qWait(100);
    QCOMPARE(shop.probes(), 5);
    QCOMPARE(page->setupLoads(), 1);
    // The Worker moved: the facts load again for the new address.
    shop.path = u"/wB"_s;
    // A new path changes worker_url, so a second load runs against it: five more probes for ten in
    // all, and setupFor() reports the new address.
    shop.reload();
    QTRY_COMPARE_WITH_TIMEOUT(page->setupLoads(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->setupLoading(), kWaitMs);
    QCOMPARE(shop.probes(), 10);
    QCOMPARE(page->setupFor(), std::optional<QString>(shop.server.baseUrl() + u"/wB"_s));
}

void TestDashboardPage::refreshLoadsTheFactsAgain()
{
    CannedShop shop;
    auto page = std::make_unique<pages::DashboardPage>(shop.ws.get(), nullptr, pages::OpenWizard());
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(page->setupFacts().has_value() && !page->setupLoading(), kWaitMs);
    QCOMPARE(shop.probes(), 5);
    // The cloud card's own refresh reloads the workspace only.
    QTest::mouseClick(page->cloudCard()->refreshButton(), Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(shop.probes(), 5);
    // The header's refresh loads the facts again for the same address.
    shop.probeReplies[u"/v1/services"_s] = QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"id"_s, 1}}}}};
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->setupLoads(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->setupLoading(), kWaitMs);
    QCOMPARE(shop.probes(), 10);
    QCOMPARE(page->setupFacts()->value(u"services"_s), true);
    bool done = false;
    // refresh() calls its callback once the reload is done.
    page->refresh([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
}

void TestDashboardPage::pullReloadsOnce_data()
{
    // Each row gives the gesture, the page width and the theme.
    QTest::addColumn<testsupport::Pull>("gesture");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("wheel at 1440") << testsupport::Pull::wheel << 1440 << false;
    QTest::newRow("drag at 1440, dark") << testsupport::Pull::drag << 1440 << true;
    QTest::newRow("wheel at 800, dark") << testsupport::Pull::wheel << 800 << true;
    QTest::newRow("drag at 800") << testsupport::Pull::drag << 800 << false;
    QTest::newRow("drag at 390") << testsupport::Pull::drag << 390 << false;
}

// Pulling the page down at its top reloads the workspace once, and the setup
// facts with it; pulls while that runs send nothing; the turning circle goes
// once the reply is in.
void TestDashboardPage::pullReloadsOnce()
{
    QFETCH(testsupport::Pull, gesture);
    QFETCH(int, width);
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    // Restores the light theme even if a check returns early.
    const auto light = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    Member &m = member(u"owner"_s);
    reload(m);
    auto page = openPage(m, width);
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    kit::PageBody *body = page->body();
    QVERIFY(body->canRefresh());
    const int setupLoads = page->setupLoads();
    const QString route = u"workspace"_s;
    // The next workspace answer from the standin server is held, so the page stays in its
    // refreshing state; answersSent counts the answers sent for that route.
    QVERIFY(m_standin->holdNext(route));
    const int sent = m_standin->answersSent(route);

    // Pulling three times the threshold makes the pull surely trigger.
    testsupport::pullDown(body->scrollArea(), gesture, 3 * kit::PageBody::kPullThreshold);
    QVERIFY(body->refreshing());
    QVERIFY(body->refreshIndicator()->isVisible());
    // The reload's request has reached the server and is being held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    if (const QString shots = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        QTest::qWait(100);
        QVERIFY(page.get()->grab().save(shots + u"/dashboard-pull-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
    }
    // A second pull while the first reload is still out must send nothing; the count of answers,
    // one more than before, is checked again at the end.
    testsupport::pullDown(body->scrollArea(), gesture, 3 * kit::PageBody::kPullThreshold);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QCOMPARE(m_standin->answersSent(route), sent + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!body->refreshing(), kWaitMs);
    // The setup facts load once more after the workspace answer.
    QTRY_COMPARE_WITH_TIMEOUT(page->setupLoads(), setupLoads + 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->setupLoading(), kWaitMs);
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
    QCOMPARE(m_standin->answersSent(route), sent + 1);
}

void TestDashboardPage::releasedPageTakesNoLateAnswer()
{
    auto shop = std::make_unique<CannedShop>();
    shop->hold = true;
    auto page = std::make_unique<pages::DashboardPage>(shop->ws.get(), nullptr, pages::OpenWizard());
    // Shows whether the page has really been destroyed.
    QPointer<pages::DashboardPage> watch(page.get());
    page->show();
    QTRY_COMPARE_WITH_TIMEOUT(shop->probes(), 5, kWaitMs);
    page.reset();
    QVERIFY(!watch);
    // The held requests end (the server goes) after the page did; the
    // controller lives on and still works.
    core::WorkspaceController *ws = shop->ws.release();
    auto session = std::move(shop->session);
    shop.reset();
    // Gives the ended requests time to be reported.
    QTest::qWait(200);
    QVERIFY(ws->workspace());
    // A change signal after the page is gone must reach nothing that was destroyed.
    Q_EMIT ws->changed();
    // The controller goes before the session it was built on, which lives until the function
    // returns.
    delete ws;
}

// --- the banner's greeting ---

void TestDashboardPage::greetingByTheHour_data()
{
    // Each boundary (05:00, 11:00, 18:00) is tested on both sides, plus midnight.
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("04:59") << QTime(4, 59) << u"晚安"_s;
    QTest::newRow("05:00") << QTime(5, 0) << u"早安"_s;
    QTest::newRow("10:59") << QTime(10, 59) << u"早安"_s;
    QTest::newRow("11:00") << QTime(11, 0) << u"午安"_s;
    QTest::newRow("17:59") << QTime(17, 59) << u"午安"_s;
    QTest::newRow("18:00") << QTime(18, 0) << u"晚安"_s;
    QTest::newRow("00:00") << QTime(0, 0) << u"晚安"_s;
}

void TestDashboardPage::greetingByTheHour()
{
    QFETCH(QTime, time);
    QFETCH(QString, greeting);
    // A fixed clock, so the greeting depends only on the row's time.
    core::TestClock clock(QDateTime(QDate(2026, 3, 3), time));
    Member &m = member(u"owner"_s);
    reload(m);
    auto page = openPage(m, 1200, nullptr, &clock);
    QCOMPARE(page->hero()->data().title, greeting + u"，林美玲"_s);
    QCOMPARE(page->hero()->data().date, u"3月3日 星期二 · AI 客服運作中"_s);
    // The next rebuild reads the clock again.
    clock.setNow(QDateTime(QDate(2026, 3, 3), QTime(12, 0)));
    page->rebuild();
    QCOMPARE(page->hero()->data().title, u"午安，林美玲"_s);
}

void TestDashboardPage::aiPausedCallout()
{
    // The AI budget used up and paused while still enabled.
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"ai":{"degraded":true,"enabled":true,"percent":100,"used":10000,"remaining":0}})"_s));
    Member &manager = member(u"manager"_s);
    reload(manager);
    auto page = openPage(manager);
    QVERIFY(page->aiCallout()->isVisible());
    // Nothing left gives 0% and a paused pill.
    QCOMPARE(page->quotaCard()->aiGauge()->gauge().big, u"0%"_s);
    QCOMPARE(page->quotaCard()->aiGauge()->pill()->label(), u"暫停"_s);
    // The callout's button leads to the AI settings.
    QTest::mouseClick(page->aiCallout()->findChild<kit::Button *>(), Qt::LeftButton);
    QCOMPARE(m_went, QStringList{u"ai.settings"_s});
    // Not for those without the AI permission.
    Member &desk = member(u"frontdesk"_s);
    reload(desk);
    auto deskPage = openPage(desk);
    QVERIFY(!deskPage->aiCallout()->isVisible());
    // Not while the AI is switched off.
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"ai":{"degraded":true,"enabled":false}})"_s));
    // Reloading the controller updates the open page in place: with the AI disabled the callout
    // goes and the pill reads as switched off.
    reload(manager);
    QVERIFY(!page->aiCallout()->isVisible());
    QCOMPARE(page->quotaCard()->aiGauge()->pill()->label(), u"AI 已關閉"_s);
}

void TestDashboardPage::quotaCardFromTheStandin_data()
{
    QTest::addColumn<QString>("status");
    // "title|big|detail" for each gauge; an empty string means the gauge is hidden.
    QTest::addColumn<QString>("ai");    // title|big|detail, empty: no gauge
    QTest::addColumn<QString>("line");  // title|big|detail, empty: no gauge
    QTest::newRow("Workers AI, LINE limited")
        << QString() << u"AI 今日剩餘|75%|剩 7,500 / 10,000"_s << u"LINE 本月剩餘|300|共 500 則，已用 200"_s;
    // 5,200 of 20,000 external tokens used leaves 14,800, which is 74%; a quota of type "none"
    // shows no limit and only the count used.
    QTest::newRow("OpenAI, LINE unlimited")
        << uR"({"ai":{"provider":"openai","model":"openai:gpt-4o-mini","ext_tokens_today":5200,"ext_limit":20000},"line_quota":{"type":"none","used":42}})"_s
        << u"OpenAI 今日剩餘|74%|已用 5,200 / 20,000 tokens"_s << u"LINE 本月剩餘|無上限|本月已用 42 則"_s;
    // A quota still being looked up shows "…" and a waiting message.
    QTest::newRow("LINE still asking")
        << uR"({"line_quota":"checking"})"_s << u"AI 今日剩餘|75%|剩 7,500 / 10,000"_s
        << u"LINE 本月剩餘|…|正在向 LINE 查詢"_s;
    // A null quota hides the line gauge only.
    QTest::newRow("LINE quota absent") << uR"({"line_quota":null})"_s << u"AI 今日剩餘|75%|剩 7,500 / 10,000"_s
                                       << QString();
    // With no AI object and no account connected, the whole quota card is hidden.
    QTest::newRow("no AI object, no LINE") << uR"({"ai":null,"line_quota":"checking","line_configured":false})"_s
                                           << QString() << QString();
}

// The quota card for the Worker's answers, read by the owner.
void TestDashboardPage::quotaCardFromTheStandin()
{
    QFETCH(QString, status);
    QFETCH(QString, ai);
    QFETCH(QString, line);
    if (!status.isEmpty())
        QVERIFY(m_standin->setKv(u"status"_s, status));
    Member &m = member(u"owner"_s);
    reload(m);
    auto page = openPage(m);
    // A hidden gauge reads as an empty string, so it matches an empty expectation.
    const auto text = [](const dashboard::GaugeView *g) -> QString {
        if (!g->isVisible())
            return QString();
        return g->gauge().title + u'|' + g->gauge().big + u'|' + g->gauge().detail;
    };
    QCOMPARE(page->quotaCard()->isVisible(), !ai.isEmpty() || !line.isEmpty());
    if (!page->quotaCard()->isVisible())
        return;
    QCOMPARE(text(page->quotaCard()->aiGauge()), ai);
    QCOMPARE(text(page->quotaCard()->lineGauge()), line);
    // When both gauges show, their rings sit at the same height.
    if (!ai.isEmpty() && !line.isEmpty())
        QCOMPARE(page->quotaCard()->aiGauge()->ring()->y(), page->quotaCard()->lineGauge()->ring()->y());
}

// --- taps ---

void TestDashboardPage::tapsLeadToTheirPages()
{
    // With no account connected, the cloud card offers its connect button.
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"line_configured":false})"_s));
    Member &m = member(u"owner"_s);
    reload(m);
    auto page = openPage(m);
    // Clicks the centre of a widget after checking that it exists and is shown.
    const auto click = [](QWidget *w) {
        QVERIFY2(w && w->isVisible(), w ? qPrintable(w->objectName()) : "none");
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    };
    click(page->hero()->button(u"inbox"_s));
    click(page->hero()->button(u"calendar"_s));
    click(page->tile(u"manual"_s));
    click(page->tile(u"misses"_s));
    click(page->tile(u"customers"_s));
    click(page->todayCard()->findChild<kit::Button *>(u"todayOpenCalendar"_s));
    // The footer can be clicked because one booking is waiting.
    click(page->todayCard()->footer());  // one booking waits
    click(page->quotaCard()->aiGauge());
    // This gauge records no id, so eleven clicks give ten ids.
    click(page->quotaCard()->lineGauge());  // leads nowhere
    click(page->checklist()->row(u"richmenu"_s));
    click(page->cloudCard()->connectButton());
    QCOMPARE(m_went, (QStringList{u"inbox.all"_s, u"bookings.calendar"_s, u"inbox.all"_s, u"ai.misses"_s,
                                  u"customers.list"_s, u"bookings.calendar"_s, u"bookings.list"_s, u"ai.settings"_s,
                                  u"line.richmenu"_s, u"line.connect"_s}));
    // A done item does nothing.
    m_went.clear();
    // A row that is already done records nothing.
    click(page->checklist()->row(u"services"_s));
    QVERIFY(page->checklist()->row(u"services"_s)->done());
    QCOMPARE(m_went, QStringList());

    // The update offer opens the wizard to update; the first setup to set up.
    QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('worker.latest_version', '0.14.0')"_s));
    reload(m);
    QCOMPARE(page->cloudCard()->updateCallout()->message(),
             u"雲端客服有新版本 0.14.0（目前 0.13.1），更新後才能使用收件匣、預約、圖文選單與 AI。"_s);
    QVERIFY(!page->cloudCard()->connectButton()->isVisible());
    click(page->cloudCard()->updateButton());
    // The update button opens the wizard once, as an upgrade.
    QCOMPARE(m_wizards.size(), 1);
    QVERIFY(m_wizards[0].upgrade);
    Member &cafe = member(u"owner"_s, u"2"_s);
    auto draft = openPage(cafe);
    QCOMPARE(draft->setupCard()->button()->text(), u"繼續設定"_s);
    // Both the setup card's button and the hero's setup button open the wizard for a first setup,
    // giving three calls in all.
    click(draft->setupCard()->button());
    click(draft->hero()->button(u"setup"_s));
    QCOMPARE(m_wizards.size(), 3);
    QVERIFY(!m_wizards[1].upgrade && !m_wizards[2].upgrade);
    // The second step is the current one, and the first step's hint is the shop's name.
    QCOMPARE(draft->setupCard()->rows()[1]->current(), true);
    QCOMPARE(draft->setupCard()->rows()[0]->step().hint, u"小森咖啡"_s);
}

// --- recent notifications ---

void TestDashboardPage::recentNotifications()
{
    Member &m = member(u"staff"_s);
    // A local messenger and plugin so the watcher can deliver notifications without the platform.
    ravosk::Messenger messenger;
    testsupport::FakeNotificationPlugin plugin(messenger);
    core::NativeNotifications native(&messenger);
    core::TestClock clock(QDateTime::currentDateTime());
    core::NotificationWatcher watcher(m.ws.get(), {&clock, &native});
    auto page = openPage(m, 1200, &watcher, &clock);
    // Before any reply, the card shows its empty state instead of the list.
    QVERIFY(page->recentCard()->emptyState()->isVisible());
    QVERIFY(!page->recentCard()->view()->isVisible());

    // The first reply is taken as the starting point and adds nothing to the card.
    watcher.applyReply(QJsonObject{{u"items"_s, QJsonArray()}});  // the silent first read
    const qint64 now = clock.now().toSecsSinceEpoch();
    QJsonArray items;
    // Each event is paired with its age in seconds; -5 puts one five seconds in the future.
    const QList<std::pair<QString, qint64>> events{
        {u"booking_new"_s, 59 * 60},       {u"handoff"_s, 50 * 60},     {u"booking_cancel"_s, 40 * 60},
        {u"ai_alert"_s, 30 * 60},          {u"booking_reschedule"_s, 23 * 3600 + 59 * 60},
        {u"booking_new"_s, 24 * 3600},     {u"booking_new"_s, 3 * 3600}, {u"booking_new"_s, -5},
        {u"oa:other"_s, 60}};
    qint64 id = 100;
    // Ids run from 101 upwards in list order.
    for (const auto &[type, ago] : events)
        items.append(QJsonObject{{u"id"_s, ++id}, {u"type"_s, type}, {u"created_at"_s, now - ago},
                                 {u"body"_s, type == u"booking_new"_s ? u"王先生 預約 剪髮"_s : QString()}});
    watcher.applyReply(QJsonObject{{u"items"_s, items}});
    QVERIFY(page->recentCard()->view()->isVisible());
    dashboard::RecentModel *model = page->recentCard()->model();
    // A staff member sees no hand-offs and no AI alerts; six rows at most, newest first.
    QCOMPARE(model->rowCount(), 6);
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r).data(dashboard::RecentModel::TitleRole).toString() + u'|'
                    + model->index(r).data(dashboard::RecentModel::AgoRole).toString();
    const QString dayAgo = QDateTime::fromSecsSinceEpoch(now - 24 * 3600).toString(u"M/d HH:mm"_s);
    QCOMPARE(rows, (QStringList{u"Velmora|1 分鐘前"_s, u"📅 新預約|剛剛"_s, u"📅 新預約|3 小時前"_s,
                                u"📅 新預約|"_s + dayAgo, u"🔁 預約改期|23 小時前"_s, u"❌ 預約取消|40 分鐘前"_s}));
    // The list is sized to hold exactly six rows.
    QCOMPARE(page->recentCard()->view()->height(), 6 * dashboard::RecentDelegate::kRowHeight);
    // A row opens what it is about.
    QListView *view = page->recentCard()->view();
    // Of the two clicks, on the last row and then the first, only one records a navigation.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(5)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(0)).center());
    QCOMPARE(m_went, QStringList{u"bookings.calendar"_s});
}

// --- layout ---

void TestDashboardPage::layoutByWidth()
{
    // Three tiles (no AI question count): one row at 900, two and a full row at 700.
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"ai_misses_open":null})"_s));
    Member &m = member(u"owner"_s);
    reload(m);
    auto page = openPage(m);
    QCOMPARE(page->tileKeys(), (QStringList{u"manual"_s, u"unread"_s, u"customers"_s}));
    dashboard::RowGrid *grid = page->tileGrid();
    // Resizes the grid to the width at the height it asks for, then reads each tile's geometry.
    const auto geometryAt = [&](int width) {
        grid->resize(width, grid->heightForWidth(width));
        QList<QRect> out;
        for (const QString &key : page->tileKeys())
            out << page->tile(key)->geometry();
        return out;
    };
    QList<QRect> g = geometryAt(900);
    // At 900 all three tiles share a row with widths within 1 px; the gap is 16, since
    // QRect::right() is left() + width() - 1.
    QCOMPARE(g[0].top(), g[2].top());
    QCOMPARE(g[0].width(), g[1].width());
    QVERIFY(qAbs(g[2].width() - g[0].width()) <= 1);
    QCOMPARE(g[1].left() - g[0].right() - 1, 16);
    g = geometryAt(700);
    // At 700 two tiles share the first row, and the third takes the full 700 on a row of its own,
    // 16 px lower.
    QCOMPARE(g[0].top(), g[1].top());
    QCOMPARE(g[2].width(), 700);
    QCOMPARE(g[2].top() - g[0].bottom() - 1, 16);
    QCOMPARE(g[0].height(), g[1].height());

    // The two cards of a section stand side by side from 860 (760 for the status row).
    page->resize(1200, 1600);
    QTRY_VERIFY(page->todayPair()->sideBySide());
    QVERIFY(page->statusPair()->sideBySide());
    QCOMPARE(page->todayCard()->height(), page->quotaCard()->height());
    QVERIFY(page->todayCard()->width() > page->quotaCard()->width());
    // At 820 the today pair stacks, while the status pair is side by side exactly when it is at
    // least 760 wide.
    page->resize(820, 1600);
    QTRY_VERIFY(!page->todayPair()->sideBySide());
    QVERIFY(page->statusPair()->width() < 860);
    QCOMPARE(page->statusPair()->sideBySide(), page->statusPair()->width() >= 760);
    // At 600 everything stacks, and the hero's stats move below its text.
    page->resize(600, 1600);
    QTRY_VERIFY(!page->statusPair()->sideBySide());
    QVERIFY(!page->hero()->statsBeside());
}

// Polls and reloads change what shows without making widgets.
void TestDashboardPage::changesUpdateInPlace()
{
    Member &m = member(u"owner"_s);
    ravosk::Messenger messenger;
    testsupport::FakeNotificationPlugin plugin(messenger);
    core::NativeNotifications native(&messenger);
    core::TestClock clock(QDateTime::currentDateTime());
    core::NotificationWatcher watcher(m.ws.get(), {&clock, &native});
    auto page = openPage(m, 1200, &watcher, &clock);
    // The first reply is the silent starting point; the second adds one hand-off.
    watcher.applyReply(QJsonObject{{u"items"_s, QJsonArray()}});
    watcher.applyReply(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"type"_s, u"handoff"_s}}}}});
    QTest::qWait(50);
    // Counting starts only after the page is built and settled, so only widgets made later are
    // counted.
    WidgetBirths births(page.get());
    const int before = page->rebuilds();
    // New inbox counts and a day without bookings.
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"inbox":{"unread":9,"manual_open":4},"today":{"bookings":0,"pending":0,"confirmed_by_customer":0,"checked_in":0,"completed":0}})"_s));
    reload(m);
    watcher.applyReply(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"id"_s, 2}, {u"type"_s, u"booking_new"_s}},
                                                          QJsonObject{{u"id"_s, 3}, {u"type"_s, u"ai_alert"_s}}}}});
    QTest::qWait(50);
    // The page rebuilt its content at least once, yet no widget was made.
    QVERIFY(page->rebuilds() > before);
    QCOMPARE(page->tile(u"unread"_s)->value(), u"9"_s);
    QVERIFY(page->tile(u"manual"_s)->highlight());
    // With no bookings there is no rate to show, only a dash.
    QCOMPARE(page->todayCard()->rate(), u"—"_s);
    QCOMPARE(page->todayCard()->footer()->message(), u"有新預約時會即時出現在這裡"_s);
    // The owner sees all three items, the hand-off and the AI alert included.
    QCOMPARE(page->recentCard()->model()->rowCount(), 3);
    // The badge is 13: 9 unread plus 4 waiting for a person.
    QCOMPARE(page->hero()->button(u"inbox"_s)->spec().badge, 13);
    QCOMPARE(births.count, 0);
}

// The shell makes the page with its feed, its navigation and the shared
// AI allowance of the owner's two shops in one Cloudflare account.
void TestDashboardPage::inTheShell()
{
    std::unique_ptr<testsupport::Session> session;
    // Opens the whole home shell for the owner on workspace 1.
    auto home = testsupport::openHomeShell(session, *m_standin, u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(shell);
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded() && shell->controller()->cloud(), kWaitMs);
    auto *page = dynamic_cast<pages::DashboardPage *>(pages::pageOf(shell->pageElement()));
    QVERIFY(page);
    // The owner's two shops share one account, so the AI gauge is marked as shared and its pill
    // counts two accounts.
    QTRY_COMPARE_WITH_TIMEOUT(page->quotaCard()->aiGauge()->gauge().title, u"AI 今日剩餘（共用）"_s, kWaitMs);
    QCOMPARE(page->quotaCard()->aiGauge()->pill()->label(), u"2 個官方帳號共用"_s);
    QTRY_VERIFY_WITH_TIMEOUT(page->setupFacts().has_value(), kWaitMs);

    // A first poll sets the notifier's cursor, so the hand-off applied next counts as new.
    shell->notifier()->pollNow();
    QTRY_VERIFY_WITH_TIMEOUT(shell->notifier()->cursor().has_value() && !shell->notifier()->polling(), kWaitMs);
    shell->notifier()->applyReply(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"id"_s, 9901},
                                                                                 {u"type"_s, u"handoff"_s}}}}});
    QCOMPARE(page->recentCard()->model()->rowCount(), 1);
    QCOMPARE(shell->notifier()->unseenHandoffs(), 1);
    // A tap goes through the shell, which marks the hand-offs seen.
    QTest::mouseClick(page->tile(u"manual"_s), Qt::LeftButton);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    QCOMPARE(shell->notifier()->unseenHandoffs(), 0);

    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        for (int width : {1400, 600}) {
            home->resize(width, 900);
            // Returning to the home page and finishing the fade so each grab shows the finished
            // page.
            shell->go(u"dashboard.home"_s);
            shell->finishFade();
            QTest::qWait(400);
            QVERIFY(home->grab().save(dir + u"/dashboard-shell-%1.png"_s.arg(width)));
        }
    }
}

void TestDashboardPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    ravosk::Messenger messenger;
    testsupport::FakeNotificationPlugin plugin(messenger);
    core::NativeNotifications native(&messenger);
    for (const QString &state : {u"draft"_s, u"deployed"_s, u"update"_s, u"unreachable"_s}) {
        // The state overrides are cleared before each state, since the per-test cleanup runs only
        // after the whole function.
        cleanup();
        if (state == u"update"_s)
            QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('worker.latest_version', '0.13.2')"_s));
        if (state == u"unreachable"_s)
            QVERIFY(m_standin->setKv(u"switches"_s, uR"({"status":500})"_s));
        for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s}) {
            Member &m = member(role, state == u"draft"_s ? u"2"_s : u"1"_s);
            reload(m);
            // Each role gets its own clock and watcher, seeded with an empty first reply.
            core::TestClock clock(QDateTime::currentDateTime());
            core::NotificationWatcher watcher(m.ws.get(), {&clock, &native});
            watcher.applyReply(QJsonObject{{u"items"_s, QJsonArray()}});
            if (state != u"draft"_s) {
                const qint64 now = clock.now().toSecsSinceEpoch();
                QJsonArray items;
                // Five events of different kinds and ages, so the recent card has rows in every
                // non-draft state.
                const QList<std::tuple<QString, QString, qint64>> events{
                    {u"booking_new"_s, u"王先生 預約 剪髮＋護髮，明天 14:00"_s, 3 * 3600},
                    {u"booking_cancel"_s, u"張先生 取消了週六 10:00 的預約"_s, 40 * 60},
                    {u"handoff"_s, u"陳小姐：可以請真人幫我確認嗎？"_s, 12 * 60},
                    {u"booking_reschedule"_s, u"林小姐 把預約改到週五 11:30"_s, 5 * 60},
                    {u"ai_alert"_s, u"AI 今天的免費額度快用完了"_s, 20}};
                qint64 id = 500;
                for (const auto &[type, body, ago] : events)
                    items.append(QJsonObject{{u"id"_s, ++id}, {u"type"_s, type}, {u"body"_s, body},
                                             {u"created_at"_s, now - ago}});
                watcher.applyReply(QJsonObject{{u"items"_s, items}});
            }
            for (bool dark : {false, true}) {
                theme::AppTheme::instance()->setDark(dark, false);
                for (int width : {1400, 840}) {
                    auto page = openPage(m, width, &watcher, &clock);
                    page->resize(width, 900);
                    QTest::qWait(30);
                    // The grab is made tall enough for the whole content, at least 900 px, so
                    // nothing is cut off at the bottom.
                    const int height = page->findChild<QWidget *>(u"dashboardContent"_s)->sizeHint().height() + 200;
                    page->resize(width, std::max(900, height));
                    QTest::qWait(30);
                    const QPixmap shot = page->grab();
                    QVERIFY(shot.save(dir + u"/dashboard-%1-%2-%3-%4.png"_s.arg(state, role, QString::number(width),
                                                                             dark ? u"dark"_s : u"light"_s)));
                }
            }
            // Back to the light theme before the next role.
            theme::AppTheme::instance()->setDark(false, false);
        }
    }
}

QTEST_MAIN(TestDashboardPage)
#include "tst_dashboard_page.moc"
