// The customer picker against the stand-in's register over HTTP: the first
// list, the search's wait on the clock, newest answer only, the texts shown
// and the customer row; screenshots when RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_customer_picker.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "widgets/common/text_field.h"

#include <QDir>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace bookingtest;
using models::CustomerLite;

class TestBookingCustomerPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void summaryLine_data();
    void summaryLine();
    void firstListAndPick();
    void searchWaitsForTheLastKeystroke();
    void emptyAnswerTexts_data();
    void emptyAnswerTexts();
    void screenshots();

private:
    // Builds the whole stack a picker needs, with the given clock driving the search wait (nullptr
    // keeps real timing), and stores the frame in m_frame; the controller must finish load()
    // before BookingData is built on it.
    void openPicker(core::Clock *clock);
    // Started once in initTestCase and stopped in cleanupTestCase, so every test function talks to
    // the same running shop; its owner session supplies the auth the controller uses.
    Shop m_shop;
    std::unique_ptr<core::WorkspaceController> m_controller;
    std::unique_ptr<core::BookingData> m_data;
    std::unique_ptr<QWidget> m_window;
    QPointer<booking::BookingDialogFrame> m_frame;
    // Outer optional empty means the picker's callback has not run yet; inner optional empty means
    // it ran without a customer; otherwise it holds the picked customer.
    std::optional<std::optional<CustomerLite>> m_result;
};

void TestBookingCustomerPicker::initTestCase()
{
    // start() returns an error text that is empty on success; failing here in initTestCase stops
    // every test function in the file.
    const QString e = m_shop.start();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

void TestBookingCustomerPicker::cleanupTestCase()
{
    m_shop.stop();
}

// Teardown goes from the widgets down: the window (and the picker frame under it) first, then the
// BookingData that frame used, then the controller that BookingData was built on.
void TestBookingCustomerPicker::cleanup()
{
    m_window.reset();
    m_data.reset();
    m_controller.reset();
    // Cleared so the next function starts with the callback not yet called.
    m_result.reset();
}

void TestBookingCustomerPicker::openPicker(core::Clock *clock)
{
    m_controller = std::make_unique<core::WorkspaceController>(
        &m_shop.owner.session->auth(), core::WorkspaceController::Options{.clock = clock});
    bool loaded = false;
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    m_data = std::make_unique<core::BookingData>(m_controller.get());
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 760);
    m_window->show();
    // Waiting for exposure gives the list real geometry, which visualRect and the mouse click
    // below depend on.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_frame = booking::showCustomerPicker(m_window.get(), m_data.get(),
                                          [this](std::optional<CustomerLite> c) { m_result = c; });
    QVERIFY(m_frame);
}

void TestBookingCustomerPicker::summaryLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lineName");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    // The expected line joins phone, LINE name and the visit count set in summaryLine (3) with the
    // separator, in that order.
    QTest::newRow("all of it") << u"王小美"_s << u"小美🌸"_s << u"0912-345-678"_s << u"0912-345-678・LINE：小美🌸・來店 3 次"_s;
    // A LINE name equal to the name is dropped and an empty phone leaves no part, so only the
    // visit count remains.
    QTest::newRow("the LINE name equal to the name is not repeated") << u"王小美"_s << u"王小美"_s << QString()
                                                                    << u"來店 3 次"_s;
    QTest::newRow("no name: the LINE name still shows") << QString() << u"小美"_s << QString() << u"LINE：小美・來店 3 次"_s;
}

void TestBookingCustomerPicker::summaryLine()
{
    QFETCH(QString, name);
    QFETCH(QString, lineName);
    QFETCH(QString, phone);
    // The id plays no part in the expected text.
    CustomerLite c;
    c.id = 7;
    c.name = name;
    c.displayName = lineName;
    c.phone = phone;
    c.visitCount = 3;
    QTEST(booking::customerSummaryLine(c), "expected");
}

