// The customer client over real HTTP: what it sends (seen by a canned
// Worker), what the stand-in's register answers (search, segments, tags,
// writes, the CSV), and the tag store's refresh rules, one shop at a time.
#include "canned_http_server.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "waits.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using testsupport::waitFor;
using core::ApiResult;
using core::CustomerApi;
using core::CustomerTagStore;
namespace mc = models::customers;

namespace {
// Timeout in milliseconds for the polling waits in this file (qWaitFor and the QTRY_* macros); an
// HTTP round trip must finish inside it.
constexpr int kWaitMs = 20000;

} // namespace

// All slots share three members that initTestCase sets up. Most tests go through m_customers to
// the running backend. The tests that must see exactly what goes on the wire instead build their
// own CustomerApi over a CannedHttpServer.
class TestCustomerClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Each *_data slot adds the rows that QTest runs its twin with; the twin reads the columns
    // back with QFETCH or QTEST.
    void listQuery_data();
    void listQuery();
    void paths();
    void search_data();
    void search();
    void createEditDelete();
    void nameLimit_data();
    void nameLimit();
    void noteLimit_data();
    void noteLimit();
    void detailAndByLine();
    void tagsAndExport();
    void statusCountsCustomers();
    void tagStoreRefreshRules();
    void tagStoreBelongsToOneShop();
    void errorWording();

private:
    // The backend process; its sql and sqlText calls read and change its database directly, so
    // answers can be compared with SQL counts.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // The owner signed in at the start; its api and controller are reused by every test.
    testsupport::Member m_member;
    // Built on m_member.api, so it must go before the member does; cleanupTestCase resets it
    // first.
    std::unique_ptr<CustomerApi> m_customers;
};

// The order here is required: start must succeed (it returns an empty string on success) before
// baseUrl and demoPassword are read, and the member's api must exist before CustomerApi is built
// on it.
void TestCustomerClient::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_customers = std::make_unique<CustomerApi>(m_member.api.get());
}

// Tears down in the reverse of setup order: the API wrapper, then the member whose api it uses,
// then the process.
void TestCustomerClient::cleanupTestCase()
{
    m_customers.reset();
    m_member.reset();
    m_standin.reset();
}

// Each row gives the query fields and the query string expected on the wire. Quick and sort are
// stored as int and cast back to their enums in listQuery.
void TestCustomerClient::listQuery_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("quick");
    QTest::addColumn<int>("sort");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("sent");
    using Q = mc::CustomerQuickSegment;
    using S = mc::CustomerSort;
    // With no text, tag or segment, only sort, limit and offset are sent; limit is 50 in every row
    // though the test never sets it.
    QTest::newRow("plain") << QString() << QString() << int(Q::all) << int(S::recent) << qint64(0)
                           << u"sort=recent&limit=50&offset=0"_s;
    QTest::newRow("search, tag, page") << u"王 小"_s << u"VIP"_s << int(Q::all) << int(S::spent) << qint64(100)
                                       << u"q=王+小&tag=VIP&sort=spent&limit=50&offset=100"_s;  // blanks as "+"
    // The blocked quick segment goes out as a JSON segment object that asks for blocked customers
    // only.
    QTest::newRow("blocked") << QString() << QString() << int(Q::blocked) << int(S::name) << qint64(0)
                             << uR"(segment={"include_blocked":true,"blocked_only":true}&sort=name&limit=50&offset=0)"_s;
}

// Runs list against a canned server that answers every request with one item and no total, then
// checks the one request it saw.
void TestCustomerClient::listQuery()
{
    QFETCH(QString, q);
    QFETCH(QString, tag);
    QFETCH(int, quick);
    QFETCH(int, sort);
    QFETCH(qint64, offset);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"items":[{"id":3}]})"));
    // WorkerApi::at returns a WorkerApi that uses the member's controller but points at the canned
    // server; the unique_ptr frees it at the end of the row.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    const CustomerApi customers(api.get());
    CustomerApi::ListQuery query;
    query.q = q;
    query.tag = tag;
    query.segment = mc::quickSegmentFilter(mc::CustomerQuickSegment(quick));
    query.sort = mc::CustomerSort(sort);
    query.offset = offset;
    // waitFor hands the call a context object and a completion callback and returns an optional
    // result; an empty optional means no answer came.
    const auto page = waitFor<mc::CustomerPage>([&](QObject *c, auto done) { customers.list(query, c, done); });
    QVERIFY(page && page->ok());
    // The canned answer has one item and no total field, so a total of 1 shows that the client
    // counts the items instead.
    QCOMPARE(page->value().total, qint64(1));  // no "total": the items counted
    QCOMPARE(worker.requests().size(), 1);
    const QByteArray target = worker.requests().at(0).target;
    QVERIFY2(target.startsWith("/v1/customers?"), target.constData());
    // The part after '?' is parsed by QUrlQuery and printed fully decoded. That undoes percent
    // escapes but leaves '+' as it is, which is why the expected row shows '+' for the blank in
    // the search text.
    QTEST(QUrlQuery(QString::fromUtf8(target.mid(target.indexOf('?') + 1))).toString(QUrl::FullyDecoded), "sent");
}

