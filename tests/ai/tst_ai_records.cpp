// The AI records: each record's reading rules as a table of replies, the
// model-id and fallback-chain rules, and the derived texts.
#include "features/ai/data/ai.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Parses a test literal into an object and stops the whole run through qFatal if the JSON is
// invalid or its top level is not an object, so a typo in a data row fails loudly instead of
// quietly feeding an empty object to the code under test.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return doc.object();
}

// Wraps a bare fragment as the value of key "v" so that scalars such as 2500.5 or "x", which
// parse() would reject because it requires an object, can still be turned into a QJsonValue.
QJsonValue valueOf(const QByteArray &json)
{
    return parse("{\"v\":" + json + "}").value("v"_L1);
}

QString opt(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : u"<none>"_s;
}

QString opt(const std::optional<QString> &v)
{
    return v ? *v : u"<none>"_s;
}

QString opt(const std::optional<double> &v)
{
    return v ? QString::number(*v) : u"<none>"_s;
}

// Gives booleans a string form so the field-switch tests can compare them against a QString column
// alongside numbers and text.
QString flagText(bool b)
{
    return b ? u"true"_s : u"false"_s;
}

// Model ids shared by many rows; k8b is the model an empty settings object yields
// (settingsDefaults) and also the first catalogue entry (catalogue).
const QString k8b = u"@cf/meta/llama-3.1-8b-instruct-fast"_s;
const QString k70b = u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s;
const QString kScout = u"@cf/meta/llama-4-scout-17b-16e-instruct"_s;
const QString kMistral = u"@cf/mistralai/mistral-small-3.1-24b-instruct"_s;

} // namespace

// Each private slot is one QtTest case; a slot with a matching _data slot runs once per row added
// there and pulls that row's columns by name with QFETCH.
class TestAiRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();

    void settingsDefaults_data();
    void settingsDefaults();
    void settingsReads_data();
    void settingsReads();
    void settingsWritesBack();
    void settingsCopyAndCompare();
    void providerModelsWith();
    void defaultPrompt();

    void providers_data();
    void providers();
    void errorLabels_data();
    void errorLabels();
    void catalogue();

    void chainEntryError_data();
    void chainEntryError();
    void chainErrors();
    void defaultAndEffectiveChain();

    void usage_data();
    void usage();
    void externalUsage_data();
    void externalUsage();
    void malformedHistory();
    void filledHistory_data();
    void filledHistory();
    void providerKeysAndModels();

    void kbDoc_data();
    void kbDoc();
    void kbList_data();
    void kbList();
    void responses();
    void miss_data();
    void miss();
    void testResult();
    void attempts();
    void bookingIntent_data();
    void bookingIntent();
};

// ---- the lenient readers

void TestAiRecords::readers_data()
{
    // Each row feeds one JSON value to every ai_read function at once; the defaults passed in
    // readers() are "d", 7, false and true, so an expected column equal to its default means that
    // reader rejected the value.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");   // default "d"
    QTest::addColumn<qint64>("whole");   // default 7
    QTest::addColumn<QString>("wholeOrNone");
    QTest::addColumn<double>("real");
    QTest::addColumn<bool>("flagFalse"); // default false
    QTest::addColumn<bool>("flagTrue");  // default true

    // An empty byte array stands for an absent key: readers() looks up "v" in an empty object, so
    // an undefined value must behave exactly like an explicit null.
    QTest::newRow("missing") << QByteArray() << u"d"_s << qint64(7) << u"<none>"_s << 0.0 << false << true;
    QTest::newRow("null") << QByteArray("null") << u"d"_s << qint64(7) << u"<none>"_s << 0.0 << false << true;
    QTest::newRow("padded text") << QByteArray("\" x \"") << u" x "_s << qint64(7) << u"<none>"_s << 0.0 << false
                                 << true;
    // whole accepts numeric text only when it holds an integer: "12000" gives 12000, while "2.5"
    // keeps the default 7 and wholeOrNone stays empty; real parses both.
    QTest::newRow("whole text") << QByteArray("\"12000\"") << u"12000"_s << qint64(12000) << u"12000"_s << 12000.0
                                << false << true;
    QTest::newRow("decimal text") << QByteArray("\"2.5\"") << u"2.5"_s << qint64(7) << u"<none>"_s << 2.5 << false
                                  << true;
    // The text "true" is not taken as a flag: both flag columns keep their defaults.
    QTest::newRow("text true") << QByteArray("\"true\"") << u"true"_s << qint64(7) << u"<none>"_s << 0.0 << false
                               << true;
    // whole rounds half away from zero (2500.5 to 2501, -2.5 to -3) while wholeOrNone truncates
    // toward zero (2500 and -2); any nonzero number reads as a true flag.
    QTest::newRow("half up") << QByteArray("2500.5") << u"2500.5"_s << qint64(2501) << u"2500"_s << 2500.5 << true
                             << true;
    QTest::newRow("negative half") << QByteArray("-2.5") << u"-2.5"_s << qint64(-3) << u"-2"_s << -2.5 << true
                                   << true;
    // Zero is the only value in this table for which flag(v, true) gives false.
    QTest::newRow("zero") << QByteArray("0") << u"0"_s << qint64(0) << u"0"_s << 0.0 << false << false;
    QTest::newRow("two") << QByteArray("2") << u"2"_s << qint64(2) << u"2"_s << 2.0 << true << true;
    QTest::newRow("flag false") << QByteArray("false") << u"false"_s << qint64(7) << u"<none>"_s << 0.0 << false
                                << false;
    QTest::newRow("flag true") << QByteArray("true") << u"true"_s << qint64(7) << u"<none>"_s << 0.0 << true << true;
    // Arrays and objects are rendered by text as compact JSON instead of falling back to "d",
    // while the numeric readers and flag keep their defaults.
    QTest::newRow("list") << QByteArray("[1,2]") << u"[1,2]"_s << qint64(7) << u"<none>"_s << 0.0 << false << true;
    QTest::newRow("object") << QByteArray("{\"a\":1}") << u"{\"a\":1}"_s << qint64(7) << u"<none>"_s << 0.0 << false
                            << true;
}

void TestAiRecords::readers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(qint64, whole);
    QFETCH(QString, wholeOrNone);
    QFETCH(double, real);
    QFETCH(bool, flagFalse);
    QFETCH(bool, flagTrue);
    // Chooses between the missing-key case and a real value, so the same six checks below cover
    // both.
    const QJsonValue v = json.isEmpty() ? parse("{}").value("v"_L1) : valueOf(json);
    QCOMPARE(ai_read::text(v, u"d"_s), text);
    QCOMPARE(ai_read::whole(v, 7), whole);
    QCOMPARE(opt(ai_read::wholeOrNone(v)), wholeOrNone);
    QCOMPARE(ai_read::real(v), real);
    QCOMPARE(ai_read::flag(v), flagFalse);
    QCOMPARE(ai_read::flag(v, true), flagTrue);
}

// ---- settings

void TestAiRecords::settingsDefaults_data()
{
    // A missing value, a non-object and an empty object must all produce the same default record.
    QTest::addColumn<QJsonValue>("ai");
    QTest::newRow("none") << QJsonValue();
    QTest::newRow("not an object") << QJsonValue(u"x"_s);
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
}

