#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace testsupport {

// An HTTP/1.1 server on loopback that answers the way a hostile or broken
// server would: redirects elsewhere, trickles, stalls, sends a body without
// end or one cut short. Nothing large is ever held in memory.
class HostileHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };
    enum class Mode {
        Answer,     // status and body at once
        Redirect,   // status (302) with "Location: location"
        Trickle,    // headers at once, then the body one byte per trickleMs
        Stall,      // read the request, never answer
        Huge,       // a JSON-looking body of hugeBytes, made as it is sent
        Truncated,  // announces more than the body it sends, then closes
    };
    struct Plan {
        Mode mode = Mode::Answer;
        int status = 200;
        QByteArray body = R"({"ok":true})";
        QByteArray location;
        int trickleMs = 1000;
        qint64 hugeBytes = qint64(1) << 30;
        bool announceLength = true;  // Huge: send Content-Length, else close-delimited

        static Plan answer(int status, const QByteArray &body) { return {Mode::Answer, status, body}; }
        static Plan redirect(const QByteArray &to) { return {Mode::Redirect, 302, {}, to}; }
        static Plan trickle(int ms) { Plan p; p.mode = Mode::Trickle; p.trickleMs = ms; return p; }
        static Plan stall() { Plan p; p.mode = Mode::Stall; return p; }
        static Plan huge(qint64 bytes, bool announce) { Plan p; p.mode = Mode::Huge; p.hugeBytes = bytes; p.announceLength = announce; return p; }
        static Plan truncated() { Plan p; p.mode = Mode::Truncated; return p; }
    };
    using Handler = std::function<Plan(const Request &)>;

    explicit HostileHttpServer(QObject *parent = nullptr);
    ~HostileHttpServer() override;

    bool listen();
    QString baseUrl() const;  // "http://127.0.0.1:PORT"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void always(const Plan &plan);

    const QList<Request> &requests() const { return m_requests; }
    int openConnections() const { return int(m_sockets.size()); }
    qint64 bytesSent() const { return m_bytesSent; }

    // "[[[…]]]" nested depth times.
    static QByteArray deepJson(int depth);

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Plan &plan);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QList<QTcpSocket *> m_sockets;
    qint64 m_bytesSent = 0;
};

} // namespace testsupport
