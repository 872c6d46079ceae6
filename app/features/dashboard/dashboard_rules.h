#pragma once

#include "core/app_notification.h"
#include "models/cloud_status.h"
#include "features/dashboard/data/setup_facts.h"
#include "models/workspace.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace core {
struct SharedQuota;
}

// What the home page shows, worked out from the controllers' state without
// any widget: the cards only draw these values.
namespace dashboard {

// Section widths from which cards stand side by side (and the counters take
// four columns), the status row's, the checklist's two columns and the
// banner's stats beside its text.
inline constexpr int kWideFrom = 860;
inline constexpr int kStatusWideFrom = 760;
inline constexpr int kChecklistTwoFrom = 720;
inline constexpr int kHeroStatsBesideFrom = 720;

// --- the page ---

// "早安" 5–10 h, "午安" 11–17 h, else "晚安".
QString greeting(int hour);
// Empty for the owner, else " · " and the role's name.
QString roleLabel(const QString &role);
// The header's subtitle: the shop's shown name (else the account's shop
// name, else its e-mail) and the role label.
QString headerSubtitle(const std::optional<QString> &shopDisplayName, const QString &accountShop,
                       const QString &accountEmail, const QString &role);
// "M月d日 EEEE" in zh_TW.
QString dateLine(const QDate &date);

// What the user may see, from the permission test.
struct Access {
    bool mayBook = false;
    bool mayInbox = false;
    bool ai = false;
    bool settings = false;
    bool customers = false;
    bool owner = false;
};
Access accessOf(const std::function<bool(const QString &)> &can, const QString &role);

// --- the setup checklist ---

struct SetupItem {
    QString key;
    QString title;
    QString hint;
    QString target;  // the navigation id that completes it
    kit::Icon icon;
};
// The six items in their order.
const QList<SetupItem> &setupItems();
// The keys that are probed when the status does not tell them.
const QStringList &probedKeys();
using Facts = models::setup::Facts;
// The facts shown: "line" from the live status, then the loaded facts over it.
std::optional<Facts> factsView(const std::optional<Facts> &loaded, const models::CloudStatus *live);
bool checklistShown(bool deployed, const std::optional<Facts> &view, bool settings);
// The items shown: not done first, then done, each in table order.
QList<SetupItem> checklistOrder(const Facts &view);
int doneCount(const Facts &view);

// --- counters of work waiting ---

struct Tile {
    QString key;
    QString label;
    QString value;
    QString unit;
    QString hint;
    kit::Icon icon;
    QString group;
    bool alert = false;
    QString target;
};
// In this order: hand-offs, unread, open AI questions, customers.
QList<Tile> counterTiles(const models::CloudStatus *live, const Access &access);
// Columns of the counters' grid for a width and a number of tiles.
int gridColumns(int width, int tiles);

// --- the greeting banner ---

qint64 waitingCount(const models::CloudStatus *live, bool mayInbox);
qint64 unreadCount(const models::CloudStatus *live);

struct HeroInput {
    bool deployed = false;
    const models::CloudStatus *live = nullptr;
    std::optional<QString> error;  // only when deployed without a live status
    bool loaded = false;
    bool owner = false;
    bool mayBook = false;
    bool mayInbox = false;
    bool hasRecord = false;
};
QString heroSummary(const HeroInput &in);

struct HeroButtonSpec {
    QString key;  // "setup", "inbox", "calendar"
    kit::Icon icon;
    QString label;
    bool primary = false;
    qint64 badge = 0;
};
QList<HeroButtonSpec> heroButtons(const HeroInput &in);

struct HeroStat {
    QString label;
    QString value;
    QString unit;
    bool alert = false;
};
QList<HeroStat> heroStats(const HeroInput &in);

// --- today's bookings ---

// "13%", or "—" for a day without bookings.
QString todayRate(const models::TodayBookings &today);
struct TodayPart {
    QString label;
    qint64 count = 0;
    kit::StatusTone tone = kit::StatusTone::neutral;
};
// The four states in their order.
QList<TodayPart> todayParts(const models::TodayBookings &today);
// The bar's segments left to right: states with a count, then the rest
// (tone none) when the total is above their sum.
struct TodaySegment {
    std::optional<kit::StatusTone> tone;  // none: the rest
    qint64 count = 0;
};
QList<TodaySegment> todaySegments(const models::TodayBookings &today);

// --- gauges ---

enum class GaugeColor { neutral, danger, warning, ai, line };
struct GaugePill {
    QString text;
    kit::StatusTone tone = kit::StatusTone::neutral;
    std::optional<kit::Icon> icon;  // none: a dot
};
struct Gauge {
    QString title;
    QString big;
    QString unit;
    QString detail;
    QString footnote;
    double value = 0;  // 0..100
    GaugeColor color = GaugeColor::ai;
    std::optional<GaugePill> pill;
    bool action = false;
};
using ModelName = std::function<QString(const QString &modelId)>;
// The AI gauge (the external one for an external provider).
Gauge aiGauge(const models::AiQuota &quota, const std::optional<core::SharedQuota> &shared,
              const ModelName &modelName);
Gauge extGauge(const models::AiQuota &quota, const ModelName &modelName);
Gauge lineGauge(const std::optional<models::LineQuota> &quota);
// The big text's size class: at most four characters are large.
bool bigTextLarge(const QString &big);
bool showAiGauge(const models::CloudStatus *live, bool ai);
bool showLineGauge(const models::CloudStatus *live, bool settings);

// --- status section ---

// The recent list the role may see.
QList<core::AppNotification> recentFor(const QList<core::AppNotification> &recent, const Access &access);
// Where a notification leads; empty for none.
QString targetOf(const core::AppNotification &notification);
struct RecentStyle {
    kit::Icon icon;
    kit::StatusTone tone;
};
RecentStyle recentStyle(const QString &type);
// "剛剛", "n 分鐘前", "n 小時前", else "M/d HH:mm"; empty without a time.
QString ago(const std::optional<QDateTime> &at, const QDateTime &now);

struct CloudFacts {
    QString pill;
    kit::StatusTone tone = kit::StatusTone::neutral;
    QString version;
    QString cron;
    bool line = false;
    std::optional<QString> upgradeText;  // the update callout
    bool updateButton = false;
    bool connectButton = false;
    std::optional<QString> error;
};
CloudFacts cloudFacts(const std::optional<models::Workspace> &ws, const std::optional<models::CloudStatus> &status,
                      bool owner, bool settings);

struct Step {
    QString title;
    QString hint;
    bool done = false;
};
// The five steps of the first setup.
QList<Step> setupSteps(const std::optional<models::Workspace> &ws);
// The first step not done.
int currentStep(const QList<Step> &steps);

} // namespace dashboard
