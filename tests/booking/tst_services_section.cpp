// The services section against the stand-in: the cards and the summary from
// the seeded salon, a move that puts only the services whose place changed,
// a switch that marks its card busy while its request runs, a delete the
// Worker refuses while bookings use the service. Screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/catalogue/booking_services_tab.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

using bookingtest::kWaitMs;

class TstServicesSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void cardsAndSummary();
    void moveSendsOnlyChangedPlaces();
    void switchIsBusyWhileSaving();
    void deleteInUseOffersDisable();
    void screenshots();

private:
    std::unique_ptr<booking::BookingServicesTab> openTab(int width = 1400);
    // A service counts as active if its stored entry has no "active" field. An id that is not
    // stored counts as inactive.
    bool storedActive(qint64 id) const;
};

void TstServicesSection::initTestCase()
{
    startSalon({u"services"_s});
}

void TstServicesSection::init()
{
    // Each test starts from the seeded data with a new store, so changes from one test cannot
    // reach the next.
    restoreSeeded();
    newStore();
}

void TstServicesSection::cleanup()
{
    closeAll();
}

void TstServicesSection::cleanupTestCase()
{
    stopSalon();
}

bool TstServicesSection::storedActive(qint64 id) const
{
    for (const QJsonValue &v : storedList(u"services"_s))
        if (v[u"id"].toInteger() == id)
            return v[u"active"].toBool(true);
    return false;
}

// The tab is built on the current store at the given width and 1000 high. The helper waits until
// the store has loaded and the model has rows, and fails the test otherwise.
std::unique_ptr<booking::BookingServicesTab> TstServicesSection::openTab(int width)
{
    auto tab = std::make_unique<booking::BookingServicesTab>(m_store.get());
    tab->resize(width, 1000);
    tab->show();
    testsupport::waitOrFail([&] { return m_store->loaded() && tab->model()->rowCount() > 0; },
                            kWaitMs, "the section did not load");
    return tab;
}

void TstServicesSection::cardsAndSummary()
{
    auto tab = openTab(1400);
    // The seeded salon has five services, and the first one listed is 女生剪髮.
    QCOMPARE(tab->model()->rowCount(), 5);
    QCOMPARE(tab->model()->service(0).name, u"女生剪髮"_s);
    // At 1400 wide the grid shows three columns. At 700 it drops to two, and at 500 to one.
    QCOMPARE(tab->grid()->columns(), 3);
    QCOMPARE(tab->findChild<kit::Text *>(u"servicesCount"_s)->text(), u"5 項服務"_s);
    // Cards of one row share a height; the second row starts 16 below.
    const QRect a = tab->grid()->cardRect(0);
    const QRect c = tab->grid()->cardRect(2);
    QCOMPARE(a.height(), c.height());
    // QRect::bottom is top + height - 1, so the + 1 gives the true lower edge. 16 is the gap
    // between rows.
    QCOMPARE(tab->grid()->cardRect(3).top(), a.bottom() + 1 + 16);
    tab->resize(700, 1000);
    QCOMPARE(tab->grid()->columns(), 2);
    tab->resize(500, 1000);
    QCOMPARE(tab->grid()->columns(), 1);
}

void TstServicesSection::moveSendsOnlyChangedPlaces()
{
    auto tab = openTab();
    // Stored sort values are spaced by 10, in the format "name:sort".
    QCOMPARE(storedSorts(u"services"_s), u"女生剪髮:0,染髮:10,燙髮:20,頭皮養護:30,髮質諮詢:40"_s);
    // Moving the second service up one swaps the sort values 0 and 10. The full comparison
    // afterwards shows the other three kept theirs.
    tab->move(1, -1);
    // The new order shows at once.
    QCOMPARE(tab->model()->service(0).name, u"染髮"_s);
    // The request is asynchronous, so the stored order is polled until the swap arrives.
    QVERIFY(QTest::qWaitFor([&] { return storedSorts(u"services"_s).startsWith(u"女生剪髮:10,染髮:0"_s); }, kWaitMs));
    QCOMPARE(storedSorts(u"services"_s), u"女生剪髮:10,染髮:0,燙髮:20,頭皮養護:30,髮質諮詢:40"_s);
    // Outside the list nothing happens.
    tab->move(0, -1);
    QCOMPARE(tab->model()->service(0).name, u"染髮"_s);
}

void TstServicesSection::switchIsBusyWhileSaving()
{
    auto tab = openTab();
    // The server holds the answer to this route, so the click's request stays open until it is
    // released.
    const QString route = u"PUT /v1/services/3"_s;
    QVERIFY(m_standin->holdNext(route));
    const Service s = tab->model()->service(2);
    QCOMPARE(*s.id, 3);
    QVERIFY(s.active);
    // The test clicks the centre of the third card's switch, which belongs to service 3.
    const QPoint toggle = tab->grid()->switchRect(2).center();
    QTest::mouseClick(tab->grid(), Qt::LeftButton, {}, toggle);
    QVERIFY(tab->busyIds().contains(3));
    // Busy until the answer comes: a second tap meanwhile changes nothing.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QTest::mouseClick(tab->grid(), Qt::LeftButton, {}, toggle);
    QVERIFY(tab->busyIds().contains(3));
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(tab->busyIds().isEmpty());
    // The stored value is already off, while the model is waited on, because its update may arrive
    // a moment later.
    QVERIFY(!storedActive(3));
    QVERIFY(QTest::qWaitFor([&] { return !tab->model()->service(2).active; }, kWaitMs));
}

void TstServicesSection::deleteInUseOffersDisable()
{
    auto tab = openTab();
    // This switch makes the server refuse the DELETE of service 1 with an in_use fault.
    setSwitches(R"({"booking_fault":{"mode":"in_use","method":"DELETE","path":"/v1/services/1"}})");
    tab->remove(tab->model()->service(0));
    QAbstractButton *ok = nullptr;
    // The confirm button appears asynchronously, so the test retries the lookup until the timeout.
    QTRY_VERIFY_WITH_TIMEOUT((ok = tab->window()->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)), kWaitMs);
    ok->click();
    // Refused: the offer to switch it off instead.
    QAbstractButton *disable = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((disable = tab->window()->findChild<QAbstractButton *>(u"bookingInUseDisable"_s)), kWaitMs);
    // The service stays active until the offer to disable it is accepted.
    QVERIFY(storedActive(1));
    disable->click();
    QVERIFY(QTest::qWaitFor([&] { return !storedActive(1); }, kWaitMs));
    // After disabling, the busy mark on the card must also clear.
    QVERIFY(QTest::qWaitFor([&] { return tab->busyIds().isEmpty(); }, kWaitMs));
}

void TstServicesSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Without the variable the test is skipped rather than failed.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1400, 560}) {
            auto tab = openTab(width);
            // The narrow shot is 1800 high so the one-column grid fits. The tab gets 300 ms to
            // settle before the grab.
            tab->resize(width, width == 1400 ? 900 : 1800);
            QTest::qWait(300);
            QVERIFY(tab->grab().save(dir + u"/services-%1-%2.png"_s.arg(width).arg(tone)));
        }
    }
}

QTEST_MAIN(TstServicesSection)
#include "tst_services_section.moc"
