/*
 * Builds the performance panel shown under a selected staff member. A header holds the avatar,
 * title, date range and period controls; a thin progress bar sits below it; the body shows an
 * unlinked notice, a skeleton, an error with retry, or the results. reload() numbers each request
 * and drops any reply that is not the latest, so switching periods quickly never displays an older
 * result. render() then rebuilds the body from scratch. Results fill five KPI tiles laid out by
 * KpiGrid, a per-service table and a booking list whose rows open the booking.
 */
#include "features/staff/staff_performance.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/format.h"
#include "widgets/common/link_text.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "features/shared/booking_links.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::StaffPeriod;

namespace widgets {

namespace {

// Avatar side in pixels, and how long the range-length notice stays.
constexpr int kAvatar = 36;
constexpr int kNoticeMs = 4000;

// Indexed by QDate::dayOfWeek() minus one, so Monday comes first and Sunday last.
const char16_t *const kWeekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// Maps a period to its segment id; the trailing return covers values outside the listed cases.
QString periodId(StaffPeriod p)
{
    switch (p) {
    case StaffPeriod::today: return u"today"_s;
    case StaffPeriod::week: return u"week"_s;
    case StaffPeriod::month: return u"month"_s;
    case StaffPeriod::custom: return u"custom"_s;
    }
    return u"month"_s;
}

// Inverse of periodId(); any unknown id falls back to month.
StaffPeriod periodOf(const QString &id)
{
    if (id == "today"_L1)
        return StaffPeriod::today;
    if (id == "week"_L1)
        return StaffPeriod::week;
    if (id == "custom"_L1)
        return StaffPeriod::custom;
    return StaffPeriod::month;
}

QDate today()
{
    // Today's date in the Taipei zone, the reference point for every period range.
    return core::taipeiToday().date();
}

// The KPI tiles: five a row from 860, three from 520, else two.
class KpiGrid : public QWidget
{
public:
    // Takes the tiles into itself and starts with two columns until the first resize picks the
    // real count.
    KpiGrid(const QList<QWidget *> &tiles, QWidget *parent) : QWidget(parent), m_tiles(tiles)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(theme::space::md);
        for (QWidget *t : tiles)
            t->setParent(this);
        arrange(2);
    }
    // For example, width 900 gives 5 columns, 700 gives 3, and 400 gives 2.
    static int columnsFor(int width) { return width >= 860 ? 5 : width >= 520 ? 3 : 2; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(columnsFor(width()));
    }

private:
    void arrange(int columns)
    {
        // Skips the relayout when the column count has not changed, so most resizes do no work.
        if (columns == m_columns)
            return;
        m_columns = columns;
        for (QWidget *t : std::as_const(m_tiles))
            m_grid->removeWidget(t);
        // Stretch is cleared on the unused columns of the five, so stretch left from a wider
        // layout does not widen empty columns.
        for (int c = 0; c < 5; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        // Tiles fill row by row: five tiles in three columns land at (0,0), (0,1), (0,2), (1,0)
        // and (1,1).
        for (int i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
    }

    QList<QWidget *> m_tiles;
    QGridLayout *m_grid;
    int m_columns = 0;
};

// The header's controls: beside the title as they are when wide, one row
// that scrolls sideways (the wheel, either axis) when narrow.
class SidewaysScroll : public QScrollArea
{
public:
    explicit SidewaysScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(u"staffPerformanceControls"_s);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both scroll bars are hidden; scrolling happens only through the wheel handler below.
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        content->setAutoFillBackground(false);
    }
    // Reports the content's size, so in a wide header the controls take exactly their natural
    // width.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    // Width may shrink to zero, but height stays the content's, so a narrow row scrolls instead of
    // clipping vertically.
    QSize minimumSizeHint() const override { return {0, widget()->sizeHint().height()}; }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        QScrollBar *bar = horizontalScrollBar();
        const QPoint d = event->angleDelta();
        const int before = bar->value();
        // Uses the horizontal delta if there is one, else the vertical one, halved. One notch of
        // 120 down moves the row 60 pixels right.
        bar->setValue(before - (d.x() ? d.x() : d.y()) / 2);
        // At either end the page scrolls on.
        event->setAccepted(bar->value() != before);
    }
};

} // namespace

