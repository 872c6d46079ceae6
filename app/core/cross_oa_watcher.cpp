/*
 * Polls the status of the user's other deployed shops, one WorkerApi per shop, and keeps per-shop
 * counts in OaActivity. Each rise in bookings or handoffs raises a native notification, and any
 * visible change emits changed(). Polling runs only while started, not disposed and in the
 * foreground: schedule() arms a one-shot timer, the timer runs pollNow, and pollNow's completion
 * calls schedule() again. Tapping a notification stores a pending route and switches workspace,
 * and the shell later collects that route with takePendingRoute. Activity for the shown workspace
 * is never kept or reported.
 */
#include "core/cross_oa_watcher.h"

#include "core/auth_controller.h"
#include "core/clock.h"
#include "core/native_notifications.h"
#include "core/worker_token_cache.h"
#include "models/cloud_status.h"

#include "core/worker_api.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace core {

// --- counts ---

OaCounts OaCounts::fromStatus(const QJsonObject &status)
{
    return fromActivity(models::CloudStatus::activityOf(status));
}

OaCounts OaCounts::fromCloud(const models::CloudStatus &status)
{
    return fromActivity(status.activity);
}

OaCounts OaCounts::fromActivity(const models::CloudStatus::Activity &activity)
{
    return {activity.unread, activity.manual, activity.pending};
}

OaCounts OaCounts::min(const OaCounts &a, const OaCounts &b)
{
    return {std::min(a.unread, b.unread), std::min(a.manual, b.manual), std::min(a.pending, b.pending)};
}

QString OaCounts::toString() const
{
    return u"OaCounts(unread: %1, manual: %2, pending: %3)"_s.arg(unread).arg(manual).arg(pending);
}

// Without an earlier reading the diff is all zeros, so a shop's first reading never notifies.
// Drops are clamped, so unread going from 3 to 1 gives 0.
OaDiff diffBetween(const std::optional<OaCounts> &earlier, const OaCounts &later)
{
    if (!earlier)
        return {};
    return {std::max<qint64>(0, later.unread - earlier->unread), std::max<qint64>(0, later.manual - earlier->manual),
            std::max<qint64>(0, later.pending - earlier->pending)};
}

bool OaActivity::hasNew() const
{
    if (!baseline || !last)
        return false;
    // The baseline holds the lowest value seen for each count. With baseline pending 2 and
    // readings of 5 and then 3, pending is still above 2, so the shop still has something new.
    return last->unread > baseline->unread || last->manual > baseline->manual || last->pending > baseline->pending;
}

qint64 OaActivity::badge() const
{
    if (!hasNew())
        return 0;
    // The badge is at least 1 whenever anything rose, even when only manual rose, because manual
    // is not part of the sum.
    return std::max<qint64>(1, last->unread + last->pending);
}

OaDiff OaActivity::apply(const OaCounts &counts)
{
    const OaDiff diff = diffBetween(last, counts);
    baseline = baseline ? OaCounts::min(*baseline, counts) : counts;
    last = counts;
    error = false;
    // pulse goes up once per reading with any rise, however many counts rose.
    if (diff.any())
        ++pulse;
    return diff;
}

// --- watcher ---

CrossOaWatcher::CrossOaWatcher(AuthController *auth, QObject *parent) : CrossOaWatcher(auth, Options{}, parent) {}

// Time falls back to the session's clock, but the poll timer falls back only to the system clock.
CrossOaWatcher::CrossOaWatcher(AuthController *auth, Options options, QObject *parent)
    : QObject(parent), m_auth(auth),
      m_native(options.notifications ? options.notifications : &NativeNotifications::instance()),
      m_clock(options.clock ? options.clock : (auth ? &auth->clock() : Clock::system())),
      m_timerClock(options.clock ? options.clock : Clock::system()),
      m_statusTimeoutMs(options.statusTimeoutMs)
{
    m_tokens = new WorkerTokenCache(auth, m_clock, this);
    if (auth) {
        // The shown id is recorded here so that onAuth reacts only when it actually changes.
        if (const auto current = auth->currentWorkspace())
            m_shownId = current->id;
        m_authConnection = connect(auth, &AuthController::changed, this, &CrossOaWatcher::onAuth);
    }
}

CrossOaWatcher::~CrossOaWatcher()
{
    stopTimer();
}

void CrossOaWatcher::stopTimer()
{
    if (m_timer)
        m_timer->stop();
    // stop() deletes the timer later; the pointer is cleared now so a new timer can be armed at
    // once.
    m_timer = nullptr;
}

std::optional<QString> CrossOaWatcher::shownId() const
{
    if (m_auth)
        if (const auto current = m_auth->currentWorkspace())
            return current->id;
    return m_shownId;
}

