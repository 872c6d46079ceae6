// Secure storage against a fake Secret Service on a private session bus
// (run under dbus-run-session): items, attributes and secrets as the service
// sees them, prompts for locked keyrings, and the file when no service works.
#include "fake_bus_service.h"
#include "plugin_harness.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDirIterator>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the secure storage plug-in against an in-process fake Secret Service published on the
// session bus. Each test sets the keyring's state, drives the plug-in through PluginHarness, then
// inspects the stored items directly. FakeSecretService answers the service, collection, item and
// prompt calls it knows, matching on object path and member, and keeps collections, items, opened
// sessions and pending prompts in plain maps that tests read and change between calls. A prompt is
// a stored closure that runs only when the client calls Prompt on its path, and its result comes
// back in a Completed signal. The service is published once and refilled before every test; the
// harness is built by load after the test has shaped the service, and destroyed in cleanup.
struct FakeSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// Marshals the secret as one D-Bus structure in the Secret Service field order: session path,
// parameters, value, content type (signature oayays). operator>> must read the same order, or
// every field shifts.
QDBusArgument &operator<<(QDBusArgument &a, const FakeSecret &s)
{
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

// Reverse of operator<<; qdbus_cast uses it when CreateItem receives the secret from the plug-in.
const QDBusArgument &operator>>(const QDBusArgument &a, FakeSecret &s)
{
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

} // namespace

// Placed outside the anonymous namespace because Q_DECLARE_METATYPE must appear at global scope.
// The constructor of the fake service registers the type with D-Bus.
Q_DECLARE_METATYPE(FakeSecret)

namespace {

using StringMap = QMap<QString, QString>;
using Paths = QList<QDBusObjectPath>;
// Object path of the service itself; collection, session, prompt and item paths are all built
// below it.
const QString Root = u"/org/freedesktop/secrets"_s;

// Messages for its path tree arrive through handle(). The public fields are the keyring state that
// tests set before loading the plug-in and check afterwards.
class FakeSecretService : public FakeBusService
{
public:
    // Label and attributes come from CreateItem's properties. The secret is kept exactly as the
    // plug-in sent it, session path included.
    struct Item {
        QString label;
        StringMap attributes;
        FakeSecret secret;
    };
    // CreateItem refuses while locked is set, and Unlock prompts for it; only a completed Unlock
    // prompt clears it. SearchItems and GetSecret ignore it.
    struct Collection {
        bool locked = false;
        QMap<QString, Item> items;  // by path
    };

    // Registers both types with the D-Bus type system so qdbus_cast and QVariant::fromValue can
    // marshal the secret struct and the a{ss} attribute map.
    FakeSecretService() : FakeBusService(u"fake-secrets"_s)
    {
        qDBusRegisterMetaType<FakeSecret>();
        qDBusRegisterMetaType<StringMap>();
    }

    // Keyed by collection object path; both findItem and the dispatch in handle look paths up
    // here.
    QMap<QString, Collection> collections;
    // Path that the default alias resolves to. "/" means there is no default collection, and
    // defaultCollection then returns nullptr, since addCollection never stores a collection under
    // "/".
    QString defaultAlias = u"/"_s;
    // When false, OpenSession refuses every algorithm; this is how a test forces the file
    // fallback.
    bool plainSupported = true;
    // When true, a prompt completes as dismissed and its closure never runs, so whatever it would
    // unlock or create stays untouched.
    bool dismissPrompts = false;
    int promptsShown = 0;
    // Paths of the sessions opened so far, numbered by list size. reset leaves this list alone, so
    // numbers keep growing across tests and GetSecret accepts any of them.
    QStringList sessions;

    // Back to an empty keyring between tests; the service stays on the bus.
    void reset()
    {
        // m_promptCount and m_itemCount are not cleared, so prompt and item paths stay unique for
        // the whole run.
        collections.clear();
        defaultAlias = u"/"_s;
        plainSupported = true;
        dismissPrompts = false;
        promptsShown = 0;
        m_prompts.clear();
    }

    // Creates or updates the collection at Root/collection/<name> and returns its path. Calling it
    // again for the same name only changes the locked flag and keeps the items.
    QString addCollection(const QString &name, bool locked = false)
    {
        const QString path = Root + u"/collection/"_s + name;
        collections[path].locked = locked;
        return path;
    }
    // Returns a pointer into collections that stays valid until that map is next modified; tests
    // use it to read and change the default keyring in place.
    Collection *defaultCollection()
    {
        return collections.contains(defaultAlias) ? &collections[defaultAlias] : nullptr;
    }

protected:
    // Routes by object path first, then by member. Returns true once a reply or error has been
    // sent, and false for a path or member it does not handle.
    bool handle(const QDBusMessage &m) override
    {
        const QString path = m.path();
        const QVariantList a = m.arguments();
        const QString member = m.member();

        // Only the plain algorithm is accepted, and only while plainSupported is set; anything
        // else gets NotSupported.
        if (path == Root && member == "OpenSession"_L1) {
            if (!plainSupported || a.value(0).toString() != "plain"_L1) {
                replyError(m, u"org.freedesktop.DBus.Error.NotSupported"_s, u"no"_s);
                return true;
            }
            // The number is the list size before appending, so the first session is
            // Root/session/s0 and the next is s1.
            sessions.append(Root + u"/session/s"_s + QString::number(sessions.size()));
            // Plain needs no key exchange, so the output is an empty string in a variant, followed
            // by the new session path.
            reply(m, {QVariant::fromValue(QDBusVariant(QString())),
                      QVariant::fromValue(QDBusObjectPath(sessions.last()))});
        } else if (path == Root && member == "ReadAlias"_L1) {
            reply(m, {QVariant::fromValue(QDBusObjectPath(defaultAlias))});
        } else if (path == Root && member == "CreateCollection"_L1) {
            // The arguments are ignored. The collection exists at once but becomes the default
            // only when its prompt completes, and a second call reuses the same "created" path.
            const QString created = addCollection(u"created"_s);
            // A "/" collection path tells the client to run the returned prompt, whose result
            // carries the real path.
            reply(m, {QVariant::fromValue(QDBusObjectPath(u"/"_s)),
                      QVariant::fromValue(QDBusObjectPath(newPrompt([this, created] {
                          defaultAlias = created;
                          return QVariant::fromValue(QDBusObjectPath(created));
                      })))});
        } else if (path == Root && member == "Unlock"_L1) {
            Paths locked;
            Paths unlocked;
            // Splits the requested paths. collections.value yields an unlocked default for an
            // unknown path, so unknown paths are reported as already unlocked.
            for (const QDBusObjectPath &p : qdbus_cast<Paths>(a.value(0)))
                (collections.value(p.path()).locked ? locked : unlocked).append(p);
            // "/" means no prompt. A prompt is made only when something was locked, and running it
            // unlocks exactly those collections and returns them.
            QString prompt = u"/"_s;
            if (!locked.isEmpty())
                prompt = newPrompt([this, locked] {
                    for (const QDBusObjectPath &p : locked)
                        collections[p.path()].locked = false;
                    return QVariant::fromValue(locked);
                });
            reply(m, {QVariant::fromValue(unlocked), QVariant::fromValue(QDBusObjectPath(prompt))});
        } else if (m_prompts.contains(path) && member == "Prompt"_L1) {
            // take removes the prompt, so a second Prompt call on the same path falls through to
            // the later branches and ends unhandled.
            ++promptsShown;
            const auto result = m_prompts.take(path);
            // The method reply goes out before Completed, so the client sees the call succeed and
            // then waits for the signal.
            reply(m, {});
            // On dismissal the closure is dropped without running. If Unlock queued two locked
            // collections, both stay locked, and Completed carries true and an empty string.
            const QVariant value = dismissPrompts ? QVariant(QString()) : result();
            emitSignal(path, u"org.freedesktop.Secret.Prompt"_s, u"Completed"_s,
                       {dismissPrompts, QVariant::fromValue(QDBusVariant(value))});
        } else if (collections.contains(path)) {
            return handleCollection(m, collections[path], path);
        } else if (Item *item = findItem(path)) {
            return handleItem(m, *item, path);
        } else {
            return false;
        }
        return true;
    }

private:
    QString newPrompt(std::function<QVariant()> result)
    {
        // Pre-increment makes the first prompt Root/prompt/p1.
        const QString path = Root + u"/prompt/p"_s + QString::number(++m_promptCount);
        m_prompts.insert(path, std::move(result));
        return path;
    }

    // Searches every collection in turn. The returned pointer points into that collection's map
    // and is used only before the map changes.
    Item *findItem(const QString &path)
    {
        for (Collection &c : collections)
            if (c.items.contains(path))
                return &c.items[path];
        return nullptr;
    }

    bool handleCollection(const QDBusMessage &m, Collection &c, const QString &path)
    {
        const QVariantList a = m.arguments();
        // An item matches when each wanted attribute equals its own. An empty query matches every
        // item, and a wanted empty value also matches an item lacking that key, because value()
        // returns an empty string.
        if (m.member() == "SearchItems"_L1) {
            const StringMap wanted = qdbus_cast<StringMap>(a.value(0));
            Paths found;
            for (auto it = c.items.cbegin(); it != c.items.cend(); ++it) {
                bool all = true;
                for (auto w = wanted.cbegin(); w != wanted.cend(); ++w)
                    all = all && it->attributes.value(w.key()) == w.value();
                if (all)
                    found.append(QDBusObjectPath(it.key()));
            }
            reply(m, {QVariant::fromValue(found)});
        } else if (m.member() == "CreateItem"_L1) {
            // Refused before anything is stored, so a locked collection is left unchanged.
            if (c.locked) {
                replyError(m, u"org.freedesktop.Secret.Error.IsLocked"_s, u"locked"_s);
                return true;
            }
            const QVariantMap properties = qdbus_cast<QVariantMap>(a.value(0));
            // Label and attributes are read from the property map under their Secret Service
            // property names; a missing one becomes empty.
            Item item{properties.value(u"org.freedesktop.Secret.Item.Label"_s).toString(),
                      qdbus_cast<StringMap>(
                          properties.value(u"org.freedesktop.Secret.Item.Attributes"_s)),
                      qdbus_cast<FakeSecret>(a.value(1))};
            // The counter advances even when the item ends up replacing another.
            QString itemPath = path + u"/i"_s + QString::number(++m_itemCount);
            // Argument 2 is the replace flag. When it is set, an item whose attributes equal the
            // new ones exactly gives up its path and is overwritten. Writing key k twice with
            // replace set leaves one item, at the first write's path; if several items match, the
            // last in path order wins.
            for (auto it = c.items.cbegin(); it != c.items.cend(); ++it)
                if (a.value(2).toBool() && it->attributes == item.attributes)
                    itemPath = it.key();
            c.items.insert(itemPath, item);
            // The second value, "/", means no prompt was needed.
            reply(m, {QVariant::fromValue(QDBusObjectPath(itemPath)),
                      QVariant::fromValue(QDBusObjectPath(u"/"_s))});
        } else {
            return false;
        }
        return true;
    }

    bool handleItem(const QDBusMessage &m, Item &item, const QString &path)
    {
        if (m.member() == "GetSecret"_L1) {
            // The session must be one that OpenSession handed out. The item is returned with the
            // caller's session in place of the stored one.
            const auto session = qdbus_cast<QDBusObjectPath>(m.arguments().value(0));
            if (!sessions.contains(session.path())) {
                replyError(m, u"org.freedesktop.Secret.Error.NoSession"_s, u"no session"_s);
                return true;
            }
            FakeSecret secret = item.secret;
            secret.session = session;
            reply(m, {QVariant::fromValue(secret)});
        } else if (m.member() == "Delete"_L1) {
            // Removes the path from every collection, although only one holds it; the "/" reply
            // means no prompt.
            for (Collection &c : collections)
                c.items.remove(path);
            reply(m, {QVariant::fromValue(QDBusObjectPath(u"/"_s))});
        } else if (m.member() == "Get"_L1 && m.arguments().value(1).toString() == "Attributes"_L1) {
            reply(m, {QVariant::fromValue(QDBusVariant(QVariant::fromValue(item.attributes)))});
        } else {
            return false;
        }
        return true;
    }

    QMap<QString, std::function<QVariant()>> m_prompts;
    int m_promptCount = 0;
    int m_itemCount = 0;
};

// The attribute set the tests expect the plug-in to write for key: its application tag plus the
// key itself.
StringMap velmora(const QString &key)
{
    return {{u"application"_s, u"velmora"_s}, {u"key"_s, key}};
}

} // namespace

class TestSecretServiceDBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void valuesLiveInTheDefaultCollection();
    void backToBackCallsKeepTheirOrder();
    void lockedKeyringIsUnlockedThroughItsPrompt();
    void dismissedPromptIsAnError();
    void missingDefaultCollectionIsCreated();
    void serviceThatCannotOpenASessionFallsBackToTheFile();

private:
    // Builds a new harness on every call; tests shape m_service first, so the plug-in starts
    // against that state.
    PluginHarness &load();
    // Lists every file below XDG_DATA_HOME, which main points at a temporary folder; an empty
    // result shows nothing fell back to the file.
    QStringList filesUnderDataHome() const;

    // Declared before m_h, so on destruction the harness goes first while the service is still
    // published.
    std::unique_ptr<FakeSecretService> m_service;
    std::unique_ptr<PluginHarness> m_h;
};

