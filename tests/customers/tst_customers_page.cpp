// The customer register against the stand-in under the offscreen platform:
// pages of painted rows in both forms, the search's wait, filters and the
// pager, an older answer dropped for a newer load (held by a canned Worker),
// the states, and the tag pills fitted to their cell. Screenshots on request
// (RAVOSK_SHOTS_DIR).
#include "canned_http_server.h"
#include "late_answer.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/customers/customers_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/toolbar.h"
#include "features/customers/roster_rows.h"
#include "widgets/common/floating_notice.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using pages::CustomerRosterView;
using Body = CustomerRosterView::Body;
namespace mc = models::customers;

namespace {
// Upper bound in milliseconds for each wait on a load that goes over HTTP; a QTRY wait returns as
// soon as its condition holds, so the large value only costs time when a test fails.
constexpr int kWaitMs = 20000;

// Builds a customer list reply with `count` items and a separately chosen `total`, so a test can
// make the count and the total differ. Ids run from 1 to count, each name is `name` followed by
// its id, and items at odd positions are blocked. For example pageJson(2, 2, "x") gives
// {"ok":true,"items":[{"id":1,"name":"x1","blocked":false},{"id":2,"name":"x2","blocked":true}],"total":2}.
QByteArray pageJson(int count, qint64 total, const QByteArray &name)
{
    QByteArray items;
    // Only the first item goes in without a leading comma, so the array stays valid JSON for any
    // count, including zero.
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i + 1) + R"(,"name":")" + name +
                 QByteArray::number(i + 1) + R"(","blocked":)" + (i % 2 ? "true" : "false") + "}";
    return R"({"ok":true,"items":[)" + items + R"(],"total":)" + QByteArray::number(total) + "}";
}
} // namespace

// One standin server process and one signed-in member are shared by every test function; each test
// builds its own roster view and drops it when it returns.
class TestCustomersPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadsPainted_data();
    void loadsPainted();
    void searchWaits();
    void filtersAndPager();
    void olderAnswerDropped();
    void states_data();
    void states();
    void blockedOnlyShown();
    void tagPillsFit_data();
    void tagPillsFit();
    void rowTexts();
    void noPermission();
    void headerLinesUpWithTheBody_data();
    void headerLinesUpWithTheBody();
    void errorNoticeOnTheErrorColour();
    void nextBookingWhole();
    void screenshots();

private:
    std::unique_ptr<CustomerRosterView> openRoster(core::WorkerApi *api, int width);

    // Started once in initTestCase and used both as the default backend and as a database to count
    // against.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Holds the signed-in controller and its WorkerApi; openRoster builds every roster on this
    // controller.
    testsupport::Member m_member;
};

