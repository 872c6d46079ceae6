// The root object and the start screens, driven like a user would, against
// the session controller on a canned account server.
#include "ravosk_app.h"
#include "screen_harness.h"
#include "standin_process.h"
#include "screens/blocked_screen.h"
#include "screens/home_shell.h"
#include "screens/login_brand_panel.h"
#include "screens/login_code_form.h"
#include "screens/login_screen.h"
#include "screens/splash_screen.h"
#include "screens/workspace_picker_screen.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/shared/workspace_tile.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace screentest;

// Lets QSignalSpy store the AuthPhase argument of screenSwitched so it can be read back with
// value<core::AuthPhase>().
Q_DECLARE_METATYPE(core::AuthPhase)

namespace {

template <typename T>
T *find(QWidget *root, const QString &name)
{
    // Replaced screens are deleted later; only look where the user looks.
    if (auto *app = qobject_cast<RavoskApp *>(root))
        root = app->currentScreen();
    // Returns null when the app has no current screen; roots other than the app are searched
    // exactly as given.
    return root ? root->findChild<T *>(name) : nullptr;
}

QString text(QWidget *root, const QString &name)
{
    auto *label = find<QLabel>(root, name);
    // A missing label reads as an empty string, so a comparison fails instead of crashing.
    return label ? label->text() : QString();
}

// The shop the home shell is showing, or nothing when no shell is up.
QString shownShop(QWidget *root)
{
    // Searches the whole tree rather than going through find, and requires a visible shell whose
    // shell() is set, so a hidden or empty home reads as no shop.
    auto *home = root->findChild<screens::HomeShell *>();
    if (!home || !home->isVisible() || !home->shell())
        return {};
    return text(home, u"shellTopShop"_s);
}

// Lets posted layout requests run, as the event loop does before a user
// can click anything.
void settle()
{
    // Several rounds, because events handled in one round can post more.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool shown(QWidget *w)
{
    // isVisibleTo checks that the widget and its parents up to the window are not hidden, whether
    // or not the window itself is on screen; null counts as not shown.
    return w && w->isVisibleTo(w->window());
}

QJsonObject twoWorkspaces(const QJsonObject &overrides = {})
{
    // One owned workspace and one managed workspace that carries an owner name; the overrides are
    // applied after this, replacing whole top-level keys.
    QJsonObject doc = accountDoc({{u"workspaces"_s, QJsonArray{workspace(u"1"_s, u"晨光咖啡"_s, u"owner"_s),
                                                               workspace(u"2"_s, u"二號店"_s, u"manager"_s, u"王大明"_s)}}});
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

QJsonObject jsonBody(const CannedHttpServer::Request &request)
{
    // A body that is not a JSON object gives an empty object, so value() lookups then return empty
    // strings.
    return QJsonDocument::fromJson(request.body).object();
}

// Empty when the app shows what a screenshot's name says, else what is wrong.
QString shotMismatch(const QString &shot, RavoskApp &app)
{
    QWidget *screen = app.currentScreen();
    // The class name includes the namespace, for example "screens::LoginScreen"; with no screen
    // the message says "nothing".
    const QString current = screen ? QString::fromLatin1(screen->metaObject()->className()) : u"nothing"_s;
    const auto expect = [&](bool ok, const QString &what) {
        // For example, shot "splash" while the login screen is up gives "splash: expected the
        // splash screen, the app shows screens::LoginScreen".
        return ok ? QString() : shot + u": expected "_s + what + u", the app shows "_s + current;
    };
    if (shot == "splash"_L1)
        return expect(qobject_cast<screens::SplashScreen *>(screen), u"the splash screen"_s);
    // Any shot name starting with "login" other than login-error and login-code falls through to
    // the empty-form check: the password field is visible and neither the error nor the code form
    // is.
    if (shot.startsWith("login"_L1)) {
        if (!qobject_cast<screens::LoginScreen *>(screen))
            return expect(false, u"the login screen"_s);
        const bool error = shown(find<kit::Callout>(&app, u"loginError"_s));
        const bool code = shown(find<screens::LoginCodeForm>(&app, u"loginCodeForm"_s));
        if (shot == "login-error"_L1)
            return expect(error && !code, u"the sign-in error"_s);
        if (shot == "login-code"_L1)
            return expect(code, u"the code form"_s);
        return expect(!error && !code && shown(find<kit::TextField>(&app, u"loginPassword"_s)),
                      u"the empty sign-in form"_s);
    }
    // notice-blocked and notice-update have their own checks; every other notice- name, such as
    // notice-offline, must show the refusal title without the account pill.
    if (shot.startsWith("notice-"_L1)) {
        if (!qobject_cast<screens::BlockedScreen *>(screen))
            return expect(false, u"the notice screen"_s);
        const QString title = text(&app, u"noticeTitle"_s);
        const bool pill = shown(find<kit::StatusPill>(&app, u"accountPill"_s));
        if (shot == "notice-blocked"_L1)
            return expect(title == u"目前無法使用"_s && pill
                              && text(&app, u"noticeText"_s) == u"你的方案已於 2024/05/31 到期，續約後即可繼續使用。"_s,
                          u"the refusal"_s);
        if (shot == "notice-update"_L1)
            return expect(title == u"請更新 App"_s
                              && find<kit::Button>(&app, u"noticePrimary"_s)->text() == u"立即更新"_s,
                          u"the update notice"_s);
        return expect(title == u"目前無法使用"_s && !pill, u"the failed first check"_s);
    }
    if (shot == "picker"_L1) {
        auto *picker = find<screens::WorkspacePickerScreen>(&app, u"workspacePicker"_s);
        // Three rows, matching the three workspaces that the picker shot serves.
        return expect(shown(picker) && picker->list()->model()->rowCount() == 3, u"the picker with three shops"_s);
    }
    if (shot == "home"_L1)
        return expect(shownShop(&app) == u"晨光咖啡"_s, u"the shop's home"_s);
    // An unknown name reports a mismatch rather than an empty string, so a shot added without a
    // check fails.
    return shot + u": no check for this shot"_s;
}

} // namespace

// init gives every test function and every data row a fresh Harness, and cleanup destroys it, so
// replies, storage and recorded requests never carry over.
class TestScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void phaseToScreen_data();
    void phaseToScreen();
    void noticeScreen_data();
    void noticeScreen();
    void noticePrimaryOpensAddress_data();
    void noticePrimaryOpensAddress();
    void recheckShowsBusyWithoutFade();
    void crossFades();
    void switchingShopShowsPicker();
    void loginValidation_data();
    void loginValidation();
    void loginByKeyboard();
    void loginErrorAndSingleRequest();
    void loginLayoutFollowsSize();
    void loginOpensServerPages();
    void codeFormVerifies();
    void codeFormCountdownAndResend();
    void codeFormCancelAndNewChallenge();
    void pickerChoosesWorkspace_data();
    void pickerChoosesWorkspace();
    void standinSignInPickAndSignOut();
    void screenshots();

private:
    std::unique_ptr<RavoskApp> showApp(bool start = true);

    std::unique_ptr<Harness> h;
};

void TestScreens::initTestCase()
{
    // The system setting must not change the theme under the tests.
    qputenv("RAVOSK_THEME", "light");
    // Runs after the variable is set, so the defaults are applied with the light theme forced.
    applyApplicationDefaults();
}

void TestScreens::init()
{
    h = std::make_unique<Harness>();
}

void TestScreens::cleanup()
{
    // After the harness is gone, deferred deletions are delivered, so screens this test scheduled
    // for deletion are removed before the next test starts.
    h.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<RavoskApp> TestScreens::showApp(bool start)
{
    // The app is given the harness's controller, so make() must already have run.
    auto app = std::make_unique<RavoskApp>(h->auth.get());
    app->resize(1280, 820);
    app->show();
    // With start false the controller is never started, which the splash row relies on; a start
    // that times out returns null, which callers catch with QVERIFY(app).
    if (start && !h->start())
        return nullptr;
    // Ends any cross-fade at once, so only the current screen is left to find and click.
    app->finishFade();
    settle();
    return app;
}

void TestScreens::phaseToScreen_data()
{
    // picker true means the picker is visible inside the current screen with two rows; an empty
    // shop means the home shop is not checked.
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QJsonObject>("doc");
    QTest::addColumn<QString>("storedWorkspace");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<QString>("shop");

    const QJsonObject refused{{u"entitled"_s, false}, {u"state"_s, u"suspended"_s}};
    const QJsonObject tooOld{{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}}}};
    // A stored token but no start, so the app is still on the splash screen.
    QTest::newRow("starting") << false << true << accountDoc() << QString() << u"screens::SplashScreen"_s << false << QString();
    QTest::newRow("logged out") << true << false << accountDoc() << QString() << u"screens::LoginScreen"_s << false << QString();
    QTest::newRow("blocked") << true << true << accountDoc(refused) << QString() << u"screens::BlockedScreen"_s << false << QString();
    QTest::newRow("update required") << true << true << accountDoc(tooOld) << QString() << u"screens::BlockedScreen"_s << false << QString();
    QTest::newRow("ready, one workspace") << true << true << accountDoc() << QString() << u"screens::HomeShell"_s << false << u"晨光咖啡"_s;
    // With two workspaces and no stored choice the picker covers the home shell; a stored id
    // absent from the list, "9" here, is treated like no choice at all.
    QTest::newRow("ready, two, none chosen") << true << true << twoWorkspaces() << QString() << u"screens::HomeShell"_s << true << QString();
    QTest::newRow("ready, two, stored choice") << true << true << twoWorkspaces() << u"2"_s << u"screens::HomeShell"_s << false << u"二號店"_s;
    QTest::newRow("ready, two, stored choice gone") << true << true << twoWorkspaces() << u"9"_s << u"screens::HomeShell"_s << true << QString();
    // A refused account with two workspaces and no choice still shows the picker, inside the
    // notice screen.
    QTest::newRow("blocked, two, none chosen") << true << true << twoWorkspaces(refused) << QString() << u"screens::BlockedScreen"_s << true << QString();
}