void TestSecretServiceDBus::initTestCase()
{
    // Every test needs a bus to publish on, so the run stops here without one.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_service = std::make_unique<FakeSecretService>();
    // Published once, under the well-known Secret Service name at Root, for all tests; init
    // refills its contents.
    QVERIFY(m_service->publish(u"org.freedesktop.secrets"_s, Root));
}

void TestSecretServiceDBus::cleanupTestCase()
{
    m_service.reset();
}

void TestSecretServiceDBus::init()
{
    // Each test starts from the same keyring: a default login collection holding another program's
    // item with the key ravosk.token. Tests use that item to check that the plug-in sees only
    // items carrying its own application attribute.
    m_service->reset();
    m_service->defaultAlias = m_service->addCollection(u"login"_s);
    // Its path ends in /other rather than /i<n>, so no item the plug-in creates can collide with
    // it.
    m_service->defaultCollection()->items.insert(
        m_service->defaultAlias + u"/other"_s,
        FakeSecretService::Item{u"other app"_s, {{u"application"_s, u"other"_s}, {u"key"_s, u"ravosk.token"_s}},
                                FakeSecret{{}, {}, "not ours", u"text/plain"_s}});
}

void TestSecretServiceDBus::cleanup()
{
    // Destroys the harness before init resets the service for the next test.
    m_h.reset();
}