void TestBookingCustomerPicker::firstListAndPick()
{
    openPicker(nullptr);
    auto *picker = m_frame->findChild<booking::CustomerPicker *>();
    QVERIFY(picker);
    // The first list is requested as soon as the picker opens, so it is already searching and the
    // loading widget shows before any typing.
    QVERIFY(picker->searching());
    QVERIFY(m_frame->findChild<QWidget *>(u"customerPickerLoading"_s)->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
    QCOMPARE(picker->errorText(), QString());
    // An empty query is expected to bring back 20 rows.
    QCOMPARE(picker->model()->rowCount(), 20);
    QVERIFY(picker->list()->isVisible());
    const CustomerLite first = picker->model()->at(0);
    const QRect row = picker->list()->visualRect(picker->model()->index(0));
    // A click on the first row's centre picks that customer and runs the callback, which fills
    // m_result.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(QTest::qWaitFor([&] { return m_result.has_value(); }, 2000));
    // The inner optional must hold a customer, not the empty value of a picker closed without a
    // pick.
    QVERIFY(m_result->has_value());
    QCOMPARE((*m_result)->id, first.id);
}

void TestBookingCustomerPicker::searchWaitsForTheLastKeystroke()
{
    // Time moves only through advanceMs, so the search wait can be checked to the millisecond.
    core::TestClock clock;
    openPicker(&clock);
    auto *picker = m_frame->findChild<booking::CustomerPicker *>();
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
    // sequence() counts searches started; 1 is the first list.
    QCOMPARE(picker->sequence(), 1);
    QLineEdit *edit = picker->field()->editor();
    // Each character restarts the wait; keys land at 0, 100 and 200 ms and the loop ends at 300
    // ms, 100 ms after the last key.
    for (const QString &ch : {u"王"_s, u"小"_s, u"美"_s}) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, ch, Qt::NoModifier);
        clock.advanceMs(100);
    }
    QCOMPARE(picker->sequence(), 1);
    // 100 + 199 = 299 ms since the last key: still no search; one more ms reaches 300 and starts
    // search 2.
    clock.advanceMs(199);
    QCOMPARE(picker->sequence(), 1);
    clock.advanceMs(1);
    QCOMPARE(picker->sequence(), 2);
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));

    // Enter searches at once; the timer still pending searches again, and
    // only the newest answer is kept.
    QTest::keyClicks(edit, u"x"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(picker->sequence(), 3);
    clock.advanceMs(300);
    QCOMPARE(picker->sequence(), 4);
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
    QCOMPARE(picker->shownText(), u"找不到符合「王小美x」的顧客"_s);
}

void TestBookingCustomerPicker::emptyAnswerTexts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // The query is trimmed at both ends before it goes into the not-found text.
    QTest::newRow("blanks around the word are not shown") << u"  無此顧客  "_s << u"找不到符合「無此顧客」的顧客"_s;
    QTest::newRow("blanks inside stay") << u"無此 顧客"_s << u"找不到符合「無此 顧客」的顧客"_s;
}

void TestBookingCustomerPicker::emptyAnswerTexts()
{
    QFETCH(QString, query);
    openPicker(nullptr);
    auto *picker = m_frame->findChild<booking::CustomerPicker *>();
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
    // Enter searches at once, so this real-clock test needs no wait for the typing timer.
    picker->field()->setText(query);
    QTest::keyClick(picker->field()->editor(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
    QTEST(picker->shownText(), "expected");
    // An empty answer hides the list and shows only the text.
    QVERIFY(!picker->list()->isVisible());
}

void TestBookingCustomerPicker::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR not set");
    QDir().mkpath(dir);
    // The guard puts the light theme back when the function ends, including through an early
    // return from a failed check.
    const auto lightAgain = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        openPicker(nullptr);
        auto *picker = m_frame->findChild<booking::CustomerPicker *>();
        QVERIFY(QTest::qWaitFor([&] { return !picker->searching(); }, kWaitMs));
        // A short wait lets pending layout and paint events run before the grab.
        QTest::qWait(50);
        QVERIFY(m_window->grab().save(dir + (dark ? u"/customer_picker_dark.png"_s : u"/customer_picker_light.png"_s)));
        // Called by hand so the dark pass opens a fresh picker; the framework's own cleanup
        // afterwards only resets already-empty members.
        cleanup();
    }
}

QTEST_MAIN(TestBookingCustomerPicker)
#include "tst_booking_customer_picker.moc"
