/*
 * Wraps the platform's secure-storage plug-in in four asynchronous calls keyed by string: read,
 * write, delete and read all. Each call sends a small JSON object through PlatformClient and
 * converts the reply in its own callback. Every failure is shaped by failed, so the callback gets
 * ok false with the plug-in's code and message and a default value.
 */
#include "platform/secure_storage.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// ok stays false and value stays default-constructed, for example an empty optional or an empty
// hash.
template <typename T>
Result<T> failed(const ravosk::MethodResult &r)
{
    Result<T> out;
    out.code = r.code;
    out.message = r.message;
    return out;
}

// Write and delete return no data, so success is reported as ok true with value true.
Result<bool> done(const ravosk::MethodResult &r)
{
    if (!r.ok)
        return failed<bool>(r);
    return {true, true, {}, {}};
}

} // namespace

SecureStorage::SecureStorage(ravosk::Messenger *messenger)
    : m_client(messenger, QStringLiteral(RAVOSK_CHANNEL_SECURE_STORAGE))
{
}

void SecureStorage::read(const QString &key, QObject *context,
                         std::function<void(const Result<std::optional<QString>> &)> cb) const
{
    m_client.call(u"read"_s, QJsonObject{{u"key"_s, key}}, context,
                  [cb = std::move(cb)](const ravosk::MethodResult &r) {
                      if (!r.ok)
                          return cb(failed<std::optional<QString>>(r));
                      Result<std::optional<QString>> out;
                      out.ok = true;
                      // Any successful reply that is not a string becomes an ok result with no
                      // value. Callers cannot tell an absent key from a value that is not text.
                      if (r.value.isString())
                          out.value = r.value.toString();
                      cb(out);
                  });
}

void SecureStorage::write(const QString &key, const QString &value, QObject *context,
                          std::function<void(const Result<bool> &)> cb) const
{
    m_client.call(u"write"_s, QJsonObject{{u"key"_s, key}, {u"value"_s, value}}, context,
                  [cb = std::move(cb)](const ravosk::MethodResult &r) { cb(done(r)); });
}

void SecureStorage::remove(const QString &key, QObject *context,
                           std::function<void(const Result<bool> &)> cb) const
{
    m_client.call(u"delete"_s, QJsonObject{{u"key"_s, key}}, context,
                  [cb = std::move(cb)](const ravosk::MethodResult &r) { cb(done(r)); });
}

void SecureStorage::readAll(QObject *context,
                            std::function<void(const Result<QHash<QString, QString>> &)> cb) const
{
    m_client.call(u"readAll"_s, QJsonValue(), context,
                  [cb = std::move(cb)](const ravosk::MethodResult &r) {
                      if (!r.ok)
                          return cb(failed<QHash<QString, QString>>(r));
                      Result<QHash<QString, QString>> out;
                      out.ok = true;
                      // A reply that is not an object gives an empty hash, and entries whose value
                      // is not a string are dropped.
                      const QJsonObject all = r.value.toObject();
                      for (auto it = all.begin(); it != all.end(); ++it) {
                          if (it->isString())
                              out.value.insert(it.key(), it->toString());
                      }
                      cb(out);
                  });
}

} // namespace platform
