// The move's screens in the setup wizard and the resume banner of the home
// shell, driven with Qt Test against the stand-in: the confirmation, the
// move screen while it runs, fails and is rebuilt, the cancelled and the
// done screens, and the banner's way back and its cancel. With
// RAVOSK_SHOTS_DIR set, each is also written as a picture (light and dark,
// wide and narrow).
#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/migration_controller.h"
#include "core/workspace_controller.h"
#include "features/line/public/line_connect_page.h"
#include "screens/home_setup_wizard.h"
#include "screens/home_shell.h"
#include "screens/setup_wizard.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text.h"
#include "features/migration/migration_banner.h"
#include "features/migration/migration_screens.h"
#include "features/setup/public/setup_parts.h"
#include "user_input.h"
#include "visible_widgets.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::MigrationController;
using screens::SetupWizard;
using testsupport::browserGet;
using testsupport::runUntil;

using testsupport::named;
using testsupport::texts;

namespace {

// Upper bound in milliseconds for each wait on the server process or the UI.
constexpr int kWaitMs = 20000;

} // namespace

// Drives the migration screens end to end against the server started by m_standin, using the test
// clock to move through timed steps.
class TestMigrationScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void moveFromTheWizard();
    void moveUpdateMoveAgain();
    void bannerLeadsBackAndCancels();
    void bannerCancels();
    void doneAfterFailedLineTest();

private:
    // A move whose data step failed, then the program closed.
    void unfinishedSwitch();
    // Signs in as the owner, selects the shop, sends every URL the app opens into m_opened, and
    // shows a 1180×880 home shell.
    std::unique_ptr<screens::HomeShell> openShell(const QString &shop = u"1"_s);
    // Runs the cloud authorization directly on the controller, without the wizard, and reports
    // whether it reached "authorized".
    bool grant(core::WorkspaceController *ws);
    // In the wizard on its Cloudflare step: connect, approve in the browser
    // and choose the first account that fits on the deployment step; its
    // name, empty when that failed.
    QString connectAndChoose(SetupWizard *wizard, const std::function<bool(const models::CfAccount &)> &fits);
    // The done screen's "回到工作台", closing the wizard.
    bool leaveDone(QPointer<SetupWizard> &wizard, const QString &button);
    // Stores the faults under the migrate_faults key; the tests then expect the named step to fail
    // in the way given.
    void setFaults(const QJsonObject &faults);
    void shoot(QWidget *widget, const QString &name);
    // Finds a visible AppDialog by object name, either as a top-level window or nested inside one.
    kit::AppDialog *dialog(const QString &name) const;

    // Started once for the whole test case; each test's database changes are undone in cleanup.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Shared by the session and by runUntil, so timed steps advance without real waiting.
    core::TestClock m_clock;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<ravosk::Messenger> m_browser;
    // URLs the app asked to open, in order; cleared before each test.
    QStringList m_opened;
    // Temporary XDG config and Downloads folders, so that backups the moves write land in
    // m_downloads.
    QTemporaryDir m_config;
    QTemporaryDir m_downloads;
    QByteArray m_oldConfigHome;
    // Workspace 1's original cloud account, read at start and written back after every test.
    QString m_ownAccountId;
    QString m_ownAccountName;
};

void TestMigrationScreens::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error text, so an empty string means the server is up.
    QCOMPARE(m_standin->start(), QString());
    m_ownAccountId = m_standin->sqlText(u"SELECT cf_account_id FROM workspaces WHERE id = 1"_s).value_or(QString());
    m_ownAccountName = m_standin->sqlText(u"SELECT cf_account_name FROM workspaces WHERE id = 1"_s).value_or(QString());
    QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(m_downloads.path()) + "\"\n");
    dirs.close();
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestMigrationScreens::cleanupTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    // Detaches the messenger registered in openShell before the test object and m_browser go away.
    kit::setUrlMessenger(nullptr);
    m_standin.reset();
}

