// Add-on writes the Worker applied stay successes when the reload after them
// fails, over real HTTP against the stand-in (its switch fails the first
// GET "/v1/addons" after each add-on write); a deleted add-on leaves the
// services that offered it.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "features/booking/data/booking_combination_models.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;

namespace {

using bookingtest::kWaitMs;
using bookingtest::wait;

Addon addon(const QString &name)
{
    // A new add-on with no id, 10 minutes and price 200; the cases change fields as they need.
    Addon a;
    a.name = name;
    a.duration = 10;
    a.price = 200;
    return a;
}

} // namespace

class TestAddonWrites : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void saveSurvivesFailedReload_data();
    void saveSurvivesFailedReload();
    void createAllSurvivesFailedReload();
    void deleteLeavesTheServices_data();
    void deleteLeavesTheServices();

private:
    int addonCount();
};

void TestAddonWrites::initTestCase()
{
    // Both rows are snapshotted because saves change add-ons and a delete rewrites the services'
    // addon_ids.
    startSalon({u"addons"_s, u"services"_s});
}

void TestAddonWrites::cleanupTestCase()
{
    stopSalon();
}

void TestAddonWrites::init()
{
    // The fail-next-get row is cleared with the switches, then the reload fault is turned on for
    // every case; deleteLeavesTheServices turns it off again.
    restoreSeeded({u"addons_fail_next_get"_s});
    setSwitches(R"({"addons_reload_fault":true})");
}

int TestAddonWrites::addonCount()
{
    // Returns -1 when the row is missing or the count query fails.
    const auto n = m_standin->sqlText(
        u"SELECT json_array_length(json) FROM kv WHERE workspace_id = 1 AND name = 'addons'"_s, {});
    return n ? n->toInt() : -1;
}

void TestAddonWrites::saveSurvivesFailedReload_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new") << true;
    QTest::newRow("edit") << false;
}

void TestAddonWrites::saveSurvivesFailedReload()
{
    QFETCH(bool, isNew);
    BookingData store(m_owner.controller.get(), m_owner.api.get());
    const auto loaded = wait<QList<Addon>>([&](auto done) { store.loadAddons(this, done); });
    QVERIFY(loaded && loaded->ok());
    // "edit" takes seeded add-on 1 from the loaded catalogue and "new" takes a fresh one; both are
    // saved at price 950.
    Addon a = isNew ? addon(u"熱油護髮"_s) : *store.catalogue().addonById(1);
    a.price = 950;
    const auto saved = wait<std::optional<Addon>>([&](auto done) { store.saveAddon(a, this, done); });
    QVERIFY(saved);
    QVERIFY2(saved->ok(), qPrintable(saved->errorText()));
    QVERIFY(saved->value().has_value());
    QCOMPARE(saved->value()->price, 950);
    // The salon is seeded with four add-ons: a new save makes five, and an edit keeps four.
    QCOMPARE(addonCount(), isNew ? 5 : 4);
    // The reload failed: the list is stale until the next one.
    QCOMPARE(store.catalogue().addonById(saved->value()->id).value_or(Addon()).price, isNew ? 0 : 800);
}

void TestAddonWrites::createAllSurvivesFailedReload()
{
    BookingData store(m_owner.controller.get(), m_owner.api.get());
    const auto loaded = wait<QList<Addon>>([&](auto done) { store.loadAddons(this, done); });
    QVERIFY(loaded && loaded->ok());
    // progress collects each count reported as the items are made.
    QList<int> progress;
    const auto made = wait<QList<Addon>>([&](auto done) {
        store.createAddons({addon(u"瀏海修剪"_s), addon(u"眉毛修整"_s)}, [&](int n) { progress << n; }, this, done);
    });
    QVERIFY(made);
    QVERIFY2(made->ok(), qPrintable(made->errorText()));
    QCOMPARE(made->value().size(), 2);
    QCOMPARE(progress, (QList<int>{1, 2}));
    // Four seeded plus two made gives six stored, while the catalogue keeps its four because its
    // reload failed.
    QCOMPARE(addonCount(), 6);
    QCOMPARE(store.catalogue().addons().size(), 4);
}

void TestAddonWrites::deleteLeavesTheServices_data()
{
    // addon is the id to delete; offered is the expected "name:ids" text for each stored service.
    QTest::addColumn<qint64>("addon");
    QTest::addColumn<QString>("offered");
    // Seeded: 女生剪髮 offers 1, 2, 3; 染髮 1, 3; 燙髮 1; 頭皮養護 2; 髮質諮詢 none.
    QTest::newRow("offered by three") << qint64(1) << u"女生剪髮:2,3 染髮:3 燙髮: 頭皮養護:2 髮質諮詢:"_s;
    QTest::newRow("offered by two") << qint64(3) << u"女生剪髮:1,2 染髮:1 燙髮:1 頭皮養護:2 髮質諮詢:"_s;
}

void TestAddonWrites::deleteLeavesTheServices()
{
    QFETCH(qint64, addon);
    QFETCH(QString, offered);
    // Switches go off so the reload after the delete succeeds and the last check can see it.
    setSwitches("{}");
    BookingData store(m_owner.controller.get(), m_owner.api.get());
    QVERIFY(bookingtest::loadMeta(store));
    QTRY_VERIFY_WITH_TIMEOUT(store.catalogue().addonsLoaded(), kWaitMs);
    // Precondition: the add-on must be offered by some service before it is deleted.
    QVERIFY(!store.catalogue().servicesUsingAddon(addon).isEmpty());
    const auto deleted = wait<ApiNothing>([&](auto done) { store.deleteAddon(*store.catalogue().addonById(addon), this, done); });
    QVERIFY(deleted);
    QVERIFY2(deleted->ok(), qPrintable(deleted->errorText()));
    QStringList stored;
    // Each stored service becomes "name:ids", joined by spaces in stored order; for example, "燙髮:"
    // once its only add-on is gone.
    for (const QJsonValue &s : storedList(u"services"_s)) {
        QStringList ids;
        for (const QJsonValue &id : s[u"addon_ids"].toArray())
            ids << QString::number(id.toInteger());
        stored << s[u"name"].toString() + u':' + ids.join(u',');
    }
    QCOMPARE(stored.join(u' '), offered);
    // Four were seeded and one was deleted.
    QCOMPARE(addonCount(), 3);
    // The store's reload after the delete shows it too.
    QTRY_VERIFY_WITH_TIMEOUT(store.catalogue().servicesUsingAddon(addon).isEmpty(), kWaitMs);
}

QTEST_MAIN(TestAddonWrites)
#include "tst_addon_writes.moc"
