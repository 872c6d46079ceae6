// The AI stores and the on/off switch's controller over real HTTP against
// the stand-in (odd replies from a canned server): single flight, error
// texts, the switch across holders of one and of two workspaces, the
// missed questions' moves, and that an answer a newer load or a change has
// overtaken never brings back what is gone.
#include "canned_http_server.h"
#include "features/ai/data/ai_enabled.h"
#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "late_answer.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using models::AiMiss;

namespace {

// Upper bound for every asynchronous wait in this test (20 s); `wait`, `signIn` and each QTRY
// macro give up after it, so a lost answer fails the case instead of hanging the run.
constexpr int kWaitMs = 20000;

// One signed-in user bound to one workspace. Members are destroyed in reverse order, so `api` goes
// first, then `controller`, then `session`; the controller is built from the session's auth and
// the api from the controller, so each outlives what it was built on.
struct Member {
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<WorkspaceController> controller;
    std::unique_ptr<WorkerApi> api;
};

// Starts an asynchronous call whose completion callback copies the result into `out`, then spins
// the event loop until that happens or kWaitMs runs out. On timeout it returns nullopt, so
// callers' `QVERIFY(x && x->ok())` fails cleanly.
template <typename T>
std::optional<ApiResult<T>> wait(const std::function<void(std::function<void(const ApiResult<T> &)>)> &start)
{
    std::optional<ApiResult<T>> out;
    start([&](const ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return std::nullopt;
    return out;
}

// Titles in list order, so a case can check that a deleted document's title is absent.
QStringList titles(const QList<models::KbDoc> &docs)
{
    QStringList out;
    for (const auto &d : docs)
        out << d.title;
    return out;
}

// Ids in list order. An absent list gives an empty result, so comparing it with an expected order
// fails instead of dereferencing nothing.
QList<qint64> ids(const std::optional<QList<AiMiss>> &list)
{
    QList<qint64> out;
    for (const AiMiss &m : list.value_or(QList<AiMiss>()))
        out << m.id;
    return out;
}

} // namespace

class TestAiStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void settingsLoad();
    void settingsSingleFlight();
    void settingsSaveWithoutDocument();
    void enabledFromReplies_data();
    void enabledFromReplies();
    void switchAcrossHolders();
    void switchPermission();
    void loadErrorTexts_data();
    void loadErrorTexts();
    void providers();
    void providerModelsAndKeys();
    void modelTest();
    void kbChanges();
    void kbSuperseded_data();
    void kbSuperseded();
    void missesReading_data();
    void missesReading();
    void missesMoves();
    void missesSuperseded_data();
    void missesSuperseded();
    void missesAfterDispose();

private:
    Member signIn(const QString &email, const QString &workspaceId);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    QString m_secondShop;
    // The same owner account signs in to workspace "1" and to the second shop, so switch tests can
    // hold one account in two workspaces.
    Member m_owner;
    Member m_owner2;
    Member m_frontdesk;
    Member m_manager;
    // JSON of the `kb`, `ai_misses` and `ai_providers` rows of workspace 1, keyed by name. They
    // are read once before any case runs and written back in `init`.
    QHash<QString, QString> m_seeded;
};

Member TestAiStores::signIn(const QString &email, const QString &workspaceId)
{
    // Each step that fails aborts the whole run with qFatal, since every later case needs all four
    // members.
    Member m;
    m.session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    if (const QString e = m.session->signIn(email, m_standin->demoPassword()); !e.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(e));
    if (const QString e = m.session->select(workspaceId); !e.isEmpty())
        qFatal("choosing the shop failed: %s", qPrintable(e));
    // The controller reads the session's auth, so the session must already be signed in and have
    // chosen its workspace.
    m.controller = std::make_unique<WorkspaceController>(&m.session->auth());
    bool loaded = false;
    m.controller->load(nullptr, [&] { loaded = true; });
    // A load that completes with no workspace counts as a failure too, because WorkerApi needs one
    // to address its requests.
    if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs) || !m.controller->workspace())
        qFatal("the workspace did not load");
    m.api = std::make_unique<WorkerApi>(m.controller.get());
    return m;
}

void TestAiStores::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    const QString started = m_standin->start({u"--test-routes"_s});
    // `start` returns an error text, which is empty on success.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_secondShop = m_standin->sqlText(u"SELECT id FROM workspaces WHERE shop_name = ?"_s, {u"沐光美甲工作室"_s})
                       .value_or(QString());
    QVERIFY(!m_secondShop.isEmpty());
    m_owner = signIn(u"owner@example.com"_s, u"1"_s);
    m_owner2 = signIn(u"owner@example.com"_s, m_secondShop);
    m_frontdesk = signIn(u"frontdesk@example.com"_s, u"1"_s);
    m_manager = signIn(u"manager@example.com"_s, u"1"_s);
    // Snapshots the seeded rows before any case changes them, so `init` can restore them.
    for (const QString &name : {u"kb"_s, u"ai_misses"_s, u"ai_providers"_s}) {
        const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = ?"_s, {name});
        QVERIFY2(json, qPrintable(name));
        m_seeded.insert(name, *json);
    }
}