void TestScreens::phaseToScreen()
{
    QFETCH(bool, started);
    QFETCH(bool, withToken);
    QFETCH(QJsonObject, doc);
    QFETCH(QString, storedWorkspace);
    QFETCH(QString, screen);
    QFETCH(bool, picker);
    QFETCH(QString, shop);

    // Stored before make(), so the controller can read the choice when it starts.
    if (!storedWorkspace.isEmpty())
        h->storage.values.insert(u"ravosk.workspace_id"_s, storedWorkspace);
    h->serve(u"me"_s, ok(doc));
    h->make(withToken);
    auto app = showApp(started);
    QVERIFY(app);
    QCOMPARE(QString::fromLatin1(app->currentScreen()->metaObject()->className()), screen);
    // find searches only the current screen, so the picker counts only when it belongs to the
    // screen being shown.
    auto *pickerScreen = find<screens::WorkspacePickerScreen>(app.get(), u"workspacePicker"_s);
    QCOMPARE(shown(pickerScreen), picker);
    if (picker)
        QCOMPARE(pickerScreen->list()->model()->rowCount(), 2);
    if (!shop.isEmpty())
        QCOMPARE(shownShop(app.get()), shop);
}

void TestScreens::noticeScreen_data()
{
    QTest::addColumn<QJsonObject>("doc");
    QTest::addColumn<QString>("storedWorkspace");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("switchLabel");

    // Every row expects the account pill, labelled with the fixed prefix and the owner email.
    const QString pill = u"登入帳號："_s + kOwnerEmail;
    const auto refused = [](const QString &state, const QString &message) {
        return accountDoc({{u"entitled"_s, false}, {u"state"_s, state}, {u"message"_s, message}});
    };
    // The server message becomes the notice text, the states email_unverified and owner_disabled
    // choose their own titles, any other state gets the generic title, and an empty state and
    // message falls back to a default text.
    QTest::newRow("other state") << refused(u"suspended"_s, u"帳號已停用"_s) << QString() << u"目前無法使用"_s
                                 << u"帳號已停用"_s << pill << u"開啟官網會員中心"_s << QString();
    QTest::newRow("empty state and message") << refused(QString(), QString()) << QString() << u"目前無法使用"_s
                                             << u"請聯絡客服"_s << pill << u"開啟官網會員中心"_s << QString();
    QTest::newRow("email unverified") << refused(u"email_unverified"_s, u"請到信箱點擊驗證連結"_s) << QString()
                                      << u"請先驗證信箱"_s << u"請到信箱點擊驗證連結"_s << pill << u"開啟官網會員中心"_s << QString();
    QTest::newRow("owner disabled") << refused(u"owner_disabled"_s, u"店主帳號已暫停"_s) << QString()
                                    << u"店家目前無法使用"_s << u"店主帳號已暫停"_s << pill << u"開啟官網會員中心"_s << QString();
    // The update text embeds 2.20.0 from make() and the server's latest version; with a download
    // address the primary button reads differently than without one.
    QTest::newRow("update required")
        << accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}, {u"latest_version_windows"_s, u"3.1.0"_s},
                                              {u"download_windows"_s, u"https://example.com/velmora.exe"_s}}}})
        << QString() << u"請更新 App"_s
        << u"目前版本 2.20.0 已停止支援，請更新到 3.1.0 版後再使用。資料與登入狀態都會保留。"_s << pill << u"立即更新"_s << QString();
    QTest::newRow("update without latest or download")
        << accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}}}}) << QString() << u"請更新 App"_s
        << u"目前版本 2.20.0 已停止支援，請更新到 最新 版後再使用。資料與登入狀態都會保留。"_s << pill << u"檢查更新"_s << QString();
    // A min_version above the package version takes precedence even though entitled is false.
    QTest::newRow("update wins over refusal")
        << accountDoc({{u"entitled"_s, false}, {u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}}}}) << QString()
        << u"請更新 App"_s << u"目前版本 2.20.0 已停止支援，請更新到 最新 版後再使用。資料與登入狀態都會保留。"_s << pill
        << u"檢查更新"_s << QString();
    // The switch button appears only in this row, where there are two workspaces, and it names the
    // stored shop.
    QTest::newRow("two workspaces, one chosen")
        << twoWorkspaces({{u"entitled"_s, false}, {u"message"_s, u"方案已到期"_s}}) << u"2"_s << u"目前無法使用"_s
        << u"方案已到期"_s << pill << u"開啟官網會員中心"_s << u"切換到其他店家（目前：二號店）"_s;
}