void TestMigrationScreens::init()
{
    // The fixed 09:30 shows up in the backup file name on the done screen ("…_0930.json").
    m_clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    m_opened.clear();
}

void TestMigrationScreens::cleanup()
{
    // The session is dropped before the database is reset, so that the database is not changed
    // under a live session.
    m_session.reset();
    // Puts workspace 1 back on its original account and generation with nothing retired, so every
    // test starts from the same record.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET cf_account_id = '%1', cf_account_name = '%2', worker_gen = 1, "
                           "retired_json = NULL WHERE id = 1"_s.arg(m_ownAccountId, m_ownAccountName)));
    // Removes every trace that a move or fault left in kv, including any unfinished switch, so the
    // banner does not carry over into the next test.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switching', 'last_run', "
                           "'run_state', 'migrate_faults', 'migrate_key', 'line')"_s));
    // Emptying Downloads keeps the next backup from getting a "-2" name.
    QDir downloads(m_downloads.path());
    for (const QString &name : downloads.entryList(QDir::Files))
        downloads.remove(name);
}

std::unique_ptr<screens::HomeShell> TestMigrationScreens::openShell(const QString &shop)
{
    // Only one session exists at a time; the old one is closed before the new one signs in.
    m_session.reset();
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), &m_clock);
    const QString error = m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword());
    // qFatal is used because QVERIFY returns void and cannot be used in a function that returns a
    // value.
    if (!error.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(error));
    if (m_session->select(shop) != QString())
        qFatal("no shop %s", qPrintable(shop));
    m_browser = std::make_unique<ravosk::Messenger>();
    // The handler records the URL and reports success, so the app behaves as if a browser had
    // opened it.
    m_browser->setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                                [this](const QString &, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                    m_opened.append(args.toObject().value(u"url"_s).toString());
                                    reply(ravosk::MethodResult::success(true));
                                });
    kit::setUrlMessenger(m_browser.get());
    auto shell = std::make_unique<screens::HomeShell>(&m_session->auth());
    shell->resize(1180, 880);
    shell->show();
    return shell;
}

bool TestMigrationScreens::grant(core::WorkspaceController *ws)
{
    std::optional<QString> address;
    bool started = false;
    // startCf reports the authorization address through the callback; started marks that it ran
    // even when the address is nullopt.
    ws->startCf(nullptr, [&](const std::optional<QString> &a) {
        address = a;
        started = true;
    });
    if (!QTest::qWaitFor([&] { return started; }, kWaitMs) || !address)
        return false;
    // The GET with &do=approve stands for the owner approving in the browser; the clock is then
    // advanced until the controller sees the grant.
    return browserGet(*address + u"&do=approve"_s) == 200
        && runUntil(m_clock, [&] { return ws->cfState() == "authorized"_L1; });
}

void TestMigrationScreens::setFaults(const QJsonObject &faults)
{
    QVERIFY(m_standin->setKv(u"migrate_faults"_s, QJsonDocument(faults).toJson(QJsonDocument::Compact)));
}

kit::AppDialog *TestMigrationScreens::dialog(const QString &name) const
{
    // Dialogs may be their own windows or children of the main window, so both places are
    // searched.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<kit::AppDialog *>(w);
        if (d && d->objectName() == name && d->isVisible())
            return d;
        if (auto *inner = w->findChild<kit::AppDialog *>(name); inner && inner->isVisible())
            return inner;
    }
    return nullptr;
}

