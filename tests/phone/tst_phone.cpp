// The phone layout against the stand-in: the flag, the tabs by role, the
// badges, pages made once and kept, the bar during a conversation, the today
// page's greeting, counts and lists, and the more page's shop picker,
// sign-out and account deletion.
#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/phone_layout.h"
#include "core/workspace_controller.h"
#include "mobile/mobile_more_page.h"
#include "mobile/mobile_shell.h"
#include "mobile/mobile_today_page.h"
#include "features/inbox/inbox_page.h"
#include "ravosk_app.h"
#include "screens/login_screen.h"
#include "canned_http_server.h"
#include "late_answer.h"
#include "phone_test_support.h"
#include "shell_fixture.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"
#include "features/shared/mobile_kit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;
using core::MobileTab;
using mobile::MobileShell;

namespace {

// Builds a wall-clock time in the Asia/Taipei zone and returns it in UTC, so fixtures mean the
// same instant on any machine. Taipei is UTC+8 with no daylight saving, so taipei(y, m, d, 11, 0)
// is 03:00 UTC the same day, and 00:00 Taipei is 16:00 UTC of the day before.
QDateTime taipei(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Asia/Taipei")).toUTC();
}

// Fills only the four fields the today-page rules read; the rest keep their defaults. The end is
// start plus minutes * 60 seconds, so 59 minutes from 12:00 ends at 12:59.
models::Booking makeBooking(const QString &name, const QDateTime &start, int minutes, const QString &status)
{
    models::Booking b;
    b.customerName = name;
    b.startAt = start;
    b.endAt = start.addSecs(minutes * 60);
    b.status = status;
    return b;
}

// Joins each tab's mobile::tabText in bar order with commas, so a whole tab list compares as one
// string against a _data row, e.g. "MobileTab.today,MobileTab.bookings,MobileTab.me" for a role
// without the inbox.
QString tabsText(const QList<MobileTab> &tabs)
{
    QStringList out;
    for (MobileTab t : tabs)
        out.append(mobile::tabText(t));
    return out.join(u',');
}

// Clicks the centre of the tab's destination rect, so the click goes through the bar's own mouse
// handling and not straight into the shell.
void clickTab(MobileShell *shell, MobileTab tab)
{
    // indexOf gives -1 when the role is not offered that tab, which the next check turns into a
    // failure.
    const int at = int(shell->tabBar()->tabs().indexOf(tab));
    QVERIFY(at >= 0);
    QTest::mouseClick(shell->tabBar(), Qt::LeftButton, {}, shell->tabBar()->destinationRect(at).center());
}

} // namespace

// Qt runs each private slot as a test, calling init before and cleanup after each one, and
// initTestCase and cleanupTestCase once around the whole run. A slot named X_data supplies the
// rows that X reads with QFETCH.
class TestPhone : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void flagOffByDefault();
    void tabsByRole_data();
    void tabsByRole();
    void badgeTexts_data();
    void badgeTexts();
    void pagesMadeOnceAndKept_data();
    void pagesMadeOnceAndKept();
    void barHiddenDuringThread();
    void greetingByTaipeiHour_data();
    void greetingByTaipeiHour();
    void dayWords_data();
    void dayWords();
    void pullGesture_data();
    void pullGesture();
    void upcomingRules();
    void todayCountsAndLists();
    void onePendingOpensFullScreenDetail();
    void moreWithOneShop();
    void moreWithSeveralShops();
    void signOutAsksFirst();
    void deleteAccount_data();
    void deleteAccount();
    void deleteStaysUntilTheAnswer_data();
    void deleteStaysUntilTheAnswer();
    void screenshots();

private:
    // Opens a home shell at a phone-sized window; 390x844 unless a test passes another size. The
    // shell is resized only after it has been opened.
    std::unique_ptr<screens::HomeShell> openPhone(const QString &email, const QString &shop = {}, QSize size = {390, 844});
    // Resolves a shop's display name to its id through the process behind m_standin; an empty
    // result means no shop of that name.
    QString shopIdOf(const QString &name) const { return phonetest::shopIdOf(*m_standin, name); }

    // Started once in initTestCase and shared by every test, so rows a test inserts stay unless
    // that test deletes them, which is why the inserting tests use scope guards.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Filled by testsupport::openHomeShell through the reference, so it always holds the session
    // of the last shell opened; later checks read its auth phase.
    std::unique_ptr<testsupport::Session> m_session;
};

// The helper returns an empty string on success and a message on failure, so comparing with an
// empty string prints that message if the start fails.
void TestPhone::initTestCase()
{
    QCOMPARE(phonetest::startElsewhere(m_standin), QString());
}

void TestPhone::init()
{
    // Each test starts with the phone layout requested; flagOffByDefault turns it off again
    // itself.
    screens::HomeShell::setPhoneLayoutRequested(true);
}

void TestPhone::cleanup()
{
    // Clears the three global values a test can leave behind: the layout request, the inbox's
    // shared thread-open value and a dark theme, so the next test does not inherit them.
    screens::HomeShell::setPhoneLayoutRequested(false);
    pages::InboxPage::phoneThreadOpen().set(false);
    theme::AppTheme::instance()->setDark(false, false);
}

void TestPhone::cleanupTestCase()
{
    // The session goes before the process it talks to.
    m_session.reset();
    m_standin.reset();
}

std::unique_ptr<screens::HomeShell> TestPhone::openPhone(const QString &email, const QString &shop, QSize size)
{
    // m_session is passed by reference, so opening a shell replaces the session of the previous
    // one.
    auto home = testsupport::openHomeShell(m_session, *m_standin, email, shop);
    home->resize(size);
    return home;
}