void TestAiRecords::settingsDefaults()
{
    QFETCH(QJsonValue, ai);
    const AiSettings s = AiSettings::fromJson(ai);
    QVERIFY(s.enabled);
    QCOMPARE(s.model, k8b);
    QCOMPARE(s.dailyNeuronLimit, 10000);
    QCOMPARE(s.alertPercent, 80);
    QCOMPARE(s.kbContextChars, 6000);
    QCOMPARE(s.fallback, u"workers_ai"_s);
    QCOMPARE(s.extDailyTokenLimit, 300000);
    QCOMPARE(s.extPriceIn, 0.0);
    QVERIFY(!s.groupReply);
    QVERIFY(s.groupMentionOnly);
    // These flags record whether the input carried the group keys and the chain keys; with no keys
    // present neither is set.
    QVERIFY(!s.hasGroupKeys);
    QVERIFY(!s.hasChainKeys);
    QVERIFY(s.chain.isEmpty());
    // Even with nothing read, the provider map holds one entry per provider id; the "provider
    // models" rows of settingsReads show the ids are workers_ai, openai and gemini.
    QCOMPARE(s.providerModels.size(), 3);
    QCOMPARE(s.systemPrompt, AiSettings::defaultSystemPrompt());
}

// One field read from an "ai" object, as text.
void TestAiRecords::settingsReads_data()
{
    // Each row names one field of the record read from an "ai" object; settingsReads renders that
    // field as text and compares it with the expected column.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("enabled 0") << QByteArray(R"({"enabled":0})") << u"enabled"_s << u"false"_s;
    QTest::newRow("enabled 2") << QByteArray(R"({"enabled":2})") << u"enabled"_s << u"true"_s;
    // enabled is read as a flag defaulting to true, so the text "false" is ignored and the setting
    // stays on.
    QTest::newRow("enabled text false") << QByteArray(R"({"enabled":"false"})") << u"enabled"_s << u"true"_s;
    QTest::newRow("limit as text") << QByteArray(R"({"daily_neuron_limit":"12000"})") << u"limit"_s << u"12000"_s;
    QTest::newRow("limit half") << QByteArray(R"({"daily_neuron_limit":2500.5})") << u"limit"_s << u"2501"_s;
    // daily_neuron_limit follows ai_read::whole: integer text 12000 is taken and 2500.5 rounds to
    // 2501, but decimal or junk text falls back to the default 10000.
    QTest::newRow("limit decimal text") << QByteArray(R"({"daily_neuron_limit":"2500.5"})") << u"limit"_s
                                        << u"10000"_s;
    QTest::newRow("limit junk") << QByteArray(R"({"daily_neuron_limit":"lots"})") << u"limit"_s << u"10000"_s;
    QTest::newRow("price text") << QByteArray(R"({"ext_price_in":"0.15"})") << u"priceIn"_s << u"0.15"_s;
    // A price that is not a number reads as 0, while numeric text "0.15" is taken.
    QTest::newRow("price junk") << QByteArray(R"({"ext_price_in":"cheap"})") << u"priceIn"_s << u"0"_s;
    // An empty prompt is kept as empty, whereas a non-text prompt falls back to the default
    // prompt.
    QTest::newRow("empty prompt") << QByteArray(R"({"system_prompt":""})") << u"prompt"_s << u""_s;
    QTest::newRow("number prompt") << QByteArray(R"({"system_prompt":5})") << u"promptIsDefault"_s << u"true"_s;
    QTest::newRow("fallback handoff") << QByteArray(R"({"fallback":"handoff"})") << u"fallback"_s << u"handoff"_s;
    // fallback is matched case-sensitively: only the exact "handoff" is kept and any other text,
    // including "HANDOFF", becomes workers_ai.
    QTest::newRow("fallback upper") << QByteArray(R"({"fallback":"HANDOFF"})") << u"fallback"_s << u"workers_ai"_s;
    // The model id is kept untrimmed, unlike chain entries and provider-model values.
    QTest::newRow("model kept padded") << QByteArray(R"({"model":" @cf/x/y "})") << u"model"_s << u" @cf/x/y "_s;
    // A present key counts even when its value is null, so hasGroupKeys is set and the null reads
    // as false; the mention-only flag keeps its default true.
    QTest::newRow("group null") << QByteArray(R"({"group_reply":null})") << u"group"_s << u"false/true/keys"_s;
    QTest::newRow("mention only") << QByteArray(R"({"group_mention_only":0})") << u"group"_s << u"false/false/keys"_s;
    // Chain entries are trimmed and empty or non-text entries are dropped: four entries become
    // two, and hasChainKeys is set.
    QTest::newRow("chain") << QByteArray(R"({"chain":[" @cf/a/b ","",3,"openai:gpt-4o"]})") << u"chain"_s
                           << u"@cf/a/b|openai:gpt-4o/chainKeys"_s;
    // A chain that is not a list gives an empty chain but still marks hasChainKeys, because the
    // key was present.
    QTest::newRow("chain not list") << QByteArray(R"({"chain":"@cf/a/b"})") << u"chain"_s << u"/chainKeys"_s;
    // Provider-model values are trimmed and non-text values become empty; a non-object map still
    // leaves all three ids with empty values.
    QTest::newRow("provider models") << QByteArray(R"({"provider_models":{"openai":" openai:gpt-4o ","gemini":4}})")
                                     << u"providerModels"_s << u"workers_ai=,openai=openai:gpt-4o,gemini="_s;
    QTest::newRow("provider models text") << QByteArray(R"({"provider_models":"x"})") << u"providerModels"_s
                                          << u"workers_ai=,openai=,gemini="_s;
}

void TestAiRecords::settingsReads()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const AiSettings s = AiSettings::fromJson(parse(json));
    QString got;
    if (field == "enabled"_L1)
        got = flagText(s.enabled);
    else if (field == "limit"_L1)
        got = QString::number(s.dailyNeuronLimit);
    else if (field == "priceIn"_L1)
        got = QString::number(s.extPriceIn);
    else if (field == "prompt"_L1)
        got = s.systemPrompt;
    else if (field == "promptIsDefault"_L1)
        got = flagText(s.systemPrompt == AiSettings::defaultSystemPrompt());
    else if (field == "fallback"_L1)
        got = s.fallback;
    else if (field == "model"_L1)
        got = s.model;
    else if (field == "group"_L1)
        got = flagText(s.groupReply) + u'/' + flagText(s.groupMentionOnly) + (s.hasGroupKeys ? u"/keys"_s : u""_s);
    else if (field == "chain"_L1)
        got = s.chain.join(u'|') + (s.hasChainKeys ? u"/chainKeys"_s : u""_s);
    else if (field == "providerModels"_L1) {
        QStringList parts;
        // Iterating AiProvider::ids() makes the expected text pin down both the id order and that
        // each id has an entry, including ones the JSON left out.
        for (const QString &id : AiProvider::ids())
            parts << id + u'=' + s.providerModels.value(id);
        got = parts.join(u',');
    }
    QCOMPARE(got, expected);
}