// Light and dark, wide and narrow: the window is resized, and the wizard or
// dialog shown in it follows.
void TestMigrationScreens::shoot(QWidget *widget, const QString &name)
{
    // Pictures are only taken when the shots folder variable is set; otherwise nothing is resized.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QWidget *window = widget->window();
    const QSize size = window->size();
    // Tall enough for the whole done screen.
    for (const auto &[label, width] : {std::pair(u"wide"_s, 1440), std::pair(u"narrow"_s, 800)}) {
        // A dialog keeps its own height while the main window is resized; for a page inside the
        // window, the window is made 1500 tall.
        window->resize(width, widget->isWindow() ? size.height() : 1500);
        if (widget->isWindow())
            widget->resize(std::min(widget->width(), width - 32), widget->height());
        QTest::qWait(250);  // past the card's height animation
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QApplication::processEvents();
            QVERIFY(widget->grab().save(dir + u"/"_s + name + u"-"_s + label + (dark ? u"-dark.png"_s : u"-light.png"_s)));
        }
    }
    // Light theme and the original size come back, so later checks do not depend on whether
    // pictures were taken.
    theme::AppTheme::instance()->setDark(false, false);
    window->resize(size);
    QApplication::processEvents();
}

void TestMigrationScreens::moveFromTheWizard()
{
    auto home = openShell();
    screens::WorkspaceShell *shell = home->shell();
    core::WorkspaceController *ws = shell->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    QPointer<SetupWizard> wizard = screens::openSetupWizard(shell, ws, ws->workspace()->shopName, true);
    // A new wizard starts on the cloud step with no move attached.
    QCOMPARE(wizard->step(), 1);
    QVERIFY(!wizard->migration());

    named(wizard, u"cfConnect"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kWaitMs);
    QCOMPARE(browserGet(m_opened.first() + u"&do=approve"_s), 200);
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 2; }));
    auto choices = wizard->findChildren<widgets::setup::AccountChoice *>();
    QVERIFY(choices.size() >= 3);
    choices.at(1)->click();
    QTRY_VERIFY(named(wizard, u"moveStart"_s));
    const QString target = ws->cfAccounts().at(1).name;

    // The confirmation: "先不要" starts nothing.
    named(wizard, u"moveStart"_s)->click();
    QTRY_VERIFY(dialog(u"moveConfirmDialog"_s));
    kit::AppDialog *confirm = dialog(u"moveConfirmDialog"_s);
    // The confirmation has four lines; the last names the account being left.
    QCOMPARE(texts(confirm, u"moveConfirmLine"_s).size(), 4);
    QCOMPARE(texts(confirm, u"moveConfirmLine"_s).at(3),
             u"原本帳號「"_s + m_ownAccountName + u"」的雲端客服會停用，但不會刪除。"_s);
    shoot(confirm, u"move-confirm"_s);
    named(confirm, u"moveConfirmNo"_s)->click();
    QTRY_VERIFY(!dialog(u"moveConfirmDialog"_s));
    QVERIFY(!wizard->migration());
    QVERIFY(!MigrationController::activeMove(u"1"_s));

    // Yes: the move screen takes the wizard's place and the move runs.
    setFaults({{u"restore"_s, u"refuse"_s}});
    named(wizard, u"moveStart"_s)->click();
    QTRY_VERIFY(dialog(u"moveConfirmDialog"_s));
    named(dialog(u"moveConfirmDialog"_s), u"moveConfirmYes"_s)->click();
    QTRY_VERIFY(wizard->migration());
    QPointer<MigrationController> move = wizard->migration();
    QCOMPARE(wizard->title(), u"換 Cloudflare 帳號"_s);
    // The move screen replaces the wizard's content but keeps it on step 2.
    QCOMPARE(wizard->step(), 2);
    QVERIFY(named<QWidget>(wizard, u"migrationStep"_s));
    // While the deployment runs: its steps in the deploy row, no cancel.
    QVERIFY(runUntil(m_clock, [&] {
        return move->step(u"deploy"_s).status == core::MigStatus::running && move->controller()->run()
            && move->controller()->run()->doneCount() >= 3;
    }));
    QTRY_VERIFY(named<QWidget>(wizard, u"moveRunBox"_s));
    QVERIFY(named(wizard, u"moveRunning"_s));
    QVERIFY(!named(wizard, u"moveCancel"_s));
    shoot(wizard, u"move-running"_s);
    // The clock is advanced until the move stops, which the restore fault makes happen at the data
    // step.
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));

    // Failed at the data: the error, the retry, the cancel and its note.
    QCOMPARE(move->failedStep()->key, u"data"_s);
    QTRY_VERIFY(named(wizard, u"moveRetry"_s));
    // After a failure the cancel button is offered, while during the run it was absent.
    QVERIFY(named(wizard, u"moveCancel"_s)->isEnabled());
    QCOMPARE(texts(wizard, u"cancelNote"_s),
             QStringList{u"也可以取消搬移：回到原本的帳號「"_s + m_ownAccountName + u"」，原本的雲端客服繼續運作。"_s});
    QVERIFY(texts(wizard, u"moveRowDetail"_s).contains(u"雲端客服暫時無法處理，請稍後再試"_s));
    shoot(wizard, u"move-failed"_s);

    // Closing the wizard leaves the move; the banner tells of it and leads back.
    named(wizard, u"setupClose"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    auto *banner = home->findChild<widgets::migration::MigrationResumeBanner *>();
    QVERIFY(banner);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
    QCOMPARE(banner->text(), u"換帳號搬移還沒完成：正在從「"_s + m_ownAccountName + u"」搬到「"_s + target
                                 + u"」。請繼續完成，或取消並回到原本的帳號。"_s);
    named(banner, u"bannerContinueMove"_s)->click();
    // Continuing from the banner opens a new wizard, so the pointer is looked up again.
    wizard = home->findChild<SetupWizard *>();
    QTRY_VERIFY(wizard && wizard->isVisible());
    QCOMPARE(wizard->migration(), move.data());  // the same move, not a second one

    named(wizard, u"moveRetry"_s)->click();
    // Step 3 is the done screen.
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 3; }));
    QVERIFY(named<QWidget>(wizard, u"migrationDone"_s));
    QCOMPARE(texts(wizard, u"moveDoneTitle"_s), QStringList{u"已搬到新的 Cloudflare 帳號"_s});
    QStringList carried;
    // Each row carries its label and value as properties; they are joined as label=value for
    // comparison.
    for (QWidget *row : wizard->findChildren<QWidget *>(u"carriedRow"_s))
        carried << row->property("label").toString() + u'=' + row->property("value").toString();
    // Ten rows in a fixed order: index 7 is LINE, 8 the AI key and 9 the backup file, named from
    // the shop and the clock's 09:30.
    QCOMPARE(carried.size(), 10);
    QCOMPARE(carried.at(0), u"設定=已搬移"_s);
    QCOMPARE(carried.at(1), u"知識庫與待補充問題=12 份文件、8 則常見問答、3 題待補充"_s);
    QCOMPARE(carried.at(6), u"對話與群發紀錄=42 段對話、1,873 則訊息、6 次群發"_s);
    QCOMPARE(carried.at(7), u"LINE 連接=已搬移，Webhook 已切到新網址並測試成功"_s);
    QCOMPARE(carried.at(8), u"AI API key=OpenAI 已搬移"_s);
    QCOMPARE(carried.at(9), u"搬移前的備份檔=「下載」資料夾／Velmora-搬移前備份_晨光美學沙龍_20260314-0930.json"_s);
    // The LINE test passed, so there is no check callout and "back" is the filled button; after a
    // failed test it is outlined.
    QVERIFY(!named<kit::Callout>(wizard, u"moveLineCheck"_s));
    QCOMPARE(qobject_cast<kit::Button *>(named(wizard, u"moveDoneBack"_s))->variant(), kit::Button::Variant::filled);
    shoot(wizard, u"move-done"_s);
    named(wizard, u"moveDashboard"_s)->click();
    QTRY_COMPARE(m_opened.last(), QString::fromLatin1(widgets::migration::MigrationDone::kDashboardUrl));
    named(wizard, u"moveDoneBack"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    // The switch is over: the banner goes.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kWaitMs);
}