PluginHarness &TestSecretServiceDBus::load()
{
    m_h = std::make_unique<PluginHarness>(RAVOSK_PLUGIN_SECURE_STORAGE, RAVOSK_CHANNEL_SECURE_STORAGE,
                                          &SecureStoragePluginRegisterWithRegistrar);
    return *m_h;
}

QStringList TestSecretServiceDBus::filesUnderDataHome() const
{
    QStringList files;
    QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

void TestSecretServiceDBus::valuesLiveInTheDefaultCollection()
{
    PluginHarness &h = load();
    // Non-ASCII text, an emoji and quotes check that the value is stored as plain UTF-8 bytes.
    const QString value = u"權杖 🔑 \"quoted\""_s;
    auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}, {u"value"_s, value}});
    QVERIFY(r);
    QVERIFY2(r->ok, qPrintable(r->message));
    r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"ravosk.device_id"_s}, {u"value"_s, u"d-1"_s}});
    QVERIFY(r && r->ok);

    // What the keyring holds: our attributes, the value as UTF-8 text.
    const auto &items = m_service->defaultCollection()->items;
    // 3 is the foreign item from init plus the two values written.
    QCOMPARE(items.size(), 3);
    const auto token = std::find_if(items.cbegin(), items.cend(), [](const auto &item) {
        return item.attributes == velmora(u"ravosk.token"_s);
    });
    QVERIFY(token != items.cend());
    QCOMPARE(token->secret.value, value.toUtf8());
    // A plain session sends no parameters.
    QVERIFY(token->secret.parameters.isEmpty());
    QVERIFY(token->secret.contentType.startsWith(u"text/plain"_s));
    // The stored secret names a session the fake handed out.
    QVERIFY(m_service->sessions.contains(token->secret.session.path()));
    QVERIFY(token->label.contains(u"ravosk.token"_s));

    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(value));
    // A key that was never written reads as success with a null value, not as an error.
    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.workspace_id"_s}});
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue());

    // Another program's item with the same key is not ours.
    r = h.call(u"readAll"_s);
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(QJsonObject{{u"ravosk.token"_s, value},
                                              {u"ravosk.device_id"_s, u"d-1"_s}}));

    r = h.call(u"delete"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QVERIFY(r && r->ok);
    // Back to 2: the foreign item and ravosk.device_id.
    QCOMPARE(items.size(), 2);
    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"ravosk.token"_s}});
    QCOMPARE(r->value, QJsonValue());

    // The keyring handled everything, so no fallback file appeared.
    QVERIFY(filesUnderDataHome().isEmpty());
}

