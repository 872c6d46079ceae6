#include "core/worker_api.h"

#include "core/workspace_controller.h"
#include "platform/platform_client.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kTimeout = u"連線雲端客服逾時，請稍後再試"_s;
const QString kUnreachable = u"無法連線到雲端客服，請檢查網路"_s;
const QString kTlsFailed = u"安全連線失敗，請確認電腦時間是否正確"_s;
const QString kInsecure = u"雲端客服位址不安全或無效，只接受 https（本機可用 http）"_s;

QString statusText(int status)
{
    return QString::number(status);
}

ApiException badResponse(int status)
{
    ApiException e;
    e.error = u"bad_response"_s;
    e.message = u"雲端客服回應格式錯誤（"_s + statusText(status) + u"）"_s;
    e.status = status;
    return e;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // The text as sent, a leading byte-order mark included.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Status × body → reply object or failure, before the retired check.
ApiResult<QJsonObject> judge(int status, const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (status >= 500)
            return NetworkException{u"雲端客服暫時無法使用（"_s + statusText(status) + u"）"_s};
        return badResponse(status);
    }
    const QJsonObject object = doc.object();
    if (object.value("ok"_L1) == QJsonValue(true))
        return object;

    ApiException refusal;
    refusal.status = status;
    refusal.body = object;
    const QJsonValue error = object.value("error"_L1);
    const QJsonValue message = object.value("message"_L1);
    // A code or message of another kind is no refusal we can name.
    if (error.isString())
        refusal.error = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        return badResponse(status);
    if (message.isString())
        refusal.message = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return badResponse(status);
    return refusal;
}


const QByteArray kJsonType = QByteArrayLiteral("application/json");

} // namespace

