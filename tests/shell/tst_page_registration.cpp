// The registered pages as a user meets them: every entry of every page definition
// opens from the sidebar (its group, then its pill) and from the command
// palette (its title typed, then Enter), and shows the page that definition makes;
// an entry whose permissions the role lacks is found in neither.
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "models/roles.h"
#include "pages/page_registry.h"
#include "screens/home_shell.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "widgets/common/page_frame.h"
#include "widgets/shell/app_sidebar.h"
#include "widgets/shell/command_palette.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QListView>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

struct Entry {
    const pages::PageDefinition *definition;
    const pages::PageSection *section;
};

QList<Entry> registeredEntries()
{
    QList<Entry> out;
    for (const pages::PageDefinition &definition : pages::pageDefinitions()) {
        for (const pages::PageSection &s : definition.sections)
            out.append({&definition, &s});
    }
    return out;
}

bool roleSees(const QString &role, const pages::PageSection &s)
{
    return s.permissions.isEmpty() || std::any_of(s.permissions.begin(), s.permissions.end(), [&](const QString &p) {
               return models::Roles::can(role, p);
           });
}

// The pill showing `label` in a sub-navigation the user can see, scrolled
// into the strip with the wheel as a user would; null when there is none.
QAbstractButton *pillShowing(QWidget *root, const QString &label)
{
    const auto navs = root->findChildren<kit::SubNav *>();
    for (kit::SubNav *nav : navs) {
        if (!testsupport::userCanSee(nav))
            continue;
        auto *pill = testsupport::byText<QAbstractButton>(nav, label);
        if (!pill)
            continue;
        for (int turns = 0; turns < 40; ++turns) {
            const QRect inNav(pill->mapTo(nav, QPoint(0, 0)), pill->size());
            if (nav->rect().contains(inNav))
                return pill;
            testsupport::wheel(nav, inNav.left() < 0 ? 1 : -1);
        }
        return nullptr;
    }
    return nullptr;
}

// Chinese text arrives from an input method as one committed string.
void commitText(QWidget *target, const QString &text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(target, &typed);
}

// The palette's rows, as titles.
QStringList paletteTitles(widgets::CommandPalette *palette)
{
    QStringList titles;
    for (int row = 0; row < palette->rowCount(); ++row)
        titles << palette->model()->itemAt(row).title;
    return titles;
}

} // namespace

class TestPageRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyEntryByUserInput_data();
    void everyEntryByUserInput();

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
};

void TestPageRegistration::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
}

void TestPageRegistration::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
}

void TestPageRegistration::everyEntryByUserInput_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("width");
    QTest::newRow("owner, wide") << u"owner@example.com"_s << u"1"_s << u"owner"_s << 1440;
    QTest::newRow("frontdesk, collapsed sidebar") << u"frontdesk@example.com"_s << QString() << u"frontdesk"_s << 800;
}

