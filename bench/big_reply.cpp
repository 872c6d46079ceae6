// Big-reply benchmark: resident memory of the console's HTTP layer before and
// after a 1 GiB answer from a hostile local server (run in its own thread),
// through each way the console reads a server: the bare client with the JSON
// cap, the account-server client, and the picture loader. Prints the resident
// set before and after each read, the peak, and how much the server got to
// send before the client hung up. With --unbounded it first shows what a bare
// QNetworkAccessManager read does with the same answer.
//   bench_big_reply [--unbounded] [GiB]   (default 1)
#include "core/license_api.h"
#include "core/net/http_client.h"
#include "core/net/picture_loader.h"
#include "hostile_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::HostileHttpServer;

namespace {

// A line of /proc/self/status, in MiB.
double statusMiB(const char *key)
{
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The hostile server on a thread of its own, so it never waits for the client.
class ServerThread
{
public:
    explicit ServerThread(qint64 bytes)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_anchor, [this, bytes] {
            m_server = new HostileHttpServer;
            m_server->always(HostileHttpServer::Plan::huge(bytes, false));
            m_server->listen();
            m_base = m_server->baseUrl();
        }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString base() const { return m_base; }
    qint64 sent()
    {
        qint64 n = 0;
        QMetaObject::invokeMethod(&m_anchor, [this, &n] { n = m_server->bytesSent(); }, Qt::BlockingQueuedConnection);
        return n;
    }

private:
    QThread m_thread;
    QObject m_anchor;
    HostileHttpServer *m_server = nullptr;
    QString m_base;
};

void report(const char *path, double before, double after, qint64 sent, qint64 ms, const QString &result)
{
    std::printf("%-34s rss before %7.1f MiB  after %7.1f MiB  peak %7.1f MiB  server sent %8.1f MiB in %6lld ms  -> %s\n",
                path, before, after, statusMiB("VmHWM:"), double(sent) / (1 << 20), static_cast<long long>(ms),
                qPrintable(result));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    bool unbounded = false;
    qint64 gib = 1;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--unbounded") == 0)
            unbounded = true;
        else
            gib = std::max<qint64>(1, QByteArray(argv[i]).toLongLong());
    }
    const qint64 bytes = gib << 30;
    std::printf("answer: %lld GiB, made as it is sent, no length announced\n", static_cast<long long>(gib));

    bool ended = true;
    const auto run = [&](const char *path, const std::function<void(const QString &, std::function<void(QString)>)> &start) {
        ServerThread server(bytes);
        const double before = statusMiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        std::optional<QString> result;
        start(server.base(), [&](QString r) { result = std::move(r); });
        if (!waitFor([&] { return result.has_value(); }, 600000)) {
            result = u"no end within 10 minutes"_s;
            ended = false;
        }
        report(path, before, statusMiB("VmRSS:"), server.sent(), timer.elapsed(), *result);
    };

    if (unbounded) {
        QNetworkAccessManager bare;
        run("bare QNetworkAccessManager (before)", [&](const QString &base, std::function<void(QString)> done) {
            QNetworkReply *reply = bare.get(QNetworkRequest(QUrl(base + u"/v1/status"_s)));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                const QByteArray body = reply->readAll();
                done(u"read %1 MiB"_s.arg(double(body.size()) / (1 << 20), 0, 'f', 1));
                reply->deleteLater();
            });
        });
    }

    core::net::Client client(nullptr);
    run("net::Client, JSON cap", [&](const QString &base, std::function<void(QString)> done) {
        core::net::Request request;
        request.url = QUrl(base + u"/v1/status"_s);
        request.deadline = QDeadlineTimer(60000);
        client.send(request, nullptr, [done](const core::net::Outcome &o) {
            done(o.failure == core::net::Outcome::Failure::TooLarge ? u"dropped past the cap"_s
                                                                    : u"failure %1"_s.arg(int(o.failure)));
        });
    });

    run("LicenseApi (account server)", [&](const QString &base, std::function<void(QString)> done) {
        core::LicenseApi *api = new core::LicenseApi(base, &app);
        api->request(u"session"_s, u"me"_s, {}, nullptr, [api, done](const core::ApiResult<QJsonObject> &r) {
            done(r.errorText());
            api->deleteLater();
        });
    });

    run("PictureLoader (2 MiB cap)", [&](const QString &base, std::function<void(QString)> done) {
        auto &loader = core::net::PictureLoader::instance();
        const QString url = base + u"/picture.png"_s;
        loader.get(url, core::net::kAccountPictureCap, &app, [done](const QImage &) { done(u"decoded"_s); });
        // A picture that cannot be had never calls back; the loader remembers it.
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [poll, done, url, &loader] {
            if (!loader.failed(url))
                return;
            poll->deleteLater();
            done(u"dropped past the cap"_s);
        });
        poll->start(20);
    });
    return ended ? 0 : 1;
}
