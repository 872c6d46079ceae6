#include "booking_fixture.h"

#include "features/booking/data/booking_models.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "waits.h"

#include <QApplication>
#include <QJsonDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace bookingtest {

namespace {

// Three services: one that picks a resource from 1 and 2, with a 90-minute variant and add-on 1;
// one with no resources whose capacity and max_quantity are 2; and one with resource_mode auto
// over 1 and 2 on a 60-minute slot interval.
const QByteArray kServices = R"([
 {"id":1,"name":"剪髮","duration_min":60,"buffer_before":0,"buffer_after":10,"price":800,"slot_interval_min":30,
  "resource_mode":"choose","resource_ids":[1,2],"capacity":1,"max_quantity":1,"active":true,"sort":0,
  "variants":[{"id":1,"name":"長髮","duration_min":90,"price":1100}],"addon_ids":[1]},
 {"id":2,"name":"諮詢","duration_min":30,"buffer_before":0,"buffer_after":0,"price":0,"slot_interval_min":30,
  "resource_mode":"none","resource_ids":[],"capacity":2,"max_quantity":2,"active":true,"sort":10},
 {"id":3,"name":"燙髮","duration_min":60,"buffer_before":0,"buffer_after":0,"price":3000,"slot_interval_min":60,
  "resource_mode":"auto","resource_ids":[1,2],"capacity":1,"max_quantity":1,"active":true,"sort":20}])";
// Two staff resources, ids 1 and 2, each of capacity 1, the ids that the services and the staff
// member's resource_ids point to.
const QByteArray kResources = R"([
 {"id":1,"name":"小安","type":"staff","capacity":1,"color":"#2F6FDE","active":true,"sort":0},
 {"id":2,"name":"阿凱","type":"staff","capacity":1,"color":"#E8590C","active":true,"sort":10}])";
// The single add-on, id 1, which the first service lists in addon_ids.
const QByteArray kAddons = R"([{"id":1,"name":"護髮","duration_min":30,"price":500,"active":true,"sort":0}])";

// Shop hours are 10:00–13:00 on each dow from 0 to 6, and resource 2 has its own weekly rows for
// 11:00–13:00; the result is a two-element array of owner blocks, the shop's (owner_id 0) and
// resource 2's.
QByteArray schedules()
{
    QByteArray shop = "[";
    QByteArray afternoon = "[";
    for (int dow = 0; dow < 7; ++dow) {
        // The comma goes before every entry but the first, and %1 becomes the day number, so dow 2
        // gives {"kind":"weekly","dow":2,"start":"10:00","end":"13:00"} for the shop.
        shop += (dow ? "," : "") + R"({"kind":"weekly","dow":%1,"start":"10:00","end":"13:00"})"_ba.replace("%1", QByteArray::number(dow));
        afternoon += (dow ? "," : "") + R"({"kind":"weekly","dow":%1,"start":"11:00","end":"13:00"})"_ba.replace("%1", QByteArray::number(dow));
    }
    // Each items array was opened with "[" above and is closed here.
    return R"([{"owner_type":"shop","owner_id":0,"items":)" + shop + R"(]},{"owner_type":"resource","owner_id":2,"items":)"
           + afternoon + "]}]";
}

} // namespace

// For example, dayText(0) is today's date in Taipei and dayText(1) is tomorrow's, both formatted
// by models::ymd.
QString dayText(int days)
{
    return models::ymd(models::addDays(core::taipeiToday(), days));
}

QString Shop::start()
{
    // Each start makes a new process; the binary path is fixed at build time by
    // RAVOSK_STANDIN_BIN.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    if (const QString e = m_standin->start({u"--test-routes"_s}); !e.isEmpty())
        return e;
    // The owner signs in before the front desk's members row is changed.
    owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    // A staff member serves the two designers, as in the demo, and sees their bookings.
    if (!sql(u"UPDATE members SET role = 'staff', resource_ids = '[1,2]' WHERE workspace_id = 1 AND user_id = "
             "(SELECT id FROM users WHERE email = 'frontdesk@example.com')"_s))
        return u"the front desk could not be made staff"_s;
    // The front desk signs in only after its row holds the staff role and resources 1 and 2, so
    // the change is stored before its session opens.
    staff = testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    // Both members' status is fetched in turn; a callback that misses kWaitMs ends start with an
    // error text, and reset then never runs.
    for (auto *m : {&owner, &staff}) {
        bool cloud = false;
        m->controller->refreshCloud(nullptr, [&] { cloud = true; });
        if (!QTest::qWaitFor([&] { return cloud; }, kWaitMs))
            return u"the status did not load"_s;
    }
    // The catalogue is written last, after both sign-ins; an empty string reports success.
    return reset() ? QString() : u"the catalogue could not be set"_s;
}

