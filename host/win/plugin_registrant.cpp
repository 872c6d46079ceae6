/*
 * Gives each of the four platform plug-ins the engine's registrar for its own name, so that each
 * can install its channel handlers and destroy callback on that engine. The test engine logs each
 * name in the order it is asked for.
 */
#include "plugin_registrant.h"

#include <ravosk/plugins.h>

namespace ravosk::host {

void registerPlugins(RavoskEngineRef engine)
{
    FileSelectorPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_FILE_SELECTOR));
    SecureStoragePluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_SECURE_STORAGE));
    DesktopNotificationsPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS));
    UrlLauncherPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_URL_LAUNCHER));
}

} // namespace ravosk::host
