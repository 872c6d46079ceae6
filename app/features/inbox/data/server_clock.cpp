/*
 * Estimates the Worker's clock from the "server_time" values in its answers, and turns a
 * reply-window expiry into the seconds left, a countdown text and a tone. The offset is the median
 * of recent samples and changes only on large moves. nowMs and secondsLeft read it on each call.
 */
#include "features/inbox/data/server_clock.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {
constexpr int kSamples = 5;
// Median moves smaller than this are ignored, so small jitter between polls leaves the offset
// unchanged.
constexpr qint64 kAdoptMs = 200;
} // namespace

ServerClock::ServerClock(Clock *clock, QObject *parent) : QObject(parent), m_clock(clock) {}

qint64 ServerClock::localMs() const
{
    return m_clock->now().toMSecsSinceEpoch();
}

void ServerClock::sync(const QJsonValue &serverTime)
{
    // Missing, non-numeric, zero or negative times are ignored and add no sample.
    if (!serverTime.isDouble() || !(serverTime.toDouble() > 0))
        return;
    // The Worker's second is whole; half a second is its best guess inside it.
    const qint64 sample = qint64(std::llround(serverTime.toDouble() * 1000)) + 500 - localMs();
    m_samples.append(sample);
    if (m_samples.size() > kSamples)
        m_samples.removeFirst();
    QList<qint64> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    // Picks the middle element after sorting. With an even count it takes the upper one, such as
    // index 2 of 4.
    const qint64 candidate = sorted.at(sorted.size() / 2);
    if (std::abs(candidate - m_offset) >= kAdoptMs) {
        m_offset = candidate;
        Q_EMIT changed();
    }
}

qint64 ServerClock::nowMs() const
{
    return localMs() + m_offset;
}

double ServerClock::secondsLeft(std::optional<qint64> expiry) const
{
    if (!expiry)
        return 0;
    // The expiry is in seconds, so it is scaled to milliseconds before subtracting. An expiry
    // already past gives 0.
    return std::max(0.0, double(*expiry * 1000 - nowMs()) / 1000.0);
}

QString fmtCountdown(double seconds)
{
    // Rounding up makes 61.2 seconds show as "1:02", and a value just above 0 show as "0:01".
    const qint64 s = qint64(std::ceil(seconds));
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

ReplyTone replyTone(double secondsLeft)
{
    // Exactly 10 seconds left already gives the warning tone.
    return secondsLeft > 10 ? ReplyTone::success : ReplyTone::warning;
}

QString replyWindowExplanation()
{
    return u"顧客傳訊息後 30 秒內，你送出的回覆會使用免費的 Reply API（不計入每月訊息額度）。超過時間、或 AI／自動回覆已經先回覆，就會改用 Push 傳送。"_s;
}

} // namespace core