void TestSecretServiceDBus::backToBackCallsKeepTheirOrder()
{
    PluginHarness &h = load();
    const QJsonObject key{{u"key"_s, u"k"_s}};
    // All five calls start without waiting; QTRY_VERIFY spins the event loop until the last one is
    // answered.
    const auto w1 = h.start(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"1"_s}});
    const auto w2 = h.start(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"2"_s}});
    const auto read = h.start(u"read"_s, key);
    const auto removed = h.start(u"delete"_s, key);
    const auto after = h.start(u"read"_s, key);
    QTRY_VERIFY(after->has_value());
    for (const auto &r : {w1, w2, read, removed, after})
        QVERIFY(r->has_value() && (*r)->ok);
    // Reading 2, and then null after the delete, shows that each call ran after the one started
    // before it.
    QCOMPARE((*read)->value, QJsonValue(u"2"_s));
    QCOMPARE((*after)->value, QJsonValue());
}

void TestSecretServiceDBus::lockedKeyringIsUnlockedThroughItsPrompt()
{
    // Locked before loading, so the plug-in's first write meets a locked default collection.
    m_service->defaultCollection()->locked = true;
    PluginHarness &h = load();
    auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"v"_s}});
    QVERIFY(r);
    QVERIFY2(r->ok, qPrintable(r->message));
    // One prompt ran, and its closure cleared the lock.
    QCOMPARE(m_service->promptsShown, 1);
    QVERIFY(!m_service->defaultCollection()->locked);

    // Locked again later: asked again, then read.
    m_service->defaultCollection()->locked = true;
    // The fake's GetSecret ignores the lock, so the second prompt is what shows the plug-in asked
    // to unlock before reading.
    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"k"_s}});
    QVERIFY(r && r->ok);
    QCOMPARE(r->value, QJsonValue(u"v"_s));
    QCOMPARE(m_service->promptsShown, 2);
}

