/*
 * Turns the workspace, deployment and cloud status answers into records and back, and holds the
 * role permission table. Each fromJson reads its strict fields through models::read, so a value of
 * the wrong kind stops the load with its reason in error. Counters and optional parts use lenient
 * readers that fall back to none or 0. A nested record is read by its own fromJson, and its
 * failure fails the outer record. Roles answers permission questions from one static table, and
 * the owner stands above it.
 */
#include "models/workspace.h"

#include "models/cloud_status.h"
#include "models/deploy_run.h"
#include "models/roles.h"

#include "models/account.h"
#include "models/json_read.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace models {

namespace {

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue secondsOrNull(const std::optional<QDateTime> &at)
{
    // Only whole seconds are kept, matching unixSeconds, which drops a fraction on reading.
    return at ? QJsonValue(double(at->toSecsSinceEpoch())) : QJsonValue(QJsonValue::Null);
}

double clampPercent(double value)
{
    // std::clamp passes NaN through unchanged, because every comparison with it is false, so NaN
    // is mapped to 0 first.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 100.0);
}

} // namespace

// ---- deployment runs

std::optional<DeployStep> DeployStep::fromJson(const QJsonObject &object, QString *error)
{
    // The reads stop at the first field of the wrong kind, leaving that field's reason in error; a
    // missing or null status becomes "pending", and other missing texts become empty.
    DeployStep step;
    if (!read::textField(object, "key"_L1, step.key, error) || !read::textField(object, "label"_L1, step.label, error)
        || !read::textField(object, "status"_L1, step.status, error, u"pending"_s)
        || !read::textField(object, "detail"_L1, step.detail, error)
        || !read::optionalTextField(object, "help_url"_L1, step.helpUrl, error))
        return std::nullopt;
    return step;
}

QJsonObject DeployStep::toJson() const
{
    return {{u"key"_s, key}, {u"label"_s, label}, {u"status"_s, status}, {u"detail"_s, detail},
            {u"help_url"_s, orNull(helpUrl)}};
}

int DeployRun::doneCount() const
{
    // Only the exact status "done" counts.
    return int(std::count_if(steps.begin(), steps.end(),
                             [](const DeployStep &s) { return s.status == "done"_L1; }));
}

std::optional<QString> DeployRun::helpUrl() const
{
    for (const DeployStep &step : steps) {
        // The first failed step that carries a help address wins; failed steps without one are
        // skipped.
        if (step.status == "failed"_L1 && step.helpUrl)
            return step.helpUrl;
    }
    return std::nullopt;
}

std::optional<DeployRun> DeployRun::fromJson(const QJsonObject &object, QString *error)
{
    DeployRun run;
    if (!read::textField(object, "id"_L1, run.id, error) || !read::textField(object, "status"_L1, run.status, error)
        || !read::textField(object, "error"_L1, run.error, error)
        || !read::textField(object, "trace_id"_L1, run.traceId, error))
        return std::nullopt;
    // A missing or null steps value gives a run with no steps; a non-list, a non-object item or an
    // item that fails to read fails the whole run.
    const QJsonValue steps = object.value("steps"_L1);
    if (steps.isArray()) {
        const QJsonArray items = steps.toArray();
        for (const QJsonValue &item : items) {
            if (!item.isObject()) {
                read::reportWrongKind(error, "steps"_L1, u"的每一項應為物件"_s);
                return std::nullopt;
            }
            auto step = DeployStep::fromJson(item.toObject(), error);
            if (!step)
                return std::nullopt;
            run.steps.append(*step);
        }
    } else if (!read::isAbsent(steps)) {
        read::reportWrongKind(error, "steps"_L1, u"應為清單"_s);
        return std::nullopt;
    }
    // created_at never fails the load: a value that is not a number leaves the time none.
    run.createdAt = read::unixSeconds(object.value("created_at"_L1));
    return run;
}