void TestAiStores::cleanupTestCase()
{
    m_owner = {};
    m_owner2 = {};
    m_frontdesk = {};
    m_manager = {};
    m_standin.reset();
}

void TestAiStores::init()
{
    // Every case starts from the seeded salon.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name IN ('switches', 'settings')"_s));
    // Writes each snapshot back, undoing creations, deletions, moves and key changes made by the
    // previous case.
    for (auto it = m_seeded.cbegin(); it != m_seeded.cend(); ++it)
        QVERIFY(m_standin->setKv(it.key(), it.value()));
}

// ---- settings

void TestAiStores::settingsLoad()
{
    AiSettingsStore store(m_owner.api.get());
    QSignalSpy changed(&store, &AiSettingsStore::changed);
    store.load();
    // `loading()` is already true when `load()` returns, before any answer arrives.
    QVERIFY(store.loading());
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    QVERIFY(store.settings());
    QVERIFY(store.settings()->enabled);
    QCOMPARE(store.shopName(), u"晨光美學沙龍"_s);
    // Loading settings also publishes the enabled flag to the program-wide AiEnabledSync, under
    // the workspace id "1".
    QCOMPARE(AiEnabledSync::instance().valueFor(u"1"_s), std::optional<bool>(true));
    // Exactly two `changed` signals: one as loading starts and one as the answer lands.
    QCOMPARE(changed.size(), 2);
}

void TestAiStores::settingsSingleFlight()
{
    // A local canned server stands in for the Worker, so requests can be counted.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // Every request gets this reply, a settings object with no `ai` member.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"settings":{}})"));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    AiSettingsStore store(api.get());
    store.load();
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), kWaitMs);
    // The second `load()` joined the first one while it was in flight, so only one request went
    // out.
    QCOMPARE(worker.requests().size(), 1);
    // No "ai" member: the default record, switched on.
    QVERIFY(store.settings());
    QVERIFY(store.settings()->enabled);
    // The default record's limit when the reply carries no `ai` member.
    QCOMPARE(store.settings()->dailyNeuronLimit, 10000);

    AiEnabledController controller(api.get());
    controller.load();
    controller.load();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), kWaitMs);
    // The controller's two loads also collapse into one request, making two in total.
    QCOMPARE(worker.requests().size(), 2);

    // The provider status one at a time, each provider's models one at a time.
    AiProvidersStore providers(api.get());
    providers.load();
    providers.load();
    providers.loadModels(u"openai"_s);
    providers.loadModels(u"openai"_s);
    providers.loadModels(u"gemini"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!providers.loading() && providers.modelsLoading().isEmpty(), kWaitMs);
    // Worked count: two before, plus one provider-status load, one openai models load and one
    // gemini models load gives five. The repeated openai call sent nothing.
    QCOMPARE(worker.requests().size(), 5);
}

void TestAiStores::settingsSaveWithoutDocument()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // GET returns a full AI settings document. Any other method gets a bare `{"ok":true}`, with no
    // settings in it.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        if (r.method == "GET")
            return testsupport::CannedHttpServer::Response::json(
                200, R"({"ok":true,"settings":{"ai":{"enabled":true,"daily_neuron_limit":5000,"system_prompt":"短"}}})");
        return testsupport::CannedHttpServer::Response::json(200, R"({"ok":true})");
    });
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    AiSettingsStore store(api.get());
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.settings().has_value(), kWaitMs);
    // The save's reply carries no document, so the saved value is the loaded record with the patch
    // applied. alertPercent 90 and enabled false come from the patch; the limit 5000 and the
    // prompt come from the earlier load.
    auto saved = wait<models::AiSettings>([&](auto done) {
        store.save(QJsonObject{{u"alert_percent"_s, 90}, {u"enabled"_s, false}}, this, done);
    });
    QVERIFY(saved && saved->ok());
    QCOMPARE(saved->value().alertPercent, 90);
    QVERIFY(!saved->value().enabled);
    QCOMPARE(saved->value().dailyNeuronLimit, 5000);
    QCOMPARE(saved->value().systemPrompt, u"短"_s);
    QCOMPARE(store.settings()->alertPercent, 90);
    // The publish goes to workspace "1" because the api's controller belongs to m_owner, even
    // though requests went to the canned server.
    QCOMPARE(AiEnabledSync::instance().valueFor(u"1"_s), std::optional<bool>(false));
    // Only the patched fields are sent, nested under `ai`.
    QCOMPARE(worker.requests().last().body, R"({"ai":{"alert_percent":90,"enabled":false}})"_ba);
    // AiEnabledSync is a singleton that `init` does not reset, so the flag for "1" is put back to
    // true for later cases.
    AiEnabledSync::instance().publish(u"1"_s, true);
}

