// The online-booking switch against the stand-in over real HTTP: who may use
// it, the question before turning off, a failed save putting it back, and
// the booking page header that puts it first inside a store's scope.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/kit/booking_online_switch.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/toggle_switch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;
using bookingtest::loadMeta;

namespace {

// Upper bound in milliseconds for each wait that includes a round trip to the server; the QTRY
// waits without it use QTest's default timeout.
constexpr int kWaitMs = 20000;

// Returns the first visible confirmation dialog among the window's descendants, or nullptr. Hidden
// instances are skipped, so a dialog that was closed but not yet deleted is never mistaken for an
// open one.
kit::AppDialog *openConfirm(QWidget *window)
{
    for (auto *d : window->findChildren<kit::AppDialog *>(u"bookingConfirmDialog"_s))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// Builds on bookingtest::SectionTest, which provides the m_owner and m_frontdesk sessions,
// m_standin and the salon start, reset and stop helpers used below.
class TestBookingOnlineSwitch : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void permission_data();
    void permission();
    void hiddenUntilLoaded();
    void offAsksFirst_data();
    void offAsksFirst();
    void onAsksNothing();
    void failurePutsItBack();
    void headerPutsItFirst();
    void headerBeforeTheLoad();
    void screenshots();

private:
    bool enabledOnTheWorker();
    void setEnabledOnTheWorker(bool on);

    // Top-level host for each test's widgets. It is created in init and destroyed in cleanup, so
    // every switch, header and dialog parented to it goes with it.
    std::unique_ptr<QWidget> m_window;
};

void TestBookingOnlineSwitch::initTestCase()
{
    // The salon starts once for the whole class; each test then restores the seeded data in init
    // instead of restarting it.
    startSalon({}, true);
}

void TestBookingOnlineSwitch::cleanupTestCase()
{
    stopSalon();
}

void TestBookingOnlineSwitch::init()
{
    // Restores the seeded data, then forces online booking on, so every test starts from "on"
    // whatever the previous test saved.
    restoreSeeded();
    setEnabledOnTheWorker(true);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
    m_window->show();
    // Clicks sent before the window is exposed could miss their target, so each test waits here
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBookingOnlineSwitch::cleanup()
{
    // The window and its widgets go before closeAll runs.
    m_window.reset();
    closeAll();
}

// Reads the saved value through a fresh store, so the answer comes from the server and not from
// the store under test. It uses qFatal because QVERIFY's bare return cannot compile in a function
// returning bool.
bool TestBookingOnlineSwitch::enabledOnTheWorker()
{
    core::BookingData fresh(m_owner.controller.get());
    if (!loadMeta(fresh))
        qFatal("the catalogue did not load");
    return fresh.settings().enabled;
}

// Kept void so QVERIFY can be used inside it. It returns early when the server already holds the
// wanted value, so no save is sent.
void TestBookingOnlineSwitch::setEnabledOnTheWorker(bool on)
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    if (store.settings().enabled == on)
        return;
    // Stays empty until the callback fires, so has_value() separates "no answer yet" from a failed
    // save. The lambda captures by reference, and the QTRY wait below keeps it alive until the
    // answer comes.
    std::optional<bool> ok;
    store.saveOnlineBooking(on, this, [&](const core::ApiResult<core::ApiNothing> &r) { ok = r.ok(); });
    QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), kWaitMs);
    QVERIFY(*ok);
}

// The owner rows check that the tooltip follows the current state. The front-desk row expects a
// disabled toggle whose tooltip explains who may use it.
void TestBookingOnlineSwitch::permission_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("owner, on") << true << true << true << u"顧客可以在 LINE 與網頁預約；關閉後只能由店家建立"_s;
    QTest::newRow("owner, off") << true << false << true << u"目前顧客無法在 LINE 與網頁預約"_s;
    QTest::newRow("front desk") << false << true << false << u"只有可以修改設定的人能開關線上預約"_s;
}

