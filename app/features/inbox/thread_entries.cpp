#include "features/inbox/thread_entries.h"

#include <QTimeZone>

#include <limits>

using namespace Qt::StringLiterals;
using models::inbox::Message;

namespace widgets {

namespace {
constexpr int kRunMinutes = 5;
constexpr qint64 kDayIds = -(qint64(1) << 40);  // days count down from here
} // namespace

QList<ThreadEntry> threadEntries(const QList<Message> &stored, const QList<Message> &local, const QDateTime &now)
{
    QList<ThreadEntry> out;
    out.reserve(stored.size() + local.size() + 16);
    std::optional<QDate> lastDay;
    const Message *prev = nullptr;
    std::optional<qint64> prevTime;  // seconds; none: the remembered one had no time
    // Days come from the zone's offset at the message (the C library's local
    // time asks the file system on every call). The offset is looked up once
    // per stretch between the zone's transitions, since each lookup reads the
    // zone's rules; a day is cut where a transition falls in it.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const bool transitions = zone.hasTransitions();
    qint64 dayFrom = 1, dayTo = 0;
    qint64 offsetFrom = 1, offsetTo = 0;
    int offset = 0;
    QDate day;
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const auto add = [&](const Message &m, bool isLocal, int index) {
        const qint64 secs = m.createdAt ? m.createdAt->toSecsSinceEpoch() : nowSecs;
        if (secs < dayFrom || secs >= dayTo) {
            if (secs < offsetFrom || secs >= offsetTo) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
                offset = zone.offsetFromUtc(at);
                offsetFrom = std::numeric_limits<qint64>::min();
                offsetTo = std::numeric_limits<qint64>::max();
                if (transitions) {
                    const QTimeZone::OffsetData before = zone.previousTransition(at.addSecs(1));
                    const QTimeZone::OffsetData after = zone.nextTransition(at);
                    if (before.atUtc.isValid())
                        offsetFrom = before.atUtc.toSecsSinceEpoch();
                    if (after.atUtc.isValid())
                        offsetTo = after.atUtc.toSecsSinceEpoch();
                }
            }
            const qint64 wall = secs + offset;
            const qint64 days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
            day = QDate(1970, 1, 1).addDays(days);
            const qint64 midnight = secs - (wall - days * 86400);
            dayFrom = std::max(midnight, offsetFrom);
            dayTo = std::min(midnight + 86400, offsetTo);
            if (!transitions) {
                // A zone that does not list its changes: asked again each day.
                offsetFrom = dayFrom;
                offsetTo = dayTo;
            }
        }
        if (!lastDay || day != *lastDay) {
            out.append({ThreadEntry::Kind::day, day, -1, false, true, kDayIds - day.toJulianDay()});
            lastDay = day;
            prev = nullptr;
        }
        const bool side = m.direction == u"in"_s || m.direction == u"out"_s;
        bool continues = side && prev && prev->direction == m.direction;
        if (continues && m.direction == u"out"_s)
            continues = prev->sender == m.sender;
        if (continues && prevTime) {
            const qint64 minutes = (secs - *prevTime) / 60;
            continues = std::abs(minutes) < kRunMinutes;
        }
        const qint64 id = isLocal ? -1 - qint64(qHash(m.requestKey.value_or(QString())) & 0x3FFFFFFF) : m.id;
        out.append({ThreadEntry::Kind::message, day, index, isLocal, !continues, id});
        if (side) {
            prev = &m;
            prevTime = m.createdAt ? std::optional<qint64>(secs) : std::nullopt;
        } else {
            prev = nullptr;
            prevTime.reset();
        }
    };
    for (int i = 0; i < stored.size(); ++i)
        add(stored.at(i), false, i);
    for (int i = 0; i < local.size(); ++i)
        add(local.at(i), true, i);
    return out;
}

} // namespace widgets
