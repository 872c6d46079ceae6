// The AI settings form's draft: what an edit does to the unsaved state, the
// validity and the bar's message, what a save sends, the version gates, the
// pre-save test rule and how the draft follows the store.
#include "features/ai/ai_settings_draft.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using models::AiSettings;
using widgets::AiSettingsDraft;

namespace {

// Builds a saved record from raw JSON bytes. Malformed input gives a null QJsonDocument, whose
// object() is empty, so fromJson then sees {}. Rows that pass partial JSON, such as only a model
// and alert_percent, rely on fromJson to fill in the other fields.
AiSettings record(const QByteArray &json)
{
    return AiSettings::fromJson(QJsonDocument::fromJson(json).object());
}

// A Workers AI record (the model starts with @cf/) with zero external prices. Rows that must show
// the external fields being ignored start from this one.
const QByteArray kCf = R"({"enabled":true,"model":"@cf/meta/llama-3.1-8b-instruct-fast","daily_neuron_limit":10000,
  "alert_percent":80,"kb_context_chars":6000,"fallback":"workers_ai","ext_daily_token_limit":300000,
  "ext_price_in":0,"ext_price_out":0,"system_prompt":"hi"})";
// An external record with an openai: model. ext_price_in 0.00004 is finer than fmtPrice can show
// (the formats table renders it as "0"), and finePriceUntouched depends on that.
const QByteArray kOpenAi = R"({"enabled":true,"model":"openai:gpt-4.1-mini","daily_neuron_limit":10000,
  "alert_percent":80,"kb_context_chars":6000,"fallback":"workers_ai","ext_daily_token_limit":300000,
  "ext_price_in":0.00004,"ext_price_out":1.6,"system_prompt":"hi"})";

// Version, providersLoaded and the key map are set before apply, so apply and every later check
// see them. The default 0.12.1 is above every version gate tested here.
AiSettingsDraft draftOf(const QByteArray &json, const QString &version = u"0.12.1"_s)
{
    AiSettingsDraft d;
    d.workerVersion = version;
    d.providersLoaded = true;
    // Only openai gets a key entry. The gemini row in editTable fails because gemini has none.
    d.keys.insert(u"openai"_s, models::AiProviderKey{true, u"abcd"_s, std::nullopt});
    d.apply(record(json));
    return d;
}

// Compact output lets payloads be compared as strings. QJsonObject keeps its keys sorted, so the
// expected payloads list keys alphabetically.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Each *_data slot feeds rows to the test slot of the same name, through QTest's data-driven
// mechanism.
class TestAiSettingsDraft : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editTable_data();
    void editTable();
    void savePayload_data();
    void savePayload();
    void finePriceUntouched();
    void gates_data();
    void gates();
    void preSaveTest_data();
    void preSaveTest();
    void followStore();
    void providerMemory();
    void formats_data();
    void formats();
};