// Returns an empty name with qWarning instead of failing, because a QVERIFY cannot be used in a
// function returning QString.
QString TestMigrationScreens::connectAndChoose(SetupWizard *wizard,
                                              const std::function<bool(const models::CfAccount &)> &fits)
{
    QAbstractButton *connectButton = named(wizard, u"cfConnect"_s);
    if (wizard->step() != 1 || !connectButton) {
        qWarning("wizard on step %d, connect button %s", wizard->step(), connectButton ? "shown" : "missing");
        return {};
    }
    // m_opened is not cleared between the moves within one test, so the count before the click is
    // what shows that a new URL was opened.
    const qsizetype opened = m_opened.size();
    connectButton->click();
    if (!QTest::qWaitFor([&] { return m_opened.size() > opened; }, kWaitMs)
        || browserGet(m_opened.last() + u"&do=approve"_s) != 200
        || !runUntil(m_clock, [&] { return wizard->step() == 2; })) {
        qWarning("no grant: %d opened, wizard on step %d", int(m_opened.size() - opened), wizard->step());
        return {};
    }
    // Accounts are tried in the controller's order, and the first that fits and has a shown choice
    // wins.
    for (const auto &a : wizard->controller()->cfAccounts()) {
        if (!fits(a))
            continue;
        for (auto *c : wizard->findChildren<widgets::setup::AccountChoice *>()) {
            if (c->accountId() == a.id) {
                c->click();
                return a.name;
            }
        }
    }
    qWarning("no account to choose among %d", int(wizard->controller()->cfAccounts().size()));
    return {};
}