void TestCustomersPage::initTestCase()
{
    // The light theme is set before anything is built so colours and screenshots don't depend on
    // an earlier run.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error text, and an empty text means the server is up; comparing against
    // an empty QString prints the error if it fails.
    QCOMPARE(m_standin->start(), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestCustomersPage::cleanupTestCase()
{
    // The member is released before the server process it signed in against.
    m_member.reset();
    m_standin.reset();
}

// Builds a roster over a CustomerApi that wraps the given WorkerApi, so a test can point it either
// at the standin server or at a CannedHttpServer. The height is fixed at 800 and only the width
// varies, which is what decides between the table and the compact form. show() is needed for the
// visibility checks and for painting.
std::unique_ptr<CustomerRosterView> TestCustomersPage::openRoster(core::WorkerApi *api, int width)
{
    auto roster = std::make_unique<CustomerRosterView>(m_member.controller.get(), core::CustomerApi(api));
    roster->resize(width, 800);
    roster->show();
    return roster;
}

void TestCustomersPage::loadsPainted_data()
{
    // Each row gives the window width, whether the table form is expected there, and the row
    // height the list's delegate should report.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("table");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("table") << 1280 << true << 60;
    QTest::newRow("compact") << 800 << false << 66;
}

void TestCustomersPage::loadsPainted()
{
    QFETCH(int, width);
    QFETCH(bool, table);
    auto roster = openRoster(m_member.api.get(), width);
    // Body::rows is the state once the first page has arrived and has at least one customer.
    QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
    // A full first page holds 50 customers.
    QCOMPARE(roster->model()->rowCount(), 50);
    // The default list leaves blocked customers out, so the expected total counts only the
    // unblocked customers of workspace 1, read straight from the standin database.
    const auto total = m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1 AND blocked = 0"_s);
    QCOMPARE(roster->total(), total->toLongLong());
    // QTRY because the form can switch only after the resize has been laid out.
    QTRY_COMPARE(roster->tableForm(), table);
    QTEST(roster->listView()->sizeHintForRow(0), "rowHeight");
    // The count in the pager uses en_US digit grouping and is in bold; with a total of 1234 the
    // text would end in "共 <b>1,234</b> 位顧客".
    QCOMPARE(roster->pagerText(), u"第 1–50 筆，共 <b>%1</b> 位顧客"_s.arg(QLocale(u"en_US"_s).toString(total->toLongLong())));
    QVERIFY(roster->pagerWidget()->isVisible());
    // On the first page "previous" is disabled; "next" being enabled relies on the demo data
    // having more than 50 unblocked customers.
    QVERIFY(!roster->previousButton()->isEnabled());
    QVERIFY(roster->nextButton()->isEnabled());

    // A row opens its customer beside the list (wide) or in its place.
    const QRect first = roster->listView()->visualRect(roster->model()->index(0));
    // Clicking the centre of the first row's rectangle selects that customer.
    QTest::mouseClick(roster->listView()->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(roster->selectedId(), std::optional(roster->model()->customers().at(0).id));
    QVERIFY(roster->detailPane()->isVisible());
    // From kWideWidth on, the list stays beside the detail pane; below it (here at 800) the detail
    // takes the list's place.
    QCOMPARE(roster->listView()->isVisible(), width >= CustomerRosterView::kWideWidth);
    // Escape on the roster clears the selection and brings the list back.
    QTest::keyClick(roster.get(), Qt::Key_Escape);
    QVERIFY(!roster->selectedId());
    QVERIFY(roster->listView()->isVisible());
}

void TestCustomersPage::searchWaits()
{
    auto roster = openRoster(m_member.api.get(), 1280);
    QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
    // generation() goes up by one each time a load is started, so it shows whether typing sent a
    // request.
    const quint64 before = roster->generation();
    QLineEdit *editor = roster->searchBox()->editor();
    // Two characters typed 100 ms apart, both inside the search delay, must end in a single load
    // of the whole text.
    editor->insert(u"林"_s);
    QTest::qWait(100);
    editor->insert(u"雅"_s);
    QCOMPARE(roster->generation(), before);  // still waiting
    // Exactly one load, started within two seconds of the last keystroke.
    QTRY_COMPARE_WITH_TIMEOUT(roster->generation(), before + 1, 2000);
    QCOMPARE(roster->searchText(), u"林雅"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    // Each returned customer must match in its name, display name or note; on failure the
    // customer's label is printed.
    for (const mc::Customer &c : roster->model()->customers())
        QVERIFY2(c.name.contains(u"林雅"_s) || c.displayName.contains(u"林雅"_s) || c.note.contains(u"林雅"_s),
                 qPrintable(c.label()));
    // A blank after them changes nothing that is sent.
    QTest::keyClick(editor, Qt::Key_Space);
    // Waits longer than the search delay, so a load triggered by the trailing space would already
    // have raised the generation.
    QTest::qWait(CustomerRosterView::kSearchDelayMs + 200);
    QCOMPARE(roster->generation(), before + 1);
}

void TestCustomersPage::filtersAndPager()
{
    auto roster = openRoster(m_member.api.get(), 1280);
    QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
    // Page two starts at offset 50 and its pager reads from 51 to 100.
    roster->nextPage();
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    QCOMPARE(roster->offset(), qint64(50));
    QVERIFY(roster->pagerText().startsWith(u"第 51–100 筆"_s));
    QVERIFY(roster->previousButton()->isEnabled());

    // The same sort again goes back to the first page.
    roster->chooseSort(mc::CustomerSort::recent);
    // The offset goes back to zero as soon as the sort is chosen, before that load has finished.
    QCOMPARE(roster->offset(), qint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);

    // Sorting by amount spent must give a list that never rises from one row to the next.
    roster->chooseSort(mc::CustomerSort::spent);
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    const auto &items = roster->model()->customers();
    for (qsizetype i = 1; i < items.size(); ++i)
        QVERIFY(items.at(i - 1).totalSpent >= items.at(i).totalSpent);

    // A tag filter makes filtered() true, and the total must equal the count of unblocked VIP
    // customers joined through customer_tags.
    roster->chooseTag(u"VIP"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    QVERIFY(roster->filtered());
    const auto vip = m_standin->sqlText(
        u"SELECT COUNT(*) FROM customers c JOIN customer_tags t ON t.customer_id = c.id WHERE c.workspace_id = 1 "
        "AND t.tag = 'VIP' AND c.blocked = 0"_s);
    QCOMPARE(roster->total(), vip->toLongLong());

    // Clearing the filters drops the tag but leaves the sort that was chosen.
    roster->clearFilters();
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    QVERIFY(!roster->filtered());
    QVERIFY(!roster->tag());
    QCOMPARE(roster->sort(), mc::CustomerSort::spent);  // kept
}

void TestCustomersPage::olderAnswerDropped()
{
    // The first load's answer is held until the second has been answered.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Requests without a q parameter (the opening load) get a held three-item answer; a search
    // gets an answer with two items straight away.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        if (r.query().queryItemValue(u"q"_s).isEmpty()) {
            auto held = testsupport::CannedHttpServer::Response::json(200, pageJson(3, 3, "舊"));
            held.held = true;
            return held;
        }
        return testsupport::CannedHttpServer::Response::json(200, pageJson(2, 2, "新"));
    });
    // A WorkerApi on the canned server's address, using the signed-in controller.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto roster = openRoster(api.get(), 1280);
    QSignalSpy loaded(roster.get(), &CustomerRosterView::loaded);
    // Typing starts only after the opening load's request is being held, so the search load starts
    // while the older one is still out.
    QTRY_VERIFY_WITH_TIMEOUT(worker.heldCount() > 0, kWaitMs);
    roster->searchBox()->editor()->setText(u"新"_s);
    // loaded fires once, for the newer answer.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWaitMs);
    // Both list requests, the held one and the search, must have reached the canned server.
    qsizetype lists = 0;
    for (const auto &r : worker.requests())
        lists += r.target.startsWith("/v1/customers?") ? 1 : 0;
    QCOMPARE(lists, qsizetype(2));
    // After the older answer is released, loaded must still have fired only once and the rows and
    // total must still be those of the search.
    QVERIFY(testsupport::releaseHeldAnswers(worker));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(roster->model()->rowCount(), 2);
    QCOMPARE(roster->model()->customers().at(0).name, u"新1"_s);
    QCOMPARE(roster->total(), qint64(2));
}

void TestCustomersPage::states_data()
{
    // Each row gives the HTTP status, the reply body, whether a filter is active and the Body
    // state expected at the end.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<int>("body");
    // A 500 and a 403 both end in Body::failed; the 403 is also checked for its own error text.
    QTest::newRow("failed") << 500 << R"({"ok":false,"error":"server","message":"伺服器發生錯誤"})"_ba << false
                            << int(Body::failed);
    QTest::newRow("forbidden") << 403 << R"({"ok":false,"error":"forbidden","message":"no"})"_ba << false
                               << int(Body::failed);
    // The same empty reply gives Body::empty without a filter and Body::filteredEmpty with one.
    QTest::newRow("empty") << 200 << R"({"ok":true,"items":[],"total":0})"_ba << false << int(Body::empty);
    QTest::newRow("filtered empty") << 200 << R"({"ok":true,"items":[],"total":0})"_ba << true
                                    << int(Body::filteredEmpty);
    // A 200 reply whose "items" is an object rather than an array still counts as failed.
    QTest::newRow("unreadable") << 200 << R"({"ok":true,"items":{},"total":0})"_ba << false << int(Body::failed);
}

void TestCustomersPage::states()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, filter);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(status, reply));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto roster = openRoster(api.get(), 1280);
    // Choosing the birthday quick segment is enough to count as a filter.
    if (filter)
        roster->chooseQuickSegment(mc::CustomerQuickSegment::birthday);
    // Waits for a settled state: no longer the skeleton and no load running.
    QTRY_VERIFY_WITH_TIMEOUT(roster->body() != Body::skeleton && !roster->loading(), kWaitMs);
    QTEST(int(roster->body()), "body");
    // Nothing to count on an empty first page ("第 1–0 筆").
    QVERIFY(!roster->pagerWidget()->isVisible());
    // For a 403, the error maps to the permission text instead of the server's own message.
    if (status == 403)
        QCOMPARE(core::customerErrorText(*roster->error()), u"你的帳號沒有這個權限"_s);
}

