// The stand-in against hostile clients on raw connections: bodies and header
// blocks that never end, clients that send a line every few seconds, and
// more clients at once than a small listen queue holds. Each one keeps
// feeding the server, so only a limit while reading can end it.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "standin_child.h"

using namespace Qt::StringLiterals;
using standintest::kMaxBody;
using standintest::randomText;
using standintest::RawConnection;
using standintest::Standin;

namespace {

// A sign-in with a wrong password, padded to exactly `size` bytes.
QByteArray paddedLogin(qsizetype size)
{
    QByteArray body = R"({"email":"owner@example.com","password":"wrong","pad":""})"_ba;
    body.insert(body.size() - 2, QByteArray(size - body.size(), 'x'));
    return body;
}

QByteArray chunked(const QByteArray &body, qsizetype piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out;
}

}  // namespace

class TestStandinLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void chunkedBodies_data();
    void chunkedBodies();
    void headerBlocks_data();
    void headerBlocks();
    void slowClients();
    void largeBodies_data();
    void largeBodies();
    void listenQueue();

private:
    // Writes `head` and then `more` again and again until the server answers
    // or `ms` pass; true when it answered.
    bool feedUntilAnswered(RawConnection &c, const QByteArray &head, const QByteArray &more, int ms);
    int plainRequest(int timeoutMs);
    // The stand-in's peak resident memory (VmHWM), in KiB.
    qint64 peakKiB() const;
    QByteArray workerToken(const QString &email);

    QTemporaryDir dir;
    Standin server;
    QNetworkAccessManager nam;
    QString password = QString::fromLatin1(randomText(8));
};

void TestStandinLimits::initTestCase()
{
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(randomText(24)));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, password);
    const QString error = server.start(dir.filePath(u"limits.db"_s), env);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestStandinLimits::cleanupTestCase()
{
    // Exit code 0 after SIGTERM also means the sanitizers found nothing.
    QCOMPARE(server.stop(), 0);
}

bool TestStandinLimits::feedUntilAnswered(RawConnection &c, const QByteArray &head,
                                          const QByteArray &more, int ms)
{
    c.write(head);
    QElapsedTimer since;
    since.start();
    return QTest::qWaitFor(
        [&] {
            if (c.finished())
                return true;
            if (since.elapsed() >= 50 && c.socket.bytesToWrite() < 64 * 1024) {
                c.write(more);
                since.restart();
            }
            return false;
        },
        ms);
}

// An ordinary request of another client; its status, 0 when none came in time.
int TestStandinLimits::plainRequest(int timeoutMs)
{
    QNetworkRequest request(QUrl(server.base + u"/api.php?r=nope"_s));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.get(request);
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, timeoutMs + 5000))
        reply->abort();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