// Makes four calls against a server that answers {"ok":true} to everything, then checks the
// method, target and body of each request in the order sent.
void TestCustomerClient::paths()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, R"({"ok":true})"));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    const CustomerApi customers(api.get());
    // The LINE id holds '/' and '?', which must be escaped so they stay inside one path segment;
    // they are checked below as %2F and %3F.
    QVERIFY(waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { customers.byLine(u"U1/2?3"_s, c, done); }));
    // remove with true adds with_bookings=1 to the path; with false (next line) no query is added.
    QVERIFY(waitFor<core::ApiNothing>([&](QObject *c, auto done) { customers.remove(5, true, c, done); }));
    QVERIFY(waitFor<core::ApiNothing>([&](QObject *c, auto done) { customers.remove(6, false, c, done); }));
    const auto merged = waitFor<std::optional<mc::Customer>>(
        [&](QObject *c, auto done) { customers.merge(8, 9, c, done); });
    // The merge answer carries no customer, so the result is ok but holds an empty optional.
    QVERIFY(merged && merged->ok() && !merged->value());
    QCOMPARE(worker.requests().size(), 4);
    QCOMPARE(worker.requests().at(0).target, "/v1/customers/by-line/U1%2F2%3F3"_ba);
    QCOMPARE(worker.requests().at(1).method, "DELETE"_ba);
    QCOMPARE(worker.requests().at(1).target, "/v1/customers/5?with_bookings=1"_ba);
    QCOMPARE(worker.requests().at(2).target, "/v1/customers/6"_ba);
    // The body names the customer merged away first and the one kept second: 8 into 9.
    QCOMPARE(worker.requests().at(3).body, R"({"source_id":8,"target_id":9})"_ba);
}

// Each row pairs a query with a WHERE clause that picks the same customers of workspace 1 in SQL,
// so the expected count comes from the database and not from a fixed number.
void TestCustomerClient::search_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("quick");
    QTest::addColumn<QString>("where");  // the same customers counted in SQL
    using Q = mc::CustomerQuickSegment;
    // Without a segment, blocked customers are not counted.
    QTest::newRow("all, blocked left out") << QString() << QString() << int(Q::all) << u"blocked = 0"_s;
    QTest::newRow("name") << u"林雅"_s << QString() << int(Q::all)
                          << u"blocked = 0 AND (name LIKE '%林雅%' OR display_name LIKE '%林雅%' OR note LIKE '%林雅%')"_s;
    QTest::newRow("phone digits") << u"0947"_s << QString() << int(Q::all)
                                  << u"blocked = 0 AND replace(phone, '-', '') LIKE '%0947%'"_s;
    // A trailing dash in the search is dropped like the phone's own dashes, so "0947-" matches
    // exactly what "0947" does.
    QTest::newRow("phone as written") << u"0947-"_s << QString() << int(Q::all)
                                      << u"blocked = 0 AND replace(phone, '-', '') LIKE '%0947%'"_s;
    QTest::newRow("tag") << QString() << u"VIP"_s << int(Q::all)
                         << u"blocked = 0 AND EXISTS (SELECT 1 FROM json_each(tags) WHERE value = 'VIP')"_s;
    // The quick segments come down to visit counts, the blocked flag, or a last visit more than 60
    // days ago (60 * 86400 seconds).
    QTest::newRow("returning") << QString() << QString() << int(Q::returning) << u"visit_count >= 2"_s;
    QTest::newRow("never visited") << QString() << QString() << int(Q::neverVisited) << u"visit_count = 0"_s;
    QTest::newRow("blocked") << QString() << QString() << int(Q::blocked) << u"blocked = 1"_s;
    QTest::newRow("lapsed") << QString() << QString() << int(Q::lapsed)
                            << u"last_visit_at < strftime('%s','now') - 60 * 86400"_s;
}

