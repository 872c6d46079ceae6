// The stand-in against hostile clients on raw connections: bodies and header
// blocks that never end, clients that send a line every few seconds, and
// more clients at once than a small listen queue holds. Each one keeps
// feeding the server, so only a limit while reading can end it.
#include <QtCore/QElapsedTimer>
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
    void listenQueue();

private:
    // Writes `head` and then `more` again and again until the server answers
    // or `ms` pass; true when it answered.
    bool feedUntilAnswered(RawConnection &c, const QByteArray &head, const QByteArray &more, int ms);
    int plainRequest(int timeoutMs);

    QTemporaryDir dir;
    Standin server;
    QNetworkAccessManager nam;
};

void TestStandinLimits::initTestCase()
{
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(randomText(24)));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, QString::fromLatin1(randomText(8)));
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
        << "X-Long: "_ba + QByteArray(4096, 'a') << QByteArray(1024, 'a') << 431 << u"headers_too_large"_s;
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

// Clients that send one header line every second keep every thread of a
// small pool busy for good; others must be served meanwhile, and the slow
// ones are cut off once their request is late.
void TestStandinLimits::slowClients()
{
    constexpr int kSlow = 12;  // more than httplib's default pool of 8
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        slow.back()->write("GET /api.php?r=nope HTTP/1.1\r\nHost: " + server.host() + "\r\n");
    }
    QTimer feed;
    int line = 0;
    connect(&feed, &QTimer::timeout, this, [&] {
        for (const auto &c : slow)
            if (!c->finished())
                c->write("X-Slow-" + QByteArray::number(line) + ": 1\r\n");
        ++line;
    });
    feed.start(1000);
    QTest::qWait(1500);  // every slow client has its thread by now

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(plainRequest(8000), 404);
    const qint64 servedAfter = clock.elapsed();
    for (const auto &c : slow)
        QVERIFY(!c->finished());  // they were still sending while the others were served
    QVERIFY2(servedAfter < 8000, qPrintable(QString::number(servedAfter)));

    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(slow.begin(), slow.end(), [](const auto &c) { return c->finished(); }); },
        30000));
    feed.stop();
    for (const auto &c : slow) {
        QCOMPARE(c->status(), 408);
        QCOMPARE(c->json().value(u"error"_s).toString(), u"timeout"_s);
    }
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
