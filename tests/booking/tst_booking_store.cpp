// The booking store over real HTTP: the demo salon's catalogue and book from
// the stand-in, and from a canned Worker the request shapes and the odd
// answers (stale loads, writes without documents, saves without records,
// failures halfway). Runs in a zone with daylight saving.
#include "booking_fixture.h"
#include "canned_http_server.h"
#include "hostile_http_server.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "late_answer.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_visible_reload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;
using Canned = testsupport::CannedHttpServer;
using bookingtest::kWaitMs;
using bookingtest::wait;

namespace {

// Turns the callback-style BookingData::loadMeta into a blocking call. The callback only sets a
// local flag, and QTest::qWaitFor runs the event loop until the flag is set or kWaitMs passes. A
// load that never finishes therefore returns false, and QVERIFY(loadMeta(...)) fails the case
// instead of hanging it.
bool loadMeta(BookingData &store, bool silent = false)
{
    bool done = false;
    store.loadMeta(silent, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

// Writes the object in compact form. A QJsonObject keeps its keys sorted, so the output has no
// whitespace and its keys are in alphabetical order. That is why every expected body in the data
// tables lists its keys alphabetically, whatever order the store inserted them in.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString bodyOf(const Canned::Request &r)
{
    // An empty body gives a null QString, which matches the QString() rows in requestShapes_data.
    // A body that is not a JSON object parses to an empty object and reads as "{}".
    return r.body.isEmpty() ? QString() : compact(QJsonDocument::fromJson(r.body).object());
}

// "GET /v1/x a=1&b=2": the path and the decoded query in sent order.
QString lineOf(const Canned::Request &r)
{
    // A target without '?' is all path; otherwise everything before the first '?' is the path.
    const qsizetype q = r.target.indexOf('?');
    const QString path = QString::fromUtf8(q < 0 ? r.target : r.target.left(q));
    QStringList pairs;
    // Items keep the order they were sent in, and FullyDecoded turns percent-escapes back into
    // text. A search for 林 therefore reads as "q=林&limit=20&sort=recent" rather than as escaped
    // bytes.
    for (const auto &item : r.query().queryItems(QUrl::FullyDecoded))
        pairs << item.first + u'=' + item.second;
    QString out = QString::fromLatin1(r.method) + u' ' + path;
    if (!pairs.isEmpty())
        out += u' ' + pairs.join(u'&');
    return out;
}

// Keeps the store's order, so a QCOMPARE against a name list checks sorting as well as content.
QStringList names(const QList<Service> &list)
{
    QStringList out;
    for (const auto &s : list)
        out << s.name;
    return out;
}

QStringList names(const QList<Resource> &list)
{
    QStringList out;
    for (const auto &r : list)
        out << r.name;
    return out;
}

// Shorthand for a 200 JSON answer from the canned Worker.
Canned::Response ok(const QByteArray &json)
{
    return Canned::Response::json(200, json);
}

// A small catalogue for the canned Worker.
Canned::Response catalogue(const Canned::Request &r)
{
    // Routes by target prefix. Services have sorts 0, 10 and 20 and the resource modes choose,
    // auto and none. Resource 7 is a room with sort 0 and resource 8 is staff with sort 10, so the
    // store's staff-first order is visible. The shop name carries padding spaces that the store is
    // expected to trim. Any other route answers an empty item list, so add-ons, schedules and the
    // like load as empty.
    if (r.target.startsWith("/v1/services"))
        return ok(R"({"ok":true,"items":[{"id":1,"name":"剪髮","sort":0,"resource_mode":"choose","resource_ids":[8]},
            {"id":2,"name":"染髮","sort":10,"resource_mode":"auto","resource_ids":[8]},
            {"id":3,"name":"諮詢","sort":20,"resource_mode":"none"}]})");
    if (r.target.startsWith("/v1/resources"))
        return ok(R"({"ok":true,"items":[{"id":7,"name":"包廂","type":"room","sort":0},
            {"id":8,"name":"小安","type":"staff","sort":10}]})");
    if (r.target.startsWith("/v1/settings"))
        return ok(R"({"ok":true,"settings":{"shop":{"name":" 測試店 "}}})");
    return ok(R"({"ok":true,"items":[]})");
}

// Counts recorded requests by exact method and target prefix. "/v1/services" also counts
// "/v1/services/1". Each match adds the bool as 0 or 1.
int countOf(const Canned &server, const QByteArray &method, const QByteArray &prefix)
{
    int n = 0;
    for (const auto &r : server.requests())
        n += r.method == method && r.target.startsWith(prefix);
    return n;
}

} // namespace

// Cases run against two backends. The shared salon in m_standin is inherited from
// bookingtest::SectionTest, together with m_owner's signed-in controller. The other backend is a
// local canned or hostile HTTP server reached through a WorkerApi pointed at its base URL.
class TestBookingStore : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void catalogueFromTheStandin();
    void bookBookFromTheStandin();
    void listAnswerAsEachBooking();
    void longExportFromTheStandin();
    void staleCatalogueLoads();
    void settingsWriteBeatsOlderLoad();
    void settingsWrites_data();
    void settingsWrites();
    void settingsWritesOnTheStandin();
    void saveRecovery_data();
    void saveRecovery();
    void saveWithoutAnyId();
    void reorder();
    void createAddonsFailingHalfway();
    void loadAllSchedulesOnceAtATime();
    void fetchBookingFallback_data();
    void fetchBookingFallback();
    void versionGates_data();
    void versionGates();
    void visibleReload();
    void requestShapes_data();
    void requestShapes();
    void repliesRead();
    void bigAnswers_data();
    void bigAnswers();
    void errorTexts_data();
    void errorTexts();
    void deleteInUse();
    void scope();
    void bookMovesWithTheWeeks();
    void selfAddons_data();
    void selfAddons();
    void afterDispose();

private:
    std::unique_ptr<BookingData> cannedStore(Canned &server, std::unique_ptr<WorkerApi> &api);
};

// Builds a store that talks to the canned server instead of the controller's own Worker. The
// caller's api pointer owns the WorkerApi while the store only receives the raw pointer. Callers
// therefore declare api before the store, so the store is destroyed first and never outlives its
// API.
std::unique_ptr<BookingData> TestBookingStore::cannedStore(Canned &server, std::unique_ptr<WorkerApi> &api)
{
    // WorkerApi::at hands back a raw pointer; reset makes the caller's unique_ptr its owner.
    api.reset(WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    return std::make_unique<BookingData>(m_owner.controller.get(), api.get());
}

void TestBookingStore::initTestCase()
{
    // Started once for the whole class with the listed data sets. Per-case state is restored in
    // init(), not by restarting.
    startSalon({u"services"_s, u"resources"_s, u"addons"_s, u"closures"_s, u"schedules"_s, u"settings"_s});
    // Refreshes the controller's cloud view once before any case runs.
    refreshCloud();
}

void TestBookingStore::cleanupTestCase()
{
    stopSalon();
}

void TestBookingStore::init()
{
    // Every case starts from the seeded salon.
    restoreSeeded({u"status"_s});
}

// ---- the stand-in's salon

void TestBookingStore::catalogueFromTheStandin()
{
    // A store built on the controller alone uses the salon's Worker.
    BookingData store(m_owner.controller.get());
    QSignalSpy changed(&store, &BookingData::changed);
    // A fresh store reports not loaded until its first loadMeta answers.
    QVERIFY(!store.loaded());
    QVERIFY(loadMeta(store));
    QVERIFY(store.loaded());
    QVERIFY(!store.error());
    QCOMPARE(names(store.services()), (QStringList{u"女生剪髮"_s, u"染髮"_s, u"燙髮"_s, u"頭皮養護"_s, u"髮質諮詢"_s}));
    // Staff first, then rooms, seats and equipment, whatever their sort values.
    QCOMPARE(names(store.resources()), (QStringList{u"林小安"_s, u"陳阿凱"_s, u"王詩涵"_s, u"黃子晴"_s, u"VIP 包廂"_s,
                                                    u"洗髮座位"_s, u"蒸氣護髮機"_s}));
    QCOMPARE(store.catalogue().shopName(), u"晨光美學沙龍"_s);
    QVERIFY(!store.settings().autoConfirm);
    QCOMPARE(store.settings().reminderHours, (QList<qint64>{24, 2}));
    QVERIFY(store.catalogue().webEnabled());
    QVERIFY(store.catalogue().review().enabled);
    QStringList keys;
    for (const auto &f : store.catalogue().formFields())
        keys << f.key;
    QCOMPARE(keys, (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s, u"referral"_s}));
    // Service 1 carries two variants in the seeded catalogue.
    QCOMPARE(store.serviceById(1)->variants.size(), 2);
    QCOMPARE(store.catalogue().resourceName(5), u"洗髮座位"_s);
    // An id with no matching resource falls back to the default label. With no id and an explicit
    // fallback, the fallback text is returned unchanged.
    QCOMPARE(store.catalogue().resourceName(99), u"不指定"_s);
    QCOMPARE(store.catalogue().resourceName(std::nullopt, u"自動"_s), u"自動"_s);
    // Service 4 can be booked on exactly one resource.
    QCOMPARE(names(store.catalogue().resourcesOf(*store.serviceById(4))), QStringList{u"洗髮座位"_s});
    // The booking page URL carries workspace 1's path.
    QVERIFY(store.bookingPageUrl().endsWith(u"/w/1/book"_s));

    // A 0.13 Worker: the add-ons follow the catalogue by themselves.
    QVERIFY(store.hasCombinationPricing());
    // Add-ons arrive in a separate request after the catalogue, so this is polled rather than
    // checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(store.catalogue().addonsLoaded(), kWaitMs);
    QStringList addons;
    for (const auto &a : store.catalogue().addonsOf(*store.serviceById(1)))
        addons << a.name;
    QCOMPARE(addons, (QStringList{u"深層護髮"_s, u"頭皮按摩"_s, u"造型吹整"_s}));
    // Add-on 2 is attached to two services.
    QCOMPARE(store.catalogue().servicesUsingAddon(2).size(), 2);

    // The roster: active members first.
    std::optional<QList<StaffMember>> staff;
    // The roster comes back through a callback; the optional stays empty until it fires.
    store.loadStaff(this, [&](const QList<StaffMember> &s) { staff = s; });
    QTRY_VERIFY_WITH_TIMEOUT(staff.has_value(), kWaitMs);
    QList<qint64> ids;
    for (const auto &m : *staff)
        ids << m.id;
    // Ids 1, 2, 3, 5 and 6 come before 4, and the next checks show that member 4 is the inactive
    // one.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 5, 6, 4}));
    QVERIFY(store.catalogue().staffLoaded());
    QVERIFY(!store.catalogue().staffById(4)->active);
    // Only a lower bound. The catalogue answer, the add-ons and the roster each reach the store on
    // their own, so the exact number of notifications depends on timing.
    QVERIFY(changed.size() >= 3);
}