// Runs against the real backend with no sort or offset, so only the first page comes back.
void TestCustomerClient::search()
{
    QFETCH(QString, q);
    QFETCH(QString, tag);
    QFETCH(int, quick);
    QFETCH(QString, where);
    CustomerApi::ListQuery query;
    query.q = q;
    query.tag = tag;
    query.segment = mc::quickSegmentFilter(mc::CustomerQuickSegment(quick));
    const auto page = waitFor<mc::CustomerPage>([&](QObject *c, auto done) { m_customers->list(query, c, done); });
    QVERIFY(page && page->ok());
    // The row's clause is joined after workspace_id = 1, so every count is for the first shop
    // only.
    const auto expected = m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1 AND "_s + where);
    QVERIFY(expected);
    QCOMPARE(page->value().total, expected->toLongLong());
    // A total of 0 would match an empty SQL count too; asking for a positive total makes sure the
    // seeded data really exercises the row.
    QVERIFY(page->value().total > 0);
    // A page holds at most 50 items: a total of 120 gives 50 items, a total of 7 gives 7.
    QCOMPARE(page->value().items.size(), std::min<qint64>(50, page->value().total));
    for (const mc::Customer &c : page->value().items) {
        if (quick == int(mc::CustomerQuickSegment::blocked))
            QVERIFY(c.blocked);
        if (!tag.isEmpty())
            QVERIFY(c.tags.contains(tag));
    }
}

// The steps depend on each other: the second create must meet the first one's phone, the edit and
// the search use the new id, and the delete comes last so that get answers 404.
void TestCustomerClient::createEditDelete()
{
    QJsonObject body{{u"name"_s, u"測試新客"_s}, {u"phone"_s, u"0900-111-222"_s}, {u"tags"_s, QJsonArray{u"試用"_s}}};
    const auto created = waitFor<mc::Customer>([&](QObject *c, auto done) { m_customers->create(body, c, done); });
    QVERIFY(created && created->ok());
    const mc::Customer customer = created->value();
    QVERIFY(customer.id > 0);
    QCOMPARE(customer.tags, QStringList{u"試用"_s});
    QCOMPARE(customer.source, u"admin"_s);

    // The same phone twice is refused with the Worker's words.
    const auto twice = waitFor<mc::Customer>([&](QObject *c, auto done) { m_customers->create(body, c, done); });
    QVERIFY(twice && twice->apiException());
    QCOMPARE(twice->apiException()->status, 409);
    // For a 409 duplicate, customerErrorText passes on the Worker's own message.
    QCOMPARE(core::customerErrorText(twice->error()), u"這支電話已有其他顧客使用"_s);

    const auto edited = waitFor<mc::Customer>([&](QObject *c, auto done) {
        // Only note and blocked are sent; the unchanged phone in the answer shows that fields left
        // out of an update are kept.
        m_customers->update(customer.id, {{u"note"_s, u"怕冷"_s}, {u"blocked"_s, true}}, c, done);
    });
    QVERIFY(edited && edited->ok());
    QCOMPARE(edited->value().note, u"怕冷"_s);
    QVERIFY(edited->value().blocked);
    QCOMPARE(edited->value().phone, u"0900-111-222"_s);
    // The note is searchable at once.
    CustomerApi::ListQuery query;
    query.q = u"怕冷"_s;
    // The customer has just been blocked, and the default segment leaves blocked customers out, so
    // the search must ask for the blocked segment.
    query.segment = mc::quickSegmentFilter(mc::CustomerQuickSegment::blocked);
    const auto found = waitFor<mc::CustomerPage>([&](QObject *c, auto done) { m_customers->list(query, c, done); });
    QVERIFY(found && found->ok());
    QCOMPARE(found->value().total, qint64(1));

    const auto removed = waitFor<core::ApiNothing>([&](QObject *c, auto done) {
        // Deleted without its bookings; unlike the booked customer in detailAndByLine, this new
        // one is not refused.
        m_customers->remove(customer.id, false, c, done);
    });
    QVERIFY(removed && removed->ok());
    const auto gone = waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { m_customers->get(customer.id, c, done); });
    QVERIFY(gone && gone->apiException());
    QCOMPARE(gone->apiException()->status, 404);
}

