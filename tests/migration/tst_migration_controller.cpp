// The move to another Cloudflare account against the stand-in: one scripted
// move from start to end, every step failing once and retried, a cancel at
// each stop with what it sends, a restart at each stage, a shop switch in the
// middle, and the Downloads folder that cannot be written. The deployment's
// waits run on a test clock.
#include "canned_http_server.h"
#include "core/clock.h"
#include "core/migration_controller.h"
#include "core/paths.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using testsupport::browserGet;
using testsupport::runUntil;

namespace {

// Timeout in milliseconds (20 s) for loading a workspace, getting a Cloudflare start address and
// waiting on a cancel's answer; runUntil calls that take no limit use their own.
constexpr int kWaitMs = 20000;

// Turns a step status into the lowercase word that stepsOf and the step-order checks compare
// against; a value outside the four enumerators falls through to an empty string.
QString statusName(MigStatus s)
{
    switch (s) {
    case MigStatus::pending:
        return u"pending"_s;
    case MigStatus::running:
        return u"running"_s;
    case MigStatus::done:
        return u"done"_s;
    case MigStatus::failed:
        return u"failed"_s;
    }
    return {};
}

// "backup:done deploy:failed …" for one comparison.
QString stepsOf(const MigrationController &move)
{
    // Walks moveSteps in the controller's own order, so the string also checks the order: five
    // untouched steps read "backup:pending deploy:pending data:pending secrets:pending
    // retire:pending".
    QStringList parts;
    for (const MigStep &s : move.moveSteps())
        parts << s.key + u':' + statusName(s.status);
    return parts.join(u' ');
}

} // namespace

// Qt Test runs the private slots in declaration order, calling init before and cleanup after each
// one and feeding each _data slot's rows to its test. One standin process serves the whole run;
// cleanup puts its shop 1 and shop 5 rows back, so no test depends on another. Session and
// workspace controller are rebuilt by openShop and dropped by restart and cleanup.
class TestMigrationController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once: starts the standin, records shop 1's seed values and points the Downloads folder
    // at a temporary directory.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptedMove();
    void stepFailsThenRetried_data();
    void stepFailsThenRetried();
    void cancelAtStops_data();
    void cancelAtStops();
    void resumeAfterRestart_data();
    void resumeAfterRestart();
    void retriedDeployAfterSucceededRun();
    void shopSwitchMidMove();
    void downloadsFolder_data();
    void downloadsFolder();
    void largeBackup();
    // against a canned account server
    void targetMatchedById();
    void emptyNewAddressIsNoDeployment();

private:
    // Signs in on first use and replaces any current workspace controller with one for the given
    // shop, default shop 1.
    WorkspaceController *openShop(const QString &shop = u"1"_s);
    // Performs the account grant through the browser callback with the given action, then waits
    // until the controller reports "authorized".
    bool grant(WorkspaceController *ws, const QString &action = u"approve"_s);
    models::CfAccount studio(const WorkspaceController *ws) const;
    MigrationController *startMove();
    bool runMove(MigrationController *move);
    void restart();
    void setFaults(const QJsonObject &faults);
    QJsonObject faultsLeft() const;
    QString sql(const QString &query) const;

    // Started in initTestCase and stopped in cleanupTestCase; its database is shared by every test
    // and restored by cleanup.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Handed to each Session and to runUntil, so waits and timers advance on this clock rather
    // than on wall time; init resets it for every test.
    TestClock m_clock;
    // Declared before m_ws, so it is destroyed after it; the workspace controller holds a pointer
    // to this session's auth.
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<WorkspaceController> m_ws;
    // Holds user-dirs.dirs, which names m_downloads as the Downloads folder once XDG_CONFIG_HOME
    // points here.
    QTemporaryDir m_config;
    QTemporaryDir m_downloads;
    // The environment value before initTestCase, put back by cleanupTestCase.
    QByteArray m_oldConfigHome;
    // Seed values of shop 1, read before any test changes them; cleanup writes them back and tests
    // compare the "from" side of a move against them.
    QString m_ownAccountId;
    QString m_ownAccountName;
    QString m_oldUrl;
};

void TestMigrationController::initTestCase()
{
    // The standin binary's path comes from the RAVOSK_STANDIN_BIN macro.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an error text; an empty one means the process is up.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_ownAccountId = sql(u"SELECT cf_account_id FROM workspaces WHERE id = 1"_s);
    m_ownAccountName = sql(u"SELECT cf_account_name FROM workspaces WHERE id = 1"_s);
    m_oldUrl = m_standin->baseUrl() + u"/w/1"_s;
    // The Downloads folder is a temporary one.
    QVERIFY(m_config.isValid() && m_downloads.isValid());
    // XDG user-dirs format: one line XDG_DOWNLOAD_DIR="path".
    QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(m_downloads.path()) + "\"\n");
    dirs.close();
    // Saved first so cleanupTestCase can restore it after the variable is redirected to the
    // temporary config folder.
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Confirms downloadsDir resolves through the file just written before any test relies on it.
    QCOMPARE(downloadsDir(), m_downloads.path());
}

void TestMigrationController::cleanupTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    m_standin.reset();
}

