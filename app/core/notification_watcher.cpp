/*
 * Polls the current shop's Worker feed on timers from the injected clock and turns good replies
 * into a list of recent events, unseen marks and desktop notifications. start subscribes to
 * desktop-notification clicks once, asks for permission once and arms a zero-delay poll; each
 * poll's completion re-arms the next through schedule, so the loop runs until stop or dispose.
 * applyReply moves the cursor, filters ids already seen and, while priming, records without
 * showing. Clicks arrive through handleNativeTap (desktop) or openFromPush (push) and both end in
 * the tapped signal.
 */
#include "core/notification_watcher.h"

#include "core/native_notifications.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/json_read.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

NotificationWatcher::NotificationWatcher(WorkspaceController *controller, QObject *parent)
    : NotificationWatcher(controller, Options{}, parent)
{
}

// A null clock or notifications pointer in options falls back to the system clock and the
// program-wide notifications instance.
NotificationWatcher::NotificationWatcher(WorkspaceController *controller, Options options, QObject *parent)
    : QObject(parent), m_ws(controller), m_api(new WorkerApi(controller, this)),
      m_clock(options.clock ? options.clock : Clock::system()),
      m_native(options.notifications ? options.notifications : &NativeNotifications::instance())
{
}

NotificationWatcher::~NotificationWatcher()
{
    // Stops a pending single shot so no poll stays armed for this watcher.
    stopTimer();
}

void NotificationWatcher::stopTimer()
{
    // m_timer is a QPointer, so a timer already destroyed reads as null and is skipped.
    if (m_timer)
        m_timer->stop();
    m_timer = nullptr;
}

QString NotificationWatcher::workspaceId() const
{
    if (m_ws && m_ws->workspace())
        return m_ws->workspace()->id;
    return {};
}

void NotificationWatcher::start()
{
    // Starting again while running does nothing, and a disposed watcher never restarts.
    if (m_running || m_disposed)
        return;
    m_running = true;
    // The guard keeps stop/start cycles from connecting the click handler twice.
    if (!m_subscribed && m_native) {
        m_subscribed = true;
        connect(m_native, &NativeNotifications::tapped, this, &NotificationWatcher::handleNativeTap);
    }
    // Permission is asked at most once per watcher; the answer may arrive after dispose, hence the
    // check inside.
    if (!m_permission && !m_askedPermission && m_native) {
        m_askedPermission = true;
        m_native->requestAuthorization(this, [this](bool granted) {
            if (m_disposed)
                return;
            m_permission = granted;
            Q_EMIT changed();
        });
    }
    schedule(0);
}

void NotificationWatcher::stop()
{
    m_running = false;
    stopTimer();
}

void NotificationWatcher::dispose()
{
    m_disposed = true;
    stop();
    if (m_native)
        disconnect(m_native, nullptr, this, nullptr);
}

// Worked values: 1 failure gives 10000 << 1 = 20000 ms, 3 give 80000, 5 give 320000 capped to
// 300000; the shift is clamped at 5, so more failures stay at the cap.
qint64 NotificationWatcher::delayFor(int failures, bool catchingUp)
{
    if (failures > 0)
        return std::min<qint64>(qint64(kIntervalMs) << std::min(failures, 5), kMaxBackoffMs);
    return catchingUp ? kCatchUpMs : kIntervalMs;
}

void NotificationWatcher::schedule(std::optional<qint64> delayMs)
{
    stopTimer();
    if (!m_running || m_disposed)
        return;
    // An explicit delay wins; otherwise the failure count and catch-up state decide.
    const qint64 delay = delayMs.value_or(delayFor(m_failures, m_catchingUp));
    // The timer pointer is cleared as it fires, and the poll's completion calls schedule again,
    // which is what keeps polling going.
    m_timer = m_clock->singleShot(delay, this, [this] {
        m_timer = nullptr;
        poll([this] { schedule(); });
    });
}

// When stopped, done runs at once and nothing is polled.
void NotificationWatcher::pollNow(std::function<void()> done)
{
    if (!m_running) {
        if (done)
            done();
        return;
    }
    // The pending timer is stopped so the scheduled poll does not run beside this one.
    stopTimer();
    poll([this, done = std::move(done)] {
        if (m_running)
            schedule();
        if (done)
            done();
    });
}