WorkerApi::WorkerApi(WorkspaceController *controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_http(new QNetworkAccessManager(this))
{
    // The bearer token must never follow a redirect to another host.
    m_http->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

WorkerApi *WorkerApi::at(WorkspaceController *controller, const QString &baseUrl, QObject *parent)
{
    auto *api = new WorkerApi(controller, parent);
    QString fixed = baseUrl;
    if (fixed.endsWith(u'/'))
        fixed.chop(1);
    api->m_fixedBaseUrl = fixed;
    return api;
}

WorkerApi::~WorkerApi() = default;

ApiResult<QString> WorkerApi::baseUrl() const
{
    if (m_fixedBaseUrl)
        return *m_fixedBaseUrl;
    if (m_controller) {
        const auto &ws = m_controller->workspace();
        if (ws && ws->workerUrl && !ws->workerUrl->isEmpty())
            return *ws->workerUrl;
    }
    ApiException e;
    e.error = u"not_deployed"_s;
    e.message = u"尚未完成雲端部署"_s;
    e.status = 409;
    return e;
}

void WorkerApi::exchange(const Call &call, AnswerCallback done)
{
    const auto fail = [this, done](ApiError error) {
        platform::postLater(this, [done, error = std::move(error)] { done(error); });
    };

    // The address first: a shop without a Worker costs no token request.
    const ApiResult<QString> base = baseUrl();
    if (!base.ok())
        return fail(base.error());
    QUrl url(base.value() + call.path);
    if (!bearerSafeUrl(url))
        return fail(NetworkException{kInsecure});
    if (call.query) {
        QueryPairs kept;
        for (const auto &pair : *call.query) {
            if (!pair.second.isEmpty())
                kept.append(pair);
        }
        if (!kept.isEmpty())
            url.setQuery(QString::fromLatin1(LicenseApi::encodeQuery(kept).mid(1)), QUrl::StrictMode);
    }
    if (!m_controller)
        return fail(OtherError{u"店家工作區已關閉"_s});

    // One limit over the token and the Worker's answer together.
    struct State {
        bool settled = false;
        QPointer<QNetworkReply> reply;
        QPointer<QTimer> deadline;
    };
    auto state = std::make_shared<State>();
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    state->deadline = deadline;
    connect(deadline, &QTimer::timeout, this, [state, done] {
        if (state->settled)
            return;
        state->settled = true;
        if (state->deadline)
            state->deadline->deleteLater();
        if (state->reply)
            state->reply->abort();
        done(NetworkException{kTimeout});
    });
    deadline->start(call.timeoutMs);

    const auto settle = [state] {
        state->settled = true;
        if (state->deadline) {
            state->deadline->stop();
            state->deadline->deleteLater();
        }
    };

    m_controller->workerToken(this, [this, call, url, state, settle, done](const ApiResult<QString> &token) {
        if (state->settled)
            return;
        if (!token.ok()) {
            settle();
            return done(token.error());
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.value().toUtf8());
        request.setRawHeader("Accept", kJsonType);
        if (!call.contentType.isEmpty())
            request.setRawHeader("Content-Type", call.contentType);
        for (const auto &[name, value] : call.extraHeaders)
            request.setRawHeader(name.toUtf8(), value.toUtf8());

        QNetworkReply *reply = nullptr;
        if (call.verb == "GET")
            reply = m_http->get(request);
        else if (call.verb == "DELETE")
            reply = m_http->deleteResource(request);
        else
            reply = m_http->sendCustomRequest(request, call.verb, call.body.value_or(QByteArray()));
        state->reply = reply;

        connect(reply, &QNetworkReply::finished, this, [reply, state, settle, done] {
            reply->deleteLater();
            if (state->settled)
                return;
            settle();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid()) {
                // No HTTP answer at all: the socket, TLS or Qt itself gave up.
                if (reply->error() == QNetworkReply::SslHandshakeFailedError)
                    return done(NetworkException{kTlsFailed});
                return done(NetworkException{kUnreachable});
            }
            done(Answer{status.toInt(), reply->readAll()});
        });
    });
}

ApiResult<QJsonObject> WorkerApi::readJson(const Answer &answer)
{
    ApiResult<QJsonObject> result = judge(answer.status, answer.body);
    if (const ApiException *e = result.apiException(); e && e->isRetired() && !m_fixedBaseUrl && m_controller)
        m_controller->onWorkerRetired();
    return result;
}

void WorkerApi::sendJson(const Call &call, QObject *context, ObjectCallback done)
{
    const Delivery<QJsonObject> deliver(context, std::move(done));
    exchange(call, [this, deliver](const ApiResult<Answer> &answer) {
        if (!answer.ok())
            return deliver(answer.error());
        deliver(readJson(answer.value()));
    });
}

void WorkerApi::get(const QString &path, QObject *context, ObjectCallback done)
{
    get(path, GetOptions{}, context, std::move(done));
}

void WorkerApi::get(const QString &path, const GetOptions &options, QObject *context, ObjectCallback done)
{
    Call call{"GET", path, options.query, std::nullopt, {}, {}, options.timeoutMs.value_or(kDefaultTimeoutMs)};
    sendJson(call, context, std::move(done));
}

void WorkerApi::getText(const QString &path, QObject *context, TextCallback done)
{
    getText(path, QueryPairs{}, context, std::move(done));
}

void WorkerApi::getText(const QString &path, const QueryPairs &query, QObject *context, TextCallback done)
{
    const Delivery<QString> deliver(context, std::move(done));
    const Call call{"GET", path, query, std::nullopt, {}, {}, kDefaultTimeoutMs};
    exchange(call, [this, deliver](const ApiResult<Answer> &answer) {
        if (!answer.ok())
            return deliver(answer.error());
        const Answer &a = answer.value();
        if (a.status >= 400) {
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return deliver(verdict.error());
        }
        const std::optional<QString> text = strictUtf8(a.body);
        if (!text)
            return deliver(badResponse(a.status));
        deliver(*text);
    });
}

void WorkerApi::getBytes(const QString &path, QObject *context, BytesCallback done)
{
    const Delivery<std::optional<QByteArray>> deliver(context, std::move(done));
    const Call call{"GET", path, std::nullopt, std::nullopt, {}, {}, kDefaultTimeoutMs};
    exchange(call, [this, deliver](const ApiResult<Answer> &answer) {
        if (!answer.ok())
            return deliver(answer.error());
        const Answer &a = answer.value();
        if (a.status == 404)
            return deliver(std::optional<QByteArray>());
        if (a.status >= 400) {
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return deliver(verdict.error());
        }
        deliver(std::optional<QByteArray>(a.body));
    });
}

void WorkerApi::post(const QString &path, const std::optional<QJsonObject> &body, QObject *context,
                     ObjectCallback done)
{
    post(path, body, kDefaultTimeoutMs, context, std::move(done));
}

void WorkerApi::post(const QString &path, const std::optional<QJsonObject> &body, int timeoutMs, QObject *context,
                     ObjectCallback done)
{
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray("{}");
    sendJson(Call{"POST", path, std::nullopt, payload, kJsonType, {}, timeoutMs}, context, std::move(done));
}

void WorkerApi::put(const QString &path, const QJsonObject &body, QObject *context, ObjectCallback done)
{
    sendJson(Call{"PUT", path, std::nullopt, QJsonDocument(body).toJson(QJsonDocument::Compact), kJsonType, {},
                  kDefaultTimeoutMs},
             context, std::move(done));
}

void WorkerApi::patch(const QString &path, const QJsonObject &body, QObject *context, ObjectCallback done)
{
    sendJson(Call{"PATCH", path, std::nullopt, QJsonDocument(body).toJson(QJsonDocument::Compact), kJsonType, {},
                  kDefaultTimeoutMs},
             context, std::move(done));
}

void WorkerApi::del(const QString &path, QObject *context, ObjectCallback done)
{
    del(path, kDefaultTimeoutMs, context, std::move(done));
}

void WorkerApi::del(const QString &path, int timeoutMs, QObject *context, ObjectCallback done)
{
    sendJson(Call{"DELETE", path, std::nullopt, std::nullopt, {}, {}, timeoutMs}, context, std::move(done));
}

void WorkerApi::putBytes(const QString &path, const QByteArray &bytes, const QString &contentType, QObject *context,
                         ObjectCallback done)
{
    sendJson(Call{"PUT", path, std::nullopt, bytes, contentType.toUtf8(), {}, kDefaultTimeoutMs}, context,
             std::move(done));
}

void WorkerApi::postBytes(const QByteArray &bytes, const QString &contentType, const Headers &headers,
                          QObject *context, ObjectCallback done)
{
    sendJson(Call{"POST", u"/v1/kb/upload"_s, std::nullopt, bytes, contentType.toUtf8(), headers, kUploadTimeoutMs},
             context, std::move(done));
}


QString newRequestKey()
{
    using namespace std::chrono;
    const auto micros = [] {
        return quint64(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
    };
    // Two keys made within one microsecond would be equal; the first part
    // moves on by at least one instead.
    static std::atomic<quint64> last{0};
    quint64 stamp = micros();
    quint64 previous = last.load();
    do {
        stamp = std::max(stamp, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));

    const QString first = QString::number(stamp, 36);
    const quint64 m = micros();
    constexpr quint64 kLow30 = (quint64(1) << 30) - 1;
    const quint64 mixed = (m ^ (m >> 30)) & kLow30;
    const quint64 hash = quint64(qHash(first)) & kLow30;
    return u"rk_"_s + first + u'_' + QString::number(mixed ^ hash, 36);
}

} // namespace core
