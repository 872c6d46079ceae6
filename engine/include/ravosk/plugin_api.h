// The interface between the engine and the platform plug-ins. Each plug-in
// lives in a library of its own and exposes one registration function taking
// the registrar that the engine gives for its registration name. Messages are
// method calls on named channels with JSON-encoded arguments and results.
// Everything runs on the engine's UI thread.
#ifndef RAVOSK_PLUGIN_API_H
#define RAVOSK_PLUGIN_API_H

#include "engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RavoskMethodReply_ *RavoskMethodReplyRef;

// Handles one call. args_json is a JSON value as UTF-8 text ("null" when the
// caller sent none). The handler must finish the reply exactly once, now or
// later, with one of the RavoskMethodReply* functions below.
typedef void (*RavoskMethodHandler)(const char *method, const char *args_json,
                                    RavoskMethodReplyRef reply, void *user_data);

// Installs (or with handler NULL, removes) the handler of a channel.
RAVOSK_ENGINE_EXPORT void RavoskRegistrarSetMethodHandler(RavoskPluginRegistrarRef registrar,
                                                          const char *channel,
                                                          RavoskMethodHandler handler,
                                                          void *user_data);

// Called when the engine shuts down, so the plug-in can free its state.
RAVOSK_ENGINE_EXPORT void RavoskRegistrarSetDestroyCallback(RavoskPluginRegistrarRef registrar,
                                                            RavoskVoidCallback callback,
                                                            void *user_data);

// The view's native window, to parent dialogs on.
RAVOSK_ENGINE_EXPORT RavoskNativeWindow RavoskRegistrarGetView(RavoskPluginRegistrarRef registrar);

// Sends an event from the plug-in to the application (for example a click on
// a notification). Delivered asynchronously on the UI thread.
RAVOSK_ENGINE_EXPORT void RavoskRegistrarSendEvent(RavoskPluginRegistrarRef registrar,
                                                   const char *channel, const char *method,
                                                   const char *args_json);

// Finishes a call with a result (JSON text; NULL means null).
RAVOSK_ENGINE_EXPORT void RavoskMethodReplySuccess(RavoskMethodReplyRef reply,
                                                   const char *result_json);
// Finishes a call with an error code, a message and optional details (JSON text or NULL).
RAVOSK_ENGINE_EXPORT void RavoskMethodReplyError(RavoskMethodReplyRef reply, const char *code,
                                                 const char *message, const char *details_json);
// Finishes a call whose method the plug-in does not know.
RAVOSK_ENGINE_EXPORT void RavoskMethodReplyNotImplemented(RavoskMethodReplyRef reply);

#ifdef __cplusplus
}
#endif

#endif
