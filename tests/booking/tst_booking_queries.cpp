// The booking data layer without widgets, over real HTTP against the
// stand-in's salon: the catalogue's kinds (a write of one kind tells only
// that kind's listeners, a reload that finds nothing new tells nobody) and
// the range query (joined fetches landing together, the latest load wins
// over a held older answer, one change reloads it once).
#include "booking_fixture.h"
#include "features/booking/data/booking_catalogue.h"
#include "features/booking/data/booking_range_query.h"
#include "features/booking/data/booking_store.h"
#include "late_answer.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;
using bookingtest::kWaitMs;
using bookingtest::wait;

namespace {

using Kinds = QList<CatalogueKind>;

// The kinds a spy on kindChanged heard, each once, in the enumeration's order.
Kinds heard(const QSignalSpy &spy)
{
    Kinds out;
    for (const auto &args : spy)
        out << args.at(0).value<CatalogueKind>();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Every answer of the console dealt with but the one the stand-in holds.
bool othersHandled()
{
    if (!QTest::qWaitFor([] { return core::net::openExchanges() == 1; }, kWaitMs))
        return false;
    if (!QThreadPool::globalInstance()->waitForDone(kWaitMs))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return core::net::openExchanges() == 1;
}

bool allWithin(const QList<Booking> &list, const QDateTime &from, const QDateTime &to)
{
    return std::all_of(list.begin(), list.end(), [&](const Booking &b) {
        return b.start().date() >= from.date() && b.start().date() <= to.date();
    });
}

} // namespace

class TestBookingQueries : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void writeTellsOnlyItsKind_data();
    void writeTellsOnlyItsKind();
    void reloadFindingNothingNewTellsNobody();
    void aLoadIsToldWhole();
    void joinedFetchesLandTogether();
    void latestRangeWins();
    void oneChangeReloadsOnce();
};

void TestBookingQueries::initTestCase()
{
    qRegisterMetaType<CatalogueKind>();
    startSalon({u"services"_s, u"resources"_s, u"addons"_s, u"closures"_s, u"schedules"_s, u"settings"_s});
    refreshCloud();
}

void TestBookingQueries::cleanupTestCase()
{
    stopSalon();
}

void TestBookingQueries::init()
{
    restoreSeeded();
}

void TestBookingQueries::writeTellsOnlyItsKind_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<Kinds>("told");
    // Which of the two queries reload: one joined with closures, one not.
    QTest::addColumn<bool>("calendarReloads");
    QTest::addColumn<bool>("listReloads");
    // The horizon of the pending bookings is a booking rule.
    QTest::newRow("booking rules") << u"settings"_s << Kinds{CatalogueKind::settings} << true << false;
    QTest::newRow("a service's price") << u"service"_s << Kinds{CatalogueKind::services} << false << false;
    QTest::newRow("a booking confirmed") << u"booking"_s << Kinds{CatalogueKind::bookings} << true << true;
    QTest::newRow("a closure added") << u"closure"_s << Kinds{CatalogueKind::closures} << true << false;
}

