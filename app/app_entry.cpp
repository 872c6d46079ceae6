// Entry points the engine resolves in app.so.
#include "core/program.h"
#include "ravosk_app.h"
#include "screens/home_shell.h"
#include "widgets/common/open_url.h"

#include <ravosk/app_entry.h>

#include <QLayout>
#include <QPointer>

namespace {
QPointer<RavoskApp> g_app;
}

extern "C" __attribute__((visibility("default"))) bool
ravosk_app_start(const ravosk::AppStartContext *context)
{
    if (!context || context->version < 1 || !context->view || !context->view->layout())
        return false;
    core::setProgramMessenger(context->messenger);
    kit::setUrlMessenger(context->messenger);
    applyApplicationDefaults();
    screens::HomeShell::setPhoneLayoutRequested(context->arguments.contains(QStringLiteral("--phone-layout")));
    // The root creates the session controller, shows the splash and starts it.
    g_app = new RavoskApp(context->messenger, context->view);
    context->view->layout()->addWidget(g_app);
    return true;
}

extern "C" __attribute__((visibility("default"))) void ravosk_app_stop()
{
    delete g_app.data();
}