void TestScreens::noticeScreen()
{
    QFETCH(QJsonObject, doc);
    QFETCH(QString, storedWorkspace);
    if (!storedWorkspace.isEmpty())
        h->storage.values.insert(u"ravosk.workspace_id"_s, storedWorkspace);
    h->serve(u"me"_s, ok(doc));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);
    QVERIFY(qobject_cast<screens::BlockedScreen *>(app->currentScreen()));

    QTEST(text(app.get(), u"noticeTitle"_s), "title");
    QTEST(text(app.get(), u"noticeText"_s), "text");
    QFETCH(QString, pill);
    auto *pillWidget = find<kit::StatusPill>(app.get(), u"accountPill"_s);
    QCOMPARE(shown(pillWidget), !pill.isEmpty());
    if (!pill.isEmpty()) {
        QCOMPARE(pillWidget->label(), pill);
        // The pill uses the neutral tone with the person icon and no dot.
        QCOMPARE(pillWidget->tone(), kit::StatusTone::neutral);
        QCOMPARE(pillWidget->icon(), std::optional(kit::Icon::person));
        QVERIFY(!pillWidget->dot());
    }
    QTEST(find<kit::Button>(app.get(), u"noticePrimary"_s)->text(), "primary");
    QFETCH(QString, switchLabel);
    auto *switchButton = find<kit::Button>(app.get(), u"noticeSwitch"_s);
    QCOMPARE(shown(switchButton), !switchLabel.isEmpty());
    if (!switchLabel.isEmpty())
        QCOMPARE(switchButton->text(), switchLabel);
    // The recheck button is expected on every notice, whatever the row.
    QVERIFY(shown(find<kit::Button>(app.get(), u"noticeRecheck"_s)));
}

void TestScreens::noticePrimaryOpensAddress_data()
{
    QTest::addColumn<QJsonObject>("doc");
    QTest::addColumn<bool>("browserFails");
    QTest::addColumn<QString>("opened");  // "SERVER" stands for the account server's address

    const QJsonObject refused{{u"entitled"_s, false}};
    QJsonObject withPage = refused;
    withPage.insert(u"account_url"_s, u"https://account.example.com/me"_s);
    // The server's account_url is opened when given; otherwise the server address plus
    // /account.php. A failing browser still records the address, an update opens the download
    // address, and with no download address nothing is opened.
    QTest::newRow("account page from the server") << accountDoc(withPage) << false << u"https://account.example.com/me"_s;
    QTest::newRow("empty account page") << accountDoc(refused) << false << u"SERVER/account.php"_s;
    QTest::newRow("browser fails") << accountDoc(refused) << true << u"SERVER/account.php"_s;
    QTest::newRow("download address")
        << accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s},
                                              {u"download_windows"_s, u"https://example.com/velmora.exe"_s}}}})
        << false << u"https://example.com/velmora.exe"_s;
    QTest::newRow("no download address")
        << accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}}}}) << false << QString();
}

void TestScreens::noticePrimaryOpensAddress()
{
    QFETCH(QJsonObject, doc);
    QFETCH(bool, browserFails);
    QFETCH(QString, opened);
    // The placeholder is replaced at run time with the canned server's base URL.
    opened.replace(u"SERVER"_s, h->server->baseUrl());
    h->browserFails = browserFails;
    h->serve(u"me"_s, ok(doc));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);
    QTest::mouseClick(find<kit::Button>(app.get(), u"noticePrimary"_s), Qt::LeftButton);
    if (opened.isEmpty()) {
        // Gives a launch request 50 ms to arrive, then checks that none did.
        QTest::qWait(50);
        QVERIFY(h->opened.isEmpty());
        return;
    }
    // QTRY because the launcher is reached through the messenger, not within the click.
    QTRY_COMPARE(h->opened, QStringList{opened});
    QVERIFY(h->flushMessenger());  // the browser's answer has arrived
    if (browserFails)
        QTRY_COMPARE(kit::floatingNoticeText(app.get()), u"無法開啟瀏覽器："_s + opened);
    else
        QVERIFY(kit::floatingNoticeText(app.get()).isEmpty());
}