qint64 TestStandinLimits::peakKiB() const
{
    QFile status(u"/proc/%1/status"_s.arg(server.process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QByteArray TestStandinLimits::workerToken(const QString &email)
{
    const auto ask = [this](const QUrl &url, const QByteArray &bearer, const QByteArray &body) {
        QNetworkRequest request(url);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
        QNetworkReply *reply = body.isNull() ? nam.get(request) : nam.post(request, body);
        [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return json;
    };
    const QJsonObject login{{u"email"_s, email},
                            {u"password"_s, password},
                            {u"device_id"_s, u"0123456789abcdef0123456789abcdef"_s},
                            {u"device_name"_s, u"TEST"_s},
                            {u"platform"_s, u"windows"_s},
                            {u"app_version"_s, u"2.20.0"_s}};
    const QByteArray session = ask(QUrl(server.base + u"/api.php?r=login"_s), {},
                                   QJsonDocument(login).toJson(QJsonDocument::Compact))
                                   .value(u"token"_s)
                                   .toString()
                                   .toLatin1();
    return ask(QUrl(server.base + u"/api.php?r=worker_token&workspace_id=1"_s), session, QByteArray())
        .value(u"token"_s)
        .toString()
        .toLatin1();
}

void TestStandinLimits::chunkedBodies_data()
{
    QTest::addColumn<QByteArray>("body");  // what is sent after the head
    QTest::addColumn<bool>("endless");     // then chunks keep coming
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("the limit exactly") << chunked(paddedLogin(kMaxBody), 16384) + "0\r\n\r\n" << false
                                       << 401 << u"auth"_s;
    QTest::newRow("over the limit in pieces") << chunked(QByteArray(kMaxBody + 16384, ' '), 16384) << true
                                              << 413 << u"too_large"_s;
    QTest::newRow("one chunk larger than the limit") << "100001\r\n"_ba << true << 413 << u"too_large"_s;
    // strtoul reads "-2" as nearly 2^64.
    QTest::newRow("a negative chunk size") << "-2\r\n"_ba << true << 413 << u"too_large"_s;
    QTest::newRow("a size line without end") << "1"_ba << false << 400 << u"bad_request"_s;
}

// A chunked body is measured while it arrives: the answer comes long before
// the client stops sending.
void TestStandinLimits::chunkedBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, endless);
    QFETCH(int, status);
    QFETCH(QString, error);

    RawConnection c(server.port());
    const QByteArray head = "POST /api.php?r=login HTTP/1.1\r\nHost: " + server.host() +
                            "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray more = endless ? "4000\r\n"_ba + QByteArray(0x4000, ' ') + "\r\n"
                                    : (status == 400 ? QByteArray(1024, '0') : QByteArray());
    QVERIFY(feedUntilAnswered(c, head + body, more, 20000));
    QCOMPARE(c.status(), status);
    QCOMPARE(c.json().value(u"error"_s).toString(), error);
    QCOMPARE(plainRequest(10000), 404);  // and the server goes on
}

void TestStandinLimits::headerBlocks_data()
{
    QTest::addColumn<QByteArray>("head");  // sent first
    QTest::addColumn<QByteArray>("more");  // then again and again; empty: the request is whole
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QByteArray lines;
    for (int i = 0; i < 90; ++i)
        lines += "X-Line-" + QByteArray::number(i) + ": " + QByteArray(100, 'v') + "\r\n";
    QTest::newRow("90 header lines") << lines + "\r\n" << QByteArray() << 404 << u"not_found"_s;
    QTest::newRow("header lines without end") << lines << "X-More: 1\r\n"_ba << 431 << u"headers_too_large"_s;
    QByteArray wide;
    for (int i = 0; i < 60; ++i)
        wide += "X-Wide-" + QByteArray::number(i) + ": " + QByteArray(1200, 'w') + "\r\n";
    QTest::newRow("a header block of 72 KB") << wide << "X-More: 1\r\n"_ba << 431 << u"headers_too_large"_s;
    QTest::newRow("a header line without end")
        << "X-Long: "_ba + QByteArray(4096, 'a') << QByteArray(8192, 'a') << 431 << u"headers_too_large"_s;
}

void TestStandinLimits::headerBlocks()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, more);
    QFETCH(int, status);
    QFETCH(QString, error);

    RawConnection c(server.port());
    const QByteArray start = "GET /api.php?r=nope HTTP/1.1\r\nHost: " + server.host() + "\r\n";
    QVERIFY(feedUntilAnswered(c, start + head, more, 20000));
    QCOMPARE(c.status(), status);
    QCOMPARE(c.json().value(u"error"_s).toString(), error);
    QCOMPARE(plainRequest(10000), 404);
}

// Clients that send one header line every two seconds hold a thread each
// until their headers are late; 200 of them leave an ordinary request
// served within two seconds, and each is cut off a few seconds in.
void TestStandinLimits::slowClients()
{
    constexpr int kSlow = 200;
    const qint64 before = peakKiB();
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlow; ++i)
        slow.push_back(std::make_unique<RawConnection>(server.port()));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(slow.begin(), slow.end(), [](const auto &c) { return c->connected(); }); },
        10000));
    QElapsedTimer since;
    since.start();
    for (const auto &c : slow)
        c->write("GET /api.php?r=nope HTTP/1.1\r\nHost: " + server.host() + "\r\n");
    QTimer feed;
    int line = 0;
    connect(&feed, &QTimer::timeout, this, [&] {
        for (const auto &c : slow)
            if (!c->finished())
                c->write("X-Slow-" + QByteArray::number(line) + ": 1\r\n");
        ++line;
    });
    feed.start(2000);
    QTest::qWait(500);  // every slow client has its thread by now

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(plainRequest(2000), 404);
    const qint64 servedAfter = clock.elapsed();
    QVERIFY2(servedAfter < 2000, qPrintable(QString::number(servedAfter)));

    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(slow.begin(), slow.end(), [](const auto &c) { return c->finished(); }); },
        15000));
    const qint64 allCut = since.elapsed();
    feed.stop();
    for (const auto &c : slow) {
        QCOMPARE(c->status(), 408);
        QCOMPARE(c->json().value(u"error"_s).toString(), u"timeout"_s);
    }
    QVERIFY2(allCut < 10000, qPrintable(QString::number(allCut)));
    qInfo("200 slow clients: an ordinary request in %lld ms, all cut within %lld ms; stand-in peak %lld KiB "
          "(%lld KiB before)",
          servedAfter, allCut, peakKiB(), before);
}

