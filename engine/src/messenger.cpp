/*
 * Routes method calls and events between callers and handlers registered per channel name. invoke
 * queues a lookup of the channel's method handler on the event loop and passes it a Reply; the
 * first call of that Reply queues the caller's callback back onto the loop. The callback is
 * dropped if the Messenger or the given context object is gone. sendEvent likewise queues delivery
 * to the one event handler stored for the channel. Setting an empty handler removes the channel's
 * entry, and setting a non-empty one replaces any entry already there.
 */
#include "ravosk/messenger.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace ravosk {

MethodResult MethodResult::success(const QJsonValue &value)
{
    MethodResult r;
    r.ok = true;
    r.value = value;
    return r;
}

// Leaves ok as it is, so only success marks a result as successful.
MethodResult MethodResult::error(const QString &code, const QString &message,
                                 const QJsonValue &details)
{
    MethodResult r;
    r.code = code;
    r.message = message;
    r.details = details;
    return r;
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

Messenger::~Messenger() = default;

// An empty handler removes the channel, so hasMethodHandler then returns false.
void Messenger::setMethodHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasMethodHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void Messenger::sendEvent(const QString &channel, const QString &method, const QJsonValue &args)
{
    // The lookup runs on a later pass of the loop, so an event sent before its handler is set
    // still reaches a handler set in the meantime.
    QMetaObject::invokeMethod(
        this,
        [this, channel, method, args] {
            const auto it = m_events.constFind(channel);
            // A context that was null from the start fails this check just as a destroyed one
            // does, so delivery needs a live context object.
            if (it == m_events.constEnd() || !it->context || !it->handler)
                return;
            // Copy: the handler may replace itself.
            const EventHandler handler = it->handler;
            handler(method, args);
        },
        Qt::QueuedConnection);
}

void Messenger::invoke(const QString &channel, const QString &method, const QJsonValue &args,
                       QObject *context, ResultCallback callback)
{
    // hasContext tells "no context given" (the callback always runs) apart from "context given and
    // since destroyed" (the callback is dropped); a null QPointer alone cannot tell these apart.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QPointer<Messenger> self(this);
    // Every copy of the Reply shares done, so only the first call through any copy is honoured and
    // later calls return at once.
    auto done = std::make_shared<bool>(false);

    // Results always arrive through the event loop, so callers never see
    // their callback run inside invoke.
    Reply reply = [self, guard, hasContext, done, cb = std::move(callback)](const MethodResult &r) {
        if (*done)
            return;
        *done = true;
        // A Reply can outlive the Messenger; when it does, the result is dropped.
        if (!self)
            return;
        // This second queueing keeps cb from running inside the handler, even when the handler
        // replies before it returns.
        QMetaObject::invokeMethod(
            self.data(),
            [guard, hasContext, cb, r] {
                if (hasContext && !guard)
                    return;
                if (cb)
                    cb(r);
            },
            Qt::QueuedConnection);
    };

    // The handler is looked up on the event loop, not now: the host registers
    // plug-ins right after the application started, and calls the
    // application makes while starting must still reach them.
    QMetaObject::invokeMethod(
        this,
        [this, channel, method, args, reply] {
            const auto it = m_handlers.constFind(channel);
            if (it == m_handlers.constEnd()) {
                // A missing channel still answers through reply, so the caller gets a no_handler
                // error and is not left waiting.
                reply(MethodResult::error(u"no_handler"_s, u"沒有處理這個頻道的外掛："_s + channel));
                return;
            }
            // Taken by value because the call may change m_handlers, which would leave an iterator
            // or reference into it dangling.
            const MethodHandler handler = *it;
            handler(method, args, reply);
        },
        Qt::QueuedConnection);
}

void Messenger::setEventHandler(const QString &channel, QObject *context, EventHandler handler)
{
    if (handler)
        m_events.insert(channel, EventSlot{QPointer<QObject>(context), std::move(handler)});
    else
        m_events.remove(channel);
}

} // namespace ravosk