void TestPhone::flagOffByDefault()
{
    // Undoes init so the check below sees the default, unrequested state.
    screens::HomeShell::setPhoneLayoutRequested(false);
    QVERIFY(!screens::HomeShell::phoneLayoutTest());
    // Even a phone-narrow window keeps the desktop's narrow layout.
    auto home = openPhone(u"owner@example.com"_s, u"1"_s, {390, 844});
    // The wait lets the shell appear; the short pause after it gives a mobile shell time to show
    // up if it were going to, before asserting it did not.
    QTRY_VERIFY(home->shell());
    QTest::qWait(50);
    // With the flag off, a 390-wide window gets the desktop shell in its narrow mode, and neither
    // the static phone-layout value nor the core flag is set.
    QVERIFY(!home->shell()->mobileShell());
    QVERIFY(home->shell()->narrow());
    QVERIFY(!screens::HomeShell::phoneLayout());
    QVERIFY(!core::phoneLayoutShown());
}

// Each row gives an account, an optional shop name and the tab list expected for its role; the
// owner and front-desk rows get all four tabs, the staff row has no inbox.
void TestPhone::tabsByRole_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("tabs");
    const QString all = u"MobileTab.today,MobileTab.inbox,MobileTab.bookings,MobileTab.me"_s;
    QTest::newRow("owner") << u"owner@example.com"_s << u"晨光美學沙龍"_s << all;
    QTest::newRow("frontdesk") << u"frontdesk@example.com"_s << QString() << all;
    QTest::newRow("staff") << u"chain@example.com"_s << u"小鹿親子攝影"_s
                           << u"MobileTab.today,MobileTab.bookings,MobileTab.me"_s;
}

void TestPhone::tabsByRole()
{
    QFETCH(QString, email);
    QFETCH(QString, shop);
    QFETCH(QString, tabs);
    // An empty shop name maps to an empty id instead of looking up a shop with no name.
    auto home = openPhone(email, shop.isEmpty() ? QString() : shopIdOf(shop));
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    // Polled because the tabs follow the account's role, which arrives after the shell is built.
    QTRY_COMPARE(tabsText(phone->tabBar()->tabs()), tabs);
    QVERIFY(screens::HomeShell::phoneLayout());
    QCOMPARE(phone->shownTab(), MobileTab::today);
    // No sidebar, no top bar, no shortcuts on a phone.
    QVERIFY(home->shell()->sidebar()->isHidden());
    // A tab the role is not offered shows today.
    if (!tabs.contains(u"inbox"_s)) {
        // Asking the shell directly for a tab the bar does not hold is expected to fall back to
        // today without building the inbox page.
        home->shell()->onMobileTab(MobileTab::inbox);
        QCOMPARE(phone->shownTab(), MobileTab::today);
        QVERIFY(!phone->built(MobileTab::inbox));
    }
}

// Boundary rows for the badge: zero shows no text, 99 is shown as is, and 100 and anything above
// it are capped at "99+".
void TestPhone::badgeTexts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << QString();
    QTest::newRow("one") << qint64(1) << u"1"_s;
    QTest::newRow("99") << qint64(99) << u"99"_s;
    QTest::newRow("100") << qint64(100) << u"99+"_s;
    QTest::newRow("4000") << qint64(4000) << u"99+"_s;
}

// Builds a bare MobileShell with made-up inputs and no server. The counter returns 0 for today and
// the row's count for the other three tabs, so index 0 checks the empty case and indices 1 to 3,
// which follow the order of in.tabs, check the row's text.
void TestPhone::badgeTexts()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    MobileShell shell;
    shell.resize(360, 780);
    MobileShell::Inputs in;
    in.tabs = {MobileTab::today, MobileTab::inbox, MobileTab::bookings, MobileTab::me};
    in.pageMaker = [](MobileTab) { return new QWidget; };
    in.badgeCounter = [count](MobileTab tab) { return tab == MobileTab::today ? 0 : count; };
    shell.setInputs(in);
    QCOMPARE(shell.tabBar()->badgeText(0), QString());  // today never has one
    for (int i = 1; i < 4; ++i)
        QCOMPARE(shell.tabBar()->badgeText(i), text);
}

void TestPhone::pagesMadeOnceAndKept_data()
{
    // The shared helper adds the size column and its rows.
    phonetest::phoneSizes();
}

