// Opens web addresses in the user's browser. Only http and https with a host
// are handed over: the addresses come from servers and customers' messages,
// and other schemes (file:, javascript:, custom handlers) could run things.
// Files the program wrote itself (an export) open by their path through
// "openFile", never as an address.
#ifndef RAVOSK_LINUX_URL_LAUNCHER_H
#define RAVOSK_LINUX_URL_LAUNCHER_H

#include "ravosk/plugins.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace ravosk::plugins {

// The address parsed for the browser, or an invalid QUrl when it is refused.
RAVOSK_PLUGIN_EXPORT QUrl browserUrl(const QString &address);

using UrlOpener = std::function<bool(const QUrl &)>;
// Replaces the opener (tests); an empty one restores QDesktopServices::openUrl.
RAVOSK_PLUGIN_EXPORT void setUrlOpener(UrlOpener opener);

} // namespace ravosk::plugins

#endif
