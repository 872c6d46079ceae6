/*
 * Holds the AI pages' data from the Worker: the settings and shop name, the external providers'
 * keys and models, the knowledge-base documents, and the test-chat request. Each store keeps a
 * guarded WorkerApi pointer; a reply handler updates the store's fields and then calls notify,
 * which emits changed unless dispose has been called. Calls with a caller get a Delivery or
 * CallerCallback built from the caller's context, and every path answers through it, with closed()
 * when the API object is gone. KbStore numbers its loads and local changes, so an older load's
 * answer is dropped. The settings store publishes its enabled flag through AiEnabledSync and also
 * follows it.
 */
#include "features/ai/data/ai_stores.h"

#include "features/ai/data/ai_enabled.h"
#include "core/caller_callback.h"
#include "core/worker_api.h"
#include "models/kb_files.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <QJsonArray>
#include <QJsonDocument>

#include "models/json_read.h"

using namespace Qt::StringLiterals;
using models::AiProvider;
using models::AiProviderKey;
using models::AiSettings;
using models::KbDoc;

namespace core {

namespace {

// Shared by load and save, so both read and write the same settings document.
const QString kSettingsPath = u"/v1/settings"_s;

// The error every call gets when the WorkerApi object has been destroyed and the guarded pointer
// is null.
OtherError closed()
{
    return OtherError{u"頁面已關閉"_s};
}

} // namespace

// ---- settings

AiSettingsStore::AiSettingsStore(WorkerApi *api, QObject *parent) : QObject(parent), m_api(api)
{
    // Follows the enabled flag that other stores publish; dispose disconnects this.
    connect(&AiEnabledSync::instance(), &AiEnabledSync::changed, this, &AiSettingsStore::onEnabledSync);
}

AiSettingsStore::~AiSettingsStore() = default;

// Reads reply["settings"]["ai"] into the settings record. The shop name is trimmed, or left empty
// when it is not a string.
bool AiSettingsStore::applySettings(const QJsonObject &reply)
{
    const QJsonValue settings = reply.value("settings"_L1);
    if (!settings.isObject())
        return false;
    const QJsonObject doc = settings.toObject();
    m_settings = AiSettings::fromJson(doc.value("ai"_L1));
    const QJsonValue shop = doc.value("shop"_L1);
    const QJsonValue name = shop.isObject() ? shop.toObject().value("name"_L1) : QJsonValue();
    m_shopName = name.isString() ? name.toString().trimmed() : QString();
    // Publishes the new flag for this workspace; onEnabledSync then finds the same value and does
    // nothing.
    AiEnabledSync::instance().publish(workspaceIdOf(m_api), m_settings->enabled);
    return true;
}

void AiSettingsStore::load()
{
    // Only one load runs at a time; a second call while one is running is ignored.
    if (m_loading || !m_api)
        return;
    m_loading = true;
    m_error.reset();
    // Tells listeners at once, so loading shows before the reply arrives.
    notify();
    m_api->get(kSettingsPath, this, [this](const ApiResult<QJsonObject> &result) {
        // A failed load keeps the settings already held and only sets the error text.
        if (result.ok())
            applySettings(result.value());
        else
            m_error = aiErrText(result.error());
        m_loading = false;
        notify();
    });
}

void AiSettingsStore::saveSystemPrompt(const QString &text, QObject *context, SettingsCallback done)
{
    save(QJsonObject{{u"system_prompt"_s, text}}, context, std::move(done));
}

void AiSettingsStore::save(const QJsonObject &partial, QObject *context, SettingsCallback done)
{
    // Built before any check, so each path below answers the caller through it.
    const Delivery<AiSettings> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closed());
        return;
    }
    // The partial keys are sent wrapped under "ai"; the whole settings document is not sent.
    m_api->put(kSettingsPath, QJsonObject{{u"ai"_s, partial}}, this,
               [this, partial, deliver](const ApiResult<QJsonObject> &result) {
                   if (!result.ok()) {
                       deliver(result.error());
                       return;
                   }
                   // With no settings known, the merge starts from a default AiSettings. For
                   // example, known {enabled:true, system_prompt:"a"} and partial
                   // {system_prompt:"b"} give {enabled:true, system_prompt:"b"}.
                   if (!applySettings(result.value())) {
                       // Only "ok": the sent keys over what was known.
                       QJsonObject merged = m_settings.value_or(AiSettings()).toJson();
                       for (auto it = partial.begin(); it != partial.end(); ++it)
                           merged.insert(it.key(), it.value());
                       m_settings = AiSettings::fromJson(merged);
                       // Publishes the merged flag as applySettings would have done.
                       AiEnabledSync::instance().publish(workspaceIdOf(m_api), m_settings->enabled);
                   }
                   // A successful save clears any error left by an earlier load.
                   m_error.reset();
                   notify();
                   // m_settings is set by now: either applySettings filled it or the merge
                   // assigned it.
                   deliver(*m_settings);
               });
}

