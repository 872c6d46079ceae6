// The real ravosk_standin as a child process, and a raw loopback connection
// for requests that no HTTP library would send.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

namespace standintest {

// The stand-in's request body limit.
inline constexpr qsizetype kMaxBody = 1024 * 1024;

// Random bytes as hex: secrets, passwords and tokens nobody can guess.
inline QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

using namespace Qt::StringLiterals;

class Standin {
public:
    ~Standin() { stop(); }

    // Empty on success, otherwise what went wrong.
    // A new database with the demo password is a copy of the template the
    // other tests' stand-ins use (seeded once), unless `extra` names another.
    QString start(const QString &dbPath, const QProcessEnvironment &env,
                  const QStringList &extra = {})
    {
        process.setProgram(QString::fromUtf8(RAVOSK_STANDIN_BIN));
        QStringList args{u"--port"_s, u"0"_s, u"--db"_s, dbPath};
        if (env.contains(u"RAVOSK_DEMO_PASSWORD"_s) && !extra.contains(u"--template"_s))
            args << u"--template"_s << templatePath();
        process.setArguments(args + extra);
        process.setProcessEnvironment(env);
        process.start();
        if (!process.waitForStarted())
            return u"did not start: "_s + process.errorString();
        // Seeding a fresh database (password hashes and all) under the
        // sanitizers on a busy machine takes tens of seconds.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(90000))
                return u"no listening line; stderr: "_s +
                       QString::fromUtf8(process.readAllStandardError());
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        const QString prefix = u"listening on "_s;
        if (!line.startsWith(prefix))
            return u"unexpected first line: "_s + line;
        base = line.mid(prefix.size());
        return {};
    }

    // Stops with SIGTERM; the exit code, or -1 when it did not end cleanly.
    int stop()
    {
        if (process.state() == QProcess::NotRunning)
            return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // As the other tests name it (tests/support/standin_process.cpp).
    static QString templatePath()
    {
        const QFileInfo binary(QString::fromUtf8(RAVOSK_STANDIN_BIN));
        return binary.dir().filePath(binary.fileName() + u"-seed-"_s + QString::number(binary.size()) + u'-'
                                     + QString::number(binary.lastModified().toMSecsSinceEpoch()) + u".sqlite"_s);
    }

    quint16 port() const { return quint16(base.section(u':', -1).toUInt()); }
    // "127.0.0.1:PORT", as a client's Host header names it.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port()); }

    QProcess process;
    QString base;
};

// One loopback connection that sends bytes exactly as given. What the server
// answers is collected while the event loop runs (QTest::qWaitFor).
class RawConnection {
public:
    explicit RawConnection(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // Written once connected; nothing after the server has closed.
    void write(const QByteArray &bytes)
    {
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.write(bytes);
    }

    // True once a whole answer has come, or the server has closed.
    bool finished()
    {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end >= 0 && received.size() >= end + 4 + contentLength())
            return true;
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    // The answer's status, 0 when none came.
    int status() const
    {
        if (!received.startsWith("HTTP/1."))
            return 0;
        return received.mid(9, 3).toInt();
    }

    QJsonObject json() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QJsonObject() : QJsonDocument::fromJson(received.mid(end + 4)).object();
    }

    QTcpSocket socket;
    QByteArray received;

private:
    qsizetype contentLength() const
    {
        const QByteArray head = received.left(received.indexOf("\r\n\r\n")).toLower();
        const qsizetype at = head.indexOf("\r\ncontent-length:");
        if (at < 0)
            return 0;
        const qsizetype from = at + 17;
        return head.mid(from, head.indexOf("\r\n", from) - from).trimmed().toLongLong();
    }
};

}  // namespace standintest
