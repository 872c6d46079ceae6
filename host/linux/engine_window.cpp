/*
 * Starts the engine inside HostWindow's frame on Linux. onCreate runs inside HostWindow::create.
 * It builds the engine's C project structure from the stored EngineProject, creates the view
 * controller at the client area's size in device pixels, and registers the four plug-ins. It then
 * puts the engine's widget into the frame and arranges for the frame to be shown after the next
 * frame is drawn. onDestroy releases the controller before the base class tears down.
 */
#include "engine_window.h"

#include <ravosk/plugins.h>

#include <QGuiApplication>
#include <QScreen>
#include <vector>

EngineWindow::EngineWindow(EngineProject project) : m_project(std::move(project)) {}

EngineWindow::~EngineWindow()
{
    // The base destructor runs destroy() too, but by then this part is gone.
    destroy();
}

bool EngineWindow::onCreate()
{
    if (!HostWindow::onCreate())
        return false;
    const QRect client = clientArea();
    const qreal ratio = window()->devicePixelRatioF();

    // args and project are locals, so their pointers stay valid only during the create call.
    std::vector<const char *> args;
    args.reserve(static_cast<size_t>(m_project.arguments.size()));
    for (const QByteArray &a : std::as_const(m_project.arguments))
        args.push_back(a.constData());
    RavoskEngineProject project{};
    project.struct_size = sizeof(project);
    project.assets_path = m_project.assetsPath.constData();
    project.icu_data_path = m_project.icuDataPath.constData();
    project.app_library_path = m_project.appLibraryPath.constData();
    project.entry_point = nullptr;
    project.argument_count = static_cast<int>(args.size());
    project.arguments = args.data();

    // create can run more than once, so any earlier controller is released first.
    if (m_controller)
        RavoskViewControllerDestroy(m_controller);
    // Device pixels: for example, a client area 1280 wide at a ratio of 1.5 gives 1920.
    m_controller = RavoskViewControllerCreate(qRound(client.width() * ratio),
                                              qRound(client.height() * ratio), &project);
    // Returning false makes HostWindow::create fail.
    if (!m_controller)
        return false;
    RavoskEngineRef engine = RavoskViewControllerGetEngine(m_controller);
    RavoskViewRef view = RavoskViewControllerGetView(m_controller);
    if (!engine || !view)
        return false;

    // Plug-ins are registered only once the controller and its engine exist.
    registerPlugins();
    setChildContent(static_cast<QWidget *>(RavoskViewGetNativeWindow(view)));
    // A lambda with no captures converts to the C function pointer; this is passed as user data,
    // and show reveals the frame, which was created hidden.
    RavoskEngineSetNextFrameCallback(
        engine, [](void *self) { static_cast<EngineWindow *>(self)->show(); }, this);
    // Forcing a redraw makes a frame follow, so the callback fires even if the first frame was
    // already drawn.
    RavoskViewForceRedraw(view);
    return true;
}

void EngineWindow::registerPlugins()
{
    RavoskEngineRef engine = RavoskViewControllerGetEngine(m_controller);
    FileSelectorPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_FILE_SELECTOR));
    SecureStoragePluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_SECURE_STORAGE));
    DesktopNotificationsPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_DESKTOP_NOTIFICATIONS));
    UrlLauncherPluginRegisterWithRegistrar(
        RavoskEngineGetPluginRegistrar(engine, RAVOSK_PLUGIN_URL_LAUNCHER));
}

void EngineWindow::onDestroy()
{
    if (m_controller) {
        // Clearing the pointer lets onDestroy run again, from destroy or windowClosed, without
        // destroying the controller twice.
        RavoskViewControllerDestroy(m_controller);
        m_controller = nullptr;
    }
    HostWindow::onDestroy();
}
