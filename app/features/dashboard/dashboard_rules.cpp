/*
 * Pure functions that turn the workspace, the live cloud status, quotas, role and permissions into
 * what the dashboard shows: the greeting and header line, access flags, the setup checklist,
 * counter tiles, the hero summary, buttons and stats, today's booking breakdown, the AI and LINE
 * gauges, recent notifications and the cloud status facts. Apart from two fixed lists they keep no
 * state and read only their arguments, so each can be worked out anew on every rebuild. Access
 * from accessOf decides what each part may show, and a null live status means no live data has
 * arrived yet.
 */
#include "features/dashboard/dashboard_rules.h"

#include "core/shared_quota.h"
#include "widgets/common/format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace dashboard {

namespace {

// Keeps gauge values in 0 to 100: 120 becomes 100 and -5 becomes 0.
double clampPercent(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

// The nearest whole number, halves away from zero, as plain digits.
QString whole(double value)
{
    // std::round turns 62.5 into 63 and -2.5 into -3.
    return QString::number(qint64(std::round(value)));
}

QString plain(qint64 value)
{
    return QString::number(value);
}

} // namespace

// --- the page ---

QString greeting(int hour)
{
    // Hours 5 to 10 get the first greeting, 11 to 17 the second, and every other hour, 0 to 4
    // included, the last.
    if (hour >= 5 && hour <= 10)
        return u"早安"_s;
    if (hour >= 11 && hour <= 17)
        return u"午安"_s;
    return u"晚安"_s;
}

QString roleLabel(const QString &role)
{
    // The owner gets no suffix; any role not listed gets the same suffix as the last line.
    if (role == u"owner"_s)
        return {};
    if (role == u"manager"_s)
        return u" · 店長"_s;
    if (role == u"frontdesk"_s)
        return u" · 櫃台"_s;
    if (role == u"staff"_s)
        return u" · 服務人員"_s;
    return u" · 店主"_s;
}

QString headerSubtitle(const std::optional<QString> &shopDisplayName, const QString &accountShop,
                       const QString &accountEmail, const QString &role)
{
    // A present display name wins even when it is empty; otherwise the account's shop name, or the
    // email when that is empty.
    const QString shop = shopDisplayName ? *shopDisplayName : (accountShop.isEmpty() ? accountEmail : accountShop);
    return shop + roleLabel(role);
}

QString dateLine(const QDate &date)
{
    // Always formatted in the Taiwan Traditional Chinese locale, whatever the system locale, as
    // month, day and weekday name.
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
        .toString(date, u"M月d日 dddd"_s);
}

Access accessOf(const std::function<bool(const QString &)> &can, const QString &role)
{
    Access a;
    // Either the all-bookings or the own-bookings permission is enough; owner comes from the role
    // string, not from a permission.
    a.mayBook = can(u"bookings.all"_s) || can(u"bookings.own"_s);
    a.mayInbox = can(u"inbox"_s);
    a.ai = can(u"ai"_s);
    a.settings = can(u"settings"_s);
    a.customers = can(u"customers"_s);
    a.owner = role == u"owner"_s;
    return a;
}

// --- the setup checklist ---

const QList<SetupItem> &setupItems()
{
    // The order here is the checklist order within the open and done groups; each item holds a
    // key, title, detail, target page id and icon.
    static const QList<SetupItem> items{
        {u"line"_s, u"連接 LINE 官方帳號"_s, u"顧客訊息才會進到收件匣並由 AI 回覆"_s, u"line.connect"_s, Icon::link},
        {u"kb"_s, u"建立知識庫"_s, u"寫下營業時間、價目、交通等，AI 依此回答"_s, u"ai.kb"_s, Icon::book},
        {u"services"_s, u"新增服務項目"_s, u"顧客才能在 LINE 上預約"_s, u"bookings.services"_s, Icon::designTool},
        {u"hours"_s, u"設定營業時間"_s, u"可預約的時段依營業時間計算"_s, u"bookings.hours"_s, Icon::store},
        {u"richmenu"_s, u"發布圖文選單"_s, u"聊天室下方的選單，方便顧客預約與查詢"_s, u"line.richmenu"_s, Icon::grid},
        {u"notify"_s, u"設定通知"_s, u"有新預約或顧客找真人時用 LINE 提醒你"_s, u"settings.notify"_s, Icon::bell},
    };
    return items;
}

const QStringList &probedKeys()
{
    // Every setup key except line: the line fact comes from the live status in factsView.
    static const QStringList keys{u"kb"_s, u"services"_s, u"hours"_s, u"richmenu"_s, u"notify"_s};
    return keys;
}

// No view until facts have loaded. The live LINE flag goes in first and loaded entries overwrite
// it, so a loaded line key wins. Example: loaded {kb: true, hours: false} with live lineConfigured
// true gives {line: true, kb: true, hours: false}.
std::optional<Facts> factsView(const std::optional<Facts> &loaded, const models::CloudStatus *live)
{
    if (!loaded)
        return std::nullopt;
    Facts view;
    if (live)
        view.insert(u"line"_s, live->lineConfigured);
    for (auto it = loaded->begin(); it != loaded->end(); ++it)
        view.insert(it.key(), it.value());
    return view;
}

int doneCount(const Facts &view)
{
    // Counts the entries whose value is true.
    return int(std::count(view.begin(), view.end(), true));
}

bool checklistShown(bool deployed, const std::optional<Facts> &view, bool settings)
{
    // Shown only when deployed, facts are loaded and non-empty, at least one is still open, and
    // the user has settings: 3 of 6 done shows it, 6 of 6 hides it.
    return deployed && view && !view->isEmpty() && doneCount(*view) < view->size() && settings;
}

// Open items come first and done items after, each group in setupItems order; keys missing from
// the view are left out. Example: {line: true, kb: false, hours: false} gives kb, hours, line.
QList<SetupItem> checklistOrder(const Facts &view)
{
    QList<SetupItem> open;
    QList<SetupItem> done;
    for (const SetupItem &item : setupItems()) {
        if (!view.contains(item.key))
            continue;
        (view.value(item.key) ? done : open).append(item);
    }
    return open + done;
}

// --- counters ---

QList<Tile> counterTiles(const models::CloudStatus *live, const Access &access)
{
    // No live status gives no tiles. The order is manual, unread, misses, customers; the manual,
    // misses and customers tiles also need their optional count to be present, while unread only
    // needs inbox access.
    QList<Tile> tiles;
    if (!live)
        return tiles;
    if (access.mayInbox && live->manualOpen) {
        tiles.append({u"manual"_s, u"待人工對話"_s, kit::fmtInt(double(*live->manualOpen)), u"則"_s,
                      u"轉真人、等你回覆"_s, Icon::supportAgent, u"service"_s, *live->manualOpen > 0,
                      u"inbox.all"_s});
    }
    if (access.mayInbox) {
        tiles.append({u"unread"_s, u"未讀訊息"_s, kit::fmtInt(double(live->unread)), u"則"_s,
                      u"共 "_s + kit::fmtInt(double(live->conversations)) + u" 個對話"_s, Icon::chatUnread,
                      u"service"_s, live->unread > 0, u"inbox.all"_s});
    }
    if (access.ai && live->aiMissesOpen) {
        tiles.append({u"misses"_s, u"AI 待補充問題"_s, kit::fmtInt(double(*live->aiMissesOpen)), u"題"_s,
                      u"補上答案，AI 下次就會回答"_s, Icon::chatQuestion, u"ai"_s, *live->aiMissesOpen > 0,
                      u"ai.misses"_s});
    }
    // The customers tile is never marked for attention, unlike the others, which are marked when
    // their count is above zero.
    if (access.customers && live->customersTotal) {
        tiles.append({u"customers"_s, u"顧客總數"_s, kit::fmtInt(double(*live->customersTotal)), u"位"_s,
                      u"顧客名冊"_s, Icon::people, u"customers"_s, false, u"customers.list"_s});
    }
    return tiles;
}

int gridColumns(int width, int tiles)
{
    // Four columns from kWideFrom up, else two, but never more than the tiles and never fewer than
    // one: wide with 3 tiles gives 3, no tiles gives 1.
    const int columns = width >= kWideFrom ? 4 : 2;
    return std::max(1, std::min(columns, tiles));
}

// --- the banner ---

qint64 waitingCount(const models::CloudStatus *live, bool mayInbox)
{
    // A reported manual-open count is used even when it is 0; only when it is absent does the
    // inbox pending count stand in.
    if (!live || !mayInbox)
        return 0;
    if (live->manualOpen)
        return *live->manualOpen;
    return live->inboxPending;
}

qint64 unreadCount(const models::CloudStatus *live)
{
    return live ? live->unread : 0;
}

// The first cases give a fixed sentence: not deployed splits into loading, owner and non-owner;
// deployed without live data splits into error and loading. Otherwise up to two clauses are built
// and joined. Example: 5 bookings with 2 pending and 3 unread, nobody waiting, gives the bookings
// clause with its pending part, then the unread clause, joined by "；" and closed with "。".
QString heroSummary(const HeroInput &in)
{
    if (!in.deployed) {
        if (!in.loaded)
            return u"正在讀取店家資料…"_s;
        return in.owner ? u"完成雲端客服設定後，AI 就會在 LINE 上 24 小時替你回覆顧客。"_s
                        : u"店主完成雲端客服部署後，這裡會顯示今日預約、訊息與額度。"_s;
    }
    if (!in.live) {
        return in.error ? u"暫時無法取得雲端客服的即時數據，稍後會自動重試。"_s
                        : u"正在讀取雲端客服的即時數據…"_s;
    }
    QStringList clauses;
    if (in.mayBook && in.live->today) {
        const models::TodayBookings &t = *in.live->today;
        if (t.bookings == 0) {
            clauses << u"今天還沒有預約"_s;
        } else {
            QString c = u"今天有 "_s + kit::fmtInt(double(t.bookings)) + u" 筆預約"_s;
            if (t.pending >= 1)
                c += u"，"_s + plain(t.pending) + u" 筆待確認"_s;
            clauses << c;
        }
    }
    if (in.mayInbox) {
        const qint64 waiting = waitingCount(in.live, true);
        const qint64 unread = unreadCount(in.live);
        // Waiting customers take the place of the unread clause; unread is mentioned only when
        // nobody is waiting.
        if (waiting >= 1)
            clauses << plain(waiting) + u" 位顧客在等你回覆"_s;
        else if (unread > 0)
            clauses << kit::fmtInt(double(unread)) + u" 則未讀訊息"_s;
    }
    // No clauses, from no permissions or nothing to report, gives the calm fallback sentence.
    if (clauses.isEmpty())
        return u"目前沒有需要處理的事項，AI 正在替你顧店。"_s;
    return clauses.join(u"；"_s) + u"。"_s;
}

QList<HeroButtonSpec> heroButtons(const HeroInput &in)
{
    QList<HeroButtonSpec> buttons;
    // The setup button appears only for the owner before deployment, its label depending on
    // whether a record exists.
    if (!in.deployed && in.owner)
        buttons.append({u"setup"_s, Icon::rocket, in.hasRecord ? u"繼續設定"_s : u"開始設定"_s, true, 0});
    if (in.deployed && in.mayInbox) {
        // The inbox badge adds waiting and unread: 2 waiting and 3 unread show 5.
        buttons.append({u"inbox"_s, Icon::chat, u"前往收件匣"_s, true,
                        waitingCount(in.live, true) + unreadCount(in.live)});
    }
    if (in.deployed && in.mayBook)
        buttons.append({u"calendar"_s, Icon::event, u"預約日曆"_s, !in.mayInbox, 0});
    return buttons;
}

QList<HeroStat> heroStats(const HeroInput &in)
{
    QList<HeroStat> stats;
    // Booking stats need both permission and today's data; "done" counts checked-in plus
    // completed.
    if (in.mayBook && in.live && in.live->today) {
        const models::TodayBookings &t = *in.live->today;
        stats.append({u"今日預約"_s, kit::fmtInt(double(t.bookings)), u"筆"_s, false});
        stats.append({u"已完成"_s, kit::fmtInt(double(t.checkedIn + t.completed)), u"筆"_s, false});
    }
    if (in.live && in.mayInbox) {
        const qint64 waiting = waitingCount(in.live, true);
        // The waiting stat is flagged only when someone is waiting.
        stats.append({u"待人工"_s, kit::fmtInt(double(waiting)), u"則"_s, waiting > 0});
    }
    return stats;
}

// --- today ---

QString todayRate(const models::TodayBookings &today)
{
    // A dash when there are no bookings; otherwise checked-in plus completed over bookings,
    // rounded: 3 of 8 gives 37.5, shown as 38%.
    if (today.bookings <= 0)
        return u"—"_s;
    return whole(double(today.checkedIn + today.completed) / double(today.bookings) * 100) + u"%"_s;
}

QList<TodayPart> todayParts(const models::TodayBookings &today)
{
    return {
        {u"待確認"_s, today.pending, StatusTone::warning},
        {u"顧客已確認"_s, today.confirmedByCustomer, StatusTone::info},
        {u"已報到／完成"_s, today.checkedIn + today.completed, StatusTone::success},
        {u"未到"_s, today.noShow, StatusTone::danger},
    };
}

QList<TodaySegment> todaySegments(const models::TodayBookings &today)
{
    QList<TodaySegment> segments;
    if (today.bookings <= 0)
        return segments;
    qint64 sum = 0;
    for (const TodayPart &part : todayParts(today)) {
        // Negative counts add nothing to the sum and get no segment.
        sum += std::max<qint64>(0, part.count);
        if (part.count > 0)
            segments.append({part.tone, part.count});
    }
    // Bookings not covered by any part become one segment with no tone. Example: 10 bookings with
    // parts 2, 3, 4 and 0 give segments 2, 3, 4 and a rest of 1; parts adding up past the bookings
    // give no rest.
    if (const qint64 rest = today.bookings - sum; rest > 0)
        segments.append({std::nullopt, rest});
    return segments;
}

// --- gauges ---

Gauge aiGauge(const models::AiQuota &quota, const std::optional<core::SharedQuota> &shared,
              const ModelName &modelName)
{
    // An external quota is drawn by extGauge instead.
    if (quota.external())
        return extGauge(quota, modelName);
    Gauge g;
    // A shared quota's used percent replaces the account's own; the ring shows what is left: 85
    // used gives 15 and the warning colour.
    const double usedPercent = shared ? shared->percent() : quota.percent;
    g.value = clampPercent(100 - usedPercent);
    if (!quota.enabled)
        g.color = GaugeColor::neutral;
    else if (usedPercent >= 100)
        g.color = GaugeColor::danger;
    else if (usedPercent >= 80)
        g.color = GaugeColor::warning;
    else
        g.color = GaugeColor::ai;
    g.big = whole(g.value) + u"%"_s;
    const double remaining = shared ? shared->remaining() : quota.remaining;
    // The remaining figure may come from the shared quota, but the limit shown is always this
    // quota's own.
    g.detail = u"剩 "_s + kit::fmtInt(remaining) + u" / "_s + kit::fmtInt(quota.limit);
    const bool partial = shared && shared->partial();
    // Only the first match gets a pill: disabled, then degraded, then partial shared use, then
    // plain sharing; an unshared, enabled, healthy quota has none.
    if (!quota.enabled)
        g.pill = GaugePill{u"AI 已關閉"_s, StatusTone::neutral, std::nullopt};
    else if (quota.degraded)
        g.pill = GaugePill{u"暫停"_s, StatusTone::warning, std::nullopt};
    else if (shared && partial)
        g.pill = GaugePill{u"部分用量無法取得"_s, StatusTone::warning, Icon::share};
    else if (shared)
        g.pill = GaugePill{plain(shared->parts.size() + 1) + u" 個官方帳號共用"_s, StatusTone::info, Icon::share};
    g.title = shared ? u"AI 今日剩餘（共用）"_s : u"AI 今日剩餘"_s;
    QStringList lines;
    if (shared) {
        lines << shared->summary();
        if (partial)
            lines << u"部分官方帳號的用量無法取得"_s;
    }
    // The footnote holds the shared summary and the partial note when shared, then the model name,
    // if known, and the reset time on one line.
    QStringList last;
    if (!quota.model.isEmpty() && modelName)
        last << modelName(quota.model);
    last << u"每天 08:00 重置"_s;
    lines << last.join(u" · "_s);
    g.footnote = lines.join(u'\n');
    g.action = true;
    return g;
}

Gauge extGauge(const models::AiQuota &quota, const ModelName &modelName)
{
    Gauge g;
    const qint64 used = quota.extTokensToday.value_or(0);
    const qint64 limit = quota.extLimit.value_or(0);
    // A missing or sub-1 limit counts as unlimited: full ring, a fixed big text and only the
    // tokens used. Example: 40,000 used of 50,000 is 80 percent, so the value is 20, the colour is
    // warning and the big text is "20%".
    const bool unlimited = limit < 1;
    const double usedPercent = unlimited ? 0 : clampPercent(double(used) / double(limit) * 100);
    g.value = unlimited ? 100 : 100 - usedPercent;
    if (!quota.enabled)
        g.color = GaugeColor::neutral;
    else if (quota.extDegraded || usedPercent >= 100)
        g.color = GaugeColor::danger;
    else if (usedPercent >= 80)
        g.color = GaugeColor::warning;
    else
        g.color = GaugeColor::ai;
    // Any provider other than "openai" is labelled Gemini.
    const QString provider = quota.provider == u"openai"_s ? u"OpenAI"_s : u"Gemini"_s;
    g.title = provider + u" 今日剩餘"_s;
    g.big = unlimited ? u"不限"_s : QString(whole(g.value) + u"%"_s);
    if (unlimited)
        g.detail = u"今日已用 "_s + kit::fmtInt(double(used)) + u" tokens"_s;
    else
        g.detail = u"已用 "_s + kit::fmtInt(double(used)) + u" / "_s + kit::fmtInt(double(limit)) + u" tokens"_s;
    if (!quota.enabled)
        g.pill = GaugePill{u"AI 已關閉"_s, StatusTone::neutral, std::nullopt};
    else if (quota.extDegraded)
        g.pill = GaugePill{u"已達上限"_s, StatusTone::warning, std::nullopt};
    QStringList parts;
    if (!quota.model.isEmpty() && modelName)
        parts << modelName(quota.model);
    parts << u"台灣時間 00:00 重置"_s;
    g.footnote = parts.join(u" · "_s);
    g.action = true;
    return g;
}

Gauge lineGauge(const std::optional<models::LineQuota> &quota)
{
    Gauge g;
    g.title = u"LINE 本月剩餘"_s;
    // The LINE gauge is never actionable and keeps the line colour unless the limited branch
    // changes it.
    g.action = false;
    g.color = GaugeColor::line;
    // Three states: no quota yet gives a placeholder, no limit gives a full ring, and a limit
    // shows the remaining count as the big text.
    if (!quota) {
        g.value = 0;
        g.big = u"…"_s;
        g.detail = u"正在向 LINE 查詢"_s;
        g.footnote = u"正在向 LINE 查詢本月額度，稍後重新整理即可看到"_s;
    } else if (!quota->limit) {
        g.value = 100;
        g.big = u"無上限"_s;
        g.detail = u"本月已用 "_s + kit::fmtInt(double(quota->used)) + u" 則"_s;
        g.footnote = u"自動回覆（Reply）不計入額度"_s;
    } else {
        const double percent = quota->percent();
        // A missing remaining count reads as 0, which gives the danger colour. Example: if
        // percent() returns 84 with 80 left, the value is 16 and the colour is warning.
        const qint64 remaining = quota->remaining.value_or(0);
        g.value = clampPercent(100 - percent);
        if (remaining <= 0)
            g.color = GaugeColor::danger;
        else if (percent >= 80)
            g.color = GaugeColor::warning;
        g.big = kit::fmtInt(double(remaining));
        g.unit = u"則"_s;
        g.detail = u"共 "_s + kit::fmtInt(double(*quota->limit)) + u" 則，已用 "_s + kit::fmtInt(double(quota->used));
        g.footnote = u"群發、通知與提醒（Push）會計入；自動回覆不計入"_s;
    }
    return g;
}

bool bigTextLarge(const QString &big)
{
    // Counts characters, so a four-character text such as "100%" still gets the large size.
    return big.size() <= 4;
}

bool showAiGauge(const models::CloudStatus *live, bool ai)
{
    // Needs live status, an AI quota in it, and the AI permission.
    return live && live->ai && ai;
}

bool showLineGauge(const models::CloudStatus *live, bool settings)
{
    // Needs a line-quota flag, plus either a quota value or a configured LINE account, and the
    // settings permission.
    return live && live->hasLineQuota && (live->lineQuota || live->lineConfigured) && settings;
}

// --- status section ---

QList<core::AppNotification> recentFor(const QList<core::AppNotification> &recent, const Access &access)
{
    // Handoffs are dropped without inbox access and AI alerts without AI access; everything else
    // keeps its order.
    QList<core::AppNotification> out;
    for (const core::AppNotification &n : recent) {
        if (n.type == u"handoff"_s && !access.mayInbox)
            continue;
        if (n.type == u"ai_alert"_s && !access.ai)
            continue;
        out.append(n);
    }
    return out;
}

QString targetOf(const core::AppNotification &notification)
{
    if (notification.type == u"handoff"_s)
        return u"inbox.all"_s;
    // Any type starting with "booking" opens the calendar; types not listed get an empty target.
    if (notification.type.startsWith(u"booking"_s))
        return u"bookings.calendar"_s;
    if (notification.type == u"ai_alert"_s)
        return u"ai.settings"_s;
    return {};
}

RecentStyle recentStyle(const QString &type)
{
    if (type == u"booking_new"_s)
        return {Icon::calendarCheck, StatusTone::success};
    if (type == u"booking_cancel"_s)
        return {Icon::eventBusy, StatusTone::danger};
    if (type == u"booking_reschedule"_s)
        return {Icon::eventRepeat, StatusTone::info};
    if (type == u"handoff"_s)
        return {Icon::supportAgent, StatusTone::warning};
    if (type == u"ai_alert"_s)
        return {Icon::warning, StatusTone::warning};
    // Unknown types get the bell icon in the neutral tone.
    return {Icon::bell, StatusTone::neutral};
}

QString ago(const std::optional<QDateTime> &at, const QDateTime &now)
{
    if (!at || !at->isValid())
        return {};
    // Seconds from the event to now, so a future time is negative and reads as "just now".
    // Example: 150 seconds gives 2 minutes, 7,300 gives 2 hours, and a day or more shows the local
    // date and time.
    const qint64 seconds = at->secsTo(now);
    if (seconds < 60)
        return u"剛剛"_s;
    if (seconds < 3600)
        return plain(seconds / 60) + u" 分鐘前"_s;
    if (seconds < 86400)
        return plain(seconds / 3600) + u" 小時前"_s;
    return at->toLocalTime().toString(u"M/d HH:mm"_s);
}

CloudFacts cloudFacts(const std::optional<models::Workspace> &ws, const std::optional<models::CloudStatus> &status,
                      bool owner, bool settings)
{
    CloudFacts f;
    // The pill tells apart no status yet, a working service and one that reports a failure.
    if (!status) {
        f.pill = u"檢查中"_s;
        f.tone = StatusTone::neutral;
    } else if (status->ok) {
        f.pill = u"運作中"_s;
        f.tone = StatusTone::success;
    } else {
        f.pill = u"無法連線"_s;
        f.tone = StatusTone::danger;
    }
    // The live version wins; the workspace's stored version is next, and a dash stands in when
    // neither is known.
    if (status && !status->version.isEmpty())
        f.version = status->version;
    else if (ws && ws->workerVersion && !ws->workerVersion->isEmpty())
        f.version = *ws->workerVersion;
    else
        f.version = u"—"_s;
    f.cron = status && status->cronAt ? u"最後執行 "_s + kit::fmtDateTime(status->cronAt) : u"尚未執行（每 5 分鐘）"_s;
    f.line = status && status->lineConfigured;
    // An available upgrade takes precedence over the connect button. The owner gets the update
    // button and a required or optional text; others are asked to tell the owner.
    if (ws && ws->upgradeAvailable()) {
        const QString latest = ws->latestWorkerVersion;
        const QString current = ws->workerVersion.value_or(QString());
        if (owner) {
            f.upgradeText = ws->upgradeRequired()
                                ? u"雲端客服有新版本 "_s + latest + u"（目前 "_s + current
                                      + u"），更新後才能使用收件匣、預約、圖文選單與 AI。"_s
                                : u"雲端客服有修正版 "_s + latest + u"（目前 "_s + current
                                      + u"），建議更新；不更新也能照常使用。"_s;
            f.updateButton = true;
        } else {
            f.upgradeText = u"雲端客服有新版本 "_s + latest + u"（目前 "_s + current + u"），請通知店主更新。"_s;
        }
    } else if (status && status->ok && !status->lineConfigured && settings) {
        f.connectButton = true;
    }
    if (status && !status->ok && status->message)
        f.error = *status->message;
    return f;
}

QList<Step> setupSteps(const std::optional<models::Workspace> &ws)
{
    // Five fixed steps: the first is done once a workspace exists, the second once it has a
    // non-empty Cloudflare account name, the third once deployed; the last two are never done
    // here. A failed status only changes the deploy step's detail.
    const bool failed = ws && ws->status == u"failed"_s;
    return {
        {u"建立店家"_s, ws ? ws->shopName : u"設定店名"_s, ws.has_value()},
        {u"授權 Cloudflare"_s, u"以店家自己的 Cloudflare 帳號授權"_s,
         ws && ws->cfAccountName && !ws->cfAccountName->isEmpty()},
        {u"一鍵部署"_s, failed ? u"部署未完成，可以續跑"_s : u"建立 Worker、D1、Queues 與排程"_s,
         ws && ws->deployed()},
        {u"連接 LINE 官方帳號"_s, u"部署完成後到「LINE 連接」貼上憑證"_s, false},
        {u"上線"_s, u"真實訊息測試通過"_s, false},
    };
}

int currentStep(const QList<Step> &steps)
{
    // The index of the first step not done, or the step count when all are done: a deployed
    // workspace gives 3.
    for (int i = 0; i < steps.size(); ++i) {
        if (!steps[i].done)
            return i;
    }
    return int(steps.size());
}

} // namespace dashboard
