#pragma once

// The set-up the benchmarks share: the owner of the deployed shop "1",
// signed in against the stand-in (with a Worker client, or in a shown home
// shell that had time to load), and the figures' arithmetic.
#include "budget.h"
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QApplication>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace core {
class BookingData;
}

namespace bench {

// Runs the event loop for ms milliseconds.
void idle(int ms);

// Runs the event loop until done() holds; ends the program when it does not
// within ms.
template <typename F>
void waitFor(F done, int ms = 120000, const char *what = "the benchmark's step")
{
    QElapsedTimer t;
    t.start();
    QTimer wake;  // the loop sleeps until an event comes: look at the clock now and then
    wake.start(250);
    while (!done()) {
        if (t.elapsed() > ms)
            timedOut(what, ms);
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Runs the event loop until done() holds or ms pass; whether it holds.
template <typename F>
bool waitUpTo(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

double median(std::vector<double> v);
double worst(const std::vector<double> &v);
double ms(const QElapsedTimer &t);
// One line: what, median and worst, budget; `what` padded to `width`. The
// median is held to the budget's figure (none for "-").
void report(const char *what, const std::vector<double> &v, const char *budget, int width = 44);
// One line for work that must fit a frame: median, 95th percentile, worst;
// the 95th percentile is held to the budget.
void reportFrames(const char *what, std::vector<double> ms, double budget);
// The value at the 95th percentile.
double p95(std::vector<double> v);
// The times of 400 scroll steps of `step` pixels, then of 50 jumps across
// the whole range, each with the view's repaint.
std::vector<double> scrollSteps(QWidget &view, QScrollBar *bar, int step);

// The longest time the event loop went without turning while this lived.
class StallWatch
{
public:
    StallWatch();
    double worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_worst = 0;
};

// Prints the longest stall of an idle event loop watched for 2 s: what the
// machine itself costs.
void reportMachineNoise();

// Replaces a stored list of shop "1" on the stand-in; false on failure.
bool putKv(const testsupport::StandinProcess &standin, const QString &name, const QJsonArray &list);
// Loads the store's catalogue and waits for it.
void loadMeta(core::BookingData &store);

// The stand-in and its owner signed in to shop "1" with a Worker client.
class SignedInOwner
{
public:
    SignedInOwner();
    ~SignedInOwner();

    // Starts the stand-in with args; `before` runs on it before the sign-in
    // (stored lists the first loads must see). False after saying why on stderr.
    bool start(const QStringList &args = {}, const std::function<bool()> &before = {});
    // Posts to one of the stand-in's test routes ("--test-routes") and waits;
    // false after saying why on stderr.
    bool fill(const QString &path, const QJsonObject &body);
    // Bookings over `resources` staff for the coming days (the route's own
    // span when days is 0).
    bool fillBookings(int count, int resources, int days = 0);

    testsupport::StandinProcess standin;
    testsupport::Member owner;
};

class OwnerHome
{
public:
    OwnerHome();
    ~OwnerHome();

    // Starts the stand-in with args, signs in, shows the home shell at
    // 1400×860 and lets it settle for 3 s; false after saying why on stderr.
    bool start(const QStringList &standinArgs = {});

    screens::HomeShell &home() { return *m_home; }
    testsupport::StandinProcess &standin() { return m_standin; }
    // The shop's shell, or null after saying so on stderr.
    screens::WorkspaceShell *shell();

private:
    testsupport::StandinProcess m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<screens::HomeShell> m_home;
};

} // namespace bench