QJsonObject DeployRun::toJson() const
{
    QJsonArray stepList;
    for (const DeployStep &step : steps)
        stepList.append(step.toJson());
    return {{u"id"_s, id},           {u"status"_s, status}, {u"error"_s, error},
            {u"trace_id"_s, traceId}, {u"steps"_s, stepList}, {u"created_at"_s, secondsOrNull(createdAt)}};
}

std::optional<SwitchingInfo> SwitchingInfo::fromJson(const QJsonValue &value, QString *error)
{
    // An absent or non-object switching part returns none without setting error, so the caller
    // reads it as not switching; only a text field of the wrong kind further down reports a
    // reason.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue from = object.value("from_worker_url"_L1);
    // An empty or non-text source address also means not switching.
    if (!from.isString() || from.toString().isEmpty())
        return std::nullopt;
    SwitchingInfo info;
    info.fromWorkerUrl = from.toString();
    QString ignoredVersion;
    // from_worker_version is read only so that a value of the wrong kind fails the load; its text
    // is discarded.
    if (!read::textField(object, "from_account_name"_L1, info.fromAccountName, error)
        || !read::textField(object, "from_worker_version"_L1, ignoredVersion, error))
        return std::nullopt;
    info.fromAccountId = read::trimmedTextOrNone(object.value("from_account_id"_L1));
    info.startedAt = read::unixSeconds(object.value("started_at"_L1));
    return info;
}

QJsonObject SwitchingInfo::toJson() const
{
    QJsonObject out{{u"from_worker_url"_s, fromWorkerUrl},
                    {u"from_account_name"_s, fromAccountName},
                    {u"started_at"_s, secondsOrNull(startedAt)}};
    // from_account_id is left out, rather than written as null, when it is none.
    if (fromAccountId)
        out.insert(u"from_account_id"_s, *fromAccountId);
    return out;
}

// ---- workspace

QString majorMinor(const QString &version)
{
    // Keeps the first two dot-separated pieces: "1.4.2" gives "1.4", and a text with no dot, such
    // as "2", comes back unchanged.
    const QStringList pieces = version.split(u'.');
    if (pieces.size() < 2)
        return version;
    return pieces.at(0) + u'.' + pieces.at(1);
}

bool Workspace::upgradeAvailable() const
{
    // No upgrade is offered before deployment, without a latest version or without the running
    // version; identical version texts return false before compareVersions is called.
    if (!deployed() || latestWorkerVersion.isEmpty() || !workerVersion)
        return false;
    if (*workerVersion == latestWorkerVersion)
        return false;
    return compareVersions(*workerVersion, latestWorkerVersion) <= 0;
}

bool Workspace::upgradeRequired() const
{
    // Beyond upgradeAvailable, compareVersions must be below zero and the first two pieces must
    // differ: "1.3.5" against "1.4.0" has "1.3" against "1.4", while "1.4.0" against "1.4.2"
    // shares "1.4" and so never counts as required.
    return upgradeAvailable() && compareVersions(*workerVersion, latestWorkerVersion) < 0
        && majorMinor(*workerVersion) != majorMinor(latestWorkerVersion);
}

