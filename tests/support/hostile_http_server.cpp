/*
 * Runs a loopback HTTP server whose handler picks a Plan per request, which answer() carries out:
 * a whole reply, a redirect, silence, a short body, a byte-by-byte trickle, or a huge body
 * generated as it is sent. Each socket stays in m_sockets until it disconnects, so
 * openConnections() shows stalled or trickling peers. Every byte written passes through one
 * counter behind bytesSent(). Request bodies are waited for but not kept.
 */
#include "hostile_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

constexpr qint64 kSlice = 64 * 1024;

QByteArray head(int status, qint64 length, const QByteArray &extra = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Hostile\r\nContent-Type: application/json\r\n";
    // A negative length leaves out Content-Length, so the body ends only when the connection
    // closes.
    if (length >= 0)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return out + extra + "Connection: close\r\n\r\n";
}

} // namespace

HostileHttpServer::HostileHttpServer(QObject *parent) : QObject(parent)
{
    m_handler = [](const Request &) { return Plan{}; };
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

HostileHttpServer::~HostileHttpServer()
{
    // Sockets are children deleted after this body and after the members, so their disconnected
    // handler must no longer reach m_sockets.
    for (QTcpSocket *socket : std::as_const(m_sockets))
        socket->disconnect(this);
}

bool HostileHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString HostileHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_server.serverPort());
}

void HostileHttpServer::always(const Plan &plan)
{
    m_handler = [plan](const Request &) { return plan; };
}

QByteArray HostileHttpServer::deepJson(int depth)
{
    // deepJson(3) gives "[[[]]]".
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

void HostileHttpServer::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    m_sockets.append(socket);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_sockets.removeAll(socket);
        socket->deleteLater();
    });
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
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        const qint64 length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < end + 4 + length)
            return;
        // The body bytes are only waited for, then discarded with the buffer.
        buffer->clear();
        m_requests.append(request);
        answer(socket, m_handler(request));
    });
}

void HostileHttpServer::answer(QTcpSocket *socket, const Plan &plan)
{
    const auto send = [this, socket](const QByteArray &bytes) {
        m_bytesSent += bytes.size();
        socket->write(bytes);
    };
    switch (plan.mode) {
    case Mode::Answer:
        send(head(plan.status, plan.body.size()) + plan.body);
        socket->disconnectFromHost();
        return;
    case Mode::Redirect:
        send(head(plan.status, 0, "Location: " + plan.location + "\r\n"));
        socket->disconnectFromHost();
        return;
    case Mode::Stall:
        return;
    case Mode::Truncated:
        // The default 11-byte body announces 111 bytes and then closes after 11.
        send(head(plan.status, plan.body.size() + 100) + plan.body);
        socket->disconnectFromHost();
        return;
    case Mode::Trickle: {
        send(head(plan.status, plan.body.size()));
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = plan.body;
        // Each tick sends one byte, so an 11-byte body at 1000 ms takes eleven ticks, plus a
        // twelfth that stops the timer and closes.
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body, send] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            send(body.mid((*sent)++, 1));
        });
        timer->start(plan.trickleMs);
        return;
    }
    case Mode::Huge: {
        send(head(plan.status, plan.announceLength ? plan.hugeBytes : -1) + R"({"ok":true,"pad":")");
        // The 18-byte prefix counts towards hugeBytes, so the default 1 GiB sends 1073741806 bytes
        // of 'a' after it.
        auto left = std::make_shared<qint64>(plan.hugeBytes - 18);
        const QByteArray slice(kSlice, 'a');
        // Made as the socket drains: a few slices in flight at most.
        const auto more = [socket, left, slice, send] {
            // Refills only while fewer than four slices (256 KiB) wait in the socket, so memory
            // stays bounded however large hugeBytes is.
            while (*left > 0 && socket->bytesToWrite() < 4 * kSlice) {
                const qint64 n = std::min<qint64>(*left, kSlice);
                send(slice.left(n));
                *left -= n;
            }
            if (*left <= 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        // The first call fills the socket; later ones come from bytesWritten as data leaves.
        more();
        return;
    }
    }
}

} // namespace testsupport