void TestAiRecords::settingsWritesBack()
{
    const AiSettings plain = AiSettings::fromJson(QJsonObject());
    // A default record writes 9 keys and leaves the system prompt out; toJson is the fuller form
    // and adds it, giving 10.
    QCOMPARE(plain.toSettingsJson().size(), 9);
    QVERIFY(!plain.toSettingsJson().contains("system_prompt"_L1));
    QCOMPARE(plain.toJson().size(), 10);
    QCOMPARE(plain.toJson().value("system_prompt"_L1).toString(), AiSettings::defaultSystemPrompt());

    const AiSettings chained = AiSettings::fromJson(parse(R"({"chain":[]})"));
    const QJsonObject c = chained.toSettingsJson();
    // Once the chain key was present, two more keys are written (11), provider_models among them,
    // with all three ids; QJsonObject returns keys sorted, hence the alphabetical list.
    QCOMPARE(c.size(), 11);
    QCOMPARE(c.value("provider_models"_L1).toObject().keys(), (QStringList{u"gemini"_s, u"openai"_s, u"workers_ai"_s}));

    const AiSettings both = AiSettings::fromJson(parse(R"({"chain":[],"group_mention_only":true})"));
    // Group keys add two more on top of the chain keys: 9 + 2 + 2 = 13.
    QCOMPARE(both.toSettingsJson().size(), 13);

    // Whole numbers stay integers, prices stay reals.
    const AiSettings priced = plain.copyWith({.dailyNeuronLimit = 12000, .extPriceIn = 0.25});
    const QJsonObject p = priced.toSettingsJson();
    // toInteger confirms the limit was stored as an integral JSON number and not as a real.
    QCOMPARE(p.value("daily_neuron_limit"_L1).toInteger(), 12000);
    QCOMPARE(p.value("ext_price_in"_L1).toDouble(), 0.25);

    // Read back, the written form gives the same record.
    QCOMPARE(AiSettings::fromJson(priced.toJson()), priced);
}

void TestAiRecords::settingsCopyAndCompare()
{
    const AiSettings base = AiSettings::fromJson(QJsonObject());
    // Setting groupReply through copyWith turns on hasGroupKeys, so both group keys get written,
    // while the chain flag stays off.
    const AiSettings grouped = base.copyWith({.groupReply = true});
    QVERIFY(grouped.hasGroupKeys);
    QVERIFY(!grouped.hasChainKeys);
    QVERIFY(grouped.toSettingsJson().contains("group_reply"_L1));
    QVERIFY(grouped.toSettingsJson().contains("group_mention_only"_L1));
    QCOMPARE(grouped.systemPrompt, base.systemPrompt);

    // Setting providerModels through copyWith turns on hasChainKeys even when the map holds only
    // empty values.
    const AiSettings chained = base.copyWith({.providerModels = AiSettings::emptyProviderModels()});
    QVERIFY(chained.hasChainKeys);

    // The prompt and the presence flags do not count for sameSettings.
    AiSettings prompted = base;
    prompted.systemPrompt = u"另一段"_s;
    prompted.hasGroupKeys = true;
    QVERIFY(prompted.sameSettings(base));
    QVERIFY(!(prompted == base));
    QVERIFY(!base.copyWith({.alertPercent = 81}).sameSettings(base));
    QVERIFY(!base.copyWith({.chain = QStringList{kScout}}).sameSettings(base));
    QVERIFY(!base.copyWith({.extPriceOut = 0.5}).sameSettings(base));

    // A map without entries counts as three empty ones.
    AiSettings sparse = base;
    sparse.providerModels.clear();
    QVERIFY(sparse.sameSettings(base));
    QCOMPARE(qHash(sparse), qHash(base));
    ProviderModels withOpenAi = AiSettings::emptyProviderModels();
    withOpenAi[u"openai"_s] = u"openai:gpt-4o"_s;
    QVERIFY(!base.copyWith({.providerModels = withOpenAi}).sameSettings(base));
}

void TestAiRecords::providerModelsWith()
{
    // providerModelsWith returns a new map in which the trimmed id is stored under the provider
    // its prefix maps to.
    AiSettings s;
    s.providerModels[u"openai"_s] = u" openai:gpt-4o "_s;
    ProviderModels m = s.providerModelsWith(u" gemini:gemini-2.0-flash "_s);
    QCOMPARE(m.value(u"gemini"_s), u"gemini:gemini-2.0-flash"_s);
    QCOMPARE(m.value(u"openai"_s), u"openai:gpt-4o"_s);
    QCOMPARE(s.providerModels.value(u"gemini"_s), QString());  // the record is unchanged

    // With the second argument true, an existing non-empty entry is left alone; without it, the
    // new id replaces the entry.
    m = s.providerModelsWith(u"openai:gpt-4o-mini"_s, true);
    QCOMPARE(m.value(u"openai"_s), u"openai:gpt-4o"_s);
    m = s.providerModelsWith(u"openai:gpt-4o-mini"_s);
    QCOMPARE(m.value(u"openai"_s), u"openai:gpt-4o-mini"_s);
    // An id with nothing after the prefix does not overwrite the stored entry.
    m = s.providerModelsWith(u"openai:"_s);
    QCOMPARE(m.value(u"openai"_s), u"openai:gpt-4o"_s);
    // An @cf id is stored under workers_ai, and because that entry was empty, the keep-existing
    // mode still fills it.
    m = s.providerModelsWith(k70b, true);
    QCOMPARE(m.value(u"workers_ai"_s), k70b);
}

void TestAiRecords::defaultPrompt()
{
    // Checks the shape of the default prompt and not its wording: 541 characters in 19 lines,
    // blank lines at 0-based indexes 1, 6 and 15, an indented example at index 10, and a first
    // line carrying a brace placeholder.
    const QString p = AiSettings::defaultSystemPrompt();
    QCOMPARE(p.size(), 541);
    const QStringList lines = p.split(u'\n');
    QCOMPARE(lines.size(), 19);
    QVERIFY(lines.at(1).isEmpty() && lines.at(6).isEmpty() && lines.at(15).isEmpty());
    QVERIFY(lines.at(10).startsWith(u"  例如"_s));
    QCOMPARE(lines.first(), u"你是「{店名}」的 LINE 官方帳號客服助理。"_s);
}

// ---- providers