QString staffDayLabel(const QDate &day)
{
    // Month and day without padding, then the weekday character in full-width parentheses.
    return u"%1/%2（"_s.arg(day.month()).arg(day.day()) + QString::fromUtf16(kWeekdays[day.dayOfWeek() - 1]) + u"）"_s;
}

QString staffRangeLabel(const core::StaffRange &range)
{
    // The first day always carries its year. The last day carries a year only when it differs, and
    // a one-day range gives the first part alone.
    const QString first = QString::number(range.first.year()) + u"/"_s + staffDayLabel(range.first);
    if (range.first == range.last)
        return first;
    if (range.first.year() == range.last.year())
        return first + u" – "_s + staffDayLabel(range.last);
    return first + u" – "_s + QString::number(range.last.year()) + u"/"_s + staffDayLabel(range.last);
}

// ---- panel

StaffPerformancePanel::StaffPerformancePanel(core::WorkspaceController *ws, const core::StaffApi &api,
                                             const core::StaffMember &member, StaffPeriod period,
                                             std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_api(api), m_member(member), m_period(period), m_onClose(std::move(onClose))
{
    setObjectName(u"staffPerformancePanel"_s);
    // The booking model is created once and kept across renders; each content view reuses it.
    m_bookings = new StaffBookingModel(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *head = new QWidget(this);
    // A QBoxLayout rather than a fixed row, so placeHeader() can switch between horizontal and
    // vertical.
    m_headRow = new QBoxLayout(QBoxLayout::LeftToRight, head);
    m_headRow->setContentsMargins(theme::space::lg, theme::space::md, theme::space::md, theme::space::md);
    m_headRow->setSpacing(theme::space::md);

    m_headLeft = new QWidget(head);
    auto *left = new QHBoxLayout(m_headLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(theme::space::md);
    left->addWidget(new kit::ContactAvatar(member.label(), member.pictureUrl, kAvatar, m_headLeft), 0,
                    Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new kit::Text(QString(), theme::TextStyle::titleMedium, theme::Role::onSurface, m_headLeft);
    m_title->setObjectName(u"staffPerformanceTitle"_s);
    // An ignored horizontal size policy lets the title shrink, so a long member label never widens
    // the header.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    auto *rangeLine = new QHBoxLayout;
    rangeLine->setSpacing(theme::space::sm);
    m_range = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_headLeft);
    m_range->setObjectName(u"staffPerformanceRange"_s);
    rangeLine->addWidget(m_range);
    // Shown only for the custom period by renderHeader(); it reopens the range picker.
    m_change = new kit::LinkText(u"變更"_s, theme::TextStyle::labelSmall, 600, m_headLeft);
    m_change->setObjectName(u"staffPerformanceChange"_s);
    connect(m_change, &QAbstractButton::clicked, this, [this] { pickCustom(); });
    rangeLine->addWidget(m_change);
    m_resource = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_headLeft);
    m_resource->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rangeLine->addWidget(m_resource, 1);
    texts->addLayout(rangeLine);
    left->addLayout(texts, 1);

    m_controls = new QWidget;
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(theme::space::xs);
    QList<kit::SegmentedControl::Segment> segments;
    // Segments in the order today, week, month, custom.
    for (StaffPeriod p : {StaffPeriod::today, StaffPeriod::week, StaffPeriod::month, StaffPeriod::custom})
        segments << kit::SegmentedControl::Segment{periodId(p), core::labelOf(p), std::nullopt, QString()};
    m_periods = new kit::SegmentedControl(segments, periodId(period), m_controls);
    m_periods->setObjectName(u"staffPeriods"_s);
    // Every segment choice goes through choosePeriod(), which sends custom to the picker instead
    // of applying it.
    connect(m_periods, &kit::SegmentedControl::changed, this, [this](const QString &id) { choosePeriod(periodOf(id)); });
    controls->addWidget(m_periods);
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, m_controls);
    m_refresh->setObjectName(u"staffPerformanceRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reload(); });
    controls->addWidget(m_refresh);
    m_close = new kit::IconButton(kit::Icon::close, u"關閉"_s, m_controls);
    m_close->setObjectName(u"staffPerformanceClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    controls->addWidget(m_close);
    controls->addStretch(1);
    m_controlsScroll = new SidewaysScroll(m_controls, head);
    m_headRow->addWidget(m_headLeft, 1);
    m_headRow->addWidget(m_controlsScroll, 0, Qt::AlignVCenter);
    outer->addWidget(head);

    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(false);
    line->setObjectName(u"staffPerformanceLine"_s);
    outer->addWidget(line);
    // Primary-coloured bar on a transparent track, two pixels high like its blank.
    m_progress = new kit::LinearProgress(theme::colorOf(theme::Role::primary), [] { return QColor(Qt::transparent); },
                                         this);
    m_progress->setFixedHeight(2);
    // The bar or, while nothing loads over a result, a blank as high.
    m_progressBlank = new QWidget(this);
    m_progressBlank->setFixedHeight(2);
    outer->addWidget(m_progress);
    outer->addWidget(m_progressBlank);
    // Starts hidden; renderHeader() decides which of the bar and the blank shows.
    m_progress->setVisible(false);

    auto *bodyHost = new QWidget(this);
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::lg);
    m_body->setSpacing(theme::space::md);
    outer->addWidget(bodyHost);

    // Header first, then a skeleton or unlinked body, then the first request.
    renderHeader();
    render();
    reload();
}

void StaffPerformancePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    QPainterPath path;
    // Inset by half a pixel so the one-pixel border falls on whole pixels.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    p.fillPath(path, scheme.surfaceContainerLowest);
    p.setPen(QPen(theme::AppTheme::tokens().border, 1));
    p.drawPath(path);
    // The thin line under the header.
    if (auto *line = findChild<QWidget *>(u"staffPerformanceLine"_s))
        p.fillRect(QRect(1, line->y(), width() - 2, 1), theme::AppTheme::tokens().border);
}

void StaffPerformancePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHeader();
}

