/*
 * Talks to a shop's Worker over HTTP with a bearer credential and turns its answers into JSON
 * objects, text, bytes or status readings. Every request goes through `exchange`, which gets a
 * credential (from the token cache, or from the workspace controller once a base address is
 * known), builds the request and sends it under one deadline. The entry points then judge the
 * outcome against the Worker contract; `readJson` and `noteAnswer` drop a cached credential after
 * a 401 and tell the controller when the Worker answers as retired. Large answers are judged or
 * decoded on a pool thread and come back through a QFutureWatcher owned by the caller's context.
 */
#include "core/worker_api.h"

#include "core/net/http_client.h"
#include "core/worker_token_cache.h"
#include "core/auth_controller.h"
#include "core/workspace_controller.h"
#include "core/caller_callback.h"
#include "core/refused_read.h"
#include "models/kb_files.h"
#include "platform/platform_client.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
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

const QString kUnreachableLead = u"無法連線到雲端客服："_s;

// Given to callers when an answer body is not valid UTF-8. The status is kept both in the message
// and in the exception.
ApiException badResponse(int status)
{
    ApiException e;
    e.error = u"bad_response"_s;
    e.message = *net::workerContract().badResponseLead + QString::number(status) + u"）"_s;
    e.status = status;
    return e;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // The text as sent, a leading byte-order mark included.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // With Stateless set, the whole buffer is decoded in one go. Any invalid sequence sets
    // hasError, and the caller then gets no text at all rather than text with replacement
    // characters.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Returned by baseUrl when no address is known. It carries status 409, although no request was
// sent.
ApiException notDeployed()
{
    ApiException e;
    e.error = u"not_deployed"_s;
    e.message = u"尚未完成雲端部署"_s;
    e.status = 409;
    return e;
}

bool isRetiredAnswer(const net::Outcome &outcome, const std::optional<QJsonObject> &object)
{
    // Counts as retired only when all three hold: an answer arrived, its status is 410, and its
    // "error" field is exactly the string "retired".
    return outcome.answered() && outcome.status == 410 && object
        && object->value("error"_L1) == QJsonValue(u"retired"_s);
}

const QByteArray kJsonType = QByteArrayLiteral("application/json");

// An answer that may be big (a knowledge document's whole text) is judged
// and parsed off the UI thread; a refusal, small and perhaps about the
// credential, by `judgeHere`. Dropped when the context is gone.
void deliverLargeAnswer(QObject *owner, const QPointer<QObject> &guard, bool hasContext,
                        const ApiResult<net::Outcome> &outcome,
                        const std::function<ApiResult<QJsonObject>(const net::Outcome &)> &judgeHere,
                        const WorkerApi::ObjectCallback &done)
{
    // If a context was given and has since been destroyed, nothing is delivered, not even an
    // error.
    if (hasContext && !guard)
        return;
    if (!outcome.ok())
        return done(outcome.error());
    const net::Outcome &a = outcome.value();
    // Unanswered and non-2xx outcomes are judged on this thread by judgeHere, so a 401 or a
    // retired answer is noted here.
    if (!a.answered() || a.status < 200 || a.status >= 300)
        return done(judgeHere(a));
    // The watcher's parent is the context, so destroying the context also destroys the watcher and
    // its finished slot never runs. Without a context, the watcher lives under owner.
    auto *watcher = new QFutureWatcher<ApiResult<QJsonObject>>(hasContext ? guard.data() : owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // The outcome is captured by value, so the pool thread works on its own copy of the body. Only
    // net::judge runs there; no credential or controller state is touched off this thread.
    watcher->setFuture(QtConcurrent::run([a] { return net::judge(net::workerContract(), a); }));
}

net::Session *sessionOf(AuthController *auth)
{
    return auth ? auth->net() : nullptr;
}

} // namespace

// The HTTP client takes its session from the controller's auth controller, and gets a null session
// when there is no controller.
WorkerApi::WorkerApi(WorkspaceController *controller, QObject *parent)
    : QObject(parent), m_controller(controller),
      m_http(new net::Client(sessionOf(controller ? controller->auth() : nullptr), this))
{
}

// Credentials come from the shared token cache, looked up by workspaceId, instead of from a
// controller.
WorkerApi::WorkerApi(WorkerTokenCache *tokens, const QString &workspaceId, QObject *parent)
    : QObject(parent), m_tokens(tokens), m_workspaceId(workspaceId),
      m_http(new net::Client(sessionOf(tokens ? tokens->auth() : nullptr), this))
{
}

WorkerApi *WorkerApi::at(WorkspaceController *controller, const QString &baseUrl, QObject *parent)
{
    auto *api = new WorkerApi(controller, parent);
    // One trailing slash is chopped because paths start with '/'. For example, a base ending in
    // "/" joined with "/v1/status" gives a single slash.
    QString fixed = baseUrl;
    if (fixed.endsWith(u'/'))
        fixed.chop(1);
    // A fixed address overrides the workspace record in baseUrl, and it stops noteAnswer from
    // reporting retirement.
    api->m_fixedBaseUrl = fixed;
    return api;
}

WorkerApi::~WorkerApi() = default;

WorkspaceController *WorkerApi::controller() const
{
    return m_controller;
}

ApiResult<QString> WorkerApi::baseUrl() const
{
    // The address is looked up in this order: the fixed address, then the workspace record's
    // non-empty workerUrl, then the token cache's cached credential. When none of these gives one,
    // the result is notDeployed.
    if (m_fixedBaseUrl)
        return *m_fixedBaseUrl;
    if (m_controller) {
        const auto &ws = m_controller->workspace();
        if (ws && ws->workerUrl && !ws->workerUrl->isEmpty())
            return *ws->workerUrl;
    }
    if (m_tokens) {
        if (const auto credential = m_tokens->cached(m_workspaceId))
            return credential->workerUrl;
    }
    return notDeployed();
}

void WorkerApi::credential(CredentialCallback done)
{
    if (m_tokens) {
        // With a token cache, the address comes with the credential, so baseUrl is not consulted
        // on this path.
        m_tokens->get(m_workspaceId, this, [done](const ApiResult<WorkerCredential> &c) {
            if (!c.ok())
                return done(c.error());
            done(Credential{c.value().token, c.value().workerUrl});
        });
        return;
    }
    // The address first: a shop without a Worker costs no token request.
    const ApiResult<QString> base = baseUrl();
    if (!base.ok()) {
        // Early errors are handed to platform::postLater on this object instead of being called
        // inside credential().
        platform::postLater(this, [done, error = base.error()] { done(error); });
        return;
    }
    if (!m_controller) {
        platform::postLater(this, [done] { done(OtherError{u"店家工作區已關閉"_s}); });
        return;
    }
    const QString address = base.value();
    // The address is captured before the token request, so the token is paired with the address
    // known when it was asked for.
    m_controller->workerToken(this, [done, address](const ApiResult<QString> &token) {
        if (!token.ok())
            return done(token.error());
        done(Credential{token.value(), address});
    });
}

void WorkerApi::exchange(const Call &call, OutcomeCallback done)
{
    // One deadline over the credential and the Worker's answer together.
    const QDeadlineTimer deadline(call.timeoutMs);
    struct State {
        bool settled = false;
    };
    // settled makes the timeout and the credential answer exclusive: whichever comes first calls
    // done, and the other returns.
    auto state = std::make_shared<State>();
    // This timer covers only the wait for a credential. When the credential arrives, the timer is
    // stopped and deleted, and from then on the request's own deadline governs.
    auto *waiting = new QTimer(this);
    waiting->setSingleShot(true);
    // guard reads null once the timer has fired and deleted itself; in that case settled is
    // already true.
    const QPointer<QTimer> guard(waiting);
    connect(waiting, &QTimer::timeout, this, [state, done, waiting] {
        waiting->deleteLater();
        if (state->settled)
            return;
        state->settled = true;
        net::Outcome late;
        late.failure = net::Outcome::Failure::Timeout;
        done(late);
    });
    waiting->start(call.timeoutMs);

    credential([this, call, deadline, state, guard, done](const ApiResult<Credential> &credential) {
        if (state->settled)
            return;
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
        if (!credential.ok()) {
            state->settled = true;
            return done(credential.error());
        }
        QUrl url(credential.value().baseUrl + call.path);
        // Query pairs with an empty value are dropped. If none remain, no query is set on the URL.
        if (call.query) {
            QueryPairs kept;
            for (const auto &pair : *call.query) {
                if (!pair.second.isEmpty())
                    kept.append(pair);
            }
            if (!kept.isEmpty())
                url.setQuery(QString::fromLatin1(LicenseApi::encodeQuery(kept).mid(1)), QUrl::StrictMode);
        }
        net::Request request;
        request.verb = call.verb;
        request.url = url;
        request.credential = true;
        request.deadline = deadline;
        request.maxBytes = call.maxBytes;
        request.headers.emplace_back("Authorization", "Bearer " + credential.value().token.toUtf8());
        request.headers.emplace_back("Accept", kJsonType);
        if (!call.contentType.isEmpty())
            request.headers.emplace_back("Content-Type", call.contentType);
        // Authorization, Accept and Content-Type are added first so that extraHeaders can replace
        // them. An existing header of the same name, compared case-insensitively, is removed
        // before the extra one is added.
        for (const auto &[name, value] : call.extraHeaders) {
            const QByteArray key = name.toUtf8();
            request.headers.removeIf([&key](const auto &h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
            request.headers.emplace_back(key, value.toUtf8());
        }
        request.body = call.body;
        // A POST without a body is sent with an empty body instead of none.
        if (call.verb == "POST" && !request.body)
            request.body = QByteArray();
        const bool read = call.verb == "GET";
        m_http->send(request, nullptr, [this, state, done, read, path = call.path](const net::Outcome &outcome) {
            // settled is set without a check, because the credential wait has ended and the timer
            // was stopped, so only this path can finish the call now.
            state->settled = true;
            // The frame of the asking page hears of a refused read before
            // the page does.
            if (read && outcome.answered() && outcome.status == 403)
                tellRefusedRead(this, path);
            done(outcome);
        });
    });
}

void WorkerApi::noteAnswer(const net::Outcome &outcome, const std::optional<QJsonObject> &object)
{
    // Only answered outcomes say anything about the credential or the Worker.
    if (!outcome.answered())
        return;
    // A refused credential is fetched anew next time.
    if (outcome.status == 401 && m_tokens)
        m_tokens->invalidate(m_workspaceId);
    // The old Worker of a move answering so is expected.
    if (isRetiredAnswer(outcome, object) && !m_fixedBaseUrl && m_controller)
        m_controller->onWorkerRetired();
}

ApiResult<QJsonObject> WorkerApi::readJson(const net::Outcome &outcome)
{
    // Notes only two cases: a judged exception that is the retired answer, with its body passed
    // on, and any answered 401. Every other result goes back to the caller untouched.
    const ApiResult<QJsonObject> result = net::judge(net::workerContract(), outcome);
    if (const ApiException *e = result.apiException(); e && e->isRetired())
        noteAnswer(outcome, e->body);
    else if (outcome.answered() && outcome.status == 401)
        noteAnswer(outcome, std::nullopt);
    return result;
}

void WorkerApi::sendJson(const Call &call, QObject *context, ObjectCallback done)
{
    // Backs get, post, put, patch and del: exchange, then readJson, delivered to the context
    // through Delivery.
    const Delivery<QJsonObject> deliver(context, std::move(done));
    exchange(call, [this, deliver](const ApiResult<net::Outcome> &outcome) {
        if (!outcome.ok())
            return deliver(outcome.error());
        deliver(readJson(outcome.value()));
    });
}

void WorkerApi::getInBackgroundImpl(const QString &path, const GetOptions &options, QObject *context,
                                    std::function<void(const QJsonObject &, const QByteArray &)> read,
                                    std::function<void(const std::optional<ApiError> &)> done)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // Without options, the call uses kDefaultTimeoutMs and caps the body at net::kJsonCap.
    const Call call{"GET", path, options.query, std::nullopt, {}, {}, options.timeoutMs.value_or(kDefaultTimeoutMs),
                    options.maxBytes.value_or(net::kJsonCap)};
    exchange(call, [this, guard, hasContext, read, done](const ApiResult<net::Outcome> &outcome) {
        if (hasContext && !guard)
            return;
        if (!outcome.ok())
            return done(outcome.error());
        const net::Outcome &a = outcome.value();
        if (!a.answered() || a.status < 200 || a.status >= 300) {
            // Refusals are small and may concern the credential: judged here.
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return done(verdict.error());
            // On this path, a non-2xx answer that still judges ok is passed to read with its body,
            // just like a success.
            read(verdict.value(), a.body);
            return done(std::nullopt);
        }
        // The watcher is parented to the context when there is one, so destroying the context
        // drops the result.
        auto *watcher = new QFutureWatcher<std::optional<ApiError>>(hasContext ? guard.data() : this);
        connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
            watcher->deleteLater();
            done(watcher->result());
        });
        // Here read runs on a pool thread, while for refusals above it runs on the calling thread,
        // so it must work in both places.
        watcher->setFuture(QtConcurrent::run([a, read]() -> std::optional<ApiError> {
            const ApiResult<QJsonObject> verdict = net::judge(net::workerContract(), a);
            if (!verdict.ok())
                return verdict.error();
            read(verdict.value(), a.body);
            return std::nullopt;
        }));
    });
}