void TestMigrationController::init()
{
    // Every test starts its clock at the same minute, so backup stamps and timers have one fixed
    // starting point.
    m_clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
}

// Shop 1 back where the seed left it, and an empty Downloads folder.
void TestMigrationController::cleanup()
{
    // Controller before session, because the controller points into the session's auth.
    m_ws.reset();
    m_session.reset();
    // A move raises worker_gen to 2 and changes the account, retired state and version; this
    // writes shop 1's seed values back.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET cf_account_id = '%1', cf_account_name = '%2', worker_gen = 1, "
                           "retired_json = NULL, worker_version = '0.13.1' WHERE id = 1"_s.arg(m_ownAccountId,
                                                                                             m_ownAccountName)));
    // Drops every per-shop kv row a move, a fault script or a cancel can leave for shops 1 and 5,
    // so the next test starts with no switching state and no pending faults.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id IN (1, 5) AND name IN ('switching', 'last_run', "
                           "'run_state', 'migrate_faults', 'migrate_key', 'line')"_s));
    QDir downloads(m_downloads.path());
    // Owner read, write and execute are put back on the folder before its files are listed and
    // removed.
    QFile::setPermissions(m_downloads.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &name : downloads.entryList(QDir::Files))
        downloads.remove(name);
}

QString TestMigrationController::sql(const QString &query) const
{
    // A missing row or failed query reads as an empty string, so callers test isEmpty for "no
    // row".
    return m_standin->sqlText(query).value_or(QString());
}

WorkspaceController *TestMigrationController::openShop(const QString &shop)
{
    // The session is made once and reused for later shop switches until cleanup or restart drops
    // it.
    if (!m_session) {
        m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
        const QString error = m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword());
        // A failed sign-in only warns; the loads and grants that follow fail their own checks.
        if (!error.isEmpty())
            qWarning("sign-in failed: %s", qPrintable(error));
    }
    // The shop is selected before the controller is built, so load fetches that shop.
    m_session->select(shop);
    // Replacing m_ws destroys the previous shop's controller; the returned pointer stays valid
    // only until the next openShop, restart or cleanup.
    m_ws = std::make_unique<WorkspaceController>(&m_session->auth());
    bool done = false;
    m_ws->load(nullptr, [&] { done = true; });
    // On timeout this only warns and still returns the controller.
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
        qWarning("the workspace did not load");
    return m_ws.get();
}

bool TestMigrationController::grant(WorkspaceController *ws, const QString &action)
{
    std::optional<QString> address;
    bool started = false;
    // The callback yields the authorize address, or nullopt when none was issued, which makes
    // grant return false.
    ws->startCf(nullptr, [&](const std::optional<QString> &a) {
        address = a;
        started = true;
    });
    if (!QTest::qWaitFor([&] { return started; }, kWaitMs) || !address)
        return false;
    // Plays the user's browser visit: "approve" grants, "approve_fail" is the action that leaves
    // the later deployment failing; any status other than 200 counts as failure.
    if (browserGet(*address + u"&do="_s + action) != 200)
        return false;
    // The controller polls on the test clock, so runUntil must move that clock until the state
    // becomes "authorized".
    return runUntil(m_clock, [&] { return ws->cfState() == "authorized"_L1; });
}

models::CfAccount TestMigrationController::studio(const WorkspaceController *ws) const
{
    // Returns the first account whose name contains 工作室; with no match a default-constructed
    // CfAccount comes back.
    for (const models::CfAccount &a : ws->cfAccounts()) {
        if (a.name.contains(u"工作室"_s))
            return a;
    }
    return {};
}

// Opens shop 1, grants access and starts a move to the matching account; nullptr when the grant
// fails, which callers catch with QVERIFY(move).
MigrationController *TestMigrationController::startMove()
{
    WorkspaceController *ws = openShop();
    if (!grant(ws))
        return nullptr;
    const models::CfAccount target = studio(ws);
    return MigrationController::start(ws, target.id, target.name);
}

bool TestMigrationController::runMove(MigrationController *move)
{
    // Returns whether the move stopped running within runUntil's limit, not whether it finished;
    // callers check isFinished or failedStep separately.
    move->run();
    return runUntil(m_clock, [&] { return !move->isRunning(); });
}

// The program closes and starts again: the moves and the session go with it.
void TestMigrationController::restart()
{
    // Same order as cleanup; resumeAfterRestart expects the move object to be gone afterwards.
    m_ws.reset();
    m_session.reset();
}

void TestMigrationController::setFaults(const QJsonObject &faults)
{
    // Stores a compact JSON object mapping a request kind to "refuse" or "timeout" under
    // migrate_faults; the tests expect a fault to be gone from the row after it has fired.
    QVERIFY(m_standin->setKv(u"migrate_faults"_s, QJsonDocument(faults).toJson(QJsonDocument::Compact)));
}

QJsonObject TestMigrationController::faultsLeft() const
{
    // With no row the empty string parses to an invalid document, whose object() is empty, so "no
    // faults left" and "no row" look the same.
    return QJsonDocument::fromJson(sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'migrate_faults'"_s)
                                       .toUtf8())
        .object();
}