void TestAiRecords::providers_data()
{
    // op selects the AiProvider function under test; b is used only by compose.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");

    // of ignores leading space and matches the prefix case-sensitively; any prefix it does not
    // know, including a capitalised one, maps to workers_ai.
    QTest::newRow("of openai") << u"of"_s << u" openai:gpt-4o"_s << QString() << u"openai"_s;
    QTest::newRow("of gemini") << u"of"_s << u"gemini:x"_s << QString() << u"gemini"_s;
    QTest::newRow("of capitals") << u"of"_s << u"OpenAI:gpt-4o"_s << QString() << u"workers_ai"_s;
    // idOf drops the provider prefix and trims what is left, while @cf ids are only trimmed.
    QTest::newRow("idOf external") << u"idOf"_s << u"openai: gpt-4o "_s << QString() << u"gpt-4o"_s;
    QTest::newRow("idOf cf") << u"idOf"_s << u" @cf/a/b "_s << QString() << u"@cf/a/b"_s;
    // compose joins provider and name with a colon, even when the name is empty; a name that
    // already carries a prefix or starts with @cf is returned trimmed as it is, even if it names
    // another provider.
    QTest::newRow("compose empty") << u"compose"_s << u"openai"_s << QString() << u"openai:"_s;
    QTest::newRow("compose gemini id") << u"compose"_s << u"openai"_s << u"gemini:g"_s << u"gemini:g"_s;
    QTest::newRow("compose cf") << u"compose"_s << u"workers_ai"_s << u" @cf/a/b "_s << u"@cf/a/b"_s;
    QTest::newRow("compose name") << u"compose"_s << u"gemini"_s << u"gemini-2.0-flash"_s
                                  << u"gemini:gemini-2.0-flash"_s;
    // A mini model counts as light, while the -thinking variant and the full model do not.
    QTest::newRow("light mini") << u"isLight"_s << u"gpt-4o-mini"_s << QString() << u"true"_s;
    QTest::newRow("light thinking") << u"isLight"_s << u"gemini-2.0-flash-thinking"_s << QString() << u"false"_s;
    QTest::newRow("light big") << u"isLight"_s << u"gpt-4o"_s << QString() << u"false"_s;
    // displayModel gives empty text for blank input, the catalogue label for catalogue ids, the
    // last path segment for other @cf ids, and provider name plus model joined by a middle dot for
    // external ids.
    QTest::newRow("display empty") << u"displayModel"_s << u" "_s << QString() << u""_s;
    QTest::newRow("display catalogue") << u"displayModel"_s << k70b << QString() << u"Llama 3.3 70B"_s;
    QTest::newRow("display other cf") << u"displayModel"_s << u"@cf/qwen/qwen2.5-coder"_s << QString()
                                      << u"qwen2.5-coder"_s;
    QTest::newRow("display openai") << u"displayModel"_s << u"openai:gpt-4o"_s << QString()
                                    << u"OpenAI · gpt-4o"_s;
    // chainLabel puts the provider name and the model label together with a space; empty input
    // gives empty text.
    QTest::newRow("chain cf") << u"chainLabel"_s << k70b << QString() << u"Cloudflare Llama 3.3 70B"_s;
    QTest::newRow("chain gemini") << u"chainLabel"_s << u"gemini:gemini-2.0-flash"_s << QString()
                                  << u"Gemini gemini-2.0-flash"_s;
    QTest::newRow("chain empty") << u"chainLabel"_s << QString() << QString() << u""_s;
}

void TestAiRecords::providers()
{
    QFETCH(QString, op);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    QString got;
    if (op == "of"_L1)
        got = AiProvider::of(a);
    else if (op == "idOf"_L1)
        got = AiProvider::idOf(a);
    else if (op == "compose"_L1)
        got = AiProvider::compose(a, b);
    else if (op == "isLight"_L1)
        got = flagText(AiProvider::isLight(a));
    else if (op == "displayModel"_L1)
        got = AiProvider::displayModel(a);
    else if (op == "chainLabel"_L1)
        got = AiProvider::chainLabel(a);
    QCOMPARE(got, expected);
}

void TestAiRecords::errorLabels_data()
{
    // Each code has two labels, one from errorLabel and one from attemptErrorLabel; an empty code
    // gives an empty label but a generic failure word for attempts, unknown codes pass through
    // unchanged, and nullopt gives empty text.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("attempt");
    QTest::newRow("empty") << u""_s << u""_s << u"失敗"_s;
    QTest::newRow("timeout") << u"timeout"_s << u"回覆逾時"_s << u"逾時"_s;
    QTest::newRow("cf_limit") << u"cf_limit"_s << u"Cloudflare 今日額度已用完"_s << u"今日免費額度用完"_s;
    QTest::newRow("error") << u"error"_s << u"供應商服務發生錯誤"_s << u"發生錯誤"_s;
    QTest::newRow("other") << u"boom"_s << u"boom"_s << u"boom"_s;
}

void TestAiRecords::errorLabels()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(QString, attempt);
    QCOMPARE(AiProvider::errorLabel(code), label);
    QCOMPARE(AiProvider::attemptErrorLabel(code), attempt);
    QCOMPARE(AiProvider::errorLabel(std::nullopt), QString());
}

void TestAiRecords::catalogue()
{
    // The catalogue holds six options in a fixed order: k8b first and recommended, index 4 without
    // a per-day figure, index 5 a thinking model; byId matches exactly, so a padded id finds
    // nothing.
    const auto &all = AiModelOption::all();
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.first().id, k8b);
    QVERIFY(all.first().recommended);
    QCOMPARE(all.at(4).perDay, std::nullopt);
    QVERIFY(all.at(5).thinking);
    QCOMPARE(all.at(3).latency, u"約 1–2 秒"_s);
    QVERIFY(AiModelOption::byId(kScout));
    QVERIFY(!AiModelOption::byId(u" "_s + kScout));
    QCOMPARE(AiModelOption::shortId(u"abc"_s), u"abc"_s);
    QCOMPARE(AiModelOption::shortId(QString()), QString());
}

// ---- chain rules

void TestAiRecords::chainEntryError_data()
{
    // Each row triggers at most one message; the length limit counts the whole id: 4 + 196 = 200
    // characters pass and 4 + 197 = 201 are rejected.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << u"  "_s << u"請選擇模型"_s;
    QTest::newRow("too long") << u"@cf/"_s + QString(197, u'a') << u"模型名稱太長"_s;
    QTest::newRow("200 is fine") << u"@cf/"_s + QString(196, u'a') << u"<none>"_s;
    QTest::newRow("bare prefix") << u"@cf/"_s << u"請輸入完整的模型 ID"_s;
    QTest::newRow("no prefix") << u"llama"_s << u"模型 ID 要以 @cf/、@hf/、openai: 或 gemini: 開頭"_s;
    QTest::newRow("capital prefix") << u"OpenAI:gpt-4o"_s << u"模型 ID 要以 @cf/、@hf/、openai: 或 gemini: 開頭"_s;
    QTest::newRow("empty model part") << u"openai:"_s << u"請輸入 openai: 後面的模型 ID"_s;
    // Surrounding spaces are trimmed before checking, so only whitespace inside the id, even right
    // after the colon, is rejected.
    QTest::newRow("space after colon") << u"openai: gpt-4o"_s << u"模型 ID 不可包含空白"_s;
    QTest::newRow("space inside") << u"@cf/a b"_s << u"模型 ID 不可包含空白"_s;
    QTest::newRow("hf") << u"@hf/thebloke/x"_s << u"<none>"_s;
    QTest::newRow("padded ok") << u" gemini:gemini-2.0-flash "_s << u"<none>"_s;
}

void TestAiRecords::chainEntryError()
{
    QFETCH(QString, id);
    QFETCH(QString, error);
    QCOMPARE(opt(AiSettings::chainEntryError(id)), error);
}

void TestAiRecords::chainErrors()
{
    // Messages number positions from the main model as position 1, so chain index i is position i
    // + 2; the main model is trimmed before comparing, so index 2 (k8b) matches it.
    const auto errors = AiSettings::chainErrors(u" "_s + k8b, {k70b, k70b, k8b, kScout, kMistral});
    QCOMPARE(errors.size(), 5);
    QCOMPARE(opt(errors.at(0)), u"<none>"_s);
    // Index 1 repeats index 0, reported as position 2.
    QCOMPARE(opt(errors.at(1)), u"和第 2 順位重複"_s);
    QCOMPARE(opt(errors.at(2)), u"和第 1 順位相同，請改選其他模型或刪除"_s);
    // Indexes 3 and 4 exceed the fallback limit by position, even though only one earlier entry
    // was accepted; in the second list a repeat at index 3 gets the duplicate message instead, so
    // the duplicate check comes first.
    QCOMPARE(opt(errors.at(3)), u"最多 3 個備援順位"_s);
    QCOMPARE(opt(errors.at(4)), u"最多 3 個備援順位"_s);

    // A rejected entry is not remembered: its repeat is judged on its own.
    const auto bad = AiSettings::chainErrors(k8b, {u"@cf/"_s, u"@cf/"_s, kScout, u" "_s + kScout});
    QCOMPARE(opt(bad.at(0)), u"請輸入完整的模型 ID"_s);
    QCOMPARE(opt(bad.at(1)), u"請輸入完整的模型 ID"_s);
    QCOMPARE(opt(bad.at(2)), u"<none>"_s);
    QCOMPARE(opt(bad.at(3)), u"和第 4 順位重複"_s);
}

