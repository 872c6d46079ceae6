// The canned-reply store over real HTTP against the stand-in: loading and
// its order, forced loads that overlap a running one, the writes with their
// request keys and the shortcut clash, rendering of template variables;
// the ranking and the shortcut rules as tables; odd render answers from a
// canned server.
#include "canned_http_server.h"
#include "features/inbox/data/canned_replies.h"
#include "core/worker_api.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "late_answer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using models::inbox::CannedReply;

namespace {

// Upper bound for each wait on an HTTP round trip to the server process.
constexpr int kWaitMs = 20000;
// The salon's first conversation: 陳小姐, with a booking ahead (BK2400, 剪髮＋護髮 with Amy).
constexpr qint64 kConversation = 1;

// Builds a CannedReply with no shortcut, no category and sort 0 by default; creates pass id 0 and
// the server assigns the real id.
CannedReply reply(qint64 id, const QString &title, const QString &text, const QString &shortcut = {},
                  const QString &category = {}, qint64 sort = 0)
{
    CannedReply r;
    r.id = id;
    r.title = title;
    r.text = text;
    r.shortcut = shortcut;
    r.category = category;
    r.sort = sort;
    return r;
}

// Keeps only the ids, in list order, so order checks compare plain numbers.
QList<qint64> idsOf(const QList<CannedReply> &items)
{
    QList<qint64> ids;
    for (const auto &r : items)
        ids.append(r.id);
    return ids;
}

} // namespace

// All tests share one server process, one signed-in member and the seeded replies JSON; init and
// cleanup clear fault switches and restore that JSON, so each test starts from the same 20 replies
// whatever the last one wrote.
class TestCannedReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ranking_data();
    void ranking();
    void storedShortcut_data();
    void storedShortcut();
    void shortcutRules_data();
    void shortcutRules();

    void loadOrderCategoriesAndFailures();
    void forcedLoadDuringLoadRunsAfterIt();
    void removeDuringLoadStaysRemoved();
    void writes();
    void render_data();
    void render();
    void renderAnswerShapes_data();
    void renderAnswerShapes();

private:
    std::unique_ptr<CannedRepliesController> loadedStore();

    // Server process with SQL access and fault switches, started once in initTestCase.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Signed-in member whose api and controller each test builds on.
    testsupport::Member m_member;
    QByteArray m_seed;
};

void TestCannedReplies::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an empty string on success and otherwise the reason, which the comparison then
    // prints.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    // Keeps the workspace's seeded replies JSON for cleanup to write back; an empty read fails
    // here, since cleanup would then store an empty value.
    m_seed = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'canned_replies'"_s)
                 .value_or(QString())
                 .toUtf8();
    QVERIFY(!m_seed.isEmpty());
}

void TestCannedReplies::cleanupTestCase()
{
    // The member is released first, while the process it talks to still runs.
    m_member.reset();
    m_standin.reset();
}

void TestCannedReplies::init()
{
    // Removes any switches row so no injected failure carries into the test.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
}

void TestCannedReplies::cleanup()
{
    // Every test starts from the demo's replies.
    m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s);
    // Single quotes in the seed are doubled so the JSON fits inside an SQL string literal: it's
    // becomes it''s.
    m_standin->sql(u"UPDATE kv SET json = '%1' WHERE workspace_id = 1 AND name = 'canned_replies'"_s.arg(
        QString::fromUtf8(m_seed).replace(u'\'', u"''"_s)));
}

// Returns a store that finished its first load, or an empty pointer after kWaitMs so the caller's
// QVERIFY(store) fails.
std::unique_ptr<CannedRepliesController> TestCannedReplies::loadedStore()
{
    auto store = std::make_unique<CannedRepliesController>(m_member.api.get());
    store->load();
    if (!QTest::qWaitFor([&] { return store->loaded() && !store->loading(); }, kWaitMs))
        return {};
    return store;
}