void StaffPerformancePanel::placeHeader()
{
    // Below kWideFrom the header stacks the controls under the title.
    const bool wide = width() >= kWideFrom;
    const auto want = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_headRow->direction() != want) {
        m_headRow->setDirection(want);
        // Narrow, the row takes the whole width and scrolls what does not fit.
        m_headRow->setAlignment(m_controlsScroll, wide ? Qt::AlignVCenter : Qt::Alignment());
    }
    // Wide, the controls are never squeezed; the title gives way.
    m_controlsScroll->setMinimumWidth(wide ? m_controls->sizeHint().width() : 0);
}

core::StaffRange StaffPerformancePanel::range() const
{
    // Recomputed on each call from today's date, so a panel left open across midnight uses the new
    // day.
    return core::staffPeriodRange(m_period, today(), m_customStart, m_customEnd);
}

QString StaffPerformancePanel::rangeLabel() const
{
    return staffRangeLabel(range());
}

bool StaffPerformancePanel::linked() const
{
    // Needs the member's resource id and, once a result exists, a resource id in that result too;
    // before any result, the member's id alone counts.
    return m_member.resourceId.has_value() && (!m_result || m_result->resourceId.has_value());
}

QString StaffPerformancePanel::bodyState() const
{
    return m_state;
}

void StaffPerformancePanel::setMember(const core::StaffMember &member)
{
    // A change of linked resource reloads the figures; any other change only redraws the header
    // and body.
    const bool relink = member.resourceId != m_member.resourceId;
    m_member = member;
    renderHeader();
    if (relink)
        reload();
    else
        render();
}

void StaffPerformancePanel::choosePeriod(StaffPeriod period)
{
    // Custom opens the picker without changing m_period; the period changes only when a range is
    // applied.
    if (period == StaffPeriod::custom) {
        pickCustom();
        return;
    }
    m_period = period;
    m_periods->setCurrent(periodId(period));
    renderHeader();
    reload();
}