// Pages are built on first visit and then kept: only today exists at start, each new tab adds one,
// and revisiting adds none. Tabs also move the shell's current id, e.g. me to settings.account and
// bookings to bookings.calendar.
void TestPhone::pagesMadeOnceAndKept()
{
    QFETCH(QSize, size);
    auto home = openPhone(u"owner@example.com"_s, u"1"_s, size);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    screens::WorkspaceShell *shell = home->shell();
    MobileShell *phone = shell->mobileShell();
    QCOMPARE(phone->pagesMade(), 1);
    QVERIFY(phone->built(MobileTab::today));
    QVERIFY(!phone->built(MobileTab::me));
    // A QPointer goes null if the page is deleted, so the later checks prove today's page was kept
    // and not rebuilt.
    QPointer<QWidget> today = phone->pageOf(MobileTab::today);

    clickTab(phone, MobileTab::me);
    QCOMPARE(phone->shownTab(), MobileTab::me);
    QCOMPARE(shell->currentId(), u"settings.account"_s);
    QCOMPARE(phone->pagesMade(), 2);
    QVERIFY(today && today->isHidden());
    clickTab(phone, MobileTab::bookings);
    QCOMPARE(shell->currentId(), u"bookings.calendar"_s);
    clickTab(phone, MobileTab::inbox);
    // Four pages by now: today, me, bookings and inbox.
    QCOMPARE(phone->pagesMade(), 4);
    QVERIFY(qobject_cast<pages::InboxPage *>(phone->pageOf(MobileTab::inbox)));
    QCOMPARE(phone->pageOf(MobileTab::inbox)->width(), size.width());
    // Back and forth makes nothing new; the first page is the same one.
    clickTab(phone, MobileTab::today);
    clickTab(phone, MobileTab::me);
    clickTab(phone, MobileTab::today);
    QCOMPARE(phone->pagesMade(), 4);
    QCOMPARE(phone->pageOf(MobileTab::today), today.data());
    QVERIFY(today->isVisible());
    // An entry opened elsewhere moves the tab.
    shell->go(u"inbox.all"_s);
    QCOMPARE(phone->shownTab(), MobileTab::inbox);
    QCOMPARE(phone->pagesMade(), 4);
}

// The tab bar hides while a conversation is open in the inbox and comes back when it closes. The
// thread-open value is global, so the test also checks that it only hides the bar while the inbox
// tab is shown.
void TestPhone::barHiddenDuringThread()
{
    auto home = openPhone(u"owner@example.com"_s, u"1"_s, {360, 780});
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    clickTab(phone, MobileTab::inbox);
    auto *inbox = qobject_cast<pages::InboxPage *>(phone->pageOf(MobileTab::inbox));
    QVERIFY(inbox);
    // The inbox's phone header.
    auto *title = inbox->findChild<mobile::MobilePageTitle *>();
    QVERIFY(title && title->isVisible());
    QCOMPARE(title->title(), u"對話"_s);
    QVERIFY(phone->barShown());
    // Conversations come from the server, so the list is polled before the first one is selected.
    QTRY_VERIFY(!inbox->list()->conversations().isEmpty());
    inbox->select(inbox->list()->conversations().first());
    QTRY_VERIFY(pages::InboxPage::phoneThreadOpen().value());
    QTRY_VERIFY(!phone->barShown());
    // Screenshots are taken only when RAVOSK_SHOTS_DIR is set, in light and dark, and the theme is
    // set back to light afterwards.
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(300);
            QVERIFY(home->grab().save(dir + u"/phone-thread-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        }
        theme::AppTheme::instance()->setDark(false, false);
    }
    // The flag does nothing on another tab.
    clickTab(phone, MobileTab::today);
    QVERIFY(phone->barShown());
    QVERIFY(pages::InboxPage::phoneThreadOpen().value());
    // Going back to the inbox with the thread still open hides the bar at once.
    home->shell()->onMobileTab(MobileTab::inbox);
    QVERIFY(!phone->barShown());
    inbox->closeThread();
    QTRY_VERIFY(!pages::InboxPage::phoneThreadOpen().value());
    QTRY_VERIFY(phone->barShown());
}

// Rows pin the boundaries at 11:00 and 18:00 Taipei time, each with the minute before it: 10:59
// still gets the first greeting, 11:00 the second, 17:59 the second and 18:00 the third.
void TestPhone::greetingByTaipeiHour_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("00:00") << 0 << 0 << u"早安！"_s;
    QTest::newRow("10:59") << 10 << 59 << u"早安！"_s;
    QTest::newRow("11:00") << 11 << 0 << u"午安！"_s;
    QTest::newRow("17:59") << 17 << 59 << u"午安！"_s;
    QTest::newRow("18:00") << 18 << 0 << u"晚安！"_s;
    QTest::newRow("23:59") << 23 << 59 << u"晚安！"_s;
}

// Only the hour and minute come from the row; the day is the real current Taipei date. The
// TestClock is handed to a fresh session on the same server, and the workspace controller is never
// loaded, so the body reads the clock before any answer arrives.
void TestPhone::greetingByTaipeiHour()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, greeting);
    const QDate day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Taipei")).date();
    core::TestClock clock(taipei(day.year(), day.month(), day.day(), hour, minute));
    testsupport::Session session(m_standin->baseUrl(), &clock);
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    core::WorkspaceController ws(&session.auth());
    // Before the first answer the greeting ends with "！".
    mobile::TodayBody body(&ws, {}, [] { return std::optional<QString>(u"晨光美學沙龍"_s); }, {});
    QCOMPARE(body.greetingLine(), greeting);
    QCOMPARE(body.shopLine(), u"晨光美學沙龍"_s);
}

// Relative to 08:00 Taipei on the reference day: the same day gives the first word, any time on
// the next day the second, and later days a month/day form with the weekday in full-width
// brackets, without leading zeros and without a year even after the year changes.
void TestPhone::dayWords_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("word");
    // Today is Tuesday 15 December 2026 in Taipei.
    QTest::newRow("today") << taipei(2026, 12, 15, 23, 30) << u"今天"_s;
    QTest::newRow("tomorrow early") << taipei(2026, 12, 16, 0, 0) << u"明天"_s;
    QTest::newRow("in two days") << taipei(2026, 12, 17, 9, 0) << u"12/17（四）"_s;
    QTest::newRow("next week") << taipei(2026, 12, 21, 9, 0) << u"12/21（一）"_s;
    QTest::newRow("sunday") << taipei(2026, 12, 27, 9, 0) << u"12/27（日）"_s;
    QTest::newRow("next year") << taipei(2027, 1, 2, 9, 0) << u"1/2（六）"_s;
}

