// The embedding interface between the host program and the desktop engine.
// Plain C so that the Win32 host (built with MinGW) and a test engine DLL can
// speak it without sharing a C++ runtime or Qt.
#ifndef RAVOSK_ENGINE_API_H
#define RAVOSK_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(RAVOSK_ENGINE_BUILD)
#    define RAVOSK_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define RAVOSK_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define RAVOSK_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// HWND on Windows; on Linux the QWidget* of the view or of a host window.
typedef void *RavoskNativeWindow;
// HMONITOR on Windows; on Linux a QScreen* (or NULL for the primary screen).
typedef void *RavoskMonitor;

typedef struct RavoskEngine_ *RavoskEngineRef;
typedef struct RavoskView_ *RavoskViewRef;
typedef struct RavoskViewController_ *RavoskViewControllerRef;
typedef struct RavoskPluginRegistrar_ *RavoskPluginRegistrarRef;

// What the engine is started from. Paths are UTF-8.
typedef struct {
    size_t struct_size;          // sizeof(RavoskEngineProject)
    const char *assets_path;     // <project>/engine_assets
    const char *icu_data_path;   // <project>/icudtl.dat
    const char *app_library_path;// <project>/app.so
    const char *entry_point;     // NULL or "" for the default entry point
    int argument_count;
    const char **arguments;      // start arguments, UTF-8, without the program path
} RavoskEngineProject;

// Creates an engine from the project and a view controller of the given size
// in physical pixels that owns it. NULL when the engine cannot be started
// (missing or broken application library, no display, ...).
RAVOSK_ENGINE_EXPORT RavoskViewControllerRef
RavoskViewControllerCreate(int width, int height, const RavoskEngineProject *project);

// Releases the controller, which ends the engine and the application.
RAVOSK_ENGINE_EXPORT void RavoskViewControllerDestroy(RavoskViewControllerRef controller);

RAVOSK_ENGINE_EXPORT RavoskEngineRef RavoskViewControllerGetEngine(RavoskViewControllerRef controller);
RAVOSK_ENGINE_EXPORT RavoskViewRef RavoskViewControllerGetView(RavoskViewControllerRef controller);
RAVOSK_ENGINE_EXPORT RavoskNativeWindow RavoskViewGetNativeWindow(RavoskViewRef view);

// Offers a top-level window message to the engine. Returns true when the
// engine handled it; *result then holds the value to answer with.
RAVOSK_ENGINE_EXPORT bool RavoskViewControllerHandleTopLevelWindowMessage(
    RavoskViewControllerRef controller, RavoskNativeWindow window, unsigned int message,
    uintptr_t wparam, intptr_t lparam, intptr_t *result);

RAVOSK_ENGINE_EXPORT void RavoskEngineReloadSystemFonts(RavoskEngineRef engine);

// The registrar for a plug-in's registration name; owned by the engine.
RAVOSK_ENGINE_EXPORT RavoskPluginRegistrarRef
RavoskEngineGetPluginRegistrar(RavoskEngineRef engine, const char *plugin_name);

typedef void (*RavoskVoidCallback)(void *user_data);

// Runs callback once, after the next frame has been drawn.
RAVOSK_ENGINE_EXPORT void RavoskEngineSetNextFrameCallback(RavoskEngineRef engine,
                                                           RavoskVoidCallback callback,
                                                           void *user_data);

RAVOSK_ENGINE_EXPORT void RavoskViewForceRedraw(RavoskViewRef view);

// Dots per inch of a monitor (96 at 100 % scaling).
RAVOSK_ENGINE_EXPORT unsigned int RavoskGetDpiForMonitor(RavoskMonitor monitor);

// Makes the engine's own output streams follow the process's standard
// streams again, after the host opened a console.
RAVOSK_ENGINE_EXPORT void RavoskEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif
