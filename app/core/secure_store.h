#pragma once

#include "platform/platform_client.h"
#include "platform/secure_storage.h"

#include <QString>

#include <functional>
#include <optional>

namespace ravosk {
class Messenger;
}

namespace core {

// Keys of the program's values in the platform's secure storage.
namespace storage_keys {
inline constexpr char16_t token[] = u"ravosk.token";
inline constexpr char16_t lastEmail[] = u"ravosk.last_email";
inline constexpr char16_t deviceId[] = u"ravosk.device_id";
inline constexpr char16_t workspaceId[] = u"ravosk.workspace_id";
inline constexpr char16_t uiPrefs[] = u"ravosk.ui_prefs";
} // namespace storage_keys

// The session's values in secure storage. No state of its own; failures of
// the platform storage reach the caller.
class SecureStore
{
public:
    explicit SecureStore(ravosk::Messenger *messenger);

    template <typename T>
    using Callback = std::function<void(const platform::Result<T> &)>;

    void token(QObject *context, Callback<std::optional<QString>> done) const;
    void lastEmail(QObject *context, Callback<std::optional<QString>> done) const;
    void setToken(const QString &token, QObject *context, Callback<bool> done) const;
    void setLastEmail(const QString &email, QObject *context, Callback<bool> done) const;
    // The stored device id; a missing one or one shorter than 8 characters is
    // replaced by a new 32-character id, written before it is returned.
    void deviceId(QObject *context, Callback<QString> done) const;
    // Removes the session token.
    void clearSession(QObject *context, Callback<bool> done) const;

    // Direct access for the other keys.
    const platform::SecureStorage &storage() const { return m_storage; }

    static QString newDeviceId();

private:
    platform::SecureStorage m_storage;
};

} // namespace core
