/*
 * Implements the secret store over the freedesktop Secret Service D-Bus API, with every operation
 * asynchronous and chained through callbacks. Every public call first runs `ready`, which opens a
 * "plain" session, finds or creates the default collection and unlocks it. Only then does it
 * search, read, create or delete items tagged with the application attribute and, where there is
 * one, the key. The session and collection paths are cached on the object and reused. Any failure
 * reported through `failWith` clears both, so the next call opens them again. Requests that need
 * the user's approval return a prompt path, which `prompt` shows and then waits on for its
 * Completed signal.
 */
#include "secret_service_store.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {

// The Secret Service's (oayays): session, algorithm parameters, value, content type.
struct DBusSecret {
    // Field order must match the (oayays) marshalling in both operators below, since D-Bus
    // structures are positional.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &arg, const DBusSecret &secret)
{
    arg.beginStructure();
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusSecret &secret)
{
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

} // namespace ravosk::plugins

// Lets DBusSecret travel inside QVariant, which `QVariant::fromValue` and `qdbus_cast` in this
// file rely on.
Q_DECLARE_METATYPE(ravosk::plugins::DBusSecret)

namespace ravosk::plugins {

namespace {

using StringMap = QMap<QString, QString>;

const QString Service = u"org.freedesktop.secrets"_s;
const QString ServicePath = u"/org/freedesktop/secrets"_s;
const QString ServiceInterface = u"org.freedesktop.Secret.Service"_s;
const QString CollectionInterface = u"org.freedesktop.Secret.Collection"_s;
const QString ItemInterface = u"org.freedesktop.Secret.Item"_s;
const QString PromptInterface = u"org.freedesktop.Secret.Prompt"_s;
const QString SessionInterface = u"org.freedesktop.Secret.Session"_s;
const QString ApplicationAttribute = u"velmora"_s;
// Activating the service on first use may take a moment; a bus without it
// answers at once.
constexpr int ProbeTimeoutMs = 8000;

// The Secret Service uses "/" to mean no object, for example when no prompt is needed; an empty
// path is treated the same way.
bool isNone(const QDBusObjectPath &path)
{
    return path.path().isEmpty() || path.path() == "/"_L1;
}

QDBusMessage methodCall(const QString &path, const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(Service, path, interface, method);
}

template<typename T>
T argumentAt(const QDBusMessage &message, int index)
{
    return qdbus_cast<T>(message.arguments().value(index));
}

StringMap attributesFor(const QString &key)
{
    // A null key yields only the application attribute, so a search matches every item of this
    // application; an empty but non-null key still adds "key".
    StringMap attributes{{u"application"_s, ApplicationAttribute}};
    if (!key.isNull())
        attributes.insert(u"key"_s, key);
    return attributes;
}

} // namespace

// Waits for the Completed signal of one prompt.
class SecretPromptWatcher : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(bool dismissed, const QDBusVariant &result)>;
    SecretPromptWatcher(Callback callback, QObject *parent)
        : QObject(parent), m_callback(std::move(callback))
    {
    }

public Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &result)
    {
        // Taking the callback out ensures it runs at most once, even if the signal arrives again
        // before deleteLater takes effect.
        const Callback callback = std::exchange(m_callback, {});
        deleteLater();
        if (callback)
            callback(dismissed, result);
    }

private:
    Callback m_callback;
};

SecretServiceStore::SecretServiceStore(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // The function-local static runs the registration once per process, however many stores are
    // made.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusSecret>();
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    Q_UNUSED(registered);
}

SecretServiceStore::~SecretServiceStore()
{
    // The close request is sent without waiting, since the object is going away.
    if (!isNone(m_session) && m_bus.isConnected())
        m_bus.send(methodCall(m_session.path(), SessionInterface, u"Close"_s));
}