void TestScreens::recheckShowsBusyWithoutFade()
{
    // The same refused document answers both checks, so the recheck leaves the phase unchanged.
    h->serve(u"me"_s, ok(accountDoc({{u"entitled"_s, false}})));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);
    QWidget *screen = app->currentScreen();
    QSignalSpy switches(app.get(), &RavoskApp::screenSwitched);
    auto *recheck = find<kit::Button>(app.get(), u"noticeRecheck"_s);
    QTest::mouseClick(recheck, Qt::LeftButton);
    // Checking is already true right after the click, so the click starts the check itself and the
    // answer arrives later.
    QVERIFY(h->auth->checking());
    QVERIFY(recheck->busy());
    QVERIFY(!recheck->isEnabled());
    QTRY_VERIFY(!h->auth->checking());
    // The recheck produced no screen switch, the same screen widget stays, and a second "me"
    // request reached the server.
    QCOMPARE(switches.size(), 0);
    QVERIFY(!recheck->busy());
    QVERIFY(recheck->isEnabled());
    QCOMPARE(app->currentScreen(), screen);
    QCOMPARE(h->sent(u"me"_s).size(), 2);
}

void TestScreens::crossFades()
{
    h->serve(u"me"_s, ok(accountDoc({{u"entitled"_s, false}})));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);

    // blocked → updateRequired: the old notice fades out under the new one.
    h->serve(u"me"_s, ok(accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s}}}})));
    QWidget *before = app->currentScreen();
    QSignalSpy switches(app.get(), &RavoskApp::screenSwitched);
    QTest::mouseClick(find<kit::Button>(app.get(), u"noticeRecheck"_s), Qt::LeftButton);
    // The second argument of screenSwitched is true for this switch and false for the later switch
    // to the login screen.
    QTRY_COMPARE(switches.size(), 1);
    QCOMPARE(switches.first().at(0).value<core::AuthPhase>(), core::AuthPhase::updateRequired);
    QVERIFY(switches.first().at(1).toBool());
    QVERIFY(app->currentScreen() != before);
    QVERIFY(qobject_cast<screens::BlockedScreen *>(app->currentScreen()));
    // Once the fade has finished, the outgoing screen is no longer shown.
    QTRY_VERIFY(!app->fading());
    QVERIFY(!app->outgoingShown());

    // ready → loggedOut: nothing stays behind the login screen.
    h->serve(u"me"_s, ok(accountDoc()));
    // Runs the check directly through the controller instead of through the recheck button.
    QVERIFY(h->checkAndWait());
    QCOMPARE(app->shownPhase(), core::AuthPhase::ready);
    // Lets the ready screen settle and clears the spy, so the count below holds only the logout
    // switch.
    app->finishFade();
    settle();
    switches.clear();
    h->auth->logout(); // what the account menu's sign-out runs
    // The switch happens within logout() itself, whereas the logout request reaches the server
    // later, hence the QTRY below.
    QCOMPARE(app->shownPhase(), core::AuthPhase::loggedOut);
    QVERIFY(qobject_cast<screens::LoginScreen *>(app->currentScreen()));
    QCOMPARE(switches.size(), 1);
    QVERIFY(!switches.first().at(1).toBool());
    QVERIFY(!app->outgoingShown());
    QTRY_COMPARE(h->sent(u"logout"_s).size(), 1);
}

void TestScreens::switchingShopShowsPicker()
{
    // The stored choice is workspace 1, so the switch button names the first shop.
    h->storage.values.insert(u"ravosk.workspace_id"_s, u"1"_s);
    h->serve(u"me"_s, ok(twoWorkspaces({{u"entitled"_s, false}})));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);
    auto *blocked = qobject_cast<screens::BlockedScreen *>(app->currentScreen());
    QVERIFY(blocked);
    QCOMPARE(find<kit::Button>(app.get(), u"noticeSwitch"_s)->text(), u"切換到其他店家（目前：晨光咖啡）"_s);
    QTest::mouseClick(find<kit::Button>(app.get(), u"noticeSwitch"_s), Qt::LeftButton);
    // The picker opens inside the notice screen; the app does not switch screens.
    QVERIFY(blocked->showsPicker());
    QCOMPARE(app->currentScreen(), blocked);
}

void TestScreens::loginValidation_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("emailError");
    QTest::addColumn<bool>("passwordError");
    // In the "empty password" row the email has blanks around it and still raises no email error;
    // only the missing password is flagged.
    QTest::newRow("no @") << u"owner.example.com"_s << u"pw"_s << true << false;
    QTest::newRow("empty password") << u"  a@b  "_s << QString() << false << true;
    QTest::newRow("both") << QString() << QString() << true << true;
}

void TestScreens::loginValidation()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, emailError);
    QFETCH(bool, passwordError);
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    find<kit::TextField>(app.get(), u"loginEmail"_s)->setText(email);
    find<kit::TextField>(app.get(), u"loginPassword"_s)->setText(password);
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);
    QCOMPARE(shown(find<QLabel>(app.get(), u"emailError"_s)), emailError);
    QCOMPARE(find<kit::TextField>(app.get(), u"loginEmail"_s)->hasError(), emailError);
    QCOMPARE(shown(find<QLabel>(app.get(), u"passwordError"_s)), passwordError);
    // Both texts are compared in every row, so both error labels must exist with their fixed text
    // even when hidden.
    QCOMPARE(text(app.get(), u"emailError"_s), u"請輸入電子郵件"_s);
    QCOMPARE(text(app.get(), u"passwordError"_s), u"請輸入密碼"_s);
    // A short wait, so a wrongly sent login request would have arrived before the check.
    QTest::qWait(50);
    QVERIFY(h->sent(u"login"_s).isEmpty());
}