void TestMigrationController::scriptedMove()
{
    // QPointer reads as null once the controller is deleted instead of dangling.
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    QCOMPARE(move->fromWorkerUrl(), m_oldUrl);
    QCOMPARE(move->fromAccountName(), m_ownAccountName);
    // The move is registered under shop id "1", which other screens use to find it.
    QCOMPARE(MigrationController::activeMove(u"1"_s), move.data());
    // Five steps in a fixed order, all pending until run is called.
    QCOMPARE(stepsOf(*move), u"backup:pending deploy:pending data:pending secrets:pending retire:pending"_s);

    // The file takes its time from the clock when the backup arrives; the
    // shop's own timers move this test clock while the stand-in answers, so
    // on a slow machine that can be a minute or more after the start.
    const QDateTime startedAt = m_clock.now();
    move->run();
    QVERIFY(runUntil(m_clock, [&] { return move->step(u"backup"_s).status != MigStatus::pending
                                               && move->step(u"backup"_s).status != MigStatus::running; }));
    // Upper bound for the stamp: the backup has already been saved by this point.
    const QDateTime backupAt = m_clock.now();
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
    QCOMPARE(stepsOf(*move), u"backup:done deploy:done data:done secrets:done retire:done"_s);
    QVERIFY(move->isFinished());
    QVERIFY(move->secretsMoved());
    QVERIFY(move->oldRetired());

    // The backup: the full document in the Downloads folder, named after the shop.
    const QString name = QFileInfo(move->backupPath().value_or(QString())).fileName();
    // The stamp is 13 characters because "yyyyMMdd-HHmm" is 8 + 1 + 4.
    const QString stamp = name.mid(u"Velmora-搬移前備份_晨光美學沙龍_"_s.size(), 13);
    QCOMPARE(name, u"Velmora-搬移前備份_晨光美學沙龍_"_s + stamp + u".json"_s);
    const QDateTime savedAt = QDateTime::fromString(stamp, u"yyyyMMdd-HHmm"_s);
    // The stamp has no seconds, so the lower bound drops startedAt's seconds: a start at 09:30:45
    // allows a stamp of 09:30.
    QVERIFY2(savedAt.isValid() && savedAt >= startedAt.addSecs(-startedAt.time().second())
                 && savedAt <= backupAt,
             qPrintable(stamp));
    const QString expectedName = name;
    QCOMPARE(move->step(u"backup"_s).detail, u"已存到「下載」資料夾："_s + expectedName);
    QCOMPARE(move->backupPath(), std::optional<QString>(joinPath(m_downloads.path(), expectedName)));
    QFile saved(*move->backupPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    const QJsonObject doc = QJsonDocument::fromJson(text).object();
    QCOMPARE(doc.value("format"_L1).toString(), u"ravosk-backup"_s);
    QVERIFY(doc.value("sections"_L1).toArray().contains(u"history"_s));
    // Written as the Worker sent it: its members in their order.
    QVERIFY(text.startsWith(R"({"format":"ravosk-backup","version":1,)"));

    // The new Worker, in the new account, with the data and the secrets.
    const models::Workspace record = *move->controller()->workspace();
    // The new Worker lives under a "/g2" path, matching worker_gen 2.
    QCOMPARE(record.workerUrl, std::optional<QString>(m_standin->baseUrl() + u"/w/1/g2"_s));
    QCOMPARE(record.cfAccountName, std::optional<QString>(move->toAccountName()));
    QVERIFY(!record.switching);
    QCOMPARE(move->step(u"deploy"_s).detail, u"已部署到「"_s + move->toAccountName() + u"」"_s);
    QCOMPARE(move->step(u"data"_s).detail, u"已搬移 7 個項目"_s);
    QCOMPARE(move->restoredCounts().size(), 7);
    // Sections and counts as the Worker listed them.
    QCOMPARE(move->restoredCounts().at(1).first, u"knowledge"_s);
    QCOMPARE(move->restoredCounts().at(1).second.first().first, u"kb_docs"_s);
    QCOMPARE(move->step(u"secrets"_s).detail,
             u"LINE 憑證已搬移，Webhook 已切到新網址並測試成功；OpenAI API key 已搬移"_s);
    QVERIFY(move->importResult()->openai());
    QVERIFY(!move->importResult()->gemini());
    QCOMPARE(move->step(u"retire"_s).detail, u"原本帳號「"_s + m_ownAccountName + u"」的雲端客服已停用"_s);
    // The old address is retired; LINE's webhook points at the new Worker.
    QVERIFY(!sql(u"SELECT retired_json FROM workspaces WHERE id = 1"_s).isEmpty());
    QVERIFY(sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'line'"_s)
                .contains(m_standin->baseUrl() + u"/w/1/g2/webhook"_s));

    // Finished is final: neither a second run nor a cancel does anything.
    move->run();
    // The second run above was ignored: nothing is running and no cancel is offered.
    QVERIFY(!move->isRunning());
    QVERIFY(!move->canCancel());
    bool answered = false;
    // Starts true so the check below proves the callback actually wrote false.
    bool cancelled = true;
    move->cancel(nullptr, [&](bool c) {
        answered = true;
        cancelled = c;
    });
    QTRY_VERIFY(answered);
    QVERIFY(!cancelled);
    // A finished move leaves no timers waiting on the test clock.
    QCOMPARE(m_clock.pendingTimers(), 0);
}

// Each row makes one request kind fail once, by "refuse" or "timeout", and names the step that
// should show the failure; begin, export and restore all belong to the data step, and switch_done
// to the retire step. The timeout rows whose names say the action took place check that a retry
// copes with a step whose effect already happened.
void TestMigrationController::stepFailsThenRetried_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("failedStep");

    QTest::newRow("backup refused") << u"backup"_s << u"refuse"_s << u"backup"_s;
    QTest::newRow("backup lost") << u"backup"_s << u"timeout"_s << u"backup"_s;
    QTest::newRow("deployment refused") << u"deploy_start"_s << u"refuse"_s << u"deploy"_s;
    QTest::newRow("key exchange refused") << u"begin"_s << u"refuse"_s << u"data"_s;
    QTest::newRow("export refused") << u"export"_s << u"refuse"_s << u"data"_s;
    QTest::newRow("restore lost after it took place") << u"restore"_s << u"timeout"_s << u"data"_s;
    QTest::newRow("import refused") << u"import"_s << u"refuse"_s << u"secrets"_s;
    QTest::newRow("import lost after it took place") << u"import"_s << u"timeout"_s << u"secrets"_s;
    QTest::newRow("retire refused") << u"retire"_s << u"refuse"_s << u"retire"_s;
    QTest::newRow("retire lost after it took place") << u"retire"_s << u"timeout"_s << u"retire"_s;
    QTest::newRow("switch end refused") << u"switch_done"_s << u"refuse"_s << u"retire"_s;
    QTest::newRow("switch end lost after it took place") << u"switch_done"_s << u"timeout"_s << u"retire"_s;
}

