// Loads one real plug-in the way the engine does: a messenger, a registrar
// for the plug-in's name on a view, and the plug-in's registration function.
#ifndef RAVOSK_TEST_PLUGIN_HARNESS_H
#define RAVOSK_TEST_PLUGIN_HARNESS_H

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonValue>
#include <QList>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

class PluginHarness
{
public:
    using Result = std::optional<ravosk::MethodResult>;
    struct Event {
        QString method;
        QJsonValue args;
    };

    PluginHarness(const char *name, const char *channel,
                  void (*registerPlugin)(RavoskPluginRegistrarRef))
        : m_channel(QString::fromLatin1(channel))
    {
        m_registrar = ravosk::createRegistrar(&m_messenger, &m_view, QString::fromLatin1(name));
        registerPlugin(m_registrar);
        m_messenger.setEventHandler(m_channel, &m_view,
                                    [this](const QString &method, const QJsonValue &args) {
                                        events.append(Event{method, args});
                                    });
    }
    ~PluginHarness() { unload(); }
    PluginHarness(const PluginHarness &) = delete;
    PluginHarness &operator=(const PluginHarness &) = delete;

    // Starts a call; the answer lands in the returned slot when it comes.
    std::shared_ptr<Result> start(const QString &method, const QJsonValue &args = QJsonValue())
    {
        auto slot = std::make_shared<Result>();
        m_messenger.invoke(m_channel, method, args, &m_view,
                           [slot](const ravosk::MethodResult &r) { *slot = r; });
        return slot;
    }

    // Calls and waits for the answer; empty when none came.
    Result call(const QString &method, const QJsonValue &args = QJsonValue())
    {
        const std::shared_ptr<Result> slot = start(method, args);
        static_cast<void>(QTest::qWaitFor([&slot] { return slot->has_value(); }));
        return *slot;
    }

    // Shuts the plug-in down as the engine does when it ends.
    void unload()
    {
        if (m_registrar)
            ravosk::destroyRegistrar(std::exchange(m_registrar, nullptr));
    }

    QWidget &view() { return m_view; }
    QList<Event> events;

private:
    QString m_channel;
    ravosk::Messenger m_messenger;
    QWidget m_view;
    RavoskPluginRegistrarRef m_registrar = nullptr;
};

#endif
