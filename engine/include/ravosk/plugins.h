// Registration names, channels and entry points of the four platform plug-ins.
#ifndef RAVOSK_PLUGINS_H
#define RAVOSK_PLUGINS_H

#include "plugin_api.h"

#if defined(_WIN32)
#  if defined(RAVOSK_PLUGIN_BUILD)
// Building a plug-in library exports the registration functions below.
#    define RAVOSK_PLUGIN_EXPORT __declspec(dllexport)
#  else
// Any other Windows user of this header imports them.
#    define RAVOSK_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
// Elsewhere the symbols are given default visibility.
#  define RAVOSK_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// Registration names, passed to RavoskEngineGetPluginRegistrar.
#define RAVOSK_PLUGIN_FILE_SELECTOR "file_selector"
#define RAVOSK_PLUGIN_SECURE_STORAGE "secure_storage"
#define RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS "desktop_notifications"
#define RAVOSK_PLUGIN_URL_LAUNCHER "url_launcher"

// Channel names the plug-ins install handlers on; distinct from the registration names above.
#define RAVOSK_CHANNEL_FILE_SELECTOR "ravosk.plugins/file_selector"
#define RAVOSK_CHANNEL_SECURE_STORAGE "ravosk.plugins/secure_storage"
#define RAVOSK_CHANNEL_DESKTOP_NOTIFICATIONS "ravosk.plugins/desktop_notifications"
#define RAVOSK_CHANNEL_URL_LAUNCHER "ravosk.plugins/url_launcher"

#ifdef __cplusplus
extern "C" {
#endif

// Each plug-in library exposes one of these; it takes the registrar obtained for its registration
// name.
RAVOSK_PLUGIN_EXPORT void FileSelectorPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar);
RAVOSK_PLUGIN_EXPORT void SecureStoragePluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar);
RAVOSK_PLUGIN_EXPORT void DesktopNotificationsPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar);
RAVOSK_PLUGIN_EXPORT void UrlLauncherPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
