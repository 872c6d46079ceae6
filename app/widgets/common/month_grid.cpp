/*
 * Lays out and paints a month: a header with arrows and title, a row of weekday signs, and six
 * rows of seven day cells starting on Monday. Subclasses decide which days are chosen and what a
 * press does. monthDayRect and monthDayAt hold the cell geometry. Painting, dayRect and presses
 * all use them with the same grid rect and cell height, so hits match what is drawn. setMonth
 * clamps to first..last, moves to the 1st, retitles, and enables each arrow only while a
 * neighbouring month stays in range.
 */
#include "widgets/common/month_grid.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// Heights of the title row, the weekday row and a day row, and the side of each arrow button, all
// in pixels.
constexpr int kHeader = 40;
constexpr int kWeekdays = 28;
constexpr int kCell = 40;
constexpr int kArrow = 32;

// Moves a date to the 1st of its month, so month comparisons ignore the day.
QDate firstOf(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

QRect monthDayRect(const QDate &month, const QDate &day, const QRect &grid, int cellHeight)
{
    // Comparing first days compares year and month together.
    if (firstOf(day) != firstOf(month))
        return {};
    // This is the cell index in the 42-cell grid: dayOfWeek is 1 for Monday, so the blanks before
    // the 1st number dayOfWeek-1. For example, in a month starting on Wednesday (3), day 10 gets
    // 2+9=11, which is row 1, column 4.
    const int index = firstOf(month).dayOfWeek() - 1 + day.day() - 1;
    // Integer division leaves the remainder of the width unused at the right, the same split the
    // weekday labels use.
    const int w = grid.width() / 7;
    return {grid.left() + (index % 7) * w, grid.top() + (index / 7) * cellHeight, w, cellHeight};
}

std::optional<QDate> monthDayAt(const QDate &month, const QRect &grid, int cellHeight, const QPoint &pos)
{
    // A linear scan over the month's days. A point on a blank cell or outside the grid gives
    // nullopt.
    for (int d = 1; d <= month.daysInMonth(); ++d) {
        const QDate day(month.year(), month.month(), d);
        if (monthDayRect(month, day, grid, cellHeight).contains(pos))
            return day;
    }
    return std::nullopt;
}

MonthGrid::MonthGrid(const QDate &first, const QDate &last, const QDate &today, const QDate &start, QWidget *parent)
    : QWidget(parent), m_first(first), m_last(last), m_today(today), m_month(firstOf(std::clamp(start, first, last)))
{
    setCursor(Qt::PointingHandCursor);
    // Seven cells wide, and header plus weekday row plus six rows high: 280 by 308 px.
    setMinimumSize(7 * kCell, kHeader + kWeekdays + 6 * kCell);
    auto *prev = new IconButton(Icon::chevronLeft, u"上個月"_s, this);
    prev->setBoxSize(kArrow);
    auto *next = new IconButton(Icon::chevronRight, u"下個月"_s, this);
    next->setBoxSize(kArrow);
    m_previous = prev;
    m_next = next;
    m_title = new Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    m_title->setAlignment(Qt::AlignCenter);
    connect(prev, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(-1)); });
    connect(next, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(1)); });
    theme::whenThemeChanges(this, [this] { update(); });
    // Called last because setMonth writes to the title and both arrows, which must already exist.
    setMonth(m_month);
}

QString MonthGrid::title() const
{
    return u"%1 年 %2 月"_s.arg(m_month.year()).arg(m_month.month());
}

void MonthGrid::setMonth(const QDate &anyDay)
{
    m_month = firstOf(std::clamp(anyDay, m_first, m_last));
    m_title->setText(title());
    // Comparing with firstOf(m_first) disables the previous arrow exactly in the first allowed
    // month, even when m_first is mid-month.
    m_previous->setEnabled(m_month > firstOf(m_first));
    m_next->setEnabled(m_month < firstOf(m_last));
    update();
}

bool MonthGrid::inMonth(const QDate &day) const
{
    // An invalid date never counts as in the month.
    return day.isValid() && firstOf(day) == m_month;
}

bool MonthGrid::selectable(const QDate &day) const
{
    return day.isValid() && day >= m_first && day <= m_last;
}

void MonthGrid::paintUnder(QPainter &, const QDate &, const QRectF &, const QRectF &) const {}

void MonthGrid::paintOver(QPainter &) const {}

QRect MonthGrid::gridRect() const
{
    // Always six rows, so the height does not change between months of four, five or six weeks.
    return {0, kHeader + kWeekdays, width(), 6 * kCell};
}

QRect MonthGrid::dayRect(const QDate &day) const
{
    return monthDayRect(m_month, day, gridRect(), kCell);
}

void MonthGrid::resizeEvent(QResizeEvent *)
{
    // Both arrows are centred vertically in the header row. The title fills the space between them
    // with 4 px to spare on each side.
    m_previous->move(0, (kHeader - kArrow) / 2);
    m_next->move(width() - kArrow, (kHeader - kArrow) / 2);
    m_title->setGeometry(kArrow + 4, 0, width() - 2 * (kArrow + 4), kHeader);
}

void MonthGrid::mousePressEvent(QMouseEvent *event)
{
    // A press outside any day cell does nothing. A press on a day goes to the subclass whether or
    // not that day is selectable.
    if (const auto day = monthDayAt(m_month, gridRect(), kCell, event->position().toPoint()))
        dayPressed(*day);
}

void MonthGrid::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width() / 7;
    p.setFont(theme::font(theme::TextStyle::labelSmall));
    const QStringList signs{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    for (int k = 0; k < 7; ++k) {
        // Columns 5 and 6, the weekend, use the error colour.
        p.setPen(k >= 5 ? s.error : s.onSurfaceVariant);
        p.drawText(QRect(k * w, kHeader, w, kWeekdays), Qt::AlignCenter, signs.at(k));
    }
    p.setFont(theme::font(theme::TextStyle::bodyMedium));
    for (int d = 1; d <= m_month.daysInMonth(); ++d) {
        const QDate day(m_month.year(), m_month.month(), d);
        const QRectF box = dayRect(day);
        // The radius is half the smaller side less 3 px, which is 17 px with 40 px cells.
        const double r = std::min(box.width(), box.height()) / 2 - 3;
        const QRectF circle(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r);
        // The subclass draws first, so the chosen fill, today's ring and the number lie on top of
        // it.
        paintUnder(p, day, box, circle);
        QColor ink = s.onSurface;
        // Chosen wins over today: a chosen today is filled rather than ringed.
        if (chosen(day)) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawEllipse(circle);
            ink = s.onPrimary;
        } else if (day == m_today) {
            p.setPen(QPen(s.primary, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
            ink = s.primary;
        }
        // A day outside first..last keeps its fill or ring, but its number is dimmed to 30% alpha.
        if (!selectable(day))
            ink = theme::withAlpha(s.onSurface, 0.3);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, QString::number(d));
    }
    // Drawn after every day, so it lies over the whole grid.
    paintOver(p);
}

} // namespace kit