void StaffPerformancePanel::pickCustom()
{
    const QDate now = today();
    const core::StaffRange current = range();
    kit::DateRangeOptions o;
    o.help = u"選擇業績區間（最多 366 天）"_s;
    o.confirmLabel = u"套用"_s;
    // The picker spans from January 1 three years back to December 31 of next year.
    o.first = QDate(now.year() - 3, 1, 1);
    o.last = QDate(now.year() + 1, 12, 31);
    o.today = now;
    o.initial = kit::DateRange{current.first, current.last};
    // The segment shows the period in force until a range is chosen.
    m_periods->setCurrent(periodId(m_period));
    kit::pickDateRange(this, o, [self = QPointer<StaffPerformancePanel>(this)](std::optional<kit::DateRange> r) {
        // Does nothing when the panel is gone, the picker was cancelled, or no start day was
        // picked.
        if (!self || !r || !r->from.isValid())
            return;
        // An unset end counts as the start day. The span counts both ends, so a 366-day pick
        // passes and a 367-day pick shows the notice.
        const QDate from = std::min(r->from, r->to.isValid() ? r->to : r->from);
        const QDate to = std::max(r->from, r->to.isValid() ? r->to : r->from);
        if (from.daysTo(to) + 1 > kMaxDays) {
            kit::hideFloatingNotice(self);
            kit::NoticeOptions n;
            n.durationMs = kNoticeMs;
            kit::showFloatingNotice(self, u"最多查詢 366 天，已自動縮短結束日"_s, n);
        }
        // Stores the picked start and end, with the end falling back to the start, then switches
        // to custom and reloads.
        self->m_customStart = r->from;
        self->m_customEnd = r->to.isValid() ? r->to : r->from;
        self->m_period = StaffPeriod::custom;
        self->m_periods->setCurrent(periodId(StaffPeriod::custom));
        self->renderHeader();
        self->reload();
    });
}

void StaffPerformancePanel::reload()
{
    // Each call bumps m_loadNo. A reply whose number is no longer current returns before touching
    // any state, so only the latest request clears m_loading.
    const quint64 number = ++m_loadNo;
    m_loading = true;
    m_error.clear();
    renderHeader();
    m_api.performance(m_member.id, range(), this, [this, number](const core::ApiResult<core::StaffPerformance> &r) {
        if (number != m_loadNo)
            return;
        m_loading = false;
        // A failure keeps any earlier result, which render() still prefers over the error.
        if (r.ok())
            m_result = r.value();
        else
            m_error = core::staffErrorText(r.error());
        renderHeader();
        render();
    });
}

void StaffPerformancePanel::renderHeader()
{
    m_title->setText(m_member.label() + u" 的業績"_s);
    m_range->setText(rangeLabel());
    m_change->setVisible(m_period == StaffPeriod::custom);
    m_resource->setVisible(m_member.resourceId.has_value());
    if (m_member.resourceId)
        m_resource->setText(u"・人員："_s + m_member.resourceName);
    m_refresh->setEnabled(!m_loading);
    // The bar shows only while reloading over existing results; the first load shows the skeleton,
    // and the blank keeps the height steady.
    const bool busy = m_loading && m_result.has_value();
    m_progress->setVisible(busy);
    m_progressBlank->setVisible(!busy);
}

void StaffPerformancePanel::render()
{
    QString state;
    // Priority order: unlinked, then any result, then an error, then the skeleton.
    if (!linked())
        state = u"unlinked"_s;
    else if (m_result)
        state = u"content"_s;
    else if (!m_error.isEmpty())
        state = u"error"_s;
    else
        state = u"placeholder"_s;
    if (m_bodyView) {
        m_body->removeWidget(m_bodyView);
        m_bodyView->hide();
        m_bodyView->deleteLater();
        m_bodyView = nullptr;
    }
    // Pointers into the old view are cleared now, because deleteLater() leaves the old widgets
    // alive until later.
    m_serviceTable = nullptr;
    m_kpis = nullptr;
    m_truncated = nullptr;
    m_state = state;
    QWidget *view = nullptr;
    if (state == "unlinked"_L1) {
        kit::Button *go = nullptr;
        if (m_ws && m_ws->can(u"settings"_s)) {
            go = new kit::Button(u"前往設定"_s, kit::Button::Variant::outlined);
            go->setObjectName(u"staffPerformanceGo"_s);
            connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"bookings.resources"_s); });
        }
        view = new kit::Callout(u"業績只計算連結人員的預約。到「預約 › 人員與資源」新增或編輯人員，在「員工」選擇「"_s +
                                    m_member.label() + u"」。"_s,
                                kit::StatusTone::info, kit::Icon::info, u"還沒有連結預約人員"_s, go);
        // The unlinked state empties the booking rows so no stale list lingers in the model.
        m_bookings->setRows({});
    } else if (state == "content"_L1) {
        view = contentView();
    } else if (state == "error"_L1) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
        retry->setObjectName(u"staffPerformanceRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] { reload(); });
        view = new kit::Callout(m_error, kit::StatusTone::danger, kit::Icon::error, u"無法載入業績"_s, retry);
    } else {
        view = new kit::SkeletonCard(4);
    }
    view->setObjectName(u"staffPerformanceBody"_s);
    m_bodyView = view;
    m_body->addWidget(view);
}

