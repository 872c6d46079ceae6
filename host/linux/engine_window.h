#pragma once

#include "host_window.h"

#include <ravosk/engine_api.h>

#include <QByteArrayList>

// What the engine is started from: paths inside the project folder and the
// start arguments, kept alive for the engine's C structure.
struct EngineProject {
    QByteArray assetsPath;
    QByteArray icuDataPath;
    QByteArray appLibraryPath;
    QByteArrayList arguments;
};

class EngineWindow : public HostWindow
{
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    bool onCreate() override;
    void onDestroy() override;

private:
    void registerPlugins();

    EngineProject m_project;
    RavoskViewControllerRef m_controller = nullptr;
};