void TestBookingStore::bookBookFromTheStandin()
{
    BookingData store(m_owner.controller.get());
    const QDateTime today = taipeiToday();
    // wait<T> blocks until the callback delivers an ApiResult. The outer check fails if nothing
    // came back within the wait. The range runs from two weeks back to four weeks ahead of today
    // in Taipei.
    const auto list = wait<QList<Booking>>([&](auto done) {
        store.fetchBookings(addDays(today, -14), addDays(today, 28), QString(), this, done);
    });
    QVERIFY(list && list->ok());
    const QList<Booking> &all = list->value();
    QVERIFY(all.size() > 60);
    QSet<QString> statuses;
    QSet<QString> sources;
    int pending = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        statuses.insert(all[i].status);
        sources.insert(all[i].source);
        pending += all[i].status == "pending"_L1;
        // Bookings come back sorted by start time, ties allowed.
        if (i > 0)
            QVERIFY(all[i - 1].startAt <= all[i].startAt);
        // Closed on Mondays, in Taipei time.
        QVERIFY2(all[i].start().date().dayOfWeek() != 1, qPrintable(all[i].code));
        // Every seeded booking has a customer name.
        QVERIFY(!all[i].customerName.isEmpty());
    }
    // Today's request and one on each of the next three days with bookings.
    QCOMPARE(pending, 4);
    for (const QString &s : {u"completed"_s, u"confirmed"_s, u"cancelled"_s, u"no_show"_s, u"pending"_s})
        QVERIFY2(statuses.contains(s), qPrintable(s));
    // The seeded book uses exactly these three sources.
    QCOMPARE(sources, (QSet<QString>{u"line"_s, u"web"_s, u"admin"_s}));

    // The status counts the same book.
    bool cloud = false;
    // The controller's own status refresh runs separately from the store. Its pending count must
    // agree with the four pending bookings counted above.
    m_owner.controller->refreshCloud(nullptr, [&] { cloud = true; });
    QTRY_VERIFY_WITH_TIMEOUT(cloud, kWaitMs);
    QCOMPARE(m_owner.controller->cloud()->activity.pending, 4);

    // One booking directly, and one that does not exist in the list either.
    const Booking &first = all.first();
    const auto one = wait<std::optional<Booking>>([&](auto done) {
        // Looks the first booking up by id, passing the day it starts on.
        store.fetchBooking(first.id, dateOnly(first.start()), this, done);
    });
    QVERIFY(one && one->ok() && one->value());
    QCOMPARE(one->value()->code, first.code);
    const auto none = wait<std::optional<Booking>>([&](auto done) {
        // An unknown id is not an error: the result is ok and holds no booking.
        store.fetchBooking(999999, today, this, done);
    });
    QVERIFY(none && none->ok());
    QVERIFY(!none->value());

    // Filtered by status.
    const auto pendingOnly = wait<QList<Booking>>([&](auto done) {
        // Filtering on status "pending" returns exactly the four counted in the full list.
        store.fetchBookings(addDays(today, -14), addDays(today, 28), u"pending"_s, this, done);
    });
    QVERIFY(pendingOnly && pendingOnly->ok());
    QCOMPARE(pendingOnly->value().size(), 4);
}

void TestBookingStore::listAnswerAsEachBooking()
{
    // The list is written row by row; each of its records must read as the
    // booking's own answer, odd texts and stored JSON included.
    const qint64 start = taipeiToday().toSecsSinceEpoch() + 3 * 86400 + 7 * 3600;
    // The inserted row carries a double quote, a backslash, a tab, a newline, a carriage return,
    // control character 1 and an emoji. Its fields and items columns hold stored JSON with an
    // escaped quote.
    QVERIFY(m_standin->sql(
        uR"(INSERT INTO bookings(id, workspace_id, code, service_id, service_name, variant_id, resource_id,
            customer_name, phone, start_at, end_at, status, note, source, created_at, updated_at, fields, items,
            duration_min)
            VALUES(990001, 1, 'BK"1\', 3, '剪髮' || char(9) || 'x', 4, NULL,
            'A "q" \ b' || char(10) || char(1) || '😀', '0912', %1, %2, 'confirmed', 'n' || char(13), 'web', 0, 0,
            '{"a":"x\"y","n":[1,2]}', '[{"kind":"variant","name":"長"}]', 45))"_s
            .arg(start)
            .arg(start + 3600)));
    // Removes the row on every exit, including a failed QVERIFY that returns early, so later cases
    // see the seeded book.
    const auto guard = qScopeGuard([&] { m_standin->sql(u"DELETE FROM bookings WHERE id = 990001"_s); });
    // Uses WorkerApi directly, so the raw JSON of the list and of the single answer can be
    // compared without the store reshaping either.
    WorkerApi api(m_owner.controller.get());
    const QDateTime today = taipeiToday();
    const QString from = addDays(today, -14).toString(u"yyyy-MM-dd"_s);
    const QString to = addDays(today, 28).toString(u"yyyy-MM-dd"_s);
    const auto list = wait<QJsonObject>([&](auto done) {
        WorkerApi::GetOptions o;
        o.query = {{u"from"_s, from}, {u"to"_s, to}};
        api.get(u"/v1/bookings"_s, o, this, done);
    });
    QVERIFY(list && list->ok());
    const QJsonArray items = list->value().value("items"_L1).toArray();
    QVERIFY(items.size() > 60);
    int compared = 0;
    for (const QJsonValue &item : items) {
        const qint64 id = item.toObject().value("id"_L1).toInteger();
        // The odd one and every tenth of the salon's.
        if (id != 990001 && compared++ % 10)
            continue;
        const auto one = wait<QJsonObject>([&](auto done) { api.get(u"/v1/bookings/%1"_s.arg(id), this, done); });
        QVERIFY(one && one->ok());
        // Both sides go through compact(), so key order and whitespace cannot differ; only values
        // can.
        QCOMPARE(compact(item.toObject()), compact(one->value().value("booking"_L1).toObject()));
    }
    bool odd = false;
    // Makes sure the odd row really was in the list and came back intact, not merely absent from
    // it.
    for (const QJsonValue &item : items)
        odd = odd || item.toObject().value("customer_name"_L1).toString() == u"A \"q\" \\ b\n\x01😀"_s;
    QVERIFY(odd);
}

void TestBookingStore::longExportFromTheStandin()
{
    // Some 2 MB of CSV: past what the stand-in compresses on the way out,
    // it must still arrive whole and at once.
    QVERIFY(m_standin->sql(
        uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)
            INSERT INTO bookings(id, workspace_id, code, service_id, service_name, customer_name, phone, start_at,
                                 end_at, status, note, source, created_at, updated_at)
            SELECT 800000 + i, 1, 'LX' || i, 1, '女生剪髮', '陳怡君', '0912-345-678', 1930093200 + i * 60,
                   1930093200 + i * 60 + 1800, 'confirmed', printf('%.100c', 'x'), 'line', 0, 0 FROM n)"_s));
    // Deletes every generated id, which are all above 800000, whether the case passes or not.
    const auto guard = qScopeGuard([&] { m_standin->sql(u"DELETE FROM bookings WHERE id > 800000"_s); });
    BookingData store(m_owner.controller.get());
    const auto text = wait<QString>([&](auto done) {
        store.exportCsv(*parseYmd(u"2031-03-01"_s), *parseYmd(u"2031-03-31"_s), this, done);
    });
    QVERIFY(text);
    QVERIFY2(text->ok(), qPrintable(text->errorText()));
    // Rows end in CRLF; SkipEmptyParts drops the empty piece after the final terminator.
    const QStringList lines = text->value().split(u"\r\n"_s, Qt::SkipEmptyParts);
    // 12000 bookings plus one header line.
    QCOMPARE(lines.size(), 12001);
    QVERIFY(lines.at(1).startsWith(u"\"LX1\",\"2031-03-01\",\"09:01\""_s));
    // The last row starts 11999 minutes after the first. Its checked time, 17:00 on 03-09, is 9:01
    // on 03-01 plus 8 days, 7 hours and 59 minutes.
    QVERIFY(lines.last().startsWith(u"\"LX12000\",\"2031-03-09\",\"17:00\""_s));
}

// ---- generations

