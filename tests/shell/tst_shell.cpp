// The home shell: cloud guard decisions, sidebar rows per role, layouts by
// width, shortcuts, page lifetime and the shell's disposal on a shop switch.
#include "core/auth_controller.h"
#include "core/cross_oa_watcher.h"
#include "core/net/session.h"
#include "core/nav_registry.h"
#include "core/notification_watcher.h"
#include "core/open_requests.h"
#include "core/shared_quota.h"
#include "core/workspace_controller.h"
#include "models/workspace.h"
#include "pages/placeholder_page.h"
#include "screens/home_setup_wizard.h"
#include "screens/home_shell.h"
#include "screens/setup_wizard.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/shell/app_sidebar.h"
#include "features/shared/cloud_guard.h"
#include "widgets/shell/command_palette.h"
#include "features/shop/oa_tabs.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/marks.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "features/shared/shared_quota_note.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using View = widgets::CloudGuard::View;

namespace {

// Waits until the window has its new width and the sidebar has finished
// moving to its form at that width (it animates between the two).
bool sidebarSettled(screens::HomeShell *home, int width)
{
    return QTest::qWaitFor([&] {
        widgets::AppSidebar *bar = home->shell()->sidebar();
        if (home->width() != width || bar->animating())
            return false;
        if (!bar->isVisible())
            return true;  // narrow: the sidebar lives in the drawer
        return bar->width() == (bar->inputs().collapsed ? widgets::AppSidebar::kCollapsedWidth
                                                        : widgets::AppSidebar::kExpandedWidth);
    }, 5000);
}

// Whether a label under root shows a text containing part where the user
// sees it once scrolled to.
bool showsTextContaining(QWidget *root, const QString &part)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (!l->isVisible() || !l->text().contains(part))
            continue;
        testsupport::scrollIntoView(l);
        if (testsupport::userCanSee(l))
            return true;
    }
    return false;
}

// The shown texts under root that mention a version, for a failure's message.
QString versionTexts(QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisible() && l->text().contains(u"0."_s))
            out << l->text();
    }
    return out.join(u" | "_s);
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void guardDecision_data();
    void guardDecision();
    void versionNoticesBehindTheGuard_data();
    void versionNoticesBehindTheGuard();
    void sidebarRowsPerRole_data();
    void sidebarRowsPerRole();
    void sidebarOtherShopsBadge();
    void layoutByWidth_data();
    void layoutByWidth();
    void digitShortcuts();
    void shortcutsAfterSidebarClick();
    void narrowLayoutNamesNoShortcuts();
    void accountMenuStaysInTheWindow();
    void menusSurviveSidebarRebuild();
    void logoutAsksFirst();
    void pageTitleIsTheSection();
    void pageCreatedAndReleased();
    void draftShopShowsSetupPanel();
    void shopSwitchDisposesOldShell();
    void feedBadgesAndTaps();
    void pollRebuildsNothing_data();
    void pollRebuildsNothing();
    void tapOfAnotherShopSwitchesFirst();
    void pushTaps();
    void sharedQuotaNoteOnTheAiPage();
    void screenshots();

private:
    std::unique_ptr<screens::HomeShell> openShell(const QString &email, const QString &shop);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    // Stand-ins whose salon Worker reports an older version, by that version.
    std::map<QString, std::unique_ptr<testsupport::StandinProcess>> m_reporting;
};

void TestShell::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
}

void TestShell::cleanupTestCase()
{
    m_session.reset();
    m_reporting.clear();
    m_standin.reset();
}

std::unique_ptr<screens::HomeShell> TestShell::openShell(const QString &email, const QString &shop)
{
    return testsupport::openHomeShell(m_session, *m_standin, email, shop);
}

void TestShell::guardDecision_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("status");  // empty: no workspace record
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("view");
    const QString v = u"0.13.1"_s;
    QTest::newRow("not loaded") << false << u"deployed"_s << v << v << u"owner"_s << int(View::loading);
    QTest::newRow("owner, no record") << true << QString() << v << v << u"owner"_s << int(View::ownerSetup);
    QTest::newRow("owner, draft") << true << u"draft"_s << v << v << u"owner"_s << int(View::ownerSetup);
    QTest::newRow("staff, draft") << true << u"draft"_s << v << v << u"staff"_s << int(View::memberSetup);
    QTest::newRow("manager, no record") << true << QString() << v << v << u"manager"_s << int(View::memberSetup);
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s}) {
        const bool owner = role == u"owner"_s;
        QTest::addRow("%s, equal", qPrintable(role)) << true << u"deployed"_s << v << v << role << int(View::page);
        QTest::addRow("%s, patch only older", qPrintable(role))
            << true << u"deployed"_s << u"0.13.0"_s << v << role << int(View::page);
        QTest::addRow("%s, newer than latest", qPrintable(role))
            << true << u"deployed"_s << u"0.14.0"_s << v << role << int(View::page);
        QTest::addRow("%s, minor older", qPrintable(role))
            << true << u"deployed"_s << u"0.12.9"_s << v << role
            << int(owner ? View::ownerUpdate : View::memberUpdate);
        QTest::addRow("%s, major older", qPrintable(role))
            << true << u"deployed"_s << u"0.13.1"_s << u"1.0.0"_s << role
            << int(owner ? View::ownerUpdate : View::memberUpdate);
        // No version recorded ("-"): the guard lets the page through, and
        // the page's own gates read the Worker's reported version (the only
        // way a shop reaches the 0.9.0 and 0.10.0 update notices).
        QTest::addRow("%s, none recorded", qPrintable(role)) << true << u"deployed"_s << u"-"_s << v << role
                                                             << int(View::page);
    }
}

