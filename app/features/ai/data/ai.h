#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The AI records: settings, providers and the model catalogue, usage,
// provider keys, external models, knowledge documents, missed questions and
// the tester's exchange.
namespace models {

// ---- How every AI record reads the Worker's JSON. None of them fails; a
// JSON null counts as missing. These differ from models::read on purpose
// (a flag given as text is the default here, a decimal text is no whole
// number), so they stay beside the records that rely on them.
namespace ai_read {
// A text as it stands, a number or flag as its text form, a list or object
// as its compact JSON; `fallback` when missing.
QString text(const QJsonValue &value, const QString &fallback = {});
// A text that parses as a whole number (blanks around allowed), a number
// rounded half away from zero; anything else `fallback`.
qint64 whole(const QJsonValue &value, qint64 fallback = 0);
// A text that parses as a whole number, a number cut toward zero; anything
// else none.
std::optional<qint64> wholeOrNone(const QJsonValue &value);
// A text that parses as a real number, a number; anything else 0.
double real(const QJsonValue &value);
// A number unless it is 0, a flag as it stands; anything else (text
// included) `fallback`.
bool flag(const QJsonValue &value, bool fallback = false);
} // namespace ai_read

// The fixed Workers AI models the console offers.
struct AiModelOption {
    QString id;
    QString label;
    QString hint;
    QString shortName;  // the label is used where it is empty
    QString tagline;
    QString latency;
    int speed = 0;     // out of 5
    int accuracy = 0;  // out of 5
    std::optional<int> perDay;
    bool recommended = false;
    bool thinking = false;

    // The six entries, in the order they are offered.
    static const QList<AiModelOption> &all();
    // The entry whose id equals the text exactly.
    static const AiModelOption *byId(const QString &id);
    // The part after the last "/" (the whole id without one).
    static QString shortId(const QString &id);
};

// Providers and model ids: "@cf/…"/"@hf/…" for Workers AI, "openai:…" and
// "gemini:…" for the external ones. Every input is trimmed first.
struct AiProvider {
    static inline const QString workersAi = QStringLiteral("workers_ai");
    static inline const QString openai = QStringLiteral("openai");
    static inline const QString gemini = QStringLiteral("gemini");
    // The three provider ids, always in this order.
    static const QStringList &ids();
    // "Cloudflare", "OpenAI", "Gemini"; "Cloudflare" for any other id.
    static QString displayName(const QString &provider);

    static QString of(const QString &modelId);
    static QString idOf(const QString &modelId);
    static QString compose(const QString &provider, const QString &modelPart);
    static bool isExternal(const QString &provider);
    static bool isLight(const QString &modelName);
    static QString displayModel(const QString &modelId);
    static QString chainLabel(const QString &modelId);
    static QString errorLabel(const std::optional<QString> &code);
    static QString attemptErrorLabel(const QString &code);
};

using ProviderModels = QMap<QString, QString>;  // provider id -> model id

// The "ai" object of the Worker's settings document.
struct AiSettings {
    static const QString &defaultModel();
    static const QString &defaultSystemPrompt();

    bool enabled = true;
    QString model = defaultModel();
    qint64 dailyNeuronLimit = 10000;
    qint64 alertPercent = 80;
    QString systemPrompt = defaultSystemPrompt();
    qint64 kbContextChars = 6000;
    QString fallback = QStringLiteral("workers_ai");  // or "handoff"
    qint64 extDailyTokenLimit = 300000;
    double extPriceIn = 0;
    double extPriceOut = 0;
    bool groupReply = false;
    bool groupMentionOnly = true;
    bool hasGroupKeys = false;
    QStringList chain;
    ProviderModels providerModels = emptyProviderModels();
    bool hasChainKeys = false;

    static ProviderModels emptyProviderModels();
    // The record of an "ai" value; anything but an object gives the defaults.
    static AiSettings fromJson(const QJsonValue &ai);
    // What is written back (no "system_prompt").
    QJsonObject toSettingsJson() const;
    // The keys of toSettingsJson whose value differs from `saved`'s, never
    // "enabled": what a save of these settings sends.
    QJsonObject changedSettingsJson(const AiSettings &saved) const;
    // toSettingsJson with "system_prompt".
    QJsonObject toJson() const;