void TestBookingStore::staleCatalogueLoads()
{
    Canned server;
    QVERIFY(server.listen());
    // The first services request gets the old item and every later one gets the new item, so the
    // two loads below can be told apart.
    int round = 0;
    server.setHandler([&](const Canned::Request &r) {
        if (r.target.startsWith("/v1/services"))
            return ok(++round == 1 ? R"({"ok":true,"items":[{"id":1,"name":"舊"}]})"
                                   : R"({"ok":true,"items":[{"id":2,"name":"新"}]})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    QSignalSpy changed(store.get(), &BookingData::changed);
    int finished = 0;
    // Two loads are started back to back. The first one's services answer is older than the second
    // one's.
    store->loadMeta(false, [&] { ++finished; });
    store->loadMeta(true, [&] { ++finished; });
    // Both callbacks still run, the superseded load's included.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 2, kWaitMs);
    // Only the newer generation's answer is applied.
    QCOMPARE(names(store->services()), QStringList{u"新"_s});
    // One for the first load's start, one for the second's answer and one
    // for the add-ons it fetched; the older answer notifies nobody.
    QTRY_VERIFY_WITH_TIMEOUT(store->catalogue().addonsLoaded(), kWaitMs);
    // Gives any late notification time to arrive before the count is checked.
    QTest::qWait(100);
    QCOMPARE(changed.size(), 3);
    // The padded shop name from the canned settings comes back trimmed.
    QCOMPARE(store->catalogue().shopName(), u"測試店"_s);

    // A failed load keeps the last catalogue and holds the failure.
    server.setHandler([](const Canned::Request &r) {
        if (r.target.startsWith("/v1/resources"))
            return Canned::Response::json(500, R"({"ok":false,"error":"server","message":"壞了"})");
        return catalogue(r);
    });
    QVERIFY(loadMeta(*store, true));
    QVERIFY(store->error());
    // A failed reload leaves loaded() true and the earlier lists in place.
    QVERIFY(store->loaded());
    QCOMPARE(names(store->services()), QStringList{u"新"_s});
    // The user-facing text is the message the server sent.
    QCOMPARE(booking::bookingErrorText(*store->error()), u"壞了"_s);
}

void TestBookingStore::settingsWriteBeatsOlderLoad()
{
    // The catalogue's settings are read with the old rules and held; the
    // write lands meanwhile.
    const QString route = u"GET /v1/settings"_s;
    QVERIFY(m_standin->holdNext(route));
    BookingData store(m_owner.controller.get());
    bool loadDone = false;
    store.loadMeta(true, [&] { loadDone = true; });
    // The case goes on only once the held answer is reported, which fixes the order as load first,
    // write second.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // Starts from the store's current settings, since the load has not answered yet.
    BookingSettings edited = store.settings();
    edited.autoConfirm = true;
    edited.holdMinutes = 9;
    const auto saved = wait<ApiNothing>([&](auto done) { store.saveBookingSettings(edited, this, done); });
    QVERIFY(saved && saved->ok());
    // The write has finished while the earlier load is still waiting.
    QVERIFY(!loadDone);
    // The saved rules apply locally as soon as the write succeeds.
    QVERIFY(store.settings().autoConfirm);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // Releasing the held answer lets the load finish within the release call.
    QVERIFY(loadDone);
    // The load sent before the write does not bring the old rules back.
    QVERIFY(store.settings().autoConfirm);
    QCOMPARE(store.settings().holdMinutes, 9);
    // The load finishes, yet the store still does not count as loaded.
    QVERIFY(!store.loaded());
}

void TestBookingStore::settingsWrites_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("body");
    // Offsets are sent as given: open 10, close -15.
    QTest::newRow("offsets") << u"offsets"_s << uR"({"booking":{"close_offset_min":-15,"open_offset_min":10}})"_s;
    // The test's BookingSettings sets enabled, openOffsetMin, reminderHours, reminderMessage and
    // autoCompleteHours. None of them appears in this body: the rules writer sends only its own
    // keys.
    QTest::newRow("rules leave six keys out")
        << u"rules"_s
        << uR"({"booking":{"allow_customer_reschedule":false,"ask_phone":true,"auto_confirm":true,"blocked_mode":"deny","cancel_deadline_hours":2,"hold_minutes":5,"max_days_ahead":30,"min_notice_minutes":60,"no_show_limit":0,"pending_expire_hours":24}})"_s;
    // Only enabled and url are set on the ReviewSettings. The message, delay hours and first-visit
    // flag come from a default-built ReviewSettings.
    QTest::newRow("reminders with the review")
        << u"reminders"_s
        << uR"({"booking":{"auto_complete_hours":3,"reminder_hours":[48],"reminder_message":"明天見"},"review":{"delay_hours":2,"enabled":true,"message":"感謝您今天的光臨！如果滿意我們的服務，歡迎留下評價 🙏","only_first_visit":false,"url":"https://r"}})"_s;
    // A field with only key and label set is sent with every other member at its default,
    // save_to_customer as null.
    QTest::newRow("form") << u"form"_s
                          << uR"({"booking_form":{"fields":[{"ask_in_line":true,"help":"","key":"pet","label":"寵物","options":[],"placeholder":"","required":false,"save_to_customer":null,"type":"text"}]}})"_s;
    QTest::newRow("web booking") << u"web"_s << uR"({"booking":{"web_enabled":true,"web_notice":"請準時"}})"_s;
    QTest::newRow("switch") << u"switch"_s << uR"({"booking":{"enabled":false}})"_s;
}

void TestBookingStore::settingsWrites()
{
    QFETCH(QString, op);
    Canned server;
    QVERIFY(server.listen());
    // The Worker answers without the merged document: the local value applies.
    server.setHandler([](const Canned::Request &r) {
        if (r.method == "PUT")
            return ok(R"({"ok":true,"settings":{}})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    QSignalSpy changed(store.get(), &BookingData::changed);
    // settingsChanged on the catalogue is counted apart from the store's general changed signal.
    QSignalSpy pulse(&store->catalogue(), &BookingCatalogue::settingsChanged);
    // One BookingSettings serves both the rules and the reminders rows. Each writer must pick only
    // its own keys out of it.
    BookingSettings s;
    s.enabled = false;
    s.openOffsetMin = 99;
    s.autoConfirm = true;
    s.blockedMode = u"deny"_s;
    s.allowCustomerReschedule = false;
    s.reminderHours = {48};
    s.reminderMessage = u"明天見"_s;
    s.autoCompleteHours = 3;
    ReviewSettings review;
    review.enabled = true;
    review.url = u"https://r"_s;
    BookingFormField pet;
    pet.key = u"pet"_s;
    pet.label = u"寵物"_s;
    // Dispatches on the row's op. Each op maps to one writer method.
    const auto result = wait<ApiNothing>([&](auto done) {
        if (op == "offsets"_L1)
            store->saveBookingOffsets(10, -15, this, done);
        else if (op == "rules"_L1)
            store->saveBookingSettings(s, this, done);
        else if (op == "reminders"_L1)
            store->saveReminders(s, review, this, done);
        else if (op == "form"_L1)
            store->saveFormFields({pet}, this, done);
        else if (op == "web"_L1)
            store->saveWebBooking(true, u"請準時"_s, this, done);
        else
            store->saveSettingsPatch({{u"booking"_s, QJsonObject{{u"enabled"_s, false}}}},
                                     [&] {
                                         BookingSettings off = store->settings();
                                         off.enabled = false;
                                         // The store's own state is what the switch's caller owns.
                                         Q_UNUSED(off);
                                     },
                                     this, done);
    });
    QVERIFY(result && result->ok());
    // Exactly one request is made: no reload follows a successful write.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(lineOf(server.requests().first()), u"PUT /v1/settings"_s);
    QTEST(bodyOf(server.requests().first()), "body");
    // A single write gives one changed and one settingsChanged.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(pulse.size(), 1);
    // What applied locally: only the writer's own keys.
    const BookingSettings &now = store->settings();
    if (op == "offsets"_L1) {
        QCOMPARE(now.openOffsetMin, 10);
        QCOMPARE(now.closeOffsetMin, -15);
    } else if (op == "rules"_L1) {
        // autoConfirm applied. enabled, the open offset and the reminder hours keep the values the
        // never-loaded store already had.
        QVERIFY(now.autoConfirm);
        QVERIFY(now.enabled);
        QCOMPARE(now.openOffsetMin, 0);
        QCOMPARE(now.reminderHours, QList<qint64>{24});
    } else if (op == "reminders"_L1) {
        QCOMPARE(now.reminderHours, QList<qint64>{48});
        // The reminders writer left autoConfirm at its previous false.
        QVERIFY(!now.autoConfirm);
        QCOMPARE(store->catalogue().review().url, u"https://r"_s);
    } else if (op == "form"_L1) {
        QCOMPARE(store->catalogue().formFields().size(), 1);
    } else if (op == "web"_L1) {
        QVERIFY(store->catalogue().webEnabled());
        QCOMPARE(store->catalogue().webNotice(), u"請準時"_s);
    }
}

void TestBookingStore::settingsWritesOnTheStandin()
{
    BookingData store(m_owner.controller.get());
    // Loads the seeded settings first, so the patch and the rules write start from real values.
    QVERIFY(loadMeta(store));
    // The switch alone keeps the rules.
    QVERIFY(wait<ApiNothing>([&](auto done) {
                // The patch is given an empty local-apply callback.
                store.saveSettingsPatch({{u"booking"_s, QJsonObject{{u"enabled"_s, false}}}}, {}, this, done);
            })->ok());
    QVERIFY(!store.settings().enabled);
    // The seeded reminder hours survive the switch patch.
    QCOMPARE(store.settings().reminderHours, (QList<qint64>{24, 2}));
    QVERIFY(store.catalogue().webEnabled());
    // The rules leave the switch and the offsets alone.
    BookingSettings rules = store.settings();
    rules.enabled = true;
    rules.openOffsetMin = 45;
    rules.maxDaysAhead = 60;
    QVERIFY(wait<ApiNothing>([&](auto done) { store.saveBookingSettings(rules, this, done); })->ok());
    // A second store loads from the server, so the checks read what was stored rather than the
    // first store's local state.
    BookingData fresh(m_owner.controller.get());
    QVERIFY(loadMeta(fresh));
    QVERIFY(!fresh.settings().enabled);
    QCOMPARE(fresh.settings().openOffsetMin, 30); // the demo's buffer
    QCOMPARE(fresh.settings().maxDaysAhead, 60);
    QCOMPARE(fresh.catalogue().formFields().size(), 4);
    QCOMPARE(fresh.catalogue().shopName(), u"晨光美學沙龍"_s);
}

// ---- saves

void TestBookingStore::saveRecovery_data()
{
    // bare is the value given to the booking_save_bare switch: empty sets no switch, "id" and
    // "none" are passed as they stand. existing picks updating service 3 over creating a new one.
    QTest::addColumn<QByteArray>("bare");
    QTest::addColumn<bool>("existing");
    QTest::newRow("new, record answered") << QByteArray() << false;
    QTest::newRow("new, only the id") << "id"_ba << false;
    QTest::newRow("new, nothing: found by name") << "none"_ba << false;
    QTest::newRow("existing, nothing: reloaded") << "none"_ba << true;
}

void TestBookingStore::saveRecovery()
{
    QFETCH(QByteArray, bare);
    QFETCH(bool, existing);
    // The switch is set only for rows that name a mode.
    if (!bare.isEmpty())
        setSwitches(R"({"booking_save_bare":")" + bare + R"("})");
    BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    QSignalSpy pulse(&store.catalogue(), &BookingCatalogue::servicesChanged);
    // Either a copy of seeded service 3, or a blank service that gets a new name.
    Service s = existing ? *store.serviceById(3) : Service{};
    if (!existing)
        s.name = u"男士剪髮"_s;
    s.price = 650;
    const auto saved = wait<Service>([&](auto done) { store.saveService(s, this, done); });
    QVERIFY(saved);
    QVERIFY2(saved->ok(), qPrintable(saved->errorText()));
    QCOMPARE(saved->value().name, s.name);
    QCOMPARE(saved->value().price, 650);
    // A new service comes back as id 6 and an existing one keeps id 3, even when the server
    // answered nothing.
    QCOMPARE(saved->value().id, existing ? std::optional<qint64>(3) : std::optional<qint64>(6));
    // A new one goes after the largest sort.
    QCOMPARE(saved->value().sort, existing ? 20 : 50);
    // One servicesChanged per save, whichever way the result was recovered.
    QCOMPARE(pulse.size(), 1);
    QCOMPARE(store.serviceById(saved->value().id)->price, 650);

    // A second of the same name: the higher id is the one saved.
    if (!existing && bare == "none") {
        const auto again = wait<Service>([&](auto done) { store.saveService(s, this, done); });
        QVERIFY(again && again->ok());
        QCOMPARE(again->value().id, std::optional<qint64>(7));
    }
}

void TestBookingStore::saveWithoutAnyId()
{
    Canned server;
    QVERIFY(server.listen());
    // POST answers ok with neither a record nor an id, so the store has nothing to return.
    server.setHandler([](const Canned::Request &r) {
        if (r.method == "POST")
            return ok(R"({"ok":true})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    QSignalSpy pulse(&store->catalogue(), &BookingCatalogue::resourcesChanged);
    Resource r;
    r.name = u"新包廂"_s;
    const auto saved = wait<Resource>([&](auto done) { store->saveResource(r, this, done); });
    // The save is reported as failed with a text asking for a refresh, although the server said
    // ok.
    QVERIFY(saved && !saved->ok());
    QCOMPARE(saved->errorText(), u"雲端客服沒有回傳資源編號，請重新整理後再試"_s);
    // The reload and the pulse happened anyway.
    QCOMPARE(pulse.size(), 1);
    // Exactly one resources GET: the reload made after the save.
    QCOMPARE(countOf(server, "GET", "/v1/resources"), 1);
    // The first of an empty shop takes sort 0.
    QVERIFY(bodyOf(server.requests().first()).contains(u"\"sort\":0"_s));
}

void TestBookingStore::reorder()
{
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([](const Canned::Request &r) {
        if (r.method == "PUT")
            return ok(R"({"ok":true})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    QVERIFY(loadMeta(*store));
    // Drops the loadMeta traffic, so the counts below see only the reorder's requests.
    server.clearRequests();

    // The same order with sorts 0, 10, 20: nothing is sent, still reloaded.
    QVERIFY(wait<ApiNothing>([&](auto done) { store->reorderServices(store->services(), this, done); })->ok());
    QCOMPARE(countOf(server, "PUT", "/v1/services"), 0);
    // The catalogue is reloaded even when nothing was sent.
    QCOMPARE(countOf(server, "GET", "/v1/services"), 1);

    // Moving the last to the front puts the three whose place changed.
    server.clearRequests();
    QList<Service> order = store->services();
    // Moves 諮詢, sort 20, to the front. By position the new sorts are 諮詢 0, 剪髮 10 and 染髮 20,
    // against the old 20, 0 and 10. All three changed, so three PUTs are expected.
    order.move(2, 0);
    QSignalSpy changed(store.get(), &BookingData::changed);
    QSignalSpy pulse(&store->catalogue(), &BookingCatalogue::bookingsChanged);
    bool done = false;
    // The callback only flags completion; the optimistic state is checked before it fires.
    store->reorderServices(order, this, [&](const ApiResult<ApiNothing> &) { done = true; });
    // Shown at once, before any answer.
    QCOMPARE(names(store->services()), (QStringList{u"諮詢"_s, u"剪髮"_s, u"染髮"_s}));
    QCOMPARE(changed.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QStringList puts;
    for (const auto &r : server.requests())
        if (r.method == "PUT")
            puts << lineOf(r) + u' ' + QString::number(QJsonDocument::fromJson(r.body).object().value("sort"_L1).toInt());
    // Sorted because the PUTs can arrive in any order.
    puts.sort();
    QCOMPARE(puts, (QStringList{u"PUT /v1/services/1 10"_s, u"PUT /v1/services/2 20"_s, u"PUT /v1/services/3 0"_s}));
    // Reordering services does not touch the bookings kind.
    QCOMPARE(pulse.size(), 0);

    // Staff behind a room in the order asked still lists staff first.
    QList<Resource> resources = store->resources();
    QCOMPARE(names(resources), (QStringList{u"小安"_s, u"包廂"_s}));
    // Asks for the room ahead of the staff member.
    resources.move(1, 0);
    bool rDone = false;
    store->reorderResources(resources, this, [&](const ApiResult<ApiNothing> &) { rDone = true; });
    // Staff stays first, and 小安 keeps sort 10.
    QCOMPARE(names(store->resources()), (QStringList{u"小安"_s, u"包廂"_s}));
    QCOMPARE(store->resources().first().sort, 10);
    QTRY_VERIFY_WITH_TIMEOUT(rDone, kWaitMs);

    // A failed put still reloads before the failure comes back.
    server.clearRequests();
    // From here on, every PUT answers 409 "conflict".
    server.setHandler([](const Canned::Request &r) {
        if (r.method == "PUT")
            return Canned::Response::json(409, R"({"ok":false,"error":"conflict","message":"x"})");
        return catalogue(r);
    });
    order = store->services();
    // Moves the first service to the end, so at least one PUT is sent and fails.
    order.move(0, 2);
    const auto failed = wait<ApiNothing>([&](auto d) { store->reorderServices(order, this, d); });
    QVERIFY(failed && !failed->ok());
    // The conflict text tells the user that the data was refreshed.
    QCOMPARE(booking::bookingErrorText(failed->error()), u"資料已被其他人更新，已重新整理，請再試一次。"_s);
    // One services GET: the reload made before the failure was returned.
    QCOMPARE(countOf(server, "GET", "/v1/services"), 1);
}

void TestBookingStore::createAddonsFailingHalfway()
{
    Canned server;
    QVERIFY(server.listen());
    int posts = 0;
    server.setHandler([&](const Canned::Request &r) {
        // The first and third add-on POSTs would succeed with a fixed record, while the second
        // fails with a 500 and a message.
        if (r.method == "POST" && r.target == "/v1/addons") {
            if (++posts == 2)
                return Canned::Response::json(500, R"({"ok":false,"error":"server","message":"寫入失敗"})");
            return ok(R"({"ok":true,"addon":{"id":11,"name":"護髮","sort":10}})");
        }
        // Add-on GETs return one existing add-on with sort 0.
        if (r.target.startsWith("/v1/addons"))
            return ok(R"({"ok":true,"items":[{"id":4,"name":"舊的","sort":0}]})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    // Loads the existing add-on first, so the new sorts follow its sort 0.
    QVERIFY(wait<QList<Addon>>([&](auto done) { store->loadAddons(this, done); })->ok());
    server.clearRequests();
    QSignalSpy pulse(&store->catalogue(), &BookingCatalogue::addonsChanged);
    QList<int> progress;
    QList<Addon> wanted(3);
    wanted[0].name = u"護髮"_s;
    wanted[1].name = u"按摩"_s;
    wanted[2].name = u"吹整"_s;
    wanted[1].description = u"肩頸"_s;
    const auto result = wait<QList<Addon>>([&](auto done) {
        // The progress callback is handed the running count of add-ons created so far.
        store->createAddons(wanted, [&](int n) { progress << n; }, this, done);
    });
    QVERIFY(result && !result->ok());
    QCOMPARE(result->errorText(), u"寫入失敗"_s);
    // Only the first creation reported progress, as count 1.
    QCOMPARE(progress, QList<int>{1});
    // The third was never sent; the two sent took sorts 10 and 20.
    QStringList posted;
    for (const auto &r : server.requests())
        if (r.method == "POST")
            posted << bodyOf(r);
    // Posts are sent one at a time. The second failed, so the third was never attempted.
    QCOMPARE(posted.size(), 2);
    // The unset members go out as defaults: active true, empty description, zero price and
    // duration, and no resources.
    QCOMPARE(posted[0], uR"({"active":true,"description":"","duration_min":0,"name":"護髮","price":0,"resource_ids":[],"sort":10})"_s);
    QCOMPARE(posted[1], uR"({"active":true,"description":"肩頸","duration_min":0,"name":"按摩","price":0,"resource_ids":[],"sort":20})"_s);
    // Reloaded and pulsed before the failure came back.
    QCOMPARE(countOf(server, "GET", "/v1/addons"), 1);
    QCOMPARE(countOf(server, "GET", "/v1/services"), 1);
    // One addonsChanged, even though the batch failed.
    QCOMPARE(pulse.size(), 1);
}

void TestBookingStore::loadAllSchedulesOnceAtATime()
{
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([](const Canned::Request &r) {
        // Every schedule request gets the same single weekly row for day 2, 10:00–18:00.
        if (r.target.startsWith("/v1/schedules"))
            return ok(R"({"ok":true,"items":[{"kind":"weekly","dow":2,"start":"10:00","end":"18:00"}]})");
        return catalogue(r);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    QVERIFY(loadMeta(*store));
    server.clearRequests();
    QSignalSpy schedulePulse(&store->catalogue(), &BookingCatalogue::schedulesChanged);
    bool first = false;
    bool second = false;
    // Starts loading every owner's schedule; the store reports loading at once.
    store->loadAllSchedules(false, [&] { first = true; });
    QVERIFY(store->loadingSchedules());
    // A second call while the first is in flight sends nothing of its own.
    store->loadAllSchedules(false, [&] { second = true; });
    QVERIFY(second);  // at once, without asking
    QTRY_VERIFY_WITH_TIMEOUT(first, kWaitMs);
    QVERIFY(!store->loadingSchedules());
    // Two resources, then the one service that books no resource.
    QStringList asked;
    for (const auto &r : server.requests())
        if (r.target.startsWith("/v1/schedules"))
            asked << lineOf(r);
    // Sorted because the per-owner requests can arrive in any order.
    asked.sort();
    QCOMPARE(asked, (QStringList{u"GET /v1/schedules owner_type=resource&owner_id=7"_s,
                                 u"GET /v1/schedules owner_type=resource&owner_id=8"_s,
                                 u"GET /v1/schedules owner_type=service&owner_id=3"_s}));
    // One schedulesChanged per owner loaded.
    QCOMPARE(schedulePulse.size(), 3);
    // 2025-03-04 is a Tuesday, Qt's day 2, so resource 7's weekly row applies.
    const auto day = store->catalogue().scheduleOn(ScheduleOwner::resource, 7, *parseYmd(u"2025-03-04"_s));
    QVERIFY(day);
    QCOMPARE(day->first, DayScheduleKind::weekly);
    // Owner 9 is not in the catalogue and has no schedule.
    QVERIFY(!store->catalogue().scheduleOn(ScheduleOwner::resource, 9, *parseYmd(u"2025-03-04"_s)));

    // Cached owners are skipped unless forced.
    server.clearRequests();
    bool again = false;
    // Every owner is already cached, so no request is sent but the callback still runs.
    store->loadAllSchedules(false, [&] { again = true; });
    QTRY_VERIFY_WITH_TIMEOUT(again, kWaitMs);
    QCOMPARE(countOf(server, "GET", "/v1/schedules"), 0);
    bool forced = false;
    // A forced load asks for all three owners again.
    store->loadAllSchedules(true, [&] { forced = true; });
    QTRY_VERIFY_WITH_TIMEOUT(forced, kWaitMs);
    QCOMPARE(countOf(server, "GET", "/v1/schedules"), 3);
}

void TestBookingStore::fetchBookingFallback_data()
{
    QTest::addColumn<QByteArray>("direct");
    QTest::addColumn<int>("directStatus");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("expected");
    // listWith contains booking 7 with code B; listWithout does not.
    const QByteArray listWith = R"({"ok":true,"items":[{"id":6,"code":"A"},{"id":7,"code":"B"}]})";
    const QByteArray listWithout = R"({"ok":true,"items":[{"id":6,"code":"A"}]})";
    // Rows: the direct answer wins when it holds a booking. A 404, an HTML page or an ok without a
    // booking falls back to the day's list. If the list fails too, its message becomes the error.
    QTest::newRow("direct") << R"({"ok":true,"booking":{"id":7,"code":"D"}})"_ba << 200 << listWith << u"D"_s;
    QTest::newRow("direct 404, in the day's list") << R"({"ok":false,"error":"not_found"})"_ba << 404 << listWith << u"B"_s;
    QTest::newRow("direct HTML, in the list") << "<html></html>"_ba << 502 << listWith << u"B"_s;
    QTest::newRow("direct without booking") << R"({"ok":true})"_ba << 200 << listWith << u"B"_s;
    QTest::newRow("in neither") << R"({"ok":false})"_ba << 404 << listWithout << u"<none>"_s;
    QTest::newRow("the list fails too") << R"({"ok":false})"_ba << 404
                                        << R"({"ok":false,"error":"server","message":"清單壞了"})"_ba << u"error 清單壞了"_s;
}

void TestBookingStore::fetchBookingFallback()
{
    QFETCH(QByteArray, direct);
    QFETCH(int, directStatus);
    QFETCH(QByteArray, list);
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([&](const Canned::Request &r) {
        if (r.target == "/v1/bookings/7") {
            // Answers the direct lookup with the row's status and body. An HTML body also gets an
            // HTML content type.
            Canned::Response res = Canned::Response::json(directStatus, direct);
            if (direct.startsWith('<'))
                res.contentType = "text/html";
            return res;
        }
        // Every other target is the day's list, answered with a 500 when its body says ok is
        // false.
        return Canned::Response::json(list.contains("\"ok\":false") ? 500 : 200, list);
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    const auto got = wait<std::optional<Booking>>([&](auto done) {
        store->fetchBooking(7, *parseYmd(u"2025-03-08"_s), this, done);
    });
    QVERIFY(got);
    const QString out = !got->ok() ? u"error "_s + booking::bookingErrorText(got->error())
                        : got->value() ? got->value()->code
                                       : u"<none>"_s;
    QTEST(out, "expected");
    // When a fallback took place, the second request asks for the list from and to the same day as
    // the lookup.
    if (server.requests().size() == 2)
        QCOMPARE(lineOf(server.requests().last()), u"GET /v1/bookings from=2025-03-08&to=2025-03-08"_s);
}

void TestBookingStore::versionGates_data()
{
    QTest::addColumn<QString>("status");     // the status's version; "-" for none
    QTest::addColumn<QString>("workspace");  // the workspace record's; "-" for none
    QTest::addColumn<bool>("v9");
    QTest::addColumn<bool>("v10");
    // Row by row: "0.9" meets the v9 gate but not the v10 one. An older status version overrides a
    // newer workspace record. With no status version, the record's version is read despite its "v"
    // prefix. With neither, both gates are closed.
    QTest::newRow("current") << u"0.13.1"_s << u"0.13.1"_s << true << true;
    QTest::newRow("two parts") << u"0.9"_s << u"0.13.1"_s << true << false;
    QTest::newRow("status older wins") << u"0.8.9"_s << u"0.13.1"_s << false << false;
    QTest::newRow("record when the status has none") << u"-"_s << u"v0.10.2"_s << true << true;
    QTest::newRow("neither") << u"-"_s << u"-"_s << false << false;
}

void TestBookingStore::versionGates()
{
    QFETCH(QString, status);
    QFETCH(QString, workspace);
    QFETCH(bool, v9);
    QFETCH(bool, v10);
    // Sets the status and workspace versions for this row before a new member signs in.
    setVersions(status, workspace);
    // Puts workspace 1's Worker version back to 0.13.1, so later cases see the current version.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s);
    });
    testsupport::Member m;
    // A fresh sign-in, so the controller starts from the row's versions rather than from m_owner's
    // state.
    QVERIFY(signInOwner(m));
    BookingData store(m.controller.get());
    QCOMPARE(store.hasCombinationPricing(), v9);
    QCOMPARE(store.hasStaffRoster(), v10);
    QVERIFY(loadMeta(store));
    std::optional<QList<StaffMember>> staff;
    // The callback fires whether or not the roster gate is open. Only staffLoaded() shows whether
    // it was used.
    store.loadStaff(this, [&](const QList<StaffMember> &s) { staff = s; });
    QTRY_VERIFY_WITH_TIMEOUT(staff.has_value(), kWaitMs);
    QCOMPARE(store.catalogue().staffLoaded(), v10);
    if (v9)
        QTRY_VERIFY_WITH_TIMEOUT(store.catalogue().addonsLoaded(), kWaitMs);
    else {
        // With the gate closed, this gives an unwanted add-on load time to show up before checking
        // it never happened.
        QTest::qWait(300);
        QVERIFY(!store.catalogue().addonsLoaded());
    }
}

void TestBookingStore::visibleReload()
{
    BookingData store(m_owner.controller.get());
    QWidget page;
    page.resize(400, 300);
    auto *section = new QWidget(&page);
    int reloads = 0;
    // Watches the bookings kind for the section and counts each reload it runs.
    auto *reload = new booking::BookingVisibleReload(section, &store, {CatalogueKind::bookings}, [&] { ++reloads; });
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A pulse while the section is visible reloads at once.
    store.catalogue().touch(CatalogueKind::bookings);
    QCOMPARE(reloads, 1);

    // Hidden: pulses wait, and one reload follows once it shows again.
    section->hide();
    store.catalogue().touch(CatalogueKind::bookings);
    // Two pulses while hidden are merged into a single pending reload.
    store.catalogue().touch(CatalogueKind::bookings);
    QCOMPARE(reloads, 1);
    QVERIFY(reload->pendingReload());
    section->show();
    QCOMPARE(reloads, 1);  // after the current frame
    QTRY_COMPARE(reloads, 2);
    // Waits a little longer to show that no second reload follows.
    QTest::qWait(50);
    QCOMPARE(reloads, 2);
    QVERIFY(!reload->pendingReload());

    // A section gone before the deferred reload is left alone.
    section->hide();
    store.catalogue().touch(CatalogueKind::bookings);
    section->show();
    // The section is deleted before the deferred reload can run.
    delete section;
    QTest::qWait(50);
    // The reload count stays at 2 after the deleted section's deferred reload was due.
    QCOMPARE(reloads, 2);
}

void TestBookingStore::requestShapes_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("body");
    QTest::newRow("bookings, no status") << u"bookings"_s << u"GET /v1/bookings from=2025-03-01&to=2025-03-07"_s << QString();
    // Add-on ids are joined into one comma-separated value. No resource_id is sent when none is
    // set.
    QTest::newRow("availability, no resource")
        << u"availability"_s << u"GET /v1/availability service_id=3&date=2025-03-01&quantity=2&variant_id=4&addon_ids=3,5"_s
        << QString();
    QTest::newRow("availability days with a resource")
        << u"days"_s << u"GET /v1/availability/days service_id=3&from=2025-03-01&to=2025-03-31&resource_id=8&quantity=1"_s
        << QString();
    // The query puts resource_id after the variant and add-on parameters and before quantity.
    QTest::newRow("quote: resource after the combination")
        << u"quote"_s << u"GET /v1/bookings/quote service_id=3&variant_id=4&addon_ids=3,5&resource_id=8&quantity=2"_s
        << QString();
    // The least create still sends an empty phone and quantity 1.
    QTest::newRow("create, the least")
        << u"create"_s << u"POST /v1/bookings"_s
        << uR"({"customer_name":"王小明","date":"2025-03-01","phone":"","quantity":1,"request_key":"rk_1","service_id":3,"time":"10:30"})"_s;
    QTest::newRow("create, everything")
        << u"createAll"_s << u"POST /v1/bookings"_s
        << uR"({"addon_ids":[3,5],"customer_id":12,"customer_name":"王小明","date":"2025-03-01","fields":{"pet":"貓"},"note":"靠窗","phone":"0912","quantity":2,"request_key":"rk_2","resource_id":8,"service_id":3,"time":"10:30","variant_id":4})"_s;
    // An empty reason is left out, but a cleared amount is sent as an explicit null.
    QTest::newRow("status, empty reason") << u"status"_s << u"PATCH /v1/bookings/41"_s << uR"({"status":"rejected"})"_s;
    QTest::newRow("status with reason and amount")
        << u"statusAll"_s << u"PATCH /v1/bookings/41"_s << uR"({"amount":900,"reason":"客滿","status":"completed"})"_s;
    QTest::newRow("amount cleared") << u"amount"_s << u"PATCH /v1/bookings/41"_s << uR"({"amount":null})"_s;
    QTest::newRow("note") << u"note"_s << u"PATCH /v1/bookings/41"_s << uR"({"note":"改約"})"_s;
    QTest::newRow("answers") << u"fields"_s << u"PATCH /v1/bookings/41"_s << uR"({"fields":{"hair_length":"長髮"}})"_s;
    QTest::newRow("reschedule") << u"reschedule"_s << u"POST /v1/bookings/41/reschedule"_s
                                << uR"({"date":"2025-03-02","resource_id":8,"time":"14:00"})"_s;
    // The one-day closure passes a start time without an end. The body then has neither start nor
    // end, and resource_id is sent as null.
    QTest::newRow("closure, one day, start only")
        << u"closure"_s << u"POST /v1/closures"_s << uR"({"date":"2025-03-01","note":"","resource_id":null})"_s;
    QTest::newRow("closures, a range with hours")
        << u"closures"_s << u"POST /v1/closures"_s
        << uR"({"date_from":"2025-03-01","date_to":"2025-03-03","end":"12:00","note":"盤點","resource_id":8,"start":"10:00"})"_s;
    // The search text is trimmed. A search that is only spaces sends no q at all.
    QTest::newRow("customers") << u"customers"_s << u"GET /v1/customers q=林&limit=20&sort=recent"_s << QString();
    QTest::newRow("customers, empty search") << u"customersAll"_s << u"GET /v1/customers limit=20&sort=recent"_s << QString();
    QTest::newRow("open slots") << u"open"_s << u"GET /v1/open-slots date=2025-03-01&service_id=3"_s << QString();
    QTest::newRow("waitlist, all") << u"waitlist"_s << u"GET /v1/waitlist"_s << QString();
    QTest::newRow("waitlist cancel") << u"cancelWait"_s << u"DELETE /v1/waitlist/5"_s << QString();
    // Notifying the waitlist posts an empty JSON object.
    QTest::newRow("waitlist notify") << u"notifyWait"_s << u"POST /v1/waitlist/5/notify"_s << u"{}"_s;
    QTest::newRow("schedule") << u"schedule"_s << u"PUT /v1/schedules"_s
                              << uR"({"items":[{"dow":2,"end":"18:00","kind":"weekly","start":"10:00"}],"owner_id":0,"owner_type":"shop"})"_s;
    QTest::newRow("closures list") << u"closureList"_s << u"GET /v1/closures from=2025-03-01&to=2025-03-31"_s << QString();
    QTest::newRow("csv") << u"csv"_s << u"GET /v1/bookings/export.csv from=2025-03-01&to=2025-03-31"_s << QString();
    QTest::newRow("add-on update") << u"addon"_s << u"PUT /v1/addons/4"_s
                                   << uR"({"active":false,"description":"","duration_min":15,"name":"按摩","price":300,"resource_ids":[],"sort":30})"_s;
}

void TestBookingStore::requestShapes()
{
    QFETCH(QString, op);
    Canned server;
    QVERIFY(server.listen());
    // The CSV export route answers text/csv; every other route answers a bare ok.
    server.setHandler([](const Canned::Request &r) {
        if (r.target.startsWith("/v1/bookings/export.csv")) {
            Canned::Response res = ok("代號,顧客\n");
            res.contentType = "text/csv";
            return res;
        }
        return ok(R"({"ok":true})");
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    const QDateTime d = *parseYmd(u"2025-03-01"_s);
    Booking b;
    b.id = 41;
    WaitlistEntry w;
    w.id = 5;
    // Positional query: service 3, variant 4, add-ons 3 and 5, no resource, quantity 2, as the
    // availability row expects.
    BookingData::SlotQuery q{3, 4, {3, 5}, std::nullopt, 2};
    bool done = false;
    // A generic lambda, so one completion handler fits every result type used below.
    const auto finish = [&](const auto &) { done = true; };
    BookingData::NewBooking nb;
    nb.serviceId = 3;
    nb.date = d;
    nb.time = u"10:30"_s;
    nb.customerName = u"王小明"_s;
    nb.requestKey = u"rk_1"_s;
    if (op == "bookings"_L1) {
        store->fetchBookings(d, addDays(d, 6), QString(), this, finish);
    } else if (op == "availability"_L1) {
        store->availability(q, d, this, finish);
    } else if (op == "days"_L1) {
        // Service 3, no variant or add-ons, resource 8, quantity 1.
        store->availabilityDays({3, std::nullopt, {}, 8, 1}, d, *parseYmd(u"2025-03-31"_s), this, finish);
    } else if (op == "quote"_L1) {
        q.resourceId = 8;
        store->quote(q, this, finish);
    } else if (op == "create"_L1) {
        store->createBooking(nb, this, finish);
    } else if (op == "createAll"_L1) {
        nb.variantId = 4;
        nb.addonIds = {3, 5};
        nb.resourceId = 8;
        nb.quantity = 2;
        nb.phone = u"0912"_s;
        nb.note = u"靠窗"_s;
        nb.requestKey = u"rk_2"_s;
        nb.fields.setText(u"pet"_s, u"貓"_s);
        nb.customerId = 12;
        store->createBooking(nb, this, finish);
    } else if (op == "status"_L1) {
        store->setStatus(b, u"rejected"_s, u""_s, std::nullopt, this, finish);
    } else if (op == "statusAll"_L1) {
        store->setStatus(b, u"completed"_s, u"客滿"_s, 900, this, finish);
    } else if (op == "amount"_L1) {
        store->setAmount(b, std::nullopt, this, finish);
    } else if (op == "note"_L1) {
        store->setNote(b, u"改約"_s, this, finish);
    } else if (op == "fields"_L1) {
        store->updateBookingFields(b, BookingFieldValues::fromJson(QJsonObject{{u"hair_length"_s, u"長髮"_s}}), this,
                                   finish);
    } else if (op == "reschedule"_L1) {
        store->reschedule(b, addDays(d, 1), 8, u"14:00"_s, this, finish);
    } else if (op == "closure"_L1) {
        // From and to the same day, a start but no end, no resource and an empty note.
        store->addClosures({d, d, u"10:00"_s, std::nullopt, std::nullopt, QString()}, this, finish);
    } else if (op == "closures"_L1) {
        // Three days, 10:00–12:00 on resource 8, with a note.
        store->addClosures({d, addDays(d, 2), u"10:00"_s, u"12:00"_s, 8, u"盤點"_s}, this, finish);
    } else if (op == "customers"_L1) {
        store->searchCustomers(u"  林 "_s, this, finish);
    } else if (op == "customersAll"_L1) {
        store->searchCustomers(u"   "_s, this, finish);
    } else if (op == "open"_L1) {
        store->fetchOpenSlots(d, 3, this, finish);
    } else if (op == "waitlist"_L1) {
        store->fetchWaitlist(QString(), this, finish);
    } else if (op == "cancelWait"_L1) {
        store->cancelWaitlist(w, this, finish);
    } else if (op == "notifyWait"_L1) {
        store->notifyWaitlist(w, this, finish);
    } else if (op == "schedule"_L1) {
        ScheduleItem row;
        row.kind = u"weekly"_s;
        row.dow = 2;
        row.start = u"10:00"_s;
        row.end = u"18:00"_s;
        store->saveSchedule(ScheduleOwner::shop, 0, {row}, this, finish);
    } else if (op == "closureList"_L1) {
        store->fetchClosures(d, *parseYmd(u"2025-03-31"_s), this, finish);
    } else if (op == "csv"_L1) {
        store->exportCsv(d, *parseYmd(u"2025-03-31"_s), this, finish);
    } else if (op == "addon"_L1) {
        Addon a;
        a.id = 4;
        a.name = u"按摩"_s;
        a.duration = 15;
        a.price = 300;
        a.active = false;
        a.sort = 30;
        store->saveAddon(a, this, finish);
    }
    // Waits for completion. Only the first recorded request is compared, so a reload that follows
    // it would not change the result.
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QVERIFY(!server.requests().isEmpty());
    QTEST(lineOf(server.requests().first()), "line");
    QTEST(bodyOf(server.requests().first()), "body");
}

void TestBookingStore::repliesRead()
{
    Canned server;
    QVERIFY(server.listen());
    server.setHandler([](const Canned::Request &r) {
        if (r.target.startsWith("/v1/waitlist/5/notify"))
            return ok(R"({"ok":true,"sent":true,"slots":["10:00",{"time":"11:30"},{"x":1},7,""]})");
        if (r.target.startsWith("/v1/availability/days"))
            return ok(R"({"ok":true,"days":[{"date":"2025-3-1","count":2},{"date":"2025-03-01","count":5},{"date":"x","count":1}]})");
        if (r.target.startsWith("/v1/availability"))
            return ok(R"({"ok":true,"slots":[{"time":"13:00"},{"time":"9:30","remaining":3},{"time":"bad"}]})");
        if (r.target.startsWith("/v1/closures"))
            return ok(R"({"ok":true,"affected_bookings":2.7,"closure":{"id":4,"date":"2025-03-01"}})");
        if (r.target.startsWith("/v1/bookings/quote"))
            return ok(R"({"ok":true,"duration_min":"90","unit_price":1200,"amount":2400,"items":[{"kind":"variant","name":"長"}]})");
        if (r.target.startsWith("/v1/bookings"))
            return ok(R"({"ok":true,"items":[{"id":2,"start_at":200},{"id":1,"start_at":100},"x"]})");
        return ok(R"({"ok":true})");
    });
    std::unique_ptr<WorkerApi> api;
    auto store = cannedStore(server, api);
    const QDateTime d = *parseYmd(u"2025-03-01"_s);
    // kindChanged counts every catalogue pulse, whatever its kind.
    QSignalSpy pulse(&store->catalogue(), &BookingCatalogue::kindChanged);

    WaitlistEntry w;
    w.id = 5;
    const auto notified = wait<std::pair<bool, QStringList>>([&](auto done) { store->notifyWaitlist(w, this, done); });
    QVERIFY(notified && notified->ok());
    QVERIFY(notified->value().first);
    // The string, the object's time and the number, as "7", are kept. The object without a time
    // and the empty string are dropped.
    QCOMPARE(notified->value().second, (QStringList{u"10:00"_s, u"11:30"_s, u"7"_s}));
    // The notify is a change, so it pulses once.
    QCOMPARE(pulse.size(), 1);

    const auto slots = wait<QList<AvailabilitySlot>>([&](auto done) {
        store->availability({3, std::nullopt, {}, std::nullopt, 1}, d, this, done);
    });
    QStringList times;
    for (const auto &s : slots->value())
        times << s.time;
    // Not text order, where "13:00" would come before "9:30". The unparseable time is placed first
    // and the rest in clock order.
    QCOMPARE(times, (QStringList{u"bad"_s, u"9:30"_s, u"13:00"_s}));

    const auto days = wait<QMap<QString, qint64>>([&](auto done) {
        store->availabilityDays({3, std::nullopt, {}, std::nullopt, 1}, d, d, this, done);
    });
    // The well-formed key holds 5, and the unparseable date is stored under 1970-01-01.
    QCOMPARE(days->value().value(u"2025-03-01"_s), 5);
    QCOMPARE(days->value().value(u"1970-01-01"_s), 1);

    const auto closure = wait<ClosureAddResult>([&](auto done) {
        store->addClosures({d, d, std::nullopt, std::nullopt, std::nullopt, QString()}, this, done);
    });
    // A fractional count of 2.7 is read as 2.
    QCOMPARE(closure->value().affectedBookings, std::optional<qint64>(2));
    QCOMPARE(closure->value().items.size(), 1);
    // Adding closures pulses, bringing the count to 2.
    QCOMPARE(pulse.size(), 2);

    const auto quote = wait<BookingQuote>([&](auto done) {
        store->quote({3, std::nullopt, {}, std::nullopt, 2}, this, done);
    });
    // The duration arrives as the string "90" and is read as the number 90.
    QCOMPARE(quote->value().duration, 90);
    QCOMPARE(quote->value().amount, 2400);
    QCOMPARE(itemsSummary(quote->value().items), u"長"_s);

    const auto list = wait<QList<Booking>>([&](auto done) { store->fetchBookings(d, d, QString(), this, done); });
    // The non-object entry "x" is skipped. The two bookings are re-sorted by start time, so id 1
    // with start 100 comes first.
    QCOMPARE(list->value().size(), 2);
    QCOMPARE(list->value().first().id, 1);
    // Reads do not pulse; a change without a booking in the reply still does.
    QCOMPARE(pulse.size(), 2);
    Booking b;
    b.id = 3;
    const auto changedBooking = wait<std::optional<Booking>>([&](auto done) { store->setNote(b, u"x"_s, this, done); });
    QVERIFY(changedBooking->ok());
    // The note was saved, but the reply carried no booking, so the result is ok and empty.
    QVERIFY(!changedBooking->value());
    QCOMPARE(pulse.size(), 3);
}

void TestBookingStore::bigAnswers_data()
{
    // A long range's list or CSV runs past the usual 4 MiB JSON cap; both are
    // read off the UI thread up to 128 MiB, and refused beyond.
    QTest::addColumn<bool>("csv");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("failure");  // empty: it loads
    const QString tooBig = u"雲端客服已處理，但回應太大，無法讀取結果"_s;
    QTest::newRow("list of 5 MiB") << false << qint64(5) << QString();
    QTest::newRow("list past 128 MiB") << false << qint64(129) << tooBig;
    QTest::newRow("CSV of 5 MiB") << true << qint64(5) << QString();
    QTest::newRow("CSV past 128 MiB") << true << qint64(129) << tooBig;
}

void TestBookingStore::bigAnswers()
{
    QFETCH(bool, csv);
    QFETCH(qint64, bytes);
    QFETCH(QString, failure);
    using Plan = testsupport::HostileHttpServer::Plan;
    // Mebibytes to bytes: 5 << 20 is 5,242,880.
    const qint64 size = bytes << 20;
    // Filler records, each the size of a real one with its customer's note.
    const QByteArray item = R"({"id":%1,"code":"BK%1","start_at":1772416800,"end_at":1772420400,)"
                            R"("status":"confirmed","customer_name":"陳怡君","note":")" +
                            QByteArray(500, 'x') + R"("})";
    const QByteArray row = "\"BK1\",\"2026-03-02\",\"10:00\",\"陳怡君\",\"" + QByteArray(500, 'x') + "\"\r\n";
    int records = 0;
    QByteArray body;
    // A body is built only for rows that should load. Rows that should fail are served Plan::huge
    // instead.
    if (failure.isEmpty()) {
        body = csv ? QByteArray() : QByteArray(R"({"ok":true,"items":[)");
        // Appends records until the body reaches the target size. records ends as the exact number
        // written, which the checks below compare against.
        while (body.size() < size) {
            ++records;
            if (csv)
                body += row;
            else
                body += (records > 1 ? "," : "") + QByteArray(item).replace("%1", QByteArray::number(records));
        }
        if (!csv)
            body += "]}";
    }
    testsupport::HostileHttpServer server;
    QVERIFY(server.listen());
    // Every request gets the same planned answer.
    server.always(failure.isEmpty() ? Plan::answer(200, body) : Plan::huge(size, true));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    BookingData store(m_owner.controller.get(), api.get());
    const QDateTime d = *parseYmd(u"2026-03-02"_s);
    if (csv) {
        const auto text = wait<QString>([&](auto done) { store.exportCsv(d, d, this, done); });
        QVERIFY(text);
        if (!failure.isEmpty()) {
            // An oversized answer comes back as a network exception carrying the text, not as a
            // server error.
            QVERIFY(text->networkException());
            QCOMPARE(text->networkException()->message, failure);
            return;
        }
        QVERIFY2(text->ok(), qPrintable(text->errorText()));
        // Each row ends in CRLF, so the count of CRLF equals the number of rows written.
        QCOMPARE(text->value().count(u"\r\n"_s), records);
    } else {
        const auto list = wait<QList<Booking>>([&](auto done) { store.fetchBookings(d, d, QString(), this, done); });
        QVERIFY(list);
        if (!failure.isEmpty()) {
            QVERIFY(list->networkException());
            QCOMPARE(list->networkException()->message, failure);
            return;
        }
        QVERIFY2(list->ok(), qPrintable(list->errorText()));
        QCOMPARE(list->value().size(), records);
        // The last record read is the last one written, so nothing was cut off.
        QCOMPARE(list->value().last().code, u"BK%1"_s.arg(records));
    }
}

void TestBookingStore::errorTexts_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("slotTaken");
    QTest::addColumn<bool>("inUse");
    // Any 409 but "conflict" answers both questions.
    QTest::newRow("slot taken") << "slot_taken"_ba << u"這個時段剛剛被訂走了，請改選其他時段。"_s << true << true;
    QTest::newRow("conflict") << "conflict"_ba << u"資料已被其他人更新，已重新整理，請再試一次。"_s << false << false;
    QTest::newRow("bare 409") << "409"_ba << u"請求衝突"_s << true << true;
    QTest::newRow("in use") << "in_use"_ba << u"還有預約使用中，無法刪除"_s << true << true;
    QTest::newRow("401") << "401"_ba << u"雲端客服憑證失效，請稍後再試或重新登入。"_s << false << false;
    QTest::newRow("HTML at 500") << "html500"_ba << u"雲端客服暫時無法使用（500）"_s << false << false;
    QTest::newRow("held past the deadline") << "delay"_ba << u"連線雲端客服逾時，請稍後再試"_s << false << false;
}

void TestBookingStore::errorTexts()
{
    QFETCH(QByteArray, fault);
    // Puts the row's fault on the bookings route alone.
    setSwitches(R"({"booking_fault":{"mode":")" + fault + R"(","path":"/v1/bookings"}})");
    BookingData store(m_owner.controller.get());
    QSignalSpy pulse(&store.catalogue(), &BookingCatalogue::bookingsChanged);
    // The wait runs longer than the API's own timeout, so the delayed row fails on WorkerApi's
    // deadline rather than on the test's.
    const auto got = wait<QList<Booking>>(
        [&](auto done) { store.fetchBookings(taipeiToday(), taipeiToday(), QString(), this, done); },
        WorkerApi::kDefaultTimeoutMs + kWaitMs);
    QVERIFY(got && !got->ok());
    QTEST(booking::bookingErrorText(got->error()), "text");
    QTEST(booking::isSlotTaken(got->error()), "slotTaken");
    QTEST(booking::isInUse(got->error()), "inUse");
    // A failed fetch does not pulse bookings.
    QCOMPARE(pulse.size(), 0);
    // Other routes are not touched by a fault on the bookings.
    QVERIFY(loadMeta(store));
    QVERIFY(!store.error());
}

void TestBookingStore::deleteInUse()
{
    BookingData store(m_owner.controller.get());
    // Loads the catalogue so the resources and add-ons can be looked up by id.
    QVERIFY(loadMeta(store));
    QSignalSpy pulse(&store.catalogue(), &BookingCatalogue::resourcesChanged);
    // Designers have bookings ahead; the Worker refuses the add-on's delete.
    const auto resource = wait<ApiNothing>([&](auto done) { store.deleteResource(*store.resourceById(1), this, done); });
    QVERIFY(resource && !resource->ok());
    // Resource 1 has bookings ahead, so the delete is refused as in use.
    QVERIFY(booking::isInUse(resource->error()));
    QTRY_VERIFY_WITH_TIMEOUT(store.catalogue().addonsLoaded(), kWaitMs);
    // Refuses only DELETE on add-on 3, leaving other methods and routes alone.
    setSwitches(R"({"booking_fault":{"mode":"in_use","method":"DELETE","path":"/v1/addons/3"}})");
    const auto addon = wait<ApiNothing>([&](auto done) { store.deleteAddon(*store.catalogue().addonById(3), this, done); });
    QVERIFY(addon && !addon->ok());
    QVERIFY(booking::isInUse(addon->error()));
    // Neither refusal pulsed resources.
    QCOMPARE(pulse.size(), 0);
    // Clears every switch before the delete that should succeed.
    setSwitches("{}");
    // The VIP room has no bookings: it goes, with its cached schedule.
    QVERIFY(wait<QList<ScheduleItem>>([&](auto done) {
                // Fetches room 4's schedule first, so there is a cached entry to watch being
                // removed.
                store.fetchSchedule(ScheduleOwner::resource, 4, this, done);
            })->ok());
    QVERIFY(store.catalogue().cachedSchedule(ScheduleOwner::resource, 4));
    const auto room = wait<ApiNothing>([&](auto done) { store.deleteResource(*store.resourceById(4), this, done); });
    QVERIFY(room && room->ok());
    QVERIFY(!store.resourceById(4));
    // Deleting the room drops its cached schedule as well as the resource.
    QVERIFY(!store.catalogue().cachedSchedule(ScheduleOwner::resource, 4));
    // One resourcesChanged for the single successful delete.
    QCOMPARE(pulse.size(), 1);
}

void TestBookingStore::scope()
{
    BookingData store(m_owner.controller.get());
    QObject page;
    QObject section(&page);
    QObject row(&section);
    // With nothing attached, the lookup from the row finds no store.
    QVERIFY(!BookingDataScope::maybeOf(&row));
    // Attaching to the page makes the store reachable from its descendants through the parent
    // chain, row to section to page, and from the page itself.
    BookingDataScope::attach(&page, &store);
    QCOMPARE(BookingDataScope::maybeOf(&row), &store);
    QCOMPARE(BookingDataScope::maybeOf(&page), &store);
}

void TestBookingStore::bookMovesWithTheWeeks()
{
    // A book seeded two weeks ago (as far as the file says) moves two weeks
    // on at the next start, its dated closures with it.
    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    QVERIFY(standin.start().isEmpty());
    const auto first = [&] {
        // The earliest booking start in workspace 1, as an integer; an empty answer reads as 0.
        return standin.sqlText(u"SELECT MIN(start_at) FROM bookings WHERE workspace_id = 1"_s).value_or(QString()).toLongLong();
    };
    const auto closureDay = [&] {
        // The first closure's date from the stored closures JSON.
        return standin.sqlText(u"SELECT json_extract(json, '$[0].date') FROM kv WHERE workspace_id = 1 AND name = 'closures'"_s)
            .value_or(QString());
    };
    const qint64 before = first();
    const QString closure = closureDay();
    const qint64 week = standin.sqlText(u"SELECT value FROM meta WHERE name = 'booking_week'"_s).value_or(QString()).toLongLong();
    QVERIFY(before > 0 && week > 0);
    standin.stop();
    // Set while the process is stopped: the recorded week is moved back 14 days, so the next start
    // finds the book two weeks old.
    QVERIFY(standin.sql(u"UPDATE meta SET value = '%1' WHERE name = 'booking_week'"_s.arg(week - 14 * 86400)));
    QVERIFY(standin.start().isEmpty());
    // Shifted by 14 × 86400 = 1,209,600 seconds.
    QCOMPARE(first(), before + 14 * 86400);
    QCOMPARE(closureDay(), ymd(addDays(*parseYmd(closure), 14)));
    // After the shift, the recorded week is back at its earlier value.
    QCOMPARE(standin.sqlText(u"SELECT value FROM meta WHERE name = 'booking_week'"_s).value_or(QString()).toLongLong(), week);
    // A start in the same week moves nothing.
    standin.stop();
    QVERIFY(standin.start().isEmpty());
    // The earliest start is still the once-shifted value.
    QCOMPARE(first(), before + 14 * 86400);
}

void TestBookingStore::selfAddons_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("addon");
    QTest::addColumn<bool>("self");
    // Both names are trimmed before comparing. A bracketed suffix in full-width or ASCII
    // parentheses still counts as the service itself, other trailing text does not, and a blank
    // service name counts for nothing.
    QTest::newRow("same name") << u"護髮"_s << u" 護髮 "_s << true;
    QTest::newRow("full-width parenthesis") << u"護髮"_s << u"護髮（加強）"_s << true;
    QTest::newRow("ascii parenthesis") << u" 護髮"_s << u"護髮(加強)"_s << true;
    QTest::newRow("other text after the name") << u"護髮"_s << u"護髮精油"_s << false;
    QTest::newRow("empty service") << u" "_s << u"護髮"_s << false;
}

void TestBookingStore::selfAddons()
{
    QFETCH(QString, service);
    QFETCH(QString, addon);
    QTEST(isSelfAddon(service, addon), "self");
}

void TestBookingStore::afterDispose()
{
    BookingData store(m_owner.controller.get());
    QSignalSpy changed(&store, &BookingData::changed);
    QSignalSpy pulse(&store.catalogue(), &BookingCatalogue::bookingsChanged);
    bool done = false;
    // Starts a silent load and disposes of the store before it can answer.
    store.loadMeta(true, [&] { done = true; });
    store.dispose();
    // A pulse after dispose must not reach the catalogue's listeners.
    store.catalogue().touch(CatalogueKind::bookings);
    // The load's callback still runs after dispose.
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // Gives any late answer time to arrive before the counts are checked.
    QTest::qWait(200);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(pulse.size(), 0);
}

// Builds the test's main(); the moc include supplies Q_OBJECT's meta-object code for this source
// file.
QTEST_MAIN(TestBookingStore)
#include "tst_booking_store.moc"