void TestCannedReplies::ranking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("ids");
    // 1 /parking; 2 title has "parking"; 3 text has it; 4 all three; 5 none; 6 /park-b.
    QTest::newRow("empty: all in order") << u""_s << QList<qint64>{1, 2, 3, 4, 5, 6};
    QTest::newRow("blanks: all") << u"   "_s << QList<qint64>{1, 2, 3, 4, 5, 6};
    QTest::newRow("slash alone: all") << u"/"_s << QList<qint64>{1, 2, 3, 4, 5, 6};
    // Queries are trimmed, lowercased and lose one leading slash; matches rank by shortcut prefix,
    // then title, then text, each reply once at its best rank and in list order within a rank. So
    // parking gives 1 and 4 for their shortcuts, then 2 for its title, then 3 for its text; 4 is
    // not repeated.
    QTest::newRow("shortcut, title, text") << u"parking"_s << QList<qint64>{1, 4, 2, 3};
    QTest::newRow("slash and capitals with spaces") << u"  /PARKING "_s << QList<qint64>{1, 4, 2, 3};
    QTest::newRow("prefix of two shortcuts") << u"/park"_s << QList<qint64>{1, 4, 6, 2, 3};
    // arking is inside but not at the start of any shortcut, so only the title matches 2 and 4 and
    // the text match 3 remain.
    QTest::newRow("shortcut is a prefix match only") << u"/arking"_s << QList<qint64>{2, 4, 3};
    // With one slash removed, /parking is left, which nothing matches.
    QTest::newRow("only one slash removed") << u"//parking"_s << QList<qint64>{};
    // The space after the slash is kept, so only a text with a space before parking matches, which
    // is item 3.
    QTest::newRow("space after slash stays") << u"/ parking"_s << QList<qint64>{3};
    QTest::newRow("chinese in text") << u"停車"_s << QList<qint64>{5};
    QTest::newRow("no match") << u"zzz"_s << QList<qint64>{};
}

void TestCannedReplies::ranking()
{
    QFETCH(QString, query);
    QFETCH(QList<qint64>, ids);
    const QList<CannedReply> items{
        reply(1, u"停放"_s, u"在後面"_s, u"/parking"_s),
        reply(2, u"Parking lot"_s, u"在後面"_s),
        reply(3, u"地點"_s, u"Free PARKING nearby"_s),
        reply(4, u"parking"_s, u"parking"_s, u"/parking2"_s),
        reply(5, u"其他"_s, u"附近有停車場"_s),
        reply(6, u"B"_s, u"b"_s, u"/park-b"_s),
    };
    QCOMPARE(idsOf(CannedRepliesController::rank(items, query)), ids);
}

// Trimmed, lowercased and given one leading slash; blank input stores no shortcut.
void TestCannedReplies::storedShortcut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("lower case") << u"hours"_s << u"/hours"_s;
    QTest::newRow("capitals and spaces") << u"  PaRKing "_s << u"/parking"_s;
    QTest::newRow("blanks: none") << u"   "_s << u""_s;
    QTest::newRow("empty: none") << u""_s << u""_s;
}

void TestCannedReplies::storedShortcut()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(CannedRepliesController::storedShortcut(typed), stored);
}

void TestCannedReplies::shortcutRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("editedId");
    QTest::addColumn<QString>("error");
    const QString pattern = u"只能用英文小寫、數字、- 或 _，最多 20 字"_s;
    QTest::newRow("none") << u""_s << qint64(0) << u""_s;
    QTest::newRow("free") << u"/wifi"_s << qint64(0) << u""_s;
    // After the slash only lowercase letters, digits, - and _ are allowed, at most 20; a bare
    // slash is refused while an empty value means no shortcut.
    QTest::newRow("all allowed letters") << u"/a-z_09"_s << qint64(0) << u""_s;
    QTest::newRow("20 letters") << u"/abcdefghijklmnopqrst"_s << qint64(0) << u""_s;
    QTest::newRow("21 letters") << u"/abcdefghijklmnopqrstu"_s << qint64(0) << pattern;
    QTest::newRow("capital") << u"/Hours"_s << qint64(0) << pattern;
    QTest::newRow("dot") << u"/a.b"_s << qint64(0) << pattern;
    QTest::newRow("slash only") << u"/"_s << qint64(0) << pattern;
    // A taken shortcut names the title of the reply holding it; when 2 and 3 both hold /twice, the
    // first in list order is named.
    QTest::newRow("taken by another") << u"/hours"_s << qint64(0) << u"已被「營業時間」使用"_s;
    QTest::newRow("first taker named") << u"/twice"_s << qint64(0) << u"已被「甲」使用"_s;
    // editedId leaves the reply being edited out of the clash check; 0 matches no item, as for a
    // new reply.
    QTest::newRow("its own shortcut") << u"/hours"_s << qint64(1) << u""_s;
}

void TestCannedReplies::shortcutRules()
{
    QFETCH(QString, stored);
    QFETCH(qint64, editedId);
    QFETCH(QString, error);
    const QList<CannedReply> items{reply(1, u"營業時間"_s, u"t"_s, u"/hours"_s),
                                   reply(2, u"甲"_s, u"t"_s, u"/twice"_s), reply(3, u"乙"_s, u"t"_s, u"/twice"_s)};
    // An empty string means the shortcut is accepted.
    QCOMPARE(CannedRepliesController::shortcutError(stored, editedId, items), error);
}

