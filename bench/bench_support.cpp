#include "bench_support.h"

#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace bench {

void idle(int ms)
{
    // The 10 ms cap on each processEvents call hands control back often enough to check the clock,
    // so the wait ends soon after ms.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> v)
{
    // Sorts a copy, so the caller's order is kept; for an even count it takes the upper middle,
    // e.g. index 2 of 4 values. The vector must not be empty.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    // Needs at least one value, as the result dereferences max_element.
    return *std::max_element(v.begin(), v.end());
}

double ms(const QElapsedTimer &t)
{
    // Nanoseconds as fractional milliseconds: 1,500,000 ns gives 1.5.
    return double(t.nsecsElapsed()) / 1e6;
}

double p95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // The index is size × 95 / 100, capped at the last: 40 values give index 38, 10 give 9, 1
    // gives 0.
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void report(const char *what, const std::vector<double> &v, const char *budget, int width)
{
    std::printf("%-*s median %7.2f ms, worst %7.2f ms (budget %s)\n", width, what, median(v), worst(v), budget);
    if (const auto b = budgetOf(budget))
        within(what, median(v), *b);
}

std::vector<double> scrollSteps(QWidget &view, QScrollBar *bar, int step)
{
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer t;
        t.start();
        // setValue clamps at the bar's maximum, so once the end is reached the remaining steps
        // time a repaint with no movement.
        bar->setValue(bar->value() + step);
        view.repaint();
        times.push_back(ms(t));
    }
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        // The jumps run from 0 up to 49/50 of the maximum, never quite reaching it.
        bar->setValue(bar->maximum() * i / 50);
        view.repaint();
        times.push_back(ms(t));
    }
    return times;
}

StallWatch::StallWatch()
{
    // Each 1 ms tick records the gap since the previous tick; a busy UI thread delays the tick, so
    // the largest gap is the longest stall. Using m_timer as the connection's context ends the
    // lambda with the watch.
    m_timer.setInterval(1);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        m_worst = std::max(m_worst, ms(m_last));
        m_last.restart();
    });
    m_last.start();
    m_timer.start();
}

void reportMachineNoise()
{
    StallWatch idleWatch;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%-44s %7.2f ms over 2 s (machine noise)\n", "longest stall of an idle event loop:", idleWatch.worst());
}

bool putKv(const testsupport::StandinProcess &standin, const QString &name, const QJsonArray &list)
{
    QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // Quotes are doubled for the SQL string literal: O'Neil becomes O''Neil.
    text.replace(u"'"_s, u"''"_s);
    return standin.sql(
        u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, '%1', '%2', 0)"_s.arg(name, text));
}

void loadMeta(core::BookingData &store)
{
    bool done = false;
    store.loadMeta(false, [&] { done = true; });
    waitFor([&] { return done; }, 120000, "the catalogue");
}

SignedInOwner::SignedInOwner() : standin(QStringLiteral(RAVOSK_STANDIN_BIN)) {}

SignedInOwner::~SignedInOwner()
{
    // Runs before the members' own destructors, which would otherwise take owner and then standin.
    owner.reset();
}

void reportFrames(const char *what, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, 95th %.2f ms, worst %.2f ms (budget %.0f ms, n=%zu)\n", what, ms[ms.size() / 2],
                p95(ms), ms.back(), budget, ms.size());
    // Unlike report, the budget is held to the 95th percentile rather than the median.
    within(what, p95(ms), budget);
}

bool SignedInOwner::start(const QStringList &args, const std::function<bool()> &before)
{
    if (const QString e = standin.start(args); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return false;
    }
    if (before && !before()) {
        std::fprintf(stderr, "the stand-in's data could not be written\n");
        return false;
    }
    owner = testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    return true;
}

bool SignedInOwner::fill(const QString &path, const QJsonObject &body)
{
    bool done = false;
    bool ok = false;
    // The post gets 600 s and the wait below allows the same span.
    owner.api->post(path, body, 600000, nullptr, [&](const core::ApiResult<QJsonObject> &r) {
        if (!r.ok())
            std::fprintf(stderr, "fill: %s\n", qPrintable(r.errorText()));
        ok = r.ok();
        done = true;
    });
    waitFor([&] { return done; }, 600000, "the stand-in's fill");
    return ok;
}

bool SignedInOwner::fillBookings(int count, int resources, int days)
{
    QJsonObject body{{u"count"_s, count}, {u"resources"_s, resources}};
    // Days is sent only when positive, leaving the route's own span otherwise.
    if (days > 0)
        body.insert(u"days"_s, days);
    return fill(u"/v1/test/bookings/fill"_s, body);
}

OwnerHome::OwnerHome() : m_standin(QStringLiteral(RAVOSK_STANDIN_BIN)) {}

// The shell goes before the session it reads, the session before the stand-in.
OwnerHome::~OwnerHome()
{
    m_home.reset();
    m_session.reset();
}

bool OwnerHome::start(const QStringList &standinArgs)
{
    if (const QString error = m_standin.start(standinArgs); !error.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return false;
    }
    m_session = std::make_unique<testsupport::Session>(m_standin.baseUrl(), nullptr);
    if (const QString error = m_session->signIn(u"owner@example.com"_s, m_standin.demoPassword());
        !error.isEmpty()) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(error));
        return false;
    }
    // Shop "1" is selected before the shell is built on the session's auth.
    m_session->select(u"1"_s);
    m_home = std::make_unique<screens::HomeShell>(&m_session->auth());
    m_home->resize(1400, 860);
    m_home->show();
    idle(3000);
    return true;
}

screens::WorkspaceShell *OwnerHome::shell()
{
    // Null when start never built the home shell or the home has no shell.
    screens::WorkspaceShell *shell = m_home ? m_home->shell() : nullptr;
    if (!shell)
        std::fprintf(stderr, "no shell\n");
    return shell;
}

} // namespace bench