void TestScreens::loginByKeyboard()
{
    QJsonObject reply = accountDoc();
    reply.insert(u"token"_s, u"new-session"_s);
    h->serve(u"login"_s, ok(reply));
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    // Keyboard focus and key handling need an active window.
    QApplication::setActiveWindow(app.get());
    QVERIFY(QTest::qWaitForWindowActive(app.get()));

    QLineEdit *email = find<kit::TextField>(app.get(), u"loginEmail"_s)->editor();
    QLineEdit *password = find<kit::TextField>(app.get(), u"loginPassword"_s)->editor();
    QTRY_VERIFY(email->hasFocus());
    // The sent email must equal kOwnerEmail, so the leading blank and the capitals typed here are
    // normalized before sending; Return in the email field moves focus to the password field.
    QTest::keyClicks(email, u" Owner@Example.com"_s);
    QTest::keyClick(email, Qt::Key_Return);
    QVERIFY(password->hasFocus());
    QTest::keyClicks(password, u"s3cret pw"_s);
    QTest::keyClick(password, Qt::Key_Return);
    // Checked right after the key, before the server has answered: the button is busy and the
    // fields are disabled.
    QVERIFY(find<kit::Button>(app.get(), u"loginSubmit"_s)->busy());
    QVERIFY(!email->isEnabled());

    QTRY_COMPARE(app->shownPhase(), core::AuthPhase::ready);
    const auto logins = h->sent(u"login"_s);
    QCOMPARE(logins.size(), 1);
    QCOMPARE(jsonBody(logins.first()).value(u"email"_s).toString(), kOwnerEmail);
    // The password is sent exactly as typed, including its inner blank.
    QCOMPARE(jsonBody(logins.first()).value(u"password"_s).toString(), u"s3cret pw"_s);
    QCOMPARE(shownShop(app.get()), u"晨光咖啡"_s);
}

void TestScreens::loginErrorAndSingleRequest()
{
    h->serve(u"login"_s, Response::json(403, R"({"ok":false,"error":"bad_credentials","message":"帳號或密碼錯誤"})"));
    // A stored last email fills the email field when the login screen opens.
    h->storage.values.insert(u"ravosk.last_email"_s, kOwnerEmail);
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    QCOMPARE(find<kit::TextField>(app.get(), u"loginEmail"_s)->text(), kOwnerEmail);
    find<kit::TextField>(app.get(), u"loginPassword"_s)->setText(u"wrong"_s);
    auto *submit = find<kit::Button>(app.get(), u"loginSubmit"_s);
    // Two clicks and a direct submit() while the first request is pending; only one login request
    // may reach the server.
    QTest::mouseClick(submit, Qt::LeftButton);
    QTest::mouseClick(submit, Qt::LeftButton);
    static_cast<screens::LoginScreen *>(app->currentScreen())->submit();
    // The error callout exists only once the answer has arrived, hence QTRY on its existence.
    QTRY_VERIFY(find<kit::Callout>(app.get(), u"loginError"_s));
    QCOMPARE(find<kit::Callout>(app.get(), u"loginError"_s)->message(), u"帳號或密碼錯誤"_s);
    QCOMPARE(find<kit::Callout>(app.get(), u"loginError"_s)->tone(), kit::StatusTone::danger);
    QCOMPARE(h->sent(u"login"_s).size(), 1);
    QVERIFY(!submit->busy());
    QCOMPARE(app->shownPhase(), core::AuthPhase::loggedOut);
}

void TestScreens::loginLayoutFollowsSize()
{
    // make() is still needed, since the login screen takes the controller.
    h->make(false);
    // Inside a plain window, so the screen's size is set by hand.
    QWidget window;
    window.resize(1600, 1000);
    auto *screen = new screens::LoginScreen(h->auth.get(), &window);
    window.show();
    const auto resize = [&](int w, int height) {
        screen->resize(w, height);
        settle();
    };
    // 820 wide is wide, and the panel is half the width minus the inset (410 minus kPanelInset);
    // at 819 the layout turns narrow and the panel is hidden.
    resize(820, 900);
    QVERIFY(screen->wide());
    QVERIFY(shown(screen->brandPanel()));
    QCOMPARE(screen->brandPanel()->width(), 410 - screens::LoginScreen::kPanelInset);
    resize(819, 900);
    QVERIFY(!screen->wide());
    QVERIFY(!shown(screen->brandPanel()));
    // The chat preview needs a panel taller than 640.
    resize(1280, 640 + 2 * screens::LoginScreen::kPanelInset);
    QCOMPARE(screen->brandPanel()->height(), 640);
    QVERIFY(!screen->brandPanel()->chatShown());
    resize(1280, 641 + 2 * screens::LoginScreen::kPanelInset);
    QCOMPARE(screen->brandPanel()->height(), 641);
    QVERIFY(screen->brandPanel()->chatShown());
    // The panel is half the width but at most 640.
    resize(1600, 820);
    // At 1600 wide, half would be 800, but the cap of 640 applies before the inset is taken off.
    QCOMPARE(screen->brandPanel()->width(), 640 - screens::LoginScreen::kPanelInset);
}

void TestScreens::loginOpensServerPages()
{
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    // The forgot link is found as a QAbstractButton, not a kit::Button; both pages are the server
    // address plus a fixed path, opened in click order.
    QTest::mouseClick(find<QAbstractButton>(app.get(), u"loginForgot"_s), Qt::LeftButton);
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginRegister"_s), Qt::LeftButton);
    QTRY_COMPARE(h->opened, (QStringList{h->server->baseUrl() + u"/forgot.php"_s,
                                         h->server->baseUrl() + u"/register.php"_s}));
}