bool TestMigrationScreens::leaveDone(QPointer<SetupWizard> &wizard, const QString &button)
{
    QAbstractButton *back = nullptr;
    // back is set inside the predicate, so after the wait it points at the button that was seen
    // visible.
    if (!QTest::qWaitFor([&] { return (back = named(wizard, button)) && back->isVisible(); }, kWaitMs))
        return false;
    back->click();
    // The QPointer becomes null if the wizard was deleted; hidden is accepted as well.
    return QTest::qWaitFor([&] { return wizard.isNull() || !wizard->isVisible(); }, kWaitMs);
}

// A move, an update on the new account and a move back, as the owner does
// them one after the other in the wizard: each asks for a grant of its own
// (the one a move used is not offered again), and each ends done.
void TestMigrationScreens::moveUpdateMoveAgain()
{
    auto home = openShell();
    screens::WorkspaceShell *shell = home->shell();
    core::WorkspaceController *ws = shell->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    QString target;
    // Returns bool instead of using QVERIFY, which would need a void lambda; it waits for the
    // start button, confirms, then runs the clock to the done screen.
    const auto startMove = [&](SetupWizard *wizard) {
        QAbstractButton *start = nullptr;
        if (!QTest::qWaitFor([&] { return (start = named(wizard, u"moveStart"_s)) && start->isEnabled(); }, kWaitMs))
            return false;
        start->click();
        if (!QTest::qWaitFor([&] { return dialog(u"moveConfirmDialog"_s) != nullptr; }, kWaitMs))
            return false;
        named(dialog(u"moveConfirmDialog"_s), u"moveConfirmYes"_s)->click();
        return QTest::qWaitFor([&] { return wizard->migration() != nullptr; }, kWaitMs)
            && runUntil(m_clock, [&] { return wizard->step() == 3; });
    };

    // The move.
    QPointer<SetupWizard> wizard = screens::openSetupWizard(shell, ws, ws->workspace()->shopName, true);
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 1; }));
    target = connectAndChoose(wizard, [](const models::CfAccount &a) { return a.name.contains(u"工作室"_s); });
    QVERIFY(!target.isEmpty() && target != m_ownAccountName);
    QVERIFY(startMove(wizard));
    QVERIFY(wizard->migration()->isFinished());
    QVERIFY(leaveDone(wizard, u"moveDoneBack"_s));
    // The shell reads the record again once the switch is over.
    const auto switchOver = [&](const QString &account) {
        return runUntil(m_clock, [&] {
            return ws->workspace() && !ws->workspace()->switching
                && ws->workspace()->cfAccountName.value_or(QString()) == account;
        });
    };
    QVERIFY(switchOver(target));

    // The update on the new account: a new grant first.
    wizard = screens::openSetupWizard(shell, ws, ws->workspace()->shopName, true);
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() >= 1; }));
    QCOMPARE(wizard->step(), 1);
    // Opening the wizard right after a switch must not show a workspace error.
    QVERIFY(!named(wizard, u"wsError"_s));
    QCOMPARE(connectAndChoose(wizard, [&](const models::CfAccount &a) { return a.name == target; }), target);
    QAbstractButton *update = nullptr;
    QTRY_VERIFY((update = named(wizard, u"deployStart"_s)) && update->isEnabled());
    // Choosing the account already in use offers a deployment, not a move.
    QVERIFY(!named(wizard, u"moveStart"_s));
    update->click();
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() == 3; }));
    QVERIFY(ws->run() && ws->run()->succeeded());
    QVERIFY(!ws->error());
    named(wizard, u"setupClose"_s)->click();
    QTRY_VERIFY(wizard.isNull() || !wizard->isVisible());

    // And back to the first account.
    wizard = screens::openSetupWizard(shell, ws, ws->workspace()->shopName, true);
    QVERIFY(runUntil(m_clock, [&] { return wizard->step() >= 1; }));
    QCOMPARE(wizard->step(), 1);
    QCOMPARE(connectAndChoose(wizard, [&](const models::CfAccount &a) { return a.name == m_ownAccountName; }),
             m_ownAccountName);
    QVERIFY(startMove(wizard));
    QVERIFY(wizard->migration()->isFinished());
    // On the move back every step must be done; a failing one names its key and detail.
    for (const core::MigStep &step : wizard->migration()->moveSteps())
        QVERIFY2(step.status == core::MigStatus::done, qPrintable(step.key + u": "_s + step.detail));
    QVERIFY(leaveDone(wizard, u"moveDoneBack"_s));
    QVERIFY(switchOver(m_ownAccountName));
}