void TestCustomersPage::blockedOnlyShown()
{
    // A Worker that sends others too: only the blocked are shown and counted.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Six items, of which pageJson marks the ones with ids 2, 4 and 6 as blocked.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, pageJson(6, 6, "客")));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto roster = openRoster(api.get(), 1280);
    QTRY_COMPARE_WITH_TIMEOUT(roster->model()->rowCount(), 6, kWaitMs);
    // The canned server ignores the segment and keeps sending all six, so the three rows and the
    // "1–3" pager show that the view keeps only the blocked customers and counts them itself.
    roster->chooseQuickSegment(mc::CustomerQuickSegment::blocked);
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    QCOMPARE(roster->model()->rowCount(), 3);
    QVERIFY(roster->pagerText().startsWith(u"第 1–3 筆"_s));
    // A failed reload keeps the rows under the callout.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(500, R"({"ok":false,"error":"server","message":"壞了"})"));
    // After a forced reload fails, the view stays in Body::rows with the three earlier rows and
    // shows the callout above them.
    roster->load(true);
    QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
    QCOMPARE(roster->body(), Body::rows);
    QCOMPARE(roster->model()->rowCount(), 3);
    QVERIFY(roster->calloutWidget()->isVisible());
}

void TestCustomersPage::tagPillsFit_data()
{
    // Each row gives the tags, the largest number of pills allowed, the cell width in pixels and
    // how many pills are expected to fit.
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("shown");
    const QStringList five{u"VIP"_s, u"染髮"_s, u"燙髮"_s, u"護髮"_s, u"學生"_s};
    // The limit caps the result: five tags with a limit of 3 in a wide cell give 3, and a limit of
    // 2 gives 2.
    QTest::newRow("five in a wide cell") << five << 3 << 600 << 3;
    // A 30 px cell is too narrow for even one pill, so none is shown.
    QTest::newRow("too narrow for one") << five << 3 << 30 << 0;
    QTest::newRow("two in the compact list") << five << 2 << 600 << 2;
    // A single tag fits in 60 px.
    QTest::newRow("one alone needs no counter room") << QStringList{u"VIP"_s} << 3 << 60 << 1;
    QTest::newRow("none") << QStringList() << 3 << 600 << 0;
}

