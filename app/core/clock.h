#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace core {

// A pending one-shot wait on a Clock. It belongs to the context object it was
// started for and goes with it; stop() means it never fires.
class ClockTimer : public QObject
{
public:
    using QObject::QObject;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// Where "now" comes from, so that time rules (re-check after 300 s, the
// e-mail code countdown, polling cadences) can be tested without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // Calls fn once, ms milliseconds from now on this clock, on the calling
    // thread, unless context is destroyed or the timer is stopped first. The
    // timer is a child of context and deletes itself after firing, so hold it
    // in a QPointer.
    virtual ClockTimer *singleShot(qint64 ms, QObject *context, std::function<void()> fn);

    // The computer's clock; lives for the whole program.
    static Clock *system();
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

// A clock that only moves when told to; its timers fire as it is advanced,
// in order of their due time.
class TestClock final : public Clock
{
public:
    explicit TestClock(QDateTime start = QDateTime::currentDateTime()) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }
    void advance(qint64 seconds) { advanceMs(seconds * 1000); }
    // Moves on by ms, firing every timer that falls due on the way (also
    // those that firing timers start).
    void advanceMs(qint64 ms);

    ClockTimer *singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;
    // Timers started and neither fired, stopped nor gone with their context.
    int pendingTimers() const;
    // Milliseconds until the next pending timer falls due; -1 when none.
    qint64 nextDueMs() const;
    // Moves on to when the next pending timer falls due, firing it (and any
    // other due by then); false, and no move, when none is pending.
    bool advanceToNext();

private:
    class Timer;
    QDateTime m_now;
    QList<QPointer<Timer>> m_timers;
};

} // namespace core