// Both times are converted with models::toTaipei before the call, so the day is decided on the
// Taipei calendar. For example, 00:00 Taipei on the next day is 16:00 UTC on the reference day,
// yet it counts as tomorrow.
void TestPhone::dayWords()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, word);
    const QDateTime now = models::toTaipei(taipei(2026, 12, 15, 8, 0));
    QCOMPARE(mobile::todayDayWord(models::toTaipei(start), now), word);
}

// The rows pin the threshold: pressing at 10 and moving to 83 (73 pixels) reports pulled, while
// stopping at 82 (72 pixels) does not. Pulled is reported once per drag, a release after it
// reports pullReleased, and a move with no press after that reports nothing until a new press
// starts a fresh drag.
void TestPhone::pullGesture_data()
{
    // Pointer steps ("press Y", "move Y", "release Y") over a list scrolled
    // to top or not, and what the gesture says after each.
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("said");
    QTest::newRow("pulled, then released") << true << u"press 10,move 83,move 200,release 200"_s
                                           << u"none,pulled,none,pullReleased"_s;
    QTest::newRow("just short") << true << u"press 10,move 82,release 82"_s << u"none,none,none"_s;
    QTest::newRow("tap") << true << u"press 10,release 10"_s << u"none,none"_s;
    QTest::newRow("scrolled down") << false << u"press 10,move 300,release 300"_s << u"none,none,none"_s;
    QTest::newRow("pulls again after a release")
        << true << u"press 10,move 100,release 100,move 300,press 5,move 90"_s
        << u"none,pulled,pullReleased,none,none,pulled"_s;
}