void TestShell::guardDecision()
{
    QFETCH(bool, loaded);
    QFETCH(QString, status);
    QFETCH(QString, installed);
    QFETCH(QString, latest);
    QFETCH(QString, role);
    QFETCH(int, view);
    std::optional<models::Workspace> ws;
    if (!status.isEmpty()) {
        ws.emplace();
        ws->id = u"1"_s;
        ws->status = status;
        if (installed != u"-"_s)
            ws->workerVersion = installed;
        ws->latestWorkerVersion = latest;
    }
    QCOMPARE(int(widgets::CloudGuard::decide(loaded, ws, role)), view);
}

void TestShell::versionNoticesBehindTheGuard_data()
{
    QTest::addColumn<QString>("reports");  // the salon Worker's version (stand-in option)
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("notice");   // part of a text the page shows
    QTest::newRow("external AI providers, 0.5.4")
        << u"0.5.4"_s << u"ai.settings"_s << u"需要先把雲端客服更新到 0.6.0，才能使用 OpenAI 與 Gemini（目前 0.5.4）"_s;
    QTest::newRow("add-ons, 0.8.4") << u"0.8.4"_s << u"bookings.addons"_s << u"需要先把雲端客服更新到 0.9.0"_s;
    QTest::newRow("staff roster, 0.9.9") << u"0.9.9"_s << u"staff.list"_s << u"需要先把雲端客服更新到 0.10.0"_s;
    QTest::newRow("webhook forwards, 0.10.2")
        << u"0.10.2"_s << u"settings.webhooks"_s << u"需要先把雲端客服更新到 0.11.0"_s;
    QTest::newRow("group replies, 0.10.2") << u"0.10.2"_s << u"ai.settings"_s << u"需要先把雲端客服更新到 0.11.0"_s;
    QTest::newRow("group replies, no version") << u"none"_s << u"ai.settings"_s << u"目前 舊版"_s;
}

// A Worker older than the latest in its last part, or reporting an older
// version than the account server lists, gets through the cloud guard; the
// page then names the update its feature needs.
void TestShell::versionNoticesBehindTheGuard()
{
    QFETCH(QString, reports);
    QFETCH(QString, page);
    QFETCH(QString, notice);
    auto &standin = m_reporting[reports];
    if (!standin) {
        standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
        QCOMPARE(standin->start({u"--worker-reports"_s, reports}), QString());
    }
    std::unique_ptr<testsupport::Session> session;
    auto home = testsupport::openHomeShell(session, *standin, u"owner@example.com"_s, u"1"_s);
    QVERIFY(testsupport::showAt(home.get(), 1440));
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded() && shell->controller()->cloud(), 20000);
    QCOMPARE(shell->controller()->cloud()->version, reports == u"none"_s ? QString() : reports);
    shell->go(page);
    QCOMPARE(shell->currentId(), page);
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    if (!guard)
        guard = shell->pageElement()->findChild<widgets::CloudGuard *>();
    QVERIFY(guard);
    QTRY_COMPARE_WITH_TIMEOUT(int(guard->view()), int(View::page), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(showsTextContaining(shell->pageElement(), notice),
                              qPrintable(notice + u" among: "_s + versionTexts(shell->pageElement())), 20000);
}

void TestShell::sidebarRowsPerRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("owner") << u"owner"_s
                           << QStringList{u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s, u"staff"_s,
                                          u"ai"_s, u"line"_s, u"settings"_s};
    QTest::newRow("manager") << u"manager"_s
                             << QStringList{u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s, u"staff"_s,
                                            u"ai"_s, u"line"_s, u"settings"_s};
    QTest::newRow("frontdesk") << u"frontdesk"_s
                               << QStringList{u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s,
                                              u"staff"_s, u"settings"_s};
    QTest::newRow("staff") << u"staff"_s << QStringList{u"overview"_s, u"bookings"_s, u"settings"_s};
}

void TestShell::sidebarRowsPerRole()
{
    QFETCH(QString, role);
    QFETCH(QStringList, groups);
    const core::NavView view = core::NavView::forRole(role);
    widgets::AppSidebar sidebar;
    widgets::SidebarInputs in;
    in.nav = view;
    in.currentId = u"bookings.list"_s;
    in.badges = {{u"inbox.all"_s, 120}};
    sidebar.setInputs(in);
    QCOMPARE(sidebar.rowGroups(), groups);
    // Every row belongs to a group with a visible entry, and the badge sum
    // lands on the group of its entry.
    for (const QString &g : groups)
        QVERIFY(!view.entriesOf(g).isEmpty());
    if (groups.contains(u"service"_s)) {  // the inbox's group
        QCOMPARE(widgets::AppSidebar::groupCount(in, u"service"_s), 120);
        QVERIFY(sidebar.row(u"service"_s)->accessibleName().endsWith(u"120 則新"_s));
    }
    // An id outside the role's view still marks its registry group.
    QCOMPARE(sidebar.selectedGroup(), u"bookings"_s);
    in.currentId = u"nowhere.at.all"_s;
    sidebar.setInputs(in);
    QCOMPARE(sidebar.selectedGroup(), QString());
}

