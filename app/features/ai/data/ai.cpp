/*
 * Implements the AI records: the fixed model catalogue, provider parsing from id prefixes,
 * error-code labels, and the settings record. The settings are read from the Worker's JSON through
 * the `ai_read` helpers, written back with presence flags, compared and hashed. They also compute
 * and check the fallback chain. `AiProvider::ids()` fixes the provider order used by the default
 * chain, the provider map and equality.
 */
#include "features/ai/data/ai.h"

#include "models/json_read.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

using namespace ai_read;

namespace {

// Uses `QChar::isSpace`, so tabs, newlines and other Unicode spaces count, not just the ASCII
// space.
bool isWhite(QChar c)
{
    return c.isSpace();
}

bool hasWhite(const QString &s)
{
    return std::any_of(s.cbegin(), s.cend(), isWhite);
}

// The prefixes include the colon and are matched case-sensitively against trimmed ids.
const QString kOpenAiPrefix = u"openai:"_s;
const QString kGeminiPrefix = u"gemini:"_s;

} // namespace

// ---- Model catalogue

const QList<AiModelOption> &AiModelOption::all()
{
    // Fields follow the struct order from `id` to `thinking`. Only the first entry is recommended;
    // the last two have no daily count and are marked as thinking.
    static const QList<AiModelOption> options = {
        {u"@cf/meta/llama-3.1-8b-instruct-fast"_s, u"Llama 3.1 8B（最省額度）"_s,
         u"約 0.5 秒，每天約 600 則；知識庫沒寫的問題偶爾會自行猜測"_s, u"Llama 3.1 8B"_s, u"最省額度・回覆最快"_s,
         u"約 0.5 秒"_s, 5, 3, 600, true, false},
        {u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s, u"Llama 3.3 70B（最準確）"_s,
         u"約 1 秒，每天約 100 則；回答最完整，不知道時會轉真人"_s, u"Llama 3.3 70B"_s, u"最準確・回答最完整"_s,
         u"約 1 秒"_s, 4, 5, 100, false, false},
        {u"@cf/meta/llama-4-scout-17b-16e-instruct"_s, u"Llama 4 Scout 17B"_s,
         u"約 1.3 秒，每天約 125 則；準確度接近 70B"_s, u"Llama 4 Scout 17B"_s, u"準確度接近 70B"_s, u"約 1.3 秒"_s, 4,
         4, 125, false, false},
        {u"@cf/mistralai/mistral-small-3.1-24b-instruct"_s, u"Mistral Small 3.1 24B"_s, u"約 1–2 秒，每天約 100 則"_s,
         u"Mistral Small 3.1"_s, u"均衡"_s, u"約 1–2 秒"_s, 3, 4, 100, false, false},
        {u"@cf/google/gemma-4-26b-a4b-it"_s, u"Gemma 4 26B"_s,
         u"會先思考再回答，約 4–8 秒，容易逾時轉人工，不建議即時客服"_s, u"Gemma 4 26B"_s, u"先思考再回答"_s,
         u"約 4–8 秒"_s, 1, 4, std::nullopt, false, true},
        {u"@cf/zai-org/glm-4.7-flash"_s, u"GLM 4.7 Flash"_s, u"會先思考再回答，約 6 秒，容易逾時轉人工，不建議即時客服"_s,
         u"GLM 4.7 Flash"_s, u"先思考再回答"_s, u"約 6 秒"_s, 1, 3, std::nullopt, false, true},
    };
    return options;
}

const AiModelOption *AiModelOption::byId(const QString &id)
{
    // Exact, untrimmed match; the returned pointer points into the static list, so it stays valid.
    for (const AiModelOption &o : all()) {
        if (o.id == id)
            return &o;
    }
    return nullptr;
}

QString AiModelOption::shortId(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    // For example, "@cf/meta/llama-3.1-8b-instruct-fast" gives "llama-3.1-8b-instruct-fast".
    return slash < 0 ? id : id.mid(slash + 1);
}

