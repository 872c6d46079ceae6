// The inbox page against the stand-in under the offscreen platform: the list
// loads into painted rows, the panes follow the width, opening a row starts
// its thread, and an open request is taken only by the shop it was made for.
// Screenshots on request (RAVOSK_SHOTS_DIR).
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/inbox/inbox_page.h"
#include "late_answer.h"
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "user_input.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "widgets/common/page_frame.h"
#include "features/inbox/conversation_rows.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QScopeGuard>
#include "widgets/common/empty_state.h"
#include "widgets/common/callout.h"
#include "widgets/common/button.h"
#include "widgets/common/toolbar.h"
#include "features/inbox/list_parts.h"
#include "features/inbox/canned_manager.h"
#include "features/inbox/composer.h"
#include "features/inbox/thread_pane.h"
#include "features/inbox/close_dialog.h"
#include "widgets/common/floating_notice.h"
#include <QLineEdit>
#include <QCheckBox>
#include <QScrollBar>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::inbox::Conversation;
using pages::InboxPage;

namespace {
// Drives InboxPage against the server process under test routes, either alone through openPage or
// inside a HomeShell through openShell. Checks loading, pane layouts by width, thread opening,
// per-conversation drafts, the canned-replies section, open requests across workspaces, list
// states, the tag menu, countdown repaints, header subtitles, poll pacing and the notice that
// resumes AI. initTestCase fixes the light theme and signs into workspace "1" once; each test
// builds its own page, destroyed at scope end. Database edits are undone through qScopeGuard, and
// the screenshot tests run only with RAVOSK_SHOTS_DIR set.
constexpr int kWaitMs = 20000;
}

class TestInboxPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void loadsRows();
    void layouts_data();
    void layouts();
    void openAndSwitch();
    void composerFollowsThread();
    void cannedSection();
    void cannedHeaderJoinsShell();
    void openRequestForThisShop();
    void openRequestForAnotherShop();
    void noPermission();
    void rowCountdownsRepaintVisibleRows();
    void listStates_data();
    void listStates();
    void tagMenuAndChip();
    void phoneThreadFlag();
    void rowsFitThePane_data();
    void rowsFitThePane();
    void cannedCategoriesInSight_data();
    void cannedCategoriesInSight();
    void headerSubtitle_data();
    void headerSubtitle();
    void refreshWaitsForTheLoad();
    void cannedSectionSlowsThePolls();
    void asksForTheCloudStatus();
    void resumeAiFromTheNoticeLater_data();
    void resumeAiFromTheNoticeLater();
    void screenshots();
    void composerShots_data();
    void composerShots();

private:
    std::unique_ptr<InboxPage> openPage(core::WorkspaceController *ws, int width, int height = 760);
    std::unique_ptr<screens::HomeShell> openShell(int width, InboxPage **page);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<core::WorkspaceController> m_controller;
};

void TestInboxPage::initTestCase()
{
    // Start from the light theme, so painted sizes and screenshots begin from the same theme.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<core::WorkspaceController>(&m_session->auth());
    bool loaded = false;
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
}