void CrossOaWatcher::start()
{
    // Repeated start() calls do nothing, and a disposed watcher cannot be started again.
    if (m_running || m_disposed)
        return;
    m_running = true;
    // The lifecycle connection is made once, and only when the application is a QGuiApplication.
    if (!m_lifecycle) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            m_lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this,
                                  &CrossOaWatcher::handleApplicationStateChanged);
    }
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    // An inactive application still counts as foreground, so only hidden or suspended states pause
    // polling.
    m_foreground = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    if (!m_subscribed && m_native) {
        m_subscribed = true;
        connect(m_native, &NativeNotifications::tapped, this, &CrossOaWatcher::handleNativeTap);
    }
    schedule(kFirstPollMs);
}

void CrossOaWatcher::stop()
{
    m_running = false;
    stopTimer();
}

void CrossOaWatcher::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stop();
    disconnect(m_authConnection);
    disconnect(m_lifecycle);
    if (m_native)
        disconnect(m_native, nullptr, this, nullptr);
}

void CrossOaWatcher::handleApplicationStateChanged(Qt::ApplicationState state)
{
    const bool fg = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    if (fg == m_foreground)
        return;
    m_foreground = fg;
    // Going to the background stops the timer but keeps m_running, so returning resumes with a 1 s
    // poll.
    if (fg) {
        if (m_running)
            schedule(kResumeMs);
    } else {
        stopTimer();
    }
}

void CrossOaWatcher::schedule(std::optional<qint64> delayMs)
{
    // Any pending timer is cancelled first, so at most one poll timer exists at a time.
    stopTimer();
    if (!m_running || m_disposed || !m_foreground)
        return;
    m_timer = m_timerClock->singleShot(delayMs.value_or(kIntervalMs), this, [this] {
        // The timer deletes itself after firing, so the pointer is cleared before polling starts.
        // The completion then reschedules at the 30 s default.
        m_timer = nullptr;
        pollNow([this] { schedule(); });
    });
}

QStringList CrossOaWatcher::targets() const
{
    QStringList out;
    if (!m_auth)
        return out;
    const auto shown = shownId();
    for (const models::WorkspaceRef &w : m_auth->workspaces()) {
        if (shown && w.id == *shown)
            continue;
        // An explicit deployed flag wins. Without one, an empty status or "deployed" counts as
        // deployed.
        const bool deployed =
            w.deployed ? *w.deployed : (w.status.isEmpty() || w.status == "deployed"_L1);
        if (deployed)
            out.append(w.id);
    }
    return out;
}

void CrossOaWatcher::pollNow(std::function<void()> done)
{
    // An overlapping poll is skipped but its done still runs, so the schedule chain continues
    // instead of stalling. After dispose, done is not called.
    if (m_polling || m_disposed) {
        if (done && !m_disposed)
            done();
        return;
    }
    const QStringList ids = targets();
    // With no targets, done still runs so the next poll gets scheduled.
    if (ids.isEmpty()) {
        if (done)
            done();
        return;
    }
    m_polling = true;
    // All callbacks share one counter, so with 3 ids done runs only after the third answer. The
    // QPointer guards against the watcher being destroyed while requests are outstanding.
    auto remaining = std::make_shared<int>(int(ids.size()));
    QPointer<CrossOaWatcher> self(this);
    for (const QString &id : ids) {
        pollOne(id, [self, remaining, done] {
            if (--*remaining > 0 || !self)
                return;
            self->m_polling = false;
            if (done && !self->m_disposed)
                done();
        });
    }
}

WorkerApi *CrossOaWatcher::workerOf(const QString &workspaceId)
{
    // The reference inserts an empty slot on first use, so each workspace gets one client, owned
    // by this, with the read timeout set once.
    WorkerApi *&api = m_workers[workspaceId];
    if (!api) {
        api = new WorkerApi(m_tokens, workspaceId, this);
        api->setReadTimeoutMs(m_statusTimeoutMs);
    }
    return api;
}

void CrossOaWatcher::pollOne(const QString &workspaceId, std::function<void()> done)
{
    // Every reading ends, by its deadline at the latest, so polling clears.
    workerOf(workspaceId)->status(this, [this, workspaceId, done](const WorkerApi::StatusReading &reading) {
        if (reading.answer)
            applyStatus(workspaceId, *reading.answer);
        else
            failed(workspaceId, reading.sessionInvalid);
        done();
    });
}

void CrossOaWatcher::failed(const QString &workspaceId, bool sessionInvalid)
{
    if (m_disposed)
        return;
    auto it = m_activity.find(workspaceId);
    // The error is flagged only for shops that already have activity, and changed() is emitted
    // only on the first failure.
    if (it != m_activity.end() && !it->error) {
        it->error = true;
        Q_EMIT changed();
    }
    // An invalid session stops all polling until start() is called again.
    if (sessionInvalid)
        stop();
}