void TestMigrationScreens::unfinishedSwitch()
{
    auto home = openShell();
    core::WorkspaceController *ws = home->shell()->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    QVERIFY(grant(ws));
    models::CfAccount target;
    // The loop does not stop at a match, so the last account whose name contains "工作室" is chosen.
    for (const auto &a : ws->cfAccounts()) {
        if (a.name.contains(u"工作室"_s))
            target = a;
    }
    // Refusing "begin" fails the move at its data step (checked below) after the deploy has
    // finished.
    setFaults({{u"begin"_s, u"refuse"_s}});
    MigrationController *move = MigrationController::start(ws, target.id, target.name);
    move->run();
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
    QCOMPARE(move->failedStep()->key, u"data"_s);
    // Dropping the shell and the session ends the run as if the program had closed, leaving the
    // switch recorded as unfinished.
    home.reset();
    m_session.reset();
}

void TestMigrationScreens::bannerCancels()
{
    unfinishedSwitch();
    auto home = openShell();
    core::WorkspaceController *ws = home->shell()->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    auto *banner = home->findChild<widgets::migration::MigrationResumeBanner *>();
    QTRY_VERIFY(banner->isVisible());

    // The old Worker refuses once: the bar says why and stays.
    setFaults({{u"unretire"_s, u"refuse"_s}});
    named(banner, u"bannerCancelMove"_s)->click();
    QTRY_VERIFY(dialog(u"cancelMoveDialog"_s));
    QCOMPARE(named<kit::Text>(dialog(u"cancelMoveDialog"_s), u"cancelMoveText"_s)->text(),
             u"會回到原本的帳號「"_s + m_ownAccountName
                 + u"」，原本的雲端客服繼續運作；若 LINE Webhook 已經切到新網址，會自動指回原本的網址。\n\n已經建立在「"_s
                 + ws->workspace()->cfAccountName.value_or(QString()) + u"」的雲端客服不會再使用，之後可以到 Cloudflare 後台自行刪除。"_s);
    named(dialog(u"cancelMoveDialog"_s), u"cancelMoveYes"_s)->click();
    // While cancelling, the cancel button shows progress text and continuing is disabled.
    QTRY_VERIFY(banner->cancelling());
    QCOMPARE(named(banner, u"bannerCancelMove"_s)->text(), u"正在取消…"_s);
    QVERIFY(!named(banner, u"bannerContinueMove"_s)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!banner->cancelling(), kWaitMs);
    // The first cancel fails, the notice gives the reason and the banner stays.
    QCOMPARE(kit::floatingNoticeText(banner), u"無法取消搬移：雲端客服暫時無法處理，請稍後再試"_s);
    QVERIFY(banner->isVisible());

    named(banner, u"bannerCancelMove"_s)->click();
    QTRY_VERIFY(dialog(u"cancelMoveDialog"_s));
    named(dialog(u"cancelMoveDialog"_s), u"cancelMoveYes"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(banner),
                              u"已取消搬移，繼續使用原本的帳號「"_s + m_ownAccountName + u"」"_s, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kWaitMs);
    // After the cancel the Worker address is the server's first one again.
    QCOMPARE(ws->workspace()->workerUrl, std::optional<QString>(m_standin->baseUrl() + u"/w/1"_s));

    // A move at work is not cancelled from the bar: it opens the wizard.
    QVERIFY(grant(ws));
    models::CfAccount target;
    for (const auto &a : ws->cfAccounts()) {
        if (a.name.contains(u"工作室"_s))
            target = a;
    }
    QPointer<MigrationController> move = MigrationController::start(ws, target.id, target.name);
    move->run();
    // The wait stops at whichever comes first; the next check requires that the move is still
    // running, so the click really hits a move at work.
    QVERIFY(runUntil(m_clock, [&] { return banner->isVisible() || !move->isRunning(); }));
    QVERIFY(move->isRunning());
    named(banner, u"bannerCancelMove"_s)->click();
    QPointer<SetupWizard> wizard = home->findChild<SetupWizard *>();
    QTRY_VERIFY(wizard);
    QCOMPARE(wizard->migration(), move.data());
    // A running move is not cancelled from the bar: no confirmation appears and the wizard shows
    // the move.
    QVERIFY(!dialog(u"cancelMoveDialog"_s));
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
    QVERIFY(move->isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kWaitMs);
}