// field, value, version, dirty, valid, message
void TestAiSettingsDraft::editTable_data()
{
    // Each row names a saved record, one field to edit (or none), its text, the worker version,
    // the expected dirty and valid flags, and the prefix the bar message must start with.
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    // fix is the generic text for field errors that have no specific message. Model errors carry
    // their own text instead.
    const QString ok = u"AI 設定有尚未儲存的變更"_s;
    const QString fix = u"請先修正標示紅字的欄位"_s;
    // An empty field matches no branch in editTable, so the draft is checked exactly as applied.
    QTest::newRow("untouched") << kCf << u""_s << u""_s << u"0.12.1"_s << false << true << ok;
    QTest::newRow("limit empty") << kCf << u"limit"_s << u""_s << u"0.12.1"_s << true << false << fix;
    // Together with the next three rows, this brackets the limit range: 99 and 1000001 fail, while
    // 100 and 1,000,000 pass, and thousands separators are accepted.
    QTest::newRow("limit 99") << kCf << u"limit"_s << u"99"_s << u"0.12.1"_s << true << false << fix;
    QTest::newRow("limit 100") << kCf << u"limit"_s << u"100"_s << u"0.12.1"_s << true << true << ok;
    QTest::newRow("limit 1,000,000") << kCf << u"limit"_s << u"1,000,000"_s << u"0.12.1"_s << true << true << ok;
    QTest::newRow("limit 1000001") << kCf << u"limit"_s << u"1000001"_s << u"0.12.1"_s << true << false << fix;
    // Typing the saved value 10000 again leaves the draft clean. Dirty compares values, not
    // whether a field was touched.
    QTest::newRow("limit back to saved") << kCf << u"limit"_s << u"10000"_s << u"0.12.1"_s << false << true << ok;
    QTest::newRow("cf model without @") << kCf << u"model"_s << u"llama"_s << u"0.12.1"_s << true << false
                                        << u"模型名稱以 @cf/ 或 @hf/ 開頭（外部模型用 openai: 或 gemini:）"_s;
    // "@x" is valid even though the message names @cf/ or @hf/. Per this row, a leading @ is
    // enough.
    QTest::newRow("cf model @x") << kCf << u"model"_s << u"@x"_s << u"0.12.1"_s << true << true << ok;
    QTest::newRow("cf model empty") << kCf << u"model"_s << u""_s << u"0.12.1"_s << true << false
                                    << u"請選擇或輸入模型"_s;
    // "@" plus 200 letters is 201 characters, one past what the length check allows.
    QTest::newRow("201 chars") << kCf << u"model"_s << (u"@"_s + QString(200, u'a')) << u"0.12.1"_s << true
                               << false << u"模型名稱太長"_s;
    QTest::newRow("gemini without key") << kCf << u"model"_s << u"gemini:gemini-2.5-flash"_s << u"0.12.1"_s << true
                                        << false << u"請先設定 Gemini API key"_s;
    // 0.5.9 is below the 0.6.0 gate for external models, so an otherwise fine openai: model is
    // rejected.
    QTest::newRow("openai below 0.6") << kCf << u"model"_s << u"openai:gpt-4.1"_s << u"0.5.9"_s << true << false
                                      << u"需要先把雲端客服更新到 0.6.0"_s;
    QTest::newRow("openai blank in id") << kCf << u"model"_s << u"openai:gpt 4"_s << u"0.12.1"_s << true << false
                                        << u"模型 ID 不可包含空白"_s;
    QTest::newRow("price lone dot, external") << kOpenAi << u"priceIn"_s << u"."_s << u"0.12.1"_s << true << false
                                              << fix;
    // 10000 passes and 10000.5 fails, so the price cap is inclusive at 10000.
    QTest::newRow("price 10000.5") << kOpenAi << u"priceOut"_s << u"10000.5"_s << u"0.12.1"_s << true << false
                                   << fix;
    QTest::newRow("price 10000") << kOpenAi << u"priceOut"_s << u"10000"_s << u"0.12.1"_s << true << true << ok;
    // Cloudflare with no external entry: the external fields are not checked.
    QTest::newRow("bad price, unused") << kCf << u"priceIn"_s << u"."_s << u"0.5.0"_s << false << true << ok;
    QTest::newRow("ext limit empty") << kOpenAi << u"extLimit"_s << u""_s << u"0.12.1"_s << true << false << fix;
    // The external token limit is capped inclusively at 1,000,000,000; the next row's 1000000001
    // fails.
    QTest::newRow("ext limit 1e9") << kOpenAi << u"extLimit"_s << u"1000000000"_s << u"0.12.1"_s << true << true
                                   << ok;
    QTest::newRow("ext limit 1e9+1") << kOpenAi << u"extLimit"_s << u"1000000001"_s << u"0.12.1"_s << true << false
                                     << fix;
    // The main model counts as the first position, so a chain entry equal to it is rejected with a
    // message about position 2.
    QTest::newRow("chain equal to main") << kCf << u"chain"_s << u"@cf/meta/llama-3.1-8b-instruct-fast"_s
                                         << u"0.12.1"_s << true << false << u"AI 使用順序第 2 順位："_s;
    QTest::newRow("group reply on") << kCf << u"group"_s << u"on"_s << u"0.11.0"_s << true << true << ok;
}

