// The schedule editor's month preview: the shared month grid of resolved
// days with its summary and legend.

#include "features/booking/hours/schedule_preview.h"

#include "features/booking/data/schedule_controller.h"
#include "features/booking/hours/public/schedule_editor.h"

#include "features/booking/kit/booking_month_grid.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/schedule_dialogs.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::ScheduleDraft;
using models::ScheduleRuleSet;
using models::TimeRange;
namespace rules = core::schedule;

namespace booking {

// Resolves the day once through the draft and joins the labels of the returned ranges with an
// ideographic comma. The prefix follows the kind of day. A closed special day reads as a closure
// without its ranges. For example, a weekly day with the ranges 09:00–12:00 and 13:00–18:00 reads
// as the weekly prefix followed by both labels.
QString dayScheduleText(const ScheduleDraft &draft, const QDateTime &date)
{
    const auto [kind, ranges] = draft.resolve(date);
    QStringList labels;
    for (const TimeRange &r : ranges)
        labels << r.label();
    switch (kind) {
    case models::DayScheduleKind::weekly: return u"每週規則："_s + labels.join(u"、"_s);
    case models::DayScheduleKind::special: return u"特別日："_s + labels.join(u"、"_s);
    case models::DayScheduleKind::closed: return u"特別日：公休"_s;
    case models::DayScheduleKind::none: break;
    }
    // Reached for DayScheduleKind::none, where no weekly or special rule covers the date.
    return u"沒有可預約時段（沒有規則涵蓋這天）"_s;
}

namespace {

// A day of the preview: its fill by what the day resolves to, today ringed.
class PreviewDay : public QAbstractButton
{
public:
    // A cell is a button, so a click reaches SchedulePreview through clicked. The expanding policy
    // lets the month grid stretch the cells to fill its rows.
    PreviewDay(int day, models::DayScheduleKind kind, bool unlimited, bool today)
        : m_day(day), m_kind(kind), m_unlimited(unlimited), m_today(today)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Returns early when nothing changed, so a refresh from setState repaints only the cells whose
    // look really changes.
    void set(models::DayScheduleKind kind, bool unlimited, bool today)
    {
        if (kind == m_kind && unlimited == m_unlimited && today == m_today)
            return;
        m_kind = kind;
        m_unlimited = unlimited;
        m_today = today;
        update();
    }

protected:
    // The fill is chosen in order of precedence. Unlimited wins over any kind, so every day draws
    // the raised surface. Kind none leaves bg invalid, and the cell is then drawn with no fill at
    // all.
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QColor bg;
        QColor ink = s.onSurface;
        bool bold = false, strike = false;
        if (m_unlimited) {
            bg = t.surfaceRaised;
        } else if (m_kind == models::DayScheduleKind::weekly) {
            bg = s.primaryContainer;
            ink = s.onPrimaryContainer;
            bold = true;
        } else if (m_kind == models::DayScheduleKind::special) {
            bg = s.tertiaryContainer;
            ink = s.onTertiaryContainer;
            bold = true;
        } else if (m_kind == models::DayScheduleKind::closed) {
            bg = theme::withAlpha(s.errorContainer, 0.6);
            ink = s.onErrorContainer;
            bold = strike = true;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel on each side, so neighbouring cells keep a two-pixel gap between
        // their rounded fills.
        const QRectF cell = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(bg.isValid() ? QBrush(bg) : Qt::NoBrush);
        p.drawRoundedRect(cell, 8, 8);
        // Today and keyboard focus share one ring, and the focus colour wins when both apply.
        if (m_today || hasFocus()) {
            p.setPen(QPen(hasFocus() ? t.focusRing : s.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset by half the 1.5-pixel pen, so the stroke stays inside the cell's fill.
            p.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        QFont f = theme::font(theme::TextStyle::bodySmall);
        f.setBold(bold);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(cell, Qt::AlignCenter, QString::number(m_day));
    }

private:
    int m_day;
    models::DayScheduleKind m_kind;
    bool m_unlimited;
    bool m_today;
};

// Keeps a colour function rather than a colour, so each paint reads the theme's current value. It
// is fixed at 10×10 to sit level with one line of legend text.
class LegendSwatch : public QWidget
{
public:
    explicit LegendSwatch(theme::ColorFn color) : m_color(std::move(color)) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(m_color());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }

private:
    theme::ColorFn m_color;
};

} // namespace

// The title, summary, month grid and legend host are stacked vertically. The fixed vertical policy
// together with heightForWidth lets the height follow the wrapped summary and legend.
SchedulePreview::SchedulePreview(const QString &title, bool emptyMeansUnlimited, QWidget *parent)
    : QWidget(parent), m_title(title), m_emptyMeansUnlimited(emptyMeansUnlimited)
{
    setObjectName(u"schedulePreview"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 12);
    v->setSpacing(theme::space::xs);
    v->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);
    // The grid starts on January 2026 until setState moves it to the given month. It asks dayCell
    // for each day's widget, and its previous and next controls only emit monthStep(-1) and
    // monthStep(1) for the owner to act on.
    m_grid = new BookingMonthGrid(
        models::calendarDate(2026, 1, 1), [this](const QDateTime &date) { return dayCell(date); },
        [this] { Q_EMIT monthStep(-1); }, [this] { Q_EMIT monthStep(1); }, kRowHeight, false, this);
    m_grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(m_grid);
    m_legendHost = new QWidget(this);
    m_legendHost->setObjectName(u"schedulePreviewLegend"_s);
    // The flow layout wraps the legend items onto further lines. setState reaches it through
    // m_legendHost->layout() when it adds items.
    new kit::FlowLayout(m_legendHost, 12, 4);
    v->addWidget(m_legendHost);
}

// Called by the grid each time it builds cells. Every cell is appended to m_cells, which setState
// later matches against the month's day count. The click lambda captures the date, so dayTapped
// reports the tapped day.
QWidget *SchedulePreview::dayCell(const QDateTime &date)
{
    const bool open = unlimited();
    auto *cell = new PreviewDay(date.date().day(), m_draft.resolve(date).first, open, models::sameDay(date, m_today));
    cell->setToolTip(kit::plainToolTip(tooltipFor(date)));
    cell->setAccessibleName(tooltipFor(date));
    connect(cell, &QAbstractButton::clicked, this, [this, date] { Q_EMIT dayTapped(date); });
    m_cells << cell;
    return cell;
}

// The month is normalised to its first day before anything compares it with the grid's month. The
// summary is rebuilt on every call, because edits change the count of open days.
void SchedulePreview::setState(const ScheduleDraft &draft, const QDateTime &month, const QDateTime &today)
{
    m_draft = draft;
    m_month = models::monthStartOf(month);
    m_today = today;
    m_summary->setText(summary());
    const int days = models::monthEndOf(m_month).date().day();
    // Cells can be reused only if the grid still shows this month, holds one cell per day, and
    // still owns every cell. A QPointer turns null once the grid has deleted its widget. For
    // example, a 30-day month with 30 live cells is updated in place.
    const bool sameCells = m_grid->month() == m_month && m_cells.size() == days
                           && std::all_of(m_cells.begin(), m_cells.end(), [](const auto &c) { return !c.isNull(); });
    if (sameCells) {
        // An edit changes what the days resolve to, not the month: the cells stay.
        const bool open = unlimited();
        for (int d = 1; d <= days; ++d) {
            const QDateTime date = models::addDays(m_month, d - 1);
            // Every entry comes from dayCell, which only creates PreviewDay, so this cast matches
            // the real type.
            auto *cell = static_cast<PreviewDay *>(m_cells[d - 1].data());
            cell->set(m_draft.resolve(date).first, open, models::sameDay(date, m_today));
            const QString tip = tooltipFor(date);
            if (cell->toolTip() != tip) {
                cell->setToolTip(kit::plainToolTip(tip));
                cell->setAccessibleName(tip);
            }
        }
    } else {
        // Cleared first, because the grid refills it through dayCell while it rebuilds.
        m_cells.clear();
        // A new month goes through setMonth. The same month with stale or missing cells is only
        // rebuilt.
        if (m_grid->month() != m_month)
            m_grid->setMonth(m_month);
        else
            m_grid->rebuildCells();
    }
    const QStringList labels = legend();
    // The labels depend only on unlimited() and the constructor's flag. The legend is therefore
    // rebuilt on the first call and whenever the draft switches between empty and non-empty.
    // m_legendShown starts empty, so the first call always builds it.
    if (labels != m_legendShown) {
        m_legendShown = labels;
        // Deletes only the direct child widgets, which are the previous legend items. The flow
        // layout itself is not a widget and so it stays.
        qDeleteAll(m_legendHost->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        // Swatches pair with the labels by index: one swatch in the unlimited case, and four
        // otherwise. The first three match PreviewDay's fills for weekly, special and closed days,
        // and the fourth uses the muted fill.
        const QList<theme::ColorFn> swatches =
            unlimited() ? QList<theme::ColorFn>{[] { return theme::AppTheme::tokens().surfaceRaised; }}
                        : QList<theme::ColorFn>{[] { return theme::AppTheme::scheme().primaryContainer; },
                                                [] { return theme::AppTheme::scheme().tertiaryContainer; },
                                                [] { return theme::withAlpha(theme::AppTheme::scheme().errorContainer, 0.6); },
                                                [] { return theme::AppTheme::tokens().fillMuted; }};
        for (int i = 0; i < labels.size(); ++i) {
            auto *item = new QWidget(m_legendHost);
            auto *h = new QHBoxLayout(item);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            h->addWidget(new LegendSwatch(swatches.value(i)), 0, Qt::AlignVCenter);
            h->addWidget(new kit::Text(labels[i], theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
            m_legendHost->layout()->addWidget(item);
        }
    }
    // The summary and legend may now wrap to a different height, so the cached layout is dropped
    // and the parent is asked to query heightForWidth again.
    layout()->invalidate();
    updateGeometry();
}

// For example, asked with 800 when the maximum is 420, it returns the height at 420.
int SchedulePreview::heightForWidth(int width) const
{
    // A centred preview is asked with the whole row's width; it is never
    // wider than its maximum, and its summary and legend wrap at that.
    return layout()->totalHeightForWidth(std::min(width, maximumWidth()));
}

QSize SchedulePreview::sizeHint() const
{
    // As wide as it may be (300 beside the editor, up to 420 under it).
    const int w = std::min(maximumWidth(), ScheduleEditor::kPreviewMaxNarrow);
    return {w, heightForWidth(w)};
}

// True only when the preview was built to read an empty draft as no limit. With the flag off, an
// empty draft shows every day as not open.
bool SchedulePreview::unlimited() const
{
    return m_emptyMeansUnlimited && m_draft.isEmpty();
}

QString SchedulePreview::summary() const
{
    if (unlimited())
        return u"目前沒有設定＝不限制。點日期可設為特別日（不含店休）。"_s;
    // The count comes from rules::openDays over the month held in m_month.
    return u"這個月有 "_s + QString::number(rules::openDays(m_draft, m_month)) + u" 天開放。點日期可設為特別日（不含店休）。"_s;
}

QString SchedulePreview::tooltipFor(const QDateTime &date) const
{
    // The text is the date with its weekday, a full-width colon, then the unlimited text or the
    // day's resolved text. dayCell and setState use it both as the tooltip and as the accessible
    // name.
    return fmtMonthDayWithWeekday(date) + u"："_s + (unlimited() ? u"不限制"_s : dayScheduleText(m_draft, date));
}

QStringList SchedulePreview::legend() const
{
    if (unlimited())
        return {u"不限制（依資源與服務各自的時段）"_s};
    // Only the last label changes with emptyMeansUnlimited, so the two modes can word the unopened
    // days differently.
    return {u"每週規則"_s, u"特別時段"_s, u"特別日公休"_s, m_emptyMeansUnlimited ? u"不開放"_s : u"未開放"_s};
}

// Draws the card background. The half-pixel inset keeps the one-pixel border crisp and inside the
// widget's bounds.
void SchedulePreview::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(s.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

} // namespace booking