// The rows with marks and flags hold more UTF-16 units than letters: 50 e-plus-mark pairs are 100
// units and 50 flags are 200 units, yet both count as 50 and are taken.
void TestCustomerClient::nameLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // The Worker counts a name as the form does: letters as a reader sees them.
    QTest::newRow("50 Chinese letters") << u"名"_s.repeated(50) << true;
    QTest::newRow("50 letters with marks") << u"e\u0301"_s.repeated(50) << true;
    QTest::newRow("50 flags") << u"\U0001F1F9\U0001F1FC"_s.repeated(50) << true;
    // 2 + 50 + 1 characters; only the 50 between the blanks count, so the name is taken.
    QTest::newRow("blanks at the ends are not counted") << u"  "_s + u"名"_s.repeated(50) + u" "_s << true;
    QTest::newRow("51 letters") << u"名"_s.repeated(51) << false;
}

void TestCustomerClient::noteLimit_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("taken");
    // The form takes 2000 letters; in Chinese that is 6000 bytes.
    QTest::newRow("2000 Chinese letters") << u"備"_s.repeated(2000) << true;
    QTest::newRow("2001 letters") << u"備"_s.repeated(2001) << false;
}

// Sets the note of the lowest-id customer in workspace 1; ok() must equal the row's taken flag,
// and a refusal must be a 400.
void TestCustomerClient::noteLimit()
{
    QFETCH(QString, note);
    QFETCH(bool, taken);
    const auto id = m_standin->sqlText(u"SELECT id FROM customers WHERE workspace_id = 1 ORDER BY id LIMIT 1"_s);
    QVERIFY(id);
    const auto edited = waitFor<mc::Customer>([&](QObject *c, auto done) {
        m_customers->update(id->toLongLong(), {{u"note"_s, note}}, c, done);
    });
    QVERIFY(edited);
    QCOMPARE(edited->ok(), taken);
    if (taken)
        QCOMPARE(edited->value().note, note);
    else
        QCOMPARE(edited->apiException()->status, 400);
}

// Unlike noteLimit, this test puts the original name back, so later rows and tests still see the
// seeded name.
void TestCustomerClient::nameLimit()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    const auto id = m_standin->sqlText(u"SELECT id FROM customers WHERE workspace_id = 1 ORDER BY id LIMIT 1"_s);
    QVERIFY(id);
    const QString before = *m_standin->sqlText(u"SELECT name FROM customers WHERE id = ?"_s, {*id});
    // qScopeGuard runs the restore when the function returns, including the early return below and
    // the return a failed QCOMPARE or QVERIFY makes.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE customers SET name = '%1' WHERE id = %2"_s.arg(before, *id));
    });
    const auto edited = waitFor<mc::Customer>([&](QObject *c, auto done) {
        m_customers->update(id->toLongLong(), {{u"name"_s, name}}, c, done);
    });
    QVERIFY(edited);
    QCOMPARE(edited->ok(), taken);
    if (taken) {
        QCOMPARE(edited->value().name, name);
        // An accepted name ends the row here; the create check below runs only for refused names.
        return;
    }
    QCOMPARE(edited->apiException()->status, 400);
    QCOMPARE(core::customerErrorText(edited->error()), u"姓名最多 50 個字"_s);
    // A new customer with the same over-long name is refused as well, so the limit holds for
    // creation as well as for edits.
    const auto created = waitFor<mc::Customer>([&](QObject *c, auto done) {
        m_customers->create({{u"name"_s, name}}, c, done);
    });
    QVERIFY(created && created->apiException());
    QCOMPARE(created->apiException()->status, 400);
}