void TestInboxPage::cleanupTestCase()
{
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

void TestInboxPage::cleanup()
{
    // The conversation open request is global, so it is cleared after every test; otherwise a
    // request left by one test could open a thread in the next.
    core::OpenRequest::conversation().set(std::nullopt);
}

std::unique_ptr<InboxPage> TestInboxPage::openPage(core::WorkspaceController *ws, int width, int height)
{
    // The page starts in the "all" section and is shown, so visibility and geometry checks see
    // real layout; the height defaults to 760.
    auto page = std::make_unique<InboxPage>(ws, u"all"_s);
    page->resize(width, height);
    page->show();
    return page;
}

// The inbox as a user reaches it: in the home shell, in a window this wide.
std::unique_ptr<screens::HomeShell> TestInboxPage::openShell(int width, InboxPage **page)
{
    auto shell = std::make_unique<screens::HomeShell>(&m_session->auth());
    // A failure to show returns nullptr, so callers can QVERIFY the result.
    if (!testsupport::showAt(shell.get(), width, 860))
        return nullptr;
    screens::WorkspaceShell *inside = nullptr;
    // inside is assigned on every try; the wait ends only once the inner shell exists and its
    // controller has loaded.
    if (!QTest::qWaitFor([&] { return (inside = shell->shell()) && inside->controller()->loaded(); }, kWaitMs))
        return nullptr;
    inside->go(u"inbox.all"_s);
    // finishFade ends the page transition at once, so the inbox widgets are visible without
    // waiting for the animation.
    inside->finishFade();
    const bool loaded = QTest::qWaitFor([&] {
        *page = shell->findChild<InboxPage *>();
        // The page pointer is rewritten on each try. The wait ends when the page has a model with
        // rows and the list is no longer loading.
        return *page && (*page)->model() && (*page)->model()->rowCount() > 0 && !(*page)->list()->loading();
    }, kWaitMs);
    return loaded ? std::move(shell) : nullptr;
}


void TestInboxPage::loadsRows()
{
    auto page = openPage(m_controller.get(), 1200);
    QVERIFY(page->allowed());
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
    // Rows take the delegate's fixed height.
    QCOMPARE(page->listView()->sizeHintForRow(0), widgets::ConversationDelegate::kRowHeight);
    QVERIFY(page->list()->pendingCount() > 0);
}

void TestInboxPage::layouts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("listWidth");
    // The 599/600, 869/870 and 1125/1126 rows sit on both sides of each breakpoint. Below 600
    // there is one pane, from 600 two, from 1126 three; the list is 272 wide up to 869 and 300
    // from 870.
    QTest::newRow("one") << 599 << int(InboxPage::Layout::one) << 599;
    QTest::newRow("two narrow list") << 600 << int(InboxPage::Layout::two) << 272;
    // From 640 the panes sit in a card inside the gutters (24, then 32 from
    // 900) and the widths count inside it.
    QTest::newRow("two narrow list in a card") << 869 << int(InboxPage::Layout::two) << 272;
    QTest::newRow("two wide list") << 870 << int(InboxPage::Layout::two) << 300;
    QTest::newRow("two below three") << 1125 << int(InboxPage::Layout::two) << 300;
    QTest::newRow("three") << 1126 << int(InboxPage::Layout::three) << 300;
}

void TestInboxPage::layouts()
{
    QFETCH(int, width);
    auto page = openPage(m_controller.get(), width);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    // QTEST compares against the current data row's column of the same name.
    QTEST(int(page->layoutMode()), "layout");
    QTEST(page->listView()->width(), "listWidth");
}

void TestInboxPage::openAndSwitch()
{
    // At 500 the page is in the one-pane layout, so an open thread hides the list and closing it
    // brings the list back.
    auto page = openPage(m_controller.get(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 2, kWaitMs);
    // Alt+Down with nothing open opens the first row.
    page->selectRelative(1);
    QVERIFY(page->thread());
    QCOMPARE(page->thread()->conversation().id, page->model()->conversations().at(0).id);
    QVERIFY(!page->listView()->isVisible());
    // With a thread open, +1 moves to the next row instead of reopening the first.
    page->selectRelative(1);
    QCOMPARE(page->thread()->conversation().id, page->model()->conversations().at(1).id);
    QTRY_VERIFY_WITH_TIMEOUT(!page->thread()->loading(), kWaitMs);
    page->closeThread();
    QVERIFY(!page->thread());
    QVERIFY(page->listView()->isVisible());
}

void TestInboxPage::composerFollowsThread()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 2, kWaitMs);
    page->selectRelative(1);
    const qint64 first = page->thread()->conversation().id;
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->composer()->isVisible(), kWaitMs);
    // Each composer is bound to the thread it was made for; the wait at 510 is for the new
    // composer to replace the old one.
    QCOMPARE(page->composer()->controller(), page->thread());
    QVERIFY(page->composer()->replyWindowBar());
    page->composer()->editor()->setPlainText(u"明天下午三點可以嗎？"_s);
    // The next conversation gets a composer of its own; the unsent text stays
    // with the first one and comes back with it.
    page->selectRelative(1);
    QVERIFY(page->thread()->conversation().id != first);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->composer()->controller() == page->thread(), kWaitMs);
    QCOMPARE(page->composer()->editor()->toPlainText(), QString());
    // Unsent text is kept in the page's drafts under the conversation id.
    QCOMPARE(page->drafts()->text(first), u"明天下午三點可以嗎？"_s);
    page->selectRelative(-1);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->composer()->controller() == page->thread(), kWaitMs);
    QCOMPARE(page->composer()->editor()->toPlainText(), u"明天下午三點可以嗎？"_s);
}

void TestInboxPage::cannedSection()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    // The canned manager is created only on the first visit to its section.
    QVERIFY(!page->cannedManager());
    page->setSection(u"inbox.canned"_s);
    QVERIFY(page->showsCanned());
    QVERIFY(page->cannedManager());
    QTRY_VERIFY(page->cannedManager()->isVisible());
    QVERIFY(!page->listView()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page->cannedManager()->shown().isEmpty(), kWaitMs);
    // Back to the conversations; the manager is kept for the next visit.
    widgets::CannedRepliesManager *manager = page->cannedManager();
    // setSection takes both the dotted and the short section names.
    page->setSection(u"inbox"_s);
    QVERIFY(page->listView()->isVisible());
    QVERIFY(!manager->isVisible());
    page->setSection(u"canned"_s);
    QCOMPARE(page->cannedManager(), manager);
    QVERIFY(manager->isVisible());
}

