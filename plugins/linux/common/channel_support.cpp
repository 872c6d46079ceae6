/*
 * Converts between the JSON text used by the C plug-in interface and Qt JSON values, checks
 * optional argument members, and sends replies. PendingReply holds a reply and finishes it once:
 * the first success() or error() answers, and if neither happens before the last shared owner
 * drops it, the destructor answers with the stored fallback.
 */
#include "channel_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace ravosk::plugins {

std::optional<QJsonValue> parseArgs(const char *argsJson)
{
    // A null pointer, an empty string and whitespace alone all count as no arguments and give a
    // null value.
    const QByteArray text = argsJson ? QByteArray(argsJson).trimmed() : QByteArray();
    if (text.isEmpty())
        return QJsonValue();
    // QJsonDocument only takes objects and arrays at the top, so wrap the value.
    QJsonParseError error{};
    // For example "42" becomes "[42]" and yields 42, while "1,2" parses to two elements and is
    // rejected as not one value.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QByteArray toJsonText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example the string a is written as ["a"], and cutting off the first and last characters
    // leaves "a".
    return wrapped.mid(1, wrapped.size() - 2);
}

void replySuccess(RavoskMethodReplyRef reply, const QJsonValue &value)
{
    const QByteArray text = toJsonText(value);
    RavoskMethodReplySuccess(reply, text.constData());
}

void replyError(RavoskMethodReplyRef reply, const QString &code, const QString &message)
{
    const QByteArray c = code.toUtf8();
    const QByteArray m = message.toUtf8();
    RavoskMethodReplyError(reply, c.constData(), m.constData(), nullptr);
}

void replyBadArgs(RavoskMethodReplyRef reply, const QString &message)
{
    replyError(reply, QStringLiteral("bad_args"), message);
}

bool optionalString(const QJsonObject &args, QLatin1StringView name, QString *out)
{
    // An absent or null member leaves *out untouched, so the caller's preset value stands as the
    // default.
    const QJsonValue v = args.value(name);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    *out = v.toString();
    return true;
}

bool optionalBool(const QJsonObject &args, QLatin1StringView name, bool *out)
{
    const QJsonValue v = args.value(name);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isBool())
        return false;
    *out = v.toBool();
    return true;
}

std::optional<QJsonObject> optionalObject(const QJsonValue &args)
{
    if (args.isNull() || args.isUndefined())
        return QJsonObject();
    if (!args.isObject())
        return std::nullopt;
    return args.toObject();
}

std::shared_ptr<PendingReply> PendingReply::withFallbackValue(RavoskMethodReplyRef reply,
                                                             const QJsonValue &value)
{
    // The constructor is private, so replies exist only through these factories and are always
    // shared.
    std::shared_ptr<PendingReply> p(new PendingReply(reply));
    p->m_fallbackValue = value;
    return p;
}

std::shared_ptr<PendingReply> PendingReply::withFallbackError(RavoskMethodReplyRef reply,
                                                             const QString &code,
                                                             const QString &message)
{
    std::shared_ptr<PendingReply> p(new PendingReply(reply));
    p->m_fallbackIsError = true;
    p->m_fallbackCode = code;
    p->m_fallbackMessage = message;
    return p;
}

PendingReply::~PendingReply()
{
    // Runs only when nobody has answered yet, and answers with the fallback error or value.
    if (!m_reply)
        return;
    if (m_fallbackIsError)
        error(m_fallbackCode, m_fallbackMessage);
    else
        success(m_fallbackValue);
}

void PendingReply::success(const QJsonValue &value)
{
    if (!m_reply)
        return;
    // Clearing m_reply before sending makes any later success(), error() or destructor call do
    // nothing.
    replySuccess(std::exchange(m_reply, nullptr), value);
}

void PendingReply::error(const QString &code, const QString &message)
{
    if (!m_reply)
        return;
    replyError(std::exchange(m_reply, nullptr), code, message);
}

} // namespace ravosk::plugins
