#include "features/ai/data/ai.h"

#include "models/json_read.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

namespace ai_read {

QString text(const QJsonValue &value, const QString &fallback)
{
    if (read::isAbsent(value))
        return fallback;
    return read::anyAsText(value);
}

namespace {

std::optional<double> realFromText(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Rounds half away from zero, held within 64 bits.
std::optional<qint64> rounded(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double r = std::round(d);
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

} // namespace

qint64 whole(const QJsonValue &value, qint64 fallback)
{
    if (value.isString())
        return read::wholeFromText(value.toString()).value_or(fallback);
    if (value.isDouble())
        return rounded(value.toDouble()).value_or(fallback);
    return fallback;
}

std::optional<qint64> wholeOrNone(const QJsonValue &value)
{
    if (value.isString())
        return read::wholeFromText(value.toString());
    if (value.isDouble())
        return read::wholePart(value.toDouble());
    return std::nullopt;
}

double real(const QJsonValue &value)
{
    if (value.isString())
        return realFromText(value.toString()).value_or(0);
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    return 0;
}

bool flag(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

} // namespace ai_read

using namespace ai_read;

namespace {

bool isWhite(QChar c)
{
    return c.isSpace();
}

bool hasWhite(const QString &s)
{
    return std::any_of(s.cbegin(), s.cend(), isWhite);
}

const QString kOpenAiPrefix = u"openai:"_s;
const QString kGeminiPrefix = u"gemini:"_s;

QString oneDecimalSeconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + u" 秒"_s;
}

} // namespace

// ---- Model catalogue

const QList<AiModelOption> &AiModelOption::all()
{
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
    for (const AiModelOption &o : all()) {
        if (o.id == id)
            return &o;
    }
    return nullptr;
}

QString AiModelOption::shortId(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    return slash < 0 ? id : id.mid(slash + 1);
}

// ---- Providers

const QStringList &AiProvider::ids()
{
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
    return workersAi;
}

QString AiProvider::idOf(const QString &modelId)
{
    const QString t = modelId.trimmed();
    const QString provider = of(t);
    if (provider == workersAi)
        return t;
    return t.mid(provider.size() + 1).trimmed();
}

QString AiProvider::compose(const QString &provider, const QString &modelPart)
{
    const QString part = modelPart.trimmed();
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
    return (n.contains("mini"_L1) || n.contains("flash"_L1) || n.contains("nano"_L1)) && !n.contains("thinking"_L1);
}

QString AiProvider::displayModel(const QString &modelId)
{
    const QString t = modelId.trimmed();
    if (t.isEmpty())
        return {};
    const QString provider = of(t);
    if (provider == workersAi) {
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
    return displayName(provider) + u' ' + idOf(t);
}

namespace {

struct ErrorTexts {
    const char16_t *code;
    const char16_t *label;
    const char16_t *attempt;
};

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
    if (!code || code->isEmpty())
        return {};
    if (const ErrorTexts *e = errorTexts(*code))
        return QString::fromUtf16(e->label);
    return *code;
}

QString AiProvider::attemptErrorLabel(const QString &code)
{
    if (code.isEmpty())
        return u"失敗"_s;
    if (const ErrorTexts *e = errorTexts(code))
        return QString::fromUtf16(e->attempt);
    return code;
}

// ---- Settings

const QString &AiSettings::defaultModel()
{
    static const QString id = u"@cf/meta/llama-3.1-8b-instruct-fast"_s;
    return id;
}

const QString &AiSettings::defaultSystemPrompt()
{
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
    for (const QString &id : AiProvider::ids())
        m.insert(id, QString());
    return m;
}

AiSettings AiSettings::fromJson(const QJsonValue &ai)
{
    AiSettings s;
    if (!ai.isObject())
        return s;
    const QJsonObject o = ai.toObject();
    s.enabled = flag(o.value("enabled"_L1), true);
    s.model = text(o.value("model"_L1), defaultModel());
    s.dailyNeuronLimit = whole(o.value("daily_neuron_limit"_L1), 10000);
    s.alertPercent = whole(o.value("alert_percent"_L1), 80);
    const QJsonValue prompt = o.value("system_prompt"_L1);
    s.systemPrompt = prompt.isString() ? prompt.toString() : defaultSystemPrompt();
    s.kbContextChars = whole(o.value("kb_context_chars"_L1), 6000);
    s.fallback = text(o.value("fallback"_L1)) == "handoff"_L1 ? u"handoff"_s : u"workers_ai"_s;
    s.extDailyTokenLimit = whole(o.value("ext_daily_token_limit"_L1), 300000);
    s.extPriceIn = real(o.value("ext_price_in"_L1));
    s.extPriceOut = real(o.value("ext_price_out"_L1));
    s.groupReply = flag(o.value("group_reply"_L1));
    s.groupMentionOnly = flag(o.value("group_mention_only"_L1), true);
    s.hasGroupKeys = o.contains("group_reply"_L1) || o.contains("group_mention_only"_L1);
    const QJsonValue chain = o.value("chain"_L1);
    if (chain.isArray()) {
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
    return qHashMulti(seed, s.enabled, s.model, s.dailyNeuronLimit, s.alertPercent, s.systemPrompt, s.kbContextChars,
                      s.fallback, s.extDailyTokenLimit, s.extPriceIn, s.extPriceOut, s.groupReply,
                      s.groupMentionOnly, s.chain);
}

ProviderModels AiSettings::providerModelsWith(const QString &modelId, bool onlyIfEmpty) const
{
    ProviderModels m;
    for (const QString &id : AiProvider::ids())
        m.insert(id, providerModels.value(id).trimmed());
    const QString t = modelId.trimmed();
    if (t.isEmpty() || AiProvider::idOf(t).isEmpty())
        return m;
    const QString provider = AiProvider::of(t);
    if (onlyIfEmpty && !m.value(provider).isEmpty())
        return m;
    m[provider] = t;
    return m;
}

QStringList AiSettings::effectiveChain() const
{
    if (!chain.isEmpty()) {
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
    const QString t = modelId.trimmed();
    if (t.isEmpty())
        return u"請選擇模型"_s;
    if (t.size() > 200)
        return u"模型名稱太長"_s;
    const QString provider = AiProvider::of(t);
    if (provider == AiProvider::workersAi) {
        if (!t.startsWith("@cf/"_L1) && !t.startsWith("@hf/"_L1))
            return u"模型 ID 要以 @cf/、@hf/、openai: 或 gemini: 開頭"_s;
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
            out.append(u"和第 "_s + QString::number(earlier->second + 2) + u" 順位重複"_s);
            continue;
        }
        seen.append({e, i});
        out.append(i >= 3 ? std::optional<QString>(u"最多 3 個備援順位"_s) : std::nullopt);
    }
    return out;
}

// ---- Usage

UsageDay UsageDay::fromJson(const QJsonObject &o)
{
    return {text(o.value("date"_L1)), real(o.value("neurons"_L1)), whole(o.value("calls"_L1))};
}

namespace {

// A list that may be missing; present but no list fails.
bool listOrMissing(const QJsonObject &o, QLatin1StringView key, QJsonArray &out, QString *error)
{
    const QJsonValue v = o.value(key);
    if (read::isAbsent(v)) {
        out = {};
        return true;
    }
    if (!v.isArray()) {
        read::reportWrongKind(error, key, u"應為清單"_s);
        return false;
    }
    out = v.toArray();
    return true;
}

} // namespace

std::optional<AiExternalUsage> AiExternalUsage::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray history;
    if (!listOrMissing(o, "history"_L1, history, error))
        return std::nullopt;
    const QJsonValue todayValue = o.value("today"_L1);
    const QJsonObject today = todayValue.isObject() ? todayValue.toObject() : QJsonObject();
    AiExternalUsage u;
    const QString provider = text(o.value("provider"_L1));
    if (provider == AiProvider::openai || provider == AiProvider::gemini)
        u.provider = provider;
    if (const QString model = text(o.value("model"_L1)); !model.isEmpty())
        u.model = model;
    u.calls = whole(today.value("calls"_L1));
    u.inTokens = whole(today.value("in_tokens"_L1));
    u.outTokens = whole(today.value("out_tokens"_L1));
    u.errors = whole(today.value("errors"_L1));
    u.fallbacks = whole(today.value("fallbacks"_L1));
    if (const QJsonValue cost = today.value("cost_usd"_L1); cost.isDouble())
        u.costUsd = cost.toDouble();
    u.limitTokens = whole(o.value("limit_tokens"_L1));
    if (const QJsonValue percent = o.value("percent"_L1); percent.isDouble())
        u.percent = percent.toDouble();
    else if (u.limitTokens >= 1)
        u.percent = double(u.inTokens + u.outTokens) / double(u.limitTokens) * 100.0;
    u.degraded = flag(o.value("degraded"_L1));
    return u;
}

std::optional<AiUsage> AiUsage::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray history;
    if (!listOrMissing(o, "history"_L1, history, error))
        return std::nullopt;
    AiUsage u;
    u.dateUtc = text(o.value("date_utc"_L1));
    u.usedNeuronsEst = real(o.value("used_neurons_est"_L1));
    u.limit = real(o.value("limit"_L1));
    if (const QJsonValue percent = o.value("percent"_L1); percent.isDouble())
        u.percent = percent.toDouble();
    else if (u.limit > 0)
        u.percent = u.usedNeuronsEst / u.limit * 100.0;
    u.degraded = flag(o.value("degraded"_L1));
    u.resetAt = wholeOrNone(o.value("reset_at"_L1));
    for (const QJsonValue &item : history) {
        if (item.isObject())
            u.history.append(UsageDay::fromJson(item.toObject()));
    }
    if (const QJsonValue ext = o.value("external"_L1); ext.isObject()) {
        auto external = AiExternalUsage::fromJson(ext.toObject(), error);
        if (!external)
            return std::nullopt;
        u.external = *external;
    }
    return u;
}

double AiUsage::remaining() const
{
    return std::max(0.0, limit - usedNeuronsEst);
}

QList<UsageDay> AiUsage::filledHistory(const QDateTime &now) const
{
    QHash<QString, UsageDay> byDate;
    for (const UsageDay &day : history)
        byDate.insert(day.date, day);
    QDateTime base = QDateTime::fromString(dateUtc + u"T00:00:00Z"_s, Qt::ISODate);
    if (dateUtc.isEmpty() || !base.isValid())
        base = QDateTime(now.toUTC().date(), QTime(0, 0), QTimeZone::utc());
    base = base.toUTC();
    QList<UsageDay> out;
    out.reserve(14);
    for (int n = 13; n >= 0; --n) {
        const QDate d = base.addSecs(-qint64(n) * 24 * 3600).date();
        const QString date = QStringLiteral("%1-%2-%3")
                                 .arg(d.year(), 4, 10, QLatin1Char('0'))
                                 .arg(d.month(), 2, 10, QLatin1Char('0'))
                                 .arg(d.day(), 2, 10, QLatin1Char('0'));
        out.append(byDate.value(date, UsageDay{date, 0, 0}));
    }
    return out;
}

AiProviderKey AiProviderKey::fromJson(const QJsonObject &o)
{
    return {flag(o.value("configured"_L1)), text(o.value("last4"_L1)), wholeOrNone(o.value("updated_at"_L1))};
}

QMap<QString, AiProviderKey> AiProviderKey::mapFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.isObject() ? value.toObject() : QJsonObject();
    QMap<QString, AiProviderKey> out;
    for (const QString &id : {AiProvider::openai, AiProvider::gemini}) {
        const QJsonValue entry = o.value(id);
        out.insert(id, entry.isObject() ? fromJson(entry.toObject()) : AiProviderKey());
    }
    return out;
}

AiExtModel AiExtModel::fromJson(const QJsonObject &o)
{
    AiExtModel m{text(o.value("id"_L1)), text(o.value("label"_L1))};
    if (m.label.isEmpty())
        m.label = m.id;
    return m;
}

QList<AiExtModel> AiExtModel::listFromJson(const QJsonValue &value)
{
    QList<AiExtModel> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            continue;
        const AiExtModel m = fromJson(item.toObject());
        if (!m.id.isEmpty())
            out.append(m);
    }
    return out;
}