// Feeds hand-built mouse events straight to PullGesture::feed and records what each one returns,
// without going through the event loop.
void TestPhone::pullGesture()
{
    QFETCH(bool, atTop);
    QFETCH(QString, steps);
    QFETCH(QString, said);
    // Two hundred rows make the list taller than the 300-pixel view, so it can scroll; the check
    // below makes sure it does, otherwise the scrolled-down row would prove nothing.
    QStringListModel model(QStringList(200, u"列"_s));
    QListView view;
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    // Any offset above zero puts the list off the top; 40 is one such value.
    view.verticalScrollBar()->setValue(atTop ? 0 : 40);
    mobile::PullGesture pull;
    QStringList out;
    for (const QString &step : steps.split(u',')) {
        // Each step is "kind Y": the first word picks the event type, the second is the Y
        // coordinate, and X stays at 50.
        const QString kind = step.section(u' ', 0, 0);
        const QPointF at(50, step.section(u' ', 1, 1).toInt());
        const QEvent::Type type = kind == u"press"_s  ? QEvent::MouseButtonPress
                                  : kind == u"move"_s ? QEvent::MouseMove
                                                      : QEvent::MouseButtonRelease;
        // Mirrors real Qt events: a move carries no button but the left button held, a press
        // carries the left button in both, and a release names the left button with none still
        // held.
        const QMouseEvent event(type, at, view.viewport()->mapToGlobal(at),
                                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        switch (pull.feed(&event, &view)) {
        case mobile::PullGesture::Step::none:
            out << u"none"_s;
            break;
        case mobile::PullGesture::Step::pulled:
            out << u"pulled"_s;
            break;
        case mobile::PullGesture::Step::pullReleased:
            out << u"pullReleased"_s;
            break;
        }
    }
    QCOMPARE(out.join(u','), said);
}

// At 13:00 Taipei: a confirmed booking that ended at 12:59 is gone, completed, no-show and
// cancelled ones are dropped whatever their times, and the checked-in one running 12:30 to 13:30
// stays first. The later confirmed and pending ones follow in start order, and the fifth eligible
// one, starting at 17:00, is not returned.
void TestPhone::upcomingRules()
{
    const QDateTime now = models::toTaipei(taipei(2026, 12, 15, 13, 0));
    const QList<models::Booking> today{
        makeBooking(u"剛結束"_s, taipei(2026, 12, 15, 12, 0), 59, u"confirmed"_s),
        makeBooking(u"已完成"_s, taipei(2026, 12, 15, 12, 30), 90, u"completed"_s),
        makeBooking(u"沒來"_s, taipei(2026, 12, 15, 12, 45), 60, u"no_show"_s),
        makeBooking(u"取消"_s, taipei(2026, 12, 15, 14, 0), 60, u"cancelled"_s),
        makeBooking(u"進行中"_s, taipei(2026, 12, 15, 12, 30), 60, u"checked_in"_s),
        makeBooking(u"一"_s, taipei(2026, 12, 15, 14, 0), 60, u"confirmed"_s),
        makeBooking(u"二"_s, taipei(2026, 12, 15, 15, 0), 60, u"pending"_s),
        makeBooking(u"三"_s, taipei(2026, 12, 15, 16, 0), 60, u"confirmed"_s),
        makeBooking(u"四"_s, taipei(2026, 12, 15, 17, 0), 60, u"confirmed"_s),
    };
    QStringList names;
    for (const models::Booking &b : mobile::todayUpcoming(today, now))
        names.append(b.customerName);
    QCOMPARE(names, (QStringList{u"進行中"_s, u"一"_s, u"二"_s, u"三"_s}));
}

// Inserts bookings straight into the database for the spare shop, then checks what the today body
// derives from them at 12:00 Taipei on the real current day.
void TestPhone::todayCountsAndLists()
{
    // The spare shop has nothing of its own: what is put here is all it has.
    const QString shop = shopIdOf(u"拾光花藝"_s);
    QVERIFY(!shop.isEmpty());
    const QDate day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Taipei")).date();
    // Turns a day offset and a Taipei hour and minute into epoch seconds as text, ready for the
    // SQL below.
    const auto at = [&](int addDays, int h, int m) {
        const QDate d = day.addDays(addDays);
        return QString::number(taipei(d.year(), d.month(), d.day(), h, m).toSecsSinceEpoch());
    };
    const auto add = [&](const QString &name, int addDays, int h, int minutes, const QString &status) {
        const QString start = at(addDays, h, 0);
        const QString end = QString::number(start.toLongLong() + minutes * 60);
        QVERIFY(m_standin->sql(u"INSERT INTO bookings(workspace_id, service_id, service_name, customer_name, start_at, "
                               "end_at, status, created_at, updated_at) VALUES(%1, 1, '剪髮', '%2', %3, %4, '%5', 0, 0)"_s
                                   .arg(shop, name, start, end, status)));
    };
    // Deletes this shop's bookings when the test leaves, even when a failed check returns early.
    auto clean = qScopeGuard([&] { m_standin->sql(u"DELETE FROM bookings WHERE workspace_id = "_s + shop); });
    // Today holds four rows: completed at 9:00, confirmed at 14:00, cancelled at 15:00 and pending
    // at 17:00. Pending rows follow tomorrow, in eight days and in 61 days.
    add(u"早上完成"_s, 0, 9, 60, u"completed"_s);
    add(u"下午王"_s, 0, 14, 60, u"confirmed"_s);
    add(u"取消的"_s, 0, 15, 60, u"cancelled"_s);
    add(u"晚上李"_s, 0, 17, 60, u"pending"_s);
    add(u"明天張"_s, 1, 10, 60, u"pending"_s);
    add(u"下週陳"_s, 8, 10, 60, u"pending"_s);
    add(u"很久以後"_s, 61, 10, 60, u"pending"_s);

    core::TestClock clock(taipei(day.year(), day.month(), day.day(), 12, 0));
    testsupport::Session session(m_standin->baseUrl(), &clock);
    QCOMPARE(session.signIn(u"spare@example.com"_s, m_standin->demoPassword()), QString());
    core::WorkspaceController ws(&session.auth());
    bool wsLoaded = false;
    // The workspace must be loaded before the body is built.
    ws.load(nullptr, [&] { wsLoaded = true; });
    QTRY_VERIFY(wsLoaded);
    QStringList opened;
    mobile::TodayBody body(&ws, [&](const QString &id) { opened.append(id); }, {}, {});
    body.resize(390, 844);
    body.show();
    QTRY_VERIFY_WITH_TIMEOUT(body.loaded(), 15000);
    // Three bookings today: the cancelled one is left out, the completed one counts. Upcoming
    // keeps 14:00 and 17:00, since the 9:00 one is over.
    QCOMPARE(body.greetingLine(), u"午安，今天有 3 筆預約"_s);
    QCOMPARE(body.todayCount(), 3);
    // Pending counts today's 17:00, tomorrow's and the one in eight days, but not the one 61 days
    // out, which is also absent from the attention list; that list runs in start order.
    QCOMPARE(body.pendingCount(), 3);
    QCOMPARE(body.waitingCount(), 0);
    QVERIFY(!body.allClearShown());
    QCOMPARE(body.upcomingNames(), (QStringList{u"下午王"_s, u"晚上李"_s}));
    const QDate next = day.addDays(8);
    QCOMPARE(body.attentionTitles(),
             (QStringList{u"晚上李 預約待確認"_s, u"明天張 預約待確認"_s, u"下週陳 預約待確認"_s}));
    QCOMPARE(body.moreNote(), QString());
    Q_UNUSED(next);
    // Two or more pending: the tile opens the calendar.
    body.tiles().at(1)->tap();
    body.tiles().at(0)->tap();
    QCOMPARE(opened, (QStringList{u"bookings.calendar"_s, u"inbox.all"_s}));

    // Every 60 seconds on the clock it loads again; a failure keeps the lists.
    // Each step of the clock starts a load that drops the one before, so the
    // clock stops at the first that ends and the last one started lands
    // after it, as slowly as the machine answers.
    const int before = body.loadsFinished();
    // Removing the 14:00 booking on the server is only seen after a reload, which runUntil brings
    // by stepping the clock until a load finishes.
    m_standin->sql(u"DELETE FROM bookings WHERE workspace_id = "_s + shop + u" AND customer_name = '下午王'"_s);
    QVERIFY(testsupport::runUntil(clock, [&] { return body.loadsFinished() > before; }));
    QTRY_COMPARE_WITH_TIMEOUT(body.upcomingNames(), (QStringList{u"晚上李"_s}), 15000);
    // The count drops from three to two together with the list.
    QCOMPARE(body.greetingLine(), u"午安，今天有 2 筆預約"_s);
}

// With exactly one pending booking, the pending tile opens that booking's detail sheet over the
// whole window instead of navigating, and closing the sheet reloads the body.
void TestPhone::onePendingOpensFullScreenDetail()
{
    const QString shop = shopIdOf(u"拾光花藝"_s);
    // One day after the real current time, so it is in the future for the session below, which is
    // given no test clock.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
    QVERIFY(m_standin->sql(u"INSERT INTO bookings(workspace_id, service_id, service_name, customer_name, start_at, "
                           "end_at, status, created_at, updated_at) VALUES(%1, 1, '剪髮', '林小安', %2, %3, 'pending', 0, 0)"_s
                               .arg(shop, QString::number(start.toSecsSinceEpoch()),
                                    QString::number(start.toSecsSinceEpoch() + 3600))));
    auto clean = qScopeGuard([&] {
        m_standin->sql(u"DELETE FROM bookings WHERE workspace_id = "_s + shop);
        // Turns the global flag back off, since no shell is there to clear it.
        core::setPhoneLayoutShown(false);
    });
    // The flag the shell sets while the phone layout shows.
    core::setPhoneLayoutShown(true);
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    QCOMPARE(session.signIn(u"spare@example.com"_s, m_standin->demoPassword()), QString());
    core::WorkspaceController ws(&session.auth());
    bool wsLoaded = false;
    ws.load(nullptr, [&] { wsLoaded = true; });
    QTRY_VERIFY(wsLoaded);
    QWidget window;
    window.resize(390, 844);
    QStringList opened;
    // Parented to the window so the sheet can be found among the window's children.
    auto *body = new mobile::TodayBody(&ws, [&](const QString &id) { opened.append(id); }, {}, {}, &window);
    body->resize(window.size());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(body->loaded(), 15000);
    QCOMPARE(body->pendingCount(), 1);
    // Exactly one waiting: the tile opens it, over the whole window.
    body->tiles().at(1)->tap();
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<booking::BookingDetailSheet *>(), 15000);
    auto *sheet = window.findChild<booking::BookingDetailSheet *>();
    QCOMPARE(sheet->booking().customerName, u"林小安"_s);
    // The sheet's panel spans the full 390-pixel window width, and no route was opened.
    QCOMPARE(sheet->panel()->width(), 390);
    QVERIFY(opened.isEmpty());
    // Closing it loads the page again.
    const int before = body->loadsFinished();
    sheet->close();
    QTRY_VERIFY(body->loadsFinished() > before);
}