void TestScreens::codeFormVerifies()
{
    // The login answer asks for a code with a 30-second resend delay, and every verification is
    // rejected with 400.
    h->serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"ch1"_s},
                             {u"email"_s, u"o***@example.com"_s}, {u"resend_after"_s, 30}}));
    h->serve(u"login_verify"_s, Response::json(400, R"({"ok":false,"error":"bad_code","message":"驗證碼不正確"})"));
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    QApplication::setActiveWindow(app.get());
    QVERIFY(QTest::qWaitForWindowActive(app.get()));
    find<kit::TextField>(app.get(), u"loginEmail"_s)->setText(kOwnerEmail);
    find<kit::TextField>(app.get(), u"loginPassword"_s)->setText(u"pw"_s);
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);

    QTRY_VERIFY(find<screens::LoginCodeForm>(app.get(), u"loginCodeForm"_s));
    auto *form = find<screens::LoginCodeForm>(app.get(), u"loginCodeForm"_s);
    // The password form is hidden while the code form is up.
    QVERIFY(!shown(find<QWidget>(app.get(), u"loginPasswordForm"_s)));
    QLineEdit *code = find<kit::TextField>(app.get(), u"loginCode"_s)->editor();
    QTRY_VERIFY(code->hasFocus());

    // Too short: a message, nothing sent.
    QTest::keyClicks(code, u"123"_s);
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(find<kit::Callout>(app.get(), u"codeError"_s)->message(), u"請輸入 6 位數驗證碼"_s);
    QVERIFY(h->sent(u"login_verify"_s).isEmpty());

    // Pasting a code with blanks and dashes keeps the digits and verifies.
    code->clear();
    QApplication::clipboard()->setText(u"12 34-56"_s);
    code->setFocus();
    QTest::keySequence(code, QKeySequence::Paste);
    QCOMPARE(code->text(), u"123456"_s);
    // Pasting six digits sends the code at once, with no button and no Return.
    QVERIFY(form->busy());
    QVERIFY(!code->isEnabled());
    QTRY_VERIFY(!form->busy());
    QCOMPARE(h->sent(u"login_verify"_s).size(), 1);
    QCOMPARE(jsonBody(h->sent(u"login_verify"_s).first()).value(u"code"_s).toString(), u"123456"_s);
    QCOMPARE(find<kit::Callout>(app.get(), u"codeError"_s)->message(), u"驗證碼不正確"_s);
    // A rejected code empties the field for the next attempt.
    QVERIFY(code->text().isEmpty());

    // Typing the sixth digit verifies without the button; more are refused.
    QCOMPARE(screens::LoginCodeForm::digitsOf(u"12 34-567"_s), u"123456"_s);
    QJsonObject reply = accountDoc();
    reply.insert(u"token"_s, u"new-session"_s);
    h->serve(u"login_verify"_s, ok(reply));
    // Five digits do not send; the sixth one does.
    QTest::keyClicks(code, u"65432"_s);
    QVERIFY(!form->busy());
    QTest::keyClicks(code, u"1"_s);
    QVERIFY(form->busy());
    QTRY_COMPARE(app->shownPhase(), core::AuthPhase::ready);
    QCOMPARE(h->sent(u"login_verify"_s).size(), 2);
    QCOMPARE(jsonBody(h->sent(u"login_verify"_s).last()).value(u"code"_s).toString(), u"654321"_s);
}

void TestScreens::codeFormCountdownAndResend()
{
    h->serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"ch1"_s},
                             {u"email"_s, kOwnerEmail}, {u"resend_after"_s, 30}}));
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    find<kit::TextField>(app.get(), u"loginEmail"_s)->setText(kOwnerEmail);
    find<kit::TextField>(app.get(), u"loginPassword"_s)->setText(u"pw"_s);
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);
    QTRY_VERIFY(find<screens::LoginCodeForm>(app.get(), u"loginCodeForm"_s));
    auto *form = find<screens::LoginCodeForm>(app.get(), u"loginCodeForm"_s);
    auto *resend = find<kit::Button>(app.get(), u"codeResend"_s);
    QCOMPARE(resend->text(), u"重寄驗證碼（30 秒）"_s);
    QVERIFY(!resend->isEnabled());

    // The test clock is moved around the challenge's resendAt, and the form is refreshed by hand
    // after each change.
    const QDateTime resendAt = h->auth->twoFactor()->resendAt;
    h->clock.setNow(resendAt.addMSecs(-1000));
    form->refresh();
    // 1000 ms left shows 1 second, yet 900 ms left already enables resend, so the count is in
    // whole seconds rounded down and 0 means ready.
    QCOMPARE(resend->text(), u"重寄驗證碼（1 秒）"_s);
    QVERIFY(!resend->isEnabled());
    h->clock.setNow(resendAt.addMSecs(-900));
    form->refresh();
    QCOMPARE(resend->text(), u"重寄驗證碼"_s);
    QVERIFY(resend->isEnabled());

    // A failed resend: the error and no green notice.
    h->serve(u"login_resend"_s, Response::json(429, R"({"ok":false,"error":"too_many","message":"請稍後再試"})"));
    QTest::mouseClick(resend, Qt::LeftButton);
    QTRY_VERIFY(find<kit::Callout>(app.get(), u"codeError"_s));
    QCOMPARE(find<kit::Callout>(app.get(), u"codeError"_s)->message(), u"請稍後再試"_s);
    QVERIFY(!find<kit::Callout>(app.get(), u"codeInfo"_s));

    // A good one: the green notice, and the countdown starts again.
    h->serve(u"login_resend"_s, ok({{u"ok"_s, true}, {u"resend_after"_s, 60}}));
    QTest::mouseClick(resend, Qt::LeftButton);
    QTRY_VERIFY(find<kit::Callout>(app.get(), u"codeInfo"_s));
    QCOMPARE(find<kit::Callout>(app.get(), u"codeInfo"_s)->message(),
             u"已重新寄出驗證碼，請到信箱查看（也看一下垃圾郵件匣）。"_s);
    QCOMPARE(find<kit::Callout>(app.get(), u"codeInfo"_s)->tone(), kit::StatusTone::success);
    QVERIFY(!find<kit::Callout>(app.get(), u"codeError"_s));
    QCOMPARE(resend->text(), u"重寄驗證碼（60 秒）"_s);
    QVERIFY(!resend->isEnabled());
    QCOMPARE(find<screens::LoginCodeForm>(app.get(), u"loginCodeForm"_s), form);
    // The code field has the focus back, ready for the new code.
    QCOMPARE(form->window()->focusWidget(), find<kit::TextField>(app.get(), u"loginCode"_s)->editor());
}