void SecretServiceStore::call(const QDBusMessage &message, Then then, Fail fail, int timeout)
{
    // Without a bus QtDBus hands back a call that never reports finishing.
    if (!m_bus.isConnected()) {
        fail(u"沒有工作階段匯流排"_s);
        return;
    }
    // The watcher is a child of the store, so destroying the store drops pending replies and their
    // callbacks never run.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [then = std::move(then), fail = std::move(fail)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // Exactly one of fail or then runs per call.
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage)
                    fail(reply.errorName() + u": "_s + reply.errorMessage());
                else
                    then(reply);
            });
}

SecretServiceStore::Fail SecretServiceStore::failWith(const Done &done)
{
    // Each public operation wraps its done callback here, so every error path ends in exactly one
    // done with a "Secret Service：" prefix.
    return [this, done](const QString &error) {
        // The service may have restarted; open everything afresh next time.
        m_session = QDBusObjectPath();
        m_collection = QDBusObjectPath();
        done(StoreResult::failure(u"Secret Service："_s + error));
    };
}

void SecretServiceStore::openSession(std::function<void()> then, Fail fail, int timeout)
{
    QDBusMessage message = methodCall(ServicePath, ServiceInterface, u"OpenSession"_s);
    // The "plain" algorithm takes an empty string as input; the reply is (output, session path),
    // hence index 1 below.
    message << u"plain"_s << QVariant::fromValue(QDBusVariant(QString()));
    call(
        message,
        [this, then, fail](const QDBusMessage &reply) {
            const auto session = argumentAt<QDBusObjectPath>(reply, 1);
            if (isNone(session)) {
                fail(u"沒有開啟工作階段"_s);
                return;
            }
            m_session = session;
            then();
        },
        fail, timeout);
}

void SecretServiceStore::probe(std::function<void(bool)> done)
{
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    // The 8-second timeout lets a service that starts on demand come up, while a bus without the
    // service answers with an error at once.
    openSession([done] { done(true); }, [done](const QString &) { done(false); },
                ProbeTimeoutMs);
}

void SecretServiceStore::prompt(const QDBusObjectPath &path,
                                std::function<void(const QDBusVariant &)> then, Fail fail)
{
    // The watcher owns then and fail and deletes itself once Completed arrives.
    auto *watcher = new SecretPromptWatcher(
        [then, fail](bool dismissed, const QDBusVariant &result) {
            if (dismissed)
                fail(u"使用者取消了鑰匙圈的提示"_s);
            else
                then(result);
        },
        this);
    // Subscribe before asking, so a prompt that finishes at once is not missed.
    if (!m_bus.connect(Service, path.path(), PromptInterface, u"Completed"_s, watcher,
                       SLOT(completed(bool,QDBusVariant)))) {
        delete watcher;
        fail(u"無法等待鑰匙圈的提示"_s);
        return;
    }
    QDBusMessage message = methodCall(path.path(), PromptInterface, u"Prompt"_s);
    // The empty string is the window id argument of Prompt.
    message << QString();
    QPointer<SecretPromptWatcher> guard(watcher);
    call(
        message, [](const QDBusMessage &) {},
        [guard, fail](const QString &error) {
            // If the watcher is already gone, it has already handled the prompt, so nothing more
            // is reported.
            if (!guard)
                return;
            delete guard.data();
            fail(error);
        });
}

void SecretServiceStore::unlock(const Paths &objects, std::function<void()> then, Fail fail)
{
    QDBusMessage message = methodCall(ServicePath, ServiceInterface, u"Unlock"_s);
    message << QVariant::fromValue(objects);
    call(
        message,
        [this, then, fail](const QDBusMessage &reply) {
            // Unlock replies (unlocked paths, prompt path); with no prompt the objects were
            // already unlocked.
            const auto promptPath = argumentAt<QDBusObjectPath>(reply, 1);
            if (isNone(promptPath))
                then();
            else
                prompt(promptPath, [then](const QDBusVariant &) { then(); }, fail);
        },
        fail);
}

