// The test engine's objects behind the opaque handles of the C interface.
#ifndef RAVOSK_TEST_ENGINE_STATE_H
#define RAVOSK_TEST_ENGINE_STATE_H

#include <ravosk/plugin_api.h>

#include <nlohmann/json.hpp>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RavoskMethodReply_ {
    bool finished = false;
    bool ok = false;
    std::string result; // JSON text
    std::string code;
    std::string message;
};

struct RavoskPluginRegistrar_ {
    struct Handler {
        RavoskMethodHandler function = nullptr;
        void *userData = nullptr;
    };
    RavoskEngine_ *engine = nullptr;
    std::string name;
    std::map<std::string, Handler> handlers;
    RavoskVoidCallback destroyCallback = nullptr;
    void *destroyData = nullptr;
};

struct RavoskEngine_ {
    std::vector<std::unique_ptr<RavoskPluginRegistrar_>> registrars;
    std::vector<std::unique_ptr<RavoskMethodReply_>> replies; // alive until shutdown
    RavoskVoidCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    HWND view = nullptr; // the view's window, for the registrars
    int fontReloads = 0;
    int offeredMessages = 0;
};

struct RavoskView_ {
    HWND window = nullptr;
    bool framePending = false;
    int framesDrawn = 0;
};

struct RavoskViewController_ {
    RavoskEngine_ engine;
    RavoskView_ view;
    bool checksDone = false;
};

namespace test_engine {

using json = nlohmann::json;

// The report written to RAVOSK_TEST_REPORT, filled as things happen.
json &report();
void writeReport();

// What the engine checks once its first frame was shown: window geometry,
// the host's message handling and round trips through the plug-ins.
void runChecksAfterFirstFrame(RavoskViewController_ &controller);

// Calls a plug-in's channel as the application would and describes the
// answer as {"finished", "ok", "result" | "code", "message"}.
json callChannel(RavoskEngine_ &engine, const std::string &channel, const std::string &method,
                 const json &args);

std::wstring wideFromUtf8(const std::string &text);
std::string utf8FromWide(const std::wstring &text);

} // namespace test_engine

#endif
