/*
 * Shows the reports page: a header with refresh, a range bar for picking dates, one state view,
 * and a footnote. Without a workspace or the reports permission, the constructor stops after
 * placing a ForbiddenState. Otherwise load() asks ReportsApi for the chosen dates, and only the
 * newest answer is applied. render() then syncs the controls and calls renderContent(), which
 * keeps exactly one view in m_block: oldWorker, skeleton, sections or error. That view is rebuilt
 * only when the view kind or the (report serial, dates) pair changes. While a reload runs over a
 * report already shown, a FadeVeil fades the content down and back.
 */
#include "features/reports/reports_page.h"

#include "core/clock.h"
#include "features/reports/data/reports_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "features/dashboard/public/dashboard_layouts.h"
#include "features/reports/report_chart.h"
#include "features/reports/report_views.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using reports::Range;

namespace pages {

// Dims the content under it as an opacity on the content would over the page's
// canvas, by painting the canvas over it at the opposite strength: the
// content is painted once as usual instead of offscreen every frame.
class FadeVeil : public QWidget
{
public:
    // The veil is a child of the content it dims and ignores the mouse, so clicks still reach that
    // content. It starts hidden because opacity 1 means no dimming.
    explicit FadeVeil(QWidget *over) : QWidget(over)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Watching the parent keeps the veil sized to it and on top of it through eventFilter.
        over->installEventFilter(this);
        setGeometry(over->rect());
        hide();
        // The paint reads the canvas colour from the theme tokens, so a theme change needs a
        // repaint.
        theme::whenThemeChanges(this, [this] { update(); });
    }
    double opacity() const { return m_opacity; }
    // At opacity 1 the veil is hidden, so nothing is painted. Below 1 it is raised, because
    // siblings added since may sit above it.
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        setVisible(opacity < 1);
        if (isVisible()) {
            raise();
            update();
        }
    }

protected:
    // Only the parent's events matter here. A new child stacks above earlier ones, so the veil is
    // raised again while it is showing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            else if (event->type() == QEvent::ChildAdded && isVisible())
                raise();  // sections built while loading go under it
        }
        // The base result is passed through, so the parent still gets its resize and child events.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Opacity 0.6 paints the canvas at alpha 0.4 over the content. That looks like the content
        // drawn at 0.6 over the canvas, without an offscreen pass.
        p.fillRect(rect(), theme::withAlpha(theme::AppTheme::tokens().canvas, 1 - m_opacity));
    }

private:
    double m_opacity = 1;
};


