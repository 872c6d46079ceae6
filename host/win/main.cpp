// ravosk_app on Windows: one window hosting the desktop engine, which runs
// the application library from the "data" folder beside the program.
#include "common/dpi.h"
#include "common/project_paths.h"
#include "engine_window.h"
#include "utils.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

using namespace ravosk::host;

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Started from a command prompt, print there; under a debugger without
    // one, open a console so the output is not lost.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        createAndAttachConsole();

    // Dialogs and the shell need an apartment on the UI thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Beside the program, never the working directory: a "data\app.so"
    // planted in the current folder must not be loaded.
    const std::string projectFolder = projectFolderBesideProgram(programPath());
    if (projectFolder.empty()) {
        ::CoUninitialize();
        return 1;
    }
    EngineProject project = EngineProject::fromFolder(projectFolder);
    project.arguments = commandLineArguments();

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->create(L"Velmora", kInitialFrame.origin, kInitialFrame.size)) {
        window.reset();
        ::CoUninitialize();
        return 1;
    }
    window->setQuitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    window.reset();
    return 0;
}