OaDiff CrossOaWatcher::applyStatus(const QString &workspaceId, const QJsonObject &status)
{
    if (m_disposed)
        return {};
    // A reading for the workspace being shown is ignored, so it never gains activity.
    if (const auto shown = m_auth ? m_auth->currentWorkspace() : std::nullopt; shown && shown->id == workspaceId)
        return {};
    OaActivity &a = m_activity[workspaceId];
    // The old badge, name, picture and error are captured before applying, so that changed() is
    // emitted only when something visible moved.
    const qint64 badge = a.badge();
    const auto name = a.lineName;
    const auto picture = a.pictureUrl;
    const bool error = a.error;

    const models::CloudStatus::Activity read = models::CloudStatus::activityOf(status);
    // A reading without a name or picture keeps the previously known one.
    if (read.lineName)
        a.lineName = read.lineName;
    if (read.pictureUrl)
        a.pictureUrl = read.pictureUrl;
    const OaCounts counts = OaCounts::fromActivity(read);
    const OaDiff diff = a.apply(counts);
    const bool same = !diff.any() && badge == a.badge() && name == a.lineName && picture == a.pictureUrl
                      && error == a.error;
    // Only pending and manual rises notify; unread rises only change the badge.
    if (diff.pending > 0)
        notifyRise(workspaceId, u"booking"_s, diff.pending, counts.pending);
    if (diff.manual > 0)
        notifyRise(workspaceId, u"handoff"_s, diff.manual, counts.manual);
    if (!same)
        Q_EMIT changed();
    return diff;
}

void CrossOaWatcher::notifyRise(const QString &workspaceId, const QString &kind, qint64 rise, qint64 total)
{
    const qint64 s = m_clock->now().toSecsSinceEpoch();
    const quint64 q = m_sequence++;
    // The id stays between 900,000,000 and 999,999,999. For example, seconds 12,345,678 with
    // sequence 3 give 2,345,678 × 10 + 3 + 900,000,000 = 923,456,783.
    const qint64 id = (s % 10'000'000) * 10 + qint64(q % 10) + 900'000'000;
    const AppNotification n = buildNotification(id, workspaceId, kind, rise, total, nameOf(workspaceId));
    if (m_native)
        m_native->show(n);
}

AppNotification CrossOaWatcher::buildNotification(qint64 id, const QString &workspaceId, const QString &kind,
                                                  qint64 rise, qint64 total, const QString &name)
{
    AppNotification n;
    n.id = id;
    // parseType reads this "oa:<id>:<kind>" form back when the notification is tapped.
    n.type = u"oa:"_s + workspaceId + u':' + kind;
    n.workspaceId = workspaceId;
    const QString r = QString::number(rise);
    const QString t = QString::number(total);
    if (kind == "booking"_L1) {
        n.title = u"【"_s + name + u"】新預約"_s;
        // A rise of one gets the wording without a number; larger rises state the number. Both
        // forms state the total.
        n.body = rise <= 1 ? QString(u"有新的預約等待確認（共 "_s + t + u" 筆待確認）"_s)
                           : QString(u"有 "_s + r + u" 筆新的預約等待確認（共 "_s + t + u" 筆待確認）"_s);
    } else {
        n.title = u"【"_s + name + u"】顧客要找真人客服"_s;
        n.body = rise <= 1 ? QString(u"有顧客等待人工回覆（共 "_s + t + u" 則待人工）"_s)
                           : QString(u"有 "_s + r + u" 位顧客等待人工回覆（共 "_s + t + u" 則待人工）"_s);
    }
    return n;
}

QString CrossOaWatcher::routeFor(const QString &kind)
{
    // Any kind other than "booking" opens the all-inbox page.
    return kind == "booking"_L1 ? u"bookings.list"_s : u"inbox.all"_s;
}

std::optional<std::pair<QString, QString>> CrossOaWatcher::parseType(const QString &type)
{
    if (!type.startsWith("oa:"_L1))
        return std::nullopt;
    const QString rest = type.mid(3);
    // Splitting at the last colon lets workspace ids contain ':'. "oa:a:b:booking" gives ("a:b",
    // "booking"), and cut ≤ 0 rejects a missing colon or an empty id.
    const qsizetype cut = rest.lastIndexOf(u':');
    if (cut <= 0)
        return std::nullopt;
    return std::pair(rest.left(cut), rest.mid(cut + 1));
}