namespace {

// The same text appears when the permission is missing at construction and when the worker answers
// "forbidden".
const QString kForbiddenText = u"營運報表只有店主與店長可以查看。"_s;
constexpr int kGap = theme::space::lg;

// These ids are also the segment ids of the range control. Custom leaves the switch and shares the
// final return.
QString rangeId(Range r)
{
    switch (r) {
    case Range::week:
        return u"week"_s;
    case Range::month:
        return u"month"_s;
    case Range::lastMonth:
        return u"lastMonth"_s;
    case Range::custom:
        break;
    }
    return u"custom"_s;
}

// Reverses rangeId by trying each range. An unknown id falls back to month.
Range rangeOfId(const QString &id)
{
    for (const Range r : {Range::week, Range::month, Range::lastMonth, Range::custom})
        if (rangeId(r) == id)
            return r;
    return Range::month;
}

// Only the ApiException alternative of the error variant carries a status and an error code.
// Anything else gives nullptr.
const core::ApiException *apiErrorOf(const std::optional<core::ApiError> &error)
{
    return error ? std::get_if<core::ApiException>(&*error) : nullptr;
}

// A 404 or a "not_found" code is read as a worker without the reports endpoint, and renderContent
// shows the update callout for it.
bool oldWorker(const std::optional<core::ApiError> &error)
{
    const core::ApiException *e = apiErrorOf(error);
    return e && (e->status == 404 || e->error == "not_found"_L1);
}

// A "forbidden" code makes render() swap the whole body for the ForbiddenState.
bool forbidden(const std::optional<core::ApiError> &error)
{
    const core::ApiException *e = apiErrorOf(error);
    return e && e->error == "forbidden"_L1;
}

// The box that shows the dates and opens the picker: a calendar icon, the
// two dates and the day count.
class RangeButton : public QAbstractButton
{
public:
    // A fixed size policy makes the width follow sizeHint, which changes whenever the texts
    // change.
    RangeButton()
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"選擇其他日期"_s);
        setFixedHeight(theme::size::control);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    // The combined string becomes the button's text, while paintEvent draws the two parts in their
    // own fonts. updateGeometry is needed because sizeHint depends on both widths.
    void setTexts(const QString &dates, const QString &days)
    {
        m_dates = dates;
        m_days = days;
        setText(dates + u"  "_s + days);
        updateGeometry();
        update();
    }
    // The width repeats the paint layout: 12 padding, icon, 8 gap, dates width, 8 gap, days width,
    // 12 padding, rounded up. Change both together.
    QSize sizeHint() const override
    {
        const QFontMetricsF strong(datesFont());
        const QFontMetricsF small(theme::font(theme::TextStyle::bodySmall));
        const double w = kPadX + theme::size::iconSmall + kIconGap + strong.horizontalAdvance(m_dates) + kIconGap
                         + small.horizontalAdvance(m_days) + kPadX;
        return QSize(int(std::ceil(w)), theme::size::control);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const theme::AppTokens &t = theme::AppTheme::tokens();
        const theme::ColorScheme &s = theme::AppTheme::scheme();
        p.setPen(QPen(hasFocus() ? t.focusRing : t.border, 1));
        p.setBrush(underMouse() ? t.hover : s.surface);
        // A half-pixel inset keeps the 1-wide border inside the widget and sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                          theme::radius::control);
        double x = kPadX;
        const double iconSize = theme::size::iconSmall;
        kit::paintIcon(&p, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), kit::Icon::event,
                       t.groupColor(u"reports"_s).color);
        x += iconSize + kIconGap;
        const QFont strong = datesFont();
        p.setFont(strong);
        p.setPen(s.onSurface);
        const double datesW = QFontMetricsF(strong).horizontalAdvance(m_dates);
        // The extra pixel keeps the last glyph from being clipped when the measured width is
        // fractional.
        p.drawText(QRectF(x, 0, datesW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_dates);
        x += datesW + kIconGap;
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        p.setPen(t.textFaint);
        // The day count gets whatever width remains after the dates.
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_days);
    }
    // The fill depends on underMouse, so entering and leaving must repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    static constexpr double kPadX = 12;
    static constexpr double kIconGap = 8;
    // The same font is used for measuring and drawing, so the measured width and the drawn text
    // agree.
    static QFont datesFont() { return theme::font(theme::TextStyle::bodyMedium, 0, 600); }

    QString m_dates;
    QString m_days;
};

// Placeholder shapes of the sections while the first report loads.
QWidget *reportSkeleton()
{
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Each row holds count skeleton cards that share the width equally, each with the given line
    // count and height.
    const auto row = [](int count, int lines, int height) {
        auto *r = new QHBoxLayout;
        r->setSpacing(kGap);
        for (int k = 0; k < count; ++k)
            r->addWidget(new kit::SkeletonCard(lines, height), 1);
        return r;
    };
    // The shapes follow the sections: two rows of three tiles, the chart card, then a pair of
    // cards.
    box->addLayout(row(3, 2, 112));
    box->addSpacing(kGap);
    box->addLayout(row(3, 2, 112));
    box->addSpacing(theme::space::xxxl);
    box->addWidget(new kit::SkeletonCard(4, 320));
    box->addSpacing(kGap);
    box->addLayout(row(2, 2, 240));
    return w;
}