    struct Changes {
        std::optional<bool> enabled;
        std::optional<QString> model;
        std::optional<qint64> dailyNeuronLimit;
        std::optional<qint64> alertPercent;
        std::optional<qint64> kbContextChars;
        std::optional<QString> fallback;
        std::optional<qint64> extDailyTokenLimit;
        std::optional<double> extPriceIn;
        std::optional<double> extPriceOut;
        std::optional<bool> groupReply;
        std::optional<bool> groupMentionOnly;
        std::optional<QStringList> chain;
        std::optional<ProviderModels> providerModels;
    };
    AiSettings copyWith(const Changes &changes) const;

    // Equal in everything but the prompt and the two presence flags.
    bool sameSettings(const AiSettings &other) const;
    bool operator==(const AiSettings &other) const;

    ProviderModels providerModelsWith(const QString &modelId, bool onlyIfEmpty = false) const;
    QStringList effectiveChain() const;
    bool usesDefaultOrder() const;

    static QStringList defaultChain(const QString &primary, const ProviderModels &providerModels);
    // One entry per chain position; none where the entry is acceptable.
    static QList<std::optional<QString>> chainErrors(const QString &primary, const QStringList &chain);
    static std::optional<QString> chainEntryError(const QString &modelId);
};

// A save of the AI settings: the edited record and the one it is compared
// with; the body sent holds only the keys whose values differ.
struct AiSettingsChange {
    std::optional<AiSettings> now; // none: nothing to send
    AiSettings before;
    QJsonObject body() const { return now ? now->changedSettingsJson(before) : QJsonObject(); }
};
size_t qHash(const AiSettings &settings, size_t seed = 0);

// ---- Usage and providers

struct UsageDay {
    QString date;  // UTC "yyyy-MM-dd"
    double neurons = 0;
    qint64 calls = 0;

    static UsageDay fromJson(const QJsonObject &object);
};

// Today's use of the external providers, both together.
struct AiExternalUsage {
    std::optional<QString> provider;  // "openai" or "gemini"
    std::optional<QString> model;
    qint64 calls = 0;
    qint64 inTokens = 0;
    qint64 outTokens = 0;
    qint64 errors = 0;
    qint64 fallbacks = 0;
    std::optional<double> costUsd;
    qint64 limitTokens = 0;
    double percent = 0;
    bool degraded = false;

    // None, with the reason in `error`, when "history" is there but no list.
    static std::optional<AiExternalUsage> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// The reply of GET "/v1/usage".
struct AiUsage {
    QString dateUtc;
    double usedNeuronsEst = 0;
    double limit = 0;
    double percent = 0;
    bool degraded = false;
    std::optional<qint64> resetAt;
    QList<UsageDay> history;
    std::optional<AiExternalUsage> external;

    // None, with the reason in `error`, when a "history" is there but no list.
    static std::optional<AiUsage> fromJson(const QJsonObject &reply, QString *error = nullptr);