void TestCustomersPage::tagPillsFit()
{
    QFETCH(QStringList, tags);
    QFETCH(int, max);
    QFETCH(int, width);
    // fittingTags measures the pills with the font metrics of tagFont() and returns how many are
    // shown.
    QTEST(widgets::fittingTags(tags, max, width, QFontMetrics(widgets::tagFont())), "shown");
}

void TestCustomersPage::rowTexts()
{
    // Builds a Customer from a JSON text the same way a reply is parsed.
    const auto read = [](const char *json) { return mc::Customer::fromJson(QJsonDocument::fromJson(json).object()); };
    using D = widgets::CustomerRowDelegate;
    // A linked account whose display name equals the name gets the plain friend label; with no
    // line_user_id it reads as not linked; a different display name is shown after "LINE：".
    QCOMPARE(D::lineText(read(R"({"name":"Ming","display_name":"Ming","line_user_id":"U1"})")), u"LINE 好友"_s);
    QCOMPARE(D::lineText(read(R"({"name":"Ming","display_name":"Ming"})")), u"未綁定 LINE"_s);
    QCOMPARE(D::lineText(read(R"({"name":"王","display_name":"Ming","line_user_id":"U1"})")), u"LINE：Ming"_s);
    const QDateTime now = QDateTime::currentDateTime();
    // A customer with no visits still shows "到店 0 次"; the parts are joined with " · ", the amount
    // spent is grouped by thousands and the no-show count comes last.
    QCOMPARE(D::compactSubtitle(read(R"({"name":"新客"})"), now), u"到店 0 次"_s);
    QCOMPARE(D::compactSubtitle(read(R"({"phone":"0912","visit_count":3,"total_spent":4500,"no_show_count":1})"), now),
             u"0912 · 到店 3 次 · NT$ 4,500 · 未到 1"_s);
}