void TestMigrationScreens::bannerLeadsBackAndCancels()
{
    // An unfinished switch: the data step failed, then the program closed.
    unfinishedSwitch();
    auto home = openShell();
    core::WorkspaceController *ws = home->shell()->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    auto *banner = home->findChild<widgets::migration::MigrationResumeBanner *>();
    QTRY_VERIFY(banner->isVisible());
    // The banner's visibility agrees with the static shouldShow for this controller.
    QVERIFY(widgets::migration::MigrationResumeBanner::shouldShow(ws));
    shoot(banner, u"move-banner"_s);

    // Back to the move, rebuilt from the record.
    named(banner, u"bannerContinueMove"_s)->click();
    QPointer<SetupWizard> wizard = home->findChild<SetupWizard *>();
    QTRY_VERIFY(wizard);
    QPointer<MigrationController> move = wizard->migration();
    QVERIFY(move);
    // The rebuilt move has not run in this process, yet it knows that its deploy had finished
    // before the data step failed.
    QVERIFY(!move->hasStarted());
    QVERIFY(move->resumedAfterDeploy());
    QVERIFY(named<kit::Callout>(wizard, u"moveUnfinished"_s));
    QVERIFY(named(wizard, u"moveContinue"_s));
    QVERIFY(named(wizard, u"moveCancel"_s));
    shoot(wizard, u"move-rebuilt"_s);

    // Cancelled from the wizard: the old Worker takes LINE back.
    named(wizard, u"moveCancel"_s)->click();
    QTRY_VERIFY(dialog(u"cancelMoveDialog"_s));
    shoot(dialog(u"cancelMoveDialog"_s), u"move-cancel-confirm"_s);
    named(dialog(u"cancelMoveDialog"_s), u"cancelMoveYes"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(named<QWidget>(wizard, u"migrationCancelled"_s), kWaitMs);
    // Cancelling after the deploy also points LINE's webhook back at the old Worker.
    QVERIFY(move->webhookRestored());
    QCOMPARE(named<kit::Text>(wizard, u"stepDescription"_s)->text(),
             u"繼續使用原本帳號「"_s + m_ownAccountName + u"」的雲端客服，LINE Webhook 已指回原本的網址。"_s);
    shoot(wizard, u"move-cancelled"_s);
    named(wizard, u"cancelledBack"_s)->click();
    QTRY_VERIFY(wizard.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kWaitMs);
    // The record is back on the original Worker address.
    QCOMPARE(ws->workspace()->workerUrl, std::optional<QString>(m_standin->baseUrl() + u"/w/1"_s));
}

// LINE's webhook test failed on the new Worker: the step warns, and the done
// screen asks for a look and leads to the LINE connection.
void TestMigrationScreens::doneAfterFailedLineTest()
{
    auto home = openShell();
    core::WorkspaceController *ws = home->shell()->controller();
    QTRY_VERIFY_WITH_TIMEOUT(ws->loaded(), kWaitMs);
    QVERIFY(grant(ws));
    models::CfAccount target;
    for (const auto &a : ws->cfAccounts()) {
        if (a.name.contains(u"工作室"_s))
            target = a;
    }
    // The line_test fault lets the import succeed but fails LINE's webhook test, so the move
    // finishes with a warning on its secrets step.
    setFaults({{u"import"_s, u"line_test"_s}});
    MigrationController *move = MigrationController::start(ws, target.id, target.name);
    move->run();
    QVERIFY(runUntil(m_clock, [&] { return !move->isRunning(); }));
    QVERIFY(move->isFinished());
    const core::MigStep &secrets = move->step(u"secrets"_s);
    QVERIFY(secrets.warning);
    QCOMPARE(secrets.detail, u"LINE 憑證已搬移，Webhook 已切到新網址，但測試沒有通過（LINE 回應 404：Webhook 網址尚未生效）。"
                             "完成後請到「LINE 連接」重新測試；OpenAI API key 已搬移"_s);

    // The done screen is built directly from the finished move as a child of the shell and deleted
    // at the end of the test.
    auto *done = new widgets::migration::MigrationDone(move, true, home.get());
    done->resize(700, 1200);
    done->show();
    QVERIFY(done->lineWarning());
    const QString check = named<kit::Callout>(done, u"moveLineCheck"_s)->message();
    QVERIFY2(check.startsWith(u"LINE 回應 404：Webhook 網址尚未生效。請到「LINE 連接」按「"_s), qPrintable(check));
    // The button it names is there on the LINE page, under that label.
    static const QRegularExpression pressed(u"按「([^」]+)」"_s);
    const QString label = pressed.match(check).captured(1);
    {
        // The page lives in its own block, so it is destroyed before the done screen is checked
        // further.
        pages::LineConnectPage linePage(ws, false);
        linePage.resize(900, 900);
        linePage.show();
        QTRY_VERIFY2_WITH_TIMEOUT(testsupport::byText<QAbstractButton>(&linePage, label), qPrintable(label), kWaitMs);
    }
    QCOMPARE(qobject_cast<kit::Button *>(named(done, u"moveDoneBack"_s))->variant(), kit::Button::Variant::outlined);
    QVERIFY(named(done, u"moveDoneLine"_s));
    // Row 7 is the LINE row, and it is marked as a warning.
    QVERIFY(done->findChildren<QWidget *>(u"carriedRow"_s).at(7)->property("warning").toBool());
    delete done;
}

QTEST_MAIN(TestMigrationScreens)
#include "tst_migration_screens.moc"
