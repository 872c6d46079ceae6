// A service on the test's private session bus, answering from the test's own
// thread. It uses a connection of its own, so the plug-in (on the session
// connection) reaches it through the bus daemon exactly as it would reach
// the real service.
#ifndef RAVOSK_TEST_FAKE_BUS_SERVICE_H
#define RAVOSK_TEST_FAKE_BUS_SERVICE_H

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

class FakeBusService : public QDBusVirtualObject
{
public:
    FakeBusService(const QString &connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~FakeBusService() override
    {
        const QString name = m_bus.name();
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

    // Serves every path under root and owns the service name.
    bool publish(const QString &service, const QString &root)
    {
        return m_bus.isConnected()
               && m_bus.registerVirtualObject(root, this, QDBusConnection::SubPath)
               && m_bus.registerService(service);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        Q_ASSERT(QThread::currentThread() == thread());
        return handle(message);
    }
    QString introspect(const QString &) const override { return {}; }

protected:
    virtual bool handle(const QDBusMessage &message) = 0;
    void reply(const QDBusMessage &call, const QVariantList &arguments)
    {
        QDBusMessage answer = call.createReply(arguments);
        m_bus.send(answer);
    }
    void replyError(const QDBusMessage &call, const QString &name, const QString &text)
    {
        m_bus.send(call.createErrorReply(name, text));
    }
    void emitSignal(const QString &path, const QString &interface, const QString &name,
                    const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

#endif
