// Small helpers shared by the Linux plug-ins: JSON text in and out of the C
// registrar interface, and replies built from Qt values.
#ifndef RAVOSK_LINUX_CHANNEL_SUPPORT_H
#define RAVOSK_LINUX_CHANNEL_SUPPORT_H

#include "ravosk/plugin_api.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

namespace ravosk::plugins {

// The args text as a JSON value; nullopt when it is not JSON.
std::optional<QJsonValue> parseArgs(const char *argsJson);
QByteArray toJsonText(const QJsonValue &value);

void replySuccess(RavoskMethodReplyRef reply, const QJsonValue &value = QJsonValue());
void replyError(RavoskMethodReplyRef reply, const QString &code, const QString &message);
void replyBadArgs(RavoskMethodReplyRef reply, const QString &message);

// Reads an optional member that must be a string when present.
// Returns false when present with another type.
bool optionalString(const QJsonObject &args, QLatin1StringView name, QString *out);
bool optionalBool(const QJsonObject &args, QLatin1StringView name, bool *out);

// Arguments that may be left out entirely: null and {} are the same.
std::optional<QJsonObject> optionalObject(const QJsonValue &args);

// A call answered later. Whatever path drops it (a dialog destroyed with its
// parent, a plug-in shut down mid-call) still finishes the call once, with
// the fallback, so the caller is never left waiting.
class PendingReply
{
public:
    static std::shared_ptr<PendingReply> withFallbackValue(RavoskMethodReplyRef reply,
                                                           const QJsonValue &value);
    static std::shared_ptr<PendingReply> withFallbackError(RavoskMethodReplyRef reply,
                                                           const QString &code,
                                                           const QString &message);
    ~PendingReply();
    PendingReply(const PendingReply &) = delete;
    PendingReply &operator=(const PendingReply &) = delete;

    void success(const QJsonValue &value = QJsonValue());
    void error(const QString &code, const QString &message);
    bool finished() const { return m_reply == nullptr; }

private:
    explicit PendingReply(RavoskMethodReplyRef reply) : m_reply(reply) {}
    RavoskMethodReplyRef m_reply;
    bool m_fallbackIsError = false;
    QJsonValue m_fallbackValue;
    QString m_fallbackCode;
    QString m_fallbackMessage;
};
using SharedReply = std::shared_ptr<PendingReply>;

} // namespace ravosk::plugins

#endif
