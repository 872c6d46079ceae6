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
#include "widgets/inbox/conversation_rows.h"

#include <QDir>
#include <QListView>
#include <QTest>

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
    void openRequestForThisShop();
    void openRequestForAnotherShop();
    void noPermission();
    void screenshots();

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
    QTest::newRow("two wide list") << 820 << int(InboxPage::Layout::two) << 300;
    QTest::newRow("three") << 1060 << int(InboxPage::Layout::three) << 300;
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

QTEST_MAIN(TestInboxPage)
#include "tst_inbox_page.moc"