void TestBookingQueries::writeTellsOnlyItsKind()
{
    QFETCH(QString, write);
    QFETCH(Kinds, told);
    QFETCH(bool, calendarReloads);
    QFETCH(bool, listReloads);
    auto store = loadedStore();
    QVERIFY(store);
    const QDateTime from = taipeiToday();
    const QDateTime to = addDays(from, 13);
    BookingRangeQuery calendar(store.get(), {.closures = true, .pending = true, .today = true});
    BookingRangeQuery list(store.get(), {});
    calendar.load(from, to);
    list.load(from, to);
    QTRY_VERIFY_WITH_TIMEOUT(!calendar.loading() && !list.loading(), kWaitMs);
    QVERIFY(!calendar.error() && !list.error());
    // The add-ons the catalogue load asked for have come too.
    QVERIFY(testsupport::consoleAnswersHandled());
    const int calendarGen = calendar.generation();
    const int listGen = list.generation();
    QSignalSpy kinds(&store->catalogue(), &BookingCatalogue::kindChanged);
    QSignalSpy changed(store.get(), &BookingData::changed);

    std::optional<ApiResult<ApiNothing>> done;
    const auto ok = [&](const auto &r) {
        if (r.ok())
            done = ApiResult<ApiNothing>(ApiNothing{});
        else
            done = ApiResult<ApiNothing>(r.error());
    };
    if (write == "settings"_L1) {
        BookingSettings rules = store->settings();
        rules.maxDaysAhead += 7;
        store->saveBookingSettings(rules, this, ok);
    } else if (write == "service"_L1) {
        Service s = store->services().first();
        s.price += 100;
        store->saveService(s, this, ok);
    } else if (write == "booking"_L1) {
        const auto pending = std::find_if(list.bookings()->begin(), list.bookings()->end(),
                                          [](const Booking &b) { return b.status == u"pending"_s; });
        QVERIFY2(pending != list.bookings()->end(), "the salon has a pending booking in the next two weeks");
        store->setStatus(*pending, u"confirmed"_s, std::nullopt, std::nullopt, this, ok);
    } else {
        BookingData::NewClosures c;
        c.from = addDays(from, 3);
        c.to = c.from;
        c.note = u"盤點"_s;
        store->addClosures(c, this, ok);
    }
    QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), kWaitMs);
    QVERIFY2(done->ok(), qPrintable(done->errorText()));
    QVERIFY(testsupport::consoleAnswersHandled());

    QCOMPARE(heard(kinds), told);
    // Each told once, however many reloads the write took.
    QCOMPARE(kinds.size(), told.size());
    // The catalogue listeners of the facade hear only catalogue kinds.
    QCOMPARE(changed.isEmpty(), write == "booking"_L1 || write == "closure"_L1);
    QCOMPARE(calendar.generation(), calendarGen + int(calendarReloads));
    QCOMPARE(list.generation(), listGen + int(listReloads));
    QVERIFY(!calendar.loading() && !list.loading());
}

void TestBookingQueries::reloadFindingNothingNewTellsNobody()
{
    auto store = loadedStore();
    QVERIFY(store);
    QVERIFY(testsupport::consoleAnswersHandled());
    QSignalSpy kinds(&store->catalogue(), &BookingCatalogue::kindChanged);
    const int services = store->catalogue().version(CatalogueKind::services);
    QVERIFY(bookingtest::loadMeta(*store));
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(heard(kinds), Kinds{});
    QCOMPARE(store->catalogue().version(CatalogueKind::services), services);

    // A change made elsewhere is found by the next reload, and only its kind is told.
    const QString renamed = storedJson(u"resources"_s).replace(u"林小安"_s, u"林安安"_s);
    putKv(u"resources"_s, renamed);
    QVERIFY(bookingtest::loadMeta(*store));
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(heard(kinds), Kinds{CatalogueKind::resources});
    QCOMPARE(store->catalogue().version(CatalogueKind::services), services);
    QCOMPARE(store->catalogue().resourceName(store->resources().first().id), u"林安安"_s);
}

void TestBookingQueries::aLoadIsToldWhole()
{
    // A section that shows once the catalogue has loaded follows the
    // settings and the load state: told once, it sees the load whole.
    BookingData store(m_owner.controller.get());
    QList<std::pair<bool, qsizetype>> seen;
    onKinds(&store.catalogue(), this, {CatalogueKind::services, CatalogueKind::settings, CatalogueKind::loading},
            [&] { seen.append({store.loaded(), store.services().size()}); });
    QVERIFY(bookingtest::loadMeta(store));
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first().first);
    QCOMPARE(seen.first().second, store.services().size());
    QVERIFY(seen.first().second > 0);
}