void TestAiStores::enabledFromReplies_data()
{
    // The expected flag is written as text ("none", "true" or "false"), so one string column can
    // express an empty optional.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("enabled");
    // No settings object means the flag is unknown. A missing or non-object `ai` falls back to the
    // default, on. A numeric 0 reads as off, but the string "false" does not, and reads as on.
    QTest::newRow("no settings") << R"({"ok":true})"_ba << u"none"_s;
    QTest::newRow("no ai") << R"({"ok":true,"settings":{"shop":{}}})"_ba << u"true"_s;
    QTest::newRow("ai not object") << R"({"ok":true,"settings":{"ai":"off"}})"_ba << u"true"_s;
    QTest::newRow("zero") << R"({"ok":true,"settings":{"ai":{"enabled":0}}})"_ba << u"false"_s;
    QTest::newRow("text false") << R"({"ok":true,"settings":{"ai":{"enabled":"false"}}})"_ba << u"true"_s;
}

void TestAiStores::enabledFromReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, enabled);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, reply));
    // A workspace of its own, so the program-wide pair does not interfere.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner2.controller.get(), worker.baseUrl()));
    // A value published under another id must not leak into this controller.
    AiEnabledSync::instance().publish(u"elsewhere"_s, true);
    AiEnabledController controller(api.get());
    controller.load();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), kWaitMs);
    const auto flag = controller.enabled();
    // Turns the optional<bool> into the same text form as the data column.
    QCOMPARE(flag ? (*flag ? u"true"_s : u"false"_s) : u"none"_s, enabled);
    // Even the "none" case is not an error.
    QVERIFY(!controller.error());
}

void TestAiStores::switchAcrossHolders()
{
    // Two holders of the same workspace through one api, plus one holder of the second shop.
    AiEnabledController inbox(m_owner.api.get());
    AiEnabledController phone(m_owner.api.get());
    AiSettingsStore settings(m_owner.api.get());
    AiEnabledController otherShop(m_owner2.api.get());
    for (AiEnabledController *c : {&inbox, &phone, &otherShop})
        c->load();
    settings.load();
    QTRY_VERIFY_WITH_TIMEOUT(!inbox.loading() && !phone.loading() && !otherShop.loading() && !settings.loading(),
                             kWaitMs);
    QCOMPARE(inbox.enabled(), std::optional<bool>(true));
    QCOMPARE(otherShop.enabled(), std::optional<bool>(true));

    QSignalSpy phoneChanged(&phone, &AiEnabledController::changed);
    QSignalSpy otherChanged(&otherShop, &AiEnabledController::changed);
    std::optional<bool> seenByPhone;
    std::optional<bool> seenBySettings;
    // The completion callback reads the other holders at the moment the save lands. This shows the
    // new value has already reached them through the shared sync before `done` runs.
    auto saved = wait<bool>([&](auto done) {
        inbox.save(false, this, [&, done](const ApiResult<bool> &r) {
            // At the moment the save lands, before any other request could.
            seenByPhone = phone.enabled();
            seenBySettings = settings.settings() ? std::optional<bool>(settings.settings()->enabled) : std::nullopt;
            done(r);
        });
    });
    QVERIFY(saved && saved->ok());
    QCOMPARE(saved->value(), false);
    QCOMPARE(seenByPhone, std::optional<bool>(false));
    QCOMPARE(seenBySettings, std::optional<bool>(false));
    // The phone holder hears the change exactly once.
    QCOMPARE(phoneChanged.size(), 1);
    // Another workspace keeps its own flag.
    QCOMPARE(otherShop.enabled(), std::optional<bool>(true));
    QCOMPARE(otherChanged.size(), 0);

    // A second holder of the other shop learns its flag from its own load.
    AiEnabledController lateOther(m_owner2.api.get());
    lateOther.load();
    QTRY_VERIFY_WITH_TIMEOUT(!lateOther.loading(), kWaitMs);
    QCOMPARE(lateOther.enabled(), std::optional<bool>(true));
    // The first shop's holders stay in step with what the other shop published.
    QCOMPARE(phone.enabled(), std::optional<bool>(false));

    // Switching on through the settings store reaches the controllers.
    auto on = wait<models::AiSettings>([&](auto done) { settings.setEnabled(true, this, done); });
    QVERIFY(on && on->ok());
    QCOMPARE(inbox.enabled(), std::optional<bool>(true));
    QCOMPARE(phone.enabled(), std::optional<bool>(true));

    // A disposed holder hears nothing more.
    QSignalSpy inboxChanged(&inbox, &AiEnabledController::changed);
    // After `dispose`, the inbox no longer follows publishes, while the phone still does.
    inbox.dispose();
    AiEnabledSync::instance().publish(u"1"_s, false);
    QCOMPARE(inboxChanged.size(), 0);
    QCOMPARE(phone.enabled(), std::optional<bool>(false));
    // Restores the flag for "1" for later cases.
    AiEnabledSync::instance().publish(u"1"_s, true);
}

