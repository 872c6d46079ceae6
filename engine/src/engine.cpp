// The engine's C interface on Linux: a Qt application, the view and the
// application library loaded from the project folder.
#include "engine_view.h"
#include "ravosk/app_entry.h"
#include "ravosk/messenger.h"
#include "ravosk/plugin_api.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QLibrary>
#include <QLayout>
#include <QScreen>

#include <cstdio>
#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;

// The engine owns the messenger and the registrars built on it; stop is the application's optional
// shutdown entry, null when absent.
struct RavoskEngine_ {
    std::unique_ptr<ravosk::Messenger> messenger;
    QPointer<EngineView> view;
    QHash<QString, RavoskPluginRegistrarRef> registrars;
    RavoskAppStopFunction stop = nullptr;
};

// The engine lives inside the controller, so the engine handle is simply an address within it and
// shares its lifetime.
struct RavoskViewController_ {
    RavoskEngine_ engine;
};

namespace {

QApplication *ensureApplication()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    // Hosts normally create the application; this keeps a bare embedding working.
    static int argc = 1;
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static char name[] = "ravosk_app";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

EngineView *viewOf(RavoskViewRef view)
{
    return reinterpret_cast<EngineView *>(view);
}

// Reports the first frame the user can see, then ends the program: used by
// the start-up benchmark only.
void watchForBenchmark(EngineView *view)
{
    if (qEnvironmentVariableIsEmpty("RAVOSK_BENCH_FIRST_FRAME"))
        return;
    QObject::connect(view, &EngineView::frameDrawn, view, [view](bool visible) {
        // Only the first frame drawn while visible counts; off-screen frames and later ones are
        // ignored.
        if (!visible || view->visibleFrames() != 1)
            return;
        long rssKb = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            long pages = 0, resident = 0;
            // statm's second field counts resident pages; times 4 gives kilobytes at a 4 KiB page
            // size.
            if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2)
                rssKb = resident * 4;
            std::fclose(f);
        }
        std::printf("first-frame rss-kb=%ld\n", rssKb);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

// Stops the application first, while its view and messenger still exist, then the view, then the
// registrars (running plug-in destroy callbacks), and the messenger last; clearing stop and the
// registrars makes a second call harmless.
void teardown(RavoskEngine_ &engine)
{
    if (engine.stop)
        engine.stop();
    engine.stop = nullptr;
    delete engine.view.data();
    for (RavoskPluginRegistrarRef registrar : std::as_const(engine.registrars))
        ravosk::destroyRegistrar(registrar);
    engine.registrars.clear();
    engine.messenger.reset();
}

} // namespace

extern "C" {

RavoskViewControllerRef RavoskViewControllerCreate(int width, int height,
                                                   const RavoskEngineProject *project)
{
    // A null project or library path, or a non-positive size, fails before anything is created.
    if (!project || !project->app_library_path || width <= 0 || height <= 0)
        return nullptr;
    ensureApplication();

    const QString libraryPath = QString::fromUtf8(project->app_library_path);
    // Only an absolute path: a relative one would be resolved against the
    // working directory, where a planted library could be waiting.
    if (!QFileInfo(libraryPath).isAbsolute()) {
        qWarning("Engine: 應用程式庫的路徑必須是絕對路徑");
        return nullptr;
    }
    QLibrary library(libraryPath);
    if (!library.load()) {
        qWarning("Engine: 無法載入應用程式庫：%s", qPrintable(library.errorString()));
        return nullptr;
    }
    // A null or empty entry_point falls back to RAVOSK_APP_DEFAULT_ENTRY.
    const QString entryName = project->entry_point && *project->entry_point
                                  ? QString::fromUtf8(project->entry_point)
                                  : QStringLiteral(RAVOSK_APP_DEFAULT_ENTRY);
    auto start = reinterpret_cast<RavoskAppStartFunction>(library.resolve(entryName.toUtf8().constData()));
    if (!start) {
        qWarning("Engine: 應用程式庫沒有進入點 %s", qPrintable(entryName));
        return nullptr;
    }

    auto controller = std::make_unique<RavoskViewController_>();
    RavoskEngine_ &engine = controller->engine;
    engine.messenger = std::make_unique<ravosk::Messenger>();
    // The stop entry is optional; teardown skips it when the library lacks it.
    engine.stop = reinterpret_cast<RavoskAppStopFunction>(library.resolve(RAVOSK_APP_STOP_ENTRY));
    engine.view = new EngineView;
    const qreal ratio = qApp->primaryScreen() ? qApp->primaryScreen()->devicePixelRatio() : 1.0;
    // The size arrives in physical pixels; e.g. 2400 × 1600 at a ratio of 2 gives a 1200 × 800
    // widget.
    engine.view->resize(qRound(width / ratio), qRound(height / ratio));
    watchForBenchmark(engine.view);

    ravosk::AppStartContext context;
    context.messenger = engine.messenger.get();
    context.view = engine.view;
    for (int i = 0; i < project->argument_count; ++i)
        context.arguments.append(QString::fromUtf8(project->arguments[i] ? project->arguments[i] : ""));
    if (!start(&context)) {
        qWarning("Engine: 應用程式無法啟動");
        // On a refused start the partly built engine is taken down here, and the unique_ptr frees
        // the controller on return.
        teardown(engine);
        return nullptr;
    }
    // From here the caller owns the controller and must free it with RavoskViewControllerDestroy.
    return controller.release();
}

void RavoskViewControllerDestroy(RavoskViewControllerRef controller)
{
    if (!controller)
        return;
    teardown(controller->engine);
    delete controller;
}

RavoskEngineRef RavoskViewControllerGetEngine(RavoskViewControllerRef controller)
{
    return controller ? &controller->engine : nullptr;
}

RavoskViewRef RavoskViewControllerGetView(RavoskViewControllerRef controller)
{
    // Null once the view has been deleted, since QPointer clears itself.
    return controller && controller->engine.view
               ? reinterpret_cast<RavoskViewRef>(controller->engine.view.data())
               : nullptr;
}

RavoskNativeWindow RavoskViewGetNativeWindow(RavoskViewRef view)
{
    return static_cast<QWidget *>(viewOf(view));
}

bool RavoskViewControllerHandleTopLevelWindowMessage(RavoskViewControllerRef, RavoskNativeWindow,
                                                     unsigned int, uintptr_t, intptr_t, intptr_t *)
{
    // Qt receives its window messages itself on this platform.
    return false;
}

void RavoskEngineReloadSystemFonts(RavoskEngineRef engine)
{
    if (!engine || !engine->view)
        return;
    // Re-applying the font makes every widget re-measure its text.
    QApplication::setFont(QApplication::font());
    engine->view->update();
}

RavoskPluginRegistrarRef RavoskEngineGetPluginRegistrar(RavoskEngineRef engine,
                                                        const char *plugin_name)
{
    if (!engine || !plugin_name || !engine->messenger)
        return nullptr;
    const QString name = QString::fromUtf8(plugin_name);
    // Registrars are made once per name and reused, so repeated requests for one plug-in share a
    // registrar; all are freed in teardown.
    auto it = engine->registrars.find(name);
    if (it == engine->registrars.end())
        it = engine->registrars.insert(
            name, ravosk::createRegistrar(engine->messenger.get(), engine->view, name));
    return *it;
}

void RavoskEngineSetNextFrameCallback(RavoskEngineRef engine, RavoskVoidCallback callback,
                                      void *user_data)
{
    if (engine && engine->view)
        engine->view->addNextFrameCallback(callback, user_data);
}

void RavoskViewForceRedraw(RavoskViewRef view)
{
    if (view)
        viewOf(view)->requestFrame();
}

unsigned int RavoskGetDpiForMonitor(RavoskMonitor monitor)
{
    // A null monitor means the primary screen; with no application or screen the answer is 96.
    const QScreen *screen = monitor ? static_cast<QScreen *>(monitor)
                                    : (qApp ? QGuiApplication::primaryScreen() : nullptr);
    if (!screen)
        return 96;
    // The device pixel ratio scales 96; e.g. 1.5 gives 144.
    return static_cast<unsigned int>(qRound(96.0 * screen->devicePixelRatio()));
}

void RavoskEngineResyncOutputStreams(void)
{
    // Flushing first keeps output already buffered in C stdio ordered ahead of anything written
    // after the resync.
    std::fflush(stdout);
    std::fflush(stderr);
    std::ios::sync_with_stdio(true);
}

} // extern "C"