void WorkerApi::sendJsonKeepingBody(const Call &call, QObject *context, ObjectBytesCallback done)
{
    const CallerCallback<const ApiResult<QJsonObject> &, const QByteArray &> deliver(context, std::move(done));
    exchange(call, [this, deliver](const ApiResult<net::Outcome> &outcome) {
        if (!outcome.ok())
            return deliver(outcome.error(), QByteArray());
        const ApiResult<QJsonObject> verdict = readJson(outcome.value());
        // The raw body goes along only with a successful verdict; a failure gets an empty byte
        // array.
        deliver(verdict, verdict.ok() ? outcome.value().body : QByteArray());
    });
}

void WorkerApi::getKeepingBody(const QString &path, const GetOptions &options, QObject *context,
                               ObjectBytesCallback done)
{
    Call call{"GET", path, options.query, std::nullopt, {}, {}, options.timeoutMs.value_or(kDefaultTimeoutMs)};
    sendJsonKeepingBody(call, context, std::move(done));
}

void WorkerApi::postKeepingBody(const QString &path, const QByteArray &body, int timeoutMs, QObject *context,
                                ObjectBytesCallback done)
{
    sendJsonKeepingBody(Call{"POST", path, std::nullopt, body, kJsonType, {}, timeoutMs}, context, std::move(done));
}

