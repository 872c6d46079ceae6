/*
 * Starts the engine inside Win32Window's client area. fromFolder fills the paths from a project
 * folder. onCreate builds the engine's C project structure pointing into m_project's strings,
 * creates the view controller at the client size, registers plug-ins, embeds the engine's window
 * and shows the window after the next frame. messageHandler lets the controller handle each
 * top-level message first and reloads system fonts on WM_FONTCHANGE. onDestroy releases the
 * controller before the base class cleans up.
 */
#include "engine_window.h"

#include "common/project_paths.h"
#include "plugin_registrant.h"

namespace ravosk::host {

EngineProject EngineProject::fromFolder(const std::string &projectFolder)
{
    const ProjectPaths paths = projectPaths(projectFolder);
    // The entry point and arguments start empty.
    return {paths.assets, paths.icuData, paths.appLibrary, {}, {}};
}

EngineWindow::EngineWindow(const EngineProject &project) : m_project(project) {}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;

    // Width and height are taken from the edges of the client RECT.
    const RECT frame = clientArea();
    std::vector<const char *> arguments;
    arguments.reserve(m_project.arguments.size());
    for (const std::string &argument : m_project.arguments)
        arguments.push_back(argument.c_str());
    RavoskEngineProject project{};
    project.struct_size = sizeof project;
    project.assets_path = m_project.assetsPath.c_str();
    project.icu_data_path = m_project.icuDataPath.c_str();
    project.app_library_path = m_project.appLibraryPath.c_str();
    // nullptr lets the engine choose its own entry point.
    project.entry_point = m_project.entryPoint.empty() ? nullptr : m_project.entryPoint.c_str();
    project.argument_count = int(arguments.size());
    project.arguments = arguments.data();

    // reset destroys any controller left from an earlier creation before storing the new one.
    m_controller.reset(
        RavoskViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &project));
    if (!m_controller)
        return false;
    RavoskEngineRef engine = RavoskViewControllerGetEngine(m_controller.get());
    RavoskViewRef view = RavoskViewControllerGetView(m_controller.get());
    if (!engine || !view)
        return false;

    registerPlugins(engine);
    setChildContent(static_cast<HWND>(RavoskViewGetNativeWindow(view)));
    // A static function is used because the C callback takes a plain function pointer; this is
    // passed along as user data.
    RavoskEngineSetNextFrameCallback(engine, &EngineWindow::showAfterFrame, this);
    // The first frame may already be drawn; a pending one makes sure the
    // callback runs.
    RavoskViewForceRedraw(view);
    return true;
}

void EngineWindow::showAfterFrame(void *window)
{
    static_cast<EngineWindow *>(window)->show();
}

void EngineWindow::onDestroy()
{
    // Once the controller is cleared, messageHandler stops forwarding messages to it.
    m_controller.reset();
    Win32Window::onDestroy();
}

LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept
{
    if (m_controller) {
        intptr_t result = 0;
        // A message the controller handles returns its result, skipping both the font reload and
        // the base handler.
        if (RavoskViewControllerHandleTopLevelWindowMessage(m_controller.get(), window, message,
                                                            wparam, lparam, &result))
            return result;
    }
    // After reloading the fonts, the message still goes on to the base handler.
    if (message == WM_FONTCHANGE && m_controller)
        RavoskEngineReloadSystemFonts(RavoskViewControllerGetEngine(m_controller.get()));
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

} // namespace ravosk::host