std::optional<Workspace> Workspace::fromJson(const QJsonObject &object, QString *error)
{
    Workspace ws;
    QString ignoredTimezone;
    // timezone is read only to check its kind, and its text is discarded.
    if (!read::textField(object, "id"_L1, ws.id, error) || !read::textField(object, "shop_name"_L1, ws.shopName, error)
        || !read::textField(object, "status"_L1, ws.status, error, u"draft"_s)
        || !read::optionalTextField(object, "cf_account_name"_L1, ws.cfAccountName, error)
        || !read::optionalTextField(object, "worker_url"_L1, ws.workerUrl, error)
        || !read::optionalTextField(object, "webhook_url"_L1, ws.webhookUrl, error)
        || !read::optionalTextField(object, "worker_version"_L1, ws.workerVersion, error)
        || !read::textField(object, "latest_worker_version"_L1, ws.latestWorkerVersion, error)
        || !read::textField(object, "timezone"_L1, ignoredTimezone, error))
        return std::nullopt;

    const QJsonValue role = object.value("role"_L1);
    // A role that is not a text is ignored rather than failing the load.
    if (role.isString())
        ws.role = normalizeRole(role);
    const QJsonValue cfId = object.value("cf_account_id"_L1);
    if (cfId.isString() && !cfId.toString().isEmpty())
        ws.cfAccountId = cfId.toString();
    ws.deployedAt = read::unixSeconds(object.value("deployed_at"_L1));
    // "resource_ids" is accepted in any form and not kept: the controller
    // reads the user's resources from the Worker token's claims.

    const QJsonValue lastRun = object.value("last_run"_L1);
    // Only an object is read as the last run, and any other kind, null included, is skipped; an
    // object that fails to read fails the workspace with the run's reason.
    if (lastRun.isObject()) {
        ws.lastRun = DeployRun::fromJson(lastRun.toObject(), error);
        if (!ws.lastRun)
            return std::nullopt;
    }
    // A separate error text tells a switching part that failed apart from one that is simply
    // absent, since SwitchingInfo::fromJson returns none in both cases.
    QString switchingError;
    ws.switching = SwitchingInfo::fromJson(object.value("switching"_L1), &switchingError);
    if (!switchingError.isEmpty()) {
        if (error)
            *error = switchingError;
        return std::nullopt;
    }
    return ws;
}

QJsonObject Workspace::toJson() const
{
    // Every optional part is written, as null when it is none, so the same keys always appear.
    return {
        {u"id"_s, id},
        {u"shop_name"_s, shopName},
        {u"status"_s, status},
        {u"role"_s, orNull(role)},
        {u"cf_account_name"_s, orNull(cfAccountName)},
        {u"worker_url"_s, orNull(workerUrl)},
        {u"webhook_url"_s, orNull(webhookUrl)},
        {u"worker_version"_s, orNull(workerVersion)},
        {u"cf_account_id"_s, orNull(cfAccountId)},
        {u"latest_worker_version"_s, latestWorkerVersion},
        {u"deployed_at"_s, secondsOrNull(deployedAt)},
        {u"last_run"_s, lastRun ? QJsonValue(lastRun->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"switching"_s, switching ? QJsonValue(switching->toJson()) : QJsonValue(QJsonValue::Null)},
    };
}

// ---- cloud status

bool AiQuota::external() const
{
    return provider == "openai"_L1 || provider == "gemini"_L1;
}

std::optional<AiQuota> AiQuota::fromJson(const QJsonValue &value, QString *error)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    std::optional<double> used, limit, remaining, percent;
    AiQuota q;
    // All four counts may be missing or null but must be numbers when present, and model must be a
    // text.
    if (!read::numberField(o, "used"_L1, used, error) || !read::numberField(o, "limit"_L1, limit, error)
        || !read::numberField(o, "remaining"_L1, remaining, error) || !read::numberField(o, "percent"_L1, percent, error)
        || !read::textField(o, "model"_L1, q.model, error))
        return std::nullopt;
    q.used = used.value_or(0);
    q.limit = limit.value_or(0);
    // Without a reported remaining count, it is limit minus used and never below 0: 130 used of a
    // limit of 100 gives 0.
    q.remaining = remaining ? *remaining : std::max(q.limit - q.used, 0.0);
    const QJsonValue provider = o.value("provider"_L1);
    if (provider.isString() && !provider.toString().isEmpty())
        q.provider = provider.toString();
    q.extTokensToday = read::wholeNumber(o.value("ext_tokens_today"_L1));
    q.extLimit = read::wholeNumber(o.value("ext_limit"_L1));
    // ext_degraded and degraded are true only for the JSON true; enabled is true unless the value
    // is exactly false, so a missing key keeps the quota enabled.
    q.extDegraded = o.value("ext_degraded"_L1) == QJsonValue(true);
    q.enabled = o.value("enabled"_L1) != QJsonValue(false);
    // A reported percent is clamped to 0..100; otherwise it is used over limit, so 30 of 120 gives
    // 25, and a limit of 0 or less gives 0.
    if (percent)
        q.percent = clampPercent(*percent);
    else
        q.percent = q.limit > 0 ? clampPercent(q.used / q.limit * 100.0) : 0.0;
    q.degraded = o.value("degraded"_L1) == QJsonValue(true);
    return q;
}