// ---- Knowledge

KbDoc KbDoc::fromJson(const QJsonObject &o)
{
    KbDoc d;
    d.id = whole(o.value("id"_L1));
    d.title = text(o.value("title"_L1));
    d.source = text(o.value("source"_L1)) == "file"_L1 ? u"file"_s : u"text"_s;
    d.fileName = text(o.value("file_name"_L1));
    d.mime = text(o.value("mime"_L1));
    if (const QJsonValue content = o.value("content"_L1); content.isString())
        d.content = content.toString();
    if (const QJsonValue chars = o.value("chars"_L1); chars.isDouble())
        d.chars = whole(chars);
    else if (d.content)
        d.chars = d.content->size();
    d.status = text(o.value("status"_L1)) == "disabled"_L1 ? u"disabled"_s : u"active"_s;
    d.excerpt = text(o.value("excerpt"_L1));
    d.createdAt = wholeOrNone(o.value("created_at"_L1));
    d.updatedAt = wholeOrNone(o.value("updated_at"_L1));
    return d;
}

std::optional<KbDoc> KbDoc::fromResponse(const QJsonObject &reply)
{
    QJsonValue v = reply.value("doc"_L1);
    if (read::isAbsent(v))
        v = reply.value("item"_L1);
    if (!v.isObject())
        return std::nullopt;
    return fromJson(v.toObject());
}