// The other shops' dot sits on the product mark, survives rebuilds and
// pulses when the pulse number rises.
void TestShell::sidebarOtherShopsBadge()
{
    widgets::AppSidebar sidebar;
    widgets::SidebarInputs in;
    in.nav = core::NavView::build([](const QString &) { return true; });
    in.shopName = u"晨光美學沙龍"_s;
    sidebar.resize(232, 700);
    sidebar.setInputs(in);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    widgets::OaBadge *badge = sidebar.otherBadge();
    QVERIFY(!badge->isVisible());

    in.otherTotal = 3;
    in.pulseTotal = 1;
    sidebar.setInputs(in);
    QTRY_VERIFY(badge->isVisible());
    QVERIFY(!badge->pulsing());
    QWidget *brand = sidebar.findChild<QWidget *>(u"sidebarSwitcher"_s);
    QVERIFY(brand);
    const QRect mark(brand->mapTo(&sidebar, QPoint(7, brand->height() / 2 - 16)), QSize(32, 32));
    QTRY_VERIFY(badge->geometry().contains(QPoint(mark.right() - 1, mark.top())));
    QCOMPARE(badge->toolTip(), u"其他官方帳號有 3 則新訊息"_s);

    in.pulseTotal = 2;
    sidebar.setInputs(in);
    QCOMPARE(sidebar.otherBadge(), badge);  // the same mark, not a new one
    QVERIFY(badge->pulsing());
    // Still on the mark of the rebuilt block once it is laid out.
    QTest::qWait(50);
    brand = sidebar.findChild<QWidget *>(u"sidebarSwitcher"_s);
    const QRect mark2(brand->mapTo(&sidebar, QPoint(7, brand->height() / 2 - 16)), QSize(32, 32));
    QTRY_VERIFY(badge->geometry().contains(QPoint(mark2.right() - 1, mark2.top())));

    in.otherTotal = 0;
    sidebar.setInputs(in);
    QVERIFY(!badge->isVisible());
}

void TestShell::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("headerTitle");  // the page header shows the page's name
    // Below 560 the narrow top bar alone names the page; from 560 the header
    // does too (so 560 to 639 name it twice, top bar and header); from 640,
    // where the top bar goes, the header keeps it beside the rail.
    QTest::newRow("559") << 559 << true << false << false << false;
    QTest::newRow("639") << 639 << true << false << false << true;
    QTest::newRow("640") << 640 << false << true << false << true;
    QTest::newRow("1099") << 1099 << false << true << false << true;
    QTest::newRow("1100") << 1100 << false << false << true << true;
}

void TestShell::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);
    QFETCH(bool, collapsed);
    QFETCH(bool, toggle);
    QFETCH(bool, headerTitle);
    screens::WorkspaceShell::setCollapseFlag(false);
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    home->resize(width, 800);
    QCoreApplication::processEvents();
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(shell);
    QCOMPARE(shell->narrow(), narrow);
    QCOMPARE(shell->sidebar()->isVisible(), !narrow);
    QCOMPARE(shell->findChild<QWidget *>(u"shellTopBar"_s)->isVisible(), narrow);
    if (narrow)
        QCOMPARE(shell->findChild<kit::Text *>(u"shellTopTitle"_s)->text(), u"工作台"_s);
    auto *header = shell->pageElement()->findChild<kit::PageHeader *>();
    QVERIFY(header);
    QTRY_COMPARE(header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible(), headerTitle);
    if (!narrow) {
        QCOMPARE(shell->sidebar()->inputs().collapsed, collapsed);
        QCOMPARE(bool(shell->sidebar()->inputs().onToggleCollapsed), toggle);
        QCOMPARE(shell->sidebar()->findChild<QWidget *>(u"sidebarCollapse"_s) != nullptr, toggle);
    } else {
        shell->openDrawer();
        QVERIFY(shell->drawerOpen());
        QCOMPARE(shell->drawerSidebar()->width(), 232);
        QVERIFY(!shell->drawerSidebar()->inputs().collapsed);
        QVERIFY(!shell->drawerSidebar()->inputs().onToggleCollapsed);
    }
}

// A poll that lands while a sidebar menu is open rebuilds the sidebar under
// the menu; the menu must close cleanly with its block gone.
void TestShell::menusSurviveSidebarRebuild()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    home->resize(1400, 800);
    home->show();
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    for (const QString &name : {u"sidebarSwitcher"_s, u"sidebarAccount"_s}) {
        QPointer<QWidget> block = shell->sidebar()->findChild<QWidget *>(name);
        QVERIFY2(block, qPrintable(name));
        bool rebuilt = false;
        QTimer::singleShot(100, shell, [&] {
            QVERIFY(QApplication::activePopupWidget());
            shell->go(shell->currentId() == u"inbox.all"_s ? u"dashboard.home"_s : u"inbox.all"_s);
            QTimer::singleShot(100, shell, [&] {
                rebuilt = true;
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
        });
        if (auto *button = qobject_cast<QAbstractButton *>(block.data()))
            button->click();
        else
            QTest::mouseClick(block, Qt::LeftButton);
        QVERIFY(rebuilt);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(block.isNull());  // the old block went with the rebuild
    }
}

// Signing out from the account menu asks first; only a yes signs out.
void TestShell::logoutAsksFirst()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    const auto trigger = [&] {
        QMenu menu;
        home->shell()->sidebar()->inputs().accountMenu(&menu);
        QAction *logout = menu.actions().constLast();
        QCOMPARE(logout->text(), u"登出"_s);
        logout->trigger();
    };
    const auto dialog = [&] { return home->window()->findChild<kit::AppDialog *>(u"logoutDialog"_s); };

    trigger();
    QTRY_VERIFY(dialog() && dialog()->isVisible());
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QTest::qWait(50);
        dialog()->grab().save(dir + u"/logout-dialog.png"_s);
    }
    QTest::keyClick(dialog(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog());
    trigger();
    QTRY_VERIFY(dialog());
    QTest::keyClick(dialog(), Qt::Key_Return);  // Enter keeps the user signed in
    QTRY_VERIFY(!dialog());
    QCOMPARE(m_session->auth().phase(), core::AuthPhase::ready);

    trigger();
    QTRY_VERIFY(dialog());
    dialog()->findChild<QAbstractButton *>(u"logoutConfirm"_s)->click();
    QTRY_COMPARE(m_session->auth().phase(), core::AuthPhase::loggedOut);
}

