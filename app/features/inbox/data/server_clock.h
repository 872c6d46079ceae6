#pragma once

#include "core/clock.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace core {

// The inbox's estimate of the Worker's clock, from the "server_time" of its
// answers: the median of the last five offsets, adopted only when it moves by
// 200 ms or more, so that regular polls do not restart every countdown.
class ServerClock : public QObject
{
    Q_OBJECT
public:
    explicit ServerClock(Clock *clock = Clock::system(), QObject *parent = nullptr);

    void sync(const QJsonValue &serverTime);
    qint64 offsetMs() const { return m_offset; }
    qint64 nowMs() const;
    // Seconds until an instant in Unix seconds by the Worker's clock; never
    // negative, 0 for none.
    double secondsLeft(std::optional<qint64> expiry) const;
    Clock *clock() const { return m_clock; }

Q_SIGNALS:
    void changed();

private:
    qint64 localMs() const;
    Clock *m_clock;
    QList<qint64> m_samples;
    qint64 m_offset = 0;
};

// "m:ss" of the seconds left, rounded up.
QString fmtCountdown(double seconds);

enum class ReplyTone { success, warning };
// Success while more than 10 seconds are left.
ReplyTone replyTone(double secondsLeft);

// Shared tooltip of the reply-window views.
QString replyWindowExplanation();

} // namespace core
