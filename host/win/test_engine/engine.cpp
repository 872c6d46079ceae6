// The C interface of the engine, implemented with a plain child window as
// the view. Frames are "drawn" on a timer, as a real engine draws them
// asynchronously after start-up.
#include "engine_state.h"

#include <cwchar>
#include <utility>

using namespace test_engine;

// The linker places this header at the start of the module that holds this code, so its address is
// that module's instance handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Registered once per module and shared by every view window.
constexpr wchar_t kViewClass[] = L"RAVOSK_TEST_ENGINE_VIEW";
// Timer ids on the view window; viewProc tells them apart by wparam.
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kWatchdogTimer = 2;
// Delay between a redraw request and the simulated frame.
constexpr UINT kFrameDelayMs = 100;
// Ends a run whose first-frame callback never comes (the host did not ask
// for a redraw), so the check fails instead of hanging.
constexpr UINT kWatchdogMs = 10000;

HINSTANCE moduleHandle()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// True only when the variable is exactly "1"; unset, empty or any other text counts as off.
bool envFlag(const wchar_t *name)
{
    const wchar_t *value = _wgetenv(name);
    return value && std::wcscmp(value, L"1") == 0;
}

// Reads RAVOSK_TEST_DPI as a decimal number; unset, empty, trailing text or a value outside 48 to
// 960 gives 96. "144" gives 144, while "144x" and "20" give 96.
unsigned configuredDpi()
{
    const wchar_t *value = _wgetenv(L"RAVOSK_TEST_DPI");
    if (!value || !*value)
        return 96;
    wchar_t *end = nullptr;
    const unsigned long dpi = std::wcstoul(value, &end, 10);
    return (*end == L'\0' && dpi >= 48 && dpi <= 960) ? unsigned(dpi) : 96;
}

// Turns a null C string into an empty string, since std::string cannot be built from null.
std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

// Closing the host's top-level window lets the host shut down along its own path; a view with no
// separate root quits the message loop directly.
void endRun(HWND view)
{
    HWND root = ::GetAncestor(view, GA_ROOT);
    if (root && root != view)
        ::PostMessageW(root, WM_CLOSE, 0, 0);
    else
        ::PostQuitMessage(0);
}

