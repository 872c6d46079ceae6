#pragma once

#include "pages/page_registry.h"
#include "features/dashboard/dashboard_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class Clock;
class NotificationWatcher;
class SharedQuotaController;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class Callout;
class PageBody;
class PageHeader;
class StatTile;
} // namespace kit

namespace dashboard {
class CardPair;
class CloudCard;
class FirstSetupCard;
class Hero;
class QuotaCard;
class RecentCard;
class RowGrid;
class SetupChecklist;
class TodayCard;
} // namespace dashboard

namespace pages {

// The home page ("工作台"): what the workspace controller and the
// notification watcher hold, gathered into a greeting, counters of work
// waiting, today's bookings and quotas, the setup steps still open, the
// cloud service or the first setup, and the latest notifications. Every
// part is made once and updated in place on each change; the page fetches
// only the setup facts, once per Worker address.
class DashboardPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    using Go = std::function<void(const QString &id)>;

    struct Options {
        core::Clock *clock = nullptr;  // the session's when none
        // The shell's navigation; the shell scope's when none.
        Go go;
    };

    static constexpr int kMaxWidth = 1180;

    DashboardPage(core::WorkspaceController *ws, core::NotificationWatcher *notifier, OpenWizard openWizard,
                  const Options &options, QWidget *parent = nullptr);
    DashboardPage(core::WorkspaceController *ws, core::NotificationWatcher *notifier, OpenWizard openWizard,
                  QWidget *parent = nullptr);
    ~DashboardPage() override;

    core::NavPage navPage() const override { return core::NavPage::dashboard; }
    QString section() const override { return QStringLiteral("home"); }
    void setSection(const QString &) override {}

    // --- state ---
    const std::optional<dashboard::Facts> &setupFacts() const { return m_setup; }
    bool setupLoading() const { return m_setupLoading; }
    const std::optional<QString> &setupFor() const { return m_setupFor; }
    // The facts the checklist shows (the live LINE state under the loaded facts).
    std::optional<dashboard::Facts> factsView() const;
    int setupLoads() const { return m_setupLoads; }
    int rebuilds() const { return m_rebuilds; }

    // --- actions ---
    // Forgets the Worker address, reloads the workspace, then loads the setup
    // facts when due; done runs once the workspace reply is handled.
    void refresh(std::function<void()> done = {});
    void maybeLoadSetup();
    // Works every value out anew and shows it.
    void rebuild();

    // --- parts (tests, screenshots) ---
    kit::PageHeader *header() const { return m_header; }
    kit::Button *refreshButton() const { return m_refresh; }
    kit::PageBody *body() const { return m_body; }
    dashboard::Hero *hero() const { return m_hero; }
    kit::Callout *aiCallout() const { return m_aiCallout; }
    QWidget *tilesSection() const { return m_tilesSection; }
    dashboard::RowGrid *tileGrid() const { return m_tileGrid; }
    kit::StatTile *tile(const QString &key) const;
    // The keys of the counter tiles shown, in order.
    QStringList tileKeys() const;
    QWidget *todaySection() const { return m_todaySection; }
    dashboard::TodayCard *todayCard() const { return m_today; }
    dashboard::QuotaCard *quotaCard() const { return m_quota; }
    dashboard::CardPair *todayPair() const { return m_todayPair; }
    dashboard::SetupChecklist *checklist() const { return m_checklist; }
    QWidget *statusEyebrow() const { return m_statusEyebrow; }
    dashboard::CloudCard *cloudCard() const { return m_cloud; }
    dashboard::FirstSetupCard *setupCard() const { return m_setupCard; }
    dashboard::RecentCard *recentCard() const { return m_recent; }
    dashboard::CardPair *statusPair() const { return m_statusPair; }

Q_SIGNALS:
    // A load of the setup facts ended and its result was taken.
    void setupLoaded();

protected:
    bool event(QEvent *event) override;

private:
    struct Snapshot;
    void build();
    QWidget *buildHero();
    QWidget *buildAiCallout();
    QWidget *buildTiles();
    QWidget *buildToday();
    QWidget *buildChecklist();
    QWidget *buildStatus();
    void showHero(const Snapshot &v);
    void showCounters(const Snapshot &v);
    void showTodayAndQuota(const Snapshot &v);
    void showStatus(const Snapshot &v);
    void go(const QString &id);
    void openWizard(bool upgrade);
    void openNotification(const core::AppNotification &notification);
    void loadSetup();
    void bindSharedQuota();
    QDateTime now() const;
    core::WorkerApi *api();

    QPointer<core::WorkspaceController> m_ws;
    QPointer<core::NotificationWatcher> m_notifier;
    QPointer<core::SharedQuotaController> m_sharedQuota;
    OpenWizard m_openWizard;
    Options m_options;
    core::WorkerApi *m_api = nullptr;

    std::optional<dashboard::Facts> m_setup;
    bool m_setupLoading = false;
    std::optional<QString> m_setupFor;
    int m_setupLoads = 0;
    int m_rebuilds = 0;

    kit::PageHeader *m_header;
    kit::Button *m_refresh;
    kit::PageBody *m_body;
    dashboard::Hero *m_hero;
    kit::Callout *m_aiCallout;
    QWidget *m_tilesSection;
    dashboard::RowGrid *m_tileGrid;
    QList<std::pair<QString, kit::StatTile *>> m_tiles;
    QWidget *m_todaySection;
    dashboard::TodayCard *m_today;
    dashboard::QuotaCard *m_quota;
    dashboard::CardPair *m_todayPair;
    dashboard::SetupChecklist *m_checklist;
    QWidget *m_statusEyebrow;
    QWidget *m_statusGap;
    QWidget *m_statusLead;
    dashboard::CloudCard *m_cloud;
    dashboard::FirstSetupCard *m_setupCard;
    dashboard::RecentCard *m_recent;
    dashboard::CardPair *m_statusPair;
};

} // namespace pages
