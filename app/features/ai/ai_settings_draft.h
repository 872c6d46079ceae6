#pragma once

#include "features/ai/data/ai.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>


namespace widgets {

// The AI settings form's draft beside the last saved record: what the
// fields hold, what that record would be, whether it differs and whether
// it may be saved. No widgets, so every rule can be read and checked alone.
struct AiSettingsDraft {
    static constexpr int kAlertMin = 50;
    static constexpr int kAlertMax = 100;
    static constexpr qint64 kLimitMin = 100;
    static constexpr qint64 kLimitMax = 1000000;
    static constexpr qint64 kExtLimitMax = 1000000000;
    static constexpr double kPriceMax = 10000;
    static constexpr int kModelMaxLength = 200;
    static constexpr int kKbStep = 500;
    static inline const QString kCfDefault = QStringLiteral("@cf/meta/llama-3.1-8b-instruct-fast");

    // --- what the Worker and the provider store say (not part of the draft) ---
    QString workerVersion;
    bool providersUnsupported = false;
    bool providersLoaded = false;
    QMap<QString, models::AiProviderKey> keys;
    // A test answer showed that the Worker has no model test.
    bool testUnsupported = false;

    // --- the draft ---
    models::AiSettings base;
    bool groupReply = false;
    bool groupMentionOnly = true;
    int alert = 80;
    qint64 kbChars = 6000;
    QString limit;
    QString provider = models::AiProvider::workersAi;
    QString model;
    QMap<QString, QString> modelDrafts;
    QString fallback = QStringLiteral("workers_ai");
    bool chainDefault = true;
    QStringList chain;
    QString extLimit;
    QString priceIn;
    QString priceOut;

    // Takes a saved record into the draft. True when the provider changed
    // (the key input is then reset).
    bool apply(const models::AiSettings &record);
    // A record the store brings: its on/off state always reaches the base;
    // anything else replaces the draft only while it has no unsaved change.
    // True when the draft was replaced.
    bool follow(const models::AiSettings &record);
    // Chooses a provider card; false when nothing changed.
    bool selectProvider(const QString &id);
    QString defaultModelFor(const QString &id) const;

    // --- gates ---
    bool extSupported() const;
    bool chainSupported() const;
    bool groupSupported() const;
    bool testSupported() const;

    // --- fields ---
    std::optional<qint64> limitValue() const;
    std::optional<QString> limitErr() const;
    QString composedModel() const;
    // The model the test panel tries: none while an external card is chosen
    // with an empty field (the saved model standing in then may be another
    // provider's, and is not the one the user looks at).
    std::optional<QString> testModelId() const;
    std::optional<QString> modelErr() const;
    bool external() const;
    models::AiSettings baseCmp() const;
    models::ProviderModels draftProviderModels() const;
    QStringList shownChain() const;
    QList<std::optional<QString>> chainErrs() const;
    std::optional<QString> chainErr() const;
    bool extInUse() const;
    QString extVendors() const;
    std::optional<qint64> extLimitValue() const;
    std::optional<QString> extLimitErr() const;
    static std::optional<double> priceValue(const QString &text);
    static std::optional<QString> priceErr(const QString &text);
    bool extValid() const;
    // Empty for 0, else at most four decimals without trailing zeros.
    static QString fmtPrice(double price);

    // --- the record and its state ---
    std::optional<models::AiSettings> current() const;
    bool dirty() const;
    bool valid() const;
    // The unsaved bar's text.
    QString barMessage(bool savingTest) const;
    // What a save sends inside "ai": the keys whose value differs from the
    // saved record's, never "enabled" nor the prompt.
    models::AiSettingsChange saveChange() const;
    // Whether saving first tests the new external main model.
    bool needsPreSaveTest() const;
};

} // namespace widgets
