// Customers' text on its way to the freedesktop notification server. The
// summary is plain text on one line; the body is markup on servers with the
// "body-markup" capability, where a stray "<" would be read as a tag.
#ifndef RAVOSK_LINUX_NOTIFICATION_TEXT_H
#define RAVOSK_LINUX_NOTIFICATION_TEXT_H

#include "ravosk/plugins.h"

#include <QString>

namespace ravosk::plugins {

RAVOSK_PLUGIN_EXPORT QString notificationSummary(const QString &title);
RAVOSK_PLUGIN_EXPORT QString notificationBody(const QString &body, bool serverReadsMarkup);

} // namespace ravosk::plugins

#endif
