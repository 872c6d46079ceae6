// The program's picture loader at exit: it goes with the application, and a
// loader asked for afterwards (a late paint, a late signal) fetches nothing
// and owns nothing. The leak check at exit is the
// verdict, so this runs outside Qt Test's own main.

#include "core/net/http_client.h"
#include "core/net/picture_loader.h"
#include "hostile_http_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>

#include <cstdio>

using namespace Qt::StringLiterals;
using core::net::PictureLoader;
using testsupport::HostileHttpServer;

namespace {

bool check(bool ok, const char *what)
{
    if (!ok)
        std::fprintf(stderr, "FAIL: %s\n", what);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    bool ok = true;
    {
        QCoreApplication app(argc, argv);
        QImage red(300, 200, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        HostileHttpServer server;
        ok &= check(server.listen(), "server listens");
        server.always(HostileHttpServer::Plan::answer(200, png));
        auto &loader = PictureLoader::instance();
        const auto rule = PictureLoader::smallPicture(core::net::kAvatarCap);
        const QString first = server.baseUrl() + u"/a.png"_s;
        loader.request(first, rule);
        const QDeadlineTimer deadline(10000);
        while (loader.state(first, rule) != PictureLoader::State::ready && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ok &= check(loader.state(first, rule) == PictureLoader::State::ready, "the picture is in");
    }
    // The application is gone: the loader asked for now is idle.
    auto &late = PictureLoader::instance();
    const QString address = u"https://a.tw/x.png"_s;
    late.request(address, PictureLoader::kServicePicture);
    ok &= check(late.state(address, PictureLoader::kServicePicture) == PictureLoader::State::failed,
                "a late request fails at once");
    ok &= check(late.get(address, core::net::kAvatarCap, nullptr, {}).isNull(), "a late get has no picture");
    ok &= check(late.pending() == 0, "nothing is out after the application");
    std::fprintf(stderr, ok ? "PASS\n" : "FAIL\n");
    return ok ? 0 : 1;
}