void TestAiStores::switchPermission()
{
    // `canEdit` is read without any load, so it depends only on the member's role. Owner and
    // manager may switch; frontdesk may not.
    AiEnabledController owner(m_owner.api.get());
    AiEnabledController manager(m_manager.api.get());
    AiEnabledController frontdesk(m_frontdesk.api.get());
    QVERIFY(owner.canEdit());
    QVERIFY(manager.canEdit());
    QVERIFY(!frontdesk.canEdit());
}

void TestAiStores::loadErrorTexts_data()
{
    QTest::addColumn<QByteArray>("switches");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("error");
    // Each row expects the same user-facing text from all four holders.
    QTest::newRow("server error") << R"({"kb":500,"ai_misses":500,"settings":500})"_ba << false << u"伺服器發生錯誤"_s;
    QTest::newRow("forbidden") << R"({"kb":403,"ai_misses":403,"settings":403})"_ba << false
                               << u"你的帳號沒有這個權限"_s;
    QTest::newRow("unreachable") << QByteArray() << true << u"無法連線到雲端客服，請檢查網路"_s;
}

void TestAiStores::loadErrorTexts()
{
    QFETCH(QByteArray, switches);
    QFETCH(bool, offline);
    QFETCH(QString, error);
    if (!switches.isEmpty())
        QVERIFY(m_standin->setSwitches(switches));
    std::unique_ptr<WorkerApi> api;
    if (offline) {
        // Listening and then closing reserves a local port that is free, so connecting to it is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        api.reset(WorkerApi::at(m_owner.controller.get(), u"http://127.0.0.1:%1"_s.arg(port)));
    }
    // Online rows use the owner's normal api, whose routes now answer with the switched statuses.
    WorkerApi *client = offline ? api.get() : m_owner.api.get();

    KbStore kb(client);
    AiMissesStore misses(client);
    AiSettingsStore settings(client);
    AiEnabledController enabled(client);
    kb.load();
    // Misses are loaded, tracked and reported per status; only "open" is used here.
    misses.load(u"open"_s);
    settings.load();
    enabled.load();
    QTRY_VERIFY_WITH_TIMEOUT(!kb.loading() && !misses.loading(u"open"_s) && !settings.loading() && !enabled.loading(),
                             kWaitMs);
    QCOMPARE(kb.error().value_or(QString()), error);
    QCOMPARE(misses.error(u"open"_s).value_or(QString()), error);
    QCOMPARE(settings.error().value_or(QString()), error);
    QCOMPARE(enabled.error().value_or(QString()), error);
    // A failed load leaves no data behind. The flag stays unknown rather than turning false.
    QVERIFY(!kb.loaded());
    QCOMPARE(misses.list(u"open"_s), std::nullopt);
    QCOMPARE(enabled.enabled(), std::nullopt);
}

// ---- providers

void TestAiStores::providers()
{
    AiProvidersStore store(m_owner.api.get());
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded(), kWaitMs);
    // The seeded row has an openai key and no gemini key; only the key's last four characters are
    // exposed.
    QVERIFY(store.keyOf(u"openai"_s).configured);
    QCOMPARE(store.keyOf(u"openai"_s).last4, u"9xQa"_s);
    QVERIFY(!store.keyOf(u"gemini"_s).configured);
    QVERIFY(!store.unsupported());

    // An old Worker without the provider routes is no error.
    QVERIFY(m_standin->setSwitches(R"({"ai_providers":404})"));
    AiProvidersStore old(m_owner.api.get());
    old.load();
    QTRY_VERIFY_WITH_TIMEOUT(!old.loading(), kWaitMs);
    QVERIFY(old.unsupported());
    // A 404 on the provider routes marks the store unsupported but loaded, with no error.
    QVERIFY(old.loaded());
    QVERIFY(!old.error());

    // A 500, by contrast, is an error and leaves the store unloaded. The switch stays set until
    // the next case's `init`.
    QVERIFY(m_standin->setSwitches(R"({"ai_providers":500})"));
    AiProvidersStore broken(m_owner.api.get());
    broken.load();
    QTRY_VERIFY_WITH_TIMEOUT(!broken.loading(), kWaitMs);
    QVERIFY(!broken.loaded());
    QCOMPARE(broken.error().value_or(QString()), u"伺服器發生錯誤"_s);
}