// A page opened from another page is titled with its section's name at once.
void TestShell::pageTitleIsTheSection()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded() && shell->controller()->cloud(), 20000);
    const QList<std::pair<QString, QString>> cases = {
        {u"settings.account"_s, u"帳號"_s}, {u"ai.kb"_s, u"知識庫"_s}, {u"bookings.list"_s, u"預約清單"_s},
        {u"dashboard.home"_s, u"工作台"_s}};
    for (const auto &[id, title] : cases) {
        shell->go(id);
        QTRY_VERIFY(shell->pageElement());
        auto *header = shell->pageElement()->findChild<kit::PageHeader *>();
        QVERIFY2(header, qPrintable(id));
        QTRY_COMPARE(header->title(), title);
    }
}

void TestShell::digitShortcuts()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    home->activateWindow();
    shell->setFocus();
    const QStringList expected{u"dashboard.home"_s, u"inbox.all"_s,  u"customers.list"_s, u"bookings.calendar"_s,
                               u"staff.list"_s,     u"ai.kb"_s,      u"line.richmenu"_s,  u"settings.shop"_s};
    for (int n = 8; n >= 1; --n) {
        QTest::keyClick(shell, Qt::Key(Qt::Key_0 + n), Qt::ControlModifier);
        QCOMPARE(shell->currentId(), expected[n - 1]);
    }
    QTest::keyClick(shell, Qt::Key_9, Qt::ControlModifier);
    QCOMPARE(shell->currentId(), u"dashboard.home"_s);
    // A frontdesk user: the digits count only the groups that role sees.
    auto desk = openShell(u"frontdesk@example.com"_s, {});
    screens::WorkspaceShell *deskShell = desk->shell();
    QTRY_VERIFY_WITH_TIMEOUT(deskShell->controller()->loaded(), 20000);
    const QList<core::NavGroup> groups = deskShell->nav().groups();
    QVERIFY(groups.size() < 8);
    deskShell->setFocus();
    QTest::keyClick(deskShell, Qt::Key(Qt::Key_0 + int(groups.size())), Qt::ControlModifier);
    QCOMPARE(deskShell->currentId(), *deskShell->nav().firstOf(groups.size() - 1));
    const QString before = deskShell->currentId();
    QTest::keyClick(deskShell, Qt::Key(Qt::Key_0 + int(groups.size()) + 1), Qt::ControlModifier);
    QCOMPARE(deskShell->currentId(), before);
}

// Ctrl+K and Ctrl+digits belong to the window: after a click on a sidebar
// row they act at once, whatever holds the focus then (the clicked row is
// rebuilt under it). Inside the open palette the digits are not the shell's.
void TestShell::shortcutsAfterSidebarClick()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(home.get()));
    // Keys go where the focus is, or to the window when nothing has it.
    const auto press = [&](Qt::Key key) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : home.get(), key, Qt::ControlModifier);
    };
    const auto palette = [&] { return widgets::CommandPalette::of(home.get()); };

    QTest::mouseClick(shell->sidebar()->row(u"customers"_s), Qt::LeftButton);
    QCOMPARE(shell->currentId(), u"customers.list"_s);
    press(Qt::Key_K);
    QVERIFY(palette());
    press(Qt::Key_1);
    QCOMPARE(shell->currentId(), u"customers.list"_s);
    QTest::keyClick(palette()->searchField(), Qt::Key_Escape);
    QTRY_VERIFY(!palette());

    QTest::mouseClick(shell->sidebar()->row(u"bookings"_s), Qt::LeftButton);
    QCOMPARE(shell->currentId(), u"bookings.calendar"_s);
    // Nothing holds the focus at all: the keys are still the window's.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    press(Qt::Key_1);
    QCOMPARE(shell->currentId(), u"dashboard.home"_s);
    QTest::qWait(20);  // the clicked rows are gone now
    QTest::mouseClick(shell->sidebar()->row(u"staff"_s), Qt::LeftButton);
    QTest::qWait(20);
    press(Qt::Key_2);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);

    // Under the setup wizard the keys are not the shell's, focused or not.
    screens::SetupWizard *wizard = screens::openSetupWizard(shell, shell->controller(), {}, false);
    QTRY_VERIFY(wizard->isVisible());
    press(Qt::Key_1);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    press(Qt::Key_K);
    QVERIFY(!palette());
    press(Qt::Key_1);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    wizard->closeWizard();
}