void AiSettingsStore::setEnabled(bool enabled, QObject *context, SettingsCallback done)
{
    save(QJsonObject{{u"enabled"_s, enabled}}, context, std::move(done));
}

void AiSettingsStore::dispose()
{
    m_disposed = true;
    // Stops following the shared flag; notify is already silenced by m_disposed.
    disconnect(&AiEnabledSync::instance(), nullptr, this, nullptr);
}

void AiSettingsStore::onEnabledSync()
{
    const auto flag = AiEnabledSync::instance().valueFor(workspaceIdOf(m_api));
    // Ignores a workspace with no published value, settings not yet loaded, or an unchanged flag.
    // The last case also keeps this store's own publish from echoing back.
    if (!flag || !m_settings || m_settings->enabled == *flag)
        return;
    // Only the enabled field changes; copyWith keeps the other fields.
    m_settings = m_settings->copyWith({.enabled = *flag});
    notify();
}

void AiSettingsStore::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- providers

QString AiModelTestResult::seconds() const
{
    // Milliseconds shown as seconds with one decimal: 1234 ms gives "1.2 秒".
    return QString::number(double(ms) / 1000.0, 'f', 1) + u" 秒"_s;
}

// Before any load, the key map is whatever mapFromJson gives for an absent value.
AiProvidersStore::AiProvidersStore(WorkerApi *api, QObject *parent)
    : QObject(parent), m_api(api), m_keys(AiProviderKey::mapFromJson(QJsonValue()))
{
}

AiProvidersStore::~AiProvidersStore() = default;

AiProviderKey AiProvidersStore::keyOf(const QString &provider) const
{
    // A provider not in the map gives a default AiProviderKey.
    return m_keys.value(provider);
}

void AiProvidersStore::load()
{
    // One provider-list load at a time.
    if (m_loading || !m_api)
        return;
    m_loading = true;
    m_error.reset();
    notify();
    m_api->get(u"/v1/ai/providers"_s, this, [this](const ApiResult<QJsonObject> &result) {
        if (result.ok()) {
            m_keys = AiProviderKey::mapFromJson(result.value().value("providers"_L1));
            m_unsupported = false;
            m_loaded = true;
        } else if (const ApiException *e = result.apiException(); e && (e->status == 404 || e->error == "not_found"_L1)) {
            // An older Worker without external providers: not an error.
            m_unsupported = true;
            m_loaded = true;
        } else {
            // Other failures leave m_loaded and the keys unchanged.
            m_error = aiErrText(result.error());
        }
        m_loading = false;
        notify();
    });
}

void AiProvidersStore::markNotConfigured(const QString &provider)
{
    // Only providers already listed are reset; an unknown name is not added.
    if (m_keys.contains(provider))
        m_keys.insert(provider, AiProviderKey());
}