void TestCannedReplies::loadOrderCategoriesAndFailures()
{
    // Equal sort keys fall back to the id, whatever order the Worker sent.
    QVERIFY(m_standin->sql(
        uR"(UPDATE kv SET json = '{"next_id":9,"keys":{},"items":[{"id":8,"title":"c","text":"t","sort":5,"shortcut":"","category":"  交通 "},{"id":3,"title":"b","text":"t","sort":5,"shortcut":"","category":"交通"},{"id":7,"title":"a","text":"t","sort":1,"shortcut":"","category":"   "},{"id":4,"title":"d","text":"t","sort":9,"shortcut":"","category":"付款"}]}' WHERE workspace_id = 1 AND name = 'canned_replies')"_s));
    // Expected order is by sort, then id: 7 has sort 1, 3 and 8 share sort 5 and go by id, 4 has
    // sort 9, giving 7, 3, 8, 4. Categories are trimmed, blanks dropped and repeats merged, so
    // four raw values give two.
    CannedRepliesController store(m_member.api.get());
    QSignalSpy changed(&store, &CannedRepliesController::changed);
    store.load();
    QVERIFY(store.loading());
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded() && !store.loading(), kWaitMs);
    QCOMPARE(idsOf(store.items()), (QList<qint64>{7, 3, 8, 4}));
    QCOMPARE(store.categories(), (QStringList{u"交通"_s, u"付款"_s}));
    // One change when loading starts and one when the answer is applied.
    QCOMPARE(changed.count(), 2);

    // Once loaded, an unforced load does nothing.
    store.load();
    QVERIFY(!store.loading());

    // A failed forced load keeps the list and says why.
    QVERIFY(m_standin->setSwitches(R"({"canned":500})"));
    store.load(true);
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    QCOMPARE(store.error(), std::optional<QString>(u"伺服器發生錯誤"_s));
    QVERIFY(store.loaded());
    QCOMPARE(store.items().size(), 4);

    // The next load clears the error.
    QVERIFY(m_standin->setSwitches("{}"));
    store.load(true);
    // The error is cleared as soon as the load starts, before any answer.
    QVERIFY(!store.error());
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    QVERIFY(!store.error());

    // A first load that fails leaves nothing loaded.
    QVERIFY(m_standin->setSwitches(R"({"canned":503})"));
    CannedRepliesController fresh(m_member.api.get());
    fresh.load();
    QTRY_VERIFY_WITH_TIMEOUT(!fresh.loading(), kWaitMs);
    QVERIFY(!fresh.loaded());
    QVERIFY(fresh.error().has_value());
    QVERIFY(fresh.items().isEmpty());
}

void TestCannedReplies::forcedLoadDuringLoadRunsAfterIt()
{
    // The first list answer is held, so the save below ends while a load runs.
    const QString route = u"GET /v1/canned-replies"_s;
    QVERIFY(m_standin->holdNext(route));
    CannedRepliesController store(m_member.api.get());
    // Counts each turn of loading from false to true seen through changed, that is, how many loads
    // started.
    int loadsStarted = 0;
    bool wasLoading = false;
    connect(&store, &CannedRepliesController::changed, &store, [&] {
        if (store.loading() && !wasLoading)
            ++loadsStarted;
        wasLoading = store.loading();
    });
    store.load();
    QVERIFY(store.loading());
    QVERIFY(testsupport::answerHeld(*m_standin, route));

    // Outer optional set once the callback runs; inner empty on success.
    std::optional<std::optional<ApiError>> saved;
    store.create(reply(0, u"Wi-Fi 密碼"_s, u"密碼是 salon2024"_s, u"/wifi"_s), nullptr,
                 [&](const std::optional<ApiError> &e) { saved = e; });
    QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), kWaitMs);
    QVERIFY(!saved->has_value());
    QVERIFY(store.loading());
    // The create ended while the list was held, so its reload waits behind the running load
    // instead of starting beside it.
    QVERIFY(store.reloadWaiting());
    // More forced loads while one waits add nothing: at most one waits.
    store.load(true);
    store.load(true);

    // The held list comes, then the one waiting runs, and nothing after it.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!store.loading());
    QVERIFY(!store.reloadWaiting());
    // The held load plus the one waiting reload; 21 items are the 20 seeded plus the new reply.
    QCOMPARE(loadsStarted, 2);
    QCOMPARE(store.items().size(), 21);
    QCOMPARE(store.match(u"/wifi"_s).value(0).title, u"Wi-Fi 密碼"_s);
}