// An account with a single shop: the card shows the shop with just the role, offers no switch, and
// the version row cannot be tapped.
void TestPhone::moreWithOneShop()
{
    auto home = openPhone(u"spare@example.com"_s);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    clickTab(phone, MobileTab::me);
    auto *more = qobject_cast<mobile::MobileMorePage *>(phone->pageOf(MobileTab::me));
    QVERIFY(more);
    QTRY_COMPARE(more->shopName(), u"拾光花藝"_s);
    QCOMPARE(more->shopSubtitle(), u"店主"_s);
    QVERIFY(!more->offersSwitch());
    QCOMPARE(more->emailText(), u"spare@example.com"_s);
    QVERIFY(!more->versionTappable());
    QVERIFY(!more->versionText().isEmpty());
    // A tap on the card of the only shop opens nothing.
    more->shopCard()->tap();
    // The picker is found by object name on the top window; its absence shows the tap opened
    // nothing.
    QVERIFY(!home->window()->findChild<QWidget *>(u"mobileShopPicker"_s));
}

// An account with nine shops: the card offers a switch, its subtitle adds the count, and the
// picker lists every shop with a check on the current one.
void TestPhone::moreWithSeveralShops()
{
    auto home = openPhone(u"chain@example.com"_s, shopIdOf(u"晨曦髮藝 台北旗艦店"_s));
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    clickTab(phone, MobileTab::me);
    auto *more = qobject_cast<mobile::MobileMorePage *>(phone->pageOf(MobileTab::me));
    QVERIFY(more);
    QVERIFY(more->offersSwitch());
    QCOMPARE(more->shopSubtitle(), u"店主 · 共 9 個官方帳號"_s);

    // Looked up again on each call because the picker is created per tap and deleted on close; a
    // null result means it is gone and not just hidden.
    const auto picker = [&] { return home->window()->findChild<QWidget *>(u"mobileShopPicker"_s); };
    more->shopCard()->tap();
    QTRY_VERIFY(picker() && picker()->isVisible());
    const QList<QAbstractButton *> rows = picker()->findChildren<QAbstractButton *>(u"shopPickerRow"_s);
    QCOMPARE(rows.size(), 9);
    // Owned shops by slot first: the chosen one carries the check.
    QCOMPARE(rows.first()->text(), u"晨曦髮藝 台北旗艦店"_s);
    QVERIFY(rows.first()->findChild<QWidget *>(u"shopPickerCheck"_s));
    QCOMPARE(picker()->findChildren<QWidget *>(u"shopPickerCheck"_s).size(), 1);
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(300);
            QVERIFY(home->grab().save(dir + u"/phone-shop-picker-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        }
        theme::AppTheme::instance()->setDark(false, false);
    }
    // Tapping the chosen shop only closes the sheet.
    const QString before = home->shellKey();
    // Tapping the current shop closes the picker and leaves the shell key unchanged.
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    QTRY_VERIFY(!picker());
    QCOMPARE(home->shellKey(), before);
    // Another shop: the sheet closes and the shell moves there.
    more->shopCard()->tap();
    QTRY_VERIFY(picker());
    // Rows are fetched again because the earlier buttons belonged to the picker that was deleted.
    const QList<QAbstractButton *> again = picker()->findChildren<QAbstractButton *>(u"shopPickerRow"_s);
    QCOMPARE(again.at(1)->text(), u"晨曦髮藝 台中店"_s);
    QTest::mouseClick(again.at(1), Qt::LeftButton);
    // A shell key of "ws:" plus the chosen shop's id shows the shell moved to that shop.
    QTRY_COMPARE(home->shellKey(), u"ws:"_s + shopIdOf(u"晨曦髮藝 台中店"_s));
}

// The sign-out row only opens a confirmation dialog; the session stays ready while it shows and
// after it is cancelled.
void TestPhone::signOutAsksFirst()
{
    auto home = openPhone(u"owner@example.com"_s, u"1"_s);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    clickTab(phone, MobileTab::me);
    auto *more = qobject_cast<mobile::MobileMorePage *>(phone->pageOf(MobileTab::me));
    QVERIFY(more);
    const auto dialog = [&] { return home->window()->findChild<QDialog *>(u"logoutDialog"_s); };
    more->logoutRow()->click();
    QTRY_VERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(m_session->auth().phase(), core::AuthPhase::ready);
    dialog()->findChild<QAbstractButton *>(u"logoutCancel"_s)->click();
    QTRY_VERIFY(!dialog());
    QCOMPARE(m_session->auth().phase(), core::AuthPhase::ready);
}

// Each row gives an account, the password to type, whether the owner-only text should show, the
// error expected and whether the account should be gone. The "(demo)" marker is swapped for the
// server's demo password at run time.
void TestPhone::deleteAccount_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("empty password") << u"spare@example.com"_s << QString() << true << u"請輸入密碼"_s << false;
    QTest::newRow("wrong password") << u"spare@example.com"_s << u"not-the-password"_s << true
                                    << u"密碼不正確，帳號沒有刪除"_s << false;
    QTest::newRow("staff member") << u"manager@example.com"_s << u"nope"_s << false
                                  << u"密碼不正確，帳號沒有刪除"_s << false;
    QTest::newRow("deleted") << u"secure@example.com"_s << u"(demo)"_s << true << QString() << true;
}