// The narrow layout binds no shortcuts, so nothing there names them: no
// "Ctrl K" in the drawer's search button, no key hints in its palette.
void TestShell::narrowLayoutNamesNoShortcuts()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    const auto searchHint = [](widgets::AppSidebar *sidebar) {
        QTest::qWait(20);  // parts of earlier builds are deleted
        QWidget *search = sidebar->findChild<QWidget *>(u"sidebarSearch"_s);
        return search && search->findChild<kit::KbdHint *>();
    };
    const auto rowHints = [](widgets::CommandPalette *palette) {
        int hints = 0;
        for (int i = 0; i < palette->rowCount(); ++i)
            hints += palette->model()->itemAt(i).keyHint ? 1 : 0;
        return hints;
    };
    // Wide: the hints with the shortcuts.
    QVERIFY(searchHint(shell->sidebar()));
    shell->sidebar()->inputs().onSearch();
    QPointer<widgets::CommandPalette> palette = widgets::CommandPalette::of(home.get());
    QVERIFY(palette);
    QVERIFY(palette->groupKeysHint());
    QCOMPARE(rowHints(palette), 8);
    palette->close();
    QTRY_VERIFY(!palette);

    home->resize(639, 800);
    QTRY_VERIFY(shell->narrow());
    shell->openDrawer();
    QVERIFY(!searchHint(shell->drawerSidebar()));
    shell->drawerSidebar()->inputs().onSearch();
    QVERIFY(!shell->drawerOpen());
    palette = widgets::CommandPalette::of(home.get());
    QVERIFY(palette);
    QVERIFY(!palette->groupKeysHint());
    QCOMPARE(rowHints(palette), 0);
    // And indeed no shortcut acts there.
    QTest::keyClick(palette->searchField(), Qt::Key_Escape);
    QTRY_VERIFY(!palette);
    shell->setFocus();
    QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(!widgets::CommandPalette::of(home.get()));
}

// The account menu opens at the bottom of the window: it stays inside the
// window, above its block where there is no room below.
void TestShell::accountMenuStaysInTheWindow()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    for (int width : {1400, 900}) {  // expanded and collapsed sidebar
        home->resize(width, 560);
        QVERIFY(sidebarSettled(home.get(), width));
        QWidget *block = shell->sidebar()->findChild<QWidget *>(u"sidebarAccount"_s);
        QVERIFY(block);
        QRect menuRect;
        QTimer::singleShot(200, shell, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                menuRect = popup->geometry();
                popup->close();
            }
        });
        QTest::mouseClick(block, Qt::LeftButton);
        QVERIFY(menuRect.isValid());
        const QRect windowRect(home->mapToGlobal(QPoint(0, 0)), home->size());
        QVERIFY2(windowRect.contains(menuRect), qPrintable(u"%1: menu %2,%3 %4x%5"_s.arg(width).arg(menuRect.x())
                                                              .arg(menuRect.y()).arg(menuRect.width())
                                                              .arg(menuRect.height())));
    }
    // The arithmetic: below the block where it fits, above it where not.
    const QRect window(0, 0, 1000, 600);
    const QRect block(8, 520, 216, 72);
    QCOMPARE(widgets::AppSidebar::menuPosition(QSize(240, 100), QRect(8, 100, 216, 72), QPoint(18, 176), window),
             QPoint(18, 176));
    QCOMPARE(widgets::AppSidebar::menuPosition(QSize(240, 300), block, QPoint(18, 596), window), QPoint(18, 216));
    QCOMPARE(widgets::AppSidebar::menuPosition(QSize(240, 300), block, QPoint(960, 200), window), QPoint(760, 200));
}

void TestShell::pageCreatedAndReleased()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    const int created = shell->pagesCreated();
    shell->go(u"bookings.calendar"_s);
    QPointer<QWidget> bookings = shell->pageElement();
    QVERIFY(shell->fading());
    shell->finishFade();
    shell->go(u"bookings.list"_s);
    QCOMPARE(shell->pageElement(), bookings.data());
    QVERIFY(!shell->fading());
    QCOMPARE(pages::pageOf(bookings)->section(), u"list"_s);
    // Narrow and back keeps the page and its section.
    home->resize(500, 800);
    QCoreApplication::processEvents();
    QCOMPARE(shell->pageElement(), bookings.data());
    home->resize(1400, 800);
    shell->go(u"inbox.all"_s);
    QVERIFY(shell->fading());
    QTRY_VERIFY(bookings.isNull());  // once the opening call has returned
    QCOMPARE(shell->pagesCreated(), created + 2);
    // Ids the role may not open and unknown ids change nothing.
    shell->go(u"no.such"_s);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    // A group returns to the entry last opened there.
    shell->go(u"bookings.rules"_s);
    shell->go(u"inbox.all"_s);
    shell->goGroup(u"bookings"_s);
    QCOMPARE(shell->currentId(), u"bookings.rules"_s);
    QVERIFY(core::AppNav::go(u"ai.kb"_s));
    QCOMPARE(shell->currentId(), u"ai.kb"_s);
}

