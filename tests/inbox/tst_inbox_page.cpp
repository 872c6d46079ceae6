// The inbox page against the stand-in under the offscreen platform: the list
// loads into painted rows, the panes follow the width, opening a row starts
// its thread, and an open request is taken only by the shop it was made for.
// Screenshots on request (RAVOSK_SHOTS_DIR).
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "pages/inbox_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/ai/ai_enabled_switch.h"
#include "widgets/common/page_frame.h"
#include "widgets/inbox/conversation_rows.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QScopeGuard>
#include "widgets/common/empty_state.h"
#include "widgets/common/callout.h"
#include "widgets/common/button.h"
#include "widgets/common/toolbar.h"
#include "widgets/inbox/list_parts.h"
#include "widgets/inbox/canned_dialogs.h"
#include "widgets/inbox/composer.h"
#include "widgets/inbox/thread_pane.h"
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using pages::InboxPage;

namespace {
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
    void screenshots();
    void composerShots_data();
    void composerShots();

private:
    std::unique_ptr<InboxPage> openPage(core::WorkspaceController *ws, int width);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<core::WorkspaceController> m_controller;
};

void TestInboxPage::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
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
    core::OpenRequest::conversation().set(std::nullopt);
}

std::unique_ptr<InboxPage> TestInboxPage::openPage(core::WorkspaceController *ws, int width)
{
    auto page = std::make_unique<InboxPage>(ws, u"all"_s);
    page->resize(width, 760);
    page->show();
    return page;
}

void TestInboxPage::loadsRows()
{
    auto page = openPage(m_controller.get(), 1200);
    QVERIFY(page->allowed());
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
    QCOMPARE(page->listView()->sizeHintForRow(0), widgets::ConversationDelegate::kRowHeight);
    QVERIFY(page->list()->pendingCount() > 0);
}

void TestInboxPage::layouts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("listWidth");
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
    QTEST(int(page->layoutMode()), "layout");
    QTEST(page->listView()->width(), "listWidth");
}

void TestInboxPage::openAndSwitch()
{
    auto page = openPage(m_controller.get(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 2, kWaitMs);
    // Alt+Down with nothing open opens the first row.
    page->selectRelative(1);
    QVERIFY(page->thread());
    QCOMPARE(page->thread()->conversation().id, page->model()->conversations().at(0).id);
    QVERIFY(!page->listView()->isVisible());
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
    QCOMPARE(page->composer()->controller(), page->thread());
    QVERIFY(page->composer()->replyWindowBar());
    page->composer()->editor()->setPlainText(u"明天下午三點可以嗎？"_s);
    // The next conversation gets a composer of its own; the unsent text stays
    // with the first one and comes back with it.
    page->selectRelative(1);
    QVERIFY(page->thread()->conversation().id != first);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->composer()->controller() == page->thread(), kWaitMs);
    QCOMPARE(page->composer()->editor()->toPlainText(), QString());
    QCOMPARE(page->drafts()->text(first), u"明天下午三點可以嗎？"_s);
    page->selectRelative(-1);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->composer()->controller() == page->thread(), kWaitMs);
    QCOMPARE(page->composer()->editor()->toPlainText(), u"明天下午三點可以嗎？"_s);
}

void TestInboxPage::cannedSection()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    QVERIFY(!page->cannedManager());
    page->setSection(u"inbox.canned"_s);
    QVERIFY(page->showsCanned());
    QVERIFY(page->cannedManager());
    QTRY_VERIFY(page->cannedManager()->isVisible());
    QVERIFY(!page->listView()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page->cannedManager()->shown().isEmpty(), kWaitMs);
    // Back to the conversations; the manager is kept for the next visit.
    widgets::CannedRepliesManager *manager = page->cannedManager();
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
    auto *page = new InboxPage(m_controller.get(), u"canned"_s, &area);
    column->addWidget(page);
    area.resize(1200, 800);
    area.show();
    QTRY_VERIFY(page->cannedManager() && page->cannedManager()->isVisible());
    kit::PageHeader *header = page->cannedManager()->pageHeader();
    QVERIFY(header);
    QCOMPARE(header->title(), u"罐頭回覆"_s);
    QTRY_COMPARE(header->registeredHost(), &host);
    QVERIFY(header->subNav());  // the section switch
    // The AI switch first, then refresh and add, all in the header.
    QVERIFY(header->findChild<widgets::AiEnabledSwitch *>());
    QVERIFY(header->isAncestorOf(page->cannedManager()->refreshButton()));
    QVERIFY(header->isAncestorOf(page->cannedManager()->addButton()));
    QVERIFY(!page->cannedManager()->closeButton());
}

void TestInboxPage::openRequestForThisShop()
{
    // Raised before the page opens: handled once it exists, fetched by id.
    core::OpenRequest::conversation().request(u"1"_s, 200);
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->thread(), kWaitMs);
    QCOMPARE(page->thread()->conversation().id, 200);
    QVERIFY(!core::OpenRequest::conversation().value());
    // Again for the same id, and for another one in the list.
    core::OpenRequest::conversation().request(u"1"_s, 3);
    QTRY_COMPARE_WITH_TIMEOUT(page->thread()->conversation().id, 3, kWaitMs);
}

