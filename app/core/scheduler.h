#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QTimer;

namespace core {

// Single-shot timers behind an interface, so that polling schedules (delays,
// back-off, pauses) can be driven by tests without waiting.
class Scheduler
{
public:
    using Ticket = quint64;
    virtual ~Scheduler() = default;

    // Runs fn once after `ms` on the event loop, unless cancelled first or
    // `context` is gone by then. Tickets start at 1; 0 never names a timer.
    virtual Ticket after(qint64 ms, QObject *context, std::function<void()> fn) = 0;
    // Cancelling a ticket that already ran (or 0) does nothing.
    virtual void cancel(Ticket ticket) = 0;

    // Qt's timers; lives for the whole program.
    static Scheduler *system();
};

class QtScheduler final : public Scheduler
{
public:
    Ticket after(qint64 ms, QObject *context, std::function<void()> fn) override;
    void cancel(Ticket ticket) override;

private:
    QHash<Ticket, QPointer<QTimer>> m_timers;
    Ticket m_next = 0;
};

// Timers that only run when the test moves time forward.
class TestScheduler final : public Scheduler
{
public:
    Ticket after(qint64 ms, QObject *context, std::function<void()> fn) override;
    void cancel(Ticket ticket) override;

    qint64 elapsedMs() const { return m_now; }
    int pendingCount() const;
    // The delay with which the earliest pending timer was started.
    std::optional<qint64> nextDelay() const;
    // Moves time forward, running every timer that comes due, in order.
    void advance(qint64 ms);
    // Runs the earliest pending timer at once (time jumps to it); false when none.
    bool fireNext();

private:
    struct Pending {
        qint64 due;
        qint64 delay;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    std::map<Ticket, Pending> m_pending;
    qint64 m_now = 0;
    Ticket m_next = 0;
};

} // namespace core