void TestPhone::deleteAccount()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, owner);
    QFETCH(QString, error);
    QFETCH(bool, deleted);
    if (email == u"secure@example.com"_s) {
        // An account without the e-mail code, made for this row.
        m_standin->sql(u"UPDATE users SET email_code = 0 WHERE email = 'secure@example.com'"_s);
    }
    // Replaces the "(demo)" marker with the real demo password; other values are typed as given.
    const QString typed = password == u"(demo)"_s ? m_standin->demoPassword() : password;
    auto home = openPhone(email);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    clickTab(phone, MobileTab::me);
    auto *more = qobject_cast<mobile::MobileMorePage *>(phone->pageOf(MobileTab::me));
    QVERIFY(more);
    more->deleteButton()->click();
    // The dialog object exists right after the click; its inner dialog becomes visible later,
    // hence the poll.
    auto *d = home->window()->findChild<mobile::DeleteAccountDialog *>();
    QVERIFY(d);
    QTRY_VERIFY(d->dialog()->isVisible());
    // The owner's sentences and the Cloudflare note.
    const auto *text = d->dialog()->findChild<QLabel *>(u"deleteAccountText"_s);
    // The owner sentence and the extra note appear only for an owner; the opening and closing
    // sentences appear for every account.
    QCOMPARE(text->text().contains(u"你的店家設定與你邀請的員工會一併刪除，"_s), owner);
    QCOMPARE(bool(d->dialog()->findChild<QLabel *>(u"deleteAccountCloudNote"_s)), owner);
    QVERIFY(text->text().startsWith(u"刪除後無法復原：所有裝置會登出，"_s));
    QVERIFY(text->text().endsWith(u"你在其他店家的員工身分也會移除。"_s));
    QCOMPARE(d->passwordField()->editor()->echoMode(), QLineEdit::Password);

    const QString exists = u"SELECT count(*) FROM users WHERE email = ?"_s;
    QTest::keyClicks(d->passwordField()->editor(), typed);
    // Watches for the dialog's deletion, since the success path and cancel both delete it.
    QPointer<mobile::DeleteAccountDialog> guard(d);
    // Return in the password field submits the request.
    QTest::keyClick(d->passwordField()->editor(), Qt::Key_Return);
    if (deleted) {
        QTRY_VERIFY_WITH_TIMEOUT(m_session->auth().phase() == core::AuthPhase::loggedOut, 15000);
        // The user row and the shop owned by that account are both gone from the database, and the
        // dialog was deleted.
        QCOMPARE(m_standin->sqlText(exists, {email}), u"0"_s);
        QCOMPARE(m_standin->sqlText(u"SELECT count(*) FROM workspaces WHERE shop_name = '青禾瑜珈教室'"_s), u"0"_s);
        QVERIFY(!guard);
        // The login screen that follows says so, with no address filled in.
        RavoskApp app(&m_session->auth());
        app.resize(390, 844);
        app.show();
        auto *login = app.findChild<screens::LoginScreen *>();
        QVERIFY(login);
        QCOMPARE(login->findChild<kit::TextField *>(u"loginEmail"_s)->text(), QString());
        QTRY_COMPARE(kit::floatingNoticeText(login), u"帳號已刪除"_s);
        return;
    }
    // On a refused request the dialog stays open, is no longer busy, shows the error, and the
    // session and the user row are untouched; cancel then deletes it.
    QTRY_COMPARE_WITH_TIMEOUT(d->errorText(), error, 15000);
    QVERIFY(!d->busy());
    QVERIFY(d->dialog()->isVisible());
    QCOMPARE(m_session->auth().phase(), core::AuthPhase::ready);
    QCOMPARE(m_standin->sqlText(exists, {email}), u"1"_s);
    d->cancelButton()->click();
    QTRY_VERIFY(!guard);
}