KbDoc KbDoc::copyWith(const Changes &c) const
{
    KbDoc d = *this;
    if (c.title)
        d.title = *c.title;
    if (c.content)
        d.content = *c.content;
    if (c.status)
        d.status = *c.status;
    return d;
}

QString KbDoc::fileExt() const
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1).toLower();
}

std::optional<KbList> KbList::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray items;
    if (!listOrMissing(o, "items"_L1, items, error))
        return std::nullopt;
    KbList list;
    qint64 sum = 0;
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        const KbDoc doc = KbDoc::fromJson(item.toObject());
        if (!doc.disabled())
            sum += doc.chars;
        list.items.append(doc);
    }
    const QJsonValue total = o.value("total_chars"_L1);
    list.totalChars = total.isDouble() ? whole(total) : sum;
    return list;
}

// ---- Missed questions

AiMiss AiMiss::fromJson(const QJsonObject &o)
{
    AiMiss m;
    m.id = whole(o.value("id"_L1));
    m.question = text(o.value("question"_L1));
    m.reply = text(o.value("reply"_L1));
    m.reason = text(o.value("reason"_L1), u"handoff"_s);
    if (const QJsonValue v = o.value("line_user_id"_L1); !read::isAbsent(v)) {
        if (const QString id = text(v); !id.isEmpty())
            m.lineUserId = id;
    }
    m.conversationId = wholeOrNone(o.value("conversation_id"_L1));
    m.count = whole(o.value("count"_L1), 1);
    m.status = text(o.value("status"_L1), u"open"_s);
    m.answer = text(o.value("answer"_L1));
    m.createdAt = wholeOrNone(o.value("created_at"_L1));
    m.lastAt = wholeOrNone(o.value("last_at"_L1));
    if (!m.lastAt)
        m.lastAt = m.createdAt;
    m.updatedAt = wholeOrNone(o.value("updated_at"_L1));
    return m;
}