void TestInboxPage::cannedHeaderJoinsShell()
{
    // The page inside a page area with the shell's scope and the inbox's two sections.
    kit::ShellHeaderHost host;
    QWidget area;
    auto *scope = new kit::ShellScope(&area, &host);
    scope->update(u"inbox.canned"_s, kit::Icon::chat,
                  {{u"inbox.all"_s, u"對話"_s, 0, std::nullopt}, {u"inbox.canned"_s, u"罐頭回覆"_s, 0, std::nullopt}},
                  [](const QString &) {});
    auto *column = new QVBoxLayout(&area);
    // Built straight into the canned section, with "canned" as its start section.
    auto *page = new InboxPage(m_controller.get(), u"canned"_s, &area);
    column->addWidget(page);
    area.resize(1200, 800);
    area.show();
    QTRY_VERIFY(page->cannedManager() && page->cannedManager()->isVisible());
    kit::PageHeader *header = page->cannedManager()->pageHeader();
    QVERIFY(header);
    QCOMPARE(header->title(), u"罐頭回覆"_s);
    // The header registers with the host through the scope, which may happen after showing, hence
    // the QTRY.
    QTRY_COMPARE(header->registeredHost(), &host);
    QVERIFY(header->subNav());  // the section switch
    // The AI switch first, then refresh and add, all in the header.
    QVERIFY(header->findChild<widgets::AiEnabledSwitch *>());
    QVERIFY(header->isAncestorOf(page->cannedManager()->refreshButton()));
    QVERIFY(header->isAncestorOf(page->cannedManager()->addButton()));
    // Inside a shell header there is no separate close button.
    QVERIFY(!page->cannedManager()->closeButton());
}

void TestInboxPage::openRequestForThisShop()
{
    // Raised before the page opens: handled once it exists, fetched by id.
    core::OpenRequest::conversation().request(u"1"_s, 200);
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->thread(), kWaitMs);
    QCOMPARE(page->thread()->conversation().id, 200);
    // The page consumes the request, so it is empty once handled.
    QVERIFY(!core::OpenRequest::conversation().value());
    // Again for the same id, and for another one in the list.
    core::OpenRequest::conversation().request(u"1"_s, 3);
    QTRY_COMPARE_WITH_TIMEOUT(page->thread()->conversation().id, 3, kWaitMs);
}

void TestInboxPage::openRequestForAnotherShop()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    // Workspace "99" is not the selected "1". The page must leave the request alone, and the 300
    // ms wait gives a wrong handling time to show.
    core::OpenRequest::conversation().request(u"99"_s, 3);
    QTest::qWait(300);
    QVERIFY(!page->thread());
    QCOMPARE(core::OpenRequest::conversation().value(), std::optional<qint64>(3));
    // The request stays pending with its id and workspace, for the page of the workspace it names.
    QCOMPARE(core::OpenRequest::conversation().workspaceId(), u"99"_s);
}

void TestInboxPage::noPermission()
{
    // With no controller the page is not allowed and builds no list.
    InboxPage page(nullptr, u"all"_s);
    QVERIFY(!page.allowed());
    QVERIFY(!page.list());
}

void TestInboxPage::rowCountdownsRepaintVisibleRows()
{
    // Every conversation has a running window; only the rows in view repaint.
    const auto restore = qScopeGuard([&] { m_standin->sql(u"UPDATE conversations SET reply_expires_at = NULL"_s); });
    // Every reply window now ends 25 s from now, so every row has a running countdown.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET reply_expires_at = %1"_s.arg(QDateTime::currentSecsSinceEpoch() + 25)));
    auto page = openPage(m_controller.get(), 1200);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
    // Each repainted signal carries the row numbers it repainted; the spy gathers them over 1300
    // ms.
    QSignalSpy spy(page->rowTicker(), &widgets::RowCountdownTicker::repainted);
    QTest::qWait(1300);
    QVERIFY(spy.size() >= 2);
    // The +1 counts a partly shown last row. A viewport 5.5 rows high gives 5 + 1 = 6, and no
    // repainted row may be past it.
    const int visible = page->listView()->viewport()->height() / widgets::ConversationDelegate::kRowHeight + 1;
    QSet<int> seen;
    for (const QList<QVariant> &call : std::as_const(spy))
        for (int row : call.at(0).value<QList<int>>())
            seen.insert(row);
    QVERIFY(seen.contains(0));
    QVERIFY2(*std::max_element(seen.cbegin(), seen.cend()) <= visible, qPrintable(QString::number(visible)));
}

