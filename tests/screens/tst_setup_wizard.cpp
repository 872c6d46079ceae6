// The setup wizard: its step and account rules as tables, its steps driven
// like a user would on a canned account server, and the whole road from a
// draft shop to a running Worker (and a deployed shop's update) against the
// stand-in, with the grant approved over HTTP in place of a browser.
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "screen_harness.h"
#include "screens/home_setup_wizard.h"
#include "screens/home_shell.h"
#include "screens/setup_wizard.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "web_address_rows.h"
#include "theme/app_theme.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/setup/public/setup_parts.h"
#include "features/setup/public/setup_rules.h"
#include "visible_widgets.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using models::CfAccount;
using models::DeployRun;
using models::Workspace;
using screens::SetupWizard;
using screentest::ok;
using testsupport::browserGet;
using testsupport::runUntil;
using View = widgets::CloudGuard::View;

using testsupport::named;
using testsupport::texts;

namespace {

// Upper bound in milliseconds for every wait on state that arrives through the network or the
// event loop: 20000 ms lets a slow request finish before a QTRY or qWaitFor gives up.
constexpr int kWaitMs = 20000;

// Builds an offered account. count is the number already in the account, and std::nullopt means
// the count is unknown. max defaults to 5. The account rows show a count that reaches max is
// blocked: count 5 with max 5, or count 9 with max 9. An unknown count never is.
CfAccount account(const QString &id, const QString &name, std::optional<qint64> count, qint64 max = 5)
{
    CfAccount a;
    a.id = id;
    a.name = name;
    a.oaCount = count;
    a.oaMax = max;
    return a;
}

// Builds a shop record with the fixed id "7" for the rule tables. accountName is stored only when
// non-empty, so the default leaves cfAccountName unset. The result is optional so it fits the
// std::optional<Workspace> column as it is.
std::optional<Workspace> record(const QString &status, const QString &accountName = {},
                                const std::optional<QString> &accountId = std::nullopt)
{
    Workspace ws;
    ws.id = u"7"_s;
    ws.status = status;
    if (!accountName.isEmpty())
        ws.cfAccountName = accountName;
    ws.cfAccountId = accountId;
    return ws;
}

// Builds a run from only an id and a status. stepRule feeds it the two halves of an "id:status"
// cell.
DeployRun runOf(const QString &id, const QString &status)
{
    DeployRun r;
    r.id = id;
    r.status = status;
    return r;
}

} // namespace

// Three groups of tests share this fixture. Rule tests call the setup functions directly from data
// tables. Canned tests build a wizard over screentest::Harness replies. End-to-end tests sign in
// to the process in m_standin through a Session and a HomeShell.
class TestSetupWizard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // rules
    void stepRule_data();
    void stepRule();
    void accountRules_data();
    void accountRules();
    void migrationVersion_data();
    void migrationVersion();
    void webAddresses_data();
    void webAddresses();
    // steps on a canned account server
    void shopNameStep();
    void cloudflareStepWaitsAndCancels();
    void failedRunHelpAddress_data();
    void failedRunHelpAddress();
    void otherRolesSeeStateOnly();
    void closingRemovesThePage();
    // against the stand-in
    void draftShopToRunningWorker();
    void deployedShopUpdates();
    void completionLeadsToLine();

private:
    SetupWizard *cannedWizard(const QJsonObject &workspaceReply, bool upgrade);
    std::unique_ptr<screens::HomeShell> openShell(const QString &shop);
    void shoot(QWidget *widget, const QString &name);
    QString approvedAddress(int index) const;

    std::unique_ptr<screentest::Harness> m_harness;
    std::unique_ptr<core::WorkspaceController> m_controller;
    QPointer<QWidget> m_window;
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    core::TestClock m_clock;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<ravosk::Messenger> m_browser;
    QStringList m_opened;
};

// Runs once before any test. The server process started here serves every end-to-end test, and
// --demo-outdated is what makes shop 1's Worker report 0.12.4 in deployedShopUpdates.
void TestSetupWizard::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an error text, so comparing it with an empty QString fails the whole run if
    // the process did not come up.
    QCOMPARE(m_standin->start({u"--demo-outdated"_s}), QString());
}

// The session is dropped before the process it talks to, so it is torn down while its server still
// exists.
void TestSetupWizard::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
}

// Each test gets a fresh harness and an empty list of opened addresses. m_clock's now is set to
// the wall time so time-based state starts from the present.
void TestSetupWizard::init()
{
    m_harness = std::make_unique<screentest::Harness>();
    m_opened.clear();
    m_clock.setNow(QDateTime::currentDateTime());
}

// The order matters. The window goes first, taking any wizard on it, before the controller that
// wizard observes. The controller goes before the harness whose auth it was built on. The url
// messenger is unregistered before the messenger object is destroyed.
void TestSetupWizard::cleanup()
{
    // m_window is null in the end-to-end tests, which never create it, and deleting a null pointer
    // does nothing.
    delete m_window.data();
    m_controller.reset();
    m_harness.reset();
    kit::setUrlMessenger(nullptr);
    m_browser.reset();
}

// ---- rules

