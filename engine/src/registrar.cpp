// The C registrar that plug-ins see, on top of the C++ messenger.
#include "json_text.h"
#include "ravosk/messenger.h"

#include <QList>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

// Per-plug-in state behind the C handle. channels records every channel set through this
// registrar, so that destroyRegistrar clears exactly those. messenger and view read as null once
// their objects are destroyed.
struct RavoskPluginRegistrar_ {
    QPointer<ravosk::Messenger> messenger;
    QPointer<QWidget> view;
    QString name;
    QStringList channels;
    QList<QPair<RavoskVoidCallback, void *>> destroyCallbacks;
};

// Created on the heap for each method call and deleted by whichever RavoskMethodReply function
// answers it, so each handle must be answered once and not used afterwards.
struct RavoskMethodReply_ {
    ravosk::Messenger::Reply reply;
};

namespace ravosk {

RavoskPluginRegistrarRef createRegistrar(Messenger *messenger, QWidget *view,
                                         const QString &pluginName)
{
    auto *r = new RavoskPluginRegistrar_;
    r->messenger = messenger;
    r->view = view;
    r->name = pluginName;
    return r;
}

void destroyRegistrar(RavoskPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    // Handlers are removed before the destroy callbacks run, so a call that is still queued finds
    // no handler and gets no_handler instead of reaching the plug-in.
    if (registrar->messenger) {
        for (const QString &channel : std::as_const(registrar->channels))
            registrar->messenger->setMethodHandler(channel, {});
    }
    // Callbacks run in the order they were registered.
    for (const auto &[callback, user] : std::as_const(registrar->destroyCallbacks))
        callback(user);
    delete registrar;
}

} // namespace ravosk

extern "C" {

void RavoskRegistrarSetMethodHandler(RavoskPluginRegistrarRef registrar, const char *channel,
                                     RavoskMethodHandler handler, void *user_data)
{
    // Once the messenger is gone, every setting is ignored.
    if (!registrar || !channel || !registrar->messenger)
        return;
    const QString name = QString::fromUtf8(channel);
    if (!handler) {
        registrar->messenger->setMethodHandler(name, {});
        // The channel is dropped from the list as well, so destroyRegistrar will not clear it
        // later.
        registrar->channels.removeAll(name);
        return;
    }
    // Setting the same channel again replaces its handler without adding a second list entry.
    if (!registrar->channels.contains(name))
        registrar->channels.append(name);
    registrar->messenger->setMethodHandler(
        name, [handler, user_data](const QString &method, const QJsonValue &args,
                                   const ravosk::Messenger::Reply &reply) {
            // methodText and argsText are locals that die when this lambda returns, so a C handler
            // has to copy any string it keeps.
            auto *r = new RavoskMethodReply_{reply};
            const QByteArray methodText = method.toUtf8();
            const QByteArray argsText = ravosk::json::toText(args);
            handler(methodText.constData(), argsText.constData(), r, user_data);
        });
}

void RavoskRegistrarSetDestroyCallback(RavoskPluginRegistrarRef registrar,
                                       RavoskVoidCallback callback, void *user_data)
{
    if (registrar && callback)
        registrar->destroyCallbacks.append({callback, user_data});
}

RavoskNativeWindow RavoskRegistrarGetView(RavoskPluginRegistrarRef registrar)
{
    // Null both for a null registrar and for a view that has been destroyed.
    return registrar ? static_cast<QWidget *>(registrar->view.data()) : nullptr;
}

void RavoskRegistrarSendEvent(RavoskPluginRegistrarRef registrar, const char *channel,
                              const char *method, const char *args_json)
{
    if (!registrar || !registrar->messenger || !channel || !method)
        return;
    bool ok = false;
    // A null args_json is passed to fromText as empty text; anything fromText rejects is logged
    // and no event is sent.
    const QJsonValue args = ravosk::json::fromText(args_json ? QByteArray(args_json) : QByteArray(), &ok);
    if (!ok) {
        qWarning("Engine: 外掛送出的事件不是 JSON，已略過");
        return;
    }
    registrar->messenger->sendEvent(QString::fromUtf8(channel), QString::fromUtf8(method), args);
}

void RavoskMethodReplySuccess(RavoskMethodReplyRef reply, const char *result_json)
{
    if (!reply)
        return;
    bool ok = false;
    const QJsonValue value =
        ravosk::json::fromText(result_json ? QByteArray(result_json) : QByteArray(), &ok);
    // Unparsable result text becomes a bad_reply error, so the caller still gets an answer.
    if (ok)
        reply->reply(ravosk::MethodResult::success(value));
    else
        reply->reply(ravosk::MethodResult::error(u"bad_reply"_s, u"外掛回傳的結果不是 JSON"_s));
    // The handle is invalid after this point.
    delete reply;
}

void RavoskMethodReplyError(RavoskMethodReplyRef reply, const char *code, const char *message,
                            const char *details_json)
{
    if (!reply)
        return;
    bool ok = false;
    const QJsonValue details =
        ravosk::json::fromText(details_json ? QByteArray(details_json) : QByteArray(), &ok);
    // A missing code becomes "error"; details that fail to parse become a null value and do not
    // stop the reply.
    reply->reply(ravosk::MethodResult::error(
        code ? QString::fromUtf8(code) : u"error"_s,
        message ? QString::fromUtf8(message) : QString(), ok ? details : QJsonValue()));
    delete reply;
}

void RavoskMethodReplyNotImplemented(RavoskMethodReplyRef reply)
{
    if (!reply)
        return;
    reply->reply(ravosk::MethodResult::error(u"not_implemented"_s, u"外掛不支援這個動作"_s));
    // After this delete, the handle is freed like the others.
    delete reply;
}

} // extern "C"
