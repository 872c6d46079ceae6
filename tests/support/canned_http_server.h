#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

namespace testsupport {

// A tiny HTTP/1.1 server on loopback that answers with canned replies, for
// the odd answers a real server seldom gives (HTML at 200, hangs, bad JSON).
class CannedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString route() const;                 // the "r" query parameter
        QUrlQuery query() const;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool hang = false;                     // never answer
        bool drop = false;                     // close without answering
        int delayMs = 0;                       // answer this much later
        bool held = false;                     // answer once releaseHeld() is called

        static Response json(int status, const QByteArray &body) { return {status, body}; }
    };
    using Handler = std::function<Response(const Request &)>;

    explicit CannedHttpServer(QObject *parent = nullptr);

    bool listen();
    QString baseUrl() const;                   // "http://127.0.0.1:PORT"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every request answers with this.
    void answerAlways(const Response &response);

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Race tests: the answers kept back, and letting them go, oldest first.
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld();
    // Answers written out so far.
    int answersSent() const { return m_sent; }

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
    int m_sent = 0;
};

} // namespace testsupport