void TestInboxPage::listStates_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QByteArray>("switches");
    QTest::addColumn<QString>("state");    // title of the empty state, or empty
    QTest::addColumn<QString>("callout");  // text of the callout over the rows, or empty
    QTest::newRow("no match") << u"找不到的名字"_s << QByteArray() << u"沒有符合條件的對話"_s << QString();
    // The switches JSON makes the server fail inbox requests with 500, and the error shows in a
    // callout over the rows already shown.
    QTest::newRow("reload fails over rows") << QString() << R"({"inbox": 500})"_ba << QString()
                                            << u"更新失敗：伺服器發生錯誤"_s;
}

void TestInboxPage::listStates()
{
    QFETCH(QString, search);
    QFETCH(QByteArray, switches);
    // The switches are removed on exit, so later tests get normal answers.
    const auto restore = qScopeGuard([&] { m_standin->removeKv(u"switches"_s); });
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    // Set only after the first load, so the page starts with rows and only the reload or search
    // meets the failure.
    if (!switches.isEmpty())
        QVERIFY(m_standin->setSwitches(switches));
    if (!search.isEmpty())
        page->findChild<kit::ToolbarSearch *>()->editor()->setText(search);
    else
        page->list()->loadList();
    QFETCH(QString, state);
    QFETCH(QString, callout);
    if (!state.isEmpty()) {
        // Waited for by object name, then checked for visibility on its own.
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<kit::EmptyState *>(u"inboxListState"_s), kWaitMs);
        auto *shown = page->findChild<kit::EmptyState *>(u"inboxListState"_s);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->title(), state);
        // "清除篩選" brings every conversation back.
        auto *clear = page->findChild<kit::Button *>(u"inboxClearFilters"_s);
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        // Clearing the filters also empties the search field and brings back the full 260 rows.
        QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
        QVERIFY(page->findChild<kit::ToolbarSearch *>()->editor()->text().isEmpty());
    } else {
        kit::Callout *shown = nullptr;
        // shown is reassigned on each try until the callout exists and is visible.
        QTRY_VERIFY_WITH_TIMEOUT((shown = page->findChild<kit::Callout *>(u"inboxListCallout"_s)) && shown->isVisible(),
                                 kWaitMs);
        QCOMPARE(shown->message(), callout);
        QVERIFY(page->model()->rowCount() > 0);  // the rows stay
    }
}

void TestInboxPage::tagMenuAndChip()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    QVERIFY(!page->list()->knownTags().isEmpty());
    auto *button = page->findChild<QAbstractButton *>(u"inboxTagButton"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = page->findChild<QMenu *>(u"inboxTagMenu"_s)));
    // No tag yet: no "不限標籤"; the known tags in order.
    QVERIFY(menu->actions().constFirst()->text() != u"不限標籤"_s);
    // knownTags is unordered, so it is sorted to match the menu's order.
    QStringList tags = page->list()->knownTags().values();
    std::sort(tags.begin(), tags.end());
    // With no tag chosen, the menu holds just the known tags and no entry for dropping the tag.
    QCOMPARE(menu->actions().size(), tags.size());
    menu->actions().constFirst()->trigger();
    menu->close();
    QCOMPARE(page->list()->tag(), std::optional<QString>(tags.constFirst()));
    auto *chip = page->findChild<widgets::TagChip *>();
    QTRY_VERIFY(chip->isVisible());
    // The chip shows a fixed prefix followed by the chosen tag, and the tag button stays checked
    // while a tag is set.
    QCOMPARE(chip->text(), u"標籤："_s + tags.constFirst());
    QVERIFY(button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!page->list()->loading(), kWaitMs);
    for (const auto &c : page->model()->conversations())
        QVERIFY(c.tags.contains(tags.constFirst()));
    // The chip's clear button drops the tag at once; the chip hides afterwards.
    QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
    QVERIFY(!page->list()->tag());
    QTRY_VERIFY(!chip->isVisible());
}

