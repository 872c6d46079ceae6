// The engine's message channels, seen from C++: the application calls
// plug-ins through it, plug-ins (through the C registrar) answer, and tests
// install fake handlers on it.
#ifndef RAVOSK_MESSENGER_H
#define RAVOSK_MESSENGER_H

#include "plugin_api.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace ravosk {

struct RAVOSK_ENGINE_EXPORT MethodResult {
    bool ok = false;
    QJsonValue value;       // the result when ok
    QString code;           // the error code otherwise
    QString message;
    QJsonValue details;

    static MethodResult success(const QJsonValue &value = QJsonValue());
    static MethodResult error(const QString &code, const QString &message,
                              const QJsonValue &details = QJsonValue());
};

class RAVOSK_ENGINE_EXPORT Messenger : public QObject
{
    Q_OBJECT
public:
    // A handler must call reply exactly once, now or later.
    using Reply = std::function<void(const MethodResult &)>;
    using MethodHandler =
        std::function<void(const QString &method, const QJsonValue &args, const Reply &reply)>;
    using EventHandler = std::function<void(const QString &method, const QJsonValue &args)>;
    using ResultCallback = std::function<void(const MethodResult &)>;

    explicit Messenger(QObject *parent = nullptr);
    ~Messenger() override;

    // Plug-in side.
    void setMethodHandler(const QString &channel, MethodHandler handler);
    bool hasMethodHandler(const QString &channel) const;
    // Queues an event to the application's handler of the channel.
    void sendEvent(const QString &channel, const QString &method, const QJsonValue &args);

    // Application side. The callback runs later on the event loop, never
    // inside invoke, and is dropped when context is gone by then. A channel
    // without a handler finishes with the error "no_handler".
    void invoke(const QString &channel, const QString &method, const QJsonValue &args,
                QObject *context, ResultCallback callback);
    void setEventHandler(const QString &channel, QObject *context, EventHandler handler);

private:
    struct EventSlot {
        QPointer<QObject> context;
        EventHandler handler;
    };
    QHash<QString, MethodHandler> m_handlers;
    QHash<QString, EventSlot> m_events;
};

// Makes a registrar for a plug-in on the given messenger (the engine does this
// for the host; tests do it to load a real plug-in without an engine). The
// registrar is owned by the caller and freed with destroyRegistrar, which runs
// the plug-in's destroy callback.
RAVOSK_ENGINE_EXPORT RavoskPluginRegistrarRef createRegistrar(Messenger *messenger, QWidget *view,
                                                             const QString &pluginName);
RAVOSK_ENGINE_EXPORT void destroyRegistrar(RavoskPluginRegistrarRef registrar);

} // namespace ravosk

#endif
