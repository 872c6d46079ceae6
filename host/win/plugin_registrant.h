#ifndef RAVOSK_HOST_WIN_PLUGIN_REGISTRANT_H
#define RAVOSK_HOST_WIN_PLUGIN_REGISTRANT_H

#include <ravosk/engine_api.h>

namespace ravosk::host {

// Hands each platform plug-in the registrar of its name, in a fixed order.
void registerPlugins(RavoskEngineRef engine);

} // namespace ravosk::host

#endif