void TestPageRegistration::everyEntryByUserInput()
{
    QFETCH(QString, email);
    QFETCH(QString, shop);
    QFETCH(QString, role);
    QFETCH(int, width);

    auto home = testsupport::openHomeShell(m_session, *m_standin, email, shop);
    QVERIFY(testsupport::showAt(home.get(), width));
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    QCOMPARE(shell->controller()->role(), role);
    QVERIFY(!shell->narrow());

    const QList<Entry> entries = registeredEntries();
    QVERIFY(entries.size() >= 2);
    int opened = 0;
    for (const Entry &e : entries) {
        const pages::PageSection &s = *e.section;
        const bool sees = roleSees(role, s);
        const QByteArray what = s.id.toUtf8();

        // The palette: the sidebar's search action, the title typed, Enter
        // on its row.
        shell->go(u"dashboard.home"_s);
        // A popup that came and went leaves no active window offscreen; a
        // window manager gives it back to the window the user clicks.
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
        QAbstractButton *search = nullptr;
        QTRY_VERIFY2((search = shell->sidebar()->findChild<QAbstractButton *>(u"sidebarSearch"_s))
                         && testsupport::userCanSee(search),
                     what.constData());
        testsupport::click(search);
        widgets::CommandPalette *palette = nullptr;
        QTRY_VERIFY2((palette = widgets::CommandPalette::of(home.get())) && palette->searchField()->hasFocus(),
                     what.constData());
        commitText(palette->searchField(), s.label);
        const QStringList titles = paletteTitles(palette);
        QVERIFY2(titles.contains(s.label) == sees, what.constData());
        if (sees) {
            for (int guard = 0; palette->model()->itemAt(palette->selected()).title != s.label && guard < 60;
                 ++guard)
                QTest::keyClick(palette->searchField(), Qt::Key_Down);
            QTest::keyClick(palette->searchField(), Qt::Key_Return);
            QTRY_VERIFY(!widgets::CommandPalette::of(home.get()));
            QTRY_VERIFY2(shell->currentId() == s.id, what.constData());
            QVERIFY2(shell->pageElement()->objectName() == u"page."_s + e.definition->id.name(), what.constData());
            pages::ShellPage *page = pages::pageOf(shell->pageElement());
            QVERIFY2(page && page->navPage() == e.definition->id, what.constData());
        } else {
            QTest::keyClick(palette->searchField(), Qt::Key_Escape);
            QTRY_VERIFY(!widgets::CommandPalette::of(home.get()));
        }

        // The sidebar: the group's row, then the entry's pill when the group
        // shows more than one.
        shell->go(u"dashboard.home"_s);
        QWidget *row = nullptr;
        // The sidebar lays out its rows anew after a move; the user clicks
        // what is on screen.
        // A group with no entry the role sees has no row to wait for: it is
        // looked for once the sidebar is still.
        const bool groupSeen = std::any_of(entries.begin(), entries.end(), [&](const Entry &other) {
            return other.section->group == s.group && roleSees(role, *other.section);
        });
        QTRY_VERIFY2(!shell->sidebar()->animating(), what.constData());
        const bool rowShown = QTest::qWaitFor([&] {
            row = shell->sidebar()->row(s.group);
            return row && testsupport::userCanSee(row) && !shell->sidebar()->animating();
        }, groupSeen ? kWaitMs : 0);
        if (!sees && !rowShown)
            continue;  // no visible entry in the group at all
        QVERIFY2(rowShown, what.constData());
        testsupport::click(row);
        QTRY_VERIFY2(core::AppNavRegistry::byId(shell->currentId())->group == s.group, what.constData());
        if (shell->currentId() != s.id) {
            // The group's pills, once shown, name exactly what the role sees.
            qsizetype shown = 0;
            for (const Entry &other : entries)
                shown += other.section->group == s.group && roleSees(role, *other.section);
            QVERIFY2(shown >= 2 || !sees, what.constData());
            if (shown < 2) {
                QVERIFY2(!pillShowing(home.get(), s.label), what.constData());
                continue;
            }
            const QString current = core::AppNavRegistry::byId(shell->currentId())->label;
            QTRY_VERIFY2(pillShowing(home.get(), current), what.constData());
            QAbstractButton *pill = pillShowing(home.get(), s.label);
            QVERIFY2(bool(pill) == sees, what.constData());
            if (!pill)
                continue;
            testsupport::click(pill);
        }
        QVERIFY2(sees, what.constData());
        QTRY_VERIFY2(shell->currentId() == s.id, what.constData());
        QVERIFY2(shell->pageElement()->objectName() == u"page."_s + e.definition->id.name(), what.constData());
        ++opened;
    }
    QVERIFY(opened > 0);
    // The owner reaches every registered entry, the other role fewer.
    QCOMPARE(opened == entries.size(), role == u"owner"_s);
}

QTEST_MAIN(TestPageRegistration)
#include "tst_page_registration.moc"
