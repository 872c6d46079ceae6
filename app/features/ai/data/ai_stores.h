#pragma once

#include "core/api_errors.h"
#include "features/ai/data/ai.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;

// The AI settings and the shop's name of one workspace, loaded from and
// saved to the Worker's settings document. Follows AiEnabledSync, so a
// switch elsewhere in the same workspace shows here without a request.
class AiSettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit AiSettingsStore(WorkerApi *api, QObject *parent = nullptr);
    ~AiSettingsStore() override;

    const std::optional<models::AiSettings> &settings() const { return m_settings; }
    const QString &shopName() const { return m_shopName; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // GET "/v1/settings"; at most one at a time.
    void load();
    using SettingsCallback = std::function<void(const ApiResult<models::AiSettings> &)>;
    // PUT {"ai": partial}; the new record, or the failure (nothing changes then).
    void save(const QJsonObject &partial, QObject *context, SettingsCallback done);
    void save(const models::AiSettingsChange &change, QObject *context, SettingsCallback done)
    {
        save(change.body(), context, std::move(done));
    }
    void setEnabled(bool enabled, QObject *context, SettingsCallback done);
    // Saves only the AI's instructions.
    void saveSystemPrompt(const QString &text, QObject *context, SettingsCallback done);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    // Takes a reply's "settings" document; false when it has none.
    bool applySettings(const QJsonObject &reply);
    void onEnabledSync();
    void notify();

    QPointer<WorkerApi> m_api;
    std::optional<models::AiSettings> m_settings;
    QString m_shopName;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
};

// The result of one model test.
struct AiModelTestResult {
    QString modelId;
    bool ok = false;
    qint64 ms = 0;
    QString reply;
    QString error;

    // "1.2 秒".
    QString seconds() const;
};

// The external providers' API-key status, the models they offer, key
// changes and the model test.
class AiProvidersStore : public QObject
{
    Q_OBJECT
public:
    explicit AiProvidersStore(WorkerApi *api, QObject *parent = nullptr);
    ~AiProvidersStore() override;

    static constexpr int kTestTimeoutMs = 40000;

    const QMap<QString, models::AiProviderKey> &keys() const { return m_keys; }
    models::AiProviderKey keyOf(const QString &provider) const;
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool unsupported() const { return m_unsupported; }
    const std::optional<QString> &error() const { return m_error; }
    const QMap<QString, QList<models::AiExtModel>> &models() const { return m_models; }
    const QSet<QString> &modelsLoading() const { return m_modelsLoading; }
    const QMap<QString, QString> &modelErrors() const { return m_modelErrors; }

    void load();
    void loadModels(const QString &provider);
    void setKey(const QString &provider, const QString &apiKey, QObject *context,
                std::function<void(const ApiResult<models::AiProviderKey> &)> done);
    void removeKey(const QString &provider, QObject *context, std::function<void(const ApiResult<ApiNothing> &)> done);
    // None when the Worker has no test route (404 "not_found"); otherwise a
    // result, failed ones included. Tells no listener.
    void testModel(const QString &modelId, QObject *context,
                   std::function<void(const std::optional<AiModelTestResult> &)> done);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notify();
    void markNotConfigured(const QString &provider);

    QPointer<WorkerApi> m_api;
    QMap<QString, models::AiProviderKey> m_keys;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_unsupported = false;
    std::optional<QString> m_error;
    QMap<QString, QList<models::AiExtModel>> m_models;
    QSet<QString> m_modelsLoading;
    QMap<QString, QString> m_modelErrors;
    bool m_disposed = false;
};

// The knowledge-base documents and the characters of the active ones.
// A load's answer is dropped when a newer load or a change of the list came
// after it was asked for, so an older list never brings back what is gone.
class KbStore : public QObject
{
    Q_OBJECT
public:
    explicit KbStore(WorkerApi *api, QObject *parent = nullptr);
    ~KbStore() override;

    const QList<models::KbDoc> &docs() const { return m_docs; }
    qint64 totalChars() const { return m_totalChars; }
    bool loading() const { return m_inFlight > 0; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }
    int activeCount() const;

    void load();
    using DocCallback = std::function<void(const ApiResult<std::optional<models::KbDoc>> &)>;
    // A reply without the new document reloads the list, so the document
    // still shows.
    void create(const QString &content, const QString &title, const QString &status, QObject *context,
                DocCallback done);
    // GET "/v1/kb/{id}": one document with its content; a reply without one
    // is "bad_response". The list is left as it is.
    void fetch(qint64 id, QObject *context, std::function<void(const ApiResult<models::KbDoc> &)> done);
    WorkerApi *api() const;
    void update(qint64 id, const models::KbDoc::Changes &changes, QObject *context, DocCallback done);
    // A file's bytes, converted by the Worker into a document; the title and
    // the request key go with it (a key sent again is not stored twice).
    void upload(const QByteArray &bytes, const QString &fileName, const QString &title, const QString &requestKey,
                QObject *context, DocCallback done);
    // DELETE "/v1/kb/{id}" ("delete" is taken by the language).
    void deleteDoc(qint64 id, QObject *context, std::function<void(const ApiResult<ApiNothing> &)> done);
    // Shows a document (replaced where it stands, a new one first).
    void upsert(const models::KbDoc &doc);
    // Takes a document off the list.
    void remove(qint64 id);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    // Sends a save and takes its reply: the document in it shows at once;
    // `reloadWithout` asks for the list again when the reply holds none.
    void save(const QString &method, const QString &path, const QJsonObject &body, bool reloadWithout,
              const Delivery<std::optional<models::KbDoc>> &deliver);
    void finishLoad(quint64 asked, const ApiResult<models::KbList> &result);
    void recount();
    void notify();

    QPointer<WorkerApi> m_api;
    QList<models::KbDoc> m_docs;
    qint64 m_totalChars = 0;
    int m_inFlight = 0;
    quint64 m_generation = 0;  // moves on with every load and every change
    bool m_loaded = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
};

// The AI's answer to a test message after the earlier turns of the test
// chat; an answer in another shape fails with the reason.
void askAiTest(WorkerApi *api, const QString &message, const QList<models::ChatTurn> &history, QObject *context,
               std::function<void(const ApiResult<models::AiTestResult> &)> done);

} // namespace core