void TestBookingOnlineSwitch::permission()
{
    QFETCH(bool, owner);
    QFETCH(bool, on);
    QFETCH(bool, usable);
    setEnabledOnTheWorker(on);
    // The store runs on the chosen role's controller, so the permission under test comes from that
    // session.
    core::BookingData store((owner ? m_owner : m_frontdesk).controller.get());
    QVERIFY(loadMeta(store));
    auto *sw = new BookingOnlineSwitch(&store, m_window.get());
    sw->show();
    QVERIFY(sw->isVisible());
    QTEST(sw->toolTip(), "tooltip");
    QCOMPARE(sw->toggle()->isEnabled(), usable);
    QCOMPARE(sw->toggle()->isChecked(), on);
    QCOMPARE(sw->toggle()->accessibleName(), u"開放線上預約"_s);
    // Usable rows end here; the click checks below run only for the front desk.
    if (usable)
        return;
    // A click where it may not be used asks nothing and sends nothing.
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(4, sw->height() / 2));
    // The first click lands on the switch's left edge and this one on the toggle itself, so
    // neither route may open the question.
    QTest::mouseClick(sw->toggle(), Qt::LeftButton);
    QVERIFY(!openConfirm(m_window.get()));
    QVERIFY(!sw->busy());
    QCOMPARE(sw->toggle()->isChecked(), on);
    // Also checks the server, so a save sent despite the disabled toggle would be caught.
    QCOMPARE(enabledOnTheWorker(), on);
}

// The store is not loaded when the switch is built. The switch is never shown explicitly, yet it
// is expected to appear once loadMeta finishes, checked because init turned online booking on.
void TestBookingOnlineSwitch::hiddenUntilLoaded()
{
    core::BookingData store(m_owner.controller.get());
    auto *sw = new BookingOnlineSwitch(&store, m_window.get());
    QVERIFY(!sw->isVisible());
    QVERIFY(loadMeta(store));
    QVERIFY(sw->isVisible());
    QVERIFY(sw->toggle()->isChecked());
}

// Three ways to answer the question, and only confirming turns booking off. The "close" row uses
// the dialog's own close button instead of a named button.
void TestBookingOnlineSwitch::offAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("turnedOff");
    QTest::newRow("cancel") << u"bookingConfirmCancel"_s << false;
    QTest::newRow("close") << u"close"_s << false;
    QTest::newRow("confirm") << u"bookingConfirmOk"_s << true;
}

void TestBookingOnlineSwitch::offAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, turnedOff);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *sw = new BookingOnlineSwitch(&store, m_window.get());
    sw->show();
    // A single click on an "on" switch is expected to open the question instead of saving.
    QTest::mouseClick(sw->toggle(), Qt::LeftButton);
    // The position follows the store, not the click.
    QVERIFY(sw->toggle()->isChecked());
    // The switch stays busy while the question is open.
    QVERIFY(sw->busy());
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openConfirm(m_window.get())));
    QCOMPARE(dialog->windowTitle(), u"關閉線上預約？"_s);
    auto *ok = dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s);
    QCOMPARE(ok->text(), u"關閉線上預約"_s);
    // The close button has no object name to look up, so it is reached through closeButton() and
    // cast before clicking.
    if (answer == "close"_L1)
        static_cast<QAbstractButton *>(dialog->closeButton())->click();
    else
        dialog->findChild<QAbstractButton *>(answer)->click();
    // Waiting for busy to clear covers both paths: a quick return after cancel or close, and the
    // full save round trip after confirm.
    QTRY_VERIFY_WITH_TIMEOUT(!sw->busy(), kWaitMs);
    QCOMPARE(store.settings().enabled, !turnedOff);
    QCOMPARE(sw->toggle()->isChecked(), !turnedOff);
    QCOMPARE(enabledOnTheWorker(), !turnedOff);
    // A notice is expected only after a completed save. Cancel and close must leave no notice at
    // all, which is the empty QString.
    QCOMPARE(kit::floatingNoticeText(sw), turnedOff ? u"已關閉線上預約"_s : QString());
}