void TestAiRecords::defaultAndEffectiveChain()
{
    // The default chain skips the main model's provider, uses k8b for workers_ai, and uses an
    // external provider only when its model is set; with main k8b and no external models it is
    // empty.
    ProviderModels m = AiSettings::emptyProviderModels();
    m[u"openai"_s] = u"openai:gpt-4o"_s;
    m[u"gemini"_s] = u"gemini:gemini-2.0-flash"_s;
    QCOMPARE(AiSettings::defaultChain(u"openai:gpt-4o"_s, m),
             (QStringList{k8b, u"gemini:gemini-2.0-flash"_s}));
    QCOMPARE(AiSettings::defaultChain(k8b, AiSettings::emptyProviderModels()), QStringList());
    QCOMPARE(AiSettings::defaultChain(k8b, {}), QStringList());

    AiSettings s;
    s.chain = {kScout, k8b, k70b, kMistral, u"openai:gpt-4o"_s};
    // Of five entries only kScout, k70b and kMistral remain: k8b is left out and nothing after the
    // third kept entry survives.
    QCOMPARE(s.effectiveChain(), (QStringList{kScout, k70b, kMistral}));
    QVERIFY(!s.usesDefaultOrder());

    // With an empty chain, handoff gives no fallbacks and usesDefaultOrder is false; with
    // workers_ai, the chain is defaultChain of the gemini main model, which gives k8b then the
    // openai model.
    s.chain.clear();
    s.fallback = u"handoff"_s;
    QCOMPARE(s.effectiveChain(), QStringList());
    QVERIFY(!s.usesDefaultOrder());
    s.fallback = u"workers_ai"_s;
    s.model = u"gemini:gemini-2.0-flash"_s;
    s.providerModels = m;
    QCOMPARE(s.effectiveChain(), (QStringList{k8b, u"openai:gpt-4o"_s}));
    QVERIFY(s.usesDefaultOrder());
}

// ---- usage

void TestAiRecords::usage_data()
{
    // Rows render one field of AiUsage as text; percent is used divided by limit unless the reply
    // gives a numeric percent.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // 2500 / 10000 gives 25; a zero limit gives 0 instead of dividing.
    QTest::newRow("percent computed") << QByteArray(R"({"used_neurons_est":2500,"limit":10000})") << u"percent"_s
                                      << u"25"_s;
    QTest::newRow("percent no limit") << QByteArray(R"({"used_neurons_est":2500,"limit":0})") << u"percent"_s
                                      << u"0"_s;
    // A percent given as text is ignored and the computed 25 stands, while numeric 31.5 is taken.
    QTest::newRow("percent as text") << QByteArray(R"({"used_neurons_est":2500,"limit":10000,"percent":"30"})")
                                     << u"percent"_s << u"25"_s;
    QTest::newRow("percent given") << QByteArray(R"({"used_neurons_est":2500,"limit":10000,"percent":31.5})")
                                   << u"percent"_s << u"31.5"_s;
    QTest::newRow("used as text") << QByteArray(R"({"used_neurons_est":"12.5"})") << u"used"_s << u"12.5"_s;
    // remaining is the limit minus used, clamped at zero: 10000 - 2500 = 7500, and 12000 used
    // gives 0.
    QTest::newRow("remaining") << QByteArray(R"({"used_neurons_est":2500,"limit":10000})") << u"remaining"_s
                               << u"7500"_s;
    QTest::newRow("remaining over") << QByteArray(R"({"used_neurons_est":12000,"limit":10000})") << u"remaining"_s
                                    << u"0"_s;
    // degraded is a flag: 1 is true and the text "true" is not.
    QTest::newRow("degraded 1") << QByteArray(R"({"degraded":1})") << u"degraded"_s << u"true"_s;
    QTest::newRow("degraded text") << QByteArray(R"({"degraded":"true"})") << u"degraded"_s << u"false"_s;
    // reset_at is truncated like wholeOrNone, so .9 is dropped; a boolean leaves it empty.
    QTest::newRow("reset cut") << QByteArray(R"({"reset_at":1700000000.9})") << u"resetAt"_s << u"1700000000"_s;
    QTest::newRow("reset flag") << QByteArray(R"({"reset_at":true})") << u"resetAt"_s << u"<none>"_s;
    // Non-object history items are skipped; neuron text "5" is read and 2.5 calls rounds to 3.
    QTest::newRow("history items") << QByteArray(R"({"history":[{"date":"2025-03-01","neurons":"5","calls":2.5},7]})")
                                   << u"history"_s << u"2025-03-01:5:3"_s;
    QTest::newRow("history null") << QByteArray(R"({"history":null})") << u"history"_s << u""_s;
    // A non-object external leaves it empty, while an empty object yields a record with zero
    // calls.
    QTest::newRow("external not object") << QByteArray(R"({"external":[]})") << u"external"_s << u"<none>"_s;
    QTest::newRow("external object") << QByteArray(R"({"external":{}})") << u"external"_s << u"calls 0"_s;
}

void TestAiRecords::usage()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const auto u = AiUsage::fromJson(parse(json));
    // fromJson returns an empty optional on malformed input (see malformedHistory), so every row
    // here must parse.
    QVERIFY(u);
    QString got;
    if (field == "percent"_L1)
        got = QString::number(u->percent);
    else if (field == "used"_L1)
        got = QString::number(u->usedNeuronsEst);
    else if (field == "remaining"_L1)
        got = QString::number(u->remaining());
    else if (field == "degraded"_L1)
        got = flagText(u->degraded);
    else if (field == "resetAt"_L1)
        got = opt(u->resetAt);
    else if (field == "history"_L1) {
        QStringList parts;
        for (const UsageDay &d : u->history)
            parts << d.date + u':' + QString::number(d.neurons) + u':' + QString::number(d.calls);
        got = parts.join(u',');
    } else if (field == "external"_L1)
        got = u->external ? u"calls "_s + QString::number(u->external->calls) : u"<none>"_s;
    QCOMPARE(got, expected);
}