void TestAiStores::providerModelsAndKeys()
{
    AiProvidersStore store(m_owner.api.get());
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded(), kWaitMs);

    // Models load per provider; `modelsLoading()` holds the names still in flight.
    store.loadModels(u"openai"_s);
    store.loadModels(u"gemini"_s);
    QVERIFY(store.modelsLoading().contains(u"openai"_s));
    QTRY_VERIFY_WITH_TIMEOUT(store.modelsLoading().isEmpty(), kWaitMs);
    QVERIFY(!store.models().value(u"openai"_s).isEmpty());
    // A provider with no key gets an error text in place of a model list.
    QCOMPARE(store.modelErrors().value(u"gemini"_s), u"尚未設定 Gemini API key"_s);

    // Only the owner sets keys.
    AiProvidersStore managers(m_manager.api.get());
    // The manager's attempt comes back as a failed result with the permission text.
    auto refused = wait<models::AiProviderKey>([&](auto done) { managers.setKey(u"gemini"_s, u"AIzaSyDemoKey1234"_s, this, done); });
    QVERIFY(refused && !refused->ok());
    QCOMPARE(refused->errorText(), u"你的帳號沒有這個權限"_s);

    // Setting a key marks the provider configured with the key's last four characters ("1234"),
    // loads its models and clears its earlier model error.
    auto set = wait<models::AiProviderKey>([&](auto done) { store.setKey(u"gemini"_s, u"AIzaSyDemoKey1234"_s, this, done); });
    QVERIFY(set && set->ok());
    QVERIFY(store.keyOf(u"gemini"_s).configured);
    QCOMPARE(store.keyOf(u"gemini"_s).last4, u"1234"_s);
    QVERIFY(!store.models().value(u"gemini"_s).isEmpty());
    QVERIFY(!store.modelErrors().contains(u"gemini"_s));
    // The key itself is not kept on the Worker.
    const auto stored = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'ai_providers'"_s);
    QVERIFY(stored && !stored->contains(u"AIzaSyDemoKey1234"_s));

    auto invalid = wait<models::AiProviderKey>([&](auto done) { store.setKey(u"gemini"_s, u"invalid-key-0000"_s, this, done); });
    QVERIFY(invalid && invalid->ok());
    store.loadModels(u"gemini"_s);
    QTRY_VERIFY_WITH_TIMEOUT(store.modelsLoading().isEmpty(), kWaitMs);
    QVERIFY(store.modelErrors().value(u"gemini"_s).startsWith(u"API key 無效或已失效："_s));

    // Removing a key also drops that provider's cached models.
    auto removed = wait<ApiNothing>([&](auto done) { store.removeKey(u"openai"_s, this, done); });
    QVERIFY(removed && removed->ok());
    QVERIFY(!store.keyOf(u"openai"_s).configured);
    QVERIFY(!store.models().contains(u"openai"_s));
}

void TestAiStores::modelTest()
{
    AiProvidersStore store(m_owner.api.get());
    // The outer optional shows whether the callback ran at all; the inner one is the callback's
    // own result, where nullopt means no result.
    const auto test = [&](AiProvidersStore &s, const QString &model) {
        std::optional<std::optional<AiModelTestResult>> out;
        s.testModel(model, this, [&](const std::optional<AiModelTestResult> &r) { out = r; });
        if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
            qFatal("no model test answer");
        return *out;
    };
    auto ok = test(store, u"@cf/meta/llama-3.1-8b-instruct-fast"_s);
    QVERIFY(ok && ok->ok);
    QVERIFY(ok->ms > 0);
    QVERIFY(ok->reply.startsWith(u"您好"_s));
    QVERIFY(ok->error.isEmpty());

    // A refused test still comes back as a result, with ok false, an error text and 0 ms, not as
    // nullopt.
    AiProvidersStore frontdesk(m_frontdesk.api.get());
    auto refused = test(frontdesk, u"@cf/meta/llama-3.1-8b-instruct-fast"_s);
    QVERIFY(refused && !refused->ok);
    QCOMPARE(refused->error, u"只有店主或店長可以測試模型"_s);
    QCOMPARE(refused->ms, 0);

    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded(), kWaitMs);
    QSignalSpy changed(&store, &AiProvidersStore::changed);
    // A model behind a provider with no key is refused, and the store emits no `changed`, so its
    // state is untouched.
    auto noKey = test(store, u"gemini:gemini-2.0-flash"_s);
    QVERIFY(noKey && !noKey->ok);
    QCOMPARE(noKey->error, u"尚未設定 API key"_s);
    QCOMPARE(changed.size(), 0);

    // A 404 on the test route yields no result at all.
    QVERIFY(m_standin->setSwitches(R"({"ai_test":404})"));
    QCOMPARE(test(store, u"@cf/meta/llama-3.1-8b-instruct-fast"_s), std::nullopt);

    // `seconds()` shows milliseconds as seconds with one decimal: 1234 ms gives "1.2 秒" and 0 ms
    // gives "0.0 秒".
    AiModelTestResult r;
    r.ms = 1234;
    QCOMPARE(r.seconds(), u"1.2 秒"_s);
    r.ms = 0;
    QCOMPARE(r.seconds(), u"0.0 秒"_s);
}