void TestMigrationController::stepFailsThenRetried()
{
    QFETCH(QString, kind);
    QFETCH(QString, mode);
    QFETCH(QString, failedStep);
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    // Faults are set after the grant, so only the move's own requests meet them.
    setFaults({{kind, mode}});
    QVERIFY(runMove(move));
    QVERIFY(move->failedStep());
    QCOMPARE(move->failedStep()->key, failedStep);
    QVERIFY(!move->failedStep()->detail.isEmpty());
    // Earlier steps stay done, later ones pending.
    bool before = true;
    for (const MigStep &s : move->moveSteps()) {
        if (s.key == failedStep)
            before = false;
        else
            QCOMPARE(statusName(s.status), before ? u"done"_s : u"pending"_s);
    }
    // The fault fired exactly once, so the retry meets no fault.
    QVERIFY(faultsLeft().isEmpty());

    // A retry starts at the failed step and finishes the move.
    QVERIFY(runMove(move));
    QVERIFY2(move->isFinished(), qPrintable(stepsOf(*move) + u" "_s
                                            + (move->failedStep() ? move->failedStep()->detail : QString())));
    // A finished move clears the switching row and leaves the shop on Worker generation 2.
    QVERIFY(sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'switching'"_s).isEmpty());
    QCOMPARE(sql(u"SELECT worker_gen FROM workspaces WHERE id = 1"_s), u"2"_s);
}

// Each row stops the move at one step and says whether a cancel from there has to send the undo
// request to the old Worker.
void TestMigrationController::cancelAtStops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("failedStep");
    QTest::addColumn<bool>("sendsUndo");  // DELETE "/v1/migrate/retire" before "deploy_switch_cancel"

    QTest::newRow("at the backup") << u"backup"_s << u"refuse"_s << u"backup"_s << false;
    QTest::newRow("at the deployment") << u"deploy_start"_s << u"refuse"_s << u"deploy"_s << false;
    QTest::newRow("at the data") << u"restore"_s << u"refuse"_s << u"data"_s << false;
    QTest::newRow("at the secrets, refused") << u"import"_s << u"refuse"_s << u"secrets"_s << true;
    QTest::newRow("at the secrets, lost after the switch") << u"import"_s << u"timeout"_s << u"secrets"_s << true;
    QTest::newRow("at a refused retire") << u"retire"_s << u"refuse"_s << u"retire"_s << true;
}