void TestSetupWizard::stepRule_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("upgrade");
    // Cells like "n:succeeded" become a run with id "n" and status "succeeded"; "none" is the
    // empty QString, meaning no run.
    QTest::addColumn<QString>("run");  // "id:status", empty for none
    // Id of the run the wizard opened with. In upgrade rows a current run whose id equals this one
    // ("r") is ignored, and a different id ("n") is treated as the new run.
    QTest::addColumn<QString>("initialRun");
    QTest::addColumn<bool>("busy");
    // Grant state of the Cloudflare connection: idle, waiting, expired or authorized in these
    // rows.
    QTest::addColumn<QString>("cfState");
    // Expected step: 0 shop name, 1 Cloudflare grant, 2 deploy, 3 completion.
    QTest::addColumn<int>("step");
    const QString none;
    // Without a record the answer is 0 even with a failed run, busy set and an authorized grant,
    // so the record check comes before every other input.
    QTest::newRow("no record beats everything") << false << none << false << u"r:failed"_s << none << true
                                               << u"authorized"_s << 0;
    // For a draft, only an authorized grant moves past step 1. Idle, waiting and expired all stay
    // on the Cloudflare step.
    QTest::newRow("draft idle") << true << u"draft"_s << false << none << none << false << u"idle"_s << 1;
    QTest::newRow("draft waiting") << true << u"draft"_s << false << none << none << false << u"waiting"_s << 1;
    QTest::newRow("draft expired") << true << u"draft"_s << false << none << none << false << u"expired"_s << 1;
    QTest::newRow("draft authorized") << true << u"draft"_s << false << none << none << false << u"authorized"_s << 2;
    // busy with an authorized grant still gives 2, the same as not busy.
    QTest::newRow("draft starting a run") << true << u"draft"_s << false << none << none << true << u"authorized"_s
                                          << 2;
    // A held run puts a draft on step 2 even with an idle grant, whether the run is running or
    // failed.
    QTest::newRow("draft run running") << true << u"draft"_s << false << u"r:running"_s << none << false
                                       << u"idle"_s << 2;
    QTest::newRow("draft run failed") << true << u"draft"_s << false << u"r:failed"_s << none << false << u"idle"_s
                                      << 2;
    // The shop's status alone does not pick the step: a deploying or failed
    // shop starts from its run when the controller holds one, else from the
    // Cloudflare step (a new grant is needed to deploy).
    QTest::newRow("deploying, its run running") << true << u"deploying"_s << false << u"r:running"_s << none
                                                << false << u"idle"_s << 2;
    QTest::newRow("deploying, no run held") << true << u"deploying"_s << false << none << none << false << u"idle"_s
                                            << 1;
    QTest::newRow("failed, its run failed") << true << u"failed"_s << false << u"r:failed"_s << none << false
                                            << u"idle"_s << 2;
    QTest::newRow("failed, no run held") << true << u"failed"_s << false << none << none << false << u"idle"_s << 1;
    // Deployed, idle, no run and not an upgrade goes straight to 3. With a succeeded run and busy
    // set it shows 2, as in the next row.
    QTest::newRow("deployed idle opens on completion") << true << u"deployed"_s << false << none << none << false
                                                       << u"idle"_s << 3;
    QTest::newRow("deployed while reloading") << true << u"deployed"_s << false << u"r:succeeded"_s << none << true
                                              << u"idle"_s << 2;
    // The upgrade opened next to run "r" ("r:succeeded" or "r:failed"), and that run does not
    // count, so the step falls back to 1 until a grant or a new run appears.
    QTest::newRow("upgrade ignores the run it opened with")
        << true << u"deployed"_s << true << u"r:succeeded"_s << u"r"_s << false << u"idle"_s << 1;
    QTest::newRow("upgrade, opened with a failed run") << true << u"deployed"_s << true << u"r:failed"_s << u"r"_s
                                                       << false << u"idle"_s << 1;
    QTest::newRow("upgrade authorized") << true << u"deployed"_s << true << u"r:succeeded"_s << u"r"_s << false
                                        << u"authorized"_s << 2;
    QTest::newRow("upgrade new run running") << true << u"deployed"_s << true << u"n:running"_s << u"r"_s << false
                                             << u"idle"_s << 2;
    QTest::newRow("upgrade new run failed") << true << u"deployed"_s << true << u"n:failed"_s << u"r"_s << false
                                            << u"idle"_s << 2;
    // A new run that succeeded still shows 2 while busy. Only the same run with busy false reaches
    // 3.
    QTest::newRow("upgrade new run done, still busy") << true << u"deployed"_s << true << u"n:succeeded"_s << u"r"_s
                                                      << true << u"idle"_s << 2;
    QTest::newRow("upgrade new run done") << true << u"deployed"_s << true << u"n:succeeded"_s << u"r"_s << false
                                          << u"idle"_s << 3;
}

void TestSetupWizard::stepRule()
{
    QFETCH(bool, hasRecord);
    QFETCH(QString, status);
    QFETCH(bool, upgrade);
    QFETCH(QString, run);
    QFETCH(QString, initialRun);
    QFETCH(bool, busy);
    QFETCH(QString, cfState);
    QFETCH(int, step);
    widgets::setup::StepInputs in;
    in.hasRecord = hasRecord;
    in.status = status;
    in.upgrade = upgrade;
    // section(':', 1) keeps everything after the first colon, so "r:failed" gives id "r" and
    // status "failed".
    if (!run.isEmpty())
        in.run = runOf(run.section(u':', 0, 0), run.section(u':', 1));
    if (!initialRun.isEmpty())
        in.initialRunId = initialRun;
    in.busy = busy;
    in.cfState = cfState;
    // After the table's own expectation is checked, the same inputs are reused for the move flags
    // below.
    QCOMPARE(widgets::setup::wizardStep(in), step);
    // A move shown takes steps 2 and 3 whatever the run says.
    if (hasRecord) {
        // Only rows with a record exercise the move flags. moveShown alone gives 2 even for rows
        // whose run says 3 or whose grant says 1.
        in.moveShown = true;
        QCOMPARE(widgets::setup::wizardStep(in), 2);
        // moveFinished is set on top of moveShown, and the pair gives 3.
        in.moveFinished = true;
        QCOMPARE(widgets::setup::wizardStep(in), 3);
    }
}