void AiProvidersStore::loadModels(const QString &provider)
{
    // The guard is per provider, so models of different providers can load at the same time.
    if (m_modelsLoading.contains(provider) || !m_api)
        return;
    m_modelsLoading.insert(provider);
    m_modelErrors.remove(provider);
    notify();
    m_api->get(u"/v1/ai/providers/"_s + provider + u"/models"_s, this,
               [this, provider](const ApiResult<QJsonObject> &result) {
                   if (result.ok()) {
                       m_models.insert(provider, models::AiExtModel::listFromJson(result.value().value("models"_L1)));
                   } else if (const ApiException *e = result.apiException(); e && e->error == "not_configured"_L1) {
                       m_modelErrors.insert(provider,
                                            u"尚未設定 "_s + AiProvider::displayName(provider) + u" API key"_s);
                       // A "not_configured" reply also resets the key, so the provider shows as
                       // having no key.
                       markNotConfigured(provider);
                   } else if (e && e->error == "invalid_key"_L1) {
                       m_modelErrors.insert(provider, u"API key 無效或已失效："_s + e->message);
                   } else {
                       m_modelErrors.insert(provider, aiErrText(result.error()));
                   }
                   m_modelsLoading.remove(provider);
                   notify();
               });
}

void AiProvidersStore::setKey(const QString &provider, const QString &apiKey, QObject *context,
                              std::function<void(const ApiResult<AiProviderKey> &)> done)
{
    const Delivery<AiProviderKey> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closed());
        return;
    }
    m_api->put(u"/v1/ai/providers/"_s + provider, QJsonObject{{u"api_key"_s, apiKey}}, this,
               [this, provider, deliver](const ApiResult<QJsonObject> &result) {
                   if (!result.ok()) {
                       deliver(result.error());
                       return;
                   }
                   const QJsonValue record = result.value().value("provider"_L1);
                   AiProviderKey key;
                   // A reply without a provider record still marks the key as configured, since
                   // the PUT succeeded.
                   if (record.isObject())
                       key = AiProviderKey::fromJson(record.toObject());
                   else
                       key.configured = true;
                   // The map is copied, changed and assigned back as a whole.
                   QMap<QString, AiProviderKey> keys = m_keys;
                   keys.insert(provider, key);
                   m_keys = keys;
                   // The cached models are replaced, and their error cleared, only when the reply
                   // carries a model list.
                   if (const QJsonValue list = result.value().value("models"_L1); list.isArray()) {
                       m_models.insert(provider, models::AiExtModel::listFromJson(list));
                       m_modelErrors.remove(provider);
                   }
                   notify();
                   deliver(key);
               });
}

void AiProvidersStore::removeKey(const QString &provider, QObject *context,
                                 std::function<void(const ApiResult<ApiNothing> &)> done)
{
    const Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closed());
        return;
    }
    m_api->del(u"/v1/ai/providers/"_s + provider, this, [this, provider, deliver](const ApiResult<QJsonObject> &result) {
        if (!result.ok()) {
            deliver(result.error());
            return;
        }
        QMap<QString, AiProviderKey> keys = m_keys;
        // The provider stays in the map with a default key instead of being removed, so it is
        // still listed.
        keys.insert(provider, AiProviderKey());
        m_keys = keys;
        m_models.remove(provider);
        m_modelErrors.remove(provider);
        notify();
        deliver(ApiNothing{});
    });
}

