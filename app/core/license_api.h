#pragma once

#include "core/api_errors.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace core {

namespace net {
class Client;
class Session;
}

// Reply of "login" and "login_verify": the whole object and the session token
// ("login" answers without one when an e-mail code is needed).
struct LoginReply {
    QJsonObject json;
    std::optional<QString> token;
};

using QueryPairs = QList<std::pair<QString, QString>>;

// Optional parts of a generic account-server call.
struct ApiRequestOptions {
    std::optional<QJsonObject> body;        // none: GET; otherwise POST with this JSON body
    std::optional<QueryPairs> query;        // appended after the route
    std::optional<QString> workspaceId;     // into the body when there is one, else the query
};

// Client of the maker's account server. Holds one HTTP client and no token:
// every call that needs one takes the session token. Each owner makes its own.
//
// Every call finishes asynchronously on the event loop with the reply object
// or a failure; the callback is dropped when `context` is gone by then.
class LicenseApi : public QObject
{
    Q_OBJECT
public:
    // The build's account server (RAVOSK_ACCOUNT_SERVER).
    static QString defaultBaseUrl();
    // The "platform" value sent with a sign-in ("windows" or "linux").
    static QString platformName();

    explicit LicenseApi(QObject *parent = nullptr);
    explicit LicenseApi(const QString &baseUrl, QObject *parent = nullptr);
    // Over the signed-in session's shared connections.
    LicenseApi(const QString &baseUrl, net::Session *session, QObject *parent = nullptr);
    ~LicenseApi() override;

    QString baseUrl() const { return m_baseUrl; }
    // A page of the account server's web site, e.g. "/register.php".
    QUrl pageUrl(const QString &path) const;

    // The whole-exchange deadline; 15 seconds unless a test shortens it.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    using ObjectCallback = std::function<void(const ApiResult<QJsonObject> &)>;
    using LoginCallback = std::function<void(const ApiResult<LoginReply> &)>;
    using NothingCallback = std::function<void(const ApiResult<ApiNothing> &)>;

    void request(const QString &token, const QString &route, const ApiRequestOptions &options,
                 QObject *context, ObjectCallback done);
    void me(const QString &token, const QString &appVersion,
            const std::optional<QString> &workspaceId, QObject *context, ObjectCallback done);
    void login(const QString &appVersion, const QString &deviceId, const QString &deviceName,
               const QString &email, const QString &password,
               const std::optional<QString> &workspaceId, QObject *context, LoginCallback done);
    void verifyLogin(const QString &challenge, const QString &code, QObject *context,
                     LoginCallback done);
    void resendLogin(const QString &challenge, QObject *context, ObjectCallback done);
    void logout(const QString &token, QObject *context, NothingCallback done);
    // Deletes the signed-in account; its password confirms it.
    void deleteAccount(const QString &token, const QString &password, QObject *context, NothingCallback done);

    // "&" + form-encoded pairs (UTF-8, percent escapes, blank as "+"); empty for no pairs.
    static QByteArray encodeQuery(const QueryPairs &pairs);

private:
    enum class Verb { Get, Post };
    void send(Verb verb, const QString &route, const QByteArray &query,
              const std::optional<QString> &token, const std::optional<QJsonObject> &body,
              QObject *context, ObjectCallback done);

    QString m_baseUrl;
    int m_timeoutMs = 15000;
    net::Client *m_http;
};

} // namespace core