// Applies one edit to a fresh draft, then checks dirty, valid and the bar message.
// barMessage(true) must return the testing text in every row, whatever the draft's state.
void TestAiSettingsDraft::editTable()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, version);
    QFETCH(bool, dirty);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    AiSettingsDraft d = draftOf(saved, version);
    if (field == "limit"_L1)
        d.limit = value;
    else if (field == "model"_L1)
        d.model = value;
    else if (field == "priceIn"_L1)
        d.priceIn = value;
    else if (field == "priceOut"_L1)
        d.priceOut = value;
    else if (field == "extLimit"_L1)
        d.extLimit = value;
    else if (field == "chain"_L1) {
        // chainDefault is cleared so the custom list in chain is used.
        d.chainDefault = false;
        d.chain = {value};
    } else if (field == "group"_L1)
        d.groupReply = true;
    QCOMPARE(d.dirty(), dirty);
    QCOMPARE(d.valid(), valid);
    // startsWith lets messages with trailing detail still match; QVERIFY2 prints the actual
    // message when it fails.
    QVERIFY2(d.barMessage(false).startsWith(message), qPrintable(d.barMessage(false)));
    QCOMPARE(d.barMessage(true), u"正在測試模型…"_s);
}

void TestAiSettingsDraft::savePayload_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("payload");
    QTest::newRow("limit only") << kCf << u"0.10.0"_s << u"limit"_s << uR"({"daily_neuron_limit":20000})"_s;
    // No field is edited, yet alert_percent 50 is sent. apply raises the saved 30 to 50, so the
    // draft differs from its base and is dirty.
    QTest::newRow("alert clamped from 30")
        << QByteArray(R"({"model":"@cf/meta/llama-3.1-8b-instruct-fast","alert_percent":30})") << u"0.10.0"_s
        << u""_s << uR"({"alert_percent":50})"_s;
    QTest::newRow("group keys only when changed") << kCf << u"0.11.0"_s << u"group"_s
                                                  << uR"({"group_reply":true})"_s;
    // On the openai card, "gpt-4.1" typed without a prefix is sent as "openai:gpt-4.1". On 0.12
    // provider_models is also sent, with the other providers as empty strings.
    QTest::newRow("new main model on 0.12") << kOpenAi << u"0.12.0"_s << u"model"_s
                                            << uR"({"model":"openai:gpt-4.1","provider_models":{"gemini":"","openai":"openai:gpt-4.1","workers_ai":""}})"_s;
    QTest::newRow("price edited") << kOpenAi << u"0.10.0"_s << u"price"_s << uR"({"ext_price_in":0.5})"_s;
    // Saving a custom order also carries fallback "handoff", though fallback was not edited.
    QTest::newRow("custom order")
        << QByteArray(R"({"model":"@cf/meta/llama-3.1-8b-instruct-fast","chain":[],"provider_models":{}})")
        << u"0.12.0"_s << u"chain"_s
        << uR"({"chain":["openai:gpt-4.1-mini"],"fallback":"handoff"})"_s;
}