void TestInboxPage::phoneThreadFlag()
{
    {
        auto page = openPage(m_controller.get(), 500);
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
        // phoneThreadOpen is a static flag that is set while a thread fills a one-pane page.
        QVERIFY(!InboxPage::phoneThreadOpen().value());
        page->selectRelative(1);
        QTRY_VERIFY(InboxPage::phoneThreadOpen().value());
        page->closeThread();
        QTRY_VERIFY(!InboxPage::phoneThreadOpen().value());
        page->selectRelative(1);
        QTRY_VERIFY(InboxPage::phoneThreadOpen().value());
        // Wider again: the list comes back beside it.
        page->resize(800, 760);
        QTRY_VERIFY(!InboxPage::phoneThreadOpen().value());
        page->resize(500, 760);
        QTRY_VERIFY(InboxPage::phoneThreadOpen().value());
    }
    // Destroying the page at the end of the block leaves the flag false.
    QVERIFY(!InboxPage::phoneThreadOpen().value());
}


void TestInboxPage::rowsFitThePane_data()
{
    QTest::addColumn<int>("width");
    // Only widths from 560 up, where the list pane shows beside other content.
    for (int width : testsupport::kUserWidths)
        if (width >= 560)
            QTest::addRow("%d", width) << width;
}

void TestInboxPage::rowsFitThePane()
{
    // A conversation with a running reply window and unread messages: its
    // row carries the countdown, the time and the unread count at the right.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE conversations SET reply_expires_at = NULL"_s);
    });
    // The three conversations with the newest messages get a window 600 s long; sorted newest
    // first, they are the rows 0 to 2 checked below.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET reply_expires_at = %1 WHERE id IN (SELECT id FROM conversations"
                           u" ORDER BY last_message_at DESC LIMIT 3)"_s.arg(QDateTime::currentSecsSinceEpoch() + 600)));
    QFETCH(int, width);
    InboxPage *page = nullptr;
    auto shell = openShell(width, &page);
    QVERIFY(shell);
    QListView *view = page->listView();
    QTRY_VERIFY(view->isVisible());
    // The page fits the window: nothing of it below the window's edge.
    const QRect pageShown(page->mapTo(shell.get(), QPoint(0, 0)), page->size());
    QVERIFY2(shell->rect().contains(pageShown), qPrintable(u"page %1 high, bottom at %2 in a window %3 high"_s
                                                               .arg(page->height()).arg(pageShown.bottom()).arg(shell->height())));
    // No sideways scrolling, and every row ends where the pane ends, so its
    // right end (time, countdown, unread count) is in sight.
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    for (int row = 0; row < 3; ++row) {
        const QRect r = view->visualRect(page->model()->index(row));
        // QRect's right() is left + width - 1, so a full-width row ends at viewport width - 1.
        QVERIFY2(r.left() == 0 && r.right() == view->viewport()->width() - 1,
                 qPrintable(u"row %1 spans %2..%3 in a viewport %4 wide"_s.arg(row).arg(r.left()).arg(r.right())
                                .arg(view->viewport()->width())));
    }
    // Each name keeps at least its first letters beside the time, the
    // countdown and the small tags.
    auto *delegate = qobject_cast<widgets::ConversationDelegate *>(view->itemDelegate());
    QVERIFY(delegate);
    for (int row = 0; row < 6; ++row) {
        const Conversation &c = page->model()->conversations().at(row);
        const QString shown = delegate->shownName(c, view->viewport()->width());
        // At least the first two characters must show, or one fewer than the name's length for
        // short names. A five-letter name needs 2, a two-letter name 1, a one-letter name none.
        QVERIFY2(shown.startsWith(c.name().left(std::min<qsizetype>(2, c.name().size() - 1))),
                 qPrintable(shown + u" for "_s + c.name()));
    }
    // The status tabs lie inside the list's pane.
    const QRect pane(view->mapTo(shell.get(), QPoint(0, 0)), view->size());
    for (auto *tab : page->findChildren<widgets::FilterTab *>()) {
        const QRect shown(tab->mapTo(shell.get(), QPoint(0, 0)), tab->size());
        QVERIFY2(shown.left() >= pane.left() && shown.right() <= pane.right(), qPrintable(tab->text()));
        // Each tab is at least as wide as its label in the bold labelMedium font, so the text is
        // never clipped.
        QVERIFY2(tab->width() >= QFontMetrics(theme::font(theme::TextStyle::labelMedium, 0, 700)).horizontalAdvance(tab->text()),
                 qPrintable(tab->text()));
    }
}


void TestInboxPage::cannedCategoriesInSight_data()
{
    QTest::addColumn<int>("width");
    for (int width : testsupport::kUserWidths)
        if (width >= 560)
            QTest::addRow("%d", width) << width;
}