void TestBookingQueries::joinedFetchesLandTogether()
{
    auto store = loadedStore();
    QVERIFY(store);
    const QDateTime from = taipeiToday();
    const QDateTime to = addDays(from, 27);
    BookingData::NewClosures closed;
    closed.from = addDays(from, 2);
    closed.to = closed.from;
    closed.note = u"盤點"_s;
    const auto added = wait<ClosureAddResult>([&](auto done) { store->addClosures(closed, this, done); });
    QVERIFY(added && added->ok());
    BookingRangeQuery query(store.get(), {.closures = true, .pending = true, .today = true});
    QSignalSpy landed(&query, &BookingRangeQuery::landed);
    // The closures' answer waits: nothing lands until it comes.
    QVERIFY(m_standin->holdNext(u"/v1/closures"_s));
    query.load(from, to);
    QVERIFY(testsupport::answerHeld(*m_standin, u"/v1/closures"_s));
    QVERIFY(othersHandled());
    QVERIFY(query.loading());
    QVERIFY(!query.bookings());
    QVERIFY(landed.isEmpty());
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, u"/v1/closures"_s));
    QCOMPARE(landed.size(), 1);
    QCOMPARE(landed.first().at(0).toInt(), query.generation());
    QVERIFY(!query.loading());
    QVERIFY(!query.error());
    QVERIFY(query.bookings() && !query.bookings()->isEmpty());
    QVERIFY(allWithin(*query.bookings(), from, to));
    QVERIFY(std::any_of(query.closures().begin(), query.closures().end(),
                        [&](const Closure &c) { return c.date == ymd(closed.from); }));
    QVERIFY(std::all_of(query.pending().begin(), query.pending().end(),
                        [](const Booking &b) { return b.status == u"pending"_s; }));
    QVERIFY(allWithin(query.today(), from, from));
}

void TestBookingQueries::latestRangeWins()
{
    auto store = loadedStore();
    QVERIFY(store);
    const QString route = u"/v1/bookings"_s;
    BookingRangeQuery query(store.get(), {.closures = true, .pending = true, .today = true});
    QSignalSpy landed(&query, &BookingRangeQuery::landed);
    const QDateTime week = models::weekStartOf(taipeiToday());
    const QDateTime older = addDays(week, 7);
    const QDateTime newer = addDays(week, 14);
    // The older range's bookings answer is held at the stand-in.
    QVERIFY(m_standin->holdNext(route));
    query.load(older, addDays(older, 6));
    const int heldGeneration = query.generation();
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    query.load(newer, addDays(newer, 6));
    QTRY_VERIFY_WITH_TIMEOUT(!query.loading(), kWaitMs);
    QCOMPARE(landed.size(), 1);
    QVERIFY(query.bookings() && !query.bookings()->isEmpty());
    QVERIFY(allWithin(*query.bookings(), newer, addDays(newer, 6)));
    const QList<Booking> shown = *query.bookings();

    // The older answer comes now and is dropped.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QCOMPARE(landed.size(), 1);
    QVERIFY(query.generation() > heldGeneration);
    QCOMPARE(query.from(), newer);
    QCOMPARE(query.bookings()->size(), shown.size());
    QVERIFY(allWithin(*query.bookings(), newer, addDays(newer, 6)));
}

void TestBookingQueries::oneChangeReloadsOnce()
{
    auto store = loadedStore();
    QVERIFY(store);
    BookingRangeQuery query(store.get(), {.closures = true});
    query.load(taipeiToday(), addDays(taipeiToday(), 6));
    QTRY_VERIFY_WITH_TIMEOUT(!query.loading(), kWaitMs);
    const int generation = query.generation();
    QSignalSpy landed(&query, &BookingRangeQuery::landed);
    // A refresh tells bookings, closures and the waiting list at once: the
    // query that follows two of them reloads once.
    store->refreshAll();
    QCOMPARE(query.generation(), generation + 1);
    QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 1, kWaitMs);
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(landed.size(), 1);
}

QTEST_MAIN(TestBookingQueries)
#include "tst_booking_queries.moc"