// ---- Providers

const QStringList &AiProvider::ids()
{
    // This order drives `defaultChain()`, the entries written under "provider_models", and the
    // keys `emptyProviderModels()` fills.
    static const QStringList list = {workersAi, openai, gemini};
    return list;
}

QString AiProvider::displayName(const QString &provider)
{
    if (provider == openai)
        return u"OpenAI"_s;
    if (provider == gemini)
        return u"Gemini"_s;
    return u"Cloudflare"_s;
}

QString AiProvider::of(const QString &modelId)
{
    const QString t = modelId.trimmed();
    if (t.startsWith(kOpenAiPrefix))
        return openai;
    if (t.startsWith(kGeminiPrefix))
        return gemini;
    // Anything without an external prefix counts as Workers AI, including empty text and "@hf/"
    // ids.
    return workersAi;
}

QString AiProvider::idOf(const QString &modelId)
{
    const QString t = modelId.trimmed();
    const QString provider = of(t);
    if (provider == workersAi)
        return t;
    // Drops the provider name and its colon: "openai: gpt-4o" gives "gpt-4o", and "openai:" alone
    // gives empty text, which callers treat as incomplete.
    return t.mid(provider.size() + 1).trimmed();
}

QString AiProvider::compose(const QString &provider, const QString &modelPart)
{
    const QString part = modelPart.trimmed();
    // Adds the prefix only for an external provider and an unprefixed part. `compose("openai",
    // "gemini:x")` gives "gemini:x"; `compose("workers_ai", "x")` gives "x".
    if (isExternal(provider.trimmed()) && of(part) == workersAi)
        return provider.trimmed() + u':' + part;
    return part;
}

bool AiProvider::isExternal(const QString &provider)
{
    const QString p = provider.trimmed();
    return p == openai || p == gemini;
}

bool AiProvider::isLight(const QString &modelName)
{
    const QString n = modelName.trimmed().toLower();
    // Case-insensitive substring test: "gpt-4o-mini" is light, while "flash-thinking" is not.
    return (n.contains("mini"_L1) || n.contains("flash"_L1) || n.contains("nano"_L1)) && !n.contains("thinking"_L1);
}

QString AiProvider::displayModel(const QString &modelId)
{
    const QString t = modelId.trimmed();
    if (t.isEmpty())
        return {};
    const QString provider = of(t);
    if (provider == workersAi) {
        // A catalogue id shows its short name or label, an unknown Workers id shows its last
        // segment, and an external id shows something like "OpenAI · gpt-4o".
        if (const AiModelOption *o = AiModelOption::byId(t))
            return o->shortName.isEmpty() ? o->label : o->shortName;
        return AiModelOption::shortId(t);
    }
    return displayName(provider) + u" · "_s + idOf(t);
}

QString AiProvider::chainLabel(const QString &modelId)
{
    const QString t = modelId.trimmed();
    if (t.isEmpty())
        return {};
    const QString provider = of(t);
    if (provider == workersAi)
        return u"Cloudflare "_s + displayModel(t);
    // Workers ids get "Cloudflare " before their display model; external ids give, for example,
    // "OpenAI gpt-4o".
    return displayName(provider) + u' ' + idOf(t);
}