void TestSetupWizard::accountRules_data()
{
    // Accounts in the order the server offers them; that order is kept when building the blocked
    // list.
    QTest::addColumn<QList<CfAccount>>("offered");
    QTest::addColumn<std::optional<Workspace>>("ws");
    // Id of the account the shop currently runs in, when known.
    QTest::addColumn<std::optional<QString>>("currentId");
    // The account the user picked before this check, if any.
    QTest::addColumn<std::optional<QString>>("selected");
    QTest::addColumn<QString>("blocked");  // ids of blocked accounts, comma-separated
    QTest::addColumn<QString>("chosen");   // empty: none
    using Opt = std::optional<QString>;
    // An empty optional, used for currentId and selected in rows that have none.
    const Opt none;

    // "a" holds 5 with the default max 5, so it is blocked, and the first usable one, "b" with 1,
    // is chosen.
    QTest::newRow("full first, free second")
        << QList<CfAccount>{account(u"a"_s, u"甲"_s, 5), account(u"b"_s, u"乙"_s, 1)} << record(u"draft"_s) << none
        << none << u"a"_s << u"b"_s;
    // The shop's own account, known by currentId, is not blocked at 5 of 5 and is chosen ahead of
    // "b", which comes first in the list and is empty.
    QTest::newRow("own account full stays usable and comes first")
        << QList<CfAccount>{account(u"b"_s, u"乙"_s, 0), account(u"own"_s, u"我的"_s, 5)}
        << record(u"deployed"_s, u"我的"_s, u"own"_s) << Opt(u"own"_s) << none << QString() << u"own"_s;
    // With no id, a deployed record's cfAccountName "我的" matches account "x" by name, so "x" is
    // neither blocked nor passed over.
    QTest::newRow("own by name when no id is known")
        << QList<CfAccount>{account(u"b"_s, u"乙"_s, 0), account(u"x"_s, u"我的"_s, 5)}
        << record(u"deployed"_s, u"我的"_s) << none << none << QString() << u"x"_s;
    // The same name on a draft record gives no exemption: "x" at 5 of 5 is blocked and "b" is
    // chosen.
    QTest::newRow("a draft is never recognised by name")
        << QList<CfAccount>{account(u"x"_s, u"我的"_s, 5), account(u"b"_s, u"乙"_s, 0)}
        << record(u"draft"_s, u"我的"_s) << none << none << u"x"_s << u"b"_s;
    // Two accounts share a name: the id decides which one the shop runs in.
    QTest::newRow("same name, id decides")
        << QList<CfAccount>{account(u"a1"_s, u"My CF"_s, 5), account(u"a2"_s, u"My CF"_s, 5)}
        << record(u"deployed"_s, u"My CF"_s, u"a2"_s) << Opt(u"a2"_s) << none << u"a1"_s << u"a2"_s;
    // With both accounts free, "a2" still wins over the earlier "a1" because the record's id names
    // it.
    QTest::newRow("same name, both free, id decides")
        << QList<CfAccount>{account(u"a1"_s, u"My CF"_s, 0), account(u"a2"_s, u"My CF"_s, 1)}
        << record(u"deployed"_s, u"My CF"_s, u"a2"_s) << Opt(u"a2"_s) << none << QString() << u"a2"_s;
    // count unknown with max 1 is neither blocked nor skipped.
    QTest::newRow("no count is never full")
        << QList<CfAccount>{account(u"a"_s, u"甲"_s, std::nullopt, 1)} << record(u"draft"_s) << none << none
        << QString() << u"a"_s;
    // "b" holds 9 of 9, so both are blocked. No choice is made and the chosen cell is empty.
    QTest::newRow("all full") << QList<CfAccount>{account(u"a"_s, u"甲"_s, 5), account(u"b"_s, u"乙"_s, 9, 9)}
                              << record(u"draft"_s) << none << none << u"a,b"_s << QString();
    // A selected account that is offered and not blocked is kept, even though "a" comes first.
    QTest::newRow("a usable choice stands")
        << QList<CfAccount>{account(u"a"_s, u"甲"_s, 0), account(u"b"_s, u"乙"_s, 0)} << record(u"draft"_s) << none
        << Opt(u"b"_s) << QString() << u"b"_s;
    // A selection that is full is dropped for the first usable account.
    QTest::newRow("a full choice is replaced")
        << QList<CfAccount>{account(u"a"_s, u"甲"_s, 0), account(u"b"_s, u"乙"_s, 5)} << record(u"draft"_s) << none
        << Opt(u"b"_s) << u"b"_s << u"a"_s;
    // A selection whose id is not in the offered list is replaced in the same way.
    QTest::newRow("a choice no longer offered is replaced")
        << QList<CfAccount>{account(u"a"_s, u"甲"_s, 0)} << record(u"draft"_s) << none << Opt(u"gone"_s) << QString()
        << u"a"_s;
    // With nothing offered there is nothing to replace it with, so the earlier selection is
    // returned unchanged.
    QTest::newRow("nothing offered keeps the choice")
        << QList<CfAccount>{} << record(u"draft"_s) << none << Opt(u"a"_s) << QString() << u"a"_s;
}

void TestSetupWizard::accountRules()
{
    QFETCH(QList<CfAccount>, offered);
    QFETCH(std::optional<Workspace>, ws);
    QFETCH(std::optional<QString>, currentId);
    QFETCH(std::optional<QString>, selected);
    QFETCH(QString, blocked);
    QFETCH(QString, chosen);
    // Collects blocked ids in offered order, so two blocked accounts compare as "a,b".
    QStringList blockedIds;
    for (const CfAccount &a : offered) {
        if (widgets::setup::cfAccountBlocked(a, currentId, ws))
            blockedIds << a.id;
    }
    QCOMPARE(blockedIds.join(u','), blocked);
    const auto choice = widgets::setup::chooseAccount(offered, selected, currentId, ws);
    // value_or turns "no choice" into the empty string the table uses for none.
    QCOMPARE(choice.value_or(QString()), chosen);
}

void TestSetupWizard::migrationVersion_data()
{
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<bool>("supported");
    // A missing version and an empty one are both unsupported.
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << false;
    // 0.8.0 is the lowest supported row. 0.12.4 is supported while 0.7.9 is not, so parts are
    // compared as numbers: as text, "0.12.4" would sort before "0.8.0".
    QTest::newRow("0.7.9") << std::optional<QString>(u"0.7.9"_s) << false;
    QTest::newRow("0.8.0") << std::optional<QString>(u"0.8.0"_s) << true;
    QTest::newRow("0.12.4") << std::optional<QString>(u"0.12.4"_s) << true;
    // A two-part version above 0.8 is accepted too.
    QTest::newRow("1.0") << std::optional<QString>(u"1.0"_s) << true;
}

