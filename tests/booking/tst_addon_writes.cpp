// Add-on writes the Worker applied stay successes when the reload after them
// fails, over real HTTP against the stand-in (its switch fails the first
// GET "/v1/addons" after each add-on write).
#include "core/booking_store.h"
#include "core/workspace_controller.h"
#include "models/booking_v9_models.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;

namespace {

constexpr int kWaitMs = 20000;

template <typename T>
std::optional<ApiResult<T>> wait(const std::function<void(std::function<void(const ApiResult<T> &)>)> &start)
{
    std::optional<ApiResult<T>> out;
    start([&](const ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return std::nullopt;
    return out;
}

Addon addon(const QString &name)
{
    Addon a;
    a.name = name;
    a.duration = 10;
    a.price = 200;
    return a;
}

} // namespace

class TestAddonWrites : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void saveSurvivesFailedReload_data();
    void saveSurvivesFailedReload();
    void createAllSurvivesFailedReload();

private:
    int addonCount();
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    QString m_seeded;
};

void TestAddonWrites::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'addons'"_s, {});
    QVERIFY(json);
    m_seeded = *json;
}

void TestAddonWrites::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

void TestAddonWrites::init()
{
    QString json = m_seeded;
    json.replace(u"'"_s, u"''"_s);
    QVERIFY(m_standin->sql(
        u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'addons', '%1', 0)"_s.arg(json)));
    QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'switches', "
                           "'{\"addons_reload_fault\":true}', 0)"_s));
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'addons_fail_next_get'"_s));
}

int TestAddonWrites::addonCount()
{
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
    Addon a = isNew ? addon(u"熱油護髮"_s) : *store.addonById(1);
    a.price = 950;
    const auto saved = wait<std::optional<Addon>>([&](auto done) { store.saveAddon(a, this, done); });
    QVERIFY(saved);
    QVERIFY2(saved->ok(), qPrintable(saved->errorText()));
    QVERIFY(saved->value().has_value());
    QCOMPARE(saved->value()->price, 950);
    QCOMPARE(addonCount(), isNew ? 4 : 3);
    // The reload failed: the list is stale until the next one.
    QCOMPARE(store.addonById(saved->value()->id).value_or(Addon()).price, isNew ? 0 : 800);
}

void TestAddonWrites::createAllSurvivesFailedReload()
{
    BookingData store(m_owner.controller.get(), m_owner.api.get());
    const auto loaded = wait<QList<Addon>>([&](auto done) { store.loadAddons(this, done); });
    QVERIFY(loaded && loaded->ok());
    QList<int> progress;
    const auto made = wait<QList<Addon>>([&](auto done) {
        store.createAddons({addon(u"瀏海修剪"_s), addon(u"眉毛修整"_s)}, [&](int n) { progress << n; }, this, done);
    });
    QVERIFY(made);
    QVERIFY2(made->ok(), qPrintable(made->errorText()));
    QCOMPARE(made->value().size(), 2);
    QCOMPARE(progress, (QList<int>{1, 2}));
    QCOMPARE(addonCount(), 5);
    QCOMPARE(store.addons().size(), 3);
}

QTEST_MAIN(TestAddonWrites)
#include "tst_addon_writes.moc"