namespace {

struct ErrorTexts {
    const char16_t *code;
    const char16_t *label;
    const char16_t *attempt;
};

// Each code maps to a full label for summaries and a shorter one for a single attempt.
constexpr ErrorTexts kErrorTexts[] = {
    {u"timeout", u"回覆逾時", u"逾時"},
    {u"invalid_key", u"API key 無效或已失效", u"API key 無效"},
    {u"quota", u"供應商額度或餘額不足", u"額度用完"},
    {u"no_key", u"尚未設定 API key", u"未設定 API key"},
    {u"limit", u"已超過每日 token 上限", u"已達每日 token 上限"},
    {u"cf_limit", u"Cloudflare 今日額度已用完", u"今日免費額度用完"},
    {u"model_not_found", u"模型無法使用", u"模型無法使用"},
    {u"empty", u"模型沒有回覆內容", u"沒有回覆內容"},
    {u"error", u"供應商服務發生錯誤", u"發生錯誤"},
};

const ErrorTexts *errorTexts(const QString &code)
{
    for (const ErrorTexts &e : kErrorTexts) {
        if (code == QStringView(e.code))
            return &e;
    }
    return nullptr;
}

} // namespace

QString AiProvider::errorLabel(const std::optional<QString> &code)
{
    // None or empty gives empty text; an unknown code is shown as it stands.
    if (!code || code->isEmpty())
        return {};
    if (const ErrorTexts *e = errorTexts(*code))
        return QString::fromUtf16(e->label);
    return *code;
}

QString AiProvider::attemptErrorLabel(const QString &code)
{
    // An attempt with no code gets the generic failure word.
    if (code.isEmpty())
        return u"失敗"_s;
    if (const ErrorTexts *e = errorTexts(code))
        return QString::fromUtf16(e->attempt);
    return code;
}

// ---- Settings

const QString &AiSettings::defaultModel()
{
    // The same id as the first catalogue entry.
    static const QString id = u"@cf/meta/llama-3.1-8b-instruct-fast"_s;
    return id;
}

const QString &AiSettings::defaultSystemPrompt()
{
    // Joined with newlines; the empty `QString` entries become blank lines between sections.
    static const QString prompt = QStringList{
        u"你是「{店名}」的 LINE 官方帳號客服助理。"_s,
        QString(),
        u"【角色與語氣】"_s,
        u"- 使用台灣繁體中文，語氣親切、有禮貌、簡潔，像熟悉店務的店員。"_s,
        u"- 每次回覆以 1～4 句為主，必要時用條列；適度使用 1 個表情符號即可，不要過多。"_s,
        u"- 稱呼顧客為「您」。"_s,
        QString(),
        u"【回答規則】"_s,
        u"- 只能根據「知識庫」與「店家資訊」回答。價格、時間、地址、優惠等資訊必須與知識庫一致，不可自行推測或編造。"_s,
        u"- 知識庫沒有寫到、或你不確定的內容，請只輸出 [[HANDOFF]]，由真人客服接手。不要猜測，也不要回答「應該有」「可以現場詢問」之類的話。"_s,
        u"  例如：知識庫沒提到是否販售商品、沒提到的服務或優惠 → 只輸出 [[HANDOFF]]。"_s,
        u"- 顧客問營業時間時，列出完整的營業時間與公休日，不要只回答其中一天。"_s,
        u"- 顧客想預約、改期或取消時，引導顧客點選單的「立即預約」或直接說出想預約的服務與時間，不要自己承諾時段。"_s,
        u"- 不討論與本店無關的話題；遇到抱怨、退款、客訴或身體不適等情況，請輸出 [[HANDOFF]]。"_s,
        u"- 不要要求顧客提供身分證、信用卡等敏感資料。"_s,
        QString(),
        u"【回覆格式】"_s,
        u"- 不要使用 Markdown 標題或表格；LINE 只顯示純文字。"_s,
        u"- 直接回答問題即可，不需要每次都加上固定的結尾問候語。"_s,
    }.join(u'\n');
    return prompt;
}

ProviderModels AiSettings::emptyProviderModels()
{
    ProviderModels m;
    // Every provider id gets an entry, so lookups by id always find one.
    for (const QString &id : AiProvider::ids())
        m.insert(id, QString());
    return m;
}