void TestInboxPage::openRequestForAnotherShop()
{
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    core::OpenRequest::conversation().request(u"99"_s, 3);
    QTest::qWait(300);
    QVERIFY(!page->thread());
    QCOMPARE(core::OpenRequest::conversation().value(), std::optional<qint64>(3));
    QCOMPARE(core::OpenRequest::conversation().workspaceId(), u"99"_s);
}

void TestInboxPage::noPermission()
{
    InboxPage page(nullptr, u"all"_s);
    QVERIFY(!page.allowed());
    QVERIFY(!page.list());
}

void TestInboxPage::rowCountdownsRepaintVisibleRows()
{
    // Every conversation has a running window; only the rows in view repaint.
    const auto restore = qScopeGuard([&] { m_standin->sql(u"UPDATE conversations SET reply_expires_at = NULL"_s); });
    QVERIFY(m_standin->sql(u"UPDATE conversations SET reply_expires_at = %1"_s.arg(QDateTime::currentSecsSinceEpoch() + 25)));
    auto page = openPage(m_controller.get(), 1200);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
    QSignalSpy spy(page->rowTicker(), &widgets::RowCountdownTicker::repainted);
    QTest::qWait(1300);
    QVERIFY(spy.size() >= 2);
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
    QTest::newRow("reload fails over rows") << QString() << R"({"inbox": 500})"_ba << QString()
                                            << u"更新失敗：伺服器發生錯誤"_s;
}

void TestInboxPage::listStates()
{
    QFETCH(QString, search);
    QFETCH(QByteArray, switches);
    const auto restore = qScopeGuard([&] { m_standin->removeKv(u"switches"_s); });
    auto page = openPage(m_controller.get(), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    if (!switches.isEmpty())
        QVERIFY(m_standin->setSwitches(switches));
    if (!search.isEmpty())
        page->findChild<kit::ToolbarSearch *>()->editor()->setText(search);
    else
        page->list()->loadList();
    QFETCH(QString, state);
    QFETCH(QString, callout);
    if (!state.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<kit::EmptyState *>(u"inboxListState"_s), kWaitMs);
        auto *shown = page->findChild<kit::EmptyState *>(u"inboxListState"_s);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->title(), state);
        // "清除篩選" brings every conversation back.
        auto *clear = page->findChild<kit::Button *>(u"inboxClearFilters"_s);
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 260, kWaitMs);
        QVERIFY(page->findChild<kit::ToolbarSearch *>()->editor()->text().isEmpty());
    } else {
        kit::Callout *shown = nullptr;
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
    QStringList tags = page->list()->knownTags().values();
    std::sort(tags.begin(), tags.end());
    QCOMPARE(menu->actions().size(), tags.size());
    menu->actions().constFirst()->trigger();
    menu->close();
    QCOMPARE(page->list()->tag(), std::optional<QString>(tags.constFirst()));
    auto *chip = page->findChild<widgets::TagChip *>();
    QTRY_VERIFY(chip->isVisible());
    QCOMPARE(chip->text(), u"標籤："_s + tags.constFirst());
    QVERIFY(button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!page->list()->loading(), kWaitMs);
    for (const auto &c : page->model()->conversations())
        QVERIFY(c.tags.contains(tags.constFirst()));
    QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
    QVERIFY(!page->list()->tag());
    QTRY_VERIFY(!chip->isVisible());
}

void TestInboxPage::phoneThreadFlag()
{
    {
        auto page = openPage(m_controller.get(), 500);
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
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
    QVERIFY(!InboxPage::phoneThreadOpen().value());
}

void TestInboxPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1280, 860, 480}) {
            auto page = openPage(m_controller.get(), width);
            QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
            if (width > 600)
                page->selectRelative(1);
            QTest::qWait(600);
            QVERIFY(page->grab().save(dir + u"/inbox-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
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
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    auto page = openPage(m_controller.get(), width);
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 0, kWaitMs);
    page->selectRelative(1);
    QTRY_VERIFY_WITH_TIMEOUT(page->composer() && page->thread() && page->thread()->detail(), kWaitMs);
    widgets::Composer *composer = page->composer();
    QPlainTextEdit *editor = composer->editor();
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
    composer->setLineConnected(false);
    shot(u"line-off"_s);
    composer->setLineConnected(true);
    editor->setFocus();
    QTest::keyClicks(editor, u"/"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!composer->slashMatches().isEmpty(), kWaitMs);
    QTest::keyClick(editor, Qt::Key_Down);
    shot(u"slash"_s);
    QTest::keyClicks(editor, u"map"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!composer->inserting() && composer->variablesNotice()->isVisible(), kWaitMs);
    shot(u"missing"_s);
}

QTEST_MAIN(TestInboxPage)
#include "tst_inbox_page.moc"