void TestInboxPage::cannedCategoriesInSight()
{
    // Every category pill of the canned replies shows whole, without
    // scrolling the row sideways.
    QFETCH(int, width);
    InboxPage *page = nullptr;
    auto shell = openShell(width, &page);
    QVERIFY(shell);
    shell->shell()->go(u"inbox.canned"_s);
    shell->shell()->finishFade();
    // state() becomes "list" once the canned replies are loaded and listed.
    QTRY_VERIFY_WITH_TIMEOUT(page->cannedManager() && page->cannedManager()->state() == u"list"_s, kWaitMs);
    kit::SubNav *row = page->cannedManager()->categoryRow();
    QTRY_VERIFY(row->isVisible());
    QVERIFY(row->items().size() > 2);
    // Once the row has taken its place.
    const auto whole = [row](const kit::SubNavItem &item) {
        QAbstractButton *pill = row->pill(item.id);
        return row->rect().contains(QRect(pill->mapTo(row, QPoint(0, 0)), pill->size()));
    };
    for (const kit::SubNavItem &item : row->items())
        QTRY_VERIFY2(whole(item), qPrintable(item.label));
}

void TestInboxPage::headerSubtitle_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("aiOn");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("tall, AI on") << 860 << true << u"顧客在 LINE 的對話。AI 會先回覆，需要真人時會標示「待人工」。"_s;
    QTest::newRow("tall, AI off") << 860 << false << u"顧客在 LINE 的對話。AI 客服已關閉，顧客的訊息會留在這裡等你回覆。"_s;
    QTest::newRow("low window") << 700 << true << QString();
}

void TestInboxPage::headerSubtitle()
{
    QFETCH(int, height);
    QFETCH(bool, aiOn);
    QFETCH(QString, subtitle);
    // Writes ai.enabled in the workspace settings row of the kv table directly; the guard turns it
    // back on.
    const auto setAi = [&](bool on) {
        return m_standin->sql(u"UPDATE kv SET json = json_set(json, '$.ai.enabled', json('%1')) WHERE workspace_id = 1"
                              u" AND name = 'settings'"_s.arg(on ? u"true"_s : u"false"_s));
    };
    const auto restore = qScopeGuard([&] { setAi(true); });
    QVERIFY(setAi(aiOn));
    auto page = openPage(m_controller.get(), 1200, height);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    const QString on = u"顧客在 LINE 的對話。AI 會先回覆，需要真人時會標示「待人工」。"_s;
    const QString off = u"顧客在 LINE 的對話。AI 客服已關閉，顧客的訊息會留在這裡等你回覆。"_s;
    // Confirms the page got the asked height; otherwise the low-window row would check nothing.
    QCOMPARE(page->height(), height);
    if (subtitle.isEmpty()) {
        // The low window shows neither subtitle. The 300 ms wait gives one time to appear before
        // its absence is checked.
        QTest::qWait(300);
        QVERIFY(!testsupport::byText(page.get(), on) && !testsupport::byText(page.get(), off));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::byText(page.get(), subtitle), kWaitMs);
    }
}

void TestInboxPage::refreshWaitsForTheLoad()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0 && !page->list()->loading(), kWaitMs);
    QAbstractButton *refresh = nullptr;
    // Found by tooltip among the buttons a user can see; if several match, the last one wins.
    for (auto *b : page->findChildren<QAbstractButton *>())
        if (b->toolTip() == u"重新整理"_s && testsupport::userCanSee(b))
            refresh = b;
    QVERIFY(refresh && refresh->isEnabled());
    const QString route = u"GET /v1/conversations"_s;
    // The next answer to this route is held at the server, so the load stays in flight until
    // released.
    QVERIFY(m_standin->holdNext(route));
    testsupport::click(refresh);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QVERIFY(page->list()->loading());
    // Refresh is disabled for as long as a load runs.
    QVERIFY(!refresh->isEnabled());
    testsupport::click(refresh);  // a second click starts nothing
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QTRY_VERIFY(!page->list()->loading());
    QVERIFY(refresh->isEnabled());
}

