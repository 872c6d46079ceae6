#pragma once

// The calendar section's small painted parts: the period's title button,
// the dot of an active filter, the line above the legend and the grid's
// outline while nothing has loaded.

#include <QAbstractButton>
#include <QWidget>

namespace kit {
class Spinner;
}

namespace booking {

// The title of the period with a drop-down arrow; opens the date picker.
class CalendarTitleButton : public QAbstractButton
{
public:
    explicit CalendarTitleButton(QWidget *parent);
    void setCompact(bool compact);
    void setBusy(bool busy);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    QFont font() const;
    void resizeEvent(QResizeEvent *) override { placeSpinner(); }
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    void placeSpinner();

    bool m_compact = false;
    mutable int m_textRight = 0;
    kit::Spinner *m_spinner;
};

// The small dot on the display button while a filter is active.
class CalendarFilterDot : public QWidget
{
public:
    explicit CalendarFilterDot(QWidget *button);
    void place();

protected:
    void paintEvent(QPaintEvent *) override;
};

// Under the grid: a line above the shared legend.
class CalendarLegendBar : public QWidget
{
public:
    explicit CalendarLegendBar(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The grid's outline while nothing has loaded yet.
class CalendarSkeleton : public QWidget
{
public:
    explicit CalendarSkeleton(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace booking