void TestScreens::codeFormCancelAndNewChallenge()
{
    // This login answer has no email and no resend delay; the code form still appears.
    h->serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"ch1"_s}}));
    h->make(false);
    auto app = showApp();
    QVERIFY(app);
    auto *screen = qobject_cast<screens::LoginScreen *>(app->currentScreen());
    find<kit::TextField>(app.get(), u"loginEmail"_s)->setText(kOwnerEmail);
    find<kit::TextField>(app.get(), u"loginPassword"_s)->setText(u"pw"_s);
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);
    QTRY_VERIFY(screen->codeForm());
    // The QPointer turns null once the cancelled form is deleted; the deletion is deferred, hence
    // QTRY_VERIFY(!first) below.
    QPointer<screens::LoginCodeForm> first = screen->codeForm();

    QTest::mouseClick(find<kit::Button>(app.get(), u"codeCancel"_s), Qt::LeftButton);
    // Cancelling drops the controller's challenge and brings back the password form with both
    // fields still filled.
    QVERIFY(!h->auth->twoFactor());
    QVERIFY(!screen->codeForm());
    QVERIFY(shown(screen->passwordForm()));
    QCOMPARE(find<kit::TextField>(app.get(), u"loginEmail"_s)->text(), kOwnerEmail);
    QCOMPARE(find<kit::TextField>(app.get(), u"loginPassword"_s)->text(), u"pw"_s);
    QTRY_VERIFY(!first);

    // Each challenge gets a fresh form; Esc leaves the code step too.
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);
    QTRY_VERIFY(screen->codeForm());
    auto *second = screen->codeForm();
    QTest::keyClicks(find<kit::TextField>(second, u"loginCode"_s)->editor(), u"12"_s);
    h->serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"ch2"_s}}));
    // A new challenge from a direct login call replaces the open form, and the replacement starts
    // empty although the old one held "12".
    h->auth->login(kOwnerEmail, u"pw"_s, this, [](const std::optional<QString> &) {});
    QTRY_VERIFY(screen->codeForm() && screen->codeForm() != second);
    QVERIFY(find<kit::TextField>(screen->codeForm(), u"loginCode"_s)->text().isEmpty());
    // Escape on the form cancels like the button does, and shows no login error.
    QTest::keyClick(screen->codeForm(), Qt::Key_Escape);
    QVERIFY(!h->auth->twoFactor());
    QVERIFY(shown(screen->passwordForm()));
    QVERIFY(!find<kit::Callout>(app.get(), u"loginError"_s));

    // An expired code step returns to the password form with the reason.
    h->serve(u"login_verify"_s,
             Response::json(410, R"({"ok":false,"error":"challenge_expired","message":"驗證碼已過期，請重新登入"})"));
    QTest::mouseClick(find<kit::Button>(app.get(), u"loginSubmit"_s), Qt::LeftButton);
    QTRY_VERIFY(screen->codeForm());
    // Six typed digits send the code by themselves; the expired challenge closes the code form and
    // shows the server message on the login form.
    QTest::keyClicks(find<kit::TextField>(screen->codeForm(), u"loginCode"_s)->editor(), u"123456"_s);
    QTRY_VERIFY(!screen->codeForm());
    QVERIFY(shown(screen->passwordForm()));
    QTRY_VERIFY(find<kit::Callout>(app.get(), u"loginError"_s));
    QCOMPARE(find<kit::Callout>(app.get(), u"loginError"_s)->message(), u"驗證碼已過期，請重新登入"_s);
}

void TestScreens::pickerChoosesWorkspace_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

void TestScreens::pickerChoosesWorkspace()
{
    QFETCH(bool, keyboard);
    h->serve(u"me"_s, ok(twoWorkspaces()));
    h->make(true);
    auto app = showApp();
    QVERIFY(app);
    auto *picker = find<screens::WorkspacePickerScreen>(app.get(), u"workspacePicker"_s);
    QVERIFY(shown(picker));
    // The first row displays the shop name; the second row's relation text is built from the owner
    // name it carries.
    QCOMPARE(picker->list()->model()->index(0, 0).data().toString(), u"晨光咖啡"_s);
    QCOMPARE(picker->list()->model()->index(1, 0).data(kit::WorkspaceListModel::RelationRole).toString(),
             u"王大明 邀請你加入"_s);
    QCOMPARE(find<kit::StatusPill>(picker, u"accountPill"_s)->label(), u"登入帳號："_s + kOwnerEmail);

    // By mouse, the row is clicked at its centre; by keyboard, a single Down must reach the second
    // row, so the current row starts on the first.
    const QModelIndex second = picker->list()->model()->index(1, 0);
    if (keyboard) {
        QApplication::setActiveWindow(app.get());
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        picker->list()->setFocus();
        QTest::keyClick(picker->list(), Qt::Key_Down);
        QCOMPARE(picker->list()->currentIndex(), second);
        QTest::keyClick(picker->list(), Qt::Key_Return);
    } else {
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                          picker->list()->visualRect(second).center());
    }
    // The choice is set on the controller at once; saving it and the new "me" request with
    // workspace_id 2 happen asynchronously.
    QCOMPARE(h->auth->workspaceId(), std::optional(u"2"_s));
    QTRY_COMPARE(h->storage.values.value(u"ravosk.workspace_id"_s), u"2"_s);
    QTRY_COMPARE(h->sent(u"me"_s).size(), 2);
    QVERIFY(h->sent(u"me"_s).last().query().queryItemValue(u"workspace_id"_s) == u"2"_s);
    QTRY_COMPARE(shownShop(app.get()), u"二號店"_s);
    QVERIFY(!shown(picker));
}