// Members go before the process that their controllers and APIs talk to.
void Shop::stop()
{
    staff.reset();
    owner.reset();
    m_standin.reset();
}

bool Shop::reset()
{
    // The && chain stops at the first failing step and returns false. Bookings and the switches
    // and closures rows go first, then the four catalogue rows are overwritten, with schedules
    // last.
    return sql(u"DELETE FROM bookings WHERE workspace_id = 1"_s)
           && sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'closures')"_s)
           && putKv(u"services"_s, kServices) && putKv(u"resources"_s, kResources) && putKv(u"addons"_s, kAddons)
           && putKv(u"schedules"_s, schedules());
}

bool Shop::sql(const QString &statement) const
{
    return m_standin->sql(statement);
}

bool Shop::putKv(const QString &name, const QByteArray &json) const
{
    return m_standin->setKv(name, json);
}

// Worked example for time "10:30" with 60 minutes: minute = 10×60 + 30 = 630, start = the day's
// epoch seconds − 28800 + 37800, and end_at = start + 3600.
qint64 Shop::addBooking(int days, const QString &time, int minutes, const QString &status, qint64 serviceId,
                        std::optional<qint64> resourceId, int quantity, const QString &extra) const
{
    const QDateTime day = models::addDays(core::taipeiToday(), days);
    // time must be "HH:mm": the first two characters are the hours and characters 3–4 are the
    // minutes.
    const int minute = time.left(2).toInt() * 60 + time.mid(3, 2).toInt();
    const qint64 start = day.toSecsSinceEpoch() - 8 * 3600 + minute * 60;
    // With no resource, the column gets an unquoted NULL.
    const QString resource = resourceId ? QString::number(*resourceId) : u"NULL"_s;
    // The code is "T" followed by start modulo 100000 plus the minute; a start ending in 12000 at
    // minute 630 gives "T12630".
    const QString code = u"T%1"_s.arg(start % 100000 + minute);
    // Service name, customer and phone are fixed; created_at and updated_at equal start_at, and
    // end_at is start plus minutes × 60.
    if (!sql(u"INSERT INTO bookings(workspace_id, code, service_id, service_name, resource_id, resource_name, quantity, "
             "customer_name, phone, start_at, end_at, status, created_at, updated_at, duration_min) "
             "VALUES(1, '%1', %2, '剪髮', %3, '', %4, '陳怡君', '0912-345-678', %5, %6, '%7', %5, %5, %8)"_s
             .arg(code)
             .arg(serviceId)
             .arg(resource)
             .arg(quantity)
             .arg(start)
             .arg(start + minutes * 60)
             .arg(status)
             .arg(minutes)))
        return 0;
    // The new row's id is taken to be the highest id in workspace 1.
    const auto id = m_standin->sqlText(u"SELECT MAX(id) FROM bookings WHERE workspace_id = 1"_s);
    if (!id)
        return 0;
    // extra is a ready SET clause such as "status = 'x'"; if it fails the result is also 0, even
    // though the row is already inserted.
    if (!extra.isEmpty() && !sql(u"UPDATE bookings SET %1 WHERE id = %2"_s.arg(extra, *id)))
        return 0;
    return id->toLongLong();
}

std::optional<QString> Shop::bookingColumn(qint64 id, const QString &column) const
{
    // NULL columns read back as the text "<null>"; the id is bound as a parameter, while the
    // column name goes into the statement text.
    return m_standin->sqlText(u"SELECT COALESCE(%1, '<null>') FROM bookings WHERE id = ?"_s.arg(column), {QString::number(id)});
}

bool loadMeta(core::BookingData &store)
{
    bool done = false;
    store.loadMeta(false, [&] { done = true; });
    // Returns false when the callback misses kWaitMs, or when the store still reports not loaded
    // after it came.
    return QTest::qWaitFor([&] { return done; }, kWaitMs) && store.loaded();
}

void SectionTest::startSalon(const QStringList &kept, bool frontDesk)
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    const QString started = m_standin->start({u"--test-routes"_s});
    // In this void helper QVERIFY2 fails the case and returns from here when start reports an
    // error text.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Unlike Shop, the front desk keeps its seeded role here, and it is signed in only when
    // frontDesk is true.
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    if (frontDesk)
        m_frontdesk =
            testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    for (const QString &name : kept) {
        // Each kept row's JSON is snapshotted by name; a missing row fails with that name as the
        // message.
        const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = ?"_s, {name});
        QVERIFY2(json, qPrintable(name));
        m_seeded.insert(name, *json);
    }
}

void SectionTest::clearRows(const QStringList &alsoCleared) const
{
    QStringList cleared = alsoCleared;
    // "switches" is always cleared; the names are joined into a quoted SQL list, so {"status"}
    // gives IN ('switches', 'status').
    cleared.prepend(u"switches"_s);
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('%1')"_s.arg(cleared.join(u"', '"_s))));
}