std::optional<AiMiss> AiMiss::fromResponse(const QJsonObject &reply)
{
    for (const auto key : {"miss"_L1, "item"_L1}) {
        if (const QJsonValue v = reply.value(key); v.isObject())
            return fromJson(v.toObject());
    }
    return std::nullopt;
}

AiMiss AiMiss::copyWith(const QString &newStatus, const std::optional<QString> &newAnswer) const
{
    AiMiss m = *this;
    m.status = newStatus;
    if (newAnswer)
        m.answer = *newAnswer;
    return m;
}

QString AiMiss::reasonLabel(const QString &reason)
{
    if (reason == "handoff"_L1)
        return u"轉真人"_s;
    if (reason == "fallback"_L1)
        return u"無法回答"_s;
    if (reason == "timeout"_L1)
        return u"回覆逾時"_s;
    if (reason == "error"_L1)
        return u"發生錯誤"_s;
    if (reason.isEmpty())
        return u"其他"_s;
    return reason;
}

// ---- Tester

AiSourceRef AiSourceRef::fromJson(const QJsonObject &o)
{
    return {wholeOrNone(o.value("doc_id"_L1)), text(o.value("title"_L1))};
}

AiAttempt AiAttempt::fromJson(const QJsonObject &o)
{
    AiAttempt a;
    a.model = text(o.value("model"_L1));
    const QString provider = text(o.value("provider"_L1));
    a.provider = AiProvider::ids().contains(provider) ? provider : AiProvider::of(a.model);
    a.ok = flag(o.value("ok"_L1));
    a.error = text(o.value("error"_L1));
    a.ms = whole(o.value("ms"_L1));
    return a;
}