void NotificationWatcher::poll(std::function<void()> done)
{
    if (m_polling || m_disposed || !m_running || !m_ws) {
        // A poll already out is not doubled; the caller still re-arms.
        if (done && !m_disposed)
            done();
        return;
    }
    const auto &ws = m_ws->workspace();
    // Without a deployed Worker address no request is sent, but done still re-arms so polling
    // resumes once one appears.
    if (!ws || !ws->deployed() || !ws->workerUrl || ws->workerUrl->isEmpty()) {
        if (done)
            done();
        return;
    }
    // Feed ids belong to one Worker, so a new address drops the cursor and seen ids and primes
    // again.
    if (m_lastUrl != ws->workerUrl) {
        m_lastUrl = ws->workerUrl;
        m_cursor.reset();
        m_seen.clear();
        m_priming = true;
    }
    m_polling = true;
    WorkerApi::GetOptions options;
    // With no cursor yet the request asks since 0.
    options.query = {{u"since"_s, QString::number(m_cursor.value_or(0))}};
    // The QPointer lets the reply callback notice a watcher that has been destroyed.
    QPointer<NotificationWatcher> self(this);
    m_api->get(u"/v1/notifications"_s, options, this, [self, done](const ApiResult<QJsonObject> &reply) {
        if (!self)
            return;
        // After dispose the flag is cleared but done is not called, so nothing is rescheduled.
        if (self->m_disposed) {
            self->m_polling = false;
            return;
        }
        if (reply.ok()) {
            self->applyReply(reply.value());
        } else {
            const ApiException *api = reply.apiException();
            if (api && api->status == 404)
                self->m_failures = 5;  // a Worker without the feed: wait the longest
            else
                ++self->m_failures;
        }
        // The flag is cleared before done so a poll started from done is not refused as doubled.
        self->m_polling = false;
        if (done)
            done();
    });
}

// Items that are not objects or have an id of 0 or less are skipped; the rest are tagged with this
// shop and sorted by ascending id.
void NotificationWatcher::applyReply(const QJsonObject &reply)
{
    const QString wsId = workspaceId();
    QList<AppNotification> batch;
    const QJsonArray items = reply.value("items"_L1).toArray();
    batch.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        AppNotification n = AppNotification::fromJson(item.toObject());
        if (n.id <= 0)
            continue;
        n.workspaceId = wsId;
        batch.append(std::move(n));
    }
    std::sort(batch.begin(), batch.end(), [](const auto &a, const auto &b) { return a.id < b.id; });

    // A batch of 50 or more means more may be waiting, so the next poll comes after 1 s instead of
    // 10 s.
    const bool full = batch.size() >= kFullBatch;
    const bool silent = m_priming;
    m_catchingUp = full;
    // The feed's own cursor when it gives one; else the highest id seen, so
    // the next request asks for what came after it.
    const QJsonValue cursor = reply.value("cursor"_L1);
    // Example: cursor 40 and batch ids 41 to 45 with no "cursor" field give 45; an empty batch
    // keeps the cursor, turning none into 0.
    if (cursor.isDouble())
        m_cursor = qint64(cursor.toDouble());
    else if (!batch.isEmpty())
        m_cursor = std::max(m_cursor.value_or(0), batch.last().id);
    else
        m_cursor = m_cursor.value_or(0);
    // Any good reply, silent or not, ends the backoff.
    m_failures = 0;

    if (silent) {
        // Catching up after a start: record, show nothing, until a reply
        // that is not a full batch.
        for (const AppNotification &n : std::as_const(batch))
            m_seen.insert(n.id);
        if (!full)
            m_priming = false;
        return;
    }

    QList<AppNotification> fresh;
    // Batch order is ascending, so the new events are also ascending.
    for (const AppNotification &n : std::as_const(batch)) {
        if (!m_seen.contains(n.id))
            fresh.append(n);
        m_seen.insert(n.id);
    }
    // Past 1000 ids, only the 500 highest are kept.
    if (m_seen.size() > 1000) {
        QList<qint64> ids(m_seen.cbegin(), m_seen.cend());
        std::sort(ids.begin(), ids.end(), std::greater<>());
        ids.resize(500);
        m_seen = QSet<qint64>(ids.cbegin(), ids.cend());
    }
    if (fresh.isEmpty())
        return;
    // Prepending ascending ids leaves the newest first: ids 7 then 8 end as 8, 7.
    for (const AppNotification &n : std::as_const(fresh)) {
        m_recent.prepend(n);
        m_unseen.insert(n.id);
        if (m_native)
            m_native->show(n);
    }
    // Events trimmed past 50 also lose their unseen marks, so the counts cover only kept events.
    while (m_recent.size() > kRecentMax)
        m_unseen.remove(m_recent.takeLast().id);
    Q_EMIT changed();
}