void TestSetupWizard::migrationVersion()
{
    QFETCH(std::optional<QString>, version);
    QFETCH(bool, supported);
    QCOMPARE(widgets::setup::workerSupportsMigration(version), supported);
}

void TestSetupWizard::webAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    // The shared address rows come first, then the three cases specific to the wizard below.
    testsupport::addWebAddressRows();
    // The scheme is matched without regard to case, and a loopback host with a port counts as web.
    QTest::newRow("HTTP upper on loopback") << u"HTTP://127.0.0.1:8787/a"_s << true;
    // An http scheme with an empty host is rejected even though a path follows.
    QTest::newRow("http without host, with path") << u"http:///path"_s << false;
    // A path with no scheme, such as the server's help page path, is not a web address.
    QTest::newRow("relative help page") << u"/cf_help.php"_s << false;
}

void TestSetupWizard::webAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(widgets::setup::isWebAddress(address), web);
}

// ---- steps on a canned account server

SetupWizard *TestSetupWizard::cannedWizard(const QJsonObject &workspaceReply, bool upgrade)
{
    // Every canned workspace reply gets ok: true added, so callers pass only the fields that pick
    // the wizard's state.
    QJsonObject reply = workspaceReply;
    reply.insert(u"ok"_s, true);
    // The account document and the workspace reply must be served before the session starts and
    // the controller loads.
    m_harness->serve(u"me"_s, ok(screentest::accountDoc()));
    m_harness->serve(u"workspace"_s, ok(reply));
    m_harness->make(true);
    // A failed start only warns, so the test's own assertions report what went wrong afterwards.
    if (!m_harness->start())
        qWarning("the session did not start");
    m_controller = std::make_unique<core::WorkspaceController>(m_harness->auth.get());
    bool loaded = false;
    // load reports through the callback. qWaitFor spins the event loop until it runs or kWaitMs
    // passes.
    m_controller->load(nullptr, [&] { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs))
        qWarning("the workspace did not load");
    // The wizard is opened over this shown 1000x820 window. m_window keeps it so cleanup can
    // delete it, and the wizard with it.
    m_window = new QWidget;
    m_window->resize(1000, 820);
    m_window->show();
    // The name given here is what the shop-name field shows while the reply has no record.
    return screens::openSetupWizard(m_window, m_controller.get(), u"開店前的名字"_s, upgrade);
}

void TestSetupWizard::shopNameStep()
{
    // The save reply returns a draft record. Once the controller holds it the wizard moves to step
    // 1.
    m_harness->serve(u"workspace_save"_s,
                     ok({{u"ok"_s, true},
                         {u"workspace"_s, QJsonObject{{u"id"_s, u"7"_s}, {u"shop_name"_s, u"小森咖啡"_s},
                                                      {u"status"_s, u"draft"_s}}}}));
    // A null workspace means no record, so the wizard starts on step 0.
    SetupWizard *wizard = cannedWizard({{u"workspace"_s, QJsonValue::Null}, {u"role"_s, u"owner"_s}}, false);
    QCOMPARE(wizard->step(), 0);
    QCOMPARE(wizard->title(), u"雲端客服設定"_s);
    auto *field = wizard->findChild<kit::TextField *>(u"shopNameField"_s);
    QVERIFY(field);
    QCOMPARE(field->text(), u"開店前的名字"_s);  // the opener's name while there is no record
    shoot(wizard, u"setup-0-shop"_s);

    // Three spaces are rejected before any request: an error shows, no save is sent and the field
    // keeps the spaces.
    field->editor()->clear();
    QTest::keyClicks(field->editor(), u"   "_s);
    named(wizard, u"shopNext"_s)->click();
    QCOMPARE(texts(wizard, u"shopError"_s), QStringList{u"請輸入店家名稱"_s});
    QCOMPARE(m_harness->sent(u"workspace_save"_s).size(), 0);
    QCOMPARE(field->text(), u"   "_s);  // nothing typed is lost

    // Letters beyond 60 are not taken; the counter counts letters.
    field->editor()->clear();
    // Inserting 70 characters in one go is cut to 60, and the counter shows "60/60".
    field->editor()->insert(QString(70, u'店'));  // as typed or pasted
    QCOMPARE(field->text().size(), 60);
    QCOMPARE(texts(wizard, u"shopCounter"_s), QStringList{u"60/60"_s});

    field->editor()->clear();
    // Return submits like the Next button. The save carries the trimmed name: "  小森咖啡  " is sent
    // as "小森咖啡".
    field->editor()->insert(u"  小森咖啡  "_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // The step changes only after the save reply arrives, hence the retrying compare.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->step(), 1, kWaitMs);
    const auto saves = m_harness->sent(u"workspace_save"_s);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(saves.first().body).object().value(u"shop_name"_s).toString(), u"小森咖啡"_s);
    QVERIFY(named(wizard, u"cfConnect"_s));
}

