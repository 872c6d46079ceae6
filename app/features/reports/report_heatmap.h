#pragma once

#include "features/reports/report_data.h"

#include <QWidget>

#include <optional>
#include <utility>

class QTimer;

namespace kit {
class SectionCard;
}

namespace reports {

// Bookings per weekday and hour as tinted cells, Monday first, over the
// hour window, with the hour axis under them; one painting.
class HeatmapGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kRowGap = 4;
    static constexpr int kLabelColumn = 24;
    static constexpr int kTipDelayMs = 200;

    explicit HeatmapGrid(const Heatmap &grid, QWidget *parent = nullptr);
    HourWindow window() const { return m_window; }
    // The hour axis as shown, one entry per column ("" for unlabelled hours).
    QStringList hourLabels() const;
    // The cell under a point: (weekday, hour).
    std::optional<std::pair<int, int>> cellAt(const QPoint &pos) const;
    QRectF cellRect(int row, int column) const;
    static QString cellTip(int weekday, int hour, qint64 value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void showTip();

    Heatmap m_grid;
    HourWindow m_window;
    qint64 m_max = 0;
    QTimer *m_tipTimer;
    std::optional<std::pair<int, int>> m_tipCell;
    QPoint m_tipPos;
};

// The bookings of each weekday as a column, Monday first; one painting.
class WeekdayBars : public QWidget
{
    Q_OBJECT
public:
    explicit WeekdayBars(const Heatmap &grid, QWidget *parent = nullptr);
    // Totals Monday first.
    QList<qint64> totals() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Heatmap m_grid;
};

// The bookings by weekday and hour, with the weekday totals beside.
kit::SectionCard *heatmapCard(const Report &report);

} // namespace reports