int NotificationWatcher::unseenBookings() const
{
    int n = 0;
    for (const AppNotification &e : m_recent)
        if (e.isBooking() && m_unseen.contains(e.id))
            ++n;
    return n;
}

int NotificationWatcher::unseenHandoffs() const
{
    int n = 0;
    for (const AppNotification &e : m_recent)
        if (e.isHandoff() && m_unseen.contains(e.id))
            ++n;
    return n;
}

void NotificationWatcher::markSeen(qint64 id)
{
    if (m_unseen.remove(id))
        Q_EMIT changed();
}

// Rebuilds the unseen set from m_recent: an id stays only if it was unseen and fails the test;
// visited tests each id once, at its newest entry.
void NotificationWatcher::markSeenWhere(const std::function<bool(const AppNotification &)> &test)
{
    const qsizetype before = m_unseen.size();
    QSet<qint64> keep;
    QSet<qint64> visited;
    for (const AppNotification &e : std::as_const(m_recent)) {
        if (visited.contains(e.id))
            continue;
        visited.insert(e.id);
        if (m_unseen.contains(e.id) && !test(e))
            keep.insert(e.id);
    }
    m_unseen = keep;
    if (m_unseen.size() != before)
        Q_EMIT changed();
}

void NotificationWatcher::openFromPush(const QJsonObject &payload)
{
    // A type that is not text, is empty or is "test" opens nothing.
    const QJsonValue typeValue = payload.value("type"_L1);
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (type.isEmpty() || type == "test"_L1)
        return;
    AppNotification n;
    n.type = type;
    // Only type, reference id and workspace are filled; the notification's own id stays at its
    // default.
    n.refId = models::read::wholeOrZero(payload.value("ref_id"_L1));
    n.workspaceId = workspaceId();
    Q_EMIT tapped(n);
}

void NotificationWatcher::handleNativeTap(const QJsonObject &payload)
{
    const QJsonValue typeValue = payload.value("type"_L1);
    if (typeValue.isString() && typeValue.toString().startsWith("oa:"_L1))
        return;  // the watcher of other shops answers those
    const qint64 id = models::read::wholeOrZero(payload.value("id"_L1));
    const QJsonValue wsValue = payload.value("ws"_L1);
    const QString ws = wsValue.isString() ? wsValue.toString() : QString();
    const QString own = workspaceId();
    // Feed ids are unique per Worker only: look the id up here only when the
    // click names this shop (or no shop at all).
    if (ws.isEmpty() || ws == own) {
        for (const AppNotification &e : std::as_const(m_recent)) {
            if (e.id == id) {
                // Copied first: markSeen emits changed, and its observers could alter m_recent
                // while e refers into it.
                const AppNotification found = e;
                markSeen(id);
                Q_EMIT tapped(found);
                return;
            }
        }
    }
    // When the id is not found or the click names another shop, the event is rebuilt from the
    // payload with no creation time; the unseen mark is cleared only for this shop.
    AppNotification n = AppNotification::fromJson(payload);
    n.id = id;
    n.createdAt.reset();
    n.workspaceId = ws.isEmpty() ? own : ws;
    if (n.workspaceId == own)
        markSeen(id);
    Q_EMIT tapped(n);
}

} // namespace core