void TestSetupWizard::cloudflareStepWaitsAndCancels()
{
    // Each cf_start call bumps the counter, so the first grant is "a1" with an address ending in 1
    // and the second is "a2" ending in 2.
    int starts = 0;
    // The handler replaces the harness's fixed replies for cf_start and cf_status. Every other
    // route falls back to the served replies, or a 404 with ok false.
    m_harness->server->setHandler([&](const testsupport::CannedHttpServer::Request &request) {
        const QString route = request.route();
        if (route == u"cf_start"_s) {
            ++starts;
            return ok({{u"ok"_s, true},
                       {u"auth_id"_s, QString(u"a"_s + QString::number(starts))},
                       {u"authorize_url"_s, QString(u"https://dash.cloudflare.com/oauth/"_s + QString::number(starts))}});
        }
        // The status is always pending, so the grant never completes and the wizard stays in its
        // waiting view.
        if (route == u"cf_status"_s)
            return ok({{u"ok"_s, true}, {u"status"_s, u"pending"_s}});
        return m_harness->replies.value(route, screentest::Response::json(404, R"({"ok":false})"));
    });
    // A record with no status and cf_ready true opens on step 1 without the not-ready callout.
    SetupWizard *wizard =
        cannedWizard({{u"workspace"_s, QJsonObject{{u"id"_s, u"7"_s}, {u"shop_name"_s, u"小森咖啡"_s}}},
                      {u"role"_s, u"owner"_s}, {u"cf_ready"_s, true}},
                     false);
    QCOMPARE(wizard->step(), 1);
    QVERIFY(!named<kit::Callout>(wizard, u"cfNotReady"_s));
    shoot(wizard, u"setup-1-cloudflare"_s);
    // Connect requests a grant, shows the waiting view and hands the grant's address to the
    // harness's opener.
    named(wizard, u"cfConnect"_s)->click();
    QTRY_VERIFY(named<QWidget>(wizard, u"cfWaiting"_s));
    QTRY_COMPARE(m_harness->opened, QStringList{u"https://dash.cloudflare.com/oauth/1"_s});
    shoot(wizard, u"setup-1-waiting"_s);
    // The wizard stays responsive while the controller polls.
    for (int i = 0; i < 3; ++i) {
        // Advancing the harness clock three times lets the polling timer fire while events are
        // processed in between. The state must still read "waiting".
        m_harness->clock.advance(2);
        QTest::qWait(20);
    }
    QCOMPARE(m_controller->cfState(), u"waiting"_s);

    // Reopening starts a new grant rather than reopening the old address.
    named(wizard, u"cfReopen"_s)->click();
    // Reopening calls cf_start again, so the second address and the id "a2" replace the first.
    QTRY_COMPARE(m_harness->opened.size(), 2);
    QCOMPARE(m_harness->opened.last(), u"https://dash.cloudflare.com/oauth/2"_s);
    QCOMPARE(m_controller->cfAuthId(), std::optional<QString>(u"a2"_s));
    // One pending timer after the second grant: the earlier poll was replaced, not added to.
    QCOMPARE(m_harness->clock.pendingTimers(), 1);

    // Cancel returns to the connect button with no error text and leaves no timer running.
    named(wizard, u"cfCancel"_s)->click();
    QTRY_VERIFY(named(wizard, u"cfConnect"_s));
    QVERIFY(texts(wizard, u"cfError"_s).isEmpty());
    QCOMPARE(m_harness->clock.pendingTimers(), 0);

    // An expired grant shows its text and offers the button again.
    m_controller->cancelCf(u"授權逾時，請重新連接"_s);
    QTRY_COMPARE(texts(wizard, u"cfError"_s), QStringList{u"授權逾時，請重新連接"_s});
    QVERIFY(named(wizard, u"cfConnect"_s)->isEnabled());
    shoot(wizard, u"setup-1-failed"_s);

    // The sign-up link goes to the browser too.
    named(wizard, u"cfSignup"_s)->click();
    QTRY_COMPARE(m_harness->opened.last(), QString::fromLatin1(SetupWizard::kSignupUrl));
}

void TestSetupWizard::failedRunHelpAddress_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("offered");
    // Only the https address is offered as a help button. The javascript and file addresses must
    // not reach the browser.
    QTest::newRow("https") << u"https://dash.cloudflare.com/?to=/:account/workers"_s << true;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
}

void TestSetupWizard::failedRunHelpAddress()
{
    QFETCH(QString, help);
    QFETCH(bool, offered);
    // A failed run with three steps. The failed Worker step carries the address under test as
    // help_url.
    const QJsonObject failedRun{
        {u"id"_s, u"run_9"_s},
        {u"status"_s, u"failed"_s},
        {u"error"_s, u"部署沒有完成"_s},
        {u"trace_id"_s, u"tr_42"_s},
        {u"steps"_s, QJsonArray{QJsonObject{{u"key"_s, u"d1"_s}, {u"label"_s, u"建立 D1 資料庫"_s}, {u"status"_s, u"done"_s}},
                               QJsonObject{{u"key"_s, u"worker"_s}, {u"label"_s, u"上傳客服 Worker"_s},
                                           {u"status"_s, u"failed"_s}, {u"detail"_s, u"子網域未啟用"_s},
                                           {u"help_url"_s, help}},
                               QJsonObject{{u"key"_s, u"verify"_s}, {u"label"_s, u"確認 Worker 已上線"_s},
                                           {u"status"_s, u"pending"_s}}}},
    };
    // A draft whose last run failed opens on step 2 with the run's error, its trace id and an
    // enabled resume button.
    SetupWizard *wizard = cannedWizard({{u"workspace"_s, QJsonObject{{u"id"_s, u"7"_s}, {u"shop_name"_s, u"小森咖啡"_s},
                                                                      {u"status"_s, u"draft"_s},
                                                                      {u"last_run"_s, failedRun}}},
                                        {u"role"_s, u"owner"_s}, {u"cf_ready"_s, true}},
                                       false);
    QCOMPARE(wizard->step(), 2);
    QCOMPARE(texts(wizard, u"runError"_s), QStringList{u"部署沒有完成"_s});
    QCOMPARE(texts(wizard, u"runTrace"_s), QStringList{u"追蹤碼：tr_42"_s});
    QVERIFY(named(wizard, u"deployResume"_s)->isEnabled());
    // Exactly one of help and reconnect is shown: help when the address is a web address,
    // reconnect otherwise.
    QCOMPARE(named(wizard, u"deployHelp"_s) != nullptr, offered);
    QCOMPARE(named(wizard, u"deployReconnect"_s) != nullptr, !offered);
    if (offered) {
        shoot(wizard, u"setup-2-failed"_s);
        named(wizard, u"deployHelp"_s)->click();
        // The help address is opened exactly as given, with nothing else opened first.
        QTRY_COMPARE(m_harness->opened, QStringList{help});
        return;
    }
    // Reconnecting opens the new grant's address; the step's own address
    // never reaches the browser.
    const QString grant = u"https://dash.cloudflare.com/oauth/9"_s;
    // Reconnect requests a new grant, so cf_start must be served before the click.
    m_harness->serve(u"cf_start"_s, ok({{u"ok"_s, true}, {u"auth_id"_s, u"a9"_s}, {u"authorize_url"_s, grant}}));
    named(wizard, u"deployReconnect"_s)->click();
    QTRY_VERIFY(!m_harness->opened.isEmpty());
    // flushMessenger lets any further queued open requests land, so the check below sees every
    // address that was sent.
    QVERIFY(m_harness->flushMessenger());
    // Only the grant's address was opened; the step's help address was not.
    QCOMPARE(m_harness->opened, QStringList{grant});
}