// Children in rows of a width-given column count, as tall as the tallest.
dashboard::RowGrid *grid(int wideFrom, int wideColumns, int narrowColumns, const QList<QWidget *> &items)
{
    // The column count depends only on width: any width at or above wideFrom gets wideColumns, and
    // narrower gets narrowColumns. The second lambda argument is ignored.
    auto *g = new dashboard::RowGrid(
        [wideFrom, wideColumns, narrowColumns](int width, int) {
            return width >= wideFrom ? wideColumns : narrowColumns;
        },
        true);
    g->setOrder(items);
    return g;
}

} // namespace

// Delegates with default options, so now() uses the workspace's clock or the system clock.
ReportsPage::ReportsPage(core::WorkspaceController *ws, QWidget *parent) : ReportsPage(ws, Options{}, parent) {}

ReportsPage::ReportsPage(core::WorkspaceController *ws, const Options &options, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_options(options)
{
    setObjectName(u"reportsPage"_s);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // In this case none of the bar, body, chart or timer exist. m_view "forbidden" makes onWs,
    // pick, load and render return early.
    if (!ws || !ws->can(u"reports"_s)) {
        m_view = u"forbidden"_s;
        m_forbidden = new kit::ForbiddenState(kForbiddenText, this);
        m_outer->addWidget(m_forbidden);
        return;
    }
    // The page starts on the month range around now().
    m_dates = *reports::rangeFor(Range::month, now());

    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s);
    m_refresh->setObjectName(u"reportsRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
    auto *header = new kit::PageHeader(u"營運報表"_s, u"預約、營收、顧客與 AI 客服的表現（依預約時間，台灣時區）"_s,
                                       {m_refresh});

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, theme::space::xl);
    column->setSpacing(0);

    // The range bar.
    auto *bar = new QWidget;
    bar->setObjectName(u"reportsRangeBar"_s);
    auto *flow = new kit::FlowLayout(bar, theme::space::md, theme::space::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    QList<kit::SegmentedControl::Segment> segments;
    for (const Range r : {Range::week, Range::month, Range::lastMonth, Range::custom}) {
        kit::SegmentedControl::Segment s;
        s.id = rangeId(r);
        s.label = reports::rangeCaption(r);
        if (r == Range::custom)
            s.icon = kit::Icon::event;
        segments << s;
    }
    m_segments = new kit::SegmentedControl(segments, rangeId(m_range));
    m_segments->setObjectName(u"reportsRange"_s);
    // The segment id is mapped back to a range. Choosing custom opens the picker rather than
    // loading at once.
    connect(m_segments, &kit::SegmentedControl::changed, this, [this](const QString &id) { pick(rangeOfId(id)); });
    flow->addWidget(m_segments);
    auto *rangeButton = new RangeButton;
    rangeButton->setObjectName(u"reportsRangeButton"_s);
    m_rangeButton = rangeButton;
    // The date box also opens the picker, with the current dates as its starting range.
    connect(m_rangeButton, &QAbstractButton::clicked, this, [this] { pick(Range::custom); });
    flow->addWidget(m_rangeButton);
    m_spinner = new kit::Spinner(16, theme::colorOf(theme::Role::primary));
    m_spinner->hide();
    flow->addWidget(m_spinner);
    column->addWidget(bar);
    column->addSpacing(theme::space::xxl);

    // m_block holds one state view at a time. It is also the parent of the fade veil, so the veil
    // covers only this part.
    m_block = new QWidget;
    m_block->setObjectName(u"reportsContent"_s);
    m_blockBox = new QVBoxLayout(m_block);
    m_blockBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_block);

    m_note = new QWidget;
    m_note->setObjectName(u"reportsNote"_s);
    auto *noteRow = new QHBoxLayout(m_note);
    noteRow->setContentsMargins(0, theme::space::xxl, 0, 0);
    noteRow->setSpacing(theme::space::xsSm);
    noteRow->addWidget(new kit::IconView(kit::Icon::info, theme::size::iconTiny, theme::colorOf(theme::Role::textFaint)),
                       0, Qt::AlignTop);
    auto *noteText = new kit::Text(u"營收＝已完成預約的實收金額（在預約詳情填寫）；回客＝區間之前也完成過預約的顧客。"_s,
                                   theme::TextStyle::bodySmall, theme::Role::textFaint);
    noteText->setWordWrap(true);
    noteRow->addWidget(noteText, 1);
    // The footnote explains revenue and returning customers, so it shows only once a report is
    // held.
    m_note->hide();
    column->addWidget(m_note);
    column->addStretch(1);

    m_body = new kit::PageBody(header, {content}, kMaxWidth, this);
    m_outer->addWidget(m_body);
    // A pull reloads. If a load started, its answer calls refreshDone. If load() returned early,
    // the indicator is stopped here instead.
    m_body->setRefreshAction([this] {
        load();
        if (!m_loading)
            m_body->refreshDone();
    });

    // The chart lives as long as the page, so a held day survives a new list.
    m_chart = new reports::DailyChart(this);
    m_chart->setObjectName(u"reportsDailyChart"_s);
    m_chart->hide();

    // Fixed colours in the cards follow a theme change once it settles.
    auto *themeSettle = new QTimer(this);
    themeSettle->setSingleShot(true);
    themeSettle->setInterval(theme::AppTheme::kSwitchDurationMs + 50);
    connect(themeSettle, &QTimer::timeout, this, [this] {
        m_builtFor.reset();
        renderContent();
    });
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, themeSettle, qOverload<>(&QTimer::start));

    // Workspace changes may make the page ready. The zero-delay call makes the first attempt once
    // the event loop runs, after construction.
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, &ReportsPage::onWs);
    // The first render shows the skeleton, because there is no report and no error yet.
    render();
    QTimer::singleShot(0, this, &ReportsPage::onWs);
}