// ---- knowledge

void TestAiStores::kbChanges()
{
    KbStore store(m_owner.api.get());
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded(), kWaitMs);
    // The seeded base has 12 documents, 11 of them active.
    QCOMPARE(store.docs().size(), 12);
    QCOMPARE(store.activeCount(), 11);
    const qint64 before = store.totalChars();

    // The new document is placed first. totalChars grows by the content's length, 13 characters
    // (the 4-character title is not counted), so only content counts.
    auto created = wait<std::optional<models::KbDoc>>([&](auto done) {
        store.create(u"週末 9:00 提早開門。"_s, u"週末營業"_s, QString(), this, done);
    });
    QVERIFY(created && created->ok() && created->value());
    QCOMPARE(store.docs().first().title, u"週末營業"_s);
    QCOMPARE(store.totalChars(), before + 13);

    const qint64 id = created->value()->id;
    auto disabled = wait<std::optional<models::KbDoc>>([&](auto done) {
        // Disabling keeps the document's position but removes its 13 characters from the total, so
        // only active documents count toward it.
        store.update(id, {.status = u"disabled"_s}, this, done);
    });
    QVERIFY(disabled && disabled->ok());
    QCOMPARE(store.docs().first().id, id);  // kept its place
    QCOMPARE(store.totalChars(), before);

    auto deleted = wait<ApiNothing>([&](auto done) { store.deleteDoc(id, this, done); });
    QVERIFY(deleted && deleted->ok());
    // Deleting brings the list back to the seeded 12.
    QCOMPARE(store.docs().size(), 12);

    // Deleting an id the Worker does not know fails and leaves the list as it was.
    auto unknown = wait<ApiNothing>([&](auto done) { store.deleteDoc(99999, this, done); });
    QVERIFY(unknown && !unknown->ok());
    QCOMPARE(store.docs().size(), 12);

    // The frontdesk reads but does not change the documents.
    KbStore frontdesk(m_frontdesk.api.get());
    auto refused = wait<std::optional<models::KbDoc>>([&](auto done) {
        frontdesk.create(u"內容"_s, u"標題"_s, QString(), this, done);
    });
    QVERIFY(refused && !refused->ok());
    QCOMPARE(refused->errorText(), u"你的帳號沒有這個權限"_s);
}

void TestAiStores::kbSuperseded_data()
{
    // Both rows hold back one list answer across a deletion. They differ in whether a newer load
    // finishes before the held answer is released.
    QTest::addColumn<bool>("newerLoad");
    QTest::newRow("a newer load answered first") << true;
    QTest::newRow("only the deletion came after") << false;
}

void TestAiStores::kbSuperseded()
{
    QFETCH(bool, newerLoad);
    KbStore store(m_owner.api.get());
    store.load();
    QTRY_VERIFY_WITH_TIMEOUT(store.loaded(), kWaitMs);
    const models::KbDoc gone = store.docs().first();

    // A load whose answer, read before the deletion, arrives after it.
    const QString route = u"GET /v1/kb"_s;
    QVERIFY(m_standin->holdNext(route));
    store.load();
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    auto deleted = wait<ApiNothing>([&](auto done) { store.deleteDoc(gone.id, this, done); });
    QVERIFY(deleted && deleted->ok());
    if (newerLoad) {
        // Single flight does not swallow this load, since the list does reach 11 while the older
        // answer is still held.
        store.load();
        QTRY_VERIFY_WITH_TIMEOUT(store.docs().size() == 11 && !titles(store.docs()).contains(gone.title), kWaitMs);
    }
    // Releases the held answer, which still contains the deleted document. The store must drop it:
    // the document stays gone and the list stays at 11.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!store.loading());
    QVERIFY(!titles(store.docs()).contains(gone.title));
    QCOMPARE(store.docs().size(), 11);
}

// ---- missed questions

