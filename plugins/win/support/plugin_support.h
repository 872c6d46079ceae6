// What every Windows plug-in shares: argument checks, finishing a call once,
// and turning failures into the protocol's error codes.
#ifndef RAVOSK_PLUGINS_WIN_PLUGIN_SUPPORT_H
#define RAVOSK_PLUGINS_WIN_PLUGIN_SUPPORT_H

#include <ravosk/plugins.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ravosk::plugins {

using json = nlohmann::json;

// Arguments missing or of the wrong type; answered with "bad_args".
class BadArguments : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Reply
{
public:
    explicit Reply(RavoskMethodReplyRef reply) : m_reply(reply) {}

    void success(const json &value = nullptr);
    void error(const std::string &code, const std::string &message);
    void notImplemented();
    bool finished() const { return m_finished; }

private:
    RavoskMethodReplyRef m_reply;
    bool m_finished = false;
};

using MethodHandler =
    std::function<void(const std::string &method, const json &args, Reply &reply)>;

// Runs handler with the parsed arguments. Never throws: BadArguments becomes
// "bad_args", any other failure failureCode.
void dispatch(const char *method, const char *argsJson, RavoskMethodReplyRef reply,
              const char *failureCode, const MethodHandler &handler) noexcept;

// Installs plugin (owned from now on by the registrar) on its channel.
// Plugin has handle(method, args, reply) and a kFailureCode.
template <typename Plugin>
void installPlugin(RavoskPluginRegistrarRef registrar, const char *channel, Plugin *plugin)
{
    RavoskRegistrarSetMethodHandler(
        registrar, channel,
        [](const char *method, const char *args, RavoskMethodReplyRef reply, void *data) {
            auto *self = static_cast<Plugin *>(data);
            dispatch(method, args, reply, Plugin::kFailureCode,
                     [self](const std::string &m, const json &a, Reply &r) { self->handle(m, a, r); });
        },
        plugin);
    RavoskRegistrarSetDestroyCallback(
        registrar, [](void *data) { delete static_cast<Plugin *>(data); }, plugin);
}

std::string requireString(const json &args, const char *key);
// Absent or null gives nothing; any other non-string is bad_args.
std::optional<std::string> optionalString(const json &args, const char *key);
bool optionalBool(const json &args, const char *key, bool fallback);

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

} // namespace ravosk::plugins

#endif
