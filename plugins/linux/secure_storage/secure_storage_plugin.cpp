// Secure per-user storage for the application (session token, device id,
// preferences). Calls run one at a time in arrival order, so a read after a
// write sees the written value whichever backend answers.
#include "ravosk/plugins.h"

#include "../common/channel_support.h"
#include "secret_service_store.h"
#include "secret_store.h"

#include <QDBusConnection>
#include <QList>

#include <memory>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {
namespace {

// Runs storage jobs strictly one after another against a single backend that is picked on first
// use. Jobs wait in m_queue until m_store exists and nothing is busy. Each job gets the store and
// a finished callback that it must call when done, because no other job starts until that call
// clears m_busy.
class SecureStorage
{
public:
    using Job = std::function<void(SecretStore &store, std::function<void()> finished)>;

    void enqueue(Job job)
    {
        // The job is queued before a backend exists, so calls that arrive during the Secret
        // Service probe wait here and later run in arrival order.
        m_queue.append(std::move(job));
        if (!m_store)
            choose();
        pump();
    }

private:
    // The folder override is for tests and for machines that must keep the
    // values in a known place, so it also picks the file.
    void choose()
    {
        // m_choosing is never reset, so the choice is made at most once per instance, even when
        // several calls arrive while the probe is pending.
        if (m_choosing)
            return;
        m_choosing = true;
        // With the variable set, m_store is filled at once and the pump in enqueue runs the first
        // job immediately.
        if (qEnvironmentVariableIsSet(FileSecretStore::FolderVariable)) {
            useFile();
            return;
        }
        auto service = std::make_unique<SecretServiceStore>(QDBusConnection::sessionBus());
        SecretServiceStore *probing = service.get();
        // m_probing owns the candidate while the probe runs; the callback either moves it into
        // m_store or hands it to deleteLater.
        m_probing = std::move(service);
        probing->probe([this](bool available) {
            if (available) {
                m_store = std::move(m_probing);
            } else {
                useFile();
                // We are inside one of its D-Bus callbacks: delete it later.
                m_probing.release()->deleteLater();
            }
            // Starts the jobs that queued up while the probe was pending; nothing else would run
            // them until the next enqueue.
            pump();
        });
    }

    void useFile()
    {
        auto file = std::make_unique<FileSecretStore>(FileSecretStore::defaultFolder());
        qWarning("安全儲存：工作階段匯流排上沒有 Secret Service，資料以未加密的檔案保存於 %s",
                 qUtf8Printable(file->filePath()));
        m_store = std::move(file);
    }

    void pump()
    {
        if (m_pumping)
            return;
        m_pumping = true;
        // A backend that finishes at once comes back here through finished,
        // and the loop (not recursion) takes the next call.
        while (m_store && !m_busy && !m_queue.isEmpty()) {
            // Set before the job runs. A job that answers later, from a D-Bus reply, keeps the
            // queue stopped until its finished callback clears this flag and pumps again.
            m_busy = true;
            // The job is copied out of the queue before it runs, so enqueues made during the call
            // only append behind it.
            const Job job = m_queue.takeFirst();
            job(*m_store, [this] {
                m_busy = false;
                pump();
            });
        }
        m_pumping = false;
    }

    std::unique_ptr<SecretStore> m_store;
    std::unique_ptr<SecretServiceStore> m_probing;
    QList<Job> m_queue;
    bool m_choosing = false;
    bool m_busy = false;
    bool m_pumping = false;
};

// Turns a store result into the channel reply: success with result.value, or storage_failed with
// result.error. It then calls finished, so the queue advances after failures as well as after
// successes.
SecretStore::Done replyWhenDone(const SharedReply &reply, const std::function<void()> &finished)
{
    return [reply, finished](const StoreResult &result) {
        if (result.ok)
            reply->success(result.value);
        else
            reply->error(u"storage_failed"_s, result.error);
        finished();
    };
}

bool readKey(const QJsonValue &args, QString *key)
{
    // A missing, non-string or empty key, such as {"key": ""}, returns false and leaves *key
    // untouched.
    const QJsonValue value = args.toObject().value("key"_L1);
    if (!args.isObject() || !value.isString() || value.toString().isEmpty())
        return false;
    *key = value.toString();
    return true;
}

void handle(const char *method, const char *argsJson, RavoskMethodReplyRef reply, void *user)
{
    auto *self = static_cast<SecureStorage *>(user);
    const std::optional<QJsonValue> parsed = parseArgs(argsJson);
    // Unparsable JSON becomes a null value here; each branch still tests parsed, so such input is
    // rejected as bad arguments.
    const QJsonValue args = parsed.value_or(QJsonValue());
    QString key;

    if (qstrcmp(method, "read") == 0 || qstrcmp(method, "delete") == 0) {
        if (!parsed || !readKey(args, &key)) {
            replyBadArgs(reply, u"需要 {\"key\": 非空字串}"_s);
            return;
        }
        const bool read = qstrcmp(method, "read") == 0;
        const SharedReply pending = PendingReply::withFallbackError(reply, u"storage_failed"_s,
                                                                    u"安全儲存已關閉"_s);
        self->enqueue([pending, key, read](SecretStore &store, std::function<void()> finished) {
            if (read)
                store.read(key, replyWhenDone(pending, finished));
            else
                store.remove(key, replyWhenDone(pending, finished));
        });
        return;
    }
    if (qstrcmp(method, "write") == 0) {
        const QJsonValue value = args.toObject().value("value"_L1);
        if (!parsed || !readKey(args, &key) || !value.isString()) {
            replyBadArgs(reply, u"需要 {\"key\": 非空字串, \"value\": 字串}"_s);
            return;
        }
        const SharedReply pending = PendingReply::withFallbackError(reply, u"storage_failed"_s,
                                                                    u"安全儲存已關閉"_s);
        // The key and text are captured by value, since the job may run after this handler has
        // returned.
        self->enqueue([pending, key, text = value.toString()](SecretStore &store,
                                                              std::function<void()> finished) {
            store.write(key, text, replyWhenDone(pending, finished));
        });
        return;
    }
    if (qstrcmp(method, "readAll") == 0) {
        if (!parsed || !optionalObject(args)) {
            replyBadArgs(reply, u"readAll 不需要參數"_s);
            return;
        }
        const SharedReply pending = PendingReply::withFallbackError(reply, u"storage_failed"_s,
                                                                    u"安全儲存已關閉"_s);
        self->enqueue([pending](SecretStore &store, std::function<void()> finished) {
            store.readAll(replyWhenDone(pending, finished));
        });
        return;
    }
    RavoskMethodReplyNotImplemented(reply);
}

void destroy(void *user)
{
    delete static_cast<SecureStorage *>(user);
}

} // namespace
} // namespace ravosk::plugins

extern "C" void SecureStoragePluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    // From here on the registrar owns the instance: destroy deletes it, and the chosen store with
    // it.
    auto *self = new ravosk::plugins::SecureStorage;
    RavoskRegistrarSetMethodHandler(registrar, RAVOSK_CHANNEL_SECURE_STORAGE,
                                    &ravosk::plugins::handle, self);
    RavoskRegistrarSetDestroyCallback(registrar, &ravosk::plugins::destroy, self);
}