void TestAiRecords::externalUsage_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Rows render one field of AiExternalUsage; provider workers_ai is not kept, and neither is an
    // empty model.
    QTest::newRow("provider cf") << QByteArray(R"({"provider":"workers_ai"})") << u"provider"_s << u"<none>"_s;
    QTest::newRow("provider gemini") << QByteArray(R"({"provider":"gemini"})") << u"provider"_s << u"gemini"_s;
    QTest::newRow("empty model") << QByteArray(R"({"model":""})") << u"model"_s << u"<none>"_s;
    QTest::newRow("model") << QByteArray(R"({"model":"gpt-4o"})") << u"model"_s << u"gpt-4o"_s;
    // cost_usd must be a JSON number; text leaves it empty.
    QTest::newRow("cost text") << QByteArray(R"({"today":{"cost_usd":"0.5"}})") << u"cost"_s << u"<none>"_s;
    QTest::newRow("cost number") << QByteArray(R"({"today":{"cost_usd":0.5}})") << u"cost"_s << u"0.5"_s;
    // A zero token limit gives 0 percent unless the reply supplies one, as the next row's 12
    // shows.
    QTest::newRow("no limit") << QByteArray(R"({"limit_tokens":0,"today":{"in_tokens":50}})") << u"percent"_s
                              << u"0"_s;
    QTest::newRow("no limit given") << QByteArray(R"({"limit_tokens":0,"percent":12})") << u"percent"_s << u"12"_s;
    // in 150 plus out 100 (read from text) is 250 of 1000, which gives 25 percent.
    QTest::newRow("limit computed") << QByteArray(R"({"limit_tokens":1000,"today":{"in_tokens":150,"out_tokens":"100"}})")
                                    << u"percent"_s << u"25"_s;
    // A non-object today gives zero token counts, while limit_tokens text "300" is still read.
    QTest::newRow("today not object") << QByteArray(R"({"today":5,"limit_tokens":"300"})") << u"tokens"_s
                                      << u"0/0/300"_s;
    QTest::newRow("counts") << QByteArray(R"({"today":{"calls":3,"errors":1,"fallbacks":2}})") << u"counts"_s
                            << u"3/1/2"_s;
}

void TestAiRecords::externalUsage()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const auto e = AiExternalUsage::fromJson(parse(json));
    QVERIFY(e);
    QString got;
    if (field == "provider"_L1)
        got = opt(e->provider);
    else if (field == "model"_L1)
        got = opt(e->model);
    else if (field == "cost"_L1)
        got = opt(e->costUsd);
    else if (field == "percent"_L1)
        got = QString::number(e->percent);
    else if (field == "tokens"_L1)
        got = QString::number(e->inTokens) + u'/' + QString::number(e->outTokens) + u'/'
            + QString::number(e->limitTokens);
    else if (field == "counts"_L1)
        got = QString::number(e->calls) + u'/' + QString::number(e->errors) + u'/' + QString::number(e->fallbacks);
    QCOMPARE(got, expected);
}

void TestAiRecords::malformedHistory()
{
    // A history that is an object rejects the whole usage record, and the error text names the
    // history; the same holds inside external, while an item with only a date is accepted.
    QString error;
    QVERIFY(!AiUsage::fromJson(parse(R"({"history":{}})"), &error));
    QVERIFY(error.contains(u"history"_s));
    QVERIFY(!AiUsage::fromJson(parse(R"({"external":{"history":"x"}})")));
    QVERIFY(AiUsage::fromJson(parse(R"({"external":{"history":[{"date":"2025-03-01"}]}})")));
}

void TestAiRecords::filledHistory_data()
{
    // The filled history is 14 days ending on date_utc; items outside the window are dropped and
    // missing days get zero neurons.
    QTest::addColumn<QString>("dateUtc");
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("nonZero");  // date:neurons of the days with use

    // The window starts 13 days before the end, across the short month; the item 20 days back
    // falls outside and disappears.
    QTest::newRow("across february") << u"2025-03-02"_s
                                     << QByteArray(R"([{"date":"2025-02-28","neurons":10},{"date":"2025-03-02","neurons":3},{"date":"2025-02-10","neurons":99}])")
                                     << u"2025-02-17"_s << u"2025-03-02"_s << u"2025-02-28:10,2025-03-02:3"_s;
    // The window counts the leap day, so the start moves one day compared with a common year.
    QTest::newRow("leap day") << u"2024-03-05"_s << QByteArray(R"([{"date":"2024-02-29","neurons":7}])")
                              << u"2024-02-21"_s << u"2024-03-05"_s << u"2024-02-29:7"_s;
    QTest::newRow("year end") << u"2025-01-03"_s << QByteArray(R"([{"date":"2024-12-31","neurons":1}])")
                              << u"2024-12-21"_s << u"2025-01-03"_s << u"2024-12-31:1"_s;
    // Two items for the same day: the later one replaces the earlier, leaving 4 and not 1 or 5.
    QTest::newRow("later day replaces") << u"2025-03-02"_s
                                        << QByteArray(R"([{"date":"2025-03-01","neurons":1},{"date":"2025-03-01","neurons":4}])")
                                        << u"2025-02-17"_s << u"2025-03-02"_s << u"2025-03-01:4"_s;
    // An empty or unparsable date_utc makes the window end on the UTC day of now, 13 days after
    // its first day.
    QTest::newRow("empty date is today") << u""_s << QByteArray("[]") << u"2026-12-02"_s << u"2026-12-15"_s << u""_s;
    QTest::newRow("malformed date") << u"3/2/2025"_s << QByteArray("[]") << u"2026-12-02"_s << u"2026-12-15"_s
                                    << u""_s;
}

void TestAiRecords::filledHistory()
{
    QFETCH(QString, dateUtc);
    QFETCH(QByteArray, history);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, nonZero);
    // date_utc is inserted as a QString after parsing, so the empty row sends an empty string and
    // not a missing key.
    QJsonObject reply = parse("{\"history\":" + history + "}");
    reply.insert(u"date_utc"_s, dateUtc);
    const auto u = AiUsage::fromJson(reply);
    QVERIFY(u);
    // 23:30 UTC: the local day elsewhere may already be the next one.
    const QDateTime now(QDate(2026, 12, 15), QTime(23, 30), QTimeZone::utc());
    const QList<UsageDay> days = u->filledHistory(now);
    QCOMPARE(days.size(), 14);
    QCOMPARE(days.first().date, first);
    QCOMPARE(days.last().date, last);
    QStringList used;
    for (const UsageDay &d : days) {
        if (d.neurons > 0)
            used << d.date + u':' + QString::number(d.neurons);
    }
    QCOMPARE(used.join(u','), nonZero);
}

void TestAiRecords::providerKeysAndModels()
{
    // The map always holds exactly gemini and openai; a workers_ai entry is ignored, a missing
    // provider gets a default key, 1 counts as configured, and updated_at text is read as a
    // number.
    const auto keys = AiProviderKey::mapFromJson(
        parse(R"({"openai":{"configured":1,"last4":"abcd","updated_at":"1700000000"},"workers_ai":{"configured":true}})"));
    QCOMPARE(keys.keys(), (QStringList{u"gemini"_s, u"openai"_s}));
    QVERIFY(keys.value(u"openai"_s).configured);
    QCOMPARE(keys.value(u"openai"_s).last4, u"abcd"_s);
    QCOMPARE(opt(keys.value(u"openai"_s).updatedAt), u"1700000000"_s);
    QCOMPARE(keys.value(u"gemini"_s), AiProviderKey());
    // Input that is not an object still yields the two default entries.
    QCOMPARE(AiProviderKey::mapFromJson(QJsonValue(3)).size(), 2);
    // A flag given as text is not a flag here.
    QVERIFY(!AiProviderKey::fromJson(parse(R"({"configured":"true"})")).configured);

    // Only objects with a non-empty id are kept, so five items become two; the label falls back to
    // the id.
    const auto models = AiExtModel::listFromJson(valueOf(R"([{"id":"gpt-4o","label":"GPT-4o"},{"id":""},{"label":"x"},"y",{"id":"o1"}])"));
    QCOMPARE(models.size(), 2);
    QCOMPARE(models.at(0).label, u"GPT-4o"_s);
    QCOMPARE(models.at(1).label, u"o1"_s);
    QVERIFY(AiExtModel::listFromJson(QJsonValue(QJsonObject())).isEmpty());
}