void TestCustomersPage::noPermission()
{
    // A CustomersPage with a null controller builds no roster; it shows only a notice that names
    // the permission it needs.
    pages::CustomersPage page(nullptr, u"list"_s);
    QVERIFY(!page.roster());
    // The page must still have some child widget, and one of its labels must carry exactly the
    // permission text.
    QVERIFY(page.findChild<QWidget *>() != nullptr);
    bool named = false;
    for (const QLabel *label : page.findChildren<QLabel *>())
        named = named || label->text() == u"「顧客名冊」需要店主或店長開放權限，請聯絡店主。"_s;
    QVERIFY(named);
}


void TestCustomersPage::headerLinesUpWithTheBody_data()
{
    QTest::addColumn<int>("width");
    // Only the user widths from 800 up are tested.
    for (int width : testsupport::kUserWidths)
        if (width >= 800)
            QTest::addRow("%d", width) << width;
}

void TestCustomersPage::headerLinesUpWithTheBody()
{
    QFETCH(int, width);
    auto roster = openRoster(m_member.api.get(), width);
    QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
    // The title label is found by its text, and its left edge, mapped into roster coordinates,
    // must equal the filter bar's.
    QWidget *title = testsupport::byText(roster.get(), u"顧客名冊"_s);
    QVERIFY(title);
    const int titleX = title->mapTo(roster.get(), QPoint(0, 0)).x();
    const int barX = roster->filterBar()->mapTo(roster.get(), QPoint(0, 0)).x();
    QCOMPARE(titleX, barX);
}

void TestCustomersPage::errorNoticeOnTheErrorColour()
{
    // An export the Worker refuses: the notice stands on the error colour.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Every request fails with 503, so both the list load and the export fail.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(
        503, R"({"ok":false,"error":"server","message":"伺服器暫時無法使用，請稍後再試"})"));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    // The colour check runs once in each theme, with a fresh roster for each.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        auto roster = openRoster(api.get(), 1280);
        QTRY_VERIFY_WITH_TIMEOUT(!roster->loading(), kWaitMs);
        QAbstractButton *exportButton = testsupport::byText<QAbstractButton>(roster.get(), u"匯出 CSV"_s);
        QVERIFY(exportButton);
        testsupport::click(exportButton);
        // The notice text starts with the export failure prefix, followed by the error.
        QTRY_VERIFY_WITH_TIMEOUT(kit::floatingNoticeText(roster.get()).startsWith(u"匯出失敗："_s), kWaitMs);
        QVERIFY(kit::floatingNoticeIsError(roster.get()));
        // The notice widget is found by its object name so it can be grabbed.
        QWidget *notice = roster->findChild<QWidget *>(u"kitFloatingNotice"_s);
        QVERIFY(notice);
        QTest::qWait(300);  // its fade
        const QImage shot = notice->grab().toImage();
        // Inside the box, left of its icon.
        const QColor fill = shot.pixelColor(QPoint(20, shot.height() / 2));
        const QColor error = theme::AppTheme::scheme().errorContainer;
        // The sampled colour must be within 30 of the theme's errorContainer, summing the absolute
        // red, green and blue differences; differences of 10, 10 and 9 give 29 and pass.
        QVERIFY2(qAbs(fill.red() - error.red()) + qAbs(fill.green() - error.green()) + qAbs(fill.blue() - error.blue()) < 30,
                 qPrintable(fill.name() + u" for "_s + error.name()));
        // The notice is hidden before the next theme's roster is built.
        kit::hideFloatingNotice(roster.get());
    }
    // Restores the light theme for the tests that follow.
    theme::AppTheme::instance()->setDark(false, false);
}