void TestCustomerClient::detailAndByLine()
{
    // A LINE friend who booked: the detail holds the conversation and the booking,
    // and the delete asks first.
    const auto row = m_standin->sqlText(
        u"SELECT c.id || ' ' || c.line_user_id || ' ' || v.id FROM customers c JOIN conversations v ON "
        "v.line_user_id = c.line_user_id AND v.workspace_id = c.workspace_id WHERE c.workspace_id = 1 AND "
        "c.bookings != '[]' ORDER BY c.id LIMIT 1"_s);
    QVERIFY(row);
    const QStringList parts = row->split(u' ');
    const auto detail = waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { m_customers->byLine(parts.at(1), c, done); });
    QVERIFY(detail && detail->ok());
    QCOMPARE(detail->value().customer.id, parts.at(0).toLongLong());
    QCOMPARE(detail->value().conversationId, std::optional<qint64>(parts.at(2).toLongLong()));
    QVERIFY(!detail->value().bookings.isEmpty());
    QVERIFY(detail->value().customer.hasLine());

    // Deleting a customer who has bookings, without with_bookings, is refused with in_use and 409.
    const auto refused = waitFor<core::ApiNothing>([&](QObject *c, auto done) {
        m_customers->remove(parts.at(0).toLongLong(), false, c, done);
    });
    QVERIFY(refused && refused->apiException());
    QCOMPARE(refused->apiException()->error, u"in_use"_s);
    QCOMPARE(refused->apiException()->status, 409);

    // A LINE id that matches no customer gives 404.
    const auto unknown = waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { m_customers->byLine(u"Unone"_s, c, done); });
    QVERIFY(unknown && unknown->apiException());
    QCOMPARE(unknown->apiException()->status, 404);
}

void TestCustomerClient::tagsAndExport()
{
    const auto tags = waitFor<QList<mc::CustomerTag>>([&](QObject *c, auto done) { m_customers->tags(c, done); });
    QVERIFY(tags && tags->ok());
    // The seeded shop has at least six distinct tags.
    QVERIFY(tags->value().size() >= 6);
    const auto vip = m_standin->sqlText(u"SELECT COUNT(*) FROM customer_tags WHERE workspace_id = 1 AND tag = 'VIP'"_s);
    bool counted = false;
    // counted stays false when VIP is missing from the list, so the check also fails when the tag
    // is absent.
    for (const auto &t : tags->value())
        if (t.tag == u"VIP"_s)
            counted = t.count == vip->toLongLong();
    QVERIFY(counted);

    const auto csv = waitFor<QString>([&](QObject *c, auto done) { m_customers->exportCsv(c, done); });
    QVERIFY(csv && csv->ok());
    // The CSV starts with the byte order mark U+FEFF.
    QVERIFY(csv->value().startsWith(QChar(0xFEFF)));
    const auto total = m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s);
    // A header line and one line a customer (notes hold no line breaks).
    QCOMPARE(csv->value().count(u"\r\n"_s), total->toLongLong() + 1);
    // Section 0 is the header line, before the first CRLF.
    QVERIFY(csv->value().section(u"\r\n"_s, 0, 0).contains(u"姓名,LINE 名稱,電話"_s));
}

// status reports through a plain callback instead of waitFor, so the reading is stored in an
// optional and polled with qWaitFor.
void TestCustomerClient::statusCountsCustomers()
{
    std::optional<core::WorkerApi::StatusReading> reading;
    m_member.api->status(this, [&](const core::WorkerApi::StatusReading &r) { reading = r; });
    QVERIFY(QTest::qWaitFor([&] { return reading.has_value(); }, kWaitMs));
    QVERIFY(reading->answer);
    const auto total = m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s);
    QCOMPARE(reading->answer->value(u"customers_total"_s).toInteger(), total->toLongLong());
}

