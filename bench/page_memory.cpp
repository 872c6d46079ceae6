// Resident memory of the console signed in against the stand-in: on the home
// page once it has loaded, after every navigation entry has been opened once
// (each left to load), and back on the home page. Built like the program
// (its application defaults, its root widget at the window's size); run
// under a real X server (bench/startup does) or offscreen. The tour runs
// inside the application's event loop, as a user's clicks do: a page left
// behind is deleted later by that loop.
//   bench_page_memory [settle-ms]   (default 1500 per entry)
#include "bench_support.h"

#include "core/nav_registry.h"
#include "ravosk_app.h"
#include "screens/home_shell.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

qint64 residentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void print(const char *what)
{
    std::printf("%s rss-kb=%lld widgets=%lld\n", what, static_cast<long long>(residentKb()),
                static_cast<long long>(QApplication::allWidgets().size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int settleMs = argc > 1 ? std::max(200, atoi(argv[1])) : 1500;
    applyApplicationDefaults();

    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    if (const QString error = standin.start({u"--demo-catalogue"_s}); !error.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    auto session = std::make_unique<testsupport::Session>(standin.baseUrl(), nullptr);
    if (const QString error = session->signIn(u"owner@example.com"_s, standin.demoPassword()); !error.isEmpty()) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(error));
        return 1;
    }
    session->select(u"1"_s);

    // The host's window size; the root shows the home shell of the chosen shop.
    auto root = std::make_unique<RavoskApp>(&session->auth());
    root->resize(1280, 820);
    root->show();
    screens::WorkspaceShell *shell = nullptr;
    bench::waitFor([&] {
        auto *home = root->findChild<screens::HomeShell *>();
        shell = home ? home->shell() : nullptr;
        return shell != nullptr;
    }, 30000, "the home shell");

    // Each step runs from the event loop, then waits its time before the next.
    QList<std::pair<std::function<void()>, int>> steps;
    steps.append({[] { print("home"); }, 0});
    const QList<core::NavEntry> entries = shell->nav().entries();
    for (const core::NavEntry &entry : entries)
        steps.append({[shell, id = entry.id] { shell->go(id); }, settleMs});
    steps.append({[&] {
        print("every-entry");
        std::printf("entries opened: %lld\n", static_cast<long long>(entries.size()));
        shell->go(u"dashboard.home"_s);
    }, settleMs * 2});
    steps.append({[] { print("home-again"); }, 0});
    steps.append({[] { QCoreApplication::quit(); }, 0});

    qsizetype next = 0;
    std::function<void()> run = [&] {
        if (next >= steps.size())
            return;
        const auto &[step, wait] = steps.at(next++);
        step();
        QTimer::singleShot(wait, &app, run);
    };
    // The home page has had time to load.
    QTimer::singleShot(3000, &app, run);
    QApplication::exec();

    root.reset();
    session.reset();
    return 0;
}