ReportsPage::~ReportsPage() = default;

// Clocks are chosen in order: the options' clock, then the workspace's clock, then the system
// clock.
QDateTime ReportsPage::now() const
{
    if (m_options.clock)
        return m_options.clock->now();
    if (m_ws && m_ws->clock())
        return m_ws->clock()->now();
    return core::Clock::system()->now();
}

// The worker API is made on first use and owned by the page.
core::WorkerApi *ReportsPage::api()
{
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

// A load needs a workspace that is deployed and needs no upgrade.
bool ReportsPage::ready() const
{
    return m_ws && m_ws->workspace() && m_ws->workspace()->deployed() && !m_ws->workspace()->upgradeRequired();
}

// Loads automatically only once. It does nothing after a report or an error has arrived, or while
// loading. Later loads come from the user.
void ReportsPage::onWs()
{
    if (m_view == "forbidden"_L1 || m_report || m_error || m_loading || !ready())
        return;
    load();
}

void ReportsPage::pick(Range range)
{
    if (m_view == "forbidden"_L1)
        return;
    // Preset ranges get their dates from now() and load at once.
    if (range != Range::custom) {
        m_range = range;
        m_dates = *reports::rangeFor(range, now());
        load();
        return;
    }
    // The picker allows at most 366 days, from 1 January three years before today's year through
    // today. It opens on the current dates.
    const QDate today = now().date();
    kit::DateRangeOptions o;
    o.help = u"選擇報表區間（最多 366 天）"_s;
    o.maxDays = 366;
    o.initial = kit::DateRange{m_dates.start, m_dates.end};
    o.first = QDate(today.year() - 3, 1, 1);
    o.last = today;
    o.today = today;
    // The page may be deleted while the dialog is open. The guarded pointer turns the answer into
    // a no-op then.
    kit::pickDateRange(window(), o, [self = QPointer<ReportsPage>(this)](std::optional<kit::DateRange> picked) {
        if (!self)
            return;
        // On cancel, render() puts the range control back on m_range, since it may already show
        // custom.
        if (!picked || !picked->from.isValid() || !picked->to.isValid()) {
            self->render();
            return;
        }
        self->m_range = Range::custom;
        // If clampCustom cut the range, its end differs from the picked end, which triggers the
        // notice.
        self->m_dates = reports::clampCustom({picked->from, picked->to});
        // A longer range is cut to its first 366 days: say so.
        if (self->m_dates.end != picked->to)
            kit::showFloatingNotice(self, u"報表區間最多 366 天，已改為 "_s + self->m_dates.start.toString(u"yyyy/M/d"_s)
                                              + u" – "_s + self->m_dates.end.toString(u"yyyy/M/d"_s));
        self->load();
    });
}

void ReportsPage::load()
{
    if (m_view == "forbidden"_L1 || !m_ws)
        return;
    // g tags this request. Any later load raises m_generation, so an older answer is not applied.
    const int g = ++m_generation;
    m_loading = true;
    // The error is cleared so the page leaves the error view. The held report stays and is shown
    // dimmed until the answer comes.
    m_error.reset();
    render();
    core::ReportsApi(api()).load(m_dates.start, m_dates.end, this, [this, g](const core::ApiResult<reports::Report> &r) {
        const bool taken = g == m_generation;
        if (taken) {
            // A pull's turning indicator stops with the newest load.
            m_body->refreshDone();
            if (r.ok()) {
                m_report = r.value();
                // The serial counts reports received. A reload of the same dates still changes it,
                // which makes renderContent rebuild.
                ++m_reportSerial;
            } else {
                m_error = r.error();
            }
            m_loading = false;
            render();
        }
        // Every answer is announced, with taken saying whether it was applied or superseded.
        Q_EMIT answered(g, taken);
    });
}

void ReportsPage::render()
{
    // This is true only when the constructor stopped at the forbidden state. There is no body or
    // bar to update then.
    if (m_view == "forbidden"_L1 && m_forbidden && !m_body)
        return;
    const bool refused = forbidden(m_error);
    // The forbidden state is created on the first refusal from the worker and reused after that.
    if (refused && !m_forbidden) {
        m_forbidden = new kit::ForbiddenState(kForbiddenText, this);
        m_outer->addWidget(m_forbidden);
    }
    if (m_forbidden)
        m_forbidden->setVisible(refused);
    m_body->setVisible(!refused);

    m_refresh->setEnabled(!m_loading);
    m_segments->setCurrent(rangeId(m_range));
    static_cast<RangeButton *>(m_rangeButton)->setTexts(rangeText(m_dates), daysText(m_dates));
    m_spinner->setVisible(m_loading);
    m_note->setVisible(m_report.has_value());
    renderContent();
    // Dimming happens only for a reload over a held report. A first load shows the skeleton at
    // full strength.
    setOpacity(m_loading && m_report ? kDimmed : 1);
    // Once refused, later picks, loads and workspace changes return early.
    if (refused)
        m_view = u"forbidden"_s;
}

void ReportsPage::renderContent()
{
    // m_blockBox is null when the constructor stopped at the forbidden state.
    if (!m_blockBox)
        return;
    // The worker-version case wins over everything. When a reload fails while a report is held,
    // the error view replaces the sections.
    QString view;
    if (oldWorker(m_error))
        view = u"oldWorker"_s;
    else if (!m_error && !m_report)
        view = u"skeleton"_s;
    else if (!m_error)
        view = u"sections"_s;
    else
        view = u"error"_s;
    // This case arises when new dates start loading while the old report is shown: the sections
    // stay and only the trend is recomputed for the new dates. The answer then bumps the serial
    // and forces a full rebuild.
    if (view == "sections"_L1 && m_view == view && m_stateView && m_builtFor && m_builtFor->first == m_reportSerial
        && m_builtFor->second != m_dates) {
        // New dates over the report held: only the trend reads the dates.
        showTrend();
        m_builtFor = std::pair(m_reportSerial, m_dates);
        return;
    }
    // The error and oldWorker views are always rebuilt so they show the latest error. Sections are
    // rebuilt when the report serial or the dates differ from the last build.
    const bool rebuild = view != m_view || view == "error"_L1 || view == "oldWorker"_L1
                         || (view == "sections"_L1 && m_builtFor != std::pair(m_reportSerial, m_dates));
    m_view = view;
    // A repeated skeleton, or unchanged sections, keeps the view as it is.
    if (!rebuild && m_stateView)
        return;
    if (m_stateView) {
        // The chart outlives the sections it sat in.
        if (m_chart->parentWidget() != this) {
            m_chart->hide();
            m_chart->setParent(this);
        }
        m_blockBox->removeWidget(m_stateView);
        m_stateView->hide();
        // deleteLater is used because the retry button inside this view can be the sender of the
        // click that led here.
        m_stateView->deleteLater();
        m_stateView = nullptr;
    }
    // These point into the view being replaced.
    m_tiles.clear();
    m_trend = nullptr;
    m_builtFor.reset();
    QWidget *v = nullptr;
    if (view == "oldWorker"_L1) {
        // Only the owner is pointed to the settings screen. Other roles are told to ask the owner.
        const bool owner = m_ws && m_ws->role() == "owner"_L1;
        v = new kit::Callout(owner ? u"營運報表需要雲端客服 0.5 以上，請到「設定 › 雲端客服」更新。"_s
                                   : u"營運報表需要雲端客服 0.5 以上，請通知店主更新。"_s,
                             kit::StatusTone::warning, kit::Icon::systemUpdate, u"需要更新雲端客服"_s);
    } else if (view == "skeleton"_L1) {
        v = reportSkeleton();
    } else if (view == "sections"_L1) {
        v = buildSections();
        // Records what the sections were built from, for the checks above.
        m_builtFor = std::pair(m_reportSerial, m_dates);
    } else {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
        retry->setObjectName(u"reportsRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
        v = new kit::Callout(core::errorText(*m_error), kit::StatusTone::danger, kit::Icon::error, u"無法載入報表"_s,
                             retry);
    }
    v->setObjectName(u"reportsStateView"_s);
    m_stateView = v;
    m_blockBox->addWidget(v);
}

QWidget *ReportsPage::buildSections()
{
    // Called only from the "sections" branch, which requires a held report.
    const reports::Report &report = *m_report;
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    // Key figures.
    const QMap<QString, qint64> &byStatus = report.bookings.byStatus;
    // A status missing from the map counts as 0.
    const qint64 completed = byStatus.value(u"completed"_s, 0);
    const qint64 cancelled = byStatus.value(u"cancelled"_s, 0);
    const auto &bookings = report.bookings;
    const double revenue = report.revenue.total;
    const qint64 fresh = report.customers.fresh;
    const qint64 returning = report.customers.returning;
    const qint64 questions = report.ai.questions;
    // Each tile is registered under its label, which tile() and tileLabels() read.
    const auto tile = [this](const QString &label, const QString &value, kit::Icon icon, const QString &hint,
                             const QString &groupKey, const QString &unit = {},
                             std::optional<QColor> color = std::nullopt) {
        kit::StatTile::Options o;
        o.hint = hint;
        // A large figure in a narrow tile shrinks before it is cut.
        o.fitValue = true;
        o.group = groupKey;
        o.unit = unit;
        o.color = color;
        auto *t = new kit::StatTile(label, value, icon, o);
        m_tiles.append({label, t});
        return static_cast<QWidget *>(t);
    };
    const QList<QWidget *> tiles{
        tile(u"營收"_s, kit::fmtMoney(revenue), kit::Icon::store,
             u"平均每筆 "_s + kit::fmtMoney(completed > 0 ? revenue / double(completed) : 0), u"reports"_s),
        tile(u"預約數"_s, kit::fmtInt(double(bookings.total)), kit::Icon::eventNote,
             u"完成 "_s + kit::fmtInt(double(completed)) + u" · 取消 "_s + kit::fmtInt(double(cancelled)),
             u"bookings"_s, u"筆"_s),
        tile(u"到店顧客"_s, kit::fmtInt(double(fresh + returning)), kit::Icon::people,
             u"新客 "_s + kit::fmtInt(double(fresh)) + u" · 回客 "_s + kit::fmtInt(double(returning)),
             u"customers"_s, u"位"_s),
        tile(u"未到率"_s, reports::fmtPct(bookings.noShowRate), kit::Icon::eventBusy,
             u"取消率 "_s + reports::fmtPct(bookings.cancelRate), QString(), QString(),
             theme::AppTheme::tokens().danger),
        tile(u"顧客確認會到"_s, reports::fmtPct(bookings.confirmRate),
             kit::Icon::calendarCheck, u"收到提醒後按「確認會到」"_s, u"line"_s),
        tile(u"AI 回答率"_s, reports::fmtPct(report.ai.answerRate), kit::Icon::sparkle,
             u"共 "_s + kit::fmtInt(double(questions)) + u" 則提問"_s, u"ai"_s),
    };
    // Six tiles fill 2 rows of 3 at or above kTilesWideFrom, or 3 rows of 2 below it.
    auto *tileGrid = grid(kTilesWideFrom, 3, 2, tiles);
    tileGrid->setObjectName(u"reportsTiles"_s);
    box->addWidget(tileGrid);

    // Trend.
    box->addWidget(reports::eyebrow(u"趨勢"_s));
    // m_trend is null at this point, so this only fills m_trendSubtitle and the chart for the card
    // made below.
    showTrend();
    auto *chartBox = new QWidget;
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->addWidget(m_chart);
    // The chart was hidden while parked on the page.
    m_chart->show();
    auto *trend = new kit::SectionCard(u"每日預約與營收"_s, m_trendSubtitle, kit::Icon::history, chartBox,
                                       QMargins(theme::space::md, theme::space::lg, theme::space::md, theme::space::md),
                                       new reports::ChartLegend, u"reports"_s);
    trend->setObjectName(u"reportsTrend"_s);
    m_trend = trend;
    box->addWidget(trend);
    box->addSpacing(kGap);
    box->addWidget(grid(kPairsWideFrom, 2, 1, {reports::heatmapCard(report), reports::statusCard(report)}));

    box->addWidget(reports::eyebrow(u"排行"_s));
    auto *services = reports::rankCard(u"服務項目"_s, kit::Icon::designTool, reports::serviceRanks(report), u"筆"_s);
    services->setObjectName(u"reportsServices"_s);
    auto *resources = reports::rankCard(u"人員與資源"_s, kit::Icon::group, reports::resourceRanks(report), u"筆"_s);
    resources->setObjectName(u"reportsResources"_s);
    box->addWidget(grid(kPairsWideFrom, 2, 1, {services, resources}));
    box->addSpacing(kGap);
    auto *customersPair = grid(kPairsWideFrom, 2, 1, {reports::customersCard(report), reports::topCustomersCard(report)});
    customersPair->setObjectName(u"reportsCustomers"_s);
    box->addWidget(customersPair);

    box->addWidget(reports::eyebrow(u"客服"_s));
    auto *ai = reports::aiCard(report);
    ai->setObjectName(u"reportsAi"_s);
    auto *inbox = reports::inboxCard(report);
    inbox->setObjectName(u"reportsInbox"_s);
    box->addWidget(grid(kPairsWideFrom, 2, 1, {ai, inbox}));
    return w;
}

void ReportsPage::showTrend()
{
    const reports::Report &report = *m_report;
    const QList<reports::Day> days = reports::days(report, m_dates.start, m_dates.end);
    m_chart->setDays(days);
    // An empty day list counts as 1 day, avoiding division by zero. For example, 30 bookings over
    // 7 days reads "日均 4.3 筆".
    const double count = days.isEmpty() ? 1 : double(days.size());
    const double revenue = report.revenue.total;
    QStringList parts{u"日均 "_s + QString::number(double(report.bookings.total) / count, 'f', 1) + u" 筆"_s,
                      u"日均營收 "_s + kit::fmtMoney(revenue / count)};
    // The busiest day is named only when it has at least one booking.
    if (const std::optional<reports::Day> busiest = reports::busiestDay(days); busiest && busiest->count > 0)
        parts << u"最多 "_s + reports::fmtMonthDay(busiest->date) + u"（"_s + QString::number(busiest->count)
                     + u" 筆）"_s;
    m_trendSubtitle = parts.join(u" · "_s);
    // On the date-only path the card already exists, so its subtitle is updated in place.
    if (m_trend)
        m_trend->header()->setSubtitle(m_trendSubtitle);
}

void ReportsPage::setOpacity(double opacity)
{
    // The same target leaves any running fade alone.
    if (opacity == m_opacity)
        return;
    // The fade starts from the veil's current opacity, so a reversal mid-fade continues from where
    // it is. The first fade starts from 1.
    const double from = m_fade ? m_fade->opacity() : 1;
    m_opacity = opacity;
    if (!m_fade)
        m_fade = new FadeVeil(m_block);
    // The veil is set to the start value at once, so a newly created veil is in step with the
    // animation.
    m_fade->setOpacity(from);
    if (!m_fadeAnimation) {
        m_fadeAnimation = new QVariantAnimation(this);
        m_fadeAnimation->setDuration(kFadeMs);
        connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (m_fade)
                m_fade->setOpacity(v.toDouble());
        });
    }
    // Stopping first lets the same animation be restarted with new ends.
    m_fadeAnimation->stop();
    m_fadeAnimation->setStartValue(from);
    m_fadeAnimation->setEndValue(opacity);
    m_fadeAnimation->start();
}