void TestAiSettingsDraft::savePayload()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, version);
    QFETCH(QString, edit);
    QFETCH(QString, payload);
    AiSettingsDraft d = draftOf(saved, version);
    if (edit == "limit"_L1)
        d.limit = u"20000"_s;
    else if (edit == "group"_L1)
        d.groupReply = true;
    else if (edit == "price"_L1)
        d.priceIn = u"0.5"_s;
    else if (edit == "model"_L1)
        d.model = u"gpt-4.1"_s;
    else if (edit == "chain"_L1) {
        d.chainDefault = false;
        // The surrounding spaces are trimmed in the expected payload.
        d.chain = {u" openai:gpt-4.1-mini "_s};
    }
    QVERIFY(d.dirty());
    const QJsonObject sent = d.saveChange().body();
    // In no row does the body carry enabled or system_prompt.
    QVERIFY(!sent.contains(u"enabled"_s));
    QVERIFY(!sent.contains(u"system_prompt"_s));
    QCOMPARE(compact(sent), payload);
}

// The stored 0.00004 shows as "0" but must not count as a change. So an unrelated edit sends only
// the limit, and the fine price is not overwritten by its rounded text.
void TestAiSettingsDraft::finePriceUntouched()
{
    AiSettingsDraft d = draftOf(kOpenAi);
    QCOMPARE(d.priceIn, u"0"_s);
    QVERIFY(!d.dirty());
    d.limit = u"20000"_s;
    QCOMPARE(compact(d.saveChange().body()), uR"({"daily_neuron_limit":20000})"_s);
    // Putting the limit back to 10000 removes that change, so the body then holds only the price
    // edit.
    d.limit = u"10000"_s;
    d.priceIn = u"0.25"_s;
    QVERIFY(d.dirty());
    QCOMPARE(compact(d.saveChange().body()), uR"({"ext_price_in":0.25})"_s);
}

void TestAiSettingsDraft::gates_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<bool>("ext");
    QTest::addColumn<bool>("test");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("chain");
    // With no version, external models and tests are allowed. Group reply and chain are allowed
    // only when the saved record carries their keys, as the next row shows.
    QTest::newRow("no version") << u""_s << kCf << true << true << false << false;
    QTest::newRow("no version, keys carried")
        << u""_s << QByteArray(R"({"group_reply":false,"chain":[]})") << true << true << true << true;
    // The gates are external at 0.6.0, test at 0.7.0, group at 0.11.0 and chain at 0.12.0. On
    // 0.10.2 a saved group_reply key also enables group, but not chain.
    QTest::newRow("0.5.9") << u"0.5.9"_s << kCf << false << false << false << false;
    QTest::newRow("0.6.0") << u"0.6.0"_s << kCf << true << false << false << false;
    QTest::newRow("0.7.0") << u"0.7.0"_s << kCf << true << true << false << false;
    QTest::newRow("0.10.2") << u"0.10.2"_s << kCf << true << true << false << false;
    QTest::newRow("0.10.2 with group key")
        << u"0.10.2"_s << QByteArray(R"({"group_reply":true})") << true << true << true << false;
    QTest::newRow("0.11.0") << u"0.11.0"_s << kCf << true << true << true << false;
    QTest::newRow("0.12.0") << u"0.12.0"_s << kCf << true << true << true << true;
}

void TestAiSettingsDraft::gates()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, saved);
    QFETCH(bool, ext);
    QFETCH(bool, test);
    QFETCH(bool, group);
    QFETCH(bool, chain);
    const AiSettingsDraft d = draftOf(saved, version);
    QCOMPARE(d.extSupported(), ext);
    QCOMPARE(d.testSupported(), test);
    QCOMPARE(d.groupSupported(), group);
    QCOMPARE(d.chainSupported(), chain);
}