void TestInboxPage::cannedSectionSlowsThePolls()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0 && !page->list()->loading(), kWaitMs);
    // The list polls every 3 s while it shows: the next poll is held at the
    // stand-in as it comes.
    const QString route = u"GET /v1/conversations"_s;
    QVERIFY(m_standin->holdNext(route));
    // With a poll every kPollMs, the held request must arrive within two intervals.
    QVERIFY(testsupport::answerHeld(*m_standin, route, core::ConversationList::kPollMs * 2));
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // With the canned replies in its place it waits as in the background.
    page->setSection(u"inbox.canned"_s);
    QTRY_VERIFY(page->cannedManager() && page->cannedManager()->isVisible());
    // In the canned section the list waits the idle interval between polls.
    QCOMPARE(page->list()->nextPollDelayMs(), qint64(core::ConversationList::kIdlePollMs));
    QVERIFY(m_standin->holdNext(route));
    QTest::qWait(core::ConversationList::kPollMs + 700);
    // A full poll interval plus 700 ms passes with no poll reaching the hold.
    QVERIFY(!m_standin->holding(route));
    // Back to the conversations: a poll at once.
    page->setSection(u"inbox.all"_s);
    // Back on the conversations, a poll arrives sooner than a regular interval, within kPollMs -
    // 500.
    QVERIFY(testsupport::answerHeld(*m_standin, route, core::ConversationList::kPollMs - 500));
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
}

void TestInboxPage::asksForTheCloudStatus()
{
    // A controller whose status read has not come back: the page asks again.
    const QString route = u"GET /v1/status"_s;
    // The status answer is held before the controller loads, so the load finishes with no cloud
    // status.
    QVERIFY(m_standin->holdNext(route));
    core::WorkspaceController ws(&m_session->auth());
    bool loaded = false;
    ws.load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWaitMs);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QVERIFY(!ws.cloud());
    // Counts answers already sent on the route, so only a new request made by the page raises it.
    const int before = m_standin->answersSent(route);
    {
        auto page = openPage(&ws, 1200);
        // Opening the page asks for the status again, and that answer fills in the cloud status.
        QTRY_VERIFY_WITH_TIMEOUT(m_standin->answersSent(route) > before, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ws.cloud() && ws.cloud()->ok, kWaitMs);
    }
    // The first held answer is released after the page is gone.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
}

void TestInboxPage::resumeAiFromTheNoticeLater_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("another conversation open") << false;
    QTest::newRow("this one open again") << true;
}

void TestInboxPage::resumeAiFromTheNoticeLater()
{
    QFETCH(bool, reopen);
    // 1440 wide puts the page in the three-pane layout, so list, thread and its pane show
    // together.
    auto page = openPage(m_controller.get(), 1440);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 2 && !page->list()->loading(), kWaitMs);
    const Conversation first = page->model()->conversations().at(0);
    const Conversation second = page->model()->conversations().at(1);
    // The first conversation becomes open and manual, and its version goes up by one.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = 'open', mode = 'manual', version = version + 1 WHERE id = %1"_s
                               .arg(first.id)));
    // The guard puts it back to auto and hides the floating notice, whatever the test's outcome.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE conversations SET status = 'open', mode = 'auto', version = version + 1 WHERE id = %1"_s
                           .arg(first.id));
        kit::hideFloatingNotice(nullptr);
    });
    testsupport::clickIndex(page->listView(), page->model()->index(0));
    QTRY_VERIFY_WITH_TIMEOUT(page->thread() && page->thread()->detail() && page->thread()->conversation().isManual(),
                             kWaitMs);
    // Closed without handing it back: the notice offers "恢復 AI".
    testsupport::click(page->threadPane()->statusAction());
    widgets::CloseConversationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<widgets::CloseConversationDialog *>()));
    // Resuming AI is offered checked by default.
    QVERIFY(dialog->resumeBox()->isChecked());
    // Clicked 8 px in, at half height, on the box's left end; unchecking it closes the
    // conversation while keeping it manual.
    testsupport::click(dialog->resumeBox(), QPoint(8, dialog->resumeBox()->height() / 2));
    QVERIFY(!dialog->resumeBox()->isChecked());
    testsupport::click(dialog->submitButton());
    // The database shows it closed and still manual.
    QTRY_COMPARE_WITH_TIMEOUT(m_standin->sqlText(u"SELECT status || '/' || mode FROM conversations WHERE id = %1"_s.arg(first.id)),
                              std::optional<QString>(u"closed/manual"_s), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(page.get()), u"已結案（已解決），目前仍為人工模式"_s, kWaitMs);
    QTRY_VERIFY(!page->threadPane()->busy());
    // The user looks at another conversation, maybe comes back, then acts on the notice.
    testsupport::clickIndex(page->listView(), page->model()->index(page->model()->rowOf(second.id)));
    QTRY_VERIFY_WITH_TIMEOUT(page->thread()->conversation().id == second.id && !page->thread()->loading(), kWaitMs);
    if (reopen) {
        testsupport::clickIndex(page->listView(), page->model()->index(page->model()->rowOf(first.id)));
        QTRY_VERIFY_WITH_TIMEOUT(page->thread()->conversation().id == first.id && page->thread()->detail(), kWaitMs);
    }
    // The notice's action is still there after the user moved to another conversation and possibly
    // back.
    QAbstractButton *action = kit::floatingNoticeAction(page.get());
    QVERIFY(action);
    QCOMPARE(action->text(), u"恢復 AI"_s);
    testsupport::click(action);
    QTRY_COMPARE_WITH_TIMEOUT(m_standin->sqlText(u"SELECT mode FROM conversations WHERE id = %1"_s.arg(first.id)),
                              std::optional<QString>(u"auto"_s), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(page.get()), u"已恢復 AI 自動回覆"_s, kWaitMs);
    // The list, and the thread when it is open, show it handed back.
    const int row = page->model()->rowOf(first.id);
    QTRY_VERIFY_WITH_TIMEOUT(row >= 0 && !page->model()->conversations().at(page->model()->rowOf(first.id)).isManual(),
                             kWaitMs);
    if (reopen)
        QTRY_VERIFY(!page->thread()->conversation().isManual());
}

void TestInboxPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // In the shell, at the widths users have, a manual conversation open.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE conversations SET reply_expires_at = NULL"_s);
    });
    QVERIFY(m_standin->sql(u"UPDATE conversations SET reply_expires_at = %1 WHERE id IN (SELECT id FROM conversations"
                           u" ORDER BY last_message_at DESC LIMIT 3)"_s.arg(QDateTime::currentSecsSinceEpoch() + 600)));
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1440, 1060, 800, 560}) {
            InboxPage *page = nullptr;
            auto shell = openShell(width, &page);
            QVERIFY(shell);
            // Only above 600, where a thread opens beside the list instead of covering it.
            if (width > 600)
                page->selectRelative(1);
            // Time for fades and countdowns to settle before the grab.
            QTest::qWait(600);
            QVERIFY(shell->grab().save(dir + u"/inbox-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
            // The canned section is grabbed at each width and theme too.
            shell->shell()->go(u"inbox.canned"_s);
            shell->shell()->finishFade();
            QTRY_VERIFY_WITH_TIMEOUT(page->cannedManager() && page->cannedManager()->state() == u"list"_s, kWaitMs);
            QTest::qWait(300);
            QVERIFY(shell->grab().save(dir + u"/canned-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
    // Back to light for the tests after this one.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestInboxPage::composerShots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light wide") << false << 1280;
    QTest::newRow("dark wide") << true << 1280;
    QTest::newRow("light narrow") << false << 480;
    QTest::newRow("dark narrow") << true << 480;
}

void TestInboxPage::composerShots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    theme::AppTheme::instance()->setDark(dark, false);
    // The guard restores light even if a shot fails partway.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    auto page = openPage(m_controller.get(), width);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    page->selectRelative(1);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->thread() && page->thread()->detail(), kWaitMs);
    widgets::Composer *composer = page->composer();
    QPlainTextEdit *editor = composer->editor();
    // Under 600 is the one-pane layout, named narrow.
    const QString suffix = (dark ? u"-dark"_s : u"-light"_s) + (width < 600 ? u"-narrow"_s : u"-wide"_s);
    const auto shot = [&](const QString &name) {
        QTest::qWait(400);  // fades and the countdown settle
        QVERIFY(page->grab().save(dir + u"/inbox-composer-"_s + name + suffix + u".png"_s));
    };
    editor->setFocus();
    editor->setPlainText(u"您好，請問明天下午還有空位嗎？"_s);
    editor->moveCursor(QTextCursor::End);
    shot(u"reply"_s);
    composer->noteTab()->click();
    shot(u"note"_s);
    composer->replyTab()->click();
    editor->clear();
    // Shot with the messaging line shown as disconnected, then connected again.
    composer->setLineConnected(false);
    shot(u"line-off"_s);
    composer->setLineConnected(true);
    editor->setFocus();
    QTest::keyClicks(editor, u"/"_s);
    // Typing "/" opens the slash menu; the wait is for its matches, and Down moves the highlight.
    QTRY_VERIFY_WITH_TIMEOUT(!composer->slashMatches().isEmpty(), kWaitMs);
    QTest::keyClick(editor, Qt::Key_Down);
    shot(u"slash"_s);
    QTest::keyClicks(editor, u"map"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // Return inserts the chosen reply. The wait lasts until insertion ends and the variables
    // notice shows, which is then captured.
    QTRY_VERIFY_WITH_TIMEOUT(!composer->inserting() && composer->variablesNotice()->isVisible(), kWaitMs);
    shot(u"missing"_s);
}

// Widgets are created, so this needs the full application object, unlike the list test.
QTEST_MAIN(TestInboxPage)
#include "tst_inbox_page.moc"