void TestSetupWizard::otherRolesSeeStateOnly()
{
    // A running run with two steps, for a manager on a server whose Cloudflare side is not ready.
    const QJsonObject running{
        {u"id"_s, u"run_5"_s},
        {u"status"_s, u"running"_s},
        {u"steps"_s, QJsonArray{QJsonObject{{u"key"_s, u"d1"_s}, {u"label"_s, u"建立 D1 資料庫"_s}, {u"status"_s, u"done"_s}},
                               QJsonObject{{u"key"_s, u"worker"_s}, {u"label"_s, u"上傳客服 Worker"_s},
                                           {u"status"_s, u"running"_s}}}},
    };
    SetupWizard *wizard = cannedWizard({{u"workspace"_s, QJsonObject{{u"id"_s, u"7"_s}, {u"shop_name"_s, u"小森咖啡"_s},
                                                                      {u"status"_s, u"draft"_s},
                                                                      {u"last_run"_s, running}}},
                                        {u"role"_s, u"manager"_s}, {u"cf_ready"_s, false}},
                                       false);
    // The held running run puts the wizard on step 2 even for a manager.
    QCOMPARE(wizard->step(), 2);
    QVERIFY(named<kit::Callout>(wizard, u"ownerOnlyNote"_s));
    QVERIFY(named<kit::Callout>(wizard, u"cfNotReady"_s));
    // The busy deploy button is shown but disabled for this role.
    QVERIFY(!named(wizard, u"deployBusy"_s)->isEnabled());
    // One stepRow per step in the run, so two here.
    QCOMPARE(wizard->findChildren<QWidget *>(u"stepRow"_s).size(), 2);
    shoot(wizard, u"setup-member"_s);
    // Nobody but the owner drives a run from here.
    QTest::qWait(50);
    QCOMPARE(m_harness->sent(u"deploy_step"_s).size(), 0);
    QVERIFY(!m_controller->deploying());
}

void TestSetupWizard::closingRemovesThePage()
{
    SetupWizard *opened =
        cannedWizard({{u"workspace"_s, QJsonObject{{u"id"_s, u"7"_s}, {u"shop_name"_s, u"小森咖啡"_s}}},
                      {u"role"_s, u"owner"_s}},
                     false);
    // The QPointer turns null once the wizard deletes itself, which is how closing is detected.
    QPointer<SetupWizard> wizard(opened);
    // The page fills the whole window.
    QCOMPARE(wizard->geometry(), m_window->rect());
    // The window's own content is off while the page covers it.
    auto *under = new QPushButton(u"下面"_s, m_window);
    under->show();
    QVERIFY(under->isEnabled());
    // Escape removes the page.
    QTest::keyClick(wizard, Qt::Key_Escape);
    QTRY_VERIFY(wizard.isNull());
    wizard = screens::openSetupWizard(m_window, m_controller.get(), QString(), false);
    QVERIFY(!under->isEnabled());
    // After a resize the page still matches the window's new rect.
    m_window->resize(700, 600);
    QCOMPARE(wizard->geometry(), m_window->rect());
    QTest::keyClick(wizard, Qt::Key_Escape);
    QTRY_VERIFY(wizard.isNull());
    // Closing the page enables the window's content again.
    QVERIFY(under->isEnabled());

    // The close button, and a controller that goes away, remove it too.
    wizard = screens::openSetupWizard(m_window, m_controller.get(), QString(), true);
    // Opened with upgrade true, the title is the update title rather than the setup one.
    QCOMPARE(wizard->title(), u"更新雲端客服"_s);
    named(wizard, u"setupClose"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    wizard = screens::openSetupWizard(m_window, m_controller.get(), QString(), false);
    // Destroying the controller removes the page. m_controller is then null, so the reset in
    // cleanup does nothing.
    m_controller.reset();
    QTRY_VERIFY(wizard.isNull());
}

// ---- against the stand-in

std::unique_ptr<screens::HomeShell> TestSetupWizard::openShell(const QString &shop)
{
    // The old session is dropped before a new one is made, so two sessions never exist at once.
    m_session.reset();
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
    // A failed sign-in or shop selection aborts with qFatal, since nothing after it could run.
    const QString error = m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword());
    if (!error.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(error));
    if (m_session->select(shop) != QString())
        qFatal("no shop %s", qPrintable(shop));
    // The browser: addresses are recorded; the grant is approved over HTTP.
    m_browser = std::make_unique<ravosk::Messenger>();
    // The handler records the url argument and replies success true, so the caller sees the
    // address as opened while nothing is launched.
    m_browser->setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                                [this](const QString &, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                    m_opened.append(args.toObject().value(u"url"_s).toString());
                                    reply(ravosk::MethodResult::success(true));
                                });
    // Registered for the whole test; cleanup clears it before m_browser is destroyed.
    kit::setUrlMessenger(m_browser.get());
    // The shell is built on the session's auth and returned to the caller, who owns it.
    auto shell = std::make_unique<screens::HomeShell>(&m_session->auth());
    shell->resize(1180, 880);
    shell->show();
    return shell;
}

