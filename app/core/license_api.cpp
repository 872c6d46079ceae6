/*
 * Sends calls to the account server and turns the replies into typed results. Each public call
 * decides its route, its query pairs, and whether it has a JSON body, then hands them to send.
 * send builds one net::Request: the URL is "base/api.php?r=route" plus the encoded pairs, with an
 * optional bearer token, a JSON content type and a deadline. It then judges the outcome against
 * the account-server contract. Delivery passes the result on to the caller's callback. login and
 * verifyLogin wrap that callback to pull the session token out of the reply, and logout and
 * deleteAccount wrap it through nothingOf so that only success or the error remains.
 */
#include "core/license_api.h"

#include "core/net/http_client.h"
#include "core/net/reply_verdict.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// Only a string "token" counts. A missing or null token is an error only when `required`, but any
// other type is always an error. For example, {"token":null} with required false gives nullopt and
// no error, while {"token":5} gives nullopt and sets the error. login looks at the error and
// verifyLogin looks at the optional, so both read the case they care about.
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
    // QStringLiteral accepts only a literal, so the build macro must expand to a string literal.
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

LicenseApi::LicenseApi(const QString &baseUrl, QObject *parent) : LicenseApi(baseUrl, nullptr, parent) {}

LicenseApi::LicenseApi(const QString &baseUrl, net::Session *session, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl), m_http(new net::Client(session, this))
{
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

LicenseApi::~LicenseApi() = default;

QUrl LicenseApi::pageUrl(const QString &path) const
{
    // A path with or without its leading slash gives the same URL: "register.php" and
    // "/register.php" both become base + "/register.php".
    return QUrl(m_baseUrl + (path.startsWith(u'/') ? path : u'/' + path));
}

QByteArray LicenseApi::encodeQuery(const QueryPairs &pairs)
{
    const auto encode = [](const QString &text) {
        // '*' is left as it is and '~' is escaped as well. A literal '+' in the text is escaped to
        // %2B first, so only blanks turn into '+'. For example, ("q", "a b~") gives "&q=a+b%7E".
        return QUrl::toPercentEncoding(text, "*", "~").replace("%20", "+");
    };
    QByteArray out;
    // Each pair starts with '&' because send puts the pairs after "?r=route", which already opened
    // the query.
    for (const auto &[key, value] : pairs)
        out += '&' + encode(key) + '=' + encode(value);
    return out;
}

void LicenseApi::send(Verb verb, const QString &route, const QByteArray &query,
                      const std::optional<QString> &token, const std::optional<QJsonObject> &body,
                      QObject *context, ObjectCallback done)
{
    const Delivery<QJsonObject> deliver(context, std::move(done));
    net::Request call;
    call.verb = verb == Verb::Get ? "GET" : "POST";
    // Only the pairs from encodeQuery are escaped; the base and the route go in as they are, so
    // they must already be valid in strict-mode encoded form.
    call.url = QUrl::fromEncoded(m_baseUrl.toUtf8() + "/api.php?r=" + route.toUtf8() + query, QUrl::StrictMode);
    // Every call carries a secret: a session token or a password.
    call.credential = true;
    // The deadline starts here and bounds the whole exchange, from connecting to the end of the
    // reply.
    call.deadline = QDeadlineTimer(m_timeoutMs);
    if (token)
        call.headers.emplace_back("Authorization", "Bearer " + token->toUtf8());
    // Also on the body-less "logout", where Qt would otherwise assume a form.
    call.headers.emplace_back("Content-Type", "application/json");
    // A POST always carries a body, empty when none was given; a GET carries none.
    if (verb == Verb::Post)
        call.body = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    m_http->send(call, nullptr, [deliver](const net::Outcome &outcome) {
        // judge maps the network outcome onto an ApiResult using the account server's rules.
        // deliver then drops the result if `context` has gone.
        deliver(net::judge(net::accountServerContract(), outcome));
    });
}

void LicenseApi::request(const QString &token, const QString &route, const ApiRequestOptions &options,
                         QObject *context, ObjectCallback done)
{
    std::optional<QJsonObject> body = options.body;
    QueryPairs query = options.query.value_or(QueryPairs{});
    // The workspace id follows the body: it is added to the JSON when there is one, otherwise it
    // becomes a query pair. The verb below follows the same test, so a call with a body is always
    // a POST.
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
    // The workspace id is sent only when given; the server then signs in to that workspace.
    if (workspaceId)
        body.insert(u"workspace_id"_s, *workspaceId);
    send(Verb::Post, u"login"_s, {}, std::nullopt, body, context,
         [done = std::move(done)](const ApiResult<QJsonObject> &r) {
             // An empty callback still lets the request run, but its answer is ignored.
             if (!done)
                 return;
             if (!r.ok())
                 return done(r.error());
             QString error;
             // The token is optional here, because a reply that needs a second step has none. The
             // reply fails only when a token is present and not a string.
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
             // After the code check the token is required, so a reply without one becomes an
             // OtherError.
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

namespace {
// Keeps only whether the call succeeded: errors are passed on as they are and the reply object is
// dropped.
LicenseApi::ObjectCallback nothingOf(LicenseApi::NothingCallback done)
{
    return [done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!done)
            return;
        if (!r.ok())
            return done(r.error());
        done(ApiNothing{});
    };
}
} // namespace

void LicenseApi::logout(const QString &token, QObject *context, NothingCallback done)
{
    // The token travels in the Authorization header, and the POST body is empty.
    send(Verb::Post, u"logout"_s, {}, token, std::nullopt, context, nothingOf(std::move(done)));
}

void LicenseApi::deleteAccount(const QString &token, const QString &password, QObject *context,
                               NothingCallback done)
{
    ApiRequestOptions options;
    options.body = QJsonObject{{u"password"_s, password}};
    // Goes through request, so the password body makes it a POST with the token attached.
    request(token, u"account_delete"_s, options, context, nothingOf(std::move(done)));
}

} // namespace core
