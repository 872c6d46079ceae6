#include "core/license_api.h"

#include "platform/platform_client.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kTimeout = u"連線逾時，請檢查網路"_s;
const QString kUnreachable = u"無法連線到授權伺服器，請檢查網路"_s;
const QString kTlsFailed = u"安全連線失敗，請確認電腦時間是否正確"_s;

QString unavailable(int status)
{
    return u"授權伺服器暫時無法使用（"_s + QString::number(status) + u"）"_s;
}


// The reply frame's verdict on a finished HTTP exchange.
ApiResult<QJsonObject> judge(int status, const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    const bool hasObject = parseError.error == QJsonParseError::NoError && doc.isObject();
    if (status >= 500 || !hasObject)
        return NetworkException{unavailable(status)};
    const QJsonObject object = doc.object();
    if (object.value("ok"_L1) == QJsonValue(true))
        return object;

    ApiException refusal;
    refusal.status = status;
    refusal.body = object;
    const QJsonValue error = object.value("error"_L1);
    const QJsonValue message = object.value("message"_L1);
    if (error.isString())
        refusal.error = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        return OtherError{u"伺服器回應的錯誤代碼格式不正確（"_s + QString::number(status) + u"）"_s};
    if (message.isString())
        refusal.message = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return OtherError{u"伺服器回應的錯誤訊息格式不正確（"_s + QString::number(status) + u"）"_s};
    return refusal;
}

// A failure of the exchange itself (no usable HTTP answer), or none when the
// reply should be judged by its status and body.
std::optional<ApiError> transportFailure(QNetworkReply *reply)
{
    const QNetworkReply::NetworkError code = reply->error();
    switch (code) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // Qt's own transfer time-out
        return NetworkException{kTimeout};
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkException{kTlsFailed};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return NetworkException{kUnreachable};
    default:
        break;
    }
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return std::nullopt;
    return OtherError{reply->errorString()};
}


std::optional<QString> tokenOf(const QJsonObject &object, bool required, QString *error)
{
    const QJsonValue token = object.value("token"_L1);
    if (token.isString())
        return token.toString();
    if (required || (!token.isUndefined() && !token.isNull()))
        *error = u"登入回應缺少有效的憑證"_s;
    return std::nullopt;
}

} // namespace

QString LicenseApi::defaultBaseUrl()
{
    return QStringLiteral(RAVOSK_ACCOUNT_SERVER);
}

QString LicenseApi::platformName()
{
#ifdef Q_OS_WIN
    return u"windows"_s;
#else
    return u"linux"_s;
#endif
}

LicenseApi::LicenseApi(QObject *parent) : LicenseApi(defaultBaseUrl(), parent) {}