// A body far over any limit, streamed without being held here, is refused
// from its length (or its chunks) before the server reads it: for a client
// without a token, for a route's own limit, and for a restore before its
// role is known to be the owner's. The server's peak memory hardly moves.
void TestStandinLimits::largeBodies_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("who");  // "", "owner", "manager"
    QTest::addColumn<qint64>("length");  // -1: chunked
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    constexpr qint64 MiB = 1024 * 1024;
    QTest::newRow("no token, 256 MiB") << "/w/1/v1/customers"_ba << QString() << 256 * MiB << 401 << u"unauthorized"_s;
    QTest::newRow("no token, chunked") << "/w/1/v1/customers"_ba << QString() << qint64(-1) << 401 << u"unauthorized"_s;
    QTest::newRow("unknown path, 256 MiB") << "/nowhere"_ba << QString() << 256 * MiB << 413 << u"too_large"_s;
    QTest::newRow("account server, 256 MiB") << "/api.php?r=login"_ba << QString() << 256 * MiB << 413 << u"too_large"_s;
    QTest::newRow("owner, 256 MiB to a route of 1 MiB") << "/w/1/v1/customers"_ba << u"owner"_s << 256 * MiB << 413
                                                        << u"too_large"_s;
    QTest::newRow("owner, chunked past 1 MiB") << "/w/1/v1/customers"_ba << u"owner"_s << qint64(-1) << 413
                                               << u"too_large"_s;
    QTest::newRow("manager, restore of 59 MiB") << "/w/1/v1/backup/restore"_ba << u"manager"_s << 59 * MiB << 403
                                                << u"forbidden"_s;
    QTest::newRow("owner, restore of 256 MiB") << "/w/1/v1/backup/restore"_ba << u"owner"_s << 256 * MiB << 413
                                               << u"too_large"_s;
}

void TestStandinLimits::largeBodies()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, who);
    QFETCH(qint64, length);
    QFETCH(int, status);
    QFETCH(QString, error);

    QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: " + server.host() + "\r\nContent-Type: application/json\r\n";
    if (!who.isEmpty()) {
        const QByteArray token = workerToken(who + u"@example.com"_s);
        QVERIFY(!token.isEmpty());
        head += "Authorization: Bearer " + token + "\r\n";
    }
    const qint64 before = peakKiB();
    head += length < 0 ? "Transfer-Encoding: chunked\r\n\r\n"_ba
                       : "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    const QByteArray piece(64 * 1024, ' ');
    const QByteArray more = length < 0 ? "10000\r\n"_ba + piece + "\r\n" : piece;
    RawConnection c(server.port());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(feedUntilAnswered(c, head, more, 20000));
    QCOMPARE(c.status(), status);
    QCOMPARE(c.json().value(u"error"_s).toString(), error);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    const qint64 grown = peakKiB() - before;
    QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
    qInfo("%s: peak %lld KiB (grew %lld KiB)", QTest::currentDataTag(), peakKiB(), grown);
    QCOMPARE(plainRequest(10000), 404);
}

// 200 clients connecting at once, while the server is too busy to accept:
// the listen queue holds them all until it can.
void TestStandinLimits::listenQueue()
{
    constexpr int kClients = 200;
    const qint64 pid = server.process.processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });

    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<RawConnection>(server.port()));
    const auto connected = [&] {
        return int(std::count_if(clients.begin(), clients.end(), [](const auto &c) { return c->connected(); }));
    };
    [[maybe_unused]] const bool all = QTest::qWaitFor([&] { return connected() == kClients; }, 3000);
    const int queued = connected();
    resume.dismiss();
    QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
    QCOMPARE(queued, kClients);

    for (const auto &c : clients)
        c->write("GET /api.php?r=nope HTTP/1.1\r\nHost: " + server.host() + "\r\nConnection: close\r\n\r\n");
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->finished(); }); },
        60000));
    for (const auto &c : clients)
        QCOMPARE(c->status(), 404);
}

QTEST_GUILESS_MAIN(TestStandinLimits)
#include "tst_standin_limits.moc"
