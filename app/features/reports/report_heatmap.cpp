/*
 * Builds the reports page's heatmap card: the weekday × hour grid, the weekday total bars beneath
 * it, and a bottom line with the hottest cell and a colour scale. HeatmapGrid and WeekdayBars each
 * keep their own copy of the report's Heatmap, indexed [weekday][hour] with weekday 0 as Sunday.
 * Rows are always drawn Monday first through kWeekdayOrder. Columns cover only the HourWindow
 * computed once in the grid's constructor. heatmapCard passes that same window to hottestCell, so
 * the named hottest slot is always one of the visible columns. The grid shows hover tooltips
 * itself through a single-shot timer, and swallows Qt's own tooltip event.
 */
#include "features/reports/report_heatmap.h"

#include "features/reports/report_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/section_card.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using theme::ColorFn;
using theme::TextStyle;

namespace reports {

using namespace parts;

namespace {

QFont axisFont()
{
    return theme::font(TextStyle::bodySmall, 11);
}

// Maps a positive value to an alpha between 0.16 and 1.0, so even the smallest booking count stays
// visible. Example: 5 of a maximum of 10 gives 0.16 + 0.42 = 0.58. The divisor must be positive;
// paintEvent only calls this when m_max > 0.
double cellOpacity(qint64 value, qint64 max)
{
    return 0.16 + 0.84 * double(value) / double(max);
}

} // namespace

HeatmapGrid::HeatmapGrid(const Heatmap &grid, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_window(hourWindow(grid)), m_tipTimer(new QTimer(this))
{
    // m_max is the largest value in the whole grid, including hours outside the window, so cell
    // shading is relative to every hour of the report.
    for (const auto &row : m_grid)
        for (const qint64 v : row)
            m_max = std::max(m_max, v);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to the hint, so only the width follows the layout; cellRect spreads the
    // columns over whatever width that is.
    setFixedHeight(sizeHint().height());
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kTipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, &HeatmapGrid::showTip);
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize HeatmapGrid::sizeHint() const
{
    const int axis = int(std::ceil(QFontMetricsF(axisFont()).height()));
    // Seven 22 px rows with six 4 px gaps make 178 px. Two more pixels sit above the axis labels,
    // and then one axis text line. The 400 px width is only a preferred size, since the policy is
    // Expanding.
    return QSize(400, 7 * kRowHeight + 6 * kRowGap + 2 + axis);
}

QStringList HeatmapGrid::hourLabels() const
{
    QStringList out;
    // Only hours divisible by 3 get a label. For the default 9–21 window, that labels 9, 12, 15,
    // 18 and 21 and leaves the other eight columns blank.
    for (int h = m_window.first; h <= m_window.last; ++h)
        out << (h % 3 == 0 ? QString::number(h) : QString());
    return out;
}

QRectF HeatmapGrid::cellRect(int row, int col) const
{
    const int columns = m_window.last - m_window.first + 1;
    // Example: a 400 px wide widget with the default 13 columns gives (400 − 24) / 13 ≈ 28.9 px
    // per column. Each row starts 26 px (row height plus gap) below the previous one.
    const double w = double(width() - kLabelColumn) / columns;
    return QRectF(kLabelColumn + col * w, row * (kRowHeight + kRowGap), w, kRowHeight);
}

// Hit testing uses the full column width, including the 2 px side insets that painting leaves
// blank, but not the vertical gaps. A point in a row gap or in the label column gives no cell. The
// row is converted through kWeekdayOrder, so the pair holds a real weekday (0 = Sunday) and an
// hour, not grid positions.
std::optional<std::pair<int, int>> HeatmapGrid::cellAt(const QPoint &pos) const
{
    const int columns = m_window.last - m_window.first + 1;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < columns; ++col)
            if (cellRect(row, col).contains(pos))
                return std::pair(kWeekdayOrder[std::size_t(row)], m_window.first + col);
    return std::nullopt;
}

QString HeatmapGrid::cellTip(int weekday, int hour, qint64 value)
{
    return u"週"_s + weekdayChar(weekday) + u" "_s + QString::number(hour) + u":00–"_s + QString::number(hour + 1)
           + u":00："_s + grouped(value) + u" 筆"_s;
}

void HeatmapGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = groupNow(u"reports"_s);
    const QColor ground = neutralGround();
    const int columns = m_window.last - m_window.first + 1;
    p.setFont(theme::font(TextStyle::bodySmall));
    for (int row = 0; row < 7; ++row) {
        const int wd = kWeekdayOrder[std::size_t(row)];
        p.setPen(theme::AppTheme::tokens().textFaint);
        p.drawText(QRectF(0, row * (kRowHeight + kRowGap), kLabelColumn, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   weekdayChar(wd));
        p.setPen(Qt::NoPen);
        for (int col = 0; col < columns; ++col) {
            // The row position is mapped to its weekday, and the column to first + col, before
            // indexing the grid. That way Monday's data lands in the first row.
            const qint64 v = m_grid[std::size_t(wd)][std::size_t(m_window.first + col)];
            // Zero cells use the neutral ground instead of the faintest tint. This keeps "no
            // bookings" distinct from "a few".
            p.setBrush(v > 0 && m_max > 0 ? theme::withAlpha(c, cellOpacity(v, m_max)) : ground);
            p.drawRoundedRect(cellRect(row, col).adjusted(2, 0, -2, 0), 5, 5);
        }
    }
    p.setPen(theme::AppTheme::tokens().textFaint);
    p.setFont(axisFont());
    const double axisTop = 7 * kRowHeight + 6 * kRowGap + 2;
    const QStringList labels = hourLabels();
    for (int col = 0; col < columns; ++col) {
        if (labels.at(col).isEmpty())
            continue;
        const QRectF cell = cellRect(0, col);
        // The label box reaches 10 px past each side of its column, so a two-digit hour stays
        // unclipped when columns are narrow.
        p.drawText(QRectF(cell.left() - 10, axisTop, cell.width() + 20, height() - axisTop), Qt::AlignHCenter | Qt::AlignTop,
                   labels.at(col));
    }
}

void HeatmapGrid::mouseMoveEvent(QMouseEvent *event)
{
    const auto cell = cellAt(event->position().toPoint());
    // The global position is refreshed on every move, even inside the same cell, so the tooltip
    // appears where the pointer is when the timer fires.
    m_tipPos = event->globalPosition().toPoint();
    // Moving within the same cell does not restart the timer. The tip therefore appears
    // kTipDelayMs after entering a cell, not after the pointer comes to rest.
    if (cell == m_tipCell)
        return;
    m_tipCell = cell;
    // Any change of cell hides the current tip at once, so a tip never stays attached to a cell
    // the pointer has left.
    QToolTip::hideText();
    if (cell)
        m_tipTimer->start();
    else
        m_tipTimer->stop();
}

void HeatmapGrid::leaveEvent(QEvent *)
{
    m_tipCell.reset();
    m_tipTimer->stop();
    QToolTip::hideText();
}

bool HeatmapGrid::event(QEvent *event)
{
    // The cells' own tooltips come after 200 ms; Qt's later one is not wanted.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

void HeatmapGrid::showTip()
{
    // With no current cell, the timer has nothing to show and returns.
    if (!m_tipCell)
        return;
    const auto [wd, h] = *m_tipCell;
    // The pair from cellAt is (weekday, hour), so it indexes the grid directly without going
    // through kWeekdayOrder again.
    QToolTip::showText(m_tipPos, kit::plainToolTip(cellTip(wd, h, m_grid[std::size_t(wd)][std::size_t(h)])), this);
}

WeekdayBars::WeekdayBars(const Heatmap &grid, QWidget *parent) : QWidget(parent), m_grid(grid)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    theme::whenThemeChanges(this, [this] { update(); });
}

// Each total sums the weekday's whole row, not just the hours in the heatmap window.
QList<qint64> WeekdayBars::totals() const
{
    QList<qint64> out;
    for (const int wd : kWeekdayOrder) {
        qint64 sum = 0;
        for (const qint64 v : m_grid[std::size_t(wd)])
            sum += v;
        out << sum;
    }
    return out;
}

namespace {
constexpr int kBarsPad = 12;
constexpr int kBarsMax = 38;
constexpr int kBarsMin = 6;
} // namespace

QSize WeekdayBars::sizeHint() const
{
    const int line = int(std::ceil(QFontMetricsF(theme::font(TextStyle::bodySmall)).height()));
    // Stacks padding, the total label, a 4 px gap, the tallest bar (38 + 6), another 4 px gap, the
    // weekday label, and padding.
    return QSize(300, kBarsPad + line + 4 + kBarsMax + kBarsMin + 4 + line + kBarsPad);
}

void WeekdayBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The background is the neutral ground at 60 % of its own alpha, lighter than the zero cells
    // of the grid above.
    p.setBrush(theme::withAlpha(neutralGround(), neutralGround().alphaF() * 0.6));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const QList<qint64> sums = totals();
    // There are always seven totals, one per kWeekdayOrder entry, so max_element has an element to
    // return.
    const qint64 top = *std::max_element(sums.begin(), sums.end());
    const QColor c = groupNow(u"reports"_s);
    const QFont font = theme::font(TextStyle::bodySmall);
    p.setFont(font);
    const double line = std::ceil(QFontMetricsF(font).height());
    const double w = double(width()) / 7;
    const double base = height() - kBarsPad - line - 4;
    for (int k = 0; k < 7; ++k) {
        const double x = k * w;
        // Bars run from 6 px to 44 px. Example: totals 20 and 5 with top 20 give 44 px and 15.5
        // px. When every total is 0, all bars sit at the 6 px minimum.
        const double h = top > 0 ? kBarsMax * double(sums.at(k)) / double(top) + kBarsMin : kBarsMin;
        const QRectF bar(x + 8, base - h, w - 16, h);
        p.setPen(Qt::NoPen);
        // Every weekday tied for the top total gets the full colour; the rest get 35 %. With no
        // bookings at all, every bar stays faint.
        p.setBrush(top > 0 && sums.at(k) == top ? c : theme::withAlpha(c, 0.35));
        p.drawRoundedRect(bar, 4, 4);
        p.setPen(theme::AppTheme::scheme().onSurfaceVariant);
        p.drawText(QRectF(x, bar.top() - 4 - line, w, line), Qt::AlignCenter, grouped(sums.at(k)));
        p.setPen(theme::AppTheme::tokens().textFaint);
        p.drawText(QRectF(x, base + 4, w, line), Qt::AlignCenter,
                   u"週"_s + weekdayChar(kWeekdayOrder[std::size_t(k)]));
    }
}

