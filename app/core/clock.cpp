/*
 * Wraps a QTimer behind the ClockTimer interface for real time, and keeps a fake clock whose
 * timers fire only when it is advanced. Both timer kinds are children of the context object passed
 * in, so destroying the context destroys the timer. TestClock holds its timers as QPointers,
 * skipping or pruning any that are stopped or already gone. advanceMs fires due timers one at a
 * time, earliest first, moving now to each due time along the way.
 */
#include "core/clock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace core {

namespace {

// A QTimer under the ClockTimer face.
class SystemTimer final : public ClockTimer
{
public:
    SystemTimer(qint64 ms, QObject *context, std::function<void()> fn) : ClockTimer(context)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this, fn = std::move(fn)] {
            // deleteLater only takes effect back in the event loop, so the timer is still alive
            // while fn runs; fn may call stop() or active() on it.
            deleteLater();
            fn();
        });
        // QTimer::start takes an int, so longer waits are capped at INT_MAX ms and negative waits
        // become 0, which fires on the next event-loop pass.
        m_timer.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    }
    void stop() override
    {
        m_timer.stop();
        deleteLater();
    }
    bool active() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

class TestClock::Timer final : public ClockTimer
{
public:
    Timer(QDateTime due, QObject *context, std::function<void()> fn)
        : ClockTimer(context), due(std::move(due)), fn(std::move(fn))
    {
    }
    void stop() override
    {
        m_active = false;
        deleteLater();
    }
    bool active() const override { return m_active; }

    QDateTime due;
    std::function<void()> fn;
    bool m_active = true;
};

ClockTimer *Clock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    return new SystemTimer(ms, context, std::move(fn));
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

Clock *Clock::system()
{
    static SystemClock clock;
    return &clock;
}

ClockTimer *TestClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    // A negative wait is treated as 0, so the timer is due at the current test time and fires on
    // the next advance, even advanceMs(0).
    auto *timer = new Timer(m_now.addMSecs(std::max<qint64>(ms, 0)), context, std::move(fn));
    m_timers.append(timer);
    return timer;
}

int TestClock::pendingTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const QPointer<Timer> &t) { return t && t->active(); }));
}

qint64 TestClock::nextDueMs() const
{
    qint64 best = -1;
    for (const auto &t : m_timers) {
        if (!t || !t->active())
            continue;
        // A timer already overdue, for example after setNow moved past it, counts as 0 ms away
        // rather than a negative value.
        const qint64 left = std::max<qint64>(m_now.msecsTo(t->due), 0);
        if (best < 0 || left < best)
            best = left;
    }
    return best;
}

bool TestClock::advanceToNext()
{
    const qint64 due = nextDueMs();
    if (due < 0)
        return false;
    advanceMs(due);
    return true;
}

void TestClock::advanceMs(qint64 ms)
{
    const QDateTime target = m_now.addMSecs(ms);
    for (;;) {
        // Pruning runs on every pass, so timers stopped or destroyed by the previous callback are
        // never fired.
        m_timers.removeIf([](const QPointer<Timer> &t) { return !t || !t->active(); });
        Timer *next = nullptr;
        for (const auto &t : m_timers) {
            // The strict < keeps the first-started timer when due times tie, so equal-time timers
            // fire in start order.
            if (t->due <= target && (!next || t->due < next->due))
                next = t;
        }
        if (!next)
            break;
        // The clock never moves backwards. With now at 0 and timers due at 50 and 100,
        // advanceMs(120) fires at 50 and then at 100, and ends at 120.
        if (next->due > m_now)
            m_now = next->due;
        // The timer is made inactive and fn is moved out before the call, so a callback that
        // advances the clock again cannot fire this timer a second time.
        next->m_active = false;
        auto fn = std::move(next->fn);
        next->deleteLater();
        fn();
    }
    // Now ends exactly at the target even when no timer fell due.
    m_now = target;
}

} // namespace core
