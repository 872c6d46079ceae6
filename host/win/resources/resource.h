// Resource identifiers shared by app.rc and the window code.
#ifndef RAVOSK_HOST_RESOURCE_H
#define RAVOSK_HOST_RESOURCE_H

#define IDI_APP_ICON 101

#endif