// The handler reads fail by reference, so setting fail later switches the answers to 500 without a
// new handler.
void TestCustomerClient::tagStoreRefreshRules()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    bool fail = false;
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &) {
        // The good answer lists three named tags and one empty tag. names() below gives B, A, VIP:
        // the empty tag is dropped, B (count 5) comes first, then A ahead of VIP at the same count
        // of 3.
        return fail ? testsupport::CannedHttpServer::Response::json(500, R"({"ok":false,"error":"server","message":"x"})")
                    : testsupport::CannedHttpServer::Response::json(
                          200, R"({"ok":true,"items":[{"tag":"VIP","count":3},{"tag":"A","count":3},)"
                               R"({"tag":"B","count":5},{"tag":"","count":9}]})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    const CustomerApi customers(api.get());
    // The test clock starts at the current time and moves only when advance is called, so the
    // refresh window is in the test's hands.
    core::TestClock clock(QDateTime::currentDateTime());
    CustomerTagStore store(&clock);
    // Counts how many times the store's tag list changes.
    QSignalSpy changed(&store, &CustomerTagStore::changed);

    store.load(customers);
    store.load(customers);  // while one runs: no second request
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kWaitMs);
    QCOMPARE(store.names(), (QStringList{u"B"_s, u"A"_s, u"VIP"_s}));
    QCOMPARE(worker.requests().size(), 1);

    // Advancing by 59 stays inside the refresh window: load sends nothing, and loading() is false
    // right away.
    clock.advance(59);
    store.load(customers);
    QVERIFY(!store.loading());
    QCOMPARE(worker.requests().size(), 1);

    // Two more, 61 in all, is past the window, so this load asks again, and this time the answer
    // fails.
    clock.advance(2);
    fail = true;
    store.load(customers);
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    QCOMPARE(worker.requests().size(), 2);
    // A failed refresh keeps the names the store already had.
    QCOMPARE(store.names(), (QStringList{u"B"_s, u"A"_s, u"VIP"_s}));  // kept
    store.load(customers);  // after a failure: at once
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    QCOMPARE(worker.requests().size(), 3);

    changed.clear();
    // A is already known and 新 is new; the new tag is added last with a count of 1, with one
    // changed signal.
    store.remember({u"A"_s, u"新"_s});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store.names().last(), u"新"_s);
    QCOMPARE(store.tags().last().count, qint64(1));
    // Remembering tags the store already holds changes nothing, so no second signal is sent.
    store.remember({u"A"_s, u"新"_s});
    QCOMPARE(changed.size(), 1);
}

void TestCustomerClient::tagStoreBelongsToOneShop()
{
    // The owner's second shop keeps one customer with a tag of its own.
    const auto second = m_standin->sqlText(
        u"SELECT w.id FROM workspaces w JOIN users u ON u.id = w.owner_id WHERE u.email = 'owner@example.com' "
        "AND w.status = 'deployed' AND w.id != 1 ORDER BY w.id LIMIT 1"_s);
    QVERIFY(second);
    // Adds the customer and the customer_tags row as well, because the tag list is counted from
    // customer_tags.
    QVERIFY(m_standin->sql(u"INSERT INTO customers(workspace_id, name, tags, created_at, updated_at) VALUES("_s +
                           *second + u", '陳咖啡', '[\"咖啡常客\"]', 1, 1)"_s));
    QVERIFY(m_standin->sql(u"INSERT INTO customer_tags(customer_id, workspace_id, tag) SELECT id, workspace_id, "
                           "'咖啡常客' FROM customers WHERE name = '陳咖啡'"_s));
    // A controller pinned to the second shop that shares the member's sign-in; the shop must
    // finish loading before its API is used.
    core::WorkspaceController::Options pinned;
    pinned.workspaceId = *second;
    core::WorkspaceController otherShop(&m_member.session->auth(), pinned);
    core::WorkerApi otherApi(&otherShop);
    bool loaded = false;
    otherShop.load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));

    // Uses the system clock, so this first load runs at once and fills the store with shop 1's
    // tags.
    CustomerTagStore store(core::Clock::system());
    store.load(*m_customers);
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading() && !store.tags().isEmpty(), kWaitMs);
    QVERIFY(store.names().contains(u"VIP"_s));

    // Within the minute, but for another shop: the salon's tags go at once.
    store.load(CustomerApi(&otherApi));
    QVERIFY(!store.names().contains(u"VIP"_s));
    QTRY_COMPARE_WITH_TIMEOUT(store.names(), QStringList{u"咖啡常客"_s}, kWaitMs);
}

// A 403 gets the same permission text whatever its error code or message. Other API errors pass on
// the server's message, and a network error passes on its own text.
void TestCustomerClient::errorWording()
{
    QCOMPARE(core::customerErrorText(core::ApiException{u"forbidden"_s, u"不行"_s, 403, {}}), u"你的帳號沒有這個權限"_s);
    QCOMPARE(core::customerErrorText(core::ApiException{u"any"_s, u"不行"_s, 403, {}}), u"你的帳號沒有這個權限"_s);
    QCOMPARE(core::customerErrorText(core::ApiException{u"duplicate"_s, u"已有相同電話"_s, 409, {}}), u"已有相同電話"_s);
    QCOMPARE(core::customerErrorText(core::NetworkException{u"無法連線"_s}), u"無法連線"_s);
}

// Needs no widgets, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestCustomerClient)
#include "tst_customer_client.moc"