void TestSetupWizard::shoot(QWidget *widget, const QString &name)
{
    // Screenshots are taken only when RAVOSK_SHOTS_DIR is set. Otherwise this returns at once and
    // tests run without delay.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(250);  // past the card's height animation
    // Each shot is saved twice, as name-light.png and name-dark.png, by switching the theme and
    // processing events before grabbing.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        QApplication::processEvents();
        // A failed save makes QVERIFY return from this helper and records a failure for the
        // calling test.
        QVERIFY(widget->grab().save(dir + u"/"_s + name + (dark ? u"-dark.png"_s : u"-light.png"_s)));
    }
    // Light is restored so later tests and shots start from the same theme as initTestCase set.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestSetupWizard::draftShopToRunningWorker()
{
    // Shop "2" starts as a draft on the server.
    auto home = openShell(u"2"_s);
    screens::WorkspaceShell *shell = home->shell();
    core::WorkspaceController *ws = shell->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    QCOMPARE(ws->workspace()->status, u"draft"_s);

    // Cloud guard → setup panel → wizard.
    shell->go(u"staff.list"_s);
    // staff.list is a cloud page, so for a draft it shows the guard in its owner setup view. The
    // guard's action opens the wizard inside home.
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(guard);
    QCOMPARE(guard->view(), View::ownerSetup);
    guard->findChild<QAbstractButton *>(u"cloudGuardAction"_s)->click();
    QPointer<SetupWizard> wizard = home->findChild<SetupWizard *>();
    QVERIFY(wizard);
    // A draft with an idle grant opens on step 1.
    QCOMPARE(wizard->step(), 1);
    // Two owned shops: the title names this one.
    QVERIFY(named<QWidget>(wizard, u"setupTitleShop"_s));

    named(wizard, u"cfConnect"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kWaitMs);
    // The address is the server's authorize page carrying the grant's auth parameter.
    QVERIFY(m_opened.first().startsWith(m_standin->baseUrl() + u"/cf_authorize.php?auth="_s));
    // Appending do=approve_fail to that page approves the grant over HTTP, expecting status 200.
    QCOMPARE(browserGet(m_opened.first() + u"&do=approve_fail"_s), 200);
    // runUntil advances m_clock until the condition holds, so the wizard's polling sees the
    // approval and moves to step 2.
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 2; }));

    // The shop's own account holds two shops and has room; the shared one is full.
    auto choices = wizard->findChildren<widgets::setup::AccountChoice *>();
    // Three accounts are offered. The first is the shop's own and is preselected; the third is
    // full, blocked and disabled.
    QCOMPARE(choices.size(), 3);
    QCOMPARE(choices.at(0)->accessibleName(), u"林美玲的 Cloudflare 帳號"_s);
    QCOMPARE(choices.at(0)->subtitle(), u"已有 2 個官方帳號（上限 5）"_s);
    QVERIFY(choices.at(0)->isChecked());
    QVERIFY(choices.at(2)->blocked());
    QVERIFY(!choices.at(2)->isEnabled());
    QCOMPARE(choices.at(2)->subtitle(), u"已滿 5 個，請改用其他 Cloudflare 帳號"_s);
    shoot(wizard, u"setup-2-accounts"_s);
    // Picking the second account must become the wizard's selection, matching the controller's
    // account at index 1.
    choices.at(1)->click();
    QTRY_COMPARE(wizard->selectedAccountId(), std::optional<QString>(ws->cfAccounts().at(1).id));
    // The name is kept for the account line and the summary after the run.
    const QString chosenName = ws->cfAccounts().at(1).name;

    named(wizard, u"deployStart"_s)->click();
    // Steps arrive one by one; the run fails once at the Worker upload.
    bool shotRunning = false;
    QVERIFY(runUntil(m_clock, [&] {
        if (!shotRunning && ws->run() && ws->run()->doneCount() >= 3 && wizard->step() == 2) {
            shotRunning = true;
            shoot(wizard, u"setup-2-running"_s);
        }
        // Stops when the run has failed and the controller is no longer deploying.
        return ws->run() && ws->run()->failed() && !ws->deploying();
    }));
    QCOMPARE(wizard->step(), 2);
    QVERIFY(named(wizard, u"deployHelp"_s));
    QVERIFY(!texts(wizard, u"runTrace"_s).isEmpty());
    // The account line names the account picked above, not the preselected one.
    QCOMPARE(texts(wizard, u"accountLineText"_s), QStringList{u"部署到 Cloudflare 帳號："_s + chosenName});
    named(wizard, u"deployHelp"_s)->click();
    QTRY_COMPARE(m_opened.size(), 2);
    // The help address the server gave for the failed step is opened, after the grant's address.
    QVERIFY(m_opened.last().startsWith(m_standin->baseUrl() + u"/cf_help.php"_s));

    // Resuming continues the same run until the wizard reaches completion.
    named(wizard, u"deployResume"_s)->click();
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 3; }));
    QCOMPARE(texts(wizard, u"doneTitle"_s), QStringList{u"雲端客服已部署完成"_s});
    // Four summary values in order: account name, service address, webhook address and the latest
    // Worker version.
    QStringList values = texts(wizard, u"summaryValue"_s);
    QCOMPARE(values.size(), 4);
    QCOMPARE(values.at(0), chosenName);
    QCOMPARE(values.at(1), m_standin->baseUrl() + u"/w/2"_s);
    QCOMPARE(values.at(2), m_standin->baseUrl() + u"/w/2/webhook"_s);
    QCOMPARE(values.at(3), ws->workspace()->latestWorkerVersion);
    // Two of the four values have copy buttons.
    QCOMPARE(wizard->findChildren<QAbstractButton *>(u"copyButton"_s).size(), 2);
    // The one status check: a Worker deployed for the first time has no LINE
    // channel yet, so the next step is the LINE connection.
    QTRY_VERIFY_WITH_TIMEOUT(wizard->cloudCheckDone(), kWaitMs);
    QTRY_VERIFY(named<kit::Callout>(wizard, u"lineNext"_s));
    QVERIFY(!named<kit::Callout>(wizard, u"lineConnected"_s));
    QVERIFY(named(wizard, u"doneLine"_s));
    shoot(wizard, u"setup-3-done"_s);
    // The first copy button copies the service address and shows a floating notice.
    wizard->findChildren<QAbstractButton *>(u"copyButton"_s).first()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), m_standin->baseUrl() + u"/w/2"_s);
    QCOMPARE(kit::floatingNoticeText(wizard), u"已複製服務網址"_s);

    // Leaving the wizard removes it. The guard then switches to the page view, and no timer is
    // left pending on m_clock.
    named(wizard, u"doneBack"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    // The shell shows the shop: the cloud pages open.
    QVERIFY(ws->workspace()->deployed());
    QTRY_COMPARE_WITH_TIMEOUT(guard->view(), View::page, kWaitMs);
    QCOMPARE(m_clock.pendingTimers(), 0);
}