// Searches the tiles of the current sections by label. Returns nullptr when no sections are built
// or the label is not found.
kit::StatTile *ReportsPage::tile(const QString &label) const
{
    for (const auto &entry : m_tiles)
        if (entry.first == label)
            return entry.second;
    return nullptr;
}

QStringList ReportsPage::tileLabels() const
{
    QStringList out;
    for (const auto &entry : m_tiles)
        out << entry.first;
    return out;
}

QString ReportsPage::trendSubtitle() const
{
    // The subtitle is empty unless the sections are the current view.
    return m_view == "sections"_L1 ? m_trendSubtitle : QString();
}

QString ReportsPage::rangeText(const reports::Dates &dates)
{
    return reports::fmtRangeDate(dates.start) + u" – "_s + reports::fmtRangeDate(dates.end);
}

QString ReportsPage::daysText(const reports::Dates &dates)
{
    return QString::number(dates.length()) + u" 天"_s;
}

// The reports' registration.
PageDefinition reportsPageDefinition()
{
    // Registers the page: it needs the worker, lists what the guard screen promises, builds a page
    // for the context's workspace, and adds a search entry that needs the reports permission.
    PageDefinition definition;
    definition.id = core::NavPage::reports;
    definition.headerIcon = kit::Icon::barChart;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::barChart;
    definition.element.guardLines = {u"預約數、營收與熱門時段"_s, u"新客與回客、熱門服務"_s, u"AI 回答率與收件匣回覆速度"_s};
    definition.element.make = [](const PageContext &c) -> QWidget * { return new ReportsPage(c.ws); };
    definition.sections = {
        {.id = u"dashboard.reports"_s, .group = u"overview"_s, .label = u"營運報表"_s, .icon = u"bar_chart"_s,
         .description = u"預約、營收、顧客與 AI 客服的統計"_s,
         .keywords = {u"報表"_s, u"統計"_s, u"營收"_s, u"分析"_s, u"report"_s}, .permissions = {u"reports"_s},
         .place = 20},
    };
    return definition;
}

} // namespace pages