void TestAiStores::missesReading_data()
{
    // Each row is a canned reply for one status, with the expected id order and total.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<qint64>>("order");
    QTest::addColumn<qint64>("total");
    // Open items sort by count, highest first, then by last asked, latest first; an item with no
    // last_at sorts last among equals. Trace: 2 (count 5), then the count-3 items 4 (40), 3 (20),
    // 5 (none), then 1 (count 2). With no `total`, the item count 5 is used.
    QTest::newRow("by count, then last asked") << R"({"ok":true,"items":[
        {"id":1,"count":2,"last_at":50},{"id":2,"count":5,"last_at":10},{"id":3,"count":3,"last_at":20},
        {"id":4,"count":3,"last_at":40},{"id":5,"count":3}]})"_ba
                                              << u"open"_s << QList<qint64>{2, 4, 3, 5, 1} << qint64(5);
    // Without last_at, created_at orders the items: 2 (9) before 1 (5). The fractional total 7.9
    // becomes 7.
    QTest::newRow("created stands in for last") << R"({"ok":true,"items":[{"id":1,"created_at":5},{"id":2,"created_at":9}],"total":7.9})"_ba
                                                << u"open"_s << QList<qint64>{2, 1} << qint64(7);
    // Resolved items order by updated_at: 2 (9), 1 (5), then 3 with none. The non-object "x" is
    // dropped, and the string total "3" is read as 3.
    QTest::newRow("resolved by update") << R"({"ok":true,"items":[{"id":1,"updated_at":5},{"id":2,"updated_at":9},{"id":3},"x"],"total":"3"})"_ba
                                        << u"resolved"_s << QList<qint64>{2, 1, 3} << qint64(3);
}

void TestAiStores::missesReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    QFETCH(QList<qint64>, order);
    QFETCH(qint64, total);
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, reply));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    AiMissesStore store(api.get());
    store.load(status);
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(status), kWaitMs);
    QCOMPARE(ids(store.list(status)), order);
    QCOMPARE(store.total(status), std::optional<qint64>(total));
    // The status travels as a query parameter.
    QCOMPARE(worker.requests().first().target, "/v1/ai/misses?status="_ba + status.toUtf8());
    // The shared open count follows the total only when the open list was loaded; for other
    // statuses it stays unknown.
    QCOMPARE(store.openCount()->value(), status == "open"_L1 ? std::optional<qint64>(total) : std::nullopt);
}

void TestAiStores::missesMoves()
{
    AiMissesStore store(m_owner.api.get());
    // Loads every status the store knows, so the later checks can see which lists a move drops.
    for (const QString &s : AiMissesStore::statuses())
        store.load(s);
    QTRY_VERIFY_WITH_TIMEOUT(store.list(u"open"_s) && store.list(u"resolved"_s) && store.list(u"ignored"_s), kWaitMs);
    // The seed has 8 open questions.
    QCOMPARE(store.total(u"open"_s), std::optional<qint64>(8));
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(8));
    const AiMiss top = store.list(u"open"_s)->first();
    QCOMPARE(top.count, 5);  // the most asked first
    QCOMPARE(top.question, u"請問有賣洗髮精嗎？可以帶回家用的那種"_s);

    // Resolving: out of "open", the count down, the others to be reloaded.
    auto resolved = wait<AiMiss>([&](auto done) { store.resolve(top, u"目前沒有販售洗髮精。"_s, this, done); });
    QVERIFY(resolved && resolved->ok());
    QCOMPARE(resolved->value().status, u"resolved"_s);
    QVERIFY(!ids(store.list(u"open"_s)).contains(top.id));
    // Resolving takes one off both the open total and the shared count (8 to 7). The resolved and
    // ignored lists are dropped, so they reload on next use.
    QCOMPARE(store.total(u"open"_s), std::optional<qint64>(7));
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(7));
    QCOMPARE(store.list(u"resolved"_s), std::nullopt);
    QCOMPARE(store.list(u"ignored"_s), std::nullopt);
    const auto status = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'kb'"_s);
    QVERIFY(status && status->contains(u"問：請問有賣洗髮精嗎？可以帶回家用的那種／答：目前沒有販售洗髮精。"_s));

    // The knowledge base holds the answer, under its own document.
    KbStore kb(m_owner.api.get());
    kb.load();
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded(), kWaitMs);
    QCOMPARE(kb.docs().first().title, u"常見問題補充"_s);

    // Reopening: out of "resolved" and "open" reloads itself silently.
    store.load(u"resolved"_s);
    QTRY_VERIFY_WITH_TIMEOUT(store.list(u"resolved"_s), kWaitMs);
    QCOMPARE(store.total(u"resolved"_s), std::optional<qint64>(2));
    // Reopening lowers the resolved total from 2 to 1 and starts a reload of the open list at
    // once. The ignored list, which was dropped earlier, stays empty.
    auto reopened = wait<AiMiss>([&](auto done) { store.setStatus(resolved->value(), u"open"_s, this, done); });
    QVERIFY(reopened && reopened->ok());
    QCOMPARE(store.total(u"resolved"_s), std::optional<qint64>(1));
    QVERIFY(store.loading(u"open"_s));
    QCOMPARE(store.list(u"ignored"_s), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(store.list(u"open"_s), kWaitMs);
    // After the reload the open count is back to 8, and the reload reported no error.
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(8));
    QVERIFY(store.error(u"open"_s) == std::nullopt);

    // Ignoring; a total never goes below 0, even for a question it did not count.
    const AiMiss some = store.list(u"open"_s)->last();
    auto ignored = wait<AiMiss>([&](auto done) { store.setStatus(some, u"ignored"_s, this, done); });
    QVERIFY(ignored && ignored->ok());
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(7));
    store.load(u"ignored"_s);
    QTRY_VERIFY_WITH_TIMEOUT(store.list(u"ignored"_s), kWaitMs);
    // A question the empty store never counted, shown as ignored. Moving it out would take a total
    // of 0 to -1, which the store holds at 0.
    AiMiss stranger = some;
    stranger.id = 4242;
    stranger.status = u"ignored"_s;
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // A canned server answering every request with an empty list, total 0, and the same reply for
    // the move.
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(200, R"({"ok":true,"items":[],"total":0})"));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    AiMissesStore empty(api.get());
    empty.load(u"ignored"_s);
    QTRY_VERIFY_WITH_TIMEOUT(empty.list(u"ignored"_s), kWaitMs);
    auto moved = wait<AiMiss>([&](auto done) { empty.setStatus(stranger, u"resolved"_s, this, done); });
    QVERIFY(moved && moved->ok());
    QCOMPARE(empty.total(u"ignored"_s), std::optional<qint64>(0));

    // A failed move changes nothing.
    QVERIFY(m_standin->setSwitches(R"({"ai_misses":500})"));
    // With misses routes failing (500), the move's failure must leave the open list exactly as it
    // was.
    const auto openBefore = ids(store.list(u"open"_s));
    auto failed = wait<AiMiss>([&](auto done) { store.setStatus(store.list(u"open"_s)->first(), u"ignored"_s, this, done); });
    QVERIFY(failed && !failed->ok());
    QCOMPARE(ids(store.list(u"open"_s)), openBefore);
}

