// Per-user secret values (tokens), kept with DPAPI. Every call reads the
// file afresh, so a second running copy of the program never has its
// writes undone by a stale copy in memory.
#include "secure_storage/storage_file.h"
#include "support/plugin_support.h"

namespace ravosk::plugins {
namespace {

// Holds no state: each call builds a StorageFile for the default path and loads or saves the whole
// map through it.
struct SecureStoragePlugin {
    static constexpr const char *kFailureCode = "storage_failed";

    void handle(const std::string &method, const json &args, Reply &reply)
    {
        if (method == "read") {
            const std::string key = requireKey(args);
            const auto values = file().load();
            const auto found = values.find(key);
            // A key that is not stored answers null rather than an error.
            return reply.success(found == values.end() ? json(nullptr) : json(found->second));
        }
        if (method == "write") {
            const std::string key = requireKey(args);
            const std::string value = requireString(args, "value");
            const StorageFile storage = file();
            // A write loads the whole map, changes one entry and saves the whole map back.
            auto values = storage.load();
            values[key] = value;
            storage.save(values);
            return reply.success();
        }
        if (method == "delete") {
            const std::string key = requireKey(args);
            const StorageFile storage = file();
            auto values = storage.load();
            // The file is rewritten only when the key existed; deleting an absent key still
            // succeeds.
            if (values.erase(key) > 0)
                storage.save(values);
            return reply.success();
        }
        if (method == "readAll")
            return reply.success(json(file().load()));
        reply.notImplemented();
    }

    static std::string requireKey(const json &args)
    {
        std::string key = requireString(args, "key");
        // Beyond requireString, only emptiness is tested; any other text is a valid key.
        if (key.empty())
            throw BadArguments("\"key\" must not be empty");
        return key;
    }

    // defaultPath runs on every call, creating the folder if needed and throwing when it cannot.
    static StorageFile file() { return StorageFile(StorageFile::defaultPath()); }
};

} // namespace
} // namespace ravosk::plugins

extern "C" void SecureStoragePluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    using ravosk::plugins::SecureStoragePlugin;
    ravosk::plugins::installPlugin(registrar, RAVOSK_CHANNEL_SECURE_STORAGE, new SecureStoragePlugin);
}