void TestCannedReplies::removeDuringLoadStaysRemoved()
{
    auto store = loadedStore();
    QVERIFY(store);
    QCOMPARE(store->items().size(), 20);
    // The first reply's id, removed below while a forced load is held.
    const qint64 gone = store->items().first().id;
    // The list answer is read before the remove and held past it.
    const QString route = u"GET /v1/canned-replies"_s;
    QVERIFY(m_standin->holdNext(route));
    store->load(true);
    QVERIFY(store->loading());
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    std::optional<std::optional<ApiError>> removed;
    store->remove(gone, nullptr, [&](const std::optional<ApiError> &e) { removed = e; });
    QTRY_VERIFY_WITH_TIMEOUT(removed.has_value(), kWaitMs);
    QVERIFY(!removed->has_value());
    QVERIFY(store->loading());
    // The remove updates the list at once, with the load still running.
    QCOMPARE(store->items().size(), 19);

    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!store->loading());
    // The held answer still lists the removed reply, yet it must not come back.
    QCOMPARE(store->items().size(), 19);
    QVERIFY(std::none_of(store->items().cbegin(), store->items().cend(),
                         [gone](const CannedReply &r) { return r.id == gone; }));
    // The next load knows nothing of it either way.
    store->load(true);
    QTRY_VERIFY_WITH_TIMEOUT(!store->loading(), kWaitMs);
    QCOMPARE(store->items().size(), 19);
}

void TestCannedReplies::writes()
{
    auto store = loadedStore();
    QVERIFY(store);
    QCOMPARE(store->items().size(), 20);
    QCOMPARE(store->items().first().title, u"營業時間"_s);
    QCOMPARE(store->categories(), (QStringList{u"付款與優惠"_s, u"營業資訊"_s, u"預約"_s}));

    // Runs one write with a completion and waits for it; a write that never completes returns an
    // OtherError, so the !wait(...) checks count a timeout as a failure.
    const auto wait = [&](auto call) {
        std::optional<std::optional<ApiError>> done;
        call([&](const std::optional<ApiError> &e) { done = e; });
        (void)QTest::qWaitFor([&] { return done.has_value(); }, kWaitMs);
        return done.value_or(std::optional<ApiError>(OtherError{u"timed out"_s}));
    };

    // A shortcut another reply uses is refused with 409 and nothing changes.
    auto clash = wait([&](auto done) { store->create(reply(0, u"x"_s, u"y"_s, u"/hours"_s), nullptr, done); });
    QVERIFY(clash.has_value());
    QVERIFY(std::get_if<ApiException>(&*clash));
    QCOMPARE(std::get<ApiException>(*clash).status, 409);
    QCOMPARE(store->items().size(), 20);

    // A create reloads; the Worker gets the fields trimmed as sent.
    QVERIFY(!wait([&](auto done) { store->create(reply(0, u"新品"_s, u"新品上市"_s, u"/new"_s, u"活動"_s), nullptr, done); }));
    QTRY_VERIFY_WITH_TIMEOUT(store->items().size() == 21 && !store->loading(), kWaitMs);
    QVERIFY(store->categories().contains(u"活動"_s));
    const qint64 newId = store->match(u"/new"_s).value(0).id;
    QVERIFY(newId > 20);

    // An update of a reply keeping its own shortcut is no clash.
    QVERIFY(!wait([&](auto done) { store->update(newId, reply(newId, u"新品到貨"_s, u"新品上市"_s, u"/new"_s), nullptr, done); }));
    QTRY_COMPARE_WITH_TIMEOUT(store->match(u"/new"_s).value(0).title, u"新品到貨"_s, kWaitMs);

    // A remove drops the reply without a reload.
    QSignalSpy changed(store.get(), &CannedRepliesController::changed);
    QVERIFY(!wait([&](auto done) { store->remove(newId, nullptr, done); }));
    QCOMPARE(store->items().size(), 20);
    QVERIFY(!store->loading());
    QCOMPARE(changed.count(), 1);

    // A failed remove keeps the list.
    auto missing = wait([&](auto done) { store->remove(9999, nullptr, done); });
    QVERIFY(missing.has_value());
    QCOMPARE(store->items().size(), 20);

    // The same request key applies once.
    const QJsonObject body{{u"title"_s, u"一次"_s}, {u"text"_s, u"t"_s}, {u"shortcut"_s, u""_s},
                           {u"category"_s, u""_s}, {u"request_key"_s, u"k-once"_s}};
    // Posted twice straight through the API with one request_key; both answers are ok, but a
    // forced load then shows only one reply with that title.
    for (int i = 0; i < 2; ++i) {
        std::optional<ApiResult<QJsonObject>> r;
        m_member.api->post(u"/v1/canned-replies"_s, body, nullptr, [&](const ApiResult<QJsonObject> &a) { r = a; });
        QTRY_VERIFY_WITH_TIMEOUT(r.has_value(), kWaitMs);
        QVERIFY(r->ok());
    }
    store->load(true);
    QTRY_VERIFY_WITH_TIMEOUT(!store->loading(), kWaitMs);
    QCOMPARE(std::count_if(store->items().begin(), store->items().end(),
                           [](const CannedReply &r) { return r.title == u"一次"_s; }),
             1);
}