void TestSetupWizard::deployedShopUpdates()
{
    // Shop "1" is deployed from the start, so loading waits for its cloud state too.
    auto home = openShell(u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    core::WorkspaceController *ws = shell->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded() && ws->cloud(), kWaitMs);
    QCOMPARE(ws->workspace()->workerVersion, std::optional<QString>(u"0.12.4"_s));  // --demo-outdated
    shell->go(u"staff.list"_s);
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    // An outdated Worker puts the guard in its owner update view, and its action opens the wizard
    // in upgrade mode on step 1.
    QTRY_COMPARE(guard->view(), View::ownerUpdate);
    guard->findChild<QAbstractButton *>(u"cloudGuardAction"_s)->click();
    QPointer<SetupWizard> wizard = home->findChild<SetupWizard *>();
    QVERIFY(wizard);
    QVERIFY(wizard->upgrade());
    QCOMPARE(wizard->step(), 1);
    // Upgrade mode shows which Cloudflare account the shop uses now.
    QVERIFY(named<kit::Callout>(wizard, u"cfCurrentAccount"_s));
    shoot(wizard, u"upgrade-1-cloudflare"_s);

    named(wizard, u"cfConnect"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kWaitMs);
    // do=approve approves the grant, expecting status 200, and runUntil then waits for step 2.
    QCOMPARE(browserGet(m_opened.first() + u"&do=approve"_s), 200);
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 2; }));
    auto choices = wizard->findChildren<widgets::setup::AccountChoice *>();
    // At least three accounts are offered.
    QVERIFY(choices.size() >= 3);
    // The shop's own account is chosen by id and marked.
    QCOMPARE(wizard->selectedAccountId(), ws->cfAccountId());
    // The first choice's subtitle marks it as currently in use, and the start button reads as an
    // update.
    QVERIFY(choices.at(0)->subtitle().startsWith(u"目前使用中 · "_s));
    QCOMPARE(named(wizard, u"deployStart"_s)->text(), u"開始更新"_s);

    // Another account is a move: drawn, with its button, but nothing starts.
    choices.at(1)->click();
    QTRY_VERIFY(named(wizard, u"moveStart"_s));
    QVERIFY(named(wizard, u"moveStart"_s)->isEnabled());  // 0.12.4 can move
    QCOMPARE(named<kit::Text>(wizard, u"stepTitle"_s)->text(), u"換 Cloudflare 帳號"_s);
    shoot(wizard, u"upgrade-2-move"_s);
    // Clicking moveStart only draws the move. Nothing is deploying afterwards.
    named(wizard, u"moveStart"_s)->click();
    QTest::qWait(50);
    QVERIFY(!ws->deploying());
    // Back to the own account: an update again.
    wizard->findChildren<widgets::setup::AccountChoice *>().at(0)->click();
    // Selecting the own account again brings back the update button and title.
    QTRY_VERIFY(named(wizard, u"deployStart"_s));
    QCOMPARE(named<kit::Text>(wizard, u"stepTitle"_s)->text(), u"更新雲端客服"_s);

    named(wizard, u"deployStart"_s)->click();
    // The update runs to completion, and the shop's Worker version then equals the latest version.
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 3; }));
    QCOMPARE(texts(wizard, u"doneTitle"_s), QStringList{u"雲端客服已更新"_s});
    QCOMPARE(ws->workspace()->workerVersion, std::optional<QString>(ws->workspace()->latestWorkerVersion));
    QTRY_VERIFY_WITH_TIMEOUT(wizard->cloudCheckDone(), kWaitMs);
    // An update keeps the shop's LINE connection.
    QTRY_VERIFY(named<kit::Callout>(wizard, u"lineConnected"_s));
    QVERIFY(!named(wizard, u"doneLine"_s));
    shoot(wizard, u"upgrade-3-done"_s);
    named(wizard, u"doneBack"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(guard->view(), View::page, kWaitMs);
}

// A deployed shop whose Worker reports LINE not connected: the completion
// step says what comes next and leads to the LINE connection page.
void TestSetupWizard::completionLeadsToLine()
{
    // Shop 1 is deployed from the start; shop 2 only after another test.
    const auto restore = qScopeGuard(
        [this] { m_standin->removeKv(u"status"_s); });
    // The server's status key is set to report line_configured false for the Worker.
    QVERIFY(m_standin->setKv(u"status"_s, R"({"line_configured": false})"));
    auto home = openShell(u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    QVERIFY(shell->controller()->workspace()->deployed());
    // The wizard is opened directly over the shell, not through the guard.
    QPointer<SetupWizard> wizard = screens::openSetupWizard(shell, shell->controller(), QString(), false);
    QCOMPARE(wizard->step(), 3);  // deployed and idle: straight to the completion
    QTRY_VERIFY_WITH_TIMEOUT(wizard->cloudCheckDone(), kWaitMs);
    QTRY_VERIFY(named<kit::Callout>(wizard, u"lineNext"_s));
    QVERIFY(!named<kit::Callout>(wizard, u"lineConnected"_s));
    auto *back = qobject_cast<kit::Button *>(named(wizard, u"doneBack"_s));
    // With a LINE step to follow, the back button is the outlined one.
    QCOMPARE(back->variant(), kit::Button::Variant::outlined);
    shoot(wizard, u"setup-3-line-next"_s);
    // The LINE button closes the wizard and navigates the shell to line.connect.
    named(wizard, u"doneLine"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    QCOMPARE(shell->currentId(), u"line.connect"_s);
}

// Runs every private slot as a test, calling init and cleanup around each one.
QTEST_MAIN(TestSetupWizard)
#include "tst_setup_wizard.moc"
