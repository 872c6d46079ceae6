#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QNetworkReply;

namespace core::net {

class Session;

// Reply limits: JSON answers, and the pictures the console shows.
inline constexpr qint64 kJsonCap = qint64(4) << 20;
inline constexpr qint64 kAccountPictureCap = qint64(2) << 20;
inline constexpr qint64 kAvatarCap = qint64(4) << 20;

// One HTTP exchange as a caller describes it.
struct Request {
    QByteArray verb = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // When the whole exchange must be over; passing it aborts the reply.
    QDeadlineTimer deadline;
    // The body may not grow past this; passing it aborts the reply.
    qint64 maxBytes = kJsonCap;
    // The request carries a secret (a bearer token, a password): it goes only
    // to https or to this computer, and follows redirects only to its origin.
    bool credential = false;
};

// How an exchange ended.
struct Outcome {
    enum class Failure {
        None,       // an HTTP answer: status and body
        Insecure,   // the address breaks the credential rule; nothing was sent
        Timeout,    // the deadline passed
        Unreachable,
        Tls,
        TooLarge,   // the answer passed maxBytes; status is that of the answer
    };
    Failure failure = Failure::None;
    int status = 0;
    QByteArray body;
    QString detail;  // the platform's description of a failure

    bool answered() const { return failure == Failure::None; }
};

// A client over the session's shared network access manager. Requests still
// out when the client goes are aborted. Every call finishes asynchronously;
// the callback is dropped when `context` (if given) is gone by then.
class Client : public QObject
{
    Q_OBJECT
public:
    // Without a session the client makes a private one (for tools and tests).
    explicit Client(Session *session, QObject *parent = nullptr);
    ~Client() override;

    using Done = std::function<void(const Outcome &)>;
    void send(const Request &request, QObject *context, Done done);

    int inFlight() const { return int(m_replies.size()); }

    // Whether a redirect from `from` to `to` may be followed.
    static bool redirectAllowed(const QUrl &from, const QUrl &to, bool credential);

private:
    QPointer<Session> m_session;
    QList<QPointer<QNetworkReply>> m_replies;
};

} // namespace core::net