double LineQuota::percent() const
{
    // A missing limit or a limit of 0 reads as 0 percent; 250 used of 1000 gives 25, and use above
    // the limit is held at 100.
    if (!limit || *limit == 0)
        return 0;
    return clampPercent(double(used) / double(*limit) * 100.0);
}

std::optional<LineQuota> LineQuota::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    LineQuota q;
    q.used = read::wholeOrZero(o.value("used"_L1));
    // A type of "none", or a missing or null limit, returns the quota with only used read.
    const bool noQuota = o.value("type"_L1) == QJsonValue(u"none"_s) || read::isAbsent(o.value("limit"_L1));
    if (noQuota)
        return q;
    q.limit = read::wholeNumber(o.value("limit"_L1));
    q.remaining = read::wholeNumber(o.value("remaining"_L1));
    // A remaining count that is missing or not a whole number is derived as limit minus used, at
    // least 0, with 0 taken as the limit when none is readable.
    if (!q.remaining)
        q.remaining = std::max<qint64>(q.limit.value_or(0) - q.used, 0);
    return q;
}

std::optional<TodayBookings> TodayBookings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Each counter is read leniently, so a missing or malformed one becomes 0 and never fails the
    // load.
    const auto count = [&](QLatin1StringView key) { return read::wholeOrZero(o.value(key)); };
    TodayBookings t;
    t.bookings = count("bookings"_L1);
    t.pending = count("pending"_L1);
    t.confirmedByCustomer = count("confirmed_by_customer"_L1);
    t.checkedIn = count("checked_in"_L1);
    t.completed = count("completed"_L1);
    t.noShow = count("no_show"_L1);
    return t;
}

std::optional<CloudStatus> CloudStatus::fromJson(const QJsonObject &object, QString *error)
{
    CloudStatus s;
    // version is the only strict text here; line_configured is true only for the JSON true.
    if (!read::textField(object, "version"_L1, s.version, error))
        return std::nullopt;
    s.lineConfigured = object.value("line_configured"_L1) == QJsonValue(true);
    s.conversations = read::wholeOrZero(object.value("conversations"_L1));

    const QJsonValue inbox = object.value("inbox"_L1);
    std::optional<qint64> unread;
    if (inbox.isObject()) {
        // The inbox's unread count is preferred; the top-level unread is used only when the inbox
        // gives no readable whole number.
        unread = read::wholeNumber(inbox.toObject().value("unread"_L1));
        s.manualOpen = read::wholeNumber(inbox.toObject().value("manual_open"_L1));
    }
    if (!unread)
        unread = read::wholeNumber(object.value("unread"_L1));
    s.unread = unread.value_or(0);
    s.inboxPending = read::wholeOrZero(object.value("inbox_pending"_L1));

    const QJsonValue heartbeats = object.value("heartbeats"_L1);
    if (heartbeats.isObject()) {
        s.cronAt = read::unixSeconds(heartbeats.toObject().value("cron"_L1));
    } else if (!read::isAbsent(heartbeats)) {
        read::reportWrongKind(error, "heartbeats"_L1, u"應為物件"_s);
        return std::nullopt;
    }

    QString aiError;
    // A local error text again tells a wrong-kind field inside ai apart from an absent ai part,
    // and the reason is passed on with an "ai：" prefix.
    s.ai = AiQuota::fromJson(object.value("ai"_L1), &aiError);
    if (!aiError.isEmpty()) {
        if (error)
            *error = u"ai："_s + aiError;
        return std::nullopt;
    }
    // hasLineQuota records that the key is present even when its value is null or not an object
    // and lineQuota stays none.
    s.hasLineQuota = object.contains("line_quota"_L1);
    s.lineQuota = LineQuota::fromJson(object.value("line_quota"_L1));
    s.today = TodayBookings::fromJson(object.value("today"_L1));
    s.customersTotal = read::wholeNumber(object.value("customers_total"_L1));
    s.aiMissesOpen = read::wholeNumber(object.value("ai_misses_open"_L1));
    const QJsonValue role = object.value("role"_L1);
    if (role.isString())
        s.role = normalizeRole(role);
    s.activity = activityOf(object);
    s.lineBotName = s.activity.lineName;
    s.retired = object.value("retired"_L1).isObject();
    s.raw = object;
    return s;
}