void TestShell::draftShopShowsSetupPanel()
{
    auto home = openShell(u"owner@example.com"_s, u"2"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    shell->go(u"staff.list"_s);
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(guard);
    QCOMPARE(guard->view(), View::ownerSetup);
    auto *action = guard->findChild<QAbstractButton *>(u"cloudGuardAction"_s);
    QVERIFY(action);
    QCOMPARE(action->text(), u"繼續設定"_s);
    QVERIFY(!guard->child()->isVisible());
    // The panel's card keeps its rounded corners and its border: the glow
    // in its top right corner and the footer strip stay inside them.
    shell->finishFade();
    auto *card = guard->findChild<QWidget *>(u"cloudGuardPanel"_s)->findChild<kit::AppCard *>();
    QWidget *footer = guard->findChild<QWidget *>(u"cloudGuardFooter"_s);
    QVERIFY(card && footer);
    // The steps wrap inside the footer at every width, none cut.
    for (int width : {1440, 800, 390}) {
        home->resize(width, 860);
        QWidget *steps = guard->findChild<QWidget *>(u"cloudGuardSteps"_s);
        QVERIFY(steps);
        QTRY_VERIFY(steps->isVisible());
        QApplication::processEvents();
        for (QWidget *w : steps->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            QVERIFY2(steps->rect().contains(w->geometry()), qPrintable(u"%1 at %2"_s.arg(w->y()).arg(width)));
        }
        const QRect inFooter(steps->mapTo(footer, QPoint(0, 0)), steps->size());
        QVERIFY2(footer->rect().contains(inFooter), qPrintable(QString::number(width)));
    }
    home->resize(1400, 860);
    QApplication::processEvents();
    QImage picture(card->size(), QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    card->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect box = card->boxRect();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4
               && std::abs(a.blue() - b.blue()) <= 4;
    };
    const QColor topLeft = picture.pixelColor(box.left() + 1, box.top() + 1);
    const QColor topRight = picture.pixelColor(box.right() - 1, box.top() + 1);
    QVERIFY2(near(topRight, topLeft), qPrintable(topRight.name() + u" vs "_s + topLeft.name()));
    for (int x : {box.left() + 1, box.right() - 1}) {
        const QColor corner = picture.pixelColor(x, box.bottom() - 1);
        QVERIFY2(corner.green() < 100, qPrintable(corner.name()));  // the magenta behind, not the strip
    }
    const int footerY = footer->mapTo(card, footer->rect().center()).y();
    const int bodyY = box.top() + box.height() / 3;
    QVERIFY(footerY > bodyY);
    for (int x : {box.left(), box.right()})
        QVERIFY2(near(picture.pixelColor(x, footerY), picture.pixelColor(x, bodyY)),
                 qPrintable(picture.pixelColor(x, footerY).name()));
    action->click();
    auto *wizard = home->window()->findChild<screens::SetupWizard *>();
    QVERIFY(wizard);
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->geometry(), home->window()->rect());
    wizard->closeWizard();
    // The deployed shop shows the page itself.
    auto deployed = openShell(u"owner@example.com"_s, u"1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(deployed->shell()->controller()->loaded(), 20000);
    deployed->shell()->go(u"staff.list"_s);
    auto *shown = qobject_cast<widgets::CloudGuard *>(deployed->shell()->pageElement());
    QCOMPARE(shown->view(), View::page);
    QVERIFY(!shown->frame());
}

void TestShell::shopSwitchDisposesOldShell()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    QPointer<screens::WorkspaceShell> first = home->shell();
    QPointer<core::WorkspaceController> firstWs = first->controller();
    QCOMPARE(home->shellKey(), u"ws:1"_s);
    QCOMPARE(m_session->select(u"2"_s), QString());
    QTRY_COMPARE(home->shellKey(), u"ws:2"_s);
    QTRY_VERIFY(first.isNull());
    QVERIFY(firstWs.isNull());
    screens::WorkspaceShell *second = home->shell();
    QCOMPARE(second->currentId(), u"dashboard.home"_s);
    // The hook belongs to the new shell.
    QVERIFY(core::AppNav::go(u"settings.shop"_s));
    QCOMPARE(second->currentId(), u"settings.shop"_s);
    QVERIFY(second->reloadTimer()->isActive());
    QCOMPARE(second->reloadTimer()->interval(), 60'000);
}

namespace {

// Waits until the shell's first feed poll is done, so events applied after
// it count as news.
bool primeFeed(screens::WorkspaceShell *shell)
{
    if (!QTest::qWaitFor([&] { return shell->controller()->loaded() && shell->controller()->cloud(); }, 20000))
        return false;
    shell->notifier()->pollNow();
    return QTest::qWaitFor([&] { return shell->notifier()->cursor().has_value() && !shell->notifier()->polling(); },
                           20000);
}

QJsonObject feed(std::initializer_list<std::tuple<int, const char *, int>> events)
{
    QJsonArray items;
    for (const auto &[id, type, ref] : events)
        items.append(QJsonObject{{u"id"_s, id}, {u"type"_s, QString::fromLatin1(type)}, {u"ref_id"_s, ref}});
    return {{u"items"_s, items}};
}

} // namespace

void TestShell::feedBadgesAndTaps()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(primeFeed(shell));
    const qint64 unread = shell->controller()->cloud()->unread;
    shell->notifier()->applyReply(
        feed({{9001, "handoff", 31}, {9002, "booking_new", 41}, {9003, "booking_cancel", 42}, {9004, "ai_alert", 0}}));
    auto badges = shell->badges();
    QCOMPARE(badges.size(), 3);
    QCOMPARE(badges.value(u"inbox.all"_s), unread + 1);
    QCOMPARE(badges.value(u"bookings.calendar"_s), 2);
    QCOMPARE(badges.value(u"ai.misses"_s), shell->controller()->cloud()->aiMissesOpen.value_or(0));
    QCOMPARE(shell->sidebar()->inputs().badges.value(u"bookings.calendar"_s), 2);
    // New activity in the nail studio shows on the shop switcher.
    core::CrossOaWatcher *cross = home->crossWatcher();
    cross->applyStatus(u"5"_s, QJsonObject{{u"inbox"_s, QJsonObject{{u"unread"_s, 2}}}});
    cross->applyStatus(u"5"_s, QJsonObject{{u"inbox"_s, QJsonObject{{u"unread"_s, 4}}}, {u"bookings_pending"_s, 1}});
    QCOMPARE(shell->sidebar()->inputs().otherTotal, 5);
    QCOMPARE(shell->sidebar()->inputs().pulseTotal, 1);
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QTest::qWait(400);
        QVERIFY(home->grab().save(dir + u"/shell-feed-badges.png"_s));
        home->resize(600, 820);
        QTest::qWait(100);
        QVERIFY(home->grab().save(dir + u"/shell-feed-badges-narrow.png"_s));
        home->resize(1400, 860);
    }

    // Any bookings page clears the unseen bookings; the count stays 0 there.
    shell->go(u"bookings.list"_s);
    QCOMPARE(shell->notifier()->unseenBookings(), 0);
    QCOMPARE(shell->badges().value(u"bookings.calendar"_s), 0);
    QCOMPARE(shell->notifier()->unseenHandoffs(), 1);
    shell->notifier()->applyReply(feed({{9005, "booking_reschedule", 43}}));
    QCOMPARE(shell->badges().value(u"bookings.calendar"_s), 0);  // while on a bookings page
    shell->go(u"dashboard.home"_s);
    QCOMPARE(shell->badges().value(u"bookings.calendar"_s), 1);

    // A click on a hand-off of this shop opens its conversation in the inbox.
    core::OpenRequest::conversation().set(std::nullopt);
    QSignalSpy requested(&core::OpenRequest::conversation(), &core::OpenRequest::changed);
    shell->notifier()->handleNativeTap({{u"id"_s, 9001}, {u"type"_s, u"handoff"_s}, {u"ref_id"_s, 31}, {u"ws"_s, u"1"_s}});
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    QCOMPARE(core::OpenRequest::conversation().value(), qint64(31));
    QCOMPARE(requested.count(), 1);
    QCOMPARE(shell->notifier()->unseenHandoffs(), 0);
    QCOMPARE(shell->badges().value(u"inbox.all"_s), unread);
    // The same click again is a new request (none first, then the id).
    shell->notifier()->handleNativeTap({{u"id"_s, 9001}, {u"type"_s, u"handoff"_s}, {u"ref_id"_s, 31}, {u"ws"_s, u"1"_s}});
    QCOMPARE(requested.count(), 3);

    // An AI alert opens the AI settings and clears its mark; other types open nothing.
    shell->notifier()->handleNativeTap({{u"id"_s, 9004}, {u"type"_s, u"ai_alert"_s}, {u"ws"_s, u"1"_s}});
    QCOMPARE(shell->currentId(), u"ai.settings"_s);
    QVERIFY(!shell->notifier()->isUnseen(9004));
    shell->notifier()->handleNativeTap({{u"id"_s, 1}, {u"type"_s, u"odd"_s}, {u"ws"_s, u"1"_s}});
    QCOMPARE(shell->currentId(), u"ai.settings"_s);
}

