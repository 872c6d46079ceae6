/*
 * Declares the client for per-user protected values; each call reports its outcome only through
 * the callback it is given.
 */
#pragma once

#include "platform/platform_client.h"

#include <QHash>
#include <optional>

namespace platform {

// Per-user values kept protected by the platform (the session token lives here).
class SecureStorage
{
public:
    explicit SecureStorage(ravosk::Messenger *messenger);

    void read(const QString &key, QObject *context,
              std::function<void(const Result<std::optional<QString>> &)> done) const;
    void write(const QString &key, const QString &value, QObject *context,
               std::function<void(const Result<bool> &)> done) const;
    // Sent to the plug-in as method "delete"; on success it finishes with ok true and value true.
    void remove(const QString &key, QObject *context,
                std::function<void(const Result<bool> &)> done) const;
    void readAll(QObject *context,
                 std::function<void(const Result<QHash<QString, QString>> &)> done) const;

private:
    PlatformClient m_client;
};

} // namespace platform
