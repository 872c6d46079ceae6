#pragma once

#include "core/api_errors.h"
#include "pages/page_registry.h"
#include "features/reports/report_data.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVariantAnimation;
class QVBoxLayout;

namespace core {
class Clock;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class IconButton;
class PageBody;
class SectionCard;
class SegmentedControl;
class Spinner;
class StatTile;
} // namespace kit
namespace reports {
class DailyChart;
}

namespace pages {

class FadeVeil;

// "營運報表": the shop's bookings, revenue, customers, AI and inbox over a
// chosen range, read with one request. Only the answer to the last request
// started is taken; while one loads, the report held stays on screen, dimmed.
class ReportsPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1180;
    static constexpr double kDimmed = 0.55;
    static constexpr int kFadeMs = 120;
    // Tiles three to a row from this width, pairs side by side from the next.
    static constexpr int kTilesWideFrom = 600;
    static constexpr int kPairsWideFrom = 760;

    struct Options {
        core::Clock *clock = nullptr;  // the workspace controller's when none
    };

    ReportsPage(core::WorkspaceController *ws, const Options &options, QWidget *parent = nullptr);
    explicit ReportsPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~ReportsPage() override;

    core::NavPage navPage() const override { return core::NavPage::reports; }
    QString section() const override { return {}; }
    void setSection(const QString &) override {}

    // --- state ---
    reports::Range range() const { return m_range; }
    const reports::Dates &dates() const { return m_dates; }
    const std::optional<reports::Report> &report() const { return m_report; }
    const std::optional<core::ApiError> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    int generation() const { return m_generation; }
    // "forbidden", "oldWorker", "skeleton", "sections" or "error".
    QString view() const { return m_view; }
    // The opacity the content block is heading for.
    double contentOpacity() const { return m_opacity; }

    // --- actions ---
    void pick(reports::Range range);
    void load();

    // --- parts (tests, screenshots) ---
    kit::PageBody *body() const { return m_body; }
    kit::IconButton *refreshButton() const { return m_refresh; }
    kit::SegmentedControl *rangeControl() const { return m_segments; }
    QAbstractButton *rangeButton() const { return m_rangeButton; }
    kit::Spinner *spinner() const { return m_spinner; }
    QWidget *contentBlock() const { return m_block; }
    QWidget *stateView() const { return m_stateView; }
    QWidget *noteLine() const { return m_note; }
    reports::DailyChart *chart() const { return m_chart; }
    kit::StatTile *tile(const QString &label) const;
    // The tiles' labels in order (empty unless the sections show).
    QStringList tileLabels() const;
    QString trendSubtitle() const;

    // "2026/3/1 – 2026/3/31" and "31 天".
    static QString rangeText(const reports::Dates &dates);
    static QString daysText(const reports::Dates &dates);

Q_SIGNALS:
    // An answer arrived, taken or not (tests).
    void answered(int generation, bool taken);

private:
    QWidget *buildRangeBar();
    QWidget *buildNote();
    void onWs();
    bool ready() const;
    QDateTime now() const;
    core::WorkerApi *api();
    void render();
    void renderContent();
    QWidget *buildSections();
    // The chart's days and the trend card's subtitle for the dates chosen.
    void showTrend();
    void setOpacity(double opacity);

    QPointer<core::WorkspaceController> m_ws;
    Options m_options;
    core::WorkerApi *m_api = nullptr;

    reports::Range m_range = reports::Range::month;
    reports::Dates m_dates;
    std::optional<reports::Report> m_report;
    std::optional<core::ApiError> m_error;
    bool m_loading = false;
    int m_generation = 0;
    // Bumped with every report taken; the sections are built for one.
    int m_reportSerial = 0;
    std::optional<std::pair<int, reports::Dates>> m_builtFor;
    QString m_view;
    double m_opacity = 1;

    QVBoxLayout *m_outer = nullptr;
    kit::PageBody *m_body = nullptr;
    QWidget *m_forbidden = nullptr;
    kit::IconButton *m_refresh = nullptr;
    kit::SegmentedControl *m_segments = nullptr;
    QAbstractButton *m_rangeButton = nullptr;
    kit::Spinner *m_spinner = nullptr;
    QWidget *m_block = nullptr;
    QVBoxLayout *m_blockBox = nullptr;
    QWidget *m_stateView = nullptr;
    QWidget *m_note = nullptr;
    reports::DailyChart *m_chart = nullptr;
    kit::SectionCard *m_trend = nullptr;
    QList<std::pair<QString, kit::StatTile *>> m_tiles;
    QString m_trendSubtitle;
    FadeVeil *m_fade = nullptr;
    QVariantAnimation *m_fadeAnimation = nullptr;
};

} // namespace pages