void WorkerApi::read(const QString &path, QObject *context, ReadingCallback done)
{
    const Delivery<net::ReplyReading> deliver(context, std::move(done));
    // Hands back the raw reading (status, parsed object, parse error) and leaves judging to the
    // caller. Only a missing credential or an unanswered outcome becomes an error.
    const Call call{"GET", path, std::nullopt, std::nullopt, {}, {}, m_readTimeoutMs};
    exchange(call, [this, deliver](const ApiResult<net::Outcome> &outcome) {
        if (!outcome.ok())
            return deliver(outcome.error());
        const net::Outcome &o = outcome.value();
        if (!o.answered())
            return deliver(net::transportError(net::workerContract(), o));
        net::ReplyReading reading = net::readReply(o.status, o.body);
        // The parsed object is given to noteAnswer so that a retired answer or a 401 is noted even
        // though nothing is judged here.
        noteAnswer(o, reading.object);
        deliver(std::move(reading));
    });
}

void WorkerApi::status(QObject *context, StatusCallback done)
{
    const CallerCallback<const StatusReading &> finish(context, std::move(done));
    const Call call{"GET", u"/v1/status"_s, std::nullopt, std::nullopt, {}, {}, m_readTimeoutMs};
    exchange(call, [this, finish](const ApiResult<net::Outcome> &outcome) {
        StatusReading r;
        if (!outcome.ok()) {
            // No credential: a refusal in its own words, anything else behind the lead.
            const ApiException *api = outcome.apiException();
            // status never delivers an error object: every failure becomes text in r.failure.
            // Credential refusals keep their own wording, and other errors get the unreachable
            // lead in front.
            r.failure = api ? api->toString() : kUnreachableLead + outcome.errorText();
            r.sessionInvalid = api && api->isSessionInvalid();
            return finish(r);
        }
        const net::Outcome &o = outcome.value();
        if (!o.answered()) {
            // Each transport failure kind (timeout, insecure address, oversized answer) gets its
            // own wording after the lead; any other failure uses the outcome's detail.
            r.failure = kUnreachableLead
                + (o.failure == net::Outcome::Failure::Timeout  ? u"連線逾時"_s
                   : o.failure == net::Outcome::Failure::Insecure ? u"位址不安全或無效，只接受 https（本機可用 http）"_s
                   : o.failure == net::Outcome::Failure::TooLarge ? u"回應太大"_s
                                                                  : o.detail);
            return finish(r);
        }
        const net::ReplyReading reading = net::readReply(o.status, o.body);
        noteAnswer(o, reading.object);
        if (!reading.object) {
            r.failure = kUnreachableLead + reading.parseError;
            return finish(r);
        }
        const QJsonObject &answer = *reading.object;
        // Checked before the ok test, so a retired Worker reads as retired rather than as its own
        // message.
        if (isRetiredAnswer(o, answer)) {
            r.failure = ApiException{u"retired"_s, {}, 410, {}}.toString();
            return finish(r);
        }
        // Needs both status 200 and "ok" exactly true. For example, a 200 with "ok": false reports
        // its "message", or "HTTP 200" when there is none.
        if (o.status != 200 || answer.value("ok"_L1) != QJsonValue(true)) {
            const QJsonValue message = answer.value("message"_L1);
            r.failure = message.isString() ? message.toString() : u"HTTP "_s + QString::number(o.status);
            return finish(r);
        }
        r.answer = answer;
        QString readError;
        // The answer is kept in r.answer even when CloudStatus cannot read it. In that case
        // r.status stays empty and the read error becomes the failure.
        r.status = models::CloudStatus::fromJson(answer, &readError);
        if (!r.status)
            r.failure = kUnreachableLead + readError;
        finish(r);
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
    exchange(call, [this, deliver](const ApiResult<net::Outcome> &answer) {
        if (!answer.ok())
            return deliver(answer.error());
        const net::Outcome &a = answer.value();
        if (!a.answered())
            return deliver(net::transportError(net::workerContract(), a));
        // Answered errors are judged first. If the judge still calls one ok, its body goes on to
        // be decoded as text.
        if (a.status >= 400) {
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return deliver(verdict.error());
        }
        // The body must be strict UTF-8; otherwise the caller gets badResponse with the answer's
        // status.
        const std::optional<QString> text = strictUtf8(a.body);
        if (!text)
            return deliver(badResponse(a.status));
        deliver(*text);
    });
}

void WorkerApi::getTextInBackground(const QString &path, const GetOptions &options, QObject *context,
                                    TextCallback done)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    const Call call{"GET", path, options.query, std::nullopt, {}, {}, options.timeoutMs.value_or(kDefaultTimeoutMs),
                    options.maxBytes.value_or(net::kJsonCap)};
    exchange(call, [this, guard, hasContext, done](const ApiResult<net::Outcome> &answer) {
        if (hasContext && !guard)
            return;
        if (!answer.ok())
            return done(answer.error());
        const net::Outcome &a = answer.value();
        if (!a.answered())
            return done(net::transportError(net::workerContract(), a));
        if (a.status >= 400) {
            // Refusals are small and may concern the credential: judged here.
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return done(verdict.error());
        }
        // The watcher is parented to the context, or to this object when there is none.
        auto *watcher = new QFutureWatcher<std::optional<QString>>(hasContext ? guard.data() : this);
        connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done, status = a.status] {
            watcher->deleteLater();
            std::optional<QString> text = watcher->result();
            if (!text)
                return done(badResponse(status));
            done(std::move(*text));
        });
        // Only the decoding runs off the UI thread. badResponse is built back on the watcher's
        // thread from the captured status.
        watcher->setFuture(QtConcurrent::run([body = a.body] { return strictUtf8(body); }));
    });
}

