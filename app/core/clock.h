#pragma once

#include <QDateTime>

namespace core {

// Where "now" comes from, so that time rules (re-check after 300 s, the
// e-mail code countdown) can be tested without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The computer's clock; lives for the whole program.
    static Clock *system();
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

// A clock that only moves when told to.
class TestClock final : public Clock
{
public:
    explicit TestClock(QDateTime start = QDateTime::currentDateTime()) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

} // namespace core
