/*
 * AiSettingsDraft holds the form's editable copy of the AI settings next to base, the last loaded
 * record. apply loads a record into the fields, and follow adopts a newer record only while
 * nothing is unsaved. The field checks parse the typed text, and composedModel joins provider and
 * model into one id that current() places into a new record built on base. dirty compares that
 * record with baseCmp(), valid gathers the field errors, and saveChange pairs the new record with
 * the one to compare against. The version gates decide which features the record may carry.
 */
#include "features/ai/ai_settings_draft.h"

#include "models/account.h"
#include "widgets/common/format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using models::AiProvider;
using models::AiSettings;

namespace widgets {

namespace {

// Digits with "," removed and blanks trimmed, as a whole number.
std::optional<qint64> wholeOf(const QString &text)
{
    // Commas are removed before trimming, so "1,234 " becomes 1234. At most 18 digits are
    // accepted, which stays within qint64. Empty text, decimals or letters give nullopt.
    const QString t = QString(text).remove(u',').trimmed();
    static const QRegularExpression digits(u"^[+-]?\\d{1,18}$"_s);
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return t.toLongLong();
}

bool providerOwnsKey(const AiSettingsDraft &d, const QString &p)
{
    return d.keys.value(p).configured;
}

} // namespace

// Overwrites every field from the record and clears the remembered per-provider models. The chain
// is left empty when the record uses the default order. Returns whether the provider differs from
// the one shown before.
bool AiSettingsDraft::apply(const AiSettings &record)
{
    base = record;
    groupReply = record.groupReply;
    groupMentionOnly = record.groupMentionOnly;
    // The stored alert percent is clamped into the slider's range, so an out-of-range record still
    // gives a valid field.
    alert = int(std::clamp<qint64>(record.alertPercent, kAlertMin, kAlertMax));
    kbChars = record.kbContextChars;
    limit = QString::number(record.dailyNeuronLimit);
    const QString newProvider = AiProvider::of(record.model);
    const bool providerChanged = newProvider != provider;
    provider = newProvider;
    modelDrafts.clear();
    model = AiProvider::idOf(record.model);
    fallback = record.fallback;
    chainDefault = record.usesDefaultOrder();
    chain = chainDefault ? QStringList() : record.effectiveChain();
    extLimit = QString::number(record.extDailyTokenLimit);
    priceIn = fmtPrice(record.extPriceIn);
    priceOut = fmtPrice(record.extPriceOut);
    return providerChanged;
}

// The enabled flag is always adopted. Other changes replace the draft only when there are no
// unsaved edits, in which case this returns true.
bool AiSettingsDraft::follow(const AiSettings &record)
{
    if (record.enabled != base.enabled)
        base.enabled = record.enabled;
    if (!record.sameSettings(base) && !dirty()) {
        apply(record);
        return true;
    }
    return false;
}

QString AiSettingsDraft::defaultModelFor(const QString &id) const
{
    // The saved model is reused only when it belongs to the chosen provider. Otherwise Workers AI
    // gets kCfDefault and external providers start empty.
    if (AiProvider::of(base.model) == id)
        return AiProvider::idOf(base.model);
    if (id == AiProvider::workersAi)
        return kCfDefault;
    return {};
}

bool AiSettingsDraft::selectProvider(const QString &id)
{
    // Returns false when the provider does not change, or when it is external and the worker is
    // too old for external providers.
    if (id == provider || (AiProvider::isExternal(id) && !extSupported()))
        return false;
    // The model typed for the old provider is kept, so switching back restores it instead of the
    // default.
    modelDrafts.insert(provider, model);
    provider = id;
    model = modelDrafts.contains(id) ? modelDrafts.value(id) : defaultModelFor(id);
    return true;
}

// --- gates ---

bool AiSettingsDraft::extSupported() const
{
    // An unknown (empty) worker version passes this gate and testSupported. In contrast,
    // chainSupported and groupSupported need a known version unless the record already carries
    // their keys.
    return !providersUnsupported
           && (workerVersion.isEmpty() || models::compareVersions(workerVersion, u"0.6.0"_s) >= 0);
}

bool AiSettingsDraft::chainSupported() const
{
    return base.hasChainKeys
           || (!workerVersion.isEmpty() && models::compareVersions(workerVersion, u"0.12.0"_s) >= 0);
}

bool AiSettingsDraft::groupSupported() const
{
    return base.hasGroupKeys
           || (!workerVersion.isEmpty() && models::compareVersions(workerVersion, u"0.11.0"_s) >= 0);
}

bool AiSettingsDraft::testSupported() const
{
    return !testUnsupported
           && (workerVersion.isEmpty() || models::compareVersions(workerVersion, u"0.7.0"_s) >= 0);
}

// --- fields ---

std::optional<qint64> AiSettingsDraft::limitValue() const
{
    return wholeOf(limit);
}

std::optional<QString> AiSettingsDraft::limitErr() const
{
    const auto v = limitValue();
    if (!v)
        return u"請輸入數字"_s;
    // The range message is built from kLimitMin and kLimitMax, so it follows those constants.
    if (*v < kLimitMin || *v > kLimitMax)
        return u"請輸入 "_s + kit::fmtInt(double(kLimitMin)) + u"～"_s + kit::fmtInt(double(kLimitMax));
    return std::nullopt;
}

QString AiSettingsDraft::composedModel() const
{
    // Ids that already carry an "openai:" or "gemini:" prefix are returned as they are. Workers AI
    // is always composed, even with an empty id. An external provider with an empty id falls back
    // to the saved model.
    const QString t = model.trimmed();
    if (t.startsWith("openai:"_L1) || t.startsWith("gemini:"_L1))
        return t;
    if (provider == AiProvider::workersAi || !t.isEmpty())
        return AiProvider::compose(provider, t);
    return base.model;
}

std::optional<QString> AiSettingsDraft::testModelId() const
{
    // An external provider with nothing typed has no model to test, so no test id is returned.
    if (external() && model.trimmed().isEmpty())
        return std::nullopt;
    return composedModel();
}

bool AiSettingsDraft::external() const
{
    return AiProvider::isExternal(provider);
}

std::optional<QString> AiSettingsDraft::modelErr() const
{
    const QString m = composedModel();
    const QString p = AiProvider::of(m);
    const QString id = AiProvider::idOf(m);
    // The checks run in order: empty id, length, Workers AI "@" prefix, worker version,
    // whitespace, then the API key. The first failure is the message shown.
    if (id.isEmpty())
        return p == AiProvider::workersAi ? u"請選擇或輸入模型"_s : u"請從清單選擇或輸入模型 ID"_s;
    if (m.size() > kModelMaxLength)
        return u"模型名稱太長"_s;
    if (p == AiProvider::workersAi) {
        if (!m.startsWith(u'@'))
            return u"模型名稱以 @cf/ 或 @hf/ 開頭（外部模型用 openai: 或 gemini:）"_s;
        return std::nullopt;
    }
    if (!extSupported())
        return u"需要先把雲端客服更新到 0.6.0"_s;
    static const QRegularExpression space(u"\\s"_s);
    if (id.contains(space))
        return u"模型 ID 不可包含空白"_s;
    // The key check waits until providers have loaded, so an unknown key state is not reported as
    // missing.
    if (providersLoaded && !providerOwnsKey(*this, p))
        return u"請先設定 "_s + AiProvider::displayName(p) + u" API key"_s;
    return std::nullopt;
}

AiSettings AiSettingsDraft::baseCmp() const
{
    // Without chain support, base is compared as it is. With it, providerModels is filled from the
    // saved model, which matches the shape that current() produces, so an untouched draft compares
    // equal.
    if (!chainSupported())
        return base;
    AiSettings::Changes c;
    c.providerModels = base.providerModelsWith(base.model, true);
    AiSettings out = base.copyWith(c);
    out.hasChainKeys = base.hasChainKeys;
    return out;
}

models::ProviderModels AiSettingsDraft::draftProviderModels() const
{
    return baseCmp().providerModelsWith(composedModel());
}

QStringList AiSettingsDraft::shownChain() const
{
    // A custom order is shown as stored. The default order is computed from the main model and
    // each provider's last chosen model.
    if (!chainDefault)
        return chain;
    return AiSettings::defaultChain(composedModel(), draftProviderModels());
}

QList<std::optional<QString>> AiSettingsDraft::chainErrs() const
{
    // Only a custom order on a supporting worker is checked. Otherwise this returns one empty
    // result per shown entry, so callers can index it in step with shownChain.
    if (chainSupported() && !chainDefault)
        return AiSettings::chainErrors(composedModel(), chain);
    return QList<std::optional<QString>>(shownChain().size());
}

std::optional<QString> AiSettingsDraft::chainErr() const
{
    const auto errs = chainErrs();
    for (int i = 0; i < errs.size(); ++i) {
        if (errs[i])
            return u"AI 使用順序第 "_s + QString::number(i + 2) + u" 順位："_s + *errs[i];
    }
    return std::nullopt;
}

bool AiSettingsDraft::extInUse() const
{
    if (external())
        return true;
    if (!chainSupported())
        return false;
    const QStringList entries = shownChain();
    // With chain support, any external entry in the shown order also counts, so its limit and
    // price fields are validated.
    return std::any_of(entries.begin(), entries.end(),
                       [](const QString &e) { return AiProvider::isExternal(AiProvider::of(e)); });
}

QString AiSettingsDraft::extVendors() const
{
    bool openai = false;
    bool gemini = false;
    QStringList entries{composedModel()};
    if (chainSupported())
        entries += shownChain();
    for (const QString &e : entries) {
        const QString t = e.trimmed();
        openai = openai || t.startsWith("openai:"_L1);
        gemini = gemini || t.startsWith("gemini:"_L1);
    }
    // Names are gathered from the main model and the shown chain. For example, "openai:x" and
    // "gemini:y" give "OpenAI／Gemini". When neither prefix appears, the current provider's display
    // name is used.
    if (!openai && !gemini)
        return AiProvider::displayName(provider);
    QStringList names;
    if (openai)
        names << u"OpenAI"_s;
    if (gemini)
        names << u"Gemini"_s;
    return names.join(u"／"_s);
}

std::optional<qint64> AiSettingsDraft::extLimitValue() const
{
    return wholeOf(extLimit);
}

std::optional<QString> AiSettingsDraft::extLimitErr() const
{
    const auto v = extLimitValue();
    if (!v)
        return u"請輸入數字（0＝不限制）"_s;
    if (*v < 0 || *v > kExtLimitMax)
        return u"請輸入 0～"_s + kit::fmtInt(double(kExtLimitMax));
    return std::nullopt;
}

std::optional<double> AiSettingsDraft::priceValue(const QString &text)
{
    const QString t = text.trimmed();
    // An empty price reads as 0. The pattern also accepts "1." and ".5".
    if (t.isEmpty())
        return 0.0;
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"_s);
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

std::optional<QString> AiSettingsDraft::priceErr(const QString &text)
{
    const auto v = priceValue(text);
    if (!v)
        return u"請輸入數字"_s;
    if (*v < 0 || *v > kPriceMax)
        return u"請輸入 0～10,000"_s;
    return std::nullopt;
}

bool AiSettingsDraft::extValid() const
{
    return !extInUse() || (!extLimitErr() && !priceErr(priceIn) && !priceErr(priceOut));
}

QString AiSettingsDraft::fmtPrice(double price)
{
    // Zero shows as an empty field. Other prices get four decimals, then trailing zeros and a bare
    // point are dropped. For example, 0.15 gives "0.1500" and then "0.15", and 2 gives "2.0000",
    // then "2.", then "2".
    if (price == 0)
        return {};
    QString s = QString::number(price, 'f', 4);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

// --- the record ---

std::optional<AiSettings> AiSettingsDraft::current() const
{
    const auto limitV = limitValue();
    // There is no record while the daily limit is not a whole number. dirty then treats the draft
    // as changed.
    if (!limitV)
        return std::nullopt;
    AiSettings::Changes c;
    c.model = composedModel();
    c.dailyNeuronLimit = *limitV;
    c.alertPercent = alert;
    c.kbContextChars = kbChars;
    const bool chains = chainSupported();
    // On chain-capable workers the fallback follows the order: "workers_ai" for the default order,
    // "handoff" for a custom one. Older workers keep the draft's own fallback.
    c.fallback = chains ? (chainDefault ? u"workers_ai"_s : u"handoff"_s) : fallback;
    if (chains) {
        QStringList trimmed;
        if (!chainDefault) {
            // The default order is saved as an empty chain. Custom entries are saved trimmed.
            for (const QString &e : chain)
                trimmed << e.trimmed();
        }
        c.chain = trimmed;
        c.providerModels = draftProviderModels();
    }
    // An invalid token limit keeps the stored limit rather than blocking the record.
    c.extDailyTokenLimit = extLimitErr() ? base.extDailyTokenLimit : *extLimitValue();
    // A price field still showing the stored price as it was opened keeps
    // the stored value: the field shows four decimals at most, and reading
    // it back would change a finer price nobody touched.
    const auto price = [](const QString &text, double stored) {
        if (text == fmtPrice(stored) || priceErr(text))
            return stored;
        return *priceValue(text);
    };
    c.extPriceIn = price(priceIn, base.extPriceIn);
    c.extPriceOut = price(priceOut, base.extPriceOut);
    // Group flags are set only when they differ from the saved record, so unchanged flags are left
    // out of the change.
    if (groupReply != base.groupReply)
        c.groupReply = groupReply;
    if (groupMentionOnly != base.groupMentionOnly)
        c.groupMentionOnly = groupMentionOnly;
    return base.copyWith(c);
}

bool AiSettingsDraft::dirty() const
{
    const auto cur = current();
    // An invalid external field also counts as a change, so the unsaved bar stays up and shows the
    // error.
    return !cur || !cur->sameSettings(baseCmp()) || !extValid();
}

bool AiSettingsDraft::valid() const
{
    // Valid means no field error at all: daily limit, model, external fields and chain.
    return !limitErr() && !modelErr() && extValid() && !chainErr();
}

QString AiSettingsDraft::barMessage(bool savingTest) const
{
    // The message priority is: a test in progress, then a plain unsaved notice when valid, then
    // the model error, then the chain error, then a general hint.
    if (savingTest)
        return u"正在測試模型…"_s;
    if (valid())
        return u"AI 設定有尚未儲存的變更"_s;
    if (const auto e = modelErr())
        return *e;
    if (const auto e = chainErr())
        return *e;
    return u"請先修正標示紅字的欄位"_s;
}

models::AiSettingsChange AiSettingsDraft::saveChange() const
{
    // Keys the saved record lacks compare as their defaults, so that they
    // are sent only once the user changed them.
    AiSettings compareTo = baseCmp();
    // Marking both key groups as present makes the missing keys compare as their defaults.
    compareTo.hasGroupKeys = true;
    compareTo.hasChainKeys = true;
    return {current(), compareTo};
}

bool AiSettingsDraft::needsPreSaveTest() const
{
    const QString m = composedModel();
    // A test is needed only when the main model is external, differs from the saved model, and the
    // worker can run tests.
    return AiProvider::isExternal(AiProvider::of(m)) && m != base.model.trimmed() && testSupported();
}

} // namespace widgets