void TestCannedReplies::render_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("switches");
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<bool>("fails");
    // Text without a brace comes back as is with no request, which the 500 switch would otherwise
    // turn into a failure.
    QTest::newRow("no brace: no request") << u"歡迎光臨"_s << R"({"canned_render":500})"_ba << u"歡迎光臨"_s
                                          << QStringList{} << false;
    // Filled from the customer and next booking of conversation kConversation.
    QTest::newRow("customer and booking") << u"{顧客名} 您好，{下次預約服務}由 {下次預約人員}，代碼 {預約代碼}"_s
                                          << "{}"_ba << u"陳小姐 您好，剪髮＋護髮由 Amy，代碼 BK2400"_s
                                          << QStringList{} << false;
    // An empty value is replaced by nothing and reported in missing.
    QTest::newRow("shop with an empty map") << u"{店名}：{地圖}"_s << "{}"_ba << u"晨光美學沙龍："_s
                                            << QStringList{u"{地圖}"_s} << false;
    // Unknown variables stay as typed and are not reported.
    QTest::newRow("unknown braces stay") << u"{優惠碼} {顧客名}"_s << "{}"_ba << u"{優惠碼} 陳小姐"_s
                                         << QStringList{} << false;
    // A 500 from the render route fails the result, so no text is compared.
    QTest::newRow("render refused") << u"{顧客名}"_s << R"({"canned_render":500})"_ba << u""_s << QStringList{}
                                    << true;
}

void TestCannedReplies::render()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, switches);
    QFETCH(QString, filled);
    QFETCH(QStringList, missing);
    QFETCH(bool, fails);
    // render needs no loaded list, so a fresh store is enough.
    QVERIFY(m_standin->setSwitches(switches));
    CannedRepliesController store(m_member.api.get());
    std::optional<ApiResult<CannedRepliesController::Rendered>> result;
    store.render(text, kConversation, nullptr, [&](const auto &r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QCOMPARE(!result->ok(), fails);
    if (fails)
        return;
    QCOMPARE(result->value().text, filled);
    QCOMPARE(result->value().missing, missing);
}

void TestCannedReplies::renderAnswerShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QStringList>("missing");
    // Empty names in missing are dropped, a text that is not a string keeps the text sent, an
    // absent or null missing gives an empty list, and numbers become strings.
    QTest::newRow("text and missing") << R"({"ok":true,"text":"陳小姐","missing":["{地圖}",""]})"_ba << u"陳小姐"_s
                                      << QStringList{u"{地圖}"_s};
    QTest::newRow("text not a string") << R"({"ok":true,"text":5,"missing":["{顧客名}"]})"_ba << u"{顧客名}"_s
                                       << QStringList{u"{顧客名}"_s};
    QTest::newRow("nothing") << R"({"ok":true})"_ba << u"{顧客名}"_s << QStringList{};
    QTest::newRow("missing null") << R"({"ok":true,"text":"x","missing":null})"_ba << u"x"_s << QStringList{};
    QTest::newRow("missing numbers") << R"({"ok":true,"text":"x","missing":[7]})"_ba << u"x"_s
                                     << QStringList{u"7"_s};
}

void TestCannedReplies::renderAnswerShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, filled);
    QFETCH(QStringList, missing);
    // A local HTTP server answers the fixed JSON to every request, so only the reading of the
    // answer is under test.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, answer));
    // Points a new API at the local server, reusing the member's controller.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    CannedRepliesController store(api.get());
    std::optional<ApiResult<CannedRepliesController::Rendered>> result;
    store.render(u"{顧客名}"_s, kConversation, nullptr, [&](const auto &r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QVERIFY(result->ok());
    QCOMPARE(result->value().text, filled);
    QCOMPARE(result->value().missing, missing);
    // Exactly one request, to the render route.
    QCOMPARE(worker.requests().size(), 1);
    QCOMPARE(worker.requests().first().target, "/v1/templates/render"_ba);
}

// Only a core event loop is needed for the store and its HTTP calls.
QTEST_GUILESS_MAIN(TestCannedReplies)
#include "tst_canned_replies.moc"