QList<AiAttempt> AiAttempt::listFromJson(const QJsonValue &value)
{
    QList<AiAttempt> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            continue;
        const AiAttempt a = fromJson(item.toObject());
        if (!a.model.isEmpty())
            out.append(a);
    }
    return out;
}

QJsonObject AiAttempt::toJson() const
{
    return {{u"model"_s, model}, {u"provider"_s, provider}, {u"ok"_s, ok}, {u"error"_s, error}, {u"ms"_s, ms}};
}

QString AiAttempt::describe() const
{
    const QString label = AiProvider::chainLabel(model);
    if (ok)
        return label + u"：成功 "_s + oneDecimalSeconds(ms);
    if (ms != 0)
        return label + u"："_s + AiProvider::attemptErrorLabel(error);
    return label + u"："_s + AiProvider::attemptErrorLabel(error) + u"（跳過）"_s;
}

QString AiAttempt::describeAll(const QList<AiAttempt> &attempts)
{
    if (attempts.isEmpty())
        return {};
    QStringList parts;
    bool anyOk = false;
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        const QString mark = i < 20 ? QString(QChar(char16_t(0x2460 + i))) : u'(' + QString::number(i + 1) + u')';
        parts.append(mark + u' ' + attempts.at(i).describe());
        anyOk = anyOk || attempts.at(i).ok;
    }
    if (!anyOk)
        parts.append(u"轉真人客服"_s);
    return parts.join(u" → "_s);
}

namespace {

// "service_name" else "service"; an object gives its "name" else "title".
QString namedValue(const QJsonObject &o, QLatin1StringView primary, QLatin1StringView secondary)
{
    QJsonValue v = o.value(primary);
    if (read::isAbsent(v))
        v = o.value(secondary);
    if (v.isObject()) {
        const QJsonObject inner = v.toObject();
        v = inner.value("name"_L1);
        if (read::isAbsent(v))
            v = inner.value("title"_L1);
    }
    return text(v);
}

} // namespace

BookingIntent BookingIntent::fromJson(const QJsonObject &o)
{
    BookingIntent b;
    b.service = namedValue(o, "service_name"_L1, "service"_L1);
    b.resource = namedValue(o, "resource_name"_L1, "resource"_L1);
    b.date = text(o.value("date"_L1));
    b.time = text(o.value("time"_L1));
    b.period = text(o.value("period"_L1));
    b.quantity = wholeOrNone(o.value("quantity"_L1));
    QJsonValue action = o.value("action"_L1);
    if (read::isAbsent(action))
        action = o.value("intent"_L1);
    b.action = text(action);
    return b;
}

QList<std::pair<QString, QString>> BookingIntent::entries() const
{
    const QString unset = u"未指定"_s;
    QList<std::pair<QString, QString>> out;
    if (!action.isEmpty())
        out.append({u"動作"_s, actionLabel(action)});
    out.append({u"服務"_s, service.isEmpty() ? unset : service});
    if (!resource.isEmpty())
        out.append({u"對象"_s, resource});
    out.append({u"日期"_s, date.isEmpty() ? unset : dateLabel(date)});
    QString when = time;
    if (when.isEmpty() && !period.isEmpty()) {
        QString name = period;
        if (period == "morning"_L1)
            name = u"上午"_s;
        else if (period == "afternoon"_L1)
            name = u"下午"_s;
        else if (period == "evening"_L1)
            name = u"晚上"_s;
        when = name + u"（時段偏好）"_s;
    }
    out.append({u"時間"_s, when.isEmpty() ? unset : when});
    out.append({u"人數"_s, quantity ? QString::number(*quantity) + u" 位"_s : unset});
    return out;
}

