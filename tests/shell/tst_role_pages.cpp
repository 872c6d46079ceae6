// Every page each member's role shows, opened as that member through the
// command palette: the Worker answers every read a shown page makes, or the
// page says the account lacks the permission, never that it failed to load
// nor an empty list in place of what was refused. The same holds when the
// Worker refuses the reads of a role the console still shows the page to
// (the owner changed it while the console was open), the page opened from
// the sidebar.
#include "core/auth_controller.h"
#include "core/nav_registry.h"
#include "core/net/session.h"
#include "core/workspace_controller.h"
#include "pages/page_registry.h"
#include "screens/home_shell.h"
#include "shell_fixture.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "widgets/shell/app_sidebar.h"
#include "widgets/shell/command_palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Words of the pages' failure texts.
const QStringList kFailureWords{u"無法載入"_s, u"載入失敗"_s, u"讀取失敗"_s, u"更新失敗"_s, u"發生錯誤"_s,
                                u"無法取得"_s};
const QString kNoPermission = u"你的帳號沒有這個權限"_s;

struct Member {
    const char *role;
    const char *email;
};
constexpr Member kMembers[] = {
    {"manager", "manager@example.com"},
    {"frontdesk", "frontdesk@example.com"},
    {"staff", "staff@example.com"},
};

} // namespace

class TestRolePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void shownPagesLoad_data();
    void shownPagesLoad();
    void refusedReadsShowNoPermission_data();
    void refusedReadsShowNoPermission();

private:
    void signInAs(const QString &email);
    // The Worker's answers since the last call that were 403, as "GET /path".
    QStringList refusedSinceLast();
    // The group's row in the sidebar, then the entry's pill when the group
    // opened on another entry.
    void openFromSidebar(const core::NavEntry &nav);
    // Until no request has been out for a while (pages chain their reads).
    void settle();
    bool requestsOut() const;
    // Texts the user can see in the window that speak of a failure.
    QStringList failuresShown() const;
    bool noPermissionShown() const;
    bool lockedStateShown() const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<screens::HomeShell> m_home;
    QString m_email;
};

void TestRolePages::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The demo catalogue brings the salon's staff member; every answer is logged.
    QCOMPARE(m_standin->start({u"--demo-catalogue"_s, u"--verbose"_s}), QString());
}

void TestRolePages::cleanupTestCase()
{
    m_home.reset();
    m_session.reset();
    m_standin.reset();
}

void TestRolePages::shownPagesLoad_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("entry");
    for (const Member &m : kMembers) {
        const core::NavView view = core::NavView::forRole(QString::fromLatin1(m.role));
        for (const core::NavEntry &e : view.entries())
            QTest::addRow("%s %s", m.role, qPrintable(e.id)) << QString::fromLatin1(m.email) << e.id;
    }
}

bool TestRolePages::requestsOut() const
{
    QNetworkAccessManager *manager = m_session->auth().net()->manager();
    const auto replies = manager->findChildren<QNetworkReply *>();
    return std::any_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isRunning(); });
}

void TestRolePages::settle()
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer quiet;
    quiet.start();
    while (all.elapsed() < 30000) {
        QTest::qWait(50);
        if (requestsOut())
            quiet.restart();
        else if (quiet.elapsed() > 700 && all.elapsed() > 1000)
            return;
    }
}

QStringList TestRolePages::failuresShown() const
{
    QStringList found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!testsupport::userCanSee(w))
                continue;
            QString text = testsupport::shownText(w);
            if (auto *state = qobject_cast<kit::EmptyState *>(w))
                text = state->title();
            for (const QString &word : kFailureWords) {
                if (text.contains(word)) {
                    // The box's own message says why (a refusal, a deadline, a bad answer).
                    QString why;
                    for (QWidget *p = w->parentWidget(); p && why.isEmpty(); p = p->parentWidget())
                        if (auto *box = qobject_cast<kit::Callout *>(p))
                            why = u" — "_s + box->message().left(160);
                    found << QString::fromLatin1(w->metaObject()->className()) + u": "_s + text.left(120) + why;
                    break;
                }
            }
        }
    }
    found.removeDuplicates();
    return found;
}

bool TestRolePages::noPermissionShown() const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!testsupport::userCanSee(w))
                continue;
            const auto *state = qobject_cast<kit::EmptyState *>(w);
            if ((state && state->title() == kNoPermission) || testsupport::shownText(w).contains(kNoPermission))
                return true;
        }
    }
    return false;
}

void TestRolePages::signInAs(const QString &email)
{
    if (email == m_email && m_home)
        return;
    m_home.reset();
    m_home = testsupport::openHomeShell(m_session, *m_standin, email, u"1"_s);
    m_email = email;
    QVERIFY(m_home->shell());
    QTRY_VERIFY_WITH_TIMEOUT(m_home->shell()->controller()->loaded(), 30000);
    m_home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_home.get()));
    settle();
}

QStringList TestRolePages::refusedSinceLast()
{
    QStringList refused;
    static const QRegularExpression answer(uR"(^(\S+ \S+) (\d{3})$)"_s);
    for (const QByteArray &line : m_standin->takeLog().split('\n')) {
        const auto m = answer.match(QString::fromUtf8(line).trimmed());
        if (m.hasMatch() && m.captured(2) == u"403"_s)
            refused << m.captured(1);
    }
    refused.removeDuplicates();
    return refused;
}

