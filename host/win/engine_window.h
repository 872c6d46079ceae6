// The main window: hosts the desktop engine's view and shows itself once the
// engine has drawn its first frame.
#ifndef RAVOSK_HOST_WIN_ENGINE_WINDOW_H
#define RAVOSK_HOST_WIN_ENGINE_WINDOW_H

#include "win32_window.h"

#include <ravosk/engine_api.h>

#include <memory>
#include <string>
#include <vector>

namespace ravosk::host {

// What the engine is started from; paths and arguments are UTF-8.
struct EngineProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entryPoint; // empty: the engine's default
    std::vector<std::string> arguments;

    static EngineProject fromFolder(const std::string &projectFolder);
};

class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(const EngineProject &project);
    ~EngineWindow() override;

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    struct ControllerRelease {
        void operator()(RavoskViewControllerRef controller) const
        {
            RavoskViewControllerDestroy(controller);
        }
    };
    using ControllerPtr = std::unique_ptr<RavoskViewController_, ControllerRelease>;

    static void showAfterFrame(void *window);

    // Declared in release order, last first: the controller goes before the
    // project it was made from.
    EngineProject m_project;
    ControllerPtr m_controller;
};

} // namespace ravosk::host

#endif