// One row for each answer the server can give to the held deletion request.
void TestPhone::deleteStaysUntilTheAnswer_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("deleted") << true;
    QTest::newRow("refused") << false;
}

// The canned server holds the deletion answer so the test can check the dialog while the request
// is still open, then releases it and checks both outcomes.
void TestPhone::deleteStaysUntilTheAnswer()
{
    QFETCH(bool, ok);
    // An account server that takes its time to answer the deletion.
    using Response = testsupport::CannedHttpServer::Response;
    testsupport::CannedHttpServer server;
    QVERIFY(server.listen());
    // "me" answers with a user without shops, account_delete answers 200 or 403 and is held until
    // released, and every other route gets a plain ok.
    server.setHandler([ok](const testsupport::CannedHttpServer::Request &request) {
        if (request.route() == u"me"_s)
            return Response::json(200, QJsonDocument(testsupport::meWithoutShops()).toJson(QJsonDocument::Compact));
        if (request.route() == u"account_delete"_s) {
            Response r = ok ? Response::json(200, R"({"ok":true})")
                            : Response::json(403, R"({"ok":false,"error":"password_wrong","message":"密碼不正確"})");
            r.held = true;
            return r;
        }
        return Response::json(200, R"({"ok":true})");
    });
    testsupport::Session session(server.baseUrl(), nullptr);
    // Starts from a stored token instead of signing in; the token check confirms the session took
    // it.
    QCOMPARE(session.start(u"stored-token"_s), QString());
    QVERIFY(session.auth().token());
    QWidget window;
    window.resize(390, 844);
    window.show();
    auto *d = mobile::showDeleteAccountDialog(&window, &session.auth(), true);
    QVERIFY(d);
    QPointer<mobile::DeleteAccountDialog> guard(d);
    QTest::keyClicks(d->passwordField()->editor(), u"secret-word"_s);
    d->confirmButton()->click();
    // The dialog turns busy at once and its confirm button shows the in-progress text.
    QVERIFY(d->busy());
    QCOMPARE(d->confirmButton()->text(), u"刪除中…"_s);
    // Neither Esc, the close button nor a close request ends it while the
    // answer is held.
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 15000);
    QTest::keyClick(d->dialog(), Qt::Key_Escape);
    // The close button is disabled, and Esc, its click and close() all leave the dialog open and
    // busy, with the session still signed in.
    QVERIFY(!d->dialog()->closeButton()->isEnabled());
    d->dialog()->closeButton()->click();
    d->dialog()->close();
    QVERIFY(guard && d->dialog()->isVisible());
    QVERIFY(d->busy());
    QCOMPARE(session.auth().phase() == core::AuthPhase::loggedOut, false);
    // Lets the held answers go out to the client.
    QVERIFY(testsupport::releaseHeldAnswers(server));
    if (ok) {
        // The answer closes it, and only then is the session signed out.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(session.auth().phase(), core::AuthPhase::loggedOut, 15000);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!d->busy(), 15000);
    // The error shown is the message text from the server's refusal.
    QCOMPARE(d->errorText(), u"密碼不正確"_s);
    QVERIFY(d->dialog()->isVisible());
    QVERIFY(session.auth().phase() != core::AuthPhase::loggedOut);
    // Now it closes, and the password goes with it.
    QTest::keyClick(d->dialog(), Qt::Key_Escape);
    QTRY_VERIFY(!guard);
    // Exactly one deletion request was sent, so refusal brings no retry.
    const int deletes = int(std::count_if(server.requests().begin(), server.requests().end(),
                                          [](const auto &r) { return r.route() == u"account_delete"_s; }));
    QCOMPARE(deletes, 1);
    // The password reached the server as typed, and no other request carried it.
    for (const auto &r : server.requests())
        QCOMPARE(r.body.contains("secret-word"), r.route() == u"account_delete"_s);
}

// Saves a light and a dark image of each tab and of the delete dialog, only when RAVOSK_SHOTS_DIR
// is set.
void TestPhone::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR is not set");
    QDir().mkpath(dir);
    auto home = openPhone(u"owner@example.com"_s, u"1"_s);
    QTRY_VERIFY(home->shell() && home->shell()->mobileShell());
    MobileShell *phone = home->shell()->mobileShell();
    for (MobileTab tab : {MobileTab::today, MobileTab::inbox, MobileTab::bookings, MobileTab::me}) {
        clickTab(phone, tab);
        // A long pause lets each page finish loading before it is captured.
        QTest::qWait(2500);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(300);
            QVERIFY(home->grab().save(
                dir + u"/phone-%1-%2.png"_s.arg(core::sectionName(tab), dark ? u"dark"_s : u"light"_s)));
        }
        theme::AppTheme::instance()->setDark(false, false);
    }
    auto *more = qobject_cast<mobile::MobileMorePage *>(phone->pageOf(MobileTab::me));
    more->deleteButton()->click();
    auto *d = home->window()->findChild<mobile::DeleteAccountDialog *>();
    QVERIFY(d);
    // Submitting an empty password makes the dialog show its error before it is captured.
    QTest::keyClick(d->passwordField()->editor(), Qt::Key_Return);  // shows its error
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        QTest::qWait(300);
        QVERIFY(d->dialog()->grab().save(dir + u"/phone-delete-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
    }
    d->cancelButton()->click();
}

// Creates the application and runs every private slot of TestPhone in declaration order.
QTEST_MAIN(TestPhone)
#include "tst_phone.moc"
