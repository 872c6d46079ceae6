/*
 * Implements the scheduler interface twice. QtScheduler starts one single-shot QTimer per ticket,
 * parented to the context so that deleting the context takes the timer along. TestScheduler keeps
 * pending calls in a ticket-ordered map and runs them only when advance or fireNext moves its
 * virtual clock. Both hand out tickets by pre-incrementing a counter, so the first ticket is 1.
 */
#include "core/scheduler.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace core {

Scheduler *Scheduler::system()
{
    static QtScheduler scheduler;
    return &scheduler;
}

Scheduler::Ticket QtScheduler::after(qint64 ms, QObject *context, std::function<void()> fn)
{
    // Forget timers whose context took them along.
    if (m_timers.size() > 64)
        m_timers.removeIf([](const auto &it) { return it.value().isNull(); });
    const Ticket ticket = ++m_next;
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, ticket, timer, fn = std::move(fn)] {
        m_timers.remove(ticket);
        timer->deleteLater();
        fn();
    });
    // QTimer takes an int, so delays are clamped to 0..INT_MAX milliseconds, and a negative delay
    // fires as soon as the event loop runs.
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    m_timers.insert(ticket, timer);
    return ticket;
}

void QtScheduler::cancel(Ticket ticket)
{
    if (const QPointer<QTimer> timer = m_timers.take(ticket)) {
        timer->stop();
        timer->deleteLater();
    }
}

Scheduler::Ticket TestScheduler::after(qint64 ms, QObject *context, std::function<void()> fn)
{
    const Ticket ticket = ++m_next;
    // hasContext records whether a context was given, so a call with a null context always runs
    // while one whose context was destroyed is skipped.
    m_pending.emplace(ticket, Pending{m_now + std::max<qint64>(ms, 0), ms, context, context != nullptr,
                                      std::move(fn)});
    return ticket;
}

void TestScheduler::cancel(Ticket ticket)
{
    m_pending.erase(ticket);
}

int TestScheduler::pendingCount() const
{
    int n = 0;
    for (const auto &[ticket, p] : m_pending)
        if (!p.hasContext || p.context)
            ++n;
    return n;
}

std::optional<qint64> TestScheduler::nextDelay() const
{
    const Pending *best = nullptr;
    for (const auto &[ticket, p] : m_pending)
        if ((!p.hasContext || p.context) && (!best || p.due < best->due))
            best = &p;
    return best ? std::optional<qint64>(best->delay) : std::nullopt;
}

void TestScheduler::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    for (;;) {
        auto best = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->second.due <= end && (best == m_pending.end() || it->second.due < best->second.due))
                best = it;
        if (best == m_pending.end())
            break;
        Pending p = std::move(best->second);
        m_pending.erase(best);
        m_now = std::max(m_now, p.due);
        if (!p.hasContext || p.context)
            p.fn();
    }
    m_now = end;
}

bool TestScheduler::fireNext()
{
    auto best = m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if ((!it->second.hasContext || it->second.context)
            && (best == m_pending.end() || it->second.due < best->second.due))
            best = it;
    if (best == m_pending.end())
        return false;
    Pending p = std::move(best->second);
    m_pending.erase(best);
    m_now = std::max(m_now, p.due);
    p.fn();
    return true;
}

} // namespace core
