#pragma once

// A month calendar whose day cells the caller builds (the schedule editor,
// the slot picker). The grid marks no day itself.

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QAbstractButton;

namespace kit {
class Text;
class Spinner;
}

namespace booking {

class BookingMonthGrid : public QWidget
{
    Q_OBJECT
public:
    // Gets the calendar date (00:00 UTC) of the day; the grid owns what it gives.
    using DayCellBuilder = std::function<QWidget *(const QDateTime &date)>;
    using Callback = std::function<void()>;

    // Any day of the month may be given.
    BookingMonthGrid(const QDateTime &month, DayCellBuilder dayCell, Callback previous, Callback next,
                     int rowHeight, bool loading = false, QWidget *parent = nullptr);

    // Week rows of the month (4 to 6).
    static int weekRows(const QDateTime &month);
    // The day of the month in row r and column k (Monday first), 0 when empty.
    static int dayAt(const QDateTime &month, int row, int column);

    void setMonth(const QDateTime &month);
    void setLoading(bool loading);
    // Asks the builder again for every cell (a new selection, new counts).
    void rebuildCells();
    // Changes the arrows' actions; none disables the arrow.
    void setCallbacks(Callback previous, Callback next);

    QDateTime month() const { return m_month; }
    bool loading() const { return m_loading; }
    int rows() const { return weekRows(m_month); }
    QString title() const;
    // The builder's widget for a day, null for an empty cell (tests).
    QWidget *cellAt(int row, int column) const;
    QAbstractButton *previousButton() const { return m_previousButton; }
    QAbstractButton *nextButton() const { return m_nextButton; }

private:
    QDateTime m_month;
    DayCellBuilder m_dayCell;
    Callback m_previous;
    Callback m_next;
    int m_rowHeight;
    bool m_loading;
    QAbstractButton *m_previousButton;
    QAbstractButton *m_nextButton;
    kit::Text *m_title;
    kit::Spinner *m_spinner;
    QWidget *m_weeks;
    QGridLayout *m_grid;
    QList<QWidget *> m_cells; // row-major, 7 per row, null for empty
};

} // namespace booking
