// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC) as a
// secret store: items in the default collection with the attributes
// {"application": "velmora", "key": <key>}, secrets carried over a "plain"
// session (the bus is local to the user's login). All calls are asynchronous:
// unlocking a keyring can wait on the user.
#ifndef RAVOSK_LINUX_SECRET_SERVICE_STORE_H
#define RAVOSK_LINUX_SECRET_SERVICE_STORE_H

#include "secret_store.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

class QDBusMessage;
class QDBusVariant;

namespace ravosk::plugins {

class SecretServiceStore : public QObject, public SecretStore
{
    Q_OBJECT
public:
    explicit SecretServiceStore(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SecretServiceStore() override;

    // Opens a session; available is false when no Secret Service answers.
    void probe(std::function<void(bool available)> done);

    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;
    void readAll(Done done) override;

private:
    using Fail = std::function<void(const QString &error)>;
    using Then = std::function<void(const QDBusMessage &reply)>;
    using Paths = QList<QDBusObjectPath>;

    void call(const QDBusMessage &message, Then then, Fail fail, int timeout = -1);
    void openSession(std::function<void()> then, Fail fail, int timeout = -1);
    // Session, default collection (created when missing) and an unlocked keyring.
    void ready(std::function<void()> then, Fail fail);
    void unlock(const Paths &objects, std::function<void()> then, Fail fail);
    void prompt(const QDBusObjectPath &path, std::function<void(const QDBusVariant &)> then,
                Fail fail);
    void search(const QMap<QString, QString> &attributes, std::function<void(Paths)> then,
                Fail fail);
    void secretOf(const QDBusObjectPath &item, std::function<void(QString)> then, Fail fail);
    void deleteItems(Paths items, std::function<void()> then, Fail fail);
    void collectAll(Paths items, std::shared_ptr<QMap<QString, QString>> values,
                    std::function<void()> then, Fail fail);
    Fail failWith(const Done &done);

    QDBusConnection m_bus;
    QDBusObjectPath m_session;
    QDBusObjectPath m_collection;
};

} // namespace ravosk::plugins

#endif