void TestShell::tapOfAnotherShopSwitchesFirst()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *first = home->shell();
    QVERIFY(primeFeed(first));
    const qint64 unread = first->controller()->cloud()->unread;
    core::OpenRequest::booking().set(std::nullopt);
    // Shop 5's bookings page takes the request once its catalogue is in, which
    // may be before the check below: record what was requested, for which shop.
    QList<std::pair<qint64, QString>> requested;
    QObject context;
    connect(&core::OpenRequest::booking(), &core::OpenRequest::changed, &context, [&requested] {
        const core::OpenRequest &r = core::OpenRequest::booking();
        if (r.value())
            requested.append({*r.value(), r.workspaceId()});
    });

    // Booking 77 of the nail studio: shop 5 is shown before the booking opens,
    // and shop 1 never receives that id.
    first->notifier()->handleNativeTap(
        {{u"id"_s, 12}, {u"type"_s, u"booking_new"_s}, {u"ref_id"_s, 77}, {u"ws"_s, u"5"_s}});
    QCOMPARE(first->currentId(), u"dashboard.home"_s);
    QCOMPARE(m_session->auth().workspaceId(), u"5"_s);
    QTRY_COMPARE(home->shellKey(), u"ws:5"_s);
    QTRY_COMPARE(home->shell()->currentId(), u"bookings.calendar"_s);
    QCOMPARE(requested, (QList<std::pair<qint64, QString>>{{77, u"5"_s}}));

    // The salon was handed over with what the user last saw there.
    core::CrossOaWatcher *cross = home->crossWatcher();
    QTRY_VERIFY(cross->activityOf(u"1"_s));
    QCOMPARE(cross->activityOf(u"1"_s)->baseline->unread, unread);
    QCOMPARE(cross->badgeOf(u"1"_s), 0);
    QVERIFY(!cross->activityOf(u"5"_s));

    // A shop the user does not belong to: nothing happens, nothing is requested.
    core::OpenRequest::booking().set(std::nullopt);
    home->shell()->notifier()->handleNativeTap(
        {{u"id"_s, 13}, {u"type"_s, u"booking_new"_s}, {u"ref_id"_s, 78}, {u"ws"_s, u"99"_s}});
    QTest::qWait(50);
    QCOMPARE(home->shellKey(), u"ws:5"_s);
    QVERIFY(!core::OpenRequest::booking().value());
}