void TestCustomersPage::nextBookingWhole()
{
    // In a 1440 window the register stands beside the sidebar.
    auto roster = openRoster(m_member.api.get(), 1440 - theme::size::sidebarWidth);
    QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
    QTRY_VERIFY(roster->tableForm());
    // The list's delegate must be the customer row delegate so it can lay out the next booking
    // cell itself.
    const auto *delegate = qobject_cast<widgets::CustomerRowDelegate *>(roster->listView()->itemDelegate());
    QVERIFY(delegate);
    const int rowWidth = roster->listView()->viewport()->width();
    int seen = 0;
    for (const mc::Customer &c : roster->model()->customers()) {
        if (!c.nextBooking)
            continue;
        ++seen;
        const QString when = mc::fmtBookingWhen(c.nextBooking->startAt);
        // At the current viewport width, the next booking cell must start with the whole formatted
        // time of the booking, not a cut-down one.
        const QString shown = delegate->nextBookingCell(*c.nextBooking, rowWidth);
        QVERIFY2(shown.startsWith(when), qPrintable(shown + u" for "_s + when));
    }
    // At least one customer on the first page must have a next booking, or the loop would prove
    // nothing.
    QVERIFY(seen > 0);
}

void TestCustomersPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Without the variable the test is skipped, so normal runs write no files.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // A server that fails every request, used for the failed-state shot.
    testsupport::CannedHttpServer failing;
    QVERIFY(failing.listen());
    failing.answerAlways(testsupport::CannedHttpServer::Response::json(
        503, R"({"ok":false,"error":"server","message":"伺服器暫時無法使用，請稍後再試"})"));
    std::unique_ptr<core::WorkerApi> failingApi(core::WorkerApi::at(m_member.controller.get(), failing.baseUrl()));
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // 1320 gives the table form and 820 the compact one; the file names say which.
        for (int width : {1320, 820}) {
            auto roster = openRoster(m_member.api.get(), width);
            QTRY_COMPARE_WITH_TIMEOUT(roster->body(), Body::rows, kWaitMs);
            // The 300 ms wait lets the view settle before the grab.
            QTest::qWait(300);
            QVERIFY(roster->grab().save(dir + u"/customers-%1-%2.png"_s.arg(width == 1320 ? u"table"_s : u"compact"_s, tone)));
        }
        auto filtered = openRoster(m_member.api.get(), 1320);
        // A search that matches no customer leads to Body::filteredEmpty.
        filtered->searchBox()->editor()->setText(u"沒有這個人"_s);
        QTRY_COMPARE_WITH_TIMEOUT(filtered->body(), Body::filteredEmpty, kWaitMs);
        QTest::qWait(300);
        QVERIFY(filtered->grab().save(dir + u"/customers-filtered-empty-%1.png"_s.arg(tone)));
        auto failed = openRoster(failingApi.get(), 1320);
        QTRY_COMPARE_WITH_TIMEOUT(failed->body(), Body::failed, kWaitMs);
        QTest::qWait(300);
        QVERIFY(failed->grab().save(dir + u"/customers-failed-%1.png"_s.arg(tone)));
    }
    // Restores the light theme for any test that runs later.
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestCustomersPage)
#include "tst_customers_page.moc"