void CrossOaWatcher::handleNativeTap(const QJsonObject &payload)
{
    const QJsonValue type = payload.value("type"_L1);
    if (!type.isString())
        return;
    if (const auto parts = parseType(type.toString()))
        openFromNotification(parts->first, parts->second);
}

void CrossOaWatcher::openFromNotification(const QString &workspaceId, const QString &kind)
{
    openRoute(workspaceId, routeFor(kind));
}

bool CrossOaWatcher::openRoute(const QString &workspaceId, const QString &navId)
{
    if (!m_auth || m_disposed)
        return false;
    // Unknown workspaces are refused, so a stale notification cannot leave a route pending.
    bool known = false;
    for (const models::WorkspaceRef &w : m_auth->workspaces())
        known = known || w.id == workspaceId;
    if (!known)
        return false;
    // The route is stored before switching, so the shell of the newly shown shop can collect it.
    // changed() is emitted even when that shop is already shown.
    m_pendingRoute = std::pair(workspaceId, navId);
    Q_EMIT changed();
    const auto current = m_auth ? m_auth->currentWorkspace() : std::nullopt;
    if (m_auth && (!current || current->id != workspaceId))
        m_auth->selectWorkspace(workspaceId);
    return true;
}

void CrossOaWatcher::onAuth()
{
    if (!m_auth || m_disposed)
        return;
    const auto current = m_auth->currentWorkspace();
    const std::optional<QString> id = current ? std::optional<QString>(current->id) : std::nullopt;
    // Other auth changes are ignored, so stale workspaces are pruned only when the shown shop
    // changes.
    if (id == m_shownId)
        return;
    m_shownId = id;
    // The newly shown shop's activity is dropped. When it becomes an "other" shop again it starts
    // with no baseline, and its first reading does not notify.
    if (id)
        m_activity.remove(*id);
    QSet<QString> ids;
    for (const models::WorkspaceRef &w : m_auth->workspaces())
        ids.insert(w.id);
    m_activity.removeIf([&ids](const auto &it) { return !ids.contains(it.key()); });
    Q_EMIT changed();
}

void CrossOaWatcher::seed(const QString &workspaceId, const std::optional<models::CloudStatus> &status)
{
    if (!status || !status->ok || m_disposed)
        return;
    if (const auto shown = m_auth ? m_auth->currentWorkspace() : std::nullopt; shown && shown->id == workspaceId)
        return;
    OaActivity a;
    // Applying one reading sets both baseline and last to the same counts, so the seeded shop
    // starts with badge 0 and pulse 0. insert replaces any existing entry.
    a.apply(OaCounts::fromCloud(*status));
    a.lineName = status->lineBotName;
    a.pictureUrl = status->activity.pictureUrl;
    m_activity.insert(workspaceId, a);
}

const OaActivity *CrossOaWatcher::activityOf(const QString &workspaceId) const
{
    // Even a stored entry is hidden while its workspace is shown.
    if (m_auth)
        if (const auto current = m_auth->currentWorkspace(); current && current->id == workspaceId)
            return nullptr;
    const auto it = m_activity.constFind(workspaceId);
    return it == m_activity.cend() ? nullptr : &*it;
}

qint64 CrossOaWatcher::badgeOf(const QString &workspaceId) const
{
    const OaActivity *a = activityOf(workspaceId);
    return a ? a->badge() : 0;
}

int CrossOaWatcher::pulseOf(const QString &workspaceId) const
{
    const OaActivity *a = activityOf(workspaceId);
    return a ? a->pulse : 0;
}

qint64 CrossOaWatcher::otherTotal() const
{
    qint64 sum = 0;
    // Going through activityOf leaves out the shown shop, so totals cover other shops only.
    for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it)
        if (activityOf(it.key()))
            sum += it->badge();
    return sum;
}

int CrossOaWatcher::pulseTotal() const
{
    int sum = 0;
    for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it)
        if (activityOf(it.key()))
            sum += it->pulse;
    return sum;
}

QString CrossOaWatcher::nameOf(const QString &workspaceId) const
{
    const auto it = m_activity.constFind(workspaceId);
    if (it != m_activity.cend() && it->lineName)
        return *it->lineName;
    if (m_auth)
        for (const models::WorkspaceRef &w : m_auth->workspaces())
            if (w.id == workspaceId && !w.shopName.isEmpty())
                return w.shopName;
    // The fallback used when neither a line name nor a shop name is known.
    return u"（未命名店家）"_s;
}

std::optional<QString> CrossOaWatcher::takePendingRoute(const QString &workspaceId)
{
    // A route can be taken only once, and only by its own workspace.
    if (!m_pendingRoute || m_pendingRoute->first != workspaceId)
        return std::nullopt;
    const QString route = m_pendingRoute->second;
    m_pendingRoute.reset();
    return route;
}

} // namespace core