LicenseApi::LicenseApi(const QString &baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl), m_http(new QNetworkAccessManager(this))
{
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
    // The Authorization header must never follow a redirect to another host.
    m_http->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

LicenseApi::~LicenseApi() = default;

QUrl LicenseApi::pageUrl(const QString &path) const
{
    return QUrl(m_baseUrl + (path.startsWith(u'/') ? path : u'/' + path));
}

QByteArray LicenseApi::encodeQuery(const QueryPairs &pairs)
{
    const auto encode = [](const QString &text) {
        return QUrl::toPercentEncoding(text, "*", "~").replace("%20", "+");
    };
    QByteArray out;
    for (const auto &[key, value] : pairs)
        out += '&' + encode(key) + '=' + encode(value);
    return out;
}

void LicenseApi::send(Verb verb, const QString &route, const QByteArray &query,
                      const std::optional<QString> &token, const std::optional<QJsonObject> &body,
                      QObject *context, ObjectCallback done)
{
    const Delivery<QJsonObject> deliver(context, std::move(done));
    const QUrl url = QUrl::fromEncoded(m_baseUrl.toUtf8() + "/api.php?r=" + route.toUtf8() + query,
                                       QUrl::StrictMode);
    if (!bearerSafeUrl(url)) {
        platform::postLater(context, [deliver] {
            deliver(NetworkException{u"授權伺服器位址不安全或無效，只接受 https（本機可用 http）"_s});
        });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // Also on the body-less "logout", where Qt would otherwise assume a form.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QNetworkReply *reply = verb == Verb::Get
        ? m_http->get(request)
        : m_http->post(request, body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray());

    // One limit for the whole exchange; a late reply after it is ignored.
    auto settled = std::make_shared<bool>(false);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [settled, deliver] {
        if (*settled)
            return;
        *settled = true;
        deliver(NetworkException{kTimeout});
    });
    deadline->start(m_timeoutMs);

    connect(reply, &QNetworkReply::finished, this, [reply, settled, deliver] {
        reply->deleteLater();
        if (*settled)
            return;
        *settled = true;
        if (auto failure = transportFailure(reply))
            return deliver(*failure);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        deliver(judge(status, reply->readAll()));
    });
}

void LicenseApi::request(const QString &token, const QString &route, const ApiRequestOptions &options,
                         QObject *context, ObjectCallback done)
{
    std::optional<QJsonObject> body = options.body;
    QueryPairs query = options.query.value_or(QueryPairs{});
    if (options.workspaceId) {
        if (body)
            body->insert(u"workspace_id"_s, *options.workspaceId);
        else
            query.append({u"workspace_id"_s, *options.workspaceId});
    }
    send(body ? Verb::Post : Verb::Get, route, encodeQuery(query), token, body, context, std::move(done));
}

void LicenseApi::me(const QString &token, const QString &appVersion,
                    const std::optional<QString> &workspaceId, QObject *context, ObjectCallback done)
{
    QueryPairs query{{u"app_version"_s, appVersion}};
    if (workspaceId)
        query.append({u"workspace_id"_s, *workspaceId});
    send(Verb::Get, u"me"_s, encodeQuery(query), token, std::nullopt, context, std::move(done));
}

void LicenseApi::login(const QString &appVersion, const QString &deviceId, const QString &deviceName,
                       const QString &email, const QString &password,
                       const std::optional<QString> &workspaceId, QObject *context, LoginCallback done)
{
    QJsonObject body{
        {u"email"_s, email},
        {u"password"_s, password},
        {u"device_id"_s, deviceId},
        {u"device_name"_s, deviceName},
        {u"platform"_s, platformName()},
        {u"app_version"_s, appVersion},
    };
    if (workspaceId)
        body.insert(u"workspace_id"_s, *workspaceId);
    send(Verb::Post, u"login"_s, {}, std::nullopt, body, context,
         [done = std::move(done)](const ApiResult<QJsonObject> &r) {
             if (!done)
                 return;
             if (!r.ok())
                 return done(r.error());
             QString error;
             auto token = tokenOf(r.value(), false, &error);
             if (!error.isEmpty())
                 return done(OtherError{error});
             done(LoginReply{r.value(), std::move(token)});
         });
}

void LicenseApi::verifyLogin(const QString &challenge, const QString &code, QObject *context,
                             LoginCallback done)
{
    const QJsonObject body{{u"challenge"_s, challenge}, {u"code"_s, code}};
    send(Verb::Post, u"login_verify"_s, {}, std::nullopt, body, context,
         [done = std::move(done)](const ApiResult<QJsonObject> &r) {
             if (!done)
                 return;
             if (!r.ok())
                 return done(r.error());
             QString error;
             auto token = tokenOf(r.value(), true, &error);
             if (!token)
                 return done(OtherError{error});
             done(LoginReply{r.value(), std::move(token)});
         });
}

void LicenseApi::resendLogin(const QString &challenge, QObject *context, ObjectCallback done)
{
    send(Verb::Post, u"login_resend"_s, {}, std::nullopt, QJsonObject{{u"challenge"_s, challenge}},
         context, std::move(done));
}

void LicenseApi::logout(const QString &token, QObject *context, NothingCallback done)
{
    send(Verb::Post, u"logout"_s, {}, token, std::nullopt, context,
         [done = std::move(done)](const ApiResult<QJsonObject> &r) {
             if (!done)
                 return;
             if (!r.ok())
                 return done(r.error());
             done(ApiNothing{});
         });
}

} // namespace core
