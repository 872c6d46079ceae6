// How the engine starts the application library: it resolves the entry
// point (default "ravosk_app_start") and calls it once on the UI thread with
// the view to fill and the messenger to reach the plug-ins through.
#ifndef RAVOSK_APP_ENTRY_H
#define RAVOSK_APP_ENTRY_H

#include <QStringList>

class QWidget;

namespace ravosk {
class Messenger;

struct AppStartContext {
    int version = 1;
    Messenger *messenger = nullptr;
    QWidget *view = nullptr;     // the application puts its root widget in view->layout()
    QStringList arguments;       // start arguments; the application may ignore them
};

} // namespace ravosk

extern "C" {
typedef bool (*RavoskAppStartFunction)(const ravosk::AppStartContext *context);
typedef void (*RavoskAppStopFunction)();
}

#define RAVOSK_APP_DEFAULT_ENTRY "ravosk_app_start"
#define RAVOSK_APP_STOP_ENTRY "ravosk_app_stop"

#endif