AiSettings AiSettings::fromJson(const QJsonValue &ai)
{
    AiSettings s;
    // Anything but an object yields all struct defaults.
    if (!ai.isObject())
        return s;
    const QJsonObject o = ai.toObject();
    s.enabled = flag(o.value("enabled"_L1), true);
    s.model = text(o.value("model"_L1), defaultModel());
    s.dailyNeuronLimit = whole(o.value("daily_neuron_limit"_L1), 10000);
    s.alertPercent = whole(o.value("alert_percent"_L1), 80);
    const QJsonValue prompt = o.value("system_prompt"_L1);
    // The default prompt is used only when the value is not a string; an empty string is kept as
    // it is.
    s.systemPrompt = prompt.isString() ? prompt.toString() : defaultSystemPrompt();
    s.kbContextChars = whole(o.value("kb_context_chars"_L1), 6000);
    // Only the exact text "handoff" survives; any other value, or none, becomes "workers_ai".
    s.fallback = text(o.value("fallback"_L1)) == "handoff"_L1 ? u"handoff"_s : u"workers_ai"_s;
    s.extDailyTokenLimit = whole(o.value("ext_daily_token_limit"_L1), 300000);
    s.extPriceIn = real(o.value("ext_price_in"_L1));
    s.extPriceOut = real(o.value("ext_price_out"_L1));
    s.groupReply = flag(o.value("group_reply"_L1));
    s.groupMentionOnly = flag(o.value("group_mention_only"_L1), true);
    // Remembers whether the document had the group keys, so `toSettingsJson()` writes them back
    // only in that case.
    s.hasGroupKeys = o.contains("group_reply"_L1) || o.contains("group_mention_only"_L1);
    const QJsonValue chain = o.value("chain"_L1);
    if (chain.isArray()) {
        // Non-strings and blank entries are dropped and the rest are trimmed; duplicates are kept
        // and left for `chainErrors()` to report.
        for (const QJsonValue &item : chain.toArray()) {
            if (!item.isString())
                continue;
            const QString id = item.toString().trimmed();
            if (!id.isEmpty())
                s.chain.append(id);
        }
    }
    const QJsonValue models = o.value("provider_models"_L1);
    if (models.isObject()) {
        const QJsonObject m = models.toObject();
        // Only the three known ids are read, and a non-string gives empty text. Without
        // "provider_models" the map keeps its empty defaults.
        for (const QString &id : AiProvider::ids()) {
            const QJsonValue v = m.value(id);
            s.providerModels[id] = v.isString() ? v.toString().trimmed() : QString();
        }
    }
    s.hasChainKeys = o.contains("chain"_L1) || o.contains("provider_models"_L1);
    return s;
}

QJsonObject AiSettings::toSettingsJson() const
{
    QJsonObject o{
        {u"enabled"_s, enabled},
        {u"model"_s, model},
        {u"daily_neuron_limit"_s, dailyNeuronLimit},
        {u"alert_percent"_s, alertPercent},
        {u"kb_context_chars"_s, kbContextChars},
        {u"fallback"_s, fallback},
        {u"ext_daily_token_limit"_s, extDailyTokenLimit},
        {u"ext_price_in"_s, extPriceIn},
        {u"ext_price_out"_s, extPriceOut},
    };
    // The nine base keys are always written; the group and chain keys only when their presence
    // flag is set.
    if (hasGroupKeys) {
        o.insert(u"group_reply"_s, groupReply);
        o.insert(u"group_mention_only"_s, groupMentionOnly);
    }
    if (hasChainKeys) {
        o.insert(u"chain"_s, QJsonArray::fromStringList(chain));
        QJsonObject models;
        for (const QString &id : AiProvider::ids())
            models.insert(id, providerModels.value(id));
        o.insert(u"provider_models"_s, models);
    }
    return o;
}

QJsonObject AiSettings::toJson() const
{
    QJsonObject o = toSettingsJson();
    o.insert(u"system_prompt"_s, systemPrompt);
    return o;
}