void SectionTest::refreshCloud()
{
    for (testsupport::Member *m : {&m_owner, &m_frontdesk}) {
        // A member that was never signed in has no controller and is skipped, as the front desk is
        // when startSalon was not asked for it.
        if (!m->controller)
            continue;
        bool done = false;
        m->controller->refreshCloud(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }
}

void SectionTest::setVersions(const QString &status, const QString &recorded) const
{
    // "-" means none on either side: the status row gets a null version and the workspace column
    // becomes NULL. For example, ("0.8.5", "-") reports 0.8.5 with nothing recorded.
    putKv(u"status"_s, status == "-"_L1 ? u"{\"version\":null}"_s : u"{\"version\":\"%1\"}"_s.arg(status));
    QVERIFY(m_standin->sql(recorded == "-"_L1 ? u"UPDATE workspaces SET worker_version = NULL WHERE id = 1"_s
                                              : u"UPDATE workspaces SET worker_version = '%1' WHERE id = 1"_s.arg(recorded)));
}

bool SectionTest::signInOwner(testsupport::Member &m) const
{
    // m is replaced whole, so any session it held before is dropped.
    m = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    bool cloud = false;
    m.controller->refreshCloud(nullptr, [&] { cloud = true; });
    return QTest::qWaitFor([&] { return cloud; }, kWaitMs);
}

void SectionTest::restoreSeeded(const QStringList &alsoCleared)
{
    // Clearing comes first; the kept rows are then overwritten with their snapshots, whether or
    // not a case changed them.
    clearRows(alsoCleared);
    for (auto it = m_seeded.cbegin(); it != m_seeded.cend(); ++it)
        putKv(it.key(), it.value());
}

void SectionTest::closeAll(const QStringList &alsoCleared)
{
    m_window.reset();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *d = qobject_cast<kit::AppDialog *>(w))
            d->close();
    // The theme goes back to light so that a dark case does not carry into the next one.
    theme::AppTheme::instance()->setDark(false, false);
    m_store.reset();
    if (m_standin)
        clearRows(alsoCleared);
}

void SectionTest::stopSalon()
{
    // The store holds raw pointers into m_owner, so it goes first, then both members, then the
    // process.
    m_store.reset();
    m_frontdesk.reset();
    m_owner.reset();
    m_standin.reset();
}

void SectionTest::newStore()
{
    // The store borrows the owner's controller and API, so m_owner must outlive it.
    m_store = std::make_unique<core::BookingData>(m_owner.controller.get(), m_owner.api.get());
}

std::unique_ptr<core::BookingData> SectionTest::loadedStore() const
{
    auto s = std::make_unique<core::BookingData>(m_owner.controller.get(), m_owner.api.get());
    bool done = false;
    s->loadMeta(false, [&] { done = true; });
    // A timeout is reported through waitOrFail, but the store is still returned, possibly
    // unloaded.
    testsupport::waitOrFail([&] { return done; }, kWaitMs, "the catalogue did not load");
    return s;
}

void SectionTest::putKv(const QString &name, const QString &json) const
{
    // A failure here is recorded but returns only from this helper; the calling case goes on.
    QVERIFY(m_standin->setKv(name, json));
}

void SectionTest::setSwitches(const QByteArray &json) const
{
    QVERIFY(m_standin->setSwitches(json));
}

QString SectionTest::storedJson(const QString &name) const
{
    // Returns an empty string when the row is missing or the query failed.
    return m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = ?"_s, {name}).value_or(QString());
}

QJsonArray SectionTest::storedList(const QString &name) const
{
    // Text that does not parse as a JSON array gives an empty array.
    return QJsonDocument::fromJson(storedJson(name).toUtf8()).array();
}

QJsonObject SectionTest::storedObject(const QString &name) const
{
    return QJsonDocument::fromJson(storedJson(name).toUtf8()).object();
}

void SectionTest::openWindow(int width, int height)
{
    // The QVBoxLayout created with the window as its parent becomes the window's layout, the
    // column that place() adds to.
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, height);
    new QVBoxLayout(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void SectionTest::place(QWidget *section) const
{
    // Needs openWindow first, because layout() is null on a window without one.
    m_window->layout()->addWidget(section);
    section->show();
}

QString SectionTest::storedSorts(const QString &name) const
{
    QStringList out;
    // A stored list of two rows gives, for example, "剪髮:0,諮詢:10"; a missing row gives an empty
    // string.
    for (const QJsonValue &v : storedList(name))
        out << v[u"name"].toString() + u':' + QString::number(v[u"sort"].toInteger());
    return out.join(u',');
}

} // namespace bookingtest