void TestAiSettingsDraft::preSaveTest_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("unsupported");
    QTest::addColumn<bool>("tests");
    // A test is required for a new external model when the version allows tests (0.7.0 or later,
    // or unknown) and no earlier test came back unsupported.
    QTest::newRow("new openai model") << kCf << u"0.12.0"_s << u"openai:gpt-4.1"_s << false << true;
    QTest::newRow("no version") << kCf << u""_s << u"openai:gpt-4.1"_s << false << true;
    QTest::newRow("older than 0.7") << kCf << u"0.6.5"_s << u"openai:gpt-4.1"_s << false << false;
    QTest::newRow("after a 404") << kCf << u"0.12.0"_s << u"openai:gpt-4.1"_s << true << false;
    // A bare "gpt-4.1-mini" on the openai card composes to the saved model, so nothing new needs
    // testing.
    QTest::newRow("unchanged external") << kOpenAi << u"0.12.0"_s << u"gpt-4.1-mini"_s << false << false;
    QTest::newRow("cloudflare") << kOpenAi << u"0.12.0"_s << u"@cf/meta/llama-3.3-70b"_s << false << false;
}

void TestAiSettingsDraft::preSaveTest()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, version);
    QFETCH(QString, model);
    QFETCH(bool, unsupported);
    QFETCH(bool, tests);
    AiSettingsDraft d = draftOf(saved, version);
    // Switches to the Workers AI card so the @ model is composed there, not under the external
    // card kOpenAi starts on.
    if (model.startsWith(u'@'))
        d.selectProvider(u"workers_ai"_s);
    d.model = model;
    // Set per row; the "after a 404" row turns it on and expects no test.
    d.testUnsupported = unsupported;
    QCOMPARE(d.needsPreSaveTest(), tests);
}

// follow returns true only when the new record replaced the draft.
void TestAiSettingsDraft::followStore()
{
    AiSettingsDraft d = draftOf(kCf);
    // Clean: a new record replaces the draft.
    AiSettings other = record(kCf);
    other.dailyNeuronLimit = 5000;
    QVERIFY(d.follow(other));
    QCOMPARE(d.limit, u"5000"_s);
    // Dirty: the draft stays; only the on/off state reaches the base.
    d.alert = 90;
    AiSettings later = other;
    later.dailyNeuronLimit = 7000;
    later.enabled = false;
    QVERIFY(!d.follow(later));
    QCOMPARE(d.limit, u"5000"_s);
    QCOMPARE(d.base.enabled, false);
    // The base keeps the old limit, so enabled is the only thing that moved into it.
    QCOMPARE(d.base.dailyNeuronLimit, 5000);
    QVERIFY(d.dirty());
    // A switch alone never dirties a clean draft.
    AiSettingsDraft clean = draftOf(kCf);
    AiSettings off = record(kCf);
    off.enabled = false;
    clean.follow(off);
    QVERIFY(!clean.dirty());
}

// Each provider card keeps its own typed model while the user switches between cards.
void TestAiSettingsDraft::providerMemory()
{
    AiSettingsDraft d = draftOf(kCf);
    d.model = u"@cf/typed"_s;
    QVERIFY(d.selectProvider(u"openai"_s));
    QCOMPARE(d.model, QString());
    // An external card without a model keeps the saved model.
    QCOMPARE(d.composedModel(), u"@cf/meta/llama-3.1-8b-instruct-fast"_s);
    QVERIFY(d.selectProvider(u"workers_ai"_s));
    QCOMPARE(d.model, u"@cf/typed"_s);
    // 0.5.0 is below the external gate, so selecting gemini is refused and selectProvider returns
    // false.
    d.workerVersion = u"0.5.0"_s;
    QVERIFY(!d.selectProvider(u"gemini"_s));
}

// Zero shows as empty, whole numbers show no decimals, and values below the display precision show
// "0".
void TestAiSettingsDraft::formats_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.15") << 0.15 << u"0.15"_s;
    QTest::newRow("3") << 3.0 << u"3"_s;
    QTest::newRow("0") << 0.0 << u""_s;
    QTest::newRow("0.00004") << 0.00004 << u"0"_s;
}

void TestAiSettingsDraft::formats()
{
    QFETCH(double, price);
    QFETCH(QString, text);
    QCOMPARE(AiSettingsDraft::fmtPrice(price), text);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestAiSettingsDraft)
#include "tst_ai_settings_draft.moc"