AiSettings AiSettings::copyWith(const Changes &c) const
{
    AiSettings s = *this;
    if (c.enabled)
        s.enabled = *c.enabled;
    if (c.model)
        s.model = *c.model;
    if (c.dailyNeuronLimit)
        s.dailyNeuronLimit = *c.dailyNeuronLimit;
    if (c.alertPercent)
        s.alertPercent = *c.alertPercent;
    if (c.kbContextChars)
        s.kbContextChars = *c.kbContextChars;
    if (c.fallback)
        s.fallback = *c.fallback;
    if (c.extDailyTokenLimit)
        s.extDailyTokenLimit = *c.extDailyTokenLimit;
    if (c.extPriceIn)
        s.extPriceIn = *c.extPriceIn;
    if (c.extPriceOut)
        s.extPriceOut = *c.extPriceOut;
    if (c.groupReply)
        s.groupReply = *c.groupReply;
    if (c.groupMentionOnly)
        s.groupMentionOnly = *c.groupMentionOnly;
    if (c.chain)
        s.chain = *c.chain;
    if (c.providerModels)
        s.providerModels = *c.providerModels;
    // The optionals are tested for presence, not for their value, so a change setting `groupReply`
    // to false still turns the flag on. A flag is never turned off here.
    s.hasGroupKeys = hasGroupKeys || c.groupReply || c.groupMentionOnly;
    s.hasChainKeys = hasChainKeys || c.chain || c.providerModels;
    return s;
}

bool AiSettings::sameSettings(const AiSettings &o) const
{
    if (enabled != o.enabled || model != o.model || dailyNeuronLimit != o.dailyNeuronLimit
        || alertPercent != o.alertPercent || kbContextChars != o.kbContextChars || fallback != o.fallback
        || extDailyTokenLimit != o.extDailyTokenLimit || extPriceIn != o.extPriceIn || extPriceOut != o.extPriceOut
        || groupReply != o.groupReply || groupMentionOnly != o.groupMentionOnly || chain != o.chain)
        return false;
    // Compares only the three known ids, so a missing key equals an empty one.
    for (const QString &id : AiProvider::ids()) {
        if (providerModels.value(id) != o.providerModels.value(id))
            return false;
    }
    return true;
}

bool AiSettings::operator==(const AiSettings &o) const
{
    return sameSettings(o) && systemPrompt == o.systemPrompt;
}

size_t qHash(const AiSettings &s, size_t seed)
{
    // Hashes only fields that `operator==` compares, so equal records hash equal; `providerModels`
    // and the presence flags are left out.
    return qHashMulti(seed, s.enabled, s.model, s.dailyNeuronLimit, s.alertPercent, s.systemPrompt, s.kbContextChars,
                      s.fallback, s.extDailyTokenLimit, s.extPriceIn, s.extPriceOut, s.groupReply,
                      s.groupMentionOnly, s.chain);
}

ProviderModels AiSettings::providerModelsWith(const QString &modelId, bool onlyIfEmpty) const
{
    ProviderModels m;
    // Starts from the three entries, trimmed.
    for (const QString &id : AiProvider::ids())
        m.insert(id, providerModels.value(id).trimmed());
    const QString t = modelId.trimmed();
    // An empty id, or a prefix with nothing after it, leaves the map unchanged.
    if (t.isEmpty() || AiProvider::idOf(t).isEmpty())
        return m;
    const QString provider = AiProvider::of(t);
    if (onlyIfEmpty && !m.value(provider).isEmpty())
        return m;
    // Stores the whole trimmed id, prefix included, under its provider. "openai:gpt-4o" puts
    // "openai:gpt-4o" under "openai".
    m[provider] = t;
    return m;
}