    double remaining() const;
    // The 14 UTC days ending with dateUtc (with today, `now`'s UTC day, when
    // that does not read as a date), oldest first, missing days as zeros.
    QList<UsageDay> filledHistory(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

// The API-key status of one external provider; the key itself never comes back.
struct AiProviderKey {
    bool configured = false;
    QString last4;
    std::optional<qint64> updatedAt;

    static AiProviderKey fromJson(const QJsonObject &object);
    // Exactly "openai" and "gemini".
    static QMap<QString, AiProviderKey> mapFromJson(const QJsonValue &value);
    bool operator==(const AiProviderKey &) const = default;
};

// A model an external provider offers (its own name, no prefix).
struct AiExtModel {
    QString id;
    QString label;

    static AiExtModel fromJson(const QJsonObject &object);
    static QList<AiExtModel> listFromJson(const QJsonValue &value);
    bool operator==(const AiExtModel &) const = default;
};

// ---- Knowledge, missed questions, tester

struct KbDoc {
    qint64 id = 0;
    QString title;
    QString source = QStringLiteral("text");  // or "file"
    QString fileName;
    QString mime;
    qint64 chars = 0;
    QString status = QStringLiteral("active");  // or "disabled"
    QString excerpt;
    std::optional<QString> content;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;

    static KbDoc fromJson(const QJsonObject &object);
    // The document under "doc", else under "item" when "doc" is missing.
    static std::optional<KbDoc> fromResponse(const QJsonObject &reply);

    struct Changes {
        std::optional<QString> title;
        std::optional<QString> content;
        std::optional<QString> status;
        // Only the members set, as the Worker takes a change.
        QJsonObject toJson() const;
        bool operator==(const Changes &) const = default;
    };
    KbDoc copyWith(const Changes &changes) const;

    bool disabled() const { return status == QLatin1String("disabled"); }
    QString fileExt() const;
};

// The reply of GET "/v1/kb".
struct KbList {
    QList<KbDoc> items;
    qint64 totalChars = 0;

    // None, with the reason in `error`, when "items" is there but no list.
    static std::optional<KbList> fromJson(const QJsonObject &reply, QString *error = nullptr);
};

// A question the AI did not answer; repeats count up on one record.
struct AiMiss {
    qint64 id = 0;
    QString question;
    QString reply;
    QString reason = QStringLiteral("handoff");
    std::optional<QString> lineUserId;
    std::optional<qint64> conversationId;
    qint64 count = 1;
    QString status = QStringLiteral("open");  // "open", "resolved", "ignored"
    QString answer;
    std::optional<qint64> createdAt;
    std::optional<qint64> lastAt;
    std::optional<qint64> updatedAt;

    static AiMiss fromJson(const QJsonObject &object);
    // The first object among "miss" and "item".
    static std::optional<AiMiss> fromResponse(const QJsonObject &reply);
    AiMiss copyWith(const QString &status, const std::optional<QString> &answer = std::nullopt) const;
    static QString reasonLabel(const QString &reason);
};

struct AiSourceRef {
    std::optional<qint64> docId;
    QString title;

    static AiSourceRef fromJson(const QJsonObject &object);
};

// One model tried for a tester answer.
struct AiAttempt {
    QString model;
    QString provider;
    bool ok = false;
    QString error;
    qint64 ms = 0;  // 0: skipped without a call

    static AiAttempt fromJson(const QJsonObject &object);
    static QList<AiAttempt> listFromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    QString describe() const;
    static QString describeAll(const QList<AiAttempt> &attempts);
};

// What the Worker's booking detection understood from a test message.
struct BookingIntent {
    QString service;
    QString resource;
    QString date;
    QString time;
    QString period;
    std::optional<qint64> quantity;
    QString action;

    static BookingIntent fromJson(const QJsonObject &object);
    QList<std::pair<QString, QString>> entries() const;
    static QString dateLabel(const QString &date);
    static QString actionLabel(const QString &action);
};

// The reply of POST "/v1/ai/test".
struct AiTestResult {
    QString reply;
    QString source = QStringLiteral("ai");
    QList<AiSourceRef> sources;
    QString model;
    qint64 ms = 0;
    double neuronsEst = 0;
    std::optional<BookingIntent> bookingIntent;
    bool fallbackUsed = false;
    std::optional<QString> error;
    QList<AiAttempt> attempts;

    // None, with the reason in `error`, when "sources" is there but no list.
    static std::optional<AiTestResult> fromJson(const QJsonObject &reply, QString *error = nullptr);
    static QString sourceLabel(const QString &source);
    static QString sourceHelp(const QString &source);
};

// One turn of tester history sent with a question.
struct ChatTurn {
    QString role;  // "user" or "assistant"
    QString text;
    QJsonObject toJson() const;
};

} // namespace models