// Repaints and counts the frame, then runs the host's next-frame callback at most once. Both
// fields are cleared before the call, so a callback the host sets from inside it waits for the
// next frame.
void drawFrame(RavoskViewController_ &controller)
{
    HWND view = controller.view.window;
    ::InvalidateRect(view, nullptr, FALSE);
    ::UpdateWindow(view);
    report()["frames_drawn"] = ++controller.view.framesDrawn;

    RavoskEngine_ &engine = controller.engine;
    if (!engine.nextFrame)
        return;
    const RavoskVoidCallback callback = std::exchange(engine.nextFrame, nullptr);
    void *data = std::exchange(engine.nextFrameData, nullptr);
    HWND root = ::GetAncestor(view, GA_ROOT);
    // Visibility before and after the callback shows whether the host waits for the first frame to
    // show its window.
    report()["visible_before_frame_callback"] = ::IsWindowVisible(root) != FALSE;
    callback(data);
    report()["frame_callback_ran"] = true;
    report()["visible_after_frame_callback"] = ::IsWindowVisible(root) != FALSE;

    // checksDone keeps the checks and the end of the run to the first frame that had a callback,
    // even if more frames come before the window closes.
    if (!controller.checksDone) {
        controller.checksDone = true;
        ::KillTimer(view, kWatchdogTimer);
        runChecksAfterFirstFrame(controller);
        writeReport();
        endRun(view);
    }
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE carries the controller pointer passed to CreateWindowExW; it is stored so that
    // later messages can find it.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null before WM_NCCREATE and after WM_NCDESTROY clears it.
    auto *controller =
        reinterpret_cast<RavoskViewController_ *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        // The brush is created and deleted on each paint, so no GDI object outlives the message.
        HBRUSH brush = ::CreateSolidBrush(RGB(0x0b, 0x5d, 0x5e));
        ::FillRect(dc, &paint.rcPaint, brush);
        ::DeleteObject(brush);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
        if (!controller)
            break;
        // One-shot: the timer is killed on its first tick and draws only if a request is still
        // pending, so several requests within the delay give one frame.
        if (wparam == kFrameTimer) {
            ::KillTimer(window, kFrameTimer);
            if (std::exchange(controller->view.framePending, false))
                drawFrame(*controller);
            return 0;
        }
        // Records the timeout in the report before ending the run.
        if (wparam == kWatchdogTimer) {
            ::KillTimer(window, kWatchdogTimer);
            report()["watchdog_fired"] = true;
            writeReport();
            endRun(window);
            return 0;
        }
        break;
    // Clearing the pointer keeps any later message from reaching a controller that is about to be
    // deleted.
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// A second controller finds the class through GetClassInfoW and reuses it instead of registering
// it again.
bool registerViewClass()
{
    WNDCLASSW viewClass{};
    if (::GetClassInfoW(moduleHandle(), kViewClass, &viewClass))
        return true;
    viewClass.lpfnWndProc = viewProc;
    viewClass.hInstance = moduleHandle();
    viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    return ::RegisterClassW(&viewClass) != 0;
}

// True only for an existing path that is not a directory; the UTF-8 path is converted to UTF-16
// first.
bool isFile(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Process-wide count of extra answers, summed over all replies.
int g_repliesFinishedTwice = 0;

// Finishes a reply once; a plug-in that answers twice is counted.
bool startFinishing(RavoskMethodReplyRef reply)
{
    if (!reply)
        return false;
    if (reply->finished) {
        report()["replies_finished_twice"] = ++g_repliesFinishedTwice;
        return false;
    }
    reply->finished = true;
    return true;
}

} // namespace

extern "C" {

// Records the project settings, creates the view under the message-only window and schedules the
// first frame. It returns null, with started false in the report, when the project is null or its
// struct too small, the application library is missing, or the class or window cannot be made.
RavoskViewControllerRef RavoskViewControllerCreate(int width, int height,
                                                   const RavoskEngineProject *project)
{
    json &r = report();
    r["started"] = false;
    // A struct_size below this build's structure means later fields may not exist in the caller's
    // data, so such a project is refused.
    if (!project || project->struct_size < sizeof(RavoskEngineProject)) {
        writeReport();
        return nullptr;
    }
    json arguments = json::array();
    for (int i = 0; i < project->argument_count; ++i)
        arguments.push_back(text(project->arguments[i]));
    r["arguments"] = arguments;
    r["assets_path"] = text(project->assets_path);
    r["icu_data_path"] = text(project->icu_data_path);
    r["app_library_path"] = text(project->app_library_path);
    r["entry_point"] = text(project->entry_point);
    r["controller_size"] = {{"width", width}, {"height", height}};
    r["registrars"] = json::array();

    // Like the real engine: no application library, no engine.
    if (!isFile(text(project->app_library_path)) || !registerViewClass()) {
        writeReport();
        return nullptr;
    }
    // Held by unique_ptr until the window exists, so every early return frees it; the caller
    // receives ownership and must pass it to RavoskViewControllerDestroy.
    auto controller = std::make_unique<RavoskViewController_>();
    // A child of the message-only window until the host adopts it.
    HWND view = ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  width, height, HWND_MESSAGE, nullptr, moduleHandle(),
                                  controller.get());
    if (!view) {
        writeReport();
        return nullptr;
    }
    controller->view.window = view;
    controller->engine.view = view;
    r["started"] = true;

    // In this case nextFrame is still null, so drawFrame only counts the frame, and the checks
    // wait for a frame the host requests with RavoskViewForceRedraw.
    if (envFlag(L"RAVOSK_TEST_FRAME_BEFORE_CALLBACK")) {
        drawFrame(*controller); // before the host can set its callback
    } else {
        controller->view.framePending = true;
        ::SetTimer(view, kFrameTimer, kFrameDelayMs, nullptr);
    }
    ::SetTimer(view, kWatchdogTimer, kWatchdogMs, nullptr);
    writeReport();
    return controller.release();
}

// Runs plug-in destroy callbacks in reverse registration order and records how many there were. It
// then destroys the view if it still exists, writes the report and deletes the controller, which
// frees its registrars and replies.
void RavoskViewControllerDestroy(RavoskViewControllerRef controller)
{
    if (!controller)
        return;
    json &r = report();
    int destroyed = 0;
    auto &registrars = controller->engine.registrars;
    for (auto it = registrars.rbegin(); it != registrars.rend(); ++it) {
        if ((*it)->destroyCallback) {
            (*it)->destroyCallback((*it)->destroyData);
            ++destroyed;
        }
    }
    r["plugin_destroy_callbacks"] = destroyed;
    r["offered_messages"] = controller->engine.offeredMessages;
    r["controller_destroyed"] = true;
    // The view may already be gone if its parent window was destroyed first.
    if (::IsWindow(controller->view.window))
        ::DestroyWindow(controller->view.window);
    writeReport();
    delete controller;
}

RavoskEngineRef RavoskViewControllerGetEngine(RavoskViewControllerRef controller)
{
    return controller ? &controller->engine : nullptr;
}

RavoskViewRef RavoskViewControllerGetView(RavoskViewControllerRef controller)
{
    return controller ? &controller->view : nullptr;
}

RavoskNativeWindow RavoskViewGetNativeWindow(RavoskViewRef view)
{
    return view ? view->window : nullptr;
}

// Never claims a message, so the host always goes on to its own handling; only the count of
// offered messages is kept.
bool RavoskViewControllerHandleTopLevelWindowMessage(RavoskViewControllerRef controller,
                                                     RavoskNativeWindow, unsigned int, uintptr_t,
                                                     intptr_t, intptr_t *)
{
    if (controller)
        ++controller->engine.offeredMessages;
    return false;
}

void RavoskEngineReloadSystemFonts(RavoskEngineRef engine)
{
    if (engine)
        ++engine->fontReloads;
}

// Every request is logged in order, repeats included; a known name returns its existing registrar,
// otherwise the engine creates and owns a new one.
RavoskPluginRegistrarRef RavoskEngineGetPluginRegistrar(RavoskEngineRef engine,
                                                        const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    report()["registrars"].push_back(plugin_name);
    for (const auto &registrar : engine->registrars) {
        if (registrar->name == plugin_name)
            return registrar.get();
    }
    auto registrar = std::make_unique<RavoskPluginRegistrar_>();
    registrar->engine = engine;
    registrar->name = plugin_name;
    engine->registrars.push_back(std::move(registrar));
    return engine->registrars.back().get();
}

// Replaces any earlier callback; a null callback clears it, and drawFrame then runs none.
void RavoskEngineSetNextFrameCallback(RavoskEngineRef engine, RavoskVoidCallback callback,
                                      void *user_data)
{
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

// Marks a frame pending and starts the frame timer; setting an existing timer id again restarts
// its delay.
void RavoskViewForceRedraw(RavoskViewRef view)
{
    if (!view || !view->window)
        return;
    view->framePending = true;
    ::SetTimer(view->window, kFrameTimer, kFrameDelayMs, nullptr);
}

// Ignores the monitor and answers the configured DPI; the report keeps the last answer.
unsigned int RavoskGetDpiForMonitor(RavoskMonitor)
{
    const unsigned dpi = configuredDpi();
    report()["dpi"] = dpi;
    return dpi;
}

void RavoskEngineResyncOutputStreams(void) {}

// A null handler removes the channel's handler; in both cases the report lists the channel under
// this registrar's name.
void RavoskRegistrarSetMethodHandler(RavoskPluginRegistrarRef registrar, const char *channel,
                                     RavoskMethodHandler handler, void *user_data)
{
    if (!registrar || !channel)
        return;
    if (handler)
        registrar->handlers[channel] = {handler, user_data};
    else
        registrar->handlers.erase(channel);
    report()["channels"][channel] = registrar->name;
}

void RavoskRegistrarSetDestroyCallback(RavoskPluginRegistrarRef registrar,
                                       RavoskVoidCallback callback, void *user_data)
{
    if (!registrar)
        return;
    registrar->destroyCallback = callback;
    registrar->destroyData = user_data;
}

RavoskNativeWindow RavoskRegistrarGetView(RavoskPluginRegistrarRef registrar)
{
    return registrar ? registrar->engine->view : nullptr;
}

// Events are only recorded; since parse is called with exceptions off, args that are not valid
// JSON are stored as a discarded value instead of throwing.
void RavoskRegistrarSendEvent(RavoskPluginRegistrarRef registrar, const char *channel,
                              const char *method, const char *args_json)
{
    if (!registrar)
        return;
    report()["events"].push_back({{"channel", text(channel)},
                                  {"method", text(method)},
                                  {"args", json::parse(text(args_json), nullptr, false)}});
}

// A null result is stored as the JSON text null, so callChannel can always parse it.
void RavoskMethodReplySuccess(RavoskMethodReplyRef reply, const char *result_json)
{
    if (!startFinishing(reply))
        return;
    reply->ok = true;
    reply->result = result_json ? result_json : "null";
}

// ok stays false, so callChannel reports the code and message; the details argument is ignored.
void RavoskMethodReplyError(RavoskMethodReplyRef reply, const char *code, const char *message,
                            const char *)
{
    if (!startFinishing(reply))
        return;
    reply->code = text(code);
    reply->message = text(message);
}

// Reported as an error with code not_implemented and an empty message.
void RavoskMethodReplyNotImplemented(RavoskMethodReplyRef reply)
{
    RavoskMethodReplyError(reply, "not_implemented", "", nullptr);
}

} // extern "C"

namespace test_engine {

// Uses the first registrar, in registration order, that has a handler for the channel. The reply
// outlives the call in engine.replies, but the outcome is read right after the handler returns, so
// an answer given later shows as finished false.
json callChannel(RavoskEngine_ &engine, const std::string &channel, const std::string &method,
                 const json &args)
{
    json outcome{{"method", method}, {"args", args}};
    for (const auto &registrar : engine.registrars) {
        const auto handler = registrar->handlers.find(channel);
        if (handler == registrar->handlers.end())
            continue;
        engine.replies.push_back(std::make_unique<RavoskMethodReply_>());
        RavoskMethodReply_ *reply = engine.replies.back().get();
        // Both C strings are temporaries that last only until this call returns.
        handler->second.function(method.c_str(), args.dump().c_str(), reply,
                                 handler->second.userData);
        outcome["finished"] = reply->finished;
        if (reply->finished && reply->ok) {
            outcome["ok"] = true;
            outcome["result"] = json::parse(reply->result, nullptr, false);
        } else if (reply->finished) {
            outcome["ok"] = false;
            outcome["code"] = reply->code;
            outcome["message"] = reply->message;
        }
        return outcome;
    }
    // No registrar has a handler for the channel.
    outcome["finished"] = false;
    outcome["no_handler"] = true;
    return outcome;
}

} // namespace test_engine