// ---- knowledge

void TestAiRecords::kbDoc_data()
{
    // chars comes from a numeric chars field rounded (49.5 to 50); otherwise, including numeric
    // text, it is the content length, 14 for the first row.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chars from content") << QByteArray(R"({"content":"營業時間是每天十點到晚上八點"})") << u"chars"_s
                                        << u"14"_s;
    QTest::newRow("chars none") << QByteArray(R"({})") << u"chars"_s << u"0"_s;
    QTest::newRow("chars text ignored") << QByteArray(R"({"chars":"50","content":"abc"})") << u"chars"_s << u"3"_s;
    QTest::newRow("chars number") << QByteArray(R"({"chars":49.5,"content":"abc"})") << u"chars"_s << u"50"_s;
    // status is "disabled" only on an exact match and "active" otherwise; source is "file" only on
    // an exact match and "text" otherwise.
    QTest::newRow("status capital") << QByteArray(R"({"status":"Disabled"})") << u"status"_s << u"active"_s;
    QTest::newRow("status disabled") << QByteArray(R"({"status":"disabled"})") << u"status"_s << u"disabled"_s;
    QTest::newRow("source upload") << QByteArray(R"({"source":"upload"})") << u"source"_s << u"text"_s;
    QTest::newRow("source file") << QByteArray(R"({"source":"file"})") << u"source"_s << u"file"_s;
    QTest::newRow("content not text") << QByteArray(R"({"content":5})") << u"content"_s << u"<none>"_s;
    // fileExt is the lower-cased part after the last dot; no dot or a trailing dot gives empty
    // text.
    QTest::newRow("ext upper") << QByteArray(R"({"file_name":"價目表.PDF"})") << u"ext"_s << u"pdf"_s;
    QTest::newRow("ext none") << QByteArray(R"({"file_name":"readme"})") << u"ext"_s << u""_s;
    QTest::newRow("ext trailing dot") << QByteArray(R"({"file_name":"notes."})") << u"ext"_s << u""_s;
    // created_at is read from text, while a boolean updated_at leaves it empty.
    QTest::newRow("times") << QByteArray(R"({"created_at":"17","updated_at":false})") << u"times"_s
                           << u"17/<none>"_s;
}

void TestAiRecords::kbDoc()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const KbDoc d = KbDoc::fromJson(parse(json));
    QString got;
    if (field == "chars"_L1)
        got = QString::number(d.chars);
    else if (field == "status"_L1)
        got = d.status;
    else if (field == "source"_L1)
        got = d.source;
    else if (field == "content"_L1)
        got = opt(d.content);
    else if (field == "ext"_L1)
        got = d.fileExt();
    else if (field == "times"_L1)
        got = opt(d.createdAt) + u'/' + opt(d.updatedAt);
    QCOMPARE(got, expected);
}

void TestAiRecords::kbList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("items");
    QTest::addColumn<qint64>("totalChars");
    // totalChars sums the chars of items that are not disabled: 100 + 50 = 150, with the disabled
    // 70 left out; text totals are ignored and a numeric total_chars, 120 here, replaces the sum
    // of 100.
    QTest::newRow("summed") << QByteArray(R"({"items":[{"chars":100},{"chars":50},{"chars":70,"status":"disabled"}]})")
                            << 3 << qint64(150);
    QTest::newRow("total as text") << QByteArray(R"({"items":[{"chars":100},{"chars":50},{"chars":70,"status":"disabled"}],"total_chars":"999"})")
                                   << 3 << qint64(150);
    QTest::newRow("total given") << QByteArray(R"({"items":[{"chars":100}],"total_chars":120})") << 1 << qint64(120);
    QTest::newRow("no items") << QByteArray(R"({})") << 0 << qint64(0);
    // Items that are not objects are skipped, so only one of three is kept.
    QTest::newRow("odd items skipped") << QByteArray(R"({"items":[1,"x",{"chars":5}]})") << 1 << qint64(5);
}

void TestAiRecords::kbList()
{
    QFETCH(QByteArray, json);
    QFETCH(int, items);
    QFETCH(qint64, totalChars);
    const auto list = KbList::fromJson(parse(json));
    QVERIFY(list);
    QCOMPARE(list->items.size(), items);
    QCOMPARE(list->totalChars, totalChars);
}

void TestAiRecords::responses()
{
    // An object where a list of items is expected rejects the whole list.
    QVERIFY(!KbList::fromJson(parse(R"({"items":{}})")));
    // fromResponse reads the item when doc is null, but a doc of the wrong type rejects the
    // response, and so does a response with neither key.
    auto doc = KbDoc::fromResponse(parse(R"({"doc":null,"item":{"id":4}})"));
    QVERIFY(doc);
    QCOMPARE(doc->id, 4);
    QVERIFY(!KbDoc::fromResponse(parse(R"({"doc":"x","item":{"id":4}})")));
    QVERIFY(!KbDoc::fromResponse(parse(R"({})")));

    // For misses, a non-object miss still falls back to the item, so this response gives id 9; an
    // unusable miss with no item is rejected.
    auto miss = AiMiss::fromResponse(parse(R"({"miss":"x","item":{"id":9}})"));
    QVERIFY(miss);
    QCOMPARE(miss->id, 9);
    QVERIFY(!AiMiss::fromResponse(parse(R"({"miss":[]})")));

    // copyWith changes only status, and disabled() follows the new status.
    const KbDoc edited = KbDoc::fromJson(parse(R"({"id":2,"title":"a","chars":9})")).copyWith({.status = u"disabled"_s});
    QCOMPARE(edited.title, u"a"_s);
    QCOMPARE(edited.chars, 9);
    QVERIFY(edited.disabled());

    // toJson writes only the role and text keys, so it compares equal to an object of exactly
    // those two.
    ChatTurn turn{u"user"_s, u"幾點開門？"_s};
    QCOMPARE(turn.toJson(), parse(R"({"role":"user","text":"幾點開門？"})"));
}

void TestAiRecords::miss_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // lastAt falls back to created_at when last_at is absent; count defaults to 1 and reads
    // numeric text.
    QTest::newRow("last from created") << QByteArray(R"({"created_at":100})") << u"lastAt"_s << u"100"_s;
    QTest::newRow("last given") << QByteArray(R"({"created_at":100,"last_at":200})") << u"lastAt"_s << u"200"_s;
    QTest::newRow("count default") << QByteArray(R"({})") << u"count"_s << u"1"_s;
    QTest::newRow("count text") << QByteArray(R"({"count":"4"})") << u"count"_s << u"4"_s;
    // An empty user id is treated as absent, while a number is turned into its text.
    QTest::newRow("user empty") << QByteArray(R"({"line_user_id":""})") << u"user"_s << u"<none>"_s;
    QTest::newRow("user number") << QByteArray(R"({"line_user_id":12})") << u"user"_s << u"12"_s;
    // reason defaults to handoff only when the key is missing; an empty reason is kept as empty.
    QTest::newRow("reason default") << QByteArray(R"({})") << u"reason"_s << u"handoff"_s;
    QTest::newRow("reason empty") << QByteArray(R"({"reason":""})") << u"reason"_s << u""_s;
    QTest::newRow("status default") << QByteArray(R"({})") << u"status"_s << u"open"_s;
    QTest::newRow("conversation") << QByteArray(R"({"conversation_id":"31"})") << u"conversation"_s << u"31"_s;
}

void TestAiRecords::miss()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const AiMiss m = AiMiss::fromJson(parse(json));
    QString got;
    if (field == "lastAt"_L1)
        got = opt(m.lastAt);
    else if (field == "count"_L1)
        got = QString::number(m.count);
    else if (field == "user"_L1)
        got = opt(m.lineUserId);
    else if (field == "reason"_L1)
        got = m.reason;
    else if (field == "status"_L1)
        got = m.status;
    else if (field == "conversation"_L1)
        got = opt(m.conversationId);
    QCOMPARE(got, expected);

    // Known reasons get a label, an empty reason gets a generic label, and unknown codes pass
    // through unchanged.
    QCOMPARE(AiMiss::reasonLabel(u"fallback"_s), u"無法回答"_s);
    QCOMPARE(AiMiss::reasonLabel(u""_s), u"其他"_s);
    QCOMPARE(AiMiss::reasonLabel(u"weird"_s), u"weird"_s);
    // The two-argument copyWith sets status and answer and keeps the other fields, such as count.
    const AiMiss resolved = m.copyWith(u"resolved"_s, u"答案"_s);
    QCOMPARE(resolved.status, u"resolved"_s);
    QCOMPARE(resolved.answer, u"答案"_s);
    QCOMPARE(resolved.count, m.count);
}

void TestAiRecords::testResult()
{
    // Sources are deduplicated (the repeated doc 3 and repeated plain titles each collapse), plain
    // text becomes a source without a doc id, and an item with an empty title is dropped, leaving
    // two.
    const auto r = AiTestResult::fromJson(parse(R"({
        "reply":"您好","sources":[{"doc_id":3,"title":"價目表"},{"doc_id":3,"title":"價目表"},"交通方式","交通方式",{"doc_id":5,"title":""}],
        "error":"","ms":"1200","booking_intent":{"service":{"title":"剪髮"}}})"));
    QVERIFY(r);
    // With no source key the result reports "ai"; an empty error becomes nullopt and ms is read
    // from text.
    QCOMPARE(r->source, u"ai"_s);
    QCOMPARE(r->sources.size(), 2);
    QCOMPARE(opt(r->sources.at(0).docId), u"3"_s);
    QCOMPARE(opt(r->sources.at(1).docId), u"<none>"_s);
    QCOMPARE(r->sources.at(1).title, u"交通方式"_s);
    QCOMPARE(r->error, std::nullopt);
    QCOMPARE(r->ms, 1200);
    QVERIFY(r->bookingIntent);
    QCOMPARE(r->bookingIntent->service, u"剪髮"_s);
    // A sources value that is not a list rejects the whole result.
    QVERIFY(!AiTestResult::fromJson(parse(R"({"sources":"x"})")));
    // Unknown source codes pass through sourceLabel unchanged and get no help text.
    QCOMPARE(AiTestResult::sourceLabel(u"skip_keyword"_s), u"不回覆"_s);
    QCOMPARE(AiTestResult::sourceLabel(u"mystery"_s), u"mystery"_s);
    QCOMPARE(AiTestResult::sourceHelp(u"mystery"_s), QString());
}

void TestAiRecords::attempts()
{
    // Attempts without a model are dropped, and the provider comes from the model prefix; 1234 ms
    // is shown as 1.2 seconds.
    auto list = AiAttempt::listFromJson(valueOf(R"([{"model":"@cf/meta/llama-3.3-70b-instruct-fp8-fast","ok":true,"ms":1234},{"ok":true}])"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).provider, u"workers_ai"_s);
    QCOMPARE(AiAttempt::describeAll(list), u"① Cloudflare Llama 3.3 70B：成功 1.2 秒"_s);

    // An unknown provider value is replaced by the one its model prefix gives; a list whose
    // attempts all failed ends with a handoff step after the arrows.
    list = AiAttempt::listFromJson(valueOf(R"([{"model":"openai:gpt-4o","provider":"nonsense","error":"timeout","ms":20000},{"model":"gemini:gemini-2.0-flash","error":"no_key","ms":0}])"));
    QCOMPARE(list.at(0).provider, u"openai"_s);
    QCOMPARE(AiAttempt::describeAll(list),
             u"① OpenAI gpt-4o：逾時 → ② Gemini gemini-2.0-flash：未設定 API key（跳過） → 轉真人客服"_s);

    // Twenty-one identical failed attempts check the numbering: circled numerals run up to 20, and
    // the 21st is written in parentheses.
    QList<AiAttempt> many(21, AiAttempt{u"@cf/a/b"_s, u"workers_ai"_s, false, QString(), 5});
    const QString all = AiAttempt::describeAll(many);
    QVERIFY(all.contains(u"⑳ Cloudflare b：失敗"_s));
    QVERIFY(all.contains(u"(21) Cloudflare b：失敗"_s));
    // An empty list describes to empty text, and toJson keeps a zero ms as the integer 0.
    QVERIFY(AiAttempt::describeAll({}).isEmpty());
    QCOMPARE(list.at(1).toJson().value("ms"_L1).toInteger(), 0);
}

void TestAiRecords::bookingIntent_data()
{
    // Each expected string lists the label/value pairs from entries(); action and resource rows
    // appear only when given, and the other fields show a placeholder when missing.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("entries");
    QTest::newRow("only evening") << QByteArray(R"({"period":"evening"})")
                                  << u"服務=未指定|日期=未指定|時間=晚上（時段偏好）|人數=未指定"_s;
    // "intent" is read as the action and service_name as the service; an ISO date is shown as
    // month/day with the weekday, and quantity gets a unit suffix.
    QTest::newRow("full") << QByteArray(R"({"intent":"reschedule","service_name":"染髮","resource":{"name":"Amy"},"date":"2025-03-02","time":"14:00","quantity":2})")
                          << u"動作=改期|服務=染髮|對象=Amy|日期=3/2（週日）|時間=14:00|人數=2 位"_s;
    // An unknown action and a date in free text are shown as given.
    QTest::newRow("odd date") << QByteArray(R"({"action":"dance","date":"下週二"})")
                              << u"動作=dance|服務=未指定|日期=下週二|時間=未指定|人數=未指定"_s;
    // A known period is mapped to a label and an unknown one is kept, both marked as a period
    // preference.
    QTest::newRow("period other") << QByteArray(R"({"action":"book","period":"night","date":"2025-03-03"})")
                                  << u"動作=新預約|服務=未指定|日期=3/3（週一）|時間=night（時段偏好）|人數=未指定"_s;
}

void TestAiRecords::bookingIntent()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, entries);
    QStringList parts;
    for (const auto &[label, value] : BookingIntent::fromJson(parse(json)).entries())
        parts << label + u'=' + value;
    QCOMPARE(parts.join(u'|'), entries);
    // actionLabel maps a known action code to its label.
    QCOMPARE(BookingIntent::actionLabel(u"my_bookings"_s), u"查詢預約"_s);
}

// QTEST_APPLESS_MAIN builds a main that runs every slot without creating an application object.
QTEST_APPLESS_MAIN(TestAiRecords)
#include "tst_ai_records.moc"