void TestSecretServiceDBus::dismissedPromptIsAnError()
{
    m_service->defaultCollection()->locked = true;
    // Prompts now complete as dismissed, which leaves the collection locked.
    m_service->dismissPrompts = true;
    PluginHarness &h = load();
    auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"v"_s}});
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, u"storage_failed"_s);

    // The user agrees the next time.
    m_service->dismissPrompts = false;
    r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"v"_s}});
    QVERIFY(r && r->ok);
    // Neither the refused write nor the accepted one fell back to the file.
    QVERIFY(filesUnderDataHome().isEmpty());
}

void TestSecretServiceDBus::missingDefaultCollectionIsCreated()
{
    // With no collections and the alias at "/", ReadAlias reports no default. The plug-in must
    // create one, and the value lands only after the CreateCollection prompt sets the alias.
    m_service->collections.clear();
    m_service->defaultAlias = u"/"_s;
    PluginHarness &h = load();
    const auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"v"_s}});
    QVERIFY(r);
    QVERIFY2(r->ok, qPrintable(r->message));
    QVERIFY(m_service->defaultCollection());
    QCOMPARE(m_service->defaultCollection()->items.size(), 1);
    QCOMPARE(m_service->defaultCollection()->items.first().attributes, velmora(u"k"_s));
}

void TestSecretServiceDBus::serviceThatCannotOpenASessionFallsBackToTheFile()
{
    m_service->plainSupported = false;
    // The fallback's warning is expected; QTest fails the test if it never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"未加密"_s));
    PluginHarness &h = load();
    auto r = h.call(u"write"_s, QJsonObject{{u"key"_s, u"k"_s}, {u"value"_s, u"v"_s}});
    QVERIFY(r && r->ok);
    r = h.call(u"read"_s, QJsonObject{{u"key"_s, u"k"_s}});
    QCOMPARE(r->value, QJsonValue(u"v"_s));
    const QStringList files = filesUnderDataHome();
    QCOMPARE(files.size(), 1);
    // One file, named secure_storage.json, somewhere below the data folder.
    QVERIFY(files.first().endsWith(u"/secure_storage.json"_s));
    QCOMPARE(m_service->defaultCollection()->items.size(), 1);  // only the other program's
}

int main(int argc, char **argv)
{
    // Uses offscreen unless the caller chose a platform, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fallback file, if any, lands in a folder of the test's own.
    QTemporaryDir dataHome;
    // dataHome lives until main returns, after every test has run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    // Unset so that the fallback has to choose its folder from XDG_DATA_HOME.
    qunsetenv("RAVOSK_SECURE_STORAGE_DIR");
    QApplication app(argc, argv);
    TestSecretServiceDBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secret_service_dbus.moc"