bool TestRolePages::lockedStateShown() const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (auto *state : top->findChildren<kit::ForbiddenState *>()) {
            if (testsupport::userCanSee(state))
                return true;
        }
    }
    return false;
}

void TestRolePages::openFromSidebar(const core::NavEntry &nav)
{
    screens::WorkspaceShell *shell = m_home->shell();
    QWidget *row = nullptr;
    // The sidebar lays out its rows anew after a move; the user clicks what
    // is on screen.
    QVERIFY(QTest::qWaitFor([&] {
        row = shell->sidebar()->row(nav.group);
        return row && testsupport::userCanSee(row) && !shell->sidebar()->animating();
    }, 5000));
    testsupport::click(row);
    QTRY_VERIFY(core::AppNavRegistry::byId(shell->currentId())->group == nav.group);
    if (shell->currentId() == nav.id)
        return;
    QAbstractButton *pill = nullptr;
    QTRY_VERIFY([&] {
        for (kit::SubNav *sub : m_home->findChildren<kit::SubNav *>()) {
            if (!testsupport::userCanSee(sub))
                continue;
            pill = testsupport::byText<QAbstractButton>(sub, nav.label);
            if (!pill)
                continue;
            // Scrolled into the strip with the wheel, as a user would.
            for (int turns = 0; turns < 40; ++turns) {
                const QRect inNav(pill->mapTo(sub, QPoint(0, 0)), pill->size());
                if (sub->rect().contains(inNav))
                    return true;
                testsupport::wheel(sub, inNav.left() < 0 ? 1 : -1);
            }
        }
        return false;
    }());
    testsupport::click(pill);
    QTRY_COMPARE(shell->currentId(), nav.id);
}

void TestRolePages::refusedReadsShowNoPermission_data()
{
    // Every entry the manager sees that shows the shop's Worker data.
    QTest::addColumn<QString>("entry");
    const core::NavView view = core::NavView::forRole(u"manager"_s);
    for (const core::NavEntry &e : view.entries()) {
        if (pages::pageRow(e.page, e.section()).needsWorker)
            QTest::addRow("%s", qPrintable(e.id)) << e.id;
    }
}

void TestRolePages::refusedReadsShowNoPermission()
{
    QFETCH(QString, entry);
    signInAs(u"manager@example.com"_s);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_standin->setSwitches(R"({"refuse_reads": true})"));
    screens::WorkspaceShell *shell = m_home->shell();
    const core::NavEntry nav = *core::AppNavRegistry::byId(entry);
    // Each entry starts from a page of another group.
    shell->go(nav.group == u"overview"_s ? u"settings.account"_s : u"dashboard.home"_s);
    settle();
    m_standin->takeLog();

    m_home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_home.get()));
    openFromSidebar(nav);
    if (QTest::currentTestFailed())
        return;
    shell->finishFade();
    settle();

    const QStringList refused = refusedSinceLast();
    const QStringList failures = failuresShown();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s) + u" (refused: "_s + refused.join(u", "_s) + u")"_s));
    QVERIFY2(refused.isEmpty() || lockedStateShown(),
             qPrintable(u"refused without the no-permission state: "_s + refused.join(u", "_s)));
}

void TestRolePages::shownPagesLoad()
{
    QFETCH(QString, email);
    QFETCH(QString, entry);
    signInAs(email);
    if (QTest::currentTestFailed())
        return;
    screens::WorkspaceShell *shell = m_home->shell();
    const core::NavEntry nav = *core::AppNavRegistry::byId(entry);
    m_standin->takeLog();

    // As a user goes anywhere: back in the window (a page's passing popup
    // may have taken it), Ctrl+K, the page's name, its row, Enter. A text
    // field takes Ctrl+K for itself, so it is left first.
    m_home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_home.get()));
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractScrollArea *>(focus)) {
        focus->clearFocus();
        focus = nullptr;
    }
    QTest::keyClick(focus ? focus : m_home.get(), Qt::Key_K, Qt::ControlModifier);
    QPointer<widgets::CommandPalette> palette = widgets::CommandPalette::of(m_home.get());
    QVERIFY(palette);
    QTRY_VERIFY(palette->searchField()->hasFocus());
    // Chinese arrives committed by the input method, as it does from a user.
    QInputMethodEvent typed;
    typed.setCommitString(nav.label);
    QApplication::sendEvent(palette->searchField(), &typed);
    int row = -1;
    for (int i = 0; i < palette->rowCount(); ++i) {
        if (palette->model()->itemAt(i).tintKey == entry) {
            row = i;
            break;
        }
    }
    QVERIFY2(row >= 0, qPrintable(nav.label));
    while (palette->selected() < row)
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    QTRY_VERIFY(!palette);
    QCOMPARE(shell->currentId(), entry);
    shell->finishFade();
    settle();

    const QStringList refused = refusedSinceLast();
    const QStringList failures = failuresShown();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s) + u" (refused: "_s + refused.join(u", "_s) + u")"_s));
    QVERIFY2(refused.isEmpty() || noPermissionShown(),
             qPrintable(u"refused without saying so: "_s + refused.join(u", "_s)));
}

QTEST_MAIN(TestRolePages)
#include "tst_role_pages.moc"