void TestMigrationController::cancelAtStops()
{
    QFETCH(QString, kind);
    QFETCH(QString, mode);
    QFETCH(QString, failedStep);
    QFETCH(bool, sendsUndo);
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    // Snapshot for the rows that stop before the secrets step, where the webhook settings must be
    // untouched.
    const QString lineBefore = sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'line'"_s);
    setFaults({{kind, mode}});
    QVERIFY(runMove(move));
    QCOMPARE(move->failedStep()->key, failedStep);
    QVERIFY(move->canCancel());

    // The old Worker refuses the undo once: a cancel that sends it fails.
    setFaults({{u"unretire"_s, u"refuse"_s}});
    bool answered = false;
    bool cancelled = false;
    move->cancel(nullptr, [&](bool c) {
        answered = true;
        cancelled = c;
    });
    // Right after the call the move is cancelling and offers no second cancel.
    QVERIFY(move->isCancelling());
    QVERIFY(!move->canCancel());
    QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
    // The unretire fault is only met when the undo is sent, so the first cancel succeeds exactly
    // when no undo is needed.
    QCOMPARE(cancelled, !sendsUndo);
    // Without an undo request the fault stays unconsumed in the row.
    QCOMPARE(faultsLeft().contains(u"unretire"_s), !sendsUndo);
    if (sendsUndo) {
        QVERIFY(move->cancelError()->startsWith(u"無法取消搬移："_s));
        QVERIFY(!move->isCancelled());
        // After a failed cancel the move still shows the same failed step, so the user sees the
        // same stop.
        QCOMPARE(move->failedStep()->key, failedStep);
        // The next try goes through.
        answered = false;
        move->cancel(nullptr, [&](bool c) {
            answered = true;
            cancelled = c;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QVERIFY(cancelled);
        QVERIFY(!move->cancelError());
    }
    QVERIFY(move->isCancelled());
    // The webhook is only pointed back when the undo was sent.
    QCOMPARE(move->webhookRestored(), sendsUndo);
    // Back on the old account and Worker, serving, with LINE pointed at it.
    const models::Workspace record = *move->controller()->workspace();
    QVERIFY(!record.switching);
    QCOMPARE(record.workerUrl, std::optional<QString>(m_oldUrl));
    QCOMPARE(record.cfAccountName, std::optional<QString>(m_ownAccountName));
    // An empty retired_json shows the old Worker is serving again.
    QVERIFY(sql(u"SELECT retired_json FROM workspaces WHERE id = 1"_s).isEmpty());
    const QString line = sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'line'"_s);
    if (sendsUndo)
        QVERIFY2(line.contains(u"\"endpoint\":\""_s + m_oldUrl + u"/webhook\""_s), qPrintable(line));
    else
        QCOMPARE(line, lineBefore);  // stopped before the secrets: LINE never left
    // Cancelled is final.
    move->run();
    QVERIFY(!move->isRunning());
}

// Each row stops the move at one stage before the program closes, with the step strings the
// reopened move should rebuild; backup always comes back pending and only the deploy step reflects
// the run.
void TestMigrationController::resumeAfterRestart_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("rebuilt");  // the steps as rebuilt after the restart

    QTest::newRow("run running")
        << u"running"_s << u"backup:pending deploy:pending data:pending secrets:pending retire:pending"_s;
    QTest::newRow("run failed")
        << u"failed"_s << u"backup:pending deploy:failed data:pending secrets:pending retire:pending"_s;
    QTest::newRow("run succeeded")
        << u"succeeded"_s << u"backup:pending deploy:done data:pending secrets:pending retire:pending"_s;
    QTest::newRow("old Worker retired")
        << u"retired"_s << u"backup:pending deploy:done data:pending secrets:pending retire:pending"_s;
}

void TestMigrationController::resumeAfterRestart()
{
    QFETCH(QString, stage);
    QFETCH(QString, rebuilt);
    {
        // The inner scope ends the first shell's pointers before the restart is checked.
        WorkspaceController *ws = openShop();
        QVERIFY(grant(ws, stage == "failed"_L1 ? u"approve_fail"_s : u"approve"_s));
        const models::CfAccount target = studio(ws);
        QPointer<MigrationController> move = MigrationController::start(ws, target.id, target.name);
        // A refused begin stops the move right after a succeeded deployment; a refused switch_done
        // stops it after the old Worker is retired.
        if (stage == "succeeded"_L1)
            setFaults({{u"begin"_s, u"refuse"_s}});
        if (stage == "retired"_L1)
            setFaults({{u"switch_done"_s, u"refuse"_s}});
        move->run();
        if (stage == "running"_L1) {
            // Closed while the deployment runs.
            QVERIFY(runUntil(m_clock, [&] {
                const auto &run = move->controller()->run();
                return run && run->doneCount() >= 2;
            }));
        } else {
            QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
        }
        restart();
        QVERIFY(move.isNull());
    }
    WorkspaceController *ws = openShop();
    // The switching flag lives in the shop record, so it survives the restart.
    QVERIFY(ws->workspace()->switching);
    // The registry of active moves was emptied with the old shell; forScreen must rebuild the move
    // from the record.
    QVERIFY(!MigrationController::activeMove(u"1"_s));
    QPointer<MigrationController> move = MigrationController::forScreen(ws);
    QVERIFY(move);
    QCOMPARE(stepsOf(*move), rebuilt);
    // Rebuilt, not yet run: the screen must start it.
    QVERIFY(!move->hasStarted());
    QCOMPARE(move->fromWorkerUrl(), m_oldUrl);
    QCOMPARE(move->fromAccountName(), m_ownAccountName);
    // True only for the stages whose deployment had already succeeded.
    QCOMPARE(move->resumedAfterDeploy(), stage == "succeeded"_L1 || stage == "retired"_L1);
    if (stage == "failed"_L1)
        QVERIFY(move->step(u"deploy"_s).detail.contains(u"workers.dev"_s));
    // The same move for every screen that asks.
    QCOMPARE(MigrationController::forScreen(ws), move.data());

    // Continuing needs no new grant: the move's own run goes on.
    QVERIFY(runMove(move));
    QVERIFY2(move->isFinished(), qPrintable(stepsOf(*move) + u" "_s
                                            + (move->failedStep() ? move->failedStep()->detail : QString())));
    QCOMPARE(sql(u"SELECT worker_gen FROM workspaces WHERE id = 1"_s), u"2"_s);
    QVERIFY(sql(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'switching'"_s).isEmpty());
    if (stage == "retired"_L1) {
        // The old Worker said it was retired: straight on to the switch's end.
        QVERIFY(move->oldRetired());
        QVERIFY(!move->backupPath());
    }
}

// The deployment step failed after this move's run had succeeded (the new
// address was not in the record yet): a retry reads the record again.
void TestMigrationController::retriedDeployAfterSucceededRun()
{
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    // The first read of the record after the run keeps the old address.
    QVERIFY(m_standin->sql(u"CREATE TRIGGER hold_gen AFTER UPDATE OF worker_gen ON workspaces "
                           "WHEN NEW.worker_gen = 2 BEGIN UPDATE workspaces SET worker_gen = 1 WHERE id = NEW.id; END"_s));
    // Drops the trigger if a check fails early; dismissed once it has been dropped below.
    auto dropTrigger = qScopeGuard([this] { m_standin->sql(u"DROP TRIGGER IF EXISTS hold_gen"_s); });
    QVERIFY(runMove(move));
    QCOMPARE(move->failedStep()->key, u"deploy"_s);
    QCOMPARE(move->failedStep()->detail, u"部署完成，但還沒有取得新帳號的網址，請重試這一步"_s);
    // Kept to show the retry reuses this run instead of deploying again.
    const QString runId = *move->deployRunId();
    QVERIFY(m_standin->sql(u"DROP TRIGGER hold_gen"_s));
    dropTrigger.dismiss();
    // Does by hand what the held update would have done.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_gen = 2 WHERE id = 1"_s));
    // The grant was used up by the run: a second deployment would fail.
    QVERIFY(runMove(move));
    QVERIFY2(move->isFinished(), qPrintable(stepsOf(*move)));
    QCOMPARE(*move->deployRunId(), runId);
}

// The user opens another shop while the move runs, and comes back.
void TestMigrationController::shopSwitchMidMove()
{
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    // Captured so the end can show shop 5's account was never touched.
    const QString shop5Account = sql(u"SELECT cf_account_id FROM workspaces WHERE id = 5"_s);
    move->run();
    QVERIFY(runUntil(m_clock, [&] { return move->step(u"deploy"_s).status == MigStatus::running; }));
    // The shell of shop 1 goes; shop 5's comes, and its screens see no move.
    WorkspaceController *other = openShop(u"5"_s);
    QCOMPARE(m_session->auth().workspaceIdParam(), std::optional<QString>(u"5"_s));
    // Shop 5's screens get no move, although shop 1's is still running.
    QCOMPARE(MigrationController::forScreen(other), nullptr);
    // The deployment finishes while another shop is selected, and the move is still running
    // afterwards.
    QVERIFY(runUntil(m_clock, [&] { return move->step(u"deploy"_s).status == MigStatus::done; }));
    QVERIFY(move->isRunning());

    // Back in shop 1 while it runs: the screens rejoin that same move.
    WorkspaceController *back = openShop(u"1"_s);
    // The new shop 1 shell finds the same object, not a new move.
    QCOMPARE(MigrationController::forScreen(back), move.data());
    QCOMPARE(MigrationController::activeMove(u"1"_s), move.data());
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
    QVERIFY2(move->isFinished(), qPrintable(stepsOf(*move)));
    // Every request named shop 1.
    QCOMPARE(sql(u"SELECT worker_gen FROM workspaces WHERE id = 1"_s), u"2"_s);
    // Shop 5 keeps generation 1 and no switching row: no request of the move went to it.
    QCOMPARE(sql(u"SELECT worker_gen FROM workspaces WHERE id = 5"_s), u"1"_s);
    QCOMPARE(sql(u"SELECT cf_account_id FROM workspaces WHERE id = 5"_s), shop5Account);
    QVERIFY(sql(u"SELECT json FROM kv WHERE workspace_id = 5 AND name = 'switching'"_s).isEmpty());
}

// Where the Downloads folder is missing it is made and the backup lands in
// it whole; where it cannot be, the step says why in Chinese and the move
// goes on from the document in memory.
void TestMigrationController::downloadsFolder_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("missing") << false;
    QTest::newRow("a file in its place") << true;
}

// 下載 inside the config folder; it must not exist before the test.
void TestMigrationController::downloadsFolder()
{
    QFETCH(bool, blocked);
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    const QString folder = m_config.filePath(u"下載"_s);
    QVERIFY(!QFileInfo::exists(folder));
    if (blocked) {
        // An empty regular file takes the folder's path, so no directory can be made there.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
    // Removes whichever of file or folder was made and points user-dirs.dirs back at m_downloads,
    // even when a check fails.
    const auto restore = qScopeGuard([&] {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(m_downloads.path()) + "\"\n");
        dirs.close();
    });
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(folder) + "\"\n");
    dirs.close();
    // downloadsDir reads the rewritten file, so the move will save into the new folder.
    QCOMPARE(downloadsDir(), folder);

    QVERIFY(runMove(move));
    QVERIFY(move->isFinished());
    // The move finishes either way, with all seven sections restored.
    QCOMPARE(move->restoredCounts().size(), 7);
    const MigStep &backup = move->step(u"backup"_s);
    if (blocked) {
        QVERIFY(backup.warning);
        QVERIFY2(backup.detail.startsWith(u"備份已下載，但無法存到「下載」資料夾（"_s), qPrintable(backup.detail));
        // Static so the pattern is compiled once; it matches any ASCII letter, so the reason in
        // the detail must have none.
        static const QRegularExpression latin(u"[A-Za-z]"_s);
        QVERIFY2(!backup.detail.contains(latin), qPrintable(backup.detail));
        QVERIFY(!move->backupPath());
        return;
    }
    QVERIFY2(!backup.warning, qPrintable(backup.detail));
    QVERIFY(move->backupPath());
    // The missing folder was made and the backup saved inside it.
    QCOMPARE(QFileInfo(*move->backupPath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // The file alone, whole: nothing half-written beside it.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{fileNameOf(*move->backupPath())});
    QFile saved(*move->backupPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(QJsonDocument::fromJson(saved.readAll()).isObject());
}

// A shop whose full backup is bigger than an ordinary answer may be is
// backed up and restored whole on the new Worker: a move loses nothing.
void TestMigrationController::largeBackup()
{
    // The backup_store row is removed whatever happens, so later tests see normal data.
    const auto clear = qScopeGuard([&] {
        QVERIFY(m_standin->removeKv(u"backup_store"_s));
    });
    // A customers section with a 6 MB note (hex of a zeroblob: "0"s) and a
    // name holding a control character, as older data may.
    QVERIFY(m_standin->sql(
        u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'backup_store', "
        "json_object('customers', json_object('counts', json_object('customers', 1), 'data', "
        "json_object('customers', json_array(json_object('name', '陳小姐' || char(27), "
        "'note', hex(zeroblob(3145728)))))))"
        ", 0)"_s));
    QPointer<MigrationController> move = startMove();
    QVERIFY(move);
    move->run();
    // Both Workers read the same stored data here: once backed up, the note
    // is gone from it, so only the restore can bring it back.
    const auto backedUp = [&] {
        const MigStatus s = move->step(u"backup"_s).status;
        return s == MigStatus::done || s == MigStatus::failed;
    };
    // Megabytes through sanitizer builds: minutes on a busy machine, not seconds.
    QVERIFY(runUntil(m_clock, backedUp, 120000));
    // Removing the data now means only the restore can put it back.
    QVERIFY(m_standin->removeKv(u"backup_store"_s));
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }, 120000));
    const QString steps = stepsOf(*move);
    QVERIFY2(steps.startsWith(u"backup:done deploy:done data:done "_s), qPrintable(steps));
    QVERIFY2(move->isFinished(), qPrintable(steps));
    QVERIFY(!move->step(u"backup"_s).warning);
    // Yields the note's length and 1 when the name, control character included, came back
    // unchanged.
    QCOMPARE(sql(u"SELECT length(json_extract(json, '$.customers.data.customers[0].note')) || ' ' || "
                 "(json_extract(json, '$.customers.data.customers[0].name') = '陳小姐' || char(27)) FROM kv "
                 "WHERE workspace_id = 1 AND name = 'backup_store'"_s),
             u"6291456 1"_s);
    QVERIFY(move->backupPath());
    QFile saved(*move->backupPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file must hold more than the note alone.
    QVERIFY(saved.size() > 6291456);
    const QByteArray text = saved.readAll();
    QVERIFY(text.startsWith(R"({"format":"ravosk-backup","version":1,)"));
    // Starting with the header and ending with a brace shows the file was not cut short.
    QVERIFY(text.endsWith('}'));
}

// ---- canned account server

namespace {

using testsupport::CannedHttpServer;
using Response = CannedHttpServer::Response;

// Takes the object by value, so adding "ok": true changes only this copy before it is sent as
// compact JSON with status 200.
Response okReply(QJsonObject object)
{
    object.insert(u"ok"_s, true);
    return Response::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The old account and another one share a name: the id tells them apart.
void TestMigrationController::targetMatchedById()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    // Base address the canned record gives as the shop's Worker.
    const QString worker = server.baseUrl() + u"/w"_s;
    const QJsonObject record{{u"id"_s, u"1"_s},
                             {u"shop_name"_s, u"晨光美學沙龍"_s},
                             {u"status"_s, u"deployed"_s},
                             {u"cf_account_id"_s, u"acc_old"_s},
                             {u"cf_account_name"_s, u"美玲"_s},
                             {u"worker_url"_s, worker},
                             {u"worker_version"_s, u"0.13.1"_s}};
    // Two accounts with the same name; only the id separates the current one, acc_old, from the
    // other.
    const QJsonArray accounts{QJsonObject{{u"id"_s, u"acc_old"_s}, {u"name"_s, u"美玲"_s}},
                              QJsonObject{{u"id"_s, u"acc_new"_s}, {u"name"_s, u"美玲"_s}}};
    QList<QJsonObject> deployBodies;
    // Backup requests are matched on the path before routing; the listed routes get canned answers
    // and every other route, deploy_start included, gets 409 refused.
    server.setHandler([&](const CannedHttpServer::Request &request) {
        if (request.target.startsWith("/w/v1/backup"))
            return okReply({{u"backup"_s, QJsonObject{{u"format"_s, u"ravosk-backup"_s}, {u"shop_name"_s, u"晨光"_s}}}});
        const QString route = request.route();
        if (route == "me"_L1)
            return okReply(testsupport::meWithoutShops());
        if (route == "workspace"_L1)
            return okReply({{u"workspace"_s, record}, {u"role"_s, u"owner"_s}, {u"cf_ready"_s, true}});
        if (route == "worker_token"_L1)
            return okReply({{u"token"_s, u"wt"_s}, {u"expires_at"_s, qint64(4102444800)}});
        if (route == "cf_start"_L1)
            return okReply({{u"auth_id"_s, u"cfa_1"_s}, {u"authorize_url"_s, u"https://cf.example/a"_s}});
        if (route == "cf_status"_L1)
            return okReply({{u"status"_s, u"authorized"_s}, {u"accounts"_s, accounts}});
        // Recorded and then left to the 409, so the move stops at deploy; the test needs only the
        // body.
        if (route == "deploy_start"_L1)
            deployBodies << QJsonDocument::fromJson(request.body).object();
        return Response::json(409, R"({"ok":false,"error":"refused","message":"不給"})");
    });
    testsupport::Session session(server.baseUrl(), &m_clock);
    // start returns an error text; empty means the session is up.
    QCOMPARE(session.start(u"tok"_s), QString());
    WorkspaceController ws(&session.auth());
    bool loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY(loaded);
    bool started = false;
    ws.startCf(nullptr, [&](const std::optional<QString> &) { started = true; });
    QTRY_VERIFY(started);
    QVERIFY(runUntil(m_clock, [&] { return ws.cfState() == "authorized"_L1; }));

    // Only a name is given; the controller drops the account whose id is the current one, leaving
    // acc_new as the only choice.
    QPointer<MigrationController> move = MigrationController::start(&ws, std::nullopt, u"美玲"_s);
    QCOMPARE(move->targetChoices().size(), 1);
    QCOMPARE(move->targetChoices().first().id, u"acc_new"_s);
    QVERIFY(runMove(move));
    QCOMPARE(move->failedStep()->key, u"deploy"_s);
    QCOMPARE(deployBodies.size(), 1);
    // The deployment request names the other account by id and asks for the account switch.
    QCOMPARE(deployBodies.first().value("account_id"_L1).toString(), u"acc_new"_s);
    QCOMPARE(deployBodies.first().value("switch_account"_L1), QJsonValue(true));
}

// A succeeded run whose record has no Worker address yet is no deployment.
void TestMigrationController::emptyNewAddressIsNoDeployment()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    // A succeeded run with no steps, as the record's last run.
    const QJsonObject run{{u"id"_s, u"run_9"_s}, {u"status"_s, u"succeeded"_s}, {u"steps"_s, QJsonArray()},
                          {u"created_at"_s, qint64(1773450000)}};
    // The record is mid-switch and has a run, but its worker_url is empty.
    const QJsonObject record{
        {u"id"_s, u"1"_s},
        {u"shop_name"_s, u"晨光美學沙龍"_s},
        {u"status"_s, u"deployed"_s},
        {u"cf_account_name"_s, u"新帳號甲"_s},
        {u"worker_url"_s, u""_s},
        {u"last_run"_s, run},
        {u"switching"_s, QJsonObject{{u"from_worker_url"_s, u"https://old.example"_s},
                                     {u"from_account_name"_s, u"美玲"_s},
                                     {u"started_at"_s, qint64(1773440000)}}}};
    // Every route other than "me" gets the same workspace answer.
    server.setHandler([&](const CannedHttpServer::Request &request) {
        if (request.route() == "me"_L1)
            return okReply(testsupport::meWithoutShops());
        return okReply({{u"workspace"_s, record}, {u"role"_s, u"owner"_s}, {u"cf_ready"_s, true}});
    });
    testsupport::Session session(server.baseUrl(), &m_clock);
    QCOMPARE(session.start(u"tok"_s), QString());
    WorkspaceController ws(&session.auth());
    bool loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY(loaded);
    // Rebuilds the move from the record's switching entry without a grant.
    QPointer<MigrationController> move = MigrationController::resume(&ws);
    QVERIFY(move);
    QCOMPARE(move->deployRunId(), std::optional<QString>(u"run_9"_s));
    // Despite the succeeded run, deploy stays pending: an empty address does not count as a
    // deployment.
    QCOMPARE(stepsOf(*move), u"backup:pending deploy:pending data:pending secrets:pending retire:pending"_s);
    QVERIFY(!move->resumedAfterDeploy());
}

// Builds the application object and runs the test class's slots.
QTEST_MAIN(TestMigrationController)
#include "tst_migration_controller.moc"