// Each step stores what it learned and re-enters ready, so the chain runs: open the session, find
// the collection, then unlock it. With both cached, only Unlock is sent.
void SecretServiceStore::ready(std::function<void()> then, Fail fail)
{
    if (isNone(m_session)) {
        openSession([this, then, fail] { ready(then, fail); }, fail);
        return;
    }
    if (!isNone(m_collection)) {
        // The keyring may have locked itself since the last call.
        unlock({m_collection}, then, fail);
        return;
    }
    QDBusMessage readAlias = methodCall(ServicePath, ServiceInterface, u"ReadAlias"_s);
    readAlias << u"default"_s;
    call(
        readAlias,
        [this, then, fail](const QDBusMessage &reply) {
            // ReadAlias returns "/" when no collection has the "default" alias.
            const auto collection = argumentAt<QDBusObjectPath>(reply, 0);
            if (!isNone(collection)) {
                m_collection = collection;
                ready(then, fail);
                return;
            }
            // A fresh keyring without a default collection: ask for one.
            QDBusMessage create = methodCall(ServicePath, ServiceInterface, u"CreateCollection"_s);
            // Asks for a collection labelled "Default" under the "default" alias, so later
            // ReadAlias calls find it.
            create << QVariantMap{{u"org.freedesktop.Secret.Collection.Label"_s, u"Default"_s}}
                   << u"default"_s;
            call(
                create,
                [this, then, fail](const QDBusMessage &created) {
                    auto useCollection = [this, then, fail](const QDBusObjectPath &path) {
                        if (isNone(path)) {
                            fail(u"鑰匙圈沒有預設的集合"_s);
                            return;
                        }
                        m_collection = path;
                        ready(then, fail);
                    };
                    const auto path = argumentAt<QDBusObjectPath>(created, 0);
                    const auto promptPath = argumentAt<QDBusObjectPath>(created, 1);
                    if (isNone(promptPath)) {
                        useCollection(path);
                        return;
                    }
                    prompt(
                        promptPath,
                        [useCollection](const QDBusVariant &result) {
                            // When creation needed a prompt, its result variant carries the new
                            // collection's path.
                            useCollection(qdbus_cast<QDBusObjectPath>(result.variant()));
                        },
                        fail);
                },
                fail);
        },
        fail);
}

void SecretServiceStore::search(const StringMap &attributes, std::function<void(Paths)> then,
                                Fail fail)
{
    // Runs only after ready, which guarantees m_collection is set.
    QDBusMessage message = methodCall(m_collection.path(), CollectionInterface, u"SearchItems"_s);
    message << QVariant::fromValue(attributes);
    call(
        message,
        [then](const QDBusMessage &reply) { then(argumentAt<Paths>(reply, 0)); }, fail);
}

void SecretServiceStore::secretOf(const QDBusObjectPath &item, std::function<void(QString)> then,
                                  Fail fail)
{
    QDBusMessage message = methodCall(item.path(), ItemInterface, u"GetSecret"_s);
    // The session must be the one opened by ready; in a plain session the value bytes arrive
    // unencrypted and are decoded as UTF-8.
    message << QVariant::fromValue(m_session);
    call(
        message,
        [then](const QDBusMessage &reply) {
            then(QString::fromUtf8(argumentAt<DBusSecret>(reply, 0).value));
        },
        fail);
}

void SecretServiceStore::deleteItems(Paths items, std::function<void()> then, Fail fail)
{
    if (items.isEmpty()) {
        then();
        return;
    }
    // Items are deleted one at a time: the rest of the list is copied into next, e.g. three items
    // give three Delete calls in sequence, then then().
    const QDBusObjectPath item = items.takeFirst();
    auto next = [this, items, then, fail] { deleteItems(items, then, fail); };
    call(
        methodCall(item.path(), ItemInterface, u"Delete"_s),
        [this, next, fail](const QDBusMessage &reply) {
            // Item.Delete replies with only a prompt path, so it is at index 0.
            const auto promptPath = argumentAt<QDBusObjectPath>(reply, 0);
            if (isNone(promptPath))
                next();
            else
                prompt(promptPath, [next](const QDBusVariant &) { next(); }, fail);
        },
        fail);
}