void AiProvidersStore::testModel(const QString &modelId, QObject *context,
                                 std::function<void(const std::optional<AiModelTestResult> &)> done)
{
    // Test results go through CallerCallback and never call notify; listeners are not told.
    const CallerCallback<const std::optional<AiModelTestResult> &> deliver(context, std::move(done));
    // The template for every failure: ok false, ms 0, and the error filled in below.
    AiModelTestResult failed{modelId, false, 0, {}, {}};
    if (!m_api) {
        failed.error = aiErrText(closed());
        deliver(failed);
        return;
    }
    // The route uses the provider taken from the model id, and the body carries
    // AiProvider::idOf(modelId). The call waits up to kTestTimeoutMs (40 s).
    const QString provider = AiProvider::of(modelId);
    m_api->post(u"/v1/ai/providers/"_s + provider + u"/test"_s,
                QJsonObject{{u"model"_s, AiProvider::idOf(modelId)}}, kTestTimeoutMs, this,
                [this, modelId, provider, failed, deliver](const ApiResult<QJsonObject> &result) mutable {
                    if (result.ok()) {
                        const QJsonObject reply = result.value();
                        const QJsonValue ms = reply.value("ms"_L1);
                        const QJsonValue text = reply.value("reply"_L1);
                        AiModelTestResult ok{modelId, true,
                                             ms.isDouble() ? models::read::wholePart(ms.toDouble()).value_or(0) : 0,
                                             models::ai_read::text(text).trimmed(), {}};
                        deliver(ok);
                        return;
                    }
                    if (const ApiException *e = result.apiException()) {
                        // Both a 404 and "not_found" are needed here, unlike load(), which accepts
                        // either one.
                        if (e->status == 404 && e->error == "not_found"_L1) {
                            deliver(std::nullopt);
                            return;
                        }
                        // The key is reset without a notify, so listeners see it at their next
                        // change.
                        if (e->error == "not_configured"_L1)
                            markNotConfigured(provider);
                        // "forbidden" gets a fixed message; other API errors show the Worker's own
                        // message.
                        failed.error = e->error == "forbidden"_L1 ? u"只有店主或店長可以測試模型"_s : e->message;
                    } else {
                        failed.error = aiErrText(result.error());
                    }
                    deliver(failed);
                });
}

void AiProvidersStore::dispose()
{
    // Only silences notify; replies that arrive later still update the fields.
    m_disposed = true;
}

void AiProvidersStore::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- knowledge

KbStore::KbStore(WorkerApi *api, QObject *parent) : QObject(parent), m_api(api) {}

KbStore::~KbStore() = default;

WorkerApi *KbStore::api() const
{
    return m_api;
}

int KbStore::activeCount() const
{
    // Counts the documents that are not disabled.
    return int(std::count_if(m_docs.cbegin(), m_docs.cend(), [](const KbDoc &d) { return !d.disabled(); }));
}

void KbStore::load()
{
    if (!m_api)
        return;
    // Each load takes a new generation, and only the newest one's answer is applied. m_inFlight
    // counts all loads, so loading() stays true while any of them runs.
    const quint64 asked = ++m_generation;
    ++m_inFlight;
    m_error.reset();
    notify();
    // The list can hold thousands of documents: its bytes are read into
    // records on another thread, and only the result comes back here.
    m_api->getBytes(u"/v1/kb"_s, this, [this, asked](const ApiResult<std::optional<QByteArray>> &result) {
        if (!result.ok()) {
            finishLoad(asked, result.error());
            return;
        }
        // An empty optional is the 404 case, as the next comment says.
        if (!result.value()) {
            // 404: the plain read words the Worker's refusal.
            m_api->get(u"/v1/kb"_s, this, [this, asked](const ApiResult<QJsonObject> &again) {
                // The second request only supplies the Worker's wording. If it unexpectedly
                // succeeds, a fixed "not found" error is used instead.
                finishLoad(asked, again.ok() ? ApiError(OtherError{u"找不到知識庫"_s}) : again.error());
            });
            return;
        }
        // The watcher is parented to the store and deleted after it delivers its result.
        auto *watcher = new QFutureWatcher<ApiResult<models::KbList>>(this);
        connect(watcher, &QFutureWatcher<ApiResult<models::KbList>>::finished, this, [this, asked, watcher] {
            watcher->deleteLater();
            finishLoad(asked, watcher->result());
        });
        // Captures only the bytes, never this, so nothing on the store is touched off the main
        // thread. The bytes go through net::judge as a 200 answer and then KbList::fromJson; a
        // format fault becomes OtherError with its reason.
        watcher->setFuture(QtConcurrent::run([body = *result.value()]() -> ApiResult<models::KbList> {
            net::Outcome answer;
            answer.status = 200;
            answer.body = body;
            const ApiResult<QJsonObject> verdict = net::judge(net::workerContract(), answer);
            if (!verdict.ok())
                return verdict.error();
            QString formatError;
            if (auto list = models::KbList::fromJson(verdict.value(), &formatError))
                return std::move(*list);
            return OtherError{formatError};
        }));
    });
}