QString BookingIntent::dateLabel(const QString &date)
{
    QDate d = QDate::fromString(date.trimmed(), Qt::ISODate);
    if (!d.isValid())
        d = QDateTime::fromString(date.trimmed(), Qt::ISODate).date();
    if (!d.isValid())
        return date;
    static const QString weekdays = u"一二三四五六日"_s;
    return QString::number(d.month()) + u'/' + QString::number(d.day()) + u"（週"_s + weekdays.at(d.dayOfWeek() - 1)
        + u"）"_s;
}

QString BookingIntent::actionLabel(const QString &action)
{
    if (action == "book"_L1 || action == "booking"_L1 || action == "create"_L1)
        return u"新預約"_s;
    if (action == "cancel"_L1)
        return u"取消預約"_s;
    if (action == "reschedule"_L1)
        return u"改期"_s;
    if (action == "my_bookings"_L1 || action == "list"_L1)
        return u"查詢預約"_s;
    return action;
}

std::optional<AiTestResult> AiTestResult::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray sources;
    if (!listOrMissing(o, "sources"_L1, sources, error))
        return std::nullopt;
    AiTestResult r;
    r.reply = text(o.value("reply"_L1));
    r.source = text(o.value("source"_L1), u"ai"_s);
    QSet<std::pair<qint64, QString>> seen;
    for (const QJsonValue &item : sources) {
        const AiSourceRef ref = item.isObject() ? AiSourceRef::fromJson(item.toObject())
                                                : AiSourceRef{std::nullopt, text(item)};
        if (ref.title.isEmpty())
            continue;
        // A reference without a document id is keyed apart from every id.
        const std::pair<qint64, QString> key{ref.docId ? *ref.docId : std::numeric_limits<qint64>::min(), ref.title};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        r.sources.append(ref);
    }
    r.model = text(o.value("model"_L1));
    r.ms = whole(o.value("ms"_L1));
    r.neuronsEst = real(o.value("neurons_est"_L1));
    if (const QJsonValue intent = o.value("booking_intent"_L1); intent.isObject())
        r.bookingIntent = BookingIntent::fromJson(intent.toObject());
    r.fallbackUsed = flag(o.value("fallback_used"_L1));
    if (const QJsonValue e = o.value("error"_L1); e.isString() && !e.toString().isEmpty())
        r.error = e.toString();
    r.attempts = AiAttempt::listFromJson(o.value("attempts"_L1));
    return r;
}

namespace {

struct SourceTexts {
    const char16_t *code;
    const char16_t *label;
    const char16_t *help;
};

constexpr SourceTexts kSourceTexts[] = {
    {u"ai", u"AI", u"由 AI 模型依系統風格指令與知識庫產生回覆"},
    {u"fallback", u"轉人工", u"AI 不知道答案、逾時或額度用盡，改用「無法回答時的訊息」並轉真人客服"},
    {u"handoff", u"轉人工", u"顧客要求真人客服，已轉接"},
    {u"booking", u"預約流程", u"偵測到預約意圖，交給預約流程（LINE 上會送出預約卡片）"},
    {u"disabled", u"已關閉", u"自動回覆或 AI 已關閉"},
    {u"skip_keyword", u"不回覆", u"訊息完全符合「回覆規則」的不回覆關鍵字，AI 不會回覆"},
};

const SourceTexts *sourceTexts(const QString &code)
{
    for (const SourceTexts &s : kSourceTexts) {
        if (code == QStringView(s.code))
            return &s;
    }
    return nullptr;
}

} // namespace

QString AiTestResult::sourceLabel(const QString &source)
{
    const SourceTexts *s = sourceTexts(source);
    return s ? QString::fromUtf16(s->label) : source;
}

QString AiTestResult::sourceHelp(const QString &source)
{
    const SourceTexts *s = sourceTexts(source);
    return s ? QString::fromUtf16(s->help) : QString();
}

QJsonObject ChatTurn::toJson() const
{
    return {{u"role"_s, role}, {u"text"_s, text}};
}

} // namespace models