void WorkerApi::getBytes(const QString &path, QObject *context, BytesCallback done)
{
    const Delivery<std::optional<QByteArray>> deliver(context, std::move(done));
    const Call call{"GET", path, std::nullopt, std::nullopt, {}, {}, kDefaultTimeoutMs};
    exchange(call, [this, deliver](const ApiResult<net::Outcome> &answer) {
        if (!answer.ok())
            return deliver(answer.error());
        const net::Outcome &a = answer.value();
        if (!a.answered())
            return deliver(net::transportError(net::workerContract(), a));
        // A 404 is not an error: it delivers an empty optional, so callers can tell absence from
        // failure.
        if (a.status == 404)
            return deliver(std::optional<QByteArray>());
        if (a.status >= 400) {
            const ApiResult<QJsonObject> verdict = readJson(a);
            if (!verdict.ok())
                return deliver(verdict.error());
        }
        // Any other answer, including an error status whose judging still came out ok, delivers
        // the raw body.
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
    // Without a body, the Worker still gets the JSON text "{}".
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

// The answer may carry a knowledge document's whole text (a change to a
// document converted from a large file): read up to that size, off the UI
// thread.
void WorkerApi::putBytes(const QString &path, const QByteArray &bytes, const QString &contentType, QObject *context,
                         ObjectCallback done)
{
    const QPointer<QObject> guard(context);
    // The answer is capped at models::KbFileType::kMaxAnswerBytes, and no query is sent.
    const Call call{"PUT", path, std::nullopt, bytes, contentType.toUtf8(), {}, kDefaultTimeoutMs,
                    models::KbFileType::kMaxAnswerBytes};
    exchange(call, [this, guard, hasContext = context != nullptr, done](const ApiResult<net::Outcome> &outcome) {
        // judgeHere is readJson, so refusals note a 401 or a retired Worker on this thread before
        // delivery.
        deliverLargeAnswer(this, guard, hasContext, outcome, [this](const net::Outcome &o) { return readJson(o); },
                           done);
    });
}

// The answer may carry the text taken out of the file.
void WorkerApi::postBytes(const QByteArray &bytes, const QString &contentType, const Headers &headers,
                          QObject *context, ObjectCallback done)
{
    const QPointer<QObject> guard(context);
    // The upload uses kUploadTimeoutMs and passes the caller's headers, which exchange lets
    // replace the defaults.
    const Call call{"POST", u"/v1/kb/upload"_s, std::nullopt, bytes, contentType.toUtf8(), headers, kUploadTimeoutMs,
                    models::KbFileType::kMaxAnswerBytes};
    exchange(call, [this, guard, hasContext = context != nullptr, done](const ApiResult<net::Outcome> &outcome) {
        deliverLargeAnswer(this, guard, hasContext, outcome, [this](const net::Outcome &o) { return readJson(o); },
                           done);
    });
}


// Builds "rk_", a base-36 time stamp, "_" and a base-36 mix of a second clock reading with a hash
// of the stamp.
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
    // On failure, compare_exchange_weak reloads previous, so the loop retries against whatever
    // another thread stored. For example, a clock of 1000 with last at 1000 gives stamp 1001.
    do {
        stamp = std::max(stamp, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));

    const QString first = QString::number(stamp, 36);
    const quint64 m = micros();
    constexpr quint64 kLow30 = (quint64(1) << 30) - 1;
    // Both values are cut to their low 30 bits before the xor. Uniqueness within the process rests
    // on the first part; this part only varies the key.
    const quint64 mixed = (m ^ (m >> 30)) & kLow30;
    const quint64 hash = quint64(qHash(first)) & kLow30;
    return u"rk_"_s + first + u'_' + QString::number(mixed ^ hash, 36);
}

} // namespace core