void KbStore::finishLoad(quint64 asked, const ApiResult<models::KbList> &result)
{
    // Decremented for stale answers too, so loading() still drops to false; notify always runs for
    // the same reason.
    --m_inFlight;
    // A newer load or a change since: this list is out of date.
    if (asked == m_generation) {
        if (result.ok()) {
            m_docs = result.value().items;
            m_totalChars = result.value().totalChars;
            m_loaded = true;
            m_error.reset();
        } else {
            m_error = aiErrText(result.error());
        }
    }
    notify();
}

void KbStore::create(const QString &content, const QString &title, const QString &status, QObject *context,
                     DocCallback done)
{
    // An empty status is sent as "active".
    const QJsonObject body{{u"title"_s, title}, {u"content"_s, content},
                           {u"status"_s, status.isEmpty() ? u"active"_s : status}};
    // A new document must show even when the reply leaves it out.
    save(u"POST"_s, u"/v1/kb"_s, body, true, Delivery<std::optional<KbDoc>>(context, std::move(done)));
}

void KbStore::fetch(qint64 id, QObject *context, std::function<void(const ApiResult<KbDoc> &)> done)
{
    const Delivery<KbDoc> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closed());
        return;
    }
    // A document converted from a large file carries megabytes of text:
    // as long to come as the file took to go.
    WorkerApi::GetOptions options;
    // Raises the size limit and uses the upload timeout for this one read.
    options.maxBytes = models::KbFileType::kMaxAnswerBytes;
    options.timeoutMs = WorkerApi::kUploadTimeoutMs;
    struct Read {
        std::optional<KbDoc> doc;
        QJsonObject answer;
    };
    // The parse step keeps the raw object only when no document could be read, so the error below
    // can carry it.
    m_api->getInBackground<Read>(
        u"/v1/kb/"_s + QString::number(id), options, this,
        [](const QJsonObject &o) {
            Read r{KbDoc::fromResponse(o), {}};
            if (!r.doc)
                r.answer = o;
            return r;
        },
        [deliver](const ApiResult<Read> &result) {
            if (!result.ok()) {
                deliver(result.error());
                return;
            }
            if (!result.value().doc) {
                // Reported as "bad_response" with status 200 and the raw answer attached.
                deliver(ApiException{u"bad_response"_s, u"雲端客服回應格式錯誤"_s, 200, result.value().answer});
                return;
            }
            deliver(*result.value().doc);
        });
}

void KbStore::update(qint64 id, const KbDoc::Changes &changes, QObject *context, DocCallback done)
{
    // A reply without a document leaves the list as it is (reloadWithout is false).
    save(u"PUT"_s, u"/v1/kb/"_s + QString::number(id), changes.toJson(), false,
         Delivery<std::optional<KbDoc>>(context, std::move(done)));
}

void KbStore::upload(const QByteArray &bytes, const QString &fileName, const QString &title,
                     const QString &requestKey, QObject *context, DocCallback done)
{
    // Calls done directly instead of through a Delivery. The uploaded document is not added to the
    // list here.
    if (!m_api)
        return done(closed());
    // The file name and title are percent-encoded into Latin-1 headers, and X-Title is sent only
    // when a title is given. The MIME type comes from the file name.
    WorkerApi::Headers headers{{u"X-File-Name"_s, QString::fromLatin1(models::encodeUriComponent(fileName))},
                               {u"X-Request-Key"_s, requestKey}};
    if (!title.isEmpty())
        headers.append({u"X-Title"_s, QString::fromLatin1(models::encodeUriComponent(title))});
    m_api->postBytes(bytes, models::KbFileType::mimeOf(fileName), headers, context,
                     [done = std::move(done)](const ApiResult<QJsonObject> &result) {
                         if (!result.ok())
                             return done(result.error());
                         done(KbDoc::fromResponse(result.value()));
                     });
}