namespace {

// "少", five squares from the neutral ground to the full colour, "多".
class HeatScale : public QWidget
{
public:
    HeatScale()
    {
        setFixedSize(sizeHint());
        theme::whenThemeChanges(this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(theme::font(TextStyle::bodySmall));
        // Two marker characters, a 6 px gap beside each, five 14 px squares and four 3 px gaps
        // between them.
        return QSize(int(std::ceil(2 * fm.horizontalAdvance(u"少"_s) + 2 * 6 + 5 * 14 + 4 * 3)), 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = theme::font(TextStyle::bodySmall);
        p.setFont(font);
        const QFontMetricsF fm(font);
        const double charW = fm.horizontalAdvance(u"少"_s);
        p.setPen(theme::AppTheme::tokens().textFaint);
        p.drawText(QRectF(0, 0, charW, height()), Qt::AlignCenter, u"少"_s);
        double x = charW + 6;
        const QColor c = groupNow(u"reports"_s);
        p.setPen(Qt::NoPen);
        for (const double step : {0.0, 0.3, 0.55, 0.8, 1.0}) {
            // The steps use the same 0.16 + 0.84 × fraction alpha as cellOpacity, and step 0 uses
            // the neutral ground like an empty cell. The scale therefore matches the grid's
            // shading.
            p.setBrush(step == 0 ? neutralGround() : theme::withAlpha(c, 0.16 + 0.84 * step));
            p.drawRoundedRect(QRectF(x, (height() - 14) / 2.0, 14, 14), 4, 4);
            x += 14 + 3;
        }
        p.setPen(theme::AppTheme::tokens().textFaint);
        // After the loop, x is 3 px past the last square. Moving back 3 and on 6 puts the last
        // marker 6 px after the squares, mirroring the left side. The extra pixel of width keeps
        // the glyph from clipping.
        p.drawText(QRectF(x - 3 + 6, 0, charW + 1, height()), Qt::AlignCenter, u"多"_s);
    }
};

} // namespace

kit::SectionCard *heatmapCard(const Report &report)
{
    const Heatmap grid = report.bookings.heatmap;
    auto *body = new QWidget;
    auto *box = column(body);
    auto *cells = new HeatmapGrid(grid);
    cells->setObjectName(u"reportHeatmap"_s);
    box->addWidget(cells);
    box->addSpacing(theme::space::lg);
    auto *bars = new WeekdayBars(grid);
    bars->setObjectName(u"reportWeekdayBars"_s);
    box->addWidget(bars);
    box->addSpacing(theme::space::lg);
    auto *bottom = new QWidget;
    bottom->setObjectName(u"reportHeatmapLine"_s);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The grid's own window is used here, so the hottest slot named below is always a visible
    // column. No result means every cell in that window is 0.
    if (const std::optional<Cell> hot = hottestCell(grid, cells->window())) {
        row->addWidget(text(u"最熱門  "_s, TextStyle::bodySmall, muted()));
        row->addWidget(text(u"週"_s + weekdayChar(hot->weekday) + u" "_s + QString::number(hot->hour) + u":00"_s,
                            TextStyle::bodySmall, group(u"reports"_s), 600));
        row->addWidget(text(u"（"_s + grouped(hot->value) + u" 筆）"_s, TextStyle::bodySmall, muted()));
    } else {
        row->addWidget(text(u"這段期間沒有預約"_s, TextStyle::bodySmall, muted()));
    }
    row->addStretch(1);
    row->addSpacing(theme::space::md);
    row->addWidget(new HeatScale);
    box->addWidget(bottom);
    return card(u"熱門時段"_s, u"星期 × 小時的預約數，顏色越深越多"_s, kit::Icon::grid, body, u"reports"_s);
}

} // namespace reports
