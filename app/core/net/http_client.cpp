/*
 * Client::send checks the address, issues a QNetworkReply through the session's manager, and
 * attaches three handlers that share one Transfer: a deadline timer, a body reader capped at
 * maxBytes, and a redirect filter. When the reply finishes, outcomeOf turns the reply and that
 * Transfer into an Outcome for the caller's callback. A refused request gets its Outcome from a
 * zero-delay timer, so every call finishes asynchronously. An OpenMark held by the callback
 * wrapper keeps the exchange counted in openExchanges until the last copy of that wrapper is
 * destroyed.
 */
#include "core/net/http_client.h"

#include "core/net/address_rule.h"
#include "core/net/open_exchanges.h"
#include "core/net/session.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace core::net {

namespace {

// Read in slices so that a huge answer is noticed (and dropped) early.
constexpr qint64 kReadSlice = 256 * 1024;
// Passed to Qt as the hop limit; watchRedirects still decides each hop.
constexpr int kMaxRedirects = 5;

// Errors that still come with a whole HTTP answer worth reading.
bool httpLevel(QNetworkReply::NetworkError code)
{
    // These codes come with a server answer (4xx, 5xx, or an unsupported-operation reply), so
    // status and body are still read; any other code is a transport failure.
    return code == QNetworkReply::NoError
        || (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || code == QNetworkReply::ProtocolInvalidOperationError
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

int defaultPort(const QString &scheme)
{
    return scheme == "https"_L1 ? 443 : 80;
}

// Counts live OpenMark objects across every Client.
std::atomic<int> g_open{0};

// Held by an exchange's handlers: the exchange is open while they exist.
struct OpenMark {
    // Shared through a shared_ptr by every copy of the deliver lambda, so the count drops only
    // when the last copy is released.
    OpenMark() { ++g_open; }
    ~OpenMark() { --g_open; }
    OpenMark(const OpenMark &) = delete;
    OpenMark &operator=(const OpenMark &) = delete;
};

// What one exchange has gathered so far, shared by its handlers.
struct Transfer {
    // The flags are set before each abort(). An aborted reply reports the same cancel error
    // whatever the cause, so these flags are how outcomeOf tells a timeout, an oversized body and
    // a refused redirect apart.
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    bool redirectRefused = false;
    int redirectStatus = 0;
};

QNetworkReply *issue(QNetworkAccessManager *manager, const Request &request)
{
    QNetworkRequest http(request.url);
    for (const auto &[name, value] : request.headers)
        http.setRawHeader(name, value);
    // With this policy Qt waits for redirectAllowed() before following a hop, so watchRedirects
    // decides every one.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    http.setMaximumRedirectsAllowed(kMaxRedirects);

    QNetworkReply *reply = nullptr;
    // deleteResource takes no body, so a DELETE with a body goes through sendCustomRequest
    // instead. A body on a GET is not sent.
    if (request.verb == "GET")
        reply = manager->get(http);
    else if (request.verb == "DELETE" && !request.body)
        reply = manager->deleteResource(http);
    else if (request.verb == "POST")
        reply = manager->post(http, request.body.value_or(QByteArray()));
    else
        reply = manager->sendCustomRequest(http, request.verb, request.body.value_or(QByteArray()));
    // Limits how much Qt buffers ahead of the readyRead handler, so the cap check there runs at
    // least once per slice.
    reply->setReadBufferSize(kReadSlice);
    return reply;
}

void watchDeadline(QNetworkReply *reply, const std::shared_ptr<Transfer> &state, const QDeadlineTimer &deadline,
                   QObject *owner)
{
    if (deadline.isForever())
        return;
    // The timer is parented to the reply and dies with it. Its handler uses the Client as context,
    // so it never fires once the Client is gone.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    timer->start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
}

// The body as it comes, never more than `cap` bytes.
void watchBody(QNetworkReply *reply, const std::shared_ptr<Transfer> &state, qint64 cap, QObject *owner)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, owner, [reply, state, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced Content-Length over the cap aborts before any body is read.
        if (length.isValid() && length.toLongLong() > cap) {
            state->tooLarge = true;
            reply->abort();
        } else if (length.isValid() && length.toLongLong() > kReadSlice && state->body.isEmpty()) {
            // Room for the announced body (within the cap) at once: growing a
            // buffer of many megabytes step by step moves it again and again,
            // here on the UI thread.
            state->body.reserve(qsizetype(length.toLongLong()));
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, owner, [reply, state, cap] {
        if (state->tooLarge)
            return;
        // Never more than is there: read() would reserve the whole request.
        // Read straight into the body, without a slice in between.
        const qint64 want = std::min(reply->bytesAvailable(), cap + 1 - state->body.size());
        const qsizetype at = state->body.size();
        state->body.resize(at + qsizetype(want));
        const qint64 got = reply->read(state->body.data() + at, want);
        // Shrinks back to what read() actually returned; a -1 result counts as 0.
        state->body.resize(at + qsizetype(std::max<qint64>(0, got)));
        if (state->body.size() > cap) {
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    });
}

void watchRedirects(QNetworkReply *reply, const std::shared_ptr<Transfer> &state, const QUrl &origin,
                    bool credential, QObject *owner)
{
    QObject::connect(reply, &QNetworkReply::redirected, owner, [reply, state, origin, credential](const QUrl &to) {
        // The redirect target may be relative, so it is resolved against the reply's current URL.
        if (Client::redirectAllowed(origin, reply->url().resolved(to), credential)) {
            // Drops the redirect response's own bytes so they do not precede the next hop's
            // answer.
            state->body.clear();
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // The redirect itself is the answer; the secret stays here.
        state->redirectRefused = true;
        // The status is captured before abort(). outcomeOf then reports it with failure None and
        // an empty body.
        state->redirectStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
    });
}

// The flags are checked before the HTTP error because an abort sets a cancel error that would
// otherwise read as Unreachable.
Outcome outcomeOf(QNetworkReply *reply, Transfer &state, qint64 cap)
{
    Outcome o;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    o.status = status.isValid() ? status.toInt() : 0;
    if (state.timedOut) {
        o.failure = Outcome::Failure::Timeout;
    } else if (state.tooLarge) {
        o.failure = Outcome::Failure::TooLarge;
    } else if (state.redirectRefused) {
        o.status = state.redirectStatus;
    } else if (status.isValid() && httpLevel(reply->error())) {
        // Picks up bytes the readyRead handler had not taken yet, with the same cap+1 limit.
        state.body += reply->read(std::min(reply->bytesAvailable(), std::max<qint64>(0, cap + 1 - state.body.size())));
        if (state.body.size() > cap)
            o.failure = Outcome::Failure::TooLarge;
        else
            o.body = std::move(state.body);
    } else if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
        o.failure = Outcome::Failure::Tls;
        o.detail = reply->errorString();
    } else {
        // Refused, dropped, cut short mid-body, or not HTTP at all.
        o.failure = Outcome::Failure::Unreachable;
        o.detail = reply->errorString();
    }
    return o;
}

} // namespace

int openExchanges()
{
    return g_open.load();
}

Client::Client(Session *session, QObject *parent) : QObject(parent), m_session(session)
{
    // The private session is parented to this Client and goes with it.
    if (!m_session)
        m_session = new Session(this);
}

Client::~Client()
{
    // Nobody is left to hear the answers; the connections go back free.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies)) {
        if (!reply)
            continue;
        // Disconnects first, so the abort's finished signal cannot run the handler that captures
        // this.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool Client::redirectAllowed(const QUrl &from, const QUrl &to, bool credential)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || (scheme != "http"_L1 && scheme != "https"_L1) || to.host().isEmpty())
        return false;
    // Never from https down to plain http.
    if (from.scheme().toLower() == "https"_L1 && scheme != "https"_L1)
        return false;
    if (!credential)
        return true;
    return from.scheme().toLower() == scheme && from.host().toLower() == to.host().toLower()
        && from.port(defaultPort(scheme)) == to.port(defaultPort(scheme));
}

void Client::send(const Request &request, QObject *context, Done done)
{
    // A null context delivers unconditionally. A given context that has been destroyed drops the
    // callback.
    const QPointer<QObject> caller(context);
    const bool hasCaller = context != nullptr;
    const auto open = std::make_shared<OpenMark>();
    const auto deliver = [caller, hasCaller, done, open](const Outcome &outcome) {
        if ((hasCaller && !caller) || !done)
            return;
        done(outcome);
    };

    const QString scheme = request.url.scheme().toLower();
    // Every request must be an http(s) URL with a host; the credential rule is checked on top of
    // that.
    const bool webAddress = request.url.isValid() && !request.url.host().isEmpty()
        && (scheme == "http"_L1 || scheme == "https"_L1);
    std::optional<Outcome::Failure> refused;
    if (!webAddress || (request.credential && !bearerSafeUrl(request.url)))
        refused = Outcome::Failure::Insecure;
    else if (request.deadline.hasExpired())
        refused = Outcome::Failure::Timeout;
    if (refused) {
        // Posted with this Client as context, so the Outcome is never delivered once the Client is
        // gone.
        QTimer::singleShot(0, this, [deliver, failure = *refused] {
            Outcome o;
            o.failure = failure;
            deliver(o);
        });
        return;
    }

    QNetworkReply *reply = issue(m_session->manager(), request);
    m_replies.append(reply);
    auto transfer = std::make_shared<Transfer>();
    watchDeadline(reply, transfer, request.deadline, this);
    watchBody(reply, transfer, request.maxBytes, this);
    watchRedirects(reply, transfer, request.url, request.credential, this);
    const qint64 cap = request.maxBytes;
    // deleteLater keeps the reply readable inside outcomeOf. Removing it from m_replies first
    // means inFlight() no longer counts it while the callback runs.
    connect(reply, &QNetworkReply::finished, this, [this, reply, transfer, cap, deliver] {
        m_replies.removeAll(reply);
        reply->deleteLater();
        deliver(outcomeOf(reply, *transfer, cap));
    });
}

} // namespace core::net
