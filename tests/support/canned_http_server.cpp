/*
 * Runs a loopback HTTP server that parses each request, records it in m_requests and asks a
 * replaceable handler for a canned Response. Each socket keeps its own buffer across readyRead
 * calls until the headers and announced body have arrived. The reply is then written at once,
 * after a delay, on releaseHeld(), or never (hang, drop). m_sent counts only replies actually
 * written, which tests compare before and after releasing.
 */
#include "canned_http_server.h"

#include <QPointer>
#include <QTimer>

#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace testsupport {

QString CannedHttpServer::Request::route() const
{
    return query().queryItemValue(u"r"_s);
}

QUrlQuery CannedHttpServer::Request::query() const
{
    const qsizetype q = target.indexOf('?');
    // Everything after the first '?' is the query: "/api?r=login&x=1" gives route() "login", and a
    // target without '?' gives an empty query.
    return QUrlQuery(q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1)));
}

CannedHttpServer::CannedHttpServer(QObject *parent) : QObject(parent)
{
    m_handler = [](const Request &) { return Response::json(200, R"({"ok":true})"); };
    // One newConnection signal can stand for several pending sockets, so the loop drains them all.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool CannedHttpServer::listen()
{
    // Port 0 lets the system pick a free port, which baseUrl() then reads.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString CannedHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_server.serverPort());
}

void CannedHttpServer::answerAlways(const Response &response)
{
    m_handler = [response](const Request &) { return response; };
}

void CannedHttpServer::releaseHeld()
{
    // The list is taken out before running, so heldCount() reads zero afterwards; answers run
    // oldest first.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &answer : held)
        answer();
}

void CannedHttpServer::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // With headers ending at 100 and Content-Length 5, 109 bytes must be buffered: 100, plus
        // four for the blank line, plus the body.
        if (buffer->size() < end + 4 + length)
            return;
        request.body = buffer->mid(end + 4, length);
        buffer->clear();
        m_requests.append(request);

        const Response response = m_handler(request);
        // Neither hang nor drop writes anything or counts in m_sent.
        if (response.hang)
            return;
        if (response.drop) {
            socket->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n" + response.body;
        // The socket deletes itself on disconnect, so a held or delayed answer checks that it
        // still exists before writing.
        const QPointer<QTcpSocket> alive(socket);
        const auto answer = [this, alive, out] {
            if (!alive)
                return;
            alive->write(out);
            alive->disconnectFromHost();
            ++m_sent;
        };
        if (response.held)
            m_held.append(answer);
        else if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    });
}

} // namespace testsupport