// The whole way through against the real stand-in: sign in by keyboard,
// pick a shop, sign out.
void TestScreens::standinSignInPickAndSignOut()
{
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString error = standin.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    h->make(false, standin.baseUrl());
    auto app = showApp();
    QVERIFY(app);
    QApplication::setActiveWindow(app.get());
    QVERIFY(QTest::qWaitForWindowActive(app.get()));

    QLineEdit *email = find<kit::TextField>(app.get(), u"loginEmail"_s)->editor();
    QTRY_VERIFY(email->hasFocus());
    QTest::keyClicks(email, kOwnerEmail);
    // Tab moves the focus here, and the keypad Enter key submits, unlike the Return used in
    // loginByKeyboard.
    QTest::keyClick(email, Qt::Key_Tab);
    QLineEdit *password = find<kit::TextField>(app.get(), u"loginPassword"_s)->editor();
    QVERIFY(password->hasFocus());
    QTest::keyClicks(password, standin.demoPassword());
    QTest::keyClick(password, Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(app->shownPhase() == core::AuthPhase::ready, 20000);
    settle();

    auto *picker = find<screens::WorkspacePickerScreen>(app.get(), u"workspacePicker"_s);
    QVERIFY(shown(picker));
    QListView *list = picker->list();
    int cafe = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 0).data().toString() == u"小森咖啡"_s)
            cafe = row;
    QVERIFY(cafe >= 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(cafe, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(shownShop(app.get()), u"小森咖啡"_s, 20000);

    // Waits until the check that followed the shop choice has finished before signing out.
    QTRY_VERIFY(!h->auth->checking());
    settle();
    h->auth->logout(); // what the account menu's sign-out runs
    QCOMPARE(app->shownPhase(), core::AuthPhase::loggedOut);
    settle();
    // The email field keeps the signed-out account's email.
    QCOMPARE(find<kit::TextField>(app.get(), u"loginEmail"_s)->text(), kOwnerEmail);
}

// Renders every start screen in both themes, wide and narrow, as PNGs into
// $RAVOSK_SHOTS_DIR, for looking at.
void TestScreens::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    // Creates the directory, with any missing parents, before the shots are written.
    QDir().mkpath(dir);

    struct Shot {
        QString name;
        std::function<void(Harness &)> setUp;  // before the controller starts
        std::function<void(Harness &, RavoskApp &)> drive;  // after it started
        // Only the splash shot sets this to false, so its controller is never started.
        bool start = true;
    };
    // The notice-blocked check in shotMismatch expects exactly this message text.
    const QJsonObject refused{{u"entitled"_s, false}, {u"state"_s, u"suspended"_s},
                              {u"message"_s, u"你的方案已於 2024/05/31 到期，續約後即可繼續使用。"_s}};
    const QList<Shot> shots{
        {u"splash"_s, [](Harness &h) { h.make(true); }, {}, false},
        {u"login"_s, [](Harness &h) { h.make(false); }, {}},
        {u"login-error"_s,
         [](Harness &h) {
             h.serve(u"login"_s, Response::json(403, R"({"ok":false,"error":"bad","message":"帳號或密碼錯誤，請再試一次"})"));
             h.storage.values.insert(u"ravosk.last_email"_s, kOwnerEmail);
             h.make(false);
         },
         [](Harness &, RavoskApp &app) {
             find<kit::TextField>(&app, u"loginPassword"_s)->setText(u"wrong"_s);
             static_cast<screens::LoginScreen *>(app.currentScreen())->submit();
             QVERIFY(QTest::qWaitFor([&] { return find<kit::Callout>(&app, u"loginError"_s) != nullptr; }, 5000));
         }},
        {u"login-code"_s,
         [](Harness &h) {
             h.serve(u"login"_s, ok({{u"ok"_s, true}, {u"two_factor"_s, true}, {u"challenge"_s, u"c"_s},
                                     {u"email"_s, kOwnerEmail}, {u"resend_after"_s, 42}}));
             h.make(false);
         },
         [](Harness &h, RavoskApp &app) {
             bool done = false;
             h.auth->login(kOwnerEmail, u"pw"_s, &app, [&](const std::optional<QString> &) { done = true; });
             QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
         }},
        {u"notice-blocked"_s, [&](Harness &h) { h.serve(u"me"_s, ok(twoWorkspaces(refused))); h.storage.values.insert(u"ravosk.workspace_id"_s, u"1"_s); h.make(true); }, {}},
        {u"notice-update"_s,
         [](Harness &h) {
             h.serve(u"me"_s, ok(accountDoc({{u"app"_s, QJsonObject{{u"min_version"_s, u"3.0.0"_s},
                                                                      {u"latest_version_windows"_s, u"3.1.0"_s},
                                                                      {u"download_windows"_s, u"https://example.com/v.exe"_s}}}})));
             h.make(true);
         },
         {}},
        {u"notice-offline"_s,
         [](Harness &h) {
             // A 502 with an HTML body; shotMismatch expects the refusal title without the account
             // pill.
             h.serve(u"me"_s, Response::json(502, "<html>bad gateway</html>"));
             h.make(true);
         },
         {}},
        {u"picker"_s,
         [](Harness &h) {
             QJsonObject doc = accountDoc({{u"workspaces"_s, QJsonArray{workspace(u"1"_s, u"晨光咖啡 · 信義店"_s, u"owner"_s),
                                                                        workspace(u"2"_s, u"小森髮廊"_s, u"manager"_s, u"王大明"_s),
                                                                        workspace(u"3"_s, QString(), u"frontdesk"_s)}}});
             h.serve(u"me"_s, ok(doc));
             h.make(true);
         },
         {}},
        {u"home"_s, [](Harness &h) { h.serve(u"me"_s, ok(accountDoc())); h.make(true); }, {}},
    };

    for (const Shot &shot : shots) {
        // A fresh harness per shot replaces the previous one, so replies, storage and requests do
        // not leak from shot to shot.
        h = std::make_unique<Harness>();
        shot.setUp(*h);
        auto app = std::make_unique<RavoskApp>(h->auth.get());
        app->resize(1280, 820);
        app->show();
        if (shot.start)
            QVERIFY(h->start());
        if (shot.drive)
            shot.drive(*h, *app);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            for (const QSize size : {QSize(1280, 820), QSize(600, 860)}) {
                app->resize(size);
                // After each resize the fade is ended and 30 ms are given to repaint before the
                // check and the grab.
                app->finishFade();
                QTest::qWait(30);
                const QString wrong = shotMismatch(shot.name, *app);
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
                const QString file = u"%1/screen-%2-%3-%4.png"_s.arg(dir, shot.name, dark ? u"dark"_s : u"light"_s,
                                                                      size.width() < 640 ? u"narrow"_s : u"wide"_s);
                QVERIFY(app->grab().save(file));
            }
        }
        // Back to the light theme, so later shots and tests begin light; the app is destroyed
        // before the next harness replaces its controller.
        theme::AppTheme::instance()->setDark(false, false);
        app.reset();
    }
}

// Supplies main(), creating the application object and running every private slot as a test.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
