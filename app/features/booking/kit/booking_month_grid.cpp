/*
 * Lays out a month as a Monday-first calendar. At the top is a header with previous and next
 * buttons, the title and a loading spinner, followed by a row of weekday signs. Below that sits a
 * grid of day cells whose content comes from the caller's DayCellBuilder. weekRows and dayAt hold
 * the date arithmetic. rebuildCells uses them to delete and recreate every cell when the month
 * changes, keeping m_cells as a row-major list of seven per week with null for blank slots. A
 * navigation button is disabled while its callback is empty.
 */
#include "features/booking/kit/booking_month_grid.h"

#include "features/booking/data/booking_models.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "widgets/common/button.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

constexpr int kCellInset = 2;

int firstWeekday(const QDateTime &month)
{
    // dayOfWeek gives 1 for Monday through 7 for Sunday, matching the 一 to 日 columns.
    return models::monthStartOf(month).date().dayOfWeek();
}

int daysIn(const QDateTime &month)
{
    // The day number of the month's last date is the month's length.
    return models::monthEndOf(month).date().day();
}

} // namespace

int BookingMonthGrid::weekRows(const QDateTime &month)
{
    const int w = firstWeekday(month);
    const int n = daysIn(month);
    // There are w − 1 blank slots before day 1, so rows = ceil((w − 1 + n) / 7). A 31-day month
    // starting on a Saturday (w = 6) gives (6 + 31 − 1 + 6) / 7 = 6 rows; a 28-day month starting
    // on a Monday gives 4.
    return (w + n - 1 + 6) / 7;
}

int BookingMonthGrid::dayAt(const QDateTime &month, int row, int column)
{
    // The slot index 7·row + column, minus the leading blanks, plus one. With the month starting
    // on a Wednesday (w = 3), row 0 column 2 gives 0 + 2 − 2 + 1 = 1, and column 1 gives 0, a
    // blank.
    const int d = 7 * row + column - (firstWeekday(month) - 1) + 1;
    return d < 1 || d > daysIn(month) ? 0 : d;
}

BookingMonthGrid::BookingMonthGrid(const QDateTime &month, DayCellBuilder dayCell, Callback previous, Callback next,
                                   int rowHeight, bool loading, QWidget *parent)
    : QWidget(parent),
      m_month(models::monthStartOf(month)),
      m_dayCell(std::move(dayCell)),
      m_previous(std::move(previous)),
      m_next(std::move(next)),
      m_rowHeight(rowHeight),
      m_loading(loading)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *prev = new kit::IconButton(kit::Icon::chevronLeft, u"上個月"_s, this);
    prev->setBoxSize(32);
    prev->setObjectName(u"monthPrevious"_s);
    m_previousButton = prev;
    auto *nextButton = new kit::IconButton(kit::Icon::chevronRight, u"下個月"_s, this);
    nextButton->setBoxSize(32);
    nextButton->setObjectName(u"monthNext"_s);
    m_nextButton = nextButton;
    // The lambdas read m_previous and m_next at click time, so setCallbacks can swap them later
    // without reconnecting.
    connect(prev, &QAbstractButton::clicked, this, [this] {
        if (m_previous)
            m_previous();
    });
    connect(nextButton, &QAbstractButton::clicked, this, [this] {
        if (m_next)
            m_next();
    });
    m_title = new kit::Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    m_spinner = new kit::Spinner(12, theme::colorOf(theme::Role::primary), this);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(8);
    middle->addStretch(1);
    middle->addWidget(m_title);
    middle->addWidget(m_spinner);
    middle->addStretch(1);
    header->addWidget(prev);
    header->addLayout(middle, 1);
    header->addWidget(nextButton);
    column->addLayout(header);
    column->addSpacing(4);

    auto *weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    const QStringList signs{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    for (int k = 0; k < 7; ++k) {
        // Columns 5 and 6 (六 and 日) use the scheme's error color, read through a function each
        // time the color is asked for.
        const theme::ColorFn color = k >= 5 ? theme::ColorFn([] { return theme::AppTheme::scheme().error; })
                                            : theme::colorOf(theme::Role::onSurfaceVariant);
        auto *sign = new kit::Text(signs.at(k), theme::TextStyle::labelSmall, color, this);
        sign->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(sign, 1);
    }
    column->addLayout(weekdays);
    column->addSpacing(4);

    m_weeks = new QWidget(this);
    m_grid = new QGridLayout(m_weeks);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    // Equal stretch keeps all seven columns the same width.
    for (int k = 0; k < 7; ++k)
        m_grid->setColumnStretch(k, 1);
    column->addWidget(m_weeks);
    column->addStretch(1);

    // setCallbacks is fed the members' own values to set the buttons' enabled state; it needs the
    // buttons created above.
    setCallbacks(m_previous, m_next);
    setLoading(loading);
    rebuildCells();
}

void BookingMonthGrid::setCallbacks(Callback previous, Callback next)
{
    m_previous = std::move(previous);
    m_next = std::move(next);
    m_previousButton->setEnabled(bool(m_previous));
    m_nextButton->setEnabled(bool(m_next));
}

void BookingMonthGrid::setMonth(const QDateTime &month)
{
    const QDateTime start = models::monthStartOf(month);
    if (start == m_month)
        return;
    m_month = start;
    rebuildCells();
}

void BookingMonthGrid::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
}

QString BookingMonthGrid::title() const
{
    return u"%1 年 %2 月"_s.arg(m_month.date().year()).arg(m_month.date().month());
}

QWidget *BookingMonthGrid::cellAt(int row, int column) const
{
    // The index is row-major, seven per row. Out-of-range positions return null, and so do blank
    // slots, which are stored as null.
    const qsizetype i = qsizetype(row) * 7 + column;
    return i >= 0 && i < m_cells.size() ? m_cells.at(i) : nullptr;
}

void BookingMonthGrid::rebuildCells()
{
    m_title->setText(title());
    // Cells are deleted directly, which also takes them out of the grid.
    for (QWidget *cell : std::as_const(m_cells))
        delete cell;
    m_cells.clear();
    // Rows of a longer month before must not keep their height.
    for (int r = 0; r < 6; ++r)
        m_grid->setRowMinimumHeight(r, 0);
    const int rows = weekRows(m_month);
    const QDate first = m_month.date();
    for (int r = 0; r < rows; ++r) {
        m_grid->setRowMinimumHeight(r, m_rowHeight);
        for (int k = 0; k < 7; ++k) {
            const int d = dayAt(m_month, r, k);
            QWidget *cell = nullptr;
            // Blank slots, and every slot when no builder is set, store null. This keeps the list
            // at rows × 7 for cellAt.
            if (d > 0 && m_dayCell) {
                auto *box = new QWidget(m_weeks);
                box->setFixedHeight(m_rowHeight);
                auto *inset = new QVBoxLayout(box);
                inset->setContentsMargins(kCellInset, kCellInset, kCellInset, kCellInset);
                // The builder gets midnight UTC of the day. If it returns null, the cell stays an
                // empty inset box.
                if (QWidget *content = m_dayCell(QDateTime(QDate(first.year(), first.month(), d), QTime(0, 0), Qt::UTC)))
                    inset->addWidget(content);
                box->setObjectName(u"day-%1"_s.arg(d));
                m_grid->addWidget(box, r, k);
                cell = box;
            }
            m_cells.append(cell);
        }
    }
    // Fixing the height to rows × rowHeight makes a four-row month shorter than a six-row one
    // instead of spreading its rows out; five rows of 60 px give 300.
    m_weeks->setFixedHeight(rows * m_rowHeight);
}

} // namespace booking