void SecretServiceStore::collectAll(Paths items, std::shared_ptr<StringMap> values,
                                    std::function<void()> then, Fail fail)
{
    if (items.isEmpty()) {
        then();
        return;
    }
    const QDBusObjectPath item = items.takeFirst();
    // The item's attributes are read through the standard Properties interface to learn which key
    // it holds.
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service, item.path(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << ItemInterface << u"Attributes"_s;
    call(
        get,
        [this, item, items, values, then, fail](const QDBusMessage &reply) {
            const QVariant attributes = argumentAt<QDBusVariant>(reply, 0).variant();
            const QString key = qdbus_cast<StringMap>(attributes).value(u"key"_s);
            auto next = [this, items, values, then, fail] {
                collectAll(items, values, then, fail);
            };
            // Items without a key attribute are skipped rather than read.
            if (key.isEmpty()) {
                next();
                return;
            }
            secretOf(
                item,
                [values, key, next](const QString &value) {
                    // The map is shared across the chain; a later item with the same key
                    // overwrites an earlier one.
                    values->insert(key, value);
                    next();
                },
                fail);
        },
        fail);
}

void SecretServiceStore::read(const QString &key, Done done)
{
    const Fail fail = failWith(done);
    ready(
        [this, key, done, fail] {
            search(
                attributesFor(key),
                [this, done, fail](const Paths &items) {
                    // No matching item is a success with a null value.
                    if (items.isEmpty()) {
                        done(StoreResult::success());
                        return;
                    }
                    secretOf(
                        items.first(),
                        [done](const QString &value) { done(StoreResult::success(value)); },
                        fail);
                },
                fail);
        },
        fail);
}

void SecretServiceStore::write(const QString &key, const QString &value, Done done)
{
    const Fail fail = failWith(done);
    ready(
        [this, key, value, done, fail] {
            const QVariantMap properties{
                {u"org.freedesktop.Secret.Item.Label"_s, QString(u"Velmora "_s + key)},
                {u"org.freedesktop.Secret.Item.Attributes"_s,
                 QVariant::fromValue(attributesFor(key))}};
            // The secret is encoded with the session from ready as UTF-8 bytes and no algorithm
            // parameters, matching the plain session.
            const DBusSecret secret{m_session, {}, value.toUtf8(), u"text/plain; charset=utf8"_s};
            QDBusMessage message =
                methodCall(m_collection.path(), CollectionInterface, u"CreateItem"_s);
            // The final true asks CreateItem to replace an item with the same attributes rather
            // than add a second one.
            message << properties << QVariant::fromValue(secret) << true;
            call(
                message,
                [this, done, fail](const QDBusMessage &reply) {
                    // CreateItem replies (item, prompt path); the value is stored once any prompt
                    // completes.
                    const auto promptPath = argumentAt<QDBusObjectPath>(reply, 1);
                    if (isNone(promptPath))
                        done(StoreResult::success());
                    else
                        prompt(
                            promptPath,
                            [done](const QDBusVariant &) { done(StoreResult::success()); }, fail);
                },
                fail);
        },
        fail);
}

void SecretServiceStore::remove(const QString &key, Done done)
{
    const Fail fail = failWith(done);
    ready(
        [this, key, done, fail] {
            search(
                attributesFor(key),
                [this, done, fail](const Paths &items) {
                    // An empty search result goes straight to success through deleteItems.
                    deleteItems(items, [done] { done(StoreResult::success()); }, fail);
                },
                fail);
        },
        fail);
}

void SecretServiceStore::readAll(Done done)
{
    const Fail fail = failWith(done);
    ready(
        [this, done, fail] {
            search(
                attributesFor(QString()),
                [this, done, fail](const Paths &items) {
                    // The map lives in a shared_ptr so every step of the asynchronous collectAll
                    // chain adds to the same object.
                    auto values = std::make_shared<StringMap>();
                    collectAll(
                        items, values,
                        [values, done] {
                            QJsonObject object;
                            for (auto it = values->cbegin(); it != values->cend(); ++it)
                                object.insert(it.key(), it.value());
                            done(StoreResult::success(object));
                        },
                        fail);
                },
                fail);
        },
        fail);
}

} // namespace ravosk::plugins

#include "secret_service_store.moc"