void TestShell::pushTaps()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    core::OpenRequest::conversation().set(std::nullopt);
    // Of this shop: opened here.
    shell->openPush({{u"type"_s, u"handoff"_s}, {u"ref_id"_s, u"8"_s}});
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    QCOMPARE(core::OpenRequest::conversation().value(), qint64(8));
    // A test push of another shop, or a value that is not text: nothing.
    shell->openPush({{u"type"_s, u"test"_s}, {u"ws"_s, u"5"_s}});
    shell->openPush({{u"type"_s, 5}, {u"ws"_s, u"1"_s}});
    QCOMPARE(home->shellKey(), u"ws:1"_s);
    QCOMPARE(shell->currentId(), u"inbox.all"_s);
    // A booking push of another shop: that shop's booking list.
    shell->openPush({{u"type"_s, u"booking_cancel"_s}, {u"ws"_s, u"5"_s}});
    QTRY_COMPARE(home->shellKey(), u"ws:5"_s);
    QTRY_COMPARE(home->shell()->currentId(), u"bookings.list"_s);
}

void TestShell::sharedQuotaNoteOnTheAiPage()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded() && shell->controller()->cloud(), 20000);
    QCOMPARE(shell->sharedQuota()->siblings().size(), 1);
    // The usage cards stand in the models-and-usage section.
    shell->go(u"ai.settings"_s);
    shell->finishFade();
    widgets::SharedQuotaNote *note = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((note = shell->pageElement()->findChild<widgets::SharedQuotaNote *>()) != nullptr, 20000);
    // Made with the usage row; shown once the usage has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 20000);
    QVERIFY(note->summaryText()->text().startsWith(u"此 Cloudflare 帳號今天共用 "_s));
    QVERIFY(note->summaryText()->toolTip().startsWith(u"其他官方帳號：沐光美甲工作室 "_s));
    QVERIFY(!note->showsPartial());
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(400);
            QVERIFY(home->grab().save(dir + u"/shell-ai-shared-quota-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        }
        theme::AppTheme::instance()->setDark(false, false);
    }
}

namespace {

// Counts the widgets that join the tree under a root while it lives.
class WidgetBirths : public QObject
{
public:
    explicit WidgetBirths(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~WidgetBirths() override { qApp->removeEventFilter(this); }
    int count = 0;
    QStringList names;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType()) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            auto *parent = static_cast<QWidget *>(watched);
            if (child->isWidgetType() && m_root && (parent == m_root || m_root->isAncestorOf(parent))) {
                ++count;
                // The child is still a plain QWidget here: its parent and
                // that one's parent say where it was made.
                const QWidget *above = parent->parentWidget();
                names << QString::fromLatin1(parent->metaObject()->className()) + u" in "_s
                             + QString::fromLatin1(above ? above->metaObject()->className() : "none");
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

} // namespace

void TestShell::pollRebuildsNothing_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("width");
    QTest::newRow("wide, home") << u"dashboard.home"_s << 1400;
    QTest::newRow("wide, inbox pills") << u"inbox.canned"_s << 1400;
    QTest::newRow("rail, bookings pills") << u"bookings.rules"_s << 900;
    QTest::newRow("narrow") << u"customers.list"_s << 600;
}

// New badges from the feed, the other shops and the shop's own reload
// repaint what shows them: no part of the shell is made anew.
void TestShell::pollRebuildsNothing()
{
    QFETCH(QString, id);
    QFETCH(int, width);
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(primeFeed(shell));
    home->resize(width, 860);
    shell->go(id);
    shell->finishFade();
    QVERIFY(sidebarSettled(home.get(), width));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The shop's first status read must be in: its answer builds the guarded
    // page, which is not a rebuild (slow under a loaded machine).
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->cloud().has_value(), 20000);
    // The watcher's own reading of the other shop would replace the counts
    // applied below: no poll runs from here on.
    home->crossWatcher()->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!home->crossWatcher()->polling(), 20000);
    // The page's own first loads must be in too (a list that arrives now is
    // built, not rebuilt): no request out for a while.
    QNetworkAccessManager *manager = m_session->auth().net()->manager();
    QElapsedTimer quiet;
    quiet.start();
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const auto replies = manager->findChildren<QNetworkReply *>();
        if (std::any_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isRunning(); }))
            quiet.restart();
        return quiet.elapsed() > 500;
    }(), 20000);
    const qint64 handoffs = shell->notifier()->unseenHandoffs();
    const qint64 bookings = shell->notifier()->unseenBookings();

    WidgetBirths births(home.get());
    shell->notifier()->applyReply(feed({{9201, "handoff", 61}, {9202, "booking_new", 62}}));
    home->crossWatcher()->applyStatus(u"5"_s, QJsonObject{{u"inbox"_s, QJsonObject{{u"unread"_s, 2}}}});
    home->crossWatcher()->applyStatus(u"5"_s, QJsonObject{{u"inbox"_s, QJsonObject{{u"unread"_s, 6}}}});
    bool reloaded = false;
    shell->controller()->load(shell, [&] { reloaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(reloaded, 20000);
    QTest::qWait(50);
    QCOMPARE(shell->notifier()->unseenHandoffs(), handoffs + 1);
    QCOMPARE(shell->notifier()->unseenBookings(), bookings + 1);
    QCOMPARE(home->crossWatcher()->otherTotal(), 6);
    QVERIFY2(births.names.isEmpty(), qPrintable(births.names.join(u", "_s)));
    QCOMPARE(births.count, 0);
}

void TestShell::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {639, 640, 1100, 1400}) {
            auto home = openShell(u"owner@example.com"_s, u"1"_s);
            home->resize(width, 820);
            QTRY_VERIFY_WITH_TIMEOUT(home->shell()->controller()->loaded(), 20000);
            home->shell()->go(u"bookings.calendar"_s);
            home->shell()->finishFade();
            QVERIFY(sidebarSettled(home.get(), width));
            const QPixmap shot = home->grab();
            QCOMPARE(shot.width(), width);
            QVERIFY(shot.save(dir + u"/shell-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
