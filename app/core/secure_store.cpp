/*
 * Reads, writes and removes the program's session values through the platform secure storage,
 * passing each caller's context and callback straight through. Only the device id adds logic: it
 * chains a read and, when the stored id is missing or shorter than 8 characters, a write of a
 * fresh id before answering.
 */
#include "core/secure_store.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace core {

namespace {
constexpr qsizetype kMinDeviceIdLength = 8;
}

SecureStore::SecureStore(ravosk::Messenger *messenger) : m_storage(messenger) {}

QString SecureStore::newDeviceId()
{
    // The Id128 format gives 32 hexadecimal digits with no braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128);
}

void SecureStore::token(QObject *context, Callback<std::optional<QString>> done) const
{
    m_storage.read(QString::fromUtf16(storage_keys::token), context, std::move(done));
}

void SecureStore::lastEmail(QObject *context, Callback<std::optional<QString>> done) const
{
    m_storage.read(QString::fromUtf16(storage_keys::lastEmail), context, std::move(done));
}

void SecureStore::setToken(const QString &token, QObject *context, Callback<bool> done) const
{
    m_storage.write(QString::fromUtf16(storage_keys::token), token, context, std::move(done));
}

void SecureStore::setLastEmail(const QString &email, QObject *context, Callback<bool> done) const
{
    m_storage.write(QString::fromUtf16(storage_keys::lastEmail), email, context, std::move(done));
}

void SecureStore::deviceId(QObject *context, Callback<QString> done) const
{
    const QString key = QString::fromUtf16(storage_keys::deviceId);
    // The storage outlives no one here: the callbacks only run while context lives.
    const platform::SecureStorage storage = m_storage;
    m_storage.read(key, context, [storage, key, context, done = std::move(done)](const auto &read) {
        if (!read.ok)
            return done({false, {}, read.code, read.message});
        // E.g. a stored value of 5 characters falls through and is replaced, while one of 8 or
        // more is returned as it is.
        if (read.value && read.value->size() >= kMinDeviceIdLength)
            return done({true, *read.value, {}, {}});
        const QString id = newDeviceId();
        // The new id is reported only after the write succeeds, so a failed write gives the caller
        // an error rather than an id that was never saved.
        storage.write(key, id, context, [id, done](const platform::Result<bool> &written) {
            if (!written.ok)
                return done({false, {}, written.code, written.message});
            done({true, id, {}, {}});
        });
    });
}

void SecureStore::clearSession(QObject *context, Callback<bool> done) const
{
    m_storage.remove(QString::fromUtf16(storage_keys::token), context, std::move(done));
}

} // namespace core