// Turning booking back on asks no question: the click goes straight to the save.
void TestBookingOnlineSwitch::onAsksNothing()
{
    setEnabledOnTheWorker(false);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *sw = new BookingOnlineSwitch(&store, m_window.get());
    sw->show();
    QVERIFY(!sw->toggle()->isChecked());
    QTest::mouseClick(sw->toggle(), Qt::LeftButton);
    QVERIFY(!openConfirm(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!sw->busy(), kWaitMs);
    QVERIFY(store.settings().enabled);
    QVERIFY(sw->toggle()->isChecked());
    QCOMPARE(kit::floatingNoticeText(sw), u"已開放線上預約"_s);
    QVERIFY(enabledOnTheWorker());
}

// Starts from "off" so the click tries to turn booking on, a path with no question, and the save
// is then made to fail.
void TestBookingOnlineSwitch::failurePutsItBack()
{
    setEnabledOnTheWorker(false);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    // Sets a switch on the server that makes the settings save fail for the rest of this test.
    QVERIFY(m_standin->setSwitches(R"({"settings":500})"));
    auto *sw = new BookingOnlineSwitch(&store, m_window.get());
    sw->show();
    QTest::mouseClick(sw->toggle(), Qt::LeftButton);
    // Busy right after the click, because turning on opens no dialog to wait for.
    QVERIFY(sw->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!sw->busy(), kWaitMs);
    QVERIFY(!store.settings().enabled);
    QVERIFY(!sw->toggle()->isChecked());
    // After the failure the toggle is back to unchecked and still enabled, so the user can try
    // again.
    QVERIFY(sw->toggle()->isEnabled());
    QVERIFY(kit::floatingNoticeText(sw).startsWith(u"無法變更："_s));
    QVERIFY(kit::floatingNoticeIsError(sw));
    // The failure switch is removed before enabledOnTheWorker reads the server back, which
    // confirms that the failed save changed nothing there.
    QVERIFY(m_standin->removeKv(u"switches"_s));
    QVERIFY(!enabledOnTheWorker());
}

// The header is given no store; attaching the store to its parent section is what lets the header
// build its switch.
void TestBookingOnlineSwitch::headerPutsItFirst()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *section = new QWidget(m_window.get());
    core::BookingDataScope::attach(section, &store);
    auto *action = new kit::Button(u"匯出"_s, kit::Button::Variant::outlined);
    auto *header = new BookingPageHeader(u"預約管理"_s, QString(), {action}, section);
    section->resize(900, 120);
    section->show();
    QVERIFY(header->onlineSwitch());
    QVERIFY(header->onlineSwitch()->isVisible());
    QVERIFY(action->isVisible());
    // First among the actions.
    const QPoint switchAt = header->onlineSwitch()->mapTo(header, QPoint(0, 0));
    const QPoint actionAt = action->mapTo(header, QPoint(0, 0));
    // The switch counts as first if it sits left of the action on the same row, or on an earlier
    // row when the actions wrap.
    QVERIFY(switchAt.x() < actionAt.x() || switchAt.y() < actionAt.y());
}

// The store is attached but not loaded, so the header's switch exists but stays hidden, and so
// does its parent widget.
void TestBookingOnlineSwitch::headerBeforeTheLoad()
{
    core::BookingData store(m_owner.controller.get());
    auto *section = new QWidget(m_window.get());
    core::BookingDataScope::attach(section, &store);
    auto *header = new BookingPageHeader(u"預約管理"_s, QString(), {}, section);
    section->resize(900, 120);
    section->show();
    QVERIFY(header->onlineSwitch());
    QVERIFY(!header->onlineSwitch()->isVisible());
    QVERIFY(!header->onlineSwitch()->parentWidget()->isVisible());
    bool done = false;
    // Loads directly with a callback instead of the loadMeta helper, so the test can watch the
    // switch appear after a load that starts once the header is already shown.
    store.loadMeta(false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QVERIFY(header->onlineSwitch()->isVisible());
}

// Runs only when RAVOSK_SHOTS_DIR is set. For the light and dark themes it saves the owner's and
// the front desk's switches together, then the question dialog. At the end it returns the theme to
// light.
void TestBookingOnlineSwitch::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    core::BookingData owner(m_owner.controller.get());
    QVERIFY(loadMeta(owner));
    core::BookingData frontdesk(m_frontdesk.controller.get());
    QVERIFY(loadMeta(frontdesk));
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        auto page = std::make_unique<QWidget>();
        page->setAutoFillBackground(true);
        page->setPalette(QPalette(theme::AppTheme::scheme().surface));
        page->resize(420, 120);
        auto *column = new QVBoxLayout(page.get());
        // The switches are built without a parent; the layout reparents them to page, so the
        // unique_ptr deletes them at the end of each pass.
        column->addWidget(new BookingOnlineSwitch(&owner), 0, Qt::AlignLeft);
        column->addWidget(new BookingOnlineSwitch(&frontdesk), 0, Qt::AlignLeft);
        page->show();
        // A short pause lets the new theme and layout paint before the grab.
        QTest::qWait(100);
        QVERIFY(page->grab().save(dir + u"/booking-online-switch-%1.png"_s.arg(tone)));
        // Expected to be the owner's switch, the first one added; the front desk's switch is
        // disabled and would open no dialog.
        auto *first = page->findChild<BookingOnlineSwitch *>();
        QTest::mouseClick(first->toggle(), Qt::LeftButton);
        kit::AppDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirm(page.get())));
        QTest::qWait(100);
        QVERIFY(dialog->grab().save(dir + u"/booking-online-switch-question-%1.png"_s.arg(tone)));
        // Cancelling sends no save, so the server still has booking on for the next pass and for
        // the tests that follow.
        dialog->findChild<QAbstractButton *>(u"bookingConfirmCancel"_s)->click();
        QTRY_VERIFY(!first->busy());
    }
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestBookingOnlineSwitch)
#include "tst_booking_online_switch.moc"