CloudStatus::Activity CloudStatus::activityOf(const QJsonObject &object)
{
    const auto count = [](const QJsonValue &v) { return read::wholeOrZero(v); };
    // A blank text counts as none; otherwise the trimmed text is kept.
    const auto text = [](const QJsonValue &v) -> std::optional<QString> {
        if (v.isString() && !v.toString().trimmed().isEmpty())
            return v.toString().trimmed();
        return std::nullopt;
    };
    Activity a;
    const QJsonObject inbox = object.value("inbox"_L1).toObject();
    const QJsonValue inboxUnread = inbox.value("unread"_L1);
    // Unlike fromJson, this falls back to the top-level unread only when inbox.unread is missing
    // or null, so a malformed inbox value gives 0 here.
    a.unread = count(inboxUnread.isUndefined() || inboxUnread.isNull() ? object.value("unread"_L1) : inboxUnread);
    a.manual = count(inbox.value("manual_open"_L1));
    // Pending comes from bookings_pending here, not from the inbox_pending that fromJson reads
    // into inboxPending.
    a.pending = count(object.value("bookings_pending"_L1));
    const QJsonObject bot = object.value("line_bot"_L1).toObject();
    a.lineName = text(bot.value("display_name"_L1));
    a.pictureUrl = text(bot.value("picture_url"_L1));
    return a;
}

CloudStatus CloudStatus::failure(const QString &message)
{
    CloudStatus s;
    // A failure carries only ok set to false and the message; every other field keeps its default.
    s.ok = false;
    s.message = message;
    return s;
}

// ---- roles

namespace {

struct RoleRow {
    QLatin1StringView role;
    QList<QLatin1StringView> permissions;
};

const QList<RoleRow> &roleTable()
{
    // The owner has no row, because can handles it first; any role that is not listed holds
    // nothing.
    static const QList<RoleRow> table{
        {"manager"_L1,
         {"inbox"_L1, "bookings.all"_L1, "bookings.own"_L1, "customers"_L1, "broadcast"_L1, "reports"_L1,
          "ai"_L1, "richmenu"_L1, "settings"_L1, "members"_L1, "customers.merge"_L1}},
        {"frontdesk"_L1, {"inbox"_L1, "bookings.all"_L1, "bookings.own"_L1, "customers"_L1}},
        {"staff"_L1, {"bookings.own"_L1}},
    };
    return table;
}

} // namespace

bool Roles::can(const QString &role, const QString &permission)
{
    // The owner check comes first, so the owner also holds permissions that are in no row, such as
    // "cloud".
    if (role == "owner"_L1)
        return true;
    for (const RoleRow &row : roleTable()) {
        // The first matching row decides, and a listed role answers only from its own list.
        if (row.role == role)
            return row.permissions.contains(permission);
    }
    return false;
}

QStringList Roles::permissionsOf(const QString &role)
{
    QStringList out;
    for (const RoleRow &row : roleTable()) {
        if (row.role == role) {
            for (const QLatin1StringView p : row.permissions)
                out.append(p);
        }
    }
    return out;
}

QStringList Roles::allPermissions()
{
    // The manager's eleven names plus five that no row holds, sixteen in all; can grants those
    // five, such as "line" and "customers.delete", only to the owner.
    QStringList out = permissionsOf(u"manager"_s);
    out << u"cloud"_s << u"line"_s << u"bookings.export"_s << u"customers.export"_s << u"customers.delete"_s;
    return out;
}

} // namespace models
