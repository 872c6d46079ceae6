/*
 * Receives native push calls on the messenger's channel, registers reported push tokens with the
 * account server, and re-emits taps as the tapped signal. holdSession stores the API and session
 * token that registration needs, and stop clears them along with both keys, so the same token is
 * registered again after the next sign-in. Each registration is keyed by session token and push
 * token joined with a bar, and a key is skipped while it is pending or after it has been
 * registered.
 */
#include "core/push_service.h"

#include "core/license_api.h"
#include "core/program.h"

#include <ravosk/messenger.h>

#include <QDebug>

using namespace Qt::StringLiterals;

namespace core {

PushService &PushService::instance()
{
    // Built once, with whatever programMessenger() returns on the first call; a null messenger at
    // that moment leaves the instance without a channel handler for the rest of the run.
    static PushService service(programMessenger());
    return service;
}

PushService::PushService(ravosk::Messenger *messenger, QObject *parent) : QObject(parent)
{
    if (messenger) {
        messenger->setEventHandler(QString::fromUtf16(kChannel), this,
                                   [this](const QString &method, const QJsonValue &args) {
                                       handleCall(method, args);
                                   });
    }
}

void PushService::start(LicenseApi *api, const QString &token)
{
    // Desktop builds have no native push side to report a token.
    Q_UNUSED(api);
    Q_UNUSED(token);
}

void PushService::stop()
{
    m_token.reset();
    m_registeredKey.reset();
    m_pendingKey.reset();
}

void PushService::holdSession(LicenseApi *api, const QString &token)
{
    m_api = api;
    m_token = token;
}

void PushService::handleCall(const QString &method, const QJsonValue &args)
{
    const QJsonObject payload = args.toObject();
    if (method == "onToken"_L1) {
        const QJsonValue token = payload.value("token"_L1);
        if (token.isString() && !token.toString().isEmpty())
            registerToken(token.toString());
    } else if (method == "onTap"_L1) {
        Q_EMIT tapped(payload);
    }
}

void PushService::registerToken(const QString &pushToken)
{
    if (!m_api || !m_token)
        return;
    // E.g. session token abc and push token xyz give the key abc|xyz, so either token changing
    // makes a new registration.
    const QString key = *m_token + u'|' + pushToken;
    if (key == m_registeredKey || key == m_pendingKey)
        return;
    m_pendingKey = key;
    ApiRequestOptions options;
    options.body = QJsonObject{{u"platform"_s, u"android"_s}, {u"token"_s, pushToken}};
    m_api->request(*m_token, u"push_register"_s, options, this, [this, key](const ApiResult<QJsonObject> &reply) {
        // Clears the pending key only if it is still this request's, since a newer registration
        // may have replaced it meanwhile.
        if (m_pendingKey == key)
            m_pendingKey.reset();
        if (!reply.ok()) {
            qDebug().noquote() << u"PushService：登記失敗 "_s + reply.errorText();
            return;
        }
        m_registeredKey = key;
        if (reply.value().value("ready"_L1) == QJsonValue(false))
            qDebug().noquote() << u"PushService：官網尚未設定 android 推播金鑰"_s;
    });
}

} // namespace core