void TestAiStores::missesSuperseded_data()
{
    // Same two rows as kbSuperseded, with a resolve standing in for the deletion.
    QTest::addColumn<bool>("newerLoad");
    QTest::newRow("a newer load answered first") << true;
    QTest::newRow("only the move came after") << false;
}

void TestAiStores::missesSuperseded()
{
    QFETCH(bool, newerLoad);
    AiMissesStore store(m_owner.api.get());
    store.load(u"open"_s);
    QTRY_VERIFY_WITH_TIMEOUT(store.list(u"open"_s), kWaitMs);
    const AiMiss top = store.list(u"open"_s)->first();

    // An answer read while the question was open arrives after it was resolved.
    const QString route = u"GET /v1/ai/misses"_s;
    // Holds the next misses list answer; it was read while `top` was still open.
    QVERIFY(m_standin->holdNext(route));
    store.load(u"open"_s);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    auto resolved = wait<AiMiss>([&](auto done) { store.resolve(top, u"目前沒有販售。"_s, this, done); });
    QVERIFY(resolved && resolved->ok());
    // The resolve itself already lowered the shared count from 8 to 7.
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(7));
    if (newerLoad) {
        // A plain load would join the held one. Passing true makes this load send its own request,
        // which must come back with 7 items while the old answer is still held.
        store.load(u"open"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.list(u"open"_s) && store.list(u"open"_s)->size() == 7, kWaitMs);
    }
    // The held answer still lists `top` as open. After release, neither the list nor the count (7)
    // may take it back.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!store.loading(u"open"_s));
    QVERIFY(!ids(store.list(u"open"_s)).contains(top.id));
    QCOMPARE(store.openCount()->value(), std::optional<qint64>(7));
}

void TestAiStores::missesAfterDispose()
{
    AiMissesStore store(m_owner.api.get());
    QSignalSpy changed(&store, &AiMissesStore::changed);
    QSignalSpy counted(store.openCount(), &AiMissesOpenCount::changed);
    // `load` emits `changed` at once, as loading starts.
    store.load(u"open"_s);
    QCOMPARE(changed.size(), 1);
    // Disposed while the request is still in flight: its answer must emit nothing and must not set
    // the shared open count.
    store.dispose();
    // Waits for the request to finish, so a late answer would have had time to change the signal
    // counts checked next.
    QTRY_VERIFY_WITH_TIMEOUT(!store.loading(u"open"_s), kWaitMs);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(counted.size(), 0);
    QCOMPARE(store.openCount()->value(), std::nullopt);
}

// Builds `main`, which runs the slots in declaration order and calls `init` before each one.
QTEST_MAIN(TestAiStores)
#include "tst_ai_stores.moc"