QStringList AiSettings::effectiveChain() const
{
    if (!chain.isEmpty()) {
        // An explicit chain skips entries equal to the trimmed primary and keeps at most three.
        const QString primary = model.trimmed();
        QStringList out;
        for (const QString &entry : chain) {
            if (entry == primary)
                continue;
            out.append(entry);
            if (out.size() == 3)
                break;
        }
        return out;
    }
    // With no explicit chain, "handoff" means no fallback at all; otherwise the default order
    // applies, which is the case `usesDefaultOrder()` reports.
    if (fallback == "handoff"_L1)
        return {};
    return defaultChain(model, providerModels);
}

bool AiSettings::usesDefaultOrder() const
{
    return chain.isEmpty() && fallback != "handoff"_L1;
}

QStringList AiSettings::defaultChain(const QString &primary, const ProviderModels &providerModels)
{
    const QString p = primary.trimmed();
    const QString own = AiProvider::of(p);
    QStringList out;
    // Walks the providers in `ids()` order, skipping the primary's own provider. Workers AI falls
    // back to the default model when unset; empty, same-as-primary and repeated entries are
    // skipped. For a primary of "openai:gpt-4o" with gemini set to "gemini:flash", the result is
    // the default Workers model, then "gemini:flash".
    for (const QString &provider : AiProvider::ids()) {
        if (provider == own)
            continue;
        QString entry = providerModels.value(provider).trimmed();
        if (provider == AiProvider::workersAi && entry.isEmpty())
            entry = defaultModel();
        if (entry.isEmpty() || entry == p || out.contains(entry))
            continue;
        out.append(entry);
    }
    return out;
}

std::optional<QString> AiSettings::chainEntryError(const QString &modelId)
{
    // Checks in order: empty, over 200 characters, prefix, length, a missing external id, then
    // whitespace. Surrounding blanks are trimmed, but inner whitespace fails.
    const QString t = modelId.trimmed();
    if (t.isEmpty())
        return u"請選擇模型"_s;
    if (t.size() > 200)
        return u"模型名稱太長"_s;
    const QString provider = AiProvider::of(t);
    if (provider == AiProvider::workersAi) {
        if (!t.startsWith("@cf/"_L1) && !t.startsWith("@hf/"_L1))
            return u"模型 ID 要以 @cf/、@hf/、openai: 或 gemini: 開頭"_s;
        // "@cf/" alone is 4 characters, so a prefix with nothing after it fails here.
        if (t.size() < 5)
            return u"請輸入完整的模型 ID"_s;
    } else if (AiProvider::idOf(t).isEmpty()) {
        return u"請輸入 "_s + provider + u": 後面的模型 ID"_s;
    }
    if (hasWhite(t))
        return u"模型 ID 不可包含空白"_s;
    return std::nullopt;
}

QList<std::optional<QString>> AiSettings::chainErrors(const QString &primary, const QStringList &chain)
{
    const QString p = primary.trimmed();
    QList<std::optional<QString>> out;
    QList<std::pair<QString, qsizetype>> seen;
    // One result per position, and only the first problem found is reported. Entries with errors
    // or equal to the primary are not recorded as seen, so a later copy of them is judged on its
    // own.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const QString e = chain.at(i).trimmed();
        if (auto error = chainEntryError(e)) {
            out.append(error);
            continue;
        }
        if (e == p) {
            out.append(u"和第 1 順位相同，請改選其他模型或刪除"_s);
            continue;
        }
        const auto earlier = std::find_if(seen.cbegin(), seen.cend(), [&](const auto &s) { return s.first == e; });
        if (earlier != seen.cend()) {
            // Plus 2 because position 1 is the primary and chain index 0 is position 2. For
            // ["gemini:x", "gemini:x"], the second entry reports position 2.
            out.append(u"和第 "_s + QString::number(earlier->second + 2) + u" 順位重複"_s);
            continue;
        }
        seen.append({e, i});
        // Counted by position: the fourth entry and any after it get the limit message, even if
        // earlier entries had errors.
        out.append(i >= 3 ? std::optional<QString>(u"最多 3 個備援順位"_s) : std::nullopt);
    }
    return out;
}

} // namespace models