QWidget *StaffPerformancePanel::contentView()
{
    // Called only from render() in the content state, where m_result is set.
    const core::StaffPerformance &r = *m_result;
    const core::StaffTotals &t = r.totals;
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    // Colours read from the theme in force, so a theme switch recolours the tiles.
    const auto scheme = [](QColor theme::ColorScheme::*c) {
        return theme::ColorFn([c] { return theme::AppTheme::scheme().*c; });
    };
    const auto tokens = [](QColor theme::AppTokens::*c) {
        return theme::ColorFn([c] { return theme::AppTheme::tokens().*c; });
    };
    const auto tile = [](const QString &label, const QString &value, const QString &unit, kit::Icon icon,
                         theme::ColorFn color, const QString &note) {
        kit::StatTile::Options o;
        o.hint = note;
        o.unit = unit;
        o.colorFn = std::move(color);
        // A long sum shrinks rather than losing its last digits.
        o.fitValue = true;
        auto *tileView = new kit::StatTile(label, value, icon, o);
        tileView->setObjectName(u"staffKpi"_s);
        return static_cast<QWidget *>(tileView);
    };
    // Five tiles in order: served, revenue, expected, total hours and cancelled or no-show, each
    // with a note built from the totals.
    const QList<QWidget *> tiles{
        tile(u"已服務"_s, kit::fmtInt(double(t.served)), u"筆"_s, kit::Icon::checkCircle, tokens(&theme::AppTokens::success),
             u"共 "_s + kit::fmtInt(double(t.bookings)) + u" 筆預約"_s),
        tile(u"業績"_s, kit::fmtMoney(double(t.revenue)), QString(), kit::Icon::barChart, scheme(&theme::ColorScheme::primary),
             u"已報到／已完成的金額"_s),
        tile(u"預計"_s, kit::fmtMoney(double(t.expected)), QString(), kit::Icon::schedule, tokens(&theme::AppTokens::info),
             kit::fmtInt(double(t.upcoming)) + u" 筆尚未開始"_s),
        tile(u"總時數"_s, core::fmtStaffMinutes(t.minutes), QString(), kit::Icon::hourglass, tokens(&theme::AppTokens::warning),
             u"已服務的預約時長"_s),
        tile(u"取消／未到"_s, kit::fmtInt(double(t.cancelled)) + u"／"_s + kit::fmtInt(double(t.noShow)), u"筆"_s,
             kit::Icon::eventBusy, scheme(&theme::ColorScheme::error),
             u"取消 "_s + kit::fmtInt(double(t.cancelled)) + u"・未到 "_s + kit::fmtInt(double(t.noShow))),
    };
    // The grid starts at two columns and switches on its first resize.
    m_kpis = new KpiGrid(tiles, box);
    m_kpis->setObjectName(u"staffKpis"_s);
    col->addWidget(m_kpis);

    col->addWidget(new kit::Text(u"依服務統計（已服務）"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, box));
    m_serviceTable = new StaffServiceTable(r.byService, box);
    col->addWidget(m_serviceTable);

    auto *bookingsHead = new kit::Text(u"預約明細（"_s + QString::number(r.items.size()) + u"）"_s,
                                       theme::TextStyle::titleSmall, theme::Role::onSurface, box);
    bookingsHead->setObjectName(u"staffBookingsHead"_s);
    col->addWidget(bookingsHead);
    m_bookings->setRows(r.items);
    // A row opens its booking only while the workspace controller still exists.
    col->addWidget(new StaffBookingTable(m_bookings,
                                         [ws = m_ws](qint64 id) {
                                             if (ws)
                                                 openBookingFromCustomer(ws, id);
                                         },
                                         box));
    // When the server cut the booking list short, a note states that the tiles and service table
    // still cover the whole period.
    if (r.truncated) {
        m_truncated = new kit::Text(u"明細只顯示前 "_s + kit::fmtInt(double(r.items.size())) +
                                        u" 筆；數字卡與服務統計仍是整段期間的合計。"_s,
                                    theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        m_truncated->setWrapping(true);
        m_truncated->setObjectName(u"staffTruncated"_s);
        col->addWidget(m_truncated);
    }
    return box;
}

} // namespace widgets