void KbStore::save(const QString &method, const QString &path, const QJsonObject &body, bool reloadWithout,
                   const Delivery<std::optional<KbDoc>> &deliver)
{
    if (!m_api) {
        deliver(closed());
        return;
    }
    // The caller gets the document, or nullopt, whether or not a reload was started.
    auto take = [this, deliver, reloadWithout](const ApiResult<QJsonObject> &result) {
        if (!result.ok()) {
            deliver(result.error());
            return;
        }
        const auto doc = KbDoc::fromResponse(result.value());
        if (doc)
            upsert(*doc);
        else if (reloadWithout)
            load();
        deliver(doc);
    };
    // Any method other than "POST" is sent as PUT through putBytes.
    if (method == "POST"_L1) {
        m_api->post(path, body, this, take);
        return;
    }
    // The answer carries the document's whole text, which may be that of a
    // large file however small the change.
    m_api->putBytes(path, QJsonDocument(body).toJson(QJsonDocument::Compact), u"application/json"_s, this, take);
}

void KbStore::deleteDoc(qint64 id, QObject *context, std::function<void(const ApiResult<ApiNothing> &)> done)
{
    const Delivery<ApiNothing> deliver(context, std::move(done));
    if (!m_api) {
        deliver(closed());
        return;
    }
    // The list changes only after the Worker confirms the delete.
    m_api->del(u"/v1/kb/"_s + QString::number(id), this, [this, id, deliver](const ApiResult<QJsonObject> &result) {
        if (!result.ok()) {
            deliver(result.error());
            return;
        }
        remove(id);
        deliver(ApiNothing{});
    });
}

void KbStore::upsert(const KbDoc &doc)
{
    // Moving the generation on drops any load still in flight, which could otherwise bring back
    // the old list.
    ++m_generation;
    QList<KbDoc> docs = m_docs;
    const auto it = std::find_if(docs.begin(), docs.end(), [&](const KbDoc &d) { return d.id == doc.id; });
    if (it != docs.end())
        *it = doc;
    else
        docs.prepend(doc);
    m_docs = docs;
    recount();
    notify();
}

void KbStore::remove(qint64 id)
{
    ++m_generation;
    QList<KbDoc> docs = m_docs;
    // When no document matches, the list stays the same but the generation still moves on and
    // listeners are told.
    docs.removeIf([id](const KbDoc &d) { return d.id == id; });
    m_docs = docs;
    recount();
    notify();
}

void KbStore::dispose()
{
    m_disposed = true;
}

void KbStore::recount()
{
    // Replaces the total from the last load with the sum over the active documents, so the total
    // follows local changes.
    qint64 total = 0;
    for (const KbDoc &d : m_docs) {
        if (!d.disabled())
            total += d.chars;
    }
    m_totalChars = total;
}

void KbStore::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void askAiTest(WorkerApi *api, const QString &message, const QList<models::ChatTurn> &history, QObject *context,
               std::function<void(const ApiResult<models::AiTestResult> &)> done)
{
    if (!api)
        return;
    QJsonObject body{{u"message"_s, message}};
    // The history is sent only when it has turns.
    if (!history.isEmpty()) {
        QJsonArray list;
        for (const models::ChatTurn &t : history)
            list.append(t.toJson());
        body.insert(u"history"_s, list);
    }
    // A reply that AiTestResult cannot read fails as OtherError with the reason it gives.
    api->post(u"/v1/ai/test"_s, body, context, [done = std::move(done)](const ApiResult<QJsonObject> &result) {
        if (!result.ok())
            return done(result.error());
        QString formatError;
        if (const auto reply = models::AiTestResult::fromJson(result.value(), &formatError))
            return done(*reply);
        done(OtherError{formatError});
    });
}

} // namespace core
